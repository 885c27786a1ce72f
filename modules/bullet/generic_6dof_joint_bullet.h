#ifndef VEXEL_GENERIC_6DOF_JOINT_BULLET_H
#define VEXEL_GENERIC_6DOF_JOINT_BULLET_H

// A six-degree-of-freedom joint: per axis of body A's frame, a linear and an angular limit,
// spring and motor. The limits are kept here and reach Bullet only while their flag is set; an
// axis whose limit flag is off is free.

#include "modules/bullet/joint_bullet.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

class Generic6DOFJointBullet : public JointBullet {
    btGeneric6DofSpring2Constraint *sixdof = nullptr;
    Vector3 lower_limits[2]; // [0] linear, [1] angular; one component per axis
    Vector3 upper_limits[2];
    bool flags[3][6] = {};   // per axis, per flag value 0 to 5

public:
    // Frames already in Bullet's form; without body B the world is the first body and body A the
    // second, its frame taken from body A's current place.
    Generic6DOFJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const btTransform &p_frame_a,
                           const btTransform &p_frame_b);

    PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_6DOF; }

    // p_axis is checked here: outside 0 to 2 it is reported and nothing changes.
    void set_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param, float p_value);
    float get_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param) const;
    void set_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag, bool p_value);
    bool get_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag) const;
};

#endif // VEXEL_GENERIC_6DOF_JOINT_BULLET_H
