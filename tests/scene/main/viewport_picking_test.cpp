// Physics picking through the real input path: events parsed by the input singleton reach the
// tree, travel _input, the GUI and _unhandled_input, and what nobody handled reaches the collision
// objects under the pointer at the next physics step.
#include "scene/main/viewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/config/project_settings.h"
#include "core/os/input_map.h"
#include "main/input_default.h"
#include "scene/3d/camera.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/gui/control.h"
#include "scene/resources/box_shape.h"
#include "servers/physics_server.h"
#include "tests/scene/2d/physics_2d_test_utils.h"

namespace {

// Builds the short event text that the expected lists compare against. The device is added only
// when it is not 0 and shift only when it is held, so a plain left press reads "button1 down" and
// a motion from device -2 with shift held reads "motion dev-2 shift". A null object or one that is
// no InputEvent gives "null" instead of a crash.
std::string describe(const Variant &p_event) {
    const InputEvent *ev = Object::cast_to<InputEvent>(p_event.operator Object *());
    if (!ev) {
        return "null";
    }
    std::string out;
    if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(ev)) {
        out = "button" + std::to_string(mb->get_button_index()) + (mb->is_pressed() ? " down" : " up");
    } else if (Object::cast_to<InputEventMouseMotion>(ev)) {
        out = "motion";
    } else {
        out = text(ev->get_class());
    }
    if (ev->get_device() != 0) {
        out += " dev" + std::to_string(ev->get_device());
    }
    if (const InputEventWithModifiers *mods = Object::cast_to<InputEventWithModifiers>(ev)) {
        if (mods->get_shift()) {
            out += " shift";
        }
    }
    return out;
}

// Rounds each component to the nearest whole number, so the small float error of a ray hit does
// not break a string comparison: -3.9999 is logged as -4. Going through an integer also prints a
// negative zero as 0.
std::string vec(const Vector3 &p_v) {
    return std::to_string(std::lround(p_v.x)) + "," + std::to_string(std::lround(p_v.y)) + "," +
           std::to_string(std::lround(p_v.z));
}

// Logs the picking signals of the objects it watches: "Name:input_event <event> shape n".
class PickLog : public Object {
    VXCLASS(PickLog, Object);

protected:
    static void _bind_methods() {
        ClassDB::bind_method("on_2d", &PickLog::on_2d);
        ClassDB::bind_method("on_3d", &PickLog::on_3d);
        ClassDB::bind_method("on_hover", &PickLog::on_hover);
    }

public:
    // Since the entry is already in the log when this runs, a hook may free the object that sent
    // the signal and the event still shows up in the result.
    std::function<void(const std::string &)> hook; // runs after each logged event
    void add(const std::string &p_event) {
        event_log().add(p_event);
        if (hook) {
            hook(p_event);
        }
    }
    // The signal supplies the first three arguments and the connection made in watch() supplies
    // the last, so p_name is whatever was bound there and not something read from the sender. That
    // keeps the handler from touching a node that may be about to go.
    void on_2d(const Variant &, const Variant &p_event, int p_shape, const String &p_name) {
        add(text(p_name) + ":input_event " + describe(p_event) + " shape " + std::to_string(p_shape));
    }
    void on_3d(const Variant &, const Variant &p_event, const Vector3 &p_position, const Vector3 &p_normal, int p_shape,
               const String &p_name) {
        add(text(p_name) + ":input_event " + describe(p_event) + " at " + vec(p_position) + " normal " +
            vec(p_normal) + " shape " + std::to_string(p_shape));
    }
    void on_hover(const String &p_what) { add(text(p_what)); }

    // Binds the node's name to each connection as an extra argument, because signals arrive
    // without the name of their sender. The name is read once, here, so a node has to be named
    // before it is watched. p_3d picks the handler whose parameters match the signal: the 3D one
    // carries a position and a normal as well.
    void watch(Node *p_node, bool p_3d) {
        Vector<Variant> name;
        name.push_back(String(p_node->get_name()));
        (void)p_node->connect("input_event", this, p_3d ? "on_3d" : "on_2d", name);
        for (const char *what : {"mouse_entered", "mouse_exited"}) {
            Vector<Variant> tag;
            tag.push_back(String(p_node->get_name()) + ":" + what);
            (void)p_node->connect(what, this, "on_hover", tag);
        }
    }
};

