/*
 * Joins two bodies at a pivot so that they turn relative to each other about one shared axis, with
 * an optional angle limit and motor. Both constructors store B's hinge axis reversed, and the
 * alignment in solve counts on that. In setup the linear rows, the state of the limit and the
 * effective mass about the axis are worked out for the step. Then solve corrects the pivots, the
 * axis alignment, the limit and the motor in that order. The limit's accumulated impulse is shared
 * by the solve calls of a step, while the motor keeps no total.
 */
#include "servers/physics/joints/hinge_joint_sw.h"

#include "core/math/quat.h"

HingeJointSW::HingeJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b)
    : JointSW(p_body_a, p_body_b), frame_a(p_frame_a), frame_b(p_frame_b) {
    // Reverses B's Z axis, which is the third column of its basis. Two frames that agree when
    // passed in thus end up with opposite hinge axes, matching the other constructor, which stores
    // -p_axis_b.
    frame_b.basis[0][2] *= real_t(-1.0);
    frame_b.basis[1][2] *= real_t(-1.0);
    frame_b.basis[2][2] *= real_t(-1.0);
}

HingeJointSW::HingeJointSW(BodySW *p_body_a, BodySW *p_body_b, const Vector3 &p_pivot_a, const Vector3 &p_pivot_b,
                           const Vector3 &p_axis_a, const Vector3 &p_axis_b)
    : JointSW(p_body_a, p_body_b) {
    frame_a.origin = p_pivot_a;
    const Basis &basis_a = A()->get_transform().basis;
    const Vector3 x = basis_a.get_axis(0);
    // Compared with 0.99999 as the cosine of an angle, so the axis has to be of unit length. The
    // bound lies about 0.26 degrees from parallel.
    const double projection = (double)p_axis_a.dot(x);
    Vector3 a1;
    Vector3 a2;
    // An axis along X would make the cross products below vanish, so the other two basis axes are
    // used directly. The signs in both special cases keep a1, a2 and the hinge axis right-handed,
    // as in the general case.
    if (projection >= 0.99999) {
        a1 = -basis_a.get_axis(2);
        a2 = basis_a.get_axis(1);
    } else if (projection <= -0.99999) {
        a1 = basis_a.get_axis(2);
        a2 = basis_a.get_axis(1);
    } else {
        a2 = p_axis_a.cross(x);
        a1 = a2.cross(p_axis_a);
    }
    frame_a.basis.set_axis(0, a1);
    frame_a.basis.set_axis(1, a2);
    frame_a.basis.set_axis(2, p_axis_a);

    // The turn that takes A's hinge axis to B's also carries A's reference direction over, so both
    // frames measure the hinge angle from matching directions.
    const Quat rotation(p_axis_a, p_axis_b); // opposite axes: the half turn about Y
    const Vector3 b1 = rotation.xform(a1);
    const Vector3 b2 = p_axis_b.cross(b1);
    frame_b.origin = p_pivot_b;
    frame_b.basis.set_axis(0, b1);
    frame_b.basis.set_axis(1, b2);
    frame_b.basis.set_axis(2, -p_axis_b);
}

// Measures B's Y axis against A's X and Y axes, giving zero when the two Y axes agree. The angle
// grows as A turns forward about its hinge axis relative to B: B alone turned by +30 degrees reads
// as -30. The limit and motor signs in solve follow the same sense.
real_t HingeJointSW::_get_hinge_angle() const {
    const Vector3 ref0 = A()->get_transform().basis.xform(frame_a.basis.get_axis(0));
    const Vector3 ref1 = A()->get_transform().basis.xform(frame_a.basis.get_axis(1));
    const Vector3 swing = B()->get_transform().basis.xform(frame_b.basis.get_axis(1));
    return atan2_fast(swing.dot(ref0), swing.dot(ref1));
}

