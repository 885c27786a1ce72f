/*
 * Matches input events against configured ones and gives them their text form, transformed copies
 * and script bindings. Matching runs in two directions: is_action and its relatives start at the
 * incoming event and hand it to InputMap, while action_match and shortcut_match run on the
 * configured event and take the incoming one as argument. action_match also reports pressed state
 * and strengths through optional outputs, where shortcut_match gives only yes or no. xformed_by
 * leaves its event as it is, while accumulate folds a later event into the one it is called on.
 * The registration function at the end makes the classes known to ClassDB.
 */
#include "core/os/input_event.h"

// Sections: the base and its action queries; modifiers and keys; mouse; joypad; touch and drag;
// actions; gestures; MIDI; registration.

#include "core/object/class_db.h"
#include "core/os/input_map.h"
#include "core/string/translation.h"

namespace {

String _bool_text(bool p_value) {
    return p_value ? "true" : "false";
}

// "x, y", each through String::num.
String _vector_text(const Vector2 &p_vector) {
    return String::num(p_vector.x) + ", " + String::num(p_vector.y);
}

// Full transform of a position moved by the local offset.
Vector2 _xform_position(const Transform2D &p_xform, const Vector2 &p_position, const Vector2 &p_local_offset) {
    // The offset is added before the transform, so it is scaled and rotated along with the
    // position. With a scale of 2 and no translation, position (3, 4) and offset (1, 0) give (8,
    // 8), not (7, 8).
    return p_xform.xform(p_position + p_local_offset);
}

// Strengths of a digital event that matched.
void _write_digital_match(bool p_pressed, bool *r_pressed, float *r_strength, float *r_raw_strength) {
    // A digital source knows only on and off, so the plain and the raw strength are the same 1 or
    // 0 and no deadzone enters.
    const float strength = p_pressed ? 1.0f : 0.0f;
    // Each output may be null, which means the caller does not want that value.
    if (r_pressed) {
        *r_pressed = p_pressed;
    }
    if (r_strength) {
        *r_strength = strength;
    }
    if (r_raw_strength) {
        *r_raw_strength = strength;
    }
}

// Every modifier of the configured mask held in the incoming one (only asked of a pressed incoming
// event), and with p_exact_match the two masks equal.
bool _modifiers_match(uint32_t p_configured, uint32_t p_incoming, bool p_incoming_pressed, bool p_exact_match) {
    // Extra modifiers pass this test: a configured plain S has mask 0 and also accepts Ctrl+S,
    // while a configured Ctrl+S refuses a plain S. A release skips the test, because Ctrl may be
    // let go before S, and the release of S would then fail to match the action it had pressed.
    if (p_incoming_pressed && (p_configured & p_incoming) != p_configured) {
        return false;
    }
    // Exact mode compares the masks for releases too, so there a release of S after Ctrl was let
    // go does not match Ctrl+S.
    return !p_exact_match || p_configured == p_incoming;
}

} // namespace

// -- The base -----------------------------------------------------------------------------------------

bool InputEvent::is_action(const StringName &p_action, bool p_exact_match) const {
    InputMap *map = InputMap::get_singleton();
    ERR_FAIL_NULL_V_MSG(map, false, "The InputMap singleton must exist to match actions.");
    // InputMap is given this same event, not a copy. The cast is needed because the Ref holds a
    // non-const event while this method is const.
    return map->event_is_action(Ref<InputEvent>(const_cast<InputEvent *>(this)), p_action, p_exact_match);
}

bool InputEvent::is_action_pressed(const StringName &p_action, bool p_allow_echo, bool p_exact_match) const {
    InputMap *map = InputMap::get_singleton();
    ERR_FAIL_NULL_V_MSG(map, false, "The InputMap singleton must exist to match actions.");
    bool pressed = false;
    const bool valid = map->event_get_action_status(Ref<InputEvent>(const_cast<InputEvent *>(this)), p_action,
                                                    p_exact_match, &pressed, nullptr, nullptr);
    // A repeat from a held key counts as a press only if the caller allows echoes; otherwise
    // holding the key would report the action pressed again and again.
    return valid && pressed && (p_allow_echo || !is_echo());
}

bool InputEvent::is_action_released(const StringName &p_action, bool p_exact_match) const {
    InputMap *map = InputMap::get_singleton();
    ERR_FAIL_NULL_V_MSG(map, false, "The InputMap singleton must exist to match actions.");
    bool pressed = false;
    const bool valid = map->event_get_action_status(Ref<InputEvent>(const_cast<InputEvent *>(this)), p_action,
                                                    p_exact_match, &pressed, nullptr, nullptr);
    // Testing valid is essential: pressed starts as false, so without the test an event that has
    // nothing to do with the action would read as its release.
    return valid && !pressed;
}

float InputEvent::get_action_strength(const StringName &p_action, bool p_exact_match) const {
    InputMap *map = InputMap::get_singleton();
    ERR_FAIL_NULL_V_MSG(map, 0.0f, "The InputMap singleton must exist to match actions.");
    float strength = 0.0f;
    const bool valid = map->event_get_action_status(Ref<InputEvent>(const_cast<InputEvent *>(this)), p_action,
                                                    p_exact_match, nullptr, &strength, nullptr);
    // An event outside the action gives 0, the same as a release of it. A caller that must tell
    // the two apart has to ask is_action as well.
    return valid ? strength : 0.0f;
}

