/*
 * Declares the state one 2D physics space keeps between and during steps, plus the query object
 * that reads it. Bodies and areas enter through add_object, and the broad phase reports overlaps
 * back through the two static pair callbacks. Work for the step is queued on intrusive lists,
 * which outside code fills through the add and remove methods and the step reaches through the
 * mutable accessors. Direct queries and motion tests share one pair of fixed candidate buffers
 * inside the space, so results from one call are overwritten by the next.
 */
#ifndef VEXEL_SPACE_2D_SW_H
#define VEXEL_SPACE_2D_SW_H

// One 2D world: its broad phase, the lists through which the step finds the bodies and areas that
// need work, its contact and sleep parameters, and its queries (Physics2DDirectSpaceStateSW), which
// refuse while the space is stepped and, with a physics thread, outside the sync window.

#include "core/templates/self_list.h"
#include "core/templates/set.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/area_pair_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/body_pair_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_2d_server.h"

// The query class below holds a pointer to the space before the space is defined, so the name has
// to be declared first.
class Space2DSW;

// Query front end bound to one space through its space pointer. It keeps no results of its own:
// hits go to arrays or references supplied by the caller, and p_result_max states how many entries
// such an array can hold. By default a query matches every bit of the 32-bit collision mask,
// includes bodies and leaves areas out.
class Physics2DDirectSpaceStateSW : public Physics2DDirectSpaceState {
    VXCLASS(Physics2DDirectSpaceStateSW, Physics2DDirectSpaceState);

    // False (reported) while the space cannot be read.
    bool _can_query() const;

public:
    // Null until it is assigned, so it must point at the owning space before a query runs.
    Space2DSW *space = nullptr;

    int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max,
                        const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
                        bool p_collide_with_bodies = true, bool p_collide_with_areas = false,
                        bool p_pick_point = false) override;
    int intersect_point_on_canvas(const Vector2 &p_point, ObjectID p_canvas_instance_id, ShapeResult *r_results,
                                  int p_result_max, const Set<RID> &p_exclude = Set<RID>(),
                                  uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true,
                                  bool p_collide_with_areas = false, bool p_pick_point = false) override;
    // Common form of the two point queries above. The canvas filter is a separate flag, so no
    // ObjectID value has to mean "no canvas". It has no default arguments, which makes each caller
    // spell out the filtering it wants.
    int _intersect_point_impl(const Vector2 &p_point, ShapeResult *r_results, int p_result_max,
                              const Set<RID> &p_exclude, uint32_t p_collision_mask, bool p_collide_with_bodies,
                              bool p_collide_with_areas, bool p_pick_point, bool p_filter_by_canvas,
                              ObjectID p_canvas_instance_id);
    bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result,
                       const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
                       bool p_collide_with_bodies = true, bool p_collide_with_areas = false) override;
    int intersect_shape(const RID &p_shape, const Transform2D &p_xform, const Vector2 &p_motion, float p_margin,
                        ShapeResult *r_results, int p_result_max, const Set<RID> &p_exclude = Set<RID>(),
                        uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true,
                        bool p_collide_with_areas = false) override;
    bool cast_motion(const RID &p_shape, const Transform2D &p_xform, const Vector2 &p_motion, float p_margin,
                     float &r_closest_safe, float &r_closest_unsafe, const Set<RID> &p_exclude = Set<RID>(),
                     uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true,
                     bool p_collide_with_areas = false) override;
    bool collide_shape(RID p_shape, const Transform2D &p_shape_xform, const Vector2 &p_motion, float p_margin,
                       Vector2 *r_results, int p_result_max, int &r_result_count,
                       const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
                       bool p_collide_with_bodies = true, bool p_collide_with_areas = false) override;
    bool rest_info(RID p_shape, const Transform2D &p_shape_xform, const Vector2 &p_motion, float p_margin,
                   ShapeRestInfo *r_info, const Set<RID> &p_exclude = Set<RID>(),
                   uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true,
                   bool p_collide_with_areas = false) override;
};

class Space2DSW : public RID_Data {
public:
    // Indexes elapsed_time. ELAPSED_TIME_MAX is the array size and not a phase, so a new phase
    // must be inserted before it.
    enum ElapsedTime {
        ELAPSED_TIME_INTEGRATE_FORCES,
        ELAPSED_TIME_GENERATE_ISLANDS,
        ELAPSED_TIME_SETUP_CONSTRAINTS,
        ELAPSED_TIME_SOLVE_CONSTRAINTS,
        ELAPSED_TIME_INTEGRATE_VELOCITIES,
        ELAPSED_TIME_MAX
    };

