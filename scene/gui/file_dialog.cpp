/*
 * Lets the user browse folders and reports the choice through the signals file_selected,
 * files_selected or dir_selected. dir_access holds the current folder; dir_edit, drives_option and
 * tree display it, so a change of folder is followed by _update_dir for the fields and by
 * _update_file_list or invalidate for the rows. The filter list and the name field decide which
 * rows are shown and selected. Confirming leads to _action_pressed, which builds a path, checks it
 * and emits, going through _save_confirm_pressed when a file would be overwritten.
 */
#include "scene/gui/file_dialog.h"

#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/string/translation.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/label.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/option_button.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/tree.h"
#include "scene/main/viewport.h"

namespace {

// Strict order for sort_custom: names that compare equal give false both ways. Digits count as
// numbers, so "file2" sorts before "file10".
struct NaturalNoCaseLess {
    bool operator()(const String &p_a, const String &p_b) const { return p_a.naturalnocasecmp_to(p_b) < 0; }
};

// Tells whether an extension taken from a filter can be put into a file name as it stands: "png"
// can, "p?g" cannot.
bool has_wildcard(const String &p_text) {
    return p_text.find("*") != -1 || p_text.find("?") != -1;
}

} // namespace

// -- Construction ------------------------------------------------------------------------------------

FileDialog::FileDialog() {
    vbox = memnew(VBoxContainer);
    add_child(vbox);

    // Assigned directly because set_mode also reaches make_dir_button and tree, which are created
    // further down.
    mode = MODE_SAVE_FILE;
    set_title(RTR("Save a File"));

    HBoxContainer *path_row = memnew(HBoxContainer);

    go_up_button = memnew(ToolButton);
    go_up_button->set_tooltip(RTR("Go to parent folder."));
    path_row->add_child(go_up_button);
    (void)go_up_button->connect("pressed", this, "_go_up");

    Label *path_label = memnew(Label);
    path_label->set_text(RTR("Path:"));
    path_row->add_child(path_label);

    // One of two possible homes of drives_option; shortcuts_container, later in the same row, is
    // the other. _update_drives moves the option between them.
    drives_container = memnew(HBoxContainer);
    path_row->add_child(drives_container);

    drives_option = memnew(OptionButton);
    path_row->add_child(drives_option);
    (void)drives_option->connect("item_selected", this, "_select_drive");

    dir_edit = memnew(LineEdit);
    dir_edit->set_h_size_flags(SIZE_EXPAND_FILL);
    path_row->add_child(dir_edit);

    refresh_button = memnew(ToolButton);
    refresh_button->set_tooltip(RTR("Refresh files."));
    path_row->add_child(refresh_button);
    (void)refresh_button->connect("pressed", this, "_update_file_list");

    show_hidden_button = memnew(ToolButton);
    show_hidden_button->set_toggle_mode(true);
    // Set before the signal is connected, so this first state cannot call set_show_hidden_files on
    // a half-built dialog.
    show_hidden_button->set_pressed(show_hidden_files);
    show_hidden_button->set_tooltip(RTR("Toggle the visibility of hidden files."));
    path_row->add_child(show_hidden_button);
    (void)show_hidden_button->connect("toggled", this, "set_show_hidden_files");

    shortcuts_container = memnew(HBoxContainer);
    path_row->add_child(shortcuts_container);

    make_dir_button = memnew(Button);
    make_dir_button->set_text(RTR("Create Folder"));
    path_row->add_child(make_dir_button);
    (void)make_dir_button->connect("pressed", this, "_make_dir");

    vbox->add_child(path_row);

    tree = memnew(Tree);
    // The root item is just the parent of the rows built by _update_file_list and has no text of
    // its own to show.
    tree->set_hide_root(true);
    vbox->add_captioned_child(RTR("Directories & Files:"), tree, true);

    file_box = memnew(HBoxContainer);
    Label *file_label = memnew(Label);
    file_label->set_text(RTR("File:"));
    file_box->add_child(file_label);
    file_edit = memnew(LineEdit);
    // Together with the 3.0 of filter_option this splits the spare width 4 to 3: of 700 pixels the
    // name field gets 400 and the filter 300, minimum sizes permitting.
    file_edit->set_stretch_ratio(4.0f);
    file_edit->set_h_size_flags(SIZE_EXPAND_FILL);
    file_box->add_child(file_edit);
    filter_option = memnew(OptionButton);
    filter_option->set_stretch_ratio(3.0f);
    filter_option->set_h_size_flags(SIZE_EXPAND_FILL);
    // The "All Recognized" entry can join five filters into one long text; clipping keeps that
    // from setting the width of the dialog.
    filter_option->set_clip_text(true);
    file_box->add_child(filter_option);
    vbox->add_child(file_box);

    // May come back empty, which is why the methods that use dir_access test it first. It is set
    // together with access before _update_drives, which reads both.
    dir_access = DirAccess::create(DirAccess::ACCESS_RESOURCES);
    access = ACCESS_RESOURCES;
    _update_drives(true);

    (void)connect("confirmed", this, "_action_pressed");
    (void)tree->connect("multi_selected", this, "_tree_multi_selected", Vector<Variant>(), CONNECT_DEFERRED);
    (void)tree->connect("cell_selected", this, "_tree_selected", Vector<Variant>(), CONNECT_DEFERRED);
    (void)tree->connect("item_activated", this, "_tree_item_activated");
    (void)tree->connect("nothing_selected", this, "deselect_items");
    (void)dir_edit->connect("text_entered", this, "_dir_entered");
    (void)file_edit->connect("text_entered", this, "_file_entered");
    (void)filter_option->connect("item_selected", this, "_filter_selected");

    overwrite_confirm_dialog = memnew(ConfirmationDialog);
    // A top-level child is left out of the content area that AcceptDialog lays out for its other
    // children.
    overwrite_confirm_dialog->set_as_toplevel(true);
    add_child(overwrite_confirm_dialog);
    (void)overwrite_confirm_dialog->connect("confirmed", this, "_save_confirm_pressed");

    make_dir_dialog = memnew(ConfirmationDialog);
    make_dir_dialog->set_title(RTR("Create Folder"));
    VBoxContainer *make_folder_box = memnew(VBoxContainer);
    make_dir_dialog->add_child(make_folder_box);
    make_dir_name_edit = memnew(LineEdit);
    make_folder_box->add_captioned_child(RTR("Name:"), make_dir_name_edit);
    add_child(make_dir_dialog);
    // Enter in the name field then confirms like the OK button and ends in _make_dir_confirm.
    make_dir_dialog->register_text_enter(make_dir_name_edit);
    (void)make_dir_dialog->connect("confirmed", this, "_make_dir_confirm");

    make_dir_error_dialog = memnew(AcceptDialog);
    make_dir_error_dialog->set_text(RTR("Could not create folder."));
    add_child(make_dir_error_dialog);
    extension_error_dialog = memnew(AcceptDialog);
    extension_error_dialog->set_text(RTR("Must use a valid extension."));
    add_child(extension_error_dialog);

    // The calls from here on need the widgets above: update_filters fills filter_option, and
    // _update_dir writes dir_edit and, through deselect_items, touches the tree and the OK button.
    update_filters();
    _update_dir();
    // OK must not close the dialog by itself: _action_pressed may refuse the name or ask about
    // overwriting, and hides the dialog once a choice has been reported.
    set_hide_on_ok(false);
    // No folder is read during construction; _post_popup sees this flag and builds the list at the
    // first opening.
    invalidated = true;
}

