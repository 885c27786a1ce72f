/*
 * Scrolls child controls by placing them at the negated values of two scroll bars. Wheel, pan and
 * touch input set the bars, whose value_changed signal runs _scroll_moved; that copies the values
 * to scroll_offset and queues a layout. _place_children then measures and places the content and
 * asks for a redraw, during which _fit_scroll_bars matches the bars to the measured size. Touch
 * drags start in _gui_input, are sampled and glide on in _touch_step, and end in _stop_drag.
 * Handlers of a bar change may free the container, so its id is taken beforehand and checked
 * before going on.
 */
#include "scene/gui/scroll_container.h"

#include <cmath>

#include "core/config/project_settings.h"
#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/object/object_liveness.h"
#include "core/os/input_event.h"
#include "core/os/os.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/viewport.h"
#include "scene/resources/style_box.h"

namespace {

// Shared by the constructor, which reads the setting, and _bind_methods, which registers its
// default, so both use the same key.
const char *const DEADZONE_SETTING = "gui/common/default_scroll_deadzone";

// Without an OS singleton the answer is false, and _gui_input then starts no touch drag.
bool has_touchscreen() {
    const OS *os = OS::get_singleton();
    return os && os->has_touchscreen_ui_hint();
}

// A missing style counts as zero size, so callers can add or subtract the result without a check
// of their own.
Size2 style_min_size(const Ref<StyleBox> &p_style) {
    return p_style.is_valid() ? p_style->get_minimum_size() : Size2();
}

} // namespace

ScrollContainer::ScrollContainer() {
    bars.link(OwnedScrollBars::BOTH, "value_changed", "_scroll_moved");
    bars.create();
    const ProjectSettings *settings = ProjectSettings::get_singleton();
    // The member keeps its initial deadzone when the project settings or this entry do not exist.
    if (settings && settings->has_setting(DEADZONE_SETTING)) {
        deadzone = int(settings->get_setting_named(DEADZONE_SETTING));
    }
    // Scrolled children are placed partly outside the container's rectangle; clipping keeps those
    // parts from being drawn.
    set_clip_contents(true);
}

ScrollContainer::~ScrollContainer() = default;

void ScrollContainer::on_child_removed(Node *p_child) {
    Container::on_child_removed(p_child);
    (void)bars.child_removed(p_child);
}

void ScrollContainer::_adopt_scroll_bars() {
    (void)bars.adopt();
    // Outside the tree the placing can wait, because entering the tree defers a call to
    // _update_scrollbar_position anyway.
    if (is_inside_tree()) {
        const ObjectID id = get_instance_id();
        _update_scrollbar_position();
        if (is_alive(this, id)) { // the bars' handlers may free the container
            queue_sort();
        }
    }
}

// Decides which children are scrolled, measured and counted as content. The two bars are left out
// because they are anchored to the container's edges, and top-level controls because they do not
// follow its layout. True also means that the child is a Control, so callers cast it again without
// testing for null.
bool ScrollContainer::_is_content(Node *p_child) const {
    const Control *c = Object::cast_to<Control>(p_child);
    return c && !c->is_set_as_toplevel() && c != bars.h() && c != bars.v();
}

// -- Layout -----------------------------------------------------------------------------------------

Size2 ScrollContainer::get_minimum_size() const {
    Size2 min_size;
    for (int i = 0; i < get_child_count(); i++) {
        if (!_is_content(get_child(i))) {
            continue;
        }
        const Size2 m = Object::cast_to<Control>(get_child(i))->get_combined_minimum_size();
        // An axis that cannot scroll has to fit the largest child, while one that can scroll asks
        // for no content room. With children of 120x300 and 80x500, horizontal scrolling off and
        // vertical on, the content asks for 120x0; a visible vertical bar 12 wide makes that 132x0
        // before the style is added.
        if (!horizontal_enabled) {
            min_size.x = MAX(min_size.x, m.x);
        }
        if (!vertical_enabled) {
            min_size.y = MAX(min_size.y, m.y);
        }
    }
    if (bars.h()->is_visible_in_tree()) {
        min_size.y += bars.h()->get_minimum_size().y;
    }
    if (bars.v()->is_visible_in_tree()) {
        min_size.x += bars.v()->get_minimum_size().x;
    }
    return min_size + style_min_size(get_stylebox("bg"));
}

