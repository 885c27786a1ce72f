/*
 * Tests the shared directory logic without touching a disk: creation by access type, opening, root
 * replacement, recursive creation and drive lookup. The fixture registers RecordingDir as the
 * creator for every access type, so each object that DirAccess::create returns is a recorder. A
 * test sets up the recorder's state, calls a DirAccess method and compares the calls that arrived.
 * The lists of directories and drives are shared by all recorders and are cleared before each
 * test, while the current directory and its changes belong to one object.
 */
#include "core/io/dir_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/file_access.h"
#include "core/os/os.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A directory variant that only records: where it stands, and which directories it was asked to make.
class RecordingDir : public DirAccess {
public:
    // Function-local statics returned by reference: tests can fill or read them without holding
    // the object that DirAccess created.
    static std::vector<std::string> &made() {
        static std::vector<std::string> list;
        return list;
    }
    static std::vector<std::string> &existing() { // make_dir answers ERR_ALREADY_EXISTS for these
        static std::vector<std::string> list;
        return list;
    }
    static std::vector<std::string> &drives() {
        static std::vector<std::string> list;
        return list;
    }
    static std::string &refused() { // make_dir fails with ERR_CANT_CREATE for this one
        static std::string path;
        return path;
    }

    String current;
    std::vector<std::string> changes;

    static DirAccess *create() { return memnew(RecordingDir); }
    // Passes through to fix_path so that a test can call it directly.
    String fixed(const String &p_path) const { return fix_path(p_path); }

    Error list_dir_begin() override { return OK; }
    String get_next() override { return String(); }
    bool current_is_dir() const override { return false; }
    bool current_is_hidden() const override { return false; }
    void list_dir_end() override {}
    int get_drive_count() override { return (int)drives().size(); }
    String get_drive(int p_drive) override { return String(drives()[p_drive].c_str()); }
    Error change_dir(String p_dir) override {
        // Recorded before the outcome is decided, so failed attempts show up too. "missing" is the
        // one name that fails, and it leaves current as it was.
        changes.push_back(p_dir.utf8().get_data());
        if (p_dir == "missing") {
            return ERR_INVALID_PARAMETER;
        }
        current = p_dir;
        return OK;
    }
    String get_current_dir() override { return current; }
    // The refused path is tested first, then the existing ones. Only a directory that passes both
    // is recorded, so made() lists successes and not attempts.
    Error make_dir(String p_dir) override {
        const std::string dir = p_dir.utf8().get_data();
        if (dir == refused()) {
            return ERR_CANT_CREATE;
        }
        for (const std::string &e : existing()) {
            if (e == dir) {
                return ERR_ALREADY_EXISTS;
            }
        }
        made().push_back(dir);
        return OK;
    }
    bool file_exists(String) override { return false; }
    bool dir_exists(String) override { return false; }
    uint64_t get_space_left() override { return 0; }
    Error rename(String, String) override { return OK; }
    Error remove(String) override { return OK; }
    bool is_link(String) override { return false; }
    String read_link(String p_file) override { return p_file; }
    Error create_link(String, String) override { return OK; }
    String get_filesystem_type() const override { return "REC"; }
};

class UserDirOS : public OS {
public:
    String get_user_data_dir() const override { return "/d"; }
};

String project_path() {
    return "/p";
}

class DirAccessTest : public ::testing::Test {
protected:
    // Creators are registered process-wide, so the previous ones are kept here and put back in
    // TearDown.
    DirAccess::CreateFunc saved[DirAccess::ACCESS_MAX];

