#ifndef VEXEL_FILE_DIALOG_H
#define VEXEL_FILE_DIALOG_H

// FileDialog: a confirmation dialog that browses the project, the user data folder or the whole
// file system through one DirAccess cursor and reports a chosen file, files or folder through its
// signals. It never opens or writes the files it reports; it lists folders, moves between them and
// makes new ones. In the resources and user kinds every path it reports or enters stays under
// "res://" or "user://": typed names are bare names, and ".." never climbs above the root.

#include "core/io/dir_access.h"
#include "scene/gui/dialogs.h"

class HBoxContainer;
class LineEdit;
class OptionButton;
class ToolButton;
class Tree;
class VBoxContainer;

class FileDialog : public ConfirmationDialog {
    VXCLASS(FileDialog, ConfirmationDialog);

public:
    enum Mode : int {
        MODE_OPEN_FILE = 0,
        MODE_OPEN_FILES = 1,
        MODE_OPEN_DIR = 2,
        MODE_OPEN_ANY = 3,
        MODE_SAVE_FILE = 4,
    };
    enum Access : int {
        ACCESS_RESOURCES = 0,
        ACCESS_USERDATA = 1,
        ACCESS_FILESYSTEM = 2,
    };

private:
    Mode mode = MODE_SAVE_FILE;
    Access access = ACCESS_RESOURCES;
    DirAccessRef dir_access;
    Vector<String> filters;
    bool show_hidden_files = false;
    bool mode_overrides_title = true;
    bool invalidated = true;
    // The path that the overwrite question is about, exactly as _action_pressed checked it.
    String pending_save_path;

    VBoxContainer *vbox = nullptr;
    ToolButton *go_up_button = nullptr;
    ToolButton *refresh_button = nullptr;
    ToolButton *show_hidden_button = nullptr;
    OptionButton *drives_option = nullptr;
    HBoxContainer *drives_container = nullptr;
    HBoxContainer *shortcuts_container = nullptr;
    LineEdit *dir_edit = nullptr;
    Button *make_dir_button = nullptr;
    Tree *tree = nullptr;
    HBoxContainer *file_box = nullptr;
    LineEdit *file_edit = nullptr;
    OptionButton *filter_option = nullptr;
    ConfirmationDialog *overwrite_confirm_dialog = nullptr;
    ConfirmationDialog *make_dir_dialog = nullptr;
    LineEdit *make_dir_name_edit = nullptr;
    AcceptDialog *make_dir_error_dialog = nullptr;
    AcceptDialog *extension_error_dialog = nullptr;

    // "res://" or "user://" for the confined kinds, empty for the file system.
    String _root() const;
    // p_path ("." and ".." resolved) in r_path when it lies under p_root; false when it names
    // another root or a drive, or climbs above p_root.
    static bool _resolve_under(const String &p_root, const String &p_path, String &r_path);
    // A single name: not empty, not "." or "..", no separator and no drive colon.
    static bool _is_bare_name(const String &p_name);
    // p_dir (relative to the current folder) as the cursor should enter it; false when it leaves
    // the root of a confined kind.
    bool _confined_dir(const String &p_dir, String &r_dir);
    // The patterns of filter p_index: its pattern part cut at ",", each trimmed.
    Vector<String> _filter_patterns(int p_index) const;
    // The patterns the filter selector stands for in the listing.
    Vector<String> _selected_patterns() const;
    // The save-name check: true to accept (r_path may gain the filter's extension).
    bool _check_save_name(String &r_path);

    void _update_drives(bool p_select_current);
    bool _is_ok_disabled();

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void _post_popup() override;

public:
    void update_filters();

    void _unhandled_input(const Ref<InputEvent> &p_event);
    void _tree_multi_selected(Object *p_item, int p_column, bool p_selected);
    void _tree_selected();
    void _tree_item_activated();
    void _dir_entered(const String &p_dir);
    void _file_entered(const String &p_text);
    void _action_pressed();
    void _cancel_pressed();
    void _filter_selected(int p_index);
    void _save_confirm_pressed();
    void _select_drive(int p_index);
    void _make_dir();
    void _make_dir_confirm();
    void _update_file_name();
    void _update_file_list();
    void _update_dir();
    void _go_up();

    void clear_filters();
    void add_filter(const String &p_filter);
    void set_filters(const Vector<String> &p_filters);
    Vector<String> get_filters() const { return filters; }

    String get_current_dir() const;
    String get_current_file() const;
    String get_current_path() const;
    void set_current_dir(const String &p_dir);
    void set_current_file(const String &p_file);
    void set_current_path(const String &p_path);

    void set_mode_overrides_title(bool p_enabled) { mode_overrides_title = p_enabled; }
    bool is_mode_overriding_title() const { return mode_overrides_title; }
    void set_mode(Mode p_mode);
    Mode get_mode() const { return mode; }
    void set_access(Access p_access);
    Access get_access() const { return access; }
    void set_show_hidden_files(bool p_show);
    bool is_showing_hidden_files() const { return show_hidden_files; }

    VBoxContainer *get_vbox() const { return vbox; }
    LineEdit *get_line_edit() const { return file_edit; }
    Tree *get_tree_control() const { return tree; }
    LineEdit *get_dir_edit() const { return dir_edit; }
    OptionButton *get_filter_option() const { return filter_option; }
    Button *get_make_dir_button() const { return make_dir_button; }
    HBoxContainer *get_file_box() const { return file_box; }
    ToolButton *get_go_up_button() const { return go_up_button; }
    ToolButton *get_refresh_button() const { return refresh_button; }
    ToolButton *get_show_hidden_button() const { return show_hidden_button; }
    ConfirmationDialog *get_overwrite_confirm_dialog() const { return overwrite_confirm_dialog; }
    ConfirmationDialog *get_make_dir_dialog() const { return make_dir_dialog; }
    LineEdit *get_make_dir_name_edit() const { return make_dir_name_edit; }
    AcceptDialog *get_make_dir_error_dialog() const { return make_dir_error_dialog; }
    AcceptDialog *get_extension_error_dialog() const { return extension_error_dialog; }
    bool is_invalidated() const { return invalidated; }

    void deselect_items();
    void invalidate();

    FileDialog();
    ~FileDialog() override;
};

VARIANT_ENUM_CAST(FileDialog::Mode);
VARIANT_ENUM_CAST(FileDialog::Access);

#endif // VEXEL_FILE_DIALOG_H
