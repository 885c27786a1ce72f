/*
 * Draws a scroll bar, turns mouse, key and action input into values, and can follow drags made on
 * another control. One set of geometry helpers turns value and page into grabber position and
 * length, and both hit testing and drawing use it, so a change there moves both. Input sets the
 * value directly, or leaves a target or a drag speed behind for the internal physics step, which
 * carries on the animation and switches itself off at the end. The drag node is looked up on
 * entering the tree and let go on leaving it.
 */
#include "scene/gui/scroll_bar.h"

#include <cmath>

#include "core/object/class_db.h"
#include "core/os/input_event.h"
#include "core/os/os.h"
#include "scene/resources/style_box.h"

namespace {

// A missing theme item measures (0, 0).
Size2 style_min_size(const Ref<StyleBox> &p_style) {
    return p_style.is_valid() ? p_style->get_minimum_size() : Size2();
}

Size2 style_center_size(const Ref<StyleBox> &p_style) {
    return p_style.is_valid() ? p_style->get_center_size() : Size2();
}

Size2 icon_size(const Ref<Texture> &p_icon) {
    return p_icon.is_valid() ? Size2(p_icon->get_width(), p_icon->get_height()) : Size2();
}

} // namespace

ScrollBar::ScrollBar(Orientation p_orientation) : orientation(p_orientation) {
    set_step(0); // a bar's value is not snapped unless its owner sets a step
}

HScrollBar::HScrollBar() : ScrollBar(HORIZONTAL) {
    // No size flags across the bar's axis, so a container is not asked to stretch its thickness.
    set_v_size_flags(0);
}

VScrollBar::VScrollBar() : ScrollBar(VERTICAL) {
    set_h_size_flags(0);
}

// -- Geometry ---------------------------------------------------------------------------------------

double ScrollBar::_min_grabber_length() const {
    const Ref<StyleBox> grabber = get_stylebox("grabber");
    return _along(style_min_size(grabber) + style_center_size(grabber));
}

// The distance the grabber's start can travel over a full ratio of 0 to 1, not the visible length
// between the arrows. A bar 200 long with two arrows of 16, a background minimum of 8 and a
// smallest grabber of 10 gives 200 - 8 - 32 - 10 = 150. The result is negative when the bar is
// shorter than its parts, so a caller that divides by it has to check first.
double ScrollBar::_track_length() const {
    if (orientation != HORIZONTAL && orientation != VERTICAL) {
        return 0;
    }
    const double length = double(_along(get_size())) - _along(style_min_size(get_stylebox("scroll"))) -
                          _along(icon_size(get_icon("increment"))) - _along(icon_size(get_icon("decrement")));
    return length - _min_grabber_length();
}

double ScrollBar::_grabber_length() const {
    const float range = float(get_max() - get_min());
    if (range <= 0) {
        return 0;
    }
    const float page = get_page() > 0 ? float(get_page()) : 0.0f;
    return double(page / range) * _track_length() + _min_grabber_length();
}

// Measured from the end of the decrement arrow, not from the edge of the bar; callers add the
// arrow's size themselves.
double ScrollBar::_grabber_start() const {
    return _track_length() * get_as_ratio();
}

Size2 ScrollBar::get_minimum_size() const {
    const Size2 incr = icon_size(get_icon("increment"));
    const Size2 decr = icon_size(get_icon("decrement"));
    const Ref<StyleBox> bg = get_stylebox("scroll");
    const Size2 bg_min = style_min_size(bg);
    const Size2 bg_center = style_center_size(bg);
    const float min_grabber = float(_min_grabber_length());
    // Along the bar the arrows, the background and the smallest grabber add up; across it the
    // thicker of increment arrow and background decides.
    if (orientation == VERTICAL) {
        return Size2(MAX(incr.width, bg_min.width + bg_center.width), incr.height + decr.height + bg_min.height + min_grabber);
    }
    return Size2(incr.width + decr.width + bg_min.width + min_grabber, MAX(incr.height, bg_min.height + bg_center.height));
}

