// The script-facing geometry object, called by name as scripts call it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/object/class_db.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The pointers in args lead into the array behind p_args, which lives until the caller's full
// expression ends, so they stay valid for the whole call. A call that is turned down shows in
// error and does not stop the test: the check names the method, and the returned value is handed
// on either way.
Variant call(const char *p_method, std::initializer_list<Variant> p_args = {}) {
    std::vector<const Variant *> args;
    for (const Variant &arg : p_args) {
        args.push_back(&arg);
    }
    Variant::CallError error;
    const Variant ret = _Geometry::get_singleton()->call(p_method, args.data(), (int)args.size(), error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
    return ret;
}

PoolVector2Array pool2(std::initializer_list<Vector2> p_points) {
    PoolVector2Array pool;
    for (const Vector2 &p : p_points) {
        pool.push_back(p);
    }
    return pool;
}

TEST(CoreBindGeometryTest, SegmentsLinesAndClosestPoints) {
    EXPECT_EQ(call("segment_intersects_segment_2d", {Vector2(0, 0), Vector2(2, 0), Vector2(1, -1), Vector2(1, 1)}),
              Variant(Vector2(1, 0)));
    // The second segment starts on the first and goes up, which gives nil. The next check has the
    // same start but goes down and gives (1, 0), so touching with an end counts from one side and
    // not from the other.
    EXPECT_EQ(
        call("segment_intersects_segment_2d", {Vector2(0, 0), Vector2(2, 0), Vector2(1, 0), Vector2(1, 1)}).get_type(),
        Variant::NIL);
    EXPECT_EQ(call("segment_intersects_segment_2d", {Vector2(0, 0), Vector2(2, 0), Vector2(1, 0), Vector2(1, -1)}),
              Variant(Vector2(1, 0)));
    EXPECT_EQ(
        call("segment_intersects_segment_2d", {Vector2(0, 0), Vector2(2, 0), Vector2(1, 0), Vector2(3, 0)}).get_type(),
        Variant::NIL); // collinear
    // The arguments are point, direction, point, direction. Equal directions never meet, so the
    // result is nil and not some far point.
    EXPECT_EQ(call("line_intersects_line_2d", {Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 0)}).get_type(),
              Variant::NIL);
    // The second line starts at (3, 1) and points up, yet the crossing at (3, 0) lies behind that
    // start: lines run both ways from their point.
    EXPECT_EQ(call("line_intersects_line_2d", {Vector2(0, 0), Vector2(1, 0), Vector2(3, 1), Vector2(0, 1)}),
              Variant(Vector2(3, 0)));

    // Both ends coincide, so there is no direction to project on and the one point of the segment
    // is the answer.
    EXPECT_EQ(Vector2(call("get_closest_point_to_segment_2d", {Vector2(5, 1), Vector2(1, 1), Vector2(1, 1)})),
              Vector2(1, 1));
    // Projecting (5, 1) on the X axis gives x = 5, past the end at 2, so the capped form stops at
    // (2, 0) while the uncapped one below keeps (5, 0).
    EXPECT_EQ(Vector2(call("get_closest_point_to_segment_2d", {Vector2(5, 1), Vector2(0, 0), Vector2(2, 0)})),
              Vector2(2, 0));
    EXPECT_EQ(Vector2(call("get_closest_point_to_segment_uncapped_2d", {Vector2(5, 1), Vector2(0, 0), Vector2(2, 0)})),
              Vector2(5, 0));
    const PoolVector2Array closest =
        call("get_closest_points_between_segments_2d", {Vector2(0, 0), Vector2(2, 0), Vector2(1, 1), Vector2(1, 3)});
    ASSERT_EQ(closest.size(), 2);
    // The point on the first segment comes first, then the one on the second, which runs from y =
    // 1 to y = 3 and is nearest at its lower end.
    EXPECT_EQ(closest[0], Vector2(1, 0));
    EXPECT_EQ(closest[1], Vector2(1, 1));

    // A distance equal to the radius still counts as inside.
    EXPECT_TRUE(call("is_point_in_circle", {Vector2(1, 0), Vector2(), 1.0}).booleanize());
    // Both ends lie within the circle, so the segment never reaches the rim; -1 stands for no hit.
    EXPECT_EQ((float)call("segment_intersects_circle", {Vector2(-0.5, 0), Vector2(0.5, 0), Vector2(), 1.0}), -1.0f);
}

