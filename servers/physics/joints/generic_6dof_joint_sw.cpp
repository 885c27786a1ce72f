/*
 * Limits the relative motion of two bodies separately on three linear and three angular axes, with
 * an optional motor on each angular one. In setup the world frames are computed first, then the
 * anchor and the Euler angles taken from them decide which rows are needed. Rows are built for
 * those axes only, and solve repeats the same tests before using one, so flags and limits should
 * not change between the two calls. The world frames, anchor and axes stay as setup left them
 * while solve updates velocities, and the accumulated impulses last until the next setup.
 */
#include "servers/physics/joints/generic_6dof_joint_sw.h"

#include "core/error/error_macros.h"

// Sorts an angle into free, below or above, and keeps the result for need_apply_torques and solve.
// Reversed limits mean a free axis, and an angle exactly on a limit counts as inside. The error is
// left untouched when free, as solve reads it only while current_limit is not 0.
int G6DOFAngularLimitSW::test_limit_value(real_t p_angle) {
    if (lo_limit > hi_limit) {
        current_limit = 0; // free
        return 0;
    }
    if (p_angle < lo_limit) {
        current_limit = 1;
        // The error keeps its sign, negative below and positive above: with limits of -0.5 and
        // 0.5, an angle of 0.7 stores 0.2 and -0.7 stores -0.2. Negating it in solve therefore
        // points back into the range on both sides.
        current_limit_error = p_angle - lo_limit;
        return 1;
    }
    if (p_angle > hi_limit) {
        current_limit = 2;
        current_limit_error = p_angle - hi_limit;
        return 2;
    }
    current_limit = 0;
    return 0;
}

Generic6DOFJointSW::Generic6DOFJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a,
                                       const Transform &p_frame_b)
    : JointSW(p_body_a, p_body_b), frame_a(p_frame_a), frame_b(p_frame_b) {}

// Reads the basis as a turn about X times one about Y times one about Z, in which m[0][2] is the
// sine of the Y angle. The outer tests also keep a value that rounding has pushed past 1 away from
// asin.
Vector3 Generic6DOFJointSW::matrix_to_euler_xyz(const Basis &p_basis) {
    const Basis &m = p_basis;
    if (m[0][2] < real_t(0.99999)) {
        if (m[0][2] > real_t(-0.99999)) {
            // A pure turn about Y: its other angles are exactly zero.
            if (m[1][0] == 0 && m[0][1] == 0 && m[1][2] == 0 && m[2][1] == 0 && m[1][1] == 1) {
                // Here atan2 covers the full circle where asin stops at a quarter turn. A 120
                // degree turn about Y yields 120, while the general formula would give 60 with X
                // and Z both at a half turn.
                return Vector3(0, Math::atan2(m[0][2], m[0][0]), 0);
            }
            return Vector3(Math::atan2(-m[1][2], m[2][2]), Math::asin(m[0][2]), Math::atan2(-m[0][1], m[0][0]));
        }
        // Within about 0.26 degrees of a quarter turn, X and Z turn about the same line and cannot
        // be told apart. Z is set to zero and X takes the whole remaining turn; the case at the
        // other end works alike.
        return Vector3(Math::atan2(m[2][1], m[1][1]), real_t(-1.5707964), 0);
    }
    return Vector3(Math::atan2(m[2][1], m[1][1]), real_t(1.5707964), 0);
}

void Generic6DOFJointSW::_calculate_transforms() {
    calculated_a = A()->get_transform() * frame_a;
    calculated_b = B()->get_transform() * frame_b;
    // This is A's frame as seen from B's, so a positive angle means A has turned forward relative
    // to B. The torque signs in solve follow from that order.
    const Basis relative = calculated_b.basis.inverse() * calculated_a.basis;
    angle_diff = matrix_to_euler_xyz(relative);

    const Vector3 axis0 = calculated_b.basis.get_axis(0);
    const Vector3 axis2 = calculated_a.basis.get_axis(2);
    // The Euler angles turn about B's X, this cross product and A's Z. Each calculated axis is
    // perpendicular to the other two of those, so the relative spin measured along it belongs to
    // its own angle only. For aligned frames the three are plain X, Y and Z.
    calculated_axes[1] = axis2.cross(axis0);
    calculated_axes[0] = calculated_axes[1].cross(axis2);
    calculated_axes[2] = axis0.cross(calculated_axes[1]);
}

