/*
 * Answers collision queries against the objects of one physics space, owns the pair constraints
 * made for its broadphase, and works out how a body gets free of its surroundings and how far it
 * can move. The culling queries follow one path: the broadphase narrows the space to candidates, a
 * filter drops the unwanted ones, and exact shape tests decide. Candidates land in two parallel
 * arrays of the space, object and shape index, which these queries share, so a second query may
 * start only when the first has finished reading them. Casts and body motion use the same sweep
 * helpers, and contacts come back through callbacks that write into a collector passed as user
 * data.
 */
#include "servers/physics/space_sw.h"

#include "core/config/project_settings.h"
#include "servers/physics/area_pair_sw.h"
#include "servers/physics/body_pair_sw.h"
#include "servers/physics/broad_phase_bvh.h"
#include "servers/physics/collision_solver_sw.h"
#include "servers/physics/physics_server_sw.h"

// Sections: query filters and the direct space state, pairs, lists and parameters, motion tests.

bool SpaceSW::query_accepts(CollisionObjectSW *p_object, const Set<RID> &p_exclude, uint32_t p_collision_mask,
                            bool p_collide_with_bodies, bool p_collide_with_areas) const {
    // The filter looks one way: the object's layer against the caller's mask, without asking the
    // object's own mask. Layer 4 against mask 3 shares no bit and is refused, and a mask of 0
    // refuses everything. The exclusion set is searched last, after the cheaper tests.
    if (p_object->get_type() == CollisionObjectSW::TYPE_AREA && !p_collide_with_areas) {
        return false;
    }
    if (p_object->get_type() == CollisionObjectSW::TYPE_BODY && !p_collide_with_bodies) {
        return false;
    }
    if (!(p_object->get_collision_layer() & p_collision_mask)) {
        return false;
    }
    return !p_exclude.has(p_object->get_self());
}

namespace {

// An id of 0 stands for no instance and gives null without a lookup, so a reported collider can be
// null while its rid is still set.
Object *instance_of(ObjectID p_id) {
    return p_id ? ObjectDB::get_instance(p_id) : nullptr;
}

// World velocity of the object at a world point. An area has none to report and gives zero.
Vector3 velocity_at(CollisionObjectSW *p_object, const Vector3 &p_point) {
    if (p_object->get_type() != CollisionObjectSW::TYPE_BODY) {
        return Vector3();
    }
    // The type test above makes this cast valid. Subtracting the origin only shifts the point, so
    // the offset handed over is still along world axes, not the body's own.
    const BodySW *body = static_cast<const BodySW *>(p_object);
    return body->get_velocity_in_local_point(p_point - body->get_transform().origin);
}

// How deep a swept shape must reach into another before its sweep counts as passing through it.
// The distance routine misjudges swept shapes a little beside flat faces (a body sliding over a
// floor within its margin can read as touching it, or a shape an edge cuts by a hair as apart);
// those shallow cases are left to the shape placed where the sweep ends, which the separating-axis
// tests judge exactly. A wall crossed in one step is overlapped far deeper than this.
constexpr float SWEEP_CROSSING_DEPTH = 0.01f;

// Contact callback for a float that the caller sets to 0 first. It measures the distance between
// the two points, so their order does not matter, and contacts that are less deep leave the value
// alone.
void keep_deepest(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
    float *deepest = static_cast<float *>(p_userdata);
    *deepest = MAX(*deepest, p_point_A.distance_to(p_point_B));
}

// A shape at p_xform and its motion, in the world and in the shape's own frame.
struct Sweep {
    // Borrowed: the shape must outlive the sweep.
    const ShapeSW *shape;
    Transform xform;
    Vector3 motion;
    Vector3 local_motion;

    // The motion is a direction, so only the inverse basis is applied and the translation is left
    // out. The swept shape is later placed by the same transform, which turns the local motion
    // back into the world one: with a scale of 2 along x, a motion of (4, 0, 0) is stored as (2,
    // 0, 0).
    Sweep(const ShapeSW *p_shape, const Transform &p_xform, const Vector3 &p_motion) :
            shape(p_shape),
            xform(p_xform),
            motion(p_motion),
            local_motion(p_xform.affine_inverse().basis.xform(p_motion)) {}
};

// Whether the shape, moved by p_fraction of the motion, touches p_other on the way: where that
// part of the motion ends, or anywhere before (a wall thinner than the step lies between its ends).
bool touches_on_the_way(const Sweep &p_sweep, float p_fraction, const ShapeSW *p_other, const Transform &p_other_xform,
                        float p_margin) {
    // The shape placed at the end of this part of the motion is tested first, with the margin. A
    // hit there settles the answer and saves the swept test.
    Transform moved = p_sweep.xform;
    moved.origin += p_sweep.motion * p_fraction;
    if (CollisionSolverSW::solve_static(p_sweep.shape, moved, p_other, p_other_xform, nullptr, nullptr, nullptr,
                                        p_margin, 0)) {
        return true;
    }
    // The swept shape stays at the start transform and carries the motion itself, so it needs the
    // local motion, shortened to the same fraction. It lives on the stack for this one call.
    MotionShapeSW swept;
    swept.shape = p_sweep.shape;
    swept.motion = p_sweep.local_motion * p_fraction;
    // Starting at 0 means that a touching verdict without a contact deeper than the threshold is
    // not believed: an overlap of 0.004 is ignored, one of 0.3 counts as a crossing. The margin is
    // 0 here, so the depth measured is that of the shapes themselves.
    float deepest = 0.0f;
    return CollisionSolverSW::solve_static(&swept, p_sweep.xform, p_other, p_other_xform, keep_deepest, &deepest,
                                           nullptr, 0, 0) &&
           deepest > SWEEP_CROSSING_DEPTH;
}

// Whether the shape moved by the whole motion may meet p_other, before searching where: the swept
// shape is not apart, or the shape at the end overlaps (which the distance routine can miss by a
// hair beside a flat face).
bool may_meet(const Sweep &p_sweep, const ShapeSW *p_other, const Transform &p_other_xform, float p_margin) {
    // This test leans toward yes: it applies the margin to the sweep and sets no least depth. A
    // wrong yes costs a search that ends just short of the full motion, while a wrong no would let
    // the shape pass through p_other.
    MotionShapeSW swept;
    swept.shape = p_sweep.shape;
    swept.motion = p_sweep.local_motion;
    if (CollisionSolverSW::solve_static(&swept, p_sweep.xform, p_other, p_other_xform, nullptr, nullptr, nullptr,
                                        p_margin, 0)) {
        return true;
    }
    // Reached when the sweep reads as apart; the plain shape at the end of the motion has the last
    // word.
    Transform moved = p_sweep.xform;
    moved.origin += p_sweep.motion;
    return CollisionSolverSW::solve_static(p_sweep.shape, moved, p_other, p_other_xform, nullptr, nullptr, nullptr,
                                           p_margin, 0);
}

// The eight-step search for the fraction of the motion where the shape first touches p_other:
// halving, but a bound that has not moved yet is approached in quarters (toward the end while
// nothing was hit, toward the start while nothing was free). r_low is the largest fraction found
// clear all the way, r_high the smallest found touching (1 when none was).
void search_first_touch(const Sweep &p_sweep, const ShapeSW *p_other, const Transform &p_other_xform, float p_margin,
                        float &r_low, float &r_high) {
    // Takes the start as clear, so callers rule out a touch at fraction 0 before they search. The
    // bounds stay meaningful because touches_on_the_way covers the whole way up to a fraction:
    // once one fraction touches, the larger ones do too.
    float low = 0.0f;
    float high = 1.0f;
    float coefficient = 0.5f;
    for (int k = 1; k <= 8; k++) {
        // For a first touch at 0.3 the fractions tried are 0.5, 0.25, 0.375, 0.3125, 0.28125,
        // 0.296875, 0.3046875 and 0.30078125. That leaves low at 0.296875 and high at 0.30078125,
        // a gap of 1/256 of the motion.
        const float fraction = low + (high - low) * coefficient;
        if (!touches_on_the_way(p_sweep, fraction, p_other, p_other_xform, p_margin)) {
            low = fraction;
            // While high is still 1 the next try covers three quarters of what is left: 0.5, 0.75,
            // 0.9375 and so on. If nothing touches in eight steps, low ends near 0.99994, not at
            // 1, and high stays 1.
            coefficient = (k == 1 || high < 1.0f) ? 0.5f : 0.75f;
        } else {
            high = fraction;
            // The mirror case: while low is still 0 the next try goes to a quarter of high, as in
            // 0.5, 0.25, 0.0625. The first step is exempt in both branches, so the second try is
            // 0.25 or 0.75.
            coefficient = (k == 1 || low > 0.0f) ? 0.5f : 0.25f;
        }
    }
    // Both bounds are handed out because callers move a shape to the clear one and look for
    // contacts at the touching one.
    r_low = low;
    r_high = high;
}

} // namespace

