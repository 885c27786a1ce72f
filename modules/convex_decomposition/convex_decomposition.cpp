/*
 * Splits a triangle mesh into convex hulls with the V-HACD library and returns them as engine
 * arrays. The input is checked before a decomposer is created; it then runs once with the
 * parameters built here, and its hulls are converted one by one before it is released. The point
 * arrays and the optional index arrays run in parallel, so entry i of both belongs to hull i. A
 * hull that cannot be converted leaves an empty entry, which keeps the later ones in place.
 */
#include "modules/convex_decomposition/convex_decomposition.h"

#include <climits>

VHACD::IVHACD::Parameters vhacd_parameters(int p_max_convex_hulls) {
    VHACD::IVHACD::Parameters params;
    params.m_concavity = 0.001;
    params.m_alpha = 0.05;
    params.m_beta = 0.05;
    params.m_minVolumePerCH = 0.0001;
    params.m_callback = nullptr;
    params.m_logger = nullptr;
    params.m_resolution = 100000;
    params.m_maxNumVerticesPerCH = 64;
    params.m_planeDownsampling = 4;
    params.m_convexhullDownsampling = 4;
    params.m_pca = 0;
    params.m_mode = 0;
    params.m_convexhullApproximation = 1;
    params.m_oclAcceleration = 1;
    // Zero or a negative limit selects 1024 hulls.
    params.m_maxConvexHulls = p_max_convex_hulls > 0 ? uint32_t(p_max_convex_hulls) : 1024;
    params.m_projectHullVertices = true;
    return params;
}

void vhacd_convert_hull(const VHACD::IVHACD::ConvexHull &p_hull, PoolVector<Vector3> &r_points,
                        PoolVector<uint32_t> *r_indices) {
    (void)r_points.resize(0);
    if (r_indices) {
        (void)r_indices->resize(0);
    }
    if (!p_hull.m_points || p_hull.m_nPoints > uint32_t(INT_MAX)) {
        return;
    }
    // Three indices per triangle must fit an int: 715827882 triangles give 2147483646, just below
    // INT_MAX.
    const bool has_triangles = p_hull.m_triangles && p_hull.m_nTriangles <= uint32_t(INT_MAX / 3);
    // When indices are wanted but unusable, the points stay empty too. A hull reporting zero
    // triangles still delivers its points.
    if (r_indices && p_hull.m_nTriangles > 0 && !has_triangles) {
        return;
    }
    if (r_points.resize(int(p_hull.m_nPoints)) != OK) {
        return;
    }
    {
        // The enclosing scope ends this write access before the points may be resized again below.
        PoolVector<Vector3>::Write w = r_points.write();
        for (uint32_t j = 0; j < p_hull.m_nPoints; j++) {
            w[j] = Vector3(float(p_hull.m_points[j * 3]), float(p_hull.m_points[j * 3 + 1]),
                           float(p_hull.m_points[j * 3 + 2]));
        }
    }
    if (!r_indices || !has_triangles) {
        return;
    }
    if (r_indices->resize(int(p_hull.m_nTriangles * 3)) != OK) {
        (void)r_points.resize(0);
        return;
    }
    PoolVector<uint32_t>::Write w = r_indices->write();
    for (uint32_t j = 0; j < p_hull.m_nTriangles * 3; j++) {
        w[j] = p_hull.m_triangles[j];
    }
}

Vector<PoolVector<Vector3>> vhacd_convex_decompose(const real_t *p_vertices, int p_vertex_count,
                                                   const uint32_t *p_triangles, int p_triangle_count,
                                                   int p_max_convex_hulls,
                                                   Vector<PoolVector<uint32_t>> *r_convex_indices) {
    Vector<PoolVector<Vector3>> result;
    // Cleared before the checks, so a rejected call leaves no earlier indices behind.
    if (r_convex_indices) {
        r_convex_indices->clear();
    }
    ERR_FAIL_COND_V(p_vertex_count < 0 || p_triangle_count < 0, result);
    ERR_FAIL_COND_V(p_triangle_count > 0 && (!p_vertices || !p_triangles), result);
    // The kit reads the positions its indices name without checking them.
    for (int64_t i = 0; i < int64_t(p_triangle_count) * 3; i++) {
        // With 8 vertices, index 7 passes and 8 is refused. The cast relies on the negative counts
        // having been refused above.
        ERR_FAIL_COND_V_MSG(p_triangles[i] >= uint32_t(p_vertex_count), result,
                            "A triangle index is past the vertices; nothing is decomposed.");
    }

    const VHACD::IVHACD::Parameters params = vhacd_parameters(p_max_convex_hulls);
    VHACD::IVHACD *kit = VHACD::CreateVHACD();
    ERR_FAIL_COND_V(!kit, result);
    (void)kit->Compute(p_vertices, uint32_t(p_vertex_count), p_triangles, uint32_t(p_triangle_count), params);

    const uint32_t hull_count = kit->GetNConvexHulls();
    const int count = hull_count > uint32_t(INT_MAX) ? 0 : int(hull_count);
    if (result.resize(count) != OK || (r_convex_indices && r_convex_indices->resize(count) != OK)) {
        kit->Clean();
        kit->Release();
        result.clear();
        return result;
    }
    for (int i = 0; i < count; i++) {
        VHACD::IVHACD::ConvexHull hull;
        kit->GetConvexHull(uint32_t(i), hull);
        // The hull points into the decomposer's own memory, so it must be copied before Clean and
        // Release.
        vhacd_convert_hull(hull, result.write[i], r_convex_indices ? &r_convex_indices->write[i] : nullptr);
    }
    kit->Clean();
    kit->Release();
    return result;
}
