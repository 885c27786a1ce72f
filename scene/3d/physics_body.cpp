/*
 * Puts scene nodes in front of physics server bodies: a node hands its server body to the base
 * class at construction, and its setters typically store a value and forward it under that RID.
 * Results come back in two ways. Simulated bodies get a step callback that copies the server's
 * transform to the node, and the rigid body then turns the contact list into enter and exit
 * signals. The kinematic body queries the server for a motion, applies the result and records what
 * counted as floor, wall or ceiling. Bodies tied to a skeleton also write their pose into a bone
 * and are joined to the parent bone's body. Signal handlers may free nodes, so the contact code
 * looks objects up again by id after it emits.
 */
#include "scene/3d/physics_body.h"

// Sections: PhysicsBody; material helpers; StaticBody; RigidBody (setters, state callback and
// contact report, bindings); KinematicBody (collide step, ray shapes, slide, bindings);
// KinematicCollision; PhysicalBone (joint settings, bone link, simulation switch, joint, bindings).

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/object/script_language.h"
#include "scene/3d/skeleton.h"
#include "scene/main/scene_string_names.h"

namespace {

// The angle between two directions, each normalised first and their dot clamped, so rounding
// or an unnormalised input never gives NaN. A zero vector gives the angle of a zero dot.
float angle_between(const Vector3 &p_a, const Vector3 &p_b) {
    // With (0, 2, 0) and (0, 1, 0) the dot is 1 and the angle 0. A zero vector gives acos(0),
    // about 1.5708, which under the default floor limit of 0.7853982 is neither a floor nor a
    // ceiling.
    const float dot = p_a.normalized().dot(p_b.normalized());
    return Math::acos(CLAMP(dot, -1.0f, 1.0f));
}

// The first position whose element is not below p_value, by bisection of a sorted vector.
template <class V, class T> int lower_bound_in(const V &p_sorted, const T &p_value) {
    // In [2, 5, 9], 5 is found at 1 and 7 gives 2, the place where it would have to be inserted.
    // 10 gives 3, which is the size, so callers test the position before they read the element.
    // Only the less-than operator of the elements is used for the search.
    int low = 0;
    int high = p_sorted.size();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (p_sorted[middle] < p_value) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// The project's 3D gravity, defined with its default on first use.
float default_gravity() {
    // Read again at each call, so a changed setting affects later weight conversions but not the
    // masses already stored.
    return GLOBAL_DEF("physics/3d/default_gravity", 9.8);
}

} // namespace

// -- PhysicsBody --------------------------------------------------------------------------------------

PhysicsBody::PhysicsBody(PhysicsServer::BodyMode p_mode)
    : CollisionObject(PhysicsServer::get_singleton()->body_create(p_mode, false), false) {}

// One value goes to both sides: after this call, what the body is on and what it looks for are the
// same set of layers.
void PhysicsBody::_set_layers(uint32_t p_mask) {
    set_collision_layer(p_mask);
    set_collision_mask(p_mask);
}

// The node keeps no list of its own: the server holds the exceptions, and its RIDs are turned back
// into objects here through the instance id stored with them.
Array PhysicsBody::get_collision_exceptions() {
    List<RID> exceptions;
    PhysicsServer::get_singleton()->body_get_collision_exceptions(get_rid(), &exceptions);
    Array ret;
    for (List<RID>::Element *E = exceptions.front(); E; E = E->next()) {
        const RID body = E->get();
        const ObjectID id = PhysicsServer::get_singleton()->body_get_object_instance_id(body);
        // An exception may have been added with a collision object that is not a body. The cast
        // then gives null, and null is still appended, so the array has one entry for each
        // exception the server lists.
        PhysicsBody *physics_body = Object::cast_to<PhysicsBody>(resolve_reported(id, body));
        (void)ret.push_back(physics_body); // only fails on memory exhaustion
    }
    return ret;
}

// Accepts a collision object of another kind as well as a body. The exception is recorded under
// this body's RID, and the other node is not changed from here.
void PhysicsBody::add_collision_exception_with(Node *p_node) {
    ERR_FAIL_NULL(p_node);
    CollisionObject *collision_object = Object::cast_to<CollisionObject>(p_node);
    ERR_FAIL_COND_MSG(!collision_object, "Collision exception only works between two CollisionObject.");
    PhysicsServer::get_singleton()->body_add_collision_exception(get_rid(), collision_object->get_rid());
}

void PhysicsBody::remove_collision_exception_with(Node *p_node) {
    ERR_FAIL_NULL(p_node);
    CollisionObject *collision_object = Object::cast_to<CollisionObject>(p_node);
    ERR_FAIL_COND_MSG(!collision_object, "Collision exception only works between two CollisionObject.");
    PhysicsServer::get_singleton()->body_remove_collision_exception(get_rid(), collision_object->get_rid());
}

void PhysicsBody::_bind_methods() {
    ClassDB::bind_method("_set_layers", &PhysicsBody::_set_layers);
    ClassDB::bind_method("_get_layers", &PhysicsBody::_get_layers);
    ClassDB::bind_method("get_collision_exceptions", &PhysicsBody::get_collision_exceptions);
    ClassDB::bind_method("add_collision_exception_with", &PhysicsBody::add_collision_exception_with);
    ClassDB::bind_method("remove_collision_exception_with", &PhysicsBody::remove_collision_exception_with);
}

// -- Material helpers (static and rigid bodies) -------------------------------------------------------

namespace {

// Without a material the body gets bounce 0 and friction 1, the same values the deprecated getters
// report in that case. With one, the material's effective values are sent, whereas those getters
// return its plain friction and bounce.
void send_material(const RID &p_body, const Ref<PhysicsMaterial> &p_material) {
    PhysicsServer *ps = PhysicsServer::get_singleton();
    if (p_material.is_null()) {
        ps->body_set_param(p_body, PhysicsServer::BODY_PARAM_BOUNCE, 0);
        ps->body_set_param(p_body, PhysicsServer::BODY_PARAM_FRICTION, 1);
        return;
    }
    ps->body_set_param(p_body, PhysicsServer::BODY_PARAM_BOUNCE, p_material->effective_bounce());
    ps->body_set_param(p_body, PhysicsServer::BODY_PARAM_FRICTION, p_material->effective_friction());
}

// Moves the "changed" connection from the held material to the new one, stores it, reloads.
template <class T> void install_material(T *p_body, Ref<PhysicsMaterial> &r_held, const Ref<PhysicsMaterial> &p_new) {
    // The connection calls back by name, so a class used as T has to register a method with
    // exactly this name.
    const StringName reload = "_reload_physics_characteristics";
    const StringName &changed = SceneStringNames::get_singleton()->changed;
    // The held material may lack the connection if an earlier connect was refused, so it is tested
    // before disconnecting. Passing the same material again drops and remakes the connection,
    // which keeps it single.
    if (r_held.is_valid() && r_held->is_connected(changed, p_body, reload)) {
        r_held->disconnect(changed, p_body, reload);
    }
    if (r_held != p_new) {
        r_held = p_new;
    }
    if (r_held.is_valid()) {
        (void)r_held->connect(changed, p_body, reload); // a refused connection is reported by connect
    }
    // Runs for a null material too, which puts the body back on the default friction and bounce.
    p_body->_reload_physics_characteristics();
}

// The deprecated friction and bounce accessors of static and rigid bodies, one instance per body
// class (so each keeps its own once-only warnings). They write the body's material override,
// making one when needed; p_range_message is the class's text for an out-of-range value, or null.
template <class T> struct DeprecatedMaterialAccess {
    // The flag is the caller's function-local static. As the struct is a template, each accessor
    // of each body class has its own flag and so prints its warning once in a run of the program.
    static void warn(bool &r_warned, const char *p_function) {
        if (r_warned) {
            return;
        }
        r_warned = true;
        const String details = vformat("The method %s has been deprecated and will be removed in the future, use "
                                       "physics material instead.",
                                       p_function);
        _err_print_error(p_function, __FILE__, __LINE__,
                         "This method has been deprecated and will be removed in the future.", details,
                         ERR_HANDLER_WARNING);
    }

    // A new material goes in through the body's own setter, so its "changed" signal is connected
    // and its values reach the server before the caller writes to it.
    static Ref<PhysicsMaterial> material_of(T *p_body) {
        if (p_body->get_physics_material_override().is_null()) {
            Ref<PhysicsMaterial> material;
            material.instance();
            p_body->set_physics_material_override(material);
        }
        return p_body->get_physics_material_override();
    }

    static void set_friction(T *p_body, float p_friction, const char *p_range_message) {
        // The default value without a material is what the body already has. Returning here comes
        // before the warning and avoids making a material just to hold a default.
        if (p_friction == 1.0f && p_body->get_physics_material_override().is_null()) {
            return;
        }
        static bool warned = false;
        warn(warned, "set_friction");
        // The range is tested before material_of is called, so a refused value does not leave a
        // newly made material behind.
        if (p_range_message) {
            ERR_FAIL_COND_MSG(p_friction < 0 || p_friction > 1, p_range_message);
        } else {
            ERR_FAIL_COND(p_friction < 0 || p_friction > 1);
        }
        material_of(p_body)->set_friction(p_friction);
    }

    static float get_friction(const T *p_body) {
        static bool warned = false;
        warn(warned, "get_friction");
        const Ref<PhysicsMaterial> material = p_body->get_physics_material_override();
        return material.is_valid() ? material->get_friction() : 1.0f;
    }

    static void set_bounce(T *p_body, float p_bounce, const char *p_range_message) {
        // Same shortcut as for friction, with 0 as the value a body without a material already
        // has.
        if (p_bounce == 0.0f && p_body->get_physics_material_override().is_null()) {
            return;
        }
        static bool warned = false;
        warn(warned, "set_bounce");
        if (p_range_message) {
            ERR_FAIL_COND_MSG(p_bounce < 0 || p_bounce > 1, p_range_message);
        } else {
            ERR_FAIL_COND(p_bounce < 0 || p_bounce > 1);
        }
        material_of(p_body)->set_bounce(p_bounce);
    }

    static float get_bounce(const T *p_body) {
        static bool warned = false;
        warn(warned, "get_bounce");
        const Ref<PhysicsMaterial> material = p_body->get_physics_material_override();
        return material.is_valid() ? material->get_bounce() : 0.0f;
    }
};

} // namespace


// -- StaticBody ---------------------------------------------------------------------------------------

StaticBody::StaticBody() : PhysicsBody(PhysicsServer::BODY_MODE_STATIC) {}

void StaticBody::set_friction(float p_friction) {
    DeprecatedMaterialAccess<StaticBody>::set_friction(this, p_friction, "Friction must be between 0 and 1.");
}

float StaticBody::get_friction() const {
    return DeprecatedMaterialAccess<StaticBody>::get_friction(this);
}

void StaticBody::set_bounce(float p_bounce) {
    DeprecatedMaterialAccess<StaticBody>::set_bounce(this, p_bounce, "Bounce must be between 0 and 1.");
}

float StaticBody::get_bounce() const {
    return DeprecatedMaterialAccess<StaticBody>::get_bounce(this);
}

void StaticBody::set_physics_material_override(const Ref<PhysicsMaterial> &p_material) {
    install_material(this, physics_material_override, p_material);
}

void StaticBody::_reload_physics_characteristics() {
    send_material(get_rid(), physics_material_override);
}

// Sent as the body's velocity state although the body is static. The node's transform is not
// touched here.
void StaticBody::set_constant_linear_velocity(const Vector3 &p_velocity) {
    constant_linear_velocity = p_velocity;
    PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY, p_velocity);
}

void StaticBody::set_constant_angular_velocity(const Vector3 &p_velocity) {
    constant_angular_velocity = p_velocity;
    PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY, p_velocity);
}

void StaticBody::_bind_methods() {
    ClassDB::bind_method("set_constant_linear_velocity", &StaticBody::set_constant_linear_velocity);
    ClassDB::bind_method("set_constant_angular_velocity", &StaticBody::set_constant_angular_velocity);
    ClassDB::bind_method("get_constant_linear_velocity", &StaticBody::get_constant_linear_velocity);
    ClassDB::bind_method("get_constant_angular_velocity", &StaticBody::get_constant_angular_velocity);
    ClassDB::bind_method("set_friction", &StaticBody::set_friction);
    ClassDB::bind_method("get_friction", &StaticBody::get_friction);
    ClassDB::bind_method("set_bounce", &StaticBody::set_bounce);
    ClassDB::bind_method("get_bounce", &StaticBody::get_bounce);
    ClassDB::bind_method("set_physics_material_override", &StaticBody::set_physics_material_override);
    ClassDB::bind_method("get_physics_material_override", &StaticBody::get_physics_material_override);
    ClassDB::bind_method("_reload_physics_characteristics", &StaticBody::_reload_physics_characteristics);

    const StringName static_body = "StaticBody";
    // A usage of 0 keeps the deprecated property reachable by name while it is neither shown in
    // the editor nor stored. The same holds for bounce below.
    ClassDB::add_property(static_body, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
                          "set_friction", "get_friction");
    ClassDB::add_property(static_body, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
                          "set_bounce", "get_bounce");
    ClassDB::add_property(static_body,
                          PropertyInfo(Variant::OBJECT, "physics_material_override", PROPERTY_HINT_RESOURCE_TYPE,
                                       "PhysicsMaterial"),
                          "set_physics_material_override", "get_physics_material_override");
    ClassDB::add_property(static_body, PropertyInfo(Variant::VECTOR3, "constant_linear_velocity"),
                          "set_constant_linear_velocity", "get_constant_linear_velocity");
    ClassDB::add_property(static_body, PropertyInfo(Variant::VECTOR3, "constant_angular_velocity"),
                          "set_constant_angular_velocity", "get_constant_angular_velocity");
}

// -- RigidBody ----------------------------------------------------------------------------------------

RigidBody::RigidBody() : PhysicsBody(PhysicsServer::BODY_MODE_RIGID) {
    // The server finds the callback by name and calls it with the state of the step, which is how
    // results of the simulation get back to the node. The name has to match the one registered in
    // _bind_methods.
    PhysicsServer::get_singleton()->body_set_force_integration_callback(get_rid(), this, "_direct_state_changed");
}

// The monitor exists just while contact monitoring is on. Its end together with the body is why
// the contact code must not touch it after a handler may have freed this node.
RigidBody::~RigidBody() {
    if (contact_monitor) {
        memdelete(contact_monitor);
    }
}

