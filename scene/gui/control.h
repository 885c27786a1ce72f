#ifndef VEXEL_CONTROL_H
#define VEXEL_CONTROL_H

// Control: the base of every GUI widget. Its rectangle is stored as four anchors (fractions of the
// parent's anchorable rect) and four margins (pixel offsets from them); the layout pass derives
// rect_position and rect_size, never smaller than the combined minimum size. Theme items come
// from the control's overrides, then the themes of its owner chain, the project theme and the
// default theme, over its variation chain and class chain.
//
// Sections of control.cpp: lifecycle, layout, minimum size, theme lookup, overrides, bindings.

#include <atomic>
#include <memory>

#include "core/math/math_defs.h"
#include "core/templates/hash_map.h"
#include "scene/2d/canvas_item.h"
#include "scene/resources/theme.h"

class Control : public CanvasItem {
    VXCLASS(Control, CanvasItem);

public:
    enum FocusMode : int { FOCUS_NONE, FOCUS_CLICK, FOCUS_ALL };
    enum GrowDirection : int { GROW_DIRECTION_BEGIN, GROW_DIRECTION_END, GROW_DIRECTION_BOTH };
    enum Anchor { ANCHOR_BEGIN, ANCHOR_END };
    enum SizeFlags : int {
        SIZE_FILL = 1,
        SIZE_EXPAND = 2,
        SIZE_EXPAND_FILL = SIZE_EXPAND | SIZE_FILL,
        SIZE_SHRINK_CENTER = 4,
        SIZE_SHRINK_END = 8,
    };
    enum MouseFilter : int { MOUSE_FILTER_STOP, MOUSE_FILTER_PASS, MOUSE_FILTER_IGNORE };
    enum LayoutPreset : int {
        PRESET_TOP_LEFT,
        PRESET_TOP_RIGHT,
        PRESET_BOTTOM_LEFT,
        PRESET_BOTTOM_RIGHT,
        PRESET_CENTER_LEFT,
        PRESET_CENTER_TOP,
        PRESET_CENTER_RIGHT,
        PRESET_CENTER_BOTTOM,
        PRESET_CENTER,
        PRESET_LEFT_WIDE,
        PRESET_TOP_WIDE,
        PRESET_RIGHT_WIDE,
        PRESET_BOTTOM_WIDE,
        PRESET_VCENTER_WIDE,
        PRESET_HCENTER_WIDE,
        PRESET_WIDE,
    };
    enum LayoutPresetMode : int {
        PRESET_MODE_MINSIZE,
        PRESET_MODE_KEEP_WIDTH,
        PRESET_MODE_KEEP_HEIGHT,
        PRESET_MODE_KEEP_SIZE,
    };
    enum CursorShape : int {
        CURSOR_ARROW,
        CURSOR_IBEAM,
        CURSOR_POINTING_HAND,
        CURSOR_CROSS,
        CURSOR_WAIT,
        CURSOR_BUSY,
        CURSOR_DRAG,
        CURSOR_CAN_DROP,
        CURSOR_FORBIDDEN,
        CURSOR_VSIZE,
        CURSOR_HSIZE,
        CURSOR_BDIAGSIZE,
        CURSOR_FDIAGSIZE,
        CURSOR_MOVE,
        CURSOR_VSPLIT,
        CURSOR_HSPLIT,
        CURSOR_HELP,
        CURSOR_MAX,
    };
    enum {
        NOTIFICATION_RESIZED = 40,
        NOTIFICATION_MOUSE_ENTER = 41,
        NOTIFICATION_MOUSE_EXIT = 42,
        NOTIFICATION_FOCUS_ENTER = 43,
        NOTIFICATION_FOCUS_EXIT = 44,
        NOTIFICATION_THEME_CHANGED = 45,
        NOTIFICATION_MODAL_CLOSE = 46,
        NOTIFICATION_SCROLL_BEGIN = 47,
        NOTIFICATION_SCROLL_END = 48,
    };

private:
    Point2 rect_position;
    Size2 rect_size;
    Size2 combined_minimum_size_cache;
    bool combined_minimum_size_valid = false;
    Size2 reported_minimum_size;       // last size announced by "minimum_size_changed"
    bool minimum_size_update_queued = false;

