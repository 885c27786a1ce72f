/*
 * Defines the abstract contract between engine code and a 3D physics implementation. Creation
 * calls return a RID, and the later calls name their target by that RID, so callers never see the
 * implementing server's own objects. Two borrowed interfaces give closer access: a direct body
 * state for the dynamics and contacts of one body, and a direct space state for queries. Several
 * queries come in two layers, a C++ form that writes into buffers the caller provides and an
 * underscore form that takes and returns Array, Dictionary or Reference objects for scripts. The
 * direct states cannot be had while their space steps, so code that needs them runs between steps
 * or from the callbacks of flush_queries.
 */
#ifndef VEXEL_PHYSICS_SERVER_H
#define VEXEL_PHYSICS_SERVER_H

// PhysicsServer: the 3D physics interface. Scenes and scripts create shapes, spaces, areas, bodies,
// soft bodies and joints through it and keep the RIDs it hands out; the frame loop drives it once per fixed step
// (flush_queries, then step). An RID that names nothing of the right kind is reported and changes
// nothing.
//
// Beside it live the records and objects its queries hand back: PhysicsDirectBodyState (a body
// seen from its force-integration callback), PhysicsDirectSpaceState (point, ray and shape
// queries of one space), PhysicsShapeQueryParameters and PhysicsTestMotionResult (the script
// forms of a shape query and of a motion test).
//
// PhysicsServerManager keeps the creation functions of the servers this build offers, by name;
// start-up asks it for the one "physics/3d/physics_engine" names, or for the default.
//
// One server per process, main thread only; nothing here takes a lock.

#include "core/math/transform.h"
#include "core/object/object.h"
#include "core/object/reference.h"
#include "core/string/ustring.h"
#include "core/templates/list.h"
#include "core/templates/rid.h"
#include "core/templates/set.h"
#include "core/templates/vector.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "servers/server_registry.h"

// Declared early because PhysicsDirectBodyState::get_space_state returns a pointer to it before
// the class is defined further down.
class PhysicsDirectSpaceState;
// Named here only inside Ref<Resource> parameters. Code that actually builds or reads such a Ref
// needs the full Resource header, which this header does not include.
class Resource;
// The soft-body node's receiver of simulated vertices (declared with that node).
class SoftBodyVisualServerHandler;

// A body seen from inside its force-integration callback (or through body_get_direct_state).
// Positions are offsets from the body's origin in world orientation.
class PhysicsDirectBodyState : public Object {
    VXCLASS(PhysicsDirectBodyState, Object);

protected:
    static void _bind_methods();

public:
    // The gravity and the two damping values are totals for this body. They are what a callback
    // needs if it integrates the motion itself instead of calling integrate_forces.
    virtual Vector3 get_total_gravity() const = 0;
    virtual float get_total_angular_damp() const = 0;
    virtual float get_total_linear_damp() const = 0;

    virtual Vector3 get_center_of_mass() const = 0;
    // The orientation of the axes along which the inertia is diagonal. get_inverse_inertia gives
    // one value for each of these axes, while get_inverse_inertia_tensor gives the whole matrix,
    // so the three must not be mixed: the vector makes sense only together with these axes.
    virtual Basis get_principal_inertia_axes() const = 0;
    // One over the mass, so a mass of 4 reads as 0.25. Integration then multiplies instead of
    // dividing: a central impulse of 10 changes the velocity by 10 * 0.25 = 2.5, and an inverse
    // mass of 0 stands for a body no impulse can move.
    virtual float get_inverse_mass() const = 0;
    virtual Vector3 get_inverse_inertia() const = 0;
    virtual Basis get_inverse_inertia_tensor() const = 0;

    // Velocity and transform can be written as well as read. Replacing a velocity discards what
    // earlier impulses built up in it, so set it before applying impulses that should add to it.
    virtual void set_linear_velocity(const Vector3 &p_velocity) = 0;
    virtual Vector3 get_linear_velocity() const = 0;
    virtual void set_angular_velocity(const Vector3 &p_velocity) = 0;
    virtual Vector3 get_angular_velocity() const = 0;
    virtual void set_transform(const Transform &p_transform) = 0;
    virtual Transform get_transform() const = 0;
    // The speed of a point of a rigid body is the linear velocity plus the cross product of the
    // angular velocity and the point's offset from the centre of mass. With linear (1, 0, 0),
    // angular (0, 0, 2) and offset (0, 1, 0) the cross product is (-2, 0, 0) and the point moves
    // at (-1, 0, 0).
    virtual Vector3 get_velocity_at_local_position(const Vector3 &p_position) const = 0;

    // A force acts over the length of the step, an impulse at once. With an inverse mass of 0.25
    // and a step of 1/60, a force of 60 changes the velocity by 60 * 0.25 / 60 = 0.25, whereas an
    // impulse of 60 changes it by 15.
    virtual void add_central_force(const Vector3 &p_force) = 0;
    // Takes the force first and the position second, the reverse of apply_impulse below. Both
    // arguments are Vector3, so the compiler accepts a swapped call without a word.
    virtual void add_force(const Vector3 &p_force, const Vector3 &p_position) = 0;
    virtual void add_torque(const Vector3 &p_torque) = 0;
    virtual void apply_central_impulse(const Vector3 &p_impulse) = 0;
    // Position first, impulse second. An offset from the centre of mass makes the impulse turn the
    // body as well as push it; apply_central_impulse takes no position and so leaves the spin
    // alone.
    virtual void apply_impulse(const Vector3 &p_position, const Vector3 &p_impulse) = 0;
    virtual void apply_torque_impulse(const Vector3 &p_impulse) = 0;

    virtual void set_sleep_state(bool p_sleep) = 0;
    virtual bool is_sleeping() const = 0;

    // Contacts of the last step, at most the body's max_contacts_reported; index checked.
    virtual int get_contact_count() const = 0;
    // The contact getters share one index, from 0 to get_contact_count() - 1: with a count of 3
    // the valid values are 0, 1 and 2. Getters called with the same index describe the same
    // contact.
    virtual Vector3 get_contact_local_position(int p_contact_idx) const = 0;
    virtual Vector3 get_contact_local_normal(int p_contact_idx) const = 0;
    virtual float get_contact_impulse(int p_contact_idx) const = 0;
    // Index of the touching shape within this body's own shape list. get_contact_collider_shape
    // gives the matching index within the other body's list, so the two numbers are unrelated.
    virtual int get_contact_local_shape(int p_contact_idx) const = 0;
    virtual RID get_contact_collider(int p_contact_idx) const = 0;
    virtual Vector3 get_contact_collider_position(int p_contact_idx) const = 0;
    virtual ObjectID get_contact_collider_id(int p_contact_idx) const = 0;
    // Not pure, so an implementation may inherit it or override it. The class declares no fields,
    // which means a body in the base has to work through the virtual getters, such as the collider
    // id.
    virtual Object *get_contact_collider_object(int p_contact_idx) const;
    virtual int get_contact_collider_shape(int p_contact_idx) const = 0;
    virtual Vector3 get_contact_collider_velocity_at_position(int p_contact_idx) const = 0;

