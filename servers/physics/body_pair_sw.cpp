#include "servers/physics/body_pair_sw.h"

#include "servers/physics/collision_solver_sat.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/space_sw.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int MAX_CANDIDATES = 32;
constexpr float BIAS_FACTOR = 0.3f;
constexpr float BOUNCE_THRESHOLD = 1.0f; // m/s along the normal before restitution applies
constexpr float BOX_SLACK = 0.001f;       // m added to the margins before two shapes' boxes are compared

struct Candidates {
    Vector3 a[MAX_CANDIDATES];
    Vector3 b[MAX_CANDIDATES];
    int count = 0;
};

void collect(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
    Candidates *c = static_cast<Candidates *>(p_userdata);
    if (c->count < MAX_CANDIDATES && vector_is_finite(p_point_A) && vector_is_finite(p_point_B)) {
        c->a[c->count] = p_point_A;
        c->b[c->count] = p_point_B;
        c->count++;
    }
}

// Keeps the four candidates that best span the contact patch: the deepest, the farthest from it,
// then the two that widen the patch most.
int reduce(const Candidates &p_in, const Vector3 &p_normal, int *r_keep) {
    if (p_in.count <= BodyPairSW::MAX_CONTACTS) {
        for (int i = 0; i < p_in.count; i++) {
            r_keep[i] = i;
        }
        return p_in.count;
    }
    int kept = 0;
    float best = -1e30f;
    int first = 0;
    for (int i = 0; i < p_in.count; i++) {
        const float depth = (p_in.a[i] - p_in.b[i]).dot(p_normal);
        if (depth > best) {
            best = depth;
            first = i;
        }
    }
    r_keep[kept++] = first;
    int second = -1;
    best = -1.0f;
    for (int i = 0; i < p_in.count; i++) {
        const float d = p_in.a[i].distance_squared_to(p_in.a[first]);
        if (d > best) {
            best = d;
            second = i;
        }
    }
    r_keep[kept++] = second;
    int third = -1;
    best = -1.0f;
    for (int i = 0; i < p_in.count; i++) {
        const float area = (p_in.a[i] - p_in.a[first]).cross(p_in.a[i] - p_in.a[second]).length_squared();
        if (area > best) {
            best = area;
            third = i;
        }
    }
    r_keep[kept++] = third;
    int fourth = -1;
    best = -1.0f;
    for (int i = 0; i < p_in.count; i++) {
        if (i == first || i == second || i == third) {
            continue;
        }
        // The point farthest outside the triangle's edges widens the patch most.
        const Vector3 p = p_in.a[i];
        float area = 0;
        const int tri[3] = {first, second, third};
        for (int e = 0; e < 3; e++) {
            area = MAX(area, (p - p_in.a[tri[e]]).cross(p - p_in.a[tri[(e + 1) % 3]]).length_squared());
        }
        if (area > best) {
            best = area;
            fourth = i;
        }
    }
    if (fourth != -1) {
        r_keep[kept++] = fourth;
    }
    return kept;
}

// Whether the shapes' world boxes, grown by the margin, meet: most pairs the broad phase keeps
// stand apart, and two boxes cost far less than the separating-axis test that would say so. A
// separated test leaves the pair's kept axis as it was, so skipping one changes nothing. Planes
// have no finite box, a ray is tested as a segment, and a swept shape's solver keeps the
// separating axis it finds: those always go to the narrow phase.
bool boxes_meet(const ShapeSW *p_a, const Transform &p_xform_A, const ShapeSW *p_b, const Transform &p_xform_B,
                float p_margin) {
    const PhysicsServer::ShapeType type_a = p_a->get_type();
    const PhysicsServer::ShapeType type_b = p_b->get_type();
    if (type_a == PhysicsServer::SHAPE_PLANE || type_b == PhysicsServer::SHAPE_PLANE ||
        type_a == PhysicsServer::SHAPE_RAY || type_b == PhysicsServer::SHAPE_RAY || p_a->is_motion_shape() ||
        p_b->is_motion_shape()) {
        return true;
    }
    // A little slack on top of the margins: a pair at the very edge of touching is left to the
    // exact test, whatever the rounding of the two boxes.
    const float grow = p_margin + BOX_SLACK;
    AABB box_a = p_xform_A.xform(p_a->get_aabb());
    box_a.grow_by(grow);
    AABB box_b = p_xform_B.xform(p_b->get_aabb());
    box_b.grow_by(grow);
    // A box that is not a number fails every comparison and meets everything: the narrow phase
    // decides, as before.
    return box_a.intersects_inclusive(box_b);
}

} // namespace