    float margin[4] = {0, 0, 0, 0}; // pixels from the anchor points, by Margin
    float anchor[4] = {0, 0, 0, 0}; // fractions of the parent anchorable rect, by Margin
    FocusMode focus_mode = FOCUS_NONE;
    GrowDirection grow_horizontal = GROW_DIRECTION_END;
    GrowDirection grow_vertical = GROW_DIRECTION_END;
    float rotation = 0; // radians
    Vector2 rect_scale = Vector2(1, 1);
    Vector2 rect_pivot_offset;
    int size_flags_horizontal = SIZE_FILL;
    int size_flags_vertical = SIZE_FILL;
    float size_flags_stretch_ratio = 1;
    Size2 rect_min_size; // the user's custom minimum size
    bool input_pass_on_modal_close_click = true;
    MouseFilter mouse_filter = MOUSE_FILTER_STOP;
    bool rect_clip_content = false;
    bool minimum_size_adjust_blocked = false; // while set, minimum_size_changed does nothing
    bool visibility_clip_disabled = false;    // no custom visibility rectangle on the canvas item

    Control *parent_control = nullptr;        // valid only while in the canvas
    Ref<Theme> theme;
    Control *theme_owner = nullptr; // nearest control (self included) whose theme applies; none outside the canvas
    StringName theme_type_variation;
    String hint_tooltip;
    NodePath focus_neighbour[4]; // by Margin; resolved from this control when navigation runs
    NodePath focus_next;
    NodePath focus_prev;
    CursorShape mouse_default_cursor_shape = CURSOR_ARROW;
    CanvasItem *parent_canvas_item = nullptr; // what the rectangle anchors to; valid only while in the canvas
    bool anchored_to_viewport = false;        // "size_changed" of the viewport is connected
    // Entries in the viewport's GUI lists, owned by those lists; null while not registered.
    List<Control *>::Element *modal_stack_entry = nullptr;
    ObjectID drag_forward_target = 0; // answers the drag operations in this control's place; 0 for none
    bool modal_exclusive = false;       // a click outside never closes it
    uint64_t modal_frame = 0;           // modal_frame_now() when last shown modal
    ObjectID modal_previous_focus_owner = 0; // gets the focus back when this leaves the stack; 0 for none
    List<Control *>::Element *subwindow_entry = nullptr;
    List<Control *>::Element *root_entry = nullptr;

    HashMap<StringName, Ref<Texture>> icon_overrides;
    HashMap<StringName, Ref<Shader>> shader_overrides;
    HashMap<StringName, Ref<StyleBox>> style_overrides;
    HashMap<StringName, Ref<Font>> font_overrides;
    HashMap<StringName, Color> color_overrides;
    HashMap<StringName, int> constant_overrides;

    Rect2 _get_parent_anchorable_rect() const;
    void _set_anchor(Margin p_margin, float p_anchor);
    void _compute_anchors(const Rect2 &p_rect, const float p_margins[4], float r_anchors[4]);
    void _compute_margins(const Rect2 &p_rect, const float p_anchors[4], float r_margins[4]);
    void _set_position(const Point2 &p_position) { set_position(p_position); }
    void _set_global_position(const Point2 &p_position) { set_global_position(p_position); }
    void _set_size(const Size2 &p_size) { set_size(p_size); }
    Transform2D _get_internal_transform() const;
    void _update_canvas_item_transform();

