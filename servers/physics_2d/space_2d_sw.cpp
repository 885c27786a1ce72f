/*
 * Answers point, ray, shape and motion questions about one 2D physics space, and keeps that
 * space's broad phase, object set, work lists and parameters. A query usually culls by box into
 * result arrays that belong to the space, filters the candidates, and lets the narrow-phase solver
 * decide, with a callback gathering contact points where they are wanted. Rays instead walk the
 * broad phase with a visitor that shortens the walk after a hit. Every cull overwrites the same
 * arrays, so a caller must finish with one result before asking for the next. The direct state's
 * queries also refuse to run while the space is locked. Separately, the broad phase calls back
 * into the space to create and delete the constraint of each overlapping pair.
 */
#include "servers/physics_2d/space_2d_sw.h"

#include "core/config/project_settings.h"
#include "core/object/object.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"

// Sections: the candidate filter and contact collectors · the direct space state's queries · the
// body motion tests · the space itself and its broad-phase pair handlers.

namespace {

// The layer test goes one way: the object's layer is matched against the query's mask, and the
// object's own mask plays no part. Layer 4 with mask 6 passes (4 & 6 = 4), while a mask of 0
// matches nothing.
_FORCE_INLINE_ bool can_collide_with(CollisionObject2DSW *p_object, uint32_t p_collision_mask,
                                     bool p_collide_with_bodies, bool p_collide_with_areas) {
    if (!(p_object->get_collision_layer() & p_collision_mask)) {
        return false;
    }
    if (p_object->get_type() == CollisionObject2DSW::TYPE_AREA && !p_collide_with_areas) {
        return false;
    }
    if (p_object->get_type() == CollisionObject2DSW::TYPE_BODY && !p_collide_with_bodies) {
        return false;
    }
    return true;
}

// Keeps up to `max` contact pairs; when full, a new pair replaces the closest kept one if it is
// farther apart. With a direction, pairs against it (one-way shapes) are rejected.
struct ContactCollector {
    // Borrowed from the caller and holding 2 * max vectors: pair i has its A point at 2i and its B
    // point at 2i + 1.
    Vector2 *ptr = nullptr;
    int max = 0;
    int amount = 0;
    // Counts accepted pairs including replacements, so it still grows once amount has reached max.
    // The motion test compares it before and after a solve to learn whether that solve
    // contributed.
    int passed = 0;
    // Pairs turned away by the depth or direction limit. The motion test resets it for each shape
    // pair to recognise contacts from the wrong side of a one-way shape.
    int invalid_by_dir = 0;
    // The zero vector switches the one-way filter off.
    Vector2 valid_dir;
    // The widest separation still accepted when a direction is set. A value of 1e21 or more means
    // no depth limit and leaves only the direction test.
    real_t valid_depth = 0;
};

// Callback for the solver, which calls it with a point on each shape. The pair's direction runs
// from B to A, the opposite of track_deepest_contact, so the two callbacks compare against
// valid_dir with opposite signs.
void collect_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata) {
    ContactCollector *cbk = static_cast<ContactCollector *>(p_userdata);
    if (cbk->max == 0) {
        return;
    }
    const Vector2 rel_dir = p_point_A - p_point_B;
    const real_t rel_length2 = rel_dir.length_squared();
    if (cbk->valid_dir != Vector2()) {
        // The split also avoids squaring a huge depth: 1e21 squared would overflow a
        // single-precision real_t.
        if ((double)cbk->valid_depth < 1e21) {
            // Compares squares to save a root: with a valid_depth of 2, a pair 3 apart gives 9 > 4
            // and is rejected as too deep for a one-way contact.
            if (rel_length2 > cbk->valid_depth * cbk->valid_depth) {
                cbk->invalid_by_dir++;
                return;
            }
            // Points that nearly coincide give no dependable direction, so such a pair skips the
            // direction test and is accepted.
            if ((double)rel_length2 > 0.00001) {
                const Vector2 n = rel_dir / Math::sqrt(rel_length2);
                // The small positive threshold also rejects a contact perpendicular to the allowed
                // direction, not just an opposing one.
                if ((double)cbk->valid_dir.dot(n) < 0.00001) {
                    cbk->invalid_by_dir++;
                    return;
                }
            }
        } else if (rel_length2 > 0) {
            // The length check guards this division, so coincident points are accepted here. A
            // rejection in this branch is not added to invalid_by_dir.
            const Vector2 n = rel_dir / Math::sqrt(rel_length2);
            if ((double)cbk->valid_dir.dot(n) < 0.00001) {
                return;
            }
        }
    }

    if (cbk->amount == cbk->max) {
        // Full: replace the pair whose points are closest, when the new one is farther apart.
        real_t min_depth = 1e20;
        int min_depth_idx = 0;
        for (int i = 0; i < cbk->amount; i++) {
            const real_t d = cbk->ptr[i * 2 + 0].distance_squared_to(cbk->ptr[i * 2 + 1]);
            if (d < min_depth) {
                min_depth = d;
                min_depth_idx = i;
            }
        }
        // Both values are squared distances. With kept pairs at 4, 1 and 9, a new pair at 2
        // overwrites index 1 (slots 2 and 3), while one at 0.5 is dropped. A pair equal to the
        // minimum replaces it.
        if (rel_length2 < min_depth) {
            return;
        }
        cbk->ptr[min_depth_idx * 2 + 0] = p_point_A;
        cbk->ptr[min_depth_idx * 2 + 1] = p_point_B;
        cbk->passed++;
        return;
    }
    cbk->ptr[cbk->amount * 2 + 0] = p_point_A;
    cbk->ptr[cbk->amount * 2 + 1] = p_point_B;
    cbk->amount++;
    cbk->passed++;
}

// Keeps a single winner across many solves. The callback receives just two points, so the caller
// writes the identity of the shape under test into the candidate fields before each solve, and the
// callback copies them when that contact wins.
struct DeepestContact {
    // Stays null until a contact is accepted. It is set together with depth, so a nonzero depth
    // implies a valid object.
    const CollisionObject2DSW *object = nullptr;
    int local_shape = 0;
    int shape = 0;
    Vector2 point;
    Vector2 normal;
    real_t depth = 0;
    // Contacts shallower than this are ignored, so a mere touch within the margin does not count.
    real_t min_allowed_depth = 0;
    // One-way direction of the candidate, rewritten by the motion test for each shape. The zero
    // vector disables the test, which is how rest_info uses it.
    Vector2 valid_dir;
    real_t valid_depth = 0;
    // The candidate under test.
    const CollisionObject2DSW *candidate_object = nullptr;
    int candidate_local_shape = 0;
    int candidate_shape = 0;
};

// Solver callback that replaces the stored contact when a strictly deeper one arrives, so among
// equally deep contacts the first is kept.
void track_deepest_contact(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata) {
    DeepestContact *rd = static_cast<DeepestContact *>(p_userdata);
    const Vector2 contact_rel = p_point_B - p_point_A;
    const real_t len = contact_rel.length();
    if (len < rd->min_allowed_depth) {
        return;
    }
    // Because depth starts at 0, this also turns away a zero length, which keeps the division
    // below from dividing by zero.
    if (len <= rd->depth) {
        return;
    }
    const Vector2 normal = contact_rel / len;
    if (rd->valid_dir != Vector2()) {
        if (len > rd->valid_depth) {
            return;
        }
        // The normal here runs from A to B, so a valid one-way contact points against valid_dir.
        // Perpendicular contacts are rejected as well.
        if ((double)rd->valid_dir.dot(normal) > -0.00001) {
            return;
        }
    }
    rd->depth = len;
    rd->normal = normal;
    rd->point = p_point_B;
    rd->object = rd->candidate_object;
    rd->local_shape = rd->candidate_local_shape;
    rd->shape = rd->candidate_shape;
}

// Joins the box at the start with the box at the end, which covers every position between them. A
// box spanning x 0 to 10 with a motion of 5 and a margin of 1 becomes -1 to 16.
Rect2 swept_query_box(const Shape2DSW *p_shape, const Transform2D &p_xform, const Vector2 &p_motion,
                      real_t p_margin) {
    // Transforming a rectangle gives the axis-aligned box around the result, so under rotation it
    // can be larger than the shape. That is fine for a cull, which may return too much but must
    // not miss anything.
    Rect2 aabb = p_xform.xform(p_shape->get_aabb());
    aabb = aabb.merge(Rect2(aabb.position + p_motion, aabb.size));
    return aabb.grow(p_margin);
}

