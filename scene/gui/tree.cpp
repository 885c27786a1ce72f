/*
 * Holds a hierarchy of multi-column items and computes its layout, scrolling and hit tests. Items
 * form singly linked sibling lists under a parent, with one cell per tree column, and the tree
 * keeps plain pointers to some of them, such as the selected or edited item. Removal and deletion
 * go back through the tree, which clears those pointers and tracks removed subtrees in
 * detached_items. Row geometry is not stored: compute_item_height runs again for each row walked,
 * with the theme values that update_cache loaded. Point queries go through _find_item_at_point,
 * which turns a control position into content coordinates.
 */
#include "scene/gui/tree.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/os/input.h"
#include "scene/gui/line_edit.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/gui/slider.h"
#include "scene/main/timer.h"

// Sections: TreeItem cells, TreeItem buttons, TreeItem hierarchy, TreeItem bindings; Tree items,
// Tree layout, Tree point queries, Tree columns and settings, Tree life, Tree bindings.

// -- TreeItem cells ---------------------------------------------------------------------------------

Size2 TreeItem::Cell::get_icon_size() const {
    if (icon.is_null()) {
        return Size2();
    }
    // An all-zero region means the whole icon is used. Any other region supplies the size, even
    // when only one field is set: x = 4 with no width gives a width of 0.
    if (icon_region.x == 0 && icon_region.y == 0 && icon_region.width == 0 && icon_region.height == 0) {
        return icon->get_size();
    }
    return Size2(float(icon_region.width), float(icon_region.height));
}

// Takes the tree's id next to the pointer, so that _get_live_tree can later tell whether the tree
// still exists. p_tree must not be null, as it is read at once. A failed resize leaves too few
// cells, which _new_item detects by comparing sizes.
TreeItem::TreeItem(Tree *p_tree) : tree(p_tree), tree_id(p_tree->get_instance_id()) {
    (void)cells.resize(tree->columns.size());
}

Tree *TreeItem::_get_live_tree() {
    // Looks the id up in ObjectDB, without touching the tree itself, and drops the pointer once
    // the lookup no longer yields the same object. Later calls then return null without a lookup.
    // Code that may run after the tree was freed has to come through here before using tree.
    if (tree && ObjectDB::get_instance(tree_id) != tree) {
        tree = nullptr;
    }
    return tree;
}

void TreeItem::_update_tree() {
    if (_get_live_tree()) {
        tree->update();
    }
}

// Set the mode before the content, since this call wipes the range, the check, the icon and the
// text. Suffix, colors, buttons, selection and metadata survive it.
void TreeItem::set_cell_mode(int p_column, TreeCellMode p_mode) {
    ERR_FAIL_INDEX(p_column, cells.size());
    // A script can pass any integer as the mode; numbers outside 0 to CELL_MODE_CUSTOM are
    // refused.
    ERR_FAIL_INDEX((int)p_mode, CELL_MODE_CUSTOM + 1);
    Cell &c = cells.write[p_column];
    c.mode = p_mode;
    // Also when the mode is unchanged: a new mode starts from a clean range and content.
    c.min = 0;
    c.max = 100;
    c.step = 1;
    c.value = 0;
    c.checked = false;
    c.icon = Ref<Texture>();
    c.text = "";
    c.icon_max_width = 0;
    _update_tree();
}

TreeItem::TreeCellMode TreeItem::get_cell_mode(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), TreeItem::CELL_MODE_STRING);
    return cells[p_column].mode;
}

void TreeItem::set_checked(int p_column, bool p_checked) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].checked = p_checked;
    _update_tree();
}

bool TreeItem::is_checked(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), false);
    return cells[p_column].checked;
}

void TreeItem::set_text(int p_column, const String &p_text) {
    ERR_FAIL_INDEX(p_column, cells.size());
    Cell &c = cells.write[p_column];
    c.text = p_text;

    // In range mode the text defines the range as well. The text Low,High:5,Max gives the values
    // 0, 5 and 2, so min becomes 0 and max 5. The mode has to be set first: in other modes the
    // text leaves the range alone.
    if (c.mode == TreeItem::CELL_MODE_RANGE) {
        // An option list: each part is worth its position, or the number after its first ":".
        const Vector<String> parts = p_text.split(",");
        // Starting from the opposite ends of the int range lets the first option replace both
        // limits.
        c.min = 2147483647.0;
        c.max = -2147483648.0;
        for (int i = 0; i < parts.size(); i++) {
            int value = i;
            const String &part = parts[i];
            const int colon = part.find(":");
            if (colon != -1) {
                const String id = part.get_slicec(':', 1);
                // Nothing after the colon keeps the position: a second option written as B: is
                // worth 1.
                if (!id.empty()) {
                    value = id.to_int();
                }
            }
            c.min = MIN(c.min, double(value));
            c.max = MAX(c.max, double(value));
        }
        // A step of 0 switches off the snapping in set_range, so an option's number is stored
        // unrounded.
        c.step = 0;
    }
    _update_tree();
}

String TreeItem::get_text(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), "");
    return cells[p_column].text;
}

void TreeItem::set_suffix(int p_column, const String &p_suffix) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].suffix = p_suffix;
    _update_tree();
}

String TreeItem::get_suffix(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), "");
    return cells[p_column].suffix;
}

void TreeItem::set_icon(int p_column, const Ref<Texture> &p_icon) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].icon = p_icon;
    _update_tree();
}

Ref<Texture> TreeItem::get_icon(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), Ref<Texture>());
    return cells[p_column].icon;
}

void TreeItem::set_icon_region(int p_column, const Rect2 &p_region) {
    ERR_FAIL_INDEX(p_column, cells.size());
    Cell::Region &r = cells.write[p_column].icon_region;
    // The casts cut fractions toward zero: a region at 3.7 starts at 3, and get_icon_region
    // returns the whole numbers.
    r.x = int32_t(p_region.position.x);
    r.y = int32_t(p_region.position.y);
    r.width = int32_t(p_region.size.width);
    r.height = int32_t(p_region.size.height);
    _update_tree();
}

Rect2 TreeItem::get_icon_region(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), Rect2());
    const Cell::Region &r = cells[p_column].icon_region;
    return Rect2(float(r.x), float(r.y), float(r.width), float(r.height));
}

void TreeItem::set_icon_modulate(int p_column, const Color &p_modulate) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].icon_modulate = p_modulate;
    _update_tree();
}

Color TreeItem::get_icon_modulate(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), Color(0, 0, 0, 1));
    return cells[p_column].icon_modulate;
}

void TreeItem::set_icon_max_width(int p_column, int p_max) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].icon_max_width = p_max;
    _update_tree();
}

int TreeItem::get_icon_max_width(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), 0);
    return cells[p_column].icon_max_width;
}

void TreeItem::set_range(int p_column, double p_value) {
    ERR_FAIL_INDEX(p_column, cells.size());
    Cell &c = cells.write[p_column];
    // Snapping counts from zero, not from min: with step 0.5, 1.3 gives floor(2.6 + 0.5) = 3
    // steps, so 1.5. The clamp follows, so a limit off the grid can still be stored: with step 4
    // and max 10, the value 10 snaps to 12 and comes back as 10. A step of 0 or less skips the
    // snapping.
    if (c.step > 0) {
        p_value = c.step * std::floor(p_value / c.step + 0.5); // halves go up
    }
    if (p_value < c.min) {
        p_value = c.min;
    }
    if (p_value > c.max) {
        p_value = c.max;
    }
    c.value = p_value;
    _update_tree();
}

double TreeItem::get_range(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), 0);
    return cells[p_column].value;
}

void TreeItem::set_range_config(int p_column, double p_min, double p_max, double p_step, bool p_exp) {
    ERR_FAIL_INDEX(p_column, cells.size());
    Cell &c = cells.write[p_column];
    // The stored value is not clamped or snapped again here; the new limits take effect at the
    // next set_range.
    c.min = p_min;
    c.max = p_max;
    c.step = p_step;
    c.expr = p_exp;
    _update_tree();
}

Dictionary TreeItem::get_range_config(int p_column) {
    Dictionary d;
    // Tested by hand before the error macro, so that a caller reading the result finds the same
    // keys even for a bad column.
    if (p_column < 0 || p_column >= cells.size()) {
        d["min"] = 0.0;
        d["max"] = 0.0;
        d["step"] = 0.0;
        d["expr"] = false;
        ERR_FAIL_INDEX_V(p_column, cells.size(), d);
    }
    d["min"] = cells[p_column].min;
    d["max"] = cells[p_column].max;
    d["step"] = cells[p_column].step;
    d["expr"] = false; // the in-place editor reads the cell's flag itself
    return d;
}

void TreeItem::set_metadata(int p_column, const Variant &p_meta) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].metadata = p_meta;
}

Variant TreeItem::get_metadata(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), Variant());
    return cells[p_column].metadata;
}

void TreeItem::set_custom_draw(int p_column, Object *p_object, const StringName &p_callback) {
    ERR_FAIL_INDEX(p_column, cells.size());
    ERR_FAIL_NULL(p_object);
    // Stores the object's id instead of its pointer, so the cell holds nothing that dangles once
    // the object is freed.
    cells.write[p_column].custom_draw_object = p_object->get_instance_id();
    cells.write[p_column].custom_draw_callback = p_callback;
}

