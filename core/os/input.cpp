/*
 * Turns action strengths into axis and vector values, forwards the mouse mode to the OS and
 * registers the Input interface with ClassDB for scripts. The combining queries keep no state:
 * they read strengths through virtual getters, so the numbers come from the subclass behind the
 * object. The constructor publishes the instance that get_singleton returns, so one must exist
 * before callers ask for it.
 */
#include "core/os/input.h"

#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "core/os/input_map.h"
#include "core/os/os.h"

Input *Input::singleton = nullptr;

void Input::set_mouse_mode(MouseMode p_mode) {
    // Scripts can pass any integer, so the range is checked before the OS sees it. The 4 counts
    // the MouseMode values and has to grow with the enum.
    ERR_FAIL_INDEX((int)p_mode, 4);
    OS::get_singleton()->set_mouse_mode(p_mode);
}

Input::MouseMode Input::get_mouse_mode() const {
    // No copy of the mode is kept here. The cast goes by number, so the OS values must keep the
    // order of MouseMode.
    return (MouseMode)OS::get_singleton()->get_mouse_mode();
}

// Uses the processed strengths, not the raw ones get_vector takes. Strengths of 0.75 positive and
// 0.25 negative give 0.5, and equal strengths cancel to 0.
float Input::get_axis(const StringName &p_negative_action, const StringName &p_positive_action) const {
    return get_action_strength(p_positive_action) - get_action_strength(p_negative_action);
}

Vector2 Input::get_vector(const StringName &p_negative_x, const StringName &p_positive_x,
                          const StringName &p_negative_y, const StringName &p_positive_y, float p_deadzone) const {
    Vector2 vector;
    // Raw strengths are needed because the deadzone is applied below to the combined length.
    // Strengths already cut per action would lose the deadzone twice.
    vector.y = get_action_raw_strength(p_positive_y) - get_action_raw_strength(p_negative_y);
    vector.x = get_action_raw_strength(p_positive_x) - get_action_raw_strength(p_negative_x);

    float deadzone = p_deadzone;
    // InputMap is needed only when the caller gives no deadzone; without it the result is a zero
    // vector and an error.
    if (deadzone < 0.0f) {
        InputMap *map = InputMap::get_singleton();
        ERR_FAIL_NULL_V_MSG(map, Vector2(), "The InputMap singleton must exist to read deadzones.");
        // Deadzones of 0.2, 0.2, 0.4 and 0.4 sum to 1.2, so the mean is 0.3.
        deadzone = 0.25f * (((map->action_get_deadzone(p_positive_x) + map->action_get_deadzone(p_negative_x)) +
                             map->action_get_deadzone(p_positive_y)) +
                            map->action_get_deadzone(p_negative_y));
    }

    const float length = Math::sqrt(vector.x * vector.x + vector.y * vector.y);
    // Equality is included, so with a deadzone of 0 a zero vector leaves here and does not reach
    // the division by length.
    if (length <= deadzone) {
        return Vector2();
    }
    // Two full axes give (1, 1) with length 1.414, which becomes about (0.707, 0.707). With a
    // deadzone of 1 or more, every length that got past the test above leaves here, so 1 -
    // deadzone below stays above zero.
    if (length > 1.0f) {
        return Vector2(vector.x / length, vector.y / length);
    }
    // The length is mapped from deadzone..1 onto 0..1, the direction kept.
    const float scale = ((length - deadzone) / (1.0f - deadzone)) / length;
    // For (0.3, 0.4) and a deadzone of 0.2 the length is 0.5, the mapped length 0.3 / 0.8 = 0.375
    // and the scale 0.75, giving (0.225, 0.3).
    return Vector2(vector.x * scale, vector.y * scale);
}

