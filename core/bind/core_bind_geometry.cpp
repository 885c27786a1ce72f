// The script-facing geometry object. Part of the core_bind family.

#include <cmath>

#include "core/bind/core_bind.h"
#include "core/math/geometry.h"
#include "core/math/math_funcs.h"
#include "core/math/truncate.h"
#include "core/object/class_db.h"

_Geometry *_Geometry::singleton = nullptr;

namespace {

constexpr real_t GEOMETRY_EPSILON = 1e-5f;

real_t _cross(const Vector2 &p_a, const Vector2 &p_b) {
    return p_a.x * p_b.y - p_a.y * p_b.x;
}

// Whether segment B crosses segment A, and where.
bool _segments_cross(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b, const Vector2 &p_to_b,
                     Vector2 *r_point) {
    return Geometry::segment_intersects_segment_2d(p_from_a, p_to_a, p_from_b, p_to_b, r_point);
}

// Möller–Trumbore without culling; the parameter along p_dir, or false.
bool _ray_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0, const Vector3 &p_v1,
                   const Vector3 &p_v2, real_t &r_t) {
    const Vector3 e1 = p_v1 - p_v0;
    const Vector3 e2 = p_v2 - p_v0;
    const Vector3 h = p_dir.cross(e2);
    const real_t det = e1.dot(h);
    if (Math::abs(det) < GEOMETRY_EPSILON) {
        return false;
    }
    const real_t f = 1.0f / det;
    const Vector3 s = p_from - p_v0;
    const real_t u = f * s.dot(h);
    if (u < 0 || u > 1) {
        return false;
    }
    const Vector3 q = s.cross(e1);
    const real_t v = f * p_dir.dot(q);
    if (v < 0 || u + v > 1) {
        return false;
    }
    r_t = f * e2.dot(q);
    return true;
}

Array _paths_to_array(const Vector<Vector<Point2>> &p_paths) {
    Array ret;
    for (int i = 0; i < p_paths.size(); i++) {
        ERR_FAIL_COND_V(ret.push_back(p_paths[i]) != OK, Array());
    }
    return ret;
}

} // namespace

// -- Plane builders -----------------------------------------------------------------------------------

Array _Geometry::build_box_planes(const Vector3 &p_extents) {
    return Variant(Geometry::build_box_planes(p_extents));
}

Array _Geometry::build_cylinder_planes(float p_radius, float p_height, int p_sides, int p_axis) {
    return Variant(Geometry::build_cylinder_planes(p_radius, p_height, p_sides, p_axis));
}

Array _Geometry::build_capsule_planes(float p_radius, float p_height, int p_sides, int p_lats, int p_axis) {
    return Variant(Geometry::build_capsule_planes(p_radius, p_height, p_sides, p_lats, p_axis));
}

// -- Point, segment, line and ray queries -------------------------------------------------------------

bool _Geometry::is_point_in_circle(const Vector2 &p_point, const Vector2 &p_circle_pos, real_t p_circle_radius) {
    const Vector2 d = p_point - p_circle_pos;
    return d.dot(d) <= p_circle_radius * p_circle_radius;
}

real_t _Geometry::segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos,
                                            real_t p_circle_radius) {
    return Geometry::segment_intersects_circle(p_from, p_to, p_circle_pos, p_circle_radius);
}

Variant _Geometry::segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a,
                                                 const Vector2 &p_from_b, const Vector2 &p_to_b) {
    Vector2 point;
    if (_segments_cross(p_from_a, p_to_a, p_from_b, p_to_b, &point)) {
        return point;
    }
    return Variant();
}

Variant _Geometry::line_intersects_line_2d(const Vector2 &p_from_a, const Vector2 &p_dir_a, const Vector2 &p_from_b,
                                           const Vector2 &p_dir_b) {
    const real_t denom = p_dir_b.y * p_dir_a.x - p_dir_b.x * p_dir_a.y;
    if (Math::abs(denom) < GEOMETRY_EPSILON) {
        return Variant(); // parallel
    }
    const Vector2 v = p_from_a - p_from_b;
    const real_t t = (p_dir_b.x * v.y - p_dir_b.y * v.x) / denom;
    return p_from_a + p_dir_a * t;
}

