/*
 * Runs directory operations against real files in a temporary tree and compares the results with
 * what is on disk. A test lays out files through tree, opens a directory handle on a host path or
 * creates one for an access kind, then checks return values, the handle's current directory and
 * the resulting files. Failing calls are also checked through ReportCounter, which collects the
 * error reports they raise. The fixture compares the process working directory before and after a
 * test, because moving a handle must not move the process. The drive test depends on HOME, so it
 * swaps that variable for a scope and puts it back.
 */
#include "drivers/unix/dir_access_unix.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/drivers/unix/unix_file_layer.h"
#include "tests/test_utils/report_counter.h"

namespace {

class DirAccessUnixTest : public UnixFileLayerTest {
protected:
    std::string cwd_before;

    // The base fixture is set up first, so the directory recorded here is the one in force when
    // the test body starts.
    void SetUp() override {
        UnixFileLayerTest::SetUp();
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
        cwd_before = buf;
    }
    void TearDown() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
        EXPECT_EQ(cwd_before, buf); // no operation leaves the process elsewhere
        UnixFileLayerTest::TearDown();
    }
};

// Sets or clears an environment variable for a scope.
class ScopedEnv {
    std::string name;
    std::string saved;
    // Tells a variable that was unset from one set to an empty string, since saved is empty in
    // both cases.
    bool had = false;

public:
    ScopedEnv(const char *p_name, const char *p_value) : name(p_name) {
        const char *old = getenv(p_name);
        had = old != nullptr;
        if (had) {
            // The text is copied because the pointer from getenv may stop being valid once setenv
            // or unsetenv changes the variable.
            saved = old;
        }
        // A null p_value means the variable must be absent for the scope, which is different from
        // being empty.
        if (p_value) {
            setenv(p_name, p_value, 1);
        } else {
            unsetenv(p_name);
        }
    }
    // Restores the state found by the constructor. Nested scopes on one name undo correctly
    // because C++ destroys them in reverse order.
    ~ScopedEnv() {
        if (had) {
            setenv(name.c_str(), saved.c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
};

std::vector<std::string> drives_of(DirAccess *p_dir) {
    std::vector<std::string> list;
    for (int i = 0; i < p_dir->get_drive_count(); i++) {
        list.push_back(utf8(p_dir->get_drive(i)));
    }
    return list;
}

// The tree holds a plain file, a folder, a dot file and a link to a folder. The map makes the
// check independent of the order in which the system lists entries.
TEST_F(DirAccessUnixTest, ListingReturnsEveryEntryWithItsKind) {
    tree.write("list/a", "a");
    tree.mkdir("list/b");
    tree.write("list/.c", "c");
    ASSERT_EQ(symlink(tree.path("list/b").c_str(), tree.path("list/d").c_str()), 0);

    DirAccessRef d = DirAccess::open(host("list"));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->list_dir_begin(), OK);
    std::map<std::string, std::pair<bool, bool>> seen; // name -> (is dir, is hidden)
    // An empty name marks the end of the listing. current_is_dir and current_is_hidden describe
    // the entry that get_next returned last, so both are read before the loop steps on.
    for (String n = d->get_next(); !n.empty(); n = d->get_next()) {
        seen[utf8(n)] = {d->current_is_dir(), d->current_is_hidden()};
    }
    // Asking again after the end must keep giving the empty name, not restart the listing.
    EXPECT_EQ(utf8(d->get_next()), "");
    EXPECT_EQ(utf8(d->get_next()), "");

    // "." and ".." count as folders but not as hidden, although their names start with a dot. The
    // link d takes the kind of its target, so it is listed as a folder.
    const std::map<std::string, std::pair<bool, bool>> expected = {
        {".", {true, false}}, {"..", {true, false}}, {"a", {false, false}},
        {"b", {true, false}}, {".c", {false, true}}, {"d", {true, false}},
    };
    EXPECT_EQ(seen, expected);

    d->list_dir_end();
    // Ending the listing also clears the kind of the last entry.
    EXPECT_FALSE(d->current_is_dir());
    EXPECT_TRUE(d->is_link("d"));
    EXPECT_EQ(utf8(d->read_link("d")), tree.path("list/b"));
    EXPECT_FALSE(d->is_link("a"));
}

// The steps share one handle, so the starting point of a step is the "after" value of the one
// before it. Reordering them changes what they test.
TEST_F(DirAccessUnixTest, ChangeDirMovesOnlyWhereItMay) {
    tree.mkdir("project/sub/inner");
    tree.mkdir("projectother");

    DirAccessRef res = DirAccess::create(DirAccess::ACCESS_RESOURCES);
    ASSERT_TRUE(res);
    EXPECT_EQ(utf8(res->get_current_dir()), "res://");

    // A refused move out of the root still returns OK, so the result alone can't show it and the
    // directory is compared as well. A missing folder does return an error and leaves the
    // directory alone.
    const struct {
        const char *path;
        Error result;
        const char *after;
    } steps[] = {
        {"sub", OK, "res://sub"},
        {"inner", OK, "res://sub/inner"},
        {"..", OK, "res://sub"},
        {"res://", OK, "res://"},
        {"..", OK, "res://"},              // leaving the root is refused silently
        {"../projectother", OK, "res://"}, // so is a sibling that shares its name's start
        {"missing", ERR_INVALID_PARAMETER, "res://"},
        {"res://sub/inner", OK, "res://sub/inner"},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(res->change_dir(s.path), s.result) << s.path;
        EXPECT_EQ(utf8(res->get_current_dir()), s.after) << s.path;
    }

    // With filesystem access there is no root to hold the handle back, so ".." climbs from
    // project/sub to project.
    DirAccessRef fs = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
    ASSERT_EQ(fs->change_dir(host("project/sub")), OK);
    EXPECT_EQ(utf8(fs->get_current_dir()), tree.path("project/sub"));
    EXPECT_EQ(fs->change_dir(".."), OK);
    EXPECT_EQ(utf8(fs->get_current_dir()), tree.path("project"));

    Error err = OK;
    EXPECT_EQ(DirAccess::open(host("nowhere"), &err), nullptr);
    EXPECT_EQ(err, ERR_INVALID_PARAMETER);
}

TEST_F(DirAccessUnixTest, MakeRenameRemoveAndExistence) {
    tree.write("work/file.txt", "f");
    DirAccessRef d = DirAccess::open(host("work"));
    ASSERT_TRUE(d);

    EXPECT_EQ(d->make_dir("new"), OK);
    EXPECT_EQ(d->make_dir("new"), ERR_ALREADY_EXISTS);
    // make_dir creates one level only: "missing" does not exist, so "deeper" can't be made inside
    // it.
    EXPECT_EQ(d->make_dir(host("missing/deeper")), ERR_CANT_CREATE);
    EXPECT_TRUE(d->dir_exists("new"));
    EXPECT_FALSE(d->file_exists("new"));
    EXPECT_TRUE(d->file_exists("file.txt"));
    EXPECT_FALSE(d->dir_exists("file.txt"));

    EXPECT_EQ(d->rename("file.txt", "moved.txt"), OK);
    EXPECT_EQ(tree.read("work/moved.txt"), "f");
    // The first rename took file.txt away, so the same source now fails.
    EXPECT_EQ(d->rename("file.txt", "again.txt"), FAILED);
    EXPECT_EQ(d->remove("moved.txt"), OK);
    EXPECT_EQ(d->remove("new"), OK);
    EXPECT_EQ(d->remove("new"), FAILED);
    EXPECT_FALSE(tree.exists("work/new"));

    // The target is stored as given, relative and without being checked: nothing named elsewhere
    // exists, and read_link returns the same text.
    EXPECT_EQ(d->create_link("../elsewhere", "link"), OK);
    EXPECT_EQ(utf8(d->read_link("link")), "../elsewhere");
    EXPECT_EQ(d->create_link("x", "link"), FAILED);
    EXPECT_EQ(d->remove("link"), OK); // a dangling link goes too
    EXPECT_FALSE(tree.exists("work/link"));

    // A target longer than any fixed buffer comes back whole.
    std::string long_target;
    // Ten segments of 10 characters, fifty of 11 and the final "end" make 100 + 550 + 3 = 653
    // characters, which is over the 512 asserted below.
    for (int i = 0; i < 60; i++) {
        long_target += "segment_" + std::to_string(i) + "/";
    }
    long_target += "end";
    ASSERT_GT(long_target.size(), 512u);
    EXPECT_EQ(d->create_link(String::utf8(long_target.c_str()), "long_link"), OK);
    EXPECT_EQ(utf8(d->read_link("long_link")), long_target);
    EXPECT_EQ(utf8(d->read_link("moved.txt")), ""); // gone, and no link anyway
    EXPECT_EQ(d->remove("long_link"), OK);

    EXPECT_GT(d->get_space_left(), 0u);
    EXPECT_EQ(utf8(d->get_filesystem_type()), "");
    EXPECT_TRUE(d->drives_are_shortcuts());
}

// One handle serves both halves and its drive list changes with HOME, so the variable is looked at
// when drives are asked for and not when the handle is created.
TEST_F(DirAccessUnixTest, DrivesComeFromHomeAndBookmarks) {
    DirAccessRef d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
    {
        ScopedEnv no_home("HOME", nullptr);
        EXPECT_EQ(drives_of(d), (std::vector<std::string>{"/"}));
    }

    const std::string home = tree.path("home");
    // Covers the forms a bookmark line can take: an escaped space with a label after it, a scheme
    // other than file, a plain path, the same path twice with and without a label, and a blank
    // path.
    tree.write("home/.config/gtk-3.0/bookmarks", "file:///home/u/My%20Docs Docs\n"
                                                 "sftp://server/share\n"
                                                 "file://" +
                                                     home +
                                                     "\n"
                                                     "file:///b\n"
                                                     "file:///b Again\n"
                                                     "file://   \n");
    ScopedEnv with_home("HOME", home.c_str());
    // "%20" is decoded, labels are dropped, the sftp and blank lines are skipped and /b appears
    // once. The order is not that of the bookmarks: /b stands near the end of the file but comes
    // right after "/".
    EXPECT_EQ(drives_of(d), (std::vector<std::string>{"/", "/b", "/home/u/My Docs", home}));

    ASSERT_EQ(d->change_dir((home + "/.config").c_str()), OK);
    // "/" at index 0 is also a prefix of this directory, but home at index 3 matches more of it.
    EXPECT_EQ(d->get_current_drive(), 3); // the longest drive the directory begins with

    ReportCounter reports;
    EXPECT_EQ(utf8(d->get_drive(-1)), "");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_NE(reports.error(0).find("p_drive"), std::string::npos);
    EXPECT_NE(reports.error(0).find("list.size()"), std::string::npos);
}

// Covers a full path whose first folder already exists and a relative path that starts from the
// handle's root. The results are looked up on disk under user and project, the folders behind the
// two prefixes.
TEST_F(DirAccessUnixTest, MakeDirRecursiveOnRealFolders) {
    tree.mkdir("user/a");
    DirAccessRef user = DirAccess::create(DirAccess::ACCESS_USERDATA);
    ASSERT_TRUE(user);
    EXPECT_EQ(utf8(user->get_current_dir()), "user://");
    EXPECT_EQ(user->make_dir_recursive("user://a/b/c"), OK);
    EXPECT_TRUE(std::filesystem::is_directory(tree.path("user/a/b/c")));

    DirAccessRef res = DirAccess::create(DirAccess::ACCESS_RESOURCES);
    EXPECT_EQ(res->make_dir_recursive("x/y"), OK);
    EXPECT_TRUE(std::filesystem::is_directory(tree.path("project/x/y")));
}

TEST_F(DirAccessUnixTest, CopyStreamsWholeFiles) {
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); i++) {
        // i * 31 alone repeats every 256 bytes, so swapped or repeated chunks could go unnoticed.
        // The slow i / 997 term makes chunks at different offsets differ.
        big[i] = (char)(i * 31 + i / 997);
    }
    tree.write("src/big.bin", big);
    tree.write("src/empty", "");

