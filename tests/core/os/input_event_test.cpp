/*
 * Checks input events as data and as matchers: their text forms, how a configured event judges an
 * incoming one, how events accumulate and transform, and how they answer for named actions. Small
 * helpers build the events, and match() collects the results of one action_match call, starting
 * from values that show whether an output was written. The action queries are not handed a map;
 * they find the InputMap that the fixture creates before each test, so it has to exist first.
 * Several checks are repeated through call, get and set by name, to cover the bound interface
 * along with the C++ one.
 */
#include "core/os/input_event.h"

#include <gtest/gtest.h>

#include <string>

#include "core/object/class_db.h"
#include "core/os/input_map.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Copies the characters while the temporary from utf8() still exists, and gives failure messages
// readable text.
std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// A new Ref is empty until instance() creates the object. The returned Ref owns the event, so
// tests never delete one.
template <class T> Ref<T> make() {
    Ref<T> event;
    event.instance();
    return event;
}

// The flags come in the order pressed, control, shift, so key(KEY_S, false, true) is Control+S,
// not pressed. The physical code stays unset.
Ref<InputEventKey> key(uint32_t p_scancode, bool p_pressed, bool p_control = false, bool p_shift = false) {
    Ref<InputEventKey> event = make<InputEventKey>();
    event->set_scancode(p_scancode);
    event->set_pressed(p_pressed);
    event->set_control(p_control);
    event->set_shift(p_shift);
    return event;
}

Ref<InputEventJoypadMotion> axis(int p_axis, float p_value) {
    Ref<InputEventJoypadMotion> event = make<InputEventJoypadMotion>();
    event->set_axis(p_axis);
    event->set_axis_value(p_value);
    return event;
}

// What one action_match call reported.
struct Match {
    bool matched = false;
    bool pressed = false;
    // Starts at -1, which no expected match result uses, so a value still at -1 shows that
    // action_match left the output alone.
    float strength = -1.0f;
    float raw = -1.0f;
};

// The configured event is the one asked, and the incoming one is its argument; swapping them
// changes which side's modifiers are required. Each call starts from a fresh Match, so nothing
// carries over from an earlier one.
Match match(const Ref<InputEvent> &p_configured, const Ref<InputEvent> &p_incoming, bool p_exact = false,
            float p_deadzone = 0.5f) {
    Match m;
    m.matched = p_configured->action_match(p_incoming, p_exact, &m.pressed, &m.strength, &m.raw, p_deadzone);
    return m;
}

class InputEventTest : public testing::Test {
protected:
    // Created for each test, so actions added in one are not seen by the next.
    InputMap *map = nullptr;
    void SetUp() override { map = memnew(InputMap); }
    void TearDown() override { memdelete(map); }
};

// -- Key names ----------------------------------------------------------------------------------------

TEST_F(InputEventTest, KeyCodesReadWithModifiersInMaskOrder) {
    // Shift stands before Control here, whereas as_text() on a key event writes "Control+Shift+A".
    // The two forms cannot be compared with each other.
    EXPECT_EQ(text(keycode_get_string(KEY_MASK_SHIFT | KEY_MASK_CTRL | KEY_A)), "Shift+Control+A");
    // A modifier without a key keeps its trailing plus sign.
    EXPECT_EQ(text(keycode_get_string(KEY_MASK_META)), "Meta+");
    EXPECT_EQ(text(keycode_get_string(0x61)), "a"); // no row for small letters: the character itself
    EXPECT_EQ(text(keycode_get_string(0)), "");
    EXPECT_EQ(text(keycode_get_string(KEY_KP_ENTER)), "Kp Enter");
    EXPECT_EQ(text(keycode_get_string(KEY_UNKNOWN)), "Unknown");
    EXPECT_EQ(text(keycode_get_string(KEY_YDIAERESIS)), "Ydiaeresis");
    // The lookup ignores case.
    EXPECT_EQ(find_keycode("eScApE"), KEY_ESCAPE);
    EXPECT_EQ(find_keycode("F16"), KEY_F16);
    EXPECT_EQ(find_keycode("Kp 9"), KEY_KP_9);
    // Names with modifiers are not parsed, so find_keycode does not reverse keycode_get_string for
    // combined codes. Like an unknown name, this gives 0.
    EXPECT_EQ(find_keycode("Control+A"), 0);
    EXPECT_EQ(find_keycode("nothing"), 0);
}

