/*
 * Ties 2D body nodes to the physics server: a node keeps settings and cached motion, while the
 * server holds the simulated body behind a RID. Settings go out through setters. Simulated state
 * comes back through _direct_state_changed, called by name, where a rigid body also turns reported
 * contacts into enter and exit signals. Kinematic bodies instead ask the server to test a motion,
 * then move themselves, carrying floor state from one slide call to the next. Signal handlers may
 * free nodes, so objects are tracked by instance id and looked up again.
 */
#include "scene/2d/physics_body_2d.h"

// Sections: PhysicsBody2D; StaticBody2D; RigidBody2D (settings, state sync and contacts,
// bindings); KinematicBody2D (motion, slide loop, sync to physics, bindings); KinematicCollision2D.

#include <atomic>
#include <cmath>

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/math/math_funcs.h"
#include "core/object/script_language.h"
#include "scene/main/scene_string_names.h"
#include "scene/main/scene_tree.h"

namespace {

// Null when no physics server exists. The callers test for that and skip the server call, so
// setters with a field still store their value and getters without one fall back to zero.
Physics2DServer *ps() {
    return Physics2DServer::get_singleton();
}

const char *DEPRECATED_TEXT = "This method has been deprecated and will be removed in the future.";

// Prints the deprecation warning of one method once per process.
#define WARN_DEPRECATED_ONCE(m_message)                                                                               \
    do {                                                                                                               \
        static std::atomic<bool> warned{false};                                                                        \
        if (!warned.exchange(true)) {                                                                                  \
            _err_print_error(FUNCTION_STR, __FILE__, __LINE__, DEPRECATED_TEXT, m_message, ERR_HANDLER_WARNING);      \
        }                                                                                                              \
    } while (0)

// The angle between two directions: acos of their dot product clamped to [-1, 1], so rounding
// never turns a floor test into NaN.
float angle_between(const Vector2 &p_a, const Vector2 &p_b) {
    // Both vectors must have unit length, because only then is the dot product the cosine of the
    // angle. For (0, -1) and (0.6, -0.8) it is 0.8, which gives about 0.64 radians, or 37 degrees.
    float d = p_a.dot(p_b);
    if (d > 1.0f) {
        d = 1.0f;
    } else if (d < -1.0f) {
        d = -1.0f;
    }
    return std::acos(d);
}

// Passes the material to the server as two numbers, with the sign carrying a flag: an absorbent
// bounce of 0.5 goes out as -0.5, and a rough friction of 0.8 as -0.8. Without a material the body
// gets bounce 0 and friction 1, the same defaults that get_bounce and get_friction report.
void send_material(RID p_rid, const Ref<PhysicsMaterial> &p_material) {
    if (!ps()) {
        return;
    }
    if (p_material.is_null()) {
        ps()->body_set_param(p_rid, Physics2DServer::BODY_PARAM_BOUNCE, 0);
        ps()->body_set_param(p_rid, Physics2DServer::BODY_PARAM_FRICTION, 1);
        return;
    }
    const float bounce = p_material->is_absorbent() ? -p_material->get_bounce() : p_material->get_bounce();
    const float friction = p_material->is_rough() ? -p_material->get_friction() : p_material->get_friction();
    ps()->body_set_param(p_rid, Physics2DServer::BODY_PARAM_BOUNCE, bounce);
    ps()->body_set_param(p_rid, Physics2DServer::BODY_PARAM_FRICTION, friction);
}

// Installs p_new on a body, moving the "changed" connection with it (shared by the static and
// the rigid body, which hold their material the same way).
void install_material(Object *p_body, Ref<PhysicsMaterial> &r_held, const Ref<PhysicsMaterial> &p_new) {
    // The signal calls this method by name, so both body classes must keep it bound under exactly
    // this name in their _bind_methods.
    const StringName method = "_reload_physics_characteristics";
    // The old connection goes first, even when the same material is set again. Otherwise the
    // connect below would meet an existing connection, or a replaced material would go on
    // triggering reloads of this body.
    if (r_held.is_valid() && r_held->is_connected("changed", p_body, method)) {
        r_held->disconnect("changed", p_body, method);
    }
    if (r_held != p_new) {
        r_held = p_new;
    }
    if (r_held.is_valid()) {
        (void)r_held->connect("changed", p_body, method);
    }
}

// Creates the server body before the node's base constructor runs, since that constructor takes
// the RID as an argument. Without a server the RID stays empty, and later calls are held back by
// the null tests on ps().
RID body_rid_or_null(Physics2DServer::BodyMode p_mode) {
    if (!ps()) {
        return RID();
    }
    const RID rid = ps()->body_create();
    ps()->body_set_mode(rid, p_mode);
    return rid;
}

// The deprecated friction and bounce accessors of the static and the rigid body edit the body's
// material (made on first use). The template makes each class's once-only warnings its own; the
// reports name the accessor, as the class's own method would.
template <class T> void set_friction(T *p_body, const Ref<PhysicsMaterial> &p_material, float p_friction) {
    // Setting the default on a body without a material changes nothing, so it neither warns nor
    // creates a material. The warning and the range check come after this return.
    if (p_friction == 1.0f && p_material.is_null()) {
        return;
    }
    WARN_DEPRECATED_ONCE("The method set_friction has been deprecated and will be removed in the future, use physics "
                         "material instead.");
    ERR_FAIL_COND_MSG(p_friction < 0 || p_friction > 1, "Friction must be between 0 and 1.");
    if (p_material.is_null()) {
        Ref<PhysicsMaterial> material;
        material.instance();
        p_body->set_physics_material_override(material);
    }
    // Read through the getter because the material may have been installed just above. The body is
    // connected to the material's "changed" signal, so a change it announces reaches the server
    // through _reload_physics_characteristics.
    p_body->get_physics_material_override()->set_friction(p_friction);
}

template <class T> float get_friction(const Ref<PhysicsMaterial> &p_material) {
    WARN_DEPRECATED_ONCE("The method get_friction has been deprecated and will be removed in the future, use physics "
                         "material instead.");
    // The fallback of 1 must agree with the friction that send_material gives a body without a
    // material.
    return p_material.is_null() ? 1 : p_material->get_friction();
}

// p_with_message: the static body's range report carries a message, the rigid body's does not.
template <class T>
void set_bounce(T *p_body, const Ref<PhysicsMaterial> &p_material, float p_bounce, bool p_with_message) {
    // Same shortcut as for friction, with 0 as the default: a body without a material that is set
    // to bounce 0 stays without one and prints no warning.
    if (p_bounce == 0.0f && p_material.is_null()) {
        return;
    }
    WARN_DEPRECATED_ONCE("The method set_bounce has been deprecated and will be removed in the future, use physics "
                         "material instead.");
    if (p_with_message) {
        ERR_FAIL_COND_MSG(p_bounce < 0 || p_bounce > 1, "Bounce must be between 0 and 1.");
    } else {
        ERR_FAIL_COND(p_bounce < 0 || p_bounce > 1);
    }
    if (p_material.is_null()) {
        Ref<PhysicsMaterial> material;
        material.instance();
        p_body->set_physics_material_override(material);
    }
    p_body->get_physics_material_override()->set_bounce(p_bounce);
}

template <class T> float get_bounce(const Ref<PhysicsMaterial> &p_material) {
    WARN_DEPRECATED_ONCE("The method get_bounce has been deprecated and will be removed in the future, use physics "
                         "material instead.");
    // The fallback of 0 matches the bounce that send_material sends when there is no material.
    return p_material.is_null() ? 0 : p_material->get_bounce();
}

} // namespace

// -- PhysicsBody2D ----------------------------------------------------------------------------------

PhysicsBody2D::PhysicsBody2D(Physics2DServer::BodyMode p_mode) : CollisionObject2D(body_rid_or_null(p_mode), false) {
    // Bodies start out unpickable; whoever wants pointer input on one has to switch it on.
    set_pickable(false);
}

PhysicsBody2D::~PhysicsBody2D() {}

// Writes one value to both the layer and the mask. The two can also be set separately, and
// _get_layers reads back only the layer, so a mask that was changed on its own does not show
// there.
void PhysicsBody2D::_set_layers(uint32_t p_mask) {
    set_collision_layer(p_mask);
    set_collision_mask(p_mask);
}

uint32_t PhysicsBody2D::_get_layers() const {
    return get_collision_layer();
}

// Exceptions are kept by the server as RIDs, not by the node. Each RID is turned back into a node
// through the instance id stored with the server body. Without a server the array is empty.
Array PhysicsBody2D::get_collision_exceptions() {
    Array ret;
    if (!ps()) {
        return ret;
    }
    List<RID> exceptions;
    ps()->body_get_collision_exceptions(get_rid(), &exceptions);
    for (List<RID>::Element *E = exceptions.front(); E; E = E->next()) {
        const ObjectID id = ps()->body_get_object_instance_id(E->get());
        (void)ret.push_back(Object::cast_to<PhysicsBody2D>(ObjectDB::get_instance(id)));
    }
    return ret;
}

// Hands the pair of RIDs to the server, which keeps the exception. A null node and a node that is
// not a PhysicsBody2D are both refused with an error, and nothing is recorded.
void PhysicsBody2D::add_collision_exception_with(Node *p_node) {
    ERR_FAIL_NULL(p_node);
    PhysicsBody2D *physics_body = Object::cast_to<PhysicsBody2D>(p_node);
    ERR_FAIL_COND_MSG(!physics_body, "Collision exception only works between two objects of PhysicsBody type.");
    if (ps()) {
        ps()->body_add_collision_exception(get_rid(), physics_body->get_rid());
    }
}

// Applies the same checks as add_collision_exception_with and takes the same pair of RIDs, so an
// exception is removed by passing the node it was added with.
void PhysicsBody2D::remove_collision_exception_with(Node *p_node) {
    ERR_FAIL_NULL(p_node);
    PhysicsBody2D *physics_body = Object::cast_to<PhysicsBody2D>(p_node);
    ERR_FAIL_COND_MSG(!physics_body, "Collision exception only works between two objects of PhysicsBody type.");
    if (ps()) {
        ps()->body_remove_collision_exception(get_rid(), physics_body->get_rid());
    }
}

