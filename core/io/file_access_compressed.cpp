/*
 * Stores content as separately compressed blocks behind a header and a table of block sizes, so a
 * reader can seek by unpacking one block. Writing collects the whole content in buffer; close
 * passes it to _save, which compresses it into a temporary file that SafeSave then puts in the
 * target's place. Reading checks the magic in _open and the header and table in open_after_magic,
 * then keeps one unpacked block at a time in the same buffer, exchanged by _load_block. The flag
 * writing tells the two states apart, and f is null when closed. configure must come before an
 * open for writing.
 */
#include "core/io/file_access_compressed.h"

#include "core/io/safe_save.h"

#include "core/io/dir_access.h"

// Sections: configuration and opening; reading; writing and saving; path queries.

namespace {

// A write through p_file went wrong. ERR_FILE_EOF is a read state, never a failed write.
bool _write_failed(const FileAccess *p_file) {
    const Error err = p_file->get_error();
    return err != OK && err != ERR_FILE_EOF;
}

} // namespace

// -- Configuration and opening --------------------------------------------------------------------

void FileAccessCompressed::configure(const String &p_magic, Compression::Mode p_mode, uint32_t p_block_size) {
    // 0 is refused because it marks an unconfigured object in _open and is a divisor in _save.
    ERR_FAIL_COND_MSG(p_block_size == 0 || p_block_size > MAX_BLOCK_SIZE,
                      "Block size " + itos(p_block_size) + " is out of range (1 to " + itos(MAX_BLOCK_SIZE) + ").");

    // ASCII makes each character one byte, as _save writes exactly four of them. A shorter magic
    // is padded, so "AB" gets two blanks, and _open compares the padded form.
    magic = String(p_magic.ascii().get_data());
    if (magic.length() > 4) {
        magic = magic.substr(0, 4);
    }
    while (magic.length() < 4) {
        magic += " ";
    }
    cmode = p_mode;
    block_size = p_block_size;
}

Error FileAccessCompressed::_open(const String &p_path, int p_mode_flags) {
    // WRITE_READ is not refused: it contains the WRITE bit and is handled as a plain write, during
    // which get_8 and get_buffer fail.
    ERR_FAIL_COND_V(p_mode_flags == READ_WRITE, ERR_UNAVAILABLE);

    // Closing a handle that was being written saves it. save_error is cleared afterwards, or a
    // failed save of the old file would show up in get_error for the new one.
    if (f) {
        close();
    }
    save_error = OK;

    Error err = OK;
    if (p_mode_flags & WRITE) {
        ERR_FAIL_COND_V_MSG(block_size == 0, ERR_UNCONFIGURED,
                            "Configure the compressed file before opening it for writing.");
        // The target stays as it is until close has written every byte of the new content.
        SafeSave *save = memnew(SafeSave(p_path));
        FileAccessRef file = save->open(&err);
        if (!file) {
            memdelete(save);
            return err;
        }
        safe_save = save;
        f = file.release();
        save_path = p_path;
        buffer.clear();
        if (buffer.resize(256) != OK) {
            // The handle goes before the SafeSave, so the temporary file is closed by the time it
            // is removed.
            memdelete(f);
            f = nullptr;
            save_path = String();
            memdelete(safe_save); // removes the temporary file
            safe_save = nullptr;
            ERR_FAIL_V(ERR_OUT_OF_MEMORY);
        }
        // store_8 doubles from this size, so it must not be 0: doubling 0 would never end.
        write_buffer_size = 256;
        writing = true;
        write_pos = 0;
        write_max = 0;
        return OK;
    }

    FileAccessRef file = FileAccess::open(p_path, p_mode_flags, &err);
    if (!file) {
        return err;
    }
    writing = false;

    uint8_t file_magic[4] = {};
    const CharString expected = magic.ascii();
    // A mismatch gives ERR_FILE_UNRECOGNIZED and not ERR_FILE_CORRUPT, so callers can tell another
    // format from a damaged file.
    if (file->get_len() >= 4 && file->get_buffer(file_magic, 4) == 4 && expected.length() == 4 &&
        memcmp(file_magic, expected.get_data(), 4) == 0) {
        err = open_after_magic(file);
    } else {
        err = ERR_FILE_UNRECOGNIZED;
    }
    if (err != OK) {
        return err; // open_after_magic keeps nothing of a file it refused
    }
    (void)file.release(); // this object owns it from here
    return OK;
}