void RigidBody::set_mode(Mode p_mode) {
    // MODE_KINEMATIC is the last mode, so adding 1 turns it into the number of modes, which is the
    // bound the index check needs.
    ERR_FAIL_INDEX(p_mode, MODE_KINEMATIC + 1); // the server must hold the mode the body reports
    mode = p_mode;
    PhysicsServer *ps = PhysicsServer::get_singleton();
    // The modes are matched to the server's by name, so the two enumerations do not have to share
    // their numeric values.
    switch (p_mode) {
        case MODE_RIGID:
            ps->body_set_mode(get_rid(), PhysicsServer::BODY_MODE_RIGID);
            break;
        case MODE_STATIC:
            ps->body_set_mode(get_rid(), PhysicsServer::BODY_MODE_STATIC);
            break;
        case MODE_CHARACTER:
            ps->body_set_mode(get_rid(), PhysicsServer::BODY_MODE_CHARACTER);
            break;
        case MODE_KINEMATIC:
            ps->body_set_mode(get_rid(), PhysicsServer::BODY_MODE_KINEMATIC);
            break;
    }
}

void RigidBody::set_mass(float p_mass) {
    ERR_FAIL_COND(p_mass <= 0);
    // A NaN passes the test above and an infinity would make the body immovable by nothing.
    ERR_FAIL_COND(!Math::is_finite(p_mass));
    mass = p_mass;
    PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_MASS, mass);
}

void RigidBody::set_weight(float p_weight) {
    const float gravity = default_gravity();
    // A zero, negative or non-finite gravity setting would turn any weight into a mass of inf or NaN.
    ERR_FAIL_COND_MSG(!(gravity > 0) || !Math::is_finite(gravity),
                      "The setting \"physics/3d/default_gravity\" must be a finite positive number to set a weight.");
    // A weight of 98 under a gravity of 9.8 becomes a mass of 10. Mass is the stored quantity, so
    // a zero or negative weight is refused by the checks in set_mass.
    set_mass(p_weight / gravity);
}

float RigidBody::get_weight() const {
    return mass * default_gravity();
}

void RigidBody::set_friction(float p_friction) {
    DeprecatedMaterialAccess<RigidBody>::set_friction(this, p_friction, nullptr);
}

float RigidBody::get_friction() const {
    return DeprecatedMaterialAccess<RigidBody>::get_friction(this);
}

void RigidBody::set_bounce(float p_bounce) {
    DeprecatedMaterialAccess<RigidBody>::set_bounce(this, p_bounce, nullptr);
}

float RigidBody::get_bounce() const {
    return DeprecatedMaterialAccess<RigidBody>::get_bounce(this);
}

void RigidBody::set_physics_material_override(const Ref<PhysicsMaterial> &p_material) {
    install_material(this, physics_material_override, p_material);
}

void RigidBody::_reload_physics_characteristics() {
    send_material(get_rid(), physics_material_override);
}

// state is set while _direct_state_changed runs. A handler or script that sets the velocity in
// that time writes to the state of the current step, and at other times the value goes through the
// server.
void RigidBody::set_linear_velocity(const Vector3 &p_velocity) {
    linear_velocity = p_velocity;
    if (state) {
        state->set_linear_velocity(linear_velocity);
    } else {
        PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_LINEAR_VELOCITY,
                                                       linear_velocity);
    }
}

// Chooses between the step's state and the server in the same way as the linear velocity.
void RigidBody::set_angular_velocity(const Vector3 &p_velocity) {
    angular_velocity = p_velocity;
    if (state) {
        state->set_angular_velocity(angular_velocity);
    } else {
        PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_ANGULAR_VELOCITY,
                                                       angular_velocity);
    }
}

void RigidBody::set_gravity_scale(float p_gravity_scale) {
    gravity_scale = p_gravity_scale;
    PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_GRAVITY_SCALE, gravity_scale);
}

void RigidBody::set_linear_damp(float p_linear_damp) {
    // -1 itself is accepted, which matches the lower end of the editor range. The angular damping
    // has the same bound.
    ERR_FAIL_COND(p_linear_damp < -1);
    linear_damp = p_linear_damp;
    PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_LINEAR_DAMP, linear_damp);
}

void RigidBody::set_angular_damp(float p_angular_damp) {
    ERR_FAIL_COND(p_angular_damp < -1);
    angular_damp = p_angular_damp;
    PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_ANGULAR_DAMP, angular_damp);
}

// The contact report works from the contacts the server lists for a step, so this limit also
// bounds what the contact monitor can notice.
void RigidBody::set_max_contacts_reported(int p_amount) {
    max_contacts_reported = p_amount;
    PhysicsServer::get_singleton()->body_set_max_contacts_reported(get_rid(), p_amount);
}

void RigidBody::set_use_custom_integrator(bool p_enable) {
    if (custom_integrator == p_enable) {
        return;
    }
    custom_integrator = p_enable;
    // With the server's force integration omitted, the _integrate_forces call made from the step
    // callback is the place where a script can set the velocities itself.
    PhysicsServer::get_singleton()->body_set_omit_force_integration(get_rid(), p_enable);
}

// The monitor pointer doubles as the on/off state: switching on allocates it and switching off
// deletes it, so there is no separate flag to keep in step.
void RigidBody::set_contact_monitor(bool p_enabled) {
    if (p_enabled == is_contact_monitor_enabled()) {
        return;
    }
    if (!p_enabled) {
        // The lock count is above zero while the monitor's map is being walked or its signals are
        // being sent. Deleting the monitor then would leave that code working on freed memory.
        ERR_FAIL_COND_MSG(contact_monitor->locked,
                          "Can't disable contact monitoring during in/out callback. Use "
                          "call_deferred(\"set_contact_monitor\", false) instead.");
        const SceneStringNames *names = SceneStringNames::get_singleton();
        // A tracked node holds two connections to this body, and the map is the record of which
        // nodes those are, so they are undone before it is deleted. Nodes freed in the meantime
        // are not found and are skipped. No exit signals are sent for the contacts dropped here.
        for (Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
            Object *object = ObjectDB::get_instance(E->key());
            Node *node = Object::cast_to<Node>(object);
            if (node) {
                node->disconnect(names->tree_entered, this, names->_body_enter_tree);
                node->disconnect(names->tree_exiting, this, names->_body_exit_tree);
            }
        }
        memdelete(contact_monitor);
        contact_monitor = nullptr;
        return;
    }
    // The map starts empty, so bodies that already touch this one are reported as entering with
    // the next contact report.
    contact_monitor = memnew(ContactMonitor);
}

void RigidBody::set_use_continuous_collision_detection(bool p_enable) {
    ccd = p_enable;
    PhysicsServer::get_singleton()->body_set_enable_continuous_collision_detection(get_rid(), p_enable);
}

void RigidBody::set_axis_velocity(const Vector3 &p_axis) {
    // Replaces the part of the velocity along the axis and keeps the rest: (3, 4, 0) with an axis
    // velocity of (0, 10, 0) loses its 4 along Y and becomes (3, 10, 0). Inside the step callback
    // the state has the current velocity, outside it the member is the latest known.
    Vector3 velocity = state ? state->get_linear_velocity() : linear_velocity;
    const Vector3 axis = p_axis.normalized();
    velocity -= axis * axis.dot(velocity);
    velocity += p_axis;
    if (state) {
        set_linear_velocity(velocity);
        return;
    }
    // The server is given the axis and does its own replacement on the velocity it holds. The
    // member takes the value computed here, so the getter agrees before the next step reports
    // back.
    PhysicsServer::get_singleton()->body_set_axis_velocity(get_rid(), p_axis);
    linear_velocity = velocity;
}

void RigidBody::add_central_force(const Vector3 &p_force) {
    PhysicsServer::get_singleton()->body_add_central_force(get_rid(), p_force);
}

void RigidBody::add_force(const Vector3 &p_force, const Vector3 &p_position) {
    PhysicsServer::get_singleton()->body_add_force(get_rid(), p_force, p_position);
}

void RigidBody::add_torque(const Vector3 &p_torque) {
    PhysicsServer::get_singleton()->body_add_torque(get_rid(), p_torque);
}

void RigidBody::apply_central_impulse(const Vector3 &p_impulse) {
    PhysicsServer::get_singleton()->body_apply_central_impulse(get_rid(), p_impulse);
}

// The position comes first here, whereas add_force takes the force first. Both are vectors, so a
// swapped call compiles.
void RigidBody::apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) {
    PhysicsServer::get_singleton()->body_apply_impulse(get_rid(), p_position, p_impulse);
}

void RigidBody::apply_torque_impulse(const Vector3 &p_impulse) {
    PhysicsServer::get_singleton()->body_apply_torque_impulse(get_rid(), p_impulse);
}

void RigidBody::set_sleeping(bool p_sleeping) {
    // Stored at once, so the next step callback compares the server's answer with the new value. A
    // change made here and confirmed by the server therefore sends no sleeping_state_changed.
    sleeping = p_sleeping;
    PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_SLEEPING, sleeping);
}

void RigidBody::set_can_sleep(bool p_active) {
    can_sleep = p_active;
    PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_CAN_SLEEP, p_active);
}

// The node has no copy of the locks: the server holds them, and the getter asks for them there.
void RigidBody::set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock) {
    PhysicsServer::get_singleton()->body_set_axis_lock(get_rid(), p_axis, p_lock);
}

bool RigidBody::get_axis_lock(PhysicsServer::BodyAxis p_axis) const {
    return PhysicsServer::get_singleton()->body_is_axis_locked(get_rid(), p_axis);
}

// Answers from the contact map, so it shows the state of the latest contact report and not where
// the bodies are at this moment. Without monitoring it reports an error and returns an empty
// array.
Array RigidBody::get_colliding_bodies() const {
    ERR_FAIL_COND_V(!contact_monitor, Array());
    Array ret;
    for (const Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
        Object *object = ObjectDB::get_instance(E->key());
        if (object) {
            (void)ret.push_back(object); // only fails on memory exhaustion
        }
    }
    return ret;
}

void RigidBody::_body_enter_tree(ObjectID p_id) {
    _body_tree_changed(p_id, true);
}

void RigidBody::_body_exit_tree(ObjectID p_id) {
    _body_tree_changed(p_id, false);
}

// Handles a touching body that enters or leaves the scene tree while the contact goes on. Leaving
// is announced like the end of the contact and entering like its start, but the stored shape pairs
// stay, so they can be announced again. The id was bound when _body_inout connected the signals
// and is the key of the map.
void RigidBody::_body_tree_changed(ObjectID p_id, bool p_entered) {
    Object *object = ObjectDB::get_instance(p_id);
    Node *node = Object::cast_to<Node>(object);
    ERR_FAIL_COND(!node);
    ERR_FAIL_COND(!contact_monitor);
    Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.find(p_id);
    ERR_FAIL_COND(!E);
    // The flag must actually change: a second notice of the same kind would repeat enter or exit
    // signals that listeners have already had.
    if (p_entered) {
        ERR_FAIL_COND(E->get().in_tree);
    } else {
        ERR_FAIL_COND(!E->get().in_tree);
    }
    // Stored before the signals go out, so a handler that moves the other node in or out of the
    // tree again meets the up-to-date flag.
    E->get().in_tree = p_entered;

    // A handler may free this body (monitor and all) or the other one, or end the entry's pairs:
    // after each emission this body is looked up by its id, the other body and the entry again.
    const ObjectID self_id = get_instance_id();
    const SceneStringNames *names = SceneStringNames::get_singleton();
    // Held through the emissions, and given back as it was: a handler run from inside a contact
    // report must not leave the report unlocked.
    contact_monitor->locked++;
    (void)emit_signal(p_entered ? names->body_entered : names->body_exited, node); // failed targets are reported
    // This body is gone and its monitor with it, so the lock count is not lowered on this way out.
    if (!ObjectDB::get_instance(self_id)) {
        return;
    }
    E = contact_monitor->body_map.find(p_id);
    if (E) {
        const RID rid = E->get().rid;
        const Vector<ShapePair> pairs = E->get().shapes; // a copy: the entry may change under the walk
        for (int i = 0; i < pairs.size(); i++) {
            node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
            if (!node) {
                break; // freed by a handler: its leaving was told when it left the tree
            }
            (void)emit_signal(p_entered ? names->body_shape_entered : names->body_shape_exited, rid, node,
                              pairs[i].body_shape, pairs[i].local_shape);
            if (!ObjectDB::get_instance(self_id)) {
                return;
            }
        }
    }
    // While the count was raised, set_contact_monitor refused to delete the monitor, so the
    // pointer still refers to the object that was locked above.
    contact_monitor->locked--;
}

// Applies one change found by _report_contacts: status 1 adds a shape pair, another value removes
// one. A body's first pair also sends body_entered, ahead of the shape signal, and its last pair
// sends body_exited, again ahead of the shape signal. The result is false when a handler freed
// this body, and the caller must then stop at once. Errors return true, because the body still
// exists.
bool RigidBody::_body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape,
                            int p_local_shape) {
    const bool body_in = p_status == 1;
    Object *object = resolve_reported(p_instance, p_body);
    Node *node = Object::cast_to<Node>(object);

    ERR_FAIL_COND_V(!contact_monitor, true);
    Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.find(p_instance);
    // A pair can end just for a body that is being tracked, while a new contact may well have no
    // entry yet.
    ERR_FAIL_COND_V(!body_in && !E, true);

    // Handlers may free this body (and its monitor), the other body, or change the entry: after
    // each emission this body is looked up by its id, and the other body and the entry again.
    const ObjectID self_id = get_instance_id();
    const SceneStringNames *names = SceneStringNames::get_singleton();
    ShapePair pair;
    pair.body_shape = p_body_shape;
    pair.local_shape = p_local_shape;
    if (body_in) {
        if (!E) {
            E = contact_monitor->body_map.insert(p_instance, BodyState());
            E->get().rid = p_body;
            // No node stands behind the id. The entry stays without connections and without pairs,
            // so the same contact comes back with the next report, finds the entry and ends
            // without a signal.
            if (!node) {
                E->get().in_tree = false;
                return true;
            }
            E->get().in_tree = node->is_inside_tree();
            // The id is bound as an argument so that one pair of methods can serve all tracked
            // bodies. Connecting comes before the first emission, so a handler that takes the
            // other node out of the tree is noticed.
            Vector<Variant> binds;
            binds.push_back(Variant(p_instance));
            (void)node->connect(names->tree_entered, this, names->_body_enter_tree, binds);
            (void)node->connect(names->tree_exiting, this, names->_body_exit_tree, binds);
            // A body outside the tree is tracked in silence. If it enters while the contact lasts,
            // _body_tree_changed sends the signals.
            if (E->get().in_tree) {
                (void)emit_signal(names->body_entered, node); // failed targets are reported by the emission
                if (!ObjectDB::get_instance(self_id)) {
                    return false;
                }
                node = Object::cast_to<Node>(resolve_reported(p_instance, p_body));
                E = contact_monitor->body_map.find(p_instance);
                // A handler has ended the tracking of this body, so there is no entry left to hold
                // the pair.
                if (!E) {
                    return true;
                }
            }
        }
        if (node) {
            Vector<ShapePair> &shapes = E->get().shapes;
            // Inserting at the position found keeps the pairs sorted, which the bisection relies
            // on. One pair can be reported for several contact points of a step, and the equality
            // test keeps it in the vector once.
            const int at = lower_bound_in(shapes, pair);
            if (at >= shapes.size() || !(shapes[at] == pair)) {
                (void)shapes.insert(at, pair); // only fails on memory exhaustion
            }
        }
        if (node && E->get().in_tree) {
            (void)emit_signal(names->body_shape_entered, p_body, node, p_body_shape, p_local_shape);
        }
        return ObjectDB::get_instance(self_id) != nullptr;
    }

    if (node) {
        Vector<ShapePair> &shapes = E->get().shapes;
        const int at = lower_bound_in(shapes, pair);
        // The bound is tested first, as the search gives the size when the pair sorts after the
        // stored ones.
        if (at < shapes.size() && shapes[at] == pair) {
            shapes.remove(at);
        }
    }
    // Copied out now because the entry may be gone once a handler has run, and the shape signal at
    // the end still needs it.
    const bool in_tree = E->get().in_tree;
    if (E->get().shapes.empty()) {
        // Disconnecting comes before body_exited. A handler that removes the other node from the
        // tree would otherwise reach _body_exit_tree and announce the same exit a second time.
        if (node) {
            node->disconnect(names->tree_entered, this, names->_body_enter_tree);
            node->disconnect(names->tree_exiting, this, names->_body_exit_tree);
            if (in_tree) {
                (void)emit_signal(names->body_exited, node); // failed targets are reported by the emission
                if (!ObjectDB::get_instance(self_id)) {
                    return false;
                }
                node = Object::cast_to<Node>(resolve_reported(p_instance, p_body));
            }
        }
        // Looked up again: the handlers above may have changed the map.
        E = contact_monitor->body_map.find(p_instance);
        // The emptiness is tested again because a handler could have given the entry new pairs,
        // which must not be erased with it.
        if (E && E->get().shapes.empty()) {
            contact_monitor->body_map.erase(E);
        }
    }
    if (node && in_tree) {
        (void)emit_signal(names->body_shape_exited, p_body, node, p_body_shape, p_local_shape);
    }
    return ObjectDB::get_instance(self_id) != nullptr;
}

