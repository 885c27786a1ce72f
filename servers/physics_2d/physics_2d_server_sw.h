/*
 * Declares the concrete 2D physics server that stands behind the abstract Physics2DServer
 * interface. Callers hold RIDs, and the kind tables turn an RID back into the object it names. A
 * simulation needs init() first, because it makes the stepper that step() works with; shapes,
 * spaces, areas, bodies and joints are then made and linked through RID calls. Space activity
 * decides what a step advances, the atomic counters publish figures about it, and user callbacks
 * wait for flush_queries(). Frees requested during that flush collect in a pending list, while a
 * set of live RIDs lets the destructor clear up whatever is left.
 */
#ifndef VEXEL_PHYSICS_2D_SERVER_SW_H
#define VEXEL_PHYSICS_2D_SERVER_SW_H

// The built-in 2D physics server ("VexelPhysics"). It owns every shape, space, area, body and joint it
// hands out; each kind lives in a table that resolves only the RIDs it made and has not freed, so a
// stale RID or one of another kind names nothing. step() advances every active space by one step;
// flush_queries() then delivers the force-integration callbacks and area reports. Objects a
// callback frees during the flush are freed when the flush ends.
//
// A joint lives until it is freed or one of its bodies is: freeing a body frees its joints first.
// Joints keep their bodies across a change of space.

#include <atomic>

#include "core/templates/local_vector.h"
#include "servers/physics_2d/joints_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/rid_table.h"

class Physics2DServerSW : public Physics2DServer {
    VXCLASS(Physics2DServerSW, Physics2DServer);

    // Both friends are the direct-state classes, which are given access to the private tables and
    // flags below instead of going through RID calls.
    friend class Physics2DDirectSpaceStateSW;
    friend class Physics2DDirectBodyStateSW;

    bool active = true;
    // Starts at 8 and is replaced by whatever set_collision_iterations() is given; the setter does
    // not clamp the value.
    int iterations = 8;
    bool doing_sync = false;
    bool using_threads = false;
    // Tells a free that arrives from inside a callback apart from an ordinary one, so that the
    // object can wait in pending_frees while the flush may still be using it.
    bool flushing_queries = false;

    // Published after each step: get_process_info may be asked from another thread.
    std::atomic<int> island_count{0};
    // Each counter is atomic by itself, but the three are not updated as a unit. A reader on
    // another thread can see the island count of one step beside the pair count of the step
    // before.
    std::atomic<int> active_objects{0};
    std::atomic<int> collision_pairs{0};

    Step2DSW *stepper = nullptr; // made by init, released by finish; null: step does nothing
    // Holds plain pointers and owns nothing. A space has to leave this set before it is deleted,
    // or the next step() would follow a dangling pointer.
    Set<const Space2DSW *> active_spaces;

    // Mutable so that const getters, which also start from an RID, can use the tables without
    // regard to whether a lookup changes them. The object kinds are kept apart here, so an area
    // RID passed to a body call does not resolve.
    mutable RIDTable<Shape2DSW> shape_owner;
    mutable RIDTable<Space2DSW> space_owner;
    mutable RIDTable<Area2DSW> area_owner;
    mutable RIDTable<Body2DSW> body_owner;
    mutable RIDTable<Joint2DSW> joint_owner;

    // Creation has to add an RID here and freeing has to remove it. An RID missing from the set
    // would be overlooked by the destructor, and one left behind would be freed a second time.
    Set<RID> live_rids;             // everything not yet freed, so the destructor can free it in order
    LocalVector<RID> pending_frees; // freed while flushing queries; released when the flush ends

    RID _shape_create(ShapeType p_shape);
    void _free_now(RID p_rid);
    RID _joint_make(Joint2DSW *p_joint);
    // Joints have to go before the body does, since a joint keeps hold of its bodies and would
    // otherwise be left pointing at a deleted one.
    void _free_joints_of(Body2DSW *p_body);

