#ifndef VEXEL_ITEM_LIST_H
#define VEXEL_ITEM_LIST_H

// ItemList: a flat sequence of items (an optional icon and a text each) laid out in one or more
// columns, with single or multiple selection. Operations from code never emit signals; the
// selection signals come from input alone. Item rectangles are computed only while drawing, and
// hit tests use those of the last layout.
//
// Sections of item_list.cpp: items, selection and order, settings, layout and drawing, input and
// search, bindings.

#include <vector>

#include "core/templates/pool_vector.h"
#include "scene/gui/control.h"
#include "scene/resources/texture.h"

class VScrollBar;

class ItemList : public Control {
    VXCLASS(ItemList, Control);

public:
    enum IconMode : int { ICON_MODE_TOP, ICON_MODE_LEFT };
    enum SelectMode : int { SELECT_SINGLE, SELECT_MULTI };

    struct Item {
        Ref<Texture> icon;
        bool icon_transposed = false;
        struct Region {
            int32_t x = 0, y = 0, width = 0, height = 0;
        };
        Region icon_region; // a zero width or height draws the whole texture
        Color icon_modulate = Color(1, 1, 1, 1);
        String text;
        bool selectable = true;
        bool selected = false;
        bool disabled = false;
        bool tooltip_enabled = true;
        Variant metadata;
        String tooltip;
        Color custom_fg_color = Color(0, 0, 0, 1); // this exact value: no custom colour
        Color custom_bg_color = Color(0, 0, 0, 0); // alpha 0: no custom background
        Rect2 layout_rect; // content coordinates, from the last layout
        Rect2 min_rect;

        // The size the icon is measured at before scaling.
        Size2 get_icon_size() const;
    };

private:
    int current = -1; // may lie past the end after removals; readers check it
    bool layout_dirty = true;
    bool scroll_to_current_pending = false;
    bool same_column_width = false;
    bool auto_height = false;
    float auto_min_height = 0;
    std::vector<Item> items;
    std::vector<int> row_separators;
    SelectMode select_mode = SELECT_SINGLE;
    IconMode icon_mode = ICON_MODE_LEFT;
    VScrollBar *v_scroll = nullptr;
    uint64_t search_last_time_msec = 0;
    String search_text;
    int columns_in_use = 1;
    int fixed_column_width = 0;
    int max_text_lines = 1;
    int max_columns = 1;
    Vector2 fixed_icon_size;
    int pending_single_select = -1;
    bool allow_rmb_select = false;
    bool allow_reselect = false;
    float icon_scale = 1;

    Size2 _measured_icon_size(const Item &p_item) const;
    // False when a handler of the bar's changes freed the list.
    [[nodiscard]] bool _layout(const Ref<StyleBox> &p_bg, const Ref<Font> &p_font, int p_scroll_width);
    void _draw();
    void _draw_item(int p_index, const Point2 &p_base, int p_content_width, const Ref<Font> &p_font);
    int _hit_item(const Point2 &p_pos) const;
    Point2 _content_point(const Point2 &p_pos) const;
    // Makes p_index current as a keyboard move does; answers nothing.
    void _move_current(int p_index, bool p_accept);
    void _search_typed(char32_t p_char);

    void _set_items(const Array &p_items);
    Array _get_items() const;
    void _scroll_changed(double p_value);

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void _gui_input(const Ref<InputEvent> &p_event);

public:
    void add_item(const String &p_text, const Ref<Texture> &p_icon = Ref<Texture>(), bool p_selectable = true);
    void add_icon_item(const Ref<Texture> &p_icon, bool p_selectable = true);

    void set_item_text(int p_idx, const String &p_text);
    String get_item_text(int p_idx) const;
    void set_item_icon(int p_idx, const Ref<Texture> &p_icon);
    Ref<Texture> get_item_icon(int p_idx) const;
    void set_item_icon_transposed(int p_idx, bool p_transposed);
    bool is_item_icon_transposed(int p_idx) const;
    void set_item_icon_region(int p_idx, const Rect2 &p_region);
    Rect2 get_item_icon_region(int p_idx) const;
    void set_item_icon_modulate(int p_idx, const Color &p_modulate);
    Color get_item_icon_modulate(int p_idx) const;
    void set_item_selectable(int p_idx, bool p_selectable);
    bool is_item_selectable(int p_idx) const;
    void set_item_disabled(int p_idx, bool p_disabled);
    bool is_item_disabled(int p_idx) const;
    void set_item_metadata(int p_idx, const Variant &p_metadata);
    Variant get_item_metadata(int p_idx) const;
    void set_item_custom_bg_color(int p_idx, const Color &p_color);
    Color get_item_custom_bg_color(int p_idx) const;
    void set_item_custom_fg_color(int p_idx, const Color &p_color);
    Color get_item_custom_fg_color(int p_idx) const;
    void set_item_tooltip_enabled(int p_idx, bool p_enabled);
    bool is_item_tooltip_enabled(int p_idx) const;
    void set_item_tooltip(int p_idx, const String &p_tooltip);
    String get_item_tooltip(int p_idx) const;
    bool is_selected(int p_idx) const;

    void select(int p_idx, bool p_single = true);
    void set_current(int p_current);
    int get_current() const { return current; }
    void unselect(int p_idx);
    void unselect_all();
    bool is_anything_selected() const;
    PoolVector<int> get_selected_items() const;
    int get_item_count() const { return int(items.size()); }
    void move_item(int p_from_idx, int p_to_idx);
    void remove_item(int p_idx);
    void clear();
    void sort_items_by_text();
    void ensure_current_is_visible();
    VScrollBar *get_v_scroll() const { return v_scroll; }

    void set_fixed_column_width(int p_size);
    int get_fixed_column_width() const { return fixed_column_width; }
    void set_same_column_width(bool p_enable);
    bool is_same_column_width() const { return same_column_width; }
    void set_max_text_lines(int p_lines);
    int get_max_text_lines() const { return max_text_lines; }
    void set_max_columns(int p_amount);
    int get_max_columns() const { return max_columns; }
    void set_select_mode(SelectMode p_mode);
    SelectMode get_select_mode() const { return select_mode; }
    void set_icon_mode(IconMode p_mode);
    IconMode get_icon_mode() const { return icon_mode; }
    void set_fixed_icon_size(const Vector2 &p_size);
    Vector2 get_fixed_icon_size() const { return fixed_icon_size; }
    void set_icon_scale(float p_scale) { icon_scale = p_scale; }
    float get_icon_scale() const { return icon_scale; }
    void set_allow_rmb_select(bool p_allow) { allow_rmb_select = p_allow; }
    bool get_allow_rmb_select() const { return allow_rmb_select; }
    void set_allow_reselect(bool p_allow) { allow_reselect = p_allow; }
    bool get_allow_reselect() const { return allow_reselect; }
    void set_auto_height(bool p_enable);
    bool has_auto_height() const { return auto_height; }

    int get_item_at_position(const Point2 &p_pos, bool p_exact = false) const;
    String get_tooltip(const Point2 &p_pos) const override;
    Size2 get_minimum_size() const override;

    ItemList();
};

VARIANT_ENUM_CAST(ItemList::IconMode);
VARIANT_ENUM_CAST(ItemList::SelectMode);

#endif // VEXEL_ITEM_LIST_H