// Logs "_input" and "_unhandled_input"; `on_input` may act from inside the first.
class PickWatcher : public Node {
    VXCLASS(PickWatcher, Node);

protected:
    static void _bind_methods() {
        ClassDB::bind_method("_input", &PickWatcher::_input);
        ClassDB::bind_method("_unhandled_input", &PickWatcher::_unhandled_input);
    }

public:
    // Runs after the event is logged and while the _input stage is still going on, so calling
    // set_input_as_handled() from it affects the stages that come after.
    std::function<void()> on_input;
    void _input(const Variant &p_event) {
        event_log().add("Watcher:_input " + describe(p_event));
        if (on_input) {
            on_input();
        }
    }
    void _unhandled_input(const Variant &p_event) { event_log().add("Watcher:_unhandled_input " + describe(p_event)); }
};

// Logs the events the GUI stage hands to it under its own name, so a test can tell an event taken
// by the GUI from one that went on to picking.
class PickGui : public Control {
    VXCLASS(PickGui, Control);

protected:
    static void _bind_methods() { ClassDB::bind_method("_gui_input", &PickGui::_gui_input); }

public:
    void _gui_input(const Variant &p_event) { event_log().add(text(String(get_name())) + ":_gui_input " + describe(p_event)); }
};

using Events = std::vector<std::string>;

// Delivery and picking are kept apart here: click(), move() and parse() only push an event through
// the input singleton, while step() also runs a physics frame. Call taken() between the two to
// look at, or throw away, what delivery logged, otherwise it is mixed into the result of the next
// step().
class ViewportPickingTest : public Physics2DTreeTest {
protected:
    InputMap *own_input_map = nullptr;
    InputDefault *input = nullptr;
    PickLog *log = nullptr;
    PickWatcher *watcher = nullptr;

    void SetUp() override {
        Physics2DTreeTest::SetUp();
        // An existing action map is reused. One is made only when the process has none, and
        // own_input_map then records that TearDown has to free it.
        if (!InputMap::get_singleton()) {
            own_input_map = memnew(InputMap);
        }
        if (!ClassDB::class_exists("PickLog")) {
            ClassDB::register_class<PickLog>();
            ClassDB::register_class<PickWatcher>();
            ClassDB::register_class<PickGui>();
        }
        input = memnew(InputDefault);
        input->set_main_loop(tree);
        // With accumulation on, motions could be held back and merged before they reach the tree.
        // The tests read the log straight after move(), so each event has to go through at once.
        input->set_use_accumulated_input(false);
        log = memnew(PickLog);
        root()->set_attach_to_screen_rect(Rect2(0, 0, 1024, 600));
        root()->set_physics_object_picking(true);
        watcher = memnew(PickWatcher);
        watcher->set_name("Watcher");
        root()->add_child(watcher);
        watcher->set_process_input(true);
        watcher->set_process_unhandled_input(true);
    }
    void TearDown() override {
        // The base teardown comes before the input singleton and the log are freed, because
        // watched nodes hold connections to the log and the input singleton was given the tree as
        // its main loop.
        Physics2DTreeTest::TearDown();
        memdelete(input);
        memdelete(log);
        if (own_input_map) {
            memdelete(own_input_map);
        }
    }

    // Adds a named, watched area that the root owns from then on. The name is set before watch()
    // because watch() binds it into the connections.
    Area2D *area(const char *p_name, const Vector2 &p_position) {
        Area2D *a = with_rectangle(memnew(Area2D), Vector2(20, 20), p_position);
        a->set_name(p_name);
        root()->add_child(a);
        log->watch(a, false);
        return a;
    }

    void parse(const Ref<InputEvent> &p_event) { input->parse_input_event(p_event); }
    // Fills the local and the global position with the same point, since the event enters at the
    // root, whose rectangle starts at (0, 0) at the size of the screen. Pass false for p_pressed
    // to send the matching release.
    void click(const Vector2 &p_pos, bool p_pressed = true, int p_button = BUTTON_LEFT) {
        Ref<InputEventMouseButton> mb;
        mb.instance();
        mb->set_button_index(p_button);
        mb->set_pressed(p_pressed);
        mb->set_position(p_pos);
        mb->set_global_position(p_pos);
        parse(mb);
    }
    void move(const Vector2 &p_pos) {
        Ref<InputEventMouseMotion> mm;
        mm.instance();
        mm->set_position(p_pos);
        mm->set_global_position(p_pos);
        parse(mm);
    }
    // Returns everything logged since the last clear, not just what the physics frame adds. The
    // log is copied before it is cleared, so the next call starts from empty.
    Events step() {
        physics_frame();
        Events out = event_log().events;
        event_log().clear();
        return out;
    }
    Events taken() {
        Events out = event_log().events;
        event_log().clear();
        return out;
    }
};

