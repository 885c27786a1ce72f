/*
 * Checks what 3D and 2D shape resources share: margins, their server-side shape, the debug mesh
 * and class identity. Each test builds its shapes through a Ref and looks at them from outside, by
 * way of the physics server, ClassDB, recorded signals or counted error reports. The event log is
 * shared, so the test that listens for signals empties it just before the step it measures. The
 * last test runs one table of classes through the same checks by name and by pointer marker.
 */
#include "scene/resources/shape.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"

#include "scene/resources/box_shape.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/capsule_shape_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/cylinder_shape.h"
#include "scene/resources/height_map_shape.h"
#include "scene/resources/line_shape_2d.h"
#include "scene/resources/plane_shape.h"
#include "scene/resources/ray_shape.h"
#include "scene/resources/texture.h"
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
    // The log outlives a single test, so old entries must go before the call whose silence is
    // checked below.
    event_log().clear();
    sphere->set_margin(20); // outside the hint: stored and sent
    EXPECT_TRUE(event_log().events.empty());
    memdelete(logger);
    EXPECT_EQ(sphere->get_margin(), 20.0f);
}

TEST(ShapeTest, SavedAsShapeFilesAndFreedWithTheLastReference) {
    // Declared outside the block so that the id is still at hand after the sphere and its only Ref
    // are gone.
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

    // The counter has to exist before the lookup below, or the report that lookup raises would not
    // be counted.
    ReportCounter reports;
    // The server no longer knows the id, so it raises one report and answers SHAPE_CUSTOM as its
    // fallback, where the same call gave SHAPE_SPHERE inside the block.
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
    // Each edge has its own two end points and corners are not shared: 12 * 2 = 24.
    EXPECT_EQ(mesh->surface_get_array_len(0), 24); // twelve edges
    EXPECT_EQ(mesh->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));

    // Extents are half sizes: 2 on an axis runs from -2 to 2, which gives the box of size 4
    // expected below.
    box->set_extents(Vector3(2, 2, 2));
    Ref<ArrayMesh> rebuilt = box->get_debug_mesh();
    // The first mesh is still held by its Ref here, so its address cannot be reused and the
    // inequality really means a new object.
    EXPECT_NE(rebuilt, mesh);
    EXPECT_EQ(rebuilt->get_aabb(), AABB(Vector3(-2, -2, -2), Vector3(4, 4, 4)));
}

// Scripts and the loaders test classes by name and by marker: each shape answers for its own class,
// its base shape class and the resource chain, and for nothing beside it.
TEST(ShapeTest, EachShapeAnswersTheClassTestsOfItsOwnChain) {
    struct Case {
        const char *name;
        const char *base;
        // The class's static pointer, which is_class_ptr compares by address, whereas the names
        // above are compared as text.
        void *marker;
    };
    const Case cases[] = {
            {"BoxShape", "Shape", BoxShape::get_class_ptr_static()},
            {"CapsuleShape", "Shape", CapsuleShape::get_class_ptr_static()},
            {"ConcavePolygonShape", "Shape", ConcavePolygonShape::get_class_ptr_static()},
            {"ConvexPolygonShape", "Shape", ConvexPolygonShape::get_class_ptr_static()},
            {"CylinderShape", "Shape", CylinderShape::get_class_ptr_static()},
            {"HeightMapShape", "Shape", HeightMapShape::get_class_ptr_static()},
            {"PlaneShape", "Shape", PlaneShape::get_class_ptr_static()},
            {"RayShape", "Shape", RayShape::get_class_ptr_static()},
            {"SphereShape", "Shape", SphereShape::get_class_ptr_static()},
            {"CapsuleShape2D", "Shape2D", CapsuleShape2D::get_class_ptr_static()},
            {"CircleShape2D", "Shape2D", CircleShape2D::get_class_ptr_static()},
            {"ConcavePolygonShape2D", "Shape2D", ConcavePolygonShape2D::get_class_ptr_static()},
            {"ConvexPolygonShape2D", "Shape2D", ConvexPolygonShape2D::get_class_ptr_static()},
            {"LineShape2D", "Shape2D", LineShape2D::get_class_ptr_static()},
    };
    for (const Case &c : cases) {
        // The class is created by name, as a loader would do it, and the Ref takes over the new
        // object so that it is released at the end of each round.
        Ref<Resource> shape(Object::cast_to<Resource>(ClassDB::instance(c.name)));
        ASSERT_TRUE(shape.is_valid()) << c.name;
        for (const char *name : {c.name, c.base, "Resource", "Reference", "Object"}) {
            EXPECT_TRUE(shape->is_class(name)) << c.name << " as " << name;
        }
        // Wrapping in String compares the characters; comparing two char pointers would compare
        // addresses.
        const bool is_3d = String(c.base) == "Shape";
        EXPECT_FALSE(shape->is_class(is_3d ? "Shape2D" : "Shape")) << c.name;
        EXPECT_FALSE(shape->is_class("")) << c.name;
        // Names are case-sensitive: "boxshape" must not match BoxShape.
        EXPECT_FALSE(shape->is_class(String(c.name).to_lower())) << c.name;

        void *const base_marker = is_3d ? Shape::get_class_ptr_static() : Shape2D::get_class_ptr_static();
        for (void *marker : {c.marker, base_marker, Resource::get_class_ptr_static(),
                             Reference::get_class_ptr_static(), Object::get_class_ptr_static()}) {
            EXPECT_TRUE(shape->is_class_ptr(marker)) << c.name;
        }
        // The 3D and 2D bases are separate branches, so the marker of the other one must be
        // refused.
        EXPECT_FALSE(shape->is_class_ptr(is_3d ? Shape2D::get_class_ptr_static() : Shape::get_class_ptr_static()))
                << c.name;
        // A resource class outside the shape's chain: having Resource in common must not be enough
        // to match.
        EXPECT_FALSE(shape->is_class_ptr(Texture::get_class_ptr_static())) << c.name;
    }
}

} // namespace
