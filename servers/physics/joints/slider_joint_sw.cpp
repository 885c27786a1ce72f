/*
 * Keeps B on a line fixed in A by impulses, with separate terms for sliding, for turning and for
 * the motions the joint holds. setup brings both frames into world space, measures how far B is
 * off the line and past each limit, and caches the inverse denominators. solve changes none of
 * these results, so it can run repeatedly after one setup, each time against the latest
 * velocities. It needs a setup that returned true, since that is where the step it divides by is
 * checked.
 */
#include "servers/physics/joints/slider_joint_sw.h"

SliderJointSW::SliderJointSW(BodySW *p_body_a, BodySW *p_body_b, const Transform &p_frame_a, const Transform &p_frame_b)
    : JointSW(p_body_a, p_body_b), frame_a(p_frame_a), frame_b(p_frame_b) {}

bool SliderJointSW::setup(real_t p_step) {
    if (!_can_setup(p_step)) {
        return false;
    }
    calculated_a = A()->get_transform() * frame_a;
    calculated_b = B()->get_transform() * frame_b;
    pivot_a_world = calculated_a.origin;
    pivot_b_world = calculated_b.origin;
    slider_axis = calculated_a.basis.get_axis(0);
    delta = pivot_b_world - pivot_a_world;
    // The foot of B's pivot on the slider axis. A's impulses act there and not at A's own pivot,
    // so the arm follows B along the slide. With A's pivot at the origin, the axis along X and B's
    // pivot at (3, 0.2, 0), it is (3, 0, 0).
    projected_pivot = pivot_a_world + slider_axis * slider_axis.dot(delta);
    rel_pos_a = projected_pivot - A()->get_transform().origin;
    rel_pos_b = pivot_b_world - B()->get_transform().origin;
    for (int i = 0; i < 3; i++) {
        const Vector3 normal = calculated_a.basis.get_axis(i);
        // The entry wants offsets from the centres of mass, while rel_pos_a and rel_pos_b stay
        // measured from the origins for solve.
        jacobians[i] = JacobianEntrySW(
            A()->get_principal_inertia_axes().transposed(), B()->get_principal_inertia_axes().transposed(),
            rel_pos_a - A()->get_center_of_mass(), rel_pos_b - B()->get_center_of_mass(), normal,
            A()->get_inv_inertia(), A()->get_inv_mass(), B()->get_inv_inertia(), B()->get_inv_mass());
        inverse_diagonals[i] = _inverse(jacobians[i].m_Adiag);
        // Signed from A to B, so a positive impulse along the normal draws A towards B. On axis 0
        // this is the slide position until the limit check rewrites it.
        depth[i] = delta.dot(normal);
    }

    solve_linear_limit = false;
    // From here depth[0] becomes the overshoot past a limit. With limits -1 and 2, a slide of 3
    // leaves 1, a slide of -1.5 leaves -0.5 and one in between leaves 0. Equal limits hold the
    // slide at one spot.
    if (lower_linear_limit <= upper_linear_limit) {
        if (depth[0] > upper_linear_limit) {
            depth[0] -= upper_linear_limit;
            solve_linear_limit = true;
        } else if (depth[0] < lower_linear_limit) {
            depth[0] -= lower_linear_limit;
            solve_linear_limit = true;
        } else {
            depth[0] = 0;
        }
    } else {
        // With the limit off there is no slide position to restore, so solve must see no error
        // along the axis.
        depth[0] = 0;
    }

    // solve uses the depth even when no limit is hit, so a value left from the last step would go
    // on pushing.
    angular_depth = 0;
    solve_angular_limit = false;
    if (lower_angular_limit <= upper_angular_limit) {
        const Vector3 axis_a0 = calculated_a.basis.get_axis(1);
        const Vector3 axis_a1 = calculated_a.basis.get_axis(2);
        const Vector3 axis_b0 = calculated_b.basis.get_axis(1);
        // The angle of B's Y axis in A's YZ plane: zero when the two Y axes agree, positive
        // towards A's Z. The result stays within about -pi to pi, so a limit beyond that is not
        // passed.
        const real_t rot = atan2_fast(axis_b0.dot(axis_a1), axis_b0.dot(axis_a0));
        if (rot < lower_angular_limit) {
            // Negative below the range and positive above it. With both limits at 0, a turn of 0.1
            // gives a depth of 0.1, and solve turns A after B to close it.
            angular_depth = rot - lower_angular_limit;
            solve_angular_limit = true;
        } else if (rot > upper_angular_limit) {
            angular_depth = rot - upper_angular_limit;
            solve_angular_limit = true;
        }
    }

    // Zero when neither body can turn about the axis: then nothing turns it.
    angular_effective_mass = _inverse(_angular_denominator(A(), slider_axis) + _angular_denominator(B(), slider_axis));
    return true;
}

