#include "core/math/geometry.h"

#include <gtest/gtest.h>

#include "tests/core/math/math_test_utils.h"

namespace {
// The cube from -1 to 1, normals pointing out.
const Plane CUBE[6] = {Plane(1, 0, 0, 1),  Plane(-1, 0, 0, 1), Plane(0, 1, 0, 1),
                       Plane(0, -1, 0, 1), Plane(0, 0, 1, 1),  Plane(0, 0, -1, 1)};
} // namespace

TEST(Geometry, SegmentEntersConvex) {
    Vector3 point, normal;
    EXPECT_TRUE(Geometry::segment_intersects_convex(Vector3(-2, 0, 0), Vector3(2, 0, 0), CUBE, 6, &point, &normal));
    EXPECT_TRUE(near(point, Vector3(-1, 0, 0)));
    EXPECT_EQ(normal, Vector3(-1, 0, 0));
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
    EXPECT_FALSE(Geometry::segment_intersects_convex(Vector3(-2, 0, 0), Vector3(2, 0, 0), CUBE, 0, &point, &normal));
}

TEST(Geometry, ConvexHull2D) {
    // A square with a point inside and one on an edge: the corners, counter-clockwise from the lowest
    // x (then y), the first repeated at the end.
    Vector<Point2> points;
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
    ASSERT_EQ(segment.size(), 3);
    EXPECT_EQ(segment[0], Point2(0, 0));
    EXPECT_EQ(segment[1], Point2(2, 2));
    EXPECT_EQ(segment[2], Point2(0, 0));
}
