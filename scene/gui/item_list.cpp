/*
 * Implements a scrollable list control that holds items with text and an icon, places them in rows
 * and columns, draws them and handles selection by mouse and keyboard. Setters change the item
 * vector and ask for a redraw; those that affect measurements also mark the layout dirty, and the
 * next draw recomputes positions before it paints. Layout stores its rectangles in the items, in
 * content coordinates, and drawing and hit tests both read them, shifted by the background offset
 * and the scroll bar's value. Selection is a flag on each item, while `current` is a separate
 * index used as keyboard cursor, range anchor and search start. Signals and scroll bar changes can
 * run handlers that free the list, so code that goes on afterwards first checks that the object
 * still exists.
 */
#include "scene/gui/item_list.h"

#include <algorithm>
#include <cmath>

#include "core/config/project_settings.h"
#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/object/object_liveness.h"
#include "core/os/input_event.h"
#include "core/os/os.h"
#include "scene/gui/scroll_bar.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "servers/visual_server.h"

// -- Items ------------------------------------------------------------------------------------------

Size2 ItemList::Item::get_icon_size() const {
    // An item without an icon takes no icon space: the zero size returned here flows through
    // _measured_icon_size unchanged unless a fixed icon size is set.
    if (icon.is_null()) {
        return Size2();
    }
    Size2 size;
    // A region with zero width or height means "use the whole texture". The sizes may be negative,
    // so the measurement takes their absolute values: a 32 x -16 region measures 32 x 16, and 16 x
    // 32 once transposed.
    if (icon_region.width != 0 && icon_region.height != 0) {
        size = Size2(std::abs(icon_region.width), std::abs(icon_region.height));
    } else {
        size = icon->get_size();
    }
    if (icon_transposed) {
        std::swap(size.x, size.y);
    }
    return size;
}

// The bar is a child of the list, and its "value_changed" signal is tied by name to
// _scroll_changed, so moving it repaints the items at their new offset. _draw sets the bar's place
// and _layout its range.
ItemList::ItemList() {
    v_scroll = memnew(VScrollBar);
    add_child(v_scroll);
    (void)v_scroll->connect("value_changed", this, "_scroll_changed");
    set_focus_mode(FOCUS_ALL);
    set_clip_contents(true);
}

// Appends at the end, so existing indices, `current` and the selection stay valid. The dirty flag
// makes the next _draw call _layout before it reads the new item's rectangle, which is not set
// here.
void ItemList::add_item(const String &p_text, const Ref<Texture> &p_icon, bool p_selectable) {
    Item item;
    item.icon = p_icon;
    item.text = p_text;
    item.selectable = p_selectable;
    items.push_back(item);
    update();
    layout_dirty = true;
}

void ItemList::add_icon_item(const Ref<Texture> &p_icon, bool p_selectable) {
    add_item(String(), p_icon, p_selectable);
}

// The index check every per-item operation starts with.
#define CHECK_ITEM_V(m_retval) ERR_FAIL_INDEX_V(p_idx, int(items.size()), m_retval)
// Both macros read a parameter that must be called p_idx and leave the calling function on a bad
// index. Methods with other parameter names, such as set_current and move_item, do the check
// directly.
#define CHECK_ITEM() ERR_FAIL_INDEX(p_idx, int(items.size()))

void ItemList::set_item_text(int p_idx, const String &p_text) {
    CHECK_ITEM();
    items[p_idx].text = p_text;
    update();
    layout_dirty = true;
}

String ItemList::get_item_text(int p_idx) const {
    CHECK_ITEM_V(String());
    return items[p_idx].text;
}

void ItemList::set_item_icon(int p_idx, const Ref<Texture> &p_icon) {
    CHECK_ITEM();
    items[p_idx].icon = p_icon;
    update();
    layout_dirty = true;
}

Ref<Texture> ItemList::get_item_icon(int p_idx) const {
    CHECK_ITEM_V(Ref<Texture>());
    return items[p_idx].icon;
}

void ItemList::set_item_icon_transposed(int p_idx, bool p_transposed) {
    CHECK_ITEM();
    items[p_idx].icon_transposed = p_transposed;
    update();
    layout_dirty = true;
}

bool ItemList::is_item_icon_transposed(int p_idx) const {
    CHECK_ITEM_V(false);
    return items[p_idx].icon_transposed;
}

// Stored as whole numbers with the fraction cut off, so 10.7 becomes 10 and the getter returns 10.
// A width between -1 and 1 therefore becomes 0, which selects the whole texture.
void ItemList::set_item_icon_region(int p_idx, const Rect2 &p_region) {
    CHECK_ITEM();
    Item::Region &region = items[p_idx].icon_region;
    region.x = int32_t(p_region.position.x);
    region.y = int32_t(p_region.position.y);
    region.width = int32_t(p_region.size.x);
    region.height = int32_t(p_region.size.y);
    update();
    layout_dirty = true;
}

Rect2 ItemList::get_item_icon_region(int p_idx) const {
    CHECK_ITEM_V(Rect2());
    const Item::Region &region = items[p_idx].icon_region;
    return Rect2(region.x, region.y, region.width, region.height);
}

// A tint changes no measurement, so a redraw is enough and the layout stays valid.
void ItemList::set_item_icon_modulate(int p_idx, const Color &p_modulate) {
    CHECK_ITEM();
    items[p_idx].icon_modulate = p_modulate;
    update();
}

Color ItemList::get_item_icon_modulate(int p_idx) const {
    CHECK_ITEM_V(Color());
    return items[p_idx].icon_modulate;
}

// Drawing does not read this flag, so no redraw is requested. It is tested when something tries to
// select the item; an item that is already selected stays so.
void ItemList::set_item_selectable(int p_idx, bool p_selectable) {
    CHECK_ITEM();
    items[p_idx].selectable = p_selectable;
}

bool ItemList::is_item_selectable(int p_idx) const {
    CHECK_ITEM_V(false);
    return items[p_idx].selectable;
}

// Affects painting, where icon and text get half their alpha, and later attempts to select. The
// item's size and its present selected flag do not change.
void ItemList::set_item_disabled(int p_idx, bool p_disabled) {
    CHECK_ITEM();
    items[p_idx].disabled = p_disabled;
    update();
}

bool ItemList::is_item_disabled(int p_idx) const {
    CHECK_ITEM_V(false);
    return items[p_idx].disabled;
}

void ItemList::set_item_metadata(int p_idx, const Variant &p_metadata) {
    CHECK_ITEM();
    items[p_idx].metadata = p_metadata;
    update();
    layout_dirty = true;
}

Variant ItemList::get_item_metadata(int p_idx) const {
    CHECK_ITEM_V(Variant());
    return items[p_idx].metadata;
}

// Painted by _draw_item when its alpha is above 0.001, so a fully transparent color is how the
// background is switched off.
void ItemList::set_item_custom_bg_color(int p_idx, const Color &p_color) {
    CHECK_ITEM();
    items[p_idx].custom_bg_color = p_color;
    update();
}

Color ItemList::get_item_custom_bg_color(int p_idx) const {
    CHECK_ITEM_V(Color());
    return items[p_idx].custom_bg_color;
}

// A value equal to Color() counts as "not set" in _draw_item, which then takes the theme's
// "font_color". Setting Color() thus removes the custom color.
void ItemList::set_item_custom_fg_color(int p_idx, const Color &p_color) {
    CHECK_ITEM();
    items[p_idx].custom_fg_color = p_color;
    update();
}

Color ItemList::get_item_custom_fg_color(int p_idx) const {
    CHECK_ITEM_V(Color());
    return items[p_idx].custom_fg_color;
}

void ItemList::set_item_tooltip_enabled(int p_idx, bool p_enabled) {
    CHECK_ITEM();
    items[p_idx].tooltip_enabled = p_enabled;
}

bool ItemList::is_item_tooltip_enabled(int p_idx) const {
    CHECK_ITEM_V(false);
    return items[p_idx].tooltip_enabled;
}

