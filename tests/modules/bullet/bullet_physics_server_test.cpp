#include "modules/bullet/bullet_physics_server.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "modules/bullet/register_types.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "servers/physics/physics_server_sw.h"
#include "tests/modules/bullet/bullet_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

TEST_F(BulletPhysicsServerTest, SphereAndBoxFallAndRestOnTheFloorReportingContacts) {
    const RID floor = floor_plane();
    const RID sphere = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_SPHERE, 0.5f), Vector3(0, 3, 0));
    const RID box = body(PhysicsServer::BODY_MODE_RIGID,
                         shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.25f, 0.5f)), Vector3(3, 2, 0));
    ps->body_set_max_contacts_reported(sphere, 4);
    run(4.0f);
    // Resting: the sphere's centre one radius above the plane, the box's one half height.
    EXPECT_NEAR(origin_of(sphere).y, 0.5f, 0.02f);
    EXPECT_NEAR(origin_of(sphere).x, 0.0f, 0.02f);
    EXPECT_NEAR(origin_of(box).y, 0.25f, 0.02f);
    const Vector3 v = ps->body_get_state(sphere, PhysicsServer::BODY_STATE_LINEAR_VELOCITY);
    EXPECT_LT(v.length(), 0.05f);

    PhysicsDirectBodyState *state = ps->body_get_direct_state(sphere);
    ASSERT_NE(state, nullptr);
    ASSERT_GE(state->get_contact_count(), 1);
    EXPECT_LE(state->get_contact_count(), 4);
    EXPECT_EQ(state->get_contact_collider(0), floor);
    EXPECT_TRUE(state->get_contact_local_normal(0).is_equal_approx(Vector3(0, 1, 0)));
    EXPECT_NEAR(state->get_contact_local_position(0).y, -0.5f, 0.02f);
    // Bodies that report nothing keep no contacts.
    EXPECT_EQ(ps->body_get_direct_state(box)->get_contact_count(), 0);
}

TEST_F(BulletPhysicsServerTest, SweepsStopBeforeWallsThickOrThin) {
    // Bullet's sweep ends where the shapes touch, and the safe fraction keeps 0.01 (the query) or
    // the body's safe margin short of it.
    expect_sweeps_stop_before_walls(0.01f);
}

TEST_F(BulletPhysicsServerTest, ExclusionsOutliveAFreedBody) {
    expect_exclusions_outlive_a_freed_body(0.01f);
}

TEST_F(BulletPhysicsServerTest, ASecondFreeLeavesTheObjectMadeAfterTheFirst) {
    expect_a_second_free_to_leave_the_next_object("Invalid ID.");
}

TEST_F(BulletPhysicsServerTest, EachTouchingBodyIsOneContactFromItsManifoldsFirstPoint) {
    // A box resting on the floor touches it in four points of one manifold, and a ball resting on
    // the box adds a second manifold: one contact each.
    const RID floor = floor_plane();
    const RID box = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f)),
                         Vector3(0, 0.5f, 0));
    ps->body_set_max_contacts_reported(box, 4);
    run(1.0f);
    PhysicsDirectBodyState *state = ps->body_get_direct_state(box);
    ASSERT_EQ(state->get_contact_count(), 1);
    EXPECT_EQ(state->get_contact_collider(0), floor);
    EXPECT_TRUE(state->get_contact_local_normal(0).is_equal_approx(Vector3(0, 1, 0)));
    EXPECT_NEAR(state->get_contact_local_position(0).y, -0.5f, 0.01f);   // from the box's origin
    EXPECT_NEAR(state->get_contact_collider_position(0).y, 0.0f, 0.01f); // on the floor, in the world
    EXPECT_EQ(state->get_contact_local_shape(0), 0);
    EXPECT_EQ(state->get_contact_collider_shape(0), 0);
    EXPECT_GT(state->get_contact_impulse(0), 0.0f);

    const RID ball = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_SPHERE, 0.5f), Vector3(0, 1.5f, 0));
    ps->body_set_max_contacts_reported(ball, 4);
    run(0.5f);
    // Resting, the pairs stay reported every step, whichever side of zero their points are on.
    PhysicsDirectBodyState *ball_state = ps->body_get_direct_state(ball);
    for (int i = 0; i < 30; i++) {
        run(1.0f / 60.0f);
        ASSERT_EQ(state->get_contact_count(), 2) << "step " << i;
        ASSERT_EQ(ball_state->get_contact_count(), 1) << "step " << i;
    }
    const RID first = state->get_contact_collider(0);
    const RID second = state->get_contact_collider(1);
    EXPECT_TRUE((first == floor && second == ball) || (first == ball && second == floor));
    EXPECT_EQ(ball_state->get_contact_collider(0), box);
    // Both sides of the pair see the same push, each along its own normal.
    EXPECT_LT(ball_state->get_contact_local_normal(0).distance_to(Vector3(0, 1, 0)), 1e-3f);
    const int on_box = first == ball ? 0 : 1;
    EXPECT_LT(state->get_contact_local_normal(on_box).distance_to(Vector3(0, -1, 0)), 1e-3f);
    EXPECT_EQ(state->get_contact_impulse(on_box), ball_state->get_contact_impulse(0));

    // The list holds the maximum: one of the two pairs, then none.
    ps->body_set_max_contacts_reported(box, 1);
    run(1.0f / 60.0f);
    EXPECT_EQ(state->get_contact_count(), 1);
    ps->body_set_max_contacts_reported(box, 0);
    run(1.0f / 60.0f);
    EXPECT_EQ(state->get_contact_count(), 0);
    EXPECT_EQ(ball_state->get_contact_count(), 1); // the ball still reports the box

    ReportCounter reports;
    ps->body_set_max_contacts_reported(ball, -1);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"0 > p_maxCollisionsDetection\" is true.");
    EXPECT_EQ(ps->body_get_max_contacts_reported(ball), 4);
}

TEST_F(BulletPhysicsServerTest, AContactNamesTheShapeEntryThatTouches) {
    // A ball held above a box, the box resting on the floor: only entry 1 touches.
    floor_plane();
    const RID b = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
    ps->body_add_shape(b, shape(PhysicsServer::SHAPE_SPHERE, 0.25f), Transform(Basis(), Vector3(0, 2, 0)), false);
    ps->body_add_shape(b, shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f)), Transform(), false);
    ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, 0.5f, 0)));
    ps->body_set_max_contacts_reported(b, 2);
    ps->body_set_space(b, space);
    run(1.0f);
    PhysicsDirectBodyState *state = ps->body_get_direct_state(b);
    ASSERT_EQ(state->get_contact_count(), 1);
    EXPECT_EQ(state->get_contact_local_shape(0), 1);
    EXPECT_EQ(state->get_contact_collider_shape(0), 0);
}