// Writes up to p_result_max entries and returns how many it wrote. Entries are per shape, so one
// object with several shapes around the point can take several of them.
int PhysicsDirectSpaceStateSW::intersect_point(const Vector3 &p_point, ShapeResult *r_results, int p_result_max,
                                               const Set<RID> &p_exclude, uint32_t p_collision_mask,
                                               bool p_collide_with_bodies, bool p_collide_with_areas) {
    // Refusing a locked space comes before the cull, so the shared arrays are not touched in that
    // case.
    ERR_FAIL_COND_V(space->locked, 0);
    if (p_result_max <= 0) {
        return 0;
    }
    // The limit of the cull counts candidates before filtering, and is separate from p_result_max,
    // which counts accepted hits.
    const int amount = space->broadphase->cull_point(p_point, space->intersection_query_results,
                                                     SpaceSW::QUERY_RESULT_MAX, space->intersection_query_subindex_results);
    int count = 0;
    for (int i = 0; i < amount && count < p_result_max; i++) {
        CollisionObjectSW *col_obj = space->intersection_query_results[i];
        if (!space->query_accepts(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
            continue;
        }
        const int shape_idx = space->intersection_query_subindex_results[i];
        // Shapes test points in their own frame. The shape's place in the object comes first and
        // the object's place in the world second, and the inverse undoes both.
        const Transform inv_xform =
                (col_obj->get_transform() * col_obj->get_shape_transform(shape_idx)).affine_inverse();
        if (!col_obj->get_shape(shape_idx)->intersect_point(inv_xform.xform(p_point))) {
            continue;
        }
        ShapeResult &r = r_results[count++];
        r.rid = col_obj->get_self();
        r.collider_id = col_obj->get_instance_id();
        r.collider = instance_of(r.collider_id);
        r.shape = shape_idx;
    }
    return count;
}

bool PhysicsDirectSpaceStateSW::intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result,
                                              const Set<RID> &p_exclude, uint32_t p_collision_mask,
                                              bool p_collide_with_bodies, bool p_collide_with_areas,
                                              bool p_pick_ray) {
    // On failure or without a hit the result is false and r_result keeps what the caller had in
    // it.
    ERR_FAIL_COND_V(space->locked, false);
    const int amount = space->broadphase->cull_segment(p_from, p_to, space->intersection_query_results,
                                                       SpaceSW::QUERY_RESULT_MAX,
                                                       space->intersection_query_subindex_results);
    bool collided = false;
    // Holds a squared distance, which orders hits the same way as the distance and needs no square
    // root.
    float min_d = 1e30f;
    Vector3 res_point, res_normal;
    int res_shape = 0;
    CollisionObjectSW *res_obj = nullptr;
    for (int i = 0; i < amount; i++) {
        CollisionObjectSW *col_obj = space->intersection_query_results[i];
        if (!space->query_accepts(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
            continue;
        }
        // Objects that are not ray pickable are passed over for picking rays only; other rays
        // still hit them.
        if (p_pick_ray && !col_obj->is_ray_pickable()) {
            continue;
        }
        const int shape_idx = space->intersection_query_subindex_results[i];
        const Transform xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
        const Transform inv_xform = xform.affine_inverse();
        Vector3 shape_point, shape_normal;
        if (!col_obj->get_shape(shape_idx)->intersect_segment(inv_xform.xform(p_from), inv_xform.xform(p_to),
                                                              shape_point, shape_normal)) {
            continue;
        }
        // The hit is taken back to the world before it is measured. Distances in the frames of two
        // differently scaled shapes could not be compared.
        const Vector3 point = xform.xform(shape_point);
        const float ld = p_from.distance_squared_to(point);
        // Strictly nearer, so of two hits at the same distance the first candidate stays.
        if (ld < min_d) {
            min_d = ld;
            res_point = point;
            // Normals go through the inverse transpose to stay at right angles to the surface when
            // the shape is scaled. With a scale of 2 along x, a normal along (1, 1, 0) becomes
            // (0.5, 1, 0) before it is normalized, and the surface direction (1, -1, 0) becomes
            // (2, -1, 0); their product is still 0.
            res_normal = inv_xform.basis.transposed().xform(shape_normal).normalized();
            res_shape = shape_idx;
            res_obj = col_obj;
            collided = true;
        }
    }
    if (!collided) {
        return false;
    }
    // Only the nearest hit is looked up as an instance, after the loop, and not each hit that was
    // nearest for a while.
    r_result.collider_id = res_obj->get_instance_id();
    r_result.collider = instance_of(r_result.collider_id);
    r_result.normal = res_normal;
    r_result.position = res_point;
    r_result.rid = res_obj->get_self();
    r_result.shape = res_shape;
    return true;
}

int PhysicsDirectSpaceStateSW::intersect_shape(const RID &p_shape, const Transform &p_xform, float p_margin,
                                               ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude,
                                               uint32_t p_collision_mask, bool p_collide_with_bodies,
                                               bool p_collide_with_areas) {
    // No room for results is a plain 0, decided before the shape is looked up, so an unknown shape
    // is not reported in that case.
    if (p_result_max <= 0) {
        return 0;
    }
    // Without a server the shape is null too, so one check covers both failures.
    ShapeSW *shape = PhysicsServerSW::singletonsw ? PhysicsServerSW::singletonsw->get_shape(p_shape) : nullptr;
    ERR_FAIL_COND_V(!shape, 0);
    ERR_FAIL_COND_V(space->locked, 0);
    // The box grows by the margin that the exact test uses. Otherwise the broadphase could drop an
    // object lying within the margin but outside the bare box.
    const AABB aabb = p_xform.xform(shape->get_aabb()).grow(p_margin);
    const int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, SpaceSW::QUERY_RESULT_MAX,
                                                    space->intersection_query_subindex_results);
    int count = 0;
    for (int i = 0; i < amount && count < p_result_max; i++) {
        CollisionObjectSW *col_obj = space->intersection_query_results[i];
        if (!space->query_accepts(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
            continue;
        }
        const int shape_idx = space->intersection_query_subindex_results[i];
        // No callback is passed: this query needs just the yes or no, not the contacts.
        if (!CollisionSolverSW::solve_static(shape, p_xform, col_obj->get_shape(shape_idx),
                                             col_obj->get_transform() * col_obj->get_shape_transform(shape_idx),
                                             nullptr, nullptr, nullptr, p_margin, 0)) {
            continue;
        }
        ShapeResult &r = r_results[count++];
        r.rid = col_obj->get_self();
        r.collider_id = col_obj->get_instance_id();
        r.collider = instance_of(r.collider_id);
        r.shape = shape_idx;
    }
    return count;
}

// The result says whether the cast could be made, not whether it hit something: a free path
// returns true with both fractions at 1. On false the fractions are not written.
bool PhysicsDirectSpaceStateSW::cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion,
                                            float p_margin, float &p_closest_safe, float &p_closest_unsafe,
                                            const Set<RID> &p_exclude, uint32_t p_collision_mask,
                                            bool p_collide_with_bodies, bool p_collide_with_areas,
                                            ShapeRestInfo *r_info) {
    ShapeSW *shape = PhysicsServerSW::singletonsw ? PhysicsServerSW::singletonsw->get_shape(p_shape) : nullptr;
    ERR_FAIL_COND_V(!shape, false);
    ERR_FAIL_COND_V(space->locked, false);
    AABB aabb = p_xform.xform(shape->get_aabb());
    // One box around the start and the end of the motion. A box from 0 to 1 along x with a motion
    // of 5 becomes 0 to 6, then grows by the margin, so that objects in between are candidates
    // too.
    aabb = aabb.merge(AABB(aabb.position + p_motion, aabb.size)).grow(p_margin);
    const int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, SpaceSW::QUERY_RESULT_MAX,
                                                    space->intersection_query_subindex_results);
    const Sweep sweep(shape, p_xform, p_motion);
    float best_safe = 1.0f;
    float best_unsafe = 1.0f;
    for (int i = 0; i < amount; i++) {
        CollisionObjectSW *col_obj = space->intersection_query_results[i];
        if (!space->query_accepts(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
            continue;
        }
        const int shape_idx = space->intersection_query_subindex_results[i];
        const ShapeSW *other = col_obj->get_shape(shape_idx);
        const Transform other_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
        // Touching already at the start: nothing of the motion is safe.
        if (CollisionSolverSW::solve_static(shape, p_xform, other, other_xform, nullptr, nullptr, nullptr, p_margin,
                                            0)) {
            // No later candidate can give less than 0, so the loop ends here.
            best_safe = 0;
            best_unsafe = 0;
            break;
        }
        // Cheap rejection before the search, which can cost two solver calls in each of its eight
        // steps.
        if (!may_meet(sweep, other, other_xform, p_margin)) {
            continue;
        }
        float low, high;
        search_first_touch(sweep, other, other_xform, p_margin, low, high);
        // Both fractions are taken from the same object, the one with the smallest clear fraction.
        // Mixing the smallest of each could pair bounds from different obstacles.
        if (low < best_safe) {
            best_safe = low;
            best_unsafe = high;
        }
    }
    p_closest_safe = best_safe;
    p_closest_unsafe = best_unsafe;
    // Contact details are looked up where the shape touches, at the unsafe fraction; at the safe
    // one it is still clear. This must stay after the loop, because rest_info culls again and
    // overwrites the shared arrays. With an unsafe fraction of 1, r_info is left alone.
    if (r_info && best_unsafe < 1.0f) {
        Transform at = p_xform;
        at.origin += p_motion * best_unsafe;
        if (!rest_info(p_shape, at, p_margin, r_info, p_exclude, p_collision_mask, p_collide_with_bodies,
                       p_collide_with_areas)) {
            *r_info = ShapeRestInfo();
        }
    }
    return true;
}

