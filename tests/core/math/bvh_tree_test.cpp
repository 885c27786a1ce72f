#include "core/math/bvh_tree.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/test_utils/report_counter.h"

namespace {

typedef BVHTree<int, Rect2> Tree2;
typedef BVHTree<int, AABB> Tree3;

int owner;

uint32_t add(Tree2 &p_tree, const Rect2 &p_r, uint32_t p_tree_index = 1) {
    return p_tree.insert_item(&owner, 0, BVHBoxTraits<Rect2>::fold(p_r), p_tree_index, p_tree_index ? 3 : 2);
}

std::set<uint32_t> collect(Tree2 &p_tree, const Rect2 &p_r, uint32_t p_limit = 0x7FFFFFFF) {
    p_tree.hits.clear();
    p_tree.collect_in_rect(p_tree.roots[1], BVHBoxTraits<Rect2>::fold(p_r), p_limit);
    return std::set<uint32_t>(p_tree.hits.ptr(), p_tree.hits.ptr() + p_tree.hits.size());
}

const Tree2::Leaf &leaf_of(const Tree2 &p_tree, uint32_t p_node) {
    return p_tree.leaves[p_tree.nodes[p_node].leaf_id()];
}

TEST(BVHPoolTest, ASecondFreeIsRefusedAndTheIdIsHandedOutOnce) {
    BVHPool<int> pool;
    const uint32_t a = pool.request();
    const uint32_t b = pool.request();
    EXPECT_TRUE(pool.free(a));
    {
        ReportCounter reports;
        EXPECT_FALSE(pool.free(a)); // the id must not go on the free list twice
        EXPECT_FALSE(pool.free(99));
        EXPECT_EQ(reports.count(), 2);
    }
    EXPECT_EQ(pool.used_size(), 1u);
    const uint32_t c = pool.request();
    const uint32_t d = pool.request();
    EXPECT_EQ(c, a); // the last freed comes back first
    EXPECT_NE(d, a);
    EXPECT_NE(d, b);
}

TEST(BVHTreeTest, TheFirstItemMakesARootLeafAndTheLastLeavesItEmpty) {
    Tree2 tree;
    const uint32_t id = add(tree, Rect2(0, 0, 2, 1));
    const uint32_t root = tree.roots[1];
    ASSERT_NE(root, Tree2::NONE);
    EXPECT_EQ(tree.roots[0], Tree2::NONE);
    EXPECT_EQ(BVHBoxTraits<Rect2>::unfold(tree.nodes[root].bounds), Rect2(-0.5, -0.5, 3, 2));
    tree.remove_tree_item(id);
    EXPECT_EQ(tree.roots[1], root);
    EXPECT_EQ(leaf_of(tree, root).item_count, 0);
    const uint32_t again = add(tree, Rect2(5, 5, 1, 1));
    EXPECT_EQ(tree.slots[again].node, root);
}

TEST(BVHTreeTest, IdenticalItemsSplitOneOff) {
    Tree2 tree;
    for (int i = 0; i < 129; i++) {
        add(tree, Rect2(3, 3, 2, 2));
    }
    const Tree2::Node &root = tree.nodes[tree.roots[1]];
    ASSERT_EQ(root.child_count, 2);
    EXPECT_EQ(leaf_of(tree, root.children[0]).item_count, 128);
    EXPECT_EQ(leaf_of(tree, root.children[1]).item_count, 1);
    EXPECT_EQ(root.height, 1);
}

TEST(BVHTreeTest, ATallLeafSplitsAcrossItsWidth) {
    // Two columns, x = 0 and x = 10, of 64 boxes each: the leaf is taller than wide, so the split
    // runs on x first and each child gets one column (plus the new box on its side).
    Tree2 tree;
    for (int i = 0; i < 128; i++) {
        add(tree, Rect2((i % 2) * 10, (i / 2) * 1.5f, 1, 1));
    }
    const uint32_t extra = add(tree, Rect2(10, 200, 1, 1));
    const Tree2::Node &root = tree.nodes[tree.roots[1]];
    ASSERT_EQ(root.child_count, 2);
    const Tree2::Leaf &left = leaf_of(tree, root.children[0]);
    const Tree2::Leaf &right = leaf_of(tree, root.children[1]);
    EXPECT_EQ(left.item_count, 64);
    EXPECT_EQ(right.item_count, 65);
    for (int k = 0; k < left.item_count; k++) {
        EXPECT_EQ(left.item_bounds[k].lower[0], 0);
    }
    for (int k = 0; k < right.item_count; k++) {
        EXPECT_EQ(right.item_bounds[k].lower[0], 10);
    }
    EXPECT_EQ(tree.slots[extra].node, root.children[1]);
}

TEST(BVHTreeTest, SortedInsertsStayShallowAndFindable) {
    // A row of tiles and a wall of boxes, added in order: without rotations the tree would grow
    // one level per leaf (over 150 here).
    Tree2 row;
    const int tiles = 10000;
    for (int i = 0; i < tiles; i++) {
        add(row, Rect2(i * 16, 0, 16, 16), 0);
    }
    EXPECT_LE(row.get_height(0), 16);
    row.hits.clear();
    row.collect_in_rect(row.roots[0], BVHBoxTraits<Rect2>::fold(Rect2(5000 * 16 + 4, 4, 8, 8)), 0x7FFFFFFF);
    ASSERT_EQ(row.hits.size(), 1u);
    EXPECT_EQ(row.hits[0], 5000u);

    Tree3 wall;
    for (int y = 0; y < 100; y++) {
        for (int x = 0; x < 100; x++) {
            wall.insert_item(&owner, 0, BVHBoxTraits<AABB>::fold(AABB(Vector3(x, y, 0), Vector3(1, 1, 1))), 1, 3);
        }
    }
    EXPECT_LE(wall.get_height(1), 16);
}

TEST(BVHTreeTest, NodeIdsAbove16BitsStayLinked) {
    // Used-up node ids come back highest first, so the split below makes nodes 69,999 and down.
    Tree2 tree;
    std::vector<uint32_t> burnt;
    for (int i = 0; i < 70000; i++) {
        burnt.push_back(tree.nodes.request());
    }
    for (uint32_t id : burnt) {
        tree.nodes.free(id);
    }
    std::vector<uint32_t> ids;
    for (int i = 0; i < 300; i++) {
        ids.push_back(add(tree, Rect2(i * 4, 0, 1, 1)));
    }
    ASSERT_GT(tree.nodes[tree.roots[1]].children[0], 65535u);
    for (int i = 0; i < 300; i++) {
        ASSERT_EQ(collect(tree, Rect2(i * 4 + 0.25f, 0.25f, 0.5f, 0.5f)), std::set<uint32_t>{ids[i]}) << i;
    }
}

TEST(BVHTreeTest, RemovalAtTheEdgeShrinksTheLeafAtTheNextRefit) {
    Tree2 tree;
    add(tree, Rect2(0, 0, 1, 1));
    const uint32_t deep = add(tree, Rect2(0.2f, 0.2f, 0.5f, 0.5f));
    const uint32_t edge = add(tree, Rect2(10, 0, 1, 1));
    const uint32_t root = tree.roots[1];
    tree.refit_dirty_leaves(root); // a new leaf starts dirty

    tree.remove_tree_item(deep); // clear of the node's edge: nothing to shrink
    EXPECT_FALSE(leaf_of(tree, root).dirty);
    tree.remove_tree_item(edge);
    EXPECT_TRUE(leaf_of(tree, root).dirty);
    EXPECT_EQ(BVHBoxTraits<Rect2>::unfold(tree.nodes[root].bounds), Rect2(-0.5, -0.5, 12, 2)); // not yet
    tree.refit_dirty_leaves(root);
    EXPECT_EQ(BVHBoxTraits<Rect2>::unfold(tree.nodes[root].bounds), Rect2(-0.5, -0.5, 2, 2));
    EXPECT_FALSE(leaf_of(tree, root).dirty);
}

TEST(BVHTreeTest, RelocationKeepsTheSlackAndShrinksPastTheThreshold) {
    Tree2 tree; // pairing margin 0.1, shrink threshold 0.44
    const uint32_t id = add(tree, Rect2(0, 0, 1, 1));
    add(tree, Rect2(-5, -5, 12, 12)); // a wide neighbour keeps the leaf node big
    struct Case {
        Rect2 to;
        bool changed;
        Rect2 stored;
    } cases[] = {
            {Rect2(0.05f, 0, 1, 1), true, Rect2(-0.05f, -0.1f, 1.2f, 1.2f)}, // leaves the exact box
            {Rect2(0.05f, 0, 1, 1), false, Rect2(-0.05f, -0.1f, 1.2f, 1.2f)}, // within the slack
            {Rect2(0.1f, 0.1f, 0.5f, 0.5f), true, Rect2(0, 0, 0.7f, 0.7f)}, // shrank by 1.4
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tree.relocate_item(id, c.to), c.changed);
        const Rect2 stored = BVHBoxTraits<Rect2>::unfold(tree.item_bounds(id));
        EXPECT_NEAR(stored.position.x, c.stored.position.x, 1e-5);
        EXPECT_NEAR(stored.position.y, c.stored.position.y, 1e-5);
        EXPECT_NEAR(stored.size.x, c.stored.size.x, 1e-5);
        EXPECT_NEAR(stored.size.y, c.stored.size.y, 1e-5);
    }
    tree.partners[id].partner_count = 9; // crowded: no slack
    EXPECT_TRUE(tree.relocate_item(id, Rect2(2, 2, 1, 1)));
    EXPECT_EQ(BVHBoxTraits<Rect2>::unfold(tree.item_bounds(id)), Rect2(2, 2, 1, 1));
}