TEST_F(BulletPhysicsServerTest, ALoneShapeAtTheOriginIsBulletsShapeItself) {
    const RID ball = shape(PhysicsServer::SHAPE_SPHERE, 0.5f);
    const RID b = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
    const btCollisionObject *bt = static_cast<RigidBodyBullet *>(b.get_data())->get_bt_object();
    EXPECT_EQ(bt->getCollisionShape()->getShapeType(), EMPTY_SHAPE_PROXYTYPE); // no shapes yet

    // The scale of the entry is baked into the shape: still the origin, still the shape itself.
    ps->body_add_shape(b, ball, Transform(Basis().scaled(Vector3(2, 2, 2)), Vector3()), false);
    ASSERT_EQ(bt->getCollisionShape()->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
    EXPECT_EQ(static_cast<const btSphereShape *>(bt->getCollisionShape())->getRadius(), 1.0f);

    const struct {
        const char *name;
        Transform transform;
    } placed[] = {
            {"moved", Transform(Basis(), Vector3(0, 0.5f, 0))},
            {"turned", Transform(Basis(Vector3(0, 1, 0), 0.5f), Vector3())},
    };
    for (const auto &c : placed) {
        ps->body_set_shape_transform(b, 0, c.transform);
        ASSERT_TRUE(bt->getCollisionShape()->isCompound()) << c.name;
        EXPECT_EQ(static_cast<const btCompoundShape *>(bt->getCollisionShape())->getNumChildShapes(), 1) << c.name;
    }
    ps->body_set_shape_transform(b, 0, Transform());
    EXPECT_EQ(bt->getCollisionShape()->getShapeType(), SPHERE_SHAPE_PROXYTYPE);

    // A second entry, even at the origin, makes a compound whose child i is entry i.
    ps->body_add_shape(b, shape(PhysicsServer::SHAPE_BOX, Vector3(1, 2, 3)), Transform(), false);
    ASSERT_TRUE(bt->getCollisionShape()->isCompound());
    const btCompoundShape *compound = static_cast<const btCompoundShape *>(bt->getCollisionShape());
    ASSERT_EQ(compound->getNumChildShapes(), 2);
    EXPECT_EQ(compound->getChildShape(0)->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
    EXPECT_EQ(compound->getChildShape(1)->getShapeType(), BOX_SHAPE_PROXYTYPE);
    ps->body_remove_shape(b, 0);
    EXPECT_EQ(bt->getCollisionShape()->getShapeType(), BOX_SHAPE_PROXYTYPE);
    ps->free(b);
}

TEST_F(BulletPhysicsServerTest, LayersMasksAndExceptionsDecideWhatCollides) {
    const RID floor = floor_plane();
    const RID sphere_shape = shape(PhysicsServer::SHAPE_SPHERE, 0.5f);
    const RID masked = body(PhysicsServer::BODY_MODE_RIGID, sphere_shape, Vector3(0, 1, 0));
    ps->body_set_collision_layer(masked, 2);
    ps->body_set_collision_mask(masked, 2);
    const RID excepted = body(PhysicsServer::BODY_MODE_RIGID, sphere_shape, Vector3(3, 1, 0));
    ps->body_add_collision_exception(excepted, floor);
    const RID landing = body(PhysicsServer::BODY_MODE_RIGID, sphere_shape, Vector3(-3, 1, 0));
    run(1.0f);
    EXPECT_LT(origin_of(masked).y, -1.0f);
    EXPECT_LT(origin_of(excepted).y, -1.0f);
    EXPECT_NEAR(origin_of(landing).y, 0.5f, 0.02f);
}

TEST_F(BulletPhysicsServerTest, GravityDampingAxisLocksAndInactiveServer) {
    const RID s = shape(PhysicsServer::SHAPE_SPHERE, 0.5f);
    ps->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY, 10.0f);
    ps->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0f);
    EXPECT_EQ((float)ps->area_get_param(space, PhysicsServer::AREA_PARAM_GRAVITY), 10.0f);
    const RID falling = body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(0, 100, 0));
    const RID locked = body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(5, 100, 0));
    ps->body_set_axis_lock(locked, PhysicsServer::BODY_AXIS_LINEAR_Y, true);
    const RID light = body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(10, 100, 0));
    ps->body_set_param(light, PhysicsServer::BODY_PARAM_GRAVITY_SCALE, 0.5f);

    ps->set_active(false);
    run(1.0f);
    EXPECT_EQ(origin_of(falling).y, 100.0f);

    ps->set_active(true);
    run(1.0f);
    // 60 steps of semi-implicit Euler at g = 10: v = 10, y drop = 10 * (1/60)^2 * (60 * 61 / 2).
    const float drop = 10.0f / 3600.0f * 1830.0f;
    EXPECT_NEAR(origin_of(falling).y, 100.0f - drop, 0.01f);
    EXPECT_NEAR(((Vector3)ps->body_get_state(falling, PhysicsServer::BODY_STATE_LINEAR_VELOCITY)).y, -10.0f, 0.01f);
    EXPECT_NEAR(origin_of(locked).y, 100.0f, 1e-4f);
    EXPECT_NEAR(origin_of(light).y, 100.0f - drop * 0.5f, 0.01f);
}

