/*
 * Holds what a simulated body carries from step to step and the small inline operations that
 * change it. Impulses alter the velocities at once through the inverse mass and the world inverse
 * inertia tensor, while forces and torques are summed in applied_force and applied_torque.
 * Position correction works on a second pair of velocities. The velocity, force and impulse calls
 * on the body itself do not wake it; PhysicsDirectBodyStateSW wraps them for callbacks and calls
 * wakeup() first. Areas, constraints and contacts are kept in per-body lists, and step and pass
 * stamps tell whether the island and solver data are current.
 */
#ifndef VEXEL_BODY_SW_H
#define VEXEL_BODY_SW_H

// A body of the built-in 3D server: static, kinematic, rigid or character. Mass properties come
// from its shapes (mass split by volume); velocities, forces and impulses are about the centre of
// mass, whose offset from the origin (world orientation) is center_of_mass.

#include "core/string/string_name.h"
#include "core/templates/local_vector.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "core/variant/variant.h"
#include "servers/physics/collision_object_sw.h"
#include "servers/physics/constraint_sw.h"

// Pointers to these are enough for BodySW, so no definition is needed yet.
// PhysicsDirectBodyStateSW has to be defined after BodySW, as its inline methods call into the
// body.
class AreaSW;
class PhysicsDirectBodyStateSW;

class BodySW : public CollisionObjectSW {
    PhysicsServer::BodyMode mode = PhysicsServer::BODY_MODE_RIGID;

    Vector3 linear_velocity;
    Vector3 angular_velocity;
    // Fed by apply_bias_impulse() or replaced by set_biased_velocities(). Keeping them apart means
    // that pushing overlapping bodies out of each other does not show up in linear_velocity or
    // angular_velocity as real motion.
    Vector3 biased_linear_velocity;
    Vector3 biased_angular_velocity;

    float mass = 1.0f;
    float bounce = 0.0f;
    float friction = 1.0f;
    float linear_damp = -1.0f; // negative: the areas' damping
    float angular_damp = -1.0f;
    float gravity_scale = 1.0f;
    float kinematic_safe_margin = 0.001f;

    // One bit per locked axis, in the values of PhysicsServer::BodyAxis.
    uint16_t locked_axis = 0;

    // Kept inverted so that impulses multiply instead of dividing. A value of 0 acts as infinite
    // mass: an impulse then leaves the linear velocity as it was.
    float _inv_mass = 1.0f;
    Vector3 _inv_inertia; // principal, local
    Basis principal_inertia_axes_local;
    Basis principal_inertia_axes;
    // Depends on the body's orientation, unlike _inv_inertia, so it goes stale when the body
    // turns. The impulse methods use it as it stands, without refreshing it.
    Basis _inv_inertia_tensor; // world
    Vector3 center_of_mass_local;
    // Turns with the body even while center_of_mass_local stays the same. Positions passed to the
    // force and impulse methods must be in this same frame, since this is subtracted from them
    // directly.
    Vector3 center_of_mass; // offset from the origin, world orientation

    Vector3 gravity;
    float area_linear_damp = 0.0f;
    float area_angular_damp = 0.0f;

    float still_time = 0.0f;

    Vector3 applied_force;
    Vector3 applied_torque;

    // Three separate nodes, so the body can be in all three lists at the same time.
    SelfList<BodySW> active_list;
    SelfList<BodySW> inertia_update_list;
    SelfList<BodySW> direct_state_query_list;

    // Kept as RIDs rather than pointers, so an entry does not dangle if the other body is freed.
    // Being a set, it holds a body added twice once, and a single removal takes it out.
    Set<RID> exceptions;
    bool omit_force_integration = false;
    bool active = true;
    bool continuous_cd = false;
    bool can_sleep = true;
    bool first_time_kinematic = false;
    Transform new_transform;

public:
    // The pointer is not owned: dropping a link does not delete the constraint. A constraint must
    // be unlinked from its bodies before it is freed, or this pointer dangles.
    struct ConstraintLink {
        ConstraintSW *constraint;
        int index; // this body's index in the constraint's body list
    };
    // In no particular order (the step sorts what it gathers). A link is taken out by the slot its
    // constraint keeps, the last link taking its place.
    typedef LocalVector<ConstraintLink> ConstraintMap;

private:
    ConstraintMap constraint_map;

