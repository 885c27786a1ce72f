/*
 * Collision shapes for the physics server, each turning the Variant given to set_data into
 * geometry in its own local space and answering projection, support, closest-point, segment and
 * inertia queries on it. A change of data ends in configure, which stores the local bounding box
 * and tells the registered owners, so queries that read the box depend on configure having run.
 * Support queries return a face, an edge or a point, depending on how the direction lies to the
 * shape and how much room the caller has. The triangle mesh and the height map reduce their
 * detailed queries to one triangle at a time, loaded into a reused FaceShapeSW; the mesh finds its
 * triangles through a tree of boxes, the height map by walking its grid. The motion shape wraps
 * another shape and widens its answers by a displacement.
 */
#include "servers/physics/shape_sw.h"

#include <algorithm>
#include <cstring>

#include "core/image.h"
#include "core/math/face3.h"
#include "core/math/quick_hull.h"
#include "core/variant/dictionary.h"

// -- helpers -----------------------------------------------------------------------------------------

bool vector_is_finite(const Vector3 &p_vector) {
    return Math::is_finite(p_vector.x) && Math::is_finite(p_vector.y) && Math::is_finite(p_vector.z);
}

// Projects the point on the line through p_a and p_b and clamps the result to the segment. For
// point (3, 1, 0) and a segment from (0, 0, 0) to (2, 0, 0), t is 6 / 4 = 1.5, clamped to 1, so
// the answer is p_b.
Vector3 closest_point_on_segment(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b) {
    const Vector3 d = p_b - p_a;
    const float l2 = d.length_squared();
    // A segment shorter than about 1e-10 counts as a point; dividing by its squared length would
    // give an infinite or NaN t.
    if (l2 < 1e-20f) {
        return p_a;
    }
    const float t = CLAMP((p_point - p_a).dot(d) / l2, 0.0f, 1.0f);
    return p_a + d * t;
}

// Finds s and t in 0..1 for the nearest pair p_a0 + d1 * s and p_b0 + d2 * t. s is solved for the
// infinite lines and clamped, t follows from s, and if t has to be clamped s is solved again. With
// (0,0,0)-(2,0,0) and (3,1,0)-(3,3,0), s = 24 / 16 clamps to 1, t = -0.5 clamps to 0, s is again
// 1, and the pair is (2,0,0) and (3,1,0).
void closest_points_between_segments(const Vector3 &p_a0, const Vector3 &p_a1, const Vector3 &p_b0,
                                     const Vector3 &p_b1, Vector3 &r_a, Vector3 &r_b) {
    const Vector3 d1 = p_a1 - p_a0;
    const Vector3 d2 = p_b1 - p_b0;
    const Vector3 r = p_a0 - p_b0;
    const float a = d1.dot(d1);
    const float e = d2.dot(d2);
    const float f = d2.dot(r);
    float s = 0.0f;
    float t = 0.0f;
    // Both segments are points, so neither a nor e can be divided by.
    if (a <= 1e-20f && e <= 1e-20f) {
        r_a = p_a0;
        r_b = p_b0;
        return;
    }
    // Only the first segment is a point: s stays 0 and the second segment is searched for the
    // point nearest to p_a0.
    if (a <= 1e-20f) {
        t = CLAMP(f / e, 0.0f, 1.0f);
    } else {
        const float c = d1.dot(r);
        if (e <= 1e-20f) {
            s = CLAMP(-c / a, 0.0f, 1.0f);
        } else {
            const float b = d1.dot(d2);
            const float denom = a * e - b * b;
            // The denominator goes to zero for parallel segments, where many pairs are equally
            // near; s = 0 picks one and the next line finds the t that goes with it.
            s = denom > 1e-20f ? CLAMP((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                // With t fixed at 0 the earlier s no longer fits; this is the point of the first
                // segment nearest to p_b0. The branch below does the same for p_b1.
                s = CLAMP(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = CLAMP((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    r_a = p_a0 + d1 * s;
    r_b = p_b0 + d2 * t;
}

// -- ShapeSW -----------------------------------------------------------------------------------------

void ShapeSW::configure(const AABB &p_aabb) {
    // The box is stored before the owners are called, so an owner that reads it from
    // _shape_changed gets the new one.
    aabb = p_aabb;
    configured = true;
    // The loop asks the element for its successor after the call, so _shape_changed must not
    // remove its own owner from this map.
    for (Map<ShapeOwnerSW *, int>::Element *e = owners.front(); e; e = e->next()) {
        e->key()->_shape_changed();
    }
}

// Default for shapes that only provide get_supports: asks for a single point and gives the zero
// vector if none comes back. A shape whose get_supports calls get_support must override this
// method, or the two would call each other without end.
Vector3 ShapeSW::get_support(const Vector3 &p_normal) const {
    Vector3 support;
    int amount = 0;
    SupportKind kind;
    get_supports(p_normal, 1, &support, amount, kind);
    return amount ? support : Vector3();
}

// Owners are counted, because one owner may use the same shape more than once. Two add_owner calls
// leave a count of 2 and need two remove_owner calls, while configure still notifies that owner
// once per change.
void ShapeSW::add_owner(ShapeOwnerSW *p_owner) {
    Map<ShapeOwnerSW *, int>::Element *e = owners.find(p_owner);
    if (e) {
        e->get()++;
    } else {
        owners[p_owner] = 1;
    }
}

void ShapeSW::remove_owner(ShapeOwnerSW *p_owner) {
    Map<ShapeOwnerSW *, int>::Element *e = owners.find(p_owner);
    // Removing an owner that was never added is reported and changes nothing.
    ERR_FAIL_COND(!e);
    e->get()--;
    // The entry has to go when the count reaches zero; otherwise configure would keep calling the
    // owner and the destructor's check would report it.
    if (e->get() == 0) {
        owners.erase(e);
    }
}

ShapeSW::~ShapeSW() {
    // Owners must have let go of the shape before it is destroyed; the check reports those left
    // over but does not detach them.
    ERR_FAIL_COND(owners.size());
}

// -- Plane -------------------------------------------------------------------------------------------

float PlaneShapeSW::get_volume() const {
    // The plane is treated as the whole half-space behind it, as intersect_point shows, so its
    // volume has no bound.
    return Math_INF;
}

void PlaneShapeSW::project_range(const Vector3 &, const Transform &, float &r_min, float &r_max) const {
    // The interval is the same for any direction and transform, wide enough to overlap whatever
    // lies within 1e7 of the origin. Real separation from a plane therefore can't be read from
    // this method.
    r_min = -1e7f;
    r_max = 1e7f;
}

Vector3 PlaneShapeSW::get_support(const Vector3 &p_normal) const {
    // An unbounded shape has no farthest point, so one very far along the direction is returned.
    // With a unit normal its squared length is about 1e30, which still fits a float.
    return p_normal * 1e15f;
}

Vector3 PlaneShapeSW::get_closest_point_to(const Vector3 &p_point) const {
    const float distance = plane.normal.dot(p_point) - plane.d;
    // Points behind or on the plane belong to the shape and come back unchanged; those in front
    // are dropped along the normal, which must have unit length.
    return distance > 0.0f ? p_point - plane.normal * distance : p_point;
}

// Solves for the crossing as a fraction of the segment, measured from p_begin. With normal (0, 1,
// 0), d = 0, a begin at y = 3 and an end at y = -1, den is 4, dist is 0.75 and the hit is at y = 3
// - 4 * 0.75 = 0.
bool PlaneShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                     Vector3 &r_normal) const {
    const Vector3 segment = p_begin - p_end;
    const float den = plane.normal.dot(segment);
    // The segment runs along the plane, or hardly changes its distance to it; it counts as a miss
    // even when it lies in the plane.
    if (Math::abs(den) < 1e-5f) {
        return false;
    }
    const float dist = (plane.normal.dot(p_begin) - plane.d) / den;
    // The small slack at both ends keeps a segment that just touches the plane from being lost to
    // rounding.
    if (dist < -1e-5f || dist > 1.00001f) {
        return false;
    }
    r_point = p_begin - segment * dist;
    // The plane's own normal is reported whichever side the segment comes from.
    r_normal = plane.normal;
    return true;
}

bool PlaneShapeSW::intersect_point(const Vector3 &p_point) const {
    return plane.normal.dot(p_point) - plane.d < 0.0f;
}

void PlaneShapeSW::set_data(const Variant &p_data) {
    // Data of another type gives a default plane instead of an error.
    plane = p_data.get_type() == Variant::PLANE ? (Plane)p_data : Plane();
    // A plane has no finite bounds, so its box is a fixed cube from -10000 to 10000 on each axis,
    // whatever the plane's position or tilt.
    configure(AABB(Vector3(-1e4f, -1e4f, -1e4f), Vector3(2e4f, 2e4f, 2e4f)));
}

// -- Ray ---------------------------------------------------------------------------------------------

Vector3 RayShapeSW::get_support(const Vector3 &p_normal) const {
    // The ray runs from the local origin to (0, 0, length), so one of its two ends is the farthest
    // point; a direction level with or against Z gives the origin.
    return p_normal.z > 0.0f ? Vector3(0, 0, length) : Vector3();
}

void RayShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                              SupportKind &r_type) const {
    // With the direction almost at right angles to the ray, both ends are about equally far and
    // the whole ray is reported as an edge, provided the caller has room for two points.
    if (Math::abs((double)p_normal.z) < SUPPORT_EDGE_THRESHOLD && p_max >= 2) {
        r_amount = 2;
        r_type = SUPPORT_EDGE;
        r_supports[0] = Vector3();
        r_supports[1] = Vector3(0, 0, length);
        return;
    }
    r_amount = 1;
    r_type = SUPPORT_POINT;
    r_supports[0] = get_support(p_normal);
}

Vector3 RayShapeSW::get_closest_point_to(const Vector3 &p_point) const {
    return closest_point_on_segment(p_point, Vector3(), Vector3(0, 0, length));
}

void RayShapeSW::set_data(const Variant &p_data) {
    Dictionary d = p_data;
    slips_on_slope = d["slips_on_slope"];
    length = d["length"];
    // The ray itself has no thickness; 0.1 in X and Y keeps the box from being flat on those axes.
    configure(AABB(Vector3(), Vector3(0.1f, 0.1f, length)));
}

Variant RayShapeSW::get_data() const {
    Dictionary d;
    d["length"] = length;
    d["slips_on_slope"] = slips_on_slope;
    return d;
}

// -- Sphere ------------------------------------------------------------------------------------------

float SphereShapeSW::get_volume() const {
    return (float)(4.0 / 3.0 * Math_PI * (double)radius * radius * radius);
}

// The interval is the projected centre plus and minus the radius, which is multiplied by the
// length of the normal after xform_inv so that a scaled basis changes the width. For a pure
// rotation and a unit normal that length is 1.
void SphereShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                                  float &r_max) const {
    const float c = p_normal.dot(p_transform.origin);
    const float s = p_transform.basis.xform_inv(p_normal).length();
    r_min = c - radius * s;
    r_max = c + radius * s;
}

void SphereShapeSW::get_supports(const Vector3 &p_normal, int, Vector3 *r_supports, int &r_amount,
                                 SupportKind &r_type) const {
    // The normal is not normalized here, so it must have unit length for the point to lie on the
    // surface.
    r_supports[0] = p_normal * radius;
    r_amount = 1;
    r_type = SUPPORT_POINT;
}

Vector3 SphereShapeSW::get_closest_point_to(const Vector3 &p_point) const {
    const float l = p_point.length();
    // Points inside come back unchanged. The test for l > 0 prevents a division by zero when both
    // the radius and the distance are zero.
    return l >= radius && l > 0.0f ? p_point / l * radius : p_point;
}

// Finds the point of the line nearest to the centre, then steps back half the chord to the entry
// point. For radius 1 and a segment from (-5, 0.6, 0) to (5, 0.6, 0), t is 5, dist is 0.6, w is
// 0.64, t becomes 5 - 0.8 = 4.2 and the hit is (-0.8, 0.6, 0).
bool SphereShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                      Vector3 &r_normal) const {
    const float len = (p_end - p_begin).length();
    if (len < 1e-5f) {
        return false;
    }
    const Vector3 dir = (p_end - p_begin) / len;
    // dir has unit length, so t is a distance from p_begin and not a fraction; it is compared with
    // len below.
    float t = -p_begin.dot(dir);
    const Vector3 nearest = p_begin + dir * t;
    const float dist = nearest.length();
    if (dist >= radius) {
        return false;
    }
    const float w = radius * radius - dist * dist;
    // When the line only grazes the sphere the half chord is negligible, and the nearest point
    // itself is taken as the hit.
    if (w >= 1e-5f) {
        t -= Math::sqrt(w);
    }
    // Only the entry point is considered. A segment that starts well inside the sphere has it
    // behind p_begin, gets a negative t and reports no hit.
    if (t < 0.0f || t > len) {
        return false;
    }
    r_point = p_begin + dir * t;
    const float l = r_point.length();
    r_normal = l > 0.0f ? r_point / l : Vector3();
    return true;
}

Vector3 SphereShapeSW::get_moment_of_inertia(float p_mass) const {
    // A solid sphere has 2/5 of mass times radius squared about any axis through its centre, hence
    // three equal values.
    const float s = (float)(0.4 * p_mass * (double)radius * radius);
    return Vector3(s, s, s);
}

void SphereShapeSW::set_data(const Variant &p_data) {
    radius = p_data;
    configure(AABB(Vector3(-radius, -radius, -radius), Vector3(radius, radius, radius) * 2.0f));
}

// -- Box ---------------------------------------------------------------------------------------------

void BoxShapeSW::project_box(const Vector3 &p_half, const Vector3 &p_normal, const Transform &p_transform,
                             float &r_min, float &r_max) {
    const Vector3 local = p_transform.basis.xform_inv(p_normal);
    const float c = p_normal.dot(p_transform.origin);
    // The farthest corner contributes half extent times absolute normal component on each axis, so
    // the eight corners need not be visited. With half extents (1, 2, 3), no rotation, origin (0,
    // 5, 0) and normal (0, 1, 0), c is 5, e is 2 and the range is 3 to 7.
    const float e = Math::abs(local.x) * p_half.x + Math::abs(local.y) * p_half.y + Math::abs(local.z) * p_half.z;
    r_min = c - e;
    r_max = c + e;
}

void BoxShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                               float &r_max) const {
    project_box(half_extents, p_normal, p_transform, r_min, r_max);
}

Vector3 BoxShapeSW::get_support(const Vector3 &p_normal) const {
    // A zero component counts as positive, so a corner is returned for any direction, the zero
    // vector included.
    return Vector3(p_normal.x < 0 ? -half_extents.x : half_extents.x, p_normal.y < 0 ? -half_extents.y : half_extents.y,
                   p_normal.z < 0 ? -half_extents.z : half_extents.z);
}

// Tries a face first, then an edge, then a corner. Each step also needs room in r_supports, so a
// caller with p_max of 1 always gets a corner, and one with 2 or 3 gets at most an edge.
void BoxShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                              SupportKind &r_type) const {
    // Indexed by side, corner, and then 0 for axis j or 1 for axis k. The two rows run in opposite
    // directions, so the corners turn the same way as seen from outside on either side of the box.
    static const int face_signs[2][4][2] = {
            {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}}, // n_i >= 0: (j, k) signs, counter-clockwise seen from outside
            {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}},
    };
    for (int i = 0; i < 3 && p_max >= 4; i++) {
        if (Math::abs((double)p_normal[i]) <= SUPPORT_FACE_THRESHOLD) {
            continue;
        }
        // The other two axes in cyclic order. For half extents (1, 2, 3) and normal (0, -1, 0), i
        // is 1, j is Z and k is X, and the first corner comes out as (-1, -2, -3).
        const int j = (i + 1) % 3;
        const int k = (i + 2) % 3;
        const bool negative = p_normal[i] < 0;
        for (int p = 0; p < 4; p++) {
            Vector3 point;
            point[i] = negative ? -half_extents[i] : half_extents[i];
            point[j] = face_signs[negative][p][0] * half_extents[j];
            point[k] = face_signs[negative][p][1] * half_extents[k];
            r_supports[p] = point;
        }
        r_amount = 4;
        r_type = SUPPORT_FACE;
        return;
    }
    for (int i = 0; i < 3 && p_max >= 2; i++) {
        // A box edge parallel to axis i is the support when the direction is nearly at right
        // angles to that axis. If that is Z, with positive X and Y components and half extents (1,
        // 2, 3), the ends are (1, 2, 3) and (1, 2, -3).
        if (Math::abs((double)p_normal[i]) >= SUPPORT_EDGE_THRESHOLD) {
            continue;
        }
        const int j = (i + 1) % 3;
        const int k = (i + 2) % 3;
        Vector3 point;
        point[j] = p_normal[j] < 0 ? -half_extents[j] : half_extents[j];
        point[k] = p_normal[k] < 0 ? -half_extents[k] : half_extents[k];
        point[i] = half_extents[i];
        r_supports[0] = point;
        point[i] = -half_extents[i];
        r_supports[1] = point;
        r_amount = 2;
        r_type = SUPPORT_EDGE;
        return;
    }
    r_supports[0] = get_support(p_normal);
    r_amount = 1;
    r_type = SUPPORT_POINT;
}

