// The math entries of the native function table, part two: Plane (core 1.0 slots 393-412), Rect2
// (413-429, 1.1 slots 16-18), AABB (430-456), RID (457-461), Transform (462-484, 1.1 slot 32) and
// Transform2D (485-506).
#include "modules/vxnative/vexel_api.h"

#include "core/error/error_macros.h"
#include "core/io/resource.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/templates/rid.h"
#include "modules/vxnative/vexel_api_math.h"
#include "modules/vxnative/vexel_api_records.h"

#include <cmath>

namespace {

// These readers take the engine type from their name and the record type from the argument, so one
// reader serves any record type whose size matches. A size mismatch stops the build in
// vexel_math_in. The result is a copy: changing it does not change the caller's record until it is
// stored back.
template <class R> Vector2 V2(const R *p) {
    return vexel_math_in<Vector2>(p);
}
template <class R> Vector3 V3(const R *p) {
    return vexel_math_in<Vector3>(p);
}
template <class R> Plane P(const R *p) {
    return vexel_math_in<Plane>(p);
}
template <class R> Rect2 RC(const R *p) {
    return vexel_math_in<Rect2>(p);
}
template <class R> AABB BX(const R *p) {
    return vexel_math_in<AABB>(p);
}
template <class R> Basis B(const R *p) {
    return vexel_math_in<Basis>(p);
}
template <class R> Transform T3(const R *p) {
    return vexel_math_in<Transform>(p);
}
template <class R> Transform2D T2(const R *p) {
    return vexel_math_in<Transform2D>(p);
}

// The overloads of out choose the record type from the engine type of the argument. An entry can
// return out(...) without naming the record, but the expression has to have exactly the math type
// that its record stands for.
vexel_vector2 out(const Vector2 &p_v) {
    return vexel_math_out<vexel_vector2>(p_v);
}
vexel_vector3 out(const Vector3 &p_v) {
    return vexel_math_out<vexel_vector3>(p_v);
}
vexel_plane out(const Plane &p_v) {
    return vexel_math_out<vexel_plane>(p_v);
}
vexel_rect2 out(const Rect2 &p_v) {
    return vexel_math_out<vexel_rect2>(p_v);
}
vexel_aabb out(const AABB &p_v) {
    return vexel_math_out<vexel_aabb>(p_v);
}
vexel_basis out(const Basis &p_v) {
    return vexel_math_out<vexel_basis>(p_v);
}
vexel_transform out(const Transform &p_v) {
    return vexel_math_out<vexel_transform>(p_v);
}
vexel_transform2d out(const Transform2D &p_v) {
    return vexel_math_out<vexel_transform2d>(p_v);
}
vexel_string text(const String &p_text) {
    return vexel_api_record<vexel_string>(p_text);
}

// A zero vector comes back as zero instead of being divided by its zero length, which would give
// NaN. Otherwise (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). The plane and looking_at code
// below relies on this for degenerate input.
Vector3 normalized(const Vector3 &p_v) {
    const float l = p_v.length();
    return l == 0 ? Vector3() : p_v / l;
}

// -- Plane ---------------------------------------------------------------------------------------------

void plane_new_reals(vexel_plane *r_dest, const vexel_real p_a, const vexel_real p_b, const vexel_real p_c,
                     const vexel_real p_d) {
    vexel_math_store(r_dest, Plane(p_a, p_b, p_c, p_d));
}
// The order of the points decides which way the plane faces. With a = (0, 0, 0), b = (1, 0, 0), c
// = (0, 1, 0) the cross product of (0, -1, 0) and (-1, 0, 0) is (0, 0, -1); swapping b and c turns
// it round. Three points on one line give a zero cross product, hence a zero normal and d = 0.
void plane_new_points(vexel_plane *r_dest, const vexel_vector3 *p_v1, const vexel_vector3 *p_v2,
                      const vexel_vector3 *p_v3) {
    const Vector3 a = V3(p_v1), b = V3(p_v2), c = V3(p_v3);
    const Vector3 n = normalized((a - c).cross(a - b));
    vexel_math_store(r_dest, Plane(n, n.dot(a)));
}
// The normal is stored as given, without being brought to unit length. The distance, projection
// and center entries below assume unit length, so a caller with another normal has to go through
// plane_normalized first.
void plane_new_normal(vexel_plane *r_dest, const vexel_vector3 *p_normal, const vexel_real p_d) {
    vexel_math_store(r_dest, Plane(V3(p_normal), p_d));
}
vexel_string plane_as_string(const vexel_plane *p_self) {
    return text(String(P(p_self)));
}
// d is divided by the same length as the normal, so the plane keeps the same points: normal (0, 2,
// 0) with d = 6 becomes (0, 1, 0) with d = 3. A zero normal describes no plane and gives all
// zeros, whatever d was.
vexel_plane plane_normalized(const vexel_plane *p_self) {
    const Plane p = P(p_self);
    const float l = p.normal.length();
    if (l == 0) {
        return out(Plane(0, 0, 0, 0));
    }
    return out(Plane(p.normal / l, p.d / l));
}
// The point of the plane nearest to the coordinate origin, given a unit normal; with another
// length, normal * d no longer lies on the plane. The table also uses this function for
// vexel_plane_get_any_point.
vexel_vector3 plane_center(const vexel_plane *p_self) {
    const Plane p = P(p_self);
    return out(p.normal * p.d);
}
// The comparison is strict, so a point exactly on the plane is not over it.
vexel_bool plane_is_point_over(const vexel_plane *p_self, const vexel_vector3 *p_point) {
    const Plane p = P(p_self);
    return p.normal.dot(V3(p_point)) > p.d;
}
// Signed: positive on the side the normal points to, negative on the other. For normal (0, 1, 0)
// and d = 2 the point (5, 3, 0) gives 3 - 2 = 1. The value is a true distance only while the
// normal has unit length.
vexel_real plane_distance_to(const vexel_plane *p_self, const vexel_vector3 *p_point) {
    const Plane p = P(p_self);
    return p.normal.dot(V3(p_point)) - p.d;
}
// The tolerance is inclusive and applies to both sides of the plane. An epsilon of 0 accepts only
// a computed distance of exactly 0, and a negative one accepts nothing.
vexel_bool plane_has_point(const vexel_plane *p_self, const vexel_vector3 *p_point, const vexel_real p_epsilon) {
    return std::fabs(plane_distance_to(p_self, p_point)) <= p_epsilon;
}
// Steps back along the normal by the signed distance, which works from either side. With normal
// (0, 1, 0) and d = 2, the point (5, 3, 0) moves by -1 along y to (5, 2, 0).
vexel_vector3 plane_project(const vexel_plane *p_self, const vexel_vector3 *p_point) {
    const Plane p = P(p_self);
    const Vector3 point = V3(p_point);
    return out(point - p.normal * (p.normal.dot(point) - p.d));
}
// The point is computed into a local first, so r_dest is written only on success. A caller that
// gets false finds its old contents there; the ray and segment tests below keep the same rule.
vexel_bool plane_intersect_3(const vexel_plane *p_self, vexel_vector3 *r_dest, const vexel_plane *p_b,
                             const vexel_plane *p_c) {
    Vector3 point;
    if (!P(p_self).intersect_3(P(p_b), P(p_c), &point)) {
        return false;
    }
    vexel_math_store(r_dest, point);
    return true;
}
vexel_bool plane_intersects_ray(const vexel_plane *p_self, vexel_vector3 *r_dest, const vexel_vector3 *p_from,
                                const vexel_vector3 *p_dir) {
    const Plane p = P(p_self);
    const Vector3 from = V3(p_from), dir = V3(p_dir);
    const float den = p.normal.dot(dir);
    // A direction almost parallel to the plane has no usable crossing, and dividing by den would
    // blow up the result. A ray lying inside the plane is refused here too. The limit is absolute,
    // so den also shrinks with the length of dir, not just with its angle.
    if (std::fabs(den) < 0.00001f) {
        return false;
    }
    // dist has the opposite sign of the way along dir, which is why the hit is taken at dir *
    // -dist. For the plane y = 0, from (0, 2, 0) and dir (0, -1, 0): den = -1, dist = -2, and the
    // hit is (0, 2, 0) + (0, -1, 0) * 2 = (0, 0, 0). The small positive tolerance lets a start on
    // the plane count as a hit.
    const float dist = (p.normal.dot(from) - p.d) / den;
    if (dist > 0.00001f) {
        return false; // the plane lies behind the start
    }
    vexel_math_store(r_dest, from + dir * -dist);
    return true;
}
vexel_bool plane_intersects_segment(const vexel_plane *p_self, vexel_vector3 *r_dest, const vexel_vector3 *p_begin,
                                    const vexel_vector3 *p_end) {
    const Plane p = P(p_self);
    // segment runs from end to begin, which makes dist a fraction of the way from begin (0) to end
    // (1). For the plane y = 0, begin (0, 2, 0) and end (0, -2, 0): segment is (0, 4, 0), den = 4,
    // dist = 0.5, and the hit is (0, 0, 0).
    const Vector3 begin = V3(p_begin), segment = begin - V3(p_end);
    const float den = p.normal.dot(segment);
    if (std::fabs(den) < 0.00001f) {
        return false;
    }
    const float dist = (p.normal.dot(begin) - p.d) / den;
    // Both ends belong to the segment, with a little slack for rounding, so a segment that only
    // touches the plane with an end still counts as crossing it.
    if (dist < -0.00001f || dist > 1.00001f) {
        return false;
    }
    vexel_math_store(r_dest, begin + segment * -dist);
    return true;
}
// Both parts change sign, so the plane holds the same points but faces the other way, and
// plane_distance_to gives the opposite sign.
vexel_plane plane_operator_negate(const vexel_plane *p_self) {
    const Plane p = P(p_self);
    return out(Plane(-p.normal, -p.d));
}
// Compares the stored numbers, not the set of points: a plane and its negated form cover the same
// points, yet they are not equal here.
vexel_bool plane_operator_equal(const vexel_plane *p_self, const vexel_plane *p_b) {
    const Plane a = P(p_self), b = P(p_b);
    return a.normal == b.normal && a.d == b.d;
}
// Only the normal changes. d keeps its value and is from then on measured along the new normal, so
// the plane may move as well as turn. The new normal is not brought to unit length.
void plane_set_normal(vexel_plane *p_self, const vexel_vector3 *p_normal) {
    vexel_math_set(p_self, &Plane::normal, V3(p_normal));
}
vexel_vector3 plane_get_normal(const vexel_plane *p_self) {
    return out(P(p_self).normal);
}
vexel_real plane_get_d(const vexel_plane *p_self) {
    return P(p_self).d;
}
// vexel_math_set deduces the field type from both the member pointer and the value, so this
// compiles only while vexel_real and the type of Plane::d are the same.
void plane_set_d(vexel_plane *p_self, const vexel_real p_d) {
    vexel_math_set(p_self, &Plane::d, p_d);
}

// -- Rect2 ---------------------------------------------------------------------------------------------

bool rects_intersect(const Rect2 &a, const Rect2 &b) {
    // Two rects are apart if one begins at or after the end of the other on either axis. Because
    // of >=, rects that only share an edge do not intersect: x ranges 0..2 and 2..4 are apart. The
    // test expects sizes that are not negative; rect2_abs turns a rect into that form.
    return !(a.position.x >= b.position.x + b.size.x || b.position.x >= a.position.x + a.size.x ||
             a.position.y >= b.position.y + b.size.y || b.position.y >= a.position.y + a.size.y);
}
// Works on the two corners rather than on the size, since pulling the begin corner out must also
// lengthen the rect. Position (0, 0), size (2, 2) and the point (5, -1) give begin (0, -1), end
// (5, 2) and so size (5, 3). A point inside changes nothing.
Rect2 expanded(const Rect2 &p_rect, const Vector2 &p_to) {
    Vector2 begin = p_rect.position, end = p_rect.position + p_rect.size;
    begin.x = p_to.x < begin.x ? p_to.x : begin.x;
    begin.y = p_to.y < begin.y ? p_to.y : begin.y;
    end.x = p_to.x > end.x ? p_to.x : end.x;
    end.y = p_to.y > end.y ? p_to.y : end.y;
    return Rect2(begin, end - begin);
}
// Each amount moves its own side outwards. Left and top shift the position, and the size has to
// take up both amounts of its axis, or the opposite side would move along. Position (0, 0), size
// (10, 10) grown by 2 all round gives (-2, -2) and (14, 14). Nothing is clamped: growing by -6
// gives size (-2, -2).
Rect2 grown(const Rect2 &p_rect, float p_left, float p_top, float p_right, float p_bottom) {
    return Rect2(p_rect.position.x - p_left, p_rect.position.y - p_top, p_rect.size.x + p_left + p_right,
                 p_rect.size.y + p_top + p_bottom);
}

void rect2_new_position_size(vexel_rect2 *r_dest, const vexel_vector2 *p_position, const vexel_vector2 *p_size) {
    vexel_math_store(r_dest, Rect2(V2(p_position), V2(p_size)));
}
void rect2_new(vexel_rect2 *r_dest, const vexel_real p_x, const vexel_real p_y, const vexel_real p_width,
               const vexel_real p_height) {
    vexel_math_store(r_dest, Rect2(p_x, p_y, p_width, p_height));
}
vexel_string rect2_as_string(const vexel_rect2 *p_self) {
    return text(String(RC(p_self)));
}
// The product keeps its sign: one negative side gives a negative area, while two negative sides
// give a positive one. rect2_has_no_area looks at the sides separately for that reason.
vexel_real rect2_get_area(const vexel_rect2 *p_self) {
    const Rect2 r = RC(p_self);
    return r.size.x * r.size.y;
}
vexel_bool rect2_intersects(const vexel_rect2 *p_self, const vexel_rect2 *p_b) {
    return rects_intersect(RC(p_self), RC(p_b));
}
// All four comparisons allow equality, so a rect encloses itself and may share edges with the rect
// inside. aabb_encloses is stricter on the far sides.
vexel_bool rect2_encloses(const vexel_rect2 *p_self, const vexel_rect2 *p_b) {
    const Rect2 a = RC(p_self), b = RC(p_b);
    return b.position.x >= a.position.x && b.position.y >= a.position.y &&
           b.position.x + b.size.x <= a.position.x + a.size.x && b.position.y + b.size.y <= a.position.y + a.size.y;
}
vexel_bool rect2_has_no_area(const vexel_rect2 *p_self) {
    const Rect2 r = RC(p_self);
    return r.size.x <= 0 || r.size.y <= 0;
}
vexel_rect2 rect2_clip(const vexel_rect2 *p_self, const vexel_rect2 *p_b) {
    const Rect2 a = RC(p_self), b = RC(p_b);
    // Without this check, rects that lie apart would give an end before the position and thus a
    // negative size. They get the default Rect2 instead.
    if (!rects_intersect(a, b)) {
        return out(Rect2());
    }
    // The overlap starts at the later begin and stops at the earlier end. Position (0, 0), size
    // (4, 4) with position (2, 1), size (5, 2) gives begin (2, 1), end (4, 3) and size (2, 2).
    const Vector2 position(MAX(a.position.x, b.position.x), MAX(a.position.y, b.position.y));
    const Vector2 end(MIN(a.position.x + a.size.x, b.position.x + b.size.x),
                      MIN(a.position.y + a.size.y, b.position.y + b.size.y));
    return out(Rect2(position, end - position));
}
// The smallest rect around both, including any gap between them: (0, 0) sized (1, 1) and (3, 0)
// sized (1, 2) merge into (0, 0) sized (4, 2). A rect without area still counts with its position
// and can stretch the result.
vexel_rect2 rect2_merge(const vexel_rect2 *p_self, const vexel_rect2 *p_b) {
    const Rect2 a = RC(p_self), b = RC(p_b);
    const Vector2 position(MIN(a.position.x, b.position.x), MIN(a.position.y, b.position.y));
    const Vector2 end(MAX(a.position.x + a.size.x, b.position.x + b.size.x),
                      MAX(a.position.y + a.size.y, b.position.y + b.size.y));
    return out(Rect2(position, end - position));
}
// The left and top edges belong to the rect, the right and bottom ones do not, so a point on the
// border of two adjoining rects is in one of them only. A rect of zero width or height holds no
// point. aabb_has_point counts all its sides instead.
vexel_bool rect2_has_point(const vexel_rect2 *p_self, const vexel_vector2 *p_point) {
    const Rect2 r = RC(p_self);
    const Vector2 p = V2(p_point);
    return p.x >= r.position.x && p.y >= r.position.y && p.x < r.position.x + r.size.x && p.y < r.position.y + r.size.y;
}
vexel_rect2 rect2_grow(const vexel_rect2 *p_self, const vexel_real p_by) {
    return out(grown(RC(p_self), p_by, p_by, p_by, p_by));
}
vexel_rect2 rect2_expand(const vexel_rect2 *p_self, const vexel_vector2 *p_to) {
    return out(expanded(RC(p_self), V2(p_to)));
}
vexel_bool rect2_operator_equal(const vexel_rect2 *p_self, const vexel_rect2 *p_b) {
    const Rect2 a = RC(p_self), b = RC(p_b);
    return a.position == b.position && a.size == b.size;
}
vexel_vector2 rect2_get_position(const vexel_rect2 *p_self) {
    return out(RC(p_self).position);
}
vexel_vector2 rect2_get_size(const vexel_rect2 *p_self) {
    return out(RC(p_self).size);
}
// Moves the whole rect: the size is kept, so the far corner moves along. rect2_set_size is the
// counterpart, which leaves the position and moves the far corner alone.
void rect2_set_position(vexel_rect2 *p_self, const vexel_vector2 *p_position) {
    vexel_math_set(p_self, &Rect2::position, V2(p_position));
}
void rect2_set_size(vexel_rect2 *p_self, const vexel_vector2 *p_size) {
    vexel_math_set(p_self, &Rect2::size, V2(p_size));
}
vexel_rect2 rect2_grow_individual(const vexel_rect2 *p_self, const vexel_real p_left, const vexel_real p_top,
                                  const vexel_real p_right, const vexel_real p_bottom) {
    return out(grown(RC(p_self), p_left, p_top, p_right, p_bottom));
}
// The margins are numbered in the parameter order of grown: 0 left, 1 top, 2 right, 3 bottom. Any
// other number returns the rect unchanged and reports nothing.
vexel_rect2 rect2_grow_margin(const vexel_rect2 *p_self, const vexel_int p_margin, const vexel_real p_by) {
    const Rect2 r = RC(p_self);
    switch (p_margin) {
    case 0:
        return out(grown(r, p_by, 0, 0, 0));
    case 1:
        return out(grown(r, 0, p_by, 0, 0));
    case 2:
        return out(grown(r, 0, 0, p_by, 0));
    case 3:
        return out(grown(r, 0, 0, 0, p_by));
    default:
        return out(r);
    }
}
vexel_rect2 rect2_abs(const vexel_rect2 *p_self) {
    const Rect2 r = RC(p_self);
    // A negative side means that the rect extends back from its position, so the position is moved
    // by that side before the sign is dropped. Position (5, 5) and size (-3, 2) become (2, 5) and
    // (3, 2), covering the same area. A positive side adds 0 and leaves its axis alone.
    return out(Rect2(r.position.x + MIN(r.size.x, 0.0f), r.position.y + MIN(r.size.y, 0.0f), std::fabs(r.size.x),
                     std::fabs(r.size.y)));
}

// -- AABB ----------------------------------------------------------------------------------------------

AABB box_expanded(const AABB &p_box, const Vector3 &p_to) {
    // Same method as expanded for rects: widen the two corners, then derive the size. Starting
    // from a box of size zero, repeated calls give the bounds of a set of points, which is how
    // transform_xform_inv_aabb uses it.
    Vector3 begin = p_box.position, end = p_box.position + p_box.size;
    for (int i = 0; i < 3; i++) {
        begin[i] = p_to[i] < begin[i] ? p_to[i] : begin[i];
        end[i] = p_to[i] > end[i] ? p_to[i] : end[i];
    }
    return AABB(begin, end - begin);
}

// Position and size are stored as given. A negative size is not turned round, although the tests
// below take position as the low corner.
void aabb_new(vexel_aabb *r_dest, const vexel_vector3 *p_position, const vexel_vector3 *p_size) {
    vexel_math_store(r_dest, AABB(V3(p_position), V3(p_size)));
}
vexel_vector3 aabb_get_position(const vexel_aabb *p_self) {
    return out(BX(p_self).position);
}
void aabb_set_position(vexel_aabb *p_self, const vexel_vector3 *p_position) {
    vexel_math_set(p_self, &AABB::position, V3(p_position));
}
vexel_vector3 aabb_get_size(const vexel_aabb *p_self) {
    return out(BX(p_self).size);
}
void aabb_set_size(vexel_aabb *p_self, const vexel_vector3 *p_size) {
    vexel_math_set(p_self, &AABB::size, V3(p_size));
}
vexel_string aabb_as_string(const vexel_aabb *p_self) {
    return text(String(BX(p_self)));
}
// The product of all three sides, that is, the volume: sides 2, 3 and 4 give 24.
vexel_real aabb_get_area(const vexel_aabb *p_self) {
    const Vector3 s = BX(p_self).size;
    return s.x * s.y * s.z;
}
// One side of zero or less is enough here, while aabb_has_no_surface needs all three. A flat box
// of size (2, 0, 3) has no area by this test but does have a surface by the next.
vexel_bool aabb_has_no_area(const vexel_aabb *p_self) {
    const Vector3 s = BX(p_self).size;
    return s.x <= 0 || s.y <= 0 || s.z <= 0;
}
vexel_bool aabb_has_no_surface(const vexel_aabb *p_self) {
    const Vector3 s = BX(p_self).size;
    return s.x <= 0 && s.y <= 0 && s.z <= 0;
}
// One axis on which the boxes are apart settles it. Boxes that only touch count as apart, as with
// rects; aabb_intersection treats that case differently.
vexel_bool aabb_intersects(const vexel_aabb *p_self, const vexel_aabb *p_b) {
    const AABB a = BX(p_self), b = BX(p_b);
    for (int i = 0; i < 3; i++) {
        if (a.position[i] >= b.position[i] + b.size[i] || a.position[i] + a.size[i] <= b.position[i]) {
            return false;
        }
    }
    return true;
}
vexel_bool aabb_encloses(const vexel_aabb *p_self, const vexel_aabb *p_b) {
    const AABB a = BX(p_self), b = BX(p_b);
    for (int i = 0; i < 3; i++) {
        // The low sides may coincide but the high sides may not, so a box does not enclose itself
        // or a box that reaches the same high side.
        if (!(a.position[i] <= b.position[i] && a.position[i] + a.size[i] > b.position[i] + b.size[i])) {
            return false;
        }
    }
    return true;
}
// Works axis by axis on begin and end, as rect2_merge does: x ranges 0..1 and 3..5 merge into
// 0..5, gap included.
vexel_aabb aabb_merge(const vexel_aabb *p_self, const vexel_aabb *p_b) {
    const AABB a = BX(p_self), b = BX(p_b);
    Vector3 begin, end;
    for (int i = 0; i < 3; i++) {
        begin[i] = MIN(a.position[i], b.position[i]);
        end[i] = MAX(a.position[i] + a.size[i], b.position[i] + b.size[i]);
    }
    return out(AABB(begin, end - begin));
}
vexel_aabb aabb_intersection(const vexel_aabb *p_self, const vexel_aabb *p_b) {
    const AABB a = BX(p_self), b = BX(p_b);
    Vector3 min, max;
    for (int i = 0; i < 3; i++) {
        // The comparisons are strict, so touching boxes get past this check and give a flat box,
        // although aabb_intersects returns false for them. With x ranges 0..1 and 1..2, min and
        // max are both 1 and the size is 0 on x. Boxes that are really apart on any axis give the
        // default AABB.
        if (a.position[i] > b.position[i] + b.size[i] || a.position[i] + a.size[i] < b.position[i]) {
            return out(AABB());
        }
        min[i] = MAX(a.position[i], b.position[i]);
        max[i] = MIN(a.position[i] + a.size[i], b.position[i] + b.size[i]);
    }
    return out(AABB(min, max - min));
}
// The bits of the index choose the far side per axis: 4 for x, 2 for y, 1 for z. Index 0 is the
// position itself, 5 is far on x and z, and 7 is the opposite corner. aabb_get_endpoint hands this
// numbering to callers, so the order must not change.
Vector3 corner(const AABB &p_box, int p_index) {
    return Vector3(p_box.position.x + ((p_index & 4) ? p_box.size.x : 0),
                   p_box.position.y + ((p_index & 2) ? p_box.size.y : 0),
                   p_box.position.z + ((p_index & 1) ? p_box.size.z : 0));
}
// The plane cuts the box when corners lie on both sides of it. A corner exactly on the plane
// counts as under. For the plane y = 0 facing up, a box over y 0..1 therefore intersects, since
// its bottom corners are under, while a box over -1..0 does not, since all its corners are under.
vexel_bool aabb_intersects_plane(const vexel_aabb *p_self, const vexel_plane *p_plane) {
    const AABB b = BX(p_self);
    const Plane p = P(p_plane);
    bool over = false, under = false;
    for (int i = 0; i < 8; i++) {
        if (p.normal.dot(corner(b, i)) - p.d > 0) {
            over = true;
        } else {
            under = true;
        }
    }
    return over && under;
}
vexel_bool aabb_intersects_segment(const vexel_aabb *p_self, const vexel_vector3 *p_from, const vexel_vector3 *p_to) {
    return BX(p_self).intersects_segment(V3(p_from), V3(p_to));
}
// Both ends of each axis belong to the box, so a box of size zero still holds its own position.
vexel_bool aabb_has_point(const vexel_aabb *p_self, const vexel_vector3 *p_point) {
    const AABB b = BX(p_self);
    const Vector3 p = V3(p_point);
    for (int i = 0; i < 3; i++) {
        if (p[i] < b.position[i] || p[i] > b.position[i] + b.size[i]) {
            return false;
        }
    }
    return true;
}
// Takes the low side on each axis where dir is positive and the high side otherwise, which gives
// the corner with the smallest dot product with dir. For a box from 0 to 2 on each axis, dir (1,
// 0, -1) gives (0, 2, 2); a zero component counts as not positive.
vexel_vector3 aabb_get_support(const vexel_aabb *p_self, const vexel_vector3 *p_dir) {
    const AABB b = BX(p_self);
    const Vector3 dir = V3(p_dir);
    Vector3 support;
    for (int i = 0; i < 3; i++) {
        support[i] = dir[i] > 0 ? b.position[i] : b.position[i] + b.size[i];
    }
    return out(support);
}
// Compares against the best axis so far, and strictly, so the lower index wins a tie: (2, 2, 2)
// gives 0 and (1, 3, 3) gives 1. The axis and index entries both go through here and therefore
// agree on ties. shortest_index works the same way.
int longest_index(const Vector3 &p_size) {
    int axis = 0;
    if (p_size.y > p_size[axis]) {
        axis = 1;
    }
    if (p_size.z > p_size[axis]) {
        axis = 2;
    }
    return axis;
}
int shortest_index(const Vector3 &p_size) {
    int axis = 0;
    if (p_size.y < p_size[axis]) {
        axis = 1;
    }
    if (p_size.z < p_size[axis]) {
        axis = 2;
    }
    return axis;
}
// Sets a single component and relies on Vector3() being zero in the others.
Vector3 unit(int p_axis) {
    Vector3 v;
    v[p_axis] = 1;
    return v;
}
vexel_vector3 aabb_get_longest_axis(const vexel_aabb *p_self) {
    return out(unit(longest_index(BX(p_self).size)));
}
vexel_int aabb_get_longest_axis_index(const vexel_aabb *p_self) {
    return longest_index(BX(p_self).size);
}
// Needs no axis index, because on a tie the tied sides have the same length. The value equals the
// side that longest_index picks.
vexel_real aabb_get_longest_axis_size(const vexel_aabb *p_self) {
    const Vector3 s = BX(p_self).size;
    return MAX(s.x, MAX(s.y, s.z));
}
vexel_vector3 aabb_get_shortest_axis(const vexel_aabb *p_self) {
    return out(unit(shortest_index(BX(p_self).size)));
}
vexel_int aabb_get_shortest_axis_index(const vexel_aabb *p_self) {
    return shortest_index(BX(p_self).size);
}
vexel_real aabb_get_shortest_axis_size(const vexel_aabb *p_self) {
    const Vector3 s = BX(p_self).size;
    return MIN(s.x, MIN(s.y, s.z));
}
vexel_aabb aabb_expand(const vexel_aabb *p_self, const vexel_vector3 *p_to) {
    return out(box_expanded(BX(p_self), V3(p_to)));
}
// The position moves by p_by and the size grows by twice as much, so all six sides move out
// equally: 0..2 grown by 1 becomes -1..3. A negative amount shrinks the box, and beyond half a
// side it makes that side negative.
vexel_aabb aabb_grow(const vexel_aabb *p_self, const vexel_real p_by) {
    const AABB b = BX(p_self);
    return out(AABB(b.position - Vector3(p_by, p_by, p_by), b.size + Vector3(p_by, p_by, p_by) * 2.0f));
}
vexel_vector3 aabb_get_endpoint(const vexel_aabb *p_self, const vexel_int p_idx) {
    // The cast lets one comparison catch both ends of the range: -1 becomes 4294967295 and fails
    // like 8 does. A bad index is reported and gives a default vector instead of reaching corner,
    // which looks only at the low three bits and would accept it silently.
    if ((uint32_t)p_idx > 7) {
        _err_print_error("get_endpoint", __FILE__, __LINE__, "Method failed. Returning: Vector3()");
        return out(Vector3());
    }
    return out(corner(BX(p_self), p_idx));
}
vexel_bool aabb_operator_equal(const vexel_aabb *p_self, const vexel_aabb *p_b) {
    const AABB a = BX(p_self), b = BX(p_b);
    return a.position == b.position && a.size == b.size;
}

// -- RID -----------------------------------------------------------------------------------------------

RID rid_in(const vexel_rid *p_rid) {
    return *VexelApiIn<RID>(p_rid);
}

// RID records are built with vexel_api_new and read with VexelApiIn, not with the byte copies that
// the math records use.
void rid_new(vexel_rid *r_dest) {
    vexel_api_new<RID>(r_dest);
}
vexel_int rid_get_id(const vexel_rid *p_self) {
    return (vexel_int)rid_in(p_self).get_id();
}
// An object that is not a Resource gives an empty RID rather than an error. The static_cast checks
// nothing, so p_from has to point to an engine Object for the cast_to after it to be meaningful.
void rid_new_resource(vexel_rid *r_dest, const vexel_object *p_from) {
    const Resource *resource = Object::cast_to<Resource>(static_cast<const Object *>(p_from));
    vexel_api_new<RID>(r_dest, resource ? resource->get_rid() : RID());
}
vexel_bool rid_operator_equal(const vexel_rid *p_self, const vexel_rid *p_b) {
    return rid_in(p_self) == rid_in(p_b);
}
vexel_bool rid_operator_less(const vexel_rid *p_self, const vexel_rid *p_b) {
    const RID b = rid_in(p_b);
    // Nothing orders before a null RID, so a null right side answers false before any ids are
    // compared. Two null RIDs are thus not less than each other, as an ordering requires.
    if (b.is_null()) {
        return false;
    }
    return rid_in(p_self).get_id() < b.get_id();
}

// -- Transform -----------------------------------------------------------------------------------------

Basis cofactor_inverse(const Basis &p_b) {
    // Inverse by cofactors: co0 to co2 belong to the first row, and the same three values give the
    // determinant in s. The results are laid out transposed, so they go down the first column. For
    // a diagonal of 2, 4, 5: co0 = 20, the determinant is 40, s = 0.025, and the first cell
    // becomes 0.5. The determinant must not be zero, since it is not checked here.
    const auto &e = p_b.elements;
    const float co0 = e[1][1] * e[2][2] - e[1][2] * e[2][1];
    const float co1 = e[1][2] * e[2][0] - e[1][0] * e[2][2];
    const float co2 = e[1][0] * e[2][1] - e[1][1] * e[2][0];
    const float s = 1.0f / (e[0][0] * co0 + e[0][1] * co1 + e[0][2] * co2);
    return Basis(co0 * s, (e[0][2] * e[2][1] - e[0][1] * e[2][2]) * s, (e[0][1] * e[1][2] - e[0][2] * e[1][1]) * s,
                 co1 * s, (e[0][0] * e[2][2] - e[0][2] * e[2][0]) * s, (e[0][2] * e[1][0] - e[0][0] * e[1][2]) * s,
                 co2 * s, (e[0][1] * e[2][0] - e[0][0] * e[2][1]) * s, (e[0][0] * e[1][1] - e[0][1] * e[1][0]) * s);
}
// Undoing v * basis + origin needs the inverse basis and the origin taken back through it, hence
// the xform of -origin. It uses the true inverse, so it also holds for scaled and skewed bases,
// where transform_inverse does not.
Transform affine_inverse(const Transform &p_t) {
    const Basis inverse = cofactor_inverse(p_t.basis);
    return Transform(inverse, inverse.xform(-p_t.origin));
}
// The origin comes off first and the basis is undone second, the reverse of the forward order.
// Swapping the two would push the origin through the basis.
Vector3 xform_inv(const Transform &p_t, const Vector3 &p_v) {
    return p_t.basis.xform_inv(p_v - p_t.origin);
}

void transform_new_axes_origin(vexel_transform *r_dest, const vexel_vector3 *p_x_axis, const vexel_vector3 *p_y_axis,
                               const vexel_vector3 *p_z_axis, const vexel_vector3 *p_origin) {
    const Vector3 x = V3(p_x_axis), y = V3(p_y_axis), z = V3(p_z_axis);
    // The axes become the columns of the basis, while the constructor takes its values row by row,
    // so the components are interleaved. An x axis of (1, 2, 3) puts 1, 2 and 3 at the start of
    // the three rows, and transforming (1, 0, 0) by the basis gives that axis back.
    vexel_math_store(r_dest, Transform(Basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z), V3(p_origin)));
}
void transform_new(vexel_transform *r_dest, const vexel_basis *p_basis, const vexel_vector3 *p_origin) {
    vexel_math_store(r_dest, Transform(B(p_basis), V3(p_origin)));
}
vexel_basis transform_get_basis(const vexel_transform *p_self) {
    return out(T3(p_self).basis);
}
void transform_set_basis(vexel_transform *p_self, const vexel_basis *p_basis) {
    vexel_math_set(p_self, &Transform::basis, B(p_basis));
}
vexel_vector3 transform_get_origin(const vexel_transform *p_self) {
    return out(T3(p_self).origin);
}
void transform_set_origin(vexel_transform *p_self, const vexel_vector3 *p_origin) {
    vexel_math_set(p_self, &Transform::origin, V3(p_origin));
}
vexel_string transform_as_string(const vexel_transform *p_self) {
    return text(String(T3(p_self)));
}
// Uses the transposed basis as its inverse, which is true only for axes of unit length at right
// angles. With a basis that scales by 2 the transposed one still scales by 2 rather than by 0.5;
// such transforms need transform_affine_inverse.
vexel_transform transform_inverse(const vexel_transform *p_self) {
    const Transform t = T3(p_self);
    const Basis transposed = t.basis.transposed();
    return out(Transform(transposed, transposed.xform(-t.origin)));
}
vexel_transform transform_affine_inverse(const vexel_transform *p_self) {
    return out(affine_inverse(T3(p_self)));
}
vexel_transform transform_orthonormalized(const vexel_transform *p_self) {
    Transform t = T3(p_self);
    t.basis.orthonormalize();
    return out(t);
}
// The rotation is applied after the transform, so the origin turns about the coordinate origin
// too. A transform away from the origin moves along an arc and does not spin in place.
vexel_transform transform_rotated(const vexel_transform *p_self, const vexel_vector3 *p_axis, const vexel_real p_phi) {
    const Transform t = T3(p_self);
    Basis r;
    r.set_axis_angle(V3(p_axis), p_phi);
    return out(Transform(r * t.basis, r.xform(t.origin)));
}
vexel_transform transform_scaled(const vexel_transform *p_self, const vexel_vector3 *p_scale) {
    Transform t = T3(p_self);
    const Vector3 s = V3(p_scale);
    for (int i = 0; i < 3; i++) {
        // Scaling row i scales the i-th component of each result, which puts the scale after the
        // transform. That is why the origin has to be scaled as well: origin (1, 2, 3) with scale
        // (2, 1, 1) becomes (2, 2, 3).
        t.basis.elements[i] *= s[i];
    }
    t.origin *= s;
    return out(t);
}
vexel_transform transform_translated(const vexel_transform *p_self, const vexel_vector3 *p_offset) {
    Transform t = T3(p_self);
    // The offset is taken along the transform's own axes. If the basis scales by 2, an offset of
    // (1, 0, 0) moves the origin by (2, 0, 0).
    t.origin += t.basis.xform(V3(p_offset));
    return out(t);
}
vexel_transform transform_looking_at(const vexel_transform *p_self, const vexel_vector3 *p_target,
                                     const vexel_vector3 *p_up) {
    Transform t = T3(p_self);
    // z points from the target back to the origin, so the negative z axis faces the target. Then x
    // comes from up and z, and y from z and x, which makes y fit even if up is not at a right
    // angle to z. Origin (0, 0, 5), target (0, 0, 0) and up (0, 1, 0) give the identity axes.
    const Vector3 z = normalized(t.origin - V3(p_target));
    const Vector3 x = normalized(V3(p_up).cross(z));
    const Vector3 y = normalized(z.cross(x));
    // The old basis is replaced as a whole, so its rotation and scale are lost; only the origin
    // stays. If the target equals the origin, or up is parallel to z, normalized returns zero
    // vectors and the matching columns are zero.
    t.basis = Basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    return out(t);
}
vexel_plane transform_xform_plane(const vexel_transform *p_self, const vexel_plane *p_plane) {
    const Transform t = T3(p_self);
    const Plane plane = P(p_plane);
    // A normal has to go through the inverse transposed basis; the plain basis would tilt it off
    // the plane under uneven scale. A point of the plane goes through the transform as usual, and
    // d is measured again from it. Scaling x by 2 with normal (1, 0, 0) and d = 3 gives normal
    // (0.5, 0, 0), normalized to (1, 0, 0), point (6, 0, 0) and d = 6.
    Basis m = t.basis;
    m.invert();
    m.transpose();
    const Vector3 normal = normalized(m.xform(plane.normal));
    const Vector3 point = t.basis.xform(plane.normal * plane.d) + t.origin;
    return out(Plane(normal, normal.dot(point)));
}
vexel_plane transform_xform_inv_plane(const vexel_transform *p_self, const vexel_plane *p_plane) {
    const Transform t = T3(p_self);
    const Plane plane = P(p_plane);
    const Transform inverse = affine_inverse(t);
    // This maps by the inverse transform, and the inverse transposed form of an inverse is simply
    // the transposed basis, so the normal needs no second inversion. The point does need the real
    // inverse. With x scaled by 2, the plane (1, 0, 0) with d = 6 returns to d = 3.
    const Vector3 normal = normalized(t.basis.transposed().xform(plane.normal));
    const Vector3 point = inverse.basis.xform(plane.normal * plane.d) + inverse.origin;
    return out(Plane(normal, normal.dot(point)));
}
void transform_new_identity(vexel_transform *r_dest) {
    vexel_math_store(r_dest, Transform());
}
vexel_bool transform_operator_equal(const vexel_transform *p_self, const vexel_transform *p_b) {
    const Transform a = T3(p_self), b = T3(p_b);
    return a.basis == b.basis && a.origin == b.origin;
}
// p_b is applied first and p_self second. The origin of b is therefore taken through a before a's
// own origin is added, and swapping the operands gives a different transform in general.
vexel_transform transform_operator_multiply(const vexel_transform *p_self, const vexel_transform *p_b) {
    const Transform a = T3(p_self), b = T3(p_b);
    return out(Transform(a.basis * b.basis, a.basis.xform(b.origin) + a.origin));
}
vexel_vector3 transform_xform_vector3(const vexel_transform *p_self, const vexel_vector3 *p_v) {
    const Transform t = T3(p_self);
    return out(t.basis.xform(V3(p_v)) + t.origin);
}
vexel_vector3 transform_xform_inv_vector3(const vexel_transform *p_self, const vexel_vector3 *p_v) {
    return out(xform_inv(T3(p_self), V3(p_v)));
}
vexel_aabb transform_xform_aabb(const vexel_transform *p_self, const vexel_aabb *p_v) {
    const Transform t = T3(p_self);
    const AABB box = BX(p_v);
    const Vector3 lo = box.position, hi = box.position + box.size;
    // Both bounds start at the origin, and each basis cell then adds its smaller product to min
    // and its larger one to max. This gives the bounds of the transformed box without visiting its
    // eight corners. A cell of -1 with lo = 1 and hi = 3 gives e = -1 and f = -3, so min takes -3
    // and max takes -1.
    Vector3 min = t.origin, max = t.origin;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            const float e = t.basis.elements[i][j] * lo[j];
            const float f = t.basis.elements[i][j] * hi[j];
            if (e < f) {
                min[i] += e;
                max[i] += f;
            } else {
                min[i] += f;
                max[i] += e;
            }
        }
    }
    return out(AABB(min, max - min));
}
vexel_aabb transform_xform_inv_aabb(const vexel_transform *p_self, const vexel_aabb *p_v) {
    const Transform t = T3(p_self);
    const AABB box = BX(p_v);
    const Vector3 p = box.position, s = box.size;
    const Vector3 corners[8] = {
        Vector3(p.x + s.x, p.y + s.y, p.z + s.z),
        Vector3(p.x + s.x, p.y + s.y, p.z),
        Vector3(p.x + s.x, p.y, p.z + s.z),
        Vector3(p.x + s.x, p.y, p.z),
        Vector3(p.x, p.y + s.y, p.z + s.z),
        Vector3(p.x, p.y + s.y, p.z),
        Vector3(p.x, p.y, p.z + s.z),
        Vector3(p.x, p.y, p.z),
    };
    // Starts as a box of size zero at the first mapped corner, not at a default box, which would
    // pull the coordinate origin into the bounds. The other seven corners then widen it.
    AABB result(xform_inv(t, corners[0]), Vector3());
    for (int i = 1; i < 8; i++) {
        result = box_expanded(result, xform_inv(t, corners[i]));
    }
    return out(result);
}
// The quaternion supplies only the basis; the origin is zero.
void transform_new_quat(vexel_transform *r_dest, const vexel_quat *p_quat) {
    Basis b;
    b.set_quat(vexel_math_in<Quat>(p_quat));
    vexel_math_store(r_dest, Transform(b, Vector3()));
}

