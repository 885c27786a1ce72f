#ifndef VEXEL_CONVEX_DECOMPOSITION_H
#define VEXEL_CONVEX_DECOMPOSITION_H

// The mesh decomposition hook (Mesh::convex_decomposition_function) over the decomposition kit.

#include "modules/convex_decomposition/vhacd/vhacd.h"
#include "scene/resources/mesh.h"

// The kit's parameters for a hull limit; 0 or less asks for 1024.
VHACD::IVHACD::Parameters vhacd_parameters(int p_max_convex_hulls);

// One kit hull as engine arrays. A hull with a null array or a count beyond the int range is no
// hull: both outputs come back empty.
void vhacd_convert_hull(const VHACD::IVHACD::ConvexHull &p_hull, PoolVector<Vector3> &r_points,
                        PoolVector<uint32_t> *r_indices);

// vertices: p_vertex_count float triples; triangles: p_triangle_count index triples. One point
// array per hull (and, when r_convex_indices is given, its index triples). A negative count or an
// index past the vertices gives no hull, with a report, before the kit sees the data.
Vector<PoolVector<Vector3>> vhacd_convex_decompose(const real_t *p_vertices, int p_vertex_count,
                                                   const uint32_t *p_triangles, int p_triangle_count,
                                                   int p_max_convex_hulls,
                                                   Vector<PoolVector<uint32_t>> *r_convex_indices);

#endif // VEXEL_CONVEX_DECOMPOSITION_H
