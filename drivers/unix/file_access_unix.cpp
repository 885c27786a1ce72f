#include "drivers/unix/file_access_unix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/io/safe_save.h"
#include "core/string/print_string.h"

// A failed check that also has to record the failure before it returns; the report is the one the
// plain check form would make.
#define WRITE_FAIL_COND(m_cond)                                                                                        \
    if (unlikely(m_cond)) {                                                                                            \
        _on_write_failure();                                                                                           \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" #m_cond "\" is true.");                      \
        return;                                                                                                        \
    } else                                                                                                             \
        ((void)0)

void FileAccessUnix::check_errors() const {
    if (!f) {
        return;
    }
    if (feof(f)) {
        last_error = ERR_FILE_EOF;
    } else if (ferror(f)) {
        // Reading cannot go on (a stream opened only for writing, an I/O error): the readers built
        // on get_8 must stop rather than read zeros for ever.
        last_error = ERR_FILE_CANT_READ;
        clearerr(f);
    }
}

void FileAccessUnix::_on_write_failure() {
    write_failed = true;
    last_error = ERR_FILE_CANT_WRITE;
    if (f) {
        clearerr(f);
    }
}

void FileAccessUnix::_abandon_save() {
    if (save_path.empty()) {
        return;
    }
    unlink(path.utf8().get_data()); // the temporary file: the target was never touched
    save_path = String();
}

namespace {

// Makes a rename in p_folder durable: without it a power loss may bring the old file back, or none.
bool sync_folder(const String &p_folder) {
    const int fd = ::open(p_folder.utf8().get_data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1) {
        return false;
    }
    const int synced = fsync(fd);
    ::close(fd);
    return synced == 0;
}

} // namespace

Error FileAccessUnix::_open_new(const String &p_path) {
    if (f) {
        fclose(f);
        f = nullptr;
    }
    _abandon_save();
    path_src = p_path;
    path = fix_path(p_path);
    const int fd = ::open(path.utf8().get_data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd == -1) {
        last_error = errno == EEXIST ? ERR_ALREADY_EXISTS : ERR_FILE_CANT_OPEN;
        return last_error;
    }
    f = fdopen(fd, "wb");
    if (f == nullptr) {
        ::close(fd);
        unlink(path.utf8().get_data());
        last_error = ERR_FILE_CANT_OPEN;
        return last_error;
    }
    flags = WRITE;
    last_error = OK;
    write_failed = false;
    return OK;
}

Error FileAccessUnix::sync() {
    ERR_FAIL_COND_V(!f, ERR_FILE_CANT_OPEN);
    if (fflush(f) != 0 || fsync(fileno(f)) != 0) {
        return ERR_FILE_CANT_WRITE;
    }
    return OK;
}

Error FileAccessUnix::_open(const String &p_path, int p_mode_flags) {
    if (f) {
        fclose(f);
        f = nullptr;
    }
    // A save still pending belongs to the earlier open: its target keeps its old content.
    _abandon_save();

    path_src = p_path;
    path = fix_path(p_path);

    const char *mode_string;
    switch (p_mode_flags) {
    case READ:
        mode_string = "rb";
        break;
    case WRITE:
        mode_string = "wb";
        break;
    case READ_WRITE:
        mode_string = "rb+";
        break;
    case WRITE_READ:
        mode_string = "wb+";
        break;
    default:
        return ERR_INVALID_PARAMETER;
    }

    // Only regular files (links followed); a missing path goes on to fopen.
    struct stat st = {};
    if (stat(path.utf8().get_data(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return ERR_FILE_CANT_OPEN;
    }

    if (is_save_and_swap() && p_mode_flags == WRITE) {
        // The new content goes to a temporary file of its own beside the target, created
        // exclusively: a file already there under any name is never overwritten or removed.
        const String target = path;
        int fd = -1;
        for (int attempt = 0; attempt < 8 && fd == -1; attempt++) {
            path = SafeSave::temp_path_for(target);
            fd = ::open(path.utf8().get_data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd == -1 && errno != EEXIST) {
                break;
            }
        }
        if (fd == -1) {
            last_error = errno == ENOENT ? ERR_FILE_NOT_FOUND : ERR_FILE_CANT_OPEN;
            path = target;
            return last_error;
        }
        f = fdopen(fd, "wb");
        if (f == nullptr) {
            ::close(fd);
            unlink(path.utf8().get_data());
            path = target;
            last_error = ERR_FILE_CANT_OPEN;
            return last_error;
        }
        save_path = target;
    } else {
        f = fopen(path.utf8().get_data(), mode_string);
    }
    if (f == nullptr) {
        last_error = errno == ENOENT ? ERR_FILE_NOT_FOUND : ERR_FILE_CANT_OPEN;
        return last_error;
    }

    const int fd = fileno(f);
    if (fd != -1) {
        const int fd_flags = fcntl(fd, F_GETFD);
        if (fd_flags != -1) {
            fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC);
        }
    }

    flags = p_mode_flags;
    last_error = OK;
    write_failed = false;
    return OK;
}

void FileAccessUnix::close() {
    if (!f) {
        return;
    }
    // A pending save's bytes reach the disk before the rename does: otherwise a power loss soon
    // after could leave an empty or short target.
    if (!save_path.empty() && !write_failed && (fflush(f) != 0 || fsync(fileno(f)) != 0)) {
        write_failed = true;
    }
    // fclose writes what the stream still buffers: its failure is a failed write.
    const int close_error = fclose(f);
    f = nullptr;
    if (close_error != 0) {
        write_failed = true;
        last_error = ERR_FILE_CANT_WRITE;
    }

    if (save_path.empty()) {
        ERR_FAIL_COND(close_error != 0);
        return;
    }

    const String target = save_path;
    if (write_failed) {
        _abandon_save();
        path = target;
        ERR_FAIL_MSG("Could not save '" + target + "': writing its new content failed, the file was left as it was.");
    }
    // A failed rename leaves the temporary file in place: the new content is not lost.
    const int rename_error = rename(path.utf8().get_data(), target.utf8().get_data());
    if (rename_error != 0) {
        last_error = ERR_FILE_CANT_WRITE;
    }
    save_path = String();
    path = target;
    ERR_FAIL_COND(rename_error != 0);
    if (!sync_folder(target.get_base_dir())) {
        last_error = ERR_FILE_CANT_WRITE;
        ERR_FAIL_MSG("Could not make the save of '" + target + "' durable.");
    }
}

void FileAccessUnix::seek(uint64_t p_position) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    last_error = OK;
    if (fseeko(f, (off_t)p_position, SEEK_SET)) {
        check_errors();
    }
}