BodyPairSW::BodyPairSW(BodySW *p_A, int p_shape_A, BodySW *p_B, int p_shape_B) : ConstraintSW(bodies, 2) {
    bodies[0] = p_A;
    bodies[1] = p_B;
    shape_A = p_shape_A;
    shape_B = p_shape_B;
    space = p_A->get_space();
    p_A->add_constraint(this, 0);
    p_B->add_constraint(this, 1);
}

BodyPairSW::~BodyPairSW() {
    bodies[0]->remove_constraint(this, 0);
    bodies[1]->remove_constraint(this, 1);
}

void BodyPairSW::test_ccd(float p_step, BodySW *p_A, int p_shape_A, const Transform &p_xform_A, BodySW *p_B,
                          int p_shape_B, const Transform &p_xform_B) {
    const Vector3 motion = p_A->get_linear_velocity() * p_step;
    const float len = motion.length();
    if ((double)len < 0.00001) {
        return;
    }
    const Vector3 n = motion / len;
    const ShapeSW *shape = p_A->get_shape(p_shape_A);
    float min = 0.0f;
    float max = 0.0f;
    shape->project_range(n, p_xform_A, min, max);
    const double extent = (double)max - (double)min;
    // Slow enough along n not to tunnel through anything it could hit this step.
    if ((double)len <= extent * 0.3) {
        return;
    }
    const Vector3 support = shape->get_support(p_xform_A.basis.xform_inv(n).normalized());
    const Vector3 from = p_xform_A.xform(support);
    const Vector3 to = from + motion;
    const Transform inv_B = p_xform_B.affine_inverse();
    // Start a little behind the support point, so a wall just at its face is not missed.
    const Vector3 local_from = inv_B.xform(from - n * len * 0.1f);
    const Vector3 local_to = inv_B.xform(to);
    Vector3 hit_local, hit_normal;
    if (!p_B->get_shape(p_shape_B)->intersect_segment(local_from, local_to, hit_local, hit_normal)) {
        return;
    }
    const Vector3 hit = p_xform_B.xform(hit_local);
    const float new_len = (float)((double)(hit - from).length() - extent * 0.01);
    p_A->set_linear_velocity(n * new_len / p_step);
}

