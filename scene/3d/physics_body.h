#ifndef VEXEL_PHYSICS_BODY_H
#define VEXEL_PHYSICS_BODY_H

// The 3D bodies over the physics server's bodies:
//  - PhysicsBody: the base, with collision exceptions;
//  - StaticBody: level geometry, with constant velocities (moving platforms) and a material;
//  - RigidBody: simulated by the server; every step the server's state is copied back to the node
//    (_direct_state_changed), the script's _integrate_forces runs, and with contact monitoring on
//    the bodies it touches are reported shape pair by shape pair;
//  - KinematicBody: moved by game code with move_and_collide and move_and_slide, which classify
//    floor, wall and ceiling contacts, ride moving floors and snap;
//  - KinematicCollision: the script's view of one kinematic contact;
//  - PhysicalBone: a body standing for one bone of a Skeleton above it (ragdolls).
//
// Main thread only. Signal handlers run inside the physics server's query flush: switching
// contact monitoring off from one is refused (use call_deferred).

#include "core/templates/local_vector.h"
#include "scene/3d/collision_object.h"
#include "scene/resources/physics_material.h"
#include "servers/physics_server.h"

class KinematicCollision;

class PhysicsBody : public CollisionObject {
    VXCLASS(PhysicsBody, CollisionObject);

protected:
    static void _bind_methods();
    explicit PhysicsBody(PhysicsServer::BodyMode p_mode);

public:
    virtual Vector3 get_linear_velocity() const { return Vector3(); }
    virtual Vector3 get_angular_velocity() const { return Vector3(); }
    virtual float get_inverse_mass() const { return 0; }

    void _set_layers(uint32_t p_mask);
    uint32_t _get_layers() const { return get_collision_layer(); }

    Array get_collision_exceptions();
    void add_collision_exception_with(Node *p_node);
    void remove_collision_exception_with(Node *p_node);
};

class StaticBody : public PhysicsBody {
    VXCLASS(StaticBody, PhysicsBody);

    Vector3 constant_linear_velocity;
    Vector3 constant_angular_velocity;
    Ref<PhysicsMaterial> physics_material_override;

protected:
    static void _bind_methods();

public:
    // Deprecated: they write the material override, making one when needed.
    void set_friction(float p_friction);
    float get_friction() const;
    void set_bounce(float p_bounce);
    float get_bounce() const;

    void set_physics_material_override(const Ref<PhysicsMaterial> &p_material);
    Ref<PhysicsMaterial> get_physics_material_override() const { return physics_material_override; }
    void _reload_physics_characteristics();

    void set_constant_linear_velocity(const Vector3 &p_velocity);
    Vector3 get_constant_linear_velocity() const { return constant_linear_velocity; }
    void set_constant_angular_velocity(const Vector3 &p_velocity);
    Vector3 get_constant_angular_velocity() const { return constant_angular_velocity; }

    StaticBody();
};

class RigidBody : public PhysicsBody {
    VXCLASS(RigidBody, PhysicsBody);

public:
    enum Mode : int {
        MODE_RIGID,
        MODE_STATIC,
        MODE_CHARACTER,
        MODE_KINEMATIC,
    };

private:
    struct ShapePair {
        int body_shape = 0;  // shape index on the other body
        int local_shape = 0; // shape index on this body
        bool tagged = false; // seen in the contacts of this step; not part of the order
        bool operator<(const ShapePair &p_other) const {
            return body_shape == p_other.body_shape ? local_shape < p_other.local_shape
                                                    : body_shape < p_other.body_shape;
        }
        bool operator==(const ShapePair &p_other) const {
            return body_shape == p_other.body_shape && local_shape == p_other.local_shape;
        }
    };
    struct BodyState {
        RID rid; // from the contact that first reported the body
        bool in_tree = false;
        Vector<ShapePair> shapes; // sorted, each pair once
    };
    struct AddedContact {
        RID rid;
        ObjectID id = 0;
        int body_shape = 0;
        int local_shape = 0;
    };
    struct RemovedContact {
        RID rid;
        ObjectID id = 0;
        ShapePair pair;
    };
    struct ContactMonitor {
        // Counts the emissions under way (reports and tree handlers may nest): while above 0 the
        // monitor must not be deleted.
        int locked = 0;
        Map<ObjectID, BodyState> body_map;
        // Reused by every step's report, so a steady step allocates nothing.
        LocalVector<AddedContact> added;
        LocalVector<RemovedContact> removed;
    };

