#ifndef VEXEL_SLIDER_JOINT_SW_H
#define VEXEL_SLIDER_JOINT_SW_H

// B slides along, and turns about, the X axis of A's frame. Each way of moving has its own
// softness, restitution and damping: along the axis, at the linear limits, across the axis,
// about the axis, at the angular limits, and about the cross axes. A lower limit above its upper
// limit switches that limit off; the default angular limits (0 and 0) hold any turn about the
// axis, the default linear ones (1 above -1) leave the slide free.

#include "servers/physics/joints/joint_sw.h"

class SliderJointSW : public JointSW {
    Transform frame_a; // in A's space; X is the slider axis
    Transform frame_b; // in B's space

    real_t lower_linear_limit = 1.0;
    real_t upper_linear_limit = -1.0;
    real_t lower_angular_limit = 0;
    real_t upper_angular_limit = 0;

    real_t linear_motion_softness = 1.0;
    real_t linear_motion_restitution = 0.7;
    real_t linear_motion_damping = 0;
    real_t angular_motion_softness = 1.0;
    real_t angular_motion_restitution = 0.7;
    real_t angular_motion_damping = 0;
    real_t linear_limit_softness = 1.0;
    real_t linear_limit_restitution = 0.7;
    real_t linear_limit_damping = 1.0;
    real_t angular_limit_softness = 1.0;
    real_t angular_limit_restitution = 0.7;
    real_t angular_limit_damping = 1.0;
    real_t linear_orthogonal_softness = 1.0;
    real_t linear_orthogonal_restitution = 0.7;
    real_t linear_orthogonal_damping = 1.0;
    real_t angular_orthogonal_softness = 1.0;
    real_t angular_orthogonal_restitution = 0.7;
    real_t angular_orthogonal_damping = 1.0;

    bool solve_linear_limit = false;
    bool solve_angular_limit = false;

    JacobianEntrySW jacobians[3];
    real_t inverse_diagonals[3] = {0, 0, 0};
    Transform calculated_a;
    Transform calculated_b;
    Vector3 slider_axis;
    Vector3 pivot_a_world;
    Vector3 pivot_b_world;
    Vector3 projected_pivot;
    Vector3 delta;
    Vector3 depth;
    Vector3 rel_pos_a;
    Vector3 rel_pos_b;
    real_t angular_depth = 0;
    real_t angular_effective_mass = 0;

public:
    PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_SLIDER; }

    bool setup(real_t p_step) override;
    void solve(real_t p_step) override;

    void set_param(PhysicsServer::SliderJointParam p_param, real_t p_value);
    real_t get_param(PhysicsServer::SliderJointParam p_param) const;

    // Test access to the solver state of the last setup.
    bool is_linear_limit_solved() const { return solve_linear_limit; }
    bool is_angular_limit_solved() const { return solve_angular_limit; }
    real_t get_linear_depth() const { return depth.x; }

    SliderJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b);
};

#endif // VEXEL_SLIDER_JOINT_SW_H
