/*
 * Joins two bodies at a pivot and limits how far B's axis may swing and twist away from A's. The
 * pose is measured in setup: it builds three linear rows, then decides whether swing and twist
 * have left their spans and stores an axis, a correction and an effective mass for each violated
 * limit. Those results are what solve turns into impulses, so it has to follow a setup that
 * returned true for the same step. Repeated solve calls share the accumulated impulses until the
 * next setup clears them.
 */
#include "servers/physics/joints/cone_twist_joint_sw.h"

#include "core/math/quat.h"

namespace {

// The least span a swing limit is measured for: below it the swing is taken as zero.
const real_t SPAN_EPSILON = 0.05;

} // namespace

ConeTwistJointSW::ConeTwistJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a,
                                   const Transform &p_frame_b)
    : JointSW(p_body_a, p_body_b), frame_a(p_frame_a), frame_b(p_frame_b) {}

bool ConeTwistJointSW::setup(real_t p_step) {
    if (!_can_setup(p_step)) {
        return false;
    }
    // Each setup starts with both limits off and no impulse carried over from the step before;
    // only a violation found in this pose turns a limit on.
    solve_twist_limit = false;
    solve_swing_limit = false;
    swing_correction = 0;
    accumulated_swing_impulse = 0;
    accumulated_twist_impulse = 0;

    const Vector3 pivot_a = A()->get_transform().xform(frame_a.origin);
    const Vector3 pivot_b = B()->get_transform().xform(frame_b.origin);
    const Vector3 relative = pivot_b - pivot_a;
    Vector3 normal[3];
    // Pivots closer than about 0.003 units give no dependable direction to normalize, so X stands
    // in. Any three perpendicular axes hold the pivots together; the first merely follows the gap
    // when there is one.
    if (relative.length_squared() < real_t(0.00001)) {
        normal[0] = Vector3(1, 0, 0);
    } else {
        normal[0] = relative.normalized();
    }
    plane_space(normal[0], normal[1], normal[2]);
    for (int i = 0; i < 3; i++) {
        jacobians[i] = _linear_entry(pivot_a, pivot_b, normal[i]);
    }

    const Vector3 b1_axis1 = B()->get_transform().basis.xform(frame_b.basis.get_axis(0));
    const Vector3 b1_axis_a1 = A()->get_transform().basis.xform(frame_a.basis.get_axis(0));
    Vector3 b1_axis2;
    Vector3 b1_axis3;
    real_t swing1 = 0;
    real_t swing2 = 0;
    // The factor fades the angle out near the axis, where atan2 of tiny values is noise.
    if (swing_span1 >= SPAN_EPSILON) {
        b1_axis2 = A()->get_transform().basis.xform(frame_a.basis.get_axis(1));
        const real_t x = b1_axis1.dot(b1_axis_a1);
        const real_t y = b1_axis1.dot(b1_axis2);
        // With x * x + y * y at 1 the factor is 100 / 101, about 0.99; at 0.0001 it is 0.01 /
        // 1.01, about 0.01. The sum gets that small only when B's axis stands nearly square to
        // both of A's axes used here.
        real_t fact = (x * x + y * y) * real_t(10.0) * real_t(10.0);
        fact = fact / (fact + real_t(1.0));
        swing1 = atan2_fast(y, x) * fact;
    }
    if (swing_span2 >= SPAN_EPSILON) {
        b1_axis3 = A()->get_transform().basis.xform(frame_a.basis.get_axis(2));
        const real_t x = b1_axis1.dot(b1_axis_a1);
        const real_t y = b1_axis1.dot(b1_axis3);
        real_t fact = (x * x + y * y) * real_t(10.0) * real_t(10.0);
        fact = fact / (fact + real_t(1.0));
        swing2 = atan2_fast(y, x) * fact;
    }

    // A span below SPAN_EPSILON leaves its swing at zero, so its term (which would divide by the
    // span) is left out.
    real_t swing_error = 0;
    if (swing_span1 >= SPAN_EPSILON) {
        swing_error += Math::abs(swing1 * swing1) / (swing_span1 * swing_span1);
    }
    if (swing_span2 >= SPAN_EPSILON) {
        swing_error += Math::abs(swing2 * swing2) / (swing_span2 * swing_span2);
    }
    // The sum is an ellipse test, so two swings that each fit their span can fail together: 0.6
    // and 0.6 with spans of 0.785 give about 0.58 + 0.58 = 1.17. The correction, here 0.17, is the
    // excess of that ratio and not an angle.
    if (swing_error > real_t(1.0)) {
        swing_correction = swing_error - real_t(1.0);
        swing_axis = b1_axis1.cross(b1_axis2 * b1_axis1.dot(b1_axis2) + b1_axis3 * b1_axis1.dot(b1_axis3));
        const real_t length = swing_axis.length();
        swing_axis = length > real_t(0.0) ? swing_axis / length : Vector3();
        // With both swings measured, the cross product above changes sign once B's axis leans more
        // than a right angle from A's. Negating it keeps the axis turning from A's cone axis
        // toward B's, which the one-sided push in solve depends on.
        if (b1_axis1.dot(b1_axis_a1) < real_t(0.0)) {
            swing_axis = -swing_axis;
        }
        // A zero axis or bodies that cannot turn about it give nothing to push: no limit.
        swing_effective_mass = _inverse(_angular_denominator(B(), swing_axis) + _angular_denominator(A(), swing_axis));
        solve_swing_limit = swing_effective_mass > real_t(0.0);
    }

    // A negative span switches the twist limit off.
    if (twist_span >= real_t(0.0)) {
        const Vector3 b2_axis2 = B()->get_transform().basis.xform(frame_b.basis.get_axis(1));
        // The shortest turn that lays B's axis on A's removes the swing from B's Y axis, so the
        // angle left over is twist alone.
        const Quat rotation_arc(b1_axis1, b1_axis_a1);
        const Vector3 twist_ref = rotation_arc.xform(b2_axis2);
        const real_t twist = atan2_fast(twist_ref.dot(b1_axis3), twist_ref.dot(b1_axis2));
        // Softness makes the limit engage early: a span of 1.0 with softness 0.8 starts at 0.8.
        // For spans up to SPAN_EPSILON the threshold is zero, so one of the two branches below is
        // taken at any angle.
        const real_t lock_softness = twist_span > SPAN_EPSILON ? limit_softness : real_t(0.0);
        bool violated = false;
        if (twist <= -twist_span * lock_softness) {
            twist_correction = -(twist + twist_span);
            twist_axis = -(b1_axis1 + b1_axis_a1) * real_t(0.5);
            violated = true;
        } else if (twist > twist_span * lock_softness) {
            // Between the soft threshold and the span this is negative: twist 0.9 with span 1.0
            // gives -0.1. In solve that lets the bodies go on closing slowly and resists only a
            // faster approach.
            twist_correction = twist - twist_span;
            // The mean of both axes serves as the twist axis while they are swung apart. The lower
            // side uses its negative, so that a positive impulse drives the twist back in either
            // case.
            twist_axis = (b1_axis1 + b1_axis_a1) * real_t(0.5);
            violated = true;
        }
        if (violated) {
            const real_t length = twist_axis.length();
            twist_axis = length > real_t(0.0) ? twist_axis / length : Vector3();
            twist_effective_mass =
                _inverse(_angular_denominator(B(), twist_axis) + _angular_denominator(A(), twist_axis));
            solve_twist_limit = twist_effective_mass > real_t(0.0);
        }
    }
    return true;
}

