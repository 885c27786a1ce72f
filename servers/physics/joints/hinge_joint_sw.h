#ifndef VEXEL_HINGE_JOINT_SW_H
#define VEXEL_HINGE_JOINT_SW_H

// B turns about one axis relative to A: each body carries a frame whose Z axis is the hinge axis
// and whose origin is the pivot (B's frame is kept with its Z axis reversed). The pivots are held
// on three linear axes, rotation off the hinge axis is corrected, and an angle range and a motor
// about the axis are optional. The lower limit above the upper one (the default) means no limit.

#include "servers/physics/joints/joint_sw.h"

class HingeJointSW : public JointSW {
    JacobianEntrySW jacobians[3];

    Transform frame_a; // in A's space
    Transform frame_b; // in B's space, Z reversed

    // The node's defaults (1 and 1): a joint made through the server alone has a usable motor.
    real_t motor_target_velocity = 1.0;
    real_t motor_max_impulse = 1.0;

    real_t limit_softness = 0.9; // stored and read back; not used by the solver
    real_t limit_bias = 0.3;
    real_t limit_relaxation = 1.0;
    real_t lower_limit = Math_PI;
    real_t upper_limit = -Math_PI;

    real_t hinge_effective_mass = 0;
    real_t limit_sign = 0;
    real_t limit_correction = 0;
    real_t accumulated_limit_impulse = 0;

    real_t bias = 0.3;
    bool use_limit = false;
    bool enable_motor = false;
    bool solve_limit = false;

    real_t _get_hinge_angle() const;

public:
    PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_HINGE; }

    bool setup(real_t p_step) override;
    void solve(real_t p_step) override;

    void set_param(PhysicsServer::HingeJointParam p_param, real_t p_value);
    real_t get_param(PhysicsServer::HingeJointParam p_param) const;
    void set_flag(PhysicsServer::HingeJointFlag p_flag, bool p_enabled);
    bool get_flag(PhysicsServer::HingeJointFlag p_flag) const;

    // Test access to the solver state.
    bool is_limit_solved() const { return solve_limit; }
    real_t get_limit_sign() const { return limit_sign; }
    const Transform &get_frame_a() const { return frame_a; }
    const Transform &get_frame_b() const { return frame_b; }

    // Frames form.
    HingeJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b);
    // Pivots-and-axes form, each in its body's space.
    HingeJointSW(BodySW *p_body_a, BodySW *p_body_b, const Vector3 &p_pivot_a, const Vector3 &p_pivot_b,
                 const Vector3 &p_axis_a, const Vector3 &p_axis_b);
};

#endif // VEXEL_HINGE_JOINT_SW_H
