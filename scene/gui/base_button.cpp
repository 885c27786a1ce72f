/*
 * Turns input events into presses and toggles. _gui_input and _unhandled_input filter the events
 * and pass those that count to _handle_action_event, which follows one press from down to up and
 * ends in _pressed or _toggle_action. They share status: press_attempt and pressing_inside
 * describe a press in progress, pressed is the lasting state of a toggle button, and get_draw_mode
 * derives the look from them. Script methods, hooks and signal handlers run in the middle of these
 * steps and can change that state, so the order of assignments and calls matters.
 */
#include "scene/gui/base_button.h"

#include "core/object/class_db.h"
#include "core/object/script_language.h"
#include "scene/main/viewport.h"

namespace {

// Script callbacks are optional: a script without the method is no error.
void call_script(Object *p_object, const StringName &p_method, const Variant **p_args, int p_argcount) {
    if (ScriptInstance *si = p_object->get_script_instance()) {
        Variant::CallError error;
        si->call(p_method, p_args, p_argcount, error);
    }
}

} // namespace

BaseButton::BaseButton() {
    // With focus the button can receive "ui_accept" as well as mouse events. The value matches the
    // initial enabled_focus_mode.
    set_focus_mode(FOCUS_ALL);
}

BaseButton::~BaseButton() {
    // The group lists its buttons, so a button has to leave it before it is gone.
    if (button_group.is_valid()) {
        button_group->_remove_button(this);
    }
}

// Makes this button the pressed one of its group by calling set_pressed(false) on the others. That
// call does not come back here, because set_pressed only runs this method when pressing, and it
// does nothing for members that are already up.
void BaseButton::_unpress_group() {
    if (button_group.is_null()) {
        return;
    }
    // _toggle_action has already flipped the state. For a group member that was down it is now
    // false, and this line puts it back to true, so a click cannot switch off the chosen button of
    // a group.
    if (toggle_mode) {
        status.pressed = true;
    }
    // The members are copied first: a toggled(false) handler may change the group.
    const Array members = button_group->get_buttons();
    for (int i = 0; i < members.size(); i++) {
        BaseButton *other = Object::cast_to<BaseButton>(members[i]);
        if (other && other != this) {
            other->set_pressed(false);
        }
    }
}

void BaseButton::notify_toggled(bool p_pressed) {
    // args holds the address of this Variant, so it must be a local that outlives the script call.
    const Variant state = p_pressed;
    const Variant *args[1] = {&state};
    call_script(this, "_toggled", args, 1);
    toggled(p_pressed);
    (void)emit_signal("toggled", p_pressed);
}

// Reports one activation in a fixed order: the script method, the subclass hook, then the signal.
// Toggle buttons come here too, after their toggle report.
void BaseButton::_pressed() {
    call_script(this, "_pressed", nullptr, 0);
    pressed();
    (void)emit_signal("pressed");
}

// Carries out a click on a toggle button. The new state is stored before anyone is told, so
// handlers that call is_pressed() see the result.
void BaseButton::_toggle_action() {
    status.pressed = !status.pressed;
    if (button_group.is_valid()) {
        _unpress_group();
        // Checked again because a handler run by _unpress_group may have taken the button out of
        // its group.
        if (button_group.is_valid()) {
            (void)button_group->emit_signal("pressed", this);
        }
    }
    notify_toggled(status.pressed);
    _pressed();
}

// Handles both halves of a press. On release the action runs first and "button_up" follows it;
// "button_up" is emitted even when the attempt was cancelled and no action ran.
void BaseButton::_handle_action_event(const Ref<InputEvent> &p_event) {
    const bool down = p_event->is_pressed();
    if (down) {
        status.press_attempt = true;
        status.pressing_inside = true;
        (void)emit_signal("button_down");
    }
    // The flags are read after the "button_down" handlers have run. A handler that disables the
    // button clears both, and the press then goes no further.
    if (status.press_attempt && status.pressing_inside) {
        if (toggle_mode) {
            if (down && action_mode == ACTION_MODE_BUTTON_PRESS) {
                // The press is complete at this point, so the attempt ends before the toggle. If
                // it stayed set, get_draw_mode would show the opposite of the new state until the
                // release: a button just switched on would be drawn as normal.
                status.press_attempt = false;
                status.pressing_inside = false;
                _toggle_action();
            } else if (!down && action_mode == ACTION_MODE_BUTTON_RELEASE) {
                _toggle_action();
            }
        } else if ((down && action_mode == ACTION_MODE_BUTTON_PRESS) ||
                   (!down && action_mode == ACTION_MODE_BUTTON_RELEASE)) {
            // With ACTION_MODE_BUTTON_PRESS the attempt is kept until the release, so the button
            // still looks held while the mouse button or key is down.
            _pressed();
        }
    }
    if (!down) {
        const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr());
        // Only a mouse event has a position to test. A release by key or shortcut leaves the hover
        // state alone.
        if (mb && !has_point(mb->get_position())) {
            status.hovering = false;
        }
        // Cleared only after the action above, which needs both flags to tell a release inside
        // from one outside or a cancelled press.
        status.press_attempt = false;
        status.pressing_inside = false;
        (void)emit_signal("button_up");
    }
    update();
}

