/*
 * Holds known inputs against the answers of the segment, convex hull, atlas packing and
 * closest-point functions. The larger tests walk a local table of cases, so a new situation is
 * usually one more row. Where a call may miss or refuse, its outputs are often filled with marker
 * values such as (9, 9, 9) first, so that an unwanted write shows up. Refused arguments are also
 * watched through a ReportCounter, which has to exist before the call it counts.
 */
#include "core/math/geometry.h"

#include <gtest/gtest.h>

#include "tests/core/math/math_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {
// The cube from -1 to 1, normals pointing out.
const Plane CUBE[6] = {Plane(1, 0, 0, 1),  Plane(-1, 0, 0, 1), Plane(0, 1, 0, 1),
                       Plane(0, -1, 0, 1), Plane(0, 0, 1, 1),  Plane(0, 0, -1, 1)};
} // namespace

TEST(Geometry, SegmentEntersConvex) {
    Vector3 point, normal;
    // The line meets the planes x = -1 and x = 1; the answer is the one it passes going in, at
    // (-1, 0, 0), with that plane's outward normal.
    EXPECT_TRUE(Geometry::segment_intersects_convex(Vector3(-2, 0, 0), Vector3(2, 0, 0), CUBE, 6, &point, &normal));
    EXPECT_TRUE(near(point, Vector3(-1, 0, 0)));
    EXPECT_EQ(normal, Vector3(-1, 0, 0));
    // A null point is allowed when only the normal is wanted.
    EXPECT_TRUE(Geometry::segment_intersects_convex(Vector3(0, 3, 0), Vector3(0, -3, 0), CUBE, 6, nullptr, &normal));
    EXPECT_EQ(normal, Vector3(0, 1, 0));

    point = Vector3(9, 9, 9);
    EXPECT_FALSE(Geometry::segment_intersects_convex(Vector3(0, 0, 0), Vector3(2, 0, 0), CUBE, 6, &point, &normal));
    EXPECT_EQ(point, Vector3(9, 9, 9)); // starting inside: nothing written
    EXPECT_FALSE(Geometry::segment_intersects_convex(Vector3(-4, 0, 0), Vector3(-2, 0, 0), CUBE, 6, &point, &normal));
    // Parallel to the top face and above it: it never enters, though it crosses the x slab.
    EXPECT_FALSE(Geometry::segment_intersects_convex(Vector3(-2, 3, 0), Vector3(2, 3, 0), CUBE, 6, &point, &normal));
    EXPECT_EQ(point, Vector3(9, 9, 9));
    // Parallel to the top face and below it: the face takes no part.
    EXPECT_TRUE(
        Geometry::segment_intersects_convex(Vector3(-2, 0.5f, 0), Vector3(2, 0.5f, 0), CUBE, 6, &point, &normal));
    EXPECT_TRUE(near(point, Vector3(-1, 0.5f, 0)));
    EXPECT_FALSE(Geometry::segment_intersects_convex(Vector3(-2, 0, 0), Vector3(-2, 0, 0), CUBE, 6, &point, &normal));
    // Without planes there is nothing to enter, so the answer is false.
    EXPECT_FALSE(Geometry::segment_intersects_convex(Vector3(-2, 0, 0), Vector3(2, 0, 0), CUBE, 0, &point, &normal));
}

