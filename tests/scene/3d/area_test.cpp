#include "scene/3d/area.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "tests/scene/3d/physics_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// An area and two bodies in the tree; reports are fed to the area by hand, as the server would.
class AreaTest : public SceneTreeTest {
protected:
    Area *area = nullptr;
    StaticBody *a = nullptr;
    StaticBody *b = nullptr;
    ContactLog *log = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        area = memnew(Area);
        area->set_name("Area");
        a = memnew(StaticBody);
        a->set_name("A");
        b = memnew(StaticBody);
        b->set_name("B");
        root()->add_child(area);
        root()->add_child(a);
        root()->add_child(b);
        log = memnew(ContactLog);
        log->watch(area);
        event_log().clear();
    }
    void TearDown() override {
        memdelete(log);
        SceneTreeTest::TearDown();
    }
    void report(int p_status, StaticBody *p_body, int p_other, int p_own) {
        area->_body_inout(p_status, p_body->get_rid(), p_body->get_instance_id(), p_other, p_own);
    }
};

const int ADDED = PhysicsServer::AREA_BODY_ADDED;
const int REMOVED = PhysicsServer::AREA_BODY_REMOVED;

TEST_F(AreaTest, ObjectSignalsComeFirstAndOnlyForTheFirstAndLastPair) {
    report(ADDED, a, 0, 0);
    report(ADDED, a, 1, 0);
    EXPECT_TRUE(area->overlaps_body(a));
    report(REMOVED, a, 0, 0);
    report(REMOVED, a, 1, 0);
    report(REMOVED, a, 1, 0); // no entry left: ignored
    EXPECT_EQ(event_log().events,
              (std::vector<std::string>{"body_entered(A)", "body_shape_entered(A,0,0)", "body_shape_entered(A,1,0)",
                                        "body_shape_exited(A,0,0)", "body_exited(A)", "body_shape_exited(A,1,0)"}));
    EXPECT_FALSE(area->overlaps_body(a));
    EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
}

TEST_F(AreaTest, BodiesLeavingTheTreeAreTrackedWithoutSignals) {
    report(ADDED, a, 0, 0);
    report(ADDED, b, 2, 0);
    EXPECT_EQ(area->get_overlapping_bodies().size(), 2);
    event_log().clear();
    root()->remove_child(a);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"body_exited(A)", "body_shape_exited(A,0,0)"}));
    EXPECT_FALSE(area->overlaps_body(a));
    event_log().clear();
    root()->add_child(a);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"body_entered(A)", "body_shape_entered(A,0,0)"}));

    // Switching monitoring off drops everything, shape signals first.
    event_log().clear();
    area->set_monitoring(false);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"body_shape_exited(A,0,0)", "body_exited(A)",
                                                            "body_shape_exited(B,2,0)", "body_exited(B)"}));
    ReportCounter reports;
    EXPECT_EQ(area->get_overlapping_bodies().size(), 0);
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(AreaTest, MonitoringCannotBeSwitchedOffFromATreeHandler) {
    report(ADDED, a, 0, 0);
    report(ADDED, a, 1, 0);
    // The handler of the exit signal tries to tear the bookkeeping down under the walk.
    log->hook = [this](const std::string &p_event) {
        if (p_event == "body_exited(A)") {
            area->set_monitoring(false);
        }
    };
    event_log().clear();
    ReportCounter reports;
    root()->remove_child(a);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].message,
              "Function blocked during in/out signal. Use set_deferred(\"monitoring\", true/false).");
    EXPECT_TRUE(area->is_monitoring());
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"body_exited(A)", "body_shape_exited(A,0,0)",
                                                            "body_shape_exited(A,1,0)"}));
    log->hook = nullptr;
    root()->add_child(a);
}

TEST_F(AreaTest, AnAreaFreedByATreeHandlerSignalsNothingMore) {
    // Overlapping A while A is out of the tree; its return is told, and that handler frees the area.
    root()->remove_child(a);
    report(ADDED, a, 0, 0);
    report(ADDED, a, 1, 0);
    log->hook = [this](const std::string &p_event) {
        if (p_event == "body_entered(A)") {
            memdelete(area);
            area = nullptr;
        }
    };
    event_log().clear();
    ReportCounter reports;
    root()->add_child(a);
    log->hook = nullptr;
    // Told twice: the area leaves the tree inside its own signal, and is freed while emitting it.
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"body_entered(A)"}));
    root()->remove_child(a); // A's connections went with the area
    root()->add_child(a);
    EXPECT_EQ(event_log().events.size(), 1u);
}

