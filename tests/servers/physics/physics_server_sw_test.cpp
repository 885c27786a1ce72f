#include "servers/physics/physics_server_sw.h"

#include "servers/physics/broad_phase_bvh.h"
#include "servers/physics/broad_phase_octree.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "tests/servers/physics/physics_server_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using PhysicsServerSWTest = PhysicsServerFixture<PhysicsServerSW>;

// Each space parameter starts at its default, is stored as set and read back; a value past the
// last parameter sets and reads nothing; a handle that names no space is reported.
TEST_F(PhysicsServerSWTest, SpaceParametersAreStoredPerSpace) {
    const struct {
        PhysicsServer::SpaceParameter param;
        float default_value;
    } params[] = {
        {PhysicsServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS, 0.01f},
        {PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION, 0.05f},
        {PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION, 0.01f},
        {PhysicsServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD, 0.1f},
        {PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD, 0.13962634015954636f},
        {PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP, 0.5f},
        {PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_DAMP_RATIO, 10.0f},
        {PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS, 0.01f},
    };
    const RID other = ps->space_create();
    ReportCounter reports;
    for (const auto &p : params) {
        SCOPED_TRACE(int(p.param));
        EXPECT_FLOAT_EQ(ps->space_get_param(space, p.param), p.default_value);
        ps->space_set_param(space, p.param, 2.5f + int(p.param));
    }
    for (const auto &p : params) {
        SCOPED_TRACE(int(p.param));
        EXPECT_FLOAT_EQ(ps->space_get_param(space, p.param), 2.5f + int(p.param));
        EXPECT_FLOAT_EQ(ps->space_get_param(other, p.param), p.default_value); // its own
    }
    const PhysicsServer::SpaceParameter past_the_last = PhysicsServer::SpaceParameter(8);
    ps->space_set_param(space, past_the_last, 99.0f);
    EXPECT_FLOAT_EQ(ps->space_get_param(space, past_the_last), 0.0f);
    EXPECT_FLOAT_EQ(ps->space_get_param(space, PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS), 9.5f);
    EXPECT_EQ(reports.count(), 0);

    // Scripts reach both by name.
    ps->call("space_set_param", space, int(PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP), 1.25);
    EXPECT_FLOAT_EQ(float(ps->call("space_get_param", space, int(PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP))),
                    1.25f);

    ps->space_set_param(RID(), PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP, 1.0f);
    EXPECT_FLOAT_EQ(ps->space_get_param(RID(), PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP), 0.0f);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!space\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"!space\" is true. Returned: 0");
    ps->free(other);
}

TEST_F(PhysicsServerSWTest, BodiesFallOntoAPlaneAndRest) {
    floor_plane();
    const RID sphere = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_SPHERE, 0.5f), Vector3(0, 3, 0));
    const RID box = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f)),
                         Vector3(3, 2, 0));
    run(0.5f);
    // Free fall under 9.80665 with the default damping of 0.1: y = 3 - 1.2465 after 30 steps.
    EXPECT_NEAR(origin_of(sphere).y, 1.7535f, 0.001f);
    run(2.5f);
    // At rest each sits on the plane, sunk at most the allowed penetration (0.01).
    EXPECT_NEAR(origin_of(sphere).y, 0.5f, 0.015f);
    EXPECT_NEAR(origin_of(sphere).x, 0.0f, 0.01f);
    EXPECT_NEAR(origin_of(box).y, 0.5f, 0.015f);
    EXPECT_NEAR(origin_of(box).x, 3.0f, 0.01f);
    const Transform box_xform = ps->body_get_state(box, PhysicsServer::BODY_STATE_TRANSFORM);
    EXPECT_NEAR(box_xform.basis.get_axis(1).y, 1.0f, 1e-3f);
}

} // namespace

namespace {

TEST_F(PhysicsServerSWTest, SpacesOverTheOctreeRunTheSameScene) {
    // What "physics/3d/vexel_physics/use_bvh" = false picks when the server starts; the fixture's
    // space runs on the tree.
    BroadPhaseSW::create_func = BroadPhaseOctree::create_func;
    const RID octree_space = ps->space_create();
    BroadPhaseSW::create_func = BroadPhaseBVH::create_func;
    ps->space_set_active(octree_space, true);
    const RID spaces[2] = {space, octree_space};

    // Nine stacks of three unit boxes dropped onto a plane: each box settles on the one below.
    const RID box_shape = shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f));
    const RID plane = shape(PhysicsServer::SHAPE_PLANE, Plane(0, 1, 0, 0));
    std::vector<RID> boxes[2];
    for (int s = 0; s < 2; s++) {
        const RID floor = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
        ps->body_add_shape(floor, plane, Transform(), false);
        ps->body_set_space(floor, spaces[s]);
        for (int i = 0; i < 27; i++) {
            const RID b = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
            ps->body_add_shape(b, box_shape, Transform(), false);
            const Vector3 at((i % 3 - 1) * 2.0f, 0.6f + (i / 9) * 1.2f, ((i / 3) % 3 - 1) * 2.0f);
            ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), at));
            ps->body_set_space(b, spaces[s]);
            boxes[s].push_back(b);
        }
    }
    run(4.0f);
    for (int i = 0; i < 27; i++) {
        const Vector3 on_tree = origin_of(boxes[0][i]);
        const Vector3 on_octree = origin_of(boxes[1][i]);
        // Each contact below a box may sink by the allowed penetration (0.01), and the two kinds
        // make their pairs at other moments (the tree with its margin): layer k may differ by
        // 0.01 per contact under it.
        const int layer = i / 9;
        const float sink = 0.01f * (layer + 1) + 0.005f;
        EXPECT_NEAR(on_tree.y, 0.5f + layer, sink) << i;
        EXPECT_NEAR(on_octree.y, 0.5f + layer, sink) << i;
        EXPECT_NEAR(on_octree.y, on_tree.y, sink) << i;
        // Stacked boxes creep sideways a little while they settle.
        EXPECT_NEAR(on_tree.x, (i % 3 - 1) * 2.0f, 0.05f) << i;
        EXPECT_NEAR(on_octree.x, on_tree.x, 0.05f) << i;
        EXPECT_NEAR(on_octree.z, on_tree.z, 0.05f) << i;
    }
    PhysicsDirectSpaceState::RayResult ray;
    ASSERT_TRUE(ps->space_get_direct_state(octree_space)->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), ray));
    EXPECT_EQ(ray.rid, boxes[1][22]); // the top of the middle stack
}