Ref<InputEvent> InputEvent::xformed_by(const Transform2D &p_xform, const Vector2 &p_local_offset) const {
    (void)p_xform, (void)p_local_offset;
    // The base has no position to transform, so it hands back this very object. Callers cannot
    // count on getting a copy: a change made to the result may be a change to the original event.
    return Ref<InputEvent>(const_cast<InputEvent *>(this));
}

bool InputEvent::action_match(const Ref<InputEvent> &p_event, bool p_exact_match, bool *p_pressed, float *p_strength,
                              float *p_raw_strength, float p_deadzone) const {
    (void)p_event, (void)p_exact_match, (void)p_pressed, (void)p_strength, (void)p_raw_strength, (void)p_deadzone;
    // A class that keeps this version matches no action. The outputs stay unwritten, so a caller
    // must set them beforehand or look at them only after a true result.
    return false;
}

bool InputEvent::shortcut_match(const Ref<InputEvent> &p_event, bool p_exact_match) const {
    (void)p_event, (void)p_exact_match;
    return false;
}

void InputEvent::_bind_methods() {
    ClassDB::bind_method("set_device", &InputEvent::set_device);
    ClassDB::bind_method("get_device", &InputEvent::get_device);
    ClassDB::bind_method("is_action", &InputEvent::is_action, false);
    // The two defaults belong to p_allow_echo and p_exact_match, in that order.
    ClassDB::bind_method("is_action_pressed", &InputEvent::is_action_pressed, false, false);
    ClassDB::bind_method("is_action_released", &InputEvent::is_action_released, false);
    ClassDB::bind_method("get_action_strength", &InputEvent::get_action_strength, false);
    ClassDB::bind_method("is_pressed", &InputEvent::is_pressed);
    ClassDB::bind_method("is_echo", &InputEvent::is_echo);
    ClassDB::bind_method("as_text", &InputEvent::as_text);
    // Shortcut matching is exact for scripts unless they pass false, the opposite of the action
    // queries above.
    ClassDB::bind_method("shortcut_match", &InputEvent::shortcut_match, true);
    ClassDB::bind_method("is_action_type", &InputEvent::is_action_type);
    ClassDB::bind_method("accumulate", &InputEvent::accumulate);
    ClassDB::bind_method("xformed_by", &InputEvent::xformed_by, Vector2());
    ClassDB::add_property("InputEvent", PropertyInfo(Variant::INT, "device"), "set_device", "get_device");
}

// -- Modifiers and keys -------------------------------------------------------------------------------

uint32_t InputEventWithModifiers::get_modifiers_mask() const {
    // Packing the flags into bits lets _modifiers_match test for a subset with one AND and for
    // equality with one comparison.
    uint32_t mask = 0;
    if (control) {
        mask |= KEY_MASK_CTRL;
    }
    if (shift) {
        mask |= KEY_MASK_SHIFT;
    }
    if (alt) {
        mask |= KEY_MASK_ALT;
    }
    if (meta) {
        mask |= KEY_MASK_META;
    }
    return mask;
}

// The source is read without a null check, so p_from must point to an event. The xformed_by
// methods of mouse and gesture events use it to carry the modifiers over to the event they build.
void InputEventWithModifiers::set_modifiers_from_event(const InputEventWithModifiers *p_from) {
    shift = p_from->shift;
    alt = p_from->alt;
    control = p_from->control;
    meta = p_from->meta;
}

void InputEventWithModifiers::_bind_methods() {
    ClassDB::bind_method("set_alt", &InputEventWithModifiers::set_alt);
    ClassDB::bind_method("get_alt", &InputEventWithModifiers::get_alt);
    ClassDB::bind_method("set_shift", &InputEventWithModifiers::set_shift);
    ClassDB::bind_method("get_shift", &InputEventWithModifiers::get_shift);
    ClassDB::bind_method("set_control", &InputEventWithModifiers::set_control);
    ClassDB::bind_method("get_control", &InputEventWithModifiers::get_control);
    ClassDB::bind_method("set_metakey", &InputEventWithModifiers::set_metakey);
    ClassDB::bind_method("get_metakey", &InputEventWithModifiers::get_metakey);
    ClassDB::bind_method("set_command", &InputEventWithModifiers::set_command);
    ClassDB::bind_method("get_command", &InputEventWithModifiers::get_command);
    const char *cls = "InputEventWithModifiers";
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "alt"), "set_alt", "get_alt");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shift"), "set_shift", "get_shift");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "control"), "set_control", "get_control");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "meta"), "set_metakey", "get_metakey");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "command"), "set_command", "get_command");
}

String InputEventKey::as_text() const {
    String text;
    if (scancode != 0) {
        // The scancode takes precedence and the physical one is shown only when it is 0, the same
        // order of preference as in the matching below.
        text = keycode_get_string(scancode);
    } else {
        // Through the loaded translations; as written while there is no translation server.
        const TranslationServer *translations = TranslationServer::get_singleton();
        const String physical = translations ? String(translations->translate("Physical")) : String("Physical");
        // The suffix keeps a physical binding apart from a logical one: a key named A reads "A
        // (Physical)" when there is no translation.
        text = keycode_get_string(physical_scancode) + " (" + physical + ")";
    }
    // Only a scancode without a name can arrive here with an empty text, since the physical form
    // has its suffix. Adding modifiers to it would give a text that ends in a plus sign.
    if (text.empty()) {
        return text;
    }
    // Each prefix goes in front of what is there already, so the tests run in reverse of the order
    // shown. With all four held the text reads Control, Shift, Alt, Meta and then the key;
    // reordering the tests would change it.
    if (get_metakey()) {
        text = String(find_keycode_name(KEY_META)) + "+" + text;
    }
    if (get_alt()) {
        text = String(find_keycode_name(KEY_ALT)) + "+" + text;
    }
    if (get_shift()) {
        text = String(find_keycode_name(KEY_SHIFT)) + "+" + text;
    }
    if (get_control()) {
        text = String(find_keycode_name(KEY_CONTROL)) + "+" + text;
    }
    return text;
}

