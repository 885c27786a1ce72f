/*
 * Carries out the physics server calls by turning each RID into an object through one owner table
 * per kind, then handing the work to that object; an unknown RID reports an error and gives a
 * fallback value. Each step runs the shared stepper over the active spaces, and flush_queries then
 * lets those spaces deliver their callbacks. While callbacks run, freeing is postponed and some
 * state changes are refused, so the flush never walks over a destroyed object. Objects refer to
 * each other by plain pointer, which is why freeing one first detaches it from whatever still uses
 * it.
 */
#include "servers/physics/physics_server_sw.h"

#include "core/error/error_macros.h"
#include "core/config/project_settings.h"
#include "core/os/os.h"
#include "servers/physics/broad_phase_bvh.h"
#include "servers/physics/broad_phase_octree.h"
#include "servers/physics/joints/cone_twist_joint_sw.h"
#include "servers/physics/joints/generic_6dof_joint_sw.h"
#include "servers/physics/joints/hinge_joint_sw.h"
#include "servers/physics/joints/pin_joint_sw.h"
#include "servers/physics/joints/slider_joint_sw.h"

// Sections: shapes, spaces, areas, bodies, soft bodies, joints, the whole server.

PhysicsServerSW *PhysicsServerSW::singletonsw = nullptr;

// Lets four calls accept a space's RID where an area's is expected: area_set_param, area_get_param
// and the setter and getter of the instance id. The other area calls look in area_owner alone, so
// a space RID fails there. Returns null when the RID is neither a space nor an area, and the
// callers check for that.
AreaSW *PhysicsServerSW::_area_or_space_area(const RID &p_rid) const {
    // A space stands for its default area, which holds the space-wide gravity and damping.
    if (const SpaceSW *space = space_owner.get(p_rid)) {
        return space->get_default_area();
    }
    return area_owner.get(p_rid);
}

// Finds the object behind a RID that may name a body or an area, trying bodies first. The result
// is null for any other RID, a space or shape included. The pointer is only borrowed: the owner
// table keeps the object, and freeing the RID ends it.
CollisionObjectSW *PhysicsServerSW::get_collision_object(const RID &p_rid) const {
    if (BodySW *body = body_owner.get(p_rid)) {
        return body;
    }
    return area_owner.get(p_rid);
}

// -- Shapes ------------------------------------------------------------------------------------------

RID PhysicsServerSW::shape_create(ShapeType p_shape) {
    ShapeSW *shape = nullptr;
    switch (p_shape) {
        case SHAPE_PLANE:
            shape = memnew(PlaneShapeSW);
            break;
        case SHAPE_RAY:
            shape = memnew(RayShapeSW);
            break;
        case SHAPE_SPHERE:
            shape = memnew(SphereShapeSW);
            break;
        case SHAPE_BOX:
            shape = memnew(BoxShapeSW);
            break;
        case SHAPE_CAPSULE:
            shape = memnew(CapsuleShapeSW);
            break;
        case SHAPE_CYLINDER:
            shape = memnew(CylinderShapeSW);
            break;
        case SHAPE_CONVEX_POLYGON:
            shape = memnew(ConvexPolygonShapeSW);
            break;
        case SHAPE_CONCAVE_POLYGON:
            shape = memnew(ConcavePolygonShapeSW);
            break;
        case SHAPE_HEIGHTMAP:
            shape = memnew(HeightMapShapeSW);
            break;
        // There is no class to build for this type, so the request ends here with an error and an
        // empty RID, before anything has been allocated.
        case SHAPE_CUSTOM:
            ERR_FAIL_V(RID());
    }
    ERR_FAIL_COND_V(!shape, RID());
    // The table hands out the RID and the shape is then told its own. Both halves are needed:
    // lookups go from RID to object, while calls such as area_get_shape and body_get_shape go back
    // from object to RID through get_self().
    const RID id = shape_owner.make(shape);
    shape->set_self(id);
    return id;
}

// The server checks only the handle; what the Variant has to contain is up to the shape's own
// set_data.
void PhysicsServerSW::shape_set_data(RID p_shape, const Variant &p_data) {
    ShapeSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND(!shape);
    shape->set_data(p_data);
}

void PhysicsServerSW::shape_set_custom_solver_bias(RID p_shape, float p_bias) {
    ShapeSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND(!shape);
    shape->set_custom_bias(p_bias);
}

PhysicsServer::ShapeType PhysicsServerSW::shape_get_type(RID p_shape) const {
    const ShapeSW *shape = shape_owner.get(p_shape);
    // SHAPE_CUSTOM is a usable failure value because shape_create refuses to build that type, so
    // it cannot be confused with the answer for a shape made there.
    ERR_FAIL_COND_V(!shape, SHAPE_CUSTOM);
    return shape->get_type();
}

Variant PhysicsServerSW::shape_get_data(RID p_shape) const {
    const ShapeSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND_V(!shape, Variant());
    // A shape that is not configured has no data to give back, so this counts as an error and
    // yields an empty Variant, just as an unknown handle does.
    ERR_FAIL_COND_V(!shape->is_configured(), Variant());
    return shape->get_data();
}

void PhysicsServerSW::shape_set_margin(RID, float) {}

float PhysicsServerSW::shape_get_margin(RID) const {
    return 0.0f;
}

float PhysicsServerSW::shape_get_custom_solver_bias(RID p_shape) const {
    const ShapeSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND_V(!shape, 0);
    return shape->get_custom_bias();
}

// -- Spaces ------------------------------------------------------------------------------------------

RID PhysicsServerSW::space_create() {
    // Builds the space together with the two helpers it depends on: a default area and a static
    // body. The new space is not active: step and flush_queries pass it over until
    // space_set_active puts it into active_spaces.
    SpaceSW *space = memnew(SpaceSW);
    const RID id = space_owner.make(space);
    space->set_self(id);
    // This area carries the space-wide parameters, and _area_or_space_area finds it when a caller
    // passes the space's RID. It is an ordinary entry in area_owner, so _free_now has to free it
    // along with the space.
    const RID area_id = area_create();
    AreaSW *area = area_owner.get(area_id);
    ERR_FAIL_COND_V(!area, RID());
    space->set_default_area(area);
    area->set_space(space);
    // The body that stands for the world: a joint created with an empty second body is attached to
    // it. It is created awake and static, and like the default area it lives and dies with the
    // space.
    const RID sgb = body_create(BODY_MODE_STATIC, false);
    // This goes through the public call, which looks the space up by RID, so the space must
    // already be registered in space_owner at this point.
    body_set_space(sgb, id);
    space->set_static_global_body(sgb);
    return id;
}

// active_spaces is a set of plain pointers, so activating a space twice still steps it once per
// call to step. Since the set does not own the spaces, _free_now must take a space out of it
// before destroying it.
void PhysicsServerSW::space_set_active(RID p_space, bool p_active) {
    SpaceSW *space = space_owner.get(p_space);
    ERR_FAIL_COND(!space);
    if (p_active) {
        active_spaces.insert(space);
    } else {
        active_spaces.erase(space);
    }
}