PoolVector<Vector2> _Geometry::get_closest_points_between_segments_2d(const Vector2 &p1, const Vector2 &q1,
                                                                      const Vector2 &p2, const Vector2 &q2) {
    Vector2 c1, c2;
    Geometry::get_closest_points_between_segments_2d(p1, q1, p2, q2, c1, c2);
    PoolVector<Vector2> ret;
    ERR_FAIL_COND_V(ret.resize(2) != OK, PoolVector<Vector2>());
    ret.set(0, c1);
    ret.set(1, c2);
    return ret;
}

PoolVector<Vector3> _Geometry::get_closest_points_between_segments(const Vector3 &p1, const Vector3 &p2,
                                                                   const Vector3 &q1, const Vector3 &q2) {
    const Vector3 dA = p2 - p1;
    const Vector3 dB = q2 - q1;
    const Vector3 r = p1 - q1;
    real_t mua =
        (r.dot(dB) * dB.dot(dA) - r.dot(dA) * dB.dot(dB)) / (dA.dot(dA) * dB.dot(dB) - dB.dot(dA) * dB.dot(dA));
    real_t mub = (r.dot(dB) + mua * dB.dot(dA)) / dB.dot(dB);
    mua = CLAMP(mua, 0.0f, 1.0f);
    mub = CLAMP(mub, 0.0f, 1.0f);
    PoolVector<Vector3> ret;
    ERR_FAIL_COND_V(ret.resize(2) != OK, PoolVector<Vector3>());
    ret.set(0, p1 + dA * mua);
    ret.set(1, q1 + dB * mub);
    return ret;
}

namespace {

// The point of the line through p_a and p_b nearest p_point, kept between the ends when p_capped; a
// degenerate segment answers p_a. One body for the 2D and the 3D vector types.
template <class V>
V closest_point_on_segment(const V &p_point, const V &p_a, const V &p_b, bool p_capped) {
    const V n = p_b - p_a;
    const real_t l2 = n.dot(n);
    if (l2 < 1e-20f) {
        return p_a;
    }
    const real_t d = n.dot(p_point - p_a) / l2;
    if (p_capped && d <= 0) {
        return p_a;
    }
    if (p_capped && d >= 1) {
        return p_b;
    }
    return p_a + n * d;
}

} // namespace

Vector2 _Geometry::get_closest_point_to_segment_2d(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b) {
    return closest_point_on_segment(p_point, p_a, p_b, true);
}

Vector3 _Geometry::get_closest_point_to_segment(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b) {
    return closest_point_on_segment(p_point, p_a, p_b, true);
}

Vector2 _Geometry::get_closest_point_to_segment_uncapped_2d(const Vector2 &p_point, const Vector2 &p_a,
                                                            const Vector2 &p_b) {
    return closest_point_on_segment(p_point, p_a, p_b, false);
}

Vector3 _Geometry::get_closest_point_to_segment_uncapped(const Vector3 &p_point, const Vector3 &p_a,
                                                         const Vector3 &p_b) {
    return closest_point_on_segment(p_point, p_a, p_b, false);
}

int _Geometry::get_uv84_normal_bit(const Vector3 &p_vector) {
    const float angle = std::acos(p_vector.dot(Vector3(0, 1, 0)));
    const int lat = (int)std::floor((double)angle * 4.0 / Math_PI + 0.5);
    if (lat == 0) {
        return 24;
    }
    if (lat == 4) {
        return 25;
    }
    const int lon =
        ((int)std::floor(((double)std::atan2(p_vector.x, p_vector.z) + Math_PI) * 8.0 / (2.0 * Math_PI) + 0.5)) % 8;
    return lon + (lat - 1) * 8;
}

