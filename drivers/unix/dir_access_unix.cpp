/*
 * Carries out directory operations on a Unix host through system calls. A path operation such as
 * make_dir or remove joins a relative path to the object's current directory, lets fix_path turn
 * it into a host path, and passes its UTF-8 bytes to the system. The shared state is current_dir,
 * which change_dir sets, and the open stream of a listing. A listing runs from list_dir_begin
 * through get_next until an empty name, which also closes it; list_dir_end is needed only to stop
 * early. The drive functions keep no state and gather their list on each call.
 */
#include "drivers/unix/dir_access_unix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/io/file_access.h"

namespace {

// Bytes from the system as a String: UTF-8 when they are, else one character per byte.
String _decode_system_text(const char *p_bytes) {
    String s;
    // parse_utf8 returns true when it fails, so this branch is the fallback of one character per
    // byte.
    if (s.parse_utf8(p_bytes)) {
        return String(p_bytes);
    }
    return s;
}

// The working directory, or false when it cannot be read.
bool _get_working_dir(String &r_dir) {
    // A path that does not fit here with its ending zero makes getcwd fail, and this function
    // returns false.
    char real_current_dir_name[2048];
    if (getcwd(real_current_dir_name, 2048) == nullptr) {
        return false;
    }
    r_dir = _decode_system_text(real_current_dir_name);
    return true;
}

// p_path is p_root or lies below it ("/p" does not hold "/pother").
bool _is_within(const String &p_path, const String &p_root) {
    if (!p_path.begins_with(p_root)) {
        return false;
    }
    // Equal lengths are tested first, because p_path then has no character at that index. A root
    // that ends in "/" has already matched its separator: with root "/" and path "/tmp" the next
    // character is "t", yet the path lies inside.
    return p_path.length() == p_root.length() || p_root.ends_with("/") || p_path[p_root.length()] == '/';
}

} // namespace

// Reports that name the system call that failed, as the plain check forms would.
#define GETCWD_FAILED_TEXT "Condition \"getcwd(real_current_dir_name, 2048) == nullptr\" is true."

DirAccessUnix::DirAccessUnix() {
    String cwd;
    if (!_get_working_dir(cwd)) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, GETCWD_FAILED_TEXT);
        return;
    }
    (void)change_dir(cwd);
}

DirAccessUnix::~DirAccessUnix() {
    // Closes the stream of a listing that was left before its end.
    list_dir_end();
}

String DirAccessUnix::_get_root_path() const {
    switch (get_access_type()) {
    case ACCESS_RESOURCES: {
        String resource_path;
        // If this leaves the path empty, change_dir applies no root check and get_current_dir
        // returns the plain host path, as for the file system kind.
        FileAccess::get_project_resource_path(resource_path);
        return resource_path;
    }
    case ACCESS_USERDATA:
        return FileAccess::get_user_data_dir();
    default:
        return String();
    }
}

String DirAccessUnix::_get_root_string() const {
    switch (get_access_type()) {
    case ACCESS_RESOURCES:
        return "res://";
    case ACCESS_USERDATA:
        return "user://";
    default:
        return String();
    }
}

String DirAccessUnix::fix_unicode_name(const char *p_name) const {
    return _decode_system_text(p_name);
}

bool DirAccessUnix::is_hidden(const String &p_name) {
    return p_name != "." && p_name != ".." && p_name.begins_with(".");
}

// -- Listing --------------------------------------------------------------------------------------

Error DirAccessUnix::list_dir_begin() {
    // A listing still in progress is closed first; overwriting dir_stream would leak its
    // descriptor.
    list_dir_end();
    dir_stream = opendir(current_dir.utf8().get_data());
    if (!dir_stream) {
        return ERR_CANT_OPEN;
    }
    return OK;
}

