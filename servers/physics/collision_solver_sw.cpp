#include "servers/physics/collision_solver_sw.h"

#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"

// Sections: swept shapes, planes, rays, concave shapes, the public entries. Convex pairs go to the
// separating-axis tests (collision_solver_sat).

namespace {

struct SwapContext {
    CollisionSolverSW::CallbackResult callback;
    void *userdata;
};

void swapped_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
    const SwapContext *ctx = static_cast<const SwapContext *>(p_userdata);
    ctx->callback(p_point_B, p_point_A, ctx->userdata);
}

void emit(CollisionSolverSW::CallbackResult p_callback, void *p_userdata, bool p_swap, const Vector3 &p_a,
          const Vector3 &p_b) {
    if (!p_callback) {
        return;
    }
    if (p_swap) {
        p_callback(p_b, p_a, p_userdata);
    } else {
        p_callback(p_a, p_b, p_userdata);
    }
}

// World support features of a shape along a world direction. A disc is given as three points of its
// rim, a third of a turn apart.
int world_supports(const ShapeSW *p_shape, const Transform &p_transform, const Vector3 &p_dir, Vector3 *r_points) {
    Vector3 local = p_transform.basis.xform_inv(p_dir);
    const float l = local.length();
    local = l > 0.0f ? local / l : Vector3(0, 0, 1);
    int count = 0;
    ShapeSW::SupportKind kind = ShapeSW::SUPPORT_POINT;
    p_shape->get_supports(local, ShapeSW::MAX_SUPPORTS, r_points, count, kind);
    count = CLAMP(count, 0, ShapeSW::MAX_SUPPORTS);
    if (kind == ShapeSW::SUPPORT_CIRCLE) {
        ERR_FAIL_COND_V(count != 3, 0);
        const Vector3 c = r_points[0];
        const Vector3 u = r_points[1] - c;
        const Vector3 v = r_points[2] - c;
        r_points[0] = c + u;
        r_points[1] = c - u * 0.5f + v * 0.8660254f;
        r_points[2] = c - u * 0.5f - v * 0.8660254f;
    }
    for (int i = 0; i < count; i++) {
        r_points[i] = p_transform.xform(r_points[i]);
    }
    return count;
}

} // namespace

// -- Swept shapes ------------------------------------------------------------------------------------

// A swept shape has no mesh for the separating-axis tests: GJK for the distance, EPA for the depth.
bool CollisionSolverSW::solve_convex(const ShapeSW *p_shape_A, const Transform &p_transform_A,
                                     const ShapeSW *p_shape_B, const Transform &p_transform_B,
                                     CallbackResult p_result_callback, void *p_userdata, bool p_swap,
                                     Vector3 *r_sep_axis, float p_margin_A, float p_margin_B) {
    Vector3 pa, pb;
    if (GjkEpa::closest_points(p_shape_A, p_transform_A, p_shape_B, p_transform_B, pa, pb)) {
        const float margin = p_margin_A + p_margin_B;
        const float dist = pa.distance_to(pb);
        if (margin <= 0.0f || dist > margin) {
            return false;
        }
        const Vector3 n = dist > 1e-12f ? (pb - pa) / dist : Vector3(0, 1, 0);
        if (r_sep_axis) {
            *r_sep_axis = p_swap ? -n : n;
        }
        emit(p_result_callback, p_userdata, p_swap, pa + n * p_margin_A, pb - n * p_margin_B);
        return true;
    }
    Vector3 n;
    float depth = 0.0f;
    if (!GjkEpa::penetration(p_shape_A, p_transform_A, p_shape_B, p_transform_B, n, depth, pa, pb)) {
        return false;
    }
    if (r_sep_axis) {
        *r_sep_axis = p_swap ? -n : n;
    }
    emit(p_result_callback, p_userdata, p_swap, pa + n * p_margin_A, pb - n * p_margin_B);
    return true;
}

// -- Planes, rays, concave shapes --------------------------------------------------------------------