void TreeItem::set_selectable(int p_column, bool p_selectable) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].selectable = p_selectable;
}

bool TreeItem::is_selectable(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), false);
    return cells[p_column].selectable;
}

bool TreeItem::is_selected(int p_column) {
    ERR_FAIL_INDEX_V(p_column, cells.size(), false);
    // Both flags are needed: a cell made unselectable while selected stops counting as selected,
    // although its selected flag stays set.
    return cells[p_column].selectable && cells[p_column].selected;
}

void TreeItem::deselect(int p_column) {
    ERR_FAIL_INDEX(p_column, cells.size());
    if (_get_live_tree()) {
        // The tree's current item is forgotten when it is this one, whichever column is given;
        // selected_col goes to -1 only when it names the same column. With no live tree the cell's
        // flag stays as it was.
        if (tree->selected_item == this) {
            tree->selected_item = nullptr;
            if (tree->selected_col == p_column) {
                tree->selected_col = -1;
            }
        }
        if (tree->select_mode == Tree::SELECT_SINGLE || tree->select_mode == Tree::SELECT_MULTI) {
            cells.write[p_column].selected = false;
        }
    }
    _update_tree();
}

void TreeItem::set_editable(int p_column, bool p_editable) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].editable = p_editable;
    _update_tree();
}

bool TreeItem::is_editable(int p_column) {
    ERR_FAIL_INDEX_V(p_column, cells.size(), false);
    return cells[p_column].editable;
}

void TreeItem::set_custom_color(int p_column, const Color &p_color) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].custom_color = true;
    cells.write[p_column].color = p_color;
    _update_tree();
}

Color TreeItem::get_custom_color(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), Color(0, 0, 0, 1));
    // Opaque black also stands for no custom color, so the result alone cannot tell such a cell
    // from one that was set to black.
    if (!cells[p_column].custom_color) {
        return Color(0, 0, 0, 1);
    }
    return cells[p_column].color;
}

void TreeItem::clear_custom_color(int p_column) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].custom_color = false;
    cells.write[p_column].color = Color(0, 0, 0, 1);
    _update_tree();
}

void TreeItem::set_custom_bg_color(int p_column, const Color &p_color, bool p_bg_outline) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].custom_bg_color = true;
    cells.write[p_column].custom_bg_outline = p_bg_outline;
    cells.write[p_column].bg_color = p_color;
    _update_tree();
}

void TreeItem::clear_custom_bg_color(int p_column) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].custom_bg_color = false;
    cells.write[p_column].bg_color = Color(0, 0, 0, 1);
    _update_tree();
}

Color TreeItem::get_custom_bg_color(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), Color(0, 0, 0, 1));
    if (!cells[p_column].custom_bg_color) {
        return Color(0, 0, 0, 1);
    }
    return cells[p_column].bg_color;
}

void TreeItem::set_custom_as_button(int p_column, bool p_button) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].custom_as_button = p_button;
}

bool TreeItem::is_custom_set_as_button(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), false);
    return cells[p_column].custom_as_button;
}

void TreeItem::set_expand_right(int p_column, bool p_enable) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].expand_right = p_enable;
    _update_tree();
}

bool TreeItem::get_expand_right(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), false);
    return cells[p_column].expand_right;
}

void TreeItem::set_tooltip(int p_column, const String &p_tooltip) {
    ERR_FAIL_INDEX(p_column, cells.size());
    cells.write[p_column].tooltip = p_tooltip;
}

String TreeItem::get_tooltip(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), "");
    return cells[p_column].tooltip;
}

void TreeItem::set_text_align(int p_column, TextAlign p_align) {
    ERR_FAIL_INDEX(p_column, cells.size());
    ERR_FAIL_INDEX((int)p_align, ALIGN_RIGHT + 1);
    cells.write[p_column].text_align = p_align;
    _update_tree();
}

TreeItem::TextAlign TreeItem::get_text_align(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), ALIGN_LEFT);
    return cells[p_column].text_align;
}

// -- TreeItem buttons -------------------------------------------------------------------------------

void TreeItem::add_button(int p_column, const Ref<Texture> &p_button, int p_id, bool p_disabled,
                          const String &p_tooltip) {
    ERR_FAIL_INDEX(p_column, cells.size());
    // A null texture is refused here and in set_button, because compute_item_height and
    // _find_button_at read each button's texture without a check.
    ERR_FAIL_COND(!p_button.is_valid());
    Cell::Button button;
    button.texture = p_button;
    // A negative id asks for the button's index at this moment: the third button gets 2. The id
    // stays the same when erase_button later shifts the button to another index.
    if (p_id < 0) {
        p_id = cells[p_column].buttons.size();
    }
    button.id = p_id;
    button.disabled = p_disabled;
    button.tooltip = p_tooltip;
    (void)cells.write[p_column].buttons.push_back(button);
    _update_tree();
}

int TreeItem::get_button_count(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), -1);
    return cells[p_column].buttons.size();
}

Ref<Texture> TreeItem::get_button(int p_column, int p_idx) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), Ref<Texture>());
    ERR_FAIL_INDEX_V(p_idx, cells[p_column].buttons.size(), Ref<Texture>());
    return cells[p_column].buttons[p_idx].texture;
}

String TreeItem::get_button_tooltip(int p_column, int p_idx) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), String());
    ERR_FAIL_INDEX_V(p_idx, cells[p_column].buttons.size(), String());
    return cells[p_column].buttons[p_idx].tooltip;
}

int TreeItem::get_button_id(int p_column, int p_idx) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), -1);
    ERR_FAIL_INDEX_V(p_idx, cells[p_column].buttons.size(), -1);
    return cells[p_column].buttons[p_idx].id;
}

int TreeItem::get_button_by_id(int p_column, int p_id) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), -1);
    const Vector<Cell::Button> &buttons = cells[p_column].buttons;
    // Nothing forces ids to be unique; the lowest index with this id wins.
    for (int i = 0; i < buttons.size(); i++) {
        if (buttons[i].id == p_id) {
            return i;
        }
    }
    return -1;
}

void TreeItem::set_button(int p_column, int p_idx, const Ref<Texture> &p_button) {
    ERR_FAIL_COND(p_button.is_null());
    ERR_FAIL_INDEX(p_column, cells.size());
    ERR_FAIL_INDEX(p_idx, cells[p_column].buttons.size());
    cells.write[p_column].buttons.write[p_idx].texture = p_button;
    _update_tree();
}

void TreeItem::erase_button(int p_column, int p_idx) {
    ERR_FAIL_INDEX(p_column, cells.size());
    ERR_FAIL_INDEX(p_idx, cells[p_column].buttons.size());
    cells.write[p_column].buttons.remove(p_idx);
    _update_tree();
}

void TreeItem::set_button_disabled(int p_column, int p_idx, bool p_disabled) {
    ERR_FAIL_INDEX(p_column, cells.size());
    ERR_FAIL_INDEX(p_idx, cells[p_column].buttons.size());
    cells.write[p_column].buttons.write[p_idx].disabled = p_disabled;
    _update_tree();
}

bool TreeItem::is_button_disabled(int p_column, int p_idx) const {
    ERR_FAIL_INDEX_V(p_column, cells.size(), false);
    ERR_FAIL_INDEX_V(p_idx, cells[p_column].buttons.size(), false);
    return cells[p_column].buttons[p_idx].disabled;
}

// -- TreeItem hierarchy -----------------------------------------------------------------------------

bool TreeItem::is_collapsed() {
    return collapsed;
}

void TreeItem::set_disable_folding(bool p_disable) {
    disable_folding = p_disable;
    _update_tree();
}

bool TreeItem::is_folding_disabled() const {
    return disable_folding;
}

void TreeItem::set_custom_minimum_height(int p_height) {
    custom_minimum_height = p_height;
    _update_tree();
}

int TreeItem::get_custom_minimum_height() const {
    return custom_minimum_height;
}

TreeItem *TreeItem::get_prev() {
    // Siblings are linked forward only, so the previous one is found by walking from the first
    // child, and the cost grows with the position in the list. Null for a first child and for an
    // item without a parent.
    if (!parent || parent->first_child == this) {
        return nullptr;
    }
    TreeItem *prev = parent->first_child;
    while (prev && prev->next != this) {
        prev = prev->next;
    }
    return prev;
}

TreeItem *TreeItem::get_next_visible(bool p_wrap) {
    // Display order is the first child if unfolded, else the next sibling, else the next sibling
    // of the nearest ancestor that has one. With root A, its children B and C, and D below B, D is
    // followed by C, reached by climbing from D to B.
    if (!collapsed && first_child) {
        return first_child;
    }
    TreeItem *current = this;
    while (current && !current->next) {
        current = current->parent;
    }
    if (current) {
        return current->next;
    }
    return p_wrap && tree ? tree->root : nullptr;
}

