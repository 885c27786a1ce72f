#ifndef VEXEL_RAY_SHAPE_BULLET_H
#define VEXEL_RAY_SHAPE_BULLET_H

// The Bullet shape of the engine's ray: a segment from the shape's origin along its local +Z for
// its length. Bullet knows it as its custom convex kind; the collision configurations give it an
// algorithm of its own (collision_dispatch_bullet.h), so that a ray on a body stands on what it
// touches. Local scaling is left at 1: the engine passes scale through the length.

#include <BulletCollision/CollisionShapes/btConvexInternalShape.h>

class btRayShape : public btConvexInternalShape {
    btScalar length = 1;
    bool slips_on_slope = false;
    btVector3 shape_axis = btVector3(0, 0, 1);
    btTransform support_point;   // identity rotation, origin at the end of the ray
    btScalar scaled_length = 1; // length along the axis, with the local scaling's z

    void reload_cache();

public:
    explicit btRayShape(btScalar p_length);

    void setLength(btScalar p_length);
    btScalar getLength() const { return length; }
    void setSlipsOnSlope(bool p_slips) { slips_on_slope = p_slips; }
    bool getSlipsOnSlope() const { return slips_on_slope; }
    const btTransform &getSupportPoint() const { return support_point; }
    btScalar getScaledLength() const { return scaled_length; }

    btVector3 localGetSupportingVertex(const btVector3 &p_direction) const override;
    btVector3 localGetSupportingVertexWithoutMargin(const btVector3 &p_direction) const override;
    void batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3 *p_directions, btVector3 *r_vertices,
                                                           int p_count) const override;
    void getAabb(const btTransform &p_transform, btVector3 &r_min, btVector3 &r_max) const override;
    void calculateLocalInertia(btScalar p_mass, btVector3 &r_inertia) const override;
    int getNumPreferredPenetrationDirections() const override { return 0; }
    void getPreferredPenetrationDirection(int p_index, btVector3 &r_direction) const override;
    void setMargin(btScalar p_margin) override;
    const char *getName() const override { return "RayZ"; }
};

#endif // VEXEL_RAY_SHAPE_BULLET_H