void FileAccessUnix::seek_end(int64_t p_position) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    if (fseeko(f, (off_t)p_position, SEEK_END)) {
        check_errors();
    }
}

uint64_t FileAccessUnix::get_position() const {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");
    const off_t pos = ftello(f);
    if (pos < 0) {
        check_errors();
        ERR_FAIL_V(0);
    }
    return (uint64_t)pos;
}

uint64_t FileAccessUnix::get_len() const {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");

    // Literal whence values (2: from the end, 0: from the start) keep the reports' texts fixed.
    const off_t pos = ftello(f);
    ERR_FAIL_COND_V(pos < 0, 0);
    ERR_FAIL_COND_V(fseeko(f, 0, 2), 0);
    const off_t size = ftello(f);
    ERR_FAIL_COND_V(size < 0, 0);
    ERR_FAIL_COND_V(fseeko(f, pos, 0), 0);
    return (uint64_t)size;
}

bool FileAccessUnix::eof_reached() const {
    return last_error == ERR_FILE_EOF || last_error == ERR_FILE_CANT_READ;
}

uint8_t FileAccessUnix::get_8() {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");
    uint8_t b;
    if (fread(&b, 1, 1, f) == 0) {
        check_errors();
        b = 0;
    }
    return b;
}

uint64_t FileAccessUnix::get_buffer(uint8_t *p_dst, uint64_t p_length) {
    ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);
    ERR_FAIL_COND_V_MSG(!f, -1, "File must be opened before use.");
    const uint64_t read = fread(p_dst, 1, p_length, f);
    check_errors();
    return read;
}

void FileAccessUnix::flush() {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    WRITE_FAIL_COND(fflush(f) != 0);
}

void FileAccessUnix::store_8(uint8_t p_dest) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    WRITE_FAIL_COND(fwrite(&p_dest, 1, 1, f) != 1);
}

void FileAccessUnix::store_buffer(const uint8_t *p_src, uint64_t p_length) {
    ERR_FAIL_COND(!p_src && p_length > 0);
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    if (p_length == 0) {
        return; // an empty buffer may come without storage: fwrite must not see a null pointer
    }
    WRITE_FAIL_COND(fwrite(p_src, 1, p_length, f) != p_length);
}

bool FileAccessUnix::file_exists(const String &p_path) {
    const String filename = fix_path(p_path);
    const CharString name = filename.utf8();

    struct stat st = {};
    if (stat(name.get_data(), &st) != 0) {
        return false;
    }
    if (access(name.get_data(), F_OK) != 0) {
        return false;
    }
    return S_ISREG(st.st_mode);
}

uint64_t FileAccessUnix::_get_modified_time(const String &p_file) {
    const String file = fix_path(p_file);
    struct stat st = {};
    if (stat(file.utf8().get_data(), &st) == 0) {
        return (uint64_t)st.st_mtime;
    }
    print_verbose("Failed to get modified time for: " + p_file);
    return 0;
}

uint32_t FileAccessUnix::_get_unix_permissions(const String &p_file) {
    const String file = fix_path(p_file);
    struct stat st = {};
    if (stat(file.utf8().get_data(), &st) == 0) {
        // Permission bits, sticky and set-group-id; the set-user-id bit is not reported.
        return (uint32_t)st.st_mode & 0x7FF;
    }
    ERR_FAIL_V_MSG(0, "Failed to get unix permissions for: " + p_file + ".");
}

Error FileAccessUnix::_set_unix_permissions(const String &p_file, uint32_t p_permissions) {
    const String file = fix_path(p_file);
    if (chmod(file.utf8().get_data(), (mode_t)p_permissions) != 0) {
        return FAILED;
    }
    return OK;
}

FileAccessUnix::~FileAccessUnix() {
    close();
}
