/*
 * Turns platform input into state that callers poll and events that the main loop receives. Events
 * enter through parse_input_event, which processes them at once or queues them for
 * flush_buffered_events; _parse_input_event_impl updates keys, buttons, axes and actions and
 * passes the event on. Raw joypad input enters through joy_button and joy_axis, is translated by
 * the device's entry in map_db and comes back as ordinary joypad events. Locked functions call
 * each other, so the lock has to be recursive, and handlers can run while it is held. Joypad
 * records refer to map_db by position, so removing entries means renumbering them.
 */
#include "main/input_default.h"

// Sections: speed tracking; life; state queries; action queries; sensors, mouse and cursor; event
// dispatch and emulation; joypads and vibration; the mapping database and joypad names.

#include "core/config/engine.h"
#include "core/math/math_funcs.h"
#include "core/os/input_map.h"
#include "core/os/os.h"
#include "core/variant/variant.h"

namespace {

// Indexed by joypad button number, so the order matters. If JOY_BUTTON_MAX is larger than the
// list, the remaining slots are null, which is why the functions that read the table test for a
// null name.
const char *const JOY_BUTTON_NAMES[JOY_BUTTON_MAX] = {"Face Button Bottom",
                                                      "Face Button Right",
                                                      "Face Button Left",
                                                      "Face Button Top",
                                                      "L",
                                                      "R",
                                                      "L2",
                                                      "R2",
                                                      "L3",
                                                      "R3",
                                                      "Select",
                                                      "Start",
                                                      "DPAD Up",
                                                      "DPAD Down",
                                                      "DPAD Left",
                                                      "DPAD Right",
                                                      "Guide",
                                                      "Misc 1",
                                                      "Paddle 1",
                                                      "Paddle 2",
                                                      "Paddle 3",
                                                      "Paddle 4",
                                                      "Touchpad"};

// Indexed by axis number. The triggers have the same positions, 6 and 7, in the button table, and
// the mapping code passes JOY_L2 and JOY_R2 as button and axis index alike.
const char *const JOY_AXIS_NAMES[JOY_AXIS_MAX] = {
    "Left Stick X", "Left Stick Y", "Right Stick X", "Right Stick Y", "", "", "L2", "R2", "", ""};

// Output names of a mapping line, by the engine's button and axis index.
const char *const MAPPING_BUTTON_NAMES[] = {
    "a",         "b",          "x",       "y",       "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "leftstick", "rightstick", "back",    "start",   "dpup",         "dpdown",        "dpleft",      "dpright",
    "guide",     "misc1",      "paddle1", "paddle2", "paddle3",      "paddle4",       "touchpad"};
// Only the sticks are listed. A trigger name resolves to a button index through the table above,
// and the mapped event functions add the axis event themselves.
const char *const MAPPING_AXIS_NAMES[] = {"leftx", "lefty", "rightx", "righty"};

int _find_name(const char *const *p_names, int p_count, const String &p_name) {
    for (int i = 0; i < p_count; i++) {
        if (p_name == p_names[i]) {
            return i;
        }
    }
    return JOY_INVALID_OPTION;
}

// The raw index of a binding's input: decimal digits only, below p_limit; -1 otherwise. The
// string's own integer reading would skip stray characters and overflow on long digit runs.
int _parse_raw_index(const String &p_digits, int p_limit) {
    // Three digits at most keep the value below 1000, so it cannot overflow. Refusing an empty
    // string rejects an input such as "+b", which has no number.
    if (p_digits.empty() || p_digits.length() > 3) {
        return -1;
    }
    int value = 0;
    for (int i = 0; i < p_digits.length(); i++) {
        const CharType c = p_digits[i];
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (int)(c - '0');
    }
    return value < p_limit ? value : -1;
}

// Two lower-case hexadecimal digits of the lowest byte of each of the first 16 characters.
String _uid_from_name(const String &p_name) {
    // Example: "Pad" gives "506164", two digits per character, so at most 32 in total.
    static const char HEX[] = "0123456789abcdef";
    String uid;
    const int count = MIN(p_name.length(), 16);
    for (int i = 0; i < count; i++) {
        const unsigned int byte = (unsigned int)p_name[i] & 0xFF;
        uid += String::chr((CharType)HEX[byte >> 4]);
        uid += String::chr((CharType)HEX[byte & 0xF]);
    }
    return uid;
}

} // namespace

// -- Speed tracking -----------------------------------------------------------------------------------

InputDefault::SpeedTracker::SpeedTracker() {
    last_tick = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
}

void InputDefault::SpeedTracker::update(const Vector2 &p_delta_p) {
    const uint64_t tick = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : last_tick;
    const uint32_t tdiff = (uint32_t)(tick - last_tick);
    const float delta_t = (float)(tdiff / 1000000.0);
    last_tick = tick;

    accum += p_delta_p;
    accum_t += delta_t;
    // Limits the loop below after a long pause: the collected motion is spread over ten
    // max_ref_frame at most, not over the whole pause.
    if (accum_t > max_ref_frame * 10) {
        accum_t = max_ref_frame * 10;
    }
    // Cuts the collected motion into slices of min_ref_frame, each taking its share by time: with
    // accum_t at three slices, the first takes a third of accum, the next half of the rest, the
    // last all that remains. Time short of one slice waits, with its motion, for the next call.
    while (accum_t >= min_ref_frame) {
        const float slice_t = min_ref_frame / accum_t;
        const Vector2 slice = accum * slice_t;
        accum = accum - slice;
        accum_t -= min_ref_frame;
        const Vector2 slice_speed = slice / min_ref_frame;
        // Moves towards the slice's speed but keeps min_ref_frame / max_ref_frame of the old one.
        // If that ratio were 0.5, a jump from 0 to 100 would read 50, then 75.
        speed = slice_speed + (speed - slice_speed) * (min_ref_frame / max_ref_frame);
    }
}

void InputDefault::SpeedTracker::reset() {
    // Restarts the clock, so the time before a touch does not dilute the speed of its first
    // movement.
    last_tick = OS::get_singleton() ? OS::get_singleton()->get_ticks_usec() : 0;
    speed = Vector2();
    accum_t = 0.0f;
}