void ScrollContainer::_place_children() {
    // Measured anew on each pass, so the maximum can also shrink when a child gets smaller or
    // leaves.
    content_min_size = Size2();
    const Ref<StyleBox> bg = get_stylebox("bg");
    // From here on this is the room left for content: the container less the style's borders and,
    // below, less the visible bars.
    Size2 size = get_size() - style_min_size(bg);
    const Point2 origin = bg.is_valid() ? bg->get_offset() : Point2();
    // A bar that a script moved elsewhere takes no room.
    if (bars.h()->is_visible_in_tree() && bars.h()->get_parent() == this) {
        size.y -= bars.h()->get_minimum_size().y;
    }
    if (bars.v()->is_visible_in_tree() && bars.v()->get_parent() == this) {
        size.x -= bars.v()->get_minimum_size().x;
    }
    for (int i = 0; i < get_child_count(); i++) {
        if (!_is_content(get_child(i))) {
            continue; // hidden content is measured and placed too
        }
        Control *c = Object::cast_to<Control>(get_child(i));
        const Size2 m = c->get_combined_minimum_size();
        content_min_size.x = MAX(content_min_size.x, m.x);
        content_min_size.y = MAX(content_min_size.y, m.y);
        // Starts as the scrolled case: the child has its minimum size and is shifted against the
        // scroll, so an offset of (0, 40) puts its top at -40.
        Rect2 r(-scroll_offset, m);
        const bool h_expand = c->get_h_size_flags() & SIZE_EXPAND;
        // Where the axis cannot scroll, or an expanding child has no visible bar to scroll it, the
        // child is pinned to the start. An expanding child also fills the view: in a view 300
        // wide, a minimum width of 200 becomes 300, while a minimum of 350 stays 350.
        if (!horizontal_enabled || (!bars.h()->is_visible_in_tree() && h_expand)) {
            r.position.x = 0;
            r.size.width = h_expand ? MAX(size.width, m.width) : m.width;
        }
        const bool v_expand = c->get_v_size_flags() & SIZE_EXPAND;
        if (!vertical_enabled || (!bars.v()->is_visible_in_tree() && v_expand)) {
            r.position.y = 0;
            r.size.height = v_expand ? MAX(size.height, m.height) : m.height;
        }
        // Added last so that pinned and scrolled children alike start inside the style's border.
        r.position += origin;
        const ObjectID id = get_instance_id();
        fit_child_in_rect(c, r);
        if (!is_alive(this, id)) {
            return; // a handler of the child's new rectangle freed the container
        }
    }
    // The redraw matters beyond the background: its notification calls _fit_scroll_bars, which
    // needs the content_min_size measured above.
    update();
}

