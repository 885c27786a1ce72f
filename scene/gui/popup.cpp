/*
 * Shows a control above the interface, places it and reports when it closes. The popup variants
 * work out a rectangle and pass it to _popup, which announces, shows, sizes, fits and focuses
 * before it sets popped_up. That flag ties opening to closing: hiding and leaving the tree both
 * test it and end in _close_popped_up, so one opening gives one "popup_hide". Signals and
 * notifications may run code that frees the popup, so the instance id is saved first and looked up
 * again before members are touched. PopupPanel adds a style box and gives its children the area
 * inside it.
 */
#include "scene/gui/popup.h"

#include "core/math/math_funcs.h"
#include "scene/resources/style_box.h"

Popup::Popup() {
    set_as_toplevel(true);
    hide();
}

// -- Opening and closing ---------------------------------------------------------------------------

Size2 Popup::_window_size() const {
    return get_viewport_rect().size; // reports outside the tree and gives (0, 0)
}

// The flag is cleared before anything is sent, so a receiver that hides or removes the popup again
// finds it already closed and does not start a second closing.
void Popup::_close_popped_up() {
    popped_up = false;
    const ObjectID id = get_instance_id();
    notification(NOTIFICATION_POPUP_HIDE);
    if (ObjectDB::get_instance(id) != this) {
        return;
    }
    (void)emit_signal("popup_hide");
}

void Popup::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            if (is_visible()) {
                hide(); // a popup never enters the tree open
            }
            break;
        case NOTIFICATION_EXIT_TREE:
            // Covers a popup removed from the tree while open. One that was hidden earlier has the
            // flag cleared already and reports nothing here.
            if (popped_up) {
                _close_popped_up();
            }
            break;
        case NOTIFICATION_VISIBILITY_CHANGED:
            // This notification also arrives when the popup is shown, hence the visibility test.
            // During an opening popped_up is still false, so the change made by show_modal is not
            // taken for a closing.
            if (popped_up && !is_visible_in_tree()) {
                _close_popped_up();
            }
            break;
        default: break;
    }
}

void Popup::_popup(const Rect2 &p_bounds, bool p_centered) {
    const ObjectID id = get_instance_id();
    (void)emit_signal("about_to_show");
    if (ObjectDB::get_instance(id) != this) {
        return; // freed by a receiver
    }
    show_modal(exclusive); // an open popup is hidden first, which reports "popup_hide"
    if (ObjectDB::get_instance(id) != this) {
        return;
    }
    // Both axes must be positive. The default rectangle therefore skips this block, and a caller
    // may set size and position itself before opening.
    if (p_bounds.size.x > 0 && p_bounds.size.y > 0) {
        set_size(p_bounds.size); // may grow to the minimum size
        // Shares the growth between both sides. Asked for 100 wide and grown to 121, the popup
        // moves left by floor(21 * 0.5) = 10, which leaves 11 extra pixels on the right.
        if (p_centered && get_size() != p_bounds.size) {
            const Size2 grown = get_size() - p_bounds.size;
            const Point2 offset(Math::floor(grown.x * 0.5f), Math::floor(grown.y * 0.5f));
            set_position(p_bounds.position - offset);
        } else {
            set_position(p_bounds.position);
        }
    }
    // Runs after size and position are final; earlier, a size raised to the minimum could still
    // push the popup over the viewport's edge.
    _fix_size();
    if (Control *focusable = find_next_valid_focus()) {
        focusable->grab_focus();
    }
    _post_popup();
    notification(NOTIFICATION_POST_POPUP);
    if (ObjectDB::get_instance(id) != this) {
        return;
    }
    popped_up = true;
}

void Popup::popup(const Rect2 &p_bounds) {
    _popup(p_bounds, false);
}