void PhysicsBody2D::_bind_methods() {
    ClassDB::bind_method("_set_layers", &PhysicsBody2D::_set_layers);
    ClassDB::bind_method("_get_layers", &PhysicsBody2D::_get_layers);
    ClassDB::bind_method("get_collision_exceptions", &PhysicsBody2D::get_collision_exceptions);
    ClassDB::bind_method("add_collision_exception_with", &PhysicsBody2D::add_collision_exception_with);
    ClassDB::bind_method("remove_collision_exception_with", &PhysicsBody2D::remove_collision_exception_with);
    // The usage value 0 sets no usage flags on this combined property; the separate collision
    // layer and mask remain the real settings.
    ClassDB::add_property("PhysicsBody2D", PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_LAYERS_2D_PHYSICS, "", 0),
                          "_set_layers", "_get_layers");
}

// -- StaticBody2D -----------------------------------------------------------------------------------

StaticBody2D::StaticBody2D() : PhysicsBody2D(Physics2DServer::BODY_MODE_STATIC) {}

StaticBody2D::~StaticBody2D() {}

void StaticBody2D::set_friction(float p_friction) {
    ::set_friction(this, physics_material_override, p_friction);
}

float StaticBody2D::get_friction() const {
    return ::get_friction<StaticBody2D>(physics_material_override);
}

void StaticBody2D::set_bounce(float p_bounce) {
    ::set_bounce(this, physics_material_override, p_bounce, true);
}

float StaticBody2D::get_bounce() const {
    return ::get_bounce<StaticBody2D>(physics_material_override);
}

// The reload after the install is needed because connecting to "changed" reports later edits only.
// The values the new material already holds, or the defaults when it is null, must be pushed once
// here.
void StaticBody2D::set_physics_material_override(const Ref<PhysicsMaterial> &p_material) {
    install_material(this, physics_material_override, p_material);
    _reload_physics_characteristics();
}

// Runs from the setter and from the material's "changed" signal, and resends both values each
// time, so it does not matter which of them changed.
void StaticBody2D::_reload_physics_characteristics() {
    send_material(get_rid(), physics_material_override);
}

// Does not move the node. The value is kept for the getter and given to the server as the body's
// linear velocity, which a static body can have while it stays in place.
void StaticBody2D::set_constant_linear_velocity(const Vector2 &p_velocity) {
    constant_linear_velocity = p_velocity;
    if (ps()) {
        ps()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_LINEAR_VELOCITY, p_velocity);
    }
}

void StaticBody2D::set_constant_angular_velocity(float p_velocity) {
    constant_angular_velocity = p_velocity;
    if (ps()) {
        ps()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, p_velocity);
    }
}

void StaticBody2D::_bind_methods() {
    ClassDB::bind_method("set_constant_linear_velocity", &StaticBody2D::set_constant_linear_velocity);
    ClassDB::bind_method("set_constant_angular_velocity", &StaticBody2D::set_constant_angular_velocity);
    ClassDB::bind_method("get_constant_linear_velocity", &StaticBody2D::get_constant_linear_velocity);
    ClassDB::bind_method("get_constant_angular_velocity", &StaticBody2D::get_constant_angular_velocity);
    ClassDB::bind_method("set_friction", &StaticBody2D::set_friction);
    ClassDB::bind_method("get_friction", &StaticBody2D::get_friction);
    ClassDB::bind_method("set_bounce", &StaticBody2D::set_bounce);
    ClassDB::bind_method("get_bounce", &StaticBody2D::get_bounce);
    ClassDB::bind_method("set_physics_material_override", &StaticBody2D::set_physics_material_override);
    ClassDB::bind_method("get_physics_material_override", &StaticBody2D::get_physics_material_override);
    // Bound so that the material's "changed" signal can find the method by name, as
    // install_material connects it.
    ClassDB::bind_method("_reload_physics_characteristics", &StaticBody2D::_reload_physics_characteristics);

    const StringName body_class = "StaticBody2D";
    ClassDB::add_property(body_class, PropertyInfo(Variant::VECTOR2, "constant_linear_velocity"),
                          "set_constant_linear_velocity", "get_constant_linear_velocity");
    ClassDB::add_property(body_class, PropertyInfo(Variant::REAL, "constant_angular_velocity"),
                          "set_constant_angular_velocity", "get_constant_angular_velocity");
    // Friction and bounce carry usage 0 because their values live in the material; the material
    // property below is the one with normal usage.
    ClassDB::add_property(body_class, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
                          "set_friction", "get_friction");
    ClassDB::add_property(body_class, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
                          "set_bounce", "get_bounce");
    ClassDB::add_property(
        body_class,
        PropertyInfo(Variant::OBJECT, "physics_material_override", PROPERTY_HINT_RESOURCE_TYPE, "PhysicsMaterial"),
        "set_physics_material_override", "get_physics_material_override");
}

// -- RigidBody2D: settings --------------------------------------------------------------------------

RigidBody2D::RigidBody2D() : PhysicsBody2D(Physics2DServer::BODY_MODE_RIGID) {
    // From here on the server reports the body's state by calling the named method, which must
    // stay bound in _bind_methods. Without it the node would follow neither the simulated
    // transform nor the velocities, and no contacts would be processed.
    if (ps()) {
        ps()->body_set_force_integration_callback(get_rid(), this, "_direct_state_changed");
    }
}

// The monitor record is owned by the body through a raw pointer. It exists only while monitoring
// is on, so it may be null here.
RigidBody2D::~RigidBody2D() {
    if (contact_monitor) {
        memdelete(contact_monitor);
    }
}

void RigidBody2D::set_mode(Mode p_mode) {
    ERR_FAIL_INDEX(p_mode, MODE_KINEMATIC + 1); // the server must hold the mode the body reports
    mode = p_mode;
    if (!ps()) {
        return;
    }
    // The modes are translated by name rather than cast, so the node's enum and the server's enum
    // need not share their numeric values.
    switch (p_mode) {
        case MODE_RIGID: ps()->body_set_mode(get_rid(), Physics2DServer::BODY_MODE_RIGID); break;
        case MODE_STATIC: ps()->body_set_mode(get_rid(), Physics2DServer::BODY_MODE_STATIC); break;
        case MODE_KINEMATIC: ps()->body_set_mode(get_rid(), Physics2DServer::BODY_MODE_KINEMATIC); break;
        case MODE_CHARACTER: ps()->body_set_mode(get_rid(), Physics2DServer::BODY_MODE_CHARACTER); break;
        default: break;
    }
}

// Also the last step of set_weight, so a weight that works out to a zero, negative or non-finite
// mass is refused here and the old mass stays.
void RigidBody2D::set_mass(float p_mass) {
    ERR_FAIL_COND(p_mass <= 0);
    // NaN passes the test above; an infinite mass is no mass either.
    ERR_FAIL_COND(!Math::is_finite(p_mass));
    mass = p_mass;
    if (ps()) {
        ps()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_MASS, mass);
    }
}

// Not stored in the node: the value goes straight to the server, and get_inertia reads it back
// from there. Zero is accepted, unlike for the mass.
void RigidBody2D::set_inertia(float p_inertia) {
    ERR_FAIL_COND(p_inertia < 0);
    if (ps()) {
        ps()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_INERTIA, p_inertia);
    }
}

float RigidBody2D::get_inertia() const {
    return ps() ? ps()->body_get_param(get_rid(), Physics2DServer::BODY_PARAM_INERTIA) : 0;
}

namespace {

// The project's 2D gravity over ten: the factor between weight and mass.
float weight_factor() {
    // Read from the project settings on each call, with 98 as the default, so a changed gravity
    // setting takes effect at the next use. The default gives a factor of 9.8.
    const float g = GLOBAL_DEF("physics/2d/default_gravity", 98);
    return g / 10;
}

} // namespace

void RigidBody2D::set_weight(float p_weight) {
    // A zero, negative or non-finite gravity would make an infinite or undefined mass.
    const float factor = weight_factor();
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // together with zero and negative values.
    ERR_FAIL_COND_MSG(!(factor > 0) || !Math::is_finite(factor),
                      "The gravity setting must be a finite positive number to set a weight.");
    // Only the mass is kept. With the default gravity a weight of 196 becomes a mass of 196 / 9.8
    // = 20, and get_weight turns that back into 196.
    set_mass(p_weight / factor);
}

// Derived from the mass at the time of the call, so the reported weight shifts when the gravity
// setting changes while the mass stays the same.
float RigidBody2D::get_weight() const {
    return mass * weight_factor();
}

void RigidBody2D::set_friction(float p_friction) {
    ::set_friction(this, physics_material_override, p_friction);
}

float RigidBody2D::get_friction() const {
    return ::get_friction<RigidBody2D>(physics_material_override);
}

void RigidBody2D::set_bounce(float p_bounce) {
    ::set_bounce(this, physics_material_override, p_bounce, false);
}

float RigidBody2D::get_bounce() const {
    return ::get_bounce<RigidBody2D>(physics_material_override);
}

// As on the static body, the explicit reload sends the current values, and the connection made by
// install_material covers later edits.
void RigidBody2D::set_physics_material_override(const Ref<PhysicsMaterial> &p_material) {
    install_material(this, physics_material_override, p_material);
    _reload_physics_characteristics();
}

void RigidBody2D::_reload_physics_characteristics() {
    send_material(get_rid(), physics_material_override);
}

void RigidBody2D::set_gravity_scale(float p_gravity_scale) {
    gravity_scale = p_gravity_scale;
    if (ps()) {
        ps()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_GRAVITY_SCALE, gravity_scale);
    }
}

void RigidBody2D::set_linear_damp(float p_linear_damp) {
    // -1 is the lowest value accepted, matching the lower end of the property's range hint; a
    // refused value leaves both the field and the server unchanged.
    ERR_FAIL_COND(p_linear_damp < -1);
    linear_damp = p_linear_damp;
    if (ps()) {
        ps()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_LINEAR_DAMP, linear_damp);
    }
}

void RigidBody2D::set_angular_damp(float p_angular_damp) {
    ERR_FAIL_COND(p_angular_damp < -1);
    angular_damp = p_angular_damp;
    if (ps()) {
        ps()->body_set_param(get_rid(), Physics2DServer::BODY_PARAM_ANGULAR_DAMP, angular_damp);
    }
}

void RigidBody2D::set_use_custom_integrator(bool p_enable) {
    if (custom_integrator == p_enable) {
        return;
    }
    custom_integrator = p_enable;
    if (ps()) {
        // While this is on, the server leaves out its own force integration for the body, and a
        // script can do the work in _integrate_forces, which _direct_state_changed calls.
        ps()->body_set_omit_force_integration(get_rid(), p_enable);
    }
}