Variant _Geometry::ray_intersects_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0,
                                           const Vector3 &p_v1, const Vector3 &p_v2) {
    real_t t = 0;
    if (_ray_triangle(p_from, p_dir, p_v0, p_v1, p_v2, t) && t > GEOMETRY_EPSILON) {
        return p_from + p_dir * t;
    }
    return Variant();
}

Variant _Geometry::segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0,
                                               const Vector3 &p_v1, const Vector3 &p_v2) {
    const Vector3 dir = p_to - p_from;
    real_t t = 0;
    if (_ray_triangle(p_from, dir, p_v0, p_v1, p_v2, t) && t > GEOMETRY_EPSILON && t <= 1) {
        return p_from + dir * t;
    }
    return Variant();
}

PoolVector<Vector3> _Geometry::segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to,
                                                         const Vector3 &p_sphere_pos, real_t p_sphere_radius) {
    PoolVector<Vector3> ret;
    const Vector3 rel = p_to - p_from;
    const real_t len = rel.length();
    if (len < GEOMETRY_EPSILON) {
        return ret;
    }
    const Vector3 n = rel / len;
    const Vector3 sp = p_sphere_pos - p_from;
    const real_t sd = n.dot(sp);
    const real_t dist = (n * sd - sp).length();
    if (dist >= p_sphere_radius) {
        return ret;
    }
    const real_t h2 = p_sphere_radius * p_sphere_radius - dist * dist;
    real_t x = sd;
    if (h2 >= GEOMETRY_EPSILON) {
        x = sd - Math::sqrt(h2);
    }
    if (x < 0 || x > len) {
        return ret; // also when the segment starts inside
    }
    const Vector3 point = p_from + n * x;
    const Vector3 out = point - p_sphere_pos;
    const Vector3 normal = out.length() > 0 ? out.normalized() : Vector3();
    ret.push_back(point);
    ret.push_back(normal);
    return ret;
}

PoolVector<Vector3> _Geometry::segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, real_t p_height,
                                                           real_t p_radius) {
    PoolVector<Vector3> ret;
    Vector3 point, normal;
    if (Geometry::segment_intersects_cylinder(p_from, p_to, p_height, p_radius, &point, &normal)) {
        ret.push_back(point);
        ret.push_back(normal);
    }
    return ret;
}

PoolVector<Vector3> _Geometry::segment_intersects_convex(const Vector3 &p_from, const Vector3 &p_to,
                                                         const Array &p_planes) {
    PoolVector<Vector3> ret;
    const Vector3 rel = p_to - p_from;
    const real_t len = rel.length();
    if (len < GEOMETRY_EPSILON) {
        return ret;
    }
    const Vector3 dir = rel / len;
    real_t min = -1e20f;
    real_t max = 1e20f;
    Vector3 hit_normal;
    bool hit = false;
    for (int i = 0; i < p_planes.size(); i++) {
        const Plane plane = p_planes[i];
        const real_t den = plane.normal.dot(dir);
        if (Math::abs(den) <= GEOMETRY_EPSILON) {
            continue;
        }
        const real_t dist = -(plane.normal.dot(p_from) - plane.d) / den;
        if (den > 0) {
            if (dist < max) {
                max = dist;
            }
        } else if (dist > min) {
            min = dist;
            hit_normal = plane.normal;
            hit = true;
        }
    }
    if (!hit || max <= min || min < 0 || min > len) {
        return ret;
    }
    ret.push_back(p_from + dir * min);
    ret.push_back(hit_normal);
    return ret;
}

bool _Geometry::point_is_inside_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c) const {
    const Vector2 an = a - s;
    const Vector2 bn = b - s;
    const Vector2 cn = c - s;
    const bool orientation = _cross(an, bn) > 0;
    if ((_cross(bn, cn) > 0) != orientation) {
        return false;
    }
    return (_cross(cn, an) > 0) == orientation;
}

// -- Polygon operations -------------------------------------------------------------------------------

