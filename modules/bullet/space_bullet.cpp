#include "modules/bullet/space_bullet.h"

#include "core/error/error_macros.h"
#include "modules/bullet/collision_object_bullet.h"
#include "modules/bullet/rigid_body_bullet.h"

namespace {

CollisionObjectBullet *owner_of(const btCollisionObject *p_object) {
    return static_cast<CollisionObjectBullet *>(p_object->getUserPointer());
}

// The engine's filter in place of Bullet's groups: layers against masks, and exceptions.
struct LayerFilter : public btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy *p_a, btBroadphaseProxy *p_b) const override {
        const CollisionObjectBullet *a = owner_of(static_cast<btCollisionObject *>(p_a->m_clientObject));
        const CollisionObjectBullet *b = owner_of(static_cast<btCollisionObject *>(p_b->m_clientObject));
        if (!a || !b || !a->test_collision_mask(b)) {
            return false;
        }
        return !a->has_collision_exception(b->get_self()) && !b->has_collision_exception(a->get_self());
    }
};

} // namespace

SpaceBullet::SpaceBullet() {
    configuration = new btDefaultCollisionConfiguration;
    dispatcher = new btCollisionDispatcher(configuration);
    broadphase = new btDbvtBroadphase;
    solver = new btSequentialImpulseConstraintSolver;
    world = new btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration);
    filter = new LayerFilter;
    world->getPairCache()->setOverlapFilterCallback(filter);
    world->setGravity(btVector3(0, 0, 0)); // every body gets its own gravity before each step
    direct_state = memnew(BulletPhysicsDirectSpaceState(this));
}

SpaceBullet::~SpaceBullet() {
    memdelete(direct_state);
    delete world;
    delete filter;
    delete solver;
    delete broadphase;
    delete dispatcher;
    delete configuration;
}

void SpaceBullet::add_bt_object(CollisionObjectBullet *p_object) {
    btCollisionObject *o = p_object->get_bt_object();
    if (!o || o->getBroadphaseHandle()) {
        return;
    }
    if (p_object->get_type() == CollisionObjectBullet::TYPE_RIGID_BODY) {
        world->addRigidBody(static_cast<btRigidBody *>(o));
    } else {
        world->addCollisionObject(o);
    }
}

void SpaceBullet::remove_bt_object(CollisionObjectBullet *p_object) {
    btCollisionObject *o = p_object->get_bt_object();
    if (!o || !o->getBroadphaseHandle()) {
        return;
    }
    if (p_object->get_type() == CollisionObjectBullet::TYPE_RIGID_BODY) {
        world->removeRigidBody(static_cast<btRigidBody *>(o));
    } else {
        world->removeCollisionObject(o);
    }
}

void SpaceBullet::refilter(CollisionObjectBullet *p_object) {
    // Bullet filters pairs only when it first finds them: a pair found under the old filter
    // stays until the object re-enters the broad phase.
    btCollisionObject *o = p_object->get_bt_object();
    if (o && o->getBroadphaseHandle()) {
        remove_bt_object(p_object);
        add_bt_object(p_object);
        o->activate(true);
    }
}

void SpaceBullet::add_rigid_body(RigidBodyBullet *p_body) { bodies.push_back(p_body); }

void SpaceBullet::remove_rigid_body(RigidBodyBullet *p_body) {
    bodies.erase(p_body);
    for (int i = 0; i < dispatching.size(); i++) {
        if (dispatching[i] == p_body) {
            dispatching.write[i] = nullptr;
        }
    }
}

void SpaceBullet::set_param(PhysicsServer::SpaceParameter p_param, float p_value) {
    if (p_param == PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION) {
        contact_max_allowed_penetration = p_value;
    }
    // The other parameters belong to the built-in solver; Bullet has its own.
}

float SpaceBullet::get_param(PhysicsServer::SpaceParameter p_param) const {
    return p_param == PhysicsServer::SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION ? contact_max_allowed_penetration : 0.0f;
}