TEST_F(BulletPhysicsServerTest, ShapesKeepTheirDataAndBuildBulletShapes) {
    struct Case {
        PhysicsServer::ShapeType type;
        Variant data;
        int bt_type;
    };
    Dictionary capsule;
    capsule["radius"] = 0.5f;
    capsule["height"] = 2.0f;
    PoolVector<Vector3> points;
    points.push_back(Vector3(0, 0, 0));
    points.push_back(Vector3(1, 0, 0));
    points.push_back(Vector3(0, 1, 0));
    points.push_back(Vector3(0, 0, 1));
    PoolVector<Vector3> faces;
    faces.push_back(Vector3(0, 0, 0));
    faces.push_back(Vector3(1, 0, 0));
    faces.push_back(Vector3(0, 0, 1));
    const Case cases[] = {
            {PhysicsServer::SHAPE_PLANE, Plane(0, 1, 0, 2), STATIC_PLANE_PROXYTYPE},
            {PhysicsServer::SHAPE_SPHERE, 0.75f, SPHERE_SHAPE_PROXYTYPE},
            {PhysicsServer::SHAPE_BOX, Vector3(1, 2, 3), BOX_SHAPE_PROXYTYPE},
            {PhysicsServer::SHAPE_CAPSULE, capsule, CAPSULE_SHAPE_PROXYTYPE},
            {PhysicsServer::SHAPE_CYLINDER, capsule, CYLINDER_SHAPE_PROXYTYPE},
            {PhysicsServer::SHAPE_CONVEX_POLYGON, points, CONVEX_POINT_CLOUD_SHAPE_PROXYTYPE},
            {PhysicsServer::SHAPE_CONCAVE_POLYGON, faces, SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        ShapeBullet s(c.type);
        s.set_data(c.data);
        EXPECT_EQ(String(s.get_data()), String(c.data)); // dictionaries compare by content only as text
        btCollisionShape *bt = s.create_bt_shape(Vector3(1, 1, 1));
        EXPECT_EQ(bt->getShapeType(), c.bt_type);
        EXPECT_EQ(bt->getUserPointer(), &s);
        delete bt;
    }
    // Scale reaches Bullet: a unit box scaled by (2, 3, 4).
    ShapeBullet box(PhysicsServer::SHAPE_BOX);
    box.set_data(Vector3(1, 1, 1));
    btBoxShape *bt = static_cast<btBoxShape *>(box.create_bt_shape(Vector3(2, 3, 4)));
    EXPECT_TRUE(from_bt(bt->getHalfExtentsWithMargin()).is_equal_approx(Vector3(2, 3, 4)));
    delete bt;
    // Capsules keep their previous data when a key is missing.
    ShapeBullet cap(PhysicsServer::SHAPE_CAPSULE);
    cap.set_data(capsule);
    {
        ReportCounter reports;
        Dictionary bad;
        bad["radius"] = 3.0f;
        cap.set_data(bad);
        EXPECT_EQ(reports.count(), 1);
    }
    EXPECT_EQ(String(cap.get_data()), String(Variant(capsule)));
}

TEST_F(BulletPhysicsServerTest, HeightMapRefusesBadSizesWithoutWrapping) {
    ShapeBullet map(PhysicsServer::SHAPE_HEIGHTMAP);
    PoolVector<real_t> heights;
    for (int i = 0; i < 4; i++) {
        heights.push_back((real_t)i);
    }
    Dictionary d;
    d["width"] = 2;
    d["depth"] = 2;
    d["heights"] = heights;
    map.set_data(d);
    btCollisionShape *bt = map.create_bt_shape(Vector3(1, 1, 1));
    EXPECT_EQ(bt->getShapeType(), TERRAIN_SHAPE_PROXYTYPE);
    delete bt;
    EXPECT_EQ(map.get_vertical_offset(), 1.5f); // range [0, 3] computed from the heights

    ShapeBullet wrapped(PhysicsServer::SHAPE_HEIGHTMAP);
    // 65536 * 65537 is 65536 in 32 bits: exactly the count of these heights.
    PoolVector<real_t> many;
    ASSERT_EQ(many.resize(65536), OK);
    Dictionary big;
    big["width"] = 65536;
    big["depth"] = 65537;
    big["heights"] = many;
    {
        ReportCounter reports;
        wrapped.set_data(big);
        EXPECT_EQ(reports.count(), 1);
    }
    bt = wrapped.create_bt_shape(Vector3(1, 1, 1));
    EXPECT_EQ(bt->getShapeType(), EMPTY_SHAPE_PROXYTYPE);
    delete bt;
}

TEST_F(BulletPhysicsServerTest, RefusedConcaveFacesKeepTheOldMeshAndItsOwners) {
    PoolVector<Vector3> faces;
    faces.push_back(Vector3(-10, 0, -10));
    faces.push_back(Vector3(10, 0, -10));
    faces.push_back(Vector3(0, 0, 10));
    const RID mesh = shape(PhysicsServer::SHAPE_CONCAVE_POLYGON, faces);
    const RID ground = body(PhysicsServer::BODY_MODE_STATIC, mesh, Vector3());
    const RID ball = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_SPHERE, 0.5f), Vector3(0, 2, 0));
    run(2.0f);
    EXPECT_NEAR(origin_of(ball).y, 0.5f, 0.05f);
    PoolVector<Vector3> partial = faces;
    partial.push_back(Vector3()); // four vertices: not whole triangles
    {
        ReportCounter reports;
        ps->shape_set_data(mesh, partial);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"src_face_count % 3\" is true. Returned: ERR_INVALID_DATA");
    }
    EXPECT_EQ(ps->shape_get_data(mesh), Variant(faces));
    ps->body_apply_central_impulse(ball, Vector3(0, -0.1f, 0));
    run(1.0f);
    EXPECT_NEAR(origin_of(ball).y, 0.5f, 0.05f); // still standing on the old mesh
    EXPECT_EQ(ps->body_get_shape_count(ground), 1);
}

TEST_F(BulletPhysicsServerTest, FreeingCascadesAndRidKindsAreChecked) {
    const RID s = shape(PhysicsServer::SHAPE_SPHERE, 0.5f);
    const RID a = body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(0, 5, 0));
    ps->body_add_shape(a, s, Transform(), false);
    const RID b = body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(3, 5, 0));
    const RID area = ps->area_create();
    ps->area_set_space(area, space);
    {
        ReportCounter reports;
        ps->free(RID());
        ps->body_set_param(s, PhysicsServer::BODY_PARAM_MASS, 2.0f); // a shape is no body
        EXPECT_EQ(ps->shape_get_type(a), PhysicsServer::SHAPE_CUSTOM);
        EXPECT_EQ(reports.count(), 3);
    }
    ps->free(s);
    EXPECT_EQ(ps->body_get_shape_count(a), 0);
    EXPECT_EQ(ps->body_get_shape_count(b), 0);
    run(0.1f);

    ps->free(space);
    EXPECT_EQ(ps->body_get_space(a), RID());
    EXPECT_EQ(ps->area_get_space(area), RID());
    EXPECT_EQ(ps->body_get_direct_state(a), nullptr);
    ps->free(a);
    ps->free(b);
    ps->free(area);
    space = ps->space_create();
}

TEST_F(BulletPhysicsServerTest, ActiveSpacesStepOnceEachInActivationOrder) {
    ps->space_set_active(space, true);
    EXPECT_TRUE(ps->space_is_active(space));
    const RID other = ps->space_create();
    EXPECT_FALSE(ps->space_is_active(other));
    ps->space_set_active(other, false);
    const RID s = shape(PhysicsServer::SHAPE_SPHERE, 0.5f);
    const RID in_active = body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(0, 10, 0));
    const RID in_idle = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
    ps->body_add_shape(in_idle, s, Transform(), false);
    ps->body_set_state(in_idle, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, 10, 0)));
    ps->body_set_space(in_idle, other);
    run(0.5f);
    EXPECT_LT(origin_of(in_active).y, 9.0f);
    EXPECT_EQ(origin_of(in_idle).y, 10.0f);
    EXPECT_EQ(ps->get_process_info(PhysicsServer::INFO_ACTIVE_OBJECTS), 0);
    EXPECT_FALSE(ps->is_flushing_queries());
    ps->free(in_idle);
    ps->free(other);
}

