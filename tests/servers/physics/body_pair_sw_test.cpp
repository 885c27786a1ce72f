#include "servers/physics/body_pair_sw.h"

#include <gtest/gtest.h>

#include "servers/physics/physics_server_sw.h"
#include "servers/physics/shape_sw.h"
#include "servers/physics/space_sw.h"
#include "tests/servers/physics/physics_server_test_utils.h"

namespace {

// A box that counts how often the separating-axis test projects it: one projection per tested
// axis, so the count tells how many axes a test needed.
class CountingBoxShapeSW : public BoxShapeSW {
public:
    mutable int projections = 0;
    void project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                       float &r_max) const override {
        projections++;
        BoxShapeSW::project_range(p_normal, p_transform, r_min, r_max);
    }
};

// A static unit box (half extents 1) at the origin and a rigid one beside it along the wall's z
// axis. Both are turned 45 degrees about y, so that the axis between them is no world axis and
// their world boxes reach farther than the faces: a pair 0.5 apart along that axis still has
// meeting boxes and goes through the separating-axis test. The pairs are made by hand and never
// stepped, so only their own setup runs.
class BodyPairSWTest : public testing::Test {
protected:
    SpaceSW space;
    CountingBoxShapeSW box;
    BodySW wall;
    BodySW block;
    const Basis turn = Basis(Vector3(0, 1, 0), Math_PI / 4);
    const Vector3 across = turn.xform(Vector3(0, 0, 1));

    void SetUp() override {
        box.set_data(Vector3(1, 1, 1));
        wall.set_mode(PhysicsServer::BODY_MODE_STATIC);
        wall.add_shape(&box);
        wall.set_state(PhysicsServer::BODY_STATE_TRANSFORM, Transform(turn, Vector3()));
        wall.set_space(&space);
        block.add_shape(&box);
        block.set_space(&space);
        place_block(1.99f); // 0.01 deep
    }
    void TearDown() override {
        wall.set_space(nullptr);
        block.set_space(nullptr);
        wall.remove_shape(&box);
        block.remove_shape(&box);
    }
    void place_block(float p_distance) {
        block.set_state(PhysicsServer::BODY_STATE_TRANSFORM, Transform(turn, across * p_distance));
    }
};

TEST_F(BodyPairSWTest, KeepsTheAxisOfCollisionAndTriesItFirstAfterASeparation) {
    BodyPairSW pair(&wall, 0, &block, 0);
    EXPECT_EQ(pair.get_separating_axis(), Vector3());

    ASSERT_TRUE(pair.setup(1.0f / 60.0f));
    const Vector3 axis = pair.get_separating_axis();
    EXPECT_NEAR(Math::abs(axis.dot(across)), 1.0f, 1e-5f);

    // Resting: the next step finds the same axis again.
    ASSERT_TRUE(pair.setup(1.0f / 60.0f));
    EXPECT_EQ(pair.get_separating_axis(), axis);

    // Drawn 0.5 apart: the kept axis alone separates them (both boxes projected once), and
    // a separation does not overwrite it.
    place_block(2.5f);
    box.projections = 0;
    EXPECT_FALSE(pair.setup(1.0f / 60.0f));
    EXPECT_FALSE(pair.is_colliding());
    EXPECT_EQ(box.projections, 2);
    EXPECT_EQ(pair.get_separating_axis(), axis);

    // A pair with nothing kept walks the wall's face axes x and y (both overlap) before z.
    BodyPairSW fresh(&wall, 0, &block, 0);
    box.projections = 0;
    EXPECT_FALSE(fresh.setup(1.0f / 60.0f));
    EXPECT_EQ(box.projections, 6);
    EXPECT_EQ(fresh.get_separating_axis(), Vector3());

    // Back in contact: the contacts are the kept axis's again, and the pair collides.
    place_block(1.99f);
    ASSERT_TRUE(pair.setup(1.0f / 60.0f));
    EXPECT_EQ(pair.get_contact_count(), 4);
    EXPECT_EQ(pair.get_separating_axis(), axis);
}

TEST_F(BodyPairSWTest, ShapesWhoseGrownBoxesDoNotMeetSkipTheSeparatingAxisTest) {
    BodyPairSW pair(&wall, 0, &block, 0);
    ASSERT_TRUE(pair.setup(1.0f / 60.0f));
    const Vector3 axis = pair.get_separating_axis();
    // 4.2 apart along the diagonal the world boxes (half-width 1.414 each in x and z) stand 0.14
    // apart in x and z, more than the two margins of 0.025: no axis is tested, and the kept axis
    // stays.
    place_block(4.2f);
    box.projections = 0;
    EXPECT_FALSE(pair.setup(1.0f / 60.0f));
    EXPECT_FALSE(pair.is_colliding());
    EXPECT_EQ(pair.get_contact_count(), 0);
    EXPECT_EQ(box.projections, 0);
    EXPECT_EQ(pair.get_separating_axis(), axis);
    // 3.9 apart the boxes overlap by 0.07 in x and z while the faces stand 1.9 apart: the test
    // runs, and the kept axis separates them at once.
    place_block(3.9f);
    EXPECT_FALSE(pair.setup(1.0f / 60.0f));
    EXPECT_EQ(box.projections, 2);
}

