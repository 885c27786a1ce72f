/*
 * Checks how Area2D turns overlap reports into signals, how tracked nodes follow the scene tree,
 * and how its settings reach the physics and audio servers. A watcher connects to an area's
 * overlap signals and writes a line per call into the shared event log, which tests compare as a
 * whole and clear between steps. One test runs real physics frames; two others feed changes
 * straight into the area through report, so they need no simulation. The audio bus test stands
 * apart from the fixture and builds its own audio rig.
 */
#include "scene/2d/area_2d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/scene/2d/physics_2d_test_utils.h"
#include "tests/test_utils/audio_test_driver.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Logs an area's signals and may act from inside them.
class AreaWatcher : public Object {
    VXCLASS(AreaWatcher, Object);

protected:
    // watch connects by method name, so both handlers have to be bound here to be found.
    static void _bind_methods() {
        ClassDB::bind_method("on_node", &AreaWatcher::on_node);
        ClassDB::bind_method("on_shape", &AreaWatcher::on_shape);
    }

public:
    // Not owned. watch sets it, and on_node uses it once stop_monitoring is true, so watch has to
    // run first.
    Area2D *area = nullptr;
    // Makes on_node try to switch monitoring off while the signal is still being emitted; on_shape
    // never tries.
    bool stop_monitoring = false;
    // The node comes from the signal, while p_what is the bound value that watch appends, since
    // the signal does not tell the handler its own name.
    void on_node(Object *p_node, const String &p_what) {
        Node *node = Object::cast_to<Node>(p_node);
        event_log().add(text(p_what) + " " + (node ? text(String(node->get_name())) : std::string("null")));
        if (stop_monitoring) {
            area->set_monitoring(false);
        }
    }
    // Logs the other side's shape before the area's own: "Body 1/0" is shape 1 of Body against
    // shape 0 of the area.
    void on_shape(const RID &, Object *p_node, int p_other, int p_local, const String &p_what) {
        Node *node = Object::cast_to<Node>(p_node);
        event_log().add(text(p_what) + " " + (node ? text(String(node->get_name())) : std::string("null")) + " " +
                        std::to_string(p_other) + "/" + std::to_string(p_local));
    }
    void watch(Area2D *p_area) {
        area = p_area;
        const char *node_signals[] = {"body_entered", "body_exited", "area_entered", "area_exited"};
        for (const char *s : node_signals) {
            // Binding the signal's name as an extra argument lets one handler serve four signals
            // and still log which of them fired.
            Vector<Variant> binds;
            binds.push_back(String(s));
            (void)p_area->connect(s, this, "on_node", binds);
        }
        const char *shape_signals[] = {"body_shape_entered", "body_shape_exited", "area_shape_entered",
                                       "area_shape_exited"};
        for (const char *s : shape_signals) {
            Vector<Variant> binds;
            binds.push_back(String(s));
            (void)p_area->connect(s, this, "on_shape", binds);
        }
    }
};

class Area2DTest : public Physics2DTreeTest {
protected:
    AreaWatcher *watcher = nullptr;
    void SetUp() override {
        Physics2DTreeTest::SetUp();
        // The class registry outlives a single test, and SetUp runs before each one, so the class
        // is registered the first time only.
        if (!ClassDB::class_exists("AreaWatcher")) {
            ClassDB::register_class<AreaWatcher>();
        }
        watcher = memnew(AreaWatcher);
    }
    // The watcher is a plain Object outside the tree, so the fixture has to free it itself.
    void TearDown() override {
        memdelete(watcher);
        Physics2DTreeTest::TearDown();
    }
    // Reports one overlap change as the server does.
    static void report(Area2D *p_area, int p_status, Node *p_other, int p_other_shape, int p_local_shape) {
        (void)p_area->call("_body_inout", p_status, RID(), (int64_t)p_other->get_instance_id(), p_other_shape,
                           p_local_shape);
    }
};