// -- Life ---------------------------------------------------------------------------------------------

InputDefault::InputDefault() {
    // The variable holds the same text that parse_mapping takes, one entry per line. These entries
    // come first in map_db, so entries added later for the same uid win in joy_connection_changed.
    const String env_mapping =
        OS::get_singleton() ? OS::get_singleton()->get_environment("SDL_GAMECONTROLLERCONFIG") : String();
    if (!env_mapping.empty()) {
        const Vector<String> entries = env_mapping.split("\n");
        for (int i = 0; i < entries.size(); i++) {
            if (entries[i].empty()) {
                continue;
            }
            parse_mapping(entries[i]);
        }
    }
}

InputDefault::~InputDefault() {
    // Pending events are dropped unprocessed; nothing is sent and the main loop is not told.
}

// -- State queries ------------------------------------------------------------------------------------

int InputDefault::_combine_device(int p_value, int p_device) {
    // Packs device and index into one key: device 1, button 3 becomes 0x100003. The index must lie
    // between 0 and 0xFFFFF, or it spills into the device bits. The unsigned cast lets device -1
    // be shifted, and only the low 12 bits of a device survive.
    return (int)((uint32_t)p_device << 20) | p_value;
}

bool InputDefault::is_key_pressed(int p_scancode) const {
    MutexLock lock(_lock);
    return keys_pressed.has(p_scancode);
}

bool InputDefault::is_physical_key_pressed(int p_scancode) const {
    MutexLock lock(_lock);
    return physical_keys_pressed.has(p_scancode);
}

bool InputDefault::is_mouse_button_pressed(int p_button) const {
    // Button 1 is bit 0. The modulo keeps the shift count below 32: button 0 tests bit 31 instead
    // of shifting by -1. The dispatcher sets the bits with the same formula.
    return (mouse_button_mask & (1u << ((uint32_t)(p_button - 1) % 32))) != 0;
}

bool InputDefault::is_joy_button_pressed(int p_device, int p_button) const {
    MutexLock lock(_lock);
    return joy_buttons_pressed.has(_combine_device(p_button, p_device));
}

float InputDefault::get_joy_axis(int p_device, int p_axis) const {
    MutexLock lock(_lock);
    const Map<int, float>::Element *E = _joy_axis.find(_combine_device(p_axis, p_device));
    return E ? E->value() : 0.0f;
}

void InputDefault::set_joy_axis_value(int p_device, int p_axis, float p_value) {
    // Only stores the value for get_joy_axis; no event is sent. The dispatcher calls this while
    // parse_input_event already holds the lock.
    MutexLock lock(_lock);
    _joy_axis[_combine_device(p_axis, p_device)] = p_value;
}

// -- Action queries -----------------------------------------------------------------------------------

bool InputDefault::_check_action(const StringName &p_action) const {
    InputMap *map = InputMap::get_singleton();
    ERR_FAIL_NULL_V_MSG(map, false, "The InputMap singleton must exist to query actions.");
    ERR_FAIL_COND_V_MSG(!InputMap::get_singleton()->has_action(p_action), false,
                        InputMap::get_singleton()->missing_action_message(p_action));
    return true;
}

// Shared lookup of the action queries. Null means an unknown action, one with no state yet or,
// with p_exact, a state not marked exact; the callers read it as not pressed with zero strength.
// The pointer leads into action_state, so it must not be kept across changes to that map.
const InputDefault::ActionState *InputDefault::_find_action_state(const StringName &p_action, bool p_exact) const {
    if (!_check_action(p_action)) {
        return nullptr;
    }
    const Map<StringName, ActionState>::Element *E = action_state.find(p_action);
    if (!E || (p_exact && !E->value().exact)) {
        return nullptr;
    }
    return &E->value();
}

// Unlike the lookup above, this creates a missing state, so that a strength can be stored for an
// action that has not been pressed yet.
InputDefault::ActionState &InputDefault::_action_state(const StringName &p_action) {
    Map<StringName, ActionState>::Element *E = action_state.find(p_action);
    if (!E) {
        E = action_state.insert(p_action, ActionState());
    }
    return E->value();
}

bool InputDefault::is_action_pressed(const StringName &p_action, bool p_exact) const {
    const ActionState *state = _find_action_state(p_action, p_exact);
    return state && state->pressed;
}

bool InputDefault::is_action_just_pressed(const StringName &p_action, bool p_exact) const {
    const ActionState *state = _find_action_state(p_action, p_exact);
    if (!state || !state->pressed) {
        return false;
    }
    // Just pressed means that the state was set in the current frame. Idle and physics frames are
    // counted separately, so the answer uses the counter of the phase the caller runs in. Only the
    // latest state is kept: after a press and a release within one frame, this query is false and
    // is_action_just_released is true.
    const Engine *engine = Engine::get_singleton();
    if (!engine) {
        return false;
    }
    return engine->is_in_physics_frame() ? state->physics_frame == engine->get_physics_frames()
                                         : state->idle_frame == engine->get_idle_frames();
}

bool InputDefault::is_action_just_released(const StringName &p_action, bool p_exact) const {
    const ActionState *state = _find_action_state(p_action, p_exact);
    if (!state || state->pressed) {
        return false;
    }
    const Engine *engine = Engine::get_singleton();
    if (!engine) {
        return false;
    }
    return engine->is_in_physics_frame() ? state->physics_frame == engine->get_physics_frames()
                                         : state->idle_frame == engine->get_idle_frames();
}

float InputDefault::get_action_strength(const StringName &p_action, bool p_exact) const {
    const ActionState *state = _find_action_state(p_action, p_exact);
    return state ? state->strength : 0.0f;
}

float InputDefault::get_action_raw_strength(const StringName &p_action, bool p_exact) const {
    const ActionState *state = _find_action_state(p_action, p_exact);
    return state ? state->raw_strength : 0.0f;
}

