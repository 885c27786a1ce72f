/*
 * Drives the 2D physics server through its public calls and checks what moves, sleeps, gets
 * reported and gets freed. PhysicsReceiver collects the callbacks: the server calls its bound
 * methods by name while it flushes, and the tests then read what it stored. A frame flushes before
 * it steps, so what one step finds reaches a callback in the next frame; tests that wait for a
 * report therefore run at least two frames. The tests share the fixture's ps, except the last,
 * which builds two servers of its own to compare them.
 */
#include "servers/physics_2d/physics_2d_server_sw.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/object/class_db.h"
#include "tests/servers/physics_2d/physics_2d_test_fixture.h"
#include "tests/test_utils/report_counter.h"

namespace {

using P = Physics2DServer;

// Receives area reports and force-integration calls by name, as a script would.
class PhysicsReceiver : public Object {
    VXCLASS(PhysicsReceiver, Object);

protected:
    // The bound names must match the strings the tests hand to the monitor and force-integration
    // setters; a callback is found by that string, not by a pointer.
    static void _bind_methods() {
        ClassDB::bind_method("on_body", &PhysicsReceiver::on_body);
        ClassDB::bind_method("on_state", &PhysicsReceiver::on_state);
    }

public:
    // Holds the monitor's arguments in the order they arrive: the other object's shape index comes
    // before the area's own.
    struct Report {
        int status;
        RID rid;
        // Must stay 64 bits wide, because one test sends ids beyond the 32-bit range through it.
        int64_t instance_id;
        int other_shape;
        int own_shape;
    };
    std::vector<Report> reports;
    // Counts only calls whose argument really is a direct body state; a null or an object of
    // another class leaves it unchanged.
    int states = 0;
    // What a callback does to the world while the flush walks it.
    Physics2DServer *server = nullptr;
    // Acts once, and only if server is set too: the first report frees this RID and clears it, so
    // a later report can't free it a second time and raise an error.
    RID free_on_report;

