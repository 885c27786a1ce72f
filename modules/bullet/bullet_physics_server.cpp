/*
 * Turns RID-based physics calls into calls on the shapes, spaces, areas, bodies, soft bodies and
 * joints this server creates. A call typically resolves its RID through the owner of the expected
 * kind, reports an error and returns a neutral value when nothing resolves, and otherwise forwards
 * to the object. Spaces advance only through step, and only while listed in active_spaces.
 * Deletion goes through free, which shares the deferring_frees counter and two RID lists with
 * step, so that an object freed from a callback stays alive until the outermost step or free has
 * finished.
 */
#include "modules/bullet/bullet_physics_server.h"

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"
#include "modules/bullet/cone_twist_joint_bullet.h"
#include "modules/bullet/generic_6dof_joint_bullet.h"
#include "modules/bullet/hinge_joint_bullet.h"
#include "modules/bullet/pin_joint_bullet.h"
#include "modules/bullet/slider_joint_bullet.h"
#include "servers/physics/step_sw.h"

// The RID resolves only through the owner of the expected kind, so an RID of another kind is
// reported like a missing one instead of being read as the wrong class.
// A stale RID (freed already) resolves to nothing as well.
#define GET_SPACE(m_rid) SpaceBullet *space = _resolve(space_owner, m_rid)
// These macros declare a local pointer with a fixed name and don't test it. The null check must
// follow in the calling method, because only that method knows what to return. The fixed name also
// means that each macro fits once in a scope; a second object of the same kind has to be resolved
// by hand.
#define GET_SHAPE(m_rid) ShapeBullet *shape = _resolve(shape_owner, m_rid)
#define GET_AREA(m_rid) AreaBullet *area = _resolve(area_owner, m_rid)
// Finds rigid bodies only. The soft body section has its own macro, which declares a local of the
// same name, body, so the two can't share a scope. Methods that take either kind use
// _resolve_rigid_or_soft_body instead.
#define GET_BODY(m_rid) RigidBodyBullet *body = _resolve(rigid_body_owner, m_rid)

// Making the first server registers PhysicsServer and BulletPhysicsServer with the class table
// (memnew's post-initialisation). The direct states join them here: spaces and bodies make theirs
// once start-up has sealed the table, which then takes no new class.
PhysicsServer *BulletPhysicsServer::create_func() {
    // The server must be made first, because its creation is what registers the base classes. The
    // two direct state classes follow while the class table still accepts new entries. Moving them
    // to the first use of a space or body would come after the table is sealed.
    BulletPhysicsServer *server = memnew(BulletPhysicsServer);
    BulletPhysicsDirectSpaceState::initialize_class();
    BulletPhysicsDirectBodyState::initialize_class();
    return server;
}

// -- Shapes -------------------------------------------------------------------------------------------

RID BulletPhysicsServer::shape_create(ShapeType p_shape) {
    // The index check accepts values from 0 up to, but not including, SHAPE_CUSTOM, so a custom
    // shape is refused along with values out of range. Nothing has been allocated at this point,
    // and the caller gets an empty RID.
    ERR_FAIL_INDEX_V((int)p_shape, (int)SHAPE_CUSTOM, RID());
    return make(shape_owner, new ShapeBullet(p_shape));
}

void BulletPhysicsServer::shape_set_data(RID p_shape, const Variant &p_data) {
    GET_SHAPE(p_shape);
    ERR_FAIL_COND(!shape);
    shape->set_data(p_data);
}

PhysicsServer::ShapeType BulletPhysicsServer::shape_get_type(RID p_shape) const {
    GET_SHAPE(p_shape);
    // SHAPE_CUSTOM can serve as the error value because shape_create never accepts it as the type
    // of a new shape.
    ERR_FAIL_COND_V(!shape, SHAPE_CUSTOM);
    return shape->get_type();
}

Variant BulletPhysicsServer::shape_get_data(RID p_shape) const {
    GET_SHAPE(p_shape);
    ERR_FAIL_COND_V(!shape, Variant());
    return shape->get_data();
}

void BulletPhysicsServer::shape_set_margin(RID p_shape, float p_margin) {
    GET_SHAPE(p_shape);
    ERR_FAIL_COND(!shape);
    shape->set_margin(p_margin);
}

float BulletPhysicsServer::shape_get_margin(RID p_shape) const {
    GET_SHAPE(p_shape);
    ERR_FAIL_COND_V(!shape, 0.0f);
    return shape->get_margin();
}

// -- Spaces -------------------------------------------------------------------------------------------

RID BulletPhysicsServer::space_create() {
    SpaceBullet *space = new SpaceBullet;
    // Without project settings, as when the server is made on its own, the world is created with
    // soft body support. With them, GLOBAL_DEF supplies the setting and falls back to the same
    // default, true.
    const bool soft = ProjectSettings::get_singleton() ? (bool)GLOBAL_DEF("physics/3d/active_soft_world", true) : true;
    if (!space->create_empty_world(soft)) {
        delete space; // nothing of it was handed out
        return RID();
    }
    // The server keeps the iteration count itself and hands it to each new space, while
    // set_collision_iterations hands it to those that already exist. The two calls can therefore
    // come in either order. The space isn't added to active_spaces here, so creating one doesn't
    // yet make step advance it.
    space->set_solver_iterations(collision_iterations);
    return make(space_owner, space);
}

void BulletPhysicsServer::space_set_active(RID p_space, bool p_active) {
    GET_SPACE(p_space);
    ERR_FAIL_COND(!space);
    // Acting only on a change keeps a space in active_spaces at most once. step runs once per
    // entry, so a second entry would advance the space twice in one call, and a single erase would
    // then leave it active.
    if (space_is_active(p_space) == p_active) {
        return;
    }
    if (p_active) {
        active_spaces.push_back(space);
    } else {
        active_spaces.erase(space);
    }
}

bool BulletPhysicsServer::space_is_active(RID p_space) const {
    GET_SPACE(p_space);
    ERR_FAIL_COND_V(!space, false);
    // Membership in active_spaces is the only record of activity; there is no separate flag to
    // keep in line with it. The search is linear in the number of active spaces.
    return active_spaces.find(space) != -1;
}

void BulletPhysicsServer::space_set_param(RID p_space, SpaceParameter p_param, float p_value) {
    GET_SPACE(p_space);
    ERR_FAIL_COND(!space);
    space->set_param(p_param, p_value);
}

float BulletPhysicsServer::space_get_param(RID p_space, SpaceParameter p_param) const {
    GET_SPACE(p_space);
    ERR_FAIL_COND_V(!space, 0.0f);
    return space->get_param(p_param);
}

void BulletPhysicsServer::space_set_debug_contacts(RID p_space, int p_max_contacts) {
    GET_SPACE(p_space);
    ERR_FAIL_COND(!space);
    space->set_debug_contacts(p_max_contacts);
}

Vector<Vector3> BulletPhysicsServer::space_get_contacts(RID p_space) const {
    GET_SPACE(p_space);
    ERR_FAIL_COND_V(!space, Vector<Vector3>());
    return space->get_debug_contacts();
}

int BulletPhysicsServer::space_get_contact_count(RID p_space) const {
    GET_SPACE(p_space);
    ERR_FAIL_COND_V(!space, 0);
    return space->get_debug_contact_count();
}

