#include "modules/bullet/collision_dispatch_bullet.h"

#include <gtest/gtest.h>

#include <cmath>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include "core/config/project_settings.h"
#include "modules/bullet/collision_object_bullet.h"
#include "modules/bullet/ray_shape_bullet.h"
#include "tests/modules/bullet/bullet_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using PS = PhysicsServer;

// Runs the dispatcher's algorithm for one pair of shapes placed in the world, as a step would.
class RayPairTest : public testing::Test {
protected:
    VexelCollisionConfiguration configuration;
    VexelCollisionDispatcher dispatcher{&configuration};
    btDispatcherInfo info;

    struct Contact {
        int count = 0;
        float depth = 0;
        Vector3 normal; // on the ray's other object, towards the ray
        Vector3 point;  // on the other object
    };

    Contact collide(btCollisionShape *p_a, const btTransform &p_at_a, btCollisionShape *p_b, const btTransform &p_at_b) {
        btCollisionObject a, b;
        a.setCollisionShape(p_a);
        a.setWorldTransform(p_at_a);
        b.setCollisionShape(p_b);
        b.setWorldTransform(p_at_b);
        btCollisionObjectWrapper wa(nullptr, p_a, &a, p_at_a, -1, -1);
        btCollisionObjectWrapper wb(nullptr, p_b, &b, p_at_b, -1, -1);
        btCollisionAlgorithm *algorithm = dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
        Contact c;
        if (!algorithm) {
            return c;
        }
        btManifoldResult result(&wa, &wb);
        algorithm->processCollision(&wa, &wb, info, &result);
        btManifoldArray manifolds;
        algorithm->getAllContactManifolds(manifolds);
        for (int i = 0; i < manifolds.size(); i++) {
            for (int p = 0; p < manifolds[i]->getNumContacts(); p++) {
                const btManifoldPoint &pt = manifolds[i]->getContactPoint(p);
                c.count++;
                c.depth = pt.getDistance();
                c.normal = from_bt(pt.m_normalWorldOnB);
                c.point = from_bt(pt.getPositionWorldOnB());
            }
        }
        algorithm->~btCollisionAlgorithm();
        dispatcher.freeCollisionAlgorithm(algorithm);
        return c;
    }
};

// A ray pointing straight down from p_origin (its local +Z turned to -Y).
btTransform downwards(const Vector3 &p_origin) {
    return btTransform(btQuaternion(btVector3(1, 0, 0), Math_PI / 2), to_bt(p_origin));
}

TEST_F(RayPairTest, ARayIntoAFloorPushesBackAlongItselfOrAlongTheSurface) {
    btBoxShape floor(btVector3(10, 0.5f, 10)); // top face at y = 0
    const btTransform floor_at(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0));
    struct Case {
        const char *name;
        float length;
        btTransform at;
        bool slips;
        int count;
        float depth;
        Vector3 normal;
    } cases[] = {
            {"half a unit in", 2, downwards(Vector3(0, 1.5f, 0)), false, 1, -0.5f, Vector3(0, 1, 0)},
            {"barely touching", 2, downwards(Vector3(0, 1.995f, 0)), false, 1, 0.0f, Vector3(0, 1, 0)},
            {"short of the floor", 1, downwards(Vector3(0, 1.5f, 0)), false, 0, 0, Vector3()},
            {"no length", 0, downwards(Vector3(0, -0.1f, 0)), false, 0, 0, Vector3()},
            {"backwards", -1, downwards(Vector3(0, 0.5f, 0)), false, 0, 0, Vector3()},
            // Tilted 45 degrees in the YZ plane: without slipping the push runs back along the ray.
            {"tilted", 2, btTransform(btQuaternion(btVector3(1, 0, 0), Math_PI * 0.75f), btVector3(0, 1, 0)), false,
             1, 2 * (0.5f * Math_SQRT2 - 1), Vector3(0, 1, 1).normalized()},
            {"tilted, slipping", 2, btTransform(btQuaternion(btVector3(1, 0, 0), Math_PI * 0.75f), btVector3(0, 1, 0)),
             true, 1, 2 * (0.5f * Math_SQRT2 - 1), Vector3(0, 1, 0)},
    };
    for (const Case &c : cases) {
        for (bool ray_second : {false, true}) {
            btRayShape ray(c.length);
            ray.setSlipsOnSlope(c.slips);
            const Contact got = ray_second ? collide(&floor, floor_at, &ray, c.at) : collide(&ray, c.at, &floor, floor_at);
            ASSERT_EQ(got.count, c.count) << c.name << (ray_second ? ", ray second" : "");
            if (c.count) {
                EXPECT_NEAR(got.depth, c.depth, 1e-4f) << c.name;
                EXPECT_TRUE(got.normal.is_equal_approx(c.normal)) << c.name << ": " << String(got.normal).utf8().get_data();
                EXPECT_NEAR(got.point.y, 0.0f, 1e-4f) << c.name; // on the floor's surface
            }
        }
    }
}