// p_base has to stand just past the magic. On OK this object owns it and close deletes it; on an
// error it stays the caller's.
Error FileAccessCompressed::open_after_magic(FileAccess *p_base) {
    ERR_FAIL_NULL_V(p_base, ERR_INVALID_PARAMETER);
    if (f) {
        close();
    }
    writing = false;
    save_error = OK;

    // Every number below comes from the file: each is checked against what the file still holds
    // before anything is sized by it.
    const uint64_t file_len = p_base->get_len();
    uint64_t pos = p_base->get_position();
    uint64_t remaining = pos <= file_len ? file_len - pos : 0;

    // remaining is not reduced until all three header numbers are read: 8 covers the mode and
    // block size, 12 adds the total. A file that ends after the block size can thus still be
    // reported for a block size of 0.
    if (remaining < 8) {
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT,
                       "Can't open compressed file '" + p_base->get_path() + "': its header is cut short.");
    }
    const uint32_t header_mode = p_base->get_32();
    const uint32_t header_block_size = p_base->get_32();
    if (header_block_size == 0) {
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT,
                       "Can't open compressed file '" + p_base->get_path() + "' with block size 0, it is corrupted.");
    }
    if (remaining < 12) {
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT,
                       "Can't open compressed file '" + p_base->get_path() + "': its header is cut short.");
    }
    if (header_mode > (uint32_t)Compression::MODE_GZIP) {
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Can't open compressed file '" + p_base->get_path() +
                                             "': unknown compression mode " + itos(header_mode) + ".");
    }
    if (header_block_size > MAX_BLOCK_SIZE) {
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Can't open compressed file '" + p_base->get_path() + "': block size " +
                                             itos(header_block_size) + " is above the limit of " +
                                             itos(MAX_BLOCK_SIZE) + ".");
    }
    const uint32_t total = p_base->get_32();
    remaining -= 12;

    // There is one block more than the full ones: 10000 bytes in blocks of 4096 make lengths of
    // 4096, 4096 and 1808, and 8192 bytes also make three blocks, the last one empty. _save counts
    // the same way.
    const uint64_t block_count = (uint64_t)total / header_block_size + 1;
    // A table entry takes 4 bytes, so the file's real size bounds the count before blocks is sized
    // by it. The second limit is for the int that resize takes.
    if (block_count > remaining / 4 || block_count > (uint64_t)INT32_MAX) {
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Can't open compressed file '" + p_base->get_path() + "': its table of " +
                                             itos(block_count) + " block sizes runs past the end of the file.");
    }

    Vector<ReadBlock> blocks;
    if (blocks.resize((int)block_count) != OK) {
        ERR_FAIL_V(ERR_OUT_OF_MEMORY);
    }
    pos = p_base->get_position();
    uint64_t offset = pos + 4 * block_count; // where the first block starts, once the table is read
    int max_csize = 0;
    ReadBlock *w = blocks.ptrw();
    for (uint64_t i = 0; i < block_count; i++) {
        const uint32_t csize = p_base->get_32();
        // offset is tested first so that the subtraction cannot wrap. Blocks lie end to end in
        // table order: with the magic at 0 and three entries, the first starts at 16 + 12 = 28.
        if (offset > file_len || csize > file_len - offset || csize > (uint32_t)INT32_MAX) {
            ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Can't open compressed file '" + p_base->get_path() + "': block " +
                                                 itos(i) + " runs past the end of the file.");
        }
        w[i].csize = (int)csize;
        w[i].offset = offset;
        offset += csize;
        max_csize = MAX(max_csize, (int)csize);
    }

    if (comp_buffer.resize(max_csize) != OK || buffer.resize((int)header_block_size) != OK) {
        _release_read_state();
        ERR_FAIL_V(ERR_OUT_OF_MEMORY);
    }

    // State is taken over only once the header and table hold, yet before _load_block, which works
    // on these members. The mode and block size replace those given to configure, so a later write
    // uses them unless configure is called again.
    f = p_base;
    cmode = (Compression::Mode)header_mode;
    block_size = header_block_size;
    read_total = total;
    read_blocks = blocks;
    read_block_count = (int)block_count;
    read_eof = false;
    at_end = total == 0;
    read_block = 0;
    read_pos = 0;

    if (_load_block(0) == -1) {
        _release_read_state();
        f = nullptr; // the caller still owns p_base
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT,
                       "Can't open compressed file '" + p_base->get_path() + "': its first block is corrupt.");
    }
    return OK;
}

void FileAccessCompressed::_release_read_state() {
    comp_buffer.clear();
    buffer.clear();
    read_blocks.clear();
    read_block = 0;
    read_block_count = 0;
    read_block_size = 0;
    read_pos = 0;
    read_total = 0;
    read_eof = false;
    at_end = false;
    read_error = OK;
}

