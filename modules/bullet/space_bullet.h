#ifndef VEXEL_SPACE_BULLET_H
#define VEXEL_SPACE_BULLET_H

// A space of the Bullet server: one Bullet dynamics world with the engine's layer, mask and
// exception filter, its own gravity and damping, and the queries of its direct state.

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include "modules/bullet/rid_bullet.h"
#include "servers/physics_server.h"

class AreaBullet;
class CollisionObjectBullet;
class ConstraintBullet;
class RigidBodyBullet;
class SoftBodyBullet;
class SpaceBullet;

class BulletPhysicsDirectSpaceState : public PhysicsDirectSpaceState {
    VXCLASS(BulletPhysicsDirectSpaceState, PhysicsDirectSpaceState);

    SpaceBullet *space;

public:
    explicit BulletPhysicsDirectSpaceState(SpaceBullet *p_space) :
            space(p_space) {}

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

// What one recovery pass found deepest.
struct RecoveryResult {
    bool has_penetration = false;
    btVector3 normal = btVector3(0, 0, 0);
    btVector3 point = btVector3(0, 0, 0); // world space
    btScalar penetration_distance = 1e20f; // negative when a penetration was recorded
    int other_shape_index = 0;             // compound child of the other object
    const btCollisionObject *other_object = nullptr;
    int local_shape = 0; // index of the body's kinematic shape
};

class SpaceBullet : public RIDBullet {
    btDefaultCollisionConfiguration *configuration = nullptr;
    btCollisionDispatcher *dispatcher = nullptr;
    btBroadphaseInterface *broadphase = nullptr;
    btSequentialImpulseConstraintSolver *solver = nullptr;
    btDiscreteDynamicsWorld *world = nullptr;       // a btSoftRigidDynamicsWorld in a soft world
    btSoftBodyWorldInfo *soft_body_world_info = nullptr; // null unless the world is soft
    btOverlapFilterCallback *filter = nullptr;
    BulletPhysicsDirectSpaceState *direct_state = nullptr;

    Vector<RigidBodyBullet *> bodies; // the rigid bodies in this space
    Vector<ConstraintBullet *> joints; // the unbroken joints whose constraints the world holds
    Vector<SoftBodyBullet *> soft_bodies; // in this space, simulated or not
    Vector<AreaBullet *> areas;
    // Areas reporting their events; one leaving meanwhile nulls its entry.
    Vector<AreaBullet *> dispatching_areas;
    btGhostPairCallback *ghost_pairs = nullptr;
    // Bodies whose force-integration callbacks are being delivered; a body leaving meanwhile
    // nulls its entry so the walk never touches it.
    Vector<RigidBodyBullet *> dispatching;
    float delta_time = 0.0f;
    bool stepping = false;
    // Room for debug contact points (no step writes any: the count stays 0).
    Vector<Vector3> debug_contacts;
    int debug_contact_count = 0;

    Vector3 gravity_direction = Vector3(0, -1, 0);
    float gravity_magnitude = 9.8f;
    float linear_damp = 0.1f;
    float angular_damp = 0.1f;
    float contact_max_allowed_penetration = 0.01f;

    btVoronoiSimplexSolver *simplex_solver = nullptr;
    btGjkEpaPenetrationDepthSolver *penetration_solver = nullptr;

    static void pre_tick(btDynamicsWorld *p_world, btScalar p_step);
    void dispatch_area_events();
    // Exact tests of the pairs Bullet's ghosts found, turned into the areas' records.
    void detect_area_overlaps();
    bool shapes_overlap(const btCollisionShape *p_a, const btTransform &p_xform_a, const btCollisionObject *p_object_a,
                        int p_index_a, const btCollisionShape *p_b, const btTransform &p_xform_b,
                        const btCollisionObject *p_object_b, int p_index_b);
    struct Candidate {
        const btCollisionObject *object;
        int child_index; // -1: the object's shape is not compound
    };
    void find_candidates(RigidBodyBullet *p_body, const btVector3 &p_min, const btVector3 &p_max,
                         Vector<Candidate> &r_candidates) const;
    bool penetration_test(RigidBodyBullet *p_body, btConvexShape *p_shape, const btTransform &p_xform,
                          const Candidate &p_candidate, int p_local_shape, btScalar p_scale, bool p_force_contact,
                          btVector3 &r_recover, RecoveryResult *r_result);
    bool gjk_penetration_test(const btConvexShape *p_a, const btConvexShape *p_b, const btCollisionObject *p_other,
                              int p_local_shape, int p_other_shape, const btTransform &p_xform_a,
                              const btTransform &p_xform_b, btScalar p_scale, btVector3 &r_recover,
                              RecoveryResult *r_result);
    bool contact_penetration_test(const btConvexShape *p_a, const btCollisionShape *p_b, const btCollisionObject *p_self,
                                  const btCollisionObject *p_other, int p_local_shape, int p_other_shape,
                                  const btTransform &p_xform_a, const btTransform &p_xform_b, btScalar p_scale,
                                  btVector3 &r_recover, RecoveryResult *r_result);
    void collect_contacts();

public:
    SpaceBullet();
    ~SpaceBullet() override;