    // refCount starts at 1, so a new entry already counts the overlap that created it.
    struct AreaCMP {
        AreaSW *area = nullptr;
        int refCount = 1;
        bool operator==(const AreaCMP &p_cmp) const;
        bool operator<(const AreaCMP &p_cmp) const;
    };
    LocalVector<AreaCMP> areas; // sorted by priority, highest last

public:
    // The collider is identified by RID and instance id instead of a pointer, so a stored contact
    // can still be read after the other object has gone.
    struct Contact {
        Vector3 local_pos;
        Vector3 local_normal;
        float depth = 0.0f;
        int local_shape = 0;
        Vector3 collider_pos;
        int collider_shape = 0;
        ObjectID collider_instance_id = 0;
        RID collider;
        Vector3 collider_velocity_at_pos;
    };

private:
    LocalVector<Contact> contacts; // the last step's, at most max_contacts_reported
    int max_contacts_reported = 0;
    // Number of valid entries in contacts. reset_contacts() sets just this to 0 and leaves the
    // buffer in place for reuse, so entries at or beyond this count are leftovers.
    int contact_count = 0;

    // The receiver is kept by ObjectID, not by pointer, which lets call_queries() find out that it
    // no longer exists.
    struct ForceIntegrationCallback {
        ObjectID id = 0;
        StringName method;
        Variant udata;
    };
    ForceIntegrationCallback *fi_callback = nullptr;

    // A stamp instead of a visited flag: comparing it with the current step shows whether the body
    // was already taken, with no pass to clear flags beforehand. island_index means something only
    // while this matches the current step.
    uint64_t island_step = 0;     // the step that last took the body into its islands
    uint32_t island_index = 0;    // the body's place among that step's island members
    // Works like island_step, for solver_slot. Because it starts at 0, pass numbers must start
    // above 0; a pass numbered 0 would match a body that was never given a slot.
    uint64_t solver_pass = 0;     // the packed contact solve that last gave the body a slot
    uint32_t solver_slot = 0;     // its slot in that solve's body array

    PhysicsDirectBodyStateSW *direct_state = nullptr;

    void _update_inertia_tensor();

protected:
    // Mass, inertia and centre of mass derive from the shapes, so a change of shapes makes them
    // out of date.
    void _shapes_changed() override;

public:
    void set_force_integration_callback(ObjectID p_id, const StringName &p_method, const Variant &p_udata = Variant());
    PhysicsDirectBodyStateSW *get_direct_state() { return direct_state; }

    void add_area(AreaSW *p_area);
    void add_area_ref(AreaSW *p_area);
    void remove_area(AreaSW *p_area);

    // The contact buffer is allocated at once: counts are held to what a body can use.
    static constexpr int MAX_CONTACTS_REPORTED = 4096;
    // Below 0 refused with a report; above MAX_CONTACTS_REPORTED held there, as in 2D.
    void set_max_contacts_reported(int p_size);
    int get_max_contacts_reported() const { return max_contacts_reported; }
    // False on a new body, whose limit is 0, until set_max_contacts_reported() raises it.
    bool can_report_contacts() const { return max_contacts_reported > 0; }
    void add_contact(const Vector3 &p_local_pos, const Vector3 &p_local_normal, float p_depth, int p_local_shape,
                     const Vector3 &p_collider_pos, int p_collider_shape, ObjectID p_collider_instance_id,
                     const RID &p_collider, const Vector3 &p_collider_velocity_at_pos);
    int get_contact_count() const { return contact_count; }
    // p_index must be below get_contact_count(); higher slots may still hold contacts of an
    // earlier step.
    const Contact &get_contact(int p_index) const { return contacts[p_index]; }

    void add_exception(const RID &p_exception) { exceptions.insert(p_exception); }
    void remove_exception(const RID &p_exception) { exceptions.erase(p_exception); }
    bool has_exception(const RID &p_exception) const { return exceptions.has(p_exception); }
    const Set<RID> &get_exceptions() const { return exceptions; }