namespace {

// Target of collect_pairs. The points belong to the caller and need room for twice max vectors, as
// max counts pairs: pair i lies at 2 * i and 2 * i + 1, the point on A first.
struct CollectPairs {
    Vector3 *points;
    int max;
    int amount = 0;
    // Set when a pair had to be dropped, so an array that is exactly full does not count as
    // overflow.
    bool overflow = false;
};

void collect_pairs(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
    CollectPairs *c = static_cast<CollectPairs *>(p_userdata);
    // With room for 2 pairs, the third call writes nothing and sets the flag; the first two pairs
    // stay as they were.
    if (c->amount >= c->max) {
        c->overflow = true;
        return;
    }
    c->points[c->amount * 2 + 0] = p_point_A;
    c->points[c->amount * 2 + 1] = p_point_B;
    c->amount++;
}

// Target of collect_rest, which keeps one contact. It can be handed to several solver calls in a
// row, since best_len carries over from one to the next.
struct RestCollect {
    Vector3 best_point_A;
    Vector3 best_point_B;
    Vector3 best_normal; // from the point on A to the point on B
    float best_len = 0.0f; // 0: none yet
    // At 0 it rejects nothing; test_body_motion raises it to skip contacts as shallow as those
    // recovery leaves behind.
    float min_allowed_depth = 0.0f;
    float best_depth = -1e30f;
    bool found = false;
};

// The longest contact wins; of two of one length the first stays. Contacts shorter than the
// allowed depth do not count.
void collect_rest(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata) {
    RestCollect *c = static_cast<RestCollect *>(p_userdata);
    const float depth = p_point_A.distance_to(p_point_B);
    // With best_len at 0 the second test also drops contacts of no length, so the division by
    // depth below never divides by 0.
    if (depth < c->min_allowed_depth || depth <= c->best_len) {
        return;
    }
    c->best_len = depth;
    c->best_depth = depth;
    c->best_point_A = p_point_A;
    c->best_point_B = p_point_B;
    c->best_normal = (p_point_B - p_point_A) / depth;
    c->found = true;
}

// Whether a candidate of a body's motion test can meet the body: another body, in a layer either
// one looks at, excepted by neither, not excluded.
bool meets_body(const BodySW *p_body, CollisionObjectSW *p_object, const Set<RID> &p_exclude) {
    // The type test also guards the cast to a body further down.
    if (p_object == p_body || p_object->get_type() != CollisionObjectSW::TYPE_BODY) {
        return false;
    }
    // One matching direction is enough. A body in layer 1 with mask 2 and an object in layer 4
    // with mask 1 meet: 4 and 2 share no bit, but the body's layer is in the object's mask.
    if (!(p_object->get_collision_layer() & p_body->get_collision_mask()) &&
        !(p_body->get_collision_layer() & p_object->get_collision_mask())) {
        return false;
    }
    if (p_body->has_exception(p_object->get_self()) ||
        static_cast<const BodySW *>(p_object)->has_exception(p_body->get_self())) {
        return false;
    }
    return !p_exclude.has(p_object->get_self());
}

} // namespace

