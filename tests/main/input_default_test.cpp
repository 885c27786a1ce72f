/*
 * Tests the input handler from raw events to what a game sees: key, mouse and joypad state, action
 * queries, emulated events, joypad mappings and the calls scripts make by name. A fake OS supplies
 * the clock and environment, and a recording main loop keeps the text of each delivered event, so
 * tests can compare content and order. The fixture builds the OS, engine, input map and loop
 * first; each test then creates the handler itself, either accumulating events until a flush or
 * handling them at once.
 */
#include "main/input_default.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/config/engine.h"
#include "core/object/class_db.h"
#include "core/os/input_map.h"
#include "core/os/os.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Gives std::string, which the test library can compare and print. The buffer from utf8() is a
// temporary, so its content has to be copied before the statement ends, as the return does.
std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// A headless device with a clock the test moves and an environment it fills.
class InputTestOS : public OS {
public:
    // In microseconds. It moves only when a test changes it, so speeds and timestamps can be
    // checked exactly.
    uint64_t ticks = 1000000;
    String controller_config;
    std::vector<Vector2> warps;
    uint64_t get_ticks_usec() const override { return ticks; }
    // Answers for one variable only and gives an empty string for others, so the real environment
    // of the machine cannot add mappings.
    String get_environment(const String &p_var) const override {
        return p_var == "SDL_GAMECONTROLLERCONFIG" ? controller_config : String();
    }
    void warp_mouse_position(const Point2 &p_to) override { warps.push_back(p_to); }
};

// Keeps the as_text of every event the handler delivers.
class RecordingLoop : public MainLoop {
public:
    std::vector<std::string> events;
    // The text is taken at delivery, so the record does not change if the event object is altered
    // later.
    void input_event(const Ref<InputEvent> &p_event) override { events.push_back(text(p_event->as_text())); }
};

template <class T> Ref<T> make() {
    Ref<T> event;
    event.instance();
    return event;
}

// Serves both as input and, with p_pressed false, as the binding stored in the input map; a
// pressed key still matches such a binding.
Ref<InputEventKey> key(uint32_t p_scancode, bool p_pressed, bool p_shift = false) {
    Ref<InputEventKey> event = make<InputEventKey>();
    event->set_scancode(p_scancode);
    event->set_pressed(p_pressed);
    event->set_shift(p_shift);
    return event;
}

Ref<InputEventJoypadMotion> axis(int p_axis, float p_value, int p_device = 0) {
    Ref<InputEventJoypadMotion> event = make<InputEventJoypadMotion>();
    event->set_device(p_device);
    event->set_axis(p_axis);
    event->set_axis_value(p_value);
    return event;
}

Ref<InputEventMouseMotion> motion(const Vector2 &p_relative) {
    Ref<InputEventMouseMotion> event = make<InputEventMouseMotion>();
    event->set_relative(p_relative);
    // The position is ten times the movement, so the final mouse position tells which motion was
    // handled last.
    event->set_global_position(p_relative * 10);
    return event;
}

class InputDefaultTest : public testing::Test {
protected:
    InputTestOS *os = nullptr;
    Engine *engine = nullptr;
    InputMap *map = nullptr;
    InputDefault *input = nullptr;
    RecordingLoop *loop = nullptr;

    void SetUp() override {
        os = new InputTestOS;
        engine = new Engine;
        map = memnew(InputMap);
        loop = memnew(RecordingLoop);
    }
    void TearDown() override {
        // The handler goes before the loop it was given, and the OS goes last. It is null if a
        // test stopped before creating one.
        if (input) {
            memdelete(input);
        }
        memdelete(loop);
        memdelete(map);
        delete engine;
        delete os;
    }

    // Kept out of SetUp so that a test can fill the environment first: the mappings in it are
    // already loaded once the handler has been created.
    void make_input() {
        input = memnew(InputDefault);
        input->set_main_loop(loop);
    }
    // Events are processed at once, as with accumulation and buffering off.
    void make_direct_input() {
        make_input();
        input->set_use_accumulated_input(false);
    }
};

// -- State and actions --------------------------------------------------------------------------------

