#include "core/math/geometry.h"

#include <polyclipping/clipper.hpp>

#include "core/math/delaunay.h"
#include "core/math/polygon_partitioner.h"
#include "core/math/triangulate.h"
#include "core/templates/list.h"
#include "core/templates/sort_array.h"

bool Geometry::segment_intersects_convex(const Vector3 &p_from, const Vector3 &p_to, const Plane *p_planes,
                                         int p_plane_count, Vector3 *p_res, Vector3 *p_norm) {
    const Vector3 rel = p_to - p_from;
    const real_t rel_l = rel.length();
    if (rel_l < (real_t)CMP_EPSILON || p_plane_count < 1) {
        return false;
    }

    const Vector3 dir = rel / rel_l;

    real_t min = -1e20f, max = 1e20f;
    int min_index = -1;

    for (int i = 0; i < p_plane_count; i++) {
        const Plane &p = p_planes[i];

        const real_t den = p.normal.dot(dir);
        if (Math::abs(den) <= (real_t)CMP_EPSILON) {
            // Parallel: a segment running in front of this plane never enters the volume.
            if (p.distance_to(p_from) > 0) {
                return false;
            }
            continue;
        }

        const real_t dist = -p.distance_to(p_from) / den;
        if (den > 0) {
            // The segment leaves through this plane.
            if (dist < max) {
                max = dist;
            }
        } else {
            // It enters through this plane; the first of equal planes wins.
            if (dist > min) {
                min = dist;
                min_index = i;
            }
        }
    }

    if (max <= min || min < 0 || min > rel_l || min_index == -1) {
        return false; // exit before entry, starts inside or behind, or never reaches
    }

    if (p_res) {
        *p_res = p_from + dir * min;
    }
    if (p_norm) {
        *p_norm = p_planes[min_index].normal;
    }
    return true;
}

void Geometry::get_closest_points_between_segments(const Vector3 &p_a0, const Vector3 &p_a1, const Vector3 &p_b0,
                                                   const Vector3 &p_b1, Vector3 &r_a, Vector3 &r_b) {
    // Minimises |(a0 + s·da) - (b0 + t·db)|² over s, t in [0, 1], clamping one parameter and
    // solving for the other.
    const Vector3 da = p_a1 - p_a0;
    const Vector3 db = p_b1 - p_b0;
    const Vector3 r = p_a0 - p_b0;
    const real_t a = da.dot(da);
    const real_t e = db.dot(db);
    const real_t f = db.dot(r);
    constexpr real_t epsilon = 1e-12;
    real_t s = 0;
    real_t t = 0;
    if (a <= epsilon && e <= epsilon) {
        r_a = p_a0;
        r_b = p_b0;
        return;
    }
    if (a <= epsilon) {
        t = CLAMP(f / e, real_t(0), real_t(1));
    } else {
        const real_t c = da.dot(r);
        if (e <= epsilon) {
            s = CLAMP(-c / a, real_t(0), real_t(1));
        } else {
            const real_t b = da.dot(db);
            const real_t denom = a * e - b * b; // 0 for parallel segments: any s then, take 0
            if (denom > 0) {
                s = CLAMP((b * f - c * e) / denom, real_t(0), real_t(1));
            }
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = CLAMP(-c / a, real_t(0), real_t(1));
            } else if (t > 1) {
                t = 1;
                s = CLAMP((b - c) / a, real_t(0), real_t(1));
            }
        }
    }
    r_a = p_a0 + da * s;
    r_b = p_b0 + db * t;
}