// -- Input ------------------------------------------------------------------------------------------

void ScrollBar::_page_jump(double p_delta) {
    // While an animation runs, the next jump starts from its target and not from the value on the
    // way there, so quick clicks add up. With a page of 10, a second click while the value has got
    // from 0 to 3 aims at 20, not 13.
    const double base = smooth_scroll_active ? smooth_scroll_target : get_value();
    double target = base + p_delta;
    if (target < get_min()) {
        target = get_min();
    } else if (target > get_max() - get_page()) {
        target = get_max() - get_page();
    }
    // Stored even without smooth scrolling, so the target never lags behind the last jump.
    smooth_scroll_target = target;
    if (smooth_scroll_enabled) {
        smooth_scroll_active = true;
        set_physics_process_internal(true);
    } else {
        set_value(target);
    }
}

void ScrollBar::_gui_input(Ref<InputEvent> p_event) {
    ERR_FAIL_COND(p_event.is_null());
    const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
    // Plain hovering is not announced; mouse motion counts as scrolling only while the grabber is
    // held.
    if (!mm || grab_active) {
        // The id is taken before the signal because a handler may free the bar, after which no
        // member may be touched. Looking the id up again is the only check that does not go
        // through this object.
        const ObjectID id = get_instance_id();
        (void)emit_signal("scrolling");
        if (ObjectDB::get_instance(id) != this) {
            return; // a handler freed the bar
        }
    }
    const float decr = _along(icon_size(get_icon("decrement")));
    const float incr = _along(icon_size(get_icon("increment")));
    const float total = _along(get_size());

    if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
        accept_event();
        if (mb->get_button_index() == BUTTON_WHEEL_DOWN && mb->is_pressed()) {
            set_value(get_value() + get_page() * 0.25);
            accept_event();
        }
        if (mb->get_button_index() == BUTTON_WHEEL_UP && mb->is_pressed()) {
            set_value(get_value() - get_page() * 0.25);
            accept_event();
        }
        // The wheel was dealt with above, and the rest is for the left button alone.
        if (mb->get_button_index() != BUTTON_LEFT) {
            return;
        }
        if (mb->is_pressed()) {
            const float pos = _along(mb->get_position());
            if (pos < decr) {
                decrement_held = true;
                set_value(get_value() - _arrow_step());
                update();
                return;
            }
            if (pos > total - incr) {
                increment_held = true;
                set_value(get_value() + _arrow_step());
                update();
                return;
            }
            // From here on positions count from the end of the decrement arrow, as
            // _grabber_start() does. Before the grabber means a page back, on it starts a drag,
            // and past it means a page forward.
            const double t = pos - decr;
            const double g = _grabber_start();
            if (t < g) {
                _page_jump(-get_page());
                return;
            }
            if (t - g < _grabber_length()) {
                grab_active = true;
                // The drag is computed from the press point and the ratio at that moment, so the
                // grabber does not jump to put its start under the pointer.
                grab_offset = float(t);
                grab_ratio = float(get_as_ratio());
                update();
            } else {
                _page_jump(get_page());
            }
        } else {
            // The release may come over another part than the press did, so all three states are
            // cleared wherever it lands.
            increment_held = false;
            decrement_held = false;
            grab_active = false;
            update();
        }
    } else if (mm) {
        accept_event();
        const float pos = _along(mm->get_position());
        if (grab_active) {
            const double track = _track_length();
            if (track > 0) { // a bar too short to move its grabber ignores the drag
                // The pointer's way since the press, as a share of the track, is added to the
                // ratio at the press. With a track of 150, a press at 80 with ratio 0.5 and the
                // pointer now at 95, the ratio becomes 0.5 + 15 / 150 = 0.6.
                set_as_ratio(grab_ratio + ((pos - decr) - grab_offset) / track);
            }
        } else {
            const HoverPart part = pos < decr ? HOVER_DECREMENT : (pos > total - incr ? HOVER_INCREMENT : HOVER_TRACK);
            // Redraws only when the pointer crosses into another part, not on every motion.
            if (part != hover_part) {
                hover_part = part;
                update();
            }
        }
    }

    if (!p_event->is_pressed()) {
        return;
    }
    // Arrow actions across the bar's axis match here but change nothing, and this path does not
    // accept the event.
    if (p_event->is_action("ui_left")) {
        if (orientation == HORIZONTAL) {
            set_value(get_value() - _arrow_step());
        }
    } else if (p_event->is_action("ui_right")) {
        if (orientation == HORIZONTAL) {
            set_value(get_value() + _arrow_step());
        }
    } else if (p_event->is_action("ui_up")) {
        if (orientation == VERTICAL) {
            set_value(get_value() - _arrow_step());
        }
    } else if (p_event->is_action("ui_down")) {
        if (orientation == VERTICAL) {
            set_value(get_value() + _arrow_step());
        }
    } else if (p_event->is_action("ui_home")) {
        set_value(get_min());
    } else if (p_event->is_action("ui_end")) {
        set_value(get_max());
    }
}