void RigidBody2D::set_sleeping(bool p_sleeping) {
    // Writing the field here means that a later state report with the same value is not seen as a
    // change, so sleeping_state_changed is not emitted for it.
    sleeping = p_sleeping;
    if (ps()) {
        ps()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_SLEEPING, sleeping);
    }
}

void RigidBody2D::set_can_sleep(bool p_active) {
    can_sleep = p_active;
    if (ps()) {
        ps()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_CAN_SLEEP, p_active);
    }
}

// Contact monitoring works from the contacts listed in the state object, so it can tell of no more
// contacts than the server is asked to report here.
void RigidBody2D::set_max_contacts_reported(int p_amount) {
    max_contacts_reported = p_amount;
    if (ps()) {
        ps()->body_set_max_contacts_reported(get_rid(), p_amount);
    }
}

void RigidBody2D::set_continuous_collision_detection_mode(CCDMode p_mode) {
    ccd_mode = p_mode;
    if (ps()) {
        // The mode is cast by number, so the values of this enum have to stay equal to those of
        // Physics2DServer::CCDMode.
        ps()->body_set_continuous_collision_detection_mode(get_rid(), (Physics2DServer::CCDMode)p_mode);
    }
}

void RigidBody2D::set_linear_velocity(const Vector2 &p_velocity) {
    linear_velocity = p_velocity;
    // The state pointer is set only while _direct_state_changed runs. In that time the velocity is
    // written to the state object of the current step; at other times it goes through the server.
    // The field is updated in both cases, so the getter agrees at once.
    if (state) {
        state->set_linear_velocity(linear_velocity);
    } else if (ps()) {
        ps()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_LINEAR_VELOCITY, linear_velocity);
    }
}

// Replaces the part of the velocity that lies along p_axis and keeps the rest. With a velocity of
// (3, 4) and p_axis (0, 10), the axis is (0, 1), removing 4 along it leaves (3, 0), and adding
// p_axis gives (3, 10).
void RigidBody2D::set_axis_velocity(const Vector2 &p_axis) {
    Vector2 v = state ? state->get_linear_velocity() : linear_velocity;
    const Vector2 axis = p_axis.normalized();
    v -= axis * axis.dot(v);
    v += p_axis;
    if (state) {
        set_linear_velocity(v);
        return;
    }
    // Outside the callback the cached velocity may be older than the server's, so the server is
    // given the axis and works on its own value. The node's field gets the local estimate until
    // the next state report overwrites it.
    if (ps()) {
        ps()->body_set_axis_velocity(get_rid(), p_axis);
    }
    linear_velocity = v;
}

// Follows the same two routes as set_linear_velocity: the state object during the callback, the
// server at other times.
void RigidBody2D::set_angular_velocity(float p_velocity) {
    angular_velocity = p_velocity;
    if (state) {
        state->set_angular_velocity(angular_velocity);
    } else if (ps()) {
        ps()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_ANGULAR_VELOCITY, angular_velocity);
    }
}

void RigidBody2D::apply_central_impulse(const Vector2 &p_impulse) {
    if (ps()) {
        ps()->body_apply_central_impulse(get_rid(), p_impulse);
    }
}

void RigidBody2D::apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse) {
    if (ps()) {
        ps()->body_apply_impulse(get_rid(), p_offset, p_impulse);
    }
}

void RigidBody2D::apply_torque_impulse(float p_torque) {
    if (ps()) {
        ps()->body_apply_torque_impulse(get_rid(), p_torque);
    }
}

// The applied force and torque have no copy in the node. The getters ask the server and return
// zero when there is none.
void RigidBody2D::set_applied_force(const Vector2 &p_force) {
    if (ps()) {
        ps()->body_set_applied_force(get_rid(), p_force);
    }
}

Vector2 RigidBody2D::get_applied_force() const {
    return ps() ? ps()->body_get_applied_force(get_rid()) : Vector2();
}

void RigidBody2D::set_applied_torque(float p_torque) {
    if (ps()) {
        ps()->body_set_applied_torque(get_rid(), p_torque);
    }
}

float RigidBody2D::get_applied_torque() const {
    return ps() ? ps()->body_get_applied_torque(get_rid()) : 0;
}

void RigidBody2D::add_central_force(const Vector2 &p_force) {
    if (ps()) {
        ps()->body_add_central_force(get_rid(), p_force);
    }
}

void RigidBody2D::add_force(const Vector2 &p_offset, const Vector2 &p_force) {
    if (ps()) {
        ps()->body_add_force(get_rid(), p_offset, p_force);
    }
}

void RigidBody2D::add_torque(float p_torque) {
    if (ps()) {
        ps()->body_add_torque(get_rid(), p_torque);
    }
}

bool RigidBody2D::test_motion(const Vector2 &p_motion, bool p_infinite_inertia, float p_margin,
                              const Ref<Physics2DTestMotionResult> &p_result) {
    Physics2DServer::MotionResult local;
    // The caller's result object is filled in directly when one is given; otherwise a local one is
    // used, because the safe fraction is needed for the return value either way.
    Physics2DServer::MotionResult *r = p_result.is_valid() ? p_result->get_motion_result() : &local;
    if (!ps()) {
        return false;
    }
    const bool colliding =
        ps()->body_test_motion(get_rid(), get_global_transform(), p_motion, p_infinite_inertia, p_margin, r, true);
    // A contact alone is not enough. A safe fraction of 1 means the whole motion could be made,
    // for example when the body only touches something along the way, and that counts as no
    // collision.
    return colliding && r->collision_safe_fraction < 1.0f;
}

String RigidBody2D::get_configuration_warning() const {
    const Transform2D t = get_transform();
    String warning = CollisionObject2D::get_configuration_warning();
    if ((mode == MODE_RIGID || mode == MODE_CHARACTER) &&
        (std::fabs((double)t.elements[0].length() - 1.0) > 0.05 || std::fabs((double)t.elements[1].length() - 1.0) > 0.05)) {
        if (!warning.empty()) {
            warning += "\n\n";
        }
    }
    return warning;
}

// -- RigidBody2D: state sync and contacts -----------------------------------------------------------

void RigidBody2D::_direct_state_changed(Object *p_state) {
    // Kept in a member so that setters called from signal handlers and from _integrate_forces
    // write to this step's state. It must be null again when the callback ends, because those
    // setters choose their route by it.
    state = Object::cast_to<Physics2DDirectBodyState>(p_state);
    ERR_FAIL_COND_MSG(!state, "Method '_direct_state_changed' must receive a valid Physics2DDirectBodyState object as "
                              "argument");
    // Taken up front, because after a handler has freed the body even get_instance_id could not be
    // called. The id can still be checked without touching the object.
    const ObjectID self_id = get_instance_id();

    // Blocked while the server's result is copied into the node, so that this write is not handled
    // as a move made by the game and sent back to the server.
    set_block_transform_notify(true);
    // In kinematic mode the node decides where the body is, so the server's transform is not taken
    // over; the velocities below still are.
    if (mode != MODE_KINEMATIC) {
        set_global_transform(state->get_transform());
    }
    // The cached velocities are refreshed before any handler or script runs, so the getters
    // already return this step's values inside them.
    linear_velocity = state->get_linear_velocity();
    angular_velocity = state->get_angular_velocity();
    if (sleeping != state->is_sleeping()) {
        // Stored before the signal goes out, so that a handler asking is_sleeping gets the new
        // state.
        sleeping = state->is_sleeping();
        (void)emit_signal("sleeping_state_changed");
        if (!ObjectDB::get_instance(self_id)) {
            return; // freed by a handler
        }
    }
    if (get_script_instance()) {
        // The script receives the state object as its single argument. Changes it makes there
        // belong to the current step, as do those made through the velocity setters.
        const Variant state_arg = state;
        const Variant *args[1] = {&state_arg};
        Variant::CallError error;
        get_script_instance()->call("_integrate_forces", args, 1, error);
        if (!ObjectDB::get_instance(self_id)) {
            return;
        }
    }
    // Unblocked before the contact signals are sent, so a contact handler that moves the body is
    // noticed in the usual way.
    set_block_transform_notify(false);

    if (contact_monitor) {
        // While the count is above zero, set_contact_monitor(false) is refused. This keeps the
        // record alive for the loops below, even though their handlers run arbitrary code.
        contact_monitor->locked++;

        // Scratch lists on the heap: their sizes come from script-set counts and recorded pairs.
        struct Addition {
            RID rid;
            ObjectID id = 0;
            int body_shape = 0;
            int local_shape = 0;
        };
        struct Removal {
            RID rid;
            ObjectID id = 0;
            ShapePair pair;
        };
        // Finds what changed by marking. If pairs A and B are recorded and this step reports B and
        // C, then B gets tagged, A stays untagged and becomes a removal, and C is not found and
        // becomes an addition.
        for (Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
            for (Set<ShapePair>::Element *P = E->get().shapes.front(); P; P = P->next()) {
                P->get().tagged = false;
            }
        }
        Vector<Addition> additions;
        Vector<Removal> removals;
        for (int i = 0; i < state->get_contact_count(); i++) {
            const RID rid = state->get_contact_collider(i);
            const ObjectID obj = state->get_contact_collider_id(i);
            const int local_shape = state->get_contact_local_shape(i);
            const int shape = state->get_contact_collider_shape(i);

            Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.find(obj);
            ShapePair sp;
            sp.body_shape = shape;
            sp.local_shape = local_shape;
            Set<ShapePair>::Element *P = E ? E->get().shapes.find(sp) : nullptr;
            // Covers both an unknown object and a known object touched with a new pair of shapes;
            // _body_inout tells the two apart later. Nothing is inserted yet, because the sweep
            // below would then see an untagged new pair.
            if (!P) {
                Addition a;
                a.rid = rid;
                a.id = obj;
                a.body_shape = shape;
                a.local_shape = local_shape;
                additions.push_back(a);
                continue;
            }
            // The flag is changed in place on an element of a set, so it must take no part in the
            // ordering of ShapePair.
            P->get().tagged = true;
        }
        // The changes are collected first and applied afterwards, because _body_inout erases
        // entries and calls handlers, either of which could invalidate an iterator over this map.
        for (Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
            for (Set<ShapePair>::Element *P = E->get().shapes.front(); P; P = P->next()) {
                if (!P->get().tagged) {
                    Removal r;
                    r.rid = E->get().rid;
                    r.id = E->key();
                    r.pair = P->get();
                    removals.push_back(r);
                }
            }
        }
        // Exits are reported before entries, so a handler that counts contacts sees the old ones
        // go before the new ones arrive. The body is checked after each call, since any handler
        // may have freed it.
        for (int i = 0; i < removals.size(); i++) {
            _body_inout(0, removals[i].rid, removals[i].id, removals[i].pair.body_shape, removals[i].pair.local_shape);
            if (!ObjectDB::get_instance(self_id)) {
                return;
            }
        }
        for (int i = 0; i < additions.size(); i++) {
            _body_inout(1, additions[i].rid, additions[i].id, additions[i].body_shape, additions[i].local_shape);
            if (!ObjectDB::get_instance(self_id)) {
                return;
            }
        }
        contact_monitor->locked--;
    }
    // The state object belongs to this callback. With the member cleared, the setters go through
    // the server again.
    state = nullptr;
}

