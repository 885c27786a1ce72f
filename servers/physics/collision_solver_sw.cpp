/*
 * Decides whether two shapes touch and reports contact points or, for a distance query, the
 * closest points of a separated pair. solve_static sorts a pair by kind, with planes taken out
 * first, then rays, concave shapes and swept shapes, and leaves the remaining convex pairs to the
 * separating-axis tests. The handlers expect their shapes in a fixed order, so the entry may turn
 * a pair round and pass a swap flag, which is undone when points are reported. A concave shape is
 * culled into triangles, each tested as a convex shape, with a context struct carrying state
 * between the callbacks. solve_distance uses the same cull but keeps one closest pair instead of
 * reporting contacts.
 */
#include "servers/physics/collision_solver_sw.h"

#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/gjk_epa.h"
#include "servers/physics/shape_sw.h"

// Sections: swept shapes, planes, rays, concave shapes, the public entries. Convex pairs go to the
// separating-axis tests (collision_solver_sat).

namespace {

// The receiver that swapped_callback forwards to. test_face keeps it on its stack, so it is valid
// only while the solve_static call it was passed to is running.
struct SwapContext {
    CollisionSolverSW::CallbackResult callback;
    void *userdata;
};

// Stands in for the swap flag where a pair goes through solve_static, which has no such parameter.
void swapped_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
    const SwapContext *ctx = static_cast<const SwapContext *>(p_userdata);
    ctx->callback(p_point_B, p_point_A, ctx->userdata);
}