// -- Transform2D ---------------------------------------------------------------------------------------

Vector2 basis_xform2(const Transform2D &p_t, const Vector2 &p_v) {
    // elements[0] and elements[1] are the x and y axes and elements[2] is the origin. Only the
    // axes are used here, which suits directions and sizes; xform2 adds the origin for points.
    return p_t.elements[0] * p_v.x + p_t.elements[1] * p_v.y;
}
Vector2 xform2(const Transform2D &p_t, const Vector2 &p_v) {
    return basis_xform2(p_t, p_v) + p_t.elements[2];
}
// Takes off the origin, then measures the rest along each axis, which inverts xform2 only for axes
// of unit length at right angles. With axes (0, 1) and (-1, 0) and origin (1, 0), the point (1, 2)
// leaves (0, 2) and gives (2, 0), which xform2 maps back to (1, 2).
Vector2 xform_inv2(const Transform2D &p_t, const Vector2 &p_v) {
    const Vector2 w = p_v - p_t.elements[2];
    return Vector2(p_t.elements[0].dot(w), p_t.elements[1].dot(w));
}
// p_b is applied first. Its axes are directions and go through the axes of a alone, while its
// origin is a point and takes a's origin too.
Transform2D multiply2(const Transform2D &p_a, const Transform2D &p_b) {
    return Transform2D(basis_xform2(p_a, p_b.elements[0]), basis_xform2(p_a, p_b.elements[1]),
                       xform2(p_a, p_b.elements[2]));
}
// l is the squared length, so the zero test comes before the root is taken. (3, 4) gives l = 25
// and then (0.6, 0.8); a zero vector is returned as it came.
Vector2 normalized2(const Vector2 &p_v) {
    const float l = p_v.x * p_v.x + p_v.y * p_v.y;
    return l == 0 ? p_v : p_v / std::sqrt(l);
}
Rect2 rect_expanded(const Rect2 &p_rect, const Vector2 &p_to) {
    return expanded(p_rect, p_to);
}

