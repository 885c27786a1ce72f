#ifndef VEXEL_TREE_H
#define VEXEL_TREE_H

// Tree: a hierarchy of TreeItem rows shown in one or more columns, under an optional row of column
// title buttons, with two scroll bars as children. The tree creates and owns its items; items ask
// it to redraw and emit no signals of their own.
//
// No geometry is stored between calls: row heights, item offsets, column widths and the content
// size are recomputed from the items, the columns and the theme cache by every query and draw.
//
// Depth: no item lies deeper than MAX_RECURSION_DEPTH levels (the root is level 1); create_item
// refuses a deeper one, so the walks that recurse per level are bounded.
//
// Sources: tree.cpp holds items, hierarchy, layout, columns and the bindings; tree_input.cpp holds
// drawing, selection, mouse and keyboard input and in-place editing.

#include <deque>
#include <unordered_set>
#include <vector>

#include "core/variant/visit_guard.h"
#include "scene/gui/control.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"

class HScrollBar;
class HSlider;
class InputEventMouseButton;
class InputEventMouseMotion;
class InputEventWithModifiers;
class LineEdit;
class PopupMenu;
class Timer;
class Tree;
class VScrollBar;

class TreeItem : public Object {
    VXCLASS(TreeItem, Object);

public:
    enum TreeCellMode : int32_t {
        CELL_MODE_STRING, // text
        CELL_MODE_CHECK,  // check box and text
        CELL_MODE_RANGE,  // number with min, max and step, or an option list (step 0)
        CELL_MODE_ICON,   // icon only
        CELL_MODE_CUSTOM, // drawn and edited by the user's code
    };

    enum TextAlign : int32_t {
        ALIGN_LEFT,
        ALIGN_CENTER,
        ALIGN_RIGHT,
    };

private:
    friend class Tree;

    struct Cell {
        TreeCellMode mode = CELL_MODE_STRING;

        Ref<Texture> icon;
        struct Region {
            int32_t x = 0, y = 0, width = 0, height = 0;
        };
        Region icon_region; // all zero: the whole texture
        String text;
        String suffix; // shown after a range value
        double min = 0;
        double max = 100;
        double step = 1; // 0 marks an option list
        double value = 0;
        int32_t icon_max_width = 0; // 0: no limit
        bool expr = false;
        bool checked = false;
        bool editable = false;
        bool selected = false;
        bool selectable = true;
        bool custom_color = false;
        Color color = Color(0, 0, 0, 1);
        bool custom_bg_color = false;
        bool custom_bg_outline = false;
        Color bg_color = Color(0, 0, 0, 1);
        bool custom_as_button = false;
        bool expand_right = false;
        Color icon_modulate = Color(1, 1, 1, 1);
        TextAlign text_align = ALIGN_LEFT;

        Variant metadata;
        String tooltip;

        ObjectID custom_draw_object = 0; // 0: none
        StringName custom_draw_callback;

        struct Button {
            int32_t id = 0;
            bool disabled = false;
            Ref<Texture> texture; // never null once added
            Color color = Color(1, 1, 1, 1);
            String tooltip;
        };
        Vector<Button> buttons; // drawn from the cell's right edge leftwards, last first

        // The drawn size of the icon before icon_max_width applies: (0, 0) without an icon.
        Size2 get_icon_size() const;
    };

    Vector<Cell> cells; // one per column of the tree

    bool collapsed = false;
    bool disable_folding = false;
    int32_t custom_minimum_height = 0;

    TreeItem *parent = nullptr;     // null for the root and for a detached item
    TreeItem *next = nullptr;       // next sibling
    TreeItem *first_child = nullptr;
    TreeItem *last_child = nullptr; // kept with the links so that appending is not a walk

    // The owning tree. It never changes while the tree lives; it becomes null when the tree is
    // deleted while this item is detached (every operation then leaves the tree alone).
    Tree *tree = nullptr;
    ObjectID tree_id = 0; // the tree's id, to tell it still lives

