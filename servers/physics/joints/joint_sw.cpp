/*
 * Holds what the joints share: registration with the two bodies, the check made before a setup,
 * the building of Jacobian entries and two geometry helpers. The entries are a snapshot of the
 * bodies' transforms and inertia, so they have to be built anew once a body has moved.
 */
#include "servers/physics/joints/joint_sw.h"

// The base gets the array's address before the array is initialised, so the pointers are filled in
// here. The number given to each body is its index in that array, and the destructor passes the
// same one.
JointSW::JointSW(BodySW *p_body_a, BodySW *p_body_b) : ConstraintSW(bodies, 2) {
    bodies[0] = p_body_a;
    bodies[1] = p_body_b;
    p_body_a->add_constraint(this, 0);
    p_body_b->add_constraint(this, 1);
}

JointSW::~JointSW() {
    bodies[0]->remove_constraint(this, 0);
    bodies[1]->remove_constraint(this, 1);
}

bool JointSW::_can_setup(real_t p_step) const {
    if (A()->get_mode() <= PhysicsServer::BODY_MODE_KINEMATIC &&
        B()->get_mode() <= PhysicsServer::BODY_MODE_KINEMATIC) {
        return false;
    }
    // Comparing the spaces alone would let through two bodies that are both in none.
    if (!A()->get_space() || A()->get_space() != B()->get_space()) {
        return false;
    }
    return p_step > real_t(0.0) && Math::is_finite(p_step);
}

JacobianEntrySW JointSW::_linear_entry(const Vector3 &p_pivot_a, const Vector3 &p_pivot_b,
                                       const Vector3 &p_axis) const {
    return JacobianEntrySW(A()->get_principal_inertia_axes().transposed(),
                           B()->get_principal_inertia_axes().transposed(),
                           p_pivot_a - A()->get_transform().origin - A()->get_center_of_mass(),
                           p_pivot_b - B()->get_transform().origin - B()->get_center_of_mass(), p_axis,
                           A()->get_inv_inertia(), A()->get_inv_mass(), B()->get_inv_inertia(), B()->get_inv_mass());
}

JacobianEntrySW JointSW::_angular_entry(const Vector3 &p_axis) const {
    return JacobianEntrySW(p_axis, A()->get_principal_inertia_axes().transposed(),
                           B()->get_principal_inertia_axes().transposed(), A()->get_inv_inertia(),
                           B()->get_inv_inertia());
}

void JointSW::plane_space(const Vector3 &p_n, Vector3 &r_p, Vector3 &r_q) {
    // For a unit normal, each branch uses two components whose squares sum to at least one half,
    // so the root never nears zero. (0, 0, 1) gives (0, -1, 0) and (1, 0, 0).
    if (Math::abs((double)p_n.z) > 0.7071067811865476) {
        const real_t a = p_n.y * p_n.y + p_n.z * p_n.z;
        const real_t k = real_t(1.0) / Math::sqrt(a);
        r_p = Vector3(0, -p_n.z * k, p_n.y * k);
        r_q = Vector3(a * k, -p_n.x * r_p.z, p_n.x * r_p.y);
    } else {
        const real_t a = p_n.x * p_n.x + p_n.y * p_n.y;
        const real_t k = real_t(1.0) / Math::sqrt(a);
        r_p = Vector3(-p_n.y * k, p_n.x * k, 0);
        r_q = Vector3(-p_n.z * r_p.y, p_n.z * r_p.x, a * k);
    }
}

// Approximates the angle as linear in r within each quadrant: close to exact at multiples of 45
// degrees, a little off between them. For y = 1 and x = 2 it gives 0.524, where the true angle is
// 0.464.
real_t JointSW::atan2_fast(real_t p_y, real_t p_x) {
    const real_t c1 = real_t(0.7853982);
    const real_t c2 = real_t(2.3561945);
    const real_t abs_y = Math::abs(p_y);
    if (p_x == 0 && abs_y == 0) {
        return 0; // a zero vector (a swing axis left zero) has no angle, not 0 / 0
    }
    real_t angle;
    if (p_x >= 0) {
        const real_t r = (p_x - abs_y) / (p_x + abs_y);
        angle = c1 - c1 * r;
    } else {
        const real_t r = (p_x + abs_y) / (abs_y - p_x);
        angle = c2 - c1 * r;
    }
    return p_y < 0 ? -angle : angle;
}