Vector3 BoxShapeSW::get_closest_point_to(const Vector3 &p_point) const {
    Vector3 result;
    for (int i = 0; i < 3; i++) {
        // Clamping each axis on its own gives the nearest point of a box; a point inside is
        // returned as it is.
        result[i] = CLAMP(p_point[i], -half_extents[i], half_extents[i]);
    }
    return result;
}

bool BoxShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                   Vector3 &r_normal) const {
    const AABB box(-half_extents, half_extents * 2.0f);
    return box.intersects_segment(p_begin, p_end, &r_point, &r_normal);
}

bool BoxShapeSW::intersect_point(const Vector3 &p_point) const {
    // The comparisons are strict, so a point on the surface counts as outside, and a box with a
    // zero extent contains no point.
    return Math::abs(p_point.x) < half_extents.x && Math::abs(p_point.y) < half_extents.y &&
           Math::abs(p_point.z) < half_extents.z;
}

Vector3 BoxShapeSW::get_moment_of_inertia(float p_mass) const {
    // Dividing by 3 instead of 12 goes with half extents instead of full sizes. Mass 3 and half
    // extents (1, 2, 3) give (4 + 9, 1 + 9, 1 + 4) = (13, 10, 5).
    const float m3 = (float)((double)p_mass / 3.0);
    const Vector3 &h = half_extents;
    return Vector3(m3 * (h.y * h.y + h.z * h.z), m3 * (h.x * h.x + h.z * h.z), m3 * (h.x * h.x + h.y * h.y));
}

void BoxShapeSW::set_data(const Variant &p_data) {
    // Taking absolute values keeps a negative extent from turning the box inside out, which would
    // break the clamps and comparisons above.
    half_extents = ((Vector3)p_data).abs();
    configure(AABB(-half_extents, half_extents * 2.0f));
}

// -- Capsule -----------------------------------------------------------------------------------------

float CapsuleShapeSW::get_volume() const {
    // The sum of a full sphere and a cylinder, because height covers only the straight part
    // between the cap centres. Radius 1 and height 2 give pi * (4/3 + 2), about 10.47.
    return (float)(Math_PI * (double)radius * radius * (4.0 / 3.0 * radius + height));
}

void CapsuleShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                                   float &r_max) const {
    // The capsule is a sphere swept along its Z axis, so half its interval is the projection of
    // half the axis plus the radius, scaled in the same way as for the sphere.
    const Vector3 axis = p_transform.basis.get_axis(2) * (height * 0.5f);
    const float c = p_normal.dot(p_transform.origin);
    const float e = Math::abs(p_normal.dot(axis)) + radius * p_transform.basis.xform_inv(p_normal).length();
    r_min = c - e;
    r_max = c + e;
}

Vector3 CapsuleShapeSW::get_support(const Vector3 &p_normal) const {
    const float l = p_normal.length();
    // The normal is normalized because the radius has to be added at full length. A zero normal is
    // taken as +Z and gives the tip of the upper cap.
    const Vector3 n = l > 0.0f ? p_normal / l : Vector3(0, 0, 1);
    return n * radius + Vector3(0, 0, n.z < 0 ? -height * 0.5f : height * 0.5f);
}

void CapsuleShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                                  SupportKind &r_type) const {
    // For a direction nearly square to the axis, the support is the line along the side, reported
    // by its two ends.
    if (p_max >= 2 && Math::abs((double)p_normal.z) < SUPPORT_EDGE_THRESHOLD) {
        const float l = p_normal.length();
        const Vector3 n = l > 0.0f ? p_normal / l : Vector3(1, 0, 0);
        r_supports[0] = n * radius + Vector3(0, 0, height * 0.5f);
        r_supports[1] = n * radius - Vector3(0, 0, height * 0.5f);
        r_amount = 2;
        r_type = SUPPORT_EDGE;
        return;
    }
    r_supports[0] = get_support(p_normal);
    r_amount = 1;
    r_type = SUPPORT_POINT;
}

Vector3 CapsuleShapeSW::get_closest_point_to(const Vector3 &p_point) const {
    // The surface is the set of points at one radius from the axis segment, so the nearest axis
    // point decides both whether p_point is outside and where it is moved to.
    const Vector3 on_axis = closest_point_on_segment(p_point, Vector3(0, 0, -height * 0.5f), Vector3(0, 0, height * 0.5f));
    const Vector3 d = p_point - on_axis;
    const float l = d.length();
    return l > radius ? on_axis + d / l * radius : p_point;
}

bool CapsuleShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                       Vector3 &r_normal) const {
    // Marched by the nearest of the two caps and the side, each tested as its own solid.
    bool found = false;
    // Holds the distance from p_begin to the nearest hit so far, so that the two caps and the side
    // can be compared whatever order they are tested in.
    float best = 1e20f;
    const Vector3 caps[2] = {Vector3(0, 0, height * 0.5f), Vector3(0, 0, -height * 0.5f)};
    SphereShapeSW sphere;
    sphere.set_data(radius);
    for (const Vector3 &cap : caps) {
        Vector3 point, normal;
        // The sphere test works about the origin, so the segment is moved by the cap's centre and
        // the hit is moved back. The normal is a direction and needs no shift.
        if (sphere.intersect_segment(p_begin - cap, p_end - cap, point, normal)) {
            const float d = (point + cap).distance_to(p_begin);
            if (d < best) {
                best = d;
                r_point = point + cap;
                r_normal = normal;
                found = true;
            }
        }
    }
    // The side: a cylinder of the capsule's radius along Z between the caps.
    const Vector3 d = p_end - p_begin;
    // Along the side the equation is x² + y² = radius², a quadratic in t with coefficients a, b
    // and c. When a is almost zero the segment runs parallel to Z and can only enter through a
    // cap.
    const float a = d.x * d.x + d.y * d.y;
    if (a > 1e-12f) {
        const float b = 2.0f * (p_begin.x * d.x + p_begin.y * d.y);
        const float c = p_begin.x * p_begin.x + p_begin.y * p_begin.y - radius * radius;
        const float disc = b * b - 4.0f * a * c;
        if (disc >= 0.0f) {
            // The smaller root is the entry, and here t is a fraction of the segment. For radius 1
            // and a segment from (-3, 0, 0) to (3, 0, 0), a is 36, b is -36, c is 8, the
            // discriminant is 144, t is 24 / 72 = 1/3 and the hit is (-1, 0, 0).
            const float t = (-b - Math::sqrt(disc)) / (2.0f * a);
            const Vector3 point = p_begin + d * t;
            // The point must lie between the caps, since the quadratic describes an endless
            // cylinder, and c > 0 requires the segment to start outside that cylinder.
            if (t >= 0.0f && t <= 1.0f && Math::abs(point.z) <= height * 0.5f && c > 0.0f) {
                const float dist = point.distance_to(p_begin);
                if (dist < best) {
                    r_point = point;
                    r_normal = Vector3(point.x, point.y, 0).normalized();
                    found = true;
                }
            }
        }
    }
    return found;
}

bool CapsuleShapeSW::intersect_point(const Vector3 &p_point) const {
    const Vector3 on_axis = closest_point_on_segment(p_point, Vector3(0, 0, -height * 0.5f), Vector3(0, 0, height * 0.5f));
    return p_point.distance_to(on_axis) < radius;
}

Vector3 CapsuleShapeSW::get_moment_of_inertia(float p_mass) const {
    // As its box, like the other rounded shapes: stable and cheap.
    const Vector3 e(radius, radius, radius + height * 0.5f);
    const float m3 = p_mass / 3.0f;
    return Vector3(m3 * (e.y * e.y + e.z * e.z), m3 * (e.x * e.x + e.z * e.z), m3 * (e.x * e.x + e.y * e.y));
}

void CapsuleShapeSW::set_data(const Variant &p_data) {
    Dictionary d = p_data;
    // Both keys are checked before a member is written, so incomplete data leaves the old shape
    // and its box in place.
    ERR_FAIL_COND(!d.has("radius"));
    ERR_FAIL_COND(!d.has("height"));
    radius = d["radius"];
    height = d["height"];
    // Half the total length, caps included. Radius 0.5 and height 1 give half_z = 1 and a box from
    // (-0.5, -0.5, -1) with size (1, 1, 2).
    const double half_z = (double)height * 0.5 + radius;
    configure(AABB(Vector3(-radius, -radius, (float)-half_z), Vector3(radius * 2.0f, radius * 2.0f, (float)(half_z * 2.0))));
}

Variant CapsuleShapeSW::get_data() const {
    Dictionary d;
    d["radius"] = radius;
    d["height"] = height;
    return d;
}

// -- Cylinder ----------------------------------------------------------------------------------------

float CylinderShapeSW::get_volume() const {
    return (float)(Math_PI * (double)radius * radius * height);
}

void CylinderShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                                    float &r_max) const {
    const Vector3 local = p_transform.basis.xform_inv(p_normal);
    const Vector3 axis = p_transform.basis.get_axis(1);
    const float c = p_normal.dot(p_transform.origin);
    // The part of the normal at right angles to the cylinder's Y axis. The round cross-section
    // reaches radius times this value, and the axis adds its own half projection.
    const float rim = Math::sqrt(local.x * local.x + local.z * local.z);
    const float e = Math::abs(p_normal.dot(axis)) * height * 0.5f + radius * rim;
    r_min = c - e;
    r_max = c + e;
}

Vector3 CylinderShapeSW::get_support(const Vector3 &p_normal) const {
    Vector3 n = p_normal;
    const float h = n.y < 0 ? -height * 0.5f : height * 0.5f;
    const float l = Math::sqrt(n.x * n.x + n.z * n.z);
    // Straight along the axis every point of the cap is equally far. A fixed rim point is
    // returned, which also avoids dividing by the zero length.
    if (l <= 1e-12f) {
        return Vector3(radius, h, 0);
    }
    return Vector3(n.x / l * radius, h, n.z / l * radius);
}

void CylinderShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                                   SupportKind &r_type) const {
    const Vector3 n = p_normal;
    if (Math::abs((double)n.y) > CYLINDER_CAP_THRESHOLD && p_max >= 3) {
        // The cap disc as its centre and two perpendicular radii.
        const float h = n.y > 0 ? height * 0.5f : -height * 0.5f;
        r_supports[0] = Vector3(0, h, 0);
        r_supports[1] = Vector3(radius, h, 0);
        r_supports[2] = Vector3(0, h, radius);
        // SUPPORT_CIRCLE changes the meaning of the three points: they are positions, not corners
        // of a triangle, and a radius vector is entry 1 or 2 minus entry 0. Callers must look at
        // r_type before they use the points.
        r_amount = 3;
        r_type = SUPPORT_CIRCLE;
        return;
    }
    if (Math::abs((double)n.y) < CYLINDER_SIDE_THRESHOLD && p_max >= 2) {
        const float l2 = n.x * n.x + n.z * n.z;
        // The Y part is dropped and the rest normalized again, so both ends lie exactly on the
        // side surface even if the direction is slightly tilted.
        const Vector3 m = l2 > 0.0f ? Vector3(n.x, 0, n.z) / Math::sqrt(l2) : Vector3();
        r_supports[0] = m * radius + Vector3(0, height * 0.5f, 0);
        r_supports[1] = m * radius - Vector3(0, height * 0.5f, 0);
        r_amount = 2;
        r_type = SUPPORT_EDGE;
        return;
    }
    r_supports[0] = get_support(n);
    r_amount = 1;
    r_type = SUPPORT_POINT;
}

Vector3 CylinderShapeSW::get_closest_point_to(const Vector3 &p_point) const {
    Vector3 p = p_point;
    // Height and distance from the axis are limited independently. With radius 2 and height 2, the
    // point (3, 5, 4) gets y = 1 and, with l = 5, x = 1.2 and z = 1.6.
    p.y = CLAMP(p.y, -height * 0.5f, height * 0.5f);
    const float l = Math::sqrt(p.x * p.x + p.z * p.z);
    if (l > radius) {
        p.x *= radius / l;
        p.z *= radius / l;
    }
    return p;
}