bool BodyPairSW::setup(float p_step) {
    BodySW *A = bodies[0];
    BodySW *B = bodies[1];
    const bool collided_last = collided;
    collided = false;
    if (p_step <= 0.0f || !A->test_collision_mask(B) || A->has_exception(B->get_self()) ||
        B->has_exception(A->get_self()) || shape_A >= A->get_shape_count() || shape_B >= B->get_shape_count() ||
        A->is_shape_disabled(shape_A) || B->is_shape_disabled(shape_B)) {
        contact_count = 0;
        return false;
    }
    const bool dynamic_A = A->get_mode() > PhysicsServer::BODY_MODE_KINEMATIC;
    const bool dynamic_B = B->get_mode() > PhysicsServer::BODY_MODE_KINEMATIC;
    if (!dynamic_A && !dynamic_B) {
        contact_count = 0;
        return false;
    }
    // Work relative to A's origin: smaller numbers, better precision far from the world origin.
    const Vector3 offset_B = B->get_transform().origin - A->get_transform().origin;
    Transform xform_A = A->get_shape_world_transform(shape_A);
    xform_A.origin -= A->get_transform().origin;
    Transform xform_B = B->get_shape_world_transform(shape_B);
    xform_B.origin -= A->get_transform().origin;

    // The shapes are grown by half the allowed separation each: contacts just short of touching
    // are kept (and solved as speculative ones), so a resting body does not lose and regain its
    // support from one step to the next. Rays are not grown.
    const ShapeSW *shape_a = A->get_shape(shape_A);
    const ShapeSW *shape_b = B->get_shape(shape_B);
    const bool ray = shape_a->get_type() == PhysicsServer::SHAPE_RAY || shape_b->get_type() == PhysicsServer::SHAPE_RAY;
    const float margin = ray ? 0.0f : space->get_contact_max_separation() * 0.5f;
    // Against a static or kinematic body, how the pair came here, so that a body sunk deep in one
    // step is pushed back out through the face it came in by, and kept on it while it rises (a
    // fast body landing on the seam between two static boxes, which cannot give way). The
    // contacts' normal runs from A toward B; A's way out is the other way.
    ContactHistory history;
    history.approach = (A->get_linear_velocity() - B->get_linear_velocity()) * p_step;
    if (collided_last && contact_count > 0) {
        history.held_normal = -contacts[0].direction[NORMAL];
    }
    Candidates found;
    const bool touching = boxes_meet(shape_a, xform_A, shape_b, xform_B, margin) &&
                          CollisionSolverSW::solve_static(shape_a, xform_A, shape_b, xform_B, collect, &found,
                                                          &separating_axis, margin, margin,
                                                          dynamic_A && dynamic_B ? nullptr : &history);
    if (!touching || found.count == 0) {
        contact_count = 0;
        // Apart now; a fast body with continuous collision may still pass through a static or
        // kinematic one before the next step. Two moving bodies are never clamped.
        if (!touching) {
            if (A->is_continuous_collision_detection_enabled() && dynamic_A && !dynamic_B) {
                test_ccd(p_step, A, shape_A, xform_A, B, shape_B, xform_B);
            }
            if (B->is_continuous_collision_detection_enabled() && dynamic_B && !dynamic_A) {
                test_ccd(p_step, B, shape_B, xform_B, A, shape_A, xform_A);
            }
        }
        return false;
    }
    Vector3 normal;
    for (int i = 0; i < found.count; i++) {
        normal += found.a[i] - found.b[i];
    }
    if (normal.length_squared() < 1e-20f) {
        // The kept axis has the orientation of whichever shape the narrow phase took first: turn
        // it from A toward B.
        normal = separating_axis;
        if (normal.dot(xform_B.origin - xform_A.origin) < 0.0f) {
            normal = -normal;
        }
    }
    normal = normal.normalized();
    if (!vector_is_finite(normal) || normal == Vector3()) {
        contact_count = 0;
        return false;
    }
    // Back from the grown surfaces to the real ones: a negative depth is a gap.
    for (int i = 0; i < found.count; i++) {
        found.a[i] -= normal * margin;
        found.b[i] += normal * margin;
    }

    int keep[MAX_CONTACTS];
    const int kept = reduce(found, normal, keep);

    // Carry the impulses of the contacts that stayed put: only where they were and what they
    // pushed is kept from last step (a whole contact is several cache lines).
    struct Previous {
        Vector3 local_A;
        Vector3 local_B;
        float acc_normal_impulse;
        float acc_tangent_impulse[2];
    };
    Previous previous[MAX_CONTACTS];
    const int previous_count = contact_count;
    for (int i = 0; i < previous_count; i++) {
        const Contact &c = contacts[i];
        previous[i] = {c.local_A, c.local_B, c.acc_normal_impulse, {c.acc_tangent_impulse[0], c.acc_tangent_impulse[1]}};
    }
    const Transform inv_A = A->get_inv_transform();
    const Transform inv_B = B->get_inv_transform();
    const float recycle2 = space->get_contact_recycle_radius() * space->get_contact_recycle_radius();
    contact_count = 0;
    for (int k = 0; k < kept; k++) {
        const Vector3 pa = found.a[keep[k]];
        const Vector3 pb = found.b[keep[k]];
        // Written in place: the preparation below sets every other field a solve reads.
        Contact &c = contacts[contact_count++];
        c.local_A = inv_A.basis.xform(pa);
        c.local_B = inv_B.basis.xform(pb - offset_B);
        c.acc_normal_impulse = 0;
        c.acc_tangent_impulse[0] = c.acc_tangent_impulse[1] = 0;
        for (int p = 0; p < previous_count; p++) {
            if (previous[p].local_A.distance_squared_to(c.local_A) < recycle2 * 4.0f &&
                previous[p].local_B.distance_squared_to(c.local_B) < recycle2 * 4.0f) {
                c.acc_normal_impulse = previous[p].acc_normal_impulse;
                c.acc_tangent_impulse[0] = previous[p].acc_tangent_impulse[0];
                c.acc_tangent_impulse[1] = previous[p].acc_tangent_impulse[1];
                break;
            }
        }
        c.rA = pa;
        c.rB = pb - offset_B;
        c.direction[NORMAL] = normal;
        c.depth = (pa - pb).dot(normal);
        c.active = false;
    }

    collided = true;
    // Touching wakes the other body.
    if (A->is_active() && dynamic_B && !B->is_active()) {
        B->set_active(true);
    }
    if (B->is_active() && dynamic_A && !A->is_active()) {
        A->set_active(true);
    }
    if (!A->is_active() && !B->is_active()) {
        return false;
    }

    const float inv_dt = 1.0f / p_step;
    const float max_penetration = space->get_contact_max_allowed_penetration();
    const float bounce = CLAMP(A->get_bounce() + B->get_bounce(), 0.0f, 1.0f);
    const Vector3 &com_A = A->get_center_of_mass();
    const Vector3 &com_B = B->get_center_of_mass();
    const Basis inertia_A = A->get_inv_inertia_tensor();
    const Basis inertia_B = B->get_inv_inertia_tensor();
    const float inv_mass_sum = A->get_inv_mass() + B->get_inv_mass();
    moves_A = dynamic_A;
    moves_B = dynamic_B;
    friction = Math::sqrt(MAX(0.0f, A->get_friction() * B->get_friction()));
    bool any = false;
    for (int i = 0; i < contact_count; i++) {
        Contact &c = contacts[i];
        c.active = false;
        const Vector3 ra = c.rA - com_A;
        const Vector3 rb = c.rB - com_B;
        // Two tangents spanning the contact plane.
        const Vector3 &n = c.direction[NORMAL];
        const Vector3 helper = Math::abs(n.x) < 0.57735f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        c.direction[TANGENT_0] = n.cross(helper).normalized();
        c.direction[TANGENT_1] = n.cross(c.direction[TANGENT_0]);
        for (int d = 0; d < DIRECTIONS; d++) {
            c.arm_cross_A[d] = ra.cross(c.direction[d]);
            c.arm_cross_B[d] = rb.cross(c.direction[d]);
            c.turn_A[d] = inertia_A.xform(c.arm_cross_A[d]);
            c.turn_B[d] = inertia_B.xform(c.arm_cross_B[d]);
            const float k = inv_mass_sum + c.arm_cross_A[d].dot(c.turn_A[d]) + c.arm_cross_B[d].dot(c.turn_B[d]);
            c.mass[d] = k > 1e-12f && Math::is_finite(k) ? 1.0f / k : 0.0f;
        }
        if (c.mass[NORMAL] == 0.0f) {
            continue; // nothing can move along the normal: no impulse can be solved
        }
        c.bias = BIAS_FACTOR * inv_dt * MAX(0.0f, c.depth - max_penetration);
        c.acc_bias_impulse = 0;
        const Vector3 crv = B->get_velocity_in_local_point(c.rB) - A->get_velocity_in_local_point(c.rA);
        const float vn = crv.dot(n);
        if (c.depth < 0.0f) {
            // A gap: the bodies may still close it this step, no faster.
            c.bounce = -c.depth * inv_dt;
            c.acc_normal_impulse = 0.0f;
            c.acc_tangent_impulse[0] = c.acc_tangent_impulse[1] = 0.0f;
        } else {
            c.bounce = vn < -BOUNCE_THRESHOLD ? bounce * vn : 0.0f;
        }

        // Warm start with last step's impulses.
        const Vector3 j = n * c.acc_normal_impulse + c.direction[TANGENT_0] * c.acc_tangent_impulse[0] +
                          c.direction[TANGENT_1] * c.acc_tangent_impulse[1];
        A->apply_impulse(c.rA, -j);
        B->apply_impulse(c.rB, j);
        c.active = true;
        any = true;

        if (A->can_report_contacts()) {
            A->add_contact(c.rA, -n, c.depth, shape_A, c.rB + offset_B + B->get_transform().origin, shape_B,
                           B->get_instance_id(), B->get_self(), B->get_velocity_in_local_point(c.rB));
        }
        if (B->can_report_contacts()) {
            B->add_contact(c.rB, n, c.depth, shape_B, c.rA + A->get_transform().origin, shape_A,
                           A->get_instance_id(), A->get_self(), A->get_velocity_in_local_point(c.rA));
        }
        if (space->is_debugging_contacts()) {
            space->add_debug_contact(c.rA + A->get_transform().origin);
        }
    }
    return any;
}

