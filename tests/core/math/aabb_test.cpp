/*
 * Pins down the geometry of AABB with hand-computed cases, from clipping segments and rays through
 * overlap, merging and corner lookup to plane and convex-shape tests. Boxes are built from a
 * position and a size, so the second vector is an extent and not the far corner. Many results are
 * compared exactly, which works because values such as 0.5 and 0.25 are held in float without
 * rounding. The tests share just one constant box and do not depend on each other's order.
 */
#include "core/math/aabb.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/math/math_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {
// Spans 0 to 1 on each axis, so size and far corner happen to be equal here. Expected values in
// several tests are worked out from these bounds.
const AABB UNIT(Vector3(0, 0, 0), Vector3(1, 1, 1));
}

TEST(AABB, SegmentSlabTest) {
    Vector3 clip, normal;
    // The segment is 4 long and meets x = 0 a quarter of the way along, which gives the clip
    // point. The normal belongs to the face it enters through.
    EXPECT_TRUE(UNIT.intersects_segment(Vector3(-1, 0.5f, 0.5f), Vector3(3, 0.5f, 0.5f), &clip, &normal));
    EXPECT_EQ(clip, Vector3(0, 0.5f, 0.5f));
    EXPECT_EQ(normal, Vector3(-1, 0, 0));
    // The same line walked backwards enters through x = 1, so the outputs depend on direction.
    EXPECT_TRUE(UNIT.intersects_segment(Vector3(3, 0.5f, 0.5f), Vector3(-1, 0.5f, 0.5f), &clip, &normal));
    EXPECT_EQ(clip, Vector3(1, 0.5f, 0.5f));
    EXPECT_EQ(normal, Vector3(1, 0, 0));
    // Starting inside: the start itself with a zero normal.
    EXPECT_TRUE(UNIT.intersects_segment(Vector3(0.5f, 0.5f, 0.5f), Vector3(0.5f, 3, 0.5f), &clip, &normal));
    EXPECT_EQ(clip, Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(normal, Vector3(0, 0, 0));
    // Ending inside still reports the face crossed on the way in, here y = 1 after 3 of the 3.5
    // units.
    EXPECT_TRUE(UNIT.intersects_segment(Vector3(0.5f, 4, 0.5f), Vector3(0.5f, 0.5f, 0.5f), &clip, &normal));
    EXPECT_EQ(clip, Vector3(0.5f, 1, 0.5f));
    EXPECT_EQ(normal, Vector3(0, 1, 0));

    // The outputs are optional and left out from here on. This segment runs parallel to x at y =
    // 2, so it never enters the y slab.
    EXPECT_FALSE(UNIT.intersects_segment(Vector3(-1, 2, 0.5f), Vector3(3, 2, 0.5f)));
    EXPECT_FALSE(UNIT.intersects_segment(Vector3(-3, 0.5f, 0.5f), Vector3(-1, 0.5f, 0.5f)));    // stops short
    EXPECT_TRUE(UNIT.intersects_segment(Vector3(-1, 1, 0.5f), Vector3(3, 1, 0.5f)));            // along a face
    EXPECT_TRUE(UNIT.intersects_segment(Vector3(0.2f, 0.2f, 0.2f), Vector3(0.2f, 0.2f, 0.2f))); // a point
}

TEST(AABB, Rays) {
    EXPECT_TRUE(UNIT.intersects_ray(Vector3(-1, 0.5f, 0.5f), Vector3(1, 0, 0)));
    EXPECT_FALSE(UNIT.intersects_ray(Vector3(-1, 0.5f, 0.5f), Vector3(-1, 0, 0)));  // pointing away
    EXPECT_TRUE(UNIT.intersects_ray(Vector3(0.5f, 0.5f, 0.5f), Vector3(-1, 0, 0))); // from inside
    EXPECT_FALSE(UNIT.intersects_ray(Vector3(-1, 2, 0.5f), Vector3(1, 0, 0)));      // parallel, outside
    EXPECT_TRUE(UNIT.intersects_ray(Vector3(-1, -1, 0.5f), Vector3(1, 1, 0)));      // through an edge
    EXPECT_TRUE(UNIT.intersects_ray(Vector3(-1, -1.5f, 0.5f), Vector3(1, 1, 0)));   // grazes the bottom face
    // For the ray above, x is within the box for t from 1 to 2 and y for t from 1.5 to 2.5, which
    // overlap. Starting at y = -2.5 moves the y range to 2.5 to 3.5, past the x range.
    EXPECT_FALSE(UNIT.intersects_ray(Vector3(-1, -2.5f, 0.5f), Vector3(1, 1, 0)));
    // Slabs whose entry and exit come in reversed order on different axes.
    EXPECT_TRUE(UNIT.intersects_ray(Vector3(2, -1, 0.5f), Vector3(-1, 1.5f, 0)));
    EXPECT_TRUE(UNIT.intersects_ray(Vector3(0.5f, 0.5f, 0.5f), Vector3(0, 0, 0))); // zero direction, inside
    // Without a direction the ray is reduced to its start point, and x = 2 is outside.
    EXPECT_FALSE(UNIT.intersects_ray(Vector3(2, 0.5f, 0.5f), Vector3(0, 0, 0)));
}

TEST(AABB, PointsAndTouchingBoxes) {
    EXPECT_TRUE(UNIT.has_point(Vector3(1, 1, 1))); // both faces included
    EXPECT_FALSE(UNIT.has_point(Vector3(1, 1, 1.01f)));

    const AABB beside(Vector3(1, 0, 0), Vector3(1, 1, 1)); // shares the face x = 1
    // Touching is not overlap for the strict test; only the inclusive one counts a shared face.
    EXPECT_FALSE(UNIT.intersects(beside));
    EXPECT_TRUE(UNIT.intersects_inclusive(beside));
    EXPECT_EQ(UNIT.intersection(beside), AABB(Vector3(1, 0, 0), Vector3(0, 1, 1))); // zero thickness
    // Disjoint boxes give the default box, unlike touching ones, which keep their position and two
    // of their sizes.
    EXPECT_EQ(UNIT.intersection(AABB(Vector3(3, 0, 0), Vector3(1, 1, 1))), AABB());
    // The other box covers x 0.5 to 2.5, y -1 to 1 and z 0.25 to 0.75; clipping to 0 to 1 leaves
    // sizes 0.5, 1 and 0.5.
    EXPECT_EQ(UNIT.intersection(AABB(Vector3(0.5f, -1, 0.25f), Vector3(2, 2, 0.5f))),
              AABB(Vector3(0.5f, 0, 0.25f), Vector3(0.5f, 1, 0.5f)));

    EXPECT_FALSE(UNIT.encloses(UNIT)); // the far faces compare strictly
    EXPECT_TRUE(UNIT.encloses(AABB(Vector3(0, 0, 0), Vector3(0.5f, 0.5f, 0.5f))));
}

TEST(AABB, MergeExpandGrow) {
    const AABB a(Vector3(0, 0, 0), Vector3(1, 1, 1));
    const AABB b(Vector3(2, -1, 0), Vector3(1, 1, 1));
    // The corners combine to (0, -1, 0) and (3, 1, 1), and their difference is the size (3, 2, 1).
    EXPECT_EQ(a.merge(b), AABB(Vector3(0, -1, 0), Vector3(3, 2, 1)));
    AABB m = a;
    m.merge_with(b);
    EXPECT_EQ(m, a.merge(b));
    EXPECT_EQ(a.expand(Vector3(-1, 3, 0.5f)), AABB(Vector3(-1, 0, 0), Vector3(2, 3, 1)));
    // Growth applies to both sides, so the size rises by twice the amount, from 1 to 2.
    EXPECT_EQ(a.grow(0.5f), AABB(Vector3(-0.5f, -0.5f, -0.5f), Vector3(2, 2, 2)));
    // A negative size moves the position to the true minimum: z starts at 1 with size -3, so it
    // becomes -2 with size 3.
    EXPECT_EQ(AABB(Vector3(1, 1, 1), Vector3(-1, 2, -3)).abs(), AABB(Vector3(0, 1, -2), Vector3(1, 2, 3)));

    AABB points;
    points.enclose_points(Vector<Vector3>());
    EXPECT_EQ(points, AABB()); // unchanged
    Vector<Vector3> list;
    list.push_back(Vector3(1, 5, -2));
    list.push_back(Vector3(-3, 0, 4));
    list.push_back(Vector3(0, 9, 0));
    points.enclose_points(list);
    // The extremes come from different points: minimum (-3, 0, -2), maximum (1, 9, 4).
    EXPECT_EQ(points, AABB(Vector3(-3, 0, -2), Vector3(4, 9, 6)));
}

TEST(AABB, ExactEquality) {
    const AABB a(Vector3(1, 2, 3), Vector3(4, 5, 6));
    EXPECT_EQ(a, AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)));
    // One float step in a single component is enough to break equality.
    EXPECT_NE(a, AABB(Vector3(1, 2, 3), Vector3(4, 5, std::nextafter(6.0f, 7.0f))));
    const AABB with_nan(Vector3(NAN, 0, 0), Vector3(1, 1, 1));
    // NaN never equals itself, so a box holding one differs even from itself. Negative zero,
    // below, does equal zero.
    EXPECT_FALSE(with_nan == with_nan);
    EXPECT_EQ(AABB(Vector3(-0.0f, 0, 0), Vector3(1, 1, 1)), AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    EXPECT_TRUE(a.is_equal_approx(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6.00001f))));
}

