#ifndef VEXEL_VEHICLE_BODY_H
#define VEXEL_VEHICLE_BODY_H

// A wheeled vehicle over ray-cast wheels:
//  - VehicleBody: a RigidBody whose force-integration callback, after the rigid body's own part,
//    casts one ray per registered wheel along its suspension, turns the hits into suspension,
//    side-friction, engine and brake impulses applied to this body only (the ground only lends
//    its velocity and mass), then poses and spins the wheel nodes. Its three motion controls are
//    copied onto the wheels (engine force onto traction wheels, steering onto steering wheels,
//    brake onto all).
//  - VehicleWheel: a Spatial child of a VehicleBody that declares one wheel. It registers with
//    the body when it enters the tree as the body's child, capturing its mounting (connection
//    point, suspension direction = its local -Y, axle = its local X) from its local transform of
//    that moment, and unregisters when it leaves. The step then overwrites its local transform.
//
// The vehicle's forward is the body's +Z: a positive engine force drives along it.
// Main thread only; the wheel list must not change while the step runs.

#include "core/templates/local_vector.h"
#include "core/templates/set.h"
#include "core/templates/vector.h"
#include "scene/3d/physics_body.h"

class VehicleBody;

class VehicleWheel : public Spatial {
    VXCLASS(VehicleWheel, Spatial);
    friend class VehicleBody;

    Transform simulated_transform; // world pose of the last step

    bool use_as_traction = false; // takes the body's engine force
    bool use_as_steering = false; // takes the body's steering

    // Mounting, in the body's local frame, captured when the wheel registers.
    Vector3 mount_point;
    Vector3 mount_direction; // the suspension extends along it; unit or zero
    Vector3 mount_axle;      // unit or zero

    float suspension_rest_length = 0.15f;
    float suspension_travel_hundredths = 500; // hundredths of a length unit: 5 units
    float wheel_radius = 0.5f;                // above 0: the spin divides by it
    float suspension_stiffness = 5.88f;       // per unit of mass
    float damping_compression = 0.83f;
    float damping_relaxation = 0.88f;
    float friction_slip = 10.5f;
    float suspension_max_force = 6000;

    VehicleBody *vehicle = nullptr; // the body registered with; not owned; null when unregistered

    float steering = 0;   // radians
    float spin_angle = 0; // radians, accumulated
    float spin_delta = 0; // radians of the last step, decaying 1 % a step without contact
    float rpm = 0;        // of the last step; 0 for a step of no time
    float roll_influence = 0.1f; // 1: side impulse at the contact point, 0: level with the origin
    float engine_force = 0;
    float brake = 0; // limit of the brake impulse per step

    // State of the last step.
    float ground_alignment_factor = 1; // 1 / how far the ground faces the suspension, clipped at 10
    float suspension_speed = 0;        // negative while compressing
    float suspension_force = 0;        // before the max-force cap
    float skid_info = 0;               // 1 while gripping; below 1 the share friction allows
    Vector3 contact_normal;            // -mount_direction_world without a hit
    Vector3 contact_point;             // the ray's end point without a hit
    float suspension_length = 0;
    Vector3 mount_point_world;
    Vector3 mount_direction_world;
    Vector3 mount_axle_world;
    bool in_contact = false;
    // The PhysicsBody hit by the last step, held by id so that a body freed since is never
    // handed out; 0 for none or a hit object that is not a PhysicsBody.
    ObjectID contact_body_id = 0;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    String get_configuration_warning() const override;