namespace {

#if defined(__SSE2__)
// The velocities of one body while a pair solves: read once, pushed by every impulse of the pass,
// written back at its end (only for a body that moves). The three components of each vector sit in
// one register (the fourth lane held at 0), and each velocity along a direction is summed in one
// register before it is read off.
const __m128 XYZ_MASK = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));

_FORCE_INLINE_ __m128 load3(const Vector3 &p_v) {
    // Every vector read here is followed by more of its record: the fourth float read is the
    // next field's, masked off.
    return _mm_and_ps(_mm_loadu_ps(&p_v.x), XYZ_MASK);
}

_FORCE_INLINE_ void store3(Vector3 &r_v, __m128 p_m) {
    _mm_storel_pi(reinterpret_cast<__m64 *>(&r_v.x), p_m);
    _mm_store_ss(&r_v.z, _mm_movehl_ps(p_m, p_m));
}

_FORCE_INLINE_ float sum3(__m128 p_v) {
    const __m128 s = _mm_add_ps(p_v, _mm_movehl_ps(p_v, p_v));
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_shuffle_ps(s, s, 1)));
}

struct SolverVelocity {
    __m128 linear;
    __m128 angular;
    __m128 inv_mass;

    // B's velocity at the contact along a direction less A's, given the direction's arm cross
    // products.
    static _FORCE_INLINE_ float relative(const SolverVelocity &p_a, const SolverVelocity &p_b, __m128 p_direction,
                                         __m128 p_arm_A, __m128 p_arm_B) {
        const __m128 vb = _mm_add_ps(_mm_mul_ps(p_b.linear, p_direction), _mm_mul_ps(p_b.angular, p_arm_B));
        const __m128 va = _mm_add_ps(_mm_mul_ps(p_a.linear, p_direction), _mm_mul_ps(p_a.angular, p_arm_A));
        return sum3(_mm_sub_ps(vb, va));
    }
    _FORCE_INLINE_ void push(__m128 p_direction, __m128 p_turn, float p_impulse) {
        const __m128 j = _mm_set1_ps(p_impulse);
        linear = _mm_add_ps(linear, _mm_mul_ps(p_direction, _mm_mul_ps(j, inv_mass)));
        angular = _mm_add_ps(angular, _mm_mul_ps(p_turn, j));
    }
};