// Applies one change of a shape pair to the record and reports it; status 1 means entered and 0
// means exited. body_entered and body_exited are sent for an object's first and last pair,
// body_shape_entered and body_shape_exited for single pairs, and all of them only while the node
// is inside the tree.
void RigidBody2D::_body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape,
                              int p_local_shape) {
    const bool body_in = p_status == 1;
    const ObjectID objid = p_instance;
    Object *obj = ObjectDB::get_instance(objid);
    // Null when the object has been freed or is not a Node. The branches below test it before they
    // touch the node.
    Node *node = Object::cast_to<Node>(obj);

    ERR_FAIL_COND(!contact_monitor);
    Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.find(objid);
    // An exit must match a recorded object. An entry for an unknown object is normal and creates
    // the record.
    ERR_FAIL_COND(!body_in && !E);

    // A handler of the entered and exited signals may free this body (and its monitor record) or
    // the contacted node: after each of them, check both again by id and look the entry up again.
    const ObjectID self_id = get_instance_id();
    ShapePair sp;
    sp.body_shape = p_body_shape;
    sp.local_shape = p_local_shape;

    if (body_in) {
        if (!E) {
            E = contact_monitor->body_map.insert(objid, BodyState());
            E->get().rid = p_body;
            E->get().in_scene = node && node->is_inside_tree();
            if (!node) {
                return; // nothing to record or report for an object that is not a node
            }
            Vector<Variant> binds;
            // The id is bound as an extra argument, so that the tree handlers can tell which
            // contacted node the signal came from.
            binds.push_back((int64_t)objid);
            (void)node->connect(SceneStringNames::get_singleton()->tree_entered, this, "_body_enter_tree", binds);
            (void)node->connect(SceneStringNames::get_singleton()->tree_exiting, this, "_body_exit_tree", binds);
            // A node outside the tree is recorded without a report. _body_enter_tree sends the
            // signals for it once the node enters.
            if (E->get().in_scene) {
                (void)emit_signal("body_entered", node);
                if (!ObjectDB::get_instance(self_id) || !contact_monitor) {
                    return;
                }
                E = contact_monitor->body_map.find(objid);
                if (!E) {
                    return;
                }
                // Null when the handler freed it; its entry keeps the pair (its exit was reported
                // as it left the tree).
                node = Object::cast_to<Node>(ObjectDB::get_instance(objid));
            }
            // Inserted after body_entered has been sent. If the handler takes the node out of the
            // tree, _body_exit_tree finds no pair yet and reports only the body's exit, which
            // matches what had been announced so far.
            E->get().shapes.insert(sp);
        } else if (node) {
            E->get().shapes.insert(sp);
        }
        // in_scene is read again here because the body_entered handler may have removed the node
        // from the tree, and the shape entry must not be reported then.
        if (node && E->get().in_scene) {
            (void)emit_signal("body_shape_entered", p_body, node, p_body_shape, p_local_shape);
        }
        return;
    }

    if (node) {
        E->get().shapes.erase(sp);
    }
    // False when the node has left the tree. Its exits were already sent by _body_exit_tree, so
    // the flag prevents a second report.
    const bool in_scene = E->get().in_scene;
    // Only the last pair ends the contact with the object. With two recorded pairs, losing the
    // first sends just body_shape_exited; losing the second sends body_exited and then
    // body_shape_exited.
    if (E->get().shapes.empty()) {
        if (node) {
            // Disconnected before body_exited goes out, so a handler that removes or frees the
            // node no longer leads into _body_exit_tree for this finished contact.
            node->disconnect(SceneStringNames::get_singleton()->tree_entered, this, "_body_enter_tree");
            node->disconnect(SceneStringNames::get_singleton()->tree_exiting, this, "_body_exit_tree");
            if (in_scene) {
                (void)emit_signal("body_exited", node);
                if (!ObjectDB::get_instance(self_id) || !contact_monitor) {
                    return;
                }
                if (!ObjectDB::get_instance(objid)) {
                    node = nullptr; // freed by the handler: no shape report with a dangling node
                }
            }
        }
        // Looked up again because the old element may be gone after the handler. The entry is
        // erased only if it is still without pairs.
        E = contact_monitor->body_map.find(objid);
        if (E && E->get().shapes.empty()) {
            contact_monitor->body_map.erase(E);
        }
    }
    if (node && in_scene) {
        (void)emit_signal("body_shape_exited", p_body, node, p_body_shape, p_local_shape);
    }
}

// Runs when a node that is still recorded as touching enters the tree. It marks the entry and
// announces the body and then its recorded pairs, as if the contact had just begun.
void RigidBody2D::_body_enter_tree(ObjectID p_id) {
    Object *obj = ObjectDB::get_instance(p_id);
    Node *node = Object::cast_to<Node>(obj);
    ERR_FAIL_COND(!node);
    ERR_FAIL_COND(!contact_monitor);
    Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.find(p_id);
    ERR_FAIL_COND(!E);
    // The flag must change on each call: a repeated entry without an exit in between is an error
    // and sends nothing.
    ERR_FAIL_COND(E->get().in_scene);

    // Counted, not cleared: this may run inside contact processing, whose lock must survive.
    contact_monitor->locked++;
    E->get().in_scene = true;
    const RID rid = E->get().rid;
    Vector<ShapePair> pairs; // a copy: handlers may change the entry
    for (Set<ShapePair>::Element *P = E->get().shapes.front(); P; P = P->next()) {
        pairs.push_back(P->get());
    }
    // The loop tests the body's id before each signal, since an earlier handler may have freed it.
    // The record is touched again afterwards only if the body survived.
    const ObjectID self_id = get_instance_id();
    (void)emit_signal("body_entered", node);
    for (int i = 0; i < pairs.size() && ObjectDB::get_instance(self_id); i++) {
        (void)emit_signal("body_shape_entered", rid, node, pairs[i].body_shape, pairs[i].local_shape);
    }
    if (ObjectDB::get_instance(self_id) && contact_monitor) {
        contact_monitor->locked--;
    }
}

// Counterpart of _body_enter_tree: reports the exit of the body and of its pairs while the node is
// leaving. The pairs stay in the record, because the contact itself has not ended and the node may
// come back.
void RigidBody2D::_body_exit_tree(ObjectID p_id) {
    Object *obj = ObjectDB::get_instance(p_id);
    Node *node = Object::cast_to<Node>(obj);
    ERR_FAIL_COND(!node);
    ERR_FAIL_COND(!contact_monitor);
    Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.find(p_id);
    ERR_FAIL_COND(!E);
    ERR_FAIL_COND(!E->get().in_scene);

    // Cleared before the signals, so that a pair that ends later is dropped by _body_inout without
    // a second exit report.
    E->get().in_scene = false;
    contact_monitor->locked++;
    const RID rid = E->get().rid;
    Vector<ShapePair> pairs;
    for (Set<ShapePair>::Element *P = E->get().shapes.front(); P; P = P->next()) {
        pairs.push_back(P->get());
    }
    const ObjectID self_id = get_instance_id();
    (void)emit_signal("body_exited", node);
    for (int i = 0; i < pairs.size() && ObjectDB::get_instance(self_id); i++) {
        (void)emit_signal("body_shape_exited", rid, node, pairs[i].body_shape, pairs[i].local_shape);
    }
    // The count is lowered rather than set to zero, because this handler can run inside the
    // contact loop of _direct_state_changed, which holds a count of its own.
    if (ObjectDB::get_instance(self_id) && contact_monitor) {
        contact_monitor->locked--;
    }
}

// Turning monitoring on creates an empty record, so contacts that already exist are reported as
// new at the next state report. Turning it off drops the record without sending exit signals.
void RigidBody2D::set_contact_monitor(bool p_enabled) {
    if (p_enabled == is_contact_monitor_enabled()) {
        return;
    }
    if (!p_enabled) {
        // Signal handlers run while loops still use the record, so deleting it then would pull it
        // from under them. A deferred call runs after the count is back at zero.
        ERR_FAIL_COND_MSG(contact_monitor->locked, "Can't disable contact monitoring during in/out callback. Use "
                                                   "call_deferred(\"set_contact_monitor\", false) instead.");
        // The tree signals must be disconnected before the record goes, because _body_enter_tree
        // and _body_exit_tree treat a missing record as an error. Nodes that no longer exist are
        // passed over.
        for (Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
            Node *node = Object::cast_to<Node>(ObjectDB::get_instance(E->key()));
            if (node) {
                node->disconnect(SceneStringNames::get_singleton()->tree_entered, this, "_body_enter_tree");
                node->disconnect(SceneStringNames::get_singleton()->tree_exiting, this, "_body_exit_tree");
            }
        }
        memdelete(contact_monitor);
        contact_monitor = nullptr;
        return;
    }
    contact_monitor = memnew(ContactMonitor);
}

// Lists the recorded objects that still exist, looked up by id. Nodes that have left the tree are
// included as long as their contact is recorded. With monitoring off it reports an error and
// returns an empty array.
Array RigidBody2D::get_colliding_bodies() const {
    ERR_FAIL_COND_V(!contact_monitor, Array());
    Array ret;
    for (const Map<ObjectID, BodyState>::Element *E = contact_monitor->body_map.front(); E; E = E->next()) {
        Object *obj = ObjectDB::get_instance(E->key());
        if (obj) {
            (void)ret.push_back(obj);
        }
    }
    return ret;
}