bool InputEventKey::action_match(const Ref<InputEvent> &p_event, bool p_exact_match, bool *p_pressed, float *p_strength,
                                 float *p_raw_strength, float p_deadzone) const {
    (void)p_deadzone;
    // The configured event is this object and key is the incoming one. An event of another class
    // fails here, before any output is written.
    const InputEventKey *key = Object::cast_to<InputEventKey>(p_event.ptr());
    if (!key) {
        return false;
    }
    // The configured event decides which code is compared. With a scancode set, an incoming key
    // must carry the same one, whatever its physical position; with scancode 0 only the physical
    // codes are compared and the logical code of the incoming key is ignored.
    const bool key_matches = scancode != 0 ? key->scancode == scancode : key->physical_scancode == physical_scancode;
    if (!key_matches ||
        !_modifiers_match(get_modifiers_mask(), key->get_modifiers_mask(), key->is_pressed(), p_exact_match)) {
        return false;
    }
    // The state comes from the incoming key. The pressed flag of the configured event plays no
    // part, so one configured key serves both press and release.
    _write_digital_match(key->is_pressed(), p_pressed, p_strength, p_raw_strength);
    return true;
}

bool InputEventKey::shortcut_match(const Ref<InputEvent> &p_event, bool p_exact_match) const {
    const InputEventKey *key = Object::cast_to<InputEventKey>(p_event.ptr());
    if (!key) {
        return false;
    }
    const bool key_matches = scancode != 0 ? key->scancode == scancode : key->physical_scancode == physical_scancode;
    // Unlike action_match, this looks at modifiers only in exact mode and treats press and release
    // alike. A configured Ctrl+S therefore accepts a plain S when p_exact_match is false, and a
    // caller that wants only presses has to check is_pressed itself.
    return key_matches && (!p_exact_match || get_modifiers_mask() == key->get_modifiers_mask());
}

void InputEventKey::_bind_methods() {
    ClassDB::bind_method("set_pressed", &InputEventKey::set_pressed);
    ClassDB::bind_method("set_scancode", &InputEventKey::set_scancode);
    ClassDB::bind_method("get_scancode", &InputEventKey::get_scancode);
    ClassDB::bind_method("set_physical_scancode", &InputEventKey::set_physical_scancode);
    ClassDB::bind_method("get_physical_scancode", &InputEventKey::get_physical_scancode);
    ClassDB::bind_method("set_unicode", &InputEventKey::set_unicode);
    ClassDB::bind_method("get_unicode", &InputEventKey::get_unicode);
    ClassDB::bind_method("set_echo", &InputEventKey::set_echo);
    ClassDB::bind_method("get_scancode_with_modifiers", &InputEventKey::get_scancode_with_modifiers);
    ClassDB::bind_method("get_physical_scancode_with_modifiers", &InputEventKey::get_physical_scancode_with_modifiers);
    const char *cls = "InputEventKey";
    // The getters is_pressed and is_echo are bound on InputEvent, so this class binds just the
    // setters and names the inherited getters in its properties.
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "scancode"), "set_scancode", "get_scancode");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "physical_scancode"), "set_physical_scancode",
                          "get_physical_scancode");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "unicode"), "set_unicode", "get_unicode");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "echo"), "set_echo", "is_echo");
}

// -- Mouse --------------------------------------------------------------------------------------------

void InputEventMouse::_bind_methods() {
    // Bound once for both mouse event classes, which add only their own fields further down.
    ClassDB::bind_method("set_button_mask", &InputEventMouse::set_button_mask);
    ClassDB::bind_method("get_button_mask", &InputEventMouse::get_button_mask);
    ClassDB::bind_method("set_position", &InputEventMouse::set_position);
    ClassDB::bind_method("get_position", &InputEventMouse::get_position);
    ClassDB::bind_method("set_global_position", &InputEventMouse::set_global_position);
    ClassDB::bind_method("get_global_position", &InputEventMouse::get_global_position);
    const char *cls = "InputEventMouse";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "button_mask"), "set_button_mask", "get_button_mask");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "position"), "set_position", "get_position");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "global_position"), "set_global_position",
                          "get_global_position");
}

String InputEventMouseButton::as_text() const {
    // The names must stand in the order of the button values, from BUTTON_LEFT to BUTTON_XBUTTON2
    // without gaps, because the index less BUTTON_LEFT picks the entry. An index outside that
    // range is printed as a number instead of reading past the table.
    static const char *const BUTTON_NAMES[] = {"BUTTON_LEFT",        "BUTTON_RIGHT",      "BUTTON_MIDDLE",
                                               "BUTTON_WHEEL_UP",    "BUTTON_WHEEL_DOWN", "BUTTON_WHEEL_LEFT",
                                               "BUTTON_WHEEL_RIGHT", "BUTTON_XBUTTON1",   "BUTTON_XBUTTON2"};
    const String button = (button_index >= BUTTON_LEFT && button_index <= BUTTON_XBUTTON2)
                              ? String(BUTTON_NAMES[button_index - BUTTON_LEFT])
                              : itos(button_index);
    return "InputEventMouseButton : button_index=" + button + ", pressed=" + _bool_text(pressed) + ", position=(" +
           _vector_text(get_position()) + "), button_mask=" + itos(get_button_mask()) +
           ", doubleclick=" + _bool_text(doubleclick);
}

