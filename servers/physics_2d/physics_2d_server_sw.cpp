/*
 * Stands between callers, who hold RIDs, and the objects of the 2D engine: a call finds its object
 * in the owner for that kind and passes the request on. step runs the solver over the active
 * spaces, and flush_queries then runs the callbacks waiting in them. Frees requested during that
 * flush wait in pending_frees until it ends. live_rids records what was created, so the destructor
 * can release the remainder in an order that respects who points at whom. With a thread of its
 * own, the server gives out space and body state just between sync and end_sync.
 */
#include "servers/physics_2d/physics_2d_server_sw.h"

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"
#include "core/object/object.h"
#include "servers/physics_2d/body_direct_state_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_bvh.h"
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"
#include "servers/physics_2d/collision_solver_2d_sw.h"
#include "servers/physics_2d/joints_2d_sw.h"

// Sections: shapes · spaces · areas · bodies · joints · lifecycle (free, step, flush).

Physics2DServerSW *Physics2DServerSW::singletonsw = nullptr;

// Bodies are looked up first, then areas. An RID that is neither gives null without an error
// message, so the caller has to test the result.
CollisionObject2DSW *Physics2DServerSW::get_collision_object(RID p_rid) const {
    if (Body2DSW *body = body_owner.get(p_rid)) {
        return body;
    }
    return area_owner.get(p_rid);
}

// -- Shapes ------------------------------------------------------------------------------------------

RID Physics2DServerSW::_shape_create(ShapeType p_shape) {
    // The new shape has no data yet. Until shape_set_data configures it, shape_get_data,
    // area_set_shape and body_set_shape refuse it.
    Shape2DSW *shape = nullptr;
    switch (p_shape) {
        case SHAPE_LINE:
            shape = memnew(LineShape2DSW);
            break;
        case SHAPE_RAY:
            shape = memnew(RayShape2DSW);
            break;
        case SHAPE_SEGMENT:
            shape = memnew(SegmentShape2DSW);
            break;
        case SHAPE_CIRCLE:
            shape = memnew(CircleShape2DSW);
            break;
        case SHAPE_RECTANGLE:
            shape = memnew(RectangleShape2DSW);
            break;
        case SHAPE_CAPSULE:
            shape = memnew(CapsuleShape2DSW);
            break;
        case SHAPE_CONVEX_POLYGON:
            shape = memnew(ConvexPolygonShape2DSW);
            break;
        case SHAPE_CONCAVE_POLYGON:
            shape = memnew(ConcavePolygonShape2DSW);
            break;
        case SHAPE_CUSTOM:
            // Custom shapes have no class to create. The function leaves here before anything is
            // registered, so there is nothing to undo.
            ERR_FAIL_V(RID());
    }
    // The owner issues the RID first, then the shape learns it, because area_get_shape and
    // body_get_shape answer with the shape's own copy. The entry in live_rids lets the destructor
    // find the shape if nobody frees it.
    const RID id = shape_owner.make(shape);
    shape->set_self(id);
    live_rids.insert(id);
    return id;
}

// The creators from here to concave_polygon_shape_create differ in the type they pass on and in
// nothing else.
RID Physics2DServerSW::line_shape_create() {
    return _shape_create(SHAPE_LINE);
}
RID Physics2DServerSW::ray_shape_create() {
    return _shape_create(SHAPE_RAY);
}
RID Physics2DServerSW::segment_shape_create() {
    return _shape_create(SHAPE_SEGMENT);
}
RID Physics2DServerSW::circle_shape_create() {
    return _shape_create(SHAPE_CIRCLE);
}
RID Physics2DServerSW::rectangle_shape_create() {
    return _shape_create(SHAPE_RECTANGLE);
}
RID Physics2DServerSW::capsule_shape_create() {
    return _shape_create(SHAPE_CAPSULE);
}
RID Physics2DServerSW::convex_polygon_shape_create() {
    return _shape_create(SHAPE_CONVEX_POLYGON);
}
RID Physics2DServerSW::concave_polygon_shape_create() {
    return _shape_create(SHAPE_CONCAVE_POLYGON);
}

void Physics2DServerSW::shape_set_data(RID p_shape, const Variant &p_data) {
    Shape2DSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND(!shape);
    // What p_data has to contain depends on the concrete shape; nothing is checked at this level.
    shape->set_data(p_data);
}

void Physics2DServerSW::shape_set_custom_solver_bias(RID p_shape, float p_bias) {
    Shape2DSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND(!shape);
    shape->set_custom_bias(p_bias);
}

Physics2DServer::ShapeType Physics2DServerSW::shape_get_type(RID p_shape) const {
    const Shape2DSW *shape = shape_owner.get(p_shape);
    // _shape_create never makes a SHAPE_CUSTOM, so this answer can be told apart from the type of
    // a real shape.
    ERR_FAIL_COND_V(!shape, SHAPE_CUSTOM);
    return shape->get_type();
}

Variant Physics2DServerSW::shape_get_data(RID p_shape) const {
    const Shape2DSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND_V(!shape, Variant());
    // A shape without data is reported as an error and answered with an empty Variant, the same as
    // an unknown RID.
    ERR_FAIL_COND_V(!shape->is_configured(), Variant());
    return shape->get_data();
}

float Physics2DServerSW::shape_get_custom_solver_bias(RID p_shape) const {
    const Shape2DSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND_V(!shape, 0);
    return shape->get_custom_bias();
}

// Collects contacts for shape_collide. Pair i sits at ptr[i * 2] and ptr[i * 2 + 1], so the buffer
// needs room for twice max vectors, while amount counts pairs.
void Physics2DServerSW::_shape_col_cbk(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata) {
    CollCbkData *cbk = static_cast<CollCbkData *>(p_userdata);
    // With no room at all, amount equals max from the start, and the replacement below would write
    // to slot 0 of an empty buffer.
    if (cbk->max == 0) {
        return;
    }
    if (cbk->amount == cbk->max) {
        // Full: the new pair replaces the closest kept pair when it is farther apart.
        real_t min_depth = 1e20;
        // min_depth starts very high so that the first kept pair takes its place.
        int min_depth_idx = 0;
        for (int i = 0; i < cbk->amount; i++) {
            // Squared distances order the pairs just as distances do and spare the square root.
            const real_t d = cbk->ptr[i * 2 + 0].distance_squared_to(cbk->ptr[i * 2 + 1]);
            if (d < min_depth) {
                min_depth = d;
                min_depth_idx = i;
            }
        }
        const real_t d = p_point_A.distance_squared_to(p_point_B);
        // With kept squared distances of 4, 1 and 9, a new pair of 2 replaces the second one,
        // while a new pair of 0.5 is dropped. A tie replaces the kept pair.
        if (d < min_depth) {
            return;
        }
        cbk->ptr[min_depth_idx * 2 + 0] = p_point_A;
        cbk->ptr[min_depth_idx * 2 + 1] = p_point_B;
        return;
    }
    cbk->ptr[cbk->amount * 2 + 0] = p_point_A;
    cbk->ptr[cbk->amount * 2 + 1] = p_point_B;
    cbk->amount++;
}