bool CylinderShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                        Vector3 &r_normal) const {
    return Geometry::segment_intersects_cylinder(p_begin, p_end, height, radius, &r_point, &r_normal, 1);
}

bool CylinderShapeSW::intersect_point(const Vector3 &p_point) const {
    return Math::abs(p_point.y) < height * 0.5f && p_point.x * p_point.x + p_point.z * p_point.z < radius * radius;
}

Vector3 CylinderShapeSW::get_moment_of_inertia(float p_mass) const {
    // Uses the inertia of the bounding box, so mass is spread a little farther out than in a true
    // cylinder.
    const Vector3 e(radius, height * 0.5f, radius);
    const float m3 = p_mass / 3.0f;
    return Vector3(m3 * (e.y * e.y + e.z * e.z), m3 * (e.x * e.x + e.z * e.z), m3 * (e.x * e.x + e.y * e.y));
}

void CylinderShapeSW::set_data(const Variant &p_data) {
    Dictionary d = p_data;
    ERR_FAIL_COND(!d.has("radius"));
    ERR_FAIL_COND(!d.has("height"));
    radius = d["radius"];
    height = d["height"];
    configure(AABB(Vector3(-radius, -height * 0.5f, -radius), Vector3(radius * 2.0f, height, radius * 2.0f)));
}

Variant CylinderShapeSW::get_data() const {
    Dictionary d;
    d["radius"] = radius;
    d["height"] = height;
    return d;
}

// -- Convex polygon ----------------------------------------------------------------------------------

float ConvexPolygonShapeSW::get_volume() const {
    // set_data leaves the mesh without faces when no hull could be built from the points; such a
    // shape has no volume.
    if (mesh.faces.empty()) {
        return 0.0f;
    }
    // Sum of the tetrahedra from the first vertex over every face fan.
    double volume = 0.0;
    // Faces that touch this vertex add nothing, since their tetrahedra are flat.
    const Vector3 origin = mesh.vertices[0];
    for (int f = 0; f < mesh.faces.size(); f++) {
        const Vector<int> &idx = mesh.faces[f].indices;
        for (int i = 2; i < idx.size(); i++) {
            const Vector3 a = mesh.vertices[idx[0]] - origin;
            const Vector3 b = mesh.vertices[idx[i - 1]] - origin;
            const Vector3 c = mesh.vertices[idx[i]] - origin;
            // Each term is a signed volume, so the terms add up correctly only if the faces all
            // wind the same way; the absolute value at the end makes it irrelevant which way that
            // is. Offsets (1,0,0), (0,1,0) and (0,0,1) give 1/6.
            volume += a.dot(b.cross(c)) / 6.0;
        }
    }
    return (float)Math::abs(volume);
}

void ConvexPolygonShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                                         float &r_max) const {
    // This value only stands when there are no points: the interval then shrinks to the projected
    // origin, and otherwise the first point replaces it.
    r_min = r_max = p_normal.dot(p_transform.origin);
    for (uint32_t i = 0; i < points.size(); i++) {
        const float d = p_normal.dot(p_transform.xform(points[i]));
        if (i == 0 || d < r_min) {
            r_min = i == 0 ? d : MIN(r_min, d);
        }
        if (i == 0 || d > r_max) {
            r_max = i == 0 ? d : MAX(r_max, d);
        }
    }
}

Vector3 ConvexPolygonShapeSW::get_support(const Vector3 &p_normal) const {
    Vector3 best;
    // set_data drops points longer than 1e15, so with a normal of ordinary length the dot products
    // stay above this start value and the first point always replaces it. Without points the zero
    // vector is returned.
    float best_d = -1e20f;
    for (uint32_t i = 0; i < points.size(); i++) {
        const float d = p_normal.dot(points[i]);
        if (d > best_d) {
            best_d = d;
            best = points[i];
        }
    }
    return best;
}

void ConvexPolygonShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                                        SupportKind &r_type) const {
    // Set before the check, so that a caller sees no supports when the shape is empty.
    r_amount = 0;
    const uint32_t vc = points.size();
    ERR_FAIL_COND_MSG(vc == 0, "Convex polygon shape has no vertices.");
    for (int f = 0; f < mesh.faces.size(); f++) {
        const Geometry::MeshData::Face &face = mesh.faces[f];
        // A face must point along the direction and fit into r_supports as a whole. One with more
        // corners than p_max is skipped, not cut short, and the query falls back to an edge or a
        // point.
        if ((double)face.plane.normal.dot(p_normal) <= SUPPORT_FACE_THRESHOLD || face.indices.size() > p_max) {
            continue;
        }
        for (int i = 0; i < face.indices.size(); i++) {
            r_supports[i] = mesh.vertices[face.indices[i]];
        }
        r_amount = face.indices.size();
        r_type = SUPPORT_FACE;
        return;
    }
    for (int e = 0; e < mesh.edges.size() && p_max >= 2; e++) {
        const Vector3 a = mesh.vertices[mesh.edges[e].a];
        const Vector3 b = mesh.vertices[mesh.edges[e].b];
        const Vector3 dir = (b - a).normalized();
        if (Math::abs((double)dir.dot(p_normal)) >= SUPPORT_EDGE_THRESHOLD) {
            continue;
        }
        const Vector3 support = get_support(p_normal);
        if (Math::abs(p_normal.dot(a) - p_normal.dot(support)) > 1e-4f) {
            continue; // an edge at right angles to the direction, but not on the support side
        }
        r_supports[0] = a;
        r_supports[1] = b;
        r_amount = 2;
        r_type = SUPPORT_EDGE;
        return;
    }
    r_supports[0] = get_support(p_normal);
    r_amount = 1;
    r_type = SUPPORT_POINT;
}

Vector3 ConvexPolygonShapeSW::get_closest_point_to(const Vector3 &p_point) const {
    // A point inside, or any point when there is no hull, is its own answer.
    if (intersect_point(p_point) || mesh.faces.empty()) {
        return p_point;
    }
    Vector3 best = p_point;
    float best_d = 1e20f;
    for (int f = 0; f < mesh.faces.size(); f++) {
        const Vector<int> &idx = mesh.faces[f].indices;
        for (int i = 0; i < idx.size(); i++) {
            // The modulo joins the last corner back to the first, so the closing edge is searched
            // as well.
            const Vector3 c = closest_point_on_segment(p_point, mesh.vertices[idx[i]], mesh.vertices[idx[(i + 1) % idx.size()]]);
            const float d = c.distance_squared_to(p_point);
            if (d < best_d) {
                best_d = d;
                best = c;
            }
        }
        // The face's interior: the projection when it lies inside every edge.
        const Plane &plane = mesh.faces[f].plane;
        const Vector3 projected = p_point - plane.normal * (plane.normal.dot(p_point) - plane.d);
        bool inside = true;
        for (int i = 0; i < idx.size() && inside; i++) {
            const Vector3 a = mesh.vertices[idx[i]];
            const Vector3 b = mesh.vertices[idx[(i + 1) % idx.size()]];
            inside = (b - a).cross(projected - a).dot(plane.normal) >= 0.0f;
        }
        if (inside && projected.distance_squared_to(p_point) < best_d) {
            best_d = projected.distance_squared_to(p_point);
            best = projected;
        }
    }
    return best;
}

bool ConvexPolygonShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                             Vector3 &r_normal) const {
    if (mesh.faces.empty()) {
        return false;
    }
    LocalVector<Plane> planes;
    for (int f = 0; f < mesh.faces.size(); f++) {
        // The planes sit inside the face records, and the intersection routine takes them as one
        // contiguous array, so they are gathered again for each query.
        planes.push_back(mesh.faces[f].plane);
    }
    return Geometry::segment_intersects_convex(p_begin, p_end, planes.ptr(), planes.size(), &r_point, &r_normal);
}

bool ConvexPolygonShapeSW::intersect_point(const Vector3 &p_point) const {
    if (mesh.faces.empty()) {
        return false;
    }
    for (int f = 0; f < mesh.faces.size(); f++) {
        // Inside means strictly behind every face plane; a point on the surface counts as outside.
        if (mesh.faces[f].plane.distance_to(p_point) >= 0.0f) {
            return false;
        }
    }
    return true;
}

Vector3 ConvexPolygonShapeSW::get_moment_of_inertia(float p_mass) const {
    const Vector3 e = get_aabb().size * 0.5f;
    const float m3 = p_mass / 3.0f;
    return Vector3(m3 * (e.y * e.y + e.z * e.z), m3 * (e.x * e.x + e.z * e.z), m3 * (e.x * e.x + e.y * e.y));
}

void ConvexPolygonShapeSW::set_data(const Variant &p_data) {
    const PoolVector<Vector3> given = p_data;
    LocalVector<Vector3> finite;
    Vector<Vector3> hull_input;
    for (int i = 0; i < given.size(); i++) {
        const Vector3 p = given[i];
        // Points that are not finite, or too far out for their products to stay finite, would
        // poison every support query: they are left out.
        if (!vector_is_finite(p) || p.abs().length() > 1e15f) {
            continue;
        }
        finite.push_back(p);
        hull_input.push_back(p);
    }
    Geometry::MeshData hull;
    // Fewer than four points can't enclose a volume, so no hull is attempted.
    if (hull_input.size() >= 4) {
        // This flag is shared by all users of QuickHull. It is switched off because flat or
        // otherwise unusable input is handled here and needs no warning, and its previous value is
        // put back afterwards.
        const bool was = QuickHull::warnings_enabled;
        QuickHull::warnings_enabled = false;
        if (QuickHull::build(hull_input, hull, 1e-5f) != OK) {
            // A failed build may have filled in part of the hull; resetting it makes failure look
            // the same as having too few points.
            hull = Geometry::MeshData();
        }
        QuickHull::warnings_enabled = was;
    }
    // Without faces the shape still answers support and projection queries from its points, but
    // volume, segment and inside tests treat it as empty.
    mesh = hull;
    if (!mesh.faces.empty()) {
        // Support points are the hull's corners; the interior points add nothing.
        finite.clear();
        for (int i = 0; i < mesh.vertices.size(); i++) {
            finite.push_back(mesh.vertices[i]);
        }
    }
    points = finite;
    AABB aabb;
    for (uint32_t i = 0; i < points.size(); i++) {
        // The box starts at the first point; growing a default box instead would draw the origin
        // into the bounds.
        if (i == 0) {
            aabb = AABB(points[i], Vector3());
        } else {
            aabb.expand_to(points[i]);
        }
    }
    configure(aabb);
}