    explicit TreeItem(Tree *p_tree);

    // The owning tree, or null once it is gone: a handler run by a deletion may free the tree
    // while the items it was deleting have not gone yet.
    Tree *_get_live_tree();

    // p_item and its descendants in pre-order, folding ignored; no recursion.
    static std::vector<TreeItem *> _subtree_in_pre_order(TreeItem *p_item);
    // Unlinks p_item from this item's children; false when it is not a direct child.
    bool _unlink_child(TreeItem *p_item);
    void _update_tree();
    Variant _call_recursive_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
    void _remove_child_bind(Object *p_child);

protected:
    static void _bind_methods();

public:
    // -- Cells: every operation checks the column first and leaves everything as it was on a bad one.
    void set_cell_mode(int p_column, TreeCellMode p_mode);
    TreeCellMode get_cell_mode(int p_column) const;

    void set_checked(int p_column, bool p_checked);
    bool is_checked(int p_column) const;

    // In range mode the text is also read as an option list ("Low,Mid:5,High").
    void set_text(int p_column, const String &p_text);
    String get_text(int p_column) const;

    void set_suffix(int p_column, const String &p_suffix);
    String get_suffix(int p_column) const;

    void set_icon(int p_column, const Ref<Texture> &p_icon);
    Ref<Texture> get_icon(int p_column) const;

    void set_icon_region(int p_column, const Rect2 &p_region);
    Rect2 get_icon_region(int p_column) const;

    void set_icon_modulate(int p_column, const Color &p_modulate);
    Color get_icon_modulate(int p_column) const;

    void set_icon_max_width(int p_column, int p_max);
    int get_icon_max_width(int p_column) const;

    // Rounded to the step (when above 0), then clamped to min and max.
    void set_range(int p_column, double p_value);
    double get_range(int p_column) const;

    void set_range_config(int p_column, double p_min, double p_max, double p_step, bool p_exp = false);
    // "min", "max", "step" and "expr"; "expr" is always false.
    Dictionary get_range_config(int p_column);

    void set_metadata(int p_column, const Variant &p_meta);
    Variant get_metadata(int p_column) const;

    void set_custom_draw(int p_column, Object *p_object, const StringName &p_callback);

    void set_selectable(int p_column, bool p_selectable);
    bool is_selectable(int p_column) const;
    bool is_selected(int p_column);
    void select(int p_column);
    void deselect(int p_column);

    void set_editable(int p_column, bool p_editable);
    bool is_editable(int p_column);

    void set_custom_color(int p_column, const Color &p_color);
    Color get_custom_color(int p_column) const;
    void clear_custom_color(int p_column);

    void set_custom_bg_color(int p_column, const Color &p_color, bool p_bg_outline = false);
    void clear_custom_bg_color(int p_column);
    Color get_custom_bg_color(int p_column) const;

    void set_custom_as_button(int p_column, bool p_button);
    bool is_custom_set_as_button(int p_column) const;

    void set_expand_right(int p_column, bool p_enable);
    bool get_expand_right(int p_column) const;

    void set_tooltip(int p_column, const String &p_tooltip);
    String get_tooltip(int p_column) const;

    void set_text_align(int p_column, TextAlign p_align);
    TextAlign get_text_align(int p_column) const;

    // -- Cell buttons: p_idx is checked against the cell's buttons.
    // A negative id becomes the cell's button count before the addition.
    void add_button(int p_column, const Ref<Texture> &p_button, int p_id = -1, bool p_disabled = false,
                    const String &p_tooltip = "");
    int get_button_count(int p_column) const;
    String get_button_tooltip(int p_column, int p_idx) const;
    Ref<Texture> get_button(int p_column, int p_idx) const;
    int get_button_id(int p_column, int p_idx) const;
    // Index of the first button with p_id, -1 when none.
    int get_button_by_id(int p_column, int p_id) const;
    void set_button(int p_column, int p_idx, const Ref<Texture> &p_button);
    void erase_button(int p_column, int p_idx);
    void set_button_disabled(int p_column, int p_idx, bool p_disabled);
    bool is_button_disabled(int p_column, int p_idx) const;