// Finds the differences between the stored pairs and the contacts of this step. Stored pairs are
// untagged, those still reported are tagged and unknown ones are listed, and what is left untagged
// has ended. With (0,0) and (1,0) stored and (1,0) and (2,0) reported, (0,0) is removed and (2,0)
// added. The changes are collected first and applied afterwards, since applying them runs handlers
// and alters the map being walked. Returns false once this body has been freed.
bool RigidBody::_report_contacts() {
    ContactMonitor *monitor = contact_monitor;
    monitor->locked++;

    for (Map<ObjectID, BodyState>::Element *E = monitor->body_map.front(); E; E = E->next()) {
        for (int i = 0; i < E->get().shapes.size(); i++) {
            E->get().shapes.write[i].tagged = false;
        }
    }

    // The scratch lists are taken out of the monitor for the report (a handler may start another
    // report of this body) and given back after, so their room is reused from step to step.
    LocalVector<AddedContact> added = std::move(monitor->added);
    LocalVector<RemovedContact> removed = std::move(monitor->removed);
    added.clear();
    removed.clear();

    for (int i = 0; i < state->get_contact_count(); i++) {
        const RID rid = state->get_contact_collider(i);
        const ObjectID id = state->get_contact_collider_id(i);
        const int local_shape = state->get_contact_local_shape(i);
        const int body_shape = state->get_contact_collider_shape(i);

        Map<ObjectID, BodyState>::Element *E = monitor->body_map.find(id);
        // A body not tracked yet and a tracked body with a new pair both go on to the added list.
        // _body_inout tells them apart later.
        if (E) {
            ShapePair pair;
            pair.body_shape = body_shape;
            pair.local_shape = local_shape;
            Vector<ShapePair> &shapes = E->get().shapes;
            const int at = lower_bound_in(shapes, pair);
            if (at < shapes.size() && shapes[at] == pair) {
                shapes.write[at].tagged = true;
                continue;
            }
        }
        AddedContact contact;
        contact.rid = rid;
        contact.id = id;
        contact.body_shape = body_shape;
        contact.local_shape = local_shape;
        added.push_back(contact);
    }

    for (Map<ObjectID, BodyState>::Element *E = monitor->body_map.front(); E; E = E->next()) {
        for (int i = 0; i < E->get().shapes.size(); i++) {
            if (!E->get().shapes[i].tagged) {
                RemovedContact contact;
                // Copied by value, including the RID and the key, because the entry can be erased
                // before this item of the list is applied.
                contact.rid = E->get().rid;
                contact.id = E->key();
                contact.pair = E->get().shapes[i];
                removed.push_back(contact);
            }
        }
    }

    // A handler that frees this body ends the report: the lists are this frame's, the monitor is gone.
    for (uint32_t i = 0; i < removed.size(); i++) {
        // Endings are applied before beginnings. A body that exchanges its single shape pair for
        // another in one step is therefore announced as exited and then as entered again.
        if (!_body_inout(0, removed[i].rid, removed[i].id, removed[i].pair.body_shape, removed[i].pair.local_shape)) {
            return false;
        }
    }
    for (uint32_t i = 0; i < added.size(); i++) {
        if (!_body_inout(1, added[i].rid, added[i].id, added[i].body_shape, added[i].local_shape)) {
            return false;
        }
    }

    monitor->added = std::move(added);
    monitor->removed = std::move(removed);
    monitor->locked--;
    return true;
}

// Called by the server with the state of a step. The order is fixed: values are copied to the
// node, then come the sleeping signal, the script's force integration and the contact report.
// state stays set through these stages so that velocity setters called from them act on the step
// in progress.
void RigidBody::_direct_state_changed(Object *p_state) {
    state = Object::cast_to<PhysicsDirectBodyState>(p_state);
    ERR_FAIL_COND_MSG(!state, "Method '_direct_state_changed' must receive a valid PhysicsDirectBodyState object as "
                              "argument");

    // The signal and the script below may free this body: after each it is looked up by its id.
    const ObjectID self_id = get_instance_id();

    // The transform comes from the server, so the node's own transform notification is held back
    // while it is written. It stays held back until the script call is over.
    set_ignore_transform_notification(true);
    set_global_transform(state->get_transform());
    linear_velocity = state->get_linear_velocity();
    angular_velocity = state->get_angular_velocity();
    inverse_inertia_tensor = state->get_inverse_inertia_tensor();
    // The new value is stored before the signal, so a handler that asks is_sleeping gets the new
    // answer.
    if (sleeping != state->is_sleeping()) {
        sleeping = state->is_sleeping();
        (void)emit_signal(SceneStringNames::get_singleton()->sleeping_state_changed); // failed targets are reported
        if (!ObjectDB::get_instance(self_id)) {
            return;
        }
    }
    // The result and the call error are both left unread, so a script without this method simply
    // takes no part in the step.
    if (get_script_instance()) {
        const Variant argument = state;
        const Variant *arguments[1] = {&argument};
        Variant::CallError error;
        (void)get_script_instance()->call("_integrate_forces", arguments, 1, error);
        if (!ObjectDB::get_instance(self_id)) {
            return;
        }
    }
    set_ignore_transform_notification(false);
    refresh_debug_shape_transforms();

    // The report reads its contacts from state. That pointer is tested again because a nested call
    // of this method, made from a handler, clears it at its end.
    if (contact_monitor && state && !_report_contacts()) {
        return; // freed by a contact handler
    }
    // From here on the velocity setters go through the server again instead of a state that
    // belongs to a finished step.
    state = nullptr;
}

void RigidBody::_bind_methods() {
    ClassDB::bind_method("set_mode", &RigidBody::set_mode);
    ClassDB::bind_method("get_mode", &RigidBody::get_mode);
    ClassDB::bind_method("set_mass", &RigidBody::set_mass);
    ClassDB::bind_method("get_mass", &RigidBody::get_mass);
    ClassDB::bind_method("set_weight", &RigidBody::set_weight);
    ClassDB::bind_method("get_weight", &RigidBody::get_weight);
    ClassDB::bind_method("set_friction", &RigidBody::set_friction);
    ClassDB::bind_method("get_friction", &RigidBody::get_friction);
    ClassDB::bind_method("set_bounce", &RigidBody::set_bounce);
    ClassDB::bind_method("get_bounce", &RigidBody::get_bounce);
    ClassDB::bind_method("set_physics_material_override", &RigidBody::set_physics_material_override);
    ClassDB::bind_method("get_physics_material_override", &RigidBody::get_physics_material_override);
    ClassDB::bind_method("_reload_physics_characteristics", &RigidBody::_reload_physics_characteristics);
    ClassDB::bind_method("set_linear_velocity", &RigidBody::set_linear_velocity);
    ClassDB::bind_method("get_linear_velocity", &RigidBody::get_linear_velocity);
    ClassDB::bind_method("set_angular_velocity", &RigidBody::set_angular_velocity);
    ClassDB::bind_method("get_angular_velocity", &RigidBody::get_angular_velocity);
    ClassDB::bind_method("get_inverse_inertia_tensor", &RigidBody::get_inverse_inertia_tensor);
    ClassDB::bind_method("set_gravity_scale", &RigidBody::set_gravity_scale);
    ClassDB::bind_method("get_gravity_scale", &RigidBody::get_gravity_scale);
    ClassDB::bind_method("set_linear_damp", &RigidBody::set_linear_damp);
    ClassDB::bind_method("get_linear_damp", &RigidBody::get_linear_damp);
    ClassDB::bind_method("set_angular_damp", &RigidBody::set_angular_damp);
    ClassDB::bind_method("get_angular_damp", &RigidBody::get_angular_damp);
    ClassDB::bind_method("set_max_contacts_reported", &RigidBody::set_max_contacts_reported);
    ClassDB::bind_method("get_max_contacts_reported", &RigidBody::get_max_contacts_reported);
    ClassDB::bind_method("set_use_custom_integrator", &RigidBody::set_use_custom_integrator);
    ClassDB::bind_method("is_using_custom_integrator", &RigidBody::is_using_custom_integrator);
    ClassDB::bind_method("set_contact_monitor", &RigidBody::set_contact_monitor);
    ClassDB::bind_method("is_contact_monitor_enabled", &RigidBody::is_contact_monitor_enabled);
    ClassDB::bind_method("set_use_continuous_collision_detection",
                         &RigidBody::set_use_continuous_collision_detection);
    ClassDB::bind_method("is_using_continuous_collision_detection",
                         &RigidBody::is_using_continuous_collision_detection);
    ClassDB::bind_method("set_axis_velocity", &RigidBody::set_axis_velocity);
    ClassDB::bind_method("add_central_force", &RigidBody::add_central_force);
    ClassDB::bind_method("add_force", &RigidBody::add_force);
    ClassDB::bind_method("add_torque", &RigidBody::add_torque);
    ClassDB::bind_method("apply_central_impulse", &RigidBody::apply_central_impulse);
    ClassDB::bind_method("apply_impulse", &RigidBody::apply_impulse);
    ClassDB::bind_method("apply_torque_impulse", &RigidBody::apply_torque_impulse);
    ClassDB::bind_method("set_sleeping", &RigidBody::set_sleeping);
    ClassDB::bind_method("is_sleeping", &RigidBody::is_sleeping);
    ClassDB::bind_method("set_can_sleep", &RigidBody::set_can_sleep);
    ClassDB::bind_method("is_able_to_sleep", &RigidBody::is_able_to_sleep);
    // These three are reached by name, the first from the server and the others from the tree
    // signals of touching bodies, so they have to be registered although they are not meant for
    // scripts to call.
    ClassDB::bind_method("_direct_state_changed", &RigidBody::_direct_state_changed);
    ClassDB::bind_method("_body_enter_tree", &RigidBody::_body_enter_tree);
    ClassDB::bind_method("_body_exit_tree", &RigidBody::_body_exit_tree);
    ClassDB::bind_method("set_axis_lock", &RigidBody::set_axis_lock);
    ClassDB::bind_method("get_axis_lock", &RigidBody::get_axis_lock);
    ClassDB::bind_method("get_colliding_bodies", &RigidBody::get_colliding_bodies);

    const StringName rigid_body = "RigidBody";
    // The names in the hint are matched by position, so their order has to be that of the Mode
    // values.
    ClassDB::add_property(rigid_body,
                          PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Rigid,Static,Character,Kinematic"),
                          "set_mode", "get_mode");
    ClassDB::add_property(rigid_body,
                          PropertyInfo(Variant::REAL, "mass", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01,or_greater"),
                          "set_mass", "get_mass");
    // Shown in the editor but not stored: weight is mass times the gravity setting, and the saved
    // mass is enough to restore it.
    ClassDB::add_property(rigid_body,
                          PropertyInfo(Variant::REAL, "weight", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01,or_greater",
                                       PROPERTY_USAGE_EDITOR),
                          "set_weight", "get_weight");
    ClassDB::add_property(rigid_body, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
                          "set_friction", "get_friction");
    ClassDB::add_property(rigid_body, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
                          "set_bounce", "get_bounce");
    ClassDB::add_property(rigid_body,
                          PropertyInfo(Variant::OBJECT, "physics_material_override", PROPERTY_HINT_RESOURCE_TYPE,
                                       "PhysicsMaterial"),
                          "set_physics_material_override", "get_physics_material_override");
    ClassDB::add_property(rigid_body,
                          PropertyInfo(Variant::REAL, "gravity_scale", PROPERTY_HINT_RANGE, "-128,128,0.01"),
                          "set_gravity_scale", "get_gravity_scale");
    ClassDB::add_property(rigid_body, PropertyInfo(Variant::BOOL, "custom_integrator"), "set_use_custom_integrator",
                          "is_using_custom_integrator");
    ClassDB::add_property(rigid_body, PropertyInfo(Variant::BOOL, "continuous_cd"),
                          "set_use_continuous_collision_detection", "is_using_continuous_collision_detection");
    ClassDB::add_property(rigid_body,
                          PropertyInfo(Variant::INT, "contacts_reported", PROPERTY_HINT_RANGE, "0,64,1,or_greater"),
                          "set_max_contacts_reported", "get_max_contacts_reported");
    ClassDB::add_property(rigid_body, PropertyInfo(Variant::BOOL, "contact_monitor"), "set_contact_monitor",
                          "is_contact_monitor_enabled");
    ClassDB::add_property(rigid_body, PropertyInfo(Variant::BOOL, "sleeping"), "set_sleeping", "is_sleeping");
    ClassDB::add_property(rigid_body, PropertyInfo(Variant::BOOL, "can_sleep"), "set_can_sleep", "is_able_to_sleep");
    ClassDB::add_property_group(rigid_body, "Axis Lock", "axis_lock_");
    const char *locks[] = {"axis_lock_linear_x",  "axis_lock_linear_y",  "axis_lock_linear_z",
                           "axis_lock_angular_x", "axis_lock_angular_y", "axis_lock_angular_z"};
    // The six properties share one setter and one getter, and the index passed along is the axis
    // bit: linear x, y and z give 1, 2 and 4, angular x, y and z give 8, 16 and 32. The order of
    // the names therefore has to follow those bits.
    for (int i = 0; i < 6; i++) {
        ClassDB::add_property(rigid_body, PropertyInfo(Variant::BOOL, locks[i]), "set_axis_lock", "get_axis_lock",
                              1 << i);
    }
    ClassDB::add_property_group(rigid_body, "Linear", "linear_");
    ClassDB::add_property(rigid_body, PropertyInfo(Variant::VECTOR3, "linear_velocity"), "set_linear_velocity",
                          "get_linear_velocity");
    ClassDB::add_property(rigid_body,
                          PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "-1,100,0.001,or_greater"),
                          "set_linear_damp", "get_linear_damp");
    ClassDB::add_property_group(rigid_body, "Angular", "angular_");
    ClassDB::add_property(rigid_body, PropertyInfo(Variant::VECTOR3, "angular_velocity"), "set_angular_velocity",
                          "get_angular_velocity");
    ClassDB::add_property(rigid_body,
                          PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "-1,100,0.001,or_greater"),
                          "set_angular_damp", "get_angular_damp");

    const PropertyInfo body(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node");
    ClassDB::add_signal(rigid_body, MethodInfo("body_shape_entered", PropertyInfo(Variant::_RID, "body_rid"), body,
                                               PropertyInfo(Variant::INT, "body_shape_index"),
                                               PropertyInfo(Variant::INT, "local_shape_index")));
    ClassDB::add_signal(rigid_body, MethodInfo("body_shape_exited", PropertyInfo(Variant::_RID, "body_rid"), body,
                                               PropertyInfo(Variant::INT, "body_shape_index"),
                                               PropertyInfo(Variant::INT, "local_shape_index")));
    ClassDB::add_signal(rigid_body, MethodInfo("body_entered", body));
    ClassDB::add_signal(rigid_body, MethodInfo("body_exited", body));
    ClassDB::add_signal(rigid_body, MethodInfo("sleeping_state_changed"));

    ClassDB::bind_integer_constant(rigid_body, StringName(), "MODE_RIGID", MODE_RIGID);
    ClassDB::bind_integer_constant(rigid_body, StringName(), "MODE_STATIC", MODE_STATIC);
    ClassDB::bind_integer_constant(rigid_body, StringName(), "MODE_CHARACTER", MODE_CHARACTER);
    ClassDB::bind_integer_constant(rigid_body, StringName(), "MODE_KINEMATIC", MODE_KINEMATIC);
}

