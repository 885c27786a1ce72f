/*
 * Tests whether two placed 2D shapes touch and hands contact pairs to a callback, choosing a
 * routine by shape type. The entry point sorts the pair by type value, so that each special
 * routine gets its own kind of shape first, and a swap flag travels along to put contact points
 * back in the caller's order. Lines and rays have direct tests, a concave shape is split into
 * convex parts near the other shape, and other pairs go straight to the separating-axis test.
 */
#include "servers/physics_2d/collision_solver_2d_sw.h"

#include "servers/physics_2d/shape_2d_sw.h"

namespace {

// Tests a line, which is solid on the side its normal points away from, against the extreme points
// of the other shape. It takes no motions, margins or separating axis, so a line pair leaves the
// caller's axis unwritten.
bool collide_line(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A, const Shape2DSW *p_shape_B,
                  const Transform2D &p_transform_B, ContactCallback2D p_result_callback, void *p_userdata,
                  bool p_swap_result) {
    const LineShape2DSW *line = static_cast<const LineShape2DSW *>(p_shape_A);
    if (p_shape_B->get_type() == Physics2DServer::SHAPE_LINE) {
        return false;
    }
    // The other shape's placement is inverted below: a singular one would divide by zero.
    if (!sat_2d_transform_is_usable(p_transform_B)) {
        return false;
    }
    // The normal is made unit length again after the basis, and the offset is measured anew from a
    // transformed point of the line, so d is a world distance whatever the placement's scale or
    // origin.
    const Vector2 n = p_transform_A.basis_xform(line->get_normal()).normalized();
    const Vector2 p = p_transform_A.xform(line->get_normal() * line->get_d());
    const real_t d = n.dot(p);

    // Room for two points, as when a flat edge faces the line; get_supports must write no more
    // than that. They come back in the shape's own frame.
    Vector2 supports[2];
    int support_count = 0;
    p_shape_B->get_supports(p_transform_B.affine_inverse().basis_xform(-n).normalized(), supports, support_count);

    bool found = false;
    for (int i = 0; i < support_count; i++) {
        supports[i] = p_transform_B.xform(supports[i]);
        const real_t pd = n.dot(supports[i]);
        // A point exactly on the line is no contact. With n = (0, -1) and d = -100, a point at y =
        // 103 has pd = -103, so it is 3 deep and its partner below lands at y = 100.
        if (pd >= d) {
            continue;
        }
        found = true;
        const Vector2 support_A = supports[i] - n * (pd - d);
        if (p_result_callback) {
            if (p_swap_result) {
                p_result_callback(supports[i], support_A, p_userdata);
            } else {
                p_result_callback(support_A, supports[i], p_userdata);
            }
        }
    }
    return found;
}

// Casts the ray as a segment against the other shape and reports at most one contact: the ray's
// tip, paired with a point derived from where the segment hits.
bool collide_ray(const Shape2DSW *p_shape_A, const Vector2 &p_motion_A, const Transform2D &p_transform_A,
                 const Shape2DSW *p_shape_B, const Transform2D &p_transform_B, ContactCallback2D p_result_callback,
                 void *p_userdata, bool p_swap_result, Vector2 *r_sep_axis, real_t p_margin) {
    const RayShape2DSW *ray = static_cast<const RayShape2DSW *>(p_shape_A);
    if (p_shape_B->get_type() == Physics2DServer::SHAPE_RAY) {
        return false;
    }
    // The ray is cast in the other shape's frame: a singular placement has no inverse.
    if (!sat_2d_transform_is_usable(p_transform_B)) {
        return false;
    }

    // The ray runs from its origin along the local y axis, so the basis scale stretches both
    // length and margin.
    const Vector2 from = p_transform_A.get_origin();
    Vector2 to = from + p_transform_A[1] * (ray->get_length() + p_margin);
    if (p_motion_A != Vector2()) {
        // Moving along itself lengthens the ray; sideways or backwards does not.
        const Vector2 normal = (to - from).normalized();
        // Only the part of the motion along the ray counts: a ray pointing along (0, 1) with
        // motion (3, 4) grows by 4, and with motion (3, -4) by nothing.
        to += normal * MAX(0.0, normal.dot(p_motion_A));
    }

    const Transform2D invb = p_transform_B.affine_inverse();
    Vector2 p, n;
    if (!p_shape_B->intersect_segment(invb.xform(from), invb.xform(to), p, n)) {
        if (r_sep_axis) {
            *r_sep_axis = p_transform_A[1].normalized();
        }
        return false;
    }

    // The contact pair joins the tip to the hit point, so its direction lies along the ray and not
    // along the surface normal.
    const Vector2 support_A = to;
    Vector2 support_B = p_transform_B.xform(p);
    if (ray->get_slips_on_slope()) {
        // Multiplying by the transpose of the inverse keeps the normal perpendicular to the
        // surface under uneven scale. The B point then moves to the same distance from the tip,
        // but along that normal: a tip 2 units past a slope gets a pair 2 units apart across the
        // slope, which lets the ray slide.
        const Vector2 global_n = invb.basis_xform_inv(n).normalized();
        support_B = support_A + global_n * (support_B - support_A).length();
    }

    if (p_result_callback) {
        if (p_swap_result) {
            p_result_callback(support_B, support_A, p_userdata);
        } else {
            p_result_callback(support_A, support_B, p_userdata);
        }
    }
    return true;
}

// Carries one concave query through the cull's untyped pointer. It borrows the transforms, shape
// and history, so they must outlive the cull.
struct ConcavePartContext2D {
    const Transform2D *transform_A;
    const Shape2DSW *shape_A;
    const Transform2D *transform_B;
    Vector2 motion_A;
    Vector2 motion_B;
    real_t margin_A;
    real_t margin_B;
    ContactCallback2D result_callback;
    void *userdata;
    bool swap_result;
    bool collided;
    Vector2 *sep_axis;
    const ContactHistory2D *history; // seen from shape_A; null: none
};

// Run by the cull for each convex part it finds; returning true ends the cull early.
bool concave_part_test(void *p_userdata, Shape2DSW *p_convex) {
    ConcavePartContext2D &cinfo = *static_cast<ConcavePartContext2D *>(p_userdata);
    const bool collided = sat_2d_calculate_penetration(
        cinfo.shape_A, *cinfo.transform_A, cinfo.motion_A, p_convex, *cinfo.transform_B, cinfo.motion_B,
        cinfo.result_callback, cinfo.userdata, cinfo.swap_result, cinfo.sep_axis, cinfo.margin_A, cinfo.margin_B,
        cinfo.history);
    // A miss leaves collided alone, so a hit on an earlier part is kept.
    if (!collided) {
        return false;
    }
    cinfo.collided = true;
    // Without a callback the first touching part answers the question.
    return !cinfo.result_callback;
}

// Finds the concave shape's parts near the convex shape A and tests each one; contacts from
// several parts may reach the callback.
bool collide_concave(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A, const Vector2 &p_motion_A,
                     const Shape2DSW *p_shape_B, const Transform2D &p_transform_B,
                     ContactCallback2D p_result_callback, void *p_userdata, bool p_swap_result, Vector2 *r_sep_axis,
                     real_t p_margin_A, real_t p_margin_B, const ContactHistory2D *p_history) {
    const ConcaveShape2DSW *concave_B = static_cast<const ConcaveShape2DSW *>(p_shape_B);

    ConcavePartContext2D cinfo;
    cinfo.transform_A = &p_transform_A;
    cinfo.shape_A = p_shape_A;
    cinfo.transform_B = &p_transform_B;
    cinfo.motion_A = p_motion_A;
    cinfo.motion_B = Vector2();
    cinfo.margin_A = p_margin_A;
    cinfo.margin_B = p_margin_B;
    cinfo.result_callback = p_result_callback;
    cinfo.userdata = p_userdata;
    cinfo.swap_result = p_swap_result;
    cinfo.collided = false;
    cinfo.sep_axis = r_sep_axis;
    cinfo.history = p_history;

    // The convex shape's box in the concave shape's frame.
    Transform2D rel_transform = p_transform_A;
    // Measures positions from the concave shape's origin, while directions stay in world space.
    rel_transform.elements[2] -= p_transform_B.get_origin();

    Rect2 local_aabb;
    for (int i = 0; i < 2; i++) {
        Vector2 axis(p_transform_B.elements[i]);
        const real_t axis_length = axis.length();
        // Each axis is divided by its length: a placement that flattens an axis to nothing
        // touches nothing.
        if (!(axis_length > 0) || !Math::is_finite(axis_length)) {
            return false;
        }
        // Used twice: to make the axis unit length, then to turn world distances into local units.
        // With an axis of length 2, a projection from 10 to 14 becomes 5 to 7, giving position 5
        // and size 2.
        const real_t axis_scale = 1.0 / axis_length;
        axis *= axis_scale;
        real_t smin = 0, smax = 0;
        p_shape_A->project_range_virtual(axis, rel_transform, smin, smax);
        smin *= axis_scale;
        smax *= axis_scale;
        local_aabb.position[i] = smin;
        local_aabb.size[i] = smax - smin;
    }

    concave_B->cull(local_aabb, concave_part_test, &cinfo);
    return cinfo.collided;
}

} // namespace

