#ifndef VEXEL_LINE_EDIT_H
#define VEXEL_LINE_EDIT_H

// LineEdit: one line of editable text. The text, the caret and the selection live here with an
// undo history of whole-content snapshots; the view shows the columns from scroll_offset on and
// follows the caret. Pixel measures come from the theme font "font", one advance per character;
// the text's width is cached as an integer, truncated after every addition.
//
// Change notifications: typed characters, Backspace/Delete on one character, clear and undo emit
// "text_changed" at once; range deletions, paste and drop queue one deferred "_text_changed" per
// frame (change_pending). set_text and append_at_cursor never emit it.
//
// Sections of line_edit.cpp: text model, undo, selection, view and pixels, input, clipboard and
// drag, drawing and notifications, bindings.

#include "core/os/input_event.h"
#include "core/templates/list.h"
#include "scene/gui/control.h"

class PopupMenu;
class Timer;

class LineEdit : public Control {
    VXCLASS(LineEdit, Control);

public:
    enum Align : int { ALIGN_LEFT, ALIGN_CENTER, ALIGN_RIGHT, ALIGN_FILL };
    enum MenuItems : int {
        MENU_CUT,
        MENU_COPY,
        MENU_PASTE,
        MENU_CLEAR,
        MENU_SELECT_ALL,
        MENU_UNDO,
        MENU_REDO,
        MENU_MAX,
    };

private:
    struct UndoState {
        int caret_position = 0;
        int scroll_offset = 0;
        int text_width = 0;
        String text;
    };

    Align align = ALIGN_LEFT;
    bool editable = false; // the constructor turns it on through set_editable
    bool secret = false;
    bool change_pending = false; // a deferred _text_changed is due (or a deletion happened outside the tree)
    String text;
    String placeholder_text;
    String translated_placeholder; // what is drawn and measured
    String secret_character = "*"; // always one character
    float placeholder_alpha = 0.6f;
    String ime_text;
    Vector2 ime_selection; // x: start, y: length, inside ime_text
    bool selecting_enabled = true;
    bool deselect_on_focus_loss_enabled = true;
    bool menu_shown = false; // keeps the selection while the focus moves to the context menu
    bool context_menu_enabled = true;
    PopupMenu *menu = nullptr; // owned child: the context menu
    int caret_position = 0; // 0..text length
    int scroll_offset = 0;  // first visible column
    int max_length = 0;     // 0: no limit
    int text_width = 0;     // pixels, see the header comment
    int placeholder_width = 0;
    bool clear_button_enabled = false;
    bool shortcut_keys_enabled = true;
    bool virtual_keyboard_enabled = true;
    bool drag_in_progress = false;   // a viewport drag is under way
    bool drop_caret_visible = false; // a droppable text hovers over the control
    bool middle_mouse_paste_enabled = true;
    Ref<Texture> right_icon;

    struct Selection {
        int from = 0;
        int to = 0;     // one past the last selected column
        int anchor = 0; // the fixed end of a selection that follows the caret
        bool enabled = false;
        bool dragging = false;
        bool word_selected = false;         // made by a double or triple click
        bool drag_pending = false;          // a press landed inside: its text may be dragged
        uint64_t last_double_click_msec = 0; // low 32 bits of the tick count; 0 for none
    } selection;

    List<UndoState> undo_history;                    // oldest first, never empty after construction
    List<UndoState>::Element *undo_position = nullptr; // shown after an undo; null: the newest is current
    int undo_stack_max_size = 1024; // snapshots kept; the text editor's setting

    bool clear_button_pressed = false;
    bool clear_button_hovered = false;
    Timer *blink_timer = nullptr; // owned child
    bool expand_to_text_length = false;
    bool caret_blink = false;
    bool draw_caret = true;
    bool window_focused = true;

    CharType _secret_char() const { return secret_character.empty() ? 0 : secret_character[0]; }
    // The character shown at p_column: the secret character in secret mode.
    CharType _shown_char(int p_column) const { return secret ? _secret_char() : text[p_column]; }
    int _advance(const Ref<Font> &p_font, char32_t p_char, char32_t p_next = 0) const;
    // The icon at the right end: the clear button while it shows, else right_icon, else none.
    bool _is_clear_button_shown() const { return clear_button_enabled && editable && !text.empty(); }
    Ref<Texture> _right_end_icon() const;
    int _alignment_start() const;
    void _follow_caret();
    void _queue_text_changed(); // the deferred change rule
    void _restore_state(const UndoState &p_state);
    int _word_left(int p_column) const;
    int _word_right(int p_column) const;
    void _select_word_at_caret();
    void _mouse_button(const InputEventMouseButton *p_button);
    void _mouse_motion(const InputEventMouseMotion *p_motion);
    void _key(const InputEventKey *p_key);
    void _shift_before(bool p_shift);
    void _shift_after(bool p_shift);
    void _draw();
    bool _primary_clipboard() const;
    // Opens the menu at p_position (local), Undo and Redo enabled as the history allows.
    void _open_context_menu(const Point2 &p_position);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // -- Text model.
    void set_text(const String &p_text);
    String get_text() const { return text; }
    void append_at_cursor(const String &p_text);
    void delete_char_at_cursor();
    void delete_text(int p_from_column, int p_to_column);
    void delete_selection();
    void clear();
    void _text_changed();