// The script name is the enumerator's own spelling, taken with #.
#define BIND_INPUT_CONSTANT(m_constant)                                                                                \
    ClassDB::bind_integer_constant(get_class_static(), StringName(), #m_constant, m_constant)

void Input::_bind_methods() {
    ClassDB::bind_method("is_key_pressed", &Input::is_key_pressed);
    ClassDB::bind_method("is_physical_key_pressed", &Input::is_physical_key_pressed);
    ClassDB::bind_method("is_mouse_button_pressed", &Input::is_mouse_button_pressed);
    ClassDB::bind_method("is_joy_button_pressed", &Input::is_joy_button_pressed);
    // Values after the method pointer are defaults for the trailing parameters. They repeat those
    // of the class declaration by hand, so both places must change together.
    ClassDB::bind_method("is_action_pressed", &Input::is_action_pressed, false);
    ClassDB::bind_method("is_action_just_pressed", &Input::is_action_just_pressed, false);
    ClassDB::bind_method("is_action_just_released", &Input::is_action_just_released, false);
    ClassDB::bind_method("get_action_strength", &Input::get_action_strength, false);
    ClassDB::bind_method("get_action_raw_strength", &Input::get_action_raw_strength, false);
    ClassDB::bind_method("get_axis", &Input::get_axis);
    ClassDB::bind_method("get_vector", &Input::get_vector, -1.0f);
    ClassDB::bind_method("add_joy_mapping", &Input::add_joy_mapping, false);
    ClassDB::bind_method("remove_joy_mapping", &Input::remove_joy_mapping);
    ClassDB::bind_method("joy_connection_changed", &Input::joy_connection_changed);
    ClassDB::bind_method("is_joy_known", &Input::is_joy_known);
    ClassDB::bind_method("get_joy_axis", &Input::get_joy_axis);
    ClassDB::bind_method("get_joy_name", &Input::get_joy_name);
    ClassDB::bind_method("get_joy_guid", &Input::get_joy_guid);
    ClassDB::bind_method("get_connected_joypads", &Input::get_connected_joypads);
    ClassDB::bind_method("get_joy_vibration_strength", &Input::get_joy_vibration_strength);
    ClassDB::bind_method("get_joy_vibration_duration", &Input::get_joy_vibration_duration);
    ClassDB::bind_method("get_joy_button_string", &Input::get_joy_button_string);
    ClassDB::bind_method("get_joy_button_index_from_string", &Input::get_joy_button_index_from_string);
    ClassDB::bind_method("get_joy_axis_string", &Input::get_joy_axis_string);
    ClassDB::bind_method("get_joy_axis_index_from_string", &Input::get_joy_axis_index_from_string);
    ClassDB::bind_method("start_joy_vibration", &Input::start_joy_vibration, 0);
    ClassDB::bind_method("stop_joy_vibration", &Input::stop_joy_vibration);
    ClassDB::bind_method("vibrate_handheld", &Input::vibrate_handheld, 500);
    ClassDB::bind_method("get_gravity", &Input::get_gravity);
    ClassDB::bind_method("get_accelerometer", &Input::get_accelerometer);
    ClassDB::bind_method("get_magnetometer", &Input::get_magnetometer);
    ClassDB::bind_method("get_gyroscope", &Input::get_gyroscope);
    ClassDB::bind_method("set_gravity", &Input::set_gravity);
    ClassDB::bind_method("set_accelerometer", &Input::set_accelerometer);
    ClassDB::bind_method("set_magnetometer", &Input::set_magnetometer);
    ClassDB::bind_method("set_gyroscope", &Input::set_gyroscope);
    ClassDB::bind_method("get_last_mouse_speed", &Input::get_last_mouse_speed);
    ClassDB::bind_method("get_mouse_button_mask", &Input::get_mouse_button_mask);
    ClassDB::bind_method("set_mouse_mode", &Input::set_mouse_mode);
    ClassDB::bind_method("get_mouse_mode", &Input::get_mouse_mode);
    ClassDB::bind_method("warp_mouse_position", &Input::warp_mouse_position);
    ClassDB::bind_method("action_press", &Input::action_press, 1.0f);
    ClassDB::bind_method("action_release", &Input::action_release);
    ClassDB::bind_method("set_default_cursor_shape", &Input::set_default_cursor_shape, CURSOR_ARROW);
    ClassDB::bind_method("get_current_cursor_shape", &Input::get_current_cursor_shape);
    ClassDB::bind_method("set_custom_mouse_cursor", &Input::set_custom_mouse_cursor, CURSOR_ARROW, Vector2());
    ClassDB::bind_method("parse_input_event", &Input::parse_input_event);
    ClassDB::bind_method("set_use_accumulated_input", &Input::set_use_accumulated_input);
    ClassDB::bind_method("is_using_accumulated_input", &Input::is_using_accumulated_input);
    ClassDB::bind_method("flush_buffered_events", &Input::flush_buffered_events);

    ClassDB::add_property("Input", PropertyInfo(Variant::INT, "mouse_mode"), "set_mouse_mode", "get_mouse_mode");
    ClassDB::add_property("Input", PropertyInfo(Variant::BOOL, "use_accumulated_input"), "set_use_accumulated_input",
                          "is_using_accumulated_input");

    BIND_INPUT_CONSTANT(MOUSE_MODE_VISIBLE);
    BIND_INPUT_CONSTANT(MOUSE_MODE_HIDDEN);
    BIND_INPUT_CONSTANT(MOUSE_MODE_CAPTURED);
    BIND_INPUT_CONSTANT(MOUSE_MODE_CONFINED);

    BIND_INPUT_CONSTANT(CURSOR_ARROW);
    BIND_INPUT_CONSTANT(CURSOR_IBEAM);
    BIND_INPUT_CONSTANT(CURSOR_POINTING_HAND);
    BIND_INPUT_CONSTANT(CURSOR_CROSS);
    BIND_INPUT_CONSTANT(CURSOR_WAIT);
    BIND_INPUT_CONSTANT(CURSOR_BUSY);
    BIND_INPUT_CONSTANT(CURSOR_DRAG);
    BIND_INPUT_CONSTANT(CURSOR_CAN_DROP);
    BIND_INPUT_CONSTANT(CURSOR_FORBIDDEN);
    BIND_INPUT_CONSTANT(CURSOR_VSIZE);
    BIND_INPUT_CONSTANT(CURSOR_HSIZE);
    BIND_INPUT_CONSTANT(CURSOR_BDIAGSIZE);
    BIND_INPUT_CONSTANT(CURSOR_FDIAGSIZE);
    BIND_INPUT_CONSTANT(CURSOR_MOVE);
    BIND_INPUT_CONSTANT(CURSOR_VSPLIT);
    BIND_INPUT_CONSTANT(CURSOR_HSPLIT);
    BIND_INPUT_CONSTANT(CURSOR_HELP);

    // The signal shares its name with a method bound above but carries only the device and its
    // state, not the name and guid the method takes.
    ClassDB::add_signal("Input", MethodInfo("joy_connection_changed", PropertyInfo(Variant::INT, "device"),
                                            PropertyInfo(Variant::BOOL, "connected")));
}

Input::Input() {
    singleton = this;
}

Input::~Input() {
    // Only the instance still published clears the pointer, so destroying an older one does not
    // unpublish its successor.
    if (singleton == this) {
        singleton = nullptr;
    }
}