bool PhysicsServerSW::space_is_active(RID p_space) const {
    SpaceSW *space = space_owner.get(p_space);
    ERR_FAIL_COND_V(!space, false);
    return active_spaces.has(space);
}

void PhysicsServerSW::space_set_param(RID p_space, SpaceParameter p_param, float p_value) {
    SpaceSW *space = space_owner.get(p_space);
    ERR_FAIL_COND(!space);
    space->set_param(p_param, p_value);
}

float PhysicsServerSW::space_get_param(RID p_space, SpaceParameter p_param) const {
    const SpaceSW *space = space_owner.get(p_space);
    ERR_FAIL_COND_V(!space, 0);
    return space->get_param(p_param);
}

PhysicsDirectSpaceState *PhysicsServerSW::space_get_direct_state(RID p_space) {
    SpaceSW *space = space_owner.get(p_space);
    ERR_FAIL_COND_V(!space, nullptr);
    // A locked space is busy, and its state must not be handed out meanwhile. The caller gets null
    // with an error and has to ask again later, so the result needs checking even when the space
    // RID is known to be good.
    ERR_FAIL_COND_V_MSG(space->is_locked(), nullptr,
                        "Space state is inaccessible right now, wait for iteration or physics process notification.");
    return space->get_direct_state();
}

void PhysicsServerSW::space_set_debug_contacts(RID p_space, int p_max_contacts) {
    SpaceSW *space = space_owner.get(p_space);
    ERR_FAIL_COND(!space);
    space->set_debug_contacts(p_max_contacts);
}

Vector<Vector3> PhysicsServerSW::space_get_contacts(RID p_space) const {
    const SpaceSW *space = space_owner.get(p_space);
    ERR_FAIL_COND_V(!space, Vector<Vector3>());
    return space->get_debug_contacts();
}

int PhysicsServerSW::space_get_contact_count(RID p_space) const {
    const SpaceSW *space = space_owner.get(p_space);
    ERR_FAIL_COND_V(!space, 0);
    return space->get_debug_contact_count();
}

// -- Areas -------------------------------------------------------------------------------------------

RID PhysicsServerSW::area_create() {
    AreaSW *area = memnew(AreaSW);
    const RID rid = area_owner.make(area);
    area->set_self(rid);
    return rid;
}

// An empty RID takes the area out of its space. A RID that is not empty but names no space is an
// error instead, and the area then stays where it was rather than being detached by mistake.
void PhysicsServerSW::area_set_space(RID p_area, RID p_space) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    SpaceSW *space = nullptr;
    if (p_space.is_valid()) {
        space = space_owner.get(p_space);
        ERR_FAIL_COND(!space);
    }
    // Setting the space the area is already in does nothing, which spares it from leaving and
    // entering again. Two nulls compare equal too, so detaching an area that is in no space also
    // ends here.
    if (area->get_space() == space) {
        return;
    }
    area->set_space(space);
}

RID PhysicsServerSW::area_get_space(RID p_area) const {
    const AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND_V(!area, RID());
    return area->get_space() ? area->get_space()->get_self() : RID();
}

void PhysicsServerSW::area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_space_override_mode(p_mode);
}

PhysicsServer::AreaSpaceOverrideMode PhysicsServerSW::area_get_space_override_mode(RID p_area) const {
    const AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND_V(!area, AREA_SPACE_OVERRIDE_DISABLED);
    return area->get_space_override_mode();
}

void PhysicsServerSW::area_add_shape(RID p_area, RID p_shape, const Transform &p_transform, bool p_disabled) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    ShapeSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND(!shape);
    area->add_shape(shape, p_transform, p_disabled);
}

void PhysicsServerSW::area_set_shape(RID p_area, int p_shape_idx, RID p_shape) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    ShapeSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND(!shape);
    // Stricter than area_add_shape, which takes the shape as it is: a replacement has to be
    // configured before it may take over an existing slot.
    ERR_FAIL_COND(!shape->is_configured());
    area->set_shape(p_shape_idx, shape);
}

void PhysicsServerSW::area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_shape_transform(p_shape_idx, p_transform);
}

int PhysicsServerSW::area_get_shape_count(RID p_area) const {
    const AreaSW *area = area_owner.get(p_area);
    // -1 tells an unknown area apart from a known one without shapes, which gives 0. Code that
    // loops up to the count runs zero times in both cases.
    ERR_FAIL_COND_V(!area, -1);
    return area->get_shape_count();
}

RID PhysicsServerSW::area_get_shape(RID p_area, int p_shape_idx) const {
    const AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND_V(!area, RID());
    ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), RID());
    return area->get_shape(p_shape_idx)->get_self();
}

Transform PhysicsServerSW::area_get_shape_transform(RID p_area, int p_shape_idx) const {
    const AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND_V(!area, Transform());
    ERR_FAIL_INDEX_V(p_shape_idx, area->get_shape_count(), Transform());
    return area->get_shape_transform(p_shape_idx);
}

void PhysicsServerSW::area_remove_shape(RID p_area, int p_shape_idx) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->remove_shape(p_shape_idx);
}

void PhysicsServerSW::area_clear_shapes(RID p_area) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->clear_shapes();
}

void PhysicsServerSW::area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    ERR_FAIL_INDEX(p_shape_idx, area->get_shape_count());
    // Refused only when both conditions hold. An area outside any space takes no part in the
    // flush, so it can be changed even from inside a callback; one that is in a space has to wait
    // until flush_queries has cleared the flag.
    ERR_FAIL_COND_MSG(area->get_space() && flushing_queries,
                      "Can't change this state while flushing queries. Use call_deferred() or set_deferred() to "
                      "change monitoring state instead.");
    area->set_shape_disabled(p_shape_idx, p_disabled);
}

void PhysicsServerSW::area_attach_object_instance_id(RID p_area, ObjectID p_id) {
    AreaSW *area = _area_or_space_area(p_area);
    ERR_FAIL_COND(!area);
    area->set_instance_id(p_id);
}

ObjectID PhysicsServerSW::area_get_object_instance_id(RID p_area) const {
    const AreaSW *area = _area_or_space_area(p_area);
    ERR_FAIL_COND_V(!area, 0);
    return area->get_instance_id();
}

void PhysicsServerSW::area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) {
    AreaSW *area = _area_or_space_area(p_area);
    ERR_FAIL_COND(!area);
    area->set_param(p_param, p_value);
}

void PhysicsServerSW::area_set_transform(RID p_area, const Transform &p_transform) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_transform(p_transform);
}

Variant PhysicsServerSW::area_get_param(RID p_area, AreaParameter p_param) const {
    const AreaSW *area = _area_or_space_area(p_area);
    ERR_FAIL_COND_V(!area, Variant());
    return area->get_param(p_param);
}

Transform PhysicsServerSW::area_get_transform(RID p_area) const {
    const AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND_V(!area, Transform());
    return area->get_transform();
}

void PhysicsServerSW::area_set_collision_mask(RID p_area, uint32_t p_mask) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_collision_mask(p_mask);
}