// Sets each bar's range to the content size and its page to the visible size, hides bars that are
// not needed and reads back the offsets. It relies on content_min_size from the last
// _place_children. For a 300x200 view, 280x500 content and bars 12 thick, the vertical bar shows
// with maximum 500 and page 200, and the horizontal one is hidden because 280 fits in 300.
void ScrollContainer::_fit_scroll_bars() {
    const Size2 size = get_size() - style_min_size(get_stylebox("bg"));
    const float hmin = horizontal_enabled ? bars.h()->get_combined_minimum_size().y : 0;
    const float vmin = vertical_enabled ? bars.v()->get_combined_minimum_size().x : 0;
    // Both tests use the view before any bar's thickness is taken off, so neither result depends
    // on the other bar. Content exactly as large as the view needs no bar.
    const bool hide_v = !vertical_enabled || content_min_size.y <= size.height;
    const bool hide_h = !horizontal_enabled || content_min_size.x <= size.width;

    // Each change reaches the bar's handlers, which may free the container: it is looked up again
    // after each (a bar freed alone is replaced, and bars.h() and bars.v() give the new one).
    const ObjectID id = get_instance_id();
    const auto alive = [this, id]() { return is_alive(this, id); };
    bars.v()->set_max(content_min_size.y);
    if (!alive()) {
        return;
    }
    if (hide_v) {
        bars.v()->set_page(size.height);
        if (!alive()) {
            return;
        }
        bars.v()->hide();
        if (!alive()) {
            return;
        }
        // With no bar to scroll back with, the content returns to the start of this axis, whatever
        // value the bar still holds.
        scroll_offset.y = 0;
    } else {
        bars.v()->show();
        if (!alive()) {
            return;
        }
        // A visible horizontal bar covers the bottom strip, so the vertical page is shorter by its
        // height: a 200 high view and a bar 12 high give a page of 188.
        bars.v()->set_page(hide_h ? size.height : size.height - hmin);
        if (!alive()) {
            return;
        }
        // Read after the new maximum and page are in place, so an adjustment of the value that
        // they cause reaches the offset too.
        scroll_offset.y = float(bars.v()->get_value());
    }
    bars.h()->set_max(content_min_size.x);
    if (!alive()) {
        return;
    }
    if (hide_h) {
        bars.h()->set_page(size.width);
        if (!alive()) {
            return;
        }
        bars.h()->hide();
        if (!alive()) {
            return;
        }
        scroll_offset.x = 0;
    } else {
        bars.h()->show();
        if (!alive()) {
            return;
        }
        bars.h()->set_page(hide_v ? size.width : size.width - vmin);
        if (!alive()) {
            return;
        }
        scroll_offset.x = float(bars.h()->get_value());
    }
    // Where both show, neither runs under the other.
    bars.h()->set_anchor_and_margin(MARGIN_RIGHT, ANCHOR_END, hide_v ? 0 : -vmin);
    if (alive()) {
        // The margin counts from the container's bottom edge: with a horizontal bar 12 high, -12
        // ends the vertical bar just above it.
        bars.v()->set_anchor_and_margin(MARGIN_BOTTOM, ANCHOR_END, hide_h ? 0 : -hmin);
    }
}

// Docks the horizontal bar along the bottom edge and the vertical bar along the right edge, each
// as thick as its minimum size. A horizontal bar with a minimum height of 12 gets its top 12 above
// the container's end and its bottom on it. It runs again after a theme change because the minimum
// sizes may differ then.
void ScrollContainer::_update_scrollbar_position() {
    const Size2 hmin = bars.h()->get_combined_minimum_size();
    const Size2 vmin = bars.v()->get_combined_minimum_size();
    // The near edge's anchor moves to the end before the far edge's does: it pushes the far anchor
    // along, or the first call would leave the bar spanning the whole container.
    const struct {
        bool horizontal;
        Margin margin;
        Anchor anchor;
        float offset;
    } edges[] = {{true, MARGIN_LEFT, ANCHOR_BEGIN, 0},     {true, MARGIN_RIGHT, ANCHOR_END, 0},
                 {true, MARGIN_TOP, ANCHOR_END, -hmin.y},  {true, MARGIN_BOTTOM, ANCHOR_END, 0},
                 {false, MARGIN_LEFT, ANCHOR_END, -vmin.x}, {false, MARGIN_RIGHT, ANCHOR_END, 0},
                 {false, MARGIN_TOP, ANCHOR_BEGIN, 0},     {false, MARGIN_BOTTOM, ANCHOR_END, 0}};
    // Each move reaches the bar's "resized" and "item_rect_changed" handlers, which may free the
    // container: it is looked up again before the next.
    const ObjectID id = get_instance_id();
    for (const auto &edge : edges) {
        if (!is_alive(this, id)) {
            return;
        }
        // Looked up on every turn, since a handler may have caused the bar to be replaced in the
        // meantime. The cast gives both branches the common ScrollBar pointer type.
        ScrollBar *bar = edge.horizontal ? static_cast<ScrollBar *>(bars.h()) : bars.v();
        bar->set_anchor_and_margin(edge.margin, edge.anchor, edge.offset, true);
    }
    if (!is_alive(this, id)) {
        return;
    }
    // Drawn over the content and hit first by the mouse.
    bars.h()->raise();
    bars.v()->raise();
}