PhysicsDirectSpaceState *BulletPhysicsServer::space_get_direct_state(RID p_space) {
    GET_SPACE(p_space);
    ERR_FAIL_COND_V(!space, nullptr);
    return space->get_direct_state();
}

// -- Areas --------------------------------------------------------------------------------------------

RID BulletPhysicsServer::area_create() { return make(area_owner, new AreaBullet); }

void BulletPhysicsServer::area_set_space(RID p_area, RID p_space) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    SpaceBullet *space = nullptr;
    // An empty RID is a valid request and means no space. An RID that is given but doesn't resolve
    // to a space is an error, and the method returns before set_space, so the area stays where it
    // was.
    if (p_space.is_valid()) {
        space = _resolve(space_owner, p_space);
        ERR_FAIL_COND(!space);
    }
    area->set_space(space);
}

RID BulletPhysicsServer::area_get_space(RID p_area) const {
    GET_AREA(p_area);
    ERR_FAIL_COND_V(!area, RID());
    // An area in no space answers with an empty RID and no error. An area that doesn't resolve
    // gives the same value, but is reported by the check above.
    return area->get_space() ? area->get_space()->get_self() : RID();
}

void BulletPhysicsServer::area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    area->set_override_mode(p_mode);
}

PhysicsServer::AreaSpaceOverrideMode BulletPhysicsServer::area_get_space_override_mode(RID p_area) const {
    GET_AREA(p_area);
    ERR_FAIL_COND_V(!area, AREA_SPACE_OVERRIDE_DISABLED);
    return area->get_override_mode();
}

void BulletPhysicsServer::area_add_shape(RID p_area, RID p_shape, const Transform &p_transform, bool p_disabled) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    // Both RIDs are resolved before the area is touched, so a bad shape RID leaves the area's
    // shape list unchanged.
    GET_SHAPE(p_shape);
    ERR_FAIL_COND(!shape);
    area->add_shape(shape, p_transform, p_disabled);
}

void BulletPhysicsServer::area_set_shape(RID p_area, int p_shape_idx, RID p_shape) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    GET_SHAPE(p_shape);
    ERR_FAIL_COND(!shape);
    area->set_shape(p_shape_idx, shape);
}

void BulletPhysicsServer::area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    area->set_shape_transform(p_shape_idx, p_transform);
}

int BulletPhysicsServer::area_get_shape_count(RID p_area) const {
    GET_AREA(p_area);
    ERR_FAIL_COND_V(!area, 0);
    return area->get_shape_count();
}

RID BulletPhysicsServer::area_get_shape(RID p_area, int p_shape_idx) const {
    GET_AREA(p_area);
    ERR_FAIL_COND_V(!area, RID());
    // The index is passed on without a check at this level. When the area has no shape to return
    // for it, the null pointer becomes an empty RID rather than being dereferenced.
    ShapeBullet *shape = area->get_shape(p_shape_idx);
    return shape ? shape->get_self() : RID();
}

Transform BulletPhysicsServer::area_get_shape_transform(RID p_area, int p_shape_idx) const {
    GET_AREA(p_area);
    ERR_FAIL_COND_V(!area, Transform());
    return area->get_shape_transform(p_shape_idx);
}

void BulletPhysicsServer::area_remove_shape(RID p_area, int p_shape_idx) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    area->remove_shape(p_shape_idx);
}

void BulletPhysicsServer::area_clear_shapes(RID p_area) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    area->remove_all_shapes();
}

void BulletPhysicsServer::area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    area->set_shape_disabled(p_shape_idx, p_disabled);
}

void BulletPhysicsServer::area_attach_object_instance_id(RID p_area, ObjectID p_id) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    area->set_instance_id(p_id);
}

ObjectID BulletPhysicsServer::area_get_object_instance_id(RID p_area) const {
    GET_AREA(p_area);
    ERR_FAIL_COND_V(!area, 0);
    return area->get_instance_id();
}

void BulletPhysicsServer::area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) {
    // A space's RID sets the space's own gravity and damping.
    GET_SPACE(p_area);
    // The space is tried first and its absence isn't an error, since the RID may equally be an
    // area's. Only when the area lookup below fails as well is the call reported.
    if (space) {
        space->set_area_param(p_param, p_value);
        return;
    }
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    area->set_param(p_param, p_value);
}

Variant BulletPhysicsServer::area_get_param(RID p_area, AreaParameter p_param) const {
    GET_SPACE(p_area);
    // Mirrors area_set_param: the same RID must be looked up in the same order, so that a value
    // written through a space's RID is read back from the space and not searched for among the
    // areas.
    if (space) {
        return space->get_area_param(p_param);
    }
    GET_AREA(p_area);
    ERR_FAIL_COND_V(!area, Variant());
    return area->get_param(p_param);
}

void BulletPhysicsServer::area_set_transform(RID p_area, const Transform &p_transform) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    area->set_transform(p_transform);
}

Transform BulletPhysicsServer::area_get_transform(RID p_area) const {
    GET_AREA(p_area);
    ERR_FAIL_COND_V(!area, Transform());
    return area->get_transform();
}

void BulletPhysicsServer::area_set_collision_mask(RID p_area, uint32_t p_mask) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    area->set_collision_mask(p_mask);
}

void BulletPhysicsServer::area_set_collision_layer(RID p_area, uint32_t p_layer) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    area->set_collision_layer(p_layer);
}

void BulletPhysicsServer::area_set_monitorable(RID p_area, bool p_monitorable) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    area->set_monitorable(p_monitorable);
}

void BulletPhysicsServer::area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    // Slot 1 receives the bodies and slot 0, set by the next method, the areas. The slots are
    // independent: the area goes on monitoring while either has a receiver, so clearing one
    // callback doesn't stop the reports to the other.
    area->set_monitor_callback(1, p_receiver, p_method);
}

void BulletPhysicsServer::area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    area->set_monitor_callback(0, p_receiver, p_method);
}

void BulletPhysicsServer::area_set_ray_pickable(RID p_area, bool p_enable) {
    GET_AREA(p_area);
    ERR_FAIL_COND(!area);
    area->set_ray_pickable(p_enable);
}

bool BulletPhysicsServer::area_is_ray_pickable(RID p_area) const {
    GET_AREA(p_area);
    ERR_FAIL_COND_V(!area, false);
    return area->is_ray_pickable();
}

// -- Bodies -------------------------------------------------------------------------------------------

RID BulletPhysicsServer::body_create(BodyMode p_mode, bool p_init_sleeping) {
    RigidBodyBullet *body = new RigidBodyBullet;
    // The mode is set before the sleeping state, and both before the RID exists, so no caller can
    // see the body half set up. The body starts in no space; body_set_space puts it into one
    // later.
    body->set_mode(p_mode);
    if (p_init_sleeping) {
        body->set_state(BODY_STATE_SLEEPING, true);
    }
    return make(rigid_body_owner, body);
}

void BulletPhysicsServer::body_set_space(RID p_body, RID p_space) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    SpaceBullet *space = nullptr;
    // Follows the same rule as for areas: an empty RID takes the body out of its space, while an
    // RID that resolves to no space is refused and leaves the body in its present one.
    if (p_space.is_valid()) {
        space = _resolve(space_owner, p_space);
        ERR_FAIL_COND(!space);
    }
    body->set_space(space);
}

