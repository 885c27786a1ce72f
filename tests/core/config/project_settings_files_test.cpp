/*
 * Exercises saving and loading of project settings in text and binary form, and the search for a
 * project folder, against a disk held in memory. SetUp swaps the FileAccess and DirAccess
 * factories for FakeFile and FakeDir, which both work on the single static FakeDisk, so what the
 * settings code writes can be compared byte for byte. Tests place files there, or stage an
 * unreadable path, a write limit or a failing rename, before the call under test. Files are mostly
 * read back through a second table from fresh(), so a value cannot be left over from the one that
 * wrote it.
 */
#include "core/config/project_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/io/compression.h"
#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/io/marshalls.h"
#include "core/object/reference.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const String &p_string) {
    return std::string(p_string.utf8().get_data());
}

// -- A host file system in memory ---------------------------------------------------------------------
// Absolute paths only. Writes land in the table when the handle closes, as a host file's would be
// visible; a write budget and a rename switch stage the failures a disk can have.

struct FakeDisk {
    // Keyed by absolute path. The entry in modified is added, moved and erased together with the
    // one here, but whether a file exists is decided by this map alone.
    std::map<std::string, std::string> files;
    std::map<std::string, uint64_t> modified;
    // Folders are stored without a trailing slash, the root excepted; FakeDir::resolve brings its
    // paths to the same form before looking them up.
    std::set<std::string> dirs = {"/"};
    std::set<std::string> unreadable; // opens for reading fail with ERR_FILE_CANT_OPEN
    int64_t write_budget = -1;        // bytes the next writes may take before failing; -1: no limit
    bool fail_rename = false;
    // A counter, not real time: each stored file takes the next value, the first being 1001. Times
    // therefore differ between writes and are not 0, the answer for an unknown file.
    uint64_t clock = 1000;

    // One instance serves all handles. It outlives each test, so SetUp assigns a new FakeDisk over
    // it.
    static FakeDisk &get() {
        static FakeDisk disk;
        return disk;
    }
    // Adds the folder and each of its parents: "/home/game" adds itself, then "/home", then
    // reaches "/" and stops. The root needs no insert because dirs starts with it.
    void add_dir(const std::string &p_dir) {
        std::string dir = p_dir;
        while (dir.size() > 1) {
            dirs.insert(dir);
            dir = dir.substr(0, dir.rfind('/'));
            if (dir.empty()) {
                dir = "/";
            }
        }
    }
    void add_file(const std::string &p_path, const std::string &p_bytes) {
        // For a file in the root, such as "/project.vexel", the folder part is an empty string;
        // add_dir then does nothing.
        add_dir(p_path.substr(0, p_path.rfind('/')));
        files[p_path] = p_bytes;
        modified[p_path] = ++clock;
    }
    bool has(const std::string &p_path) const { return files.count(p_path) != 0; }
};

// Works on a private copy of the bytes: reading copies the file at open, and writing publishes the
// buffer at close. Mode 0 means closed.
class FakeFile : public FileAccess {
    std::string path;
    std::string data;
    uint64_t pos = 0;
    int mode = 0;
    bool eof = false;
    bool write_failed = false;

protected:
    uint32_t _get_unix_permissions(const String &) override { return 0; }
    Error _set_unix_permissions(const String &, uint32_t) override { return ERR_UNAVAILABLE; }
    uint64_t _get_modified_time(const String &p_file) override {
        // A path without a recorded time gives 0 instead of an error.
        auto it = FakeDisk::get().modified.find(text(fix_path(p_file)));
        return it == FakeDisk::get().modified.end() ? 0 : it->second;
    }
    Error _open(const String &p_path, int p_mode_flags) override {
        FakeDisk &disk = FakeDisk::get();
        // Kept for close(), which needs to know where to publish the written bytes.
        path = text(fix_path(p_path));
        if (p_mode_flags == READ) {
            // Checked before existence. The path can still be in files, so file_exists() says true
            // while opening fails, which is the state the locked-file tests need.
            if (disk.unreadable.count(path)) {
                return ERR_FILE_CANT_OPEN;
            }
            if (!disk.has(path)) {
                return ERR_FILE_NOT_FOUND;
            }
            data = disk.files[path];
        } else if (p_mode_flags == WRITE) {
            const std::string dir = path.substr(0, path.rfind('/'));
            // The parent of "/project.vexel" comes out empty and is read as "/". Writing does not
            // create folders, so a missing parent fails here already, at open.
            if (!disk.dirs.count(dir.empty() ? "/" : dir)) {
                return ERR_FILE_CANT_OPEN;
            }
            // Only the buffer is emptied. The file on the disk keeps its old bytes until close().
            data.clear();
        } else {
            return ERR_UNAVAILABLE;
        }
        mode = p_mode_flags;
        pos = 0;
        eof = false;
        write_failed = false;
        return OK;
    }

public:
    static FileAccess *create() { return memnew(FakeFile); }
    // A handle dropped without close() still publishes what it wrote. After an explicit close()
    // this does nothing, since the mode is already 0.
    ~FakeFile() override { close(); }