void SliderJointSW::solve(real_t p_step) {
    // Linear part, from the velocities at the start of this call.
    const Vector3 velocity = A()->get_velocity_in_local_point(rel_pos_a) - B()->get_velocity_in_local_point(rel_pos_b);
    for (int i = 0; i < 3; i++) {
        const Vector3 &normal = jacobians[i].m_axis;
        real_t softness;
        real_t restitution;
        real_t damping;
        if (i > 0) {
            softness = linear_orthogonal_softness;
            restitution = linear_orthogonal_restitution;
            damping = linear_orthogonal_damping;
        } else if (solve_linear_limit) {
            softness = linear_limit_softness;
            restitution = linear_limit_restitution;
            damping = linear_limit_damping;
        } else {
            // depth[0] is zero in this case, so only the damping can act, and at its default of
            // zero the slide is left alone.
            softness = linear_motion_softness;
            restitution = linear_motion_restitution;
            damping = linear_motion_damping;
        }
        // Error over step is the speed that would close the gap in one step, and restitution takes
        // a share of it. An error of 0.1, a step of 0.02 and a restitution of 0.7 ask for 3.5; for
        // bodies at rest, with softness 1 and an inverse of 0.5, the impulse is 1.75.
        const real_t impulse =
            softness * (restitution * depth[i] / p_step - damping * normal.dot(velocity)) * inverse_diagonals[i];
        const Vector3 impulse_vector = normal * impulse;
        A()->apply_impulse(rel_pos_a, impulse_vector);
        B()->apply_impulse(rel_pos_b, -impulse_vector);
    }

    // Angular correction about the cross axes.
    const Vector3 axis_a = calculated_a.basis.get_axis(0);
    const Vector3 axis_b = calculated_b.basis.get_axis(0);
    // Read after the linear impulses, which may have changed the spin.
    const Vector3 angular_a = A()->get_angular_velocity();
    const Vector3 angular_b = B()->get_angular_velocity();
    // Spin about each body's own slider axis is taken out, since it has its own settings further
    // down and must not be damped as a cross-axis motion.
    const Vector3 along_a = axis_a * axis_a.dot(angular_a);
    const Vector3 along_b = axis_b * axis_b.dot(angular_b);
    Vector3 orthogonal = (angular_a - along_a) - (angular_b - along_b);
    {
        const real_t length = orthogonal.length();
        // A shorter vector has no dependable direction, and normalising a zero one would divide by
        // zero.
        if (length > real_t(0.00001)) {
            const Vector3 normal = orthogonal / length;
            orthogonal *= angular_orthogonal_damping * angular_orthogonal_softness *
                          _inverse(_angular_denominator(A(), normal) + _angular_denominator(B(), normal));
        }
    }
    // Points along the axis that turns A's slider axis onto B's, with the sine of the angle
    // between them, over the step, as its length. For 0.01 radians and a step of 0.02 it is about
    // 0.5, of which a restitution of 0.7 keeps 0.35.
    Vector3 error = axis_a.cross(axis_b) / p_step;
    {
        const real_t length = error.length();
        if (length > real_t(0.00001)) {
            const Vector3 normal = error / length;
            error *= angular_orthogonal_restitution * angular_orthogonal_softness *
                     _inverse(_angular_denominator(A(), normal) + _angular_denominator(B(), normal));
        }
    }
    // A is turned towards B's axis and loses its excess cross-axis spin; B gets the exact
    // opposite.
    A()->apply_torque_impulse(error - orthogonal);
    B()->apply_torque_impulse(orthogonal - error);

    // About the axis.
    const real_t relative = (angular_b - angular_a).dot(axis_a);
    real_t impulse;
    // relative is B's spin less A's, so a positive impulse makes A follow B.
    if (solve_angular_limit) {
        impulse = angular_effective_mass * angular_limit_softness *
                  (relative * angular_limit_damping + angular_depth * angular_limit_restitution / p_step);
    } else {
        // Inside the range angular_depth is zero, so with the default damping of zero nothing
        // resists the turn.
        impulse = angular_effective_mass * angular_motion_softness *
                  (relative * angular_motion_damping + angular_depth * angular_motion_restitution / p_step);
    }
    const Vector3 torque = axis_a * impulse;
    A()->apply_torque_impulse(torque);
    B()->apply_torque_impulse(-torque);
}