RID BulletPhysicsServer::body_get_space(RID p_body) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, RID());
    return body->get_space() ? body->get_space()->get_self() : RID();
}

void BulletPhysicsServer::body_set_mode(RID p_body, BodyMode p_mode) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_mode(p_mode);
}

PhysicsServer::BodyMode BulletPhysicsServer::body_get_mode(RID p_body) const {
    GET_BODY(p_body);
    // The fallback is a legal mode too, so the returned value alone doesn't tell a static body
    // from an RID that didn't resolve; the reported error does.
    ERR_FAIL_COND_V(!body, BODY_MODE_STATIC);
    return body->get_mode();
}

void BulletPhysicsServer::body_add_shape(RID p_body, RID p_shape, const Transform &p_transform, bool p_disabled) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    GET_SHAPE(p_shape);
    ERR_FAIL_COND(!shape);
    body->add_shape(shape, p_transform, p_disabled);
}

void BulletPhysicsServer::body_set_shape(RID p_body, int p_shape_idx, RID p_shape) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    GET_SHAPE(p_shape);
    ERR_FAIL_COND(!shape);
    body->set_shape(p_shape_idx, shape);
}

void BulletPhysicsServer::body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_shape_transform(p_shape_idx, p_transform);
}

int BulletPhysicsServer::body_get_shape_count(RID p_body) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, 0);
    return body->get_shape_count();
}

RID BulletPhysicsServer::body_get_shape(RID p_body, int p_shape_idx) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, RID());
    ShapeBullet *shape = body->get_shape(p_shape_idx);
    return shape ? shape->get_self() : RID();
}

Transform BulletPhysicsServer::body_get_shape_transform(RID p_body, int p_shape_idx) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, Transform());
    return body->get_shape_transform(p_shape_idx);
}

void BulletPhysicsServer::body_remove_shape(RID p_body, int p_shape_idx) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->remove_shape(p_shape_idx);
}

void BulletPhysicsServer::body_clear_shapes(RID p_body) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->remove_all_shapes();
}

void BulletPhysicsServer::body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_shape_disabled(p_shape_idx, p_disabled);
}

// Soft bodies are bodies here too: their node names itself through these two.
void BulletPhysicsServer::body_attach_object_instance_id(RID p_body, ObjectID p_id) {
    // Works on the common base class, because the instance ID belongs to every collision object.
    // GET_BODY wouldn't do here, as it doesn't find soft bodies.
    CollisionObjectBullet *body = _resolve_rigid_or_soft_body(p_body);
    ERR_FAIL_COND(!body);
    body->set_instance_id(p_id);
}

ObjectID BulletPhysicsServer::body_get_object_instance_id(RID p_body) const {
    CollisionObjectBullet *body = _resolve_rigid_or_soft_body(p_body);
    ERR_FAIL_COND_V(!body, 0);
    return body->get_instance_id();
}

void BulletPhysicsServer::body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_ccd(p_enable);
}

bool BulletPhysicsServer::body_is_continuous_collision_detection_enabled(RID p_body) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, false);
    return body->is_ccd();
}

void BulletPhysicsServer::body_set_collision_layer(RID p_body, uint32_t p_layer) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_collision_layer(p_layer);
}

uint32_t BulletPhysicsServer::body_get_collision_layer(RID p_body) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, 0);
    return body->get_collision_layer();
}

void BulletPhysicsServer::body_set_collision_mask(RID p_body, uint32_t p_mask) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_collision_mask(p_mask);
}

uint32_t BulletPhysicsServer::body_get_collision_mask(RID p_body) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, 0);
    return body->get_collision_mask();
}

void BulletPhysicsServer::body_set_param(RID p_body, BodyParameter p_param, float p_value) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_param(p_param, p_value);
}

float BulletPhysicsServer::body_get_param(RID p_body, BodyParameter p_param) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, 0.0f);
    return body->get_param(p_param);
}

void BulletPhysicsServer::body_set_kinematic_safe_margin(RID p_body, float p_margin) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_kinematic_safe_margin(p_margin);
}

float BulletPhysicsServer::body_get_kinematic_safe_margin(RID p_body) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, 0.0f);
    return body->get_kinematic_safe_margin();
}

void BulletPhysicsServer::body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_state(p_state, p_variant);
}

Variant BulletPhysicsServer::body_get_state(RID p_body, BodyState p_state) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, Variant());
    return body->get_state(p_state);
}

void BulletPhysicsServer::body_set_applied_force(RID p_body, const Vector3 &p_force) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_applied_force(p_force);
}

Vector3 BulletPhysicsServer::body_get_applied_force(RID p_body) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, Vector3());
    return body->get_applied_force();
}

void BulletPhysicsServer::body_set_applied_torque(RID p_body, const Vector3 &p_torque) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_applied_torque(p_torque);
}

Vector3 BulletPhysicsServer::body_get_applied_torque(RID p_body) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, Vector3());
    return body->get_applied_torque();
}

void BulletPhysicsServer::body_add_central_force(RID p_body, const Vector3 &p_force) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->add_central_force(p_force);
}

void BulletPhysicsServer::body_add_force(RID p_body, const Vector3 &p_force, const Vector3 &p_position) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->add_force(p_force, p_position);
}

void BulletPhysicsServer::body_add_torque(RID p_body, const Vector3 &p_torque) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->add_torque(p_torque);
}

void BulletPhysicsServer::body_apply_central_impulse(RID p_body, const Vector3 &p_impulse) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->apply_central_impulse(p_impulse);
}

void BulletPhysicsServer::body_apply_impulse(RID p_body, const Vector3 &p_position, const Vector3 &p_impulse) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->apply_impulse(p_position, p_impulse);
}

void BulletPhysicsServer::body_apply_torque_impulse(RID p_body, const Vector3 &p_impulse) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->apply_torque_impulse(p_impulse);
}

void BulletPhysicsServer::body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    // Replaces the velocity along the axis, keeping the rest.
    Vector3 v = body->get_state(BODY_STATE_LINEAR_VELOCITY);
    // Only the direction of the argument picks the axis; its length is the new speed along that
    // axis. For a velocity of (3, 4, 0) and an argument of (0, 2, 0), the axis is (0, 1, 0).
    const Vector3 axis = p_axis_velocity.normalized();
    // Takes out the part of the velocity that lies along the axis. In the example the dot product
    // is 4, which leaves (3, 0, 0). The axis must have unit length here, or the wrong amount would
    // be subtracted.
    v -= axis * axis.dot(v);
    // Adds the requested part, giving (3, 2, 0) in the example. Without the subtraction before it
    // the two speeds would add up to (3, 6, 0), and repeated calls would go on accelerating the
    // body.
    v += p_axis_velocity;
    body->set_state(BODY_STATE_LINEAR_VELOCITY, v);
}

void BulletPhysicsServer::body_set_axis_lock(RID p_body, BodyAxis p_axis, bool p_lock) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_axis_lock(p_axis, p_lock);
}

bool BulletPhysicsServer::body_is_axis_locked(RID p_body, BodyAxis p_axis) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, false);
    return body->is_axis_locked(p_axis);
}

