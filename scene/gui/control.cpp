/*
 * Computes where a control lies, who has the focus, which control is under the pointer and which
 * theme items apply. Anchors and margins are the stored layout; _size_changed derives position and
 * size from them, the parent's rectangle and the combined minimum size, and minimum size changes
 * reach it through a deferred _update_minimum_size. Theme lookups try the control's overrides,
 * then the chain of theme owners, then the project and default themes. The viewport keeps the
 * focus, modal, root and subwindow records, which are entered and left with the canvas. Signal
 * handlers may free the control, so several methods check its id afterwards.
 */
#include "scene/gui/control.h"

#include <cmath>

#include "core/config/engine.h"
#include "core/math/geometry.h"
#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/object/script_language.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

namespace {

constexpr float DEG_TO_RAD = 0.017453292f;
constexpr float RAD_TO_DEG = 57.29578f;

// Anchor values of each preset, left, top, right, bottom.
const float preset_anchors[16][4] = {
    {0, 0, 0, 0},     {1, 0, 1, 0},     {0, 1, 0, 1},   {1, 1, 1, 1}, {0, 0.5f, 0, 0.5f}, {0.5f, 0, 0.5f, 0},
    {1, 0.5f, 1, 0.5f}, {0.5f, 1, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {0, 0, 0, 1}, {0, 0, 1, 0}, {1, 0, 1, 1},
    {0, 1, 1, 1},     {0.5f, 0, 0.5f, 1}, {0, 0.5f, 1, 0.5f}, {0, 0, 1, 1},
};

// The pointer leads into the map, so callers copy the value out at once. Null marks a missing
// override and so keeps it apart from an override whose value is 0 or black.
template <class T> const T *find_override(const HashMap<StringName, T> &p_map, const StringName &p_name) {
    return p_map.getptr(p_name);
}

// Theme items found by (item name, asked type), compared by identity of the interned names, in an
// open-addressed table of a power of two slots kept at most three quarters full. It holds at most
// MAX_ITEMS: a control asked for more names than that starts over rather than keep every name a
// script ever asked for.
template <class T> class ThemeItemTable {
    // A probe stops at the first slot that is not used. Single items are therefore never taken
    // out, which would cut a run of slots in two and hide the items behind the gap; the table is
    // emptied as a whole.
    struct Slot {
        StringName name;
        StringName type;
        T value = T();
        bool used = false;
    };
    // Eight slots hold six items. The seventh gives 7 * 4 = 28 > 8 * 3 = 24 and doubles the table
    // to 16 slots, and so on up to 128.
    static constexpr uint32_t FIRST_SLOTS = 8;
    static constexpr uint32_t MAX_ITEMS = 96; // three quarters of 128 slots

    LocalVector<Slot> slots; // empty, or a power of two
    uint32_t items = 0;

    // Names that differ in their last letter ("item_1", "item_2") have neighbouring text hashes: the
    // bits are mixed so that they do not fill one run of slots.
    static uint32_t slot_of(const StringName &p_name, const StringName &p_type, uint32_t p_mask) {
        // The type's hash is multiplied before the xor, so that a name asked with itself as type
        // does not cancel to 0 and swapping name and type gives another start. The final mask
        // works as a modulo only because the slot count is a power of two.
        uint32_t h = p_name.hash() ^ (p_type.hash() * 0x9E3779B1u);
        h ^= h >> 16;
        h *= 0x7FEB352Du;
        h ^= h >> 15;
        return h & p_mask;
    }

    // Needs at least one free slot, or the loop would not end, and a table that is not empty, or
    // the mask would be wrong. insert sees to both before it calls this. On a collision the item
    // goes to the next free slot, wrapping from the last slot to the first.
    void place(const StringName &p_name, const StringName &p_type, const T &p_value) {
        const uint32_t mask = slots.size() - 1;
        uint32_t i = slot_of(p_name, p_type, mask);
        while (slots[i].used) {
            i = (i + 1) & mask;
        }
        Slot &slot = slots[i];
        slot.name = p_name;
        slot.type = p_type;
        slot.value = p_value;
        slot.used = true;
        items++;
    }

public:
    // Walks the same run of slots that place would, starting at the hashed slot. The quarter of
    // the table that stays free guarantees the walk meets an unused slot and ends. The pointer
    // returned is good until the next insert or clear, since both can replace the slots.
    const T *find(const StringName &p_name, const StringName &p_type) const {
        if (slots.empty()) {
            return nullptr;
        }
        const uint32_t mask = slots.size() - 1;
        const Slot *table = slots.ptr();
        for (uint32_t i = slot_of(p_name, p_type, mask);; i = (i + 1) & mask) {
            const Slot &slot = table[i];
            if (!slot.used) {
                return nullptr;
            }
            if (slot.name == p_name && slot.type == p_type) {
                return &slot.value;
            }
        }
    }

    // p_name and p_type must not be in the table.
    void insert(const StringName &p_name, const StringName &p_type, const T &p_value) {
        // At 96 items the whole table is dropped before the growth test is made. That is what
        // keeps it at 128 slots or fewer: with 96 items kept, 97 * 4 = 388 would exceed 128 * 3 =
        // 384 and double it again.
        if (items >= MAX_ITEMS) {
            clear();
        }
        // The first insert finds no slots, so 1 * 4 > 0 holds and the table starts with
        // FIRST_SLOTS. Later growth doubles it and places the old items anew, because a wider mask
        // sends them to other slots.
        if ((items + 1) * 4 > slots.size() * 3) {
            LocalVector<Slot> old = std::move(slots);
            slots.resize(old.empty() ? FIRST_SLOTS : old.size() * 2);
            if (slots.empty()) {
                return; // no memory (reported): the item is simply not kept
            }
            // place counts the items again while they are moved over, so the count has to restart
            // at zero.
            items = 0;
            for (uint32_t i = 0; i < old.size(); i++) {
                if (old[i].used) {
                    place(old[i].name, old[i].type, old[i].value);
                }
            }
        }
        place(p_name, p_type, p_value);
    }

    void clear() {
        slots.clear();
        items = 0;
    }
};

} // namespace

// Answers kept for one control, usable while all three counters still have the values noted here.
// A difference in one of them empties both tables together, since there is no record of which
// answers a change touched. Changes to the control's own colour and constant overrides move none
// of the counters and drop the cache directly.
struct Control::ThemeItemCache {
    uint64_t items_version = 0;        // Theme::get_items_version() when filled
    uint64_t parent_changes = 0;       // Node::get_parent_changes() when filled
    uint64_t theme_owners_version = 0; // Control::theme_owners_version when filled
    ThemeItemTable<Color> colors;
    ThemeItemTable<int> constants;
};

// The cache is made with memnew, so it has to be given back with memdelete.
void Control::ThemeItemCacheDeleter::operator()(ThemeItemCache *p_cache) const {
    memdelete(p_cache);
}

// One counter shared by all controls. A new theme owner, a new theme or a new type variation
// anywhere makes the kept answers of every control out of date, which is coarse but needs no list
// of the controls affected.
std::atomic<uint64_t> Control::theme_owners_version{0};

Control::~Control() = default;

// -- Lifecycle -------------------------------------------------------------------------------------

void Control::_notification(int p_what) {
    // The enter and exit cases for the canvas mirror each other. What NOTIFICATION_ENTER_CANVAS
    // registers or connects is noted in a member, and NOTIFICATION_EXIT_CANVAS undoes it from that
    // member rather than working it out again, because the tree may look different by then. A new
    // registration needs its counterpart in both cases.
    switch (p_what) {
        // Theme answers are kept from here until NOTIFICATION_PREDELETE. A lookup after that point
        // still works, but searches the themes each time and stores nothing on an object that is
        // going away.
        case NOTIFICATION_POSTINITIALIZE: theme_item_cache_allowed = true; break;
        case NOTIFICATION_PREDELETE:
            theme_item_cache_allowed = false;
            theme_item_cache.reset();
            break;
        // The focus has to be given up here, while the control still counts as inside the tree and
        // its viewport can be reached; release_focus refuses to run outside the tree.
        case NOTIFICATION_EXIT_TREE: {
            ERR_FAIL_COND(!get_viewport());
            release_focus();
            get_viewport()->_gui_remove_control(this);
        } break;
        // minimum_size_changed does nothing outside the tree, so a minimum size cached before
        // entry may be stale. It is dropped before _size_changed asks for it, and this is also the
        // first layout made against the real parent rectangle.
        case NOTIFICATION_POST_ENTER_TREE: {
            combined_minimum_size_valid = false;
            _size_changed();
        } break;
        case NOTIFICATION_ENTER_CANVAS: {
            parent_control = Object::cast_to<Control>(get_parent());
            // A top-level control leaves this case early and connects to no rectangle. Its
            // parent_canvas_item stays null, so its anchors are measured against the viewport's
            // visible rectangle, and a later change of the parent's or viewport's size does not
            // lay it out again from here.
            if (is_set_as_toplevel()) {
                subwindow_entry = get_viewport()->_gui_add_subwindow_control(this);
                if (theme.is_null()) {
                    // An owner that is gone from the tree must not stay behind.
                    _set_theme_owner(parent_control ? parent_control->theme_owner : nullptr);
                    if (theme_owner) {
                        notification(NOTIFICATION_THEME_CHANGED);
                    }
                }
                break;
            }
            // Looks for the nearest control above, passing over plain canvas items in between. The
            // walk gives up at a node that is not a canvas item, and at a top-level item, which
            // marks this control as part of a subwindow. For a control below a plain canvas item
            // below another control, it finds that outer control.
            Control *nearest = nullptr;
            bool subwindow = false;
            for (Node *parent = get_parent(); parent; parent = parent->get_parent()) {
                CanvasItem *item = Object::cast_to<CanvasItem>(parent);
                if (!item) {
                    break;
                }
                if (item->is_set_as_toplevel()) {
                    subwindow = true;
                    break;
                }
                nearest = Object::cast_to<Control>(item);
                if (nearest) {
                    break;
                }
            }
            if (theme.is_null()) {
                _set_theme_owner(nearest ? nearest->theme_owner : nullptr);
                if (theme_owner) {
                    notification(NOTIFICATION_THEME_CHANGED);
                }
            }
            // A control gets a subwindow entry, a root entry, or neither when another control
            // above it leads to it. These entries are also the branch roots that the focus
            // searches climb to, so a control without any entry above it cannot wrap its focus
            // walk around.
            if (subwindow) {
                subwindow_entry = get_viewport()->_gui_add_subwindow_control(this);
            } else if (!nearest) {
                Viewport *viewport = get_viewport();
                ERR_FAIL_COND(!viewport);
                root_entry = viewport->_gui_add_root_control(this);
            }
            // The layout follows one rectangle: that of the parent canvas item, or the viewport's
            // when there is none. Either signal calls _size_changed directly. anchored_to_viewport
            // records the second case, because a null parent_canvas_item alone could also mean a
            // top-level control that made no connection.
            parent_canvas_item = get_parent_item();
            if (parent_canvas_item) {
                (void)parent_canvas_item->connect("item_rect_changed", this, "_size_changed");
            } else {
                Viewport *viewport = get_viewport();
                ERR_FAIL_COND(!viewport);
                (void)viewport->connect("size_changed", this, "_size_changed");
                anchored_to_viewport = true;
            }
        } break;
        // The connection is undone first, using whichever of the two was made on entry. The list
        // entries follow, and are set to null so that a later entry into the canvas starts clean
        // and the focus searches no longer take this control for a branch root.
        case NOTIFICATION_EXIT_CANVAS: {
            if (parent_canvas_item) {
                parent_canvas_item->disconnect("item_rect_changed", this, "_size_changed");
                parent_canvas_item = nullptr;
            } else if (anchored_to_viewport) {
                Viewport *viewport = get_viewport();
                ERR_FAIL_COND(!viewport);
                viewport->disconnect("size_changed", this, "_size_changed");
            }
            anchored_to_viewport = false;
            Viewport *viewport = get_viewport();
            if (modal_stack_entry) {
                viewport->_gui_remove_from_modal_stack(modal_stack_entry);
                modal_stack_entry = nullptr;
            }
            if (subwindow_entry) {
                viewport->_gui_remove_subwindow_control(subwindow_entry);
                subwindow_entry = nullptr;
            }
            if (root_entry) {
                viewport->_gui_remove_root_control(root_entry);
                root_entry = nullptr;
            }
            parent_control = nullptr;
            // Outside the canvas no owner is known; the next entry finds the current one.
            if (theme.is_null()) {
                _set_theme_owner(nullptr);
            }
        } break;
        // The place among siblings decides what is drawn on top and what the pointer meets first.
        // Both the parent and this control are redrawn, and when the control sits in one of the
        // viewport's own lists, that list is marked so its order is worked out again.
        case NOTIFICATION_MOVED_IN_PARENT: {
            if (parent_control) {
                parent_control->update();
            }
            update();
            if (subwindow_entry) {
                get_viewport()->_gui_set_subwindow_order_dirty();
            }
            if (root_entry) {
                get_viewport()->_gui_set_root_order_dirty();
            }
        } break;
        // Setters such as set_clip_contents only store a value and call update(), so this is the
        // place where the visual server learns about clipping and the custom rectangle. The
        // transform is sent along too, which covers changes of rotation, scale and pivot. Without
        // a visual server the step is skipped.
        case NOTIFICATION_DRAW: {
            _update_canvas_item_transform();
            if (VisualServer *vs = VisualServer::get_singleton()) {
                vs->canvas_item_set_custom_rect(get_canvas_item(), !visibility_clip_disabled,
                                                Rect2(Point2(), rect_size));
                vs->canvas_item_set_clip(get_canvas_item(), rect_clip_content);
            }
        } break;
        // While a control is hidden, minimum_size_changed marks sizes as stale but queues no
        // update. On showing, the minimum size and the layout are therefore brought up to date at
        // once rather than at the next message flush. On hiding, the viewport is told first, and a
        // modal control then leaves the modal stack, which may hand the focus back to its earlier
        // owner.
        case NOTIFICATION_VISIBILITY_CHANGED: {
            if (is_visible_in_tree()) {
                combined_minimum_size_valid = false;
                _update_minimum_size();
                _size_changed();
            } else if (Viewport *viewport = get_viewport()) {
                viewport->_gui_hide_control(this);
                if (is_inside_tree() && modal_stack_entry) {
                    _modal_stack_remove();
                }
            }
        } break;
        case NOTIFICATION_RESIZED: (void)emit_signal("resized"); break;
        case NOTIFICATION_MOUSE_ENTER: (void)emit_signal("mouse_entered"); break;
        case NOTIFICATION_MOUSE_EXIT: (void)emit_signal("mouse_exited"); break;
        case NOTIFICATION_FOCUS_ENTER:
            (void)emit_signal("focus_entered");
            update();
            break;
        case NOTIFICATION_FOCUS_EXIT:
            (void)emit_signal("focus_exited");
            update();
            break;
        // Fonts, boxes and constants feed into minimum sizes, so a theme change may alter the
        // layout as well as the look. Subclasses and _propagate_theme rely on this one
        // notification for both effects.
        case NOTIFICATION_THEME_CHANGED:
            minimum_size_changed();
            update();
            break;
        case NOTIFICATION_MODAL_CLOSE: (void)emit_signal("modal_closed"); break;
        case NOTIFICATION_WM_UNFOCUS_REQUEST:
            if (has_focus()) {
                release_focus();
            }
            break;
        default: break;
    }
}

void Control::on_child_added(Node *p_child) {
    Control *child = Object::cast_to<Control>(p_child);
    // The branch below a new child takes over this control's theme owner. A child with a theme of
    // its own is left alone, since it already is the owner for its branch.
    if (child && child->theme.is_null() && theme_owner) {
        _propagate_theme(child, theme_owner, true);
    }
}

void Control::on_child_removed(Node *p_child) {
    Control *child = Object::cast_to<Control>(p_child);
    // The removed branch must forget an owner that it no longer sits under. Parts of the branch
    // below a control with its own theme keep that control as owner, because _propagate_theme
    // stops there.
    if (child && child->theme_owner && child->theme.is_null()) {
        _propagate_theme(child, nullptr, true);
    }
}

bool Control::has_focus() const {
    return is_inside_tree() && get_viewport()->_gui_get_focus_owner() == this;
}

void Control::release_focus() {
    ERR_FAIL_COND(!is_inside_tree());
    if (!has_focus()) {
        return;
    }
    get_viewport()->_gui_remove_focus();
    update();
}

Control *Control::get_focus_owner() const {
    ERR_FAIL_COND_V(!is_inside_tree(), nullptr);
    return get_viewport()->_gui_get_focus_owner();
}

void Control::set_focus_mode(FocusMode p_focus_mode) {
    ERR_FAIL_INDEX((int)p_focus_mode, 3);
    // The focus is released before the mode changes. Otherwise the viewport would keep a focus
    // owner that grab_focus itself would turn away.
    if (p_focus_mode == FOCUS_NONE && focus_mode != FOCUS_NONE && has_focus()) {
        release_focus();
    }
    focus_mode = p_focus_mode;
}

// Accepts FOCUS_CLICK as well as FOCUS_ALL. The difference between the two matters in the focus
// walks, which stop only at FOCUS_ALL controls.
void Control::grab_focus() {
    ERR_FAIL_COND(!is_inside_tree());
    if (focus_mode == FOCUS_NONE) {
        WARN_PRINT("This control can't grab focus. Use set_focus_mode() to allow a control to get focus.");
        return;
    }
    get_viewport()->_gui_focus_control(this);
}

namespace {

// Accepts null so that callers can pass the result of a cast unchecked. Top-level controls are
// left out because they head a branch of their own, and hidden ones because neither they nor what
// lies below them can be seen.
bool is_focus_walk_step(const Control *p_control) {
    return p_control && p_control->is_inside_tree() && p_control->is_visible_in_tree() &&
           !p_control->is_set_as_toplevel();
}

// The first control after p_from in a pre-order walk that skips p_from's own children.
Control *next_control_after(Control *p_from) {
    // Tries the later siblings, then climbs one level and tries the later siblings of the parent.
    // With A holding B and D, and B holding C, the step after C finds no sibling of C, climbs to B
    // and returns D. The climb ends with null at a top-level control or where the parent is not a
    // control.
    for (Control *from = p_from; !from->is_set_as_toplevel();) {
        Control *parent = Object::cast_to<Control>(from->get_parent());
        if (!parent) {
            return nullptr;
        }
        for (int i = from->get_index() + 1; i < parent->get_child_count(); i++) {
            Control *c = Object::cast_to<Control>(parent->get_child(i));
            if (is_focus_walk_step(c)) {
                return c;
            }
        }
        from = parent;
    }
    return nullptr;
}

// Goes down through the last eligible child at each level, which is where a pre-order walk of the
// branch ends. With A holding B and D, and D holding E, the answer for A is E. A control without
// eligible children is its own answer.
Control *last_visible_descendant(Control *p_control) {
    Control *at = p_control;
    for (;;) {
        Control *deeper = nullptr;
        for (int i = at->get_child_count() - 1; i >= 0; i--) {
            Control *c = Object::cast_to<Control>(at->get_child(i));
            if (is_focus_walk_step(c)) {
                deeper = c;
                break;
            }
        }
        if (!deeper) {
            return at;
        }
        at = deeper;
    }
}

} // namespace

namespace {

// A focus path of p_from resolved: the control when it can take the focus, else null with
// r_stop telling whether the walk ends (no node, or not a control).
Control *resolve_focus_path(const Control *p_from, const NodePath &p_path, const char *p_what, bool &r_stop) {
    r_stop = false;
    Node *n = p_from->get_node(p_path);
    if (!n) {
        r_stop = true;
        return nullptr;
    }
    Control *c = Object::cast_to<Control>(n);
    if (!c) {
        r_stop = true;
        ERR_FAIL_COND_V_MSG(!c, nullptr, String(p_what) + String(n->get_name()) + ".");
    }
    // A control that is hidden or takes no focus gives null while r_stop stays false, so the
    // caller goes on with its walk through the tree instead of giving up. FOCUS_CLICK is enough
    // for a control named by a path.
    return c->is_visible() && c->get_focus_mode() != Control::FOCUS_NONE ? c : nullptr;
}

} // namespace

// An explicit focus_next path is tried first. Without a usable one the method walks the branch in
// pre-order: first child, else the next sibling here or further up, else back to the root of the
// branch. The first FOCUS_ALL control met is the answer. With A holding B and D, and B holding C,
// the order is A, B, C, D and then A again.
Control *Control::find_next_valid_focus() const {
    Control *self = const_cast<Control *>(this);
    // The path is the same on every pass of the walk: asking it once says all it can.
    if (!focus_next.is_empty()) {
        bool stop = false;
        Control *c = resolve_focus_path(this, focus_next, "Next focus node is not a control: ", stop);
        if (c || stop) {
            return c;
        }
    }
    Control *from = self;
    Control *first = nullptr; // a walk that comes back here without meeting this control found none
    for (;;) {
        Control *next = nullptr;
        for (int i = 0; i < from->get_child_count(); i++) {
            Control *c = Object::cast_to<Control>(from->get_child(i));
            if (is_focus_walk_step(c)) {
                next = c;
                break;
            }
        }
        if (!next) {
            next = next_control_after(from);
        }
        if (!next) {
            // Wrap around to the root of the branch: the top-level control above, or the
            // registered root or subwindow.
            for (Node *n = self; n; n = n->get_parent()) {
                Control *c = Object::cast_to<Control>(n);
                if (!c) {
                    break;
                }
                if (c->is_set_as_toplevel()) {
                    next = c;
                    break;
                }
            }
            if (!next) {
                for (Control *c = self; c; c = c->parent_control) {
                    if (c->subwindow_entry || c->root_entry) {
                        next = c;
                        break;
                    }
                }
            }
            if (!next) {
                return nullptr;
            }
        }
        // The walk has come round to its start, or the branch holds nothing else to visit. A
        // control that takes the focus by FOCUS_ALL is then its own successor; any other start
        // means that nothing was found.
        if (next == from || next == self) {
            return focus_mode == FOCUS_ALL ? next : nullptr;
        }
        if (next->focus_mode == FOCUS_ALL) {
            return next;
        }
        if (next == first) {
            return nullptr;
        }
        if (!first) {
            first = next;
        }
        from = next;
    }
}

// The mirror image of find_next_valid_focus. The step back goes to the last visible descendant of
// the previous sibling, or to the parent when there is no such sibling; from the root it wraps to
// the last descendant of the whole branch. With A holding B and D, and B holding C, the step back
// from D gives C, from B gives A, and from A gives D.
Control *Control::find_prev_valid_focus() const {
    Control *self = const_cast<Control *>(this);
    if (!focus_prev.is_empty()) {
        bool stop = false;
        Control *c = resolve_focus_path(this, focus_prev, "Previous focus node is not a control: ", stop);
        if (c || stop) {
            return c;
        }
    }
    Control *from = self;
    Control *first = nullptr;
    for (;;) {
        Control *prev = nullptr;
        Control *parent = Object::cast_to<Control>(from->get_parent());
        if (from->is_set_as_toplevel() || !parent) {
            prev = last_visible_descendant(from);
        } else {
            for (int i = from->get_index() - 1; i >= 0; i--) {
                Control *c = Object::cast_to<Control>(parent->get_child(i));
                // The tests match is_focus_walk_step apart from the tree check, which visibility
                // in the tree has to agree with. Both directions must skip the same controls, or
                // stepping forward and back would visit different ones.
                if (c && c->is_visible_in_tree() && !c->is_set_as_toplevel()) {
                    prev = c;
                    break;
                }
            }
            prev = prev ? last_visible_descendant(prev) : parent;
        }
        if (prev == from || prev == self) {
            return focus_mode == FOCUS_ALL ? prev : nullptr;
        }
        if (prev->focus_mode == FOCUS_ALL) {
            return prev;
        }
        if (prev == first) {
            return nullptr;
        }
        if (!first) {
            first = prev;
        }
        from = prev;
    }
}

void Control::set_focus_neighbour(Margin p_margin, const NodePath &p_neighbour) {
    ERR_FAIL_INDEX((int)p_margin, 4);
    focus_neighbour[p_margin] = p_neighbour;
}

NodePath Control::get_focus_neighbour(Margin p_margin) const {
    ERR_FAIL_INDEX_V((int)p_margin, 4, NodePath());
    return focus_neighbour[p_margin];
}

namespace {

// Bounds the hops along neighbour paths. Two controls that take no focus and name each other would
// otherwise be followed for ever; here the search ends with null.
constexpr int MAX_NEIGHBOUR_STEPS = 512;
constexpr real_t NEIGHBOUR_FAR = 1e7; // farther candidates are never chosen

// The four corners of p_control's rectangle in global coordinates, in edge order.
void global_corners(const Control *p_control, Point2 r_points[4]) {
    // Working from transformed corners lets the search handle rotated and scaled controls as well.
    // Because the corners go round the rectangle, points[i] and points[(i + 1) % 4] are the ends
    // of one edge.
    const Transform2D xform = p_control->get_global_transform();
    const Size2 size = p_control->get_size();
    r_points[0] = xform.xform(Point2());
    r_points[1] = xform.xform(Point2(size.x, 0));
    r_points[2] = xform.xform(size);
    r_points[3] = xform.xform(Point2(0, size.y));
}

// The shortest gap between two segments, which is 0 when they touch or cross.
real_t segment_distance(const Vector2 &p_a0, const Vector2 &p_a1, const Vector2 &p_b0, const Vector2 &p_b1) {
    Vector2 c1, c2;
    Geometry::get_closest_points_between_segments_2d(p_a0, p_a1, p_b0, p_b1, c1, c2);
    return (c1 - c2).length();
}

} // namespace

Control *Control::_get_focus_neighbour(Margin p_margin, int p_count) {
    ERR_FAIL_INDEX_V((int)p_margin, 4, nullptr);
    // Paths first, followed through controls that cannot take the focus; iterative, so a cycle of
    // paths ends at the step bound instead of deep in the stack.
    Control *at = this;
    // A path that leads to no node ends the search with null, while a path to a control that is
    // hidden or takes no focus is followed on to that control's own path for the same side. The
    // loop is left for the search by position once a control without a path is reached.
    for (int count = p_count;; count++) {
        if (count >= MAX_NEIGHBOUR_STEPS) {
            return nullptr;
        }
        const NodePath path = at->focus_neighbour[p_margin];
        if (path.is_empty()) {
            break;
        }
        Node *n = at->get_node(path);
        if (!n) {
            return nullptr;
        }
        Control *c = Object::cast_to<Control>(n);
        ERR_FAIL_COND_V_MSG(!c, nullptr, "Neighbor focus node is not a control: " + String(n->get_name()) + ".");
        if (c->is_visible() && c->focus_mode != FOCUS_NONE) {
            return c;
        }
        at = c;
    }

    // Unit vectors in the order of the margins: left, top, right, bottom, with y growing
    // downwards. The search by position starts from the last control reached along the paths. If A
    // names B, and B takes no focus and has no path, it is B's rectangle that counts.
    static const Vector2 directions[4] = {Vector2(-1, 0), Vector2(0, -1), Vector2(1, 0), Vector2(0, 1)};
    const Vector2 dir = directions[p_margin];
    Point2 points[4];
    global_corners(at, points);
    // The farthest reach of this control along the direction. For a control from x 10 to 50 and
    // the direction right, max_d is 50: a candidate starting at 60 qualifies and one starting at
    // 40 does not. For the direction left the products are -x, so max_d is -10 and a candidate
    // from 0 to 5 qualifies with -5.
    real_t max_d = -NEIGHBOUR_FAR;
    for (int i = 0; i < 4; i++) {
        max_d = MAX(dir.dot(points[i]), max_d);
    }
    // The search covers the branch of the nearest control above that has a subwindow or root
    // entry. Without such an entry there is no defined area to search, and the answer is null.
    Node *base = at;
    while (base) {
        Control *c = Object::cast_to<Control>(base);
        if (c && (c->subwindow_entry || c->root_entry)) {
            break;
        }
        base = base->get_parent();
    }
    if (!base) {
        return nullptr;
    }

    // Pre-order over the branch, with an explicit stack; subwindows and viewports below it are
    // branches of their own.
    real_t best_dist = NEIGHBOUR_FAR;
    Control *best = nullptr;
    // A stack held on the heap keeps deep trees from using up the call stack. Hidden or unsuitable
    // controls are not chosen, but their children are still looked at.
    Vector<Node *> stack;
    stack.push_back(base);
    while (!stack.empty()) {
        Node *node = stack[stack.size() - 1];
        stack.remove(stack.size() - 1);
        Control *c = Object::cast_to<Control>(node);
        if (c && c != at && c->focus_mode == FOCUS_ALL && c->is_visible_in_tree()) {
            Point2 cpoints[4];
            global_corners(c, cpoints);
            real_t min_d = NEIGHBOUR_FAR;
            for (int i = 0; i < 4; i++) {
                min_d = MIN(dir.dot(cpoints[i]), min_d);
            }
            // Wholly beyond this control in that direction; touching counts.
            if ((double)min_d > (double)max_d - 1e-5) {
                // Compares all sixteen pairs of edges and keeps the smallest gap, so a rectangle
                // is judged by its nearest point and not by its centre. A neighbour straight ahead
                // at a gap of 10 loses to one offset by 6 on both axes, whose corner is about 8.5
                // away. The strict comparison leaves a tie with the candidate met first.
                for (int i = 0; i < 4; i++) {
                    for (int j = 0; j < 4; j++) {
                        const real_t d = segment_distance(points[i], points[(i + 1) % 4], cpoints[j],
                                                          cpoints[(j + 1) % 4]);
                        if (d < best_dist) {
                            best_dist = d;
                            best = c;
                        }
                    }
                }
            }
        }
        // Pushing the children from last to first makes the stack give them back in tree order,
        // and that order settles ties between equally distant candidates.
        for (int i = node->get_child_count() - 1; i >= 0; i--) {
            Node *child = node->get_child(i);
            Control *child_control = Object::cast_to<Control>(child);
            if ((child_control && child_control->subwindow_entry) || Object::cast_to<Viewport>(child)) {
                continue;
            }
            stack.push_back(child);
        }
    }
    return best;
}

void Control::grab_click_focus() {
    ERR_FAIL_COND(!is_inside_tree());
    get_viewport()->_gui_grab_click_focus(this);
}

// Works for a control inside the tree that NOTIFICATION_ENTER_CANVAS has put in the subwindow
// list. The control is shown and raised before the viewport adds it to the modal stack.
// p_exclusive is stored before that call too, so the viewport can already see it.
void Control::show_modal(bool p_exclusive) {
    ERR_FAIL_COND(!is_inside_tree());
    if (unlikely(!subwindow_entry)) {
        // Only a subwindow can be modal. The report keeps the check's long-standing text.
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"!data.SI\" is true.");
        return;
    }
    if (is_visible_in_tree()) {
        hide(); // leaves the stack, so that showing it again puts it on top
    }
    // Hiding a modal control removes it from the stack through NOTIFICATION_VISIBILITY_CHANGED, so
    // an entry left at this point means it was on the stack while hidden.
    if (unlikely(modal_stack_entry != nullptr)) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"data.MI != nullptr\" is true.");
        return;
    }
    show();
    raise();
    modal_exclusive = p_exclusive;
    modal_stack_entry = get_viewport()->_gui_show_modal(this);
    modal_frame = modal_frame_now();
}