void PhysicsServerSW::area_set_collision_layer(RID p_area, uint32_t p_layer) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_collision_layer(p_layer);
}

void PhysicsServerSW::area_set_monitorable(RID p_area, bool p_monitorable) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    // The same rule as for disabling a shape: during a flush, only an area that is in no space may
    // change this.
    ERR_FAIL_COND_MSG(area->get_space() && flushing_queries,
                      "Can't change this state while flushing queries. Use call_deferred() or set_deferred() to "
                      "change monitoring state instead.");
    area->set_monitorable(p_monitorable);
}

void PhysicsServerSW::area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    // The area receives the receiver's instance id, not its pointer, so nothing is kept here that
    // could dangle once the receiver is deleted. A null receiver is passed on as id 0.
    area->set_monitor_callback(p_receiver ? p_receiver->get_instance_id() : 0, p_method);
}

void PhysicsServerSW::area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_area_monitor_callback(p_receiver ? p_receiver->get_instance_id() : 0, p_method);
}

void PhysicsServerSW::area_set_ray_pickable(RID p_area, bool p_enable) {
    AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND(!area);
    area->set_ray_pickable(p_enable);
}

bool PhysicsServerSW::area_is_ray_pickable(RID p_area) const {
    const AreaSW *area = area_owner.get(p_area);
    ERR_FAIL_COND_V(!area, false);
    return area->is_ray_pickable();
}

// -- Bodies ------------------------------------------------------------------------------------------

#define GET_BODY(m_ret)                                                                                                \
    BodySW *body = body_owner.get(p_body);                                                                             \
    ERR_FAIL_COND_V(!body, m_ret)

RID PhysicsServerSW::body_create(BodyMode p_mode, bool p_init_sleeping) {
    BodySW *body = memnew(BodySW);
    // set_mode is skipped for a rigid body, which relies on a new BodySW starting out rigid. If
    // that default ever changes, this condition has to go.
    if (p_mode != BODY_MODE_RIGID) {
        body->set_mode(p_mode);
    }
    // Applied after the mode and before the body is registered or placed in a space. When the flag
    // is false nothing is set, and the body keeps the state it was constructed with.
    if (p_init_sleeping) {
        body->set_state(BODY_STATE_SLEEPING, p_init_sleeping);
    }
    const RID rid = body_owner.make(body);
    body->set_self(rid);
    return rid;
}

void PhysicsServerSW::body_set_space(RID p_body, RID p_space) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    SpaceSW *space = nullptr;
    if (p_space.is_valid()) {
        space = space_owner.get(p_space);
        ERR_FAIL_COND(!space);
    }
    // This test has to come before the move. Setting the same space again would otherwise drop the
    // body's pairs and make it enter afresh, although nothing has changed.
    if (body->get_space() == space) {
        return;
    }
    // Leaving unregisters the body's shapes, which ends every pair it is part of: each pair
    // takes itself out of both bodies' constraint maps before it goes.
    body->set_space(space);
}

RID PhysicsServerSW::body_get_space(RID p_body) const {
    GET_BODY(RID());
    return body->get_space() ? body->get_space()->get_self() : RID();
}

void PhysicsServerSW::body_set_mode(RID p_body, BodyMode p_mode) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_mode(p_mode);
}

PhysicsServer::BodyMode PhysicsServerSW::body_get_mode(RID p_body) const {
    // The fallback is also a real mode, so the return value alone does not show that the body was
    // unknown; the reported error does. The same goes for the other getters whose fallback is a
    // normal value, such as 0 or false.
    GET_BODY(BODY_MODE_STATIC);
    return body->get_mode();
}

void PhysicsServerSW::body_add_shape(RID p_body, RID p_shape, const Transform &p_transform, bool p_disabled) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    ShapeSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND(!shape);
    body->add_shape(shape, p_transform, p_disabled);
}

void PhysicsServerSW::body_set_shape(RID p_body, int p_shape_idx, RID p_shape) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    ShapeSW *shape = shape_owner.get(p_shape);
    ERR_FAIL_COND(!shape);
    // As with areas, a shape that replaces another must already be configured, while
    // body_add_shape does not ask for that.
    ERR_FAIL_COND(!shape->is_configured());
    body->set_shape(p_shape_idx, shape);
}

void PhysicsServerSW::body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_shape_transform(p_shape_idx, p_transform);
}

int PhysicsServerSW::body_get_shape_count(RID p_body) const {
    GET_BODY(-1);
    return body->get_shape_count();
}

RID PhysicsServerSW::body_get_shape(RID p_body, int p_shape_idx) const {
    GET_BODY(RID());
    ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), RID());
    return body->get_shape(p_shape_idx)->get_self();
}

Transform PhysicsServerSW::body_get_shape_transform(RID p_body, int p_shape_idx) const {
    GET_BODY(Transform());
    ERR_FAIL_INDEX_V(p_shape_idx, body->get_shape_count(), Transform());
    return body->get_shape_transform(p_shape_idx);
}

void PhysicsServerSW::body_remove_shape(RID p_body, int p_shape_idx) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->remove_shape(p_shape_idx);
}

void PhysicsServerSW::body_clear_shapes(RID p_body) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->clear_shapes();
}

void PhysicsServerSW::body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    ERR_FAIL_INDEX(p_shape_idx, body->get_shape_count());
    // Same rule as area_set_shape_disabled: inside a flush the change is refused for a body that
    // is in a space, and allowed for one that is not.
    ERR_FAIL_COND_MSG(body->get_space() && flushing_queries,
                      "Can't change this state while flushing queries. Use call_deferred() or set_deferred() to "
                      "change monitoring state instead.");
    body->set_shape_disabled(p_shape_idx, p_disabled);
}

void PhysicsServerSW::body_attach_object_instance_id(RID p_body, ObjectID p_id) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_instance_id(p_id);
}

ObjectID PhysicsServerSW::body_get_object_instance_id(RID p_body) const {
    GET_BODY(0);
    return body->get_instance_id();
}

void PhysicsServerSW::body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_continuous_collision_detection(p_enable);
}

bool PhysicsServerSW::body_is_continuous_collision_detection_enabled(RID p_body) const {
    GET_BODY(false);
    return body->is_continuous_collision_detection_enabled();
}

void PhysicsServerSW::body_set_collision_layer(RID p_body, uint32_t p_layer) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_collision_layer(p_layer);
    // What the body may collide with has changed, so a sleeping body is woken to take part in the
    // simulation under the new setting. The mask, axis lock and collision exception setters, and
    // the calls that apply forces, torques, impulses or an axis velocity, wake it for the same
    // kind of reason.
    body->wakeup();
}

uint32_t PhysicsServerSW::body_get_collision_layer(RID p_body) const {
    GET_BODY(0);
    return body->get_collision_layer();
}

void PhysicsServerSW::body_set_collision_mask(RID p_body, uint32_t p_mask) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_collision_mask(p_mask);
    body->wakeup();
}