void ConeTwistJointSW::solve(real_t p_step) {
    const Vector3 pivot_a = A()->get_transform().xform(frame_a.origin);
    const Vector3 pivot_b = B()->get_transform().xform(frame_b.origin);
    const Vector3 rel_a = pivot_a - A()->get_transform().origin;
    const Vector3 rel_b = pivot_b - B()->get_transform().origin;
    // The pivots are pulled together with a fixed 0.3; bias_factor is the limits' only.
    const real_t tau = 0.3;
    {
        // Read once for all three rows, so no row sees the impulses of the rows before it in this
        // call.
        const Vector3 vel = A()->get_velocity_in_local_point(rel_a) - B()->get_velocity_in_local_point(rel_b);
        for (int i = 0; i < 3; i++) {
            const Vector3 &normal = jacobians[i].m_axis;
            const real_t inv = _inverse(jacobians[i].m_Adiag);
            const real_t depth = -(pivot_a - pivot_b).dot(normal);
            // The first term is the speed that closes part of the gap, the second cancels the
            // present relative speed. A gap of 0.02 at a step of 1/60 asks for 0.02 * 0.3 * 60 =
            // 0.36 units per second, which inv turns into an impulse.
            const real_t impulse = depth * tau / p_step * inv - normal.dot(vel) * inv;
            const Vector3 impulse_vector = normal * impulse;
            A()->apply_impulse(rel_a, impulse_vector);
            B()->apply_impulse(rel_b, -impulse_vector);
        }
    }

    // Taken after the linear impulses, which may have changed the spin. Both limits use this one
    // reading, so the twist row does not see the swing row's torque until the next call.
    const Vector3 angular_a = A()->get_angular_velocity();
    const Vector3 angular_b = B()->get_angular_velocity();

    // Neither limit pulls: each accumulated impulse stays at zero or above within a step.
    if (solve_swing_limit) {
        // The relaxation enters squared: 0.5 leaves a quarter of the relative speed in the row.
        const real_t amplitude = (angular_b - angular_a).dot(swing_axis) * relaxation_factor * relaxation_factor +
                                 swing_correction * (real_t(1.0) / p_step) * bias_factor;
        const real_t impulse = amplitude * swing_effective_mass;
        const real_t old = accumulated_swing_impulse;
        // The sum is clamped, not the single impulse, so a later call can take back an earlier
        // push: 2 followed by -3 gives 0, and a torque impulse of -2 is applied.
        accumulated_swing_impulse = MAX(old + impulse, real_t(0.0));
        const Vector3 torque = swing_axis * (accumulated_swing_impulse - old);
        A()->apply_torque_impulse(torque);
        B()->apply_torque_impulse(-torque);
    }
    if (solve_twist_limit) {
        const real_t amplitude = (angular_b - angular_a).dot(twist_axis) * relaxation_factor * relaxation_factor +
                                 twist_correction * (real_t(1.0) / p_step) * bias_factor;
        const real_t impulse = amplitude * twist_effective_mass;
        const real_t old = accumulated_twist_impulse;
        accumulated_twist_impulse = MAX(old + impulse, real_t(0.0));
        const Vector3 torque = twist_axis * (accumulated_twist_impulse - old);
        A()->apply_torque_impulse(torque);
        B()->apply_torque_impulse(-torque);
    }
}

