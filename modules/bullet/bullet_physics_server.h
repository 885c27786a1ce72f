/*
 * Turns the engine's handle-based physics calls into work on Bullet-backed objects. An object
 * passed to make gets a RID, is recorded in live and receives a pointer back to the server; later
 * calls hand that RID to _resolve with the owner of the kind they need, and work on the pointer it
 * returns. Spaces switched on are listed in active_spaces. The step and free share the deferral
 * state, a count and two RID lists, because user callbacks can run inside either and call back
 * into the server. Settings with an empty body here are accepted and dropped, and their getters
 * return a constant.
 */
#ifndef VEXEL_BULLET_PHYSICS_SERVER_H
#define VEXEL_BULLET_PHYSICS_SERVER_H

// The 3D physics server over the Bullet library. It owns spaces, shapes, areas and bodies by RID;
// every RID is checked against the owner of the kind the operation expects.

#include "core/templates/local_vector.h"
#include "modules/bullet/area_bullet.h"
#include "modules/bullet/joint_bullet.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "modules/bullet/shape_bullet.h"
#include "modules/bullet/soft_body_bullet.h"
#include "modules/bullet/space_bullet.h"
#include "servers/physics_server.h"

class BulletPhysicsServer : public PhysicsServer {
    VXCLASS(BulletPhysicsServer, PhysicsServer);

    // Switches the whole server and is separate from the activation of single spaces: set_active
    // stores this flag and leaves active_spaces as it was.
    bool active = true;
    // Holds plain pointers, so a space has to leave this list before it is destroyed, or the list
    // would keep a dangling entry. A space must also appear once at most, since a walk over the
    // list would otherwise visit it twice.
    Vector<SpaceBullet *> active_spaces; // in activation order
    int collision_iterations = 10;       // Bullet's own count until set; every space solves with it

    // Each kind has its own owner, so the lookup itself tells the kinds apart. A body RID passed
    // to an area operation is looked up among the areas and is not found, instead of being read as
    // the wrong class.
    RID_Owner<SpaceBullet> space_owner;
    RID_Owner<ShapeBullet> shape_owner;
    RID_Owner<AreaBullet> area_owner;
    RID_Owner<RigidBodyBullet> rigid_body_owner;
    RID_Owner<SoftBodyBullet> soft_body_owner;
    // Pins, hinges, sliders, cone twists and 6DOF joints share this one owner. Finding a RID here
    // proves that it is a joint, not which sort, so the joint's type has to be checked before it
    // is cast to a specific joint class.
    RID_Owner<JointBullet> joint_owner;

    // Every object still alive, so the server can release what a project never freed.
    Set<RID> live;

    // Callbacks run inside the step, and inside a free (an area's monitors hear its overlaps
    // end): what they free meanwhile goes when the outermost step or free ends.
    int deferring_frees = 0;
    // Holds RIDs instead of pointers, so the object is looked up again through its owner when its
    // turn comes.
    LocalVector<RID> pending_frees;   // deferred, in the order they were freed
    // Wider than pending_frees, because it also covers an object whose destruction has already
    // begun. Without it, a callback that frees the same RID a second time could get the object
    // destroyed twice.
    LocalVector<RID> freed_meanwhile; // already freed (or being freed) while deferring: never resolved
    // Asks by RID and not by pointer, so the question can still be put once the object itself is
    // gone.
    bool _is_going(const RID &p_rid) const;
    // Releasing an area can end overlaps and run monitor callbacks, which may free more objects.
    // The list can therefore grow while it is being worked through: a size read once at the start
    // would miss the late entries, and a reference to an element could dangle after the vector
    // reallocates.
    void _release_pending_frees();
    // Answers whether the RID belongs to any of the six owners, without saying which. A new kind
    // of object needs its owner added to this chain, or its RIDs will be reported as unknown.
    bool _owns(const RID &p_rid) const {
        return shape_owner.owns(p_rid) || rigid_body_owner.owns(p_rid) || area_owner.owns(p_rid) ||
               space_owner.owns(p_rid) || joint_owner.owns(p_rid) || soft_body_owner.owns(p_rid);
    }
    // The object the RID names when it is alive and of the owner's kind; null otherwise (a stale
    // RID is refused without reading its record).
    template <class T> T *_resolve(const RID_Owner<T> &p_owner, const RID &p_rid) const {
        // T is deduced from the owner passed in, so the choice of owner fixes both the kind
        // accepted and the pointer type returned, and callers need no cast.
        return p_owner.getornull(p_rid);
    }
    // Serves operations that accept either kind of body. An area is a collision object too, but
    // its owner is not consulted, so an area RID gives null here.
    CollisionObjectBullet *_resolve_rigid_or_soft_body(const RID &p_rid) const {
        // The result is stored as the base pointer first because the conditional below needs a
        // common type: RigidBodyBullet and SoftBodyBullet pointers do not convert to each other,
        // while a soft body pointer converts to the base.
        CollisionObjectBullet *body = _resolve(rigid_body_owner, p_rid);
        return body ? body : _resolve(soft_body_owner, p_rid);
    }
    // Puts a new joint in its first body's space and names it.
    RID _make_joint(JointBullet *p_joint, RigidBodyBullet *p_body_a);
    // Takes the RID by value, unlike the helpers above. If the argument is an element of
    // pending_frees, a callback during the free may grow that vector and move its elements, and
    // the copy stays valid through that.
    void _free_now(RID p_rid);

