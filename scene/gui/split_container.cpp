/*
 * Turns the first two visible children, the theme and split_offset into one number, divider_pos,
 * during the sort notification, and places both children from it. Mouse input, the cursor shape
 * and drawing then read divider_pos, so they work on the result of the last layout. Setters and
 * drags move no child themselves: they store the wish and queue a sort. clamp_pending is the way
 * back, letting a layout replace the stored offset by the one it could grant.
 */
#include "scene/gui/split_container.h"

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/os/input_event.h"

SplitContainer::SplitContainer(bool p_vertical) : vertical(p_vertical) {}

// Counts only the children that pass the filter, so the index is not a child index: with a Timer,
// a hidden Label, a Button and a Panel, 0 gives the Button and 1 the Panel.
Control *SplitContainer::_visible_child(int p_index) const {
    int found = 0;
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = Object::cast_to<Control>(get_child(i));
        if (!c || !c->is_visible() || c->is_set_as_toplevel()) {
            continue;
        }
        if (found == p_index) {
            return c;
        }
        found++;
    }
    return nullptr;
}

// The larger of the theme's separation and the grabber's size along the axis, so a big grabber
// gets room: separation 6 with a grabber 8 wide gives 8.
int SplitContainer::_divider_thickness() const {
    if (dragger_visibility == DRAGGER_HIDDEN_COLLAPSED) {
        return 0;
    }
    const Ref<Texture> grabber = get_icon("grabber");
    const int length = grabber.is_valid() ? (vertical ? grabber->get_height() : grabber->get_width()) : 0;
    return MAX(get_constant("separation"), length);
}

bool SplitContainer::_is_draggable() const {
    return !collapsed && dragger_visibility == DRAGGER_VISIBLE && _visible_child(0) && _visible_child(1);
}

// Adds up along the axis and takes the larger value across it. Side by side, 100x40 and 60x80 with
// a divider of 12 give 100 + 12 + 60 = 172 by 80.
Size2 SplitContainer::get_minimum_size() const {
    const int sep = _divider_thickness();
    int w = 0;
    int h = 0;
    for (int i = 0; i < 2; i++) {
        const Control *c = _visible_child(i);
        if (!c) {
            break;
        }
        // The divider counts only once a second child exists, matching the layout, where a lone
        // child gets the whole area.
        if (i == 1) {
            (vertical ? h : w) += sep;
        }
        const Size2 m = c->get_combined_minimum_size();
        if (vertical) {
            h = truncate_to<int>(m.y + h);
            if (!(w > m.x)) {
                w = truncate_to<int>(m.x);
            }
        } else {
            w = truncate_to<int>(m.x + w);
            if (!(h > m.y)) {
                h = truncate_to<int>(m.y);
            }
        }
    }
    return Size2(w, h);
}