FileDialog::~FileDialog() {}

// -- Path confinement --------------------------------------------------------------------------------

String FileDialog::_root() const {
    // The prefix that paths must keep for the chosen access. Empty means the whole file system,
    // and the path checks take an empty root as "no confinement".
    switch (access) {
        case ACCESS_RESOURCES: return "res://";
        case ACCESS_USERDATA: return "user://";
        default: return String();
    }
}

bool FileDialog::_resolve_under(const String &p_root, const String &p_path, String &r_path) {
    if (!p_path.begins_with(p_root)) {
        return false;
    }
    // Backslashes become slashes before the split, so that "..\\.." counts as two steps up and not
    // as one odd folder name. Empty parts are dropped, which folds "a//b" into "a/b".
    const String rest = p_path.substr(p_root.length(), p_path.length()).replace("\\", "/");
    const Vector<String> parts = rest.split("/", false);
    Vector<String> kept;
    for (int i = 0; i < parts.size(); i++) {
        const String &part = parts[i];
        if (part == ".") {
            continue;
        }
        if (part == "..") {
            if (kept.empty()) {
                return false; // above the root
            }
            // A step up cancels the folder kept last: after a and b, ".." leaves a.
            kept.remove(kept.size() - 1);
            continue;
        }
        if (part.find(":") != -1) {
            return false; // another root or a drive inside the path
        }
        // push_back reports failure with true; a path with a lost part must not be returned as
        // resolved.
        if (kept.push_back(part)) {
            return false;
        }
    }
    String joined = p_root;
    for (int i = 0; i < kept.size(); i++) {
        // The separator goes between parts only, since the root already ends in slashes. With
        // nothing left in kept the result is the root itself.
        joined += (i ? "/" : "") + kept[i];
    }
    r_path = joined;
    return true;
}

// Accepts a name that adds exactly one level when joined to a folder. Separators would add more
// levels, and a colon could start a drive or another root. Just the whole names "." and ".." are
// refused, so "a..b" passes.
bool FileDialog::_is_bare_name(const String &p_name) {
    return !p_name.empty() && p_name != "." && p_name != ".." && p_name.find("/") == -1 &&
           p_name.find("\\") == -1 && p_name.find(":") == -1;
}

// -- Choosing ----------------------------------------------------------------------------------------

void FileDialog::_action_pressed() {
    // Turns the selection and the name field into a signal according to mode. OK, Enter in the
    // name field and activating a file row all arrive here.
    if (!dir_access) {
        return; // no directory access registered: nothing to browse
    }
    if (mode == MODE_OPEN_FILES) {
        // Several files: the paths come from the selected rows and the name field is not read.
        // They are collected before the signal goes out, so a receiver that rebuilds the tree
        // cannot disturb the walk.
        const String base = dir_access->get_current_dir();
        Vector<String> files;
        for (TreeItem *row = tree->get_next_selected(tree->get_root()); row; row = tree->get_next_selected(row)) {
            const Dictionary meta = row->get_metadata(0);
            if (bool(meta.get("dir", false))) {
                continue; // folders are not files
            }
            (void)files.push_back(base.plus_file(row->get_text(0)));
        }
        // With no file among the selected rows nothing is emitted and the dialog stays open.
        if (!files.empty()) {
            (void)emit_signal("files_selected", files);
            hide();
        }
        return;
    }

    const String text = file_edit->get_text();
    const String root = _root();
    String path;
    bool path_ok = true; // in the confined kinds the field holds one name under the current folder
    // In the file system an absolute text is taken as it is and anything else is joined to the
    // current folder: "a.txt" in "/home" gives "/home/a.txt".
    if (root.empty()) {
        path = text.is_abs_path() ? text : dir_access->get_current_dir().plus_file(text);
    } else {
        path = dir_access->get_current_dir().plus_file(text);
        path_ok = _is_bare_name(text) && _resolve_under(root, path, path);
    }

    // A file to open must exist. If it does not, MODE_OPEN_FILE does nothing and stays open, while
    // MODE_OPEN_ANY falls through to the folder case below.
    if (path_ok && (mode == MODE_OPEN_FILE || mode == MODE_OPEN_ANY) && dir_access->file_exists(path)) {
        (void)emit_signal("file_selected", path);
        hide();
    } else if (mode == MODE_OPEN_DIR || mode == MODE_OPEN_ANY) {
        String dir = dir_access->get_current_dir().replace("\\", "/");
        TreeItem *row = tree->get_selected();
        if (row) {
            const Dictionary meta = row->get_metadata(0);
            const String name = meta.get("name", String());
            if (bool(meta.get("dir", false)) && name != "..") {
                dir = dir.plus_file(name);
            }
        }
        (void)emit_signal("dir_selected", dir);
        hide();
    }

    if (mode != MODE_SAVE_FILE) {
        return; // read again: a receiver of the signal above may have changed it
    }
    // A refused name is reported as an error and leaves the dialog open for another try.
    ERR_FAIL_COND_MSG(!path_ok, "The file name must be a single name inside \"" + root + "\": \"" + text + "\".");
    // Must run before the existence test because it may add an extension: "map" with the filter
    // "*.txt" becomes "map.txt", and that is the file whose overwriting has to be confirmed.
    if (!_check_save_name(path)) {
        return;
    }
    if (dir_access->file_exists(path)) {
        // The answer arrives later in _save_confirm_pressed, so the checked path is kept until
        // then.
        pending_save_path = path;
        overwrite_confirm_dialog->set_text(RTR("File exists, overwrite?"));
        overwrite_confirm_dialog->popup_centered(Size2(200, 80));
        return;
    }
    (void)emit_signal("file_selected", path);
    hide();
}