bool _Geometry::is_polygon_clockwise(const Vector<Vector2> &p_polygon) {
    const int c = p_polygon.size();
    if (c < 3) {
        return false;
    }
    real_t sum = 0;
    for (int i = 0; i < c; i++) {
        const Vector2 &v1 = p_polygon[i];
        const Vector2 &v2 = p_polygon[(i + 1) % c];
        sum += (v2.x - v1.x) * (v2.y + v1.y);
    }
    return sum > 0.0f;
}

bool _Geometry::is_point_in_polygon(const Point2 &p_point, const Vector<Vector2> &p_polygon) {
    const int c = p_polygon.size();
    if (c < 3) {
        return false;
    }
    Vector2 further_away(-1e20f, -1e20f);
    Vector2 further_away_opposite(1e20f, 1e20f);
    for (int i = 0; i < c; i++) {
        further_away.x = MAX(p_polygon[i].x, further_away.x);
        further_away.y = MAX(p_polygon[i].y, further_away.y);
        further_away_opposite.x = MIN(p_polygon[i].x, further_away_opposite.x);
        further_away_opposite.y = MIN(p_polygon[i].y, further_away_opposite.y);
    }
    // Outside the box, in an irregular direction, so the test segment rarely meets a vertex exactly.
    further_away += (further_away - further_away_opposite) * Vector2(1.221313f, 1.512312f);
    int crossings = 0;
    for (int i = 0; i < c; i++) {
        if (_segments_cross(p_polygon[i], p_polygon[(i + 1) % c], p_point, further_away, nullptr)) {
            crossings++;
        }
    }
    return (crossings & 1) == 1;
}

Vector<int> _Geometry::triangulate_polygon(const Vector<Vector2> &p_polygon) {
    return Geometry::triangulate_polygon(p_polygon);
}

Vector<int> _Geometry::triangulate_delaunay_2d(const Vector<Vector2> &p_points) {
    return Geometry::triangulate_delaunay_2d(p_points);
}

Vector<Point2> _Geometry::convex_hull_2d(const Vector<Point2> &p_points) {
    return Geometry::convex_hull_2d(p_points);
}

Vector<Vector3> _Geometry::clip_polygon(const Vector<Vector3> &p_points, const Plane &p_plane) {
    Vector<Vector3> clipped;
    const int n = p_points.size();
    if (n == 0) {
        return clipped;
    }
    enum LocationCache { LOC_INSIDE = 1, LOC_BOUNDARY = 0, LOC_OUTSIDE = -1 };
    Vector<int> location;
    ERR_FAIL_COND_V(location.resize(n) != OK, Vector<Vector3>());
    int inside = 0;
    int outside = 0;
    for (int i = 0; i < n; i++) {
        const real_t dist = p_plane.normal.dot(p_points[i]) - p_plane.d;
        if (dist < -GEOMETRY_EPSILON) {
            location.write[i] = LOC_INSIDE;
            inside++;
        } else if (dist > GEOMETRY_EPSILON) {
            location.write[i] = LOC_OUTSIDE;
            outside++;
        } else {
            location.write[i] = LOC_BOUNDARY;
        }
    }
    if (outside == 0) {
        return p_points;
    }
    if (inside == 0) {
        return clipped;
    }
    auto crossing = [&](const Vector3 &p_p, const Vector3 &p_q) {
        const Vector3 v = p_p - p_q;
        const real_t t = -(p_plane.normal.dot(p_p) - p_plane.d) / p_plane.normal.dot(v);
        return p_p + v * t;
    };
    int previous = n - 1;
    for (int i = 0; i < n; i++) {
        if (location[i] == LOC_OUTSIDE) {
            if (location[previous] == LOC_INSIDE) {
                clipped.push_back(crossing(p_points[previous], p_points[i]));
            }
        } else {
            if (location[i] == LOC_INSIDE && location[previous] == LOC_OUTSIDE) {
                clipped.push_back(crossing(p_points[i], p_points[previous]));
            }
            clipped.push_back(p_points[i]);
        }
        previous = i;
    }
    return clipped;
}