    // The time one step covers. A callback that integrates by itself multiplies its accelerations
    // by this value, which keeps the result independent of the step rate.
    virtual float get_step() const = 0;
    // Runs the default integration of gravity and damping for one step.
    virtual void integrate_forces();
    virtual PhysicsDirectSpaceState *get_space_state() = 0;
};

// What a script hands to the shape queries of a space.
class PhysicsShapeQueryParameters : public Reference {
    VXCLASS(PhysicsShapeQueryParameters, Reference);

    // Only the RID is stored, whichever setter supplies it. No field keeps a reference to the
    // Resource given to set_shape, so something else has to keep that shape alive until the query
    // runs.
    RID shape;
    Transform transform;
    float margin = 0.0f;
    // A set, so a RID listed twice is held once. An array of a, a and b leaves two entries, and
    // get_exclude need not give back the length or order that set_exclude received.
    Set<RID> exclude;
    // Every bit but the top one. The C++ query forms default to 0xFFFFFFFF instead, so a query
    // object left as it is does not match something whose only layer is bit 31, while a C++ call
    // with its default mask does.
    uint32_t collision_mask = 0x7FFFFFFF;
    // By default a query meets bodies and passes over areas. The two switches are independent of
    // each other, and the C++ forms use the same defaults.
    bool collide_with_bodies = true;
    bool collide_with_areas = false;

protected:
    static void _bind_methods();

public:
    void set_shape(const Ref<Resource> &p_shape);
    void set_shape_rid(const RID &p_shape) { shape = p_shape; }
    RID get_shape_rid() const { return shape; }
    void set_transform(const Transform &p_transform) { transform = p_transform; }
    Transform get_transform() const { return transform; }
    void set_margin(float p_margin) { margin = p_margin; }
    float get_margin() const { return margin; }
    void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
    uint32_t get_collision_mask() const { return collision_mask; }
    void set_exclude(const Array &p_exclude);
    Array get_exclude() const;
    // Hands out the stored set by reference, without the conversion to an Array that get_exclude
    // makes. The reference is good only while this object lives, and a later set_exclude changes
    // what it shows.
    const Set<RID> &get_exclude_set() const { return exclude; }
    void set_collide_with_bodies(bool p_enable) { collide_with_bodies = p_enable; }
    bool is_collide_with_bodies_enabled() const { return collide_with_bodies; }
    void set_collide_with_areas(bool p_enable) { collide_with_areas = p_enable; }
    bool is_collide_with_areas_enabled() const { return collide_with_areas; }
};

// Queries of one space at the moment of the call. Owned by the space; scripts only borrow it.
class PhysicsDirectSpaceState : public Object {
    VXCLASS(PhysicsDirectSpaceState, Object);

protected:
    static void _bind_methods();

public:
    // The script forms of the ray and point queries (bound without the underscore).
    Dictionary _intersect_ray(const Vector3 &p_from, const Vector3 &p_to, const Array &p_exclude,
                              uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas);
    // Takes plain arguments instead of a PhysicsShapeQueryParameters, because a point needs no
    // shape, transform or margin. The exclusions arrive as an Array, whereas intersect_point
    // expects a Set<RID>, so a conversion lies between the two.
    Array _intersect_point(const Vector3 &p_point, int p_max_results, const Array &p_exclude,
                           uint32_t p_collision_mask, bool p_collide_with_bodies, bool p_collide_with_areas);

    // The most records one query hands back: script maxima are clamped to it.
    static constexpr int QUERY_RESULT_MAX = 2048;

    // One overlap found by intersect_point or intersect_shape. The object is named in three ways:
    // rid for further server calls, collider_id for a reference that can be kept, and collider for
    // immediate use. Keep the id rather than the pointer beyond the query, since the object can be
    // deleted while the record still exists.
    struct ShapeResult {
        RID rid;
        ObjectID collider_id = 0;
        Object *collider = nullptr; // not owned; null when the collider has no object
        // Index into the found object's shape list. An object with several shapes needs it to tell
        // which of them was met.
        int shape = 0;
    };

    // The single hit of a ray. Read it only when intersect_ray returned true: the starting values,
    // such as shape 0, look just like a real answer.
    struct RayResult {
        Vector3 position;
        Vector3 normal;
        RID rid;
        ObjectID collider_id = 0;
        Object *collider = nullptr;
        int shape = 0;
    };

    // One resting contact. Unlike the two records above it carries no object pointer, so the
    // object has to be reached through collider_id or rid.
    struct ShapeRestInfo {
        Vector3 point;
        Vector3 normal;
        RID rid;
        ObjectID collider_id = 0;
        int shape = 0;
        Vector3 linear_velocity; // of the touched body at the point; zero for areas
    };