TEST(CoreBindGeometryTest, TrianglesSpheresConvexAndNormals) {
    // Up and down have neighbouring values, 24 and 25, while the two opposite directions along Z
    // lie four apart, 12 and 8.
    EXPECT_EQ((int)call("get_uv84_normal_bit", {Vector3(0, 1, 0)}), 24);
    EXPECT_EQ((int)call("get_uv84_normal_bit", {Vector3(0, -1, 0)}), 25);
    EXPECT_EQ((int)call("get_uv84_normal_bit", {Vector3(0, 0, 1)}), 12);
    EXPECT_EQ((int)call("get_uv84_normal_bit", {Vector3(0, 0, -1)}), 8);

    // The triangle lies in the plane z = 5 around the Z axis. A ray from the origin along +Z meets
    // it at (0, 0, 5), the reversed ray has it behind its start, and the segment ending at z = 4
    // stops one unit short.
    const Vector3 a(-1, -1, 5), b(1, -1, 5), c(0, 1, 5);
    EXPECT_EQ(call("ray_intersects_triangle", {Vector3(), Vector3(0, 0, 1), a, b, c}), Variant(Vector3(0, 0, 5)));
    EXPECT_EQ(call("ray_intersects_triangle", {Vector3(), Vector3(0, 0, -1), a, b, c}).get_type(), Variant::NIL);
    EXPECT_EQ(call("segment_intersects_triangle", {Vector3(), Vector3(0, 0, 4), a, b, c}).get_type(), Variant::NIL);

    const PoolVector3Array sphere =
        call("segment_intersects_sphere", {Vector3(-3, 0, 0), Vector3(3, 0, 0), Vector3(), 1.0});
    ASSERT_EQ(sphere.size(), 2);
    // The pair is the entry point and the surface normal there, not entry and exit, which would
    // end in (1, 0, 0). With radius 1 around the origin the two values coincide.
    EXPECT_EQ(sphere[0], Vector3(-1, 0, 0));
    EXPECT_EQ(sphere[1], Vector3(-1, 0, 0));
    // A segment that starts inside only leaves the sphere, and that gives an empty array.
    EXPECT_EQ(PoolVector3Array(call("segment_intersects_sphere", {Vector3(), Vector3(3, 0, 0), Vector3(), 1.0})).size(),
              0);

    // The extents are half sizes: the box reaches from -1 to 1 on each axis, so the segment below
    // enters it at x = -1.
    const Array box = call("build_box_planes", {Vector3(1, 1, 1)});
    ASSERT_EQ(box.size(), 6);
    const PoolVector3Array entry = call("segment_intersects_convex", {Vector3(-3, 0, 0), Vector3(3, 0, 0), box});
    ASSERT_EQ(entry.size(), 2);
    EXPECT_EQ(entry[0], Vector3(-1, 0, 0));
    EXPECT_EQ(entry[1], Vector3(-1, 0, 0));
    EXPECT_EQ(PoolVector3Array(call("segment_intersects_convex", {Vector3(), Vector3(3, 0, 0), box})).size(), 0);

    // The point lies on the edge from (0, 0) to (2, 0). There the order of the corners decides:
    // this order says outside, and the same triangle with its last two corners swapped says
    // inside.
    EXPECT_FALSE(
        call("point_is_inside_triangle", {Vector2(1, 0), Vector2(0, 0), Vector2(2, 0), Vector2(0, 2)}).booleanize());
    EXPECT_TRUE(
        call("point_is_inside_triangle", {Vector2(1, 0), Vector2(0, 0), Vector2(0, 2), Vector2(2, 0)}).booleanize());
    EXPECT_TRUE(call("point_is_inside_triangle", {Vector2(0.5, 0.5), Vector2(0, 0), Vector2(2, 0), Vector2(0, 2)})
                    .booleanize());
}