// -- Drag node --------------------------------------------------------------------------------------

void ScrollBar::attach_drag_node(const NodePath &p_path) {
    // The old node is let go before the path changes and the pointer is overwritten, or its
    // signals would stay connected. Outside the tree only the path is stored, and entering the
    // tree looks it up.
    if (is_inside_tree()) {
        _drag_node_detach();
    }
    drag_node_target_path = p_path;
    if (is_inside_tree()) {
        _drag_node_attach();
    }
}

void ScrollBar::_drag_node_attach() {
    if (drag_node_target_path.is_empty()) {
        return;
    }
    // A path that leads nowhere, or to something that is no Control, leaves the pointer null and
    // the bar works without a drag node. The path is kept, so the next time the bar enters the
    // tree it is tried again.
    drag_node = Object::cast_to<Control>(get_node_or_null(drag_node_target_path));
    if (!drag_node) {
        return;
    }
    (void)drag_node->connect("gui_input", this, "_drag_node_input");
    (void)drag_node->connect("tree_exiting", this, "_drag_node_exit", Vector<Variant>(), CONNECT_ONESHOT);
}

// Works from the stored pointer, not from the path, which may lead elsewhere by now. Calling it
// with no node attached does nothing.
void ScrollBar::_drag_node_detach() {
    if (drag_node) {
        if (drag_node->is_connected("gui_input", this, "_drag_node_input")) {
            drag_node->disconnect("gui_input", this, "_drag_node_input");
        }
        if (drag_node->is_connected("tree_exiting", this, "_drag_node_exit")) {
            drag_node->disconnect("tree_exiting", this, "_drag_node_exit");
        }
    }
    drag_node = nullptr;
}

// Runs when the node leaves the tree before the bar lets go of it. Its own connection is one-shot,
// so only the input signal has to be disconnected here. The pointer must be cleared, since the
// node may be freed next.
void ScrollBar::_drag_node_exit() {
    if (drag_node && drag_node->is_connected("gui_input", this, "_drag_node_input")) {
        drag_node->disconnect("gui_input", this, "_drag_node_input");
    }
    drag_node = nullptr;
}