// One pass over one pair's contacts (the cache's or their packed copies), on the two bodies'
// velocities. True when a position correction was pushed. Directions: 0 is the normal, 1 and 2
// the tangents.
template <class C>
_FORCE_INLINE_ bool solve_contacts(C *p_contacts, int p_count, float p_friction, BodyPairSW::SolverBody &r_A,
                                   BodyPairSW::SolverBody &r_B) {
    // Penetration recovery through the bias velocities only: it moves the bodies apart without
    // leaving them any speed.
    SolverVelocity a{load3(r_A.biased_linear), load3(r_A.biased_angular), _mm_set1_ps(r_A.inv_mass)};
    SolverVelocity b{load3(r_B.biased_linear), load3(r_B.biased_angular), _mm_set1_ps(r_B.inv_mass)};
    bool biased = false;
    for (int i = 0; i < p_count; i++) {
        C &c = p_contacts[i];
        if (!c.active || (c.bias <= 0.0f && c.acc_bias_impulse <= 0.0f)) {
            continue;
        }
        const __m128 n = load3(c.direction[0]);
        const float vbn = SolverVelocity::relative(a, b, n, load3(c.arm_cross_A[0]), load3(c.arm_cross_B[0]));
        float jbn = (c.bias - vbn) * c.mass[0];
        const float old = c.acc_bias_impulse;
        c.acc_bias_impulse = MAX(old + jbn, 0.0f);
        jbn = c.acc_bias_impulse - old;
        a.push(n, load3(c.turn_A[0]), -jbn);
        b.push(n, load3(c.turn_B[0]), jbn);
        biased = true;
    }
    if (biased) {
        if (r_A.moves) {
            store3(r_A.biased_linear, a.linear);
            store3(r_A.biased_angular, a.angular);
        }
        if (r_B.moves) {
            store3(r_B.biased_linear, b.linear);
            store3(r_B.biased_angular, b.angular);
        }
    }

    a.linear = load3(r_A.linear);
    a.angular = load3(r_A.angular);
    b.linear = load3(r_B.linear);
    b.angular = load3(r_B.angular);
    // Normal impulses with restitution, then friction within the box of each tangent.
    for (int i = 0; i < p_count; i++) {
        C &c = p_contacts[i];
        if (!c.active) {
            continue;
        }
        const __m128 n = load3(c.direction[0]);
        const float vn = SolverVelocity::relative(a, b, n, load3(c.arm_cross_A[0]), load3(c.arm_cross_B[0]));
        float jn = -(c.bounce + vn) * c.mass[0];
        const float old_n = c.acc_normal_impulse;
        c.acc_normal_impulse = MAX(old_n + jn, 0.0f);
        jn = c.acc_normal_impulse - old_n;
        a.push(n, load3(c.turn_A[0]), -jn);
        b.push(n, load3(c.turn_B[0]), jn);
    }
    for (int i = 0; i < p_count; i++) {
        C &c = p_contacts[i];
        if (!c.active) {
            continue;
        }
        const float limit = p_friction * c.acc_normal_impulse;
        if (limit == 0.0f && c.acc_tangent_impulse[0] == 0.0f && c.acc_tangent_impulse[1] == 0.0f) {
            continue; // no grip (a gap still open, or no friction): both impulses would clamp to 0
        }
        for (int t = 0; t < 2; t++) {
            const int d = 1 + t;
            const __m128 tv = load3(c.direction[d]);
            const float vt = SolverVelocity::relative(a, b, tv, load3(c.arm_cross_A[d]), load3(c.arm_cross_B[d]));
            float jt = -vt * c.mass[d];
            const float old_t = c.acc_tangent_impulse[t];
            c.acc_tangent_impulse[t] = CLAMP(old_t + jt, -limit, limit);
            jt = c.acc_tangent_impulse[t] - old_t;
            a.push(tv, load3(c.turn_A[d]), -jt);
            b.push(tv, load3(c.turn_B[d]), jt);
        }
    }
    if (r_A.moves) {
        store3(r_A.linear, a.linear);
        store3(r_A.angular, a.angular);
    }
    if (r_B.moves) {
        store3(r_B.linear, b.linear);
        store3(r_B.angular, b.angular);
    }
    return biased;
}
#else
// The velocities of one body while a pair solves: read once, pushed by every impulse of the pass,
// written back at its end (only for a body that moves).
struct SolverVelocity {
    Vector3 linear;
    Vector3 angular;
    float inv_mass;

