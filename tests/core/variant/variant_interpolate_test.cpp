#include "core/variant/variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/variant/dictionary.h"

namespace {

class VariantInterpolateTest : public testing::Test {};

Variant mixed(const Variant &p_a, const Variant &p_b, float p_c) {
    Variant ret;
    Variant::interpolate(p_a, p_b, p_c, ret);
    return ret;
}

Variant blended(const Variant &p_a, const Variant &p_b, float p_c) {
    Variant ret;
    Variant::blend(p_a, p_b, p_c, ret);
    return ret;
}

std::string text(const Variant &p_value) {
    return String(p_value).utf8().get_data();
}

TEST_F(VariantInterpolateTest, Numbers) {
    struct Case {
        Variant a, b;
        float c;
        Variant expected;
    };
    const Case cases[] = {
        {10, 20, 0.25f, 12}, // 12.5 truncated
        {10, 20, 1.5f, 25},  // not clamped
        {20, 10, 0.25f, 17}, // 17.5 truncated toward zero
        {-10, 0, 0.25f, -7}, // -7.5 truncated toward zero
        {10, 20.0, 0.25f, 12.5},
        {10.0, 20, 0.5f, 15.0},
        {1.0, 2.0, 0.5f, 1.5},
        {10, "text", 0.5f, 10},    // not both numbers: a
        {true, false, 1.0f, true}, // bools do not mix
        {Variant(), Variant(), 0.5f, Variant()},
    };
    for (const Case &c : cases) {
        const Variant ret = mixed(c.a, c.b, c.c);
        EXPECT_EQ(ret.get_type(), c.expected.get_type()) << text(c.a) << " " << text(c.b);
        EXPECT_TRUE(ret == c.expected) << text(c.a) << " " << text(c.b) << " gave " << text(ret);
    }
}

TEST_F(VariantInterpolateTest, IntegersKeepAll64Bits) {
    const int64_t big = (int64_t)1 << 40;
    EXPECT_EQ((int64_t)mixed(big, big + 8, 0.5f), big + 4);
    EXPECT_EQ((int64_t)mixed(big + 3, big + 3, 0.5f), big + 3);

    // The difference of the extremes overflows 64 bits, and extrapolation leaves the range: both
    // are computed without overflow, the result saturating.
    const int64_t lowest = std::numeric_limits<int64_t>::min();
    const int64_t highest = std::numeric_limits<int64_t>::max();
    EXPECT_EQ((int64_t)mixed(lowest, highest, 0.5f), 0);
    EXPECT_EQ((int64_t)mixed(0, highest, 4.0f), highest);
    EXPECT_EQ((int64_t)mixed(0, lowest, 4.0f), lowest);
}

TEST_F(VariantInterpolateTest, StringsMixTheirCharacters) {
    struct Case {
        const char *a, *b;
        float c;
        const char *expected;
    };
    const Case cases[] = {
        {"abc", "wxyz", 0.5f, "axy"},  // n 3, first char from a, the rest from b
        {"ab", "", 1.0f, ""},          // n 0
        {"", "abcd", 0.5f, "ab"},      // a has no character to give
        {"ab", "abcd", 1.5f, "abcd "}, // past both lengths: a space
        {"abcd", "", -1.0f, "abcd    "},
        {"", "abcd", -1.0f, ""}, // negative length: empty
        {"same", "same", 0.3f, "same"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(text(mixed(String(c.a), String(c.b), c.c)), c.expected) << c.a << " / " << c.b;
    }
}

TEST_F(VariantInterpolateTest, MathTypesPerComponent) {
    EXPECT_TRUE(mixed(Vector2(0, 10), Vector2(4, 20), 0.25f) == Vector2(1, 12.5));
    EXPECT_TRUE(mixed(Vector3(0, 10, -4), Vector3(4, 20, 4), 0.5f) == Vector3(2, 15, 0));
    EXPECT_TRUE(mixed(Rect2(0, 0, 2, 2), Rect2(4, 8, 6, 10), 0.5f) == Rect2(2, 4, 4, 6));
    EXPECT_TRUE(mixed(::AABB(Vector3(0, 0, 0), Vector3(2, 2, 2)), ::AABB(Vector3(2, 4, 6), Vector3(4, 6, 8)), 0.5f) ==
                ::AABB(Vector3(1, 2, 3), Vector3(3, 4, 5)));
    EXPECT_TRUE(mixed(Color(0, 0, 0, 1), Color(1, 0.5, 0.25, 0), 0.5f) == Color(0.5, 0.25, 0.125, 0.5));
    EXPECT_TRUE(mixed(Transform(Basis(), Vector3(0, 0, 0)), Transform(Basis(), Vector3(2, 4, 6)), 0.5f) ==
                Transform(Basis(), Vector3(1, 2, 3)));
    EXPECT_TRUE(mixed(Transform2D(0, Vector2(0, 0)), Transform2D(0, Vector2(4, 2)), 0.5f) ==
                Transform2D(0, Vector2(2, 1)));

    const Plane plane(Vector3(0, 1, 0), 2);
    EXPECT_TRUE(mixed(plane, Plane(Vector3(1, 0, 0), 5), 0.5f) == plane); // planes do not mix
}

TEST_F(VariantInterpolateTest, RotationsSpherically) {
    // Quaternions are slerped and not renormalised: a quaternion of length 2 stays that long.
    const Quat doubled(0, 0, 0, 2);
    const Quat q = mixed(doubled, doubled, 0.5f);
    EXPECT_FLOAT_EQ(q.length(), 2.0f);

    const Quat quarter(Vector3(0, 1, 0), Math_PI / 2);
    const Quat half_way = mixed(Quat(), quarter, 0.5f);
    EXPECT_TRUE(half_way.is_equal_approx(Quat(Vector3(0, 1, 0), Math_PI / 4)));

    // A basis keeps its rows orthogonal, scaled by the blended scale.
    Basis to(Vector3(0, 1, 0), Math_PI / 2);
    to.scale(Vector3(3, 3, 3));
    const Basis b = mixed(Basis(), to, 0.5f);
    EXPECT_TRUE(b.get_scale().is_equal_approx(Vector3(2, 2, 2)));
    EXPECT_NEAR(b.elements[0].dot(b.elements[1]), 0.0f, 1e-5f);
    EXPECT_NEAR(b.elements[0].dot(b.elements[2]), 0.0f, 1e-5f);
    EXPECT_NEAR(b.elements[1].dot(b.elements[2]), 0.0f, 1e-5f);
}

TEST_F(VariantInterpolateTest, PoolArraysElementByElement) {
    PoolIntArray ints_a, ints_b;
    ints_a.push_back(0);
    ints_a.push_back(10);
    ints_b.push_back(10);
    ints_b.push_back(30);
    const PoolIntArray ints = mixed(ints_a, ints_b, 0.5f);
    ASSERT_EQ(ints.size(), 2);
    EXPECT_EQ(ints[0], 5);
    EXPECT_EQ(ints[1], 20);
    // Elements are 32-bit: extrapolated past that range they saturate.
    PoolIntArray high;
    high.push_back(std::numeric_limits<int32_t>::max());
    PoolIntArray zero;
    zero.push_back(0);
    EXPECT_EQ(PoolIntArray(mixed(zero, high, 2.0f))[0], std::numeric_limits<int32_t>::max());

    PoolRealArray reals_a, reals_b;
    reals_a.push_back(1.0f);
    reals_b.push_back(2.0f);
    EXPECT_FLOAT_EQ(PoolRealArray(mixed(reals_a, reals_b, 0.25f))[0], 1.25f);

    PoolVector2Array one, two;
    one.push_back(Vector2(1, 1));
    two.push_back(Vector2(3, 3));
    EXPECT_TRUE(PoolVector2Array(mixed(one, two, 0.5f))[0] == Vector2(2, 2));
    two.push_back(Vector2(5, 5));
    const Variant first(one);
    EXPECT_TRUE(mixed(first, two, 0.5f) == first); // sizes differ: a copy of a
    const PoolVector2Array empty;
    EXPECT_EQ(PoolVector2Array(mixed(empty, empty, 0.5f)).size(), 0);

    PoolColorArray colors_a, colors_b;
    colors_a.push_back(Color(0, 0, 0, 0));
    colors_b.push_back(Color(1, 1, 1, 1));
    EXPECT_TRUE(PoolColorArray(mixed(colors_a, colors_b, 0.5f))[0] == Color(0.5, 0.5, 0.5, 0.5));

    PoolStringArray strings_a, strings_b;
    strings_a.push_back("a");
    strings_b.push_back("b");
    EXPECT_EQ(PoolStringArray(mixed(strings_a, strings_b, 1.0f))[0], String("a")); // not mixed
}

TEST_F(VariantInterpolateTest, DictionariesLeaveTheDestinationAlone) {
    Dictionary a, b;
    a["k"] = 1;
    b["k"] = 2;
    Variant dst = 7;
    Variant::interpolate(a, b, 0.5f, dst);
    EXPECT_TRUE(dst == Variant(7));
}

TEST_F(VariantInterpolateTest, DestinationMayBeAnInput) {
    Variant value = String("abc");
    Variant::interpolate(value, String("wxyz"), 0.5f, value);
    EXPECT_EQ(text(value), "axy");
    Variant number = 10;
    Variant::interpolate(Variant(20), number, 0.5f, number);
    EXPECT_TRUE(number == Variant(15));
}

TEST_F(VariantInterpolateTest, BlendAddsTheWeightedOffset) {
    EXPECT_TRUE(blended(10, 5, 0.5f) == Variant(13)); // 12.5 rounded
    EXPECT_TRUE(blended(10, -5, 0.5f) == Variant(8)); // 8.0: a half added, then truncated
    const int64_t big = (int64_t)1 << 40;
    EXPECT_EQ((int64_t)blended(big, 4, 0.5f), big + 2);
    EXPECT_TRUE(blended(10, 5.0, 0.5f) == Variant(12.5));
    EXPECT_TRUE(blended(1.0, 2.0, 0.25f) == Variant(1.5));
    EXPECT_TRUE(blended(10, "x", 0.5f) == Variant(10));
    EXPECT_TRUE(blended(Vector2(1, 1), Vector2(2, 4), 0.5f) == Vector2(2, 3));
    EXPECT_TRUE(blended(Vector3(1, 1, 1), Vector3(2, 4, 6), 0.5f) == Vector3(2, 3, 4));
    EXPECT_TRUE(blended(Rect2(0, 0, 1, 1), Rect2(2, 2, 2, 2), 0.5f) == Rect2(1, 1, 2, 2));
    EXPECT_TRUE(blended(::AABB(Vector3(), Vector3(1, 1, 1)), ::AABB(Vector3(2, 2, 2), Vector3(2, 2, 2)), 0.5f) ==
                ::AABB(Vector3(1, 1, 1), Vector3(2, 2, 2)));
    // Channels are capped at 1 only from above.
    EXPECT_TRUE(blended(Color(0.8, 0.5, 0, 1), Color(1, -2, 0.5, 1), 0.5f) == Color(1, -0.5, 0.25, 1));

    const Quat quarter(Vector3(0, 1, 0), Math_PI / 2);
    EXPECT_TRUE(Quat(blended(quarter, quarter, 1.0f)).is_equal_approx(Quat(Vector3(0, 1, 0), Math_PI)));
    EXPECT_TRUE(Quat(blended(quarter, quarter, 0.0f)).is_equal_approx(quarter));

    // Other types switch from a to b half way.
    EXPECT_EQ(text(blended(String("a"), String("b"), 0.49f)), "a");
    EXPECT_EQ(text(blended(String("a"), String("b"), 0.5f)), "b");
    EXPECT_TRUE(blended(Variant(), Variant(), 0.9f) == Variant());
}

} // namespace