TEST(BVHTreeTest, CollectionIsClosedAndHonoursItsLimit) {
    Tree2 tree;
    const uint32_t a = add(tree, Rect2(0, 0, 1, 1));
    add(tree, Rect2(5, 5, 1, 1));
    EXPECT_EQ(collect(tree, Rect2(1, 1, 1, 1)), std::set<uint32_t>{a}); // corners touch
    EXPECT_TRUE(collect(tree, Rect2(0, 0, 10, 10), 0).empty());
    EXPECT_TRUE(collect(tree, Rect2(1.01f, 0, 1, 1)).empty());
}

TEST(BVHTreeTest, ReinsertionKeepsEveryItemFindable) {
    Tree2 tree;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 1000; i++) {
        ids.push_back(add(tree, Rect2((i * 37) % 1000, (i * 91) % 1000, 2, 2)));
    }
    for (int i = 0; i < 1500; i++) {
        tree.reinsert_next_active();
    }
    for (int i = 0; i < 1000; i += 7) {
        const Rect2 r((i * 37) % 1000 + 0.5f, (i * 91) % 1000 + 0.5f, 1, 1);
        EXPECT_EQ(collect(tree, r).count(ids[i]), 1u) << i;
    }
}

// A diamond prism: |x| + |y| <= 1 and |z| <= 1, its corners on the axes.
struct Diamond {
    std::vector<Plane> planes = {Plane(Vector3(1, 1, 0).normalized(), Math_SQRT12),
                                 Plane(Vector3(1, -1, 0).normalized(), Math_SQRT12),
                                 Plane(Vector3(-1, 1, 0).normalized(), Math_SQRT12),
                                 Plane(Vector3(-1, -1, 0).normalized(), Math_SQRT12),
                                 Plane(Vector3(0, 0, 1), 1),
                                 Plane(Vector3(0, 0, -1), 1)};
    std::vector<Vector3> points = {Vector3(1, 0, 1),  Vector3(1, 0, -1),  Vector3(-1, 0, 1), Vector3(-1, 0, -1),
                                   Vector3(0, 1, 1),  Vector3(0, 1, -1),  Vector3(0, -1, 1), Vector3(0, -1, -1)};
    std::set<uint32_t> collect(Tree3 &p_tree, uint32_t p_limit = 0x7FFFFFFF, uint32_t p_refused = Tree3::NONE) {
        p_tree.hits.clear();
        p_tree.collect_in_convex(p_tree.roots[1], planes.data(), planes.size(), points.data(), points.size(), p_limit,
                                 [p_refused](uint32_t p_item) { return p_item != p_refused; });
        return std::set<uint32_t>(p_tree.hits.ptr(), p_tree.hits.ptr() + p_tree.hits.size());
    }
};