// -- KinematicBody ------------------------------------------------------------------------------------

KinematicBody::KinematicBody() : PhysicsBody(PhysicsServer::BODY_MODE_KINEMATIC) {
    // Set through the setter so that the member and the server start with the same margin.
    set_safe_margin(0.001f);
}

KinematicBody::~KinematicBody() {
    // Reports live on in scripts: they find their body by id and see it gone.
    motion_cache.unref();
    slide_colliders.clear();
}

void KinematicBody::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            // What earlier slides found belongs to a place the node has left. With on_floor
            // cleared, the first slide after entering neither rides a platform nor snaps to a
            // floor.
            last_valid_transform = get_global_transform();
            on_floor_body = RID();
            on_floor = false;
            on_ceiling = false;
            on_wall = false;
            colliders.clear();
            floor_velocity = Vector3();
        } break;
        case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
            // In sync-to-physics mode the server drives the node: a move by game code is handed to
            // the server and the node shows the server's transform again. (Scripts may ask for this
            // notification for their own ends: then it changes nothing here.)
            if (!sync_to_physics || !is_inside_tree()) {
                break;
            }
            // Read before the node is put back below, because this is the place the game code
            // asked for and the one the server is told about.
            const Transform new_transform = get_global_transform();
            PhysicsServer::get_singleton()->body_set_state(get_rid(), PhysicsServer::BODY_STATE_TRANSFORM,
                                                           new_transform);
            // Writing the transform would raise this very notification again, so it is off for the
            // duration of the write. The node moves to the requested place once the server reports
            // it through _direct_state_changed.
            set_notify_local_transform(false);
            set_global_transform(last_valid_transform);
            set_notify_local_transform(true);
        } break;
        default:
            break;
    }
}

// One step of motion: the server tests it, sideways drift may be taken out, the report is filled,
// locked axes are cleared and the node is moved. r_collision is written when there is a hit and
// otherwise left as the caller passed it. With p_test_only everything is computed but the node
// stays where it is.
bool KinematicBody::move_and_collide(const Vector3 &p_motion, bool p_infinite_inertia, Collision &r_collision,
                                     bool p_exclude_raycast_shapes, bool p_test_only, bool p_cancel_sliding,
                                     const Set<RID> &p_exclude) {
    // The message is a report and not a refusal: the motion is still carried out.
    if (sync_to_physics) {
        ERR_PRINT("Functions move_and_slide and move_and_collide do not work together with 'sync to physics' "
                  "option. Please read the documentation.");
    }
    Transform gt = get_global_transform();
    PhysicsServer::MotionResult result;
    const bool colliding = PhysicsServer::get_singleton()->body_test_motion(
            get_rid(), gt, p_motion, p_infinite_inertia, &result, p_exclude_raycast_shapes, p_exclude);

    if (p_cancel_sliding) {
        // Give the motion its own direction back: the server's depenetration drifts sideways
        // when the contact is shallow.
        const real_t motion_length = p_motion.length();
        // The allowed drift grows with the uncertainty of the hit. For a motion of length 1 with
        // fractions 0.5 and 0.52, precision is 0.001 + 0.02 = 0.021. A contact deeper than margin
        // plus precision needs a real push outwards, so the result is then left as the server gave
        // it.
        real_t precision = 0.001f;
        bool skip = false;
        if (colliding) {
            precision += motion_length * (result.collision_unsafe_fraction - result.collision_safe_fraction);
            skip = result.collision_depth > margin + precision;
        }
        if (!skip) {
            // A motion too short to have a direction gets a zero normal. The whole result then
            // counts as recovery and is dropped when it is small enough.
            const Vector3 motion_normal = (double)motion_length > 1e-5 ? p_motion / motion_length : Vector3();
            const real_t projected_length = result.motion.dot(motion_normal);
            const Vector3 recovery = result.motion - motion_normal * projected_length;
            // For a motion of (1, 0, 0) and a result of (0.4, 0.005, 0), the recovery is (0,
            // 0.005, 0). With a margin of 0.001 and a precision of 0.021 it is below the limit of
            // 0.022, so the motion becomes (0.4, 0, 0) and the remainder (0.6, 0, 0).
            if (recovery.length() < margin + precision) {
                result.motion = motion_normal * projected_length;
                result.motion_remainder = p_motion - result.motion;
            }
        }
    }

    // The report is filled before the axis locks are applied, so travel describes the motion the
    // server found and can contain a component the node does not make.
    if (colliding) {
        r_collision.collider_metadata = result.collider_metadata;
        r_collision.collider_shape = result.collider_shape;
        r_collision.collision_safe_fraction = result.collision_safe_fraction;
        r_collision.collider_vel = result.collider_velocity;
        r_collision.collision = result.collision_point;
        r_collision.normal = result.collision_normal;
        r_collision.collider = result.collider_id;
        r_collision.collider_rid = result.collider_rid;
        r_collision.travel = result.motion;
        r_collision.remainder = result.motion_remainder;
        r_collision.local_shape = result.collision_local_shape;
    }

    // Bits 1, 2 and 4 stand for x, y and z, as stored by set_axis_lock: a value of 5 clears the
    // first and the third component.
    for (int i = 0; i < 3; i++) {
        if (locked_axis & (1 << i)) {
            result.motion[i] = 0;
        }
    }
    if (!p_test_only) {
        gt.origin += result.motion;
        set_global_transform(gt);
    }
    return colliding;
}

// Saves an allocation for each hit by refilling the previous report object. A reference count
// above 1 means somebody else still holds it, so a new one is made and the held one keeps its
// contents. The report knows its body by id and not by pointer, as it may outlive the body.
Ref<KinematicCollision> KinematicBody::_reuse_report(Ref<KinematicCollision> &r_slot, const Collision &p_collision) {
    if (r_slot.is_null() || r_slot->get_reference_count() > 1) {
        r_slot.instance();
        r_slot->owner_id = get_instance_id();
    }
    r_slot->collision = p_collision;
    return r_slot;
}

Ref<KinematicCollision> KinematicBody::_move(const Vector3 &p_motion, bool p_infinite_inertia,
                                             bool p_exclude_raycast_shapes, bool p_test_only) {
    Collision collision;
    // A safe fraction of 1 means that the hit did not shorten the motion. Scripts then get null,
    // just as without a hit, although the node may have been moved.
    if (move_and_collide(p_motion, p_infinite_inertia, collision, p_exclude_raycast_shapes, p_test_only) &&
        collision.collision_safe_fraction < 1.0f) {
        return _reuse_report(motion_cache, collision);
    }
    return Ref<KinematicCollision>();
}

// Pushes the body out of what its ray shapes reach into and reports the deepest of the hits. The
// server looks at up to eight results in one call and returns the combined push in recover.
bool KinematicBody::separate_raycast_shapes(bool p_infinite_inertia, Collision &r_collision) {
    PhysicsServer::SeparationResult sep_res[8];
    Transform gt = get_global_transform();
    Vector3 recover;
    const int hits = PhysicsServer::get_singleton()->body_test_ray_separation(get_rid(), gt, p_infinite_inertia,
                                                                             recover, sep_res, 8, margin);
    int deepest = -1;
    float deepest_depth = 0;
    for (int i = 0; i < hits; i++) {
        // The test for -1 lets the first result in whatever its depth, so one with depth 0 is
        // still reported when it stands alone.
        if (deepest == -1 || sep_res[i].collision_depth > deepest_depth) {
            deepest = i;
            deepest_depth = sep_res[i].collision_depth;
        }
    }
    gt.origin += recover;
    set_global_transform(gt);
    if (deepest < 0) {
        return false;
    }
    const PhysicsServer::SeparationResult &hit = sep_res[deepest];
    r_collision.collider = hit.collider_id;
    r_collision.collider_rid = hit.collider_rid;
    r_collision.collider_metadata = hit.collider_metadata;
    r_collision.collider_shape = hit.collider_shape;
    r_collision.collider_vel = hit.collider_velocity;
    r_collision.collision = hit.collision_point;
    r_collision.normal = hit.collision_normal;
    r_collision.local_shape = hit.collision_local_shape;
    // No motion was asked for, so the push is the travel and nothing remains. The slide loop
    // overwrites both with the values of its own motion.
    r_collision.travel = recover;
    r_collision.remainder = Vector3();
    return true;
}

// Sorts a contact into floor, ceiling or wall by the angle of its normal. Flags are set here but
// not cleared, so the results of several contacts add up until the caller resets them. The floor's
// normal, body and velocity are kept from the latest floor contact, and the next slide uses them
// to ride a moving floor.
void KinematicBody::record_contact_direction(const Collision &p_collision, const Vector3 &p_up_direction,
                                            float p_floor_max_angle) {
    // Without an up direction there is nothing to tell a floor from a ceiling, so the contact
    // counts as a wall.
    if (p_up_direction == Vector3()) {
        on_wall = true;
        return;
    }
    // The extra 0.01 radian, a little over half a degree, lets a slope at exactly the limit count
    // as floor despite rounding. With the limit at 0.7854, a slope of 45.3 degrees (0.7906) is a
    // floor and one of 46 degrees (0.8029) is not.
    if ((double)p_floor_max_angle + 0.01 >= (double)angle_between(p_collision.normal, p_up_direction)) {
        on_floor = true;
        floor_normal = p_collision.normal;
        on_floor_body = p_collision.collider_rid;
        floor_velocity = p_collision.collider_vel;
        return;
    }
    // The same limit is measured from the opposite direction, so a ceiling may lean as far as a
    // floor.
    if ((double)p_floor_max_angle + 0.01 >= (double)angle_between(-p_up_direction, p_collision.normal)) {
        on_ceiling = true;
        return;
    }
    on_wall = true;
}