    // The caller provides r_results with room for at least p_result_max records, and the return
    // value tells how many were filled. Records beyond that count keep what they held before, so
    // loops must stop at the count and not at p_result_max.
    virtual int intersect_point(const Vector3 &p_point, ShapeResult *r_results, int p_result_max,
                                const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
                                bool p_collide_with_bodies = true, bool p_collide_with_areas = false) = 0;
    // p_pick_ray exists only in this form. _intersect_ray has no such argument, so a script cannot
    // choose it.
    virtual bool intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result,
                               const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
                               bool p_collide_with_bodies = true, bool p_collide_with_areas = false,
                               bool p_pick_ray = false) = 0;
    // Follows the same buffer rule as intersect_point. p_xform places the shape in the space,
    // because a shape RID on its own carries no position.
    virtual int intersect_shape(const RID &p_shape, const Transform &p_xform, float p_margin, ShapeResult *r_results,
                                int p_result_max, const Set<RID> &p_exclude = Set<RID>(),
                                uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true,
                                bool p_collide_with_areas = false) = 0;
    // Both fractions 1 when nothing is in the way; false when the query cannot run.
    virtual bool cast_motion(const RID &p_shape, const Transform &p_xform, const Vector3 &p_motion, float p_margin,
                             float &p_closest_safe, float &p_closest_unsafe, const Set<RID> &p_exclude = Set<RID>(),
                             uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true,
                             bool p_collide_with_areas = false, ShapeRestInfo *r_info = nullptr) = 0;
    // r_results holds room for 2 * p_result_max points: pairs of (point on the query shape, point
    // on the other shape).
    virtual bool collide_shape(RID p_shape, const Transform &p_shape_xform, float p_margin, Vector3 *r_results,
                               int p_result_max, int &r_result_count, const Set<RID> &p_exclude = Set<RID>(),
                               uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true,
                               bool p_collide_with_areas = false) = 0;
    // Here r_info has no default, whereas in cast_motion the same record is optional and may be
    // null. The return value tells whether the record was filled.
    virtual bool rest_info(RID p_shape, const Transform &p_shape_xform, float p_margin, ShapeRestInfo *r_info,
                           const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
                           bool p_collide_with_bodies = true, bool p_collide_with_areas = false) = 0;
    // Addresses one object directly, so there is no mask, exclusion list or result limit. The
    // answer is a bare point, which leaves no separate way to tell the caller that the query
    // failed.
    virtual Vector3 get_closest_point_to_object_volume(RID p_object, const Vector3 p_point) const = 0;

    // The script forms (bound under the names without the underscore).
    Array _intersect_shape(const Ref<PhysicsShapeQueryParameters> &p_shape_query, int p_max_results = 32);
    // The C++ form reports its fractions through reference parameters, which scripts do not have,
    // so the results travel in the returned Array. A fraction scales the motion: with a motion of
    // (10, 0, 0), a safe fraction of 0.4 allows a move of (4, 0, 0).
    Array _cast_motion(const Ref<PhysicsShapeQueryParameters> &p_shape_query, const Vector3 &p_motion);
    // Results of collide_shape count in pairs. A maximum of 32 passed on to it needs a buffer of
    // 64 points, and pair i lies at positions 2 * i and 2 * i + 1.
    Array _collide_shape(const Ref<PhysicsShapeQueryParameters> &p_shape_query, int p_max_results = 32);
    Dictionary _get_rest_info(const Ref<PhysicsShapeQueryParameters> &p_shape_query);
};

// Needs this forward declaration because the two classes depend on each other. _body_test_motion
// takes a Ref to it, while the class itself embeds PhysicsServer::MotionResult by value and can
// therefore be defined only after PhysicsServer.
class PhysicsTestMotionResult;

// The interface each physics implementation derives from. Its pure virtual functions must all be
// overridden before a server can be created, so adding one here means adding it to every
// implementation. In the enums below, values without an initialiser follow from their order:
// inserting one in the middle renumbers those after it, which matters wherever the number itself
// has been stored.
class PhysicsServer : public Object {
    VXCLASS(PhysicsServer, Object);

    static PhysicsServer *singleton; // the live server; null while there is none

protected:
    static void _bind_methods();

public:
    // Returns a borrowed pointer. Code that can run before the server is created or after it is
    // destroyed has to check for null.
    static PhysicsServer *get_singleton() { return singleton; }

    // Chosen once, at shape_create; there is no call to change the type of an existing shape. The
    // type also decides what kind of Variant shape_set_data can make sense of, so data from one
    // type does not carry over to another.
    enum ShapeType : int {
        SHAPE_PLANE,
        SHAPE_RAY,
        SHAPE_SPHERE,
        SHAPE_BOX,
        SHAPE_CAPSULE,
        SHAPE_CYLINDER,
        SHAPE_CONVEX_POLYGON,
        SHAPE_CONCAVE_POLYGON,
        SHAPE_HEIGHTMAP,
        SHAPE_CUSTOM,
    };

    // Selects the setting in space_set_param and space_get_param. All of these travel as float,
    // unlike the area parameters.
    enum SpaceParameter : int {
        SPACE_PARAM_CONTACT_RECYCLE_RADIUS,
        SPACE_PARAM_CONTACT_MAX_SEPARATION,
        SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION,
        SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD,
        SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD,
        SPACE_PARAM_BODY_TIME_TO_SLEEP,
        SPACE_PARAM_BODY_ANGULAR_VELOCITY_DAMP_RATIO,
        SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS,
    };

    // Area parameters travel as Variant because they do not share one type: the gravity strength
    // is a number, the gravity vector a vector and the point switch a flag. A caller has to pass
    // the type that fits the parameter.
    enum AreaParameter : int {
        AREA_PARAM_GRAVITY,
        AREA_PARAM_GRAVITY_VECTOR,
        AREA_PARAM_GRAVITY_IS_POINT,
        AREA_PARAM_GRAVITY_DISTANCE_SCALE,
        AREA_PARAM_GRAVITY_POINT_ATTENUATION,
        AREA_PARAM_LINEAR_DAMP,
        AREA_PARAM_ANGULAR_DAMP,
        AREA_PARAM_PRIORITY,
    };

    enum AreaSpaceOverrideMode : int {
        AREA_SPACE_OVERRIDE_DISABLED,
        AREA_SPACE_OVERRIDE_COMBINE,
        AREA_SPACE_OVERRIDE_COMBINE_REPLACE,
        AREA_SPACE_OVERRIDE_REPLACE,
        AREA_SPACE_OVERRIDE_REPLACE_COMBINE,
    };

    enum BodyMode : int {
        BODY_MODE_STATIC,
        BODY_MODE_KINEMATIC,
        BODY_MODE_RIGID,
        BODY_MODE_CHARACTER,
    };

    enum BodyParameter : int {
        BODY_PARAM_BOUNCE,
        BODY_PARAM_FRICTION,
        BODY_PARAM_MASS,
        BODY_PARAM_GRAVITY_SCALE,
        BODY_PARAM_LINEAR_DAMP,
        BODY_PARAM_ANGULAR_DAMP,
        // Has the value 6, since the parameters run from 0 to 5. An array of this length holds one
        // entry for each parameter, provided new ones are inserted above this line.
        BODY_PARAM_MAX, // the count, not a parameter
    };

    // Selects what body_set_state and body_get_state carry in their Variant: a transform, a vector
    // for the two velocities, or a flag for the sleep entries. The soft body state calls use the
    // same enum.
    enum BodyState : int {
        BODY_STATE_TRANSFORM,
        BODY_STATE_LINEAR_VELOCITY,
        BODY_STATE_ANGULAR_VELOCITY,
        BODY_STATE_SLEEPING,
        BODY_STATE_CAN_SLEEP,
    };

    // Each axis has its own bit so that several locks fit in one integer: linear X and linear Z
    // give 1 | 4 = 5, and all six give 63. The result of | is an int, so C++ needs a cast to pass
    // it as a BodyAxis.
    enum BodyAxis : int { // bits, combinable
        BODY_AXIS_LINEAR_X = 1 << 0,
        BODY_AXIS_LINEAR_Y = 1 << 1,
        BODY_AXIS_LINEAR_Z = 1 << 2,
        BODY_AXIS_ANGULAR_X = 1 << 3,
        BODY_AXIS_ANGULAR_Y = 1 << 4,
        BODY_AXIS_ANGULAR_Z = 1 << 5,
    };