    void close() override {
        // The bytes are published even after a failed write, so a full disk leaves a truncated
        // file behind. The code that saves has to notice the error and remove it.
        if (mode == WRITE) {
            FakeDisk::get().files[path] = data;
            FakeDisk::get().modified[path] = ++FakeDisk::get().clock;
        }
        mode = 0;
    }
    bool is_open() const override { return mode != 0; }
    void seek(uint64_t p_position) override { pos = p_position; }
    void seek_end(int64_t p_position) override { pos = data.size() + p_position; }
    uint64_t get_position() const override { return pos; }
    uint64_t get_len() const override { return data.size(); }
    bool eof_reached() const override { return eof; }
    uint8_t get_8() override {
        // The end is flagged by a read that finds nothing, not by reading the last byte. In a
        // one-byte file the first call returns the byte with eof still false, and the second
        // returns 0 and sets it.
        if (pos >= data.size()) {
            eof = true;
            return 0;
        }
        return (uint8_t)data[pos++];
    }
    Error get_error() const override {
        // A failed write is reported ahead of the end of the file and stays until the next open,
        // so a check made once after all the writes still sees it.
        if (write_failed) {
            return ERR_FILE_CANT_WRITE;
        }
        return eof ? ERR_FILE_EOF : OK;
    }
    void flush() override {}
    void store_8(uint8_t p_byte) override {
        int64_t &budget = FakeDisk::get().write_budget;
        // The budget is shared by all handles. With 10, ten bytes are stored and the eleventh sets
        // write_failed; -1 passes both tests and is not counted down.
        if (budget == 0) {
            write_failed = true;
            return;
        }
        if (budget > 0) {
            budget--;
        }
        data.push_back((char)p_byte);
        pos = data.size();
    }
    bool file_exists(const String &p_name) override { return FakeDisk::get().has(text(fix_path(p_name))); }
};

// Each instance has its own current folder, starting at the root, while files and folders come
// from the shared FakeDisk. Listing is not supported, so the settings code has to find its files
// by name.
class FakeDir : public DirAccess {
    std::string cwd = "/";

    // Turns a path into the form used as a key in FakeDisk. A relative path is joined to p_from
    // first: ".." from "/home/game/a" becomes "/home/game". An absolute path ignores p_from.
    static std::string resolve(const std::string &p_from, const std::string &p_path) {
        String joined = p_path.empty() || p_path[0] != '/' ? String(p_from.c_str()).plus_file(p_path.c_str())
                                                           : String(p_path.c_str());
        std::string simplified = text(joined.simplify_path());
        // The size test keeps "/" from being cut down to nothing.
        if (simplified.size() > 1 && simplified.back() == '/') {
            simplified.pop_back();
        }
        return simplified.empty() ? "/" : simplified;
    }

public:
    static DirAccess *create() { return memnew(FakeDir); }

    Error list_dir_begin() override { return ERR_UNAVAILABLE; }
    String get_next() override { return String(); }
    bool current_is_dir() const override { return false; }
    bool current_is_hidden() const override { return false; }
    void list_dir_end() override {}
    int get_drive_count() override { return 0; }
    String get_drive(int) override { return String(); }
    Error change_dir(String p_dir) override {
        const std::string target = resolve(cwd, text(p_dir));
        // On an unknown folder cwd stays as it was, so a caller that ignores the error goes on
        // working in the old folder.
        if (!FakeDisk::get().dirs.count(target)) {
            return ERR_INVALID_PARAMETER;
        }
        cwd = target;
        return OK;
    }
    String get_current_dir() override { return String(cwd.c_str()); }
    Error make_dir(String) override { return ERR_UNAVAILABLE; }
    bool file_exists(String p_file) override { return FakeDisk::get().has(resolve(cwd, text(p_file))); }
    bool dir_exists(String p_dir) override { return FakeDisk::get().dirs.count(resolve(cwd, text(p_dir))) != 0; }
    uint64_t get_space_left() override { return 0; }
    Error rename(String p_from, String p_to) override {
        FakeDisk &disk = FakeDisk::get();
        const std::string from = resolve(cwd, text(p_from));
        const std::string to = resolve(cwd, text(p_to));
        // On failure the source file stays where it is, so a save that writes a temporary file
        // first has to clean it up itself.
        if (disk.fail_rename || !disk.has(from)) {
            return FAILED;
        }
        // An existing target is replaced. The time moves along with the bytes, so a file saved
        // through a temporary one keeps the time at which it was written.
        disk.files[to] = disk.files[from];
        disk.modified[to] = disk.modified[from];
        disk.files.erase(from);
        disk.modified.erase(from);
        return OK;
    }
    Error remove(String p_name) override {
        const std::string name = resolve(cwd, text(p_name));
        FakeDisk::get().modified.erase(name);
        // erase() returns how many entries it removed, so removing a missing file gives FAILED.
        return FakeDisk::get().files.erase(name) ? OK : FAILED;
    }
    bool is_link(String) override { return false; }
    String read_link(String p_file) override { return p_file; }
    Error create_link(String, String) override { return ERR_UNAVAILABLE; }
    String get_filesystem_type() const override { return "FAKE"; }
};