// -- Text forms ---------------------------------------------------------------------------------------

TEST_F(InputEventTest, TextFormsOfEveryClass) {
    Ref<InputEventKey> ctrl_shift_a = key(KEY_A, true, true, true);
    // With no ordinary code set, the text falls back to the physical one and says so.
    Ref<InputEventKey> physical = make<InputEventKey>();
    physical->set_physical_scancode(KEY_Q);
    physical->set_alt(true);
    // Has neither code, so it takes the physical form as well: "Meta+" with nothing after it but
    // the suffix.
    Ref<InputEventKey> nothing = make<InputEventKey>();
    nothing->set_metakey(true);
    Ref<InputEventKey> all_flags = key(KEY_B, false, true, true);
    all_flags->set_alt(true);
    all_flags->set_metakey(true);

    Ref<InputEventMouseButton> wheel = make<InputEventMouseButton>();
    wheel->set_button_index(BUTTON_WHEEL_UP);
    wheel->set_pressed(true);
    wheel->set_position(Vector2(1.5f, 2));
    wheel->set_button_mask(3);
    // Index 10 has no name to print, so the text shows the number, as it does for the default 0.
    Ref<InputEventMouseButton> odd_button = make<InputEventMouseButton>();
    odd_button->set_button_index(10);

    Ref<InputEventMouseMotion> motion = make<InputEventMouseMotion>();
    // A mask of one known button is printed by name; a combination such as the 3 below is printed
    // as a number.
    motion->set_button_mask(BUTTON_MASK_RIGHT);
    motion->set_relative(Vector2(1, -2));
    motion->set_pressure(0.5f);
    motion->set_pen_inverted(true);
    Ref<InputEventMouseMotion> two_buttons = make<InputEventMouseMotion>();
    two_buttons->set_button_mask(3);

    Ref<InputEventAction> action = make<InputEventAction>();
    action->set_action("jump");

    Ref<InputEventMagnifyGesture> magnify = make<InputEventMagnifyGesture>();
    Ref<InputEventPanGesture> pan = make<InputEventPanGesture>();
    pan->set_delta(Vector2(3, 4));
    Ref<InputEventScreenTouch> touch = make<InputEventScreenTouch>();
    touch->set_index(2);
    Ref<InputEventScreenDrag> drag = make<InputEventScreenDrag>();
    drag->set_speed(Vector2(0.25f, 0));
    Ref<InputEventJoypadButton> joy_button = make<InputEventJoypadButton>();
    joy_button->set_button_index(3);
    joy_button->set_pressure(0.75f);

    // The expected strings are exact, including where the classes differ: some put values in
    // parentheses, and booleans read true and false in one place but 1 and 0 for pen_inverted.
    const struct {
        Ref<InputEvent> event;
        const char *expected;
    } cases[] = {
        {ctrl_shift_a, "Control+Shift+A"},
        {physical, "Alt+Q (Physical)"},
        {nothing, "Meta+ (Physical)"},
        {all_flags, "Control+Shift+Alt+Meta+B"},
        {wheel, "InputEventMouseButton : button_index=BUTTON_WHEEL_UP, pressed=true, position=(1.5, 2), "
                "button_mask=3, doubleclick=false"},
        {odd_button, "InputEventMouseButton : button_index=10, pressed=false, position=(0, 0), button_mask=0, "
                     "doubleclick=false"},
        {make<InputEventMouseButton>(), "InputEventMouseButton : button_index=0, pressed=false, position=(0, 0), "
                                        "button_mask=0, doubleclick=false"},
        {motion, "InputEventMouseMotion : button_mask=BUTTON_MASK_RIGHT, position=(0, 0), relative=(1, -2), "
                 "speed=(0, 0), pressure=(0.5), tilt=(0, 0), pen_inverted=(1)"},
        {two_buttons, "InputEventMouseMotion : button_mask=3, position=(0, 0), relative=(0, 0), speed=(0, 0), "
                      "pressure=(0), tilt=(0, 0), pen_inverted=(0)"},
        {axis(1, -0.5f), "InputEventJoypadMotion : axis=1, axis_value=-0.5"},
        {joy_button, "InputEventJoypadButton : button_index=3, pressed=false, pressure=0.75"},
        {touch, "InputEventScreenTouch : index=2, pressed=false, position=(0, 0)"},
        {drag, "InputEventScreenDrag : index=0, position=(0, 0), relative=(0, 0), speed=(0.25, 0)"},
        {action, "InputEventAction : action=jump, pressed=(false)"},
        {magnify, "InputEventMagnifyGesture : factor=1, position=(0, 0)"},
        {pan, "InputEventPanGesture : delta=(3, 4), position=(0, 0)"},
        {make<InputEventMIDI>(), "InputEventMIDI : channel=(0), message=(0)"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text(c.event->as_text()), c.expected);
        // Scripts reach the same text through the bound virtual method.
        EXPECT_EQ(text(c.event->call("as_text")), c.expected);
    }
}

