#include "scene/gui/file_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/io/file_access.h"
#include "core/object/message_queue.h"
#include "core/object/method_bind.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/option_button.h"
#include "scene/gui/tree.h"
#include "tests/scene/gui/popup_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Strings = std::vector<std::string>;

// What the dialog chose, one entry per signal: "file:<path>", "files:<a>|<b>", "dir:<path>".
class ChoiceLog : public Object {
    VXCLASS(ChoiceLog, Object);

protected:
    static void _bind_methods() {
        // Bound because the signals are connected by method name, which is looked up in ClassDB.
        ClassDB::bind_method("file", &ChoiceLog::file);
        ClassDB::bind_method("files", &ChoiceLog::files);
        ClassDB::bind_method("dir", &ChoiceLog::dir);
    }

public:
    Strings entries;
    void file(const String &p_path) { entries.push_back("file:" + text(p_path)); }
    void files(const Vector<String> &p_paths) {
        std::string joined = "files:";
        for (int i = 0; i < p_paths.size(); i++) {
            // The separator goes before every entry but the first, so a single path has no "|" and
            // an empty list logs just "files:".
            joined += (i ? "|" : "") + text(p_paths[i]);
        }
        entries.push_back(joined);
    }
    void dir(const String &p_path) { entries.push_back("dir:" + text(p_path)); }
};

// A dialog in a running tree over a fresh temporary folder that "user://" points at, with the
// host's directory and file access for the user and file-system kinds.
class FileDialogTest : public PopupTreeTest {
protected:
    // Absolute and without a trailing slash; the helpers below put the "/" in themselves.
    std::string home;
    FileDialog *d = nullptr;
    ChoiceLog *choices = nullptr;
    // The creation functions found at set-up, index 0 for user data and 1 for the file system.
    // They are global, so TearDown has to put them back for other tests.
    DirAccess::CreateFunc saved_dir[2] = {};
    FileAccess::CreateFunc saved_file[2] = {};

    static void SetUpTestSuite() {
        if (!ClassDB::class_exists("ChoiceLog")) {
            ClassDB::register_class<ChoiceLog>();
        }
    }

    void SetUp() override {
        PopupTreeTest::SetUp();
        // A writable array and not a pointer to a literal, since mkdtemp replaces the X characters
        // in place.
        char templ[] = "/tmp/vexel_file_dialog_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        // Resolves symbolic links, as "/tmp" is one on some systems, so that the folder is known
        // by its real path.
        home = std::filesystem::canonical(templ).string();
        scene_test_os()->user_data_dir = String(home.c_str());
        const DirAccess::AccessType dir_kinds[2] = {DirAccess::ACCESS_USERDATA, DirAccess::ACCESS_FILESYSTEM};
        const FileAccess::AccessType file_kinds[2] = {FileAccess::ACCESS_USERDATA, FileAccess::ACCESS_FILESYSTEM};
        // Each function is saved before it is replaced; in the other order the saved value would
        // be the replacement itself.
        for (int i = 0; i < 2; i++) {
            saved_dir[i] = DirAccess::get_create_func(dir_kinds[i]);
            saved_file[i] = FileAccess::get_create_func(file_kinds[i]);
            DirAccess::make_default<DirAccessUnix>(dir_kinds[i]);
            FileAccess::make_default<FileAccessUnix>(file_kinds[i]);
        }
        // Created after the replacements and the data folder are in place, so the directory access
        // it opens already works on the temporary folder.
        d = memnew(FileDialog);
        root()->add_child(d);
        d->set_access(FileDialog::ACCESS_USERDATA);
        choices = memnew(ChoiceLog);
        (void)d->connect("file_selected", choices, "file");
        (void)d->connect("files_selected", choices, "files");
        (void)d->connect("dir_selected", choices, "dir");
    }
    void TearDown() override {
        PopupTreeTest::TearDown(); // frees the dialog and its cursor
        // The log receives the dialog's signals, so it is freed only after the dialog is gone.
        memdelete(choices);
        DirAccess::set_create_func(DirAccess::ACCESS_USERDATA, saved_dir[0]);
        DirAccess::set_create_func(DirAccess::ACCESS_FILESYSTEM, saved_dir[1]);
        FileAccess::set_create_func(FileAccess::ACCESS_USERDATA, saved_file[0]);
        FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved_file[1]);
        scene_test_os()->user_data_dir = ".";
        std::error_code ec;
        // With an error code passed in, a failed removal does not throw out of TearDown.
        std::filesystem::remove_all(home, ec);
    }

    void touch(const std::string &p_relative) {
        // The temporary stream closes at the end of the statement, so the file is on disk when
        // this returns. The parent folder must exist already, as the stream does not create it.
        std::ofstream(home + "/" + p_relative) << "x";
    }
    void mkdir(const std::string &p_relative) { std::filesystem::create_directories(home + "/" + p_relative); }
    bool exists(const std::string &p_relative) const { return std::filesystem::exists(home + "/" + p_relative); }

    void open() { d->popup_centered(Size2(600, 400)); }
    // Calls the confirm handler directly instead of pressing OK, so whether the button is disabled
    // plays no part here.
    void type_and_ok(const char *p_name) {
        d->get_line_edit()->set_text(p_name);
        (void)d->call("_action_pressed");
    }
    // Returns the first column of the rows in display order. The tree's root is not a row itself,
    // and a tree without a root gives an empty list.
    Strings rows() {
        Strings names;
        TreeItem *root_item = d->get_tree_control()->get_root();
        for (TreeItem *row = root_item ? root_item->get_children() : nullptr; row; row = row->get_next()) {
            names.push_back(text(row->get_text(0)));
        }
        return names;
    }
    // Gives null when the name is not listed. Callers use the result unchecked, so they must have
    // listed the folder that holds it. Pointers should be looked up again after a new listing.
    TreeItem *row_named(const char *p_name) {
        TreeItem *root_item = d->get_tree_control()->get_root();
        for (TreeItem *row = root_item ? root_item->get_children() : nullptr; row; row = row->get_next()) {
            if (row->get_text(0) == p_name) {
                return row;
            }
        }
        return nullptr;
    }
    Strings filter_items() {
        Strings items;
        for (int i = 0; i < d->get_filter_option()->get_item_count(); i++) {
            items.push_back(text(d->get_filter_option()->get_item_text(i)));
        }
        return items;
    }
};