TreeItem *TreeItem::get_prev_visible(bool p_wrap) {
    TreeItem *prev = get_prev();
    if (prev) {
        // Steps down along last children as far as they are unfolded, which gives the row just
        // above this item. With B and C as siblings and D below B, the row before C is D, or B
        // when B is collapsed.
        while (!prev->collapsed && prev->first_child) {
            prev = prev->last_child;
        }
        return prev;
    }
    if (parent) {
        // A hidden root has no row to go to, so its first child has nothing before it.
        if (tree && parent == tree->root && tree->hide_root) {
            return nullptr;
        }
        return parent;
    }
    if (!p_wrap || (tree && !tree->root && tree->hide_root)) {
        return nullptr;
    }
    // The last item in display order.
    TreeItem *last = this;
    // Reached only without a parent, so the walk starts at the top and passes the visible rows one
    // by one; its cost is linear.
    for (TreeItem *step = last->get_next_visible(); step; step = step->get_next_visible()) {
        last = step;
    }
    return last;
}

// Uses its own stack, so a deep hierarchy cannot exhaust the call stack. Parents come before their
// children and siblings keep their order: A with children B and C, and D below B, gives A, B, D,
// C. Siblings of p_item are not included.
std::vector<TreeItem *> TreeItem::_subtree_in_pre_order(TreeItem *p_item) {
    std::vector<TreeItem *> items;
    std::vector<TreeItem *> stack;
    stack.push_back(p_item);
    while (!stack.empty()) {
        TreeItem *item = stack.back();
        stack.pop_back();
        items.push_back(item);
        // Pushed in reverse so that the children come off the stack in list order.
        const size_t mark = stack.size();
        for (TreeItem *c = item->first_child; c; c = c->next) {
            stack.push_back(c);
        }
        std::reverse(stack.begin() + long(mark), stack.end());
    }
    return items;
}

// Cuts one direct child out and repairs first_child and last_child; an only child leaves both
// null. The child keeps its own subtree but loses parent and next. Returns false, with nothing
// changed, when p_item is not a direct child; deeper levels are not searched.
bool TreeItem::_unlink_child(TreeItem *p_item) {
    TreeItem *prev = nullptr;
    TreeItem *c = first_child;
    while (c && c != p_item) {
        prev = c;
        c = c->next;
    }
    if (!c) {
        return false;
    }
    if (prev) {
        prev->next = c->next;
    } else {
        first_child = c->next;
    }
    if (last_child == c) {
        last_child = prev;
    }
    c->parent = nullptr;
    c->next = nullptr;
    return true;
}

// Only unlinks: the item and its subtree stay allocated, and freeing them is left to the caller.
// The destructor uses this too, so a child being deleted also passes through detached_items.
void TreeItem::remove_child(TreeItem *p_item) {
    ERR_FAIL_NULL(p_item);
    if (!_unlink_child(p_item)) {
        _update_tree();
        ERR_FAIL();
    }
    if (p_item->_get_live_tree()) {
        // The tree must not keep pointing into a subtree it no longer reaches, and the subtree
        // must lose its tree link when the tree goes first.
        p_item->tree->_clear_references_into(p_item);
        p_item->tree->detached_items.insert(p_item);
    }
}

void TreeItem::_remove_child_bind(Object *p_child) {
    // Scripts hand over a plain Object; one that is no TreeItem becomes null in the cast and is
    // rejected by remove_child.
    remove_child(Object::cast_to<TreeItem>(p_child));
}

void TreeItem::move_to_top() {
    if (!parent || parent->first_child == this) {
        return;
    }
    // Not null, since a first child returned above. The old neighbours are joined before next is
    // overwritten, or the items after this one would be lost. Moving C to the top of A, B, C gives
    // C, A, B, with B as the new last child.
    TreeItem *prev = get_prev();
    prev->next = next;
    if (parent->last_child == this) {
        parent->last_child = prev;
    }
    next = parent->first_child;
    parent->first_child = this;
}

void TreeItem::move_to_bottom() {
    if (!parent || !next) {
        return;
    }
    TreeItem *prev = get_prev();
    if (prev) {
        prev->next = next;
    } else {
        parent->first_child = next;
    }
    // An item with a next sibling is not the last one, so last_child still names another item to
    // append to. next is cleared at the end because the joining above needs it; left set, it would
    // close the sibling list into a loop.
    parent->last_child->next = this;
    parent->last_child = this;
    next = nullptr;
}

void TreeItem::call_recursive(const StringName &p_method, const Variant **p_args, int p_argcount,
                              Variant::CallError &r_error) {
    // Collected first, by id: a call may free or move any item of the subtree.
    std::vector<ObjectID> ids;
    for (TreeItem *item : _subtree_in_pre_order(this)) {
        ids.push_back(item->get_instance_id());
    }
    for (const ObjectID id : ids) {
        // An item freed by an earlier call is no longer in ObjectDB and is passed over.
        Object *item = ObjectDB::get_instance(id);
        if (item) {
            (void)item->call(p_method, p_args, p_argcount, r_error);
        }
    }
}

Variant TreeItem::_call_recursive_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
    if (p_argcount < 1) {
        r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
        r_error.argument = 0;
        return Variant();
    }
    if (p_args[0]->get_type() != Variant::STRING) {
        r_error.error = Variant::CallError::CALL_ERROR_INVALID_ARGUMENT;
        r_error.argument = 0;
        r_error.expected = Variant::STRING;
        return Variant();
    }
    const StringName method = *p_args[0];
    // The first argument named the method, so the rest goes on shifted by one: arguments set_text,
    // 0 and x call set_text with 0 and x on each item.
    call_recursive(method, &p_args[1], p_argcount - 1, r_error);
    return Variant();
}

int TreeItem::_count_selected_items(TreeItem *p_item) {
    // Each stack entry is the head of a sibling run still to count.
    int count = 0;
    std::vector<TreeItem *> runs;
    // Counts cells rather than items: a row with three selected cells adds 3. Later siblings of
    // p_item are counted too, with everything below them and regardless of folding.
    if (p_item) {
        runs.push_back(p_item);
    }
    while (!runs.empty()) {
        TreeItem *item = runs.back();
        runs.pop_back();
        for (; item; item = item->next) {
            // The tree's column count and an item's cell count may differ after a failed resize,
            // so the smaller one bounds the index.
            const int columns = item->tree ? MIN(item->tree->columns.size(), item->cells.size()) : item->cells.size();
            for (int i = 0; i < columns; i++) {
                if (item->cells[i].selectable && item->cells[i].selected) {
                    count++;
                }
            }
            if (item->first_child) {
                runs.push_back(item->first_child);
            }
        }
    }
    return count;
}

TreeItem::~TreeItem() {
    // Detached first, so that nothing a deletion below runs (a script's notification) can reach
    // this item through the tree: freeing its parent or the tree itself then leaves it alone.
    if (parent) {
        parent->remove_child(this);
    } else {
        _update_tree();
        if (_get_live_tree()) {
            if (tree->root == this) {
                tree->root = nullptr;
            }
            // Stays registered until the end of the destructor: if a notification during the
            // deletions below frees the tree, ~Tree finds this item in detached_items and sets its
            // tree pointer to null.
            tree->detached_items.insert(this);
        }
    }

    if (first_child) {
        // Without recursion, however deep the subtree: cut every link so that no deletion unlinks
        // or walks anything, then delete in pre-order. By id, because a deletion's notification
        // may free another item of the list.
        std::vector<TreeItem *> items = _subtree_in_pre_order(this);
        std::vector<ObjectID> ids;
        ids.reserve(items.size());
        for (TreeItem *item : items) {
            if (item != this) {
                ids.push_back(item->get_instance_id());
            }
            // Without parent and children, each listed item goes through its own destructor
            // without entering this block, so the deletions do not nest.
            item->parent = nullptr;
            item->next = nullptr;
            item->first_child = nullptr;
            item->last_child = nullptr;
        }
        for (const ObjectID id : ids) {
            Object *item = ObjectDB::get_instance(id);
            if (item) {
                memdelete(item);
            }
        }
    }

    // Looked up again because the deletions above may have freed the tree. Leaving detached_items
    // at this point keeps ~Tree and _resize_cells from following a dead pointer.
    if (_get_live_tree()) {
        tree->detached_items.erase(this);
        tree->_clear_references_to(this);
    }
}

// -- TreeItem bindings ------------------------------------------------------------------------------