    // Velocity of the body's material at the contact along a direction, given that direction's
    // arm cross product.
    _FORCE_INLINE_ float along(const Vector3 &p_direction, const Vector3 &p_arm_cross) const {
        return linear.dot(p_direction) + angular.dot(p_arm_cross);
    }
    _FORCE_INLINE_ void push(const Vector3 &p_direction, const Vector3 &p_turn, float p_impulse) {
        linear += p_direction * (p_impulse * inv_mass);
        angular += p_turn * p_impulse;
    }
};

// One pass over one pair's contacts (the cache's or their packed copies), on the two bodies'
// velocities. True when a position correction was pushed. Directions: 0 is the normal, 1 and 2
// the tangents.
template <class C>
_FORCE_INLINE_ bool solve_contacts(C *p_contacts, int p_count, float p_friction, BodyPairSW::SolverBody &r_A,
                                   BodyPairSW::SolverBody &r_B) {
    // Penetration recovery through the bias velocities only: it moves the bodies apart without
    // leaving them any speed.
    SolverVelocity a{r_A.biased_linear, r_A.biased_angular, r_A.inv_mass};
    SolverVelocity b{r_B.biased_linear, r_B.biased_angular, r_B.inv_mass};
    bool biased = false;
    for (int i = 0; i < p_count; i++) {
        C &c = p_contacts[i];
        if (!c.active || (c.bias <= 0.0f && c.acc_bias_impulse <= 0.0f)) {
            continue;
        }
        const Vector3 &n = c.direction[0];
        const float vbn = b.along(n, c.arm_cross_B[0]) - a.along(n, c.arm_cross_A[0]);
        float jbn = (c.bias - vbn) * c.mass[0];
        const float old = c.acc_bias_impulse;
        c.acc_bias_impulse = MAX(old + jbn, 0.0f);
        jbn = c.acc_bias_impulse - old;
        a.push(n, c.turn_A[0], -jbn);
        b.push(n, c.turn_B[0], jbn);
        biased = true;
    }
    if (biased) {
        if (r_A.moves) {
            r_A.biased_linear = a.linear;
            r_A.biased_angular = a.angular;
        }
        if (r_B.moves) {
            r_B.biased_linear = b.linear;
            r_B.biased_angular = b.angular;
        }
    }

    // Normal impulses with restitution, then friction within the box of each tangent.
    a.linear = r_A.linear;
    a.angular = r_A.angular;
    b.linear = r_B.linear;
    b.angular = r_B.angular;
    for (int i = 0; i < p_count; i++) {
        C &c = p_contacts[i];
        if (!c.active) {
            continue;
        }
        const Vector3 &n = c.direction[0];
        const float vn = b.along(n, c.arm_cross_B[0]) - a.along(n, c.arm_cross_A[0]);
        float jn = -(c.bounce + vn) * c.mass[0];
        const float old_n = c.acc_normal_impulse;
        c.acc_normal_impulse = MAX(old_n + jn, 0.0f);
        jn = c.acc_normal_impulse - old_n;
        a.push(n, c.turn_A[0], -jn);
        b.push(n, c.turn_B[0], jn);
    }
    for (int i = 0; i < p_count; i++) {
        C &c = p_contacts[i];
        if (!c.active) {
            continue;
        }
        const float limit = p_friction * c.acc_normal_impulse;
        if (limit == 0.0f && c.acc_tangent_impulse[0] == 0.0f && c.acc_tangent_impulse[1] == 0.0f) {
            continue; // no grip (a gap still open, or no friction): both impulses would clamp to 0
        }
        for (int t = 0; t < 2; t++) {
            const int d = 1 + t;
            const Vector3 &tv = c.direction[d];
            const float vt = b.along(tv, c.arm_cross_B[d]) - a.along(tv, c.arm_cross_A[d]);
            float jt = -vt * c.mass[d];
            const float old_t = c.acc_tangent_impulse[t];
            c.acc_tangent_impulse[t] = CLAMP(old_t + jt, -limit, limit);
            jt = c.acc_tangent_impulse[t] - old_t;
            a.push(tv, c.turn_A[d], -jt);
            b.push(tv, c.turn_B[d], jt);
        }
    }
    if (r_A.moves) {
        r_A.linear = a.linear;
        r_A.angular = a.angular;
    }
    if (r_B.moves) {
        r_B.linear = b.linear;
        r_B.angular = b.angular;
    }
    return biased;
}
#endif