TEST_F(BulletPhysicsServerTest, ForceIntegrationRunsAfterTheStepAndMayFreeBodies) {
    const RID s = shape(PhysicsServer::SHAPE_SPHERE, 0.5f);
    const RID a = body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(0, 5, 0));
    RID b = body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(3, 5, 0));
    CallReceiver ra;
    CallReceiver rb;
    ps->body_set_force_integration_callback(a, &ra, "_integrate", Variant());
    ps->body_set_force_integration_callback(b, &rb, "_integrate", Variant());
    // The first callback frees the other body before its own callback would run.
    ra.on_call = [&]() {
        if (b.is_valid()) {
            ps->free(b);
            b = RID();
        }
    };
    run(0.1f);
    EXPECT_EQ(ra.calls.size(), 6u);
    EXPECT_EQ(rb.calls.size(), 0u);
}

TEST_F(BulletPhysicsServerTest, ACallbackThatFreesItsSpaceLeavesItUntilTheStepEnds) {
    const RID s = shape(PhysicsServer::SHAPE_SPHERE, 0.5f);
    const RID a = body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(0, 5, 0));
    const RID b = body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(3, 5, 0));
    CallReceiver ra;
    CallReceiver rb;
    ps->body_set_force_integration_callback(a, &ra, "_integrate", Variant());
    ps->body_set_force_integration_callback(b, &rb, "_integrate", Variant());
    bool space_alive_inside = false;
    ra.on_call = [&]() {
        ps->free(space);
        ps->free(space); // twice: still once
        space_alive_inside = ps->space_is_active(space);
    };
    ps->step(1.0f / 60.0f);
    EXPECT_TRUE(space_alive_inside);
    EXPECT_EQ(rb.calls.size(), 1u); // its space went after the step: it heard this one
    EXPECT_EQ(ps->body_get_space(a), RID());
    EXPECT_EQ(ps->body_get_space(b), RID());
    ps->step(1.0f / 60.0f);
    EXPECT_EQ(ra.calls.size(), 1u);
    EXPECT_EQ(rb.calls.size(), 1u);
    ps->free(a);
    ps->free(b);
    space = ps->space_create();
}

TEST_F(BulletPhysicsServerTest, CollisionIterationsReachEverySpaceOldAndNew) {
    const auto iterations = [&](RID p_space) { return ps->get_space_bullet(p_space)->get_solver_iterations(); };
    EXPECT_EQ(iterations(space), 10); // Bullet's own count until a project sets one
    const RID idle = ps->space_create();
    ReportCounter reports;
    ps->set_collision_iterations(4);
    EXPECT_EQ(iterations(space), 4);
    EXPECT_EQ(iterations(idle), 4);
    const RID later = ps->space_create();
    EXPECT_EQ(iterations(later), 4);
    ps->set_collision_iterations(INT_MAX); // a step that would never end
    EXPECT_EQ(iterations(space), 256);
    ps->set_collision_iterations(-5);
    EXPECT_EQ(iterations(later), 1);
    EXPECT_EQ(reports.count(), 0);
    ps->free(idle);
    ps->free(later);
}

// A wall whose left face is the plane x = 2, and a kinematic half-unit cube beside it.
class BulletMotionTest : public BulletPhysicsServerTest {
protected:
    RID wall, mover;

    void SetUp() override {
        BulletPhysicsServerTest::SetUp();
        wall = body(PhysicsServer::BODY_MODE_STATIC, shape(PhysicsServer::SHAPE_BOX, Vector3(1, 1, 1)), Vector3(3, 0, 0));
        ps->body_attach_object_instance_id(wall, 77);
        mover = body(PhysicsServer::BODY_MODE_KINEMATIC, shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f)),
                     Vector3(0.5f, 0, 0));
    }
    bool move(const Vector3 &p_origin, const Vector3 &p_motion, PhysicsServer::MotionResult &r_result,
              bool p_infinite_inertia = false) {
        return ps->body_test_motion(mover, Transform(Basis(), p_origin), p_motion, p_infinite_inertia, &r_result, true, Set<RID>());
    }
};

TEST_F(BulletMotionTest, StopsAtTheWallWithItsNormalAndSafeFractions) {
    PhysicsServer::MotionResult r;
    // The cube's face is at x = 1: of a motion of 2 along x, 1 unit is free. The sweep allows
    // Bullet's continuous-collision penetration (0.04), so it stops 1.04 along; the final pass
    // then pushes the cube out of the wall and the 0.001 safe margin, so it rests that far from
    // the wall, and the rest of the motion is left. The fractions stay out of the wall: the touch
    // at 0.5, and the safe margin short of it, 0.5 - 0.001 / 2.
    ASSERT_TRUE(move(Vector3(0.5f, 0, 0), Vector3(2, 0, 0), r));
    EXPECT_NEAR(r.motion.x, 0.999f, 1e-3f);
    EXPECT_NEAR(r.motion.y, 0.0f, 1e-4f);
    EXPECT_NEAR(r.motion_remainder.x, 1.001f, 1e-3f);
    EXPECT_TRUE(r.collision_normal.is_equal_approx(Vector3(-1, 0, 0)));
    EXPECT_NEAR(r.collision_point.x, 2.0f, 0.05f);
    EXPECT_NEAR(r.collision_unsafe_fraction, 0.5f, 1e-3f);
    EXPECT_LE(r.collision_unsafe_fraction, 0.5f);
    EXPECT_NEAR(r.collision_safe_fraction, 0.4995f, 1e-3f);
    EXPECT_LE(r.collision_safe_fraction, 0.4995f);
    EXPECT_NEAR(r.collision_depth, 0.041f, 1e-3f);
    EXPECT_EQ(r.collider_rid, wall);
    EXPECT_EQ(r.collider_id, (ObjectID)77);
    EXPECT_EQ(r.collider_shape, 0);
    EXPECT_EQ(r.collision_local_shape, 0);

    // Away from the wall the whole motion is free and nothing is touched, nor does the reused
    // record keep anything of the hit.
    EXPECT_FALSE(move(Vector3(0.5f, 0, 0), Vector3(-2, 1, 0), r));
    EXPECT_TRUE(r.motion.is_equal_approx(Vector3(-2, 1, 0)));
    EXPECT_EQ(r.motion_remainder, Vector3());
    EXPECT_EQ(r.collision_point, Vector3());
    EXPECT_EQ(r.collision_normal, Vector3());
    EXPECT_EQ(r.collider_velocity, Vector3());
    EXPECT_EQ(r.collision_depth, 0.0f);
    EXPECT_EQ(r.collision_safe_fraction, 0.0f);
    EXPECT_EQ(r.collision_unsafe_fraction, 0.0f);
    EXPECT_EQ(r.collision_local_shape, 0);
    EXPECT_EQ(r.collider_id, (ObjectID)0);
    EXPECT_EQ(r.collider_rid, RID());
    EXPECT_EQ(r.collider_shape, 0);
}

