/*
 * Checks that a convex polygon shape keeps its points, sends them to the physics server when they
 * are set, and derives its radius and debug lines from them. The first test goes through the class
 * registry and the property system, the second through the typed setter. Signals end up in the
 * shared event log, which is cleared before the step under test.
 */
#include "scene/resources/convex_polygon_shape.h"

#include <gtest/gtest.h>

#include "servers/physics_server.h"

#include "tests/scene/scene_test_utils.h"

namespace {

// Bits 0, 1 and 2 of the index choose the sign of x, y and z, so the 8 indices give the 8
// different corners; i = 5 gives (1, -1, 1).
PoolVector<Vector3> cube_corners() {
    PoolVector<Vector3> points;
    for (int i = 0; i < 8; i++) {
        points.push_back(Vector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
    }
    return points;
}

TEST(ConvexPolygonShapeTest, PointsAreKeptAndSentOnEverySet) {
    Object *made = ClassDB::instance("ConvexPolygonShape");
    ASSERT_NE(made, nullptr);
    Ref<ConvexPolygonShape> shape(Object::cast_to<ConvexPolygonShape>(made));
    EXPECT_EQ(ClassDB::get_parent_class("ConvexPolygonShape"), StringName("Shape"));
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_type(shape->get_rid()), PhysicsServer::SHAPE_CONVEX_POLYGON);
    EXPECT_EQ(shape->get_points().size(), 0);
    EXPECT_EQ(shape->get_margin(), 0.04f);
    EXPECT_EQ(shape->get_enclosing_radius(), 0.0f);

    // The property takes a script Array and stores the pool array it converts to.
    Array points;
    ASSERT_EQ(points.push_back(Vector3(0, 0, 3)), OK);
    ASSERT_EQ(points.push_back(Vector3(4, 0, 0)), OK);
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(shape.ptr(), "changed", "changed");
    event_log().clear();
    shape->set("points", points);
    EXPECT_EQ(event_log().filtered("changed").size(), 1u);
    ASSERT_EQ(shape->get_points().size(), 2);
    EXPECT_EQ(shape->get_points()[1], Vector3(4, 0, 0));
    // The farthest point from the origin counts: the larger of 3 and 4.
    EXPECT_EQ(shape->get_enclosing_radius(), 4.0f);
    const PoolVector<Vector3> sent = PhysicsServer::get_singleton()->shape_get_data(shape->get_rid());
    EXPECT_EQ(sent.size(), 2);
    memdelete(logger);
}

TEST(ConvexPolygonShapeTest, DebugLinesAreTheHullEdgesAndNoneForThreePoints) {
    Ref<ConvexPolygonShape> shape;
    shape.instance();
    PoolVector<Vector3> three;
    three.push_back(Vector3());
    three.push_back(Vector3(1, 0, 0));
    three.push_back(Vector3(0, 1, 0));
    shape->set_points(three);
    EXPECT_TRUE(shape->get_debug_mesh_lines().empty());

    shape->set_points(cube_corners());
    const Vector<Vector3> lines = shape->get_debug_mesh_lines();
    // A cube's hull: twelve edges, each joining two corners that differ in one coordinate.
    ASSERT_EQ(lines.size(), 24);
    for (int i = 0; i < lines.size(); i += 2) {
        const Vector3 d = (lines[i] - lines[i + 1]).abs();
        // The sides are 2 long, so a true edge sums to 2. A face diagonal would give 4 and a space
        // diagonal 6.
        EXPECT_EQ(d.x + d.y + d.z, 2.0f) << i;
    }
    EXPECT_FLOAT_EQ(shape->get_enclosing_radius(), Math::sqrt(3.0f));
}

} // namespace
