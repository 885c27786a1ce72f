/*
 * Simulates wheels with rays instead of wheel colliders. Wheels join their body's
 * registered_wheels list on entering the tree, and each physics callback then takes the whole list
 * through fixed stages: pose, ray cast, suspension force, suspension impulse, friction, spin. The
 * stages hand results on mostly through fields of the wheel, so their order matters: friction, for
 * one, takes its grip limit from the suspension force computed before it. The step reads engine
 * force, brake and steering from the wheels, never from the body, whose setters copy the values
 * across.
 */
#include "scene/3d/vehicle_body.h"

#include "core/object/class_db.h"

// -- VehicleWheel ------------------------------------------------------------------------------------

void VehicleWheel::set_radius(float p_radius) {
    // The spin divides by the radius; NaN fails the test as well.
    ERR_FAIL_COND(!(p_radius > 0));
    wheel_radius = p_radius;
}

// The division runs in double and the result is narrowed to float, so a length read back can
// differ from the one set in its last digits. The ray cast reads the stored hundredths directly,
// times 0.01f, and allows that travel to either side of the rest length.
void VehicleWheel::set_suspension_travel(float p_length) {
    suspension_travel_hundredths = p_length / 0.01;
}

float VehicleWheel::get_suspension_travel() const {
    return suspension_travel_hundredths * 0.01;
}

Spatial *VehicleWheel::get_contact_body() const {
    if (contact_body_id == 0) {
        return nullptr;
    }
    return Object::cast_to<PhysicsBody>(ObjectDB::get_instance(contact_body_id));
}

String VehicleWheel::get_configuration_warning() const {
    String warning = Spatial::get_configuration_warning();
    if (Object::cast_to<VehicleBody>(get_parent())) {
        return warning;
    }
    if (!warning.empty()) {
        warning += "\n\n";
    }
    return warning; // the condition's own text is empty
}

// Keeps the body's wheel list in line with the tree. Under any other kind of parent both cases
// return early: the wheel joins no list, and since the step walks only that list, it is never
// posed, cast or spun.
void VehicleWheel::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            VehicleBody *body = Object::cast_to<VehicleBody>(get_parent());
            if (!body) {
                return;
            }
            vehicle = body;
            // push_back answers true on failure; the case is then left before the mounting is
            // captured, and the wheel stays out of the list.
            ERR_FAIL_COND(body->registered_wheels.push_back(this));
            // The transform has to be read here, before the first step, because _cast_wheel_ray
            // writes the simulated pose back into it. Moving the node afterwards does not move the
            // mounting. An unrotated wheel gets direction (0, -1, 0) and axle (1, 0, 0).
            const Transform local = get_transform();
            mount_point = local.origin;
            mount_direction = -local.basis.get_axis(1).normalized();
            mount_axle = local.basis.get_axis(0).normalized();
        } break;
        case NOTIFICATION_EXIT_TREE: {
            // Relies on the parent still being set during the exit notification. Removing an entry
            // shifts the later wheels down by one, so an index into the list is good only while no
            // wheel leaves.
            VehicleBody *body = Object::cast_to<VehicleBody>(get_parent());
            if (!body) {
                return;
            }
            const int index = body->registered_wheels.find(this);
            if (index >= 0) {
                body->registered_wheels.remove(index);
            }
            vehicle = nullptr;
        } break;
        default:
            break;
    }
}

