/*
 * Holds the state of one body for the 2D step and hands most of it out through small inline
 * accessors. Impulses change the velocities at once, scaled by inverse mass and inertia, while
 * forces only pile up in applied_force and applied_torque. Contacts correct overlap through a
 * second, biased pair of velocities. BodyPair2DSW enters itself in the constraint map, reads both
 * bodies in its setup, files contacts through add_contact and writes the solved velocities back.
 * The plain velocity, force and impulse methods here do not wake a sleeping body, so a caller that
 * needs it awake calls wakeup first, as the direct state does.
 */
#ifndef VEXEL_BODY_2D_SW_H
#define VEXEL_BODY_2D_SW_H

// A body of the 2D engine: static, kinematic, rigid or character. The space step integrates the
// awake ones (forces, then velocities), groups them with their constraints into islands and puts
// still islands to sleep. Each body keeps its direct state object for callbacks and scripts.

#include "core/templates/local_vector.h"
#include "core/templates/map.h"
#include "core/templates/self_list.h"
#include "core/templates/vector.h"
#include "core/variant/variant.h"
#include "core/templates/set.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class Constraint2DSW;
class Physics2DDirectBodyStateSW;

class Body2DSW : public CollisionObject2DSW {
public:
    // A constraint that binds the body, with the body's index in the constraint's bodies.
    struct ConstraintLink {
        Constraint2DSW *constraint;
        int index;
    };
    // Kept in creation order of the constraints, so islands grow the same way on every run.
    typedef LocalVector<ConstraintLink> ConstraintMap;

private:
    // The order of the enum matters: get_motion and BodyPair2DSW compare modes with <= and >
    // against BODY_MODE_KINEMATIC, so static must stay below kinematic, and rigid and character
    // above it.
    Physics2DServer::BodyMode mode = Physics2DServer::BODY_MODE_RIGID;

    // Built up by the bias impulses that press overlapping bodies apart. It is kept separate from
    // linear_velocity, so the speed of that correction is not mistaken for real motion by bounce
    // or friction.
    Vector2 biased_linear_velocity;
    real_t biased_angular_velocity = 0;

    Vector2 linear_velocity;
    real_t angular_velocity = 0;

    real_t linear_damp = -1;  // negative: the areas' damping applies
    real_t angular_damp = -1; // negative: the areas' damping applies
    real_t gravity_scale = 1;

    real_t mass = 1; // always > 0
    real_t inertia = 0;
    real_t bounce = 0;
    real_t friction = 1;

    real_t _inv_mass = 1;
    // Starts at 0, so impulses leave the angular velocity alone until an inverse inertia has been
    // worked out.
    real_t _inv_inertia = 0;
    bool user_inertia = false;

    Vector2 gravity;
    real_t area_linear_damp = 0;
    real_t area_angular_damp = 0;

    real_t still_time = 0;

    Vector2 applied_force;
    real_t applied_torque = 0;

    SelfList<Body2DSW> active_list;
    SelfList<Body2DSW> inertia_update_list;
    SelfList<Body2DSW> direct_state_query_list;

    Set<RID> exceptions;
    Physics2DServer::CCDMode continuous_cd_mode = Physics2DServer::CCD_MODE_DISABLED;
    bool omit_force_integration = false;
    bool active = true;
    bool can_sleep = true;
    bool first_time_kinematic = false;
    bool first_integration = false;
    Transform2D new_transform;

    ConstraintMap constraint_map; // constraint -> this body's index in it