// A fresh table (the singleton unless start-up made one) over a fresh in-memory disk.
class ProjectSettingsFilesTest : public testing::Test {
protected:
    ProjectSettings *ps = nullptr;
    // The factories are global to the process, so the previous ones are kept here and put back for
    // tests in other files.
    FileAccess::CreateFunc saved_files[FileAccess::ACCESS_MAX] = {};
    DirAccess::CreateFunc saved_dirs[DirAccess::ACCESS_MAX] = {};

    void SetUp() override {
        // Clears files, times and failure switches left by the previous test, before anything can
        // use the disk.
        FakeDisk::get() = FakeDisk();
        // One index serves both kinds of access, so FileAccess and DirAccess must have the same
        // number of access types.
        for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
            saved_files[i] = FileAccess::get_create_func((FileAccess::AccessType)i);
            FileAccess::set_create_func((FileAccess::AccessType)i, &FakeFile::create);
            saved_dirs[i] = DirAccess::get_create_func((DirAccess::AccessType)i);
            DirAccess::set_create_func((DirAccess::AccessType)i, &FakeDir::create);
        }
        ReportCounter quiet; // a detached instance reports that a singleton exists
        // Built only after the factories are in place, so file access made during construction
        // lands on the fake disk too.
        ps = fresh();
    }
    void TearDown() override {
        // The table goes first, while the fake factories are still installed.
        memdelete(ps);
        for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
            FileAccess::set_create_func((FileAccess::AccessType)i, saved_files[i]);
            DirAccess::set_create_func((DirAccess::AccessType)i, saved_dirs[i]);
        }
    }

    // The caller owns the result and must memdelete it. The counter hides only the reports made
    // during construction.
    static ProjectSettings *fresh() {
        ReportCounter quiet;
        return memnew(ProjectSettings);
    }
    static FakeDisk &disk() { return FakeDisk::get(); }
};

// The part shared by all text files up to the version line. The blank line after it is left out
// because custom_features, when present, follows the version directly.
const std::string HEADER = "; Engine configuration file.\n"
                           "; It's best edited using the editor UI and not directly,\n"
                           "; since the parameters that go here are not all obvious.\n"
                           ";\n"
                           "; Format:\n"
                           ";   [section] ; section goes between []\n"
                           ";   param=value ; assign values to parameters\n"
                           "\n"
                           "config_version=4\n";

// Four bytes, lowest first, as the binary form stores its counts and lengths: u32(3) is 03 00 00
// 00.
std::string u32(uint32_t p_value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; i++) {
        out[i] = (char)((p_value >> (8 * i)) & 0xff);
    }
    return out;
}

std::string encoded(const Variant &p_value) {
    int len = 0;
    // The first call has no buffer and only measures; the second fills a string of exactly that
    // length.
    EXPECT_EQ(encode_variant(p_value, nullptr, len), OK);
    std::string out(len, '\0');
    EXPECT_EQ(encode_variant(p_value, (uint8_t *)out.data(), len), OK);
    return out;
}

// One entry of the binary form: key length, key, value length, value. The lengths count bytes and
// have no terminator or padding of their own.
std::string binary_entry(const std::string &p_key, const std::string &p_value) {
    return u32((uint32_t)p_key.size()) + p_key + u32((uint32_t)p_value.size()) + p_value;
}

// -- Writing ------------------------------------------------------------------------------------------

TEST_F(ProjectSettingsFilesTest, DefaultsOnlyWriteTheHeaderOrAnEmptyBinary) {
    disk().add_dir("/p");
    // Settings that still hold their defaults are not saved, so a new table gives just the header
    // and an empty line.
    EXPECT_EQ(ps->save_custom("/p/project.vexel"), OK);
    EXPECT_EQ(disk().files["/p/project.vexel"], HEADER + "\n");
    EXPECT_EQ(ps->save_custom("/p/project.binary"), OK);
    // The binary form of the same table is the four magic bytes and a count of zero.
    EXPECT_EQ(disk().files["/p/project.binary"], "ECFG" + u32(0));
    // The text is written under a ".tmp" name and renamed into place; a finished save must not
    // leave that name behind.
    EXPECT_FALSE(disk().has("/p/project.vexel.tmp"));
}

