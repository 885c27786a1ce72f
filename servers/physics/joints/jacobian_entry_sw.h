#ifndef VEXEL_JACOBIAN_ENTRY_SW_H
#define VEXEL_JACOBIAN_ENTRY_SW_H

// One constrained axis of a joint: both bodies' angular Jacobians, in each body's principal
// inertia frame, and the effective-mass denominator m_Adiag that an impulse along the axis is
// divided by. Rebuilt in place by every setup, so a step allocates nothing.

#include "core/math/basis.h"
#include "core/math/vector3.h"

class JacobianEntrySW {
public:
    Vector3 m_axis; // zero for an angular entry
    Vector3 m_angularA;
    Vector3 m_angularB;
    Vector3 m_invInertiaAngularA;
    Vector3 m_invInertiaAngularB;
    real_t m_Adiag = 0;

    JacobianEntrySW() {}

    // Linear: a point constraint along p_axis; p_rel_pos_x is the pivot's offset from body X's
    // centre of mass.
    JacobianEntrySW(const Basis &p_world_to_a, const Basis &p_world_to_b, const Vector3 &p_rel_pos_a,
                    const Vector3 &p_rel_pos_b, const Vector3 &p_axis, const Vector3 &p_inv_inertia_a,
                    real_t p_inv_mass_a, const Vector3 &p_inv_inertia_b, real_t p_inv_mass_b);

    // Angular: a rotation about p_axis.
    JacobianEntrySW(const Vector3 &p_axis, const Basis &p_world_to_a, const Basis &p_world_to_b,
                    const Vector3 &p_inv_inertia_a, const Vector3 &p_inv_inertia_b);
};

#endif // VEXEL_JACOBIAN_ENTRY_SW_H