    void SetUp() override {
        for (int i = 0; i < DirAccess::ACCESS_MAX; i++) {
            saved[i] = DirAccess::get_create_func((DirAccess::AccessType)i);
            DirAccess::set_create_func((DirAccess::AccessType)i, &RecordingDir::create);
        }
        RecordingDir::made().clear();
        RecordingDir::existing().clear();
        RecordingDir::drives().clear();
        RecordingDir::refused().clear();
    }
    void TearDown() override {
        for (int i = 0; i < DirAccess::ACCESS_MAX; i++) {
            DirAccess::set_create_func((DirAccess::AccessType)i, saved[i]);
        }
        // Removes the function that the fix_path test installs, so project_path does not stay in
        // effect for other tests.
        FileAccess::set_resource_path_func(nullptr);
    }

    // An unchecked cast, valid only while SetUp's creators are in place. An object from any other
    // creator must not be passed in.
    static RecordingDir *recording(DirAccess *p_dir) { return static_cast<RecordingDir *>(p_dir); }
};

TEST_F(DirAccessTest, CreateStartsTheRootedKindsInTheirRootOnly) {
    DirAccessRef res = DirAccess::create(DirAccess::ACCESS_RESOURCES);
    DirAccessRef user = DirAccess::create(DirAccess::ACCESS_USERDATA);
    DirAccessRef fs = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
    ASSERT_TRUE(res && user && fs);
    EXPECT_EQ(recording(res)->changes, (std::vector<std::string>{"res://"}));
    EXPECT_EQ(recording(user)->changes, (std::vector<std::string>{"user://"}));
    // The filesystem kind gets no change_dir call at all, so its recorder starts with an empty
    // current directory. Later tests depend on that.
    EXPECT_TRUE(recording(fs)->changes.empty());
    EXPECT_EQ(fs->get_access_type(), DirAccess::ACCESS_FILESYSTEM);

    DirAccessRef by_path = DirAccess::create_for_path("User://x");
    EXPECT_EQ(by_path->get_access_type(), DirAccess::ACCESS_FILESYSTEM);
}

TEST_F(DirAccessTest, WithoutRegisteredVariantCreateIsNullAndOpenReports) {
    DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, nullptr);
    ReportCounter reports;
    EXPECT_EQ(DirAccess::create(DirAccess::ACCESS_FILESYSTEM), nullptr);
    EXPECT_EQ(reports.count(), 0);

    // A value that open would not produce here, which makes it visible that the early return does
    // not write to the error argument.
    Error err = ERR_BUG;
    EXPECT_EQ(DirAccess::open("/somewhere", &err), nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!da\" is true. Returned: nullptr");
    EXPECT_EQ(reports.last().message, "Cannot create DirAccess for path '/somewhere'.");
    EXPECT_EQ(err, ERR_BUG); // left as the caller set it
}

TEST_F(DirAccessTest, OpenGivesChangeDirsResult) {
    // Starts as OK so that the failure has to overwrite it. The second open must then turn the
    // error back into OK.
    Error err = OK;
    EXPECT_EQ(DirAccess::open("missing", &err), nullptr);
    EXPECT_EQ(err, ERR_INVALID_PARAMETER);

    DirAccessRef d = DirAccess::open("/there", &err);
    ASSERT_TRUE(d);
    EXPECT_EQ(err, OK);
    EXPECT_EQ(d->get_current_dir(), String("/there"));
}

TEST_F(DirAccessTest, FixPathReplacesOnlyTheFirstRootAndKeepsBackslashes) {
    UserDirOS os;
    FileAccess::set_resource_path_func(&project_path);
    DirAccessRef res = DirAccess::create(DirAccess::ACCESS_RESOURCES);
    DirAccessRef user = DirAccess::create(DirAccess::ACCESS_USERDATA);
    DirAccessRef fs = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);

    EXPECT_EQ(recording(res)->fixed("res://a/res://b"), String("/p/a/res://b"));
    EXPECT_EQ(recording(res)->fixed("res://a\\b"), String("/p/a\\b"));
    EXPECT_EQ(recording(user)->fixed("user://x"), String("/d/x"));
    // The filesystem kind has no root of its own and returns the path unchanged.
    EXPECT_EQ(recording(fs)->fixed("res://x"), String("res://x"));
}

