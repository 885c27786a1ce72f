/*
 * Rotation arithmetic on quaternions: products, angles, conversion from Euler and axis-angle form,
 * and interpolation between two or four rotations. The angle, inverse and interpolation formulas
 * hold for unit quaternions and do not check the length, so their inputs have to be normalised
 * beforehand. cubic_slerp is built from slerp and slerpni.
 */
#include "core/math/quat.h"

#include "core/math/basis.h"

void Quat::set_euler_yxz(const Vector3 &p_euler) {
    const real_t half_a1 = p_euler.y * 0.5f;
    const real_t half_a2 = p_euler.x * 0.5f;
    const real_t half_a3 = p_euler.z * 0.5f;

    // R = Y(a1).X(a2).Z(a3), composed from the three half-angle quaternions.
    const real_t cos_a1 = Math::cos(half_a1);
    const real_t sin_a1 = Math::sin(half_a1);
    const real_t cos_a2 = Math::cos(half_a2);
    const real_t sin_a2 = Math::sin(half_a2);
    const real_t cos_a3 = Math::cos(half_a3);
    const real_t sin_a3 = Math::sin(half_a3);

    set(sin_a1 * cos_a2 * sin_a3 + cos_a1 * sin_a2 * cos_a3, sin_a1 * cos_a2 * cos_a3 - cos_a1 * sin_a2 * sin_a3,
        -sin_a1 * sin_a2 * cos_a3 + cos_a1 * cos_a2 * sin_a3, sin_a1 * sin_a2 * sin_a3 + cos_a1 * cos_a2 * cos_a3);
}

Vector3 Quat::get_euler_yxz() const {
    const Basis m(*this);
    return m.get_euler_yxz();
}

// All four components are computed before set() stores them, so p_q may be this very object.
void Quat::operator*=(const Quat &p_q) {
    set(w * p_q.x + x * p_q.w + y * p_q.z - z * p_q.y, w * p_q.y + y * p_q.w + z * p_q.x - x * p_q.z,
        w * p_q.z + z * p_q.w + x * p_q.y - y * p_q.x, w * p_q.w - x * p_q.x - y * p_q.y - z * p_q.z);
}

Quat Quat::operator*(const Quat &p_q) const {
    Quat r = *this;
    r *= p_q;
    return r;
}

bool Quat::is_equal_approx(const Quat &p_quat) const {
    return Math::is_equal_approx(x, p_quat.x) && Math::is_equal_approx(y, p_quat.y) &&
           Math::is_equal_approx(z, p_quat.z) && Math::is_equal_approx(w, p_quat.w);
}

real_t Quat::length() const {
    return Math::sqrt(length_squared());
}

void Quat::normalize() {
    *this /= length();
}

Quat Quat::normalized() const {
    return *this / length();
}

bool Quat::is_normalized() const {
    return Math::is_equal_approx(length_squared(), 1, (real_t)UNIT_EPSILON);
}

Quat Quat::inverse() const {
    // This is the conjugate, which equals the inverse only at unit length.
    return Quat(-x, -y, -z, w);
}

real_t Quat::angle_to(const Quat &p_to) const {
    // d is the cosine of half the angle, and 2 * d * d - 1 is the cosine of the whole. Squaring
    // makes p_to and -p_to, the same rotation, give one result. For a quarter turn d is 0.7071,
    // the expression 0 and the angle pi / 2. The clamp keeps rounding from pushing acos out of its
    // domain.
    const real_t d = dot(p_to);
    return Math::acos(CLAMP(d * d * 2 - 1, -1, 1));
}

Quat Quat::slerp(const Quat &p_to, real_t p_weight) const {
    Quat to1;
    real_t omega, cosom, sinom, scale0, scale1;

    cosom = dot(p_to);

    // Take the shorter arc.
    if (cosom < 0.0f) {
        cosom = -cosom;
        to1 = -p_to;
    } else {
        to1 = p_to;
    }

    if ((1.0f - cosom) > (real_t)CMP_EPSILON) {
        omega = Math::acos(cosom);
        sinom = Math::sin(omega);
        scale0 = Math::sin((1.0f - p_weight) * omega) / sinom;
        scale1 = Math::sin(p_weight * omega) / sinom;
    } else {
        // Nearly the same rotation: a linear blend avoids dividing by a tiny sine.
        scale0 = 1.0f - p_weight;
        scale1 = p_weight;
    }

    return Quat(scale0 * x + scale1 * to1.x, scale0 * y + scale1 * to1.y, scale0 * z + scale1 * to1.z,
                scale0 * w + scale1 * to1.w);
}

Quat Quat::slerpni(const Quat &p_to, real_t p_weight) const {
    const Quat &from = *this;

    const real_t dot = from.dot(p_to);

    // Unlike slerp, this does not switch to the shorter arc. Near a dot of 1 or -1 the sine below
    // approaches zero, so from is returned whatever the weight.
    if (Math::abs(dot) > 0.9999f) {
        return from;
    }

    const real_t theta = Math::acos(dot);
    const real_t sin_t = 1.0f / Math::sin(theta);
    const real_t new_factor = Math::sin(p_weight * theta) * sin_t;
    const real_t inv_factor = Math::sin((1.0f - p_weight) * theta) * sin_t;

    return Quat(inv_factor * from.x + new_factor * p_to.x, inv_factor * from.y + new_factor * p_to.y,
                inv_factor * from.z + new_factor * p_to.z, inv_factor * from.w + new_factor * p_to.w);
}

Quat Quat::cubic_slerp(const Quat &p_b, const Quat &p_pre_a, const Quat &p_post_b, real_t p_weight) const {
    // Zero at both ends and 0.5 in the middle, so the outer rotations have no pull at weights 0
    // and 1 and the strongest at 0.5.
    const real_t t2 = (1.0f - p_weight) * p_weight * 2;
    const Quat sp = this->slerp(p_b, p_weight);
    const Quat sq = p_pre_a.slerpni(p_post_b, p_weight);
    return sp.slerpni(sq, t2);
}

void Quat::set_axis_angle(const Vector3 &p_axis, real_t p_angle) {
    // The axis need not be normalised, since s divides its length out: axis (0, 2, 0) with angle
    // pi gives s = 1 / 2 and the quaternion (0, 1, 0, 0). A zero axis yields all zeros, which is
    // not a rotation.
    const real_t d = p_axis.length();
    if (d == 0) {
        set(0, 0, 0, 0);
        return;
    }
    const real_t sin_angle = Math::sin(p_angle * 0.5f);
    const real_t cos_angle = Math::cos(p_angle * 0.5f);
    const real_t s = sin_angle / d;
    set(p_axis.x * s, p_axis.y * s, p_axis.z * s, cos_angle);
}

Quat::operator String() const {
    return String::num(x) + ", " + String::num(y) + ", " + String::num(z) + ", " + String::num(w);
}