bool Physics2DServerSW::shape_collide(RID p_shape_A, const Transform2D &p_xform_A, const Vector2 &p_motion_A,
                                      RID p_shape_B, const Transform2D &p_xform_B, const Vector2 &p_motion_B,
                                      Vector2 *r_results, int p_result_max, int &r_result_count) {
    // Tests two shapes at given transforms, with no body or space involved. r_result_count is
    // written once both shapes have been found, so it means nothing after an unknown RID.
    Shape2DSW *shape_A = shape_owner.get(p_shape_A);
    ERR_FAIL_COND_V(!shape_A, false);
    Shape2DSW *shape_B = shape_owner.get(p_shape_B);
    ERR_FAIL_COND_V(!shape_B, false);

    // Without room for results the solver gets no callback and only answers whether the shapes
    // touch.
    if (p_result_max <= 0) {
        r_result_count = 0;
        return CollisionSolver2DSW::solve(shape_A, p_xform_A, p_motion_A, shape_B, p_xform_B, p_motion_B, nullptr,
                                          nullptr);
    }
    // The record lives on the stack for the length of this one call. r_results must hold two
    // vectors for each pair allowed by p_result_max.
    CollCbkData cbk;
    cbk.max = p_result_max;
    cbk.amount = 0;
    cbk.ptr = r_results;
    const bool res = CollisionSolver2DSW::solve(shape_A, p_xform_A, p_motion_A, shape_B, p_xform_B, p_motion_B,
                                                _shape_col_cbk, &cbk);
    // A count of pairs: with a count of 3, six vectors have been written.
    r_result_count = cbk.amount;
    return res;
}

// -- Spaces ------------------------------------------------------------------------------------------

RID Physics2DServerSW::space_create() {
    // A space always comes with an area of its own, the default area, which carries settings such
    // as gravity. The new space is not active, so step passes it over until space_set_active is
    // called.
    Space2DSW *space = memnew(Space2DSW);
    const RID id = space_owner.make(space);
    space->set_self(id);
    live_rids.insert(id);
    // area_create enters the area in live_rids under its own RID. Freeing the space frees this
    // area too.
    const RID area_id = area_create();
    Area2DSW *area = area_owner.get(area_id);
    ERR_FAIL_COND_V(!area, RID());
    space->set_default_area(area);
    area->set_space(space);
    // Ranks the default area below areas with a priority of 0 or more.
    area->set_priority(-1);
    return id;
}

void Physics2DServerSW::space_set_active(RID p_space, bool p_active) {
    Space2DSW *space = space_owner.get(p_space);
    ERR_FAIL_COND(!space);
    // Being active means being in this set, which step and flush_queries walk. A space taken out
    // keeps its objects but stands still and runs no callbacks.
    if (p_active) {
        active_spaces.insert(space);
    } else {
        active_spaces.erase(space);
    }
}

bool Physics2DServerSW::space_is_active(RID p_space) const {
    const Space2DSW *space = space_owner.get(p_space);
    ERR_FAIL_COND_V(!space, false);
    return active_spaces.has(space);
}

void Physics2DServerSW::space_set_param(RID p_space, SpaceParameter p_param, float p_value) {
    Space2DSW *space = space_owner.get(p_space);
    ERR_FAIL_COND(!space);
    space->set_param(p_param, p_value);
}

float Physics2DServerSW::space_get_param(RID p_space, SpaceParameter p_param) const {
    const Space2DSW *space = space_owner.get(p_space);
    ERR_FAIL_COND_V(!space, 0);
    return space->get_param(p_param);
}

Physics2DDirectSpaceState *Physics2DServerSW::space_get_direct_state(RID p_space) {
    Space2DSW *space = space_owner.get(p_space);
    ERR_FAIL_COND_V(!space, nullptr);
    // With a thread of its own, the server hands out the state only between sync and end_sync.
    // Without one, only the space's lock can refuse it. Callers must be ready for null in both
    // cases.
    ERR_FAIL_COND_V_MSG((using_threads && !doing_sync) || space->is_locked(), nullptr,
                        "Space state is inaccessible right now, wait for iteration or physics process notification.");
    return space->get_direct_state();
}

void Physics2DServerSW::space_set_debug_contacts(RID p_space, int p_max_contacts) {
    Space2DSW *space = space_owner.get(p_space);
    ERR_FAIL_COND(!space);
    space->set_debug_contacts(p_max_contacts);
}

Vector<Vector2> Physics2DServerSW::space_get_contacts(RID p_space) const {
    const Space2DSW *space = space_owner.get(p_space);
    ERR_FAIL_COND_V(!space, Vector<Vector2>());
    return space->get_debug_contacts();
}

int Physics2DServerSW::space_get_contact_count(RID p_space) const {
    const Space2DSW *space = space_owner.get(p_space);
    ERR_FAIL_COND_V(!space, 0);
    return space->get_debug_contact_count();
}

// -- Areas -------------------------------------------------------------------------------------------

RID Physics2DServerSW::area_create() {
    Area2DSW *area = memnew(Area2DSW);
    const RID rid = area_owner.make(area);
    area->set_self(rid);
    live_rids.insert(rid);
    return rid;
}

void Physics2DServerSW::area_set_space(RID p_area, RID p_space) {
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    // An empty RID means "leave the space". A valid RID that names no space is an error and
    // changes nothing.
    Space2DSW *space = nullptr;
    if (p_space.is_valid()) {
        space = space_owner.get(p_space);
        ERR_FAIL_COND(!space);
    }
    // Setting the same space again returns early, so the area's present overlaps survive.
    if (area->get_space() == space) {
        return;
    }
    // The overlaps belong to the old space and must be gone before the area moves. Areas have no
    // joints to keep, so everything can be cleared, unlike in body_set_space.
    area->clear_constraints();
    area->set_space(space);
}

RID Physics2DServerSW::area_get_space(RID p_area) const {
    const Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND_V(!area, RID());
    const Space2DSW *space = area->get_space();
    // An area outside all spaces gives an empty RID, the same answer as an unknown area but
    // without the error.
    return space ? space->get_self() : RID();
}

void Physics2DServerSW::area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) {
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_space_override_mode(p_mode);
}