// The broad phases pair by layer and mask; a body whose mask comes to meet a shape it already
// overlaps collides with it from then on, on either kind.
TEST_F(PhysicsServerSWTest, ShapesAddedInsideASpaceAreFoundWhereTheyWereAddedOnEitherBroadPhase) {
    BroadPhaseSW::create_func = BroadPhaseOctree::create_func;
    const RID octree_space = ps->space_create();
    BroadPhaseSW::create_func = BroadPhaseBVH::create_func;
    const RID box = shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f));
    for (const RID &in : {space, octree_space}) {
        // Filled one shape at a time while in the space, moved once, then one shape more; the
        // second entry starts disabled.
        const RID b = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
        ps->body_set_space(b, in);
        for (int i = 0; i < 3; i++) {
            ps->body_add_shape(b, box, Transform(Basis(), Vector3(3.0f * i, 0, 0)), i == 1);
        }
        ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, 10, 0)));
        ps->body_add_shape(b, box, Transform(Basis(), Vector3(9, 0, 0)), false);
        PhysicsDirectSpaceState *state = ps->space_get_direct_state(in);
        PhysicsDirectSpaceState::ShapeResult results[4];
        const int found[4] = {0, -1, 2, 3}; // the shape at x = 3i, -1: none
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            const int n = state->intersect_point(Vector3(3.0f * i, 10, 0), results, 4);
            ASSERT_EQ(n, found[i] < 0 ? 0 : 1);
            if (n) {
                EXPECT_EQ(results[0].rid, b);
                EXPECT_EQ(results[0].shape, found[i]);
            }
            EXPECT_EQ(state->intersect_point(Vector3(3.0f * i, 0, 0), results, 4), 0); // nothing left behind
        }
        ps->body_set_shape_disabled(b, 1, false);
        ASSERT_EQ(state->intersect_point(Vector3(3, 10, 0), results, 4), 1);
        EXPECT_EQ(results[0].shape, 1);
    }
}

TEST_F(PhysicsServerSWTest, AMaskChangeMakesOverlappingBodiesCollideOnEitherBroadPhase) {
    const BroadPhaseSW::CreateFunction kinds[2] = {BroadPhaseBVH::create_func, BroadPhaseOctree::create_func};
    for (const BroadPhaseSW::CreateFunction kind : kinds) {
        BroadPhaseSW::create_func = kind;
        space = ps->space_create();
        BroadPhaseSW::create_func = BroadPhaseBVH::create_func;
        ps->space_set_active(space, true);
        floor_plane();
        const RID sphere = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_SPHERE, 0.5f), Vector3(0, 0.45f, 0));
        ps->body_set_collision_layer(sphere, 2);
        ps->body_set_collision_mask(sphere, 2);
        ps->step(1.0f / 60.0f); // it sinks into the plane, which it does not see
        EXPECT_LT(origin_of(sphere).y, 0.45f);
        ps->body_set_collision_mask(sphere, 3);
        run(1.0f);
        EXPECT_NEAR(origin_of(sphere).y, 0.5f, 0.015f) << (kind == kinds[0] ? "tree" : "octree");
    }
}

TEST_F(PhysicsServerSWTest, ABodyAtRestSleepsAndWakesWhenTouched) {
    floor_plane();
    const RID box = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f)),
                         Vector3(0, 0.5f, 0));
    EXPECT_FALSE(sleeping(box));
    run(2.0f);
    EXPECT_TRUE(sleeping(box));
    EXPECT_EQ(ps->get_process_info(PhysicsServer::INFO_ACTIVE_OBJECTS), 0);

    // A sphere dropped on it wakes it on contact.
    const RID sphere = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_SPHERE, 0.25f), Vector3(0, 2, 0));
    bool woke = false;
    for (int i = 0; i < 60 && !woke; i++) {
        ps->step(1.0f / 60.0f);
        woke = !sleeping(box);
    }
    EXPECT_TRUE(woke);
    run(3.0f);
    EXPECT_NEAR(origin_of(sphere).y, 1.25f, 0.03f); // resting on the box's top at 1.0
    EXPECT_NEAR(origin_of(box).y, 0.5f, 0.02f);
}

TEST_F(PhysicsServerSWTest, IslandsJoinOnlyTouchingBodiesSoANearNeighbourSleepsApart) {
    // A box that may not sleep with a box resting on it, and a third box standing 0.1 beside it:
    // within the broad phase's pairing margin (0.1), so the two are paired, but never touching.
    floor_plane();
    const RID cube = shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f));
    const RID restless = body(PhysicsServer::BODY_MODE_RIGID, cube, Vector3(0, 0.5f, 0));
    ps->body_set_state(restless, PhysicsServer::BODY_STATE_CAN_SLEEP, false);
    const RID on_top = body(PhysicsServer::BODY_MODE_RIGID, cube, Vector3(0, 1.5f, 0));
    const RID beside = body(PhysicsServer::BODY_MODE_RIGID, cube, Vector3(1.1f, 0.5f, 0));
    run(2.0f);
    EXPECT_FALSE(sleeping(restless));
    EXPECT_FALSE(sleeping(on_top)); // touching: in the restless box's island
    EXPECT_TRUE(sleeping(beside));
    EXPECT_NEAR(origin_of(beside).x, 1.1f, 1e-4f);
    EXPECT_NEAR(origin_of(on_top).y, 1.5f, 0.02f);
}