// Works in four stages: ride the floor found by the previous call, slide along what the motion
// hits, snap back to a floor just lost, and add the platform's velocity when leaving it. The
// returned velocity has been slid along the surfaces met, so feeding it into the next call does
// not keep pushing into them. Flags and the collision list describe this call, while the floor
// members are also input for the next one.
Vector3 KinematicBody::_move_and_slide_internal(const Vector3 &p_linear_velocity, const Vector3 &p_snap,
                                                const Vector3 &p_up_direction, bool p_stop_on_slope,
                                                int p_max_slides, float p_floor_max_angle, bool p_infinite_inertia) {
    Vector3 body_velocity = p_linear_velocity;
    // Kept from the velocity as it was passed in, before locks and slides change it. The
    // standing-still test in the loop compares this direction with up.
    const Vector3 body_velocity_normal = body_velocity.normalized();
    const Vector3 up_direction = p_up_direction.normalized();
    // Has to be read before the flags are reset: riding, snapping and leaving depend on where the
    // previous call ended.
    const bool was_on_floor = on_floor;

    for (int i = 0; i < 3; i++) {
        if (locked_axis & (1 << i)) {
            body_velocity[i] = 0;
        }
    }

    // Outside the tree the step stays 0, so the velocity yields no motion. Inside it, the step
    // matches the kind of frame the call comes from, which makes p_linear_velocity a speed per
    // second in both.
    float delta = 0;
    if (is_inside_tree()) {
        const bool in_physics = Engine::get_singleton() && Engine::get_singleton()->is_in_physics_frame();
        delta = in_physics ? get_physics_process_delta_time() : get_process_delta_time();
    }

    Vector3 current_floor_velocity = floor_velocity;
    if (was_on_floor && on_floor_body.is_valid()) {
        // The floor moves under us: ride it at the velocity of the point we stand on.
        PhysicsDirectBodyState *floor_state = PhysicsServer::get_singleton()->body_get_direct_state(on_floor_body);
        if (floor_state) {
            // The velocity at a point includes the turning of the floor: standing 2 units from the
            // centre of a platform that spins at 1 radian per second gives 2 units per second
            // sideways, though the platform's own linear velocity is zero.
            const Vector3 local_position = get_global_transform().origin - floor_state->get_transform().origin;
            current_floor_velocity = floor_state->get_velocity_at_local_position(local_position);
        } else {
            // The server has no state for the floor any more, so it is forgotten and the ride
            // below does not take place.
            current_floor_velocity = Vector3();
            on_floor_body = RID();
        }
    }

    // From here the members describe the present call. The old floor velocity is already saved in
    // a local, and on_floor_body is kept a little longer because the ride still needs it.
    colliders.clear();
    on_floor = false;
    on_ceiling = false;
    on_wall = false;
    floor_normal = Vector3();
    floor_velocity = Vector3();

    if (!(current_floor_velocity == Vector3()) && on_floor_body.is_valid()) {
        Collision floor_collision;
        Set<RID> exclude;
        // The body rests against the platform that carries it, so the platform is left out of this
        // test: otherwise it would block the very motion it causes. Other bodies in the way do
        // stop the ride and are recorded like slide hits.
        exclude.insert(on_floor_body);
        if (move_and_collide(current_floor_velocity * delta, p_infinite_inertia, floor_collision, true, false,
                             false, exclude)) {
            colliders.push_back(floor_collision);
            record_contact_direction(floor_collision, up_direction, p_floor_max_angle);
        }
    }

    // Served its purpose in the exclusion above. From here a floor contact of the slide or the
    // snap sets it again.
    on_floor_body = RID();
    Vector3 motion = body_velocity * delta;

    // No sliding on the first contact, so a body standing on a slope does not creep down it.
    bool sliding_enabled = !p_stop_on_slope;
    // One iteration makes the motion and then lets the ray shapes push out. What a hit leaves over
    // becomes the motion of the next iteration, so p_max_slides bounds how many surfaces can
    // redirect the body in one call.
    for (int iteration = 0; iteration < p_max_slides; ++iteration) {
        bool found_collision = false;
        for (int pass = 0; pass < 2; ++pass) {
            Collision collision;
            bool collided;
            if (pass == 0) {
                collided = move_and_collide(motion, p_infinite_inertia, collision, true, false, !sliding_enabled);
                if (!collided) {
                    motion = Vector3(); // the whole motion was made
                }
            } else {
                collided = separate_raycast_shapes(p_infinite_inertia, collision);
                if (collided) {
                    // The ray push is no part of the requested motion. Whatever the first pass
                    // left over is handed on as the remainder, and a zero travel keeps the
                    // stopping code below from undoing the push.
                    collision.remainder = motion;
                    collision.travel = Vector3();
                }
            }
            if (collided) {
                found_collision = true;
                colliders.push_back(collision);
                record_contact_direction(collision, up_direction, p_floor_max_angle);

                if (on_floor && p_stop_on_slope) {
                    // Two opposite unit vectors add up to about zero, so this holds when the
                    // velocity points straight against up: the body is pressed onto the floor and
                    // not walking.
                    if ((double)(body_velocity_normal + up_direction).length() < 0.01) {
                        Transform gt = get_global_transform();
                        // Takes back the sideways drift. With up (0, 1, 0), a travel of (0.02,
                        // -0.1, 0) has its 0.02 along X removed and keeps the drop. A travel
                        // within the margin is undone completely. Returning zero here skips the
                        // snap and the platform velocity.
                        if (collision.travel.length() > margin) {
                            gt.origin -= collision.travel.slide(up_direction);
                        } else {
                            gt.origin -= collision.travel;
                        }
                        set_global_transform(gt);
                        return Vector3();
                    }
                }

                // A motion of (1, -1, 0) against a normal of (0, 1, 0) continues as (1, 0, 0), and
                // the velocity loses the same part. Sliding can bring a component back onto a
                // locked axis, so the locks are applied to the velocity once more.
                if (sliding_enabled || !on_floor) {
                    motion = collision.remainder.slide(collision.normal);
                    body_velocity = body_velocity.slide(collision.normal);
                    for (int j = 0; j < 3; j++) {
                        if (locked_axis & (1 << j)) {
                            body_velocity[j] = 0;
                        }
                    }
                } else {
                    // The first floor contact with stopping on: the rest of the motion is tried
                    // again unchanged, and the next pass is the one that may slide.
                    motion = collision.remainder;
                }
            }
            // Set after the first motion pass, so the ray pass of the same iteration may already
            // slide.
            if (pass == 0) {
                sliding_enabled = true;
            }
        }
        if (!found_collision || motion == Vector3()) {
            break;
        }
    }

    // A body that was in the air is not pulled down, and a zero snap vector switches this stage
    // off. A body that is still on a floor needs no snap.
    if (was_on_floor && !(p_snap == Vector3())) {
        if (on_floor) {
            return body_velocity;
        }
        Transform gt = get_global_transform();
        Collision collision;
        // Only tested, not moved: whether and how far the node goes is decided below. Ray shapes
        // take part in this test, unlike in the slide motion.
        if (move_and_collide(p_snap, p_infinite_inertia, collision, false, true, false)) {
            bool apply = true;
            if (!(up_direction == Vector3())) {
                if ((double)p_floor_max_angle + 0.01 >= (double)angle_between(up_direction, collision.normal)) {
                    on_floor = true;
                    floor_normal = collision.normal;
                    on_floor_body = collision.collider_rid;
                    floor_velocity = collision.collider_vel;
                    if (p_stop_on_slope) {
                        // Only the part along up, so the body does not slide down the slope.
                        if (collision.travel.length() > margin) {
                            // Of a travel of (0.1, -0.3, 0) with up along Y, only (0, -0.3, 0) is
                            // applied, so the body comes down vertically.
                            collision.travel = up_direction * up_direction.dot(collision.travel);
                        } else {
                            collision.travel = Vector3();
                        }
                    }
                } else {
                    apply = false; // not a floor: no snap
                }
            }
            // Without an up direction no floor test was possible, and the snap is applied to
            // whatever was hit.
            if (apply) {
                gt.origin += collision.travel;
                set_global_transform(gt);
            }
        }
    }

    // A body still on a floor has not left its platform, so its velocity is returned without the
    // platform's share.
    if (moving_platform_apply_velocity_on_leave == PLATFORM_VEL_ON_LEAVE_NEVER || on_floor) {
        return body_velocity;
    }
    if (moving_platform_apply_velocity_on_leave == PLATFORM_VEL_ON_LEAVE_UPWARD_ONLY) {
        // A sinking platform must not drag the body down with it: a floor velocity of (2, -3, 0)
        // with up along Y becomes (2, 0, 0). A rising one passes through unchanged.
        const float along_up = current_floor_velocity.dot(up_direction);
        if (along_up < 0) {
            current_floor_velocity -= up_direction * along_up;
        }
    }
    return body_velocity + current_floor_velocity;
}

// Hands on a zero snap vector, which is what switches the snap stage off.
Vector3 KinematicBody::move_and_slide(const Vector3 &p_linear_velocity, const Vector3 &p_up_direction,
                                      bool p_stop_on_slope, int p_max_slides, float p_floor_max_angle,
                                      bool p_infinite_inertia) {
    return _move_and_slide_internal(p_linear_velocity, Vector3(), p_up_direction, p_stop_on_slope, p_max_slides,
                                    p_floor_max_angle, p_infinite_inertia);
}

Vector3 KinematicBody::move_and_slide_with_snap(const Vector3 &p_linear_velocity, const Vector3 &p_snap,
                                                const Vector3 &p_up_direction, bool p_stop_on_slope,
                                                int p_max_slides, float p_floor_max_angle,
                                                bool p_infinite_inertia) {
    return _move_and_slide_internal(p_linear_velocity, p_snap, p_up_direction, p_stop_on_slope, p_max_slides,
                                    p_floor_max_angle, p_infinite_inertia);
}

// Asks about a motion from an arbitrary transform, without moving the node or changing the floor
// flags. It uses the same rule as the script version of move_and_collide: a hit that does not
// shorten the motion is no collision.
bool KinematicBody::test_move(const Transform &p_from, const Vector3 &p_motion, bool p_infinite_inertia) {
    ERR_FAIL_COND_V(!is_inside_tree(), false);
    PhysicsServer::MotionResult result;
    const bool colliding = PhysicsServer::get_singleton()->body_test_motion(get_rid(), p_from, p_motion,
                                                                           p_infinite_inertia, &result);
    return colliding && result.collision_safe_fraction < 1.0f;
}

float KinematicBody::get_floor_angle(const Vector3 &p_up_direction) const {
    ERR_FAIL_COND_V(p_up_direction == Vector3(), 0);
    // Without a floor in the latest slide the stored normal is zero, and the result is then about
    // 1.5708.
    return angle_between(floor_normal, p_up_direction);
}

// The lock is kept twice: the local mask acts on motions made by this class, the server's copy on
// what the server does with the body. With x locked (1), adding z (4) gives a mask of 5.
void KinematicBody::set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock) {
    if (p_lock) {
        locked_axis |= p_axis;
    } else {
        locked_axis &= ~p_axis;
    }
    PhysicsServer::get_singleton()->body_set_axis_lock(get_rid(), p_axis, p_lock);
}

bool KinematicBody::get_axis_lock(PhysicsServer::BodyAxis p_axis) const {
    return PhysicsServer::get_singleton()->body_is_axis_locked(get_rid(), p_axis);
}

// Beyond the server, the stored margin is also the measure for taking out sideways drift and for
// undoing small travels on slopes.
void KinematicBody::set_safe_margin(float p_margin) {
    margin = p_margin;
    PhysicsServer::get_singleton()->body_set_kinematic_safe_margin(get_rid(), margin);
}

// Returns a copy, so it stays valid when the next slide clears the list. An index out of range is
// reported and gives a default collision.
KinematicBody::Collision KinematicBody::get_slide_collision(int p_bounce) const {
    ERR_FAIL_INDEX_V(p_bounce, colliders.size(), Collision());
    return colliders[p_bounce];
}

Ref<KinematicCollision> KinematicBody::_get_slide_collision(int p_bounce) {
    ERR_FAIL_INDEX_V(p_bounce, colliders.size(), Ref<KinematicCollision>());
    // The report slots run parallel to the collision list but are not shrunk here, so a slide with
    // fewer hits keeps the later objects for reuse. They are filled on request, not during the
    // slide.
    if (p_bounce >= slide_colliders.size()) {
        (void)slide_colliders.resize(p_bounce + 1); // only fails on memory exhaustion
    }
    return _reuse_report(slide_colliders.write[p_bounce], colliders[p_bounce]);
}

Ref<KinematicCollision> KinematicBody::_get_last_slide_collision() {
    if (colliders.size() == 0) {
        return Ref<KinematicCollision>();
    }
    // The list is in the order of the hits, so the last entry is the latest one. The empty case is
    // handled above because it is normal and should not print an index error.
    return _get_slide_collision(colliders.size() - 1);
}

// In this mode the direction of control turns round: moves made by game code arrive as
// notifications and are passed to the server, and the node follows what the server reports.
// Switching it on needs the callback and the notification together, and switching it off undoes
// both.
void KinematicBody::set_sync_to_physics(bool p_enable) {
    if (sync_to_physics == p_enable) {
        return;
    }
    sync_to_physics = p_enable;
    if (p_enable) {
        PhysicsServer::get_singleton()->body_set_force_integration_callback(get_rid(), this,
                                                                            "_direct_state_changed");
        skip_transform_updates = true;
        set_notify_local_transform(true);
    } else {
        PhysicsServer::get_singleton()->body_set_force_integration_callback(get_rid(), nullptr, "");
        skip_transform_updates = false;
        set_notify_local_transform(false);
    }
}

void KinematicBody::_direct_state_changed(Object *p_state) {
    // A call can still arrive after the mode was switched off, and must then not move the node.
    if (!sync_to_physics) {
        return;
    }
    PhysicsDirectBodyState *state = Object::cast_to<PhysicsDirectBodyState>(p_state);
    ERR_FAIL_COND_MSG(!state, "Method '_direct_state_changed' must receive a valid PhysicsDirectBodyState object as "
                              "argument");
    // Stored as well as applied, because the notification handler puts the node back to this
    // transform after a move by game code. The notification is off around the write so that the
    // server's own result is not taken for such a move.
    last_valid_transform = state->get_transform();
    set_notify_local_transform(false);
    set_global_transform(last_valid_transform);
    set_notify_local_transform(true);
    refresh_debug_shape_transforms();
}