// The sum of drawn and idle frames, which moves on when either counter does: 100 drawn and 250
// idle frames give 350. show_modal notes the value at which the control was opened. Without an
// engine object the answer is 0.
uint64_t Control::modal_frame_now() {
    const Engine *engine = Engine::get_singleton();
    return engine ? engine->get_frames_drawn() + engine->get_idle_frames() : 0;
}

void Control::set_modal_exclusive(bool p_exclusive) {
    if (unlikely(!modal_stack_entry)) {
        // The report keeps the check's long-standing text.
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Parameter \"data.MI\" is null.",
                         "Modal exclusive can be set only if the Control is already shown as modal.");
        return;
    }
    modal_exclusive = p_exclusive;
}

// Takes the control off the modal stack and passes on the focus it remembered. The owner is held
// by id, so one that has been freed in the meantime is noticed, and one that is hidden or outside
// the tree does not get the focus back.
void Control::_modal_stack_remove() {
    ERR_FAIL_COND(!is_inside_tree());
    if (!modal_stack_entry) {
        return;
    }
    // Both values are read before the removal, because the list element is gone afterwards and the
    // remembered owner is reset to 0.
    List<Control *>::Element *later = modal_stack_entry->next();
    const ObjectID previous = modal_previous_focus_owner;
    get_viewport()->_gui_remove_from_modal_stack(modal_stack_entry);
    modal_stack_entry = nullptr;
    modal_previous_focus_owner = 0;
    if (previous == 0) {
        return;
    }
    // Modals need not close in the order they were stacked. If A is opened and then B, and A
    // closes first, B takes over the owner A remembered. Closing B later then returns the focus to
    // the place it had before either was opened.
    if (later) {
        later->get()->modal_previous_focus_owner = previous; // the focus returns when that one closes
        return;
    }
    Control *owner = Object::cast_to<Control>(ObjectDB::get_instance(previous));
    if (owner && owner->is_inside_tree() && owner->is_visible_in_tree()) {
        owner->grab_focus();
    }
}