TEST_F(RayPairTest, TwoRaysNeverTouch) {
    btRayShape a(2), b(2);
    // Crossing segments.
    const Contact c = collide(&a, downwards(Vector3(0, 1, 0)),
                              &b, btTransform(btQuaternion(btVector3(0, 1, 0), Math_PI / 2), btVector3(-1, 0, 0)));
    EXPECT_EQ(c.count, 0);
}

TEST(BulletRayShape, BoundsAndSupportFollowTheSegment) {
    btRayShape ray(2);
    ray.setMargin(0.04f);
    btVector3 mn, mx;
    ray.getAabb(btTransform::getIdentity(), mn, mx);
    EXPECT_TRUE(from_bt(mn).is_equal_approx(Vector3(-0.04f, -0.04f, -0.04f)));
    EXPECT_TRUE(from_bt(mx).is_equal_approx(Vector3(0.04f, 0.04f, 2.04f)));
    EXPECT_EQ(from_bt(ray.localGetSupportingVertexWithoutMargin(btVector3(0, 0, 1))), Vector3(0, 0, 2));
    EXPECT_EQ(from_bt(ray.localGetSupportingVertexWithoutMargin(btVector3(0, 0, -1))), Vector3(0, 0, 0));
    btVector3 inertia(1, 1, 1);
    ray.calculateLocalInertia(5, inertia);
    EXPECT_EQ(from_bt(inertia), Vector3());
    EXPECT_STREQ(ray.getName(), "RayZ");
    EXPECT_EQ(ray.getShapeType(), CUSTOM_CONVEX_SHAPE_TYPE);
}

TEST(BulletDispatcher, AreasNeverReachTheNarrowPhaseNorPush) {
    VexelCollisionConfiguration configuration;
    VexelCollisionDispatcher dispatcher(&configuration);
    btCollisionObject area, body, other;
    area.setUserIndex(CollisionObjectBullet::TYPE_AREA);
    body.setUserIndex(CollisionObjectBullet::TYPE_RIGID_BODY);
    other.setUserIndex(CollisionObjectBullet::TYPE_RIGID_BODY);
    body.setCollisionFlags(0); // not static: a pair of static objects needs no response anyway
    EXPECT_FALSE(dispatcher.needsCollision(&area, &body));
    EXPECT_FALSE(dispatcher.needsCollision(&body, &area));
    EXPECT_FALSE(dispatcher.needsResponse(&body, &area));
    EXPECT_TRUE(dispatcher.needsCollision(&body, &other));
    EXPECT_TRUE(dispatcher.needsResponse(&body, &other));
}

TEST(BulletContactCallbacks, MaterialsCombineBySumAndSmallerFriction) {
    btCollisionObject a, b;
    a.setRestitution(0.7f);
    b.setRestitution(0.6f);
    EXPECT_FLOAT_EQ(combined_restitution(&a, &b), 1.0f);
    b.setRestitution(0.1f);
    EXPECT_FLOAT_EQ(combined_restitution(&a, &b), 0.8f);
    a.setFriction(-0.3f);
    b.setFriction(0.5f);
    EXPECT_FLOAT_EQ(combined_friction(&a, &b), 0.3f);
}

class BulletRayBodyTest : public BulletPhysicsServerTest {};

TEST_F(BulletRayBodyTest, EverySpaceInstallsTheCombiningRules) {
    gCalculateCombinedFrictionCallback = nullptr;
    gCalculateCombinedRestitutionCallback = nullptr;
    gContactAddedCallback = nullptr;
    const RID another = ps->space_create();
    EXPECT_EQ(gCalculateCombinedFrictionCallback, &combined_friction);
    EXPECT_EQ(gCalculateCombinedRestitutionCallback, &combined_restitution);
    EXPECT_EQ(gContactAddedCallback, &contact_added);
    ps->free(another);
}

