/*
 * Keeps an engine body and its btRigidBody in agreement. Settings live in fields and are either
 * written straight to Bullet or, where mass, collision flags or activation depend on them, applied
 * together by reload_body. For a step, pre_step ages the held sides and feeds gravity, forces and
 * damping to Bullet, while begin_contact_pass opens a fresh contact list for add_contact to fill.
 * The direct state at the end is a thin view of the body; its velocity, transform and sleep
 * setters go through set_state, so they follow the same waking rules as the server's calls.
 */
#include "modules/bullet/rigid_body_bullet.h"

#include "core/error/error_macros.h"
#include "core/object/object.h"
#include "modules/bullet/area_bullet.h"
#include "modules/bullet/joint_bullet.h"
#include "modules/bullet/space_bullet.h"

RigidBodyBullet::RigidBodyBullet() :
        CollisionObjectBullet(TYPE_RIGID_BODY) {
    // Bullet needs a collision shape at construction, so the body starts with an empty one, for
    // which reload_body computes no inertia.
    main_shape = new btEmptyShape;
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, main_shape);
    body = new btRigidBody(info);
    attach_bt_object(body);
    direct_state = memnew(BulletPhysicsDirectBodyState(this));
    // This comes last because it reads main_shape and writes to the Bullet body, which must both
    // exist by now.
    reload_body();
}

RigidBodyBullet::~RigidBodyBullet() {
    if (space) {
        // Leaving the space comes before anything is freed: the world must let go of the Bullet
        // body while it still exists.
        set_space(nullptr);
    }
    // A body outside any space has no joints left; whatever remains must not outlive it.
    while (joints.size()) {
        // break_joint calls remove_joint on this body, and the loop relies on that call to shorten
        // the list.
        joints[joints.size() - 1]->break_joint();
    }
    release_kinematic_shapes();
    memdelete(direct_state);
    delete callback;
    delete body;
    // The Bullet object was just deleted through body, so the base class must not be left with a
    // pointer to it.
    bt_object = nullptr;
}

void RigidBodyBullet::set_space(SpaceBullet *p_space) {
    if (space == p_space) {
        return;
    }
    if (space) {
        // Constraints go first, while the body is still in the world, because Bullet's removal of
        // a constraint touches both of its bodies.
        space->remove_rigid_body_constraints(this);
        space->remove_bt_object(this);
        space->remove_rigid_body(this);
    }
    space = p_space;
    // Contacts from the old space mean nothing in the new one. With both counts at 0,
    // was_in_contact_with finds no match until new contacts have been recorded.
    contact_count = 0;
    previous_contact_count = 0;
    if (space) {
        space->add_rigid_body(this);
        space->add_bt_object(this);
    }
}

// Frees the grown copies made by get_kinematic_shapes. The own pointers belong to the body's real
// shapes and are left alone. Clearing the list together with the flag matters, since the next
// build appends to it.
void RigidBodyBullet::release_kinematic_shapes() {
    for (int i = 0; i < kinematic_shapes.size(); i++) {
        delete kinematic_shapes[i].shape;
    }
    kinematic_shapes.clear();
    kinematic_shapes_valid = false;
}

// Builds the list on first use and returns the cached one until release_kinematic_shapes drops it.
// Each child shape gets an entry, and a convex child also gets a copy enlarged by
// kinematic_safe_margin. The result is a reference to the cache, so its shape pointers die with
// the next release.
const Vector<RigidBodyBullet::KinematicShape> &RigidBodyBullet::get_kinematic_shapes() {
    if (kinematic_shapes_valid) {
        return kinematic_shapes;
    }
    const Vector3 body_scale = transform.basis.get_scale();
    for (int c = 0; c < get_child_count(); c++) {
        KinematicShape k;
        k.entry = get_shape_index_of_child(c);
        k.own = get_child_shape(c);
        k.transform = get_child_transform(c);
        const ShapeEntry &e = shapes[k.entry];
        k.ray = e.shape->get_type() == PhysicsServer::SHAPE_RAY;
        if (btBroadphaseProxy::isConvex(k.own->getShapeType())) {
            // The copy is made at the product of the entry's scale and the body's: an entry scaled
            // by 2 in a body scaled by 3 comes out at 6.
            btCollisionShape *grown =
                    e.shape->create_bt_shape(e.transform.basis.get_scale() * body_scale, kinematic_safe_margin);
            // The kind is tested again because create_bt_shape decides what it returns; without
            // the test, the cast below could treat another kind of shape as convex. A copy that is
            // not convex is freed at once, as no entry would own it.
            if (btBroadphaseProxy::isConvex(grown->getShapeType())) {
                k.shape = static_cast<btConvexShape *>(grown);
            } else {
                delete grown;
            }
        }
        kinematic_shapes.push_back(k);
    }
    kinematic_shapes_valid = true;
    return kinematic_shapes;
}