TEST_F(BulletMotionTest, StartingInsideTheWallIsPushedOutByTheWholeDepth) {
    // The face at x = 2.1 overlaps the wall by 0.1, and by 0.101 with the safe margin: four
    // passes recover 40 % each, the final pass the 0.101 * 0.6^4 left.
    PhysicsServer::MotionResult r;
    EXPECT_TRUE(move(Vector3(1.6f, 0, 0), Vector3(), r));
    EXPECT_NEAR(r.motion.x, -0.101f, 1e-3f);
    EXPECT_NEAR(r.motion.y, 0.0f, 1e-4f);
    EXPECT_TRUE(r.collision_normal.is_equal_approx(Vector3(-1, 0, 0)));
    EXPECT_EQ(r.collision_unsafe_fraction, 1.0f);
}

TEST_F(BulletMotionTest, ExceptionsExclusionsAndInfiniteInertiaLetTheMotionThrough) {
    const RID crate = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f)),
                           Vector3(0.5f, 3, 0));
    ps->body_set_param(crate, PhysicsServer::BODY_PARAM_GRAVITY_SCALE, 0.0f);
    const Vector3 up(0, 4, 0);
    PhysicsServer::MotionResult r;
    ASSERT_TRUE(move(Vector3(0.5f, 0, 0), up, r));
    EXPECT_EQ(r.collider_rid, crate);
    EXPECT_NEAR(r.motion.y, 1.999f, 1e-3f);

    // A rigid body in the way neither stops a body of infinite inertia nor pushes it back.
    EXPECT_FALSE(move(Vector3(0.5f, 0, 0), up, r, true));
    EXPECT_TRUE(r.motion.is_equal_approx(up));

    Set<RID> exclude;
    exclude.insert(crate);
    EXPECT_FALSE(ps->body_test_motion(mover, Transform(Basis(), Vector3(0.5f, 0, 0)), up, false, &r, true, exclude));
    ps->body_add_collision_exception(crate, mover);
    EXPECT_FALSE(move(Vector3(0.5f, 0, 0), up, r));
    EXPECT_TRUE(r.motion.is_equal_approx(up));

    // Without ray shapes there is nothing to separate.
    Vector3 recover(1, 1, 1);
    PhysicsServer::SeparationResult sep[2];
    EXPECT_EQ(ps->body_test_ray_separation(mover, Transform(Basis(), Vector3(1.6f, 0, 0)), false, recover, sep, 2, 0),
              0);
    EXPECT_EQ(recover, Vector3());

    ReportCounter errors;
    const RID outside = ps->body_create(PhysicsServer::BODY_MODE_KINEMATIC, false);
    EXPECT_FALSE(ps->body_test_motion(outside, Transform(), up, false, &r, true, Set<RID>()));
    EXPECT_EQ(errors.count(), 1);
}

TEST_F(BulletMotionTest, RaySeparationPushesAKinematicBodysRayOutOfTheFloor) {
    // A ray of length 1 pointing down, on a kinematic body 0.7 above the floor at x = -2, clear of the wall. The test
    // copy of the ray is longer by the safe margin (0.001): its end is 0.301 under the floor.
    // Each of the four cycles reports the depth left and moves the body up by 0.4 of it.
    const RID floor = floor_plane();
    Dictionary ray_data;
    ray_data["length"] = 1.0f;
    ray_data["slips_on_slope"] = false;
    const RID walker = ps->body_create(PhysicsServer::BODY_MODE_KINEMATIC, false);
    ps->body_add_shape(walker, shape(PhysicsServer::SHAPE_RAY, ray_data),
                       Transform(Basis(Vector3(1, 0, 0), Math_PI / 2), Vector3()), false);
    ps->body_set_space(walker, space);
    const Transform start(Basis(), Vector3(-2, 0.7f, 0));

    PhysicsServer::SeparationResult results[5];
    Vector3 recover;
    ASSERT_EQ(ps->body_test_ray_separation(walker, start, false, recover, results, 5, 0.0f), 4);
    const float depths[4] = {-0.301f, -0.1806f, -0.10836f, -0.065016f};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(results[i].collision_depth, depths[i], 1e-4f);
        EXPECT_NEAR(results[i].collision_point.x, -2.0f, 1e-4f);
        EXPECT_NEAR(results[i].collision_point.y, 0.0f, 1e-4f);
        EXPECT_TRUE(results[i].collision_normal.is_equal_approx(Vector3(0, 1, 0)));
        EXPECT_EQ(results[i].collider_rid, floor);
        EXPECT_EQ(results[i].collider_shape, 0);
        EXPECT_EQ(results[i].collision_local_shape, 0);
    }
    EXPECT_NEAR(recover.y, 0.4f * (0.301f + 0.1806f + 0.10836f + 0.065016f), 1e-4f);
    EXPECT_NEAR(recover.x, 0.0f, 1e-6f);

    // Room for one result: the first cycle alone moves the body.
    ASSERT_EQ(ps->body_test_ray_separation(walker, start, false, recover, results, 1, 0.0f), 1);
    EXPECT_NEAR(recover.y, 0.1204f, 1e-4f);
    EXPECT_EQ(ps->body_test_ray_separation(walker, start, false, recover, results, 0, 0.0f), 0);
    EXPECT_EQ(recover, Vector3());
    // Its end 0.499 above the floor, the ray touches nothing.
    EXPECT_EQ(ps->body_test_ray_separation(walker, Transform(Basis(), Vector3(-2, 1.5f, 0)), false, recover, results, 5,
                                           0.0f),
              0);
    EXPECT_EQ(recover, Vector3());
}

// Keeps every monitor call: status, RID, instance id, other shape, own shape.
class Monitor : public Object {
public:
    struct Event {
        int status;
        RID rid;
        int64_t id;
        int other_shape;
        int own_shape;
    };
    std::vector<Event> events;
    std::function<void()> on_call;

