#ifndef VEXEL_BASIS_H
#define VEXEL_BASIS_H

// Basis: a 3x3 matrix of three rows; elements[r][c] is row r, column c. Axis i is column i and a
// basis acts on a vector as matrix times column vector. Euler angles follow one convention
// throughout: Y, then X, then Z (this = Ry * Rx * Rz).
//
// No routine tests for a zero determinant or a zero quaternion: such inputs give non-finite
// results, never a report.

#include "core/math/quat.h"
#include "core/math/vector3.h"

struct Basis {
    Vector3 elements[3] = {
        Vector3(1, 0, 0),
        Vector3(0, 1, 0),
        Vector3(0, 0, 1),
    };

    // Rows 0 to 2; any other index is fatal.
    _FORCE_INLINE_ const Vector3 &operator[](int p_row) const {
        CRASH_BAD_UNSIGNED_INDEX((unsigned int)p_row, 3u);
        return elements[p_row];
    }
    _FORCE_INLINE_ Vector3 &operator[](int p_row) {
        CRASH_BAD_UNSIGNED_INDEX((unsigned int)p_row, 3u);
        return elements[p_row];
    }

    // In place: the adjugate over the determinant.
    void invert();
    void transpose();

    Basis inverse() const;
    Basis transposed() const;

    _FORCE_INLINE_ real_t determinant() const;

    // Columns: axis i is (elements[0][i], elements[1][i], elements[2][i]).
    _FORCE_INLINE_ Vector3 get_axis(int p_axis) const {
        CRASH_BAD_UNSIGNED_INDEX((unsigned int)p_axis, 3u);
        return Vector3(elements[0][p_axis], elements[1][p_axis], elements[2][p_axis]);
    }
    _FORCE_INLINE_ void set_axis(int p_axis, const Vector3 &p_value) {
        CRASH_BAD_UNSIGNED_INDEX((unsigned int)p_axis, 3u);
        elements[0][p_axis] = p_value.x;
        elements[1][p_axis] = p_value.y;
        elements[2][p_axis] = p_value.z;
    }
    _FORCE_INLINE_ Vector3 get_row(int p_row) const { return (*this)[p_row]; }
    _FORCE_INLINE_ void set_row(int p_row, const Vector3 &p_value) { (*this)[p_row] = p_value; }

    // R * this, R the rotation by p_phi about the unit axis p_axis.
    void rotate(const Vector3 &p_axis, real_t p_phi);
    Basis rotated(const Vector3 &p_axis, real_t p_phi) const;
    // R * this, R the rotation of the Euler angles.
    void rotate(const Vector3 &p_euler);
    Basis rotated(const Vector3 &p_euler) const;
    void rotate(const Quat &p_quat);
    Basis rotated(const Quat &p_quat) const;

    // The rotation part: a copy orthonormalised, negated when its determinant is negative.
    Vector3 get_rotation_euler() const;
    Quat get_rotation_quat() const;
    Vector3 get_rotation() const { return get_rotation_euler(); }

    // Row i times component i of p_scale.
    void scale(const Vector3 &p_scale);
    Basis scaled(const Vector3 &p_scale) const;

    // The lengths of the three axes, all three negated when the determinant is negative (a zero
    // determinant counts as positive).
    Vector3 get_scale() const;
    // The lengths of the three axes, never negative.
    Vector3 get_axis_lengths() const;
    // Returns |get_scale()| per component and writes this * diag(1 / signed scale) to r_rotation (a
    // full product: a zero scale makes non-finite entries).
    Vector3 split_rotation_scale(Basis &r_rotation) const;

    // The Rodrigues rotation by p_phi about p_axis; the axis is used as given, not normalised.
    void set_axis_angle(const Vector3 &p_axis, real_t p_phi);
    // this = R * diag(p_scale), R the rotation of the arguments.
    void set_axis_angle_scale(const Vector3 &p_axis, real_t p_phi, const Vector3 &p_scale);
    void set_euler_scale(const Vector3 &p_euler, const Vector3 &p_scale);
    void set_quat_scale(const Quat &p_quat, const Vector3 &p_scale);
    void set_rotation_scale(const Quat &p_quat, const Vector3 &p_scale) { set_quat_scale(p_quat, p_scale); }

