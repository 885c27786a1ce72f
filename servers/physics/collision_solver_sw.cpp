#include "servers/physics/collision_solver_sw.h"

#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"

// Sections: contact generation, separating-axis tests (sphere-sphere, box-box), the convex
// dispatch, planes, rays, concave shapes, the public entries.

namespace {

struct SwapContext {
    CollisionSolverSW::CallbackResult callback;
    void *userdata;
};

void swapped_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
    const SwapContext *ctx = static_cast<const SwapContext *>(p_userdata);
    ctx->callback(p_point_B, p_point_A, ctx->userdata);
}

// Contacts found on the real surfaces, reported on the surfaces grown by the margins (as the
// other routines report them).
struct MarginContext {
    CollisionSolverSW::CallbackResult callback;
    void *userdata;
    Vector3 normal; // A toward B
    float margin_a;
    float margin_b;
};

void margin_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
    const MarginContext *ctx = static_cast<const MarginContext *>(p_userdata);
    ctx->callback(p_point_A + ctx->normal * ctx->margin_a, p_point_B - ctx->normal * ctx->margin_b, ctx->userdata);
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

// World support features of a shape along a world direction.
int world_supports(const ShapeSW *p_shape, const Transform &p_transform, const Vector3 &p_dir, Vector3 *r_points) {
    Vector3 local = p_transform.basis.xform_inv(p_dir);
    const float l = local.length();
    local = l > 0.0f ? local / l : Vector3(0, 0, 1);
    int count = 0;
    ShapeSW::SupportKind kind;
    p_shape->get_supports(local, ShapeSW::MAX_SUPPORTS, r_points, count, kind);
    if (kind == ShapeSW::SUPPORT_CIRCLE) {
        count = 1; // the centre stands for the disc
    }
    count = CLAMP(count, 0, ShapeSW::MAX_SUPPORTS);
    for (int i = 0; i < count; i++) {
        r_points[i] = p_transform.xform(r_points[i]);
    }
    return count;
}

} // namespace

// -- Contact generation -----------------------------------------------------------------------------