// Hands over one contact in the caller's order. A null callback is allowed: the caller then wants
// only the yes or no that the solvers return, and the points are dropped.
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
    // A scaled basis changes the length of the direction, so it is made unit again. If it comes
    // out as zero there is nothing to divide by, and +Z serves as an arbitrary but valid
    // direction.
    Vector3 local = p_transform.basis.xform_inv(p_dir);
    const float l = local.length();
    local = l > 0.0f ? local / l : Vector3(0, 0, 1);
    int count = 0;
    ShapeSW::SupportKind kind = ShapeSW::SUPPORT_POINT;
    p_shape->get_supports(local, ShapeSW::MAX_SUPPORTS, r_points, count, kind);
    count = CLAMP(count, 0, ShapeSW::MAX_SUPPORTS);
    // The centre of a disc is no use as a contact, so the three points (centre, rim, rim a quarter
    // turn on) become rim points at 0, 120 and 240 degrees, -0.5 and 0.8660254 being the cosine
    // and sine of 120. With u = (1, 0) and v = (0, 1) they are (1, 0), (-0.5, 0.866) and (-0.5,
    // -0.866). This happens before the transform, so a scaled disc keeps its points on its
    // stretched rim.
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
    // The distance query comes first because it settles the separated case; only when it finds no
    // gap is the penetration query needed.
    if (GjkEpa::closest_points(p_shape_A, p_transform_A, p_shape_B, p_transform_B, pa, pb)) {
        const float margin = p_margin_A + p_margin_B;
        const float dist = pa.distance_to(pb);
        // Separated shapes still collide when their margins bridge the gap. Without margins a gap
        // means no contact.
        if (margin <= 0.0f || dist > margin) {
            return false;
        }
        // The unit direction from A to B. At nearly zero distance the division would blow up, so
        // up is taken instead.
        const Vector3 n = dist > 1e-12f ? (pb - pa) / dist : Vector3(0, 1, 0);
        if (r_sep_axis) {
            *r_sep_axis = p_swap ? -n : n;
        }
        // Each point moves out by its own shape's margin toward the other shape. With a gap of
        // 0.03 and margins of 0.02 each, A's point goes to 0.02 and B's to 0.01 along n, so the
        // pair reports an overlap of 0.01.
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
    // The cast relies on the caller having put the plane first; solve_static does so and passes
    // p_swap_result when it had to turn the pair round.
    const PlaneShapeSW *plane = static_cast<const PlaneShapeSW *>(p_shape_A);
    if (p_shape_B->get_type() == PhysicsServer::SHAPE_PLANE) {
        return false;
    }
    const Plane p = p_transform_A.xform(plane->get_plane());
    // A normal that is not a number has to be stopped here: every comparison with it is false, so
    // the depth < 0 test below would not skip the support and a contact without a valid position
    // would be reported.
    if (!vector_is_finite(p.normal) || p.normal == Vector3()) {
        return false;
    }
    Vector3 supports[ShapeSW::MAX_SUPPORTS];
    // The supports are taken against the plane's normal, which gives the feature reaching furthest
    // into the plane. Each of its points can become a contact of its own, so a box lying flat can
    // rest on several corners.
    const int count = world_supports(p_shape_B, p_transform_B, -p.normal, supports);
    bool found = false;
    for (int i = 0; i < count; i++) {
        // The margin pushes the support further into the plane. For the plane y = 0 facing up, a
        // support at y = -0.2 and a margin of 0.05 give y = -0.25 and a depth of 0.25, and the
        // plane's point lands back on y = 0. A depth of exactly zero still counts as contact.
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

// Casts the ray shape as a segment from its origin along its local Z axis. The contact pairs the
// ray's tip with the point where the segment enters B, so their distance is how far the tip has
// gone past the surface: an unscaled ray of length 1 hitting after 0.7 gives points 0.3 apart.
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

// State shared by the triangles of one cull, for contact tests and distance queries alike. Shape A
// is the convex one and shape B the mesh, whatever order the caller used; swap tells the two
// orders apart.
struct ConcaveCullContext {
    const Transform *transform_A;
    const ShapeSW *shape_A;
    const Transform *transform_B;
    CollisionSolverSW::CallbackResult callback;
    void *userdata;
    bool swap;
    // In a contact test, some triangle was hit; in a distance query, some triangle overlaps and
    // there is no distance to give.
    bool collided;
    int tests;
    int collisions;
    // Set once close_A and close_B hold a measured pair. Until then they are only zeros and must
    // not be compared against.
    bool tested;
    float margin_A;
    float margin_B;
    Vector3 close_A;
    Vector3 close_B;
};

// One triangle against the convex shape; contacts go to the given callback, in the caller's order.
bool test_face(ConcaveCullContext &ctx, ShapeSW *p_face, CollisionSolverSW::CallbackResult p_callback,
               void *p_userdata) {
    ctx.tests++;
    bool hit;
    // A swept convex shape goes back through solve_static, which leads it to solve_convex. That
    // entry has no swap flag, so a swapped pair has its callback wrapped; with a null callback
    // null is passed on, so the wrapper is never called without a receiver.
    if (ctx.shape_A->is_motion_shape()) {
        SwapContext swap_ctx{p_callback, p_userdata};
        hit = CollisionSolverSW::solve_static(ctx.shape_A, *ctx.transform_A, p_face, *ctx.transform_B,
                                              p_callback ? (ctx.swap ? swapped_callback : p_callback) : nullptr,
                                              ctx.swap ? (void *)&swap_ctx : p_userdata, nullptr, ctx.margin_A,
                                              ctx.margin_B);
    } else {
        hit = sat_calculate_penetration(ctx.shape_A, *ctx.transform_A, p_face, *ctx.transform_B, p_callback,
                                        p_userdata, ctx.swap, nullptr, ctx.margin_A, ctx.margin_B);
    }
    if (hit) {
        ctx.collided = true;
        ctx.collisions++;
    }
    return hit;
}

// Without a callback only whether a face touches matters: the first one ends the cull.
bool concave_face_callback(void *p_userdata, ShapeSW *p_face) {
    ConcaveCullContext &ctx = *static_cast<ConcaveCullContext *>(p_userdata);
    // Returning true ends the cull. With a callback this stays false even after a hit, so that the
    // remaining triangles can report their contacts too.
    return test_face(ctx, p_face, ctx.callback, ctx.userdata) && !ctx.callback;
}

// Flat inner edges. Each triangle of a mesh is tested on its own, so a shape pressed where two
// triangles of one flat surface meet also overlaps the second one at their common edge only, and
// that edge's axis leans toward the shape's centre: alone it would push the shape sideways over a
// flat floor. A contact whose mesh point lies on such edges only is turned to the surface's normal.
// The triangles of one cull are gathered first so that each can find its neighbours; a cull with
// more of them is tested triangle by triangle as it comes.
constexpr int MAX_GATHERED_FACES = 64;

// Copies of the triangles of one cull, filled by gather_face; solve_concave then adds the world
// vertices and normals. All entries must be complete before the first triangle is tested, since a
// neighbour may stand later in the arrays.
struct GatheredFaces {
    Vector3 local_vertex[MAX_GATHERED_FACES][3]; // the mesh's frame, as the tests take them
    Vector3 local_normal[MAX_GATHERED_FACES];
    Vector3 vertex[MAX_GATHERED_FACES][3]; // world, for the edge checks
    Vector3 normal[MAX_GATHERED_FACES];    // world, unit; zero for a triangle without area
    int count = 0;
    bool overflow = false;
};

// Copies the triangle, so nothing depends on p_face after the return. Exactly 64 triangles fit;
// the next one sets overflow and ends the cull, and solve_concave then drops the partial set and
// culls again.
bool gather_face(void *p_userdata, ShapeSW *p_face) {
    GatheredFaces &gathered = *static_cast<GatheredFaces *>(p_userdata);
    if (gathered.count == MAX_GATHERED_FACES) {
        gathered.overflow = true;
        return true;
    }
    const FaceShapeSW *face = static_cast<const FaceShapeSW *>(p_face);
    for (int i = 0; i < 3; i++) {
        gathered.local_vertex[gathered.count][i] = face->vertex[i];
    }
    gathered.local_normal[gathered.count] = face->normal;
    gathered.count++;
    return false;
}

// What flat_edge_callback needs to judge a contact of one triangle and pass it on. The face index
// has to be set before each test, because the callback looks up the triangle's edges and normal by
// it.
struct FlatEdgeContext {
    const GatheredFaces *gathered;
    int face; // the triangle being tested
    float margin; // how far the triangle's contact points stand off it
    CollisionSolverSW::CallbackResult callback;
    void *userdata;
    bool swap; // the points arrive as (mesh, convex shape)
};

// Projects the point on the line through the edge and clamps it to the ends: for an edge from 0 to
// 4 and a point at 6, t = 1.5 becomes 1 and the distance is 2. An edge of zero length counts as
// the point p_a.
float segment_distance(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b) {
    const Vector3 e = p_b - p_a;
    const float l2 = e.length_squared();
    const float t = l2 > 0.0f ? CLAMP((p_point - p_a).dot(e) / l2, 0.0f, 1.0f) : 0.0f;
    return p_point.distance_to(p_a + e * t);
}

// Whether another gathered triangle in the same plane has the edge (p_a, p_b) too.
bool is_flat_inner_edge(const GatheredFaces &p_gathered, int p_face, const Vector3 &p_a, const Vector3 &p_b) {
    // A squared distance that grows with the edge: for an edge of length 1 it is 2e-10, so
    // vertices match within about 0.000014.
    const float tolerance2 = 1e-10f * (1.0f + p_a.distance_squared_to(p_b));
    for (int g = 0; g < p_gathered.count; g++) {
        // The absolute value lets a neighbour with the opposite winding count as well. A triangle
        // without area has a zero normal, so its dot product is 0 and it is never taken as a
        // neighbour.
        if (g == p_face || Math::abs(p_gathered.normal[g].dot(p_gathered.normal[p_face])) < 0.9999f) {
            continue;
        }
        // Counts the neighbour's vertices that lie on either end of the edge; two of them mean the
        // whole edge is shared. Two triangles splitting a square share both ends of the diagonal
        // and match, while a neighbour that only covers part of the edge does not.
        int shared = 0;
        for (int i = 0; i < 3; i++) {
            const Vector3 &v = p_gathered.vertex[g][i];
            shared += (v.distance_squared_to(p_a) < tolerance2) + (v.distance_squared_to(p_b) < tolerance2);
        }
        if (shared >= 2) {
            return true;
        }
    }
    return false;
}

// Receives each contact of the triangle under test and corrects it before the caller sees it. A
// point inside the triangle, or on an edge that is a real border or crease, passes unchanged.
void flat_edge_callback(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
    const FlatEdgeContext &ctx = *static_cast<const FlatEdgeContext *>(p_userdata);
    Vector3 convex_point = ctx.swap ? p_point_B : p_point_A;
    const Vector3 mesh_point = ctx.swap ? p_point_A : p_point_B;
    const Vector3 *v = ctx.gathered->vertex[ctx.face];
    const Vector3 &n = ctx.gathered->normal[ctx.face];
    bool on_edge = false;
    bool all_flat = true;
    // At a corner the point lies on two edges, and both must be flat inner edges; one that is not
    // ends the loop and keeps the contact as it was. A triangle without area skips the loop, so
    // on_edge stays false.
    for (int e = 0; e < 3 && all_flat && n != Vector3(); e++) {
        const Vector3 &a = v[e];
        const Vector3 &b = v[(e + 1) % 3];
        // The mesh point may stand off the triangle by the mesh's margin, so the margin is part of
        // the reach. The rest allows for rounding: 0.0002 for an edge of length 1.
        if (segment_distance(mesh_point, a, b) > ctx.margin + 1e-4f * (1.0f + a.distance_to(b))) {
            continue;
        }
        on_edge = true;
        all_flat = is_flat_inner_edge(*ctx.gathered, ctx.face, a, b);
    }
    if (on_edge && all_flat) {
        // Keeps only the part of the offset along the normal, so the push loses its sideways
        // share. With the mesh point at the origin, n = (0, 1, 0) and the convex point at (0.03,
        // -0.04, 0), the result is (0, -0.04, 0). n enters twice, so its sign does not matter.
        convex_point = mesh_point + n * n.dot(convex_point - mesh_point);
    }
    emit(ctx.callback, ctx.userdata, ctx.swap, convex_point, mesh_point);
}

// Keeps the closest pair over the triangles; a triangle that overlaps ends the measure.
bool concave_distance_callback(void *p_userdata, ShapeSW *p_face) {
    ConcaveCullContext &ctx = *static_cast<ConcaveCullContext *>(p_userdata);
    if (ctx.collided) {
        return true;
    }
    ctx.tests++;
    Vector3 a, b;
    // No closest pair means that this triangle overlaps the shape, which settles the whole query.
    if (!GjkEpa::closest_points(ctx.shape_A, *ctx.transform_A, p_face, *ctx.transform_B, a, b)) {
        ctx.collided = true;
        return true;
    }
    // The first measured triangle is taken as it is; later ones replace it only when strictly
    // closer. Squared distances are enough for the comparison.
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
    // Takes the convex shape's frame to the mesh's frame. With both unrotated and unscaled, the
    // shape at x = 5 and the mesh at x = 3, the shape's origin lies at x = 2 in the query.
    const Transform rel = p_transform_B.affine_inverse() * p_transform_A;
    r_box = rel.xform(p_convex->get_aabb()).grow(p_margin);
    return true;
}

} // namespace

// Expects the convex shape as A and the concave one as B, with the margins in the same order;
// p_swap_result says that the caller had them the other way round.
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
    // Turning contacts at flat edges changes their points but not whether there is a hit, so a
    // plain yes or no query skips the gathering.
    if (!p_result_callback) {
        concave->cull(local_aabb, concave_face_callback, &ctx);
        return ctx.collided;
    }
    GatheredFaces gathered;
    concave->cull(local_aabb, gather_face, &gathered);
    // Too many triangles to look for neighbours: they are tested in a second cull and their
    // contacts go out uncorrected.
    if (gathered.overflow) {
        concave->cull(local_aabb, concave_face_callback, &ctx);
        return ctx.collided;
    }
    for (int f = 0; f < gathered.count; f++) {
        Vector3 *v = gathered.vertex[f];
        for (int i = 0; i < 3; i++) {
            v[i] = p_transform_B.xform(gathered.local_vertex[f][i]);
        }
        // The normal is worked out from the world vertices, so it also holds when the mesh's
        // transform scales unevenly. The length check keeps a triangle without area from being
        // normalized.
        const Vector3 w = (v[1] - v[0]).cross(v[2] - v[0]);
        gathered.normal[f] = w.length_squared() > 0.0f ? w.normalized() : Vector3();
    }
    // test_face hands the points over in the caller's order: (convex, mesh) unless swapped.
    FlatEdgeContext flat{&gathered, 0, p_margin_B, p_result_callback, p_userdata, p_swap_result};
    FaceShapeSW face;
    // The tests get the local vertices, because test_face applies the mesh's transform itself; the
    // world copies serve only the edge checks.
    for (int f = 0; f < gathered.count; f++) {
        for (int i = 0; i < 3; i++) {
            face.vertex[i] = gathered.local_vertex[f][i];
        }
        face.normal = gathered.local_normal[f];
        flat.face = f;
        test_face(ctx, &face, flat_edge_callback, &flat);
    }
    return ctx.collided;
}