// Adds the turning part of the velocity to the linear part: an angular velocity of 2 at an offset
// of (3, 0) contributes (0, 6). Anything that is not a body reports zero.
Vector2 velocity_at(const CollisionObject2DSW *p_object, const Vector2 &p_point) {
    if (p_object->get_type() != CollisionObject2DSW::TYPE_BODY) {
        return Vector2();
    }
    const Body2DSW *body = static_cast<const Body2DSW *>(p_object);
    const Vector2 rel = p_point - body->get_transform().get_origin();
    return body->get_linear_velocity() +
           Vector2(-body->get_angular_velocity() * rel.y, body->get_angular_velocity() * rel.x);
}

// The fraction of p_motion at which shape A first touches B, by eight steps of an adaptive
// bisection; r_low is still free, r_high touches.
void bisect_motion(const Shape2DSW *p_shape_A, const Transform2D &p_xform_A, const Vector2 &p_motion,
                   const Shape2DSW *p_shape_B, const Transform2D &p_xform_B, real_t p_margin, real_t &r_low,
                   real_t &r_high) {
    // Starts from the assumption that 0 is free and 1 touches. The callers establish this with one
    // solve over the whole motion and one with no motion before they come here.
    real_t low = 0;
    real_t hi = 1;
    real_t fraction_coeff = 0.5;
    const Vector2 mnormal = p_motion.normalized();
    for (int j = 0; j < 8; j++) {
        const real_t fraction = low + (hi - low) * fraction_coeff;
        Vector2 sep = mnormal; // the motion is the likely separating axis
        // Passes the motion up to the tested fraction rather than a moved transform, so a hit
        // means contact somewhere on the way there and not just at its end.
        const bool collided = CollisionSolver2DSW::solve(p_shape_A, p_xform_A, p_motion * fraction, p_shape_B,
                                                         p_xform_B, Vector2(), nullptr, nullptr, &sep, p_margin);
        if (collided) {
            hi = fraction;
            // While no free fraction has been found, the next probe moves closer to 0. For a touch
            // at 0.05 the probes run 0.5, 0.25, 0.0625, 0.015625; the last one is free, and plain
            // halving resumes.
            fraction_coeff = (j == 0 || low > 0) ? 0.5 : 0.25;
        } else {
            low = fraction;
            // The mirror case: while nothing has touched yet, the probe leans towards 1. For a
            // touch at 0.95 the probes run 0.5, 0.75, 0.9375, 0.984375.
            fraction_coeff = (j == 0 || hi < 1) ? 0.5 : 0.75;
        }
    }
    // If every probe touched, low is still 0; if none did, hi is still 1. The two always bracket
    // the first touch and never meet.
    r_low = low;
    r_high = hi;
}

} // namespace

// -- Physics2DDirectSpaceStateSW ---------------------------------------------------------------------

bool Physics2DDirectSpaceStateSW::_can_query() const {
    // Without a server there is no threading to respect, and the space's lock alone decides.
    const Physics2DServerSW *server = Physics2DServerSW::singletonsw;
    // With a physics thread the space's buffers are only ours between sync and end_sync.
    const bool outside_sync = server && server->is_using_threads() && !server->is_doing_sync();
    ERR_FAIL_COND_V_MSG(space->locked || outside_sync, false,
                        "Space state is inaccessible right now, wait for iteration or physics process notification.");
    return true;
}

// Shared body of both point queries. Writes at most p_result_max records and returns how many were
// written; one object can appear several times, once for each of its shapes that contains the
// point.
int Physics2DDirectSpaceStateSW::_intersect_point_impl(const Vector2 &p_point, ShapeResult *r_results,
                                                       int p_result_max, const Set<RID> &p_exclude,
                                                       uint32_t p_collision_mask, bool p_collide_with_bodies,
                                                       bool p_collide_with_areas, bool p_pick_point,
                                                       bool p_filter_by_canvas, ObjectID p_canvas_instance_id) {
    if (p_result_max <= 0) {
        return 0;
    }
    if (!_can_query()) {
        return 0;
    }
    Rect2 aabb;
    // The broad phase culls by box, so the point becomes a box 0.00002 wide centred on it. The
    // exact test follows in shape space.
    aabb.position = p_point - Vector2(0.00001, 0.00001);
    aabb.size = Vector2(0.00002, 0.00002);

    // The two arrays run in parallel: entry i names an object and the index of one of its shapes.
    // INTERSECTION_QUERY_MAX caps how many candidates are returned.
    const int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results,
                                                    Space2DSW::INTERSECTION_QUERY_MAX,
                                                    space->intersection_query_subindex_results);
    int cc = 0;
    for (int i = 0; i < amount; i++) {
        CollisionObject2DSW *col_obj = space->intersection_query_results[i];
        if (!can_collide_with(col_obj, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
            continue;
        }
        if (p_exclude.has(col_obj->get_self())) {
            continue;
        }
        if (p_pick_point && !col_obj->is_pickable()) {
            continue;
        }
        if (p_filter_by_canvas && col_obj->get_canvas_instance_id() != p_canvas_instance_id) {
            continue;
        }
        const int shape_idx = space->intersection_query_subindex_results[i];
        const Shape2DSW *shape = col_obj->get_shape(shape_idx);
        // Goes from world to shape space. The affine inverse is used because the combined
        // transform may hold scale, which a plain transpose would not undo.
        const Vector2 local_point =
            (col_obj->get_transform() * col_obj->get_shape_transform(shape_idx)).affine_inverse().xform(p_point);
        if (!shape->contains_point(local_point)) {
            continue;
        }
        // Keeps the writes below inside the caller's array once it is full.
        if (cc >= p_result_max) {
            continue;
        }
        r_results[cc].collider_id = col_obj->get_instance_id();
        // An id of 0 means no engine object is attached, so there is nothing to look up and the
        // collider pointer is not written.
        if (r_results[cc].collider_id != 0) {
            r_results[cc].collider = ObjectDB::get_instance(r_results[cc].collider_id);
        }
        r_results[cc].rid = col_obj->get_self();
        r_results[cc].shape = shape_idx;
        r_results[cc].metadata = col_obj->get_shape_metadata(shape_idx);
        cc++;
    }
    return cc;
}

int Physics2DDirectSpaceStateSW::intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max,
                                                 const Set<RID> &p_exclude, uint32_t p_collision_mask,
                                                 bool p_collide_with_bodies, bool p_collide_with_areas,
                                                 bool p_pick_point) {
    // The false flag turns the canvas filter off, so the 0 passed as canvas id is never compared.
    return _intersect_point_impl(p_point, r_results, p_result_max, p_exclude, p_collision_mask,
                                 p_collide_with_bodies, p_collide_with_areas, p_pick_point, false, 0);
}

int Physics2DDirectSpaceStateSW::intersect_point_on_canvas(const Vector2 &p_point, ObjectID p_canvas_instance_id,
                                                           ShapeResult *r_results, int p_result_max,
                                                           const Set<RID> &p_exclude, uint32_t p_collision_mask,
                                                           bool p_collide_with_bodies, bool p_collide_with_areas,
                                                           bool p_pick_point) {
    return _intersect_point_impl(p_point, r_results, p_result_max, p_exclude, p_collision_mask,
                                 p_collide_with_bodies, p_collide_with_areas, p_pick_point, true,
                                 p_canvas_instance_id);
}

namespace {

// The nearest hit so far of one ray query, filled by the broad phase's segment walk.
struct NearestRayHit2D {
    Vector2 from;
    Vector2 to;
    Vector2 normal; // the ray's direction
    // Stays 0 for a ray of no length, which turns each hit fraction into 0 instead of dividing by
    // zero.
    real_t inv_length_squared = 0;
    uint32_t collision_mask = 0;
    bool collide_with_bodies = false;
    bool collide_with_areas = false;
    // Points at the caller's set and is read without a null check, so it must be assigned before
    // the walk starts.
    const Set<RID> *exclude = nullptr;

