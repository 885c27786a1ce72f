// The 2D side of Geometry: polygon booleans and offsets, convex decomposition, segment-circle
// intersection and the winding order of points.

#include "core/math/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/templates/sort_array.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// What the boolean and offset calls return: one inner vector per outline or open stretch. Holes
// sit beside the outlines they cut, so a test needs orientation, counts or areas to tell the
// entries apart.
typedef Vector<Vector<Point2>> Paths;

Vector<Point2> path(std::initializer_list<Point2> p_points) {
    Vector<Point2> v;
    for (const Point2 &p : p_points) {
        v.push_back(p);
    }
    return v;
}

std::vector<Point2> to_std_vector(const Vector<Point2> &p_path) {
    return std::vector<Point2>(p_path.ptr(), p_path.ptr() + p_path.size());
}

// Twice the signed area, positive counter-clockwise (y up).
double signed_area2(const Vector<Point2> &p_path) {
    // The sum takes one cross product per edge. SQUARE_0_2 gives 0 + 4 + 4 + 0 = 8, twice its area
    // of 4; listed the other way round it would give -8. An empty path skips the loop and gives 0.
    double sum = 0;
    for (int i = 0; i < p_path.size(); i++) {
        const Point2 &a = p_path[i];
        // The modulo joins the last point back to the first, since paths do not repeat their
        // start.
        const Point2 &b = p_path[(i + 1) % p_path.size()];
        // The casts come before the multiplications, so products and sum are formed in double.
        sum += (double)a.x * b.y - (double)b.x * a.y;
    }
    return sum;
}

// The clipper picks where a closed path starts: compare up to rotation.
testing::AssertionResult is_cycle_of(const Vector<Point2> &p_actual, std::initializer_list<Point2> p_expected) {
    const std::vector<Point2> expected(p_expected);
    const int n = (int)expected.size();
    if (p_actual.size() == n) {
        for (int start = 0; start < n; start++) {
            bool same = true;
            for (int i = 0; i < n && same; i++) {
                // Walks p_actual from start, wrapping at its end, against p_expected from its
                // first point. Only rotation is forgiven: the same corners in the opposite
                // direction fail, which is why GrowAndShrink and Polylines pass both directions.
                same = p_actual[(start + i) % n] == expected[i];
            }
            if (same) {
                return testing::AssertionSuccess();
            }
        }
    }
    testing::AssertionResult failure = testing::AssertionFailure() << "path";
    for (int i = 0; i < p_actual.size(); i++) {
        failure << " (" << to_std(p_actual[i]) << ")";
    }
    return failure << " is not a rotation of the expected " << n << " points";
}

// Searches every path, because these tests do not rely on the order of the paths or on where each
// one starts.
bool contains_point(const Paths &p_paths, const Point2 &p_point) {
    for (int i = 0; i < p_paths.size(); i++) {
        if (p_paths[i].find(p_point) >= 0) {
            return true;
        }
    }
    return false;
}

const Vector<Point2> SQUARE_0_2 = path({Point2(0, 0), Point2(2, 0), Point2(2, 2), Point2(0, 2)});

} // namespace

// -- Booleans ---------------------------------------------------------------------------------------

TEST(GeometryPolygonBoolean, SquareWithInnerSquare) {
    const Vector<Point2> outer = path({Point2(0, 0), Point2(4, 0), Point2(4, 4), Point2(0, 4)});
    const Vector<Point2> inner = path({Point2(1, 1), Point2(3, 1), Point2(3, 3), Point2(1, 3)});

    const Paths merged = Geometry::merge_polygons_2d(outer, inner);
    ASSERT_EQ(merged.size(), 1);
    EXPECT_TRUE(is_cycle_of(merged[0], {Point2(0, 0), Point2(4, 0), Point2(4, 4), Point2(0, 4)}));

    // The difference is the boundary and its hole, told apart only by their orientation.
    const Paths clipped = Geometry::clip_polygons_2d(outer, inner);
    ASSERT_EQ(clipped.size(), 2);
    const double area0 = signed_area2(clipped[0]);
    const double area1 = signed_area2(clipped[1]);
    // Either path may come first, so the test asks only for opposite signs: a negative product
    // rules out two paths of the same orientation.
    EXPECT_LT(area0 * area1, 0);
    // Absolute values add the hole instead of subtracting it: 32 for the 4 by 4 boundary plus 8
    // for the 2 by 2 hole makes 40.
    EXPECT_EQ(std::fabs(area0) + std::fabs(area1), 2 * (16 + 4));
}