    // Euler angles in radians, Y then X then Z.
    Vector3 get_euler_yxz() const;
    void set_euler_yxz(const Vector3 &p_euler);
    Vector3 get_euler() const { return get_euler_yxz(); }
    void set_euler(const Vector3 &p_euler) { set_euler_yxz(p_euler); }

    // The quaternion of the matrix by the trace method; no orthonormalisation.
    Quat get_quat() const;
    Quat to_quat() const { return get_quat(); }
    // The rotation matrix of p_quat, unit or not (s = 2 / squared length).
    void set_quat(const Quat &p_quat);
    void from_quat(const Quat &p_quat) { set_quat(p_quat); }
    // get_quat of this basis, or of its axes normalised when a squared length is off 1 by 0.001 or
    // more. False (r_quat untouched) when an axis is too short to normalise (squared length below
    // 0.00001, or not a number).
    bool get_quat_checked(Quat &r_quat) const;

    // Classical Gram-Schmidt on the axes, x first.
    void orthonormalize();
    Basis orthonormalized() const;
    // The same, giving the three lengths met on the way: axis 0's, axis 1's once its axis-0 part is
    // removed, axis 2's once both parts are removed.
    void orthonormalize_with_lengths(Vector3 &r_lengths);

    // Index 0 to 23 of the axis-to-axis rotation this basis snaps to (entries rounded to -1, 0, 1
    // at 0.5); 0 when none matches.
    int get_orthogonal_index() const;
    // One of the 24 axis-to-axis rotations; an index outside 0..23 reports and changes nothing.
    void set_orthogonal_index(int p_index);

    // The rotations slerped, then row i scaled by the blended length of row i.
    Basis slerp(const Basis &p_to, real_t p_weight) const;

    // Row by row, the Vector3 approximate equality.
    bool is_equal_approx(const Basis &p_basis) const;

    bool operator==(const Basis &p_matrix) const;
    bool operator!=(const Basis &p_matrix) const;

    // Column i . p_v.
    _FORCE_INLINE_ real_t tdotx(const Vector3 &p_v) const {
        return elements[0][0] * p_v[0] + elements[1][0] * p_v[1] + elements[2][0] * p_v[2];
    }
    _FORCE_INLINE_ real_t tdoty(const Vector3 &p_v) const {
        return elements[0][1] * p_v[0] + elements[1][1] * p_v[1] + elements[2][1] * p_v[2];
    }
    _FORCE_INLINE_ real_t tdotz(const Vector3 &p_v) const {
        return elements[0][2] * p_v[0] + elements[1][2] * p_v[1] + elements[2][2] * p_v[2];
    }

    // Matrix times p_vector: the rows dotted with it.
    _FORCE_INLINE_ Vector3 xform(const Vector3 &p_vector) const;
    // The transpose times p_vector: the columns dotted with it.
    _FORCE_INLINE_ Vector3 xform_inv(const Vector3 &p_vector) const;

    _FORCE_INLINE_ void operator*=(const Basis &p_matrix);
    _FORCE_INLINE_ Basis operator*(const Basis &p_matrix) const;
    _FORCE_INLINE_ void operator+=(const Basis &p_matrix);
    _FORCE_INLINE_ Basis operator+(const Basis &p_matrix) const;
    _FORCE_INLINE_ void operator-=(const Basis &p_matrix);
    _FORCE_INLINE_ Basis operator-(const Basis &p_matrix) const;
    _FORCE_INLINE_ void operator*=(real_t p_val);
    _FORCE_INLINE_ Basis operator*(real_t p_val) const;

    // The nine entries row by row, each by String::num, joined by ", ".
    operator String() const;

    // get_quat.
    operator Quat() const { return get_quat(); }

    _FORCE_INLINE_ void set(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy,
                            real_t zz) {
        elements[0][0] = xx;
        elements[0][1] = xy;
        elements[0][2] = xz;
        elements[1][0] = yx;
        elements[1][1] = yy;
        elements[1][2] = yz;
        elements[2][0] = zx;
        elements[2][1] = zy;
        elements[2][2] = zz;
    }

