// Building a triangle mesh: vertex welding on the 0.0001 grid, per-triangle normals, and the layout
// of the bounding-volume hierarchy (leaves first, inner nodes in post-order, root last).

#include "core/math/triangle_mesh.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "tests/core/math/math_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Holds only static conversions between the pool arrays and standard vectors. There is no shared
// mesh, so each test creates its own.
class TriangleMeshTest : public testing::Test {
protected:
    // Each three consecutive corners form one triangle; the count isn't checked here, so tests can
    // also pass bad counts to create().
    static PoolVector<Vector3> corners(const std::vector<Vector3> &p_corners) {
        PoolVector<Vector3> v;
        for (const Vector3 &c : p_corners) {
            v.push_back(c);
        }
        return v;
    }

    template <class T> static std::vector<T> to_std(const PoolVector<T> &p_array) {
        // The pointer belongs to the read access r, so the elements are copied out before r ends.
        // An empty array gets its own branch and leaves the pointer unused.
        typename PoolVector<T>::Read r = p_array.read();
        return p_array.empty() ? std::vector<T>() : std::vector<T>(r.ptr(), r.ptr() + p_array.size());
    }
};

// The hierarchy of a built mesh of p_count triangles: sizes, leaf i on triangle i, children before
// parents, inner boxes the union of their children, each leaf reached once from the root, and the
// depth recorded.
testing::AssertionResult is_well_formed(const TriangleMesh &p_mesh, int p_count) {
    // The nodes are copied inside the lambda so that the read access ends before the checks begin.
    // p_count must be at least 1, since the size expected below would otherwise be negative.
    const std::vector<TriangleMesh::BVH> bvh = [&]() {
        PoolVector<TriangleMesh::BVH> a = p_mesh.get_bvh();
        PoolVector<TriangleMesh::BVH>::Read r = a.read();
        return std::vector<TriangleMesh::BVH>(r.ptr(), r.ptr() + a.size());
    }();
    // A binary tree whose inner nodes all have two children has one inner node fewer than leaves:
    // 1000 triangles give 1999 nodes, and one triangle gives 1.
    if ((int)bvh.size() != 2 * p_count - 1) {
        return testing::AssertionFailure() << bvh.size() << " nodes for " << p_count << " triangles";
    }
    for (int i = 0; i < (int)bvh.size(); i++) {
        const TriangleMesh::BVH &node = bvh[i];
        // With the tolerance 0 the centre must match this expression without any rounding
        // difference.
        if (!near(node.center, node.aabb.position + node.aabb.size * 0.5f, 0)) {
            return testing::AssertionFailure() << "node " << i << " has a wrong centre";
        }
        if (i < p_count) {
            if (node.face_index != i || node.left != -1 || node.right != -1) {
                return testing::AssertionFailure() << "leaf " << i << " is not triangle " << i;
            }
            continue;
        }
        // Children must come before their parent. This keeps the lookups below within the array,
        // and it also rules out cycles, so the later walk from the root is sure to end.
        if (node.face_index != -1 || node.left < 0 || node.right < 0 || node.left >= i || node.right >= i) {
            return testing::AssertionFailure()
                   << "inner node " << i << " has children " << node.left << ", " << node.right;
        }
        // Built by merging the leaves one by one: equal to the children's union up to rounding.
        const AABB children = bvh[node.left].aabb.merge(bvh[node.right].aabb);
        if (!near(node.aabb.position, children.position, 1e-4f) || !near(node.aabb.size, children.size, 1e-4f)) {
            return testing::AssertionFailure() << "node " << i << " is not the union of its children";
        }
    }
    // Walk from the root: every leaf once, and the depth as recorded.
    std::vector<int> seen(p_count, 0);
    int deepest = 0;
    // Each entry pairs a node index with its depth. The root is the last node and counts as depth
    // 1, so a lone leaf gives a depth of 1.
    std::vector<std::pair<int, int>> stack = {{(int)bvh.size() - 1, 1}};
    while (!stack.empty()) {
        const std::pair<int, int> top = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, top.second);
        const TriangleMesh::BVH &node = bvh[top.first];
        if (node.face_index >= 0) {
            // The face index can be used directly, because the loop above has shown that leaf i
            // carries i and that inner nodes carry -1.
            seen[node.face_index]++;
            continue;
        }
        stack.push_back({node.left, top.second + 1});
        stack.push_back({node.right, top.second + 1});
    }
    for (int i = 0; i < p_count; i++) {
        // A count of 0 means a leaf no parent refers to, and 2 or more means one shared between
        // parents; the checks on single nodes above can't find either.
        if (seen[i] != 1) {
            return testing::AssertionFailure() << "leaf " << i << " reached " << seen[i] << " times";
        }
    }
    if (deepest != p_mesh.get_max_depth()) {
        return testing::AssertionFailure() << "deepest node at " << deepest << ", recorded " << p_mesh.get_max_depth();
    }
    return testing::AssertionSuccess();
}

} // namespace