TEST_F(ViewportPickingTest, AnUnhandledClickReachesTheAreaUnderItAtTheNextPhysicsStep) {
    area("Area", Vector2(100, 100));
    step();

    click(Vector2(110, 105));
    // Delivery only queues it: the area hears of it in the physics step.
    EXPECT_EQ(taken(), (Events{"Watcher:_input button1 down", "Watcher:_unhandled_input button1 down"}));
    // In 2D the area is told of the mouse entering before it gets the event itself. The 3D tests
    // below log these two the other way round.
    EXPECT_EQ(step(), (Events{"Area:mouse_entered", "Area:input_event button1 down shape 0"}));
    // A still mouse over a still area: the synthetic motion tells it nothing.
    EXPECT_EQ(step(), Events{});
}

TEST_F(ViewportPickingTest, AnAreaMovingUnderAStillMouseEntersAndLeavesThroughSyntheticMotions) {
    Area2D *a = area("Area", Vector2(400, 400));
    step();
    move(Vector2(100, 100));
    // A key only carries its modifiers on to the next synthetic motion; no object gets it.
    Ref<InputEventKey> shift;
    shift.instance();
    shift->set_scancode(KEY_SHIFT);
    shift->set_shift(true);
    shift->set_pressed(true);
    parse(shift);
    taken();
    EXPECT_EQ(step(), Events{});

    a->set_position(Vector2(100, 100));
    // Nothing was moved but the area, so this motion was made by the picking pass at the last
    // pointer position. Device -2 tells it from a real motion, and the shift comes from the key
    // parsed earlier.
    EXPECT_EQ(step(), (Events{"Area:mouse_entered", "Area:input_event motion dev-2 shift shape 0"}));
    EXPECT_EQ(step(), Events{});
    a->set_position(Vector2(400, 400));
    EXPECT_EQ(step(), Events{"Area:mouse_exited"});
}

TEST_F(ViewportPickingTest, OverlappingAreasBothGetEveryEvent) {
    area("A", Vector2(100, 100));
    area("B", Vector2(110, 100));
    step();
    click(Vector2(105, 100));
    taken();
    Events events = step();
    // The test makes no claim about which of two overlapping areas is told first, so the log is
    // sorted before it is compared.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (Events{"A:input_event button1 down shape 0", "A:mouse_entered",
                              "B:input_event button1 down shape 0", "B:mouse_entered"}));
}

TEST_F(ViewportPickingTest, AnEventTheGuiTakesIsNotPickedAndEndsTheMouseOver) {
    area("Area", Vector2(100, 100));
    step();
    move(Vector2(100, 100));
    taken();
    EXPECT_EQ(step(), (Events{"Area:mouse_entered", "Area:input_event motion shape 0"}));

    PickGui *panel = memnew(PickGui);
    panel->set_name("Panel");
    root()->add_child(panel);
    panel->set_position(Vector2(50, 50));
    panel->set_size(Vector2(200, 200));
    // The point (101, 100) is inside both the panel, which covers 50 to 250 on each axis, and the
    // area, so only the GUI stage decides who gets the motion.
    move(Vector2(101, 100));
    // The GUI consumes the motion: the mouse-over ends at once and nothing is queued.
    EXPECT_EQ(taken(), (Events{"Watcher:_input motion", "Panel:_gui_input motion", "Area:mouse_exited"}));
    EXPECT_EQ(step(), Events{});
}

TEST_F(ViewportPickingTest, HandlingTheEventInInputStopsTheGuiTheUnhandledStageAndPicking) {
    area("Area", Vector2(100, 100));
    PickGui *panel = memnew(PickGui);
    panel->set_name("Panel");
    root()->add_child(panel);
    panel->set_position(Vector2(500, 0));
    panel->set_size(Vector2(100, 100));
    step();
    // Marks both clicks below as handled in the first stage. The first click lies on the panel and
    // the second on the area, so one test covers the GUI and picking together.
    watcher->on_input = [this]() { root()->set_input_as_handled(); };

    click(Vector2(510, 10));
    click(Vector2(100, 100));
    EXPECT_EQ(taken(), (Events{"Watcher:_input button1 down", "Watcher:_input button1 down"}));
    EXPECT_EQ(step(), Events{});
}

