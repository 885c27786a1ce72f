/*
 * Puts script-facing nodes in front of bodies that live in the physics server, so many getters
 * here simply return a member kept on the node. Contact data takes two forms. RigidBody2D holds a
 * lasting record keyed by object id, allocated for as long as monitoring is on, and compares it
 * with each step's contacts. KinematicBody2D holds a plain list of Collision records, which
 * scripts read through reference-counted KinematicCollision2D objects. Other objects are
 * remembered by id or RID rather than by pointer, so an object freed between two steps leaves a
 * stale id and not a dangling pointer.
 */
#ifndef VEXEL_PHYSICS_BODY_2D_H
#define VEXEL_PHYSICS_BODY_2D_H

// The 2D body nodes over bodies of the 2D physics server:
// - PhysicsBody2D: the base; collision exceptions and the legacy "layers" property.
// - StaticBody2D: a static body with constant velocities and a surface material.
// - RigidBody2D: a simulated body. Setters store a copy and send it; each step the server hands
//   the new state to _direct_state_changed, which moves the node (without echoing the transform
//   back), copies velocities and sleeping, runs the script's _integrate_forces and, with contact
//   monitoring, turns the contact list into body_entered/exited and body_shape_entered/exited.
// - KinematicBody2D: moved by scripts through move_and_collide and move_and_slide (floor, wall
//   and ceiling detection against an up direction, moving platforms, slopes, snapping).
// - KinematicCollision2D: the script-facing copy of one kinematic contact.
//
// Main thread only; the server calls back from its query flush at the start of a physics step.

#include "core/templates/set.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/resources/physics_material.h"
#include "servers/physics_2d_server.h"

// Breaks a cycle: KinematicBody2D holds references to this class, while this class stores a
// KinematicBody2D::Collision by value and so has to be defined after it.
class KinematicCollision2D;

class PhysicsBody2D : public CollisionObject2D {
    VXCLASS(PhysicsBody2D, CollisionObject2D);

protected:
    static void _bind_methods();
    // Protected, so the base can't be created directly; each derived body passes its server mode
    // up from its own constructor.
    explicit PhysicsBody2D(Physics2DServer::BodyMode p_mode);

public:
    void _set_layers(uint32_t p_mask);
    uint32_t _get_layers() const;

    Array get_collision_exceptions();
    void add_collision_exception_with(Node *p_node);
    void remove_collision_exception_with(Node *p_node);

    ~PhysicsBody2D() override;
};

class StaticBody2D : public PhysicsBody2D {
    VXCLASS(StaticBody2D, PhysicsBody2D);

    Vector2 constant_linear_velocity;
    float constant_angular_velocity = 0;
    // The reference keeps a shared material alive for as long as this body uses it.
    Ref<PhysicsMaterial> physics_material_override;

protected:
    static void _bind_methods();

public:
    void set_friction(float p_friction);
    float get_friction() const;
    void set_bounce(float p_bounce);
    float get_bounce() const;

    void set_physics_material_override(const Ref<PhysicsMaterial> &p_material);
    Ref<PhysicsMaterial> get_physics_material_override() const { return physics_material_override; }
    void _reload_physics_characteristics();

    void set_constant_linear_velocity(const Vector2 &p_velocity);
    void set_constant_angular_velocity(float p_velocity);
    Vector2 get_constant_linear_velocity() const { return constant_linear_velocity; }
    float get_constant_angular_velocity() const { return constant_angular_velocity; }

    StaticBody2D();
    ~StaticBody2D() override;
};

class RigidBody2D : public PhysicsBody2D {
    VXCLASS(RigidBody2D, PhysicsBody2D);

public:
    // The values count up from 0 (MODE_RIGID) to 3 (MODE_KINEMATIC). Inserting an entry in the
    // middle would renumber the ones after it, for scripts and stored values alike.
    enum Mode : int {
        MODE_RIGID,
        MODE_STATIC,
        MODE_CHARACTER,
        MODE_KINEMATIC,
    };
    enum CCDMode : int {
        CCD_MODE_DISABLED,
        CCD_MODE_CAST_RAY,
        CCD_MODE_CAST_SHAPE,
    };

private:
    bool can_sleep = true;
    Physics2DDirectBodyState *state = nullptr; // borrowed, only while _direct_state_changed runs
    Mode mode = MODE_RIGID;