uint32_t PhysicsServerSW::body_get_collision_mask(RID p_body) const {
    GET_BODY(0);
    return body->get_collision_mask();
}

void PhysicsServerSW::body_set_user_flags(RID p_body, uint32_t) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
}

uint32_t PhysicsServerSW::body_get_user_flags(RID p_body) const {
    GET_BODY(0);
    return 0;
}

void PhysicsServerSW::body_set_param(RID p_body, BodyParameter p_param, float p_value) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_param(p_param, p_value);
}

float PhysicsServerSW::body_get_param(RID p_body, BodyParameter p_param) const {
    GET_BODY(0);
    return body->get_param(p_param);
}

void PhysicsServerSW::body_set_kinematic_safe_margin(RID p_body, float p_margin) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_kinematic_margin(p_margin);
}

float PhysicsServerSW::body_get_kinematic_safe_margin(RID p_body) const {
    GET_BODY(0);
    return body->get_kinematic_margin();
}

// No wake-up follows here, unlike in the force and impulse calls. BODY_STATE_SLEEPING is set
// through this method as well, and waking the body afterwards would undo a request to put it to
// sleep.
void PhysicsServerSW::body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_state(p_state, p_variant);
}

Variant PhysicsServerSW::body_get_state(RID p_body, BodyState p_state) const {
    GET_BODY(Variant());
    return body->get_state(p_state);
}

void PhysicsServerSW::body_set_applied_force(RID p_body, const Vector3 &p_force) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_applied_force(p_force);
    // Without the wake-up, a force given to a sleeping body would have no effect until something
    // else woke it.
    body->wakeup();
}

Vector3 PhysicsServerSW::body_get_applied_force(RID p_body) const {
    GET_BODY(Vector3());
    return body->get_applied_force();
}

void PhysicsServerSW::body_set_applied_torque(RID p_body, const Vector3 &p_torque) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_applied_torque(p_torque);
    body->wakeup();
}

Vector3 PhysicsServerSW::body_get_applied_torque(RID p_body) const {
    GET_BODY(Vector3());
    return body->get_applied_torque();
}

void PhysicsServerSW::body_add_central_force(RID p_body, const Vector3 &p_force) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->add_central_force(p_force);
    body->wakeup();
}

// Takes the force first and the position second, whereas body_apply_impulse takes the position
// first. Both arguments are Vector3, so the compiler does not notice if they are swapped.
void PhysicsServerSW::body_add_force(RID p_body, const Vector3 &p_force, const Vector3 &p_position) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->add_force(p_force, p_position);
    body->wakeup();
}

void PhysicsServerSW::body_add_torque(RID p_body, const Vector3 &p_torque) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->add_torque(p_torque);
    body->wakeup();
}

void PhysicsServerSW::body_apply_central_impulse(RID p_body, const Vector3 &p_impulse) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->apply_central_impulse(p_impulse);
    body->wakeup();
}

// The position comes before the impulse here, the reverse of body_add_force.
void PhysicsServerSW::body_apply_impulse(RID p_body, const Vector3 &p_position, const Vector3 &p_impulse) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->apply_impulse(p_position, p_impulse);
    body->wakeup();
}

void PhysicsServerSW::body_apply_torque_impulse(RID p_body, const Vector3 &p_impulse) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->apply_torque_impulse(p_impulse);
    body->wakeup();
}

// Replaces the part of the velocity that lies along the given axis and keeps the rest. With a
// velocity of (3, 4, 0) and an axis velocity of (0, 10, 0), the axis is (0, 1, 0) and the part
// along it is 4; taking that away leaves (3, 0, 0), and adding the new part gives (3, 10, 0). A
// zero axis velocity normalizes to zero and so leaves the velocity unchanged.
void PhysicsServerSW::body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    Vector3 v = body->get_linear_velocity();
    const Vector3 axis = p_axis_velocity.normalized();
    // The old part has to be removed before the new one is added. Without this line, repeated
    // calls would add up: calling twice with (0, 10, 0) would raise the speed along y by 20
    // instead of holding it at 10.
    v -= axis * axis.dot(v);
    v += p_axis_velocity;
    body->set_linear_velocity(v);
    body->wakeup();
}

void PhysicsServerSW::body_set_axis_lock(RID p_body, BodyAxis p_axis, bool p_lock) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_axis_lock(p_axis, p_lock);
    body->wakeup();
}

bool PhysicsServerSW::body_is_axis_locked(RID p_body, BodyAxis p_axis) const {
    GET_BODY(false);
    return body->is_axis_locked(p_axis);
}

// Records the exception on p_body only, by RID, and does not look p_body_b up. Whoever wants it on
// both bodies calls this twice with the arguments swapped, as
// joint_disable_collisions_between_bodies does.
void PhysicsServerSW::body_add_collision_exception(RID p_body, RID p_body_b) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->add_exception(p_body_b);
    body->wakeup();
}

void PhysicsServerSW::body_remove_collision_exception(RID p_body, RID p_body_b) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->remove_exception(p_body_b);
    body->wakeup();
}

void PhysicsServerSW::body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    ERR_FAIL_NULL(p_exceptions);
    // The RIDs are appended to the caller's list, which is not cleared first, so a list that is
    // reused keeps its earlier entries.
    for (const Set<RID>::Element *e = body->get_exceptions().front(); e; e = e->next()) {
        p_exceptions->push_back(e->get());
    }
}

void PhysicsServerSW::body_set_max_contacts_reported(RID p_body, int p_contacts) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_max_contacts_reported(p_contacts);
}

int PhysicsServerSW::body_get_max_contacts_reported(RID p_body) const {
    GET_BODY(-1);
    return body->get_max_contacts_reported();
}

void PhysicsServerSW::body_set_contacts_reported_depth_threshold(RID p_body, float) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
}

float PhysicsServerSW::body_get_contacts_reported_depth_threshold(RID p_body) const {
    GET_BODY(0);
    return 0;
}

void PhysicsServerSW::body_set_omit_force_integration(RID p_body, bool p_omit) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_omit_force_integration(p_omit);
}

bool PhysicsServerSW::body_is_omitting_force_integration(RID p_body) const {
    GET_BODY(false);
    return body->get_omit_force_integration();
}

void PhysicsServerSW::body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method,
                                                          const Variant &p_udata) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    // As with the area callbacks, the receiver is passed on as an instance id, with 0 for null.
    // free() uses that same 0 with an empty method name to silence a body that is waiting to be
    // freed.
    body->set_force_integration_callback(p_receiver ? p_receiver->get_instance_id() : 0, p_method, p_udata);
}

void PhysicsServerSW::body_set_ray_pickable(RID p_body, bool p_enable) {
    BodySW *body = body_owner.get(p_body);
    ERR_FAIL_COND(!body);
    body->set_ray_pickable(p_enable);
}

bool PhysicsServerSW::body_is_ray_pickable(RID p_body) const {
    GET_BODY(false);
    return body->is_ray_pickable();
}