    // The candidates one query or motion test can see: a cull never returns more.
    static constexpr int INTERSECTION_QUERY_MAX = 2048;

private:
    uint64_t elapsed_time[ELAPSED_TIME_MAX] = {};

    // Handed out by get_direct_state, which returns this same object on each call instead of
    // creating one.
    Physics2DDirectSpaceStateSW *direct_access;
    RID self;

    BroadPhase2DSW *broadphase;
    // These lists link SelfList nodes passed in by pointer, so a body or area must be taken off
    // them before it is freed, or the list would keep a dangling node.
    SelfList<Body2DSW>::List active_list;
    SelfList<Body2DSW>::List inertia_update_list;
    SelfList<Body2DSW>::List state_query_list;
    SelfList<Area2DSW>::List monitor_query_list;
    SelfList<Area2DSW>::List area_moved_list;

    // Static, so there is no this pointer: p_self is the untyped pointer that carries the space.
    // The subindices tell which shape of each object takes part, so two objects with several
    // shapes can form more than one pair.
    static void *_broadphase_pair(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B,
                                  int p_subindex_B, void *p_pair_data, void *p_self);
    static void _broadphase_unpair(CollisionObject2DSW *A, int p_subindex_A, CollisionObject2DSW *B,
                                   int p_subindex_B, void *p_data, void *p_self);

    // A set of raw pointers, so an object appears at most once. Outside code gets a const view and
    // has to change membership through add_object and remove_object.
    Set<CollisionObject2DSW *> objects;

    Area2DSW *area = nullptr; // the default area

    // Contact and solver tuning, with defaults that hold until set_param changes them.
    real_t contact_recycle_radius = 1.0;
    real_t contact_max_separation = 1.5;
    real_t contact_max_allowed_penetration = 0.3;
    real_t constraint_bias = 0.2;

    // Parallel buffers: entry i here and entry i of the subindex array describe one candidate, the
    // object and its shape. With 3000 overlapping shapes, 2048 are seen and the other 952 are not
    // considered. At 2048 pointers plus 2048 ints, they also make a space far too large to place
    // casually on the stack.
    CollisionObject2DSW *intersection_query_results[INTERSECTION_QUERY_MAX];
    int intersection_query_subindex_results[INTERSECTION_QUERY_MAX];

    // Unlike the contact values above, these three have no initializer here, so a constructor must
    // set them before their getters are read.
    real_t body_linear_velocity_sleep_threshold;
    real_t body_angular_velocity_sleep_threshold;
    real_t body_time_to_sleep;

    // A plain flag, not a mutex: lock() never blocks or waits. It does not count either, so after
    // two lock() calls a single unlock() leaves the space unlocked.
    bool locked = false;
    // Starts above zero, so a reader that divides by the step before the first one has run does
    // not divide by zero.
    real_t last_step = 0.001;

    int island_count = 0;
    int active_objects = 0;
    int collision_pairs = 0;

    // Returns just an int and takes no output array; the candidates themselves are left in the two
    // intersection_query buffers.
    int _cull_aabb_for_body(Body2DSW *p_body, const Rect2 &p_aabb);

    Vector<Vector2> contact_debug;
    // Number of valid points at the front of contact_debug. It is separate from the vector's size
    // so that a reset can drop the points without giving up the storage.
    int contact_debug_count = 0;

    // Lets queries use the private broad phase and candidate buffers directly.
    friend class Physics2DDirectSpaceStateSW;

public:
    _FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
    _FORCE_INLINE_ RID get_self() const { return self; }

    void set_default_area(Area2DSW *p_area) { area = p_area; }
    Area2DSW *get_default_area() const { return area; }

    // Read-only view of the list that active_bodies() exposes for modification.
    const SelfList<Body2DSW>::List &get_active_body_list() const;
    void body_add_to_active_list(SelfList<Body2DSW> *p_body);
    void body_remove_from_active_list(SelfList<Body2DSW> *p_body);
    void body_add_to_inertia_update_list(SelfList<Body2DSW> *p_body);
    void body_remove_from_inertia_update_list(SelfList<Body2DSW> *p_body);
    void area_add_to_moved_list(SelfList<Area2DSW> *p_area);
    void area_remove_from_moved_list(SelfList<Area2DSW> *p_area);
    const SelfList<Area2DSW>::List &get_moved_area_list() const;

    void body_add_to_state_query_list(SelfList<Body2DSW> *p_body);
    void body_remove_from_state_query_list(SelfList<Body2DSW> *p_body);