void KinematicBody::_bind_methods() {
    // Scripts get the wrapper that returns a report object, since the C++ version hands its result
    // out by reference. The defaults belong to the last parameters: infinite inertia on, ray
    // shapes excluded, and no mere test.
    ClassDB::bind_method("move_and_collide", &KinematicBody::_move, true, true, false);
    // By default there is no up direction, so contacts count as walls until a caller passes one.
    // The other defaults are 4 slides and a floor limit of 0.7853982 radian, which is 45 degrees.
    ClassDB::bind_method("move_and_slide", &KinematicBody::move_and_slide, Vector3(0, 0, 0), false, 4,
                         0.7853982f, true);
    ClassDB::bind_method("move_and_slide_with_snap", &KinematicBody::move_and_slide_with_snap, Vector3(0, 0, 0),
                         false, 4, 0.7853982f, true);
    ClassDB::bind_method("test_move", &KinematicBody::test_move, true);
    ClassDB::bind_method("is_on_floor", &KinematicBody::is_on_floor);
    ClassDB::bind_method("is_on_ceiling", &KinematicBody::is_on_ceiling);
    ClassDB::bind_method("is_on_wall", &KinematicBody::is_on_wall);
    ClassDB::bind_method("get_floor_normal", &KinematicBody::get_floor_normal);
    ClassDB::bind_method("get_floor_angle", &KinematicBody::get_floor_angle, Vector3(0, 1, 0));
    ClassDB::bind_method("get_floor_velocity", &KinematicBody::get_floor_velocity);
    ClassDB::bind_method("set_axis_lock", &KinematicBody::set_axis_lock);
    ClassDB::bind_method("get_axis_lock", &KinematicBody::get_axis_lock);
    ClassDB::bind_method("set_safe_margin", &KinematicBody::set_safe_margin);
    ClassDB::bind_method("get_safe_margin", &KinematicBody::get_safe_margin);
    ClassDB::bind_method("set_moving_platform_apply_velocity_on_leave",
                         &KinematicBody::set_moving_platform_apply_velocity_on_leave);
    ClassDB::bind_method("get_moving_platform_apply_velocity_on_leave",
                         &KinematicBody::get_moving_platform_apply_velocity_on_leave);
    ClassDB::bind_method("get_slide_count", &KinematicBody::get_slide_count);
    // Bound to the versions that wrap a collision in a report object, as in move_and_collide.
    ClassDB::bind_method("get_slide_collision", &KinematicBody::_get_slide_collision);
    ClassDB::bind_method("get_last_slide_collision", &KinematicBody::_get_last_slide_collision);
    ClassDB::bind_method("set_sync_to_physics", &KinematicBody::set_sync_to_physics);
    ClassDB::bind_method("is_sync_to_physics_enabled", &KinematicBody::is_sync_to_physics_enabled);
    ClassDB::bind_method("_direct_state_changed", &KinematicBody::_direct_state_changed);

    const StringName kinematic_body = "KinematicBody";
    ClassDB::add_property_group(kinematic_body, "Axis Lock", "axis_lock_");
    const char *axis_locks[] = {"axis_lock_motion_x", "axis_lock_motion_y", "axis_lock_motion_z"};
    const char *move_locks[] = {"move_lock_x", "move_lock_y", "move_lock_z"};
    for (int i = 0; i < 3; i++) {
        ClassDB::add_property(kinematic_body, PropertyInfo(Variant::BOOL, axis_locks[i]), "set_axis_lock",
                              "get_axis_lock", 1 << i);
    }
    // A second set of names for the same three locks, kept out of the editor. Both sets go through
    // the same setter with the bits 1, 2 and 4.
    for (int i = 0; i < 3; i++) {
        ClassDB::add_property(kinematic_body,
                              PropertyInfo(Variant::BOOL, move_locks[i], PROPERTY_HINT_NONE, "",
                                           PROPERTY_USAGE_NOEDITOR),
                              "set_axis_lock", "get_axis_lock", 1 << i);
    }
    ClassDB::add_property_group(kinematic_body, "", "");
    ClassDB::add_property(kinematic_body,
                          PropertyInfo(Variant::REAL, "collision/safe_margin", PROPERTY_HINT_RANGE, "0.001,256,0.001"),
                          "set_safe_margin", "get_safe_margin");
    ClassDB::add_property(kinematic_body, PropertyInfo(Variant::BOOL, "motion/sync_to_physics"),
                          "set_sync_to_physics", "is_sync_to_physics_enabled");
    ClassDB::add_property_group(kinematic_body, "Moving Platform", "moving_platform");
    // The names in the hint are matched by position, so their order has to be that of the
    // enumeration.
    ClassDB::add_property(kinematic_body,
                          PropertyInfo(Variant::INT, "moving_platform_apply_velocity_on_leave", PROPERTY_HINT_ENUM,
                                       "Always,Upward Only,Never"),
                          "set_moving_platform_apply_velocity_on_leave",
                          "get_moving_platform_apply_velocity_on_leave");

    ClassDB::bind_integer_constant(kinematic_body, "MovingPlatformApplyVelocityOnLeave",
                                   "PLATFORM_VEL_ON_LEAVE_ALWAYS", PLATFORM_VEL_ON_LEAVE_ALWAYS);
    ClassDB::bind_integer_constant(kinematic_body, "MovingPlatformApplyVelocityOnLeave",
                                   "PLATFORM_VEL_ON_LEAVE_UPWARD_ONLY", PLATFORM_VEL_ON_LEAVE_UPWARD_ONLY);
    ClassDB::bind_integer_constant(kinematic_body, "MovingPlatformApplyVelocityOnLeave", "PLATFORM_VEL_ON_LEAVE_NEVER",
                                   PLATFORM_VEL_ON_LEAVE_NEVER);
}

// -- KinematicCollision -------------------------------------------------------------------------------

float KinematicCollision::get_angle(const Vector3 &p_up_direction) const {
    // A zero vector has no direction to measure from, so it is reported instead of giving the
    // angle of a zero dot.
    ERR_FAIL_COND_V(p_up_direction == Vector3(), 0);
    return angle_between(collision.normal, p_up_direction);
}

// The report stores a shape index, which is resolved when asked: index to shape owner, then to the
// object behind it. The answer therefore follows the shapes the body has now, not those at the
// time of the hit. A body that has been freed gives null.
Object *KinematicCollision::get_local_shape() const {
    KinematicBody *owner = Object::cast_to<KinematicBody>(ObjectDB::get_instance(owner_id));
    if (!owner) {
        return nullptr;
    }
    const uint32_t ownerid = owner->shape_find_owner(collision.local_shape);
    return owner->shape_owner_get_owner(ownerid);
}

// Looked up by id at each call, so a collider that was freed after the hit gives null and not a
// dangling pointer. An id of 0 means there was none.
Object *KinematicCollision::get_collider() const {
    return collision.collider ? ObjectDB::get_instance(collision.collider) : nullptr;
}

Object *KinematicCollision::get_collider_shape() const {
    // The thing hit need not be a collision object. The cast then gives null, as for a freed
    // collider, and there is no shape owner to ask.
    CollisionObject *collider = Object::cast_to<CollisionObject>(get_collider());
    if (!collider) {
        return nullptr;
    }
    const uint32_t ownerid = collider->shape_find_owner(collision.collider_shape);
    return collider->shape_owner_get_owner(ownerid);
}

void KinematicCollision::_bind_methods() {
    ClassDB::bind_method("get_position", &KinematicCollision::get_position);
    ClassDB::bind_method("get_normal", &KinematicCollision::get_normal);
    ClassDB::bind_method("get_travel", &KinematicCollision::get_travel);
    ClassDB::bind_method("get_remainder", &KinematicCollision::get_remainder);
    ClassDB::bind_method("get_angle", &KinematicCollision::get_angle, Vector3(0, 1, 0));
    ClassDB::bind_method("get_local_shape", &KinematicCollision::get_local_shape);
    ClassDB::bind_method("get_collider", &KinematicCollision::get_collider);
    ClassDB::bind_method("get_collider_id", &KinematicCollision::get_collider_id);
    ClassDB::bind_method("get_collider_rid", &KinematicCollision::get_collider_rid);
    ClassDB::bind_method("get_collider_shape", &KinematicCollision::get_collider_shape);
    ClassDB::bind_method("get_collider_shape_index", &KinematicCollision::get_collider_shape_index);
    ClassDB::bind_method("get_collider_velocity", &KinematicCollision::get_collider_velocity);
    ClassDB::bind_method("get_collider_metadata", &KinematicCollision::get_collider_metadata);

    const StringName kinematic_collision = "KinematicCollision";
    ClassDB::add_property(kinematic_collision, PropertyInfo(Variant::VECTOR3, "position"), "", "get_position");
    ClassDB::add_property(kinematic_collision, PropertyInfo(Variant::VECTOR3, "normal"), "", "get_normal");
    ClassDB::add_property(kinematic_collision, PropertyInfo(Variant::VECTOR3, "travel"), "", "get_travel");
    ClassDB::add_property(kinematic_collision, PropertyInfo(Variant::VECTOR3, "remainder"), "", "get_remainder");
    ClassDB::add_property(kinematic_collision, PropertyInfo(Variant::OBJECT, "local_shape"), "", "get_local_shape");
    ClassDB::add_property(kinematic_collision, PropertyInfo(Variant::OBJECT, "collider"), "", "get_collider");
    ClassDB::add_property(kinematic_collision, PropertyInfo(Variant::INT, "collider_id"), "", "get_collider_id");
    ClassDB::add_property(kinematic_collision, PropertyInfo(Variant::_RID, "collider_rid"), "", "get_collider_rid");
    ClassDB::add_property(kinematic_collision, PropertyInfo(Variant::OBJECT, "collider_shape"), "",
                          "get_collider_shape");
    ClassDB::add_property(kinematic_collision, PropertyInfo(Variant::INT, "collider_shape_index"), "",
                          "get_collider_shape_index");
    ClassDB::add_property(kinematic_collision, PropertyInfo(Variant::VECTOR3, "collider_velocity"), "",
                          "get_collider_velocity");
    // The metadata can be of any type, and the flag says that the NIL given here means "a variant"
    // and not "no value".
    ClassDB::add_property(kinematic_collision,
                          PropertyInfo(Variant::NIL, "collider_metadata", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NIL_IS_VARIANT),
                          "", "get_collider_metadata");
}

// -- PhysicalBone: joint settings -----------------------------------------------------------------

namespace {

// Angles are stored in radians and shown in degrees, both products in single precision.
const float DEG_TO_RAD = 0.017453292f;
const float RAD_TO_DEG = 57.29578f;

// A row holds the property name, the editor range or null, whether it is a switch, whether it is
// shown in degrees, the server's id and the default. The position of a row is its index into the
// stored values, so the same index serves for reading, writing and sending.
const PhysicalBone::JointSetting PIN_SETTINGS[] = {
        {"bias", "0.01,0.99,0.01", false, false, PhysicsServer::PIN_JOINT_BIAS, 0.3f},
        {"damping", "0.01,8.0,0.01", false, false, PhysicsServer::PIN_JOINT_DAMPING, 1.0f},
        {"impulse_clamp", "0.0,64.0,0.01", false, false, PhysicsServer::PIN_JOINT_IMPULSE_CLAMP, 0.0f},
};

// Defaults are in the stored unit even for rows shown in degrees: 0.7853982 appears as 45 and
// 3.1415927 as 180.
const PhysicalBone::JointSetting CONE_SETTINGS[] = {
        {"swing_span", "-180,180,0.01", false, true, PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN, 0.7853982f},
        {"twist_span", "-40000,40000,0.1,or_lesser,or_greater", false, true,
         PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN, 3.1415927f},
        {"bias", "0.01,16.0,0.01", false, false, PhysicsServer::CONE_TWIST_JOINT_BIAS, 0.3f},
        {"softness", "0.01,16.0,0.01", false, false, PhysicsServer::CONE_TWIST_JOINT_SOFTNESS, 0.8f},
        {"relaxation", "0.01,16.0,0.01", false, false, PhysicsServer::CONE_TWIST_JOINT_RELAXATION, 1.0f},
};

// The first row is a switch: its id belongs to the server's flags and not to its parameters, and
// its default of 0 means off. The limits of plus and minus 1.5707964 show as 90 and -90 degrees.
const PhysicalBone::JointSetting HINGE_SETTINGS[] = {
        {"angular_limit_enabled", nullptr, true, false, PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT, 0.0f},
        {"angular_limit_upper", "-180,180,0.01", false, true, PhysicsServer::HINGE_JOINT_LIMIT_UPPER, 1.5707964f},
        {"angular_limit_lower", "-180,180,0.01", false, true, PhysicsServer::HINGE_JOINT_LIMIT_LOWER, -1.5707964f},
        {"angular_limit_bias", "0.01,0.99,0.01", false, false, PhysicsServer::HINGE_JOINT_LIMIT_BIAS, 0.3f},
        {"angular_limit_softness", "0.01,16,0.01", false, false, PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS, 0.9f},
        {"angular_limit_relaxation", "0.01,16,0.01", false, false, PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION,
         1.0f},
};

// The linear limits have no range, as they are lengths and may be as large as the scene needs. The
// angular limits are both 0, which leaves no room to turn until they are set.
const PhysicalBone::JointSetting SLIDER_SETTINGS[] = {
        {"linear_limit_upper", nullptr, false, false, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER, 1.0f},
        {"linear_limit_lower", nullptr, false, false, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER, -1.0f},
        {"linear_limit_softness", "0.01,16.0,0.01", false, false, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS,
         1.0f},
        {"linear_limit_restitution", "0.01,16.0,0.01", false, false,
         PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION, 0.7f},
        {"linear_limit_damping", "0,16.0,0.01", false, false, PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_DAMPING, 1.0f},
        {"angular_limit_upper", "-180,180,0.01", false, true, PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_UPPER, 0.0f},
        {"angular_limit_lower", "-180,180,0.01", false, true, PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_LOWER, 0.0f},
        {"angular_limit_softness", "0.01,16.0,0.01", false, false,
         PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS, 1.0f},
        {"angular_limit_restitution", "0.01,16.0,0.01", false, false,
         PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION, 0.7f},
        {"angular_limit_damping", "0,16.0,0.01", false, false, PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_DAMPING,
         1.0f},
};

// These rows apply to each of the three axes separately. With 21 rows this is the longest of the
// tables, and the constructor below fills exactly 21 values for an axis, so a further row needs
// more room there.
const PhysicalBone::JointSetting SIX_DOF_SETTINGS[] = {
        {"linear_limit_enabled", nullptr, true, false, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT, 1.0f},
        {"linear_limit_upper", nullptr, false, false, PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT, 0.0f},
        {"linear_limit_lower", nullptr, false, false, PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT, 0.0f},
        {"linear_limit_softness", "0.01,16,0.01", false, false, PhysicsServer::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS,
         0.7f},
        {"linear_restitution", "0.01,16,0.01", false, false, PhysicsServer::G6DOF_JOINT_LINEAR_RESTITUTION, 0.5f},
        {"linear_damping", "0.01,16,0.01", false, false, PhysicsServer::G6DOF_JOINT_LINEAR_DAMPING, 1.0f},
        {"linear_spring_enabled", nullptr, true, false, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_SPRING, 0.0f},
        {"linear_spring_stiffness", nullptr, false, false, PhysicsServer::G6DOF_JOINT_LINEAR_SPRING_STIFFNESS, 0.0f},
        {"linear_spring_damping", nullptr, false, false, PhysicsServer::G6DOF_JOINT_LINEAR_SPRING_DAMPING, 0.0f},
        {"linear_equilibrium_point", nullptr, false, false,
         PhysicsServer::G6DOF_JOINT_LINEAR_SPRING_EQUILIBRIUM_POINT, 0.0f},
        {"angular_limit_enabled", nullptr, true, false, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT, 1.0f},
        {"angular_limit_upper", "-180,180,0.01", false, true, PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT, 0.0f},
        {"angular_limit_lower", "-180,180,0.01", false, true, PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT, 0.0f},
        {"angular_limit_softness", "0.01,16,0.01", false, false, PhysicsServer::G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS,
         0.5f},
        {"angular_restitution", "0.01,16,0.01", false, false, PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION, 0.0f},
        {"angular_damping", "0.01,16,0.01", false, false, PhysicsServer::G6DOF_JOINT_ANGULAR_DAMPING, 1.0f},
        {"erp", nullptr, false, false, PhysicsServer::G6DOF_JOINT_ANGULAR_ERP, 0.5f},
        {"angular_spring_enabled", nullptr, true, false, PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_SPRING, 0.0f},
        {"angular_spring_stiffness", nullptr, false, false, PhysicsServer::G6DOF_JOINT_ANGULAR_SPRING_STIFFNESS,
         0.0f},
        {"angular_spring_damping", nullptr, false, false, PhysicsServer::G6DOF_JOINT_ANGULAR_SPRING_DAMPING, 0.0f},
        {"angular_equilibrium_point", nullptr, false, false,
         PhysicsServer::G6DOF_JOINT_ANGULAR_SPRING_EQUILIBRIUM_POINT, 0.0f},
};

// The length is deduced from the array type, so a table can grow without a count to update, and
// passing a plain pointer does not compile.
template <class T, int N> constexpr int count_of(const T (&)[N]) {
    return N;
}

const char *const AXIS_NAMES[3] = {"x", "y", "z"};

} // namespace