    bool collided = false;
    // The smallest projection of a hit point onto the ray's direction. It is measured from the
    // world origin, not from the ray's start, so it can be negative; the order of hits is the same
    // either way.
    real_t min_d = 1e10;
    // The part of the segment still worth walking, from 0 to 1, handed back to the broad phase
    // after each visit.
    real_t clip = 1;
    Vector2 point;
    Vector2 hit_normal;
    int shape = 0;
    const CollisionObject2DSW *object = nullptr;
};

// Visitor for the segment walk. Its return value is the current clip, so a rejected shape returns
// it unchanged and the walk goes on as before.
real_t visit_for_nearest_ray_hit(CollisionObject2DSW *p_object, int p_shape, void *p_userdata) {
    NearestRayHit2D &q = *static_cast<NearestRayHit2D *>(p_userdata);
    if (!can_collide_with(p_object, q.collision_mask, q.collide_with_bodies, q.collide_with_areas) ||
        q.exclude->has(p_object->get_self())) {
        return q.clip;
    }
    // The inverses are multiplied in the reverse order of the forward transform built below: first
    // undo the object's transform, then the shape's.
    const Transform2D inv_xform = p_object->get_shape_inv_transform(p_shape) * p_object->get_inv_transform();
    const Vector2 local_from = inv_xform.xform(q.from);
    const Vector2 local_to = inv_xform.xform(q.to);
    Vector2 shape_point, shape_normal;
    if (!p_object->get_shape(p_shape)->intersect_segment(local_from, local_to, shape_point, shape_normal)) {
        return q.clip;
    }
    const Transform2D xform = p_object->get_transform() * p_object->get_shape_transform(p_shape);
    shape_point = xform.xform(shape_point);
    const real_t ld = q.normal.dot(shape_point);
    // For a ray from (-10, 0) to (10, 0), hits at x = -4 and x = 2 project to -4 and 2, so the
    // first is nearer. Being strict, the test leaves the earlier of two equal hits in place.
    if (ld < q.min_d) {
        q.min_d = ld;
        q.point = shape_point;
        // Applies the transposed inverse basis, which keeps the normal perpendicular to the
        // surface even under uneven scale. The result may not have unit length, hence the
        // normalizing.
        q.hit_normal = inv_xform.basis_xform_inv(shape_normal).normalized();
        q.shape = p_shape;
        q.object = p_object;
        q.collided = true;
        // Boxes that begin beyond the best hit cannot hold a nearer one; the slack keeps a box that
        // begins level with it (rounding of the shape's transforms), where a tie could still win.
        const real_t fraction = (shape_point - q.from).dot(q.to - q.from) * q.inv_length_squared;
        // A hit 6 units along a 20-unit ray has fraction 6 * 20 / 400 = 0.3, so the walk is
        // clipped at 0.3001. The minimum keeps the added slack from ever widening an earlier clip.
        q.clip = MIN(q.clip, fraction + (real_t)1e-4);
    }
    return q.clip;
}

} // namespace

bool Physics2DDirectSpaceStateSW::intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result,
                                                const Set<RID> &p_exclude, uint32_t p_collision_mask,
                                                bool p_collide_with_bodies, bool p_collide_with_areas) {
    if (!_can_query()) {
        return false;
    }
    // The nearest hit among every shape the segment reaches (the first of equally near ones, in
    // the broad phase's order); the walk skips what lies beyond the best hit found so far.
    NearestRayHit2D q;
    q.from = p_from;
    q.to = p_to;
    q.normal = (p_to - p_from).normalized();
    const real_t length_squared = (p_to - p_from).length_squared();
    q.inv_length_squared = length_squared > 0 ? 1 / length_squared : 0;
    q.collision_mask = p_collision_mask;
    q.collide_with_bodies = p_collide_with_bodies;
    q.collide_with_areas = p_collide_with_areas;
    q.exclude = &p_exclude;
    // The record lives on this stack frame and is complete once the walk returns.
    space->broadphase->visit_segment(p_from, p_to, visit_for_nearest_ray_hit, &q);

    // On a miss r_result is left as the caller passed it.
    if (!q.collided) {
        return false;
    }
    r_result.collider_id = q.object->get_instance_id();
    if (r_result.collider_id != 0) {
        r_result.collider = ObjectDB::get_instance(r_result.collider_id);
    }
    r_result.normal = q.hit_normal;
    r_result.metadata = q.object->get_shape_metadata(q.shape);
    r_result.position = q.point;
    r_result.rid = q.object->get_self();
    r_result.shape = q.shape;
    return true;
}

// Reports which shapes a swept shape meets, without contact points. Like the other shape queries
// it resolves the shape first, and an unknown RID is an error that yields the empty answer.
int Physics2DDirectSpaceStateSW::intersect_shape(const RID &p_shape, const Transform2D &p_xform,
                                                 const Vector2 &p_motion, float p_margin, ShapeResult *r_results,
                                                 int p_result_max, const Set<RID> &p_exclude,
                                                 uint32_t p_collision_mask, bool p_collide_with_bodies,
                                                 bool p_collide_with_areas) {
    if (p_result_max <= 0) {
        return 0;
    }
    Shape2DSW *shape = Physics2DServerSW::singletonsw->get_shape(p_shape);
    ERR_FAIL_COND_V(!shape, 0);
    if (!_can_query()) {
        return 0;
    }
    // The margin has to widen this box by as much as it widens the solver's test below, or shapes
    // lying within the margin would never become candidates.
    const Rect2 aabb = swept_query_box(shape, p_xform, p_motion, p_margin);
    const int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results,
                                                    Space2DSW::INTERSECTION_QUERY_MAX,
                                                    space->intersection_query_subindex_results);
    int cc = 0;
    for (int i = 0; i < amount; i++) {
        // The array is full, so later candidates could not be reported and the costly solves are
        // skipped.
        if (cc >= p_result_max) {
            break;
        }
        CollisionObject2DSW *col_obj = space->intersection_query_results[i];
        if (!can_collide_with(col_obj, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
            continue;
        }
        if (p_exclude.has(col_obj->get_self())) {
            continue;
        }
        const int shape_idx = space->intersection_query_subindex_results[i];
        // With no callback the solver gives a plain yes or no for the whole sweep.
        if (!CollisionSolver2DSW::solve(shape, p_xform, p_motion, col_obj->get_shape(shape_idx),
                                        col_obj->get_transform() * col_obj->get_shape_transform(shape_idx),
                                        Vector2(), nullptr, nullptr, nullptr, p_margin)) {
            continue;
        }
        r_results[cc].collider_id = col_obj->get_instance_id();
        if (r_results[cc].collider_id != 0) {
            r_results[cc].collider = ObjectDB::get_instance(r_results[cc].collider_id);
        }
        r_results[cc].rid = col_obj->get_self();
        r_results[cc].shape = shape_idx;
        r_results[cc].metadata = col_obj->get_shape_metadata(shape_idx);
        cc++;
    }
    return cc;
}