// -- Paths stay under the root -------------------------------------------------------------------------

TEST_F(FileDialogTest, ATypedSaveNameMustBeOneNameUnderTheRoot) {
    mkdir("sub");
    d->set_mode(FileDialog::MODE_SAVE_FILE);
    d->set_current_dir("sub");
    ASSERT_EQ(text(d->get_current_dir()), "user://sub");
    open();
    // Covers climbing out, absolute paths, other and equal schemes, a drive prefix, both slashes,
    // the parent folder and the empty name. "a/b.txt" would stay under the root and is refused all
    // the same, because a save name has to be a single name.
    const char *refused[] = {"../../escape.txt", "../x.txt", "/etc/passwd", "res://x.txt", "user://x.txt",
                             "C:x.txt",          "a\\b.txt", "a/b.txt",     "..",          ""};
    for (const char *name : refused) {
        // A new counter for each name, so a name that reports twice cannot make up for one that
        // reports nothing.
        ReportCounter reports;
        type_and_ok(name);
        EXPECT_EQ(reports.count(), 1) << name;
        EXPECT_TRUE(choices->entries.empty()) << name;
        EXPECT_TRUE(d->is_visible()) << name;
    }
    // The name is accepted after ten refusals, so those left the dialog usable and its folder
    // unchanged.
    type_and_ok("ok.txt");
    EXPECT_EQ(choices->entries, Strings{"file:user://sub/ok.txt"});
    EXPECT_FALSE(d->is_visible());
}

TEST_F(FileDialogTest, OpenFileIgnoresANameThatLeavesTheRoot) {
    touch("inside.txt");
    // The file really exists, so the refusal cannot come from a missing file. For a root "/tmp/r"
    // the typed name is "../r_outside.txt", which would resolve to it.
    const std::string outside = home + "_outside.txt"; // beside the root
    std::ofstream(outside) << "x";
    d->set_mode(FileDialog::MODE_OPEN_FILE);
    open();
    type_and_ok(("../" + std::filesystem::path(outside).filename().string()).c_str());
    // Removed here because it lies outside the temporary folder and TearDown would not reach it.
    std::filesystem::remove(outside);
    EXPECT_TRUE(choices->entries.empty());
    type_and_ok("inside.txt");
    EXPECT_EQ(choices->entries, Strings{"file:user://inside.txt"});
}