void SplitContainer::_layout_split() {
    Control *first = _visible_child(0);
    Control *second = _visible_child(1);
    const Size2 size = get_size();
    // With no pair to split, divider_pos and clamp_pending keep their values, so a requested clamp
    // waits for a layout that has two children.
    if (!second) {
        if (first) {
            fit_child_in_rect(first, Rect2(Point2(), size));
        }
        return;
    }
    const int first_flags = vertical ? first->get_v_size_flags() : first->get_h_size_flags();
    const int second_flags = vertical ? second->get_v_size_flags() : second->get_h_size_flags();
    const bool first_expands = first_flags & SIZE_EXPAND;
    const bool second_expands = second_flags & SIZE_EXPAND;
    const int sep = _divider_thickness();
    const float length = _along(size);
    const float min1 = _along(first->get_combined_minimum_size());
    const float min2 = _along(second->get_combined_minimum_size());

    int base;
    // Half the divider is taken off so that it sits centred on the split point: length 400, ratios
    // 1 and 3 and a divider of 12 give 400 * 0.25 - 6 = 94.
    if (first_expands && second_expands) {
        const float r1 = first->get_stretch_ratio();
        const float total = r1 + second->get_stretch_ratio();
        // Ratios that add up to nothing give no child a larger share: the space is halved.
        const float ratio = total != 0 ? r1 / total : 0.5f;
        base = truncate_to<int>(length * ratio - sep / 2);
    } else if (first_expands) {
        base = truncate_to<int>(length - min2 - sep);
    } else {
        // Reached when only the second child expands or neither does: the first gets its minimum
        // and the second the rest.
        base = truncate_to<int>(min1);
    }
    divider_pos = base;
    // A collapsed container stays at the base and leaves clamp_pending set, so the write-back
    // happens after it is expanded again.
    if (!collapsed) {
        // Both bounds are offsets from base, like split_offset. With length 400, base 94, minimums
        // 50 and 60 and a divider of 12 they are -44 and 234, so an offset of 300 puts the divider
        // at 94 + 234 = 328.
        const float lower = min1 - base;
        const float upper = length - min2 - sep - base;
        // When the bounds cross the lower one wins: the first child keeps its minimum.
        const int clamped = lower > split_offset ? truncate_to<int>(lower) : (split_offset > upper ? truncate_to<int>(upper) : split_offset);
        divider_pos = base + clamped;
        // Without a request the stored offset stays as it was set, so a container that shrinks and
        // grows again returns to the same split.
        if (clamp_pending) {
            split_offset = clamped;
            clamp_pending = false;
        }
    }
    const float end = float(divider_pos + sep);
    if (vertical) {
        fit_child_in_rect(first, Rect2(0, 0, size.width, divider_pos));
        fit_child_in_rect(second, Rect2(0, end, size.width, size.height - end));
    } else {
        fit_child_in_rect(first, Rect2(0, 0, divider_pos, size.height));
        fit_child_in_rect(second, Rect2(end, 0, size.width - end, size.height));
    }
    // The grabber is drawn at divider_pos, so a new layout needs a redraw.
    update();
}

// Takes any value; the bounds depend on sizes that are read in _layout_split.
void SplitContainer::set_split_offset(int p_offset) {
    if (split_offset == p_offset) {
        return;
    }
    split_offset = p_offset;
    queue_sort();
}

void SplitContainer::clamp_split_offset() {
    clamp_pending = true;
    queue_sort();
}

// split_offset is left alone, so expanding restores the earlier split.
void SplitContainer::set_collapsed(bool p_collapsed) {
    if (collapsed == p_collapsed) {
        return;
    }
    collapsed = p_collapsed;
    queue_sort();
}

// The mode affects both the divider's thickness and whether the grabber is drawn, hence a sort and
// a redraw.
void SplitContainer::set_dragger_visibility(DraggerVisibility p_visibility) {
    dragger_visibility = p_visibility;
    queue_sort();
    update();
}

void SplitContainer::_gui_input(const Ref<InputEvent> &p_event) {
    if (p_event.is_null() || !_is_draggable()) {
        return;
    }
    if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
        if (mb->get_button_index() != BUTTON_LEFT) {
            return;
        }
        if (!mb->is_pressed()) {
            dragging = false;
            return;
        }
        const float c = _along(mb->get_position());
        // Both ends are exclusive: with the divider at 94 and a separation of 12, a press between
        // 94 and 106 starts a drag.
        if (c > divider_pos && c < divider_pos + get_constant("separation")) {
            dragging = true;
            // Motion is measured from the press, not from the previous event, because the layout
            // may clamp split_offset in between. Pressed at 100 with offset 20, a pointer at 130
            // asks for 130 - 100 + 20 = 50.
            drag_start = truncate_to<int>(c);
            drag_start_offset = split_offset;
        }
        return;
    }
    const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
    if (!mm) {
        return;
    }
    const float c = _along(mm->get_position());
    const bool over = c > divider_pos && c < divider_pos + get_constant("separation");
    if (over != hovering) {
        hovering = over;
        // Hovering changes the picture only under autohide, so other themes are spared the redraw.
        if (get_constant("autohide")) {
            update();
        }
    }
    if (!dragging) {
        return;
    }
    // The layout clamps it; "dragged" reports what the pointer asked for.
    split_offset = truncate_to<int>(c - drag_start + drag_start_offset);
    clamp_pending = true;
    queue_sort();
    (void)emit_signal("dragged", split_offset);
}

