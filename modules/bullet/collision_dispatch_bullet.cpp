#include "modules/bullet/collision_dispatch_bullet.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include "core/typedefs.h"
#include "modules/bullet/collision_object_bullet.h"
#include "modules/bullet/ray_shape_bullet.h"

namespace {

// Shallower than this, a ray's hit counts as touching: no push, so a resting body does not jitter.
const double RAY_TOUCH_DEPTH = -0.01;

bool is_area(const btCollisionObject *p_object) {
    return p_object->getUserIndex() == CollisionObjectBullet::TYPE_AREA;
}

} // namespace

VexelRayWorldAlgorithm::VexelRayWorldAlgorithm(btPersistentManifold *p_manifold,
                                               const btCollisionAlgorithmConstructionInfo &p_info,
                                               const btCollisionObjectWrapper *p_body0,
                                               const btCollisionObjectWrapper *p_body1, bool p_swapped) :
        btActivatingCollisionAlgorithm(p_info, p_body0, p_body1),
        manifold(p_manifold),
        swapped(p_swapped) {}

VexelRayWorldAlgorithm::~VexelRayWorldAlgorithm() {
    if (owns_manifold && manifold) {
        m_dispatcher->releaseManifold(manifold);
    }
}

void VexelRayWorldAlgorithm::processCollision(const btCollisionObjectWrapper *p_body0,
                                              const btCollisionObjectWrapper *p_body1, const btDispatcherInfo &,
                                              btManifoldResult *r_result) {
    const btCollisionObjectWrapper *ray_side = swapped ? p_body1 : p_body0;
    const btCollisionObjectWrapper *other_side = swapped ? p_body0 : p_body1;
    if (!manifold) {
        manifold = m_dispatcher->getNewManifold(ray_side->getCollisionObject(), other_side->getCollisionObject());
        owns_manifold = true;
    }
    manifold->clearManifold();
    r_result->setPersistentManifold(manifold);

    const btRayShape *ray = static_cast<const btRayShape *>(ray_side->getCollisionShape());
    if (!(ray->getScaledLength() > 0)) {
        return; // no segment to cast, and no direction to push along
    }
    const btTransform &from = ray_side->getWorldTransform();
    const btTransform to = from * ray->getSupportPoint();
    btCollisionWorld::ClosestRayResultCallback hit(from.getOrigin(), to.getOrigin());
    btCollisionWorld::rayTestSingleInternal(from, to, other_side, hit);
    if (!hit.hasHit()) {
        return;
    }
    btScalar depth = ray->getScaledLength() * (hit.m_closestHitFraction - 1);
    if (double(depth) > RAY_TOUCH_DEPTH) {
        depth = 0;
    }
    const btVector3 normal = ray->getSlipsOnSlope() ? hit.m_hitNormalWorld
                                                    : (from.getOrigin() - to.getOrigin()).normalized();
    r_result->addContactPoint(normal, hit.m_hitPointWorld, depth);
}

void VexelRayWorldAlgorithm::getAllContactManifolds(btManifoldArray &r_manifolds) {
    if (owns_manifold && manifold) {
        r_manifolds.push_back(manifold);
    }
}

btCollisionAlgorithm *VexelRayWorldAlgorithm::CreateFunc::CreateCollisionAlgorithm(
        btCollisionAlgorithmConstructionInfo &p_info, const btCollisionObjectWrapper *p_body0,
        const btCollisionObjectWrapper *p_body1) {
    void *memory = p_info.m_dispatcher1->allocateCollisionAlgorithm(sizeof(VexelRayWorldAlgorithm));
    return new (memory) VexelRayWorldAlgorithm(p_info.m_manifold, p_info, p_body0, p_body1, m_swapped);
}

btScalar combined_restitution(const btCollisionObject *p_a, const btCollisionObject *p_b) {
    return CLAMP(p_a->getRestitution() + p_b->getRestitution(), btScalar(0), btScalar(1));
}

btScalar combined_friction(const btCollisionObject *p_a, const btCollisionObject *p_b) {
    return ABS(MIN(p_a->getFriction(), p_b->getFriction()));
}

bool smooth_internal_edge_contact(btManifoldPoint &r_point, const btCollisionObjectWrapper *p_wrap0, int,
                                  int, const btCollisionObjectWrapper *p_wrap1, int p_part1, int p_index1) {
    // Bullet's adjustment finds the mesh through the object's own shape, which a compound hides.
    // It changes nothing unless the mesh carries internal-edge data.
    if (!p_wrap1->getCollisionObject()->getCollisionShape()->isCompound()) {
        btAdjustInternalEdgeContacts(r_point, p_wrap1, p_wrap0, p_part1, p_index1);
    }
    return true;
}

void install_contact_callbacks() {
    gCalculateCombinedRestitutionCallback = &combined_restitution;
    gCalculateCombinedFrictionCallback = &combined_friction;
    gContactAddedCallback = &smooth_internal_edge_contact;
}

bool VexelCollisionDispatcher::needsCollision(const btCollisionObject *p_body0, const btCollisionObject *p_body1) {
    if (is_area(p_body0) || is_area(p_body1)) {
        return false;
    }
    return btCollisionDispatcher::needsCollision(p_body0, p_body1);
}

bool VexelCollisionDispatcher::needsResponse(const btCollisionObject *p_body0, const btCollisionObject *p_body1) {
    if (is_area(p_body0) || is_area(p_body1)) {
        return false;
    }
    return btCollisionDispatcher::needsResponse(p_body0, p_body1);
}
