#ifndef VEXEL_SLIDER_JOINT_BULLET_H
#define VEXEL_SLIDER_JOINT_BULLET_H

// A slider: body B (or the world) moves along and turns about the X axis of body A's frame, with
// linear and angular limits and softness, restitution and damping inside, at and across them.

#include "modules/bullet/joint_bullet.h"

class SliderJointBullet : public JointBullet {
    btSliderConstraint *slider = nullptr;

public:
    // Frames already in Bullet's form; without body B the world is the first body and body A the
    // second, its frame taken from body A's current place.
    SliderJointBullet(RigidBodyBullet *p_body_a, RigidBodyBullet *p_body_b, const btTransform &p_frame_a,
                      const btTransform &p_frame_b);

    PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_SLIDER; }

    // Values outside the parameter list are ignored, and read as 0.
    void set_param(PhysicsServer::SliderJointParam p_param, float p_value);
    float get_param(PhysicsServer::SliderJointParam p_param) const;
};

#endif // VEXEL_SLIDER_JOINT_BULLET_H