// r_results must have room for twice p_result_max vectors, one pair for each contact. The points
// on the queried shape come first in their pairs.
bool PhysicsDirectSpaceStateSW::collide_shape(RID p_shape, const Transform &p_shape_xform, float p_margin,
                                              Vector3 *r_results, int p_result_max, int &r_result_count,
                                              const Set<RID> &p_exclude, uint32_t p_collision_mask,
                                              bool p_collide_with_bodies, bool p_collide_with_areas) {
    // Cleared before the checks, so the count is 0 on the failing paths as well.
    r_result_count = 0;
    if (p_result_max <= 0) {
        return false;
    }
    ShapeSW *shape = PhysicsServerSW::singletonsw ? PhysicsServerSW::singletonsw->get_shape(p_shape) : nullptr;
    ERR_FAIL_COND_V(!shape, false);
    ERR_FAIL_COND_V(space->locked, false);
    const AABB aabb = p_shape_xform.xform(shape->get_aabb()).grow(p_margin);
    const int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, SpaceSW::QUERY_RESULT_MAX,
                                                    space->intersection_query_subindex_results);
    // One collector serves the whole query, so pairs of different objects follow each other
    // without a mark between them.
    CollectPairs collector{r_results, p_result_max};
    bool collided = false;
    // Once a pair was dropped, further objects could add nothing. With room for 2 pairs and 3
    // contacts the query stops with a count of 2 and returns true.
    for (int i = 0; i < amount && !collector.overflow; i++) {
        CollisionObjectSW *col_obj = space->intersection_query_results[i];
        if (!space->query_accepts(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
            continue;
        }
        const int shape_idx = space->intersection_query_subindex_results[i];
        if (CollisionSolverSW::solve_static(shape, p_shape_xform, col_obj->get_shape(shape_idx),
                                            col_obj->get_transform() * col_obj->get_shape_transform(shape_idx),
                                            collect_pairs, &collector, nullptr, p_margin, 0)) {
            collided = true;
        }
    }
    r_result_count = collector.amount;
    return collided;
}

// Finds the longest contact among the accepted objects. On false r_info is not written, which is
// why cast_motion clears it itself.
bool PhysicsDirectSpaceStateSW::rest_info(RID p_shape, const Transform &p_shape_xform, float p_margin,
                                          ShapeRestInfo *r_info, const Set<RID> &p_exclude, uint32_t p_collision_mask,
                                          bool p_collide_with_bodies, bool p_collide_with_areas) {
    ShapeSW *shape = PhysicsServerSW::singletonsw ? PhysicsServerSW::singletonsw->get_shape(p_shape) : nullptr;
    ERR_FAIL_COND_V(!shape, false);
    ERR_FAIL_COND_V(space->locked, false);
    const AABB aabb = p_shape_xform.xform(shape->get_aabb()).grow(p_margin);
    const int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results, SpaceSW::QUERY_RESULT_MAX,
                                                    space->intersection_query_subindex_results);
    RestCollect best;
    CollisionObjectSW *best_object = nullptr;
    int best_shape = 0;
    for (int i = 0; i < amount; i++) {
        CollisionObjectSW *col_obj = space->intersection_query_results[i];
        if (!space->query_accepts(col_obj, p_exclude, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
            continue;
        }
        const int shape_idx = space->intersection_query_subindex_results[i];
        RestCollect local;
        // Starting from the best length so far makes the callback accept only longer contacts. A
        // candidate that touches but does not beat it leaves found false and is skipped, so
        // contact and object always change together.
        local.best_len = best.best_len;
        if (!CollisionSolverSW::solve_static(shape, p_shape_xform, col_obj->get_shape(shape_idx),
                                             col_obj->get_transform() * col_obj->get_shape_transform(shape_idx),
                                             collect_rest, &local, nullptr, p_margin, 0) ||
            !local.found) {
            continue;
        }
        best = local;
        best_object = col_obj;
        best_shape = shape_idx;
    }
    if (!best_object) {
        return false;
    }
    // This runs from the other object's point to the queried shape's. The normal is its negative,
    // the direction from A to B, and is zero when the points are too close to give a direction.
    const Vector3 diff = best.best_point_A - best.best_point_B;
    const float l = diff.length();
    r_info->point = best.best_point_B;
    r_info->normal = l > 1e-12f ? -diff / l : Vector3();
    r_info->rid = best_object->get_self();
    r_info->collider_id = best_object->get_instance_id();
    r_info->shape = best_shape;
    // Velocity is taken at the contact point, so the turning of a body counts as well as its
    // travel; for an area it is zero.
    r_info->linear_velocity = velocity_at(best_object, best.best_point_B);
    return true;
}