TEST_F(InputDefaultTest, AccumulatedEventsWaitForTheFlush) {
    make_input();
    EXPECT_EQ(Input::get_singleton(), input);
    EXPECT_TRUE(input->is_using_accumulated_input());
    input->parse_input_event(motion(Vector2(1, 2)));
    input->parse_input_event(motion(Vector2(3, 4)));
    input->parse_input_event(key(KEY_A, true));
    // The key press stands between this motion and the first two, so it cannot merge with them.
    // The first two add up to (1, 2) + (3, 4) = (4, 6), which leaves three events: motion, key,
    // motion.
    input->parse_input_event(motion(Vector2(1, 1)));
    // Not only delivery waits for the flush; the key state does too.
    EXPECT_FALSE(input->is_key_pressed(KEY_A));
    EXPECT_TRUE(loop->events.empty());
    input->flush_buffered_events();
    ASSERT_EQ(loop->events.size(), 3u);
    EXPECT_NE(loop->events[0].find("relative=(4, 6)"), std::string::npos) << loop->events[0];
    EXPECT_EQ(loop->events[1], "A");
    EXPECT_TRUE(input->is_key_pressed(KEY_A));
    // From the last motion, whose global position is (1, 1) * 10.
    EXPECT_EQ(input->get_mouse_position(), Vector2(10, 10));

    ReportCounter reports;
    input->parse_input_event(Ref<InputEvent>());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"p_event.is_null()\" is true.");
}

TEST_F(InputDefaultTest, KeysButtonsAndJoypadsTrackTheirState) {
    make_direct_input();
    Ref<InputEventKey> physical = key(0, true);
    physical->set_physical_scancode(KEY_W);
    input->parse_input_event(physical);
    EXPECT_TRUE(input->is_physical_key_pressed(KEY_W));
    // Physical keys and scancodes are tracked apart, so an event with only a physical code must
    // not mark scancode 0 as pressed.
    EXPECT_FALSE(input->is_key_pressed(0));
    Ref<InputEventKey> echo = key(KEY_B, false);
    echo->set_echo(true);
    input->parse_input_event(key(KEY_B, true));
    input->parse_input_event(echo);
    EXPECT_TRUE(input->is_key_pressed(KEY_B)); // an echo changes no key

    Ref<InputEventMouseButton> right = make<InputEventMouseButton>();
    right->set_button_index(BUTTON_RIGHT);
    right->set_pressed(true);
    input->parse_input_event(right);
    EXPECT_TRUE(input->is_mouse_button_pressed(BUTTON_RIGHT));
    // A button's mask bit is its index minus one, so index 0 has no bit of its own and must read
    // as not pressed.
    EXPECT_EQ(input->get_mouse_button_mask(), BUTTON_MASK_RIGHT);
    EXPECT_FALSE(input->is_mouse_button_pressed(0)); // bit 31

    Ref<InputEventJoypadButton> pad = make<InputEventJoypadButton>();
    pad->set_device(2);
    pad->set_button_index(5);
    pad->set_pressed(true);
    input->parse_input_event(pad);
    input->parse_input_event(axis(3, -0.25f, 2));
    EXPECT_TRUE(input->is_joy_button_pressed(2, 5));
    // Joypad state is kept per device: button 5 is down on device 2 only, and axis 3 of device 1
    // stays at rest.
    EXPECT_FALSE(input->is_joy_button_pressed(0, 5));
    EXPECT_FLOAT_EQ(input->get_joy_axis(2, 3), -0.25f);
    EXPECT_EQ(input->get_joy_axis(1, 3), 0.0f);

    // Lets go of keys, joypad buttons and axes, but not of mouse buttons.
    input->release_pressed_events();
    EXPECT_FALSE(input->is_key_pressed(KEY_B));
    EXPECT_FALSE(input->is_joy_button_pressed(2, 5));
    EXPECT_EQ(input->get_joy_axis(2, 3), 0.0f);
    EXPECT_EQ(input->get_mouse_button_mask(), BUTTON_MASK_RIGHT); // kept
}