    bool can_sleep = true;
    PhysicsDirectBodyState *state = nullptr; // only while _direct_state_changed runs
    Mode mode = MODE_RIGID;
    float mass = 1;
    Ref<PhysicsMaterial> physics_material_override;
    Vector3 linear_velocity;
    Vector3 angular_velocity;
    Basis inverse_inertia_tensor;
    float gravity_scale = 1;
    float linear_damp = -1;
    float angular_damp = -1;
    bool sleeping = false;
    bool ccd = false;
    int max_contacts_reported = 0;
    bool custom_integrator = false;
    ContactMonitor *contact_monitor = nullptr; // owned; present while contact monitoring is on

    // False when a handler freed this body: the caller must not touch it again.
    bool _body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape, int p_local_shape);
    bool _report_contacts(); // false when a handler freed this body
    void _body_tree_changed(ObjectID p_id, bool p_entered);

protected:
    static void _bind_methods();

public:
    virtual void _direct_state_changed(Object *p_state);
    void _body_enter_tree(ObjectID p_id);
    void _body_exit_tree(ObjectID p_id);

    void set_mode(Mode p_mode);
    Mode get_mode() const { return mode; }
    // Finite and above 0; others are reported and change nothing.
    void set_mass(float p_mass);
    float get_mass() const { return mass; }
    float get_inverse_mass() const override { return 1.0f / mass; }
    void set_weight(float p_weight);
    float get_weight() const;

    void set_friction(float p_friction);
    float get_friction() const;
    void set_bounce(float p_bounce);
    float get_bounce() const;
    void set_physics_material_override(const Ref<PhysicsMaterial> &p_material);
    Ref<PhysicsMaterial> get_physics_material_override() const { return physics_material_override; }
    void _reload_physics_characteristics();

    void set_linear_velocity(const Vector3 &p_velocity);
    Vector3 get_linear_velocity() const override { return linear_velocity; }
    void set_angular_velocity(const Vector3 &p_velocity);
    Vector3 get_angular_velocity() const override { return angular_velocity; }
    Basis get_inverse_inertia_tensor() const { return inverse_inertia_tensor; }
    void set_gravity_scale(float p_gravity_scale);
    float get_gravity_scale() const { return gravity_scale; }
    void set_linear_damp(float p_linear_damp);
    float get_linear_damp() const { return linear_damp; }
    void set_angular_damp(float p_angular_damp);
    float get_angular_damp() const { return angular_damp; }
    void set_max_contacts_reported(int p_amount);
    int get_max_contacts_reported() const { return max_contacts_reported; }
    void set_use_custom_integrator(bool p_enable);
    bool is_using_custom_integrator() const { return custom_integrator; }
    void set_contact_monitor(bool p_enabled);
    bool is_contact_monitor_enabled() const { return contact_monitor != nullptr; }
    void set_use_continuous_collision_detection(bool p_enable);
    bool is_using_continuous_collision_detection() const { return ccd; }
    void set_axis_velocity(const Vector3 &p_axis);

    void add_central_force(const Vector3 &p_force);
    void add_force(const Vector3 &p_force, const Vector3 &p_position);
    void add_torque(const Vector3 &p_torque);
    void apply_central_impulse(const Vector3 &p_impulse);
    void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse);
    void apply_torque_impulse(const Vector3 &p_impulse);

    void set_sleeping(bool p_sleeping);
    bool is_sleeping() const { return sleeping; }
    void set_can_sleep(bool p_active);
    bool is_able_to_sleep() const { return can_sleep; }
    void set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock);
    bool get_axis_lock(PhysicsServer::BodyAxis p_axis) const;

    // The monitored bodies that still exist, in ascending instance id; empty (reported) without
    // contact monitoring.
    Array get_colliding_bodies() const;

    RigidBody();
    ~RigidBody() override;
};