bool CollisionSolverSW::solve_static_plane(const ShapeSW *p_shape_A, const Transform &p_transform_A,
                                           const ShapeSW *p_shape_B, const Transform &p_transform_B,
                                           CallbackResult p_result_callback, void *p_userdata, bool p_swap_result,
                                           float p_margin) {
    const PlaneShapeSW *plane = static_cast<const PlaneShapeSW *>(p_shape_A);
    if (p_shape_B->get_type() == PhysicsServer::SHAPE_PLANE) {
        return false;
    }
    const Plane p = p_transform_A.xform(plane->get_plane());
    if (!vector_is_finite(p.normal) || p.normal == Vector3()) {
        return false;
    }
    Vector3 supports[ShapeSW::MAX_SUPPORTS];
    const int count = world_supports(p_shape_B, p_transform_B, -p.normal, supports);
    bool found = false;
    for (int i = 0; i < count; i++) {
        const Vector3 support = supports[i] - p.normal * p_margin;
        const float depth = p.d - p.normal.dot(support);
        if (depth < 0) {
            continue;
        }
        found = true;
        // Plane first (A), the shape second (B): A's point is on the plane.
        emit(p_result_callback, p_userdata, p_swap_result, support + p.normal * depth, support);
    }
    return found;
}

bool CollisionSolverSW::solve_ray(const ShapeSW *p_shape_A, const Transform &p_transform_A,
                                  const ShapeSW *p_shape_B, const Transform &p_transform_B,
                                  CallbackResult p_result_callback, void *p_userdata, bool p_swap_result) {
    const RayShapeSW *ray = static_cast<const RayShapeSW *>(p_shape_A);
    if (!sat_basis_is_invertible(p_transform_B.basis)) {
        return false; // no local frame to test the segment in
    }
    const Vector3 from = p_transform_A.origin;
    const Vector3 to = from + p_transform_A.basis.get_axis(2) * ray->get_length();
    const Vector3 support_A = to;
    const Transform inv = p_transform_B.affine_inverse();
    Vector3 point, normal;
    if (!p_shape_B->intersect_segment(inv.xform(from), inv.xform(to), point, normal)) {
        return false;
    }
    const Vector3 support_B = p_transform_B.xform(point);
    emit(p_result_callback, p_userdata, p_swap_result, support_A, support_B);
    return true;
}

namespace {

struct ConcaveCullContext {
    const Transform *transform_A;
    const ShapeSW *shape_A;
    const Transform *transform_B;
    CollisionSolverSW::CallbackResult callback;
    void *userdata;
    bool swap;
    bool collided;
    int tests;
    int collisions;
    bool tested;
    float margin_A;
    float margin_B;
    Vector3 close_A;
    Vector3 close_B;
};

// Without a callback only whether a face touches matters: the first one ends the cull.
bool concave_face_callback(void *p_userdata, ShapeSW *p_face) {
    ConcaveCullContext &ctx = *static_cast<ConcaveCullContext *>(p_userdata);
    ctx.tests++;
    bool hit;
    if (ctx.shape_A->is_motion_shape()) {
        SwapContext swap_ctx{ctx.callback, ctx.userdata};
        hit = CollisionSolverSW::solve_static(ctx.shape_A, *ctx.transform_A, p_face, *ctx.transform_B,
                                              ctx.callback ? (ctx.swap ? swapped_callback : ctx.callback) : nullptr,
                                              ctx.swap ? (void *)&swap_ctx : ctx.userdata, nullptr, ctx.margin_A,
                                              ctx.margin_B);
    } else {
        hit = sat_calculate_penetration(ctx.shape_A, *ctx.transform_A, p_face, *ctx.transform_B, ctx.callback,
                                        ctx.userdata, ctx.swap, nullptr, ctx.margin_A, ctx.margin_B);
    }
    if (hit) {
        ctx.collided = true;
        ctx.collisions++;
    }
    return hit && !ctx.callback;
}

// Keeps the closest pair over the triangles; a triangle that overlaps ends the measure.
bool concave_distance_callback(void *p_userdata, ShapeSW *p_face) {
    ConcaveCullContext &ctx = *static_cast<ConcaveCullContext *>(p_userdata);
    if (ctx.collided) {
        return true;
    }
    ctx.tests++;
    Vector3 a, b;
    if (!GjkEpa::closest_points(ctx.shape_A, *ctx.transform_A, p_face, *ctx.transform_B, a, b)) {
        ctx.collided = true;
        return true;
    }
    if (!ctx.tested || a.distance_squared_to(b) < ctx.close_A.distance_squared_to(ctx.close_B)) {
        ctx.close_A = a;
        ctx.close_B = b;
        ctx.tested = true;
    }
    ctx.collisions++;
    return false;
}

// The convex shape's box in the concave shape's frame. False when that frame is flattened: its
// inverse (and every triangle's place in the convex shape's frame) would not be a number.
bool concave_query_box(const ShapeSW *p_convex, const Transform &p_transform_A, const Transform &p_transform_B,
                       float p_margin, AABB &r_box) {
    if (!sat_basis_is_invertible(p_transform_B.basis) || !sat_basis_is_invertible(p_transform_A.basis)) {
        return false;
    }
    const Transform rel = p_transform_B.affine_inverse() * p_transform_A;
    r_box = rel.xform(p_convex->get_aabb()).grow(p_margin);
    return true;
}

} // namespace