void BulletPhysicsServer::body_add_collision_exception(RID p_body, RID p_body_b) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->add_collision_exception(p_body_b);
    // Bullet keeps overlapping pairs from step to step and filters them when they are formed, so a
    // pair that already exists has to be looked at again once the exceptions change. A body
    // outside a space has no such pairs, and its exceptions are simply stored.
    if (body->get_space()) {
        body->get_space()->refilter(body);
    }
}

void BulletPhysicsServer::body_remove_collision_exception(RID p_body, RID p_body_b) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->remove_collision_exception(p_body_b);
    // Removing an exception needs the same treatment as adding one: a pair that was kept apart so
    // far may now have to collide, even if the two bodies haven't moved.
    if (body->get_space()) {
        body->get_space()->refilter(body);
    }
}

void BulletPhysicsServer::body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    // The RIDs are appended to the caller's list, which isn't cleared first. The caller owns the
    // list and must pass a valid pointer, as it isn't tested here.
    for (const Set<RID>::Element *e = body->get_collision_exceptions().front(); e; e = e->next()) {
        p_exceptions->push_back(e->get());
    }
}

void BulletPhysicsServer::body_set_max_contacts_reported(RID p_body, int p_contacts) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_max_collisions_detection(p_contacts);
}

int BulletPhysicsServer::body_get_max_contacts_reported(RID p_body) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, 0);
    return body->get_max_contacts_reported();
}

void BulletPhysicsServer::body_set_omit_force_integration(RID p_body, bool p_omit) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_omit_force_integration(p_omit);
}

bool BulletPhysicsServer::body_is_omitting_force_integration(RID p_body) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, false);
    return body->is_omitting_force_integration();
}

void BulletPhysicsServer::body_set_force_integration_callback(RID p_body, Object *p_receiver,
                                                              const StringName &p_method, const Variant &p_udata) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    // The receiver is handed on as an instance ID instead of a pointer, with 0 standing for no
    // receiver. free uses the same value to silence a body that waits for its deletion.
    body->set_force_integration_callback(p_receiver ? p_receiver->get_instance_id() : 0, p_method, p_udata);
}

void BulletPhysicsServer::body_set_ray_pickable(RID p_body, bool p_enable) {
    GET_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_ray_pickable(p_enable);
}

bool BulletPhysicsServer::body_is_ray_pickable(RID p_body) const {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, false);
    return body->is_ray_pickable();
}

PhysicsDirectBodyState *BulletPhysicsServer::body_get_direct_state(RID p_body) {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, nullptr);
    // Being outside a space is an ordinary situation for a body, so this returns null without
    // reporting an error. Callers have to test the result even when they know that the RID is
    // valid.
    if (!body->get_space()) {
        return nullptr;
    }
    return body->get_direct_state();
}

bool BulletPhysicsServer::body_test_motion(RID p_body, const Transform &p_from, const Vector3 &p_motion,
                                           bool p_infinite_inertia, MotionResult *r_result,
                                           bool p_exclude_raycast_shapes, const Set<RID> &p_exclude) {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, false);
    // The test is a query against the world of the body's own space, so a body in no space can't
    // be tested. On these early returns r_result isn't written, and the caller must not read it as
    // a result.
    ERR_FAIL_COND_V(!body->get_space(), false);
    return body->get_space()->test_body_motion(body, p_from, p_motion, p_infinite_inertia, r_result,
                                               p_exclude_raycast_shapes, p_exclude);
}

int BulletPhysicsServer::body_test_ray_separation(RID p_body, const Transform &p_transform, bool p_infinite_inertia,
                                                  Vector3 &r_recover_motion, SeparationResult *r_results,
                                                  int p_result_max, float) {
    GET_BODY(p_body);
    ERR_FAIL_COND_V(!body, 0);
    // As with body_test_motion, the query needs the body's space. A return of 0 from these checks
    // leaves r_recover_motion and r_results as the caller passed them. The last parameter has no
    // name because this implementation doesn't use it.
    ERR_FAIL_COND_V(!body->get_space(), 0);
    return body->get_space()->test_ray_separation(body, p_transform, p_infinite_inertia, r_recover_motion, r_results,
                                                  p_result_max);
}

// -- Soft bodies --------------------------------------------------------------------------------------

#define GET_SOFT_BODY(m_rid) SoftBodyBullet *body = _resolve(soft_body_owner, m_rid)

// The flag of the interface is ignored: the soft body is created the same way for either value. It
// belongs to no space until soft_body_set_space is called.
RID BulletPhysicsServer::soft_body_create(bool) { return make(soft_body_owner, new SoftBodyBullet); }

void BulletPhysicsServer::soft_body_update_visual_server(RID p_body, SoftBodyVisualServerHandler *p_handler) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->update_visual_server(p_handler);
}

void BulletPhysicsServer::soft_body_set_space(RID p_body, RID p_space) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND(!body);
    SpaceBullet *space = nullptr;
    // An empty RID takes the soft body out of its space; one that doesn't resolve to a space is
    // reported and changes nothing.
    if (p_space.is_valid()) {
        space = _resolve(space_owner, p_space);
        ERR_FAIL_COND(!space);
    }
    body->set_space(space);
}

RID BulletPhysicsServer::soft_body_get_space(RID p_body) const {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND_V(!body, RID());
    return body->get_space() ? body->get_space()->get_self() : RID();
}

void BulletPhysicsServer::soft_body_set_mesh(RID p_body, const Ref<Resource> &p_mesh) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_soft_mesh(p_mesh); // anything but a Mesh counts as none
}

void BulletPhysicsServer::soft_body_set_collision_layer(RID p_body, uint32_t p_layer) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_collision_layer(p_layer);
}

uint32_t BulletPhysicsServer::soft_body_get_collision_layer(RID p_body) const {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND_V(!body, 0);
    return body->get_collision_layer();
}

void BulletPhysicsServer::soft_body_set_collision_mask(RID p_body, uint32_t p_mask) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_collision_mask(p_mask);
}

uint32_t BulletPhysicsServer::soft_body_get_collision_mask(RID p_body) const {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND_V(!body, 0);
    return body->get_collision_mask();
}

void BulletPhysicsServer::soft_body_add_collision_exception(RID p_body, RID p_body_b) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND(!body);
    // The other RID may name a rigid body as well as a soft one. The pointer serves only as proof
    // that the RID resolves; what is stored is the RID itself, which is also what
    // soft_body_get_collision_exceptions returns.
    CollisionObjectBullet *other_body = _resolve_rigid_or_soft_body(p_body_b);
    ERR_FAIL_COND(!other_body);
    body->add_collision_exception(p_body_b);
}

void BulletPhysicsServer::soft_body_remove_collision_exception(RID p_body, RID p_body_b) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND(!body);
    CollisionObjectBullet *other_body = _resolve_rigid_or_soft_body(p_body_b);
    ERR_FAIL_COND(!other_body);
    body->remove_collision_exception(p_body_b);
}

void BulletPhysicsServer::soft_body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND(!body);
    // Appends to the caller's list without clearing it, as the method for rigid bodies does.
    for (const Set<RID>::Element *e = body->get_collision_exceptions().front(); e; e = e->next()) {
        p_exceptions->push_back(e->get());
    }
}

void BulletPhysicsServer::soft_body_set_state(RID, BodyState, const Variant &) {
    WARN_PRINT("soft_body_state is not implemented yet in Bullet backend.");
}

