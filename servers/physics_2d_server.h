/*
 * Separates what callers may ask of 2D physics from the engine that answers: almost every method
 * of the server, the space state and the body state is pure virtual, so a backend derives from all
 * three. Objects are named by RID, and answers come back as return values, out parameters or
 * arrays the caller provides. The server hands out the other two interfaces through
 * space_get_direct_state and body_get_direct_state. Private methods with a leading underscore
 * offer queries in Array, Dictionary and Ref form for scripts, which have no raw pointers to pass.
 * The state shared across callers is the singleton pointer, set while a server lives.
 */
#ifndef VEXEL_PHYSICS_2D_SERVER_H
#define VEXEL_PHYSICS_2D_SERVER_H

// Physics2DServer: the 2D physics interface. The frame loop drives it once per fixed physics step:
// sync, flush_queries (area monitor and force-integration callbacks reach scripts here), the scene
// tree's physics step, end_sync, then step with the step length. Scenes and scripts create shapes,
// spaces, areas, bodies and joints through it; each is named by an RID that stays valid until
// free(). An RID that names nothing of the right kind is reported and changes nothing.
//
// Beside the interface:
//   Physics2DDirectSpaceState   the queries of one space (rays, points, shapes, casts, contacts)
//   Physics2DDirectBodyState    one body during a step (velocities, contacts, forces)
//   Physics2DShapeQueryParameters, Physics2DTestMotionResult   the script-facing query records
//   Physics2DServerManager      the implementations this build offers, by name
//
// One server per process; its callers run on the main thread.

#include "core/object/object.h"
#include "core/object/reference.h"
#include "core/io/resource.h"
#include "core/math/transform_2d.h"
#include "core/string/ustring.h"
#include "core/templates/list.h"
#include "core/templates/rid.h"
#include "core/templates/set.h"
#include "core/templates/vector.h"
#include "core/variant/variant.h"
#include "servers/server_registry.h"

// Declared ahead because the query record below names it as a friend before its definition.
class Physics2DDirectSpaceState;

// The shape query records of the space state's script methods.
class Physics2DShapeQueryParameters : public Reference {
    VXCLASS(Physics2DShapeQueryParameters, Reference);
    // Opens the private fields to the space state, whose script queries take this record whole.
    friend class Physics2DDirectSpaceState;

    // A handle holds no reference, so whoever owns the shape must keep it alive until the query
    // has run.
    RID shape_rid;
    Transform2D transform;
    // A displacement from transform, not an end position. Cast results are fractions of it: with
    // motion (100, 0) and a safe fraction of 0.25 the shape can travel (25, 0).
    Vector2 motion;
    float margin = 0;
    // Kept as a set because the C++ queries take their exclusions in that form; empty excludes
    // nothing.
    Set<RID> exclude;
    // The C++ queries default to 0xFFFFFFFF instead. An object whose sole layer is bit 31
    // therefore passes their default mask but not this one: 0x80000000 & 0x7FFFFFFF is 0.
    uint32_t collision_layer = 0x7FFFFFFF; // the query's mask; bit 31 clear by default
    // Bodies on and areas off matches the default arguments of the C++ queries, so a fresh record
    // differs from them in its mask alone.
    bool collide_with_bodies = true;
    bool collide_with_areas = false;

protected:
    static void _bind_methods();

public:
    // Keeps only the resource's RID, never the resource.
    void set_shape(const Ref<Resource> &p_shape);
    // Overwrites whatever set_shape stored; of the two setters, the last call wins.
    void set_shape_rid(const RID &p_shape) { shape_rid = p_shape; }
    RID get_shape_rid() const { return shape_rid; }
    void set_transform(const Transform2D &p_transform) { transform = p_transform; }
    Transform2D get_transform() const { return transform; }
    void set_motion(const Vector2 &p_motion) { motion = p_motion; }
    Vector2 get_motion() const { return motion; }
    void set_margin(float p_margin) { margin = p_margin; }
    float get_margin() const { return margin; }
    void set_collision_layer(uint32_t p_layer) { collision_layer = p_layer; }
    uint32_t get_collision_layer() const { return collision_layer; }
    // Duplicates collapse; get_exclude answers in ascending RID order.
    void set_exclude(const Vector<RID> &p_exclude);
    // Builds a new vector from the set, so the answer can be shorter than the list passed in: [B,
    // A, A] comes back as [A, B] when A sorts first.
    Vector<RID> get_exclude() const;
    // Array forms of the two accessors above, for script callers. Array elements are Variants, so
    // the compiler does not check that they hold RIDs.
    void _set_exclude(const Array &p_exclude);
    Array _get_exclude() const;
    // Returns the set itself and saves the copy get_exclude makes. The reference is good while
    // this record lives, and a later set_exclude shows through it.
    const Set<RID> &get_exclude_set() const { return exclude; }
    void set_collide_with_bodies(bool p_enable) { collide_with_bodies = p_enable; }
    bool is_collide_with_bodies_enabled() const { return collide_with_bodies; }
    void set_collide_with_areas(bool p_enable) { collide_with_areas = p_enable; }
    bool is_collide_with_areas_enabled() const { return collide_with_areas; }
};