// Finds how far the shape can travel before the first block. It returns true even when nothing is
// in the way, with both fractions at 1; false means the query could not run.
bool Physics2DDirectSpaceStateSW::cast_motion(const RID &p_shape, const Transform2D &p_xform,
                                              const Vector2 &p_motion, float p_margin, float &r_closest_safe,
                                              float &r_closest_unsafe, const Set<RID> &p_exclude,
                                              uint32_t p_collision_mask, bool p_collide_with_bodies,
                                              bool p_collide_with_areas) {
    Shape2DSW *shape = Physics2DServerSW::singletonsw->get_shape(p_shape);
    ERR_FAIL_COND_V(!shape, false);
    if (!_can_query()) {
        return false;
    }
    const Rect2 aabb = swept_query_box(shape, p_xform, p_motion, p_margin);
    const int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results,
                                                    Space2DSW::INTERSECTION_QUERY_MAX,
                                                    space->intersection_query_subindex_results);
    real_t best_safe = 1;
    real_t best_unsafe = 1;
    for (int i = 0; i < amount; i++) {
        CollisionObject2DSW *col_obj = space->intersection_query_results[i];
        if (!can_collide_with(col_obj, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
            continue;
        }
        if (p_exclude.has(col_obj->get_self())) {
            continue;
        }
        const int shape_idx = space->intersection_query_subindex_results[i];
        const Transform2D col_obj_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
        const Shape2DSW *other = col_obj->get_shape(shape_idx);
        if (!CollisionSolver2DSW::solve(shape, p_xform, p_motion, other, col_obj_xform, Vector2(), nullptr, nullptr,
                                        nullptr, p_margin)) {
            continue; // it cannot block the motion
        }
        // A shape touched at fraction 0 would break the bisection's assumption that the start is
        // free, so it must be filtered out before the call.
        if (CollisionSolver2DSW::solve(shape, p_xform, Vector2(), other, col_obj_xform, Vector2(), nullptr, nullptr,
                                       nullptr, p_margin)) {
            continue; // already overlapping at the start: ignored
        }
        real_t low, hi;
        bisect_motion(shape, p_xform, p_motion, other, col_obj_xform, p_margin, low, hi);
        // The two fractions are replaced together, so they always describe the same blocking
        // shape. With brackets 0.5 to 0.504 and 0.25 to 0.254, the second pair is returned.
        if (low < best_safe) {
            best_safe = low;
            best_unsafe = hi;
        }
    }
    r_closest_safe = best_safe;
    r_closest_unsafe = best_unsafe;
    return true;
}

// Gathers contact point pairs from every shape touched by the sweep. p_result_max counts pairs, so
// r_results needs room for twice as many vectors: 8 pairs take 16.
bool Physics2DDirectSpaceStateSW::collide_shape(RID p_shape, const Transform2D &p_shape_xform,
                                                const Vector2 &p_motion, float p_margin, Vector2 *r_results,
                                                int p_result_max, int &r_result_count, const Set<RID> &p_exclude,
                                                uint32_t p_collision_mask, bool p_collide_with_bodies,
                                                bool p_collide_with_areas) {
    if (p_result_max <= 0) {
        return false;
    }
    Shape2DSW *shape = Physics2DServerSW::singletonsw->get_shape(p_shape);
    ERR_FAIL_COND_V(!shape, false);
    if (!_can_query()) {
        return false;
    }
    const Rect2 aabb = swept_query_box(shape, p_shape_xform, p_motion, p_margin);
    const int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results,
                                                    Space2DSW::INTERSECTION_QUERY_MAX,
                                                    space->intersection_query_subindex_results);
    bool collided = false;
    // The count is written from here on; the early returns above leave it as the caller passed it.
    r_result_count = 0;

    // One collector serves all candidates, so the limit applies to the whole query, and when it is
    // full the deepest pairs survive whichever object they came from.
    ContactCollector cbk;
    cbk.max = p_result_max;
    cbk.ptr = r_results;

    for (int i = 0; i < amount; i++) {
        CollisionObject2DSW *col_obj = space->intersection_query_results[i];
        if (!can_collide_with(col_obj, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
            continue;
        }
        if (p_exclude.has(col_obj->get_self())) {
            continue;
        }
        const int shape_idx = space->intersection_query_subindex_results[i];
        if (CollisionSolver2DSW::solve(shape, p_shape_xform, p_motion, col_obj->get_shape(shape_idx),
                                       col_obj->get_transform() * col_obj->get_shape_transform(shape_idx),
                                       Vector2(), collect_contact, &cbk, nullptr, p_margin)) {
            // The collector's amount never falls, so once this is true it stays true.
            collided = cbk.amount > 0;
        }
    }
    r_result_count = cbk.amount;
    return collided;
}

// Finds the deepest contact of the shape at rest or along a motion, and describes the object
// behind it. A false result leaves r_info unwritten.
bool Physics2DDirectSpaceStateSW::rest_info(RID p_shape, const Transform2D &p_shape_xform, const Vector2 &p_motion,
                                            float p_margin, ShapeRestInfo *r_info, const Set<RID> &p_exclude,
                                            uint32_t p_collision_mask, bool p_collide_with_bodies,
                                            bool p_collide_with_areas) {
    Shape2DSW *shape = Physics2DServerSW::singletonsw->get_shape(p_shape);
    ERR_FAIL_COND_V(!shape, false);
    if (!_can_query()) {
        return false;
    }
    real_t min_contact_depth;
    real_t margin = p_margin;
    // Contacts shallower than 5 percent of the margin are ignored: a margin of 0.08 gives 0.004.
    // Margins of 0.0001 or less are raised to 0.0001, whose 5 percent is the 0.000005 below.
    if ((double)margin > 0.0001) {
        min_contact_depth = (real_t)((double)margin * 0.05);
    } else {
        margin = 0.0001;
        min_contact_depth = 0.000005;
    }
    const Rect2 aabb = swept_query_box(shape, p_shape_xform, p_motion, margin);
    const int amount = space->broadphase->cull_aabb(aabb, space->intersection_query_results,
                                                    Space2DSW::INTERSECTION_QUERY_MAX,
                                                    space->intersection_query_subindex_results);
    DeepestContact rcd;
    rcd.min_allowed_depth = min_contact_depth;

    for (int i = 0; i < amount; i++) {
        CollisionObject2DSW *col_obj = space->intersection_query_results[i];
        if (!can_collide_with(col_obj, p_collision_mask, p_collide_with_bodies, p_collide_with_areas)) {
            continue;
        }
        if (p_exclude.has(col_obj->get_self())) {
            continue;
        }
        const int shape_idx = space->intersection_query_subindex_results[i];
        // Must be set before the solve, because the callback copies these fields the moment a
        // contact wins.
        rcd.candidate_object = col_obj;
        rcd.candidate_local_shape = 0;
        rcd.candidate_shape = shape_idx;
        (void)CollisionSolver2DSW::solve(shape, p_shape_xform, p_motion, col_obj->get_shape(shape_idx),
                                         col_obj->get_transform() * col_obj->get_shape_transform(shape_idx),
                                         Vector2(), track_deepest_contact, &rcd, nullptr, margin);
    }
    // A depth of 0 means no contact passed the minimum depth.
    if (rcd.depth == 0 || !rcd.object) {
        return false;
    }
    r_info->collider_id = rcd.object->get_instance_id();
    r_info->shape = rcd.shape;
    r_info->normal = rcd.normal;
    r_info->point = rcd.point;
    r_info->rid = rcd.object->get_self();
    r_info->metadata = rcd.object->get_shape_metadata(rcd.shape);
    // Taken at the contact point, so a spinning body reports the speed of its surface there and
    // not just that of its centre.
    r_info->linear_velocity = velocity_at(rcd.object, rcd.point);
    return true;
}

// -- Motion tests --------------------------------------------------------------------------------------

int Space2DSW::_cull_aabb_for_body(Body2DSW *p_body, const Rect2 &p_aabb) {
    // Culls, then filters the shared arrays in place so that the first `amount` entries are the
    // ones this body can hit. The order of the entries is not preserved.
    int amount = broadphase->cull_aabb(p_aabb, intersection_query_results, INTERSECTION_QUERY_MAX,
                                       intersection_query_subindex_results);
    for (int i = 0; i < amount; i++) {
        bool keep = true;
        CollisionObject2DSW *obj = intersection_query_results[i];
        if (obj == p_body) {
            keep = false;
        } else if (obj->get_type() == CollisionObject2DSW::TYPE_AREA) {
            // Areas have to be dropped before the exception test further down, which casts the
            // object to Body2DSW.
            keep = false;
        } else if (!obj->collides_with_layers(p_body)) {
            keep = false;
        } else if (static_cast<Body2DSW *>(obj)->has_exception(p_body->get_self()) ||
                   p_body->has_exception(obj->get_self())) {
            keep = false;
        }
        if (!keep) {
            // Fills the gap with the last entry: rejecting index 1 of 4 moves entry 3 there. Both
            // arrays are swapped alike, or objects and shape indices would no longer match.
            if (i < amount - 1) {
                SWAP(intersection_query_results[i], intersection_query_results[amount - 1]);
                SWAP(intersection_query_subindex_results[i], intersection_query_subindex_results[amount - 1]);
            }
            amount--;
            // Steps back so the entry just moved into this slot is examined too.
            i--;
        }
    }
    return amount;
}

