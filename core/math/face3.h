#ifndef VEXEL_FACE3_H
#define VEXEL_FACE3_H

// Face3: a triangle of three corners, in order.

#include "core/math/plane.h"
#include "core/math/vector3.h"

struct Face3 {
    Vector3 vertex[3];

    // The plane through the corners: normal ((v0 - v2) x (v0 - v1)) normalised, d = normal . v0; the
    // zero plane for a degenerate triangle.
    Plane get_plane() const { return Plane(vertex[0], vertex[1], vertex[2]); }

    // The point of the triangle (inside, on an edge or a corner) nearest to p_point.
    Vector3 closest_point_to(const Vector3 &p_point) const;
    Vector3 get_closest_point_to(const Vector3 &p_point) const { return closest_point_to(p_point); }

    Face3() {}
    Face3(const Vector3 &p_v1, const Vector3 &p_v2, const Vector3 &p_v3) {
        vertex[0] = p_v1;
        vertex[1] = p_v2;
        vertex[2] = p_v3;
    }
};

#endif // VEXEL_FACE3_H