void Control::set_mouse_filter(MouseFilter p_filter) {
    ERR_FAIL_INDEX(p_filter, 3);
    mouse_filter = p_filter;
}

void Control::set_default_cursor_shape(CursorShape p_shape) {
    ERR_FAIL_INDEX(int(p_shape), CURSOR_MAX);
    mouse_default_cursor_shape = p_shape;
}

void Control::set_drag_forwarding(Control *p_target) {
    // Kept as an id, so a target freed later is simply not found and the drag methods fall back to
    // the script or the default answer. Passing null turns forwarding off.
    drag_forward_target = p_target ? p_target->get_instance_id() : 0;
}

// Asks in a fixed order: the forwarding target, then this control's script, then the default of a
// nil Variant. The target also receives this control, so that one object can serve several. A
// script call that fails, for instance for want of the method, falls through to the default;
// can_drop_data and drop_data follow the same order.
Variant Control::get_drag_data(const Point2 &p_pos) {
    if (Object *target = drag_forward_target ? ObjectDB::get_instance(drag_forward_target) : nullptr) {
        return target->call("get_drag_data_fw", p_pos, this);
    }
    if (ScriptInstance *si = get_script_instance()) {
        const Variant pos = p_pos;
        const Variant *args[1] = {&pos};
        Variant::CallError error;
        const Variant data = si->call("get_drag_data", args, 1, error);
        if (error.error == Variant::CallError::CALL_OK) {
            return data;
        }
    }
    return Variant();
}

bool Control::can_drop_data(const Point2 &p_pos, const Variant &p_data) {
    if (Object *target = drag_forward_target ? ObjectDB::get_instance(drag_forward_target) : nullptr) {
        return target->call("can_drop_data_fw", p_pos, p_data, this);
    }
    if (ScriptInstance *si = get_script_instance()) {
        const Variant pos = p_pos;
        const Variant *args[2] = {&pos, &p_data};
        Variant::CallError error;
        const Variant answer = si->call("can_drop_data", args, 2, error);
        if (error.error == Variant::CallError::CALL_OK) {
            return answer;
        }
    }
    return false;
}

void Control::drop_data(const Point2 &p_pos, const Variant &p_data) {
    if (Object *target = drag_forward_target ? ObjectDB::get_instance(drag_forward_target) : nullptr) {
        (void)target->call("drop_data_fw", p_pos, p_data, this);
        return;
    }
    if (ScriptInstance *si = get_script_instance()) {
        const Variant pos = p_pos;
        const Variant *args[2] = {&pos, &p_data};
        Variant::CallError error;
        (void)si->call("drop_data", args, 2, error);
    }
}

void Control::force_drag(const Variant &p_data, Control *p_preview) {
    ERR_FAIL_COND(!is_inside_tree());
    // A nil value is how get_drag_data says that there is nothing to drag, so a drag cannot be
    // forced with it.
    ERR_FAIL_COND(p_data.get_type() == Variant::NIL);
    get_viewport()->_gui_force_drag(this, p_data, p_preview);
}

void Control::set_drag_preview(Control *p_control) {
    ERR_FAIL_COND(!is_inside_tree());
    ERR_FAIL_COND(!get_viewport()->gui_is_dragging());
    get_viewport()->_gui_set_drag_preview(this, p_control);
}

void Control::warp_mouse(const Point2 &p_position) {
    ERR_FAIL_COND(!is_inside_tree());
    // The position is given in this control's own coordinates and converted, with rotation and
    // scale included, before the viewport gets it.
    get_viewport()->warp_mouse(get_global_transform().xform(p_position));
}

String Control::get_tooltip(const Point2 &p_pos) const {
    (void)p_pos; // subclasses vary the text by position
    return hint_tooltip;
}

Control *Control::make_custom_tooltip(const String &p_text) const {
    // Only a script can supply a tooltip control. The cast turns an answer that is some other kind
    // of object into null. The const_cast is there because call() is not a const method.
    if (!get_script_instance()) {
        return nullptr;
    }
    const Variant answer = const_cast<Control *>(this)->call("_make_custom_tooltip", p_text);
    return Object::cast_to<Control>(answer.operator Object *());
}

bool Control::is_drag_successful() const {
    return is_inside_tree() && get_viewport()->gui_is_drag_successful();
}

void Control::accept_event() {
    if (is_inside_tree()) {
        get_viewport()->_gui_accept_event();
    }
}

// The point is in local coordinates, which is why the fallback rectangle starts at (0, 0) and
// leaves out rect_position. A script can give the control another shape, and picking in
// _gui_find_control_at_pos then follows it.
bool Control::has_point(const Point2 &p_point) const {
    if (ScriptInstance *si = get_script_instance()) {
        const Variant point = p_point;
        const Variant *args[1] = {&point};
        Variant::CallError error;
        const Variant answer = si->call("has_point", args, 1, error);
        if (error.error == Variant::CallError::CALL_OK) {
            return answer;
        }
    }
    return Rect2(Point2(), rect_size).has_point(p_point);
}

bool Control::clips_input() const {
    if (ScriptInstance *si = get_script_instance()) {
        Variant::CallError error;
        return si->call("_clips_input", nullptr, 0, error);
    }
    return false;
}

Control::CursorShape Control::get_cursor_shape(const Point2 &p_pos) const {
    (void)p_pos; // subclasses vary the shape by position
    return mouse_default_cursor_shape;
}

Control *Control::_gui_find_control_at_pos(CanvasItem *p_item, const Point2 &p_point,
                                           const Transform2D &p_parent_xform, Transform2D &r_inverse_xform) {
    // A hidden item takes its whole branch out of the search, and a nested viewport is not
    // entered. The children below are asked before the control itself, since they are drawn over
    // it.
    if (Object::cast_to<Viewport>(p_item) || !p_item->is_visible()) {
        return nullptr;
    }
    // Carries the transform from this item's coordinates to those of the point. It is inverted
    // late, because the children need it in this direction.
    Transform2D matrix = p_parent_xform * p_item->get_transform();
    if (matrix.basis_determinant() == 0) {
        return nullptr; // a collapsed item covers no point
    }
    Control *control = Object::cast_to<Control>(p_item);
    Viewport *viewport = p_item->get_viewport();
    // Nothing inside the tooltip popup takes the pointer.
    const bool tooltip = viewport && control && viewport->_gui_get_tooltip_popup() == control;
    // Children may reach outside their parent's rectangle, so they are searched even where the
    // parent itself is missed. The exception is a control that clips input: when the point lies
    // outside it, its children are passed over as well.
    if (!tooltip &&
        (!control || !control->clips_input() || control->has_point(matrix.affine_inverse().xform(p_point)))) {
        // Later siblings are drawn on top, so they are asked first and the first hit is the
        // answer. Top-level children are skipped, since the viewport lists them separately.
        for (int i = p_item->get_child_count() - 1; i >= 0; i--) {
            CanvasItem *child = Object::cast_to<CanvasItem>(p_item->get_child(i));
            if (!child || child->is_set_as_toplevel()) {
                continue;
            }
            if (Control *hit = _gui_find_control_at_pos(child, p_point, matrix, r_inverse_xform)) {
                return hit;
            }
        }
    }
    // The filter is tested after the children, so a control set to MOUSE_FILTER_IGNORE lets the
    // pointer through itself while its children can still be hit.
    if (!control || control->mouse_filter == MOUSE_FILTER_IGNORE) {
        return nullptr;
    }
    matrix.affine_invert();
    if (!control->has_point(matrix.xform(p_point))) {
        return nullptr;
    }
    if (viewport && viewport->_gui_is_in_drag_preview(control)) {
        return nullptr; // the control below the preview is the one meant
    }
    // Written only on a hit. It turns the point given by the caller into the coordinates of the
    // control returned, sparing the caller a second inversion.
    r_inverse_xform = matrix;
    return control;
}

String Control::get_configuration_warning() const {
    String warning = CanvasItem::get_configuration_warning();
    if (mouse_filter == MOUSE_FILTER_IGNORE && !hint_tooltip.empty() && !warning.empty()) {
        warning += "\n\n";
    }
    return warning;
}

// -- Layout ----------------------------------------------------------------------------------------

Rect2 Control::_get_parent_anchorable_rect() const {
    // Outside the tree there is no parent extent to measure. The empty rectangle makes the anchors
    // count for nothing, so position and size come from the margins alone until the control enters
    // the tree.
    if (!is_inside_tree()) {
        return Rect2();
    }
    if (parent_canvas_item) {
        return parent_canvas_item->get_child_anchor_rect();
    }
    return get_viewport() ? get_viewport()->get_visible_rect() : Rect2();
}

// Derives the rectangle from anchors and margins and tells others what changed. In a parent 200
// wide, left anchor 0.5 with margin 10 and right anchor 1 with margin -10 give edges at 110 and
// 190, a width of 80. The result is false when a handler freed the control, and the caller must
// then touch no member.
bool Control::_size_changed() {
    const Rect2 parent_rect = _get_parent_anchorable_rect();
    float edge[4];
    for (int i = 0; i < 4; i++) {
        // The sides run left, top, right, bottom, so the even ones are measured along the width
        // and the odd ones along the height.
        const float extent = (i % 2 == 0) ? parent_rect.size.width : parent_rect.size.height;
        edge[i] = margin[i] + anchor[i] * extent;
    }
    Point2 position(edge[0], edge[1]);
    Size2 size(edge[2] - edge[0], edge[3] - edge[1]);
    const Size2 minimum = get_combined_minimum_size();
    // A rectangle smaller than the minimum is enlarged, and the grow direction decides which side
    // moves. At x 110 with width 80 and a minimum of 100, GROW_DIRECTION_BEGIN moves the start to
    // 90, GROW_DIRECTION_BOTH to 100, and GROW_DIRECTION_END leaves it at 110. The margins stay as
    // they were, so the control shrinks back once the minimum allows it.
    if (minimum.x > size.x) {
        if (grow_horizontal == GROW_DIRECTION_BEGIN) {
            position.x += size.x - minimum.x;
        } else if (grow_horizontal == GROW_DIRECTION_BOTH) {
            position.x += float(0.5 * double(size.x - minimum.x));
        }
        size.x = minimum.x;
    }
    if (minimum.y > size.y) {
        if (grow_vertical == GROW_DIRECTION_BEGIN) {
            position.y += size.y - minimum.y;
        } else if (grow_vertical == GROW_DIRECTION_BOTH) {
            position.y += float(0.5 * double(size.y - minimum.y));
        }
        size.y = minimum.y;
    }
    // Exact comparison on purpose: a NaN counts as a change.
    const bool pos_changed = !(position.x == rect_position.x) || !(position.y == rect_position.y);
    const bool size_changed = !(size.x == rect_size.x) || !(size.y == rect_size.y);
    // The new rectangle is stored before anything is sent, so handlers that ask for the position
    // or size get the new values. A control outside the tree stops after this and sends nothing.
    rect_position = position;
    rect_size = size;
    if (!is_inside_tree()) {
        return true;
    }
    // The "resized" and "item_rect_changed" handlers may free this control.
    const ObjectID id = get_instance_id();
    if (size_changed) {
        notification(NOTIFICATION_RESIZED);
        if (ObjectDB::get_instance(id) != this) {
            return false;
        }
    }
    if (pos_changed || size_changed) {
        item_rect_changed(size_changed);
        if (ObjectDB::get_instance(id) != this) {
            return false;
        }
        notify_transform_changed();
    }
    // A control that merely moved has the same drawing as before, so sending the new transform to
    // the visual server is enough.
    if (pos_changed && !size_changed) {
        _update_canvas_item_transform();
    }
    return true;
}