class KinematicBody : public PhysicsBody {
    VXCLASS(KinematicBody, PhysicsBody);

public:
    enum MovingPlatformApplyVelocityOnLeave : int {
        PLATFORM_VEL_ON_LEAVE_ALWAYS,
        PLATFORM_VEL_ON_LEAVE_UPWARD_ONLY,
        PLATFORM_VEL_ON_LEAVE_NEVER,
    };

    // One contact of a kinematic move.
    struct Collision {
        Vector3 collision; // contact point, world space
        Vector3 normal;    // away from the collider
        Vector3 collider_vel;
        ObjectID collider = 0;
        RID collider_rid;
        int collider_shape = 0;
        Variant collider_metadata;
        Vector3 remainder;
        Vector3 travel;
        int local_shape = 0;
        float collision_safe_fraction = 0;
    };

private:
    uint16_t locked_axis = 0; // PhysicsServer::BodyAxis bits; the linear ones limit motion
    float margin = 0.001f;
    Vector3 floor_normal;
    Vector3 floor_velocity;
    RID on_floor_body;
    bool on_floor = false;
    bool on_ceiling = false;
    bool on_wall = false;
    bool sync_to_physics = false;
    MovingPlatformApplyVelocityOnLeave moving_platform_apply_velocity_on_leave = PLATFORM_VEL_ON_LEAVE_ALWAYS;
    Vector<Collision> colliders;
    Vector<Ref<KinematicCollision>> slide_colliders;
    Ref<KinematicCollision> motion_cache;
    Transform last_valid_transform; // the server's transform in sync-to-physics mode

    Ref<KinematicCollision> _move(const Vector3 &p_motion, bool p_infinite_inertia = true,
                                  bool p_exclude_raycast_shapes = true, bool p_test_only = false);
    Ref<KinematicCollision> _get_slide_collision(int p_bounce);
    Ref<KinematicCollision> _reuse_report(Ref<KinematicCollision> &r_slot, const Collision &p_collision);
    bool separate_raycast_shapes(bool p_infinite_inertia, Collision &r_collision);
    Vector3 _move_and_slide_internal(const Vector3 &p_linear_velocity, const Vector3 &p_snap,
                                     const Vector3 &p_up_direction, bool p_stop_on_slope, int p_max_slides,
                                     float p_floor_max_angle, bool p_infinite_inertia);
    void _set_axis_lock_property(PhysicsServer::BodyAxis p_axis, bool p_lock) { set_axis_lock(p_axis, p_lock); }

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void _direct_state_changed(Object *p_state);

    // The collide step; r_collision is filled only on a collision.
    bool move_and_collide(const Vector3 &p_motion, bool p_infinite_inertia, Collision &r_collision,
                          bool p_exclude_raycast_shapes = true, bool p_test_only = false,
                          bool p_cancel_sliding = true, const Set<RID> &p_exclude = Set<RID>());
    bool test_move(const Transform &p_from, const Vector3 &p_motion, bool p_infinite_inertia);

    void set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock);
    bool get_axis_lock(PhysicsServer::BodyAxis p_axis) const;
    void set_safe_margin(float p_margin);
    float get_safe_margin() const { return margin; }

    Vector3 move_and_slide(const Vector3 &p_linear_velocity, const Vector3 &p_up_direction = Vector3(),
                           bool p_stop_on_slope = false, int p_max_slides = 4,
                           float p_floor_max_angle = 0.7853982f, bool p_infinite_inertia = true);
    Vector3 move_and_slide_with_snap(const Vector3 &p_linear_velocity, const Vector3 &p_snap,
                                     const Vector3 &p_up_direction = Vector3(), bool p_stop_on_slope = false,
                                     int p_max_slides = 4, float p_floor_max_angle = 0.7853982f,
                                     bool p_infinite_inertia = true);
    // Sorts one slide contact into floor, ceiling or wall by its normal's angle to p_up_direction
    // (normalised, or zero: every contact is then a wall). Only sets flags: the slide clears them.
    void record_contact_direction(const Collision &p_collision, const Vector3 &p_up_direction,
                                  float p_floor_max_angle);
    bool is_on_floor() const { return on_floor; }
    bool is_on_wall() const { return on_wall; }
    bool is_on_ceiling() const { return on_ceiling; }
    Vector3 get_floor_normal() const { return floor_normal; }
    // Radians between the floor normal and p_up_direction (both normalised): never NaN.
    float get_floor_angle(const Vector3 &p_up_direction = Vector3(0, 1, 0)) const;
    Vector3 get_floor_velocity() const { return floor_velocity; }

    void set_moving_platform_apply_velocity_on_leave(MovingPlatformApplyVelocityOnLeave p_mode) {
        moving_platform_apply_velocity_on_leave = p_mode;
    }
    MovingPlatformApplyVelocityOnLeave get_moving_platform_apply_velocity_on_leave() const {
        return moving_platform_apply_velocity_on_leave;
    }

    int get_slide_count() const { return colliders.size(); }
    Collision get_slide_collision(int p_bounce) const;
    Ref<KinematicCollision> _get_last_slide_collision();

    void set_sync_to_physics(bool p_enable);
    bool is_sync_to_physics_enabled() const { return sync_to_physics; }

    KinematicBody();
    ~KinematicBody() override;
};