Control::CursorShape SplitContainer::get_cursor_shape(const Point2 &p_pos) const {
    const CursorShape split = vertical ? CURSOR_VSPLIT : CURSOR_HSPLIT;
    // The pointer may leave the divider during a drag, for instance when the clamp stops it, and
    // the split cursor must stay.
    if (dragging) {
        return split;
    }
    const float c = _along(p_pos);
    if (_is_draggable() && c > divider_pos && c < divider_pos + get_constant("separation")) {
        return split;
    }
    return Control::get_cursor_shape(p_pos);
}

void SplitContainer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_SORT_CHILDREN:
            _layout_split();
            break;
        case NOTIFICATION_MOUSE_EXIT:
            // Motion events keep this flag up to date only inside the control; left set, it would
            // keep an autohide grabber visible.
            hovering = false;
            if (get_constant("autohide")) {
                update();
            }
            break;
        case NOTIFICATION_THEME_CHANGED:
            minimum_size_changed(); // the divider's thickness may have changed
            break;
        case NOTIFICATION_DRAW: {
            if (!_is_draggable() || (get_constant("autohide") && !dragging && !hovering)) {
                return;
            }
            const int s = get_constant("separation");
            const Ref<Texture> tex = get_icon("grabber");
            if (tex.is_null()) {
                return;
            }
            const int tw = tex->get_width();
            const int th = tex->get_height();
            const Size2 size = get_size();
            // Centres the grabber in the separation and across the other axis: divider at 94,
            // separation 12 and a grabber 8 wide give x = 96.
            const Point2 pos = vertical ? Point2(truncate_to<int>((size.width - tw) * 0.5f), divider_pos + (s - th) / 2)
                                        : Point2(divider_pos + (s - tw) / 2, truncate_to<int>((size.height - th) * 0.5f));
            draw_texture(tex, pos, Color(1, 1, 1, 1), Ref<Texture>());
        } break;
        default:
            break;
    }
}

// Properties name their setter and getter by string, so these must match the names bound above
// them. The hint's labels follow the order of the enumerators.
void SplitContainer::_bind_methods() {
    ClassDB::bind_method("_gui_input", &SplitContainer::_gui_input);
    ClassDB::bind_method("set_split_offset", &SplitContainer::set_split_offset);
    ClassDB::bind_method("get_split_offset", &SplitContainer::get_split_offset);
    ClassDB::bind_method("clamp_split_offset", &SplitContainer::clamp_split_offset);
    ClassDB::bind_method("set_collapsed", &SplitContainer::set_collapsed);
    ClassDB::bind_method("is_collapsed", &SplitContainer::is_collapsed);
    ClassDB::bind_method("set_dragger_visibility", &SplitContainer::set_dragger_visibility);
    ClassDB::bind_method("get_dragger_visibility", &SplitContainer::get_dragger_visibility);

    const StringName cls = "SplitContainer";
    ClassDB::add_signal(cls, MethodInfo("dragged", PropertyInfo(Variant::INT, "offset")));
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "split_offset"), "set_split_offset", "get_split_offset");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collapsed"), "set_collapsed", "is_collapsed");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "dragger_visibility", PROPERTY_HINT_ENUM,
                                       "Visible,Hidden,Hidden & Collapsed"),
                          "set_dragger_visibility", "get_dragger_visibility");
    ClassDB::bind_integer_constant(cls, "DraggerVisibility", "DRAGGER_VISIBLE", DRAGGER_VISIBLE);
    ClassDB::bind_integer_constant(cls, "DraggerVisibility", "DRAGGER_HIDDEN", DRAGGER_HIDDEN);
    ClassDB::bind_integer_constant(cls, "DraggerVisibility", "DRAGGER_HIDDEN_COLLAPSED", DRAGGER_HIDDEN_COLLAPSED);
}
