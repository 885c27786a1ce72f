/*
 * Checks the path from raw triangle data to convex hulls: the parameters made from a hull limit,
 * the decomposition of a cube, the refusal of bad input, the conversion of a single hull and the
 * hook through which meshes reach it all. Bad input has to be stopped before the decomposition
 * library sees it, and it yields an empty result with a report. The hook is a static shared by the
 * whole process, so the test that changes it also restores it.
 */
#include "modules/convex_decomposition/convex_decomposition.h"

#include <gtest/gtest.h>

#include "modules/convex_decomposition/register_types.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A unit cube: 8 corners, 12 triangles.
struct Cube {
    // The bits of a corner's number are its coordinates, x lowest: corner 5 is binary 101 and lies
    // at (1, 0, 1).
    float vertices[24];
    uint32_t triangles[36];
    Cube() {
        for (int i = 0; i < 8; i++) {
            vertices[i * 3 + 0] = float(i & 1);
            vertices[i * 3 + 1] = float((i >> 1) & 1);
            vertices[i * 3 + 2] = float((i >> 2) & 1);
        }
        // The four corners go round the face, clockwise seen from outside, and each face is split
        // along the diagonal from its first to its third corner: {0, 1, 3, 2} gives triangles 0,
        // 1, 3 and 0, 3, 2.
        const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (int f = 0; f < 6; f++) {
            const uint32_t tri[6] = {faces[f][0], faces[f][1], faces[f][2], faces[f][0], faces[f][2], faces[f][3]};
            for (int k = 0; k < 6; k++) {
                triangles[f * 6 + k] = tri[k];
            }
        }
    }
};

TEST(ConvexDecomposition, HullLimitsOfZeroOrLessAskForTheDefault) {
    const struct {
        int given;
        uint32_t passed;
    } cases[] = {{0, 1024}, {-1, 1024}, {1, 1}, {7, 7}};
    // Positive limits pass through unchanged, down to 1; the other parameters must not depend on
    // the limit.
    for (const auto &c : cases) {
        const VHACD::IVHACD::Parameters params = vhacd_parameters(c.given);
        EXPECT_EQ(params.m_maxConvexHulls, c.passed) << c.given;
        EXPECT_EQ(params.m_resolution, 100000u);
        EXPECT_EQ(params.m_maxNumVerticesPerCH, 64u);
        EXPECT_TRUE(params.m_projectHullVertices);
    }
}

TEST(ConvexDecomposition, ACubeGivesOneHullOfItsCorners) {
    const Cube cube;
    Vector<PoolVector<uint32_t>> indices;
    // The limit 0 asks for the default of many hulls, so getting a single one shows that a convex
    // shape is not split needlessly.
    const Vector<PoolVector<Vector3>> hulls = vhacd_convex_decompose(cube.vertices, 8, cube.triangles, 12, 0, &indices);
    ASSERT_EQ(hulls.size(), 1);
    ASSERT_EQ(indices.size(), 1);
    EXPECT_EQ(hulls[0].size(), 8);
    // Six square faces, two triangles each, indices into the hull's own points.
    ASSERT_EQ(indices[0].size(), 12 * 3);
    for (int i = 0; i < indices[0].size(); i++) {
        EXPECT_LT(indices[0][i], uint32_t(hulls[0].size()));
    }
    for (int i = 0; i < hulls[0].size(); i++) {
        const Vector3 p = hulls[0][i];
        // x * (1 - x) is 0 at 0 and at 1 and reaches 0.25 halfway, so one expression tests for
        // either end.
        EXPECT_NEAR(p.x * (1 - p.x), 0, 1e-3) << i; // every hull point is a corner
        EXPECT_NEAR(p.y * (1 - p.y), 0, 1e-3) << i;
    }
    // Without the index output only the points are made.
    EXPECT_EQ(vhacd_convex_decompose(cube.vertices, 8, cube.triangles, 12, 1, nullptr).size(), 1);
}

TEST(ConvexDecomposition, IndicesPastTheVerticesNeverReachTheKit) {
    Cube cube;
    // Entry 17 is the last corner of the sixth triangle; a single bad index among 36 refuses the
    // whole mesh.
    cube.triangles[17] = 8; // one past the corners
    Vector<PoolVector<uint32_t>> indices;
    ReportCounter reports;
    EXPECT_EQ(vhacd_convex_decompose(cube.vertices, 8, cube.triangles, 12, 0, &indices).size(), 0);
    EXPECT_EQ(indices.size(), 0);
    EXPECT_EQ(reports.count(), 1);
    // A negative vertex count is refused too, with a report of its own.
    EXPECT_EQ(vhacd_convex_decompose(cube.vertices, -1, cube.triangles, 12, 0, nullptr).size(), 0);
    EXPECT_EQ(reports.count(), 2);
}

TEST(ConvexDecomposition, AHullWithoutPointsOrWithACountPastIntIsNoHull) {
    double points[3] = {1, 2, 3};
    uint32_t triangles[3] = {0, 0, 0};
    PoolVector<Vector3> out;
    PoolVector<uint32_t> out_indices;
    VHACD::IVHACD::ConvexHull hull;
    hull.m_points = nullptr;
    // The count says one point while the pointer is null, so the count alone cannot decide whether
    // there is something to read.
    hull.m_nPoints = 1;
    vhacd_convert_hull(hull, out, &out_indices);
    EXPECT_EQ(out.size(), 0);
    hull.m_points = points;
    hull.m_nPoints = 0x80000000u; // negative as an int
    vhacd_convert_hull(hull, out, &out_indices);
    EXPECT_EQ(out.size(), 0);
    hull.m_nPoints = 1;
    hull.m_triangles = triangles;
    hull.m_nTriangles = 1;
    vhacd_convert_hull(hull, out, &out_indices);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0], Vector3(1, 2, 3));
    // One triangle gives three indices, even though all of them name the same point.
    EXPECT_EQ(out_indices.size(), 3);
}

TEST(ConvexDecomposition, RegistrationFillsAndEmptiesTheMeshHook) {
    // Saved and put back at the end, so that tests running later find the hook as it was.
    Mesh::ConvexDecompositionFunc saved = Mesh::convex_decomposition_function;
    register_convex_decomposition_types();
    EXPECT_EQ(Mesh::convex_decomposition_function, &vhacd_convex_decompose);
    unregister_convex_decomposition_types();
    EXPECT_EQ(Mesh::convex_decomposition_function, nullptr);
    Mesh::convex_decomposition_function = saved;
}

} // namespace
