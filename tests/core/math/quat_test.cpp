/*
 * Checks quaternions stored as x, y, z, w: products, norms, interpolation, and conversion from
 * axis and angle, Euler angles and vector pairs. Rotations are mostly compared by near, as sines
 * and cosines round. Exact equality is used where a result must be an input unchanged or follow a
 * given formula. Basis serves as the second opinion for xform and for the Euler convention.
 */
#include "core/math/quat.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/basis.h"
#include "tests/core/math/math_test_utils.h"

namespace {
const float PI = (float)Math_PI;
// Half the angle goes into the quaternion: the sine and cosine of 45 degrees are both 0.7071068.
const Quat QUARTER_Z(0, 0, 0.7071068f, 0.7071068f); // a quarter turn about z
} // namespace

TEST(Quat, HamiltonProduct) {
    const Quat q(0.1f, -0.2f, 0.3f, 0.9f);
    EXPECT_EQ(Quat() * q, q);
    EXPECT_EQ(q * Quat(), q);
    // Two quarter turns make a half turn: z is 2 * 0.5 = 1 and w is 0.5 - 0.5 = 0.
    EXPECT_TRUE(near(QUARTER_Z * QUARTER_Z, Quat(0, 0, 1, 0)));
    // a * b applies b first.
    const Quat quarter_x(Vector3(1, 0, 0), PI / 2);
    const Vector3 v(0, 1, 0);
    EXPECT_TRUE(near((QUARTER_Z * quarter_x).xform(v), QUARTER_Z.xform(quarter_x.xform(v))));
    Quat r = QUARTER_Z;
    r *= quarter_x;
    EXPECT_EQ(r, QUARTER_Z * quarter_x);
}

TEST(Quat, NormsAndInverse) {
    const Quat q(1, 2, 2, 4);
    EXPECT_FLOAT_EQ(q.length(), 5);
    EXPECT_FLOAT_EQ(q.length_squared(), 25);
    EXPECT_TRUE(q.normalized().is_normalized());
    EXPECT_FALSE(q.is_normalized());
    // The inverse only negates x, y and z. It does not divide by the squared length, here 25, so
    // it undoes a rotation only for a unit quaternion.
    EXPECT_EQ(q.inverse(), Quat(-1, -2, -2, 4));
    EXPECT_FALSE(std::isfinite(Quat(0, 0, 0, 0).normalized().x));     // no guard for the zero quaternion
    EXPECT_FLOAT_EQ(Quat(0, 0, 0, 1).angle_to(Quat(0, 0, 0, -1)), 0); // q and -q: one rotation
}

TEST(Quat, SlerpTakesTheShorterArc) {
    const Quat p(Vector3(0, 1, 0), 0.3f);
    const Quat q(Vector3(1, 0, 0), 1.1f);
    EXPECT_TRUE(near(p.slerp(q, 0), p));
    EXPECT_TRUE(near(p.slerp(q, 1), q));
    EXPECT_TRUE(near(p.slerp(-q, 1), q)); // the negated target is flipped back

    // The target -p is the same rotation as p and is flipped to it first, so the result stays at p
    // for each t.
    for (float t : {0.0f, 0.3f, 1.0f}) {
        EXPECT_TRUE(near(p.slerp(-p, t), p)) << t;
    }

    // Nearly equal rotations blend linearly: (1 - t) p + t q exactly.
    const Quat a(0, 0, 0, 1);
    // The dot product with the identity is 0.9999995, so the angle is tiny and the usual division
    // by its sine would lose precision.
    const Quat b(0.001f, 0, 0, 0.9999995f);
    const Quat mid = a.slerp(b, 0.25f);
    EXPECT_EQ(mid, Quat(0.75f * a.x + 0.25f * b.x, 0.75f * a.y + 0.25f * b.y, 0.75f * a.z + 0.25f * b.z,
                        0.75f * a.w + 0.25f * b.w));

    // Halfway between the identity and a quarter turn is an eighth turn.
    EXPECT_TRUE(near(Quat().slerp(QUARTER_Z, 0.5f), Quat(Vector3(0, 0, 1), PI / 4)));
}