void RigidBody2D::_bind_methods() {
    ClassDB::bind_method("set_mode", &RigidBody2D::set_mode);
    ClassDB::bind_method("get_mode", &RigidBody2D::get_mode);
    ClassDB::bind_method("set_mass", &RigidBody2D::set_mass);
    ClassDB::bind_method("get_mass", &RigidBody2D::get_mass);
    ClassDB::bind_method("get_inertia", &RigidBody2D::get_inertia);
    ClassDB::bind_method("set_inertia", &RigidBody2D::set_inertia);
    ClassDB::bind_method("set_weight", &RigidBody2D::set_weight);
    ClassDB::bind_method("get_weight", &RigidBody2D::get_weight);
    ClassDB::bind_method("set_friction", &RigidBody2D::set_friction);
    ClassDB::bind_method("get_friction", &RigidBody2D::get_friction);
    ClassDB::bind_method("set_bounce", &RigidBody2D::set_bounce);
    ClassDB::bind_method("get_bounce", &RigidBody2D::get_bounce);
    ClassDB::bind_method("set_physics_material_override", &RigidBody2D::set_physics_material_override);
    ClassDB::bind_method("get_physics_material_override", &RigidBody2D::get_physics_material_override);
    ClassDB::bind_method("_reload_physics_characteristics", &RigidBody2D::_reload_physics_characteristics);
    ClassDB::bind_method("set_gravity_scale", &RigidBody2D::set_gravity_scale);
    ClassDB::bind_method("get_gravity_scale", &RigidBody2D::get_gravity_scale);
    ClassDB::bind_method("set_linear_damp", &RigidBody2D::set_linear_damp);
    ClassDB::bind_method("get_linear_damp", &RigidBody2D::get_linear_damp);
    ClassDB::bind_method("set_angular_damp", &RigidBody2D::set_angular_damp);
    ClassDB::bind_method("get_angular_damp", &RigidBody2D::get_angular_damp);
    ClassDB::bind_method("set_linear_velocity", &RigidBody2D::set_linear_velocity);
    ClassDB::bind_method("get_linear_velocity", &RigidBody2D::get_linear_velocity);
    ClassDB::bind_method("set_angular_velocity", &RigidBody2D::set_angular_velocity);
    ClassDB::bind_method("get_angular_velocity", &RigidBody2D::get_angular_velocity);
    ClassDB::bind_method("set_max_contacts_reported", &RigidBody2D::set_max_contacts_reported);
    ClassDB::bind_method("get_max_contacts_reported", &RigidBody2D::get_max_contacts_reported);
    ClassDB::bind_method("set_use_custom_integrator", &RigidBody2D::set_use_custom_integrator);
    ClassDB::bind_method("is_using_custom_integrator", &RigidBody2D::is_using_custom_integrator);
    ClassDB::bind_method("set_contact_monitor", &RigidBody2D::set_contact_monitor);
    ClassDB::bind_method("is_contact_monitor_enabled", &RigidBody2D::is_contact_monitor_enabled);
    ClassDB::bind_method("set_continuous_collision_detection_mode",
                         &RigidBody2D::set_continuous_collision_detection_mode);
    ClassDB::bind_method("get_continuous_collision_detection_mode",
                         &RigidBody2D::get_continuous_collision_detection_mode);
    ClassDB::bind_method("set_axis_velocity", &RigidBody2D::set_axis_velocity);
    ClassDB::bind_method("apply_central_impulse", &RigidBody2D::apply_central_impulse);
    ClassDB::bind_method("apply_impulse", &RigidBody2D::apply_impulse);
    ClassDB::bind_method("apply_torque_impulse", &RigidBody2D::apply_torque_impulse);
    ClassDB::bind_method("set_applied_force", &RigidBody2D::set_applied_force);
    ClassDB::bind_method("get_applied_force", &RigidBody2D::get_applied_force);
    ClassDB::bind_method("set_applied_torque", &RigidBody2D::set_applied_torque);
    ClassDB::bind_method("get_applied_torque", &RigidBody2D::get_applied_torque);
    ClassDB::bind_method("add_central_force", &RigidBody2D::add_central_force);
    ClassDB::bind_method("add_force", &RigidBody2D::add_force);
    ClassDB::bind_method("add_torque", &RigidBody2D::add_torque);
    ClassDB::bind_method("set_sleeping", &RigidBody2D::set_sleeping);
    ClassDB::bind_method("is_sleeping", &RigidBody2D::is_sleeping);
    ClassDB::bind_method("set_can_sleep", &RigidBody2D::set_can_sleep);
    ClassDB::bind_method("is_able_to_sleep", &RigidBody2D::is_able_to_sleep);
    // The defaults fill the last parameters from the right: infinite inertia on, a margin of 0.08
    // and no result object. A script can therefore pass the motion alone.
    ClassDB::bind_method("test_motion", &RigidBody2D::test_motion, true, 0.08f, Variant());
    // This and the two tree handlers below are called by name, from the server callback and from
    // signal connections. Renaming or unbinding one breaks the call at run time, not at compile
    // time.
    ClassDB::bind_method("_direct_state_changed", &RigidBody2D::_direct_state_changed);
    ClassDB::bind_method("_body_enter_tree", &RigidBody2D::_body_enter_tree);
    ClassDB::bind_method("_body_exit_tree", &RigidBody2D::_body_exit_tree);
    ClassDB::bind_method("get_colliding_bodies", &RigidBody2D::get_colliding_bodies);

    const StringName body_class = "RigidBody2D";
    const PropertyInfo node_arg(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node");
    ClassDB::add_signal(body_class, MethodInfo("body_shape_entered", PropertyInfo(Variant::_RID, "body_rid"), node_arg,
                                               PropertyInfo(Variant::INT, "body_shape_index"),
                                               PropertyInfo(Variant::INT, "local_shape_index")));
    ClassDB::add_signal(body_class, MethodInfo("body_shape_exited", PropertyInfo(Variant::_RID, "body_rid"), node_arg,
                                               PropertyInfo(Variant::INT, "body_shape_index"),
                                               PropertyInfo(Variant::INT, "local_shape_index")));
    ClassDB::add_signal(body_class, MethodInfo("body_entered", node_arg));
    ClassDB::add_signal(body_class, MethodInfo("body_exited", node_arg));
    ClassDB::add_signal(body_class, MethodInfo("sleeping_state_changed"));

    const char *mass_hint = "0.01,65535,0.01,or_greater";
    // The names in the hint stand for the values 0 to 3 in order, so they must follow the order of
    // the Mode enum, where Character comes before Kinematic.
    ClassDB::add_property(body_class,
                          PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Rigid,Static,Character,Kinematic"),
                          "set_mode", "get_mode");
    ClassDB::add_property(body_class, PropertyInfo(Variant::REAL, "mass", PROPERTY_HINT_EXP_RANGE, mass_hint),
                          "set_mass", "get_mass");
    // Usage 0, since the value is read from the server and has no field in the node.
    ClassDB::add_property(body_class, PropertyInfo(Variant::REAL, "inertia", PROPERTY_HINT_EXP_RANGE, mass_hint, 0),
                          "set_inertia", "get_inertia");
    // Editor usage only: the weight is derived from the mass, so the mass is what gets stored.
    // Storing both would let them disagree after a change of the gravity setting.
    ClassDB::add_property(body_class,
                          PropertyInfo(Variant::REAL, "weight", PROPERTY_HINT_EXP_RANGE, mass_hint, PROPERTY_USAGE_EDITOR),
                          "set_weight", "get_weight");
    ClassDB::add_property(body_class, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
                          "set_friction", "get_friction");
    ClassDB::add_property(body_class, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01", 0),
                          "set_bounce", "get_bounce");
    ClassDB::add_property(
        body_class,
        PropertyInfo(Variant::OBJECT, "physics_material_override", PROPERTY_HINT_RESOURCE_TYPE, "PhysicsMaterial"),
        "set_physics_material_override", "get_physics_material_override");
    ClassDB::add_property(body_class, PropertyInfo(Variant::REAL, "gravity_scale", PROPERTY_HINT_RANGE, "-128,128,0.01"),
                          "set_gravity_scale", "get_gravity_scale");
    ClassDB::add_property(body_class, PropertyInfo(Variant::BOOL, "custom_integrator"), "set_use_custom_integrator",
                          "is_using_custom_integrator");
    // As with the mode, the order of the names has to match the values of CCDMode.
    ClassDB::add_property(body_class,
                          PropertyInfo(Variant::INT, "continuous_cd", PROPERTY_HINT_ENUM, "Disabled,Cast Ray,Cast Shape"),
                          "set_continuous_collision_detection_mode", "get_continuous_collision_detection_mode");
    ClassDB::add_property(body_class,
                          PropertyInfo(Variant::INT, "contacts_reported", PROPERTY_HINT_RANGE, "0,64,1,or_greater"),
                          "set_max_contacts_reported", "get_max_contacts_reported");
    ClassDB::add_property(body_class, PropertyInfo(Variant::BOOL, "contact_monitor"), "set_contact_monitor",
                          "is_contact_monitor_enabled");
    ClassDB::add_property(body_class, PropertyInfo(Variant::BOOL, "sleeping"), "set_sleeping", "is_sleeping");
    ClassDB::add_property(body_class, PropertyInfo(Variant::BOOL, "can_sleep"), "set_can_sleep", "is_able_to_sleep");
    // The group gathers the properties that follow and start with the given prefix, so their names
    // and the prefix have to stay in step.
    ClassDB::add_property_group(body_class, "Linear", "linear_");
    ClassDB::add_property(body_class, PropertyInfo(Variant::VECTOR2, "linear_velocity"), "set_linear_velocity",
                          "get_linear_velocity");
    ClassDB::add_property(body_class,
                          PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "-1,100,0.001,or_greater"),
                          "set_linear_damp", "get_linear_damp");
    ClassDB::add_property_group(body_class, "Angular", "angular_");
    ClassDB::add_property(body_class, PropertyInfo(Variant::REAL, "angular_velocity"), "set_angular_velocity",
                          "get_angular_velocity");
    ClassDB::add_property(body_class,
                          PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "-1,100,0.001,or_greater"),
                          "set_angular_damp", "get_angular_damp");
    ClassDB::add_property_group(body_class, "Applied Forces", "applied_");
    ClassDB::add_property(body_class, PropertyInfo(Variant::VECTOR2, "applied_force"), "set_applied_force",
                          "get_applied_force");
    ClassDB::add_property(body_class, PropertyInfo(Variant::REAL, "applied_torque"), "set_applied_torque",
                          "get_applied_torque");

    ClassDB::bind_integer_constant(body_class, StringName(), "MODE_RIGID", MODE_RIGID);
    ClassDB::bind_integer_constant(body_class, StringName(), "MODE_STATIC", MODE_STATIC);
    ClassDB::bind_integer_constant(body_class, StringName(), "MODE_CHARACTER", MODE_CHARACTER);
    ClassDB::bind_integer_constant(body_class, StringName(), "MODE_KINEMATIC", MODE_KINEMATIC);
    ClassDB::bind_integer_constant(body_class, StringName(), "CCD_MODE_DISABLED", CCD_MODE_DISABLED);
    ClassDB::bind_integer_constant(body_class, StringName(), "CCD_MODE_CAST_RAY", CCD_MODE_CAST_RAY);
    ClassDB::bind_integer_constant(body_class, StringName(), "CCD_MODE_CAST_SHAPE", CCD_MODE_CAST_SHAPE);
}

