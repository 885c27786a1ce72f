/*
 * Checks the 3D transform, a basis plus an origin, mostly by comparing two ways to the same
 * result: a product with two single steps, or a mapped box with its mapped corners. Many tests
 * start from general(), whose uneven scale exposes shortcuts that hold only for rotations. Results
 * that pass through rotations are mostly compared with a tolerance, and exact equality is kept for
 * values that need no rounding or repeat the same computation.
 */
#include "core/math/transform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/math/math_test_utils.h"

namespace {
const float PI = (float)Math_PI;

// A transform with rotation, non-uniform scale and an offset.
Transform general() {
    // Each call builds the same value, so tests may call this twice and compare the results
    // exactly.
    return Transform(Basis(Vector3(0.3f, -0.7f, 1.1f), Vector3(2, 0.5f, 3)), Vector3(1, -2, 4));
}
} // namespace

TEST(Transform, ProductAppliesTheRightOperandFirst) {
    const Transform a = general();
    const Transform b(Basis(Vector3(0, 1, 0), 0.4f), Vector3(-3, 0, 2));
    const Vector3 p(0.5f, 1, -1);
    EXPECT_TRUE(near((a * b).xform(p), a.xform(b.xform(p)), 1e-5f));
    Transform c = a;
    c *= b;
    EXPECT_EQ(c, a * b);
}

TEST(Transform, Inverses) {
    const Transform t = general();
    EXPECT_TRUE(near((t * t.affine_inverse()).basis, Basis(), 1e-5f));
    EXPECT_TRUE(near((t * t.affine_inverse()).origin, Vector3(), 1e-5f));
    Transform inverted = t;
    inverted.affine_invert();
    EXPECT_EQ(inverted, t.affine_inverse());

    // The axis is normalized because the axis and angle form gives a pure rotation only for a unit
    // axis; inverse() and xform_inv() are tested on such a rigid transform.
    const Transform rigid(Basis(Vector3(1, 2, 3).normalized(), 0.8f), Vector3(5, 6, 7));
    EXPECT_TRUE(near((rigid.inverse() * rigid).origin, Vector3(), 1e-5f));
    const Vector3 p(1, -1, 2);
    EXPECT_TRUE(near(rigid.xform_inv(rigid.xform(p)), p, 1e-5f));
}

TEST(Transform, TranslateMovesAlongOwnAxes) {
    Transform t(Basis(Vector3(0, 0, 1), PI / 2), Vector3(1, 0, 0));
    t.translate(Vector3(1, 0, 0));
    // The own x axis points along world y after the quarter turn, so (1, 0, 0) moves to (1, 1, 0);
    // a move along world x would end at (2, 0, 0).
    EXPECT_TRUE(near(t.origin, Vector3(1, 1, 0)));
    EXPECT_TRUE(near(general().translated(Vector3(1, 2, 3)).origin, general().xform(Vector3(1, 2, 3))));

    const Transform s = general().scaled(Vector3(2, 3, 4));
    // The origin is scaled along with the basis: (1 * 2, -2 * 3, 4 * 4).
    EXPECT_EQ(s.origin, Vector3(2, -6, 16));
    EXPECT_EQ(s.basis, general().basis.scaled(Vector3(2, 3, 4)));

    const Transform r = Transform(Basis(), Vector3(1, 0, 0)).rotated(Vector3(0, 0, 1), PI / 2);
    EXPECT_TRUE(near(r.origin, Vector3(0, 1, 0))); // rotated about the world origin
}