TEST_F(PhysicsServerSWTest, PackedContactSolvingMatchesSolvingPairByPair) {
    // Two spaces hold the same leaning pile. The second also holds two bodies pinned together far
    // away: a joint among its constraints makes it solve pair by pair, while the first solves its
    // contacts on packed copies. The piles must come out bit for bit the same.
    const RID cube = shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f));
    const RID ball = shape(PhysicsServer::SHAPE_SPHERE, 0.4f);
    const RID plane = shape(PhysicsServer::SHAPE_PLANE, Plane(0, 1, 0, 0));
    const RID jointed = ps->space_create();
    ps->space_set_active(jointed, true);
    std::vector<RID> piles[2];
    for (int side = 0; side < 2; side++) {
        const RID in = side ? jointed : space;
        auto add = [&](PhysicsServer::BodyMode p_mode, RID p_shape, const Transform &p_xform) {
            const RID b = ps->body_create(p_mode, false);
            ps->body_add_shape(b, p_shape, Transform(), false);
            ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, p_xform);
            ps->body_set_space(b, in);
            return b;
        };
        add(PhysicsServer::BODY_MODE_STATIC, plane, Transform());
        for (int i = 0; i < 4; i++) {
            const Basis tilt(Vector3(0, 0, 1), 0.1f * i);
            piles[side].push_back(add(PhysicsServer::BODY_MODE_RIGID, cube, Transform(tilt, Vector3(0.2f * i, 0.5f + 1.05f * i, 0))));
        }
        piles[side].push_back(add(PhysicsServer::BODY_MODE_RIGID, ball, Transform(Basis(), Vector3(0.3f, 6, 0.2f))));
        if (side) {
            const RID a = add(PhysicsServer::BODY_MODE_RIGID, ball, Transform(Basis(), Vector3(100, 5, 0)));
            const RID b = add(PhysicsServer::BODY_MODE_RIGID, ball, Transform(Basis(), Vector3(101, 5, 0)));
            ASSERT_TRUE(ps->joint_create_pin(a, Vector3(0.5f, 0, 0), b, Vector3(-0.5f, 0, 0)).is_valid());
        }
    }
    run(1.5f);
    for (size_t i = 0; i < piles[0].size(); i++) {
        const Transform packed = ps->body_get_state(piles[0][i], PhysicsServer::BODY_STATE_TRANSFORM);
        const Transform by_pair = ps->body_get_state(piles[1][i], PhysicsServer::BODY_STATE_TRANSFORM);
        EXPECT_TRUE(packed == by_pair) << "body " << i;
        EXPECT_TRUE((Vector3)ps->body_get_state(piles[0][i], PhysicsServer::BODY_STATE_LINEAR_VELOCITY) ==
                    (Vector3)ps->body_get_state(piles[1][i], PhysicsServer::BODY_STATE_LINEAR_VELOCITY));
    }
    // The pile moved: the ball fell onto the boxes and the leaning boxes slid.
    EXPECT_LT(origin_of(piles[0][4]).y, 5.0f);
}

TEST_F(PhysicsServerSWTest, RayPointShapeAndMotionQueriesOfASimpleArrangement) {
    floor_plane();
    const RID ball_shape = shape(PhysicsServer::SHAPE_SPHERE, 1.0f);
    const RID ball = body(PhysicsServer::BODY_MODE_STATIC, ball_shape, Vector3(0, 3, 0));
    const ObjectID ball_id = (ObjectID(1) << 32) + 77; // past 32 bits: kept whole
    ps->body_attach_object_instance_id(ball, ball_id);
    EXPECT_EQ(ps->body_get_object_instance_id(ball), ball_id);
    PhysicsDirectSpaceState *state = ps->space_get_direct_state(space);
    ASSERT_NE(state, nullptr);

    PhysicsDirectSpaceState::RayResult ray;
    ASSERT_TRUE(state->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), ray));
    EXPECT_EQ(ray.rid, ball);
    EXPECT_EQ(ray.collider_id, ball_id);
    EXPECT_NEAR(ray.position.y, 4.0f, 1e-4f);
    EXPECT_NEAR(ray.normal.y, 1.0f, 1e-4f);
    // Past the ball, the plane.
    ASSERT_TRUE(state->intersect_ray(Vector3(5, 10, 0), Vector3(5, -10, 0), ray));
    EXPECT_NEAR(ray.position.y, 0.0f, 1e-4f);
    EXPECT_NEAR(ray.position.x, 5.0f, 1e-4f);
    // Excluded, and out of the mask.
    Set<RID> exclude;
    exclude.insert(ball);
    ASSERT_TRUE(state->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), ray, exclude));
    EXPECT_NEAR(ray.position.y, 0.0f, 1e-4f);
    EXPECT_FALSE(state->intersect_ray(Vector3(0, 10, 0), Vector3(0, -10, 0), ray, Set<RID>(), 2));
    EXPECT_FALSE(state->intersect_ray(Vector3(0, 10, 0), Vector3(0, 5, 0), ray));

    PhysicsDirectSpaceState::ShapeResult results[4];
    EXPECT_EQ(state->intersect_point(Vector3(0, 3.5f, 0), results, 4), 1);
    EXPECT_EQ(results[0].rid, ball);
    EXPECT_EQ(state->intersect_point(Vector3(0, 4.5f, 0), results, 4), 0);

    const RID probe = shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(state->intersect_shape(probe, Transform(Basis(), Vector3(0, 4.2f, 0)), 0, results, 4), 1);
    EXPECT_EQ(state->intersect_shape(probe, Transform(Basis(), Vector3(0, 5.0f, 0)), 0, results, 4), 0);

    // A box of half size 0.5 cast from y = 8 straight down: it stops on the ball's top (y = 4),
    // after (8 - 0.5 - 4) / 6 of a motion of 6.
    float safe = 0, unsafe = 0;
    ASSERT_TRUE(state->cast_motion(probe, Transform(Basis(), Vector3(0, 8, 0)), Vector3(0, -6, 0), 0, safe, unsafe));
    EXPECT_NEAR(safe, 3.5f / 6.0f, 0.01f);
    EXPECT_GE(unsafe, safe);
    ASSERT_TRUE(state->cast_motion(probe, Transform(Basis(), Vector3(5, 8, 0)), Vector3(0, 1, 0), 0, safe, unsafe));
    EXPECT_EQ(safe, 1.0f);
    EXPECT_EQ(unsafe, 1.0f);

    PhysicsDirectSpaceState::ShapeRestInfo info;
    ASSERT_TRUE(state->rest_info(probe, Transform(Basis(), Vector3(0, 4.4f, 0)), 0, &info));
    EXPECT_EQ(info.rid, ball);
    EXPECT_NEAR(info.normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(info.point.y, 4.0f, 1e-3f);

    EXPECT_NEAR(state->get_closest_point_to_object_volume(ball, Vector3(0, 10, 0)).y, 4.0f, 1e-4f);
}

