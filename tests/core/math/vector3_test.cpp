/*
 * Pins down three-component vector arithmetic, from axis access and angles to rotation,
 * interpolation and the products that yield a Basis. Expected values are worked out by hand and
 * the tests share just the HALF_PI constant. The axis test also counts the error reports that bad
 * indices cause, while the others look at results alone.
 */
#include "core/math/vector3.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/basis.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {
const float HALF_PI = (float)(Math_PI / 2);
}

TEST(Vector3, CheckedAxisAccess) {
    Vector3 v(1, 2, 3);
    v.set_axis(Vector3::AXIS_Z, 9);
    EXPECT_EQ(v.get_axis(2), 9);

    // Started after the valid accesses, so its count covers the three bad ones below. A bad read
    // gives 0, a bad write leaves the vector as it was, and both file a report.
    ReportCounter reports;
    EXPECT_EQ(v.get_axis(3), 0);
    EXPECT_EQ(v.get_axis(-1), 0);
    v.set_axis(3, 7);
    EXPECT_EQ(v, Vector3(1, 2, 9));
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index p_axis = 3 is out of bounds (3 = 3).");
    EXPECT_EQ(reports.error(1), "Index p_axis = -1 is out of bounds (3 = 3).");
    EXPECT_EQ(reports.reports()[0].function, "get_axis");
    EXPECT_EQ(reports.reports()[2].function, "set_axis");
}

TEST(Vector3, MinAndMaxAxisTies) {
    // On a tie min_axis picks the later axis and max_axis the earlier one, so a vector with equal
    // components gives two different axes.
    EXPECT_EQ(Vector3(1, 1, 1).min_axis(), 2);
    EXPECT_EQ(Vector3(1, 1, 1).max_axis(), 0);
    EXPECT_EQ(Vector3(2, 2, 1).min_axis(), 2);
    EXPECT_EQ(Vector3(1, 1, 2).min_axis(), 1);
    EXPECT_EQ(Vector3(1, 3, 2).max_axis(), 1);
}

TEST(Vector3, NormalizeAndApproximateEquality) {
    EXPECT_EQ(Vector3(0, 0, 0).normalized(), Vector3(0, 0, 0));
    EXPECT_TRUE(near(Vector3(0, 3, 4).normalized(), Vector3(0, 0.6f, 0.8f)));
    EXPECT_TRUE(Vector3(0, 0, 2).normalized().is_normalized());
    EXPECT_FALSE(Vector3(0, 0, 2).is_normalized());
    EXPECT_TRUE(Vector3(1000, 0, 0).is_equal_approx(Vector3(1000.005f, 0, 0)));
    EXPECT_FALSE(Vector3(0, 0, 0).is_equal_approx(Vector3(0, 0, 0.00002f)));
    // The inverse is the reciprocal of each component, not a negation.
    EXPECT_EQ(Vector3(2, 4, -8).inverse(), Vector3(0.5f, 0.25f, -0.125f));
}

TEST(Vector3, Angles) {
    EXPECT_FLOAT_EQ(Vector3(1, 0, 0).angle_to(Vector3(0, 5, 0)), HALF_PI);
    // The third vector decides the sign: x cross y points along +z, so an axis of -z makes the
    // angle negative.
    EXPECT_FLOAT_EQ(Vector3(1, 0, 0).signed_angle_to(Vector3(0, 1, 0), Vector3(0, 0, -1)), -HALF_PI);
    EXPECT_FLOAT_EQ(Vector3(1, 0, 0).signed_angle_to(Vector3(0, 1, 0), Vector3(0, 0, 1)), HALF_PI);
}

TEST(Vector3, RotationAndSlerp) {
    EXPECT_TRUE(near(Vector3(1, 0, 0).rotated(Vector3(0, 0, 1), HALF_PI), Vector3(0, 1, 0)));
    Vector3 v(0, 1, 0);
    v.rotate(Vector3(1, 0, 0), HALF_PI);
    EXPECT_TRUE(near(v, Vector3(0, 0, 1)));

    EXPECT_TRUE(near(Vector3(2, 0, 0).slerp(Vector3(0, 2, 0), 0.5f), Vector3(std::sqrt(2.0f), std::sqrt(2.0f), 0)));
    // Parallel vectors have no common normal: the zero axis turns the rotation into a scaling.
    EXPECT_TRUE(near(Vector3(1, 0, 0).slerp(Vector3(-2, 0, 0), 0.5f), Vector3(0, 0, 0)));
    // With no angle between the two, the first vector comes back exactly; its length is not
    // blended toward 3.
    EXPECT_EQ(Vector3(1, 0, 0).slerp(Vector3(3, 0, 0), 0.5f), Vector3(1, 0, 0));
}

