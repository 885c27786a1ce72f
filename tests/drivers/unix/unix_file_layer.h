/*
 * Points the engine's process-wide file hooks at real folders for the length of a test. The
 * fixture saves the creators, installs the Unix ones and has the resource hook read a static
 * string that holds the project path; HostResourceFolder does the same for resources alone, within
 * a scope. TempTree works through the standard library, so tests can prepare and check files
 * without the layer under test.
 */
#ifndef VEXEL_TESTS_UNIX_FILE_LAYER_H
#define VEXEL_TESTS_UNIX_FILE_LAYER_H

// Real files for tests of the file layer: a fresh folder tree removed at the end, the host file and
// directory variants registered for all three access types (the creators before are restored), an
// OS whose user folder is <tree>/user, and the project's resource folder <tree>/project.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <csignal>

#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/os/os.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"

class TempTree {
public:
    // Stays empty when the folder could not be made, which users must check: path("a") would then
    // be "/a".
    std::string root; // absolute, no trailing "/"

    TempTree() {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        // mkdtemp overwrites the six X characters in place, so it needs a writable, NUL-terminated
        // buffer.
        std::string pattern = ((ec ? std::filesystem::path("/tmp") : base) / "vexel-files-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            // Resolving symbolic links lets root match paths that the system reports in resolved
            // form, as getcwd does.
            root = std::filesystem::canonical(pattern).string();
        }
    }
    ~TempTree() {
        if (!root.empty()) {
            std::error_code ec;
            // A test may have taken the owner's rights from the root, which would block removal;
            // only the root gets them back here, not the folders below it.
            std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                         ec);
            std::filesystem::remove_all(root, ec);
        }
    }
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    std::string path(const std::string &p_rel) const { return root + "/" + p_rel; }

    void write(const std::string &p_rel, const std::string &p_content) const {
        std::filesystem::create_directories(std::filesystem::path(path(p_rel)).parent_path());
        std::ofstream out(path(p_rel), std::ios::binary);
        out << p_content;
    }
    // A missing file gives "" just like an empty one; exists() tells them apart.
    std::string read(const std::string &p_rel) const {
        std::ifstream in(path(p_rel), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // symlink_status does not follow a final link, so a dangling link counts as existing.
    bool exists(const std::string &p_rel) const {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(path(p_rel), ec));
    }
    void mkdir(const std::string &p_rel) const { std::filesystem::create_directories(path(p_rel)); }
};

class TreeOS : public OS {
public:
    String user_dir;
    String get_user_data_dir() const override { return user_dir; }
};

// A static inside an inline function is one object for the whole program, so source files that
// include this header share the path.
inline String &test_resource_path() {
    static String path;
    return path;
}
inline String test_resource_path_query() {
    return test_resource_path();
}

// For its scope, res:// is the host folder p_root, read and listed through the Unix file layer; the
// previous layer and resource path come back at the end.
class HostResourceFolder {
    // Member initialisers run before the constructor body, so these two hold the creators that
    // were in place before it replaces them.
    FileAccess::CreateFunc saved_file = FileAccess::get_create_func(FileAccess::ACCESS_RESOURCES);
    DirAccess::CreateFunc saved_dir = DirAccess::get_create_func(DirAccess::ACCESS_RESOURCES);

public:
    explicit HostResourceFolder(const std::string &p_root) {
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
        test_resource_path() = p_root.c_str();
        FileAccess::set_resource_path_func(&test_resource_path_query);
    }
    ~HostResourceFolder() {
        FileAccess::set_resource_path_func(nullptr);
        FileAccess::set_create_func(FileAccess::ACCESS_RESOURCES, saved_file);
        DirAccess::set_create_func(DirAccess::ACCESS_RESOURCES, saved_dir);
    }
    HostResourceFolder(const HostResourceFolder &) = delete;
    HostResourceFolder &operator=(const HostResourceFolder &) = delete;
};

class UnixFileLayerTest : public ::testing::Test {
    FileAccess::CreateFunc saved_files[FileAccess::ACCESS_MAX];
    DirAccess::CreateFunc saved_dirs[DirAccess::ACCESS_MAX];

protected:
    TempTree tree;
    TreeOS os;

    void SetUp() override {
        ASSERT_FALSE(tree.root.empty());
        // One index walks both arrays, so FileAccess and DirAccess must number their access types
        // alike.
        for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
            saved_files[i] = FileAccess::get_create_func((FileAccess::AccessType)i);
            saved_dirs[i] = DirAccess::get_create_func((DirAccess::AccessType)i);
        }
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_USERDATA);
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_USERDATA);
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);

        tree.mkdir("user");
        tree.mkdir("project");
        os.user_dir = tree.path("user").c_str();
        test_resource_path() = tree.path("project").c_str();
        FileAccess::set_resource_path_func(&test_resource_path_query);
    }

    void TearDown() override {
        for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
            FileAccess::set_create_func((FileAccess::AccessType)i, saved_files[i]);
            DirAccess::set_create_func((DirAccess::AccessType)i, saved_dirs[i]);
        }
        FileAccess::set_resource_path_func(nullptr);
        // Switched off whatever the test chose, so that the setting does not reach the next test.
        FileAccess::set_save_and_swap(false);
    }

    String host(const std::string &p_rel) const { return String(tree.path(p_rel).c_str()); }
};

// Lowers the process's file size limit for its scope, so that writes past it fail (EFBIG) instead
// of raising the signal that would end the process.
class FileSizeLimit {
    struct rlimit saved = {};
    void (*saved_handler)(int) = SIG_DFL;
    bool active = false;

public:
    explicit FileSizeLimit(rlim_t p_bytes) {
        if (getrlimit(RLIMIT_FSIZE, &saved) != 0) {
            return;
        }
        // The signal is ignored before the limit drops, so no write in between can end the
        // process; the destructor undoes the two in reverse order.
        saved_handler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit lowered = saved;
        // Only the soft limit moves: an unprivileged process may raise it again up to the hard
        // limit, but could not raise a lowered hard limit.
        lowered.rlim_cur = p_bytes;
        active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        if (active) {
            setrlimit(RLIMIT_FSIZE, &saved);
        }
        signal(SIGXFSZ, saved_handler);
    }
    // False when the limit could not be read or set; a test that expects writes to fail must check
    // this first.
    bool is_active() const { return active; }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
};

// The result owns its bytes, so it does not depend on the lifetime of what utf8() returns; the
// copy ends at the first NUL.
inline std::string utf8(const String &p_string) {
    return p_string.utf8().get_data();
}

#endif // VEXEL_TESTS_UNIX_FILE_LAYER_H
