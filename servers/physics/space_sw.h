/*
 * Holds what one simulated world keeps between and during steps, while StepSW::step drives the
 * order of work. A step locks the space, stores its length, calls setup(), integrates forces over
 * the active list, calls update() to refresh the pairs, then sets up and solves constraints, moves
 * the bodies and calls update() again before unlocking. Bodies and areas enter the work lists
 * through their own list nodes, so joining or leaving needs no allocation here. Counts and timings
 * are written by the step and only read back through the getters.
 */
#ifndef VEXEL_SPACE_SW_H
#define VEXEL_SPACE_SW_H

// One 3D world: its broad phase, the bodies and areas in it, the pair records the broad phase's
// overlaps turn into, the per-step lists and the parameters of the solver. Its direct state
// answers point, ray and shape queries between steps.

#include "core/templates/self_list.h"
#include "core/templates/set.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/broad_phase_sw.h"

class SpaceSW;

class PhysicsDirectSpaceStateSW : public PhysicsDirectSpaceState {
    VXCLASS(PhysicsDirectSpaceStateSW, PhysicsDirectSpaceState);

public:
    // Starts null, so whoever creates the state must point it at its space before a query is made.
    SpaceSW *space = nullptr;

    int intersect_point(const Vector3 &p_point, ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude,
                        uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas) override;
    bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result, const Set<RID> &p_exclude,
                       uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas,
                       bool p_pick_ray) override;
    int intersect_shape(const RID &p_shape, const Transform &p_xform, float p_margin, ShapeResult *r_results,
                        int p_result_max, const Set<RID> &p_exclude, uint32_t p_collision_mask,
                        bool p_collide_with_bodies, bool p_collide_with_areas) override;
    bool cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion, float p_margin,
                     float &p_closest_safe, float &p_closest_unsafe, const Set<RID> &p_exclude,
                     uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas,
                     ShapeRestInfo *r_info) override;
    bool collide_shape(RID p_shape, const Transform &p_shape_xform, float p_margin, Vector3 *r_results,
                       int p_result_max, int &r_result_count, const Set<RID> &p_exclude, uint32_t p_collision_mask,
                       bool p_collide_with_bodies, bool p_collide_with_areas) override;
    bool rest_info(RID p_shape, const Transform &p_shape_xform, float p_margin, ShapeRestInfo *r_info,
                   const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies,
                   bool p_collide_with_areas) override;
    Vector3 get_closest_point_to_object_volume(RID p_object, const Vector3 p_point) const override;
};

class SpaceSW : public RID_Data {
public:
    // Phases in the order a step runs them, used as indices into elapsed_time; ELAPSED_TIME_MAX is
    // the array size, not a phase. Each phase starts where the one before it ended. Joining and
    // counting the islands falls under INTEGRATE_VELOCITIES, because it waits for the solve, while
    // GENERATE_ISLANDS covers the first update(), the area pairs and the gathering of bodies. The
    // closing update() is not timed.
    enum ElapsedTime {
        ELAPSED_TIME_INTEGRATE_FORCES,
        ELAPSED_TIME_GENERATE_ISLANDS,
        ELAPSED_TIME_SETUP_CONSTRAINTS,
        ELAPSED_TIME_SOLVE_CONSTRAINTS,
        ELAPSED_TIME_INTEGRATE_VELOCITIES,
        ELAPSED_TIME_MAX,
    };
    static constexpr int QUERY_RESULT_MAX = PhysicsDirectSpaceState::QUERY_RESULT_MAX;

private:
    uint64_t elapsed_time[ELAPSED_TIME_MAX] = {};
    PhysicsDirectSpaceStateSW *direct_access = nullptr;
    RID self;
    BroadPhaseSW *broadphase = nullptr;
    // StepSW copies this list into an array before it integrates, so bodies may join or leave
    // meanwhile. It reads the list again after update(), to pick up bodies woken by new pairs.
    // Kinematic bodies may be in it too: they are integrated but never gathered into islands.
    SelfList<BodySW>::List active_list;
    SelfList<BodySW>::List inertia_update_list;
    SelfList<BodySW>::List state_query_list;
    SelfList<AreaSW>::List monitor_query_list;
    SelfList<AreaSW>::List area_moved_list;

    // Static, so there is no this to work with: the object the callback acts for has to arrive
    // through p_self.
    static void *_broadphase_pair(CollisionObjectSW *A, int p_subindex_A, CollisionObjectSW *B, int p_subindex_B,
                                  void *p_data, void *p_self);
    static void _broadphase_unpair(CollisionObjectSW *A, int p_subindex_A, CollisionObjectSW *B, int p_subindex_B,
                                   void *p_data, void *p_self);