void FileDialog::_save_confirm_pressed() {
    // The file the question was asked about, whatever the field holds by now.
    const String path = pending_save_path;
    // Cleared before the signal, so one answer reports the path once; a confirmation with nothing
    // pending ends at the test below.
    pending_save_path = String();
    if (path.empty()) {
        return;
    }
    (void)emit_signal("file_selected", path);
    hide();
}

// Same route as OK. The argument is not needed since _action_pressed reads file_edit itself.
void FileDialog::_file_entered(const String &p_text) {
    (void)p_text;
    _action_pressed();
}

void FileDialog::_cancel_pressed() {
    // Emptied before invalidate, which rebuilds the list at once while the dialog is visible and
    // would otherwise select the row of the old name.
    file_edit->set_text("");
    invalidate();
    hide();
}

// -- Filters -----------------------------------------------------------------------------------------

Vector<String> FileDialog::_filter_patterns(int p_index) const {
    // A filter reads "patterns ; description". "*.png, *.jpg ; Images" gives "*.png" and "*.jpg".
    // p_index counts in filters, not in the entries of filter_option, which may be shifted by one.
    Vector<String> patterns;
    ERR_FAIL_INDEX_V(p_index, filters.size(), patterns);
    const String part = filters[p_index].get_slice(";", 0).strip_edges();
    const int count = part.get_slice_count(","); // 0 for an empty part
    for (int i = 0; i < count; i++) {
        (void)patterns.push_back(part.get_slice(",", i).strip_edges());
    }
    return patterns;
}

// The patterns the list has to honour; an empty result means that no filtering takes place. The
// entries of filter_option are mapped back to filters by the layout that update_filters builds.
Vector<String> FileDialog::_selected_patterns() const {
    Vector<String> patterns;
    const int n = filters.size();
    const int sel = filter_option->get_selected();
    const int count = filter_option->get_item_count();
    // "All Files" is the last entry, so with three filters and five entries it is number 4.
    if (n == 0 || sel == count - 1) {
        return patterns;
    }
    // With more than one filter entry 0 is "All Recognized", the patterns of all filters in one
    // list.
    if (n > 1 && sel == 0) {
        for (int i = 0; i < n; i++) {
            (void)patterns.append_array(_filter_patterns(i));
        }
        return patterns;
    }
    // "All Recognized" shifts the filters by one: with three filters entry 2 means filters[1],
    // with a single filter entry 0 means filters[0].
    const int idx = n > 1 ? sel - 1 : sel;
    // A negative selection also ends here and leaves the list empty.
    if (idx >= 0 && idx < n) {
        patterns = _filter_patterns(idx);
    }
    return patterns;
}

// Rebuilds the entries in an order that _selected_patterns, _check_save_name and _update_file_name
// rely on: "All Recognized" if there are at least two filters, then one entry per filter, then
// "All Files". No filters give one entry, one filter gives two, three filters give five.
void FileDialog::update_filters() {
    filter_option->clear();
    const int n = filters.size();
    if (n > 1) {
        String all;
        // At most five filters are named; a sixth turns the rest into ", ...".
        for (int i = 0; i < MIN(n, 5); i++) {
            all += (i ? ", " : "") + filters[i].get_slice(";", 0).strip_edges();
        }
        if (n > 5) {
            all += ", ...";
        }
        filter_option->add_item(RTR("All Recognized") + " (" + all + ")");
    }
    for (int i = 0; i < n; i++) {
        const String flt = filters[i].get_slice(";", 0).strip_edges();
        // "*.txt ; Text" is shown as "Text (*.txt)" with the description translated; a filter
        // without a description is shown as "(*.txt)".
        const String desc = filters[i].get_slice(";", 1).strip_edges();
        if (!desc.empty()) {
            filter_option->add_item(String(tr(desc)) + " (" + flt + ")");
        } else {
            filter_option->add_item("(" + flt + ")");
        }
    }
    // Must stay last: its index, count - 1, is how the other methods recognise it.
    filter_option->add_item(RTR("All Files (*)"));
}