// Serves both bars, so the single value passed in does not tell which one moved; both are read
// instead. The queued sort moves the children, and the redraw fits the bars again.
void ScrollContainer::_scroll_moved(float p_value) {
    (void)p_value;
    scroll_offset = Vector2(float(bars.h()->get_value()), float(bars.v()->get_value()));
    queue_sort();
    update();
}

// -- Settings ---------------------------------------------------------------------------------------

void ScrollContainer::set_enable_h_scroll(bool p_enable) {
    if (horizontal_enabled == p_enable) {
        return;
    }
    horizontal_enabled = p_enable;
    // Switching the axis changes the minimum width, because content width counts only while
    // horizontal scrolling is off. The parent's layout and this container's own therefore both
    // need another pass.
    minimum_size_changed();
    queue_sort();
}

void ScrollContainer::set_enable_v_scroll(bool p_enable) {
    if (vertical_enabled == p_enable) {
        return;
    }
    // The vertical counterpart: content height enters the minimum size only while this is false.
    vertical_enabled = p_enable;
    minimum_size_changed();
    queue_sort();
}

// An explicit position overrides a running drag or glide. Without the stop, the next finger motion
// would set the bar from the old drag_origin, or the next glide step would carry it on. If the
// drag had passed the deadzone, stopping it also emits scroll_ended.
void ScrollContainer::set_h_scroll(int p_pos) {
    const ObjectID id = get_instance_id();
    bars.h()->set_value(p_pos);
    if (is_alive(this, id)) { // a "value_changed" handler may free the container
        (void)_stop_drag();
    }
}

int ScrollContainer::get_h_scroll() const {
    return truncate_to<int>(bars.h()->get_value());
}

// Ends a running drag on both axes, not just the vertical one, because the two share one drag
// state.
void ScrollContainer::set_v_scroll(int p_pos) {
    const ObjectID id = get_instance_id();
    bars.v()->set_value(p_pos);
    if (is_alive(this, id)) { // a "value_changed" handler may free the container
        (void)_stop_drag();
    }
}

int ScrollContainer::get_v_scroll() const {
    return truncate_to<int>(bars.v()->get_value());
}

// -- Input ------------------------------------------------------------------------------------------