Array _Geometry::merge_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b) {
    return _paths_to_array(Geometry::merge_polygons_2d(p_polygon_a, p_polygon_b));
}

Array _Geometry::clip_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b) {
    return _paths_to_array(Geometry::clip_polygons_2d(p_polygon_a, p_polygon_b));
}

Array _Geometry::intersect_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b) {
    return _paths_to_array(Geometry::intersect_polygons_2d(p_polygon_a, p_polygon_b));
}

Array _Geometry::exclude_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b) {
    return _paths_to_array(Geometry::exclude_polygons_2d(p_polygon_a, p_polygon_b));
}

Array _Geometry::clip_polyline_with_polygon_2d(const Vector<Vector2> &p_polyline, const Vector<Vector2> &p_polygon) {
    return _paths_to_array(Geometry::clip_polyline_with_polygon_2d(p_polyline, p_polygon));
}

Array _Geometry::intersect_polyline_with_polygon_2d(const Vector<Vector2> &p_polyline,
                                                    const Vector<Vector2> &p_polygon) {
    return _paths_to_array(Geometry::intersect_polyline_with_polygon_2d(p_polyline, p_polygon));
}

Array _Geometry::offset_polygon_2d(const Vector<Vector2> &p_polygon, real_t p_delta, PolyJoinType p_join_type) {
    return _paths_to_array(Geometry::offset_polygon_2d(p_polygon, p_delta, (Geometry::PolyJoinType)p_join_type));
}

Array _Geometry::offset_polyline_2d(const Vector<Vector2> &p_polygon, real_t p_delta, PolyJoinType p_join_type,
                                    PolyEndType p_end_type) {
    return _paths_to_array(Geometry::offset_polyline_2d(p_polygon, p_delta, (Geometry::PolyJoinType)p_join_type,
                                                        (Geometry::PolyEndType)p_end_type));
}

Dictionary _Geometry::make_atlas(const Vector<Size2> &p_rects) {
    Vector<Size2i> rects;
    ERR_FAIL_COND_V(rects.resize(p_rects.size()) != OK, Dictionary());
    for (int i = 0; i < p_rects.size(); i++) {
        rects.write[i] = Size2i(truncate_to<int>(p_rects[i].x), truncate_to<int>(p_rects[i].y));
    }

    Vector<Point2i> result;
    Size2i size;
    Geometry::make_atlas(rects, result, size);

    PoolVector<Vector2> points;
    for (int i = 0; i < result.size(); i++) {
        points.push_back(result[i]);
    }
    Dictionary ret;
    ret["points"] = points;
    ret["size"] = Size2(size);
    return ret;
}

// -- Registration -------------------------------------------------------------------------------------