bool Geometry::segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, real_t p_height, real_t p_radius,
                                           Vector3 *p_res, Vector3 *p_norm, int p_axis) {
    ERR_FAIL_INDEX_V(p_axis, 3, false);

    const Vector3 rel = p_to - p_from;
    const real_t rel_l = rel.length();
    if (rel_l < (real_t)CMP_EPSILON) {
        return false;
    }
    const Vector3 dir = rel / rel_l;

    // The side: the stretch of the line (in distance along dir) within the radius, worked out in
    // the cross-section plane from the line's closest approach to the axis.
    const int axis_u = (p_axis + 1) % 3;
    const int axis_v = (p_axis + 2) % 3;
    const Vector2 from_2d(p_from[axis_u], p_from[axis_v]);
    const Vector2 dir_2d(dir[axis_u], dir[axis_v]);
    const real_t dir_2d_len_sq = dir_2d.length_squared();

    real_t side_in = -1e20f;
    real_t side_out = 1e20f;
    real_t closest;
    if (dir_2d_len_sq < (real_t)(CMP_EPSILON * CMP_EPSILON)) {
        closest = from_2d.length(); // along the axis: the distance never changes
    } else {
        const real_t t_closest = -from_2d.dot(dir_2d) / dir_2d_len_sq;
        closest = (from_2d + dir_2d * t_closest).length();
        if (p_radius - closest >= (real_t)CMP_EPSILON) {
            const real_t half_chord = Math::sqrt(p_radius * p_radius - closest * closest) / Math::sqrt(dir_2d_len_sq);
            side_in = t_closest - half_chord;
            side_out = t_closest + half_chord;
        }
    }
    if (p_radius - closest < (real_t)CMP_EPSILON) {
        return false; // the line passes at or beyond the radius, or only grazes the side
    }

    // The caps: the slab between -height / 2 and height / 2 along the axis.
    const real_t half_height = Math::abs(p_height) * 0.5f;
    real_t cap_in = -1e20f;
    real_t cap_out = 1e20f;
    if (Math::abs(dir[p_axis]) < (real_t)CMP_EPSILON) {
        if (Math::abs(p_from[p_axis]) > half_height) {
            return false; // runs beside the slab
        }
    } else {
        const real_t t0 = (-half_height - p_from[p_axis]) / dir[p_axis];
        const real_t t1 = (half_height - p_from[p_axis]) / dir[p_axis];
        cap_in = MIN(t0, t1);
        cap_out = MAX(t0, t1);
    }

    const bool through_cap = cap_in > side_in;
    const real_t entry = through_cap ? cap_in : side_in;
    const real_t exit = MIN(side_out, cap_out);
    if (entry > exit || entry < 0 || entry > rel_l) {
        return false; // misses, starts inside, or ends before reaching the cylinder
    }

    const Vector3 point = p_from + dir * entry;
    Vector3 normal;
    if (through_cap) {
        normal[p_axis] = dir[p_axis] > 0 ? -1 : 1;
    } else {
        const Vector2 radial = Vector2(point[axis_u], point[axis_v]).normalized();
        normal[axis_u] = radial.x;
        normal[axis_v] = radial.y;
    }
    if (p_res) {
        *p_res = point;
    }
    if (p_norm) {
        *p_norm = normal;
    }
    return true;
}

// -- 2D segment queries ---------------------------------------------------------------------------

real_t Geometry::segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos,
                                           real_t p_circle_radius) {
    const Vector2 line_vec = p_to - p_from;
    const Vector2 vec_to_line = p_from - p_circle_pos;

    // The segment's points at t solve a t^2 + b t + c = 0 on the circle.
    const real_t a = line_vec.dot(line_vec);
    const real_t b = 2 * vec_to_line.dot(line_vec);
    const real_t c = vec_to_line.dot(vec_to_line) - p_circle_radius * p_circle_radius;

    // A zero-length segment has no parameter to give (both roots would be 0 / 0).
    if (a == 0) {
        return -1.0f;
    }

    real_t sqrtterm = b * b - 4 * a * c;
    if (sqrtterm < 0) {
        return -1.0f;
    }
    sqrtterm = Math::sqrt(sqrtterm);
    const real_t res1 = (-b - sqrtterm) / (2 * a);
    const real_t res2 = (-b + sqrtterm) / (2 * a);

    if (res1 >= 0 && res1 <= 1) {
        return res1;
    }
    if (res2 >= 0 && res2 <= 1) {
        return res2;
    }
    return -1.0f;
}

// -- Polygon booleans and offsets -----------------------------------------------------------------

namespace {

// Coordinates travel to the clipper as integers on a grid of 1 / CLIPPER_SCALE units.
constexpr real_t CLIPPER_SCALE = 100000.0f;
// 2^62. The clipper throws on scaled magnitudes above 2^62 - 1; every float below this one is at
// most 2^62 - 2^38, and the comparison also turns away NaN and the infinities.
constexpr real_t CLIPPER_SCALED_LIMIT = 4611686018427387904.0f;

// Scales the path to integers, truncating toward zero. False when a coordinate lies outside the
// clipper's range. r_max_abs receives the largest scaled magnitude.
bool path_to_clipper(const Vector<Point2> &p_path, ClipperLib::Path &r_path, double &r_max_abs) {
    r_max_abs = 0;
    for (int i = 0; i < p_path.size(); i++) {
        const real_t x = p_path[i].x * CLIPPER_SCALE;
        const real_t y = p_path[i].y * CLIPPER_SCALE;
        if (!(Math::abs(x) < CLIPPER_SCALED_LIMIT) || !(Math::abs(y) < CLIPPER_SCALED_LIMIT)) {
            return false;
        }
        r_max_abs = MAX(r_max_abs, (double)MAX(Math::abs(x), Math::abs(y)));
        r_path.push_back(ClipperLib::IntPoint((ClipperLib::cInt)x, (ClipperLib::cInt)y));
    }
    return true;
}

Vector<Vector<Point2>> paths_from_clipper(const ClipperLib::Paths &p_paths) {
    Vector<Vector<Point2>> polypaths;
    for (const ClipperLib::Path &scaled_path : p_paths) {
        Vector<Point2> polypath;
        ERR_CONTINUE(polypath.resize((int)scaled_path.size()) != OK);
        Point2 *points = polypath.ptrw();
        for (size_t i = 0; i < scaled_path.size(); i++) {
            points[i] = Point2((real_t)scaled_path[i].X / CLIPPER_SCALE, (real_t)scaled_path[i].Y / CLIPPER_SCALE);
        }
        polypaths.push_back(polypath);
    }
    return polypaths;
}

} // namespace