// Returns the points kept by set_data. Once a hull exists these are its corners, so interior and
// rejected points of the original data do not come back.
Variant ConvexPolygonShapeSW::get_data() const {
    PoolVector<Vector3> ret;
    for (uint32_t i = 0; i < points.size(); i++) {
        ret.push_back(points[i]);
    }
    return ret;
}

// -- Face --------------------------------------------------------------------------------------------

void FaceShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                                float &r_max) const {
    for (int i = 0; i < 3; i++) {
        const float d = p_normal.dot(p_transform.xform(vertex[i]));
        if (i == 0 || d < r_min) {
            r_min = d;
        }
        if (i == 0 || d > r_max) {
            r_max = d;
        }
    }
}

Vector3 FaceShapeSW::get_support(const Vector3 &p_normal) const {
    int best = 0;
    float best_d = p_normal.dot(vertex[0]);
    for (int i = 1; i < 3; i++) {
        const float d = p_normal.dot(vertex[i]);
        if (d > best_d) {
            best = i;
            best_d = d;
        }
    }
    return vertex[best];
}

void FaceShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                               SupportKind &r_type) const {
    const double d = normal.dot(p_normal);
    if (Math::abs(d) > SUPPORT_FACE_THRESHOLD && p_max >= 3) {
        for (int i = 0; i < 3; i++) {
            // When the direction points against the face normal the corners are listed backwards,
            // so their winding follows the side that is being asked about.
            r_supports[i] = vertex[d > 0 ? i : 2 - i];
        }
        r_amount = 3;
        r_type = SUPPORT_FACE;
        return;
    }
    for (int i = 0; i < 3 && p_max >= 2; i++) {
        const Vector3 a = vertex[i];
        const Vector3 b = vertex[(i + 1) % 3];
        const Vector3 dir = (b - a).normalized();
        if (Math::abs((double)dir.dot(p_normal)) >= SUPPORT_EDGE_THRESHOLD) {
            continue;
        }
        const float third = p_normal.dot(vertex[(i + 2) % 3]);
        // The remaining corner lies farther along the direction, so this edge is not on the
        // support side.
        if (third > p_normal.dot(a)) {
            continue;
        }
        r_supports[0] = a;
        r_supports[1] = b;
        r_amount = 2;
        r_type = SUPPORT_EDGE;
        return;
    }
    r_supports[0] = get_support(p_normal);
    r_amount = 1;
    r_type = SUPPORT_POINT;
}

Vector3 FaceShapeSW::get_closest_point_to(const Vector3 &p_point) const {
    // Removing the part along the normal puts the point into the triangle's plane, which is right
    // only for a normal of unit length.
    const Vector3 projected = p_point - normal * normal.dot(p_point - vertex[0]);
    bool inside = true;
    for (int i = 0; i < 3 && inside; i++) {
        inside = (vertex[(i + 1) % 3] - vertex[i]).cross(projected - vertex[i]).dot(normal) >= 0.0f;
    }
    if (inside) {
        return projected;
    }
    Vector3 best;
    float best_d = 1e20f;
    for (int i = 0; i < 3; i++) {
        const Vector3 c = closest_point_on_segment(p_point, vertex[i], vertex[(i + 1) % 3]);
        if (c.distance_squared_to(p_point) < best_d) {
            best_d = c.distance_squared_to(p_point);
            best = c;
        }
    }
    return best;
}

// Solves for the hit in barycentric form: u and v are the weights along e1 and e2, t the fraction
// of the segment. For corners (0,0,0), (1,0,0), (0,1,0) and a segment from (0.25, 0.25, 1) to
// (0.25, 0.25, -1), a is 2, u and v are both 0.25 and t is 0.5, which gives (0.25, 0.25, 0).
bool FaceShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                    Vector3 &r_normal) const {
    const Vector3 dir = p_end - p_begin;
    const Vector3 e1 = vertex[1] - vertex[0];
    const Vector3 e2 = vertex[2] - vertex[0];
    const Vector3 h = dir.cross(e2);
    const float a = e1.dot(h);
    // The determinant vanishes when the segment is parallel to the triangle or the triangle has no
    // area; 1 / a would be unusable.
    if (Math::abs(a) < 1e-10f) {
        return false;
    }
    const float f = 1.0f / a;
    const Vector3 s = p_begin - vertex[0];
    const float u = f * s.dot(h);
    if (u < 0.0f || u > 1.0f) {
        return false;
    }
    const Vector3 q = s.cross(e1);
    const float v = f * dir.dot(q);
    if (v < 0.0f || u + v > 1.0f) {
        return false;
    }
    const float t = f * e2.dot(q);
    if (t < 0.0f || t > 1.0f) {
        return false;
    }
    r_point = p_begin + dir * t;
    // The triangle is hit from both sides, and the normal is turned to face the side the segment
    // came from.
    r_normal = normal.dot(dir) > 0 ? -normal : normal;
    return true;
}

// Has to be called after the corners change, to bring the normal and the box in line with them.
// Code that loads a temporary face for a single test sets vertex and normal directly and skips
// this, so such a face's box does not match its corners.
void FaceShapeSW::configure_face() {
    normal = (vertex[1] - vertex[0]).cross(vertex[2] - vertex[0]).normalized();
    AABB aabb(vertex[0], Vector3());
    aabb.expand_to(vertex[1]);
    aabb.expand_to(vertex[2]);
    configure(aabb);
}

// -- Concave polygon ---------------------------------------------------------------------------------

void ConcavePolygonShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                                          float &r_max) const {
    // A mesh without vertices projects to the single value 0.
    r_min = r_max = 0.0f;
    for (uint32_t i = 0; i < vertices.size(); i++) {
        const float d = p_normal.dot(p_transform.xform(vertices[i]));
        if (i == 0) {
            r_min = r_max = d;
        } else if (d > r_max) {
            r_max = d;
        } else if (d < r_min) {
            r_min = d;
        }
    }
}

Vector3 ConcavePolygonShapeSW::get_support(const Vector3 &p_normal) const {
    Vector3 best;
    float best_d = 0.0f;
    for (uint32_t i = 0; i < vertices.size(); i++) {
        const float d = p_normal.dot(vertices[i]);
        if (i == 0 || d > best_d) {
            best_d = d;
            best = vertices[i];
        }
    }
    return best;
}

Vector3 ConcavePolygonShapeSW::get_closest_point_to(const Vector3 &p_point) const {
    Vector3 best = p_point;
    float best_d = 1e20f;
    FaceShapeSW face;
    // Goes through all the faces without using the tree, so the cost grows with the face count.
    for (uint32_t f = 0; f < faces.size(); f++) {
        face.normal = faces[f].normal;
        for (int i = 0; i < 3; i++) {
            face.vertex[i] = vertices[faces[f].indices[i]];
        }
        const Vector3 c = face.get_closest_point_to(p_point);
        if (c.distance_squared_to(p_point) < best_d) {
            best_d = c.distance_squared_to(p_point);
            best = c;
        }
    }
    return best;
}

// Walks the subtree under p_node, skips boxes the segment misses and keeps the nearest hit in
// r_best. r_best, r_hits and the outputs are carried through the whole recursion, so the caller
// sets them up once at the root.
void ConcavePolygonShapeSW::_intersect_segment(int p_node, const Vector3 &p_begin, const Vector3 &p_end,
                                               const Vector3 &p_dir, float &r_best, int &r_hits, Vector3 &r_point,
                                               Vector3 &r_normal) const {
    const BVH &node = bvh[p_node];
    if (!node.aabb.intersects_segment(p_begin, p_end)) {
        return;
    }
    if (node.face_index >= 0) {
        const Face &f = faces[node.face_index];
        FaceShapeSW face;
        for (int i = 0; i < 3; i++) {
            face.vertex[i] = vertices[f.indices[i]];
        }
        face.normal = f.normal;
        Vector3 point, facing;
        if (!face.intersect_segment(p_begin, p_end, point, facing)) {
            return;
        }
        // The distance along the segment; p_dir must have unit length for it to be comparable
        // between faces. A hit exactly at the start is not counted.
        const float d = p_dir.dot(point) - p_dir.dot(p_begin);
        if (d > 0.0f && d < r_best) {
            r_best = d;
            r_point = point;
            // The stored normal is reported, not the one turned towards the segment that the
            // triangle test returns.
            r_normal = f.normal;
            // Counts improvements, not faces crossed: a farther face met after a nearer one is not
            // counted. Only zero or non-zero matters to the caller.
            r_hits++;
        }
        return;
    }
    if (node.left >= 0) {
        _intersect_segment(node.left, p_begin, p_end, p_dir, r_best, r_hits, r_point, r_normal);
    }
    if (node.right >= 0) {
        _intersect_segment(node.right, p_begin, p_end, p_dir, r_best, r_hits, r_point, r_normal);
    }
}