// -- Matching -----------------------------------------------------------------------------------------

TEST_F(InputEventTest, KeyMatchingHonoursModifiersOnPressOnly) {
    // The configured event is itself not pressed, and that plays no part: pressed and strength are
    // taken from the incoming event.
    Ref<InputEventKey> ctrl_s = key(KEY_S, false, true);

    // Without exact matching the incoming press needs at least the configured modifiers. Extra
    // Shift is tolerated here, exact matching refuses it, and a missing Control fails even in the
    // loose form.
    Match m = match(ctrl_s, key(KEY_S, true, true, true));
    EXPECT_TRUE(m.matched);
    EXPECT_TRUE(m.pressed);
    EXPECT_EQ(m.strength, 1.0f);
    EXPECT_EQ(m.raw, 1.0f);
    EXPECT_FALSE(match(ctrl_s, key(KEY_S, true, true, true), true).matched);
    EXPECT_FALSE(match(ctrl_s, key(KEY_S, true)).matched);

    // Someone may let go of Control before S. If the release were refused for that, the action
    // would stay pressed.
    m = match(ctrl_s, key(KEY_S, false));
    EXPECT_TRUE(m.matched); // a release is not tested for modifiers
    EXPECT_FALSE(m.pressed);
    EXPECT_EQ(m.strength, 0.0f);

    m = match(ctrl_s, key(KEY_D, true, true));
    EXPECT_FALSE(m.matched);
    EXPECT_EQ(m.strength, -1.0f); // outputs untouched

    EXPECT_FALSE(match(ctrl_s, make<InputEventMouseButton>()).matched);
    // Called directly, since match() always supplies output pointers. A null event is no match,
    // and the null outputs do no harm.
    EXPECT_FALSE(ctrl_s->action_match(Ref<InputEvent>(), false, nullptr, nullptr, nullptr, 0.5f));

    // A key named only by its physical position matches whatever the incoming code is.
    Ref<InputEventKey> physical_w = make<InputEventKey>();
    physical_w->set_physical_scancode(KEY_W);
    // Models another keyboard layout: the key at the W position produces Z.
    Ref<InputEventKey> incoming = key(KEY_Z, true);
    incoming->set_physical_scancode(KEY_W);
    EXPECT_TRUE(match(physical_w, incoming).matched);

    EXPECT_FALSE(ctrl_s->shortcut_match(key(KEY_S, true), true));
    // The loose form ignores modifiers altogether and accepts plain S, which action_match refused
    // above even without exact matching.
    EXPECT_TRUE(ctrl_s->shortcut_match(key(KEY_S, true), false));
    // Leaves the exact flag to its bound default; Control+S fits the shortcut either way.
    EXPECT_TRUE(ctrl_s->call("shortcut_match", Variant(key(KEY_S, true, true).ptr())).booleanize());
}

