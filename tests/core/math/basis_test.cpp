/*
 * Checks the 3x3 matrix Basis, whose constructor takes entries row by row while its axes are the
 * columns. The cases cover plain matrix algebra, splitting into rotation and scale, conversions to
 * and from Euler angles and quaternions, and the table of 24 right-angle rotations. Small integer
 * matrices are compared exactly, whereas results that go through trigonometry or square roots
 * mostly use near with a tolerance. Singular and NaN input is covered too, since some methods let
 * non-finite values through and others refuse or report.
 */
#include "core/math/basis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/math/math_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {
const float PI = (float)Math_PI;

Basis rot_x(float p_angle) {
    return Basis(Vector3(1, 0, 0), p_angle);
}

// Walks the nine entries in row order, so i = 5 reads elements[1][2]. A single NaN or infinity
// makes the result false.
bool is_finite(const Basis &p_b) {
    for (int i = 0; i < 9; i++) {
        if (!std::isfinite(p_b.elements[i / 3][i % 3])) {
            return false;
        }
    }
    return true;
}
} // namespace

TEST(Basis, InverseByCofactors) {
    const Basis b(2, 1, 0, -1, 3, 1, 0.5f, 0, 4);
    EXPECT_TRUE(near(b * b.inverse(), Basis(), 1e-6f));
    EXPECT_TRUE(near(b.inverse() * b, Basis(), 1e-6f));
    EXPECT_FLOAT_EQ(b.determinant(), 2 * 12 - 1 * (-4 - 0.5f));          // 28.5
    // The second row is twice the first, so the determinant is 0 and dividing by it leaves
    // non-finite entries. Callers have to rule out singular input themselves.
    EXPECT_FALSE(is_finite(Basis(1, 2, 3, 2, 4, 6, 0, 0, 1).inverse())); // singular: no report, no guard
    EXPECT_EQ(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9).transposed(), Basis(1, 4, 7, 2, 5, 8, 3, 6, 9));
}

TEST(Basis, ProductIsRowsTimesColumns) {
    const Basis a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Basis b(0, 1, 0, 1, 0, 0, 0, 0, 2);
    // Multiplying by b on the right swaps the first two columns of a and doubles the third, so row
    // (1, 2, 3) becomes (2, 1, 6).
    EXPECT_EQ(a * b, Basis(2, 1, 6, 5, 4, 12, 8, 7, 18));
    EXPECT_EQ(a.xform(Vector3(1, 0, -1)), Vector3(-2, -2, -2));
    // This multiplies by the transpose, which equals the inverse only for orthonormal matrices.
    // Column (1, 4, 7) gives 1 - 7 = -6.
    EXPECT_EQ(a.xform_inv(Vector3(1, 0, -1)), Vector3(-6, -6, -6));
    EXPECT_EQ(a.get_axis(1), Vector3(2, 5, 8));
    EXPECT_EQ(a.get_row(1), Vector3(4, 5, 6));
    EXPECT_EQ(a.scaled(Vector3(1, 0, 2)), Basis(1, 2, 3, 0, 0, 0, 14, 16, 18)); // rows scaled
}

TEST(Basis, OrthonormalizeIsGramSchmidtOnTheAxes) {
    Basis b(2, 1, 0, 0, 3, 1, 0, 0, 4); // columns (2,0,0), (1,3,0), (0,1,4)
    b.orthonormalize();
    // Each column loses its parts along the earlier axes before it is normalised: (1, 3, 0) drops
    // to (0, 3, 0) and then (0, 1, 0).
    EXPECT_TRUE(near(b, Basis(), 1e-6f));

    Basis skewed(1, 1, 0.5f, 0.2f, 2, -1, 0.3f, 0.1f, 3);
    Vector3 lengths;
    Basis o = skewed;
    o.orthonormalize_with_lengths(lengths);
    EXPECT_TRUE(near(o * o.transposed(), Basis(), 1e-5f));
    // The first axis keeps its direction and the later ones adapt to it, so the order of the
    // columns matters.
    EXPECT_TRUE(near(o.get_axis(0), skewed.get_axis(0).normalized()));
    EXPECT_FLOAT_EQ(lengths.x, skewed.get_axis(0).length());
    EXPECT_TRUE(near(skewed.orthonormalized(), o));
}

