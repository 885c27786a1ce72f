#ifndef VEXEL_VHACD_H
#define VEXEL_VHACD_H

// The approximate convex decomposition kit behind the engine's mesh decomposition hook, with the
// kit's calling interface: create an instance, compute on float positions and 32-bit index
// triples, read the hulls, clean, release.
//
// This kit's decomposition is the coarsest one: the whole mesh becomes one convex hull (the exact
// hull of the vertices its triangles use), which every parameter bound admits. The parameters are
// kept with the result so that a caller can see what it asked for.

#include <cstdint>

namespace VHACD {

class IVHACD {
public:
    struct Parameters {
        double m_concavity = 0.001;
        double m_alpha = 0.05;
        double m_beta = 0.05;
        double m_minVolumePerCH = 0.0001;
        void *m_callback = nullptr; // progress callback; none
        void *m_logger = nullptr; // none
        uint32_t m_resolution = 100000; // voxels
        uint32_t m_maxNumVerticesPerCH = 64;
        uint32_t m_planeDownsampling = 4;
        uint32_t m_convexhullDownsampling = 4;
        uint32_t m_pca = 0;
        uint32_t m_mode = 0; // 0: voxel based
        uint32_t m_convexhullApproximation = 1;
        uint32_t m_oclAcceleration = 1;
        uint32_t m_maxConvexHulls = 1024;
        bool m_projectHullVertices = true;
    };

    // One hull: m_nPoints points as x, y, z doubles and m_nTriangles index triples into them.
    // Owned by the instance until Clean or Release.
    struct ConvexHull {
        double *m_points = nullptr;
        uint32_t *m_triangles = nullptr;
        uint32_t m_nPoints = 0;
        uint32_t m_nTriangles = 0;
    };

    virtual bool Compute(const float *p_points, uint32_t p_point_count, const uint32_t *p_triangles,
                         uint32_t p_triangle_count, const Parameters &p_parameters) = 0;
    virtual uint32_t GetNConvexHulls() const = 0;
    // Leaves p_hull empty for an index without hull.
    virtual void GetConvexHull(uint32_t p_index, ConvexHull &r_hull) const = 0;
    virtual void Clean() = 0;
    // Deletes the instance.
    virtual void Release() = 0;

protected:
    virtual ~IVHACD() {}
};

IVHACD *CreateVHACD();

} // namespace VHACD

#endif // VEXEL_VHACD_H