Vector<Vector<Point2>> Geometry::_polygon_boolean(int p_operation, const Vector<Point2> &p_polypath_a,
                                                  const Vector<Point2> &p_polypath_b, bool p_is_a_open) {
    using namespace ClipperLib;

    ClipType clip_type = ctUnion;
    switch (p_operation) {
    case OPERATION_DIFFERENCE:
        clip_type = ctDifference;
        break;
    case OPERATION_INTERSECTION:
        clip_type = ctIntersection;
        break;
    case OPERATION_XOR:
        clip_type = ctXor;
        break;
    default: // union, and any unknown code
        break;
    }

    Paths paths;
    bool in_range = false;
    // The clipper reports misuse and a lack of memory by throwing; nothing of it may leave here.
    try {
        Path path_a, path_b;
        double max_abs_a = 0, max_abs_b = 0;
        in_range = path_to_clipper(p_polypath_a, path_a, max_abs_a) && path_to_clipper(p_polypath_b, path_b, max_abs_b);
        if (in_range) {
            Clipper clp;
            clp.AddPath(path_a, ptSubject, !p_is_a_open);
            clp.AddPath(path_b, ptClip, true);

            if (!p_is_a_open) {
                clp.Execute(clip_type, paths, pftEvenOdd, pftEvenOdd);
            } else {
                PolyTree tree;
                clp.Execute(clip_type, tree, pftEvenOdd, pftEvenOdd);
                OpenPathsFromPolyTree(tree, paths); // closed paths are dropped
            }
        }
    } catch (...) {
        ERR_FAIL_V_MSG(Vector<Vector<Point2>>(), "The polygon clipper failed.");
    }
    ERR_FAIL_COND_V_MSG(!in_range, Vector<Vector<Point2>>(),
                        "Polygon coordinates are too large to clip (the limit is about 4.6e13 units).");

    return paths_from_clipper(paths);
}

Vector<Vector<Point2>> Geometry::_polygon_offset(const Vector<Point2> &p_polypath, real_t p_delta, int p_join_type,
                                                 int p_end_type) {
    using namespace ClipperLib;

    JoinType join_type = jtSquare;
    switch (p_join_type) {
    case JOIN_ROUND:
        join_type = jtRound;
        break;
    case JOIN_MITER:
        join_type = jtMiter;
        break;
    default: // square, and any unknown type
        break;
    }

    EndType end_type = etClosedPolygon;
    switch (p_end_type) {
    case END_JOINED:
        end_type = etClosedLine;
        break;
    case END_BUTT:
        end_type = etOpenButt;
        break;
    case END_SQUARE:
        end_type = etOpenSquare;
        break;
    case END_ROUND:
        end_type = etOpenRound;
        break;
    default: // polygon, and any unknown type
        break;
    }

    // Offset corners reach at most the miter limit (2) times delta from the path, and the clipper
    // frames a shrink in a box a little beyond that: twice that margin keeps everything in range.
    const double delta = (double)(p_delta * CLIPPER_SCALE);

    Paths paths;
    bool in_range = false;
    // The clipper reports a lack of memory by throwing; nothing of it may leave here.
    try {
        Path path;
        double max_abs = 0;
        in_range = path_to_clipper(p_polypath, path, max_abs) &&
                   max_abs + 4.0 * Math::abs(delta) < (double)CLIPPER_SCALED_LIMIT;
        if (in_range) {
            ClipperOffset co(2.0, 25000.0); // miter limit; arc tolerance of 0.25 units, scaled
            co.AddPath(path, join_type, end_type);
            co.Execute(paths, delta);
        }
    } catch (...) {
        ERR_FAIL_V_MSG(Vector<Vector<Point2>>(), "The polygon clipper failed.");
    }
    ERR_FAIL_COND_V_MSG(!in_range, Vector<Vector<Point2>>(),
                        "Polygon coordinates or offset delta too large to offset (the limit is about 4.6e13 units).");

    return paths_from_clipper(paths);
}