#define BIND_GEOMETRY_CONSTANT(m_constant)                                                                             \
    ClassDB::bind_integer_constant(get_class_static(), StringName(), #m_constant, m_constant)

void _Geometry::_bind_methods() {
    ClassDB::bind_method("build_box_planes", &_Geometry::build_box_planes);
    ClassDB::bind_method("build_cylinder_planes", &_Geometry::build_cylinder_planes, Vector3::AXIS_Z);
    ClassDB::bind_method("build_capsule_planes", &_Geometry::build_capsule_planes, Vector3::AXIS_Z);
    ClassDB::bind_method("is_point_in_circle", &_Geometry::is_point_in_circle);
    ClassDB::bind_method("segment_intersects_circle", &_Geometry::segment_intersects_circle);
    ClassDB::bind_method("segment_intersects_segment_2d", &_Geometry::segment_intersects_segment_2d);
    ClassDB::bind_method("line_intersects_line_2d", &_Geometry::line_intersects_line_2d);
    ClassDB::bind_method("get_closest_points_between_segments_2d", &_Geometry::get_closest_points_between_segments_2d);
    ClassDB::bind_method("get_closest_points_between_segments", &_Geometry::get_closest_points_between_segments);
    ClassDB::bind_method("get_closest_point_to_segment_2d", &_Geometry::get_closest_point_to_segment_2d);
    ClassDB::bind_method("get_closest_point_to_segment", &_Geometry::get_closest_point_to_segment);
    ClassDB::bind_method("get_closest_point_to_segment_uncapped_2d",
                         &_Geometry::get_closest_point_to_segment_uncapped_2d);
    ClassDB::bind_method("get_closest_point_to_segment_uncapped", &_Geometry::get_closest_point_to_segment_uncapped);
    ClassDB::bind_method("get_uv84_normal_bit", &_Geometry::get_uv84_normal_bit);
    ClassDB::bind_method("ray_intersects_triangle", &_Geometry::ray_intersects_triangle);
    ClassDB::bind_method("segment_intersects_triangle", &_Geometry::segment_intersects_triangle);
    ClassDB::bind_method("segment_intersects_sphere", &_Geometry::segment_intersects_sphere);
    ClassDB::bind_method("segment_intersects_cylinder", &_Geometry::segment_intersects_cylinder);
    ClassDB::bind_method("segment_intersects_convex", &_Geometry::segment_intersects_convex);
    ClassDB::bind_method("point_is_inside_triangle", &_Geometry::point_is_inside_triangle);

    ClassDB::bind_method("is_polygon_clockwise", &_Geometry::is_polygon_clockwise);
    ClassDB::bind_method("is_point_in_polygon", &_Geometry::is_point_in_polygon);
    ClassDB::bind_method("triangulate_polygon", &_Geometry::triangulate_polygon);
    ClassDB::bind_method("triangulate_delaunay_2d", &_Geometry::triangulate_delaunay_2d);
    ClassDB::bind_method("convex_hull_2d", &_Geometry::convex_hull_2d);
    ClassDB::bind_method("clip_polygon", &_Geometry::clip_polygon);
    ClassDB::bind_method("merge_polygons_2d", &_Geometry::merge_polygons_2d);
    ClassDB::bind_method("clip_polygons_2d", &_Geometry::clip_polygons_2d);
    ClassDB::bind_method("intersect_polygons_2d", &_Geometry::intersect_polygons_2d);
    ClassDB::bind_method("exclude_polygons_2d", &_Geometry::exclude_polygons_2d);
    ClassDB::bind_method("clip_polyline_with_polygon_2d", &_Geometry::clip_polyline_with_polygon_2d);
    ClassDB::bind_method("intersect_polyline_with_polygon_2d", &_Geometry::intersect_polyline_with_polygon_2d);
    ClassDB::bind_method("offset_polygon_2d", &_Geometry::offset_polygon_2d, JOIN_SQUARE);
    ClassDB::bind_method("offset_polyline_2d", &_Geometry::offset_polyline_2d, JOIN_SQUARE, END_SQUARE);
    ClassDB::bind_method("make_atlas", &_Geometry::make_atlas);

    BIND_GEOMETRY_CONSTANT(OPERATION_UNION);
    BIND_GEOMETRY_CONSTANT(OPERATION_DIFFERENCE);
    BIND_GEOMETRY_CONSTANT(OPERATION_INTERSECTION);
    BIND_GEOMETRY_CONSTANT(OPERATION_XOR);
    BIND_GEOMETRY_CONSTANT(JOIN_SQUARE);
    BIND_GEOMETRY_CONSTANT(JOIN_ROUND);
    BIND_GEOMETRY_CONSTANT(JOIN_MITER);
    BIND_GEOMETRY_CONSTANT(END_POLYGON);
    BIND_GEOMETRY_CONSTANT(END_JOINED);
    BIND_GEOMETRY_CONSTANT(END_BUTT);
    BIND_GEOMETRY_CONSTANT(END_SQUARE);
    BIND_GEOMETRY_CONSTANT(END_ROUND);
}