// Moves one anchor and settles two questions: whether the edge or the margin stays fixed, and what
// happens when the anchors cross. In a parent 200 wide with left anchor 0 and margin 20, an anchor
// of 0.5 with the margin kept moves the edge to 120. Without keeping it, the margin becomes -80
// and the edge stays at 20.
void Control::set_anchor(Margin p_margin, float p_anchor, bool p_keep_margin, bool p_push_opposite_anchor) {
    ERR_FAIL_INDEX((int)p_margin, 4);
    ERR_FAIL_COND(!Math::is_finite(p_anchor));
    const Rect2 parent_rect = _get_parent_anchorable_rect();
    const float extent = (p_margin == MARGIN_LEFT || p_margin == MARGIN_RIGHT) ? parent_rect.size.width
                                                                                : parent_rect.size.height;
    // Maps left to right and top to bottom and back: 0 and 2, 1 and 3.
    const int opposite = (p_margin + 2) % 4;
    // Both edges are worked out before the anchor changes, because the margins that hold them in
    // place are derived from these positions further down.
    const float edge = margin[p_margin] + anchor[p_margin] * extent;
    const float opposite_edge = margin[opposite] + anchor[opposite] * extent;

    anchor[p_margin] = p_anchor;
    const bool crossed = (p_margin == MARGIN_LEFT || p_margin == MARGIN_TOP) ? anchor[p_margin] > anchor[opposite]
                                                                             : anchor[p_margin] < anchor[opposite];
    // Left may not pass right, nor top pass bottom. Setting left to 0.8 while right is 0.5 either
    // drags right to 0.8 or, when pushing is off, leaves left at 0.5.
    if (crossed) {
        if (p_push_opposite_anchor) {
            anchor[opposite] = p_anchor;
        } else {
            anchor[p_margin] = anchor[opposite];
        }
    }
    if (!p_keep_margin) {
        margin[p_margin] = edge - anchor[p_margin] * extent;
        if (p_push_opposite_anchor) {
            margin[opposite] = opposite_edge - anchor[opposite] * extent;
        }
    }
    if (is_inside_tree() && !_size_changed()) {
        return; // a handler freed this control
    }
    update();
}

// The setter behind the anchor properties. It keeps the margins, which are properties of their
// own, and pushes the opposite anchor so that values can arrive one at a time. With both anchors
// at 0, setting left to 1 moves right to 1 as well; without the push, left would be held at 0 and
// its value lost before right is set.
void Control::_set_anchor(Margin p_margin, float p_anchor) {
    set_anchor(p_margin, p_anchor, true, true);
}

float Control::get_anchor(Margin p_margin) const {
    ERR_FAIL_INDEX_V(int(p_margin), 4, 0.0);
    return anchor[p_margin];
}

void Control::set_margin(Margin p_margin, float p_value) {
    ERR_FAIL_INDEX((int)p_margin, 4);
    ERR_FAIL_COND(!Math::is_finite(p_value));
    margin[p_margin] = p_value;
    _size_changed();
}

float Control::get_margin(Margin p_margin) const {
    ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
    return margin[p_margin];
}

void Control::set_anchor_and_margin(Margin p_margin, float p_anchor, float p_pos, bool p_push_opposite_anchor) {
    const ObjectID id = get_instance_id();
    // The anchor goes first, because it recomputes the margin to hold the edge in place and p_pos
    // then has to replace that result.
    set_anchor(p_margin, p_anchor, false, p_push_opposite_anchor);
    if (ObjectDB::get_instance(id) == this) { // a handler of the change may free this control
        set_margin(p_margin, p_pos);
    }
}

void Control::set_begin(const Point2 &p_point) {
    ERR_FAIL_COND(!is_finite_vector(p_point));
    margin[0] = p_point.x;
    margin[1] = p_point.y;
    _size_changed();
}

void Control::set_end(const Point2 &p_point) {
    ERR_FAIL_COND(!is_finite_vector(p_point));
    margin[2] = p_point.x;
    margin[3] = p_point.y;
    _size_changed();
}

void Control::set_anchors_preset(LayoutPreset p_preset, bool p_keep_margins) {
    ERR_FAIL_INDEX((int)p_preset, 16);
    const ObjectID id = get_instance_id();
    for (int i = 0; i < 4; i++) {
        // Pushing is on because the four values are set one after another, and on the way from one
        // preset to the next a left anchor may pass a right anchor that has not been set yet.
        set_anchor(Margin(i), preset_anchors[p_preset][i], p_keep_margins, true);
        if (ObjectDB::get_instance(id) != this) {
            return; // a handler of the change freed this control
        }
    }
}

// Sets the margins that place the control as the preset describes, for a size picked by the resize
// mode. The anchors are left alone, and the margins make up for any difference from the preset's
// own. The minimum used is get_minimum_size, without the custom minimum; _size_changed applies the
// combined one at the end.
void Control::set_margins_preset(LayoutPreset p_preset, LayoutPresetMode p_resize_mode, int p_margin) {
    ERR_FAIL_INDEX((int)p_preset, 16);
    ERR_FAIL_INDEX((int)p_resize_mode, 4);
    const Size2 minimum = get_minimum_size();
    Size2 size = rect_size;
    // PRESET_MODE_MINSIZE takes both lengths from the minimum, PRESET_MODE_KEEP_HEIGHT the width
    // alone and PRESET_MODE_KEEP_WIDTH the height alone. The remaining mode keeps the current
    // size.
    if (p_resize_mode == PRESET_MODE_MINSIZE || p_resize_mode == PRESET_MODE_KEEP_HEIGHT) {
        size.x = minimum.x;
    }
    if (p_resize_mode == PRESET_MODE_MINSIZE || p_resize_mode == PRESET_MODE_KEEP_WIDTH) {
        size.y = minimum.y;
    }
    const Rect2 parent_rect = _get_parent_anchorable_rect();
    for (int i = 0; i < 4; i++) {
        const bool horizontal = i % 2 == 0;
        const double extent = horizontal ? parent_rect.size.width : parent_rect.size.height;
        const double origin = horizontal ? parent_rect.position.x : parent_rect.position.y;
        const double n = horizontal ? size.x : size.y;
        const double half = horizontal ? size.x / 2 : size.y / 2; // halved in single precision
        const float k = preset_anchors[p_preset][i];
        // The distance between the preset's anchor and the one in use, in pixels. It is 0 when the
        // control already has the preset's anchors, and otherwise shifts the margin so that the
        // edge lands in the same place.
        const double base = extent * (double(k) - anchor[i]);
        const bool begin_edge = i < 2;
        double value;
        // With matching anchors, a parent starting at 0, a width of 50 and p_margin 8, anchor 0
        // gives margins 8 and 58, anchor 0.5 gives -25 and 25, and anchor 1 gives -58 and -8. A
        // wide preset mixes the first and last case: 8 on the left and -8 on the right, so the
        // control stretches and its width plays no part. A centred edge ignores p_margin.
        if (k == 0) {
            value = begin_edge ? base + p_margin + origin : base + n + p_margin + origin;
        } else if (k == 0.5f) {
            value = begin_edge ? base - half + origin : base + half + origin;
        } else {
            value = begin_edge ? base - n - p_margin + origin : base - p_margin + origin;
        }
        margin[i] = float(value);
    }
    _size_changed();
}

void Control::set_anchors_and_margins_preset(LayoutPreset p_preset, LayoutPresetMode p_resize_mode, int p_margin) {
    const ObjectID id = get_instance_id();
    // The order matters: set_margins_preset measures from the anchors it finds, so they have to be
    // the preset's by then.
    set_anchors_preset(p_preset, true);
    if (ObjectDB::get_instance(id) == this) { // a handler of the change may free this control
        set_margins_preset(p_preset, p_resize_mode, p_margin);
    }
}

// Solves the formula of _size_changed for the anchors, with the margins kept. In a parent 200
// wide, a left edge at 60 with margin 10 gives the anchor (60 - 10) / 200 = 0.25. A parent without
// width or height would mean dividing by zero, so the anchors are then left as they are and an
// error is reported.
void Control::_compute_anchors(const Rect2 &p_rect, const float p_margins[4], float r_anchors[4]) {
    const Size2 parent_rect_size = _get_parent_anchorable_rect().size;
    ERR_FAIL_COND(parent_rect_size.x == 0.0);
    ERR_FAIL_COND(parent_rect_size.y == 0.0);
    r_anchors[0] = (p_rect.position.x - p_margins[0]) / parent_rect_size.x;
    r_anchors[1] = (p_rect.position.y - p_margins[1]) / parent_rect_size.y;
    r_anchors[2] = (p_rect.position.x + p_rect.size.x - p_margins[2]) / parent_rect_size.x;
    r_anchors[3] = (p_rect.position.y + p_rect.size.y - p_margins[3]) / parent_rect_size.y;
}

// Solves the same formula for the margins, with the anchors kept. In a parent 200 wide, a left
// edge at 60 with anchor 0.5 gives the margin 60 - 100 = -40. Nothing is divided, so this also
// works for a parent of size 0.
void Control::_compute_margins(const Rect2 &p_rect, const float p_anchors[4], float r_margins[4]) {
    const Size2 parent_rect_size = _get_parent_anchorable_rect().size;
    r_margins[0] = p_rect.position.x - p_anchors[0] * parent_rect_size.x;
    r_margins[1] = p_rect.position.y - p_anchors[1] * parent_rect_size.y;
    r_margins[2] = p_rect.position.x + p_rect.size.x - p_anchors[2] * parent_rect_size.x;
    r_margins[3] = p_rect.position.y + p_rect.size.y - p_anchors[3] * parent_rect_size.y;
}

void Control::set_position(const Point2 &p_point, bool p_keep_margins) {
    ERR_FAIL_COND(!is_finite_vector(p_point));
    // The current size goes into the new rectangle, so that moving the control shifts both edges
    // of an axis by the same amount. Writing one margin alone would resize it.
    const Rect2 rect(p_point, rect_size);
    if (p_keep_margins) {
        _compute_anchors(rect, margin, anchor);
    } else {
        _compute_margins(rect, anchor, margin);
    }
    _size_changed();
}

// Takes the point back into the coordinates of the parent item, in which rect_position is
// measured. Without a parent item the inverse stays the identity and the point is used as it is.
void Control::set_global_position(const Point2 &p_point, bool p_keep_margins) {
    Transform2D inverse;
    if (parent_canvas_item) {
        inverse = parent_canvas_item->get_global_transform().affine_inverse();
    }
    set_position(inverse.xform(p_point), p_keep_margins);
}

void Control::set_size(const Size2 &p_size, bool p_keep_margins) {
    ERR_FAIL_COND(!is_finite_vector(p_size));
    Size2 size = p_size;
    const Size2 minimum = get_combined_minimum_size();
    // The size is raised to the minimum before the margins are written. Left to _size_changed, the
    // growth would follow the grow direction and could move the top left corner, whereas a caller
    // of set_size expects the position to stay.
    if (size.x < minimum.x) {
        size.x = minimum.x;
    }
    if (size.y < minimum.y) {
        size.y = minimum.y;
    }
    const Rect2 rect(rect_position, size);
    if (p_keep_margins) {
        _compute_anchors(rect, margin, anchor);
    } else {
        _compute_margins(rect, anchor, margin);
    }
    _size_changed();
}

void Control::set_h_grow_direction(GrowDirection p_direction) {
    ERR_FAIL_INDEX((int)p_direction, 3);
    grow_horizontal = p_direction;
    _size_changed();
}

void Control::set_v_grow_direction(GrowDirection p_direction) {
    ERR_FAIL_INDEX((int)p_direction, 3);
    grow_vertical = p_direction;
    _size_changed();
}

void Control::set_rotation(float p_radians) {
    rotation = p_radians;
    // update() leads to a redraw that sends the new transform to the visual server, and
    // notify_transform_changed tells those that track this item's place. rect_position and
    // rect_size do not change with rotation, scale or pivot, so no layout is run.
    update();
    notify_transform_changed();
}

void Control::set_rotation_degrees(float p_degrees) {
    set_rotation(p_degrees * DEG_TO_RAD);
}

float Control::get_rotation_degrees() const {
    return rotation * RAD_TO_DEG;
}

void Control::set_pivot_offset(const Vector2 &p_pivot) {
    rect_pivot_offset = p_pivot;
    update();
    notify_transform_changed();
}

void Control::set_scale(const Vector2 &p_scale) {
    rect_scale = p_scale;
    // A zero scale cannot be inverted.
    if (rect_scale.x == 0) {
        rect_scale.x = 0.00001f;
    }
    if (rect_scale.y == 0) {
        rect_scale.y = 0.00001f;
    }
    update();
    notify_transform_changed();
}

void Control::set_clip_contents(bool p_clip) {
    rect_clip_content = p_clip;
    update();
}

// Rotation and scale about the pivot, without the position. The origin is chosen so that the pivot
// maps onto itself: with scale 2 and pivot (10, 10) it is (10, 10) - (20, 20) = (-10, -10), and
// the point (10, 10) comes out as 20 - 10 = 10 on both axes.
Transform2D Control::_get_internal_transform() const {
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    Transform2D rs;
    rs.elements[0] = Vector2(c * rect_scale.x, s * rect_scale.x);
    rs.elements[1] = Vector2(-s * rect_scale.y, c * rect_scale.y);
    rs.elements[2] = rect_pivot_offset - rs.basis_xform(rect_pivot_offset);
    return rs;
}

Transform2D Control::get_transform() const {
    Transform2D xform = _get_internal_transform();
    // The position is added after rotation and scale, so it is measured along the parent's axes
    // and not along the rotated ones.
    xform.elements[2] += rect_position;
    return xform;
}

