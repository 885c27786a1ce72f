#ifndef VEXEL_QUAT_H
#define VEXEL_QUAT_H

// Quat: a rotation quaternion x, y, z, w (w the scalar part); the identity is (0, 0, 0, 1). Nothing
// normalises unless asked and nothing tests for the zero quaternion: it gives non-finite results.

#include "core/math/vector3.h"

struct Quat {
    real_t x = 0;
    real_t y = 0;
    real_t z = 0;
    real_t w = 1;

    _FORCE_INLINE_ real_t length_squared() const;
    real_t length() const;
    // Every component times 1 / length.
    void normalize();
    Quat normalized() const;
    bool is_normalized() const;
    // The conjugate (-x, -y, -z, w): the inverse of a unit quaternion.
    Quat inverse() const;
    _FORCE_INLINE_ real_t dot(const Quat &p_q) const;
    // Angle between the two rotations; q and -q are the same rotation.
    real_t angle_to(const Quat &p_to) const;

    // Euler angles in the engine's convention: Y, then X, then Z (the Basis one).
    void set_euler_yxz(const Vector3 &p_euler);
    Vector3 get_euler_yxz() const;
    void set_euler(const Vector3 &p_euler) { set_euler_yxz(p_euler); }
    Vector3 get_euler() const { return get_euler_yxz(); }

    // Spherical interpolation along the shorter arc, linear when nearly equal; not renormalised.
    Quat slerp(const Quat &p_to, real_t p_weight) const;
    // Spherical interpolation without the shorter-arc flip; this quaternion itself when the two are
    // within |dot| 0.9999.
    Quat slerpni(const Quat &p_to, real_t p_weight) const;
    Quat cubic_slerp(const Quat &p_b, const Quat &p_pre_a, const Quat &p_post_b, real_t p_weight) const;

    // The rotation by p_angle about p_axis; the axis length is divided out. A zero axis gives the
    // zero quaternion (0, 0, 0, 0), which is no rotation.
    void set_axis_angle(const Vector3 &p_axis, real_t p_angle);

    _FORCE_INLINE_ void set(real_t p_x, real_t p_y, real_t p_z, real_t p_w) {
        x = p_x;
        y = p_y;
        z = p_z;
        w = p_w;
    }

    // Hamilton product: this rotation after p_q.
    void operator*=(const Quat &p_q);
    Quat operator*(const Quat &p_q) const;

    Quat operator*(const Vector3 &p_v) const {
        return Quat(w * p_v.x + y * p_v.z - z * p_v.y, w * p_v.y + z * p_v.x - x * p_v.z,
                    w * p_v.z + x * p_v.y - y * p_v.x, -x * p_v.x - y * p_v.y - z * p_v.z);
    }

    // Rotates p_v: with u = (x, y, z) and t = u x v, v + 2 (w t + u x t).
    _FORCE_INLINE_ Vector3 xform(const Vector3 &p_v) const {
        const Vector3 u(x, y, z);
        const Vector3 uv = u.cross(p_v);
        return p_v + ((uv * w) + u.cross(uv)) * ((real_t)2);
    }

    _FORCE_INLINE_ void operator+=(const Quat &p_q);
    _FORCE_INLINE_ void operator-=(const Quat &p_q);
    _FORCE_INLINE_ void operator*=(real_t p_s);
    _FORCE_INLINE_ void operator/=(real_t p_s);
    _FORCE_INLINE_ Quat operator+(const Quat &p_q2) const;
    _FORCE_INLINE_ Quat operator-(const Quat &p_q2) const;
    _FORCE_INLINE_ Quat operator-() const;
    _FORCE_INLINE_ Quat operator*(real_t p_s) const;
    // Every component times 1 / p_s.
    _FORCE_INLINE_ Quat operator/(real_t p_s) const;

    _FORCE_INLINE_ bool operator==(const Quat &p_quat) const;
    _FORCE_INLINE_ bool operator!=(const Quat &p_quat) const;
    bool is_equal_approx(const Quat &p_quat) const;

    // "x, y, z, w", each by String::num.
    operator String() const;

    inline Quat(real_t p_x, real_t p_y, real_t p_z, real_t p_w) : x(p_x), y(p_y), z(p_z), w(p_w) {}
    Quat(const Vector3 &p_axis, real_t p_angle) { set_axis_angle(p_axis, p_angle); }
    explicit Quat(const Vector3 &p_euler) { set_euler(p_euler); }
    // The shortest arc from unit vector p_v0 to unit vector p_v1; opposite vectors give a half turn
    // about y.
    Quat(const Vector3 &p_v0, const Vector3 &p_v1) {
        const Vector3 c = p_v0.cross(p_v1);
        const real_t d = p_v0.dot(p_v1);

        if (d < -1.0f + (real_t)CMP_EPSILON) {
            x = 0;
            y = 1;
            z = 0;
            w = 0;
        } else {
            const real_t s = Math::sqrt((1.0f + d) * 2.0f);
            x = c.x / s;
            y = c.y / s;
            z = c.z / s;
            w = s / 2;
        }
    }
    inline Quat() {}
};

real_t Quat::dot(const Quat &p_q) const {
    return x * p_q.x + y * p_q.y + z * p_q.z + w * p_q.w;
}

real_t Quat::length_squared() const {
    return dot(*this);
}

void Quat::operator+=(const Quat &p_q) {
    x += p_q.x;
    y += p_q.y;
    z += p_q.z;
    w += p_q.w;
}

void Quat::operator-=(const Quat &p_q) {
    x -= p_q.x;
    y -= p_q.y;
    z -= p_q.z;
    w -= p_q.w;
}

void Quat::operator*=(real_t p_s) {
    x *= p_s;
    y *= p_s;
    z *= p_s;
    w *= p_s;
}

void Quat::operator/=(real_t p_s) {
    *this *= 1.0f / p_s;
}

Quat Quat::operator+(const Quat &p_q2) const {
    const Quat &q1 = *this;
    return Quat(q1.x + p_q2.x, q1.y + p_q2.y, q1.z + p_q2.z, q1.w + p_q2.w);
}

Quat Quat::operator-(const Quat &p_q2) const {
    const Quat &q1 = *this;
    return Quat(q1.x - p_q2.x, q1.y - p_q2.y, q1.z - p_q2.z, q1.w - p_q2.w);
}

Quat Quat::operator-() const {
    const Quat &q2 = *this;
    return Quat(-q2.x, -q2.y, -q2.z, -q2.w);
}

Quat Quat::operator*(real_t p_s) const {
    return Quat(x * p_s, y * p_s, z * p_s, w * p_s);
}

Quat Quat::operator/(real_t p_s) const {
    return *this * (1.0f / p_s);
}

bool Quat::operator==(const Quat &p_quat) const {
    return x == p_quat.x && y == p_quat.y && z == p_quat.z && w == p_quat.w;
}

bool Quat::operator!=(const Quat &p_quat) const {
    return x != p_quat.x || y != p_quat.y || z != p_quat.z || w != p_quat.w;
}

_FORCE_INLINE_ Quat operator*(real_t p_real, const Quat &p_quat) {
    return p_quat * p_real;
}

#endif // VEXEL_QUAT_H
