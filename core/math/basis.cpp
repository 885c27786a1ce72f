/*
 * Implements a 3x3 matrix, kept as three rows in elements, that serves as a rotation with optional
 * scale or reflection. Setters rebuild it from an axis and angle, Euler angles or a quaternion,
 * and getters recover those forms. get_euler_yxz and get_quat read the entries as a pure rotation,
 * so get_rotation_euler and get_rotation_quat first clean up a copy. The side of a multiplication
 * matters throughout: a factor on the left acts after this basis, one on the right before it. The
 * orthogonal index pair shares one table, whose order is part of stored data.
 */
#include "core/math/basis.h"

// Sections:
//   Inversion and orthonormalisation
//   Rotation and scale
//   Euler angles and quaternions
//   Orthogonal index
//   Comparison and text

namespace {

// The 24 rotations that map axes onto axes, entries in storage order ([0][0], [0][1], ... [2][2]).
// Entry 4k + r is entry r (r quarter turns about z) times entry 4k. The order is stored in data
// (grid map cells keep the index): never reorder it.
// clang-format off
const real_t orthogonal_bases[24][9] = {
    { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, // 0
    { 0, -1, 0, 1, 0, 0, 0, 0, 1 }, // 1
    { -1, 0, 0, 0, -1, 0, 0, 0, 1 }, // 2
    { 0, 1, 0, -1, 0, 0, 0, 0, 1 }, // 3
    { 1, 0, 0, 0, 0, -1, 0, 1, 0 }, // 4
    { 0, 0, 1, 1, 0, 0, 0, 1, 0 }, // 5
    { -1, 0, 0, 0, 0, 1, 0, 1, 0 }, // 6
    { 0, 0, -1, -1, 0, 0, 0, 1, 0 }, // 7
    { 1, 0, 0, 0, -1, 0, 0, 0, -1 }, // 8
    { 0, 1, 0, 1, 0, 0, 0, 0, -1 }, // 9
    { -1, 0, 0, 0, 1, 0, 0, 0, -1 }, // 10
    { 0, -1, 0, -1, 0, 0, 0, 0, -1 }, // 11
    { 1, 0, 0, 0, 0, 1, 0, -1, 0 }, // 12
    { 0, 0, -1, 1, 0, 0, 0, -1, 0 }, // 13
    { -1, 0, 0, 0, 0, -1, 0, -1, 0 }, // 14
    { 0, 0, 1, -1, 0, 0, 0, -1, 0 }, // 15
    { 0, 0, 1, 0, 1, 0, -1, 0, 0 }, // 16
    { 0, -1, 0, 0, 0, 1, -1, 0, 0 }, // 17
    { 0, 0, -1, 0, -1, 0, -1, 0, 0 }, // 18
    { 0, 1, 0, 0, 0, -1, -1, 0, 0 }, // 19
    { 0, 0, 1, 0, -1, 0, 1, 0, 0 }, // 20
    { 0, 1, 0, 0, 0, 1, 1, 0, 0 }, // 21
    { 0, 0, -1, 0, 1, 0, 1, 0, 0 }, // 22
    { 0, -1, 0, 0, 0, -1, 1, 0, 0 }, // 23
};
// clang-format on

} // namespace

// -- Inversion and orthonormalisation -------------------------------------------------------------

void Basis::invert() {
    // These are the cofactors of the first row. They serve twice: expanded along that row they
    // give the determinant, and scaled by its reciprocal they become the first column of the
    // inverse. The determinant must not be zero. For a diagonal of 2, 4, 5, co[0] is 20 and det is
    // 40, so [0][0] becomes 0.5.
    const real_t co[3] = {
        elements[1][1] * elements[2][2] - elements[1][2] * elements[2][1],
        elements[1][2] * elements[2][0] - elements[1][0] * elements[2][2],
        elements[1][0] * elements[2][1] - elements[1][1] * elements[2][0],
    };
    const real_t det = elements[0][0] * co[0] + elements[0][1] * co[1] + elements[0][2] * co[2];
    const real_t s = 1.0f / det;

    set(co[0] * s, (elements[0][2] * elements[2][1] - elements[0][1] * elements[2][2]) * s,
        (elements[0][1] * elements[1][2] - elements[0][2] * elements[1][1]) * s, co[1] * s,
        (elements[0][0] * elements[2][2] - elements[0][2] * elements[2][0]) * s,
        (elements[0][2] * elements[1][0] - elements[0][0] * elements[1][2]) * s, co[2] * s,
        (elements[0][1] * elements[2][0] - elements[0][0] * elements[2][1]) * s,
        (elements[0][0] * elements[1][1] - elements[0][1] * elements[1][0]) * s);
}

Basis Basis::inverse() const {
    Basis inv = *this;
    inv.invert();
    return inv;
}

// Swapping the three pairs across the diagonal is enough. For a pure rotation the result is also
// the inverse, at far less cost than invert().
void Basis::transpose() {
    SWAP(elements[0][1], elements[1][0]);
    SWAP(elements[0][2], elements[2][0]);
    SWAP(elements[1][2], elements[2][1]);
}

Basis Basis::transposed() const {
    Basis tr = *this;
    tr.transpose();
    return tr;
}

void Basis::orthonormalize() {
    Vector3 lengths;
    orthonormalize_with_lengths(lengths);
}

// Gram-Schmidt: x keeps its direction, y loses its part along x, and z loses its parts along both.
// The order matters, since each projection needs the earlier axes already at unit length. The
// lengths of y and z are taken after the projection: with x (2, 0, 0) and y (3, 4, 0), y becomes
// (0, 4, 0) and reports 4, not 5. Handedness is kept, so a reflection stays one.
void Basis::orthonormalize_with_lengths(Vector3 &r_lengths) {
    Vector3 x = get_axis(0);
    Vector3 y = get_axis(1);
    Vector3 z = get_axis(2);

    r_lengths.x = x.length();
    x.normalize();
    y = (y - x * (x.dot(y)));
    r_lengths.y = y.length();
    y.normalize();
    z = (z - x * (x.dot(z)) - y * (y.dot(z)));
    r_lengths.z = z.length();
    z.normalize();

    set_axis(0, x);
    set_axis(1, y);
    set_axis(2, z);
}

Basis Basis::orthonormalized() const {
    Basis c = *this;
    c.orthonormalize();
    return c;
}

// -- Rotation and scale ---------------------------------------------------------------------------

void Basis::scale(const Vector3 &p_scale) {
    // Multiplies rows, which is a diagonal matrix on the left: the scale acts after the rotation,
    // along the outer axes. The set_..._scale methods put it on the right instead.
    elements[0][0] *= p_scale.x;
    elements[0][1] *= p_scale.x;
    elements[0][2] *= p_scale.x;
    elements[1][0] *= p_scale.y;
    elements[1][1] *= p_scale.y;
    elements[1][2] *= p_scale.y;
    elements[2][0] *= p_scale.z;
    elements[2][1] *= p_scale.z;
    elements[2][2] *= p_scale.z;
}

Basis Basis::scaled(const Vector3 &p_scale) const {
    Basis m = *this;
    m.scale(p_scale);
    return m;
}

// Measures columns, so it recovers a scale applied before the rotation, but not in general one
// from scale(): a 45 degree turn about z followed by scale (2, 1, 1) reads about (1.58, 1.58, 1).
Vector3 Basis::get_axis_lengths() const {
    return Vector3(Vector3(elements[0][0], elements[1][0], elements[2][0]).length(),
                   Vector3(elements[0][1], elements[1][1], elements[2][1]).length(),
                   Vector3(elements[0][2], elements[1][2], elements[2][2]).length());
}

// The matrix does not tell which axes were mirrored, only whether their number is odd, so the sign
// goes to all three: a diagonal of -2, 3, 4 gives (-2, -3, -4).
Vector3 Basis::get_scale() const {
    const real_t det_sign = SGN(determinant());
    return det_sign * get_axis_lengths();
}

// Dividing by the signed scale also undoes a reflection, while the returned lengths lose the sign.
// A diagonal of -2, 3, 4 gives the rotation diagonal 1, -1, -1 and the scale (2, 3, 4), so the two
// results do not multiply back to a mirrored basis.
Vector3 Basis::split_rotation_scale(Basis &r_rotation) const {
    const Vector3 scale = get_scale();
    const Basis inv_scale(1.0f / scale.x, 0, 0, 0, 1.0f / scale.y, 0, 0, 0, 1.0f / scale.z);
    r_rotation = (*this) * inv_scale;
    return scale.abs();
}

void Basis::rotate(const Vector3 &p_axis, real_t p_phi) {
    *this = rotated(p_axis, p_phi);
}

// The new rotation stands on the left, so it turns about the outer axes, not the basis's own.
Basis Basis::rotated(const Vector3 &p_axis, real_t p_phi) const {
    return Basis(p_axis, p_phi) * (*this);
}

void Basis::rotate(const Vector3 &p_euler) {
    *this = rotated(p_euler);
}

Basis Basis::rotated(const Vector3 &p_euler) const {
    return Basis(p_euler) * (*this);
}

void Basis::rotate(const Quat &p_quat) {
    *this = rotated(p_quat);
}

Basis Basis::rotated(const Quat &p_quat) const {
    return Basis(p_quat) * (*this);
}

Vector3 Basis::get_rotation_euler() const {
    Basis m = orthonormalized();
    const real_t det = m.determinant();
    if (det < 0) {
        // A reflection: flip it into a proper rotation.
        m.scale(Vector3(-1, -1, -1));
    }
    return m.get_euler();
}

Quat Basis::get_rotation_quat() const {
    Basis m = orthonormalized();
    const real_t det = m.determinant();
    // Negating all nine entries flips the determinant's sign, as the dimension is odd. get_quat
    // needs this, because a quaternion cannot express a reflection.
    if (det < 0) {
        m.scale(Vector3(-1, -1, -1));
    }
    return m.get_quat();
}

// p_axis must have unit length and p_phi is in radians. Entries mirrored across the diagonal share
// the symmetric term xyzt and differ in the sign of the sine term zyxs. For a quarter turn about
// z, xyzt is 0 and zyxs is 1, so [0][1] is -1 and [1][0] is 1.
void Basis::set_axis_angle(const Vector3 &p_axis, real_t p_phi) {
    const Vector3 axis_sq(p_axis.x * p_axis.x, p_axis.y * p_axis.y, p_axis.z * p_axis.z);
    const real_t cosine = Math::cos(p_phi);
    elements[0][0] = axis_sq.x + cosine * (1.0f - axis_sq.x);
    elements[1][1] = axis_sq.y + cosine * (1.0f - axis_sq.y);
    elements[2][2] = axis_sq.z + cosine * (1.0f - axis_sq.z);

    const real_t sine = Math::sin(p_phi);
    const real_t t = 1 - cosine;

    real_t xyzt = p_axis.x * p_axis.y * t;
    real_t zyxs = p_axis.z * sine;
    elements[0][1] = xyzt - zyxs;
    elements[1][0] = xyzt + zyxs;

    xyzt = p_axis.x * p_axis.z * t;
    zyxs = p_axis.y * sine;
    elements[0][2] = xyzt + zyxs;
    elements[2][0] = xyzt - zyxs;

    xyzt = p_axis.y * p_axis.z * t;
    zyxs = p_axis.x * sine;
    elements[1][2] = xyzt - zyxs;
    elements[2][1] = xyzt + zyxs;
}

void Basis::set_axis_angle_scale(const Vector3 &p_axis, real_t p_phi, const Vector3 &p_scale) {
    const Basis rotation(p_axis, p_phi);
    *this = rotation * p_scale.to_diagonal_matrix();
}

void Basis::set_euler_scale(const Vector3 &p_euler, const Vector3 &p_scale) {
    Basis rotation;
    rotation.set_euler(p_euler);
    *this = rotation * p_scale.to_diagonal_matrix();
}

void Basis::set_quat_scale(const Quat &p_quat, const Vector3 &p_scale) {
    Basis rotation;
    rotation.set_quat(p_quat);
    *this = rotation * p_scale.to_diagonal_matrix();
}

// -- Euler angles and quaternions -----------------------------------------------------------------

Vector3 Basis::get_euler_yxz() const {
    // Inverse of set_euler_yxz. With Y, X, Z the rotation is
    //        cy*cz + sy*sx*sz    cz*sy*sx - cy*sz    cx*sy
    //        cx*sz               cx*cz               -sx
    //        cy*sx*sz - cz*sy    cy*cz*sx + sy*sz    cy*cx
    // so [1][2] gives x; near its ends (gimbal lock) z is set to 0.
    Vector3 euler;
    const real_t m12 = elements[1][2];
    const real_t limit = 1.0f - (real_t)CMP_EPSILON;

    if (m12 < limit) {
        if (m12 > -limit) {
            // asin only reaches 90 degrees either way, whereas atan2 covers the full turn. A 120
            // degree turn about x comes back as 120 here; the general case would give 60 with y
            // and z at 180.
            if (elements[1][0] == 0 && elements[0][1] == 0 && elements[0][2] == 0 && elements[2][0] == 0 &&
                elements[0][0] == 1) {
                // A pure rotation about x.
                euler.x = Math::atan2(-m12, elements[1][1]);
                euler.y = 0;
                euler.z = 0;
            } else {
                euler.x = Math::asin(-m12);
                // x from asin has a positive cosine here, a factor common to both arguments, so it
                // drops out of each atan2.
                euler.y = Math::atan2(elements[0][2], elements[2][2]);
                euler.z = Math::atan2(elements[1][0], elements[1][1]);
            }
        } else { // [1][2] near -1
            // With x at 90 degrees, [0][1] and [0][0] are the sine and cosine of y - z, so only
            // that difference is recoverable and y takes it all: y 30, z 10 comes back as y 20, z
            // 0. At the other end it is the sum, 40.
            euler.x = (real_t)(Math_PI * 0.5);
            euler.y = Math::atan2(elements[0][1], elements[0][0]);
            euler.z = 0;
        }
    } else { // [1][2] near 1
        euler.x = (real_t)(-Math_PI * 0.5);
        euler.y = -Math::atan2(elements[0][1], elements[0][0]);
        euler.z = 0;
    }
    return euler;
}

// The rightmost factor acts first on a vector, so z is applied, then x, then y. get_euler_yxz
// depends on this order and these signs.
void Basis::set_euler_yxz(const Vector3 &p_euler) {
    real_t c, s;

    c = Math::cos(p_euler.x);
    s = Math::sin(p_euler.x);
    const Basis xmat(1, 0, 0, 0, c, -s, 0, s, c);

    c = Math::cos(p_euler.y);
    s = Math::sin(p_euler.y);
    const Basis ymat(c, 0, s, 0, 1, 0, -s, 0, c);

    c = Math::cos(p_euler.z);
    s = Math::sin(p_euler.z);
    const Basis zmat(c, -s, 0, s, c, 0, 0, 0, 1);

    *this = ymat * xmat * zmat;
}

Quat Basis::get_quat() const {
    const Basis &m = *this;
    const real_t trace = m.elements[0][0] + m.elements[1][1] + m.elements[2][2];
    real_t temp[4]; // x, y, z, w

    // For a pure rotation the trace plus 1 is four times w squared, so s is 2w and f is 1 / (4w).
    // A quarter turn about z has trace 1, giving w and z of about 0.707.
    if (trace > 0) {
        const real_t s = Math::sqrt(trace + 1.0f);
        temp[3] = (s * 0.5f);
        const real_t f = 0.5f / s;

        temp[0] = ((m.elements[2][1] - m.elements[1][2]) * f);
        temp[1] = ((m.elements[0][2] - m.elements[2][0]) * f);
        temp[2] = ((m.elements[1][0] - m.elements[0][1]) * f);
    } else {
        // w may be near zero here and unfit as a divisor, so the largest diagonal entry picks the
        // largest of x, y and z instead, which keeps s at 1 or more for a rotation. j and k follow
        // i cyclically; swapping them would flip the sign of w.
        const int i = m.elements[0][0] < m.elements[1][1] ? (m.elements[1][1] < m.elements[2][2] ? 2 : 1)
                                                          : (m.elements[0][0] < m.elements[2][2] ? 2 : 0);
        const int j = (i + 1) % 3;
        const int k = (i + 2) % 3;

        const real_t s = Math::sqrt(m.elements[i][i] - m.elements[j][j] - m.elements[k][k] + 1.0f);
        temp[i] = s * 0.5f;
        const real_t f = 0.5f / s;

        temp[3] = (m.elements[k][j] - m.elements[j][k]) * f;
        temp[j] = (m.elements[j][i] + m.elements[i][j]) * f;
        temp[k] = (m.elements[k][i] + m.elements[i][k]) * f;
    }

    return Quat(temp[0], temp[1], temp[2], temp[3]);
}

// Dividing by the squared length lets a quaternion of any non-zero length through. (0, 0, 1, 1)
// has d 2 and s 1, so wz and zz are 1 and the result is a quarter turn about z.
void Basis::set_quat(const Quat &p_quat) {
    const real_t d = p_quat.length_squared();
    const real_t s = 2.0f / d;
    const real_t xs = p_quat.x * s, ys = p_quat.y * s, zs = p_quat.z * s;
    const real_t wx = p_quat.w * xs, wy = p_quat.w * ys, wz = p_quat.w * zs;
    const real_t xx = p_quat.x * xs, xy = p_quat.x * ys, xz = p_quat.x * zs;
    const real_t yy = p_quat.y * ys, yz = p_quat.y * zs, zz = p_quat.z * zs;
    set(1.0f - (yy + zz), xy - wz, xz + wy, xy + wz, 1.0f - (xx + zz), yz - wx, xz - wy, yz + wx, 1.0f - (xx + yy));
}

// r_quat is written only on success. Only axis lengths are examined, not the angles between axes
// or the handedness.
bool Basis::get_quat_checked(Quat &r_quat) const {
    Basis m = *this;
    bool unit_axes = true;
    for (int i = 0; i < 3; i++) {
        const real_t length_squared = m.get_axis(i).length_squared();
        if (!(length_squared >= (real_t)CMP_EPSILON)) {
            return false; // too short to normalise (NaN included)
        }
        if (!Math::is_equal_approx(length_squared, 1, (real_t)UNIT_EPSILON)) {
            unit_axes = false;
        }
    }
    if (!unit_axes) {
        for (int i = 0; i < 3; i++) {
            m.set_axis(i, m.get_axis(i).normalized());
        }
    }
    r_quat = m.get_quat();
    return true;
}

Basis Basis::slerp(const Basis &p_to, real_t p_weight) const {
    const Quat from = get_quat();
    const Quat to = p_to.get_quat();

    // The quaternion carries no scale, so row lengths are interpolated separately and multiplied
    // back in: lengths 1 and 3 at weight 0.5 give a factor of 2.
    Basis b(from.slerp(to, p_weight));
    b.elements[0] *= Math::lerp(elements[0].length(), p_to.elements[0].length(), p_weight);
    b.elements[1] *= Math::lerp(elements[1].length(), p_to.elements[1].length(), p_weight);
    b.elements[2] *= Math::lerp(elements[2].length(), p_to.elements[2].length(), p_weight);
    return b;
}

// -- Orthogonal index -----------------------------------------------------------------------------

int Basis::get_orthogonal_index() const {
    // Snap each entry to -1, 0 or 1.
    Basis orth = *this;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            real_t v = orth[i][j];
            if (v > 0.5f) {
                v = 1.0f;
            } else if (v < -0.5f) {
                v = -1.0f;
            } else {
                v = 0;
            }
            orth[i][j] = v;
        }
    }

    for (int i = 0; i < 24; i++) {
        bool equal = true;
        for (int e = 0; e < 9 && equal; e++) {
            equal = orth.elements[e / 3][e % 3] == orthogonal_bases[i][e];
        }
        if (equal) {
            return i;
        }
    }
    // No match shares its result with the identity, entry 0. A 45 degree turn about z ends here,
    // since its four entries of about 0.707 in size all snap to 1 or -1.
    return 0;
}

void Basis::set_orthogonal_index(int p_index) {
    // A bad index reports an error and leaves the basis unchanged.
    ERR_FAIL_INDEX(p_index, 24);
    const real_t *e = orthogonal_bases[p_index];
    set(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
}

// -- Comparison and text --------------------------------------------------------------------------

bool Basis::is_equal_approx(const Basis &p_basis) const {
    return elements[0].is_equal_approx(p_basis.elements[0]) && elements[1].is_equal_approx(p_basis.elements[1]) &&
           elements[2].is_equal_approx(p_basis.elements[2]);
}

bool Basis::operator==(const Basis &p_matrix) const {
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            if (elements[i][j] != p_matrix.elements[i][j]) {
                return false;
            }
        }
    }
    return true;
}

bool Basis::operator!=(const Basis &p_matrix) const {
    return (!(*this == p_matrix));
}

Basis::operator String() const {
    String mtx;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            if (i != 0 || j != 0) {
                mtx += ", ";
            }
            mtx += String::num(elements[i][j]);
        }
    }
    return mtx;
}