TEST_F(ProjectSettingsFilesTest, TextFormGroupsSectionsQuotesKeysAndReadsBack) {
    disk().add_dir("/p");
    ps->set_setting("application/config/name", "Game");
    ps->set_setting("zeta/b", 2);
    ps->set_setting("zeta/a", 1);
    // b was set before a, so without the equal orders b would be written first. At 500 each, the
    // name decides and a comes first.
    ps->set_order("zeta/a", 500);
    ps->set_order("zeta/b", 500); // the same order: written in name order
    ps->set_setting("top", true); // no "/": before the first section
    ps->set_setting("keys/with=sign", 3);
    ps->set_setting("keys/with space", 4);
    ProjectSettings::CustomMap custom;
    custom["zeta/custom"] = "c"; // not in the table: after the table's keys of its section
    Vector<String> features;
    // The spaces around "pc" are trimmed. In the next entry the quote is dropped and the backslash
    // stays, and the text form then writes that backslash doubled.
    features.push_back(" pc ");
    features.push_back("dir\\x\"y");

    ASSERT_EQ(ps->save_custom("/p/project.vexel", custom, features), OK);
    // A key with "=" or a space has to be quoted, or the line could not be split again into name
    // and value. "with=sign" stays ahead of "with space" because it was set first, although a
    // space sorts before "=".
    EXPECT_EQ(disk().files["/p/project.vexel"], HEADER + "custom_features=\"pc,dir\\\\xy\"\n"
                                                         "\n"
                                                         "top=true\n"
                                                         "\n"
                                                         "[application]\n"
                                                         "\n"
                                                         "config/name=\"Game\"\n"
                                                         "\n"
                                                         "[keys]\n"
                                                         "\n"
                                                         "\"with=sign\"=3\n"
                                                         "\"with space\"=4\n"
                                                         "\n"
                                                         "[zeta]\n"
                                                         "\n"
                                                         "a=1\n"
                                                         "b=2\n"
                                                         "custom=\"c\"\n");

    // Reading into a new table proves the values come from the file, since ps already holds them.
    ProjectSettings *other = fresh();
    EXPECT_EQ(other->_load_settings_text("/p/project.vexel"), OK);
    EXPECT_EQ(text(other->get_setting("application/config/name")), "Game");
    EXPECT_EQ(int(other->get_setting("keys/with=sign")), 3);
    EXPECT_EQ(int(other->get_setting("keys/with space")), 4);
    EXPECT_EQ(bool(other->get_setting("top")), true);
    EXPECT_EQ(text(other->get_setting("zeta/custom")), "c");
    // The text form's feature line is an ordinary setting; the backslash survives.
    EXPECT_EQ(text(other->get_setting("custom_features")), "pc,dir\\xy");
    // Only the binary form's _custom_features entry feeds the feature set; the text line does not.
    EXPECT_FALSE(other->has_custom_feature("pc"));
    memdelete(other);
}

TEST_F(ProjectSettingsFilesTest, BinaryFormRoundTripsAndFeedsTheFeatureSet) {
    disk().add_dir("/p");
    ps->set_setting("display/window/size/width", 640);
    ps->set_setting("a/b", "x");
    Vector<String> features;
    features.push_back("mobile");
    ASSERT_EQ(ps->save_custom("/p/project.binary", ProjectSettings::CustomMap(), features), OK);

    // Sections in name order: "a" before "display", whatever the orders.
    const std::string expected = "ECFG" + u32(3) + binary_entry("_custom_features", encoded(String("mobile"))) +
                                 binary_entry("a/b", encoded(String("x"))) +
                                 binary_entry("display/window/size/width", encoded(640));
    // The count of 3 includes the feature entry, which goes ahead of the sections. "a/b" was set
    // by the project and has a higher order than width, yet its section name puts it first.
    EXPECT_EQ(disk().files["/p/project.binary"], expected);

    ProjectSettings *other = fresh();
    EXPECT_EQ(other->_load_settings_binary("/p/project.binary"), OK);
    EXPECT_EQ(int(other->get_setting("display/window/size/width")), 640);
    // Width is index 9 among the built-ins. Loading replaces the value and must not move the
    // setting behind the others as if it were new.
    EXPECT_EQ(other->get_order("display/window/size/width"), 9); // a loaded value keeps the declared order
    EXPECT_EQ(text(other->get_setting("a/b")), "x");
    EXPECT_TRUE(other->has_custom_feature("mobile"));
    // The loader hands this entry to the feature set and does not store it, so a later save cannot
    // write it out as a setting.
    EXPECT_FALSE(other->has_setting("_custom_features"));
    memdelete(other);
}

TEST_F(ProjectSettingsFilesTest, SaveCustomRefusesEmptyPathsAndUnknownEndings) {
    disk().add_dir("/p");
    ps->set_setting("a/b", 1);
    {
        ReportCounter reports;
        EXPECT_EQ(ps->save_custom(""), ERR_INVALID_PARAMETER);
        ASSERT_EQ(reports.count(), 1);
        // The error text carries the failed condition and the returned code, the message the
        // explanation for the user; both are pinned because they are separate fields of a report.
        EXPECT_EQ(reports.last().error, "Condition \"p_path == \"\"\" is true. Returned: ERR_INVALID_PARAMETER");
        EXPECT_EQ(reports.last().message, "Project settings save path cannot be empty.");
    }
    {
        ReportCounter reports;
        EXPECT_EQ(ps->save_custom("/p/settings.cfg"), ERR_FILE_UNRECOGNIZED);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message, "Unknown config file format: /p/settings.cfg.");
    }
    // Both refusals happen before a file is opened, so not even a temporary one exists.
    EXPECT_EQ(disk().files.size(), 0u);
    // The same extension was refused above for settings.cfg, so the decision is not made on ".cfg"
    // alone. An override.cfg gets the text form.
    EXPECT_EQ(ps->save_custom("/p/override.cfg"), OK);
    EXPECT_EQ(disk().files["/p/override.cfg"], HEADER + "\n[a]\n\nb=1\n");
}