    // An area the body overlaps. Equality goes by the area's RID but order by priority, so two
    // different areas of equal priority are neither equal nor less than one another; a lookup has
    // to use ==, as find does. refCount is the number of add_area calls not yet matched by
    // remove_area.
    struct AreaCMP {
        Area2DSW *area;
        int refCount;
        _FORCE_INLINE_ bool operator==(const AreaCMP &p_cmp) const { return area->get_self() == p_cmp.area->get_self(); }
        _FORCE_INLINE_ bool operator<(const AreaCMP &p_cmp) const { return area->get_priority() < p_cmp.area->get_priority(); }
        _FORCE_INLINE_ AreaCMP() {}
        _FORCE_INLINE_ AreaCMP(Area2DSW *p_area) : area(p_area), refCount(1) {}
    };
    Vector<AreaCMP> areas;

public:
    // One reported touch, seen from this body. As BodyPair2DSW fills it, "local" means "on this
    // body", not "in its local space": both positions are global, and the normal points the way
    // this body would leave the collider. The collider is kept as a RID and not as a pointer, so a
    // reader has to look it up and cope with it being gone.
    struct Contact {
        Vector2 local_pos;
        Vector2 local_normal;
        real_t depth = 0;
        int local_shape = 0;
        Vector2 collider_pos;
        int collider_shape = 0;
        ObjectID collider_instance_id = 0;
        RID collider;
        Vector2 collider_velocity_at_pos;
    };

    // Script and node code sees at most this many contacts of one body per step.
    static constexpr int MAX_CONTACTS_REPORTED = 4096;

private:
    Vector<Contact> contacts; // its size is the maximum of reported contacts
    // Contacts fill the vector from the front. Entries at or past this count are blank or left
    // over, and get_contact does not check for that, so callers compare their index with
    // get_contact_count first.
    int contact_count = 0;

    struct ForceIntegrationCallback {
        ObjectID id;
        StringName method;
        Variant udata;
    };
    ForceIntegrationCallback *fi_callback = nullptr;

    uint64_t island_step = 0;
    uint64_t solver_pass = 0; // the contact solve that last gave the body a slot
    uint32_t solver_slot = 0;
    Body2DSW *island_next = nullptr;
    Body2DSW *island_list_next = nullptr;

    Physics2DDirectBodyStateSW *direct_state;

    void _update_inertia();
    void _shapes_changed() override;
    void _update_transform_dependant() {}
    void _compute_area_gravity_and_dampenings(const Area2DSW *p_area);

    // The direct state reads gravity and the two area dampings straight from the private fields,
    // which have no complete set of public getters.
    friend class Physics2DDirectBodyStateSW;
    friend class Physics2DDirectBodyStateSWTest;

public:
    void set_force_integration_callback(ObjectID p_id, const StringName &p_method,
                                        const Variant &p_udata = Variant());
    bool has_force_integration_callback() const { return fi_callback != nullptr; }
    // Runs the callback; a receiver that is gone removes it.
    void call_force_integration();

    _FORCE_INLINE_ uint64_t get_island_step() const { return island_step; }
    _FORCE_INLINE_ void set_island_step(uint64_t p_step) { island_step = p_step; }
    // The body's slot in the state array of contact solve p_pass: false when it has none yet.
    _FORCE_INLINE_ bool get_solver_slot(uint64_t p_pass, uint32_t &r_slot) const {
        // The slot is written even when the answer is false, and is then stale. A new body has
        // pass 0 and slot 0, so a real pass must not be numbered 0, or the body would seem to own
        // slot 0 already.
        r_slot = solver_slot;
        return solver_pass == p_pass;
    }
    _FORCE_INLINE_ void set_solver_slot(uint64_t p_pass, uint32_t p_slot) {
        solver_pass = p_pass;
        solver_slot = p_slot;
    }
    _FORCE_INLINE_ Body2DSW *get_island_next() const { return island_next; }
    _FORCE_INLINE_ void set_island_next(Body2DSW *p_next) { island_next = p_next; }
    _FORCE_INLINE_ Body2DSW *get_island_list_next() const { return island_list_next; }
    _FORCE_INLINE_ void set_island_list_next(Body2DSW *p_next) { island_list_next = p_next; }

    // Counted: an area that is entered twice has to be removed twice before it leaves the list.
    _FORCE_INLINE_ void add_area(Area2DSW *p_area);
    _FORCE_INLINE_ void remove_area(Area2DSW *p_area);

