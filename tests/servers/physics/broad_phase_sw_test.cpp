#include "servers/physics/broad_phase_sw.h"

#include <memory>

#include "servers/physics/broad_phase_bvh.h"
#include "servers/physics/broad_phase_octree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Logs pair and unpair reports by the fake owners' indices.
struct PairLog {
    std::vector<std::string> events;
    int next_data = 1;
    static void *pair(CollisionObjectSW *p_a, int, CollisionObjectSW *p_b, int, void *p_self) {
        PairLog *log = static_cast<PairLog *>(p_self);
        log->events.push_back("pair " + std::to_string((intptr_t)p_a) + "-" + std::to_string((intptr_t)p_b));
        return reinterpret_cast<void *>((intptr_t)log->next_data++);
    }
    static void unpair(CollisionObjectSW *p_a, int, CollisionObjectSW *p_b, int, void *p_data, void *p_self) {
        PairLog *log = static_cast<PairLog *>(p_self);
        log->events.push_back("unpair " + std::to_string((intptr_t)p_a) + "-" + std::to_string((intptr_t)p_b) +
                              " data " + std::to_string((intptr_t)p_data));
    }
};

CollisionObjectSW *owner(intptr_t p_index) {
    return reinterpret_cast<CollisionObjectSW *>(p_index);
}

AABB unit_box_at(float x) {
    return AABB(Vector3(x, 0, 0), Vector3(1, 1, 1));
}

// Every case runs over both indexes: the pairs and culls must not depend on which one is used.
class BroadPhaseTest : public testing::TestWithParam<BroadPhaseSW::CreateFunction> {
protected:
    std::unique_ptr<BroadPhaseSW, void (*)(BroadPhaseSW *)> made{GetParam()(),
                                                                 [](BroadPhaseSW *p) { memdelete(p); }};
    BroadPhaseSW &bp = *made;
};

INSTANTIATE_TEST_SUITE_P(Indexes, BroadPhaseTest,
                         testing::Values(&BroadPhaseBVH::create_func, &BroadPhaseOctree::create_func));

TEST_P(BroadPhaseTest, ReportsPairsAsElementsMoveTogetherAndApart) {
    PairLog log;
    bp.set_pair_callback(PairLog::pair, &log);
    bp.set_unpair_callback(PairLog::unpair, &log);
    const BroadPhaseSW::ID a = bp.create(owner(1), 0, unit_box_at(0));
    const BroadPhaseSW::ID b = bp.create(owner(2), 0, unit_box_at(5));
    bp.update();
    EXPECT_TRUE(log.events.empty());

    bp.move(b, unit_box_at(0.5f));
    bp.update();
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0], "pair 1-2");
    EXPECT_EQ(bp.get_pair_count(), 1);

    bp.move(b, unit_box_at(0.6f)); // still overlapping: nothing new
    bp.update();
    EXPECT_EQ(log.events.size(), 1u);

    bp.move(a, unit_box_at(-5));
    bp.update();
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[1], "unpair 1-2 data 1");
    EXPECT_EQ(bp.get_pair_count(), 0);

    // Removing an element ends its pairs first.
    bp.move(a, unit_box_at(0.5f));
    bp.update();
    bp.remove(b);
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(log.events[3], "unpair 1-2 data 2");
}

TEST_P(BroadPhaseTest, StaticElementsDoNotPairWithEachOtherAndCullsFindBoxes) {
    PairLog log;
    bp.set_pair_callback(PairLog::pair, &log);
    bp.set_unpair_callback(PairLog::unpair, &log);
    bp.create(owner(1), 0, unit_box_at(0), true);
    bp.create(owner(2), 3, unit_box_at(0.5f), true);
    bp.update();
    EXPECT_TRUE(log.events.empty());

    CollisionObjectSW *results[4];
    int subindices[4];
    EXPECT_EQ(bp.cull_point(Vector3(0.75f, 0.5f, 0.5f), results, 4, subindices), 2);
    ASSERT_EQ(bp.cull_segment(Vector3(1.4f, 5, 0.5f), Vector3(1.4f, -5, 0.5f), results, 4, subindices), 1);
    EXPECT_EQ(results[0], owner(2));
    EXPECT_EQ(subindices[0], 3);
    EXPECT_EQ(bp.cull_aabb(AABB(Vector3(10, 10, 10), Vector3(1, 1, 1)), results, 4, subindices), 0);
    EXPECT_EQ(bp.cull_point(Vector3(0.75f, 0.5f, 0.5f), results, 1, subindices), 1); // capacity holds
}