void CollisionSolverSW::generate_contacts(const Vector3 *p_points_A, int p_count_A, const Vector3 *p_points_B,
                                          int p_count_B, const Vector3 &p_normal, CallbackResult p_callback,
                                          void *p_userdata, float p_tolerance) {
    if (!p_callback || p_count_A <= 0 || p_count_B <= 0) {
        return;
    }
    const Vector3 &n = p_normal;
    if (p_count_A == 1) {
        const Vector3 a = p_points_A[0];
        p_callback(a, a - n * n.dot(a - p_points_B[0]), p_userdata);
        return;
    }
    if (p_count_B == 1) {
        const Vector3 b = p_points_B[0];
        p_callback(b + n * n.dot(p_points_A[0] - b), b, p_userdata);
        return;
    }
    if (p_count_A == 2 && p_count_B == 2) {
        const Vector3 da = p_points_A[1] - p_points_A[0];
        const Vector3 db = p_points_B[1] - p_points_B[0];
        const float la2 = da.length_squared();
        if (da.cross(db).length_squared() > 1e-6f * la2 * db.length_squared() || la2 < 1e-20f) {
            Vector3 ca, cb;
            closest_points_between_segments(p_points_A[0], p_points_A[1], p_points_B[0], p_points_B[1], ca, cb);
            p_callback(ca, cb, p_userdata);
            return;
        }
        // Parallel edges: the overlap of the two along A's edge gives two contacts.
        float t0 = da.dot(p_points_B[0] - p_points_A[0]) / la2;
        float t1 = da.dot(p_points_B[1] - p_points_A[0]) / la2;
        if (t0 > t1) {
            SWAP(t0, t1);
        }
        t0 = CLAMP(t0, 0.0f, 1.0f);
        t1 = CLAMP(t1, 0.0f, 1.0f);
        for (float t : {t0, t1}) {
            const Vector3 a = p_points_A[0] + da * t;
            const Vector3 b = closest_point_on_segment(a, p_points_B[0], p_points_B[1]);
            p_callback(a, b, p_userdata);
        }
        return;
    }
    // A face against an edge or a face: clip the other feature by the face's side planes.
    const bool reference_is_A = p_count_A >= 3;
    const Vector3 *ref = reference_is_A ? p_points_A : p_points_B;
    const int ref_count = reference_is_A ? p_count_A : p_count_B;
    const Vector3 *inc = reference_is_A ? p_points_B : p_points_A;
    const int inc_count = reference_is_A ? p_count_B : p_count_A;

    Vector3 centroid;
    for (int i = 0; i < ref_count; i++) {
        centroid += ref[i];
    }
    centroid /= (float)ref_count;

    constexpr int MAX_CLIP = ShapeSW::MAX_SUPPORTS * 4;
    Vector3 clipped[MAX_CLIP];
    Vector3 scratch[MAX_CLIP];
    int clipped_count = inc_count;
    for (int i = 0; i < inc_count; i++) {
        clipped[i] = inc[i];
    }
    for (int e = 0; e < ref_count && clipped_count > 0; e++) {
        const Vector3 a = ref[e];
        const Vector3 b = ref[(e + 1) % ref_count];
        Vector3 side = (b - a).cross(n);
        const float sl = side.length();
        if (sl < 1e-12f) {
            continue;
        }
        side /= sl;
        if (side.dot(centroid - a) > 0) {
            side = -side; // the side plane's normal points away from the face
        }
        const float d = side.dot(a);
        int out = 0;
        const bool segment = clipped_count == 2;
        for (int i = 0; i < clipped_count && out < MAX_CLIP - 1; i++) {
            const Vector3 p = clipped[i];
            const Vector3 q = clipped[(i + 1) % clipped_count];
            const float dp = side.dot(p) - d;
            const float dq = side.dot(q) - d;
            if (dp <= 0) {
                scratch[out++] = p;
            }
            if (segment && i == 1) {
                break; // a segment has one edge, not two
            }
            if ((dp < 0 && dq > 0) || (dp > 0 && dq < 0)) {
                const float t = dp / (dp - dq);
                scratch[out++] = p + (q - p) * t;
            }
        }
        clipped_count = out;
        for (int i = 0; i < out; i++) {
            clipped[i] = scratch[i];
        }
    }
    const Vector3 ref_point = ref[0];
    for (int i = 0; i < clipped_count; i++) {
        const Vector3 on_inc = clipped[i];
        const Vector3 on_ref = on_inc - n * n.dot(on_inc - ref_point);
        if (reference_is_A) {
            if ((on_ref - on_inc).dot(n) >= -p_tolerance) {
                p_callback(on_ref, on_inc, p_userdata);
            }
        } else if ((on_inc - on_ref).dot(n) >= -p_tolerance) {
            p_callback(on_inc, on_ref, p_userdata);
        }
    }
}

// -- Separating-axis tests ---------------------------------------------------------------------------