TEST_F(InputEventTest, ModifierFlagsAndMasks) {
    Ref<InputEventKey> event = key(KEY_A, true, false, true);
    event->set_alt(true);
    EXPECT_EQ(event->get_scancode_with_modifiers(), (uint32_t)(KEY_A | KEY_MASK_SHIFT | KEY_MASK_ALT));
    // Command is not a flag of its own in this test: setting it turns Control on, and clearing
    // Control below turns it off again.
    event->set_command(true);
    EXPECT_TRUE(event->get_control());
    event->set_control(false);
    EXPECT_FALSE(event->get_command());
    event->set("command", true);
    EXPECT_TRUE(event->get("control").booleanize());
    // No physical code was set, so only the modifier bits remain. Control is among them because of
    // the command property set just before.
    EXPECT_EQ((int64_t)event->call("get_physical_scancode_with_modifiers"),
              (int64_t)(KEY_MASK_SHIFT | KEY_MASK_ALT | KEY_MASK_CTRL));
}

TEST_F(InputEventTest, MouseButtonMatching) {
    Ref<InputEventMouseButton> ctrl_left = make<InputEventMouseButton>();
    ctrl_left->set_button_index(BUTTON_LEFT);
    ctrl_left->set_control(true);
    // This one event is changed step by step, so each check depends on the lines before it.
    Ref<InputEventMouseButton> incoming = make<InputEventMouseButton>();
    incoming->set_button_index(BUTTON_LEFT);
    incoming->set_pressed(true);
    incoming->set_control(true);
    incoming->set_shift(true);
    EXPECT_TRUE(match(ctrl_left, incoming).matched);
    EXPECT_FALSE(match(ctrl_left, incoming, true).matched);
    incoming->set_control(false);
    // On a press the missing Control counts. After set_pressed(false) the same event matches, as
    // with keys, until the button itself differs.
    EXPECT_FALSE(match(ctrl_left, incoming).matched);
    incoming->set_pressed(false);
    EXPECT_TRUE(match(ctrl_left, incoming).matched);
    incoming->set_button_index(BUTTON_RIGHT);
    EXPECT_FALSE(match(ctrl_left, incoming).matched);
}

TEST_F(InputEventTest, JoypadMotionAppliesTheDeadzone) {
    // The value 1 gives the configured direction, here the positive half of axis 0.
    const Ref<InputEventJoypadMotion> configured = axis(0, 1.0f);
    struct Case {
        float incoming;
        bool exact;
        float deadzone;
        bool matched;
        bool pressed;
        // The -1 in the refused row only fills the field; outputs are compared for matched rows
        // alone.
        float strength;
        float raw;
    };
    // Strength rescales what lies beyond the deadzone: 0.75 with 0.5 gives (0.75 - 0.5) / (1 -
    // 0.5) = 0.5, while raw stays 0.75. A push the other way still matches but reads as released
    // with both values 0, so swinging past the centre ends the action; exact matching refuses it.
    // A deadzone of 1 would divide by 0 and has to give strength 1, and a value equal to the
    // deadzone counts as pressed, even 0 with 0.
    const Case cases[] = {
        {0.75f, false, 0.5f, true, true, 0.5f, 0.75f},  {0.25f, false, 0.5f, true, false, 0.0f, 0.25f},
        {-0.75f, false, 0.5f, true, false, 0.0f, 0.0f}, {-0.75f, true, 0.5f, false, false, -1.0f, -1.0f},
        {1.0f, false, 1.0f, true, true, 1.0f, 1.0f},    {0.0f, false, 0.0f, true, true, 0.0f, 0.0f},
    };
    for (const Case &c : cases) {
        const Match m = match(configured, axis(0, c.incoming), c.exact, c.deadzone);
        EXPECT_EQ(m.matched, c.matched) << c.incoming;
        if (c.matched) {
            EXPECT_EQ(m.pressed, c.pressed) << c.incoming;
            EXPECT_FLOAT_EQ(m.strength, c.strength) << c.incoming;
            EXPECT_FLOAT_EQ(m.raw, c.raw) << c.incoming;
        }
    }
    EXPECT_FALSE(match(configured, axis(1, 1.0f)).matched);

    // is_pressed has its own limit of 0.5, inclusive and the same in both directions, and takes no
    // deadzone.
    EXPECT_FALSE(axis(0, 0.49f)->is_pressed());
    EXPECT_FALSE(axis(0, -0.49f)->is_pressed());
    EXPECT_TRUE(axis(0, 0.5f)->is_pressed());
    EXPECT_TRUE(axis(0, -0.5f)->is_pressed());

    // A loose shortcut match compares the axis only; the exact form also wants the same direction.
    EXPECT_TRUE(configured->shortcut_match(axis(0, -1.0f), false));
    EXPECT_FALSE(configured->shortcut_match(axis(0, -1.0f), true));
}