// Applies mode, mass, material, sleep and sweep settings to Bullet in one go. Bullet sorts bodies
// into static and moving ones as they are added, so a body already in the world is taken out first
// and added again at the end.
void RigidBodyBullet::reload_body() {
    // A space alone does not prove that the body is in the world: set_space assigns it before
    // adding the body. The broad phase handle exists only after the addition.
    const bool in_world = space && body->getBroadphaseHandle();
    if (in_world) {
        space->remove_bt_object(this);
    }
    // The flags are read before setMassProps and written back after it, because Bullet marks a
    // body of zero mass as static by itself. The later write leaves a kinematic body with the
    // kinematic flag only.
    int flags = body->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    switch (mode) {
        case PhysicsServer::BODY_MODE_STATIC:
            body->setMassProps(0, btVector3(0, 0, 0));
            flags |= btCollisionObject::CF_STATIC_OBJECT;
            break;
        case PhysicsServer::BODY_MODE_KINEMATIC:
            body->setMassProps(0, btVector3(0, 0, 0));
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            break;
        case PhysicsServer::BODY_MODE_RIGID:
        case PhysicsServer::BODY_MODE_CHARACTER: {
            // An inertia left at zero becomes an inverse inertia of zero in Bullet: the body still
            // moves, but torques do not turn it. This applies to empty and concave shapes and to
            // compounds with a concave child.
            btVector3 inertia(0, 0, 0);
            // Concave shapes have no inertia; Bullet would answer garbage for them.
            if (!main_shape->isConcave() && main_shape->getShapeType() != EMPTY_SHAPE_PROXYTYPE) {
                bool concave_child = false;
                if (main_shape->isCompound()) {
                    const btCompoundShape *c = static_cast<const btCompoundShape *>(main_shape);
                    for (int i = 0; i < c->getNumChildShapes(); i++) {
                        concave_child = concave_child || c->getChildShape(i)->isConcave();
                    }
                }
                if (!concave_child) {
                    main_shape->calculateLocalInertia(mass, inertia);
                }
            }
            body->setMassProps(mass, inertia);
        } break;
    }
    body->setCollisionFlags(flags);
    body->updateInertiaTensor();
    body->setRestitution(bounce);
    body->setFriction(friction);
    body->setDamping(0, 0); // the engine's own damping runs in pre_step
    // A threshold of 0 turns Bullet's continuous detection off, so the swept radius set earlier
    // may stay when ccd is disabled.
    body->setCcdMotionThreshold(ccd ? 0.01f : 0.0f);
    if (ccd) {
        body->setCcdSweptSphereRadius(0.1f);
    }
    reload_axis_locks();
    if (mode == PhysicsServer::BODY_MODE_KINEMATIC || !can_sleep) {
        // The forced call is needed in both branches, since Bullet's plain setActivationState does
        // not move a body out of DISABLE_DEACTIVATION.
        body->forceActivationState(DISABLE_DEACTIVATION);
    } else if (body->getActivationState() == DISABLE_DEACTIVATION) {
        body->forceActivationState(ACTIVE_TAG);
    }
    if (in_world) {
        space->add_bt_object(this);
    }
}

// Turns the lock bits into Bullet's per-axis factors, where 0 blocks motion and 1 allows it.
// Locking only linear Y gives a linear factor of (1, 0, 1). The shifts require the X, Y and Z
// flags to be consecutive bits, in that order.
void RigidBodyBullet::reload_axis_locks() {
    btVector3 linear(1, 1, 1);
    btVector3 angular(1, 1, 1);
    for (int i = 0; i < 3; i++) {
        if (locked_axes & (PhysicsServer::BODY_AXIS_LINEAR_X << i)) {
            linear[i] = 0;
        }
        if (locked_axes & (PhysicsServer::BODY_AXIS_ANGULAR_X << i)) {
            angular[i] = 0;
        }
    }
    if (mode == PhysicsServer::BODY_MODE_CHARACTER) {
        angular = btVector3(0, 0, 0); // characters never rotate
    }
    body->setLinearFactor(linear);
    body->setAngularFactor(angular);
}