namespace {

bool sat_sphere_sphere(const SphereShapeSW *p_a, const Transform &p_ta, const SphereShapeSW *p_b,
                       const Transform &p_tb, CollisionSolverSW::CallbackResult p_callback, void *p_userdata,
                       bool p_swap, Vector3 *r_sep_axis, float p_margin_a, float p_margin_b) {
    const float ra = p_a->get_radius() + p_margin_a;
    const float rb = p_b->get_radius() + p_margin_b;
    const Vector3 d = p_tb.origin - p_ta.origin;
    const float l = d.length();
    if (l > ra + rb) {
        return false;
    }
    const Vector3 n = l > 1e-12f ? d / l : Vector3(0, 1, 0);
    if (r_sep_axis) {
        *r_sep_axis = p_swap ? -n : n;
    }
    emit(p_callback, p_userdata, p_swap, p_ta.origin + n * ra, p_tb.origin - n * rb);
    return true;
}

bool sat_sphere_box(const SphereShapeSW *p_a, const Transform &p_ta, const BoxShapeSW *p_b, const Transform &p_tb,
                    CollisionSolverSW::CallbackResult p_callback, void *p_userdata, bool p_swap,
                    Vector3 *r_sep_axis, float p_margin_a, float p_margin_b) {
    const float r = p_a->get_radius() + p_margin_a;
    const Vector3 he = p_b->get_half_extents() + Vector3(p_margin_b, p_margin_b, p_margin_b);
    const Transform inv = p_tb.affine_inverse();
    const Vector3 c = inv.xform(p_ta.origin);
    Vector3 closest(CLAMP(c.x, -he.x, he.x), CLAMP(c.y, -he.y, he.y), CLAMP(c.z, -he.z, he.z));
    Vector3 n_local;
    float depth;
    const bool inside = closest == c;
    if (inside) {
        // The centre is inside: push out through the nearest face.
        int axis = 0;
        float best = 1e30f;
        for (int i = 0; i < 3; i++) {
            const float dist = he[i] - Math::abs(c[i]);
            if (dist < best) {
                best = dist;
                axis = i;
            }
        }
        n_local = Vector3();
        n_local[axis] = c[axis] < 0 ? 1.0f : -1.0f; // from the sphere toward the box
        closest[axis] = c[axis] < 0 ? -he[axis] : he[axis];
        depth = r + best;
    } else {
        const Vector3 d = closest - c;
        const float l = d.length();
        if (l > r) {
            return false;
        }
        n_local = l > 1e-12f ? d / l : Vector3(0, -1, 0);
        depth = r - l;
    }
    (void)depth;
    const Vector3 n = p_tb.basis.xform(n_local).normalized();
    if (r_sep_axis) {
        *r_sep_axis = p_swap ? -n : n;
    }
    emit(p_callback, p_userdata, p_swap, p_ta.origin + n * r, p_tb.xform(closest));
    return true;
}

bool sat_box_box(const BoxShapeSW *p_a, const Transform &p_ta, const BoxShapeSW *p_b, const Transform &p_tb,
                 CollisionSolverSW::CallbackResult p_callback, void *p_userdata, bool p_swap, Vector3 *r_sep_axis,
                 float p_margin_a, float p_margin_b) {
    const Vector3 ha = p_a->get_half_extents() + Vector3(p_margin_a, p_margin_a, p_margin_a);
    const Vector3 hb = p_b->get_half_extents() + Vector3(p_margin_b, p_margin_b, p_margin_b);
    const Vector3 d = p_tb.origin - p_ta.origin;
    Vector3 axes[15];
    int axis_count = 0;
    for (int i = 0; i < 3; i++) {
        axes[axis_count++] = p_ta.basis.get_axis(i).normalized();
    }
    for (int i = 0; i < 3; i++) {
        axes[axis_count++] = p_tb.basis.get_axis(i).normalized();
    }
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            const Vector3 c = axes[i].cross(axes[3 + j]);
            const float l = c.length();
            if (l > 1e-4f) {
                axes[axis_count++] = c / l;
            }
        }
    }
    float best_overlap = 1e30f;
    Vector3 best_axis;
    for (int i = 0; i < axis_count; i++) {
        const Vector3 &axis = axes[i];
        float mina, maxa, minb, maxb;
        const Transform ta(p_ta.basis, Vector3());
        const Transform tb(p_tb.basis, d);
        BoxShapeSW::project_box(ha, axis, ta, mina, maxa);
        BoxShapeSW::project_box(hb, axis, tb, minb, maxb);
        const float overlap = MIN(maxa, maxb) - MAX(mina, minb);
        if (overlap < 0) {
            return false;
        }
        // Face axes win ties against edge axes: they give flat contacts.
        // A's faces also win near-ties against B's, so a resting pair keeps one reference face
        // from step to step and its contacts stay put.
        const float biased = i < 3 ? overlap : (i < 6 ? overlap + 1e-4f : overlap * 1.05f + 1e-3f);
        if (biased < best_overlap) {
            best_overlap = biased;
            best_axis = axis.dot(d) < 0 ? -axis : axis;
        }
    }
    if (r_sep_axis) {
        *r_sep_axis = p_swap ? -best_axis : best_axis;
    }
    if (!p_callback) {
        return true;
    }
    Vector3 sa[ShapeSW::MAX_SUPPORTS];
    Vector3 sb[ShapeSW::MAX_SUPPORTS];
    const int na = world_supports(p_a, p_ta, best_axis, sa);
    const int nb = world_supports(p_b, p_tb, -best_axis, sb);
    SwapContext swap_ctx{p_callback, p_userdata};
    MarginContext margin_ctx{p_swap ? swapped_callback : p_callback, p_swap ? (void *)&swap_ctx : p_userdata, best_axis,
                             p_margin_a, p_margin_b};
    CollisionSolverSW::generate_contacts(sa, na, sb, nb, best_axis, margin_callback, &margin_ctx,
                                         p_margin_a + p_margin_b);
    return true;
}

} // namespace

