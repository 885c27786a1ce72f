#ifndef VEXEL_INPUT_EVENT_H
#define VEXEL_INPUT_EVENT_H

// Input events: one reference-counted resource per thing that happened at an input device (key,
// mouse, joypad, touch, gesture, MIDI) or per synthetic action. The platform and scripts make them,
// the input singleton delivers them, the action map matches them against the events configured in
// its actions, and viewports move them into local coordinates.
//
// Matching is always asked of the configured event (stored in an action or a shortcut) with the
// incoming event as argument; an incoming event of another class never matches. A digital event
// that matches reports strength 1.0 when pressed and 0.0 when released; joypad motion is analog and
// applies the action's deadzone. Outputs of a match are written only when it succeeds.
//
// Events belong to the main thread: their counts are atomic, their fields are not guarded.

#include "core/io/resource.h"
#include "core/math/transform_2d.h"
#include "core/math/vector2.h"
#include "core/os/keyboard.h"
#include "core/string/string_name.h"
#include "core/string/ustring.h"

// Numbers that mouse, joypad and MIDI input events carry and scripts see as global constants.
// They are part of the script API and of saved input maps: never renumber.

enum ButtonList {
    BUTTON_LEFT = 1,
    BUTTON_RIGHT = 2,
    BUTTON_MIDDLE = 3,
    BUTTON_WHEEL_UP = 4,
    BUTTON_WHEEL_DOWN = 5,
    BUTTON_WHEEL_LEFT = 6,
    BUTTON_WHEEL_RIGHT = 7,
    BUTTON_XBUTTON1 = 8,
    BUTTON_XBUTTON2 = 9,
    // Bits of a button mask: button n is bit n - 1. The wheel "buttons" have no held state.
    BUTTON_MASK_LEFT = (1 << (BUTTON_LEFT - 1)),
    BUTTON_MASK_RIGHT = (1 << (BUTTON_RIGHT - 1)),
    BUTTON_MASK_MIDDLE = (1 << (BUTTON_MIDDLE - 1)),
    BUTTON_MASK_XBUTTON1 = (1 << (BUTTON_XBUTTON1 - 1)),
    BUTTON_MASK_XBUTTON2 = (1 << (BUTTON_XBUTTON2 - 1)),
};

enum JoystickList {
    JOY_INVALID_OPTION = -1, // no button or axis

    JOY_BUTTON_0 = 0,
    JOY_BUTTON_1 = 1,
    JOY_BUTTON_2 = 2,
    JOY_BUTTON_3 = 3,
    JOY_BUTTON_4 = 4,
    JOY_BUTTON_5 = 5,
    JOY_BUTTON_6 = 6,
    JOY_BUTTON_7 = 7,
    JOY_BUTTON_8 = 8,
    JOY_BUTTON_9 = 9,
    JOY_BUTTON_10 = 10,
    JOY_BUTTON_11 = 11,
    JOY_BUTTON_12 = 12,
    JOY_BUTTON_13 = 13,
    JOY_BUTTON_14 = 14,
    JOY_BUTTON_15 = 15,
    JOY_BUTTON_16 = 16,
    JOY_BUTTON_17 = 17,
    JOY_BUTTON_18 = 18,
    JOY_BUTTON_19 = 19,
    JOY_BUTTON_20 = 20,
    JOY_BUTTON_21 = 21,
    JOY_BUTTON_22 = 22,
    JOY_BUTTON_MAX = 128, // button slots per device

    // Button names of common layouts.
    JOY_SONY_CIRCLE = JOY_BUTTON_1,
    JOY_SONY_X = JOY_BUTTON_0,
    JOY_SONY_SQUARE = JOY_BUTTON_2,
    JOY_SONY_TRIANGLE = JOY_BUTTON_3,

    JOY_XBOX_B = JOY_BUTTON_1,
    JOY_XBOX_A = JOY_BUTTON_0,
    JOY_XBOX_X = JOY_BUTTON_2,
    JOY_XBOX_Y = JOY_BUTTON_3,