TEST_F(FileDialogTest, CurrentPathKeepsTheRootAndStaysInside) {
    mkdir("sub");
    d->set_current_path("user://sub/b.tres");
    EXPECT_EQ(text(d->get_current_dir()), "user://sub");
    EXPECT_EQ(text(d->get_current_file()), "b.tres");
    d->set_current_path("user://a.tres");
    EXPECT_EQ(text(d->get_current_dir()), "user://");
    EXPECT_EQ(text(d->get_current_path()), "user://a.tres");

    // One path climbs out, one is absolute and one has another scheme. Each is reported once and
    // leaves both folder and file as they were, so no half of a refused path is taken over.
    for (const char *path : {"user://../x.tres", "/etc/x.tres", "res://x.tres"}) {
        ReportCounter reports;
        d->set_current_path(path);
        EXPECT_EQ(reports.count(), 1) << path;
        EXPECT_EQ(text(d->get_current_dir()), "user://") << path;
        EXPECT_EQ(text(d->get_current_file()), "a.tres") << path;
    }
    ReportCounter reports;
    d->set_current_file("../x.tres");
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(text(d->get_current_file()), "a.tres");

    // With file-system access the absolute form refused above becomes valid.
    d->set_access(FileDialog::ACCESS_FILESYSTEM);
    d->set_current_path("/x.tres"); // the file system's root is kept too
    EXPECT_EQ(text(d->get_current_dir()), "/");
    EXPECT_EQ(text(d->get_current_file()), "x.tres");
}

TEST_F(FileDialogTest, OverwriteConfirmationReportsTheFileItAskedAbout) {
    touch("exists.txt");
    d->set_mode(FileDialog::MODE_SAVE_FILE);
    open();
    type_and_ok("exists.txt");
    EXPECT_TRUE(choices->entries.empty());
    ASSERT_TRUE(d->get_overwrite_confirm_dialog()->is_visible());
    EXPECT_EQ(text(d->get_overwrite_confirm_dialog()->get_text()), "File exists, overwrite?");
    EXPECT_TRUE(d->is_visible());

    d->get_line_edit()->set_text("../other.txt"); // edited while the question is open
    (void)d->get_overwrite_confirm_dialog()->call("_ok");
    // The reported path is the one the question was about. Reading the field again here would have
    // given "../other.txt", which nobody was asked about and which lies outside the root.
    EXPECT_EQ(choices->entries, Strings{"file:user://exists.txt"});
    EXPECT_FALSE(d->is_visible());

    (void)d->call("_save_confirm_pressed"); // nothing asked any more
    // The first confirmation used up the pending path, so a second one reports nothing and the
    // count stays at 1.
    EXPECT_EQ(choices->entries.size(), 1u);
}

TEST_F(FileDialogTest, OpenFilesReportsOnlyTheFileRows) {
    mkdir("folder");
    touch("a.txt");
    touch("b.txt");
    d->set_mode(FileDialog::MODE_OPEN_FILES);
    open();
    ASSERT_EQ(rows(), (Strings{"folder", "a.txt", "b.txt"}));
    // In this mode a folder row can be selected but is not a file, so confirming finds nothing to
    // report and the dialog stays open.
    row_named("folder")->select(0);
    (void)d->call("_action_pressed");
    EXPECT_TRUE(choices->entries.empty()); // no file left
    EXPECT_TRUE(d->is_visible());

    // The folder row is not deselected here, and the tree allows several rows at once. The report
    // must still name just the two files.
    row_named("a.txt")->select(0);
    row_named("b.txt")->select(0);
    (void)d->call("_action_pressed");
    EXPECT_EQ(choices->entries, Strings{"files:user://a.txt|user://b.txt"});
    EXPECT_FALSE(d->is_visible());
}