    void on_body(int p_status, RID p_rid, int64_t p_instance_id, int p_other_shape, int p_own_shape) {
        reports.push_back({p_status, p_rid, p_instance_id, p_other_shape, p_own_shape});
        if (server && free_on_report.is_valid()) {
            server->free(free_on_report);
            free_on_report = RID();
        }
    }
    void on_state(Object *p_state) {
        if (Object::cast_to<Physics2DDirectBodyState>(p_state)) {
            states++;
        }
    }
};

class Physics2DServerSWTest : public Physics2DFixture {
protected:
    // Runs once before the suite's first test, so the bound methods are known by name before a
    // callback is set.
    static void SetUpTestSuite() { ClassDB::register_class<PhysicsReceiver>(); }
};

TEST_F(Physics2DServerSWTest, BoxFallsOntoFloorAndRestsOnIt) {
    body(P::BODY_MODE_STATIC, box_shape(Vector2(100, 10)), Vector2(0, -10));
    const RID box = body(P::BODY_MODE_RIGID, box_shape(Vector2(1, 1)), Vector2(0, 5));
    frame();
    frame();
    EXPECT_LT(position(box).y, 5); // it falls (its first step in a space only places it)
    for (int i = 0; i < 240; i++) {
        frame();
    }
    // The floor's top is y = 0 and the box's half height 1: it rests at y = 1, less the allowed
    // penetration of 0.3 at most.
    const Vector2 p = position(box);
    EXPECT_NEAR(p.x, 0, 0.01);
    // The lower bound is 1 - 0.3 with another 0.01 of tolerance.
    EXPECT_GT(p.y, 0.69);
    EXPECT_LT(p.y, 1.01);
}

TEST_F(Physics2DServerSWTest, RestingBodySleepsAndAnImpulseWakesIt) {
    body(P::BODY_MODE_STATIC, box_shape(Vector2(100, 10)), Vector2(0, -10));
    // The box starts in exact contact, its bottom at 1 - 1 = 0, so it has no fall to recover from
    // before it can sleep.
    const RID box = body(P::BODY_MODE_RIGID, box_shape(Vector2(1, 1)), Vector2(0, 1));
    EXPECT_FALSE(bool(ps->body_get_state(box, P::BODY_STATE_SLEEPING)));
    for (int i = 0; i < 180; i++) {
        frame();
    }
    EXPECT_TRUE(bool(ps->body_get_state(box, P::BODY_STATE_SLEEPING)));
    // The static floor isn't counted as active, so one sleeping box brings the number to 0.
    EXPECT_EQ(ps->get_process_info(P::INFO_ACTIVE_OBJECTS), 0);

    ps->body_apply_central_impulse(box, Vector2(0, 5));
    // The impulse wakes the body at once, before any step runs.
    EXPECT_FALSE(bool(ps->body_get_state(box, P::BODY_STATE_SLEEPING)));
    frame();
    EXPECT_EQ(ps->get_process_info(P::INFO_ACTIVE_OBJECTS), 1);
    EXPECT_GT(position(box).y, 1);

    // A body that may not sleep stays awake.
    ps->body_set_state(box, P::BODY_STATE_CAN_SLEEP, false);
    // Longer than the 180 frames that were enough for sleep above, which leaves time for the jump
    // to end first.
    for (int i = 0; i < 300; i++) {
        frame();
    }
    EXPECT_FALSE(bool(ps->body_get_state(box, P::BODY_STATE_SLEEPING)));
}

TEST_F(Physics2DServerSWTest, AreaReportsEntriesAndExitsInOrder) {
    PhysicsReceiver receiver;
    const RID area = ps->area_create();
    ps->area_add_shape(area, box_shape(Vector2(2, 2)));
    ps->area_set_space(area, space);
    ps->area_set_monitor_callback(area, &receiver, "on_body");

    // No gravity: the body is pushed through the area at a steady speed.
    ps->area_set_param(space, P::AREA_PARAM_GRAVITY, 0.0);
    // The ball touches the area while its centre is between x = -2.5 and 2.5 (half size 2 plus
    // radius 0.5). At 6 units a second from -5 it enters after about 0.42 s and leaves after about
    // 1.25 s, well within the 2 s simulated.
    const RID ball = body(P::BODY_MODE_RIGID, circle_shape(0.5), Vector2(-5, 0));
    ps->body_attach_object_instance_id(ball, 77);
    ps->body_set_param(ball, P::BODY_PARAM_LINEAR_DAMP, 0);
    ps->body_set_state(ball, P::BODY_STATE_LINEAR_VELOCITY, Vector2(6, 0));
    for (int i = 0; i < 120; i++) {
        frame();
    }
    // One entry and one exit: the many frames of continued overlap in between add no reports.
    ASSERT_EQ(receiver.reports.size(), 2u);
    EXPECT_EQ(receiver.reports[0].status, P::AREA_BODY_ADDED);
    EXPECT_EQ(receiver.reports[0].rid, ball);
    EXPECT_EQ(receiver.reports[0].instance_id, 77);
    EXPECT_EQ(receiver.reports[0].other_shape, 0);
    EXPECT_EQ(receiver.reports[0].own_shape, 0);
    EXPECT_EQ(receiver.reports[1].status, P::AREA_BODY_REMOVED);
    EXPECT_EQ(receiver.reports[1].rid, ball);
}

TEST_F(Physics2DServerSWTest, InstanceIdsPastThirtyTwoBitsRoundTripAndReachMonitors) {
    PhysicsReceiver receiver;
    const RID area = ps->area_create();
    ps->area_add_shape(area, box_shape(Vector2(2, 2)));
    ps->area_set_space(area, space);
    ps->area_set_monitor_callback(area, &receiver, "on_body");
    ps->area_set_param(space, P::AREA_PARAM_GRAVITY, 0.0);
    // Past the signed and the unsigned 32-bit range; cut to 32 bits they would name other objects.
    const ObjectID ids[] = {(ObjectID(1) << 31) + 5, (ObjectID(1) << 32) + 7, (ObjectID(1) << 40) + 1};
    std::vector<RID> balls;
    for (int i = 0; i < 3; i++) {
        const RID ball = body(P::BODY_MODE_RIGID, circle_shape(0.5), Vector2(0, 10 + 5 * i));
        ps->body_attach_object_instance_id(ball, ids[i]);
        // The canvas id differs by one from the object id, so a mix-up of the two would show.
        ps->body_attach_canvas_instance_id(ball, ids[i] + 1);
        EXPECT_EQ(ps->body_get_object_instance_id(ball), ids[i]);
        EXPECT_EQ(ps->body_get_canvas_instance_id(ball), ids[i] + 1);
        // Moves each ball from its starting place (y = 10, 15 or 20, outside the area) to the
        // origin before the first frame, so all three enter in the same step.
        ps->body_set_state(ball, P::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(0, 0)));
        balls.push_back(ball);
    }
    frame();
    frame();
    ASSERT_EQ(receiver.reports.size(), 3u);
    for (const PhysicsReceiver::Report &r : receiver.reports) {
        EXPECT_EQ(r.status, P::AREA_BODY_ADDED);
        // The order of the three reports isn't fixed here, so each is matched to its ball by RID.
        // An unknown RID ends with i = 3, and the assertion then stops the test before ids[3] is
        // read.
        int i = 0;
        while (i < 3 && balls[i] != r.rid) {
            i++;
        }
        ASSERT_LT(i, 3);
        EXPECT_EQ(ObjectID(r.instance_id), ids[i]);
    }
}