    JOY_DS_A = JOY_BUTTON_1,
    JOY_DS_B = JOY_BUTTON_0,
    JOY_DS_X = JOY_BUTTON_3,
    JOY_DS_Y = JOY_BUTTON_2,

    JOY_VR_GRIP = JOY_BUTTON_2,
    JOY_VR_PAD = JOY_BUTTON_14,
    JOY_VR_TRIGGER = JOY_BUTTON_15,

    JOY_OCULUS_AX = JOY_BUTTON_7,
    JOY_OCULUS_BY = JOY_BUTTON_1,
    JOY_OCULUS_MENU = JOY_BUTTON_3,

    JOY_OPENVR_MENU = JOY_BUTTON_1,

    JOY_SELECT = JOY_BUTTON_10,
    JOY_START = JOY_BUTTON_11,
    JOY_DPAD_UP = JOY_BUTTON_12,
    JOY_DPAD_DOWN = JOY_BUTTON_13,
    JOY_DPAD_LEFT = JOY_BUTTON_14,
    JOY_DPAD_RIGHT = JOY_BUTTON_15,
    JOY_GUIDE = JOY_BUTTON_16,
    JOY_MISC1 = JOY_BUTTON_17,
    JOY_PADDLE1 = JOY_BUTTON_18,
    JOY_PADDLE2 = JOY_BUTTON_19,
    JOY_PADDLE3 = JOY_BUTTON_20,
    JOY_PADDLE4 = JOY_BUTTON_21,
    JOY_TOUCHPAD = JOY_BUTTON_22,

    JOY_L = JOY_BUTTON_4,
    JOY_L2 = JOY_BUTTON_6,
    JOY_L3 = JOY_BUTTON_8,
    JOY_R = JOY_BUTTON_5,
    JOY_R2 = JOY_BUTTON_7,
    JOY_R3 = JOY_BUTTON_9,

    JOY_AXIS_0 = 0,
    JOY_AXIS_1 = 1,
    JOY_AXIS_2 = 2,
    JOY_AXIS_3 = 3,
    JOY_AXIS_4 = 4,
    JOY_AXIS_5 = 5,
    JOY_AXIS_6 = 6,
    JOY_AXIS_7 = 7,
    JOY_AXIS_8 = 8,
    JOY_AXIS_9 = 9,
    JOY_AXIS_MAX = 10, // axis slots per device

    // Axis names of common layouts.
    JOY_ANALOG_LX = JOY_AXIS_0,
    JOY_ANALOG_LY = JOY_AXIS_1,
    JOY_ANALOG_RX = JOY_AXIS_2,
    JOY_ANALOG_RY = JOY_AXIS_3,
    JOY_ANALOG_L2 = JOY_AXIS_6,
    JOY_ANALOG_R2 = JOY_AXIS_7,

    JOY_VR_ANALOG_TRIGGER = JOY_AXIS_2,
    JOY_VR_ANALOG_GRIP = JOY_AXIS_4,

    JOY_OPENVR_TOUCHPADX = JOY_AXIS_0,
    JOY_OPENVR_TOUCHPADY = JOY_AXIS_1,
};

// MIDI status values: the upper four bits of a channel message, the whole byte of a system one.
enum MidiMessageList {
    MIDI_MESSAGE_NOTE_OFF = 0x8,
    MIDI_MESSAGE_NOTE_ON = 0x9,
    MIDI_MESSAGE_AFTERTOUCH = 0xA,
    MIDI_MESSAGE_CONTROL_CHANGE = 0xB,
    MIDI_MESSAGE_PROGRAM_CHANGE = 0xC,
    MIDI_MESSAGE_CHANNEL_PRESSURE = 0xD,
    MIDI_MESSAGE_PITCH_BEND = 0xE,
    MIDI_MESSAGE_SYSTEM_EXCLUSIVE = 0xF0,
    MIDI_MESSAGE_QUARTER_FRAME = 0xF1,
    MIDI_MESSAGE_SONG_POSITION_POINTER = 0xF2,
    MIDI_MESSAGE_SONG_SELECT = 0xF3,
    MIDI_MESSAGE_TUNE_REQUEST = 0xF6,
    MIDI_MESSAGE_TIMING_CLOCK = 0xF8,
    MIDI_MESSAGE_START = 0xFA,
    MIDI_MESSAGE_CONTINUE = 0xFB,
    MIDI_MESSAGE_STOP = 0xFC,
    MIDI_MESSAGE_ACTIVE_SENSING = 0xFE,
    MIDI_MESSAGE_SYSTEM_RESET = 0xFF,
};