void ScrollBar::_drag_node_input(const Ref<InputEvent> &p_event) {
    ERR_FAIL_COND(p_event.is_null());
    if (!drag_node_enabled) {
        return;
    }
    if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
        if (mb->get_button_index() != BUTTON_LEFT) {
            return;
        }
        if (mb->is_pressed()) {
            drag_speed = Vector2();
            drag_accum = Vector2();
            drag_last_accum = Vector2();
            // The value at the press, placed on the bar's axis; the drag's total is added to it on
            // each motion.
            drag_origin = orientation == VERTICAL ? Vector2(0, float(get_value())) : Vector2(float(get_value()), 0);
            const OS *os = OS::get_singleton();
            drag_touching = os && os->has_touchscreen_ui_hint();
            drag_coasting = false;
            drag_idle_time = 0;
            // Only a touch screen starts a drag. The physics step is needed from the press on,
            // because it measures the speed that the release will coast with.
            if (drag_touching) {
                set_physics_process_internal(true);
            }
        } else if (drag_touching) {
            // A finger that was at rest ends the drag at once; otherwise the physics step takes
            // over and the value coasts on.
            if (drag_speed == Vector2()) {
                drag_touching = false;
                drag_coasting = false;
                set_physics_process_internal(false);
            } else {
                drag_coasting = true;
            }
        }
        return;
    }
    const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
    if (mm && drag_touching && !drag_coasting) {
        // Subtracted, so the content goes along with the finger: from a value of 100, a relative
        // motion of -30 gives 130. The value is rebuilt from the origin and the total, so snapping
        // to a step does not build up over many small motions.
        drag_accum -= mm->get_relative();
        set_value(_along(drag_origin + drag_accum));
        // Tells the next physics step that there is fresh motion to sample.
        drag_idle_time = 0;
    }
}

// -- Animation --------------------------------------------------------------------------------------

void ScrollBar::_smooth_scroll_step(float p_delta) {
    if (get_value() != smooth_scroll_target) {
        const double d = smooth_scroll_target - get_value();
        const double dist = std::sqrt(d * d);
        // The check above rules out a distance of 0, so the division only yields the direction, 1
        // or -1.
        const double velocity = (d / dist) * 500 * p_delta;
        if (std::fabs(velocity) < dist) {
            set_value(get_value() + velocity);
            return;
        }
        set_value(smooth_scroll_target);
    }
    // Ends the animation without reading the value back, so a value snapped away from the target
    // does not keep it running.
    smooth_scroll_active = false;
    set_physics_process_internal(false);
}

// Has two phases: while the finger is down it only measures speed, and after the release it moves
// the value and brakes it. A total that grows by 12 over a step of 0.02 s is sampled as 600 units
// per second.
void ScrollBar::_drag_node_inertia(float p_delta) {
    if (!drag_coasting) {
        // Without a frame time there is no speed to measure; the next step samples it.
        if ((drag_idle_time == 0 || drag_idle_time > 0.1f) && p_delta > 0) {
            // Sampled right after a motion, or once the finger has rested for more than 0.1 s. In
            // the second case the total has not changed, so the speed becomes 0 and the release
            // will not coast.
            drag_speed = (drag_accum - drag_last_accum) / p_delta;
            drag_last_accum = drag_accum;
        }
        drag_idle_time += p_delta;
        return;
    }
    // A reference, so the braked speed written below carries over to the next step.
    float &speed = orientation == VERTICAL ? drag_speed.y : drag_speed.x;
    bool stop = false;
    float p = float(get_value()) + speed * p_delta;
    if (p < 0) {
        p = 0;
        stop = true;
    }
    if (p > get_max() - get_page()) {
        p = float(get_max() - get_page());
        stop = true;
    }
    set_value(p);
    const float sign = speed < 0 ? -1.0f : 1.0f;
    // Braking takes off 1000 units per second each second. From 600 with steps of 0.02 s, the
    // first step moves the value by 12 and leaves 580, and the coasting lasts about 0.6 s.
    const float magnitude = std::fabs(speed) - 1000 * p_delta;
    if (magnitude < 0) {
        stop = true;
    }
    speed = sign * magnitude;
    if (stop) {
        set_physics_process_internal(false);
        // With both flags down, further motion on the drag node is ignored until the next press.
        drag_touching = false;
        drag_coasting = false;
    }
}

// -- Notifications ----------------------------------------------------------------------------------