Physics2DServer::AreaSpaceOverrideMode Physics2DServerSW::area_get_space_override_mode(RID p_area) const {
    const Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND_V(!area, AREA_SPACE_OVERRIDE_DISABLED);
    return area->get_space_override_mode();
}

void Physics2DServerSW::area_add_shape(RID p_area, RID p_shape, const Transform2D &p_transform, bool p_disabled) {
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    Shape2DSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND(!shape);
    area->add_shape(shape, p_transform, p_disabled);
}

void Physics2DServerSW::area_set_shape(RID p_area, int p_shape_idx, RID p_shape) {
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    Shape2DSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND(!shape);
    // Checked before the slot is touched, so the old shape stays in place when the new one has no
    // data.
    ERR_FAIL_COND(!shape->is_configured());
    area->set_shape(p_shape_idx, shape);
}

void Physics2DServerSW::area_set_shape_transform(RID p_area, int p_shape_idx, const Transform2D &p_transform) {
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_shape_transform(p_shape_idx, p_transform);
}

int Physics2DServerSW::area_get_shape_count(RID p_area) const {
    const Area2DSW *area = area_owner.get(p_area);
    // -1 tells an unknown area from one that has no shapes.
    ERR_FAIL_COND_V(!area, -1);
    return area->get_shape_count();
}

RID Physics2DServerSW::area_get_shape(RID p_area, int p_shape_idx) const {
    const Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND_V(!area, RID());
    // The index is checked here because the result of get_shape is dereferenced straight away.
    ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), RID());
    return area->get_shape(p_shape_idx)->get_self();
}

Transform2D Physics2DServerSW::area_get_shape_transform(RID p_area, int p_shape_idx) const {
    const Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND_V(!area, Transform2D());
    ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), Transform2D());
    return area->get_shape_transform(p_shape_idx);
}

void Physics2DServerSW::area_remove_shape(RID p_area, int p_shape_idx) {
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->remove_shape(p_shape_idx);
}

void Physics2DServerSW::area_clear_shapes(RID p_area) {
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    // Slot 0 is removed until the count reaches zero, so no index can be thrown off by the
    // removals.
    while (area->get_shape_count()) {
        area->remove_shape(0);
    }
}

void Physics2DServerSW::area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) {
    // flush_queries sets this flag while it runs callbacks. The call is refused, not stored for
    // later, so a callback has to defer it itself.
    ERR_FAIL_COND_MSG(flushing_queries, "Can't change this state while flushing queries. Use call_deferred() or "
                                        "set_deferred() to change monitoring state instead.");
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    ERR_FAIL_INDEX(p_shape_idx, area->get_shape_count());
    area->set_shape_as_disabled(p_shape_idx, p_disabled);
}

void Physics2DServerSW::area_attach_object_instance_id(RID p_area, ObjectID p_id) {
    // A space's RID is exchanged for that of its default area, so the id can be attached through
    // the space.
    if (space_owner.owns(p_area)) {
        p_area = space_owner.get(p_area)->get_default_area()->get_self();
    }
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_instance_id(p_id);
}

ObjectID Physics2DServerSW::area_get_object_instance_id(RID p_area) const {
    if (space_owner.owns(p_area)) {
        p_area = space_owner.get(p_area)->get_default_area()->get_self();
    }
    const Area2DSW *area = area_owner.get(p_area);
    // 0 is returned for an unknown area, so a caller cannot rely on the value alone to tell that
    // case from an id of 0.
    ERR_FAIL_COND_V(!area, 0);
    return area->get_instance_id();
}

void Physics2DServerSW::area_attach_canvas_instance_id(RID p_area, ObjectID p_id) {
    if (space_owner.owns(p_area)) {
        p_area = space_owner.get(p_area)->get_default_area()->get_self();
    }
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_canvas_instance_id(p_id);
}

ObjectID Physics2DServerSW::area_get_canvas_instance_id(RID p_area) const {
    if (space_owner.owns(p_area)) {
        p_area = space_owner.get(p_area)->get_default_area()->get_self();
    }
    const Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND_V(!area, 0);
    return area->get_canvas_instance_id();
}

void Physics2DServerSW::area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) {
    // A space's RID names its default area: that is how a space's gravity is set.
    if (space_owner.owns(p_area)) {
        p_area = space_owner.get(p_area)->get_default_area()->get_self();
    }
    // From here on a space's RID and an area's RID are treated alike, because p_area has been
    // exchanged above.
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_param(p_param, p_value);
}

void Physics2DServerSW::area_set_transform(RID p_area, const Transform2D &p_transform) {
    // No exchange takes place here as in area_set_param: the transform can only be set through the
    // area's own RID.
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_transform(p_transform);
}

Variant Physics2DServerSW::area_get_param(RID p_area, AreaParameter p_param) const {
    // Reads through the same exchange as area_set_param, so a value set with a space's RID can be
    // read back with that RID.
    if (space_owner.owns(p_area)) {
        p_area = space_owner.get(p_area)->get_default_area()->get_self();
    }
    const Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND_V(!area, Variant());
    return area->get_param(p_param);
}

Transform2D Physics2DServerSW::area_get_transform(RID p_area) const {
    const Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND_V(!area, Transform2D());
    return area->get_transform();
}

void Physics2DServerSW::area_set_pickable(RID p_area, bool p_pickable) {
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_pickable(p_pickable);
}

void Physics2DServerSW::area_set_monitorable(RID p_area, bool p_monitorable) {
    // Monitoring must not change under the callbacks that report it, so this is refused during a
    // flush just like disabling a shape.
    ERR_FAIL_COND_MSG(flushing_queries, "Can't change this state while flushing queries. Use call_deferred() or "
                                        "set_deferred() to change monitoring state instead.");
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_monitorable(p_monitorable);
}

void Physics2DServerSW::area_set_collision_mask(RID p_area, uint32_t p_mask) {
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_collision_mask(p_mask);
}

void Physics2DServerSW::area_set_collision_layer(RID p_area, uint32_t p_layer) {
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_collision_layer(p_layer);
}

void Physics2DServerSW::area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    // The receiver is kept as an instance id and not as a pointer, so deleting the object leaves
    // no dangling pointer here. A null receiver is stored as id 0.
    area->set_monitor_callback(p_receiver ? p_receiver->get_instance_id() : 0, p_method);
}

void Physics2DServerSW::area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
    Area2DSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    // Kept apart from the callback of area_set_monitor_callback, with the receiver stored in the
    // same way.
    area->set_area_monitor_callback(p_receiver ? p_receiver->get_instance_id() : 0, p_method);
}

// -- Bodies ------------------------------------------------------------------------------------------