    DirAccessRef d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
    EXPECT_EQ(d->copy(host("src/big.bin"), host("dst.bin")), OK);
    EXPECT_EQ(tree.read("dst.bin"), big);
    EXPECT_EQ(d->copy(host("src/empty"), host("dst_empty"), 0600), OK);
    EXPECT_TRUE(tree.exists("dst_empty"));
    EXPECT_EQ(tree.read("dst_empty"), "");
    struct stat st = {};
    ASSERT_EQ(stat(tree.path("dst_empty").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permission bits, which must
    // equal the 0600 passed to copy.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ReportCounter reports;
    EXPECT_EQ(d->copy(host("src/none"), host("dst_none")), ERR_FILE_NOT_FOUND);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Failed to open " + tree.path("src/none"));
    EXPECT_FALSE(tree.exists("dst_none"));

    EXPECT_EQ(d->copy(host("src/big.bin"), host("no/such/dir/x")), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(reports.error(1), "Failed to open " + tree.path("no/such/dir/x"));
}

// The 100000-byte source is written before the limit of 4096 bytes starts, so only the copy runs
// into it. The assertion on is_active stops the test where the limit could not be set, as the copy
// would then succeed.
TEST_F(DirAccessUnixTest, CopyThatCannotWriteIsNotASuccess) {
    tree.write("src.bin", std::string(100000, 'c'));
    DirAccessRef d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.is_active());
    ReportCounter reports;
    EXPECT_NE(d->copy(host("src.bin"), host("dst.bin")), OK);
    EXPECT_GE(reports.count(), 1);
}

// The link sits one level down, so the erase meets it while recursing. It has to be removed as a
// link: following it would delete precious.txt outside the victim folder.
TEST_F(DirAccessUnixTest, EraseContentsRemovesTheTreeButNotWhatLinksPointTo) {
    tree.write("outside/precious.txt", "keep");
    tree.write("victim/a.txt", "a");
    tree.write("victim/sub/b.txt", "b");
    tree.write("victim/sub/deeper/c.txt", "c");
    ASSERT_EQ(symlink(tree.path("outside").c_str(), tree.path("victim/sub/link").c_str()), 0);

    DirAccessRef d = DirAccess::open(host("victim"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->erase_contents_recursive(), OK);
    EXPECT_TRUE(std::filesystem::is_empty(tree.path("victim")));
    EXPECT_EQ(tree.read("outside/precious.txt"), "keep");
    // The recursion must end with the handle back in the folder it started from.
    EXPECT_EQ(utf8(d->get_current_dir()), tree.path("victim"));
}

TEST_F(DirAccessUnixTest, ModifiedTimeOfHostPaths) {
    tree.write("t/file", "x");
    // Uses the Unix class directly, and the bare name "file" is resolved against the folder set by
    // change_dir.
    DirAccessUnix d;
    ASSERT_EQ(d.change_dir(host("t")), OK);
    struct stat st = {};
    ASSERT_EQ(stat(tree.path("t/file").c_str(), &st), 0);
    EXPECT_EQ(d.get_modified_time("file"), (uint64_t)st.st_mtime);

    ReportCounter reports;
    EXPECT_EQ(d.get_modified_time("none"), 0u);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: 0");
}

} // namespace