// Sets an action from code, without an event, so the main loop is not told. The state is replaced
// outright: a repeated call while the action is held stamps the current frame again, and
// is_action_just_pressed is true once more.
void InputDefault::action_press(const StringName &p_action, float p_strength) {
    const Engine *engine = Engine::get_singleton();
    ActionState state;
    state.physics_frame = engine ? engine->get_physics_frames() : 0;
    state.idle_frame = engine ? engine->get_idle_frames() : 0;
    state.pressed = true;
    state.strength = p_strength;
    action_state[p_action] = state;
}

// Relies on a new ActionState being unpressed and sets only the frame stamps. They are set even if
// the action was not held, so is_action_just_released is then true in this frame as well.
void InputDefault::action_release(const StringName &p_action) {
    const Engine *engine = Engine::get_singleton();
    ActionState state;
    state.physics_frame = engine ? engine->get_physics_frames() : 0;
    state.idle_frame = engine ? engine->get_idle_frames() : 0;
    action_state[p_action] = state;
}

// Queued events go first: a press still waiting would otherwise be applied after the clearing and
// look held again. Keys, buttons and axes are emptied without events; pressed actions get a
// release state, so is_action_just_released reports them in this frame.
void InputDefault::release_pressed_events() {
    flush_buffered_events();
    keys_pressed.clear();
    physical_keys_pressed.clear();
    joy_buttons_pressed.clear();
    _joy_axis.clear();
    // Names first: action_release replaces states while the walk would run over them.
    Vector<StringName> pressed;
    for (const Map<StringName, ActionState>::Element *E = action_state.front(); E; E = E->next()) {
        if (E->value().pressed) {
            pressed.push_back(E->key());
        }
    }
    for (int i = 0; i < pressed.size(); i++) {
        action_release(pressed[i]);
    }
}

// -- Sensors, mouse and cursor ------------------------------------------------------------------------

Vector3 InputDefault::get_gravity() const {
    MutexLock lock(_lock);
    return gravity;
}

Vector3 InputDefault::get_accelerometer() const {
    MutexLock lock(_lock);
    return accelerometer;
}

Vector3 InputDefault::get_magnetometer() const {
    MutexLock lock(_lock);
    return magnetometer;
}

Vector3 InputDefault::get_gyroscope() const {
    MutexLock lock(_lock);
    return gyroscope;
}

void InputDefault::set_gravity(const Vector3 &p_gravity) {
    MutexLock lock(_lock);
    gravity = p_gravity;
}

void InputDefault::set_accelerometer(const Vector3 &p_accel) {
    MutexLock lock(_lock);
    accelerometer = p_accel;
}

void InputDefault::set_magnetometer(const Vector3 &p_magnetometer) {
    MutexLock lock(_lock);
    magnetometer = p_magnetometer;
}

void InputDefault::set_gyroscope(const Vector3 &p_gyroscope) {
    MutexLock lock(_lock);
    gyroscope = p_gyroscope;
}

void InputDefault::warp_mouse_position(const Vector2 &p_to) {
    OS::get_singleton()->warp_mouse_position(p_to);
}

// Keeps the pointer inside p_rect by wrapping it to the opposite edge, and returns the relative
// motion with the jump of an earlier wrap taken out. Both sizes of p_rect must be non-zero, since
// they are divisors.
Point2i InputDefault::warp_mouse_motion(const Ref<InputEventMouseMotion> &p_motion, const Rect2 &p_rect) {
    ERR_FAIL_COND_V(p_motion.is_null(), Point2i());
    const Vector2 relative = p_motion->get_relative();
    const Vector2 global = p_motion->get_global_position();
    const float rel[2] = {relative.x, relative.y};
    const float glob[2] = {global.x, global.y};
    const float rect_pos[2] = {p_rect.position.x, p_rect.position.y};
    const float rect_size[2] = {p_rect.size.x, p_rect.size.y};
    int warped[2];
    int local[2];
    int wrapped[2];
    for (int axis = 0; axis < 2; axis++) {
        // A motion longer than half the rectangle is taken for the effect of a wrap. With a width
        // of 100, 95 becomes fmod(145, 100) - 50 = -5, while 10 becomes fmod(60, 100) - 50 = 10
        // and is unchanged.
        const float sign = rel[axis] >= 0 ? 1.0f : -1.0f;
        const int margin = (int)(rect_size[axis] * 0.5f);
        warped[axis] = (int)(Math::fmod(rel[axis] + sign * margin, rect_size[axis]) - sign * margin);
        local[axis] = (int)(glob[axis] - rect_pos[axis]);
        // fposmod keeps the result non-negative: with a width of 100, a local position of -3 wraps
        // to 97.
        wrapped[axis] = (int)Math::fposmod((float)local[axis], rect_size[axis]);
    }
    // The pointer is moved only when it has left the rectangle. The wrapped position is relative
    // to the rectangle, so its origin is added back.
    if (wrapped[0] != local[0] || wrapped[1] != local[1]) {
        OS::get_singleton()->warp_mouse_position(
            Vector2((float)(wrapped[0] + (int)rect_pos[0]), (float)(wrapped[1] + (int)rect_pos[1])));
    }
    return Point2i(warped[0], warped[1]);
}

void InputDefault::set_default_cursor_shape(CursorShape p_shape) {
    if (default_shape == p_shape) {
        return;
    }
    default_shape = p_shape;
    // Sends a motion event without movement through the normal input path, so handlers can react
    // to the new shape without waiting for the mouse to move.
    Ref<InputEventMouseMotion> motion;
    motion.instance();
    motion->set_position(mouse_pos);
    motion->set_global_position(mouse_pos);
    parse_input_event(motion);
}

Input::CursorShape InputDefault::get_current_cursor_shape() const {
    return (CursorShape)OS::get_singleton()->get_cursor_shape();
}

void InputDefault::set_custom_mouse_cursor(const Ref<Resource> &p_cursor, CursorShape p_shape,
                                           const Vector2 &p_hotspot) {
    ERR_FAIL_INDEX(p_shape, CURSOR_MAX);
    OS::get_singleton()->set_custom_mouse_cursor(Variant(p_cursor.ptr()), p_shape, p_hotspot);
}

// -- Event dispatch and emulation ---------------------------------------------------------------------