// -- KinematicBody2D: motion ------------------------------------------------------------------------

KinematicBody2D::KinematicBody2D() : PhysicsBody2D(Physics2DServer::BODY_MODE_KINEMATIC) {}

KinematicBody2D::~KinematicBody2D() {
    // The handed-out collisions name this body by id only; nothing dangles when it goes.
    motion_cache.unref();
    slide_colliders.clear();
}

// The step shared by the motion methods: tests p_motion from the current transform, fills
// r_collision on a hit, and moves the node by what was possible unless p_test_only is set. On a
// miss r_collision is left as it was, so callers must go by the return value.
bool KinematicBody2D::move_and_collide(const Vector2 &p_motion, bool p_infinite_inertia, Collision &r_collision,
                                       bool p_exclude_raycast_shapes, bool p_test_only, bool p_cancel_sliding,
                                       const Set<RID> &p_exclude) {
    if (sync_to_physics) {
        // Only a message; the motion is still carried out afterwards.
        ERR_PRINT("Functions move_and_slide and move_and_collide do not work together with 'sync to physics' option. "
                  "Please read the documentation.");
    }
    Transform2D gt = get_global_transform();
    Physics2DServer::MotionResult result;
    // Without a server nothing is tested and the node does not move.
    if (!ps()) {
        return false;
    }
    const bool colliding = ps()->body_test_motion(get_rid(), gt, p_motion, p_infinite_inertia, margin, &result,
                                                  p_exclude_raycast_shapes, p_exclude);

    if (p_cancel_sliding) {
        // Depenetration must not make the body drift sideways along the surface.
        const real_t motion_length = p_motion.length();
        real_t precision = 0.001;
        bool skip = false;
        if (colliding) {
            // The exact hit lies somewhere between the safe and the unsafe fraction, so the
            // tolerance grows by that gap in distance. With a motion of 10 and fractions 0.50 and
            // 0.51 it becomes 0.001 + 0.1 = 0.101.
            precision += motion_length * (result.collision_unsafe_fraction - result.collision_safe_fraction);
            // A depth beyond margin and tolerance means the body is really stuck in something. Its
            // recovery is then needed in full and must not be cancelled.
            if (result.collision_depth > (real_t)margin + precision) {
                skip = true;
            }
        }
        if (!skip) {
            // For a motion close to zero the direction is the zero vector, so the projection is
            // zero as well. A small recovery is then dropped completely and a resting body stays
            // where it is.
            const Vector2 motion_normal = (double)motion_length > 0.00001 ? p_motion / motion_length : Vector2();
            const Vector2 projected_motion = motion_normal * motion_normal.dot(result.motion);
            const Vector2 recovery = result.motion - projected_motion;
            // Splits the result into the part along the request and the rest, which is recovery.
            // With a request of (10, 0), a result of (10, 0.05) and a margin of 0.08, the recovery
            // of 0.05 is below 0.081, so the motion becomes (10, 0) and the remainder (0, 0).
            if (recovery.length() < (real_t)margin + precision) {
                result.motion = projected_motion;
                result.motion_remainder = p_motion - projected_motion;
            }
        }
    }

    // Copied after the cancel step, so travel and remainder describe the motion that is really
    // applied below.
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
    if (!p_test_only) {
        // Element 2 of the transform is its origin, so the body is shifted in global space and its
        // rotation and scale are kept. This happens with or without a hit.
        gt.elements[2] += result.motion;
        set_global_transform(gt);
    }
    return colliding;
}

// The script-facing form of move_and_collide. It returns null both on a miss and when a touch left
// the full motion possible; in either case the body has still moved, unless this was only a test.
Ref<KinematicCollision2D> KinematicBody2D::_move(const Vector2 &p_motion, bool p_infinite_inertia,
                                                 bool p_exclude_raycast_shapes, bool p_test_only) {
    Collision col;
    if (move_and_collide(p_motion, p_infinite_inertia, col, p_exclude_raycast_shapes, p_test_only) &&
        col.collision_safe_fraction < 1.0f) {
        // The cached object is reused only while this body holds the sole reference. If a script
        // still keeps the previous result, the count is above 1 and a new object is made, so the
        // kept result does not change under the script.
        if (motion_cache.is_null() || motion_cache->get_reference_count() > 1) {
            motion_cache.instance();
        }
        motion_cache->owner_id = get_instance_id();
        motion_cache->collision = col;
        return motion_cache;
    }
    return Ref<KinematicCollision2D>();
}

// Asks whether the motion would be blocked when started from p_from, which need not be the node's
// own place. The node is not moved. As in _move, a contact that still allows the full motion
// counts as free.
bool KinematicBody2D::test_move(const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia) {
    ERR_FAIL_COND_V(!is_inside_tree(), false);
    if (!ps()) {
        return false;
    }
    Physics2DServer::MotionResult result;
    const bool colliding =
        ps()->body_test_motion(get_rid(), p_from, p_motion, p_infinite_inertia, margin, &result, true);
    return colliding && result.collision_safe_fraction < 1.0f;
}

// Sorts a hit into floor, ceiling or wall by its normal. With up (0, -1) and a limit of 45
// degrees, a normal of (0, -1) is floor, (0, 1) is ceiling and (1, 0), at 90 degrees to both, is
// wall. Flags are only set here, so several can hold after one slide; the slide method clears them
// first.
void KinematicBody2D::_set_collision_direction(const Collision &p_collision, const Vector2 &p_up_direction,
                                               float p_floor_max_angle) {
    // Without an up direction there is no floor or ceiling to speak of, so any hit counts as a
    // wall.
    if (p_up_direction == Vector2()) {
        on_wall = true;
        return;
    }
    // The extra 0.01 radians let a slope exactly at the limit pass as floor despite rounding.
    const double limit = (double)p_floor_max_angle + 0.01;
    // The server's normals are unit length only up to rounding: normalised and clamped, the
    // arc cosine is never NaN.
    const Vector2 normal = p_collision.normal.normalized();
    if ((double)angle_between(normal, p_up_direction) <= limit) {
        on_floor = true;
        // The floor details are overwritten by each later floor hit, so the last one counts. The
        // body and its velocity feed the platform handling at the start of the next slide.
        floor_normal = p_collision.normal;
        on_floor_body = p_collision.collider_rid;
        floor_velocity = p_collision.collider_vel;
        return;
    }
    if ((double)angle_between(normal, -p_up_direction) <= limit) {
        on_ceiling = true;
        return;
    }
    on_wall = true;
}

// A slide with a zero snap vector, which switches the snapping step off; everything else is the
// same.
Vector2 KinematicBody2D::move_and_slide(const Vector2 &p_linear_velocity, const Vector2 &p_up_direction,
                                        bool p_stop_on_slope, int p_max_slides, float p_floor_max_angle,
                                        bool p_infinite_inertia) {
    return move_and_slide_with_snap(p_linear_velocity, Vector2(), p_up_direction, p_stop_on_slope, p_max_slides,
                                    p_floor_max_angle, p_infinite_inertia);
}