    bool _is_own_type(const StringName &p_theme_type) const;
    void _theme_type_list(const StringName &p_theme_type, List<StringName> *r_list) const;
    // The list above, kept: building it walks the class chain, which every lookup would repeat.
    const List<StringName> &_theme_types_for(const StringName &p_theme_type) const;
    mutable List<StringName> own_theme_types;
    mutable uint64_t own_theme_types_version = 0; // 0: not built
    // The colours and constants the search found, by name and asked type. Kept while no answer
    // can change: no theme item changed anywhere (Theme::get_items_version), no node changed
    // parent (Node::get_parent_changes), no theme, theme owner or variation of any control changed
    // (theme_owners_version), and no colour or constant override of this control changed (which
    // drops it). Null until the first lookup; never made before the control is fully constructed
    // nor once its deletion began, while its class name, which selects the types searched, is not
    // the final one.
    struct ThemeItemCache;
    struct ThemeItemCacheDeleter {
        void operator()(ThemeItemCache *p_cache) const;
    };
    mutable std::unique_ptr<ThemeItemCache, ThemeItemCacheDeleter> theme_item_cache;
    bool theme_item_cache_allowed = false; // from NOTIFICATION_POSTINITIALIZE to NOTIFICATION_PREDELETE
    // Grows whenever a control's theme, theme owner or variation changes; atomic since scenes are
    // also built on loading threads.
    static std::atomic<uint64_t> theme_owners_version;
    static void _count_theme_owners_change() { theme_owners_version.fetch_add(1, std::memory_order_relaxed); }
    static bool _is_current(const ThemeItemCache *p_cache);
    // The cache, emptied first when it is out of date; null when none may be kept.
    ThemeItemCache *_current_theme_item_cache() const;
    // The search itself, uncached, and the search whose answer is kept.
    Color _search_color(const StringName &p_name, const StringName &p_theme_type) const;
    int _search_constant(const StringName &p_name, const StringName &p_theme_type) const;
    Color _search_and_keep_color(const StringName &p_name, const StringName &p_theme_type) const;
    int _search_and_keep_constant(const StringName &p_name, const StringName &p_theme_type) const;
    // Sets theme_owner, counting a change.
    void _set_theme_owner(Control *p_owner);
    void _drop_theme_item_cache() { theme_item_cache.reset(); }
    static Control *_next_owner(Control *p_owner);
    void _theme_changed();

protected:
    void _notification(int p_what);
    static void _bind_methods();
    // The override properties: "custom_colors/" + item and the like; a nil value removes one.
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    void _validate_property(PropertyInfo &r_property) const override;
    void on_child_added(Node *p_child) override;
    void on_child_removed(Node *p_child) override;

public:
    String get_configuration_warning() const override;
    Transform2D get_transform() const override;
    Rect2 get_child_anchor_rect() const override { return Rect2(Point2(), rect_size); }

    Control *get_parent_control() const { return parent_control; }
    bool _is_gui_root() const { return root_entry != nullptr; }

