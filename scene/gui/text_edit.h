#ifndef VEXEL_TEXT_EDIT_H
#define VEXEL_TEXT_EDIT_H

// TextEdit: the multi-line text editor. The lines live in a LineStore with per-line caches (pixel
// width, wrap count, colour-region symbol positions) and markers (breakpoint, bookmark, hidden,
// safe). Every change of the text goes through _base_insert_text / _base_remove_text; the
// recording wrappers also write the change into the undo history, merging runs of typing and of
// backspacing into one step. "text_changed" and "cursor_changed" are deferred: one call per batch
// of changes is queued on the message queue.
//
// The class is split over three sources:
//   text_edit.cpp        line storage, editing and undo, search, caret and selection, settings,
//                        syntax colouring, construction and the theme cache;
//   text_edit_view.cpp   wrapping and geometry, folding and markers, caret blink, notifications and
//                        drawing, scroll bars, minimap;
//   text_edit_input.cpp  clipboard and context menu, mouse and keyboard input, completion, the
//                        script interface.

#include "core/string/ustring.h"
#include "core/templates/hash_map.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/templates/relocation.h"
#include "core/templates/set.h"
#include "core/templates/vector.h"
#include "core/variant/variant.h"
#include "core/object/object_liveness.h"
#include "scene/gui/control.h"
#include "scene/gui/owned_scroll_bars.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

class HScrollBar;
class PopupMenu;
class Timer;
class VScrollBar;
class InputEvent;
class InputEventKey;
class InputEventMouseButton;
class InputEventMouseMotion;

class TextEdit : public Control {
    VXCLASS(TextEdit, Control);

public:
    enum SearchFlags : int {
        SEARCH_MATCH_CASE = 1,
        SEARCH_WHOLE_WORDS = 2,
        SEARCH_BACKWARDS = 4,
    };
    enum SearchResult : int {
        SEARCH_RESULT_COLUMN = 0,
        SEARCH_RESULT_LINE = 1,
    };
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
    // Gesture that is extending the selection (selection.mode).
    enum SelectionMode : int {
        SELECT_NONE = 0,
        SELECT_SHIFT = 1,   // keyboard or select-all
        SELECT_POINTER = 2, // dragging after a click
        SELECT_WORD = 3,    // dragging after a double click
        SELECT_LINE = 4,    // dragging after a triple click
    };

    // A span coloured from begin_symbol to end_symbol (or to the line end).
    struct ColorRegion {
        Color color = Color(0, 0, 0, 1);
        String begin_symbol;
        String end_symbol;
        bool line_only = true; // asked for, or end_symbol empty
        bool symmetric = true; // begin_symbol == end_symbol
    };

    // Where a colour region's begin or end symbol was found in a line.
    struct RegionHit {
        int region = -1;     // index into the editor's colour regions
        bool is_end = false; // the end symbol matched (else the begin symbol)
    };

    struct ColumnColor {
        Color color;
    };
    // Column -> colour from that column on; entries only where the colour changes.
    typedef Map<int, ColumnColor> ColorMap;

    // The lines of the text with their caches and markers. Never empty while the editor exists.
    // Index-guarded operations report the engine's index error and return their fallback.
    class LineStore {
    public:
        struct LineEntry {
            // Full ints: a 24-bit field would wrap for very long lines. -1 marks a stale cache.
            int width_cache = -1;       // pixels; stale also means region_hits is stale
            int wrap_amount_cache = -1; // extra rows at the current wrap width
            // The store's width_query_stamp when an edit measured the width before anyone asked
            // for it; 0 once read. A font change makes such widths stale again, so they come out
            // as if measured when first asked for.
            uint32_t unread_width_stamp = 0;
            bool breakpoint = false;
            bool bookmark = false;
            bool hidden = false;
            bool safe = false;
            Map<int, RegionHit> region_hits; // column -> symbol found there
            String content;                  // without any line break
        };

    private:
        const Vector<ColorRegion> *color_regions = nullptr; // the editor's list; not owned
        // A gap buffer: the lines before gap_begin, unused empty entries up to gap_end, then the
        // rest. Line breaks typed near each other move few entries, however long the text is.
        mutable Vector<LineEntry> entries;
        int gap_begin = 0;
        int gap_end = 0;
        Ref<Font> font;
        int indent_size = 4;
        int breakpoint_count = 0; // lines with the breakpoint flag; lets edits skip the scan
        // How many shown (not hidden) lines have each width, kept up to date by the edits so that
        // the scroll bars find the widest line without a scan of every line. While valid, every
        // shown line has its width cached. A font, tab size or cache reset makes the next query
        // scan them all.
        mutable Map<int, int> shown_width_counts; // pixels -> shown lines that wide; no 0 counts
        mutable bool widest_valid = false;        // false: the next get_widest_line_width() scans
        mutable uint32_t width_query_stamp = 1; // bumped by each get_widest_line_width(); never 0