void RigidBodyBullet::set_mode(PhysicsServer::BodyMode p_mode) {
    mode = p_mode;
    if (mode == PhysicsServer::BODY_MODE_STATIC || mode == PhysicsServer::BODY_MODE_KINEMATIC) {
        // Any remaining velocity is dropped, so a body later switched back to a moving mode starts
        // from rest.
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
    }
    reload_body();
}

void RigidBodyBullet::set_param(PhysicsServer::BodyParameter p_param, float p_value) {
    switch (p_param) {
        case PhysicsServer::BODY_PARAM_BOUNCE:
            bounce = p_value;
            body->setRestitution(p_value);
            break;
        case PhysicsServer::BODY_PARAM_FRICTION:
            friction = p_value;
            body->setFriction(p_value);
            break;
        case PhysicsServer::BODY_PARAM_MASS:
            // Bullet reads a mass of 0 as a static body, so zero and negative values are refused
            // and the old mass stays.
            ERR_FAIL_COND(p_value <= 0);
            mass = p_value;
            // Inertia depends on mass, so the whole body is reloaded rather than the mass alone.
            reload_body();
            break;
        case PhysicsServer::BODY_PARAM_GRAVITY_SCALE:
            // This and the two damping values are not sent to Bullet here; pre_step works them in
            // each time it runs.
            gravity_scale = p_value;
            break;
        case PhysicsServer::BODY_PARAM_LINEAR_DAMP:
            linear_damp = p_value;
            break;
        case PhysicsServer::BODY_PARAM_ANGULAR_DAMP:
            angular_damp = p_value;
            break;
        default:
            ERR_FAIL_MSG("Invalid body parameter.");
    }
}

float RigidBodyBullet::get_param(PhysicsServer::BodyParameter p_param) const {
    switch (p_param) {
        case PhysicsServer::BODY_PARAM_BOUNCE:
            return bounce;
        case PhysicsServer::BODY_PARAM_FRICTION:
            return friction;
        case PhysicsServer::BODY_PARAM_MASS:
            return mass;
        case PhysicsServer::BODY_PARAM_GRAVITY_SCALE:
            return gravity_scale;
        case PhysicsServer::BODY_PARAM_LINEAR_DAMP:
            return linear_damp;
        case PhysicsServer::BODY_PARAM_ANGULAR_DAMP:
            return angular_damp;
        default:
            ERR_FAIL_V_MSG(0, "Invalid body parameter.");
    }
}

void RigidBodyBullet::set_state(PhysicsServer::BodyState p_state, const Variant &p_value) {
    switch (p_state) {
        case PhysicsServer::BODY_STATE_TRANSFORM:
            set_transform(p_value);
            wake_up();
            break;
        case PhysicsServer::BODY_STATE_LINEAR_VELOCITY:
            body->setLinearVelocity(to_bt((Vector3)p_value));
            wake_up();
            break;
        case PhysicsServer::BODY_STATE_ANGULAR_VELOCITY:
            body->setAngularVelocity(to_bt((Vector3)p_value));
            wake_up();
            break;
        case PhysicsServer::BODY_STATE_SLEEPING:
            // Sleep requests are ignored for static and kinematic bodies. A request to sleep is
            // also ignored while can_sleep is false, whereas a request to wake goes to wake_up.
            if (mode == PhysicsServer::BODY_MODE_RIGID || mode == PhysicsServer::BODY_MODE_CHARACTER) {
                if ((bool)p_value && can_sleep) {
                    body->forceActivationState(ISLAND_SLEEPING);
                } else if (!(bool)p_value) {
                    wake_up();
                }
            }
            break;
        case PhysicsServer::BODY_STATE_CAN_SLEEP:
            can_sleep = p_value;
            reload_body();
            break;
    }
}