    // Above 0 (the spin divides by it); others are reported and change nothing.
    void set_radius(float p_radius);
    float get_radius() const { return wheel_radius; }
    void set_suspension_rest_length(float p_length) { suspension_rest_length = p_length; }
    float get_suspension_rest_length() const { return suspension_rest_length; }
    // Stored in hundredths: set(0.2) keeps 20, get() answers 0.2.
    void set_suspension_travel(float p_length);
    float get_suspension_travel() const;
    void set_suspension_stiffness(float p_value) { suspension_stiffness = p_value; }
    float get_suspension_stiffness() const { return suspension_stiffness; }
    void set_suspension_max_force(float p_value) { suspension_max_force = p_value; }
    float get_suspension_max_force() const { return suspension_max_force; }
    void set_damping_compression(float p_value) { damping_compression = p_value; }
    float get_damping_compression() const { return damping_compression; }
    void set_damping_relaxation(float p_value) { damping_relaxation = p_value; }
    float get_damping_relaxation() const { return damping_relaxation; }
    // The flags only select which wheels the body's setters update.
    void set_use_as_traction(bool p_enable) { use_as_traction = p_enable; }
    bool is_used_as_traction() const { return use_as_traction; }
    void set_use_as_steering(bool p_enabled) { use_as_steering = p_enabled; }
    bool is_used_as_steering() const { return use_as_steering; }
    void set_friction_slip(float p_value) { friction_slip = p_value; }
    float get_friction_slip() const { return friction_slip; }

    bool is_in_contact() const { return in_contact; }
    // Null without contact, for ground that is not a PhysicsBody, or once that body is freed.
    Spatial *get_contact_body() const;

    void set_roll_influence(float p_value) { roll_influence = p_value; }
    float get_roll_influence() const { return roll_influence; }
    float get_skidinfo() const { return skid_info; }
    float get_rpm() const { return rpm; }

    // This wheel only; the body's setters of the same names overwrite them.
    void set_engine_force(float p_engine_force) { engine_force = p_engine_force; }
    float get_engine_force() const { return engine_force; }
    void set_brake(float p_brake) { brake = p_brake; }
    float get_brake() const { return brake; }
    void set_steering(float p_steering) { steering = p_steering; }
    float get_steering() const { return steering; }

    VehicleWheel() {}
};

class VehicleBody : public RigidBody {
    VXCLASS(VehicleBody, RigidBody);
    friend class VehicleWheel;

    float engine_force = 0;
    float brake = 0;
    float steering = 0; // radians
    Set<RID> excluded_rids; // the body's own RID; the wheel rays ignore it

    // Step scratch, one element per wheel, resized each step.
    Vector<Vector3> drive_dirs;
    Vector<Vector3> lateral_dirs;
    Vector<float> drive_impulses;
    Vector<float> lateral_impulses;

    Vector<VehicleWheel *> registered_wheels; // in registration order; not owned

    // The stages of one step over p_state, after the rigid body's part.
    void _vehicle_step(PhysicsDirectBodyState *p_state);
    void _update_wheel_mounting(VehicleWheel *p_wheel, PhysicsDirectBodyState *p_state);
    void _pose_wheel(VehicleWheel *p_wheel, PhysicsDirectBodyState *p_state);
    // Casts the suspension ray and places the node; answers the PhysicsBody hit, if any.
    PhysicsBody *_cast_wheel_ray(VehicleWheel *p_wheel, PhysicsDirectBodyState *p_state);
    void _apply_friction(PhysicsDirectBodyState *p_state, const LocalVector<PhysicsBody *> &p_grounds, float p_step);
    // The side-constraint impulse along p_direction at p_point.
    float _side_impulse(PhysicsDirectBodyState *p_state, const PhysicsBody *p_ground, const Vector3 &p_point,
                        const Vector3 &p_direction, float p_roll_influence, float p_step) const;
    // The impulse that cancels the relative velocity along p_direction, limited to ±p_max_impulse.
    float _rolling_impulse(PhysicsDirectBodyState *p_state, const PhysicsBody *p_ground, const Vector3 &p_point,
                           const Vector3 &p_direction, float p_max_impulse) const;

protected:
    static void _bind_methods();

public:
    // Runs the rigid body's part, then the vehicle step (nothing more without wheels).
    void _direct_state_changed(Object *p_state) override;

    void set_engine_force(float p_engine_force);
    float get_engine_force() const { return engine_force; }
    void set_brake(float p_brake);
    float get_brake() const { return brake; }
    void set_steering(float p_steering);
    float get_steering() const { return steering; }

    VehicleBody();
};

#endif // VEXEL_VEHICLE_BODY_H