TEST_F(InputEventTest, JoypadButtonAndActionMatching) {
    Ref<InputEventJoypadButton> configured = make<InputEventJoypadButton>();
    configured->set_button_index(2);
    Ref<InputEventJoypadButton> incoming = make<InputEventJoypadButton>();
    incoming->set_button_index(2);
    incoming->set_pressed(true);
    incoming->set_pressure(0.1f);
    Match m = match(configured, incoming, true);
    EXPECT_TRUE(m.matched);
    EXPECT_EQ(m.strength, 1.0f); // pressure is not used

    Ref<InputEventAction> jump = make<InputEventAction>();
    jump->set_action("jump");
    Ref<InputEventAction> incoming_jump = make<InputEventAction>();
    incoming_jump->set_action("jump");
    incoming_jump->set_pressed(true);
    // The incoming strength of 0.3 is not passed on: a pressed action event reports 1, like a
    // button.
    incoming_jump->set_strength(0.3f);
    m = match(jump, incoming_jump);
    EXPECT_TRUE(m.matched);
    EXPECT_EQ(m.strength, 1.0f);
    incoming_jump->set_action("run");
    EXPECT_FALSE(match(jump, incoming_jump).matched);

    EXPECT_EQ(make<InputEventAction>()->get_strength(), 1.0f);
    // The setter limits the value to the range 0 to 1 rather than refusing it.
    jump->set_strength(1.5f);
    EXPECT_EQ(jump->get_strength(), 1.0f);
    jump->set_strength(-0.2f);
    EXPECT_EQ(jump->get_strength(), 0.0f);
}

// -- Accumulation and transformation ------------------------------------------------------------------

TEST_F(InputEventTest, MotionAndDragAccumulate) {
    Ref<InputEventMouseMotion> first = make<InputEventMouseMotion>();
    first->set_relative(Vector2(1, 2));
    // The second event has no tilt, so the value surviving the merge shows that tilt is not taken
    // over.
    first->set_tilt(Vector2(0.5f, 0));
    Ref<InputEventMouseMotion> second = make<InputEventMouseMotion>();
    second->set_relative(Vector2(3, 4));
    second->set_position(Vector2(10, 11));
    second->set_global_position(Vector2(20, 21));
    second->set_speed(Vector2(5, 6));
    // The receiver absorbs the newer event: relative movement adds up, (1, 2) + (3, 4) = (4, 6),
    // while positions and speed are replaced by the newer values.
    EXPECT_TRUE(first->accumulate(second));
    EXPECT_EQ(first->get_relative(), Vector2(4, 6));
    EXPECT_EQ(first->get_position(), Vector2(10, 11));
    EXPECT_EQ(first->get_global_position(), Vector2(20, 21));
    EXPECT_EQ(first->get_speed(), Vector2(5, 6));
    EXPECT_EQ(first->get_tilt(), Vector2(0.5f, 0));

    second->set_button_mask(1);
    EXPECT_FALSE(first->accumulate(second));
    // Restored, so that Shift is the only difference left for the next refusal. Merging across a
    // button or modifier change would hide that change.
    second->set_button_mask(0);
    second->set_shift(true);
    EXPECT_FALSE(first->accumulate(second));
    // Refused events have added nothing, so a caller can still deliver both separately.
    EXPECT_EQ(first->get_relative(), Vector2(4, 6));
    EXPECT_FALSE(first->accumulate(make<InputEventScreenDrag>()));

    Ref<InputEventScreenDrag> drag = make<InputEventScreenDrag>();
    drag->set_relative(Vector2(1, 1));
    Ref<InputEventScreenDrag> other = make<InputEventScreenDrag>();
    other->set_relative(Vector2(2, 3));
    // Two fingers' drags must not be mixed; once the index agrees, the same event is accepted.
    other->set_index(1);
    EXPECT_FALSE(drag->accumulate(other));
    other->set_index(0);
    EXPECT_TRUE(drag->call("accumulate", Variant(other.ptr())).booleanize());
    EXPECT_EQ(drag->get_relative(), Vector2(3, 4));
}