void TreeItem::_bind_methods() {
    ClassDB::bind_method("set_cell_mode", &TreeItem::set_cell_mode);
    ClassDB::bind_method("get_cell_mode", &TreeItem::get_cell_mode);
    ClassDB::bind_method("set_checked", &TreeItem::set_checked);
    ClassDB::bind_method("is_checked", &TreeItem::is_checked);
    ClassDB::bind_method("set_text", &TreeItem::set_text);
    ClassDB::bind_method("get_text", &TreeItem::get_text);
    ClassDB::bind_method("set_suffix", &TreeItem::set_suffix);
    ClassDB::bind_method("get_suffix", &TreeItem::get_suffix);
    ClassDB::bind_method("set_icon", &TreeItem::set_icon);
    ClassDB::bind_method("get_icon", &TreeItem::get_icon);
    ClassDB::bind_method("set_icon_region", &TreeItem::set_icon_region);
    ClassDB::bind_method("get_icon_region", &TreeItem::get_icon_region);
    ClassDB::bind_method("set_icon_max_width", &TreeItem::set_icon_max_width);
    ClassDB::bind_method("get_icon_max_width", &TreeItem::get_icon_max_width);
    ClassDB::bind_method("set_icon_modulate", &TreeItem::set_icon_modulate);
    ClassDB::bind_method("get_icon_modulate", &TreeItem::get_icon_modulate);
    ClassDB::bind_method("set_range", &TreeItem::set_range);
    ClassDB::bind_method("get_range", &TreeItem::get_range);
    ClassDB::bind_method("set_range_config", &TreeItem::set_range_config, false);
    ClassDB::bind_method("get_range_config", &TreeItem::get_range_config);
    ClassDB::bind_method("set_metadata", &TreeItem::set_metadata);
    ClassDB::bind_method("get_metadata", &TreeItem::get_metadata);
    ClassDB::bind_method("set_custom_draw", &TreeItem::set_custom_draw);
    ClassDB::bind_method("set_collapsed", &TreeItem::set_collapsed);
    ClassDB::bind_method("is_collapsed", &TreeItem::is_collapsed);
    ClassDB::bind_method("set_custom_minimum_height", &TreeItem::set_custom_minimum_height);
    ClassDB::bind_method("get_custom_minimum_height", &TreeItem::get_custom_minimum_height);
    ClassDB::bind_method("get_next", &TreeItem::get_next);
    ClassDB::bind_method("get_prev", &TreeItem::get_prev);
    ClassDB::bind_method("get_parent", &TreeItem::get_parent);
    ClassDB::bind_method("get_children", &TreeItem::get_children);
    ClassDB::bind_method("get_next_visible", &TreeItem::get_next_visible, false);
    ClassDB::bind_method("get_prev_visible", &TreeItem::get_prev_visible, false);
    ClassDB::bind_method("remove_child", &TreeItem::_remove_child_bind);
    ClassDB::bind_method("set_selectable", &TreeItem::set_selectable);
    ClassDB::bind_method("is_selectable", &TreeItem::is_selectable);
    ClassDB::bind_method("is_selected", &TreeItem::is_selected);
    ClassDB::bind_method("select", &TreeItem::select);
    ClassDB::bind_method("deselect", &TreeItem::deselect);
    ClassDB::bind_method("set_editable", &TreeItem::set_editable);
    ClassDB::bind_method("is_editable", &TreeItem::is_editable);
    ClassDB::bind_method("set_custom_color", &TreeItem::set_custom_color);
    ClassDB::bind_method("clear_custom_color", &TreeItem::clear_custom_color);
    ClassDB::bind_method("get_custom_color", &TreeItem::get_custom_color);
    ClassDB::bind_method("set_custom_bg_color", &TreeItem::set_custom_bg_color, false);
    ClassDB::bind_method("clear_custom_bg_color", &TreeItem::clear_custom_bg_color);
    ClassDB::bind_method("get_custom_bg_color", &TreeItem::get_custom_bg_color);
    ClassDB::bind_method("set_custom_as_button", &TreeItem::set_custom_as_button);
    ClassDB::bind_method("is_custom_set_as_button", &TreeItem::is_custom_set_as_button);
    // The trailing values are defaults for the last three parameters, so a script can pass just a
    // column and a texture; the id -1 then makes add_button use the index.
    ClassDB::bind_method("add_button", &TreeItem::add_button, -1, false, String());
    ClassDB::bind_method("get_button_count", &TreeItem::get_button_count);
    ClassDB::bind_method("get_button_tooltip", &TreeItem::get_button_tooltip);
    ClassDB::bind_method("get_button_id", &TreeItem::get_button_id);
    ClassDB::bind_method("get_button_by_id", &TreeItem::get_button_by_id);
    ClassDB::bind_method("get_button", &TreeItem::get_button);
    ClassDB::bind_method("set_button", &TreeItem::set_button);
    ClassDB::bind_method("erase_button", &TreeItem::erase_button);
    ClassDB::bind_method("set_button_disabled", &TreeItem::set_button_disabled);
    ClassDB::bind_method("is_button_disabled", &TreeItem::is_button_disabled);
    ClassDB::bind_method("set_expand_right", &TreeItem::set_expand_right);
    ClassDB::bind_method("get_expand_right", &TreeItem::get_expand_right);
    ClassDB::bind_method("set_tooltip", &TreeItem::set_tooltip);
    ClassDB::bind_method("get_tooltip", &TreeItem::get_tooltip);
    ClassDB::bind_method("set_text_align", &TreeItem::set_text_align);
    ClassDB::bind_method("get_text_align", &TreeItem::get_text_align);
    ClassDB::bind_method("move_to_top", &TreeItem::move_to_top);
    ClassDB::bind_method("move_to_bottom", &TreeItem::move_to_bottom);
    ClassDB::bind_method("set_disable_folding", &TreeItem::set_disable_folding);
    ClassDB::bind_method("is_folding_disabled", &TreeItem::is_folding_disabled);

    MethodInfo call_info("call_recursive", PropertyInfo(Variant::STRING, "method"));
    // The argument count is open, so _call_recursive_bind checks the count and the first
    // argument's type itself; call_info describes only that first argument.
    ClassDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "call_recursive", &TreeItem::_call_recursive_bind, call_info);

    const StringName item = "TreeItem";
    ClassDB::add_property(item, PropertyInfo(Variant::BOOL, "collapsed"), "set_collapsed", "is_collapsed");
    ClassDB::add_property(item, PropertyInfo(Variant::BOOL, "disable_folding"), "set_disable_folding",
                          "is_folding_disabled");
    ClassDB::add_property(item, PropertyInfo(Variant::INT, "custom_minimum_height", PROPERTY_HINT_RANGE, "0,1000,1"),
                          "set_custom_minimum_height", "get_custom_minimum_height");

    ClassDB::bind_integer_constant(item, "", "CELL_MODE_STRING", CELL_MODE_STRING);
    ClassDB::bind_integer_constant(item, "", "CELL_MODE_CHECK", CELL_MODE_CHECK);
    ClassDB::bind_integer_constant(item, "", "CELL_MODE_RANGE", CELL_MODE_RANGE);
    ClassDB::bind_integer_constant(item, "", "CELL_MODE_ICON", CELL_MODE_ICON);
    ClassDB::bind_integer_constant(item, "", "CELL_MODE_CUSTOM", CELL_MODE_CUSTOM);
    ClassDB::bind_integer_constant(item, "", "ALIGN_LEFT", ALIGN_LEFT);
    ClassDB::bind_integer_constant(item, "", "ALIGN_CENTER", ALIGN_CENTER);
    ClassDB::bind_integer_constant(item, "", "ALIGN_RIGHT", ALIGN_RIGHT);
}

// -- Tree items -------------------------------------------------------------------------------------

// An item with one cell per column; null with a report when the cells cannot be allocated.
TreeItem *Tree::_new_item() {
    TreeItem *item = memnew(TreeItem(this));
    // The constructor cannot report a failed resize, so the cell count is compared here. Layout
    // code indexes cells by column without a check and relies on this.
    if (item->cells.size() != columns.size()) {
        memdelete(item);
        ERR_FAIL_V_MSG(nullptr, "Out of memory for the cells of a new item.");
    }
    return item;
}

TreeItem *Tree::create_item(TreeItem *p_parent, int p_idx) {
    // clear and set_columns refuse as well while blocked is above zero, which keeps items and
    // cells in place for as long as the counter is up.
    ERR_FAIL_COND_V(blocked > 0, nullptr);

    if (p_parent) {
        // An item of another tree would carry this tree's column count and link into that one.
        ERR_FAIL_COND_V_MSG(p_parent->tree != this, nullptr, "The parent item belongs to another tree.");
    } else if (!root) {
        // The first item becomes the root, and p_idx plays no part. Later calls without a parent
        // add to the root instead.
        root = _new_item();
        return root;
    } else {
        p_parent = root;
    }

    int depth = 1; // of the parent
    // The new item lies one level below its parent, hence the refusal at depth >= MAX_DEPTH. The
    // limit bounds the recursion in _find_item_at_pos and the climbs in _clear_references_into.
    for (TreeItem *up = p_parent->parent; up; up = up->parent) {
        depth++;
    }
    ERR_FAIL_COND_V_MSG(depth >= MAX_DEPTH, nullptr,
                        "An item can lie at most " + itos(MAX_DEPTH) + " levels deep.");

    TreeItem *item = _new_item();
    if (!item) {
        return nullptr;
    }
    if (!p_parent->first_child) {
        p_parent->first_child = item;
        p_parent->last_child = item;
    } else if (p_idx == 0) {
        item->next = p_parent->first_child;
        p_parent->first_child = item;
    } else if (p_idx < 0) {
        p_parent->last_child->next = item;
        p_parent->last_child = item;
    } else {
        // prev ends as the child to insert after. For A, B, C and index 2 it moves once, to B, and
        // the item lands between B and C. An index past the end stops at C, so the item is
        // appended and last_child has to follow.
        TreeItem *prev = p_parent->first_child;
        int position = 1;
        while (prev->next && position < p_idx) {
            prev = prev->next;
            position++;
        }
        item->next = prev->next;
        prev->next = item;
        if (p_parent->last_child == prev) {
            p_parent->last_child = item;
        }
    }
    item->parent = p_parent;
    return item;
}