    // Clamped to 0 .. MAX_CONTACTS_REPORTED.
    void set_max_contacts_reported(int p_size);
    _FORCE_INLINE_ int get_max_contacts_reported() const { return contacts.size(); }
    // Also decides whether a pair of static or kinematic bodies is tested at all:
    // BodyPair2DSW::setup gives up on it when neither side can report.
    _FORCE_INLINE_ bool can_report_contacts() const { return !contacts.empty(); }
    _FORCE_INLINE_ void add_contact(const Vector2 &p_local_pos, const Vector2 &p_local_normal, real_t p_depth,
                                    int p_local_shape, const Vector2 &p_collider_pos, int p_collider_shape,
                                    ObjectID p_collider_instance_id, const RID &p_collider,
                                    const Vector2 &p_collider_velocity_at_pos);
    _FORCE_INLINE_ int get_contact_count() const { return contact_count; }
    _FORCE_INLINE_ const Contact &get_contact(int p_index) const { return contacts[p_index]; }

    // Stored on this body only. BodyPair2DSW::setup asks both bodies, so one entry on either side
    // is enough to stop the pair from colliding.
    _FORCE_INLINE_ void add_exception(const RID &p_exception) { exceptions.insert(p_exception); }
    _FORCE_INLINE_ void remove_exception(const RID &p_exception) { exceptions.erase(p_exception); }
    _FORCE_INLINE_ bool has_exception(const RID &p_exception) const { return exceptions.has(p_exception); }
    _FORCE_INLINE_ const Set<RID> &get_exceptions() const { return exceptions; }

    // p_pos is the body's place in the constraint: BodyPair2DSW passes 0 for its A and 1 for its B
    // when it is built, and removes both links when it is destroyed.
    void add_constraint(Constraint2DSW *p_constraint, int p_pos);
    void remove_constraint(Constraint2DSW *p_constraint);
    const ConstraintMap &get_constraint_map() const { return constraint_map; }
    // Drops the links on this side only; the constraints are not told and keep their own pointers
    // to the body.
    _FORCE_INLINE_ void clear_constraint_map() { constraint_map.clear(); }

    _FORCE_INLINE_ void set_omit_force_integration(bool p_omit) { omit_force_integration = p_omit; }
    _FORCE_INLINE_ bool get_omit_force_integration() const { return omit_force_integration; }

    _FORCE_INLINE_ void set_linear_velocity(const Vector2 &p_velocity) { linear_velocity = p_velocity; }
    _FORCE_INLINE_ Vector2 get_linear_velocity() const { return linear_velocity; }
    _FORCE_INLINE_ void set_angular_velocity(real_t p_velocity) { angular_velocity = p_velocity; }
    _FORCE_INLINE_ real_t get_angular_velocity() const { return angular_velocity; }

    _FORCE_INLINE_ void set_biased_linear_velocity(const Vector2 &p_velocity) { biased_linear_velocity = p_velocity; }
    _FORCE_INLINE_ Vector2 get_biased_linear_velocity() const { return biased_linear_velocity; }
    _FORCE_INLINE_ void set_biased_angular_velocity(real_t p_velocity) { biased_angular_velocity = p_velocity; }
    _FORCE_INLINE_ real_t get_biased_angular_velocity() const { return biased_angular_velocity; }

    // Asks for the velocities and masses the solver reads (they sit together) before they are needed.
    _FORCE_INLINE_ void prefetch_solver_state() const {
        // The two addresses are the ends of the span from the biased velocities to the inverse
        // inertia. With a 4-byte real_t that span is 60 bytes, so two requests cover it even where
        // it straddles a 64-byte cache line. Fields added in between can leave a gap; that costs
        // speed, not correctness.
        __builtin_prefetch(&biased_linear_velocity);
        __builtin_prefetch(&_inv_inertia);
    }

