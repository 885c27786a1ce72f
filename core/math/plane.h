#ifndef VEXEL_PLANE_H
#define VEXEL_PLANE_H

// Plane: a normal and a distance d; the plane holds the points p with normal . p = d, and a point
// is over it when normal . p > d. The normal is not normalised unless asked. Near-zero tolerances
// of the intersection tests are 1e-5.

#include "core/math/vector3.h"

struct Plane {
    Vector3 normal;
    real_t d = 0;

    void set_normal(const Vector3 &p_normal) { normal = p_normal; }
    _FORCE_INLINE_ Vector3 get_normal() const { return normal; }

    // Divides normal and d by the normal's length; a zero normal makes the whole plane zero.
    void normalize();
    Plane normalized() const;

    // normal * d.
    _FORCE_INLINE_ Vector3 center() const { return normal * d; }
    _FORCE_INLINE_ Vector3 get_any_point() const { return get_normal() * d; }

    _FORCE_INLINE_ bool is_point_over(const Vector3 &p_point) const { return (normal.dot(p_point) > d); }
    // Signed: positive over the plane.
    _FORCE_INLINE_ real_t distance_to(const Vector3 &p_point) const { return (normal.dot(p_point) - d); }
    _FORCE_INLINE_ bool has_point(const Vector3 &p_point, real_t p_epsilon = (real_t)CMP_EPSILON) const {
        const real_t dist = normal.dot(p_point) - d;
        return Math::abs(dist) <= p_epsilon;
    }

    // The point common to this plane and the two others, written to r_result when given. False, and
    // r_result untouched, when they do not meet in one point.
    bool intersect_3(const Plane &p_plane1, const Plane &p_plane2, Vector3 *r_result = nullptr) const;
    // Where the ray from p_from along p_dir meets the plane; false when parallel or the plane lies
    // behind the start. p_intersection (may be null) is written on success only.
    bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir, Vector3 *p_intersection) const;
    // Where the segment crosses the plane, with a tolerance of 1e-5 at both ends. p_intersection
    // (may be null) is written on success only.
    bool intersects_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 *p_intersection) const;

    // The foot of the perpendicular from p_point.
    _FORCE_INLINE_ Vector3 project(const Vector3 &p_point) const { return p_point - normal * distance_to(p_point); }

    _FORCE_INLINE_ Plane operator-() const { return Plane(-normal, -d); }
    bool is_equal_approx(const Plane &p_plane) const;

    _FORCE_INLINE_ bool operator==(const Plane &p_plane) const { return normal == p_plane.normal && d == p_plane.d; }
    _FORCE_INLINE_ bool operator!=(const Plane &p_plane) const { return normal != p_plane.normal || d != p_plane.d; }

    // The normal's text, ", ", then d by String::num.
    operator String() const;

    _FORCE_INLINE_ Plane() {}
    _FORCE_INLINE_ Plane(real_t p_a, real_t p_b, real_t p_c, real_t p_d) : normal(p_a, p_b, p_c), d(p_d) {}
    _FORCE_INLINE_ Plane(const Vector3 &p_normal, real_t p_d) : normal(p_normal), d(p_d) {}
    // Through p_point: d = normal . point.
    _FORCE_INLINE_ Plane(const Vector3 &p_point, const Vector3 &p_normal)
        : normal(p_normal), d(p_normal.dot(p_point)) {}
    // Through three points: normal = ((p1 - p3) x (p1 - p2)) normalised, d = normal . p1. Points in
    // a line give the zero normal and d = 0.
    _FORCE_INLINE_ Plane(const Vector3 &p_point1, const Vector3 &p_point2, const Vector3 &p_point3) {
        normal = (p_point1 - p_point3).cross(p_point1 - p_point2);
        normal.normalize();
        d = normal.dot(p_point1);
    }
};

#endif // VEXEL_PLANE_H