TEST_F(TriangleMeshTest, OneTriangleIsItsOwnRoot) {
    Ref<TriangleMesh> mesh;
    mesh.instance();
    // Seen from +z these corners run clockwise, and that is the side the normal points to.
    mesh->create(corners({Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0)}));
    ASSERT_TRUE(mesh->is_valid());

    EXPECT_EQ(to_std(mesh->get_vertices()),
              std::vector<Vector3>({Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0)}));
    const std::vector<TriangleMesh::Triangle> triangles = to_std(mesh->get_triangles());
    ASSERT_EQ(triangles.size(), 1u);
    EXPECT_EQ(triangles[0].indices[0], 0);
    EXPECT_EQ(triangles[0].indices[1], 1);
    EXPECT_EQ(triangles[0].indices[2], 2);
    // (q0 - q2) x (q0 - q1) = (-1, 0, 0) x (0, -1, 0)
    EXPECT_EQ(triangles[0].normal, Vector3(0, 0, 1));

    const std::vector<TriangleMesh::BVH> bvh = to_std(mesh->get_bvh());
    ASSERT_EQ(bvh.size(), 1u);
    // The box of a flat triangle keeps a thickness of 0 in z, without padding.
    EXPECT_EQ(bvh[0].aabb, AABB(Vector3(0, 0, 0), Vector3(1, 1, 0)));
    EXPECT_EQ(bvh[0].center, Vector3(0.5f, 0.5f, 0));
    EXPECT_EQ(bvh[0].face_index, 0);
    EXPECT_EQ(mesh->get_max_depth(), 1);
}

TEST_F(TriangleMeshTest, SharedCornersWeldInOrderOfFirstAppearance) {
    Ref<TriangleMesh> mesh;
    mesh.instance();
    mesh->create(corners({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), //
                          Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)}));
    ASSERT_TRUE(mesh->is_valid());
    EXPECT_EQ(to_std(mesh->get_vertices()),
              std::vector<Vector3>({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)}));
    const std::vector<TriangleMesh::Triangle> triangles = to_std(mesh->get_triangles());
    // The second triangle reuses vertex 1, adds (1, 1, 0) as vertex 3 and reuses vertex 2. The
    // indices follow its corner order and not the order of the vertices.
    EXPECT_EQ(std::vector<int>(triangles[1].indices, triangles[1].indices + 3), std::vector<int>({1, 3, 2}));

    const std::vector<TriangleMesh::BVH> bvh = to_std(mesh->get_bvh());
    ASSERT_EQ(bvh.size(), 3u);
    // A set is compared because either leaf may become the left child.
    EXPECT_EQ(std::set<int>({bvh[2].left, bvh[2].right}), std::set<int>({0, 1}));
    EXPECT_EQ(bvh[2].aabb, AABB(Vector3(0, 0, 0), Vector3(1, 1, 0)));
    EXPECT_EQ(mesh->get_max_depth(), 2);
}

TEST_F(TriangleMeshTest, CornersWeldOnTheGridButNormalsUseTheExactCorners) {
    Ref<TriangleMesh> mesh;
    mesh.instance();
    // 0.00001 and 0.00004 snap to 0; 0.00006 snaps to 0.0001.
    mesh->create(corners({Vector3(0.00001f, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0.00006f), //
                          Vector3(0.00004f, 0, 0), Vector3(0, 2, 0.00004f), Vector3(2, 0, 0)}));
    ASSERT_TRUE(mesh->is_valid());
    const std::vector<Vector3> vertices = to_std(mesh->get_vertices());
    // Distance doesn't decide the welding, the grid step does. The z values 0.00006 and 0.00004
    // are only 0.00002 apart but round to steps 1 and 0, while the x values 0.00001 and 0.00004
    // are further apart and both round to 0. Six corners thus leave four vertices.
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_EQ(vertices[0], Vector3(0, 0, 0));
    EXPECT_EQ(vertices[2], Vector3(0, 2, (float)(1 * (double)0.0001f)));
    EXPECT_EQ(vertices[3], Vector3(0, 2, 0));

    const std::vector<TriangleMesh::Triangle> triangles = to_std(mesh->get_triangles());
    EXPECT_EQ(triangles[1].indices[0], 0);
    const Vector3 exact =
        (Vector3(0.00001f, 0, 0) - Vector3(0, 2, 0.00006f)).cross(Vector3(0.00001f, 0, 0) - Vector3(2, 0, 0));
    // This repeats the cross product with the corners as given. With the welded ones z would be
    // 0.0001 in place of 0.00006, and the normal would differ slightly.
    EXPECT_EQ(triangles[0].normal, exact.normalized());
}

