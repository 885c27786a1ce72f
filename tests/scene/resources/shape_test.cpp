#include "scene/resources/shape.h"

#include <gtest/gtest.h>

#include "scene/resources/box_shape.h"
#include "scene/resources/mesh.h"
#include "scene/resources/sphere_shape.h"
#include "servers/physics_server.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

TEST(ShapeTest, MarginAnnouncesNothing) {
    Ref<SphereShape> sphere;
    sphere.instance();
    EXPECT_FLOAT_EQ(sphere->get_margin(), 0.04f);
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(sphere.ptr(), "changed", "changed");
    event_log().clear();
    sphere->set_margin(20); // outside the hint: stored and sent
    EXPECT_TRUE(event_log().events.empty());
    memdelete(logger);
    EXPECT_EQ(sphere->get_margin(), 20.0f);
}

TEST(ShapeTest, SavedAsShapeFilesAndFreedWithTheLastReference) {
    RID rid;
    {
        Ref<SphereShape> sphere;
        sphere.instance();
        EXPECT_EQ(sphere->get_base_extension(), "shape");
        rid = sphere->get_rid();
        EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_type(rid), PhysicsServer::SHAPE_SPHERE);
    }
    List<String> extensions;
    ClassDB::get_extensions_for_type("BoxShape", &extensions);
    EXPECT_NE(extensions.find("shape"), nullptr);

    ReportCounter reports;
    EXPECT_EQ(PhysicsServer::get_singleton()->shape_get_type(rid), PhysicsServer::SHAPE_CUSTOM);
    EXPECT_EQ(reports.count(), 1);
}

TEST(ShapeTest, TheDebugMeshIsTheLinesAsOneSurfaceUntilTheShapeChanges) {
    Ref<BoxShape> box;
    box.instance();
    Ref<ArrayMesh> mesh = box->get_debug_mesh();
    ASSERT_TRUE(mesh.is_valid());
    EXPECT_EQ(box->get_debug_mesh(), mesh); // kept
    ASSERT_EQ(mesh->get_surface_count(), 1);
    EXPECT_EQ(mesh->surface_get_primitive_type(0), Mesh::PRIMITIVE_LINES);
    EXPECT_EQ(mesh->surface_get_array_len(0), 24); // twelve edges
    EXPECT_EQ(mesh->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));

    box->set_extents(Vector3(2, 2, 2));
    Ref<ArrayMesh> rebuilt = box->get_debug_mesh();
    EXPECT_NE(rebuilt, mesh);
    EXPECT_EQ(rebuilt->get_aabb(), AABB(Vector3(-2, -2, -2), Vector3(4, 4, 4)));
}

} // namespace
