/*
 * Gives tests readable failure text and tolerant comparison for the math value types. The PrintTo
 * overloads and the near overloads both go through to_std for their text. Each near overload lays
 * its two values out as flat float arrays and hands them to near_components, which makes the
 * decision. Everything is inline because several test sources include this header.
 */
#ifndef VEXEL_TESTS_MATH_TEST_UTILS_H
#define VEXEL_TESTS_MATH_TEST_UTILS_H

// Printing and tolerance checks for the math value types in tests.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "core/math/color.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"

// The UTF-8 buffer is a temporary that lives until the end of the statement, so its text is copied
// into the std::string before it goes. The math types reach this function through their conversion
// to String.
inline std::string to_std(const String &p_string) {
    return std::string(p_string.utf8().get_data());
}

// gtest finds these by argument-dependent lookup: failures print the values, not their bytes.
inline void PrintTo(const String &p_v, std::ostream *os) {
    *os << '"' << to_std(p_v) << '"';
}
// The overloads stand in the global namespace, as the math types do, because the lookup searches
// the namespace of the argument's type.
inline void PrintTo(const Vector2 &p_v, std::ostream *os) {
    *os << "(" << to_std(p_v) << ")";
}
inline void PrintTo(const Vector3 &p_v, std::ostream *os) {
    *os << "(" << to_std(p_v) << ")";
}
inline void PrintTo(const Quat &p_v, std::ostream *os) {
    *os << "(" << to_std(p_v) << ")";
}
inline void PrintTo(const Plane &p_v, std::ostream *os) {
    *os << "(" << to_std(p_v) << ")";
}
inline void PrintTo(const Rect2 &p_v, std::ostream *os) {
    *os << "(" << to_std(p_v) << ")";
}
inline void PrintTo(const AABB &p_v, std::ostream *os) {
    *os << "(" << to_std(p_v) << ")";
}
inline void PrintTo(const Basis &p_v, std::ostream *os) {
    *os << "(" << to_std(p_v) << ")";
}
inline void PrintTo(const Transform2D &p_v, std::ostream *os) {
    *os << "(" << to_std(p_v) << ")";
}
inline void PrintTo(const Transform &p_v, std::ostream *os) {
    *os << "(" << to_std(p_v) << ")";
}
inline void PrintTo(const Color &p_v, std::ostream *os) {
    *os << "(" << to_std(p_v) << ")";
}

// Component-wise |a - b| <= tolerance, printing both on failure.
inline testing::AssertionResult near_components(const float *p_a, const float *p_b, int p_count, float p_tolerance,
                                                const std::string &p_a_text, const std::string &p_b_text) {
    for (int i = 0; i < p_count; i++) {
        // The test is written as "not within" so that NaN fails: each comparison with NaN is
        // false, and "difference > tolerance" would let it pass. Two equal infinities fail too, as
        // their difference is NaN.
        if (!(std::fabs(p_a[i] - p_b[i]) <= p_tolerance)) {
            // Only the first differing component is named, counted from 0.
            return testing::AssertionFailure() << "(" << p_a_text << ") and (" << p_b_text << ") differ at component "
                                               << i << " by more than " << p_tolerance;
        }
    }
    return testing::AssertionSuccess();
}

// The default tolerance is absolute and suits values around 1. Near 1000 neighbouring floats lie
// about 0.00006 apart, so there it accepts only equal values unless the caller passes a larger
// one.
inline testing::AssertionResult near(const Vector2 &p_a, const Vector2 &p_b, float p_tolerance = 1e-5f) {
    const float a[2] = {p_a.x, p_a.y};
    const float b[2] = {p_b.x, p_b.y};
    return near_components(a, b, 2, p_tolerance, to_std(p_a), to_std(p_b));
}
inline testing::AssertionResult near(const Vector3 &p_a, const Vector3 &p_b, float p_tolerance = 1e-5f) {
    return near_components(p_a.coord, p_b.coord, 3, p_tolerance, to_std(p_a), to_std(p_b));
}
// Signs count: q and -q are the same rotation but do not compare as near.
inline testing::AssertionResult near(const Quat &p_a, const Quat &p_b, float p_tolerance = 1e-5f) {
    const float a[4] = {p_a.x, p_a.y, p_a.z, p_a.w};
    const float b[4] = {p_b.x, p_b.y, p_b.z, p_b.w};
    return near_components(a, b, 4, p_tolerance, to_std(p_a), to_std(p_b));
}
inline testing::AssertionResult near(const Basis &p_a, const Basis &p_b, float p_tolerance = 1e-5f) {
    float a[9], b[9];
    for (int i = 0; i < 9; i++) {
        // Flattens row by row: i = 5 reads elements[1][2].
        a[i] = p_a.elements[i / 3][i % 3];
        b[i] = p_b.elements[i / 3][i % 3];
    }
    return near_components(a, b, 9, p_tolerance, to_std(p_a), to_std(p_b));
}
inline testing::AssertionResult near(const Transform2D &p_a, const Transform2D &p_b, float p_tolerance = 1e-5f) {
    float a[6], b[6];
    for (int i = 0; i < 6; i++) {
        // Three pairs of two: i = 5 reads elements[2][1].
        a[i] = p_a.elements[i / 2][i % 2];
        b[i] = p_b.elements[i / 2][i % 2];
    }
    return near_components(a, b, 6, p_tolerance, to_std(p_a), to_std(p_b));
}
inline testing::AssertionResult near(const Color &p_a, const Color &p_b, float p_tolerance = 1e-5f) {
    return near_components(p_a.components, p_b.components, 4, p_tolerance, to_std(p_a), to_std(p_b));
}

#endif // VEXEL_TESTS_MATH_TEST_UTILS_H