class KinematicCollision : public Reference {
    VXCLASS(KinematicCollision, Reference);
    friend class KinematicBody;

    // The body that filled the report, by id: a report outlives its body safely.
    ObjectID owner_id = 0;
    KinematicBody::Collision collision;

protected:
    static void _bind_methods();

public:
    Vector3 get_position() const { return collision.collision; }
    Vector3 get_normal() const { return collision.normal; }
    Vector3 get_travel() const { return collision.travel; }
    Vector3 get_remainder() const { return collision.remainder; }
    // Radians between the normal and p_up_direction (both normalised): never NaN.
    float get_angle(const Vector3 &p_up_direction = Vector3(0, 1, 0)) const;
    // The shape owner object of the body that made the report; null once that body is gone.
    Object *get_local_shape() const;
    Object *get_collider() const;
    ObjectID get_collider_id() const { return collision.collider; }
    RID get_collider_rid() const { return collision.collider_rid; }
    Object *get_collider_shape() const;
    int get_collider_shape_index() const { return collision.collider_shape; }
    Vector3 get_collider_velocity() const { return collision.collider_vel; }
    Variant get_collider_metadata() const { return collision.collider_metadata; }
};

class Skeleton;

// PhysicalBone: a body below a Skeleton that stands for one bone, named by bone_name. While the
// skeleton's physical-bone simulation runs, the server simulates it as a rigid body and every step
// writes its pose back into the skeleton as the bone's persistent global pose override; made a
// static body, it is bound to the bone and carried along by the skeleton; otherwise it only
// follows the bone when something places it (entering the tree, bone_name, the offsets, the start
// of simulation). It can be joined to the physical bone of the nearest ancestor bone by a server
// joint of one of five types, whose settings appear as "joint_constraints/..." properties.
//
// A bone that already has a physical bone refuses a second one: the refused node keeps bone id -1
// and touches neither the bone nor the first node's link.
class PhysicalBone : public PhysicsBody {
    VXCLASS(PhysicalBone, PhysicsBody);

public:
    enum JointType : int {
        JOINT_TYPE_NONE,
        JOINT_TYPE_PIN,
        JOINT_TYPE_CONE,
        JOINT_TYPE_HINGE,
        JOINT_TYPE_SLIDER,
        JOINT_TYPE_6DOF,
    };

    // One setting of a joint type: its property (after "joint_constraints/"), its server flag
    // (switches) or parameter, and its default (radians for angles).
    struct JointSetting {
        const char *name;
        const char *hint; // nullptr: no hint
        bool is_switch;
        bool degrees; // stored in radians, shown in degrees
        int server_id;
        float default_value;
    };

    // The settings of the joint to the parent physical bone, one class per joint type. A write
    // while the server joint exists reaches it at once; push_to sends all to a new joint.
    class JointData {
    protected:
        const JointSetting *settings;
        int setting_count;
        int axis_count;        // 3 for the six-degrees-of-freedom joint (X, Y, Z), else 1
        float values[3][21];   // per axis, in the order of the settings; switches as 0 or 1