TEST_P(BroadPhaseTest, BoxesThatAreNotFiniteAreRefusedAndEndTheirPairs) {
    PairLog log;
    bp.set_pair_callback(PairLog::pair, &log);
    bp.set_unpair_callback(PairLog::unpair, &log);
    const BroadPhaseSW::ID a = bp.create(owner(1), 0, unit_box_at(0));
    bp.create(owner(2), 0, unit_box_at(0.5f));
    bp.update();
    ASSERT_EQ(log.events.size(), 1u);
    bp.move(a, AABB(Vector3(NAN, 0, 0), Vector3(1, 1, 1)));
    bp.update();
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[1], "unpair 1-2 data 1");
    bp.move(a, AABB(Vector3(0, 0, 0), Vector3(INFINITY, 1, 1)));
    bp.update();
    CollisionObjectSW *results[4];
    int subindices[4];
    EXPECT_EQ(bp.cull_point(Vector3(0.75f, 0.5f, 0.5f), results, 4, subindices), 1);
    // Ids keep growing past 32 bits' worth without meeting a live one: each is new.
    const BroadPhaseSW::ID c = bp.create(owner(3), 0, unit_box_at(9));
    EXPECT_GT(c, a);
}

TEST_P(BroadPhaseTest, PairsEndOnceWhenBothMoveApartAndRemovalEndsOnlyItsOwn) {
    PairLog log;
    bp.set_pair_callback(PairLog::pair, &log);
    bp.set_unpair_callback(PairLog::unpair, &log);
    const BroadPhaseSW::ID a = bp.create(owner(1), 0, unit_box_at(0));
    const BroadPhaseSW::ID b = bp.create(owner(2), 0, unit_box_at(0.5f));
    const BroadPhaseSW::ID c = bp.create(owner(3), 0, unit_box_at(0.7f));
    bp.update();
    EXPECT_EQ(bp.get_pair_count(), 3);

    // a and b both move, away from each other and from c: each of their pairs ends exactly once.
    bp.move(a, unit_box_at(-10));
    bp.move(b, unit_box_at(10));
    log.events.clear();
    bp.update();
    EXPECT_EQ(log.events.size(), 3u);
    EXPECT_EQ(bp.get_pair_count(), 0);

    // Back together; removing c ends its two pairs and leaves a-b.
    bp.move(a, unit_box_at(0));
    bp.move(b, unit_box_at(0.5f));
    bp.update();
    EXPECT_EQ(bp.get_pair_count(), 3);
    log.events.clear();
    bp.remove(c);
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0].rfind("unpair", 0), 0u);
    EXPECT_EQ(log.events[1].rfind("unpair", 0), 0u);
    EXPECT_EQ(bp.get_pair_count(), 1);
    bp.move(b, unit_box_at(5));
    log.events.clear();
    bp.update();
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].rfind("unpair 1-2", 0), 0u);
}

TEST_P(BroadPhaseTest, ManyMovingBoxesPairExactlyWithTheirNeighbours) {
    PairLog log;
    bp.set_pair_callback(PairLog::pair, &log);
    bp.set_unpair_callback(PairLog::unpair, &log);
    std::vector<BroadPhaseSW::ID> ids;
    for (int i = 0; i < 50; i++) {
        ids.push_back(bp.create(owner(i + 1), 0, unit_box_at(i * 3.0f)));
    }
    bp.update();
    EXPECT_EQ(bp.get_pair_count(), 0);
    // Each box slides halfway toward the next: 49 neighbouring pairs, far from the first root.
    for (int i = 0; i < 50; i++) {
        bp.move(ids[i], AABB(Vector3(i * 1.5f + 1000.0f, 0, 0), Vector3(1, 1, 1)));
    }
    bp.update();
    EXPECT_EQ(bp.get_pair_count(), 0); // 1.5 apart, boxes of 1: still no overlap
    for (int i = 0; i < 50; i++) {
        bp.move(ids[i], AABB(Vector3(i * 0.75f + 1000.0f, 0, 0), Vector3(1, 1, 1)));
    }
    bp.update();
    EXPECT_EQ(bp.get_pair_count(), 49);
}

} // namespace

namespace {

TEST(BroadPhaseBVHTest, AWallAddedInOrderStaysShallowAndKeepsItsPairsThroughUpdates) {
    BroadPhaseBVH bp;
    PairLog log;
    bp.set_pair_callback(PairLog::pair, &log);
    bp.set_unpair_callback(PairLog::unpair, &log);
    for (int y = 0; y < 100; y++) {
        for (int x = 0; x < 100; x++) {
            bp.create(owner(1), 0, AABB(Vector3(x * 2.0f, y * 2.0f, 0), Vector3(1, 1, 1)), true);
        }
    }
    // 10,000 boxes in leaves of 32 to 128: balanced, a few levels; one level per leaf otherwise.
    EXPECT_LE(bp.get_tree_height(0), 16);

    // A moving box swept along the wall's bottom row meets each box in turn; every update also
    // refits and reinserts, and the pairs stay exact.
    const BroadPhaseSW::ID mover = bp.create(owner(2), 0, AABB(Vector3(-10, 0, 0), Vector3(1, 1, 1)));
    for (int x = 0; x < 100; x++) {
        bp.move(mover, AABB(Vector3(x * 2.0f + 0.25f, 0.25f, 0.25f), Vector3(0.5f, 0.5f, 0.5f)));
        bp.update();
        ASSERT_EQ(bp.get_pair_count(), 1) << x;
    }
    CollisionObjectSW *results[4];
    EXPECT_EQ(bp.cull_point(Vector3(99 * 2.0f + 0.5f, 99 * 2.0f + 0.5f, 0.5f), results, 4, nullptr), 1);
}

} // namespace
