#ifndef VEXEL_QUICK_HULL_H
#define VEXEL_QUICK_HULL_H

// QuickHull: the convex hull of a point cloud in floating point, by the incremental quick hull
// method, with neighbouring triangles of equal planes merged into polygons afterwards.
//
// Unlike ConvexHullComputer it keeps the input coordinates (output vertices are input points), uses
// a distance tolerance, and fails on inputs without volume.

#include "core/error/error_list.h"
#include "core/templates/list.h"
#include "core/math/geometry.h"
#include "core/math/plane.h"
#include "core/math/vector3.h"
#include "core/templates/vector.h"

class QuickHull {
public:
    // An undirected edge between two input points, the smaller index first. Ordered as one 64-bit
    // number with the smaller index in the low half: maps of edges run by larger, then smaller index.
    struct EdgeKey {
        uint32_t vertices[2] = {0, 0};

        uint64_t get_id() const { return ((uint64_t)vertices[1] << 32) | vertices[0]; }
        bool operator<(const EdgeKey &p_edge) const { return get_id() < p_edge.get_id(); }

        EdgeKey() {}
        EdgeKey(uint32_t p_vtx_a, uint32_t p_vtx_b) {
            vertices[0] = MIN(p_vtx_a, p_vtx_b);
            vertices[1] = MAX(p_vtx_a, p_vtx_b);
        }
    };

    // A working triangle of the hull.
    struct QuickFace {
        Plane plane;                      // normal points out of the hull
        uint32_t vertices[3] = {0, 0, 0}; // input point indices, clockwise seen from outside
        Vector<int> points_over;          // points assigned to this face, still outside the hull
    };

    // The faces on either side of an edge. The face whose walk runs the edge from the key's smaller
    // to its larger index is the left one.
    template <class T> struct EdgeFaces {
        typename List<T>::Element *left = nullptr;
        typename List<T>::Element *right = nullptr;
    };

    // Whether build reports the consistency warnings of the merging step. Process-wide and not
    // synchronised: set it only while no build runs on another thread.
    static bool warnings_enabled;

    // Fills r_mesh with the hull of p_points: its faces (coplanar neighbours merged), edges, and
    // only the vertices those use, renumbered into that compacted list. p_epsilon is the distance
    // tolerance relative to the sum of the box's extents: a point closer than that over a face is
    // not added.
    // ERR_CANT_CREATE, with r_mesh untouched and nothing reported, when the points have no volume: no
    // points, all equal, all on one line or all in one plane (after equal points are merged).
    // ERR_BUG, reported, when the face picked for expansion has no point strictly outside it.
    static Error build(const Vector<Vector3> &p_points, Geometry::MeshData &r_mesh, real_t p_epsilon);
};

#endif // VEXEL_QUICK_HULL_H
