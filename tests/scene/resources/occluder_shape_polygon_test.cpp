/*
 * Checks the outline that OccluderShapePolygon hands to the visual server against the points it
 * keeps for itself. The getters return the points as they were set, while the server receives a
 * cleaned convex hull, sorted by angle, with hole vertices appended. The tests change a shape and
 * then look up its record on the server through the shape's RID, so they cover both the clean-up
 * and the sending. The server data is read directly, which requires VisualComponents::scene to be
 * set up first.
 */
#include "scene/resources/occluder_shape_polygon.h"

#include <gtest/gtest.h>

#include <vector>

#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Gives the mesh the server holds for the shape at this moment. A missing record fails the test,
// and the static empty mesh then gives the returned reference something valid to refer to.
const VisualServer::OccluderMeshData &sent(const Ref<OccluderShapePolygon> &p_shape) {
    static const VisualServer::OccluderMeshData none;
    const VisualServerScene::OccluderResource *record =
        VisualComponents::scene->occluder_resource_owner.get(p_shape->get_rid());
    EXPECT_NE(record, nullptr);
    return record ? record->mesh : none;
}

PoolVector<Vector2> points(std::initializer_list<Vector2> p_points) {
    PoolVector<Vector2> pool;
    for (const Vector2 &p : p_points) {
        pool.push_back(p);
    }
    return pool;
}

// The outline is two-dimensional, so the expected server vertices have z = 0. The ASSERT returns
// from this helper only; the calling test goes on.
void expect_vertices(const VisualServer::OccluderMeshData &p_mesh, std::initializer_list<Vector2> p_expected) {
    ASSERT_EQ(p_mesh.vertices.size(), int(p_expected.size()));
    int i = 0;
    for (const Vector2 &e : p_expected) {
        EXPECT_EQ(p_mesh.vertices[i], Vector3(e.x, e.y, 0)) << i;
        i++;
    }
}

// The default square after clean-up: by angle around its centre, descending.
const std::initializer_list<Vector2> clean_square = {Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1), Vector2(-1, -1)};

TEST(OccluderShapePolygonTest, NewShapeSendsTheTwoWaySquare) {
    Ref<OccluderShapePolygon> shape;
    shape.instance();
    EXPECT_TRUE(shape->is_two_way());
    EXPECT_EQ(shape->get_polygon_points().size(), 4);
    EXPECT_EQ(shape->get_polygon_points()[0], Vector2(1, -1)); // as set
    EXPECT_EQ(shape->get_hole_points().size(), 0);
    EXPECT_EQ(VisualComponents::scene->occluder_resource_owner.get(shape->get_rid())->type, 2);

    const VisualServer::OccluderMeshData &mesh = sent(shape);
    ASSERT_EQ(mesh.faces.size(), 1);
    // The plane passes through the origin with its normal along -Z, so the vertices at z = 0 all
    // lie on it.
    EXPECT_EQ(mesh.faces[0].plane, Plane(Vector3(0, 0, -1), 0));
    EXPECT_EQ(mesh.faces[0].indices.size(), 4);
    for (int i = 0; i < mesh.faces[0].indices.size(); i++) {
        EXPECT_EQ(mesh.faces[0].indices[i], uint32_t(i));
    }
    EXPECT_TRUE(mesh.faces[0].two_way);
    EXPECT_TRUE(mesh.faces[0].holes.empty());
    // Around the centre (0, 0) the corners lie at 135, 45, -45 and -135 degrees, which is the
    // descending order expected here.
    expect_vertices(mesh, clean_square);

    EXPECT_EQ(shape->get_base_extension(), "occ");
    EXPECT_EQ(shape->get_save_class(), "OccluderShapePolygon");
    EXPECT_EQ(ClassDB::get_parent_class("OccluderShapePolygon"), StringName("OccluderShape"));
    Transform placed;
    placed.origin = Vector3(4, 5, 6);
    // The placement is moved to (4, 5, 6), yet the returned transform is the identity and the
    // vertices stay put: recentring does nothing for a polygon.
    EXPECT_EQ(shape->recenter_shape(placed, placed, 1.0f), Transform());
    expect_vertices(sent(shape), clean_square);
}