Variant RigidBodyBullet::get_state(PhysicsServer::BodyState p_state) const {
    switch (p_state) {
        case PhysicsServer::BODY_STATE_TRANSFORM:
            return get_transform();
        case PhysicsServer::BODY_STATE_LINEAR_VELOCITY:
            return from_bt(body->getLinearVelocity());
        case PhysicsServer::BODY_STATE_ANGULAR_VELOCITY:
            return from_bt(body->getAngularVelocity());
        case PhysicsServer::BODY_STATE_SLEEPING:
            // A body that Bullet has marked as ready to sleep, but not yet put to sleep, still
            // counts as awake.
            return body->getActivationState() == ISLAND_SLEEPING;
        case PhysicsServer::BODY_STATE_CAN_SLEEP:
            return can_sleep;
    }
    return Variant();
}

void RigidBodyBullet::set_ccd(bool p_enable) {
    ccd = p_enable;
    reload_body();
}

void RigidBodyBullet::wake_up() {
    if (mode == PhysicsServer::BODY_MODE_RIGID || mode == PhysicsServer::BODY_MODE_CHARACTER) {
        // A body in this state cannot fall asleep, so there is nothing to wake.
        if (body->getActivationState() != DISABLE_DEACTIVATION) {
            body->activate(true);
        }
    }
}

void RigidBodyBullet::apply_central_impulse(const Vector3 &p_impulse) {
    body->applyCentralImpulse(to_bt(p_impulse));
    wake_up();
}

void RigidBodyBullet::apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) {
    // Bullet takes the impulse first and the position second, the reverse of this method. The
    // position is an offset from the centre of mass along world axes.
    body->applyImpulse(to_bt(p_impulse), to_bt(p_position));
    wake_up();
}

void RigidBodyBullet::apply_torque_impulse(const Vector3 &p_impulse) {
    body->applyTorqueImpulse(to_bt(p_impulse));
    wake_up();
}

void RigidBodyBullet::set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock) {
    if (p_lock) {
        locked_axes |= p_axis;
    } else {
        locked_axes &= ~(uint32_t)p_axis;
    }
    reload_axis_locks();
}

void RigidBodyBullet::set_max_collisions_detection(int p_maxCollisionsDetection) {
    ERR_FAIL_COND(0 > p_maxCollisionsDetection);
    // Until all three lists have their new size, the body records nothing.
    const int previous = previous_contact_count;
    max_contacts_reported = 0;
    contact_count = 0;
    previous_contact_count = 0;
    ERR_FAIL_COND(contacts.resize(p_maxCollisionsDetection) != OK);
    ERR_FAIL_COND(traces[0].resize(p_maxCollisionsDetection) != OK);
    ERR_FAIL_COND(traces[1].resize(p_maxCollisionsDetection) != OK);
    max_contacts_reported = p_maxCollisionsDetection;
    // The count is trimmed so that was_in_contact_with stays inside the resized list: 6 earlier
    // contacts with a new limit of 4 leave 4. If a resize fails above, the count stays at 0.
    previous_contact_count = MIN(previous, p_maxCollisionsDetection);
}

// Swaps the two trace lists and must run before the contacts of a new pass are added. If the last
// pass wrote 3 contacts to list 0, list 1 becomes current, previous_contact_count is 3 and list 0
// is the one searched by was_in_contact_with.
void RigidBodyBullet::begin_contact_pass() {
    previous_contact_count = contact_count;
    contact_count = 0;
    current_traces = 1 - current_traces;
}

bool RigidBodyBullet::was_in_contact_with(const RID &p_other) const {
    const Vector<RID> &previous = traces[1 - current_traces];
    for (int i = previous_contact_count - 1; i >= 0; i--) {
        if (previous[i] == p_other) {
            return true;
        }
    }
    return false;
}

// Contacts beyond the limit are dropped silently. The collider goes into the trace at the same
// index, because contacts is overwritten by the next pass while the trace survives it.
void RigidBodyBullet::add_contact(const Contact &p_contact) {
    if (!can_add_contact()) {
        return;
    }
    contacts.write[contact_count] = p_contact;
    traces[current_traces].write[contact_count] = p_contact.collider;
    contact_count++;
}

