#ifndef VEXEL_RIGID_BODY_BULLET_H
#define VEXEL_RIGID_BODY_BULLET_H

// A body of the Bullet server (static, kinematic, rigid or character) over one btRigidBody, with
// the engine's parameters, forces, axis locks, contacts and force-integration callback.

#include "modules/bullet/collision_object_bullet.h"

class ConstraintBullet;
class RigidBodyBullet;

class BulletPhysicsDirectBodyState : public PhysicsDirectBodyState {
    VXCLASS(BulletPhysicsDirectBodyState, PhysicsDirectBodyState);

    RigidBodyBullet *body;

public:
    explicit BulletPhysicsDirectBodyState(RigidBodyBullet *p_body) :
            body(p_body) {}

    Vector3 get_total_gravity() const override;
    float get_total_angular_damp() const override;
    float get_total_linear_damp() const override;
    Vector3 get_center_of_mass() const override;
    Basis get_principal_inertia_axes() const override { return Basis(); }
    float get_inverse_mass() const override;
    Vector3 get_inverse_inertia() const override;
    Basis get_inverse_inertia_tensor() const override;
    void set_linear_velocity(const Vector3 &p_velocity) override;
    Vector3 get_linear_velocity() const override;
    void set_angular_velocity(const Vector3 &p_velocity) override;
    Vector3 get_angular_velocity() const override;
    void set_transform(const Transform &p_transform) override;
    Transform get_transform() const override;
    Vector3 get_velocity_at_local_position(const Vector3 &p_position) const override;
    void add_central_force(const Vector3 &p_force) override;
    void add_force(const Vector3 &p_force, const Vector3 &p_position) override;
    void add_torque(const Vector3 &p_torque) override;
    void apply_central_impulse(const Vector3 &p_impulse) override;
    void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) override;
    void apply_torque_impulse(const Vector3 &p_impulse) override;
    void set_sleep_state(bool p_sleep) override;
    bool is_sleeping() const override;
    int get_contact_count() const override;
    Vector3 get_contact_local_position(int p_contact_idx) const override;
    Vector3 get_contact_local_normal(int p_contact_idx) const override;
    float get_contact_impulse(int p_contact_idx) const override;
    int get_contact_local_shape(int p_contact_idx) const override;
    RID get_contact_collider(int p_contact_idx) const override;
    Vector3 get_contact_collider_position(int p_contact_idx) const override;
    ObjectID get_contact_collider_id(int p_contact_idx) const override;
    int get_contact_collider_shape(int p_contact_idx) const override;
    Vector3 get_contact_collider_velocity_at_position(int p_contact_idx) const override;
    float get_step() const override;
    PhysicsDirectSpaceState *get_space_state() override;
};

class RigidBodyBullet : public CollisionObjectBullet {
public:
    struct Contact {
        Vector3 local_position; // world orientation, from the body's origin
        Vector3 local_normal;
        float impulse = 0.0f;
        int local_shape = 0;
        RID collider;
        Vector3 collider_position;
        ObjectID collider_id = 0;
        int collider_shape = 0;
        Vector3 collider_velocity_at_position;
    };

    // One compound child as a motion test sees it: grown by the safe margin so a body stopped at
    // contact still reports it, and placed like the child.
    struct KinematicShape {
        btConvexShape *shape = nullptr; // null when the child is not convex
        btCollisionShape *own = nullptr; // the child itself, without the margin
        btTransform transform;
        int entry = 0;
        bool ray = false;
    };

private:
    btRigidBody *body = nullptr;
    Vector<KinematicShape> kinematic_shapes;
    bool kinematic_shapes_valid = false;
    BulletPhysicsDirectBodyState *direct_state = nullptr;
    PhysicsServer::BodyMode mode = PhysicsServer::BODY_MODE_RIGID;
    float mass = 1.0f;
    float bounce = 0.0f;
    float friction = 1.0f;
    float gravity_scale = 1.0f;
    float linear_damp = -1.0f; // negative: the space's
    float angular_damp = -1.0f;
    float kinematic_safe_margin = 0.001f;
    Vector3 applied_force;
    Vector3 applied_torque;
    uint32_t locked_axes = 0;
    bool can_sleep = true;
    bool omit_force_integration = false;
    bool ccd = false;
    // The contacts of the last contact pass are the first contact_count records; the lists hold
    // max_contacts_reported entries each, sized once and reused every pass.
    int max_contacts_reported = 0;
    Vector<Contact> contacts;
    int contact_count = 0;
    int previous_contact_count = 0;
    // The other body of each record, by RID (never dereferenced): this pass's and the previous one's.
    Vector<RID> traces[2];
    int current_traces = 0;
    Vector<ConstraintBullet *> joints; // the unbroken joints using this body
    // The sides deep contacts were held on, this step and the last (hold_deep_contact_on_entry_side):
    // by the static or kinematic object (never dereferenced) and the body's way out in its frame.
    struct HeldSide {
        const btCollisionObject *other = nullptr;
        btVector3 way_out;
    };
    static constexpr int MAX_HELD_SIDES = 4;
    HeldSide held_sides[2][MAX_HELD_SIDES];
    int held_side_count[2] = {0, 0};
    int current_held = 0;