RID Physics2DServerSW::body_create() {
    // The body is registered but put in no space by this call; body_set_space does that. The order
    // is that of the shapes: RID first, then the body's own copy, then live_rids.
    Body2DSW *body = memnew(Body2DSW);
    const RID rid = body_owner.make(body);
    body->set_self(rid);
    live_rids.insert(rid);
    return rid;
}

void Physics2DServerSW::body_set_space(RID p_body, RID p_space) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    // As with areas, an empty RID takes the body out of its space, and _free_now uses that when it
    // frees a body.
    Space2DSW *space = nullptr;
    if (p_space.is_valid()) {
        space = space_owner.get(p_space);
        ERR_FAIL_COND(!space);
    }
    // Returning early keeps the body's contacts when nothing changes.
    if (body->get_space() == space) {
        return;
    }
    // Contacts and area overlaps belong to the old space and go with it; joints stay with their
    // bodies, so the body's own free still finds (and frees) them.
    LocalVector<Constraint2DSW *> others;
    // links refers to the body's live map, which remove_constraint alters. The constraints to drop
    // are therefore gathered first and removed in a second loop.
    const Body2DSW::ConstraintMap &links = body->get_constraint_map();
    for (uint32_t i = 0; i < links.size(); i++) {
        // A constraint counts as a joint when joint_owner knows its RID, which _joint_make gave
        // it.
        if (!joint_owner.owns(links[i].constraint->get_self())) {
            others.push_back(links[i].constraint);
        }
    }
    for (uint32_t i = 0; i < others.size(); i++) {
        body->remove_constraint(others[i]);
    }
    // The body changes space once its old contacts are gone, so none of them connects it to
    // objects of a space it has left.
    body->set_space(space);
}

RID Physics2DServerSW::body_get_space(RID p_body) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, RID());
    const Space2DSW *space = body->get_space();
    return space ? space->get_self() : RID();
}

void Physics2DServerSW::body_set_mode(RID p_body, BodyMode p_mode) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_mode(p_mode);
}

Physics2DServer::BodyMode Physics2DServerSW::body_get_mode(RID p_body) const {
    const Body2DSW *body = body_owner.get(p_body);
    // An unknown body is reported and answered as static.
    ERR_FAIL_COND_V(!body, BODY_MODE_STATIC);
    return body->get_mode();
}

void Physics2DServerSW::body_add_shape(RID p_body, RID p_shape, const Transform2D &p_transform, bool p_disabled) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    Shape2DSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND(!shape);
    body->add_shape(shape, p_transform, p_disabled);
}

void Physics2DServerSW::body_set_shape(RID p_body, int p_shape_idx, RID p_shape) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    Shape2DSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND(!shape);
    // The same rule as for areas: a shape without data never replaces the one in the slot.
    ERR_FAIL_COND(!shape->is_configured());
    body->set_shape(p_shape_idx, shape);
}

void Physics2DServerSW::body_set_shape_transform(RID p_body, int p_shape_idx, const Transform2D &p_transform) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_shape_transform(p_shape_idx, p_transform);
}

void Physics2DServerSW::body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_shape_metadata(p_shape_idx, p_metadata);
}

int Physics2DServerSW::body_get_shape_count(RID p_body) const {
    const Body2DSW *body = body_owner.get(p_body);
    // -1 for an unknown body, so 0 can mean a body that really has no shapes.
    ERR_FAIL_COND_V(!body, -1);
    return body->get_shape_count();
}

RID Physics2DServerSW::body_get_shape(RID p_body, int p_shape_idx) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, RID());
    // Guards the dereference below; an index out of range gives an empty RID.
    ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), RID());
    return body->get_shape(p_shape_idx)->get_self();
}

Transform2D Physics2DServerSW::body_get_shape_transform(RID p_body, int p_shape_idx) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, Transform2D());
    ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), Transform2D());
    return body->get_shape_transform(p_shape_idx);
}

Variant Physics2DServerSW::body_get_shape_metadata(RID p_body, int p_shape_idx) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, Variant());
    ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), Variant());
    return body->get_shape_metadata(p_shape_idx);
}

void Physics2DServerSW::body_remove_shape(RID p_body, int p_shape_idx) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->remove_shape(p_shape_idx);
}

void Physics2DServerSW::body_clear_shapes(RID p_body) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    while (body->get_shape_count()) {
        body->remove_shape(0);
    }
}

void Physics2DServerSW::body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) {
    // Refused during a flush for the same reason as for areas; the callback has to defer the
    // change.
    ERR_FAIL_COND_MSG(flushing_queries, "Can't change this state while flushing queries. Use call_deferred() or "
                                        "set_deferred() to change monitoring state instead.");
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
    body->set_shape_as_disabled(p_shape_idx, p_disabled);
}

void Physics2DServerSW::body_set_shape_as_one_way_collision(RID p_body, int p_shape_idx, bool p_enable,
                                                            float p_margin) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    // A bad index is reported here and nothing is passed on to the body.
    ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
    body->set_shape_as_one_way_collision(p_shape_idx, p_enable, p_margin);
}

void Physics2DServerSW::body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_continuous_collision_detection_mode(p_mode);
}

Physics2DServer::CCDMode Physics2DServerSW::body_get_continuous_collision_detection_mode(RID p_body) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, CCD_MODE_DISABLED);
    return body->get_continuous_collision_detection_mode();
}

void Physics2DServerSW::body_attach_object_instance_id(RID p_body, ObjectID p_id) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_instance_id(p_id);
}

ObjectID Physics2DServerSW::body_get_object_instance_id(RID p_body) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, 0);
    return body->get_instance_id();
}

void Physics2DServerSW::body_attach_canvas_instance_id(RID p_body, ObjectID p_id) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_canvas_instance_id(p_id);
}

ObjectID Physics2DServerSW::body_get_canvas_instance_id(RID p_body) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, 0);
    return body->get_canvas_instance_id();
}

void Physics2DServerSW::body_set_collision_layer(RID p_body, uint32_t p_layer) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_collision_layer(p_layer);
}

uint32_t Physics2DServerSW::body_get_collision_layer(RID p_body) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, 0);
    return body->get_collision_layer();
}

void Physics2DServerSW::body_set_collision_mask(RID p_body, uint32_t p_mask) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_collision_mask(p_mask);
}

uint32_t Physics2DServerSW::body_get_collision_mask(RID p_body) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, 0);
    return body->get_collision_mask();
}

void Physics2DServerSW::body_set_param(RID p_body, BodyParameter p_param, float p_value) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_param(p_param, p_value);
}

float Physics2DServerSW::body_get_param(RID p_body, BodyParameter p_param) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, 0);
    return body->get_param(p_param);
}