TEST_F(Physics2DServerSWTest, CallbackMayFreeWhatTheFlushIsWalking) {
    PhysicsReceiver receiver;
    receiver.server = ps;
    const RID area = ps->area_create();
    ps->area_add_shape(area, box_shape(Vector2(2, 2)));
    ps->area_set_space(area, space);
    ps->area_set_monitor_callback(area, &receiver, "on_body");
    const RID ball = body(P::BODY_MODE_RIGID, circle_shape(0.5), Vector2(0, 0));
    receiver.free_on_report = area; // the area frees itself from its own report
    // The first frame finds the overlap, the second delivers it and frees the area inside the
    // flush, and the third would reveal a repeated report or a leftover reference.
    for (int i = 0; i < 3; i++) {
        frame();
    }
    EXPECT_EQ(receiver.reports.size(), 1u);
    ReportCounter reports;
    EXPECT_EQ(ps->area_get_shape_count(area), -1); // gone after the flush
    EXPECT_EQ(reports.count(), 1);
    (void)ball;
}

TEST_F(Physics2DServerSWTest, ForceIntegrationCallbackGetsTheDirectStateAndDropsWhenItsReceiverIsGone) {
    const RID ball = body(P::BODY_MODE_RIGID, circle_shape(0.5), Vector2(0, 0));
    // Allocated on the heap so that it can be deleted while the body still holds the callback.
    PhysicsReceiver *receiver = memnew(PhysicsReceiver);
    ps->body_set_force_integration_callback(ball, receiver, "on_state");
    frame();
    frame();
    EXPECT_EQ(receiver->states, 1); // queued by the first step, called at the second flush
    // The second step has queued another call by now, so the next flush meets a receiver that no
    // longer exists.
    memdelete(receiver);
    frame();
    frame(); // no call to a deleted receiver
}

TEST_F(Physics2DServerSWTest, StaleAndForeignRidsNameNothing) {
    const RID shape = circle_shape(1);
    const RID b = ps->body_create();
    ps->free(b);
    ReportCounter reports;
    EXPECT_EQ(ps->body_get_mode(b), P::BODY_MODE_STATIC);
    EXPECT_EQ(ps->body_get_shape_count(shape), -1); // a shape is not a body
    EXPECT_EQ(ps->shape_get_type(space), P::SHAPE_CUSTOM);
    ps->free(b); // freeing twice
    // One report for each of the four calls above; the queries also return their fallback values:
    // static mode, -1 and custom type.
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.last().message, "Invalid ID.");
}

TEST_F(Physics2DServerSWTest, FreeingAShapeDetachesItFromEveryOwner) {
    const RID shape = box_shape(Vector2(1, 1));
    const RID a = body(P::BODY_MODE_RIGID, shape, Vector2(0, 0));
    // The same shape sits on the body twice, so freeing it must remove both entries; stopping at
    // the first match would leave a count of 1.
    ps->body_add_shape(a, shape, Transform2D(0, Vector2(3, 0)));
    const RID area = ps->area_create();
    ps->area_add_shape(area, shape);
    ps->area_set_space(area, space);
    ASSERT_EQ(ps->body_get_shape_count(a), 2);
    ps->free(shape);
    EXPECT_EQ(ps->body_get_shape_count(a), 0);
    EXPECT_EQ(ps->area_get_shape_count(area), 0);
    frame(); // nothing left points at the freed shape
}

TEST_F(Physics2DServerSWTest, StepWithoutASolverOrWithoutTimeDoesNothing) {
    const RID box = body(P::BODY_MODE_RIGID, box_shape(Vector2(1, 1)), Vector2(0, 5));
    // A time scale of 0 gives a step of 0: nothing moves and nothing turns NaN.
    frame(0);
    frame(-1);
    // Compared exactly, since a refused step must not touch the position at all.
    EXPECT_EQ(position(box), Vector2(0, 5));
    EXPECT_EQ(Vector2(ps->body_get_state(box, P::BODY_STATE_LINEAR_VELOCITY)), Vector2());

    ps->finish();
    ps->finish(); // twice: harmless
    frame();
    EXPECT_EQ(position(box), Vector2(0, 5));
    // Starting again continues with the same space and body, which finish() left in place.
    ps->init();
    frame();
    frame();
    EXPECT_LT(position(box).y, 5);
}