// Centres with the scaled size but passes on the unscaled one: a 200 wide popup at scale 2 in a
// 1000 wide window starts at (1000 - 400) * 0.5 = 300. A popup larger than the window gets a
// negative position here, which _fix_size brings back to 0.
void Popup::popup_centered(const Size2 &p_size) {
    const Size2 window = _window_size();
    Rect2 rect;
    rect.size = p_size == Size2() ? get_size() : p_size;
    const Vector2 scale = get_scale();
    rect.position.x = Math::floor((window.x - rect.size.x * scale.x) * 0.5f);
    rect.position.y = Math::floor((window.y - rect.size.y * scale.y) * 0.5f);
    _popup(rect, true);
}

void Popup::popup_centered_ratio(float p_ratio) {
    const Size2 window = _window_size();
    Rect2 rect;
    // Rounded down to whole pixels: 1023 * 0.75 = 767.25 becomes 767, and at scale 1 the position
    // is (1023 - 767) * 0.5 = 128.
    rect.size = Size2(Math::floor(window.x * p_ratio), Math::floor(window.y * p_ratio));
    const Vector2 scale = get_scale();
    rect.position.x = Math::floor((window.x - rect.size.x * scale.x) * 0.5f);
    rect.position.y = Math::floor((window.y - rect.size.y * scale.y) * 0.5f);
    _popup(rect, true);
}

// No size is passed on, so popup_centered takes get_size() and computes a new centred position
// from it.
void Popup::popup_centered_minsize(const Size2 &p_minsize) {
    set_custom_minimum_size(p_minsize);
    _fix_size();
    popup_centered();
}

void Popup::popup_centered_clamped(const Size2 &p_size, float p_fallback_ratio) {
    const Size2 window = _window_size() * p_fallback_ratio;
    // In a 1000 x 600 window at 0.75 the limit is 750 x 450, so a request for 800 x 300 opens at
    // 750 x 300. The default (0, 0) stays (0, 0) and selects the current size.
    popup_centered(Size2(MIN(window.x, p_size.x), MIN(window.y, p_size.y)));
}

// The right and bottom edges are corrected first and the left and top last, so the top left corner
// wins when there is too little room: 1200 wide in 1000 gives -200, then 0.
void Popup::_fix_size() {
    Point2 pos = get_global_position();
    const Size2 size = get_size() * get_scale();
    // The transform lookup would report a second time outside the tree.
    const Point2 origin = is_inside_tree() ? get_viewport_transform().get_origin() : Point2();
    const Point2 limit = _window_size() - origin;
    if (pos.x + size.x > limit.x) {
        pos.x = limit.x - size.x;
    }
    if (pos.x < 0) {
        pos.x = 0;
    }
    if (pos.y + size.y > limit.y) {
        pos.y = limit.y - size.y;
    }
    if (pos.y < 0) {
        pos.y = 0;
    }
    if (pos != get_position()) {
        set_global_position(pos);
    }
}

void Popup::set_as_minsize() {
    Size2 total;
    for (int i = 0; i < get_child_count(); i++) {
        const Control *c = Object::cast_to<Control>(get_child(i));
        if (!c || !c->is_visible()) {
            continue;
        }
        Size2 m = c->get_combined_minimum_size();
        m.x += c->get_margin(MARGIN_LEFT) * (1 - c->get_anchor(MARGIN_LEFT)) +
               c->get_margin(MARGIN_RIGHT) * c->get_anchor(MARGIN_RIGHT);
        m.y += c->get_margin(MARGIN_TOP) * (1 - c->get_anchor(MARGIN_TOP)) +
               c->get_margin(MARGIN_BOTTOM) * c->get_anchor(MARGIN_BOTTOM);
        // The axes are taken separately because the children overlap and are not stacked: 100 x 20
        // and 40 x 60 give 100 x 60.
        total.x = MAX(total.x, m.x);
        total.y = MAX(total.y, m.y);
    }
    set_size(total);
}