    // Both parameters deduce T, so they must agree exactly: a pointer to a class derived from
    // ShapeBullet has to be converted to ShapeBullet * before it is passed along with shape_owner.
    template <class T> RID make(RID_Owner<T> &p_owner, T *p_object) {
        // The RID has to exist first, since both the live set and the object's own record of
        // itself are filled from it.
        const RID rid = p_owner.make_rid(p_object);
        live.insert(rid);
        p_object->set_self(rid);
        // Gives the object its way back to this server; an object created without going through
        // make would lack both this link and its entry in live.
        p_object->_set_physics_server(this);
        return rid;
    }

public:
    // For the space queries: null when the RID is not of that kind.
    ShapeBullet *get_shape_bullet(RID p_shape) const { return _resolve(shape_owner, p_shape); }
    // Returns the common base class, so a caller must establish the actual kind before using
    // anything specific to a body or an area. The pointer is borrowed: keep the RID instead if the
    // object might be freed before the next use.
    CollisionObjectBullet *get_collision_object(RID p_rid) const;
    SpaceBullet *get_space_bullet(RID p_space) const { return _resolve(space_owner, p_space); }

    // Static and returning the base type, so the engine can be given this function as a factory
    // and create the server without knowing the concrete class.
    static PhysicsServer *create_func();
    ~BulletPhysicsServer() override;

    // The kind is chosen once, here. No other call takes a ShapeType, so switching from one kind
    // of shape to another means creating a new shape and replacing the old one by index.
    RID shape_create(ShapeType p_shape) override;
    void shape_set_data(RID p_shape, const Variant &p_data) override;
    // The bias is dropped and the matching getter returns a constant: setting 0.5 and reading it
    // back gives 0.
    void shape_set_custom_solver_bias(RID, float) override {}
    ShapeType shape_get_type(RID p_shape) const override;
    Variant shape_get_data(RID p_shape) const override;
    void shape_set_margin(RID p_shape, float p_margin) override;
    float shape_get_margin(RID p_shape) const override;
    float shape_get_custom_solver_bias(RID) const override { return 0.0f; }

    RID space_create() override;
    void space_set_active(RID p_space, bool p_active) override;
    bool space_is_active(RID p_space) const override;
    void space_set_param(RID p_space, SpaceParameter p_param, float p_value) override;
    float space_get_param(RID p_space, SpaceParameter p_param) const override;
    // The queries made through this state object turn RIDs into objects with the public
    // get_shape_bullet, get_collision_object and get_space_bullet, which is why those three are
    // not private.
    PhysicsDirectSpaceState *space_get_direct_state(RID p_space) override;
    void space_set_debug_contacts(RID p_space, int p_max_contacts) override;
    Vector<Vector3> space_get_contacts(RID p_space) const override;
    int space_get_contact_count(RID p_space) const override;