    Variant call(const StringName &, const Variant **p_args, int p_count, Variant::CallError &r_error) override {
        r_error.error = Variant::CallError::CALL_OK;
        if (p_count == 5) {
            events.push_back({ *p_args[0], *p_args[1], *p_args[2], *p_args[3], *p_args[4] });
        }
        if (on_call) {
            on_call();
        }
        return Variant();
    }
};

TEST_F(BulletPhysicsServerTest, AreaReportsABodyEnteringAndLeavingInOrder) {
    const RID area = ps->area_create();
    ps->area_add_shape(area, shape(PhysicsServer::SHAPE_BOX, Vector3(1, 1, 1)), Transform(), false);
    ps->area_set_space(area, space);
    Monitor monitor;
    ps->area_set_monitor_callback(area, &monitor, "body_event");
    const RID far_shape = shape(PhysicsServer::SHAPE_SPHERE, 0.5f);
    // Shape 1 of the body is the one that reaches the area.
    const RID b = ps->body_create(PhysicsServer::BODY_MODE_KINEMATIC, false);
    ps->body_add_shape(b, far_shape, Transform(Basis(), Vector3(0, 10, 0)), false);
    ps->body_add_shape(b, far_shape, Transform(), false);
    ps->body_attach_object_instance_id(b, 5);
    ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0.5f, 0, 0)));
    ps->body_set_space(b, space);

    // Found after one step, reported at the start of the next.
    run(1.0f / 60.0f);
    EXPECT_TRUE(monitor.events.empty());
    run(1.0f / 60.0f);
    ASSERT_EQ(monitor.events.size(), 1u);
    EXPECT_EQ(monitor.events[0].status, (int)PhysicsServer::AREA_BODY_ADDED);
    EXPECT_EQ(monitor.events[0].rid, b);
    EXPECT_EQ(monitor.events[0].id, 5);
    EXPECT_EQ(monitor.events[0].other_shape, 1);
    EXPECT_EQ(monitor.events[0].own_shape, 0);
    run(0.5f);
    EXPECT_EQ(monitor.events.size(), 1u);

    ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(5, 0, 0)));
    run(2.0f / 60.0f);
    ASSERT_EQ(monitor.events.size(), 2u);
    EXPECT_EQ(monitor.events[1].status, (int)PhysicsServer::AREA_BODY_REMOVED);
    EXPECT_EQ(monitor.events[1].rid, b);
    EXPECT_EQ(monitor.events[1].other_shape, 1);

    // Back in, then freed before the area reports it: no call reaches the freed body.
    ps->body_set_state(b, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0.5f, 0, 0)));
    run(1.0f / 60.0f);
    ps->free(b);
    run(2.0f / 60.0f);
    EXPECT_EQ(monitor.events.size(), 2u);
}

TEST_F(BulletPhysicsServerTest, AreaSeesOtherAreasOnlyWhileTheyAreMonitorable) {
    const RID box = shape(PhysicsServer::SHAPE_BOX, Vector3(1, 1, 1));
    const RID watcher = ps->area_create();
    ps->area_add_shape(watcher, box, Transform(), false);
    ps->area_set_space(watcher, space);
    const RID other = ps->area_create();
    ps->area_add_shape(other, box, Transform(), false);
    ps->area_set_transform(other, Transform(Basis(), Vector3(1.5f, 0, 0)));
    ps->area_set_space(other, space);
    Monitor areas, bodies;
    ps->area_set_area_monitor_callback(watcher, &areas, "area_event");
    ps->area_set_monitor_callback(watcher, &bodies, "body_event");
    run(2.0f / 60.0f);
    ASSERT_EQ(areas.events.size(), 1u);
    EXPECT_EQ(areas.events[0].status, (int)PhysicsServer::AREA_BODY_ADDED);
    EXPECT_EQ(areas.events[0].rid, other);
    EXPECT_TRUE(bodies.events.empty());

    ps->area_set_monitorable(other, false);
    run(2.0f / 60.0f);
    ASSERT_EQ(areas.events.size(), 2u);
    EXPECT_EQ(areas.events[1].status, (int)PhysicsServer::AREA_BODY_REMOVED);
    EXPECT_EQ(areas.events[1].rid, other);
}

TEST_F(BulletPhysicsServerTest, AreaGravityReplacesTheSpacesAndMonitorsMayFreeTheArea) {
    ps->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0f);
    const RID area = ps->area_create();
    ps->area_add_shape(area, shape(PhysicsServer::SHAPE_BOX, Vector3(5, 5, 5)), Transform(), false);
    ps->area_set_space_override_mode(area, PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE);
    ps->area_set_param(area, PhysicsServer::AREA_PARAM_GRAVITY, 4.0f);
    ps->area_set_param(area, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, Vector3(0, 1, 0));
    ps->area_set_param(area, PhysicsServer::AREA_PARAM_LINEAR_DAMP, 0.0f);
    ps->area_set_space(area, space);
    Monitor monitor;
    ps->area_set_monitor_callback(area, &monitor, "body_event");
    const RID rising = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_SPHERE, 0.5f), Vector3());
    const RID outside = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_SPHERE, 0.5f), Vector3(20, 0, 0));
    run(1.0f);
    // Inside from the second step on: 59 steps of +4 against the space's 9.8 down outside.
    EXPECT_GT(((Vector3)ps->body_get_state(rising, PhysicsServer::BODY_STATE_LINEAR_VELOCITY)).y, 3.5f);
    EXPECT_NEAR(((Vector3)ps->body_get_state(outside, PhysicsServer::BODY_STATE_LINEAR_VELOCITY)).y, -9.8f, 0.01f);
    ASSERT_EQ(monitor.events.size(), 1u);

    // A monitor that frees the area while it is being reported ends the walk safely.
    monitor.on_call = [&]() { ps->free(area); };
    ps->body_set_state(rising, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(50, 0, 0)));
    run(2.0f / 60.0f);
    EXPECT_EQ(monitor.events.size(), 2u);
    EXPECT_EQ(monitor.events[1].status, (int)PhysicsServer::AREA_BODY_REMOVED);
}