    // The first argument of the area monitor callbacks. The same receiver method serves both
    // entering and leaving, and has to branch on this value.
    enum AreaBodyStatus : int {
        AREA_BODY_ADDED,
        AREA_BODY_REMOVED,
    };

    enum ProcessInfo : int {
        INFO_ACTIVE_OBJECTS,
        INFO_COLLISION_PAIRS,
        INFO_ISLAND_COUNT,
    };

    enum JointType : int {
        JOINT_PIN,
        JOINT_HINGE,
        JOINT_SLIDER,
        JOINT_CONE_TWIST,
        JOINT_6DOF,
    };

    enum PinJointParam : int {
        PIN_JOINT_BIAS,
        PIN_JOINT_DAMPING,
        PIN_JOINT_IMPULSE_CLAMP,
    };

    // Upper comes before lower here, as in the slider parameters, while the 6DOF parameters put
    // lower first. Use the names and not the numbers when code handles several joint types.
    enum HingeJointParam : int {
        HINGE_JOINT_BIAS,
        HINGE_JOINT_LIMIT_UPPER,
        HINGE_JOINT_LIMIT_LOWER,
        HINGE_JOINT_LIMIT_BIAS,
        HINGE_JOINT_LIMIT_SOFTNESS,
        HINGE_JOINT_LIMIT_RELAXATION,
        HINGE_JOINT_MOTOR_TARGET_VELOCITY,
        HINGE_JOINT_MOTOR_MAX_IMPULSE,
    };

    // Limit and motor values are parameters, but whether they apply is a separate flag. Setting
    // the limits or the motor velocity does not set the matching flag.
    enum HingeJointFlag : int {
        HINGE_JOINT_FLAG_USE_LIMIT,
        HINGE_JOINT_FLAG_ENABLE_MOTOR,
    };

    // Two halves of 11 values in the same order, linear from 0 to 10 and angular from 11 to 21.
    // Each angular value is its linear partner plus 11: linear motion damping is 7 and angular
    // motion damping is 18. A new value has to keep both halves in step if code relies on that
    // distance.
    enum SliderJointParam : int {
        SLIDER_JOINT_LINEAR_LIMIT_UPPER,
        SLIDER_JOINT_LINEAR_LIMIT_LOWER,
        SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS,
        SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION,
        SLIDER_JOINT_LINEAR_LIMIT_DAMPING,
        SLIDER_JOINT_LINEAR_MOTION_SOFTNESS,
        SLIDER_JOINT_LINEAR_MOTION_RESTITUTION,
        SLIDER_JOINT_LINEAR_MOTION_DAMPING,
        SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS,
        SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION,
        SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING,
        SLIDER_JOINT_ANGULAR_LIMIT_UPPER,
        SLIDER_JOINT_ANGULAR_LIMIT_LOWER,
        SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS,
        SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION,
        SLIDER_JOINT_ANGULAR_LIMIT_DAMPING,
        SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS,
        SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION,
        SLIDER_JOINT_ANGULAR_MOTION_DAMPING,
        SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS,
        SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION,
        SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING,
        // Has the value 22, the length of an array with one entry for each parameter.
        SLIDER_JOINT_MAX, // the count, not a parameter
    };

    enum ConeTwistJointParam : int {
        CONE_TWIST_JOINT_SWING_SPAN,
        CONE_TWIST_JOINT_TWIST_SPAN,
        CONE_TWIST_JOINT_BIAS,
        CONE_TWIST_JOINT_SOFTNESS,
        CONE_TWIST_JOINT_RELAXATION,
    };

    // The spring values (7 to 9, 19 to 21) reach the servers but have no script constants.
    enum G6DOFJointAxisParam : int {
        G6DOF_JOINT_LINEAR_LOWER_LIMIT,
        G6DOF_JOINT_LINEAR_UPPER_LIMIT,
        G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS,
        G6DOF_JOINT_LINEAR_RESTITUTION,
        G6DOF_JOINT_LINEAR_DAMPING,
        G6DOF_JOINT_LINEAR_MOTOR_TARGET_VELOCITY,
        G6DOF_JOINT_LINEAR_MOTOR_FORCE_LIMIT,
        G6DOF_JOINT_LINEAR_SPRING_STIFFNESS,
        G6DOF_JOINT_LINEAR_SPRING_DAMPING,
        G6DOF_JOINT_LINEAR_SPRING_EQUILIBRIUM_POINT,
        // The angular values do not mirror the linear ones at a fixed distance. The lower limit
        // goes from 0 to 10, but the spring stiffness goes from 7 to 19. Restitution and damping
        // also swap places: linear has them at 3 and 4, angular has damping at 13 and restitution
        // at 14, so adding 10 to linear restitution gives angular damping.
        G6DOF_JOINT_ANGULAR_LOWER_LIMIT,
        G6DOF_JOINT_ANGULAR_UPPER_LIMIT,
        G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS,
        G6DOF_JOINT_ANGULAR_DAMPING,
        G6DOF_JOINT_ANGULAR_RESTITUTION,
        G6DOF_JOINT_ANGULAR_FORCE_LIMIT,
        G6DOF_JOINT_ANGULAR_ERP,
        G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY,
        G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT,
        G6DOF_JOINT_ANGULAR_SPRING_STIFFNESS,
        G6DOF_JOINT_ANGULAR_SPRING_DAMPING,
        G6DOF_JOINT_ANGULAR_SPRING_EQUILIBRIUM_POINT,
    };

    // The spring flags (2, 3) have no script constants; the angular one comes first.
    enum G6DOFJointAxisFlag : int {
        G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT,
        G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT,
        G6DOF_JOINT_FLAG_ENABLE_ANGULAR_SPRING,
        G6DOF_JOINT_FLAG_ENABLE_LINEAR_SPRING,
        // The flag at 4 has no axis kind in its name, and the linear motor has its own flag at 5.
        // Setting one does not set the other.
        G6DOF_JOINT_FLAG_ENABLE_MOTOR,
        G6DOF_JOINT_FLAG_ENABLE_LINEAR_MOTOR,
    };

    // What body_test_motion found. Embedded in the script-facing PhysicsTestMotionResult.
    struct MotionResult {
        Vector3 motion;           // the part of the motion that can be travelled
        Vector3 motion_remainder; // the part left after the collision
        Vector3 collision_point;
        Vector3 collision_normal;
        Vector3 collider_velocity;
        float collision_depth = 0.0f;
        // Fractions of the requested motion, the safe one before contact and the unsafe one at
        // contact. A fresh record holds 0 in both, whereas cast_motion reports 1 for a free path,
        // so the two must not be read by the same rule.
        float collision_safe_fraction = 0.0f;
        float collision_unsafe_fraction = 0.0f;
        // Shape index on the body that was moved; collider_shape is the index on the body that was
        // hit. This field and collider_metadata have no getter in PhysicsTestMotionResult, so only
        // C++ code reads them.
        int collision_local_shape = 0;
        ObjectID collider_id = 0;
        RID collider_rid;
        int collider_shape = 0;
        Variant collider_metadata;
    };