class InputEvent : public Resource {
    VXCLASS(InputEvent, Resource);

    int device = 0; // -1 in a configured event: any device

protected:
    static void _bind_methods();

public:
    void set_device(int p_device) { device = p_device; }
    int get_device() const { return device; }

    // Asked of the action map with this event; an action it does not hold is reported and answers
    // false (0.0 for the strength).
    bool is_action(const StringName &p_action, bool p_exact_match = false) const;
    // Pressed by this event, and not merely repeating unless p_allow_echo.
    bool is_action_pressed(const StringName &p_action, bool p_allow_echo = false, bool p_exact_match = false) const;
    bool is_action_released(const StringName &p_action, bool p_exact_match = false) const;
    float get_action_strength(const StringName &p_action, bool p_exact_match = false) const;

    virtual bool is_pressed() const { return false; }
    virtual bool is_echo() const { return false; }
    // One line: the class name, " : ", then name=value pairs.
    virtual String as_text() const { return String(); }
    // A copy with positions moved into the frame of p_xform (this event itself for the classes that
    // carry no position). This event never changes.
    virtual Ref<InputEvent> xformed_by(const Transform2D &p_xform, const Vector2 &p_local_offset = Vector2()) const;
    // Whether p_event (the incoming event) drives the action this configured event belongs to; on a
    // match the given outputs receive its pressed state, strength and raw strength.
    virtual bool action_match(const Ref<InputEvent> &p_event, bool p_exact_match, bool *p_pressed, float *p_strength,
                              float *p_raw_strength, float p_deadzone) const;
    // Whether p_event triggers this configured shortcut.
    virtual bool shortcut_match(const Ref<InputEvent> &p_event, bool p_exact_match = true) const;
    // True for the classes that can drive actions.
    virtual bool is_action_type() const { return false; }
    // Merges the later event p_event into this one when both describe one movement; false leaves
    // this event unchanged.
    virtual bool accumulate(const Ref<InputEvent> &p_event) { return (void)p_event, false; }

    InputEvent() {}
};

class InputEventWithModifiers : public InputEvent {
    VXCLASS(InputEventWithModifiers, InputEvent);

    bool shift = false;
    bool alt = false;
    bool control = false; // also "command"
    bool meta = false;

protected:
    static void _bind_methods();

public:
    void set_shift(bool p_enabled) { shift = p_enabled; }
    bool get_shift() const { return shift; }
    void set_alt(bool p_enabled) { alt = p_enabled; }
    bool get_alt() const { return alt; }
    void set_control(bool p_enabled) { control = p_enabled; }
    bool get_control() const { return control; }
    void set_metakey(bool p_enabled) { meta = p_enabled; }
    bool get_metakey() const { return meta; }
    void set_command(bool p_enabled) { control = p_enabled; }
    bool get_command() const { return control; }

    // The KEY_MASK_* bits of the flags that are set.
    uint32_t get_modifiers_mask() const;
    // Copies the four flags of p_from.
    void set_modifiers_from_event(const InputEventWithModifiers *p_from);

    InputEventWithModifiers() {}
};

class InputEventKey : public InputEventWithModifiers {
    VXCLASS(InputEventKey, InputEventWithModifiers);