    _FORCE_INLINE_ void apply_central_impulse(const Vector2 &p_impulse) { linear_velocity += p_impulse * _inv_mass; }
    // p_offset runs from the body's origin to the point hit, in global axes. With an inverse mass
    // of 0.5 and an inverse inertia of 0.1, an impulse of (0, 4) at offset (3, 0) adds (0, 2) to
    // the linear velocity and 0.1 * 12 = 1.2 to the angular one.
    _FORCE_INLINE_ void apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse) {
        linear_velocity += p_impulse * _inv_mass;
        angular_velocity += _inv_inertia * p_offset.cross(p_impulse);
    }
    _FORCE_INLINE_ void apply_torque_impulse(real_t p_torque) { angular_velocity += _inv_inertia * p_torque; }
    // The arithmetic of apply_impulse on the biased pair; the real velocities stay as they are.
    _FORCE_INLINE_ void apply_bias_impulse(const Vector2 &p_pos, const Vector2 &p_j) {
        biased_linear_velocity += p_j * _inv_mass;
        biased_angular_velocity += _inv_inertia * p_pos.cross(p_j);
    }

    void set_active(bool p_active);
    _FORCE_INLINE_ bool is_active() const { return active; }
    // Wakes the sleeping rigid bodies that share a constraint with this one.
    void wakeup_neighbours();

    _FORCE_INLINE_ void wakeup() {
        // Without a space there is no step to take part in, and static and kinematic bodies are
        // not woken this way, so callers may call this on a body of any mode.
        if ((!get_space()) || mode == Physics2DServer::BODY_MODE_STATIC ||
            mode == Physics2DServer::BODY_MODE_KINEMATIC) {
            return;
        }
        set_active(true);
    }

    void set_param(Physics2DServer::BodyParameter p_param, real_t p_value);
    real_t get_param(Physics2DServer::BodyParameter p_param) const;

    void set_mode(Physics2DServer::BodyMode p_mode);
    Physics2DServer::BodyMode get_mode() const { return mode; }

    void set_state(Physics2DServer::BodyState p_state, const Variant &p_variant);
    Variant get_state(Physics2DServer::BodyState p_state) const;

    void set_applied_force(const Vector2 &p_force) { applied_force = p_force; }
    Vector2 get_applied_force() const { return applied_force; }
    void set_applied_torque(real_t p_torque) { applied_torque = p_torque; }
    real_t get_applied_torque() const { return applied_torque; }

    _FORCE_INLINE_ void add_central_force(const Vector2 &p_force) { applied_force += p_force; }
    // An off-centre force also turns the body: (0, 3) at offset (2, 0) adds a torque of 2 * 3 - 0
    // * 0 = 6.
    _FORCE_INLINE_ void add_force(const Vector2 &p_offset, const Vector2 &p_force) {
        applied_force += p_force;
        applied_torque += p_offset.cross(p_force);
    }
    _FORCE_INLINE_ void add_torque(real_t p_torque) { applied_torque += p_torque; }

    _FORCE_INLINE_ void set_continuous_collision_detection_mode(Physics2DServer::CCDMode p_mode) {
        continuous_cd_mode = p_mode;
    }
    _FORCE_INLINE_ Physics2DServer::CCDMode get_continuous_collision_detection_mode() const {
        return continuous_cd_mode;
    }

    void set_space(Space2DSW *p_space) override;

    void update_inertias();

    _FORCE_INLINE_ real_t get_inv_mass() const { return _inv_mass; }
    _FORCE_INLINE_ real_t get_inv_inertia() const { return _inv_inertia; }
    _FORCE_INLINE_ real_t get_friction() const { return friction; }
    _FORCE_INLINE_ Vector2 get_gravity() const { return gravity; }
    _FORCE_INLINE_ real_t get_bounce() const { return bounce; }
    _FORCE_INLINE_ real_t get_linear_damp() const { return linear_damp; }
    _FORCE_INLINE_ real_t get_angular_damp() const { return angular_damp; }
    _FORCE_INLINE_ const Transform2D &get_new_transform() const { return new_transform; }

    void integrate_forces(real_t p_step);
    void integrate_velocities(real_t p_step);

    _FORCE_INLINE_ Vector2 get_motion() const {
        // Rigid and character bodies give the way from the current transform to the new one. The
        // kinematic branch subtracts the other way round, so the same two transforms give the
        // opposite sign there. A static body has no motion. Only the origins count; rotation is
        // left out.
        if (mode > Physics2DServer::BODY_MODE_KINEMATIC) {
            return new_transform.get_origin() - get_transform().get_origin();
        }
        if (mode == Physics2DServer::BODY_MODE_KINEMATIC) {
            return get_transform().get_origin() - new_transform.get_origin();
        }
        return Vector2();
    }

    // One step of the island sleep check; true when this body may sleep.
    bool sleep_test(real_t p_step);

    Physics2DDirectBodyStateSW *get_direct_state() const { return direct_state; }

    Body2DSW();
    ~Body2DSW() override;
};