// The getter and the server may differ: the shape keeps the outline as given, and the server gets
// its hull, or nothing new when there are too few points.
TEST(OccluderShapePolygonTest, ConcaveOutlinesBecomeTheirHullAndShortOnesAreNotSent) {
    Ref<OccluderShapePolygon> shape;
    shape.instance();
    const PoolVector<Vector2> dented =
        points({Vector2(-2, -2), Vector2(2, -2), Vector2(2, 2), Vector2(0, 1), Vector2(-2, 2)});
    shape->set_polygon_points(dented);
    // (0, 1) lies below the top edge at y = 2, so the hull drops it: 5 points are stored and 4 are
    // sent.
    EXPECT_EQ(shape->get_polygon_points().size(), 5);
    expect_vertices(sent(shape), {Vector2(-2, 2), Vector2(2, 2), Vector2(2, -2), Vector2(-2, -2)});
    EXPECT_EQ(sent(shape).faces[0].indices.size(), 4);

    shape->set_polygon_points(points({Vector2(0, 0), Vector2(1, 1)}));
    // The two points are stored although they cannot form a face, so from here the getter and the
    // server hold different outlines.
    EXPECT_EQ(shape->get_polygon_points().size(), 2);
    expect_vertices(sent(shape), {Vector2(-2, 2), Vector2(2, 2), Vector2(2, -2), Vector2(-2, -2)}); // kept
}

TEST(OccluderShapePolygonTest, HoleVerticesFollowThePolygonsAndTwoWayResends) {
    Ref<OccluderShapePolygon> shape;
    shape.instance();
    shape->set_hole_points(points({Vector2(-0.5f, -0.5f), Vector2(0.5f, -0.5f), Vector2(0, 0.5f)}));
    EXPECT_EQ(shape->get_hole_points().size(), 3);
    expect_vertices(sent(shape), {Vector2(-1, 1), Vector2(1, 1), Vector2(1, -1), Vector2(-1, -1), Vector2(0, 0.5f),
                                  Vector2(0.5f, -0.5f), Vector2(-0.5f, -0.5f)});
    ASSERT_EQ(sent(shape).faces.size(), 1);
    ASSERT_EQ(sent(shape).faces[0].holes.size(), 1);
    const Vector<uint32_t> &hole = sent(shape).faces[0].holes[0].indices;
    ASSERT_EQ(hole.size(), 3);
    // Polygon and hole share one vertex array. The four polygon corners take 0 to 3, so the hole's
    // three vertices start at 4.
    EXPECT_EQ(hole[0], 4u);
    EXPECT_EQ(hole[1], 5u);
    EXPECT_EQ(hole[2], 6u);

    shape->set_two_way(false);
    EXPECT_FALSE(shape->is_two_way());
    // Changing the flag sends the mesh again as a whole, with all 4 + 3 vertices and the hole
    // still in it.
    EXPECT_FALSE(sent(shape).faces[0].two_way);
    EXPECT_EQ(sent(shape).vertices.size(), 7);
    EXPECT_EQ(sent(shape).faces[0].holes.size(), 1);
}

TEST(OccluderShapePolygonTest, SinglePointEditsAreBoundsChecked) {
    Ref<OccluderShapePolygon> shape;
    shape.instance();
    {
        ReportCounter reports;
        shape->set_polygon_point(10, Vector2(5, 5));
        shape->set_hole_point(0, Vector2(5, 5)); // no hole points yet
        // An index past the end is ignored without a report, and it does not make the list grow.
        EXPECT_EQ(reports.count(), 0);
    }
    EXPECT_EQ(shape->get_hole_points().size(), 0);
    expect_vertices(sent(shape), clean_square);
    {
        ReportCounter reports;
        shape->set_polygon_point(-1, Vector2(5, 5));
        EXPECT_EQ(reports.count(), 1); // the array's own index check
    }
    EXPECT_EQ(shape->get_polygon_points()[3], Vector2(-1, -1));

    // The index refers to the points as set, where [1] is (1, 1), and not to the sorted server
    // order. The outline stays convex, so all four corners are sent.
    shape->set_polygon_point(1, Vector2(3, 3)); // (1, 1) pulled out to (3, 3)
    EXPECT_EQ(shape->get_polygon_points()[1], Vector2(3, 3));
    expect_vertices(sent(shape), {Vector2(-1, 1), Vector2(3, 3), Vector2(1, -1), Vector2(-1, -1)});
}

} // namespace
