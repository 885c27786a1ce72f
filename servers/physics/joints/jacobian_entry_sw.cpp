/*
 * Works out, for one joint axis, how a unit impulse turns each body and how much relative speed it
 * gives the pair in all.
 */
#include "servers/physics/joints/jacobian_entry_sw.h"

#include "core/error/error_macros.h"

JacobianEntrySW::JacobianEntrySW(const Basis &p_world_to_a, const Basis &p_world_to_b, const Vector3 &p_rel_pos_a,
                                 const Vector3 &p_rel_pos_b, const Vector3 &p_axis, const Vector3 &p_inv_inertia_a,
                                 real_t p_inv_mass_a, const Vector3 &p_inv_inertia_b, real_t p_inv_mass_b)
    : m_axis(p_axis) {
    // The turning arm is formed in world space, then moved into each body's principal frame, where
    // inverse inertia is a plain per-component product. B takes the negated axis because it
    // receives the opposite impulse.
    m_angularA = p_world_to_a.xform(p_rel_pos_a.cross(m_axis));
    m_angularB = p_world_to_b.xform(p_rel_pos_b.cross(-m_axis));
    m_invInertiaAngularA = p_inv_inertia_a * m_angularA;
    m_invInertiaAngularB = p_inv_inertia_b * m_angularB;
    m_Adiag = p_inv_mass_a + m_invInertiaAngularA.dot(m_angularA) + p_inv_mass_b + m_invInertiaAngularB.dot(m_angularB);
    // The joints divide only by a positive denominator; this reports the bodies that give none.
    ERR_FAIL_COND(m_Adiag <= real_t(0.0));
}

JacobianEntrySW::JacobianEntrySW(const Vector3 &p_axis, const Basis &p_world_to_a, const Basis &p_world_to_b,
                                 const Vector3 &p_inv_inertia_a, const Vector3 &p_inv_inertia_b) {
    m_angularA = p_world_to_a.xform(p_axis);
    m_angularB = p_world_to_b.xform(-p_axis);
    m_invInertiaAngularA = p_inv_inertia_a * m_angularA;
    m_invInertiaAngularB = p_inv_inertia_b * m_angularB;
    // No mass enters here, so two bodies that cannot turn give zero.
    m_Adiag = m_invInertiaAngularA.dot(m_angularA) + m_invInertiaAngularB.dot(m_angularB);
    ERR_FAIL_COND(m_Adiag <= real_t(0.0));
}