// Decides whether a name to save fits the selected filter, and may complete it: r_path is both
// input and output. False means that the error dialog is open and the caller must not report the
// path.
bool FileDialog::_check_save_name(String &r_path) {
    const int n = filters.size();
    const int sel = filter_option->get_selected();
    const int count = filter_option->get_item_count();
    if (n == 0 || sel == count - 1) {
        return true;
    }
    // Patterns are matched against the file's name: a folder in the path must not satisfy them.
    const String name = r_path.get_file();
    bool valid = false;
    // Under "All Recognized" one match with any filter is enough. Without a match nothing is
    // added, as no single filter names the extension to use.
    if (n > 1 && sel == 0) {
        for (int i = 0; i < n && !valid; i++) {
            const Vector<String> patterns = _filter_patterns(i);
            for (int j = 0; j < patterns.size() && !valid; j++) {
                valid = name.match(patterns[j]);
            }
        }
    } else {
        const int idx = n > 1 ? sel - 1 : sel;
        // No filter belongs to this selection, so there is nothing to hold the name against.
        if (idx < 0 || idx >= n) {
            return true;
        }
        const Vector<String> patterns = _filter_patterns(idx);
        for (int j = 0; j < patterns.size() && !valid; j++) {
            valid = name.match(patterns[j]);
        }
        if (!valid && !patterns.empty()) {
            // Only a plain "*.ext" names an extension to add; other patterns would add wildcards.
            const String &first = patterns[0];
            // "*.png" gives "png" and "*.tar.gz" gives "tar.gz"; a pattern such as "level_*.map"
            // gives an empty text and the name is refused.
            const String ext = first.begins_with("*.") ? first.substr(2, first.length()) : String();
            if (!ext.empty() && !has_wildcard(ext)) {
                r_path += "." + ext;
                file_edit->set_text(r_path.get_file());
                valid = true;
            }
        }
    }
    if (!valid) {
        extension_error_dialog->popup_centered_minsize(Size2(250, 80));
    }
    return valid;
}

// Gives the typed name the extension of the newly selected filter: "hero.png" becomes "hero.jpg"
// when "*.jpg" is chosen.
void FileDialog::_update_file_name() {
    const int sel = filter_option->get_selected();
    const int count = filter_option->get_item_count();
    int idx = -1;
    // Two entries mean one filter followed by "All Files". With more, entry 0 is "All Recognized"
    // and the filters take 1 to count - 2, so of five entries 1 to 3 map to filters 0 to 2. The
    // other entries leave idx at -1 and the name as it is.
    if (count == 2 && sel == 0) {
        idx = 0;
    } else if (count > 2 && sel >= 1 && sel <= count - 2) {
        idx = sel - 1;
    }
    if (idx < 0 || idx >= filters.size()) {
        return;
    }
    const String base = file_edit->get_text().get_basename();
    const String ext = filters[idx].get_slice(";", 0).strip_edges().get_extension().to_lower();
    // No extension to give, or none worth giving: the name stays as typed.
    if (base.empty() || ext.empty() || has_wildcard(ext)) {
        return;
    }
    file_edit->set_text(base + "." + ext);
}

void FileDialog::_filter_selected(int p_index) {
    (void)p_index;
    // The name changes first because the new list selects the row equal to the text of the field.
    _update_file_name();
    _update_file_list();
}

void FileDialog::clear_filters() {
    filters.clear();
    // The entries are rebuilt before invalidate, since a listing reads both filters and the
    // selected entry.
    update_filters();
    invalidate();
}

void FileDialog::add_filter(const String &p_filter) {
    // ".png" is refused; the same filter is written "*.png".
    ERR_FAIL_COND_MSG(p_filter.begins_with("."), "Filter must be \"filename.extension\", can't start with dot.");
    (void)filters.push_back(p_filter);
    update_filters();
    invalidate();
}

void FileDialog::set_filters(const Vector<String> &p_filters) {
    filters = p_filters;
    update_filters();
    invalidate();
}

// -- Listing -----------------------------------------------------------------------------------------

void FileDialog::_update_file_list() {
    // Rebuilds all rows from the current folder of dir_access. Clearing comes before the test, so
    // without directory access the list ends up empty instead of stale.
    tree->clear();
    tree->get_v_scroll()->set_value(0);
    if (!dir_access) {
        return;
    }
    (void)dir_access->list_dir_begin();
    TreeItem *root = tree->create_item();

    const Ref<Texture> folder_icon = get_icon("folder");
    const Ref<Texture> file_icon = get_icon("file");
    const Color folder_modulate = get_color("folder_icon_modulate");
    const Color file_modulate = get_color("file_icon_modulate");

    // Kept apart so that folders come first, each group sorted on its own.
    Vector<String> dirs;
    Vector<String> files;
    // An empty name marks the end of the folder.
    for (String item = dir_access->get_next(); !item.empty(); item = dir_access->get_next()) {
        if (item == "." || item == "..") {
            continue;
        }
        // current_is_hidden and current_is_dir speak of the entry get_next returned last, so they
        // must be asked before the next call.
        if (!show_hidden_files && dir_access->current_is_hidden()) {
            continue;
        }
        (void)(dir_access->current_is_dir() ? dirs : files).push_back(item);
    }
    dir_access->list_dir_end();
    dirs.sort_custom<NaturalNoCaseLess>();
    files.sort_custom<NaturalNoCaseLess>();

    for (int i = 0; i < dirs.size(); i++) {
        TreeItem *row = tree->create_item(root);
        if (!row) {
            break;
        }
        row->set_text(0, dirs[i]);
        row->set_icon(0, folder_icon);
        row->set_icon_modulate(0, folder_modulate);
        // Other methods tell folders from files by "dir" in this metadata, so each row needs it.
        Dictionary meta;
        meta["name"] = dirs[i];
        meta["dir"] = true;
        row->set_metadata(0, meta);
    }

    const Vector<String> patterns = _selected_patterns();
    const String typed = file_edit->get_text();
    for (int i = 0; i < files.size(); i++) {
        const String &name = files[i];
        String matched;
        // With no patterns each file is listed; otherwise the first matching pattern decides.
        // matchn ignores case, so "PHOTO.PNG" passes "*.png".
        if (!patterns.empty()) {
            for (int j = 0; j < patterns.size(); j++) {
                if (name.matchn(patterns[j])) {
                    matched = patterns[j];
                    break;
                }
            }
            if (matched.empty()) {
                continue;
            }
        }
        TreeItem *row = tree->create_item(root);
        if (!row) {
            break;
        }
        row->set_text(0, name);
        row->set_icon(0, file_icon);
        row->set_icon_modulate(0, file_modulate);
        // When a folder is wanted, files are still shown but greyed and cannot be selected.
        if (mode == MODE_OPEN_DIR) {
            row->set_custom_color(0, get_color("files_disabled"));
            row->set_selectable(0, false);
        }
        Dictionary meta;
        meta["name"] = name;
        meta["dir"] = false;
        row->set_metadata(0, meta);
        // Selects the file named in the field, or one that equals its pattern, which happens with
        // a filter that has no wildcard, such as "project.cfg".
        if (typed == name || matched == name) {
            row->select(0);
        }
    }

    // Otherwise the first row is selected, a folder if there is one.
    if (root && root->get_children() && !tree->get_selected()) {
        root->get_children()->select(0);
    }
}

