#ifndef VEXEL_COLLISION_SOLVER_SW_H
#define VEXEL_COLLISION_SOLVER_SW_H

// The narrow phase: contact points of two shapes placed by world transforms. Each contact is
// reported as a point on A and a point on B; for a penetrating pair their difference points from
// A toward B and its length is the depth. Planes, rays and triangle meshes are handled by their
// own routines, convex pairs by the separating-axis tests of collision_solver_sat (each triangle
// of a mesh as one convex face); swept shapes by GJK and EPA.

#include "core/math/transform.h"

class ShapeSW;
struct ContactHistory;

class CollisionSolverSW {
public:
    typedef void (*CallbackResult)(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata);

    // True when the shapes touch; contacts go to p_result_callback (may be null). r_sep_axis, when
    // given, is the caller's kept axis of a convex pair: the separating-axis test tries it first
    // (unless it is zero), and on a collision it receives the axis of least penetration, of either
    // sign; a separation leaves it unchanged. Margins grow the shapes. p_history: a body pair's
    // last step, for the separating-axis test of a convex pair (ContactHistory).
    static bool solve_static(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
                             const Transform &p_transform_B, CallbackResult p_result_callback, void *p_userdata,
                             Vector3 *r_sep_axis = nullptr, float p_margin_A = 0, float p_margin_B = 0,
                             const ContactHistory *p_history = nullptr);
    // True when the shapes are apart; r_point_A and r_point_B are then their closest points. Against
    // a triangle mesh, the closest of the triangles near shape A (the zero vectors when none is);
    // against a plane, A's lowest support point and its foot.
    // p_concave_hint (world space; all zero for none) is where to look for the mesh's triangles in
    // place of shape A's own box: the box a motion sweeps, for instance.
    static bool solve_distance(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
                               const Transform &p_transform_B, Vector3 &r_point_A, Vector3 &r_point_B,
                               const AABB &p_concave_hint = AABB());

private:
    static bool solve_convex(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
                             const Transform &p_transform_B, CallbackResult p_result_callback, void *p_userdata,
                             bool p_swap, Vector3 *r_sep_axis, float p_margin_A, float p_margin_B);
    static bool solve_static_plane(const ShapeSW *p_shape_A, const Transform &p_transform_A,
                                   const ShapeSW *p_shape_B, const Transform &p_transform_B,
                                   CallbackResult p_result_callback, void *p_userdata, bool p_swap_result,
                                   float p_margin);
    static bool solve_ray(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
                          const Transform &p_transform_B, CallbackResult p_result_callback, void *p_userdata,
                          bool p_swap_result);
    static bool solve_concave(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
                              const Transform &p_transform_B, CallbackResult p_result_callback, void *p_userdata,
                              bool p_swap_result, float p_margin_A, float p_margin_B);
};

#endif // VEXEL_COLLISION_SOLVER_SW_H