Ref<InputEvent> InputEventMouseButton::xformed_by(const Transform2D &p_xform, const Vector2 &p_local_offset) const {
    Ref<InputEventMouseButton> event;
    // This creates the event object. Before it the Ref is empty, and the setters below would have
    // nothing to write to.
    event.instance();
    event->set_device(get_device());
    event->set_modifiers_from_event(this);
    event->set_position(_xform_position(p_xform, get_position(), p_local_offset));
    // The global position is taken over untransformed, so a receiver working in local coordinates
    // can still read where the event happened in the original ones.
    event->set_global_position(get_global_position());
    event->set_button_mask(get_button_mask());
    // The remaining fields are carried over by hand. A field added to the class needs a line here
    // as well, or it would be lost whenever the event is transformed.
    event->factor = factor;
    event->pressed = pressed;
    event->doubleclick = doubleclick;
    event->button_index = button_index;
    return event;
}

bool InputEventMouseButton::action_match(const Ref<InputEvent> &p_event, bool p_exact_match, bool *p_pressed,
                                         float *p_strength, float *p_raw_strength, float p_deadzone) const {
    (void)p_deadzone;
    const InputEventMouseButton *button = Object::cast_to<InputEventMouseButton>(p_event.ptr());
    // The button index must be equal in any mode, while the modifiers follow the same rules as for
    // keys: a configured plain click also accepts a Shift click unless p_exact_match is set.
    if (!button || button->button_index != button_index ||
        !_modifiers_match(get_modifiers_mask(), button->get_modifiers_mask(), button->is_pressed(), p_exact_match)) {
        return false;
    }
    _write_digital_match(button->is_pressed(), p_pressed, p_strength, p_raw_strength);
    return true;
}

bool InputEventMouseButton::shortcut_match(const Ref<InputEvent> &p_event, bool p_exact_match) const {
    const InputEventMouseButton *button = Object::cast_to<InputEventMouseButton>(p_event.ptr());
    // As with keys, modifiers count only in exact mode, and a press and a release of the button
    // match equally.
    return button && button->button_index == button_index &&
           (!p_exact_match || get_modifiers_mask() == button->get_modifiers_mask());
}

void InputEventMouseButton::_bind_methods() {
    ClassDB::bind_method("set_factor", &InputEventMouseButton::set_factor);
    ClassDB::bind_method("get_factor", &InputEventMouseButton::get_factor);
    ClassDB::bind_method("set_button_index", &InputEventMouseButton::set_button_index);
    ClassDB::bind_method("get_button_index", &InputEventMouseButton::get_button_index);
    ClassDB::bind_method("set_pressed", &InputEventMouseButton::set_pressed);
    ClassDB::bind_method("set_doubleclick", &InputEventMouseButton::set_doubleclick);
    ClassDB::bind_method("is_doubleclick", &InputEventMouseButton::is_doubleclick);
    const char *cls = "InputEventMouseButton";
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "factor"), "set_factor", "get_factor");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "button_index"), "set_button_index", "get_button_index");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "doubleclick"), "set_doubleclick", "is_doubleclick");
}

String InputEventMouseMotion::as_text() const {
    String mask;
    // The switch compares the whole mask, so a name appears only when exactly one of these buttons
    // is held. No button, or two at once, falls to the default and is printed as a number.
    switch (get_button_mask()) {
    case BUTTON_MASK_LEFT:
        mask = "BUTTON_MASK_LEFT";
        break;
    case BUTTON_MASK_RIGHT:
        mask = "BUTTON_MASK_RIGHT";
        break;
    case BUTTON_MASK_MIDDLE:
        mask = "BUTTON_MASK_MIDDLE";
        break;
    case BUTTON_MASK_XBUTTON1:
        mask = "BUTTON_MASK_XBUTTON1";
        break;
    case BUTTON_MASK_XBUTTON2:
        mask = "BUTTON_MASK_XBUTTON2";
        break;
    default:
        mask = itos(get_button_mask());
        break;
    }
    // The pen flag is printed as 1 or 0, unlike the true and false of the button text above.
    return "InputEventMouseMotion : button_mask=" + mask + ", position=(" + _vector_text(get_position()) +
           "), relative=(" + _vector_text(relative) + "), speed=(" + _vector_text(speed) + "), pressure=(" +
           String::num(pressure) + "), tilt=(" + _vector_text(tilt) + "), pen_inverted=(" +
           String::num(pen_inverted ? 1 : 0) + ")";
}

