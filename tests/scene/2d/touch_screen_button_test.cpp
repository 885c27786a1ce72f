/*
 * Sends made-up touches and drags through a running scene tree and checks how a touch button
 * answers them. The fixture places a scaled button and a probe node under the root; the probe's
 * action lines and the watched signals go to one shared log, so their relative order can be
 * compared. Each delivery empties that log, passes one event to the tree and returns what was
 * logged. Pausing, hiding and removing the button are not events, so those tests clear and read
 * the log themselves.
 */
#include "scene/2d/touch_screen_button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/message_queue.h"
#include "core/os/input_event.h"
#include "core/os/input_map.h"
#include "scene/resources/circle_shape_2d.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Logs the action events that reach the tree's unhandled stage ("action:jump:down").
class ActionProbe : public Node {
    VXCLASS(ActionProbe, Node);

protected:
    static void _bind_methods() { ClassDB::bind_method("_unhandled_input", &ActionProbe::_unhandled_input); }

public:
    // The cast gives null for raw touches and drags, which are dropped here. A touch that causes
    // no action event and no signal therefore leaves the log empty.
    void _unhandled_input(const Variant &p_event) {
        const InputEventAction *action = Object::cast_to<InputEventAction>(p_event.operator Object *());
        if (action) {
            event_log().add("action:" + text(String(action->get_action())) + (action->is_pressed() ? ":down" : ":up"));
        }
    }
};

// The defaults, finger 0 on device 0, are what most tests use; a release has to carry the same
// finger index as the press it ends.
Ref<InputEventScreenTouch> touch(const Vector2 &p_at, bool p_pressed, int p_finger = 0, int p_device = 0) {
    Ref<InputEventScreenTouch> event;
    event.instance();
    event->set_position(p_at);
    event->set_pressed(p_pressed);
    event->set_index(p_finger);
    event->set_device(p_device);
    return event;
}

// A drag has no pressed state, only a position and the finger that moved.
Ref<InputEventScreenDrag> drag(const Vector2 &p_at, int p_finger) {
    Ref<InputEventScreenDrag> event;
    event.instance();
    event->set_position(p_at);
    event->set_index(p_finger);
    return event;
}

using Events = std::vector<std::string>;

// A button at (100, 100) scaled by 2, with a 32 x 32 texture: it covers (100, 100) .. (164, 164).
class TouchScreenButtonTest : public SpriteTreeTest {
protected:
    InputMap *own_input_map = nullptr;
    TouchScreenButton *button = nullptr;

    void SetUp() override {
        // Made before the tree and deleted after it, so the input map exists for as long as the
        // nodes do. One that was already there is left alone.
        if (!InputMap::get_singleton()) {
            own_input_map = memnew(InputMap);
        }
        SpriteTreeTest::SetUp();
        ActionProbe *probe = memnew(ActionProbe);
        root()->add_child(probe);
        probe->set_process_unhandled_input(true);
        button = memnew(TouchScreenButton);
        button->set_position(Vector2(100, 100));
        button->set_scale(Vector2(2, 2));
        button->set_texture(blank_texture(32, 32));
        root()->add_child(button);
        // The signals are written to the log the probe uses, which lets a test tell whether the
        // action event or the signal came first.
        logger->watch(button, "pressed", "pressed");
        logger->watch(button, "released", "released");
    }
    void TearDown() override {
        SpriteTreeTest::TearDown();
        if (own_input_map) {
            memdelete(own_input_map);
        }
    }
    // Clearing first means the result holds only what this one event caused. Callers that discard
    // the result are interested in the button's state alone.
    Events deliver(const Ref<InputEvent> &p_event) {
        event_log().clear();
        tree->input_event(p_event);
        return event_log().events;
    }
};

} // namespace