void ScrollContainer::_gui_input(const Ref<InputEvent> &p_event) {
    if (p_event.is_null()) {
        return; // nothing to scroll by
    }
    // Every change of a bar reaches its handlers, which may free the container: nothing touches
    // it after that.
    const ObjectID id = get_instance_id();
    const double prev_h = bars.h()->get_value();
    const double prev_v = bars.v()->get_value();
    // Compares against the values at entry, so an event is accepted only if it moved a bar. A
    // wheel turn at the end of the range leaves both values as they were and the event unaccepted.
    auto changed = [&]() { return bars.h()->get_value() != prev_h || bars.v()->get_value() != prev_v; };

    if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
        if (mb->is_pressed()) {
            const double f = mb->get_factor();
            const int button = mb->get_button_index();
            // The plain wheel scrolls sideways when the horizontal bar is the only one showing, or
            // when shift is held while it shows. Otherwise it goes to the vertical bar.
            const bool h_first = bars.h()->is_visible() && (!bars.v()->is_visible() || mb->get_shift());
            if (button == BUTTON_WHEEL_UP) {
                if (h_first) {
                    // One wheel notch moves an eighth of the visible page, scaled by the event's
                    // factor: a page of 400 with factor 1 moves by 50, with factor 0.5 by 25.
                    bars.h()->set_value(bars.h()->get_value() - bars.h()->get_page() * f / 8);
                } else if (bars.v()->is_visible_in_tree()) {
                    bars.v()->set_value(bars.v()->get_value() - bars.v()->get_page() * f / 8);
                }
            } else if (button == BUTTON_WHEEL_DOWN) {
                if (h_first) {
                    bars.h()->set_value(bars.h()->get_value() + bars.h()->get_page() * f / 8);
                } else if (bars.v()->is_visible()) {
                    bars.v()->set_value(bars.v()->get_value() + bars.v()->get_page() * f / 8);
                }
            } else if (button == BUTTON_WHEEL_LEFT && bars.h()->is_visible_in_tree()) {
                bars.h()->set_value(bars.h()->get_value() - bars.h()->get_page() * f / 8);
            } else if (button == BUTTON_WHEEL_RIGHT && bars.h()->is_visible_in_tree()) {
                bars.h()->set_value(bars.h()->get_value() + bars.h()->get_page() * f / 8);
            }
            if (!is_alive(this, id)) {
                return;
            }
        }
        // Accepted already here because the next test returns for events that take no part in a
        // touch drag.
        if (changed()) {
            accept_event();
        }
        // Touch drags are followed through left-button events, and only where the system reports a
        // touchscreen; on others a left press does not drag the content.
        if (!has_touchscreen() || mb->get_button_index() != BUTTON_LEFT) {
            return;
        }
        if (mb->is_pressed()) {
            // A press during a drag or glide first ends it, so a scroll_started already sent gets
            // its scroll_ended before the state below is reset. False means that a handler freed
            // the container.
            if (touch_dragging && !_stop_drag()) {
                return;
            }
            drag_velocity = Vector2();
            drag_travel = Vector2();
            last_sampled_travel = Vector2();
            // Drag positions are computed from this fixed start plus the total travel, not from
            // the bar's current value, so clamping at an end does not add up over many motions.
            drag_origin = Vector2(float(bars.h()->get_value()), float(bars.v()->get_value()));
            touch_dragging = has_touchscreen();
            coasting = false;
            past_deadzone = false;
            idle_time = 0;
            if (touch_dragging) {
                // Turns on the physics notifications that call _touch_step; _stop_drag turns them
                // off again.
                set_physics_process_internal(true);
                idle_time = 0;
            }
        } else if (touch_dragging) {
            // A finger that was at rest when lifted ends the drag at once. Otherwise
            // touch_dragging stays true and _touch_step goes on moving the bars at the last
            // sampled speed.
            if (drag_velocity == Vector2()) {
                if (!_stop_drag()) {
                    return;
                }
            } else {
                coasting = true;
            }
        }
    }

    const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
    if (mm && touch_dragging && !coasting) {
        const Vector2 relative = mm->get_relative();
        // Travel runs against the finger so that the content follows it: a motion of 30 upwards
        // has a relative y of -30 and raises the vertical value by 30.
        drag_travel -= relative;
        const float zone = float(deadzone);
        // Travel counts only on axes that can scroll, and it must exceed the deadzone, not just
        // reach it. Once passed, the deadzone is not tested again in the same drag, so the finger
        // may come back close to its start.
        if (past_deadzone || (horizontal_enabled && std::fabs(drag_travel.x) > zone) ||
            (vertical_enabled && std::fabs(drag_travel.y) > zone)) {
            if (!past_deadzone) {
                propagate_notification(NOTIFICATION_SCROLL_BEGIN);
                (void)emit_signal("scroll_started");
                if (ObjectDB::get_instance(id) != this) {
                    return; // a handler freed the container
                }
                past_deadzone = true;
                // With a deadzone of 10, an origin of 100 and two motions of 6, the first gives a
                // travel of 6 and moves nothing. The second reaches 12 and starts the drag, but
                // the travel is cut back to 6, so the bar goes to 106 and not 112.
                drag_travel = -relative; // starts here: the content does not jump by the deadzone
            }
            const Vector2 target = drag_origin + drag_travel;
            if (horizontal_enabled) {
                bars.h()->set_value(target.x);
                if (!is_alive(this, id)) {
                    return;
                }
            } else {
                // Dropped so that finger motion along a disabled axis does not pile up as travel.
                drag_travel.x = 0;
            }
            if (vertical_enabled) {
                bars.v()->set_value(target.y);
                if (!is_alive(this, id)) {
                    return;
                }
            } else {
                drag_travel.y = 0;
            }
            // Zero tells the next _touch_step that there is fresh motion to measure.
            idle_time = 0;
        }
    }

    if (const InputEventPanGesture *pan = Object::cast_to<InputEventPanGesture>(p_event.ptr())) {
        const Vector2 d = pan->get_delta();
        if (bars.h()->is_visible_in_tree()) {
            // The gesture's delta is scaled like a wheel factor: with a page of 400, a delta of
            // 0.5 scrolls by 25. Its sign gives the direction.
            bars.h()->set_value(bars.h()->get_value() + bars.h()->get_page() * d.x / 8);
            if (!is_alive(this, id)) {
                return;
            }
        }
        if (bars.v()->is_visible_in_tree()) {
            bars.v()->set_value(bars.v()->get_value() + bars.v()->get_page() * d.y / 8);
            if (!is_alive(this, id)) {
                return;
            }
        }
    }

    // Covers the drag motions and pan gestures handled since the first check.
    if (changed()) {
        accept_event();
    }
}