// -- Convex dispatch --------------------------------------------------------------------------------

bool CollisionSolverSW::solve_convex(const ShapeSW *p_shape_A, const Transform &p_transform_A,
                                     const ShapeSW *p_shape_B, const Transform &p_transform_B,
                                     CallbackResult p_result_callback, void *p_userdata, bool p_swap,
                                     Vector3 *r_sep_axis, float p_margin_A, float p_margin_B) {
    const PhysicsServer::ShapeType ta = p_shape_A->get_type();
    const PhysicsServer::ShapeType tb = p_shape_B->get_type();
    if (ta == PhysicsServer::SHAPE_SPHERE && tb == PhysicsServer::SHAPE_SPHERE) {
        return sat_sphere_sphere(static_cast<const SphereShapeSW *>(p_shape_A), p_transform_A,
                                 static_cast<const SphereShapeSW *>(p_shape_B), p_transform_B, p_result_callback,
                                 p_userdata, p_swap, r_sep_axis, p_margin_A, p_margin_B);
    }
    if (ta == PhysicsServer::SHAPE_SPHERE && tb == PhysicsServer::SHAPE_BOX) {
        return sat_sphere_box(static_cast<const SphereShapeSW *>(p_shape_A), p_transform_A,
                              static_cast<const BoxShapeSW *>(p_shape_B), p_transform_B, p_result_callback,
                              p_userdata, p_swap, r_sep_axis, p_margin_A, p_margin_B);
    }
    if (ta == PhysicsServer::SHAPE_BOX && tb == PhysicsServer::SHAPE_SPHERE) {
        return sat_sphere_box(static_cast<const SphereShapeSW *>(p_shape_B), p_transform_B,
                              static_cast<const BoxShapeSW *>(p_shape_A), p_transform_A, p_result_callback,
                              p_userdata, !p_swap, r_sep_axis, p_margin_B, p_margin_A);
    }
    if (ta == PhysicsServer::SHAPE_BOX && tb == PhysicsServer::SHAPE_BOX) {
        return sat_box_box(static_cast<const BoxShapeSW *>(p_shape_A), p_transform_A,
                           static_cast<const BoxShapeSW *>(p_shape_B), p_transform_B, p_result_callback, p_userdata,
                           p_swap, r_sep_axis, p_margin_A, p_margin_B);
    }

    // Any other convex pair: GJK for the distance, EPA for the depth.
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
    if (!p_result_callback) {
        return true;
    }
    Vector3 sa[ShapeSW::MAX_SUPPORTS];
    Vector3 sb[ShapeSW::MAX_SUPPORTS];
    const int na = world_supports(p_shape_A, p_transform_A, n, sa);
    const int nb = world_supports(p_shape_B, p_transform_B, -n, sb);
    if (na <= 1 && nb <= 1) {
        emit(p_result_callback, p_userdata, p_swap, pa + n * p_margin_A, pb - n * p_margin_B);
        return true;
    }
    SwapContext swap_ctx{p_result_callback, p_userdata};
    MarginContext margin_ctx{p_swap ? swapped_callback : p_result_callback,
                             p_swap ? (void *)&swap_ctx : p_userdata, n, p_margin_A, p_margin_B};
    generate_contacts(sa, na, sb, nb, n, margin_callback, &margin_ctx, p_margin_A + p_margin_B);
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

struct ConcaveContext {
    const ShapeSW *shape_A;
    Transform transform_A;
    Transform transform_B;
    CollisionSolverSW::CallbackResult callback;
    void *userdata;
    bool swap;
    bool collided;
    float margin_A;
    float margin_B;
    bool (*solve)(const ShapeSW *, const Transform &, const ShapeSW *, const Transform &,
                  CollisionSolverSW::CallbackResult, void *, Vector3 *, float, float);
};

} // namespace