Ref<InputEvent> InputEventMouseMotion::xformed_by(const Transform2D &p_xform, const Vector2 &p_local_offset) const {
    Ref<InputEventMouseMotion> event;
    event.instance();
    event->set_device(get_device());
    event->set_modifiers_from_event(this);
    event->set_position(_xform_position(p_xform, get_position(), p_local_offset));
    event->set_global_position(get_global_position());
    event->set_button_mask(get_button_mask());
    event->tilt = tilt;
    event->pressure = pressure;
    event->pen_inverted = pen_inverted;
    // Relative motion and speed are differences, not places, so only the linear part of the
    // transform applies. With a scale of 2 and a translation of (10, 0), a position of (3, 4)
    // becomes (16, 8) for a zero offset, but a relative motion of (3, 4) becomes (6, 8). Using the
    // full transform here would add the translation to every movement.
    event->relative = p_xform.basis_xform(relative);
    event->speed = p_xform.basis_xform(speed);
    return event;
}

// Merges a later motion into this one, so that several can be handled as a single event. On false
// nothing has been changed, and the caller has to keep the two events apart.
bool InputEventMouseMotion::accumulate(const Ref<InputEvent> &p_event) {
    const InputEventMouseMotion *motion = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
    // Buttons and modifiers must be the same in both events. Merging across a change would make
    // part of the movement look as if it had been made with the wrong button or modifier held,
    // such as the first stretch of a drag.
    if (!motion || is_pressed() != motion->is_pressed() || get_button_mask() != motion->get_button_mask() ||
        get_shift() != motion->get_shift() || get_control() != motion->get_control() ||
        get_alt() != motion->get_alt() || get_metakey() != motion->get_metakey()) {
        return false;
    }
    // Positions are absolute, so the later event's values replace these, and its speed is taken as
    // the current one.
    set_position(motion->get_position());
    set_global_position(motion->get_global_position());
    speed = motion->speed;
    // Relative motion is added up, so no movement is lost: (3, 0) followed by (2, 1) leaves (5,
    // 1). Replacing it as the position is replaced would drop the first step.
    relative += motion->relative;
    return true;
}

void InputEventMouseMotion::_bind_methods() {
    ClassDB::bind_method("set_tilt", &InputEventMouseMotion::set_tilt);
    ClassDB::bind_method("get_tilt", &InputEventMouseMotion::get_tilt);
    ClassDB::bind_method("set_pressure", &InputEventMouseMotion::set_pressure);
    ClassDB::bind_method("get_pressure", &InputEventMouseMotion::get_pressure);
    ClassDB::bind_method("set_pen_inverted", &InputEventMouseMotion::set_pen_inverted);
    ClassDB::bind_method("get_pen_inverted", &InputEventMouseMotion::get_pen_inverted);
    ClassDB::bind_method("set_relative", &InputEventMouseMotion::set_relative);
    ClassDB::bind_method("get_relative", &InputEventMouseMotion::get_relative);
    ClassDB::bind_method("set_speed", &InputEventMouseMotion::set_speed);
    ClassDB::bind_method("get_speed", &InputEventMouseMotion::get_speed);
    const char *cls = "InputEventMouseMotion";
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "tilt"), "set_tilt", "get_tilt");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pressure"), "set_pressure", "get_pressure");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "pen_inverted"), "set_pen_inverted", "get_pen_inverted");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "relative"), "set_relative", "get_relative");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "speed"), "set_speed", "get_speed");
}

// -- Joypad -------------------------------------------------------------------------------------------

bool InputEventJoypadMotion::is_pressed() const {
    // This fixed threshold of half the travel, in either direction, serves callers that ask the
    // event itself. Action matching does not use it: action_match below compares with the deadzone
    // it is given.
    return Math::abs(axis_value) >= 0.5f;
}

String InputEventJoypadMotion::as_text() const {
    return "InputEventJoypadMotion : axis=" + itos(axis) + ", axis_value=" + String::num(axis_value);
}

bool InputEventJoypadMotion::action_match(const Ref<InputEvent> &p_event, bool p_exact_match, bool *p_pressed,
                                          float *p_strength, float *p_raw_strength, float p_deadzone) const {
    const InputEventJoypadMotion *motion = Object::cast_to<InputEventJoypadMotion>(p_event.ptr());
    if (!motion || motion->axis != axis) {
        return false;
    }
    // Of the configured axis_value only the sign matters here: a negative value stands for one
    // direction, zero or above for the other. A configured -1 and a configured -0.3 therefore
    // behave the same.
    const bool same_direction = (axis_value < 0) == (motion->axis_value < 0);
    // In exact mode the direction is part of the identity, so a movement to the other side is no
    // match at all, rather than a match that is not pressed as below.
    if (p_exact_match && !same_direction) {
        return false;
    }
    bool pressed = false;
    float strength = 0.0f;
    float raw_strength = 0.0f;
    // A movement to the opposite side skips this block and keeps the zeros, yet the method still
    // returns true. That is how a stick thrown from -1 straight to 0.8 releases an action
    // configured for the negative side, without an event at rest in between.
    if (motion->axis_value == 0.0f || same_direction) {
        const float value = Math::abs(motion->axis_value);
        // The deadzone itself already counts as pressed: with a deadzone of 0.2, a value of 0.2 is
        // pressed although its strength works out as 0.
        pressed = value >= p_deadzone;
        if (value < p_deadzone) {
            strength = 0.0f;
        } else if (p_deadzone == 1.0f) {
            // With a deadzone of 1 the formula below would divide by zero. Only a full deflection
            // gets this far, so the strength is simply 1.
            strength = 1.0f;
        } else {
            // Stretches the travel beyond the deadzone over 0 to 1, so the strength grows from 0
            // instead of jumping at the edge. A value of 0.6 with a deadzone of 0.2 gives 0.4 /
            // 0.8 = 0.5. The clamp catches axis values beyond 1.
            strength = CLAMP((value - p_deadzone) / (1.0f - p_deadzone), 0.0f, 1.0f);
        }
        // The raw strength is the plain deflection, 0.6 in that example, and is reported even
        // inside the deadzone. Code that applies a deadzone of its own, as Input::get_vector does,
        // depends on this.
        raw_strength = value;
    }
    if (p_pressed) {
        *p_pressed = pressed;
    }
    if (p_strength) {
        *p_strength = strength;
    }
    if (p_raw_strength) {
        *p_raw_strength = raw_strength;
    }
    return true;
}