void SpaceBullet::set_area_param(PhysicsServer::AreaParameter p_param, const Variant &p_value) {
    switch (p_param) {
        case PhysicsServer::AREA_PARAM_GRAVITY:
            gravity_magnitude = p_value;
            break;
        case PhysicsServer::AREA_PARAM_GRAVITY_VECTOR:
            gravity_direction = p_value;
            break;
        case PhysicsServer::AREA_PARAM_LINEAR_DAMP:
            linear_damp = p_value;
            break;
        case PhysicsServer::AREA_PARAM_ANGULAR_DAMP:
            angular_damp = p_value;
            break;
        default:
            break; // point gravity and priority mean nothing for a whole space
    }
}

Variant SpaceBullet::get_area_param(PhysicsServer::AreaParameter p_param) const {
    switch (p_param) {
        case PhysicsServer::AREA_PARAM_GRAVITY:
            return gravity_magnitude;
        case PhysicsServer::AREA_PARAM_GRAVITY_VECTOR:
            return gravity_direction;
        case PhysicsServer::AREA_PARAM_LINEAR_DAMP:
            return linear_damp;
        case PhysicsServer::AREA_PARAM_ANGULAR_DAMP:
            return angular_damp;
        default:
            return Variant();
    }
}

void SpaceBullet::collect_contacts() {
    for (int i = 0; i < bodies.size(); i++) {
        bodies[i]->clear_contacts();
    }
    const int manifolds = dispatcher->getNumManifolds();
    for (int m = 0; m < manifolds; m++) {
        const btPersistentManifold *manifold = dispatcher->getManifoldByIndexInternal(m);
        CollisionObjectBullet *a = owner_of(manifold->getBody0());
        CollisionObjectBullet *b = owner_of(manifold->getBody1());
        if (!a || !b) {
            continue;
        }
        for (int p = 0; p < manifold->getNumContacts(); p++) {
            const btManifoldPoint &pt = manifold->getContactPoint(p);
            if (pt.getDistance() > 0) {
                continue;
            }
            for (int side = 0; side < 2; side++) {
                CollisionObjectBullet *self = side == 0 ? a : b;
                CollisionObjectBullet *other = side == 0 ? b : a;
                if (self->get_type() != CollisionObjectBullet::TYPE_RIGID_BODY) {
                    continue;
                }
                RigidBodyBullet *body = static_cast<RigidBodyBullet *>(self);
                if (!body->can_report_contacts()) {
                    continue;
                }
                // Bullet's normal points from the second object to the first.
                const btVector3 normal = side == 0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
                const btVector3 on_self = side == 0 ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB();
                const btVector3 on_other = side == 0 ? pt.getPositionWorldOnB() : pt.getPositionWorldOnA();
                RigidBodyBullet::Contact c;
                c.local_position = from_bt(on_self - body->get_bt_object()->getWorldTransform().getOrigin());
                c.local_normal = from_bt(normal);
                c.impulse = pt.getAppliedImpulse();
                c.local_shape = self->get_shape_index_of_child(side == 0 ? pt.m_index0 : pt.m_index1);
                c.collider = other->get_self();
                c.collider_position = from_bt(other->get_bt_object()->getWorldTransform().getOrigin());
                c.collider_id = other->get_instance_id();
                c.collider_shape = other->get_shape_index_of_child(side == 0 ? pt.m_index1 : pt.m_index0);
                if (other->get_type() == CollisionObjectBullet::TYPE_RIGID_BODY) {
                    const btRigidBody *ob = static_cast<RigidBodyBullet *>(other)->get_bt_body();
                    c.collider_velocity_at_position =
                            from_bt(ob->getVelocityInLocalPoint(on_other - ob->getWorldTransform().getOrigin()));
                }
                body->add_contact(c);
            }
        }
    }
}

void SpaceBullet::step(float p_step) {
    delta_time = p_step;
    for (int i = 0; i < bodies.size(); i++) {
        bodies[i]->pre_step(p_step);
    }
    stepping = true;
    // One fixed step of exactly the frame's length: no sub-stepping, no interpolation.
    world->stepSimulation(p_step, 0, p_step);
    stepping = false;
    collect_contacts();

    // Scene code runs here, after Bullet's step, on a snapshot: a body freed or moved to another
    // space by a callback is dropped from the snapshot instead of being reached through it.
    dispatching.clear();
    for (int i = 0; i < bodies.size(); i++) {
        if (bodies[i]->has_force_integration_callback()) {
            dispatching.push_back(bodies[i]);
        }
    }
    for (int i = 0; i < dispatching.size(); i++) {
        if (dispatching[i]) {
            dispatching[i]->call_force_integration();
        }
    }
    dispatching.clear();
}

