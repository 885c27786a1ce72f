#ifndef VEXEL_TRANSFORM_INTERPOLATOR_H
#define VEXEL_TRANSFORM_INTERPOLATOR_H

// Basis blending for physics interpolation: a rendered frame between two physics ticks blends the
// previous and the current basis by the fraction of the tick that has passed.

#include "core/math/basis.h"

// The ways two bases can be blended.
enum BasisInterpolationMethod {
    BASIS_INTERPOLATION_LINEAR = 0,       // each entry linearly; any unknown method value too
    BASIS_INTERPOLATION_SLERP = 1,        // the rotations spherically, no scale
    BASIS_INTERPOLATION_SCALED_SLERP = 2, // the rotations spherically, the axis lengths linearly
};

// Blends p_from towards p_to by p_weight into r_result with the method (a BasisInterpolationMethod
// value). The linear blend keeps a degenerate row from collapsing: a row of squared length below
// 1e-8 gets 0.0001 on the diagonal.
void interpolate_basis_by_method(const Basis &p_from, const Basis &p_to, Basis &r_result, int p_method,
                                 real_t p_weight);

// How a basis can be blended: 0 not as a rotation, 1 a rotation, 2 a rotation with scale (its axes
// were divided by their lengths). r_quat is the rotation when the answer is not 0.
int check_basis_for_interpolation(const Basis &p_basis, Quat &r_quat);

// The method (a BasisInterpolationMethod value) for blending p_previous into p_current: linear
// when either is no rotation or the two rotations are nearly the same, else the current one's kind.
int find_basis_interpolation_method(const Basis &p_previous, const Basis &p_current);

// Whether both bases convert to rotations and the two rotations differ enough to slerp.
bool basis_pair_can_slerp(const Basis &p_from, const Basis &p_to);

#endif // VEXEL_TRANSFORM_INTERPOLATOR_H