// The queries of one space. The engine makes one per space and keeps it; holders never free it.
// Every query refuses (reports, finds nothing) while its space cannot be read: during the space's
// step, and outside the sync window when the server runs on a thread of its own.
class Physics2DDirectSpaceState : public Object {
    VXCLASS(Physics2DDirectSpaceState, Object);

    // The script methods spell out every argument; the defaults of the virtual queries further
    // down do not apply to calls made through these signatures.
    Dictionary _intersect_ray(const Vector2 &p_from, const Vector2 &p_to, const Array &p_exclude,
                              uint32_t p_layers, bool p_collide_with_bodies, bool p_collide_with_areas);
    Array _intersect_point(const Vector2 &p_point, int p_max_results, const Array &p_exclude,
                           uint32_t p_layers, bool p_collide_with_bodies, bool p_collide_with_areas);
    Array _intersect_point_on_canvas(const Vector2 &p_point, ObjectID p_canvas_instance_id, int p_max_results,
                                     const Array &p_exclude, uint32_t p_layers, bool p_collide_with_bodies,
                                     bool p_collide_with_areas);
    // Carries the arguments of both point queries above. The separate p_filter_by_canvas flag
    // keeps "no canvas filter" distinct from a filter on id 0, which the id alone could not
    // express.
    Array _intersect_point_common(const Vector2 &p_point, int p_max_results, const Array &p_exclude,
                                  uint32_t p_layers, bool p_collide_with_bodies, bool p_collide_with_areas,
                                  bool p_filter_by_canvas, ObjectID p_canvas_instance_id);
    // The four shape queries read shape, transform, motion, margin, mask and exclusions from one
    // record, so a script can set it up once and reuse it for several queries.
    Array _intersect_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query, int p_max_results);
    Array _cast_motion(const Ref<Physics2DShapeQueryParameters> &p_shape_query);
    Array _collide_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query, int p_max_results);
    Dictionary _get_rest_info(const Ref<Physics2DShapeQueryParameters> &p_shape_query);

protected:
    static void _bind_methods();

public:
    // What a script method may ask of one query: no query returns more candidates than this.
    static constexpr int MAX_QUERY_RESULTS = 2048;

    // One hit of a ray. Read it after intersect_ray has returned true; before that it holds the
    // defaults or the values of an earlier call.
    struct RayResult {
        Vector2 position;
        Vector2 normal;
        RID rid;
        // The form to keep beyond the current call: an id can be looked up again later, while a
        // stored pointer can outlive its object.
        ObjectID collider_id = 0;
        // Not owned. The object can be deleted after the query, so use the pointer at once and
        // hold on to collider_id instead.
        Object *collider = nullptr; // looked up only when collider_id is not 0
        // An index among the collider's own shapes, counted as in body_get_shape and
        // area_get_shape, not an RID.
        int shape = 0;
        // Corresponds to body_set_shape_metadata; the area methods of the server have no setter
        // for shape metadata.
        Variant metadata;
    };

    // One overlapping shape. It tells what was touched but not where; collide_shape and rest_info
    // are the queries that give contact points.
    struct ShapeResult {
        RID rid;
        ObjectID collider_id = 0;
        Object *collider = nullptr;
        int shape = 0;
        Variant metadata;
    };

    // A single contact with its geometry. Unlike the two records above it has no object pointer,
    // so a caller that needs the collider looks it up from collider_id.
    struct ShapeRestInfo {
        Vector2 point;
        Vector2 normal; // from the query shape's contact point towards point
        RID rid;
        ObjectID collider_id = 0;
        int shape = 0;
        Vector2 linear_velocity; // of the other object at point; zero for an area
        Variant metadata;
    };

    // Reports one hit, and r_result has meaning when the return value is true. Default arguments
    // of virtual functions follow the static type of the call, so an override with other defaults
    // would act differently when called through its own class.
    virtual bool intersect_ray(const Vector2 &p_from, const Vector2 &p_to, RayResult &r_result,
                               const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
                               bool p_collide_with_bodies = true, bool p_collide_with_areas = false) = 0;
    // r_results must have room for p_result_max records, and the return value says how many were
    // filled. A return equal to p_result_max can mean that further hits were left out.
    virtual int intersect_point(const Vector2 &p_point, ShapeResult *r_results, int p_result_max,
                                const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
                                bool p_collide_with_bodies = true, bool p_collide_with_areas = false,
                                bool p_pick_point = false) = 0;
    // Same query narrowed to objects tied to one canvas, the id that
    // body_attach_canvas_instance_id and area_attach_canvas_instance_id set. Note that the id
    // comes before the result buffer.
    virtual int intersect_point_on_canvas(const Vector2 &p_point, ObjectID p_canvas_instance_id,
                                          ShapeResult *r_results, int p_result_max,
                                          const Set<RID> &p_exclude = Set<RID>(),
                                          uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true,
                                          bool p_collide_with_areas = false, bool p_pick_point = false) = 0;
    // The shape is swept along p_motion from p_xform; pass a zero motion to test it in place.
    // Buffer and count follow the same contract as intersect_point.
    virtual int intersect_shape(const RID &p_shape, const Transform2D &p_xform, const Vector2 &p_motion,
                                float p_margin, ShapeResult *r_results, int p_result_max,
                                const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
                                bool p_collide_with_bodies = true, bool p_collide_with_areas = false) = 0;
    // Fractions of p_motion: the largest still free and the smallest touching (both 1 when free).
    virtual bool cast_motion(const RID &p_shape, const Transform2D &p_xform, const Vector2 &p_motion,
                             float p_margin, float &r_closest_safe, float &r_closest_unsafe,
                             const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
                             bool p_collide_with_bodies = true, bool p_collide_with_areas = false) = 0;
    // r_results holds room for p_result_max pairs (2 * p_result_max points).
    virtual bool collide_shape(RID p_shape, const Transform2D &p_shape_xform, const Vector2 &p_motion,
                               float p_margin, Vector2 *r_results, int p_result_max, int &r_result_count,
                               const Set<RID> &p_exclude = Set<RID>(), uint32_t p_collision_mask = 0xFFFFFFFF,
                               bool p_collide_with_bodies = true, bool p_collide_with_areas = false) = 0;
    // Answers with one contact, so r_info points at a single record rather than an array, and
    // there is no count to return.
    virtual bool rest_info(RID p_shape, const Transform2D &p_shape_xform, const Vector2 &p_motion, float p_margin,
                           ShapeRestInfo *r_info, const Set<RID> &p_exclude = Set<RID>(),
                           uint32_t p_collision_mask = 0xFFFFFFFF, bool p_collide_with_bodies = true,
                           bool p_collide_with_areas = false) = 0;

    Physics2DDirectSpaceState() {}
};