    // -- Item state.
    void set_collapsed(bool p_collapsed);
    bool is_collapsed();

    void set_disable_folding(bool p_disable);
    bool is_folding_disabled() const;

    void set_custom_minimum_height(int p_height);
    int get_custom_minimum_height() const;

    // -- Hierarchy. Display order is the pre-order with the children of collapsed items skipped.
    TreeItem *get_prev();
    TreeItem *get_next() { return next; }
    TreeItem *get_parent() { return parent; }
    TreeItem *get_children() { return first_child; } // the first child only
    Tree *get_tree() const { return tree; }

    TreeItem *get_next_visible(bool p_wrap = false);
    TreeItem *get_prev_visible(bool p_wrap = false);

    // Unlinks a direct child; it keeps its own children and lives on, detached, until freed.
    void remove_child(TreeItem *p_item);

    void move_to_top();
    void move_to_bottom();

    // Calls p_method on this item, then on every descendant in pre-order (folding ignored). The
    // items are collected before the first call: an item freed by a call is skipped, and an item
    // created by one is not visited.
    void call_recursive(const StringName &p_method, const Variant **p_args, int p_argcount,
                        Variant::CallError &r_error);

    // The number of selected cells in p_item, its following siblings and all their descendants.
    static int _count_selected_items(TreeItem *p_item);

    ~TreeItem() override;
};

VARIANT_ENUM_CAST(TreeItem::TreeCellMode);
VARIANT_ENUM_CAST(TreeItem::TextAlign);

class Tree : public Control {
    VXCLASS(Tree, Control);

public:
    enum SelectMode : int {
        SELECT_SINGLE,
        SELECT_ROW,
        SELECT_MULTI,
    };

    enum DropModeFlags : int {
        DROP_MODE_DISABLED = 0,
        DROP_MODE_ON_ITEM = 1,
        DROP_MODE_INBETWEEN = 2,
    };

    enum ClickType : int {
        CLICK_NONE,
        CLICK_TITLE,  // a column title button
        CLICK_BUTTON, // a cell button
    };

    // No item lies deeper than this many levels (the root is level 1).
    static constexpr int MAX_DEPTH = MAX_RECURSION_DEPTH;
    // Every item holds one cell per column, so the column count bounds the memory of each item.
    static constexpr int MAX_COLUMNS = 1024;

private:
    friend class TreeItem;

    struct ColumnInfo {
        int min_width = 1; // width of a fixed column, share weight of an expanding one; at least 1
        bool expand = true;
        String title;
    };

    TreeItem *root = nullptr; // owns the whole hierarchy; null while the tree is empty
    TreeItem *popup_edited_item = nullptr;
    TreeItem *selected_item = nullptr; // the cursor item
    TreeItem *edited_item = nullptr;
    TreeItem *drop_mode_over = nullptr;
    int drop_mode_section = 0; // -1 above, 0 on, 1 below drop_mode_over

    TreeItem *single_select_defer = nullptr; // single selection waiting for the button release
    int single_select_defer_column = 0;
    int pressed_button = -1;
    bool pressing_for_editor = false;
    Vector2 pressing_pos;
    float range_drag_base = 0;
    bool range_drag_enabled = false;
    Vector2 range_drag_capture_pos;

    bool propagate_mouse_activated = false;

    Rect2 custom_popup_rect;
    int edited_col = -1;
    int selected_col = -1; // -1: no cursor column
    int popup_edited_item_col = -1;
    bool hide_root = false;
    SelectMode select_mode = SELECT_SINGLE;

    int blocked = 0; // above 0 while item callbacks run: clear, set_columns and create_item refuse

    int drop_mode_flags = 0; // DROP_MODE_ON_ITEM and DROP_MODE_INBETWEEN bits

    bool column_titles_visible = false;

