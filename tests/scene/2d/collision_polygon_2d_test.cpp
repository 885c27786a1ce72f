/*
 * Checks how an outline becomes physics shapes on the parent body. In the default build mode it is
 * split into convex parts, in segment mode it becomes one concave shape made of edges, and both
 * kinds sit under a single shape owner that outlives changes of the outline. The last test runs
 * the physics to show that a body built this way holds another one up.
 */
#include "scene/2d/collision_polygon_2d.h"

#include <gtest/gtest.h>

#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "tests/scene/2d/physics_2d_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Lets the tests write an outline as a braced list, keeping the order of the points, which decides
// the edges.
Vector<Vector2> points(std::initializer_list<Vector2> p_points) {
    Vector<Vector2> out;
    for (const Vector2 &p : p_points) {
        out.push_back(p);
    }
    return out;
}

class CollisionPolygon2DTest : public Physics2DTreeTest {};

TEST_F(CollisionPolygon2DTest, SolidsAreConvexPartsOfOneOwner) {
    StaticBody2D *body = memnew(StaticBody2D);
    CollisionPolygon2D *polygon = memnew(CollisionPolygon2D);
    polygon->set_polygon(points({Vector2(0, 0), Vector2(10, 0), Vector2(10, 10), Vector2(0, 10)}));
    body->add_child(polygon);
    const uint32_t owner = body->shape_find_owner(0);
    EXPECT_EQ(body->shape_owner_get_owner(owner), polygon);
    ASSERT_EQ(body->shape_owner_get_shape_count(owner), 1); // a square is one convex part
    EXPECT_TRUE(Object::cast_to<ConvexPolygonShape2D>(body->shape_owner_get_shape(owner, 0).ptr()));

    // An L shape: several parts with consecutive server indices.
    polygon->set_polygon(points({Vector2(0, 0), Vector2(20, 0), Vector2(20, 10), Vector2(10, 10), Vector2(10, 20),
                                 Vector2(0, 20)}));
    // The owner id found for the square is still used here: a new outline replaces the shapes, not
    // the owner. Only a lower bound is checked, as the L can be split in more than one way.
    const int count = body->shape_owner_get_shape_count(owner);
    EXPECT_GE(count, 2);
    for (int i = 0; i < count; i++) {
        // The indices start at 0 because the body has no other owner.
        EXPECT_EQ(body->shape_owner_get_shape_index(owner, i), i);
    }
    EXPECT_EQ(Physics2DServer::get_singleton()->body_get_shape_count(body->get_rid()), count);
    memdelete(body);
}

TEST_F(CollisionPolygon2DTest, SegmentsCloseTheOutline) {
    StaticBody2D *body = memnew(StaticBody2D);
    CollisionPolygon2D *polygon = memnew(CollisionPolygon2D);
    polygon->set_build_mode(CollisionPolygon2D::BUILD_SEGMENTS);
    const Vector2 a(0, 0), b(10, 0), c(0, 10);
    polygon->set_polygon(points({a, b, c}));
    body->add_child(polygon);
    const uint32_t owner = body->shape_find_owner(0);
    ASSERT_EQ(body->shape_owner_get_shape_count(owner), 1);
    Ref<ConcavePolygonShape2D> concave = body->shape_owner_get_shape(owner, 0);
    ASSERT_TRUE(concave.is_valid());
    const PoolVector<Vector2> segments = concave->get_segments();
    ASSERT_EQ(segments.size(), 6);
    // Each edge is stored as a pair of end points, so three points give 3 * 2 = 6 entries, the
    // last pair leading from c back to a.
    const Vector2 expected[6] = {a, b, b, c, c, a};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(segments[i], expected[i]);
    }

    polygon->set_polygon(points({a})); // too few points: the owner stays, without shapes
    EXPECT_EQ(body->shape_owner_get_shape_count(owner), 0);
    ReportCounter reports;
    // The valid modes are 0 and 1, so 2 is the first value out of range; it is reported and the
    // earlier mode is kept.
    polygon->set_build_mode(CollisionPolygon2D::BuildMode(2));
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index (int)p_mode = 2 is out of bounds (2 = 2).");
    EXPECT_EQ(polygon->get_build_mode(), CollisionPolygon2D::BUILD_SEGMENTS);
    memdelete(body);
}

TEST_F(CollisionPolygon2DTest, PolygonBodyHoldsAFallingBox) {
    StaticBody2D *ground = memnew(StaticBody2D);
    CollisionPolygon2D *polygon = memnew(CollisionPolygon2D);
    // A slab 200 wide and 20 high; y grows downwards, so its top edge is at y = 100.
    polygon->set_polygon(points({Vector2(-100, 100), Vector2(100, 100), Vector2(100, 120), Vector2(-100, 120)}));
    ground->add_child(polygon);
    root()->add_child(ground);
    RigidBody2D *box = with_rectangle(memnew(RigidBody2D), Vector2(5, 5), Vector2(0, 50));
    root()->add_child(box);
    physics_frames(120);
    // The box reaches 5 below its centre, so it rests at 100 - 5 = 95, having fallen 45 from its
    // start at 50.
    EXPECT_NEAR(box->get_position().y, 95, 1.0); // resting on the polygon's top edge
    memdelete(box);
    memdelete(ground);
}

} // namespace