// Moves the body for one frame in this order: ride along with the floor of the last call, slide
// along obstacles up to p_max_slides times, snap back to the floor if it was lost, and add the
// platform's velocity on leaving it. Returns the remaining velocity, which the caller normally
// passes in again next frame.
Vector2 KinematicBody2D::move_and_slide_with_snap(const Vector2 &p_linear_velocity, const Vector2 &p_snap,
                                                  const Vector2 &p_up_direction, bool p_stop_on_slope,
                                                  int p_max_slides, float p_floor_max_angle, bool p_infinite_inertia) {
    Vector2 body_velocity = p_linear_velocity;
    // The direction of the requested velocity, taken before any slide changes it; the
    // stop-on-slope test below needs the original.
    const Vector2 body_velocity_normal = body_velocity.normalized();
    const Vector2 up_direction = p_up_direction.normalized();
    // Saved before the flags are cleared, because both the platform velocity and the snap depend
    // on how the last call ended.
    const bool was_on_floor = on_floor;

    // The velocity is per second, so it is scaled by the step of the loop the call is made from,
    // physics or idle. This is why callers pass a velocity that is not multiplied by delta.
    const float delta = Engine::get_singleton() && Engine::get_singleton()->is_in_physics_frame()
                            ? get_physics_process_delta_time()
                            : get_process_delta_time();

    Vector2 current_floor_velocity = floor_velocity;
    if (was_on_floor && on_floor_body.is_valid() && ps()) {
        Physics2DDirectBodyState *bs = ps()->body_get_direct_state(on_floor_body);
        if (bs) {
            // The offset from the platform's origin is needed because a turning platform moves at
            // a different velocity at each point; the one under this body is the one that carries
            // it.
            const Vector2 local_position = get_global_transform().elements[2] - bs->get_transform().elements[2];
            current_floor_velocity = bs->get_velocity_at_local_position(local_position);
        } else {
            // The floor body no longer has a state, so it cannot carry anything; its stale
            // velocity is dropped with it.
            current_floor_velocity = Vector2();
            on_floor_body = RID();
        }
    }

    // The results of the last slide end here. They have been used above, and from now on the hits
    // of this call fill them again.
    colliders.clear();
    on_floor = false;
    on_ceiling = false;
    on_wall = false;
    floor_normal = Vector2();
    floor_velocity = Vector2();

    if (current_floor_velocity != Vector2() && on_floor_body.is_valid()) {
        Collision floor_collision;
        Set<RID> exclude;
        // The platform itself is left out of the test, since the body rests on it and would
        // otherwise be stopped by it. At a floor velocity of (60, 0) and a step of 1/60 second the
        // body is carried by (1, 0).
        exclude.insert(on_floor_body);
        if (move_and_collide(current_floor_velocity * delta, p_infinite_inertia, floor_collision, true, false, false,
                             exclude)) {
            colliders.push_back(floor_collision);
            _set_collision_direction(floor_collision, up_direction, p_floor_max_angle);
        }
    }

    // Cleared only now, because the carrying step above needed the old floor body for its
    // exclusion. A floor hit in the slide loop sets it again.
    on_floor_body = RID();
    Vector2 motion = body_velocity * delta;
    // With p_stop_on_slope the first motion step cancels small sideways recovery, so a standing
    // body does not creep downhill. Later steps run with sliding on and keep it.
    bool sliding_enabled = !p_stop_on_slope;

    while (p_max_slides > 0) { // a limit of 0 or below runs no collide step
        Collision collision;
        bool found_collision = false;

        // Each round has two passes: the first moves the body, the second pushes it off what its
        // ray shapes touch. Both can record a collision, yet a round uses up only one slide.
        for (int i = 0; i < 2; ++i) {
            bool collided;
            if (i == 0) {
                collided = move_and_collide(motion, p_infinite_inertia, collision, true, false, !sliding_enabled);
                // No hit means the whole motion was made, so nothing is left for another round.
                if (!collided) {
                    motion = Vector2();
                }
            } else {
                // Ray shapes separate the body from what lies below them.
                Vector2 recover_motion;
                Physics2DServer::SeparationResult results[8];
                Transform2D gt = get_global_transform();
                const int hits = ps() ? ps()->body_test_ray_separation(get_rid(), gt, p_infinite_inertia,
                                                                       recover_motion, results, 8, margin)
                                      : 0;
                int deepest = -1;
                float deepest_depth = 0;
                // Of up to 8 ray hits only the deepest is reported. The comparison is strict, so
                // with depths 0.2, 0.5 and 0.5 the second one wins.
                for (int j = 0; j < hits; j++) {
                    if (deepest == -1 || results[j].collision_depth > deepest_depth) {
                        deepest = j;
                        deepest_depth = results[j].collision_depth;
                    }
                }
                // The push is applied even when no hit was returned; it is then whatever the
                // server wrote, or zero if there is no server.
                gt.elements[2] += recover_motion;
                set_global_transform(gt);
                collided = deepest != -1;
                if (collided) {
                    collision.collider = results[deepest].collider_id;
                    collision.collider_metadata = results[deepest].collider_metadata;
                    collision.collider_rid = results[deepest].collider_rid;
                    collision.collider_vel = results[deepest].collider_velocity;
                    collision.collision = results[deepest].collision_point;
                    collision.normal = results[deepest].collision_normal;
                    collision.local_shape = results[deepest].collision_local_shape;
                    collision.travel = Vector2(); // the separation travels none of the requested motion
                    collision.collider_shape = results[deepest].collider_shape;
                    // Passing on the unused motion lets the shared code below slide it along the
                    // ray's hit, just as after a normal collision.
                    collision.remainder = motion;
                }
            }
            if (i == 0) {
                sliding_enabled = true;
            }

            if (!collided) {
                continue;
            }
            found_collision = true;
            colliders.push_back(collision);
            _set_collision_direction(collision, up_direction, p_floor_max_angle);

            // True only when the velocity points straight against the up direction, as with pure
            // gravity: (0, 1) plus (0, -1) has length 0. A body that also walks sideways is not
            // held.
            if (p_stop_on_slope && on_floor && (double)(body_velocity_normal + up_direction).length() < 0.01) {
                Transform2D gt = get_global_transform();
                // Takes back the sideways part of the move and keeps the drop. With up (0, -1) a
                // travel of (0.5, 2) loses (0.5, 0), so the body still comes down by 2. A travel
                // within the margin is undone completely.
                if (collision.travel.length() > margin) {
                    gt.elements[2] -= collision.travel.slide(up_direction);
                } else {
                    gt.elements[2] -= collision.travel;
                }
                set_global_transform(gt);
                // The body rests on the slope, so this returns at once with no velocity; snapping
                // and the platform's velocity are skipped.
                return Vector2();
            }
            if (sliding_enabled || !on_floor) {
                // Removes the part that points into the surface. A remainder of (3, 4) on a normal
                // of (0, -1) becomes (3, 0), and the velocity is cut the same way, so speed into
                // the surface does not build up from frame to frame.
                motion = collision.remainder.slide(collision.normal);
                body_velocity = body_velocity.slide(collision.normal);
            } else {
                motion = collision.remainder;
            }
        }

        // Ends early once the motion is used up or blocked. Otherwise the rest is tried again
        // until the slide limit runs out.
        if (!found_collision || motion == Vector2()) {
            break;
        }
        --p_max_slides;
    }

    // Snapping is only for a body that stood on the floor before this call. One that was already
    // in the air is not pulled down, and a zero snap vector turns the step off.
    if (was_on_floor && p_snap != Vector2()) {
        if (on_floor) {
            return body_velocity;
        }
        Collision col;
        Transform2D gt = get_global_transform();
        // Only a test, because the hit must first prove to be a floor. The snap vector is a
        // distance and is not scaled by delta: (0, 32) searches up to 32 units below.
        if (move_and_collide(p_snap, p_infinite_inertia, col, false, true, false)) {
            bool apply = true;
            if (up_direction != Vector2()) {
                if ((double)angle_between(col.normal.normalized(), up_direction) <= (double)p_floor_max_angle + 0.01) {
                    on_floor = true;
                    floor_normal = col.normal;
                    on_floor_body = col.collider_rid;
                    floor_velocity = col.collider_vel;
                    // Dropping the sideways part keeps the snap from shifting the body along the
                    // slope: with up (0, -1) a travel of (0.5, 2) becomes (0, 2). A travel within
                    // the margin is dropped altogether.
                    if (p_stop_on_slope) {
                        // Snapped on a slope: keep only the part of the travel along the up direction.
                        col.travel = col.travel.length() > margin ? up_direction * up_direction.dot(col.travel)
                                                                  : Vector2();
                    }
                } else {
                    // The surface is too steep to be floor, so the body stays where it is and
                    // counts as having left the ground. Without an up direction this test is
                    // passed over and any hit is snapped to.
                    apply = false;
                }
            }
            if (apply) {
                gt.elements[2] += col.travel;
                set_global_transform(gt);
            }
        }
    }

    // A body still on the floor gets the platform's motion again at the next call through the
    // carrying step, so adding it to the returned velocity would count it twice.
    if (moving_platform_apply_velocity_on_leave == PLATFORM_VEL_ON_LEAVE_NEVER || on_floor) {
        return body_velocity;
    }
    // A negative dot product means the platform was sinking. That part is removed and the sideways
    // part kept: with up (0, -1) a platform velocity of (50, 30) leaves (50, 0).
    if (moving_platform_apply_velocity_on_leave == PLATFORM_VEL_ON_LEAVE_UPWARD_ONLY &&
        current_floor_velocity.dot(up_direction) < 0) {
        current_floor_velocity = current_floor_velocity.slide(up_direction);
    }
    // Hands the platform's velocity on to the body as it leaves, so a jump from a moving platform
    // keeps its momentum. Without a platform the added value is zero.
    return body_velocity + current_floor_velocity;
}

// The up direction must have unit length, since it is not normalised here. After a slide that met
// no floor the stored normal is zero, the dot product is 0 and the result is a right angle, so
// is_on_floor should be asked first.
float KinematicBody2D::get_floor_angle(const Vector2 &p_up_direction) const {
    ERR_FAIL_COND_V(p_up_direction == Vector2(), 0);
    return angle_between(floor_normal, p_up_direction);
}

// Returns a copy of a hit from the latest slide. The list is in order of occurrence, and a hit
// made while riding a platform comes first. An index outside the list gives an error and an empty
// Collision.
KinematicBody2D::Collision KinematicBody2D::get_slide_collision(int p_bounce) const {
    ERR_FAIL_INDEX_V(p_bounce, colliders.size(), Collision());
    return colliders[p_bounce];
}

Ref<KinematicCollision2D> KinematicBody2D::_get_slide_collision(int p_bounce) {
    ERR_FAIL_INDEX_V(p_bounce, colliders.size(), Ref<KinematicCollision2D>());
    // The wrapper list only grows, so the objects made for earlier slides can be reused by later
    // ones with fewer hits.
    if (p_bounce >= slide_colliders.size()) {
        (void)slide_colliders.resize(p_bounce + 1);
    }
    // Same rule as in _move: a wrapper that a script still holds is left alone and replaced by a
    // new one, so the script's copy keeps the data of its own slide.
    if (slide_colliders[p_bounce].is_null() || slide_colliders[p_bounce]->get_reference_count() > 1) {
        slide_colliders.write[p_bounce].instance();
        slide_colliders.write[p_bounce]->owner_id = get_instance_id();
    }
    slide_colliders.write[p_bounce]->collision = colliders[p_bounce];
    return slide_colliders[p_bounce];
}

// Returns null without an error when the last slide hit nothing, where asking for an index would
// report one.
Ref<KinematicCollision2D> KinematicBody2D::_get_last_slide_collision() {
    if (colliders.size() == 0) {
        return Ref<KinematicCollision2D>();
    }
    return _get_slide_collision(colliders.size() - 1);
}

// -- KinematicBody2D: sync to physics ---------------------------------------------------------------

void KinematicBody2D::set_sync_to_physics(bool p_enable) {
    if (sync_to_physics == p_enable) {
        return;
    }
    sync_to_physics = p_enable;
    if (ps()) {
        if (p_enable) {
            ps()->body_set_force_integration_callback(get_rid(), this, "_direct_state_changed");
        } else {
            ps()->body_set_force_integration_callback(get_rid(), nullptr, "");
        }
    }
    set_ignore_transform_changes(p_enable);
    set_notify_local_transform(p_enable);
}

void KinematicBody2D::_direct_state_changed(Object *p_state) {
    // The option may have been turned off while a report was still on its way; the node then keeps
    // its own transform.
    if (!sync_to_physics) {
        return;
    }
    Physics2DDirectBodyState *state = Object::cast_to<Physics2DDirectBodyState>(p_state);
    ERR_FAIL_COND_MSG(!state, "Method '_direct_state_changed' must receive a valid Physics2DDirectBodyState object as "
                              "argument");
    // Remembered so that _notification can put the node back here after the game moves it.
    last_valid_transform = state->get_transform();
    // The notification is off during the write; otherwise the node would take the server's own
    // transform for a move by the game and send it back.
    set_notify_local_transform(false);
    set_global_transform(last_valid_transform);
    set_notify_local_transform(true);
}