Vector<Vector<Point2>> Geometry::merge_polygons_2d(const Vector<Point2> &p_polygon_a,
                                                   const Vector<Point2> &p_polygon_b) {
    return _polygon_boolean(OPERATION_UNION, p_polygon_a, p_polygon_b, false);
}

Vector<Vector<Point2>> Geometry::clip_polygons_2d(const Vector<Point2> &p_polygon_a,
                                                  const Vector<Point2> &p_polygon_b) {
    return _polygon_boolean(OPERATION_DIFFERENCE, p_polygon_a, p_polygon_b, false);
}

Vector<Vector<Point2>> Geometry::intersect_polygons_2d(const Vector<Point2> &p_polygon_a,
                                                       const Vector<Point2> &p_polygon_b) {
    return _polygon_boolean(OPERATION_INTERSECTION, p_polygon_a, p_polygon_b, false);
}

Vector<Vector<Point2>> Geometry::exclude_polygons_2d(const Vector<Point2> &p_polygon_a,
                                                     const Vector<Point2> &p_polygon_b) {
    return _polygon_boolean(OPERATION_XOR, p_polygon_a, p_polygon_b, false);
}

Vector<Vector<Point2>> Geometry::clip_polyline_with_polygon_2d(const Vector<Point2> &p_polyline,
                                                               const Vector<Point2> &p_polygon) {
    return _polygon_boolean(OPERATION_DIFFERENCE, p_polyline, p_polygon, true);
}

Vector<Vector<Point2>> Geometry::intersect_polyline_with_polygon_2d(const Vector<Point2> &p_polyline,
                                                                    const Vector<Point2> &p_polygon) {
    return _polygon_boolean(OPERATION_INTERSECTION, p_polyline, p_polygon, true);
}

Vector<Vector<Point2>> Geometry::offset_polygon_2d(const Vector<Point2> &p_polygon, real_t p_delta,
                                                   PolyJoinType p_join_type) {
    return _polygon_offset(p_polygon, p_delta, p_join_type, END_POLYGON);
}

Vector<Vector<Point2>> Geometry::offset_polyline_2d(const Vector<Point2> &p_polyline, real_t p_delta,
                                                    PolyJoinType p_join_type, PolyEndType p_end_type) {
    ERR_FAIL_COND_V_MSG(p_end_type == END_POLYGON, Vector<Vector<Point2>>(),
                        "Attempt to offset a polyline like a polygon (use offset_polygon_2d instead).");

    return _polygon_offset(p_polyline, p_delta, p_join_type, p_end_type);
}

// -- Triangulation ---------------------------------------------------------------------------------

Vector<int> Geometry::triangulate_polygon(const Vector<Vector2> &p_polygon) {
    Vector<int> triangles;
    if (!PolygonTriangulator::triangulate(p_polygon, triangles)) {
        return Vector<int>(); // drop the triangles of a failed run
    }
    return triangles;
}

Vector<int> Geometry::triangulate_delaunay_2d(const Vector<Vector2> &p_points) {
    const Vector<DelaunayTriangle> triangles = DelaunayTriangulator::triangulate(p_points);
    Vector<int> indices;
    if (indices.resize(triangles.size() * 3) != OK) {
        return Vector<int>(); // reported by the allocator
    }
    int *w = indices.ptrw();
    for (int i = 0; i < triangles.size(); i++) {
        for (int j = 0; j < 3; j++) {
            w[i * 3 + j] = triangles[i].points[j];
        }
    }
    return indices;
}

// -- Convex decomposition -------------------------------------------------------------------------

Vector<Vector<Vector2>> Geometry::decompose_polygon_in_convex(const Vector<Point2> &p_polygon) {
    Vector<Vector<Vector2>> decomp;

    bool decomposed = false;
    List<PartitionPolygon> parts;
    PartitionPolygon polygon;
    if (polygon.init(p_polygon.size())) {
        for (int i = 0; i < p_polygon.size(); i++) {
            polygon[i] = p_polygon[i];
        }
        polygon.set_orientation(PartitionPolygon::ORIENTATION_CCW);

        List<PartitionPolygon> in_polys, bridged;
        in_polys.push_back(polygon);
        decomposed = PolygonPartitioner::bridge_holes(in_polys, bridged);
        for (const List<PartitionPolygon>::Element *E = bridged.front(); E && decomposed; E = E->next()) {
            decomposed = PolygonPartitioner::partition_convex(E->get(), parts);
        }
    }
    if (!decomposed) {
        ERR_PRINT("Convex decomposing failed!");
        return decomp;
    }

    ERR_FAIL_COND_V(decomp.resize(parts.size()) != OK, Vector<Vector<Vector2>>());
    int idx = 0;
    for (const List<PartitionPolygon>::Element *E = parts.front(); E; E = E->next()) {
        const PartitionPolygon &part = E->get();
        Vector<Vector2> &convex = decomp.write[idx++];
        ERR_FAIL_COND_V(convex.resize((int)part.get_point_count()) != OK, Vector<Vector<Vector2>>());
        for (int64_t i = 0; i < part.get_point_count(); i++) {
            convex.write[i] = part[i];
        }
    }
    return decomp;
}