    LineEdit *text_editor = nullptr;
    HSlider *value_editor = nullptr;
    bool updating_value_editor = false; // the tree itself sets the slider up
    uint64_t focus_in_id = 0;           // the scene tree's input event count at the last focus entry
    PopupMenu *popup_menu = nullptr;

    Vector<ColumnInfo> columns; // never empty
    TreeItem *_new_item();
    bool _resize_cells(int p_columns);

    Timer *range_click_timer = nullptr;
    TreeItem *range_item_last = nullptr;
    bool range_up_last = false;

    struct Cache {
        // Theme items, in the order update_cache reads them.
        Ref<Font> font;
        Ref<Font> title_button_font;
        Ref<StyleBox> bg;
        Ref<StyleBox> selected;
        Ref<StyleBox> selected_focus;
        Ref<StyleBox> cursor;
        Ref<StyleBox> cursor_unfocused;
        Ref<StyleBox> button_pressed;
        Ref<Texture> checked;
        Ref<Texture> unchecked;
        Ref<Texture> arrow_collapsed;
        Ref<Texture> arrow;
        Ref<Texture> select_arrow;
        Ref<Texture> updown;
        Ref<StyleBox> custom_button;
        Ref<StyleBox> custom_button_hover;
        Ref<StyleBox> custom_button_pressed;
        Color custom_button_font_highlight = Color(0, 0, 0, 1);
        Color font_color = Color(0, 0, 0, 1);
        Color font_color_selected = Color(0, 0, 0, 1);
        Color guide_color = Color(0, 0, 0, 1);
        Color drop_position_color = Color(0, 0, 0, 1);
        int hseparation = 0;
        int vseparation = 0;
        int item_margin = 0;
        int button_margin = 0;
        int draw_guides = 0;
        int draw_relationship_lines = 0;
        Color relationship_line_color = Color(0, 0, 0, 1);
        int scroll_border = 0;
        int scroll_speed = 0; // 0 or less: no auto-scroll
        Ref<StyleBox> title_button;
        Ref<StyleBox> title_button_pressed;
        Ref<StyleBox> title_button_hover;
        Color title_button_color = Color(0, 0, 0, 1);

        // State shared by input and drawing.
        Point2 offset; // scroll offset: the bars' values, each 0 while its bar is hidden
        ClickType click_type = CLICK_NONE;
        ClickType hover_type = CLICK_NONE;
        int click_index = -1; // pressed title column, or index of the pressed cell button
        int click_id = -1;
        TreeItem *click_item = nullptr;
        int click_column = 0;
        int hover_index = -1;
        Point2 click_pos;
        TreeItem *hover_item = nullptr;
        int hover_cell = -1;
        Point2i text_editor_position;
    } cache;

    HScrollBar *h_scroll = nullptr;
    VScrollBar *v_scroll = nullptr;

    uint64_t last_keypress = 0; // milliseconds; 0 outside an incremental search
    String incr_search;
    bool cursor_can_exit_tree = true;

    float drag_speed = 0; // pixels per second
    float drag_from = 0;
    float drag_accum = 0;
    bool drag_touching = false;
    bool drag_touching_deaccel = false;
    bool click_handled = false;
    bool allow_rmb_select = false;
    bool scrolling = false;
    bool allow_reselect = false;
    bool hide_folding = false;

    // Tops of the subtrees that remove_child detached and nobody has freed yet: their items lose
    // their tree link when this tree is deleted.
    std::unordered_set<TreeItem *> detached_items;

    // -- Items (tree.cpp).
    // Clears every reference of this tree into p_item's subtree (p_item included).
    void _clear_references_into(TreeItem *p_item);
    // Clears the references to p_item alone, as its deletion needs.
    void _clear_references_to(TreeItem *p_item);
    TreeItem *_create_item_bind(Object *p_parent, int p_idx);
    TreeItem *_get_next_selected_bind(Object *p_item);
    Rect2 _get_item_rect_bind(Object *p_item, int p_column) const;
    void _scroll_to_item_bind(Object *p_item);
    // Maps a point of the control to row coordinates (into r_pos) and hit-tests it; null when the
    // tree is empty, the point is on the title row or above, or no row lies under it.
    TreeItem *_find_item_at_point(Point2 &r_pos, int &r_column, int &r_section) const;
    // Index of the cell button under row x p_x, from the right; -1 when none. With
    // p_with_tooltip, buttons without a tooltip are passed over.
    int _find_button_at(const TreeItem *p_item, int p_column, float p_x, bool p_with_tooltip) const;