TreeItem *Tree::_create_item_bind(Object *p_parent, int p_idx) {
    // Null or an Object of another class arrives as null, which create_item takes as the root, or
    // as a request to create it.
    return create_item(Object::cast_to<TreeItem>(p_parent), p_idx);
}

// Only compares addresses and does not read p_item, so it works on an item in the last step of its
// destructor. A new member that points to an item has to be added here and in
// _clear_references_into, or it would dangle after a deletion.
void Tree::_clear_references_to(TreeItem *p_item) {
    if (root == p_item) {
        root = nullptr;
    }
    if (popup_edited_item == p_item) {
        popup_edited_item = nullptr;
        pressing_for_editor = false;
    }
    if (cache.hover_item == p_item) {
        cache.hover_item = nullptr;
    }
    if (selected_item == p_item) {
        selected_item = nullptr;
    }
    if (drop_mode_over == p_item) {
        drop_mode_over = nullptr;
    }
    if (single_select_defer == p_item) {
        single_select_defer = nullptr;
    }
    if (edited_item == p_item) {
        edited_item = nullptr;
        pressing_for_editor = false;
    }
}

void Tree::_clear_references_into(TreeItem *p_item) {
    // A copy of the pointers, because _clear_references_to changes the members during the loop.
    // root is not in the list: remove_child takes out children, and the root has no parent.
    TreeItem *const references[] = {popup_edited_item, cache.hover_item, selected_item,
                                    drop_mode_over,    single_select_defer, edited_item};
    for (TreeItem *reference : references) {
        // Depth-bounded: at most MAX_DEPTH steps up.
        for (TreeItem *up = reference; up; up = up->parent) {
            if (up == p_item) {
                _clear_references_to(reference);
                break;
            }
        }
    }
}

TreeItem *Tree::_get_next_selected_bind(Object *p_item) {
    return get_next_selected(Object::cast_to<TreeItem>(p_item));
}

void Tree::clear() {
    ERR_FAIL_COND(blocked > 0);

    // Ends a running range drag first: the mouse mode goes back to visible and the pointer returns
    // to range_drag_capture_pos. Input's singleton may be null, hence the test.
    if (pressing_for_editor) {
        if (range_drag_enabled) {
            range_drag_enabled = false;
            if (Input::get_singleton()) {
                Input::get_singleton()->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
            }
            warp_mouse(range_drag_capture_pos);
        }
        pressing_for_editor = false;
    }

    // Items taken out with remove_child are not under root, so they are not deleted here.
    if (root) {
        memdelete(root); // clears root and every other reference into the hierarchy
        root = nullptr;
    }

    selected_item = nullptr;
    edited_item = nullptr;
    popup_edited_item = nullptr;
    update();
}

// -- Tree layout ------------------------------------------------------------------------------------

void Tree::update_cache() {
    // Copies the theme's fonts, styles, icons, colors and numbers into cache, which the layout
    // code reads instead of asking the theme each time. After a theme change the layout keeps the
    // old values until this runs again.
    cache.font = get_font("font");
    cache.title_button_font = get_font("title_button_font");
    cache.bg = get_stylebox("bg");
    cache.selected = get_stylebox("selected");
    cache.selected_focus = get_stylebox("selected_focus");
    cache.cursor = get_stylebox("cursor");
    cache.cursor_unfocused = get_stylebox("cursor_unfocused");
    cache.button_pressed = get_stylebox("button_pressed");

    cache.checked = get_icon("checked");
    cache.unchecked = get_icon("unchecked");
    cache.arrow_collapsed = get_icon("arrow_collapsed");
    cache.arrow = get_icon("arrow");
    cache.select_arrow = get_icon("select_arrow");
    cache.updown = get_icon("updown");

    cache.custom_button = get_stylebox("custom_button");
    cache.custom_button_hover = get_stylebox("custom_button_hover");
    cache.custom_button_pressed = get_stylebox("custom_button_pressed");
    cache.custom_button_font_highlight = get_color("custom_button_font_highlight");

    cache.font_color = get_color("font_color");
    cache.font_color_selected = get_color("font_color_selected");
    cache.guide_color = get_color("guide_color");
    cache.drop_position_color = get_color("drop_position_color");
    cache.hseparation = get_constant("hseparation");
    cache.vseparation = get_constant("vseparation");
    cache.item_margin = get_constant("item_margin");
    cache.button_margin = get_constant("button_margin");
    cache.draw_guides = get_constant("draw_guides");
    cache.draw_relationship_lines = get_constant("draw_relationship_lines");
    cache.relationship_line_color = get_color("relationship_line_color");
    cache.scroll_border = get_constant("scroll_border");
    cache.scroll_speed = get_constant("scroll_speed");

    cache.title_button = get_stylebox("title_button_normal");
    cache.title_button_pressed = get_stylebox("title_button_pressed");
    cache.title_button_hover = get_stylebox("title_button_hover");
    cache.title_button_color = get_color("title_button_color");

    // One scroll step moves by one line of text. v_scroll must already exist here, which is why
    // the constructor calls update_cache after creating the scroll bars.
    if (cache.font.is_valid()) {
        v_scroll->set_custom_step(cache.font->get_height());
    }
}

// Height of one row without its children: the tallest of text line, buttons, icons and the item's
// own minimum, plus one vseparation. Callers that stack rows add a second one: with a font of 14
// and a separation of 4 this returns 18, and the next row starts 22 lower. The item must have a
// cell for every column, since cells[i] is not checked. A hidden root takes no room.
int Tree::compute_item_height(TreeItem *p_item) const {
    if (p_item == root && hide_root) {
        return 0;
    }
    ERR_FAIL_COND_V(cache.font.is_null(), 0);

    int height = truncate_to<int>(cache.font->get_height());
    for (int i = 0; i < columns.size(); i++) {
        const TreeItem::Cell &c = p_item->cells[i];
        for (int j = 0; j < c.buttons.size(); j++) {
            height = MAX(height, int(c.buttons[j].texture->get_height()));
        }

        switch (c.mode) {
            case TreeItem::CELL_MODE_CHECK:
                if (cache.checked.is_valid()) {
                    height = MAX(height, cache.checked->get_height());
                }
                // A check cell can also show an icon, so it goes on to the icon rule.
                [[fallthrough]];
            case TreeItem::CELL_MODE_STRING:
            case TreeItem::CELL_MODE_CUSTOM:
            case TreeItem::CELL_MODE_ICON: {
                if (c.icon.is_valid()) {
                    const Size2 size = c.get_icon_size();
                    int w = truncate_to<int>(size.width);
                    int h = truncate_to<int>(size.height);
                    if (c.icon_max_width > 0 && c.icon_max_width < w) {
                        // Keeps the icon's proportions: 64x32 with a limit of 16 becomes 32 * 16 /
                        // 64 = 8 high. w is above zero here, since it exceeds a positive limit.
                        h = h * c.icon_max_width / w;
                    }
                    height = MAX(height, h);
                }
                if (c.mode == TreeItem::CELL_MODE_CUSTOM && c.custom_as_button && cache.custom_button.is_valid()) {
                    // The button's frame goes around the content, so its minimum height is added
                    // instead of compared.
                    height = truncate_to<int>(height + cache.custom_button->get_minimum_size().height);
                }
            } break;
            default: // a range adds nothing
                break;
        }
    }
    // The custom minimum is compared before the separation is added: a minimum of 30 with a
    // separation of 4 gives 34.
    return MAX(height, p_item->custom_minimum_height) + cache.vseparation;
}

int Tree::get_item_height(TreeItem *p_item) const {
    // The unfolded subtree in display order, without recursion.
    int height = 0;
    TreeItem *item = p_item;
    while (item) {
        height += compute_item_height(item) + cache.vseparation;
        // Descends first; with no unfolded children it climbs until an item has a next sibling.
        // The climb stops at p_item, so the siblings of p_item are left out of the sum.
        if (!item->collapsed && item->first_child) {
            item = item->first_child;
            continue;
        }
        while (item != p_item && !item->next) {
            item = item->parent;
        }
        item = item == p_item ? nullptr : item->next;
    }
    return height;
}

// Top of the item's row, found by adding up the rows before it in display order, so the cost is
// linear in the unfolded items. The title row counts: with titles 20 high and rows of 22, the
// second row starts at 42. An item inside a collapsed branch or outside the hierarchy is not met
// on the way and gives 0.
int Tree::get_item_offset(TreeItem *p_item) const {
    int ofs = _get_title_button_height();
    if (!root) {
        return 0;
    }
    TreeItem *item = root;
    while (item) {
        if (item == p_item) {
            return ofs;
        }
        ofs += compute_item_height(item);
        // A hidden root has no row, so no separation follows it.
        if (item != root || !hide_root) {
            ofs += cache.vseparation;
        }
        if (item->first_child && !item->collapsed) {
            item = item->first_child;
            continue;
        }
        // Climbs out of finished branches; running past the root leaves item null and ends the
        // walk.
        while (item && !item->next) {
            item = item->parent;
        }
        item = item ? item->next : nullptr;
    }
    return 0;
}