// The table is kept by pointer and not copied. It has to outlive this object, as the constant
// tables above do.
PhysicalBone::JointData::JointData(const JointSetting *p_settings, int p_count, int p_axis_count)
    : settings(p_settings), setting_count(p_count), axis_count(p_axis_count) {
    for (int axis = 0; axis < 3; axis++) {
        for (int i = 0; i < 21; i++) {
            // Places beyond the table are set to 0, so no value is left uninitialised for joints
            // with few settings or a single axis.
            values[axis][i] = i < p_count ? p_settings[i].default_value : 0.0f;
        }
    }
}

// Translates a property path into an axis and a row. "joint_constraints/bias" gives axis 0 and the
// row named bias, and for the three-axis joint "joint_constraints/y/erp" gives axis 1 and the row
// named erp. The outputs are meaningful just when it returns true, as r_axis may already have been
// changed by a failed attempt.
bool PhysicalBone::JointData::parse(const String &p_name, int &r_axis, int &r_index) const {
    if (!p_name.begins_with("joint_constraints/")) {
        return false;
    }
    // 18 is the length of the prefix including its slash.
    String field = p_name.substr(18);
    r_axis = 0;
    if (axis_count == 3) {
        const String axis = p_name.get_slicec('/', 1);
        // An unknown axis name gives -1 and the path is refused, before it could serve as an
        // index.
        r_axis = axis == "x" ? 0 : axis == "y" ? 1 : axis == "z" ? 2 : -1;
        if (r_axis < 0) {
            return false;
        }
        field = p_name.get_slicec('/', 2);
    }
    for (int i = 0; i < setting_count; i++) {
        if (field == settings[i].name) {
            r_index = i;
            return true;
        }
    }
    return false;
}

// Returns false for a name it does not know, so the caller can tell that the property is not one
// of the joint's. The value is stored even without a server joint, and push_to sends it when one
// is created.
bool PhysicalBone::JointData::_set(const StringName &p_name, const Variant &p_value, RID p_joint) {
    int axis = 0;
    int index = 0;
    if (!parse(p_name, axis, index)) {
        return false;
    }
    const JointSetting &setting = settings[index];
    float value;
    if (setting.is_switch) {
        // Switches share the float array with the other settings, as 1 and 0, and are turned back
        // into booleans when read or sent.
        value = bool(p_value) ? 1.0f : 0.0f;
    } else {
        value = float(p_value);
        if (setting.degrees) {
            // 90 entered in the editor is stored as about 1.5708, the unit the server gets.
            value = value * DEG_TO_RAD;
        }
    }
    values[axis][index] = value;
    if (p_joint.is_valid()) {
        send(p_joint, axis, index, value);
    }
    return true;
}

bool PhysicalBone::JointData::_get(const StringName &p_name, Variant &r_ret) const {
    int axis = 0;
    int index = 0;
    if (!parse(p_name, axis, index)) {
        return false;
    }
    const JointSetting &setting = settings[index];
    const float value = values[axis][index];
    if (setting.is_switch) {
        r_ret = value != 0.0f;
    } else {
        // Undoes the conversion made on setting. Stored values stay in radians, so reading one
        // does not change it.
        r_ret = setting.degrees ? value * RAD_TO_DEG : value;
    }
    return true;
}

// The names built here have to be the ones parse accepts, with the axis part present for three
// axes and absent for one. Otherwise a listed property could be neither read nor written.
void PhysicalBone::JointData::_get_property_list(List<PropertyInfo> *p_list) const {
    for (int axis = 0; axis < axis_count; axis++) {
        const String prefix = axis_count == 3 ? vformat("%s/%s/", "joint_constraints", AXIS_NAMES[axis])
                                              : String("joint_constraints/");
        for (int i = 0; i < setting_count; i++) {
            const JointSetting &setting = settings[i];
            p_list->push_back(PropertyInfo(setting.is_switch ? Variant::BOOL : Variant::REAL, prefix + setting.name,
                                           setting.hint ? PROPERTY_HINT_RANGE : PROPERTY_HINT_NONE,
                                           setting.hint ? setting.hint : ""));
        }
    }
}

// A newly created server joint knows nothing of the values stored here, so the full set is sent.
// Later changes go one at a time through _set.
void PhysicalBone::JointData::push_to(RID p_joint) const {
    for (int axis = 0; axis < axis_count; axis++) {
        for (int i = 0; i < setting_count; i++) {
            send(p_joint, axis, i, values[axis][i]);
        }
    }
}

// The joint classes differ in their table and in send, which turns a row's plain id back into the
// enumeration of their own server call. Storage, naming and conversion stay in the base class. The
// axis is ignored here because this joint has a single set of values.
class PhysicalBone::PinJointData : public PhysicalBone::JointData {
    void send(RID p_joint, int, int p_index, float p_value) const override {
        PhysicsServer::get_singleton()->pin_joint_set_param(
                p_joint, PhysicsServer::PinJointParam(settings[p_index].server_id), p_value);
    }

public:
    JointType get_joint_type() const override { return JOINT_TYPE_PIN; }
    PinJointData() : JointData(PIN_SETTINGS, count_of(PIN_SETTINGS), 1) {}
};

class PhysicalBone::ConeJointData : public PhysicalBone::JointData {
    void send(RID p_joint, int, int p_index, float p_value) const override {
        PhysicsServer::get_singleton()->cone_twist_joint_set_param(
                p_joint, PhysicsServer::ConeTwistJointParam(settings[p_index].server_id), p_value);
    }

public:
    JointType get_joint_type() const override { return JOINT_TYPE_CONE; }
    ConeJointData() : JointData(CONE_SETTINGS, count_of(CONE_SETTINGS), 1) {}
};

// The server keeps flags and parameters in separate enumerations, so the id alone does not say
// which is meant. The row's is_switch decides between the two calls.
class PhysicalBone::HingeJointData : public PhysicalBone::JointData {
    void send(RID p_joint, int, int p_index, float p_value) const override {
        const JointSetting &setting = settings[p_index];
        if (setting.is_switch) {
            PhysicsServer::get_singleton()->hinge_joint_set_flag(
                    p_joint, PhysicsServer::HingeJointFlag(setting.server_id), p_value != 0.0f);
        } else {
            PhysicsServer::get_singleton()->hinge_joint_set_param(
                    p_joint, PhysicsServer::HingeJointParam(setting.server_id), p_value);
        }
    }

public:
    JointType get_joint_type() const override { return JOINT_TYPE_HINGE; }
    HingeJointData() : JointData(HINGE_SETTINGS, count_of(HINGE_SETTINGS), 1) {}
};

// This table has no switches, so the values go out through a single parameter call.
class PhysicalBone::SliderJointData : public PhysicalBone::JointData {
    void send(RID p_joint, int, int p_index, float p_value) const override {
        PhysicsServer::get_singleton()->slider_joint_set_param(
                p_joint, PhysicsServer::SliderJointParam(settings[p_index].server_id), p_value);
    }

public:
    JointType get_joint_type() const override { return JOINT_TYPE_SLIDER; }
    SliderJointData() : JointData(SLIDER_SETTINGS, count_of(SLIDER_SETTINGS), 1) {}
};

// Passes the axis on to the server, and its axis count of 3 is what puts the axis letter into the
// property names.
class PhysicalBone::SixDOFJointData : public PhysicalBone::JointData {
    void send(RID p_joint, int p_axis, int p_index, float p_value) const override {
        const JointSetting &setting = settings[p_index];
        if (setting.is_switch) {
            PhysicsServer::get_singleton()->generic_6dof_joint_set_flag(
                    p_joint, Vector3::Axis(p_axis), PhysicsServer::G6DOFJointAxisFlag(setting.server_id),
                    p_value != 0.0f);
        } else {
            PhysicsServer::get_singleton()->generic_6dof_joint_set_param(
                    p_joint, Vector3::Axis(p_axis), PhysicsServer::G6DOFJointAxisParam(setting.server_id), p_value);
        }
    }

public:
    JointType get_joint_type() const override { return JOINT_TYPE_6DOF; }
    SixDOFJointData() : JointData(SIX_DOF_SETTINGS, count_of(SIX_DOF_SETTINGS), 3) {}
};

// -- PhysicalBone ----------------------------------------------------------------------------------

PhysicalBone::PhysicalBone() : PhysicsBody(PhysicsServer::BODY_MODE_STATIC) {
    // Passing the member its own value runs the setter's side effects, so the top-level state
    // matches the default from the start.
    set_static_body(static_body);
    _apply_simulation_state();
}

PhysicalBone::~PhysicalBone() {
    // The settings object belongs to this node and is replaced or deleted by it alone.
    if (joint_data) {
        memdelete(joint_data);
    }
}

Skeleton *PhysicalBone::_find_skeleton_parent() const {
    // Searches upwards through all ancestors, so other nodes may stand between the body and its
    // skeleton. The nearest skeleton is the one taken.
    for (Node *parent = get_parent(); parent; parent = parent->get_parent()) {
        if (Skeleton *skeleton = Object::cast_to<Skeleton>(parent)) {
            return skeleton;
        }
    }
    return nullptr;
}

// Brings the link to the skeleton in line with bone_name. An unchanged index ends it early, so the
// calls made on a new name and on entering the tree do not unlink and link the same bone again.
void PhysicalBone::_refresh_bone_link() {
    if (!parent_skeleton) {
        return;
    }
    const int new_id = parent_skeleton->find_bone(bone_name);
    if (new_id == bone_id) {
        return;
    }
    // The old bone is let go before the index is overwritten, as the index is needed to say which
    // bone that is.
    if (bone_id != -1) {
        parent_skeleton->unbind_physical_bone_from_bone(bone_id);
        parent_skeleton->unbind_child_node_from_bone(bone_id, this);
    }
    bone_id = new_id;
    // A refused link (no such bone, or the bone has its physical bone) leaves this node unlinked:
    // holding the index would let it unlink, move and override the other node's bone.
    parent_skeleton->bind_physical_bone_to_bone(bone_id, this);
    if (parent_skeleton->get_physical_bone(bone_id) != this) {
        bone_id = -1;
    }
    // The joint sits at the bone's origin, and the inverse offset is that origin seen from the
    // body. With a body offset of (0, 0.5, 0), the joint lies at (0, -0.5, 0) in the body's space.
    joint_offset.origin = body_offset_inverse.origin;

    bound_as_static = !static_body;
    if (bone_id == -1) {
        return;
    }
    // A body that is not static drives its bone, so it must not at the same time be carried by it
    // as a child. A static one does the reverse: while simulation is asked for, it is bound to the
    // bone and follows it.
    if (!static_body) {
        parent_skeleton->unbind_child_node_from_bone(bone_id, this);
        bound_as_static = false;
    } else if (simulate_physics) {
        parent_skeleton->bind_child_node_to_bone(bone_id, this);
        bound_as_static = true;
    }
}

void PhysicalBone::_move_to_bone_pose() {
    if (!parent_skeleton) {
        return;
    }
    _place_on_bone(bone_id);
}

// Without a bone the node goes to the skeleton's own transform plus the offset. The skeleton
// pointer is used unchecked, so callers test it first.
void PhysicalBone::_place_on_bone(int p_bone) {
    Transform pose = parent_skeleton->get_global_transform();
    if (p_bone != -1) {
        pose = pose * parent_skeleton->get_bone_global_pose(p_bone);
    }
    // The offset is applied in the bone's space. The step callback uses its inverse to get from
    // the body back to the bone.
    set_global_transform(pose * body_offset);
}

void PhysicalBone::set_static_body(bool p_static) {
    static_body = p_static;
    // A body that may be simulated is placed in world space, as inheriting a parent's movement
    // would add to what the server reports. A static one goes on following its parent.
    set_as_toplevel(!static_body);
    _apply_simulation_state();
}

void PhysicalBone::set_simulate_physics(bool p_simulate) {
    if (simulate_physics == p_simulate) {
        return;
    }
    simulate_physics = p_simulate;
    _apply_simulation_state();
}

// Compares what is wanted with what the server was last told, kept in simulation_running, and acts
// on a difference. It can therefore be called after each change of a condition without repeating
// the switch. A static body is not simulated, even when simulation is asked for.
void PhysicalBone::_apply_simulation_state() {
    PhysicsServer *ps = PhysicsServer::get_singleton();
    const bool wanted = simulate_physics && !static_body;
    if (!wanted && simulation_running) {
        // Without a skeleton there is no bone to release or start from, so the switch is put off
        // and the flag keeps its old value. Entering the tree calls this method again.
        if (!parent_skeleton) {
            return;
        }
        ps->body_set_mode(get_rid(), PhysicsServer::BODY_MODE_STATIC);
        // The layers are cleared on the server alone. The node's own values stay as set and are
        // sent again when the simulation starts.
        ps->body_set_collision_layer(get_rid(), 0);
        ps->body_set_collision_mask(get_rid(), 0);
        ps->body_set_force_integration_callback(get_rid(), nullptr, "", Variant());
        // A weight of 0 releases the bone, so its pose is no longer taken from the body.
        parent_skeleton->set_bone_global_pose_override(bone_id, Transform(), 0.0, false);
        simulation_running = false;
    } else if (wanted && !simulation_running) {
        if (!parent_skeleton) {
            return;
        }
        // The body goes to the bone's present pose before it becomes rigid, so the simulation
        // takes over from where the animation left the bone.
        _move_to_bone_pose();
        ps->body_set_mode(get_rid(), PhysicsServer::BODY_MODE_RIGID);
        ps->body_set_collision_layer(get_rid(), get_collision_layer());
        ps->body_set_collision_mask(get_rid(), get_collision_mask());
        ps->body_set_force_integration_callback(get_rid(), this, "_direct_state_changed", Variant());
        simulation_running = true;
    }

    if (!parent_skeleton || bone_id == -1) {
        return;
    }
    // bound_as_static records whether the node is bound to the bone as a child, so that binding
    // and unbinding happen once for each change.
    if (static_body && simulate_physics) {
        if (!bound_as_static) {
            parent_skeleton->bind_child_node_to_bone(bone_id, this);
            bound_as_static = true;
        }
    } else if (bound_as_static) {
        parent_skeleton->unbind_child_node_from_bone(bone_id, this);
        bound_as_static = false;
    }
}