String DirAccessUnix::get_next() {
    if (!dir_stream) {
        return String();
    }
    dirent *entry = readdir(dir_stream);
    // readdir gives null both at the end and on an error, so the caller sees either one as the end
    // of the listing.
    if (entry == nullptr) {
        list_dir_end();
        return String();
    }

    String fname = fix_unicode_name(entry->d_name);
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
        // The entry's own type is no answer: ask what the name leads to.
        const String f = current_dir.plus_file(fname);
        // stat follows links, so a link to a directory counts as one. A dangling link makes stat
        // fail and counts as no directory.
        struct stat flags = {};
        _cisdir = stat(f.utf8().get_data(), &flags) == 0 && S_ISDIR(flags.st_mode);
    } else {
        _cisdir = entry->d_type == DT_DIR;
    }
    _cishidden = is_hidden(fname);
    return fname;
}

void DirAccessUnix::list_dir_end() {
    if (dir_stream) {
        closedir(dir_stream);
    }
    dir_stream = nullptr;
    _cisdir = false;
}

// -- Drives ---------------------------------------------------------------------------------------

void DirAccessUnix::list_drives(List<String> *r_list) {
    ERR_FAIL_NULL(r_list);
    r_list->push_back("/");

    const char *home = getenv("HOME");
    if (home) {
        const String home_name = _decode_system_text(home);
        if (!r_list->find(home_name)) {
            r_list->push_back(home_name);
        }

        char path[1024];
        snprintf(path, 1024, "%s/.config/gtk-3.0/bookmarks", home);
        FILE *fd = fopen(path, "r");
        if (fd) {
            char line[1024];
            while (fgets(line, 1024, fd)) {
                if (strncmp(line, "file://", 7) != 0) {
                    continue;
                }
                // The URI, then optionally a space and a label.
                Vector<String> words = String(line + 7).strip_edges().split_spaces();
                if (words.empty()) {
                    continue;
                }
                const String fpath = words[0].percent_decode();
                if (!r_list->find(fpath)) {
                    r_list->push_back(fpath);
                }
            }
            fclose(fd);
        }
    }
    // The index functions each build their own list, so an index from one fits another only
    // because the order is fixed here, and only while HOME and the bookmarks stay the same.
    r_list->sort();
}

int DirAccessUnix::get_drive_count() {
    List<String> list;
    list_drives(&list);
    return list.size();
}

String DirAccessUnix::get_drive(int p_drive) {
    List<String> list;
    list_drives(&list);
    ERR_FAIL_INDEX_V(p_drive, list.size(), "");
    return list[p_drive];
}

int DirAccessUnix::get_current_drive() {
    List<String> list;
    list_drives(&list);

    int drive = 0;
    int max_length = -1;
    const String path = get_current_dir().to_lower();
    int i = 0;
    for (List<String>::Element *E = list.front(); E; E = E->next(), i++) {
        const String d = E->get().to_lower();
        if (max_length < d.length() && path.begins_with(d)) {
            max_length = d.length();
            drive = i;
        }
    }
    return drive;
}

// -- Moving ---------------------------------------------------------------------------------------