void BaseButton::_gui_input(Ref<InputEvent> p_event) {
    ERR_FAIL_COND(p_event.is_null());
    if (status.disabled) {
        return;
    }
    // Echo events are the repeats of a key held down; counting them would start a new press with
    // each repeat.
    bool counts = p_event->is_action("ui_accept") && !p_event->is_echo();
    if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
        const int index = mb->get_button_index();
        // Button n is tested against bit n - 1 of the mask, so button 3 needs the value 4. The
        // range check keeps the shift within the positive bits of an int.
        if (index >= 1 && index <= 31 && (button_mask & (1 << (index - 1)))) {
            counts = true;
        }
    }
    if (counts) {
        _handle_action_event(p_event);
        return;
    }
    if (const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
        // Movement matters only during a press. Dragging out suspends the press and dragging back
        // in resumes it, so only the position at release decides. The redraw is asked for only
        // when the pointer crosses the edge.
        if (status.press_attempt) {
            const bool inside = has_point(mm->get_position());
            if (inside != status.pressing_inside) {
                status.pressing_inside = inside;
                update();
            }
        }
    }
}

// Lets the shortcut drive the same press and release path as a click. A hidden or disabled button
// ignores its shortcut.
void BaseButton::_unhandled_input(Ref<InputEvent> p_event) {
    ERR_FAIL_COND(p_event.is_null());
    if (status.disabled || !is_visible_in_tree() || p_event->is_echo()) {
        return;
    }
    if (shortcut.is_null() || shortcut->get_shortcut().is_null() ||
        !shortcut->get_shortcut()->shortcut_match(p_event, true)) {
        return;
    }
    if (Viewport *viewport = get_viewport()) {
        Control *modal = viewport->get_modal_stack_top();
        // While a modal control is open, only buttons below it in the tree answer to shortcuts;
        // the rest of the interface stays blocked.
        if (modal && !modal->is_a_parent_of(this)) {
            return;
        }
    }
    _handle_action_event(p_event);
}

void BaseButton::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_MOUSE_ENTER:
            status.hovering = true;
            update();
            break;
        case NOTIFICATION_MOUSE_EXIT:
            status.hovering = false;
            update();
            break;
        case NOTIFICATION_DRAG_BEGIN:
        case NOTIFICATION_SCROLL_BEGIN:
            // A drag or scroll takes over the gesture, so the press is dropped. Clearing
            // press_attempt is enough: the release then fails the test in _handle_action_event and
            // no action runs.
            if (status.press_attempt) {
                status.press_attempt = false;
                update();
            }
            break;
        case NOTIFICATION_FOCUS_ENTER:
            update();
            break;
        case NOTIFICATION_FOCUS_EXIT:
            if (status.press_attempt) {
                status.press_attempt = false;
                update();
            } else if (status.hovering) {
                update();
            }
            break;
        case NOTIFICATION_VISIBILITY_CHANGED:
        case NOTIFICATION_EXIT_TREE:
            // Becoming visible needs no reset. Hiding or leaving the tree does, since the release
            // or mouse exit that would end the press or hover may not reach the button.
            if (p_what == NOTIFICATION_VISIBILITY_CHANGED && is_visible_in_tree()) {
                break;
            }
            // For a toggle button pressed is a lasting choice and survives hiding. For other
            // buttons it can only be left over from an earlier toggle mode.
            if (!toggle_mode) {
                status.pressed = false;
            }
            status.hovering = false;
            status.press_attempt = false;
            status.pressing_inside = false;
            break;
        default:
            break;
    }
}