TEST(CoreBindGeometryTest, PolygonsAndDefaults) {
    // Up, right, down: clockwise when Y points up.
    const PoolVector2Array square = pool2({Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)});
    EXPECT_TRUE(call("is_polygon_clockwise", {square}).booleanize());
    // Two points enclose no area and count as not clockwise.
    EXPECT_FALSE(call("is_polygon_clockwise", {pool2({Vector2(0, 0), Vector2(1, 1)})}).booleanize());
    EXPECT_TRUE(call("is_point_in_polygon", {Vector2(0.5, 0.5), square}).booleanize());
    EXPECT_FALSE(call("is_point_in_polygon", {Vector2(1.5, 0.5), square}).booleanize());

    PoolVector3Array quad;
    quad.push_back(Vector3(-1, 0, 0));
    quad.push_back(Vector3(1, 0, 0));
    quad.push_back(Vector3(1, 1, 0));
    quad.push_back(Vector3(-1, 1, 0));
    // The plane goes through the origin with its normal along +X, and the part behind the normal
    // is kept. The quad from x = -1 to 1 is cut at x = 0, which leaves two old corners and two new
    // ones.
    const PoolVector3Array clipped = call("clip_polygon", {quad, Plane(Vector3(1, 0, 0), 0)});
    ASSERT_EQ(clipped.size(), 4);
    for (int i = 0; i < clipped.size(); i++) {
        EXPECT_LE(clipped[i].x, 0.0f);
    }

    // The second shape covers x from 0.5 to 2 and overlaps the square, so the union is one
    // outline, handed back as an Array of point arrays.
    const Array merged =
        call("merge_polygons_2d", {square, pool2({Vector2(0.5, 0), Vector2(0.5, 1), Vector2(2, 1), Vector2(2, 0)})});
    EXPECT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].get_type(), Variant::POOL_VECTOR2_ARRAY);
    EXPECT_EQ(
        Array(call("intersect_polygons_2d", {square, pool2({Vector2(5, 5), Vector2(5, 6), Vector2(6, 6)})})).size(), 0);

    // Two arguments: the square joins and ends by default.
    EXPECT_EQ(Array(call("offset_polyline_2d", {pool2({Vector2(0, 0), Vector2(10, 0)}), 1.0})).size(), 1);
    // Created after the accepted call, so the count covers just the refused one. Passing 0 and 0
    // is not the same as leaving the arguments out.
    ReportCounter reports;
    EXPECT_EQ(Array(call("offset_polyline_2d", {pool2({Vector2(0, 0), Vector2(10, 0)}), 1.0, 0, 0})).size(), 0);
    EXPECT_EQ(reports.count(), 1);

    bool valid = false;
    // The flag tells a constant that was found from a lookup that failed.
    EXPECT_EQ(ClassDB::get_integer_constant("_Geometry", "END_ROUND", &valid), 4);
    EXPECT_TRUE(valid);
    // Leaving out the fourth argument must give as many planes as passing 2.
    EXPECT_EQ(Array(call("build_cylinder_planes", {1.0, 2.0, 4})).size(),
              Array(call("build_cylinder_planes", {1.0, 2.0, 4, 2})).size());
}