TEST_F(Physics2DServerSWTest, ReportedContactsAreClampedAndFilled) {
    // The box's bottom is at 0.9 - 1 = -0.1, already 0.1 inside the floor, so there is contact
    // without waiting for a fall.
    const RID b = body(P::BODY_MODE_RIGID, box_shape(Vector2(1, 1)), Vector2(0, 0.9));
    body(P::BODY_MODE_STATIC, box_shape(Vector2(100, 10)), Vector2(0, -10));
    // Requests outside the range are clamped, not refused: the largest int becomes the maximum and
    // -5 becomes 0.
    ps->body_set_max_contacts_reported(b, 0x7FFFFFFF);
    EXPECT_EQ(ps->body_get_max_contacts_reported(b), Body2DSW::MAX_CONTACTS_REPORTED);
    ps->body_set_max_contacts_reported(b, -5);
    EXPECT_EQ(ps->body_get_max_contacts_reported(b), 0);
    ps->body_set_max_contacts_reported(b, 4);
    frame();
    frame();
    // The direct state is read between sync() and end_sync(), the same window in which a flush
    // runs the callbacks.
    ps->sync();
    Physics2DDirectBodyState *state = ps->body_get_direct_state(b);
    ASSERT_NE(state, nullptr);
    // The flat bottom face touches at its two corners; the 4 set above is a limit, not an expected
    // number.
    EXPECT_EQ(state->get_contact_count(), 2);
    EXPECT_NEAR(state->get_contact_local_normal(0).y, 1, 1e-4); // the floor pushes up
    ps->end_sync();
}

TEST_F(Physics2DServerSWTest, ProcessInfoCountsTheLastStep) {
    body(P::BODY_MODE_STATIC, box_shape(Vector2(100, 10)), Vector2(0, -10));
    body(P::BODY_MODE_RIGID, box_shape(Vector2(1, 1)), Vector2(0, 0.95));
    body(P::BODY_MODE_RIGID, box_shape(Vector2(1, 1)), Vector2(10, 0.95));
    frame();
    EXPECT_EQ(ps->get_process_info(P::INFO_ACTIVE_OBJECTS), 2);
    // Both boxes touch the same floor, yet they form two islands: a static body doesn't join those
    // resting on it. The boxes span x from -1 to 1 and from 9 to 11, so they don't meet.
    EXPECT_EQ(ps->get_process_info(P::INFO_ISLAND_COUNT), 2);
    EXPECT_EQ(ps->get_process_info(P::INFO_COLLISION_PAIRS), 2);
    EXPECT_EQ(ps->get_process_info((P::ProcessInfo)9), 0);
    ps->set_active(false);
    frame();
    // An inactive server skips the step, so the counts of the previous one remain.
    EXPECT_EQ(ps->get_process_info(P::INFO_ACTIVE_OBJECTS), 2);
}

TEST_F(Physics2DServerSWTest, AreaOverrideModeChangesAreStoredAndApplied) {
    const RID area = ps->area_create();
    ps->area_add_shape(area, box_shape(Vector2(50, 50)));
    ps->area_set_space(area, space);
    ps->area_set_param(area, P::AREA_PARAM_GRAVITY_VECTOR, Vector2(1, 0));
    ps->area_set_space_override_mode(area, P::AREA_SPACE_OVERRIDE_COMBINE);
    // Switches directly from one active mode to another, so the second call has to take over from
    // the first.
    ps->area_set_space_override_mode(area, P::AREA_SPACE_OVERRIDE_REPLACE);
    EXPECT_EQ(ps->area_get_space_override_mode(area), P::AREA_SPACE_OVERRIDE_REPLACE);

    const RID ball = body(P::BODY_MODE_RIGID, circle_shape(0.5), Vector2(0, 0));
    for (int i = 0; i < 30; i++) {
        frame();
    }
    // Replaced: the area pulls along +x only, the default area's -y is gone.
    const Vector2 p = position(ball);
    EXPECT_GT(p.x, 0.5);
    // Half a second of even a faint leftover downward pull would exceed this tolerance.
    EXPECT_NEAR(p.y, 0, 1e-4);
}