// -- Navigation --------------------------------------------------------------------------------------

String FileDialog::get_current_dir() const {
    // The text of the field, not the folder of dir_access: _update_dir fills it without the drive,
    // and text typed but not yet entered is returned too.
    return dir_edit->get_text();
}

String FileDialog::get_current_file() const {
    return file_edit->get_text();
}

String FileDialog::get_current_path() const {
    return dir_edit->get_text().plus_file(file_edit->get_text());
}

// Brings the folder field and the drive option in line with dir_access and drops the selection. It
// does not rebuild the rows; callers do that themselves.
void FileDialog::_update_dir() {
    if (!dir_access) {
        deselect_items();
        return;
    }
    dir_edit->set_text(dir_access->get_current_dir_without_drive());
    if (drives_option->is_visible()) {
        const String current = dir_access->get_current_dir();
        // A network share such as "//server/share" belongs to no listed drive, so a disabled
        // "Network" entry stands in for it.
        if (current.begins_with("//") || current.begins_with("\\\\")) {
            // Clears the options first, so repeated updates inside a share do not pile up
            // "Network" entries.
            _update_drives(false);
            drives_option->add_item(RTR("Network"));
            const int last = drives_option->get_item_count() - 1;
            drives_option->set_item_disabled(last, true);
            drives_option->select(last);
        } else {
            drives_option->select(dir_access->get_current_drive());
        }
    }
    // The selection goes and the OK button returns to the state and text for no selection.
    deselect_items();
}

// Enter in the folder field and the Backspace key both come here, the latter with "..".
void FileDialog::_dir_entered(const String &p_dir) {
    if (!dir_access) {
        return;
    }
    String target;
    // A typed folder in the confined kinds must resolve under the root; otherwise it stays put.
    if (_confined_dir(p_dir, target)) {
        (void)dir_access->change_dir(target);
    }
    // The name belonged to the folder just left; emptied before invalidate, it cannot select a row
    // in the new list.
    file_edit->set_text("");
    invalidate();
    // Writes the real folder back into the field, which also replaces a typed one that was
    // refused.
    _update_dir();
}

void FileDialog::_go_up() {
    if (!dir_access) {
        return;
    }
    (void)dir_access->change_dir("..");
    // _update_dir follows the listing and deselects, so the row that the listing picked does not
    // stay selected.
    _update_file_list();
    _update_dir();
}

// The text of an entry is the drive as get_drive returned it in _update_drives, and serves
// directly as the folder to change to.
void FileDialog::_select_drive(int p_index) {
    if (!dir_access) {
        return;
    }
    (void)dir_access->change_dir(drives_option->get_item_text(p_index));
    file_edit->set_text("");
    invalidate();
    _update_dir();
}

bool FileDialog::_confined_dir(const String &p_dir, String &r_dir) {
    const String root = _root();
    if (root.empty()) {
        r_dir = p_dir;
        return true;
    }
    const String joined = p_dir.is_abs_path() ? p_dir : dir_access->get_current_dir().plus_file(p_dir);
    return _resolve_under(root, joined, r_dir);
}

// Unlike _dir_entered, a folder outside the root is reported as an error, and folder, name and
// list stay as they were.
void FileDialog::set_current_dir(const String &p_dir) {
    if (!dir_access) {
        return;
    }
    String target;
    ERR_FAIL_COND_MSG(!_confined_dir(p_dir, target),
                      "The folder must lie inside \"" + _root() + "\": \"" + p_dir + "\".");
    (void)dir_access->change_dir(target);
    _update_dir();
    // Listing after _update_dir has deselected lets the row that matches the name field stay
    // selected.
    invalidate();
}

void FileDialog::set_current_file(const String &p_file) {
    // An empty name is accepted and clears the field; with file system access the text is not
    // restricted.
    ERR_FAIL_COND_MSG(!_root().empty() && !p_file.empty() && !_is_bare_name(p_file),
                      "The file name must be a single name: \"" + p_file + "\".");
    file_edit->set_text(p_file);
    _update_dir();
    invalidate();
    // Selects the part before the last dot, so typing replaces the name and keeps the extension:
    // in "hero.png" the dot is at 4 and "hero" is selected.
    const int dot = p_file.rfind(".");
    if (dot != -1) {
        file_edit->select(0, dot);
        // Focus can be taken only inside the scene tree, and this setter may be called before the
        // dialog is added to it.
        if (file_edit->is_inside_tree()) {
            file_edit->grab_focus();
        }
    }
}

void FileDialog::set_current_path(const String &p_path) {
    if (p_path.empty()) {
        return;
    }
    // Either kind of separator counts, whichever comes last; without one the text is just a file
    // name and the folder stays.
    const int pos = MAX(p_path.rfind("/"), p_path.rfind("\\"));
    if (pos == -1) {
        set_current_file(p_path);
        return;
    }
    // The folder as get_base_dir gives it, so "res://", "/" and "C:/" keep their root; a path
    // that leaves the root changes neither field.
    const String dir = p_path.get_base_dir();
    String target;
    ERR_FAIL_COND_MSG(dir_access && !_confined_dir(dir, target),
                      "The path must lie inside \"" + _root() + "\": \"" + p_path + "\".");
    set_current_dir(dir);
    set_current_file(p_path.get_file());
}

