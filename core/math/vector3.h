#ifndef VEXEL_VECTOR3_H
#define VEXEL_VECTOR3_H

// Vector3: three single-precision reals. Normalising a vector of squared length exactly 0 gives the
// zero vector; nothing reports except the checked axis access.

#include "core/math/math_funcs.h"
#include "core/string/ustring.h"

struct Basis;

struct Vector3 {
    enum Axis : int {
        AXIS_X,
        AXIS_Y,
        AXIS_Z,
    };

    union {
        struct {
            real_t x;
            real_t y;
            real_t z;
        };
        real_t coord[3] = {0, 0, 0};
    };

    // Axis 0 to 2; any other index is fatal.
    _FORCE_INLINE_ const real_t &operator[](int p_axis) const {
        CRASH_BAD_UNSIGNED_INDEX((unsigned int)p_axis, 3u);
        return coord[p_axis];
    }
    _FORCE_INLINE_ real_t &operator[](int p_axis) {
        CRASH_BAD_UNSIGNED_INDEX((unsigned int)p_axis, 3u);
        return coord[p_axis];
    }

    // Checked access: an axis outside 0..2 (negative ones too) reports; set_axis then changes
    // nothing and get_axis returns 0.
    void set_axis(int p_axis, real_t p_value);
    real_t get_axis(int p_axis) const;

    // Index of the smallest / largest component; ties go to the later axis for the minimum and to
    // the earlier one for the maximum (as the comparisons fall).
    _FORCE_INLINE_ int min_axis() const { return x < y ? (x < z ? 0 : 2) : (y < z ? 1 : 2); }
    _FORCE_INLINE_ int max_axis() const { return x < y ? (y < z ? 2 : 1) : (x < z ? 2 : 0); }

    _FORCE_INLINE_ real_t length() const;
    _FORCE_INLINE_ real_t length_squared() const;

    _FORCE_INLINE_ void normalize();
    _FORCE_INLINE_ Vector3 normalized() const;
    // Squared length exactly 1, or within 0.001 of it.
    _FORCE_INLINE_ bool is_normalized() const;
    // (1/x, 1/y, 1/z); no check for zero components.
    _FORCE_INLINE_ Vector3 inverse() const;
    // The vector shortened to p_len when it is longer.
    Vector3 limit_length(real_t p_len = 1.0) const;

    _FORCE_INLINE_ void zero();

    // Each component stepped by its own step of p_val, in double precision; a zero step keeps it.
    void snap(const Vector3 &p_val);
    Vector3 snapped(const Vector3 &p_val) const;

    // Turned about the unit axis p_axis by p_phi radians (the axis-angle basis applied).
    void rotate(const Vector3 &p_axis, real_t p_phi);
    Vector3 rotated(const Vector3 &p_axis, real_t p_phi) const;

    _FORCE_INLINE_ Vector3 linear_interpolate(const Vector3 &p_to, real_t p_weight) const;
    // Turned towards p_to about their common normal by the weighted angle; a zero normal (parallel
    // vectors) turns the rotation into a scaling by cos(angle * weight).
    Vector3 slerp(const Vector3 &p_to, real_t p_weight) const;
    // Catmull-Rom through p_pre_a, this, p_b, p_post_b.
    Vector3 cubic_interpolate(const Vector3 &p_b, const Vector3 &p_pre_a, const Vector3 &p_post_b,
                              real_t p_weight) const;
    // p_to itself when within p_delta (or closer than 0.00001), else p_delta closer to it.
    Vector3 move_toward(const Vector3 &p_to, real_t p_delta) const;

    _FORCE_INLINE_ Vector3 cross(const Vector3 &p_b) const;
    _FORCE_INLINE_ real_t dot(const Vector3 &p_b) const;
    // Row i is component i of this vector times p_b.
    Basis outer(const Vector3 &p_b) const;
    Basis to_diagonal_matrix() const;