namespace {

// Names a pair of shapes by index and pointer, so it holds just for one motion test, during which
// the shapes do not change.
struct ExcludedShapePair {
    int local_shape;
    const CollisionObject2DSW *against_object;
    int against_shape;
};

// Once the list is full, further pairs are not recorded and take part in the cast like any other.
const int MAX_EXCLUDED_SHAPE_PAIRS = 32;

// With infinite inertia, bodies that are neither static nor kinematic do not hold the tested body
// back, so they are left out. Non-bodies are never skipped here.
_FORCE_INLINE_ bool skip_for_inertia(const CollisionObject2DSW *p_object, bool p_infinite_inertia) {
    if (!p_infinite_inertia || p_object->get_type() != CollisionObject2DSW::TYPE_BODY) {
        return false;
    }
    const Physics2DServer::BodyMode mode = static_cast<const Body2DSW *>(p_object)->get_mode();
    return mode != Physics2DServer::BODY_MODE_STATIC && mode != Physics2DServer::BODY_MODE_KINEMATIC;
}

// The one-way direction and depth of a candidate shape, or (0, 0) and 0.
void one_way_setup(const CollisionObject2DSW *p_object, int p_shape_idx, const Transform2D &p_xform,
                   real_t p_margin, real_t p_latest_step, Vector2 &r_dir, real_t &r_depth) {
    if (!p_object->is_shape_set_as_one_way_collision(p_shape_idx)) {
        r_dir = Vector2();
        r_depth = 0;
        return;
    }
    // The one-way direction is the shape's own y axis turned into world space, so it rotates with
    // the object.
    r_dir = p_xform.get_axis(1).normalized();
    // The limit is never below the test's margin, or contacts reaching into the margin alone would
    // already count as too deep.
    r_depth = MAX(p_object->get_shape_one_way_collision_margin(p_shape_idx), p_margin);
    if (p_object->get_type() == CollisionObject2DSW::TYPE_BODY) {
        const Body2DSW *b = static_cast<const Body2DSW *>(p_object);
        if (b->get_mode() == Physics2DServer::BODY_MODE_KINEMATIC || b->get_mode() == Physics2DServer::BODY_MODE_RIGID) {
            // A moving platform may have pushed itself into the body during the last step, so its
            // travel against r_dir widens the limit. With r_dir (0, 1) and a step of (0, -3) the
            // depth grows by 3; a step of (0, 3) adds nothing.
            const Vector2 lv = b->get_linear_velocity() * p_latest_step;
            const real_t len = lv.length();
            const Vector2 dir = lv.normalized();
            r_depth = (real_t)((double)r_depth + (double)len * MAX((double)dir.dot(-r_dir), 0.0));
        }
    }
}

} // namespace