bool InputEventJoypadMotion::shortcut_match(const Ref<InputEvent> &p_event, bool p_exact_match) const {
    const InputEventJoypadMotion *motion = Object::cast_to<InputEventJoypadMotion>(p_event.ptr());
    // The amount of deflection is not looked at. In exact mode the signs must agree, with 0
    // counted as the positive side; otherwise the same axis is enough.
    return motion && motion->axis == axis && (!p_exact_match || (axis_value < 0) == (motion->axis_value < 0));
}

void InputEventJoypadMotion::_bind_methods() {
    ClassDB::bind_method("set_axis", &InputEventJoypadMotion::set_axis);
    ClassDB::bind_method("get_axis", &InputEventJoypadMotion::get_axis);
    ClassDB::bind_method("set_axis_value", &InputEventJoypadMotion::set_axis_value);
    ClassDB::bind_method("get_axis_value", &InputEventJoypadMotion::get_axis_value);
    const char *cls = "InputEventJoypadMotion";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "axis"), "set_axis", "get_axis");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "axis_value"), "set_axis_value", "get_axis_value");
}

String InputEventJoypadButton::as_text() const {
    return "InputEventJoypadButton : button_index=" + itos(button_index) + ", pressed=" + _bool_text(pressed) +
           ", pressure=" + String::num(pressure);
}

bool InputEventJoypadButton::action_match(const Ref<InputEvent> &p_event, bool p_exact_match, bool *p_pressed,
                                          float *p_strength, float *p_raw_strength, float p_deadzone) const {
    (void)p_exact_match, (void)p_deadzone;
    const InputEventJoypadButton *button = Object::cast_to<InputEventJoypadButton>(p_event.ptr());
    // Only the button index identifies a joypad button; there are no modifiers, so exact mode
    // makes no difference. The device is not compared here either.
    if (!button || button->button_index != button_index) {
        return false;
    }
    // The strengths follow the pressed flag and not the pressure, so a button pressed halfway
    // still gives 1.
    _write_digital_match(button->is_pressed(), p_pressed, p_strength, p_raw_strength);
    return true;
}

bool InputEventJoypadButton::shortcut_match(const Ref<InputEvent> &p_event, bool p_exact_match) const {
    (void)p_exact_match;
    const InputEventJoypadButton *button = Object::cast_to<InputEventJoypadButton>(p_event.ptr());
    // Press and release both match, as with the other shortcut_match methods for buttons.
    return button && button->button_index == button_index;
}

void InputEventJoypadButton::_bind_methods() {
    ClassDB::bind_method("set_button_index", &InputEventJoypadButton::set_button_index);
    ClassDB::bind_method("get_button_index", &InputEventJoypadButton::get_button_index);
    ClassDB::bind_method("set_pressure", &InputEventJoypadButton::set_pressure);
    ClassDB::bind_method("get_pressure", &InputEventJoypadButton::get_pressure);
    ClassDB::bind_method("set_pressed", &InputEventJoypadButton::set_pressed);
    const char *cls = "InputEventJoypadButton";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "button_index"), "set_button_index", "get_button_index");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "pressure"), "set_pressure", "get_pressure");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
}

// -- Touch and drag -----------------------------------------------------------------------------------

String InputEventScreenTouch::as_text() const {
    return "InputEventScreenTouch : index=" + itos(index) + ", pressed=" + _bool_text(pressed) + ", position=(" +
           _vector_text(pos) + ")";
}

Ref<InputEvent> InputEventScreenTouch::xformed_by(const Transform2D &p_xform, const Vector2 &p_local_offset) const {
    Ref<InputEventScreenTouch> event;
    event.instance();
    event->set_device(get_device());
    event->index = index;
    event->pressed = pressed;
    // Here the position is the only value that depends on the coordinate system; the index and the
    // pressed state pass through unchanged, so the receiver can still pair this touch with its
    // drags.
    event->pos = _xform_position(p_xform, pos, p_local_offset);
    return event;
}

void InputEventScreenTouch::_bind_methods() {
    ClassDB::bind_method("set_index", &InputEventScreenTouch::set_index);
    ClassDB::bind_method("get_index", &InputEventScreenTouch::get_index);
    ClassDB::bind_method("set_position", &InputEventScreenTouch::set_position);
    ClassDB::bind_method("get_position", &InputEventScreenTouch::get_position);
    ClassDB::bind_method("set_pressed", &InputEventScreenTouch::set_pressed);
    const char *cls = "InputEventScreenTouch";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "index"), "set_index", "get_index");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "position"), "set_position", "get_position");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
}

String InputEventScreenDrag::as_text() const {
    return "InputEventScreenDrag : index=" + itos(index) + ", position=(" + _vector_text(pos) + "), relative=(" +
           _vector_text(relative) + "), speed=(" + _vector_text(speed) + ")";
}