bool HingeJointSW::setup(real_t p_step) {
    if (!_can_setup(p_step)) {
        return false;
    }
    const Vector3 pivot_a = A()->get_transform().xform(frame_a.origin);
    const Vector3 pivot_b = B()->get_transform().xform(frame_b.origin);
    const Vector3 relative = pivot_b - pivot_a;
    Vector3 normal[3];
    // A gap under about 0.003 units is too short to give a direction, so X is used; the other two
    // axes are built perpendicular to whichever was chosen.
    if (relative.length_squared() < real_t(0.00001)) {
        normal[0] = Vector3(1, 0, 0);
    } else {
        normal[0] = relative.normalized();
    }
    plane_space(normal[0], normal[1], normal[2]);
    for (int i = 0; i < 3; i++) {
        jacobians[i] = _linear_entry(pivot_a, pivot_b, normal[i]);
    }

    solve_limit = false;
    limit_sign = 0;
    limit_correction = 0;
    accumulated_limit_impulse = 0;
    // A lower limit above the upper one leaves the hinge free even with the flag set.
    if (use_limit && lower_limit <= upper_limit) {
        const real_t angle = _get_hinge_angle();
        if (angle <= lower_limit) {
            limit_correction = lower_limit - angle;
            limit_sign = 1;
            solve_limit = true;
        } else if (angle >= upper_limit) {
            // The correction is signed toward the range: an angle of 0.6 over a limit of 0.5 gives
            // -0.1 with a sign of -1. Their product in solve is positive, which is the direction
            // the limit may push.
            limit_correction = upper_limit - angle;
            limit_sign = -1;
            solve_limit = true;
        }
    }

    // Bodies that cannot turn (none of either body's inverse inertia) give a zero denominator:
    // then the limit and the motor have nothing to push and are left out.
    const Vector3 axis_a = A()->get_transform().basis.xform(frame_a.basis.get_axis(2));
    // Worked out whether or not a limit is hit, because the motor uses it too.
    hinge_effective_mass = _inverse(_angular_denominator(A(), axis_a) + _angular_denominator(B(), axis_a));
    return true;
}

void HingeJointSW::solve(real_t p_step) {
    const Vector3 pivot_a = A()->get_transform().xform(frame_a.origin);
    const Vector3 pivot_b = B()->get_transform().xform(frame_b.origin);
    const Vector3 rel_a = pivot_a - A()->get_transform().origin;
    const Vector3 rel_b = pivot_b - B()->get_transform().origin;

    // Linear part, from the velocities at the start of this call.
    {
        const Vector3 vel = A()->get_velocity_in_local_point(rel_a) - B()->get_velocity_in_local_point(rel_b);
        for (int i = 0; i < 3; i++) {
            const Vector3 &normal = jacobians[i].m_axis;
            const real_t inv = _inverse(jacobians[i].m_Adiag);
            const real_t depth = -(pivot_a - pivot_b).dot(normal);
            // Aims to close the bias share of the gap within one step while cancelling the present
            // relative speed along this axis.
            const real_t impulse = depth * bias / p_step * inv - normal.dot(vel) * inv;
            const Vector3 impulse_vector = normal * impulse;
            A()->apply_impulse(rel_a, impulse_vector);
            B()->apply_impulse(rel_b, -impulse_vector);
        }
    }

    // Angular correction: remove the relative turn off the hinge axis and realign the axes.
    const Vector3 axis_a = A()->get_transform().basis.xform(frame_a.basis.get_axis(2));
    // For a well aligned hinge this points opposite to axis_a, because B's axis is stored
    // reversed.
    const Vector3 axis_b = B()->get_transform().basis.xform(frame_b.basis.get_axis(2));
    const Vector3 angular_a = A()->get_angular_velocity();
    const Vector3 angular_b = B()->get_angular_velocity();
    // Splits off the spin about the hinge, which must stay free; what remains of the difference is
    // the turning to remove. The reversed axis_b does no harm, since it enters the product twice.
    const Vector3 hinge_a = axis_a * axis_a.dot(angular_a);
    const Vector3 hinge_b = axis_b * axis_b.dot(angular_b);
    Vector3 orthogonal = (angular_a - hinge_a) - (angular_b - hinge_b);
    {
        const real_t length = orthogonal.length();
        // Guards the division for a spin that is practically zero. Above it, the effective mass
        // about this direction turns the speed into an impulse, scaled by the relaxation.
        if (length > real_t(0.00001)) {
            const Vector3 normal = orthogonal / length;
            orthogonal *=
                limit_relaxation * _inverse(_angular_denominator(A(), normal) + _angular_denominator(B(), normal));
        }
    }
    // Points along the turn that brings A's axis onto B's, with the sine of the angle between them
    // as its size. An error of 0.01 at a step of 1/60 asks for 0.6 radians per second, enough to
    // close it in one step.
    Vector3 error = -axis_a.cross(axis_b) / p_step;
    {
        const real_t length = error.length();
        if (length > real_t(0.00001)) {
            const Vector3 normal = error / length;
            error *= _inverse(_angular_denominator(A(), normal) + _angular_denominator(B(), normal));
        }
    }
    // B receives the exact opposite, so the pair gains no net spin from the correction.
    A()->apply_torque_impulse(error - orthogonal);
    B()->apply_torque_impulse(orthogonal - error);

    // The limit only pushes: the accumulated impulse never goes below zero within a step.
    if (solve_limit) {
        // Multiplying by the sign makes a positive amplitude mean a push back into the range at
        // either end. Bodies at rest 0.1 past the upper limit with a step of 1/60 give -0.1 * 60 *
        // limit_bias * -1 = 6 * limit_bias.
        const real_t amplitude = ((angular_b - angular_a).dot(axis_a) * limit_relaxation +
                                  limit_correction * (real_t(1.0) / p_step) * limit_bias) *
                                 limit_sign;
        const real_t impulse = amplitude * hinge_effective_mass;
        const real_t old = accumulated_limit_impulse;
        accumulated_limit_impulse = MAX(old + impulse, real_t(0.0));
        // Applies only the change of the total, so a later call can withdraw part of an earlier
        // push, and the sign turns it back into a direction about the axis.
        const Vector3 torque = axis_a * (accumulated_limit_impulse - old) * limit_sign;
        A()->apply_torque_impulse(torque);
        B()->apply_torque_impulse(-torque);
    }

    if (enable_motor) {
        // A's spin about the hinge relative to B's, so a positive target speed makes the hinge
        // angle grow. It comes from the velocities read before the alignment and the limit were
        // applied.
        const real_t projected = (hinge_a - hinge_b).dot(axis_a);
        real_t impulse = hinge_effective_mass * (motor_target_velocity - projected);
        // The cap holds for each call, as no total is kept across calls.
        if (impulse > motor_max_impulse) {
            impulse = motor_max_impulse;
        }
        if (impulse < -motor_max_impulse) {
            impulse = -motor_max_impulse;
        }
        const Vector3 torque = axis_a * impulse;
        A()->apply_torque_impulse(torque);
        B()->apply_torque_impulse(-torque);
    }
}