void InputDefault::parse_input_event(const Ref<InputEvent> &p_event) {
    // With accumulation on, the newest queued event is first asked to absorb the new one, which is
    // queued only if that fails; with plain buffering it is queued as it is; otherwise it is
    // processed before the call returns. Accumulation takes precedence when both flags are set.
    MutexLock lock(_lock);
    ERR_FAIL_COND(p_event.is_null());
    if (use_accumulated_input) {
        if (buffered_events.empty() || !buffered_events.back()->get()->accumulate(p_event)) {
            buffered_events.push_back(p_event);
        }
    } else if (use_input_buffering) {
        buffered_events.push_back(p_event);
    } else {
        _parse_input_event_impl(p_event, false);
    }
}

void InputDefault::flush_buffered_events() {
    MutexLock lock(_lock);
    // The list is tested again after each event, so events that handlers add meanwhile are
    // processed in the same flush.
    while (buffered_events.front()) {
        // Held here: handlers may append to the list while the event is processed.
        const Ref<InputEvent> event = buffered_events.front()->get();
        _parse_input_event_impl(event, false);
        buffered_events.pop_front();
    }
}

// The final hand-over to the main loop comes after the state is updated, so handlers that query
// this object there see the event applied. p_is_emulated marks a mouse event made from a touch,
// which must not be turned back into a touch. Such events are processed by a nested call and so
// reach the main loop before the touch they came from.
void InputDefault::_parse_input_event_impl(const Ref<InputEvent> &p_event, bool p_is_emulated) {
    const InputEventKey *key = Object::cast_to<InputEventKey>(p_event.ptr());
    // Echo events repeat a key that is already held, so they leave both sets alone. The two codes
    // are tracked independently, and a code of 0 is not stored.
    if (key && !key->is_echo()) {
        if (key->get_scancode() != 0) {
            if (key->is_pressed()) {
                keys_pressed.insert((int)key->get_scancode());
            } else {
                keys_pressed.erase((int)key->get_scancode());
            }
        }
        if (key->get_physical_scancode() != 0) {
            if (key->is_pressed()) {
                physical_keys_pressed.insert((int)key->get_physical_scancode());
            } else {
                physical_keys_pressed.erase((int)key->get_physical_scancode());
            }
        }
    }

    const InputEventMouseButton *mouse_button = Object::cast_to<InputEventMouseButton>(p_event.ptr());
    if (mouse_button) {
        const int bit = (int)(1u << ((uint32_t)(mouse_button->get_button_index() - 1) % 32));
        if (mouse_button->is_pressed()) {
            mouse_button_mask |= bit;
        } else {
            mouse_button_mask &= ~bit;
        }
        const Vector2 global = mouse_button->get_global_position();
        if (!(global.x == mouse_pos.x) || !(global.y == mouse_pos.y)) {
            mouse_pos = global;
        }
        // The touch goes straight to the main loop, not through this function, so it updates no
        // touch state here and cannot start the touch-to-mouse emulation.
        if (main_loop && emulate_touch_from_mouse && !p_is_emulated &&
            mouse_button->get_button_index() == BUTTON_LEFT) {
            Ref<InputEventScreenTouch> touch;
            touch.instance();
            touch->set_pressed(mouse_button->is_pressed());
            touch->set_position(mouse_button->get_position());
            main_loop->input_event(touch);
        }
    }

    const InputEventMouseMotion *motion = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
    if (motion) {
        const Vector2 global = motion->get_global_position();
        if (!(global.x == mouse_pos.x) || !(global.y == mouse_pos.y)) {
            mouse_pos = global;
        }
        mouse_speed_track.update(motion->get_relative());
        // Bit 0 of the mask is the left button: only a motion with it held counts as a finger
        // drag.
        if (main_loop && emulate_touch_from_mouse && !p_is_emulated && (motion->get_button_mask() & 1)) {
            Ref<InputEventScreenDrag> drag;
            drag.instance();
            drag->set_position(motion->get_global_position());
            drag->set_relative(motion->get_relative());
            drag->set_speed(get_last_mouse_speed());
            main_loop->input_event(drag);
        }
    }

    const InputEventScreenTouch *touch = Object::cast_to<InputEventScreenTouch>(p_event.ptr());
    if (touch) {
        // Each finger has its own speed tracker, restarted on touch and erased on release, so that
        // entries of lifted fingers do not pile up.
        if (touch->is_pressed()) {
            touch_speed_track[touch->get_index()].reset();
        } else {
            touch_speed_track.erase(touch->get_index());
        }
        if (emulate_mouse_from_touch) {
            // One finger at a time drives the emulated mouse: the first to touch while
            // mouse_from_touch_index is -1 keeps it until lifted. Example: finger 0 down, finger 1
            // down, finger 0 up gives one press and one release; finger 1 produces nothing, not
            // even after finger 0 has gone.
            bool translate = false;
            if (touch->is_pressed()) {
                if (mouse_from_touch_index == -1) {
                    translate = true;
                    mouse_from_touch_index = touch->get_index();
                }
            } else if (touch->get_index() == mouse_from_touch_index) {
                mouse_from_touch_index = -1;
                translate = true;
            }
            if (translate) {
                Ref<InputEventMouseButton> button;
                button.instance();
                button->set_device(-1);
                button->set_position(touch->get_position());
                button->set_global_position(touch->get_position());
                button->set_pressed(touch->is_pressed());
                button->set_button_index(BUTTON_LEFT);
                // mouse_button_mask changes only in the nested call below, so the mask is worked
                // out here to include the change that the event announces.
                const int mask = touch->is_pressed() ? (mouse_button_mask | BUTTON_MASK_LEFT)
                                                     : (mouse_button_mask & ~BUTTON_MASK_LEFT);
                button->set_button_mask(mask);
                _parse_input_event_impl(button, true);
            }
        }
    }

    // Not const, unlike the other casts: the measured speed is written into the event, where later
    // handlers read it.
    InputEventScreenDrag *drag = Object::cast_to<InputEventScreenDrag>(p_event.ptr());
    if (drag) {
        SpeedTracker &tracker = touch_speed_track[drag->get_index()];
        tracker.update(drag->get_relative());
        drag->set_speed(tracker.speed);
        if (emulate_mouse_from_touch && drag->get_index() == mouse_from_touch_index) {
            Ref<InputEventMouseMotion> emulated;
            emulated.instance();
            emulated->set_device(-1);
            emulated->set_position(drag->get_position());
            emulated->set_global_position(drag->get_position());
            emulated->set_relative(drag->get_relative());
            emulated->set_speed(drag->get_speed());
            emulated->set_pressure(1.0f);
            emulated->set_button_mask(mouse_button_mask);
            _parse_input_event_impl(emulated, true);
        }
    }

    const InputEventJoypadButton *joy_button_event = Object::cast_to<InputEventJoypadButton>(p_event.ptr());
    if (joy_button_event) {
        const int joy_key = _combine_device(joy_button_event->get_button_index(), joy_button_event->get_device());
        if (joy_button_event->is_pressed()) {
            joy_buttons_pressed.insert(joy_key);
        } else {
            joy_buttons_pressed.erase(joy_key);
        }
    }

    const InputEventJoypadMotion *joy_motion = Object::cast_to<InputEventJoypadMotion>(p_event.ptr());
    if (joy_motion) {
        set_joy_axis_value(joy_motion->get_device(), joy_motion->get_axis(), joy_motion->get_axis_value());
    }

    if (Object::cast_to<InputEventGesture>(p_event.ptr()) && main_loop) {
        main_loop->input_event(p_event);
    }

    InputMap *map = InputMap::get_singleton();
    if (map) {
        const Engine *engine = Engine::get_singleton();
        for (const Map<StringName, InputMap::Action>::Element *E = map->get_action_table().front(); E; E = E->next()) {
            const StringName &action = E->key();
            if (!map->event_is_action(p_event, action)) {
                continue;
            }
            // The state and its frame stamps are replaced only when pressed changes. A stick
            // moving further within the pressed range updates just the strength below, so
            // is_action_just_pressed does not start over. The last event wins: with two keys bound
            // to one action, releasing either releases the action.
            if (!p_event->is_echo() && is_action_pressed(action) != p_event->is_action_pressed(action)) {
                ActionState state;
                state.physics_frame = engine ? engine->get_physics_frames() : 0;
                state.idle_frame = engine ? engine->get_idle_frames() : 0;
                state.pressed = p_event->is_action_pressed(action);
                state.exact = map->event_is_action(p_event, action, true);
                action_state[action] = state;
            }
            // An action event leaves the raw strength output as it is: it starts at 0.
            float strength = 0.0f;
            float raw_strength = 0.0f;
            if (!map->event_get_action_status(p_event, action, false, nullptr, &strength, &raw_strength)) {
                strength = 0.0f;
                raw_strength = 0.0f;
            }
            // Looked up again because the block above may have replaced the entry, or none may
            // exist yet. The strength is refreshed for echoes and unchanged states too.
            ActionState &state = _action_state(action);
            state.strength = strength;
            state.raw_strength = raw_strength;
        }
    }

    if (main_loop) {
        main_loop->input_event(p_event);
    }
}

