#include "core/math/delaunay.h"

bool DelaunayTriangulator::_circum_circle_contains(const Vector<Vector2> &p_points, const DelaunayTriangle &p_triangle,
                                                   int p_vertex) {
    const Vector2 &p1 = p_points[p_triangle.points[0]];
    const Vector2 &p2 = p_points[p_triangle.points[1]];
    const Vector2 &p3 = p_points[p_triangle.points[2]];

    const real_t ab = p1.x * p1.x + p1.y * p1.y;
    const real_t cd = p2.x * p2.x + p2.y * p2.y;
    const real_t ef = p3.x * p3.x + p3.y * p3.y;

    const real_t circum_x = (cd * (p1.y - p3.y) + ab * (p3.y - p2.y) + ef * (p2.y - p1.y)) /
                            (p1.x * (p3.y - p2.y) + p2.x * (p1.y - p3.y) + p3.x * (p2.y - p1.y)) * 0.5f;
    const real_t circum_y = (ab * (p3.x - p2.x) + cd * (p1.x - p3.x) + ef * (p2.x - p1.x)) /
                            (p1.y * (p3.x - p2.x) + p2.y * (p1.x - p3.x) + p3.y * (p2.x - p1.x)) * 0.5f;

    const real_t radius = (p1.x - circum_x) * (p1.x - circum_x) + (p1.y - circum_y) * (p1.y - circum_y);
    const Vector2 &v = p_points[p_vertex];
    const real_t dist = (v.x - circum_x) * (v.x - circum_x) + (v.y - circum_y) * (v.y - circum_y);
    // A flat triangle gives NaN or infinite centres; NaN compares false, so it holds nothing.
    return dist <= radius;
}

bool DelaunayTriangulator::_edge_compare(const Vector<Vector2> &p_points, const DelaunayEdge &p_a, const DelaunayEdge &p_b) {
    // By place, not by index: two points at one place count as the same endpoint.
    const Vector2 &a0 = p_points[p_a.edge[0]];
    const Vector2 &a1 = p_points[p_a.edge[1]];
    const Vector2 &b0 = p_points[p_b.edge[0]];
    const Vector2 &b1 = p_points[p_b.edge[1]];
    if (a0.is_equal_approx(b0) && a1.is_equal_approx(b1)) {
        return true;
    }
    return a0.is_equal_approx(b1) && a1.is_equal_approx(b0);
}

Vector<DelaunayTriangle> DelaunayTriangulator::triangulate(const Vector<Vector2> &p_points) {
    const int n = p_points.size();
    Vector<Vector2> points = p_points;

    Vector2 min, max; // the input's bounding box; all zeros without points
    for (int i = 0; i < n; i++) {
        const Vector2 &p = p_points[i];
        if (i == 0) {
            min = max = p;
            continue;
        }
        min.x = MIN(min.x, p.x);
        min.y = MIN(min.y, p.y);
        max.x = MAX(max.x, p.x);
        max.y = MAX(max.y, p.y);
    }
    const Vector2 size = max - min;
    const real_t delta_max = size.x > size.y ? size.x : size.y;
    const Vector2 center = min + size * 0.5f;

    // The enclosing triangle's corners follow the input points, at n, n + 1 and n + 2.
    points.push_back(Vector2(center.x - 20 * delta_max, center.y - delta_max));
    points.push_back(Vector2(center.x, center.y + 20 * delta_max));
    points.push_back(Vector2(center.x + 20 * delta_max, center.y - delta_max));

    Vector<DelaunayTriangle> triangles;
    triangles.push_back(DelaunayTriangle(n, n + 1, n + 2));

    for (int i = 0; i < n; i++) {
        // The hole: the edges of every triangle whose circumcircle holds point i.
        Vector<DelaunayEdge> polygon;
        int kept = 0;
        for (int j = 0; j < triangles.size(); j++) {
            DelaunayTriangle t = triangles[j];
            if (_circum_circle_contains(points, t, i)) {
                polygon.push_back(DelaunayEdge(t.points[0], t.points[1]));
                polygon.push_back(DelaunayEdge(t.points[1], t.points[2]));
                polygon.push_back(DelaunayEdge(t.points[2], t.points[0]));
                continue;
            }
            triangles.write[kept++] = t;
        }
        (void)triangles.resize(kept); // a private buffer shrinks in place

        // An edge shared by two removed triangles lies inside the hole.
        DelaunayEdge *edges = polygon.ptrw();
        const int edge_count = polygon.size();
        for (int j = 0; j < edge_count; j++) {
            for (int k = j + 1; k < edge_count; k++) {
                if (_edge_compare(points, edges[j], edges[k])) {
                    edges[j].bad = true;
                    edges[k].bad = true;
                }
            }
        }

        for (int j = 0; j < edge_count; j++) {
            if (!edges[j].bad) {
                triangles.push_back(DelaunayTriangle(edges[j].edge[0], edges[j].edge[1], i));
            }
        }
    }

    // Drop the triangles that touch the enclosing triangle.
    int kept = 0;
    for (int j = 0; j < triangles.size(); j++) {
        const DelaunayTriangle t = triangles[j];
        if (t.points[0] >= n || t.points[1] >= n || t.points[2] >= n) {
            continue;
        }
        triangles.write[kept++] = t;
    }
    (void)triangles.resize(kept); // a private buffer shrinks in place
    return triangles;
}