    RID area_create() override;
    void area_set_space(RID p_area, RID p_space) override;
    RID area_get_space(RID p_area) const override;
    void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) override;
    AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const override;
    // The transform and the disabled flag belong to this attachment and not to the shape. Later
    // calls name the attachment by its index, because a shape RID alone would be ambiguous if the
    // same shape were attached twice.
    void area_add_shape(RID p_area, RID p_shape, const Transform &p_transform, bool p_disabled) override;
    void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) override;
    void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) override;
    int area_get_shape_count(RID p_area) const override;
    RID area_get_shape(RID p_area, int p_shape_idx) const override;
    Transform area_get_shape_transform(RID p_area, int p_shape_idx) const override;
    void area_remove_shape(RID p_area, int p_shape_idx) override;
    void area_clear_shapes(RID p_area) override;
    void area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) override;
    void area_attach_object_instance_id(RID p_area, ObjectID p_id) override;
    ObjectID area_get_object_instance_id(RID p_area) const override;
    void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) override;
    void area_set_transform(RID p_area, const Transform &p_transform) override;
    Variant area_get_param(RID p_area, AreaParameter p_param) const override;
    Transform area_get_transform(RID p_area) const override;
    void area_set_collision_mask(RID p_area, uint32_t p_mask) override;
    void area_set_collision_layer(RID p_area, uint32_t p_layer) override;
    void area_set_monitorable(RID p_area, bool p_monitorable) override;
    // The receiver is called from inside a step or a free, so it may itself free objects,
    // including this area. Such frees depend on the deferral to keep the objects in memory until
    // the running work has finished with them.
    void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
    void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) override;
    void area_set_ray_pickable(RID p_area, bool p_enable) override;
    bool area_is_ray_pickable(RID p_area) const override;

    // Unlike a shape's type, the mode is not final: body_set_mode can change it later under the
    // same RID.
    RID body_create(BodyMode p_mode, bool p_init_sleeping) override;
    void body_set_space(RID p_body, RID p_space) override;
    RID body_get_space(RID p_body) const override;
    void body_set_mode(RID p_body, BodyMode p_mode) override;
    BodyMode body_get_mode(RID p_body) const override;
    void body_add_shape(RID p_body, RID p_shape, const Transform &p_transform, bool p_disabled) override;
    void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) override;
    void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) override;
    int body_get_shape_count(RID p_body) const override;
    RID body_get_shape(RID p_body, int p_shape_idx) const override;
    Transform body_get_shape_transform(RID p_body, int p_shape_idx) const override;
    void body_remove_shape(RID p_body, int p_shape_idx) override;
    void body_clear_shapes(RID p_body) override;
    void body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) override;
    void body_attach_object_instance_id(RID p_body, ObjectID p_id) override;
    ObjectID body_get_object_instance_id(RID p_body) const override;
    void body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) override;
    bool body_is_continuous_collision_detection_enabled(RID p_body) const override;
    void body_set_collision_layer(RID p_body, uint32_t p_layer) override;
    uint32_t body_get_collision_layer(RID p_body) const override;
    void body_set_collision_mask(RID p_body, uint32_t p_mask) override;
    uint32_t body_get_collision_mask(RID p_body) const override;
    // Flags are not stored, so the getter below reports 0 whatever was set.
    void body_set_user_flags(RID, uint32_t) override {}
    uint32_t body_get_user_flags(RID) const override { return 0; }
    void body_set_param(RID p_body, BodyParameter p_param, float p_value) override;
    float body_get_param(RID p_body, BodyParameter p_param) const override;
    void body_set_kinematic_safe_margin(RID p_body, float p_margin) override;
    float body_get_kinematic_safe_margin(RID p_body) const override;
    void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override;
    Variant body_get_state(RID p_body, BodyState p_state) const override;
    void body_set_applied_force(RID p_body, const Vector3 &p_force) override;
    Vector3 body_get_applied_force(RID p_body) const override;
    void body_set_applied_torque(RID p_body, const Vector3 &p_torque) override;
    Vector3 body_get_applied_torque(RID p_body) const override;
    void body_add_central_force(RID p_body, const Vector3 &p_force) override;
    // The force comes before the position here, while body_apply_impulse takes the position first.
    // All of these are Vector3, so a swapped pair compiles without complaint.
    void body_add_force(RID p_body, const Vector3 &p_force, const Vector3 &p_position) override;
    void body_add_torque(RID p_body, const Vector3 &p_torque) override;
    void body_apply_central_impulse(RID p_body, const Vector3 &p_impulse) override;
    // Position first, then impulse. To push with (0, 5, 0) at offset (1, 0, 0), pass (1, 0, 0) and
    // then (0, 5, 0); in the reverse order it would be a push along x applied at (0, 5, 0).
    void body_apply_impulse(RID p_body, const Vector3 &p_position, const Vector3 &p_impulse) override;
    void body_apply_torque_impulse(RID p_body, const Vector3 &p_impulse) override;
    void body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) override;
    void body_set_axis_lock(RID p_body, BodyAxis p_axis, bool p_lock) override;
    bool body_is_axis_locked(RID p_body, BodyAxis p_axis) const override;
    void body_add_collision_exception(RID p_body, RID p_body_b) override;
    void body_remove_collision_exception(RID p_body, RID p_body_b) override;
    void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override;
    void body_set_max_contacts_reported(RID p_body, int p_contacts) override;
    int body_get_max_contacts_reported(RID p_body) const override;
    void body_set_contacts_reported_depth_threshold(RID, float) override {}
    float body_get_contacts_reported_depth_threshold(RID) const override { return 0.0f; }
    void body_set_omit_force_integration(RID p_body, bool p_omit) override;
    bool body_is_omitting_force_integration(RID p_body) const override;
    void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method,
                                             const Variant &p_udata) override;
    void body_set_ray_pickable(RID p_body, bool p_enable) override;
    bool body_is_ray_pickable(RID p_body) const override;
    PhysicsDirectBodyState *body_get_direct_state(RID p_body) override;
    // The start is passed in as p_from, so a trial motion can begin somewhere other than where the
    // body stands now.
    bool body_test_motion(RID p_body, const Transform &p_from, const Vector3 &p_motion, bool p_infinite_inertia,
                          MotionResult *r_result, bool p_exclude_raycast_shapes, const Set<RID> &p_exclude) override;
    // The caller supplies the r_results array and states its capacity in p_result_max, so the
    // array must have room for at least that many entries.
    int body_test_ray_separation(RID p_body, const Transform &p_transform, bool p_infinite_inertia,
                                 Vector3 &r_recover_motion, SeparationResult *r_results, int p_result_max,
                                 float p_margin) override;

    RID soft_body_create(bool p_init_sleeping) override;
    void soft_body_update_visual_server(RID p_body, SoftBodyVisualServerHandler *p_handler) override;
    void soft_body_set_space(RID p_body, RID p_space) override;
    RID soft_body_get_space(RID p_body) const override;
    void soft_body_set_mesh(RID p_body, const Ref<Resource> &p_mesh) override;
    void soft_body_set_collision_layer(RID p_body, uint32_t p_layer) override;
    uint32_t soft_body_get_collision_layer(RID p_body) const override;
    void soft_body_set_collision_mask(RID p_body, uint32_t p_mask) override;
    uint32_t soft_body_get_collision_mask(RID p_body) const override;
    void soft_body_add_collision_exception(RID p_body, RID p_body_b) override;
    void soft_body_remove_collision_exception(RID p_body, RID p_body_b) override;
    void soft_body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) override;
    void soft_body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) override;
    Variant soft_body_get_state(RID p_body, BodyState p_state) const override;
    void soft_body_set_transform(RID p_body, const Transform &p_transform) override;
    Vector3 soft_body_get_vertex_position(RID p_body, int p_vertex_index) const override;
    void soft_body_set_ray_pickable(RID p_body, bool p_enable) override;
    bool soft_body_is_ray_pickable(RID p_body) const override;
    void soft_body_set_simulation_precision(RID p_body, int p_simulation_precision) override;
    // Several soft body getters are not const although they only report a value. An override must
    // match the base signature exactly, so adding const here alone would stop it from overriding
    // and fail to compile.
    int soft_body_get_simulation_precision(RID p_body) override;
    void soft_body_set_total_mass(RID p_body, float p_total_mass) override;
    float soft_body_get_total_mass(RID p_body) override;
    void soft_body_set_linear_stiffness(RID p_body, float p_stiffness) override;
    float soft_body_get_linear_stiffness(RID p_body) override;
    // The mixed-case spelling is the base class's own; override makes the compiler reject a tidied
    // name in this class.
    void soft_body_set_areaAngular_stiffness(RID p_body, float p_stiffness) override;
    float soft_body_get_areaAngular_stiffness(RID p_body) override;
    void soft_body_set_volume_stiffness(RID p_body, float p_stiffness) override;
    float soft_body_get_volume_stiffness(RID p_body) override;
    void soft_body_set_pressure_coefficient(RID p_body, float p_pressure_coefficient) override;
    float soft_body_get_pressure_coefficient(RID p_body) override;
    void soft_body_set_pose_matching_coefficient(RID p_body, float p_pose_matching_coefficient) override;
    float soft_body_get_pose_matching_coefficient(RID p_body) override;
    void soft_body_set_damping_coefficient(RID p_body, float p_damping_coefficient) override;
    float soft_body_get_damping_coefficient(RID p_body) override;
    void soft_body_set_drag_coefficient(RID p_body, float p_drag_coefficient) override;
    float soft_body_get_drag_coefficient(RID p_body) override;
    void soft_body_move_point(RID p_body, int p_point_index, const Vector3 &p_global_position) override;
    Vector3 soft_body_get_point_global_position(RID p_body, int p_point_index) override;
    Vector3 soft_body_get_point_offset(RID p_body, int p_point_index) const override;
    void soft_body_remove_all_pinned_points(RID p_body) override;
    // One call does both jobs: p_pin true pins the point and false releases it, while
    // soft_body_remove_all_pinned_points releases them all at once.
    void soft_body_pin_point(RID p_body, int p_point_index, bool p_pin) override;
    bool soft_body_is_point_pinned(RID p_body, int p_point_index) override;

    JointType joint_get_type(RID p_joint) const override;
    // Priority is ignored, and the getter answers 0 for any joint.
    void joint_set_solver_priority(RID, int) override {}
    int joint_get_solver_priority(RID) const override { return 0; }
    void joint_disable_collisions_between_bodies(RID p_joint, const bool p_disable) override;
    bool joint_is_disabled_collisions_between_bodies(RID p_joint) const override;
    // Each anchor is given in its own body's space. With unrotated bodies at (0, 0, 0) and (2, 0,
    // 0) and a pin at world (1, 0, 0), p_local_A is (1, 0, 0) and p_local_B is (-1, 0, 0). The
    // joint goes into the space of the first body, so the order of the bodies matters.
    RID joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) override;
    void pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) override;
    float pin_joint_get_param(RID p_joint, PinJointParam p_param) const override;
    void pin_joint_set_local_a(RID p_joint, const Vector3 &p_A) override;
    Vector3 pin_joint_get_local_a(RID p_joint) const override;
    void pin_joint_set_local_b(RID p_joint, const Vector3 &p_B) override;
    Vector3 pin_joint_get_local_b(RID p_joint) const override;
    RID joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B, const Transform &p_hinge_B) override;
    // A pivot and an axis leave the rotation about that axis open, whereas the Transform version
    // fixes a full frame for each body.
    RID joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A, RID p_body_B,
                                  const Vector3 &p_pivot_B, const Vector3 &p_axis_B) override;
    void hinge_joint_set_param(RID p_joint, HingeJointParam p_param, float p_value) override;
    float hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const override;
    void hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) override;
    bool hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const override;
    RID joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B,
                            const Transform &p_local_frame_B) override;
    void slider_joint_set_param(RID p_joint, SliderJointParam p_param, float p_value) override;
    float slider_joint_get_param(RID p_joint, SliderJointParam p_param) const override;
    RID joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B,
                                const Transform &p_local_frame_B) override;
    void cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, float p_value) override;
    float cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const override;
    RID joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B,
                                  const Transform &p_local_frame_B) override;
    // A value is addressed by axis and parameter together, so limiting a joint fully takes one
    // call for each axis: a limit set on x says nothing about y or z.
    void generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param,
                                      float p_value) override;
    float generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) override;
    void generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag,
                                     bool p_enable) override;
    bool generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) override;

    // The one way to release any kind of object. The RID's type does not tell the kind, so that
    // has to be found by asking the owners. During a step or another free the object must outlive
    // this call, because code further up the stack may still be using it.
    void free(RID p_rid) override;
    void set_active(bool p_active) override { active = p_active; }
    void init() override {}
    // Frees made by callbacks are held back until the outermost step or free ends, so a callback
    // in one space cannot destroy an object that the rest of the step still has to visit.
    void step(float p_step) override;
    // Monitor callbacks are delivered during the step, so there is no queue to empty here, and
    // is_flushing_queries answers false even when asked from within a callback.
    void flush_queries() override {}
    void finish() override {}
    bool is_flushing_queries() const override { return false; }
    // The count is shared by the server and not set per space, so a new value has to reach the
    // spaces that already exist as well as those created later.
    void set_collision_iterations(int p_iterations) override;
    int get_process_info(ProcessInfo) override { return 0; }
};

#endif // VEXEL_BULLET_PHYSICS_SERVER_H