void InputDefault::release_touch_mouse() {
    // Does nothing unless a finger holds the emulated button. Clearing the index first means that
    // this finger's later drags and release produce no mouse events; the synthetic release clears
    // the left bit in mouse_button_mask. It uses the last known mouse position, as there is no
    // touch event to take one from.
    if (mouse_from_touch_index == -1) {
        return;
    }
    mouse_from_touch_index = -1;
    Ref<InputEventMouseButton> button;
    button.instance();
    button->set_device(-1);
    button->set_position(mouse_pos);
    button->set_global_position(mouse_pos);
    button->set_pressed(false);
    button->set_button_index(BUTTON_LEFT);
    button->set_button_mask(mouse_button_mask & ~BUTTON_MASK_LEFT);
    _parse_input_event_impl(button, true);
}

// -- Joypads and vibration ----------------------------------------------------------------------------

String InputDefault::get_joy_name(int p_idx) {
    MutexLock lock(_lock);
    return joy_names[p_idx].name;
}

Array InputDefault::get_connected_joypads() {
    Array ret;
    for (const Map<int, Joypad>::Element *E = joy_names.front(); E; E = E->next()) {
        if (E->value().connected) {
            ERR_FAIL_COND_V(ret.push_back(E->key()) != OK, Array());
        }
    }
    return ret;
}

void InputDefault::joy_connection_changed(int p_idx, bool p_connected, String p_name, String p_guid) {
    // Builds a new record instead of changing the old one, so nothing from an earlier device in
    // this slot carries over. Without a guid the uid is derived from the name, which lets map_db
    // entries match such devices too.
    MutexLock lock(_lock);
    Joypad js;
    js.name = p_connected ? p_name : String();
    js.uid = p_connected ? p_guid : String();
    if (p_connected) {
        const String uid = p_guid.empty() ? _uid_from_name(p_name) : p_guid;
        js.uid = uid;
        js.connected = true;
        // There is no break: with several entries for one uid the last one wins, so later mappings
        // override earlier ones. A match also replaces the device's reported name.
        for (int i = 0; i < map_db.size(); i++) {
            if (map_db[i].uid == uid) {
                js.mapping = i;
                js.name = map_db[i].name;
            }
        }
    } else {
        js.connected = false;
        // Clears what the polling functions would still report for the lost device, directly and
        // without button or axis events. One loop serves both kinds, which needs JOY_AXIS_MAX to
        // be no larger than JOY_BUTTON_MAX.
        for (int i = 0; i < JOY_BUTTON_MAX; i++) {
            if (i < JOY_AXIS_MAX) {
                set_joy_axis_value(p_idx, i, 0.0f);
            }
            joy_buttons_pressed.erase(_combine_device(i, p_idx));
        }
    }
    joy_names[p_idx] = js;
    (void)emit_signal("joy_connection_changed", p_idx, p_connected); // failed targets are reported by the emission
}

bool InputDefault::is_joy_known(int p_device) {
    return OS::get_singleton()->is_joy_known(p_device);
}