TEST(CoreBindGeometryTest, TriangulationsAtlasAndCylinder) {
    const Variant square = pool2({Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)});
    const PoolIntArray ears = call("triangulate_polygon", {square});
    // Three indices per triangle: (3, 0, 1) and (1, 2, 3) split the square along the diagonal from
    // 1 to 3. The temporaries from read() live until the statement ends, so both pointers hold
    // while the vector copies.
    EXPECT_EQ(std::vector<int>(ears.read().ptr(), ears.read().ptr() + ears.size()),
              std::vector<int>({3, 0, 1, 1, 2, 3}));
    const Variant eight =
        call("triangulate_polygon", {pool2({Vector2(0, 0), Vector2(2, 2), Vector2(2, 0), Vector2(0, 2)})});
    // The outline crosses itself and cannot be cut into triangles. The type is checked on the
    // Variant itself, before the conversion below could hide another one.
    EXPECT_EQ(eight.get_type(), Variant::POOL_INT_ARRAY);
    EXPECT_EQ(PoolIntArray(eight).size(), 0);

    const PoolIntArray delaunay = call("triangulate_delaunay_2d", {square});
    // The same diagonal as above, but each triangle winds the other way round.
    EXPECT_EQ(std::vector<int>(delaunay.read().ptr(), delaunay.read().ptr() + delaunay.size()),
              std::vector<int>({1, 0, 3, 2, 1, 3}));
    EXPECT_EQ(PoolIntArray(call("triangulate_delaunay_2d", {pool2({Vector2(0, 0), Vector2(1, 0)})})).size(), 0);

    // Sizes truncate toward zero: (2.9, 3.7) is 2 by 3. Widths 4 and 8 both round to aspect 2; the
    // narrower stacks the two.
    Dictionary packed = call("make_atlas", {pool2({Vector2(4, 4), Vector2(2.9f, 3.7f)})});
    ASSERT_EQ(packed.size(), 2);
    EXPECT_EQ(String(packed.keys()[0]), "points");
    EXPECT_EQ(String(packed.keys()[1]), "size");
    const PoolVector2Array points = packed["points"];
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0], Vector2(0, 0));
    // The 2 by 3 rectangle sits below the 4 by 4 one, so it starts at y = 4 and the atlas is 4
    // wide and 4 + 3 = 7 high.
    EXPECT_EQ(points[1], Vector2(0, 4));
    EXPECT_EQ(packed["size"], Variant(Vector2(4, 7)));

    ReportCounter reports;
    // An empty list and a width of 0.5, which truncates to 0, are both refused. A script can still
    // read both keys, since a failure gives an empty point array and a zero size.
    for (const Variant &refused : {Variant(PoolVector2Array()), Variant(pool2({Vector2(0.5f, 4)}))}) {
        Dictionary failed = call("make_atlas", {refused});
        ASSERT_EQ(failed.size(), 2);
        EXPECT_EQ(failed["points"].get_type(), Variant::POOL_VECTOR2_ARRAY);
        EXPECT_EQ(PoolVector2Array(failed["points"]).size(), 0);
        EXPECT_EQ(failed["size"], Variant(Vector2(0, 0)));
    }
    // One report for each refused list, in loop order; the two lines below index into them.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].error, "Condition \"p_rects.size() == 0\" is true.");
    EXPECT_EQ(reports.reports()[1].error, "Condition \"p_rects[i].width <= 0\" is true.");

    // Along Z, full height 2, radius 1.
    const PoolVector3Array hit = call("segment_intersects_cylinder", {Vector3(0, 0, 5), Vector3(0, 0, -5), 2.0, 1.0});
    // The cylinder reaches from z = -1 to 1, so the segment coming down from z = 5 meets the cap
    // at z = 1, where the normal points up.
    ASSERT_EQ(hit.size(), 2);
    EXPECT_EQ(hit[0], Vector3(0, 0, 1));
    EXPECT_EQ(hit[1], Vector3(0, 0, 1));
    // This segment stays at y = 3, outside the radius of 1.
    EXPECT_EQ(
        PoolVector3Array(call("segment_intersects_cylinder", {Vector3(0, 3, 0), Vector3(3, 3, 0), 2.0, 1.0})).size(),
        0);
}

} // namespace
