#include "core/math/rect2.h"

#include <gtest/gtest.h>

#include "core/math/transform_2d.h"
#include "tests/core/math/math_test_utils.h"

TEST(Rect2, FarEdgesAreOutside) {
    const Rect2 r(0, 0, 2, 2);
    EXPECT_TRUE(r.has_point(Vector2(0, 0)));
    EXPECT_FALSE(r.has_point(Vector2(2, 1)));
    EXPECT_FALSE(r.has_point(Vector2(1, 2)));
    EXPECT_TRUE(r.encloses(r));
    EXPECT_FALSE(r.encloses(Rect2(1, 1, 2, 1)));
    EXPECT_EQ(r.get_center(), Vector2(1, 1));
    EXPECT_TRUE(Rect2(0, 0, 0, 5).has_no_area());
}

TEST(Rect2, TouchingRectanglesDoNotIntersect) {
    const Rect2 a(0, 0, 2, 2);
    const Rect2 b(2, 0, 2, 2); // shares the edge x = 2
    EXPECT_FALSE(a.intersects(b));
    EXPECT_TRUE(a.intersects(b, true));
    EXPECT_EQ(a.clip(b), Rect2());
    EXPECT_EQ(a.clip(Rect2(1, 1, 5, 5)), Rect2(1, 1, 1, 1));
    EXPECT_EQ(a.merge(Rect2(3, -1, 1, 1)), Rect2(0, -1, 4, 3));
}

TEST(Rect2, GrowAndExpand) {
    const Rect2 r(0, 0, 10, 10);
    EXPECT_EQ(r.grow(1), Rect2(-1, -1, 12, 12));
    EXPECT_EQ(r.grow_margin(MARGIN_TOP, 2), Rect2(0, -2, 10, 12));
    EXPECT_EQ(r.grow_margin(MARGIN_RIGHT, 2), Rect2(0, 0, 12, 10));
    EXPECT_EQ(r.grow_margin((Margin)4, 2), r); // any other margin changes nothing
    EXPECT_EQ(r.grow_individual(1, 2, 3, 4), Rect2(-1, -2, 14, 16));
    EXPECT_EQ(r.expand(Vector2(-5, 20)), Rect2(-5, 0, 15, 20));
    EXPECT_EQ(Rect2(5, 5, -2, 3).abs(), Rect2(3, 5, 2, 3));
}

TEST(Rect2, DistanceCountsTheNearestCrossedSide) {
    const Rect2 r(0, 0, 10, 10);
    EXPECT_EQ(r.distance_to(Vector2(5, 5)), 0);
    EXPECT_EQ(r.distance_to(Vector2(-3, 5)), 3);
    EXPECT_EQ(r.distance_to(Vector2(-3, -1)), 1); // the smaller of the two, not the Euclidean 3.16
    EXPECT_EQ(r.distance_to(Vector2(10, 5)), 0);  // on the far edge: outside, by 0
    EXPECT_EQ(r.distance_to(Vector2(14, 12)), 2);
}

TEST(Rect2, SegmentSlabTest) {
    const Rect2 r(0, 0, 1, 1);
    Vector2 pos, normal;
    EXPECT_TRUE(r.intersects_segment(Vector2(-1, 0.5f), Vector2(3, 0.5f), &pos, &normal));
    EXPECT_EQ(pos, Vector2(0, 0.5f));
    EXPECT_EQ(normal, Vector2(-1, 0));
    EXPECT_TRUE(r.intersects_segment(Vector2(0.5f, 3), Vector2(0.5f, -1), &pos, &normal));
    EXPECT_EQ(pos, Vector2(0.5f, 1));
    EXPECT_EQ(normal, Vector2(0, 1));
    // Starting inside: the start itself, normal zero.
    EXPECT_TRUE(r.intersects_segment(Vector2(0.5f, 0.5f), Vector2(3, 3), &pos, &normal));
    EXPECT_EQ(pos, Vector2(0.5f, 0.5f));
    EXPECT_EQ(normal, Vector2(0, 0));
    EXPECT_TRUE(r.intersects_segment(Vector2(-1, 1), Vector2(3, 1))); // touching an edge counts
    EXPECT_FALSE(r.intersects_segment(Vector2(-1, 2), Vector2(3, 2)));
    EXPECT_TRUE(r.intersects_segment(Vector2(0.5f, 0.5f), Vector2(0.5f, 0.5f))); // a point inside
}

TEST(Rect2, TransformedRectOverlap) {
    const Rect2 r(0, 0, 2, 2);
    const Transform2D identity;
    EXPECT_TRUE(r.intersects_transformed_rect(identity, Rect2(1, 1, 2, 2)));
    EXPECT_FALSE(r.intersects_transformed_rect(identity, Rect2(2, 0, 2, 2))); // touching only
    EXPECT_FALSE(r.intersects_transformed_rect(identity, Rect2(0, 2, 2, 2)));

    // A unit square turned 45 degrees and centred at (3, 1): its left corner, at x = 2.29, stays right
    // of r's edge at 2. Centred at (2.5, 1) it reaches over.
    const Transform2D turned((float)Math_PI / 4, Vector2(3, 1));
    EXPECT_FALSE(r.intersects_transformed_rect(turned, Rect2(-0.5f, -0.5f, 1, 1)));
    const Transform2D closer((float)Math_PI / 4, Vector2(2.5f, 1));
    EXPECT_TRUE(r.intersects_transformed_rect(closer, Rect2(-0.5f, -0.5f, 1, 1)));
    // Overlapping bounding boxes but separated along the turned square's own axis.
    const Transform2D diagonal((float)Math_PI / 4, Vector2(2.6f, 2.6f));
    EXPECT_FALSE(r.intersects_transformed_rect(diagonal, Rect2(-0.5f, -0.5f, 1, 1)));
}

TEST(Rect2, ApproximateEqualityAndText) {
    EXPECT_TRUE(Rect2(0, 0, 1000, 1).is_equal_approx(Rect2(0, 0, 1000.005f, 1)));
    EXPECT_FALSE(Rect2(0, 0, 1, 1).is_equal_approx(Rect2(0, 0.0001f, 1, 1)));
    EXPECT_EQ(to_std(Rect2(1, 2.5f, 3, 0)), "1, 2.5, 3, 0");
}