TEST_F(InputDefaultTest, ActionStatesFollowTheFrameRules) {
    make_direct_input();
    map->add_action("jump");
    map->action_add_event("jump", key(KEY_SPACE, false));

    // Pressed before a physics step: "just" during that step and the idle step of the frame.
    input->action_press("jump");
    // The engine flag decides which frame counter the "just" queries compare with. Here the press
    // falls in the current physics frame; after that counter advances and the flag is cleared, the
    // idle counter still matches, until it advances as well.
    engine->_set_in_physics_frame(true);
    EXPECT_TRUE(input->is_action_just_pressed("jump"));
    engine->_advance_physics_frames();
    engine->_set_in_physics_frame(false);
    EXPECT_TRUE(input->is_action_just_pressed("jump"));
    engine->_advance_idle_frames();
    EXPECT_FALSE(input->is_action_just_pressed("jump"));
    EXPECT_TRUE(input->is_action_pressed("jump"));
    EXPECT_EQ(input->get_action_strength("jump"), 1.0f);
    // Pressing from code sets the strength, 1 by default, but leaves the raw strength at 0.
    EXPECT_EQ(input->get_action_raw_strength("jump"), 0.0f);

    input->action_release("jump");
    EXPECT_TRUE(input->is_action_just_released("jump"));
    EXPECT_FALSE(input->is_action_pressed("jump"));

    // An event with an extra modifier matches only inexactly.
    input->parse_input_event(key(KEY_SPACE, true, true));
    EXPECT_TRUE(input->is_action_pressed("jump"));
    // The second argument asks for an exact match. The same held action gives true without it and
    // false with it, because Shift is not part of the binding.
    EXPECT_FALSE(input->is_action_pressed("jump", true));
    EXPECT_EQ(input->get_action_strength("jump", true), 0.0f);

    // An echo keeps the pressed state but still sets the strength.
    input->parse_input_event(key(KEY_SPACE, false));
    Ref<InputEventKey> echo = key(KEY_SPACE, true);
    echo->set_echo(true);
    input->parse_input_event(echo);
    EXPECT_FALSE(input->is_action_pressed("jump"));
    EXPECT_EQ(input->get_action_strength("jump"), 1.0f);

    // A name the map does not hold is pressed, but every query reports it.
    input->action_press("ghost");
    ReportCounter reports;
    EXPECT_FALSE(input->is_action_pressed("ghost"));
    EXPECT_FALSE(input->call("is_action_just_pressed", "ghost").booleanize());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().error, "Condition \"!InputMap::get_singleton()->has_action(p_action)\" is true. "
                                    "Returned: false");
    EXPECT_EQ(reports.last().message, "The InputMap action \"ghost\" doesn't exist.");
}

TEST_F(InputDefaultTest, ErasingTheLastEventOfAHeldActionReleasesIt) {
    make_direct_input();
    map->add_action("fire");
    map->action_add_event("fire", key(KEY_F, false));
    input->parse_input_event(key(KEY_F, true));
    EXPECT_TRUE(input->is_action_pressed("fire"));
    map->action_erase_events("fire");
    EXPECT_TRUE(input->is_action_pressed("fire")); // erasing all events leaves the state
    map->action_add_event("fire", key(KEY_F, false));
    // A newly made event is passed, so the binding is found by comparing events and not by object
    // identity. With it the last binding goes, and the held action is released.
    map->action_erase_event("fire", key(KEY_F, false));
    EXPECT_FALSE(input->is_action_pressed("fire"));
}

TEST_F(InputDefaultTest, AxisAndVectorQueries) {
    make_direct_input();
    const char *names[] = {"left", "right", "up", "down"};
    for (const char *name : names) {
        map->add_action(name);
    }
    // The sign of the axis value in a binding picks the direction, so two opposite actions share
    // one stick axis.
    map->action_add_event("right", axis(0, 1.0f));
    map->action_add_event("left", axis(0, -1.0f));
    map->action_add_event("down", axis(1, 1.0f));
    map->action_add_event("up", axis(1, -1.0f));

    EXPECT_EQ(input->get_axis("left", "right"), 0.0f);
    input->action_press("left", 0.5f);
    // The result is the positive action's strength minus the negative one's: 0 - 0.5 = -0.5, and
    // after right is pressed fully 1 - 0.5 = 0.5.
    EXPECT_FLOAT_EQ(input->get_axis("left", "right"), -0.5f);
    input->action_press("right");
    EXPECT_FLOAT_EQ(input->get_axis("left", "right"), 0.5f);
    input->action_release("left");
    input->action_release("right");

    input->parse_input_event(axis(0, 0.75f));
    // Beyond the deadzone the length is rescaled to start from zero: (0.75 - 0.5) / (1 - 0.5) =
    // 0.5. A length equal to the deadzone still gives zero, and a deadzone of 0 leaves 0.75 as it
    // is.
    EXPECT_EQ(input->get_vector("left", "right", "up", "down", 0.5f), Vector2(0.5f, 0));
    EXPECT_EQ(input->get_vector("left", "right", "up", "down", 0.75f), Vector2());
    EXPECT_EQ(input->get_vector("left", "right", "up", "down", 0.0f), Vector2(0.75f, 0));
    // Called without a deadzone, which here gives the same result as passing 0.5.
    EXPECT_EQ(Vector2(input->call("get_vector", "left", "right", "up", "down")), Vector2(0.5f, 0));

    // Both axes at full give (1, 1), of length 1.414; the vector is cut back to length 1, which is
    // 0.7071 on each axis.
    input->parse_input_event(axis(0, 1.0f));
    input->parse_input_event(axis(1, 1.0f));
    const Vector2 diagonal = input->get_vector("left", "right", "up", "down");
    EXPECT_FLOAT_EQ(diagonal.x, 0.70710677f);
    EXPECT_FLOAT_EQ(diagonal.y, 0.70710677f);

    // An unknown action counts 0 in both the strengths and the deadzone, with its reports.
    ReportCounter reports;
    // Right is still held at 1 by the axis event above, so the result is 1 - 0 with one report for
    // the unknown name.
    EXPECT_FLOAT_EQ(input->get_axis("nothing", "right"), 1.0f);
    EXPECT_EQ(reports.count(), 1);
}