bool ConcavePolygonShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                              Vector3 &r_normal) const {
    // Without faces the tree has no root, so node 0 must not be visited.
    if (faces.size() == 0) {
        return false;
    }
    const Vector3 dir = (p_end - p_begin).normalized();
    float best = 1e20f;
    int hits = 0;
    Vector3 point, normal;
    _intersect_segment(0, p_begin, p_end, dir, best, hits, point, normal);
    if (hits == 0) {
        return false;
    }
    r_point = point;
    r_normal = normal;
    return true;
}

Vector3 ConcavePolygonShapeSW::get_moment_of_inertia(float p_mass) const {
    const Vector3 e = get_aabb().size * 0.5f;
    const float m3 = p_mass / 3.0f;
    return Vector3(m3 * (e.y * e.y + e.z * e.z), m3 * (e.x * e.x + e.z * e.z), m3 * (e.x * e.x + e.y * e.y));
}

// Visits the leaves whose boxes touch p_local_aabb. A true result from the callback means stop,
// and it is passed straight up so that no further face is visited.
bool ConcavePolygonShapeSW::_cull(int p_node, const AABB &p_local_aabb, Callback p_callback, void *p_userdata,
                                  FaceShapeSW &r_face) const {
    const BVH &node = bvh[p_node];
    if (!node.aabb.intersects(p_local_aabb)) {
        return false;
    }
    if (node.face_index >= 0) {
        const Face &f = faces[node.face_index];
        // One face object is refilled for every leaf, so the pointer given to the callback holds
        // this triangle only until the callback returns; what is needed later has to be copied.
        r_face.normal = f.normal;
        for (int i = 0; i < 3; i++) {
            r_face.vertex[i] = vertices[f.indices[i]];
        }
        return p_callback(p_userdata, &r_face);
    }
    if (node.left >= 0 && _cull(node.left, p_local_aabb, p_callback, p_userdata, r_face)) {
        return true;
    }
    return node.right >= 0 && _cull(node.right, p_local_aabb, p_callback, p_userdata, r_face);
}

void ConcavePolygonShapeSW::cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const {
    if (faces.size() == 0) {
        return;
    }
    FaceShapeSW face;
    _cull(0, p_local_aabb, p_callback, p_userdata, face);
}

// Builds the subtree over p_count elements at the end of bvh, in pre-order; returns its root's index.
// Halving keeps the depth at about log2 of the face count, so the recursion stays shallow.
int ConcavePolygonShapeSW::_build(BuildElement *p_elements, int p_count) {
    // The node takes its place before its children are built, which puts the root of the whole
    // tree at index 0, where the queries start. For three elements the root is 0, its left leaf 1,
    // its right subtree 2, and that subtree's leaves 3 and 4.
    const int index = bvh.size();
    bvh.push_back(BVH());
    if (p_count == 1) {
        bvh[index].aabb = p_elements[0].aabb;
        bvh[index].face_index = p_elements[0].face_index;
        return index;
    }
    AABB box = p_elements[0].aabb;
    for (int i = 1; i < p_count; i++) {
        box.merge_with(p_elements[i].aabb);
    }
    int axis = 2;
    // Splits along the longest side of the box, and prefers X, then Y, when sides are equal.
    if (box.size.x >= box.size.y && box.size.x >= box.size.z) {
        axis = 0;
    } else if (box.size.y >= box.size.z) {
        axis = 1;
    }
    // Sorts the caller's elements in place, which is fine because each child then gets its own
    // separate half. The centres must not be NaN, or the ordering std::sort relies on would not
    // hold; _setup drops such faces beforehand.
    std::sort(p_elements, p_elements + p_count, [axis](const BuildElement &p_a, const BuildElement &p_b) {
        return p_a.center[axis] < p_b.center[axis];
    });
    const int half = p_count / 2;
    const int left = _build(p_elements, half);
    const int right = _build(p_elements + half, p_count - half);
    // The node is reached by index after the recursion, since the child calls append to bvh and a
    // reference taken earlier could be left dangling if the array moved.
    bvh[index].aabb = box;
    bvh[index].left = left;
    bvh[index].right = right;
    return index;
}

void ConcavePolygonShapeSW::_setup(const PoolVector<Vector3> &p_corners) {
    const int src_face_count = p_corners.size();
    if (src_face_count == 0) {
        // No faces: the bounds and the queries both see an empty mesh.
        faces.clear();
        vertices.clear();
        bvh.clear();
        configure(AABB());
        return;
    }
    // Three corners make a face. Any other count is refused, and the previous mesh stays as it
    // was.
    ERR_FAIL_COND(src_face_count % 3);

    LocalVector<Face> built_faces;
    LocalVector<Vector3> built_vertices;
    LocalVector<BuildElement> elements;
    AABB aabb;
    const PoolVector<Vector3>::Read r = p_corners.read();
    for (int i = 0; i < src_face_count; i += 3) {
        const Vector3 a = r[i];
        const Vector3 b = r[i + 1];
        const Vector3 c = r[i + 2];
        bool finite = true;
        for (const Vector3 &v : {a, b, c}) {
            finite = finite && vector_is_finite(v) && v.abs().length() <= 1e15f;
        }
        const Vector3 normal = Face3(a, b, c).get_plane().normal;
        // A face out of range has no finite box to sort by; one of no area no normal to push along.
        if (!finite || !vector_is_finite(normal) || normal.length_squared() < 0.5f) {
            continue;
        }
        // Each face gets three vertices of its own, even where neighbours share corners, so the
        // numbering stays in step with the faces that are kept. If the second of three triangles
        // is dropped, the third becomes face 1 with vertices 3 to 5.
        const int first = built_vertices.size();
        Face face;
        face.normal = normal;
        for (int k = 0; k < 3; k++) {
            face.indices[k] = first + k;
        }
        BuildElement element;
        element.aabb = AABB(a, Vector3());
        element.aabb.expand_to(b);
        element.aabb.expand_to(c);
        element.center = element.aabb.position + element.aabb.size * 0.5f;
        element.face_index = built_faces.size();
        if (built_faces.size() == 0) {
            aabb = element.aabb;
        } else {
            aabb.merge_with(element.aabb);
        }
        built_faces.push_back(face);
        built_vertices.push_back(a);
        built_vertices.push_back(b);
        built_vertices.push_back(c);
        elements.push_back(element);
    }
    faces = built_faces;
    vertices = built_vertices;
    bvh.clear();
    // If every face was dropped the tree stays empty, and the queries stop at their check of the
    // face count.
    if (elements.size() > 0) {
        // A tree with one element per leaf and two children per inner node has n leaves and n - 1
        // inner nodes.
        bvh.reserve(elements.size() * 2 - 1);
        _build(elements.ptr(), elements.size());
    }
    configure(aabb);
}

void ConcavePolygonShapeSW::set_data(const Variant &p_data) {
    _setup(p_data);
}

// Returns three corners for each face that was kept, in their original order; faces dropped by
// _setup are missing.
Variant ConcavePolygonShapeSW::get_data() const {
    PoolVector<Vector3> ret;
    ERR_FAIL_COND_V(ret.resize(faces.size() * 3) != OK, ret);
    {
        // The inner block ends the write access before the array is returned.
        PoolVector<Vector3>::Write w = ret.write();
        for (uint32_t f = 0; f < faces.size(); f++) {
            for (int i = 0; i < 3; i++) {
                w[f * 3 + i] = vertices[faces[f].indices[i]];
            }
        }
    }
    return ret;
}

// -- Height map --------------------------------------------------------------------------------------

float HeightMapShapeSW::get_volume() const {
    // The volume of the bounding box, not of the ground below the surface.
    const Vector3 s = get_aabb().size;
    return s.x * s.y * s.z;
}

void HeightMapShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                                     float &r_max) const {
    // Only the box around the map is projected, so the interval may be wider than the surface
    // itself.
    const AABB box = p_transform.xform(get_aabb());
    const Vector3 half = box.size * 0.5f;
    const float center = p_normal.dot(box.position + half);
    const float extent = Math::abs(p_normal.x) * half.x + Math::abs(p_normal.y) * half.y + Math::abs(p_normal.z) * half.z;
    r_min = center - extent;
    r_max = center + extent;
}

Vector3 HeightMapShapeSW::get_support(const Vector3 &p_normal) const {
    const AABB box = get_aabb();
    Vector3 corner = box.position;
    for (int i = 0; i < 3; i++) {
        if (p_normal[i] > 0) {
            corner[i] += box.size[i];
        }
    }
    return corner;
}

Vector3 HeightMapShapeSW::get_moment_of_inertia(float p_mass) const {
    const Vector3 e = get_aabb().size * 0.5f;
    const float m3 = p_mass / 3.0f;
    return Vector3(m3 * (e.y * e.y + e.z * e.z), m3 * (e.x * e.x + e.z * e.z), m3 * (e.x * e.x + e.y * e.y));
}

// Each grid cell is two triangles that share the diagonal from (x + 1, z) to (x, z + 1) and wind
// the same way. p_x and p_z must stay at or below width - 2 and depth - 2, because the samples one
// step further on are read too.
void HeightMapShapeSW::_load_cell_face(const real_t *p_heights, int p_x, int p_z, int p_triangle,
                                       FaceShapeSW &r_face) const {
    if (p_triangle == 0) {
        r_face.vertex[0] = _get_point(p_heights, p_x, p_z);
        r_face.vertex[1] = _get_point(p_heights, p_x + 1, p_z);
        r_face.vertex[2] = _get_point(p_heights, p_x, p_z + 1);
    } else {
        r_face.vertex[0] = _get_point(p_heights, p_x + 1, p_z);
        r_face.vertex[1] = _get_point(p_heights, p_x + 1, p_z + 1);
        r_face.vertex[2] = _get_point(p_heights, p_x, p_z + 1);
    }
    r_face.normal = Face3(r_face.vertex[0], r_face.vertex[1], r_face.vertex[2]).get_plane().normal;
}