// Uses no broadphase and none of the shared arrays. The object must belong to this space,
// otherwise the zero vector is returned along with an error.
Vector3 PhysicsDirectSpaceStateSW::get_closest_point_to_object_volume(RID p_object, const Vector3 p_point) const {
    PhysicsServerSW *server = PhysicsServerSW::singletonsw;
    ERR_FAIL_COND_V(!server, Vector3());
    CollisionObjectSW *obj = server->get_collision_object(p_object);
    ERR_FAIL_COND_V(!obj, Vector3());
    ERR_FAIL_COND_V(obj->get_space() != space, Vector3());
    float min_distance = 1e20f;
    Vector3 min_point;
    bool shapes_found = false;
    for (int i = 0; i < obj->get_shape_count(); i++) {
        if (obj->is_shape_disabled(i)) {
            continue;
        }
        const Transform shape_xform = obj->get_transform() * obj->get_shape_transform(i);
        const ShapeSW *shape = obj->get_shape(i);
        // The point goes into the shape's frame and the answer comes back to the world, where
        // distances to differently scaled shapes can be compared.
        const Vector3 point = shape_xform.xform(shape->get_closest_point_to(shape_xform.affine_inverse().xform(p_point)));
        const float dist = point.distance_to(p_point);
        if (dist < min_distance) {
            min_distance = dist;
            min_point = point;
        }
        shapes_found = true;
    }
    // An object without an enabled shape answers with its own origin.
    return shapes_found ? min_point : obj->get_transform().origin;
}

// -- Pairs -------------------------------------------------------------------------------------------

void *SpaceSW::_broadphase_pair(CollisionObjectSW *A, int p_subindex_A, CollisionObjectSW *B, int p_subindex_B,
                                void *p_data, void *p_self) {
    // A pair that already has its constraint keeps it; making another here would lose the first
    // and count the pair twice.
    if (p_data) {
        return p_data;
    }
    // Areas first, so one order is enough below.
    if (A->get_type() > B->get_type()) {
        // The shape indices must change places with the objects, or each would be used on the
        // wrong one.
        SWAP(A, B);
        SWAP(p_subindex_A, p_subindex_B);
    }
    SpaceSW *self = static_cast<SpaceSW *>(p_self);
    if (A->get_type() == CollisionObjectSW::TYPE_AREA) {
        AreaSW *area = static_cast<AreaSW *>(A);
        ConstraintSW *pair = nullptr;
        if (B->get_type() == CollisionObjectSW::TYPE_AREA) {
            AreaSW *area_b = static_cast<AreaSW *>(B);
            // The constructors take the object that ended up second before the area, each followed
            // by its own shape index.
            pair = memnew(Area2PairSW(area_b, p_subindex_B, area, p_subindex_A));
        } else {
            pair = memnew(AreaPairSW(static_cast<BodySW *>(B), p_subindex_B, area, p_subindex_A));
        }
        // Area pairs and body pairs draw from one counter, so serials follow the order in which
        // constraints were made, whatever their kind.
        pair->set_serial(++self->last_constraint_serial);
        // Only constraints with an area go into this set; two bodies are counted in
        // collision_pairs but not listed here.
        self->area_pairs.insert(pair);
        self->collision_pairs++;
        return pair;
    }
    BodyPairSW *pair = memnew(BodyPairSW(static_cast<BodySW *>(A), p_subindex_A, static_cast<BodySW *>(B), p_subindex_B));
    pair->set_serial(++self->last_constraint_serial);
    self->collision_pairs++;
    return pair;
}

// Undoes _broadphase_pair through the pointer it returned. The objects themselves are not needed.
void SpaceSW::_broadphase_unpair(CollisionObjectSW *, int, CollisionObjectSW *, int, void *p_data, void *p_self) {
    if (!p_data) {
        return;
    }
    SpaceSW *self = static_cast<SpaceSW *>(p_self);
    ConstraintSW *c = static_cast<ConstraintSW *>(p_data);
    // The pointer has to leave the set before it is deleted. For a pair of two bodies nothing is
    // found and the set does not change.
    self->area_pairs.erase(c);
    self->collision_pairs--;
    memdelete(c);
}

// -- Lists and parameters ---------------------------------------------------------------------------

void SpaceSW::add_object(CollisionObjectSW *p_object) {
    // Adding an object twice is reported and changes nothing, as is removing one that is not
    // there.
    ERR_FAIL_COND(objects.has(p_object));
    objects.insert(p_object);
}

void SpaceSW::remove_object(CollisionObjectSW *p_object) {
    ERR_FAIL_COND(!objects.has(p_object));
    objects.erase(p_object);
}

void SpaceSW::update() {
    broadphase->update();
}

void SpaceSW::setup() {
    while (inertia_update_list.first()) {
        // The entry is removed after the call and taken from the head again, so update_inertias
        // must leave this body at the head of the list.
        inertia_update_list.first()->self()->update_inertias();
        inertia_update_list.remove(inertia_update_list.first());
    }
}

void SpaceSW::call_queries() {
    // Each entry leaves the list before its callback runs, so a body may queue itself again from
    // inside it. It is then served in this same loop, which ends only once the list is empty.
    while (state_query_list.first()) {
        BodySW *b = state_query_list.first()->self();
        state_query_list.remove(state_query_list.first());
        b->call_queries();
    }
    // Areas follow once the body list has run empty. A body queued by an area's callback waits for
    // the next call.
    while (monitor_query_list.first()) {
        AreaSW *a = monitor_query_list.first()->self();
        monitor_query_list.remove(monitor_query_list.first());
        a->call_queries();
    }
}

Vector<Vector3> SpaceSW::get_debug_contacts() const {
    Vector<Vector3> ret;
    // Only the first contact_debug_count entries are valid. The caller gets a copy that later
    // contacts do not change.
    for (int i = 0; i < contact_debug_count; i++) {
        ret.push_back(contact_debug[i]);
    }
    return ret;
}

void SpaceSW::set_param(PhysicsServer::SpaceParameter p_param, float p_value) {
    // Values are stored as given, without a range check, and replace those the constructor read
    // from the settings. A new parameter needs a case here and in get_param.
    switch (p_param) {
        case PhysicsServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
            contact_recycle_radius = p_value;
            break;
        case PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
            contact_max_separation = p_value;
            break;
        case PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
            contact_max_allowed_penetration = p_value;
            break;
        case PhysicsServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
            body_linear_velocity_sleep_threshold = p_value;
            break;
        case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
            body_angular_velocity_sleep_threshold = p_value;
            break;
        case PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
            body_time_to_sleep = p_value;
            break;
        case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_DAMP_RATIO:
            body_angular_velocity_damp_ratio = p_value;
            break;
        case PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
            constraint_bias = p_value;
            break;
    }
}

float SpaceSW::get_param(PhysicsServer::SpaceParameter p_param) const {
    switch (p_param) {
        case PhysicsServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
            return contact_recycle_radius;
        case PhysicsServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
            return contact_max_separation;
        case PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
            return contact_max_allowed_penetration;
        case PhysicsServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
            return body_linear_velocity_sleep_threshold;
        case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
            return body_angular_velocity_sleep_threshold;
        case PhysicsServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
            return body_time_to_sleep;
        case PhysicsServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_DAMP_RATIO:
            return body_angular_velocity_damp_ratio;
        case PhysicsServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
            return constraint_bias;
    }
    // Reached for a value that is none of the cases above.
    return 0;
}

