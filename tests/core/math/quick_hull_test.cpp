// The floating-point quick hull: inputs without volume, merged coplanar faces, the tolerance, and
// the compacted vertex list of its result.

#include "core/math/quick_hull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "tests/core/math/math_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

Vector<Vector3> points_of(const std::vector<Vector3> &p_points) {
    Vector<Vector3> v;
    for (const Vector3 &p : p_points) {
        v.push_back(p);
    }
    return v;
}

std::vector<Vector3> cube_corners(float p_size) {
    std::vector<Vector3> points;
    for (int i = 0; i < 8; i++) {
        points.push_back(Vector3(i & 1 ? p_size : 0, i & 2 ? p_size : 0, i & 4 ? p_size : 0));
    }
    return points;
}

// A mesh whose content would show any change made by a failed build.
Geometry::MeshData marked_mesh() {
    Geometry::MeshData mesh;
    mesh.vertices.push_back(Vector3(9, 9, 9));
    Geometry::MeshData::Edge edge;
    edge.a = 4;
    edge.b = 2;
    mesh.edges.push_back(edge);
    return mesh;
}

bool is_marked(const Geometry::MeshData &p_mesh) {
    return p_mesh.vertices.size() == 1 && p_mesh.vertices[0] == Vector3(9, 9, 9) && p_mesh.edges.size() == 1 &&
           p_mesh.edges[0].a == 4 && p_mesh.faces.size() == 0;
}

int input_index_of(const Vector3 &p_vertex, const std::vector<Vector3> &p_points) {
    return (int)(std::find(p_points.begin(), p_points.end(), p_vertex) - p_points.begin());
}

} // namespace

TEST(QuickHull, InputsWithoutVolumeCannotMakeAHull) {
    const struct {
        const char *name;
        std::vector<Vector3> points;
    } cases[] = {
        {"no points", {}},
        {"one point", {Vector3(1, 2, 3)}},
        {"copies of one point", {Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3(1, 2, 3)}},
        // Flat inputs once made a simplex of repeated corners with zero normals, and lost points.
        {"points within one snapping step",
         {Vector3(0, 0, 0), Vector3(0.00001f, 0, 0), Vector3(0, 0.00002f, 0), Vector3(0, 0, 0.00003f)}},
        {"a line", {Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2), Vector3(5, 5, 5)}},
        {"a square", {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)}},
    };
    for (const auto &c : cases) {
        Geometry::MeshData mesh = marked_mesh();
        ReportCounter reports;
        EXPECT_EQ(QuickHull::build(points_of(c.points), mesh, 0.0001f), ERR_CANT_CREATE) << c.name;
        EXPECT_EQ(reports.count(), 0) << c.name;
        EXPECT_TRUE(is_marked(mesh)) << c.name;
    }
}

TEST(QuickHull, CubeCornersMergeIntoSquares) {
    std::vector<Vector3> points = cube_corners(2);
    points.push_back(Vector3(1, 1, 1));          // inside
    points.push_back(Vector3(0.5f, 1.5f, 1.0f)); // inside
    points.push_back(Vector3(2, 2, 2.00001f));   // a corner again, within the snapping step

    Geometry::MeshData mesh;
    ReportCounter reports;
    ASSERT_EQ(QuickHull::build(points_of(points), mesh, 0.0001f), OK);
    EXPECT_EQ(reports.count(), 0);

    ASSERT_EQ(mesh.vertices.size(), 8);
    std::set<int> used;
    for (int i = 0; i < 8; i++) {
        const int index = input_index_of(mesh.vertices[i], points);
        EXPECT_LT(index, 8) << "vertex " << i << " is no corner";
        used.insert(index);
    }
    EXPECT_EQ(used.size(), 8u);

    ASSERT_EQ(mesh.faces.size(), 6);
    for (int i = 0; i < 6; i++) {
        const Geometry::MeshData::Face &face = mesh.faces[i];
        EXPECT_EQ(face.indices.size(), 4) << i;
        for (int j = 0; j < face.indices.size(); j++) {
            EXPECT_NEAR(face.plane.distance_to(mesh.vertices[face.indices[j]]), 0.0f, 1e-5f);
        }
        EXPECT_LT(face.plane.distance_to(Vector3(1, 1, 1)), 0.0f) << "normal " << i << " points inward";
    }
    EXPECT_EQ(mesh.edges.size(), 12);
}