    bool pressed = false;
    uint32_t scancode = 0; // 0: the key is named by physical_scancode alone
    uint32_t physical_scancode = 0;
    uint32_t unicode = 0;
    bool echo = false;

protected:
    static void _bind_methods();

public:
    void set_pressed(bool p_pressed) { pressed = p_pressed; }
    void set_scancode(uint32_t p_scancode) { scancode = p_scancode; }
    uint32_t get_scancode() const { return scancode; }
    void set_physical_scancode(uint32_t p_scancode) { physical_scancode = p_scancode; }
    uint32_t get_physical_scancode() const { return physical_scancode; }
    void set_unicode(uint32_t p_unicode) { unicode = p_unicode; }
    uint32_t get_unicode() const { return unicode; }
    void set_echo(bool p_echo) { echo = p_echo; }

    uint32_t get_scancode_with_modifiers() const { return scancode | get_modifiers_mask(); }
    uint32_t get_physical_scancode_with_modifiers() const { return physical_scancode | get_modifiers_mask(); }

    bool is_pressed() const override { return pressed; }
    bool is_echo() const override { return echo; }
    String as_text() const override;
    bool action_match(const Ref<InputEvent> &p_event, bool p_exact_match, bool *p_pressed, float *p_strength,
                      float *p_raw_strength, float p_deadzone) const override;
    bool shortcut_match(const Ref<InputEvent> &p_event, bool p_exact_match = true) const override;
    bool is_action_type() const override { return true; }

    InputEventKey() {}
};

class InputEventMouse : public InputEventWithModifiers {
    VXCLASS(InputEventMouse, InputEventWithModifiers);

    int button_mask = 0;
    Vector2 pos;        // local: moved by xformed_by
    Vector2 global_pos; // left as it is by xformed_by

protected:
    static void _bind_methods();

public:
    void set_button_mask(int p_mask) { button_mask = p_mask; }
    int get_button_mask() const { return button_mask; }
    void set_position(const Vector2 &p_pos) { pos = p_pos; }
    Vector2 get_position() const { return pos; }
    void set_global_position(const Vector2 &p_pos) { global_pos = p_pos; }
    Vector2 get_global_position() const { return global_pos; }

    InputEventMouse() {}
};

class InputEventMouseButton : public InputEventMouse {
    VXCLASS(InputEventMouseButton, InputEventMouse);

    float factor = 1.0f;
    int button_index = 0;
    bool pressed = false;
    bool doubleclick = false;

protected:
    static void _bind_methods();

public:
    void set_factor(float p_factor) { factor = p_factor; }
    float get_factor() const { return factor; }
    void set_button_index(int p_index) { button_index = p_index; }
    int get_button_index() const { return button_index; }
    void set_pressed(bool p_pressed) { pressed = p_pressed; }
    void set_doubleclick(bool p_doubleclick) { doubleclick = p_doubleclick; }
    bool is_doubleclick() const { return doubleclick; }

    bool is_pressed() const override { return pressed; }
    String as_text() const override;
    Ref<InputEvent> xformed_by(const Transform2D &p_xform, const Vector2 &p_local_offset = Vector2()) const override;
    bool action_match(const Ref<InputEvent> &p_event, bool p_exact_match, bool *p_pressed, float *p_strength,
                      float *p_raw_strength, float p_deadzone) const override;
    bool shortcut_match(const Ref<InputEvent> &p_event, bool p_exact_match = true) const override;
    bool is_action_type() const override { return true; }

    InputEventMouseButton() {}
};

class InputEventMouseMotion : public InputEventMouse {
    VXCLASS(InputEventMouseMotion, InputEventMouse);

    Vector2 tilt;
    float pressure = 0.0f;
    Vector2 relative;
    Vector2 speed;
    bool pen_inverted = false;

protected:
    static void _bind_methods();

public:
    void set_tilt(const Vector2 &p_tilt) { tilt = p_tilt; }
    Vector2 get_tilt() const { return tilt; }
    void set_pressure(float p_pressure) { pressure = p_pressure; }
    float get_pressure() const { return pressure; }
    void set_pen_inverted(bool p_inverted) { pen_inverted = p_inverted; }
    bool get_pen_inverted() const { return pen_inverted; }
    void set_relative(const Vector2 &p_relative) { relative = p_relative; }
    Vector2 get_relative() const { return relative; }
    void set_speed(const Vector2 &p_speed) { speed = p_speed; }
    Vector2 get_speed() const { return speed; }