TEST(Quat, SlerpniAndCubicSlerp) {
    const Quat p(Vector3(0, 1, 0), 0.3f);
    const Quat q(Vector3(1, 0, 0), 1.1f);
    EXPECT_EQ(p.slerpni(-p, 0.5f), p); // |dot| above 0.9999: p itself
    // The scaled w lifts the dot product to about 1.00001, where an arc cosine would give NaN;
    // returning p early avoids that.
    EXPECT_EQ(p.slerpni(Quat(p.x, p.y, p.z, p.w * 1.00001f), 0.5f), p);
    EXPECT_TRUE(near(p.slerpni(q, 1), q));

    const Quat pre(Vector3(0, 0, 1), 2.0f);
    const Quat post(Vector3(1, 1, 0).normalized(), -0.5f);
    // At both ends the influence of pre and post falls to zero, so the curve passes through p and
    // q themselves.
    EXPECT_TRUE(near(p.cubic_slerp(q, pre, post, 0), p));
    EXPECT_TRUE(near(p.cubic_slerp(q, pre, post, 1), q));
    EXPECT_TRUE(near(p.cubic_slerp(-q, pre, post, 1), q)); // the end of the first slerp
}

TEST(Quat, AxisAngleDividesTheLengthOut) {
    EXPECT_TRUE(near(Quat(Vector3(0, 0, 2), PI), Quat(0, 0, 1, 0)));
    EXPECT_TRUE(near(Quat(Vector3(0, 2, 0), 0.7f), Quat(Vector3(0, 1, 0), 0.7f)));
    // A zero axis gives the zero quaternion and not NaN, from the constructor and from
    // set_axis_angle alike.
    EXPECT_EQ(Quat(Vector3(0, 0, 0), 1), Quat(0, 0, 0, 0));
    Quat q;
    q.set_axis_angle(Vector3(0, 0, 0), 1);
    EXPECT_EQ(q, Quat(0, 0, 0, 0));
}

TEST(Quat, XformMatchesTheBasis) {
    // The input is normalised because xform and Basis are compared as pure rotations.
    const Quat q = Quat(0.3f, -0.5f, 0.2f, 0.7f).normalized();
    const Vector3 v(1, -2, 3);
    EXPECT_TRUE(near(q.xform(v), Basis(q).xform(v), 1e-5f));
    EXPECT_TRUE(near(QUARTER_Z.xform(Vector3(1, 0, 0)), Vector3(0, 1, 0)));
}

TEST(Quat, EulerAnglesMatchTheBasisConvention) {
    const Vector3 euler(0.3f, -0.7f, 1.1f);
    const Quat q(euler);
    EXPECT_TRUE(near(Basis(q), Basis(euler), 1e-5f));
    // Several angle triples can describe one rotation; these angles are all below a quarter turn,
    // so the same triple comes back.
    EXPECT_TRUE(near(q.get_euler(), euler, 1e-5f));
}

TEST(Quat, ShortestArcBetweenVectors) {
    const Vector3 from(1, 0, 0);
    const Vector3 to = Vector3(1, 1, 0).normalized();
    EXPECT_TRUE(near(Quat(from, to).xform(from), to));
    // Opposite vectors have a zero cross product and so give no axis, which is why a fixed one is
    // used.
    EXPECT_EQ(Quat(from, -from), Quat(0, 1, 0, 0)); // opposite: a half turn about y
}

TEST(Quat, Text) {
    EXPECT_EQ(to_std(Quat()), "0, 0, 0, 1");
    // The order is x, y, z, w, and whole numbers print without a decimal point.
    EXPECT_EQ(to_std(Quat(0.5f, -1, 0, 2)), "0.5, -1, 0, 2");
}
