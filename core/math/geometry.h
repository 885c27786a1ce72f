#ifndef VEXEL_GEOMETRY_H
#define VEXEL_GEOMETRY_H

// Geometry: the engine's geometry routines, as static functions without instances or state. Every
// routine may run on any thread at once. A refused input is reported and answered with an empty
// result.
//
// Sections:
//   Convex polyhedra (MeshData)
//   3D segment queries
//   2D segment queries
//   Polygon booleans and offsets (over the Clipper library)
//   Triangulation
//   Convex hull 2D
//   Convex decomposition
//   Plane sets of convex shapes
//   Convex meshes from planes
//   Rectangle atlas packing
//   Winding order of points around a centre

#include "core/math/plane.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/templates/pool_vector.h"
#include "core/templates/vector.h"

class Geometry {
public:
    // -- Convex polyhedra ---------------------------------------------------------------------------

    // A convex polyhedron: faces with outward planes and vertex index lists, edges as index pairs,
    // and the shared vertices.
    struct MeshData {
        struct Face {
            Plane plane;         // normal points out of the solid
            Vector<int> indices; // into vertices
        };
        Vector<Face> faces;

        struct Edge {
            int a = 0; // indices into vertices
            int b = 0;
        };
        Vector<Edge> edges;

        Vector<Vector3> vertices;
    };

    // -- 3D segment queries -------------------------------------------------------------------------

    // Where the segment from p_from to p_to enters the convex volume bounded by the planes (normals
    // pointing out). False, and nothing written, when the segment is shorter than 1e-5, there is no
    // plane, it starts inside or behind the volume, or it ends before reaching it. Otherwise p_res
    // and p_norm (each may be null) receive the entry point and the normal of the plane entered.
    static bool segment_intersects_convex(const Vector3 &p_from, const Vector3 &p_to, const Plane *p_planes,
                                          int p_plane_count, Vector3 *p_res, Vector3 *p_norm);

