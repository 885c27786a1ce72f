/*
 * Scales planes to unit normals and finds where a plane meets two others, a ray or a segment. The
 * intersection tests share one pattern: compute a denominator, refuse when it is nearly zero, and
 * write through the optional pointer only after the checks have passed.
 */
#include "core/math/plane.h"

void Plane::normalize() {
    const real_t l = normal.length();
    if (l == 0) {
        *this = Plane(0, 0, 0, 0);
        return;
    }
    normal /= l;
    d /= l;
}

Plane Plane::normalized() const {
    Plane p = *this;
    p.normalize();
    return p;
}

bool Plane::intersect_3(const Plane &p_plane1, const Plane &p_plane2, Vector3 *r_result) const {
    const Plane &p_plane0 = *this;
    const Vector3 normal0 = p_plane0.normal;
    const Vector3 normal1 = p_plane1.normal;
    const Vector3 normal2 = p_plane2.normal;

    // The triple product of the normals is zero when they lie in one plane, as with two parallel
    // planes, and it is also the divisor below.
    const real_t denom = normal0.cross(normal1).dot(normal2);
    if (Math::is_zero_approx(denom)) {
        return false;
    }

    if (r_result) {
        *r_result = ((normal1.cross(normal2) * p_plane0.d) + (normal2.cross(normal0) * p_plane1.d) +
                     (normal0.cross(normal1) * p_plane2.d)) /
                    denom;
    }
    return true;
}

bool Plane::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *p_intersection) const {
    const Vector3 segment = p_dir;
    const real_t den = normal.dot(segment);

    if (Math::is_zero_approx(den)) {
        return false; // parallel
    }

    // The sign is reversed, negative meaning ahead. With normal (0, 1, 0), d = 0, start y = 2 and
    // direction y = -1, dist is -2 and the hit lies two directions ahead.
    const real_t dist = (normal.dot(p_from) - d) / den;
    if (dist > (real_t)CMP_EPSILON) {
        return false; // the plane lies behind the start
    }

    if (p_intersection) {
        *p_intersection = p_from + segment * -dist;
    }
    return true;
}

bool Plane::intersects_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 *p_intersection) const {
    const Vector3 segment = p_begin - p_end;
    const real_t den = normal.dot(segment);

    if (Math::is_zero_approx(den)) {
        return false; // parallel
    }

    // The segment vector runs from end to begin, so dist is the fraction travelled from p_begin:
    // signed distances 3 and -1 give 3 / 4.
    const real_t dist = (normal.dot(p_begin) - d) / den;
    if (dist < (real_t)-CMP_EPSILON || dist > 1.00001f) {
        return false;
    }

    if (p_intersection) {
        *p_intersection = p_begin + segment * -dist;
    }
    return true;
}

bool Plane::is_equal_approx(const Plane &p_plane) const {
    return normal.is_equal_approx(p_plane.normal) && Math::is_equal_approx(d, p_plane.d);
}

Plane::operator String() const {
    return (String)normal + ", " + String::num(d);
}