TEST_F(Area2DTest, FallingBodyEntersAndLeavesInSignalOrder) {
    Area2D *area = with_rectangle(memnew(Area2D), Vector2(50, 10), Vector2(0, 50));
    Area2D *other_area = with_rectangle(memnew(Area2D), Vector2(5, 5), Vector2(40, 50));
    other_area->set_name("Other");
    RigidBody2D *ball = with_circle(memnew(RigidBody2D), 5, Vector2(0, 0));
    ball->set_name("Ball");
    // Without damping the ball falls freely: at a gravity of 98, 80 steps of 1/60 s make about 87
    // pixels, which puts its upper edge near 82, well past the area's lower edge at 60.
    ball->set_linear_damp(0);
    root()->add_child(area);
    root()->add_child(other_area);
    root()->add_child(ball);
    watcher->watch(area);
    physics_frames(80); // the ball falls through the area (40..60) in about 1.3 s
    // The other area overlaps from the start and never moves, so it has no exit lines. For the
    // ball, the node signal comes before the shape signal both on entering and on leaving.
    EXPECT_EQ(event_log().events,
              (std::vector<std::string>{"area_entered Other", "area_shape_entered Other 0/0", "body_entered Ball",
                                        "body_shape_entered Ball 0/0", "body_exited Ball",
                                        "body_shape_exited Ball 0/0"}));
    EXPECT_TRUE(area->overlaps_area(other_area));
    EXPECT_EQ(area->get_overlapping_areas().size(), 1);
    EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
    memdelete(ball);
    memdelete(other_area);
    memdelete(area);
}

// The body is a bare Node2D with no shapes: the area knows it just through the instance id and
// shape indices that report passes. Status 0 adds a shape pair and status 1 removes one.
TEST_F(Area2DTest, OverlapsFollowTheDetectedNodeThroughTheTree) {
    Area2D *area = memnew(Area2D);
    Node2D *body = memnew(Node2D);
    body->set_name("Body");
    root()->add_child(area);
    watcher->watch(area);
    report(area, 0, body, 0, 0); // outside the tree: recorded silently
    // A second shape of the same node adds a pair, not a second body, so there will be one
    // body_entered but two body_shape_entered.
    report(area, 0, body, 1, 0);
    EXPECT_TRUE(event_log().events.empty());
    root()->add_child(body);
    EXPECT_EQ(event_log().events,
              (std::vector<std::string>{"body_entered Body", "body_shape_entered Body 0/0",
                                        "body_shape_entered Body 1/0"}));
    EXPECT_TRUE(area->overlaps_body(body));
    event_log().clear();
    // Leaving the tree announces the exits but keeps the recorded pairs. That is why overlaps_body
    // turns false while the list of overlapping bodies still holds one entry.
    root()->remove_child(body);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"body_exited Body", "body_shape_exited Body 0/0",
                                                            "body_shape_exited Body 1/0"}));
    EXPECT_FALSE(area->overlaps_body(body));
    EXPECT_EQ(area->get_overlapping_bodies().size(), 1); // still tracked
    event_log().clear();
    // The exits were already announced when the body left the tree, so removing the pairs now is
    // silent. Removing the last pair drops the body.
    report(area, 1, body, 0, 0);
    report(area, 1, body, 1, 0);
    EXPECT_TRUE(event_log().events.empty());
    EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
    report(area, 1, body, 0, 0); // untracked: ignored
    memdelete(body);
    memdelete(area);
}

