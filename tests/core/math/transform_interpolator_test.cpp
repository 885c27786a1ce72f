/*
 * Checks how two bases are blended and how the blending method is picked for a pair.
 * interpolate_basis_by_method() is given a method and writes into a result basis, while
 * find_basis_interpolation_method() chooses one from the previous and current basis. The choice
 * falls back to the linear blend wherever no usable turn lies between the two.
 */
#include "core/math/transform_interpolator.h"

#include <gtest/gtest.h>

#include "tests/core/math/math_test_utils.h"

namespace {
const float PI = (float)Math_PI;
}

TEST(TransformInterpolator, LinearBlendKeepsRowsAlive) {
    const Basis b(Vector3(0.2f, 0.9f, -0.4f).normalized(), 1.3f);
    Basis result;
    // The second basis is the exact negative of the first, so halfway every entry cancels to 0.
    // Each row that vanishes gets 0.0001 at its diagonal place, which keeps the result invertible.
    interpolate_basis_by_method(b, b * -1, result, BASIS_INTERPOLATION_LINEAR, 0.5f);
    EXPECT_EQ(result, Basis(0.0001f, 0, 0, 0, 0.0001f, 0, 0, 0, 0.0001f));

    const Basis a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Basis c(3, 2, 1, 0, 1, 0, 1, 0, 1);
    interpolate_basis_by_method(a, c, result, BASIS_INTERPOLATION_LINEAR, 0.25f);
    EXPECT_TRUE(near(result, Basis(1.5f, 2, 2.5f, 3, 4, 4.5f, 5.5f, 6, 7)));
    Basis unknown;
    interpolate_basis_by_method(a, c, unknown, 7, 0.25f); // any other method blends linearly
    EXPECT_EQ(unknown, result);
}

TEST(TransformInterpolator, SphericalBlends) {
    const Basis from;
    const Basis to(Vector3(0, 1, 0), PI / 2);
    Basis result;
    interpolate_basis_by_method(from, to, result, BASIS_INTERPOLATION_SLERP, 0.5f);
    EXPECT_TRUE(near(result, Basis(Vector3(0, 1, 0), PI / 4), 1e-5f));
    // The shorter arc: the negated quaternion of the target describes the same rotation.
    interpolate_basis_by_method(from, Basis(Vector3(0, 1, 0), 1.9f * PI), result, BASIS_INTERPOLATION_SLERP, 0.5f);
    // 1.9 pi is the same rotation as -0.1 pi, and half of that is -0.05 pi; the long way round
    // would give 0.95 pi.
    EXPECT_TRUE(near(result, Basis(Vector3(0, 1, 0), -0.05f * PI), 1e-5f));

    // With scale: the axis lengths blend linearly, column by column.
    const Basis scaled_from = from.scaled(Vector3(1, 2, 3)); // rows scaled: a diagonal here
    // Multiplying on the right scales the columns, so the axis lengths are (3, 4, 5). scaled()
    // works on rows and would give this quarter turn the lengths (5, 4, 3).
    const Basis scaled_to = to * Basis(3, 0, 0, 0, 4, 0, 0, 0, 5);
    interpolate_basis_by_method(scaled_from, scaled_to, result, BASIS_INTERPOLATION_SCALED_SLERP, 0.5f);
    EXPECT_TRUE(near(result.get_axis_lengths(), Vector3(2, 3, 4), 1e-5f));
    EXPECT_TRUE(near(result.orthonormalized(), Basis(Vector3(0, 1, 0), PI / 4), 1e-5f));
}

TEST(TransformInterpolator, PairCanSlerp) {
    const Basis identity;
    EXPECT_FALSE(basis_pair_can_slerp(identity, identity)); // nothing to turn
    EXPECT_FALSE(basis_pair_can_slerp(identity, Basis(Vector3(1, 0, 0), 0.001f)));
    EXPECT_TRUE(basis_pair_can_slerp(identity, Basis(Vector3(1, 0, 0), 0.5f)));
    EXPECT_TRUE(basis_pair_can_slerp(identity, Basis(Vector3(1, 0, 0), 0.5f).scaled(Vector3(2, 2, 2))));
    EXPECT_FALSE(basis_pair_can_slerp(identity, Basis(0, 0, 0, 0, 1, 0, 0, 0, 1))); // a zero axis
}

TEST(TransformInterpolator, MethodFollowsTheKindOfTheCurrentBasis) {
    const Basis identity;
    const Basis turned(Vector3(0, 1, 0), 0.5f);
    // The kind of the current basis selects between the two slerps, even when the previous one is
    // scaled. A mirror has the determinant -1 and the skew has axes with the dot product 0.5, so
    // neither is a rotation with scale, and both blend linearly.
    const struct {
        const char *what;
        Basis previous;
        Basis current;
        int method;
    } cases[] = {
        {"same rotation", identity, identity, BASIS_INTERPOLATION_LINEAR},
        {"nearly the same rotation", identity, Basis(Vector3(1, 0, 0), 0.001f), BASIS_INTERPOLATION_LINEAR},
        {"a turn", identity, turned, BASIS_INTERPOLATION_SLERP},
        {"a turn with scale", identity, turned.scaled(Vector3(2, 2, 2)), BASIS_INTERPOLATION_SCALED_SLERP},
        {"from a scaled basis to a plain turn", identity.scaled(Vector3(3, 3, 3)), turned,
         BASIS_INTERPOLATION_SLERP},
        {"a mirror", identity, Basis(-1, 0, 0, 0, 1, 0, 0, 0, 1), BASIS_INTERPOLATION_LINEAR},
        {"a skew", identity, Basis(1, 0.5f, 0, 0, 1, 0, 0, 0, 1), BASIS_INTERPOLATION_LINEAR},
        {"a zero axis before", Basis(0, 0, 0, 0, 1, 0, 0, 0, 1), turned, BASIS_INTERPOLATION_LINEAR},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(find_basis_interpolation_method(c.previous, c.current), c.method) << c.what;
    }
    Quat q;
    EXPECT_EQ(check_basis_for_interpolation(turned, q), BASIS_INTERPOLATION_SLERP);
    // The quaternion holds half the angle: a turn of 0.5 about y gives sin(0.25) in y and
    // cos(0.25) in w.
    EXPECT_NEAR(q.y, Math::sin(0.25f), 1e-6);
    EXPECT_NEAR(q.w, Math::cos(0.25f), 1e-6);
}