// -- Plane sets of convex shapes ------------------------------------------------------------------

namespace {

// 2 pi in single precision; side i of n turns by i * TAU_F / n.
constexpr real_t TAU_F = 6.2831855f;

// The unit normal of side p_side of p_sides around p_axis.
Vector3 side_normal(int p_side, int p_sides, int p_axis) {
    const real_t angle = (real_t)p_side * TAU_F / (real_t)p_sides;
    Vector3 normal;
    normal[(p_axis + 1) % 3] = Math::cos(angle);
    normal[(p_axis + 2) % 3] = Math::sin(angle);
    return normal;
}

} // namespace

PoolVector<Plane> Geometry::build_box_planes(const Vector3 &p_extents) {
    PoolVector<Plane> planes;
    planes.push_back(Plane(Vector3(1, 0, 0), p_extents.x));
    planes.push_back(Plane(Vector3(-1, 0, 0), p_extents.x));
    planes.push_back(Plane(Vector3(0, 1, 0), p_extents.y));
    planes.push_back(Plane(Vector3(0, -1, 0), p_extents.y));
    planes.push_back(Plane(Vector3(0, 0, 1), p_extents.z));
    planes.push_back(Plane(Vector3(0, 0, -1), p_extents.z));
    return planes;
}

PoolVector<Plane> Geometry::build_cylinder_planes(real_t p_radius, real_t p_height, int p_sides, int p_axis) {
    ERR_FAIL_INDEX_V(p_axis, 3, PoolVector<Plane>());

    PoolVector<Plane> planes;
    for (int i = 0; i < p_sides; i++) {
        planes.push_back(Plane(side_normal(i, p_sides, p_axis), p_radius));
    }

    Vector3 axis;
    axis[p_axis] = 1.0f;
    planes.push_back(Plane(axis, p_height * 0.5f));
    planes.push_back(Plane(-axis, p_height * 0.5f));
    return planes;
}

PoolVector<Plane> Geometry::build_capsule_planes(real_t p_radius, real_t p_height, int p_sides, int p_lats,
                                                 int p_axis) {
    ERR_FAIL_INDEX_V(p_axis, 3, PoolVector<Plane>());

    PoolVector<Plane> planes;

    Vector3 axis;
    axis[p_axis] = 1.0f;

    // Mirrors a point or direction of the upper cap onto the lower one.
    Vector3 axis_neg(1.0f, 1.0f, 1.0f);
    axis_neg[p_axis] = -1.0f;

    for (int i = 0; i < p_sides; i++) {
        const Vector3 normal = side_normal(i, p_sides, p_axis);
        planes.push_back(Plane(normal, p_radius));

        for (int j = 1; j <= p_lats; j++) {
            const Vector3 angle = (normal + (axis - normal) * ((real_t)j / (real_t)p_lats)).normalized();
            const Vector3 pos = axis * p_height * 0.5f + angle * p_radius;
            planes.push_back(Plane(pos, angle));
            planes.push_back(Plane(pos * axis_neg, angle * axis_neg));
        }
    }

    return planes;
}

// -- Convex meshes from planes --------------------------------------------------------------------