// An empty tooltip does not silence the item: get_tooltip then shows the item's text.
// set_item_tooltip_enabled(false) is the way to show nothing.
void ItemList::set_item_tooltip(int p_idx, const String &p_tooltip) {
    CHECK_ITEM();
    items[p_idx].tooltip = p_tooltip;
    update();
    layout_dirty = true;
}

String ItemList::get_item_tooltip(int p_idx) const {
    CHECK_ITEM_V(String());
    return items[p_idx].tooltip;
}

bool ItemList::is_selected(int p_idx) const {
    CHECK_ITEM_V(false);
    return items[p_idx].selected;
}

// -- Selection and order ----------------------------------------------------------------------------

void ItemList::select(int p_idx, bool p_single) {
    // Two behaviours share this method. With p_single, or in single mode, the item becomes the
    // sole selected one and also `current`; otherwise it is added to the selection and `current`
    // stays put, which lets a shift-click range keep its anchor. An item that is disabled or not
    // selectable is refused, and in the single case the old selection is left as it was.
    CHECK_ITEM();
    if (p_single || select_mode == SELECT_SINGLE) {
        if (!items[p_idx].selectable || items[p_idx].disabled) {
            return;
        }
        for (size_t i = 0; i < items.size(); i++) {
            items[i].selected = int(i) == p_idx;
        }
        current = p_idx;
        // Cancels any scroll request still waiting. Code that wants the new item scrolled into
        // view must therefore call ensure_current_is_visible() after select(), as _move_current
        // does.
        scroll_to_current_pending = false;
    } else if (items[p_idx].selectable && !items[p_idx].disabled) {
        items[p_idx].selected = true;
    }
    update();
}

void ItemList::set_current(int p_current) {
    ERR_FAIL_INDEX(p_current, int(items.size()));
    // In single mode the cursor and the selection move together, so select() decides, and a
    // disabled or unselectable item leaves `current` unchanged. In multi mode the cursor may rest
    // on such an item, since nothing is selected here.
    if (select_mode == SELECT_SINGLE) {
        select(p_current, true);
    } else {
        current = p_current;
        update();
    }
}

void ItemList::unselect(int p_idx) {
    CHECK_ITEM();
    items[p_idx].selected = false;
    // In multi mode `current` survives as the keyboard cursor, so arrow keys go on from the same
    // place after an item is toggled off.
    if (select_mode != SELECT_MULTI) {
        current = -1;
    }
    update();
}

void ItemList::unselect_all() {
    if (items.empty()) {
        return;
    }
    for (Item &item : items) {
        item.selected = false;
    }
    // Unlike unselect(), this drops the cursor in both modes.
    current = -1;
    update();
}

bool ItemList::is_anything_selected() const {
    return std::any_of(items.begin(), items.end(), [](const Item &p_item) { return p_item.selected; });
}

// Returns indices in ascending order. In single mode the search ends at the first flag, so one
// index at most comes back even if more flags are set.
PoolVector<int> ItemList::get_selected_items() const {
    PoolVector<int> selected;
    for (size_t i = 0; i < items.size(); i++) {
        if (items[i].selected) {
            selected.push_back(int(i));
            if (select_mode == SELECT_SINGLE) {
                break;
            }
        }
    }
    return selected;
}

// p_to_idx is the item's final index. Moving 1 to 3 in [a, b, c, d] first erases to [a, c, d] and
// then inserts at 3, the end, which gives [a, c, d, b].
void ItemList::move_item(int p_from_idx, int p_to_idx) {
    ERR_FAIL_INDEX(p_from_idx, int(items.size()));
    ERR_FAIL_INDEX(p_to_idx, int(items.size()));
    const PoolVector<int> selected = get_selected_items();
    // `current` is an index and does not travel with the item, so it is set to the destination
    // when the moved item is the first selected one.
    if (selected.size() > 0 && selected[0] == p_from_idx) {
        current = p_to_idx;
    }
    // A copy is needed here: a reference into the vector would name another element after the
    // erase.
    const Item item = items[p_from_idx];
    items.erase(items.begin() + p_from_idx);
    items.insert(items.begin() + p_to_idx, item);
    update();
    layout_dirty = true;
}

void ItemList::remove_item(int p_idx) {
    CHECK_ITEM();
    items.erase(items.begin() + p_idx);
    // The current index keeps its value (it then names the next item), but never past the end:
    // the search walks go round the list from it.
    if (current >= int(items.size())) {
        // With three items and `current` at 2, removing one leaves two items and `current` becomes
        // 1. Removing the last remaining item gives -1, the value for "no current item".
        current = int(items.size()) - 1;
    }
    update();
    layout_dirty = true;
    // The stored index was taken at mouse press and may name a different item now, so the
    // selection waiting for the release is dropped.
    pending_single_select = -1;
}

// Besides the items, resets each index and request that refers to them, so that a pending scroll
// or a pending mouse release does not act on items added later.
void ItemList::clear() {
    items.clear();
    current = -1;
    scroll_to_current_pending = false;
    update();
    layout_dirty = true;
    pending_single_select = -1;
}

// std::sort is not stable, so items with equal text may end up in any order among themselves.
// Flags, metadata and colors are part of the item and move with it.
void ItemList::sort_items_by_text() {
    if (!items.empty()) {
        std::sort(items.begin(), items.end(), [](const Item &p_a, const Item &p_b) { return p_a.text < p_b.text; });
    }
    update();
    layout_dirty = true;
    // Sorting moves items but not `current`. In single mode the selected flag shows where the item
    // went, and select() sets `current` to that index if the item can be selected.
    if (select_mode == SELECT_SINGLE) {
        for (size_t i = 0; i < items.size(); i++) {
            if (items[i].selected) {
                select(int(i), true);
                break;
            }
        }
    }
}

// Only records the request. The scrolling happens in _draw after the layout has been brought up to
// date, because an item that was just added or moved has no valid rectangle before that.
void ItemList::ensure_current_is_visible() {
    scroll_to_current_pending = true;
    update();
}

// The value passed in is not needed, since _draw reads the bar's value itself. Scrolling leaves
// the layout untouched, so it is not marked dirty.
void ItemList::_scroll_changed(double) {
    update();
}

void ItemList::_set_items(const Array &p_items) {
    // The array is flat, three entries for each item: text, icon, disabled. A size that is not a
    // multiple of 3 is refused before clear(), so the present items survive bad input.
    ERR_FAIL_COND(p_items.size() % 3);
    clear();
    for (int i = 0; i < p_items.size(); i += 3) {
        const String text = p_items[i];
        Ref<Texture> icon;
        // An entry that holds no object, or one that is not a texture, gives an item without an
        // icon instead of an error.
        if (Texture *texture = Object::cast_to<Texture>(p_items[i + 1].operator Object *())) {
            icon = Ref<Texture>(texture);
        }
        const bool disabled = p_items[i + 2].booleanize();
        add_item(text, icon, true);
        // add_item appends, so the last index is the item just made. Fields outside the triple,
        // such as metadata, tooltip and colors, keep the values of a fresh item.
        set_item_disabled(int(items.size()) - 1, disabled);
    }
}

// Writes the layout that _set_items reads, so two items give six entries. Both methods must change
// together if a field is added to the triple.
Array ItemList::_get_items() const {
    Array stored;
    for (const Item &item : items) {
        (void)stored.push_back(item.text);
        (void)stored.push_back(Variant(static_cast<const Object *>(item.icon.ptr())));
        (void)stored.push_back(item.disabled);
    }
    return stored;
}

// -- Settings ---------------------------------------------------------------------------------------

void ItemList::set_fixed_column_width(int p_size) {
    // Zero turns the fixed width off; a positive value replaces each item's measured width in
    // _layout and limits the text width in _draw_item.
    ERR_FAIL_COND(p_size < 0);
    fixed_column_width = p_size;
    update();
    layout_dirty = true;
}

void ItemList::set_same_column_width(bool p_enable) {
    same_column_width = p_enable;
    update();
    layout_dirty = true;
}

void ItemList::set_max_text_lines(int p_lines) {
    // At least one line is required. _layout multiplies the line height by this value, and
    // _draw_item uses it as the size of its line tables when the icon is on top.
    ERR_FAIL_COND(p_lines < 1);
    max_text_lines = p_lines;
    update();
    layout_dirty = true;
}