Error DirAccessUnix::change_dir(String p_dir) {
    // The working directory belongs to the whole process, so the lock must cover everything from
    // reading it to restoring it.
    GLOBAL_LOCK_FUNCTION

    p_dir = fix_path(p_dir);

    String prev_dir;
    if (!_get_working_dir(prev_dir)) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, GETCWD_FAILED_TEXT " Returned: ERR_BUG");
        return ERR_BUG;
    }

    // A relative path starts from this object's directory, not the process's: "../c" from "/a/b"
    // becomes "/a/c". The ".." is resolved in the text, before the system sees any link.
    String try_dir = p_dir.is_abs_path() ? p_dir : current_dir.plus_file(p_dir).simplify_path();
    if (chdir(try_dir.utf8().get_data()) != 0) {
        // A failed chdir leaves the working directory where it was, so there is nothing to
        // restore.
        return ERR_INVALID_PARAMETER;
    }

    // The resources and user kinds stay inside their root, also through links.
    const String base = _get_root_path();
    // A path whose text lies outside the root may still lead into it through a link. The process
    // now stands in the new directory, so getcwd gives its resolved path for a second test.
    if (!base.empty() && !_is_within(try_dir, base)) {
        String real_dir;
        if (!_get_working_dir(real_dir)) {
            (void)chdir(prev_dir.utf8().get_data());
            _err_print_error(FUNCTION_STR, __FILE__, __LINE__, GETCWD_FAILED_TEXT " Returned: ERR_BUG");
            return ERR_BUG;
        }
        if (!_is_within(real_dir, base)) {
            // The refusal keeps the old directory but still returns OK; a caller learns of it by
            // comparing get_current_dir.
            try_dir = current_dir;
        }
    }
    current_dir = try_dir;

    ERR_FAIL_COND_V(chdir(prev_dir.utf8().get_data()) != 0, ERR_BUG);
    return OK;
}

String DirAccessUnix::get_current_dir() {
    const String base = _get_root_path();
    if (base.empty()) {
        return current_dir;
    }
    String bd = current_dir.replace_first(base, "");
    if (bd.begins_with("/")) {
        bd = bd.substr(1);
    }
    return _get_root_string() + bd;
}

// -- Paths ----------------------------------------------------------------------------------------

Error DirAccessUnix::make_dir(String p_dir) {
    GLOBAL_LOCK_FUNCTION

    if (p_dir.is_rel_path()) {
        p_dir = get_current_dir().plus_file(p_dir);
    }
    p_dir = fix_path(p_dir);

    // The mode is 0775 before the process's umask is applied. One level is made: a missing parent
    // gives ERR_CANT_CREATE.
    if (mkdir(p_dir.utf8().get_data(), S_IRWXU | S_IRWXG | S_IROTH | S_IXOTH) == 0) {
        return OK;
    }
    // EEXIST is also set when a file, not a directory, holds the name.
    return errno == EEXIST ? ERR_ALREADY_EXISTS : ERR_CANT_CREATE;
}

bool DirAccessUnix::file_exists(String p_file) {
    GLOBAL_LOCK_FUNCTION

    if (p_file.is_rel_path()) {
        p_file = current_dir.plus_file(p_file);
    }
    p_file = fix_path(p_file);

    struct stat flags = {};
    // stat follows links, so a dangling link does not exist by this test, while remove and is_link
    // still see it.
    return stat(p_file.utf8().get_data(), &flags) == 0 && !S_ISDIR(flags.st_mode);
}

bool DirAccessUnix::dir_exists(String p_dir) {
    GLOBAL_LOCK_FUNCTION

    if (p_dir.is_rel_path()) {
        p_dir = get_current_dir().plus_file(p_dir);
    }
    p_dir = fix_path(p_dir);

    struct stat flags = {};
    return stat(p_dir.utf8().get_data(), &flags) == 0 && S_ISDIR(flags.st_mode);
}

uint64_t DirAccessUnix::get_space_left() {
    struct statvfs vfs = {};
    if (statvfs(current_dir.utf8().get_data(), &vfs) != 0) {
        return 0;
    }
    // Widened before multiplying: 2000000 free blocks of 4096 bytes make 8192000000, more than 32
    // bits hold.
    return (uint64_t)vfs.f_bavail * (uint64_t)vfs.f_frsize;
}

Error DirAccessUnix::sync_dir(const String &p_dir) {
    String dir = p_dir;
    if (dir.is_rel_path()) {
        dir = get_current_dir().plus_file(dir);
    }
    dir = fix_path(dir);
    // O_DIRECTORY makes the open fail for anything but a directory.
    const int fd = ::open(dir.utf8().get_data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1) {
        return ERR_FILE_CANT_OPEN;
    }
    // The result is kept so that the descriptor is closed on failure too.
    const int synced = fsync(fd);
    ::close(fd);
    return synced == 0 ? OK : ERR_FILE_CANT_WRITE;
}