void FileAccessCompressed::close() {
    if (!f) {
        return;
    }
    if (writing) {
        // _save deletes f and ends the writing state itself. close returns nothing, so the outcome
        // is kept for get_error, which also answers after closing.
        save_error = _save();
        return;
    }
    _release_read_state();
    memdelete(f);
    f = nullptr;
}

FileAccessCompressed::~FileAccessCompressed() {
    // Dropping a handle that is being written saves it. Call close first when the outcome matters,
    // as get_error cannot be asked afterwards.
    if (f) {
        close();
    }
    if (safe_save) {
        memdelete(safe_save); // a save that never committed: its temporary file goes
        safe_save = nullptr;
    }
}

// -- Reading --------------------------------------------------------------------------------------

int FileAccessCompressed::_block_length(int p_block) const {
    return p_block == read_block_count - 1 ? (int)(read_total % block_size) : (int)block_size;
}

// Unpacks a block into buffer over the one held there. The caller sets read_block before the call
// and read_pos after a success. A length of 0 is valid for the last block, which must still have
// packed bytes.
int FileAccessCompressed::_load_block(int p_block) {
    const ReadBlock &rb = read_blocks[p_block];
    const int expected = _block_length(p_block);

    // Every block of every mode has compressed bytes; and a result other than the block's own
    // length (a failure value of any mode, or output of the wrong size) is corrupt data.
    int total = -1;
    if (rb.csize > 0) {
        // Sequential reading finds the file already standing at the block.
        if (f->get_position() != rb.offset) {
            f->seek(rb.offset);
        }
        if (f->get_buffer(comp_buffer.ptrw(), rb.csize) == (uint64_t)rb.csize) {
            total = Compression::decompress(buffer.ptrw(), expected, comp_buffer.ptr(), rb.csize, cmode);
        }
    }
    // read_eof is set with the error so that loops running until eof_reached stop as well.
    if (total != expected) {
        read_error = ERR_FILE_CORRUPT;
        read_eof = true;
        read_block_size = 0;
        read_pos = 0;
        return -1;
    }
    read_error = OK;
    read_block_size = expected;
    return total;
}

uint8_t FileAccessCompressed::get_8() {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");
    ERR_FAIL_COND_V_MSG(writing, 0, "File has not been opened in read mode.");

    // at_end means there is no next byte; read_eof means one was asked for. Keeping them apart
    // makes eof_reached true only after a read past the end, on which get_line's loop depends.
    if (at_end || read_error != OK) {
        read_eof = true;
        return 0;
    }

    const uint8_t ret = buffer[(int)read_pos];
    read_pos++;
    // The next block is loaded as soon as this one is used up, so between calls read_pos is below
    // read_block_size unless at_end or an error is set. With 8192 bytes in blocks of 4096, reading
    // the last byte loads the empty third block and sets at_end.
    if (read_pos >= (uint64_t)read_block_size) {
        if (read_block + 1 < read_block_count) {
            read_block++;
            const int total = _load_block(read_block);
            ERR_FAIL_COND_V_MSG(total == -1, 0, "Compressed file is corrupt.");
            read_pos = 0;
            if (read_block_size == 0) {
                at_end = true; // the empty last block
            }
        } else {
            at_end = true;
        }
    }
    return ret;
}

uint64_t FileAccessCompressed::get_buffer(uint8_t *p_dst, uint64_t p_length) {
    ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);
    ERR_FAIL_COND_V_MSG(!f, -1, "File must be opened before use.");
    ERR_FAIL_COND_V_MSG(writing, -1, "File has not been opened in read mode.");

    if (at_end || read_error != OK) {
        read_eof = true;
        return 0;
    }

    uint64_t done = 0;
    // With blocks of 4096 and 10000 bytes in all, a read of 200 from position 4000 copies 96
    // bytes, loads block 1, copies 104 more and leaves read_pos at 104.
    while (done < p_length) {
        // Not at the end and the block is good, so read_pos < read_block_size.
        const uint64_t step = MIN((uint64_t)read_block_size - read_pos, p_length - done);
        memcpy(p_dst + done, buffer.ptr() + read_pos, step);
        read_pos += step;
        done += step;
        if (read_pos < (uint64_t)read_block_size) {
            continue;
        }
        if (read_block + 1 < read_block_count) {
            read_block++;
            const int ret = _load_block(read_block);
            // The count is given up even when earlier blocks were copied, so callers must not use
            // p_dst after -1.
            ERR_FAIL_COND_V_MSG(ret == -1, -1, "Compressed file is corrupt.");
            read_pos = 0;
            if (read_block_size == 0) {
                at_end = true; // the empty last block
            }
        } else {
            at_end = true;
        }
        if (at_end) {
            // A read that stops exactly on the last byte has not gone past the end, so read_eof
            // stays as it is.
            if (done < p_length) {
                read_eof = true;
            }
            return done;
        }
    }
    return done;
}