    _FORCE_INLINE_ Vector3 abs() const;
    _FORCE_INLINE_ Vector3 floor() const;
    // -1 for negative components, 1 otherwise (zero and NaN included).
    _FORCE_INLINE_ Vector3 sign() const;
    _FORCE_INLINE_ Vector3 ceil() const;
    // Halves away from zero.
    _FORCE_INLINE_ Vector3 round() const;

    _FORCE_INLINE_ real_t distance_to(const Vector3 &p_to) const;
    _FORCE_INLINE_ real_t distance_squared_to(const Vector3 &p_to) const;

    // Component-wise remainder with the sign of the divisor.
    _FORCE_INLINE_ Vector3 posmod(real_t p_mod) const;
    _FORCE_INLINE_ Vector3 posmodv(const Vector3 &p_modv) const;
    // Projection on p_to; no check for a zero p_to.
    _FORCE_INLINE_ Vector3 project(const Vector3 &p_to) const;

    // Unsigned angle between the two, from 0 to pi.
    _FORCE_INLINE_ real_t angle_to(const Vector3 &p_to) const;
    // angle_to, negated when the turn runs clockwise about p_axis.
    _FORCE_INLINE_ real_t signed_angle_to(const Vector3 &p_to, const Vector3 &p_axis) const;
    _FORCE_INLINE_ Vector3 direction_to(const Vector3 &p_to) const;

    _FORCE_INLINE_ Vector3 slide(const Vector3 &p_normal) const;
    _FORCE_INLINE_ Vector3 bounce(const Vector3 &p_normal) const;
    _FORCE_INLINE_ Vector3 reflect(const Vector3 &p_normal) const;

    // Per component: equal, or closer than max(0.00001, 0.00001 * |this component|).
    bool is_equal_approx(const Vector3 &p_v) const;

    _FORCE_INLINE_ Vector3 &operator+=(const Vector3 &p_v);
    _FORCE_INLINE_ Vector3 operator+(const Vector3 &p_v) const;
    _FORCE_INLINE_ Vector3 &operator-=(const Vector3 &p_v);
    _FORCE_INLINE_ Vector3 operator-(const Vector3 &p_v) const;
    _FORCE_INLINE_ Vector3 &operator*=(const Vector3 &p_v);
    _FORCE_INLINE_ Vector3 operator*(const Vector3 &p_v) const;
    _FORCE_INLINE_ Vector3 &operator/=(const Vector3 &p_v);
    _FORCE_INLINE_ Vector3 operator/(const Vector3 &p_v) const;

    _FORCE_INLINE_ Vector3 &operator*=(real_t p_scalar);
    _FORCE_INLINE_ Vector3 operator*(real_t p_scalar) const;
    _FORCE_INLINE_ Vector3 &operator/=(real_t p_scalar);
    _FORCE_INLINE_ Vector3 operator/(real_t p_scalar) const;

    _FORCE_INLINE_ Vector3 operator-() const;

    // Exact comparisons; the ordering is by x, then y, then z.
    _FORCE_INLINE_ bool operator==(const Vector3 &p_v) const;
    _FORCE_INLINE_ bool operator!=(const Vector3 &p_v) const;
    _FORCE_INLINE_ bool operator<(const Vector3 &p_v) const;
    _FORCE_INLINE_ bool operator<=(const Vector3 &p_v) const;
    _FORCE_INLINE_ bool operator>(const Vector3 &p_v) const;
    _FORCE_INLINE_ bool operator>=(const Vector3 &p_v) const;

    // "x, y, z", each by String::num.
    operator String() const;

    _FORCE_INLINE_ Vector3(real_t p_x, real_t p_y, real_t p_z) {
        x = p_x;
        y = p_y;
        z = p_z;
    }
    _FORCE_INLINE_ Vector3() {}
};

Vector3 Vector3::cross(const Vector3 &p_b) const {
    return Vector3((y * p_b.z) - (z * p_b.y), (z * p_b.x) - (x * p_b.z), (x * p_b.y) - (y * p_b.x));
}