        int _physical(int p_line) const { return p_line < gap_begin ? p_line : p_line + (gap_end - gap_begin); }
        const LineEntry &_entry(int p_line) const { return entries.ptr()[_physical(p_line)]; }
        LineEntry &_entry_w(int p_line) const { return const_cast<LineEntry *>(entries.ptr())[_physical(p_line)]; }
        bool _move_gap(int p_at);
        bool _reserve_gap(int p_count);
        void _rebuild_line_cache(int p_line) const;
        void _forget_width(const LineEntry &p_entry); // before a shown line changes or goes
        void _note_width(int p_line);                 // after a shown line changed or came

    public:
        LineStore() = default;
        LineStore(const LineStore &) = delete; // shares no lines: writes go through to its own
        LineStore &operator=(const LineStore &) = delete;

        void set_color_regions(const Vector<ColorRegion> *p_regions) { color_regions = p_regions; }
        void set_font(const Ref<Font> &p_font);
        const Ref<Font> &get_font() const { return font; }
        void set_indent_size(int p_size); // at least 1
        int get_indent_size() const { return indent_size; }

        int size() const { return entries.size() - (gap_end - gap_begin); }
        // The caller checks the index.
        const String &operator[](int p_line) const { return _entry(p_line).content; }

        void insert(int p_at, const String &p_content);
        // Inserts p_contents[p_first..] before p_at.
        void insert_lines(int p_at, const Vector<String> &p_contents, int p_first = 0);
        void remove(int p_line);
        void remove_lines(int p_from, int p_count);
        void set(int p_line, const String &p_content);
        void clear();

        int get_line_width(int p_line) const;                               // -1 on a bad index
        int get_widest_line_width() const; // pixels; 0 when every line is hidden
        const Map<int, RegionHit> &get_color_region_info(int p_line) const; // empty on a bad index
        int get_line_wrap_amount(int p_line) const;                         // -1 on a bad index
        void set_line_wrap_amount(int p_line, int p_amount);
        void reset_line_widths();
        void reset_wrap_counts();

        // Markers; the caller checks the index.
        void set_breakpoint(int p_line, bool p_breakpoint);
        bool is_breakpoint(int p_line) const { return _entry(p_line).breakpoint; }
        int get_breakpoint_count() const { return breakpoint_count; }
        void set_bookmark(int p_line, bool p_bookmark) { _entry_w(p_line).bookmark = p_bookmark; }
        bool is_bookmark(int p_line) const { return _entry(p_line).bookmark; }
        void set_hidden(int p_line, bool p_hidden);
        bool is_hidden(int p_line) const { return _entry(p_line).hidden; }
        void set_safe(int p_line, bool p_safe) { _entry_w(p_line).safe = p_safe; }
        bool is_safe(int p_line) const { return _entry(p_line).safe; }
    };

    // One recorded change of the undo history.
    struct TextOperation {
        enum Type : int { TYPE_NONE, TYPE_INSERT, TYPE_REMOVE };
        Type type = TYPE_NONE;
        int from_line = 0;
        int from_column = 0;
        int to_line = 0; // insert: right after the inserted text; removal: end of the range
        int to_column = 0;
        String text; // inserted or removed, line breaks as "\n"
        uint32_t prev_version = 0;
        uint32_t version = 0;
        bool opens_group = false;  // first of several operations undone as one step
        bool closes_group = false; // last of such a group
    };

    struct CompletionOption {
        int kind = 9; // set by whoever fills the options; 9 is the empty option
        String display;
        String insert_text;
        Ref<Texture> icon;
        Variant default_value;
    };

    struct IntRect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // Per drawn line, as last drawn: y of its first row and the first and last column drawn per row.
    struct DrawnLine {
        int top_y = 0;
        Vector<int> first_visible_columns;
        Vector<int> last_visible_columns;
    };

private:
    // -- Caret and selection.
    struct Cursor {
        int preferred_x = 0; // pixel x within the row, kept for vertical moves
        int line = 0;
        int column = 0;      // 0..line length
        int scroll_x = 0;    // horizontal scroll in pixels
        int scroll_line = 0; // first visible line; readers clamp it
        int scroll_wrap = 0; // first visible wrap row of scroll_line
    } cursor;