TEST_F(BulletRayBodyTest, ABodyOnARayStandsAtTheRaysLength) {
    const RID floor = floor_plane();
    Dictionary ray_data;
    ray_data["length"] = 1.5f;
    ray_data["slips_on_slope"] = false;
    const RID ray = shape(PS::SHAPE_RAY, ray_data);
    const RID stander = ps->body_create(PS::BODY_MODE_RIGID, false);
    ps->body_add_shape(stander, ray, Transform(Basis(Vector3(1, 0, 0), Math_PI / 2), Vector3()), false);
    ps->body_set_state(stander, PS::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0, 3, 0)));
    ps->body_set_max_contacts_reported(stander, 2);
    ps->body_set_space(stander, space);
    run(3.0f);
    // Hits shallower than 0.01 do not push: the body settles within that of the ray's length.
    EXPECT_NEAR(origin_of(stander).y, 1.5f, 0.015f);
    EXPECT_LT(((Vector3)ps->body_get_state(stander, PS::BODY_STATE_LINEAR_VELOCITY)).length(), 0.05f);
    PhysicsDirectBodyState *state = ps->body_get_direct_state(stander);
    ASSERT_GE(state->get_contact_count(), 1);
    EXPECT_EQ(state->get_contact_collider(0), floor);

    // Scaled along the ray's axis (the body's Y), the ray is twice as long.
    ps->body_set_state(stander, PS::BODY_STATE_TRANSFORM, Transform(Basis().scaled(Vector3(1, 2, 1)), Vector3(0, 4, 0)));
    run(3.0f);
    EXPECT_NEAR(origin_of(stander).y, 3.0f, 0.02f);
}

TEST_F(BulletRayBodyTest, PlanesNeedANormal) {
    const RID plane = shape(PS::SHAPE_PLANE, Plane(0, 1, 0, 2));
    ReportCounter reports;
    ps->shape_set_data(plane, Plane(0, 0, 0, 1));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ((Plane)ps->shape_get_data(plane), Plane(0, 1, 0, 2));
    // A plane body made before any data stands nothing up, and holds no broken normal.
    const RID fresh = body(PS::BODY_MODE_STATIC, ps->shape_create(PS::SHAPE_PLANE), Vector3());
    const RID ball = body(PS::BODY_MODE_RIGID, shape(PS::SHAPE_SPHERE, 0.5f), Vector3(0, 1, 0));
    run(1.0f);
    EXPECT_LT(origin_of(ball).y, -1.0f);
    EXPECT_TRUE(std::isfinite(origin_of(ball).y));
    (void)fresh;
}

TEST_F(BulletRayBodyTest, ASpaceWhoseWorldCannotBeMadeIsNotHandedOut) {
    void *(*kept)(size_t) = SpaceBullet::allocate_world;
    SpaceBullet::allocate_world = [](size_t) -> void * { return nullptr; };
    ReportCounter reports;
    const RID failed = ps->space_create();
    SpaceBullet::allocate_world = kept;
    EXPECT_FALSE(failed.is_valid());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Out of memory.");
    EXPECT_EQ(reports.last().function, "create_empty_world");
    EXPECT_TRUE(ps->space_create().is_valid());
}

// The faces of a cube of half size p_half, two triangles a side.
PoolVector3Array cube_faces(float p_half) {
    const float h = p_half;
    const Vector3 c[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                          {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    const int sides[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    PoolVector3Array faces;
    for (const auto &q : sides) {
        for (int i : {q[0], q[1], q[2], q[0], q[2], q[3]}) {
            faces.push_back(c[i]);
        }
    }
    return faces;
}

// Unit tiles whose tops are y = 0 meet at the seam x = 0: two static boxes, or two static bodies
// of a cube's mesh (as a grid of tiles builds them). A box of 0.5 (or a ball of 0.5) 0.1 above
// the seam, falling fast, sinks in one step deeper than its half width, by which it overlaps each
// tile less sideways than downward: the tiles must hold it on their tops, as one floor would, not
// push it apart sideways from both sides at once and let it through. Every step stays shorter than
// the tile is thick, and the body never passes wholly below the tops.
TEST_F(BulletPhysicsServerTest, AFastBodyLandingOnTheSeamBetweenTwoTilesStaysOnTop) {
    const RID box_tile = shape(PS::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f));
    const RID mesh_tile = shape(PS::SHAPE_CONCAVE_POLYGON, cube_faces(0.5f));
    const RID box = shape(PS::SHAPE_BOX, Vector3(0.25f, 0.25f, 0.25f));
    const RID ball = shape(PS::SHAPE_SPHERE, 0.25f);
    struct Case {
        bool mesh;
        bool ball;
        float speed; // a step of 1/60 s carries the body speed / 60 down: 0.1 to the tops, the rest in
    };
    const Case cases[] = {{false, false, 24}, {false, false, 36}, {false, false, 54}, {false, true, 36},
                          {true, false, 24},  {true, false, 45},  {true, true, 36}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mesh ? "mesh tiles, " : "box tiles, ") << (c.ball ? "ball" : "box")
                                        << " at " << c.speed);
        const RID tile = c.mesh ? mesh_tile : box_tile;
        const RID left = body(PS::BODY_MODE_STATIC, tile, Vector3(-0.5f, -0.5f, 0));
        const RID right = body(PS::BODY_MODE_STATIC, tile, Vector3(0.5f, -0.5f, 0));
        const RID b = body(PS::BODY_MODE_RIGID, c.ball ? ball : box, Vector3(0, 0.35f, 0));
        ps->body_set_state(b, PS::BODY_STATE_LINEAR_VELOCITY, Vector3(0, -c.speed, 0));
        run(1.0f);
        // At rest on the tops above the seam, sunk at most Bullet's margin.
        const Vector3 at = origin_of(b);
        EXPECT_NEAR(at.y, 0.25f, 0.01f);
        EXPECT_NEAR(at.x, 0.0f, 0.05f);
        EXPECT_NEAR(at.z, 0.0f, 0.05f);
        const Transform xform = ps->body_get_state(b, PS::BODY_STATE_TRANSFORM);
        if (!c.ball) {
            EXPECT_GT(xform.basis.get_axis(1).y, 0.999f); // upright, not propped on a corner
        }
        ps->free(b);
        ps->free(left);
        ps->free(right);
    }
}