// One body during a physics step. The engine makes one per body and keeps it.
class Physics2DDirectBodyState : public Object {
    VXCLASS(Physics2DDirectBodyState, Object);

protected:
    static void _bind_methods();

public:
    // Together with the two damping totals and get_step, this feeds integrate_forces, so a backend
    // needs these values ready before that runs.
    virtual Vector2 get_total_gravity() const = 0;
    virtual float get_total_linear_damp() const = 0;
    virtual float get_total_angular_damp() const = 0;
    // The inverse can express an immovable body as 0, and turns an impulse into a velocity change
    // by multiplication: with mass 4 this is 0.25, so an impulse of 8 adds 2 to the speed.
    virtual float get_inverse_mass() const = 0;
    virtual float get_inverse_inertia() const = 0;
    virtual void set_linear_velocity(const Vector2 &p_velocity) = 0;
    virtual Vector2 get_linear_velocity() const = 0;
    virtual void set_angular_velocity(float p_velocity) = 0;
    virtual float get_angular_velocity() const = 0;
    virtual void set_transform(const Transform2D &p_transform) = 0;
    virtual Transform2D get_transform() const = 0;
    // Differs from get_linear_velocity once the body spins: a point 3 units from the centre of
    // rotation at 2 radians per second gains a speed of 6 from the spin alone.
    virtual Vector2 get_velocity_at_local_position(const Vector2 &p_position) const = 0;
    // Forces act over the length of the step, impulses at once. With mass 2 and a step of 0.1, a
    // force of 10 changes the speed by 0.5, an impulse of 10 by 5.
    virtual void add_central_force(const Vector2 &p_force) = 0;
    // The offset comes first and the force second. Both are Vector2, so swapped arguments compile
    // without a warning; apply_impulse has the same order.
    virtual void add_force(const Vector2 &p_offset, const Vector2 &p_force) = 0;
    virtual void add_torque(float p_torque) = 0;
    virtual void apply_central_impulse(const Vector2 &p_impulse) = 0;
    virtual void apply_torque_impulse(float p_impulse) = 0;
    virtual void apply_impulse(const Vector2 &p_offset, const Vector2 &p_impulse) = 0;
    virtual void set_sleep_state(bool p_sleep) = 0;
    virtual bool is_sleeping() const = 0;
    // Valid contact indices for the getters below run from 0 to this count minus 1. The count is
    // limited by the body's body_set_max_contacts_reported setting.
    virtual int get_contact_count() const = 0;
    virtual Vector2 get_contact_local_position(int p_contact_idx) const = 0;
    virtual Vector2 get_contact_local_normal(int p_contact_idx) const = 0;
    virtual int get_contact_local_shape(int p_contact_idx) const = 0;
    virtual RID get_contact_collider(int p_contact_idx) const = 0;
    virtual Vector2 get_contact_collider_position(int p_contact_idx) const = 0;
    virtual ObjectID get_contact_collider_id(int p_contact_idx) const = 0;
    // Not pure, unlike its neighbours: the id from get_contact_collider_id is enough to find the
    // object, so a backend need not override this. The pointer is not owned by the caller.
    virtual Object *get_contact_collider_object(int p_contact_idx) const;
    virtual int get_contact_collider_shape(int p_contact_idx) const = 0;
    virtual Variant get_contact_collider_shape_metadata(int p_contact_idx) const = 0;
    virtual Vector2 get_contact_collider_velocity_at_position(int p_contact_idx) const = 0;
    // In seconds. integrate_forces scales gravity by it: gravity (0, 100) with a step of 0.02 adds
    // (0, 2) to the velocity before damping is applied.
    virtual float get_step() const = 0;
    // The default integration once: gravity times the step, then both dampings.
    virtual void integrate_forces();
    // Queries made through this pointer obey the same rule as others on that space: they are
    // refused while the space steps.
    virtual Physics2DDirectSpaceState *get_space_state() = 0;