// -- Direct state -------------------------------------------------------------------------------------

namespace {

struct ClosestRay : public btCollisionWorld::ClosestRayResultCallback {
    const Set<RID> *exclude;
    uint32_t mask;
    bool bodies;
    bool areas;
    bool pick_ray;

    ClosestRay(const btVector3 &p_from, const btVector3 &p_to, const Set<RID> *p_exclude, uint32_t p_mask,
               bool p_bodies, bool p_areas, bool p_pick_ray) :
            btCollisionWorld::ClosestRayResultCallback(p_from, p_to),
            exclude(p_exclude),
            mask(p_mask),
            bodies(p_bodies),
            areas(p_areas),
            pick_ray(p_pick_ray) {}

    bool needsCollision(btBroadphaseProxy *p_proxy) const override {
        const CollisionObjectBullet *o = owner_of(static_cast<btCollisionObject *>(p_proxy->m_clientObject));
        if (!o || !(o->get_collision_layer() & mask) || exclude->has(o->get_self())) {
            return false;
        }
        if (pick_ray && !o->is_ray_pickable()) {
            return false;
        }
        return o->get_type() == CollisionObjectBullet::TYPE_AREA ? areas : bodies;
    }
};

} // namespace

bool BulletPhysicsDirectSpaceState::intersect_ray(const Vector3 &p_from, const Vector3 &p_to, RayResult &r_result,
                                                  const Set<RID> &p_exclude, uint32_t p_collision_mask,
                                                  bool p_collide_with_bodies, bool p_collide_with_areas,
                                                  bool p_pick_ray) {
    ClosestRay cb(to_bt(p_from), to_bt(p_to), &p_exclude, p_collision_mask, p_collide_with_bodies,
                  p_collide_with_areas, p_pick_ray);
    space->get_world()->rayTest(to_bt(p_from), to_bt(p_to), cb);
    if (!cb.hasHit()) {
        return false;
    }
    const CollisionObjectBullet *o = owner_of(cb.m_collisionObject);
    r_result.position = from_bt(cb.m_hitPointWorld);
    r_result.normal = from_bt(cb.m_hitNormalWorld).normalized();
    r_result.rid = o->get_self();
    r_result.collider_id = o->get_instance_id();
    r_result.collider = o->get_instance_id() ? ObjectDB::get_instance(o->get_instance_id()) : nullptr;
    r_result.shape = 0;
    return true;
}

// The shape and point queries come with the space queries; until then they find nothing.
int BulletPhysicsDirectSpaceState::intersect_point(const Vector3 &, ShapeResult *, int, const Set<RID> &, uint32_t,
                                                   bool, bool) {
    return 0;
}
int BulletPhysicsDirectSpaceState::intersect_shape(const RID &, const Transform &, float, ShapeResult *, int,
                                                   const Set<RID> &, uint32_t, bool, bool) {
    return 0;
}
bool BulletPhysicsDirectSpaceState::cast_motion(const RID &, const Transform &, const Vector3 &, float,
                                                float &p_closest_safe, float &p_closest_unsafe, const Set<RID> &,
                                                uint32_t, bool, bool, ShapeRestInfo *) {
    p_closest_safe = 1.0f;
    p_closest_unsafe = 1.0f;
    return false;
}
bool BulletPhysicsDirectSpaceState::collide_shape(RID, const Transform &, float, Vector3 *, int,
                                                  int &r_result_count, const Set<RID> &, uint32_t, bool, bool) {
    r_result_count = 0;
    return false;
}
bool BulletPhysicsDirectSpaceState::rest_info(RID, const Transform &, float, ShapeRestInfo *, const Set<RID> &,
                                              uint32_t, bool, bool) {
    return false;
}
Vector3 BulletPhysicsDirectSpaceState::get_closest_point_to_object_volume(RID, const Vector3 p_point) const {
    return p_point;
}