// -- Dispatch and emulation ---------------------------------------------------------------------------

TEST_F(InputDefaultTest, MouseFromTouchFollowsTheFirstTouch) {
    make_direct_input();
    input->set_emulate_mouse_from_touch(true);
    // Sends a touch at a fixed position, which the emulated mouse event must take over.
    auto touch = [&](int p_index, bool p_pressed) {
        Ref<InputEventScreenTouch> event = make<InputEventScreenTouch>();
        event->set_index(p_index);
        event->set_pressed(p_pressed);
        event->set_position(Vector2(5, 6));
        input->parse_input_event(event);
    };
    // Touch 0 goes down first and so drives the mouse until it is lifted. Its press and release
    // each give a mouse event and a touch event; the press, release and drag of touch 1 give one
    // event each: 2 + 3 + 2 = 7.
    touch(0, true);
    touch(1, true);
    touch(1, false);
    EXPECT_TRUE(input->is_mouse_button_pressed(BUTTON_LEFT));
    Ref<InputEventScreenDrag> drag = make<InputEventScreenDrag>();
    drag->set_index(1);
    input->parse_input_event(drag);
    touch(0, false);
    EXPECT_FALSE(input->is_mouse_button_pressed(BUTTON_LEFT));

    // Emulated mouse events come first; touch 1 made none.
    std::vector<std::string> kinds;
    for (const std::string &e : loop->events) {
        // Keeps only the class name, the part of the text before " :".
        kinds.push_back(e.substr(0, e.find(" :")));
    }
    const std::vector<std::string> expected = {
        "InputEventMouseButton", "InputEventScreenTouch", "InputEventScreenTouch", "InputEventScreenTouch",
        "InputEventScreenDrag",  "InputEventMouseButton", "InputEventScreenTouch"};
    EXPECT_EQ(kinds, expected);
    EXPECT_NE(loop->events[0].find("position=(5, 6)"), std::string::npos);

    input->release_touch_mouse(); // no touch drives the mouse: nothing
    EXPECT_EQ(loop->events.size(), expected.size());
}

TEST_F(InputDefaultTest, TouchFromMouseAndGestures) {
    make_direct_input();
    input->set_emulate_touch_from_mouse(true);
    // The test OS does not override this, so the answer comes from the base class, which follows
    // the emulation setting.
    EXPECT_TRUE(OS::get_singleton()->has_touchscreen_ui_hint());
    Ref<InputEventMouseButton> left = make<InputEventMouseButton>();
    left->set_button_index(BUTTON_LEFT);
    left->set_pressed(true);
    left->set_position(Vector2(3, 4));
    input->parse_input_event(left);
    Ref<InputEventMouseButton> middle = make<InputEventMouseButton>();
    middle->set_button_index(BUTTON_MIDDLE);
    middle->set_pressed(true);
    input->parse_input_event(middle);
    // The left button gives an emulated touch and then its own event; the middle button gives only
    // its own.
    ASSERT_EQ(loop->events.size(), 3u);
    EXPECT_EQ(loop->events[0], "InputEventScreenTouch : index=0, pressed=true, position=(3, 4)");
    EXPECT_EQ(loop->events[1].substr(0, 21), "InputEventMouseButton");
    EXPECT_EQ(loop->events[2].substr(0, 21), "InputEventMouseButton");

    loop->events.clear();
    input->parse_input_event(make<InputEventPanGesture>());
    EXPECT_EQ(loop->events.size(), 2u); // a gesture is delivered twice
}