TEST_F(ViewportPickingTest, PickingOffQueuesNothingAndAFreedAreaIsSkipped) {
    Area2D *a = area("Area", Vector2(100, 100));
    step();
    root()->set_physics_object_picking(false);
    click(Vector2(100, 100));
    taken();
    EXPECT_EQ(root()->get_picking_queue_size(), 0);
    EXPECT_EQ(step(), Events{});

    root()->set_physics_object_picking(true);
    move(Vector2(100, 100));
    taken();
    EXPECT_EQ(step(), (Events{"Area:mouse_entered", "Area:input_event motion shape 0"}));
    memdelete(a); // still listed as hovered: the next pass forgets it without a call
    move(Vector2(101, 100));
    taken();
    EXPECT_EQ(step(), Events{});
}

TEST_F(ViewportPickingTest, AnAreaFreedByItsOwnEventIsNotTouchedAgain) {
    Area2D *a = area("Area", Vector2(100, 100));
    step();
    // The release is queued behind the press, so both are handled in one physics step, and by then
    // the area is gone. The full text is compared, so neither the entering nor the release can run
    // the deletion.
    log->hook = [a](const std::string &p_event) {
        if (p_event == "Area:input_event button1 down shape 0") {
            memdelete(a);
        }
    };
    click(Vector2(100, 100));
    click(Vector2(100, 100), false);
    taken();
    EXPECT_EQ(step(), (Events{"Area:mouse_entered", "Area:input_event button1 down shape 0"}));
    EXPECT_EQ(step(), Events{});
}

TEST_F(ViewportPickingTest, LeavingTheWindowEndsTheMouseOverAndTheSyntheticMotions) {
    Area2D *a = area("Area", Vector2(100, 100));
    step();
    move(Vector2(100, 100));
    taken();
    EXPECT_EQ(step(), (Events{"Area:mouse_entered", "Area:input_event motion shape 0"}));
    // Sent straight to the root. The exit is logged during this call and not at the next physics
    // step, which is why taken() is enough to see it.
    root()->notification(Node::NOTIFICATION_WM_MOUSE_EXIT);
    EXPECT_EQ(taken(), Events{"Area:mouse_exited"});
    // No position is known any more: an area moving under the old spot hears nothing.
    a->set_position(Vector2(101, 100));
    EXPECT_EQ(step(), Events{});
}

TEST_F(ViewportPickingTest, ALiftedFingerLeavesNoPointerForSyntheticMotions) {
    input->set_emulate_mouse_from_touch(true);
    Area2D *a = area("Area", Vector2(100, 100));
    step();
    Ref<InputEventScreenTouch> touch;
    touch.instance();
    touch->set_position(Vector2(100, 100));
    touch->set_pressed(true);
    parse(touch);
    // The release gets an object of its own, as altering the first one would also change the press
    // for anything still referring to it. The pressed flag is left at its default, which makes
    // this the lift of the finger.
    touch.instance();
    touch->set_position(Vector2(100, 100));
    parse(touch);
    taken();
    Events events = step();
    std::sort(events.begin(), events.end());
    // The touches themselves reach the area too, but only the mouse events emulated from them
    // (device -1) change the mouse-over.
    EXPECT_EQ(events, (Events{"Area:input_event InputEventScreenTouch shape 0", "Area:input_event InputEventScreenTouch shape 0",
                              "Area:input_event button1 down dev-1 shape 0", "Area:input_event button1 up dev-1 shape 0",
                              "Area:mouse_entered"}));
    // The area was entered and is now moved away, yet no exit is logged: once the emulated button
    // is up there is no pointer position to make a synthetic motion from.
    a->set_position(Vector2(400, 400));
    EXPECT_EQ(step(), Events{});
}

// Restores a project setting when the test ends, whatever it set.
struct SettingScope {
    const char *name;
    Variant old;
    // Tells a setting that did not exist from one that did, so the destructor either puts the old
    // value back or removes the entry, and does not leave an empty value behind.
    bool had;
    SettingScope(const char *p_name, const Variant &p_value) : name(p_name) {
        ProjectSettings *settings = ProjectSettings::get_singleton();
        had = settings->has_setting(name);
        old = had ? settings->get_setting(name) : Variant();
        settings->set_setting(name, p_value);
    }
    ~SettingScope() {
        ProjectSettings *settings = ProjectSettings::get_singleton();
        if (had) {
            settings->set_setting(name, old);
        } else {
            settings->clear(name);
        }
    }
};

