/*
 * Checks the 2D affine transform, held as an x axis, a y axis and an origin, against results
 * worked out by hand. Points and rectangles pass through xform() and return through xform_inv(),
 * while products, inverses, blends and the text form are tested on small transforms built in
 * place. The tests share only the constant HALF_PI, so they can run in any order.
 */
#include "core/math/transform_2d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/math/math_test_utils.h"

namespace {
// Rounded to float, this has a cosine of about -4.4e-8 and not 0, so axes and points turned by it
// are compared through near().
const float HALF_PI = (float)(Math_PI / 2);
}

TEST(Transform2D, RotationConstructorAndApplication) {
    const Transform2D t(HALF_PI, Vector2(1, 2));
    EXPECT_TRUE(near(t.elements[0], Vector2(0, 1)));
    EXPECT_TRUE(near(t.elements[1], Vector2(-1, 0)));
    EXPECT_EQ(t.get_origin(), Vector2(1, 2));
    EXPECT_TRUE(near(t.xform(Vector2(1, 0)), Vector2(1, 3)));
    EXPECT_TRUE(near(t.xform_inv(t.xform(Vector2(5, -7))), Vector2(5, -7), 1e-5f));
    EXPECT_TRUE(near(t.basis_xform(Vector2(1, 0)), Vector2(0, 1)));
    EXPECT_FLOAT_EQ(t.get_rotation(), HALF_PI);
}

TEST(Transform2D, ScaleCarriesTheDeterminantsSign) {
    const Transform2D mirrored(Vector2(1, 0), Vector2(0, -2), Vector2());
    // The determinant is 1 * -2 = -2: the x scale stays the plain axis length 1, and the y scale
    // takes the minus sign.
    EXPECT_EQ(mirrored.get_scale(), Vector2(1, -2));
    const Transform2D singular(Vector2(1, 0), Vector2(0, 0), Vector2());
    EXPECT_EQ(singular.get_scale(), Vector2(1, 0)); // a zero determinant counts as positive
}

TEST(Transform2D, SetRotationKeepsTheScale) {
    Transform2D t(Vector2(2, 0), Vector2(0, -3), Vector2(4, 5)); // scale (2, -3)
    t.set_rotation(HALF_PI);
    EXPECT_FLOAT_EQ(t.elements[0].length(), 2);
    EXPECT_FLOAT_EQ(t.elements[1].length(), 3);
    EXPECT_TRUE(near(t.elements[0], Vector2(0, 2)));
    // A quarter turn puts the unit y axis at (-1, 0), and -3 times that is (3, 0); the lengths
    // above can't show this sign.
    EXPECT_TRUE(near(t.elements[1], Vector2(3, 0))); // y reversed: the scale's sign is kept
    EXPECT_EQ(t.get_origin(), Vector2(4, 5));
}

TEST(Transform2D, Inverses) {
    // The axes have the dot product 2 * -1 + 1 * 3 = 1, so they aren't perpendicular and the
    // general inverse is needed.
    const Transform2D t(Vector2(2, 1), Vector2(-1, 3), Vector2(4, -2));
    EXPECT_TRUE(near(t * t.affine_inverse(), Transform2D(), 1e-5f));
    EXPECT_TRUE(near(t.affine_inverse() * t, Transform2D(), 1e-5f));

    const Transform2D rigid(0.7f, Vector2(3, 4));
    EXPECT_TRUE(near(rigid.inverse() * rigid, Transform2D(), 1e-5f));
    EXPECT_TRUE(near(rigid.inverse(), rigid.affine_inverse(), 1e-5f));

    // A singular transform gives non-finite entries, without a report.
    const Transform2D singular(Vector2(1, 2), Vector2(2, 4), Vector2());
    EXPECT_FALSE(std::isfinite(singular.affine_inverse().elements[0].x));
}