TEST_F(PhysicsServerSWTest, BodyMotionTestStopsAtTheFirstContact) {
    floor_plane();
    const RID mover = body(PhysicsServer::BODY_MODE_KINEMATIC, shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f)),
                           Vector3(0, 3, 0));
    ps->body_attach_object_instance_id(mover, 5);
    PhysicsServer::MotionResult result;
    EXPECT_TRUE(ps->body_test_motion(mover, Transform(Basis(), Vector3(0, 3, 0)), Vector3(0, -5, 0), true, &result,
                                     true, Set<RID>()));
    // The bottom at 2.5 meets the plane after 2.5 of the 5.
    EXPECT_NEAR(result.collision_safe_fraction, 0.5f, 0.01f);
    EXPECT_NEAR(result.motion.y, -2.5f, 0.05f);
    EXPECT_NEAR(result.collision_normal.y, 1.0f, 1e-3f);
    EXPECT_FALSE(ps->body_test_motion(mover, Transform(Basis(), Vector3(0, 3, 0)), Vector3(1, 0, 0), true, &result,
                                      true, Set<RID>()));
    EXPECT_EQ(result.motion, Vector3(1, 0, 0));
    // The reused record keeps nothing of the hit.
    EXPECT_EQ(result.collision_point, Vector3());
    EXPECT_EQ(result.collision_normal, Vector3());
    EXPECT_EQ(result.collision_depth, 0.0f);
    EXPECT_EQ(result.collider_id, (ObjectID)0);
    EXPECT_EQ(result.collider_rid, RID());
    EXPECT_EQ(result.collider_shape, 0);
}

TEST_F(PhysicsServerSWTest, SweepsStopBeforeWallsThickOrThin) {
    // The eight-step search brackets the touch within about 1/128 of the motion.
    expect_sweeps_stop_before_walls(0.01f);
}

TEST_F(PhysicsServerSWTest, ExclusionsOutliveAFreedBody) {
    expect_exclusions_outlive_a_freed_body(0.01f);
}

TEST_F(PhysicsServerSWTest, ASecondFreeLeavesTheObjectMadeAfterTheFirst) {
    expect_a_second_free_to_leave_the_next_object("Invalid ID.");
}

TEST_F(PhysicsServerSWTest, BodyMotionSearchHurriesTowardABoundNotYetMoved) {
    // The mover's right face, at x = 0.5, travels 10: a thick wall whose left face is at 0.5 + 10 t
    // is first touched at t. The search halves once both bounds have moved; before that it steps a
    // quarter of the way toward the bound not yet moved.
    struct Case {
        float touched_at, safe, unsafe;
    };
    const Case cases[] = {
            {0.7f, 0.69921875f, 0.703125f},
            {0.8f, 0.796875f, 0.802734375f},
            {0.1f, 0.09765625f, 0.103515625f},
    };
    const RID mover = body(PhysicsServer::BODY_MODE_KINEMATIC, shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f)),
                           Vector3());
    const RID slab = shape(PhysicsServer::SHAPE_BOX, Vector3(5, 5, 5));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.touched_at);
        const RID wall = body(PhysicsServer::BODY_MODE_STATIC, slab, Vector3(5.5f + 10.0f * c.touched_at, 0, 0));
        PhysicsServer::MotionResult result;
        EXPECT_TRUE(ps->body_test_motion(mover, Transform(), Vector3(10, 0, 0), false, &result, true, Set<RID>()));
        EXPECT_FLOAT_EQ(result.collision_safe_fraction, c.safe);
        EXPECT_FLOAT_EQ(result.collision_unsafe_fraction, c.unsafe);
        EXPECT_FLOAT_EQ(result.motion.x, 10.0f * c.safe);
        EXPECT_FLOAT_EQ(result.motion_remainder.x, 10.0f - 10.0f * c.safe);
        ps->free(wall);
    }
}

TEST_F(PhysicsServerSWTest, AreaReportsBodiesEnteringThenLeaving) {
    const RID area = ps->area_create();
    ps->area_add_shape(area, shape(PhysicsServer::SHAPE_BOX, Vector3(1, 1, 1)), Transform(), false);
    ps->area_set_space(area, space);
    CallReceiver receiver;
    ps->area_set_monitor_callback(area, &receiver, "_body_inout");

    // No gravity: the ball passes straight through at 6 m/s along X.
    const RID ball = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_SPHERE, 0.25f), Vector3(-3, 0, 0));
    ps->body_attach_object_instance_id(ball, 9);
    ps->body_set_param(ball, PhysicsServer::BODY_PARAM_GRAVITY_SCALE, 0);
    ps->body_set_param(ball, PhysicsServer::BODY_PARAM_LINEAR_DAMP, 0);
    ps->body_set_state(ball, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(6, 0, 0));
    run(2.0f);
    ps->flush_queries();
    ASSERT_EQ(receiver.calls.size(), 2u);
    EXPECT_EQ((int)receiver.calls[0].args[0], (int)PhysicsServer::AREA_BODY_ADDED);
    EXPECT_EQ((RID)receiver.calls[0].args[1], ball);
    EXPECT_EQ((uint64_t)receiver.calls[0].args[2], 9u);
    EXPECT_EQ((int)receiver.calls[1].args[0], (int)PhysicsServer::AREA_BODY_REMOVED);
    EXPECT_EQ(receiver.calls[1].method, StringName("_body_inout"));
}