// Entry point for any pair of shapes. Contacts reach the callback as the caller's A point, then
// its B point, whichever way the pair is sorted inside.
bool CollisionSolver2DSW::solve(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A,
                                const Vector2 &p_motion_A, const Shape2DSW *p_shape_B,
                                const Transform2D &p_transform_B, const Vector2 &p_motion_B,
                                CallbackResult p_result_callback, void *p_userdata, Vector2 *r_sep_axis,
                                real_t p_margin_A, real_t p_margin_B, const ContactHistory2D *p_history) {
    Physics2DServer::ShapeType type_A = p_shape_A->get_type();
    Physics2DServer::ShapeType type_B = p_shape_B->get_type();
    // Shapes of no kind the solver knows touch nothing.
    if (type_A > Physics2DServer::SHAPE_CONCAVE_POLYGON || type_B > Physics2DServer::SHAPE_CONCAVE_POLYGON) {
        return false;
    }

    bool swap = false;
    real_t margin_A = p_margin_A, margin_B = p_margin_B;
    // The routing below relies on the order of the enum values: lines sort before rays, and both
    // before the shapes they are tested against. Margins are swapped along with the types, so from
    // here on margin_A belongs to the low shape.
    if (type_A > type_B) {
        SWAP(type_A, type_B);
        swap = true;
        SWAP(margin_A, margin_B);
    }
    const Shape2DSW *low = swap ? p_shape_B : p_shape_A;
    const Shape2DSW *high = swap ? p_shape_A : p_shape_B;
    const Transform2D &low_xform = swap ? p_transform_B : p_transform_A;
    const Transform2D &high_xform = swap ? p_transform_A : p_transform_B;
    const Vector2 &low_motion = swap ? p_motion_B : p_motion_A;
    const Vector2 &high_motion = swap ? p_motion_A : p_motion_B;

    if (type_A == Physics2DServer::SHAPE_LINE) {
        if (type_B == Physics2DServer::SHAPE_LINE || type_B == Physics2DServer::SHAPE_RAY) {
            return false;
        }
        return collide_line(low, low_xform, high, high_xform, p_result_callback, p_userdata, swap);
    }
    if (type_A == Physics2DServer::SHAPE_RAY) {
        if (type_B == Physics2DServer::SHAPE_RAY) {
            return false;
        }
        return collide_ray(low, low_motion, low_xform, high, high_xform, p_result_callback, p_userdata, swap,
                           r_sep_axis, swap ? 0 : p_margin_A);
    }
    // Routed by the high shape, whichever side the caller gave it on.
    if (high->is_concave()) {
        if (low->is_concave()) {
            return false;
        }
        // The history is A's: seen from the other side, both vectors turn round.
        ContactHistory2D turned;
        // If A approached by (0, 5), then seen from B the approach is (0, -5). The turned copy is
        // a local, which suffices because the cull finishes before this call returns.
        if (p_history && swap) {
            turned.approach = -p_history->approach;
            turned.held_normal = -p_history->held_normal;
        }
        return collide_concave(low, low_xform, low_motion, high, high_xform, p_result_callback, p_userdata, swap,
                               r_sep_axis, margin_A, margin_B, p_history && swap ? &turned : p_history);
    }
    (void)high_motion;
    // Two convex shapes need no sorting, so the caller's own arguments go in unswapped, and
    // margins, motions and history already match their sides.
    return sat_2d_calculate_penetration(p_shape_A, p_transform_A, p_motion_A, p_shape_B, p_transform_B, p_motion_B,
                                        p_result_callback, p_userdata, false, r_sep_axis, p_margin_A, p_margin_B,
                                        p_history);
}