void ItemList::set_max_columns(int p_amount) {
    // Zero means no limit: _layout then uses as many columns as fit the width.
    ERR_FAIL_COND(p_amount < 0);
    max_columns = p_amount;
    update();
    layout_dirty = true;
}

void ItemList::set_select_mode(SelectMode p_mode) {
    // Selected flags and `current` are carried over as they are, so after a change from multi to
    // single several flags can remain until the next select().
    select_mode = p_mode;
    update();
}

void ItemList::set_icon_mode(IconMode p_mode) {
    // The value can come from a script or a stored property as a plain integer, so it is checked
    // against the two modes before it is kept.
    ERR_FAIL_INDEX((int)p_mode, 2);
    icon_mode = p_mode;
    update();
    layout_dirty = true;
}

void ItemList::set_fixed_icon_size(const Vector2 &p_size) {
    fixed_icon_size = p_size;
    update();
}

void ItemList::set_auto_height(bool p_enable) {
    auto_height = p_enable;
    // The height that get_minimum_size reports is computed inside _layout, so switching the option
    // needs a new layout and not just a redraw.
    layout_dirty = true;
    update();
}

Size2 ItemList::get_minimum_size() const {
    // The height is the one found by the last _layout, which ends by announcing that the minimum
    // size changed. The width is 0 in both cases, so the list does not force its container to be
    // wide.
    return auto_height ? Size2(0, auto_min_height) : Size2();
}

// -- Layout and drawing -----------------------------------------------------------------------------

Size2 ItemList::_measured_icon_size(const Item &p_item) const {
    // The fixed size applies when both sides are positive; otherwise the icon's own size is used.
    // With a fixed size of 16 x 16 and a scale of 2 the result is 32 x 32. _layout and _draw_item
    // both call this, so the space reserved and the space drawn agree.
    if (fixed_icon_size.x > 0 && fixed_icon_size.y > 0) {
        return fixed_icon_size * icon_scale;
    }
    return p_item.get_icon_size() * icon_scale;
}

// Works in two stages: it measures each item, then places them row by row, starting over with
// fewer columns until the rows fit the width. At the end it sets up the scroll bar. A false result
// means that a handler freed the list, and the caller must return without touching a member.
bool ItemList::_layout(const Ref<StyleBox> &p_bg, const Ref<Font> &p_font, int p_scroll_width) {
    const int hseparation = get_constant("hseparation");
    const int vseparation = get_constant("vseparation");
    const int icon_margin = get_constant("icon_margin");
    const int line_separation = get_constant("line_separation");
    const int font_height = p_font.is_valid() ? truncate_to<int>(p_font->get_height()) : 0;
    const Size2 bg_min = p_bg.is_valid() ? p_bg->get_minimum_size() : Size2();

    float max_column_width = 0;
    for (Item &item : items) {
        Size2 size;
        if (item.icon.is_valid()) {
            size = _measured_icon_size(item);
            if (!item.text.empty()) {
                // The gap separates icon from text, so it is added only when the item has both:
                // beside the icon in left mode, below it in top mode.
                if (icon_mode == ICON_MODE_LEFT) {
                    size.x += icon_margin;
                } else {
                    size.y += icon_margin;
                }
            }
        }
        if (!item.text.empty() && p_font.is_valid()) {
            const Size2 text = p_font->get_string_size(item.text);
            if (icon_mode == ICON_MODE_LEFT) {
                size.x += text.x;
                size.y = MAX(size.y, text.y);
            } else {
                size.x = MAX(size.x, text.x);
                // With the icon on top, space for the full number of text lines is reserved even
                // if the text is short. Two lines with a font height of 14 and a separation of 2
                // take 32 pixels.
                size.y += max_text_lines > 0 ? max_text_lines * (font_height + line_separation) : text.y;
            }
        }
        // Replaces the measured width, icon included, so wider content does not widen the column.
        if (fixed_column_width > 0) {
            size.x = fixed_column_width;
        }
        max_column_width = MAX(max_column_width, size.x);
        item.layout_rect.size = size + Size2(hseparation, vseparation);
        // Both rectangles start with the same size. layout_rect may grow below to the row's
        // height, while min_rect keeps the item's own need; _draw_item uses the difference to
        // place icon and text.
        item.min_rect.size = item.layout_rect.size;
    }

    // The bar's width is taken off even when the bar is hidden. The number of columns thus does
    // not depend on its visibility, and showing or hiding it cannot cause another change of
    // layout.
    const int fit_width = truncate_to<int>(get_size().width - bg_min.width - p_scroll_width);
    // With no limit set, the count starts at the largest int and the loop below brings it down to
    // what fits.
    columns_in_use = max_columns > 0 ? max_columns : 2147483647;
    const int count = int(items.size());
    // Each failed pass lowers columns_in_use and starts again from the first item. A full row
    // resets `column`, so the new count is smaller than the old one, and at 1 the width test is
    // skipped; the loop therefore ends.
    while (true) {
        row_separators.clear();
        Vector2 offset;
        int column = 0;
        int row_height = 0;
        bool all_fit = true;
        for (int i = 0; i < count; i++) {
            Item &item = items[i];
            // Take a width of 100, items 44 wide and a separation of 4. They start at 0, 48 and
            // 96, and 96 + 44 = 140 does not fit, so the next pass uses 2 columns. An item too
            // wide even at the row's start gives 1 column.
            if (columns_in_use > 1 && offset.x + item.layout_rect.size.x > fit_width) {
                columns_in_use = column > 0 ? column : 1;
                all_fit = false;
                break;
            }
            if (same_column_width) {
                item.layout_rect.size.x = max_column_width;
            }
            item.layout_rect.position = offset;
            row_height = truncate_to<int>(MAX(float(row_height), item.layout_rect.size.y));
            column++;
            if (column == columns_in_use) {
                // Guide lines belong between rows, so a row that ends with the last item adds
                // none. The entries are pushed from top to bottom, and the binary search in _draw
                // relies on that order.
                if (i < count - 1) {
                    row_separators.push_back(truncate_to<int>(offset.y + row_height + vseparation / 2));
                }
                // The row's height is known only now that its last item has been placed, so the
                // code goes back over the row. Items 20 and 30 high both become 30, which lets
                // selection boxes and hit tests cover the full row.
                for (int j = i; j > i - column; j--) {
                    items[j].layout_rect.size.y = row_height;
                }
                offset.x = 0;
                offset.y += row_height + vseparation;
                column = 0;
                row_height = 0;
            } else {
                offset.x += item.layout_rect.size.x + hseparation;
            }
        }
        // A last row with free cells does not reach the branch above, so its items get their
        // height here, counted back from the end. `column` is 0 when the last row was full or the
        // list is empty, and nothing happens.
        for (int j = 0; j < column; j++) {
            items[count - 1 - j].layout_rect.size.y = row_height;
        }
        if (all_fit) {
            // The visible height is kept at zero or more, because the background's margins can
            // exceed a very small control.
            const float page = MAX(0.0f, get_size().height - bg_min.height);
            const float content_height = offset.y + row_height;
            // The range is at least one page long, so when the content is shorter than the view
            // the bar has nothing to scroll.
            const float max = MAX(page, content_height);
            if (auto_height) {
                auto_min_height = content_height + bg_min.height;
            }
            // Each change reaches the bar's handlers, which may free the list.
            const ObjectID id = get_instance_id();
            v_scroll->set_max(max);
            if (!is_alive(this, id)) {
                return false;
            }
            v_scroll->set_page(page);
            if (!is_alive(this, id)) {
                return false;
            }
            if (max <= page) {
                // Once everything fits, an old scroll offset would leave the content shifted with
                // no visible bar to bring it back, so the value goes to 0 before the bar is
                // hidden.
                v_scroll->set_value(0);
                if (!is_alive(this, id)) {
                    return false;
                }
                v_scroll->hide();
            } else {
                v_scroll->show();
            }
            if (!is_alive(this, id)) {
                return false;
            }
            break;
        }
    }
    // Comes after auto_min_height has been stored, so whoever asks for the minimum size in answer
    // gets the new height.
    minimum_size_changed();
    layout_dirty = false;
    return true;
}