    void recompute_text_width();
    void recompute_placeholder_width();
    void reset_content();
    void push_undo_state();
    void emit_text_changed();
    bool has_undo() const;
    bool has_redo() const;
    void undo();
    void redo();
    int get_undo_history_size() const { return undo_history.size(); }
    int get_text_width() const { return text_width; }
    int get_placeholder_width() const { return placeholder_width; }

    // -- Selection.
    void select(int p_from = 0, int p_to = -1);
    void select_all();
    void deselect();
    bool has_selection() const { return selection.enabled; }
    int get_selection_from_column() const;
    int get_selection_to_column() const;
    void extend_selection_to_caret();

    // -- Caret, view and pixels.
    void set_cursor_position(int p_position);
    int get_cursor_position() const { return caret_position; }
    int get_scroll_offset() const { return scroll_offset; }
    void set_caret_at_pixel(int p_x);
    int caret_pixel_offset() const;
    bool is_over_clear_button(const Point2 &p_pos) const;
    Size2 get_minimum_size() const override;

    // -- Settings.
    void set_max_length(int p_max_length);
    int get_max_length() const { return max_length; }
    void set_secret(bool p_secret);
    bool is_secret() const { return secret; }
    void set_secret_character(const String &p_string);
    String get_secret_character() const { return secret_character; }
    void set_placeholder(const String &p_text);
    String get_placeholder() const { return placeholder_text; }
    void set_placeholder_alpha(float p_alpha);
    float get_placeholder_alpha() const { return placeholder_alpha; }
    void set_editable(bool p_editable);
    bool is_editable() const { return editable; }
    void set_align(Align p_align);
    Align get_align() const { return align; }
    void set_expand_to_text_length(bool p_enabled);
    bool get_expand_to_text_length() const { return expand_to_text_length; }
    void set_right_icon(const Ref<Texture> &p_icon);
    Ref<Texture> get_right_icon() const { return right_icon; }
    void set_clear_button_enabled(bool p_enabled);
    bool is_clear_button_enabled() const { return clear_button_enabled; }
    void set_context_menu_enabled(bool p_enabled) { context_menu_enabled = p_enabled; }
    bool is_context_menu_enabled() const { return context_menu_enabled; }
    void set_virtual_keyboard_enabled(bool p_enabled) { virtual_keyboard_enabled = p_enabled; }
    bool is_virtual_keyboard_enabled() const { return virtual_keyboard_enabled; }
    void set_middle_mouse_paste_enabled(bool p_enabled) { middle_mouse_paste_enabled = p_enabled; }
    bool is_middle_mouse_paste_enabled() const { return middle_mouse_paste_enabled; }
    void set_shortcut_keys_enabled(bool p_enabled);
    bool is_shortcut_keys_enabled() const { return shortcut_keys_enabled; }
    void set_selecting_enabled(bool p_enabled);
    bool is_selecting_enabled() const { return selecting_enabled; }
    void set_deselect_on_focus_loss_enabled(bool p_enabled);
    bool is_deselect_on_focus_loss_enabled() const { return deselect_on_focus_loss_enabled; }

    // -- Caret blinking.
    void cursor_set_blink_enabled(bool p_enabled);
    bool cursor_get_blink_enabled() const { return caret_blink; }
    void cursor_set_blink_speed(float p_speed);
    float cursor_get_blink_speed() const;
    void restart_caret_blink();
    void _toggle_draw_caret();
    bool is_caret_drawn() const { return draw_caret; }
    void _editor_settings_changed() {}

    // -- Input, clipboard, context-menu actions, drag and drop.
    void _gui_input(Ref<InputEvent> p_event);
    void copy_selection();
    void cut_selection();
    void paste_clipboard();
    void request_virtual_keyboard();
    void menu_option(int p_option);
    // Refills the menu for the current flags; items a script added go.
    void rebuild_context_menu();
    PopupMenu *get_menu() const { return menu; }
    bool is_text_field() const override { return true; }
    CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const override;
    Variant get_drag_data(const Point2 &p_pos) override;
    bool can_drop_data(const Point2 &p_pos, const Variant &p_data) override;
    void drop_data(const Point2 &p_pos, const Variant &p_data) override;

    LineEdit();
    ~LineEdit() override;
};

VARIANT_ENUM_CAST(LineEdit::Align);

#endif // VEXEL_LINE_EDIT_H