// Changes a toggle button from code. In a group where A is down, pressing B first makes A report
// toggled(false), then the group emits "pressed" with B, then B reports toggled(true). B's own
// "pressed" signal is not emitted. Setting false is allowed and can leave a group with no button
// down.
void BaseButton::set_pressed(bool p_pressed) {
    // Returning when nothing changes also ends the loop that would arise if a "toggled" handler
    // set the same state again.
    if (!toggle_mode || status.pressed == p_pressed) {
        return;
    }
    status.pressed = p_pressed;
    if (p_pressed) {
        _unpress_group();
        if (button_group.is_valid()) {
            (void)button_group->emit_signal("pressed", this);
        }
    }
    // Read before the handlers run, because members must not be touched once the object may be
    // gone.
    const ObjectID id = get_instance_id();
    notify_toggled(status.pressed);
    if (ObjectDB::get_instance(id) == this) { // a "toggled" handler may free the button
        update();
    }
}

bool BaseButton::is_pressed() const {
    // For a plain button this means held down, and it stays true while the pointer is dragged
    // outside.
    return toggle_mode ? status.pressed : status.press_attempt;
}

// Leaves the group alone as well: the other members keep their state and no signal tells them of
// the change.
void BaseButton::set_pressed_no_signal(bool p_pressed) {
    if (!toggle_mode || status.pressed == p_pressed) {
        return;
    }
    status.pressed = p_pressed;
    update();
}

void BaseButton::set_disabled(bool p_disabled) {
    if (status.disabled == p_disabled) {
        return;
    }
    status.disabled = p_disabled;
    // Cancels a press in progress, since input is ignored from now on and the release would not be
    // handled. A toggle button keeps its state.
    if (p_disabled) {
        if (!toggle_mode) {
            status.pressed = false;
        }
        status.press_attempt = false;
        status.pressing_inside = false;
    }
    update();
}

BaseButton::DrawMode BaseButton::get_draw_mode() const {
    if (status.disabled) {
        return DRAW_DISABLED;
    }
    // With no press in progress the look follows the lasting state and the hover.
    if (!status.press_attempt) {
        if (status.hovering) {
            return status.pressed ? DRAW_HOVER_PRESSED : DRAW_HOVER;
        }
        return status.pressed ? DRAW_PRESSED : DRAW_NORMAL;
    }
    bool held = status.pressing_inside || keep_pressed_outside;
    // During a press the look previews the outcome. A toggle button that is down is drawn as
    // normal while held inside, and as pressed again once the pointer leaves, unless
    // keep_pressed_outside is set.
    if (status.pressed) {
        held = !held;
    }
    return held ? DRAW_PRESSED : DRAW_NORMAL;
}

void BaseButton::set_enabled_focus_mode(FocusMode p_mode) {
    enabled_focus_mode = p_mode;
    if (!status.disabled) {
        set_focus_mode(p_mode);
    }
}

void BaseButton::set_shortcut(const Ref<ShortCut> &p_shortcut) {
    shortcut = p_shortcut;
    // Unhandled input serves only the shortcut, so a button without one does not ask for those
    // events.
    set_process_unhandled_input(shortcut.is_valid());
}

void BaseButton::set_button_group(const Ref<ButtonGroup> &p_group) {
    // The old group must be left before the reference is replaced, or it would go on listing this
    // button. Joining does not change which buttons are pressed.
    if (button_group.is_valid()) {
        button_group->_remove_button(this);
    }
    button_group = p_group;
    if (button_group.is_valid()) {
        button_group->_add_button(this);
    }
    update();
}

String BaseButton::get_tooltip(const Point2 &p_pos) const {
    String tooltip = Control::get_tooltip(p_pos);
    if (shortcut_in_tooltip && shortcut.is_valid() && shortcut->is_valid()) {
        String text = shortcut->get_name() + " (" + shortcut->get_as_text() + ")";
        // A tooltip that only repeats the shortcut's name, ignoring case, is left out. With the
        // name "Save" and keys "Ctrl+S", the tooltip "save" gives "Save (Ctrl+S)", while "Writes
        // the file" is added on a second line.
        if (shortcut->get_name().nocasecmp_to(tooltip) != 0) {
            text += "\n" + String(tr(tooltip));
        }
        tooltip = text;
    }
    return tooltip;
}