// The order matters: place the bar, paint the background, renew the layout, carry out a pending
// scroll, then paint items and guides. The later steps use rectangles and a scroll value that the
// earlier ones may change.
void ItemList::_draw() {
    const Ref<StyleBox> bg = get_stylebox("bg");
    const int scroll_width = truncate_to<int>(v_scroll->get_minimum_size().x);
    const float bg_top = bg.is_valid() ? bg->get_margin(MARGIN_TOP) : 0;
    const float bg_bottom = bg.is_valid() ? bg->get_margin(MARGIN_BOTTOM) : 0;
    // Each change of the bar reaches its handlers, which may free the list: nothing touches it
    // after that.
    const ObjectID id = get_instance_id();
    // Pins the bar to the right edge. With a width of 12 it covers the last 12 pixels across, and
    // it runs from the background's top margin to its bottom margin.
    const struct {
        Margin margin;
        Anchor anchor;
        float offset;
    } edges[] = {{MARGIN_LEFT, ANCHOR_END, float(-scroll_width)},
                 {MARGIN_RIGHT, ANCHOR_END, 0},
                 {MARGIN_TOP, ANCHOR_BEGIN, bg_top},
                 {MARGIN_BOTTOM, ANCHOR_END, -bg_bottom}};
    for (const auto &edge : edges) {
        v_scroll->set_anchor_and_margin(edge.margin, edge.anchor, edge.offset);
        if (!is_alive(this, id)) {
            return;
        }
    }

    const Size2 size = get_size();
    // The width left for content inside the background. _draw_item stretches rows to it in a
    // single-column list, and the guide lines end there.
    int content_width = truncate_to<int>(size.width - (bg.is_valid() ? bg->get_minimum_size().width : 0));
    if (v_scroll->is_visible()) {
        content_width -= scroll_width;
    }
    draw_style_box(bg, Rect2(Point2(), size));

    const Ref<Font> font = get_font("font");
    if (has_focus()) {
        const RID ci = get_canvas_item();
        // The constructor turned on clipping of contents. The focus frame may reach past the
        // control's rectangle, so clipping is suspended for this one box and restored at once,
        // before the items are drawn.
        VisualServer::get_singleton()->canvas_item_add_clip_ignore(ci, true);
        draw_style_box(get_stylebox("bg_focus"), Rect2(Point2(), size));
        VisualServer::get_singleton()->canvas_item_add_clip_ignore(ci, false);
    }
    // Must run before the scroll request and the visible range below, since both read layout_rect.
    if (layout_dirty && !_layout(bg, font, scroll_width)) {
        return;
    }

    // Scrolls by the smallest amount that shows the item. With 0 to 100 visible, an item from 90
    // to 110 moves the value to 10; an item that lies above the view is brought to the top edge.
    if (scroll_to_current_pending && current >= 0 && current < int(items.size())) {
        const Rect2 &r = items[current].layout_rect;
        const int from = truncate_to<int>(v_scroll->get_value());
        const int to = truncate_to<int>(from + v_scroll->get_page());
        if (r.position.y < from) {
            v_scroll->set_value(r.position.y);
        } else if (r.position.y + r.size.y > to) {
            v_scroll->set_value(r.position.y + r.size.y - (to - from));
        }
        if (!is_alive(this, id)) {
            return;
        }
    }
    // Cleared even when `current` named no item, so an old request does not cause a jump in some
    // later draw.
    scroll_to_current_pending = false;

    Point2 base = bg.is_valid() ? bg->get_offset() : Point2();
    // `base` turns content coordinates into control coordinates. With a background offset of 4 and
    // a scroll value of 50, base.y is -46, so the view starts at content y 46, and that is where
    // `clip` begins.
    base.y -= truncate_to<int>(v_scroll->get_value());
    const Rect2 clip(-base, size);

    // Items are placed in index order with non-decreasing y: the first visible row is a search away.
    int first = int(std::partition_point(items.begin(), items.end(),
                                         [&clip](const Item &p_item) {
                                             // True for items that end above the view. Items of a
                                             // row share their y and height after _layout, so the
                                             // result does not change within a row and the search
                                             // can split the list cleanly.
                                             return p_item.layout_rect.position.y + p_item.layout_rect.size.y <
                                                    clip.position.y;
                                         }) -
                    items.begin());
    // Steps back to the start of the row so that no item left of the one found is missed. The
    // upper bound covers the case where all items lie above the view and `first` equals the item
    // count.
    while (first > 0 && first < int(items.size()) &&
           items[first - 1].layout_rect.position.y == items[first].layout_rect.position.y) {
        first--;
    }
    for (int i = first; i < int(items.size()); i++) {
        const Rect2 &rc = items[i].layout_rect;
        // Later items have the same or a larger y, so none of them can be visible either.
        if (rc.position.y > clip.position.y + clip.size.y) {
            break;
        }
        if (!clip.intersects(rc)) {
            continue;
        }
        _draw_item(i, base, content_width, font);
    }

    const Color guide_color = get_color("guide_color");
    const float bg_left = bg.is_valid() ? bg->get_margin(MARGIN_LEFT) : 0;
    // Finds the first guide line at or below the top of the view, using the ascending order in
    // which _layout stored them.
    auto separator = std::lower_bound(row_separators.begin(), row_separators.end(), clip.position.y,
                                      [](int p_entry, float p_top) { return float(p_entry) < p_top; });
    for (; separator != row_separators.end(); ++separator) {
        if (*separator > clip.position.y + clip.size.y) {
            break;
        }
        // Separators are stored in content coordinates like the items, so the same shift applies.
        const int y = truncate_to<int>(*separator + base.y);
        draw_line(Point2(bg_left, y), Point2(content_width, y), guide_color, 1.0f, false);
    }
}