    // Where the world's memory comes from (the system allocator); a test may stand in a failing one.
    static void *(*allocate_world)(size_t);
    // Builds the Bullet world, soft (soft bodies can join it) or not. False, reported, when the
    // world cannot be made: the space must then be deleted unused.
    bool create_empty_world(bool p_soft);
    bool is_soft_world() const { return soft_body_world_info != nullptr; }
    btSoftRigidDynamicsWorld *get_soft_world() const {
        return soft_body_world_info ? static_cast<btSoftRigidDynamicsWorld *>(world) : nullptr;
    }
    btSoftBodyWorldInfo *get_soft_body_world_info() const { return soft_body_world_info; }
    // The world's own gravity stays zero (bodies get theirs from the engine); soft bodies fall
    // with the space's gravity.
    void update_gravity();

    btDiscreteDynamicsWorld *get_world() const { return world; }
    PhysicsDirectSpaceState *get_direct_state() { return stepping ? nullptr : direct_state; }
    float get_delta_time() const { return delta_time; }
    // The solver's iterations per step (Bullet's own default: 10).
    void set_solver_iterations(int p_iterations);
    int get_solver_iterations() const;

    void step(float p_step);

    // The most debug contact points a space keeps room for, whatever a caller asks.
    static constexpr int MAX_DEBUG_CONTACTS = 65536;
    void set_debug_contacts(int p_max_contacts);
    const Vector<Vector3> &get_debug_contacts() const { return debug_contacts; }
    int get_debug_contact_count() const { return debug_contact_count; }

    void add_bt_object(CollisionObjectBullet *p_object);
    void remove_bt_object(CollisionObjectBullet *p_object);
    // The object's layer or mask changed: Bullet's cached pairs must be filtered again.
    void refilter(CollisionObjectBullet *p_object);
    void add_rigid_body(RigidBodyBullet *p_body);
    void remove_rigid_body(RigidBodyBullet *p_body);
    const Vector<RigidBodyBullet *> &get_bodies() const { return bodies; }
    // A soft body enters or leaves the space; in a soft world its Bullet body, if any, joins or
    // leaves the world with it.
    void join_soft_body(SoftBodyBullet *p_body);
    void leave_soft_body(SoftBodyBullet *p_body);
    const Vector<SoftBodyBullet *> &get_soft_bodies() const { return soft_bodies; }
    // The soft body's Bullet body enters or leaves the world (a world that is not soft reports it).
    void add_soft_body(SoftBodyBullet *p_body);
    void remove_soft_body(SoftBodyBullet *p_body);
    void add_joint(ConstraintBullet *p_joint) { joints.push_back(p_joint); }
    void remove_joint(ConstraintBullet *p_joint) { joints.erase(p_joint); }
    const Vector<ConstraintBullet *> &get_joints() const { return joints; }
    // The body is leaving: every joint using it breaks, with one report when there was any.
    void remove_rigid_body_constraints(RigidBodyBullet *p_body);
    // The space is going: every joint still in it breaks.
    void break_joints();
    void add_area(AreaBullet *p_area);
    void remove_area(AreaBullet *p_area);
    const Vector<AreaBullet *> &get_areas() const { return areas; }

    // The point of the object's convex shapes closest to p_point.
    Vector3 closest_point_to_object(CollisionObjectBullet *p_object, const Vector3 &p_point);
    // How far the body can move from p_from along p_motion, and what stops it.
    bool test_body_motion(RigidBodyBullet *p_body, const Transform &p_from, const Vector3 &p_motion,
                          bool p_infinite_inertia, PhysicsServer::MotionResult *r_result, bool p_exclude_raycast_shapes,
                          const Set<RID> &p_exclude);
    int test_ray_separation(RigidBodyBullet *p_body, const Transform &p_transform, bool p_infinite_inertia,
                            Vector3 &r_recover_motion, PhysicsServer::SeparationResult *r_results, int p_result_max);
    // One pass pushing the body's shapes out of what they overlap, p_scale of the depth found.
    bool recover_from_penetration(RigidBodyBullet *p_body, const btTransform &p_body_xform, btScalar p_scale,
                                  bool p_infinite_inertia, btVector3 &r_recover, RecoveryResult *r_result,
                                  const Set<RID> &p_exclude);
    int recover_from_penetration_ray(RigidBodyBullet *p_body, const btTransform &p_body_xform, btScalar p_scale,
                                     bool p_infinite_inertia, int p_capacity, btVector3 &r_recover,
                                     PhysicsServer::SeparationResult *r_results);

    void set_param(PhysicsServer::SpaceParameter p_param, float p_value);
    float get_param(PhysicsServer::SpaceParameter p_param) const;
    // The space's own gravity and damping, set through area_set_param with the space's RID.
    void set_area_param(PhysicsServer::AreaParameter p_param, const Variant &p_value);
    Variant get_area_param(PhysicsServer::AreaParameter p_param) const;
    Vector3 get_gravity() const { return gravity_direction * gravity_magnitude; }
    float get_linear_damp() const { return linear_damp; }
    float get_angular_damp() const { return angular_damp; }
};

#endif // VEXEL_SPACE_BULLET_H