// Limit angles take effect at the next setup; the biases, the relaxation and the motor values are
// read by the next solve.
void HingeJointSW::set_param(PhysicsServer::HingeJointParam p_param, real_t p_value) {
    switch (p_param) {
    case PhysicsServer::HINGE_JOINT_BIAS:
        bias = p_value;
        break;
    case PhysicsServer::HINGE_JOINT_LIMIT_UPPER:
        upper_limit = p_value;
        break;
    case PhysicsServer::HINGE_JOINT_LIMIT_LOWER:
        lower_limit = p_value;
        break;
    case PhysicsServer::HINGE_JOINT_LIMIT_BIAS:
        limit_bias = p_value;
        break;
    case PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS:
        limit_softness = p_value;
        break;
    case PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION:
        limit_relaxation = p_value;
        break;
    case PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY:
        motor_target_velocity = p_value;
        break;
    case PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE:
        motor_max_impulse = p_value;
        break;
    }
}

real_t HingeJointSW::get_param(PhysicsServer::HingeJointParam p_param) const {
    switch (p_param) {
    case PhysicsServer::HINGE_JOINT_BIAS:
        return bias;
    case PhysicsServer::HINGE_JOINT_LIMIT_UPPER:
        return upper_limit;
    case PhysicsServer::HINGE_JOINT_LIMIT_LOWER:
        return lower_limit;
    case PhysicsServer::HINGE_JOINT_LIMIT_BIAS:
        return limit_bias;
    case PhysicsServer::HINGE_JOINT_LIMIT_SOFTNESS:
        return limit_softness;
    case PhysicsServer::HINGE_JOINT_LIMIT_RELAXATION:
        return limit_relaxation;
    case PhysicsServer::HINGE_JOINT_MOTOR_TARGET_VELOCITY:
        return motor_target_velocity;
    case PhysicsServer::HINGE_JOINT_MOTOR_MAX_IMPULSE:
        return motor_max_impulse;
    }
    return 0;
}

// The limit flag is read in setup, so a change waits for the next one, while the motor flag acts
// from the next solve.
void HingeJointSW::set_flag(PhysicsServer::HingeJointFlag p_flag, bool p_enabled) {
    switch (p_flag) {
    case PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT:
        use_limit = p_enabled;
        break;
    case PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR:
        enable_motor = p_enabled;
        break;
    }
}

bool HingeJointSW::get_flag(PhysicsServer::HingeJointFlag p_flag) const {
    switch (p_flag) {
    case PhysicsServer::HINGE_JOINT_FLAG_USE_LIMIT:
        return use_limit;
    case PhysicsServer::HINGE_JOINT_FLAG_ENABLE_MOTOR:
        return enable_motor;
    }
    return false;
}