    // Carries the caller's result buffer through the untyped user data pointer of the collision
    // callback: where to write, how much fits and how much has been written. The buffer stays the
    // caller's, so this struct need only live as long as the query that uses it.
    struct CollCbkData {
        Vector2 *ptr;
        int max;
        int amount;
    };
    // Static so that it can be passed as a plain function pointer; p_userdata has to point at a
    // CollCbkData. One call reports a pair of points, not a single contact position.
    static void _shape_col_cbk(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);

public:
    // Typed as this class, not as the interface, so that engine code can reach members the
    // interface does not offer, such as get_shape().
    static Physics2DServerSW *singletonsw;

    // Lookups by RID for the engine's own parts; null for an RID of another kind or a freed one.
    Shape2DSW *get_shape(RID p_rid) const { return shape_owner.get(p_rid); }
    CollisionObject2DSW *get_collision_object(RID p_rid) const;
    bool is_using_threads() const { return using_threads; }
    bool is_doing_sync() const { return doing_sync; }
    // Reports one less than the stepper's own counter, so a counter of 5 gives 4. The subtraction
    // is unsigned and relies on that counter being at least 1. Before init and after finish there
    // is no stepper and the answer is 0.
    uint64_t get_step_count() const { return stepper ? stepper->get_step_count() - 1 : 0; }

    // The kind of a shape is fixed by the function that creates it, and its geometry is handed
    // over separately through shape_set_data().
    RID line_shape_create() override;
    RID ray_shape_create() override;
    RID segment_shape_create() override;
    RID circle_shape_create() override;
    RID rectangle_shape_create() override;
    RID capsule_shape_create() override;
    RID convex_polygon_shape_create() override;
    RID concave_polygon_shape_create() override;
    // One signature serves every shape kind, so what p_data has to contain depends on the kind the
    // RID was created with.
    void shape_set_data(RID p_shape, const Variant &p_data) override;
    void shape_set_custom_solver_bias(RID p_shape, float p_bias) override;
    ShapeType shape_get_type(RID p_shape) const override;
    Variant shape_get_data(RID p_shape) const override;
    float shape_get_custom_solver_bias(RID p_shape) const override;
    // Places both shapes by the transforms passed in, so neither has to belong to a body or a
    // space. r_results is the caller's buffer, p_result_max states its capacity and r_result_count
    // receives the number of results.
    bool shape_collide(RID p_shape_A, const Transform2D &p_xform_A, const Vector2 &p_motion_A, RID p_shape_B,
                       const Transform2D &p_xform_B, const Vector2 &p_motion_B, Vector2 *r_results, int p_result_max,
                       int &r_result_count) override;

    RID space_create() override;
    // Decides whether step() advances the space; objects in an inactive space stay where the last
    // step left them, unless they are moved by other calls.
    void space_set_active(RID p_space, bool p_active) override;
    bool space_is_active(RID p_space) const override;
    void space_set_param(RID p_space, SpaceParameter p_param, float p_value) override;
    float space_get_param(RID p_space, SpaceParameter p_param) const override;
    // Returns a raw pointer, not an RID, so the kind tables no longer protect the caller: a
    // pointer kept after its space is freed is not detected as stale.
    Physics2DDirectSpaceState *space_get_direct_state(RID p_space) override;
    void space_set_debug_contacts(RID p_space, int p_max_contacts) override;
    Vector<Vector2> space_get_contacts(RID p_space) const override;
    int space_get_contact_count(RID p_space) const override;