    uint64_t get_island_step() const { return island_step; }
    void set_island_step(uint64_t p_step) { island_step = p_step; }
    uint32_t get_island_index() const { return island_index; }
    void set_island_index(uint32_t p_index) { island_index = p_index; }
    // False when the body has no slot in solve p_pass yet.
    _FORCE_INLINE_ bool get_solver_slot(uint64_t p_pass, uint32_t &r_slot) const {
        // r_slot is written even when the result is false. With slot 3 stored for pass 7, a query
        // for pass 8 returns false but still puts 3 in r_slot, so the result must be tested before
        // the slot is used.
        r_slot = solver_slot;
        return solver_pass == p_pass;
    }
    // Both values are written together, so a slot cannot be read as belonging to another pass.
    _FORCE_INLINE_ void set_solver_slot(uint64_t p_pass, uint32_t p_slot) {
        solver_pass = p_pass;
        solver_slot = p_slot;
    }

    // p_pos: this body's index in the constraint (0 or 1); a constraint is added once per body.
    void add_constraint(ConstraintSW *p_constraint, int p_pos);
    // With links A, B, C, D, removing B leaves A, D, C, and D's constraint must then keep slot 1
    // or its own removal would hit the wrong link. Code that removes while walking the map must
    // look at the same slot again.
    void remove_constraint(ConstraintSW *p_constraint, int p_pos);
    const ConstraintMap &get_constraint_map() const { return constraint_map; }
    // Empties this body's list alone; the constraints are neither freed nor told, so the slots
    // they keep no longer refer to anything here.
    void clear_constraint_map() { constraint_map.clear(); }

    void set_omit_force_integration(bool p_omit) { omit_force_integration = p_omit; }
    bool get_omit_force_integration() const { return omit_force_integration; }

    Vector3 get_linear_velocity() const { return linear_velocity; }
    // A plain store: a sleeping body stays asleep with the new velocity unless the caller also
    // calls wakeup().
    void set_linear_velocity(const Vector3 &p_velocity) { linear_velocity = p_velocity; }
    Vector3 get_angular_velocity() const { return angular_velocity; }
    void set_angular_velocity(const Vector3 &p_velocity) { angular_velocity = p_velocity; }
    const Vector3 &get_biased_linear_velocity() const { return biased_linear_velocity; }
    const Vector3 &get_biased_angular_velocity() const { return biased_angular_velocity; }
    // The position-correction velocities, as a contact solver that accumulated them leaves them.
    void set_biased_velocities(const Vector3 &p_linear, const Vector3 &p_angular) {
        // Assigned, not added: anything gathered earlier by apply_bias_impulse() is lost unless
        // the solver's totals include it.
        biased_linear_velocity = p_linear;
        biased_angular_velocity = p_angular;
    }