TEST_F(PhysicsServerSWTest, ClearingShapesEndsEachOverlapOnceAndReleasesTheShapes) {
    const RID area = ps->area_create();
    ps->area_add_shape(area, shape(PhysicsServer::SHAPE_BOX, Vector3(5, 5, 5)), Transform(), false);
    ps->area_set_space(area, space);
    CallReceiver receiver;
    ps->area_set_monitor_callback(area, &receiver, "_body_inout");
    // Three entries inside the area, two of them the same shape.
    const RID ball = shape(PhysicsServer::SHAPE_SPHERE, 0.25f);
    const RID cube = shape(PhysicsServer::SHAPE_BOX, Vector3(0.25f, 0.25f, 0.25f));
    const RID b = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
    ps->body_set_param(b, PhysicsServer::BODY_PARAM_GRAVITY_SCALE, 0);
    ps->body_set_space(b, space);
    const RID entries[3] = {ball, cube, ball};
    for (int i = 0; i < 3; i++) {
        ps->body_add_shape(b, entries[i], Transform(Basis(), Vector3(i - 1.0f, 0, 0)), false);
    }
    ps->step(1.0f / 60.0f);
    ps->flush_queries();
    ASSERT_EQ(receiver.calls.size(), 3u); // one per entry
    receiver.calls.clear();

    ps->body_clear_shapes(b);
    EXPECT_EQ(ps->body_get_shape_count(b), 0);
    PhysicsDirectSpaceState::ShapeResult results[4];
    EXPECT_EQ(ps->space_get_direct_state(space)->intersect_point(Vector3(-1, 0, 0), results, 4, Set<RID>(), UINT32_MAX,
                                                                 true, false),
              0);
    ps->step(1.0f / 60.0f);
    ps->flush_queries();
    ASSERT_EQ(receiver.calls.size(), 3u);
    for (const CallReceiver::Call &c : receiver.calls) {
        EXPECT_EQ((int)c.args[0], (int)PhysicsServer::AREA_BODY_REMOVED);
        EXPECT_EQ((RID)c.args[1], b);
    }
    // No entry holds the shapes any more: freeing them reports nothing.
    ReportCounter reports;
    ps->free(ball);
    ps->free(cube);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(PhysicsServerSWTest, AReceiverThatEmptiesTheAreaDuringItsReportEndsTheWalkSafely) {
    const RID area = ps->area_create();
    ps->area_add_shape(area, shape(PhysicsServer::SHAPE_BOX, Vector3(2, 2, 2)), Transform(), false);
    ps->area_set_space(area, space);
    CallReceiver receiver;
    ps->area_set_monitor_callback(area, &receiver, "_body_inout");
    const RID ball_shape = shape(PhysicsServer::SHAPE_SPHERE, 0.25f);
    for (int i = 0; i < 3; i++) {
        const RID b = body(PhysicsServer::BODY_MODE_RIGID, ball_shape, Vector3((float)i - 1.0f, 0, 0));
        ps->body_set_param(b, PhysicsServer::BODY_PARAM_GRAVITY_SCALE, 0);
    }
    ps->step(1.0f / 60.0f);
    // The first report takes the area out of the space, which clears what it monitors.
    receiver.on_call = [&]() { ps->area_set_space(area, RID()); };
    ps->flush_queries();
    EXPECT_GE(receiver.calls.size(), 1u);
    receiver.on_call = nullptr;
    const size_t reported = receiver.calls.size();
    ps->flush_queries();
    EXPECT_EQ(receiver.calls.size(), reported);
}

TEST_F(PhysicsServerSWTest, ACallbackThatFreesItsSpaceLeavesItUntilTheFlushEnds) {
    const RID ball = shape(PhysicsServer::SHAPE_SPHERE, 0.5f);
    const RID a = body(PhysicsServer::BODY_MODE_RIGID, ball, Vector3(0, 5, 0));
    const RID b = body(PhysicsServer::BODY_MODE_RIGID, ball, Vector3(3, 5, 0));
    CallReceiver ra;
    CallReceiver rb;
    ps->body_set_force_integration_callback(a, &ra, "_state", Variant());
    ps->body_set_force_integration_callback(b, &rb, "_state", Variant());
    // Whichever callback runs first frees the space and the other body.
    bool space_alive_inside = false;
    ra.on_call = [&]() {
        ps->free(space);
        ps->free(b);
        space_alive_inside = ps->space_is_active(space);
    };
    rb.on_call = [&]() {
        ps->free(space);
        ps->free(a);
        space_alive_inside = ps->space_is_active(space);
    };
    ps->step(1.0f / 60.0f);
    ps->flush_queries();
    EXPECT_TRUE(space_alive_inside);
    EXPECT_EQ(ra.calls.size() + rb.calls.size(), 1u); // the freed body hears nothing more
    const RID survivor = ra.calls.empty() ? b : a;
    EXPECT_EQ(ps->body_get_space(survivor), RID());
    ReportCounter reports;
    EXPECT_FALSE(ps->space_is_active(space));
    EXPECT_EQ(ps->body_get_space(ra.calls.empty() ? a : b), RID());
    EXPECT_EQ(reports.count(), 2);
}

TEST_F(PhysicsServerSWTest, AFixedSceneSteppedTwiceGivesTheSameBits) {
    const auto simulate = [](std::vector<float> &r_out) {
        PhysicsServerSW *server = memnew(PhysicsServerSW);
        server->init();
        const RID s = server->space_create();
        server->space_set_active(s, true);
        const RID plane = server->shape_create(PhysicsServer::SHAPE_PLANE);
        server->shape_set_data(plane, Plane(0, 1, 0, 0));
        const RID floor = server->body_create(PhysicsServer::BODY_MODE_STATIC, false);
        server->body_add_shape(floor, plane, Transform(), false);
        server->body_set_space(floor, s);
        const RID box = server->shape_create(PhysicsServer::SHAPE_BOX);
        server->shape_set_data(box, Vector3(0.5f, 0.3f, 0.4f));
        std::vector<RID> bodies;
        for (int i = 0; i < 12; i++) {
            const RID b = server->body_create(PhysicsServer::BODY_MODE_RIGID, false);
            server->body_add_shape(b, box, Transform(), false);
            server->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM,
                                   Transform(Basis(Vector3(0.3f * i, 0.2f, 0.1f)), Vector3(0.2f * (i % 3), 1.0f + i, 0.1f * i)));
            server->body_set_space(b, s);
            bodies.push_back(b);
        }
        for (int i = 0; i < 120; i++) {
            server->step(1.0f / 60.0f);
        }
        for (const RID &b : bodies) {
            const Transform t = server->body_get_state(b, PhysicsServer::BODY_STATE_TRANSFORM);
            for (int i = 0; i < 3; i++) {
                r_out.push_back(t.origin[i]);
                for (int j = 0; j < 3; j++) {
                    r_out.push_back(t.basis[i][j]);
                }
            }
        }
        server->finish();
        memdelete(server);
    };
    std::vector<float> first, second;
    simulate(first);
    simulate(second);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

TEST_F(PhysicsServerSWTest, StaleAndForeignRidsResolveToNothing) {
    const RID s = shape(PhysicsServer::SHAPE_SPHERE, 1.0f);
    const RID b = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
    ps->free(b);
    ReportCounter reports;
    ps->body_add_shape(b, s, Transform(), false); // freed body
    ps->body_add_shape(space, s, Transform(), false); // a space is not a body
    ps->free(b);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(ps->shape_get_type(s), PhysicsServer::SHAPE_SPHERE);
}

TEST_F(PhysicsServerSWTest, FreeingAShapeRemovesItFromEveryBodyUsingIt) {
    const RID s = shape(PhysicsServer::SHAPE_BOX, Vector3(1, 1, 1));
    const RID a = body(PhysicsServer::BODY_MODE_RIGID, s, Vector3());
    const RID b = body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(0.5f, 0, 0));
    ps->step(1.0f / 60.0f);
    ps->free(s);
    EXPECT_EQ(ps->body_get_shape_count(a), 0);
    EXPECT_EQ(ps->body_get_shape_count(b), 0);
    ps->step(1.0f / 60.0f);
}