Geometry::MeshData Geometry::convex_mesh_from_planes(const PoolVector<Plane> &p_planes) {
    MeshData mesh;

    const int plane_count = p_planes.size();
    PoolVector<Plane>::Read planes = p_planes.read();

    // Half the side of the square each face starts from: far beyond any bounded face this serves.
    const real_t SUBPLANE_SIZE = 1024.0f;

    for (int i = 0; i < plane_count; i++) {
        const Plane &p = planes[i];

        Vector3 ref(0.0f, 1.0f, 0.0f);
        if (Math::abs(p.normal.dot(ref)) > 0.95f) {
            ref = Vector3(0.0f, 0.0f, 1.0f); // too close to the normal to span the plane
        }
        const Vector3 right = p.normal.cross(ref).normalized();
        const Vector3 up = p.normal.cross(right).normalized();

        const Vector3 center = p.center();

        // Clockwise seen from the side the normal points to.
        Vector<Vector3> vertices;
        vertices.push_back(center - up * SUBPLANE_SIZE + right * SUBPLANE_SIZE);
        vertices.push_back(center - up * SUBPLANE_SIZE - right * SUBPLANE_SIZE);
        vertices.push_back(center + up * SUBPLANE_SIZE - right * SUBPLANE_SIZE);
        vertices.push_back(center + up * SUBPLANE_SIZE + right * SUBPLANE_SIZE);

        for (int j = 0; j < plane_count; j++) {
            if (j == i) {
                continue;
            }
            const Plane &clip = planes[j];
            if (clip.normal.dot(p.normal) > 0.95f) {
                continue; // nearly the same direction: would only shave the square
            }
            if (vertices.size() < 3) {
                break;
            }

            // Keep the part behind the clipping plane, in walk order.
            Vector<Vector3> new_vertices;
            const int vertex_count = vertices.size();
            for (int k = 0; k < vertex_count; k++) {
                const Vector3 &edge0_a = vertices[k];
                const Vector3 &edge1_a = vertices[(k + 1) % vertex_count];

                const real_t dist0 = clip.distance_to(edge0_a);
                const real_t dist1 = clip.distance_to(edge1_a);

                if (dist0 <= 0) {
                    new_vertices.push_back(edge0_a);
                }
                if (dist0 * dist1 < 0) {
                    const Vector3 rel = edge1_a - edge0_a;
                    const real_t den = clip.normal.dot(rel);
                    if (Math::abs(den) < (real_t)CMP_EPSILON) {
                        continue; // parallel to the plane
                    }
                    const real_t dist = -(clip.normal.dot(edge0_a) - clip.d) / den;
                    new_vertices.push_back(edge0_a + rel * dist);
                }
            }
            vertices = new_vertices;
        }

        if (vertices.size() < 3) {
            continue;
        }

        MeshData::Face face;
        face.plane = p;
        for (int j = 0; j < vertices.size(); j++) {
            int idx = -1;
            for (int k = 0; k < mesh.vertices.size(); k++) {
                if (mesh.vertices[k].distance_to(vertices[j]) < 0.001f) {
                    idx = k;
                    break;
                }
            }
            if (idx == -1) {
                idx = mesh.vertices.size();
                mesh.vertices.push_back(vertices[j]);
            }
            face.indices.push_back(idx);
        }
        mesh.faces.push_back(face);

        for (int j = 0; j < face.indices.size(); j++) {
            const int a = face.indices[j];
            const int b = face.indices[(j + 1) % face.indices.size()];

            bool found = false;
            for (int k = 0; k < mesh.edges.size(); k++) {
                const MeshData::Edge &edge = mesh.edges[k];
                if ((edge.a == a && edge.b == b) || (edge.a == b && edge.b == a)) {
                    found = true;
                    break;
                }
            }
            if (found) {
                continue;
            }
            MeshData::Edge edge;
            edge.a = a;
            edge.b = b;
            mesh.edges.push_back(edge);
        }
    }

    return mesh;
}

Vector<Vector3> Geometry::convex_points_from_planes(const Plane *p_planes, int p_plane_count, real_t p_epsilon) {
    Vector<Vector3> points;

    // Brute force: every triple of planes, newest first.
    for (int i = p_plane_count - 1; i >= 0; i--) {
        for (int j = i - 1; j >= 0; j--) {
            for (int k = j - 1; k >= 0; k--) {
                const Vector3 normal_a = p_planes[i].normal;
                const Vector3 normal_b = p_planes[j].normal;
                const Vector3 normal_c = p_planes[k].normal;

                const real_t denom = normal_a.cross(normal_b).dot(normal_c);
                if (Math::abs(denom) < (real_t)CMP_EPSILON) {
                    continue; // two of them parallel, or all three through one line
                }
                const Vector3 point =
                    (normal_b.cross(normal_c) * p_planes[i].d + normal_c.cross(normal_a) * p_planes[j].d +
                     normal_a.cross(normal_b) * p_planes[k].d) /
                    denom;

                bool excluded = false;
                for (int n = 0; n < p_plane_count; n++) {
                    if (n == i || n == j || n == k) {
                        continue;
                    }
                    if (p_planes[n].normal.dot(point) - p_planes[n].d > p_epsilon) {
                        excluded = true;
                        break;
                    }
                }
                if (!excluded) {
                    points.push_back(point);
                }
            }
        }
    }

    return points;
}

// -- Rectangle atlas packing -------------------------------------------------------------------------

namespace {

struct AtlasPlacement {
    Size2i size;
    Point2i pos;
    int index = 0; // place in the input list

    bool operator<(const AtlasPlacement &p_other) const { return size.width > p_other.size.width; } // wider first
};

struct AtlasCandidate {
    Vector<AtlasPlacement> placements;
    Size2i extent; // the greatest right edge and bottom edge reached
};

// The widest atlas tried; wider rectangles have no layout.
constexpr int ATLAS_MAX_WIDTH = 4096;

} // namespace