BodyPairSW::SolverBody solver_body(BodySW *p_body, bool p_moves) {
    return {p_body->get_linear_velocity(), p_body->get_angular_velocity(), p_body->get_biased_linear_velocity(),
            p_body->get_biased_angular_velocity(), p_body->get_inv_mass(), p_moves, p_body};
}

uint32_t solver_slot(BodySW *p_body, bool p_moves, uint64_t p_pass, LocalVector<BodyPairSW::SolverBody> &r_bodies) {
    uint32_t slot;
    if (p_body->get_solver_slot(p_pass, slot)) {
        return slot;
    }
    slot = r_bodies.size();
    r_bodies.push_back(solver_body(p_body, p_moves));
    p_body->set_solver_slot(p_pass, slot);
    return slot;
}

} // namespace

void BodyPairSW::solve(float p_step) {
    (void)p_step;
    BodySW *A = bodies[0];
    BodySW *B = bodies[1];
    SolverBody a = solver_body(A, moves_A);
    SolverBody b = solver_body(B, moves_B);
    const bool biased = solve_contacts(contacts, contact_count, friction, a, b);
    if (biased) {
        if (moves_A) {
            A->set_biased_velocities(a.biased_linear, a.biased_angular);
        }
        if (moves_B) {
            B->set_biased_velocities(b.biased_linear, b.biased_angular);
        }
    }
    if (moves_A) {
        A->set_linear_velocity(a.linear);
        A->set_angular_velocity(a.angular);
    }
    if (moves_B) {
        B->set_linear_velocity(b.linear);
        B->set_angular_velocity(b.angular);
    }
}