TEST(GeometryPolygonBoolean, OverlappingSquares) {
    const Vector<Point2> shifted = path({Point2(1, 1), Point2(3, 1), Point2(3, 3), Point2(1, 3)});

    const Paths intersection = Geometry::intersect_polygons_2d(SQUARE_0_2, shifted);
    ASSERT_EQ(intersection.size(), 1);
    EXPECT_EQ(std::fabs(signed_area2(intersection[0])), 2 * 1);
    EXPECT_TRUE(contains_point(intersection, Point2(1, 1)));
    EXPECT_TRUE(contains_point(intersection, Point2(2, 2)));

    const Paths merged = Geometry::merge_polygons_2d(SQUARE_0_2, shifted);
    ASSERT_EQ(merged.size(), 1);
    // Three corners of each square remain, and the edges cross at (2, 1) and (1, 2): 8 points. The
    // area is 4 + 4 - 1 = 7, as the shared cell from (1, 1) to (2, 2) counts once.
    EXPECT_EQ(merged[0].size(), 8);
    EXPECT_EQ(std::fabs(signed_area2(merged[0])), 2 * 7);

    // Exclusive-or: the two L-shaped leftovers.
    const Paths excluded = Geometry::exclude_polygons_2d(SQUARE_0_2, shifted);
    ASSERT_EQ(excluded.size(), 2);
    EXPECT_EQ(std::fabs(signed_area2(excluded[0])) + std::fabs(signed_area2(excluded[1])), 2 * 6);
}

TEST(GeometryPolygonBoolean, EmptyAnswers) {
    const Vector<Point2> far_square = path({Point2(5, 5), Point2(6, 5), Point2(6, 6), Point2(5, 6)});
    // Without overlap the answer is no paths at all, not one empty path.
    EXPECT_EQ(Geometry::intersect_polygons_2d(SQUARE_0_2, far_square).size(), 0);

    const Vector<Point2> empty;
    EXPECT_EQ(Geometry::merge_polygons_2d(empty, empty).size(), 0);
    EXPECT_EQ(Geometry::clip_polygons_2d(empty, empty).size(), 0);
    EXPECT_EQ(Geometry::intersect_polygons_2d(empty, empty).size(), 0);
    EXPECT_EQ(Geometry::exclude_polygons_2d(empty, empty).size(), 0);
    EXPECT_EQ(Geometry::clip_polyline_with_polygon_2d(empty, empty).size(), 0);
    EXPECT_EQ(Geometry::intersect_polyline_with_polygon_2d(empty, empty).size(), 0);

    // Degenerate paths are the clipper's to judge: too few points make no area.
    EXPECT_EQ(Geometry::merge_polygons_2d(path({Point2(0, 0), Point2(1, 1)}), empty).size(), 0);
}

TEST(GeometryPolygonBoolean, PolylineAgainstPolygon) {
    // The line runs at y = 1 from x = -1 to x = 3, and the square covers x from 0 to 2. That
    // leaves two outside stretches of length 1 and one inside stretch of length 2.
    const Vector<Point2> across = path({Point2(-1, 1), Point2(3, 1)});

    const Paths outside = Geometry::clip_polyline_with_polygon_2d(across, SQUARE_0_2);
    ASSERT_EQ(outside.size(), 2);
    EXPECT_TRUE(contains_point(outside, Point2(-1, 1)));
    EXPECT_TRUE(contains_point(outside, Point2(3, 1)));
    for (int i = 0; i < outside.size(); i++) {
        EXPECT_EQ(outside[i].size(), 2); // open stretches: no closing point
    }

    const Paths inside = Geometry::intersect_polyline_with_polygon_2d(across, SQUARE_0_2);
    ASSERT_EQ(inside.size(), 1);
    ASSERT_EQ(inside[0].size(), 2);
    // The absolute value lets the stretch come back in either direction.
    EXPECT_EQ(std::fabs(inside[0][1].x - inside[0][0].x), 2);

    // Wholly inside: nothing outside, the whole line inside.
    const Vector<Point2> within = path({Point2(0.5f, 0.5f), Point2(1.5f, 0.5f), Point2(1.5f, 1.5f)});
    EXPECT_EQ(Geometry::clip_polyline_with_polygon_2d(within, SQUARE_0_2).size(), 0);
    const Paths kept = Geometry::intersect_polyline_with_polygon_2d(within, SQUARE_0_2);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].size(), 3);
}

