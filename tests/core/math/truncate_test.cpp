/*
 * Checks the conversion of floating-point values to integer types: it drops the fraction, clamps
 * to the range of the target type and turns NaN into 0. Tables of inputs and expected values run
 * through expect_cases() for signed, unsigned, small and 64-bit types. A plain cast of a value
 * outside the range is undefined in C++, so the inputs crowd around the ends of each range.
 */
#include "core/math/truncate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

template <typename T> struct Case {
    double value;
    T expected;
};

// T can't be deduced from nested braces, so callers name it. The input is printed on failure to
// identify the row.
template <typename T> void expect_cases(std::initializer_list<Case<T>> p_cases) {
    for (const Case<T> &c : p_cases) {
        EXPECT_EQ(truncate_to<T>(c.value), c.expected) << c.value;
    }
}

TEST(TruncateTest, Int32) {
    constexpr int32_t lo = std::numeric_limits<int32_t>::min();
    constexpr int32_t hi = std::numeric_limits<int32_t>::max();
    // The last two rows tell clamping from keeping the low 32 bits, which would give 298954299 and
    // -1294967296.
    expect_cases<int32_t>({
        {kNaN, 0},
        {-kNaN, 0},
        {kInf, hi},
        {-kInf, lo},
        {1e30, hi},
        {-1e30, lo},
        {0.0, 0},
        {-0.0, 0},
        {2.7, 2}, // toward zero on both sides
        {-2.7, -2},
        {2147483646.9, 2147483646},
        {2147483647.0, hi},
        {2147483647.5, hi},
        {2147483648.0, hi},
        {-2147483648.0, lo},
        {-2147483648.9, lo},
        {-2147483649.0, lo},
        {8888888891.0, hi},
        {3e9, hi},
    });
}

TEST(TruncateTest, Unsigned32AndSmallTypes) {
    // 16777217 is 2^24 + 1, which a float can't hold, so this row would fail if the value were
    // narrowed to float on the way.
    expect_cases<uint32_t>({
        {kNaN, 0},
        {kInf, 4294967295u},
        {-kInf, 0},
        {-1e30, 0},
        {-0.9, 0},
        {-1.0, 0},
        {16777217.0, 16777217u},
        {4294967294.5, 4294967294u},
        {4294967295.0, 4294967295u},
        {4294967296.0, 4294967295u},
    });
    // 255.9 reaches 255 by dropping the fraction, and 256.0 reaches it by clamping.
    expect_cases<uint8_t>({{255.9, 255}, {256.0, 255}, {-3.0, 0}, {kNaN, 0}});
    expect_cases<int16_t>({{32767.5, 32767}, {-32768.5, -32768}, {-40000.0, -32768}, {kInf, 32767}});
}

// 64-bit ends are not exact as doubles: the largest double below 2^63 (and 2^64) must still
// convert to itself, and 2^63 (2^64) itself to the end of the range.
TEST(TruncateTest, SixtyFourBitEnds) {
    constexpr int64_t lo = std::numeric_limits<int64_t>::min();
    constexpr int64_t hi = std::numeric_limits<int64_t>::max();
    // Doubles just below 2^63 are 1024 apart, so this is 2^63 - 1024. The maximum of int64_t
    // itself rounds up to 2^63 as a double, so a check for values greater than it would let 2^63
    // through to the cast.
    const double below_2_63 = std::nextafter(9223372036854775808.0, 0.0);
    const double below_2_64 = std::nextafter(18446744073709551616.0, 0.0);
    expect_cases<int64_t>({
        {kNaN, 0},
        {kInf, hi},
        {-kInf, lo},
        {1e30, hi},
        {-1e30, lo},
        {9223372036854775808.0, hi},
        {below_2_63, 9223372036854774784LL},
        {-9223372036854775808.0, lo},
        {-below_2_63, -9223372036854774784LL},
        {-2.5, -2},
    });
    expect_cases<uint64_t>({
        {kNaN, 0},
        {kInf, std::numeric_limits<uint64_t>::max()},
        {18446744073709551616.0, std::numeric_limits<uint64_t>::max()},
        {below_2_64, 18446744073709549568ULL},
        {-1.0, 0},
    });
}

// A float argument widens exactly; the other roundings are applied before the call.
TEST(TruncateTest, FloatArgumentsAndRoundingFirst) {
    EXPECT_EQ(truncate_to<int32_t>(1e30f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(truncate_to<int32_t>(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(truncate_to<int32_t>(2147483520.0f), 2147483520); // the largest float below 2^31
    // Dropping the fraction of -2.5 gives -2, so only a floor taken beforehand yields -3.
    // std::round moves halves away from zero, hence 3 and -3 below.
    EXPECT_EQ(truncate_to<int32_t>(std::floor(-2.5)), -3);
    EXPECT_EQ(truncate_to<int32_t>(std::ceil(-2.5)), -2);
    EXPECT_EQ(truncate_to<int32_t>(std::round(2.5)), 3);
    EXPECT_EQ(truncate_to<int32_t>(std::round(-2.5)), -3);
}

} // namespace
