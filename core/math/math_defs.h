#ifndef VEXEL_MATH_DEFS_H
#define VEXEL_MATH_DEFS_H

// Constants and the real type shared by every math type. The math value types compute in single
// precision; a real that leaves them for a Variant is widened to double.

#define CMP_EPSILON 0.00001
#define CMP_EPSILON2 (CMP_EPSILON * CMP_EPSILON)

// Tolerances of the plane and segment tests.
#define CMP_NORMALIZE_TOLERANCE 0.000001
#define CMP_POINT_IN_PLANE_EPSILON 0.00001

// Squared-length tolerance of the is_normalized tests.
#define UNIT_EPSILON 0.001

#define Math_SQRT12 0.7071067811865475244008443621048490
#define Math_SQRT2 1.4142135623730950488016887242
#define Math_LN2 0.6931471805599453094172321215
#define Math_TAU 6.2831853071795864769252867666
#define Math_PI 3.1415926535897932384626433833
#define Math_E 2.7182818284590452353602874714
#define Math_INF INFINITY
#define Math_NAN NAN

typedef float real_t;

// Sides of a rectangle, in the order the growing operations take them.
enum Margin : int { MARGIN_LEFT, MARGIN_TOP, MARGIN_RIGHT, MARGIN_BOTTOM };

#endif // VEXEL_MATH_DEFS_H