void Generic6DOFJointSW::update_anchor_position() {
    const real_t inv_mass_a = A()->get_inv_mass();
    const real_t inv_mass_b = B()->get_inv_mass();
    // The lighter body draws the anchor: inverse masses of 1 for A and 3 for B give a weight of
    // 0.25, three quarters of the way to B's frame. An immovable B puts it at A's frame, and
    // testing for that first also avoids 0 / 0 when neither body can move.
    const real_t weight = inv_mass_b == real_t(0.0) ? real_t(1.0) : inv_mass_a / (inv_mass_a + inv_mass_b);
    anchor_position = calculated_a.origin * weight + calculated_b.origin * (real_t(1.0) - weight);
}

bool Generic6DOFJointSW::setup(real_t p_step) {
    if (!_can_setup(p_step)) {
        return false;
    }
    linear_limits.accumulated_impulse = Vector3();
    for (int i = 0; i < 3; i++) {
        angular_limits[i].accumulated_impulse = 0;
    }
    // This must come first: the anchor, the linear rows and the angle tests below all read the
    // frames, angles and axes it computes.
    _calculate_transforms();
    update_anchor_position();

    for (int i = 0; i < 3; i++) {
        if (linear_limits.enable_limit[i] && linear_limits.is_limited(i)) {
            linear_jacobians[i] = _linear_entry(anchor_position, anchor_position, calculated_a.basis.get_axis(i));
        }
    }
    for (int i = 0; i < 3; i++) {
        G6DOFAngularLimitSW &limit = angular_limits[i];
        // While the limit is off, the state of its last evaluation stays.
        if (limit.enable_limit) {
            limit.test_limit_value(angle_diff[i]);
        }
        // A running motor needs its row even while the angle is inside the limits.
        if (limit.need_apply_torques()) {
            angular_jacobians[i] = _angular_entry(calculated_axes[i]);
        }
    }
    return true;
}