TEST_F(TouchScreenButtonTest, OneFingerPressesAndReleasesWithItsAction) {
    button->set_action("jump");
    EXPECT_TRUE(button->is_processing_input());
    EXPECT_EQ(deliver(touch(Vector2(110, 110), true, 0)), (Events{"action:jump:down", "pressed"}));
    EXPECT_TRUE(button->is_pressed());
    // A second finger changes nothing, nor does its release.
    EXPECT_EQ(deliver(touch(Vector2(120, 120), true, 1)), Events{});
    EXPECT_EQ(deliver(touch(Vector2(120, 120), false, 1)), Events{});
    EXPECT_TRUE(button->is_pressed());
    // The holding finger lifts anywhere.
    EXPECT_EQ(deliver(touch(Vector2(500, 500), false, 0)), (Events{"action:jump:up", "released"}));
    EXPECT_FALSE(button->is_pressed());

    // Without an action only the signals come.
    button->set_action("");
    EXPECT_EQ(deliver(touch(Vector2(110, 110), true, 0)), Events{"pressed"});
    EXPECT_EQ(deliver(touch(Vector2(110, 110), false, 0)), Events{"released"});
    // Another device is ignored.
    EXPECT_EQ(deliver(touch(Vector2(110, 110), true, 0, 1)), Events{});

    ReportCounter reports;
    // Called directly, since the check for a null event is in the handler itself.
    button->_input(Ref<InputEvent>());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_event.is_null()\" is true.");
}

TEST_F(TouchScreenButtonTest, TheHitAreaIsTheShapeOrTheBitMaskBeforeTheTexture) {
    Ref<BitMap> mask;
    mask.instance();
    mask->create(Vector2(32, 32));
    mask->set_bit_rect(Rect2(0, 0, 16, 32), true); // the left half only
    Ref<CircleShape2D> circle;
    circle.instance();
    circle->set_radius(4); // centred on the texture: local (12, 12) .. (20, 20)

    struct Case {
        const char *what;
        bool use_texture;
        bool use_mask;
        bool use_shape;
        Vector2 at; // screen position; local = (at - 100) / 2
        bool pressed;
    };
    // Halving the distance from (100, 100) gives the local point. (163, 163) becomes (31.5, 31.5),
    // just inside 32, while x = 164 becomes exactly 32, which is already outside. With the mask,
    // (110, 110) is local (5, 5) in the set half and (150, 110) is (25, 5) in the cleared half.
    // With the circle, (132, 132) is its centre (16, 16), and (104, 104) is (2, 2), about 20 units
    // away against a radius of 4.
    const Case cases[] = {
        {"inside the texture", true, false, false, Vector2(163, 163), true},
        {"on the texture's right edge", true, false, false, Vector2(164, 110), false},
        {"nothing to hit", false, false, false, Vector2(110, 110), false},
        {"a set bit of the mask", true, true, false, Vector2(110, 110), true},
        {"a cleared bit inside the texture", true, true, false, Vector2(150, 110), false},
        {"inside the shape", true, false, true, Vector2(132, 132), true},
        {"inside the texture, off the shape", true, false, true, Vector2(104, 104), false},
    };
    // One button serves every case, so all three sources are set again each time, to null where
    // unused, and the finger is lifted at the end. Otherwise a mask, shape or press would carry
    // over into the next case.
    for (const Case &c : cases) {
        button->set_texture(c.use_texture ? Ref<Texture>(blank_texture(32, 32)) : Ref<Texture>());
        button->set_bitmask(c.use_mask ? mask : Ref<BitMap>());
        button->set_shape(c.use_shape ? Ref<Shape2D>(circle) : Ref<Shape2D>());
        (void)deliver(touch(c.at, true));
        // Read while the finger is still down, before the release below resets the state.
        EXPECT_EQ(button->is_pressed(), c.pressed) << c.what;
        (void)deliver(touch(c.at, false));
    }
}