    // One entry of the array body_test_ray_separation fills. It resembles MotionResult but has no
    // motion or fractions, because the correction for the whole body comes back once, in
    // r_recover_motion.
    struct SeparationResult {
        // Starts at -1 and not at 0, so an entry nobody has filled cannot be taken for a contact
        // that just touches at depth 0.
        float collision_depth = -1.0f;
        Vector3 collision_point;
        Vector3 collision_normal;
        Vector3 collider_velocity;
        int collision_local_shape = 0;
        ObjectID collider_id = 0;
        RID collider_rid;
        int collider_shape = 0;
        Variant collider_metadata;
    };

    // The script form of body_test_motion (bound as "body_test_motion").
    virtual bool _body_test_motion(RID p_body, const Transform &p_from, const Vector3 &p_motion,
                                   bool p_infinite_inertia, const Ref<PhysicsTestMotionResult> &p_result = Ref<PhysicsTestMotionResult>(),
                                   bool p_exclude_raycast_shapes = true,
                                   const Array &p_exclude = Array());

    // -- Shapes ---------------------------------------------------------------------------------------
    virtual RID shape_create(ShapeType p_shape) = 0;
    // Creation takes only a type, so the dimensions or points arrive through this second call.
    // Bodies and areas refer to the shape by RID, which lets several of them use one shape; a
    // change made here is a change to that shared shape.
    virtual void shape_set_data(RID p_shape, const Variant &p_data) = 0;
    virtual void shape_set_custom_solver_bias(RID p_shape, float p_bias) = 0;
    virtual ShapeType shape_get_type(RID p_shape) const = 0;
    virtual Variant shape_get_data(RID p_shape) const = 0;
    virtual void shape_set_margin(RID p_shape, float p_margin) = 0;
    virtual float shape_get_margin(RID p_shape) const = 0;
    virtual float shape_get_custom_solver_bias(RID p_shape) const = 0;

    // -- Spaces ---------------------------------------------------------------------------------------
    virtual RID space_create() = 0;
    // Switches one space. set_active further down switches the server as a whole.
    virtual void space_set_active(RID p_space, bool p_active) = 0;
    virtual bool space_is_active(RID p_space) const = 0;
    virtual void space_set_param(RID p_space, SpaceParameter p_param, float p_value) = 0;
    virtual float space_get_param(RID p_space, SpaceParameter p_param) const = 0;
    // Owned by the space; null while the space steps.
    virtual PhysicsDirectSpaceState *space_get_direct_state(RID p_space) = 0;
    // Sets the upper limit for contact points gathered for debug drawing. space_get_contacts
    // returns the points and space_get_contact_count the number of them, so use the count when
    // walking the points.
    virtual void space_set_debug_contacts(RID p_space, int p_max_contacts) = 0;
    virtual Vector<Vector3> space_get_contacts(RID p_space) const = 0;
    virtual int space_get_contact_count(RID p_space) const = 0;

