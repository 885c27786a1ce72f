#ifndef VEXEL_CONVEX_HULL_H
#define VEXEL_CONVEX_HULL_H

// ConvexHullComputer: the exact convex hull of a 3D point set.
//
// The points are snapped to an integer grid of 10216 steps along the widest extent of their box,
// and every decision after that is taken in integer arithmetic wide enough never to round, so that
// duplicate, collinear and coplanar points still give a well-formed hull. Faces come out as whole
// convex polygons: coplanar neighbours are never split into triangles. Output vertices are grid
// positions, each at most one grid step below the input point it stands for.

#include "core/error/error_list.h"
#include "core/math/geometry.h"
#include "core/math/vector3.h"
#include "core/templates/vector.h"

class ConvexHullComputer {
public:
    ConvexHullComputer() = delete;

    // Fills r_mesh (cleared first, also on failure) with the hull of p_points: its vertices, each
    // undirected edge once with a < b, and its faces with outward planes and indices running
    // clockwise seen from outside. A face of one line (all points collinear) keeps its two indices
    // and a zero plane, with a warning.
    // FAILED when there are no points, and, with a report, when a count is negative, the pointer is
    // null or a coordinate is not finite (the grid could not hold it).
    static Error convex_hull(const Vector3 *p_points, int32_t p_count, Geometry::MeshData &r_mesh);
    static Error convex_hull(const Vector<Vector3> &p_points, Geometry::MeshData &r_mesh);
};

#endif // VEXEL_CONVEX_HULL_H