// Replaces any earlier callback; an id of 0 just removes it.
void RigidBodyBullet::set_force_integration_callback(ObjectID p_id, const StringName &p_method,
                                                     const Variant &p_udata) {
    delete callback;
    callback = nullptr;
    if (p_id != 0) {
        callback = new ForceIntegrationCallback;
        callback->id = p_id;
        callback->method = p_method;
        callback->udata = p_udata;
    }
}

// Merges the overlapping areas' gravity and damping with the space's defaults, walking the areas
// from the highest priority down until one of them ends the walk. Outside a space all three
// results are zero.
void RigidBodyBullet::compute_area_effects(Vector3 &r_gravity, float &r_linear_damp, float &r_angular_damp) const {
    r_gravity = Vector3();
    r_linear_damp = 0.0f;
    r_angular_damp = 0.0f;
    if (!space) {
        return;
    }
    // Highest priority first; of equal priority, the one entered last.
    Vector<AreaBullet *> by_priority = overlapped_areas;
    // An insertion sort on a copy, so overlapped_areas keeps its order of entry. The strict
    // comparison leaves equal priorities in that order: A(1), B(0), C(1) become B, A, C, and the
    // walk from the end visits C, A, B.
    for (int i = 1; i < by_priority.size(); i++) {
        AreaBullet *a = by_priority[i];
        int j = i;
        for (; j > 0 && by_priority[j - 1]->get_priority() > a->get_priority(); j--) {
            by_priority.write[j] = by_priority[j - 1];
        }
        by_priority.write[j] = a;
    }
    const Vector3 origin = get_transform().origin;
    bool stopped = false;
    for (int i = by_priority.size() - 1; i >= 0 && !stopped; i--) {
        const AreaBullet *a = by_priority[i];
        const PhysicsServer::AreaSpaceOverrideMode m = a->get_override_mode();
        switch (m) {
            case PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE:
            case PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE:
                r_gravity += a->compute_gravity(origin);
                r_linear_damp += a->get_linear_damp();
                r_angular_damp += a->get_angular_damp();
                stopped = m == PhysicsServer::AREA_SPACE_OVERRIDE_COMBINE_REPLACE;
                break;
            case PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE:
            case PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE_COMBINE:
                // Assignment discards what areas of higher priority added. With linear damping, a
                // combining area of 0.5, then a REPLACE_COMBINE area of 0.2 and a space of 0.1
                // give 0.3; with REPLACE in second place the result is 0.2.
                r_gravity = a->compute_gravity(origin);
                r_linear_damp = a->get_linear_damp();
                r_angular_damp = a->get_angular_damp();
                stopped = m == PhysicsServer::AREA_SPACE_OVERRIDE_REPLACE;
                break;
            default:
                break;
        }
    }
    // The space's values act as a last combining area, reached only when no area ended the walk.
    if (!stopped) {
        r_gravity += space->get_gravity();
        r_linear_damp += space->get_linear_damp();
        r_angular_damp += space->get_angular_damp();
    }
}

Vector3 RigidBodyBullet::get_total_gravity() const {
    Vector3 g;
    float ld, ad;
    compute_area_effects(g, ld, ad);
    return g * gravity_scale;
}

float RigidBodyBullet::get_total_linear_damp() const {
    // The body's own damping replaces that of the areas and the space instead of adding to it.
    // Zero is a real setting, meaning no damping; only a negative value falls back to the
    // surroundings.
    if (linear_damp >= 0) {
        return linear_damp;
    }
    Vector3 g;
    float ld, ad;
    compute_area_effects(g, ld, ad);
    return ld;
}

float RigidBodyBullet::get_total_angular_damp() const {
    if (angular_damp >= 0) {
        return angular_damp;
    }
    Vector3 g;
    float ld, ad;
    compute_area_effects(g, ld, ad);
    return ad;
}

// Searches the sides held in this step first, then those of the step before, so the newer answer
// wins. When it returns false, r_way_out is untouched.
bool RigidBodyBullet::get_held_side(const btCollisionObject *p_other, btVector3 &r_way_out) const {
    for (int pass = 0; pass < 2; pass++) {
        const int list = pass == 0 ? current_held : 1 - current_held;
        for (int i = 0; i < held_side_count[list]; i++) {
            if (held_sides[list][i].other == p_other) {
                r_way_out = held_sides[list][i].way_out;
                return true;
            }
        }
    }
    return false;
}