// Refills the drive option. _update_dir passes false for a network share, where no drive is
// current.
void FileDialog::_update_drives(bool p_select_current) {
    const int count = dir_access ? dir_access->get_drive_count() : 0;
    // Drives make sense just for the whole file system. Hiding the option also makes _update_dir
    // skip its drive handling.
    if (count == 0 || access != ACCESS_FILESYSTEM) {
        drives_option->hide();
        return;
    }
    drives_option->clear();
    Node *parent = drives_option->get_parent();
    if (parent) {
        // A node has one parent, so the option must leave its present container before it is added
        // to the one that fits the platform.
        parent->remove_child(drives_option);
    }
    (dir_access->drives_are_shortcuts() ? shortcuts_container : drives_container)->add_child(drives_option);
    drives_option->show();
    for (int i = 0; i < count; i++) {
        drives_option->add_item(dir_access->get_drive(i));
    }
    if (p_select_current) {
        drives_option->select(dir_access->get_current_drive());
    }
}

// -- Mode, access, hidden files ----------------------------------------------------------------------

void FileDialog::set_mode(Mode p_mode) {
    // Keeps the index within both tables below, which are read by mode.
    ERR_FAIL_INDEX((int)p_mode, 5);
    mode = p_mode;
    // Entries follow the order of Mode; a new mode needs one in each table and a higher limit
    // above.
    static const char *const ok_texts[5] = {"Open", "Open", "Select Current Folder", "Open", "Save"};
    static const char *const titles[5] = {"Open a File", "Open File(s)", "Open a Directory",
                                          "Open a File or Directory", "Save a File"};
    get_ok()->set_text(RTR(ok_texts[mode]));
    if (mode_overrides_title) {
        set_title(RTR(titles[mode]));
    }
    // A new folder can be made where the result may be a folder or a file yet to be written, not
    // where existing files are picked.
    if (mode == MODE_OPEN_FILE || mode == MODE_OPEN_FILES) {
        make_dir_button->hide();
    } else {
        make_dir_button->show();
    }
    tree->set_select_mode(mode == MODE_OPEN_FILES ? Tree::SELECT_MULTI : Tree::SELECT_SINGLE);
}

void FileDialog::set_access(Access p_access) {
    ERR_FAIL_INDEX(p_access, 3);
    if (access == p_access) {
        return;
    }
    // In the order of Access, which is used as the index.
    static const DirAccess::AccessType kinds[3] = {DirAccess::ACCESS_RESOURCES, DirAccess::ACCESS_USERDATA,
                                                   DirAccess::ACCESS_FILESYSTEM};
    // Created and tested before anything is replaced, so on failure the dialog keeps its former
    // access and folder.
    DirAccessRef created = DirAccess::create(kinds[p_access]);
    ERR_FAIL_COND_MSG(!created, "No directory access is registered for this kind.");
    dir_access = std::move(created);
    access = p_access;
    // A path checked under the former access must not be reported by a late answer to the
    // overwrite question.
    pending_save_path = String();
    // Reads dir_access and access, so both must hold their new values by now.
    _update_drives(true);
    invalidate();
    update_filters();
    _update_dir();
}

void FileDialog::set_show_hidden_files(bool p_show) {
    show_hidden_files = p_show;
    invalidate();
}

// Marks the rows as out of date. A visible dialog lists at once; a hidden one just sets the flag,
// so several changes before opening cost a single listing in _post_popup.
void FileDialog::invalidate() {
    if (is_visible_in_tree()) {
        _update_file_list();
        invalidated = false;
    } else {
        invalidated = true;
    }
}

// -- Selection feedback ------------------------------------------------------------------------------

bool FileDialog::_is_ok_disabled() {
    // In these modes the choice need not be a row: a folder or a typed name will do.
    if (mode == MODE_OPEN_ANY || mode == MODE_SAVE_FILE) {
        return false;
    }
    TreeItem *row = tree->get_next_selected(tree->get_root());
    // With nothing selected a folder dialog can still take the current folder, but a file dialog
    // has nothing to open.
    if (!row) {
        return mode != MODE_OPEN_DIR;
    }
    const Dictionary meta = row->get_metadata(0);
    const bool is_dir = meta.get("dir", false);
    // Judged by the first selected row: choosing a folder needs a folder row, opening files needs
    // a file row.
    return mode == MODE_OPEN_DIR ? !is_dir : is_dir;
}

// Connected as deferred, so it runs after the signal and reads the selection afresh; the row may
// be gone by then.
void FileDialog::_tree_selected() {
    TreeItem *row = tree->get_selected();
    if (!row) {
        return;
    }
    const Dictionary meta = row->get_metadata(0);
    if (!bool(meta.get("dir", false))) {
        file_edit->set_text(meta.get("name", String()));
    } else if (mode == MODE_OPEN_DIR) {
        // Matches _action_pressed, which adds the selected folder to the current one.
        // deselect_items restores "Select Current Folder".
        get_ok()->set_text(RTR("Select This Folder"));
    }
    get_ok()->set_disabled(_is_ok_disabled());
}

// The parameters are there to fit the signal; the row is read from the tree instead.
void FileDialog::_tree_multi_selected(Object *p_item, int p_column, bool p_selected) {
    (void)p_item;
    (void)p_column;
    (void)p_selected;
    _tree_selected();
}