TEST_F(TouchScreenButtonTest, PassByPressFollowsTheSlidingFinger) {
    button->set_passby_press(true);
    // Local (-5, 5), left of the button.
    EXPECT_EQ(deliver(drag(Vector2(90, 110), 2)), Events{});
    EXPECT_EQ(deliver(drag(Vector2(110, 110), 2)), Events{"pressed"}); // slid on
    // Finger 3 is far off the button, but finger 2 holds it, so this must not count as sliding
    // off.
    EXPECT_EQ(deliver(drag(Vector2(500, 500), 3)), Events{}); // another finger
    EXPECT_EQ(deliver(drag(Vector2(120, 110), 2)), Events{});
    EXPECT_EQ(deliver(drag(Vector2(300, 110), 2)), Events{"released"}); // slid off
    // An ordinary tap still works in this mode.
    EXPECT_EQ(deliver(touch(Vector2(110, 110), true, 4)), Events{"pressed"});
    EXPECT_EQ(deliver(touch(Vector2(110, 110), false, 4)), Events{"released"});
}

TEST_F(TouchScreenButtonTest, PausingHidingAndLeavingTheTreeRelease) {
    button->set_action("jump");
    (void)deliver(touch(Vector2(110, 110), true));
    // The press has just been logged; without this it would be compared along with what pausing
    // causes.
    event_log().clear();
    tree->set_pause(true);
    EXPECT_EQ(event_log().events, Events{"released"}); // the action event meets a paused tree
    tree->set_pause(false);

    (void)deliver(touch(Vector2(110, 110), true));
    event_log().clear();
    button->hide();
    EXPECT_EQ(event_log().events, (Events{"action:jump:up", "released"}));
    EXPECT_FALSE(button->is_processing_input());
    button->show();
    EXPECT_TRUE(button->is_processing_input());

    // Leaving the tree releases silently: no action event, no signal.
    (void)deliver(touch(Vector2(110, 110), true));
    event_log().clear();
    root()->remove_child(button);
    EXPECT_EQ(event_log().events, Events{});
    EXPECT_FALSE(button->is_pressed());
    // Once removed, the button no longer belongs to the tree, so the test has to free it.
    memdelete(button);
}

TEST_F(TouchScreenButtonTest, TouchScreenOnlyButtonsStayHiddenWithoutATouchScreen) {
    TouchScreenButton *only = memnew(TouchScreenButton);
    only->set_texture(blank_texture(8, 8));
    only->set_visibility_mode(TouchScreenButton::VISIBILITY_TOUCHSCREEN_ONLY);
    // Added with its mode already set, so entering the tree sees it. It covers (0, 0) .. (8, 8),
    // clear of the touch at (110, 110) below.
    root()->add_child(only);
    EXPECT_FALSE(only->is_processing_input());
    // Its first draw (a visibility change) switches input on all the same, but draws nothing.
    MessageQueue::get_singleton()->flush();
    EXPECT_TRUE(only->is_processing_input());
    EXPECT_TRUE(rect_commands(only).empty());

    // The normal texture is drawn while released, the pressed one while pressed.
    Ref<ImageTexture> down = blank_texture(32, 32);
    button->set_texture_pressed(down);
    (void)deliver(touch(Vector2(110, 110), true));
    // Redraws are queued, so the item's commands show the pressed state only after the flush.
    MessageQueue::get_singleton()->flush();
    const auto drawn = rect_commands(button);
    ASSERT_EQ(drawn.size(), 1u);
    // Both textures are 32 x 32, so only the RID tells which one was drawn.
    EXPECT_EQ(drawn[0]->texture, down->get_rid());

    // Setting the same shape twice leaves one connection of its "changed".
    Ref<CircleShape2D> circle;
    circle.instance();
    ReportCounter reports;
    button->set_shape(circle);
    button->set_shape(circle);
    // A duplicate connection would be reported here, and one left behind would show in the last
    // check, after the shape is cleared.
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(circle->is_connected("changed", button, "update"));
    button->set_shape(Ref<Shape2D>());
    EXPECT_FALSE(circle->is_connected("changed", button, "update"));
}