TEST(AABB, Endpoints) {
    const AABB a(Vector3(1, 2, 3), Vector3(4, 5, 6));
    // The index is a bit mask choosing the far side: 4 for x, 2 for y, 1 for z. Index 5 takes far
    // x (1 + 4) and far z (3 + 6) but near y, giving (5, 2, 9).
    EXPECT_EQ(a.get_endpoint(0), Vector3(1, 2, 3));
    EXPECT_EQ(a.get_endpoint(1), Vector3(1, 2, 9));
    EXPECT_EQ(a.get_endpoint(2), Vector3(1, 7, 3));
    EXPECT_EQ(a.get_endpoint(4), Vector3(5, 2, 3));
    EXPECT_EQ(a.get_endpoint(5), Vector3(5, 2, 9));
    EXPECT_EQ(a.get_endpoint(7), Vector3(5, 7, 9));

    ReportCounter reports;
    EXPECT_EQ(a.get_endpoint(8), Vector3());
    EXPECT_EQ(a.get_endpoint(-1), Vector3());
    // Each bad index reports once and yields a zero vector. The assertion stops the test before a
    // missing report is read.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: Vector3()");
    EXPECT_EQ(reports.last().function, "get_endpoint");
}

TEST(AABB, AxesAndSupport) {
    EXPECT_EQ(AABB(Vector3(), Vector3(2, 2, 1)).get_longest_axis(), Vector3(1, 0, 0)); // ties keep x
    EXPECT_EQ(AABB(Vector3(), Vector3(1, 2, 2)).get_longest_axis_index(), 1);
    EXPECT_EQ(AABB(Vector3(), Vector3(1, 2, 3)).get_longest_axis_size(), 3);
    EXPECT_EQ(AABB(Vector3(), Vector3(1, 1, 2)).get_shortest_axis(), Vector3(1, 0, 0));
    EXPECT_EQ(AABB(Vector3(), Vector3(3, 2, 1)).get_shortest_axis_index(), 2);
    EXPECT_EQ(AABB(Vector3(), Vector3(3, 2, 1)).get_shortest_axis_size(), 1);

    const AABB a(Vector3(1, 2, 3), Vector3(4, 5, 6));
    EXPECT_EQ(a.get_support(Vector3(1, 1, 1)), Vector3(1, 2, 3)); // the corner opposite the direction
    // A negative or zero component selects the far side: y gives 2 + 5 = 7 and z gives 3 + 6 = 9.
    EXPECT_EQ(a.get_support(Vector3(1, -1, 0)), Vector3(1, 7, 9));
    EXPECT_EQ(a.get_center(), Vector3(3, 4.5f, 6));
    // The area is the product of all three sides, 4 * 5 * 6. One zero side therefore means no
    // area, while a flat box still has a surface.
    EXPECT_FLOAT_EQ(a.get_area(), 120);
    EXPECT_TRUE(AABB(Vector3(), Vector3(1, 0, 1)).has_no_area());
    EXPECT_FALSE(AABB(Vector3(), Vector3(1, 0, 1)).has_no_surface());
    EXPECT_TRUE(AABB().has_no_surface());
}