// Activating a file confirms it like OK; activating a folder enters it.
void FileDialog::_tree_item_activated() {
    TreeItem *row = tree->get_selected();
    if (!row) {
        return;
    }
    const Dictionary meta = row->get_metadata(0);
    if (!bool(meta.get("dir", false))) {
        _action_pressed();
        return;
    }
    if (!dir_access) {
        return;
    }
    (void)dir_access->change_dir(meta.get("name", String()));
    // When saving, the typed name is kept so that it can be carried into another folder.
    if (mode != MODE_SAVE_FILE) {
        file_edit->set_text("");
    }
    // Deferred because the tree is still emitting the signal of a row that this call would clear.
    // The list comes before _update_dir, as in _go_up.
    call_deferred("_update_file_list");
    call_deferred("_update_dir");
}

// Clears the selection and resets the OK button to what it means with no row chosen; if a row is
// still selected afterwards, the button is left alone.
void FileDialog::deselect_items() {
    tree->deselect_all();
    if (tree->get_selected()) {
        return;
    }
    get_ok()->set_disabled(_is_ok_disabled());
    if (mode == MODE_OPEN_FILE || mode == MODE_OPEN_FILES) {
        get_ok()->set_text(RTR("Open"));
    } else if (mode == MODE_OPEN_DIR) {
        get_ok()->set_text(RTR("Select Current Folder"));
    }
}

// -- Making a folder ---------------------------------------------------------------------------------

void FileDialog::_make_dir() {
    make_dir_dialog->popup_centered_minsize(Size2(250, 80));
    make_dir_name_edit->grab_focus();
}

// Stricter than _is_bare_name: ".." is refused anywhere in the name, so "a..b" is not accepted.
void FileDialog::_make_dir_confirm() {
    const String name = make_dir_name_edit->get_text().strip_edges();
    // Emptied whatever the outcome, so the next opening starts with a blank field.
    make_dir_name_edit->set_text("");
    // One new folder inside the current one: no separators, drives or steps up.
    bool valid = !name.empty() && name.find("/") == -1 && name.find("\\") == -1 && name.find(":") == -1 &&
                 name.find("..") == -1;
    const String root = _root();
    valid = valid && dir_access;
    if (valid && !root.empty()) {
        String resolved;
        // Used as a check; make_dir gets the plain name, relative to the current folder.
        valid = _resolve_under(root, dir_access->get_current_dir().plus_file(name), resolved);
    }
    if (valid && dir_access->make_dir(name) == OK) {
        (void)dir_access->change_dir(name);
        // The new folder has been entered, so its own list and path are shown.
        invalidate();
        update_filters();
        _update_dir();
        return;
    }
    // Reached by an unacceptable name as well as by a failed make_dir.
    make_dir_error_dialog->popup_centered_minsize(Size2(250, 50));
}

// -- Opening, input, notifications -------------------------------------------------------------------

void FileDialog::_post_popup() {
    ConfirmationDialog::_post_popup();
    // Does the listing that the constructor or invalidate put off while the dialog was hidden.
    if (invalidated) {
        _update_file_list();
        invalidated = false;
    }
    if (mode == MODE_SAVE_FILE) {
        file_edit->grab_focus();
    } else {
        tree->grab_focus();
    }
    // Shortcuts are handled just while the dialog is open; NOTIFICATION_POPUP_HIDE turns them off
    // again.
    set_process_unhandled_input(true);
    if (mode == MODE_OPEN_DIR) {
        // Drops the row that the listing selected, so that OK starts out meaning the current
        // folder.
        deselect_items();
        if (file_box->is_visible()) {
            file_box->hide();
        }
    } else if (!file_box->is_visible()) {
        file_box->show();
    }
}

// Keyboard shortcuts while the dialog is open. An event that is not a key turns into a null
// reference and is ignored.
void FileDialog::_unhandled_input(const Ref<InputEvent> &p_event) {
    const Ref<InputEventKey> k = p_event;
    if (k.is_null() || !is_inside_tree() || !k->is_pressed()) {
        return;
    }
    // While another popup lies on top, such as the overwrite question, the keys are not for this
    // dialog.
    if (get_viewport()->get_modal_stack_top() != this) {
        return;
    }
    switch (k->get_scancode()) {
        case KEY_BACKSPACE: _dir_entered(".."); break;
        case KEY_F5: invalidate(); break;
        case KEY_H:
            // A plain H is left unaccepted for others; the shortcut needs the command modifier.
            if (!k->get_command()) {
                return;
            }
            show_hidden_files = !show_hidden_files;
            invalidate();
            break;
        default: return;
    }
    // Reached just by the keys handled above; for the rest the returns let the event travel on.
    accept_event();
}

void FileDialog::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            // The icons come from the theme, which is looked up on entering the tree; the case
            // then falls through to set the colours too.
            go_up_button->set_button_icon(get_icon("parent_folder"));
            refresh_button->set_button_icon(get_icon("reload"));
            show_hidden_button->set_button_icon(get_icon("toggle_hidden"));
            [[fallthrough]];
        case NOTIFICATION_THEME_CHANGED: {
            const Color normal = get_color("font_color", "ToolButton");
            const Color hover = get_color("font_color_hover", "ToolButton");
            const Color focus = get_color("font_color_focus", "ToolButton");
            const Color pressed = get_color("font_color_pressed", "ToolButton");
            // Icons take the text colours of ToolButton. They are copied as overrides, so they
            // have to be set again whenever the theme changes.
            for (ToolButton *button : {go_up_button, refresh_button, show_hidden_button}) {
                button->add_color_override("icon_color_normal", normal);
                button->add_color_override("icon_color_hover", hover);
                button->add_color_override("icon_color_focus", focus);
                button->add_color_override("icon_color_pressed", pressed);
            }
        } break;
        case NOTIFICATION_POPUP_HIDE: set_process_unhandled_input(false); break;
        default: break;
    }
}

// -- Registration ------------------------------------------------------------------------------------