using BodyPairSWSeamTest = PhysicsServerFixture<PhysicsServerSW>;

// Unit boxes whose tops are y = 0 meet at the seam x = 0. A box of 0.5 (or a ball of 0.5) 0.1
// above the seam (beyond the pairs' speculative reach of 0.05), falling fast, sinks in one step
// deeper than its half width, by which it
// overlaps each static box sideways: they must hold it on their tops, as one floor would, not
// push it apart sideways from both sides at once and let it through. Every speed stays under one
// unit a step, the thickness a step may cross without continuous collision.
TEST_F(BodyPairSWSeamTest, AFastBodyLandingOnTheSeamBetweenTwoStaticBoxesStaysOnTop) {
    const RID tile = shape(PhysicsServer::SHAPE_BOX, Vector3(0.5f, 0.5f, 0.5f));
    body(PhysicsServer::BODY_MODE_STATIC, tile, Vector3(-0.5f, -0.5f, 0));
    body(PhysicsServer::BODY_MODE_STATIC, tile, Vector3(0.5f, -0.5f, 0));
    struct Case {
        bool ball;
        float speed; // a step of 1/60 s carries the body speed / 60 down: 0.1 to the top, the rest in
    };
    const Case cases[] = {{false, 24}, {false, 36}, {false, 54}, {true, 36}};
    const RID box = shape(PhysicsServer::SHAPE_BOX, Vector3(0.25f, 0.25f, 0.25f));
    const RID ball = shape(PhysicsServer::SHAPE_SPHERE, 0.25f);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.ball ? "ball" : "box") << " at " << c.speed);
        const RID b = body(PhysicsServer::BODY_MODE_RIGID, c.ball ? ball : box, Vector3(0, 0.35f, 0));
        ps->body_set_state(b, PhysicsServer::BODY_STATE_LINEAR_VELOCITY, Vector3(0, -c.speed, 0));
        run(1.0f);
        // At rest on the tops, sunk at most the allowed penetration (0.01).
        EXPECT_NEAR(origin_of(b).y, 0.25f - 0.005f, 0.01f);
        EXPECT_NEAR(origin_of(b).x, 0.0f, 0.01f);
        ps->free(b);
    }
}

TEST(BodyPairSWMeshTest, ABallDroppedBesideTheSeamOfAFlatMeshStaysWhereItLands) {
    // Two triangles make a flat 10 x 10 floor; their seam is the diagonal x = z. A ball dropped
    // 0.1 beside it in x must come to rest straight below where it started: on a flat floor
    // nothing pushes sideways (the seam's leaning axis used to walk it 0.005 off).
    PhysicsServerSW *ps = memnew(PhysicsServerSW);
    ps->init();
    const RID space = ps->space_create();
    ps->space_set_active(space, true);
    const RID floor_shape = ps->shape_create(PhysicsServer::SHAPE_CONCAVE_POLYGON);
    PoolVector<Vector3> corners;
    const Vector3 quad[6] = {Vector3(-5, 0, -5), Vector3(5, 0, -5), Vector3(5, 0, 5),
                             Vector3(-5, 0, -5), Vector3(5, 0, 5),  Vector3(-5, 0, 5)};
    for (const Vector3 &v : quad) {
        corners.push_back(v);
    }
    ps->shape_set_data(floor_shape, corners);
    const RID floor = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
    ps->body_add_shape(floor, floor_shape, Transform(), false);
    ps->body_set_space(floor, space);
    const RID ball_shape = ps->shape_create(PhysicsServer::SHAPE_SPHERE);
    ps->shape_set_data(ball_shape, 0.5f);
    const RID ball = ps->body_create(PhysicsServer::BODY_MODE_RIGID, false);
    ps->body_add_shape(ball, ball_shape, Transform(), false);
    ps->body_set_state(ball, PhysicsServer::BODY_STATE_TRANSFORM, Transform(Basis(), Vector3(0.1f, 0.6f, 0)));
    ps->body_set_space(ball, space);
    for (int i = 0; i < 120; i++) {
        ps->flush_queries();
        ps->step(1.0f / 60.0f);
    }
    const Vector3 at = ((Transform)ps->body_get_state(ball, PhysicsServer::BODY_STATE_TRANSFORM)).origin;
    EXPECT_NEAR(at.x, 0.1f, 5e-4f);
    EXPECT_NEAR(at.z, 0.0f, 5e-4f);
    EXPECT_NEAR(at.y, 0.5f, 0.02f);
    ps->finish();
    memdelete(ps);
}

} // namespace