    float mass = 1;
    Ref<PhysicsMaterial> physics_material_override;
    float gravity_scale = 1;
    float linear_damp = -1;
    float angular_damp = -1;

    Vector2 linear_velocity;
    float angular_velocity = 0;
    bool sleeping = false;

    // Separate from contact_monitor: each has its own setter, and they start at 0 and null.
    int max_contacts_reported = 0;
    bool custom_integrator = false;
    CCDMode ccd_mode = CCD_MODE_DISABLED;

    // Names one touching pair of shapes, one on the other body and one on this body. It is the key
    // of the set in BodyState, so the two indices must not change while a pair is stored there.
    struct ShapePair {
        int body_shape = 0;
        int local_shape = 0;
        // Mutable, so that a sync can flip the mark on a stored key through a const reference.
        // This can't disturb the set, because neither comparison reads it.
        mutable bool tagged = false; // scratch mark of one sync; no part of the order
        // Orders by the other body's shape first and by the own shape on a tie: (1, 5) comes
        // before (2, 0), which comes before (2, 3).
        bool operator<(const ShapePair &p_other) const {
            if (body_shape == p_other.body_shape) {
                return local_shape < p_other.local_shape;
            }
            return body_shape < p_other.body_shape;
        }
        // Agrees with operator<: two pairs are equal exactly when neither sorts before the other.
        // A field added to one comparison has to be added to both.
        bool operator==(const ShapePair &p_other) const {
            return body_shape == p_other.body_shape && local_shape == p_other.local_shape;
        }
    };
    // The record of one contacted object. Its shapes set holds every pair now known to touch, so
    // one object can be in contact through several pairs while having a single entry in body_map.
    struct BodyState {
        RID rid;
        bool in_scene = false;
        Set<ShapePair> shapes;
    };
    // The lock is a counter and not a flag, so nested sections can each raise and lower it, and
    // the record stays locked until the outermost one has finished.
    struct ContactMonitor {
        int locked = 0; // above 0 while the record is processed or its signals are emitted
        Map<ObjectID, BodyState> body_map;
    };
    // The pointer doubles as the on/off state: is_contact_monitor_enabled tests it for null, so no
    // separate flag can fall out of step with it.
    ContactMonitor *contact_monitor = nullptr; // owned; null while monitoring is off

    // Takes an id rather than a node pointer, matching the key of body_map.
    void _body_enter_tree(ObjectID p_id);
    void _body_exit_tree(ObjectID p_id);
    void _body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape, int p_local_shape);
    void _direct_state_changed(Object *p_state);

protected:
    static void _bind_methods();

