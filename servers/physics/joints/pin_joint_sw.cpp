/*
 * Draws two body points together with one impulse along each world axis. A setup that returned
 * true must come before solve: it checks the step that solve divides by and fills the entries
 * whose denominators scale the impulses. The bias, damping and clamp are read by solve alone, so a
 * change counts from its next call.
 */
#include "servers/physics/joints/pin_joint_sw.h"

PinJointSW::PinJointSW(BodySW *p_body_a, const Vector3 &p_pivot_a, BodySW *p_body_b, const Vector3 &p_pivot_b)
    : JointSW(p_body_a, p_body_b), pivot_a(p_pivot_a), pivot_b(p_pivot_b) {}

bool PinJointSW::setup(real_t p_step) {
    if (!_can_setup(p_step)) {
        return false;
    }
    const Vector3 world_a = A()->get_transform().xform(pivot_a);
    const Vector3 world_b = B()->get_transform().xform(pivot_b);
    for (int i = 0; i < 3; i++) {
        Vector3 normal;
        normal[i] = 1;
        jacobians[i] = _linear_entry(world_a, world_b, normal);
    }
    return true;
}

void PinJointSW::solve(real_t p_step) {
    const Vector3 world_a = A()->get_transform().xform(pivot_a);
    const Vector3 world_b = B()->get_transform().xform(pivot_b);
    // These offsets run from the body origins, not from the centres of mass as in the Jacobian
    // entries.
    const Vector3 rel_a = world_a - A()->get_transform().origin;
    const Vector3 rel_b = world_b - B()->get_transform().origin;
    for (int i = 0; i < 3; i++) {
        Vector3 normal;
        normal[i] = 1;
        const real_t inv = _inverse(jacobians[i].m_Adiag);
        // The earlier axes' impulses of this call are already in the velocities.
        const Vector3 vel = A()->get_velocity_in_local_point(rel_a) - B()->get_velocity_in_local_point(rel_b);
        const real_t depth = -(world_a - world_b).dot(normal);
        // The first term turns the gap into a closing speed, the second takes off relative speed.
        // A gap of 0.1 with bias 0.3 and a step of 0.02 asks for 1.5, which an inverse of 0.5
        // makes an impulse of 0.75.
        real_t impulse = depth * bias / p_step * inv - damping * normal.dot(vel) * inv;
        // The clamp bounds one axis in one call; nothing is summed over calls.
        if (impulse_clamp > 0) {
            impulse = CLAMP(impulse, -impulse_clamp, impulse_clamp);
        }
        const Vector3 impulse_vector = normal * impulse;
        A()->apply_impulse(rel_a, impulse_vector);
        B()->apply_impulse(rel_b, -impulse_vector);
    }
}

void PinJointSW::set_param(PhysicsServer::PinJointParam p_param, real_t p_value) {
    switch (p_param) {
    case PhysicsServer::PIN_JOINT_BIAS:
        bias = p_value;
        break;
    case PhysicsServer::PIN_JOINT_DAMPING:
        damping = p_value;
        break;
    case PhysicsServer::PIN_JOINT_IMPULSE_CLAMP:
        impulse_clamp = p_value;
        break;
    }
}

real_t PinJointSW::get_param(PhysicsServer::PinJointParam p_param) const {
    switch (p_param) {
    case PhysicsServer::PIN_JOINT_BIAS:
        return bias;
    case PhysicsServer::PIN_JOINT_DAMPING:
        return damping;
    case PhysicsServer::PIN_JOINT_IMPULSE_CLAMP:
        return impulse_clamp;
    }
    return 0;
}