// Runs once per physics frame during a drag, in two phases. While the finger is down it only
// measures speed, as _gui_input moves the bars; after the release it moves them itself and slows
// down until both axes have stopped.
void ScrollContainer::_touch_step() {
    const float delta = get_physics_process_delta_time();
    if (!coasting) {
        // Without a frame time there is no speed to measure; the next step samples it.
        if ((idle_time == 0 || idle_time > 0.1f) && delta > 0) {
            // Travel going from 20 to 28 in a frame of 0.02 seconds gives 400 units per second.
            // That speed is kept through short pauses, but after more than 0.1 seconds without
            // motion the difference is 0 and so is the speed, so a finger that rests before
            // lifting does not fling the content.
            drag_velocity = (drag_travel - last_sampled_travel) / delta;
            last_sampled_travel = drag_travel;
        }
        idle_time += delta;
        return;
    }
    // Continues from the bars' present values, so a change made to them between frames is kept. At
    // 400 units per second, a frame of 0.02 seconds moves 8 units.
    Vector2 pos = Vector2(float(bars.h()->get_value()), float(bars.v()->get_value())) + drag_velocity * delta;
    bool stop_h = false;
    bool stop_v = false;
    if (pos.x < 0) {
        pos.x = 0;
        stop_h = true;
    }
    // The furthest position is the one where the last page fills the view: a maximum of 500 and a
    // page of 200 end the glide at 300.
    if (pos.x > bars.h()->get_max() - bars.h()->get_page()) {
        pos.x = float(bars.h()->get_max() - bars.h()->get_page());
        stop_h = true;
    }
    if (pos.y < 0) {
        pos.y = 0;
        stop_v = true;
    }
    if (pos.y > bars.v()->get_max() - bars.v()->get_page()) {
        pos.y = float(bars.v()->get_max() - bars.v()->get_page());
        stop_v = true;
    }
    // The bars' handlers may free the container.
    const ObjectID id = get_instance_id();
    // The bar of a disabled axis is left alone, though its speed below still runs down and counts
    // towards the stop.
    if (horizontal_enabled) {
        bars.h()->set_value(pos.x);
        if (!is_alive(this, id)) {
            return;
        }
    }
    if (vertical_enabled) {
        bars.v()->set_value(pos.y);
        if (!is_alive(this, id)) {
            return;
        }
    }
    // Sign and size are handled apart so that the same friction slows both directions. The speed
    // drops by 1000 units per second each second: -400 becomes -380 after a frame of 0.02 seconds.
    const float sign_x = drag_velocity.x < 0 ? -1.0f : 1.0f;
    const float speed_x = std::fabs(drag_velocity.x) - 1000 * delta;
    const float sign_y = drag_velocity.y < 0 ? -1.0f : 1.0f;
    const float speed_y = std::fabs(drag_velocity.y) - 1000 * delta;
    stop_h = stop_h || speed_x < 0;
    stop_v = stop_v || speed_y < 0;
    drag_velocity = Vector2(sign_x * speed_x, sign_y * speed_y);
    // An axis that hits its end does not cut short the other one's glide. An axis without speed
    // goes below zero on its first frame, since 0 - 20 is negative, so a purely vertical fling
    // ends as soon as the vertical axis stops.
    if (stop_h && stop_v) {
        (void)_stop_drag();
    }
}