// Paints from back to front: selection box, custom background, icon, text and, in multi mode, the
// cursor frame. It relies on the rectangles and column count of a finished _layout.
void ItemList::_draw_item(int p_index, const Point2 &p_base, int p_content_width, const Ref<Font> &p_font) {
    const Item &item = items[p_index];
    const bool focused = has_focus();
    const int hseparation = get_constant("hseparation");
    const int vseparation = get_constant("vseparation");
    const int icon_margin = get_constant("icon_margin");
    const int line_separation = get_constant("line_separation");
    const int font_height = p_font.is_valid() ? truncate_to<int>(p_font->get_height()) : 0;
    const Rect2 &layout = item.layout_rect;

    Rect2 rc = layout;
    // With one column the highlight should span the whole line and not end with the text. Only
    // this local copy is widened; the stored rectangle stays as laid out.
    if (columns_in_use == 1) {
        rc.size.x = p_content_width - rc.position.x;
    }
    // The box extends half the separation over the left and top edges and grows by the full
    // separation. With a horizontal separation of 4 it starts 2 pixels further left and is 4
    // wider.
    Rect2 box(rc.position + p_base, rc.size);
    box.position.x -= hseparation / 2;
    box.position.y -= vseparation / 2;
    box.size.x += hseparation;
    box.size.y += vseparation;
    if (item.selected) {
        draw_style_box(get_stylebox(focused ? "selected_focus" : "selected"), box);
    }
    // Drawn after the selection box, so an opaque custom color covers the highlight.
    if (double(item.custom_bg_color.a) > 0.001) {
        draw_rect(box, item.custom_bg_color, true, 1.0f, false);
    }

    Vector2 text_ofs;
    if (item.icon.is_valid()) {
        const Size2 icon_size = _measured_icon_size(item);
        Point2 pos = layout.position + p_base;
        if (icon_mode == ICON_MODE_TOP) {
            pos.x += std::floor((layout.size.x - icon_size.x) / 2);
            // The second term is the height that the row gave the item beyond its own need. With a
            // row of 60, a need of 50 and an icon of 32, centring gives 14 but the spare height is
            // 10, so the icon moves down by 10 and leaves room for the text below.
            pos.y += MIN(std::floor((layout.size.y - icon_size.y) / 2), layout.size.y - item.min_rect.size.y);
            // The text starts below the icon and its margin and is moved down by the same spare
            // height, which puts the text block at the bottom of the cell.
            text_ofs = Vector2(0, icon_size.y + icon_margin + layout.size.y - item.min_rect.size.y);
        } else {
            pos.y += std::floor((layout.size.y - icon_size.y) / 2);
            // In left mode the text begins after the icon; its vertical centring follows in the
            // single-line branch below.
            text_ofs = Vector2(icon_size.x + icon_margin, 0);
        }
        Rect2 dest(pos, icon_size);
        if (fixed_icon_size.x > 0 && fixed_icon_size.y > 0) {
            // The icon's own aspect, fitted into the fixed box.
            const Size2 n = item.get_icon_size() * icon_scale;
            const Size2 m = fixed_icon_size * icon_scale;
            // First tries the full height of the box, then falls back to the full width. A 64 x 32
            // icon in a 32 x 32 box would be 64 wide, which is too much, so it becomes 32 x 16 and
            // is placed 8 pixels down to centre it.
            float width = truncate_to<int>(m.y * n.x / n.y);
            float height = truncate_to<int>(m.y);
            if (width > m.x) {
                width = truncate_to<int>(m.x);
                height = truncate_to<int>(n.y * width / n.x);
            }
            dest.position += Vector2(truncate_to<int>((m.x - width) / 2), truncate_to<int>((m.y - height) / 2));
            dest.size = Size2(width, height);
        }
        Color modulate = item.icon_modulate;
        if (item.disabled) {
            modulate.a *= 0.5f;
        }
        // The measured size already had its sides swapped by get_icon_size. They are swapped back
        // here because the draw call below receives the transpose flag itself.
        if (item.icon_transposed) {
            std::swap(dest.size.x, dest.size.y);
        }
        const Item::Region &region = item.icon_region;
        // The region keeps the sign of its sizes here, while get_icon_size measured their absolute
        // values.
        const Rect2 source = region.width != 0 && region.height != 0
                                 ? Rect2(region.x, region.y, region.width, region.height)
                                 : Rect2(Point2(), item.icon->get_size());
        draw_texture_rect_region(item.icon, dest, source, modulate, item.icon_transposed, Ref<Texture>(), false);
    }

    if (!item.text.empty() && p_font.is_valid()) {
        Size2 s2 = p_font->get_string_size(item.text);
        int max_len;
        // Picks the width that text may take: the fixed column width, else the common width of the
        // columns, else the text's own width, which means no limit in practice.
        if (fixed_column_width != 0) {
            max_len = fixed_column_width;
        } else if (same_column_width) {
            max_len = truncate_to<int>(layout.size.x);
        } else {
            max_len = truncate_to<int>(s2.x);
        }
        Color color;
        // The selected color wins over a custom one, and the theme's normal color is the fallback.
        // Halving the alpha for a disabled item comes afterwards and so applies to whichever was
        // chosen.
        if (item.selected) {
            color = get_color("font_color_selected");
        } else if (item.custom_fg_color != Color()) {
            color = item.custom_fg_color;
        } else {
            color = get_color("font_color");
        }
        if (item.disabled) {
            color.a *= 0.5f;
        }
        // Text under an icon is wrapped at characters, not words. A first pass finds where lines
        // end, because centring needs each line's width before its first character is drawn; a
        // second pass draws.
        if (icon_mode == ICON_MODE_TOP && max_text_lines > 0) {
            std::vector<int> line_ends(max_text_lines), line_widths(max_text_lines);
            const int length = item.text.length();
            float line_width = 0;
            int line = 0;
            // Runs one step past the last character, so that the step with j == length closes the
            // final line.
            for (int j = 0; j <= length; j++) {
                const int advance =
                    j < length ? truncate_to<int>(p_font->get_char_size(item.text[j], j + 1 < length ? item.text[j + 1] : 0).x)
                               : 0;
                // line_ends holds the index just after each line. With a limit of 30 and seven
                // characters 10 wide, the lines end at 3, 6 and 7 and are 30, 30 and 10 wide.
                if (line_width + advance > max_len || j == length) {
                    line_ends[line] = j;
                    line_widths[line] = truncate_to<int>(line_width);
                    line++;
                    // Text beyond the last allowed line is left out, with no mark to show the cut.
                    if (line == max_text_lines) {
                        break;
                    }
                    line_width = advance;
                } else {
                    line_width += advance;
                }
            }
            // The drawing position is the text's baseline, so the font's ascent is added to the
            // top of the text area.
            text_ofs.y += p_font->get_ascent();
            text_ofs = text_ofs.floor() + p_base + layout.position;
            DeferredGlyphDrawer drawer(p_font, Color(1, 1, 1, 1));
            float x = 0;
            line = 0;
            for (int j = 0; j < length; j++) {
                // Starts the next line at the character that did not fit. The check after the
                // increment stops the loop before the tables would be read past their end.
                if (j == line_ends[line]) {
                    line++;
                    x = 0;
                    if (line == max_text_lines) {
                        break;
                    }
                }
                const Point2 at =
                    text_ofs + Point2(std::floor(float((max_len - line_widths[line]) / 2)) + x,
                                      float(line * (font_height + line_separation)));
                x += drawer.draw_char(get_canvas_item(), at, item.text[j], j + 1 < length ? item.text[j + 1] : 0,
                                      color);
            }
        } else {
            if (fixed_column_width > 0) {
                s2.x = MIN(s2.x, float(fixed_column_width));
            }
            if (icon_mode == ICON_MODE_TOP) {
                text_ofs.x += (layout.size.x - s2.x) / 2;
            } else {
                text_ofs.y += (layout.size.y - s2.y) / 2;
            }
            text_ofs.y += p_font->get_ascent();
            text_ofs = text_ofs.floor() + p_base + layout.position;
            // max_len was cut to a whole number, so a text 40.6 wide has a limit of 40. The extra
            // pixel keeps its last character from being clipped.
            draw_string(p_font, text_ofs, item.text, color, max_len + 1);
        }
    }

    // In multi mode `current` can differ from the selection, so it gets a frame of its own. In
    // single mode the selection box already marks it.
    if (select_mode == SELECT_MULTI && p_index == current) {
        draw_style_box(get_stylebox(focused ? "cursor" : "cursor_unfocused"), box);
    }
}

void ItemList::_notification(int p_what) {
    // A new size can change how many columns fit and how far the bar scrolls, so positions are
    // computed again at the next draw.
    if (p_what == NOTIFICATION_RESIZED) {
        layout_dirty = true;
        update();
    } else if (p_what == NOTIFICATION_DRAW) {
        _draw();
    }
}

// -- Input and search -------------------------------------------------------------------------------

Point2 ItemList::_content_point(const Point2 &p_pos) const {
    const Ref<StyleBox> bg = get_stylebox("bg");
    // With a background offset of 4 and a scroll value of 50, a pointer at y 10 lies at content y
    // 56.
    Point2 pos = p_pos - (bg.is_valid() ? bg->get_offset() : Point2());
    pos.y = float(double(pos.y) + v_scroll->get_value());
    return pos;
}

// Finds the item for a mouse press, or -1. The rectangles and column count are those of the last
// _layout, so the answer matches what was last drawn.
int ItemList::_hit_item(const Point2 &p_pos) const {
    const Point2 pos = _content_point(p_pos);
    for (int i = 0; i < int(items.size()); i++) {
        Rect2 rc = items[i].layout_rect;
        // Picks the last cell of each full row: with 3 columns these are the indices 2, 5 and 8.
        if (i % columns_in_use == columns_in_use - 1) {
            rc.size.x = get_size().width; // right of the last column still hits
        }
        if (rc.has_point(pos)) {
            return i;
        }
    }
    return -1;
}