Variant BulletPhysicsServer::soft_body_get_state(RID, BodyState) const {
    WARN_PRINT("soft_body_state is not implemented yet in Bullet backend.");
    return Variant();
}

void BulletPhysicsServer::soft_body_set_transform(RID p_body, const Transform &p_transform) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_soft_transform(p_transform);
}

Vector3 BulletPhysicsServer::soft_body_get_vertex_position(RID p_body, int p_vertex_index) const {
    const Vector3 pos;
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND_V(!body, pos);
    // Reads the same node position as soft_body_get_point_global_position, so an index means the
    // same point in both, and also in soft_body_move_point, which writes that position.
    return body->get_node_position(p_vertex_index);
}

void BulletPhysicsServer::soft_body_set_ray_pickable(RID p_body, bool p_enable) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_ray_pickable(p_enable);
}

bool BulletPhysicsServer::soft_body_is_ray_pickable(RID p_body) const {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND_V(!body, false);
    return body->is_ray_pickable();
}

// The seven material and solver values: stored, and applied to the Bullet body when there is one.
#define SOFT_BODY_VALUE(m_name, m_member)                                                                    \
    void BulletPhysicsServer::soft_body_set_##m_name(RID p_body, float p_value) {                            \
        GET_SOFT_BODY(p_body);                                                                               \
        ERR_FAIL_COND(!body);                                                                                \
        body->set_##m_member(p_value);                                                                       \
    }                                                                                                        \
    float BulletPhysicsServer::soft_body_get_##m_name(RID p_body) {                                          \
        GET_SOFT_BODY(p_body);                                                                               \
        ERR_FAIL_COND_V(!body, 0.f);                                                                         \
        return body->get_##m_member();                                                                       \
    }

// The first argument forms the name of the server method and the second that of the soft body's
// method. They differ only where the interface has its own spelling: areaAngular_stiffness on the
// server reaches set_area_angular_stiffness on the body. Each line defines both a setter and a
// getter, and the getter returns 0 when the RID doesn't resolve.
SOFT_BODY_VALUE(total_mass, total_mass)
SOFT_BODY_VALUE(linear_stiffness, linear_stiffness)
SOFT_BODY_VALUE(areaAngular_stiffness, area_angular_stiffness)
SOFT_BODY_VALUE(volume_stiffness, volume_stiffness)
SOFT_BODY_VALUE(pressure_coefficient, pressure_coefficient)
SOFT_BODY_VALUE(pose_matching_coefficient, pose_matching_coefficient)
SOFT_BODY_VALUE(damping_coefficient, damping_coefficient)
SOFT_BODY_VALUE(drag_coefficient, drag_coefficient)

void BulletPhysicsServer::soft_body_set_simulation_precision(RID p_body, int p_simulation_precision) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_simulation_precision(p_simulation_precision);
}

int BulletPhysicsServer::soft_body_get_simulation_precision(RID p_body) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND_V(!body, 0.f);
    return body->get_simulation_precision();
}

void BulletPhysicsServer::soft_body_move_point(RID p_body, int p_point_index, const Vector3 &p_global_position) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND(!body);
    body->set_node_position(p_point_index, p_global_position);
}

Vector3 BulletPhysicsServer::soft_body_get_point_global_position(RID p_body, int p_point_index) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND_V(!body, Vector3(0., 0., 0.));
    return body->get_node_position(p_point_index);
}

Vector3 BulletPhysicsServer::soft_body_get_point_offset(RID p_body, int p_point_index) const {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND_V(!body, Vector3());
    // Unlike the two position getters, this one asks for the vertex offset and not for the node
    // position, so the results aren't interchangeable.
    return body->get_vertex_offset(p_point_index);
}

void BulletPhysicsServer::soft_body_remove_all_pinned_points(RID p_body) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND(!body);
    // Pins are undone through the masses of the nodes, for the whole body at once, and not by
    // unpinning point after point. In a Bullet soft body a node with an inverse mass of zero is
    // one that the solver doesn't move.
    body->reset_all_node_mass();
}

void BulletPhysicsServer::soft_body_pin_point(RID p_body, int p_point_index, bool p_pin) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND(!body);
    if (p_pin) {
        body->pin_node(p_point_index);
    } else {
        body->unpin_node(p_point_index);
    }
}

bool BulletPhysicsServer::soft_body_is_point_pinned(RID p_body, int p_point_index) {
    GET_SOFT_BODY(p_body);
    ERR_FAIL_COND_V(!body, 0.f);
    return body->is_node_pinned(p_point_index);
}

// -- Joints -------------------------------------------------------------------------------------------

// The checks of every joint creation: body A resolves and is in a space; body B, when given,
// resolves, is in the same space and is not body A.
#define GET_JOINT_BODIES(m_body_A, m_body_B)                                                                  \
    RigidBodyBullet *body_A = _resolve(rigid_body_owner, m_body_A);                                               \
    ERR_FAIL_COND_V(!body_A, RID());                                                                          \
    ERR_FAIL_COND_V_MSG(!body_A->get_space(), RID(),                                                          \
                        "Before create a joint the Body" + String("A") + " must be added to a space!");       \
    RigidBodyBullet *body_B = nullptr;                                                                        \
    if (m_body_B.is_valid()) {                                                                                \
        body_B = _resolve(rigid_body_owner, m_body_B);                                                            \
        ERR_FAIL_COND_V(!body_B, RID());                                                                      \
        ERR_FAIL_COND_V_MSG(!body_B->get_space(), RID(),                                                      \
                            "Before create a joint the Body" + String("B") + " must be added to a space!");   \
        ERR_FAIL_COND_V_MSG(body_A->get_space() != body_B->get_space(), RID(),                                \
                            "In order to create a joint the Body_A and Body_B must be in the same space!");   \
        ERR_FAIL_COND_V(body_A == body_B, RID());                                                             \
    }                                                                                                         \
    ((void)0)

// Both frames in Bullet's form; a frame whose scale has a zero axis refuses the joint.
#define GET_JOINT_FRAMES(m_frame_A, m_frame_B)                                                                \
    btTransform frame_A = btTransform::getIdentity();                                                         \
    btTransform frame_B = btTransform::getIdentity();                                                         \
    const bool frame_A_has_zero_scale = !joint_frame_to_bullet(m_frame_A, body_A->get_body_scale(), frame_A); \
    ERR_FAIL_COND_V_MSG(frame_A_has_zero_scale, RID(), "The frame of body A has a zero scale.");              \
    const bool frame_B_has_zero_scale =                                                                       \
            body_B && !joint_frame_to_bullet(m_frame_B, body_B->get_body_scale(), frame_B);                   \
    ERR_FAIL_COND_V_MSG(frame_B_has_zero_scale, RID(), "The frame of body B has a zero scale.");              \
    ((void)0)

// The joint, of the kind, unbroken; otherwise reported, returning m_ret.
#define GET_JOINT_OF_TYPE_V(m_rid, m_class, m_type, m_ret)                                                     \
    JointBullet *joint = _resolve(joint_owner, m_rid);                                                            \
    ERR_FAIL_COND_V(!joint, m_ret);                                                                           \
    ERR_FAIL_COND_V(joint->get_type() != m_type, m_ret);                                                      \
    ERR_FAIL_COND_V_MSG(joint->is_broken(), m_ret, "A body or the space of this joint is gone.");            \
    m_class *typed = static_cast<m_class *>(joint)