// -- Motion tests ------------------------------------------------------------------------------------

bool SpaceSW::test_body_motion(BodySW *p_body, const Transform &p_from, const Vector3 &p_motion,
                               bool p_infinite_inertia, float p_margin, PhysicsServer::MotionResult *r_result,
                               bool p_exclude_raycast_shapes, const Set<RID> &p_exclude) {
    // The result is optional. It starts out cleared, with the full motion, and is filled at the
    // end by one of two branches.
    if (r_result) {
        *r_result = PhysicsServer::MotionResult();
        r_result->motion = p_motion;
    }
    // A copy, so the body can be added without changing the caller's set.
    Set<RID> exclude = p_exclude;
    exclude.insert(p_body->get_self());
    // A margin of (nearly) nothing still keeps the body a hair off what it rests on; recovery
    // leaves a twentieth of it.
    const float margin = (double)p_margin > 0.0001 ? p_margin : 0.0001f;
    // The depth recovery aims for. A margin of 0.04 gives 0.002; a margin of 0 is raised to 0.0001
    // and gives 0.000005. Aiming for a small overlap within the margin, not for none, keeps the
    // contact detectable afterwards.
    const float min_depth = (float)((double)margin * 0.05);
    Transform body_transform = p_from;
    bool pushed = false;

    // First get out of anything the body starts in.
    for (int iteration = 0; iteration < 4; iteration++) {
        // Gathered over the shapes and contacts of one round and applied once at its end. Shapes
        // stay where the round began, and the gathered part is taken into account in the depth
        // below.
        Vector3 recover;
        bool recovered = false;
        for (int s = 0; s < p_body->get_shape_count(); s++) {
            if (p_body->is_shape_disabled(s)) {
                continue;
            }
            const ShapeSW *shape = p_body->get_shape(s);
            if (p_exclude_raycast_shapes && shape->get_type() == PhysicsServer::SHAPE_RAY) {
                continue;
            }
            const Transform shape_xform = body_transform * p_body->get_shape_transform(s);
            const AABB aabb = shape_xform.xform(shape->get_aabb()).grow(margin);
            const int amount = broadphase->cull_aabb(aabb, intersection_query_results, QUERY_RESULT_MAX,
                                                     intersection_query_subindex_results);
            for (int i = 0; i < amount; i++) {
                CollisionObjectSW *col_obj = intersection_query_results[i];
                const int shape_idx = intersection_query_subindex_results[i];
                if (!meets_body(p_body, col_obj, exclude)) {
                    continue;
                }
                const BodySW *other = static_cast<const BodySW *>(col_obj);
                // With infinite inertia, bodies in a mode above kinematic do not push this one
                // back during recovery.
                if (p_infinite_inertia && other->get_mode() > PhysicsServer::BODY_MODE_KINEMATIC) {
                    continue;
                }
                CollectPairs collector;
                // Room for 32 pairs per shape against shape; collect_pairs drops further ones, and
                // a later round can see them again.
                Vector3 points[2 * 32];
                collector.points = points;
                collector.max = 32;
                if (!CollisionSolverSW::solve_static(shape, shape_xform, col_obj->get_shape(shape_idx),
                                                     col_obj->get_transform() * col_obj->get_shape_transform(shape_idx),
                                                     collect_pairs, &collector, nullptr, margin, 0)) {
                    continue;
                }
                // Each pair sees what the pairs before it already recovered.
                for (int c = 0; c < collector.amount; c++) {
                    const Vector3 a = points[c * 2];
                    const Vector3 b = points[c * 2 + 1];
                    // From the other shape's point to this body's, so taking some of it away moves
                    // the body out.
                    const Vector3 n = (a - b).normalized();
                    // The depth left after the push gathered so far. Two contacts along one
                    // normal, both 0.1 deep with min_depth 0.005: the first takes 0.095 * 0.4 =
                    // 0.038, the second then sees 0.062 and takes 0.0228, together 0.0608 and not
                    // twice 0.038.
                    const float d = n.dot(a + recover) - n.dot(b);
                    // Set even for a contact too shallow to push, so a body at rest within its
                    // margin still gets its contact reported below.
                    pushed = true;
                    // The small allowance keeps rounding from counting as a push and using up
                    // rounds.
                    if ((double)d > (double)min_depth + 0.00001) {
                        // Two fifths of the excess at a time, so that contacts pulling different
                        // ways can settle instead of overshooting. A single contact keeps 0.6 of
                        // its excess per round, about 13 percent after four.
                        recover -= n * (d - min_depth) * 0.4f;
                        recovered = true;
                    }
                }
            }
        }
        if (!recovered) {
            break;
        }
        body_transform.origin += recover;
    }

    // Then cast each shape along the motion and keep the earliest contact. A shape that already
    // touches something at the start (or is concave) cannot move at all: the cast ends there.
    float safe = 1.0f;
    float unsafe = 1.0f;
    // -1 means that no shape was stopped.
    int best_shape = -1;
    bool stuck = false;
    for (int s = 0; s < p_body->get_shape_count() && !stuck; s++) {
        if (p_body->is_shape_disabled(s)) {
            continue;
        }
        const ShapeSW *shape = p_body->get_shape(s);
        if (p_exclude_raycast_shapes && shape->get_type() == PhysicsServer::SHAPE_RAY) {
            continue;
        }
        const Transform shape_xform = body_transform * p_body->get_shape_transform(s);
        // The sweep starts from the recovered place, not from p_from.
        const Sweep sweep(shape, shape_xform, p_motion);
        AABB aabb = shape_xform.xform(shape->get_aabb());
        aabb = aabb.merge(AABB(aabb.position + p_motion, aabb.size)).grow(margin);
        const int amount = broadphase->cull_aabb(aabb, intersection_query_results, QUERY_RESULT_MAX,
                                                 intersection_query_subindex_results);
        float shape_safe = 1.0f;
        float shape_unsafe = 1.0f;
        for (int i = 0; i < amount; i++) {
            CollisionObjectSW *col_obj = intersection_query_results[i];
            const int shape_idx = intersection_query_subindex_results[i];
            if (!meets_body(p_body, col_obj, exclude)) {
                continue;
            }
            const ShapeSW *other = col_obj->get_shape(shape_idx);
            const Transform other_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
            // The cast tests the shapes themselves: the margin is what recovery keeps between them, so
            // testing with it again would stop a body resting within it at the start of every motion.
            if (!may_meet(sweep, other, other_xform, 0)) {
                continue;
            }
            // Concave shapes are not searched: once may_meet says yes, they count as stopped at
            // the start. Being tested first, this also saves the solver call.
            if (shape->is_concave() ||
                CollisionSolverSW::solve_static(shape, shape_xform, other, other_xform, nullptr, nullptr, nullptr, 0, 0)) {
                safe = 0.0f;
                unsafe = 0.0f;
                best_shape = s;
                // The break leaves only the candidate loop; this flag ends the loop over shapes,
                // as no other shape can be stopped earlier than 0.
                stuck = true;
                break;
            }
            float low, high;
            search_first_touch(sweep, other, other_xform, 0, low, high);
            // The earliest obstacle for this one shape, its two bounds kept together. The
            // comparison among shapes follows after the loop.
            if (low < shape_safe) {
                shape_safe = low;
                shape_unsafe = high;
            }
        }
        // Strictly earlier, so of two shapes stopped at the same fraction the first is kept.
        if (!stuck && shape_safe < safe) {
            safe = shape_safe;
            unsafe = shape_unsafe;
            best_shape = s;
        }
    }
    // Recovery changes the origin only, so this difference holds all of it.
    const Vector3 recovery = body_transform.origin - p_from.origin;
    // The deepest contact where the cast stopped, or where recovery left the body.
    if (pushed || safe < 1.0f || stuck) {
        // Nothing stopped the cast, so the contact stems from recovery and may belong to any
        // enabled shape. After a stop only the stopped shape is searched.
        if (safe >= 1.0f) {
            best_shape = -1;
        }
        Transform at = body_transform;
        // At the unsafe fraction the shape touches what stopped it. For a stuck body this is 0,
        // the recovered place; without a stop it is 1, the end of the motion.
        at.origin += p_motion * unsafe;
        RestCollect best;
        // For motions shorter than min_depth the limit drops to their length. With min_depth 0.002
        // and a motion of 0.0005, contacts from 0.0005 count, and with no motion those of any
        // length above 0.
        best.min_allowed_depth = MIN(p_motion.length(), min_depth);
        CollisionObjectSW *best_object = nullptr;
        int best_other_shape = 0;
        int best_local_shape = 0;
        for (int s = 0; s < p_body->get_shape_count(); s++) {
            if (p_body->is_shape_disabled(s) || (best_shape != -1 && s != best_shape)) {
                continue;
            }
            const ShapeSW *shape = p_body->get_shape(s);
            if (p_exclude_raycast_shapes && shape->get_type() == PhysicsServer::SHAPE_RAY) {
                continue;
            }
            const Transform shape_xform = at * p_body->get_shape_transform(s);
            const AABB aabb = shape_xform.xform(shape->get_aabb()).grow(margin);
            const int amount = broadphase->cull_aabb(aabb, intersection_query_results, QUERY_RESULT_MAX,
                                                     intersection_query_subindex_results);
            for (int i = 0; i < amount; i++) {
                CollisionObjectSW *col_obj = intersection_query_results[i];
                const int shape_idx = intersection_query_subindex_results[i];
                if (!meets_body(p_body, col_obj, exclude)) {
                    continue;
                }
                // One collector runs through all candidates, so a changed length is the sign that
                // this candidate gave the new best contact. The solver's own result would also be
                // true for contacts that lost.
                const float before = best.best_len;
                CollisionSolverSW::solve_static(shape, shape_xform, col_obj->get_shape(shape_idx),
                                                col_obj->get_transform() * col_obj->get_shape_transform(shape_idx),
                                                collect_rest, &best, nullptr, margin, 0);
                if (best.best_len != before) {
                    best_object = col_obj;
                    best_other_shape = shape_idx;
                    best_local_shape = s;
                }
            }
        }
        // Without a contact that is long enough the stop is not believed, and the code falls
        // through to report the full motion, even with safe below 1.
        if (best.best_len != 0.0f && best_object) {
            if (r_result) {
                // Recovery is part of the motion travelled but not of the remainder. A motion of
                // 10 with safe at 0.3 and a recovery of 0.01 the same way gives 3.01 travelled and
                // 7 remaining.
                r_result->motion = recovery + p_motion * safe;
                r_result->motion_remainder = p_motion - p_motion * safe;
                r_result->collision_safe_fraction = safe;
                r_result->collision_unsafe_fraction = unsafe;
                r_result->collision_local_shape = best_local_shape;
                r_result->collision_point = best.best_point_B;
                // Runs from the body's point to the other's, the direction in which recovery
                // pushes the body out.
                r_result->collision_normal = best.best_normal;
                r_result->collision_depth = best.best_len;
                r_result->collider_rid = best_object->get_self();
                r_result->collider_id = best_object->get_instance_id();
                r_result->collider_shape = best_other_shape;
                r_result->collider_velocity = velocity_at(best_object, best.best_point_B);
            }
            return true;
        }
    }
    // Free path: the caller is to apply recovery as well as the whole motion, so motion can be
    // nonzero even when none was asked for.
    if (r_result) {
        r_result->motion = p_motion + recovery;
        r_result->motion_remainder = Vector3();
        r_result->collision_safe_fraction = 1.0f;
        r_result->collision_unsafe_fraction = 1.0f;
    }
    return false;
}

