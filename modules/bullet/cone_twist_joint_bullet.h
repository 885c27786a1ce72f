#ifndef VEXEL_CONE_TWIST_JOINT_BULLET_H
#define VEXEL_CONE_TWIST_JOINT_BULLET_H

// A cone twist joint: body B (or the world) swings inside a cone around the X axis of body A's
// frame and twists about it within a span.

#include "modules/bullet/joint_bullet.h"

class ConeTwistJointBullet : public JointBullet {
    btConeTwistConstraint *cone = nullptr;

public:
    ConeTwistJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const btTransform &p_frame_a,
                         const btTransform &p_frame_b);

    PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_CONE_TWIST; }

    void set_param(PhysicsServer::ConeTwistJointParam p_param, float p_value);
    float get_param(PhysicsServer::ConeTwistJointParam p_param) const;
};

#endif // VEXEL_CONE_TWIST_JOINT_BULLET_H