    // -- Areas ----------------------------------------------------------------------------------------
    virtual RID area_create() = 0;
    // An area is in one space at a time, as area_get_space with its single RID shows. Bodies
    // follow the same rule through body_set_space.
    virtual void area_set_space(RID p_area, RID p_space) = 0;
    virtual RID area_get_space(RID p_area) const = 0;
    virtual void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) = 0;
    virtual AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const = 0;
    // Returns no index. The transform and the disabled switch belong to this entry in the area's
    // shape list and not to the shape itself, so the same shape can sit differently in two areas.
    virtual void area_add_shape(RID p_area, RID p_shape, const Transform &p_transform = Transform(),
                                bool p_disabled = false) = 0;
    virtual void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) = 0;
    virtual void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform &p_transform) = 0;
    virtual int area_get_shape_count(RID p_area) const = 0;
    virtual RID area_get_shape(RID p_area, int p_shape_idx) const = 0;
    virtual Transform area_get_shape_transform(RID p_area, int p_shape_idx) const = 0;
    // p_shape_idx is a position in the list and not a lasting handle. After a removal, work out
    // indices again from area_get_shape_count instead of using remembered ones.
    virtual void area_remove_shape(RID p_area, int p_shape_idx) = 0;
    virtual void area_clear_shapes(RID p_area) = 0;
    virtual void area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) = 0;
    // Ties the server's area to the object that stands for it in the scene. The id is what queries
    // and callbacks give back, so without it a hit can be traced to a RID but not to an object.
    virtual void area_attach_object_instance_id(RID p_area, ObjectID p_id) = 0;
    virtual ObjectID area_get_object_instance_id(RID p_area) const = 0;
    virtual void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) = 0;
    virtual void area_set_transform(RID p_area, const Transform &p_transform) = 0;
    virtual Variant area_get_param(RID p_area, AreaParameter p_param) const = 0;
    virtual Transform area_get_transform(RID p_area) const = 0;
    // The mask, the layer and the monitorable switch have setters but no getters for areas, unlike
    // the mask and layer of bodies. A caller that needs the values later has to keep its own copy.
    virtual void area_set_collision_mask(RID p_area, uint32_t p_mask) = 0;
    virtual void area_set_collision_layer(RID p_area, uint32_t p_layer) = 0;
    virtual void area_set_monitorable(RID p_area, bool p_monitorable) = 0;
    // The receiver's method is called with (status, rid, instance id, other shape, own shape).
    virtual void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) = 0;
    // A separate registration for overlaps with other areas. The callback above covers bodies, so
    // an area that watches both has to set both.
    virtual void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) = 0;
    virtual void area_set_ray_pickable(RID p_area, bool p_enable) = 0;
    virtual bool area_is_ray_pickable(RID p_area) const = 0;

    // -- Bodies ---------------------------------------------------------------------------------------
    virtual RID body_create(BodyMode p_mode = BODY_MODE_RIGID, bool p_init_sleeping = false) = 0;
    // Joining a space is a step of its own after body_create, which takes no space. Until then
    // body_get_direct_state has nothing to return.
    virtual void body_set_space(RID p_body, RID p_space) = 0;
    virtual RID body_get_space(RID p_body) const = 0;
    virtual void body_set_mode(RID p_body, BodyMode p_mode) = 0;
    virtual BodyMode body_get_mode(RID p_body) const = 0;
    virtual void body_add_shape(RID p_body, RID p_shape, const Transform &p_transform = Transform(),
                                bool p_disabled = false) = 0;
    virtual void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) = 0;
    virtual void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform &p_transform) = 0;
    virtual int body_get_shape_count(RID p_body) const = 0;
    virtual RID body_get_shape(RID p_body, int p_shape_idx) const = 0;
    virtual Transform body_get_shape_transform(RID p_body, int p_shape_idx) const = 0;
    virtual void body_remove_shape(RID p_body, int p_shape_idx) = 0;
    virtual void body_clear_shapes(RID p_body) = 0;
    virtual void body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) = 0;
    // 32 bits for bodies, unlike areas.
    virtual void body_attach_object_instance_id(RID p_body, ObjectID p_id) = 0;
    virtual ObjectID body_get_object_instance_id(RID p_body) const = 0;
    virtual void body_set_enable_continuous_collision_detection(RID p_body, bool p_enable) = 0;
    virtual bool body_is_continuous_collision_detection_enabled(RID p_body) const = 0;
    virtual void body_set_collision_layer(RID p_body, uint32_t p_layer) = 0;
    virtual uint32_t body_get_collision_layer(RID p_body) const = 0;
    // A mask meets a layer when they share a bit. Layer 4 and mask 6 give 4 & 6 = 4, a match;
    // layer 1 and mask 6 give 0, no match.
    virtual void body_set_collision_mask(RID p_body, uint32_t p_mask) = 0;
    virtual uint32_t body_get_collision_mask(RID p_body) const = 0;
    virtual void body_set_user_flags(RID p_body, uint32_t p_flags) = 0;
    virtual uint32_t body_get_user_flags(RID p_body) const = 0;
    // Body parameters are all float, so no Variant is needed here. Values of other types go
    // through body_set_state.
    virtual void body_set_param(RID p_body, BodyParameter p_param, float p_value) = 0;
    virtual float body_get_param(RID p_body, BodyParameter p_param) const = 0;
    virtual void body_set_kinematic_safe_margin(RID p_body, float p_margin) = 0;
    virtual float body_get_kinematic_safe_margin(RID p_body) const = 0;
    virtual void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) = 0;
    virtual Variant body_get_state(RID p_body, BodyState p_state) const = 0;
    // Replaces the applied force, where body_add_central_force adds to it. The applied force and
    // torque can be read back; an impulse has no such getter and shows only in the velocity.
    virtual void body_set_applied_force(RID p_body, const Vector3 &p_force) = 0;
    virtual Vector3 body_get_applied_force(RID p_body) const = 0;
    virtual void body_set_applied_torque(RID p_body, const Vector3 &p_torque) = 0;
    virtual Vector3 body_get_applied_torque(RID p_body) const = 0;
    virtual void body_add_central_force(RID p_body, const Vector3 &p_force) = 0;
    // Force first, position second, while body_apply_impulse below takes the position first. The
    // types are equal, so the compiler cannot catch a mix-up.
    virtual void body_add_force(RID p_body, const Vector3 &p_force, const Vector3 &p_position) = 0;
    virtual void body_add_torque(RID p_body, const Vector3 &p_torque) = 0;
    virtual void body_apply_central_impulse(RID p_body, const Vector3 &p_impulse) = 0;
    virtual void body_apply_impulse(RID p_body, const Vector3 &p_position, const Vector3 &p_impulse) = 0;
    virtual void body_apply_torque_impulse(RID p_body, const Vector3 &p_impulse) = 0;
    // One vector carries both the axis and the speed along it: (0, 8, 0) means the Y axis at a
    // speed of 8.
    virtual void body_set_axis_velocity(RID p_body, const Vector3 &p_axis_velocity) = 0;
    virtual void body_set_axis_lock(RID p_body, BodyAxis p_axis, bool p_lock) = 0;
    virtual bool body_is_axis_locked(RID p_body, BodyAxis p_axis) const = 0;
    virtual void body_add_collision_exception(RID p_body, RID p_body_b) = 0;
    virtual void body_remove_collision_exception(RID p_body, RID p_body_b) = 0;
    // Writes the exceptions into a list the caller owns, so the pointer must be valid for the
    // length of the call.
    virtual void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) = 0;
    // Caps what get_contact_count can return for this body. With 0 the direct state lists no
    // contacts, so a callback that reads contacts depends on this being raised first.
    virtual void body_set_max_contacts_reported(RID p_body, int p_contacts) = 0;
    virtual int body_get_max_contacts_reported(RID p_body) const = 0;
    virtual void body_set_contacts_reported_depth_threshold(RID p_body, float p_threshold) = 0;
    virtual float body_get_contacts_reported_depth_threshold(RID p_body) const = 0;
    // With this on, the force-integration callback is responsible for gravity and damping. It can
    // still obtain the default behaviour by calling integrate_forces on the state it receives.
    virtual void body_set_omit_force_integration(RID p_body, bool p_omit) = 0;
    virtual bool body_is_omitting_force_integration(RID p_body) const = 0;
    // The receiver's method is called with the body's direct state (and the user data when it is
    // not null) during flush_queries.
    virtual void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method,
                                                     const Variant &p_udata = Variant()) = 0;
    virtual void body_set_ray_pickable(RID p_body, bool p_enable) = 0;
    virtual bool body_is_ray_pickable(RID p_body) const = 0;
    // Owned by the body; null while it is in no space or its space steps.
    virtual PhysicsDirectBodyState *body_get_direct_state(RID p_body) = 0;
    // True when the motion collides; r_result may be null.
    virtual bool body_test_motion(RID p_body, const Transform &p_from, const Vector3 &p_motion,
                                  bool p_infinite_inertia, MotionResult *r_result = nullptr,
                                  bool p_exclude_raycast_shapes = true, const Set<RID> &p_exclude = Set<RID>()) = 0;
    // Deals with the ray shapes that body_test_motion leaves out by default through
    // p_exclude_raycast_shapes. r_results needs room for p_result_max entries and the return value
    // is the number filled, while r_recover_motion receives the move that separates the body.
    virtual int body_test_ray_separation(RID p_body, const Transform &p_transform, bool p_infinite_inertia,
                                         Vector3 &r_recover_motion, SeparationResult *r_results, int p_result_max,
                                         float p_margin = 0.001f) = 0;

    // -- Soft bodies ----------------------------------------------------------------------------------
    // Not bound. A server without soft bodies accepts every call and does nothing; its creation
    // gives an empty RID and its getters neutral values.
    virtual RID soft_body_create(bool p_init_sleeping = false) = 0;
    // Passes simulated vertices to the handler. The handler type is only forward-declared here, so
    // an implementation that calls it must include the header that defines it.
    virtual void soft_body_update_visual_server(RID p_body, SoftBodyVisualServerHandler *p_handler) = 0;
    virtual void soft_body_set_space(RID p_body, RID p_space) = 0;
    virtual RID soft_body_get_space(RID p_body) const = 0;
    virtual void soft_body_set_mesh(RID p_body, const Ref<Resource> &p_mesh) = 0;
    virtual void soft_body_set_collision_layer(RID p_body, uint32_t p_layer) = 0;
    virtual uint32_t soft_body_get_collision_layer(RID p_body) const = 0;
    virtual void soft_body_set_collision_mask(RID p_body, uint32_t p_mask) = 0;
    virtual uint32_t soft_body_get_collision_mask(RID p_body) const = 0;
    virtual void soft_body_add_collision_exception(RID p_body, RID p_body_b) = 0;
    virtual void soft_body_remove_collision_exception(RID p_body, RID p_body_b) = 0;
    virtual void soft_body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) = 0;
    virtual void soft_body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) = 0;
    virtual Variant soft_body_get_state(RID p_body, BodyState p_state) const = 0;
    virtual void soft_body_set_transform(RID p_body, const Transform &p_transform) = 0;
    virtual Vector3 soft_body_get_vertex_position(RID p_body, int p_vertex_index) const = 0;
    virtual void soft_body_set_ray_pickable(RID p_body, bool p_enable) = 0;
    virtual bool soft_body_is_ray_pickable(RID p_body) const = 0;
    virtual void soft_body_set_simulation_precision(RID p_body, int p_simulation_precision) = 0;
    // This getter and several that follow are not const, so they cannot be called through a const
    // PhysicsServer, unlike soft_body_get_state. An override has to repeat the signature exactly,
    // or it declares a different function and the class stays abstract.
    virtual int soft_body_get_simulation_precision(RID p_body) = 0;
    virtual void soft_body_set_total_mass(RID p_body, float p_total_mass) = 0;
    virtual float soft_body_get_total_mass(RID p_body) = 0;
    virtual void soft_body_set_linear_stiffness(RID p_body, float p_stiffness) = 0;
    virtual float soft_body_get_linear_stiffness(RID p_body) = 0;
    virtual void soft_body_set_areaAngular_stiffness(RID p_body, float p_stiffness) = 0;
    virtual float soft_body_get_areaAngular_stiffness(RID p_body) = 0;
    virtual void soft_body_set_volume_stiffness(RID p_body, float p_stiffness) = 0;
    virtual float soft_body_get_volume_stiffness(RID p_body) = 0;
    virtual void soft_body_set_pressure_coefficient(RID p_body, float p_pressure_coefficient) = 0;
    virtual float soft_body_get_pressure_coefficient(RID p_body) = 0;
    virtual void soft_body_set_pose_matching_coefficient(RID p_body, float p_pose_matching_coefficient) = 0;
    virtual float soft_body_get_pose_matching_coefficient(RID p_body) = 0;
    virtual void soft_body_set_damping_coefficient(RID p_body, float p_damping_coefficient) = 0;
    virtual float soft_body_get_damping_coefficient(RID p_body) = 0;
    virtual void soft_body_set_drag_coefficient(RID p_body, float p_drag_coefficient) = 0;
    virtual float soft_body_get_drag_coefficient(RID p_body) = 0;
    // Takes a position in global space, as soft_body_get_point_global_position returns it.
    // soft_body_get_point_offset gives a different kind of value, which must not be passed here.
    virtual void soft_body_move_point(RID p_body, int p_point_index, const Vector3 &p_global_position) = 0;
    virtual Vector3 soft_body_get_point_global_position(RID p_body, int p_point_index) = 0;
    virtual Vector3 soft_body_get_point_offset(RID p_body, int p_point_index) const = 0;
    virtual void soft_body_remove_all_pinned_points(RID p_body) = 0;
    // One call serves both directions: p_pin true pins the point and false releases it.
    // soft_body_remove_all_pinned_points releases all of them without needing their indices.
    virtual void soft_body_pin_point(RID p_body, int p_point_index, bool p_pin) = 0;
    virtual bool soft_body_is_point_pinned(RID p_body, int p_point_index) = 0;

    // -- Joints ---------------------------------------------------------------------------------------
    // An empty body B ties body A to the world (its space's static body).
    virtual JointType joint_get_type(RID p_joint) const = 0;
    virtual void joint_set_solver_priority(RID p_joint, int p_priority) = 0;
    virtual int joint_get_solver_priority(RID p_joint) const = 0;
    // True turns collisions between the two joined bodies off. The sense is inverted against a
    // plain collide flag, so pass false to let them collide.
    virtual void joint_disable_collisions_between_bodies(RID p_joint, const bool p_disable) = 0;
    virtual bool joint_is_disabled_collisions_between_bodies(RID p_joint) const = 0;

    // Each anchor is given in its own body's local space, and the joint draws the two together.
    // With body A at the origin, body B at (4, 0, 0) and no rotation, local points (1, 0, 0) and
    // (-3, 0, 0) both lie at world (1, 0, 0), so the joint starts without strain.
    virtual RID joint_create_pin(RID p_body_A, const Vector3 &p_local_A, RID p_body_B, const Vector3 &p_local_B) = 0;
    virtual void pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) = 0;
    virtual float pin_joint_get_param(RID p_joint, PinJointParam p_param) const = 0;
    virtual void pin_joint_set_local_a(RID p_joint, const Vector3 &p_A) = 0;
    virtual Vector3 pin_joint_get_local_a(RID p_joint) const = 0;
    virtual void pin_joint_set_local_b(RID p_joint, const Vector3 &p_B) = 0;
    virtual Vector3 pin_joint_get_local_b(RID p_joint) const = 0;

    // Takes a full frame for each body, which fixes both the hinge axis and the direction angles
    // are measured from.
    virtual RID joint_create_hinge(RID p_body_A, const Transform &p_hinge_A, RID p_body_B,
                                   const Transform &p_hinge_B) = 0;
    // Takes only a pivot and an axis for each body. That leaves the turn about the axis open, so
    // use the frame form when the limits must be measured from a known direction.
    virtual RID joint_create_hinge_simple(RID p_body_A, const Vector3 &p_pivot_A, const Vector3 &p_axis_A,
                                          RID p_body_B, const Vector3 &p_pivot_B, const Vector3 &p_axis_B) = 0;
    virtual void hinge_joint_set_param(RID p_joint, HingeJointParam p_param, float p_value) = 0;
    virtual float hinge_joint_get_param(RID p_joint, HingeJointParam p_param) const = 0;
    virtual void hinge_joint_set_flag(RID p_joint, HingeJointFlag p_flag, bool p_value) = 0;
    virtual bool hinge_joint_get_flag(RID p_joint, HingeJointFlag p_flag) const = 0;

    virtual RID joint_create_slider(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B,
                                    const Transform &p_local_frame_B) = 0;
    virtual void slider_joint_set_param(RID p_joint, SliderJointParam p_param, float p_value) = 0;
    virtual float slider_joint_get_param(RID p_joint, SliderJointParam p_param) const = 0;

    virtual RID joint_create_cone_twist(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B,
                                        const Transform &p_local_frame_B) = 0;
    virtual void cone_twist_joint_set_param(RID p_joint, ConeTwistJointParam p_param, float p_value) = 0;
    virtual float cone_twist_joint_get_param(RID p_joint, ConeTwistJointParam p_param) const = 0;

    virtual RID joint_create_generic_6dof(RID p_body_A, const Transform &p_local_frame_A, RID p_body_B,
                                          const Transform &p_local_frame_B) = 0;
    // Each axis has its own full set of values: 22 parameters for each of three axes make 66 in
    // all. To treat all axes alike, a caller has to repeat the call for X, Y and Z.
    virtual void generic_6dof_joint_set_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param,
                                              float p_value) = 0;
    virtual float generic_6dof_joint_get_param(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisParam p_param) = 0;
    // Flags are also kept per axis, so enabling a limit on X leaves Y and Z unchanged. The limit
    // values themselves go through generic_6dof_joint_set_param.
    virtual void generic_6dof_joint_set_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag,
                                             bool p_enable) = 0;
    virtual bool generic_6dof_joint_get_flag(RID p_joint, Vector3::Axis p_axis, G6DOFJointAxisFlag p_flag) = 0;

    // -- Whole server ---------------------------------------------------------------------------------
    virtual void free(RID p_rid) = 0;
    virtual void set_active(bool p_active) = 0;
    virtual void init() = 0;
    // p_step: seconds, time scale applied.
    virtual void step(float p_step) = 0;
    // Delivers the callbacks registered on bodies. It runs before step, so what a callback changes
    // is already in place when the next step begins.
    virtual void flush_queries() = 0;
    // The counterpart of init, called once no more steps or queries will follow. RIDs handed out
    // earlier are not to be used after it.
    virtual void finish() = 0;
    // Lets code reached from a callback find out that it is running inside flush_queries, for
    // instance to put off a change until the flush is over.
    virtual bool is_flushing_queries() const = 0;
    virtual void set_collision_iterations(int p_iterations) = 0;
    virtual int get_process_info(ProcessInfo p_info) = 0;

    // The frame loop's names for step and flush_queries.
    void simulate(float p_step) { step(p_step); }
    // Like simulate, a plain forwarder that is not virtual. An implementation overrides step and
    // flush_queries, and both names then reach the override.
    void flush_pending_queries() { flush_queries(); }

    // Becomes the singleton unless one exists (then reported and left in place).
    PhysicsServer();
    // Overrides a virtual destructor, so deleting a server through a base pointer also runs the
    // implementation's own destructor.
    ~PhysicsServer() override;
};