PhysicsDirectBodyState *PhysicsServerSW::body_get_direct_state(RID p_body) {
    GET_BODY(nullptr);
    // Being in no space is a normal condition, so this returns null without an error. A locked
    // space, checked next, also gives null but does report one.
    if (!body->get_space()) {
        return nullptr;
    }
    ERR_FAIL_COND_V_MSG(body->get_space()->is_locked(), nullptr,
                        "Body state is inaccessible right now, wait for iteration or physics process notification.");
    PhysicsDirectBodyStateSW *state = body->get_direct_state();
    // The step is copied in again on every request, so a body that has moved to another space
    // reports the step of the space it is in now.
    state->step = body->get_space()->get_step();
    return state;
}

// Runs the motion test in the body's own space, using the margin stored by
// body_set_kinematic_safe_margin. When the body is unknown, is in no space or its space is locked,
// the result is false and r_result is left untouched, so callers should not read r_result after a
// false return without having initialized it.
bool PhysicsServerSW::body_test_motion(RID p_body, const Transform &p_from, const Vector3 &p_motion,
                                       bool p_infinite_inertia, MotionResult *r_result, bool p_exclude_raycast_shapes,
                                       const Set<RID> &p_exclude) {
    GET_BODY(false);
    ERR_FAIL_COND_V(!body->get_space(), false);
    ERR_FAIL_COND_V(body->get_space()->is_locked(), false);
    return body->get_space()->test_body_motion(body, p_from, p_motion, p_infinite_inertia,
                                               body->get_kinematic_margin(), r_result, p_exclude_raycast_shapes,
                                               p_exclude);
}

// Unlike body_test_motion, this takes its margin from the caller and not from the body. The early
// failures return 0 and leave both r_recover_motion and r_results as they were.
int PhysicsServerSW::body_test_ray_separation(RID p_body, const Transform &p_transform, bool p_infinite_inertia,
                                              Vector3 &r_recover_motion, SeparationResult *r_results, int p_result_max,
                                              float p_margin) {
    GET_BODY(0);
    ERR_FAIL_COND_V(!body->get_space(), 0);
    ERR_FAIL_COND_V(body->get_space()->is_locked(), 0);
    // A null array is accepted as long as no results are asked for. With a limit of -3 and a null
    // array this check passes, and the MAX below turns the limit into 0, so the space never
    // receives a negative size.
    ERR_FAIL_COND_V(p_result_max > 0 && !r_results, 0);
    return body->get_space()->test_body_ray_separation(body, p_transform, p_infinite_inertia, r_recover_motion,
                                                       r_results, MAX(p_result_max, 0), p_margin);
}

#undef GET_BODY

// -- Soft bodies -------------------------------------------------------------------------------------
// None are built here: every call is accepted and does nothing.

RID PhysicsServerSW::soft_body_create(bool) {
    // The empty RID tells the caller that no object was made; it can be recognized with
    // is_valid().
    return RID();
}
void PhysicsServerSW::soft_body_update_visual_server(RID, SoftBodyVisualServerHandler *) {}
void PhysicsServerSW::soft_body_set_space(RID, RID) {}
RID PhysicsServerSW::soft_body_get_space(RID) const {
    return RID();
}
void PhysicsServerSW::soft_body_set_mesh(RID, const Ref<Resource> &) {}
void PhysicsServerSW::soft_body_set_collision_layer(RID, uint32_t) {}
uint32_t PhysicsServerSW::soft_body_get_collision_layer(RID) const {
    return 0;
}
void PhysicsServerSW::soft_body_set_collision_mask(RID, uint32_t) {}
uint32_t PhysicsServerSW::soft_body_get_collision_mask(RID) const {
    return 0;
}
void PhysicsServerSW::soft_body_add_collision_exception(RID, RID) {}
void PhysicsServerSW::soft_body_remove_collision_exception(RID, RID) {}
void PhysicsServerSW::soft_body_get_collision_exceptions(RID, List<RID> *) {}
void PhysicsServerSW::soft_body_set_state(RID, BodyState, const Variant &) {}
Variant PhysicsServerSW::soft_body_get_state(RID, BodyState) const {
    return Variant();
}
void PhysicsServerSW::soft_body_set_transform(RID, const Transform &) {}
Vector3 PhysicsServerSW::soft_body_get_vertex_position(RID, int) const {
    return Vector3();
}
void PhysicsServerSW::soft_body_set_ray_pickable(RID, bool) {}
bool PhysicsServerSW::soft_body_is_ray_pickable(RID) const {
    return false;
}
void PhysicsServerSW::soft_body_set_simulation_precision(RID, int) {}
int PhysicsServerSW::soft_body_get_simulation_precision(RID) {
    return 0;
}
void PhysicsServerSW::soft_body_set_total_mass(RID, float) {}
float PhysicsServerSW::soft_body_get_total_mass(RID) {
    return 0.0f;
}
void PhysicsServerSW::soft_body_set_linear_stiffness(RID, float) {}
float PhysicsServerSW::soft_body_get_linear_stiffness(RID) {
    return 0.0f;
}
void PhysicsServerSW::soft_body_set_areaAngular_stiffness(RID, float) {}
float PhysicsServerSW::soft_body_get_areaAngular_stiffness(RID) {
    return 0.0f;
}
void PhysicsServerSW::soft_body_set_volume_stiffness(RID, float) {}
float PhysicsServerSW::soft_body_get_volume_stiffness(RID) {
    return 0.0f;
}
void PhysicsServerSW::soft_body_set_pressure_coefficient(RID, float) {}
float PhysicsServerSW::soft_body_get_pressure_coefficient(RID) {
    return 0.0f;
}
void PhysicsServerSW::soft_body_set_pose_matching_coefficient(RID, float) {}
float PhysicsServerSW::soft_body_get_pose_matching_coefficient(RID) {
    return 0.0f;
}
void PhysicsServerSW::soft_body_set_damping_coefficient(RID, float) {}
float PhysicsServerSW::soft_body_get_damping_coefficient(RID) {
    return 0.0f;
}
void PhysicsServerSW::soft_body_set_drag_coefficient(RID, float) {}
float PhysicsServerSW::soft_body_get_drag_coefficient(RID) {
    return 0.0f;
}
void PhysicsServerSW::soft_body_move_point(RID, int, const Vector3 &) {}
Vector3 PhysicsServerSW::soft_body_get_point_global_position(RID, int) {
    return Vector3();
}
Vector3 PhysicsServerSW::soft_body_get_point_offset(RID, int) const {
    return Vector3();
}
void PhysicsServerSW::soft_body_remove_all_pinned_points(RID) {}
void PhysicsServerSW::soft_body_pin_point(RID, int, bool) {}
bool PhysicsServerSW::soft_body_is_point_pinned(RID, int) {
    return false;
}

// -- Joints ------------------------------------------------------------------------------------------