        JointData(const JointSetting *p_settings, int p_count, int p_axis_count);
        // Splits "joint_constraints/[axis/]name" into an axis and a setting index; false if the
        // name is not one of this type's properties.
        bool parse(const String &p_name, int &r_axis, int &r_index) const;
        virtual void send(RID p_joint, int p_axis, int p_index, float p_value) const = 0;

    public:
        virtual JointType get_joint_type() const = 0;
        virtual bool _set(const StringName &p_name, const Variant &p_value, RID p_joint);
        virtual bool _get(const StringName &p_name, Variant &r_ret) const;
        virtual void _get_property_list(List<PropertyInfo> *p_list) const;
        // Every setting, axis by axis in the order of the properties.
        void push_to(RID p_joint) const;
        virtual ~JointData() {}
    };
    class PinJointData;
    class ConeJointData;
    class HingeJointData;
    class SliderJointData;
    class SixDOFJointData;

private:
    JointData *joint_data = nullptr; // owned; its class gives the joint type
    Transform joint_offset;          // the joint's frame relative to this body
    RID joint;                       // the server joint to the parent physical bone
    Skeleton *parent_skeleton = nullptr; // nearest Skeleton ancestor while in the tree; not owned
    Transform body_offset;               // this body's frame relative to its bone
    Transform body_offset_inverse;       // written only with body_offset
    bool static_body = false;     // requested: follow the bone as a static body
    bool bound_as_static = false; // bound to the bone as a child node of the skeleton
    bool simulate_physics = false;   // requested: take part in the simulation
    bool simulation_running = false; // the server body is a simulated rigid body
    int bone_id = -1;                // -1 while no bone is linked
    String bone_name;
    float bounce = 0.0;
    float mass = 1.0;
    float friction = 1.0;
    float gravity_scale = 1.0;

    void _refresh_bone_link();
    void _move_to_bone_pose();
    void _place_on_bone(int p_bone); // p_bone -1: the skeleton's origin
    void _rebuild_joint();
    void _apply_simulation_state();
    Skeleton *_find_skeleton_parent() const;

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    void _notification(int p_what);
    static void _bind_methods();

public:
    void _direct_state_changed(Object *p_state);
    // Told by the skeleton when the physical bone above this one's bone changed.
    void _on_bone_parent_changed() { _rebuild_joint(); }

    void apply_central_impulse(const Vector3 &p_impulse);
    void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse);

    // The current type keeps the settings and the server joint; another starts from its defaults;
    // NONE and values outside the enumeration delete them.
    void set_joint_type(JointType p_type);
    JointType get_joint_type() const;
    // Inside a skeleton only the basis is kept: the joint stays anchored at the bone's origin.
    void set_joint_offset(const Transform &p_offset);
    Transform get_joint_offset() const { return joint_offset; }
    void set_body_offset(const Transform &p_offset);
    Transform get_body_offset() const { return body_offset; }

    // Used by the skeleton's simulation start and stop.
    void set_static_body(bool p_static);
    bool is_static_body() { return static_body; }
    void set_simulate_physics(bool p_simulate);
    bool get_simulate_physics() { return simulate_physics; }
    bool is_simulating_physics() { return simulation_running && !bound_as_static; }

    int get_bone_id() const { return bone_id; }
    String get_bone_name() const { return bone_name; }
    RID get_joint() const { return joint; }
    Skeleton *get_parent_skeleton() const { return parent_skeleton; }

    // Mass above 0, friction and bounce within 0..1: others are reported and change nothing.
    void set_mass(float p_mass);
    float get_mass() const { return mass; }
    // Mass times the project's 3D gravity.
    void set_weight(float p_weight);
    float get_weight() const;
    void set_friction(float p_friction);
    float get_friction() const { return friction; }
    void set_bounce(float p_bounce);
    float get_bounce() const { return bounce; }
    void set_gravity_scale(float p_gravity_scale);
    float get_gravity_scale() const { return gravity_scale; }

    PhysicalBone();
    ~PhysicalBone() override;
};

VARIANT_ENUM_CAST(RigidBody::Mode);
VARIANT_ENUM_CAST(KinematicBody::MovingPlatformApplyVelocityOnLeave);
VARIANT_ENUM_CAST(PhysicalBone::JointType);

#endif // VEXEL_PHYSICS_BODY_H