    Physics2DDirectBodyState() {}
};

// This class cannot be defined before the server because it embeds Physics2DServer::MotionResult
// by value, yet the server's script method takes a Ref to it; the forward declaration breaks that
// circle.
class Physics2DTestMotionResult;

// Holds no simulation data itself; a backend supplies that along with the pure virtual methods.
// RIDs are passed by value, so callers hold no pointers to engine objects apart from the two
// direct states.
class Physics2DServer : public Object {
    VXCLASS(Physics2DServer, Object);

    static Physics2DServer *singleton; // the live server; null while there is none

    // Script form of body_test_motion: a result object stands in for the raw MotionResult pointer
    // and an Array for the exclusion set.
    bool _body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion, bool p_infinite_inertia,
                           float p_margin, const Ref<Physics2DTestMotionResult> &p_result,
                           bool p_exclude_raycast_shapes, const Array &p_exclude);

protected:
    static void _bind_methods();

public:
    // Code that can run before the server is constructed or after it is destroyed must check the
    // result for null.
    static Physics2DServer *get_singleton() { return singleton; }

    // Values count up from 0, so SHAPE_LINE is 0, SHAPE_CIRCLE 3 and SHAPE_CUSTOM 8. Scripts see
    // these numbers; a new entry in the middle would shift the ones after it.
    enum ShapeType : int {
        SHAPE_LINE,
        SHAPE_RAY,
        SHAPE_SEGMENT,
        SHAPE_CIRCLE,
        SHAPE_RECTANGLE,
        SHAPE_CAPSULE,
        SHAPE_CONVEX_POLYGON,
        SHAPE_CONCAVE_POLYGON,
        // Every other type has a matching creator among the shape methods below; this one has
        // none.
        SHAPE_CUSTOM, // also the answer for an RID that names no shape
    };

    enum SpaceParameter : int {
        SPACE_PARAM_CONTACT_RECYCLE_RADIUS,
        SPACE_PARAM_CONTACT_MAX_SEPARATION,
        SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION,
        SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD,
        SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD,
        SPACE_PARAM_BODY_TIME_TO_SLEEP,
        SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS,
    };

    // Unlike space and body parameters, which are plain floats, these travel as Variant, because
    // the list mixes numbers, a vector and a flag.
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

    // COMBINE_REPLACE (2) and REPLACE_COMBINE (4) are separate modes that differ in name by word
    // order alone, so they are easy to mix up.
    enum AreaSpaceOverrideMode : int {
        AREA_SPACE_OVERRIDE_DISABLED,
        AREA_SPACE_OVERRIDE_COMBINE,
        AREA_SPACE_OVERRIDE_COMBINE_REPLACE,
        AREA_SPACE_OVERRIDE_REPLACE,
        AREA_SPACE_OVERRIDE_REPLACE_COMBINE,
    };

    // Static is 0, so a mode left at zero describes a static body.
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
        BODY_PARAM_INERTIA,
        BODY_PARAM_GRAVITY_SCALE,
        BODY_PARAM_LINEAR_DAMP,
        BODY_PARAM_ANGULAR_DAMP,
        // Not a parameter but the number of them: the seven above have values 0 to 6 and this is
        // 7. New parameters go before it so that it stays the count.
        BODY_PARAM_MAX,
    };

    // Selects what body_set_state and body_get_state carry in their Variant: a transform, a
    // vector, a number or a flag. The first four also have typed accessors on the direct body
    // state; BODY_STATE_CAN_SLEEP does not.
    enum BodyState : int {
        BODY_STATE_TRANSFORM,
        BODY_STATE_LINEAR_VELOCITY,
        BODY_STATE_ANGULAR_VELOCITY,
        BODY_STATE_SLEEPING,
        BODY_STATE_CAN_SLEEP,
    };

    // One entry for each of the three joint creators below.
    enum JointType : int {
        JOINT_PIN,
        JOINT_GROOVE,
        JOINT_DAMPED_SPRING,
    };

    // For joint_set_param, which is not tied to one joint type. Pin and damped spring joints have
    // further parameters in enums of their own; groove joints have none.
    enum JointParam : int {
        JOINT_PARAM_BIAS,
        JOINT_PARAM_MAX_BIAS,
        JOINT_PARAM_MAX_FORCE,
    };

    enum PinJointParam : int {
        PIN_JOINT_SOFTNESS,
    };

    // Used with joints made by damped_spring_joint_create, through the damped_string_joint
    // methods.
    enum DampedStringParam : int {
        DAMPED_STRING_REST_LENGTH,
        DAMPED_STRING_STIFFNESS,
        DAMPED_STRING_DAMPING,
    };

    // Matters for bodies that cross much ground in one step: at 1200 units per second and 60 steps
    // per second a body moves 20 units at a time, and without continuous detection it can jump
    // over a thinner wall.
    enum CCDMode : int {
        CCD_MODE_DISABLED,
        CCD_MODE_CAST_RAY,
        CCD_MODE_CAST_SHAPE,
    };

    // ADDED is 0 and REMOVED is 1, so code that tests the status as a bool reads an arrival as
    // false.
    enum AreaBodyStatus : int {
        AREA_BODY_ADDED,
        AREA_BODY_REMOVED,
    };

    enum ProcessInfo : int {
        INFO_ACTIVE_OBJECTS,
        INFO_COLLISION_PAIRS,
        INFO_ISLAND_COUNT,
    };

    // Answer of body_test_motion. It describes a trial, so the caller decides whether to apply the
    // motion to the body.
    struct MotionResult {
        // The part of the tested motion that can be made. A body that starts clear, is asked to
        // move (10, 0) and is stopped at a safe fraction of 0.4 gets (4, 0) here and (6, 0) as the
        // remainder.
        Vector2 motion;
        Vector2 motion_remainder; // (0, 0) when nothing was hit
        Vector2 collision_point;
        Vector2 collision_normal;
        Vector2 collider_velocity;
        float collision_depth = 0;
        // Fractions of the tested motion. They start at 0, whereas cast_motion answers 1 for a
        // free path, so a fresh record does not mean that the way is clear.
        float collision_safe_fraction = 0;
        float collision_unsafe_fraction = 0;
        // Index among the shapes of the body under test; collider_shape further down counts among
        // the shapes of the object it hit.
        int collision_local_shape = 0;
        ObjectID collider_id = 0; // 0: none
        RID collider_rid;
        int collider_shape = 0;
        Variant collider_metadata;
    };

    // One contact found by body_test_ray_separation, which fills an array of these. It has the
    // contact fields of MotionResult without motion and fractions; the push that frees the body is
    // returned separately in r_recover_motion.
    struct SeparationResult {
        float collision_depth = 0;
        Vector2 collision_point;
        Vector2 collision_normal;
        Vector2 collider_velocity;
        int collision_local_shape = 0;
        ObjectID collider_id = 0;
        RID collider_rid;
        int collider_shape = 0;
        Variant collider_metadata;
    };

    // -- Shapes -----------------------------------------------------------------------------------------
    virtual RID line_shape_create() = 0;
    // The creators take no geometry: the shape gets it from shape_set_data, so call that before
    // using the shape. The RID belongs to the caller, who passes it to free() when done.
    virtual RID ray_shape_create() = 0;
    virtual RID segment_shape_create() = 0;
    virtual RID circle_shape_create() = 0;
    virtual RID rectangle_shape_create() = 0;
    virtual RID capsule_shape_create() = 0;
    virtual RID convex_polygon_shape_create() = 0;
    virtual RID concave_polygon_shape_create() = 0;
    // What p_data must contain depends on the type of shape the RID names, and the signature
    // cannot check that.
    virtual void shape_set_data(RID p_shape, const Variant &p_data) = 0;
    virtual void shape_set_custom_solver_bias(RID p_shape, float p_bias) = 0;
    virtual ShapeType shape_get_type(RID p_shape) const = 0;
    virtual Variant shape_get_data(RID p_shape) const = 0;
    virtual float shape_get_custom_solver_bias(RID p_shape) const = 0;
    // Pairs of contact points into r_results (room for p_result_max pairs); p_result_max 0 only
    // answers whether the shapes touch.
    virtual bool shape_collide(RID p_shape_A, const Transform2D &p_xform_A, const Vector2 &p_motion_A,
                               RID p_shape_B, const Transform2D &p_xform_B, const Vector2 &p_motion_B,
                               Vector2 *r_results, int p_result_max, int &r_result_count) = 0;

    // -- Spaces -----------------------------------------------------------------------------------------
    virtual RID space_create() = 0;
    virtual void space_set_active(RID p_space, bool p_active) = 0;
    virtual bool space_is_active(RID p_space) const = 0;
    virtual void space_set_param(RID p_space, SpaceParameter p_param, float p_value) = 0;
    virtual float space_get_param(RID p_space, SpaceParameter p_param) const = 0;
    // The pointer belongs to the engine and to this one space, so do not keep it past the space's
    // free().
    virtual Physics2DDirectSpaceState *space_get_direct_state(RID p_space) = 0;
    // Sets the cap on the debug contact points that space_get_contacts and space_get_contact_count
    // report.
    virtual void space_set_debug_contacts(RID p_space, int p_max_contacts) = 0;
    virtual Vector<Vector2> space_get_contacts(RID p_space) const = 0;
    virtual int space_get_contact_count(RID p_space) const = 0;

    // -- Areas ------------------------------------------------------------------------------------------
    virtual RID area_create() = 0;
    // area_create takes no space, so a new area has to be placed in one here before it can meet
    // anything.
    virtual void area_set_space(RID p_area, RID p_space) = 0;
    virtual RID area_get_space(RID p_area) const = 0;
    virtual void area_set_space_override_mode(RID p_area, AreaSpaceOverrideMode p_mode) = 0;
    virtual AreaSpaceOverrideMode area_get_space_override_mode(RID p_area) const = 0;
    // The transform places the shape relative to the area. The shape is named by RID, so one shape
    // can serve several areas and bodies, and a change to its data then affects them all.
    virtual void area_add_shape(RID p_area, RID p_shape, const Transform2D &p_transform = Transform2D(),
                                bool p_disabled = false) = 0;
    virtual void area_set_shape(RID p_area, int p_shape_idx, RID p_shape) = 0;
    virtual void area_set_shape_transform(RID p_area, int p_shape_idx, const Transform2D &p_transform) = 0;
    virtual int area_get_shape_count(RID p_area) const = 0;
    virtual RID area_get_shape(RID p_area, int p_shape_idx) const = 0;
    virtual Transform2D area_get_shape_transform(RID p_area, int p_shape_idx) const = 0;
    // Indices run from 0 to the count minus 1, so removal makes held indices stale: with three
    // shapes, removing index 1 leaves a count of 2 and index 2 out of range. To remove several, go
    // from the highest index down.
    virtual void area_remove_shape(RID p_area, int p_shape_idx) = 0;
    virtual void area_clear_shapes(RID p_area) = 0;
    virtual void area_set_shape_disabled(RID p_area, int p_shape_idx, bool p_disabled) = 0;
    // The id that query results give as collider_id, which leads from an area back to the object
    // that owns it.
    virtual void area_attach_object_instance_id(RID p_area, ObjectID p_id) = 0;
    virtual ObjectID area_get_object_instance_id(RID p_area) const = 0;
    virtual void area_attach_canvas_instance_id(RID p_area, ObjectID p_id) = 0;
    virtual ObjectID area_get_canvas_instance_id(RID p_area) const = 0;
    virtual void area_set_param(RID p_area, AreaParameter p_param, const Variant &p_value) = 0;
    virtual void area_set_transform(RID p_area, const Transform2D &p_transform) = 0;
    virtual Variant area_get_param(RID p_area, AreaParameter p_param) const = 0;
    virtual Transform2D area_get_transform(RID p_area) const = 0;
    // The layer says where the area is, the mask what it looks for. Both are uint32_t bit sets, so
    // the compiler will not notice if they are exchanged.
    virtual void area_set_collision_mask(RID p_area, uint32_t p_mask) = 0;
    virtual void area_set_collision_layer(RID p_area, uint32_t p_layer) = 0;
    virtual void area_set_monitorable(RID p_area, bool p_monitorable) = 0;
    virtual void area_set_pickable(RID p_area, bool p_pickable) = 0;
    // Registers for bodies; the next method does the same for areas. The receiver is called by
    // method name, so a misspelt name shows up at run time and not when compiling.
    virtual void area_set_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) = 0;
    virtual void area_set_area_monitor_callback(RID p_area, Object *p_receiver, const StringName &p_method) = 0;

    // -- Bodies -----------------------------------------------------------------------------------------
    virtual RID body_create() = 0;
    virtual void body_set_space(RID p_body, RID p_space) = 0;
    virtual RID body_get_space(RID p_body) const = 0;
    virtual void body_set_mode(RID p_body, BodyMode p_mode) = 0;
    virtual BodyMode body_get_mode(RID p_body) const = 0;
    virtual void body_add_shape(RID p_body, RID p_shape, const Transform2D &p_transform = Transform2D(),
                                bool p_disabled = false) = 0;
    virtual void body_set_shape(RID p_body, int p_shape_idx, RID p_shape) = 0;
    virtual void body_set_shape_transform(RID p_body, int p_shape_idx, const Transform2D &p_transform) = 0;
    // Travels with the shape into the metadata fields of the query records, where a caller can
    // tell apart the shapes of one body.
    virtual void body_set_shape_metadata(RID p_body, int p_shape_idx, const Variant &p_metadata) = 0;
    virtual int body_get_shape_count(RID p_body) const = 0;
    virtual RID body_get_shape(RID p_body, int p_shape_idx) const = 0;
    virtual Transform2D body_get_shape_transform(RID p_body, int p_shape_idx) const = 0;
    virtual Variant body_get_shape_metadata(RID p_body, int p_shape_idx) const = 0;
    virtual void body_set_shape_disabled(RID p_body, int p_shape_idx, bool p_disabled) = 0;
    virtual void body_set_shape_as_one_way_collision(RID p_body, int p_shape_idx, bool p_enable,
                                                     float p_margin) = 0;
    virtual void body_remove_shape(RID p_body, int p_shape_idx) = 0;
    virtual void body_clear_shapes(RID p_body) = 0;
    virtual void body_attach_object_instance_id(RID p_body, ObjectID p_id) = 0;
    virtual ObjectID body_get_object_instance_id(RID p_body) const = 0;
    virtual void body_attach_canvas_instance_id(RID p_body, ObjectID p_id) = 0;
    virtual ObjectID body_get_canvas_instance_id(RID p_body) const = 0;
    virtual void body_set_continuous_collision_detection_mode(RID p_body, CCDMode p_mode) = 0;
    virtual CCDMode body_get_continuous_collision_detection_mode(RID p_body) const = 0;
    virtual void body_set_collision_layer(RID p_body, uint32_t p_layer) = 0;
    virtual uint32_t body_get_collision_layer(RID p_body) const = 0;
    virtual void body_set_collision_mask(RID p_body, uint32_t p_mask) = 0;
    virtual uint32_t body_get_collision_mask(RID p_body) const = 0;
    virtual void body_set_param(RID p_body, BodyParameter p_param, float p_value) = 0;
    virtual float body_get_param(RID p_body, BodyParameter p_param) const = 0;
    virtual void body_set_state(RID p_body, BodyState p_state, const Variant &p_variant) = 0;
    virtual Variant body_get_state(RID p_body, BodyState p_state) const = 0;
    // Replaces the applied force, while body_add_central_force adds to it: from (1, 0), setting
    // (2, 0) gives (2, 0) and adding (2, 0) gives (3, 0).
    virtual void body_set_applied_force(RID p_body, const Vector2 &p_force) = 0;
    virtual Vector2 body_get_applied_force(RID p_body) const = 0;
    virtual void body_set_applied_torque(RID p_body, float p_torque) = 0;
    virtual float body_get_applied_torque(RID p_body) const = 0;
    virtual void body_add_central_force(RID p_body, const Vector2 &p_force) = 0;
    virtual void body_add_force(RID p_body, const Vector2 &p_offset, const Vector2 &p_force) = 0;
    virtual void body_add_torque(RID p_body, float p_torque) = 0;
    virtual void body_apply_central_impulse(RID p_body, const Vector2 &p_impulse) = 0;
    virtual void body_apply_torque_impulse(RID p_body, float p_torque) = 0;
    virtual void body_apply_impulse(RID p_body, const Vector2 &p_offset, const Vector2 &p_impulse) = 0;
    virtual void body_set_axis_velocity(RID p_body, const Vector2 &p_axis_velocity) = 0;
    virtual void body_add_collision_exception(RID p_body, RID p_body_b) = 0;
    virtual void body_remove_collision_exception(RID p_body, RID p_body_b) = 0;
    // The caller provides the list that receives the RIDs.
    virtual void body_get_collision_exceptions(RID p_body, List<RID> *p_exceptions) = 0;
    // Caps what the contact getters of the direct body state can return; at 0 a callback sees no
    // contacts.
    virtual void body_set_max_contacts_reported(RID p_body, int p_contacts) = 0;
    virtual int body_get_max_contacts_reported(RID p_body) const = 0;
    virtual void body_set_contacts_reported_depth_threshold(RID p_body, float p_threshold) = 0;
    virtual float body_get_contacts_reported_depth_threshold(RID p_body) const = 0;
    // When omission is on, gravity and damping reach the body if the callback applies them, for
    // instance with one call to integrate_forces. When it is off, such a call would count them
    // twice.
    virtual void body_set_omit_force_integration(RID p_body, bool p_omit) = 0;
    virtual bool body_is_omitting_force_integration(RID p_body) const = 0;
    // p_udata is kept with the registration so that one method can serve several bodies and tell
    // them apart.
    virtual void body_set_force_integration_callback(RID p_body, Object *p_receiver, const StringName &p_method,
                                                     const Variant &p_udata = Variant()) = 0;
    // p_body_shape is an index into the body's shapes, while p_shape is the RID of a free-standing
    // shape placed by p_shape_xform. The result buffer holds pairs, as in shape_collide.
    virtual bool body_collide_shape(RID p_body, int p_body_shape, RID p_shape, const Transform2D &p_shape_xform,
                                    const Vector2 &p_motion, Vector2 *r_results, int p_result_max,
                                    int &r_result_count) = 0;
    virtual void body_set_pickable(RID p_body, bool p_pickable) = 0;
    virtual Physics2DDirectBodyState *body_get_direct_state(RID p_body) = 0;
    // Tests from p_from rather than from the body's current transform, so a caller can chain trial
    // moves without moving the body. Leave r_result null when the yes or no answer is enough.
    virtual bool body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion,
                                  bool p_infinite_inertia, float p_margin = 0.08, MotionResult *r_result = nullptr,
                                  bool p_exclude_raycast_shapes = true, const Set<RID> &p_exclude = Set<RID>()) = 0;
    // The return value is the number of records written to r_results, at most p_result_max.
    // r_recover_motion is one vector for the whole body, not one per contact.
    virtual int body_test_ray_separation(RID p_body, const Transform2D &p_transform, bool p_infinite_inertia,
                                         Vector2 &r_recover_motion, SeparationResult *r_results, int p_result_max,
                                         float p_margin = 0.08) = 0;

    // -- Joints -----------------------------------------------------------------------------------------
    virtual void joint_set_param(RID p_joint, JointParam p_param, float p_value) = 0;
    virtual float joint_get_param(RID p_joint, JointParam p_param) const = 0;
    virtual void joint_disable_collisions_between_bodies(RID p_joint, bool p_disable) = 0;
    virtual bool joint_is_disabled_collisions_between_bodies(RID p_joint) const = 0;
    // The second body is optional; the first has to be given.
    virtual RID pin_joint_create(const Vector2 &p_anchor, RID p_body_a, RID p_body_b = RID()) = 0;
    // The two groove points come first and belong to body a, followed by the anchor of body b. All
    // three are Vector2, so their order is not checked by the compiler.
    virtual RID groove_joint_create(const Vector2 &p_a_groove1, const Vector2 &p_a_groove2,
                                    const Vector2 &p_b_anchor, RID p_body_a = RID(), RID p_body_b = RID()) = 0;
    virtual RID damped_spring_joint_create(const Vector2 &p_anchor_a, const Vector2 &p_anchor_b, RID p_body_a,
                                           RID p_body_b = RID()) = 0;
    virtual void pin_joint_set_param(RID p_joint, PinJointParam p_param, float p_value) = 0;
    virtual float pin_joint_get_param(RID p_joint, PinJointParam p_param) const = 0;
    virtual void damped_string_joint_set_param(RID p_joint, DampedStringParam p_param, float p_value) = 0;
    virtual float damped_string_joint_get_param(RID p_joint, DampedStringParam p_param) const = 0;
    // Tells which of the type-specific parameter methods suits a joint before calling them.
    virtual JointType joint_get_type(RID p_joint) const = 0;

    // -- Lifecycle --------------------------------------------------------------------------------------
    virtual void free(RID p_rid) = 0;
    // Concerns the whole server; space_set_active is the switch for a single space.
    virtual void set_active(bool p_active) = 0;
    virtual void init() = 0;
    // p_step: seconds, time scale applied.
    virtual void step(float p_step) = 0;
    // Opens the window in which spaces can be read when the server has a thread of its own;
    // end_sync closes it. Direct queries belong between the two.
    virtual void sync() = 0;
    virtual void flush_queries() = 0;
    virtual void end_sync() = 0;
    virtual void finish() = 0;
    // Lets code find out that it is running inside a callback delivered by flush_queries.
    virtual bool is_flushing_queries() const = 0;
    virtual void set_collision_iterations(int p_iterations) = 0;
    virtual int get_process_info(ProcessInfo p_info) = 0;

    // The frame loop's names for the per-step calls.
    void simulate(float p_step) { step(p_step); }
    // Like the forwarders beside it, not virtual: a backend overrides the virtual method and both
    // names reach it. Per physics step the order is begin_frame_sync, flush_pending_queries,
    // end_frame_sync, then simulate.
    void flush_pending_queries() { flush_queries(); }
    void begin_frame_sync() { sync(); }
    void end_frame_sync() { end_sync(); }

    // Becomes the singleton.
    Physics2DServer();
    // Virtual through Object, so deleting by a base pointer runs the backend's destructor too.
    // Afterwards get_singleton answers null until another server is made.
    ~Physics2DServer() override;
};