// Resolves body_A and body_B for a joint creation, reporting under the creating operation's name.
// An empty body B ties body A to the world: its space's static body.
#define GET_JOINT_BODIES                                                   \
    BodySW *body_A = body_owner.get(p_body_A);                             \
    ERR_FAIL_COND_V(!body_A, RID());                                       \
    BodySW *body_B = nullptr;                                              \
    if (p_body_B.is_valid()) {                                             \
        body_B = body_owner.get(p_body_B);                                 \
    } else {                                                               \
        ERR_FAIL_COND_V(!body_A->get_space(), RID());                      \
        body_B = body_owner.get(body_A->get_space()->get_static_global_body()); \
    }                                                                      \
    ERR_FAIL_COND_V(!body_B, RID());                                       \
    ERR_FAIL_COND_V(body_A == body_B, RID())

// Declares a local named joint and returns m_ret from the calling method when the handle is
// unknown, so it fits once per method and only in methods that return a value. Void methods write
// the lookup out with ERR_FAIL_COND instead.
#define GET_JOINT(m_ret)                          \
    JointSW *joint = joint_owner.get(p_joint);    \
    ERR_FAIL_COND_V(!joint, m_ret)

// The last part of every joint creation: registers the joint, tells it its RID and numbers it.
// From here on joint_owner keeps the object, and it goes away through free(). Serials grow by one
// with each joint and are not handed out again when a joint is freed, so a lower serial means an
// earlier joint.
RID PhysicsServerSW::_make_joint(JointSW *p_joint) {
    const RID rid = joint_owner.make(p_joint);
    p_joint->set_self(rid);
    p_joint->set_serial(++last_joint_serial);
    return rid;
}

// Frees every joint attached to the body, so that none is left pointing at it. _free_now calls
// this before it destroys a body, including the static body of a space, which is how joints tied
// to the world go when their space does.
void PhysicsServerSW::_free_joints_of(BodySW *p_body) {
    // Collected first: each free takes the joint out of this map.
    LocalVector<RID> joints;
    const BodySW::ConstraintMap &links = p_body->get_constraint_map();
    for (uint32_t l = 0; l < links.size(); l++) {
        const RID rid = links[l].constraint->get_self();
        // The map holds contact pairs as well as joints. Only entries whose RID is known to
        // joint_owner are joints to be freed here; the pairs end when the body leaves its space.
        if (rid.is_valid() && joint_owner.owns(rid)) {
            joints.push_back(rid);
        }
    }
    for (uint32_t i = 0; i < joints.size(); i++) {
        (void)joint_owner.free(joints[i]);
    }
}

PhysicsServer::JointType PhysicsServerSW::joint_get_type(RID p_joint) const {
    GET_JOINT(JOINT_PIN);
    return joint->get_type();
}

void PhysicsServerSW::joint_set_solver_priority(RID p_joint, int p_priority) {
    JointSW *joint = joint_owner.get(p_joint);
    ERR_FAIL_COND(!joint);
    joint->set_priority(p_priority);
}

int PhysicsServerSW::joint_get_solver_priority(RID p_joint) const {
    GET_JOINT(0);
    return joint->get_priority();
}

// Stores the setting on the joint and mirrors it in the collision exceptions of both bodies, one
// entry in each direction. The exceptions are a set of RIDs, so turning collisions back on removes
// the entry for this pair whether it was added here or by a direct call.
void PhysicsServerSW::joint_disable_collisions_between_bodies(RID p_joint, const bool p_disable) {
    JointSW *joint = joint_owner.get(p_joint);
    ERR_FAIL_COND(!joint);
    joint->disable_collisions_between_bodies(p_disable);
    // Checked before get_body_b() is used, since the exceptions need two bodies to name. The flag
    // set above stays stored on the joint either way.
    if (joint->get_body_count() != 2) {
        return;
    }
    const RID a = joint->get_body_a()->get_self();
    const RID b = joint->get_body_b()->get_self();
    if (p_disable) {
        body_add_collision_exception(a, b);
        body_add_collision_exception(b, a);
    } else {
        body_remove_collision_exception(a, b);
        body_remove_collision_exception(b, a);
    }
}

bool PhysicsServerSW::joint_is_disabled_collisions_between_bodies(RID p_joint) const {
    GET_JOINT(true);
    return joint->is_disabled_collisions_between_bodies();
}

RID PhysicsServerSW::joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) {
    // Runs before the joint is allocated, so each of its early returns leaves nothing behind to
    // clean up. The other joint creators depend on the same order.
    GET_JOINT_BODIES;
    // This constructor takes each body followed by its own pivot, while the hinge, slider, cone
    // twist and 6DOF constructors take both bodies first and then the two frames.
    return _make_joint(memnew(PinJointSW(body_A, p_local_A, body_B, p_local_B)));
}

void PhysicsServerSW::pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) {
    JointSW *joint = joint_owner.get(p_joint);
    ERR_FAIL_COND(!joint);
    // static_cast does no checking, so this test is what keeps a joint of another type from being
    // treated as a pin joint. Each typed accessor below needs its own version of it before the
    // cast.
    ERR_FAIL_COND(joint->get_type() != JOINT_PIN);
    static_cast<PinJointSW *>(joint)->set_param(p_param, p_value);
}

float PhysicsServerSW::pin_joint_get_param(RID p_joint, PinJointParam p_param) const {
    GET_JOINT(0);
    ERR_FAIL_COND_V(joint->get_type() != JOINT_PIN, 0);
    return static_cast<PinJointSW *>(joint)->get_param(p_param);
}

void PhysicsServerSW::pin_joint_set_local_a(RID p_joint, const Vector3 &p_A) {
    JointSW *joint = joint_owner.get(p_joint);
    ERR_FAIL_COND(!joint);
    ERR_FAIL_COND(joint->get_type() != JOINT_PIN);
    static_cast<PinJointSW *>(joint)->set_pivot_a(p_A);
}

Vector3 PhysicsServerSW::pin_joint_get_local_a(RID p_joint) const {
    GET_JOINT(Vector3());
    ERR_FAIL_COND_V(joint->get_type() != JOINT_PIN, Vector3());
    return static_cast<PinJointSW *>(joint)->get_pivot_a();
}

void PhysicsServerSW::pin_joint_set_local_b(RID p_joint, const Vector3 &p_B) {
    JointSW *joint = joint_owner.get(p_joint);
    ERR_FAIL_COND(!joint);
    ERR_FAIL_COND(joint->get_type() != JOINT_PIN);
    static_cast<PinJointSW *>(joint)->set_pivot_b(p_B);
}

Vector3 PhysicsServerSW::pin_joint_get_local_b(RID p_joint) const {
    GET_JOINT(Vector3());
    ERR_FAIL_COND_V(joint->get_type() != JOINT_PIN, Vector3());
    return static_cast<PinJointSW *>(joint)->get_pivot_b();
}

RID PhysicsServerSW::joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B,
                                        const Transform &p_hinge_B) {
    GET_JOINT_BODIES;
    return _make_joint(memnew(HingeJointSW(body_A, body_B, p_hinge_A, p_hinge_B)));
}

RID PhysicsServerSW::joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A,
                                               RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) {
    GET_JOINT_BODIES;
    // The arguments are regrouped: this method receives pivot and axis body by body, while the
    // constructor wants both pivots and then both axes. All four are Vector3, so a mix-up would
    // still compile.
    return _make_joint(memnew(HingeJointSW(body_A, body_B, p_pivot_A, p_pivot_B, p_axis_A, p_axis_B)));
}