TEST_F(BulletPhysicsServerTest, PointAndShapeQueriesFindTheExpectedColliders) {
    const RID box = shape(PhysicsServer::SHAPE_BOX, Vector3(1, 1, 1));
    const RID a = body(PhysicsServer::BODY_MODE_STATIC, box, Vector3(0, 0, 0));
    const RID b = body(PhysicsServer::BODY_MODE_STATIC, box, Vector3(1, 0, 0));
    ps->body_attach_object_instance_id(b, 9);
    const RID area = ps->area_create();
    ps->area_add_shape(area, box, Transform(), false);
    ps->area_set_space(area, space);
    PhysicsDirectSpaceState *state = ps->space_get_direct_state(space);
    ASSERT_NE(state, nullptr);

    // x = 0.5 is inside both boxes and the area.
    PhysicsDirectSpaceState::ShapeResult r[4];
    ASSERT_EQ(state->intersect_point(Vector3(0.5f, 0, 0), r, 4, Set<RID>(), 0xFFFFFFFF, true, false), 2);
    EXPECT_TRUE((r[0].rid == a && r[1].rid == b) || (r[0].rid == b && r[1].rid == a));
    EXPECT_EQ((r[0].rid == b ? r[0] : r[1]).collider_id, (ObjectID)9);
    EXPECT_EQ(state->intersect_point(Vector3(0.5f, 0, 0), r, 1, Set<RID>(), 0xFFFFFFFF, true, false), 1);
    EXPECT_EQ(state->intersect_point(Vector3(0.5f, 0, 0), r, 0, Set<RID>(), 0xFFFFFFFF, true, false), 0);
    ASSERT_EQ(state->intersect_point(Vector3(0.5f, 0, 0), r, 4, Set<RID>(), 0xFFFFFFFF, false, true), 1);
    EXPECT_EQ(r[0].rid, area);
    // x = 1.5 is in b alone; excluding it or masking its layer leaves nothing.
    ASSERT_EQ(state->intersect_point(Vector3(1.5f, 0, 0), r, 4, Set<RID>(), 0xFFFFFFFF, true, false), 1);
    EXPECT_EQ(r[0].rid, b);
    Set<RID> exclude;
    exclude.insert(b);
    EXPECT_EQ(state->intersect_point(Vector3(1.5f, 0, 0), r, 4, exclude, 0xFFFFFFFF, true, false), 0);
    EXPECT_EQ(state->intersect_point(Vector3(1.5f, 0, 0), r, 4, Set<RID>(), 2, true, false), 0);

    // A small sphere at x = 2.2 reaches b (face at 2) only.
    const RID probe = shape(PhysicsServer::SHAPE_SPHERE, 0.3f);
    ASSERT_EQ(state->intersect_shape(probe, Transform(Basis(), Vector3(2.2f, 0, 0)), 0, r, 4, Set<RID>(), 0xFFFFFFFF,
                                     true, true),
              1);
    EXPECT_EQ(r[0].rid, b);
    EXPECT_EQ(r[0].shape, 0);

    PhysicsDirectSpaceState::ShapeRestInfo rest;
    ASSERT_TRUE(state->rest_info(probe, Transform(Basis(), Vector3(2.2f, 0, 0)), 0, &rest, Set<RID>(), 0xFFFFFFFF,
                                 true, false));
    EXPECT_EQ(rest.rid, b);
    EXPECT_TRUE(rest.normal.is_equal_approx(Vector3(1, 0, 0)));
    EXPECT_NEAR(rest.point.x, 2.0f, 0.01f);

    Vector3 pairs[4];
    int pair_count = -1;
    ASSERT_TRUE(state->collide_shape(probe, Transform(Basis(), Vector3(2.2f, 0, 0)), 0, pairs, 2, pair_count,
                                     Set<RID>(), 0xFFFFFFFF, true, false));
    ASSERT_GE(pair_count, 1);
    // (point on the probe, point on the box): the probe's reaches deeper into the box.
    EXPECT_NEAR(pairs[0].x, 1.9f, 0.01f);
    EXPECT_NEAR(pairs[1].x, 2.0f, 0.01f);

    // From x = 7 towards b along -x for 10: the sphere touches at 4.7 travelled, fraction 0.47;
    // safe stays 0.01 short.
    float safe = -1, unsafe = -1;
    ASSERT_TRUE(state->cast_motion(probe, Transform(Basis(), Vector3(7, 0, 0)), Vector3(-10, 0, 0), 0, safe, unsafe,
                                   Set<RID>(), 0xFFFFFFFF, true, false, &rest));
    EXPECT_NEAR(unsafe, 0.47f, 1e-4f);
    EXPECT_NEAR(safe, unsafe - 0.001f, 1e-5f);
    EXPECT_EQ(rest.rid, b);
    ASSERT_TRUE(state->cast_motion(probe, Transform(Basis(), Vector3(7, 0, 0)), Vector3(), 0, safe, unsafe, Set<RID>(),
                                   0xFFFFFFFF, true, false, nullptr));
    EXPECT_EQ(safe, 1.0f);
    EXPECT_EQ(unsafe, 1.0f);

    EXPECT_TRUE(state->get_closest_point_to_object_volume(b, Vector3(5, 0, 0)).is_equal_approx(Vector3(2, 0, 0)));

    // Concave shapes cannot be placed by a query.
    PoolVector<Vector3> faces;
    faces.push_back(Vector3(0, 0, 0));
    faces.push_back(Vector3(1, 0, 0));
    faces.push_back(Vector3(0, 0, 1));
    const RID mesh = shape(PhysicsServer::SHAPE_CONCAVE_POLYGON, faces);
    ReportCounter errors;
    EXPECT_EQ(state->intersect_shape(mesh, Transform(), 0, r, 4, Set<RID>(), 0xFFFFFFFF, true, true), 0);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_NE(errors.reports()[0].error.find("The shape is not a convex shape, then is not supported: shape type: "),
              std::string::npos);
}

TEST(BulletRegistration, TakesTheDefaultOverTheBuiltInAndKeepsItsName) {
    PhysicsServerManager::clear();
    PhysicsServerManager::register_server("VexelPhysics", []() -> PhysicsServer * { return memnew(PhysicsServerSW); });
    PhysicsServerManager::set_default_server("VexelPhysics");
    register_bullet_types();
    EXPECT_NE(PhysicsServerManager::find_server_id("Bullet"), -1);
    EXPECT_EQ(PhysicsServerManager::get_server_name(PhysicsServerManager::find_server_id("Bullet")), "Bullet");
    PhysicsServer *server = PhysicsServerManager::new_default_server();
    EXPECT_NE(dynamic_cast<BulletPhysicsServer *>(server), nullptr);
    memdelete(server);
    PhysicsServer *built_in = PhysicsServerManager::new_server("VexelPhysics");
    EXPECT_NE(dynamic_cast<PhysicsServerSW *>(built_in), nullptr);
    memdelete(built_in);
    PhysicsServer *named = PhysicsServerManager::new_server("Bullet");
    EXPECT_NE(dynamic_cast<BulletPhysicsServer *>(named), nullptr);
    memdelete(named);
    unregister_bullet_types();
    PhysicsServerManager::clear();
}

} // namespace

