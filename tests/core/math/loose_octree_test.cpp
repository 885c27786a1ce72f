/*
 * Checks a loose octree through its public calls: boxes go in with create, change with move, leave
 * with erase, and are found with cull_convex. Each test builds its own trees, so no state passes
 * between tests. The id from create is the handle for the later calls, while a query writes Tag
 * pointers into a caller's array and returns how many it wrote. Root box, octant count and depth
 * are checked too, because query results alone would not show how the tree is laid out.
 */
#include "core/math/loose_octree.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/test_utils/report_counter.h"

namespace {

// The payload: results are compared by address, and n is not read.
struct Tag {
    int n = 0;
};

// The box from p_min to p_max as six planes (a point is outside when normal . p > d).
Vector<Plane> box_volume(const Vector3 &p_min, const Vector3 &p_max) {
    Vector<Plane> planes;
    planes.push_back(Plane(Vector3(1, 0, 0), p_max.x));
    // For the lower faces both normal and distance are negated, so that "outside" means below the
    // minimum. With p_min.x = -5 the distance is 5, and x = -6 gives 6 > 5, which is outside.
    planes.push_back(Plane(Vector3(-1, 0, 0), -p_min.x));
    planes.push_back(Plane(Vector3(0, 1, 0), p_max.y));
    planes.push_back(Plane(Vector3(0, -1, 0), -p_min.y));
    planes.push_back(Plane(Vector3(0, 0, 1), p_max.z));
    planes.push_back(Plane(Vector3(0, 0, -1), -p_min.z));
    return planes;
}

TEST(LooseOctreeTest, FirstElementSpansTheEightChildrenOfAUnitRoot) {
    LooseOctree<Tag> octree;
    Tag tag;
    // The box starts at (0.5, 0.5, 0.5), the exact centre of the unit root, so it touches all
    // eight halves although its volume lies in one.
    const uint32_t id = octree.create(&tag, AABB(Vector3(0.5, 0.5, 0.5), Vector3(0.2, 0.2, 0.2)));
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(octree.get_root_aabb(), AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    EXPECT_EQ(octree.get_octant_count(id), 8);
    EXPECT_TRUE(octree.is_common_parent_root(id));
    // Listed eight times, returned once.
    Tag *result[4];
    EXPECT_EQ(octree.cull_convex(box_volume(Vector3(-5, -5, -5), Vector3(5, 5, 5)), result, 4), 1);
    EXPECT_EQ(result[0], &tag);
    octree.erase(id);
    EXPECT_FALSE(octree.has_root());
}

TEST(LooseOctreeTest, TheRootGrowsTowardTheNegativeAndThePositiveSideInTurn) {
    struct Case {
        AABB box;
        AABB root;
    };
    // The unit root doubles first toward the negative side, then toward the positive: 0..1, -1..1,
    // -1..3, -5..3, -5..11. A box that only reaches the root's upper face does not count as
    // enclosed. That is why 0..1 needs the root -1..3, and 2..3 goes past -1..3 to -5..11.
    const Case cases[] = {
            {AABB(Vector3(1.5, 0.2, 0.2), Vector3(0.2, 0.2, 0.2)), AABB(Vector3(-1, -1, -1), Vector3(4, 4, 4))},
            {AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), AABB(Vector3(-1, -1, -1), Vector3(4, 4, 4))},
            {AABB(Vector3(2, 0, 0), Vector3(1, 1, 1)), AABB(Vector3(-5, -5, -5), Vector3(16, 16, 16))},
    };
    for (const Case &c : cases) {
        LooseOctree<Tag> octree;
        Tag tag;
        octree.create(&tag, c.box);
        EXPECT_EQ(octree.get_root_aabb(), c.root);
    }
    // With a root present, growth doubles it the same way.
    LooseOctree<Tag> octree;
    Tag a, b;
    octree.create(&a, AABB(Vector3(0.5, 0.5, 0.5), Vector3(0.2, 0.2, 0.2)));
    octree.create(&b, AABB(Vector3(1.5, 0.2, 0.2), Vector3(0.2, 0.2, 0.2)));
    EXPECT_EQ(octree.get_root_aabb(), AABB(Vector3(-1, -1, -1), Vector3(4, 4, 4)));
}

TEST(LooseOctreeTest, BoxesWithoutASurfaceStayOutOfTheTree) {
    LooseOctree<Tag> octree;
    Tag tag;
    Tag *result[4];
    const Vector<Plane> all = box_volume(Vector3(-50, -50, -50), Vector3(50, 50, 50));
    // A box of zero size still gets an id, which the later moves use to bring it into the tree and
    // out again.
    const uint32_t id = octree.create(&tag, AABB(Vector3(3, 3, 3), Vector3()));
    EXPECT_FALSE(octree.has_root());
    EXPECT_EQ(octree.cull_convex(all, result, 4), 0);
    octree.move(id, AABB(Vector3(3, 3, 3), Vector3(1, 0, 0))); // flat: it has a surface
    EXPECT_EQ(octree.cull_convex(all, result, 4), 1);
    octree.move(id, AABB(Vector3(30, 3, 3), Vector3(1, 1, 1))); // out of its octants: re-inserted
    EXPECT_EQ(octree.cull_convex(all, result, 4), 1);
    EXPECT_EQ(octree.cull_convex(box_volume(Vector3(-5, -5, -5), Vector3(5, 5, 5)), result, 4), 0);
    // Shrinking to zero size takes the element out of its octants, and as it was the last one the
    // root goes too.
    octree.move(id, AABB(Vector3(30, 3, 3), Vector3()));
    EXPECT_EQ(octree.cull_convex(all, result, 4), 0);
    EXPECT_FALSE(octree.has_root());
}

TEST(LooseOctreeTest, NonFiniteBoxesAreReportedAndTheCallReturns) {
    LooseOctree<Tag> octree;
    Tag a, b;
    ReportCounter reports;
    // No finite root encloses a NaN position, so growth ends only at the size limit named in the
    // report.
    octree.create(&a, AABB(Vector3(NAN, 0, 0), Vector3(1, 1, 1)));
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"base.size.x > 1e15\" is true.");
    octree.create(&b, AABB(Vector3(0, 0, 0), Vector3(INFINITY, 1, 1)));
    EXPECT_EQ(reports.count(), 2);
    // An unknown id is reported once by each call, which brings the count from 2 to 4.
    octree.move(77, AABB());
    octree.erase(77);
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(3), "Condition \"!E\" is true.");
}