void PhysicsServerSW::hinge_joint_set_param(RID p_joint, HingeJointParam p_param, float p_value) {
    JointSW *joint = joint_owner.get(p_joint);
    ERR_FAIL_COND(!joint);
    ERR_FAIL_COND(joint->get_type() != JOINT_HINGE);
    static_cast<HingeJointSW *>(joint)->set_param(p_param, p_value);
}

float PhysicsServerSW::hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const {
    GET_JOINT(0);
    ERR_FAIL_COND_V(joint->get_type() != JOINT_HINGE, 0);
    return static_cast<HingeJointSW *>(joint)->get_param(p_param);
}

void PhysicsServerSW::hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) {
    JointSW *joint = joint_owner.get(p_joint);
    ERR_FAIL_COND(!joint);
    ERR_FAIL_COND(joint->get_type() != JOINT_HINGE);
    static_cast<HingeJointSW *>(joint)->set_flag(p_flag, p_value);
}

bool PhysicsServerSW::hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const {
    GET_JOINT(false);
    ERR_FAIL_COND_V(joint->get_type() != JOINT_HINGE, false);
    return static_cast<HingeJointSW *>(joint)->get_flag(p_flag);
}

RID PhysicsServerSW::joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B,
                                         const Transform &p_local_frame_B) {
    GET_JOINT_BODIES;
    return _make_joint(memnew(SliderJointSW(body_A, body_B, p_local_frame_A, p_local_frame_B)));
}

void PhysicsServerSW::slider_joint_set_param(RID p_joint, SliderJointParam p_param, float p_value) {
    JointSW *joint = joint_owner.get(p_joint);
    ERR_FAIL_COND(!joint);
    ERR_FAIL_COND(joint->get_type() != JOINT_SLIDER);
    static_cast<SliderJointSW *>(joint)->set_param(p_param, p_value);
}

float PhysicsServerSW::slider_joint_get_param(RID p_joint, SliderJointParam p_param) const {
    GET_JOINT(0);
    ERR_FAIL_COND_V(joint->get_type() != JOINT_SLIDER, 0);
    return static_cast<SliderJointSW *>(joint)->get_param(p_param);
}

RID PhysicsServerSW::joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B,
                                             const Transform &p_local_frame_B) {
    GET_JOINT_BODIES;
    return _make_joint(memnew(ConeTwistJointSW(body_A, body_B, p_local_frame_A, p_local_frame_B)));
}

void PhysicsServerSW::cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, float p_value) {
    JointSW *joint = joint_owner.get(p_joint);
    ERR_FAIL_COND(!joint);
    ERR_FAIL_COND(joint->get_type() != JOINT_CONE_TWIST);
    static_cast<ConeTwistJointSW *>(joint)->set_param(p_param, p_value);
}

float PhysicsServerSW::cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const {
    GET_JOINT(0);
    ERR_FAIL_COND_V(joint->get_type() != JOINT_CONE_TWIST, 0);
    return static_cast<ConeTwistJointSW *>(joint)->get_param(p_param);
}

RID PhysicsServerSW::joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B,
                                               const Transform &p_local_frame_B) {
    GET_JOINT_BODIES;
    return _make_joint(memnew(Generic6DOFJointSW(body_A, body_B, p_local_frame_A, p_local_frame_B)));
}

// Parameters of this joint belong to one axis each, so setting all three axes takes three calls.
// The flags work the same way.
void PhysicsServerSW::generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param,
                                                   float p_value) {
    JointSW *joint = joint_owner.get(p_joint);
    ERR_FAIL_COND(!joint);
    ERR_FAIL_COND(joint->get_type() != JOINT_6DOF);
    static_cast<Generic6DOFJointSW *>(joint)->set_param(p_axis, p_param, p_value);
}

float PhysicsServerSW::generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) {
    GET_JOINT(0);
    ERR_FAIL_COND_V(joint->get_type() != JOINT_6DOF, 0);
    return static_cast<Generic6DOFJointSW *>(joint)->get_param(p_axis, p_param);
}

void PhysicsServerSW::generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag,
                                                  bool p_enable) {
    JointSW *joint = joint_owner.get(p_joint);
    ERR_FAIL_COND(!joint);
    ERR_FAIL_COND(joint->get_type() != JOINT_6DOF);
    static_cast<Generic6DOFJointSW *>(joint)->set_flag(p_axis, p_flag, p_enable);
}

bool PhysicsServerSW::generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) {
    GET_JOINT(false);
    ERR_FAIL_COND_V(joint->get_type() != JOINT_6DOF, false);
    return static_cast<Generic6DOFJointSW *>(joint)->get_flag(p_axis, p_flag);
}

#undef GET_JOINT
#undef GET_JOINT_BODIES

// -- Whole server ------------------------------------------------------------------------------------

void PhysicsServerSW::free(RID p_rid) {
    // Only a handle that the server knows is postponed. An unknown one falls through to _free_now,
    // which reports the error at once, while the faulty caller is still on the stack. A postponed
    // object stays in its owner table, so lookups keep finding it until the flush ends.
    if (flushing_queries && _owns(p_rid)) {
        // A callback may free what the flush is still walking (its space above all): the object
        // goes when the flush ends. A body hears nothing more meanwhile.
        if (BodySW *body = body_owner.get(p_rid)) {
            body->set_force_integration_callback(0, StringName());
        }
        pending_frees.push_back(p_rid);
        return;
    }
    _free_now(p_rid);
}

