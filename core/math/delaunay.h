#ifndef VEXEL_DELAUNAY_H
#define VEXEL_DELAUNAY_H

// Delaunay triangulation of a 2D point set by incremental insertion inside a large enclosing
// triangle: each point removes the triangles whose circumcircle holds it and closes the hole with
// a fan from itself. Stateless; meant for small sets (the cost grows with the square of the point
// count and more). The order of the triangles is part of the result: callers keep it.

#include "core/math/vector2.h"
#include "core/templates/vector.h"

// One triangle of the result: three indices (into the input points, or during the run into the
// working points that follow them with the enclosing triangle's corners). A triangle whose
// circumcircle holds the point being inserted is dropped at once, so it needs no mark.
struct DelaunayTriangle {
    int points[3] = {0, 0, 0};

    DelaunayTriangle() {}
    DelaunayTriangle(int p_a, int p_b, int p_c) {
        points[0] = p_a;
        points[1] = p_b;
        points[2] = p_c;
    }
};

// One edge of the hole that an inserted point leaves.
struct DelaunayEdge {
    int edge[2] = {0, 0}; // indices into the working points
    bool bad = false;     // set when another edge of the hole shares its endpoints

    DelaunayEdge() {}
    DelaunayEdge(int p_a, int p_b) {
        edge[0] = p_a;
        edge[1] = p_b;
    }
};

class DelaunayTriangulator {
public:
    // The triangles of p_points, every index below p_points.size(). Fewer than three points, points
    // on one line or all at one place give no triangle. Of several points at one place, the last
    // inserted stands for them. Never fails and reports nothing.
    static Vector<DelaunayTriangle> triangulate(const Vector<Vector2> &p_points);

private:
    static bool _circum_circle_contains(const Vector<Vector2> &p_points, const DelaunayTriangle &p_triangle,
                                        int p_vertex);
    static bool _edge_compare(const Vector<Vector2> &p_points, const DelaunayEdge &p_a, const DelaunayEdge &p_b);
};

#endif // VEXEL_DELAUNAY_H