real_t Vector3::dot(const Vector3 &p_b) const {
    return x * p_b.x + y * p_b.y + z * p_b.z;
}

Vector3 Vector3::abs() const {
    return Vector3(Math::abs(x), Math::abs(y), Math::abs(z));
}

Vector3 Vector3::sign() const {
    return Vector3(SGN(x), SGN(y), SGN(z));
}

Vector3 Vector3::floor() const {
    return Vector3(Math::floor(x), Math::floor(y), Math::floor(z));
}

Vector3 Vector3::ceil() const {
    return Vector3(Math::ceil(x), Math::ceil(y), Math::ceil(z));
}

Vector3 Vector3::round() const {
    return Vector3(Math::round(x), Math::round(y), Math::round(z));
}

Vector3 Vector3::linear_interpolate(const Vector3 &p_to, real_t p_weight) const {
    return Vector3(x + (p_weight * (p_to.x - x)), y + (p_weight * (p_to.y - y)), z + (p_weight * (p_to.z - z)));
}

real_t Vector3::distance_to(const Vector3 &p_to) const {
    return (p_to - *this).length();
}

real_t Vector3::distance_squared_to(const Vector3 &p_to) const {
    return (p_to - *this).length_squared();
}

Vector3 Vector3::posmod(real_t p_mod) const {
    return Vector3(Math::fposmod(x, p_mod), Math::fposmod(y, p_mod), Math::fposmod(z, p_mod));
}

Vector3 Vector3::posmodv(const Vector3 &p_modv) const {
    return Vector3(Math::fposmod(x, p_modv.x), Math::fposmod(y, p_modv.y), Math::fposmod(z, p_modv.z));
}

Vector3 Vector3::project(const Vector3 &p_to) const {
    return p_to * (dot(p_to) / p_to.length_squared());
}

real_t Vector3::angle_to(const Vector3 &p_to) const {
    return Math::atan2(cross(p_to).length(), dot(p_to));
}

real_t Vector3::signed_angle_to(const Vector3 &p_to, const Vector3 &p_axis) const {
    const Vector3 cross_to = cross(p_to);
    const real_t unsigned_angle = Math::atan2(cross_to.length(), dot(p_to));
    const real_t sign = cross_to.dot(p_axis);
    return (sign < 0) ? -unsigned_angle : unsigned_angle;
}

Vector3 Vector3::direction_to(const Vector3 &p_to) const {
    Vector3 ret(p_to.x - x, p_to.y - y, p_to.z - z);
    ret.normalize();
    return ret;
}

Vector3 &Vector3::operator+=(const Vector3 &p_v) {
    x += p_v.x;
    y += p_v.y;
    z += p_v.z;
    return *this;
}

Vector3 Vector3::operator+(const Vector3 &p_v) const {
    return Vector3(x + p_v.x, y + p_v.y, z + p_v.z);
}

Vector3 &Vector3::operator-=(const Vector3 &p_v) {
    x -= p_v.x;
    y -= p_v.y;
    z -= p_v.z;
    return *this;
}

Vector3 Vector3::operator-(const Vector3 &p_v) const {
    return Vector3(x - p_v.x, y - p_v.y, z - p_v.z);
}

Vector3 &Vector3::operator*=(const Vector3 &p_v) {
    x *= p_v.x;
    y *= p_v.y;
    z *= p_v.z;
    return *this;
}

Vector3 Vector3::operator*(const Vector3 &p_v) const {
    return Vector3(x * p_v.x, y * p_v.y, z * p_v.z);
}

Vector3 &Vector3::operator/=(const Vector3 &p_v) {
    x /= p_v.x;
    y /= p_v.y;
    z /= p_v.z;
    return *this;
}

Vector3 Vector3::operator/(const Vector3 &p_v) const {
    return Vector3(x / p_v.x, y / p_v.y, z / p_v.z);
}