TEST(GeometryPolygonBoolean, CoordinatesComeBackOnTheGrid) {
    const Vector<Point2> triangle = path({Point2(0.123456f, 0), Point2(100.123456f, -0.123456f), Point2(50, 50)});
    // Merging with an empty polygon leaves the shape alone, so the only change comes from the trip
    // through the clipper's integers, 100000 to the unit.
    const Paths merged = Geometry::merge_polygons_2d(triangle, Vector<Point2>());
    ASSERT_EQ(merged.size(), 1);
    ASSERT_EQ(merged[0].size(), 3);
    // Truncated toward zero for small coordinates, rounded by the float product for larger ones.
    EXPECT_TRUE(contains_point(merged, Point2(12345.0f / 100000.0f, 0)));
    // 0.123456 scales to 12345.6 and is cut to 12345, and -0.123456 to -12345, so the cut goes
    // toward zero and not down. For 100.123456 the scaled value lies near 10 million, where
    // neighbouring floats are 1 apart: about 10012345.9 already becomes 10012346 in the
    // multiplication.
    EXPECT_TRUE(contains_point(merged, Point2(10012346.0f / 100000.0f, -12345.0f / 100000.0f)));
    EXPECT_FLOAT_EQ(10012346.0f / 100000.0f, 100.12346f);
}

TEST(GeometryPolygonBoolean, CoordinatesBeyondTheClipperRangeAreRefused) {
    // 4e13 units scale to 4e18, inside the clipper's 2^62 - 1: handled, with its wide arithmetic.
    const Vector<Point2> huge = path({Point2(0, 0), Point2(4e13f, 0), Point2(0, 4e13f)});
    {
        ReportCounter reports;
        const Paths merged = Geometry::merge_polygons_2d(huge, SQUARE_0_2);
        EXPECT_EQ(reports.count(), 0);
        ASSERT_EQ(merged.size(), 1);
        // The far corner has to survive scaling to 4e18 and back unchanged. The square lies inside
        // this triangle, so the union stays one path.
        EXPECT_TRUE(contains_point(merged, Point2(4e13f, 0)));
    }

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 5e13 scales to 5e18, past the limit of about 4.6e18. NaN is a case of its own because every
    // ordered comparison with it is false, so a test for "too large" alone would let it through.
    for (const Point2 bad : {Point2(5e13f, 0), Point2(0, -5e13f), Point2(inf, 0), Point2(nan, 1)}) {
        SCOPED_TRACE(to_std(bad));
        const Vector<Point2> polygon = path({Point2(0, 0), bad, Point2(1, 1)});
        ReportCounter reports;
        EXPECT_EQ(Geometry::merge_polygons_2d(polygon, SQUARE_0_2).size(), 0);
        // Here the bad polygon is the second operand, so both inputs have to be checked.
        EXPECT_EQ(Geometry::clip_polygons_2d(SQUARE_0_2, polygon).size(), 0);
        EXPECT_EQ(Geometry::intersect_polyline_with_polygon_2d(polygon, SQUARE_0_2).size(), 0);
        EXPECT_EQ(Geometry::offset_polygon_2d(polygon, 1).size(), 0);
        // One report per refused call. The counter is created anew for each point, so the number
        // stays 4.
        ASSERT_EQ(reports.count(), 4);
        EXPECT_EQ(reports.last().file, "core/math/geometry.cpp");
    }
}

// -- Offsets ----------------------------------------------------------------------------------------