    // -- Drawing, selection, input and editing (tree_input.cpp).
    // Returns the height used, or -1 when drawing stopped below the view.
    int draw_item(const Point2i &p_pos, const Point2 &p_draw_ofs, const Size2 &p_draw_size, TreeItem *p_item);
    // p_rect: control coordinates, whole numbers.
    void draw_item_rect(const TreeItem::Cell &p_cell, const Rect2 &p_rect, const Color &p_color,
                        const Color &p_icon_color);
    void _select_walk(TreeItem *p_target, TreeItem *p_current, int p_column, TreeItem *p_prev = nullptr,
                      bool *r_in_range = nullptr, bool p_force_deselect = false);
    // The height consumed by the item and its unfolded descendants, or -1 when the click was handled.
    int _propagate_click(const Point2i &p_pos, int p_x_ofs, int p_y_ofs, bool p_double_click, TreeItem *p_item,
                         int p_button, const Ref<InputEventWithModifiers> &p_mod);
    void _text_editor_enter(String p_text);
    void _text_editor_modal_close();
    void _value_editor_changed(double p_value);
    void _popup_select(int p_id);
    void _range_click_timeout();
    void _cursor_up();
    void _cursor_down();
    void _cursor_left();
    void _cursor_right();
    void _incremental_search(const String &p_text);
    TreeItem *_find_item_by_prefix(TreeItem *p_start, const String &p_text, int *r_column, bool p_selectable_only,
                                   bool p_backwards = false);
    void _scroll_moved(float p_value);

    // Signals raised by a walk wait here until the outermost SignalBatch ends; then each goes out
    // unless its item was freed meanwhile, and the rest are dropped when a handler frees the tree.
    struct PendingSignal {
        StringName name;
        bool has_item = false; // the first argument is the item named by item_id (0: a null item)
        ObjectID item_id = 0;
        Variant args[2]; // the arguments after the item
        int argcount = 0;
    };
    std::deque<PendingSignal> pending_signals;
    int signal_batch_depth = 0;
    class SignalBatch {
        Tree *tree;
        ObjectID tree_id; // a handler outside the batch (a bar's, an editor's) may free the tree

    public:
        explicit SignalBatch(Tree *p_tree);
        ~SignalBatch();
        SignalBatch(const SignalBatch &) = delete;
        SignalBatch &operator=(const SignalBatch &) = delete;
    };
    void _queue_signal(const StringName &p_name, TreeItem *p_item = nullptr, bool p_item_arg = false,
                       const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), int p_argcount = 0);
    void _flush_signals();

    void _draw_tree();
    void _physics_scroll(); // inertial touch scrolling, then the auto-scroll of drag and drop
    void _place_editors();  // follows the open editors when the tree moves or resizes
    Point2 _row_to_screen(const Point2i &p_point, const Point2 &p_draw_ofs) const;
    int _title_column_at(float p_x) const; // -1 right of the last column
    void _mouse_motion(const Ref<InputEventMouseMotion> &p_motion);
    void _mouse_button(const Ref<InputEventMouseButton> &p_button);
    // One visible item down or up (the next match while an incremental search is under way),
    // skipping items whose cursor cell cannot be selected.
    void _cursor_vertical(bool p_down);
    void _fill_option_menu(const String &p_text);

protected:
    static void _bind_methods();
    void _notification(int p_what);
    void _gui_input(const Ref<InputEvent> &p_event);