// A failed save returns its error, leaves the previous file as it was and no temporary file.
TEST_F(ProjectSettingsFilesTest, FailedSavesKeepThePreviousFile) {
    disk().add_file("/p/project.vexel", "old text");
    disk().add_file("/p/project.binary", "old binary");
    ps->set_setting("a/b", 1);

    struct Case {
        const char *name;
        const char *path;
        // Ten bytes run out inside the first comment line of the text form. In the binary form
        // they cover the magic and the count, 8 bytes, and half of the first key length. Either
        // way the failure comes in the middle of a file.
        int64_t write_budget;
        bool fail_rename;
        Error expected;
    };
    const Case cases[] = {
        {"text, disk full", "/p/project.vexel", 10, false, ERR_FILE_CANT_WRITE},
        {"binary, disk full", "/p/project.binary", 10, false, ERR_FILE_CANT_WRITE},
        {"text, rename fails", "/p/project.vexel", -1, true, ERR_FILE_CANT_WRITE},
        {"binary, rename fails", "/p/project.binary", -1, true, ERR_FILE_CANT_WRITE},
    };
    for (const Case &c : cases) {
        // Both switches live on the shared disk, so each row sets both and does not inherit the
        // previous row's failure.
        disk().write_budget = c.write_budget;
        disk().fail_rename = c.fail_rename;
        ReportCounter reports;
        EXPECT_EQ(ps->save_custom(c.path), c.expected) << c.name;
        EXPECT_EQ(reports.count(), 1) << c.name;
        EXPECT_EQ(disk().files["/p/project.vexel"], "old text") << c.name;
        EXPECT_EQ(disk().files["/p/project.binary"], "old binary") << c.name;
        // Two files means that the temporary file is gone as well, whatever its name was.
        EXPECT_EQ(disk().files.size(), 2u) << c.name;
    }
    // The switches must be off again, or the next save could fail for the disk's reasons and not
    // because of the value.
    disk().write_budget = -1;
    disk().fail_rename = false;

    // A value the binary encoding cannot hold (an array inside itself): no truncated file is left
    // behind.
    Array looped;
    (void)looped.push_back(looped);
    // Arrays share their contents between copies, so the stored value is the same looped array and
    // encoding it would never reach an end.
    ps->set_setting("a/object", looped);
    ReportCounter reports;
    EXPECT_EQ(ps->save_custom("/p/project.binary"), ERR_INVALID_DATA);
    // At least one, as the encoder may report by itself first. The last report is the one made by
    // the save.
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"err != OK\" is true. Returned: ERR_INVALID_DATA");
    EXPECT_EQ(reports.last().message, "Error when trying to encode Variant.");
    EXPECT_EQ(disk().files["/p/project.binary"], "old binary");
    EXPECT_FALSE(disk().has("/p/project.binary.tmp"));
    // Setting nil removes the entry, so the table lets go of the array before the loop is cut
    // below.
    ps->set_setting("a/object", Variant());
    looped.clear(); // unties the loop so the array is freed
}

TEST_F(ProjectSettingsFilesTest, OpenFailuresNameTheTarget) {
    ps->set_setting("a/b", 1);
    ReportCounter reports;
    // "/missing" is not among the disk's folders, so opening for writing fails at once. The
    // messages show the path the caller passed, with no ".tmp" ending.
    EXPECT_EQ(ps->save_custom("/missing/project.vexel"), ERR_FILE_CANT_OPEN);
    EXPECT_EQ(ps->save_custom("/missing/project.binary"), ERR_FILE_CANT_OPEN);
    ASSERT_EQ(reports.count(), 2);
    // This report prints the name of the returned variable, not an error constant, since the code
    // is passed on from the failed open.
    EXPECT_EQ(reports.error(0), "Condition \"err != OK\" is true. Returned: err");
    EXPECT_EQ(reports.reports()[0].message, "Couldn't save project.vexel - /missing/project.vexel.");
    EXPECT_EQ(reports.reports()[1].message, "Couldn't save project.binary at /missing/project.binary.");
}

TEST_F(ProjectSettingsFilesTest, SaveWritesTheProjectFileAndRecordsItsTime) {
    ps->set_setting("a/b", 1);
    {
        // A pack or remote project has no folder: nothing may land in the working directory.
        ReportCounter reports;
        EXPECT_EQ(ps->save(), ERR_UNCONFIGURED);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(disk().files.size(), 0u);
        // The time stays 0 until a save has succeeded.
        EXPECT_EQ(ps->get_last_save_time(), 0u);
    }

    disk().add_dir("/game");
    ps->set_resource_path("/game");
    ASSERT_EQ(ps->save(), OK);
    EXPECT_EQ(disk().files["/game/project.vexel"], HEADER + "\n[a]\n\nb=1\n");
    const uint64_t saved_at = disk().modified["/game/project.vexel"];
    // The recorded time must be that of the final file, so that a later comparison with the disk
    // does not take the project's own save for an outside change.
    EXPECT_EQ(ps->get_last_save_time(), saved_at);

    // With a budget of 0 the very first byte fails. The recorded time must still belong to the
    // last good save, whose file is untouched.
    disk().write_budget = 0;
    ReportCounter reports;
    EXPECT_NE(ps->save(), OK);
    EXPECT_EQ(ps->get_last_save_time(), saved_at);
    ps->set_resource_path("");
}

// -- Reading ------------------------------------------------------------------------------------------