// Ends a drag or glide and clears its state; with none running it does no harm and returns true.
// Listeners are told only if the deadzone was passed, which matches the condition for
// scroll_started. It returns false when a handler freed the container, and a caller that goes on
// using members must test for that.
bool ScrollContainer::_stop_drag() {
    set_physics_process_internal(false);
    touch_dragging = false;
    coasting = false;
    drag_velocity = Vector2();
    drag_travel = Vector2();
    drag_origin = Vector2();
    last_sampled_travel = Vector2();
    if (!past_deadzone) {
        return true;
    }
    past_deadzone = false; // cleared first: a handler that starts a new drag keeps its own state
    const ObjectID id = get_instance_id();
    (void)emit_signal("scroll_ended");
    if (ObjectDB::get_instance(id) != this) {
        return false;
    }
    // Sent after the signal, the reverse of the order at the start of a drag, so the container
    // must still exist at this point.
    propagate_notification(NOTIFICATION_SCROLL_END);
    return ObjectDB::get_instance(id) == this;
}

// -- Focus ------------------------------------------------------------------------------------------

void ScrollContainer::ensure_control_visible(Control *p_control) {
    ERR_FAIL_COND_MSG(!is_a_parent_of(p_control), "Must be a parent of the control.");
    const Rect2 view = get_global_rect();
    const Rect2 other = p_control->get_global_rect();
    const float right_margin = bars.v()->is_visible() ? bars.v()->get_size().x : 0;
    const float bottom_margin = bars.h()->is_visible() ? bars.h()->get_size().y : 0;
    // Finds where the view's corner would have to be, in global coordinates, to contain the
    // control. MIN moves it back to a control that starts before the view; MAX moves it on for one
    // that ends behind it or under a bar. With a view at y 100, 200 high, a bar of 12 and a
    // control at 350, 40 high, the target is 202. A control already in view gives the view's own
    // position and thus no scrolling.
    const Vector2 target(MAX(MIN(other.position.x, view.position.x),
                             other.position.x + other.size.x - view.size.x + right_margin),
                         MAX(MIN(other.position.y, view.position.y),
                             other.position.y + other.size.y - view.size.y + bottom_margin));
    const ObjectID id = get_instance_id();
    // The distance between target and view is added to the present scroll: 202 - 100 raises it by
    // 102 in the example. The setter also ends a running drag.
    set_h_scroll(truncate_to<int>(get_h_scroll() + (target.x - view.position.x)));
    if (is_alive(this, id)) { // a "value_changed" handler may free the container
        set_v_scroll(truncate_to<int>(get_v_scroll() + (target.y - view.position.y)));
    }
}

void ScrollContainer::_gui_focus_changed(Control *p_control) {
    // The signal comes from the viewport and reports focus changes outside this container too, so
    // the control is first checked to be a descendant.
    if (follow_focus && is_a_parent_of(p_control)) {
        ensure_control_visible(p_control);
    }
}

String ScrollContainer::get_configuration_warning() const {
    String warning = Control::get_configuration_warning();
    int found = 0;
    for (int i = 0; i < get_child_count(); i++) {
        if (_is_content(get_child(i))) {
            found++;
        }
    }
    if (found != 1) {
        if (!warning.empty()) {
            warning += "\n\n";
        }
        warning += ""; // the single-child notice has no text of its own
    }
    return warning;
}

// -- Notifications ----------------------------------------------------------------------------------

