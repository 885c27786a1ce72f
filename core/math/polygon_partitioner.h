#ifndef VEXEL_POLYGON_PARTITIONER_H
#define VEXEL_POLYGON_PARTITIONER_H

// Polygon partitioning: bridging holes into their outer polygons, ear-clipping triangulation and
// the Hertel-Mehlhorn merge of the triangles into convex parts. Serves the convex decomposition of
// Geometry, the navigation polygons built from outlines and the meshing of glyphs. All predicates
// compare exactly in single precision; the shape of every result depends on the orders kept here
// (point order, list order, appending at the end).

#include "core/templates/list.h"
#include "core/math/vector2.h"

// One polygon of the partitioner: an owned array of points, and whether it is a hole of another.
// Copying copies the points.
class PartitionPolygon {
    Vector2 *points = nullptr; // null while empty
    int64_t point_count = 0;
    bool hole = false;

public:
    enum Orientation {
        ORIENTATION_CW = -1,  // negative signed area
        ORIENTATION_NONE = 0, // zero area, or no point
        ORIENTATION_CCW = 1,  // positive signed area (counter-clockwise, y up)
    };

    // Frees the points; the hole flag stays.
    void clear();
    // Replaces the points with p_point_count zero points. False, and the polygon left empty, when
    // the count is negative or memory runs out.
    bool init(int64_t p_point_count);

    _FORCE_INLINE_ int64_t get_point_count() const { return point_count; }
    _FORCE_INLINE_ Vector2 *get_points() { return points; }
    _FORCE_INLINE_ const Vector2 *get_points() const { return points; }
    // Unchecked: p_index must lie in 0 .. point count - 1.
    _FORCE_INLINE_ Vector2 &operator[](int64_t p_index) { return points[p_index]; }
    _FORCE_INLINE_ const Vector2 &operator[](int64_t p_index) const { return points[p_index]; }

    _FORCE_INLINE_ bool is_hole() const { return hole; }
    _FORCE_INLINE_ void set_hole(bool p_hole) { hole = p_hole; }

    // By the sign of the signed area sum (single precision, in point order): an Orientation value.
    int get_orientation() const;
    // Inverts the point order unless the orientation is already p_orientation or ORIENTATION_NONE.
    void set_orientation(int p_orientation);
    // Reverses the point order.
    void invert();

    PartitionPolygon() {}
    PartitionPolygon(const PartitionPolygon &p_from);
    PartitionPolygon &operator=(const PartitionPolygon &p_from);
    ~PartitionPolygon() { clear(); }
};

class PolygonPartitioner {
public:
    // (p3 - p1) x (p2 - p1) turns: > 0 convex, < 0 reflex; collinear points are neither.
    static bool is_convex(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3);
    static bool is_reflex(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3);
    // p lies in the triangle p1 p2 p3 (counter-clockwise) or on its boundary.
    static bool is_inside(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3, const Vector2 &p_p);
    // p lies in the cone of vertex p2, whose neighbours are p1 and p3.
    static bool in_cone(const Vector2 &p_p1, const Vector2 &p_p2, const Vector2 &p_p3, const Vector2 &p_p);
    // The segments cross or touch; segments sharing an end point never count.
    static bool segments_intersect(const Vector2 &p_p11, const Vector2 &p_p12, const Vector2 &p_p21,
                                   const Vector2 &p_p22);

    // Joins every hole to an outer polygon through a bridge of two coincident edges, holes with the
    // greatest x first, and appends the resulting polygons to r_outpolys (the input polygons
    // themselves when none is a hole). Outer polygons are expected counter-clockwise and holes
    // clockwise. False, with r_outpolys unchanged, when a hole has no visible outer vertex.
    static bool bridge_holes(const List<PartitionPolygon> &p_inpolys, List<PartitionPolygon> &r_outpolys);
    // Appends convex parts covering the counter-clockwise polygon p_poly to r_parts: p_poly itself
    // when it has no reflex point. False, with r_parts unchanged, when the ear clipper finds no ear.
    static bool partition_convex(const PartitionPolygon &p_poly, List<PartitionPolygon> &r_parts);

private:
    // A corner of the remainder while ears are clipped.
    struct EarVertex {
        bool active = false; // still part of the unclipped remainder
        bool convex = false;
        bool ear = false;
        Vector2 position;
        real_t angle = 0; // cosine of the corner's angle; the widest ear is clipped first
        EarVertex *previous = nullptr;
        EarVertex *next = nullptr;
    };

    static void _update_vertex(EarVertex *p_vertex, const EarVertex *p_vertices, int64_t p_vertex_count);
    static bool _triangulate_ears(const PartitionPolygon &p_poly, List<PartitionPolygon> &r_triangles);
};

#endif // VEXEL_POLYGON_PARTITIONER_H