void FileDialog::_bind_methods() {
    // connect and call_deferred look methods up by these strings, so a renamed handler must be
    // changed here and at its connection; the compiler does not notice a mismatch.
    ClassDB::bind_method("_unhandled_input", &FileDialog::_unhandled_input);
    ClassDB::bind_method("_tree_multi_selected", &FileDialog::_tree_multi_selected);
    ClassDB::bind_method("_tree_selected", &FileDialog::_tree_selected);
    ClassDB::bind_method("_tree_item_activated", &FileDialog::_tree_item_activated);
    ClassDB::bind_method("_dir_entered", &FileDialog::_dir_entered);
    ClassDB::bind_method("_file_entered", &FileDialog::_file_entered);
    ClassDB::bind_method("_action_pressed", &FileDialog::_action_pressed);
    ClassDB::bind_method("_cancel_pressed", &FileDialog::_cancel_pressed);
    ClassDB::bind_method("_filter_selected", &FileDialog::_filter_selected);
    ClassDB::bind_method("_save_confirm_pressed", &FileDialog::_save_confirm_pressed);
    ClassDB::bind_method("_select_drive", &FileDialog::_select_drive);
    ClassDB::bind_method("_make_dir", &FileDialog::_make_dir);
    ClassDB::bind_method("_make_dir_confirm", &FileDialog::_make_dir_confirm);
    ClassDB::bind_method("_update_file_name", &FileDialog::_update_file_name);
    ClassDB::bind_method("_update_file_list", &FileDialog::_update_file_list);
    ClassDB::bind_method("_update_dir", &FileDialog::_update_dir);
    ClassDB::bind_method("_go_up", &FileDialog::_go_up);

    ClassDB::bind_method("clear_filters", &FileDialog::clear_filters);
    ClassDB::bind_method("add_filter", &FileDialog::add_filter);
    ClassDB::bind_method("set_filters", &FileDialog::set_filters);
    ClassDB::bind_method("get_filters", &FileDialog::get_filters);
    ClassDB::bind_method("get_current_dir", &FileDialog::get_current_dir);
    ClassDB::bind_method("get_current_file", &FileDialog::get_current_file);
    ClassDB::bind_method("get_current_path", &FileDialog::get_current_path);
    ClassDB::bind_method("set_current_dir", &FileDialog::set_current_dir);
    ClassDB::bind_method("set_current_file", &FileDialog::set_current_file);
    ClassDB::bind_method("set_current_path", &FileDialog::set_current_path);
    ClassDB::bind_method("set_mode_overrides_title", &FileDialog::set_mode_overrides_title);
    ClassDB::bind_method("is_mode_overriding_title", &FileDialog::is_mode_overriding_title);
    ClassDB::bind_method("set_mode", &FileDialog::set_mode);
    ClassDB::bind_method("get_mode", &FileDialog::get_mode);
    ClassDB::bind_method("get_vbox", &FileDialog::get_vbox);
    ClassDB::bind_method("get_line_edit", &FileDialog::get_line_edit);
    ClassDB::bind_method("set_access", &FileDialog::set_access);
    ClassDB::bind_method("get_access", &FileDialog::get_access);
    ClassDB::bind_method("set_show_hidden_files", &FileDialog::set_show_hidden_files);
    ClassDB::bind_method("is_showing_hidden_files", &FileDialog::is_showing_hidden_files);
    ClassDB::bind_method("deselect_items", &FileDialog::deselect_items);
    ClassDB::bind_method("invalidate", &FileDialog::invalidate);

    const StringName cls = "FileDialog";
    ClassDB::bind_integer_constant(cls, "Mode", "MODE_OPEN_FILE", MODE_OPEN_FILE);
    ClassDB::bind_integer_constant(cls, "Mode", "MODE_OPEN_FILES", MODE_OPEN_FILES);
    ClassDB::bind_integer_constant(cls, "Mode", "MODE_OPEN_DIR", MODE_OPEN_DIR);
    ClassDB::bind_integer_constant(cls, "Mode", "MODE_OPEN_ANY", MODE_OPEN_ANY);
    ClassDB::bind_integer_constant(cls, "Mode", "MODE_SAVE_FILE", MODE_SAVE_FILE);
    ClassDB::bind_integer_constant(cls, "Access", "ACCESS_RESOURCES", ACCESS_RESOURCES);
    ClassDB::bind_integer_constant(cls, "Access", "ACCESS_USERDATA", ACCESS_USERDATA);
    ClassDB::bind_integer_constant(cls, "Access", "ACCESS_FILESYSTEM", ACCESS_FILESYSTEM);

    // Names and arguments must agree with the emit_signal calls in _action_pressed and
    // _save_confirm_pressed.
    ClassDB::add_signal(cls, MethodInfo("file_selected", PropertyInfo(Variant::STRING, "path")));
    ClassDB::add_signal(cls, MethodInfo("files_selected", PropertyInfo(Variant::POOL_STRING_ARRAY, "paths")));
    ClassDB::add_signal(cls, MethodInfo("dir_selected", PropertyInfo(Variant::STRING, "dir")));

    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "mode_overrides_title"), "set_mode_overrides_title",
                          "is_mode_overriding_title");
    // The hint lists its labels in the order of the Mode values, as the tables in set_mode do.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM,
                                       "Open File,Open Files,Open Folder,Open Any,Save"),
                          "set_mode", "get_mode");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "access", PROPERTY_HINT_ENUM, "Resources,User data,File system"),
                          "set_access", "get_access");
    ClassDB::add_property(cls, PropertyInfo(Variant::POOL_STRING_ARRAY, "filters"), "set_filters", "get_filters");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "show_hidden_files"), "set_show_hidden_files",
                          "is_showing_hidden_files");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "current_dir", PROPERTY_HINT_DIR, "", 0),
                          "set_current_dir", "get_current_dir");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "current_file", PROPERTY_HINT_FILE, "*", 0),
                          "set_current_file", "get_current_file");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "current_path", PROPERTY_HINT_NONE, "", 0),
                          "set_current_path", "get_current_path");
}