void ScrollContainer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_PREDELETE:
            bars.release(); // the bars go with the container
            break;
        case NOTIFICATION_ENTER_TREE:
        case NOTIFICATION_THEME_CHANGED:
            // Once the current call chain is done and the theme is known.
            call_deferred("_update_scrollbar_position");
            break;
        case NOTIFICATION_READY: {
            Viewport *viewport = get_viewport();
            ERR_FAIL_COND(!viewport);
            (void)viewport->connect("gui_focus_changed", this, "_gui_focus_changed");
            // A first layout that does not wait for a sort request, so content_min_size is
            // measured for the bars.
            _place_children();
        } break;
        case NOTIFICATION_SORT_CHILDREN:
            _place_children();
            break;
        case NOTIFICATION_DRAW: {
            const Ref<StyleBox> bg = get_stylebox("bg");
            if (bg.is_valid()) {
                draw_style_box(bg, Rect2(Point2(), get_size()));
            }
            // Comes last because it may free the container, after which nothing here may be
            // touched. The bars are fitted while drawing, so each layout has to request a redraw
            // to reach them.
            _fit_scroll_bars();
        } break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
            // Steps count only during a drag or its glide; a notification that arrives at another
            // time does nothing.
            if (touch_dragging) {
                _touch_step();
            }
            break;
        default:
            break;
    }
}

// The deferred call and the signal connections above find their methods by the names bound here,
// such as _scroll_moved and _gui_focus_changed. Renaming one means changing the string in both
// places.
void ScrollContainer::_bind_methods() {
    ClassDB::bind_method("_scroll_moved", &ScrollContainer::_scroll_moved);
    ClassDB::bind_method("_adopt_scroll_bars", &ScrollContainer::_adopt_scroll_bars);
    ClassDB::bind_method("_gui_input", &ScrollContainer::_gui_input);
    ClassDB::bind_method("_gui_focus_changed", &ScrollContainer::_gui_focus_changed);
    ClassDB::bind_method("set_enable_h_scroll", &ScrollContainer::set_enable_h_scroll);
    ClassDB::bind_method("is_h_scroll_enabled", &ScrollContainer::is_h_scroll_enabled);
    ClassDB::bind_method("set_enable_v_scroll", &ScrollContainer::set_enable_v_scroll);
    ClassDB::bind_method("is_v_scroll_enabled", &ScrollContainer::is_v_scroll_enabled);
    ClassDB::bind_method("_update_scrollbar_position", &ScrollContainer::_update_scrollbar_position);
    ClassDB::bind_method("set_h_scroll", &ScrollContainer::set_h_scroll);
    ClassDB::bind_method("get_h_scroll", &ScrollContainer::get_h_scroll);
    ClassDB::bind_method("set_v_scroll", &ScrollContainer::set_v_scroll);
    ClassDB::bind_method("get_v_scroll", &ScrollContainer::get_v_scroll);
    ClassDB::bind_method("set_deadzone", &ScrollContainer::set_deadzone);
    ClassDB::bind_method("get_deadzone", &ScrollContainer::get_deadzone);
    ClassDB::bind_method("set_follow_focus", &ScrollContainer::set_follow_focus);
    ClassDB::bind_method("is_following_focus", &ScrollContainer::is_following_focus);
    ClassDB::bind_method("get_h_scrollbar", &ScrollContainer::get_h_scrollbar);
    ClassDB::bind_method("get_v_scrollbar", &ScrollContainer::get_v_scrollbar);
    ClassDB::bind_method("ensure_control_visible", &ScrollContainer::ensure_control_visible);

    const StringName cls = "ScrollContainer";
    ClassDB::add_signal(cls, MethodInfo("scroll_started"));
    ClassDB::add_signal(cls, MethodInfo("scroll_ended"));
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "follow_focus"), "set_follow_focus", "is_following_focus");
    // The properties registered after this share the scroll_ prefix; follow_focus does not and is
    // registered before the group.
    ClassDB::add_property_group(cls, "Scroll", "scroll_");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "scroll_horizontal_enabled"), "set_enable_h_scroll",
                          "is_h_scroll_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "scroll_horizontal"), "set_h_scroll", "get_h_scroll");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "scroll_vertical_enabled"), "set_enable_v_scroll",
                          "is_v_scroll_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "scroll_vertical"), "set_v_scroll", "get_v_scroll");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "scroll_deadzone"), "set_deadzone", "get_deadzone");

    // Registers a deadzone of 0, with which the slightest motion along an enabled axis starts a
    // drag. Without project settings there is nowhere to register it, and the constructor skips
    // the lookup as well.
    if (ProjectSettings::get_singleton()) {
        GLOBAL_DEF(DEADZONE_SETTING, 0);
    }
}