    struct Selection {
        SelectionMode mode = SELECT_NONE;
        int anchor_line = 0; // fixed end of a gesture
        int anchor_column = 0;
        int word_begin = 0; // word chosen by a double click, end exclusive
        int word_end = 0;
        int word_origin = 0;
        bool selecting_text = false;
        bool active = false; // a non-empty selection exists
        int from_line = 0;   // ordered range, end exclusive
        int from_column = 0;
        int to_line = 0;
        int to_column = 0;
        bool shift_anchor_left = false; // the range was given start first
        bool drag_attempt = false;      // the selected text itself is being dragged
    } selection;

    // -- Theme cache, filled by _update_caches.
    struct Cache {
        Ref<Texture> tab_icon;
        Ref<Texture> space_icon;
        Ref<Texture> can_fold_icon;
        Ref<Texture> folded_icon;
        Ref<Texture> folded_eol_icon;
        Ref<StyleBox> style_normal;
        Ref<StyleBox> style_focus;
        Ref<StyleBox> style_readonly;
        Ref<Font> font;
        Color completion_selected_color = Color(0, 0, 0, 1);
        Color completion_existing_color = Color(0, 0, 0, 1);
        Color completion_font_color = Color(0, 0, 0, 1);
        Color caret_color = Color(0, 0, 0, 1);
        Color caret_background_color = Color(0, 0, 0, 1);
        Color line_number_color = Color(0, 0, 0, 1);
        Color safe_line_number_color = Color(0, 0, 0, 1);
        Color font_color = Color(0, 0, 0, 1);
        Color font_color_selected = Color(0, 0, 0, 1);
        Color font_color_readonly = Color(0, 0, 0, 1);
        Color function_color = Color(0, 0, 0, 1);
        Color member_variable_color = Color(0, 0, 0, 1);
        Color number_color = Color(0, 0, 0, 1);
        Color selection_color = Color(0, 0, 0, 1);
        Color mark_color = Color(0, 0, 0, 1);
        Color current_line_color = Color(0, 0, 0, 1);
        Color bookmark_color = Color(0, 0, 0, 1);
        Color breakpoint_color = Color(0, 0, 0, 1);
        Color code_folding_color = Color(0, 0, 0, 1);
        Color brace_mismatch_color = Color(0, 0, 0, 1);
        Color word_highlighted_color = Color(0, 0, 0, 1);
        Color search_result_color = Color(0, 0, 0, 1);
        Color search_result_border_color = Color(0, 0, 0, 1);
        Color symbol_color = Color(0, 0, 0, 1);
        Color background_color = Color(0, 0, 0, 1);
        int row_height = 1;   // font height + line_spacing
        int line_spacing = 1; // pixels between rows
        // Gutter and minimap widths as computed by the last draw.
        int number_strip_width = 1;
        int marker_strip_width = 0;
        int fold_strip_width = 0;
        int minimap_strip_width = 0;
    } cache;

    // -- Text, undo and completion.
    LineStore text;
    uint32_t version = 0;
    uint32_t saved_version = 0;
    List<TextOperation> undo_stack; // oldest first
    // null: nothing undone; otherwise the first undone operation (the next to redo).
    List<TextOperation>::Element *undo_stack_pos = nullptr;
    TextOperation current_op; // being accumulated, not yet in undo_stack; TYPE_NONE when none
    int undo_stack_max_size = 1024;
    bool next_op_opens_group = false; // the next pushed operation opens a group
    bool complex_operation_open = false;
    uint64_t complex_operation_mark = 0; // undo_push_count when the complex operation began
    uint64_t undo_push_count = 0;        // operations ever pushed
    uint64_t undo_history_serial = 0;    // bumped when operations leave the history
    bool text_being_set = false;         // set_text / Clear: no text_changed, no idle restart
    bool text_changed_pending = false;
    bool cursor_changed_pending = false;
    String ime_pending_text;
    Vector2 ime_pending_selection; // x: first character, y: count

    Set<String> completion_prefixes;
    bool completion_enabled = false;
    bool completion_active = false;
    bool completion_forced = false;
    Vector<CompletionOption> completion_sources;
    Vector<CompletionOption> completion_options;
    CompletionOption completion_current;
    String completion_base;
    int completion_index = 0;
    IntRect completion_rect;
    int completion_line_ofs = 0;
    String completion_hint;

    // -- Syntax colouring.
    bool syntax_coloring = false;
    HashMap<String, Color> keyword_colors;
    int keyword_max_length = 0; // longest keyword added since the last clear_colors
    HashMap<String, Color> member_keywords;
    Vector<ColorRegion> color_regions;
    mutable Map<int, ColorMap> line_color_cache;
    mutable Map<int, int> region_state_cache; // region open at the line's start, -1 for none