void Physics2DServerSW::body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_state(p_state, p_variant);
}

Variant Physics2DServerSW::body_get_state(RID p_body, BodyState p_state) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, Variant());
    return body->get_state(p_state);
}

void Physics2DServerSW::body_set_applied_force(RID p_body, const Vector2 &p_force) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    // The force is stored first and the body woken afterwards, because a sleeping body would not
    // respond to it. Setting a force of zero wakes the body too.
    body->set_applied_force(p_force);
    body->wakeup();
}

Vector2 Physics2DServerSW::body_get_applied_force(RID p_body) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, Vector2());
    return body->get_applied_force();
}

void Physics2DServerSW::body_set_applied_torque(RID p_body, float p_torque) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_applied_torque(p_torque);
    // The setters and adders of forces and torques and the impulse calls all end by waking the
    // body.
    body->wakeup();
}

float Physics2DServerSW::body_get_applied_torque(RID p_body) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, 0);
    return body->get_applied_torque();
}

void Physics2DServerSW::body_add_central_force(RID p_body, const Vector2 &p_force) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    // A central force has no offset, so it does not turn the body; body_add_force is the one that
    // takes an offset.
    body->add_central_force(p_force);
    body->wakeup();
}

void Physics2DServerSW::body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->add_force(p_offset, p_force);
    body->wakeup();
}

void Physics2DServerSW::body_add_torque(RID p_body, float p_torque) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->add_torque(p_torque);
    body->wakeup();
}

void Physics2DServerSW::body_apply_central_impulse(RID p_body, const Vector2 &p_impulse) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    // An impulse changes the velocity at once, while a force works over the time of the step.
    body->apply_central_impulse(p_impulse);
    body->wakeup();
}

void Physics2DServerSW::body_apply_torque_impulse(RID p_body, float p_torque) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->apply_torque_impulse(p_torque);
    body->wakeup();
}

void Physics2DServerSW::body_apply_impulse(RID p_body, const Vector2 &p_offset, const Vector2 &p_impulse) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    // p_offset has the same meaning as the arms that the joints pass to apply_impulse: measured
    // from the body's origin, in world axes.
    body->apply_impulse(p_offset, p_impulse);
    body->wakeup();
}

void Physics2DServerSW::body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    // Replaces the part of the velocity that lies along p_axis_velocity and keeps the rest. With v
    // = (3, 4) and p_axis_velocity = (10, 0) the part (3, 0) is taken out and (10, 0) put in,
    // giving (10, 4). A zero p_axis_velocity has no direction, so v stays as it is, though the
    // body still wakes.
    Vector2 v = body->get_linear_velocity();
    const Vector2 axis = p_axis_velocity.normalized();
    v -= axis * axis.dot(v);
    v += p_axis_velocity;
    body->set_linear_velocity(v);
    body->wakeup();
}

void Physics2DServerSW::body_add_collision_exception(RID p_body, RID p_body_b) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    // Only p_body's own list gets the entry. joint_disable_collisions_between_bodies calls this
    // twice to cover both directions.
    body->add_exception(p_body_b);
    body->wakeup();
}

void Physics2DServerSW::body_remove_collision_exception(RID p_body, RID p_body_b) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->remove_exception(p_body_b);
    // Bodies that rest against each other may start to collide again or stop doing so, so the body
    // is woken to take note.
    body->wakeup();
}

void Physics2DServerSW::body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    // The exceptions are appended to p_exceptions; what the list already holds stays in it.
    for (const Set<RID>::Element *E = body->get_exceptions().front(); E; E = E->next()) {
        p_exceptions->push_back(E->get());
    }
}

void Physics2DServerSW::body_set_contacts_reported_depth_threshold(RID p_body, float) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
}

float Physics2DServerSW::body_get_contacts_reported_depth_threshold(RID p_body) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, 0);
    return 0;
}

void Physics2DServerSW::body_set_omit_force_integration(RID p_body, bool p_omit) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_omit_force_integration(p_omit);
}

bool Physics2DServerSW::body_is_omitting_force_integration(RID p_body) const {
    const Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, false);
    return body->get_omit_force_integration();
}

void Physics2DServerSW::body_set_max_contacts_reported(RID p_body, int p_contacts) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_max_contacts_reported(p_contacts);
}

int Physics2DServerSW::body_get_max_contacts_reported(RID p_body) const {
    const Body2DSW *body = body_owner.get(p_body);
    // -1 marks an unknown body, as 0 is a valid limit.
    ERR_FAIL_COND_V(!body, -1);
    return body->get_max_contacts_reported();
}

void Physics2DServerSW::body_set_force_integration_callback(RID p_body, Object *p_receiver,
                                                            const StringName &p_method, const Variant &p_udata) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    // Stored by instance id like the area callbacks. flush_queries is where the call is made, not
    // step.
    body->set_force_integration_callback(p_receiver ? p_receiver->get_instance_id() : 0, p_method, p_udata);
}

bool Physics2DServerSW::body_collide_shape(RID p_body, int p_body_shape, RID p_shape,
                                           const Transform2D &p_shape_xform, const Vector2 &p_motion,
                                           Vector2 *r_results, int p_result_max, int &r_result_count) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, false);
    ERR_FAIL_INDEX_V(p_body_shape, body->get_shape_count(), false);
    // Places the body's shape in the world by applying the shape's transform first and the body's
    // second, then leaves the work to shape_collide. Only the other shape moves, by p_motion. In
    // each result pair the first point belongs to the body's shape.
    return shape_collide(body->get_shape(p_body_shape)->get_self(),
                         body->get_transform() * body->get_shape_transform(p_body_shape), Vector2(), p_shape,
                         p_shape_xform, p_motion, r_results, p_result_max, r_result_count);
}

void Physics2DServerSW::body_set_pickable(RID p_body, bool p_pickable) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_pickable(p_pickable);
}

bool Physics2DServerSW::body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion,
                                         bool p_infinite_inertia, float p_margin, MotionResult *r_result,
                                         bool p_exclude_raycast_shapes, const Set<RID> &p_exclude) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, false);
    // The test runs against the other objects of the body's space, so a body without one is
    // refused, and so is a locked space. These checks must come before the call below, which uses
    // the space's pointer.
    ERR_FAIL_COND_V(!body->get_space(), false);
    ERR_FAIL_COND_V(body->get_space()->is_locked(), false);
    // The same rule as for the direct state: with its own thread the server answers only between
    // sync and end_sync.
    ERR_FAIL_COND_V_MSG(using_threads && !doing_sync, false,
                        "Space state is inaccessible right now, wait for iteration or physics process notification.");
    return body->get_space()->test_body_motion(body, p_from, p_motion, p_infinite_inertia, p_margin, r_result,
                                               p_exclude_raycast_shapes, p_exclude);
}

