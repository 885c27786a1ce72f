/*
 * Holds the Vector2 operations that are not inline: a cubic blend, and comparing, snapping and
 * printing, which treat x and y separately.
 */
#include "core/math/vector2.h"

Vector2 Vector2::cubic_interpolate(const Vector2 &p_b, const Vector2 &p_pre_a, const Vector2 &p_post_b,
                                   real_t p_weight) const {
    const Vector2 p0 = p_pre_a;
    const Vector2 p1 = *this;
    const Vector2 p2 = p_b;
    const Vector2 p3 = p_post_b;

    const real_t t = p_weight;
    const real_t t2 = t * t;
    const real_t t3 = t2 * t;

    Vector2 out;
    // At weight 0 only 2 * p1 remains, halved to p1; at weight 1 the p0, p1 and p3 terms cancel
    // and leave p2.
    out = 0.5f * ((p1 * 2.0f) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4 * p2 - p3) * t2 +
                  (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
    return out;
}

bool Vector2::is_equal_approx(const Vector2 &p_v) const {
    return Math::is_equal_approx(x, p_v.x) && Math::is_equal_approx(y, p_v.y);
}

Vector2 Vector2::snapped(const Vector2 &p_by) const {
    return Vector2((real_t)Math::stepify(x, p_by.x), (real_t)Math::stepify(y, p_by.y));
}

Vector2::operator String() const {
    return String::num(x) + ", " + String::num(y);
}