// The script form of a motion test's result.
class PhysicsTestMotionResult : public Reference {
    VXCLASS(PhysicsTestMotionResult, Reference);
    // Lets the server's script form reach the private result directly; other code goes through
    // get_result_ptr.
    friend class PhysicsServer;

    // Held by value, so it lives as long as this object. Values from an earlier test stay until
    // something overwrites them, so a reused object should be read only after checking what the
    // latest test returned.
    PhysicsServer::MotionResult result;

protected:
    static void _bind_methods();

public:
    // Has the type body_test_motion expects for r_result, so the test can write straight into this
    // object. The caller must hold a Ref for as long as it uses the pointer.
    PhysicsServer::MotionResult *get_result_ptr() { return &result; }

    Vector3 get_motion() const { return result.motion; }
    Vector3 get_motion_remainder() const { return result.motion_remainder; }
    Vector3 get_collision_point() const { return result.collision_point; }
    Vector3 get_collision_normal() const { return result.collision_normal; }
    Vector3 get_collider_velocity() const { return result.collider_velocity; }
    ObjectID get_collider_id() const { return result.collider_id; }
    RID get_collider_rid() const { return result.collider_rid; }
    // MotionResult stores an id and no pointer, so the object has to be looked up when asked for.
    // It may have been deleted since the test, so check the result for null.
    Object *get_collider() const;
    int get_collider_shape() const { return result.collider_shape; }
    float get_collision_depth() const { return result.collision_depth; }
    float get_collision_safe_fraction() const { return result.collision_safe_fraction; }
    float get_collision_unsafe_fraction() const { return result.collision_unsafe_fraction; }
};