int Physics2DServerSW::body_test_ray_separation(RID p_body, const Transform2D &p_transform, bool p_infinite_inertia,
                                                Vector2 &r_recover_motion, SeparationResult *r_results,
                                                int p_result_max, float p_margin) {
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, 0);
    // The same conditions as in body_test_motion. Here a refusal returns 0, which reads as no
    // separations found, and r_recover_motion is not written.
    ERR_FAIL_COND_V(!body->get_space(), 0);
    ERR_FAIL_COND_V(body->get_space()->is_locked(), 0);
    ERR_FAIL_COND_V_MSG(using_threads && !doing_sync, 0,
                        "Space state is inaccessible right now, wait for iteration or physics process notification.");
    return body->get_space()->test_body_ray_separation(body, p_transform, p_infinite_inertia, r_recover_motion,
                                                       r_results, p_result_max, p_margin);
}

Physics2DDirectBodyState *Physics2DServerSW::body_get_direct_state(RID p_body) {
    // The thread check comes before the lookup, so outside the sync window the owner and the body
    // are not read at all.
    ERR_FAIL_COND_V_MSG((using_threads && !doing_sync), nullptr,
                        "Body state is inaccessible right now, wait for iteration or physics process notification.");
    Body2DSW *body = body_owner.get(p_body);
    ERR_FAIL_COND_V(!body, nullptr);
    // A body in no space has no lock to respect, so its state is available.
    ERR_FAIL_COND_V_MSG(body->get_space() && body->get_space()->is_locked(), nullptr,
                        "Body state is inaccessible right now, wait for iteration or physics process notification.");
    return body->get_direct_state();
}

// -- Joints ------------------------------------------------------------------------------------------

void Physics2DServerSW::joint_set_param(RID p_joint, JointParam p_param, float p_value) {
    Joint2DSW *joint = joint_owner.get(p_joint);
    ERR_FAIL_COND(!joint);
    // The values are stored only; the joint reads them in its next setup. A bias of 0 returns the
    // choice to the space of body A, and the spring reads none of the three.
    switch (p_param) {
        case JOINT_PARAM_BIAS:
            joint->set_bias(p_value);
            break;
        case JOINT_PARAM_MAX_BIAS:
            joint->set_max_bias(p_value);
            break;
        case JOINT_PARAM_MAX_FORCE:
            joint->set_max_force(p_value);
            break;
    }
}

float Physics2DServerSW::joint_get_param(RID p_joint, JointParam p_param) const {
    const Joint2DSW *joint = joint_owner.get(p_joint);
    // -1 for an unknown joint.
    ERR_FAIL_COND_V(!joint, -1);
    switch (p_param) {
        case JOINT_PARAM_BIAS:
            return joint->get_bias();
        case JOINT_PARAM_MAX_BIAS:
            return joint->get_max_bias();
        case JOINT_PARAM_MAX_FORCE:
            return joint->get_max_force();
    }
    return 0;
}

void Physics2DServerSW::joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) {
    Joint2DSW *joint = joint_owner.get(p_joint);
    ERR_FAIL_COND(!joint);
    // The flag on the joint only records the wish. What keeps the bodies apart is the pair of
    // exceptions below.
    joint->disable_collisions_between_bodies(p_disable);
    // A pin held to the world has one body, so there is no pair to exempt and body B would be
    // null.
    if (joint->get_body_count() != 2) {
        return;
    }
    const RID a = joint->get_body_a()->get_self();
    const RID b = joint->get_body_b()->get_self();
    // Each body keeps its own list, so the exception is entered, or removed, in both directions.
    if (p_disable) {
        body_add_collision_exception(a, b);
        body_add_collision_exception(b, a);
    } else {
        body_remove_collision_exception(a, b);
        body_remove_collision_exception(b, a);
    }
}

bool Physics2DServerSW::joint_is_disabled_collisions_between_bodies(RID p_joint) const {
    const Joint2DSW *joint = joint_owner.get(p_joint);
    // An unknown joint is answered with true, which is also the value a new constraint starts
    // with.
    ERR_FAIL_COND_V(!joint, true);
    return joint->is_disabled_collisions_between_bodies();
}

RID Physics2DServerSW::_joint_make(Joint2DSW *p_joint) {
    // Common end of the three creators. The RID set here is more than a label: body_set_space and
    // _free_joints_of use it to tell joints from contacts in a body's constraint map.
    const RID id = joint_owner.make(p_joint);
    p_joint->set_self(id);
    live_rids.insert(id);
    return id;
}

RID Physics2DServerSW::pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b) {
    // Body A is required because the pin's space, and with it the default bias, is taken from A.
    Body2DSW *A = body_owner.get(p_body_a);
    ERR_FAIL_COND_V(!A, RID());
    // Any other second RID pins A to the world point.
    Body2DSW *B = body_owner.get(p_body_b);
    return _joint_make(memnew(PinJoint2DSW(p_anchor, A, B)));
}

RID Physics2DServerSW::groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2,
                                           const Vector2 &p_b_anchor, RID p_body_a, RID p_body_b) {
    // Both bodies are required: the groove is fixed to A and the anchor that slides in it to B.
    // They are checked before the joint is made, since its constructor uses both without a test.
    Body2DSW *A = body_owner.get(p_body_a);
    ERR_FAIL_COND_V(!A, RID());
    Body2DSW *B = body_owner.get(p_body_b);
    ERR_FAIL_COND_V(!B, RID());
    // A groove of one point has no direction: its normal would be (0, 0) and the solver divides by it.
    ERR_FAIL_COND_V(p_a_groove1 == p_a_groove2, RID());
    return _joint_make(memnew(GrooveJoint2DSW(p_a_groove1, p_a_groove2, p_b_anchor, A, B)));
}

RID Physics2DServerSW::damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a,
                                                  RID p_body_b) {
    Body2DSW *A = body_owner.get(p_body_a);
    ERR_FAIL_COND_V(!A, RID());
    Body2DSW *B = body_owner.get(p_body_b);
    ERR_FAIL_COND_V(!B, RID());
    // Anchors at the same point are accepted, unlike the ends of a groove. The rest length is then
    // 0, and setup leaves the axis at zero while the anchors coincide.
    return _joint_make(memnew(DampedSpringJoint2DSW(p_anchor_a, p_anchor_b, A, B)));
}

void Physics2DServerSW::pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) {
    Joint2DSW *j = joint_owner.get(p_joint);
    ERR_FAIL_COND(!j);
    // The cast below checks nothing itself, so the type must be compared first. A groove or a
    // spring passed here is reported and left unchanged.
    ERR_FAIL_COND(j->get_type() != JOINT_PIN);
    static_cast<PinJoint2DSW *>(j)->set_param(p_param, p_value);
}