TEST_F(InputDefaultTest, DragsGetTheTrackedSpeedAndCursorChangesSendMotion) {
    make_direct_input();
    Ref<InputEventScreenDrag> first = make<InputEventScreenDrag>();
    first->set_relative(Vector2(10, 0));
    input->parse_input_event(first); // starts the touch's tracker
    Ref<InputEventScreenDrag> drag = make<InputEventScreenDrag>();
    // A false speed, which the handler must replace with the one it tracked.
    drag->set_speed(Vector2(999, 999));
    os->ticks += 100000; // 0.1 s later: one reference frame
    input->parse_input_event(drag);
    // The first drag's 10 pixels over 0.1 s are 100 pixels a second. Blending with the earlier
    // speed of 0 keeps 1 - 0.1 / 0.3 = 2/3 of that, about 66.7. The second drag adds no movement
    // of its own.
    EXPECT_FLOAT_EQ(drag->get_speed().x, 100.0f * (1.0f - 0.1f / 0.3f));
    EXPECT_EQ(drag->get_speed().y, 0.0f);

    loop->events.clear();
    // The arrow is already the current shape, so nothing changes and no motion is sent.
    input->set_default_cursor_shape(Input::CURSOR_ARROW);
    EXPECT_TRUE(loop->events.empty());
    input->call("set_default_cursor_shape", Input::CURSOR_IBEAM);
    ASSERT_EQ(loop->events.size(), 1u);
    EXPECT_EQ(loop->events[0].substr(0, 21), "InputEventMouseMotion");

    ReportCounter reports;
    // One past CURSOR_HELP, which is 16. The cast lets the value through the compiler, so the
    // range has to be checked at run time.
    input->set_custom_mouse_cursor(Ref<Resource>(), (Input::CursorShape)17);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_NE(reports.last().error.find("p_shape"), std::string::npos);
    // An unknown mode is reported and must leave the current one in place.
    input->set_mouse_mode((Input::MouseMode)4);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(input->get_mouse_mode(), Input::MOUSE_MODE_VISIBLE);

    Ref<InputEventMouseMotion> wrapped = make<InputEventMouseMotion>();
    wrapped->set_global_position(Vector2(120, 50));
    wrapped->set_relative(Vector2(80, 0));
    // The pointer left the 100 wide area at x = 120, so it is put back at 120 - 100 = 20. A
    // movement of 80 is more than half the width and is taken as a wrap: 80 - 100 = -20.
    EXPECT_EQ(input->warp_mouse_motion(wrapped, Rect2(0, 0, 100, 100)), Point2i(-20, 0));
    ASSERT_EQ(os->warps.size(), 1u);
    EXPECT_EQ(os->warps[0], Vector2(20, 50));
}

// -- Mapping database and joypads ---------------------------------------------------------------------