void transform2d_new(vexel_transform2d *r_dest, const vexel_real p_rot, const vexel_vector2 *p_pos) {
    // The angle is in radians. The y axis is the x axis turned by a quarter turn, so both have
    // unit length and transform2d_inverse applies to the result.
    const float c = std::cos(p_rot), s = std::sin(p_rot);
    vexel_math_store(r_dest, Transform2D(Vector2(c, s), Vector2(-s, c), V2(p_pos)));
}
void transform2d_new_axes_origin(vexel_transform2d *r_dest, const vexel_vector2 *p_x_axis,
                                 const vexel_vector2 *p_y_axis, const vexel_vector2 *p_origin) {
    vexel_math_store(r_dest, Transform2D(V2(p_x_axis), V2(p_y_axis), V2(p_origin)));
}
vexel_string transform2d_as_string(const vexel_transform2d *p_self) {
    return text(String(T2(p_self)));
}
vexel_transform2d transform2d_inverse(const vexel_transform2d *p_self) {
    Transform2D t = T2(p_self);
    // Swapping the two off-axis cells transposes the axes, which inverts them only if they have
    // unit length and are at right angles. It has to come before the next line, which takes the
    // negated origin through the already inverted axes.
    SWAP(t.elements[0].y, t.elements[1].x);
    t.elements[2] = basis_xform2(t, -t.elements[2]);
    return out(t);
}
vexel_transform2d transform2d_affine_inverse(const vexel_transform2d *p_self) {
    const Transform2D t = T2(p_self);
    const Vector2 x = t.elements[0], y = t.elements[1];
    // s is one over the determinant, which must not be zero. With axes (2, 0) and (0, 4) and
    // origin (6, 8) the determinant is 8 and s = 0.125, so the new axes are (0.5, 0) and (0,
    // 0.25). The origin is filled in afterwards because it needs those axes, and becomes (-3, -2).
    const float s = 1.0f / (x.x * y.y - x.y * y.x);
    Transform2D r(Vector2(y.y * s, -x.y * s), Vector2(-y.x * s, x.x * s), Vector2());
    r.elements[2] = basis_xform2(r, -t.elements[2]);
    return out(r);
}
vexel_real transform2d_get_rotation(const vexel_transform2d *p_self) {
    const Transform2D t = T2(p_self);
    // Only the x axis is looked at, so skew or a mirrored y axis does not affect the angle. The
    // result lies between -pi and pi.
    return std::atan2(t.elements[0].y, t.elements[0].x);
}
vexel_vector2 transform2d_get_origin(const vexel_transform2d *p_self) {
    return out(T2(p_self).elements[2]);
}
// Lengths alone cannot show a mirrored transform, so a negative determinant is reported as a
// negative y scale, and x is never negative. Axes (2, 0) and (0, -3) have determinant -6 and give
// (2, -3).
vexel_vector2 transform2d_get_scale(const vexel_transform2d *p_self) {
    const Transform2D t = T2(p_self);
    const Vector2 x = t.elements[0], y = t.elements[1];
    const float det = x.x * y.y - x.y * y.x;
    return out(Vector2(x.length(), y.length() * (det < 0 ? -1.0f : 1.0f)));
}
vexel_transform2d transform2d_orthonormalized(const vexel_transform2d *p_self) {
    Transform2D t = T2(p_self);
    const Vector2 x = normalized2(t.elements[0]);
    // The part of y that lies along x is removed before y is normalized, so x has to be finished
    // first. Axes (2, 0) and (1, 1) become (1, 0) and (0, 1). The direction of x is kept, and with
    // it the value of transform2d_get_rotation.
    const Vector2 y = normalized2(t.elements[1] - x * x.dot(t.elements[1]));
    t.elements[0] = x;
    t.elements[1] = y;
    return out(t);
}
vexel_transform2d transform2d_rotated(const vexel_transform2d *p_self, const vexel_real p_phi) {
    const float c = std::cos(p_phi), s = std::sin(p_phi);
    // The rotation stands on the left and so acts after the transform: the origin is turned about
    // (0, 0) as well, as in transform_rotated.
    return out(multiply2(Transform2D(Vector2(c, s), Vector2(-s, c), Vector2()), T2(p_self)));
}
vexel_transform2d transform2d_scaled(const vexel_transform2d *p_self, const vexel_vector2 *p_scale) {
    Transform2D t = T2(p_self);
    const Vector2 s = V2(p_scale);
    // The loop includes elements[2], so the origin is scaled along with the axes, as in
    // transform_scaled.
    for (int i = 0; i < 3; i++) {
        t.elements[i] *= s;
    }
    return out(t);
}
vexel_transform2d transform2d_translated(const vexel_transform2d *p_self, const vexel_vector2 *p_offset) {
    Transform2D t = T2(p_self);
    // The offset follows the transform's own axes: with an x axis of (0, 2), an offset of (1, 0)
    // moves the origin by (0, 2).
    t.elements[2] += basis_xform2(t, V2(p_offset));
    return out(t);
}
vexel_vector2 transform2d_xform_vector2(const vexel_transform2d *p_self, const vexel_vector2 *p_v) {
    return out(xform2(T2(p_self), V2(p_v)));
}
vexel_vector2 transform2d_xform_inv_vector2(const vexel_transform2d *p_self, const vexel_vector2 *p_v) {
    return out(xform_inv2(T2(p_self), V2(p_v)));
}
vexel_vector2 transform2d_basis_xform_vector2(const vexel_transform2d *p_self, const vexel_vector2 *p_v) {
    return out(basis_xform2(T2(p_self), V2(p_v)));
}
// Like xform_inv2 but without taking off the origin, so it fits directions rather than points. It
// has the same need for unit axes at right angles.
vexel_vector2 transform2d_basis_xform_inv_vector2(const vexel_transform2d *p_self, const vexel_vector2 *p_v) {
    const Transform2D t = T2(p_self);
    const Vector2 v = V2(p_v);
    return out(Vector2(t.elements[0].dot(v), t.elements[1].dot(v)));
}
vexel_transform2d transform2d_interpolate_with(const vexel_transform2d *p_self, const vexel_transform2d *p_m,
                                               const vexel_real p_c) {
    return out(T2(p_self).interpolate_with(T2(p_m), p_c));
}
vexel_bool transform2d_operator_equal(const vexel_transform2d *p_self, const vexel_transform2d *p_b) {
    const Transform2D a = T2(p_self), b = T2(p_b);
    return a.elements[0] == b.elements[0] && a.elements[1] == b.elements[1] && a.elements[2] == b.elements[2];
}
vexel_transform2d transform2d_operator_multiply(const vexel_transform2d *p_self, const vexel_transform2d *p_b) {
    return out(multiply2(T2(p_self), T2(p_b)));
}
void transform2d_new_identity(vexel_transform2d *r_dest) {
    vexel_math_store(r_dest, Transform2D());
}
vexel_rect2 transform2d_xform_rect2(const vexel_transform2d *p_self, const vexel_rect2 *p_v) {
    const Transform2D t = T2(p_self);
    const Rect2 rect = RC(p_v);
    // The two sides are mapped as directions and the position as a point; the other three corners
    // then follow by addition. With axes (0, 1) and (-1, 0), position (0, 0) and size (2, 1), the
    // sides become (0, 2) and (-1, 0), and the bounds are position (-1, 0) and size (1, 2).
    const Vector2 x = t.elements[0] * rect.size.x, y = t.elements[1] * rect.size.y;
    const Vector2 p = xform2(t, rect.position);
    Rect2 result(p, Vector2());
    result = rect_expanded(result, p + x);
    result = rect_expanded(result, p + y);
    result = rect_expanded(result, p + x + y);
    return out(result);
}
vexel_rect2 transform2d_xform_inv_rect2(const vexel_transform2d *p_self, const vexel_rect2 *p_v) {
    const Transform2D t = T2(p_self);
    const Rect2 r = RC(p_v);
    const Vector2 corners[4] = {
        r.position,
        Vector2(r.position.x, r.position.y + r.size.y),
        Vector2(r.position.x + r.size.x, r.position.y + r.size.y),
        Vector2(r.position.x + r.size.x, r.position.y),
    };
    // The bounds begin at a mapped corner with size zero, so that only real corners count. As the
    // corners go through xform_inv2, the result is the true inverse only for unit axes at right
    // angles.
    Rect2 result(xform_inv2(t, corners[0]), Vector2());
    for (int i = 1; i < 4; i++) {
        result = rect_expanded(result, xform_inv2(t, corners[i]));
    }
    return out(result);
}

} // namespace