    // -- Options and state.
    bool readonly = true; // the constructor switches it off through set_readonly
    int indent_size = 4;
    bool caret_blink_enabled = false;
    bool draw_caret = true;
    bool window_focused = true;
    bool block_caret = false;
    bool right_click_moves_caret = true;
    bool wrap_enabled = false;
    int wrap_width = 0;         // pixels available to a row's text
    int wrap_right_margin = 10; // pixels kept free right of wrapped text
    bool first_draw_pending = true;
    bool setting_cursor_line = false; // re-entrancy guard of cursor_set_line
    bool draw_tabs = false;
    bool draw_spaces = false;
    bool override_selected_font_color = false;
    bool line_numbers = false;
    bool draw_bookmark_gutter = false;
    bool draw_breakpoint_gutter = false;
    int breakpoint_gutter_width = 0;
    bool draw_fold_gutter = false;
    int fold_gutter_width = 0;
    bool hiding_enabled = false;
    bool minimap_draw = false;
    int minimap_width = 80;
    Vector2 minimap_cell_size = Vector2(1, 2);
    int minimap_line_gap = 1;
    bool highlight_all_occurrences = false;
    bool highlight_current_line = false;
    String cut_copy_line; // whole line put on the clipboard by cut or copy without a selection
    bool overtype_mode = false;
    bool smooth_scroll_enabled = false;
    bool scroll_animating = false;
    float scroll_target = 0;   // rows
    float v_scroll_speed = 80; // rows per second
    bool dragging_selection = false;
    bool minimap_hovered = false;
    bool minimap_dragging = false;
    bool minimap_drag_armed = false;
    bool minimap_fast_scroll = false;
    double minimap_scroll_ratio = 0;
    double minimap_scroll_click_pos = 0;
    uint64_t last_dblclk = 0; // low 32 bits of the millisecond clock; 0 after a triple click
    Vector2 last_dblclk_pos;
    bool updating_scroll_bars = false;
    String search_text;
    bool selecting_enabled = true;
    bool deselect_on_focus_loss_enabled = true;
    bool drag_and_drop_selection_enabled = true;
    bool context_menu_shown = false;
    bool context_menu_enabled = true;
    bool shortcut_keys_enabled = true;
    bool virtual_keyboard_enabled = true;
    bool middle_mouse_paste_enabled = true;
    bool drag_in_progress = false;
    bool drop_caret_visible = false;
    Map<int, DrawnLine> drawn_line_cache;

    // Owned children, in the order they are added. A bar that a script frees or takes is
    // replaced at once. The timers and the menu (which get_menu hands out) are held with their
    // ids: one that a script frees counts as absent from then on, and what it served stops.
    OwnedScrollBars bars{this, "_adopt_scroll_bars"};
    CheckedPtr<Timer> caret_blink_timer;
    CheckedPtr<Timer> idle_detect_timer;     // one-shot; its timeout closes the pending undo step
    CheckedPtr<Timer> click_selection_timer; // repeats the drag step while the button is held
    CheckedPtr<PopupMenu> menu;

    // -- Editing primitives (text_edit.cpp).
    void _queue_text_changed();
    // Emits breakpoint_toggled for each line; false when a handler freed the editor.
    bool _emit_breakpoints_toggled(const Vector<int> &p_lines);
    void _indent_line_range(int &r_first, int &r_last, int &r_shift) const;
    void _pointer_line_column(int &r_line, int &r_column) const;
    void _restart_click_selection_timer();
    void _queue_cursor_changed();
    void _restart_idle_timer();
    void _clear_redo_tail();
    void _do_text_op(const TextOperation &p_op, bool p_reverse);
    void _insert_at_cursor(const String &p_text);
    // Moves the start of the history forward while it holds more than undo_stack_max_size.
    void _trim_undo_stack();

