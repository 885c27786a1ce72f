#ifndef VEXEL_COLLISION_SOLVER_SAT_H
#define VEXEL_COLLISION_SOLVER_SAT_H

// Separating-axis tests of two convex 3D shapes (sphere, box, capsule, cylinder, convex polygon,
// triangle face). A pair is put in ascending shape-kind order and handed to the routine written
// for it, which tests its candidate axes; when none separates, the support features of both shapes
// along the axis of least penetration become contact point pairs, reported one pair at a time as
// (point on the caller's first shape, point on its second).

#include "core/math/transform.h"

class ShapeSW;

typedef void (*ContactResultCallback)(const Vector3 &p_point_A, const Vector3 &p_point_B, void *p_userdata);

// What a pair of bodies knows of its last step. The contacts are made on the side of least
// penetration, unless that side is deep (a quarter of the thinner shape across it or more: no
// resting contact) and the pair came in another way: then the side it was held on last step, or
// else the side it crossed during the step, holds. A box dropped fast onto the seam between two
// static boxes overlaps each sideways by half its width, less than it sank: by least penetration
// the two would push it apart sideways, cancel out, and let it fall through.
struct ContactHistory {
    Vector3 approach;    // the first shape's displacement relative to the second over the last step
    Vector3 held_normal; // the pair's way out for the first shape last step; zero: none
};

struct ContactCollector {
    ContactResultCallback callback = nullptr; // null: only whether the shapes collide
    void *userdata = nullptr;
    bool swap = false; // the first point of a generated pair is on the caller's second shape
    bool collided = false;
    Vector3 sep_axis; // best axis, from the generators' feature B toward feature A
    Vector3 *prev_axis = nullptr; // tried first; receives the best axis on a collision
    ContactHistory history; // seen from the generators' shape A
    bool has_history = false;
    // A pair test first runs as if there were no history; only when its least-penetration side
    // comes out deep does it run again with the sides tracked (rare: a body sunk deep in a step).
    bool tracking = false;
    bool deep = false;
};

enum FeatureType {
    FEATURE_POINT,
    FEATURE_EDGE,
    FEATURE_FACE,
    FEATURE_CIRCLE, // centre, a rim point, the rim point a quarter turn further on
};

// True when the shapes collide. Planes, rays and concave shapes are refused (false, reported).
bool sat_calculate_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B,
                               const Transform &p_transform_B, ContactResultCallback p_result_callback,
                               void *p_userdata, bool p_swap = false, Vector3 *r_prev_axis = nullptr,
                               real_t p_margin_A = 0, real_t p_margin_B = 0,
                               const ContactHistory *p_history = nullptr);

// Contacts of two support features (world points) along the collector's sep_axis.
void _generate_contacts_from_supports(const Vector3 *p_points_A, int p_count_A, FeatureType p_type_A,
                                      const Vector3 *p_points_B, int p_count_B, FeatureType p_type_B,
                                      ContactCollector *p_collector);

// The transpose of the inverse, which carries face normals where the basis carries points. False
// (and r_result untouched) for a basis too close to singular to invert.
bool inverse_transposed(const Basis &p_basis, Basis &r_result);

// Whether a placement keeps all three dimensions: no axis of (nearly) zero length, no axes (nearly)
// in one plane. Normals carried through a flattened one are not numbers.
bool sat_basis_is_invertible(const Basis &p_basis);

#endif // VEXEL_COLLISION_SOLVER_SAT_H