TEST(Transform2D, ProductAppliesTheRightOperandFirst) {
    const Transform2D move(0, Vector2(10, 0));
    const Transform2D turn(HALF_PI, Vector2());
    EXPECT_TRUE(near((move * turn).xform(Vector2(1, 0)), Vector2(10, 1)));
    EXPECT_TRUE(near((turn * move).xform(Vector2(1, 0)), Vector2(0, 11)));
    Transform2D t = move;
    t *= turn;
    EXPECT_EQ(t, move * turn);
    EXPECT_TRUE(near(Transform2D(0, Vector2(1, 0)).rotated(HALF_PI).get_origin(), Vector2(0, 1)));
}

TEST(Transform2D, ScaledTranslatedOrthonormalized) {
    const Transform2D t(Vector2(1, 2), Vector2(3, 4), Vector2(5, 6));
    // Coordinate-wise: every x component by scale.x, every y component by scale.y, origin included.
    EXPECT_EQ(t.scaled(Vector2(2, 10)), Transform2D(Vector2(2, 20), Vector2(6, 40), Vector2(10, 60)));
    // The offset runs along the transform's own axes: (5, 6) + (1, 2) + (3, 4) = (9, 12).
    EXPECT_EQ(t.translated(Vector2(1, 1)).get_origin(), Vector2(9, 12));
    const Transform2D o = Transform2D(Vector2(2, 0), Vector2(1, 3), Vector2(7, 7)).orthonormalized();
    EXPECT_TRUE(near(o.elements[0], Vector2(1, 0)));
    EXPECT_TRUE(near(o.elements[1], Vector2(0, 1)));
    EXPECT_EQ(o.get_origin(), Vector2(7, 7));
}

TEST(Transform2D, RectangleMapping) {
    const Transform2D turn(HALF_PI, Vector2(10, 0));
    const Rect2 mapped = turn.xform(Rect2(0, 0, 2, 1));
    // The corners land on (10, 0), (10, 2), (9, 0) and (9, 2). A quarter turn keeps the edges
    // parallel to the axes, so the way back restores the rectangle instead of a larger bounding
    // one.
    EXPECT_TRUE(near(mapped.position, Vector2(9, 0)));
    EXPECT_TRUE(near(mapped.size, Vector2(1, 2)));
    const Rect2 back = turn.xform_inv(mapped);
    EXPECT_TRUE(near(back.position, Vector2(0, 0), 1e-5f));
    EXPECT_TRUE(near(back.size, Vector2(2, 1), 1e-5f));
}

TEST(Transform2D, InterpolationOfRotations) {
    const Transform2D a(0, Vector2(0, 0));
    const Transform2D b(HALF_PI, Vector2(2, 4));
    const Transform2D half = a.interpolate_with(b, 0.5f);
    EXPECT_NEAR(half.get_rotation(), Math_PI / 4, 1e-6);
    EXPECT_TRUE(near(half.get_origin(), Vector2(1, 2)));

    // Nearly equal rotations take the linear branch and stay exact at the ends.
    const Transform2D c(0.02f, Vector2());
    EXPECT_NEAR(a.interpolate_with(c, 0.5f).get_rotation(), 0.01, 1e-6);
    EXPECT_NEAR(a.interpolate_with(c, 1).get_rotation(), 0.02, 1e-6);

    // Scale blends per coordinate: from scale (1, 1) to (2, 1) at pi/2 and weight 1.
    Transform2D scaled_b(HALF_PI, Vector2());
    scaled_b.elements[0] *= 2; // x axis (0, 2): scale (2, 1)
    const Transform2D end = a.interpolate_with(scaled_b, 1);
    // The blended scale (2, 1) multiplies coordinates, as scaled() does, and not axes: (0, 1)
    // stays and (-1, 0) becomes (-2, 0). Weight 1 therefore doesn't return scaled_b, whose axes
    // are (0, 2) and (-1, 0).
    EXPECT_TRUE(near(end.elements[0], Vector2(0, 1)));
    EXPECT_TRUE(near(end.elements[1], Vector2(-2, 0)));
}

TEST(Transform2D, Text) {
    EXPECT_EQ(to_std(Transform2D()), "1, 0, 0, 1, 0, 0");
    EXPECT_EQ(to_std(Transform2D(Vector2(1, 2), Vector2(3, 4), Vector2(5.5f, 6))), "1, 2, 3, 4, 5.5, 6");
}