void Popup::set_exclusive(bool p_exclusive) {
    exclusive = p_exclusive; // kept even when the modal entry refuses
    // A closed popup needs no more than the stored flag, since _popup hands it to show_modal at
    // the next opening.
    if (popped_up) {
        set_modal_exclusive(p_exclusive);
    }
}

String Popup::get_configuration_warning() const {
    String warning = Control::get_configuration_warning();
    if (is_visible_in_tree()) {
        // Popups are hidden while the game runs; the hint after the gap has no text here.
        if (!warning.empty()) {
            warning += "\n\n";
        }
    }
    return warning;
}

// The trailing arguments are the defaults for script callers and repeat those in the class
// declaration; change both together.
void Popup::_bind_methods() {
    ClassDB::bind_method("popup", &Popup::popup, Rect2());
    ClassDB::bind_method("popup_centered", &Popup::popup_centered, Size2());
    ClassDB::bind_method("popup_centered_ratio", &Popup::popup_centered_ratio, 0.75f);
    ClassDB::bind_method("popup_centered_minsize", &Popup::popup_centered_minsize, Size2());
    ClassDB::bind_method("popup_centered_clamped", &Popup::popup_centered_clamped, Size2(), 0.75f);
    ClassDB::bind_method("set_as_minsize", &Popup::set_as_minsize);
    ClassDB::bind_method("set_exclusive", &Popup::set_exclusive);
    ClassDB::bind_method("is_exclusive", &Popup::is_exclusive);

    const StringName cls = "Popup";
    ClassDB::add_signal(cls, MethodInfo("about_to_show"));
    ClassDB::add_signal(cls, MethodInfo("popup_hide"));

    ClassDB::add_property_group(cls, "Popup", "popup_");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "popup_exclusive"), "set_exclusive", "is_exclusive");

    ClassDB::bind_integer_constant(cls, StringName(), "NOTIFICATION_POST_POPUP", NOTIFICATION_POST_POPUP);
    ClassDB::bind_integer_constant(cls, StringName(), "NOTIFICATION_POPUP_HIDE", NOTIFICATION_POPUP_HIDE);
}

// -- PopupPanel --------------------------------------------------------------------------------------

Size2 PopupPanel::get_minimum_size() const {
    Size2 largest;
    for (int i = 0; i < get_child_count(); i++) {
        const Control *c = Object::cast_to<Control>(get_child(i));
        // Top-level children are skipped in _update_child_rects too, so they take no room in the
        // panel.
        if (!c || c->is_set_as_toplevel()) {
            continue; // hidden children count
        }
        const Size2 m = c->get_combined_minimum_size();
        largest.x = MAX(largest.x, m.x);
        largest.y = MAX(largest.y, m.y);
    }
    const Ref<StyleBox> panel = get_stylebox("panel");
    return panel.is_valid() ? largest + panel->get_minimum_size() : largest;
}

// The counterpart of get_minimum_size: what that adds for the style box is taken off here. With
// margins of 8 on each side, a panel 116 wide gives its children 100, placed at x = 8. They share
// one rectangle and lie over each other.
void PopupPanel::_update_child_rects() {
    const Ref<StyleBox> panel = get_stylebox("panel");
    Point2 offset;
    Size2 inner = get_size();
    if (panel.is_valid()) {
        offset = panel->get_offset();
        inner -= panel->get_minimum_size();
    }
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = Object::cast_to<Control>(get_child(i));
        if (!c || c->is_set_as_toplevel()) {
            continue;
        }
        c->set_position(offset);
        c->set_size(inner);
    }
}

void PopupPanel::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_READY:
        case NOTIFICATION_RESIZED: _update_child_rects(); break;
        case NOTIFICATION_DRAW: {
            const Ref<StyleBox> panel = get_stylebox("panel");
            if (panel.is_valid()) {
                panel->draw(get_canvas_item(), Rect2(Point2(), get_size()));
            }
        } break;
        default: break;
    }
}