void Geometry::make_atlas(const Vector<Size2i> &p_rects, Vector<Point2i> &r_result, Size2i &r_size) {
    ERR_FAIL_COND(p_rects.size() == 0);
    int64_t total_height = 0;
    for (int i = 0; i < p_rects.size(); i++) {
        ERR_FAIL_COND(p_rects[i].width <= 0);
        ERR_FAIL_COND(p_rects[i].height <= 0);
        ERR_FAIL_COND_MSG(p_rects[i].width > ATLAS_MAX_WIDTH, "An atlas rectangle may be at most 4096 wide.");
        total_height += p_rects[i].height;
    }
    // No column grows beyond the sum of all heights, so positions stay within the int range.
    ERR_FAIL_COND_MSG(total_height > INT32_MAX, "The atlas rectangles are too tall to pack together.");

    Vector<AtlasPlacement> placements;
    ERR_FAIL_COND(placements.resize(p_rects.size()) != OK);
    for (int i = 0; i < p_rects.size(); i++) {
        placements.write[i].size = p_rects[i];
        placements.write[i].index = i;
    }
    placements.sort();
    const int widest = placements[0].size.width;

    Vector<AtlasCandidate> candidates;
    Vector<int> columns;
    for (int i = 0; i <= 12; i++) {
        const int w = 1 << i;
        if (w < widest) {
            continue;
        }
        ERR_FAIL_COND(columns.resize(w) != OK);
        int *column_height = columns.ptrw();
        for (int k = 0; k < w; k++) {
            column_height[k] = 0;
        }

        AtlasCandidate candidate;
        candidate.placements = placements;
        AtlasPlacement *place = candidate.placements.ptrw();
        int offset = 0;
        int limit = 0; // top of the rectangle that opened the current row
        for (int j = 0; j < candidate.placements.size(); j++) {
            const int rw = place[j].size.width;
            const int rh = place[j].size.height;
            if (offset + rw > w) {
                offset = 0;
            }
            int y = 0;
            for (int k = offset; k < offset + rw; k++) {
                y = MAX(y, column_height[k]);
            }
            place[j].pos = Point2i(offset, y);
            const int top = y + rh;
            const int right = offset + rw;
            if (offset == 0) {
                limit = top;
            }
            for (int k = offset; k < offset + rw; k++) {
                column_height[k] = top;
            }
            candidate.extent.height = MAX(candidate.extent.height, top);
            candidate.extent.width = MAX(candidate.extent.width, right);
            // A rectangle that does not rise above the row's first stays in this column, so the
            // next one stacks on it.
            if (offset == 0 || top > limit) {
                offset += rw;
            }
        }
        candidates.push_back(candidate);
    }

    // The most nearly square power-of-two bounds; the narrowest of equals.
    real_t best_aspect = 1e20f;
    int best = -1;
    for (int i = 0; i < candidates.size(); i++) {
        const real_t h = (real_t)next_power_of_2((unsigned int)candidates[i].extent.height);
        const real_t w = (real_t)next_power_of_2((unsigned int)candidates[i].extent.width);
        const real_t aspect = h > w ? h / w : w / h;
        if (aspect < best_aspect) {
            best_aspect = aspect;
            best = i;
        }
    }
    ERR_FAIL_COND(best < 0); // cannot happen: the width 4096 always fits

    const AtlasCandidate &chosen = candidates[best];
    ERR_FAIL_COND(r_result.resize(p_rects.size()) != OK);
    for (int i = 0; i < chosen.placements.size(); i++) {
        r_result.write[chosen.placements[i].index] = chosen.placements[i].pos;
    }
    r_size = chosen.extent;
}

// -- Winding order of points around a centre ------------------------------------------------------

bool WindingOrderComparator::operator()(const Vector2 &p_a, const Vector2 &p_b) const {
    const real_t adx = p_a.x - center.x;
    const real_t bdx = p_b.x - center.x;
    const real_t ady = p_a.y - center.y;
    const real_t bdy = p_b.y - center.y;

    // The right half-plane (x >= center.x) comes first.
    if (adx >= 0 && bdx < 0) {
        return true;
    }
    if (adx < 0 && bdx >= 0) {
        return false;
    }
    if (adx == 0 && bdx == 0) {
        if (ady >= 0 || bdy >= 0) {
            return p_a.y > p_b.y;
        }
        return p_b.y > p_a.y;
    }

    // Cross product of (center -> a) and (center -> b): negative when b lies clockwise from a.
    const real_t det = adx * bdy - bdx * ady;
    if (det < 0) {
        return true;
    }
    if (det > 0) {
        return false;
    }

    // On one ray: the farther point first.
    const real_t d1 = adx * adx + ady * ady;
    const real_t d2 = bdx * bdx + bdy * bdy;
    return d1 > d2;
}