String InputDefault::get_joy_guid(int p_device) const {
    return OS::get_singleton()->get_joy_guid(p_device);
}

void InputDefault::add_joy_mapping(String p_mapping, bool p_update_existing) {
    parse_mapping(p_mapping);
    if (!p_update_existing) {
        return;
    }
    const String uid = p_mapping.get_slice(",", 0);
    for (Map<int, Joypad>::Element *E = joy_names.front(); E; E = E->next()) {
        if (String(E->value().uid) == uid) {
            // parse_mapping appends, so a newly accepted entry is the last one.
            E->value().mapping = map_db.size() - 1;
        }
    }
}

// Devices hold positions in map_db, so they are renumbered after the removal: with uids A, B, A,
// C, removing A gives the table -1, 0, -1, 1, and a device that used C moves from 3 to 1. Devices
// with the removed uid go to -1 and send raw events again.
void InputDefault::remove_joy_mapping(String p_guid) {
    // Positions of the entries left, so that the records of other devices keep naming their own
    // entry when later ones move down.
    Vector<int> new_position;
    ERR_FAIL_COND(new_position.resize(map_db.size()) != OK);
    int kept = 0;
    for (int i = 0; i < map_db.size(); i++) {
        new_position.write[i] = map_db[i].uid == p_guid ? -1 : kept++;
    }
    // Backwards, because a removal shifts the entries behind it, and those have been checked
    // already.
    for (int i = map_db.size() - 1; i >= 0; i--) {
        if (map_db[i].uid == p_guid) {
            map_db.remove(i);
        }
    }
    for (Map<int, Joypad>::Element *E = joy_names.front(); E; E = E->next()) {
        Joypad &joypad = E->value();
        if (String(joypad.uid) == p_guid) {
            joypad.mapping = -1;
        } else if (joypad.mapping >= 0 && joypad.mapping < new_position.size()) {
            joypad.mapping = new_position[joypad.mapping];
        }
    }
}

int InputDefault::get_joy_mapping_index(int p_device) const {
    const Map<int, Joypad>::Element *E = joy_names.find(p_device);
    return E ? E->value().mapping : -1;
}

void InputDefault::send_joy_button_event(int p_device, int p_button, bool p_pressed) {
    // The index is in the engine's numbering; for mapped devices the translation is already done.
    // Going through parse_input_event means that queueing applies and that the polled state
    // changes only when the event is processed.
    Ref<InputEventJoypadButton> event;
    event.instance();
    event->set_device(p_device);
    event->set_button_index(p_button);
    event->set_pressed(p_pressed);
    parse_input_event(event);
}

void InputDefault::send_joy_axis_event(int p_device, int p_axis, float p_value) {
    Ref<InputEventJoypadMotion> event;
    event.instance();
    event->set_device(p_device);
    event->set_axis(p_axis);
    event->set_axis_value(p_value);
    parse_input_event(event);
}

void InputDefault::joy_button(int p_device, int p_button, bool p_pressed) {
    // Entry for raw button reports. Repeats of the last raw value are dropped, so a caller may
    // report on each poll. With mapping -1 the raw index is passed on as the engine's index.
    MutexLock lock(_lock);
    Joypad &joy = joy_names[p_device];
    ERR_FAIL_INDEX(p_button, JOY_BUTTON_MAX);
    if (joy.last_buttons[p_button] == p_pressed) {
        return;
    }
    joy.last_buttons[p_button] = p_pressed;
    if (joy.mapping == -1) {
        send_joy_button_event(p_device, p_button, p_pressed);
        return;
    }
    if (joy.mapping < map_db.size()) {
        // A copy, because events that are not queued run handlers inside the call below, and a
        // handler may change map_db.
        const JoyMapping mapping = map_db[joy.mapping];
        _get_mapped_button_event(mapping, p_device, p_button, p_pressed);
    }
}

void InputDefault::_get_mapped_button_event(const JoyMapping &p_mapping, int p_device, int p_button, bool p_pressed) {
    // The first usable binding for this button wins. A button without a binding sends nothing: a
    // mapped device reports only what its entry lists.
    for (int i = 0; i < p_mapping.bindings.size(); i++) {
        const JoyMappingBinding &binding = p_mapping.bindings[i];
        if (binding.input_type != TYPE_BUTTON || binding.input_index != p_button) {
            continue;
        }
        if (binding.output_type == TYPE_BUTTON) {
            const int button = binding.output_index;
            // A digital trigger reports both ways: the axis jumps to 1 or 0, then the button event
            // follows, so code reading either one sees it.
            if (button == JOY_L2 || button == JOY_R2) {
                send_joy_axis_event(p_device, button, p_pressed ? 1.0f : 0.0f);
            }
            send_joy_button_event(p_device, button, p_pressed);
            return;
        }
        if (binding.output_type == TYPE_AXIS) {
            float value = 0.0f;
            // Example: "-leftx:b3" sends axis 0 at -1 on press and at 0 on release. An output
            // without a sign uses 1.
            switch (binding.output_range) {
            case NEGATIVE_HALF_AXIS:
                value = -1.0f;
                break;
            case FULL_AXIS:
            case POSITIVE_HALF_AXIS:
                value = 1.0f;
                break;
            default:
                break;
            }
            send_joy_axis_event(p_device, binding.output_index, p_pressed ? value : 0.0f);
            return;
        }
        ERR_PRINT_ONCE("Joypad button mapping error.");
    }
}

void InputDefault::joy_axis(int p_device, int p_axis, float p_value) {
    MutexLock lock(_lock);
    ERR_FAIL_INDEX(p_axis, JOY_AXIS_MAX);
    Joypad &joy = joy_names[p_device];
    if (joy.last_axis[p_axis] == p_value) {
        return;
    }
    joy.last_axis[p_axis] = p_value;
    if (joy.mapping == -1) {
        send_joy_axis_event(p_device, p_axis, p_value);
        return;
    }
    if (joy.mapping < map_db.size()) {
        const JoyMapping mapping = map_db[joy.mapping];
        _get_mapped_axis_event(mapping, p_device, p_axis, p_value);
    }
}