void FileAccessCompressed::seek(uint64_t p_position) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");

    if (writing) {
        // Positions beyond the written content are refused, so the buffer has no gaps of unset
        // bytes; write_max itself is allowed, for appending.
        ERR_FAIL_COND(p_position > write_max);
        write_pos = p_position;
        return;
    }

    ERR_FAIL_COND(p_position > read_total);
    // The flag alone records the end, and no block is loaded. read_block and read_pos stay where
    // they were, which is why get_position looks at at_end first.
    if (p_position == read_total) {
        at_end = true;
        return;
    }
    at_end = false;
    read_eof = false;
    // Position 5000 with blocks of 4096 is block 1 and read_pos 904. A seek within the block
    // already held unpacks nothing.
    const int block = (int)(p_position / block_size);
    // A block that failed to load is tried again: the buffer holds nothing of it.
    if (block != read_block || read_error != OK) {
        read_block = block;
        const int ret = _load_block(block);
        ERR_FAIL_COND_MSG(ret == -1, "Compressed file is corrupt.");
    }
    read_pos = p_position % block_size;
}

void FileAccessCompressed::seek_end(int64_t p_position) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    if (writing) {
        // A negative offset works by unsigned wrap-around: -4 added to 10 gives 6. An offset that
        // leaves the content on either side ends up above the length, and seek refuses it.
        seek(write_max + (uint64_t)p_position);
    } else {
        seek(read_total + (uint64_t)p_position);
    }
}

uint64_t FileAccessCompressed::get_position() const {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");
    if (writing) {
        return write_pos;
    }
    return at_end ? read_total : (uint64_t)read_block * block_size + read_pos;
}

uint64_t FileAccessCompressed::get_len() const {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");
    return writing ? write_max : read_total;
}

bool FileAccessCompressed::eof_reached() const {
    ERR_FAIL_COND_V_MSG(!f, false, "File must be opened before use.");
    return writing ? false : read_eof;
}

Error FileAccessCompressed::get_error() const {
    // Needs no open file, so a failed save can still be read after close; it stays until the next
    // open.
    if (save_error != OK) {
        return save_error;
    }
    if (read_error != OK) {
        return read_error;
    }
    return read_eof ? ERR_FILE_EOF : OK;
}

// -- Writing and saving ---------------------------------------------------------------------------

void FileAccessCompressed::flush() {
    // Only the state is checked. The bytes stay in memory until close, because the header and the
    // last block depend on the final length.
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    ERR_FAIL_COND_MSG(!writing, "File has not been opened in write mode.");
}

void FileAccessCompressed::store_8(uint8_t p_dest) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    ERR_FAIL_COND_MSG(!writing, "File has not been opened in write mode.");
    ERR_FAIL_COND_MSG(write_pos >= MAX_WRITE_SIZE,
                      "A compressed file holds at most " + itos(MAX_WRITE_SIZE) + " bytes.");

    // new_size is 64 bits wide, so doubling can pass MAX_WRITE_SIZE without wrapping before it is
    // cut back. The check above ensures that the cut size still has room for write_pos.
    if (write_pos + 1 > write_buffer_size) {
        uint64_t new_size = write_buffer_size;
        while (new_size < write_pos + 1) {
            new_size <<= 1;
        }
        new_size = MIN(new_size, MAX_WRITE_SIZE);
        ERR_FAIL_COND_MSG(buffer.resize((int)new_size) != OK, "Out of memory collecting a compressed file.");
        write_buffer_size = (uint32_t)new_size;
    }
    // The highest position written is the length saved: after 10 bytes, a seek to 2 and one more
    // byte, write_pos is 3 and write_max is still 10.
    write_max = MAX(write_max, write_pos + 1);
    buffer.ptrw()[write_pos] = p_dest;
    write_pos++;
}