    struct ForceIntegrationCallback {
        ObjectID id = 0;
        StringName method;
        Variant udata;
    };
    ForceIntegrationCallback *callback = nullptr;

    void on_shapes_rebuilt() override {
        release_kinematic_shapes();
        reload_body();
    }
    void release_kinematic_shapes();
    void reload_axis_locks();

public:
    RigidBodyBullet();
    ~RigidBodyBullet() override;

    btRigidBody *get_bt_body() const { return body; }
    // The way out (in p_other's frame) a deep contact against p_other was held on this step or the
    // last; false when none was.
    bool get_held_side(const btCollisionObject *p_other, btVector3 &r_way_out) const;
    void hold_side(const btCollisionObject *p_other, const btVector3 &p_way_out);
    BulletPhysicsDirectBodyState *get_direct_state() const { return direct_state; }

    void set_space(SpaceBullet *p_space) override;
    // The scale of the body's transform, which its shapes and joints bake in.
    Vector3 get_body_scale() const { return transform.basis.get_scale(); }

    void add_joint(ConstraintBullet *p_joint) { joints.push_back(p_joint); }
    void remove_joint(ConstraintBullet *p_joint) { joints.erase(p_joint); }
    const Vector<ConstraintBullet *> &get_joints() const { return joints; }
    // Mass, inertia and flags from the mode and parameters.
    void reload_body();

    void set_mode(PhysicsServer::BodyMode p_mode);
    PhysicsServer::BodyMode get_mode() const { return mode; }
    void set_param(PhysicsServer::BodyParameter p_param, float p_value);
    float get_param(PhysicsServer::BodyParameter p_param) const;
    void set_state(PhysicsServer::BodyState p_state, const Variant &p_value);
    Variant get_state(PhysicsServer::BodyState p_state) const;
    void set_kinematic_safe_margin(float p_margin) {
        kinematic_safe_margin = p_margin;
        release_kinematic_shapes();
    }
    // Built on first use after each change of the shapes or the margin.
    const Vector<KinematicShape> &get_kinematic_shapes();
    float get_kinematic_safe_margin() const { return kinematic_safe_margin; }
    void set_ccd(bool p_enable);
    bool is_ccd() const { return ccd; }

    void set_applied_force(const Vector3 &p_force) { applied_force = p_force; wake_up(); }
    Vector3 get_applied_force() const { return applied_force; }
    void set_applied_torque(const Vector3 &p_torque) { applied_torque = p_torque; wake_up(); }
    Vector3 get_applied_torque() const { return applied_torque; }
    void add_central_force(const Vector3 &p_force) { applied_force += p_force; wake_up(); }
    void add_force(const Vector3 &p_force, const Vector3 &p_position) {
        applied_force += p_force;
        applied_torque += p_position.cross(p_force);
        wake_up();
    }
    void add_torque(const Vector3 &p_torque) { applied_torque += p_torque; wake_up(); }
    void apply_central_impulse(const Vector3 &p_impulse);
    void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse);
    void apply_torque_impulse(const Vector3 &p_impulse);
    void set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock);
    bool is_axis_locked(PhysicsServer::BodyAxis p_axis) const { return locked_axes & p_axis; }
    void wake_up();

    // Negative counts are refused. Allocates the lists; the passes then allocate nothing.
    void set_max_collisions_detection(int p_maxCollisionsDetection);
    int get_max_contacts_reported() const { return max_contacts_reported; }
    // A pass starts after every Bullet step: the records of the one before become the previous.
    void begin_contact_pass();
    bool can_add_contact() const { return contact_count < max_contacts_reported; }
    // Whether the previous pass recorded a contact with p_other.
    bool was_in_contact_with(const RID &p_other) const;
    // Ignored once the pass holds max_contacts_reported records.
    void add_contact(const Contact &p_contact);
    int get_contact_count() const { return contact_count; }
    const Contact &get_contact(int p_index) const { return contacts[p_index]; }

    void set_omit_force_integration(bool p_omit) { omit_force_integration = p_omit; }
    bool is_omitting_force_integration() const { return omit_force_integration; }
    void set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_udata);
    bool has_force_integration_callback() const { return callback != nullptr; }

    // Gravity and damping of the areas the body is in, by priority, over the space's.
    void compute_area_effects(Vector3 &r_gravity, float &r_linear_damp, float &r_angular_damp) const;
    Vector3 get_total_gravity() const;
    float get_total_linear_damp() const;
    float get_total_angular_damp() const;

    // Before each Bullet step: gravity, damping and the applied forces.
    void pre_step(float p_step);
    // After the step: the force-integration callback, outside Bullet's own walk of its objects.
    void call_force_integration();
};

#endif // VEXEL_RIGID_BODY_BULLET_H