TEST(AABB, Planes) {
    EXPECT_TRUE(UNIT.intersects_plane(Plane(0, 1, 0, 0.5f)));
    EXPECT_TRUE(UNIT.intersects_plane(Plane(0, 1, 0, 0))); // corners on the plane count as not above
    // The top corners lie on y = 1 and count as not above, so no corner is above and there is no
    // crossing.
    EXPECT_FALSE(UNIT.intersects_plane(Plane(0, 1, 0, 1)));
    EXPECT_FALSE(UNIT.intersects_plane(Plane(0, 1, 0, -1)));
}

TEST(AABB, ConvexShapes) {
    // The six faces of the cube from -1 to 1, normals out.
    const Plane cube[6] = {Plane(1, 0, 0, 1),  Plane(-1, 0, 0, 1), Plane(0, 1, 0, 1),
                           Plane(0, -1, 0, 1), Plane(0, 0, 1, 1),  Plane(0, 0, -1, 1)};
    // Two opposite corners suffice here because they already give the shape's full range, -1 to 1,
    // on each axis.
    const Vector3 corners[2] = {Vector3(-1, -1, -1), Vector3(1, 1, 1)};
    EXPECT_TRUE(AABB(Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 1, 1)).intersects_convex(cube, 6, corners, 2));
    EXPECT_FALSE(AABB(Vector3(1.5f, 0, 0), Vector3(1, 1, 1)).intersects_convex(cube, 6, corners, 2));
    // Planes alone decide when the shape gives no points.
    EXPECT_TRUE(AABB(Vector3(0.5f, 0.5f, 0.5f), Vector3(1, 1, 1)).intersects_convex(cube, 6, nullptr, 0));
    // Inside every plane but beyond all the points on one axis.
    const Plane far_planes[1] = {Plane(1, 0, 0, 100)};
    const Vector3 points[2] = {Vector3(5, 0, 0), Vector3(6, 1, 1)};
    // The box passes the plane x = 100 easily, but it ends at x = 1 while the points start at x =
    // 5.
    EXPECT_FALSE(UNIT.intersects_convex(far_planes, 1, points, 2));
}

TEST(AABB, Text) {
    // The position comes first, then the size, not the far corner.
    EXPECT_EQ(to_std(AABB(Vector3(1, 2, 3), Vector3(0.5f, 5, 6))), "1, 2, 3 - 0.5, 5, 6");
}