TEST(Basis, ScaleCarriesTheDeterminantsSign) {
    const Basis mirrored(-2, 0, 0, 0, 3, 0, 0, 0, 4);
    // The determinant is -24, so all three lengths turn negative although only x was mirrored. The
    // matrix alone cannot tell which axis was flipped.
    EXPECT_EQ(mirrored.get_scale(), Vector3(-2, -3, -4));
    EXPECT_EQ(mirrored.get_axis_lengths(), Vector3(2, 3, 4));
    EXPECT_EQ(Basis(0, 0, 0, 0, 1, 0, 0, 0, 1).get_scale(), Vector3(0, 1, 1)); // zero det: positive

    Basis rotation;
    const Basis b = Basis(Vector3(0, 1, 0), 0.5f).scaled(Vector3(2, 2, 2)) * mirrored;
    // The returned lengths are positive even for a mirror. Rebuilding the matrix takes the signed
    // get_scale(), because the rotation was divided by the signed values.
    EXPECT_TRUE(near(b.split_rotation_scale(rotation), b.get_axis_lengths(), 1e-5f));
    EXPECT_TRUE(near(rotation * b.get_scale().to_diagonal_matrix(), b, 1e-5f));

    // A zero scale: its column is infinite and 0 * infinity spreads NaN to the others.
    const Vector3 s = Basis(0, 0, 0, 0, 1, 0, 0, 0, 1).split_rotation_scale(rotation);
    EXPECT_EQ(s, Vector3(0, 1, 1));
    EXPECT_FALSE(is_finite(rotation));
}

TEST(Basis, EulerAnglesYXZ) {
    const Vector3 euler(0.3f, -0.7f, 1.1f);
    Basis b;
    b.set_euler(euler);
    // The angles are stored as x, y, z but composed as Y * X * Z, so a vector is turned about z
    // first and about y last.
    EXPECT_TRUE(near(b, Basis(Vector3(0, 1, 0), euler.y) * rot_x(euler.x) * Basis(Vector3(0, 0, 1), euler.z), 1e-6f));
    EXPECT_TRUE(near(b.get_euler(), euler, 1e-5f));

    // A pure rotation about x takes its own branch.
    Basis x_only;
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    x_only.set(1, 0, 0, 0, c, -s, 0, s, c);
    EXPECT_TRUE(near(x_only.get_euler(), Vector3(0.3f, 0, 0)));

    // Gimbal lock at [1][2] = 1 and -1.
    const Vector3 up = Basis(1, 0, 0, 0, 0, 1, 0, -1, 0).get_euler();
    // Entry [1][2] holds -sin(x), so 1 means x is minus a quarter turn. There y and z turn about
    // the same line, and z is fixed at 0 to choose one of the many solutions.
    EXPECT_EQ(up.x, -1.57079637f);
    EXPECT_EQ(up.z, 0);
    const Vector3 down = Basis(1, 0, 0, 0, 0, -1, 0, 1, 0).get_euler();
    EXPECT_EQ(down.x, 1.57079637f);
    EXPECT_EQ(down.z, 0);
}

TEST(Basis, QuaternionConversions) {
    EXPECT_EQ(Basis().get_quat(), Quat(0, 0, 0, 1));

    // A half turn about y: trace -1, [1][1] the largest diagonal entry.
    const Basis half_y(-1, 0, 0, 0, 1, 0, 0, 0, -1);
    EXPECT_TRUE(near(half_y.get_quat(), Quat(0, 1, 0, 0)));
    // These half turns also have trace -1, but their largest diagonal entries are [0][0] and
    // [2][2], which covers the other two choices.
    EXPECT_TRUE(near(Basis(1, 0, 0, 0, -1, 0, 0, 0, -1).get_quat(), Quat(1, 0, 0, 0)));
    EXPECT_TRUE(near(Basis(-1, 0, 0, 0, -1, 0, 0, 0, 1).get_quat(), Quat(0, 0, 1, 0)));

    const Quat q = Quat(0.3f, -0.5f, 0.2f, 0.7f).normalized();
    EXPECT_TRUE(near(Basis(q).get_quat(), q, 1e-5f));
    // Length 3 makes the products 9 times larger and s 9 times smaller, so a quaternion need not
    // be normalised to give the same rotation.
    EXPECT_TRUE(near(Basis(q * 3), Basis(q), 1e-6f)); // s = 2 / squared length

    // The rotation part of a scaled mirror.
    const Basis rot(q);
    const Basis scaled_mirror = rot * Basis(-2, 0, 0, 0, -2, 0, 0, 0, -2);
    const Quat r = scaled_mirror.get_rotation_quat();
    // A quaternion and its negative describe the same rotation, so either sign is accepted.
    EXPECT_TRUE(near(r, q, 1e-5f) || near(r, -q, 1e-5f));
    EXPECT_TRUE(near(scaled_mirror.get_rotation_euler(), rot.get_euler(), 1e-5f));
}

TEST(Basis, CheckedQuaternion) {
    Quat q;
    EXPECT_TRUE(Basis(2, 0, 0, 0, 2, 0, 0, 0, 2).get_quat_checked(q)); // axes normalised first
    EXPECT_TRUE(near(q, Quat()));
    // Recognisable values show that a refused conversion leaves the output alone. A zero-length
    // axis cannot be normalised, and NaN is refused as well.
    q = Quat(1, 2, 3, 4);
    EXPECT_FALSE(Basis(0, 0, 0, 0, 1, 0, 0, 0, 1).get_quat_checked(q));
    EXPECT_EQ(q, Quat(1, 2, 3, 4)); // untouched
    EXPECT_FALSE(Basis(NAN, 0, 0, 0, 1, 0, 0, 0, 1).get_quat_checked(q));
}

