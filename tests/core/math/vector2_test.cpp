/*
 * Pins down the results of two-component float vector arithmetic, with a last test for integer
 * vectors at the limits of their range. The tests share no state: each builds its vectors from
 * literals and compares the result with a value worked out by hand. EXPECT_EQ is used where the
 * result should be exact, near or EXPECT_FLOAT_EQ where a square root or trigonometry may round.
 */
#include "core/math/vector2.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "tests/core/math/math_test_utils.h"

TEST(Vector2, NormalizeLeavesZeroAlone) {
    // A zero vector has no direction, and dividing by its length would give NaN, so it must come
    // back unchanged.
    EXPECT_EQ(Vector2(0, 0).normalized(), Vector2(0, 0));
    EXPECT_TRUE(near(Vector2(3, 4).normalized(), Vector2(0.6f, 0.8f)));
    Vector2 v(3, 4);
    v.normalize();
    EXPECT_TRUE(v.is_normalized());
    EXPECT_FALSE(Vector2(3, 4).is_normalized());
    EXPECT_TRUE(Vector2(std::sqrt(1.0005f), 0).is_normalized()); // within 0.001 of 1
    EXPECT_EQ(Vector2(0, 0).direction_to(Vector2(0, 0)), Vector2(0, 0));
    EXPECT_TRUE(near(Vector2(1, 1).direction_to(Vector2(1, 3)), Vector2(0, 1)));
}

TEST(Vector2, ApproximateEquality) {
    // The tolerance grows with the size of the values: a gap of 0.005 passes at 1000, while
    // 0.00002 is already too much at zero.
    EXPECT_TRUE(Vector2(1000, 0).is_equal_approx(Vector2(1000.005f, 0))); // tolerance 0.01 at 1000
    EXPECT_FALSE(Vector2(0, 0).is_equal_approx(Vector2(0.00002f, 0)));
    EXPECT_FALSE(Vector2(0, 0).is_equal_approx(Vector2(0, 0.00002f))); // both components count
}

TEST(Vector2, SignPosmodAndSnapping) {
    // Zero counts as positive here: its sign is 1, not 0.
    EXPECT_EQ(Vector2(0, -2).sign(), Vector2(1, -1));
    // The result is moved into the divisor's range: -7 leaves a remainder of -1, and adding 3
    // gives 2.
    EXPECT_EQ(Vector2(-7, 7).posmodv(Vector2(3, 3)), Vector2(2, 1));
    EXPECT_TRUE(std::isnan(Vector2(1, 1).posmodv(Vector2(0, 3)).x));
    EXPECT_EQ(Vector2(-3, 3).posmod(2), Vector2(1, 1));
    const Vector2 zeros = Vector2(-4, 4).posmod(2);
    // The remainder of -4 by 2 is -0.0, which compares equal to 0.0, so the sign bit has to be
    // read directly.
    EXPECT_FALSE(std::signbit(zeros.x));
    EXPECT_FALSE(std::signbit(zeros.y));
    // The result takes the divisor's sign: 3 leaves 1, and 1 + -2 = -1.
    EXPECT_EQ(Vector2(3, -3).posmod(-2), Vector2(-1, -1));
    EXPECT_EQ(Vector2(7, 3).snapped(Vector2(2, 0)), Vector2(8, 3)); // halves step up; a zero step keeps
    EXPECT_EQ(Vector2(-1.5f, 2.5f).round(), Vector2(-2, 3));        // halves away from zero
}

TEST(Vector2, MoveTowardAndLimitLength) {
    // A target this close is returned as it is, even with a step of 0.
    EXPECT_EQ(Vector2(3, 4).move_toward(Vector2(3, 4.000001f), 0), Vector2(3, 4.000001f));
    EXPECT_EQ(Vector2(0, 0).move_toward(Vector2(10, 0), 3), Vector2(3, 0));
    EXPECT_EQ(Vector2(0, 0).move_toward(Vector2(10, 0), 30), Vector2(10, 0));

    EXPECT_TRUE(near(Vector2(3, 4).limit_length(1), Vector2(0.6f, 0.8f)));
    EXPECT_EQ(Vector2(3, 4).limit_length(10), Vector2(3, 4));
    EXPECT_EQ(Vector2(0, 0).limit_length(0), Vector2(0, 0));
    EXPECT_EQ(Vector2(0, 0).clamped(1), Vector2(0, 0));
}