void Generic6DOFJointSW::solve(real_t p_step) {
    const Vector3 &pivot_a = calculated_a.origin;
    const Vector3 &pivot_b = calculated_b.origin;
    // Lever arms run from the bodies' transform origins to the shared anchor, so both impulses of
    // a row act along one line.
    const Vector3 rel_a = anchor_position - A()->get_transform().origin;
    const Vector3 rel_b = anchor_position - B()->get_transform().origin;

    for (int i = 0; i < 3; i++) {
        if (!linear_limits.enable_limit[i] || !linear_limits.is_limited(i)) {
            continue;
        }
        const real_t inv = _inverse(linear_jacobians[i].m_Adiag);
        const Vector3 normal = calculated_a.basis.get_axis(i);
        // Read anew for each axis, so every row works with the impulses of the rows before it,
        // unlike a single reading taken ahead of the loop.
        const Vector3 vel = A()->get_velocity_in_local_point(rel_a) - B()->get_velocity_in_local_point(rel_b);
        // The offset of B's frame from A's along this axis; positive means B lies ahead.
        real_t depth = -(pivot_a - pivot_b).dot(normal);
        real_t lo = -1e30;
        real_t hi = 1e30;
        const real_t lower = linear_limits.lower_limit[i];
        const real_t upper = linear_limits.upper_limit[i];
        // Equal limits lock the axis: the offset is driven to zero, unclamped.
        if (lower < upper) {
            // Only the overshoot is corrected, and the accumulated impulse may act in one
            // direction only. With an upper limit of 1 and an offset of 1.25, depth becomes 0.25
            // and the total may only push A toward B.
            if (depth > upper) {
                depth -= upper;
                lo = 0;
            } else if (depth < lower) {
                depth -= lower;
                hi = 0;
            } else {
                continue;
            }
        }
        // Restitution acts as the share of the error to remove per step. At the defaults, a depth
        // of 0.25 with a step of 1/60 asks for 0.5 * 0.25 * 60 = 7.5 units per second; for bodies
        // at rest softness cuts that to 5.25, and inv makes it an impulse.
        real_t impulse = linear_limits.limit_softness[i] *
                         (linear_limits.restitution[i] * depth / p_step - linear_limits.damping[i] * normal.dot(vel)) *
                         inv;
        const real_t old = linear_limits.accumulated_impulse[i];
        const real_t sum = old + impulse;
        // Leaving the range resets the sum rather than clamping it.
        linear_limits.accumulated_impulse[i] = sum > hi ? 0 : (sum < lo ? 0 : sum);
        // What gets applied is the change of the total. With lo at 0, a total of 2 and a new
        // impulse of -3 reset the total to 0, so -2 is applied and the earlier push is undone.
        impulse = linear_limits.accumulated_impulse[i] - old;
        const Vector3 impulse_vector = normal * impulse;
        A()->apply_impulse(rel_a, impulse_vector);
        B()->apply_impulse(rel_b, -impulse_vector);
    }

    for (int i = 0; i < 3; i++) {
        G6DOFAngularLimitSW &limit = angular_limits[i];
        if (!limit.enable_limit || !limit.need_apply_torques()) {
            continue;
        }
        const Vector3 &axis = calculated_axes[i];
        real_t target;
        real_t force;
        // A violated limit takes precedence: the motor drives the axis only while the angle is in
        // range.
        if (limit.current_limit != 0) {
            // The speed that removes the erp share of the error within one step: an error of 0.2
            // with erp 0.5 and a step of 1/60 gives -6 radians per second.
            target = -limit.erp * limit.current_limit_error / p_step;
            force = limit.max_limit_force;
        } else {
            target = limit.target_velocity;
            force = limit.max_motor_force;
        }
        // Turns the force into the largest impulse for one call: 300 at a step of 1/60 allows 5.
        force *= p_step;
        const real_t relative = axis.dot(A()->get_angular_velocity() - B()->get_angular_velocity());
        // Softness sets how much of the speed difference one call closes, half of it at the
        // default of 0.5.
        const real_t motor = limit.limit_softness * (target - limit.damping * relative);
        if (Math::abs(motor) < real_t(0.00001)) {
            continue;
        }
        real_t impulse = (real_t(1.0) + limit.bounce) * motor * _inverse(angular_jacobians[i].m_Adiag);
        // The cap is symmetric and applies to this call's impulse before it joins the total.
        if (impulse > 0) {
            impulse = impulse > force ? force : impulse;
        } else {
            impulse = impulse < -force ? -force : impulse;
        }
        const real_t old = limit.accumulated_impulse;
        const real_t sum = old + impulse;
        limit.accumulated_impulse = sum > real_t(1e30) ? 0 : (sum < real_t(-1e30) ? 0 : sum);
        // Equal to the clamped impulse, apart from rounding, unless the total was just reset.
        impulse = limit.accumulated_impulse - old;
        const Vector3 torque = axis * impulse;
        A()->apply_torque_impulse(torque);
        B()->apply_torque_impulse(-torque);
    }
}