// The order is header, zero table, blocks, real table, closing magic, close, commit. Errors are
// carried in err instead of returned at once, so a failure also reaches the clean-up that closes f
// and ends the writing state.
Error FileAccessCompressed::_save() {
    const String target = save_path;
    save_path = String();
    SafeSave *save = safe_save; // dropped without commit on any failure: the target stays as it was
    safe_save = nullptr;

    Error err = OK;
    const uint64_t block_count = write_max / block_size + 1;
    const CharString magic_bytes = magic.ascii();

    // Header and a table of zeros, filled in once the block sizes are known.
    f->store_buffer((const uint8_t *)magic_bytes.get_data(), 4);
    f->store_32(cmode);
    f->store_32(block_size);
    f->store_32((uint32_t)write_max);
    for (uint64_t i = 0; i < block_count; i++) {
        f->store_32(0);
    }

    Vector<uint32_t> sizes;
    Vector<uint8_t> scratch;
    const int scratch_size = Compression::get_max_compressed_buffer_size((int)block_size, cmode);
    if (scratch_size < 0 || sizes.resize((int)block_count) != OK || scratch.resize(scratch_size) != OK) {
        err = ERR_OUT_OF_MEMORY;
    }
    for (uint64_t i = 0; err == OK && i < block_count; i++) {
        // A last block of length 0 is compressed like the others, because _load_block takes a
        // block without packed bytes as corrupt.
        const int length = i == block_count - 1 ? (int)(write_max % block_size) : (int)block_size;
        const int s = Compression::compress(scratch.ptrw(), buffer.ptr() + i * block_size, length, cmode);
        if (s < 0) {
            err = ERR_INVALID_DATA; // a block is never stored with a negative length
            break;
        }
        f->store_buffer(scratch.ptr(), s);
        sizes.write[(int)i] = (uint32_t)s;
    }
    // Some back ends forget a failed write when they seek: look before each seek.
    if (err == OK && _write_failed(f)) {
        err = ERR_FILE_CANT_WRITE;
    }
    if (err == OK) {
        // The table starts after the magic and three 32-bit numbers, 4 + 12 = 16. The zeros
        // reserved its room, so the blocks need not move.
        f->seek(16);
        for (uint64_t i = 0; i < block_count; i++) {
            f->store_32(sizes[(int)i]);
        }
        if (_write_failed(f)) {
            err = ERR_FILE_CANT_WRITE;
        }
    }
    if (err == OK) {
        f->seek_end();
        f->store_buffer((const uint8_t *)magic_bytes.get_data(), 4);
        f->flush();
        if (_write_failed(f)) {
            err = ERR_FILE_CANT_WRITE;
        }
    }
    buffer.clear();
    write_buffer_size = 0;
    writing = false;

    // Buffered bytes may fail only on closing, and a deleted handle cannot be asked for its error,
    // so the close comes first. The commit waits until this check has passed.
    f->close();
    if (err == OK && _write_failed(f)) {
        err = ERR_FILE_CANT_WRITE;
    }
    memdelete(f);
    f = nullptr;

    if (err == OK && save) {
        err = save->commit();
    }
    if (save) {
        memdelete(save);
    }
    ERR_FAIL_COND_V_MSG(err != OK, err,
                        "Could not save compressed file '" + target + "'; the file was left as it was.");
    return OK;
}

// -- Path queries ---------------------------------------------------------------------------------

namespace {

// The permission slots are protected in FileAccess, so one handle cannot call them on another.
// A class that derives without overriding may name them, and the member pointer it forms is
// FileAccess's own: calling it on the underlying handle dispatches to that handle's variant.
struct FileSlots : FileAccess {
    static uint32_t get_permissions(FileAccess *p_file, const String &p_path) {
        return (p_file->*(&FileSlots::_get_unix_permissions))(p_path);
    }
    static Error set_permissions(FileAccess *p_file, const String &p_path, uint32_t p_permissions) {
        return (p_file->*(&FileSlots::_set_unix_permissions))(p_path, p_permissions);
    }
};

} // namespace

uint32_t FileAccessCompressed::_get_unix_permissions(const String &p_file) {
    if (!f) {
        return 0;
    }
    // f serves only as the variant to ask; p_file need not be the file that is open.
    return FileSlots::get_permissions(f, p_file);
}

Error FileAccessCompressed::_set_unix_permissions(const String &p_file, uint32_t p_permissions) {
    if (!f) {
        return FAILED;
    }
    return FileSlots::set_permissions(f, p_file, p_permissions);
}

uint64_t FileAccessCompressed::_get_modified_time(const String &p_file) {
    if (!f) {
        return 0;
    }
    return FileAccess::get_modified_time(p_file);
}

bool FileAccessCompressed::file_exists(const String &p_name) {
    // Needs no open file and leaves f alone. Packs are searched too, and the content is not
    // checked for the compressed format.
    return (bool)FileAccess::open(p_name, READ);
}