void BodyPairSW::pack(uint64_t p_pass, LocalVector<SolverBody> &r_bodies, LocalVector<SolverContact> &r_contacts,
                      LocalVector<SolverPair> &r_pairs) {
    SolverPair p;
    // Whether a body moves is the same in every pair it is in: its mode is fixed during the step.
    p.body_A = solver_slot(bodies[0], moves_A, p_pass, r_bodies);
    p.body_B = solver_slot(bodies[1], moves_B, p_pass, r_bodies);
    p.first_contact = r_contacts.size();
    p.friction = friction;
    p.pair = this;
    for (int i = 0; i < contact_count; i++) {
        const Contact &c = contacts[i];
        if (!c.active) {
            continue;
        }
        SolverContact s;
        for (int d = 0; d < DIRECTIONS; d++) {
            s.direction[d] = c.direction[d];
            s.arm_cross_A[d] = c.arm_cross_A[d];
            s.arm_cross_B[d] = c.arm_cross_B[d];
            s.turn_A[d] = c.turn_A[d];
            s.turn_B[d] = c.turn_B[d];
            s.mass[d] = c.mass[d];
        }
        s.acc_normal_impulse = c.acc_normal_impulse;
        s.acc_tangent_impulse[0] = c.acc_tangent_impulse[0];
        s.acc_tangent_impulse[1] = c.acc_tangent_impulse[1];
        s.acc_bias_impulse = c.acc_bias_impulse;
        s.bias = c.bias;
        s.bounce = c.bounce;
        s.index = i;
        r_contacts.push_back(s);
    }
    p.contact_count = r_contacts.size() - p.first_contact;
    r_pairs.push_back(p);
}

void BodyPairSW::solve_packed(const SolverPair *p_pairs, uint32_t p_pair_count, SolverContact *p_contacts,
                              SolverBody *p_bodies) {
    for (uint32_t i = 0; i < p_pair_count; i++) {
        const SolverPair &p = p_pairs[i];
        (void)solve_contacts(p_contacts + p.first_contact, (int)p.contact_count, p.friction, p_bodies[p.body_A],
                             p_bodies[p.body_B]);
    }
}

void BodyPairSW::unpack(const SolverPair *p_pairs, uint32_t p_pair_count, const SolverContact *p_contacts,
                        const SolverBody *p_bodies, uint32_t p_body_count) {
    for (uint32_t i = 0; i < p_pair_count; i++) {
        const SolverPair &p = p_pairs[i];
        for (uint32_t k = 0; k < p.contact_count; k++) {
            const SolverContact &s = p_contacts[p.first_contact + k];
            Contact &c = p.pair->contacts[s.index];
            c.acc_normal_impulse = s.acc_normal_impulse;
            c.acc_tangent_impulse[0] = s.acc_tangent_impulse[0];
            c.acc_tangent_impulse[1] = s.acc_tangent_impulse[1];
            c.acc_bias_impulse = s.acc_bias_impulse;
        }
    }
    for (uint32_t i = 0; i < p_body_count; i++) {
        const SolverBody &b = p_bodies[i];
        if (!b.moves) {
            continue;
        }
        b.body->set_linear_velocity(b.linear);
        b.body->set_angular_velocity(b.angular);
        b.body->set_biased_velocities(b.biased_linear, b.biased_angular);
    }
}