// An axis outside 0 to 2 is reported as an error and changes nothing. Limits are stored without
// comparing them, and a lower limit above the upper one frees that axis, so a pair written one
// value at a time may be free in between.
void Generic6DOFJointSW::set_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param, real_t p_value) {
    ERR_FAIL_INDEX(p_axis, 3);
    switch (p_param) {
    case PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT:
        linear_limits.lower_limit[p_axis] = p_value;
        break;
    case PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT:
        linear_limits.upper_limit[p_axis] = p_value;
        break;
    case PhysicsServer::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS:
        linear_limits.limit_softness[p_axis] = p_value;
        break;
    case PhysicsServer::G6DOF_JOINT_LINEAR_RESTITUTION:
        linear_limits.restitution[p_axis] = p_value;
        break;
    case PhysicsServer::G6DOF_JOINT_LINEAR_DAMPING:
        linear_limits.damping[p_axis] = p_value;
        break;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT:
        angular_limits[p_axis].lo_limit = p_value;
        break;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT:
        angular_limits[p_axis].hi_limit = p_value;
        break;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS:
        angular_limits[p_axis].limit_softness = p_value;
        break;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_DAMPING:
        angular_limits[p_axis].damping = p_value;
        break;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION:
        angular_limits[p_axis].bounce = p_value;
        break;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_FORCE_LIMIT:
        angular_limits[p_axis].max_limit_force = p_value;
        break;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_ERP:
        angular_limits[p_axis].erp = p_value;
        break;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY:
        angular_limits[p_axis].target_velocity = p_value;
        break;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT:
        angular_limits[p_axis].max_motor_force = p_value;
        break;
    default:
        break; // the linear motor and the springs are not built here
    }
}

// Parameters without a field here read as 0, the same as a stored zero, and so does an axis that
// is out of range.
real_t Generic6DOFJointSW::get_param(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisParam p_param) const {
    ERR_FAIL_INDEX_V(p_axis, 3, 0);
    switch (p_param) {
    case PhysicsServer::G6DOF_JOINT_LINEAR_LOWER_LIMIT:
        return linear_limits.lower_limit[p_axis];
    case PhysicsServer::G6DOF_JOINT_LINEAR_UPPER_LIMIT:
        return linear_limits.upper_limit[p_axis];
    case PhysicsServer::G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS:
        return linear_limits.limit_softness[p_axis];
    case PhysicsServer::G6DOF_JOINT_LINEAR_RESTITUTION:
        return linear_limits.restitution[p_axis];
    case PhysicsServer::G6DOF_JOINT_LINEAR_DAMPING:
        return linear_limits.damping[p_axis];
    case PhysicsServer::G6DOF_JOINT_ANGULAR_LOWER_LIMIT:
        return angular_limits[p_axis].lo_limit;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_UPPER_LIMIT:
        return angular_limits[p_axis].hi_limit;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS:
        return angular_limits[p_axis].limit_softness;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_DAMPING:
        return angular_limits[p_axis].damping;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_RESTITUTION:
        return angular_limits[p_axis].bounce;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_FORCE_LIMIT:
        return angular_limits[p_axis].max_limit_force;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_ERP:
        return angular_limits[p_axis].erp;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY:
        return angular_limits[p_axis].target_velocity;
    case PhysicsServer::G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT:
        return angular_limits[p_axis].max_motor_force;
    default:
        break;
    }
    return 0;
}

void Generic6DOFJointSW::set_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag, bool p_enabled) {
    ERR_FAIL_INDEX(p_axis, 3);
    switch (p_flag) {
    case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT:
        linear_limits.enable_limit[p_axis] = p_enabled;
        break;
    case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT:
        angular_limits[p_axis].enable_limit = p_enabled;
        break;
    // The motor flag alone does not start the motor, as solve also asks for the limit flag. To
    // spin freely, set both and leave the angular limits at their wide defaults or reversed.
    case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR:
        angular_limits[p_axis].enable_motor = p_enabled;
        break;
    default:
        break;
    }
}

// A flag not handled here reads as false, and so does a bad axis.
bool Generic6DOFJointSW::get_flag(Vector3::Axis p_axis, PhysicsServer::G6DOFJointAxisFlag p_flag) const {
    ERR_FAIL_INDEX_V(p_axis, 3, false);
    switch (p_flag) {
    case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT:
        return linear_limits.enable_limit[p_axis];
    case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT:
        return angular_limits[p_axis].enable_limit;
    case PhysicsServer::G6DOF_JOINT_FLAG_ENABLE_MOTOR:
        return angular_limits[p_axis].enable_motor;
    default:
        break;
    }
    return false;
}