// Works out where a motion from p_from would end, in three phases: push out of overlaps, cast the
// motion, then look for the deepest contact at the end. The body itself is not moved; a local
// transform carries the position between phases. Returns true when that last phase finds a
// contact, and r_result may be null.
bool Space2DSW::test_body_motion(Body2DSW *p_body, const Transform2D &p_from, const Vector2 &p_motion,
                                 bool p_infinite_inertia, real_t p_margin, Physics2DServer::MotionResult *r_result,
                                 bool p_exclude_raycast_shapes, const Set<RID> &p_exclude) {
    // A record reused across tests must not keep the last hit's collider after a miss.
    if (r_result) {
        *r_result = Physics2DServer::MotionResult();
    }
    Rect2 body_aabb;
    bool shapes_found = false;
    for (int i = 0; i < p_body->get_shape_count(); i++) {
        if (p_body->is_shape_set_as_disabled(i)) {
            continue;
        }
        if (p_exclude_raycast_shapes && p_body->get_shape(i)->get_type() == Physics2DServer::SHAPE_RAY) {
            continue;
        }
        if (!shapes_found) {
            body_aabb = p_body->get_shape_aabb(i);
            shapes_found = true;
        } else {
            body_aabb = body_aabb.merge(p_body->get_shape_aabb(i));
        }
    }
    // With no shape taking part nothing can block, so the whole motion is granted.
    if (!shapes_found) {
        if (r_result) {
            r_result->motion = p_motion;
        }
        return false;
    }

    real_t min_contact_depth;
    real_t margin = p_margin;
    // The same limits as in rest_info. The raised margin also gives a test with margin 0 some
    // reach, so that touching shapes can produce a contact.
    if ((double)margin > 0.0001) {
        min_contact_depth = (real_t)((double)margin * 0.05);
    } else {
        margin = 0.0001;
        min_contact_depth = 0.000005;
    }

    // The body box moved from where the body is to where the test starts, grown by the margin.
    body_aabb = p_from.xform(p_body->get_inv_transform().xform(body_aabb));
    body_aabb = body_aabb.grow(margin);

    const real_t motion_length = p_motion.length();
    const Vector2 motion_normal = p_motion.normalized(); // (0, 0) for no motion

    Transform2D body_transform = p_from;
    // Forces the contact phase to run even when the cast is free, so a body that was pushed out
    // still reports what it touched.
    bool recovered = false;

    // Filled by recovery and read by both later phases, so a one-way shape ignored here does not
    // block the cast or become the reported contact.
    ExcludedShapePair excluded_shape_pairs[MAX_EXCLUDED_SHAPE_PAIRS];
    int excluded_shape_pair_count = 0;

    {
        // Phase 1: recover from penetration, at most four attempts.
        const int max_results = 32;
        Vector2 sr[max_results * 2];
        int recover_attempts = 4;
        do {
            ContactCollector cbk;
            cbk.max = max_results;
            cbk.amount = 0;
            cbk.passed = 0;
            cbk.ptr = sr;
            cbk.invalid_by_dir = 0;
            // Cleared on each pass, because the body has moved since the last one and the later
            // phases should see the pairs of the final pass.
            excluded_shape_pair_count = 0;

            bool collided = false;
            // Culled again on each pass, since the previous correction moved the body's box.
            const int amount = _cull_aabb_for_body(p_body, body_aabb);

            for (int j = 0; j < p_body->get_shape_count(); j++) {
                if (p_body->is_shape_set_as_disabled(j)) {
                    continue;
                }
                const Shape2DSW *body_shape = p_body->get_shape(j);
                if (p_exclude_raycast_shapes && body_shape->get_type() == Physics2DServer::SHAPE_RAY) {
                    continue;
                }
                const Transform2D body_shape_xform = body_transform * p_body->get_shape_transform(j);

                for (int i = 0; i < amount; i++) {
                    const CollisionObject2DSW *col_obj = intersection_query_results[i];
                    if (p_exclude.has(col_obj->get_self())) {
                        continue;
                    }
                    if (skip_for_inertia(col_obj, p_infinite_inertia)) {
                        continue;
                    }
                    const int shape_idx = intersection_query_subindex_results[i];
                    const Transform2D col_obj_shape_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
                    // The collector is shared by all pairs of this pass, so the direction and
                    // depth limit are replaced before each solve to fit the candidate.
                    one_way_setup(col_obj, shape_idx, col_obj_shape_xform, margin, last_step, cbk.valid_dir,
                                  cbk.valid_depth);
                    cbk.invalid_by_dir = 0;

                    // The amount cannot show a new contact once the buffer is full, but passed
                    // still rises with each replacement.
                    const int current_passed = cbk.passed;
                    if (CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), col_obj->get_shape(shape_idx),
                                                   col_obj_shape_xform, Vector2(), collect_contact, &cbk, nullptr,
                                                   margin)) {
                        if (cbk.passed > current_passed) {
                            collided = true;
                        }
                    }
                    // Recording stops as soon as this pass has found a real contact. Until then, a
                    // pair whose contacts were turned away by the one-way limits is noted.
                    if (!collided && cbk.invalid_by_dir > 0 && excluded_shape_pair_count < MAX_EXCLUDED_SHAPE_PAIRS) {
                        // This shape pair is only touching one-way from the wrong side: the cast skips it.
                        excluded_shape_pairs[excluded_shape_pair_count++] = {j, col_obj, shape_idx};
                    }
                }
            }

            if (!collided) {
                break;
            }
            recovered = true;

            Vector2 recover_motion;
            for (int i = 0; i < cbk.amount; i++) {
                const Vector2 a = sr[i * 2 + 0];
                const Vector2 b = sr[i * 2 + 1];
                // Back out a fraction (0.4) of each overlap, keeping the minimum contact depth.
                const Vector2 n = (a - b).normalized();
                // Measures the overlap left after the corrections already made in this pass, so
                // several contacts on one surface do not each add a full push. Two equal contacts
                // of depth 1 with a minimum of 0.004 move the body by 0.3984 and then 0.23904, not
                // twice 0.3984.
                const real_t d = n.dot(a + recover_motion) - n.dot(b);
                // Leaves the minimum depth in place on purpose: the contact phase ignores anything
                // shallower, so a full push would make a resting contact vanish.
                if ((double)d > 0.00001 + (double)min_contact_depth) {
                    recover_motion -= n * (d - min_contact_depth) * 0.4;
                }
            }
            // All remaining overlaps are at or below the minimum depth, so another pass would
            // change nothing.
            if (recover_motion == Vector2()) {
                break;
            }
            // Transform and box shift together; the next cull and both later phases rely on the
            // box matching the transform.
            body_transform.elements[2] += recover_motion;
            body_aabb.position += recover_motion;
            recover_attempts--;
        } while (recover_attempts);
    }

    // Fractions of p_motion, where 1 means the whole motion is free. Safe is the last free
    // fraction and unsafe the first known to touch.
    real_t safe = 1.0;
    real_t unsafe = 1.0;
    int best_shape = -1;

    {
        // Phase 2: cast the motion.
        Rect2 motion_aabb = body_aabb;
        motion_aabb.position += p_motion;
        motion_aabb = motion_aabb.merge(body_aabb);
        const int amount = _cull_aabb_for_body(p_body, motion_aabb);

        bool stuck = false;
        for (int body_shape_idx = 0; body_shape_idx < p_body->get_shape_count() && !stuck; body_shape_idx++) {
            if (p_body->is_shape_set_as_disabled(body_shape_idx)) {
                continue;
            }
            const Shape2DSW *body_shape = p_body->get_shape(body_shape_idx);
            if (p_exclude_raycast_shapes && body_shape->get_type() == Physics2DServer::SHAPE_RAY) {
                continue;
            }
            const Transform2D body_shape_xform = body_transform * p_body->get_shape_transform(body_shape_idx);

            // Despite the names, these hold the nearest block for this body shape, and are
            // compared with the best over all shapes further down.
            real_t stuck_safe = 1;
            real_t stuck_unsafe = 1;
            if (amount == 0) {
                continue;
            }
            for (int i = 0; i < amount; i++) {
                const CollisionObject2DSW *col_obj = intersection_query_results[i];
                if (p_exclude.has(col_obj->get_self())) {
                    continue;
                }
                if (skip_for_inertia(col_obj, p_infinite_inertia)) {
                    continue;
                }
                const int col_shape_idx = intersection_query_subindex_results[i];
                bool excluded = false;
                for (int k = 0; k < excluded_shape_pair_count; k++) {
                    if (excluded_shape_pairs[k].local_shape == body_shape_idx &&
                        excluded_shape_pairs[k].against_object == col_obj &&
                        excluded_shape_pairs[k].against_shape == col_shape_idx) {
                        excluded = true;
                        break;
                    }
                }
                if (excluded) {
                    continue;
                }
                const Shape2DSW *against_shape = col_obj->get_shape(col_shape_idx);
                const Transform2D col_obj_xform = col_obj->get_transform() * col_obj->get_shape_transform(col_shape_idx);
                // The cast uses a margin of 0, so it is the shapes themselves that stop the motion
                // and not the margin around them.
                if (!CollisionSolver2DSW::solve(body_shape, body_shape_xform, p_motion, against_shape, col_obj_xform,
                                                Vector2(), nullptr, nullptr, nullptr, 0)) {
                    continue;
                }
                if (CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), against_shape, col_obj_xform,
                                               Vector2(), nullptr, nullptr, nullptr, 0)) {
                    // An overlap at the start is ignored for a one-way shape when the motion runs
                    // against its y axis, which lets a body pass through from that side.
                    if (col_obj->is_shape_set_as_one_way_collision(col_shape_idx) &&
                        motion_normal.dot(col_obj_xform.get_axis(1).normalized()) < 0) {
                        continue;
                    }
                    // Any other overlap at the start means no travel at all. The flag also ends
                    // the loop over the body's shapes, since no result can be lower than 0.
                    stuck = true;
                    safe = 0;
                    unsafe = 0;
                    best_shape = body_shape_idx;
                    break;
                }

                real_t low, hi;
                // Both conditions of the bisection hold here: the full motion touches and the
                // start is free.
                bisect_motion(body_shape, body_shape_xform, p_motion, against_shape, col_obj_xform, 0, low, hi);

                if (col_obj->is_shape_set_as_one_way_collision(col_shape_idx)) {
                    Vector2 cd[2];
                    ContactCollector cbk;
                    // One pair is enough, because the question is just whether any contact faces
                    // the allowed direction.
                    cbk.max = 1;
                    cbk.amount = 0;
                    cbk.passed = 0;
                    cbk.ptr = cd;
                    cbk.valid_dir = col_obj_xform.get_axis(1).normalized();
                    // This is 1e21, the value at which collect_contact drops the depth limit and
                    // judges by direction alone.
                    cbk.valid_depth = 10e20;
                    Vector2 sep = motion_normal;
                    // Goes past the touching fraction, since at that point the shapes barely meet
                    // and the contact's direction would be hard to judge.
                    const bool collided = CollisionSolver2DSW::solve(
                        body_shape, body_shape_xform, p_motion * (hi + contact_max_allowed_penetration), against_shape,
                        col_obj_xform, Vector2(), collect_contact, &cbk, &sep, 0);
                    // Every contact came from the wrong side, so this one-way shape does not stop
                    // the motion.
                    if (!collided || cbk.amount == 0) {
                        continue;
                    }
                }
                if (low < stuck_safe) {
                    stuck_safe = low;
                    stuck_unsafe = hi;
                }
            }
            if (stuck) {
                break;
            }
            // Keeps the nearest block over all body shapes and remembers which shape hit, so the
            // contact phase can look at that one alone.
            if (stuck_safe < safe) {
                safe = stuck_safe;
                unsafe = stuck_unsafe;
                best_shape = body_shape_idx;
            }
        }
    }

    bool collided = false;
    if (recovered || safe < 1) {
        if (safe >= 1) {
            best_shape = -1; // no cast collision: every shape is examined at rest
        }
        // Phase 3: the deepest contact where the motion ends.
        Transform2D ugt = body_transform;
        // Uses the unsafe fraction because the shapes touch there; at the safe one there might be
        // no contact to describe. The reported motion still uses the safe one.
        ugt.elements[2] += p_motion * unsafe;

        DeepestContact rcd;
        // A very short motion lowers the limit to its own length, so its shallow contact is not
        // lost: moving 0.001 with a minimum of 0.004 accepts depths from 0.001.
        rcd.min_allowed_depth = MIN(motion_length, min_contact_depth);

        // After a blocked cast just the blocking shape is examined, for example index 2 gives the
        // range 2 to 3. Otherwise the range covers every shape.
        int from_shape = best_shape != -1 ? best_shape : 0;
        int to_shape = best_shape != -1 ? best_shape + 1 : p_body->get_shape_count();

        // The shared arrays still hold the cast's candidates, so the box is moved to the end
        // position and culled afresh.
        Rect2 rest_aabb = body_aabb;
        rest_aabb.position += p_motion * unsafe;
        const int amount = _cull_aabb_for_body(p_body, rest_aabb);

        for (int j = from_shape; j < to_shape; j++) {
            if (p_body->is_shape_set_as_disabled(j)) {
                continue;
            }
            const Transform2D body_shape_xform = ugt * p_body->get_shape_transform(j);
            const Shape2DSW *body_shape = p_body->get_shape(j);
            if (p_exclude_raycast_shapes && body_shape->get_type() == Physics2DServer::SHAPE_RAY) {
                continue;
            }
            for (int i = 0; i < amount; i++) {
                const CollisionObject2DSW *col_obj = intersection_query_results[i];
                if (p_exclude.has(col_obj->get_self())) {
                    continue;
                }
                if (skip_for_inertia(col_obj, p_infinite_inertia)) {
                    continue;
                }
                const int shape_idx = intersection_query_subindex_results[i];
                bool excluded = false;
                for (int k = 0; k < excluded_shape_pair_count; k++) {
                    if (excluded_shape_pairs[k].local_shape == j && excluded_shape_pairs[k].against_object == col_obj &&
                        excluded_shape_pairs[k].against_shape == shape_idx) {
                        excluded = true;
                        break;
                    }
                }
                if (excluded) {
                    continue;
                }
                const Transform2D col_obj_shape_xform = col_obj->get_transform() * col_obj->get_shape_transform(shape_idx);
                // The contact must obey the same one-way limits as in recovery;
                // track_deepest_contact applies them with its reversed normal.
                one_way_setup(col_obj, shape_idx, col_obj_shape_xform, margin, last_step, rcd.valid_dir,
                              rcd.valid_depth);
                rcd.candidate_object = col_obj;
                rcd.candidate_shape = shape_idx;
                rcd.candidate_local_shape = j;
                (void)CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), col_obj->get_shape(shape_idx),
                                                 col_obj_shape_xform, Vector2(), track_deepest_contact, &rcd, nullptr,
                                                 margin);
            }
        }

        if (rcd.depth != 0) {
            if (r_result) {
                r_result->collider_id = rcd.object->get_instance_id();
                r_result->collider_rid = rcd.object->get_self();
                r_result->collision_local_shape = rcd.local_shape;
                r_result->collider_shape = rcd.shape;
                r_result->collision_point = rcd.point;
                r_result->collision_normal = rcd.normal;
                r_result->collision_depth = rcd.depth;
                r_result->collision_safe_fraction = safe;
                r_result->collision_unsafe_fraction = unsafe;
                r_result->collider_metadata = rcd.object->get_shape_metadata(rcd.shape);
                r_result->collider_velocity = velocity_at(rcd.object, rcd.point);
                // The recovery shift is part of the motion granted. A push of (0, -1) and half of
                // a motion of (10, 0) give (5, -1), with (5, 0) as the remainder.
                r_result->motion = (body_transform.get_origin() - p_from.get_origin()) + p_motion * safe;
                r_result->motion_remainder = p_motion - p_motion * safe;
            }
            collided = true;
        }
    }

    // Without a contact the full motion is granted on top of any recovery shift, and nothing
    // remains.
    if (!collided && r_result) {
        r_result->motion = p_motion + (body_transform.get_origin() - p_from.get_origin());
        r_result->motion_remainder = Vector2();
    }
    return collided;
}