TEST_F(Area2DTest, MonitoringCannotBeSwitchedOffFromItsOwnSignals) {
    Area2D *area = memnew(Area2D);
    Node2D *body = memnew(Node2D);
    body->set_name("Body");
    root()->add_child(area);
    watcher->watch(area);
    watcher->stop_monitoring = true;
    ReportCounter reports;
    report(area, 0, body, 0, 0); // outside the tree: no signal yet
    root()->add_child(body);     // the tree handler emits: it is locked too
    // One report, from body_entered: the shape handler does not touch monitoring. The refused call
    // leaves both the flag and the tracked body as they were.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"locked\" is true.");
    EXPECT_TRUE(area->is_monitoring());
    EXPECT_EQ(area->get_overlapping_bodies().size(), 1);

    // Switched off outside the signals: shape exits, then the exit, and the maps are empty.
    watcher->stop_monitoring = false;
    event_log().clear();
    // Here the shape exit precedes the node exit, the reverse of the order seen when a body leaves
    // by itself or through the tree.
    area->set_monitoring(false);
    EXPECT_EQ(event_log().events,
              (std::vector<std::string>{"body_shape_exited Body 0/0", "body_exited Body"}));
    // Cleared so that the count below covers nothing but the query made while monitoring is off.
    reports.clear();
    EXPECT_TRUE(area->get_overlapping_bodies().empty());
    EXPECT_EQ(reports.count(), 1); // monitoring is off
    memdelete(body);
    memdelete(area);
}

TEST_F(Area2DTest, OverridesReachTheServer) {
    Area2D *area = memnew(Area2D);
    Physics2DServer *ps = Physics2DServer::get_singleton();
    EXPECT_TRUE(area->is_pickable()); // areas, unlike bodies, start pickable
    EXPECT_FALSE(ps->area_get_space(area->get_rid()).is_valid());
    root()->add_child(area); // joins the world's space with the tree, and leaves it again
    EXPECT_EQ(ps->area_get_space(area->get_rid()), root()->find_world_2d()->get_space());
    root()->remove_child(area);
    EXPECT_FALSE(ps->area_get_space(area->get_rid()).is_valid());
    EXPECT_EQ(float(ps->area_get_param(area->get_rid(), Physics2DServer::AREA_PARAM_GRAVITY)), 98.0f);
    // The fraction is cut towards zero, giving -1 and not -2.
    area->set_priority(-1.9f);
    EXPECT_EQ(area->get_priority(), -1);
    area->set_priority(-1e30f); // held at the end of the int range
    EXPECT_EQ(area->get_priority(), -2147483648.0f);
    {
        ReportCounter reports;
        // Infinity raises an error, whereas the huge finite value above is clamped.
        area->set_priority(INFINITY);
        EXPECT_EQ(reports.count(), 1);
    }
    area->set_space_override_mode(Area2D::SPACE_OVERRIDE_REPLACE);
    EXPECT_EQ(ps->area_get_space_override_mode(area->get_rid()), Physics2DServer::AREA_SPACE_OVERRIDE_REPLACE);
    EXPECT_EQ(area->get_audio_bus_name(), StringName("Master"));
    memdelete(area);
}

} // namespace

TEST(Area2DAudioBusTest, TheBusNameIsChosenAmongTheAudioServersBuses) {
    AudioTestRig rig; // one bus, "Master"
    rig.server->add_bus();
    rig.server->set_bus_name(1, "Music");
    rig.server->add_bus();
    rig.server->set_bus_name(2, "SFX");
    Area2D *area = memnew(Area2D);
    List<PropertyInfo> properties;
    area->get_property_list(&properties);
    // A placeholder that makes the comparison fail readably if the property is missing from the
    // list.
    String hint = "(not listed)";
    for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
        if (e->get().name == "audio_bus_name") {
            hint = e->get().hint_string;
        }
    }
    EXPECT_EQ(hint, "Master,Music,SFX");
    // A name the server has reads back; another is kept but reads as "Master" until it exists.
    area->set_audio_bus_name("Drums");
    EXPECT_EQ(area->get_audio_bus_name(), StringName("Master"));
    // Renaming bus 2 is enough for the stored name to resolve; the area is not set again.
    rig.server->set_bus_name(2, "Drums");
    EXPECT_EQ(area->get_audio_bus_name(), StringName("Drums"));
    memdelete(area);
}