// The variant for methods that return nothing. The kind must be compared before the cast, because
// static_cast doesn't check it and would read one joint class as another. The broken check comes
// before any use of typed, so a joint that has lost a body or its space is reported instead of
// being changed. Both variants declare joint and typed in the caller's scope.
#define GET_JOINT_OF_TYPE(m_rid, m_class, m_type)                                                             \
    JointBullet *joint = _resolve(joint_owner, m_rid);                                                            \
    ERR_FAIL_COND(!joint);                                                                                    \
    ERR_FAIL_COND(joint->get_type() != m_type);                                                               \
    ERR_FAIL_COND_MSG(joint->is_broken(), "A body or the space of this joint is gone.");                     \
    m_class *typed = static_cast<m_class *>(joint)

// The last step of each joint_create method. It relies on GET_JOINT_BODIES having run: body A is
// then known to be in a space, and body B, if there is one, in the same space, so the space of
// body A serves for both. The new joint is handed over here and is deleted later by _free_now.
RID BulletPhysicsServer::_make_joint(JointBullet *p_joint, RigidBodyBullet *p_body_a) {
    p_joint->add_to_space(p_body_a->get_space());
    return make(joint_owner, p_joint);
}

PhysicsServer::JointType BulletPhysicsServer::joint_get_type(RID p_joint) const {
    JointBullet *joint = _resolve(joint_owner, p_joint);
    // JOINT_PIN is a real kind as well as the fallback, so an RID that doesn't resolve is told
    // from a pin joint only by the reported error.
    ERR_FAIL_COND_V(!joint, JOINT_PIN);
    return joint->get_type();
}

void BulletPhysicsServer::joint_disable_collisions_between_bodies(RID p_joint, const bool p_disable) {
    // Applies to joints of every kind, so the joint is resolved directly and its type isn't
    // compared, unlike in the setters for one kind.
    JointBullet *joint = _resolve(joint_owner, p_joint);
    ERR_FAIL_COND(!joint);
    joint->set_collisions_disabled(p_disable);
}

bool BulletPhysicsServer::joint_is_disabled_collisions_between_bodies(RID p_joint) const {
    JointBullet *joint = _resolve(joint_owner, p_joint);
    ERR_FAIL_COND_V(!joint, false);
    return joint->are_collisions_disabled();
}

RID BulletPhysicsServer::joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B,
                                          const Vector3 &p_local_B) {
    // All checks return before the joint is allocated, so a refused request leaves nothing to
    // clean up. A pin is given by points and not by frames, which is why the zero scale check of
    // the other kinds is absent. With an empty RID for body B, body_B stays null and the joint has
    // only body A.
    GET_JOINT_BODIES(p_body_A, p_body_B);
    return _make_joint(new PinJointBullet(body_A, p_local_A, body_B, p_local_B), body_A);
}

void BulletPhysicsServer::pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) {
    GET_JOINT_OF_TYPE(p_joint, PinJointBullet, JOINT_PIN);
    typed->set_param(p_param, p_value);
}

float BulletPhysicsServer::pin_joint_get_param(RID p_joint, PinJointParam p_param) const {
    GET_JOINT_OF_TYPE_V(p_joint, PinJointBullet, JOINT_PIN, 0);
    return typed->get_param(p_param);
}

void BulletPhysicsServer::pin_joint_set_local_a(RID p_joint, const Vector3 &p_A) {
    GET_JOINT_OF_TYPE(p_joint, PinJointBullet, JOINT_PIN);
    typed->set_pivot_in_a(p_A);
}

Vector3 BulletPhysicsServer::pin_joint_get_local_a(RID p_joint) const {
    GET_JOINT_OF_TYPE_V(p_joint, PinJointBullet, JOINT_PIN, Vector3());
    return typed->get_pivot_in_a();
}

void BulletPhysicsServer::pin_joint_set_local_b(RID p_joint, const Vector3 &p_B) {
    GET_JOINT_OF_TYPE(p_joint, PinJointBullet, JOINT_PIN);
    typed->set_pivot_in_b(p_B);
}

Vector3 BulletPhysicsServer::pin_joint_get_local_b(RID p_joint) const {
    GET_JOINT_OF_TYPE_V(p_joint, PinJointBullet, JOINT_PIN, Vector3());
    return typed->get_pivot_in_b();
}

RID BulletPhysicsServer::joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B,
                                            const Transform &p_hinge_B) {
    GET_JOINT_BODIES(p_body_A, p_body_B);
    // Must come after GET_JOINT_BODIES, since it reads the scale of body_A and body_B from the
    // locals declared there. Without body B its frame isn't converted: frame_B stays the identity,
    // whatever transform the caller passed, and can't cause a refusal.
    GET_JOINT_FRAMES(p_hinge_A, p_hinge_B);
    return _make_joint(new HingeJointBullet(body_A, body_B, frame_A, frame_B), body_A);
}

RID BulletPhysicsServer::joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A,
                                                   RID p_body_B, const Vector3 &p_pivot_B,
                                                   const Vector3 &p_axis_B) {
    GET_JOINT_BODIES(p_body_A, p_body_B);
    // The constructor takes both bodies, then both pivots, then both axes, while the method's
    // parameters are grouped by body. Pivots and axes have the same type, so the compiler wouldn't
    // notice if they were swapped. No frames are converted here, hence no scale check.
    return _make_joint(new HingeJointBullet(body_A, body_B, p_pivot_A, p_pivot_B, p_axis_A, p_axis_B), body_A);
}

void BulletPhysicsServer::hinge_joint_set_param(RID p_joint, HingeJointParam p_param, float p_value) {
    GET_JOINT_OF_TYPE(p_joint, HingeJointBullet, JOINT_HINGE);
    typed->set_param(p_param, p_value);
}

float BulletPhysicsServer::hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const {
    GET_JOINT_OF_TYPE_V(p_joint, HingeJointBullet, JOINT_HINGE, 0);
    return typed->get_param(p_param);
}

void BulletPhysicsServer::hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) {
    GET_JOINT_OF_TYPE(p_joint, HingeJointBullet, JOINT_HINGE);
    typed->set_flag(p_flag, p_value);
}

bool BulletPhysicsServer::hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const {
    GET_JOINT_OF_TYPE_V(p_joint, HingeJointBullet, JOINT_HINGE, false);
    return typed->get_flag(p_flag);
}

RID BulletPhysicsServer::joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B,
                                             const Transform &p_local_frame_B) {
    GET_JOINT_BODIES(p_body_A, p_body_B);
    // Both frames are converted before the joint exists. If either has a zero scale on an axis,
    // the method returns an empty RID with nothing allocated.
    GET_JOINT_FRAMES(p_local_frame_A, p_local_frame_B);
    return _make_joint(new SliderJointBullet(body_A, body_B, frame_A, frame_B), body_A);
}

void BulletPhysicsServer::slider_joint_set_param(RID p_joint, SliderJointParam p_param, float p_value) {
    GET_JOINT_OF_TYPE(p_joint, SliderJointBullet, JOINT_SLIDER);
    typed->set_param(p_param, p_value);
}