void InputDefault::_get_mapped_axis_event(const JoyMapping &p_mapping, int p_device, int p_axis, float p_value) {
    for (int i = 0; i < p_mapping.bindings.size(); i++) {
        const JoyMappingBinding &binding = p_mapping.bindings[i];
        if (binding.input_type != TYPE_AXIS || binding.input_index != p_axis) {
            continue;
        }
        const float value = binding.input_invert ? -p_value : p_value;
        float shifted;
        // For a button output, the deflection becomes a value where 1 is fully pressed. At -0.8 on
        // a negative half axis, shifted is 0.2 and button_value 0.8; at 0.8 on a full axis,
        // shifted is 0.9 and button_value 0.8 again. Both exceed 0.5 and count as pressed.
        switch (binding.input_range_or_hat_mask) {
        case FULL_AXIS:
            shifted = (value + 1.0f) * 0.5f;
            break;
        case POSITIVE_HALF_AXIS:
            // The continue acts on the loop, not the switch: a value outside this half moves on to
            // the next binding, so "-a0" and "+a0" can drive two different buttons.
            if (!(value > 0.0f)) {
                continue;
            }
            shifted = value;
            break;
        case NEGATIVE_HALF_AXIS:
            if (!(value < 0.0f)) {
                continue;
            }
            shifted = value + 1.0f;
            break;
        default:
            continue;
        }

        if (binding.output_type == TYPE_BUTTON) {
            const int button = binding.output_index;
            float button_value = shifted;
            if (binding.input_range_or_hat_mask == FULL_AXIS) {
                button_value = shifted * 2.0f - 1.0f;
            } else if (binding.input_range_or_hat_mask == NEGATIVE_HALF_AXIS) {
                button_value = 1.0f - shifted;
            }
            if (button == JOY_L2 || button == JOY_R2) {
                send_joy_axis_event(p_device, button, p_value * 0.5f + 0.5f);
            }
            const bool pressed = button_value > 0.5f;
            // An axis reports many values in a row, so a button event is sent only when the result
            // differs from the polled button state.
            if (pressed == joy_buttons_pressed.has(_combine_device(button, p_device))) {
                return;
            }
            send_joy_button_event(p_device, button, pressed);
            // A d-pad driven by an axis cannot hold both directions of one line.
            int opposite = -1;
            switch (button) {
            case JOY_DPAD_UP:
                opposite = JOY_DPAD_DOWN;
                break;
            case JOY_DPAD_DOWN:
                opposite = JOY_DPAD_UP;
                break;
            case JOY_DPAD_LEFT:
                opposite = JOY_DPAD_RIGHT;
                break;
            case JOY_DPAD_RIGHT:
                opposite = JOY_DPAD_LEFT;
                break;
            default:
                break;
            }
            // With left on "-a0" and right on "+a0", a stick that flips from -0.9 to 0.9 between
            // two reports presses right. The binding for left does not take the positive value, so
            // its button is released here.
            if (opposite != -1 && joy_buttons_pressed.has(_combine_device(opposite, p_device))) {
                send_joy_button_event(p_device, opposite, false);
            }
            return;
        }
        if (binding.output_type == TYPE_AXIS) {
            send_joy_axis_event(p_device, binding.output_index, p_value);
            return;
        }
        ERR_PRINT_ONCE("Joypad axis mapping error.");
    }
}

void InputDefault::start_joy_vibration(int p_device, float p_weak_magnitude, float p_strong_magnitude,
                                       float p_duration) {
    MutexLock lock(_lock);
    // A magnitude outside 0 to 1 rejects the whole request, and the previous record stays.
    if (p_weak_magnitude < 0.0f || p_weak_magnitude > 1.0f || p_strong_magnitude < 0.0f || p_strong_magnitude > 1.0f) {
        return;
    }
    VibrationInfo vibration;
    vibration.weak_magnitude = p_weak_magnitude;
    vibration.strong_magnitude = p_strong_magnitude;
    vibration.duration = p_duration;
    // This function only records the request for the getters below; the timestamp tells two equal
    // requests apart.
    vibration.timestamp = OS::get_singleton()->get_ticks_usec();
    joy_vibration[p_device] = vibration;
}

void InputDefault::stop_joy_vibration(int p_device) {
    MutexLock lock(_lock);
    // The record is replaced, not erased, so the stop has a timestamp of its own that a reader can
    // notice.
    VibrationInfo vibration;
    vibration.timestamp = OS::get_singleton()->get_ticks_usec();
    joy_vibration[p_device] = vibration;
}

Vector2 InputDefault::get_joy_vibration_strength(int p_device) {
    const Map<int, VibrationInfo>::Element *E = joy_vibration.find(p_device);
    return E ? Vector2(E->value().weak_magnitude, E->value().strong_magnitude) : Vector2();
}

float InputDefault::get_joy_vibration_duration(int p_device) {
    const Map<int, VibrationInfo>::Element *E = joy_vibration.find(p_device);
    return E ? E->value().duration : 0.0f;
}

uint64_t InputDefault::get_joy_vibration_timestamp(int p_device) {
    const Map<int, VibrationInfo>::Element *E = joy_vibration.find(p_device);
    return E ? E->value().timestamp : 0;
}

void InputDefault::vibrate_handheld(int p_duration_ms) {
    OS::get_singleton()->vibrate_handheld(p_duration_ms);
}

// -- The mapping database and joypad names ------------------------------------------------------------

