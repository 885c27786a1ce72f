#ifndef VEXEL_PIN_JOINT_BULLET_H
#define VEXEL_PIN_JOINT_BULLET_H

// A point-to-point joint: a pivot of body A held at a pivot of body B, or at its world position
// when there is no body B.

#include "modules/bullet/joint_bullet.h"

class PinJointBullet : public JointBullet {
    btPoint2PointConstraint *p2p = nullptr;

public:
    // The pivots are in the bodies' local spaces; with body B both are scaled by the bodies'
    // scales, without it pivot A is taken as given.
    PinJointBullet(RigidBodyBullet *p_body_a, const Vector3 &p_pivot_a, RigidBodyBullet *p_body_b,
                   const Vector3 &p_pivot_b);

    PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_PIN; }

    void set_param(PhysicsServer::PinJointParam p_param, float p_value);
    float get_param(PhysicsServer::PinJointParam p_param) const;
    void set_pivot_in_a(const Vector3 &p_pivot) { p2p->setPivotA(to_bt(p_pivot)); }
    void set_pivot_in_b(const Vector3 &p_pivot) { p2p->setPivotB(to_bt(p_pivot)); }
    Vector3 get_pivot_in_a() const { return from_bt(p2p->getPivotInA()); }
    Vector3 get_pivot_in_b() const { return from_bt(p2p->getPivotInB()); }
};

#endif // VEXEL_PIN_JOINT_BULLET_H