Ref<InputEvent> InputEventScreenDrag::xformed_by(const Transform2D &p_xform, const Vector2 &p_local_offset) const {
    Ref<InputEventScreenDrag> event;
    event.instance();
    event->set_device(get_device());
    event->index = index;
    event->pos = _xform_position(p_xform, pos, p_local_offset);
    // Movement and speed take only the linear part of the transform, for the same reason as in a
    // mouse motion: the translation belongs to places, not to differences.
    event->relative = p_xform.basis_xform(relative);
    event->speed = p_xform.basis_xform(speed);
    return event;
}

bool InputEventScreenDrag::accumulate(const Ref<InputEvent> &p_event) {
    const InputEventScreenDrag *drag = Object::cast_to<InputEventScreenDrag>(p_event.ptr());
    // The index keeps the fingers apart. Merging drags with different indices would join two
    // movements into one and make the position jump from one finger to the other. On false this
    // event is unchanged.
    if (!drag || drag->index != index) {
        return false;
    }
    // As with mouse motion, the newest position and speed win while the relative motion is summed:
    // steps of (2, 0) and (3, 1) leave (5, 1), the whole way since the first drag.
    pos = drag->pos;
    speed = drag->speed;
    relative += drag->relative;
    return true;
}

void InputEventScreenDrag::_bind_methods() {
    ClassDB::bind_method("set_index", &InputEventScreenDrag::set_index);
    ClassDB::bind_method("get_index", &InputEventScreenDrag::get_index);
    ClassDB::bind_method("set_position", &InputEventScreenDrag::set_position);
    ClassDB::bind_method("get_position", &InputEventScreenDrag::get_position);
    ClassDB::bind_method("set_relative", &InputEventScreenDrag::set_relative);
    ClassDB::bind_method("get_relative", &InputEventScreenDrag::get_relative);
    ClassDB::bind_method("set_speed", &InputEventScreenDrag::set_speed);
    ClassDB::bind_method("get_speed", &InputEventScreenDrag::get_speed);
    const char *cls = "InputEventScreenDrag";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "index"), "set_index", "get_index");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "position"), "set_position", "get_position");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "relative"), "set_relative", "get_relative");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "speed"), "set_speed", "get_speed");
}

// -- Actions ------------------------------------------------------------------------------------------

void InputEventAction::set_strength(float p_strength) {
    // Values outside the range are cut without an error: -0.2 becomes 0 and 1.5 becomes 1.
    strength = p_strength < 0.0f ? 0.0f : MIN(p_strength, 1.0f);
}

String InputEventAction::as_text() const {
    return "InputEventAction : action=" + String(action) + ", pressed=(" + _bool_text(pressed) + ")";
}

bool InputEventAction::action_match(const Ref<InputEvent> &p_event, bool p_exact_match, bool *p_pressed,
                                    float *p_strength, float *p_raw_strength, float p_deadzone) const {
    (void)p_exact_match, (void)p_deadzone;
    const InputEventAction *other = Object::cast_to<InputEventAction>(p_event.ptr());
    // Two action events match by name alone. InputMap is not asked, unlike in shortcut_match
    // below.
    if (!other || other->action != action) {
        return false;
    }
    // The outputs are digital: 1 for a pressed action event and 0 for a released one.
    _write_digital_match(other->pressed, p_pressed, p_strength, p_raw_strength);
    return true;
}

bool InputEventAction::shortcut_match(const Ref<InputEvent> &p_event, bool p_exact_match) const {
    (void)p_exact_match;
    // The other shortcut_match methods work from the result of a cast, but this one calls a method
    // on the event itself, so an empty Ref must be turned away first.
    if (p_event.is_null()) {
        return false;
    }
    // The incoming event is asked whether it belongs to the action, so a key, a button or any
    // other event mapped to it can trigger the shortcut. The loose match is used whatever
    // p_exact_match says, and without InputMap the answer is false with an error.
    return p_event->is_action(action, false);
}

void InputEventAction::_bind_methods() {
    ClassDB::bind_method("set_action", &InputEventAction::set_action);
    ClassDB::bind_method("get_action", &InputEventAction::get_action);
    ClassDB::bind_method("set_pressed", &InputEventAction::set_pressed);
    ClassDB::bind_method("set_strength", &InputEventAction::set_strength);
    ClassDB::bind_method("get_strength", &InputEventAction::get_strength);
    const char *cls = "InputEventAction";
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "action"), "set_action", "get_action");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
    // The range of 0 to 1 in the hint is the same one that set_strength enforces; the two should
    // be changed together.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "strength", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_strength",
                          "get_strength");
}

// -- Gestures -----------------------------------------------------------------------------------------

void InputEventGesture::_bind_methods() {
    // The position is bound here for both gesture classes, which add one value each of their own.
    ClassDB::bind_method("set_position", &InputEventGesture::set_position);
    ClassDB::bind_method("get_position", &InputEventGesture::get_position);
    ClassDB::add_property("InputEventGesture", PropertyInfo(Variant::VECTOR2, "position"), "set_position",
                          "get_position");
}

String InputEventMagnifyGesture::as_text() const {
    return "InputEventMagnifyGesture : factor=" + String::num(factor) + ", position=(" + _vector_text(get_position()) +
           ")";
}