// Scripts call the methods by the names bound here, and the properties below refer to their
// setters and getters by the same strings, so a renamed method has to be changed in both places.
void VehicleWheel::_bind_methods() {
    ClassDB::bind_method("set_radius", &VehicleWheel::set_radius);
    ClassDB::bind_method("get_radius", &VehicleWheel::get_radius);
    ClassDB::bind_method("set_suspension_rest_length", &VehicleWheel::set_suspension_rest_length);
    ClassDB::bind_method("get_suspension_rest_length", &VehicleWheel::get_suspension_rest_length);
    ClassDB::bind_method("set_suspension_travel", &VehicleWheel::set_suspension_travel);
    ClassDB::bind_method("get_suspension_travel", &VehicleWheel::get_suspension_travel);
    ClassDB::bind_method("set_suspension_stiffness", &VehicleWheel::set_suspension_stiffness);
    ClassDB::bind_method("get_suspension_stiffness", &VehicleWheel::get_suspension_stiffness);
    ClassDB::bind_method("set_suspension_max_force", &VehicleWheel::set_suspension_max_force);
    ClassDB::bind_method("get_suspension_max_force", &VehicleWheel::get_suspension_max_force);
    ClassDB::bind_method("set_damping_compression", &VehicleWheel::set_damping_compression);
    ClassDB::bind_method("get_damping_compression", &VehicleWheel::get_damping_compression);
    ClassDB::bind_method("set_damping_relaxation", &VehicleWheel::set_damping_relaxation);
    ClassDB::bind_method("get_damping_relaxation", &VehicleWheel::get_damping_relaxation);
    ClassDB::bind_method("set_use_as_traction", &VehicleWheel::set_use_as_traction);
    ClassDB::bind_method("is_used_as_traction", &VehicleWheel::is_used_as_traction);
    ClassDB::bind_method("set_use_as_steering", &VehicleWheel::set_use_as_steering);
    ClassDB::bind_method("is_used_as_steering", &VehicleWheel::is_used_as_steering);
    ClassDB::bind_method("set_friction_slip", &VehicleWheel::set_friction_slip);
    ClassDB::bind_method("get_friction_slip", &VehicleWheel::get_friction_slip);
    ClassDB::bind_method("is_in_contact", &VehicleWheel::is_in_contact);
    ClassDB::bind_method("get_contact_body", &VehicleWheel::get_contact_body);
    ClassDB::bind_method("set_roll_influence", &VehicleWheel::set_roll_influence);
    ClassDB::bind_method("get_roll_influence", &VehicleWheel::get_roll_influence);
    ClassDB::bind_method("get_skidinfo", &VehicleWheel::get_skidinfo);
    ClassDB::bind_method("get_rpm", &VehicleWheel::get_rpm);
    ClassDB::bind_method("set_engine_force", &VehicleWheel::set_engine_force);
    ClassDB::bind_method("get_engine_force", &VehicleWheel::get_engine_force);
    ClassDB::bind_method("set_brake", &VehicleWheel::set_brake);
    ClassDB::bind_method("get_brake", &VehicleWheel::get_brake);
    ClassDB::bind_method("set_steering", &VehicleWheel::set_steering);
    ClassDB::bind_method("get_steering", &VehicleWheel::get_steering);

    const StringName wheel = "VehicleWheel";
    // A group takes in the properties added after it, up to the next group, so the order of these
    // calls decides how the inspector arranges them.
    ClassDB::add_property_group(wheel, "Per-Wheel Motion", "");
    // The range is only a hint for the inspector: set_engine_force stores whatever a script
    // passes, without clamping.
    ClassDB::add_property(wheel,
                          PropertyInfo(Variant::REAL, "engine_force", PROPERTY_HINT_RANGE,
                                       "-1024,1024.0,0.01,or_greater"),
                          "set_engine_force", "get_engine_force");
    ClassDB::add_property(wheel, PropertyInfo(Variant::REAL, "brake", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"),
                          "set_brake", "get_brake");
    ClassDB::add_property(wheel, PropertyInfo(Variant::REAL, "steering", PROPERTY_HINT_RANGE, "-180,180.0,0.01"),
                          "set_steering", "get_steering");
    ClassDB::add_property_group(wheel, "VehicleBody Motion", "");
    ClassDB::add_property(wheel, PropertyInfo(Variant::BOOL, "use_as_traction"), "set_use_as_traction",
                          "is_used_as_traction");
    ClassDB::add_property(wheel, PropertyInfo(Variant::BOOL, "use_as_steering"), "set_use_as_steering",
                          "is_used_as_steering");
    ClassDB::add_property_group(wheel, "Wheel", "wheel_");
    ClassDB::add_property(wheel, PropertyInfo(Variant::REAL, "wheel_roll_influence"), "set_roll_influence",
                          "get_roll_influence");
    ClassDB::add_property(wheel, PropertyInfo(Variant::REAL, "wheel_radius"), "set_radius", "get_radius");
    // The property carries the group's wheel_ prefix, while its methods and its field are named
    // after the suspension.
    ClassDB::add_property(wheel, PropertyInfo(Variant::REAL, "wheel_rest_length"), "set_suspension_rest_length",
                          "get_suspension_rest_length");
    ClassDB::add_property(wheel, PropertyInfo(Variant::REAL, "wheel_friction_slip"), "set_friction_slip",
                          "get_friction_slip");
    ClassDB::add_property_group(wheel, "Suspension", "suspension_");
    ClassDB::add_property(wheel, PropertyInfo(Variant::REAL, "suspension_travel"), "set_suspension_travel",
                          "get_suspension_travel");
    ClassDB::add_property(wheel, PropertyInfo(Variant::REAL, "suspension_stiffness"), "set_suspension_stiffness",
                          "get_suspension_stiffness");
    ClassDB::add_property(wheel, PropertyInfo(Variant::REAL, "suspension_max_force"), "set_suspension_max_force",
                          "get_suspension_max_force");
    ClassDB::add_property_group(wheel, "Damping", "damping_");
    ClassDB::add_property(wheel, PropertyInfo(Variant::REAL, "damping_compression"), "set_damping_compression",
                          "get_damping_compression");
    ClassDB::add_property(wheel, PropertyInfo(Variant::REAL, "damping_relaxation"), "set_damping_relaxation",
                          "get_damping_relaxation");
}

// -- VehicleBody -------------------------------------------------------------------------------------

namespace {

// x / |x|, or zero for a zero vector (degenerate mountings are absorbed, not reported).
Vector3 normalized_or_zero(const Vector3 &p_vector) {
    // Only an exact zero is caught, which is enough to avoid dividing by zero. An impulse along
    // the zero vector returned then comes out as zero too, so a degenerate wheel pushes nothing in
    // that direction.
    const float length_squared = p_vector.length_squared();
    if (length_squared == 0) {
        return Vector3();
    }
    return p_vector / Math::sqrt(length_squared);
}

// Velocity of the chassis at the world point p_point, as the state holds it now.
Vector3 chassis_velocity_at(PhysicsDirectBodyState *p_state, const Vector3 &p_point) {
    // The turning part is the cross product of angular velocity and offset from the origin.
    // Turning at 1 radian per second about +Y, a point one unit along +X moves at (0, 0, -1) on
    // top of the linear velocity.
    return p_state->get_linear_velocity() +
           p_state->get_angular_velocity().cross(p_point - p_state->get_transform().origin);
}

// Velocity of the ground body at p_point; zero without one.
Vector3 ground_velocity_at(const PhysicsBody *p_body, const Vector3 &p_point) {
    // A hit object that is not a PhysicsBody arrives here as null and so counts as standing still.
    if (!p_body) {
        return Vector3();
    }
    return p_body->get_linear_velocity() +
           p_body->get_angular_velocity().cross(p_point - p_body->get_global_transform().origin);
}

} // namespace

VehicleBody::VehicleBody() {
    // A ray starts one radius behind the connection point, which can lie inside the chassis's own
    // shapes. Without this exclusion a wheel could find its own vehicle as ground.
    excluded_rids.insert(get_rid());
    // The suspension force is multiplied by the mass, so a heavier body settles at the same height
    // with the same stiffness, as long as suspension_max_force is not reached.
    set_mass(40);
}

// The value is copied at the moment of the call. A wheel that registers or gets its traction flag
// later keeps its own engine force until the next call, and one whose flag is cleared keeps the
// last force it was given.
void VehicleBody::set_engine_force(float p_engine_force) {
    engine_force = p_engine_force;
    for (int i = 0; i < registered_wheels.size(); i++) {
        VehicleWheel *wheel = registered_wheels[i];
        if (wheel->use_as_traction) {
            wheel->engine_force = p_engine_force;
        }
    }
}

// No flag filters this one, so a brake value set on a single wheel is lost whenever the body's
// brake is set.
void VehicleBody::set_brake(float p_brake) {
    brake = p_brake;
    for (int i = 0; i < registered_wheels.size(); i++) {
        registered_wheels[i]->brake = p_brake;
    }
}

// Works as set_engine_force does, selected by use_as_steering: clearing the flag does not
// straighten a wheel that is already turned.
void VehicleBody::set_steering(float p_steering) {
    steering = p_steering;
    for (int i = 0; i < registered_wheels.size(); i++) {
        VehicleWheel *wheel = registered_wheels[i];
        if (wheel->use_as_steering) {
            wheel->steering = p_steering;
        }
    }
}

// Brings the captured mounting into world space for the current chassis transform. It also clears
// in_contact, so a wheel counts as airborne until the ray reports a hit. Directions are normalized
// again because a scaled chassis basis would otherwise stretch the ray and the suspension offset.
void VehicleBody::_update_wheel_mounting(VehicleWheel *p_wheel, PhysicsDirectBodyState *p_state) {
    p_wheel->in_contact = false;
    const Transform chassis = p_state->get_transform();
    p_wheel->mount_point_world = chassis.xform(p_wheel->mount_point);
    p_wheel->mount_direction_world = normalized_or_zero(chassis.basis.xform(p_wheel->mount_direction));
    p_wheel->mount_axle_world = normalized_or_zero(chassis.basis.xform(p_wheel->mount_axle));
}

// Builds the wheel's world pose before the new ray is cast, so suspension_length still holds the
// previous step's value, or 0 on the first step, which puts the wheel at its connection point.
// Friction later reads the steered axle from this pose.
void VehicleBody::_pose_wheel(VehicleWheel *p_wheel, PhysicsDirectBodyState *p_state) {
    _update_wheel_mounting(p_wheel, p_state);
    const Vector3 up = -p_wheel->mount_direction_world;
    const Vector3 right = p_wheel->mount_axle_world;
    const Vector3 forward = normalized_or_zero(up.cross(right));
    const Basis steering_turn(up, p_wheel->steering);
    const Basis spin_turn(right, p_wheel->spin_angle);
    const Basis frame(right.x, up.x, forward.x, right.y, up.y, forward.y, right.z, up.z, forward.z);
    // The rightmost turn acts first: the frame is spun about the unsteered axle and the result is
    // then steered about the suspension axis. Spinning about the axle leaves the axle in place, so
    // column 0 shows the steering alone, which _apply_friction relies on.
    p_wheel->simulated_transform.basis = steering_turn * spin_turn * frame;
    p_wheel->simulated_transform.origin =
            p_wheel->mount_point_world + p_wheel->mount_direction_world * p_wheel->suspension_length;
}

// Finds the ground under one wheel and fills in the contact fields that the suspension, friction
// and spin stages read. The returned pointer serves this step only; what outlasts the step is the
// id in contact_body_id.
PhysicsBody *VehicleBody::_cast_wheel_ray(VehicleWheel *p_wheel, PhysicsDirectBodyState *p_state) {
    _update_wheel_mounting(p_wheel, p_state);
    // Reaches from the connection point to the bottom of a wheel hanging at rest length: 0.15 +
    // 0.5 = 0.65 with the defaults. The ray itself is one radius longer, 1.15.
    const float ray_length = p_wheel->suspension_rest_length + p_wheel->wheel_radius;
    const Vector3 target = p_wheel->mount_point_world + p_wheel->mount_direction_world * ray_length;
    // The ray starts one radius back from the connection point.
    const Vector3 source = p_wheel->mount_point_world - p_wheel->mount_direction_world * p_wheel->wheel_radius;
    // Set before the cast so that a miss leaves the end point as contact point and no body from an
    // earlier step.
    p_wheel->contact_point = target;
    p_wheel->contact_body_id = 0;
    PhysicsBody *ground = nullptr;

    PhysicsDirectSpaceState *space_state = p_state->get_space_state();
    PhysicsDirectSpaceState::RayResult result;
    // Without a space state the cast counts as a miss. The chassis's own collision mask decides
    // what its wheels can stand on.
    const bool hit = space_state && space_state->intersect_ray(source, target, result, excluded_rids,
                                                               get_collision_mask(), true, false, false);
    if (hit) {
        // Runs from 0 at the ray's start to 1 at its end. With the default 0.65 and 1.15, ground
        // at the very end gives 0.65 - 0.5 = 0.15, the rest length; ground 1.0 along the ray gives
        // 0.87 * 0.65 - 0.5, about 0.065.
        const float fraction = (result.position - source).length() / (target - source).length();
        p_wheel->contact_normal = result.normal;
        p_wheel->in_contact = true;
        // Contact is already recorded, so a wheel on a collider that is not a PhysicsBody still
        // carries load and grips; ground just stays null.
        if (result.collider) {
            ground = Object::cast_to<PhysicsBody>(result.collider);
            if (ground) {
                p_wheel->contact_body_id = ground->get_instance_id();
            }
        }
        // The fraction of the lengthened ray is scaled by ray_length, not by the ray's own length.
        p_wheel->suspension_length = fraction * ray_length - p_wheel->wheel_radius;
        // Limits the length to rest plus or minus travel. With a rest length of 0.15 and a travel
        // of 0.05, a measured 0.065 is raised to 0.10, so the spring sees 0.05 of compression
        // instead of 0.085. The default travel of 5 gives -4.85 to 5.15, wider than the ray can
        // produce with the default sizes.
        const float travel = p_wheel->suspension_travel_hundredths * 0.01f;
        const float min_length = p_wheel->suspension_rest_length - travel;
        const float max_length = p_wheel->suspension_rest_length + travel;
        if (min_length > p_wheel->suspension_length) {
            p_wheel->suspension_length = min_length;
        }
        if (p_wheel->suspension_length > max_length) {
            p_wheel->suspension_length = max_length;
        }
        p_wheel->contact_point = result.position;

        // Both are unit vectors, so this is -1 for ground squarely facing the suspension and nears
        // 0 as the ground turns parallel to it. The projected velocity is negative while the
        // chassis moves into the ground.
        const float denominator = p_wheel->contact_normal.dot(p_wheel->mount_direction_world);
        const float projected = p_wheel->contact_normal.dot(chassis_velocity_at(p_state, p_wheel->contact_point));
        if (denominator >= -0.1f) {
            // Ground nearly parallel to the suspension: a fixed factor and no damping velocity.
            p_wheel->suspension_speed = 0;
            p_wheel->ground_alignment_factor = 10;
        } else {
            // Converts motion along the normal into motion along the suspension. A dot product of
            // -0.5 gives a factor of 2; at -0.1 the factor reaches 10, so it meets the fixed value
            // of the other branch without a jump.
            const float inverse = -1 / denominator;
            p_wheel->suspension_speed = projected * inverse;
            p_wheel->ground_alignment_factor = inverse;
        }
    } else {
        p_wheel->in_contact = false;
        // A wheel without ground hangs at rest length, which gives no spring force and lets the
        // next pose show it fully extended.
        p_wheel->suspension_length = p_wheel->suspension_rest_length;
        p_wheel->suspension_speed = 0;
        p_wheel->ground_alignment_factor = 1;
        p_wheel->contact_normal = -p_wheel->mount_direction_world;
    }

    // The node shows the pose of stage 4, with the previous step's suspension length.
    p_wheel->set_transform(p_state->get_transform().inverse() * p_wheel->simulated_transform);
    return ground;
}

// Damps sideways sliding instead of stopping it in one step: the impulse removes only a share of
// the relative velocity. Both masses enter as if the bodies met without turning. With mass 40,
// still ground, a damping of 1/6 and a side velocity of 3 it answers -20.
float VehicleBody::_side_impulse(PhysicsDirectBodyState *p_state, const PhysicsBody *p_ground, const Vector3 &p_point,
                                 const Vector3 &p_direction, float p_roll_influence, float p_step) const {
    if (p_direction.length_squared() > 1.1f) {
        return 0;
    }
    const float relative_velocity =
            p_direction.dot(chassis_velocity_at(p_state, p_point) - ground_velocity_at(p_ground, p_point));
    float damping = 0.2f;
    // The share is the smaller of 0.2 and step / roll influence. At 1/60 second and the default
    // influence of 0.1 it is about 0.167. The test for a positive influence keeps zero from being
    // a divisor.
    if (p_roll_influence > 0 && p_step / p_roll_influence <= 0.2f) {
        damping = p_step / p_roll_influence;
    }
    // An inverse mass of 0 stands for ground that cannot be moved, which leaves the body's own
    // mass as the result.
    const double ground_inverse_mass = p_ground ? p_ground->get_inverse_mass() : 0.0;
    const float mass_term = float(1.0 / (1.0 / double(get_mass()) + ground_inverse_mass));
    return mass_term * (-damping * relative_velocity);
}

// Works out the impulse that would bring the contact point to rest relative to the ground along
// p_direction, then limits it. A limit of 0, an unbraked wheel, gives 0. Unlike in _side_impulse,
// the ground contributes its velocity but not its mass.
float VehicleBody::_rolling_impulse(PhysicsDirectBodyState *p_state, const PhysicsBody *p_ground,
                                    const Vector3 &p_point, const Vector3 &p_direction, float p_max_impulse) const {
    const Vector3 r0 = p_point - p_state->get_transform().origin;
    const Vector3 c0 = r0.cross(p_direction);
    // The share of the response that comes from turning: how fast the point would move through
    // rotation for a unit impulse along p_direction. It vanishes when the impulse line passes
    // through the body's origin.
    const Vector3 w = p_state->get_inverse_inertia_tensor().transposed().xform(c0).cross(r0);
    const float jacobian_inverse = 1 / (p_direction.dot(w) + p_state->get_inverse_mass());
    const float relative_velocity =
            p_direction.dot(chassis_velocity_at(p_state, p_point) - ground_velocity_at(p_ground, p_point));
    // With no turning share and an inverse mass of 1/40 the factor is 40, so a relative velocity
    // of 2 asks for -80; a brake limit of 30 then allows only -30.
    const float impulse = -relative_velocity * jacobian_inverse;
    if (impulse < -p_max_impulse) {
        return -p_max_impulse;
    }
    return MIN(p_max_impulse, impulse);
}

// Runs each stage over all wheels before the next begins, so every ray and suspension force is
// worked out before the first impulse of the step is applied.
void VehicleBody::_vehicle_step(PhysicsDirectBodyState *p_state) {
    const float step = p_state->get_step();

    for (int i = 0; i < registered_wheels.size(); i++) {
        _pose_wheel(registered_wheels[i], p_state);
    }

    // The ground of each wheel for this step; a hit object is alive until the step returns (no
    // script runs here).
    LocalVector<PhysicsBody *> grounds;
    // Parallel to registered_wheels by index, which _apply_friction depends on, so the wheel list
    // must keep its order throughout the step.
    grounds.resize(registered_wheels.size());
    for (int i = 0; i < registered_wheels.size(); i++) {
        grounds[i] = _cast_wheel_ray(registered_wheels[i], p_state);
    }

    const float mass = get_mass();
    for (int i = 0; i < registered_wheels.size(); i++) {
        VehicleWheel *wheel = registered_wheels[i];
        if (!wheel->in_contact) {
            wheel->suspension_force = 0;
            continue;
        }
        // Spring force per unit of mass, then damping against the movement, then the mass. With
        // length 0.05, rest 0.15, stiffness 5.88, factor 1, speed -0.5 and compression damping
        // 0.83 this is (0.588 + 0.415) * 40, about 40.1.
        float force = (wheel->suspension_rest_length - wheel->suspension_length) * wheel->suspension_stiffness *
                      wheel->ground_alignment_factor;
        const float damping = wheel->suspension_speed < 0 ? wheel->damping_compression : wheel->damping_relaxation;
        force = (force - damping * wheel->suspension_speed) * mass;
        // A wheel extending quickly can make damping outweigh the spring. The suspension only
        // pushes, so such a result becomes 0 instead of pulling the vehicle to the ground.
        wheel->suspension_force = force < 0 ? 0 : force;
    }

    for (int i = 0; i < registered_wheels.size(); i++) {
        VehicleWheel *wheel = registered_wheels[i];
        // Wheels in the air pass through as well, with the force of 0 set above. The impulse acts
        // along the ground's normal, not the suspension's direction, and its offset is relative to
        // the body's origin.
        const float force = MIN(wheel->suspension_max_force, wheel->suspension_force);
        p_state->apply_impulse(wheel->contact_point - p_state->get_transform().origin,
                               wheel->contact_normal * force * step);
    }

    _apply_friction(p_state, grounds, step);

    for (int i = 0; i < registered_wheels.size(); i++) {
        VehicleWheel *wheel = registered_wheels[i];
        if (wheel->in_contact) {
            // The chassis's forward axis, flattened into the contact plane, so steering does not
            // enter the spin. At 10 units per second, a step of 1/60 and a radius of 0.5 the wheel
            // turns 1/3 radian, which is about 191 rpm.
            Vector3 forward = p_state->get_transform().basis.get_axis(2);
            forward -= wheel->contact_normal * forward.dot(wheel->contact_normal);
            wheel->spin_delta =
                    forward.dot(chassis_velocity_at(p_state, wheel->mount_point_world)) * step / wheel->wheel_radius;
        }
        // In the air spin_delta still holds the last contact's value, reduced by 1 % each step
        // below, so the wheel coasts to a stop. On the ground it is computed afresh.
        wheel->spin_angle += wheel->spin_delta;
        // A step of no time has no rate to report.
        wheel->rpm = step > 0 ? float((wheel->spin_delta / step * 60) / 6.283185307179586) : 0.0f;
        wheel->spin_delta *= 0.99f;
    }
}

// Works in separate passes: directions and side impulses, rolling impulses and grip limits,
// scaling of sliding wheels, application. No impulse is applied until all are known, so one
// wheel's friction does not alter the velocities another is computed from.
void VehicleBody::_apply_friction(PhysicsDirectBodyState *p_state, const LocalVector<PhysicsBody *> &p_grounds,
                                  float p_step) {
    const int wheel_count = registered_wheels.size();
    // A failed resize leaves the step without friction, although the suspension impulses have
    // already been applied.
    ERR_FAIL_COND(drive_dirs.resize(wheel_count) != OK);
    ERR_FAIL_COND(lateral_dirs.resize(wheel_count) != OK);
    ERR_FAIL_COND(drive_impulses.resize(wheel_count) != OK);
    ERR_FAIL_COND(lateral_impulses.resize(wheel_count) != OK);
    for (int i = 0; i < wheel_count; i++) {
        // Resizing keeps values of the previous step. Zeroing both impulses is what keeps airborne
        // wheels inert, since their direction entries are not refreshed and are only used with a
        // nonzero impulse.
        lateral_impulses.write[i] = 0;
        drive_impulses.write[i] = 0;
    }

    for (int i = 0; i < registered_wheels.size(); i++) {
        VehicleWheel *wheel = registered_wheels[i];
        if (!wheel->in_contact) {
            continue;
        }
        const Vector3 normal = wheel->contact_normal;
        // The steered axle, with its part along the normal removed so that side friction acts
        // within the contact plane.
        Vector3 lateral = wheel->simulated_transform.basis.get_axis(0);
        lateral = normalized_or_zero(lateral - normal * lateral.dot(normal));
        lateral_dirs.write[i] = lateral;
        drive_dirs.write[i] = normalized_or_zero(normal.cross(lateral));
        lateral_impulses.write[i] =
                _side_impulse(p_state, p_grounds[i], wheel->contact_point, lateral, wheel->roll_influence, p_step);
    }

    bool sliding = false;
    for (int i = 0; i < registered_wheels.size(); i++) {
        VehicleWheel *wheel = registered_wheels[i];
        // An engine force other than 0 takes the place of the brake: such a wheel ignores its
        // brake value. The minus sign is needed because the drive direction points backwards:
        // normal +Y crossed with lateral +X gives -Z, and the vehicle's forward is +Z.
        float rolling = 0;
        if (wheel->in_contact) {
            if (wheel->engine_force != 0) {
                rolling = -wheel->engine_force * p_step;
            } else {
                // A wheel that neither drives nor brakes gets no forward impulse.
                rolling = _rolling_impulse(p_state, p_grounds[i], wheel->contact_point, drive_dirs[i], wheel->brake);
            }
        }
        drive_impulses.write[i] = 0;
        wheel->skid_info = 1;
        if (!wheel->in_contact) {
            continue;
        }
        // The force before the max-force cap.
        const float max_impulse = wheel->suspension_force * p_step * wheel->friction_slip;
        drive_impulses.write[i] = rolling;
        // Forward impulse weighs half as much as side impulse against the grip limit. Rolling 100
        // and lateral 120 combine to sqrt(50 * 50 + 120 * 120) = 130; with a limit of 65 skid_info
        // becomes 0.5.
        const float x = rolling * 0.5f;
        const float y = lateral_impulses[i];
        const float impulse_squared = x * x + y * y;
        if (impulse_squared > max_impulse * max_impulse) {
            sliding = true;
            wheel->skid_info *= max_impulse / Math::sqrt(impulse_squared);
        }
    }

    if (sliding) {
        for (int i = 0; i < registered_wheels.size(); i++) {
            VehicleWheel *wheel = registered_wheels[i];
            // Both impulses shrink by the same factor, so the direction of the combined push is
            // kept. A wheel without side impulse keeps its full drive impulse.
            if (lateral_impulses[i] != 0 && wheel->skid_info < 1) {
                drive_impulses.write[i] *= wheel->skid_info;
                lateral_impulses.write[i] *= wheel->skid_info;
            }
        }
    }

    for (int i = 0; i < registered_wheels.size(); i++) {
        VehicleWheel *wheel = registered_wheels[i];
        Vector3 relative = wheel->contact_point - p_state->get_transform().origin;
        if (drive_impulses[i] != 0) {
            p_state->apply_impulse(relative, drive_dirs[i] * drive_impulses[i]);
        }
        if (lateral_impulses[i] != 0) {
            // Moved towards the body's origin along its up axis: less roll from cornering.
            const Vector3 up = p_state->get_transform().basis.get_axis(1);
            // Removes the share 1 - roll_influence of the height offset. A contact point 0.5 below
            // the origin with an influence of 0.1 is treated as 0.05 below, which shortens the
            // lever that would roll the chassis.
            relative -= up * (up.dot(relative) * (1 - wheel->roll_influence));
            p_state->apply_impulse(relative, lateral_dirs[i] * lateral_impulses[i]);
        }
    }
}

// The id is taken before the base call because the object may no longer exist afterwards, and
// reading a member then would touch freed memory.
void VehicleBody::_direct_state_changed(Object *p_state) {
    const ObjectID self_id = get_instance_id();
    RigidBody::_direct_state_changed(p_state);
    // The rigid body's part runs the script's _integrate_forces and the contact signals, which
    // may free this body.
    if (!ObjectDB::get_instance(self_id)) {
        return;
    }
    PhysicsDirectBodyState *state = Object::cast_to<PhysicsDirectBodyState>(p_state);
    ERR_FAIL_COND_MSG(!state, "Method '_direct_state_changed' must receive a valid PhysicsDirectBodyState object as "
                              "argument");
    // Checked after the base call, since a script run by it can add or remove wheels.
    if (registered_wheels.empty()) {
        return;
    }
    _vehicle_step(state);
}

// The property names match those of VehicleWheel, but setting one here writes to several wheels at
// once.
void VehicleBody::_bind_methods() {
    ClassDB::bind_method("set_engine_force", &VehicleBody::set_engine_force);
    ClassDB::bind_method("get_engine_force", &VehicleBody::get_engine_force);
    ClassDB::bind_method("set_brake", &VehicleBody::set_brake);
    ClassDB::bind_method("get_brake", &VehicleBody::get_brake);
    ClassDB::bind_method("set_steering", &VehicleBody::set_steering);
    ClassDB::bind_method("get_steering", &VehicleBody::get_steering);

    const StringName vehicle = "VehicleBody";
    ClassDB::add_property_group(vehicle, "Motion", "");
    ClassDB::add_property(vehicle,
                          PropertyInfo(Variant::REAL, "engine_force", PROPERTY_HINT_RANGE,
                                       "-1024,1024.0,0.01,or_greater"),
                          "set_engine_force", "get_engine_force");
    ClassDB::add_property(vehicle, PropertyInfo(Variant::REAL, "brake", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"),
                          "set_brake", "get_brake");
    ClassDB::add_property(vehicle, PropertyInfo(Variant::REAL, "steering", PROPERTY_HINT_RANGE, "-180,180.0,0.01"),
                          "set_steering", "get_steering");
}