    // -- Layout: every setter ends with a layout pass unless said otherwise.
    // Places the control by its anchors and margins. False when a handler of the change freed it.
    bool _size_changed();
    void set_anchor(Margin p_margin, float p_anchor, bool p_keep_margin = false, bool p_push_opposite_anchor = true);
    float get_anchor(Margin p_margin) const;
    void set_margin(Margin p_margin, float p_value);
    float get_margin(Margin p_margin) const;
    void set_anchor_and_margin(Margin p_margin, float p_anchor, float p_pos, bool p_push_opposite_anchor = false);
    void set_begin(const Point2 &p_point);
    void set_end(const Point2 &p_point);
    Point2 get_begin() const { return Point2(margin[0], margin[1]); }
    Point2 get_end() const { return Point2(margin[2], margin[3]); }
    void set_anchors_preset(LayoutPreset p_preset, bool p_keep_margins = false);
    void set_margins_preset(LayoutPreset p_preset, LayoutPresetMode p_resize_mode = PRESET_MODE_MINSIZE,
                            int p_margin = 0);
    void set_anchors_and_margins_preset(LayoutPreset p_preset, LayoutPresetMode p_resize_mode = PRESET_MODE_MINSIZE,
                                        int p_margin = 0);
    void set_position(const Point2 &p_point, bool p_keep_margins = false);
    void set_global_position(const Point2 &p_point, bool p_keep_margins = false);
    void set_size(const Size2 &p_size, bool p_keep_margins = false);
    Point2 get_position() const { return rect_position; }
    Size2 get_size() const { return rect_size; }
    Rect2 get_rect() const { return Rect2(rect_position, rect_size); }
    Point2 get_global_position() const { return get_global_transform().get_origin(); }
    Rect2 get_global_rect() const { return Rect2(get_global_position(), rect_size); }
    Size2 get_parent_area_size() const { return _get_parent_anchorable_rect().size; }
    void set_h_grow_direction(GrowDirection p_direction);
    GrowDirection get_h_grow_direction() const { return grow_horizontal; }
    void set_v_grow_direction(GrowDirection p_direction);
    GrowDirection get_v_grow_direction() const { return grow_vertical; }
    void set_rotation(float p_radians);
    float get_rotation() const { return rotation; }
    void set_rotation_degrees(float p_degrees);
    float get_rotation_degrees() const;
    void set_pivot_offset(const Vector2 &p_pivot);
    Vector2 get_pivot_offset() const { return rect_pivot_offset; }
    void set_scale(const Vector2 &p_scale);
    Vector2 get_scale() const { return rect_scale; }
    void set_clip_contents(bool p_clip);
    bool is_clipping_contents() const { return rect_clip_content; }

    // -- Minimum size: changes invalidate upward at once and are re-measured once, deferred.
    virtual Size2 get_minimum_size() const;
    virtual Size2 get_combined_minimum_size() const;
    void set_custom_minimum_size(const Size2 &p_size);
    Size2 get_custom_minimum_size() const { return rect_min_size; }
    void minimum_size_changed();
    void _update_minimum_size();
    void set_block_minimum_size_adjust(bool p_block) { minimum_size_adjust_blocked = p_block; }
    bool is_minimum_size_adjust_blocked() const { return minimum_size_adjust_blocked; }
    void set_h_size_flags(int p_flags);
    int get_h_size_flags() const { return size_flags_horizontal; }
    void set_v_size_flags(int p_flags);
    int get_v_size_flags() const { return size_flags_vertical; }
    void set_stretch_ratio(float p_ratio);
    float get_stretch_ratio() const { return size_flags_stretch_ratio; }
    void set_disable_visibility_clip(bool p_disable) { visibility_clip_disabled = p_disable; }

    // -- Plain settings.
    // FOCUS_NONE drops the focus first when this control holds it.
    void set_focus_mode(FocusMode p_focus_mode);
    FocusMode get_focus_mode() const { return focus_mode; }
    void set_mouse_filter(MouseFilter p_filter);
    MouseFilter get_mouse_filter() const { return mouse_filter; }
    void set_pass_on_modal_close_click(bool p_pass) { input_pass_on_modal_close_click = p_pass; }
    bool get_pass_on_modal_close_click() const { return input_pass_on_modal_close_click; }
    void set_tooltip(const String &p_tooltip) { hint_tooltip = p_tooltip; }
    String _get_tooltip() const { return hint_tooltip; }
    // The tooltip text at p_pos (local coordinates); subclasses vary it by position.
    virtual String get_tooltip(const Point2 &p_pos = Point2()) const;
    // The script's own tooltip control for p_text ("_make_custom_tooltip"), or null.
    virtual Control *make_custom_tooltip(const String &p_text) const;
    void set_default_cursor_shape(CursorShape p_shape);
    CursorShape get_default_cursor_shape() const { return mouse_default_cursor_shape; }