// Builds the member name by putting vexel_ before the function name, so a function here has to be
// named exactly like its table member without that prefix. A wrong name or signature then fails to
// compile instead of filling the wrong entry.
#define FILL(m_record, m_name) m_record.vexel_##m_name = m_name

// Writes the function addresses into the caller's tables through references. Members not named
// here are left as they were, so a new entry needs both its function above and its own FILL line.
void vexel_api_fill_math_3d(VexelApiTables &r_tables) {
    vexel_core_api &c = r_tables.core_1_0;
    FILL(c, plane_new_reals);
    FILL(c, plane_new_points);
    FILL(c, plane_new_normal);
    FILL(c, plane_as_string);
    FILL(c, plane_normalized);
    FILL(c, plane_center);
    c.vexel_plane_get_any_point = plane_center; // the same point
    FILL(c, plane_is_point_over);
    FILL(c, plane_distance_to);
    FILL(c, plane_has_point);
    FILL(c, plane_project);
    FILL(c, plane_intersect_3);
    FILL(c, plane_intersects_ray);
    FILL(c, plane_intersects_segment);
    FILL(c, plane_operator_negate);
    FILL(c, plane_operator_equal);
    FILL(c, plane_set_normal);
    FILL(c, plane_get_normal);
    FILL(c, plane_get_d);
    FILL(c, plane_set_d);
    FILL(c, rect2_new_position_size);
    FILL(c, rect2_new);
    FILL(c, rect2_as_string);
    FILL(c, rect2_get_area);
    FILL(c, rect2_intersects);
    FILL(c, rect2_encloses);
    FILL(c, rect2_has_no_area);
    FILL(c, rect2_clip);
    FILL(c, rect2_merge);
    FILL(c, rect2_has_point);
    FILL(c, rect2_grow);
    FILL(c, rect2_expand);
    FILL(c, rect2_operator_equal);
    FILL(c, rect2_get_position);
    FILL(c, rect2_get_size);
    FILL(c, rect2_set_position);
    FILL(c, rect2_set_size);
    FILL(c, aabb_new);
    FILL(c, aabb_get_position);
    FILL(c, aabb_set_position);
    FILL(c, aabb_get_size);
    FILL(c, aabb_set_size);
    FILL(c, aabb_as_string);
    FILL(c, aabb_get_area);
    FILL(c, aabb_has_no_area);
    FILL(c, aabb_has_no_surface);
    FILL(c, aabb_intersects);
    FILL(c, aabb_encloses);
    FILL(c, aabb_merge);
    FILL(c, aabb_intersection);
    FILL(c, aabb_intersects_plane);
    FILL(c, aabb_intersects_segment);
    FILL(c, aabb_has_point);
    FILL(c, aabb_get_support);
    FILL(c, aabb_get_longest_axis);
    FILL(c, aabb_get_longest_axis_index);
    FILL(c, aabb_get_longest_axis_size);
    FILL(c, aabb_get_shortest_axis);
    FILL(c, aabb_get_shortest_axis_index);
    FILL(c, aabb_get_shortest_axis_size);
    FILL(c, aabb_expand);
    FILL(c, aabb_grow);
    FILL(c, aabb_get_endpoint);
    FILL(c, aabb_operator_equal);
    FILL(c, rid_new);
    FILL(c, rid_get_id);
    FILL(c, rid_new_resource);
    FILL(c, rid_operator_equal);
    FILL(c, rid_operator_less);
    FILL(c, transform_new_axes_origin);
    FILL(c, transform_new);
    FILL(c, transform_get_basis);
    FILL(c, transform_set_basis);
    FILL(c, transform_get_origin);
    FILL(c, transform_set_origin);
    FILL(c, transform_as_string);
    FILL(c, transform_inverse);
    FILL(c, transform_affine_inverse);
    FILL(c, transform_orthonormalized);
    FILL(c, transform_rotated);
    FILL(c, transform_scaled);
    FILL(c, transform_translated);
    FILL(c, transform_looking_at);
    FILL(c, transform_xform_plane);
    FILL(c, transform_xform_inv_plane);
    FILL(c, transform_new_identity);
    FILL(c, transform_operator_equal);
    FILL(c, transform_operator_multiply);
    FILL(c, transform_xform_vector3);
    FILL(c, transform_xform_inv_vector3);
    FILL(c, transform_xform_aabb);
    FILL(c, transform_xform_inv_aabb);
    FILL(c, transform2d_new);
    FILL(c, transform2d_new_axes_origin);
    FILL(c, transform2d_as_string);
    FILL(c, transform2d_inverse);
    FILL(c, transform2d_affine_inverse);
    FILL(c, transform2d_get_rotation);
    FILL(c, transform2d_get_origin);
    FILL(c, transform2d_get_scale);
    FILL(c, transform2d_orthonormalized);
    FILL(c, transform2d_rotated);
    FILL(c, transform2d_scaled);
    FILL(c, transform2d_translated);
    FILL(c, transform2d_xform_vector2);
    FILL(c, transform2d_xform_inv_vector2);
    FILL(c, transform2d_basis_xform_vector2);
    FILL(c, transform2d_basis_xform_inv_vector2);
    FILL(c, transform2d_interpolate_with);
    FILL(c, transform2d_operator_equal);
    FILL(c, transform2d_operator_multiply);
    FILL(c, transform2d_new_identity);
    FILL(c, transform2d_xform_rect2);
    FILL(c, transform2d_xform_inv_rect2);

    // Entries of the 1.1 table are members of a separate struct, so they need this second
    // reference; using c for them would not compile unless the core 1.0 struct had members of the
    // same names.
    vexel_core_1_1_api &c11 = r_tables.core_1_1;
    FILL(c11, rect2_grow_individual);
    FILL(c11, rect2_grow_margin);
    FILL(c11, rect2_abs);
    FILL(c11, transform_new_quat);
}