TEST_F(FileDialogTest, MakeDirRefusesNamesThatAreNotOneFolder) {
    mkdir("sub");
    d->set_current_dir("sub");
    open();
    // Empty and blank names, paths, parent references, a backslash and a drive prefix are refused.
    // So is "x..y", which a file system would accept as a name but which contains "..".
    for (const char *name : {"", "   ", "a/b", "..", "../up", "a\\b", "c:", "x..y"}) {
        // Hidden before each name, so a visible error belongs to this name and not to the one
        // before.
        d->get_make_dir_error_dialog()->hide();
        d->get_make_dir_name_edit()->set_text(name);
        (void)d->call("_make_dir_confirm");
        EXPECT_TRUE(d->get_make_dir_error_dialog()->is_visible()) << name;
        EXPECT_EQ(text(d->get_make_dir_name_edit()->get_text()), "") << name;
        EXPECT_EQ(text(d->get_current_dir()), "user://sub") << name;
    }
    // Looks at the disk as well: from "sub", the name "../up" would have made "up" in the root,
    // and "a/b" would have made "sub/a".
    EXPECT_FALSE(exists("up"));
    EXPECT_FALSE(exists("sub/a"));

    d->get_make_dir_error_dialog()->hide();
    d->add_filter("*.txt");
    // Selects the second item, "All Files (*)", so that the return to item 0 after creating the
    // folder can be noticed.
    d->get_filter_option()->select(1);
    // Surrounding blanks are stripped, so " new " creates "new". The dialog then enters the new
    // folder and empties the name field.
    d->get_make_dir_name_edit()->set_text(" new ");
    (void)d->call("_make_dir_confirm");
    EXPECT_FALSE(d->get_make_dir_error_dialog()->is_visible());
    EXPECT_TRUE(exists("sub/new"));
    EXPECT_EQ(text(d->get_current_dir()), "user://sub/new");
    EXPECT_EQ(d->get_filter_option()->get_selected(), 0);
    EXPECT_EQ(text(d->get_make_dir_name_edit()->get_text()), "");

    // The name is entered before the access changes, and the confirmation still uses it in the
    // folder set afterwards.
    d->get_make_dir_name_edit()->set_text("new2");
    d->set_access(FileDialog::ACCESS_FILESYSTEM); // the file system has no root to keep
    d->set_current_dir(String(home.c_str()));
    (void)d->call("_make_dir_confirm");
    EXPECT_TRUE(exists("new2"));
}

// -- Save names and filters ----------------------------------------------------------------------------

TEST_F(FileDialogTest, SaveNameCheckMatchesTheNameAndAddsOnlyAPlainExtension) {
    mkdir("box");
    d->set_mode(FileDialog::MODE_SAVE_FILE);
    d->set_current_dir("box");
    // A name that matches the filter is kept. Otherwise the filter's extension is appended when it
    // is plain text and the result fits: "backup" with "*.tar.gz" becomes "backup.tar.gz". With
    // "data_*.cfg" the name "main" is refused, because "main.cfg" would still lack the prefix. A
    // filter with no extension or no pattern gives nothing to append.
    const struct {
        const char *filter;
        const char *name;
        const char *expected; // the reported path, or null for a refusal
        const char *field;    // the name field afterwards
    } cases[] = {
        {"*.png ; Images", "picture", "user://box/picture.png", "picture.png"},
        {"*.png", "picture.png", "user://box/picture.png", "picture.png"},
        {"*.tar.gz", "backup", "user://box/backup.tar.gz", "backup.tar.gz"},
        {"*x*", "b", nullptr, "b"},           // the folder's "x" does not count
        {"*.j?g", "photo", nullptr, "photo"}, // no wildcards appended
        {"data_*.cfg", "main", nullptr, "main"},
        {"*.", "main", nullptr, "main"},
        {"*.png", "picture.PNG", "user://box/picture.PNG.png", "picture.PNG.png"}, // case-sensitive
        {";Nothing", "any", nullptr, "any"},
    };
    for (const auto &c : cases) {
        choices->entries.clear();
        // A refusal leaves its error dialog showing and the file dialog open, so both are closed
        // before the next case.
        d->get_extension_error_dialog()->hide();
        d->clear_filters();
        d->add_filter(c.filter);
        d->hide();
        open();
        // With a single filter there is no "All Recognized" entry, so item 0 is the filter just
        // added.
        d->get_filter_option()->select(0);
        type_and_ok(c.name);
        if (c.expected) {
            EXPECT_EQ(choices->entries, Strings{std::string("file:") + c.expected}) << c.filter;
            EXPECT_FALSE(d->get_extension_error_dialog()->is_visible()) << c.filter;
        } else {
            EXPECT_TRUE(choices->entries.empty()) << c.filter;
            EXPECT_TRUE(d->get_extension_error_dialog()->is_visible()) << c.filter;
            EXPECT_TRUE(d->is_visible()) << c.filter;
        }
        // The field shows the name as completed, not as typed; a refused name stays there to be
        // corrected.
        EXPECT_EQ(text(d->get_line_edit()->get_text()), c.field) << c.filter;
    }
}

