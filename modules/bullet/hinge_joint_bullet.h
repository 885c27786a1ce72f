#ifndef VEXEL_HINGE_JOINT_BULLET_H
#define VEXEL_HINGE_JOINT_BULLET_H

// A hinge: one rotation axis shared by body A and body B (or the world), with an optional angle
// limit and an angular motor.

#include "modules/bullet/joint_bullet.h"

class HingeJointBullet : public JointBullet {
    btHingeConstraint *hinge = nullptr;

public:
    // Frames already in Bullet's form (joint_frame_to_bullet); p_body_b may be null.
    HingeJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const btTransform &p_frame_a,
                     const btTransform &p_frame_b);
    // Pivots and axes in the bodies' local spaces, scaled here by the bodies' scales.
    HingeJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const Vector3 &p_pivot_a,
                     const Vector3 &p_pivot_b, const Vector3 &p_axis_a, const Vector3 &p_axis_b);

    PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_HINGE; }

    void set_param(PhysicsServer::HingeJointParam p_param, float p_value);
    float get_param(PhysicsServer::HingeJointParam p_param) const;
    void set_flag(PhysicsServer::HingeJointFlag p_flag, bool p_value);
    bool get_flag(PhysicsServer::HingeJointFlag p_flag) const;
};

#endif // VEXEL_HINGE_JOINT_BULLET_H