    Set<CollisionObjectSW *> objects;
    AreaSW *area = nullptr; // the default area
    // The step runs setup() on each of these right after update() and drops the result, so they
    // never reach the solver. This happens even when the step length is zero.
    Set<ConstraintSW *> area_pairs; // tested every step, whether their bodies sleep or not
    // StepSW sorts constraints by serial so that runs repeat. The key is the serial doubled, plus
    // one for a joint: serial 5 gives 10 for a contact pair and 11 for a joint.
    uint64_t last_constraint_serial = 0;

    float contact_recycle_radius = 0.01f;
    float contact_max_separation = 0.05f;
    float contact_max_allowed_penetration = 0.01f;
    float constraint_bias = 0.01f;
    // The two speed limits and the time below go to sleep_test() for every island member in each
    // moving step. An island sleeps only if all its members pass, so one restless body keeps the
    // whole pile awake.
    float body_linear_velocity_sleep_threshold = 0.1f;
    float body_angular_velocity_sleep_threshold = 0.13962634015954636f;
    float body_time_to_sleep = 0.5f;
    float body_angular_velocity_damp_ratio = 10.0f;

    bool locked = false;
    float step_size = 0.0f;
    int island_count = 0;
    int active_objects = 0;
    int collision_pairs = 0;

    RID static_global_body;
    // Its size is the capacity, and contact_debug_count says how many entries this step has
    // filled.
    LocalVector<Vector3> contact_debug;
    int contact_debug_count = 0;

    // Lets the queries reach the broad phase and other private state directly.
    friend class PhysicsDirectSpaceStateSW;

public:
    // Parallel buffers: entry i here goes with entry i of the subindex array. They are shared by
    // the whole space, so results must be used before another cull overwrites them.
    CollisionObjectSW *intersection_query_results[QUERY_RESULT_MAX];
    int intersection_query_subindex_results[QUERY_RESULT_MAX];

    void set_self(const RID &p_self) { self = p_self; }
    RID get_self() const { return self; }

    void set_default_area(AreaSW *p_area) { area = p_area; }
    AreaSW *get_default_area() const { return area; }

    const SelfList<BodySW>::List &get_active_body_list() const { return active_list; }
    // The list links the caller's own node instead of copying it, so the node must stay alive
    // until it is removed.
    void body_add_to_active_list(SelfList<BodySW> *p_body) { active_list.add(p_body); }
    void body_remove_from_active_list(SelfList<BodySW> *p_body) { active_list.remove(p_body); }
    void body_add_to_inertia_update_list(SelfList<BodySW> *p_body) { inertia_update_list.add(p_body); }
    void body_remove_from_inertia_update_list(SelfList<BodySW> *p_body) { inertia_update_list.remove(p_body); }
    void body_add_to_state_query_list(SelfList<BodySW> *p_body) { state_query_list.add(p_body); }
    void body_remove_from_state_query_list(SelfList<BodySW> *p_body) { state_query_list.remove(p_body); }
    void area_add_to_monitor_query_list(SelfList<AreaSW> *p_area) { monitor_query_list.add(p_area); }
    void area_remove_from_monitor_query_list(SelfList<AreaSW> *p_area) { monitor_query_list.remove(p_area); }
    void area_add_to_moved_list(SelfList<AreaSW> *p_area) { area_moved_list.add(p_area); }
    void area_remove_from_moved_list(SelfList<AreaSW> *p_area) { area_moved_list.remove(p_area); }
    const SelfList<AreaSW>::List &get_moved_area_list() const { return area_moved_list; }
    // Not const, unlike the active and moved lists, so the caller can take entries out while
    // working through it.
    SelfList<BodySW>::List &get_inertia_update_list() { return inertia_update_list; }

    BroadPhaseSW *get_broadphase() { return broadphase; }
    const Set<ConstraintSW *> &get_area_pairs() const { return area_pairs; }

    void add_object(CollisionObjectSW *p_object);
    void remove_object(CollisionObjectSW *p_object);
    const Set<CollisionObjectSW *> &get_objects() const { return objects; }

