#ifndef VEXEL_POLYGON_PATH_FINDER_H
#define VEXEL_POLYGON_PATH_FINDER_H

// PolygonPathFinder: paths inside one polygon with holes. setup joins every pair of vertices whose
// segment stays inside into a visibility graph; find_path joins the query's ends to that graph and
// searches it, expanding first the vertex with the least route length plus straight distance to
// the goal plus its penalty, and stops at the first route that reaches the goal. Every set is an
// ordered tree, so every tie is settled by index order; only the inside test's outside point is
// random. The whole state is stored as one dictionary.

#include "core/io/resource.h"
#include "core/math/rect2.h"
#include "core/templates/set.h"
#include "core/templates/vector.h"
#include "core/variant/dictionary.h"

class PolygonPathFinder : public Resource {
    VXCLASS(PolygonPathFinder, Resource);

    struct Point {
        Vector2 pos;
        Set<int> connections;
        float distance = 0;
        float penalty = 0;
        int prev = -1; // -1: not reached by the search
    };

    struct Edge {
        int points[2] = {0, 0}; // points[0] <= points[1]
        bool operator<(const Edge &p_other) const {
            return points[0] == p_other.points[0] ? points[1] < p_other.points[1] : points[0] < p_other.points[0];
        }
        Edge() {}
        Edge(int p_a, int p_b) {
            points[0] = MIN(p_a, p_b);
            points[1] = MAX(p_a, p_b);
        }
    };

    Vector2 outside_point;
    Rect2 bounds;
    Vector<Point> points; // the vertices, then the query's start and end slots
    Set<Edge> edges;

    bool _is_point_inside(const Vector2 &p_point) const;
    Vector2 _seg_from(const Edge &p_edge) const { return points[p_edge.points[0]].pos; }
    Vector2 _seg_to(const Edge &p_edge) const { return points[p_edge.points[1]].pos; }

protected:
    static void _bind_methods();

public:
    void setup(const Vector<Vector2> &p_points, const Vector<int> &p_connections);
    Vector<Vector2> find_path(const Vector2 &p_from, const Vector2 &p_to);
    Vector<Vector2> get_intersections(const Vector2 &p_from, const Vector2 &p_to) const;
    Vector2 get_closest_point(const Vector2 &p_point) const;
    bool is_point_inside(const Vector2 &p_point) const { return _is_point_inside(p_point); }
    void set_point_penalty(int p_point, float p_penalty);
    float get_point_penalty(int p_point) const;
    Rect2 get_bounds() const { return bounds; }

    void _set_data(const Dictionary &p_data);
    Dictionary _get_data() const;
};

#endif // VEXEL_POLYGON_PATH_FINDER_H