    // -- Focus: the viewport holds the one key-focus control, one across the tree.
    bool has_focus() const;
    void release_focus();
    // The focused control of this control's viewport, or null.
    Control *get_focus_owner() const;
    // Refused with a warning while focus_mode is FOCUS_NONE.
    void grab_focus();
    // The next and previous control that takes the focus from the keyboard, in a pre-order walk of
    // this control's GUI branch that wraps around; null when there is none.
    Control *find_next_valid_focus() const;
    Control *find_prev_valid_focus() const;
    // Takes over the held mouse buttons from the current mouse owner, at the next message flush.
    void grab_click_focus();
    void set_focus_neighbour(Margin p_margin, const NodePath &p_neighbour);
    NodePath get_focus_neighbour(Margin p_margin) const;
    void set_focus_next(const NodePath &p_next) { focus_next = p_next; }
    NodePath get_focus_next() const { return focus_next; }
    void set_focus_previous(const NodePath &p_prev) { focus_prev = p_prev; }
    NodePath get_focus_previous() const { return focus_prev; }
    // Where arrow navigation towards p_margin leads: the neighbour paths first (followed through
    // controls that cannot take the focus, at most 512 steps), else the nearest focusable control
    // wholly beyond this one in that direction, within its GUI branch. Null for none.
    Control *_get_focus_neighbour(Margin p_margin, int p_count = 0);

    // -- Modal: a shown modal control takes the pointer until it is closed or hidden.
    void show_modal(bool p_exclusive = false);
    // Leaves the modal stack, handing the remembered focus owner on (or giving it the focus back).
    void _modal_stack_remove();
    bool is_modal_exclusive() const { return modal_exclusive; }
    // Changes the flag of the current modal stack entry; refused while not on the stack.
    void set_modal_exclusive(bool p_exclusive);
    uint64_t get_modal_frame() const { return modal_frame; }
    // Changes with every frame: drawn frames and main-loop iterations both count, so that a build
    // that draws nothing still tells the click that showed a modal control from a later one.
    static uint64_t modal_frame_now();
    void _set_modal_previous_focus_owner(ObjectID p_id) { modal_previous_focus_owner = p_id; }

    // -- Input: the viewport's GUI routing asks these.
    // Ends the routing of the current event here and marks it handled.
    void accept_event();
    // In local coordinates; a script's "has_point" answers first. The right and bottom edges are
    // outside.
    virtual bool has_point(const Point2 &p_point) const;
    // A script's "_clips_input": when true, children are hit only inside this control.
    virtual bool clips_input() const;
    virtual CursorShape get_cursor_shape(const Point2 &p_pos = Point2()) const;
    // Whether the control edits text (the single- and multi-line editors answer true).
    virtual bool is_text_field() const { return false; }

    // -- Drag and drop: the forwarding target answers first, then the script.
    virtual void set_drag_forwarding(Control *p_target);
    virtual Variant get_drag_data(const Point2 &p_pos);
    virtual bool can_drop_data(const Point2 &p_pos, const Variant &p_data);
    virtual void drop_data(const Point2 &p_pos, const Variant &p_data);
    // Starts a drag of p_data at once, shown by p_preview when given.
    void force_drag(const Variant &p_data, Control *p_preview);
    // During a drag: p_control (outside the tree, without a parent) follows the mouse until the
    // drag ends; the viewport then frees it.
    void set_drag_preview(Control *p_control);
    // Moves the pointer to p_position in this control's coordinates.
    void warp_mouse(const Point2 &p_position);
    bool is_drag_successful() const;
    // The topmost control under p_point (viewport coordinates) in p_item's subtree, p_parent_xform
    // being the transform of p_item's parent space; r_inverse_xform gets the found control's
    // inverse global-with-canvas transform and is left alone when nothing is hit.
    static Control *_gui_find_control_at_pos(CanvasItem *p_item, const Point2 &p_point,
                                             const Transform2D &p_parent_xform, Transform2D &r_inverse_xform);