TEST(Vector3, CubicInterpolateFormula) {
    const Vector3 pre(0, 0, 0), a(1, 2, 3), b(2, 2, 2), post(5, 0, 1);
    EXPECT_TRUE(near(a.cubic_interpolate(b, pre, post, 0), a));
    EXPECT_TRUE(near(a.cubic_interpolate(b, pre, post, 1), b));
    // t = 0.5 by the Catmull-Rom formula, per component: 0.5 * (2 p1 + (p2 - p0) t + (2 p0 - 5 p1 +
    // 4 p2 - p3) t^2 + (3 p1 - p0 - 3 p2 + p3) t^3).
    const float t = 0.5f;
    // With p0..p3 = 0, 1, 2, 5 this is 0.5 * (2 + 1 - 0.5 + 0.25) = 1.375.
    const float x = 0.5f * (2 * 1 + (2 - 0) * t + (0 - 5 + 8 - 5) * t * t + (3 - 0 - 6 + 5) * t * t * t);
    EXPECT_FLOAT_EQ(a.cubic_interpolate(b, pre, post, t).x, x);
}

TEST(Vector3, MoveTowardPosmodSnap) {
    EXPECT_EQ(Vector3(0, 0, 0).move_toward(Vector3(0, 10, 0), 4), Vector3(0, 4, 0));
    EXPECT_EQ(Vector3(0, 0, 0).move_toward(Vector3(0, 10, 0), 40), Vector3(0, 10, 0));
    EXPECT_EQ(Vector3(-1, 5, -7).posmodv(Vector3(3, 3, 3)), Vector3(2, 2, 2));
    // 7 / 2 = 3.5 rounds up to 4 steps, giving 8; the zero step keeps 3; -1.2 goes to the nearest
    // whole step, -1.
    EXPECT_EQ(Vector3(7, 3, -1.2f).snapped(Vector3(2, 0, 1)), Vector3(8, 3, -1));
    EXPECT_EQ(Vector3(3, 4, 0).limit_length(1), Vector3(0.6f, 0.8f, 0));
}

TEST(Vector3, ProductsAndReflections) {
    EXPECT_EQ(Vector3(1, 0, 0).cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
    EXPECT_EQ(Vector3(1, 2, 3).dot(Vector3(4, 5, 6)), 32);
    const Basis outer = Vector3(1, 2, 3).outer(Vector3(4, 5, 6));
    // Each group of three is one component of the left vector times the whole right vector: 1 *
    // (4, 5, 6), then 2 * and 3 *.
    EXPECT_EQ(outer, Basis(4, 5, 6, 8, 10, 12, 12, 15, 18));
    EXPECT_EQ(Vector3(1, 2, 3).to_diagonal_matrix(), Basis(1, 0, 0, 0, 2, 0, 0, 0, 3));
    const Vector3 v(1, -1, 2);
    const Vector3 n(0, 1, 0);
    EXPECT_EQ(v.slide(n), Vector3(1, 0, 2));
    // Bounce flips the part along the normal, here y from -1 to 1; reflect below is its negation.
    EXPECT_EQ(v.bounce(n), Vector3(1, 1, 2));
    EXPECT_EQ(v.reflect(n), Vector3(-1, -1, -2));
    EXPECT_EQ(Vector3(0, -2, 0.5f).sign(), Vector3(1, -1, 1));
}

TEST(Vector3, OrderAndText) {
    EXPECT_TRUE(Vector3(1, 9, 9) < Vector3(2, 0, 0));
    EXPECT_TRUE(Vector3(1, 1, 0) < Vector3(1, 1, 1));
    EXPECT_FALSE(Vector3(1, 1, 1) < Vector3(1, 1, 1));
    EXPECT_EQ(to_std(Vector3(1, 2.5f, 0)), "1, 2.5, 0");
    EXPECT_EQ(to_std(Vector3(NAN, 0.1f, -3)), "nan, 0.1, -3");
}