namespace {

TEST(BulletConversions, RemoveBasisScaleAlwaysLeavesARotation) {
    // A rotation about Y by 90 degrees with its columns scaled by 2, 3 and 4 gives the rotation.
    btMatrix3x3 scaled(0, 0, 4, 0, 3, 0, -2, 0, 0);
    remove_basis_scale(scaled);
    EXPECT_TRUE(from_bt(scaled).is_equal_approx(Basis(0, 0, 1, 0, 1, 0, -1, 0, 0)));
    // All zero: the identity.
    btMatrix3x3 zero(0, 0, 0, 0, 0, 0, 0, 0, 0);
    remove_basis_scale(zero);
    EXPECT_TRUE(from_bt(zero).is_equal_approx(Basis()));
    // Only the first column zero: rebuilt as c1 x c2.
    btMatrix3x3 flat(0, 0, 0, 0, 2, 0, 0, 0, 5);
    remove_basis_scale(flat);
    EXPECT_TRUE(from_bt(flat).is_equal_approx(Basis()));
    // Only the third column left: c1 = (0, c2.z, -c2.y), c0 = c1 x c2.
    btMatrix3x3 line(0, 0, 0, 0, 0, 0, 0, 0, 3);
    remove_basis_scale(line);
    EXPECT_TRUE(from_bt(line).is_equal_approx(Basis()));
}

TEST(BulletConversions, RemoveBasisScaleRebuildsColumnsThatComeOutZero) {
    struct Case {
        const char *name;
        btMatrix3x3 basis;
        int kept;       // the column whose direction survives
        Vector3 along; // its direction
    } cases[] = {
            // Only c2 = (2, 0, 0): the rebuilt c1 = (0, c2.z, -c2.y) is zero, and so c0 = c1 x c2.
            {"one column along X", btMatrix3x3(0, 0, 2, 0, 0, 0, 0, 0, 0), 2, Vector3(1, 0, 0)},
            // Only c0 = (0, 1, 0): the rebuilt c2 = (-c0.z, 0, c0.x) is zero.
            {"one column along Y", btMatrix3x3(0, 0, 0, 1, 0, 0, 0, 0, 0), 0, Vector3(0, 1, 0)},
            // c0 and c1 parallel, c2 zero: c2 = c0 x c1 is zero.
            {"parallel columns", btMatrix3x3(1, 3, 0, 0, 0, 0, 0, 0, 0), 1, Vector3(1, 0, 0)},
    };
    for (Case &c : cases) {
        remove_basis_scale(c.basis);
        const Basis b = from_bt(c.basis);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(b.get_axis(i).length(), 1.0f, 1e-5f) << c.name << " column " << i;
            EXPECT_NEAR(b.get_axis(i).dot(b.get_axis((i + 1) % 3)), 0.0f, 1e-5f) << c.name << " column " << i;
        }
        EXPECT_NEAR(b.determinant(), 1.0f, 1e-5f) << c.name;
        EXPECT_TRUE(b.get_axis(c.kept).is_equal_approx(c.along)) << c.name;
    }
}

} // namespace

namespace {

TEST_F(BulletPhysicsServerTest, DebugContactsKeepRoomButNoPoints) {
    floor_plane();
    const RID s = shape(PhysicsServer::SHAPE_SPHERE, 0.5f);
    body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(0, 1, 0));
    body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(0, 2.5f, 0));
    ps->space_set_debug_contacts(space, 4);
    run(2.0f); // the two spheres rest, one on the other, on the floor
    const Vector<Vector3> contacts = ps->space_get_contacts(space);
    ASSERT_EQ(contacts.size(), 4);
    for (int i = 0; i < contacts.size(); i++) {
        EXPECT_EQ(contacts[i], Vector3());
    }
    EXPECT_EQ(ps->space_get_contact_count(space), 0);

    ReportCounter reports;
    ps->space_set_debug_contacts(space, -1);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_max_contacts < 0\" is true.");
    EXPECT_EQ(ps->space_get_contacts(space).size(), 4); // unchanged
    ps->space_set_debug_contacts(space, INT_MAX); // no allocation on trust
    EXPECT_EQ(ps->space_get_contacts(space).size(), SpaceBullet::MAX_DEBUG_CONTACTS);
}

TEST_F(BulletPhysicsServerTest, UserFlagsAndTheContactDepthThresholdAreNotKept) {
    const RID b = body(PhysicsServer::BODY_MODE_RIGID, shape(PhysicsServer::SHAPE_SPHERE, 0.5f), Vector3());
    ReportCounter reports;
    ps->body_set_user_flags(b, 5);
    EXPECT_EQ(ps->body_get_user_flags(b), 0u);
    ps->body_set_contacts_reported_depth_threshold(b, 0.5f);
    EXPECT_EQ(ps->body_get_contacts_reported_depth_threshold(b), 0.0f);
    EXPECT_EQ(reports.count(), 0);
}

} // namespace

namespace {

TEST_F(BulletPhysicsServerTest, CallbacksMaySwitchSpacesAndFreeJointedBodiesDuringTheStep) {
    const RID s = shape(PhysicsServer::SHAPE_SPHERE, 0.5f);
    const RID a = body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(0, 5, 0));
    const RID b = body(PhysicsServer::BODY_MODE_RIGID, s, Vector3(2, 5, 0));
    const RID pin = ps->joint_create_pin(a, Vector3(1, 0, 0), b, Vector3(-1, 0, 0));
    ASSERT_TRUE(pin.is_valid());
    // A second space, activated after the first: a callback in the first switches it off.
    const RID later = ps->space_create();
    ps->space_set_active(later, true);
    const RID c = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
    ps->body_add_shape(c, s, Transform(), false);
    ps->body_set_state(c, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, 5, 0)));
    ps->body_set_space(c, later);
    CallReceiver ra, rc;
    ps->body_set_force_integration_callback(a, &ra, "_integrate", Variant());
    ps->body_set_force_integration_callback(c, &rc, "_integrate", Variant());
    ra.on_call = [&]() {
        if (ra.calls.size() == 1) {
            ps->space_set_active(later, false);
            ps->free(b); // it holds a joint: the joint breaks when the free takes place
        }
    };
    ReportCounter reports;
    ps->step(1.0f / 60.0f);
    EXPECT_EQ(ra.calls.size(), 1u);
    EXPECT_EQ(rc.calls.size(), 0u); // switched off before its turn
    EXPECT_FALSE(ps->space_is_active(later));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "A body connected to joints was removed.");
    run(0.5f); // the world holds no constraint of the freed body
    EXPECT_EQ(ps->body_get_space(a), space);
    ps->free(pin);
    EXPECT_EQ(reports.count(), 1);
}

} // namespace