    void area_add_to_monitor_query_list(SelfList<Area2DSW> *p_area);
    void area_remove_from_monitor_query_list(SelfList<Area2DSW> *p_area);

    BroadPhase2DSW *get_broadphase() { return broadphase; }

    void add_object(CollisionObject2DSW *p_object);
    void remove_object(CollisionObject2DSW *p_object);
    const Set<CollisionObject2DSW *> &get_objects() const { return objects; }

    _FORCE_INLINE_ real_t get_contact_recycle_radius() const { return contact_recycle_radius; }
    _FORCE_INLINE_ real_t get_contact_max_separation() const { return contact_max_separation; }
    _FORCE_INLINE_ real_t get_contact_max_allowed_penetration() const { return contact_max_allowed_penetration; }
    _FORCE_INLINE_ real_t get_constraint_bias() const { return constraint_bias; }
    _FORCE_INLINE_ real_t get_body_linear_velocity_sleep_threshold() const {
        return body_linear_velocity_sleep_threshold;
    }
    _FORCE_INLINE_ real_t get_body_angular_velocity_sleep_threshold() const {
        return body_angular_velocity_sleep_threshold;
    }
    _FORCE_INLINE_ real_t get_body_time_to_sleep() const { return body_time_to_sleep; }

    // The step: the lists it drains and fills.
    SelfList<Body2DSW>::List &active_bodies() { return active_list; }
    // These return the lists themselves, not copies. Removing a node while walking one changes the
    // list being walked, so fetch the next element first.
    SelfList<Body2DSW>::List &inertia_update_bodies() { return inertia_update_list; }
    SelfList<Body2DSW>::List &state_query_bodies() { return state_query_list; }
    SelfList<Area2DSW>::List &monitor_query_areas() { return monitor_query_list; }
    SelfList<Area2DSW>::List &moved_areas() { return area_moved_list; }

    // Sole public way to change the tuning values; the inline getters above read the same fields
    // without going through the enum.
    void set_param(Physics2DServer::SpaceParameter p_param, real_t p_value);
    real_t get_param(Physics2DServer::SpaceParameter p_param) const;

    void lock() { locked = true; }
    void unlock() { locked = false; }
    bool is_locked() const { return locked; }

    void set_last_step(real_t p_step) { last_step = p_step; }
    real_t get_last_step() const { return last_step; }

    // The step reports this and the active object count; the space stores them as given. The
    // collision pair count has no setter, so it can change only from inside the class and its
    // friend.
    void set_island_count(int p_island_count) { island_count = p_island_count; }
    int get_island_count() const { return island_count; }
    void set_active_objects(int p_active_objects) { active_objects = p_active_objects; }
    int get_active_objects() const { return active_objects; }
    int get_collision_pairs() const { return collision_pairs; }

    Physics2DDirectSpaceStateSW *get_direct_state() { return direct_access; }

    void set_debug_contacts(int p_amount);
    _FORCE_INLINE_ const Vector<Vector2> &get_debug_contacts() const { return contact_debug; }
    _FORCE_INLINE_ int get_debug_contact_count() const { return contact_debug_count; }
    // Clears the count and leaves the old points in the vector, so readers must stop at
    // get_debug_contact_count() and not at the vector's size.
    _FORCE_INLINE_ void reset_debug_contact_count() { contact_debug_count = 0; }

    // Stores the value as passed, with no unit conversion and no bounds check on the index.
    void set_elapsed_time(ElapsedTime p_time, uint64_t p_msec) { elapsed_time[p_time] = p_msec; }
    uint64_t get_elapsed_time(ElapsedTime p_time) const { return elapsed_time[p_time]; }

    // Tests a given body from p_from along p_motion, not from wherever the body currently is. Ray
    // shapes are left out by default; test_body_ray_separation is the call that deals with them.
    bool test_body_motion(Body2DSW *p_body, const Transform2D &p_from, const Vector2 &p_motion,
                          bool p_infinite_inertia, real_t p_margin, Physics2DServer::MotionResult *r_result,
                          bool p_exclude_raycast_shapes = true, const Set<RID> &p_exclude = Set<RID>());
    // r_recover_motion is an output of the call, and r_results must have room for p_result_max
    // entries. There is no exclusion set here, unlike in test_body_motion.
    int test_body_ray_separation(Body2DSW *p_body, const Transform2D &p_transform, bool p_infinite_inertia,
                                 Vector2 &r_recover_motion, Physics2DServer::SeparationResult *r_results,
                                 int p_result_max, real_t p_margin);

    Space2DSW();
    ~Space2DSW() override;
};

#endif // VEXEL_SPACE_2D_SW_H