// Culls a box for one body and packs the bodies it can meet at the front of the shared arrays.
// Entries from the returned count on are leftovers, and the order of the rest may change.
int SpaceSW::cull_aabb_for_body(BodySW *p_body, const AABB &p_box) {
    int amount = broadphase->cull_aabb(p_box, intersection_query_results, QUERY_RESULT_MAX,
                                       intersection_query_subindex_results);
    for (int i = 0; i < amount; i++) {
        CollisionObjectSW *col_obj = intersection_query_results[i];
        // The same conditions as meets_body, without an exclusion set. The type is tested before
        // the cast that asks for the other side's exception.
        bool keep = col_obj != p_body && col_obj->get_type() == CollisionObjectSW::TYPE_BODY &&
                    ((col_obj->get_collision_layer() & p_body->get_collision_mask()) ||
                     (p_body->get_collision_layer() & col_obj->get_collision_mask())) &&
                    !p_body->has_exception(col_obj->get_self()) &&
                    !static_cast<BodySW *>(col_obj)->has_exception(p_body->get_self());
        if (!keep) {
            // The last entry fills the hole and is looked at next.
            amount--;
            // Both arrays move together, as an object and its shape index share a position. From
            // X, Y, Z with X refused, Z moves to the front, the count drops to 2, and stepping i
            // back makes Z the next one tested.
            intersection_query_results[i] = intersection_query_results[amount];
            intersection_query_subindex_results[i] = intersection_query_subindex_results[amount];
            i--;
        }
    }
    return amount;
}