    // Acts through the centre of mass, so it adds no spin. For a mass of 2, _inv_mass is 0.5 and
    // an impulse of (4, 0, 0) adds (2, 0, 0) to the velocity.
    _FORCE_INLINE_ void apply_central_impulse(const Vector3 &p_impulse) { linear_velocity += p_impulse * _inv_mass; }
    // p_position is an offset from the body's origin in world orientation; subtracting
    // center_of_mass gives the lever arm. With the centre at (0, 1, 0), an impulse (1, 0, 0) at
    // (0, 3, 0) has the arm (0, 2, 0) and an angular impulse of (0, 0, -2). At the centre itself
    // the arm is zero and the spin does not change.
    _FORCE_INLINE_ void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) {
        linear_velocity += p_impulse * _inv_mass;
        angular_velocity += _inv_inertia_tensor.xform((p_position - center_of_mass).cross(p_impulse));
    }
    _FORCE_INLINE_ void apply_torque_impulse(const Vector3 &p_impulse) {
        angular_velocity += _inv_inertia_tensor.xform(p_impulse);
    }
    // The same arithmetic as apply_impulse(), applied to the biased pair.
    _FORCE_INLINE_ void apply_bias_impulse(const Vector3 &p_position, const Vector3 &p_impulse) {
        biased_linear_velocity += p_impulse * _inv_mass;
        biased_angular_velocity += _inv_inertia_tensor.xform((p_position - center_of_mass).cross(p_impulse));
    }

    void add_central_force(const Vector3 &p_force) { applied_force += p_force; }
    // The torque is worked out at the time of the call from the current center_of_mass. If the
    // body turns afterwards, the stored torque is not recomputed.
    void add_force(const Vector3 &p_force, const Vector3 &p_position) {
        applied_force += p_force;
        applied_torque += (p_position - center_of_mass).cross(p_force);
    }
    void add_torque(const Vector3 &p_torque) { applied_torque += p_torque; }
    // Replaces the sum. Torque that add_force() put in applied_torque stays, so clearing
    // everything takes set_applied_torque() as well.
    void set_applied_force(const Vector3 &p_force) { applied_force = p_force; }
    Vector3 get_applied_force() const { return applied_force; }
    void set_applied_torque(const Vector3 &p_torque) { applied_torque = p_torque; }
    Vector3 get_applied_torque() const { return applied_torque; }

    void set_active(bool p_active);
    _FORCE_INLINE_ bool is_active() const { return active; }
    // Does nothing for a body outside a space or in static or kinematic mode, so callers need not
    // check the mode first. Rigid and character bodies go on to set_active().
    _FORCE_INLINE_ void wakeup() {
        if ((!get_space()) || mode == PhysicsServer::BODY_MODE_STATIC || mode == PhysicsServer::BODY_MODE_KINEMATIC) {
            return;
        }
        set_active(true);
    }

    void set_param(PhysicsServer::BodyParameter p_param, float p_value);
    float get_param(PhysicsServer::BodyParameter p_param) const;
    void set_mode(PhysicsServer::BodyMode p_mode);
    PhysicsServer::BodyMode get_mode() const { return mode; }
    void set_state(PhysicsServer::BodyState p_state, const Variant &p_variant);
    Variant get_state(PhysicsServer::BodyState p_state) const;

    void set_applied_gravity(const Vector3 &p_gravity) { gravity = p_gravity; }
    Vector3 get_gravity() const { return gravity; }
    float get_area_linear_damp() const { return area_linear_damp; }
    float get_area_angular_damp() const { return area_angular_damp; }

    void set_continuous_collision_detection(bool p_enable) { continuous_cd = p_enable; }
    bool is_continuous_collision_detection_enabled() const { return continuous_cd; }

    void set_axis_lock(PhysicsServer::BodyAxis p_axis, bool p_lock);
    // True if any bit of p_axis is locked, so a combined mask asks whether at least one of its
    // axes is locked.
    bool is_axis_locked(PhysicsServer::BodyAxis p_axis) const { return locked_axis & p_axis; }

    void set_kinematic_margin(float p_margin) { kinematic_safe_margin = p_margin; }
    float get_kinematic_margin() const { return kinematic_safe_margin; }

    void set_space(SpaceSW *p_space) override;

    void update_inertias();

    _FORCE_INLINE_ float get_inv_mass() const { return _inv_mass; }
    _FORCE_INLINE_ Vector3 get_inv_inertia() const { return _inv_inertia; }
    _FORCE_INLINE_ Basis get_inv_inertia_tensor() const { return _inv_inertia_tensor; }
    _FORCE_INLINE_ float get_friction() const { return friction; }
    _FORCE_INLINE_ float get_bounce() const { return bounce; }
    _FORCE_INLINE_ Vector3 get_center_of_mass() const { return center_of_mass; }
    _FORCE_INLINE_ Basis get_principal_inertia_axes() const { return principal_inertia_axes; }
    // The body's own damping replaces the areas' instead of adding to it, and 0 counts as set.
    // With area damping 0.1, a linear_damp of 0 gives 0, while the default of -1 gives 0.1.
    float get_linear_damp_total() const { return linear_damp >= 0 ? linear_damp : area_linear_damp; }
    float get_angular_damp_total() const { return angular_damp >= 0 ? angular_damp : area_angular_damp; }

    // Velocity of the body's material at a point given as an offset from the body's origin.
    _FORCE_INLINE_ Vector3 get_velocity_in_local_point(const Vector3 &p_rel_pos) const {
        // Spin adds the cross product of angular velocity and the arm from the centre of mass.
        // Spinning at (0, 0, 2) with the centre at the origin, the point (1, 0, 0) gains (0, 2,
        // 0); a point at the centre of mass moves with linear_velocity alone.
        return linear_velocity + angular_velocity.cross(p_rel_pos - center_of_mass);
    }

    void integrate_forces(float p_step);
    void integrate_velocities(float p_step);

    // Leaves the body with no velocity along locked axes.
    void apply_axis_locks();

    bool sleep_test(float p_step, float p_linear_threshold, float p_angular_threshold, float p_time_to_sleep);

    // Runs the force-integration callback; false when the receiver is gone.
    void call_queries();
    void wakeup_neighbours();

    void reset_contacts() { contact_count = 0; }

    BodySW();
    ~BodySW() override;
};