TEST(QuickHull, PointsWithinTheToleranceAreNotAdded) {
    // A 3 x 2 x 2 box and a point 0.001 over the middle of its top. The tolerance is epsilon times
    // the sum of the extents (7.001).
    std::vector<Vector3> points;
    for (const Vector3 &corner : cube_corners(1)) {
        points.push_back(corner * Vector3(3, 2, 2));
    }
    const Vector3 bump(1.5f, 1, 2.001f);
    points.push_back(bump);

    Geometry::MeshData mesh;
    ASSERT_EQ(QuickHull::build(points_of(points), mesh, 0.001f), OK); // tolerance 0.007
    EXPECT_EQ(mesh.vertices.size(), 8);
    EXPECT_EQ(mesh.faces.size(), 6);
    EXPECT_EQ(mesh.vertices.find(bump), -1);

    ASSERT_EQ(QuickHull::build(points_of(points), mesh, 0.0001f), OK); // tolerance 0.0007
    EXPECT_EQ(mesh.vertices.size(), 9);
    EXPECT_EQ(mesh.faces.size(), 9); // four triangles replace the top
    EXPECT_NE(mesh.vertices.find(bump), -1);
}

TEST(QuickHull, OutputIsRenumberedAndEdgesRunInKeyOrder) {
    // A tetrahedron whose corners come late in the input, after points that stay inside.
    const std::vector<Vector3> points = {Vector3(0.2f, 0.2f, 0.2f), Vector3(0.1f, 0.3f, 0.1f), Vector3(0, 0, 0),
                                         Vector3(3, 0, 0),          Vector3(0, 3, 0),          Vector3(0, 0, 3)};
    Geometry::MeshData mesh;
    ASSERT_EQ(QuickHull::build(points_of(points), mesh, 0.0001f), OK);
    ASSERT_EQ(mesh.vertices.size(), 4);
    ASSERT_EQ(mesh.faces.size(), 4);
    ASSERT_EQ(mesh.edges.size(), 6);

    // Every index is in range of the compacted list, and edges come in ascending order of
    // (larger, smaller) input index.
    uint64_t previous_key = 0;
    for (int i = 0; i < mesh.edges.size(); i++) {
        ASSERT_LT(mesh.edges[i].a, 4);
        ASSERT_LT(mesh.edges[i].b, 4);
        const uint32_t a = (uint32_t)input_index_of(mesh.vertices[mesh.edges[i].a], points);
        const uint32_t b = (uint32_t)input_index_of(mesh.vertices[mesh.edges[i].b], points);
        EXPECT_LT(a, b) << "edges keep the input order of their ends";
        const uint64_t key = ((uint64_t)b << 32) | a;
        EXPECT_GT(key, previous_key) << i;
        previous_key = key;
    }
    for (int i = 0; i < mesh.faces.size(); i++) {
        for (int j = 0; j < mesh.faces[i].indices.size(); j++) {
            EXPECT_LT(mesh.faces[i].indices[j], 4);
        }
    }
}

TEST(QuickHull, RandomCloudsGiveClosedConvexHulls) {
    for (uint32_t seed = 1; seed <= 20; seed++) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> coord(-5, 5);
        std::vector<Vector3> points;
        for (int i = 0; i < 200; i++) {
            points.push_back(Vector3(coord(rng), coord(rng), coord(rng)));
        }
        Geometry::MeshData mesh;
        ReportCounter reports;
        ASSERT_EQ(QuickHull::build(points_of(points), mesh, 0.0001f), OK) << seed;
        EXPECT_EQ(reports.count(), 0) << seed;

        const int v = mesh.vertices.size();
        EXPECT_EQ(v - mesh.edges.size() + mesh.faces.size(), 2) << seed;
        std::set<std::pair<int, int>> edges;
        for (int i = 0; i < mesh.edges.size(); i++) {
            edges.insert(std::make_pair(MIN(mesh.edges[i].a, mesh.edges[i].b), MAX(mesh.edges[i].a, mesh.edges[i].b)));
        }
        EXPECT_EQ((int)edges.size(), mesh.edges.size()) << seed;
        for (int i = 0; i < mesh.faces.size(); i++) {
            const Geometry::MeshData::Face &face = mesh.faces[i];
            for (int j = 0; j < face.indices.size(); j++) {
                const int a = face.indices[j];
                const int b = face.indices[(j + 1) % face.indices.size()];
                EXPECT_TRUE(edges.count(std::make_pair(MIN(a, b), MAX(a, b)))) << seed;
            }
            for (const Vector3 &p : points) {
                EXPECT_LE(face.plane.distance_to(p), 0.0001f * 30 + 1e-5f) << seed;
            }
        }
    }
}

TEST(QuickHull, AFaceWithoutOutsidePointsIsABug) {
    // A negative tolerance hands a face a point that lies inside it.
    const std::vector<Vector3> points = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1),
                                         Vector3(0.1f, 0.1f, 0.1f)};
    Geometry::MeshData mesh = marked_mesh();
    ReportCounter reports;
    EXPECT_EQ(QuickHull::build(points_of(points), mesh, -1.0f), ERR_BUG);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"next == -1\" is true. Returned: ERR_BUG");
    EXPECT_EQ(reports.last().function, "build");
    EXPECT_TRUE(is_marked(mesh));
}