TEST_F(DirAccessTest, MakeDirRecursiveMakesEachLevelFromTheRoot) {
    const struct {
        const char *current;
        const char *path;
        std::vector<std::string> existing;
        std::vector<std::string> made;
    } cases[] = {
        {"res://", "x/y", {}, {"res://x", "res://x/y"}},
        {"/cwd", "user://a/b/c", {"user://a"}, {"user://a/b", "user://a/b/c"}},
        {"/cwd", "/abs\\dir", {}, {"/abs", "/abs/dir"}},
        {"/cwd", "sub", {"/cwd"}, {"/cwd/sub"}},
        {"/cwd", "//server/share/d", {}, {"//server/share/d"}},
        {"/cwd", "C:/w/v", {}, {"C:/w", "C:/w/v"}},
    };
    for (const auto &c : cases) {
        // The lists outlive the recorder of each case, so they are reset here and not by creating
        // a new object.
        RecordingDir::made().clear();
        RecordingDir::existing() = c.existing;
        DirAccessRef d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
        recording(d)->current = c.current;
        EXPECT_EQ(d->make_dir_recursive(c.path), OK) << c.path;
        EXPECT_EQ(RecordingDir::made(), c.made) << c.path;
    }
}

TEST_F(DirAccessTest, MakeDirRecursiveRefusesPathsWithoutRoot) {
    DirAccessRef d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
    // An empty path asks for nothing and succeeds before any root is looked for.
    EXPECT_EQ(d->make_dir_recursive(""), OK);

    ReportCounter reports;
    EXPECT_EQ(d->make_dir_recursive("//server"), ERR_INVALID_PARAMETER);
    // A network root ends at the slash after the share name. Without that slash no root is found,
    // even though server and share are both present.
    EXPECT_EQ(d->make_dir_recursive("//server/share"), ERR_INVALID_PARAMETER);
    EXPECT_EQ(d->make_dir_recursive("relative"), ERR_INVALID_PARAMETER); // current directory empty
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"pos < 0\" is true. Returned: ERR_INVALID_PARAMETER");
    EXPECT_EQ(reports.error(2), "Method failed. Returning: ERR_INVALID_PARAMETER");
    // The refusal comes before the first make_dir call, so no directory is left half made.
    EXPECT_TRUE(RecordingDir::made().empty());
}

TEST_F(DirAccessTest, MakeDirRecursiveStopsAtTheFirstLevelItCannotMake) {
    RecordingDir::refused() = "/a/b";
    DirAccessRef d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
    ReportCounter reports;
    EXPECT_EQ(d->make_dir_recursive("/a/b/c"), ERR_CANT_CREATE);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: err");
    EXPECT_EQ(reports.last().message, "Could not create directory: /a/b");
    // /a stays in place because nothing is rolled back, and /a/b/c is missing because the loop
    // ended at /a/b.
    EXPECT_EQ(RecordingDir::made(), (std::vector<std::string>{"/a"}));
}

TEST_F(DirAccessTest, CurrentDriveIsTheFirstThatBeginsTheDirectory) {
    DirAccessRef d = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
    recording(d)->current = "D:/Games/x";
    // 0 is also the index of the first drive, so this result alone does not tell whether a drive
    // matched.
    EXPECT_EQ(d->get_current_drive(), 0); // no drives
    RecordingDir::drives() = {"c:", "d:", "d:/games"};
    // The comparison ignores case, so "d:" matches D:/Games/x. "d:/games" would match more of the
    // path, but the search ends at the first hit.
    EXPECT_EQ(d->get_current_drive(), 1);
    EXPECT_FALSE(d->drives_are_shortcuts());
    // The directory comes back whole, with its drive, although drive 1 was found for it.
    EXPECT_EQ(d->get_current_dir_without_drive(), String("D:/Games/x"));
}

} // namespace