TEST(GeometryPolygonOffset, GrowAndShrink) {
    // Miter joins keep the corners sharp, so each one moves out by 1 on both axes: (2, 2) to (3,
    // 3) and (0, 0) to (-1, -1).
    const Paths grown = Geometry::offset_polygon_2d(SQUARE_0_2, 1, Geometry::JOIN_MITER);
    ASSERT_EQ(grown.size(), 1);
    EXPECT_TRUE(is_cycle_of(grown[0], {Point2(3, 3), Point2(-1, 3), Point2(-1, -1), Point2(3, -1)}) ||
                is_cycle_of(grown[0], {Point2(3, -1), Point2(-1, -1), Point2(-1, 3), Point2(3, 3)}))
        << to_std(grown[0][0]);

    const Paths shrunk = Geometry::offset_polygon_2d(SQUARE_0_2, -0.5f);
    ASSERT_EQ(shrunk.size(), 1);
    // A negative delta takes 0.5 off every side, leaving the unit square from 0.5 to 1.5.
    EXPECT_EQ(std::fabs(signed_area2(shrunk[0])), 2 * 1);
    EXPECT_TRUE(contains_point(shrunk, Point2(0.5f, 0.5f)));

    EXPECT_EQ(Geometry::offset_polygon_2d(SQUARE_0_2, -1.5f).size(), 0); // consumed

    // Round joins add arc points (0.25 units from the true arc); a square join cuts each corner once.
    const Paths round = Geometry::offset_polygon_2d(SQUARE_0_2, 10, Geometry::JOIN_ROUND);
    const Paths square = Geometry::offset_polygon_2d(SQUARE_0_2, 10, Geometry::JOIN_SQUARE);
    ASSERT_EQ(round.size(), 1);
    ASSERT_EQ(square.size(), 1);
    EXPECT_EQ(square[0].size(), 8);
    EXPECT_GT(round[0].size(), 8);

    // An unknown join type acts as square.
    const Paths unknown = Geometry::offset_polygon_2d(SQUARE_0_2, 10, (Geometry::PolyJoinType)7);
    ASSERT_EQ(unknown.size(), 1);
    // Compared without forgiving rotation: the unknown type has to give the same points from the
    // same start.
    EXPECT_EQ(to_std_vector(unknown[0]), to_std_vector(square[0]));
}

TEST(GeometryPolygonOffset, Polylines) {
    const Vector<Point2> segment = path({Point2(0, 0), Point2(4, 0)});

    const Paths butt = Geometry::offset_polyline_2d(segment, 1, Geometry::JOIN_SQUARE, Geometry::END_BUTT);
    ASSERT_EQ(butt.size(), 1);
    EXPECT_TRUE(is_cycle_of(butt[0], {Point2(4, -1), Point2(4, 1), Point2(0, 1), Point2(0, -1)}) ||
                is_cycle_of(butt[0], {Point2(0, -1), Point2(0, 1), Point2(4, 1), Point2(4, -1)}));

    const Paths square_end = Geometry::offset_polyline_2d(segment, 1); // END_SQUARE: one delta further
    ASSERT_EQ(square_end.size(), 1);
    // Both ends grow by 1: x runs from -1 to 5 and y from -1 to 1, so the area is 6 * 2 = 12.
    EXPECT_EQ(std::fabs(signed_area2(square_end[0])), 2 * 12);

    // An unknown end type passes the polygon check and then offsets as a closed polygon.
    const Paths as_polygon =
        Geometry::offset_polyline_2d(SQUARE_0_2, 1, Geometry::JOIN_SQUARE, (Geometry::PolyEndType)7);
    const Paths polygon = Geometry::offset_polygon_2d(SQUARE_0_2, 1, Geometry::JOIN_SQUARE);
    ASSERT_EQ(as_polygon.size(), 1);
    ASSERT_EQ(polygon.size(), 1);
    EXPECT_EQ(to_std_vector(as_polygon[0]), to_std_vector(polygon[0]));
}

TEST(GeometryPolygonOffset, RefusedInput) {
    ReportCounter reports;
    EXPECT_EQ(Geometry::offset_polyline_2d(SQUARE_0_2, 1, Geometry::JOIN_SQUARE, Geometry::END_POLYGON).size(), 0);
    // ASSERT rather than EXPECT: last() is read next and needs a report to be there.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "offset_polyline_2d");
    EXPECT_EQ(reports.last().file, "core/math/geometry.cpp");
    // The text quotes the condition and the return expression, so renaming the parameter or
    // changing the returned value in offset_polyline_2d breaks this check.
    EXPECT_EQ(reports.last().error,
              "Condition \"p_end_type == END_POLYGON\" is true. Returned: Vector<Vector<Point2>>()");
    EXPECT_EQ(reports.last().message, "Attempt to offset a polyline like a polygon (use offset_polygon_2d instead).");

    // A delta that is not finite, or would carry the outline beyond the clipper's range.
    reports.clear();
    EXPECT_EQ(Geometry::offset_polygon_2d(SQUARE_0_2, std::numeric_limits<float>::quiet_NaN()).size(), 0);
    EXPECT_EQ(Geometry::offset_polygon_2d(SQUARE_0_2, -std::numeric_limits<float>::infinity()).size(), 0);
    // The bound on a delta is tighter than the one on a coordinate: 4e13 passes as a coordinate in
    // CoordinatesBeyondTheClipperRangeAreRefused, yet a delta of 2e13 is refused.
    EXPECT_EQ(Geometry::offset_polygon_2d(SQUARE_0_2, 2e13f).size(), 0);
    EXPECT_EQ(reports.count(), 3);
}

