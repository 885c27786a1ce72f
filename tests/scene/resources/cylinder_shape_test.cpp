/*
 * Compares the cylinder's own results with what the physics server holds for it, then checks the
 * outline it draws for debugging.
 */
#include "scene/resources/cylinder_shape.h"

#include <gtest/gtest.h>

#include "servers/physics_server.h"
#include "tests/scene/scene_test_utils.h"

namespace {

TEST(CylinderShapeTest, SendsRadiusAndHeightAndDrawsRimsAndUprights) {
    Ref<CylinderShape> cylinder;
    cylinder.instance();
    const RID rid = cylinder->get_rid();
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_type(rid), PhysicsServer::SHAPE_CYLINDER);
    Dictionary data = PhysicsServer::get_singleton()->shape_get_data(rid);
    EXPECT_EQ(data["radius"], Variant(1.0));
    EXPECT_EQ(data["height"], Variant(2.0));

    cylinder->set_radius(3);
    data = PhysicsServer::get_singleton()->shape_get_data(rid);
    EXPECT_EQ(data["radius"], Variant(3.0));
    // With radius 1 and height 2 the farthest point is a rim, at sqrt(1 + 1).
    cylinder->set_radius(1);

    EXPECT_FLOAT_EQ(cylinder->get_enclosing_radius(), 1.4142135f);
    Vector<Vector3> lines = cylinder->get_debug_mesh_lines();
    // 360 one-degree steps with a segment on both rims give 1440 points, and four uprights add 8.
    ASSERT_EQ(lines.size(), 1448);
    EXPECT_EQ(lines[0], Vector3(0, 1, 1));
    EXPECT_EQ(lines[4], Vector3(0, 1, 1)); // the upright at 0 degrees
    EXPECT_EQ(lines[5], Vector3(0, -1, 1));
}

} // namespace