    // -- Theme lookup.
    void set_theme(const Ref<Theme> &p_theme);
    Ref<Theme> get_theme() const { return theme; }
    Control *get_theme_owner() const { return theme_owner; }
    void set_theme_type_variation(const StringName &p_theme_type);
    // Frees the type lists kept for named theme types; the scene classes' tear-down calls it.
    static void release_theme_type_lists();
    StringName get_theme_type_variation() const { return theme_type_variation; }

    Ref<Texture> get_icon(const StringName &p_name, const StringName &p_theme_type = StringName()) const;
    Ref<StyleBox> get_stylebox(const StringName &p_name, const StringName &p_theme_type = StringName()) const;
    Ref<Font> get_font(const StringName &p_name, const StringName &p_theme_type = StringName()) const;
    Color get_color(const StringName &p_name, const StringName &p_theme_type = StringName()) const;
    int get_constant(const StringName &p_name, const StringName &p_theme_type = StringName()) const;
    bool has_icon(const StringName &p_name, const StringName &p_theme_type = StringName()) const;
    bool has_stylebox(const StringName &p_name, const StringName &p_theme_type = StringName()) const;
    bool has_font(const StringName &p_name, const StringName &p_theme_type = StringName()) const;
    bool has_color(const StringName &p_name, const StringName &p_theme_type = StringName()) const;
    bool has_constant(const StringName &p_name, const StringName &p_theme_type = StringName()) const;
    Ref<Font> get_theme_default_font() const;

    // The search over owners, then the project and default themes; p_types must not be empty.
    static Variant get_theme_item_in_types(Control *p_theme_owner, Theme::DataType p_data_type,
                                           const StringName &p_name, const List<StringName> &p_theme_types);
    static bool has_theme_item_in_types(Control *p_theme_owner, Theme::DataType p_data_type, const StringName &p_name,
                                        const List<StringName> &p_theme_types);
    // Sets owners (with p_assign) and sends NOTIFICATION_THEME_CHANGED, children before parents;
    // a control with its own theme other than p_owner ends its branch.
    static void _propagate_theme(CanvasItem *p_at, Control *p_owner, bool p_assign);

    // -- Overrides: a null resource removes the entry.
    void add_icon_override(const StringName &p_name, const Ref<Texture> &p_icon);
    void add_shader_override(const StringName &p_name, const Ref<Shader> &p_shader);
    void add_style_override(const StringName &p_name, const Ref<StyleBox> &p_style);
    void add_font_override(const StringName &p_name, const Ref<Font> &p_font);
    void add_color_override(const StringName &p_name, const Color &p_color);
    void add_constant_override(const StringName &p_name, int p_constant);
    // Removing an absent name still notifies the theme change.
    void remove_icon_override(const StringName &p_name);
    void remove_shader_override(const StringName &p_name);
    void remove_stylebox_override(const StringName &p_name);
    void remove_font_override(const StringName &p_name);
    void remove_color_override(const StringName &p_name);
    void remove_constant_override(const StringName &p_name);
    // Only this control's own maps; no theme is asked.
    bool has_icon_override(const StringName &p_name) const;
    bool has_shader_override(const StringName &p_name) const;
    bool has_stylebox_override(const StringName &p_name) const;
    bool has_font_override(const StringName &p_name) const;
    bool has_color_override(const StringName &p_name) const;
    bool has_constant_override(const StringName &p_name) const;
    // A held override resource changed: the control re-reads its theme items.
    void _override_changed();
    void get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const override;

    Control() = default;
    ~Control() override;
};

VARIANT_ENUM_CAST(Control::FocusMode);
VARIANT_ENUM_CAST(Control::GrowDirection);
VARIANT_ENUM_CAST(Control::SizeFlags);
VARIANT_ENUM_CAST(Control::MouseFilter);
VARIANT_ENUM_CAST(Control::LayoutPreset);
VARIANT_ENUM_CAST(Control::LayoutPresetMode);
VARIANT_ENUM_CAST(Control::CursorShape);

#endif // VEXEL_CONTROL_H