void KinematicBody2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            // Sets a valid place to return to before the first state report arrives. The slide
            // results are reset with it, since a floor from before the node left the tree says
            // nothing about its new surroundings.
            last_valid_transform = get_global_transform();
            on_floor_body = RID();
            on_floor = false;
            on_ceiling = false;
            on_wall = false;
            colliders.clear();
            floor_velocity = Vector2();
        } break;
        case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
            // Moved by a script or an animation: the server body follows at once, the node when
            // the server next reports the body's state.
            if (ps()) {
                // Must come before the node is put back below, because it reads the new place from
                // the node. If an animation moves a platform from x 100 to 110, the server body
                // gets 110, the node returns to 100, and the next report brings it to the server's
                // position.
                ps()->body_set_state(get_rid(), Physics2DServer::BODY_STATE_TRANSFORM, get_global_transform());
            }
            // Without this pause, putting the node back would raise the same notification again
            // from inside its own handler.
            set_notify_local_transform(false);
            set_global_transform(last_valid_transform);
            set_notify_local_transform(true);
        } break;
        default:
            break;
    }
}

void KinematicBody2D::_bind_methods() {
    // Scripts get _move under this name, which returns a collision object or null, instead of the
    // C++ method with its output parameter and extra switches. By default infinite inertia is on,
    // ray shapes are left out and the body really moves.
    ClassDB::bind_method("move_and_collide", &KinematicBody2D::_move, true, true, false);
    // The defaults are no up direction, no stop on slopes, 4 slides and a floor limit of pi / 4,
    // which is 45 degrees. With the zero up direction all hits count as walls, so is_on_floor
    // needs an explicit one.
    ClassDB::bind_method("move_and_slide", &KinematicBody2D::move_and_slide, Vector2(0, 0), false, 4,
                         0.785398163397448f, true);
    ClassDB::bind_method("move_and_slide_with_snap", &KinematicBody2D::move_and_slide_with_snap, Vector2(0, 0),
                         false, 4, 0.785398163397448f, true);
    ClassDB::bind_method("test_move", &KinematicBody2D::test_move, true);
    ClassDB::bind_method("is_on_floor", &KinematicBody2D::is_on_floor);
    ClassDB::bind_method("is_on_ceiling", &KinematicBody2D::is_on_ceiling);
    ClassDB::bind_method("is_on_wall", &KinematicBody2D::is_on_wall);
    ClassDB::bind_method("get_floor_normal", &KinematicBody2D::get_floor_normal);
    ClassDB::bind_method("get_floor_angle", &KinematicBody2D::get_floor_angle, Vector2(0, -1));
    ClassDB::bind_method("get_floor_velocity", &KinematicBody2D::get_floor_velocity);
    ClassDB::bind_method("set_safe_margin", &KinematicBody2D::set_safe_margin);
    ClassDB::bind_method("get_safe_margin", &KinematicBody2D::get_safe_margin);
    ClassDB::bind_method("set_moving_platform_apply_velocity_on_leave",
                         &KinematicBody2D::set_moving_platform_apply_velocity_on_leave);
    ClassDB::bind_method("get_moving_platform_apply_velocity_on_leave",
                         &KinematicBody2D::get_moving_platform_apply_velocity_on_leave);
    ClassDB::bind_method("get_slide_count", &KinematicBody2D::get_slide_count);
    // Bound to the variant that returns a reference-counted object; the plain Collision struct
    // serves C++ callers.
    ClassDB::bind_method("get_slide_collision", &KinematicBody2D::_get_slide_collision);
    ClassDB::bind_method("get_last_slide_collision", &KinematicBody2D::_get_last_slide_collision);
    ClassDB::bind_method("set_sync_to_physics", &KinematicBody2D::set_sync_to_physics);
    ClassDB::bind_method("is_sync_to_physics_enabled", &KinematicBody2D::is_sync_to_physics_enabled);
    ClassDB::bind_method("_direct_state_changed", &KinematicBody2D::_direct_state_changed);

    const StringName body_class = "KinematicBody2D";
    ClassDB::add_property(body_class,
                          PropertyInfo(Variant::REAL, "collision/safe_margin", PROPERTY_HINT_RANGE, "0.001,256,0.001"),
                          "set_safe_margin", "get_safe_margin");
    ClassDB::add_property(body_class, PropertyInfo(Variant::BOOL, "motion/sync_to_physics"), "set_sync_to_physics",
                          "is_sync_to_physics_enabled");
    ClassDB::add_property_group(body_class, "Moving Platform", "moving_platform");
    // The names in the hint have to follow the numeric order of the leave constants bound below.
    ClassDB::add_property(body_class,
                          PropertyInfo(Variant::INT, "moving_platform_apply_velocity_on_leave", PROPERTY_HINT_ENUM,
                                       "Always,Upward Only,Never"),
                          "set_moving_platform_apply_velocity_on_leave", "get_moving_platform_apply_velocity_on_leave");
    ClassDB::bind_integer_constant(body_class, StringName(), "PLATFORM_VEL_ON_LEAVE_ALWAYS",
                                   PLATFORM_VEL_ON_LEAVE_ALWAYS);
    ClassDB::bind_integer_constant(body_class, StringName(), "PLATFORM_VEL_ON_LEAVE_UPWARD_ONLY",
                                   PLATFORM_VEL_ON_LEAVE_UPWARD_ONLY);
    ClassDB::bind_integer_constant(body_class, StringName(), "PLATFORM_VEL_ON_LEAVE_NEVER",
                                   PLATFORM_VEL_ON_LEAVE_NEVER);
}

// -- KinematicCollision2D ---------------------------------------------------------------------------

float KinematicCollision2D::get_angle(const Vector2 &p_up_direction) const {
    ERR_FAIL_COND_V(p_up_direction == Vector2(), 0);
    return angle_between(collision.normal, p_up_direction);
}

// Goes from the shape index to the owner id and on to the object that supplied the shape. The body
// is found by its id, so a collision object that outlives its body returns null here.
Object *KinematicCollision2D::get_local_shape() const {
    KinematicBody2D *owner = Object::cast_to<KinematicBody2D>(ObjectDB::get_instance(owner_id));
    if (!owner) {
        return nullptr;
    }
    // The index was recorded at the time of the hit but is looked up in the body as it is now, so
    // ask before changing the body's shapes.
    const uint32_t ownerid = owner->shape_find_owner(collision.local_shape);
    return owner->shape_owner_get_owner(ownerid);
}

// An id of 0 means that no object was recorded. Otherwise the object is looked up anew on each
// call, so no stale pointer is held if the collider has been freed.
Object *KinematicCollision2D::get_collider() const {
    if (collision.collider) {
        return ObjectDB::get_instance(collision.collider);
    }
    return nullptr;
}

Object *KinematicCollision2D::get_collider_shape() const {
    Object *collider = get_collider();
    if (!collider) {
        return nullptr;
    }
    // Shape owners exist only on a CollisionObject2D, so a collider of another kind gives null
    // even though get_collider still returns it.
    CollisionObject2D *obj2d = Object::cast_to<CollisionObject2D>(collider);
    if (!obj2d) {
        return nullptr;
    }
    const uint32_t ownerid = obj2d->shape_find_owner(collision.collider_shape);
    return obj2d->shape_owner_get_owner(ownerid);
}

void KinematicCollision2D::_bind_methods() {
    ClassDB::bind_method("get_position", &KinematicCollision2D::get_position);
    ClassDB::bind_method("get_normal", &KinematicCollision2D::get_normal);
    ClassDB::bind_method("get_travel", &KinematicCollision2D::get_travel);
    ClassDB::bind_method("get_remainder", &KinematicCollision2D::get_remainder);
    // The default direction (0, -1) is up on the screen, where y grows downwards, so a flat floor
    // gives an angle of 0.
    ClassDB::bind_method("get_angle", &KinematicCollision2D::get_angle, Vector2(0, -1));
    ClassDB::bind_method("get_local_shape", &KinematicCollision2D::get_local_shape);
    ClassDB::bind_method("get_collider", &KinematicCollision2D::get_collider);
    ClassDB::bind_method("get_collider_id", &KinematicCollision2D::get_collider_id);
    ClassDB::bind_method("get_collider_rid", &KinematicCollision2D::get_collider_rid);
    ClassDB::bind_method("get_collider_shape", &KinematicCollision2D::get_collider_shape);
    ClassDB::bind_method("get_collider_shape_index", &KinematicCollision2D::get_collider_shape_index);
    ClassDB::bind_method("get_collider_velocity", &KinematicCollision2D::get_collider_velocity);
    ClassDB::bind_method("get_collider_metadata", &KinematicCollision2D::get_collider_metadata);

    const StringName collision_class = "KinematicCollision2D";
    // The properties have an empty setter name, which makes them read-only: a collision is a
    // record of what happened.
    ClassDB::add_property(collision_class, PropertyInfo(Variant::VECTOR2, "position"), "", "get_position");
    ClassDB::add_property(collision_class, PropertyInfo(Variant::VECTOR2, "normal"), "", "get_normal");
    ClassDB::add_property(collision_class, PropertyInfo(Variant::VECTOR2, "travel"), "", "get_travel");
    ClassDB::add_property(collision_class, PropertyInfo(Variant::VECTOR2, "remainder"), "", "get_remainder");
    ClassDB::add_property(collision_class, PropertyInfo(Variant::OBJECT, "local_shape"), "", "get_local_shape");
    ClassDB::add_property(collision_class, PropertyInfo(Variant::OBJECT, "collider"), "", "get_collider");
    ClassDB::add_property(collision_class, PropertyInfo(Variant::INT, "collider_id"), "", "get_collider_id");
    ClassDB::add_property(collision_class, PropertyInfo(Variant::_RID, "collider_rid"), "", "get_collider_rid");
    ClassDB::add_property(collision_class, PropertyInfo(Variant::OBJECT, "collider_shape"), "", "get_collider_shape");
    ClassDB::add_property(collision_class, PropertyInfo(Variant::INT, "collider_shape_index"), "",
                          "get_collider_shape_index");
    ClassDB::add_property(collision_class, PropertyInfo(Variant::VECTOR2, "collider_velocity"), "",
                          "get_collider_velocity");
    // The type is given as NIL together with the NIL_IS_VARIANT usage flag, because the metadata
    // can hold a value of any type.
    ClassDB::add_property(collision_class,
                          PropertyInfo(Variant::NIL, "collider_metadata", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NIL_IS_VARIANT),
                          "", "get_collider_metadata");
}