// The view of a body that callbacks work with. It holds no copy of the simulation state, so reads
// reflect the body as it is at that moment. body must be set before use, because the forwarding
// methods dereference it without a check.
class PhysicsDirectBodyStateSW : public PhysicsDirectBodyState {
    VXCLASS(PhysicsDirectBodyStateSW, PhysicsDirectBodyState);

public:
    BodySW *body = nullptr;
    float step = 0.0f;

    Vector3 get_total_gravity() const override { return body->get_gravity(); }
    float get_total_angular_damp() const override { return body->get_angular_damp_total(); }
    float get_total_linear_damp() const override { return body->get_linear_damp_total(); }
    Vector3 get_center_of_mass() const override { return body->get_center_of_mass(); }
    Basis get_principal_inertia_axes() const override { return body->get_principal_inertia_axes(); }
    float get_inverse_mass() const override { return body->get_inv_mass(); }
    Vector3 get_inverse_inertia() const override { return body->get_inv_inertia(); }
    Basis get_inverse_inertia_tensor() const override { return body->get_inv_inertia_tensor(); }
    void set_linear_velocity(const Vector3 &p_velocity) override {
        // For a static or kinematic body wakeup() returns early, yet the velocity is still stored.
        body->wakeup();
        body->set_linear_velocity(p_velocity);
    }
    Vector3 get_linear_velocity() const override { return body->get_linear_velocity(); }
    void set_angular_velocity(const Vector3 &p_velocity) override {
        body->wakeup();
        body->set_angular_velocity(p_velocity);
    }
    Vector3 get_angular_velocity() const override { return body->get_angular_velocity(); }
    // Unlike the velocity setters there is no wakeup() here; how the body reacts to being moved is
    // left to set_state().
    void set_transform(const Transform &p_transform) override {
        body->set_state(PhysicsServer::BODY_STATE_TRANSFORM, p_transform);
    }
    Transform get_transform() const override { return body->get_transform(); }
    // p_position is an offset from the origin in world orientation, not in the body's rotated
    // frame, because center_of_mass is subtracted from it as it is.
    Vector3 get_velocity_at_local_position(const Vector3 &p_position) const override {
        return body->get_velocity_in_local_point(p_position);
    }
    void add_central_force(const Vector3 &p_force) override {
        body->wakeup();
        body->add_central_force(p_force);
    }
    // p_position follows the same convention as in BodySW::add_force(): from the origin, in world
    // orientation.
    void add_force(const Vector3 &p_force, const Vector3 &p_position) override {
        body->wakeup();
        body->add_force(p_force, p_position);
    }
    void add_torque(const Vector3 &p_torque) override {
        body->wakeup();
        body->add_torque(p_torque);
    }
    void apply_central_impulse(const Vector3 &p_impulse) override {
        body->wakeup();
        body->apply_central_impulse(p_impulse);
    }
    void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) override {
        body->wakeup();
        body->apply_impulse(p_position, p_impulse);
    }
    void apply_torque_impulse(const Vector3 &p_impulse) override {
        body->wakeup();
        body->apply_torque_impulse(p_impulse);
    }
    // Goes straight to set_active(), so the space and mode checks in wakeup() do not apply to this
    // call.
    void set_sleep_state(bool p_sleep) override { body->set_active(!p_sleep); }
    bool is_sleeping() const override { return !body->is_active(); }

    // Upper bound for the p_contact_idx of the getters below; valid indices run from 0 to this
    // count minus 1.
    int get_contact_count() const override { return body->get_contact_count(); }
    Vector3 get_contact_local_position(int p_contact_idx) const override;
    Vector3 get_contact_local_normal(int p_contact_idx) const override;
    float get_contact_impulse(int p_contact_idx) const override;
    int get_contact_local_shape(int p_contact_idx) const override;
    RID get_contact_collider(int p_contact_idx) const override;
    Vector3 get_contact_collider_position(int p_contact_idx) const override;
    ObjectID get_contact_collider_id(int p_contact_idx) const override;
    int get_contact_collider_shape(int p_contact_idx) const override;
    Vector3 get_contact_collider_velocity_at_position(int p_contact_idx) const override;

    float get_step() const override { return step; }
    PhysicsDirectSpaceState *get_space_state() override;
};

#endif // VEXEL_BODY_SW_H
