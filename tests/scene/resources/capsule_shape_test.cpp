#include "scene/resources/capsule_shape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "servers/physics_server.h"
#include "tests/scene/scene_test_utils.h"

namespace {

TEST(CapsuleShapeTest, SendsRadiusAndHeightAsADictionary) {
    Ref<CapsuleShape> capsule;
    capsule.instance();
    const RID rid = capsule->get_rid();
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_type(rid), PhysicsServer::SHAPE_CAPSULE);
    Dictionary data = PhysicsServer::get_singleton()->shape_get_data(rid);
    EXPECT_EQ(data["radius"], Variant(1.0));
    EXPECT_EQ(data["height"], Variant(1.0));

    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(capsule.ptr(), "changed", "changed");
    event_log().clear();
    capsule->set_radius(1);
    capsule->set_height(3);
    EXPECT_EQ(event_log().events.size(), 2u);
    memdelete(logger);
    data = PhysicsServer::get_singleton()->shape_get_data(rid);
    EXPECT_EQ(data["height"], Variant(3.0));
    EXPECT_EQ(capsule->get_enclosing_radius(), 2.5f);
}

TEST(CapsuleShapeTest, DebugLines) {
    Ref<CapsuleShape> capsule;
    capsule.instance();
    capsule->set_height(2); // h = 1
    // Per degree two ring segments and two outline segments, plus four side lines:
    // 360 * 8 + 4 * 2 points.
    Vector<Vector3> lines = capsule->get_debug_mesh_lines();
    ASSERT_EQ(lines.size(), 2888);
    EXPECT_EQ(lines[0], Vector3(0, 1, 1));
    EXPECT_NEAR(lines[1].x, 0.017452406, 1e-7);
    EXPECT_NEAR(lines[1].y, 0.9998477, 1e-7);
    EXPECT_EQ(lines[1].z, 1.0f);
    // i = 0: upper ring, lower ring, the side line at the top, then the two outline segments.
    EXPECT_EQ(lines[4], Vector3(0, 1, 1));
    EXPECT_EQ(lines[5], Vector3(0, 1, -1));
    EXPECT_EQ(lines[6], Vector3(0, 1, 1)); // YZ outline from (0, r c, r s + h)
    EXPECT_EQ(lines[8], Vector3(1, 0, 1)); // XZ outline from (r c, 0, r s + h)

    // Radius 0: every point on the axis at either cap centre.
    capsule->set_radius(0);
    lines = capsule->get_debug_mesh_lines();
    ASSERT_EQ(lines.size(), 2888);
    for (int i = 0; i < lines.size(); i++) {
        const Vector3 p = lines[i];
        ASSERT_EQ(p.x, 0.0f);
        ASSERT_EQ(p.y, 0.0f);
        ASSERT_EQ(std::abs(p.z), 1.0f);
    }
}

} // namespace