// The record of one body motion test, for scripts. Holds the collider by id only.
class Physics2DTestMotionResult : public Reference {
    VXCLASS(Physics2DTestMotionResult, Reference);

    // Held by value, so the values of one test stay until the next test that writes to this
    // object.
    Physics2DServer::MotionResult result;

protected:
    static void _bind_methods();

public:
    // Points into this object, for body_test_motion to fill in place. Keep a Ref to the object for
    // as long as the pointer is in use.
    Physics2DServer::MotionResult *get_motion_result() { return &result; }

    Vector2 get_motion() const { return result.motion; }
    Vector2 get_motion_remainder() const { return result.motion_remainder; }
    Vector2 get_collision_point() const { return result.collision_point; }
    Vector2 get_collision_normal() const { return result.collision_normal; }
    Vector2 get_collider_velocity() const { return result.collider_velocity; }
    ObjectID get_collider_id() const { return result.collider_id; }
    RID get_collider_rid() const { return result.collider_rid; }
    // The live object under collider_id, or null; no reference is kept.
    Object *get_collider() const;
    // The getters leave out collision_local_shape and collider_metadata; C++ code reads those
    // through get_motion_result.
    int get_collider_shape() const { return result.collider_shape; }
    float get_collision_depth() const { return result.collision_depth; }
    float get_collision_safe_fraction() const { return result.collision_safe_fraction; }
    float get_collision_unsafe_fraction() const { return result.collision_unsafe_fraction; }
};