TEST_F(FileDialogTest, AllRecognizedIsCaseSensitiveWhileTheListingIsNot) {
    touch("a.PNG");
    touch("b.txt");
    touch("c.gif");
    mkdir("img");
    d->set_mode(FileDialog::MODE_SAVE_FILE);
    d->add_filter("*.png, *.jpg ; Images");
    d->add_filter("*.txt");
    // Two filters bring an "All Recognized" entry in front that joins their patterns. Text after
    // ";" becomes the label, and a filter without it is labelled by its own pattern.
    EXPECT_EQ(filter_items(), (Strings{"All Recognized (*.png, *.jpg, *.txt)", "Images (*.png, *.jpg)",
                                       "*.txt (*.txt)", "All Files (*)"}));
    open();
    // "a.PNG" passes "*.png" because the listing ignores case, and "c.gif" is left out. Folders
    // are listed whatever the filter, or they could not be entered.
    EXPECT_EQ(rows(), (Strings{"img", "a.PNG", "b.txt"}));
    Dictionary meta = row_named("img")->get_metadata(0);
    EXPECT_EQ(text(String(meta["name"])), "img");
    EXPECT_EQ(bool(meta["dir"]), true);
    EXPECT_EQ(meta.size(), 2);

    // "All Recognized" compares with case and appends nothing, as no one extension is meant. A
    // single "*.png" filter would have turned this name into "picture.PNG.png".
    type_and_ok("picture.PNG");
    EXPECT_TRUE(choices->entries.empty());
    EXPECT_TRUE(d->get_extension_error_dialog()->is_visible());
    type_and_ok("picture.jpg");
    EXPECT_EQ(choices->entries, Strings{"file:user://picture.jpg"});
}

TEST_F(FileDialogTest, FilterItems) {
    // No filter leaves just "All Files", and one filter adds no "All Recognized". A blank
    // description after ";" leaves only the patterns in brackets. Beyond five patterns the joined
    // label stops and ends in "...", while the separate entries still cover all seven.
    const struct {
        std::vector<const char *> filters;
        Strings items;
    } cases[] = {
        {{}, {"All Files (*)"}},
        {{"*.cfg ; "}, {"(*.cfg)", "All Files (*)"}},
        {{"*.cfg"}, {"*.cfg (*.cfg)", "All Files (*)"}},
        {{"*.a", "*.b", "*.c", "*.d", "*.e", "*.f", "*.g"},
         {"All Recognized (*.a, *.b, *.c, *.d, *.e, ...)", "*.a (*.a)", "*.b (*.b)", "*.c (*.c)", "*.d (*.d)",
          "*.e (*.e)", "*.f (*.f)", "*.g (*.g)", "All Files (*)"}},
    };
    for (const auto &c : cases) {
        d->clear_filters();
        for (const char *f : c.filters) {
            d->add_filter(f);
        }
        EXPECT_EQ(filter_items(), c.items);
        EXPECT_EQ(d->get_filter_option()->get_selected(), 0);
    }
    ReportCounter reports;
    d->add_filter(".png");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].error, "Condition \"p_filter.begins_with(\".\")\" is true.");
    EXPECT_EQ(reports.reports()[0].message, "Filter must be \"filename.extension\", can't start with dot.");
    // The last case left seven filters, so the refused one was not added.
    EXPECT_EQ(d->get_filters().size(), 7);
}

TEST_F(FileDialogTest, ChoosingAFilterGivesTheNameItsExtensionWhenThereIsOne) {
    // The handler swaps the name's extension for the filter's, in lower case: "*.CFG" turns
    // "settings.txt" into "settings.cfg". With several patterns the last one counts, so "photo"
    // becomes "photo.jpg". Without a usable extension or a base name the field stays as it is.
    const struct {
        const char *filter;
        const char *name;
        const char *expected;
    } cases[] = {
        {"*.CFG", "settings.txt", "settings.cfg"},
        {"*.png, *.JpG", "photo", "photo.jpg"},
        {"*", "settings.txt", "settings.txt"},     // no extension
        {"*.c*", "settings.txt", "settings.txt"},  // a wildcard is no extension
        {"*.t?t", "settings.cfg", "settings.cfg"},
        {"*.cfg", ".hidden", ".hidden"},           // no base name
        {"*.cfg", "", ""},
    };
    for (const auto &c : cases) {
        d->clear_filters();
        d->add_filter(c.filter);
        d->get_line_edit()->set_text(c.name);
        (void)d->call("_filter_selected", 0);
        EXPECT_EQ(text(d->get_line_edit()->get_text()), c.expected) << c.filter << " " << c.name;
    }
    d->get_line_edit()->set_text("keep.txt");
    // The remaining filter is "*.cfg", so had item 0 been selected the name would have become
    // "keep.cfg".
    d->get_filter_option()->select(1); // "All Files (*)"
    (void)d->call("_update_file_name");
    EXPECT_EQ(text(d->get_line_edit()->get_text()), "keep.txt");
}