void Geometry::sort_points_around_centroid(Vector<Vector2> &r_points) {
    const int n = r_points.size();
    if (n == 0) {
        return;
    }
    Vector2 sum;
    for (int i = 0; i < n; i++) {
        sum.x += r_points[i].x;
        sum.y += r_points[i].y;
    }
    // Validated: NaN coordinates make the order contradict itself, and must not send the sort out
    // of the array.
    SortArray<Vector2, WindingOrderComparator, true> sorter;
    sorter.compare.center = Vector2(sum.x / n, sum.y / n);
    sorter.sort(r_points.ptrw(), n);
    r_points.invert(); // clockwise from the top becomes counter-clockwise ending at the top
}

// -- Convex hull 2D ----------------------------------------------------------------------------------

Vector<Point2> Geometry::convex_hull_2d(Vector<Point2> p_points) {
    const int n = p_points.size();
    if (n == 0) {
        return Vector<Point2>();
    }
    p_points.sort(); // by x, then y
    const Point2 *points = p_points.ptr();

    // Twice the signed area of (o, a, b): positive for a counter-clockwise turn.
    auto cross = [](const Point2 &o, const Point2 &a, const Point2 &b) {
        return (real_t)(a.x - o.x) * (b.y - o.y) - (real_t)(a.y - o.y) * (b.x - o.x);
    };

    Vector<Point2> hull;
    if (hull.resize(2 * n) != OK) {
        return Vector<Point2>(); // reported by the allocator
    }
    Point2 *h = hull.ptrw();
    int k = 0;
    // Lower chain, then upper chain; corners that do not turn left are dropped.
    for (int i = 0; i < n; i++) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], points[i]) <= 0) {
            k--;
        }
        h[k++] = points[i];
    }
    for (int i = n - 2, t = k + 1; i >= 0; i--) {
        while (k >= t && cross(h[k - 2], h[k - 1], points[i]) <= 0) {
            k--;
        }
        h[k++] = points[i];
    }
    (void)hull.resize(k); // a private buffer shrinks in place
    return hull;
}

bool Geometry::segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b,
                                             const Vector2 &p_to_b, Vector2 *r_result) {
    const Vector2 B = p_to_a - p_from_a;
    const real_t length_squared = B.dot(B);
    if (length_squared <= 0) {
        return false;
    }
    const Vector2 Bn = B / length_squared;
    const Vector2 P = p_from_b - p_from_a;
    const Vector2 Q = p_to_b - p_from_a;
    const Vector2 p(P.dot(Bn), P.y * Bn.x - P.x * Bn.y);
    const Vector2 q(Q.dot(Bn), Q.y * Bn.x - Q.x * Bn.y);
    if ((p.y < 0 && q.y < 0) || (p.y >= 0 && q.y >= 0)) {
        return false;
    }
    const real_t pos = q.x + (p.x - q.x) * q.y / (q.y - p.y);
    if (pos < 0 || pos > 1) {
        return false;
    }
    if (r_result) {
        *r_result = p_from_a + B * pos;
    }
    return true;
}

void Geometry::get_closest_points_between_segments_2d(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2,
                                                      const Vector2 &q2, Vector2 &r_c1, Vector2 &r_c2) {
    const real_t epsilon = 1e-5f;
    const Vector2 d1 = q1 - p1;
    const Vector2 d2 = q2 - p2;
    const Vector2 r = p1 - p2;
    const real_t a = d1.dot(d1);
    const real_t e = d2.dot(d2);
    const real_t f = d2.dot(r);
    real_t s = 0;
    real_t t = 0;
    if (a <= epsilon && e <= epsilon) {
        // both points
    } else if (a <= epsilon) {
        t = CLAMP(f / e, 0.0f, 1.0f);
    } else {
        const real_t c = d1.dot(r);
        if (e <= epsilon) {
            s = CLAMP(-c / a, 0.0f, 1.0f);
        } else {
            const real_t b = d1.dot(d2);
            const real_t denom = a * e - b * b;
            s = denom != 0 ? CLAMP((b * f - c * e) / denom, 0.0f, 1.0f) : 0;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = CLAMP(-c / a, 0.0f, 1.0f);
            } else if (t > 1) {
                t = 1;
                s = CLAMP((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    r_c1 = p1 + d1 * s;
    r_c2 = p2 + d2 * t;
}

Vector2 Geometry::get_closest_point_to_segment_2d(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b) {
    const Vector2 n = p_b - p_a;
    const real_t l2 = n.dot(n);
    if (l2 < 1e-20f) {
        return p_a;
    }
    const real_t d = n.dot(p_point - p_a) / l2;
    if (d <= 0) {
        return p_a;
    }
    if (d >= 1) {
        return p_b;
    }
    return p_a + n * d;
}