    RID area_create() override;
    void area_set_space(RID p_area, RID p_space) override;
    RID area_get_space(RID p_area) const override;
    void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override;
    AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override;
    // The transform and the disabled flag belong to this attachment, not to the shape. Later calls
    // therefore name the attachment by its index in the area, while the shape's own data is still
    // changed through the shape RID.
    void area_add_shape(RID p_area, RID p_shape, const Transform2D &p_transform = Transform2D(),
                        bool p_disabled = false) override;
    void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override;
    void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform2D &p_transform) override;
    int area_get_shape_count(RID p_area) const override;
    RID area_get_shape(RID p_area, int p_shape_idx) const override;
    Transform2D area_get_shape_transform(RID p_area, int p_shape_idx) const override;
    void area_remove_shape(RID p_area, int p_shape_idx) override;
    void area_clear_shapes(RID p_area) override;
    void area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) override;
    void area_attach_object_instance_id(RID p_area, ObjectID p_id) override;
    ObjectID area_get_object_instance_id(RID p_area) const override;
    void area_attach_canvas_instance_id(RID p_area, ObjectID p_id) override;
    ObjectID area_get_canvas_instance_id(RID p_area) const override;
    void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override;
    void area_set_transform(RID p_area, const Transform2D &p_transform) override;
    Variant area_get_param(RID p_area, AreaParameter p_param) const override;
    Transform2D area_get_transform(RID p_area) const override;
    void area_set_collision_mask(RID p_area, uint32_t p_mask) override;
    void area_set_collision_layer(RID p_area, uint32_t p_layer) override;
    void area_set_monitorable(RID p_area, bool p_monitorable) override;
    void area_set_pickable(RID p_area, bool p_pickable) override;
    // The receiver is called from flush_queries(), not at the moment an overlap is found during
    // step(), so a report describes a step that has already finished.
    void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
    void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;

    RID body_create() override;
    void body_set_space(RID p_body, RID p_space) override;
    RID body_get_space(RID p_body) const override;
    void body_set_mode(RID p_body, BodyMode p_mode) override;
    BodyMode body_get_mode(RID p_body) const override;
    void body_add_shape(RID p_body, RID p_shape, const Transform2D &p_transform = Transform2D(),
                        bool p_disabled = false) override;
    void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override;
    void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform2D &p_transform) override;
    void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) override;
    int body_get_shape_count(RID p_body) const override;
    RID body_get_shape(RID p_body, int p_shape_idx) const override;
    Transform2D body_get_shape_transform(RID p_body, int p_shape_idx) const override;
    Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const override;
    void body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) override;
    void body_set_shape_as_one_way_collision(RID p_body, int p_shape_idx, bool p_enable, float p_margin) override;
    void body_remove_shape(RID p_body, int p_shape_idx) override;
    void body_clear_shapes(RID p_body) override;
    void body_attach_object_instance_id(RID p_body, ObjectID p_id) override;
    ObjectID body_get_object_instance_id(RID p_body) const override;
    void body_attach_canvas_instance_id(RID p_body, ObjectID p_id) override;
    ObjectID body_get_canvas_instance_id(RID p_body) const override;
    void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) override;
    CCDMode body_get_continuous_collision_detection_mode(RID p_body) const override;
    void body_set_collision_layer(RID p_body, uint32_t p_layer) override;
    uint32_t body_get_collision_layer(RID p_body) const override;
    void body_set_collision_mask(RID p_body, uint32_t p_mask) override;
    uint32_t body_get_collision_mask(RID p_body) const override;
    void body_set_param(RID p_body, BodyParameter p_param, float p_value) override;
    float body_get_param(RID p_body, BodyParameter p_param) const override;
    // The type expected in p_variant depends on p_state, and body_get_state() hands back the
    // matching kind of value.
    void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override;
    Variant body_get_state(RID p_body, BodyState p_state) const override;
    void body_set_applied_force(RID p_body, const Vector2 &p_force) override;
    Vector2 body_get_applied_force(RID p_body) const override;
    void body_set_applied_torque(RID p_body, float p_torque) override;
    float body_get_applied_torque(RID p_body) const override;
    void body_add_central_force(RID p_body, const Vector2 &p_force) override;
    void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) override;
    void body_add_torque(RID p_body, float p_torque) override;
    void body_apply_central_impulse(RID p_body, const Vector2 &p_impulse) override;
    void body_apply_torque_impulse(RID p_body, float p_torque) override;
    void body_apply_impulse(RID p_body, const Vector2 &p_offset, const Vector2 &p_impulse) override;
    void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) override;
    void body_add_collision_exception(RID p_body, RID p_body_b) override;
    void body_remove_collision_exception(RID p_body, RID p_body_b) override;
    void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override;
    void body_set_max_contacts_reported(RID p_body, int p_contacts) override;
    int body_get_max_contacts_reported(RID p_body) const override;
    void body_set_contacts_reported_depth_threshold(RID p_body, float p_threshold) override;
    float body_get_contacts_reported_depth_threshold(RID p_body) const override;
    void body_set_omit_force_integration(RID p_body, bool p_omit) override;
    bool body_is_omitting_force_integration(RID p_body) const override;
    // Called during flush_queries(). p_udata is stored with the callback and defaults to an empty
    // Variant for receivers that need no extra data.
    void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method,
                                             const Variant &p_udata = Variant()) override;
    bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Transform2D &p_shape_xform,
                            const Vector2 &p_motion, Vector2 *r_results, int p_result_max,
                            int &r_result_count) override;
    void body_set_pickable(RID p_body, bool p_pickable) override;
    Physics2DDirectBodyState *body_get_direct_state(RID p_body) override;
    // r_result may be left null when only the yes or no answer matters. p_exclude names objects to
    // leave out by RID and is empty by default.
    bool body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia,
                          float p_margin = 0.08, MotionResult *r_result = nullptr,
                          bool p_exclude_raycast_shapes = true, const Set<RID> &p_exclude = Set<RID>()) override;
    // Has two outputs besides the return value: r_recover_motion, and the caller's r_results
    // array, whose capacity is p_result_max.
    int body_test_ray_separation(RID p_body, const Transform2D &p_transform, bool p_infinite_inertia,
                                 Vector2 &r_recover_motion, SeparationResult *r_results, int p_result_max,
                                 float p_margin = 0.08) override;

    void joint_set_param(RID p_joint, JointParam p_param, float p_value) override;
    float joint_get_param(RID p_joint, JointParam p_param) const override;
    void joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) override;
    bool joint_is_disabled_collisions_between_bodies(RID p_joint) const override;
    // p_body_b defaults to an empty RID, so a pin joint can be made with a single body; p_body_a
    // has no default.
    RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b = RID()) override;
    RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2, const Vector2 &p_b_anchor,
                            RID p_body_a = RID(), RID p_body_b = RID()) override;
    RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a,
                                   RID p_body_b = RID()) override;
    // These calls apply to one joint kind, unlike joint_set_param(), which takes a parameter
    // common to joints. joint_get_type() tells which kind an RID names.
    void pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) override;
    float pin_joint_get_param(RID p_joint, PinJointParam p_param) const override;
    void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, float p_value) override;
    float damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const override;
    JointType joint_get_type(RID p_joint) const override;

    // Accepts an RID of any kind, and the table that resolves it decides what is released. It also
    // has to work after finish(), because the threaded wrapper frees its unused pooled objects at
    // that point.
    void free(RID p_rid) override;
    void set_active(bool p_active) override;
    bool is_active() const { return active; }
    void init() override;
    void step(float p_step) override;
    void sync() override;
    void flush_queries() override;
    void end_sync() override;
    void finish() override;
    bool is_flushing_queries() const override { return flushing_queries; }
    void set_collision_iterations(int p_iterations) override { iterations = p_iterations; }
    // Answers from the atomic counters, so a caller on another thread need not wait for a running
    // step and may get the figures of the previous one.
    int get_process_info(ProcessInfo p_info) override;

    // The registry's creation function.
    static Physics2DServer *create_func();

    Physics2DServerSW();
    // Releases what is still in live_rids. The order matters because objects refer to one another:
    // joints to bodies, and bodies and areas to shapes and spaces.
    ~Physics2DServerSW() override;
};

#endif // VEXEL_PHYSICS_2D_SERVER_SW_H
