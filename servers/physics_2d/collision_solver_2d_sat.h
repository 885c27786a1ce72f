#ifndef VEXEL_COLLISION_SOLVER_2D_SAT_H
#define VEXEL_COLLISION_SOLVER_2D_SAT_H

// The separating-axis test between two convex shapes (segment, circle, rectangle, capsule, convex
// polygon), each optionally moving by a motion and grown by a margin. When no axis separates them,
// the contacts of the axis of least penetration are handed to p_result_callback as (point on A,
// point on B) in world space; when one does, it is written to *r_sep_axis so the next test of the
// same pair tries it first. Returns whether the shapes touch.
//
// Lines, rays, concave polygons and shapes of no kind are refused with a report: the collision
// solver routes those before calling here. A shape placed by a transform that cannot be inverted
// (a zero or non-finite basis) collides with nothing.

#include "core/math/transform_2d.h"
#include "core/math/vector2.h"

class Shape2DSW;

// Receives one contact: the point on shape A, the point on shape B, the caller's data.
typedef void (*ContactCallback2D)(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);

bool sat_2d_calculate_penetration(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A,
                                  const Vector2 &p_motion_A, const Shape2DSW *p_shape_B,
                                  const Transform2D &p_transform_B, const Vector2 &p_motion_B,
                                  ContactCallback2D p_result_callback, void *p_userdata, bool p_swap = false,
                                  Vector2 *r_sep_axis = nullptr, real_t p_margin_A = 0, real_t p_margin_B = 0);

// True when p_xform's basis can be inverted and every component is finite.
bool sat_2d_transform_is_usable(const Transform2D &p_xform);

#endif // VEXEL_COLLISION_SOLVER_2D_SAT_H