void PhysicalBone::_direct_state_changed(Object *p_state) {
    // A callback may arrive when the simulation is no longer wanted or not yet running, and must
    // then not move the node or override the bone.
    if (!simulate_physics || !simulation_running) {
        return;
    }
    PhysicsDirectBodyState *state = Object::cast_to<PhysicsDirectBodyState>(p_state);
    ERR_FAIL_COND_MSG(!state, "Method '_direct_state_changed' must receive a valid PhysicsDirectBodyState object as "
                              "argument");

    const Transform global_transform = state->get_transform();
    // The transform comes from the server, so the node's notification is held back during this one
    // write.
    set_ignore_transform_notification(true);
    set_global_transform(global_transform);
    set_ignore_transform_notification(false);
    refresh_debug_shape_transforms();

    if (!parent_skeleton || bone_id == -1) {
        return;
    }
    // The bone's pose in the skeleton's space that puts the bone where the body is.
    const Transform pose =
            parent_skeleton->get_global_transform().affine_inverse() * (global_transform * body_offset_inverse);
    // Without rotations, a skeleton at height 1, a body at height 3 and a body offset of 1 put the
    // bone at height 2 in the world and 1 in the skeleton's space. The weight of 1 makes this pose
    // replace the animated one fully, and it holds until the simulation ends.
    parent_skeleton->set_bone_global_pose_override(bone_id, pose, 1.0, true);
}

// Keeping the same type keeps the settings. Another type discards them, and the new settings start
// from the defaults of their table.
void PhysicalBone::set_joint_type(JointType p_type) {
    if (joint_data) {
        if (joint_data->get_joint_type() == p_type) {
            return;
        }
        memdelete(joint_data);
    } else if (p_type == JOINT_TYPE_NONE) {
        return;
    }
    // Cleared at once after the deletion, so the cases that create nothing do not leave a pointer
    // to the deleted settings.
    joint_data = nullptr;
    switch (p_type) {
        case JOINT_TYPE_PIN:
            joint_data = memnew(PinJointData);
            break;
        case JOINT_TYPE_CONE:
            joint_data = memnew(ConeJointData);
            break;
        case JOINT_TYPE_HINGE:
            joint_data = memnew(HingeJointData);
            break;
        case JOINT_TYPE_SLIDER:
            joint_data = memnew(SliderJointData);
            break;
        case JOINT_TYPE_6DOF:
            joint_data = memnew(SixDOFJointData);
            break;
        default:
            break; // NONE and values outside the enumeration: no joint
    }
    // Also needed when the new type has no settings, because this is what frees the server joint
    // of the previous type.
    _rebuild_joint();
}

PhysicalBone::JointType PhysicalBone::get_joint_type() const {
    return joint_data ? joint_data->get_joint_type() : JOINT_TYPE_NONE;
}

// Frees the existing joint first and then makes a new one if a skeleton, a parent bone with a body
// and joint settings are there. If one of them is missing, the body is left without a joint.
void PhysicalBone::_rebuild_joint() {
    PhysicsServer *ps = PhysicsServer::get_singleton();
    if (joint.is_valid()) {
        ps->free(joint);
        joint = RID();
    }
    if (!parent_skeleton) {
        return;
    }
    PhysicalBone *parent = parent_skeleton->get_physical_bone_parent(bone_id);
    if (!parent) {
        return;
    }
    // Both bodies must describe the same place in the world. With this body at x 2 and a joint
    // offset of x -1, that place is x 1, and for a parent body at x 0 the local frame is also x 1.
    const Transform world = get_global_transform() * joint_offset;
    Transform local = parent->get_global_transform().affine_inverse() * world;
    // Scale on the nodes would otherwise end up in the joint's frame, which is meant to carry a
    // position and a rotation.
    local.orthonormalize();
    if (!joint_data) {
        return;
    }
    switch (joint_data->get_joint_type()) {
        case JOINT_TYPE_PIN:
            // A pin holds two points together, so it takes the origins and no orientation. The
            // other types need the full frames for their axes.
            joint = ps->joint_create_pin(parent->get_rid(), local.origin, get_rid(), joint_offset.origin);
            break;
        case JOINT_TYPE_CONE:
            joint = ps->joint_create_cone_twist(parent->get_rid(), local, get_rid(), joint_offset);
            break;
        case JOINT_TYPE_HINGE:
            joint = ps->joint_create_hinge(parent->get_rid(), local, get_rid(), joint_offset);
            break;
        case JOINT_TYPE_SLIDER:
            joint = ps->joint_create_slider(parent->get_rid(), local, get_rid(), joint_offset);
            break;
        case JOINT_TYPE_6DOF:
            joint = ps->joint_create_generic_6dof(parent->get_rid(), local, get_rid(), joint_offset);
            break;
        default:
            break;
    }
    // The settings are sent after creation, since the creating calls take just the bodies and the
    // frames.
    if (joint.is_valid()) {
        joint_data->push_to(joint);
    }
}

// Under a skeleton the origin is replaced by the bone's position in the body's space, so of
// p_offset the rotation is what remains. Without one, the offset is kept as passed.
void PhysicalBone::set_joint_offset(const Transform &p_offset) {
    joint_offset = p_offset;
    if (parent_skeleton) {
        joint_offset.origin = body_offset_inverse.origin;
    }
    set_ignore_transform_notification(true);
    _move_to_bone_pose();
    set_ignore_transform_notification(false);
}

void PhysicalBone::set_body_offset(const Transform &p_offset) {
    body_offset = p_offset;
    // Stored along with the offset because the step callback needs it for each simulated step. The
    // joint's origin is derived from it, so it is renewed here too.
    body_offset_inverse = body_offset.affine_inverse();
    if (parent_skeleton) {
        joint_offset.origin = body_offset_inverse.origin;
    }
    // The node is moved to match the new offset, with its transform notification held back during
    // the move.
    set_ignore_transform_notification(true);
    _move_to_bone_pose();
    set_ignore_transform_notification(false);
}

void PhysicalBone::apply_central_impulse(const Vector3 &p_impulse) {
    PhysicsServer::get_singleton()->body_apply_central_impulse(get_rid(), p_impulse);
}

void PhysicalBone::apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) {
    PhysicsServer::get_singleton()->body_apply_impulse(get_rid(), p_position, p_impulse);
}

void PhysicalBone::set_mass(float p_mass) {
    ERR_FAIL_COND(p_mass <= 0);
    mass = p_mass;
    PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_MASS, mass);
}

void PhysicalBone::set_weight(float p_weight) {
    set_mass(p_weight / default_gravity());
}

float PhysicalBone::get_weight() const {
    return mass * default_gravity();
}

// Unlike static and rigid bodies, this one keeps friction and bounce itself and sends them
// directly, without a physics material.
void PhysicalBone::set_friction(float p_friction) {
    ERR_FAIL_COND(p_friction < 0 || p_friction > 1);
    friction = p_friction;
    PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_FRICTION, friction);
}

void PhysicalBone::set_bounce(float p_bounce) {
    ERR_FAIL_COND(p_bounce < 0 || p_bounce > 1);
    bounce = p_bounce;
    PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_BOUNCE, bounce);
}

void PhysicalBone::set_gravity_scale(float p_gravity_scale) {
    gravity_scale = p_gravity_scale;
    PhysicsServer::get_singleton()->body_set_param(get_rid(), PhysicsServer::BODY_PARAM_GRAVITY_SCALE,
                                                   gravity_scale);
}

// The link is renewed before the node is moved, because the move uses the bone index that linking
// finds. While a scene is being loaded there is no skeleton yet: both calls then return at once,
// and entering the tree makes up for them.
bool PhysicalBone::_set(const StringName &p_name, const Variant &p_value) {
    if (p_name == StringName("bone_name")) {
        bone_name = p_value;
        _refresh_bone_link();
        _move_to_bone_pose();
        return true;
    }
    // Joint settings exist while a joint type is chosen, so the type has to be set before its
    // constraints. A constraint that arrives earlier is refused.
    return joint_data ? joint_data->_set(p_name, p_value, joint) : false;
}

bool PhysicalBone::_get(const StringName &p_name, Variant &r_ret) const {
    if (p_name == StringName("bone_name")) {
        r_ret = bone_name;
        return true;
    }
    return joint_data ? joint_data->_get(p_name, r_ret) : false;
}

void PhysicalBone::_get_property_list(List<PropertyInfo> *p_list) const {
    // The skeleton is searched for anew instead of using the stored pointer. Its bone names,
    // joined by commas as in "hip,knee", become the choices in the editor, and without a skeleton
    // the name is a plain text field.
    if (Skeleton *skeleton = _find_skeleton_parent()) {
        String names;
        for (int i = 0; i < skeleton->get_bone_count(); i++) {
            if (i > 0) {
                names += ",";
            }
            names += skeleton->get_bone_name(i);
        }
        p_list->push_back(PropertyInfo(Variant::STRING, "bone_name", PROPERTY_HINT_ENUM, names));
    } else {
        p_list->push_back(PropertyInfo(Variant::STRING, "bone_name"));
    }
    // The list depends on the chosen joint type, so a change of type also changes which properties
    // the node has.
    if (joint_data) {
        joint_data->_get_property_list(p_list);
    }
}

void PhysicalBone::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            parent_skeleton = _find_skeleton_parent();
            // Onto its bone before linking: linking builds the joints to and from this body, from
            // where it stands, so they anchor at the bone and not where the node was made.
            if (parent_skeleton) {
                _place_on_bone(parent_skeleton->find_bone(bone_name));
            }
            // Leaving the tree resets the index to -1, so a node that comes back is linked again
            // even when its bone has the same index as before.
            _refresh_bone_link();
            _move_to_bone_pose();
            // Starts a simulation that was asked for while no skeleton was known.
            _apply_simulation_state();
            // Linking may already have built the joint through the skeleton. This covers the case
            // where it did not, without building it twice.
            if (!joint.is_valid() && joint_data) {
                _rebuild_joint();
            }
            break;
        case NOTIFICATION_EXIT_TREE:
            // The skeleton must let go of this node while the pointer to it is still there.
            // Resetting the index afterwards keeps later calls from using a bone this node no
            // longer holds.
            if (parent_skeleton && bone_id != -1) {
                parent_skeleton->unbind_physical_bone_from_bone(bone_id);
                parent_skeleton->unbind_child_node_from_bone(bone_id, this);
                bone_id = -1;
            }
            parent_skeleton = nullptr;
            // The joint ties this body to the parent bone's body, so it is freed on leaving.
            // Entering a tree again builds a new one from the stored settings.
            if (joint.is_valid()) {
                PhysicsServer::get_singleton()->free(joint);
                joint = RID();
            }
            break;
        default:
            break;
    }
}

void PhysicalBone::_bind_methods() {
    ClassDB::bind_method("apply_central_impulse", &PhysicalBone::apply_central_impulse);
    ClassDB::bind_method("apply_impulse", &PhysicalBone::apply_impulse);
    // The server calls this one by name during the simulation, so it has to be registered under
    // exactly this name.
    ClassDB::bind_method("_direct_state_changed", &PhysicalBone::_direct_state_changed);
    ClassDB::bind_method("set_joint_type", &PhysicalBone::set_joint_type);
    ClassDB::bind_method("get_joint_type", &PhysicalBone::get_joint_type);
    ClassDB::bind_method("set_joint_offset", &PhysicalBone::set_joint_offset);
    ClassDB::bind_method("get_joint_offset", &PhysicalBone::get_joint_offset);
    ClassDB::bind_method("set_body_offset", &PhysicalBone::set_body_offset);
    ClassDB::bind_method("get_body_offset", &PhysicalBone::get_body_offset);
    ClassDB::bind_method("is_static_body", &PhysicalBone::is_static_body);
    ClassDB::bind_method("get_simulate_physics", &PhysicalBone::get_simulate_physics);
    ClassDB::bind_method("is_simulating_physics", &PhysicalBone::is_simulating_physics);
    ClassDB::bind_method("get_bone_id", &PhysicalBone::get_bone_id);
    ClassDB::bind_method("set_mass", &PhysicalBone::set_mass);
    ClassDB::bind_method("get_mass", &PhysicalBone::get_mass);
    ClassDB::bind_method("set_weight", &PhysicalBone::set_weight);
    ClassDB::bind_method("get_weight", &PhysicalBone::get_weight);
    ClassDB::bind_method("set_friction", &PhysicalBone::set_friction);
    ClassDB::bind_method("get_friction", &PhysicalBone::get_friction);
    ClassDB::bind_method("set_bounce", &PhysicalBone::set_bounce);
    ClassDB::bind_method("get_bounce", &PhysicalBone::get_bounce);
    ClassDB::bind_method("set_gravity_scale", &PhysicalBone::set_gravity_scale);
    ClassDB::bind_method("get_gravity_scale", &PhysicalBone::get_gravity_scale);

    const StringName physical_bone = "PhysicalBone";
    ClassDB::add_property_group(physical_bone, "Joint", "joint_");
    // The names in the hint are matched by position and have to stay in the order of the JointType
    // values.
    ClassDB::add_property(physical_bone,
                          PropertyInfo(Variant::INT, "joint_type", PROPERTY_HINT_ENUM,
                                       "None,PinJoint,ConeJoint,HingeJoint,SliderJoint,6DOFJoint"),
                          "set_joint_type", "get_joint_type");
    ClassDB::add_property(physical_bone, PropertyInfo(Variant::TRANSFORM, "joint_offset"), "set_joint_offset",
                          "get_joint_offset");
    ClassDB::add_property(physical_bone, PropertyInfo(Variant::TRANSFORM, "body_offset"), "set_body_offset",
                          "get_body_offset");
    ClassDB::add_property(physical_bone,
                          PropertyInfo(Variant::REAL, "mass", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01"),
                          "set_mass", "get_mass");
    ClassDB::add_property(physical_bone,
                          PropertyInfo(Variant::REAL, "weight", PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01"),
                          "set_weight", "get_weight");
    ClassDB::add_property(physical_bone, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_friction", "get_friction");
    ClassDB::add_property(physical_bone, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_bounce", "get_bounce");
    ClassDB::add_property(physical_bone,
                          PropertyInfo(Variant::REAL, "gravity_scale", PROPERTY_HINT_RANGE, "-10,10,0.01"),
                          "set_gravity_scale", "get_gravity_scale");

    const struct {
        const char *name;
        JointType value;
    } joint_types[] = {
            {"JOINT_TYPE_NONE", JOINT_TYPE_NONE},     {"JOINT_TYPE_PIN", JOINT_TYPE_PIN},
            {"JOINT_TYPE_CONE", JOINT_TYPE_CONE},     {"JOINT_TYPE_HINGE", JOINT_TYPE_HINGE},
            {"JOINT_TYPE_SLIDER", JOINT_TYPE_SLIDER}, {"JOINT_TYPE_6DOF", JOINT_TYPE_6DOF},
    };
    for (const auto &c : joint_types) {
        ClassDB::bind_integer_constant(physical_bone, StringName(), c.name, c.value);
    }
}