// -- Listing and the tree's handlers -------------------------------------------------------------------

TEST_F(FileDialogTest, ListingSortsHidesAndSelects) {
    touch("file10");
    touch("File2");
    touch(".cfg");
    mkdir("b_dir");
    mkdir("A_dir");
    d->set_mode(FileDialog::MODE_OPEN_FILE);
    // While the dialog is closed this only marks the list as out of date; the rows are built on
    // opening.
    d->invalidate();
    EXPECT_TRUE(rows().empty()); // closed: nothing listed
    EXPECT_TRUE(d->is_invalidated());
    open();
    // Folders come first, and case is ignored in both groups. Digits compare as numbers, so
    // "File2" precedes "file10" because 2 is less than 10. ".cfg" is hidden.
    EXPECT_EQ(rows(), (Strings{"A_dir", "b_dir", "File2", "file10"}));
    EXPECT_EQ(d->get_tree_control()->get_selected(), row_named("A_dir")); // the first row

    d->set_show_hidden_files(true);
    EXPECT_EQ(rows(), (Strings{"A_dir", "b_dir", ".cfg", "File2", "file10"}));
    // A name in the field takes precedence over the first row when the list is rebuilt, provided a
    // row has that name.
    d->get_line_edit()->set_text("file10");
    (void)d->call("_update_file_list");
    EXPECT_EQ(d->get_tree_control()->get_selected(), row_named("file10"));

    // When choosing a folder, files stay listed for orientation but are dimmed to a quarter of the
    // opacity and cannot be selected.
    d->set_mode(FileDialog::MODE_OPEN_DIR);
    (void)d->call("_update_file_list");
    EXPECT_FALSE(row_named("file10")->is_selectable(0));
    EXPECT_EQ(row_named("file10")->get_custom_color(0), Color(1, 1, 1, 0.25f));
    EXPECT_TRUE(row_named("b_dir")->is_selectable(0));
}

TEST_F(FileDialogTest, SelectionFeedbackSetsTheOkButton) {
    mkdir("dir");
    touch("f.txt");
    // Choosing a folder works without a selection and then means the current one, so OK stays
    // enabled. Opening a file needs a file row: with nothing or a folder selected, OK is disabled.
    // Only a file row overwrites the name field.
    const struct {
        FileDialog::Mode mode;
        const char *row; // null: nothing selected (deselect_items)
        bool disabled;
        const char *ok_text;
        const char *field;
    } cases[] = {
        {FileDialog::MODE_OPEN_DIR, nullptr, false, "Select Current Folder", "typed"},
        {FileDialog::MODE_OPEN_FILE, nullptr, true, "Open", "typed"},
        {FileDialog::MODE_SAVE_FILE, nullptr, false, "Save", "typed"},
        {FileDialog::MODE_OPEN_DIR, "dir", false, "Select This Folder", "typed"},
        {FileDialog::MODE_OPEN_FILE, "dir", true, "Open", "typed"},
        {FileDialog::MODE_OPEN_FILE, "f.txt", false, "Open", "f.txt"},
        {FileDialog::MODE_OPEN_ANY, "dir", false, "Open", "typed"},
    };
    open();
    for (const auto &c : cases) {
        // The list is rebuilt after the mode change because the mode decides which rows can be
        // selected.
        d->set_mode(c.mode);
        (void)d->call("_update_file_list");
        // Set after the rebuild, so any change to "typed" comes from the selection handlers below.
        d->get_line_edit()->set_text("typed");
        d->deselect_items();
        if (c.row) {
            row_named(c.row)->select(0);
            (void)d->call("_tree_selected");
        }
        EXPECT_EQ(d->get_ok()->is_disabled(), c.disabled) << c.mode << " " << (c.row ? c.row : "-");
        EXPECT_EQ(text(d->get_ok()->get_text()), c.ok_text) << c.mode << " " << (c.row ? c.row : "-");
        EXPECT_EQ(text(d->get_line_edit()->get_text()), c.field) << c.mode << " " << (c.row ? c.row : "-");
    }
}