TEST(Vector2, RotationKeepsLength) {
    EXPECT_TRUE(near(Vector2(2, 0).rotated((float)Math_PI / 2), Vector2(0, 2)));
    // Just the direction turns: the length stays 2 and the target's 5 is ignored, so 45 degrees
    // gives (sqrt 2, sqrt 2).
    EXPECT_TRUE(near(Vector2(2, 0).slerp(Vector2(0, 5), 0.5f), Vector2(std::sqrt(2.0f), std::sqrt(2.0f))));
    EXPECT_FLOAT_EQ(Vector2(1, 0).angle_to(Vector2(0, 1)), (float)Math_PI / 2);
    EXPECT_FLOAT_EQ(Vector2(1, 0).angle_to(Vector2(0, -1)), -(float)Math_PI / 2);
    EXPECT_FLOAT_EQ(Vector2(1, 1).angle_to_point(Vector2(0, 0)), (float)Math_PI / 4);
    EXPECT_EQ(Vector2(1, 2).tangent(), Vector2(2, -1));
}

TEST(Vector2, SlideBounceReflect) {
    const Vector2 v(1, -1);
    const Vector2 n(0, 1);
    EXPECT_EQ(v.slide(n), Vector2(1, 0));
    EXPECT_EQ(v.bounce(n), Vector2(1, 1));
    // Reflect is the negated bounce.
    EXPECT_EQ(v.reflect(n), Vector2(-1, -1));
    // The target need not have unit length: 12 / 16 * (0, 4) = (0, 3).
    EXPECT_EQ(Vector2(2, 3).project(Vector2(0, 4)), Vector2(0, 3));
    EXPECT_FLOAT_EQ(Vector2(1, 2).cross(Vector2(3, 4)), -2);
}

TEST(Vector2, CubicInterpolateHitsItsEnds) {
    const Vector2 a(1, 2), b(4, -3), pre(0, 0), post(9, 9);
    EXPECT_TRUE(near(a.cubic_interpolate(b, pre, post, 0), a));
    EXPECT_TRUE(near(a.cubic_interpolate(b, pre, post, 1), b));
    // Evenly spaced points on a line stay on it.
    EXPECT_TRUE(
        near(Vector2(1, 1).cubic_interpolate(Vector2(2, 2), Vector2(0, 0), Vector2(3, 3), 0.5f), Vector2(1.5f, 1.5f)));
}

TEST(Vector2, OrderAndText) {
    EXPECT_TRUE(Vector2(1, 5) < Vector2(2, 0));
    EXPECT_TRUE(Vector2(1, 0) < Vector2(1, 1));
    EXPECT_FALSE(Vector2(1, 1) < Vector2(1, 1));
    EXPECT_TRUE(Vector2(1, 1) <= Vector2(1, 1));
    EXPECT_EQ(to_std(Vector2(1, 2.5f)), "1, 2.5");
    EXPECT_EQ(to_std(Vector2(NAN, -0.125f)), "nan, -0.125");
}

TEST(Vector2i, SumsWrapAround) {
    // Signed overflow is undefined in C++, so the sum has to wrap by some defined route.
    EXPECT_EQ(Vector2i(INT32_MAX, 1) + Vector2i(1, 2), Vector2i(INT32_MIN, 3));
    EXPECT_EQ(Vector2i(INT32_MIN, 0) - Vector2i(1, 0), Vector2i(INT32_MAX, 0));
    EXPECT_EQ((Vector2)Vector2i(3, -4), Vector2(3, -4));
}