// -- Inline ------------------------------------------------------------------------------------------

void Body2DSW::add_area(Area2DSW *p_area) {
    const int index = areas.find(AreaCMP(p_area));
    if (index > -1) {
        // Already listed: only the count grows, and the entry keeps the place it got on insertion.
        areas.write[index].refCount += 1;
        return;
    }
    // Behind the areas of the same priority, before the first of a higher one.
    int pos = areas.size();
    // Keeps the list in rising priority. With priorities 0, 1, 1, 5 listed, a new area of priority
    // 1 stops at the 5 and goes in at index 3; one of priority 7 finds nothing higher and goes to
    // the end.
    for (int i = 0; i < areas.size(); i++) {
        if (areas[i].area->get_priority() > p_area->get_priority()) {
            pos = i;
            break;
        }
    }
    Error err = areas.insert(pos, AreaCMP(p_area));
    ERR_FAIL_COND(err != OK);
}

// Undoes one add_area. An area that is not listed is ignored, and the entry goes only when its
// last reference does, which leaves the order of the others unchanged.
void Body2DSW::remove_area(Area2DSW *p_area) {
    const int index = areas.find(AreaCMP(p_area));
    if (index < 0) {
        return;
    }
    areas.write[index].refCount -= 1;
    if (areas[index].refCount < 1) {
        areas.remove(index);
    }
}

// Takes free slots first; once the vector is full, the new contact can only replace the shallowest
// one held. So the deepest contacts survive, in no particular order. With a maximum of 0 nothing
// is recorded.
void Body2DSW::add_contact(const Vector2 &p_local_pos, const Vector2 &p_local_normal, real_t p_depth, int p_local_shape,
                           const Vector2 &p_collider_pos, int p_collider_shape, ObjectID p_collider_instance_id,
                           const RID &p_collider, const Vector2 &p_collider_velocity_at_pos) {
    const int c_max = contacts.size();
    if (c_max == 0) {
        return;
    }
    Contact *c = contacts.ptrw();
    int idx = -1;
    if (contact_count < c_max) {
        idx = contact_count++;
    } else {
        real_t least_depth = 1e20;
        int least_deep = -1;
        for (int i = 0; i < c_max; i++) {
            // The test for i == 0 makes sure that some slot is chosen, however large the stored
            // depths are.
            if (i == 0 || c[i].depth < least_depth) {
                least_deep = i;
                least_depth = c[i].depth;
            }
        }
        // Strictly deeper only: with depths 0.5 and 0.2 held, a new 0.3 takes the second slot,
        // while 0.2 or 0.1 is dropped.
        if (least_deep >= 0 && least_depth < p_depth) {
            idx = least_deep;
        }
        if (idx == -1) {
            return;
        }
    }
    c[idx].local_pos = p_local_pos;
    c[idx].local_normal = p_local_normal;
    c[idx].depth = p_depth;
    c[idx].local_shape = p_local_shape;
    c[idx].collider_pos = p_collider_pos;
    c[idx].collider_shape = p_collider_shape;
    c[idx].collider_instance_id = p_collider_instance_id;
    c[idx].collider = p_collider;
    c[idx].collider_velocity_at_pos = p_collider_velocity_at_pos;
}

#endif // VEXEL_BODY_2D_SW_H