TEST(Basis, AxisAngleAndRotated) {
    Basis b;
    b.set_axis_angle(Vector3(0, 0, 1), PI / 2);
    EXPECT_TRUE(near(b, Basis(0, -1, 0, 1, 0, 0, 0, 0, 1), 1e-6f));
    EXPECT_EQ(b.get_orthogonal_index(), 1);

    const Basis start(1, 2, 3, 4, 5, 6, 7, 8, 10);
    // The new rotation multiplies from the left, so it acts after whatever start already does.
    EXPECT_TRUE(near(start.rotated(Vector3(0, 0, 1), PI / 2), b * start, 1e-6f));
}

TEST(Basis, OrthogonalTable) {
    for (int i = 0; i < 24; i++) {
        Basis b;
        b.set_orthogonal_index(i);
        // The round trip also proves that the 24 entries are distinct, as a duplicate would come
        // back under another index.
        EXPECT_EQ(b.get_orthogonal_index(), i);
        // Determinant 1 excludes mirrors from the table.
        EXPECT_EQ(b.determinant(), 1) << i;
        EXPECT_EQ(b * b.transposed(), Basis()) << i;
        // Entry 4k + r is entry r times entry 4k.
        Basis r_part, k_part;
        // Index 13, for example, splits into entries 1 and 12. New entries or a new order would
        // have to keep this product rule.
        r_part.set_orthogonal_index(i % 4);
        k_part.set_orthogonal_index(i - i % 4);
        EXPECT_EQ(b, r_part * k_part) << i;
    }

    EXPECT_EQ(Basis().get_orthogonal_index(), 0);
    Basis noisy;
    noisy.set_orthogonal_index(13);
    // Each change stays below half a unit, so the entries still snap to those of entry 13.
    noisy.elements[0][2] += 0.4f;
    noisy.elements[1][1] -= 0.45f;
    noisy.elements[2][0] += 0.3f;
    EXPECT_EQ(noisy.get_orthogonal_index(), 13);
    // Both 0.7 values snap to 1, giving a first row that fits no entry. The result 0 is also the
    // identity's index, so callers cannot tell the two apart.
    EXPECT_EQ(Basis(0.7f, 0.7f, 0, 0, 1, 0, 0, 0, 1).get_orthogonal_index(), 0); // no row matches
}

TEST(Basis, OrthogonalIndexOutOfRange) {
    ReportCounter reports;
    Basis b(1, 2, 3, 4, 5, 6, 7, 8, 9);
    b.set_orthogonal_index(25);
    b.set_orthogonal_index(-1);
    // Valid indices are 0 to 23; a rejected one leaves the matrix as it was.
    EXPECT_EQ(b, Basis(1, 2, 3, 4, 5, 6, 7, 8, 9));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_index = 25 is out of bounds (24 = 24).");
    EXPECT_EQ(reports.last().function, "set_orthogonal_index");
}

TEST(Basis, SlerpBlendsRowLengths) {
    const Basis doubled(2, 0, 0, 0, 2, 0, 0, 0, 2);
    const Basis mid = doubled.slerp(Basis(), 0.5f);
    for (int i = 0; i < 3; i++) {
        // Lengths blend linearly beside the rotation: halfway between 2 and 1 is 1.5.
        EXPECT_FLOAT_EQ(mid.elements[i].length(), 1.5f);
    }
    const Basis quarter(Vector3(0, 1, 0), PI / 2);
    EXPECT_TRUE(near(Basis().slerp(quarter, 0.5f), Basis(Vector3(0, 1, 0), PI / 4), 1e-6f));
}

TEST(Basis, ApproximateEqualityAndText) {
    // The tolerance grows with the values compared: 0.005 is accepted next to 1000, while 0.0001
    // next to 0 is too much.
    EXPECT_TRUE(Basis(1000, 0, 0, 0, 1, 0, 0, 0, 1).is_equal_approx(Basis(1000.005f, 0, 0, 0, 1, 0, 0, 0, 1)));
    EXPECT_FALSE(Basis().is_equal_approx(Basis(1, 0, 0, 0, 1, 0.0001f, 0, 0, 1)));
    // Entries are written row by row, and NaN prints as plain text.
    EXPECT_EQ(to_std(Basis()), "1, 0, 0, 0, 1, 0, 0, 0, 1");
    EXPECT_EQ(to_std(Basis(0.5f, 2, 3, 4, 5, 6, 7, 8, NAN)), "0.5, 2, 3, 4, 5, 6, 7, 8, nan");
}