int Tree::_get_title_button_height() const {
    // Needs update_cache to have found a font and a title style; if either is missing, this
    // reports an error and returns 0, even with titles hidden.
    ERR_FAIL_COND_V(cache.font.is_null() || cache.title_button.is_null(), 0);
    return column_titles_visible ? truncate_to<int>(cache.font->get_height() + cache.title_button->get_minimum_size().height) : 0;
}

// min_width has two meanings: the exact width of a fixed column and the share of an expanding one.
// With 290 pixels left after margins and scroll bar, a fixed column of 90 leaves 200; expanding
// columns with min_width 1 and 3 then get 200 * 1 / 4 = 50 and 200 * 3 / 4 = 150.
int Tree::get_column_width(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, columns.size(), -1);

    if (!columns[p_column].expand) {
        return columns[p_column].min_width;
    }

    int expand_area = truncate_to<int>(get_size().width);
    if (cache.bg.is_valid()) {
        expand_area = truncate_to<int>(expand_area - (cache.bg->get_margin(MARGIN_LEFT) + cache.bg->get_margin(MARGIN_RIGHT)));
    }
    if (v_scroll->is_visible_in_tree()) {
        expand_area = truncate_to<int>(expand_area - v_scroll->get_combined_minimum_size().width);
    }

    int expanding_columns = 0;
    int expanding_total = 0;
    for (int i = 0; i < columns.size(); i++) {
        if (!columns[i].expand) {
            expand_area -= columns[i].min_width;
        } else {
            expanding_total += columns[i].min_width;
            expanding_columns++;
        }
    }

    // With too little room the expanding columns keep their minimum, so the columns together can
    // be wider than the control.
    if (expand_area < expanding_total) {
        return columns[p_column].min_width;
    }
    ERR_FAIL_COND_V(expanding_columns == 0, -1);
    // Integer division rounds down, so a few pixels at the right may stay unused: 100 shared by
    // three equal columns gives 33 each.
    return expand_area * columns[p_column].min_width / expanding_total;
}

Size2 Tree::get_internal_min_size() const {
    const Point2 bg_offset = cache.bg.is_valid() ? cache.bg->get_offset() : Point2();
    int width = 0;
    for (int i = 0; i < columns.size(); i++) {
        // Sums the minimum widths rather than get_column_width, which stretches expanding columns
        // to the space available and so would not show what the content needs.
        width += columns[i].min_width;
    }
    Size2 size(float(truncate_to<int>(bg_offset.x + width)), float(truncate_to<int>(bg_offset.y)));
    if (root) {
        size.height += get_item_height(root);
    }
    return size;
}

void Tree::update_scrollbars() {
    const Size2 size = get_size();
    const int tbh = column_titles_visible ? _get_title_button_height() : 0;
    const Size2 hmin = h_scroll->get_combined_minimum_size();
    const Size2 vmin = v_scroll->get_combined_minimum_size();
    const float bg_top = cache.bg.is_valid() ? cache.bg->get_margin(MARGIN_TOP) : 0;
    const float bg_bottom = cache.bg.is_valid() ? cache.bg->get_margin(MARGIN_BOTTOM) : 0;

    v_scroll->set_begin(Point2(size.width - vmin.width, bg_top));
    v_scroll->set_end(Point2(size.width, size.height - bg_top - bg_bottom));
    h_scroll->set_begin(Point2(0, size.height - hmin.height));
    h_scroll->set_end(Point2(size.width - vmin.width, size.height));

    const Size2 min = get_internal_min_size();

    // Each bar's thickness is taken off whether or not that bar shows, so the two decisions do not
    // depend on each other. With a height of 200 and a horizontal bar 12 high, the vertical bar
    // appears once the content reaches 188.
    if (min.height < size.height - hmin.height) {
        v_scroll->hide();
        cache.offset.y = 0;
    } else {
        v_scroll->show();
        v_scroll->set_max(min.height);
        // The page leaves out the title row, which does not scroll.
        v_scroll->set_page(size.height - hmin.height - tbh);
        // Read after max and page are set, so that the offset follows any change they make to the
        // bar's value.
        cache.offset.y = float(v_scroll->get_value());
    }

    if (min.width < size.width - vmin.width) {
        h_scroll->hide();
        // A hidden bar may keep an old value, so the offset is zeroed here instead of read from
        // it.
        cache.offset.x = 0;
    } else {
        h_scroll->show();
        h_scroll->set_max(min.width);
        h_scroll->set_page(size.width - vmin.width);
        cache.offset.x = float(h_scroll->get_value());
    }
}

Rect2 Tree::get_item_rect(TreeItem *p_item, int p_column) const {
    ERR_FAIL_NULL_V(p_item, Rect2());
    ERR_FAIL_COND_V(p_item->tree != this, Rect2());
    if (p_column != -1) {
        ERR_FAIL_INDEX_V(p_column, columns.size(), Rect2());
    }

    // The rectangle is measured from the top left of the content with the title row included;
    // neither the scroll position nor the background's offset is taken into account. Column -1
    // gives the row over the full control width, starting at x = 0.
    Rect2 r;
    r.position.y = float(get_item_offset(p_item));
    r.size.height = float(compute_item_height(p_item));
    if (p_column == -1) {
        r.size.width = get_size().width;
        return r;
    }
    int accum = 0;
    for (int i = 0; i < p_column; i++) {
        accum += get_column_width(i);
    }
    r.position.x = float(accum);
    r.size.width = float(get_column_width(p_column));
    return r;
}

Rect2 Tree::_get_item_rect_bind(Object *p_item, int p_column) const {
    return get_item_rect(Object::cast_to<TreeItem>(p_item), p_column);
}

void Tree::scroll_to_item(TreeItem *p_item) {
    if (!is_visible_in_tree()) {
        return;
    }
    update_scrollbars(); // the range must match the current content

    const Rect2 r = get_item_rect(p_item);
    // Scrolls by as little as needed. A row above the top edge is put at the top; one that ends
    // below the bottom edge is moved up until it fits. With a view height of 200, value 0,
    // separation 4 and a row at 190 of height 18, bottom is 216 and the new value 16. A row
    // already in view leaves the value alone.
    const float bottom = r.position.y + r.size.height + 2 * cache.vseparation;
    if (r.position.y <= v_scroll->get_value()) {
        v_scroll->set_value(r.position.y);
    } else if (bottom > v_scroll->get_value() + get_size().height) {
        v_scroll->set_value(bottom - get_size().height);
    }
}

void Tree::_scroll_to_item_bind(Object *p_item) {
    scroll_to_item(Object::cast_to<TreeItem>(p_item));
}

Point2 Tree::get_scroll() const {
    Point2 ofs;
    // A hidden bar counts as 0 even if it still holds a value from longer content.
    if (h_scroll->is_visible_in_tree()) {
        ofs.x = float(h_scroll->get_value());
    }
    if (v_scroll->is_visible_in_tree()) {
        ofs.y = float(v_scroll->get_value());
    }
    return ofs;
}

// -- Tree point queries -----------------------------------------------------------------------------

TreeItem *Tree::_find_item_at_pos(TreeItem *p_item, const Point2 &p_pos, int &r_column, int &h, int &section) const {
    // p_pos is relative to the top of p_item's row. The height of everything walked goes back in
    // h, so that the caller can subtract it before trying the next sibling. r_column and section
    // mean something only when an item is returned.
    Point2 pos = p_pos;

    if (root != p_item || !hide_root) {
        h = compute_item_height(p_item) + cache.vseparation;
        if (pos.y < h) {
            // Section is -1 above, 0 on and 1 below the item. A single drop flag narrows the
            // choice: only on the item, or a split at half height. Otherwise the row is cut at its
            // quarters: with h = 20, y below 5 gives -1, y from 15 on gives 1, and the rest gives
            // 0.
            if (drop_mode_flags == DROP_MODE_ON_ITEM) {
                section = 0;
            } else if (drop_mode_flags == DROP_MODE_INBETWEEN) {
                section = pos.y < h / 2 ? -1 : 1;
            } else if (pos.y < h / 4) {
                section = -1;
            } else if (pos.y >= (h * 3 / 4)) {
                section = 1;
            } else {
                section = 0;
            }

            // x is reduced column by column until it falls inside one; right of the last column
            // nothing is hit, although the row matches in y.
            for (int i = 0; i < columns.size(); i++) {
                const int w = get_column_width(i);
                if (pos.x < w) {
                    r_column = i;
                    return p_item;
                }
                pos.x -= w;
            }
            return nullptr;
        }
        pos.y -= h;
    } else {
        h = 0;
    }

    // Tested after the item's own row, so a collapsed item itself can still be hit.
    if (p_item->collapsed) {
        return nullptr;
    }

    // Recursion bounded by the depth limit of create_item.
    for (TreeItem *c = p_item->first_child; c; c = c->next) {
        int child_h = 0;
        TreeItem *found = _find_item_at_pos(c, pos, r_column, child_h, section);
        // Moves the point up by the whole height of the child's unfolded subtree, which makes it
        // relative to the next child.
        pos.y -= child_h;
        h += child_h;
        if (found) {
            return found;
        }
    }
    return nullptr;
}

