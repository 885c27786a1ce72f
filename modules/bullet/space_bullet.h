#ifndef VEXEL_SPACE_BULLET_H
#define VEXEL_SPACE_BULLET_H

// A space of the Bullet server: one Bullet dynamics world with the engine's layer, mask and
// exception filter, its own gravity and damping, and the queries of its direct state.

#include "modules/bullet/rid_bullet.h"
#include "servers/physics_server.h"

class CollisionObjectBullet;
class RigidBodyBullet;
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

class SpaceBullet : public RIDBullet {
    btDefaultCollisionConfiguration *configuration = nullptr;
    btCollisionDispatcher *dispatcher = nullptr;
    btBroadphaseInterface *broadphase = nullptr;
    btSequentialImpulseConstraintSolver *solver = nullptr;
    btDiscreteDynamicsWorld *world = nullptr;
    btOverlapFilterCallback *filter = nullptr;
    BulletPhysicsDirectSpaceState *direct_state = nullptr;

    Vector<RigidBodyBullet *> bodies; // the rigid bodies in this space
    Vector<CollisionObjectBullet *> areas;
    // Bodies whose force-integration callbacks are being delivered; a body leaving meanwhile
    // nulls its entry so the walk never touches it.
    Vector<RigidBodyBullet *> dispatching;
    float delta_time = 0.0f;
    bool stepping = false;

    Vector3 gravity_direction = Vector3(0, -1, 0);
    float gravity_magnitude = 9.8f;
    float linear_damp = 0.1f;
    float angular_damp = 0.1f;
    float contact_max_allowed_penetration = 0.01f;

    static void pre_tick(btDynamicsWorld *p_world, btScalar p_step);
    void collect_contacts();

public:
    SpaceBullet();
    ~SpaceBullet() override;

    btDiscreteDynamicsWorld *get_world() const { return world; }
    PhysicsDirectSpaceState *get_direct_state() { return stepping ? nullptr : direct_state; }
    float get_delta_time() const { return delta_time; }

    void step(float p_step);

    void add_bt_object(CollisionObjectBullet *p_object);
    void remove_bt_object(CollisionObjectBullet *p_object);
    // The object's layer or mask changed: Bullet's cached pairs must be filtered again.
    void refilter(CollisionObjectBullet *p_object);
    void add_rigid_body(RigidBodyBullet *p_body);
    void remove_rigid_body(RigidBodyBullet *p_body);
    const Vector<RigidBodyBullet *> &get_bodies() const { return bodies; }
    // Areas are not in the Bullet world yet; the space still knows them, to release them when freed.
    void add_area(CollisionObjectBullet *p_area) { areas.push_back(p_area); }
    void remove_area(CollisionObjectBullet *p_area) { areas.erase(p_area); }
    const Vector<CollisionObjectBullet *> &get_areas() const { return areas; }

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
