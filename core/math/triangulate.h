#ifndef VEXEL_TRIANGULATE_H
#define VEXEL_TRIANGULATE_H

// Ear-clipping triangulation of a simple polygon. Serves the canvas renderer's polygons, the
// script-facing polygon triangulation and the 2D/3D shape conversions. Single precision
// throughout; it allocates only its working index list and the growth of the output.

#include "core/math/vector2.h"
#include "core/templates/vector.h"

class PolygonTriangulator {
public:
    // Half the sum of the edge cross products: positive when the outline runs counter-clockwise
    // with the y axis up (clockwise on screen).
    static real_t signed_area(const Vector<Vector2> &p_contour);

    // Appends each triangle as three indices into p_contour (the last point closes the outline),
    // all with one orientation. When the strict ear rules stall for a whole round, the rest is cut
    // with relaxed rules that admit flat triangles. False for fewer than three points (r_result
    // untouched) or when even the relaxed rules find no ear (a non-simple outline): r_result then
    // keeps the triangles cut so far, so callers that need all or nothing check the result first.
    static bool triangulate(const Vector<Vector2> &p_contour, Vector<int> &r_result);

private:
    static bool _is_ear(const Vector<Vector2> &p_contour, int p_u, int p_v, int p_w, int p_count, const int *p_indices,
                        bool p_relaxed);
};

#endif // VEXEL_TRIANGULATE_H