float BulletPhysicsServer::slider_joint_get_param(RID p_joint, SliderJointParam p_param) const {
    GET_JOINT_OF_TYPE_V(p_joint, SliderJointBullet, JOINT_SLIDER, 0);
    return typed->get_param(p_param);
}

RID BulletPhysicsServer::joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B,
                                                 const Transform &p_local_frame_B) {
    GET_JOINT_BODIES(p_body_A, p_body_B);
    GET_JOINT_FRAMES(p_local_frame_A, p_local_frame_B);
    return _make_joint(new ConeTwistJointBullet(body_A, body_B, frame_A, frame_B), body_A);
}

void BulletPhysicsServer::cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, float p_value) {
    GET_JOINT_OF_TYPE(p_joint, ConeTwistJointBullet, JOINT_CONE_TWIST);
    typed->set_param(p_param, p_value);
}

float BulletPhysicsServer::cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const {
    GET_JOINT_OF_TYPE_V(p_joint, ConeTwistJointBullet, JOINT_CONE_TWIST, 0.);
    return typed->get_param(p_param);
}

RID BulletPhysicsServer::joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B,
                                                   const Transform &p_local_frame_B) {
    GET_JOINT_BODIES(p_body_A, p_body_B);
    GET_JOINT_FRAMES(p_local_frame_A, p_local_frame_B);
    return _make_joint(new Generic6DOFJointBullet(body_A, body_B, frame_A, frame_B), body_A);
}

void BulletPhysicsServer::generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis,
                                                       G6DOFJointAxisParam p_param, float p_value) {
    GET_JOINT_OF_TYPE(p_joint, Generic6DOFJointBullet, JOINT_6DOF);
    // Each parameter exists once per axis, so the axis goes along with it, and the same holds for
    // the flags below. The other joint kinds in this server have one value per parameter.
    typed->set_param(p_axis, p_param, p_value);
}

float BulletPhysicsServer::generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis,
                                                        G6DOFJointAxisParam p_param) {
    GET_JOINT_OF_TYPE_V(p_joint, Generic6DOFJointBullet, JOINT_6DOF, 0);
    return typed->get_param(p_axis, p_param);
}

void BulletPhysicsServer::generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag,
                                                      bool p_enable) {
    GET_JOINT_OF_TYPE(p_joint, Generic6DOFJointBullet, JOINT_6DOF);
    typed->set_flag(p_axis, p_flag, p_enable);
}

bool BulletPhysicsServer::generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) {
    GET_JOINT_OF_TYPE_V(p_joint, Generic6DOFJointBullet, JOINT_6DOF, false);
    return typed->get_flag(p_axis, p_flag);
}

CollisionObjectBullet *BulletPhysicsServer::get_collision_object(RID p_rid) const {
    // Looks among the rigid bodies first and then among the areas. An RID is owned by one kind, so
    // the order doesn't change the result. Soft bodies aren't searched, and null comes back
    // without an error when neither owner knows the RID.
    if (RigidBodyBullet *body = _resolve(rigid_body_owner, p_rid)) {
        return body;
    }
    return _resolve(area_owner, p_rid);
}

// -- Whole server -------------------------------------------------------------------------------------

BulletPhysicsServer::~BulletPhysicsServer() {
    // Bodies and areas leave their spaces before the spaces go, and shapes go last.
    for (int pass = 0; pass < 3; pass++) {
        // The RIDs are collected first and freed afterwards, because _free_now erases from live
        // and would invalidate the element the loop stands on. The list is built anew in each
        // pass, so it holds only what the earlier passes left.
        Vector<RID> left;
        for (const Set<RID>::Element *e = live.front(); e; e = e->next()) {
            const RID &rid = e->get();
            const bool object = rigid_body_owner.owns(rid) || area_owner.owns(rid) || soft_body_owner.owns(rid);
            // Pass 0 takes rigid bodies, areas and soft bodies, pass 1 the spaces, and pass 2 all
            // that remains, namely shapes and joints. A shape freed before its owners would first
            // have to be removed from each of them.
            if ((pass == 0 && object) || (pass == 1 && space_owner.owns(rid)) || pass == 2) {
                left.push_back(rid);
            }
        }
        for (int i = 0; i < left.size(); i++) {
            free(left[i]);
        }
    }
}

// Ends in one of three ways. An RID that is already on its way out is ignored, one that this
// server doesn't own is reported, and a live one is either queued, while a step or another free is
// running, or deleted at once. Calling it from a physics callback is therefore allowed, but the
// object may outlive the call.
void BulletPhysicsServer::free(RID p_rid) {
    ERR_FAIL_COND_MSG(p_rid.is_null(), "Invalid ID.");
    // Compared, not resolved: an RID freed meanwhile holds a deleted object.
    if (deferring_frees > 0 && _is_going(p_rid)) {
        return;
    }
    // Comes after the test for RIDs already going, so that freeing an object twice during the same
    // step is silent, whereas a second free after the step has ended is reported here.
    if (!_owns(p_rid)) {
        ERR_FAIL_MSG("Invalid ID."); // never made here, or freed already
    }
    if (deferring_frees > 0) {
        // A callback may free what the step or the free under way is still walking (a space
        // above all): the object goes when that ends, and hears nothing more meanwhile.
        if (RigidBodyBullet *body = rigid_body_owner.getornull(p_rid)) {
            // An ID of 0 and an empty method leave the body without a callback. The body itself
            // stays in its space and is still simulated until the queue is released.
            body->set_force_integration_callback(0, StringName(), Variant());
        } else if (AreaBullet *area = area_owner.getornull(p_rid)) {
            // Both slots have to be cleared, as either one alone keeps the area monitoring and
            // would let further events reach a receiver that has already given up the area.
            area->set_monitor_callback(0, nullptr, StringName());
            area->set_monitor_callback(1, nullptr, StringName());
        }
        // The RID keeps resolving until its turn comes, so other calls made in the same callback
        // still find the object. Being in this list is also what makes a repeated free return
        // early.
        pending_frees.push_back(p_rid);
        return;
    }
    // Raised before the deletion, because taking an object out of its space can reach user code. A
    // free from there sees a count above 0 and is queued instead of deleting something that
    // _free_now is still using.
    deferring_frees++;
    // Recorded before the deletion starts, so that a callback which frees this same RID finds it
    // in _is_going and returns, instead of queueing it for a second deletion.
    freed_meanwhile.push_back(p_rid);
    _free_now(p_rid);
    deferring_frees--;
    // Called after the count has been lowered again, otherwise it would return at once. With no
    // step or free further out, it deletes whatever callbacks queued during _free_now.
    _release_pending_frees();
}

// Tells whether an RID has been freed since the outermost step or free began, whether it still
// waits or is already gone. Both lists are searched in full, comparing only the RIDs, so it also
// works for those whose object no longer exists.
bool BulletPhysicsServer::_is_going(const RID &p_rid) const {
    for (uint32_t i = 0; i < pending_frees.size(); i++) {
        if (pending_frees[i] == p_rid) {
            return true;
        }
    }
    // This list covers the object under deletion and those already deleted in the current run. An
    // RID freed directly never enters pending_frees, so the first loop alone would miss it.
    for (uint32_t i = 0; i < freed_meanwhile.size(); i++) {
        if (freed_meanwhile[i] == p_rid) {
            return true;
        }
    }
    return false;
}