void Control::_update_canvas_item_transform() {
    Transform2D xform = get_transform();
    // An unrotated (or quarter-turned) control lands on whole pixels, halves away from zero.
    if (is_inside_tree() && std::fabs(std::sin(rotation * 4.0f)) < 0.00001f &&
        get_viewport()->is_snap_controls_to_pixels_enabled()) {
        // Only the transform sent for drawing is rounded: 10.5 becomes 11 and -10.5 becomes -11.
        // get_transform goes on returning the exact position, so layout and picking are not
        // affected.
        xform.elements[2] = Vector2(std::round(xform.elements[2].x), std::round(xform.elements[2].y));
    }
    if (VisualServer *vs = VisualServer::get_singleton()) {
        vs->canvas_item_set_transform(get_canvas_item(), xform);
    }
}

// -- Minimum size ----------------------------------------------------------------------------------

Size2 Control::get_minimum_size() const {
    // A script's _get_minimum_size takes precedence here when the call succeeds; otherwise the
    // content asks for no space. The custom minimum is added by get_combined_minimum_size.
    if (ScriptInstance *script = get_script_instance()) {
        Variant::CallError error;
        const Variant result = script->call("_get_minimum_size", nullptr, 0, error);
        if (error.error == Variant::CallError::CALL_OK) {
            return result;
        }
    }
    return Size2();
}

// The larger of the content's minimum and the custom minimum, taken per axis: (30, 10) with a
// custom (20, 25) gives (30, 25). The result is cached until minimum_size_changed marks it stale,
// so a subclass whose minimum depends on its own state has to call that method when the state
// changes.
Size2 Control::get_combined_minimum_size() const {
    if (combined_minimum_size_valid) {
        return combined_minimum_size_cache;
    }
    Size2 minimum = get_minimum_size();
    // Written as a negated comparison so that a NaN from the content gives way to the custom
    // minimum.
    if (!(minimum.x > rect_min_size.x)) {
        minimum.x = rect_min_size.x;
    }
    if (!(minimum.y > rect_min_size.y)) {
        minimum.y = rect_min_size.y;
    }
    const bool changed = !(minimum.x == combined_minimum_size_cache.x) || !(minimum.y == combined_minimum_size_cache.y);
    Control *self = const_cast<Control *>(this);
    self->combined_minimum_size_cache = minimum;
    // The flag has to be set before minimum_size_changed runs. That method climbs through the
    // parents only as long as it meets valid flags, so a stale one here would stop it before it
    // reached any of them. Inside the tree the call clears this flag again, and the next request
    // computes the same size, finds no change and leaves the cache valid.
    self->combined_minimum_size_valid = true;
    if (changed) {
        self->minimum_size_changed();
    }
    return combined_minimum_size_cache;
}

void Control::set_custom_minimum_size(const Size2 &p_size) {
    ERR_FAIL_COND(!is_finite_vector(p_size));
    if (p_size == rect_min_size) {
        return;
    }
    rect_min_size = p_size;
    minimum_size_changed();
}

// Marks the cached sizes of this control and those above it as stale, then queues one deferred
// update. The update later runs for this control; parents such as containers hear of it through
// "minimum_size_changed".
void Control::minimum_size_changed() {
    if (!is_inside_tree() || minimum_size_adjust_blocked) {
        return;
    }
    // A control that is already stale has had the ones above it marked when it became so, and the
    // climb can stop there. It also stops at a top-level control, whose size does not count
    // towards its parent's.
    for (Control *invalidate = this; invalidate && invalidate->combined_minimum_size_valid;
         invalidate = invalidate->parent_control) {
        invalidate->combined_minimum_size_valid = false;
        if (invalidate->is_set_as_toplevel()) {
            break;
        }
    }
    // A hidden control queues nothing, because NOTIFICATION_VISIBILITY_CHANGED recomputes its size
    // when it is shown. The second flag folds any number of changes into a single queued call.
    if (!is_visible_in_tree() || minimum_size_update_queued) {
        return;
    }
    minimum_size_update_queued = true;
    (void)MessageQueue::get_singleton()->push_call(this, "_update_minimum_size");
}

void Control::_update_minimum_size() {
    if (!is_inside_tree()) {
        return;
    }
    const Size2 minimum = get_combined_minimum_size();
    // Cleared after the size has been asked for. get_combined_minimum_size may itself call
    // minimum_size_changed, and with the flag still set that does not queue another update.
    minimum_size_update_queued = false;
    // Compares with the size last announced, not with the cache, which may have been refreshed by
    // other callers in between. A minimum that went from 40 to 60 and back to 40 before this call
    // causes no signal. The control resizes itself first, so listeners find its new rectangle.
    if (!(minimum.x == reported_minimum_size.x) || !(minimum.y == reported_minimum_size.y)) {
        reported_minimum_size = minimum;
        if (_size_changed()) { // false when a handler freed this control
            (void)emit_signal("minimum_size_changed");
        }
    }
}

void Control::set_h_size_flags(int p_flags) {
    // Container connects this signal to queue_sort, so setting a flag to the value it has must not
    // emit it and cause a needless sort.
    if (size_flags_horizontal == p_flags) {
        return;
    }
    size_flags_horizontal = p_flags;
    (void)emit_signal("size_flags_changed");
}

void Control::set_v_size_flags(int p_flags) {
    if (size_flags_vertical == p_flags) {
        return;
    }
    size_flags_vertical = p_flags;
    (void)emit_signal("size_flags_changed");
}

void Control::set_stretch_ratio(float p_ratio) {
    if (size_flags_stretch_ratio == p_ratio) {
        return;
    }
    size_flags_stretch_ratio = p_ratio;
    (void)emit_signal("size_flags_changed");
}

// -- Theme lookup ----------------------------------------------------------------------------------

bool Control::_is_own_type(const StringName &p_theme_type) const {
    // Tells whether a request is about the control itself: no type given, its own class, or its
    // type variation. In that case its overrides apply. A request naming another class goes past
    // the overrides and straight to the themes.
    return p_theme_type == StringName() || p_theme_type == get_class_name() || p_theme_type == theme_type_variation;
}

void Control::_theme_type_list(const StringName &p_theme_type, List<StringName> *r_list) const {
    const Ref<Theme> default_theme = Theme::get_default();
    if (_is_own_type(p_theme_type)) {
        // The project theme supplies the list when it defines this control's variation, since only
        // it then knows what the variation is based on. Otherwise the default theme is asked.
        const Ref<Theme> project_theme = Theme::get_project_default();
        if (project_theme.is_valid() && project_theme->get_type_variation_base(theme_type_variation) != StringName()) {
            project_theme->get_type_dependencies(get_class_name(), theme_type_variation, r_list);
        } else if (default_theme.is_valid()) {
            default_theme->get_type_dependencies(get_class_name(), theme_type_variation, r_list);
        } else {
            // Before start-up has built the default theme: the chain without variations.
            Theme().get_type_dependencies(get_class_name(), theme_type_variation, r_list);
        }
        return;
    }
    if (default_theme.is_valid()) {
        default_theme->get_type_dependencies(p_theme_type, StringName(), r_list);
    } else {
        Theme().get_type_dependencies(p_theme_type, StringName(), r_list);
    }
}

namespace {

// Lists for types named by the caller (a container asking for its own class's items, say), shared
// by every control: they depend only on the type and the default and project themes.
struct NamedTypeLists {
    uint64_t version = 0;
    HashMap<StringName, List<StringName>> lists;
};

NamedTypeLists *named_type_lists = nullptr; // made on first use, freed with the scene classes

} // namespace

void Control::release_theme_type_lists() {
    // Setting the pointer to null lets a later lookup build the lists afresh instead of using
    // freed memory.
    if (named_type_lists) {
        memdelete(named_type_lists);
        named_type_lists = nullptr;
    }
}

// Returns the types to search, in order. The list for the control's own type is kept per control,
// because it depends on the class and the variation, while lists for other types are shared. The
// reference stays good until the dependency version changes or, for the own list, until the
// variation does, so callers use it at once and do not store it.
const List<StringName> &Control::_theme_types_for(const StringName &p_theme_type) const {
    const uint64_t version = Theme::get_type_dependency_version();
    if (_is_own_type(p_theme_type)) {
        if (own_theme_types_version != version) {
            own_theme_types.clear();
            _theme_type_list(StringName(), &own_theme_types);
            own_theme_types_version = version;
        }
        return own_theme_types;
    }
    if (!named_type_lists) {
        named_type_lists = memnew(NamedTypeLists);
    }
    NamedTypeLists &cache = *named_type_lists;
    if (cache.version != version) {
        cache.lists.clear();
        cache.version = version;
    }
    if (const List<StringName> *list = cache.lists.getptr(p_theme_type)) {
        return *list;
    }
    // The index operator first adds an empty list under the type, which is then filled in place.
    List<StringName> &list = cache.lists[p_theme_type];
    _theme_type_list(p_theme_type, &list);
    return list;
}

Control *Control::_next_owner(Control *p_owner) {
    // An owner's theme_owner is the owner itself, so the search for the next one starts at its
    // parent. With a themed A around a themed B, the chain from a control inside B is B, then A,
    // then null, whatever the number of unthemed controls in between.
    Control *parent = Object::cast_to<Control>(p_owner->get_parent());
    return parent ? parent->theme_owner : nullptr;
}

namespace {

bool theme_has(const Theme *p_theme, Theme::DataType p_data_type, const StringName &p_name,
               const StringName &p_type) {
    return p_theme->has_theme_item(p_data_type, p_name, p_type);
}

// The stand-by answers when no default theme exists: opaque black, 0, or a null object. They have
// the Variant type the caller is going to convert from.
Variant empty_item(Theme::DataType p_data_type) {
    switch (p_data_type) {
        case Theme::DATA_TYPE_COLOR: return Color(0, 0, 0, 1);
        case Theme::DATA_TYPE_CONSTANT: return 0;
        default: return Variant((Object *)nullptr);
    }
}

} // namespace

Variant Control::get_theme_item_in_types(Control *p_theme_owner, Theme::DataType p_data_type,
                                         const StringName &p_name, const List<StringName> &p_theme_types) {
    ERR_FAIL_COND_V_MSG(p_theme_types.size() == 0, empty_item(p_data_type), "At least one theme type must be specified.");
    Variant item;
    // Themes form the outer loop and types the inner one, so nearness wins over exactness. If the
    // near theme defines the item for a base type and a farther one defines it for the exact type,
    // the near theme's item is returned.
    for (Control *owner = p_theme_owner; owner; owner = _next_owner(owner)) {
        if (owner->theme.is_null()) {
            continue;
        }
        for (const List<StringName>::Element *e = p_theme_types.front(); e; e = e->next()) {
            if (owner->theme->find_theme_item(p_data_type, p_name, e->get(), item)) {
                return item;
            }
        }
    }
    const Ref<Theme> &project_theme = Theme::get_project_default();
    if (project_theme.is_valid()) {
        for (const List<StringName>::Element *e = p_theme_types.front(); e; e = e->next()) {
            if (project_theme->find_theme_item(p_data_type, p_name, e->get(), item)) {
                return item;
            }
        }
    }
    const Ref<Theme> &default_theme = Theme::get_default();
    if (default_theme.is_null()) {
        return empty_item(p_data_type);
    }
    for (const List<StringName>::Element *e = p_theme_types.front(); e; e = e->next()) {
        if (default_theme->find_theme_item(p_data_type, p_name, e->get(), item)) {
            return item;
        }
    }
    // No theme has the item under any of the types. The default theme is asked once more through
    // get_theme_item, for the first type in the list, and what it returns for an absent item
    // becomes the result.
    return default_theme->get_theme_item(p_data_type, p_name, p_theme_types.front()->get());
}

// Visits the same themes as get_theme_item_in_types. As it answers yes or no, the order affects
// only how soon it finishes. The final fallback of the other method is not counted as having the
// item.
bool Control::has_theme_item_in_types(Control *p_theme_owner, Theme::DataType p_data_type, const StringName &p_name,
                                      const List<StringName> &p_theme_types) {
    ERR_FAIL_COND_V_MSG(p_theme_types.size() == 0, false, "At least one theme type must be specified.");
    for (Control *owner = p_theme_owner; owner; owner = _next_owner(owner)) {
        if (owner->theme.is_null()) {
            continue;
        }
        for (const List<StringName>::Element *e = p_theme_types.front(); e; e = e->next()) {
            if (theme_has(owner->theme.ptr(), p_data_type, p_name, e->get())) {
                return true;
            }
        }
    }
    const Ref<Theme> themes[2] = {Theme::get_project_default(), Theme::get_default()};
    for (const Ref<Theme> &theme : themes) {
        if (theme.is_null()) {
            continue;
        }
        for (const List<StringName>::Element *e = p_theme_types.front(); e; e = e->next()) {
            if (theme_has(theme.ptr(), p_data_type, p_name, e->get())) {
                return true;
            }
        }
    }
    return false;
}

// The search of one kind, as m_function: the own overrides for the control's own types, then the
// themes. Colours and constants answer through the kept results below; the other kinds are
// references, which a kept copy would hold on to.
#define CONTROL_THEME_SEARCH(m_function, m_result, m_overrides, m_data_type, m_convert)                               \
    m_result Control::m_function(const StringName &p_name, const StringName &p_theme_type) const {                    \
        if (_is_own_type(p_theme_type)) {                                                                              \
            if (const auto *found = find_override(m_overrides, p_name)) {                                              \
                return *found;                                                                                         \
            }                                                                                                          \
        }                                                                                                              \
        const List<StringName> &types = _theme_types_for(p_theme_type);                                               \
        const Variant item = get_theme_item_in_types(theme_owner, m_data_type, p_name, types);                         \
        return m_convert;                                                                                              \
    }

// Applies the overrides under the same condition as the search above, so that has_ and get_ agree
// on whether an override answers the request.
#define CONTROL_THEME_TESTER(m_kind, m_overrides, m_data_type)                                                        \
    bool Control::has_##m_kind(const StringName &p_name, const StringName &p_theme_type) const {                      \
        if (_is_own_type(p_theme_type) && find_override(m_overrides, p_name)) {                                        \
            return true;                                                                                               \
        }                                                                                                              \
        return has_theme_item_in_types(theme_owner, m_data_type, p_name, _theme_types_for(p_theme_type));             \
    }