uint32_t add(Tree3 &p_tree, const AABB &p_box) {
    return p_tree.insert_item(&owner, 0, BVHBoxTraits<AABB>::fold(p_box), 1, 3);
}

// A box beyond the corner at x = 1, outside no single plane: its node alone is rejected by the
// hull's corners; in a leaf with a box inside, it is tested only against the planes the leaf
// straddles, and reported.
TEST(BVHTreeTest, ConvexCullRejectsNodesByPlanesAndHullButItemsByPlanesOnly) {
    Diamond diamond;
    const AABB beyond_corner(Vector3(2, -1.5f, -0.1f), Vector3(0.4f, 3, 0.2f));
    Tree3 alone;
    add(alone, beyond_corner);
    EXPECT_TRUE(diamond.collect(alone).empty());

    Tree3 shared;
    const uint32_t inside = add(shared, AABB(Vector3(-0.1f, -0.1f, -0.1f), Vector3(0.2f, 0.2f, 0.2f)));
    const uint32_t corner = add(shared, beyond_corner);
    add(shared, AABB(Vector3(0.8f, 0.8f, -0.1f), Vector3(0.2f, 0.2f, 0.2f))); // outside x + y = 1
    ASSERT_TRUE(shared.nodes[shared.roots[1]].is_leaf());
    EXPECT_EQ(diamond.collect(shared), (std::set<uint32_t>{inside, corner}));

    // The caller's test still applies, and a leaf is not entered once the limit is reached.
    EXPECT_EQ(diamond.collect(shared, 0x7FFFFFFF, corner), std::set<uint32_t>{inside});
    EXPECT_TRUE(diamond.collect(shared, 0).empty());
}

} // namespace
