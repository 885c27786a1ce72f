/*
 * Checks that the 3D ray shape sends its length and slope flag to the physics server, signals each
 * setter once, and builds its debug line and radius from the length.
 */
#include "scene/resources/ray_shape.h"

#include <gtest/gtest.h>

#include "servers/physics_server.h"
#include "tests/scene/scene_test_utils.h"

namespace {

TEST(RayShapeTest, SendsBothKeysAndDrawsAlongZ) {
    Ref<RayShape> ray;
    ray.instance();
    const RID rid = ray->get_rid();
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_type(rid), PhysicsServer::SHAPE_RAY);
    Dictionary data = PhysicsServer::get_singleton()->shape_get_data(rid);
    EXPECT_EQ(data["length"], Variant(1.0));
    EXPECT_EQ(data["slips_on_slope"], Variant(false));

    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(ray.ptr(), "changed", "changed");
    event_log().clear();
    ray->set_length(5);
    ray->set_slips_on_slope(true);
    EXPECT_EQ(event_log().events.size(), 2u);
    memdelete(logger);
    data = PhysicsServer::get_singleton()->shape_get_data(rid);
    EXPECT_EQ(data["length"], Variant(5.0));
    EXPECT_EQ(data["slips_on_slope"], Variant(true));

    // Two points make one segment, from the origin to the length along +Z: the length of 5 set
    // above gives (0, 0, 5), and the radius is that same length.
    Vector<Vector3> lines = ray->get_debug_mesh_lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], Vector3());
    EXPECT_EQ(lines[1], Vector3(0, 0, 5));
    EXPECT_EQ(ray->get_enclosing_radius(), 5.0f);
}

} // namespace
