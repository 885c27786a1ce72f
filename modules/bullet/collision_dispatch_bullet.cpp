#include "modules/bullet/collision_dispatch_bullet.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "core/typedefs.h"
#include "modules/bullet/collision_object_bullet.h"
#include "modules/bullet/ray_shape_bullet.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "modules/bullet/space_bullet.h"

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

namespace {

// How far a convex shape reaches along p_dir (world), margin included.
btScalar reach(const btConvexShape *p_shape, const btTransform &p_xform, const btVector3 &p_dir) {
    return p_dir.dot(p_xform(p_shape->localGetSupportingVertex(p_dir * p_xform.getBasis())));
}

// The sides of a static shape and of a box across which a body can have come in: a box's three
// axes, or a triangle's normal and the directions across its edges (a face of a tile's mesh).
// At most 4; false for other shapes.
bool face_axes(const btCollisionShape *p_shape, const btTransform &p_xform, btVector3 *r_axes, int &r_count) {
    if (p_shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        for (int i = 0; i < 3; i++) {
            r_axes[r_count++] = p_xform.getBasis().getColumn(i).normalized();
        }
        return true;
    }
    if (p_shape->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) {
        const btTriangleShape *t = static_cast<const btTriangleShape *>(p_shape);
        const btVector3 n = (t->m_vertices1[1] - t->m_vertices1[0]).cross(t->m_vertices1[2] - t->m_vertices1[0]);
        if (!(n.length2() > SIMD_EPSILON)) {
            return false;
        }
        const btVector3 normal = n.normalized();
        r_axes[r_count++] = p_xform.getBasis() * normal;
        // Across each edge, in the face's plane: a body can come in over an edge of a face that
        // stands across its way (a tile's side).
        for (int i = 0; i < 3; i++) {
            const btVector3 across = (t->m_vertices1[(i + 1) % 3] - t->m_vertices1[i]).cross(normal);
            if (across.length2() > SIMD_EPSILON) {
                r_axes[r_count++] = p_xform.getBasis() * across.normalized();
            }
        }
        return true;
    }
    return false;
}

} // namespace