void HeightMapShapeSW::_get_cell(const Vector3 &p_point, int &r_x, int &r_y, int &r_z) const {
    const AABB box = get_aabb();
    // Points arrive already shifted by local_origin, so the box corner gets the same shift; on X
    // and Z it becomes 0 and the grid runs to width - 1 and depth - 1.
    const Vector3 grid = box.position + local_origin;
    int *cell[3] = {&r_x, &r_y, &r_z};
    for (int i = 0; i < 3; i++) {
        // Clamped into the grid first; a NaN coordinate takes the grid's corner. The height range,
        // which data may make huge or NaN, is bounded again so the conversion always fits.
        double c = p_point[i];
        if (!(c >= grid[i])) {
            c = grid[i];
        } else if (c > grid[i] + box.size[i]) {
            c = grid[i] + box.size[i];
        }
        // Rounds to the nearest sample instead of down, so 2.4 gives 2 but 2.6 gives 3. cull
        // allows for this by widening its range by one.
        c = c < 0 ? c - 0.5 : c + 0.5;
        *cell[i] = c >= -2147483648.0 && c < 2147483648.0 ? int(c) : 0;
    }
}

// Hands both triangles of each cell under the box to the callback until it returns true. Cells are
// chosen by X and Z alone, so the callback can get triangles far above or below the box.
void HeightMapShapeSW::cull(const AABB &p_local_aabb, Callback p_callback, void *p_userdata) const {
    if (heights.size() == 0) {
        return;
    }
    int start_x, start_y, start_z, end_x, end_y, end_z;
    _get_cell(p_local_aabb.position + local_origin, start_x, start_y, start_z);
    _get_cell(p_local_aabb.position + p_local_aabb.size + local_origin, end_x, end_y, end_z);
    // Undoes the rounding: a box that starts at 2.6 is rounded to 3 although it touches cell 2.
    // The ends are exclusive and widened likewise, so an end at 4.4 becomes 4, then 5, and cell 4
    // is still visited.
    start_x = MAX(start_x - 1, 0);
    start_z = MAX(start_z - 1, 0);
    // The last sample starts no cell, so the exclusive end is width - 1 and not width.
    end_x = MIN(end_x + 1, width - 1);
    end_z = MIN(end_z + 1, depth - 1);

    const PoolVector<real_t>::Read r = heights.read();
    FaceShapeSW face;
    for (int z = start_z; z < end_z; z++) {
        for (int x = start_x; x < end_x; x++) {
            for (int t = 0; t < 2; t++) {
                _load_cell_face(r.ptr(), x, z, t, face);
                if (p_callback(p_userdata, &face)) {
                    return;
                }
            }
        }
    }
}

// Carries one segment query through the grid walk. The walk fills in dir and a successful test
// writes result and normal; the pointers are borrowed from intersect_segment, whose read access to
// the heights must last as long as the walk.
struct HeightMapShapeSW::WalkParams {
    Vector3 from;
    Vector3 to;
    Vector3 dir;
    Vector3 result;
    Vector3 normal;
    const HeightMapShapeSW *heightmap = nullptr;
    const real_t *heights = nullptr;
    FaceShapeSW *face = nullptr;
};

// Where the walk currently is. The walk measures along the segment's shadow on the XZ plane;
// length divided by length_flat turns such a distance into one along the segment itself.
struct HeightMapShapeSW::WalkState {
    float length = 0.0f;
    float length_flat = 0.0f;
    float dist = 0.0f;
    // The shadow of the segment lies in cell (x, z) from previous_dist to dist.
    float previous_dist = 0.0f;
    int x = 0;
    int z = 0;
};

bool HeightMapShapeSW::_cell_test(WalkParams &p_params, const WalkState &p_state) {
    for (int t = 0; t < 2; t++) {
        // Both triangles are tested against the whole segment, not just its piece in this cell, so
        // small errors in the crossing distances can't cut a hit off.
        p_params.heightmap->_load_cell_face(p_params.heights, p_state.x, p_state.z, t, *p_params.face);
        if (p_params.face->intersect_segment(p_params.from, p_params.to, p_params.result, p_params.normal)) {
            return true;
        }
    }
    return false;
}

// Test for the coarse walk: works out the piece of the segment inside one chunk, rejects the chunk
// by its height range, and otherwise walks that chunk's cells with _cell_test.
bool HeightMapShapeSW::_chunk_test(WalkParams &p_params, const WalkState &p_state) {
    const HeightMapShapeSW *map = p_params.heightmap;
    const HeightRange &range = map->bounds_grid[p_state.z * map->bounds_grid_width + p_state.x];
    Vector3 enter = p_params.from;
    Vector3 exit = p_params.to;
    // A segment with no extent in XZ stays in one chunk, so it is kept whole; the ratio below
    // would divide by zero.
    if (p_state.length_flat > 1e-5f) {
        // With a length of 5 over a shadow of 4, k is 1.25, so a chunk entered at shadow distance
        // 2 is entered 2.5 along the segment.
        const float k = p_state.length / p_state.length_flat;
        enter = p_params.from + p_params.dir * (k * p_state.previous_dist);
        exit = p_params.from + p_params.dir * (k * p_state.dist);
    }
    // The coarse walk runs in coordinates divided by the chunk size, height included; this returns
    // to cell units before heights are compared.
    enter *= float(GRID_CHUNK_CELLS);
    exit *= float(GRID_CHUNK_CELLS);
    // The piece is straight, so if both its ends are above the highest sample, or both below the
    // lowest, nothing between them can touch the surface.
    if ((enter.y > range.max && exit.y > range.max) || (enter.y < range.min && exit.y < range.min)) {
        return false;
    }
    // Works on a copy, because the inner walk overwrites dir, which the outer walk still needs for
    // its later chunks along with its own from and to. Only the result goes back.
    WalkParams cells = p_params;
    cells.from = enter;
    cells.to = exit;
    if (!_walk_grid_segment(_cell_test, cells, enter, exit, map->width, map->depth, map->local_origin)) {
        return false;
    }
    p_params.result = cells.result;
    p_params.normal = cells.normal;
    return true;
}

// Visits the cells under the segment in the order it crosses them and stops at the first one where
// p_test succeeds. p_width and p_depth count grid lines, one more than the cells, and p_offset
// moves the segment into grid coordinates.
bool HeightMapShapeSW::_walk_grid_segment(CellTest p_test, WalkParams &p_params, const Vector3 &p_from,
                                          const Vector3 &p_to, int p_width, int p_depth, const Vector3 &p_offset) {
    const Vector3 delta = p_to - p_from;
    const float length = delta.length();
    if (!(length >= 1e-5f)) {
        return false; // also when not finite
    }
    p_params.dir = delta / length;

    Vector2 flat(delta.x, delta.z);
    WalkState state;
    state.length = length;
    state.length_flat = flat.length();
    // For a vertical segment both steps become 0 and both crossings 1e20, so the first pass
    // already exceeds the shadow's length, tests the one cell and returns.
    if (state.length_flat < 1e-5f) {
        flat = Vector2();
    } else {
        flat /= state.length_flat;
    }

    const float components[2] = {flat.x, flat.y};
    const float begins[2] = {p_from.x + p_offset.x, p_from.z + p_offset.z};
    const int limits[2] = {p_width - 2, p_depth - 2};
    int step[2];
    int cell[2];
    double cross_delta[2];
    double crossing[2];
    for (int i = 0; i < 2; i++) {
        const float c = components[i];
        step[i] = c > 1e-5f ? 1 : (c < -1e-5f ? -1 : 0);
        cross_delta[i] = step[i] != 0 ? 1.0 / Math::abs(c) : 1e20;
        const double b = begins[i];
        crossing[i] = step[i] > 0 ? (Math::ceil(b) - b) * cross_delta[i]
                                  : (step[i] < 0 ? (b - Math::floor(b)) * cross_delta[i] : 1e20);
        double unclamped = Math::floor(b);
        // A start on a grid line would cross it at distance 0, so the first crossing moves on to
        // the next line. Going backwards the cell is then the one behind the line: a start at 3
        // heading down begins in cell 2.
        if (Math::abs(crossing[i]) < 1e-5) {
            crossing[i] += cross_delta[i];
            if (step[i] < 0) {
                unclamped -= 1.0;
            }
        }
        // Clamped before it becomes an integer: a start far off the map must not overflow it.
        const double clamped = CLAMP(unclamped, 0.0, double(limits[i]));
        crossing[i] += (clamped - unclamped) * step[i] * cross_delta[i];
        cell[i] = int(clamped);
    }

    // Each pass moves one cell along X or Z, always the same way on each, so the walk leaves a
    // W x D grid within W + D passes; the bound only matters for input that rounding stalls.
    const int max_steps = p_width + p_depth;
    for (int n = 0; n < max_steps; n++) {
        state.previous_dist = state.dist;
        // The current cell is saved before cell is advanced, so the test sees the cell being left
        // and not the one about to be entered.
        state.x = cell[0];
        state.z = cell[1];
        const int axis = crossing[0] < crossing[1] ? 0 : 1;
        cell[axis] += step[axis];
        state.dist = float(crossing[axis]);
        crossing[axis] += cross_delta[axis];
        // The segment ends before the next grid line, so this is its last cell and the test's
        // answer is final.
        if (state.dist > state.length_flat) {
            state.dist = state.length_flat;
            return p_test(p_params, state);
        }
        if (p_test(p_params, state)) {
            return true;
        }
        // Checked after the test, because the cell just tested was still on the map while cell
        // already names the next one.
        if (cell[0] < 0 || cell[1] < 0 || cell[0] >= p_width - 1 || cell[1] >= p_depth - 1) {
            return false;
        }
    }
    return false;
}