public:
    void set_mode(Mode p_mode);
    Mode get_mode() const { return mode; }

    void set_mass(float p_mass);
    float get_mass() const { return mass; }
    void set_inertia(float p_inertia);
    float get_inertia() const;
    void set_weight(float p_weight);
    // The class has a mass member but none for weight, so this can't return a stored copy in the
    // way get_mass does.
    float get_weight() const;

    void set_friction(float p_friction);
    float get_friction() const;
    void set_bounce(float p_bounce);
    float get_bounce() const;
    void set_physics_material_override(const Ref<PhysicsMaterial> &p_material);
    Ref<PhysicsMaterial> get_physics_material_override() const { return physics_material_override; }
    void _reload_physics_characteristics();

    void set_gravity_scale(float p_gravity_scale);
    float get_gravity_scale() const { return gravity_scale; }
    void set_linear_damp(float p_linear_damp);
    float get_linear_damp() const { return linear_damp; }
    void set_angular_damp(float p_angular_damp);
    float get_angular_damp() const { return angular_damp; }

    void set_use_custom_integrator(bool p_enable);
    bool is_using_custom_integrator() const { return custom_integrator; }

    void set_sleeping(bool p_sleeping);
    // Returns the node's copy without asking the server; the sync after a step refreshes it.
    bool is_sleeping() const { return sleeping; }
    void set_can_sleep(bool p_active);
    bool is_able_to_sleep() const { return can_sleep; }

    void set_max_contacts_reported(int p_amount);
    int get_max_contacts_reported() const { return max_contacts_reported; }

    void set_contact_monitor(bool p_enabled);
    bool is_contact_monitor_enabled() const { return contact_monitor != nullptr; }

    void set_continuous_collision_detection_mode(CCDMode p_mode);
    CCDMode get_continuous_collision_detection_mode() const { return ccd_mode; }

    void set_linear_velocity(const Vector2 &p_velocity);
    Vector2 get_linear_velocity() const { return linear_velocity; }
    void set_axis_velocity(const Vector2 &p_axis);
    void set_angular_velocity(float p_velocity);
    float get_angular_velocity() const { return angular_velocity; }

    void apply_central_impulse(const Vector2 &p_impulse);
    void apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse);
    void apply_torque_impulse(float p_torque);
    void set_applied_force(const Vector2 &p_force);
    Vector2 get_applied_force() const;
    void set_applied_torque(float p_torque);
    float get_applied_torque() const;
    void add_central_force(const Vector2 &p_force);
    void add_force(const Vector2 &p_offset, const Vector2 &p_force);
    void add_torque(float p_torque);

    // The default result is an empty reference, so a caller that needs just the yes or no doesn't
    // have to allocate a result object.
    bool test_motion(const Vector2 &p_motion, bool p_infinite_inertia = true, float p_margin = 0.08,
                     const Ref<Physics2DTestMotionResult> &p_result = Ref<Physics2DTestMotionResult>());

    // The contacted objects that still exist, in instance-id order.
    Array get_colliding_bodies() const;

    String get_configuration_warning() const override;

    RigidBody2D();
    ~RigidBody2D() override;
};

class KinematicBody2D : public PhysicsBody2D {
    VXCLASS(KinematicBody2D, PhysicsBody2D);

public:
    enum MovingPlatformApplyVelocityOnLeave : int {
        PLATFORM_VEL_ON_LEAVE_ALWAYS,
        PLATFORM_VEL_ON_LEAVE_UPWARD_ONLY,
        PLATFORM_VEL_ON_LEAVE_NEVER,
    };

    // A plain value describing one contact, copied whole into the script-facing object. The
    // collider is held as an id, with 0 as the starting value, next to its server RID.
    struct Collision {
        Vector2 collision;
        Vector2 normal;
        Vector2 collider_vel;
        ObjectID collider = 0;
        RID collider_rid;
        int collider_shape = 0;
        Variant collider_metadata;
        Vector2 remainder;
        Vector2 travel;
        int local_shape = 0;
        float collision_safe_fraction = 0;
    };

private:
    float margin = 0.08;
    Vector2 floor_normal;
    Vector2 floor_velocity;
    RID on_floor_body;
    MovingPlatformApplyVelocityOnLeave moving_platform_apply_velocity_on_leave = PLATFORM_VEL_ON_LEAVE_ALWAYS;
    // Three independent flags and not one state, so a body standing in a corner can report floor
    // and wall together.
    bool on_floor = false;
    bool on_ceiling = false;
    bool on_wall = false;
    bool sync_to_physics = false;

    // The plain records that get_slide_count counts and get_slide_collision hands out by index.
    Vector<Collision> colliders;
    // Script-facing objects, kept apart from the plain records. Being reference-counted, one can
    // outlive this body if a script still holds it.
    Vector<Ref<KinematicCollision2D>> slide_colliders;
    Ref<KinematicCollision2D> motion_cache;

    Transform2D last_valid_transform;

    // Reports its contact as a reference-counted object, where move_and_collide fills a C++ out
    // parameter.
    Ref<KinematicCollision2D> _move(const Vector2 &p_motion, bool p_infinite_inertia = true,
                                    bool p_exclude_raycast_shapes = true, bool p_test_only = false);
    Ref<KinematicCollision2D> _get_slide_collision(int p_bounce);
    Ref<KinematicCollision2D> _get_last_slide_collision();
    void _set_collision_direction(const Collision &p_collision, const Vector2 &p_up_direction,
                                  float p_floor_max_angle);
    void _direct_state_changed(Object *p_state);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // The bool tells whether there was a contact, and the details go into r_collision.
    bool move_and_collide(const Vector2 &p_motion, bool p_infinite_inertia, Collision &r_collision,
                          bool p_exclude_raycast_shapes = true, bool p_test_only = false, bool p_cancel_sliding = true,
                          const Set<RID> &p_exclude = Set<RID>());
    bool test_move(const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia = true);