// -- Entries -----------------------------------------------------------------------------------------

bool CollisionSolverSW::solve_static(const ShapeSW *p_shape_A, const Transform &p_transform_A,
                                     const ShapeSW *p_shape_B, const Transform &p_transform_B,
                                     CallbackResult p_result_callback, void *p_userdata, Vector3 *r_sep_axis,
                                     float p_margin_A, float p_margin_B, const ContactHistory *p_history) {
    // The order of the checks matters: each step may assume that the kinds before it are gone, and
    // the later handlers rely on that. r_sep_axis is passed on only for convex pairs, and
    // p_history only to the separating-axis tests.
    const PhysicsServer::ShapeType type_A = p_shape_A->get_type();
    const PhysicsServer::ShapeType type_B = p_shape_B->get_type();
    const bool concave_A = p_shape_A->is_concave();
    const bool concave_B = p_shape_B->is_concave();

    if (type_A == PhysicsServer::SHAPE_PLANE) {
        if (type_B == PhysicsServer::SHAPE_PLANE || type_B == PhysicsServer::SHAPE_RAY || concave_B) {
            // Of the pairs refused by the plane solver only plane against ray can collide. The ray
            // goes first into solve_ray, and the swap flag restores the caller's order. Rays take
            // no margins.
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
    // The margins change places together with the shapes, so each one stays with its own shape.
    if (concave_A) {
        return solve_concave(p_shape_B, p_transform_B, p_shape_A, p_transform_A, p_result_callback, p_userdata, true,
                             p_margin_B, p_margin_A);
    }
    if (p_shape_A->is_motion_shape() || p_shape_B->is_motion_shape()) {
        return solve_convex(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata, false,
                            r_sep_axis, p_margin_A, p_margin_B);
    }
    return sat_calculate_penetration(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_result_callback, p_userdata,
                                     false, r_sep_axis, p_margin_A, p_margin_B, p_history);
}

// Returns true only for a pair with a distance to give; false covers both overlapping shapes and
// pairs it does not handle. A plane is accepted as B only, so the caller has to order such a pair.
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
        // The foot is the support moved back along the normal by its signed distance: a support 2
        // above the plane y = 0 gets its foot at y = 0. Both points are written even when the
        // result is false because the shape touches or overlaps the plane.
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
        // The hint is a world box that replaces the convex shape's own box, so the search can
        // reach triangles the shape does not overlap. A box with zero position and zero size
        // counts as no hint.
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