    // -- View: wrapping, folding, drawing, scrolling, minimap (text_edit_view.cpp).
    void _draw();
    void _draw_minimap(int p_text_right, int p_rows_to_draw, int p_first_line);
    // Fits the bars to the text. False when a handler of their changes freed the editor.
    [[nodiscard]] bool _update_scrollbars();
    void _smooth_scroll_step(float p_delta);
    void _drag_cleanup();
    Point2 caret_draw_pos; // where the last draw put the caret; the input method follows it
    struct RowPainter; // what one draw shares between its rows
    int _tab_width() const;
    // Pixels p_char takes at pixel p_px of its row; p_next drives kerning.
    int _char_advance(CharType p_char, CharType p_next, int p_px) const;
    // Shift of a wrapped line's continuation rows: its indent, or 0 when that fills a row.
    int _wrap_indent_offset(int p_line) const;
    // First column of each row of a wrapping line; refills its wrap count. The caller checks p_line.
    Vector<int> _wrap_row_starts(int p_line) const;
    // column_at_pixel and pixel_at_column over p_string[p_from, p_to).
    int _column_at_pixel(int p_px, const String &p_string, int p_from, int p_to) const;
    int _pixel_at_column(int p_column, const String &p_string, int p_from, int p_to) const;
    int _last_fully_visible_row(int &r_wrap_index) const;
    int _visible_text_width() const;
    void _follow_caret_horizontally();
    void _start_smooth_scroll();
    void _stop_smooth_scroll();
    bool _is_line_blank(int p_line) const;
    void _drag_ended();
    void _focus_entered();
    void _focus_exited();
    void _draw_rows(RowPainter &p, int p_first_line, int p_rows_to_draw, int p_line_number_digits);
    void _draw_gutters(RowPainter &p, int p_line, int p_row_top, int p_line_number_digits);
    void _draw_caret_at(RowPainter &p, int p_text_x, int &r_pen_x, int p_row_top, int p_caret_width,
                        const Color &p_color);
    void _draw_row_characters(RowPainter &p, int p_line, int p_row, const String &p_row_text, int p_row_start,
                              int p_text_x, int p_wrap_indent, int p_row_top, bool p_folded_end, Color &r_color,
                              const ColorMap &p_color_map, int &r_first_drawn, int &r_last_drawn);
    // The first line the minimap shows and the y of its view box.
    int _minimap_first_line(int p_first_line, int p_rows_to_draw, int &r_view_box_y) const;