TEST_F(AreaTest, AReportIsCheckedAgainstTheBodyItNames) {
    // A's instance id with B's RID: not A (an id cut on the way would look like this).
    area->_body_inout(ADDED, b->get_rid(), a->get_instance_id(), 0, 0);
    EXPECT_TRUE(event_log().events.empty());
    EXPECT_FALSE(area->overlaps_body(a));
}

TEST_F(AreaTest, BodiesMeetItThroughTheServer) {
    Ref<BoxShape> box;
    box.instance();
    area->add_child(shape_node(box));
    // A moving body: the server pairs areas with bodies that are not static.
    KinematicBody *k = memnew(KinematicBody);
    k->set_name("K");
    k->add_child(shape_node(box));
    k->set_translation(Vector3(10, 0, 0));
    root()->add_child(k);
    physics_frame(tree);
    physics_frame(tree);
    EXPECT_TRUE(event_log().events.empty());

    // The server pairs in one step, reports in the next, and the flush of the frame after hands it over.
    k->set_translation(Vector3(1, 0, 0));
    physics_frame(tree);
    physics_frame(tree);
    physics_frame(tree);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"body_entered(K)", "body_shape_entered(K,0,0)"}));
    EXPECT_TRUE(area->overlaps_body(k));
    k->set_translation(Vector3(10, 0, 0));
    physics_frame(tree);
    physics_frame(tree);
    physics_frame(tree);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"body_entered(K)", "body_shape_entered(K,0,0)",
                                                            "body_exited(K)", "body_shape_exited(K,0,0)"}));
}

TEST_F(AreaTest, OverridesAreStoredAndSentOnEveryCall) {
    PhysicsServer *ps = PhysicsServer::get_singleton();
    const RID rid = area->get_rid();
    EXPECT_EQ(area->get_space_override_mode(), Area::SPACE_OVERRIDE_DISABLED);
    EXPECT_EQ(area->get_linear_damp(), 0.1f);
    EXPECT_EQ(area->get_angular_damp(), 0.1f);
    EXPECT_EQ(area->get_priority(), 0.0f);
    EXPECT_EQ(area->get_audio_bus(), StringName("Master"));
    EXPECT_EQ(area->get_reverb_bus(), StringName("Master"));

    area->set_space_override_mode(Area::SPACE_OVERRIDE_REPLACE);
    EXPECT_EQ(ps->area_get_space_override_mode(rid), PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE);
    area->set_linear_damp(0.5f);
    area->set_angular_damp(2);
    area->set_gravity_is_point(true);
    area->set_gravity_distance_scale(0.25f);
    EXPECT_EQ(float(ps->area_get_param(rid, PhysicsServer::AREA_PARAM_LINEAR_DAMP)), 0.5f);
    EXPECT_EQ(float(ps->area_get_param(rid, PhysicsServer::AREA_PARAM_ANGULAR_DAMP)), 2.0f);
    EXPECT_TRUE(bool(ps->area_get_param(rid, PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT)));
    EXPECT_EQ(float(ps->area_get_param(rid, PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE)), 0.25f);

    // The node keeps the priority truncated toward zero (the server is sent the value given).
    area->set_priority(2.7f);
    EXPECT_EQ(area->get_priority(), 2.0f);
    EXPECT_EQ(int(ps->area_get_param(rid, PhysicsServer::AREA_PARAM_PRIORITY)), 2);
    area->set_priority(-1.5f);
    EXPECT_EQ(area->get_priority(), -1.0f);
    // Past the int range the priority is held at its end; one that is not finite is refused.
    area->set_priority(1e30f);
    EXPECT_EQ(area->get_priority(), 2147483648.0f);
    {
        ReportCounter reports;
        area->set_priority(NAN);
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(area->get_priority(), 2147483648.0f);
    }

    // A bus name the audio server does not have reads as "Master" but stays stored.
    area->set_audio_bus("NoSuchBus");
    EXPECT_EQ(area->get_audio_bus(), StringName("Master"));
    area->set(StringName("reverb_bus_amount"), 0.75);
    EXPECT_EQ(area->get_reverb_amount(), 0.75f);
}

} // namespace