// Pushes the body out along its ray shapes only and records the deepest contact of each ray.
// Returns the number of records, at most p_result_max; the body itself is not moved and the total
// shift goes to r_recover_motion.
int Space2DSW::test_body_ray_separation(Body2DSW *p_body, const Transform2D &p_transform, bool p_infinite_inertia,
                                        Vector2 &r_recover_motion, Physics2DServer::SeparationResult *r_results,
                                        int p_result_max, real_t p_margin) {
    Rect2 body_aabb;
    bool shapes_found = false;
    for (int i = 0; i < p_body->get_shape_count(); i++) {
        if (p_body->is_shape_set_as_disabled(i)) {
            continue;
        }
        if (p_body->get_shape(i)->get_type() != Physics2DServer::SHAPE_RAY) {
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
    body_aabb = p_transform.xform(p_body->get_inv_transform().xform(body_aabb));
    body_aabb = body_aabb.grow(p_margin);

    Transform2D body_transform = p_transform;
    for (int i = 0; i < p_result_max; i++) {
        r_results[i].collision_depth = -1; // no record taken yet
    }
    // Kept across passes, so a ray found in the first pass retains its record and later passes can
    // just deepen it.
    int rays_found = 0;

    const int max_results = 32;
    Vector2 sr[max_results * 2];
    int recover_attempts = 4;
    do {
        Vector2 recover_motion;
        bool collided = false;
        const int amount = _cull_aabb_for_body(p_body, body_aabb);

        for (int j = 0; j < p_body->get_shape_count(); j++) {
            if (p_body->is_shape_set_as_disabled(j)) {
                continue;
            }
            const Shape2DSW *body_shape = p_body->get_shape(j);
            if (body_shape->get_type() != Physics2DServer::SHAPE_RAY) {
                continue;
            }
            const Transform2D body_shape_xform = body_transform * p_body->get_shape_transform(j);

            for (int i = 0; i < amount; i++) {
                const CollisionObject2DSW *col_obj = intersection_query_results[i];
                // A fresh collector for each shape pair, so the buffer holds this pair's contacts
                // alone when they are read below.
                ContactCollector cbk;
                cbk.max = max_results;
                cbk.ptr = sr;
                if (skip_for_inertia(col_obj, p_infinite_inertia)) {
                    continue;
                }
                const int shape_idx = intersection_query_subindex_results[i];
                if (!CollisionSolver2DSW::solve(body_shape, body_shape_xform, Vector2(), col_obj->get_shape(shape_idx),
                                                col_obj->get_transform() * col_obj->get_shape_transform(shape_idx),
                                                Vector2(), collect_contact, &cbk, nullptr, p_margin)) {
                    continue;
                }
                if (cbk.amount == 0) {
                    continue;
                }
                collided = true;

                int ray_index = -1;
                // Looks for this ray's existing record by its shape index, so hits on several
                // objects or in several passes share one record.
                for (int k = 0; k < rays_found; k++) {
                    if (r_results[k].collision_local_shape == j) {
                        ray_index = k;
                        break;
                    }
                }
                if (ray_index == -1 && rays_found < p_result_max) {
                    ray_index = rays_found++;
                }
                // A ray that gets no record also adds nothing to the push, so p_result_max limits
                // how many rays can move the body.
                if (ray_index == -1) {
                    continue;
                }
                Physics2DServer::SeparationResult &result = r_results[ray_index];
                for (int k = 0; k < cbk.amount; k++) {
                    const Vector2 a = sr[k * 2 + 0];
                    const Vector2 b = sr[k * 2 + 1];
                    const Vector2 n = (a - b).normalized();
                    const real_t d = n.dot(a + recover_motion) - n.dot(b);
                    // Removes the whole excess over the margin at once, unlike the damped recovery
                    // in test_body_motion: a depth of 0.5 with a margin of 0.08 shifts the body by
                    // 0.42.
                    if (d - p_margin > 0) {
                        recover_motion -= n * (d - p_margin);
                    }
                    // The depth starts at -1, so the first contact is recorded even at depth 0. It
                    // is measured before this contact's own push but after those of earlier ones.
                    if (d > result.collision_depth) {
                        result.collision_depth = d;
                        result.collision_point = b;
                        result.collision_normal = -n;
                        result.collision_local_shape = j;
                        result.collider_shape = shape_idx;
                        result.collider_rid = col_obj->get_self();
                        result.collider_id = col_obj->get_instance_id();
                        result.collider_metadata = col_obj->get_shape_metadata(shape_idx);
                        result.collider_velocity = velocity_at(col_obj, b);
                    }
                }
            }
        }
        // Stops when no ray touches or when all of them are within the margin.
        if (!collided || recover_motion == Vector2()) {
            break;
        }
        body_transform.elements[2] += recover_motion;
        body_aabb.position += recover_motion;
        recover_attempts--;
    } while (recover_attempts);

    r_recover_motion = body_transform.elements[2] - p_transform.elements[2];
    return rays_found;
}

// -- Space2DSW ---------------------------------------------------------------------------------------

void *Space2DSW::_broadphase_pair(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B, int p_subindex_B,
                                  void *p_pair_data, void *p_self) {
    // A pair that already has its constraint keeps it, so it is neither allocated nor counted
    // twice.
    if (p_pair_data) {
        return p_pair_data;
    }
    CollisionObject2DSW::Type type_A = A->get_type();
    CollisionObject2DSW::Type type_B = B->get_type();
    // Sorts the pair by type so that three cases cover every combination. This relies on TYPE_AREA
    // comparing lower than TYPE_BODY, and the shape indices must be swapped along with the
    // objects.
    if (type_A > type_B) {
        SWAP(A, B);
        SWAP(p_subindex_A, p_subindex_B);
        SWAP(type_A, type_B);
    }
    Space2DSW *self = static_cast<Space2DSW *>(p_self);
    // Matched by the decrement in _broadphase_unpair, which the broad phase calls with the pointer
    // returned here.
    self->collision_pairs++;

    if (type_A == CollisionObject2DSW::TYPE_AREA) {
        Area2DSW *area = static_cast<Area2DSW *>(A);
        if (type_B == CollisionObject2DSW::TYPE_AREA) {
            Area2DSW *area_b = static_cast<Area2DSW *>(B);
            return memnew(Area2Pair2DSW(area_b, p_subindex_B, area, p_subindex_A));
        }
        Body2DSW *body = static_cast<Body2DSW *>(B);
        return memnew(AreaPair2DSW(body, p_subindex_B, area, p_subindex_A));
    }
    // An area would have been sorted into A and handled above, so both objects are bodies here.
    return memnew(BodyPair2DSW(static_cast<Body2DSW *>(A), p_subindex_A, static_cast<Body2DSW *>(B), p_subindex_B));
}

void Space2DSW::_broadphase_unpair(CollisionObject2DSW *, int, CollisionObject2DSW *, int, void *p_data,
                                   void *p_self) {
    // No constraint was made for this pair, so there is nothing to count down or free.
    if (!p_data) {
        return;
    }
    Space2DSW *self = static_cast<Space2DSW *>(p_self);
    self->collision_pairs--;
    // The pointer was stored as one of the three pair classes and is read back as their base, so
    // each must derive from Constraint2DSW with that base at the start of the object.
    Constraint2DSW *c = static_cast<Constraint2DSW *>(p_data);
    memdelete(c);
}

// Returns the live list and not a copy, so adding or removing bodies while walking it changes the
// walk.
const SelfList<Body2DSW>::List &Space2DSW::get_active_body_list() const {
    return active_list;
}
// The list links the caller's own node, so the space takes no ownership of the body. The other
// list methods below work the same way.
void Space2DSW::body_add_to_active_list(SelfList<Body2DSW> *p_body) {
    active_list.add(p_body);
}
void Space2DSW::body_remove_from_active_list(SelfList<Body2DSW> *p_body) {
    active_list.remove(p_body);
}
void Space2DSW::body_add_to_inertia_update_list(SelfList<Body2DSW> *p_body) {
    inertia_update_list.add(p_body);
}
void Space2DSW::body_remove_from_inertia_update_list(SelfList<Body2DSW> *p_body) {
    inertia_update_list.remove(p_body);
}
void Space2DSW::body_add_to_state_query_list(SelfList<Body2DSW> *p_body) {
    state_query_list.add(p_body);
}
void Space2DSW::body_remove_from_state_query_list(SelfList<Body2DSW> *p_body) {
    state_query_list.remove(p_body);
}
void Space2DSW::area_add_to_monitor_query_list(SelfList<Area2DSW> *p_area) {
    monitor_query_list.add(p_area);
}
void Space2DSW::area_remove_from_monitor_query_list(SelfList<Area2DSW> *p_area) {
    monitor_query_list.remove(p_area);
}
void Space2DSW::area_add_to_moved_list(SelfList<Area2DSW> *p_area) {
    area_moved_list.add(p_area);
}
void Space2DSW::area_remove_from_moved_list(SelfList<Area2DSW> *p_area) {
    area_moved_list.remove(p_area);
}
const SelfList<Area2DSW>::List &Space2DSW::get_moved_area_list() const {
    return area_moved_list;
}

// The set holds plain pointers and does not own the objects. Adding one twice is reported as an
// error and changes nothing.
void Space2DSW::add_object(CollisionObject2DSW *p_object) {
    ERR_FAIL_COND(objects.has(p_object));
    objects.insert(p_object);
}

void Space2DSW::remove_object(CollisionObject2DSW *p_object) {
    // Removing an object that was never added, or was already removed, is an error and leaves the
    // set as it was.
    ERR_FAIL_COND(!objects.has(p_object));
    objects.erase(p_object);
}

// Stores the value as given, without clamping, and it applies from the next use on. A parameter
// not listed is ignored.
void Space2DSW::set_param(Physics2DServer::SpaceParameter p_param, real_t p_value) {
    switch (p_param) {
        case Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
            contact_recycle_radius = p_value;
            break;
        case Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
            contact_max_separation = p_value;
            break;
        case Physics2DServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
            // Also read by test_body_motion, where it sets how far past the touching fraction
            // one-way contacts are sampled.
            contact_max_allowed_penetration = p_value;
            break;
        case Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
            body_linear_velocity_sleep_threshold = p_value;
            break;
        case Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
            body_angular_velocity_sleep_threshold = p_value;
            break;
        case Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
            body_time_to_sleep = p_value;
            break;
        case Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
            constraint_bias = p_value;
            break;
    }
}

real_t Space2DSW::get_param(Physics2DServer::SpaceParameter p_param) const {
    switch (p_param) {
        case Physics2DServer::SPACE_PARAM_CONTACT_RECYCLE_RADIUS:
            return contact_recycle_radius;
        case Physics2DServer::SPACE_PARAM_CONTACT_MAX_SEPARATION:
            return contact_max_separation;
        case Physics2DServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION:
            return contact_max_allowed_penetration;
        case Physics2DServer::SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD:
            return body_linear_velocity_sleep_threshold;
        case Physics2DServer::SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD:
            return body_angular_velocity_sleep_threshold;
        case Physics2DServer::SPACE_PARAM_BODY_TIME_TO_SLEEP:
            return body_time_to_sleep;
        case Physics2DServer::SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS:
            return constraint_bias;
    }
    // Reached for a value outside the cases above, which set_param ignores as well.
    return 0;
}

void Space2DSW::set_debug_contacts(int p_amount) {
    // A negative amount is treated as 0, which empties the buffer. A failed allocation is reported
    // as an error.
    Error err = contact_debug.resize(MAX(p_amount, 0));
    ERR_FAIL_COND(err != OK);
}

Space2DSW::Space2DSW() {
    // GLOBAL_DEF registers the default and returns the project's current value, so these settings
    // are read once, when the space is created; later changes go through set_param. The angular
    // default of 8 degrees is stored in radians, about 0.14.
    body_linear_velocity_sleep_threshold = GLOBAL_DEF("physics/2d/sleep_threshold_linear", 2.0);
    body_angular_velocity_sleep_threshold = GLOBAL_DEF("physics/2d/sleep_threshold_angular", Math::deg2rad(8.0));
    body_time_to_sleep = GLOBAL_DEF("physics/2d/time_before_sleep", 0.5);
    // Shapes the editor's input for this setting: a slider from 0 to 5 in steps of 0.01 that still
    // accepts larger typed values.
    ProjectSettings::get_singleton()->set_custom_property_info(
        "physics/2d/time_before_sleep",
        PropertyInfo(Variant::REAL, "physics/2d/time_before_sleep", PROPERTY_HINT_RANGE, "0,5,0.01,or_greater"));

    broadphase = BroadPhase2DSW::create_func();
    // The callbacks are static, so the space passes itself along and gets it back as p_self. It
    // must therefore stay at this address for as long as the broad phase exists.
    broadphase->set_pair_callback(_broadphase_pair, this);
    broadphase->set_unpair_callback(_broadphase_unpair, this);

    direct_access = memnew(Physics2DDirectSpaceStateSW);
    // The query object needs this link before its first use, since _can_query reads the space's
    // lock through it.
    direct_access->space = this;
}

Space2DSW::~Space2DSW() {
    // The broad phase holds a pointer to this space for its callbacks, so it is destroyed here,
    // while the space's own members still exist.
    memdelete(broadphase);
    memdelete(direct_access);
}