    // -- Input: clipboard, keys, completion, script interface (text_edit_input.cpp).
    // What one key press carries through its handling.
    struct KeyState {
        bool had_selection = false; // a selection was active when the key arrived
        bool complex_open = false;  // the selection pre-handling opened an undo group
    };
    // Mouse buttons; false when the handler is to stop at once.
    bool _mouse_button_input(const InputEventMouseButton *p_mb);
    bool _completion_box_mouse_input(const InputEventMouseButton *p_mb);
    bool _left_press(const InputEventMouseButton *p_mb);
    void _shift_click(int p_prev_line, int p_prev_column);
    void _minimap_press(const Point2 &p_mouse);
    void _right_press(const InputEventMouseButton *p_mb);
    void _mouse_motion_input(const InputEventMouseMotion *p_mm);
    void _popup_context_menu(const Point2 &p_position);
    void _key_input(const Ref<InputEventKey> &p_key);
    // True when an open completion box took the key.
    bool _completion_box_key_input(const InputEventKey *p_key);
    // True when the key's work ended with the selection.
    bool _selection_key_input(const InputEventKey *p_key, KeyState &r_state);
    void _key_dispatch(const InputEventKey *p_key, KeyState &r_state);
    void _type_key(const InputEventKey *p_key, KeyState &r_state);
    void _command_letter(const InputEventKey *p_key);
    void _delete_key(const InputEventKey *p_key, KeyState &r_state);
    void _delete_word_backwards();
    void _delete_word_forwards();
    void _enter_key(bool p_command, bool p_shift);
    void _unindent_caret_line();
    bool _horizontal_key_begin(const InputEventKey *p_key, KeyState &r_state, bool p_left);
    void _left_key(const InputEventKey *p_key, KeyState &r_state);
    void _right_key(const InputEventKey *p_key, KeyState &r_state);
    void _vertical_key(const InputEventKey *p_key, KeyState &r_state, bool p_up);
    void _home_end_key(const InputEventKey *p_key, bool p_home);
    void _page_key(const InputEventKey *p_key, bool p_up);
    void _menu_key();
    int _row_start_column(int p_line, int p_row) const;
    void _delete_selection();
    void _begin_shift_selection();
    void _end_shift_selection();

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void on_child_removed(Node *p_child) override;
    // The two project settings the class defines; run by the registration.
    static void _define_project_settings();

public:
    // -- Line storage, editing and undo.
    // Insert and remove without recording; false (reported) when refused. Breakpoints that change
    // lines are announced first, synchronously.
    bool _base_insert_text(int p_line, int p_char, const String &p_text, int &r_end_line, int &r_end_column);
    bool _base_remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column);
    String _base_get_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) const;
    void _insert_text_undoable(int p_line, int p_column, const String &p_text, int *r_end_line = nullptr,
                               int *r_end_column = nullptr);
    void _remove_text_undoable(int p_from_line, int p_from_column, int p_to_line, int p_to_column);
    void _invalidate_from_line(int p_line);
    void _push_current_op();
    void begin_complex_operation();
    void end_complex_operation();
    void undo();
    void redo();
    bool has_undo() const;
    bool has_redo() const;
    void clear_undo_history();
    void set_text(const String &p_text);
    String get_text() const;
    String get_line(int p_line) const;
    int get_line_count() const;
    void set_line(int p_line, const String &p_text);
    void insert_text_at_cursor(const String &p_text);
    void clear_text();
    void increase_indent();
    void decrease_indent();
    void backspace_at_cursor();
    void _text_changed_emit();
    void _cursor_changed_emit();
    // Read-only access for the view and input code and for tests.
    const LineStore &get_line_store() const { return text; }
    const List<TextOperation> &get_undo_stack() const { return undo_stack; }
    const TextOperation &get_current_op() const { return current_op; }
    int get_undo_stack_max_size() const { return undo_stack_max_size; }
    bool is_undo_position_set() const { return undo_stack_pos != nullptr; }
    uint32_t get_version() const { return version; }
    uint32_t get_saved_version() const { return saved_version; }
    Timer *get_idle_detect_timer() const { return idle_detect_timer.get(); }

    // -- Search.
    PoolIntArray search(const String &p_key, uint32_t p_search_flags, int p_from_line, int p_from_column) const;

    // -- Caret and selection.
    void cursor_set_line(int p_line, bool p_follow = true, bool p_allow_hidden = true, int p_wrap_index = 0);
    void cursor_set_column(int p_column, bool p_follow = true);
    int cursor_get_line() const { return cursor.line; }
    int cursor_get_column() const { return cursor.column; }
    void select(int p_from_line, int p_from_column, int p_to_line, int p_to_column);
    void select_all();
    void deselect();
    bool is_selection_active() const { return selection.active; }
    int get_selection_from_line() const;
    int get_selection_from_column() const;
    int get_selection_to_line() const;
    int get_selection_to_column() const;
    String get_selection_text() const;
    String get_word_under_cursor() const;
    SelectionMode get_selection_mode() const { return selection.mode; }
    void start_drag_selection();
    void extend_selection_by_word();
    void extend_selection_by_line();
    void _click_selection_held();
    void scroll_up_one_line();
    void finish_shift_selection();

    // -- Syntax colouring.
    void add_keyword_color(const String &p_keyword, const Color &p_color);
    bool has_keyword_color(const String &p_keyword) const;
    Color get_keyword_color(const String &p_keyword) const;
    void add_color_region(const String &p_begin_key, const String &p_end_key, const Color &p_color,
                          bool p_line_only = false);
    void clear_colors();
    void set_syntax_coloring(bool p_enabled);
    bool is_syntax_coloring_enabled() const { return syntax_coloring; }
    // The colour map of a line, computed on first use and cached until the line or the rules change.
    const ColorMap &get_line_color_map(int p_line) const;
    int region_open_at_line_start(int p_line) const;
    ColorRegion region_at(int p_index) const;
    const Vector<ColorRegion> &get_color_regions() const { return color_regions; }

    // -- Settings and simple queries.
    void set_readonly(bool p_readonly);
    bool is_readonly() const { return readonly; }
    void set_highlight_current_line(bool p_enabled);
    bool is_highlight_current_line_enabled() const { return highlight_current_line; }
    void set_show_line_numbers(bool p_enabled);
    bool is_show_line_numbers_enabled() const { return line_numbers; }
    void set_draw_tabs(bool p_enabled);
    bool is_drawing_tabs() const { return draw_tabs; }
    void set_draw_spaces(bool p_enabled) { draw_spaces = p_enabled; }
    bool is_drawing_spaces() const { return draw_spaces; }
    void set_bookmark_gutter_enabled(bool p_enabled);
    bool is_bookmark_gutter_enabled() const { return draw_bookmark_gutter; }
    void set_breakpoint_gutter_enabled(bool p_enabled);
    bool is_breakpoint_gutter_enabled() const { return draw_breakpoint_gutter; }
    void set_draw_fold_gutter(bool p_enabled);
    bool is_drawing_fold_gutter() const { return draw_fold_gutter; }
    void set_highlight_all_occurrences(bool p_enabled);
    bool is_highlight_all_occurrences_enabled() const { return highlight_all_occurrences; }
    void set_override_selected_font_color(bool p_enabled) { override_selected_font_color = p_enabled; }
    bool is_overriding_selected_font_color() const { return override_selected_font_color; }
    void set_context_menu_enabled(bool p_enabled) { context_menu_enabled = p_enabled; }
    bool is_context_menu_enabled() const { return context_menu_enabled; }
    void set_shortcut_keys_enabled(bool p_enabled);
    bool is_shortcut_keys_enabled() const { return shortcut_keys_enabled; }
    void set_virtual_keyboard_enabled(bool p_enabled) { virtual_keyboard_enabled = p_enabled; }
    bool is_virtual_keyboard_enabled() const { return virtual_keyboard_enabled; }
    void set_middle_mouse_paste_enabled(bool p_enabled) { middle_mouse_paste_enabled = p_enabled; }
    bool is_middle_mouse_paste_enabled() const { return middle_mouse_paste_enabled; }
    void set_selecting_enabled(bool p_enabled);
    bool is_selecting_enabled() const { return selecting_enabled; }
    void set_deselect_on_focus_loss_enabled(bool p_enabled);
    bool is_deselect_on_focus_loss_enabled() const { return deselect_on_focus_loss_enabled; }
    void set_drag_and_drop_selection_enabled(bool p_enabled) { drag_and_drop_selection_enabled = p_enabled; }
    bool is_drag_and_drop_selection_enabled() const { return drag_and_drop_selection_enabled; }
    void set_smooth_scroll_enable(bool p_enabled);
    bool is_smooth_scroll_enabled() const { return smooth_scroll_enabled; }
    void set_v_scroll_speed(float p_speed) { v_scroll_speed = p_speed; }
    float get_v_scroll_speed() const { return v_scroll_speed; }
    void set_wrap_enabled(bool p_enabled) { wrap_enabled = p_enabled; }
    bool is_wrap_enabled() const { return wrap_enabled; }
    void draw_minimap(bool p_enabled);
    bool is_drawing_minimap() const { return minimap_draw; }
    void set_minimap_width(int p_width);
    int get_minimap_width() const { return minimap_width; }
    void cursor_set_block_mode(bool p_enabled);
    bool cursor_is_block_mode() const { return block_caret; }
    void set_right_click_moves_caret(bool p_enabled) { right_click_moves_caret = p_enabled; }
    bool is_right_click_moving_caret() const { return right_click_moves_caret; }
    int get_line_height() const;
    int get_total_gutter_width() const;
    PopupMenu *get_menu() const { return menu.get(); }
    int get_indent_size() const { return indent_size; }
    // Refreshes the theme cache; run at construction, on entering the tree and on theme changes.
    void _update_caches();

    // -- View: wrapping, folding, drawing, scrolling, minimap (text_edit_view.cpp).
    bool is_line_wrapped(int p_line) const;
    int get_line_wrap_count(int p_line) const;
    PoolStringArray get_line_wrapped_text(int p_line) const;
    // Pixel width of the whole line, or of one wrapped row when p_wrap_index >= 0.
    int get_line_width(int p_line, int p_wrap_index = -1) const;
    int get_visible_rows() const;
    int get_total_visible_rows() const;
    Vector2 get_line_column_at_pos(const Vector2 &p_pos) const;
    Rect2 get_rect_at_line_column(int p_line, int p_column) const;
    Vector2 get_pos_at_line_column(int p_line, int p_column) const;
    bool is_mouse_over_selection(bool p_edges = true) const;
    void center_viewport_to_cursor();
    void set_v_scroll(double p_scroll);
    double get_v_scroll() const;
    void set_h_scroll(int p_scroll);
    int get_h_scroll() const;
    void _scroll_moved(double p_value);
    void _update_wrap_at();
    void _v_scroll_input();
    // Deferred after a scroll bar was replaced: the fresh bar joins the children and is fitted.
    void _adopt_scroll_bars();
    Vector<String> get_wrap_rows_text(int p_line) const;
    int times_line_wraps(int p_line) const;
    bool line_wraps(int p_line) const;
    int get_line_wrap_index_at_col(int p_line, int p_column) const;
    int get_char_pos_for_line(int p_px, int p_line, int p_wrap_index = 0) const;
    int get_column_x_offset_for_line(int p_column, int p_line) const;
    int column_at_pixel(int p_px, const String &p_row) const;
    int pixel_at_column(int p_column, const String &p_row) const;
    int num_lines_from_rows(int p_line_from, int p_wrap_index_from, int p_visible_amount, int &r_wrap_index) const;
    double scroll_position_of_row(int p_line, int p_wrap_index) const;
    int first_visible_line() const;
    int last_fully_visible_line() const;
    int last_fully_visible_wrap_index() const;
    double partial_row_offset() const;
    double scroll_fraction() const;
    void scroll_line_to_top(int p_line, int p_wrap_index = 0);
    void scroll_line_to_center(int p_line, int p_wrap_index = 0);
    void scroll_line_to_bottom(int p_line, int p_wrap_index = 0);
    void follow_caret();
    void scroll_up_by(float p_rows);
    void scroll_down_by(float p_rows);
    void point_to_line_column(const Point2i &p_point, int &r_line, int &r_column) const;
    int caret_wrap_index() const;
    int text_area_height() const;
    Size2 get_minimum_size() const override;
    CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const override;
    bool can_drop_data(const Point2 &p_point, const Variant &p_data) override;
    // Folding and markers.
    void set_line_as_breakpoint(int p_line, bool p_breakpoint);
    bool is_line_set_as_breakpoint(int p_line) const;
    Array get_breakpoints() const;
    void remove_breakpoints();
    void set_line_as_bookmark(int p_line, bool p_bookmark);
    bool is_line_set_as_bookmark(int p_line) const;
    void set_line_as_safe(int p_line, bool p_safe);
    bool is_line_set_as_safe(int p_line) const;
    void set_line_as_hidden(int p_line, bool p_hidden);
    bool is_line_hidden(int p_line) const;
    void unhide_all_lines();
    void set_hiding_enabled(bool p_enabled);
    bool is_hiding_enabled() const { return hiding_enabled; }
    void fold_line(int p_line);
    void unfold_line(int p_line);
    void toggle_fold_line(int p_line);
    void fold_all_lines();
    bool can_fold(int p_line) const;
    bool is_folded(int p_line) const;
    int get_indent_level(int p_line) const;
    bool is_line_comment(int p_line) const;
    int num_lines_from(int p_line_from, int p_amount) const;
    // Caret blink.
    void cursor_set_blink_enabled(bool p_enabled);
    bool cursor_get_blink_enabled() const { return caret_blink_enabled; }
    void cursor_set_blink_speed(float p_speed);
    float cursor_get_blink_speed() const;
    void _toggle_draw_caret();
    void restart_caret_blink();
    // Scrolls one row down; a caret above the new first row follows it (unless text is selected).
    void _scroll_one_line_down();
    // The line of the minimap row at pixel y of the control.
    void _minimap_row_at_y(int p_y, int &r_line) const;
    // The word under a point for symbol lookup; a quoted literal counts as one word.
    String _word_at_point(const Point2 &p_point) const;

    // -- Input: clipboard, keys, completion, script interface (text_edit_input.cpp).
    void _gui_input(Ref<InputEvent> p_event);
    Variant get_drag_data(const Point2 &p_point) override;
    String get_tooltip(const Point2 &p_pos) const override;
    void drop_data(const Point2 &p_point, const Variant &p_data) override;
    bool is_text_field() const override { return true; }
    void cut();
    void copy();
    void paste();
    void menu_option(int p_option);
    void rebuild_context_menu();
    void _request_completion();
    void _confirm_completion();
    void _cancel_completion();
    void _refresh_completion();
    int _last_unhidden_line() const;
    // For the code that answers "request_completion" (not bound): the options offered for the word
    // before the caret (the box opens when one matches), the call hint shown until ')' or Escape,
    // and whether Command+Space asks for completion, with the characters after which it is offered.
    void code_complete(const Vector<CompletionOption> &p_options, bool p_forced);
    void set_code_hint(const String &p_hint);
    String get_code_hint() const { return completion_hint; }
    void set_completion(bool p_enabled, const Vector<String> &p_prefixes);
    bool is_completion_active() const { return completion_active; }
    // Where the completion box shows (control pixels) and the option in its first row, which the
    // box's clicks read. Nothing in this build draws the box or places it: until code that shows
    // one places it here, the box is empty and every click closes an open box.
    void set_completion_box(const IntRect &p_rect, int p_first_row_option) {
        completion_rect = p_rect;
        completion_line_ofs = p_first_row_option;
    }
    const CompletionOption &get_completion_current() const { return completion_current; }
    // Column of the first occurrence of p_key in p_line at or after p_from_column, -1 for none.
    static int _word_column_in_line(const String &p_key, const String &p_line, uint32_t p_search_flags,
                                    int p_from_column);

    TextEdit();
    ~TextEdit() override;
};

// The tab and space characters at the start of p_text.
int leading_whitespace_count(const String &p_text);

VEXEL_DECLARE_RELOCATABLE(TextEdit::LineStore::LineEntry)

#endif // VEXEL_TEXT_EDIT_H