TEST(Transform, LookingAt) {
    Transform t;
    t.set_looking_at(Vector3(0, 0, 5), Vector3(0, 0, 0), Vector3(0, 1, 0));
    EXPECT_TRUE(near(t.basis, Basis()));
    EXPECT_EQ(t.origin, Vector3(0, 0, 5));

    const Transform eye(Basis(), Vector3(1, 1, 1));
    const Transform l = eye.looking_at(Vector3(4, 1, 1), Vector3(0, 1, 0));
    // From (1, 1, 1) to (4, 1, 1) the direction is (3, 0, 0), of unit length (1, 0, 0). The
    // transform's own origin serves as the eye and stays in place.
    EXPECT_TRUE(near(-l.basis.get_axis(2), Vector3(1, 0, 0))); // -z points at the target
    EXPECT_EQ(l.origin, Vector3(1, 1, 1));
    // The target at the eye: a zero basis, no report.
    const Transform degenerate = eye.looking_at(Vector3(1, 1, 1), Vector3(0, 1, 0));
    EXPECT_EQ(degenerate.basis, Basis(0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(Transform, PlanesAndBoxes) {
    const Transform t = general();
    const Plane plane(Vector3(1, 2, 2).normalized(), 3);
    const Vector3 on_plane_a = plane.normal * plane.d;
    const Vector3 on_plane_b = on_plane_a + Vector3(2, -1, 0); // (2, -1, 0) lies in the plane
    // Under uneven scale a normal can't simply be turned by the basis, as it would no longer be
    // perpendicular to the mapped plane. Two mapped points of the plane are used to notice that.
    const Plane mapped = t.xform(plane);
    EXPECT_TRUE(mapped.normal.is_normalized());
    EXPECT_NEAR(mapped.distance_to(t.xform(on_plane_a)), 0, 1e-4);
    EXPECT_NEAR(mapped.distance_to(t.xform(on_plane_b)), 0, 1e-4);
    EXPECT_GT(mapped.distance_to(t.xform(on_plane_a + plane.normal)), 0); // the sides are kept
    const Plane back = t.xform_inv(mapped);
    EXPECT_TRUE(near(back.normal, plane.normal, 1e-4f));
    EXPECT_NEAR(back.d, plane.d, 1e-4);

    // The mapped box is the bounding box of the mapped corners.
    const AABB box(Vector3(-1, 0, 2), Vector3(2, 3, 1));
    // The box starts with zero size at corner 0, which is why the loop begins at 1. Starting from
    // a default box would draw in the point (0, 0, 0).
    AABB corners(t.xform(box.get_endpoint(0)), Vector3());
    for (int i = 1; i < 8; i++) {
        corners.expand_to(t.xform(box.get_endpoint(i)));
    }
    const AABB mapped_box = t.xform(box);
    EXPECT_TRUE(near(mapped_box.position, corners.position, 1e-4f));
    EXPECT_TRUE(near(mapped_box.size, corners.size, 1e-4f));

    AABB inverse_corners(t.xform_inv(box.get_endpoint(0)), Vector3());
    for (int i = 1; i < 8; i++) {
        inverse_corners.expand_to(t.xform_inv(box.get_endpoint(i)));
    }
    // This is compared with mapped corners and not with a round trip, because a bounding box taken
    // of a turned bounding box usually grows.
    const AABB back_box = t.xform_inv(box);
    EXPECT_TRUE(near(back_box.position, inverse_corners.position, 1e-5f));
    EXPECT_TRUE(near(back_box.size, inverse_corners.size, 1e-5f));

    const Transform shift(Basis(), Vector3(1, 2, 3));
    EXPECT_EQ(shift.xform_inv(shift.xform(box)), box);
}

TEST(Transform, InterpolateWith) {
    const Transform a(Basis(Quat(), Vector3(1, 1, 1)), Vector3(0, 0, 0));
    const Transform b(Basis(Quat(Vector3(0, 1, 0), PI / 2), Vector3(3, 3, 3)), Vector3(2, 4, 6));
    const Transform mid = a.interpolate_with(b, 0.5f);
    EXPECT_TRUE(near(mid.origin, Vector3(1, 2, 3)));
    // The scale goes halfway from 1 to 3, and the rotation halfway along the quarter turn.
    EXPECT_TRUE(near(mid.basis.get_scale(), Vector3(2, 2, 2), 1e-5f));
    EXPECT_TRUE(near(mid.basis.get_rotation_quat(), Quat(Vector3(0, 1, 0), PI / 4), 1e-5f));
    EXPECT_TRUE(near(a.interpolate_with(b, 1).basis, b.basis, 1e-5f));
    EXPECT_TRUE(near(a.interpolate_with(b, 2).origin, Vector3(4, 8, 12))); // not clamped
}

TEST(Transform, EqualityAndText) {
    const Transform t = general();
    Transform u = t;
    EXPECT_EQ(t, u);
    // One float step above 4 is about 4.8e-7: enough for operator== to tell the two apart, yet
    // within the tolerance of is_equal_approx().
    u.origin.z = std::nextafter(u.origin.z, 10.0f);
    EXPECT_NE(t, u);
    EXPECT_TRUE(t.is_equal_approx(u));
    Transform nan_t;
    nan_t.basis.elements[1][1] = NAN;
    // NaN is unequal to itself, so a transform that holds one is unequal even to itself. This
    // calls operator== directly, where EXPECT_NE would use operator!=.
    EXPECT_FALSE(nan_t == nan_t);

    EXPECT_EQ(to_std(Transform(Basis(), Vector3(1, 2, 3))), "1, 0, 0, 0, 1, 0, 0, 0, 1 - 1, 2, 3");
    EXPECT_EQ(to_std(Transform(Basis(0.5f, 0, 0, 0, 1, 0, 0, 0, 1), Vector3(NAN, 0, 0))),
              "0.5, 0, 0, 0, 1, 0, 0, 0, 1 - nan, 0, 0");
}