    // Where the segment enters the cylinder centred at the origin along p_axis (0 x, 1 y, 2 z), of
    // full height p_height and radius p_radius. False, and nothing written, when the segment is
    // shorter than 1e-5, its line passes at or beyond the radius (or only grazes it, by less than
    // 1e-5), it starts inside or ends before reaching the cylinder, or misses the caps' slab.
    // Otherwise p_res and p_norm (each may be null) receive the entry point and the unit outward
    // normal there: radial through the side, along the axis through a cap. An axis outside 0..2 is
    // reported.
    static bool segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, real_t p_height,
                                            real_t p_radius, Vector3 *p_res, Vector3 *p_norm,
                                            int p_axis = Vector3::AXIS_Z);

    // The nearest points of two segments: r_a on p_a0-p_a1, r_b on p_b0-p_b1. Either may be a
    // single point; of several equally near pairs (parallel overlapping segments), one.
    static void get_closest_points_between_segments(const Vector3 &p_a0, const Vector3 &p_a1, const Vector3 &p_b0,
                                                    const Vector3 &p_b1, Vector3 &r_a, Vector3 &r_b);

    // -- 2D segment queries -------------------------------------------------------------------------

    // The parameter t in [0, 1] of the first point where the segment from p_from to p_to enters or
    // leaves the circle (p_from + (p_to - p_from) * t), or -1 when it does not cross the circle
    // within its length. A zero-length segment gives -1.
    static real_t segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos,
                                            real_t p_circle_radius);
    // Whether segment B crosses segment A (false for a zero-length A, or when B's ends lie on one
    // side of A's line), and where on A.
    static bool segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b,
                                              const Vector2 &p_to_b, Vector2 *r_result);
    // The point of the segment nearest p_point; p_a for a segment shorter than 1e-10.
    static Vector2 get_closest_point_to_segment_2d(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b);
    // The closest points of segments p1-q1 and p2-q2; a segment shorter than 1e-5 (squared
    // length) counts as its first point.
    static void get_closest_points_between_segments_2d(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2,
                                                       const Vector2 &q2, Vector2 &r_c1, Vector2 &r_c2);

    // -- Polygon booleans and offsets ---------------------------------------------------------------
    //
    // Polygons are closed implicitly (the last point connects to the first, which is not repeated);
    // polylines are open. Coordinates travel to the clipper on a grid of 0.00001 units: they come
    // back truncated toward zero to that grid (0.123456 gives 0.12345), or rounded by the
    // single-precision scaling from about 84 units up. A result is a list of paths in the clipper's
    // order; outer boundaries and holes stand side by side, holes in the opposite orientation.
    // Coordinates of magnitude 4.6e13 or more (or not finite) are refused with a report and an empty
    // result, as are offsets that would grow a path beyond that range.
    //
    // The enumerations are ints underneath: scripts pass any integer, and unknown values have a
    // meaning (see the offsets).

    enum PolyBooleanOperation : int {
        OPERATION_UNION,
        OPERATION_DIFFERENCE,
        OPERATION_INTERSECTION,
        OPERATION_XOR,
    };
    enum PolyJoinType : int {
        JOIN_SQUARE,
        JOIN_ROUND,
        JOIN_MITER,
    };
    enum PolyEndType : int {
        END_POLYGON,
        END_JOINED,
        END_BUTT,
        END_SQUARE,
        END_ROUND,
    };

    static Vector<Vector<Point2>> merge_polygons_2d(const Vector<Point2> &p_polygon_a,
                                                    const Vector<Point2> &p_polygon_b);
    // A minus B.
    static Vector<Vector<Point2>> clip_polygons_2d(const Vector<Point2> &p_polygon_a,
                                                   const Vector<Point2> &p_polygon_b);
    static Vector<Vector<Point2>> intersect_polygons_2d(const Vector<Point2> &p_polygon_a,
                                                        const Vector<Point2> &p_polygon_b);
    static Vector<Vector<Point2>> exclude_polygons_2d(const Vector<Point2> &p_polygon_a,
                                                      const Vector<Point2> &p_polygon_b);
    // The open stretches of the polyline outside / inside the polygon.
    static Vector<Vector<Point2>> clip_polyline_with_polygon_2d(const Vector<Point2> &p_polyline,
                                                                const Vector<Point2> &p_polygon);
    static Vector<Vector<Point2>> intersect_polyline_with_polygon_2d(const Vector<Point2> &p_polyline,
                                                                     const Vector<Point2> &p_polygon);
    // Grows (positive delta) or shrinks the polygon; a shrink that consumes it gives no path. A join
    // type outside the enumeration acts as JOIN_SQUARE.
    static Vector<Vector<Point2>> offset_polygon_2d(const Vector<Point2> &p_polygon, real_t p_delta,
                                                    PolyJoinType p_join_type = JOIN_SQUARE);
    // Outlines the polyline at p_delta. END_POLYGON is refused with a report (use offset_polygon_2d);
    // an end type outside the enumeration acts as a closed polygon.
    static Vector<Vector<Point2>> offset_polyline_2d(const Vector<Point2> &p_polyline, real_t p_delta,
                                                     PolyJoinType p_join_type = JOIN_SQUARE,
                                                     PolyEndType p_end_type = END_SQUARE);

    // -- Triangulation ---------------------------------------------------------------------------------

    // Ear clipping (PolygonTriangulator): three indices into p_polygon per triangle, or an empty
    // list when there is no triangulation (fewer than three points, a non-simple outline). All or
    // nothing: a failure never leaves part of the triangles.
    static Vector<int> triangulate_polygon(const Vector<Vector2> &p_polygon);
    // Delaunay triangles of the points (DelaunayTriangulator), three indices each, flattened in the
    // triangulator's order; empty when there is no triangle.
    static Vector<int> triangulate_delaunay_2d(const Vector<Vector2> &p_points);

    // -- Convex hull 2D ------------------------------------------------------------------------------

    // The convex hull of the points (monotone chain): counter-clockwise from the point with the
    // smallest x (then y), collinear points left out, that first point repeated at the end. An empty
    // input gives an empty list; a single point gives itself alone.
    static Vector<Point2> convex_hull_2d(Vector<Point2> p_points);

    // -- Convex decomposition -----------------------------------------------------------------------

    // Splits a simple polygon into convex polygons (ear clipping, then Hertel-Mehlhorn merging); the
    // parts are counter-clockwise. A polygon with no reflex corner (fewer than three points, or all
    // points on one line, included) comes back as its one part. Reports and returns an empty list
    // when no triangulation exists (self-intersecting input).
    static Vector<Vector<Vector2>> decompose_polygon_in_convex(const Vector<Point2> &p_polygon);

    // -- Plane sets of convex shapes ----------------------------------------------------------------
    //
    // Outward planes bounding a solid centred at the origin. p_axis is the long axis (0 x, 1 y,
    // 2 z); the cross-section spans axes (axis + 1) % 3 (cosine) and (axis + 2) % 3 (sine). An axis
    // outside 0..2 is reported and gives an empty list.

    // +X, -X, +Y, -Y, +Z, -Z at the half sizes p_extents. Any input is accepted.
    static PoolVector<Plane> build_box_planes(const Vector3 &p_extents);
    // p_sides side planes at p_radius, then the caps at +/- p_height / 2 (p_height is the full
    // height). With p_sides below 1 only the caps remain.
    static PoolVector<Plane> build_cylinder_planes(real_t p_radius, real_t p_height, int p_sides,
                                                   int p_axis = Vector3::AXIS_Z);
    // Per side: its side plane at p_radius, then for each latitude step j = 1..p_lats the plane
    // tangent to the upper cap and its mirror on the lower one; p_sides * (1 + 2 * p_lats) planes.
    // The caps are half-spheres of p_radius centred at +/- p_height / 2. The last step of each side
    // gives the same two end planes, which the list repeats.
    static PoolVector<Plane> build_capsule_planes(real_t p_radius, real_t p_height, int p_sides, int p_lats,
                                                  int p_axis = Vector3::AXIS_Z);

    // -- Convex meshes from planes ------------------------------------------------------------------
    //
    // The planes bound a convex region, normals pointing out. Both are brute force, meant for small
    // sets (rooms, occluders, culling volumes).

    // One face per plane that bounds the region (its polygon clockwise seen from outside), with
    // vertices shared within 0.001 and each edge once. A face of an unbounded region is clipped to a
    // 2048-wide square around the plane's point nearest the origin. Planes facing within 0.95
    // (dot product) of the same way never clip each other.
    static MeshData convex_mesh_from_planes(const PoolVector<Plane> &p_planes);
    // Every point where three of the planes meet and that no other plane excludes by more than
    // p_epsilon. A corner reached from several triples is listed each time. A count below 1 gives
    // an empty list.
    static Vector<Vector3> convex_points_from_planes(const Plane *p_planes, int p_plane_count, real_t p_epsilon);

    // -- Rectangle atlas packing --------------------------------------------------------------------

    // Places the rectangles of p_rects (widths and heights) side by side and stacked in columns,
    // trying every power-of-two atlas width up to 4096 and keeping the layout whose power-of-two
    // bounds are the most nearly square (the narrowest of equals). r_result receives each
    // rectangle's top-left position by input index, r_size the extent used (not rounded). An empty
    // list, a width or height of 0 or less, a width above 4096 or heights summing beyond the int
    // range are reported and leave both outputs untouched.
    static void make_atlas(const Vector<Size2i> &p_rects, Vector<Point2i> &r_result, Size2i &r_size);

    // -- Winding order of points around a centre ----------------------------------------------------

    // Reorders the points counter-clockwise (y up) around their centroid, ending with the upward
    // direction; of two points on one ray from the centroid the nearer comes first.
    static void sort_points_around_centroid(Vector<Vector2> &r_points);

private:
    static Vector<Vector<Point2>> _polygon_boolean(int p_operation, const Vector<Point2> &p_polypath_a,
                                                   const Vector<Point2> &p_polypath_b, bool p_is_a_open);
    static Vector<Vector<Point2>> _polygon_offset(const Vector<Point2> &p_polypath, real_t p_delta, int p_join_type,
                                                  int p_end_type);
};

// Orders points clockwise (y up) by their direction from center: the half-plane x >= center.x from
// the top down, then the half-plane x < center.x from the bottom up; on one ray the farther point
// first. For SortArray; NaN coordinates break the order.
struct WindingOrderComparator {
    Vector2 center;

    bool operator()(const Vector2 &p_a, const Vector2 &p_b) const;
};

#endif // VEXEL_GEOMETRY_H