TEST_F(FileDialogTest, OpenDirReportsTheCurrentOrTheSelectedFolder) {
    mkdir("inner");
    d->set_mode(FileDialog::MODE_OPEN_DIR);
    open();
    EXPECT_FALSE(d->get_file_box()->is_visible());
    // No row is selected on opening in this mode, unlike when opening a file. That is why
    // confirming at once reports the current folder.
    EXPECT_EQ(d->get_tree_control()->get_selected(), nullptr);
    (void)d->call("_action_pressed");
    EXPECT_EQ(choices->entries, Strings{"dir:user://"});
    // The first choice ended the dialog's turn, so it is opened again for the second.
    open();
    row_named("inner")->select(0);
    (void)d->call("_action_pressed");
    EXPECT_EQ(choices->entries, (Strings{"dir:user://", "dir:user://inner"}));
}

TEST_F(FileDialogTest, ActivatingAFolderEntersItKeepingTheSaveName) {
    mkdir("inner");
    touch("inner/x.txt");
    // The typed name survives entering a folder only when saving, where it names the file to be
    // written. When opening, it would refer to a file of the folder just left, so it is cleared.
    for (FileDialog::Mode mode : {FileDialog::MODE_SAVE_FILE, FileDialog::MODE_OPEN_FILE}) {
        // The round before ended inside "inner", so the dialog is closed and sent back to the
        // root.
        d->hide();
        d->set_current_dir("user://");
        d->set_mode(mode);
        open();
        d->get_line_edit()->set_text("name");
        row_named("inner")->select(0);
        (void)d->call("_tree_item_activated");
        EXPECT_EQ(text(d->get_line_edit()->get_text()), mode == FileDialog::MODE_SAVE_FILE ? "name" : "");
        EXPECT_EQ(text(d->get_current_dir()), "user://"); // the path row follows after the flush
        // The change of folder waits in the message queue; before this flush the rows still belong
        // to the old folder.
        MessageQueue::get_singleton()->flush();
        EXPECT_EQ(text(d->get_current_dir()), "user://inner");
        EXPECT_EQ(rows(), Strings{"x.txt"});
    }
    // The loop ended in "inner" with the open-file mode. Selecting the row first puts its name in
    // the field, and activating it then confirms that name.
    row_named("x.txt")->select(0);
    (void)d->call("_tree_selected");
    (void)d->call("_tree_item_activated"); // a file row confirms
    EXPECT_EQ(choices->entries, Strings{"file:user://inner/x.txt"});
}

TEST_F(FileDialogTest, ModesSetTextsAndTheTreeSelectMode) {
    // With the override off, the title of a new dialog stays even though it does not suit the
    // mode. The OK text, the folder button and the tree's select mode follow the mode regardless.
    d->set_mode_overrides_title(false);
    d->set_mode(FileDialog::MODE_OPEN_FILES);
    EXPECT_EQ(text(d->get_title()), "Save a File");
    EXPECT_EQ(text(d->get_ok()->get_text()), "Open");
    EXPECT_FALSE(d->get_make_dir_button()->is_visible());
    EXPECT_EQ(d->get_tree_control()->get_select_mode(), Tree::SELECT_MULTI);
    d->set_mode_overrides_title(true);
    d->set_mode(FileDialog::MODE_OPEN_DIR);
    EXPECT_EQ(text(d->get_title()), "Open a Directory");
    EXPECT_EQ(text(d->get_ok()->get_text()), "Select Current Folder");
    EXPECT_TRUE(d->get_make_dir_button()->is_visible());
    EXPECT_EQ(d->get_tree_control()->get_select_mode(), Tree::SELECT_SINGLE);

    ReportCounter reports;
    // There are five modes, 0 to 4, and three kinds of access, 0 to 2, so both values are the
    // first one out of range. They are reported and the earlier settings stay in force.
    d->set_mode(FileDialog::Mode(5));
    d->set_access(FileDialog::Access(3));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].error, "Index (int)p_mode = 5 is out of bounds (5 = 5).");
    EXPECT_EQ(reports.reports()[1].error, "Index p_access = 3 is out of bounds (3 = 3).");
    EXPECT_EQ(d->get_mode(), FileDialog::MODE_OPEN_DIR);
    EXPECT_EQ(d->get_access(), FileDialog::ACCESS_USERDATA);
}

