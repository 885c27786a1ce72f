#ifndef VEXEL_GJK_EPA_H
#define VEXEL_GJK_EPA_H

// Distance and penetration of two convex shapes placed by transforms, through their support
// functions: GJK finds the closest points of separated shapes, EPA the depth and direction of
// overlapping ones. Both keep no state and allocate nothing; their iterations are bounded, so
// degenerate or non-finite shapes end with "no answer" instead of looping.

#include "core/math/transform.h"

class ShapeSW;

namespace GjkEpa {

// True when the shapes are apart: r_point_a and r_point_b are their closest points. False when
// they overlap (or no answer could be found).
bool closest_points(const ShapeSW *p_shape_a, const Transform &p_transform_a, const ShapeSW *p_shape_b,
                    const Transform &p_transform_b, Vector3 &r_point_a, Vector3 &r_point_b);

// True when the shapes overlap: r_normal (unit, from A toward B) and r_depth give the least
// translation of A along -r_normal that separates them; r_point_a and r_point_b are the deepest
// points (r_point_a - r_point_b = r_normal * r_depth).
bool penetration(const ShapeSW *p_shape_a, const Transform &p_transform_a, const ShapeSW *p_shape_b,
                 const Transform &p_transform_b, Vector3 &r_normal, float &r_depth, Vector3 &r_point_a,
                 Vector3 &r_point_b);

} // namespace GjkEpa

#endif // VEXEL_GJK_EPA_H