float Physics2DServerSW::pin_joint_get_param(RID p_joint, PinJointParam p_param) const {
    const Joint2DSW *j = joint_owner.get(p_joint);
    ERR_FAIL_COND_V(!j, 0);
    ERR_FAIL_COND_V(j->get_type() != JOINT_PIN, 0);
    return static_cast<const PinJoint2DSW *>(j)->get_param(p_param);
}

void Physics2DServerSW::damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, float p_value) {
    Joint2DSW *j = joint_owner.get(p_joint);
    ERR_FAIL_COND(!j);
    // Guards the cast in the same way; only damped springs have these parameters.
    ERR_FAIL_COND(j->get_type() != JOINT_DAMPED_SPRING);
    static_cast<DampedSpringJoint2DSW *>(j)->set_param(p_param, p_value);
}

float Physics2DServerSW::damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const {
    const Joint2DSW *j = joint_owner.get(p_joint);
    ERR_FAIL_COND_V(!j, 0);
    // For another kind of joint the answer is 0 along with an error.
    ERR_FAIL_COND_V(j->get_type() != JOINT_DAMPED_SPRING, 0);
    return static_cast<const DampedSpringJoint2DSW *>(j)->get_param(p_param);
}

Physics2DServer::JointType Physics2DServerSW::joint_get_type(RID p_joint) const {
    const Joint2DSW *joint = joint_owner.get(p_joint);
    // An unknown RID is answered with JOINT_PIN, so this answer alone does not show that the joint
    // exists.
    ERR_FAIL_COND_V(!joint, JOINT_PIN);
    return joint->get_type();
}

void Physics2DServerSW::_free_joints_of(Body2DSW *p_body) {
    // Each joint leaves the body's map as it goes, so the RIDs are taken first.
    LocalVector<RID> joints;
    const Body2DSW::ConstraintMap &links = p_body->get_constraint_map();
    for (uint32_t i = 0; i < links.size(); i++) {
        const RID rid = links[i].constraint->get_self();
        // The map also holds contacts and overlaps, which joint_owner does not know. They are left
        // for body_set_space.
        if (joint_owner.owns(rid)) {
            joints.push_back(rid);
        }
    }
    for (uint32_t i = 0; i < joints.size(); i++) {
        // Deleting a joint also takes it out of its other body's map, so that body needs no visit
        // here.
        _free_now(joints[i]);
    }
}

// -- Lifecycle ---------------------------------------------------------------------------------------

void Physics2DServerSW::free(RID p_rid) {
    // Only RIDs that exist are put off. An unknown one goes straight to _free_now, which reports
    // it at once and not at the end of the flush.
    if (flushing_queries && (shape_owner.owns(p_rid) || body_owner.owns(p_rid) || area_owner.owns(p_rid) ||
                             space_owner.owns(p_rid) || joint_owner.owns(p_rid))) {
        // A callback may free what the flush is still walking: the object goes when the flush ends.
        pending_frees.push_back(p_rid);
        return;
    }
    _free_now(p_rid);
}

void Physics2DServerSW::_free_now(RID p_rid) {
    // The kind of object is found by asking the owners in turn. Each branch cuts the object's
    // links, drops its RID from live_rids and then has the owner free it.
    if (Shape2DSW *shape = shape_owner.get(p_rid)) {
        // Every owner lets go first, so none keeps a pointer to the freed shape.
        while (shape->get_owners().size()) {
            // The first owner is read afresh in every round, because remove_shape changes the map
            // being emptied.
            ShapeOwner2DSW *so = shape->get_owners().front()->key();
            so->remove_shape(shape);
        }
        live_rids.erase(p_rid);
        (void)shape_owner.free(p_rid);
        return;
    }
    // A joint needs no preparation here: its destructor takes it out of the constraint maps of its
    // bodies.
    if (joint_owner.owns(p_rid)) {
        live_rids.erase(p_rid);
        (void)joint_owner.free(p_rid);
        return;
    }
    if (Body2DSW *body = body_owner.get(p_rid)) {
        // Its joints go first: they point at the body.
        _free_joints_of(body);
        // With the joints gone, this removes the contacts and overlaps that are left and takes the
        // body out of its space.
        body_set_space(p_rid, RID());
        // A shape keeps a list of its owners. Removing the shapes takes the body off those lists,
        // which a later free of a shape walks through.
        while (body->get_shape_count()) {
            body->remove_shape(0);
        }
        live_rids.erase(p_rid);
        (void)body_owner.free(p_rid);
        return;
    }
    if (Area2DSW *area = area_owner.get(p_rid)) {
        // The area leaves its space and then its shapes, so neither still refers to it when it is
        // freed.
        area->set_space(nullptr);
        while (area->get_shape_count()) {
            area->remove_shape(0);
        }
        live_rids.erase(p_rid);
        (void)area_owner.free(p_rid);
        return;
    }
    if (Space2DSW *space = space_owner.get(p_rid)) {
        // Bodies and areas outlive their space: they are only moved out of it and keep their RIDs.
        // Each set_space(nullptr) shortens the set, so the front is read again every round.
        while (space->get_objects().size()) {
            CollisionObject2DSW *co = space->get_objects().front()->get();
            co->set_space(nullptr);
        }
        // step and flush_queries walk the active set by pointer, so the space must leave it before
        // it is freed.
        active_spaces.erase(space);
        // The default area goes with its space. Its RID is reached through the space, so this has
        // to happen while the space still exists.
        _free_now(space->get_default_area()->get_self());
        live_rids.erase(p_rid);
        (void)space_owner.free(p_rid);
        return;
    }
    ERR_FAIL_MSG("Invalid ID.");
}

void Physics2DServerSW::set_active(bool p_active) {
    // While this is false, step and flush_queries return at once; objects can still be created,
    // changed and freed.
    active = p_active;
}

void Physics2DServerSW::init() {
    doing_sync = false;
    // The number of solver passes per step, handed to the stepper for every space.
    iterations = 8;
    // A second init keeps the existing stepper instead of leaking it.
    if (!stepper) {
        stepper = memnew(Step2DSW);
    }
}