    String as_text() const override;
    Ref<InputEvent> xformed_by(const Transform2D &p_xform, const Vector2 &p_local_offset = Vector2()) const override;
    bool accumulate(const Ref<InputEvent> &p_event) override;

    InputEventMouseMotion() {}
};

class InputEventJoypadMotion : public InputEvent {
    VXCLASS(InputEventJoypadMotion, InputEvent);

    int axis = 0;
    float axis_value = 0.0f; // its sign gives the direction a configured event stands for

protected:
    static void _bind_methods();

public:
    void set_axis(int p_axis) { axis = p_axis; }
    int get_axis() const { return axis; }
    void set_axis_value(float p_value) { axis_value = p_value; }
    float get_axis_value() const { return axis_value; }

    bool is_pressed() const override;
    String as_text() const override;
    bool action_match(const Ref<InputEvent> &p_event, bool p_exact_match, bool *p_pressed, float *p_strength,
                      float *p_raw_strength, float p_deadzone) const override;
    bool shortcut_match(const Ref<InputEvent> &p_event, bool p_exact_match = true) const override;
    bool is_action_type() const override { return true; }

    InputEventJoypadMotion() {}
};

class InputEventJoypadButton : public InputEvent {
    VXCLASS(InputEventJoypadButton, InputEvent);

    int button_index = 0;
    bool pressed = false;
    float pressure = 0.0f;

protected:
    static void _bind_methods();

public:
    void set_button_index(int p_index) { button_index = p_index; }
    int get_button_index() const { return button_index; }
    void set_pressed(bool p_pressed) { pressed = p_pressed; }
    void set_pressure(float p_pressure) { pressure = p_pressure; }
    float get_pressure() const { return pressure; }

    bool is_pressed() const override { return pressed; }
    String as_text() const override;
    bool action_match(const Ref<InputEvent> &p_event, bool p_exact_match, bool *p_pressed, float *p_strength,
                      float *p_raw_strength, float p_deadzone) const override;
    bool shortcut_match(const Ref<InputEvent> &p_event, bool p_exact_match = true) const override;
    bool is_action_type() const override { return true; }

    InputEventJoypadButton() {}
};

class InputEventScreenTouch : public InputEvent {
    VXCLASS(InputEventScreenTouch, InputEvent);

    int index = 0;
    Vector2 pos;
    bool pressed = false;

protected:
    static void _bind_methods();

public:
    void set_index(int p_index) { index = p_index; }
    int get_index() const { return index; }
    void set_position(const Vector2 &p_pos) { pos = p_pos; }
    Vector2 get_position() const { return pos; }
    void set_pressed(bool p_pressed) { pressed = p_pressed; }

    bool is_pressed() const override { return pressed; }
    String as_text() const override;
    Ref<InputEvent> xformed_by(const Transform2D &p_xform, const Vector2 &p_local_offset = Vector2()) const override;

    InputEventScreenTouch() {}
};

class InputEventScreenDrag : public InputEvent {
    VXCLASS(InputEventScreenDrag, InputEvent);

    int index = 0;
    Vector2 pos;
    Vector2 relative;
    Vector2 speed;

protected:
    static void _bind_methods();

public:
    void set_index(int p_index) { index = p_index; }
    int get_index() const { return index; }
    void set_position(const Vector2 &p_pos) { pos = p_pos; }
    Vector2 get_position() const { return pos; }
    void set_relative(const Vector2 &p_relative) { relative = p_relative; }
    Vector2 get_relative() const { return relative; }
    void set_speed(const Vector2 &p_speed) { speed = p_speed; }
    Vector2 get_speed() const { return speed; }

    String as_text() const override;
    Ref<InputEvent> xformed_by(const Transform2D &p_xform, const Vector2 &p_local_offset = Vector2()) const override;
    bool accumulate(const Ref<InputEvent> &p_event) override;