TEST_F(ProjectSettingsFilesTest, TextLoaderVersionsSectionsAndErrors) {
    // No config_version: an old file, whose input actions are bare event arrays.
    disk().add_file("/p/old.vexel", "[input]\n\nui_x=[1, 2]\nui_y={}\n[empty_section]\n");
    EXPECT_EQ(ps->_load_settings_text("/p/old.vexel"), OK);
    // The bare array [1, 2] was wrapped: it is now the "events" entry of a dictionary, beside a
    // deadzone of 0.5.
    Dictionary action = ps->get_setting("input/ui_x");
    EXPECT_EQ(double(action["deadzone"]), 0.5);
    EXPECT_EQ(Array(action["events"]).size(), 2);
    EXPECT_EQ(ps->get_setting("input/ui_y").get_type(), Variant::DICTIONARY);
    EXPECT_EQ(Dictionary(ps->get_setting("input/ui_y")).size(), 0); // not an array: untouched

    // A config_version inside a section is a setting; version 4 converts nothing.
    disk().add_file("/p/current.vexel", "config_version=4\n[input]\nui_z=[3]\n[s]\nconfig_version=9\n");
    // The 9 is above the supported version 4 and would be refused at the top of the file. Inside
    // [s] it is stored as s/config_version and the load succeeds.
    EXPECT_EQ(ps->_load_settings_text("/p/current.vexel"), OK);
    EXPECT_EQ(ps->get_setting("input/ui_z").get_type(), Variant::ARRAY);
    EXPECT_EQ(int(ps->get_setting("s/config_version")), 9);

    {
        disk().add_file("/p/newer.vexel", "before=1\nconfig_version=5\nafter=2\n");
        ReportCounter reports;
        // Settings are applied as the lines are read. The load stops at the version line, so
        // "before" is already in the table and "after" is never reached; nothing is rolled back.
        EXPECT_EQ(ps->_load_settings_text("/p/newer.vexel"), ERR_FILE_CANT_OPEN);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Method failed. Returning: ERR_FILE_CANT_OPEN");
        EXPECT_EQ(reports.last().message,
                  "Can't open project at '/p/newer.vexel', its `config_version` (5) is from a more recent and "
                  "incompatible version of the engine. Expected config version: 4.");
        EXPECT_EQ(int(ps->get_setting("before")), 1);
        EXPECT_FALSE(ps->has_setting("after"));
    }
    {
        disk().add_file("/p/broken.vexel", "[a]\nfine=1\n\nbad=[1,\n");
        ReportCounter reports;
        // The array opened after "bad=" is never closed. Which parse error comes back is not
        // pinned, only that the load fails.
        EXPECT_NE(ps->_load_settings_text("/p/broken.vexel"), OK);
        ASSERT_EQ(reports.count(), 1);
        // rfind with position 0 matches only at the start, so this checks the beginning of the
        // text and leaves the line number open.
        EXPECT_EQ(reports.last().error.rfind("Error parsing /p/broken.vexel at line ", 0), 0u) << reports.last().error;
        EXPECT_NE(reports.last().error.find(" File might be corrupted."), std::string::npos);
        EXPECT_EQ(int(ps->get_setting("a/fine")), 1);
    }

    // Missing is ERR_FILE_NOT_FOUND without a report; a file that cannot be read says so.
    ReportCounter reports;
    // The two codes must stay apart: the folder search moves on after "not found" but stops at a
    // file it cannot read. Neither makes a report here, so reporting is left to the caller.
    EXPECT_EQ(ps->_load_settings_text("/p/none.vexel"), ERR_FILE_NOT_FOUND);
    disk().add_file("/p/locked.vexel", "a=1\n");
    disk().unreadable.insert("/p/locked.vexel");
    EXPECT_EQ(ps->_load_settings_text("/p/locked.vexel"), ERR_FILE_CANT_OPEN);
    EXPECT_EQ(reports.count(), 0);
}