TEST_F(PhysicsServerSWTest, ProcessInfoCountsTheLastStep) {
    EXPECT_EQ(ps->get_process_info(PhysicsServer::INFO_ACTIVE_OBJECTS), 0);
    floor_plane();
    body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_SPHERE, 0.5f), Vector3(0, 0.4f, 0));
    ps->step(1.0f / 60.0f);
    ps->step(1.0f / 60.0f);
    EXPECT_EQ(ps->get_process_info(PhysicsServer::INFO_ACTIVE_OBJECTS), 1);
    EXPECT_EQ(ps->get_process_info(PhysicsServer::INFO_COLLISION_PAIRS), 1);
    EXPECT_EQ(ps->get_process_info(PhysicsServer::INFO_ISLAND_COUNT), 1);
    EXPECT_EQ(ps->get_process_info((PhysicsServer::ProcessInfo)7), 0);
}

TEST_F(PhysicsServerSWTest, BodyAxesCombineAsBitsAndIdsTravelAs32Bits) {
    const RID b = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
    ps->body_set_axis_lock(b, (PhysicsServer::BodyAxis)5, true);
    EXPECT_TRUE(ps->body_is_axis_locked(b, PhysicsServer::BODY_AXIS_LINEAR_X));
    EXPECT_FALSE(ps->body_is_axis_locked(b, PhysicsServer::BODY_AXIS_LINEAR_Y));
    EXPECT_TRUE(ps->body_is_axis_locked(b, PhysicsServer::BODY_AXIS_LINEAR_Z));
    ps->body_attach_object_instance_id(b, (uint32_t)0x100000005ull);
    EXPECT_EQ(ps->body_get_object_instance_id(b), 5u);
    const RID a = ps->area_create();
    ps->area_attach_object_instance_id(a, 0x100000005ull);
    EXPECT_EQ(ps->area_get_object_instance_id(a), 0x100000005ull);
}

// -- Mended faults ---------------------------------------------------------------------------------

TEST_F(PhysicsServerSWTest, ARefusedSecondServerLeavesTheSingletonToTheFirst) {
    EXPECT_EQ(PhysicsServer::get_singleton(), ps);
    {
        ReportCounter reports;
        PhysicsServerSW *second = memnew(PhysicsServerSW);
        EXPECT_EQ(reports.count(), 1);
        memdelete(second);
    }
    EXPECT_EQ(PhysicsServer::get_singleton(), ps);
}

TEST_F(PhysicsServerSWTest, AZeroStepMovesNothingAndMakesNoNaN) {
    floor_plane();
    const RID kinematic = body(PhysicsServer::BODY_MODE_KINEMATIC, shape(PhysicsServer::SHAPE_BOX, Vector3(1, 1, 1)),
                               Vector3(0, 2, 0));
    const RID ball = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_SPHERE, 0.5f), Vector3(0, 0.45f, 0));
    ps->body_set_state(kinematic, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(1, 2, 0)));
    for (int i = 0; i < 5; i++) {
        ps->step(0.0f);
    }
    const Vector3 v = ps->body_get_state(kinematic, PhysicsServer::BODY_STATE_LINEAR_VELOCITY);
    EXPECT_TRUE(vector_is_finite(v));
    EXPECT_TRUE(vector_is_finite(origin_of(ball)));
    EXPECT_EQ(origin_of(ball), Vector3(0, 0.45f, 0));
    run(0.5f);
    EXPECT_TRUE(vector_is_finite(origin_of(ball)));
}

TEST_F(PhysicsServerSWTest, MassIsSplitByVolumeMagnitudeWithoutInfiniteShares) {
    // A plane (infinite volume) beside a box on one rigid body: the box takes the whole mass, so
    // the inertia stays finite and the body still falls.
    const RID b = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
    ps->body_add_shape(b, shape(PhysicsServer::SHAPE_PLANE, Plane(0, 1, 0, -100)), Transform(), false);
    ps->body_add_shape(b, shape(PhysicsServer::SHAPE_BOX, Vector3(1, 1, 1)), Transform(), false);
    ps->body_set_space(b, space);
    run(0.25f);
    PhysicsDirectBodyState *state = ps->body_get_direct_state(b);
    ASSERT_NE(state, nullptr);
    EXPECT_FLOAT_EQ(state->get_inverse_mass(), 1.0f);
    const Vector3 inertia = state->get_inverse_inertia();
    EXPECT_TRUE(vector_is_finite(inertia));
    EXPECT_NEAR(inertia.x, 1.5f, 1e-4f); // box of mass 1, half extents 1: I = 2/3
    EXPECT_LT(origin_of(b).y, 0.0f);
    // Mirrored shape transforms (negative volumes) give the same split.
    const RID m = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
    ps->body_add_shape(m, shape(PhysicsServer::SHAPE_BOX, Vector3(1, 1, 1)), Transform(Basis().scaled(Vector3(-1, 1, 1))),
                       false);
    ps->body_set_space(m, space);
    ps->step(1.0f / 60.0f);
    EXPECT_TRUE(vector_is_finite(ps->body_get_direct_state(m)->get_inverse_inertia()));
}