void BulletPhysicsServer::_release_pending_frees() {
    // A nested call leaves the queue alone. If a step is running, deferring_frees is still at
    // least 1 here, and the step releases the queue itself once it has brought the count back to
    // 0.
    if (deferring_frees > 0) {
        return; // the outermost step or free releases them
    }
    // In the order they were freed, once each (a listed object is alive until its turn); frees
    // from callbacks run meanwhile join the end of the list.
    deferring_frees++;
    // The size is read again in each round, so entries added during the loop are handled too.
    // Suppose a step has queued body A, and deleting A runs a callback that frees body B: B
    // becomes entry 1 while entry 0 is processed, and the next round deletes it.
    for (uint32_t i = 0; i < pending_frees.size(); i++) {
        // A copy, not a reference: a free from a callback can append to pending_frees during
        // _free_now, and the growing list may move its elements.
        const RID rid = pending_frees[i];
        freed_meanwhile.push_back(rid);
        _free_now(rid);
    }
    // Both lists are emptied only after the last deletion, and while the count is still raised.
    // Clearing them earlier would lose queued entries and let an RID that was just deleted pass
    // for one not yet freed.
    pending_frees.clear();
    freed_meanwhile.clear();
    deferring_frees--;
}

// Deletes at once, without looking at deferring_frees, so it must be reached only through free or
// _release_pending_frees, which raise the count around it. Each branch detaches the object from
// everything that refers to it, then drops the RID from its owner, and deletes the object last.
void BulletPhysicsServer::_free_now(RID p_rid) {
    if (_owns(p_rid)) {
        // Leaves live before anything else happens, so a walk over live started by a callback,
        // such as the one in set_collision_iterations, no longer meets this RID.
        live.erase(p_rid);
    }
    if (shape_owner.owns(p_rid)) {
        ShapeBullet *shape = shape_owner.get(p_rid);
        // Telling an owner changes the owner map: walk a copy.
        Vector<CollisionObjectBullet *> owners;
        for (const auto *e = shape->get_owners().front(); e; e = e->next()) {
            owners.push_back(e->key());
        }
        // Every object that uses the shape must let go of it before the delete below, or it would
        // keep a pointer to freed memory. The owners themselves stay alive. The map has one key
        // per owner, so each is told once.
        for (int i = 0; i < owners.size(); i++) {
            owners[i]->remove_shape_full(shape);
        }
        shape_owner.free(p_rid);
        delete shape;
    } else if (rigid_body_owner.owns(p_rid)) {
        RigidBodyBullet *body = rigid_body_owner.get(p_rid);
        // The body leaves its space while it is still whole and its RID still resolves, since
        // others may look at it during the removal. Its shapes follow, so that none of them still
        // lists as an owner a body that is about to be deleted. Areas go the same way below.
        body->set_space(nullptr);
        body->remove_all_shapes(true);
        rigid_body_owner.free(p_rid);
        delete body;
    } else if (area_owner.owns(p_rid)) {
        AreaBullet *area = area_owner.get(p_rid);
        area->set_space(nullptr);
        area->remove_all_shapes(true);
        area_owner.free(p_rid);
        delete area;
    } else if (soft_body_owner.owns(p_rid)) {
        SoftBodyBullet *soft_body = soft_body_owner.get(p_rid);
        soft_body->set_space(nullptr);
        soft_body_owner.free(p_rid);
        delete soft_body;
    } else if (joint_owner.owns(p_rid)) {
        JointBullet *joint = joint_owner.get(p_rid);
        // The RID stops resolving before the joint is deleted. The bodies it connected aren't
        // touched in this branch and keep their own RIDs.
        joint_owner.free(p_rid);
        delete joint; // a joint not yet broken takes its constraint out of the world first
    } else if (space_owner.owns(p_rid)) {
        SpaceBullet *space = space_owner.get(p_rid);
        // Whatever is still in the space stays alive, in no space.
        while (space->get_bodies().size()) {
            space->get_bodies()[space->get_bodies().size() - 1]->set_space(nullptr);
        }
        // Catches objects that are in the Bullet world but weren't in the list of bodies. Each
        // object's user pointer is read as a CollisionObjectBullet, so anything put into this
        // world must set it that way. The walk runs backwards because Bullet fills the gap of a
        // removed object with the last one, which has been visited by then.
        btCollisionObjectArray &objects = space->get_world()->getCollisionObjectArray();
        for (int i = objects.size() - 1; i >= 0; i--) {
            static_cast<CollisionObjectBullet *>(objects[i]->getUserPointer())->set_space(nullptr);
        }
        while (space->get_areas().size()) {
            space->get_areas()[space->get_areas().size() - 1]->set_space(nullptr);
        }
        while (space->get_soft_bodies().size()) {
            space->get_soft_bodies()[space->get_soft_bodies().size() - 1]->set_space(nullptr);
        }
        // Joints lose the space but not their RIDs: nothing in this branch frees them from
        // joint_owner. They remain there until they are freed themselves, and the macros that
        // check is_broken report their use.
        space->break_joints();
        // step goes through active_spaces by pointer, so a space that was still active has to
        // leave the list before it is deleted. For an inactive one there is nothing to remove.
        active_spaces.erase(space);
        space_owner.free(p_rid);
        delete space;
    } else {
        ERR_FAIL_MSG("Invalid ID.");
    }
}

void BulletPhysicsServer::step(float p_step) {
    // The flag belongs to the whole server and is separate from the activity of each space: while
    // it is off, no space advances, and active_spaces stays as it is.
    if (!active) {
        return;
    }
    // A snapshot: a callback may switch spaces on or off. Frees wait for the end of the step.
    const Vector<SpaceBullet *> spaces = active_spaces;
    // From here until the count is lowered, a free called by any callback is only queued. That
    // keeps the raw pointers in the snapshot valid for the whole loop, even when a callback frees
    // a space that hasn't had its turn.
    deferring_frees++;
    for (int i = 0; i < spaces.size(); i++) {
        // Looks in the current list and not in the snapshot, so a space switched off by a callback
        // of an earlier space is skipped in this very step. One switched on meanwhile isn't in the
        // snapshot and advances from the next step on.
        if (active_spaces.find(spaces[i]) != -1) {
            spaces[i]->step(p_step);
        }
    }
    // The count has to drop before the release, which does nothing while it is above 0. If step
    // was itself called within another step or a free, the queue is left to that outer call.
    deferring_frees--;
    _release_pending_frees();
}

void BulletPhysicsServer::set_collision_iterations(int p_iterations) {
    // The built-in server's bounds: at least one pass, and no count that would never end a step.
    collision_iterations = CLAMP(p_iterations, 1, StepSW::MAX_ITERATIONS);
    // Goes through live and not active_spaces, so that inactive spaces get the new count too and
    // don't come back with an old one. getornull gives null for RIDs of other kinds, which are
    // passed over. A request of 0 reaches the spaces as 1.
    for (const Set<RID>::Element *e = live.front(); e; e = e->next()) {
        if (SpaceBullet *space = space_owner.getornull(e->get())) {
            space->set_solver_iterations(collision_iterations);
        }
    }
}