TEST_F(InputDefaultTest, MappingLinesAreParsedFieldByField) {
    // One mapping per line; the empty line between the two must not count as a third.
    os->controller_config = "G0,From Env,a:b1\n\nG9,Second,b:b0";
    make_input();
    EXPECT_EQ(input->get_mapping_count(), 2);

    ReportCounter reports;
    // Fields read output:input. A sign before an output name picks half of its axis, "~" inverts
    // the input, and h0.1 means hat 0 with mask 1. The platform field makes no binding, so five
    // fields give four.
    input->parse_mapping("G1,Pad,a:b0,-leftx:a0,+leftx:a1~,dpup:h0.1,platform:Linux");
    EXPECT_EQ(reports.count(), 0);
    // Index 2, since the two mappings from the environment were added first.
    InputDefault::JoyMapping mapping = input->get_mapping(2);
    EXPECT_EQ(text(mapping.uid), "G1");
    EXPECT_EQ(text(mapping.name), "Pad");
    ASSERT_EQ(mapping.bindings.size(), 4);
    EXPECT_EQ(mapping.bindings[0].input_type, InputDefault::TYPE_BUTTON);
    EXPECT_EQ(mapping.bindings[0].output_index, 0);
    EXPECT_EQ(mapping.bindings[1].input_type, InputDefault::TYPE_AXIS);
    EXPECT_EQ(mapping.bindings[1].output_type, InputDefault::TYPE_AXIS);
    EXPECT_EQ(mapping.bindings[1].output_range, -1);
    EXPECT_EQ(mapping.bindings[1].input_range_or_hat_mask, 0);
    EXPECT_EQ(mapping.bindings[2].input_index, 1);
    EXPECT_TRUE(mapping.bindings[2].input_invert);
    EXPECT_EQ(mapping.bindings[2].output_range, 1);
    EXPECT_EQ(mapping.bindings[3].input_type, InputDefault::TYPE_HAT);
    EXPECT_EQ(mapping.bindings[3].input_range_or_hat_mask, 1);
    EXPECT_EQ(mapping.bindings[3].output_index, JOY_DPAD_UP);

    // Spaces inside a field are dropped, so this reads as leftx:a0.
    input->parse_mapping("G1,Pad,left x:a 0");
    EXPECT_EQ(input->get_mapping(3).bindings.size(), 1);
    EXPECT_EQ(reports.count(), 0);

    // One malformed line with the condition and message it must report. The condition is the
    // source text of the parser's check, so rewording that check changes the expected string here.
    struct Case {
        const char *line;
        const char *condition;
        const char *message;
    };
    // Each line has a single bad field. The eleven-digit index does not fit in 32 bits and must be
    // refused, not wrapped into range; a1x must not be read as a1.
    const Case cases[] = {
        {"G1,Pad,a", "output.length() < 1 || input.length() < 2",
         "Invalid device mapping entry \"a\" in mapping:\nG1,Pad,a"},
        {"G1,Pad,leftx:c3", "true", "Unrecognized input string \"c3\" in mapping:\nG1,Pad,leftx:c3"},
        {"G1,Pad,+:a0", "output.length() < 2", "Invalid output entry \"+:a0\" in mapping:\nG1,Pad,+:a0"},
        {"G1,Pad,dpup:h01", "input.length() != 4 || input[2] != '.'",
         "Invalid had input \"h01\" in mapping:\nG1,Pad,dpup:h01"},
        {"G1,Pad,jump:b0", "output_button == JOY_INVALID_OPTION && output_axis == JOY_INVALID_OPTION",
         "Unrecognised output string \"jump\" in mapping:\nG1,Pad,jump:b0"},
        // Raw indices are bounded by the slots a device has, and must be plain digits.
        {"G1,Pad,a:b200", "binding.input_index < 0", "Invalid button index \"b200\" in mapping:\nG1,Pad,a:b200"},
        {"G1,Pad,a:b99999999999", "binding.input_index < 0",
         "Invalid button index \"b99999999999\" in mapping:\nG1,Pad,a:b99999999999"},
        {"G1,Pad,leftx:a10", "binding.input_index < 0", "Invalid axis index \"a10\" in mapping:\nG1,Pad,leftx:a10"},
        {"G1,Pad,leftx:a1x", "binding.input_index < 0", "Invalid axis index \"a1x\" in mapping:\nG1,Pad,leftx:a1x"},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so that the count of one belongs to this line alone.
        reports.clear();
        const int before = input->get_mapping_count();
        input->parse_mapping(c.line);
        ASSERT_EQ(reports.count(), 1) << c.line;
        EXPECT_EQ(reports.last().function, "parse_mapping");
        EXPECT_EQ(reports.last().error, std::string("Condition \"") + c.condition + "\" is true. Continuing.");
        EXPECT_EQ(reports.last().message, c.message);
        ASSERT_EQ(input->get_mapping_count(), before + 1) << c.line; // the entry is still added
        // The only field was bad and is skipped, which leaves an entry without bindings.
        EXPECT_EQ(input->get_mapping(before).bindings.size(), 0);
    }

    reports.clear();
    const int before = input->get_mapping_count();
    // A line with nothing after the uid adds no entry and reports nothing.
    input->parse_mapping("G1");
    EXPECT_EQ(input->get_mapping_count(), before);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(InputDefaultTest, JoypadConnectionPicksTheLastMapping) {
    make_input();
    std::vector<std::string> signals;
    struct Listener : public Object {
        std::vector<std::string> *out = nullptr;
        void on_changed(int p_device, bool p_connected) {
            out->push_back(std::to_string(p_device) + (p_connected ? " on" : " off"));
        }
    };
    input->add_joy_mapping("506164,First,a:b0");
    input->add_joy_mapping("506164,Second,a:b1");
    // No guid is given, so the uid is derived from the name, and "Pad" finds the two mappings
    // above. The later one wins, and the device takes its name.
    input->joy_connection_changed(0, true, "Pad", "");
    EXPECT_EQ(text(input->get_joy_name(0)), "Second");
    EXPECT_EQ(input->get_joy_mapping_index(0), 1);
    EXPECT_EQ(text(input->get_joy_guid(0)), "Default Joypad");
    input->joy_connection_changed(1, true, "ABCDEFGHIJKLMNOPQRST", "");
    // No mapping fits, so the index is -1 and the pad keeps the name it was connected with.
    EXPECT_EQ(input->get_joy_mapping_index(1), -1);
    EXPECT_EQ(text(input->get_joy_name(1)), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(Array(input->call("get_connected_joypads")).size(), 2);

    input->set_use_accumulated_input(false);
    input->parse_input_event(axis(2, 0.5f, 1));
    // Disconnecting clears the axis values and the name, and takes the device off the connected
    // list.
    input->joy_connection_changed(1, false, "", "");
    EXPECT_EQ(input->get_joy_axis(1, 2), 0.0f);
    EXPECT_EQ(text(input->get_joy_name(1)), "");
    EXPECT_EQ(input->get_connected_joypads().size(), 1);

    // Removing a mapping keeps the other records on their own entries.
    input->add_joy_mapping("OTHER,Other,a:b2");
    input->joy_connection_changed(2, true, "X", "OTHER");
    EXPECT_EQ(input->get_joy_mapping_index(2), 2);
    // Both entries with this uid go, so OTHER moves from index 2 to 0. Device 2 must follow it
    // there, and device 0, whose mapping is gone, falls back to -1.
    input->remove_joy_mapping("506164");
    EXPECT_EQ(input->get_mapping_count(), 1);
    EXPECT_EQ(input->get_joy_mapping_index(0), -1);
    EXPECT_EQ(input->get_joy_mapping_index(2), 0);
    // With the last argument true, connected devices with this uid switch to the new entry at
    // once; device 2 moves from 0 to 1.
    input->call("add_joy_mapping", "OTHER,Newer,a:b3", true);
    EXPECT_EQ(input->get_joy_mapping_index(2), 1);
}

TEST_F(InputDefaultTest, MappedJoypadInputBecomesStandardEvents) {
    make_input();
    input->add_joy_mapping("G,Pad,lefttrigger:b6,leftx:b2,-lefty:b3,dpup:-a1,dpdown:+a1,righttrigger:a2");
    input->joy_connection_changed(0, true, "Pad", "G");

    // A raw button bound to a trigger sends an axis motion and then a button event. One bound to a
    // stick axis sends only the motion: 1 when pressed, or -1 for an output marked "-", and 0 on
    // release. Accumulation is still on, so nothing arrives before the flush.
    input->joy_button(0, 6, true);
    input->joy_button(0, 6, true); // a repeat sends nothing
    input->joy_button(0, 2, true);
    input->joy_button(0, 3, true);
    input->joy_button(0, 2, false);
    input->flush_buffered_events();
    const std::vector<std::string> expected_buttons = {
        "InputEventJoypadMotion : axis=6, axis_value=1",
        "InputEventJoypadButton : button_index=6, pressed=true, pressure=0",
        "InputEventJoypadMotion : axis=0, axis_value=1",
        "InputEventJoypadMotion : axis=1, axis_value=-1",
        "InputEventJoypadMotion : axis=0, axis_value=0",
    };
    EXPECT_EQ(loop->events, expected_buttons);

    loop->events.clear();
    input->set_use_accumulated_input(false);
    input->joy_axis(0, 1, -1.0f);
    // Swinging to the other half of the axis presses the down button before the up button is
    // released.
    input->joy_axis(0, 1, 1.0f);
    input->joy_axis(0, 1, 0.0f);
    // The trigger is bound to the full input range, so -1 to 1 is mapped to 0 to 1: full gives 1
    // and -1 gives 0. A button event follows each motion.
    input->joy_axis(0, 2, 1.0f);
    input->joy_axis(0, 2, -1.0f);
    const std::vector<std::string> expected_axes = {
        "InputEventJoypadButton : button_index=12, pressed=true, pressure=0",
        "InputEventJoypadButton : button_index=13, pressed=true, pressure=0",
        "InputEventJoypadButton : button_index=12, pressed=false, pressure=0",
        "InputEventJoypadMotion : axis=7, axis_value=1",
        "InputEventJoypadButton : button_index=7, pressed=true, pressure=0",
        "InputEventJoypadMotion : axis=7, axis_value=0",
        "InputEventJoypadButton : button_index=7, pressed=false, pressure=0",
    };
    EXPECT_EQ(loop->events, expected_axes);

    ReportCounter reports;
    // Indices beyond the slots of a device must be reported by the function that was called,
    // before they can be used.
    input->joy_button(1, 200, true);
    input->joy_axis(1, 10, 1.0f);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].function, "joy_button");
    EXPECT_EQ(reports.reports()[1].function, "joy_axis");
}