TEST_F(PhysicsServerSWTest, HugeIterationAndPriorityValuesAreClamped) {
    floor_plane();
    body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f)), Vector3(0, 0.49f, 0));
    ps->set_collision_iterations(INT_MAX); // unclamped, this step would not end
    ps->step(1.0f / 60.0f);
    ps->set_collision_iterations(-5);
    ps->step(1.0f / 60.0f);
    SUCCEED();
}

TEST_F(PhysicsServerSWTest, ABodyTooHeavyToSolveAgainstIsLeftOutInsteadOfTurningNaN) {
    floor_plane();
    const RID heavy = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f)),
                           Vector3(0, 0.45f, 0));
    ps->body_set_param(heavy, PhysicsServer::BODY_PARAM_MASS, 3e38f);
    run(0.5f);
    EXPECT_TRUE(vector_is_finite(origin_of(heavy)));
}

} // namespace

TEST_F(PhysicsServerSWTest, AFastBodyStopsAtAThinWallOnlyWithContinuousCollision) {
    // 300 m/s is 5 m a step: the 0.1 ball is at x = 5 and then at 10, never inside the 0.05 wall
    // at 7.5, unless continuous collision shortens the step that would carry it through. Shortened,
    // its front stops 1% of its diameter before the wall's face at 7.475.
    const RID wall_shape = shape(PhysicsServer::SHAPE_BOX, Vector3(0.025f, 5, 5));
    const RID ball_shape = shape(PhysicsServer::SHAPE_SPHERE, 0.1f);
    body(PhysicsServer::BODY_MODE_STATIC, wall_shape, Vector3(7.5f, 0, 0));
    for (bool ccd : {true, false}) {
        SCOPED_TRACE(ccd);
        const RID ball = body(PhysicsServer::BODY_MODE_RIGID, ball_shape, Vector3());
        ps->body_set_enable_continuous_collision_detection(ball, ccd);
        ps->body_set_state(ball, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(300, 0, 0));
        run(2.0f / 60.0f);
        if (ccd) {
            EXPECT_NEAR(origin_of(ball).x, 7.475f - 0.002f - 0.1f, 1e-4f);
        }
        run(0.5f);
        if (ccd) {
            EXPECT_LT(origin_of(ball).x, 7.475f - 0.1f + 0.01f); // at most the allowed depth in
            EXPECT_GT(origin_of(ball).x, 7.0f);
        } else {
            EXPECT_GT(origin_of(ball).x, 100.0f);
        }
        ps->free(ball);
    }
}

TEST_F(PhysicsServerSWTest, RaySeparationLiftsTheRaysOutOfTheFloorAndReportsEachRay) {
    // Rays of length 1 pointing down from 0.7 and 0.5 above a floor whose top is y = 0: 0.3 and
    // 0.5 into it. Each attempt moves the body by each ray's depth beyond the margin (0), later
    // pairs seeing the recovery of earlier ones; the deepest contact of each ray is its entry.
    body(PhysicsServer::BODY_MODE_STATIC, shape(PhysicsServer::SHAPE_BOX, Vector3(5, 0.5f, 5)), Vector3(0, -0.5f, 0));
    Dictionary ray_data;
    ray_data["length"] = 1.0f;
    ray_data["slips_on_slope"] = false;
    const RID ray = shape(PhysicsServer::SHAPE_RAY, ray_data);
    const Basis down(Vector3(1, 0, 0), Math_PI * 0.5f);
    const RID walker = ps->body_create(PhysicsServer::BODY_MODE_KINEMATIC, false);
    ps->body_add_shape(walker, shape(PhysicsServer::SHAPE_SPHERE, 0.1f), Transform(Basis(), Vector3(0, 2, 0)), false);
    ps->body_add_shape(walker, ray, Transform(down, Vector3(-1, 0, 0)), false);
    ps->body_add_shape(walker, ray, Transform(down, Vector3(1, -0.2f, 0)), false);
    ps->body_set_space(walker, space);
    const Transform start(Basis(), Vector3(0, 0.7f, 0));

    PhysicsServer::SeparationResult results[3];
    Vector3 recover;
    ASSERT_EQ(ps->body_test_ray_separation(walker, start, true, recover, results, 3, 0.0f), 2);
    // First attempt: 0.3 for the first ray, then the second sees 0.5 - 0.3 = 0.2 more.
    EXPECT_NEAR(recover.y, 0.5f, 1e-5f);
    EXPECT_NEAR(recover.x, 0.0f, 1e-6f);
    const struct {
        int shape;
        float depth;
        float x;
    } expected[] = {{1, 0.3f, -1.0f}, {2, 0.2f, 1.0f}};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].collision_local_shape, expected[i].shape);
        EXPECT_NEAR(results[i].collision_depth, expected[i].depth, 1e-5f);
        EXPECT_NEAR(results[i].collision_point.x, expected[i].x, 1e-5f);
        EXPECT_NEAR(results[i].collision_point.y, 0.0f, 1e-5f);
        EXPECT_NEAR(results[i].collision_normal.y, 1.0f, 1e-5f);
        EXPECT_NE(results[i].collider_rid, RID());
        EXPECT_EQ(results[i].collider_shape, 0);
    }
    EXPECT_EQ(results[2].collision_depth, -1.0f);

    // Room for one entry: the second ray gets none and adds nothing to the recovery.
    PhysicsServer::SeparationResult one[1];
    ASSERT_EQ(ps->body_test_ray_separation(walker, start, true, recover, one, 1, 0.0f), 1);
    EXPECT_EQ(one[0].collision_local_shape, 1);
    EXPECT_NEAR(recover.y, 0.3f, 1e-5f);

    // Clear of the floor: nothing used, no recovery.
    ASSERT_EQ(ps->body_test_ray_separation(walker, Transform(Basis(), Vector3(0, 5, 0)), true, recover, results, 3,
                                           0.0f),
              0);
    EXPECT_EQ(recover, Vector3());
    EXPECT_EQ(results[0].collision_depth, -1.0f);
}