TEST(LooseOctreeTest, AFarBoxStaysInAnOctantItsCoordinatesCanStillSplit) {
    // A notifier's box around (2.5, 1e12, 1e12): there, neighbouring floats lie 65536 apart, so
    // the halves of an octant under 131072 units would all be the same box, and all hold it.
    LooseOctree<Tag> octree;
    Tag far, near;
    // At 1e12 the subtraction of 1 is lost when the value is stored as a float, so y and z start
    // at the float nearest 1e12.
    const uint32_t far_id = octree.create(&far, AABB(Vector3(1.5, 1e12 - 1, 1e12 - 1), Vector3(2, 2, 2)));
    const uint32_t near_id = octree.create(&near, AABB(Vector3(0.5, 0.5, 0.5), Vector3(1, 1, 1)));
    EXPECT_LE(octree.get_octant_count(far_id), 8);
    // Each level halves the octant, so the depth is the difference of the exponents: 42 - 16 = 26.
    EXPECT_EQ(octree.get_element_depth(far_id), 26); // a root of 2^42 units, an octant of 2^16
    Tag *result[4];
    EXPECT_EQ(octree.cull_convex(box_volume(Vector3(-1e13, -1e13, -1e13), Vector3(1e13, 1e13, 1e13)), result, 4), 2);
    EXPECT_EQ(octree.cull_convex(box_volume(Vector3(-5, -5, -5), Vector3(5, 5, 5)), result, 4), 1);
    EXPECT_EQ(result[0], &near);
    // The root already reaches about 2.9e12 on its positive side, so this move stays inside it.
    // Floats near 2e12 lie 131072 apart, twice as far as before.
    octree.move(far_id, AABB(Vector3(1.5, 2e12, 1e12), Vector3(2, 2, 2)));
    EXPECT_LE(octree.get_octant_count(far_id), 8);
    octree.erase(far_id);
    octree.erase(near_id);
    EXPECT_FALSE(octree.has_root());
}

TEST(LooseOctreeTest, ATinyBoxIsListedNoDeeperThanTheDepthLimit) {
    // At the origin every half stays apart down to the smallest floats: only the limit stops it.
    LooseOctree<Tag> octree;
    Tag tag;
    // The box has a surface, however small, so it is inserted. It starts in the root's lower
    // corner and touches one child at each level, hence the single octant below.
    const uint32_t id = octree.create(&tag, AABB(Vector3(), Vector3(1e-30f, 1e-30f, 1e-30f)));
    EXPECT_EQ(octree.get_element_depth(id), LooseOctree<Tag>::MAX_DEPTH);
    EXPECT_EQ(octree.get_octant_count(id), 1);
    Tag *result[4];
    EXPECT_EQ(octree.cull_convex(box_volume(Vector3(-1, -1, -1), Vector3(1, 1, 1)), result, 4), 1);
}

TEST(LooseOctreeTest, AFullResultStopsTheQuery) {
    LooseOctree<Tag> octree;
    Tag tags[10];
    for (int i = 0; i < 10; i++) {
        // The boxes cover 0..1, 3..4, 6..7 and so on along x, with gaps of 2 between them.
        octree.create(&tags[i], AABB(Vector3(i * 3, 0, 0), Vector3(1, 1, 1)));
    }
    Tag *result[4];
    const Vector<Plane> all = box_volume(Vector3(-100, -100, -100), Vector3(100, 100, 100));
    EXPECT_EQ(octree.cull_convex(all, result, 4), 4);
    Tag *everything[16];
    EXPECT_EQ(octree.cull_convex(all, everything, 16), 10);
    // The range 2.5..4.5 on x meets only the box 3..4, as its neighbours end at 1 and start at 6.
    EXPECT_EQ(octree.cull_convex(box_volume(Vector3(2.5, -1, -1), Vector3(4.5, 2, 2)), everything, 16), 1);
    EXPECT_EQ(everything[0], &tags[1]);
    for (int i = 0; i < 10; i++) {
        // Ids count up from 1 in the order of creation, so element i has id i + 1.
        octree.erase(i + 1);
    }
    EXPECT_FALSE(octree.has_root());
}

} // namespace