int ItemList::get_item_at_position(const Point2 &p_pos, bool p_exact) const {
    const Point2 pos = _content_point(p_pos);
    int best = -1;
    int best_distance = 2147483647;
    for (int i = 0; i < int(items.size()); i++) {
        Rect2 rc = items[i].layout_rect;
        if (i % columns_in_use == columns_in_use - 1) {
            rc.size.x = get_size().width - rc.position.x;
        }
        if (rc.has_point(pos)) {
            return i;
        }
        // Without p_exact a point between or below the items yields the nearest one. -1 then
        // remains for an empty list.
        if (!p_exact) {
            const float distance = rc.distance_to(pos);
            // The best distance is kept as a whole number, and a later item must be below it to
            // win. After 5.7 is stored as 5, an item at 5.3 does not replace it, and equal
            // distances keep the earlier item.
            if (distance < float(best_distance)) {
                best = i;
                best_distance = truncate_to<int>(distance);
            }
        }
    }
    return best;
}

// Needs an exact hit. An enabled item shows its own tooltip, else its text, else the control's
// general tooltip, which is also used where no item lies under the pointer.
String ItemList::get_tooltip(const Point2 &p_pos) const {
    const int i = get_item_at_position(p_pos, true);
    if (i == -1) {
        return Control::get_tooltip(p_pos);
    }
    const Item &item = items[i];
    if (!item.tooltip_enabled) {
        return String();
    }
    if (!item.tooltip.empty()) {
        return item.tooltip;
    }
    if (!item.text.empty()) {
        return item.text;
    }
    return Control::get_tooltip(p_pos);
}

// Shared by the arrow, page and search-step keys. The scroll request follows set_current because
// select() would clear it. Callers that accept the event themselves, whether or not a match was
// found, pass false.
void ItemList::_move_current(int p_index, bool p_accept) {
    set_current(p_index);
    ensure_current_is_visible();
    // Read before the signal is sent, because the object may no longer exist when the handler
    // returns.
    const ObjectID id = get_instance_id();
    if (select_mode == SELECT_SINGLE) {
        (void)emit_signal("item_selected", current);
    }
    if (p_accept && ObjectDB::get_instance(id) == this) {
        accept_event();
    }
}

// Adds a typed character to the running search text and moves to the next item that begins with
// it, going once round the list.
void ItemList::_search_typed(char32_t p_char) {
    const uint64_t now = OS::get_singleton()->get_ticks_msec() & 0xFFFFFFFFu;
    const uint64_t elapsed = now - search_last_time_msec;
    const uint64_t interval = uint64_t(int64_t(GLOBAL_DEF("gui/timers/incremental_search_max_interval_msec", 2000)));
    search_last_time_msec = now;
    // After a pause longer than the interval a new search begins. The subtraction is unsigned, so
    // when the 32-bit clock value wraps round, the result is huge and counts as a pause too.
    if (elapsed > interval) {
        search_text = String();
    }
    const String typed = String::chr(p_char);
    // Repeating a single letter keeps the text at that letter and so steps through its matches:
    // "b", "b" stays "b" and goes to the next such item, while "b", "a" becomes "ba".
    if (typed != search_text) {
        search_text += typed;
    }
    // Once round the list from the item after the current one; the step bound keeps the walk
    // finite whatever the current index holds.
    const int count = int(items.size());
    int i = current + 1;
    for (int step = 0; step < count; step++, i++) {
        if (i >= count) {
            // If the walk began at index 0 or 1, the end of the list means that each item other
            // than the current one has been tried, so there is no need to wrap.
            if (current == 0 || current == -1) {
                break;
            }
            i = 0;
        }
        if (i == current) {
            break;
        }
        // findn ignores case, and position 0 means that the text starts with what was typed.
        if (items[i].text.findn(search_text) == 0) {
            set_current(i);
            ensure_current_is_visible();
            if (select_mode == SELECT_SINGLE) {
                (void)emit_signal("item_selected", current);
            }
            break;
        }
    }
}