bool hold_deep_contact_on_entry_side(btManifoldPoint &r_point, const btCollisionObjectWrapper *p_wrap0,
                                     const btCollisionObjectWrapper *p_wrap1) {
    const btScalar depth = -r_point.m_distance1;
    if (!(depth > 0)) {
        return false;
    }
    const btCollisionObject *o0 = p_wrap0->getCollisionObject();
    const btCollisionObject *o1 = p_wrap1->getCollisionObject();
    // A body moving into something that cannot give way; between two moving bodies both push and
    // a deep contact never cancels against a neighbour's.
    const bool mover_first = o1->isStaticOrKinematicObject();
    if (mover_first == o0->isStaticOrKinematicObject()) {
        return false;
    }
    const btCollisionObjectWrapper *mover = mover_first ? p_wrap0 : p_wrap1;
    const btCollisionObjectWrapper *ground = mover_first ? p_wrap1 : p_wrap0;
    const btRigidBody *mover_bt = btRigidBody::upcast(mover->getCollisionObject());
    CollisionObjectBullet *owner = static_cast<CollisionObjectBullet *>(mover_bt ? mover_bt->getUserPointer() : nullptr);
    if (!owner || owner->get_type() != CollisionObjectBullet::TYPE_RIGID_BODY || !owner->get_space() ||
        !mover->getCollisionShape()->isConvex() ||
        mover->getCollisionShape()->getShapeType() == CUSTOM_CONVEX_SHAPE_TYPE) {
        return false;
    }
    RigidBodyBullet *body = static_cast<RigidBodyBullet *>(owner);
    const btCollisionObject *ground_object = ground->getCollisionObject();
    const btMatrix3x3 &ground_basis = ground_object->getWorldTransform().getBasis();
    const btVector3 way_out = mover_first ? r_point.m_normalWorldOnB : -r_point.m_normalWorldOnB;
    btVector3 held;
    bool was_held = body->get_held_side(ground_object, held);
    if (was_held) {
        held = ground_basis * held;
        if (way_out.dot(held) > btScalar(0.9999)) {
            return false; // pushed out the way it was held
        }
    }
    btVector3 approach = mover_bt->getLinearVelocity();
    if (const btRigidBody *ground_bt = btRigidBody::upcast(ground_object)) {
        approach -= ground_bt->getLinearVelocity();
    }
    approach *= btScalar(owner->get_space()->get_delta_time());
    // Whether the body came in across some other side than the one it is pushed out of. A side
    // crossed during the step overlaps at least as deep as the side of least overlap, so a
    // shorter step crossed none; and a body that came in across the side it is pushed out of
    // landed as usual.
    const bool may_have_crossed = approach.length2() > depth * depth && depth + approach.dot(way_out) >= 0;
    if (!was_held && !may_have_crossed) {
        return false;
    }
    const btConvexShape *m_shape = static_cast<const btConvexShape *>(mover->getCollisionShape());
    const btTransform &m_xform = mover->getWorldTransform();
    // Only a box's or a mesh face's sides are held, both convex; a plane or a whole mesh is not.
    if (!ground->getCollisionShape()->isConvex()) {
        return false;
    }
    const btConvexShape *g_shape = static_cast<const btConvexShape *>(ground->getCollisionShape());
    const btTransform &g_xform = ground->getWorldTransform();
    btVector3 axes[8];
    int axis_count = 0;
    if (!face_axes(g_shape, g_xform, axes, axis_count)) {
        return false;
    }
    const bool ground_is_box = g_shape->getShapeType() == BOX_SHAPE_PROXYTYPE;
    if (was_held) {
        // The hold goes on where the other shape has a side across that way: a box's face, a
        // mesh face lying like the one held on, or the edge of a mesh face standing across it
        // (a tile's side, which the body sank past) when the body is deep in that face.
        int along = -1;
        for (int i = 0; i < axis_count && along < 0; i++) {
            if (btFabs(axes[i].dot(held)) > btScalar(0.9999)) {
                along = i;
            }
        }
        was_held = along >= 0 && (ground_is_box || along == 0 ||
                                  depth >= btScalar(0.25) * (reach(m_shape, m_xform, way_out) +
                                                             reach(m_shape, m_xform, -way_out)));
        if (!was_held && !may_have_crossed) {
            return false;
        }
    }
    // Deep: a quarter of the thinner shape across the side or more, which no resting contact is.
    // A mesh's face has no thickness: a body in it is deep however far.
    if (ground_is_box) {
        const btScalar span = MIN(reach(m_shape, m_xform, way_out) + reach(m_shape, m_xform, -way_out),
                                  reach(g_shape, g_xform, way_out) + reach(g_shape, g_xform, -way_out));
        if (depth < span * btScalar(0.25)) {
            return false;
        }
    }
    btVector3 entry;
    btScalar entry_depth = 0;
    if (was_held) {
        entry = held;
        entry_depth = reach(g_shape, g_xform, entry) + reach(m_shape, m_xform, -entry);
        if (!(entry_depth > 0)) {
            return false;
        }
    } else {
        face_axes(m_shape, m_xform, axes, axis_count);
        // Of the sides that began to overlap during the step, the last one to: before it the
        // shapes were apart, so it is the face the body came in by. A mesh face's edge may be
        // inner, shared with the next face, which no body comes in by: of a face's sides, the one
        // the body met most head-on.
        btScalar best = -BT_LARGE_FLOAT;
        for (int i = 0; i < axis_count; i++) {
            for (int sign = -1; sign <= 1; sign += 2) {
                const btVector3 u = axes[i] * btScalar(sign);
                const btScalar overlap = reach(g_shape, g_xform, u) + reach(m_shape, m_xform, -u);
                if (!(overlap > 0)) {
                    return false; // apart along this side: nothing to correct
                }
                const btScalar before = overlap + approach.dot(u);
                if (before >= 0) {
                    continue;
                }
                const btScalar score = ground_is_box ? -before / (overlap - before) : -approach.dot(u);
                if (score > best) {
                    best = score;
                    entry = u;
                    entry_depth = overlap;
                }
            }
        }
        if (best == -BT_LARGE_FLOAT) {
            return false;
        }
    }
    // The body's point moves across the entry side to the body's face on it (a box's point keeps
    // its place along that face, so a manifold keeps its spread), or to the body's deepest point;
    // the other's point lies on the entry side's face.
    const btScalar face = reach(g_shape, g_xform, entry);
    btVector3 on_mover = m_xform(m_shape->localGetSupportingVertex(-entry * m_xform.getBasis()));
    if (m_shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        const btVector3 half = static_cast<const btBoxShape *>(m_shape)->getHalfExtentsWithMargin();
        btVector3 spread = mover_first ? r_point.m_positionWorldOnA : r_point.m_positionWorldOnB;
        spread -= entry * (spread - on_mover).dot(entry);
        btVector3 local = m_xform.invXform(spread);
        local.setMax(-half);
        local.setMin(half);
        spread = m_xform(local);
        if (face - spread.dot(entry) > 0) {
            on_mover = spread;
        }
    }
    entry_depth = face - on_mover.dot(entry);
    const btVector3 on_ground = on_mover + entry * entry_depth;
    r_point.m_normalWorldOnB = mover_first ? entry : -entry;
    r_point.m_distance1 = -entry_depth;
    r_point.m_positionWorldOnA = mover_first ? on_mover : on_ground;
    r_point.m_positionWorldOnB = mover_first ? on_ground : on_mover;
    r_point.m_localPointA = o0->getWorldTransform().invXform(r_point.m_positionWorldOnA);
    r_point.m_localPointB = o1->getWorldTransform().invXform(r_point.m_positionWorldOnB);
    body->hold_side(ground_object, ground_basis.transpose() * entry);
    return true;
}

bool contact_added(btManifoldPoint &r_point, const btCollisionObjectWrapper *p_wrap0, int p_part0,
                          int p_index0, const btCollisionObjectWrapper *p_wrap1, int p_part1, int p_index1) {
    smooth_internal_edge_contact(r_point, p_wrap0, p_part0, p_index0, p_wrap1, p_part1, p_index1);
    hold_deep_contact_on_entry_side(r_point, p_wrap0, p_wrap1);
    return true;
}

void install_contact_callbacks() {
    gCalculateCombinedRestitutionCallback = &combined_restitution;
    gCalculateCombinedFrictionCallback = &combined_friction;
    gContactAddedCallback = &contact_added;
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