TEST_F(InputEventTest, TransformationMovesLocalPositionsOnly) {
    Transform2D move;
    // Column 2 holds the translation, so this moves points by 100 along x and leaves directions
    // alone.
    move.elements[2] = Vector2(100, 0);

    Ref<InputEventMouseMotion> motion = make<InputEventMouseMotion>();
    motion->set_device(3);
    motion->set_alt(true);
    motion->set_position(Vector2(1, 2));
    motion->set_global_position(Vector2(7, 7));
    motion->set_relative(Vector2(1, 1));
    motion->set_speed(Vector2(2, 2));
    // The offset is added to the position as well: x becomes 1 + 10 + 100 = 111 and y becomes 2 +
    // 5 + 0 = 7.
    Ref<InputEventMouseMotion> moved = motion->xformed_by(move, Vector2(10, 5));
    ASSERT_TRUE(moved.is_valid());
    // A changed position needs a new event; the original is checked below to be untouched, since
    // others may still hold it.
    EXPECT_NE(moved.ptr(), motion.ptr());
    EXPECT_EQ(moved->get_position(), Vector2(111, 7));
    EXPECT_EQ(moved->get_global_position(), Vector2(7, 7));
    EXPECT_EQ(moved->get_relative(), Vector2(1, 1));
    EXPECT_EQ(moved->get_speed(), Vector2(2, 2));
    EXPECT_EQ(moved->get_device(), 3);
    EXPECT_TRUE(moved->get_alt());
    EXPECT_EQ(motion->get_position(), Vector2(1, 2));

    // Columns 0 and 1 are the axes, so this scales x by 2 and y by 3. The relative movement
    // follows the scale, (1, 1) to (2, 3), although the translation above left it alone.
    Transform2D scale;
    scale.elements[0] = Vector2(2, 0);
    scale.elements[1] = Vector2(0, 3);
    Ref<InputEventScreenDrag> drag = make<InputEventScreenDrag>();
    drag->set_relative(Vector2(1, 1));
    Ref<InputEventScreenDrag> scaled = drag->xformed_by(scale);
    EXPECT_EQ(scaled->get_relative(), Vector2(2, 3));

    Ref<InputEventPanGesture> pan = make<InputEventPanGesture>();
    pan->set_delta(Vector2(1, 0));
    Ref<InputEventPanGesture> pan_moved = pan->xformed_by(move);
    EXPECT_EQ(pan_moved->get_position(), Vector2(100, 0));
    EXPECT_EQ(pan_moved->get_delta(), Vector2(1, 0));

    // Classes without a position answer with themselves.
    Ref<InputEventKey> k = key(KEY_A, true);
    // No copy is made, so changing the result changes the original event too.
    EXPECT_EQ(k->xformed_by(move).ptr(), k.ptr());
    Ref<InputEventMIDI> midi = make<InputEventMIDI>();
    EXPECT_EQ(midi->xformed_by(move).ptr(), midi.ptr());
}

// -- Action queries through the map ------------------------------------------------------------------

