#ifndef VEXEL_INPUT_DEFAULT_H
#define VEXEL_INPUT_DEFAULT_H

// InputDefault: the input handler, the one implementation of the Input singleton. It holds the
// state of keys, mouse buttons, touch points, joypads, motion sensors and the project's actions;
// every input event passes through parse_input_event on its way to the main loop. It also keeps
// the controller mapping database (lines in the game-controller mapping format) and translates
// raw joypad input through it.
//
// The headless OS makes it during initialisation and deletes it when it finalises.
//
// Threads: one recursive state lock guards the key sets, joypads, sensors, the mapping database
// while a line is parsed, and event dispatch, which calls the main loop with the lock held (so the
// code that handles an event may call back in). The action queries, action_press/release, the
// mouse getters and the flags take no lock: they belong to the main thread, which also dispatches.

#include "core/os/input.h"
#include "core/os/main_loop.h"
#include "core/os/mutex.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "core/templates/vector.h"

class InputDefault : public Input {
    VXCLASS(InputDefault, Input);

public:
    enum HatMask {
        HAT_MASK_CENTER = 0,
        HAT_MASK_UP = 1,
        HAT_MASK_RIGHT = 2,
        HAT_MASK_DOWN = 4,
        HAT_MASK_LEFT = 8,
    };

    enum JoyType {
        TYPE_BUTTON,
        TYPE_AXIS,
        TYPE_HAT,
        TYPE_MAX,
    };

    enum JoyAxisRange {
        NEGATIVE_HALF_AXIS = -1,
        FULL_AXIS = 0,
        POSITIVE_HALF_AXIS = 1,
    };

    struct JoyMappingBinding {
        int input_type = TYPE_BUTTON;
        int input_index = 0;
        int input_range_or_hat_mask = 0; // the axis half, or the hat's direction mask
        bool input_invert = false;
        int output_type = TYPE_BUTTON;
        int output_index = 0;
        int output_range = FULL_AXIS;
    };

    struct JoyMapping {
        String uid; // the line's first field, as written
        String name;
        Vector<JoyMappingBinding> bindings;
    };

    // Estimates a pointer's speed from its relative motions over short reference frames.
    struct SpeedTracker {
        uint64_t last_tick = 0;
        Vector2 speed;
        Vector2 accum;
        float accum_t = 0.0f;
        float min_ref_frame = 0.1f;
        float max_ref_frame = 0.3f;

        void update(const Vector2 &p_delta_p);
        void reset();
        SpeedTracker();
    };

private:
    struct ActionState {
        uint64_t physics_frame = 0;
        uint64_t idle_frame = 0;
        bool pressed = false;
        bool exact = false; // the event that last changed the state matched exactly
        float strength = 0.0f;
        float raw_strength = 0.0f;
    };

    struct Joypad {
        StringName name;
        StringName uid;
        bool connected = false;
        bool last_buttons[JOY_BUTTON_MAX] = {};
        float last_axis[JOY_AXIS_MAX] = {};
        int mapping = -1; // position in map_db; -1 for none
    };

    struct VibrationInfo {
        float weak_magnitude = 0.0f;
        float strong_magnitude = 0.0f;
        float duration = 0.0f; // seconds
        uint64_t timestamp = 0;
    };

    Mutex _lock;

    int mouse_button_mask = 0;
    Set<int> physical_keys_pressed;
    Set<int> keys_pressed;
    Set<int> joy_buttons_pressed; // joypad keys (see _combine_device)
    Map<int, float> _joy_axis;    // joypad key -> value
    Vector3 gravity;
    Vector3 accelerometer;
    Vector3 magnetometer;
    Vector3 gyroscope;
    Vector2 mouse_pos;
    MainLoop *main_loop = nullptr; // not owned
    Map<StringName, ActionState> action_state;
    bool emulate_touch_from_mouse = false;
    bool emulate_mouse_from_touch = false;
    int mouse_from_touch_index = -1;
    SpeedTracker mouse_speed_track;
    Map<int, SpeedTracker> touch_speed_track;
    Map<int, Joypad> joy_names;
    CursorShape default_shape = CURSOR_ARROW;
    Vector<JoyMapping> map_db;
    List<Ref<InputEvent>> buffered_events;
    bool use_input_buffering = false;
    bool use_accumulated_input = true;
    Map<int, VibrationInfo> joy_vibration;

    // The joypad key of a device's button or axis.
    static int _combine_device(int p_value, int p_device);

    void _parse_input_event_impl(const Ref<InputEvent> &p_event, bool p_is_emulated);
    void _button_event(int p_device, int p_index, bool p_pressed);
    void _axis_event(int p_device, int p_axis, float p_value);
    // The action state of p_action, made zeroed when it has none.
    ActionState &_action_state(const StringName &p_action);
    // Reports an action the map does not hold; false when it was reported.
    bool _check_action(const StringName &p_action) const;
    const ActionState *_find_action_state(const StringName &p_action, bool p_exact) const;