// Records or updates the side for p_other in the current list. Once MAX_HELD_SIDES others are
// stored, a further one is not remembered.
void RigidBodyBullet::hold_side(const btCollisionObject *p_other, const btVector3 &p_way_out) {
    HeldSide *list = held_sides[current_held];
    int &count = held_side_count[current_held];
    for (int i = 0; i < count; i++) {
        if (list[i].other == p_other) {
            list[i].way_out = p_way_out;
            return;
        }
    }
    if (count < MAX_HELD_SIDES) {
        list[count].other = p_other;
        list[count].way_out = p_way_out;
        count++;
    }
}

void RigidBodyBullet::pre_step(float p_step) {
    // This runs before the mode check, so held sides age for static and kinematic bodies too. A
    // side not held again stays readable for one more step: written to list 0, it survives the
    // switch to list 1 and is cleared on the switch back.
    if (held_side_count[0] + held_side_count[1] > 0) {
        current_held = 1 - current_held; // this step's sides become the last step's
        held_side_count[current_held] = 0;
    }
    if (mode != PhysicsServer::BODY_MODE_RIGID && mode != PhysicsServer::BODY_MODE_CHARACTER) {
        return;
    }
    if (omit_force_integration) {
        // Bullet would still apply its stored gravity, so that is zeroed; the body's forces and
        // damping are skipped as well.
        body->setGravity(btVector3(0, 0, 0));
        return;
    }
    // Gravity is refreshed even for a sleeping body, so that Bullet holds the current value when
    // it wakes.
    body->setGravity(to_bt(get_total_gravity()));
    if (!body->isActive()) {
        return;
    }
    // Bullet clears its forces after stepping, so the lasting force and torque are handed over
    // again here.
    body->applyCentralForce(to_bt(applied_force));
    body->applyTorque(to_bt(applied_torque));
    // With a step of 0.1, a damping of 0.5 keeps 0.95 of the velocity. A damping of 20 would give
    // a factor of -1 and reverse the motion, so the factor stops at 0.
    const float damp_l = MAX(0.0f, 1.0f - p_step * get_total_linear_damp());
    const float damp_a = MAX(0.0f, 1.0f - p_step * get_total_angular_damp());
    body->setLinearVelocity(body->getLinearVelocity() * damp_l);
    body->setAngularVelocity(body->getAngularVelocity() * damp_a);
}

void RigidBodyBullet::call_force_integration() {
    if (!callback) {
        return;
    }
    Object *obj = ObjectDB::get_instance(callback->id);
    if (!obj) {
        // The target object no longer exists, so the callback is removed and later calls return
        // early.
        set_force_integration_callback(0, StringName(), Variant());
        return;
    }
    // Copies: the callback may replace or clear this body's callback.
    const StringName method = callback->method;
    const Variant udata = callback->udata;
    const Variant state = direct_state;
    const Variant *args[2] = {&state, &udata};
    Variant::CallError ce;
    // User data is passed as a second argument only when some was set; a method registered without
    // it must accept the state alone.
    obj->call(method, args, udata.get_type() == Variant::NIL ? 1 : 2, ce);
}

// -- Direct state -------------------------------------------------------------------------------------