TEST_F(InputDefaultTest, VibrationAndNameTables) {
    make_input();
    input->start_joy_vibration(0, 0.25f, 0.5f, 2.0f);
    EXPECT_EQ(input->get_joy_vibration_strength(0), Vector2(0.25f, 0.5f));
    EXPECT_EQ(input->get_joy_vibration_duration(0), 2.0f);
    // The start time comes from the OS clock, which stands still here.
    EXPECT_EQ(input->get_joy_vibration_timestamp(0), os->ticks);
    // A strength above 1 makes the whole call void, so the earlier values stay, including the
    // valid second one.
    input->start_joy_vibration(0, 1.5f, 0.5f);
    EXPECT_EQ(input->get_joy_vibration_strength(0), Vector2(0.25f, 0.5f));
    input->stop_joy_vibration(0);
    EXPECT_EQ(input->get_joy_vibration_strength(0), Vector2());
    // A device that never vibrated reads as zero.
    EXPECT_EQ(input->get_joy_vibration_strength(7), Vector2());

    EXPECT_EQ(text(input->call("get_joy_button_string", 22)), "Touchpad");
    EXPECT_EQ(text(input->get_joy_button_string(23)), "");
    // Buttons and axes have separate name tables; "L2" is in both, with index 6 in each.
    EXPECT_EQ((int)input->call("get_joy_axis_index_from_string", "L2"), 6);
    EXPECT_EQ(input->get_joy_axis_index_from_string(""), 4);
    EXPECT_EQ(input->get_joy_button_index_from_string("L2"), 6);
    EXPECT_EQ(text(input->get_joy_axis_string(1)), "Left Stick Y");

    // Created only now, so it counts just the three failed lookups: an index past the button table
    // and two names without a match.
    ReportCounter reports;
    EXPECT_EQ(text(input->get_joy_button_string(128)), "");
    EXPECT_EQ(input->get_joy_button_index_from_string(""), -1);
    EXPECT_EQ(input->get_joy_axis_index_from_string("Nope"), -1);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[1].error, "Method failed. Returning: -1");
    EXPECT_EQ(reports.reports()[1].message, "Could not find a button index matching the string \"\".");
    EXPECT_EQ(reports.reports()[2].message, "Could not find an axis index matching the string \"Nope\".");
}

TEST_F(InputDefaultTest, ScriptsReachTheHandlerByName) {
    make_input();
    input->call("set_gravity", Vector3(0, -9.8f, 0));
    EXPECT_EQ(Vector3(input->call("get_gravity")), Vector3(0, -9.8f, 0));
    input->call("set_use_accumulated_input", false);
    EXPECT_FALSE(input->get("use_accumulated_input").booleanize());
    // The temporary reference lives until the end of the statement, so the event stays valid
    // during the call.
    input->call("parse_input_event", Variant(key(KEY_Q, true).ptr()));
    EXPECT_TRUE(input->call("is_key_pressed", KEY_Q).booleanize());
    EXPECT_EQ((int)input->get("mouse_mode"), 0);
    bool valid = false;
    // Constants and signals are looked up on the Input base class, the name scripts use. It cannot
    // be instanced, so they work through the one handler that exists.
    EXPECT_EQ(ClassDB::get_integer_constant("Input", "CURSOR_HELP", &valid), 16);
    EXPECT_TRUE(valid);
    EXPECT_TRUE(ClassDB::has_signal("Input", "joy_connection_changed"));
    EXPECT_FALSE(ClassDB::can_instance("Input"));
}

} // namespace
