/*
 * Keeps a Range's value and the text of a child line edit in step. Every value change rewrites the
 * text through _on_value_changed, and committed text comes back through _text_entered, which
 * evaluates it and sets the value. A left press steps once and arms both a repeat timer and a
 * possible drag; once the drag starts, the timer gives way to it. Since setting the value can run
 * handlers that free the box, some paths look the object up again by id before going on.
 */
#include "scene/gui/spin_box.h"

#include "core/math/expression.h"
#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/os/input.h"
#include "scene/gui/popup_menu.h"
#include "scene/main/timer.h"

SpinBox::SpinBox() {
    line_edit = memnew(LineEdit);
    add_child(line_edit);
    // Fills the whole box at first; _adjust_icon_width later pulls the right side in to make room
    // for the icon.
    line_edit->set_anchors_and_margins_preset(PRESET_WIDE);
    // Lets mouse events the field does not use reach the spin box, such as the wheel turned over
    // the text.
    line_edit->set_mouse_filter(MOUSE_FILTER_PASS);
    (void)line_edit->connect("text_entered", this, "_text_entered", Vector<Variant>(), CONNECT_DEFERRED);
    (void)line_edit->connect("focus_exited", this, "_line_edit_focus_exit", Vector<Variant>(), CONNECT_DEFERRED);
    (void)line_edit->connect("gui_input", this, "_line_edit_input");

    repeat_timer = memnew(Timer);
    (void)repeat_timer->connect("timeout", this, "_range_click_timeout");
    add_child(repeat_timer);
}

// Reads the held value itself, which is why callers can pass 0. The step sets the number of
// decimals. A value of 5 with step 1, prefix "a" and suffix "px" reads "a 5 px".
void SpinBox::_on_value_changed(double p_value) {
    (void)p_value;
    String value = String::num(get_value(), Math::step_decimals_for_range(get_step()));
    if (!prefix.empty()) {
        value = prefix + " " + value;
    }
    if (!suffix.empty()) {
        value += " " + suffix;
    }
    line_edit->set_text(value);
}

void SpinBox::_text_entered(const String &p_text) {
    Ref<Expression> expression;
    expression.instance();
    // Stripped also when empty: a single leading or trailing blank goes then.
    const String bare = p_text.trim_prefix(prefix + " ").trim_suffix(" " + suffix);
    // With prefix "a" and suffix "px", the text "a 2*3 px" is parsed as "2*3" and yields 6.
    if (expression->parse(bare) != OK) {
        return; // the typed text stays, the value too
    }
    const Variant result = expression->execute(Array(), nullptr, false);
    if (result.get_type() != Variant::NIL) {
        // Taken before set_value, because a freed object can no longer be asked for its id.
        const ObjectID id = get_instance_id();
        set_value(double(result));
        if (ObjectDB::get_instance(id) != this) {
            return; // a "value_changed" handler freed the spin box
        }
    }
    // Shows the value actually held: a nil, clamped or snapped result rewrites the text too.
    _on_value_changed(0);
}

// Commits what is in the field at once, by the same path as Enter.
void SpinBox::apply() {
    _text_entered(line_edit->get_text());
}

void SpinBox::_line_edit_focus_exit() {
    if (line_edit->get_menu()->is_visible()) {
        return; // the focus went to the line edit's own menu
    }
    _text_entered(line_edit->get_text());
}