int SpaceSW::test_body_ray_separation(BodySW *p_body, const Transform &p_transform, bool p_infinite_inertia,
                                      Vector3 &r_recover_motion, PhysicsServer::SeparationResult *r_results,
                                      int p_result_max, float p_margin) {
    // Encloses every enabled shape, not just the rays. If none is enabled, the result is 0 and
    // r_recover_motion is left as the caller set it.
    AABB body_aabb;
    bool shapes_found = false;
    for (int i = 0; i < p_body->get_shape_count(); i++) {
        if (p_body->is_shape_disabled(i)) {
            continue;
        }
        if (!shapes_found) {
            body_aabb = p_body->get_shape_aabb(i);
            shapes_found = true;
        } else {
            body_aabb = body_aabb.merge(p_body->get_shape_aabb(i));
        }
    }
    if (!shapes_found) {
        return 0;
    }
    // The shape boxes fit the body where it is now, so they are taken back to its own frame and
    // then to the place being tested. Turning a box can only make it larger, which adds candidates
    // but loses none.
    body_aabb = p_transform.xform(p_body->get_inv_transform().xform(body_aabb)).grow(p_margin);
    for (int i = 0; i < p_result_max; i++) {
        // Below any real depth, so the first contact of a ray replaces it. Entries from the
        // returned count on keep this value.
        r_results[i].collision_depth = -1.0f;
    }
    // Not reset between rounds: an entry keeps the deepest contact its ray had in any round.
    int used = 0;
    Transform body_transform = p_transform;
    for (int attempt = 0; attempt < 4; attempt++) {
        Vector3 recover;
        bool collided = false;
        // One cull serves every ray of the round, so nothing in the loops below may run another
        // query on the space.
        const int amount = cull_aabb_for_body(p_body, body_aabb);
        for (int j = 0; j < p_body->get_shape_count(); j++) {
            if (p_body->is_shape_disabled(j) || p_body->get_shape(j)->get_type() != PhysicsServer::SHAPE_RAY) {
                continue;
            }
            const ShapeSW *shape = p_body->get_shape(j);
            const Transform shape_xform = body_transform * p_body->get_shape_transform(j);
            for (int i = 0; i < amount; i++) {
                CollisionObjectSW *col_obj = intersection_query_results[i];
                const int shape_idx = intersection_query_subindex_results[i];
                if (p_infinite_inertia && static_cast<BodySW *>(col_obj)->get_mode() > PhysicsServer::BODY_MODE_KINEMATIC) {
                    continue;
                }
                Vector3 points[2 * 32];
                CollectPairs collector;
                collector.points = points;
                collector.max = 32;
                if (!CollisionSolverSW::solve_static(shape, shape_xform, col_obj->get_shape(shape_idx),
                                                     col_obj->get_transform() * col_obj->get_shape_transform(shape_idx),
                                                     collect_pairs, &collector, nullptr, p_margin, 0)) {
                    continue;
                }
                if (collector.amount > 0) {
                    collided = true;
                }
                // This ray shape's entry: the one it already has, else a new one while there is room.
                PhysicsServer::SeparationResult *result = nullptr;
                // Each ray shape has one entry, however many objects it meets and in however many
                // rounds.
                for (int k = 0; k < used; k++) {
                    if (r_results[k].collision_local_shape == j) {
                        result = &r_results[k];
                    }
                }
                if (!result) {
                    // Without an entry, a ray's contacts are neither reported nor added to the
                    // recovery.
                    if (used >= p_result_max) {
                        continue;
                    }
                    result = &r_results[used++];
                    result->collision_local_shape = j;
                }
                for (int c = 0; c < collector.amount; c++) {
                    const Vector3 a = points[c * 2];
                    const Vector3 b = points[c * 2 + 1];
                    const Vector3 n = (a - b).normalized();
                    // Depth along the contact after what earlier contacts of this round recovered,
                    // as in test_body_motion.
                    const float d = n.dot(a + recover) - n.dot(b);
                    if (d - p_margin > 0) {
                        // The whole excess over the margin is taken at once. Of two rays 0.3 deep
                        // along one normal with a margin of 0.05, the first recovers 0.25; the
                        // second then measures 0.05, adds nothing and reports 0.05 as its depth.
                        recover -= n * (d - p_margin);
                    }
                    // Compares the depth from before this contact's own push.
                    if (d > result->collision_depth) {
                        result->collision_depth = d;
                        result->collision_point = b;
                        result->collision_normal = -n;
                        result->collision_local_shape = j;
                        result->collider_rid = col_obj->get_self();
                        result->collider_id = col_obj->get_instance_id();
                        result->collider_shape = shape_idx;
                        result->collider_velocity = velocity_at(col_obj, b);
                    }
                }
            }
        }
        // No push gathered means that the contacts are within the margin, and another round would
        // find the same.
        if (!collided || recover == Vector3()) {
            break;
        }
        body_transform.origin += recover;
        // The box travels with the body, so the next cull looks around its new place.
        body_aabb.position += recover;
    }
    // The sum of the rounds' pushes; the body itself has not been moved.
    r_recover_motion = body_transform.origin - p_transform.origin;
    return used;
}

// -- Life --------------------------------------------------------------------------------------------

SpaceSW::SpaceSW() {
    // Without settings the sleep values keep what the class gave them.
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (settings) {
        body_linear_velocity_sleep_threshold = GLOBAL_DEF("physics/3d/sleep_threshold_linear", 0.1);
        // Kept in radians: 8 degrees is about 0.14.
        body_angular_velocity_sleep_threshold =
                GLOBAL_DEF("physics/3d/sleep_threshold_angular", Math::deg2rad(8.0));
        body_time_to_sleep = GLOBAL_DEF("physics/3d/time_before_sleep", 0.5);
    }
    // A registered factory has priority over the built-in tree. What it returns is released with
    // memdelete in the destructor, so it must come from memnew.
    broadphase = BroadPhaseSW::create_func ? BroadPhaseSW::create_func() : BroadPhaseBVH::create_func();
    // The callbacks are static and get the space back through this pointer, so the space must stay
    // at one address while the broadphase lives. They are set before an object can enter.
    broadphase->set_pair_callback(_broadphase_pair, this);
    broadphase->set_unpair_callback(_broadphase_unpair, this);
    direct_access = memnew(PhysicsDirectSpaceStateSW);
    // A plain back pointer: the space owns its direct state, not the other way round.
    direct_access->space = this;
}

SpaceSW::~SpaceSW() {
    // The members are still alive while this body runs, so an unpair callback during the
    // broadphase's teardown would still find area_pairs and the count usable.
    memdelete(broadphase);
    memdelete(direct_access);
}
