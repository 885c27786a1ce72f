#include "core/io/file_access_zip.h"

#include <minizip/unzip.h>

#include <type_traits>

// Sections: the I/O callbacks; ZipArchive; FileAccessZip.

static_assert(std::is_same<unzFile, void *>::value, "the header holds minizip handles as plain pointers");

// -- The I/O callbacks ----------------------------------------------------------------------------
// The stream is a FileAccess owned by the minizip handle; the opaque value is unused.

namespace {

voidpf vexel_open(voidpf /*opaque*/, const void *p_path, int p_mode) {
    if (p_mode & ZLIB_FILEFUNC_MODE_WRITE) {
        return nullptr; // archives are only read
    }
    String path;
    path.parse_utf8((const char *)p_path);
    FileAccessRef f = FileAccess::open(path, FileAccess::READ);
    ERR_FAIL_COND_V(!f, nullptr);
    return f.release(); // vexel_close deletes it
}

uLong vexel_read(voidpf /*opaque*/, voidpf p_stream, void *p_buffer, uLong p_size) {
    FileAccess *f = (FileAccess *)p_stream;
    return (uLong)f->get_buffer((uint8_t *)p_buffer, p_size);
}

uLong vexel_write(voidpf /*opaque*/, voidpf /*stream*/, const void * /*buffer*/, uLong /*size*/) {
    return 0;
}

ZPOS64_T vexel_tell(voidpf /*opaque*/, voidpf p_stream) {
    FileAccess *f = (FileAccess *)p_stream;
    return f->get_position();
}

long vexel_seek(voidpf /*opaque*/, voidpf p_stream, ZPOS64_T p_offset, int p_origin) {
    FileAccess *f = (FileAccess *)p_stream;
    uint64_t target = p_offset;
    switch (p_origin) {
    case ZLIB_FILEFUNC_SEEK_CUR:
        target += f->get_position();
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        target += f->get_len();
        break;
    default:
        break;
    }
    f->seek(target);
    return 0;
}

int vexel_close(voidpf /*opaque*/, voidpf p_stream) {
    FileAccess *f = (FileAccess *)p_stream;
    if (f) {
        f->close();
        memdelete(f);
    }
    return 0;
}

int vexel_testerror(voidpf /*opaque*/, voidpf p_stream) {
    FileAccess *f = (FileAccess *)p_stream;
    return f && f->get_error() != OK ? 1 : 0;
}

zlib_filefunc64_def io_functions() {
    zlib_filefunc64_def io = {};
    io.zopen64_file = vexel_open;
    io.zread_file = vexel_read;
    io.zwrite_file = vexel_write;
    io.ztell64_file = vexel_tell;
    io.zseek64_file = vexel_seek;
    io.zclose_file = vexel_close;
    io.zerror_file = vexel_testerror;
    io.opaque = nullptr;
    return io;
}

unzFile open_archive(const String &p_path) {
    zlib_filefunc64_def io = io_functions();
    return unzOpen2_64(p_path.utf8().get_data(), &io);
}

} // namespace

// -- ZipArchive -----------------------------------------------------------------------------------

ZipArchive *ZipArchive::instance = nullptr;

ZipArchive *ZipArchive::get_singleton() {
    if (!instance) {
        instance = memnew(ZipArchive);
    }
    return instance;
}

ZipArchive::ZipArchive() {
    instance = this;
}

ZipArchive::~ZipArchive() {
    for (int i = 0; i < packages.size(); i++) {
        unzFile zfile = packages[i].zfile;
        unzCloseCurrentFile(zfile); // answers UNZ_PARAMERROR when no entry is open
        unzClose(zfile);
    }
    packages.clear();
    files.clear();
    if (instance == this) {
        instance = nullptr;
    }
}

void ZipArchive::close_handle(void *p_file) {
    ERR_FAIL_COND_MSG(!p_file, "Cannot close a file if none is open.");
    unzCloseCurrentFile(p_file);
    unzClose(p_file);
}