void BaseButton::_bind_methods() {
    ClassDB::bind_method("_gui_input", &BaseButton::_gui_input);
    ClassDB::bind_method("_unhandled_input", &BaseButton::_unhandled_input);
    ClassDB::bind_method("set_pressed", &BaseButton::set_pressed);
    ClassDB::bind_method("is_pressed", &BaseButton::is_pressed);
    ClassDB::bind_method("set_pressed_no_signal", &BaseButton::set_pressed_no_signal);
    ClassDB::bind_method("is_hovered", &BaseButton::is_hovered);
    ClassDB::bind_method("set_toggle_mode", &BaseButton::set_toggle_mode);
    ClassDB::bind_method("is_toggle_mode", &BaseButton::is_toggle_mode);
    ClassDB::bind_method("set_shortcut_in_tooltip", &BaseButton::set_shortcut_in_tooltip);
    ClassDB::bind_method("is_shortcut_in_tooltip_enabled", &BaseButton::is_shortcut_in_tooltip_enabled);
    ClassDB::bind_method("set_disabled", &BaseButton::set_disabled);
    ClassDB::bind_method("is_disabled", &BaseButton::is_disabled);
    ClassDB::bind_method("set_action_mode", &BaseButton::set_action_mode);
    ClassDB::bind_method("get_action_mode", &BaseButton::get_action_mode);
    ClassDB::bind_method("set_button_mask", &BaseButton::set_button_mask);
    ClassDB::bind_method("get_button_mask", &BaseButton::get_button_mask);
    ClassDB::bind_method("get_draw_mode", &BaseButton::get_draw_mode);
    ClassDB::bind_method("set_enabled_focus_mode", &BaseButton::set_enabled_focus_mode);
    ClassDB::bind_method("get_enabled_focus_mode", &BaseButton::get_enabled_focus_mode);
    ClassDB::bind_method("set_keep_pressed_outside", &BaseButton::set_keep_pressed_outside);
    ClassDB::bind_method("is_keep_pressed_outside", &BaseButton::is_keep_pressed_outside);
    ClassDB::bind_method("set_shortcut", &BaseButton::set_shortcut);
    ClassDB::bind_method("get_shortcut", &BaseButton::get_shortcut);
    ClassDB::bind_method("set_button_group", &BaseButton::set_button_group);
    ClassDB::bind_method("get_button_group", &BaseButton::get_button_group);

    const StringName cls = "BaseButton";
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
    // Registered before "pressed", because set_pressed ignores its value while toggle mode is off.
    // Restoring the properties in this order keeps a saved pressed state.
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "toggle_mode"), "set_toggle_mode", "is_toggle_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shortcut_in_tooltip"), "set_shortcut_in_tooltip",
                          "is_shortcut_in_tooltip_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "action_mode", PROPERTY_HINT_ENUM, "Button Press,Button Release"),
                          "set_action_mode", "get_action_mode");
    // The flag names stand for bits 0, 1 and 2 in turn, the same numbering that _gui_input tests.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "button_mask", PROPERTY_HINT_FLAGS,
                                       "Mouse Left, Mouse Right, Mouse Middle"),
                          "set_button_mask", "get_button_mask");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "enabled_focus_mode", PROPERTY_HINT_ENUM, "None,Click,All"),
                          "set_enabled_focus_mode", "get_enabled_focus_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "keep_pressed_outside"), "set_keep_pressed_outside",
                          "is_keep_pressed_outside");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shortcut", PROPERTY_HINT_RESOURCE_TYPE, "ShortCut"),
                          "set_shortcut", "get_shortcut");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "group", PROPERTY_HINT_RESOURCE_TYPE, "ButtonGroup"),
                          "set_button_group", "get_button_group");

    ClassDB::add_signal(cls, MethodInfo("pressed"));
    ClassDB::add_signal(cls, MethodInfo("button_up"));
    ClassDB::add_signal(cls, MethodInfo("button_down"));
    ClassDB::add_signal(cls, MethodInfo("toggled", PropertyInfo(Variant::BOOL, "button_pressed")));

    ClassDB::bind_integer_constant(cls, "DrawMode", "DRAW_NORMAL", DRAW_NORMAL);
    ClassDB::bind_integer_constant(cls, "DrawMode", "DRAW_PRESSED", DRAW_PRESSED);
    ClassDB::bind_integer_constant(cls, "DrawMode", "DRAW_HOVER", DRAW_HOVER);
    ClassDB::bind_integer_constant(cls, "DrawMode", "DRAW_DISABLED", DRAW_DISABLED);
    ClassDB::bind_integer_constant(cls, "DrawMode", "DRAW_HOVER_PRESSED", DRAW_HOVER_PRESSED);
    ClassDB::bind_integer_constant(cls, "ActionMode", "ACTION_MODE_BUTTON_PRESS", ACTION_MODE_BUTTON_PRESS);
    ClassDB::bind_integer_constant(cls, "ActionMode", "ACTION_MODE_BUTTON_RELEASE", ACTION_MODE_BUTTON_RELEASE);
}
