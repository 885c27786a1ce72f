#ifndef VEXEL_COLLISION_SOLVER_2D_SW_H
#define VEXEL_COLLISION_SOLVER_2D_SW_H

// The one entry for testing two 2D shapes: lines and rays take their own roads, a concave polygon
// is tested part by part, everything else goes to the separating-axis test. p_margin_A grows shape A
// only (a ray grows longer); shape B never has a margin. Returns whether the shapes touch; contacts
// arrive at p_result_callback as (point on A, point on B) in world space. p_history: a body pair's
// last step, for the separating-axis test (ContactHistory2D).

#include "servers/physics_2d/collision_solver_2d_sat.h"

class Shape2DSW;

class CollisionSolver2DSW {
public:
    typedef ContactCallback2D CallbackResult;

    static bool solve(const Shape2DSW *p_shape_A, const Transform2D &p_transform_A, const Vector2 &p_motion_A,
                      const Shape2DSW *p_shape_B, const Transform2D &p_transform_B, const Vector2 &p_motion_B,
                      CallbackResult p_result_callback, void *p_userdata, Vector2 *r_sep_axis = nullptr,
                      real_t p_margin_A = 0, real_t p_margin_B = 0, const ContactHistory2D *p_history = nullptr);
};

#endif // VEXEL_COLLISION_SOLVER_2D_SW_H
