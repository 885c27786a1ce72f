/*
 * Writes a pack: a fixed header, a directory of entries, then the data of the files, each starting
 * at an aligned offset. pck_start() opens the output through SafeSave and writes the header,
 * add_file() only lists a source, and flush() writes the rest and commits it. The calls must come
 * in that order, because pck_start() empties the list and flush() needs the file it opened.
 */
#include "core/io/pck_packer.h"

#include "core/io/safe_save.h"
#include "core/object/class_db.h"
#include "core/string/print_string.h"

namespace {

constexpr uint32_t PACK_FORMAT_VERSION = 1;
constexpr uint32_t COPY_BUFFER_SIZE = 65536;

// Rounds up to a multiple: 100 with alignment 32 gives 100 + (32 - 4) = 128, while 96 stays 96. An
// alignment of zero or less means no rounding.
uint64_t aligned(uint64_t p_n, int p_alignment) {
    if (p_alignment <= 0 || p_n % p_alignment == 0) {
        return p_n;
    }
    return p_n + (p_alignment - p_n % p_alignment);
}

void pad(FileAccess *p_file, uint64_t p_bytes) {
    for (uint64_t i = 0; i < p_bytes; i++) {
        p_file->store_8(0);
    }
}

} // namespace

void PCKPacker::_drop() {
    // The file was opened by save, so it is let go before save cleans up.
    file.reset();
    save.reset(); // removes the temporary file of a pack never flushed
}

Error PCKPacker::pck_start(const String &p_file, int p_alignment) {
    _drop(); // an unflushed earlier pack
    save.reset(memnew(SafeSave(p_file)));
    file = save->open();
    if (!file) {
        save.reset();
        ERR_FAIL_V_MSG(ERR_CANT_CREATE, "Can't open file to write: " + p_file + ".");
    }

    alignment = p_alignment;
    file->store_32(0x43505856); // "VXPC"
    file->store_32(PACK_FORMAT_VERSION);
    file->store_32(3);
    file->store_32(5);
    file->store_32(0);
    for (int i = 0; i < 16; i++) {
        file->store_32(0); // reserved
    }
    files.clear();
    return OK;
}

// Only the size is taken now. flush() opens the source again, so it must still be there then.
Error PCKPacker::add_file(const String &p_file, const String &p_src) {
    FileAccessRef f = FileAccess::open(p_src, FileAccess::READ);
    if (!f) {
        return ERR_FILE_CANT_OPEN;
    }
    File entry;
    entry.path = p_file;
    entry.src_path = p_src;
    entry.size = f->get_len();
    files.push_back(entry);
    return OK;
}

Error PCKPacker::flush(bool p_verbose) {
    ERR_FAIL_COND_V_MSG(!file, ERR_INVALID_PARAMETER, "File must be opened before use.");
    ERR_FAIL_COND_V_MSG(!file->is_open(), ERR_INVALID_PARAMETER, "File must be opened before use.");

    file->store_32(files.size());
    for (int i = 0; i < files.size(); i++) {
        file->store_pascal_string(files[i].path);
        // Data offsets are not known until the whole directory is written, so the positions of the
        // offset and size fields are noted for patching later.
        files.write[i].offset_offset = file->get_position();
        file->store_64(0); // filled in below
        files.write[i].size_offset = file->get_position();
        file->store_64(files[i].size);
        for (int j = 0; j < 4; j++) {
            file->store_32(0); // MD5, not computed
        }
    }

    uint64_t ofs = aligned(file->get_position(), alignment);
    pad(file, ofs - file->get_position());

    Vector<uint8_t> buffer;
    ERR_FAIL_COND_V(buffer.resize(COPY_BUFFER_SIZE) != OK, ERR_OUT_OF_MEMORY);
    uint8_t *buf = buffer.ptrw();
    for (int i = 0; i < files.size(); i++) {
        FileAccessRef src = FileAccess::open(files[i].src_path, FileAccess::READ);
        if (!src) {
            _drop();
            ERR_FAIL_V_MSG(ERR_FILE_CANT_OPEN, "Can't open file to pack: " + files[i].src_path + ".");
        }
        uint64_t copied = 0;
        // Copying stops at the listed size, so a source that has grown since add_file() is cut
        // there.
        while (copied < files[i].size) {
            const uint64_t want = MIN((uint64_t)COPY_BUFFER_SIZE, files[i].size - copied);
            const uint64_t got = src->get_buffer(buf, want);
            if (got == 0 || got == (uint64_t)-1) {
                break; // the source shrank since it was added: store what there is
            }
            file->store_buffer(buf, got);
            copied += got;
        }

        // Each copy began at ofs, so pos is ofs + copied. With alignment 32, ofs 128 and 50 bytes
        // copied, pos is 178, the next ofs is 192 and 14 zero bytes fill the gap. The seek back to
        // pos must come before that padding.
        const uint64_t pos = file->get_position();
        file->seek(files[i].offset_offset);
        file->store_64(ofs);
        if (copied != files[i].size) {
            file->seek(files[i].size_offset);
            file->store_64(copied); // the entry says what the pack holds
        }
        file->seek(pos);

        ofs = aligned(ofs + copied, alignment);
        pad(file, ofs - pos);

        if (p_verbose) {
            print_line(vformat("[%d/%d - %d%%] PCKPacker flush: %s -> %s", i + 1, files.size(),
                               (int)(float(i + 1) / files.size() * 100), files[i].src_path, files[i].path));
        }
    }
    if (p_verbose) {
        print_line(""); // one line break after the progress lines
    }

    Error err = file->get_error();
    if (err == OK || err == ERR_FILE_EOF) {
        // Closing can write out buffered bytes, so the error is read again afterwards, before
        // anything is committed.
        file->close();
        err = file->get_error();
    }
    file.reset();
    if (err != OK && err != ERR_FILE_EOF) {
        save.reset();
        return ERR_CANT_CREATE;
    }
    // Moving save out first leaves the packer empty whether or not the commit succeeds; another
    // flush() then needs a new pck_start().
    OwnedPtr<SafeSave> done(save.release());
    ERR_FAIL_COND_V_MSG(done->commit() != OK, ERR_CANT_CREATE,
                        "Cannot put the pack in place: " + done->get_target() + ".");
    return OK;
}

void PCKPacker::_bind_methods() {
    ClassDB::bind_method("pck_start", &PCKPacker::pck_start, 0);
    ClassDB::bind_method("add_file", &PCKPacker::add_file);
    ClassDB::bind_method("flush", &PCKPacker::flush, false);
}

PCKPacker::~PCKPacker() {
    _drop();
}