bool CollisionSolverSW::solve_concave(const ShapeSW *p_shape_A, const Transform &p_transform_A,
                                      const ShapeSW *p_shape_B, const Transform &p_transform_B,
                                      CallbackResult p_result_callback, void *p_userdata, bool p_swap_result,
                                      float p_margin_A, float p_margin_B) {
    const ConcaveShapeSW *concave = static_cast<const ConcaveShapeSW *>(p_shape_B);
    AABB local_aabb;
    if (!concave_query_box(p_shape_A, p_transform_A, p_transform_B, p_margin_A + p_margin_B, local_aabb)) {
        return false;
    }
    ConcaveCullContext ctx{&p_transform_A, p_shape_A, &p_transform_B, p_result_callback, p_userdata, p_swap_result,
                           false, 0, 0, false, p_margin_A, p_margin_B, Vector3(), Vector3()};
    concave->cull(local_aabb, concave_face_callback, &ctx);
    return ctx.collided;
}

// -- Entries -----------------------------------------------------------------------------------------

bool CollisionSolverSW::solve_static(const ShapeSW *p_shape_A, const Transform &p_transform_A,
                                     const ShapeSW *p_shape_B, const Transform &p_transform_B,
                                     CallbackResult p_result_callback, void *p_userdata, Vector3 *r_sep_axis,
                                     float p_margin_A, float p_margin_B) {
    const PhysicsServer::ShapeType type_A = p_shape_A->get_type();
    const PhysicsServer::ShapeType type_B = p_shape_B->get_type();
    const bool concave_A = p_shape_A->is_concave();
    const bool concave_B = p_shape_B->is_concave();

    if (type_A == PhysicsServer::SHAPE_PLANE) {
        if (type_B == PhysicsServer::SHAPE_PLANE || type_B == PhysicsServer::SHAPE_RAY || concave_B) {
            return type_B == PhysicsServer::SHAPE_RAY &&
                   solve_ray(p_shape_B, p_transform_B, p_shape_A, p_transform_A, p_result_callback, p_userdata, true);
        }
        return solve_static_plane(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata,
                                  false, p_margin_A + p_margin_B);
    }
    if (type_B == PhysicsServer::SHAPE_PLANE) {
        if (type_A == PhysicsServer::SHAPE_RAY) {
            return solve_ray(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata, false);
        }
        if (concave_A) {
            return false;
        }
        return solve_static_plane(p_shape_B, p_transform_B, p_shape_A, p_transform_A, p_result_callback, p_userdata,
                                  true, p_margin_A + p_margin_B);
    }
    if (type_A == PhysicsServer::SHAPE_RAY) {
        return type_B != PhysicsServer::SHAPE_RAY &&
               solve_ray(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata, false);
    }
    if (type_B == PhysicsServer::SHAPE_RAY) {
        return solve_ray(p_shape_B, p_transform_B, p_shape_A, p_transform_A, p_result_callback, p_userdata, true);
    }
    if (concave_A && concave_B) {
        return false;
    }
    if (concave_B) {
        return solve_concave(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata, false,
                             p_margin_A, p_margin_B);
    }
    if (concave_A) {
        return solve_concave(p_shape_B, p_transform_B, p_shape_A, p_transform_A, p_result_callback, p_userdata, true,
                             p_margin_B, p_margin_A);
    }
    if (p_shape_A->is_motion_shape() || p_shape_B->is_motion_shape()) {
        return solve_convex(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata, false,
                            r_sep_axis, p_margin_A, p_margin_B);
    }
    return sat_calculate_penetration(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata,
                                     false, r_sep_axis, p_margin_A, p_margin_B);
}