// Damaged and hostile binary files fail fast with ERR_FILE_CORRUPT; nothing is allocated or read
// on the word of a count or length that the file cannot hold.
TEST_F(ProjectSettingsFilesTest, BinaryLoaderRefusesCountsAndLengthsBeyondTheFile) {
    // A valid entry placed ahead of the damage, to show that what was read before it is kept.
    const std::string good = binary_entry("a/first", encoded(1));
    struct Case {
        const char *name;
        std::string bytes;
        Error expected;
        int reports;
    };
    // The damage moves step by step through the layout: magic, count, key length, value length,
    // value bytes. In "count one too many" a single byte follows the good entry where a 4-byte key
    // length should start. In "truncated value" ten bytes of the second entry remain: 4 for the
    // key length, 1 for the key, 4 for the value length and only 1 of the value.
    const Case cases[] = {
        {"no entries", "ECFG" + u32(0), OK, 0},
        {"bad magic", "ECFX" + u32(0), ERR_FILE_CORRUPT, 1},
        {"empty file", "", ERR_FILE_CORRUPT, 1},
        {"no count", "ECFG", ERR_FILE_CORRUPT, 1},
        {"count beyond the file", "ECFG" + u32(0xffffffffu) + good, ERR_FILE_CORRUPT, 1},
        {"count one too many", "ECFG" + u32(2) + good + "\x01", ERR_FILE_CORRUPT, 1},
        {"key length beyond the file", "ECFG" + u32(2) + good + u32(0x7fffffffu) + u32(0), ERR_FILE_CORRUPT, 1},
        {"value length beyond the file", "ECFG" + u32(2) + good + u32(1) + "k" + u32(0xfffffff0u), ERR_FILE_CORRUPT, 1},
        {"truncated value", "ECFG" + u32(2) + good + binary_entry("k", encoded(5)).substr(0, 10), ERR_FILE_CORRUPT, 1},
    };
    for (const Case &c : cases) {
        // A new table for each row, or a/first from an earlier row would satisfy the check below.
        ProjectSettings *table = fresh();
        disk().add_file("/p/project.binary", c.bytes);
        ReportCounter reports;
        EXPECT_EQ(table->_load_settings_binary("/p/project.binary"), c.expected) << c.name;
        EXPECT_EQ(reports.count(), c.reports) << c.name;
        // 8 bytes are the magic and the count. Only rows with something after the good entry pass;
        // "count beyond the file" is exactly 8 plus one entry long, so nothing is asked of its
        // table.
        if (c.bytes.size() > 8 + good.size()) {
            EXPECT_EQ(int(table->get_setting("a/first")), 1) << c.name; // entries before the damage stay
        }
        memdelete(table);
    }

    ReportCounter reports;
    // Just the four wrong bytes, to pin the wording of the report once; the table above counts
    // reports without reading them.
    disk().add_file("/p/project.binary", "ECFX");
    EXPECT_EQ(ps->_load_settings_binary("/p/project.binary"), ERR_FILE_CORRUPT);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Method failed. Returning: ERR_FILE_CORRUPT");
    EXPECT_EQ(reports.last().message, "Corrupted header in binary project.binary (not ECFG).");
}

TEST_F(ProjectSettingsFilesTest, BinaryValueThatDoesNotDecodeIsSkipped) {
    disk().add_file("/p/project.binary",
                    "ECFG" + u32(2) + binary_entry("a/bad", std::string(4, '\xff')) + binary_entry("a/ok", encoded(7)));
    ReportCounter reports;
    // The value's length of 4 is truthful and only its contents are bad, so the loader can step
    // over it and read a/ok. A wrong length leaves no known start for the next entry, which is why
    // that case ends the load.
    EXPECT_EQ(ps->_load_settings_binary("/p/project.binary"), OK);
    EXPECT_FALSE(ps->has_setting("a/bad"));
    EXPECT_EQ(int(ps->get_setting("a/ok")), 7);
    // The decoder may add reports of its own, so only the last one, made by the loader, is
    // compared.
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"err != OK\" is true. Continuing.");
    EXPECT_EQ(reports.last().message, "Error decoding property: a/bad.");
}

TEST_F(ProjectSettingsFilesTest, BinaryFileWinsAndABrokenOneFallsBackToText) {
    disk().add_file("/p/project.binary", "ECFG" + u32(1) + binary_entry("from/binary", encoded(1)));
    disk().add_file("/p/project.vexel", "[from]\ntext=1\n");
    EXPECT_EQ(ps->_load_settings_text_or_binary("/p/project.vexel", "/p/project.binary"), OK);
    EXPECT_TRUE(ps->has_setting("from/binary"));
    // The text file is not read on top of a good binary file; the two are alternatives, not
    // layers.
    EXPECT_FALSE(ps->has_setting("from/text"));

    disk().add_file("/p/project.binary", "JUNK");
    ReportCounter reports;
    // OK, because the text file loaded; the broken binary file shows only in the reports.
    EXPECT_EQ(ps->_load_settings_text_or_binary("/p/project.vexel", "/p/project.binary"), OK);
    EXPECT_TRUE(ps->has_setting("from/text"));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].message, "Corrupted header in binary project.binary (not ECFG).");
    // 16 is the number behind ERR_FILE_CORRUPT, which the binary loader returned for the wrong
    // magic.
    EXPECT_EQ(reports.reports()[1].error, "Couldn't load file '/p/project.binary', error code 16.");
    EXPECT_EQ(reports.reports()[1].function, "_load_settings_text_or_binary");
}

// -- Finding the project ------------------------------------------------------------------------------