    Basis(const Quat &p_quat) { set_quat(p_quat); }
    Basis(const Quat &p_quat, const Vector3 &p_scale) { set_quat_scale(p_quat, p_scale); }
    explicit Basis(const Vector3 &p_euler) { set_euler(p_euler); }
    Basis(const Vector3 &p_euler, const Vector3 &p_scale) { set_euler_scale(p_euler, p_scale); }
    Basis(const Vector3 &p_axis, real_t p_phi) { set_axis_angle(p_axis, p_phi); }
    Basis(const Vector3 &p_axis, real_t p_phi, const Vector3 &p_scale) { set_axis_angle_scale(p_axis, p_phi, p_scale); }

    _FORCE_INLINE_ Basis(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy,
                         real_t zz) {
        set(xx, xy, xz, yx, yy, yz, zx, zy, zz);
    }

    // Three rows.
    _FORCE_INLINE_ Basis(const Vector3 &p_row0, const Vector3 &p_row1, const Vector3 &p_row2) {
        elements[0] = p_row0;
        elements[1] = p_row1;
        elements[2] = p_row2;
    }

    _FORCE_INLINE_ Basis() {}
};

real_t Basis::determinant() const {
    return elements[0][0] * (elements[1][1] * elements[2][2] - elements[2][1] * elements[1][2]) -
           elements[1][0] * (elements[0][1] * elements[2][2] - elements[2][1] * elements[0][2]) +
           elements[2][0] * (elements[0][1] * elements[1][2] - elements[1][1] * elements[0][2]);
}

void Basis::operator*=(const Basis &p_matrix) {
    set(p_matrix.tdotx(elements[0]), p_matrix.tdoty(elements[0]), p_matrix.tdotz(elements[0]),
        p_matrix.tdotx(elements[1]), p_matrix.tdoty(elements[1]), p_matrix.tdotz(elements[1]),
        p_matrix.tdotx(elements[2]), p_matrix.tdoty(elements[2]), p_matrix.tdotz(elements[2]));
}

Basis Basis::operator*(const Basis &p_matrix) const {
    return Basis(p_matrix.tdotx(elements[0]), p_matrix.tdoty(elements[0]), p_matrix.tdotz(elements[0]),
                 p_matrix.tdotx(elements[1]), p_matrix.tdoty(elements[1]), p_matrix.tdotz(elements[1]),
                 p_matrix.tdotx(elements[2]), p_matrix.tdoty(elements[2]), p_matrix.tdotz(elements[2]));
}

void Basis::operator+=(const Basis &p_matrix) {
    elements[0] += p_matrix.elements[0];
    elements[1] += p_matrix.elements[1];
    elements[2] += p_matrix.elements[2];
}

Basis Basis::operator+(const Basis &p_matrix) const {
    Basis ret(*this);
    ret += p_matrix;
    return ret;
}

void Basis::operator-=(const Basis &p_matrix) {
    elements[0] -= p_matrix.elements[0];
    elements[1] -= p_matrix.elements[1];
    elements[2] -= p_matrix.elements[2];
}

Basis Basis::operator-(const Basis &p_matrix) const {
    Basis ret(*this);
    ret -= p_matrix;
    return ret;
}

void Basis::operator*=(real_t p_val) {
    elements[0] *= p_val;
    elements[1] *= p_val;
    elements[2] *= p_val;
}

Basis Basis::operator*(real_t p_val) const {
    Basis ret(*this);
    ret *= p_val;
    return ret;
}

Vector3 Basis::xform(const Vector3 &p_vector) const {
    return Vector3(elements[0].dot(p_vector), elements[1].dot(p_vector), elements[2].dot(p_vector));
}

Vector3 Basis::xform_inv(const Vector3 &p_vector) const {
    return Vector3((elements[0][0] * p_vector.x) + (elements[1][0] * p_vector.y) + (elements[2][0] * p_vector.z),
                   (elements[0][1] * p_vector.x) + (elements[1][1] * p_vector.y) + (elements[2][1] * p_vector.z),
                   (elements[0][2] * p_vector.x) + (elements[1][2] * p_vector.y) + (elements[2][2] * p_vector.z));
}

#endif // VEXEL_BASIS_H