    float get_contact_recycle_radius() const { return contact_recycle_radius; }
    float get_contact_max_separation() const { return contact_max_separation; }
    float get_contact_max_allowed_penetration() const { return contact_max_allowed_penetration; }
    float get_body_linear_velocity_sleep_threshold() const { return body_linear_velocity_sleep_threshold; }
    float get_body_angular_velocity_sleep_threshold() const { return body_angular_velocity_sleep_threshold; }
    float get_body_time_to_sleep() const { return body_time_to_sleep; }

    // Runs twice in a step: after the forces, so that pairs exist before islands are gathered, and
    // after the motion, so that the space matches the new positions.
    void update();
    // Runs at the start of a step, before any force is integrated.
    void setup();
    // Not called by StepSW::step, so the owner of the step loop has to call it separately.
    void call_queries();

    bool is_locked() const { return locked; }
    // A plain flag, not a mutex: it blocks nobody and does not count, so a single unlock() clears
    // it however often lock() was called.
    void lock() { locked = true; }
    void unlock() { locked = false; }

    float get_step() const { return step_size; }
    // Takes the step length as given, even zero or negative, so a reader must check it before
    // dividing by it.
    void set_step(float p_step) { step_size = p_step; }

    void set_param(PhysicsServer::SpaceParameter p_param, float p_value);
    float get_param(PhysicsServer::SpaceParameter p_param) const;

    // Set after the solve, since only constraint setup finds which contacts touch. In a step of
    // zero length no constraint is set up, so each gathered body counts as its own island: two
    // jointed bodies give 2.
    void set_island_count(int p_island_count) { island_count = p_island_count; }
    int get_island_count() const { return island_count; }
    // Counted after setup() but before update(), so bodies woken by this step's new pairs are left
    // out.
    void set_active_objects(int p_active_objects) { active_objects = p_active_objects; }
    int get_active_objects() const { return active_objects; }
    int get_collision_pairs() const { return collision_pairs; }

    PhysicsDirectSpaceStateSW *get_direct_state() { return direct_access; }

    // A negative amount becomes zero, which turns contact debugging off.
    void set_debug_contacts(int p_amount) { contact_debug.resize(MAX(p_amount, 0)); }
    bool is_debugging_contacts() const { return !contact_debug.empty(); }
    // Contacts beyond the capacity are dropped: with room for 2, a third call in the same step
    // changes nothing. The count returns to zero at the start of each step.
    void add_debug_contact(const Vector3 &p_contact) {
        if (contact_debug_count < (int)contact_debug.size()) {
            contact_debug[contact_debug_count++] = p_contact;
        }
    }
    Vector<Vector3> get_debug_contacts() const;
    int get_debug_contact_count() const { return contact_debug_count; }
    void reset_debug_contacts() { contact_debug_count = 0; }

    void set_static_global_body(RID p_body) { static_global_body = p_body; }
    RID get_static_global_body() const { return static_global_body; }

    // Values are in microseconds, as the step passes differences of get_ticks_usec(). The index is
    // not checked, so it must be below ELAPSED_TIME_MAX.
    void set_elapsed_time(ElapsedTime p_time, uint64_t p_msec) { elapsed_time[p_time] = p_msec; }
    uint64_t get_elapsed_time(ElapsedTime p_time) const { return elapsed_time[p_time]; }

    // Whether an object passes a query's filters.
    bool query_accepts(CollisionObjectSW *p_object, const Set<RID> &p_exclude, uint32_t p_collision_mask,
                       bool p_collide_with_bodies, bool p_collide_with_areas) const;

    bool test_body_motion(BodySW *p_body, const Transform &p_from, const Vector3 &p_motion, bool p_infinite_inertia,
                          float p_margin, PhysicsServer::MotionResult *r_result, bool p_exclude_raycast_shapes,
                          const Set<RID> &p_exclude);
    // How far the body's ray shapes must move to stop penetrating anything, and what each touches.
    // Returns the number of entries of r_results used.
    int test_body_ray_separation(BodySW *p_body, const Transform &p_transform, bool p_infinite_inertia,
                                 Vector3 &r_recover_motion, PhysicsServer::SeparationResult *r_results,
                                 int p_result_max, float p_margin);
    // Candidates in the box that can meet the body (not itself, not an area, layers and
    // exceptions either way), in the query buffers.
    int cull_aabb_for_body(BodySW *p_body, const AABB &p_box);

    SpaceSW();
    ~SpaceSW() override;
    // A copy would share the broad phase and direct state pointers, and list nodes that can belong
    // to only one list.
    SpaceSW(const SpaceSW &) = delete;
    SpaceSW &operator=(const SpaceSW &) = delete;
};

#endif // VEXEL_SPACE_SW_H