TEST_F(InputEventTest, ActionQueriesAskTheMap) {
    map->add_action("accept");
    // The stored key is not pressed, yet it serves both for presses and releases.
    map->action_add_event("accept", key(KEY_ENTER, false));

    Ref<InputEventKey> echo = key(KEY_ENTER, true);
    // An echo is the repeat of a held key. It does not count as a new press unless the caller
    // allows it with the second argument.
    echo->set_echo(true);
    EXPECT_FALSE(echo->is_action_pressed("accept"));
    EXPECT_TRUE(echo->is_action_pressed("accept", true));
    EXPECT_TRUE(echo->call("is_action_pressed", "accept", true).booleanize());

    Ref<InputEventKey> released = key(KEY_ENTER, false);
    EXPECT_TRUE(released->is_action_released("accept"));
    EXPECT_EQ(released->get_action_strength("accept"), 0.0f);
    // is_action asks only whether the event belongs to the action, so a release qualifies too.
    EXPECT_TRUE(released->is_action("accept"));

    ReportCounter reports;
    // A misspelled action gives strength 0 and a report that suggests the closest name, instead of
    // failing hard.
    EXPECT_EQ(released->get_action_strength("acept"), 0.0f);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "The InputMap action \"acept\" doesn't exist. Did you mean \"accept\"?");

    // An action event answers by name, whatever events the action holds.
    Ref<InputEventAction> action = make<InputEventAction>();
    action->set_action("accept");
    // "accept" holds just a key, and an action event would not match that by class.
    EXPECT_TRUE(action->is_action("accept"));

    // A configured event of device -1 stands for every device.
    map->add_action("any");
    Ref<InputEventKey> any_device = key(KEY_A, false);
    any_device->set_device(-1);
    map->action_add_event("any", any_device);
    Ref<InputEventKey> from_device_5 = key(KEY_A, true);
    from_device_5->set_device(5);
    EXPECT_TRUE(from_device_5->is_action_pressed("any"));
    // Accepting any device does not loosen the rest: A is not among the keys of "accept".
    EXPECT_FALSE(from_device_5->is_action_pressed("accept"));
}

TEST_F(InputEventTest, ClassesAndPropertiesAreRegistered) {
    // The shared base classes are registered for inheritance and lookup but cannot be created by
    // name.
    EXPECT_FALSE(ClassDB::can_instance("InputEvent"));
    EXPECT_FALSE(ClassDB::can_instance("InputEventWithModifiers"));
    EXPECT_FALSE(ClassDB::can_instance("InputEventMouse"));
    EXPECT_FALSE(ClassDB::can_instance("InputEventGesture"));
    EXPECT_EQ(ClassDB::get_parent_class("InputEventMagnifyGesture"), StringName("InputEventGesture"));

    Object *object = ClassDB::instance("InputEventKey");
    ASSERT_NE(object, nullptr);
    // instance() hands out a raw pointer. The Ref takes the object over, and object stays usable
    // only as long as event lives.
    Ref<InputEvent> event = Ref<InputEvent>(Variant(object)); // held from here
    EXPECT_EQ(event->get_device(), 0);
    object->set("scancode", KEY_ESCAPE);
    object->set("pressed", true);
    EXPECT_EQ(text(event->as_text()), "Escape");
    EXPECT_TRUE(object->get("pressed").booleanize());

    Object *action = ClassDB::instance("InputEventAction");
    Ref<InputEvent> held = Ref<InputEvent>(Variant(action));
    // Setting by name goes through the same limiting setter, so 7 is stored as 1.
    action->set("strength", 7.0);
    EXPECT_EQ((float)action->get("strength"), 1.0f);
    List<PropertyInfo> properties;
    ClassDB::get_property_list("InputEventAction", &properties, true);
    // Guards against a loop that passes because it never meets the property.
    bool found = false;
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (E->get().name == "strength") {
            found = true;
            EXPECT_EQ(E->get().hint, PROPERTY_HINT_RANGE);
            // The advertised range ends at the same 0 and 1 that the setter enforces, so the two
            // have to be changed together.
            EXPECT_EQ(text(E->get().hint_string), "0,1,0.01");
        }
    }
    EXPECT_TRUE(found);
}

} // namespace