// A plain function pointer: a static function or a lambda without captures fits. Constructing a
// server makes it the singleton, so calling one of these has an effect beyond the returned object.
typedef Physics2DServer *(*CreatePhysics2DServerCallback)();

// The implementations of the server, by name, and the default one.
class Physics2DServerManager : public ServerRegistry<Physics2DServer, Physics2DServerManager> {
public:
    // A String object built during static initialization, so initializers of statics in other
    // source files should not rely on it being ready.
    static const String setting_property_name; // "physics/2d/physics_engine"
};

// One line for each enum of the server, placed after the class because the enums must be complete.
// A new enum that scripts pass or receive needs its own line here.
VARIANT_ENUM_CAST(Physics2DServer::ShapeType)
VARIANT_ENUM_CAST(Physics2DServer::SpaceParameter)
VARIANT_ENUM_CAST(Physics2DServer::AreaParameter)
VARIANT_ENUM_CAST(Physics2DServer::AreaSpaceOverrideMode)
VARIANT_ENUM_CAST(Physics2DServer::BodyMode)
VARIANT_ENUM_CAST(Physics2DServer::BodyParameter)
VARIANT_ENUM_CAST(Physics2DServer::BodyState)
VARIANT_ENUM_CAST(Physics2DServer::JointType)
VARIANT_ENUM_CAST(Physics2DServer::JointParam)
VARIANT_ENUM_CAST(Physics2DServer::PinJointParam)
VARIANT_ENUM_CAST(Physics2DServer::DampedStringParam)
VARIANT_ENUM_CAST(Physics2DServer::CCDMode)
VARIANT_ENUM_CAST(Physics2DServer::AreaBodyStatus)
VARIANT_ENUM_CAST(Physics2DServer::ProcessInfo)

#endif // VEXEL_PHYSICS_2D_SERVER_H