// Icons, boxes and fonts get their public getters straight from the search. Colours and constants
// get the private _search_ methods, which the kept getters further down call when their table has
// no answer.
CONTROL_THEME_SEARCH(get_icon, Ref<Texture>, icon_overrides, Theme::DATA_TYPE_ICON, Ref<Texture>(item))
CONTROL_THEME_SEARCH(get_stylebox, Ref<StyleBox>, style_overrides, Theme::DATA_TYPE_STYLEBOX, Ref<StyleBox>(item))
CONTROL_THEME_SEARCH(get_font, Ref<Font>, font_overrides, Theme::DATA_TYPE_FONT, Ref<Font>(item))
CONTROL_THEME_SEARCH(_search_color, Color, color_overrides, Theme::DATA_TYPE_COLOR, item.operator Color())
CONTROL_THEME_SEARCH(_search_constant, int, constant_overrides, Theme::DATA_TYPE_CONSTANT, item.operator int())
CONTROL_THEME_TESTER(icon, icon_overrides, Theme::DATA_TYPE_ICON)
CONTROL_THEME_TESTER(stylebox, style_overrides, Theme::DATA_TYPE_STYLEBOX)
CONTROL_THEME_TESTER(font, font_overrides, Theme::DATA_TYPE_FONT)
CONTROL_THEME_TESTER(color, color_overrides, Theme::DATA_TYPE_COLOR)
CONTROL_THEME_TESTER(constant, constant_overrides, Theme::DATA_TYPE_CONSTANT)

#undef CONTROL_THEME_TESTER
#undef CONTROL_THEME_SEARCH

_FORCE_INLINE_ bool Control::_is_current(const ThemeItemCache *p_cache) {
    // The counters are compared for equality alone and no other data is read on the strength of
    // them, so relaxed ordering is enough for the atomic one.
    return likely(p_cache->items_version == Theme::get_items_version()) &&
           likely(p_cache->parent_changes == Node::get_parent_changes()) &&
           likely(p_cache->theme_owners_version == theme_owners_version.load(std::memory_order_relaxed));
}

// Returns a cache that is fit to be written to: the present one if it is up to date, the same one
// emptied if it is not, or a new one. Null means that the answer cannot be kept, and the caller
// then searches without storing.
Control::ThemeItemCache *Control::_current_theme_item_cache() const {
    ThemeItemCache *cache = theme_item_cache.get();
    if (cache && _is_current(cache)) {
        return cache;
    }
    // Checked after the quick test, so the usual case costs no extra branch.
    if (unlikely(!theme_item_cache_allowed)) {
        return nullptr;
    }
    if (cache) {
        cache->colors.clear();
        cache->constants.clear();
    } else {
        cache = memnew(ThemeItemCache);
        if (!cache) {
            return nullptr; // reported by the allocator: the search runs uncached
        }
        theme_item_cache.reset(cache);
    }
    // The counters are noted before the caller searches. What is stored afterwards was thus found
    // under these values, and a later change makes it stale.
    cache->items_version = Theme::get_items_version();
    cache->parent_changes = Node::get_parent_changes();
    cache->theme_owners_version = theme_owners_version.load(std::memory_order_relaxed);
    return cache;
}

// A kept answer is one probe of the table; anything else is searched, then kept. The search calls
// no script and emits nothing, so nothing it runs can change what the answer depends on.
#define CONTROL_THEME_KEPT(m_kind, m_result, m_table)                                                                 \
    m_result Control::get_##m_kind(const StringName &p_name, const StringName &p_theme_type) const {                  \
        const ThemeItemCache *cache = theme_item_cache.get();                                                          \
        if (likely(cache != nullptr) && _is_current(cache)) {                                                          \
            if (const m_result *kept = cache->m_table.find(p_name, p_theme_type)) {                                    \
                return *kept;                                                                                          \
            }                                                                                                          \
        }                                                                                                              \
        return _search_and_keep_##m_kind(p_name, p_theme_type);                                                        \
    }                                                                                                                  \
    m_result Control::_search_and_keep_##m_kind(const StringName &p_name, const StringName &p_theme_type) const {     \
        ThemeItemCache *cache = _current_theme_item_cache();                                                           \
        const m_result item = _search_##m_kind(p_name, p_theme_type);                                                  \
        if (cache) {                                                                                                   \
            cache->m_table.insert(p_name, p_theme_type, item);                                                         \
        }                                                                                                              \
        return item;                                                                                                   \
    }

// The tables are keyed by the type as it was asked. A colour requested with an empty type and
// again with the control's class name takes two entries holding the same value.
CONTROL_THEME_KEPT(color, Color, colors)
CONTROL_THEME_KEPT(constant, int, constants)

#undef CONTROL_THEME_KEPT

void Control::_set_theme_owner(Control *p_owner) {
    // Assigning the same owner again is not counted, which spares all controls from having their
    // kept answers thrown away.
    if (theme_owner != p_owner) {
        theme_owner = p_owner;
        _count_theme_owners_change();
    }
}

// Follows the same chain as item lookups: the owners from near to far, then the project theme,
// then the default theme. An owner or project theme without a default font is passed over instead
// of ending the search.
Ref<Font> Control::get_theme_default_font() const {
    for (Control *owner = theme_owner; owner; owner = _next_owner(owner)) {
        if (owner->theme.is_valid() && owner->theme->has_default_font()) {
            return owner->theme->get_default_font();
        }
    }
    const Ref<Theme> project_theme = Theme::get_project_default();
    if (project_theme.is_valid() && project_theme->has_default_font()) {
        return project_theme->get_default_font();
    }
    const Ref<Theme> default_theme = Theme::get_default();
    return default_theme.is_valid() ? default_theme->get_default_font() : Ref<Font>();
}

// Hands p_owner down a branch and announces the theme change, children before their parent. With
// p_assign false the owners stay and only the notification is sent. Plain canvas items are walked
// through, so controls below them are reached; nodes of other kinds end the walk.
void Control::_propagate_theme(CanvasItem *p_at, Control *p_owner, bool p_assign) {
    Control *control = Object::cast_to<Control>(p_at);
    // A control with its own theme rules its branch, so the walk stops there. The owner itself is
    // let through, because set_theme starts the walk at the control that has just become the
    // owner.
    if (control && control != p_owner && control->theme.is_valid()) {
        return;
    }
    for (int i = 0; i < p_at->get_child_count(); i++) {
        if (CanvasItem *child = Object::cast_to<CanvasItem>(p_at->get_child(i))) {
            _propagate_theme(child, p_owner, p_assign);
        }
    }
    if (control) {
        if (p_assign) {
            control->_set_theme_owner(p_owner);
        }
        control->notification(NOTIFICATION_THEME_CHANGED);
    }
}

void Control::set_theme(const Ref<Theme> &p_theme) {
    if (theme == p_theme) {
        return;
    }
    if (theme.is_valid()) {
        // The old theme is disconnected while it can still be reached through the member;
        // afterwards its changes would go on notifying this branch.
        theme->disconnect("changed", this, "_theme_changed");
    }
    theme = p_theme;
    _count_theme_owners_change(); // the answers of every control this theme applies to
    if (theme.is_valid()) {
        _set_theme_owner(this);
        _propagate_theme(this, this, true);
        (void)theme->connect("changed", this, "_theme_changed", Vector<Variant>(), CONNECT_DEFERRED);
        return;
    }
    // Without a theme the control falls back to the owner its parent uses, and so does the branch
    // below it. The member is already null here, which is what lets the walk get past this
    // control.
    Control *parent = Object::cast_to<Control>(get_parent());
    _propagate_theme(this, parent ? parent->theme_owner : nullptr, true);
}

void Control::_theme_changed() {
    // The owners have not changed, only the contents of the theme, so the branch is notified
    // without assigning anything.
    _propagate_theme(this, this, false);
}

void Control::set_theme_type_variation(const StringName &p_theme_type) {
    theme_type_variation = p_theme_type;
    // Version 0 marks the list of own types as out of date, because it was built for the old
    // variation and the dependency version has not moved.
    own_theme_types_version = 0;
    _count_theme_owners_change();
    // The owner passed is the present one, so no owner changes. The call is made for the
    // notification it sends to this control and the branch below, up to controls with themes of
    // their own.
    _propagate_theme(this, theme_owner, true);
}

// -- Overrides -------------------------------------------------------------------------------------

namespace {

// The four resource maps hold no null reference, and each held resource tells this control of its
// changes through one reference-counted connection per entry.
template <class T>
void add_resource_override(Control *p_control, HashMap<StringName, Ref<T>> &r_map, const StringName &p_name,
                           const Ref<T> &p_value) {
    // The old resource is disconnected before it is replaced. One resource may stand under two
    // names and then holds two counted connections to the same method; replacing one entry takes
    // away one count, and changes are still reported for the other.
    if (const Ref<T> *old = r_map.getptr(p_name)) {
        (*old)->disconnect("changed", p_control, "_override_changed");
    }
    // Setting a null resource removes the override, so lookups go on to the themes instead of
    // finding an empty entry.
    if (p_value.is_null()) {
        r_map.erase(p_name);
    } else {
        r_map[p_name] = p_value;
        (void)p_value->connect("changed", p_control, "_override_changed", Vector<Variant>(),
                               Object::CONNECT_REFERENCE_COUNTED);
    }
    p_control->notification(Control::NOTIFICATION_THEME_CHANGED);
}

template <class T>
void remove_resource_override(Control *p_control, HashMap<StringName, Ref<T>> &r_map, const StringName &p_name) {
    if (const Ref<T> *old = r_map.getptr(p_name)) {
        (*old)->disconnect("changed", p_control, "_override_changed");
    }
    r_map.erase(p_name);
    p_control->notification(Control::NOTIFICATION_THEME_CHANGED);
}

template <class T> Ref<T> cast_resource(const Variant &p_value) {
    return Ref<T>(p_value);
}

// The item named by a property "custom_<kind>/<item>[/...]": the piece after the first "/".
StringName override_item_name(const String &p_property) {
    return p_property.get_slicec('/', 1);
}

} // namespace

void Control::add_icon_override(const StringName &p_name, const Ref<Texture> &p_icon) {
    add_resource_override(this, icon_overrides, p_name, p_icon);
}

void Control::add_shader_override(const StringName &p_name, const Ref<Shader> &p_shader) {
    add_resource_override(this, shader_overrides, p_name, p_shader);
}

void Control::add_style_override(const StringName &p_name, const Ref<StyleBox> &p_style) {
    add_resource_override(this, style_overrides, p_name, p_style);
}

void Control::add_font_override(const StringName &p_name, const Ref<Font> &p_font) {
    add_resource_override(this, font_overrides, p_name, p_font);
}

void Control::add_color_override(const StringName &p_name, const Color &p_color) {
    color_overrides[p_name] = p_color;
    // The kept answers include overrides, and changing one moves none of the counters the cache is
    // checked against. It must be dropped before the notification, or handlers would read the old
    // colour.
    _drop_theme_item_cache();
    notification(NOTIFICATION_THEME_CHANGED);
}

void Control::add_constant_override(const StringName &p_name, int p_constant) {
    constant_overrides[p_name] = p_constant;
    _drop_theme_item_cache();
    notification(NOTIFICATION_THEME_CHANGED);
}

void Control::remove_icon_override(const StringName &p_name) {
    remove_resource_override(this, icon_overrides, p_name);
}

void Control::remove_shader_override(const StringName &p_name) {
    remove_resource_override(this, shader_overrides, p_name);
}

void Control::remove_stylebox_override(const StringName &p_name) {
    remove_resource_override(this, style_overrides, p_name);
}

void Control::remove_font_override(const StringName &p_name) {
    remove_resource_override(this, font_overrides, p_name);
}

void Control::remove_color_override(const StringName &p_name) {
    color_overrides.erase(p_name);
    _drop_theme_item_cache();
    notification(NOTIFICATION_THEME_CHANGED);
}

void Control::remove_constant_override(const StringName &p_name) {
    constant_overrides.erase(p_name);
    _drop_theme_item_cache();
    notification(NOTIFICATION_THEME_CHANGED);
}

bool Control::has_icon_override(const StringName &p_name) const {
    return icon_overrides.has(p_name);
}

bool Control::has_shader_override(const StringName &p_name) const {
    return shader_overrides.has(p_name);
}

bool Control::has_stylebox_override(const StringName &p_name) const {
    return style_overrides.has(p_name);
}

bool Control::has_font_override(const StringName &p_name) const {
    return font_overrides.has(p_name);
}

bool Control::has_color_override(const StringName &p_name) const {
    return color_overrides.has(p_name);
}

bool Control::has_constant_override(const StringName &p_name) const {
    return constant_overrides.has(p_name);
}

void Control::_override_changed() {
    notification(NOTIFICATION_THEME_CHANGED);
    minimum_size_changed();
}

bool Control::_set(const StringName &p_name, const Variant &p_value) {
    const String name = p_name;
    // Most property names are turned away by this one test before the longer prefixes are
    // compared.
    if (!name.begins_with("custom")) {
        return false;
    }
    // A nil value removes the override and any other value sets it. _get returns nil for a missing
    // override, so reading a property and writing it back leaves the state as it was.
    const bool clear = p_value.get_type() == Variant::NIL;
    if (name.begins_with("custom_icons/")) {
        const StringName item = override_item_name(name);
        clear ? remove_icon_override(item) : add_icon_override(item, cast_resource<Texture>(p_value));
    } else if (name.begins_with("custom_shaders/")) {
        const StringName item = override_item_name(name);
        clear ? remove_shader_override(item) : add_shader_override(item, cast_resource<Shader>(p_value));
    } else if (name.begins_with("custom_styles/")) {
        const StringName item = override_item_name(name);
        clear ? remove_stylebox_override(item) : add_style_override(item, cast_resource<StyleBox>(p_value));
    } else if (name.begins_with("custom_fonts/")) {
        const StringName item = override_item_name(name);
        clear ? remove_font_override(item) : add_font_override(item, cast_resource<Font>(p_value));
    } else if (name.begins_with("custom_colors/")) {
        const StringName item = override_item_name(name);
        clear ? remove_color_override(item) : add_color_override(item, p_value.operator Color());
    } else if (name.begins_with("custom_constants/")) {
        const StringName item = override_item_name(name);
        clear ? remove_constant_override(item) : add_constant_override(item, p_value.operator int());
    } else {
        // Names that start with "custom" but match no kind are reported as not handled, so another
        // handler can still claim them.
        return false;
    }
    return true;
}

namespace {

// A missing override gives a nil Variant, unlike get_color and its kin, which would go on to the
// themes. This lets a caller tell an override from an inherited value.
template <class T> Variant override_value(const HashMap<StringName, T> &p_map, const StringName &p_name) {
    const T *found = p_map.getptr(p_name);
    return found ? Variant(*found) : Variant();
}

// More specialised than the version above, so the compiler picks it for the resource maps. It
// wraps the plain object pointer.
template <class T> Variant override_value(const HashMap<StringName, Ref<T>> &p_map, const StringName &p_name) {
    const Ref<T> *found = p_map.getptr(p_name);
    return found ? Variant(found->ptr()) : Variant();
}

} // namespace