void ScrollBar::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            _drag_node_attach();
            break;
        case NOTIFICATION_EXIT_TREE:
            _drag_node_detach();
            break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
            const float delta = get_physics_process_delta_time();
            // The page animation goes first; a drag's speed is neither measured nor applied in a
            // step that it takes.
            if (smooth_scroll_active) {
                _smooth_scroll_step(delta);
            } else if (drag_touching) {
                _drag_node_inertia(delta);
            }
        } break;
        case NOTIFICATION_MOUSE_EXIT:
            // Only the highlight goes. A held grabber or arrow keeps its state until the button is
            // released.
            hover_part = HOVER_NONE;
            update();
            break;
        case NOTIFICATION_DRAW: {
            // Being pressed wins over being hovered, for the arrows and the grabber alike.
            const Ref<Texture> decr = decrement_held                    ? get_icon("decrement_pressed")
                                      : hover_part == HOVER_DECREMENT ? get_icon("decrement_highlight")
                                                                      : get_icon("decrement");
            const Ref<Texture> incr = increment_held                    ? get_icon("increment_pressed")
                                      : hover_part == HOVER_INCREMENT ? get_icon("increment_highlight")
                                                                      : get_icon("increment");
            const Ref<StyleBox> bg = has_focus() ? get_stylebox("scroll_focus") : get_stylebox("scroll");
            const Ref<StyleBox> grabber = grab_active                ? get_stylebox("grabber_pressed")
                                          : hover_part == HOVER_TRACK ? get_stylebox("grabber_highlight")
                                                                      : get_stylebox("grabber");
            const Color white(1, 1, 1, 1);
            const Size2 decr_size = icon_size(decr);
            const Size2 incr_size = icon_size(incr);
            if (decr.is_valid()) {
                draw_texture(decr, Point2(), white, Ref<Texture>());
            }
            const bool vertical = orientation == VERTICAL;
            const Point2 ofs = vertical ? Point2(0, decr_size.height) : Point2(decr_size.width, 0);
            Size2 area = get_size();
            if (vertical) {
                // The background fills what the two arrows leave, using the sizes of the icons
                // drawn in this state.
                area.height -= incr_size.height + decr_size.height;
            } else {
                area.width -= incr_size.width + decr_size.width;
            }
            if (bg.is_valid()) {
                draw_style_box(bg, Rect2(ofs, area));
            }
            if (incr.is_valid()) {
                draw_texture(incr, vertical ? Point2(ofs.x, ofs.y + area.height) : Point2(ofs.x + area.width, ofs.y),
                             white, Ref<Texture>());
            }
            const float start = float(_grabber_start());
            const float length = float(_grabber_length());
            const float margin = bg.is_valid() ? bg->get_margin(vertical ? MARGIN_TOP : MARGIN_LEFT) : 0;
            // Along the bar the grabber sits past the arrow and the background's margin: an arrow
            // of 16, a margin of 4 and a start of 75 put it at 95. Across the bar it takes the
            // full thickness.
            const Rect2 grabber_rect = vertical ? Rect2(0, decr_size.height + margin + start, get_size().width, length)
                                                : Rect2(decr_size.width + margin + start, 0, length, get_size().height);
            if (grabber.is_valid()) {
                draw_style_box(grabber, grabber_rect);
            }
        } break;
        default:
            break;
    }
}

void ScrollBar::_bind_methods() {
    // The drag node's signals are connected by method name, so the two _drag_node handlers bound
    // below must keep the names used in _drag_node_attach().
    ClassDB::bind_method("_gui_input", &ScrollBar::_gui_input);
    ClassDB::bind_method("set_custom_step", &ScrollBar::set_custom_step);
    ClassDB::bind_method("get_custom_step", &ScrollBar::get_custom_step);
    ClassDB::bind_method("_drag_node_input", &ScrollBar::_drag_node_input);
    ClassDB::bind_method("_drag_node_exit", &ScrollBar::_drag_node_exit);
    ClassDB::add_signal("ScrollBar", MethodInfo("scrolling"));
    ClassDB::add_property("ScrollBar", PropertyInfo(Variant::REAL, "custom_step", PROPERTY_HINT_RANGE, "-1,4096"),
                          "set_custom_step", "get_custom_step");
}
