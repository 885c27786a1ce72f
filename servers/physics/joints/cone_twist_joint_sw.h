#ifndef VEXEL_CONE_TWIST_JOINT_SW_H
#define VEXEL_CONE_TWIST_JOINT_SW_H

// A ball and socket whose swing is held inside an elliptic cone about the X axis of A's frame
// and whose twist about that axis is held within a span. The pivots are kept on three linear axes;
// the two limits push with one-sided impulses.

#include "servers/physics/joints/joint_sw.h"

class ConeTwistJointSW : public JointSW {
    JacobianEntrySW jacobians[3];
    Transform frame_a; // in A's space; X is the cone axis
    Transform frame_b; // in B's space

    real_t limit_softness = 0.8; // the node's default: a joint made through the server alone has a defined twist limit
    real_t bias_factor = 0.3;
    real_t relaxation_factor = 1.0;
    real_t swing_span1 = Math_PI / 4.0;
    real_t swing_span2 = Math_PI / 4.0;
    real_t twist_span = Math_PI * 2.0;

    Vector3 swing_axis;
    Vector3 twist_axis;
    real_t swing_effective_mass = 0;
    real_t twist_effective_mass = 0;
    real_t swing_correction = 0;
    real_t twist_correction = 0;
    real_t accumulated_swing_impulse = 0;
    real_t accumulated_twist_impulse = 0;
    bool solve_twist_limit = false;
    bool solve_swing_limit = false;

public:
    PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_CONE_TWIST; }

    bool setup(real_t p_step) override;
    void solve(real_t p_step) override;

    void set_param(PhysicsServer::ConeTwistJointParam p_param, real_t p_value);
    real_t get_param(PhysicsServer::ConeTwistJointParam p_param) const;

    // Test access to the solver state of the last setup.
    bool is_swing_limit_solved() const { return solve_swing_limit; }
    bool is_twist_limit_solved() const { return solve_twist_limit; }

    ConeTwistJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b);
};

#endif // VEXEL_CONE_TWIST_JOINT_SW_H