bool Control::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (!name.begins_with("custom")) {
        return false;
    }
    if (name.begins_with("custom_icons/")) {
        r_ret = override_value(icon_overrides, override_item_name(name));
    } else if (name.begins_with("custom_shaders/")) {
        r_ret = override_value(shader_overrides, override_item_name(name));
    } else if (name.begins_with("custom_styles/")) {
        r_ret = override_value(style_overrides, override_item_name(name));
    } else if (name.begins_with("custom_fonts/")) {
        r_ret = override_value(font_overrides, override_item_name(name));
    } else if (name.begins_with("custom_colors/")) {
        r_ret = override_value(color_overrides, override_item_name(name));
    } else if (name.begins_with("custom_constants/")) {
        r_ret = override_value(constant_overrides, override_item_name(name));
    } else {
        return false;
    }
    return true;
}

void Control::_get_property_list(List<PropertyInfo> *p_list) const {
    const Ref<Theme> default_theme = Theme::get_default();
    p_list->push_back(
        PropertyInfo(Variant::NIL, "Theme Overrides", PROPERTY_HINT_NONE, "custom_", PROPERTY_USAGE_GROUP));
    if (default_theme.is_null()) {
        return;
    }
    // Only the items the default theme gives this class are offered; an overridden one is saved.
    const StringName type = get_class_name();
    // An item without an override is shown with an empty check box and not saved. With one, the
    // box is ticked and the value is stored, so scenes hold only what differs from the theme.
    const uint32_t unset = PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CHECKABLE;
    const uint32_t set = unset | PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_CHECKED;
    // One row per kind of item: how to list its names, how to present the property, and how to ask
    // whether it is overridden. The prefixes must match those that _set and _get test for. The
    // order of the rows is the order in which the properties appear.
    struct Kind {
        void (Theme::*list)(const StringName &, List<StringName> *) const;
        const char *prefix;
        Variant::Type variant_type;
        PropertyHint hint;
        const char *hint_string;
        bool (Control::*has_override)(const StringName &) const;
    };
    const Kind kinds[6] = {
        {&Theme::get_color_list, "custom_colors/", Variant::COLOR, PROPERTY_HINT_NONE, "",
         &Control::has_color_override},
        {&Theme::get_constant_list, "custom_constants/", Variant::INT, PROPERTY_HINT_RANGE, "-16384,16384",
         &Control::has_constant_override},
        {&Theme::get_font_list, "custom_fonts/", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Font",
         &Control::has_font_override},
        {&Theme::get_icon_list, "custom_icons/", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "Texture",
         &Control::has_icon_override},
        {&Theme::get_shader_list, "custom_shaders/", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE,
         "Shader,VisualShader", &Control::has_shader_override},
        {&Theme::get_stylebox_list, "custom_styles/", Variant::OBJECT, PROPERTY_HINT_RESOURCE_TYPE, "StyleBox",
         &Control::has_stylebox_override},
    };
    for (const Kind &kind : kinds) {
        List<StringName> names;
        (default_theme.ptr()->*kind.list)(type, &names);
        for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
            const bool overridden = (this->*kind.has_override)(e->get());
            p_list->push_back(PropertyInfo(kind.variant_type, String(kind.prefix) + String(e->get()), kind.hint,
                                           kind.hint_string, overridden ? set : unset));
        }
    }
}

namespace {

// Sorts names by their text, for lists that are read by people.
struct NameTextOrder {
    bool operator()(const StringName &p_a, const StringName &p_b) const { return String(p_a) < String(p_b); }
};

} // namespace

void Control::_validate_property(PropertyInfo &r_property) const {
    CanvasItem::_validate_property(r_property);
    // The options are needed for this one property alone, and collecting the names from two themes
    // for others would be wasted work.
    if (r_property.name != "theme_type_variation") {
        return;
    }
    List<StringName> variations;
    const StringName type = get_class_name();
    if (Theme::get_default().is_valid()) {
        Theme::get_default()->get_type_variation_list(type, &variations);
    }
    if (Theme::get_project_default().is_valid()) {
        Theme::get_project_default()->get_type_variation_list(type, &variations);
    }
    variations.sort_custom<NameTextOrder>();
    String hint;
    Set<StringName> used;
    for (const List<StringName>::Element *e = variations.front(); e; e = e->next()) {
        // Both themes may define a variation of the same name, and it is offered once. With A in
        // both and B in one, the hint becomes "A,B,".
        if (used.has(e->get())) {
            continue;
        }
        used.insert(e->get());
        hint += String(e->get()) + ",";
    }
    r_property.hint_string = hint;
}

void Control::get_argument_options(const StringName &p_function, int p_idx, List<String> *r_options) const {
    CanvasItem::get_argument_options(p_function, p_idx, r_options);
    // Only the first argument of these functions is an item name.
    if (p_idx != 0) {
        return;
    }
    const String pf = p_function;
    void (Theme::*list)(const StringName &, List<StringName> *) const = nullptr;
    if (pf == "add_color_override" || pf == "has_color" || pf == "has_color_override" || pf == "get_color") {
        list = &Theme::get_color_list;
    } else if (pf == "add_stylebox_override" || pf == "has_stylebox" || pf == "has_stylebox_override" ||
               pf == "get_stylebox") {
        list = &Theme::get_stylebox_list;
    } else if (pf == "add_font_override" || pf == "has_font" || pf == "has_font_override" || pf == "get_font") {
        list = &Theme::get_font_list;
    } else if (pf == "add_constant_override" || pf == "has_constant" || pf == "has_constant_override" ||
               pf == "get_constant") {
        list = &Theme::get_constant_list;
    }
    const Ref<Theme> default_theme = Theme::get_default();
    // The list stays unset for functions not named above, and no options are added for them.
    if (!list || default_theme.is_null()) {
        return;
    }
    List<StringName> names;
    (default_theme.ptr()->*list)(get_class(), &names);
    names.sort_custom<NameTextOrder>();
    for (const List<StringName>::Element *e = names.front(); e; e = e->next()) {
        // The quotes are part of the option, so that it can be inserted into a script as a string.
        r_options->push_back("\"" + String(e->get()) + "\"");
    }
}

// -- Bindings --------------------------------------------------------------------------------------

