#ifndef VEXEL_RID_BULLET_H
#define VEXEL_RID_BULLET_H

// The base of every object the Bullet server hands out by RID, and the conversions between the
// engine's math values and Bullet's.

#include <btBulletDynamicsCommon.h>

#include "core/math/transform.h"
#include "core/templates/rid.h"

class BulletPhysicsServer;

class RIDBullet : public RID_Data {
    RID self;
    BulletPhysicsServer *server = nullptr;

public:
    void set_self(const RID &p_self) { self = p_self; }
    RID get_self() const { return self; }
    void _set_physics_server(BulletPhysicsServer *p_server) { server = p_server; }
    BulletPhysicsServer *get_physics_server() const { return server; }
};

inline btVector3 to_bt(const Vector3 &p_v) { return btVector3(p_v.x, p_v.y, p_v.z); }
inline Vector3 from_bt(const btVector3 &p_v) { return Vector3(p_v.x(), p_v.y(), p_v.z()); }

inline btMatrix3x3 to_bt(const Basis &p_b) {
    return btMatrix3x3(p_b[0][0], p_b[0][1], p_b[0][2], p_b[1][0], p_b[1][1], p_b[1][2], p_b[2][0], p_b[2][1],
                       p_b[2][2]);
}
inline Basis from_bt(const btMatrix3x3 &p_m) {
    return Basis(p_m[0][0], p_m[0][1], p_m[0][2], p_m[1][0], p_m[1][1], p_m[1][2], p_m[2][0], p_m[2][1], p_m[2][2]);
}
inline btTransform to_bt(const Transform &p_t) { return btTransform(to_bt(p_t.basis), to_bt(p_t.origin)); }
inline Transform from_bt(const btTransform &p_t) { return Transform(from_bt(p_t.getBasis()), from_bt(p_t.getOrigin())); }

// Takes the scale out of a basis in place (the engine keeps it as the shape's scale); zero
// columns are rebuilt from the others so the result is always a rotation.
void remove_basis_scale(btMatrix3x3 &r_basis);

#endif // VEXEL_RID_BULLET_H