bool HeightMapShapeSW::intersect_segment(const Vector3 &p_begin, const Vector3 &p_end, Vector3 &r_point,
                                         Vector3 &r_normal) const {
    // A map without cells on an axis has no triangle to hit; a segment not finite would walk forever.
    if (heights.size() == 0 || width < 2 || depth < 2 || !vector_is_finite(p_begin) || !vector_is_finite(p_end)) {
        return false;
    }
    const PoolVector<real_t>::Read r = heights.read();
    FaceShapeSW face;

    const Vector3 begin_cell = (p_begin + local_origin).floor();
    const Vector3 end_cell = (p_end + local_origin).floor();
    // Both ends are over the same cell, as for short or vertical segments, so no walk is needed.
    if (begin_cell.x == end_cell.x && begin_cell.z == end_cell.z) {
        // Off the map this picks the nearest border cell, and the triangle test then decides by
        // the real geometry.
        const int x = int(CLAMP(begin_cell.x, 0.0f, float(width - 2)));
        const int z = int(CLAMP(begin_cell.z, 0.0f, float(depth - 2)));
        for (int t = 0; t < 2; t++) {
            _load_cell_face(r.ptr(), x, z, t, face);
            if (face.intersect_segment(p_begin, p_end, r_point, r_normal)) {
                return true;
            }
        }
        return false;
    }

    WalkParams params;
    params.from = p_begin;
    params.to = p_end;
    params.heightmap = this;
    params.heights = r.ptr();
    params.face = &face;
    const float flat_squared = (p_end.x - p_begin.x) * (p_end.x - p_begin.x) + (p_end.z - p_begin.z) * (p_end.z - p_begin.z);
    bool hit;
    // Goes cell by cell when the map has no chunk bounds, or when the shadow is shorter than one
    // chunk and skipping whole chunks would gain little.
    if (bounds_grid.size() == 0 || flat_squared < float(GRID_CHUNK_CELLS * GRID_CHUNK_CELLS)) {
        hit = _walk_grid_segment(_cell_test, params, p_begin, p_end, width, depth, local_origin);
    } else {
        const float scale = 1.0f / GRID_CHUNK_CELLS;
        params.from = p_begin * scale;
        params.to = p_end * scale;
        // The walk expects grid lines rather than cells, hence one more than the number of chunks
        // in each direction. Segment and origin are scaled alike, so one unit is now one chunk.
        hit = _walk_grid_segment(_chunk_test, params, params.from, params.to, bounds_grid_width + 1,
                                 bounds_grid_depth + 1, local_origin * scale);
    }
    if (hit) {
        r_point = params.result;
        r_normal = params.normal;
    }
    return hit;
}

void HeightMapShapeSW::set_data(const Variant &p_data) {
    ERR_FAIL_COND(p_data.get_type() != Variant::DICTIONARY);
    Dictionary d = p_data;
    ERR_FAIL_COND(!d.has("width"));
    ERR_FAIL_COND(!d.has("depth"));
    ERR_FAIL_COND(!d.has("heights"));

    // These locals hide the members of the same name, so the object keeps its old map until all
    // the checks below have passed.
    const int width = d["width"];
    const int depth = d["depth"];
    ERR_FAIL_COND(width <= 0.0);
    ERR_FAIL_COND(depth <= 0.0);

    const Variant heights_variant = d["heights"];
    PoolVector<real_t> heights_buffer;
    if (heights_variant.get_type() == Variant::POOL_REAL_ARRAY) {
        heights_buffer = heights_variant;
    } else if (heights_variant.get_type() == Variant::OBJECT) {
        const Ref<Image> image(heights_variant);
        ERR_FAIL_COND(image.is_null());
        // The image must hold one 32-bit float per pixel, since its bytes are copied into heights
        // without conversion.
        ERR_FAIL_COND(image->get_format() != Image::FORMAT_RF);
        const PoolVector<uint8_t> pixels = image->get_data();
        const int64_t count = int64_t(image->get_width()) * image->get_height();
        // The pixels must hold what the size promises before a float is copied.
        ERR_FAIL_COND(count < 0 || count > INT32_MAX || count * int64_t(sizeof(float)) > pixels.size());
        ERR_FAIL_COND(heights_buffer.resize(int(count)) != OK);
        PoolVector<real_t>::Write w = heights_buffer.write();
        const PoolVector<uint8_t>::Read pr = pixels.read();
        for (int64_t i = 0; i < count; i++) {
            float h;
            // Copied by bytes because the pixel buffer is a byte array, and then assigned, so that
            // real_t may differ from float.
            memcpy(&h, pr.ptr() + i * sizeof(float), sizeof(float));
            w[i] = h;
        }
    } else {
        ERR_FAIL_MSG("Expected PoolRealArray or float Image.");
    }

    float min_height = 0.0f;
    float max_height = 0.0f;
    // Given limits are used as they are, without comparing them with the samples; they set the
    // height of the bounding box.
    if (d.has("min_height") && d.has("max_height")) {
        min_height = d["min_height"];
        max_height = d["max_height"];
    } else {
        const PoolVector<real_t>::Read r = heights_buffer.read();
        // Both limits start at 0, so a computed range always includes height 0: samples between 2
        // and 5 give 0 to 5.
        for (int i = 0; i < heights_buffer.size(); i++) {
            const float h = r[i];
            if (h < min_height) {
                min_height = h;
            } else if (h > max_height) {
                max_height = h;
            }
        }
    }
    ERR_FAIL_COND(min_height > max_height);

    // Formed in 64 bits first: a width and depth whose 32-bit product wraps would match a small buffer.
    const int64_t sample_count = int64_t(width) * int64_t(depth);
    // Past this check width * depth fits an int, which the next line and the sample indices depend
    // on.
    ERR_FAIL_COND(sample_count > INT32_MAX);
    ERR_FAIL_COND(heights_buffer.size() != (width * depth));

    heights = heights_buffer;
    this->width = width;
    this->depth = depth;
    // Puts the middle of the grid at the shape's origin: a width of 5 gives 2, so the samples run
    // from x = -2 to 2.
    local_origin = Vector3((width - 1) * 0.5f, 0.0f, (depth - 1) * 0.5f);

    bounds_grid.clear();
    // Rounded up, so that a partly filled chunk at the edge gets an entry too.
    bounds_grid_width = (width + GRID_CHUNK_CELLS - 1) / GRID_CHUNK_CELLS;
    bounds_grid_depth = (depth + GRID_CHUNK_CELLS - 1) / GRID_CHUNK_CELLS;
    // For a map of a single chunk the bounds stay empty, and intersect_segment takes that as the
    // sign to walk the cells directly.
    if (int64_t(bounds_grid_width) * bounds_grid_depth >= 2) {
        bounds_grid.resize(bounds_grid_width * bounds_grid_depth);
        const PoolVector<real_t>::Read r = heights.read();
        for (int cz = 0; cz < bounds_grid_depth; cz++) {
            for (int cx = 0; cx < bounds_grid_width; cx++) {
                const int x0 = cx * GRID_CHUNK_CELLS;
                const int z0 = cz * GRID_CHUNK_CELLS;
                // One sample more than the chunk has cells, because its last cell reaches to the
                // first sample of the next chunk. Without it a peak on the shared line would be
                // missing from this range and hits could be skipped.
                const int x1 = MIN(x0 + GRID_CHUNK_CELLS + 1, width);
                const int z1 = MIN(z0 + GRID_CHUNK_CELLS + 1, depth);
                HeightRange range;
                range.min = range.max = r[z0 * width + x0];
                for (int z = z0; z < z1; z++) {
                    for (int x = x0; x < x1; x++) {
                        const float h = r[z * width + x];
                        range.min = MIN(range.min, h);
                        range.max = MAX(range.max, h);
                    }
                }
                bounds_grid[cz * bounds_grid_width + cx] = range;
            }
        }
    }
    configure(AABB(Vector3(-local_origin.x, min_height, -local_origin.z),
                   Vector3(width - 1, max_height - min_height, depth - 1)));
}

Variant HeightMapShapeSW::get_data() const {
    Dictionary d;
    d["width"] = width;
    d["depth"] = depth;
    const AABB box = get_aabb();
    // The height limits are not stored separately; they are read back from the box that set_data
    // configured.
    d["min_height"] = box.position.y;
    d["max_height"] = box.position.y + box.size.y;
    d["heights"] = heights;
    return d;
}

// -- Motion ------------------------------------------------------------------------------------------

void MotionShapeSW::project_range(const Vector3 &p_normal, const Transform &p_transform, float &r_min,
                                  float &r_max) const {
    // The motion is given in the shape's local axes and is turned by the basis before it is added
    // to the origin.
    const Vector3 cast = p_transform.basis.xform(motion);
    shape->project_range(p_normal, p_transform, r_min, r_max);
    float mina, maxa;
    Transform moved = p_transform;
    moved.origin += cast;
    shape->project_range(p_normal, moved, mina, maxa);
    // The projection moves evenly with the shape, so the two end positions bound the whole sweep.
    // A range of 0 to 2 and a motion that projects to 3 give 3 to 5 at the end, and 0 to 5 in all.
    r_min = MIN(r_min, mina);
    r_max = MAX(r_max, maxa);
}

Vector3 MotionShapeSW::get_support(const Vector3 &p_normal) const {
    Vector3 support = shape->get_support(p_normal);
    // The farthest point of the sweep is on the end position if the motion goes along the
    // direction, and on the start position otherwise.
    if (p_normal.dot(motion) > 0) {
        support += motion;
    }
    return support;
}

void MotionShapeSW::get_supports(const Vector3 &p_normal, int p_max, Vector3 *r_supports, int &r_amount,
                                 SupportKind &r_type) const {
    shape->get_supports(p_normal, p_max, r_supports, r_amount, r_type);
    // All points get the same shift, so a face or edge keeps its form and the r_type set by the
    // wrapped shape stays valid.
    if (p_normal.dot(motion) > 0) {
        for (int i = 0; i < r_amount; i++) {
            r_supports[i] += motion;
        }
    }
}
