/*
 * Turns a triangle mesh into one convex hull and keeps it as flat arrays. Compute gathers the used
 * vertices, takes their hull and stores its coordinates and index triples; the getters then read
 * that stored result without computing anything. The hull they hand out points into the instance's
 * own arrays, so another Compute, which starts by clearing them, ends its use.
 */
#include "modules/convex_decomposition/vhacd/vhacd.h"

#include "core/math/convex_hull.h"
#include "core/os/memory.h"
#include "core/templates/vector.h"

namespace VHACD {

namespace {

class SingleHullDecomposer : public IVHACD {
    Vector<double> points;
    Vector<uint32_t> triangles;
    bool has_hull = false;

public:
    bool Compute(const float *p_points, uint32_t p_point_count, const uint32_t *p_triangles,
                 uint32_t p_triangle_count, const Parameters &p_parameters) override {
        // Clearing first means that a refused or failed run reports zero hulls, not the previous
        // result.
        Clean();
        if (!p_points || !p_triangles || p_triangle_count == 0 || p_parameters.m_maxConvexHulls == 0) {
            return false;
        }
        // Only the vertices that some triangle uses; an index past the points is passed over.
        Vector<bool> used;
        if (used.resize(int(p_point_count)) != OK) {
            return false;
        }
        for (int i = 0; i < used.size(); i++) {
            used.write[i] = false;
        }
        Vector<Vector3> source;
        // The counter has 64 bits because three times a count above 1431655765 would wrap in 32
        // bits.
        for (uint64_t i = 0; i < uint64_t(p_triangle_count) * 3; i++) {
            const uint32_t index = p_triangles[i];
            if (index >= p_point_count || used[index]) {
                continue;
            }
            used.write[index] = true;
            if (source.push_back(Vector3(p_points[index * 3], p_points[index * 3 + 1], p_points[index * 3 + 2]))) {
                return false;
            }
        }
        Geometry::MeshData hull;
        if (ConvexHullComputer::convex_hull(source, hull) != OK) {
            return false;
        }
        for (int i = 0; i < hull.vertices.size(); i++) {
            for (int k = 0; k < 3; k++) {
                // push_back returns true on failure, so the half-filled result is cleared before
                // leaving.
                if (points.push_back(double(hull.vertices[i][k]))) {
                    Clean();
                    return false;
                }
            }
        }
        // Each face polygon as a fan of triangles.
        for (int f = 0; f < hull.faces.size(); f++) {
            const Vector<int> &corners = hull.faces[f].indices;
            // A quad with corners 0, 1, 2, 3 gives 0 1 2 and 0 2 3.
            for (int c = 1; c + 1 < corners.size(); c++) {
                if (triangles.push_back(uint32_t(corners[0])) || triangles.push_back(uint32_t(corners[c])) ||
                    triangles.push_back(uint32_t(corners[c + 1]))) {
                    Clean();
                    return false;
                }
            }
        }
        has_hull = points.size() > 0;
        return has_hull;
    }
    uint32_t GetNConvexHulls() const override { return has_hull ? 1 : 0; }
    void GetConvexHull(uint32_t p_index, ConvexHull &r_hull) const override {
        r_hull = ConvexHull();
        if (!has_hull || p_index != 0) {
            return;
        }
        // The casts only fit the struct's non-const pointers; the memory still belongs to this
        // instance.
        r_hull.m_points = const_cast<double *>(points.ptr());
        r_hull.m_nPoints = uint32_t(points.size() / 3);
        r_hull.m_triangles = const_cast<uint32_t *>(triangles.ptr());
        r_hull.m_nTriangles = uint32_t(triangles.size() / 3);
    }
    void Clean() override {
        points.clear();
        triangles.clear();
        has_hull = false;
    }
    void Release() override { memdelete(this); }
};

} // namespace

IVHACD *CreateVHACD() { return memnew(SingleHullDecomposer); }

} // namespace VHACD