TreeItem *Tree::_find_item_at_point(Point2 &r_pos, int &r_column, int &r_section) const {
    if (!root) {
        return nullptr;
    }
    // r_pos is changed in place and left in content coordinates, whose x some callers pass on to
    // _find_button_at. Titles are tested before the scroll is added because they stay put: y = 30
    // with a background offset of 5, titles of 20 and a scroll of 100 becomes 5, which is below
    // the titles, and then 105.
    if (cache.bg.is_valid()) {
        r_pos -= cache.bg->get_offset();
    }
    r_pos.y -= _get_title_button_height();
    if (r_pos.y < 0) {
        return nullptr;
    }
    if (h_scroll->is_visible_in_tree()) {
        r_pos.x += float(h_scroll->get_value());
    }
    if (v_scroll->is_visible_in_tree()) {
        r_pos.y += float(v_scroll->get_value());
    }
    int h = 0;
    return _find_item_at_pos(root, r_pos, r_column, h, r_section);
}

TreeItem *Tree::get_item_at_position(const Point2 &p_pos) const {
    Point2 pos = p_pos;
    int column = -1, section = 0;
    return _find_item_at_point(pos, column, section);
}

int Tree::get_column_at_position(const Point2 &p_pos) const {
    Point2 pos = p_pos;
    int column = -1, section = 0;
    return _find_item_at_point(pos, column, section) ? column : -1;
}

int Tree::get_drop_section_at_position(const Point2 &p_pos) const {
    Point2 pos = p_pos;
    int column = -1, section = 0;
    // -100 means no item, as -1, 0 and 1 are real sections.
    return _find_item_at_point(pos, column, section) ? section : -100;
}

int Tree::_find_button_at(const TreeItem *p_item, int p_column, float p_x, bool p_with_tooltip) const {
    const TreeItem::Cell &c = p_item->cells[p_column];
    for (int i = 0; i < p_column; i++) {
        p_x -= get_column_width(i);
    }
    const Size2 pad = cache.button_pressed.is_valid() ? cache.button_pressed->get_minimum_size() : Size2();
    float right = float(get_column_width(p_column));
    // Buttons are packed from the right edge, so the last one is tested first and right moves left
    // past each. In a column of 100 with two buttons of 20 and a margin of 2, x above 80 hits the
    // last one and x above 58 the first; the gap between them counts for the first.
    for (int j = c.buttons.size() - 1; j >= 0; j--) {
        const Size2 size = c.buttons[j].texture->get_size() + pad;
        if (p_x > right - size.width && (!p_with_tooltip || !c.buttons[j].tooltip.empty())) {
            return j;
        }
        right -= size.width + cache.button_margin;
    }
    return -1;
}

int Tree::get_button_id_at_position(const Point2 &p_pos) const {
    Point2 pos = p_pos;
    int column = -1, section = 0;
    TreeItem *item = _find_item_at_point(pos, column, section);
    if (!item) {
        return -1;
    }
    // The search gives an index, which is turned into the button's id below. -1 cannot be a real
    // id, because add_button replaces negative ones.
    const int button = _find_button_at(item, column, pos.x, false);
    return button == -1 ? -1 : item->cells[column].buttons[button].id;
}

String Tree::get_tooltip(const Point2 &p_pos) const {
    Point2 pos = p_pos;
    int column = -1, section = 0;
    TreeItem *item = _find_item_at_point(pos, column, section);
    if (!item) {
        return Control::get_tooltip(p_pos);
    }
    // The most specific text wins: the button's tooltip, then the cell's, then the cell's own
    // text. Away from the items, the control's general tooltip was returned above.
    const int button = _find_button_at(item, column, pos.x, true);
    if (button != -1) {
        return item->cells[column].buttons[button].tooltip;
    }
    const String tooltip = item->get_tooltip(column);
    return tooltip.empty() ? item->get_text(column) : tooltip;
}

Size2 Tree::get_minimum_size() const {
    // The content does not count here: a tree smaller than its items scrolls instead of asking its
    // parent for more room.
    return Size2(1, 1);
}

// -- Tree columns and settings ----------------------------------------------------------------------

void Tree::set_columns(int p_columns) {
    ERR_FAIL_COND(p_columns < 1);
    ERR_FAIL_COND_MSG(p_columns > MAX_COLUMNS, "A tree holds at most " + itos(MAX_COLUMNS) + " columns.");
    ERR_FAIL_COND(blocked > 0);
    const int old_columns = columns.size();
    // Columns and cells are resized together, since layout code indexes cells by column. Shrinking
    // discards the contents of the cut cells, and growing again does not bring them back.
    if (!_resize_cells(p_columns)) {
        (void)_resize_cells(old_columns); // shrinking back cannot fail
        ERR_FAIL_MSG("Out of memory for " + itos(p_columns) + " columns.");
    }

    // Keeps the selected column inside the new range: index 4 becomes 2 when three columns remain.
    if (selected_col >= p_columns) {
        selected_col = p_columns - 1;
    }
    update();
}

// Every item of this tree, detached ones included, keeps one cell per column; no recursion. False
// when an allocation failed (the counts may then differ until the next call).
bool Tree::_resize_cells(int p_columns) {
    bool resized = columns.resize(p_columns) == OK;
    std::vector<TreeItem *> stack;
    if (root) {
        stack.push_back(root);
    }
    for (TreeItem *top : detached_items) {
        stack.push_back(top);
    }
    while (!stack.empty()) {
        TreeItem *item = stack.back();
        stack.pop_back();
        // The resize stands before the && so that it runs for each item even after an earlier
        // failure.
        resized = item->cells.resize(p_columns) == OK && resized;
        for (TreeItem *c = item->first_child; c; c = c->next) {
            stack.push_back(c);
        }
    }
    return resized;
}

int Tree::get_columns() const {
    return columns.size();
}

void Tree::set_column_min_width(int p_column, int p_min_width) {
    ERR_FAIL_INDEX(p_column, columns.size());
    // A width below 1 is ignored without a report. get_column_width sums the widths of expanding
    // columns into a divisor, so a 0 must not get in.
    if (p_min_width < 1) {
        return;
    }
    columns.write[p_column].min_width = p_min_width;
    update();
}

void Tree::set_column_expand(int p_column, bool p_expand) {
    ERR_FAIL_INDEX(p_column, columns.size());
    columns.write[p_column].expand = p_expand;
    update();
}

void Tree::set_column_title(int p_column, const String &p_title) {
    ERR_FAIL_INDEX(p_column, columns.size());
    columns.write[p_column].title = p_title;
    update();
}

String Tree::get_column_title(int p_column) const {
    ERR_FAIL_INDEX_V(p_column, columns.size(), "");
    return columns[p_column].title;
}

void Tree::set_hide_root(bool p_enabled) {
    hide_root = p_enabled;
    update();
}

bool Tree::is_root_hidden() const {
    return hide_root;
}

void Tree::set_column_titles_visible(bool p_show) {
    column_titles_visible = p_show;
    update();
}

bool Tree::are_column_titles_visible() const {
    return column_titles_visible;
}

void Tree::set_hide_folding(bool p_hide) {
    hide_folding = p_hide;
    update();
}

void Tree::set_drop_mode_flags(int p_flags) {
    if (drop_mode_flags == p_flags) {
        return;
    }
    drop_mode_flags = p_flags;
    // With dropping switched off, no item may stay marked as the drop target.
    if (drop_mode_flags == 0) {
        drop_mode_over = nullptr;
    }
    update();
}

// -- Tree life --------------------------------------------------------------------------------------

Tree::Tree() {
    (void)columns.resize(1);

    set_focus_mode(FOCUS_ALL);

    // The helper controls are handed over with add_child, so the destructor below deals with items
    // only.
    popup_menu = memnew(PopupMenu);
    popup_menu->hide();
    add_child(popup_menu);
    popup_menu->set_as_toplevel(true);

    text_editor = memnew(LineEdit);
    add_child(text_editor);
    text_editor->set_as_toplevel(true);
    text_editor->hide();

    value_editor = memnew(HSlider);
    add_child(value_editor);
    value_editor->set_as_toplevel(true);
    value_editor->hide();

    h_scroll = memnew(HScrollBar);
    v_scroll = memnew(VScrollBar);
    add_child(h_scroll);
    add_child(v_scroll);

    // The signals below are connected to handlers by name, so each handler has to be bound in
    // _bind_methods under the same name.
    range_click_timer = memnew(Timer);
    (void)range_click_timer->connect("timeout", this, "_range_click_timeout");
    add_child(range_click_timer);

    (void)h_scroll->connect("value_changed", this, "_scroll_moved");
    (void)v_scroll->connect("value_changed", this, "_scroll_moved");
    (void)text_editor->connect("text_entered", this, "_text_editor_enter");
    (void)text_editor->connect("modal_closed", this, "_text_editor_modal_close");
    (void)popup_menu->connect("id_pressed", this, "_popup_select");
    (void)value_editor->connect("value_changed", this, "_value_editor_changed");

    value_editor->set_as_toplevel(true);
    text_editor->set_as_toplevel(true);
    set_notify_transform(true);

    set_mouse_filter(MOUSE_FILTER_STOP);
    set_clip_contents(true);
    update_cache();
}