void *ZipArchive::get_file_handle(const String &p_file) const {
    ERR_FAIL_COND_V_MSG(!file_exists(p_file), nullptr, "File '" + p_file + " doesn't exist.");
    const File &file = files[p_file];
    const String &filename = packages[file.package].filename;

    unzFile pkg = open_archive(filename);
    ERR_FAIL_COND_V_MSG(!pkg, nullptr, "Cannot open file '" + filename + "'.");

    unz64_file_pos file_pos;
    file_pos.pos_in_zip_directory = file.pos_in_zip_directory;
    file_pos.num_of_file = file.num_of_file;
    if (unzGoToFilePos64(pkg, &file_pos) != UNZ_OK || unzOpenCurrentFile(pkg) != UNZ_OK) {
        unzClose(pkg);
        ERR_FAIL_V(nullptr);
    }
    return pkg;
}

bool ZipArchive::try_open_pack(const String &p_path, bool p_replace_files, uint64_t p_offset) {
    ERR_FAIL_COND_V_MSG(
        p_offset != 0, false,
        "Invalid PCK data. Note that loading files with a non-zero offset isn't supported with ZIP archives.");

    const String ext = p_path.get_extension().to_lower();
    if (ext != "zip" && ext != "pcz") {
        return false;
    }
    PackedData *packs = PackedData::get_singleton();
    ERR_FAIL_NULL_V(packs, false);

    unzFile zfile = open_archive(p_path);
    ERR_FAIL_COND_V(!zfile, false);

    unz_global_info64 global_info;
    if (unzGetGlobalInfo64(zfile, &global_info) != UNZ_OK) {
        unzClose(zfile);
        ERR_FAIL_V_MSG(false, "Cannot read the directory of the zip archive '" + p_path + "'.");
    }

    Package package;
    package.filename = p_path;
    package.zfile = zfile;
    if (packages.push_back(package)) {
        unzClose(zfile); // out of memory, reported by the allocator
        return false;
    }
    const int package_index = packages.size() - 1;

    // The count comes from the archive: nothing is allocated by it, and the walk stops where
    // minizip finds no further entry.
    for (uint64_t i = 0; i < global_info.number_entry; i++) {
        if (i > 0) {
            // A record minizip cannot read hides every record after it.
            const int err = unzGoToNextFile(zfile);
            ERR_BREAK_MSG(err != (0), "Zip archive '" + p_path + "': entry " + String::num_uint64(i) +
                                          " cannot be found; the entries from there on are not mounted.");
        }

        unz_file_info64 info;
        int err = unzGetCurrentFileInfo64(zfile, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        ERR_CONTINUE(err != (0));

        // The whole name, however long (the format bounds it at 65,535 bytes).
        CharString name_bytes;
        ERR_BREAK(name_bytes.resize((int)info.size_filename + 1) != OK);
        err = unzGetCurrentFileInfo64(zfile, &info, name_bytes.ptrw(), info.size_filename + 1, nullptr, 0, nullptr, 0);
        ERR_CONTINUE(err != (0));
        name_bytes.ptrw()[info.size_filename] = 0;

        unz64_file_pos file_pos;
        err = unzGetFilePos64(zfile, &file_pos);
        ERR_CONTINUE(err != (0));

        String name;
        const bool bad_name = name.parse_utf8(name_bytes.get_data(), (int)info.size_filename);
        ERR_CONTINUE_MSG(bad_name, "Zip archive '" + p_path + "': entry " + String::num_uint64(i) +
                                       " has a name that is not valid UTF-8.");
        const String packed_path = "res://" + name;

        // Without the replace flag the registry keeps an earlier mount of the path, and so does
        // this table, or opening would read another archive than the registry names.
        if (!p_replace_files && packs->has_path(packed_path)) {
            continue;
        }
        File file;
        file.package = package_index;
        file.pos_in_zip_directory = file_pos.pos_in_zip_directory;
        file.num_of_file = file_pos.num_of_file;
        ERR_BREAK(!files.insert(packed_path, file));

        // Offset 1: the registry opens only entries with a non-zero offset.
        packs->add_path(p_path, packed_path, 1, 0, nullptr, this, p_replace_files);
    }
    return true;
}

FileAccess *ZipArchive::get_file(const String &p_path, PackedData::PackedFile * /*p_file*/) {
    FileAccessZip *f = memnew(FileAccessZip);
    ERR_FAIL_NULL_V(f, nullptr);
    if (f->_open(p_path, FileAccess::READ) != OK) {
        // Reported by _open. An unopened handle would pass for an open one: the caller gets
        // null, and FileAccess::open tries the host file system.
        memdelete(f);
        return nullptr;
    }
    return f;
}

// -- FileAccessZip --------------------------------------------------------------------------------

FileAccessZip::~FileAccessZip() {
    close();
}

Error FileAccessZip::_open(const String &p_path, int p_mode_flags) {
    close();

    ERR_FAIL_COND_V(p_mode_flags & FileAccess::WRITE, FAILED);
    zfile = ZipArchive::get_singleton()->get_file_handle(p_path);
    ERR_FAIL_COND_V(!zfile, FAILED);

    unz_file_info64 file_info;
    const int err = unzGetCurrentFileInfo64(zfile, &file_info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (err != UNZ_OK) {
        close(); // a failed open leaves the handle closed
    }
    ERR_FAIL_COND_V(err != (0), FAILED);
    uncompressed_size = file_info.uncompressed_size;
    at_eof = false;
    return OK;
}

void FileAccessZip::close() {
    if (!zfile) {
        return;
    }
    ZipArchive::close_handle(zfile);
    zfile = nullptr;
}

void FileAccessZip::seek(uint64_t p_position) {
    ERR_FAIL_COND(!zfile);

    // minizip reads an entry only forwards. Going back reopens it at its first byte; going forward
    // decompresses and drops what lies between. A failure here shows at the next read.
    if (p_position < unztell64(zfile)) {
        unzCloseCurrentFile(zfile);
        if (unzOpenCurrentFile(zfile) != UNZ_OK) {
            return;
        }
    }
    uint8_t skipped[512];
    uint64_t position = unztell64(zfile);
    while (position < p_position) {
        const uint64_t step = p_position - position < sizeof(skipped) ? p_position - position : sizeof(skipped);
        const int got = unzReadCurrentFile(zfile, skipped, (unsigned)step);
        if (got <= 0) {
            break; // an error, or the end of the entry
        }
        position += (uint64_t)got;
    }
    // A read past the end has not happened yet after seeking back; it has after seeking past it.
    at_eof = p_position > uncompressed_size;
}

void FileAccessZip::seek_end(int64_t p_position) {
    ERR_FAIL_COND(!zfile);
    seek(get_len() + (uint64_t)p_position);
}

uint64_t FileAccessZip::get_position() const {
    ERR_FAIL_COND_V(!zfile, 0);
    return unztell64(zfile);
}

uint64_t FileAccessZip::get_len() const {
    ERR_FAIL_COND_V(!zfile, 0);
    return uncompressed_size;
}

bool FileAccessZip::eof_reached() const {
    ERR_FAIL_COND_V(!zfile, true);
    return at_eof;
}

uint8_t FileAccessZip::get_8() {
    uint8_t byte = 0;
    if (get_buffer(&byte, 1) != 1) {
        return 0;
    }
    return byte;
}

uint64_t FileAccessZip::get_buffer(uint8_t *p_dst, uint64_t p_length) {
    ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);
    ERR_FAIL_COND_V(!zfile, -1);

    // 1 only for an open entry whose every byte has been delivered (errors are negative).
    at_eof = unzeof(zfile) == 1;
    if (at_eof) {
        return 0;
    }
    // minizip counts in int: long reads go in steps that fit.
    static const uint64_t MAX_STEP = 1 << 30;
    uint64_t total = 0;
    while (total < p_length) {
        const uint64_t step = p_length - total < MAX_STEP ? p_length - total : MAX_STEP;
        const int read = unzReadCurrentFile(zfile, p_dst + total, (unsigned)step);
        ERR_FAIL_COND_V(read < 0, read);
        total += (uint64_t)read;
        if ((uint64_t)read < step) {
            at_eof = true;
            break;
        }
    }
    return total;
}

Error FileAccessZip::get_error() const {
    if (!zfile) {
        return ERR_UNCONFIGURED;
    }
    return eof_reached() ? ERR_FILE_EOF : OK;
}

void FileAccessZip::flush() {
    ERR_FAIL();
}

void FileAccessZip::store_8(uint8_t /*p_dest*/) {
    ERR_FAIL();
}
