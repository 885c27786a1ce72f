#ifndef VEXEL_COLLISION_DISPATCH_BULLET_H
#define VEXEL_COLLISION_DISPATCH_BULLET_H

// What a space builds its Bullet world from besides Bullet's defaults: collision configurations
// that give the engine's ray shape (btRayShape) an algorithm against every other shape, and a
// dispatcher that keeps areas out of the narrow phase and out of contact responses.

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>

// A ray shape against one other shape: the other is ray-cast along the ray, and a hit becomes one
// contact that pushes the ray's body back along the ray (or along the surface normal when the ray
// slips on slopes). A ray of no length, or one pointing backwards, touches nothing.
class VexelRayWorldAlgorithm : public btActivatingCollisionAlgorithm {
    btPersistentManifold *manifold = nullptr; // the ray's object first
    bool owns_manifold = false;
    bool swapped; // the ray belongs to the pair's second object

public:
    VexelRayWorldAlgorithm(btPersistentManifold *p_manifold, const btCollisionAlgorithmConstructionInfo &p_info,
                           const btCollisionObjectWrapper *p_body0, const btCollisionObjectWrapper *p_body1,
                           bool p_swapped);
    ~VexelRayWorldAlgorithm() override;

    void processCollision(const btCollisionObjectWrapper *p_body0, const btCollisionObjectWrapper *p_body1,
                          const btDispatcherInfo &p_info, btManifoldResult *r_result) override;
    btScalar calculateTimeOfImpact(btCollisionObject *, btCollisionObject *, const btDispatcherInfo &,
                                   btManifoldResult *) override {
        return 1; // rays take no part in continuous collision
    }
    void getAllContactManifolds(btManifoldArray &r_manifolds) override;

    struct CreateFunc : public btCollisionAlgorithmCreateFunc {
        explicit CreateFunc(bool p_swapped) { m_swapped = p_swapped; }
        btCollisionAlgorithm *CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo &p_info,
                                                       const btCollisionObjectWrapper *p_body0,
                                                       const btCollisionObjectWrapper *p_body1) override;
    };
};

// Bullet's configuration (p_Base) with the ray shape's algorithm: a ray against anything else,
// and nothing for two rays.
template <class p_Base> class VexelRayCollisionConfiguration : public p_Base {
    VexelRayWorldAlgorithm::CreateFunc ray_first{false};
    VexelRayWorldAlgorithm::CreateFunc ray_second{true};

    btCollisionAlgorithmCreateFunc *choose(int p_type0, int p_type1, btCollisionAlgorithmCreateFunc *p_base) {
        if (p_type0 == CUSTOM_CONVEX_SHAPE_TYPE && p_type1 == CUSTOM_CONVEX_SHAPE_TYPE) {
            return this->m_emptyCreateFunc;
        }
        if (p_type0 == CUSTOM_CONVEX_SHAPE_TYPE) {
            return &ray_first;
        }
        if (p_type1 == CUSTOM_CONVEX_SHAPE_TYPE) {
            return &ray_second;
        }
        return p_base;
    }

public:
    btCollisionAlgorithmCreateFunc *getCollisionAlgorithmCreateFunc(int p_type0, int p_type1) override {
        return choose(p_type0, p_type1, p_Base::getCollisionAlgorithmCreateFunc(p_type0, p_type1));
    }
    btCollisionAlgorithmCreateFunc *getClosestPointsAlgorithmCreateFunc(int p_type0, int p_type1) override {
        return choose(p_type0, p_type1, p_Base::getClosestPointsAlgorithmCreateFunc(p_type0, p_type1));
    }
};

using VexelCollisionConfiguration = VexelRayCollisionConfiguration<btDefaultCollisionConfiguration>;
using VexelSoftCollisionConfiguration = VexelRayCollisionConfiguration<btSoftBodyRigidBodyCollisionConfiguration>;

// Areas find their overlaps themselves: they never reach the narrow phase nor push anything.
class VexelCollisionDispatcher : public btCollisionDispatcher {
public:
    explicit VexelCollisionDispatcher(btCollisionConfiguration *p_configuration) :
            btCollisionDispatcher(p_configuration) {}

    bool needsCollision(const btCollisionObject *p_body0, const btCollisionObject *p_body1) override;
    bool needsResponse(const btCollisionObject *p_body0, const btCollisionObject *p_body1) override;
};

// How the materials of two touching objects combine: restitutions add up (at most 1), and the
// smaller friction holds. Bullet keeps these process-wide; every space installs them.
btScalar combined_restitution(const btCollisionObject *p_a, const btCollisionObject *p_b);
btScalar combined_friction(const btCollisionObject *p_a, const btCollisionObject *p_b);
// Bullet's contact-added callback runs these on every new contact point of the engine's objects.
// A point on an inner edge of a mesh with internal-edge data ("physics/3d/smooth_trimesh_collision")
// gets the normal of the triangle's face, so bodies roll over the seams between triangles instead
// of bumping on them. The mesh is the point's second object. Always true (the point is kept).
bool smooth_internal_edge_contact(btManifoldPoint &r_point, const btCollisionObjectWrapper *p_wrap0, int p_part0,
                                  int p_index0, const btCollisionObjectWrapper *p_wrap1, int p_part1, int p_index1);
// A body that sank deep in one step (a quarter of the thinner shape or more, never a resting
// contact) into a static or kinematic box or mesh face, across another side than the one of least
// overlap, is pushed back out across the side it came in by, and held on that side while it is
// still deep: a fast box landing on the seam between two tiles overlaps each sideways less than it
// sank, and the two sideways pushes would cancel and let it fall through. True when the point was
// turned.
bool hold_deep_contact_on_entry_side(btManifoldPoint &r_point, const btCollisionObjectWrapper *p_wrap0,
                                     const btCollisionObjectWrapper *p_wrap1);
// The contact-added callback every space installs: both of the above. Always true.
bool contact_added(btManifoldPoint &r_point, const btCollisionObjectWrapper *p_wrap0, int p_part0, int p_index0,
                   const btCollisionObjectWrapper *p_wrap1, int p_part1, int p_index1);
void install_contact_callbacks();

#endif // VEXEL_COLLISION_DISPATCH_BULLET_H