Ref<InputEvent> InputEventMagnifyGesture::xformed_by(const Transform2D &p_xform, const Vector2 &p_local_offset) const {
    Ref<InputEventMagnifyGesture> event;
    event.instance();
    event->set_device(get_device());
    event->set_modifiers_from_event(this);
    event->set_position(_xform_position(p_xform, get_position(), p_local_offset));
    // The factor passes through unscaled: transforming the event moves where the gesture happened,
    // not how strong it was.
    event->factor = factor;
    return event;
}

void InputEventMagnifyGesture::_bind_methods() {
    ClassDB::bind_method("set_factor", &InputEventMagnifyGesture::set_factor);
    ClassDB::bind_method("get_factor", &InputEventMagnifyGesture::get_factor);
    ClassDB::add_property("InputEventMagnifyGesture", PropertyInfo(Variant::REAL, "factor"), "set_factor",
                          "get_factor");
}

String InputEventPanGesture::as_text() const {
    return "InputEventPanGesture : delta=(" + _vector_text(delta) + "), position=(" + _vector_text(get_position()) +
           ")";
}

Ref<InputEvent> InputEventPanGesture::xformed_by(const Transform2D &p_xform, const Vector2 &p_local_offset) const {
    Ref<InputEventPanGesture> event;
    event.instance();
    event->set_device(get_device());
    event->set_modifiers_from_event(this);
    event->set_position(_xform_position(p_xform, get_position(), p_local_offset));
    // The delta is copied as it stands, unlike the relative motion of mouse and drag events. Under
    // a scale of 2 a delta of (0, 1) stays (0, 1), while the position is doubled.
    event->delta = delta;
    return event;
}

void InputEventPanGesture::_bind_methods() {
    ClassDB::bind_method("set_delta", &InputEventPanGesture::set_delta);
    ClassDB::bind_method("get_delta", &InputEventPanGesture::get_delta);
    ClassDB::add_property("InputEventPanGesture", PropertyInfo(Variant::VECTOR2, "delta"), "set_delta", "get_delta");
}

// -- MIDI ---------------------------------------------------------------------------------------------

String InputEventMIDI::as_text() const {
    // Only the channel and the message are shown, so two events that differ in pitch or velocity
    // alone have the same text.
    return "InputEventMIDI : channel=(" + itos(channel) + "), message=(" + itos(message) + ")";
}

void InputEventMIDI::_bind_methods() {
    ClassDB::bind_method("set_channel", &InputEventMIDI::set_channel);
    ClassDB::bind_method("get_channel", &InputEventMIDI::get_channel);
    ClassDB::bind_method("set_message", &InputEventMIDI::set_message);
    ClassDB::bind_method("get_message", &InputEventMIDI::get_message);
    ClassDB::bind_method("set_pitch", &InputEventMIDI::set_pitch);
    ClassDB::bind_method("get_pitch", &InputEventMIDI::get_pitch);
    ClassDB::bind_method("set_velocity", &InputEventMIDI::set_velocity);
    ClassDB::bind_method("get_velocity", &InputEventMIDI::get_velocity);
    ClassDB::bind_method("set_instrument", &InputEventMIDI::set_instrument);
    ClassDB::bind_method("get_instrument", &InputEventMIDI::get_instrument);
    ClassDB::bind_method("set_pressure", &InputEventMIDI::set_pressure);
    ClassDB::bind_method("get_pressure", &InputEventMIDI::get_pressure);
    ClassDB::bind_method("set_controller_number", &InputEventMIDI::set_controller_number);
    ClassDB::bind_method("get_controller_number", &InputEventMIDI::get_controller_number);
    ClassDB::bind_method("set_controller_value", &InputEventMIDI::set_controller_value);
    ClassDB::bind_method("get_controller_value", &InputEventMIDI::get_controller_value);
    const char *cls = "InputEventMIDI";
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "channel"), "set_channel", "get_channel");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "message"), "set_message", "get_message");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "pitch"), "set_pitch", "get_pitch");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "velocity"), "set_velocity", "get_velocity");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "instrument"), "set_instrument", "get_instrument");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "pressure"), "set_pressure", "get_pressure");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "controller_number"), "set_controller_number",
                          "get_controller_number");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "controller_value"), "set_controller_value",
                          "get_controller_value");
}

// -- Registration -------------------------------------------------------------------------------------

void register_input_event_classes() {
    // Classes that serve as a base for others are registered as virtual, the concrete events with
    // register_class. Each base comes before the classes built on it; a new event class needs its
    // own line here, placed after its base.
    ClassDB::register_virtual_class<InputEvent>();
    ClassDB::register_virtual_class<InputEventWithModifiers>();
    ClassDB::register_class<InputEventKey>();
    ClassDB::register_virtual_class<InputEventMouse>();
    ClassDB::register_class<InputEventMouseButton>();
    ClassDB::register_class<InputEventMouseMotion>();
    ClassDB::register_class<InputEventJoypadButton>();
    ClassDB::register_class<InputEventJoypadMotion>();
    ClassDB::register_class<InputEventScreenDrag>();
    ClassDB::register_class<InputEventScreenTouch>();
    ClassDB::register_class<InputEventAction>();
    ClassDB::register_virtual_class<InputEventGesture>();
    ClassDB::register_class<InputEventMagnifyGesture>();
    ClassDB::register_class<InputEventPanGesture>();
    ClassDB::register_class<InputEventMIDI>();
}
