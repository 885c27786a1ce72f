/*
 * Checks Tween::run_equation for its pairs of transition and ease, passing a time, a start value,
 * a change and a duration. One group of tests loops over the curves to check what they share: the
 * result at zero duration, at the start, at the end and at the middle of the out-in ease. The
 * others pin single values, the behaviour outside the duration, and the enumeration numbers that
 * ClassDB reports for Tween. Comparisons are exact where a curve must return an end unrounded, and
 * use a small tolerance where it computes one.
 */
#include "scene/animation/easing_equations.h"

#include "core/object/class_db.h"
#include "scene/animation/tween.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// c is the change, not the end value: b = 2 and c = 3 end at 5. The defaults give the unit curve,
// from 0 to 1 over a duration of 1.
float run(Tween::TransitionType p_trans, Tween::EaseType p_ease, float t, float b = 0.0f, float c = 1.0f,
          float d = 1.0f) {
    return Tween::run_equation(p_trans, p_ease, t, b, c, d);
}

// Plain casts without a range check, so callers must keep the index below TRANS_COUNT or
// EASE_COUNT.
Tween::TransitionType trans(int p_index) {
    return Tween::TransitionType(p_index);
}
Tween::EaseType ease(int p_index) {
    return Tween::EaseType(p_index);
}

TEST(EasingEquationsTest, ZeroDurationGivesTheEndValueForEveryCurve) {
    for (int i = 0; i < Tween::TRANS_COUNT; i++) {
        for (int e = 0; e < Tween::EASE_COUNT; e++) {
            EXPECT_EQ(run(trans(i), ease(e), 0.3f, 2.0f, 3.0f, 0.0f), 5.0f) << i << "/" << e;
            // A NaN time must not reach the result, so zero duration has to be settled before t
            // enters the arithmetic.
            EXPECT_EQ(run(trans(i), ease(e), NAN, 2.0f, 3.0f, 0.0f), 5.0f) << i << "/" << e;
        }
    }
}

TEST(EasingEquationsTest, EveryCurveStartsAtTheStartAndEndsNearTheEnd) {
    for (int i = 0; i < Tween::TRANS_COUNT; i++) {
        for (int e = 0; e < Tween::EASE_COUNT; e++) {
            EXPECT_NEAR(run(trans(i), ease(e), 0.0f), 0.0f, 1e-6) << i << "/" << e;
            if (i == Tween::TRANS_EXPO && (e == Tween::EASE_IN || e == Tween::EASE_OUT_IN)) {
                continue; // the in curve of expo stops short of the end (below)
            }
            EXPECT_NEAR(run(trans(i), ease(e), 1.0f), 1.0f, 1e-6) << i << "/" << e;
        }
    }
    // (b + 2^0 c) - 0.001 c, and the same over the second half with the half change.
    EXPECT_EQ(run(Tween::TRANS_EXPO, Tween::EASE_IN, 1.0f), 0.999f);
    EXPECT_EQ(run(Tween::TRANS_EXPO, Tween::EASE_OUT_IN, 1.0f), 0.9995f);
}

TEST(EasingEquationsTest, ExpoAndElasticHitTheirEndsExactly) {
    // 0.7 has no exact float form, so with exact comparison an end that is only reached within
    // rounding fails. Ease in of expo is checked at its start alone, because it ends 0.001 c
    // short.
    const float b = 2.0f, c = 3.0f, d = 0.7f;
    EXPECT_EQ(run(Tween::TRANS_EXPO, Tween::EASE_IN, 0.0f, b, c, d), b);
    for (Tween::EaseType e : { Tween::EASE_OUT, Tween::EASE_IN_OUT }) {
        EXPECT_EQ(run(Tween::TRANS_EXPO, e, 0.0f, b, c, d), b);
        EXPECT_EQ(run(Tween::TRANS_EXPO, e, d, b, c, d), b + c);
    }
    for (Tween::EaseType e : { Tween::EASE_IN, Tween::EASE_OUT, Tween::EASE_IN_OUT }) {
        EXPECT_EQ(run(Tween::TRANS_ELASTIC, e, 0.0f, b, c, d), b);
        EXPECT_EQ(run(Tween::TRANS_ELASTIC, e, d, b, c, d), b + c);
    }
}

TEST(EasingEquationsTest, LinearIgnoresTheEaseAndExtrapolates) {
    for (int e = 0; e < Tween::EASE_COUNT; e++) {
        // 1 + 4 x 0.25 = 2. The next line runs to twice the duration, where 1 + 4 x 2 = 9 shows
        // that the time is not clamped.
        EXPECT_EQ(run(Tween::TRANS_LINEAR, ease(e), 0.25f, 1.0f, 4.0f, 1.0f), 2.0f);
        EXPECT_EQ(run(Tween::TRANS_LINEAR, ease(e), 2.0f, 1.0f, 4.0f, 1.0f), 9.0f);
        // Compares function pointers: each ease column of the linear row holds the same function.
        EXPECT_EQ(Tween::easing_functions[Tween::TRANS_LINEAR][e], Tween::easing_functions[Tween::TRANS_LINEAR][0]);
    }
}