// Destroys the object at once, whatever its kind; free() decides whether this is a good moment.
// The branches share one pattern: undo every link that others hold to the object, then remove it
// from its table, which makes the RID unknown.
void PhysicsServerSW::_free_now(RID p_rid) {
    if (ShapeSW *shape = shape_owner.get(p_rid)) {
        // Every object using the shape drops it first.
        while (shape->get_owners().size()) {
            // The first owner is fetched anew on each pass, because remove_shape changes the very
            // map being emptied and an iterator kept across the call could be left dangling. The
            // loop ends only because remove_shape takes the owner out of that map.
            ShapeOwnerSW *so = shape->get_owners().front()->key();
            so->remove_shape(shape);
        }
        (void)shape_owner.free(p_rid);
        return;
    }
    if (JointSW *joint = joint_owner.get(p_rid)) {
        (void)joint; // leaves both bodies' constraint maps as it goes
        (void)joint_owner.free(p_rid);
        return;
    }
    if (BodySW *body = body_owner.get(p_rid)) {
        // Its joints hold plain pointers to it: they go first.
        _free_joints_of(body);
        // An exception naming it (a joint's, or a caller's) would keep its RID for nothing.
        body_owner.for_each([&p_rid, body](BodySW *p_other) {
            // The body itself is skipped, since its own exceptions vanish with it. The walk covers
            // every body in the server, so the cost of freeing one body grows with the number that
            // exist.
            if (p_other != body) {
                p_other->remove_exception(p_rid);
            }
        });
        // The body leaves its space before it loses its shapes, so its pairs end in one go and the
        // removals below work on a body that no simulation is using.
        body->set_space(nullptr);
        while (body->get_shape_count()) {
            // Index 0 is removed each time because the count shrinks as shapes go: with three
            // shapes the loop sees counts of 3, 2 and 1 and stops at 0. The shapes themselves
            // survive; they have their own RIDs and may be used by other objects.
            body->remove_shape(0);
        }
        (void)body_owner.free(p_rid);
        return;
    }
    if (AreaSW *area = area_owner.get(p_rid)) {
        // Same order as for a body: out of the space first, then the shapes one by one. Areas have
        // no joints or exceptions to clear.
        area->set_space(nullptr);
        while (area->get_shape_count()) {
            area->remove_shape(0);
        }
        (void)area_owner.free(p_rid);
        return;
    }
    if (SpaceSW *space = space_owner.get(p_rid)) {
        // Bodies and areas are only moved out here, not destroyed, so the ones a caller created
        // stay valid and can be put into another space. Taking the front entry each time works
        // because set_space(nullptr) removes the object from this list.
        while (space->get_objects().size()) {
            CollisionObjectSW *co = space->get_objects().front()->get();
            co->set_space(nullptr);
        }
        // The set holds plain pointers, so the entry has to go before the space does; otherwise
        // the next step would follow a pointer to a destroyed space.
        active_spaces.erase(space);
        const RID default_area = space->get_default_area() ? space->get_default_area()->get_self() : RID();
        const RID static_body = space->get_static_global_body();
        _free_now(default_area);
        // Freeing the static body also frees the joints that tied other bodies to this world,
        // through _free_joints_of. The bodies at their other end remain.
        _free_now(static_body);
        (void)space_owner.free(p_rid);
        return;
    }
    // Reached when no table knows the RID, which covers an empty handle as well as one that has
    // already been freed.
    ERR_FAIL_MSG("Invalid ID.");
}

// Has to be called before step does anything, since step returns at once while initialized is
// false. Spaces and objects can be created without it.
void PhysicsServerSW::init() {
    collision_iterations = 8;
    step_counter = 1;
    initialized = true;
}

// Advances every active space by p_step seconds and gathers the figures that get_process_info
// reports. While the server is inactive or not initialized it returns before the counters are
// reset, so they keep the values of the last real step.
void PhysicsServerSW::step(float p_step) {
    if (!active || !initialized) {
        return;
    }
    steps++;
    island_count = 0;
    active_objects = 0;
    collision_pairs = 0;
    for (Set<SpaceSW *>::Element *e = active_spaces.front(); e; e = e->next()) {
        stepper->step(e->get(), p_step, collision_iterations, step_counter);
        // The counter moves on once per space, not once per call, so no two space steps share a
        // number. Starting from 1 with three active spaces, they receive 1, 2 and 3, and the next
        // call begins at 4.
        step_counter++;
        // Totals over all active spaces: two spaces with 3 and 2 islands give 5. The reset above
        // keeps one call's totals from running into the next.
        island_count += e->get()->get_island_count();
        active_objects += e->get()->get_active_objects();
        collision_pairs += e->get()->get_collision_pairs();
    }
}

void PhysicsServerSW::flush_queries() {
    if (!active) {
        return;
    }
    // While this is set, free() queues instead of destroying, and the calls that disable shapes or
    // change monitorable refuse objects that are in a space.
    flushing_queries = true;
    // Copied first: a callback may deactivate or free a space.
    LocalVector<RID> spaces;
    for (Set<SpaceSW *>::Element *e = active_spaces.front(); e; e = e->next()) {
        spaces.push_back(e->get()->get_self());
    }
    for (uint32_t i = 0; i < spaces.size(); i++) {
        SpaceSW *space = space_owner.get(spaces[i]);
        // Looked up and tested again on every turn, because a callback from an earlier space may
        // have deactivated this one, and it then has to be skipped. A space that a callback asked
        // to free is still registered and active at this point, so it gets its turn.
        if (space && active_spaces.has(space)) {
            space->call_queries();
        }
    }
    // Cleared before the queue is worked off, so that freeing is immediate again from here on.
    flushing_queries = false;

    // What the callbacks freed goes now, in the order they freed it (once, however often freed).
    LocalVector<RID> frees;
    // The queue is moved into a local list, which leaves pending_frees empty for the next flush
    // and keeps the list being walked separate from the member.
    SWAP(frees, pending_frees);
    for (uint32_t i = 0; i < frees.size(); i++) {
        // An entry may already be gone: the same RID can be queued twice, and an object can go
        // along with an earlier one, as a joint does with its body or a default area with its
        // space. Without this test those entries would report an invalid ID.
        if (_owns(frees[i])) {
            _free_now(frees[i]);
        }
    }
}

// Stops further stepping and nothing more. Objects that are still registered keep existing until
// they are freed or the server is destroyed.
void PhysicsServerSW::finish() {
    initialized = false;
}

// The figures come from the most recent step that ran, summed over the spaces active at that time;
// nothing is counted here.
int PhysicsServerSW::get_process_info(ProcessInfo p_info) {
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

PhysicsServer *PhysicsServerSW::create_func() {
    return memnew(PhysicsServerSW);
}

PhysicsServerSW::PhysicsServerSW() {
    // Only the first server takes the singleton slot. Another one created while it exists leaves
    // the pointer alone, and the destructor clears it only if it points to the server being
    // destroyed.
    if (!singletonsw) {
        singletonsw = this;
    }
    stepper = memnew(StepSW);
    // The broad phase of every space made from now on.
    bool use_bvh = true;
    if (ProjectSettings::get_singleton()) {
        // GLOBAL_DEF registers the setting with its default and returns the value in force. When
        // there are no project settings, the BVH default from above is used.
        use_bvh = GLOBAL_DEF("physics/3d/vexel_physics/use_bvh", true);
    }
    BroadPhaseSW::create_func = use_bvh ? BroadPhaseBVH::create_func : BroadPhaseOctree::create_func;
}

// Each loop asks its table for any remaining object rather than iterating, because one free can
// remove several: a space takes its default area, static body and world joints with it. The
// stepper is deleted last, once nothing is left to step.
PhysicsServerSW::~PhysicsServerSW() {
    // What the users did not free goes in dependency order: spaces empty themselves, then the
    // objects drop their shapes, then the shapes go.
    while (SpaceSW *space = space_owner.any()) {
        free(space->get_self());
    }
    while (JointSW *joint = joint_owner.any()) {
        free(joint->get_self());
    }
    while (BodySW *body = body_owner.any()) {
        free(body->get_self());
    }
    while (AreaSW *area = area_owner.any()) {
        free(area->get_self());
    }
    while (ShapeSW *shape = shape_owner.any()) {
        free(shape->get_self());
    }
    memdelete(stepper);
    if (singletonsw == this) {
        singletonsw = nullptr;
    }
}