void Control::_bind_methods() {
    // Registration order is what scripts and property lists see: keep it.
    ClassDB::bind_method("_size_changed", &Control::_size_changed);
    ClassDB::bind_method("_update_minimum_size", &Control::_update_minimum_size);
    ClassDB::bind_method("accept_event", &Control::accept_event);
    ClassDB::bind_method("get_minimum_size", &Control::get_minimum_size);
    ClassDB::bind_method("get_combined_minimum_size", &Control::get_combined_minimum_size);
    // Values after the method pointer are defaults for the last parameters. Here false stands for
    // p_keep_margins; for set_anchor further down, false and true stand for p_keep_margin and
    // p_push_opposite_anchor.
    ClassDB::bind_method("set_anchors_preset", &Control::set_anchors_preset, false);
    ClassDB::bind_method("set_margins_preset", &Control::set_margins_preset, 0, 0);
    ClassDB::bind_method("set_anchors_and_margins_preset", &Control::set_anchors_and_margins_preset, 0, 0);
    ClassDB::bind_method("_set_anchor", &Control::_set_anchor);
    ClassDB::bind_method("set_anchor", &Control::set_anchor, false, true);
    ClassDB::bind_method("get_anchor", &Control::get_anchor);
    ClassDB::bind_method("set_margin", &Control::set_margin);
    ClassDB::bind_method("set_anchor_and_margin", &Control::set_anchor_and_margin, false);
    ClassDB::bind_method("set_begin", &Control::set_begin);
    ClassDB::bind_method("set_end", &Control::set_end);
    ClassDB::bind_method("set_position", &Control::set_position, false);
    ClassDB::bind_method("_set_position", &Control::_set_position);
    ClassDB::bind_method("set_size", &Control::set_size, false);
    ClassDB::bind_method("_set_size", &Control::_set_size);
    ClassDB::bind_method("set_custom_minimum_size", &Control::set_custom_minimum_size);
    ClassDB::bind_method("set_global_position", &Control::set_global_position, false);
    ClassDB::bind_method("_set_global_position", &Control::_set_global_position);
    ClassDB::bind_method("set_rotation", &Control::set_rotation);
    ClassDB::bind_method("set_rotation_degrees", &Control::set_rotation_degrees);
    ClassDB::bind_method("set_scale", &Control::set_scale);
    ClassDB::bind_method("set_pivot_offset", &Control::set_pivot_offset);
    ClassDB::bind_method("get_margin", &Control::get_margin);
    ClassDB::bind_method("get_begin", &Control::get_begin);
    ClassDB::bind_method("get_end", &Control::get_end);
    ClassDB::bind_method("get_position", &Control::get_position);
    ClassDB::bind_method("get_size", &Control::get_size);
    ClassDB::bind_method("get_rotation", &Control::get_rotation);
    ClassDB::bind_method("get_rotation_degrees", &Control::get_rotation_degrees);
    ClassDB::bind_method("get_scale", &Control::get_scale);
    ClassDB::bind_method("get_pivot_offset", &Control::get_pivot_offset);
    ClassDB::bind_method("get_custom_minimum_size", &Control::get_custom_minimum_size);
    ClassDB::bind_method("get_parent_area_size", &Control::get_parent_area_size);
    ClassDB::bind_method("get_global_position", &Control::get_global_position);
    ClassDB::bind_method("get_rect", &Control::get_rect);
    ClassDB::bind_method("get_global_rect", &Control::get_global_rect);
    ClassDB::bind_method("show_modal", &Control::show_modal, false);
    ClassDB::bind_method("set_focus_mode", &Control::set_focus_mode);
    ClassDB::bind_method("get_focus_mode", &Control::get_focus_mode);
    ClassDB::bind_method("has_focus", &Control::has_focus);
    ClassDB::bind_method("grab_focus", &Control::grab_focus);
    ClassDB::bind_method("release_focus", &Control::release_focus);
    ClassDB::bind_method("find_prev_valid_focus", &Control::find_prev_valid_focus);
    ClassDB::bind_method("find_next_valid_focus", &Control::find_next_valid_focus);
    ClassDB::bind_method("get_focus_owner", &Control::get_focus_owner);
    ClassDB::bind_method("set_h_size_flags", &Control::set_h_size_flags);
    ClassDB::bind_method("get_h_size_flags", &Control::get_h_size_flags);
    ClassDB::bind_method("set_stretch_ratio", &Control::set_stretch_ratio);
    ClassDB::bind_method("get_stretch_ratio", &Control::get_stretch_ratio);
    ClassDB::bind_method("set_v_size_flags", &Control::set_v_size_flags);
    ClassDB::bind_method("get_v_size_flags", &Control::get_v_size_flags);
    ClassDB::bind_method("set_theme", &Control::set_theme);
    ClassDB::bind_method("get_theme", &Control::get_theme);
    ClassDB::bind_method("set_theme_type_variation", &Control::set_theme_type_variation);
    ClassDB::bind_method("get_theme_type_variation", &Control::get_theme_type_variation);
    ClassDB::bind_method("add_icon_override", &Control::add_icon_override);
    ClassDB::bind_method("add_shader_override", &Control::add_shader_override);
    // Scripts see the name add_stylebox_override although the method is called add_style_override.
    // get_argument_options compares with the script name, so the two strings belong together.
    ClassDB::bind_method("add_stylebox_override", &Control::add_style_override);
    ClassDB::bind_method("add_font_override", &Control::add_font_override);
    ClassDB::bind_method("add_color_override", &Control::add_color_override);
    ClassDB::bind_method("add_constant_override", &Control::add_constant_override);
    ClassDB::bind_method("remove_icon_override", &Control::remove_icon_override);
    ClassDB::bind_method("remove_shader_override", &Control::remove_shader_override);
    ClassDB::bind_method("remove_stylebox_override", &Control::remove_stylebox_override);
    ClassDB::bind_method("remove_font_override", &Control::remove_font_override);
    ClassDB::bind_method("remove_color_override", &Control::remove_color_override);
    ClassDB::bind_method("remove_constant_override", &Control::remove_constant_override);
    ClassDB::bind_method("get_icon", &Control::get_icon, "");
    ClassDB::bind_method("get_stylebox", &Control::get_stylebox, "");
    ClassDB::bind_method("get_font", &Control::get_font, "");
    ClassDB::bind_method("get_color", &Control::get_color, "");
    ClassDB::bind_method("get_constant", &Control::get_constant, "");
    ClassDB::bind_method("has_icon_override", &Control::has_icon_override);
    ClassDB::bind_method("has_shader_override", &Control::has_shader_override);
    ClassDB::bind_method("has_stylebox_override", &Control::has_stylebox_override);
    ClassDB::bind_method("has_font_override", &Control::has_font_override);
    ClassDB::bind_method("has_color_override", &Control::has_color_override);
    ClassDB::bind_method("has_constant_override", &Control::has_constant_override);
    ClassDB::bind_method("has_icon", &Control::has_icon, "");
    ClassDB::bind_method("has_stylebox", &Control::has_stylebox, "");
    ClassDB::bind_method("has_font", &Control::has_font, "");
    ClassDB::bind_method("has_color", &Control::has_color, "");
    ClassDB::bind_method("has_constant", &Control::has_constant, "");
    ClassDB::bind_method("get_theme_default_font", &Control::get_theme_default_font);
    ClassDB::bind_method("get_parent_control", &Control::get_parent_control);
    ClassDB::bind_method("set_h_grow_direction", &Control::set_h_grow_direction);
    ClassDB::bind_method("get_h_grow_direction", &Control::get_h_grow_direction);
    ClassDB::bind_method("set_v_grow_direction", &Control::set_v_grow_direction);
    ClassDB::bind_method("get_v_grow_direction", &Control::get_v_grow_direction);
    ClassDB::bind_method("set_tooltip", &Control::set_tooltip);
    ClassDB::bind_method("get_tooltip", &Control::get_tooltip, Vector2());
    ClassDB::bind_method("_get_tooltip", &Control::_get_tooltip);
    ClassDB::bind_method("set_default_cursor_shape", &Control::set_default_cursor_shape);
    ClassDB::bind_method("get_default_cursor_shape", &Control::get_default_cursor_shape);
    ClassDB::bind_method("get_cursor_shape", &Control::get_cursor_shape, Vector2());
    ClassDB::bind_method("set_focus_neighbour", &Control::set_focus_neighbour);
    ClassDB::bind_method("get_focus_neighbour", &Control::get_focus_neighbour);
    ClassDB::bind_method("set_focus_next", &Control::set_focus_next);
    ClassDB::bind_method("get_focus_next", &Control::get_focus_next);
    ClassDB::bind_method("set_focus_previous", &Control::set_focus_previous);
    ClassDB::bind_method("get_focus_previous", &Control::get_focus_previous);
    ClassDB::bind_method("force_drag", &Control::force_drag);
    ClassDB::bind_method("set_mouse_filter", &Control::set_mouse_filter);
    ClassDB::bind_method("get_mouse_filter", &Control::get_mouse_filter);
    ClassDB::bind_method("set_pass_on_modal_close_click", &Control::set_pass_on_modal_close_click);
    ClassDB::bind_method("get_pass_on_modal_close_click", &Control::get_pass_on_modal_close_click);
    ClassDB::bind_method("set_clip_contents", &Control::set_clip_contents);
    ClassDB::bind_method("is_clipping_contents", &Control::is_clipping_contents);
    ClassDB::bind_method("grab_click_focus", &Control::grab_click_focus);
    ClassDB::bind_method("set_drag_forwarding", &Control::set_drag_forwarding);
    ClassDB::bind_method("set_drag_preview", &Control::set_drag_preview);
    ClassDB::bind_method("is_drag_successful", &Control::is_drag_successful);
    ClassDB::bind_method("warp_mouse", &Control::warp_mouse);
    ClassDB::bind_method("minimum_size_changed", &Control::minimum_size_changed);
    ClassDB::bind_method("_theme_changed", &Control::_theme_changed);
    ClassDB::bind_method("_override_changed", &Control::_override_changed);

    const StringName control = "Control";
    ClassDB::add_property_group(control, "Anchor", "anchor_");
    // The names follow the order of Margin, because the loop index is passed on to the shared
    // setter and getter to say which side is meant. Reordering them would tie a name to the wrong
    // side.
    const char *anchor_names[4] = {"anchor_left", "anchor_top", "anchor_right", "anchor_bottom"};
    const char *margin_names[4] = {"margin_left", "margin_top", "margin_right", "margin_bottom"};
    for (int i = 0; i < 4; i++) {
        ClassDB::add_property(control,
                              PropertyInfo(Variant::REAL, anchor_names[i], PROPERTY_HINT_RANGE,
                                           "0,1,0.001,or_lesser,or_greater"),
                              "_set_anchor", "get_anchor", i);
    }
    ClassDB::add_property_group(control, "Margin", "margin_");
    for (int i = 0; i < 4; i++) {
        ClassDB::add_property(control, PropertyInfo(Variant::INT, margin_names[i], PROPERTY_HINT_RANGE, "-4096,4096"),
                              "set_margin", "get_margin", i);
    }
    ClassDB::add_property_group(control, "Grow Direction", "grow_");
    ClassDB::add_property(control, PropertyInfo(Variant::INT, "grow_horizontal", PROPERTY_HINT_ENUM, "Begin,End,Both"),
                          "set_h_grow_direction", "get_h_grow_direction");
    ClassDB::add_property(control, PropertyInfo(Variant::INT, "grow_vertical", PROPERTY_HINT_ENUM, "Begin,End,Both"),
                          "set_v_grow_direction", "get_v_grow_direction");
    ClassDB::add_property_group(control, "Rect", "rect_");
    // Shown in the editor but not stored, as are the size properties below, since _size_changed
    // derives both from anchors and margins, which are saved. Storing them too would give the same
    // layout two sources.
    ClassDB::add_property(control, PropertyInfo(Variant::VECTOR2, "rect_position", PROPERTY_HINT_NONE, "",
                                                PROPERTY_USAGE_EDITOR),
                          "_set_position", "get_position");
    // Usage 0 keeps this property out of both the editor and saved scenes, while scripts can still
    // use it.
    ClassDB::add_property(control, PropertyInfo(Variant::VECTOR2, "rect_global_position", PROPERTY_HINT_NONE, "",
                                                0),
                          "_set_global_position", "get_global_position");
    ClassDB::add_property(control, PropertyInfo(Variant::VECTOR2, "rect_size", PROPERTY_HINT_NONE, "",
                                                PROPERTY_USAGE_EDITOR),
                          "_set_size", "get_size");
    ClassDB::add_property(control, PropertyInfo(Variant::VECTOR2, "rect_min_size"), "set_custom_minimum_size",
                          "get_custom_minimum_size");
    // The property is in degrees and goes through the degree accessors; the member itself holds
    // radians.
    ClassDB::add_property(control,
                          PropertyInfo(Variant::REAL, "rect_rotation", PROPERTY_HINT_RANGE,
                                       "-360,360,0.1,or_lesser,or_greater"),
                          "set_rotation_degrees", "get_rotation_degrees");
    ClassDB::add_property(control, PropertyInfo(Variant::VECTOR2, "rect_scale"), "set_scale", "get_scale");
    ClassDB::add_property(control, PropertyInfo(Variant::VECTOR2, "rect_pivot_offset"), "set_pivot_offset",
                          "get_pivot_offset");
    ClassDB::add_property(control, PropertyInfo(Variant::BOOL, "rect_clip_content"), "set_clip_contents",
                          "is_clipping_contents");
    ClassDB::add_property_group(control, "Hint", "hint_");
    // Uses _get_tooltip as getter, since get_tooltip takes a position and can give a different
    // text for each place.
    ClassDB::add_property(control, PropertyInfo(Variant::STRING, "hint_tooltip", PROPERTY_HINT_MULTILINE_TEXT),
                          "set_tooltip", "_get_tooltip");
    ClassDB::add_property_group(control, "Focus", "focus_");
    const char *neighbour_names[4] = {"focus_neighbour_left", "focus_neighbour_top", "focus_neighbour_right",
                                      "focus_neighbour_bottom"};
    for (int i = 0; i < 4; i++) {
        ClassDB::add_property(control,
                              PropertyInfo(Variant::NODE_PATH, neighbour_names[i], PROPERTY_HINT_NODE_PATH_VALID_TYPES,
                                           "Control"),
                              "set_focus_neighbour", "get_focus_neighbour", i);
    }
    ClassDB::add_property(control,
                          PropertyInfo(Variant::NODE_PATH, "focus_next", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Control"),
                          "set_focus_next", "get_focus_next");
    ClassDB::add_property(control,
                          PropertyInfo(Variant::NODE_PATH, "focus_previous", PROPERTY_HINT_NODE_PATH_VALID_TYPES,
                                       "Control"),
                          "set_focus_previous", "get_focus_previous");
    // The names in an enum hint stand for 0, 1, 2 and so on, so their order has to follow the
    // enum. The same holds for the mouse filter, cursor shape and grow direction lists.
    ClassDB::add_property(control, PropertyInfo(Variant::INT, "focus_mode", PROPERTY_HINT_ENUM, "None,Click,All"),
                          "set_focus_mode", "get_focus_mode");
    ClassDB::add_property_group(control, "Mouse", "mouse_");
    ClassDB::add_property(control, PropertyInfo(Variant::INT, "mouse_filter", PROPERTY_HINT_ENUM, "Stop,Pass,Ignore"),
                          "set_mouse_filter", "get_mouse_filter");
    ClassDB::add_property(control,
                          PropertyInfo(Variant::INT, "mouse_default_cursor_shape", PROPERTY_HINT_ENUM,
                                       "Arrow,Ibeam,Pointing hand,Cross,Wait,Busy,Drag,Can drop,Forbidden,Vertical "
                                       "resize,Horizontal resize,Secondary diagonal resize,Main diagonal resize,"
                                       "Move,Vertical split,Horizontal split,Help"),
                          "set_default_cursor_shape", "get_default_cursor_shape");
    ClassDB::add_property_group(control, "Input", "input_");
    ClassDB::add_property(control, PropertyInfo(Variant::BOOL, "input_pass_on_modal_close_click"),
                          "set_pass_on_modal_close_click", "get_pass_on_modal_close_click");
    ClassDB::add_property_group(control, "Size Flags", "size_flags_");
    ClassDB::add_property(control, PropertyInfo(Variant::INT, "size_flags_horizontal", PROPERTY_HINT_FLAGS,
                                                "Fill,Expand,Shrink Center,Shrink End"),
                          "set_h_size_flags", "get_h_size_flags");
    ClassDB::add_property(control, PropertyInfo(Variant::INT, "size_flags_vertical", PROPERTY_HINT_FLAGS,
                                                "Fill,Expand,Shrink Center,Shrink End"),
                          "set_v_size_flags", "get_v_size_flags");
    ClassDB::add_property(control,
                          PropertyInfo(Variant::REAL, "size_flags_stretch_ratio", PROPERTY_HINT_RANGE, "0,20,0.01,or_greater"),
                          "set_stretch_ratio", "get_stretch_ratio");
    ClassDB::add_property_group(control, "Theme", "");
    ClassDB::add_property(control, PropertyInfo(Variant::OBJECT, "theme", PROPERTY_HINT_RESOURCE_TYPE, "Theme"),
                          "set_theme", "get_theme");
    ClassDB::add_property(control, PropertyInfo(Variant::STRING, "theme_type_variation", PROPERTY_HINT_ENUM_SUGGESTION),
                          "set_theme_type_variation", "get_theme_type_variation");

    // A table of names and values lets one loop register all constants. The names are what scripts
    // use, so an entry can be added, but renaming one breaks the scripts that refer to it.
    const struct {
        const char *name;
        int value;
    } constants[] = {
        {"FOCUS_NONE", FOCUS_NONE},
        {"FOCUS_CLICK", FOCUS_CLICK},
        {"FOCUS_ALL", FOCUS_ALL},
        {"NOTIFICATION_RESIZED", NOTIFICATION_RESIZED},
        {"NOTIFICATION_MOUSE_ENTER", NOTIFICATION_MOUSE_ENTER},
        {"NOTIFICATION_MOUSE_EXIT", NOTIFICATION_MOUSE_EXIT},
        {"NOTIFICATION_FOCUS_ENTER", NOTIFICATION_FOCUS_ENTER},
        {"NOTIFICATION_FOCUS_EXIT", NOTIFICATION_FOCUS_EXIT},
        {"NOTIFICATION_THEME_CHANGED", NOTIFICATION_THEME_CHANGED},
        {"NOTIFICATION_MODAL_CLOSE", NOTIFICATION_MODAL_CLOSE},
        {"NOTIFICATION_SCROLL_BEGIN", NOTIFICATION_SCROLL_BEGIN},
        {"NOTIFICATION_SCROLL_END", NOTIFICATION_SCROLL_END},
        {"CURSOR_ARROW", CURSOR_ARROW},
        {"CURSOR_IBEAM", CURSOR_IBEAM},
        {"CURSOR_POINTING_HAND", CURSOR_POINTING_HAND},
        {"CURSOR_CROSS", CURSOR_CROSS},
        {"CURSOR_WAIT", CURSOR_WAIT},
        {"CURSOR_BUSY", CURSOR_BUSY},
        {"CURSOR_DRAG", CURSOR_DRAG},
        {"CURSOR_CAN_DROP", CURSOR_CAN_DROP},
        {"CURSOR_FORBIDDEN", CURSOR_FORBIDDEN},
        {"CURSOR_VSIZE", CURSOR_VSIZE},
        {"CURSOR_HSIZE", CURSOR_HSIZE},
        {"CURSOR_BDIAGSIZE", CURSOR_BDIAGSIZE},
        {"CURSOR_FDIAGSIZE", CURSOR_FDIAGSIZE},
        {"CURSOR_MOVE", CURSOR_MOVE},
        {"CURSOR_VSPLIT", CURSOR_VSPLIT},
        {"CURSOR_HSPLIT", CURSOR_HSPLIT},
        {"CURSOR_HELP", CURSOR_HELP},
        {"PRESET_TOP_LEFT", PRESET_TOP_LEFT},
        {"PRESET_TOP_RIGHT", PRESET_TOP_RIGHT},
        {"PRESET_BOTTOM_LEFT", PRESET_BOTTOM_LEFT},
        {"PRESET_BOTTOM_RIGHT", PRESET_BOTTOM_RIGHT},
        {"PRESET_CENTER_LEFT", PRESET_CENTER_LEFT},
        {"PRESET_CENTER_TOP", PRESET_CENTER_TOP},
        {"PRESET_CENTER_RIGHT", PRESET_CENTER_RIGHT},
        {"PRESET_CENTER_BOTTOM", PRESET_CENTER_BOTTOM},
        {"PRESET_CENTER", PRESET_CENTER},
        {"PRESET_LEFT_WIDE", PRESET_LEFT_WIDE},
        {"PRESET_TOP_WIDE", PRESET_TOP_WIDE},
        {"PRESET_RIGHT_WIDE", PRESET_RIGHT_WIDE},
        {"PRESET_BOTTOM_WIDE", PRESET_BOTTOM_WIDE},
        {"PRESET_VCENTER_WIDE", PRESET_VCENTER_WIDE},
        {"PRESET_HCENTER_WIDE", PRESET_HCENTER_WIDE},
        {"PRESET_WIDE", PRESET_WIDE},
        {"PRESET_MODE_MINSIZE", PRESET_MODE_MINSIZE},
        {"PRESET_MODE_KEEP_WIDTH", PRESET_MODE_KEEP_WIDTH},
        {"PRESET_MODE_KEEP_HEIGHT", PRESET_MODE_KEEP_HEIGHT},
        {"PRESET_MODE_KEEP_SIZE", PRESET_MODE_KEEP_SIZE},
        {"SIZE_FILL", SIZE_FILL},
        {"SIZE_EXPAND", SIZE_EXPAND},
        {"SIZE_EXPAND_FILL", SIZE_EXPAND_FILL},
        {"SIZE_SHRINK_CENTER", SIZE_SHRINK_CENTER},
        {"SIZE_SHRINK_END", SIZE_SHRINK_END},
        {"MOUSE_FILTER_STOP", MOUSE_FILTER_STOP},
        {"MOUSE_FILTER_PASS", MOUSE_FILTER_PASS},
        {"MOUSE_FILTER_IGNORE", MOUSE_FILTER_IGNORE},
        {"GROW_DIRECTION_BEGIN", GROW_DIRECTION_BEGIN},
        {"GROW_DIRECTION_END", GROW_DIRECTION_END},
        {"GROW_DIRECTION_BOTH", GROW_DIRECTION_BOTH},
        {"ANCHOR_BEGIN", ANCHOR_BEGIN},
        {"ANCHOR_END", ANCHOR_END},
    };
    for (const auto &constant : constants) {
        ClassDB::bind_integer_constant(control, StringName(), constant.name, constant.value);
    }

    ClassDB::add_signal(control, MethodInfo("resized"));
    ClassDB::add_signal(control, MethodInfo("gui_input", PropertyInfo(Variant::OBJECT, "event",
                                                                      PROPERTY_HINT_RESOURCE_TYPE, "InputEvent")));
    // These signals carry no arguments, so a name is enough. _size_changed and Container connect
    // to or emit some of them by the same strings, which therefore have to match exactly.
    const char *signals[] = {"mouse_entered",      "mouse_exited",         "focus_entered", "focus_exited",
                             "size_flags_changed", "minimum_size_changed", "modal_closed"};
    for (const char *signal : signals) {
        ClassDB::add_signal(control, MethodInfo(signal));
    }
}