// Values at a quarter and half of a unit curve, worked out from each family's formula.
TEST(EasingEquationsTest, ValuesInsideTheCurves) {
    struct Case {
        Tween::TransitionType trans;
        Tween::EaseType ease;
        float t;
        float expected;
    };
    // The two-part eases run each half at double speed and half height. Quad in-out at 0.25 is 0.5
    // x 0.5^2 = 0.125, and cubic out-in at 0.25 is half of the out value 0.875. Bounce in mirrors
    // bounce out: 1 - 0.765625 = 0.234375, and half of that is its in-out value at 0.25.
    const Case cases[] = {
        { Tween::TRANS_QUAD, Tween::EASE_IN, 0.5f, 0.25f },
        { Tween::TRANS_QUAD, Tween::EASE_OUT, 0.5f, 0.75f },
        { Tween::TRANS_QUAD, Tween::EASE_IN_OUT, 0.5f, 0.5f },
        { Tween::TRANS_QUAD, Tween::EASE_IN_OUT, 0.25f, 0.125f },
        { Tween::TRANS_CUBIC, Tween::EASE_IN, 0.5f, 0.125f },
        { Tween::TRANS_CUBIC, Tween::EASE_OUT, 0.5f, 0.875f },
        { Tween::TRANS_CUBIC, Tween::EASE_IN_OUT, 0.5f, 0.5f },
        { Tween::TRANS_CUBIC, Tween::EASE_OUT_IN, 0.25f, 0.4375f },
        { Tween::TRANS_QUART, Tween::EASE_IN, 0.5f, 0.0625f },
        { Tween::TRANS_QUART, Tween::EASE_OUT, 0.5f, 0.9375f },
        { Tween::TRANS_QUINT, Tween::EASE_IN, 0.5f, 0.03125f },
        { Tween::TRANS_QUINT, Tween::EASE_OUT, 0.5f, 0.96875f },
        { Tween::TRANS_QUINT, Tween::EASE_IN_OUT, 0.25f, 0.015625f },
        { Tween::TRANS_SINE, Tween::EASE_IN, 0.5f, 0.29289322f },
        { Tween::TRANS_SINE, Tween::EASE_OUT, 0.5f, 0.70710678f },
        { Tween::TRANS_SINE, Tween::EASE_IN_OUT, 0.5f, 0.5f },
        { Tween::TRANS_CIRC, Tween::EASE_IN, 0.5f, 0.13397460f },
        { Tween::TRANS_CIRC, Tween::EASE_OUT, 0.5f, 0.86602540f },
        { Tween::TRANS_EXPO, Tween::EASE_IN, 0.5f, 0.03025f },      // 2^-5 - 0.001
        { Tween::TRANS_EXPO, Tween::EASE_OUT, 0.5f, 0.96971875f },  // 1.001 (1 - 2^-5)
        { Tween::TRANS_EXPO, Tween::EASE_IN_OUT, 0.5f, 0.50025f },  // 0.5 x 1.0005 (2 - 2^0)
        { Tween::TRANS_ELASTIC, Tween::EASE_IN, 0.5f, -0.015625f }, // -2^-5 sin(pi/6)
        { Tween::TRANS_ELASTIC, Tween::EASE_OUT, 0.5f, 1.015625f }, // 2^-5 sin(5 pi/6) + 1
        { Tween::TRANS_BOUNCE, Tween::EASE_OUT, 0.5f, 0.765625f },  // 7.5625 (1/22)^2 + 0.75
        { Tween::TRANS_BOUNCE, Tween::EASE_IN, 0.5f, 0.234375f },
        { Tween::TRANS_BOUNCE, Tween::EASE_IN_OUT, 0.25f, 0.1171875f },
        { Tween::TRANS_BACK, Tween::EASE_IN, 0.5f, -0.0876975f },   // dips below the start
        { Tween::TRANS_BACK, Tween::EASE_OUT, 0.5f, 1.0876975f },   // overshoots the end
    };
    for (const Case &c : cases) {
        // The tolerance is absolute. Just above 1 floats lie about 1.2e-7 apart, so there it
        // allows a single rounding step.
        EXPECT_NEAR(run(c.trans, c.ease, c.t), c.expected, 2e-7) << c.trans << "/" << c.ease << " at " << c.t;
    }
}

TEST(EasingEquationsTest, OutInTakesTheInHalfAtTheMiddle) {
    for (int i = 1; i < Tween::TRANS_COUNT; i++) {
        // Time 1 of 2 is the in curve's own time 0, starting from b + c / 2 = 2 + 2 = 4.
        EXPECT_EQ(run(trans(i), Tween::EASE_OUT_IN, 1.0f, 2.0f, 4.0f, 2.0f), 4.0f) << i;
    }
}

TEST(EasingEquationsTest, CircOutsideItsRangeIsNotANumber) {
    // Both calls take the square root of 1 - 2^2 = -3: ease in squares t itself, ease out squares
    // t - 1.
    EXPECT_TRUE(std::isnan(run(Tween::TRANS_CIRC, Tween::EASE_IN, 2.0f)));
    EXPECT_TRUE(std::isnan(run(Tween::TRANS_CIRC, Tween::EASE_OUT, -1.0f)));
}

TEST(EasingEquationsTest, TheEnumerationsAreConstantsOfTween) {
    EXPECT_EQ(ClassDB::get_integer_constant("Tween", "TRANS_BACK"), 10);
    EXPECT_EQ(ClassDB::get_integer_constant("Tween", "EASE_OUT_IN"), 3);
    EXPECT_EQ(ClassDB::get_integer_constant("Tween", "TWEEN_PROCESS_IDLE"), 1);
    // Starts as true so that the check below proves the lookup cleared it. TRANS_COUNT is a C++
    // bound for loops and range checks, not a registered constant.
    bool found = true;
    (void)ClassDB::get_integer_constant("Tween", "TRANS_COUNT", &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(ClassDB::get_integer_constant_enum("Tween", "TRANS_SINE"), StringName("TransitionType"));
}

} // namespace