void Physics2DServerSW::step(float p_step) {
    // Before init or after finish there is no solver: nothing to step with.
    if (!active || !stepper) {
        return;
    }
    // The totals are built in locals and stored after the last space. Two spaces with 3 and 2
    // islands give 5. A step that returns early leaves the figures of the step before.
    int islands = 0, objects = 0, pairs = 0;
    for (const Set<const Space2DSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
        // The set holds const pointers, while stepping changes the space.
        Space2DSW *space = const_cast<Space2DSW *>(E->get());
        stepper->step(space, p_step, iterations);
        islands += space->get_island_count();
        objects += space->get_active_objects();
        pairs += space->get_collision_pairs();
    }
    island_count = islands;
    active_objects = objects;
    collision_pairs = pairs;
}

void Physics2DServerSW::sync() {
    // Opens the checks in the direct state and motion test calls until end_sync closes them. It
    // makes no difference when the server has no thread of its own.
    doing_sync = true;
}

void Physics2DServerSW::flush_queries() {
    if (!active) {
        return;
    }
    // While this is set, free puts off its work, and calls that disable shapes or change whether
    // an area can be monitored are refused.
    flushing_queries = true;

    // The set is copied and each space looked up again: a callback may deactivate one.
    Vector<const Space2DSW *> spaces;
    for (const Set<const Space2DSW *>::Element *E = active_spaces.front(); E; E = E->next()) {
        spaces.push_back(E->get());
    }
    for (int i = 0; i < spaces.size(); i++) {
        Space2DSW *space = const_cast<Space2DSW *>(spaces[i]);
        // A space freed by a callback is still in memory, because free waits for the end of the
        // flush. Only a deactivated one is skipped here.
        if (!active_spaces.has(space)) {
            continue;
        }
        SelfList<Body2DSW>::List &state_query_list = space->state_query_bodies();
        // Each body is taken off the list before its callback runs, and the head is read again
        // afterwards. A callback can therefore change the list without upsetting the loop.
        while (state_query_list.first()) {
            Body2DSW *b = state_query_list.first()->self();
            state_query_list.remove(state_query_list.first());
            b->call_force_integration();
        }
        // Areas follow once the bodies of this space are done, and are taken off their list in the
        // same way.
        SelfList<Area2DSW>::List &monitor_query_list = space->monitor_query_areas();
        while (monitor_query_list.first()) {
            Area2DSW *a = monitor_query_list.first()->self();
            monitor_query_list.remove(monitor_query_list.first());
            a->call_queries();
        }
    }
    // Cleared before the waiting frees are carried out, so the server is out of its flushing state
    // when they run.
    flushing_queries = false;

    // What the callbacks freed goes now, in the order they freed it.
    LocalVector<RID> frees;
    // The swap empties pending_frees, so the list being worked through is a separate one.
    SWAP(frees, pending_frees);
    for (uint32_t i = 0; i < frees.size(); i++) {
        // An RID may be listed twice, or may have gone along with another. If a callback frees a
        // body and then its joint, freeing the body takes the joint too, and the joint's own entry
        // is passed over without an error.
        if (shape_owner.owns(frees[i]) || body_owner.owns(frees[i]) || area_owner.owns(frees[i]) ||
            space_owner.owns(frees[i]) || joint_owner.owns(frees[i])) {
            _free_now(frees[i]);
        }
    }
}

void Physics2DServerSW::end_sync() {
    doing_sync = false;
}

void Physics2DServerSW::finish() {
    // Calling finish twice does no harm, and step does nothing from here on. Spaces, bodies and
    // shapes stay until they are freed or the server is destroyed.
    if (stepper) {
        memdelete(stepper);
        stepper = nullptr;
    }
}

int Physics2DServerSW::get_process_info(ProcessInfo p_info) {
    // These are the totals of the last completed step, not live counts.
    switch (p_info) {
        case INFO_ACTIVE_OBJECTS:
            return active_objects;
        case INFO_COLLISION_PAIRS:
            return collision_pairs;
        case INFO_ISLAND_COUNT:
            return island_count;
    }
    return 0;
}

Physics2DServer *Physics2DServerSW::create_func() {
    return memnew(Physics2DServerSW);
}

Physics2DServerSW::Physics2DServerSW() {
    // The newest server takes over this pointer.
    singletonsw = this;
    const bool use_bvh = GLOBAL_DEF("physics/2d/use_bvh", true);
    // Chosen in the constructor, before this server can create a space. The tree is used unless
    // the setting says otherwise.
    BroadPhase2DSW::create_func = use_bvh ? BroadPhase2DBVH::_create : BroadPhase2DHashGrid::create_instance;
    // Registers the settings with their defaults whichever broad phase was chosen, so they exist
    // in the project settings in both cases.
    GLOBAL_DEF("physics/2d/bp_hash_table_size", 4096);
    GLOBAL_DEF("physics/2d/cell_size", 128);
    GLOBAL_DEF("physics/2d/large_object_surface_threshold_in_cells", 512);
    GLOBAL_DEF("physics/2d/bvh_collision_margin", 1.0);
    ProjectSettings::get_singleton()->set_custom_property_info(
        "physics/2d/bvh_collision_margin",
        PropertyInfo(Variant::REAL, "physics/2d/bvh_collision_margin", PROPERTY_HINT_RANGE, "0.0,20.0,0.1"));
    ProjectSettings *settings = ProjectSettings::get_singleton();
    // Models 0 and 1 run the server on the main thread; any other value on a thread of its own.
    const int thread_model = settings->has_setting("physics/2d/thread_model") ? int(GLOBAL_GET("physics/2d/thread_model")) : 1;
    // Without the setting the model is 1 and this is false; a model of 2 makes it true. The access
    // checks above depend on it.
    using_threads = thread_model != 0 && thread_model != 1;
}

Physics2DServerSW::~Physics2DServerSW() {
    // Spaces first (their objects leave them and every pair goes), then bodies and areas, then the
    // shapes nothing holds any more.
    for (int pass = 0; pass < 3; pass++) {
        // _free_now erases from live_rids, so each pass first copies its RIDs and then frees them.
        Vector<RID> to_free;
        for (const Set<RID>::Element *E = live_rids.front(); E; E = E->next()) {
            const RID &rid = E->get();
            // Joints are in no pass of their own. Each one has at least body A, so pass 1 frees
            // them through _free_joints_of.
            const bool pick = pass == 0 ? space_owner.owns(rid)
                                        : (pass == 1 ? (body_owner.owns(rid) || area_owner.owns(rid))
                                                     : shape_owner.owns(rid));
            if (pick) {
                to_free.push_back(rid);
            }
        }
        for (int i = 0; i < to_free.size(); i++) {
            // An RID that has already gone with another object is skipped, since _free_now would
            // report it as invalid.
            if (live_rids.has(to_free[i])) {
                _free_now(to_free[i]);
            }
        }
    }
    // Cleared only if it still points here; a server created later may have taken it over.
    if (singletonsw == this) {
        singletonsw = nullptr;
    }
}