// A trimesh floor of two triangles whose shared edge (the seam) runs along x = z.
class BulletSmoothTrimeshTest : public BulletPhysicsServerTest {
protected:
    ProjectSettings *own_settings = nullptr;

    void SetUp() override {
        if (!ProjectSettings::get_singleton()) {
            own_settings = memnew(ProjectSettings);
        }
        BulletPhysicsServerTest::SetUp();
        ps->area_set_param(space, PS::AREA_PARAM_LINEAR_DAMP, 0.0f);
        ps->area_set_param(space, PS::AREA_PARAM_ANGULAR_DAMP, 0.0f);
    }
    void TearDown() override {
        ProjectSettings::get_singleton()->set_setting("physics/3d/smooth_trimesh_collision", false);
        BulletPhysicsServerTest::TearDown();
        if (own_settings) {
            memdelete(own_settings);
        }
    }

    // The faces are wound clockwise seen from above, as the engine's front faces are.
    RID seamed_floor(bool p_smooth) {
        ProjectSettings::get_singleton()->set_setting("physics/3d/smooth_trimesh_collision", p_smooth);
        PoolVector3Array faces;
        for (const Vector3 &v : {Vector3(-10, 0, -10), Vector3(10, 0, -10), Vector3(10, 0, 10), Vector3(-10, 0, -10),
                                 Vector3(10, 0, 10), Vector3(-10, 0, 10)}) {
            faces.push_back(v);
        }
        return body(PS::BODY_MODE_STATIC, shape(PS::SHAPE_CONCAVE_POLYGON, faces), Vector3());
    }

    struct Slide {
        float lowest = 1e9f, highest = -1e9f; // the ball's centre
        float slowest = 1e9f;                  // along x
        bool crossed = false;
    };
    // A frictionless ball of radius 0.5 resting on the floor slides along +x at 8 units a second
    // over z = 0, from x = -3 across the seam at x = 0 to x = 3. Nothing slows it or lifts it: the
    // floor is flat, and there is no damping.
    Slide slide() {
        const RID ball = body(PS::BODY_MODE_RIGID, shape(PS::SHAPE_SPHERE, 0.5f), Vector3(-3, 0.5f, 0));
        ps->body_set_param(ball, PS::BODY_PARAM_FRICTION, 0.0f);
        ps->body_set_state(ball, PS::BODY_STATE_LINEAR_VELOCITY, Vector3(8, 0, 0));
        Slide r;
        for (int i = 0; i < 45; i++) {
            run(1.0f / 60.0f);
            const Vector3 at = origin_of(ball);
            const Vector3 v = ps->body_get_state(ball, PS::BODY_STATE_LINEAR_VELOCITY);
            r.lowest = MIN(r.lowest, at.y);
            r.highest = MAX(r.highest, at.y);
            r.slowest = MIN(r.slowest, v.x);
            r.crossed = r.crossed || at.x > 1;
        }
        return r;
    }
};

TEST_F(BulletSmoothTrimeshTest, ABallSlidesOverTheSeamOfASmoothedFloorWithoutABump) {
    seamed_floor(true);
    const Slide r = slide();
    ASSERT_TRUE(r.crossed);
    EXPECT_NEAR(r.lowest, 0.5f, 0.001f);
    EXPECT_NEAR(r.highest, 0.5f, 0.001f);
    EXPECT_NEAR(r.slowest, 8.0f, 0.01f);
}

TEST_F(BulletSmoothTrimeshTest, WithoutTheSettingTheSeamsEdgeKicksTheBallUp) {
    // Near the seam the other triangle's edge is touched with a normal leaning against the motion.
    seamed_floor(false);
    const Slide r = slide();
    ASSERT_TRUE(r.crossed);
    EXPECT_GT(r.highest, 0.505f);
    EXPECT_LT(r.slowest, 7.99f);
}

} // namespace