void SpinBox::_gui_input(Ref<InputEvent> p_event) {
    ERR_FAIL_COND(p_event.is_null());
    // The line edit's editable state governs the whole box: stepping, jumping and dragging stop
    // with typing.
    if (!line_edit->is_editable()) {
        return;
    }
    if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
        // The exact middle counts as the lower half: in a box 30 high, y = 15 steps down.
        const bool up = get_size().height * 0.5f > mb->get_position().y;
        if (mb->is_pressed()) {
            switch (mb->get_button_index()) {
                case BUTTON_LEFT:
                    line_edit->grab_focus();
                    set_value(get_value() + (up ? get_step() : -get_step()));
                    // A press shorter than this wait gives a single step; _range_click_timeout
                    // then switches to the fast repeat.
                    repeat_timer->set_wait_time(0.6f);
                    repeat_timer->set_one_shot(true);
                    repeat_timer->start();
                    // Only arms the drag. The mouse is captured later, when the pointer has moved
                    // more than 2 pixels, so a plain click leaves the cursor alone.
                    drag_allowed = true;
                    drag_capture_pos = mb->get_position();
                    break;
                case BUTTON_RIGHT:
                    line_edit->grab_focus();
                    set_value(up ? get_max() : get_min());
                    break;
                case BUTTON_WHEEL_UP:
                    // Without focus the event is not accepted, so turning the wheel over the box
                    // does not change the value by accident.
                    if (line_edit->has_focus()) {
                        // The event's factor scales the step: a factor of 2 with step 5 adds 10.
                        set_value(get_value() + get_step() * mb->get_factor());
                        accept_event();
                    }
                    break;
                case BUTTON_WHEEL_DOWN:
                    if (line_edit->has_focus()) {
                        set_value(get_value() - get_step() * mb->get_factor());
                        accept_event();
                    }
                    break;
                default: break;
            }
            return;
        }
        if (mb->get_button_index() == BUTTON_LEFT) {
            // Ends whichever of the two the press led to, repeating or dragging.
            repeat_timer->stop();
            _release_mouse();
            drag_allowed = false;
        }
        return;
    }
    const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
    if (!mm || !(mm->get_button_mask() & BUTTON_MASK_LEFT)) {
        return;
    }
    if (drag_active) {
        // Sums relative motion, because a captured pointer has no useful position.
        drag_diff_y += mm->get_relative().y;
        // Faster the farther the pointer travelled; down lowers the value.
        float change = -0.01f * Math::pow(Math::abs(drag_diff_y), 1.8f);
        // The power is taken of the distance without its sign, so the direction is put back here.
        // Moving up 10 pixels gives about 0.63 of a step, 100 pixels about 39.8 steps.
        if (drag_diff_y < 0) {
            change = -change;
        }
        // Works from the value at the start of the drag, so snapping on the way does not swallow
        // small movements.
        set_value(CLAMP(drag_base_value + get_step() * change, get_min(), get_max()));
    } else if (drag_allowed && drag_capture_pos.distance_to(mm->get_position()) > 2) {
        if (Input *input = Input::get_singleton()) {
            input->set_mouse_mode(Input::MOUSE_MODE_CAPTURED);
        }
        drag_active = true;
        drag_base_value = get_value();
        // Starts at zero: the motion that crossed the threshold does not change the value.
        drag_diff_y = 0;
    }
}

// Does nothing unless a drag holds the mouse, so both the button release and leaving the tree can
// call it.
void SpinBox::_release_mouse() {
    if (!drag_active) {
        return;
    }
    drag_active = false;
    if (Input *input = Input::get_singleton()) {
        input->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
    }
    if (is_inside_tree()) {
        // Returns the pointer to where it was pressed, as if it had not moved during the drag.
        warp_mouse(drag_capture_pos);
    }
}

void SpinBox::_range_click_timeout() {
    Input *input = Input::get_singleton();
    // Stops repeating when a drag has taken over or the button is no longer down, even if its
    // release never arrived here.
    if (drag_active || !input || !input->is_mouse_button_pressed(BUTTON_LEFT)) {
        repeat_timer->stop();
        return;
    }
    // Read anew at each timeout, so the direction follows the pointer if it crosses the middle.
    const bool up = get_local_mouse_position().y < get_size().height / 2;
    const ObjectID id = get_instance_id();
    set_value(get_value() + (up ? get_step() : -get_step()));
    if (ObjectDB::get_instance(id) != this) {
        return;
    }
    // True only at the first timeout, which turns the single long wait into the short repeating
    // one.
    if (repeat_timer->is_one_shot()) {
        repeat_timer->set_wait_time(0.075f);
        repeat_timer->set_one_shot(false);
        repeat_timer->start();
    }
}