public:
    // -- Layout, columns and caches (tree.cpp).
    // Reads every theme item of the cache, then sets the vertical bar's step to the font height.
    void update_cache();
    // Height of the item's row content, one vseparation included; 0 for a hidden root.
    int compute_item_height(TreeItem *p_item) const;
    // Height of the item and its unfolded descendants (each row with a second vseparation).
    int get_item_height(TreeItem *p_item) const;
    // Content y of the item's row top, title row included; 0 when the tree is empty or the item
    // is not reachable.
    int get_item_offset(TreeItem *p_item) const;
    int _get_title_button_height() const;
    // -1 on a bad column.
    int get_column_width(int p_column) const;
    Size2 get_internal_min_size() const;
    void update_scrollbars();
    // The row (p_column -1) or one cell, in content coordinates.
    Rect2 get_item_rect(TreeItem *p_item, int p_column = -1) const;
    // Hit test in row coordinates; r_height is the pitch consumed by the item and what lies below.
    TreeItem *_find_item_at_pos(TreeItem *p_item, const Point2 &p_pos, int &r_column, int &h,
                                int &section) const;

    TreeItem *get_item_at_position(const Point2 &p_pos) const;
    int get_column_at_position(const Point2 &p_pos) const;
    int get_drop_section_at_position(const Point2 &p_pos) const;
    int get_button_id_at_position(const Point2 &p_pos) const;
    String get_tooltip(const Point2 &p_pos) const override;
    Size2 get_minimum_size() const override;

    void scroll_to_item(TreeItem *p_item);
    Point2 get_scroll() const;

    // 1 to MAX_COLUMNS; another count is refused with a report.
    void set_columns(int p_columns);
    int get_columns() const;
    void set_column_min_width(int p_column, int p_min_width);
    void set_column_expand(int p_column, bool p_expand);
    void set_column_title(int p_column, const String &p_title);
    String get_column_title(int p_column) const;

    void set_hide_root(bool p_enabled);
    bool is_root_hidden() const;
    void set_column_titles_visible(bool p_show);
    bool are_column_titles_visible() const;

    // -- Items.
    // Refused (null) while blocked, under an item of another tree, below MAX_DEPTH levels, and when
    // the item's cells cannot be allocated.
    TreeItem *create_item(TreeItem *p_parent = nullptr, int p_idx = -1);
    TreeItem *get_root() { return root; }
    void clear();

    // -- Selection and editing: state accessors.
    TreeItem *get_selected() const { return selected_item; }
    int get_selected_column() const { return selected_col; }
    int get_pressed_button() const { return pressed_button; }
    void set_select_mode(SelectMode p_mode) { select_mode = p_mode; }
    SelectMode get_select_mode() const { return select_mode; }
    TreeItem *get_edited() const { return edited_item; }
    int get_edited_column() const { return edited_col; }
    Rect2 get_custom_popup_rect() const { return custom_popup_rect; }
    void set_allow_rmb_select(bool p_allow) { allow_rmb_select = p_allow; }
    bool get_allow_rmb_select() const { return allow_rmb_select; }
    void set_allow_reselect(bool p_allow) { allow_reselect = p_allow; }
    bool get_allow_reselect() const { return allow_reselect; }
    void set_hide_folding(bool p_hide);
    bool is_folding_hidden() const { return hide_folding; }
    void set_drop_mode_flags(int p_flags);
    int get_drop_mode_flags() const { return drop_mode_flags; }
    HScrollBar *get_h_scroll() const { return h_scroll; }
    VScrollBar *get_v_scroll() const { return v_scroll; }

    // -- Drawing, selection, input and editing (tree_input.cpp).
    TreeItem *get_next_selected(TreeItem *p_item);
    // Deselects every selected cell in the cursor column, then drops the cursor.
    void deselect_all();
    void ensure_cursor_is_visible();
    bool edit_selected();
    void _emit_item_edited(int p_column, TreeItem *p_item, bool p_lmb = true);

    Tree();
    ~Tree() override;
};

VARIANT_ENUM_CAST(Tree::SelectMode);

#endif // VEXEL_TREE_H