    void _get_mapped_button_event(const JoyMapping &p_mapping, int p_device, int p_button, bool p_pressed);
    void _get_mapped_axis_event(const JoyMapping &p_mapping, int p_device, int p_axis, float p_value);

public:
    bool is_key_pressed(int p_scancode) const override;
    bool is_physical_key_pressed(int p_scancode) const override;
    bool is_mouse_button_pressed(int p_button) const override;
    bool is_joy_button_pressed(int p_device, int p_button) const override;
    bool is_action_pressed(const StringName &p_action, bool p_exact = false) const override;
    bool is_action_just_pressed(const StringName &p_action, bool p_exact = false) const override;
    bool is_action_just_released(const StringName &p_action, bool p_exact = false) const override;
    float get_action_strength(const StringName &p_action, bool p_exact = false) const override;
    float get_action_raw_strength(const StringName &p_action, bool p_exact = false) const override;

    float get_joy_axis(int p_device, int p_axis) const override;
    String get_joy_name(int p_idx) override;
    Array get_connected_joypads() override;
    void joy_connection_changed(int p_idx, bool p_connected, String p_name, String p_guid = "") override;
    void add_joy_mapping(String p_mapping, bool p_update_existing = false) override;
    void remove_joy_mapping(String p_guid) override;
    bool is_joy_known(int p_device) override;
    String get_joy_guid(int p_device) const override;
    Vector2 get_joy_vibration_strength(int p_device) override;
    float get_joy_vibration_duration(int p_device) override;
    uint64_t get_joy_vibration_timestamp(int p_device) override;
    void start_joy_vibration(int p_device, float p_weak_magnitude, float p_strong_magnitude,
                             float p_duration = 0) override;
    void stop_joy_vibration(int p_device) override;
    void vibrate_handheld(int p_duration_ms = 500) override;

    Point2 get_mouse_position() const override { return mouse_pos; }
    Point2 get_last_mouse_speed() const override { return mouse_speed_track.speed; }
    int get_mouse_button_mask() const override { return mouse_button_mask; }
    void warp_mouse_position(const Vector2 &p_to) override;
    Point2i warp_mouse_motion(const Ref<InputEventMouseMotion> &p_motion, const Rect2 &p_rect) override;

    Vector3 get_gravity() const override;
    Vector3 get_accelerometer() const override;
    Vector3 get_magnetometer() const override;
    Vector3 get_gyroscope() const override;
    void set_gravity(const Vector3 &p_gravity) override;
    void set_accelerometer(const Vector3 &p_accel) override;
    void set_magnetometer(const Vector3 &p_magnetometer) override;
    void set_gyroscope(const Vector3 &p_gyroscope) override;

    void action_press(const StringName &p_action, float p_strength = 1.0f) override;
    void action_release(const StringName &p_action) override;

    bool is_emulating_touch_from_mouse() const override { return emulate_touch_from_mouse; }
    bool is_emulating_mouse_from_touch() const override { return emulate_mouse_from_touch; }
    CursorShape get_default_cursor_shape() const override { return default_shape; }
    // A change feeds a motion event at the mouse position, so whatever shows the cursor sees it.
    void set_default_cursor_shape(CursorShape p_shape) override;
    CursorShape get_current_cursor_shape() const override;
    void set_custom_mouse_cursor(const Ref<Resource> &p_cursor, CursorShape p_shape = CURSOR_ARROW,
                                 const Vector2 &p_hotspot = Vector2()) override;

    String get_joy_button_string(int p_button) override;
    String get_joy_axis_string(int p_axis) override;
    int get_joy_button_index_from_string(String p_button) override;
    int get_joy_axis_index_from_string(String p_axis) override;

    // Accumulates the event into the last pending one, buffers it, or processes it now.
    void parse_input_event(const Ref<InputEvent> &p_event) override;
    void flush_buffered_events() override;
    bool is_using_input_buffering() override { return use_input_buffering; }
    void set_use_input_buffering(bool p_enable) override { use_input_buffering = p_enable; }
    bool is_using_accumulated_input() override { return use_accumulated_input; }
    void set_use_accumulated_input(bool p_enable) override { use_accumulated_input = p_enable; }

    // Flushes, then forgets held keys, joypad buttons and axes and releases every pressed action.
    void release_pressed_events();
    // Releases the mouse button that touch emulation holds down.
    void release_touch_mouse();

    void set_main_loop(MainLoop *p_main_loop) { main_loop = p_main_loop; }
    void set_emulate_touch_from_mouse(bool p_emulate) { emulate_touch_from_mouse = p_emulate; }
    void set_emulate_mouse_from_touch(bool p_emulate) { emulate_mouse_from_touch = p_emulate; }
    void set_joy_axis_value(int p_device, int p_axis, float p_value);

    // Raw joypad input, translated through the device's mapping when it has one.
    void joy_button(int p_device, int p_button, bool p_pressed) override;
    void joy_axis(int p_device, int p_axis, float p_value) override;
    void send_joy_button_event(int p_device, int p_button, bool p_pressed);
    void send_joy_axis_event(int p_device, int p_axis, float p_value);

    // Parses one mapping line and appends its entry; malformed fields are reported and skipped.
    void parse_mapping(String p_mapping);
    int get_mapping_count() const { return map_db.size(); }
    // A copy of entry p_index of the database (an empty entry, reported, outside it).
    JoyMapping get_mapping(int p_index) const;
    // The database position the device's mapping names; -1 for none or an unknown device.
    int get_joy_mapping_index(int p_device) const;

    InputDefault();
    ~InputDefault() override;
};

#endif // VEXEL_INPUT_DEFAULT_H