TEST_F(ViewportPickingTest, WhilePausedEventsWaitUnlessPickingIsPauseAware) {
    area("Area", Vector2(100, 100));
    step();
    tree->set_pause(true);
    click(Vector2(100, 100));
    taken();
    // The root does not process while paused: its pass does not run and the click waits.
    EXPECT_EQ(step(), Events{});
    EXPECT_EQ(root()->get_picking_queue_size(), 1);
    tree->set_pause(false);
    EXPECT_EQ(step(), (Events{"Area:mouse_entered", "Area:input_event button1 down shape 0"}));

    // Declared halfway on purpose: the part above runs with the setting as it was. The destructor
    // restores it when the test body is left, however that happens.
    SettingScope pause_aware("physics/common/enable_pause_aware_picking", true);
    tree->set_pause(true);
    // The tree runs the pass itself: the paused area loses its mouse-over and gets nothing.
    EXPECT_EQ(step(), Events{"Area:mouse_exited"});
    click(Vector2(100, 100), false);
    taken();
    EXPECT_EQ(step(), Events{});
    tree->set_pause(false);
}

// -- 3D ---------------------------------------------------------------------------------------------

class ViewportPicking3DTest : public ViewportPickingTest {
protected:
    Camera *camera = nullptr;
    void SetUp() override {
        ViewportPickingTest::SetUp();
        camera = memnew(Camera);
        root()->add_child(camera);
        camera->make_current();
    }
    // Extents are half sizes, so a box at z = -5 reaches from -6 to -4. The camera stays at the
    // origin looking down -Z and meets the front face at z = -4, whose normal points back along
    // +Z.
    StaticBody *box(const char *p_name, const Vector3 &p_position) {
        StaticBody *body = memnew(StaticBody);
        body->set_name(p_name);
        Ref<BoxShape> shape;
        shape.instance();
        shape->set_extents(Vector3(1, 1, 1));
        CollisionShape *cs = memnew(CollisionShape);
        cs->set_shape(shape);
        body->add_child(cs);
        root()->add_child(body);
        body->set_translation(p_position);
        log->watch(body, true);
        return body;
    }
};

TEST_F(ViewportPicking3DTest, OnlyTheNearestHitGetsTheEventAndTheMouseOver) {
    box("Near", Vector3(0, 0, -5));
    box("Far", Vector3(0, 0, -9));
    step();
    click(Vector2(512, 300)); // the centre of the 1024 x 600 root: straight ahead
    taken();
    // The front face of the far box is at z = -8 on the same ray, and nothing is logged for it. In
    // 3D the event comes before the mouse-over.
    EXPECT_EQ(step(), (Events{"Near:input_event button1 down at 0,0,-4 normal 0,0,1 shape 0", "Near:mouse_entered"}));
    move(Vector2(5, 5)); // off both boxes
    taken();
    EXPECT_EQ(step(), Events{"Near:mouse_exited"});
}

TEST_F(ViewportPicking3DTest, ALeftPressOnACapturingBodyTakesEveryEventUntilTheRelease) {
    StaticBody *body = box("Body", Vector3(0, 0, -5));
    // From the press on, events go to the body without a new ray. That is why the motion and the
    // release at (5, 5), which miss the box, still arrive, with a zero position and normal. The
    // motion to (6, 6) after the release is picked by ray again, misses, and ends the mouse-over.
    body->set_capture_input_on_drag(true);
    step();
    click(Vector2(512, 300));
    move(Vector2(5, 5));
    click(Vector2(5, 5), false);
    move(Vector2(6, 6));
    taken();
    EXPECT_EQ(step(), (Events{"Body:input_event button1 down at 0,0,-4 normal 0,0,1 shape 0", "Body:mouse_entered",
                              "Body:input_event motion at 0,0,0 normal 0,0,0 shape 0",
                              "Body:input_event button1 up at 0,0,0 normal 0,0,0 shape 0", "Body:mouse_exited"}));
}

TEST_F(ViewportPicking3DTest, ABodyFreedByItsOwnEventGetsNoMouseEnter) {
    StaticBody *body = box("Body", Vector3(0, 0, -5));
    step();
    log->hook = [body](const std::string &p_event) {
        // "Body:input_event" is 16 characters long, so this matches any event of the body whatever
        // its position or button. The deletion happens before the mouse-over signal would be sent.
        if (p_event.compare(0, 16, "Body:input_event") == 0) {
            memdelete(body);
        }
    };
    click(Vector2(512, 300));
    click(Vector2(512, 300), false); // the same spot: no new ray, and the freed body is skipped
    taken();
    EXPECT_EQ(step(), (Events{"Body:input_event button1 down at 0,0,-4 normal 0,0,1 shape 0"}));
}

} // namespace