bool CollisionSolverSW::solve_distance(const ShapeSW *p_shape_A, const Transform &p_transform_A,
                                       const ShapeSW *p_shape_B, const Transform &p_transform_B, Vector3 &r_point_A,
                                       Vector3 &r_point_B, const AABB &p_concave_hint) {
    if (p_shape_B->get_type() == PhysicsServer::SHAPE_PLANE) {
        if (p_shape_A->get_type() == PhysicsServer::SHAPE_PLANE) {
            r_point_A = Vector3();
            r_point_B = Vector3();
            return true;
        }
        if (p_shape_A->is_concave()) {
            return false;
        }
        // A's lowest support point toward the plane and its foot; touching counts as overlapping.
        const Plane p = p_transform_B.xform(static_cast<const PlaneShapeSW *>(p_shape_B)->get_plane());
        if (!vector_is_finite(p.normal) || p.normal == Vector3()) {
            return false;
        }
        Vector3 supports[ShapeSW::MAX_SUPPORTS];
        const int count = world_supports(p_shape_A, p_transform_A, -p.normal, supports);
        if (count == 0) {
            return false;
        }
        int lowest = 0;
        float lowest_d = p.distance_to(supports[0]);
        for (int i = 1; i < count; i++) {
            const float d = p.distance_to(supports[i]);
            if (d < lowest_d) {
                lowest = i;
                lowest_d = d;
            }
        }
        r_point_A = supports[lowest];
        r_point_B = supports[lowest] - p.normal * lowest_d;
        return lowest_d > 0;
    }
    if (p_shape_A->is_concave() || p_shape_A->get_type() == PhysicsServer::SHAPE_PLANE) {
        return false;
    }
    if (p_shape_B->is_concave()) {
        const ConcaveShapeSW *concave = static_cast<const ConcaveShapeSW *>(p_shape_B);
        AABB local_aabb;
        if (!concave_query_box(p_shape_A, p_transform_A, p_transform_B, 0.0f, local_aabb)) {
            return false;
        }
        if (p_concave_hint.position != Vector3() || p_concave_hint.size != Vector3()) {
            local_aabb = p_transform_B.affine_inverse().xform(p_concave_hint);
        }
        ConcaveCullContext ctx{&p_transform_A, p_shape_A, &p_transform_B, nullptr, nullptr, false, false, 0, 0, false,
                               0.0f, 0.0f, Vector3(), Vector3()};
        concave->cull(local_aabb, concave_distance_callback, &ctx);
        if (ctx.collided) {
            return false;
        }
        r_point_A = ctx.close_A;
        r_point_B = ctx.close_B;
        return true;
    }
    return GjkEpa::closest_points(p_shape_A, p_transform_A, p_shape_B, p_transform_B, r_point_A, r_point_B);
}