Tree::~Tree() {
    // Deleted while the tree's members still exist, because each item's destructor erases itself
    // from detached_items and clears the pointers held here.
    if (root) {
        memdelete(root);
    }
    // Detached items outlive the tree: they must not reach it any more.
    std::vector<TreeItem *> stack(detached_items.begin(), detached_items.end());
    detached_items.clear();
    while (!stack.empty()) {
        TreeItem *item = stack.back();
        stack.pop_back();
        // The set holds the tops of removed subtrees, so the walk goes down through the children
        // to reach the rest. Nothing is freed here; with tree null the items' setters still store
        // their values but request no redraw.
        item->tree = nullptr;
        for (TreeItem *c = item->first_child; c; c = c->next) {
            stack.push_back(c);
        }
    }
}

// -- Tree bindings ----------------------------------------------------------------------------------

void Tree::_bind_methods() {
    ClassDB::bind_method("_range_click_timeout", &Tree::_range_click_timeout);
    ClassDB::bind_method("_gui_input", &Tree::_gui_input);
    ClassDB::bind_method("_popup_select", &Tree::_popup_select);
    ClassDB::bind_method("_text_editor_enter", &Tree::_text_editor_enter);
    ClassDB::bind_method("_text_editor_modal_close", &Tree::_text_editor_modal_close);
    ClassDB::bind_method("_value_editor_changed", &Tree::_value_editor_changed);
    ClassDB::bind_method("_scroll_moved", &Tree::_scroll_moved);

    ClassDB::bind_method("clear", &Tree::clear);
    // Both parameters have defaults: a null parent means the root, and index -1 appends at the
    // end.
    ClassDB::bind_method("create_item", &Tree::_create_item_bind, Variant(), -1);
    ClassDB::bind_method("get_root", &Tree::get_root);
    ClassDB::bind_method("set_column_min_width", &Tree::set_column_min_width);
    ClassDB::bind_method("set_column_expand", &Tree::set_column_expand);
    ClassDB::bind_method("get_column_width", &Tree::get_column_width);
    ClassDB::bind_method("set_hide_root", &Tree::set_hide_root);
    ClassDB::bind_method("is_root_hidden", &Tree::is_root_hidden);
    ClassDB::bind_method("get_next_selected", &Tree::_get_next_selected_bind);
    ClassDB::bind_method("get_selected", &Tree::get_selected);
    ClassDB::bind_method("get_selected_column", &Tree::get_selected_column);
    ClassDB::bind_method("get_pressed_button", &Tree::get_pressed_button);
    ClassDB::bind_method("set_select_mode", &Tree::set_select_mode);
    ClassDB::bind_method("get_select_mode", &Tree::get_select_mode);
    ClassDB::bind_method("set_columns", &Tree::set_columns);
    ClassDB::bind_method("get_columns", &Tree::get_columns);
    ClassDB::bind_method("get_edited", &Tree::get_edited);
    ClassDB::bind_method("get_edited_column", &Tree::get_edited_column);
    ClassDB::bind_method("edit_selected", &Tree::edit_selected);
    ClassDB::bind_method("get_custom_popup_rect", &Tree::get_custom_popup_rect);
    // Scripts reach get_item_rect under the name get_item_area_rect; the default of -1 asks for
    // the whole row.
    ClassDB::bind_method("get_item_area_rect", &Tree::_get_item_rect_bind, -1);
    ClassDB::bind_method("get_item_at_position", &Tree::get_item_at_position);
    ClassDB::bind_method("get_column_at_position", &Tree::get_column_at_position);
    ClassDB::bind_method("get_drop_section_at_position", &Tree::get_drop_section_at_position);
    ClassDB::bind_method("get_button_id_at_position", &Tree::get_button_id_at_position);
    ClassDB::bind_method("ensure_cursor_is_visible", &Tree::ensure_cursor_is_visible);
    ClassDB::bind_method("set_column_titles_visible", &Tree::set_column_titles_visible);
    ClassDB::bind_method("are_column_titles_visible", &Tree::are_column_titles_visible);
    ClassDB::bind_method("set_column_title", &Tree::set_column_title);
    ClassDB::bind_method("get_column_title", &Tree::get_column_title);
    ClassDB::bind_method("get_scroll", &Tree::get_scroll);
    ClassDB::bind_method("scroll_to_item", &Tree::_scroll_to_item_bind);
    ClassDB::bind_method("set_hide_folding", &Tree::set_hide_folding);
    ClassDB::bind_method("is_folding_hidden", &Tree::is_folding_hidden);
    ClassDB::bind_method("set_drop_mode_flags", &Tree::set_drop_mode_flags);
    ClassDB::bind_method("get_drop_mode_flags", &Tree::get_drop_mode_flags);
    ClassDB::bind_method("set_allow_rmb_select", &Tree::set_allow_rmb_select);
    ClassDB::bind_method("get_allow_rmb_select", &Tree::get_allow_rmb_select);
    ClassDB::bind_method("set_allow_reselect", &Tree::set_allow_reselect);
    ClassDB::bind_method("get_allow_reselect", &Tree::get_allow_reselect);

    const StringName tree = "Tree";
    ClassDB::add_property(tree, PropertyInfo(Variant::INT, "columns"), "set_columns", "get_columns");
    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "column_titles_visible"), "set_column_titles_visible",
                          "are_column_titles_visible");
    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "allow_reselect"), "set_allow_reselect",
                          "get_allow_reselect");
    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "allow_rmb_select"), "set_allow_rmb_select",
                          "get_allow_rmb_select");
    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "hide_folding"), "set_hide_folding",
                          "is_folding_hidden");
    ClassDB::add_property(tree, PropertyInfo(Variant::BOOL, "hide_root"), "set_hide_root", "is_root_hidden");
    // The names stand for bits in order, so they have to follow the values of the DROP_MODE_
    // constants.
    ClassDB::add_property(tree, PropertyInfo(Variant::INT, "drop_mode_flags", PROPERTY_HINT_FLAGS, "On Item,In between"),
                          "set_drop_mode_flags", "get_drop_mode_flags");
    // These names are matched to numbers by position and must follow the values of SELECT_SINGLE,
    // SELECT_ROW and SELECT_MULTI.
    ClassDB::add_property(tree, PropertyInfo(Variant::INT, "select_mode", PROPERTY_HINT_ENUM, "Single,Row,Multi"),
                          "set_select_mode", "get_select_mode");

    const PropertyInfo item_arg(Variant::OBJECT, "item", PROPERTY_HINT_RESOURCE_TYPE, "TreeItem");
    ClassDB::add_signal(tree, MethodInfo("item_selected"));
    ClassDB::add_signal(tree, MethodInfo("cell_selected"));
    ClassDB::add_signal(tree, MethodInfo("multi_selected", item_arg, PropertyInfo(Variant::INT, "column"),
                                         PropertyInfo(Variant::BOOL, "selected")));
    ClassDB::add_signal(tree, MethodInfo("item_rmb_selected", PropertyInfo(Variant::VECTOR2, "position")));
    ClassDB::add_signal(tree, MethodInfo("empty_rmb", PropertyInfo(Variant::VECTOR2, "position")));
    ClassDB::add_signal(tree, MethodInfo("empty_tree_rmb_selected", PropertyInfo(Variant::VECTOR2, "position")));
    ClassDB::add_signal(tree, MethodInfo("item_edited"));
    ClassDB::add_signal(tree, MethodInfo("item_rmb_edited"));
    ClassDB::add_signal(tree, MethodInfo("item_custom_button_pressed"));
    ClassDB::add_signal(tree, MethodInfo("item_double_clicked"));
    ClassDB::add_signal(tree, MethodInfo("item_collapsed", item_arg));
    ClassDB::add_signal(tree, MethodInfo("button_pressed", item_arg, PropertyInfo(Variant::INT, "column"),
                                         PropertyInfo(Variant::INT, "id")));
    ClassDB::add_signal(tree, MethodInfo("custom_popup_edited", PropertyInfo(Variant::BOOL, "arrow_clicked")));
    ClassDB::add_signal(tree, MethodInfo("item_activated"));
    ClassDB::add_signal(tree, MethodInfo("column_title_pressed", PropertyInfo(Variant::INT, "column")));
    ClassDB::add_signal(tree, MethodInfo("nothing_selected"));

    ClassDB::bind_integer_constant(tree, "", "SELECT_SINGLE", SELECT_SINGLE);
    ClassDB::bind_integer_constant(tree, "", "SELECT_ROW", SELECT_ROW);
    ClassDB::bind_integer_constant(tree, "", "SELECT_MULTI", SELECT_MULTI);
    ClassDB::bind_integer_constant(tree, "", "DROP_MODE_DISABLED", DROP_MODE_DISABLED);
    ClassDB::bind_integer_constant(tree, "", "DROP_MODE_ON_ITEM", DROP_MODE_ON_ITEM);
    ClassDB::bind_integer_constant(tree, "", "DROP_MODE_INBETWEEN", DROP_MODE_INBETWEEN);
}