TEST_F(Physics2DServerSWTest, FreeingASpaceWithMonitoredOverlapsLeavesNothingBehind) {
    PhysicsReceiver receiver;
    const RID area = ps->area_create();
    ps->area_add_shape(area, box_shape(Vector2(2, 2)));
    ps->area_set_space(area, space);
    ps->area_set_monitor_callback(area, &receiver, "on_body");
    body(P::BODY_MODE_RIGID, circle_shape(0.5), Vector2(0, 0));
    frame();
    frame();
    ASSERT_EQ(receiver.reports.size(), 1u);
    ReportCounter reports;
    ps->free(space);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(ps->area_get_space(area), RID());
    frame();
    // No exit is reported for the overlap that was still open when the space went away; the count
    // stays at the single entry.
    EXPECT_EQ(receiver.reports.size(), 1u);
}

TEST_F(Physics2DServerSWTest, ALongChainOfTouchingBodiesIsOneIsland) {
    // Each circle overlaps the next: one island as deep as the chain is long, gathered without
    // recursing once per body.
    ps->area_set_param(space, P::AREA_PARAM_GRAVITY, 0.0);
    const RID ring = circle_shape(1);
    const int count = 20000;
    for (int i = 0; i < count; i++) {
        // With radius 1 and spacing 1.9, neighbours overlap by 0.1 while circles two apart (3.8)
        // don't touch. At the far end, x = 37998.1, a float still resolves about 0.004, so the
        // overlap survives rounding.
        body(P::BODY_MODE_RIGID, ring, Vector2(i * 1.9f, 0));
    }
    frame();
    EXPECT_EQ(ps->get_process_info(P::INFO_ACTIVE_OBJECTS), count);
    EXPECT_EQ(ps->get_process_info(P::INFO_ISLAND_COUNT), 1);
    EXPECT_GE(ps->get_process_info(P::INFO_COLLISION_PAIRS), count - 1); // box pairs, slack included
}

TEST_F(Physics2DServerSWTest, SameSceneGivesTheSamePositionsOnEveryRun) {
    // Builds a whole world on a fresh server at each call, so the second run inherits nothing from
    // the first.
    auto run = [this]() {
        std::vector<Vector2> result;
        Physics2DServerSW *server = memnew(Physics2DServerSW);
        server->init();
        const RID sp = server->space_create();
        server->space_set_active(sp, true);
        const RID floor_shape = server->rectangle_shape_create();
        server->shape_set_data(floor_shape, Vector2(50, 5));
        const RID floor = server->body_create();
        server->body_set_mode(floor, P::BODY_MODE_STATIC);
        server->body_add_shape(floor, floor_shape);
        server->body_set_state(floor, P::BODY_STATE_TRANSFORM, Transform2D(0, Vector2(0, -5)));
        server->body_set_space(floor, sp);
        const RID box_shape_rid = server->rectangle_shape_create();
        server->shape_set_data(box_shape_rid, Vector2(0.5, 0.5));
        std::vector<RID> boxes;
        for (int i = 0; i < 20; i++) {
            const RID b = server->body_create();
            server->body_add_shape(b, box_shape_rid);
            // Spreads the boxes over five columns 0.7 apart, narrower than a box, so they collide
            // as they fall. Box 7, for example, starts at x = 2 * 0.7 - 1.4 = 0 and y = 8.7,
            // turned by 2.1 radians.
            server->body_set_state(b, P::BODY_STATE_TRANSFORM,
                                   Transform2D(i * 0.3f, Vector2((i % 5) * 0.7f - 1.4f, 1 + i * 1.1f)));
            server->body_set_space(b, sp);
            boxes.push_back(b);
        }
        for (int i = 0; i < 200; i++) {
            // Callbacks of the previous step are flushed before the next step begins.
            server->sync();
            server->flush_queries();
            server->end_sync();
            server->step(1.0f / 60.0f);
        }
        for (const RID &b : boxes) {
            // Positions are copied out before the server is finished and deleted.
            result.push_back(Transform2D(server->body_get_state(b, P::BODY_STATE_TRANSFORM)).get_origin());
        }
        server->finish();
        memdelete(server);
        return result;
    };
    (void)ps;
    const std::vector<Vector2> first = run();
    const std::vector<Vector2> second = run();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); i++) {
        // Exact equality without tolerance: in a pile of colliding boxes, a change in the order of
        // solving can show up first in the last bits.
        EXPECT_EQ(first[i], second[i]) << i;
    }
}

} // namespace