// Stores the value unchecked. A new limit counts from the next setup, the other values from the
// next solve. Limits change one at a time: moving a range from -1..1 to 2..3 by its lower end
// first puts lower above upper, so the limit is off until the upper end follows.
void SliderJointSW::set_param(PhysicsServer::SliderJointParam p_param, real_t p_value) {
    switch (p_param) {
    case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER:
        upper_linear_limit = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER:
        lower_linear_limit = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS:
        linear_limit_softness = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION:
        linear_limit_restitution = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_DAMPING:
        linear_limit_damping = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_SOFTNESS:
        linear_motion_softness = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_RESTITUTION:
        linear_motion_restitution = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_DAMPING:
        linear_motion_damping = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS:
        linear_orthogonal_softness = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION:
        linear_orthogonal_restitution = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING:
        linear_orthogonal_damping = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_UPPER:
        upper_angular_limit = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_LOWER:
        lower_angular_limit = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS:
        angular_limit_softness = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION:
        angular_limit_restitution = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_DAMPING:
        angular_limit_damping = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS:
        angular_motion_softness = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION:
        angular_motion_restitution = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_DAMPING:
        angular_motion_damping = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS:
        angular_orthogonal_softness = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION:
        angular_orthogonal_restitution = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING:
        angular_orthogonal_damping = p_value;
        break;
    case PhysicsServer::SLIDER_JOINT_MAX:
        break; // the count, not a parameter
    }
}

real_t SliderJointSW::get_param(PhysicsServer::SliderJointParam p_param) const {
    switch (p_param) {
    case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_UPPER:
        return upper_linear_limit;
    case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_LOWER:
        return lower_linear_limit;
    case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS:
        return linear_limit_softness;
    case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION:
        return linear_limit_restitution;
    case PhysicsServer::SLIDER_JOINT_LINEAR_LIMIT_DAMPING:
        return linear_limit_damping;
    case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_SOFTNESS:
        return linear_motion_softness;
    case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_RESTITUTION:
        return linear_motion_restitution;
    case PhysicsServer::SLIDER_JOINT_LINEAR_MOTION_DAMPING:
        return linear_motion_damping;
    case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS:
        return linear_orthogonal_softness;
    case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION:
        return linear_orthogonal_restitution;
    case PhysicsServer::SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING:
        return linear_orthogonal_damping;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_UPPER:
        return upper_angular_limit;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_LOWER:
        return lower_angular_limit;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS:
        return angular_limit_softness;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION:
        return angular_limit_restitution;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_LIMIT_DAMPING:
        return angular_limit_damping;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS:
        return angular_motion_softness;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION:
        return angular_motion_restitution;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_MOTION_DAMPING:
        return angular_motion_damping;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS:
        return angular_orthogonal_softness;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION:
        return angular_orthogonal_restitution;
    case PhysicsServer::SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING:
        return angular_orthogonal_damping;
    case PhysicsServer::SLIDER_JOINT_MAX:
        break;
    }
    // Reached for SLIDER_JOINT_MAX or a value outside the enum.
    return 0;
}