void InputDefault::parse_mapping(String p_mapping) {
    // Reads one line of the form uid,name,output:input,... and appends it to map_db. In
    // "-leftx:+a0~" the output is the negative half of axis 0 and the input the positive half of
    // raw axis 0, inverted. A faulty field is reported and skipped, and the entry is stored with
    // the rest. A line with fewer than two fields is ignored without a message.
    MutexLock lock(_lock);
    JoyMapping mapping;

    const Vector<String> entry = p_mapping.split(",");
    if (entry.size() < 2) {
        return;
    }
    mapping.uid = entry[0];
    mapping.name = entry[1];

    for (int idx = 2; idx < entry.size(); idx++) {
        if (entry[idx].empty()) {
            continue;
        }
        // A field without ':' serves as both output and input.
        const String field = entry[idx];
        String output = field.get_slice(":", 0).replace(" ", "");
        String input = (field.find(":") < 0 ? field : field.get_slice(":", 1)).replace(" ", "");
        ERR_CONTINUE_MSG(output.length() < 1 || input.length() < 2,
                         vformat("Invalid device mapping entry \"%s\" in mapping:\n%s", entry[idx], p_mapping));

        // These fields bind nothing; without this test they would be reported as unknown outputs.
        if (output == "platform" || output == "hint") {
            continue;
        }

        JoyAxisRange output_range = FULL_AXIS;
        if (output[0] == '+' || output[0] == '-') {
            ERR_CONTINUE_MSG(output.length() < 2,
                             vformat("Invalid output entry \"%s\" in mapping:\n%s", entry[idx], p_mapping));
            output_range = output[0] == '+' ? POSITIVE_HALF_AXIS : NEGATIVE_HALF_AXIS;
            output = output.right(1);
        }

        JoyAxisRange input_range = FULL_AXIS;
        if (input[0] == '+') {
            input_range = POSITIVE_HALF_AXIS;
            input = input.right(1);
        } else if (input[0] == '-') {
            input_range = NEGATIVE_HALF_AXIS;
            input = input.right(1);
        }
        bool invert_axis = false;
        if (input.length() > 0 && input[input.length() - 1] == '~') {
            invert_axis = true;
            input = input.left(input.length() - 1);
        }

        const int output_button =
            _find_name(MAPPING_BUTTON_NAMES, (int)(sizeof(MAPPING_BUTTON_NAMES) / sizeof(char *)), output);
        const int output_axis =
            _find_name(MAPPING_AXIS_NAMES, (int)(sizeof(MAPPING_AXIS_NAMES) / sizeof(char *)), output);
        ERR_CONTINUE_MSG(output_button == JOY_INVALID_OPTION && output_axis == JOY_INVALID_OPTION,
                         vformat("Unrecognised output string \"%s\" in mapping:\n%s", output, p_mapping));
        ERR_CONTINUE_MSG(
            output_button != JOY_INVALID_OPTION && output_axis != JOY_INVALID_OPTION,
            vformat("Output string \"%s\" matched both button and axis in mapping:\n%s", output, p_mapping));

        JoyMappingBinding binding;
        if (output_button != JOY_INVALID_OPTION) {
            binding.output_type = TYPE_BUTTON;
            binding.output_index = output_button;
        } else {
            binding.output_type = TYPE_AXIS;
            binding.output_index = output_axis;
        }
        binding.output_range = output_range;

        // An input such as "+~" is empty by now; kind 0 sends it to the error branch.
        const CharType kind = input.length() > 0 ? input[0] : 0;
        if (kind == 'b') {
            binding.input_type = TYPE_BUTTON;
            binding.input_index = _parse_raw_index(input.right(1), JOY_BUTTON_MAX);
            ERR_CONTINUE_MSG(binding.input_index < 0,
                             vformat("Invalid button index \"%s\" in mapping:\n%s", input, p_mapping));
            binding.input_range_or_hat_mask = input_range;
        } else if (kind == 'a') {
            binding.input_type = TYPE_AXIS;
            binding.input_index = _parse_raw_index(input.right(1), JOY_AXIS_MAX);
            ERR_CONTINUE_MSG(binding.input_index < 0,
                             vformat("Invalid axis index \"%s\" in mapping:\n%s", input, p_mapping));
            binding.input_range_or_hat_mask = input_range;
            binding.input_invert = invert_axis;
        } else if (kind == 'h') {
            // A hat input has the exact form "h0.4": one digit for the hat and one for the
            // direction mask, hence the fixed length.
            ERR_CONTINUE_MSG(input.length() != 4 || input[2] != '.',
                             vformat("Invalid had input \"%s\" in mapping:\n%s", input, p_mapping));
            binding.input_type = TYPE_HAT;
            binding.input_index = _parse_raw_index(input.substr(1, 1), 10);
            binding.input_range_or_hat_mask = _parse_raw_index(input.substr(3, 1), 10);
            ERR_CONTINUE_MSG(binding.input_index < 0 || binding.input_range_or_hat_mask < 0,
                             vformat("Invalid hat input \"%s\" in mapping:\n%s", input, p_mapping));
        } else {
            ERR_CONTINUE_MSG(true, vformat("Unrecognized input string \"%s\" in mapping:\n%s", input, p_mapping));
        }
        mapping.bindings.push_back(binding);
    }
    // Appending leaves the positions held by joypad records valid.
    map_db.push_back(mapping);
}

InputDefault::JoyMapping InputDefault::get_mapping(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, map_db.size(), JoyMapping());
    return map_db[p_index];
}

String InputDefault::get_joy_button_string(int p_button) {
    ERR_FAIL_INDEX_V(p_button, JOY_BUTTON_MAX, "");
    const char *name = JOY_BUTTON_NAMES[p_button];
    return name ? String(name) : String();
}

String InputDefault::get_joy_axis_string(int p_axis) {
    ERR_FAIL_INDEX_V(p_axis, JOY_AXIS_MAX, "");
    return JOY_AXIS_NAMES[p_axis];
}

// Inverse of get_joy_button_string. The loop also ends at the first unnamed slot, so no null name
// is compared. An unknown name is reported and gives -1.
int InputDefault::get_joy_button_index_from_string(String p_button) {
    for (int i = 0; i < JOY_BUTTON_MAX && JOY_BUTTON_NAMES[i]; i++) {
        if (p_button == JOY_BUTTON_NAMES[i]) {
            return i;
        }
    }
    ERR_FAIL_V_MSG(-1, vformat("Could not find a button index matching the string \"%s\".", p_button));
}

int InputDefault::get_joy_axis_index_from_string(String p_axis) {
    for (int i = 0; i < JOY_AXIS_MAX; i++) {
        if (p_axis == JOY_AXIS_NAMES[i]) {
            return i;
        }
    }
    ERR_FAIL_V_MSG(-1, vformat("Could not find an axis index matching the string \"%s\".", p_axis));
}