TEST_F(FileDialogTest, ToolButtonsTakeTheToolButtonColoursAsIconColours) {
    ToolButton *buttons[] = {d->get_go_up_button(), d->get_refresh_button(), d->get_show_hidden_button()};
    for (ToolButton *b : buttons) {
        EXPECT_TRUE(b->get_button_icon().is_valid());
        EXPECT_EQ(b->get_color("icon_color_hover"), d->get_color("font_color_hover", "ToolButton"));
    }
    // A theme given to the dialog later must reach the buttons too, so the colours have to be
    // copied again on a theme change and not just once.
    Ref<Theme> theme;
    theme.instance();
    theme->set_color("font_color_pressed", "ToolButton", Color(1, 0, 0));
    d->set_theme(theme);
    for (ToolButton *b : buttons) {
        EXPECT_EQ(b->get_color("icon_color_pressed"), Color(1, 0, 0));
    }
}

TEST_F(FileDialogTest, CurrentPathJoinsTheFieldsAsTyped) {
    const struct {
        const char *dir;
        const char *file;
        const char *expected;
    } cases[] = {
        {"res://", "icon.png", "res://icon.png"}, {"res://data", "a.txt", "res://data/a.txt"},
        {"", "a.txt", "a.txt"},                   {"dir", "", "dir/"},
        {"dir", "/abs", "dir/abs"},
    };
    for (const auto &c : cases) {
        d->get_dir_edit()->set_text(c.dir);
        d->get_line_edit()->set_text(c.file);
        EXPECT_EQ(text(d->get_current_path()), c.expected);
    }
}

// The getters read the fields as they are, typed text not yet entered included; the filter list
// comes out as a copy; the create-folder action shows its dialog at least 250 x 80 and focuses the
// name field, which keeps what was typed the time before.
TEST_F(FileDialogTest, GettersReadTheFieldsAndMakeDirKeepsTheTypedName) {
    // The cast succeeds only for the exact bind class, so it checks the bound result type. It also
    // gives null when no such method is registered.
    EXPECT_NE(dynamic_cast<MethodBind0RC<Vector<String>> *>(ClassDB::get_method("FileDialog", "get_filters")), nullptr);
    const char *getters[] = {"get_current_dir", "get_current_file", "get_current_path"};
    for (const char *getter : getters) {
        EXPECT_NE(dynamic_cast<MethodBind0RC<String> *>(ClassDB::get_method("FileDialog", getter)), nullptr) << getter;
    }
    EXPECT_NE(dynamic_cast<MethodBind0 *>(ClassDB::get_method("FileDialog", "_make_dir")), nullptr);

    open();
    d->get_dir_edit()->set_text("res://new"); // typed, Enter not pressed
    d->get_line_edit()->set_text("f.txt");
    EXPECT_EQ(text(d->call("get_current_dir")), "res://new");
    EXPECT_EQ(text(d->call("get_current_path")), "res://new/f.txt");

    Vector<String> filters;
    (void)filters.push_back("*.png ; Images");
    d->set_filters(filters);
    // Taken before the filters are cleared; it must keep its one entry while the dialog's own list
    // becomes empty.
    const Vector<String> copy = d->get_filters();
    d->clear_filters();
    ASSERT_EQ(copy.size(), 1);
    EXPECT_EQ(text(copy[0]), "*.png ; Images");
    EXPECT_TRUE(d->get_filters().empty());

    (void)d->call("_make_dir");
    EXPECT_TRUE(d->get_make_dir_dialog()->is_visible());
    // The size may exceed the minimum when the contents need more room, so it is compared with "at
    // least", while the custom minimum is exact.
    EXPECT_GE(d->get_make_dir_dialog()->get_size().width, 250);
    EXPECT_GE(d->get_make_dir_dialog()->get_size().height, 80);
    EXPECT_EQ(d->get_make_dir_dialog()->get_custom_minimum_size(), Size2(250, 80));
    d->get_make_dir_name_edit()->set_text("draft");
    // Hiding without confirming must neither create the folder nor drop the draft.
    d->get_make_dir_dialog()->hide();
    (void)d->call("_make_dir");
    EXPECT_EQ(text(d->get_make_dir_name_edit()->get_text()), "draft");
    EXPECT_TRUE(d->get_make_dir_name_edit()->has_focus());
    EXPECT_FALSE(exists("draft")); // made only when confirmed
}

} // namespace