Vector3 BulletPhysicsDirectBodyState::get_total_gravity() const { return body->get_total_gravity(); }
float BulletPhysicsDirectBodyState::get_total_angular_damp() const { return body->get_total_angular_damp(); }
float BulletPhysicsDirectBodyState::get_total_linear_damp() const { return body->get_total_linear_damp(); }
Vector3 BulletPhysicsDirectBodyState::get_center_of_mass() const { return Vector3(); }
// Bullet reports 0 here for static and kinematic bodies, whose mass reload_body sets to 0.
float BulletPhysicsDirectBodyState::get_inverse_mass() const { return body->get_bt_body()->getInvMass(); }
Vector3 BulletPhysicsDirectBodyState::get_inverse_inertia() const {
    return from_bt(body->get_bt_body()->getInvInertiaDiagLocal());
}
Basis BulletPhysicsDirectBodyState::get_inverse_inertia_tensor() const {
    return from_bt(body->get_bt_body()->getInvInertiaTensorWorld());
}
void BulletPhysicsDirectBodyState::set_linear_velocity(const Vector3 &p_velocity) {
    body->set_state(PhysicsServer::BODY_STATE_LINEAR_VELOCITY, p_velocity);
}
Vector3 BulletPhysicsDirectBodyState::get_linear_velocity() const {
    return from_bt(body->get_bt_body()->getLinearVelocity());
}
void BulletPhysicsDirectBodyState::set_angular_velocity(const Vector3 &p_velocity) {
    body->set_state(PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, p_velocity);
}
Vector3 BulletPhysicsDirectBodyState::get_angular_velocity() const {
    return from_bt(body->get_bt_body()->getAngularVelocity());
}
void BulletPhysicsDirectBodyState::set_transform(const Transform &p_transform) {
    body->set_state(PhysicsServer::BODY_STATE_TRANSFORM, p_transform);
}
Transform BulletPhysicsDirectBodyState::get_transform() const { return body->get_transform(); }
Vector3 BulletPhysicsDirectBodyState::get_velocity_at_local_position(const Vector3 &p_position) const {
    // Adds the spin's share to the linear velocity. With a linear velocity of (1, 0, 0) and an
    // angular one of (0, 0, 2), position (0, 1, 0) moves at (-1, 0, 0). The position is an offset
    // from the centre of mass along world axes.
    return from_bt(body->get_bt_body()->getVelocityInLocalPoint(to_bt(p_position)));
}
void BulletPhysicsDirectBodyState::add_central_force(const Vector3 &p_force) { body->add_central_force(p_force); }
void BulletPhysicsDirectBodyState::add_force(const Vector3 &p_force, const Vector3 &p_position) {
    body->add_force(p_force, p_position);
}
void BulletPhysicsDirectBodyState::add_torque(const Vector3 &p_torque) { body->add_torque(p_torque); }
void BulletPhysicsDirectBodyState::apply_central_impulse(const Vector3 &p_impulse) {
    body->apply_central_impulse(p_impulse);
}
void BulletPhysicsDirectBodyState::apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) {
    body->apply_impulse(p_position, p_impulse);
}
void BulletPhysicsDirectBodyState::apply_torque_impulse(const Vector3 &p_impulse) {
    body->apply_torque_impulse(p_impulse);
}
void BulletPhysicsDirectBodyState::set_sleep_state(bool p_sleep) {
    body->set_state(PhysicsServer::BODY_STATE_SLEEPING, p_sleep);
}
bool BulletPhysicsDirectBodyState::is_sleeping() const { return body->get_state(PhysicsServer::BODY_STATE_SLEEPING); }
int BulletPhysicsDirectBodyState::get_contact_count() const { return body->get_contact_count(); }

// Generates one getter per contact field. The index is checked against the number of contacts
// recorded, not the size of the list, because slots past that number may hold entries from an
// earlier pass. A bad index reports an error and returns the type's default value.
#define CONTACT_FIELD(m_type, m_name, m_field)                                                                        \
    m_type BulletPhysicsDirectBodyState::m_name(int p_contact_idx) const {                                            \
        ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), m_type());                                          \
        return body->get_contact(p_contact_idx).m_field;                                                               \
    }
CONTACT_FIELD(Vector3, get_contact_local_position, local_position)
CONTACT_FIELD(Vector3, get_contact_local_normal, local_normal)
CONTACT_FIELD(float, get_contact_impulse, impulse)
CONTACT_FIELD(int, get_contact_local_shape, local_shape)
CONTACT_FIELD(RID, get_contact_collider, collider)
CONTACT_FIELD(Vector3, get_contact_collider_position, collider_position)
CONTACT_FIELD(ObjectID, get_contact_collider_id, collider_id)
CONTACT_FIELD(int, get_contact_collider_shape, collider_shape)
CONTACT_FIELD(Vector3, get_contact_collider_velocity_at_position, collider_velocity_at_position)
#undef CONTACT_FIELD

float BulletPhysicsDirectBodyState::get_step() const {
    // Outside a space there is no step, so callers that divide by this value must expect 0.
    return body->get_space() ? body->get_space()->get_delta_time() : 0.0f;
}
PhysicsDirectSpaceState *BulletPhysicsDirectBodyState::get_space_state() {
    // The result is null while the body is in no space.
    return body->get_space() ? body->get_space()->get_direct_state() : nullptr;
}
