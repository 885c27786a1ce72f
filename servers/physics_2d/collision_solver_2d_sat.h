#ifndef VEXEL_COLLISION_SOLVER_2D_SAT_H
#define VEXEL_COLLISION_SOLVER_2D_SAT_H

// The separating-axis test between two convex shapes (segment, circle, rectangle, capsule, convex
// polygon), each optionally moving by a motion and grown by a margin. When no axis separates them,
// the contacts of the axis of least penetration are handed to p_result_callback as (point on A,
// point on B) in world space; when one does, it is written to *r_sep_axis so the next test of the
// same pair tries it first. Returns whether the shapes touch. p_history, when given, tells how the
// pair came to overlap, so that a shape sunk deep is pushed back out through the face it came in
// by (see ContactHistory2D).
//
// Lines, rays, concave polygons and shapes of no kind are refused with a report: the collision
// solver routes those before calling here. A shape placed by a transform that cannot be inverted
// (a zero or non-finite basis) collides with nothing.

#include "core/math/transform_2d.h"
#include "core/math/vector2.h"

class Shape2DSW;

// Receives one contact: the point on shape A, the point on shape B, the caller's data.
typedef void (*ContactCallback2D)(const Vector2 &p_point_A, const Vector2 &p_point_B, void *p_userdata);

// What a pair of bodies knows of its last step. The contacts are made on the side of least
// overlap, unless that side is deep (a quarter of the thinner shape across it or more: no resting
// contact) and the pair came in another way: then the side it was held on last step, or else the
// side it crossed during the step, holds. A box dropped fast onto the seam between two tiles
// overlaps each tile sideways by half its width, less than it sank: by least overlap the two
// tiles would push it apart sideways, cancel out, and let it fall through.
struct ContactHistory2D {
    Vector2 approach;    // A's displacement relative to B over the last step
    Vector2 held_normal; // the pair's contact normal (from B towards A) of the last step; zero: none
};

bool sat_2d_calculate_penetration(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A,
                                  const Vector2 &p_motion_A, const Shape2DSW *p_shape_B,
                                  const Transform2D &p_transform_B, const Vector2 &p_motion_B,
                                  ContactCallback2D p_result_callback, void *p_userdata, bool p_swap = false,
                                  Vector2 *r_sep_axis = nullptr, real_t p_margin_A = 0, real_t p_margin_B = 0,
                                  const ContactHistory2D *p_history = nullptr);

// True when p_xform's basis can be inverted and every component is finite.
bool sat_2d_transform_is_usable(const Transform2D &p_xform);

#endif // VEXEL_COLLISION_SOLVER_2D_SAT_H