// -- Convex decomposition ---------------------------------------------------------------------------

struct DecomposeCase {
    const char *name;
    std::vector<Point2> polygon;
    // Compared in exact order and with the exact start point of each part, so an equally valid but
    // different cut fails.
    std::vector<std::vector<Point2>> parts;
};

TEST(GeometryDecompose, Cases) {
    // Counter-clockwise, with its one inward corner at (1, 1). The cut from there to (0, 0) gives
    // two quadrilaterals of area 1.5 each, together the L's area of 3.
    const std::vector<Point2> l_shape = {Point2(0, 0), Point2(2, 0), Point2(2, 1),
                                         Point2(1, 1), Point2(1, 2), Point2(0, 2)};
    const std::vector<std::vector<Point2>> l_parts = {
        {Point2(0, 0), Point2(2, 0), Point2(2, 1), Point2(1, 1)},
        {Point2(0, 2), Point2(0, 0), Point2(1, 1), Point2(1, 2)},
    };
    // The same outline back to front. It must give the very same parts, so the input's direction
    // may not influence the cuts.
    const std::vector<Point2> l_reversed(l_shape.rbegin(), l_shape.rend());

    // Fewer than three points, or points all on one line, come back as a single part. An empty
    // input therefore gives one empty part, which differs from the zero parts of a failure in
    // NoEarIsReported. The U has two inward corners and splits into parts of area 2.5, 2 and 2.5,
    // adding up to 9 - 2 = 7.
    const DecomposeCase cases[] = {
        {"clockwise square is reversed",
         {Point2(0, 0), Point2(0, 1), Point2(1, 1), Point2(1, 0)},
         {{Point2(1, 0), Point2(1, 1), Point2(0, 1), Point2(0, 0)}}},
        {"empty gives one empty part", {}, {{}}},
        {"one point", {Point2(3, 4)}, {{Point2(3, 4)}}},
        {"two points", {Point2(3, 4), Point2(5, 6)}, {{Point2(3, 4), Point2(5, 6)}}},
        {"collinear points stay as they are",
         {Point2(0, 0), Point2(2, 2), Point2(1, 1), Point2(3, 3)},
         {{Point2(0, 0), Point2(2, 2), Point2(1, 1), Point2(3, 3)}}},
        {"point in the middle of a side",
         {Point2(0, 0), Point2(1, 0), Point2(2, 0), Point2(2, 2), Point2(0, 2)},
         {{Point2(0, 0), Point2(1, 0), Point2(2, 0), Point2(2, 2), Point2(0, 2)}}},
        {"L shape", l_shape, l_parts},
        {"L shape given clockwise", l_reversed, l_parts},
        {"U shape",
         {Point2(0, 0), Point2(3, 0), Point2(3, 3), Point2(2, 3), Point2(2, 1), Point2(1, 1), Point2(1, 3),
          Point2(0, 3)},
         {{Point2(3, 0), Point2(3, 3), Point2(2, 3), Point2(2, 1)},
          {Point2(0, 0), Point2(3, 0), Point2(2, 1), Point2(1, 1)},
          {Point2(0, 3), Point2(0, 0), Point2(1, 1), Point2(1, 3)}}},
    };

    for (const DecomposeCase &c : cases) {
        SCOPED_TRACE(c.name);
        Vector<Point2> polygon;
        for (const Point2 &p : c.polygon) {
            polygon.push_back(p);
        }
        ReportCounter reports;
        const Vector<Vector<Vector2>> parts = Geometry::decompose_polygon_in_convex(polygon);
        EXPECT_EQ(reports.count(), 0);
        // A mismatch has to stop the test, since the loop below indexes c.parts by the size of
        // parts.
        ASSERT_EQ(parts.size(), (int)c.parts.size());
        for (int i = 0; i < parts.size(); i++) {
            EXPECT_EQ(to_std_vector(parts[i]), c.parts[i]) << "part " << i;
        }
    }
}