TEST_F(ProjectSettingsFilesTest, FolderSearchGoesUpOnlyPastFoldersWithoutSettings) {
    disk().add_file("/home/game/project.vexel", "[application]\nconfig/name=\"Up\"\n");
    disk().add_file("/home/game/override.cfg", "[application]\nconfig/name=\"Overridden\"\n");
    disk().add_dir("/home/game/a/b/c");

    // With the last argument false only the given folder is tried. It becomes the resource path
    // even though it holds no settings.
    EXPECT_EQ(ps->_setup("/home/game/a/b/c", "", false), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(text(ps->get_resource_path()), "/home/game/a/b/c");
    ps->set_resource_path("");

    // The search climbs from c through b and a to /home/game. The project's folder becomes the
    // resource path, and its override.cfg is applied after project.vexel, so "Overridden" replaces
    // "Up".
    EXPECT_EQ(ps->_setup("/home/game/a/b/c", "", true), OK);
    EXPECT_EQ(text(ps->get_resource_path()), "/home/game");
    EXPECT_EQ(text(ps->get_setting("application/config/name")), "Overridden");
    ps->set_resource_path("");

    // Nothing above: the root ends the search.
    ProjectSettings *other = fresh();
    disk().add_dir("/elsewhere/deep");
    // The climb passes /elsewhere and ends at the root, which has no settings either. It must give
    // up there and not keep asking for a parent. The project under /home/game is on the same disk
    // but not on this way up.
    EXPECT_EQ(other->_setup("/elsewhere/deep", "", true), ERR_FILE_NOT_FOUND);
    other->set_resource_path("");
    memdelete(other);
}

TEST_F(ProjectSettingsFilesTest, UnreadableSettingsStopTheSearch) {
    // The project's own file exists but cannot be read: the project above must not stand in.
    disk().add_file("/outer/project.vexel", "[application]\nconfig/name=\"Outer\"\n");
    disk().add_file("/outer/inner/project.vexel", "");
    disk().unreadable.insert("/outer/inner/project.vexel");
    ReportCounter reports;
    // Only "not found" lets the search climb. Any other failure means that a project is here, and
    // going on would silently start the outer one in its place.
    EXPECT_EQ(ps->_setup("/outer/inner", "", true), ERR_FILE_CANT_OPEN);
    EXPECT_EQ(text(ps->get_setting("application/config/name")), "");
    ASSERT_EQ(reports.count(), 1);
    // 12 is the number of ERR_FILE_CANT_OPEN, the code _setup returned above.
    EXPECT_EQ(reports.last().error, "Couldn't load file '/outer/inner/project.vexel', error code 12.");
    ps->set_resource_path("");
}

TEST_F(ProjectSettingsFilesTest, AFolderThatCannotBeEnteredIsAnError) {
    // Where the search would have started had the bad folder been ignored.
    disk().add_file("/project.vexel", "[application]\nconfig/name=\"Wrong\"\n");
    ReportCounter reports;
    // The fake disk has no such folder, so change_dir fails and the current folder stays "/". That
    // is where the decoy project.vexel lies, and it would be loaded if the failure were ignored.
    EXPECT_EQ(ps->_setup("/no/such/folder", "", true), ERR_FILE_BAD_PATH);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Cannot open the project folder '/no/such/folder'.");
    EXPECT_EQ(text(ps->get_setting("application/config/name")), "");
    EXPECT_EQ(text(ps->get_resource_path()), "");
}

TEST_F(ProjectSettingsFilesTest, MainPackNeedsThePackRegistry) {
    ReportCounter reports;
    EXPECT_FALSE(ps->load_resource_pack("/p/game.pck"));
    EXPECT_EQ(ps->_setup(".", "/p/game.pck", false), ERR_CANT_OPEN);
    // Both calls fail, yet there is one report: load_resource_pack just returns false, and _setup
    // is the one that turns this into an error with a message.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!ok\" is true. Returned: ERR_CANT_OPEN");
    EXPECT_EQ(reports.last().message, "Cannot open resource pack '/p/game.pck'.");
    EXPECT_FALSE(ps->is_using_pack());
}

TEST_F(ProjectSettingsFilesTest, SetupAppliesTheSettingsOverrideAndCompressionLevels) {
    // The levels are static members of Compression and outlive the table, so they are saved here
    // and put back for other tests.
    const int zstd_level = Compression::zstd_level;
    const int zlib_level = Compression::zlib_level;
    disk().add_file("/g/project.vexel", "[application]\nconfig/name=\"Base\"\nconfig/project_settings_override="
                                        "\"/g/extra.cfg\"\n[compression]\nformats/zstd/compression_level=9\n");
    disk().add_file("/g/override.cfg", "[application]\nconfig/name=\"Override\"\n");
    disk().add_file("/g/extra.cfg", "[application]\nconfig/name=\"Extra\"\n");

    // The name is set three times, as "Base", "Override" and "Extra", and the last file read wins.
    // setup() then copies the compression settings into the static levels.
    EXPECT_EQ(ps->setup("/g", "", false), OK);
    EXPECT_EQ(text(ps->get_setting("application/config/name")), "Extra"); // read after override.cfg
    EXPECT_EQ(Compression::zstd_level, 9);
    // The project file sets no zlib level, so the built-in default of -1 is what gets copied.
    EXPECT_EQ(Compression::zlib_level, -1);
    ps->set_resource_path("");
    // Put back before the second table is built: a new table takes the current zstd level as its
    // default, so a leftover 9 would become that default.
    Compression::zstd_level = zstd_level;

    // An override file that is missing changes nothing and fails nothing.
    ProjectSettings *other = fresh(); // declares the current level as its default
    disk().add_file("/h/project.vexel", "[application]\nconfig/project_settings_override=\"/h/missing.cfg\"\n");
    ReportCounter reports;
    EXPECT_EQ(other->setup("/h", "", false), OK);
    // A missing project_settings_override file is passed over without a report.
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(Compression::zstd_level, zstd_level); // this table's default, copied back
    other->set_resource_path("");
    memdelete(other);

    // Both setup() calls wrote the static levels, so both are restored at the end.
    Compression::zstd_level = zstd_level;
    Compression::zlib_level = zlib_level;
}

} // namespace