void SpinBox::_adjust_icon_width() {
    const Ref<Texture> updown = get_icon("updown");
    const int width = updown.is_valid() ? updown->get_width() : 0;
    // Called from each draw, so the margin is touched only when the width differs. A width of 16
    // sets the right margin to -16.
    if (width != icon_width) {
        line_edit->set_margin(MARGIN_RIGHT, -width);
        icon_width = width;
    }
}

void SpinBox::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            // The icon comes from the theme, so its width is measured on entering the tree and
            // again when drawing.
            _adjust_icon_width();
            _on_value_changed(0);
            break;
        case NOTIFICATION_EXIT_TREE: _release_mouse(); break;
        case NOTIFICATION_DRAW: {
            _adjust_icon_width();
            const Ref<Texture> updown = get_icon("updown");
            if (updown.is_null()) {
                break;
            }
            const int width = truncate_to<int>(get_size().width);
            const int height = truncate_to<int>(get_size().height);
            updown->draw(get_canvas_item(), Point2(width - updown->get_width(), (height - updown->get_height()) / 2),
                         Color(1, 1, 1, 1));
        } break;
        case NOTIFICATION_THEME_CHANGED:
            // Deferred, so both sizes are worked out after the current notification has finished.
            call_deferred("minimum_size_changed");
            line_edit->call_deferred("minimum_size_changed");
            break;
        default: break;
    }
}

Size2 SpinBox::get_minimum_size() const {
    Size2 size = line_edit->get_combined_minimum_size();
    // A field 60 wide with an icon of 16 asks for 76. Until the icon is first measured, icon_width
    // is 0 and the field's size stands alone.
    size.width += icon_width;
    return size;
}

void SpinBox::set_align(LineEdit::Align p_align) {
    line_edit->set_align(p_align);
}

LineEdit::Align SpinBox::get_align() const {
    return line_edit->get_align();
}

void SpinBox::set_editable(bool p_editable) {
    line_edit->set_editable(p_editable);
}

bool SpinBox::is_editable() const {
    return line_edit->is_editable();
}

void SpinBox::set_prefix(const String &p_prefix) {
    prefix = p_prefix;
    // Rebuilds the text from the held value, so typing not yet committed is lost.
    _on_value_changed(0);
}

void SpinBox::set_suffix(const String &p_suffix) {
    suffix = p_suffix;
    _on_value_changed(0);
}

void SpinBox::_bind_methods() {
    // The constructor connects the handlers by name, so the names bound here must match the
    // strings used there.
    ClassDB::bind_method("_gui_input", &SpinBox::_gui_input);
    ClassDB::bind_method("_text_entered", &SpinBox::_text_entered);
    ClassDB::bind_method("set_align", &SpinBox::set_align);
    ClassDB::bind_method("get_align", &SpinBox::get_align);
    ClassDB::bind_method("set_suffix", &SpinBox::set_suffix);
    ClassDB::bind_method("get_suffix", &SpinBox::get_suffix);
    ClassDB::bind_method("set_prefix", &SpinBox::set_prefix);
    ClassDB::bind_method("get_prefix", &SpinBox::get_prefix);
    ClassDB::bind_method("set_editable", &SpinBox::set_editable);
    ClassDB::bind_method("is_editable", &SpinBox::is_editable);
    ClassDB::bind_method("apply", &SpinBox::apply);
    ClassDB::bind_method("_line_edit_focus_exit", &SpinBox::_line_edit_focus_exit);
    ClassDB::bind_method("get_line_edit", &SpinBox::get_line_edit);
    ClassDB::bind_method("_line_edit_input", &SpinBox::_line_edit_input);
    ClassDB::bind_method("_range_click_timeout", &SpinBox::_range_click_timeout);

    const StringName cls = "SpinBox";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right,Fill"),
                          "set_align", "get_align");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editable"), "set_editable", "is_editable");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "prefix"), "set_prefix", "get_prefix");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "suffix"), "set_suffix", "get_suffix");
}