bool CollisionSolverSW::solve_concave(const ShapeSW *p_shape_A, const Transform &p_transform_A,
                                      const ShapeSW *p_shape_B, const Transform &p_transform_B,
                                      CallbackResult p_result_callback, void *p_userdata, bool p_swap_result,
                                      float p_margin_A, float p_margin_B) {
    const ConcaveShapeSW *concave = static_cast<const ConcaveShapeSW *>(p_shape_B);
    struct Local {
        static void cull_callback(void *p_userdata, ShapeSW *p_convex) {
            ConcaveContext &ctx = *static_cast<ConcaveContext *>(p_userdata);
            if (ctx.swap) {
                SwapContext swap_ctx{ctx.callback, ctx.userdata};
                if (CollisionSolverSW::solve_static(ctx.shape_A, ctx.transform_A, p_convex, ctx.transform_B,
                                                    ctx.callback ? swapped_callback : nullptr, &swap_ctx, nullptr,
                                                    ctx.margin_A, ctx.margin_B)) {
                    ctx.collided = true;
                }
                return;
            }
            if (CollisionSolverSW::solve_static(ctx.shape_A, ctx.transform_A, p_convex, ctx.transform_B, ctx.callback,
                                                ctx.userdata, nullptr, ctx.margin_A, ctx.margin_B)) {
                ctx.collided = true;
            }
        }
    };
    ConcaveContext ctx{p_shape_A, p_transform_A, p_transform_B, p_result_callback, p_userdata, p_swap_result, false,
                       p_margin_A, p_margin_B, nullptr};
    const Transform rel = p_transform_B.affine_inverse() * p_transform_A;
    AABB local_aabb = rel.xform(p_shape_A->get_aabb()).grow(p_margin_A + p_margin_B);
    concave->cull(local_aabb, Local::cull_callback, &ctx);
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
    return solve_convex(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata, false,
                        r_sep_axis, p_margin_A, p_margin_B);
}

bool CollisionSolverSW::solve_distance(const ShapeSW *p_shape_A, const Transform &p_transform_A,
                                       const ShapeSW *p_shape_B, const Transform &p_transform_B, Vector3 &r_point_A,
                                       Vector3 &r_point_B) {
    if (p_shape_A->is_concave() || p_shape_B->is_concave() || p_shape_A->get_type() == PhysicsServer::SHAPE_PLANE ||
        p_shape_B->get_type() == PhysicsServer::SHAPE_PLANE) {
        return false;
    }
    return GjkEpa::closest_points(p_shape_A, p_transform_A, p_shape_B, p_transform_B, r_point_A, r_point_B);
}