    void set_safe_margin(float p_margin) { margin = p_margin; }
    float get_safe_margin() const { return margin; }

    // The default floor angle is in radians: 0.785398 is a quarter of pi, or 45 degrees. The
    // default up direction is the zero vector, which names no direction, so callers who want
    // floors told from walls should pass one.
    Vector2 move_and_slide(const Vector2 &p_linear_velocity, const Vector2 &p_up_direction = Vector2(0, 0),
                           bool p_stop_on_slope = false, int p_max_slides = 4,
                           float p_floor_max_angle = 0.785398163397448, bool p_infinite_inertia = true);
    Vector2 move_and_slide_with_snap(const Vector2 &p_linear_velocity, const Vector2 &p_snap,
                                     const Vector2 &p_up_direction = Vector2(0, 0), bool p_stop_on_slope = false,
                                     int p_max_slides = 4, float p_floor_max_angle = 0.785398163397448,
                                     bool p_infinite_inertia = true);
    bool is_on_floor() const { return on_floor; }
    bool is_on_wall() const { return on_wall; }
    bool is_on_ceiling() const { return on_ceiling; }
    Vector2 get_floor_normal() const { return floor_normal; }
    // Y grows downwards in 2D, so the default (0, -1) points up the screen. Note that
    // move_and_slide has a different default.
    float get_floor_angle(const Vector2 &p_up_direction = Vector2(0, -1)) const;
    Vector2 get_floor_velocity() const { return floor_velocity; }

    void set_moving_platform_apply_velocity_on_leave(MovingPlatformApplyVelocityOnLeave p_on_leave) {
        moving_platform_apply_velocity_on_leave = p_on_leave;
    }
    MovingPlatformApplyVelocityOnLeave get_moving_platform_apply_velocity_on_leave() const {
        return moving_platform_apply_velocity_on_leave;
    }

    // Valid indices for get_slide_collision run from 0 to this count minus one.
    int get_slide_count() const { return colliders.size(); }
    Collision get_slide_collision(int p_bounce) const;

    void set_sync_to_physics(bool p_enable);
    bool is_sync_to_physics_enabled() const { return sync_to_physics; }

    KinematicBody2D();
    ~KinematicBody2D() override;
};

// A read-only snapshot for scripts: it has getters but no setters, and KinematicBody2D fills the
// private fields as a friend.
class KinematicCollision2D : public Reference {
    VXCLASS(KinematicCollision2D, Reference);

    // The body that made the contact, by id: a body freed meanwhile resolves to nothing.
    ObjectID owner_id = 0;
    // Held by value, so the numbers stay as they were when the contact was recorded, whatever the
    // bodies do afterwards.
    KinematicBody2D::Collision collision;

    friend class KinematicBody2D;

protected:
    static void _bind_methods();

public:
    Vector2 get_position() const { return collision.collision; }
    Vector2 get_normal() const { return collision.normal; }
    Vector2 get_travel() const { return collision.travel; }
    Vector2 get_remainder() const { return collision.remainder; }
    float get_angle(const Vector2 &p_up_direction = Vector2(0, -1)) const;
    Object *get_local_shape() const;
    Object *get_collider() const;
    // Returns the stored number itself, which remains readable even after the collider has been
    // freed.
    ObjectID get_collider_id() const { return collision.collider; }
    RID get_collider_rid() const { return collision.collider_rid; }
    Object *get_collider_shape() const;
    int get_collider_shape_index() const { return collision.collider_shape; }
    Vector2 get_collider_velocity() const { return collision.collider_vel; }
    Variant get_collider_metadata() const { return Variant(); }

    KinematicCollision2D() {}
};

// These let the nested enums pass through Variant in bound methods. They stand outside the classes
// and after them, because a nested enum can be named from here only once its class is complete.
VARIANT_ENUM_CAST(RigidBody2D::Mode)
VARIANT_ENUM_CAST(RigidBody2D::CCDMode)
VARIANT_ENUM_CAST(KinematicBody2D::MovingPlatformApplyVelocityOnLeave)

#endif // VEXEL_PHYSICS_BODY_2D_H