TEST(GeometryDecompose, NoEarIsReported) {
    // A self-intersecting outline on which the ear clipper runs out of ears.
    const Vector<Point2> tangle = path({Point2(4, 0), Point2(1, 3), Point2(1, 0), Point2(1, 2), Point2(3, 1)});
    ReportCounter reports;
    EXPECT_EQ(Geometry::decompose_polygon_in_convex(tangle).size(), 0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Convex decomposing failed!");
    EXPECT_EQ(reports.last().function, "decompose_polygon_in_convex");
    EXPECT_EQ(reports.last().file, "core/math/geometry.cpp");
}

// -- Segment and circle -----------------------------------------------------------------------------

TEST(GeometrySegmentCircle, Cases) {
    struct Case {
        const char *name;
        Vector2 from, to;
        // How far along the segment the hit lies, from 0 at its start to 1 at its end, or -1 for
        // no hit.
        real_t expected;
    };
    // Going from x = -2 to 2, the unit circle is met at x = -1, a quarter of the way: 0.25.
    // Starting at the centre, the only crossing is the exit at x = 1, halfway to 2. From -3 to -2
    // the circle would be met at fraction 2, past the end, so the answer is -1. A tangent counts
    // as a hit, while a zero-length segment gives -1 even when it lies on the circle.
    const Case cases[] = {
        {"enters", Vector2(-2, 0), Vector2(2, 0), 0.25f},
        {"starts inside and leaves", Vector2(0, 0), Vector2(2, 0), 0.5f},
        {"wholly inside", Vector2(-0.5f, 0), Vector2(0.5f, 0), -1},
        {"wholly outside", Vector2(-2, 3), Vector2(2, 3), -1},
        {"would reach it beyond its end", Vector2(-3, 0), Vector2(-2, 0), -1},
        {"tangent", Vector2(-1, 1), Vector2(1, 1), 0.5f},
        {"zero length on the circle", Vector2(1, 0), Vector2(1, 0), -1},
        {"zero length inside", Vector2(0, 0), Vector2(0, 0), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Geometry::segment_intersects_circle(c.from, c.to, Vector2(0, 0), 1), c.expected);
    }
    // Off the origin: the circle reaches left to x = 3, which is 3/10 of the way from 0 to 10.
    EXPECT_EQ(Geometry::segment_intersects_circle(Vector2(0, 5), Vector2(10, 5), Vector2(5, 5), 2), 0.3f);
}

// -- Winding order ----------------------------------------------------------------------------------

TEST(GeometryWindingOrder, SortsClockwiseFromTheTop) {
    Vector2 points[] = {Vector2(-1, 0), Vector2(0, -1),  Vector2(1, 0), Vector2(0, 1),  Vector2(1, 1), Vector2(-1, 1),
                        Vector2(1, -1), Vector2(-1, -1), Vector2(0, 2), Vector2(0, -2), Vector2(2, 0)};
    SortArray<Vector2, WindingOrderComparator> sorter;
    // The comparator orders points by their position around center, so it has to be set before
    // sort runs.
    sorter.compare.center = Vector2(0, 0);
    sorter.sort(points, 11);

    // Clockwise with y up, starting straight above the centre. On a shared ray the farther point
    // comes first: (0, 2) before (0, 1), (2, 0) before (1, 0).
    const std::vector<Vector2> expected = {Vector2(0, 2),   Vector2(0, 1),  Vector2(1, 1),  Vector2(2, 0),
                                           Vector2(1, 0),   Vector2(1, -1), Vector2(0, -2), Vector2(0, -1),
                                           Vector2(-1, -1), Vector2(-1, 0), Vector2(-1, 1)};
    EXPECT_EQ(std::vector<Vector2>(points, points + 11), expected);

    // Around another centre the same shape keeps its order.
    for (Vector2 &p : points) {
        p += Vector2(10, -20);
    }
    // Centre and points move together, so their differences stay the same. The first point becomes
    // (0, 2) + (10, -20) = (10, -18).
    sorter.compare.center = Vector2(10, -20);
    sorter.sort(points, 11);
    EXPECT_EQ(points[0], Vector2(10, -18));
    EXPECT_EQ(points[10], Vector2(9, -19));
}

TEST(GeometryWindingOrder, PointsAroundTheirCentroid) {
    // A square in two input orders comes out in one winding: counter-clockwise, ending at the top.
    const std::vector<Point2> expected = {Point2(-1, 1), Point2(-1, -1), Point2(1, -1), Point2(1, 1)};
    for (const Vector<Point2> &square : {path({Point2(1, 1), Point2(-1, 1), Point2(-1, -1), Point2(1, -1)}),
                                         path({Point2(-1, -1), Point2(1, 1), Point2(1, -1), Point2(-1, 1)})}) {
        Vector<Point2> points = square;
        // Sorts in place, and the result is WindingOrderComparator's order read backwards:
        // clockwise from the top would be (1, 1), (1, -1), (-1, -1), (-1, 1).
        Geometry::sort_points_around_centroid(points);
        EXPECT_EQ(to_std_vector(points), expected);
    }

    // On one ray from the centroid the nearer point ends first.
    Vector<Point2> ray = path({Point2(2, 0), Point2(-3, 0), Point2(1, 0)});
    // The x values add up to 0, so the centroid is the origin, with 2 and 1 on the ray to its
    // right and -3 on the other side.
    Geometry::sort_points_around_centroid(ray);
    EXPECT_EQ(to_std_vector(ray), std::vector<Point2>({Point2(-3, 0), Point2(1, 0), Point2(2, 0)}));

    Vector<Point2> single = path({Point2(5, 6)});
    Geometry::sort_points_around_centroid(single);
    EXPECT_EQ(to_std_vector(single), std::vector<Point2>({Point2(5, 6)}));

    // NaN breaks the order; the sort still keeps every point.
    Vector<Point2> broken;
    for (int i = 0; i < 40; i++) {
        // Every seventh point has NaN for x: i = 0, 7, 14, 21, 28 and 35, the 6 counted at the
        // end. The others repeat over a small grid, so equal points are sorted too.
        broken.push_back(i % 7 == 0 ? Point2(NAN, (float)i) : Point2((float)(i % 5) - 2, (float)(i % 3) - 1));
    }
    const Vector<Point2> before = broken;
    {
        ReportCounter reports; // a contradicting order may be reported
        Geometry::sort_points_around_centroid(broken);
    }
    // The points cannot be matched with an equality test, as NaN does not equal itself, so the
    // size and the NaN count are checked instead.
    ASSERT_EQ(broken.size(), before.size());
    int nan_count = 0;
    for (int i = 0; i < broken.size(); i++) {
        nan_count += std::isnan(broken[i].x) ? 1 : 0;
    }
    EXPECT_EQ(nan_count, 6);
}

// -- Triangulation ----------------------------------------------------------------------------------

TEST(GeometryTriangulation, AllOrNothing) {
    const Vector<int> square =
        Geometry::triangulate_polygon(path({Point2(0, 0), Point2(1, 0), Point2(1, 1), Point2(0, 1)}));
    // Each three indices into the input form a triangle. Four corners give two: 3, 0, 1 cuts off
    // corner 0, and 1, 2, 3 is what remains.
    EXPECT_EQ(std::vector<int>(square.ptr(), square.ptr() + square.size()), std::vector<int>({3, 0, 1, 1, 2, 3}));
    // A figure eight with an extra corner: the triangulator cuts an ear before it stalls, and none of
    // it may come back.
    EXPECT_EQ(
        Geometry::triangulate_polygon(path({Point2(0, 0), Point2(2, 2), Point2(2, 0), Point2(0, 2), Point2(-1, 1)}))
            .size(),
        0);
    EXPECT_EQ(Geometry::triangulate_polygon(path({Point2(0, 0), Point2(2, 2)})).size(), 0);

    const Vector<int> delaunay =
        Geometry::triangulate_delaunay_2d(path({Point2(0, 0), Point2(1, 0), Point2(1, 1), Point2(0, 1)}));
    // The same diagonal from 1 to 3 as above, but these triangles run clockwise. All four corners
    // lie on one circle, so the other diagonal would be just as valid; the check pins the one
    // chosen.
    EXPECT_EQ(std::vector<int>(delaunay.ptr(), delaunay.ptr() + delaunay.size()), std::vector<int>({1, 0, 3, 2, 1, 3}));
    EXPECT_EQ(Geometry::triangulate_delaunay_2d(path({Point2(0, 0), Point2(1, 0)})).size(), 0);
}