    InputEventScreenDrag() {}
};

// Presses or releases an action by name, with no device event behind it. The action map answers
// it by name alone.
class InputEventAction : public InputEvent {
    VXCLASS(InputEventAction, InputEvent);

    StringName action;
    bool pressed = false;
    float strength = 1.0f; // within 0.0 to 1.0

protected:
    static void _bind_methods();

public:
    void set_action(const StringName &p_action) { action = p_action; }
    StringName get_action() const { return action; }
    void set_pressed(bool p_pressed) { pressed = p_pressed; }
    // Values outside 0.0 to 1.0 are held to the nearest end.
    void set_strength(float p_strength);
    float get_strength() const { return strength; }

    bool is_pressed() const override { return pressed; }
    String as_text() const override;
    bool action_match(const Ref<InputEvent> &p_event, bool p_exact_match, bool *p_pressed, float *p_strength,
                      float *p_raw_strength, float p_deadzone) const override;
    bool shortcut_match(const Ref<InputEvent> &p_event, bool p_exact_match = true) const override;
    bool is_action_type() const override { return true; }
    virtual bool matches_action_name(const StringName &p_action) const { return action == p_action; }

    InputEventAction() {}
};

class InputEventGesture : public InputEventWithModifiers {
    VXCLASS(InputEventGesture, InputEventWithModifiers);

    Vector2 pos;

protected:
    static void _bind_methods();

public:
    void set_position(const Vector2 &p_pos) { pos = p_pos; }
    Vector2 get_position() const { return pos; }

    InputEventGesture() {}
};

class InputEventMagnifyGesture : public InputEventGesture {
    VXCLASS(InputEventMagnifyGesture, InputEventGesture);

    float factor = 1.0f;

protected:
    static void _bind_methods();

public:
    void set_factor(float p_factor) { factor = p_factor; }
    float get_factor() const { return factor; }

    String as_text() const override;
    Ref<InputEvent> xformed_by(const Transform2D &p_xform, const Vector2 &p_local_offset = Vector2()) const override;

    InputEventMagnifyGesture() {}
};

class InputEventPanGesture : public InputEventGesture {
    VXCLASS(InputEventPanGesture, InputEventGesture);

    Vector2 delta;

protected:
    static void _bind_methods();

public:
    void set_delta(const Vector2 &p_delta) { delta = p_delta; }
    Vector2 get_delta() const { return delta; }

    String as_text() const override;
    Ref<InputEvent> xformed_by(const Transform2D &p_xform, const Vector2 &p_local_offset = Vector2()) const override;

    InputEventPanGesture() {}
};

class InputEventMIDI : public InputEvent {
    VXCLASS(InputEventMIDI, InputEvent);

    int channel = 0;
    int message = 0; // a MidiMessageList value
    int pitch = 0;
    int velocity = 0;
    int instrument = 0;
    int pressure = 0;
    int controller_number = 0;
    int controller_value = 0;

protected:
    static void _bind_methods();

public:
    void set_channel(int p_value) { channel = p_value; }
    int get_channel() const { return channel; }
    void set_message(int p_value) { message = p_value; }
    int get_message() const { return message; }
    void set_pitch(int p_value) { pitch = p_value; }
    int get_pitch() const { return pitch; }
    void set_velocity(int p_value) { velocity = p_value; }
    int get_velocity() const { return velocity; }
    void set_instrument(int p_value) { instrument = p_value; }
    int get_instrument() const { return instrument; }
    void set_pressure(int p_value) { pressure = p_value; }
    int get_pressure() const { return pressure; }
    void set_controller_number(int p_value) { controller_number = p_value; }
    int get_controller_number() const { return controller_number; }
    void set_controller_value(int p_value) { controller_value = p_value; }
    int get_controller_value() const { return controller_value; }

    String as_text() const override;

    InputEventMIDI() {}
};

// Registers the event classes, in their fixed order, with the class database.
void register_input_event_classes();

#endif // VEXEL_INPUT_EVENT_H
