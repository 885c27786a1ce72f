/*
 * Checks planes stored as a normal and a distance d, where a point lies on the plane when normal .
 * p = d. Construction, point queries and intersections are tried on planes parallel to the axes,
 * so the expected values can be worked out by hand. The intersection calls return whether there is
 * a hit and write the point through a pointer. Tests preset that point to (9, 9, 9), which is no
 * valid answer, to show that a miss leaves it alone.
 */
#include "core/math/plane.h"

#include <gtest/gtest.h>

#include "tests/core/math/math_test_utils.h"

TEST(Plane, Normalize) {
    // A zero normal has no direction, so the whole plane becomes zero and the distance 5 is
    // dropped.
    EXPECT_EQ(Plane(0, 0, 0, 5).normalized(), Plane(0, 0, 0, 0));
    // The distance is divided by the normal's length along with the normal, 4 / 2 = 2, so the
    // plane keeps its points.
    EXPECT_EQ(Plane(0, 2, 0, 4).normalized(), Plane(0, 1, 0, 2));
    EXPECT_EQ(Plane(0, 2, 0, 4).normal, Vector3(0, 2, 0)); // construction never normalises
}

TEST(Plane, ThroughThreePoints) {
    const Plane p(Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(0, 1, 1));
    // Either sign is accepted, so the winding of the three points is not fixed here.
    EXPECT_TRUE(near(p.normal, Vector3(0, 1, 0)) || near(p.normal, Vector3(0, -1, 0)));
    EXPECT_TRUE(p.has_point(Vector3(5, 1, -5)));
    // Points on one line span no plane: the cross product is zero, and the result is the zero
    // plane.
    const Plane line(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2));
    EXPECT_EQ(line, Plane(0, 0, 0, 0));
}

TEST(Plane, PointQueries) {
    const Plane p(0, 1, 0, 2);
    // The point lies 7 - 2 = 5 above the plane and is moved back by that much along the normal.
    EXPECT_EQ(p.project(Vector3(3, 7, 1)), Vector3(3, 2, 1));
    EXPECT_EQ(p.distance_to(Vector3(3, 7, 1)), 5);
    EXPECT_TRUE(p.is_point_over(Vector3(0, 2.5f, 0)));
    EXPECT_FALSE(p.is_point_over(Vector3(0, 2, 0)));
    EXPECT_EQ(p.center(), Vector3(0, 2, 0));
    const Plane q(Vector3(0, 1, 0), 1);
    EXPECT_TRUE(q.has_point(Vector3(5, 1.000001f, 5)));
    EXPECT_FALSE(q.has_point(Vector3(0, 1.1f, 0)));
    EXPECT_TRUE(q.has_point(Vector3(0, 1.1f, 0), 0.2f));
    // Negating both parts keeps the same points but swaps the side that counts as over.
    EXPECT_EQ(-p, Plane(0, -1, 0, -2));
}

TEST(Plane, IntersectThree) {
    Vector3 result(9, 9, 9);
    EXPECT_TRUE(Plane(1, 0, 0, 1).intersect_3(Plane(0, 1, 0, 2), Plane(0, 0, 1, 3), &result));
    EXPECT_TRUE(near(result, Vector3(1, 2, 3)));

    result = Vector3(9, 9, 9);
    // Two of the normals are parallel, so there is no single common point.
    EXPECT_FALSE(Plane(1, 0, 0, 1).intersect_3(Plane(1, 0, 0, 2), Plane(0, 0, 1, 3), &result));
    EXPECT_EQ(result, Vector3(9, 9, 9)); // untouched
    // The result pointer may be left out when only the answer matters.
    EXPECT_TRUE(Plane(1, 0, 0, 1).intersect_3(Plane(0, 1, 0, 2), Plane(0, 0, 1, 3)));
    // Both planes are x = 1, one with a normal of length 2; coinciding planes have no single
    // common point either.
    EXPECT_FALSE(Plane(1, 0, 0, 1).intersect_3(Plane(2, 0, 0, 2), Plane(0, 0, 1, 3)));
}

TEST(Plane, Segments) {
    const Plane ground(0, 1, 0, 0);
    Vector3 hit(9, 9, 9);
    EXPECT_TRUE(ground.intersects_segment(Vector3(0, 1, 0), Vector3(0, -1, 0), &hit));
    EXPECT_EQ(hit, Vector3(0, 0, 0));
    hit = Vector3(9, 9, 9);
    // The segment stops at 0.5 above the plane; only its extension would reach it.
    EXPECT_FALSE(ground.intersects_segment(Vector3(0, 1, 0), Vector3(0, 0.5f, 0), &hit));
    EXPECT_EQ(hit, Vector3(9, 9, 9));
    EXPECT_TRUE(ground.intersects_segment(Vector3(0, 1, 0), Vector3(0, 0, 0), &hit));  // ends on the plane
    EXPECT_FALSE(ground.intersects_segment(Vector3(0, 1, 0), Vector3(5, 1, 0), &hit)); // parallel
}

TEST(Plane, Rays) {
    const Plane p(0, 1, 0, 2);
    Vector3 hit(9, 9, 9);
    EXPECT_TRUE(p.intersects_ray(Vector3(0, 5, 0), Vector3(0, -1, 0), &hit));
    // From height 5 the ray goes down 3 units to height 2.
    EXPECT_EQ(hit, Vector3(0, 2, 0));
    hit = Vector3(9, 9, 9);
    EXPECT_FALSE(p.intersects_ray(Vector3(0, 5, 0), Vector3(0, 1, 0), &hit)); // the plane lies behind
    EXPECT_FALSE(p.intersects_ray(Vector3(0, 5, 0), Vector3(1, 0, 0), &hit)); // parallel
    EXPECT_EQ(hit, Vector3(9, 9, 9));
}

TEST(Plane, ApproximateEqualityAndText) {
    // The tolerance grows with the values compared: about 0.01 at 1000, but only 0.00001 at 0.
    EXPECT_TRUE(Plane(0, 1, 0, 1000).is_equal_approx(Plane(0, 1, 0, 1000.005f)));
    EXPECT_FALSE(Plane(0, 1, 0, 0).is_equal_approx(Plane(0, 1, 0, 0.0001f)));
    EXPECT_EQ(to_std(Plane(0, 1, 0, 2)), "0, 1, 0, 2");
}