// Values are stored unchecked. Spans and softness take effect at the next setup, bias and
// relaxation at the next solve.
void ConeTwistJointSW::set_param(PhysicsServer::ConeTwistJointParam p_param, real_t p_value) {
    switch (p_param) {
    case PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN:
        // Both spans are written together, so a cone set through here is circular and get_param
        // can answer with the first span alone.
        swing_span1 = p_value;
        swing_span2 = p_value;
        break;
    case PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN:
        twist_span = p_value;
        break;
    case PhysicsServer::CONE_TWIST_JOINT_BIAS:
        bias_factor = p_value;
        break;
    case PhysicsServer::CONE_TWIST_JOINT_SOFTNESS:
        limit_softness = p_value;
        break;
    case PhysicsServer::CONE_TWIST_JOINT_RELAXATION:
        relaxation_factor = p_value;
        break;
    }
}

real_t ConeTwistJointSW::get_param(PhysicsServer::ConeTwistJointParam p_param) const {
    switch (p_param) {
    case PhysicsServer::CONE_TWIST_JOINT_SWING_SPAN:
        return swing_span1;
    case PhysicsServer::CONE_TWIST_JOINT_TWIST_SPAN:
        return twist_span;
    case PhysicsServer::CONE_TWIST_JOINT_BIAS:
        return bias_factor;
    case PhysicsServer::CONE_TWIST_JOINT_SOFTNESS:
        return limit_softness;
    case PhysicsServer::CONE_TWIST_JOINT_RELAXATION:
        return relaxation_factor;
    }
    return 0;
}
