#ifndef VEXEL_GENERIC_6DOF_JOINT_SW_H
#define VEXEL_GENERIC_6DOF_JOINT_SW_H

// Each of B's three translations and three rotations relative to A is limited on its own. A
// translation is held between its lower and upper limit (equal limits lock it; the default locks
// all three); a rotation, measured as the X, Y, Z Euler angles between the two world frames, has
// an optional limit and a velocity motor, both solved only while that axis's limit flag is set.

#include "servers/physics/joints/joint_sw.h"

class G6DOFLinearLimitsSW {
public:
    Vector3 lower_limit;
    Vector3 upper_limit;
    Vector3 accumulated_impulse;
    Vector3 limit_softness = Vector3(0.7, 0.7, 0.7);
    Vector3 damping = Vector3(1.0, 1.0, 1.0);
    Vector3 restitution = Vector3(0.5, 0.5, 0.5);
    bool enable_limit[3] = {true, true, true};

    // Limited when upper >= lower; equal limits lock the axis.
    bool is_limited(int p_axis) const { return upper_limit[p_axis] >= lower_limit[p_axis]; }
};

class G6DOFAngularLimitSW {
public:
    real_t lo_limit = -1e30;
    real_t hi_limit = 1e30;
    real_t target_velocity = 0;
    real_t max_motor_force = 0.1;
    real_t max_limit_force = 300.0;
    real_t damping = 1.0;
    real_t limit_softness = 0.5;
    real_t erp = 0.5;
    real_t bounce = 0;
    bool enable_motor = false;
    bool enable_limit = false;
    real_t current_limit_error = 0;
    int current_limit = 0; // 0 free, 1 below lo_limit, 2 above hi_limit
    real_t accumulated_impulse = 0;

    // Re-evaluates current_limit for p_angle; 0 when free.
    int test_limit_value(real_t p_angle);
    bool need_apply_torques() const { return enable_motor || current_limit != 0; }
};

class Generic6DOFJointSW : public JointSW {
protected:
    Transform frame_a; // in A's space
    Transform frame_b; // in B's space
    JacobianEntrySW linear_jacobians[3];
    JacobianEntrySW angular_jacobians[3];
    G6DOFLinearLimitsSW linear_limits;
    G6DOFAngularLimitSW angular_limits[3];
    Transform calculated_a;
    Transform calculated_b;
    Vector3 angle_diff;
    Vector3 calculated_axes[3];
    Vector3 anchor_position;

    void _calculate_transforms();

public:
    PhysicsServer::JointType get_type() const override { return PhysicsServer::JOINT_6DOF; }

    bool setup(real_t p_step) override;
    void solve(real_t p_step) override;

    // The point the linear rows act at: between the two frame origins by the bodies' inverse masses.
    virtual void update_anchor_position();

    void set_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param, real_t p_value);
    real_t get_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param) const;
    void set_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag, bool p_enabled);
    bool get_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag) const;

    // The X, Y, Z Euler angles of a rotation basis.
    static Vector3 matrix_to_euler_xyz(const Basis &p_basis);

    // Test access to the solver state of the last setup.
    const Vector3 &get_angle_diff() const { return angle_diff; }
    int get_current_limit(int p_axis) const { return angular_limits[p_axis].current_limit; }

    Generic6DOFJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b);
};

#endif // VEXEL_GENERIC_6DOF_JOINT_SW_H