Vector3 &Vector3::operator*=(real_t p_scalar) {
    x *= p_scalar;
    y *= p_scalar;
    z *= p_scalar;
    return *this;
}

_FORCE_INLINE_ Vector3 operator*(float p_scalar, const Vector3 &p_vec) {
    return p_vec * p_scalar;
}
_FORCE_INLINE_ Vector3 operator*(double p_scalar, const Vector3 &p_vec) {
    return p_vec * (real_t)p_scalar;
}
_FORCE_INLINE_ Vector3 operator*(int32_t p_scalar, const Vector3 &p_vec) {
    return p_vec * (real_t)p_scalar;
}
_FORCE_INLINE_ Vector3 operator*(int64_t p_scalar, const Vector3 &p_vec) {
    return p_vec * (real_t)p_scalar;
}

Vector3 Vector3::operator*(real_t p_scalar) const {
    return Vector3(x * p_scalar, y * p_scalar, z * p_scalar);
}

Vector3 &Vector3::operator/=(real_t p_scalar) {
    x /= p_scalar;
    y /= p_scalar;
    z /= p_scalar;
    return *this;
}

Vector3 Vector3::operator/(real_t p_scalar) const {
    return Vector3(x / p_scalar, y / p_scalar, z / p_scalar);
}

Vector3 Vector3::operator-() const {
    return Vector3(-x, -y, -z);
}

bool Vector3::operator==(const Vector3 &p_v) const {
    return x == p_v.x && y == p_v.y && z == p_v.z;
}

bool Vector3::operator!=(const Vector3 &p_v) const {
    return x != p_v.x || y != p_v.y || z != p_v.z;
}

bool Vector3::operator<(const Vector3 &p_v) const {
    if (x == p_v.x) {
        if (y == p_v.y) {
            return z < p_v.z;
        }
        return y < p_v.y;
    }
    return x < p_v.x;
}

bool Vector3::operator>(const Vector3 &p_v) const {
    if (x == p_v.x) {
        if (y == p_v.y) {
            return z > p_v.z;
        }
        return y > p_v.y;
    }
    return x > p_v.x;
}

bool Vector3::operator<=(const Vector3 &p_v) const {
    if (x == p_v.x) {
        if (y == p_v.y) {
            return z <= p_v.z;
        }
        return y < p_v.y;
    }
    return x < p_v.x;
}

bool Vector3::operator>=(const Vector3 &p_v) const {
    if (x == p_v.x) {
        if (y == p_v.y) {
            return z >= p_v.z;
        }
        return y > p_v.y;
    }
    return x > p_v.x;
}

real_t Vector3::length() const {
    return Math::sqrt(x * x + y * y + z * z);
}

real_t Vector3::length_squared() const {
    return x * x + y * y + z * z;
}

void Vector3::normalize() {
    const real_t lengthsq = length_squared();
    if (lengthsq == 0) {
        x = y = z = 0;
    } else {
        const real_t length = Math::sqrt(lengthsq);
        x /= length;
        y /= length;
        z /= length;
    }
}

Vector3 Vector3::normalized() const {
    Vector3 v = *this;
    v.normalize();
    return v;
}

bool Vector3::is_normalized() const {
    return Math::is_equal_approx(length_squared(), 1, (real_t)UNIT_EPSILON);
}

Vector3 Vector3::inverse() const {
    return Vector3(1.0f / x, 1.0f / y, 1.0f / z);
}

void Vector3::zero() {
    x = y = z = 0;
}

Vector3 Vector3::slide(const Vector3 &p_normal) const {
    return *this - p_normal * this->dot(p_normal);
}

Vector3 Vector3::bounce(const Vector3 &p_normal) const {
    return -reflect(p_normal);
}

Vector3 Vector3::reflect(const Vector3 &p_normal) const {
    return 2.0f * p_normal * this->dot(p_normal) - *this;
}

#endif // VEXEL_VECTOR3_H
