/*
 * Checks that a sphere passes its radius to the physics server with one signal per change, and
 * that its debug lines trace three circles.
 */
#include "scene/resources/sphere_shape.h"

#include <gtest/gtest.h>

#include "servers/physics_server.h"
#include "tests/scene/scene_test_utils.h"

namespace {

TEST(SphereShapeTest, SendsItsRadiusAndDrawsThreeGreatCircles) {
    Ref<SphereShape> sphere;
    sphere.instance();
    const RID rid = sphere->get_rid();
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_data(rid), Variant(1.0));
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(sphere.ptr(), "changed", "changed");
    event_log().clear();
    sphere->set_radius(2);
    EXPECT_EQ(event_log().events.size(), 1u);
    memdelete(logger);
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_data(rid), Variant(2.0));

    sphere->set_radius(1);
    Vector<Vector3> lines = sphere->get_debug_mesh_lines();
    // Angles 0 to 360 inclusive give 361 steps, each adding a two-point segment to all three
    // circles: 361 * 6 = 2166.
    ASSERT_EQ(lines.size(), 2166);
    // The first step runs from 0 to 1 degree: sin is 0.017452406 and cos 0.9998477 at radius 1.
    const Vector3 first[6] = {{0, 0, 1}, {0.017452406f, 0, 0.9998477f}, {0, 0, 1},
                              {0, 0.017452406f, 0.9998477f}, {0, 1, 0}, {0.017452406f, 0.9998477f, 0}};
    for (int i = 0; i < 6; i++) {
        EXPECT_NEAR(lines[i].distance_to(first[i]), 0, 1e-6) << "point " << i;
    }
    EXPECT_EQ(sphere->get_enclosing_radius(), 1.0f);
}

} // namespace