TEST(Geometry, ConvexHull2D) {
    // A square with a point inside and one on an edge: the corners, counter-clockwise from the lowest
    // x (then y), the first repeated at the end.
    Vector<Point2> points;
    // The input is unsorted, so the hull has to do its own ordering. (1, 1) lies inside and (1, 0)
    // on the bottom edge; both must drop out.
    for (const Point2 &p : {Point2(1, 1), Point2(0, 0), Point2(2, 0), Point2(1, 0), Point2(2, 2), Point2(0, 2)}) {
        points.push_back(p);
    }
    const Vector<Point2> hull = Geometry::convex_hull_2d(points);
    const Point2 expected[] = {Point2(0, 0), Point2(2, 0), Point2(2, 2), Point2(0, 2), Point2(0, 0)};
    ASSERT_EQ(hull.size(), 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(hull[i], expected[i]) << i;
    }

    EXPECT_EQ(Geometry::convex_hull_2d(Vector<Point2>()).size(), 0);
    Vector<Point2> line; // collinear points: the two ends only
    for (const Point2 &p : {Point2(2, 2), Point2(0, 0), Point2(1, 1)}) {
        line.push_back(p);
    }
    const Vector<Point2> segment = Geometry::convex_hull_2d(line);
    // Two ends plus the repeated first point make 3, so the result is closed in the same way as a
    // full hull.
    ASSERT_EQ(segment.size(), 3);
    EXPECT_EQ(segment[0], Point2(0, 0));
    EXPECT_EQ(segment[1], Point2(2, 2));
    EXPECT_EQ(segment[2], Point2(0, 0));
}

