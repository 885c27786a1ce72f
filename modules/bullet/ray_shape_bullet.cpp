/*
 * Presents a segment along local Z to Bullet's convex code. A change of length or margin goes
 * through reload_cache, which derives the scaled length and the end point together; the support
 * and bounds queries then work from that scaled length.
 */
#include "modules/bullet/ray_shape_bullet.h"

#include <LinearMath/btAabbUtil2.h>

btRayShape::btRayShape(btScalar p_length) {
    m_shapeType = CUSTOM_CONVEX_SHAPE_TYPE;
    setLength(p_length);
}

void btRayShape::setLength(btScalar p_length) {
    length = p_length;
    reload_cache();
}

void btRayShape::reload_cache() {
    scaled_length = length * m_localScaling[2];
    support_point.setIdentity();
    support_point.setOrigin(shape_axis * scaled_length);
}

btVector3 btRayShape::localGetSupportingVertex(const btVector3 &p_direction) const {
    return localGetSupportingVertexWithoutMargin(p_direction) + shape_axis * m_collisionMargin;
}

btVector3 btRayShape::localGetSupportingVertexWithoutMargin(const btVector3 &p_direction) const {
    // With a positive length the far end is the support for directions with a positive z; sideways
    // ones, with z at 0, get the origin.
    return p_direction.z() > 0 ? shape_axis * scaled_length : btVector3(0, 0, 0);
}

void btRayShape::batchedUnitVectorGetSupportingVertexWithoutMargin(const btVector3 *p_directions,
                                                                   btVector3 *r_vertices, int p_count) const {
    for (int i = 0; i < p_count; i++) {
        r_vertices[i] = localGetSupportingVertexWithoutMargin(p_directions[i]);
        r_vertices[i][3] = 0;
    }
}

void btRayShape::getAabb(const btTransform &p_transform, btVector3 &r_min, btVector3 &r_max) const {
    btVector3 local_min(0, 0, 0);
    btVector3 local_max = shape_axis * scaled_length;
    // A negative length runs the segment the other way.
    local_min.setMin(shape_axis * scaled_length);
    // For a scaled length of -2 the box runs from z = -2 to z = 0; without the two steps its
    // corners would be swapped.
    local_max.setMax(btVector3(0, 0, 0));
    const btVector3 margin(m_collisionMargin, m_collisionMargin, m_collisionMargin);
    // The corners already include the margin, so 0 is passed here; otherwise it would count twice.
    btTransformAabb(local_min - margin, local_max + margin, 0, p_transform, r_min, r_max);
}

void btRayShape::calculateLocalInertia(btScalar, btVector3 &r_inertia) const {
    r_inertia.setValue(0, 0, 0);
}

void btRayShape::getPreferredPenetrationDirection(int, btVector3 &r_direction) const {
    r_direction.setValue(0, 0, 0);
}

void btRayShape::setMargin(btScalar p_margin) {
    btConvexInternalShape::setMargin(p_margin);
    reload_cache();
}
