#include "scene/resources/plane_shape.h"

#include <gtest/gtest.h>

#include "servers/physics_server.h"
#include "tests/scene/scene_test_utils.h"

namespace {

TEST(PlaneShapeTest, SendsThePlaneAndDrawsASquareWithItsNormal) {
    Ref<PlaneShape> plane;
    plane.instance();
    const RID rid = plane->get_rid();
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_type(rid), PhysicsServer::SHAPE_PLANE);
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_data(rid), Variant(Plane(0, 1, 0, 0)));

    plane->set_plane(Plane(0, 1, 0, 2));
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_data(rid), Variant(Plane(0, 1, 0, 2)));
    // u = (1, 0, 0), v = n x u = (0, 0, -1); centre (0, 2, 0).
    const Vector3 p0(10, 2, -10), p1(10, 2, 10), p2(-10, 2, 10), p3(-10, 2, -10);
    const Vector3 expected[10] = {p0, p1, p1, p2, p2, p3, p3, p0, Vector3(0, 2, 0), Vector3(0, 5, 0)};
    Vector<Vector3> lines = plane->get_debug_mesh_lines();
    ASSERT_EQ(lines.size(), 10);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(lines[i], expected[i]) << "point " << i;
    }

    // A normal along x takes y as the auxiliary axis: u = (0, 1, 0), v = (0, 0, 1).
    plane->set_plane(Plane(1, 0, 0, 0));
    lines = plane->get_debug_mesh_lines();
    EXPECT_EQ(lines[0], Vector3(0, 10, 10));

    // A zero normal collapses the square onto x and the normal segment to the origin.
    plane->set_plane(Plane(0, 0, 0, 0));
    lines = plane->get_debug_mesh_lines();
    EXPECT_EQ(lines[0], Vector3(10, 0, 0));
    EXPECT_EQ(lines[4], Vector3(-10, 0, 0));
    EXPECT_EQ(lines[8], Vector3());
    EXPECT_EQ(lines[9], Vector3());
}

} // namespace