TEST(Geometry, SegmentEntersCylinder) {
    // Radius 1, full height 2: the Z axis from -1 to 1.
    struct Case {
        const char *name;
        Vector3 from, to;
        bool hits;
        Vector3 point, normal;
    };
    // 1 / sqrt(2): along the diagonal x = y the unit circle is met at x = y = -0.7071.
    const float s = 0.70710678f;
    // A hit needs the segment within both the radius and the caps, so the later of the two entries
    // gives point and normal. From (-1, 0, 2) to (1, 0, 0) the radius is reached at the start and
    // z = 1 halfway, so the cap decides. From (-2, 0, 1) to (0, 0, -1) the cap level is reached at
    // the start and x = -1 halfway, so the side decides. A tangent is a miss here, unlike in
    // segment_intersects_circle.
    const Case cases[] = {
        {"through the side", Vector3(-3, 0, 0), Vector3(3, 0, 0), true, Vector3(-1, 0, 0), Vector3(-1, 0, 0)},
        {"diagonally through the side", Vector3(-3, -3, 0.5f), Vector3(3, 3, 0.5f), true, Vector3(-s, -s, 0.5f),
         Vector3(-s, -s, 0)},
        {"down through the top cap", Vector3(0.5f, 0, 3), Vector3(0.5f, 0, -3), true, Vector3(0.5f, 0, 1),
         Vector3(0, 0, 1)},
        {"up through the bottom cap", Vector3(0, 0.25f, -5), Vector3(0, 0.25f, 5), true, Vector3(0, 0.25f, -1),
         Vector3(0, 0, -1)},
        {"slanting into the cap", Vector3(-1, 0, 2), Vector3(1, 0, 0), true, Vector3(0, 0, 1), Vector3(0, 0, 1)},
        {"slanting into the side", Vector3(-2, 0, 1), Vector3(0, 0, -1), true, Vector3(-1, 0, 0), Vector3(-1, 0, 0)},
        {"line beyond the radius", Vector3(-3, 2, 0), Vector3(3, 2, 0), false, Vector3(), Vector3()},
        {"tangent to the side", Vector3(-3, 1, 0), Vector3(3, 1, 0), false, Vector3(), Vector3()},
        {"parallel above the cap", Vector3(-3, 0, 1.5f), Vector3(3, 0, 1.5f), false, Vector3(), Vector3()},
        {"crossing above the cap", Vector3(-3, 0, 3), Vector3(3, 0, 1.2f), false, Vector3(), Vector3()},
        {"parallel to the axis outside", Vector3(2, 0, -5), Vector3(2, 0, 5), false, Vector3(), Vector3()},
        {"starts inside", Vector3(0, 0, 0), Vector3(3, 0, 0), false, Vector3(), Vector3()},
        {"ends before it", Vector3(-5, 0, 0), Vector3(-2, 0, 0), false, Vector3(), Vector3()},
        {"zero length", Vector3(-3, 0, 0), Vector3(-3, 0, 0), false, Vector3(), Vector3()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vector3 point(9, 9, 9), normal(9, 9, 9);
        // 2 is the full height and 1 the radius, which puts the caps at -1 and 1. The axis is left
        // out and defaults to Z.
        ASSERT_EQ(Geometry::segment_intersects_cylinder(c.from, c.to, 2, 1, &point, &normal), c.hits);
        if (c.hits) {
            EXPECT_TRUE(near(point, c.point));
            EXPECT_TRUE(near(normal, c.normal));
        } else {
            EXPECT_EQ(point, Vector3(9, 9, 9)); // nothing written
        }
    }

    // Along X the cross-section is the y-z plane.
    Vector3 point, normal;
    ASSERT_TRUE(Geometry::segment_intersects_cylinder(Vector3(0, -3, 0), Vector3(0, 3, 0), 2, 1, &point, &normal,
                                                      Vector3::AXIS_X));
    EXPECT_TRUE(near(point, Vector3(0, -1, 0)));
    EXPECT_TRUE(near(normal, Vector3(0, -1, 0)));
    ASSERT_TRUE(Geometry::segment_intersects_cylinder(Vector3(5, 0, 0), Vector3(-5, 0, 0), 2, 1, &point, &normal,
                                                      Vector3::AXIS_X));
    EXPECT_TRUE(near(point, Vector3(1, 0, 0)));
    EXPECT_TRUE(near(normal, Vector3(1, 0, 0)));

    ReportCounter reports;
    // An axis of 3 is out of range and refused with one report, though the same segment hits in
    // the table above.
    EXPECT_FALSE(Geometry::segment_intersects_cylinder(Vector3(-3, 0, 0), Vector3(3, 0, 0), 2, 1, &point, &normal, 3));
    EXPECT_EQ(reports.count(), 1);
}

// -- Rectangle atlas packing --------------------------------------------------------------------------

namespace {

struct AtlasResult {
    std::vector<Point2i> positions;
    Size2i size;
};

// Positions come back in the order of p_sizes, not in packing order, so entry i belongs to size i.
AtlasResult atlas(std::initializer_list<Size2i> p_sizes) {
    Vector<Size2i> rects;
    for (const Size2i &s : p_sizes) {
        rects.push_back(s);
    }
    Vector<Point2i> positions;
    AtlasResult r;
    Geometry::make_atlas(rects, positions, r.size);
    r.positions.assign(positions.ptr(), positions.ptr() + positions.size());
    return r;
}

} // namespace

TEST(GeometryAtlas, Layouts) {
    struct Case {
        const char *name;
        std::initializer_list<Size2i> sizes;
        std::vector<Point2i> positions;
        Size2i size;
    };
    // In the mixed case the packing order is (6, 2), (6, 4), (3, 5), (2, 2). The two wide ones
    // take the rows at y = 0 and y = 2, the other two share the row at y = 6, and 6 + 5 gives the
    // height of 11.
    const Case cases[] = {
        // Candidates start at width 16; all are square, so the first wins. The size is the extent used.
        {"one rectangle", {Size2i(10, 10)}, {Point2i(0, 0)}, Size2i(10, 10)},
        // The second does not rise above the first, so the third stacks on it.
        {"four squares",
         {Size2i(4, 4), Size2i(4, 4), Size2i(4, 4), Size2i(4, 4)},
         {Point2i(0, 0), Point2i(4, 0), Point2i(4, 4), Point2i(0, 4)},
         Size2i(8, 8)},
        // Sorted wider first (equal widths keep their order); width 8 wins over 16 at equal aspect.
        {"mixed sizes",
         {Size2i(3, 5), Size2i(6, 2), Size2i(2, 2), Size2i(6, 4)},
         {Point2i(0, 6), Point2i(0, 0), Point2i(3, 6), Point2i(0, 2)},
         Size2i(6, 11)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AtlasResult r = atlas(c.sizes);
        EXPECT_EQ(r.positions, c.positions);
        EXPECT_EQ(r.size, c.size);
    }
}

TEST(GeometryAtlas, RefusedListsLeaveTheOutputs) {
    struct Case {
        const char *name;
        std::vector<Size2i> sizes;
        const char *error;
    };
    // The errors quote conditions from make_atlas, so renaming a variable there breaks them. In
    // the negative height case the second rectangle has a bad width, yet the first one's height is
    // reported: rectangles are checked one after the other, and the first refusal ends the call.
    // Two heights of 2000000000 add up to 4000000000, above the int limit of 2147483647, so the
    // sum needs a wider type.
    const Case cases[] = {
        {"empty", {}, "Condition \"p_rects.size() == 0\" is true."},
        {"zero width", {Size2i(4, 4), Size2i(0, 4)}, "Condition \"p_rects[i].width <= 0\" is true."},
        {"negative height", {Size2i(4, -1), Size2i(0, 4)}, "Condition \"p_rects[i].height <= 0\" is true."},
        {"wider than any atlas", {Size2i(4097, 1)}, "Condition \"p_rects[i].width > ATLAS_MAX_WIDTH\" is true."},
        {"taller than the int range together",
         {Size2i(1, 2000000000), Size2i(1, 2000000000)},
         "Condition \"total_height > INT32_MAX\" is true."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vector<Size2i> rects;
        for (const Size2i &s : c.sizes) {
            rects.push_back(s);
        }
        Vector<Point2i> positions;
        // Marker contents: a refused call must leave both the list and the size as they were.
        positions.push_back(Point2i(7, 7));
        Size2i size(3, 3);
        ReportCounter reports;
        Geometry::make_atlas(rects, positions, size);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, c.error);
        EXPECT_EQ(reports.last().function, "make_atlas");
        EXPECT_EQ(positions.size(), 1);
        EXPECT_EQ(size, Size2i(3, 3));
    }

    // The widest atlas still takes a 4096-wide rectangle.
    const AtlasResult wide = atlas({Size2i(4096, 1)});
    EXPECT_EQ(wide.size, Size2i(4096, 1));
}

TEST(GeometryTest, ClosestPointsBetweenSegments) {
    struct Case {
        Vector3 a0, a1, b0, b1;
        Vector3 on_a, on_b;
    };
    // In the clamped case the first segment would have to reach x = 3 but ends at 1, and the
    // second starts at y = 1, so both answers are end points. For the parallel pair every x from 0
    // to 2 is at distance 1; the expected answer pins the start of the first segment. A
    // zero-length segment acts as a point: (1, 3, 0) projects onto the other at (1, 0, 0).
    const Case cases[] = {
        // skew: crossing lines, one above the other
        {Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, -1), Vector3(0, 1, 1), Vector3(0, 0, 0), Vector3(0, 1, 0)},
        // the nearest point of one lies past the end of the other: clamped
        {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(3, 1, 0), Vector3(3, 2, 0), Vector3(1, 0, 0), Vector3(3, 1, 0)},
        // parallel, side by side
        {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 1, 0), Vector3(2, 1, 0), Vector3(0, 0, 0), Vector3(0, 1, 0)},
        // a point and a segment
        {Vector3(1, 3, 0), Vector3(1, 3, 0), Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(1, 3, 0), Vector3(1, 0, 0)},
        // two points
        {Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(2, 2, 2), Vector3(2, 2, 2), Vector3(1, 1, 1), Vector3(2, 2, 2)},
    };
    for (const Case &c : cases) {
        Vector3 on_a, on_b;
        Geometry::get_closest_points_between_segments(c.a0, c.a1, c.b0, c.b1, on_a, on_b);
        // Exact comparison is workable because each expected point lies at a fraction of 0, 0.5 or
        // 1 along its segment.
        EXPECT_EQ(on_a, c.on_a);
        EXPECT_EQ(on_b, c.on_b);
    }
}