Error DirAccessUnix::rename(String p_path, String p_new_path) {
    if (p_path.is_rel_path()) {
        p_path = get_current_dir().plus_file(p_path);
    }
    p_path = fix_path(p_path);
    if (p_new_path.is_rel_path()) {
        p_new_path = get_current_dir().plus_file(p_new_path);
    }
    p_new_path = fix_path(p_new_path);

    // The system call replaces an existing file at the new path in one step, and fails when the
    // two paths lie on different file systems.
    return ::rename(p_path.utf8().get_data(), p_new_path.utf8().get_data()) == 0 ? OK : FAILED;
}

Error DirAccessUnix::remove(String p_path) {
    if (p_path.is_rel_path()) {
        p_path = get_current_dir().plus_file(p_path);
    }
    p_path = fix_path(p_path);

    // lstat: a link is removed itself (also a dangling one, or one to a directory, which rmdir
    // would refuse), never what it points to.
    struct stat flags = {};
    if (lstat(p_path.utf8().get_data(), &flags) != 0) {
        return FAILED;
    }
    // rmdir takes only an empty directory, so one with contents gives FAILED and stays.
    const int result = S_ISDIR(flags.st_mode) ? rmdir(p_path.utf8().get_data()) : unlink(p_path.utf8().get_data());
    return result == 0 ? OK : FAILED;
}

bool DirAccessUnix::is_link(String p_file) {
    if (p_file.is_rel_path()) {
        p_file = get_current_dir().plus_file(p_file);
    }
    p_file = fix_path(p_file);

    struct stat flags = {};
    // lstat examines the link itself; stat would follow it and never report one.
    if (lstat(p_file.utf8().get_data(), &flags) != 0) {
        return false;
    }
    return S_ISLNK(flags.st_mode);
}

String DirAccessUnix::read_link(String p_file) {
    if (p_file.is_rel_path()) {
        p_file = get_current_dir().plus_file(p_file);
    }
    p_file = fix_path(p_file);

    // The target is read whole: the buffer grows until the target fits with room to spare.
    const CharString path = p_file.utf8();
    Vector<char> buf;
    for (size_t size = 256; size <= (1u << 20); size *= 2) {
        if (buf.resize((int)size) != OK) {
            return String();
        }
        const ssize_t len = readlink(path.get_data(), buf.ptrw(), size);
        if (len <= 0) {
            return String();
        }
        // readlink cuts a long target without an error and adds no ending zero, so a full buffer
        // may mean a cut one. A target of 300 bytes fills the 256 byte buffer, then fits in 512.
        // One that still fills 1 MiB gives an empty string.
        if ((size_t)len < size) {
            String link;
            link.parse_utf8(buf.ptr(), (int)len);
            return link;
        }
    }
    return String();
}

Error DirAccessUnix::create_link(String p_source, String p_target) {
    if (p_target.is_rel_path()) {
        p_target = get_current_dir().plus_file(p_target);
    }
    // A relative source stays relative to the link's folder, as the system reads it.
    p_source = fix_path(p_source);
    // p_target is the place of the new link and p_source the text stored in it. The source need
    // not exist, but a name already present at p_target makes the call fail.
    p_target = fix_path(p_target);

    return symlink(p_source.utf8().get_data(), p_target.utf8().get_data()) == 0 ? OK : FAILED;
}

uint64_t DirAccessUnix::get_modified_time(String p_file) {
    if (p_file.is_rel_path()) {
        p_file = current_dir.plus_file(p_file);
    }
    p_file = fix_path(p_file);

    struct stat flags = {};
    // For a link this is the time of the file it leads to, as stat follows it.
    if (stat(p_file.utf8().get_data(), &flags) == 0) {
        return (uint64_t)flags.st_mtime;
    }
    ERR_FAIL_V(0);
}