// These lines let the enums pass through bound methods as Variant values. They stand at global
// scope, after the class, because the nested enums must already be declared. An enum newly used in
// a bound method needs its own line here.
VARIANT_ENUM_CAST(PhysicsServer::ShapeType);
VARIANT_ENUM_CAST(PhysicsServer::SpaceParameter);
VARIANT_ENUM_CAST(PhysicsServer::AreaParameter);
VARIANT_ENUM_CAST(PhysicsServer::AreaSpaceOverrideMode);
VARIANT_ENUM_CAST(PhysicsServer::BodyMode);
VARIANT_ENUM_CAST(PhysicsServer::BodyParameter);
VARIANT_ENUM_CAST(PhysicsServer::BodyState);
VARIANT_ENUM_CAST(PhysicsServer::BodyAxis);
VARIANT_ENUM_CAST(PhysicsServer::AreaBodyStatus);
VARIANT_ENUM_CAST(PhysicsServer::ProcessInfo);
VARIANT_ENUM_CAST(PhysicsServer::JointType);
VARIANT_ENUM_CAST(PhysicsServer::PinJointParam);
VARIANT_ENUM_CAST(PhysicsServer::HingeJointParam);
VARIANT_ENUM_CAST(PhysicsServer::HingeJointFlag);
VARIANT_ENUM_CAST(PhysicsServer::SliderJointParam);
VARIANT_ENUM_CAST(PhysicsServer::ConeTwistJointParam);
VARIANT_ENUM_CAST(PhysicsServer::G6DOFJointAxisParam);
VARIANT_ENUM_CAST(PhysicsServer::G6DOFJointAxisFlag);
// Not an enum of this server, but the type of p_axis in the generic 6DOF calls, so binding those
// needs the conversion too.
VARIANT_ENUM_CAST(Vector3::Axis);

// A plain function pointer without arguments, so it can hold a free function, a static method or a
// lambda without captures, but nothing that carries state.
typedef PhysicsServer *(*CreatePhysicsServerCallback)();

// The implementations of the server, by name, and the default one.
class PhysicsServerManager : public ServerRegistry<PhysicsServer, PhysicsServerManager> {
public:
    // Declared here and defined in a source file. It is a String built at run time, so an
    // initialiser of a static object in another source file cannot count on it being ready.
    static const String setting_property_name; // "physics/3d/physics_engine"
};

#endif // VEXEL_PHYSICS_SERVER_H