TEST_F(TriangleMeshTest, DegenerateTriangleKeepsItsLeafWithAZeroNormal) {
    Ref<TriangleMesh> mesh;
    mesh.instance();
    mesh->create(corners({Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2), //
                          Vector3(0, 0, 5), Vector3(1, 0, 5), Vector3(0, 1, 5)}));
    ASSERT_TRUE(mesh->is_valid());
    const std::vector<TriangleMesh::Triangle> triangles = to_std(mesh->get_triangles());
    // The corners lie on one line, so the cross product of the edges is zero and has no direction
    // to normalize. The triangle still keeps its place, since leaf i must stand for triangle i.
    EXPECT_EQ(triangles[0].normal, Vector3());
    EXPECT_TRUE(is_well_formed(*mesh, 2));
}

TEST_F(TriangleMeshTest, BadCornerCountsAreRefusedAndKeepTheOldArrays) {
    Ref<TriangleMesh> mesh;
    mesh.instance();
    mesh->create(corners({Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0)}));
    ASSERT_TRUE(mesh->is_valid());

    // No corners at all and a count that 3 doesn't divide are both refused. The second pass meets
    // a mesh that is already invalid and must leave it in the same state.
    for (const std::vector<Vector3> &bad : {std::vector<Vector3>(), std::vector<Vector3>(4, Vector3(1, 2, 3))}) {
        ReportCounter reports;
        mesh->create(corners(bad));
        ASSERT_EQ(reports.count(), 1);
        // The report quotes the condition as written in create(), so rewording that condition
        // means changing this text too.
        EXPECT_EQ(reports.last().error, "Condition \"!fc || ((fc % 3) != 0)\" is true.");
        EXPECT_EQ(reports.last().function, "create");
        EXPECT_EQ(reports.last().file, "core/math/triangle_mesh.cpp");
        // The old arrays stay filled after a refusal, so is_valid() and not an array size tells
        // whether the last create() succeeded.
        EXPECT_FALSE(mesh->is_valid());
        EXPECT_EQ(mesh->get_vertices().size(), 3);
        EXPECT_EQ(mesh->get_bvh().size(), 1);
    }
}

TEST_F(TriangleMeshTest, HierarchyOfLargeAndTiedMeshes) {
    // The fixed seed repeats the same engine sequence on each run; no check depends on particular
    // coordinates.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-50, 50);
    std::vector<Vector3> scattered;
    for (int i = 0; i < 3 * 1000; i++) {
        scattered.push_back(Vector3(coord(rng), coord(rng), coord(rng)));
    }
    // One triangle 300 times over: every centre ties, so only the selection splits the leaves.
    std::vector<Vector3> tied;
    for (int i = 0; i < 300; i++) {
        tied.push_back(Vector3(0, 0, 0));
        tied.push_back(Vector3(1, 0, 0));
        tied.push_back(Vector3(0, 1, 0));
    }
    for (const std::vector<Vector3> *input : {&scattered, &tied}) {
        const int n = (int)input->size() / 3;
        Ref<TriangleMesh> mesh;
        mesh.instance();
        mesh->create(corners(*input));
        ASSERT_TRUE(mesh->is_valid()) << n;
        EXPECT_TRUE(is_well_formed(*mesh, n)) << n;
        // Halves of count / 2 and count - count / 2 keep the tree balanced.
        int balanced = 1;
        // This finds the smallest depth whose lowest level has room for n leaves: 1000 triangles
        // need 1024 places and depth 11, and 300 need 512 places and depth 10.
        while ((1 << (balanced - 1)) < n) {
            balanced++;
        }
        // The depth must be equal, not just within a limit, so a split that is uneven by more than
        // one leaf can show up here, even when all centres tie.
        EXPECT_EQ(mesh->get_max_depth(), balanced) << n;
    }
}