void ItemList::_gui_input(const Ref<InputEvent> &p_event) {
    // Handles an event in stages: a selection waiting for mouse release, mouse presses, the wheel,
    // pressed keys and actions, and pan gestures. Stages that are finished with the event return;
    // the others fall through to the check at the end that accepts it if the list scrolled.
    ERR_FAIL_COND(p_event.is_null());
    const ObjectID self = get_instance_id(); // signal handlers may free the list
    // Kept to find out at the end whether the event moved the bar.
    const double previous = v_scroll->get_value();
    const Ref<InputEventMouseMotion> motion = p_event;
    const Ref<InputEventMouseButton> button = p_event;

    // A press on an item that is already selected in multi mode waits here for the release.
    // Pointer motion in between cancels it, so a drag that starts on a selection leaves all of it
    // selected.
    if (pending_single_select >= 0) {
        if (motion.is_valid()) {
            pending_single_select = -1;
            return;
        }
        if (button.is_valid() && button->get_button_index() == BUTTON_LEFT && !button->is_pressed()) {
            const int index = pending_single_select;
            pending_single_select = -1; // before the signal, whose handler may free the list
            select(index, true);
            (void)emit_signal("multi_selected", index, true);
            return;
        }
    }

    if (button.is_valid() && button->is_pressed() &&
        (button->get_button_index() == BUTTON_LEFT ||
         (button->get_button_index() == BUTTON_RIGHT && allow_rmb_select))) {
        search_text = String();
        const int i = _hit_item(button->get_position());
        if (i >= 0) {
            // Read before any change, because the branches below depend on the state at the moment
            // of the press.
            const bool was_selected = items[i].selected;
            const bool command = button->get_command();
            const bool shift = button->get_shift();
            const bool double_click = button->is_doubleclick();
            const bool right = button->get_button_index() == BUTTON_RIGHT;
            const ObjectID id = get_instance_id();
            if (select_mode == SELECT_MULTI && was_selected && command) {
                // A command-click on a selected item takes just that item out of the selection.
                unselect(i);
                (void)emit_signal("multi_selected", i, false);
            } else if (select_mode == SELECT_MULTI && shift && current >= 0 && current < int(items.size()) &&
                       current != i) {
                // The range runs between `current` and the clicked item in either direction: with
                // `current` at 2, a shift-click on 5 covers 2 to 5. select(k, false) does not move
                // `current`, so the next shift-click starts from the same anchor.
                const int from = MIN(current, i), to = MAX(current, i);
                for (int k = from; k <= to; k++) {
                    const bool before = items[k].selected;
                    select(k, false);
                    // Items that were already selected send no signal.
                    if (!before) {
                        (void)emit_signal("multi_selected", k, true);
                        // A handler may free the list or change its items.
                        if (ObjectDB::get_instance(id) != this || to >= int(items.size())) {
                            return;
                        }
                    }
                }
                if (right) {
                    (void)emit_signal("item_rmb_selected", i, get_local_mouse_position());
                }
            } else if (select_mode == SELECT_MULTI && !double_click && !command && items[i].selectable &&
                       !items[i].disabled && was_selected && !right) {
                // Reducing the selection to this item is put off until the button is released,
                // which the block at the top of this method handles.
                pending_single_select = i;
            } else if (was_selected && right) {
                (void)emit_signal("item_rmb_selected", i, get_local_mouse_position());
            } else {
                // In multi mode a plain click selects this item alone, while a command-click adds
                // it to the others.
                select(i, select_mode == SELECT_SINGLE || !command);
                // A click on an item that was already selected stays silent unless allow_reselect
                // asks for the signal again.
                if (!was_selected || allow_reselect) {
                    if (select_mode == SELECT_SINGLE) {
                        (void)emit_signal("item_selected", i);
                    } else {
                        (void)emit_signal("multi_selected", i, true);
                    }
                    if (ObjectDB::get_instance(id) != this) {
                        return;
                    }
                }
                if (right) {
                    (void)emit_signal("item_rmb_selected", i, get_local_mouse_position());
                } else if (double_click) {
                    (void)emit_signal("item_activated", i);
                }
            }
            return;
        }
        // The press hit no item. A right click reports its position and ends here; a left click
        // reports that nothing was selected.
        if (button->get_button_index() == BUTTON_RIGHT) {
            (void)emit_signal("rmb_clicked", button->get_position());
            return;
        }
        (void)emit_signal("nothing_selected");
    }

    if (button.is_valid() && button->is_pressed() &&
        (button->get_button_index() == BUTTON_WHEEL_UP || button->get_button_index() == BUTTON_WHEEL_DOWN)) {
        // One wheel step moves an eighth of a page, scaled by the event's factor: 50 pixels for a
        // page of 400 and a factor of 1.
        const double step = v_scroll->get_page() * double(button->get_factor()) / 8;
        v_scroll->set_value(v_scroll->get_value() + (button->get_button_index() == BUTTON_WHEEL_UP ? -step : step));
        if (ObjectDB::get_instance(self) != this) {
            return; // a "value_changed" handler freed the list
        }
    }

    if (p_event->is_pressed() && !items.empty()) {
        const int count = int(items.size());
        // Tells whether the arrow keys should step between matches and not between rows. That
        // holds while there is search text and the last typed character is less than two intervals
        // old, so 4000 ms for an interval of 2000.
        auto searching = [&]() {
            if (search_text.empty()) {
                return false;
            }
            const uint64_t now = OS::get_singleton()->get_ticks_msec() & 0xFFFFFFFFu;
            const uint64_t interval =
                uint64_t(int64_t(ProjectSettings::get_singleton()->get("gui/timers/incremental_search_max_interval_msec")));
            return now - search_last_time_msec < interval * 2;
        };
        if (p_event->is_action("ui_up")) {
            if (searching()) {
                for (int i = current - 1; i >= 0; i--) {
                    // `current` is not guaranteed to lie inside the list here, so indices past the
                    // end are skipped before the item is read.
                    if (i < count && items[i].text.begins_with(search_text)) {
                        _move_current(i, false);
                        break;
                    }
                }
                // The key is consumed even if no match was found, so that it does not move the
                // focus away in the middle of a search.
                if (ObjectDB::get_instance(self) == this) {
                    accept_event();
                }
                return;
            }
            // One row up is columns_in_use indices back: with 3 columns, 4 goes to 1, while 2 is
            // in the top row and stays.
            if (current >= columns_in_use) {
                _move_current(current - columns_in_use, true);
            }
        } else if (p_event->is_action("ui_down")) {
            if (searching()) {
                for (int i = MAX(current + 1, 0); i < count; i++) {
                    if (items[i].text.begins_with(search_text)) {
                        _move_current(i, false);
                        break;
                    }
                }
                if (ObjectDB::get_instance(self) == this) {
                    accept_event();
                }
                return;
            }
            // Moves down only if there is an item directly below. With 10 items in 3 columns, 6
            // goes to 9, but 7 has nothing under it and stays.
            if (current < count - columns_in_use) {
                _move_current(current + columns_in_use, true);
            }
        } else if (p_event->is_action("ui_page_up")) {
            search_text = String();
            // Tries a jump of four rows and then shorter ones until one stays in the list. With 3
            // columns, 7 cannot go back four or three rows, so it goes back two, to 1.
            for (int k = 4; k > 0; k--) {
                if (current - columns_in_use * k >= 0) {
                    _move_current(current - columns_in_use * k, true);
                    break;
                }
            }
        } else if (p_event->is_action("ui_page_down")) {
            search_text = String();
            // The same downwards: from 4 with 10 items in 3 columns, jumps of four, three and two
            // rows pass the end, so it goes one row, to 7.
            for (int k = 4; k > 0; k--) {
                if (current + columns_in_use * k < count) {
                    _move_current(current + columns_in_use * k, true);
                    break;
                }
            }
        } else if (p_event->is_action("ui_left")) {
            search_text = String();
            // Stops at the first column and does not wrap to the row above.
            if (current % columns_in_use != 0) {
                _move_current(current - 1, true);
            }
        } else if (p_event->is_action("ui_right")) {
            search_text = String();
            // Stops at the last column, and at the last item when its row is not full.
            if (current % columns_in_use != columns_in_use - 1 && current + 1 < count) {
                _move_current(current + 1, true);
            }
        } else if (p_event->is_action("ui_cancel")) {
            search_text = String();
        } else if (p_event->is_action("ui_select") && select_mode == SELECT_MULTI) {
            if (current >= 0 && current < count) {
                Item &item = items[current];
                // Toggles the item under the cursor. The second branch does not ask whether the
                // item is selectable or enabled, so a selected item can be deselected even after
                // it was disabled.
                if (item.selectable && !item.disabled && !item.selected) {
                    select(current, false);
                    (void)emit_signal("multi_selected", current, true);
                } else if (item.selected) {
                    unselect(current);
                    (void)emit_signal("multi_selected", current, false);
                }
            }
        } else if (p_event->is_action("ui_accept")) {
            search_text = String();
            if (current >= 0 && current < count) {
                (void)emit_signal("item_activated", current);
            }
        } else {
            const Ref<InputEventKey> key = p_event;
            // Keys that are bound to an action above do not get here. In single mode "ui_select"
            // fails its test and does, so a key bound to it can add a character to the search.
            // Keys without a character have the value 0 and are ignored.
            if (key.is_valid() && key->get_unicode() != 0) {
                _search_typed(char32_t(key->get_unicode()));
            }
        }
    }

    // The handlers called above may have freed the list, and the code below uses its members
    // again.
    if (ObjectDB::get_instance(self) != this) {
        return;
    }
    const Ref<InputEventPanGesture> pan = p_event;
    if (pan.is_valid()) {
        // Uses the same scale as the wheel, an eighth of a page for each unit of the gesture's
        // vertical movement.
        v_scroll->set_value(v_scroll->get_value() + v_scroll->get_page() * pan->get_delta().y / 8);
        if (ObjectDB::get_instance(self) != this) {
            return; // a "value_changed" handler freed the list
        }
    }
    // The event is accepted only if the bar really moved. At the end of its range, a wheel turn
    // stays unaccepted.
    if (v_scroll->get_value() != previous) {
        accept_event();
    }
}

// -- Bindings ---------------------------------------------------------------------------------------