namespace {

TEST_F(PhysicsServerSWTest, SpheresFallOntoAHeightMapAndRestOnIt) {
    // An 8 x 8 map, flat at height 1 except a ramp of slope 1 on its +X half.
    PoolVector<real_t> heights;
    for (int z = 0; z < 8; z++) {
        for (int x = 0; x < 8; x++) {
            heights.push_back(x < 4 ? 1.0f : 1.0f + (x - 4));
        }
    }
    Dictionary data;
    data["width"] = 8;
    data["depth"] = 8;
    data["heights"] = heights;
    const RID map = shape(PhysicsServer::SHAPE_HEIGHTMAP, data);
    ASSERT_TRUE(map.is_valid());
    EXPECT_EQ(ps->shape_get_type(map), PhysicsServer::SHAPE_HEIGHTMAP);
    EXPECT_EQ(int(Dictionary(ps->shape_get_data(map))["width"]), 8);
    body(PhysicsServer::BODY_MODE_STATIC, map, Vector3());

    // Local x runs -3.5..3.5: the flat part ends at x = 0.5. Each ball falls onto the centre of the
    // circle inside one triangle (0.293 from each of its edges in a unit cell), so its contact stays
    // on that face: a sphere pressed against a triangle's edge is pushed along the edge's own axis.
    const RID ball_shape = shape(PhysicsServer::SHAPE_SPHERE, 0.25f);
    const Vector3 first_triangle(1.293f - 3.5f, 1.5f, 1.293f - 3.5f);  // of cell (1, 1)
    const Vector3 second_triangle(2.707f - 3.5f, 2.5f, 4.707f - 3.5f); // of cell (2, 4)
    const RID ball_a = body(PhysicsServer::BODY_MODE_RIGID, ball_shape, first_triangle);
    const RID ball_b = body(PhysicsServer::BODY_MODE_RIGID, ball_shape, second_triangle);
    run(3.0f);
    for (const auto &b : {std::make_pair(ball_a, first_triangle), std::make_pair(ball_b, second_triangle)}) {
        EXPECT_NEAR(origin_of(b.first).y, 1.25f, 0.015f);
        EXPECT_NEAR(origin_of(b.first).x, b.second.x, 0.01f);
        EXPECT_NEAR(origin_of(b.first).z, b.second.z, 0.01f);
    }

    PhysicsDirectSpaceState *state = ps->space_get_direct_state(space);
    PhysicsDirectSpaceState::RayResult ray;
    // On the ramp at x = 2 the surface is at 1 + (2 + 3.5 - 4) = 2.5.
    ASSERT_TRUE(state->intersect_ray(Vector3(2, 10, 0.2f), Vector3(2, -10, 0.2f), ray));
    EXPECT_NEAR(ray.position.y, 2.5f, 1e-4f);
    EXPECT_NEAR(ray.normal.x, -0.7071f, 1e-3f);
    EXPECT_NEAR(ray.normal.y, 0.7071f, 1e-3f);
}

} // namespace

TEST_F(PhysicsServerSWTest, MotionRecoveryLeavesATwentiethOfTheMarginAndARestingBodyReportsItsFloor) {
    // A ball of 0.5 sunk 0.01 into the floor, margin 0.001: the pair is 0.011 deep with the margin,
    // and each of the four attempts lifts the ball by 0.4 of what exceeds 0.00005 (a twentieth of
    // the margin): 0.01095 x 0.4 x (1 + 0.6 + 0.36 + 0.216) in all. The ball is still in the floor,
    // so the cast is stuck (both fractions 0) and the rest step reports the floor.
    const RID floor_body =
            body(PhysicsServer::BODY_MODE_STATIC, shape(PhysicsServer::SHAPE_BOX, Vector3(5, 0.5f, 5)), Vector3(0, -0.5f, 0));
    const RID ball = body(PhysicsServer::BODY_MODE_KINEMATIC, shape(PhysicsServer::SHAPE_SPHERE, 0.5f), Vector3());
    PhysicsServer::MotionResult result;
    ASSERT_TRUE(ps->body_test_motion(ball, Transform(Basis(), Vector3(0, 0.49f, 0)), Vector3(), true, &result, true,
                                     Set<RID>()));
    EXPECT_NEAR(result.motion.y, 0.01095f * 0.4f * 2.176f, 1e-6f);
    EXPECT_EQ(result.collision_safe_fraction, 0.0f);
    EXPECT_EQ(result.collision_unsafe_fraction, 0.0f);
    EXPECT_EQ(result.collider_rid, floor_body);
    EXPECT_NEAR(result.collision_normal.y, 1.0f, 1e-5f);
    // What is left: 0.01095 x 0.6^4 beyond the twentieth of the margin.
    EXPECT_NEAR(result.collision_depth, 0.01095f * 0.1296f + 0.00005f, 1e-6f);

    // Resting within the margin (0.0005 above the floor) with no motion: recovery meets the floor,
    // so the rest step runs and finds it.
    ASSERT_TRUE(ps->body_test_motion(ball, Transform(Basis(), Vector3(0, 0.5005f, 0)), Vector3(), true, &result, true,
                                     Set<RID>()));
    EXPECT_EQ(result.collider_rid, floor_body);
    EXPECT_EQ(result.motion_remainder, Vector3());
    // Clear of the margin, nothing is met.
    EXPECT_FALSE(ps->body_test_motion(ball, Transform(Basis(), Vector3(0, 0.51f, 0)), Vector3(), true, &result, true,
                                      Set<RID>()));
    EXPECT_EQ(result.collider_rid, RID());
}
