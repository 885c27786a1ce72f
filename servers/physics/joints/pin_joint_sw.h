#ifndef VEXEL_PIN_JOINT_SW_H
#define VEXEL_PIN_JOINT_SW_H

// A point of A held to a point of B, rotation free: three world axes, each with a position bias,
// a damping of the relative velocity and an optional impulse clamp.

#include "servers/physics/joints/joint_sw.h"

class PinJointSW : public JointSW {
    real_t bias = 0.3;        // PIN_JOINT_BIAS
    real_t damping = 1.0;     // PIN_JOINT_DAMPING
    real_t impulse_clamp = 0; // PIN_JOINT_IMPULSE_CLAMP; 0 or less: no clamp
    JacobianEntrySW jacobians[3];
    Vector3 pivot_a; // in A's space
    Vector3 pivot_b; // in B's space

public:
    PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_PIN; }

    bool setup(real_t p_step) override;
    void solve(real_t p_step) override;

    void set_param(PhysicsServer::PinJointParam p_param, real_t p_value);
    real_t get_param(PhysicsServer::PinJointParam p_param) const;

    void set_pivot_a(const Vector3 &p_pivot) { pivot_a = p_pivot; }
    void set_pivot_b(const Vector3 &p_pivot) { pivot_b = p_pivot; }
    Vector3 get_pivot_a() const { return pivot_a; }
    Vector3 get_pivot_b() const { return pivot_b; }

    PinJointSW(BodySW *p_body_a, const Vector3 &p_pivot_a, BodySW *p_body_b, const Vector3 &p_pivot_b);
};

#endif // VEXEL_PIN_JOINT_SW_H