void ItemList::_bind_methods() {
    // Values after the method pointer are defaults for the last parameters: here no icon and
    // selectable, so a script may pass the text alone.
    ClassDB::bind_method("add_item", &ItemList::add_item, Variant(), true);
    ClassDB::bind_method("add_icon_item", &ItemList::add_icon_item, true);
    ClassDB::bind_method("set_item_text", &ItemList::set_item_text);
    ClassDB::bind_method("get_item_text", &ItemList::get_item_text);
    ClassDB::bind_method("set_item_icon", &ItemList::set_item_icon);
    ClassDB::bind_method("get_item_icon", &ItemList::get_item_icon);
    ClassDB::bind_method("set_item_icon_transposed", &ItemList::set_item_icon_transposed);
    ClassDB::bind_method("is_item_icon_transposed", &ItemList::is_item_icon_transposed);
    ClassDB::bind_method("set_item_icon_region", &ItemList::set_item_icon_region);
    ClassDB::bind_method("get_item_icon_region", &ItemList::get_item_icon_region);
    ClassDB::bind_method("set_item_icon_modulate", &ItemList::set_item_icon_modulate);
    ClassDB::bind_method("get_item_icon_modulate", &ItemList::get_item_icon_modulate);
    ClassDB::bind_method("set_item_selectable", &ItemList::set_item_selectable);
    ClassDB::bind_method("is_item_selectable", &ItemList::is_item_selectable);
    ClassDB::bind_method("set_item_disabled", &ItemList::set_item_disabled);
    ClassDB::bind_method("is_item_disabled", &ItemList::is_item_disabled);
    ClassDB::bind_method("set_item_metadata", &ItemList::set_item_metadata);
    ClassDB::bind_method("get_item_metadata", &ItemList::get_item_metadata);
    ClassDB::bind_method("set_item_custom_bg_color", &ItemList::set_item_custom_bg_color);
    ClassDB::bind_method("get_item_custom_bg_color", &ItemList::get_item_custom_bg_color);
    ClassDB::bind_method("set_item_custom_fg_color", &ItemList::set_item_custom_fg_color);
    ClassDB::bind_method("get_item_custom_fg_color", &ItemList::get_item_custom_fg_color);
    ClassDB::bind_method("set_item_tooltip_enabled", &ItemList::set_item_tooltip_enabled);
    ClassDB::bind_method("is_item_tooltip_enabled", &ItemList::is_item_tooltip_enabled);
    ClassDB::bind_method("set_item_tooltip", &ItemList::set_item_tooltip);
    ClassDB::bind_method("get_item_tooltip", &ItemList::get_item_tooltip);
    ClassDB::bind_method("select", &ItemList::select, true);
    ClassDB::bind_method("unselect", &ItemList::unselect);
    ClassDB::bind_method("unselect_all", &ItemList::unselect_all);
    ClassDB::bind_method("is_selected", &ItemList::is_selected);
    ClassDB::bind_method("get_selected_items", &ItemList::get_selected_items);
    ClassDB::bind_method("move_item", &ItemList::move_item);
    ClassDB::bind_method("get_item_count", &ItemList::get_item_count);
    ClassDB::bind_method("remove_item", &ItemList::remove_item);
    ClassDB::bind_method("clear", &ItemList::clear);
    ClassDB::bind_method("sort_items_by_text", &ItemList::sort_items_by_text);
    ClassDB::bind_method("set_fixed_column_width", &ItemList::set_fixed_column_width);
    ClassDB::bind_method("get_fixed_column_width", &ItemList::get_fixed_column_width);
    ClassDB::bind_method("set_same_column_width", &ItemList::set_same_column_width);
    ClassDB::bind_method("is_same_column_width", &ItemList::is_same_column_width);
    ClassDB::bind_method("set_max_text_lines", &ItemList::set_max_text_lines);
    ClassDB::bind_method("get_max_text_lines", &ItemList::get_max_text_lines);
    ClassDB::bind_method("set_max_columns", &ItemList::set_max_columns);
    ClassDB::bind_method("get_max_columns", &ItemList::get_max_columns);
    ClassDB::bind_method("set_select_mode", &ItemList::set_select_mode);
    ClassDB::bind_method("get_select_mode", &ItemList::get_select_mode);
    ClassDB::bind_method("set_icon_mode", &ItemList::set_icon_mode);
    ClassDB::bind_method("get_icon_mode", &ItemList::get_icon_mode);
    ClassDB::bind_method("set_fixed_icon_size", &ItemList::set_fixed_icon_size);
    ClassDB::bind_method("get_fixed_icon_size", &ItemList::get_fixed_icon_size);
    ClassDB::bind_method("set_icon_scale", &ItemList::set_icon_scale);
    ClassDB::bind_method("get_icon_scale", &ItemList::get_icon_scale);
    ClassDB::bind_method("set_allow_rmb_select", &ItemList::set_allow_rmb_select);
    ClassDB::bind_method("get_allow_rmb_select", &ItemList::get_allow_rmb_select);
    ClassDB::bind_method("set_allow_reselect", &ItemList::set_allow_reselect);
    ClassDB::bind_method("get_allow_reselect", &ItemList::get_allow_reselect);
    ClassDB::bind_method("set_auto_height", &ItemList::set_auto_height);
    ClassDB::bind_method("has_auto_height", &ItemList::has_auto_height);
    ClassDB::bind_method("is_anything_selected", &ItemList::is_anything_selected);
    ClassDB::bind_method("get_item_at_position", &ItemList::get_item_at_position, false);
    ClassDB::bind_method("ensure_current_is_visible", &ItemList::ensure_current_is_visible);
    ClassDB::bind_method("get_v_scroll", &ItemList::get_v_scroll);
    // Bound because the constructor connects the bar's signal to this method by name; the names
    // must stay equal. The item accessors below are likewise named by the "items" property.
    ClassDB::bind_method("_scroll_changed", &ItemList::_scroll_changed);
    ClassDB::bind_method("_gui_input", &ItemList::_gui_input);
    ClassDB::bind_method("_set_items", &ItemList::_set_items);
    ClassDB::bind_method("_get_items", &ItemList::_get_items);

    const StringName list = "ItemList";
    ClassDB::add_property(list, PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "", 1048581), "_set_items",
                          "_get_items");
    // The names in the hint must keep the order of the SelectMode values, since the property
    // itself holds a number. The same goes for "icon_mode" further down.
    ClassDB::add_property(list, PropertyInfo(Variant::INT, "select_mode", PROPERTY_HINT_ENUM, "Single,Multi"),
                          "set_select_mode", "get_select_mode");
    ClassDB::add_property(list, PropertyInfo(Variant::BOOL, "allow_reselect"), "set_allow_reselect",
                          "get_allow_reselect");
    ClassDB::add_property(list, PropertyInfo(Variant::BOOL, "allow_rmb_select"), "set_allow_rmb_select",
                          "get_allow_rmb_select");
    ClassDB::add_property(list,
                          PropertyInfo(Variant::INT, "max_text_lines", PROPERTY_HINT_RANGE, "1,10,1,or_greater"),
                          "set_max_text_lines", "get_max_text_lines");
    ClassDB::add_property(list, PropertyInfo(Variant::BOOL, "auto_height"), "set_auto_height", "has_auto_height");
    ClassDB::add_property_group(list, "Columns", "");
    ClassDB::add_property(list, PropertyInfo(Variant::INT, "max_columns", PROPERTY_HINT_RANGE, "0,10,1,or_greater"),
                          "set_max_columns", "get_max_columns");
    ClassDB::add_property(list, PropertyInfo(Variant::BOOL, "same_column_width"), "set_same_column_width",
                          "is_same_column_width");
    ClassDB::add_property(list,
                          PropertyInfo(Variant::INT, "fixed_column_width", PROPERTY_HINT_RANGE, "0,100,1,or_greater"),
                          "set_fixed_column_width", "get_fixed_column_width");
    ClassDB::add_property_group(list, "Icon", "");
    ClassDB::add_property(list, PropertyInfo(Variant::INT, "icon_mode", PROPERTY_HINT_ENUM, "Top,Left"),
                          "set_icon_mode", "get_icon_mode");
    ClassDB::add_property(list, PropertyInfo(Variant::REAL, "icon_scale"), "set_icon_scale", "get_icon_scale");
    ClassDB::add_property(list, PropertyInfo(Variant::VECTOR2, "fixed_icon_size"), "set_fixed_icon_size",
                          "get_fixed_icon_size");

    ClassDB::bind_integer_constant(list, "", "ICON_MODE_TOP", ICON_MODE_TOP);
    ClassDB::bind_integer_constant(list, "", "ICON_MODE_LEFT", ICON_MODE_LEFT);
    ClassDB::bind_integer_constant(list, "", "SELECT_SINGLE", SELECT_SINGLE);
    ClassDB::bind_integer_constant(list, "", "SELECT_MULTI", SELECT_MULTI);

    ClassDB::add_signal(list, MethodInfo("item_selected", PropertyInfo(Variant::INT, "index")));
    ClassDB::add_signal(list, MethodInfo("item_rmb_selected", PropertyInfo(Variant::INT, "index"),
                                         PropertyInfo(Variant::VECTOR2, "at_position")));
    // Sent for both directions in multi mode; the second argument tells whether the item was
    // selected or deselected.
    ClassDB::add_signal(list, MethodInfo("multi_selected", PropertyInfo(Variant::INT, "index"),
                                         PropertyInfo(Variant::BOOL, "selected")));
    ClassDB::add_signal(list, MethodInfo("item_activated", PropertyInfo(Variant::INT, "index")));
    ClassDB::add_signal(list, MethodInfo("rmb_clicked", PropertyInfo(Variant::VECTOR2, "at_position")));
    ClassDB::add_signal(list, MethodInfo("nothing_selected"));

    if (!ProjectSettings::get_singleton()) {
        return; // registered before any project: the setting comes with the first lookup
    }
    (void)GLOBAL_DEF("gui/timers/incremental_search_max_interval_msec", 2000);
    // Gives the setting a range for editing. The same key is used by _search_typed, which repeats
    // the default of 2000, and by the arrow keys in _gui_input, so key and default must be changed
    // in all places together.
    ProjectSettings::get_singleton()->set_custom_property_info(
        "gui/timers/incremental_search_max_interval_msec",
        PropertyInfo(Variant::INT, "gui/timers/incremental_search_max_interval_msec", PROPERTY_HINT_RANGE,
                     "0,10000,1,or_greater"));
}
