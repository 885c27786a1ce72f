#include "servers/physics/broad_phase_sw.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/broad_phase_bvh.h"
#include "servers/physics/broad_phase_octree.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Objects named by their index in the log; never put in a space.
struct Objects {
    std::vector<std::unique_ptr<BodySW>> bodies;
    BodySW *operator[](int p_index) {
        while ((int)bodies.size() <= p_index) {
            bodies.emplace_back(new BodySW);
        }
        return bodies[p_index].get();
    }
    int index_of(const CollisionObjectSW *p_object) const {
        for (size_t i = 0; i < bodies.size(); i++) {
            if (bodies[i].get() == p_object) {
                return (int)i;
            }
        }
        return -1;
    }
};

// Logs pair and unpair reports by the objects' indices; each pair's data is a running number.
struct PairLog {
    Objects *objects = nullptr;
    std::vector<std::string> events;
    intptr_t next_data = 1;
    bool lower_first = false; // name the lower object first, whatever order the report has
    std::string names(CollisionObjectSW *p_a, CollisionObjectSW *p_b) const {
        int a = objects->index_of(p_a);
        int b = objects->index_of(p_b);
        if (lower_first && a > b) {
            std::swap(a, b);
        }
        return std::to_string(a) + "-" + std::to_string(b);
    }
    static void *pair(CollisionObjectSW *p_a, int, CollisionObjectSW *p_b, int, void *p_data, void *p_self) {
        PairLog *log = static_cast<PairLog *>(p_self);
        EXPECT_EQ(p_data, nullptr);
        log->events.push_back("pair " + log->names(p_a, p_b));
        return reinterpret_cast<void *>(log->next_data++);
    }
    static void unpair(CollisionObjectSW *p_a, int, CollisionObjectSW *p_b, int, void *p_data, void *p_self) {
        PairLog *log = static_cast<PairLog *>(p_self);
        log->events.push_back("unpair " + log->names(p_a, p_b) + " data " + std::to_string((intptr_t)p_data));
    }
    std::string take_sorted() {
        std::sort(events.begin(), events.end());
        return take();
    }
    std::string take() {
        std::string all;
        for (const std::string &e : events) {
            all += (all.empty() ? "" : ", ") + e;
        }
        events.clear();
        return all;
    }
};

AABB unit_box_at(float x) {
    return AABB(Vector3(x, 0, 0), Vector3(1, 1, 1));
}

class BroadPhaseFixture {
protected:
    ProjectSettings *settings = memnew(ProjectSettings);
    Objects objects;
    PairLog log;
    std::unique_ptr<BroadPhaseSW, void (*)(BroadPhaseSW *)> made{nullptr, [](BroadPhaseSW *p) { memdelete(p); }};

    void make(BroadPhaseSW::CreateFunction p_create) {
        made.reset(p_create());
        log.objects = &objects;
        made->set_pair_callback(PairLog::pair, &log);
        made->set_unpair_callback(PairLog::unpair, &log);
    }
    // As a collision object registers a shape.
    BroadPhaseSW::ID add(int p_object, const AABB &p_box, bool p_static = false, int p_subindex = 0) {
        const BroadPhaseSW::ID id = made->create(objects[p_object], p_subindex, p_box, p_static);
        made->set_static(id, p_static);
        made->move(id, p_box);
        return id;
    }
    ~BroadPhaseFixture() {
        made.reset();
        memdelete(settings);
    }
};

// Every case here runs on both kinds: the pairs and culls that reach the space must not depend on
// which one a project picks. Events are read after update(), when both have reported.
class BroadPhaseTest : public BroadPhaseFixture, public testing::TestWithParam<BroadPhaseSW::CreateFunction> {
protected:
    BroadPhaseSW &bp() { return *made; }
    void SetUp() override {
        make(GetParam());
        log.lower_first = true; // the octree names the pair's first-inserted entry first
    }
};

INSTANTIATE_TEST_SUITE_P(Kinds, BroadPhaseTest,
                         testing::Values(&BroadPhaseBVH::create_func, &BroadPhaseOctree::create_func),
                         [](const testing::TestParamInfo<BroadPhaseSW::CreateFunction> &p_info) {
                             return std::string(p_info.index == 0 ? "Tree" : "Octree");
                         });

TEST_P(BroadPhaseTest, ReportsPairsAsEntriesMoveTogetherAndApart) {
    const BroadPhaseSW::ID a = add(1, unit_box_at(0));
    const BroadPhaseSW::ID b = add(2, unit_box_at(5));
    bp().update();
    EXPECT_EQ(log.take(), "");

    bp().move(b, unit_box_at(0.5f));
    bp().update();
    EXPECT_EQ(log.take(), "pair 1-2");
    EXPECT_EQ(bp().get_pair_count(), 1);

    bp().move(b, unit_box_at(0.6f)); // still overlapping: nothing new
    bp().update();
    EXPECT_EQ(log.take(), "");

    bp().move(a, unit_box_at(-5));
    bp().update();
    EXPECT_EQ(log.take(), "unpair 1-2 data 1");
    EXPECT_EQ(bp().get_pair_count(), 0);

    // Removing an entry ends its pairs at once.
    bp().move(a, unit_box_at(0.5f));
    bp().update();
    EXPECT_EQ(log.take(), "pair 1-2");
    bp().remove(b);
    EXPECT_EQ(log.take(), "unpair 1-2 data 2");
}

TEST_P(BroadPhaseTest, StaticEntriesPairOnlyWithDynamicOnesAndShapesOfOneObjectNever) {
    add(1, unit_box_at(0), true);
    add(2, unit_box_at(0.5f), true, 3);
    add(3, unit_box_at(0.2f), false, 0);
    add(3, unit_box_at(0.3f), false, 1); // the same object's second shape
    bp().update();
    EXPECT_EQ(bp().get_pair_count(), 4); // 1-3 and 2-3, once per shape of object 3

    CollisionObjectSW *results[8];
    int subindices[8];
    EXPECT_EQ(bp().cull_point(Vector3(0.75f, 0.5f, 0.5f), results, 8, subindices), 4);
    ASSERT_EQ(bp().cull_segment(Vector3(1.45f, 5, 0.5f), Vector3(1.45f, -5, 0.5f), results, 8, subindices), 1);
    EXPECT_EQ(results[0], objects[2]);
    EXPECT_EQ(subindices[0], 3);
    EXPECT_EQ(bp().cull_aabb(AABB(Vector3(10, 10, 10), Vector3(1, 1, 1)), results, 8, subindices), 0);
    EXPECT_EQ(bp().cull_aabb(AABB(Vector3(0, 0, 0), Vector3(2, 1, 1)), results, 1, nullptr), 1); // capacity holds
    EXPECT_EQ(bp().cull_aabb(AABB(Vector3(0, 0, 0), Vector3(2, 1, 1)), results, 0, nullptr), 0);
}

TEST_P(BroadPhaseTest, LayersAndMasksDecidePairsAndARecheckAppliesTheirChange) {
    objects[1]->set_collision_layer(1);
    objects[1]->set_collision_mask(1);
    objects[2]->set_collision_layer(2);
    objects[2]->set_collision_mask(2);
    const BroadPhaseSW::ID a = add(1, unit_box_at(0));
    const BroadPhaseSW::ID b = add(2, unit_box_at(0.5f));
    bp().update();
    EXPECT_EQ(log.take(), ""); // neither sees the other's layer

    // Object 2 now scans layer 1: its recheck makes the pair at once.
    objects[2]->set_collision_mask(3);
    bp().recheck_pairs(b);
    EXPECT_EQ(log.take(), "pair 1-2");
    // A recheck with nothing changed reports nothing.
    bp().recheck_pairs(a);
    EXPECT_EQ(log.take(), "");
    // And back: the recheck ends it.
    objects[2]->set_collision_mask(2);
    bp().recheck_pairs(a);
    bp().update();
    EXPECT_EQ(log.take(), "unpair 1-2 data 1");
}

TEST_P(BroadPhaseTest, BoxesThatAreNotFiniteEndTheirPairsWithoutHarmingTheIndex) {
    const BroadPhaseSW::ID a = add(1, unit_box_at(10));
    add(2, unit_box_at(10.5f));
    bp().update();
    EXPECT_EQ(log.take(), "pair 1-2");
    bp().move(a, AABB(Vector3(NAN, 0, 0), Vector3(1, 1, 1)));
    bp().update();
    EXPECT_EQ(log.take(), "unpair 1-2 data 1");
    bp().move(a, AABB(Vector3(0, 0, 0), Vector3(INFINITY, 1, 1)));
    bp().update();
    CollisionObjectSW *results[4];
    EXPECT_EQ(bp().cull_point(Vector3(10.75f, 0.5f, 0.5f), results, 4), 1);
    EXPECT_EQ(bp().cull_point(Vector3(NAN, 0.5f, 0.5f), results, 4), 0);
    EXPECT_EQ(bp().cull_segment(Vector3(0, 0, 0), Vector3(INFINITY, 0, 0), results, 4), 0);
    // Back to a sound box: paired again.
    bp().move(a, unit_box_at(10.2f));
    bp().update();
    EXPECT_EQ(log.take(), "pair 1-2");
}

TEST_P(BroadPhaseTest, PairsEndOnceWhenBothMoveApartAndRemovalEndsOnlyItsOwn) {
    const BroadPhaseSW::ID a = add(1, unit_box_at(0));
    const BroadPhaseSW::ID b = add(2, unit_box_at(0.5f));
    const BroadPhaseSW::ID c = add(3, unit_box_at(0.7f));
    bp().update();
    EXPECT_EQ(bp().get_pair_count(), 3);

    // a and b both move, away from each other and from c: each of their pairs ends exactly once.
    log.take();
    bp().move(a, unit_box_at(-10));
    bp().move(b, unit_box_at(10));
    bp().update();
    EXPECT_EQ(log.events.size(), 3u);
    EXPECT_EQ(bp().get_pair_count(), 0);

    // Back together; removing c ends its two pairs (each with its own data) and leaves a-b.
    bp().move(a, unit_box_at(0));
    bp().move(b, unit_box_at(0.5f));
    bp().update();
    EXPECT_EQ(bp().get_pair_count(), 3);
    log.take();
    bp().remove(c);
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0].rfind("unpair", 0), 0u);
    EXPECT_EQ(log.events[1].rfind("unpair", 0), 0u);
    EXPECT_NE(log.events[0].substr(log.events[0].find("data")), log.events[1].substr(log.events[1].find("data")));
    EXPECT_EQ(bp().get_pair_count(), 1);
    log.take();
    bp().move(b, unit_box_at(5));
    bp().update();
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].rfind("unpair 1-2", 0), 0u);
}

TEST_P(BroadPhaseTest, ManyMovingBoxesPairExactlyWithTheirNeighbours) {
    std::vector<BroadPhaseSW::ID> ids;
    for (int i = 0; i < 50; i++) {
        ids.push_back(add(i + 1, unit_box_at(i * 3.0f)));
    }
    bp().update();
    EXPECT_EQ(bp().get_pair_count(), 0);
    // Each box slides toward the next, far from the first root: 0.5 apart, more than two margins.
    for (int i = 0; i < 50; i++) {
        bp().move(ids[i], AABB(Vector3(i * 1.5f + 1000.0f, 0, 0), Vector3(1, 1, 1)));
    }
    bp().update();
    EXPECT_EQ(bp().get_pair_count(), 0);
    for (int i = 0; i < 50; i++) {
        bp().move(ids[i], AABB(Vector3(i * 0.75f + 1000.0f, 0, 0), Vector3(1, 1, 1)));
    }
    bp().update();
    EXPECT_EQ(bp().get_pair_count(), 49);
}

} // namespace

namespace {

// The BVH's own bookkeeping: ids, margins, when pairs are found.
class BroadPhaseBVHTest : public BroadPhaseFixture, public testing::Test {
protected:
    BroadPhaseBVH &bp() { return *static_cast<BroadPhaseBVH *>(made.get()); }
    void SetUp() override { make(BroadPhaseBVH::create_func); }
};

TEST_F(BroadPhaseBVHTest, IdsAreIndicesPlusOneAndAreHandedOutAgain) {
    EXPECT_EQ(bp().create(objects[1], 0, unit_box_at(0), false), 1u);
    EXPECT_EQ(bp().create(objects[2], 0, unit_box_at(5), false), 2u);
    bp().remove(1);
    EXPECT_EQ(bp().get_object(1), nullptr);
    EXPECT_EQ(bp().create(objects[3], 4, unit_box_at(9), true), 1u);
    EXPECT_EQ(bp().get_object(1), objects[3]);
    EXPECT_EQ(bp().get_subindex(1), 4);
    EXPECT_TRUE(bp().is_static(1));
    EXPECT_FALSE(bp().is_static(2));
    ReportCounter reports;
    bp().remove(5); // never made: refused
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(BroadPhaseBVHTest, CreateFindsPairsAtOnceAndMovesWaitForTheUpdate) {
    add(2, unit_box_at(0));
    // A dynamic entry whose exact box only touches the other's stored box pairs during create,
    // and object A of the report is the lower id's.
    bp().create(objects[1], 0, AABB(Vector3(1.1f, 0, 0), Vector3(1, 1, 1)), false);
    EXPECT_EQ(log.take(), "pair 2-1");

    const BroadPhaseSW::ID c = bp().create(objects[3], 0, unit_box_at(20), false);
    bp().move(c, unit_box_at(20)); // stored with its margin now
    bp().update();
    log.take();
    // Inside the stored box, not shrinking it: no work at the next update.
    bp().move(c, unit_box_at(20.05f));
    bp().update();
    EXPECT_EQ(log.take(), "");
    bp().move(c, unit_box_at(0.5f));
    EXPECT_EQ(log.take(), ""); // moves only queue
    bp().update();
    EXPECT_EQ(log.take_sorted(), "pair 1-3, pair 2-3");
    bp().move(c, unit_box_at(20));
    EXPECT_EQ(log.take(), "");
    bp().update();
    EXPECT_EQ(log.events.size(), 2u);
}

TEST_F(BroadPhaseBVHTest, MovedEntriesKeepAMarginThatCrowdedOnesLose) {
    const BroadPhaseSW::ID a = add(1, unit_box_at(0));
    bp().update();
    CollisionObjectSW *found[16];
    // 0 pairs: the full margin of 0.1 around the box.
    EXPECT_EQ(bp().cull_point(Vector3(1.09f, 0.5f, 0.5f), found, 16), 1);
    EXPECT_EQ(bp().cull_point(Vector3(1.11f, 0.5f, 0.5f), found, 16), 0);
    // 9 static neighbours inside it: the next move stores it without margin.
    for (int i = 0; i < 9; i++) {
        add(10 + i, AABB(Vector3(0.1f * i, 0.2f, 0.2f), Vector3(0.05f, 0.05f, 0.05f)), true);
    }
    bp().update();
    EXPECT_EQ(bp().get_pair_count(), 9);
    bp().move(a, AABB(Vector3(-0.5f, 0, 0), Vector3(1.5f, 1, 1)));
    EXPECT_EQ(bp().cull_point(Vector3(1.01f, 0.5f, 0.5f), found, 16), 0);
    EXPECT_EQ(bp().cull_point(Vector3(0.99f, 0.5f, 0.5f), found, 16), 1);
}

TEST_F(BroadPhaseBVHTest, UpdateKeepsPairsWhoseLayersChangedUntilARecheck) {
    const BroadPhaseSW::ID a = add(1, unit_box_at(0));
    add(2, unit_box_at(0.5f));
    bp().update();
    EXPECT_EQ(log.take(), "pair 1-2");
    objects[1]->set_collision_layer(4);
    objects[1]->set_collision_mask(4);
    bp().move(a, unit_box_at(0.3f));
    bp().update();
    EXPECT_EQ(log.take(), "");
    bp().recheck_pairs(a);
    EXPECT_EQ(log.take(), "unpair 1-2 data 1");
}

TEST_F(BroadPhaseBVHTest, UpdateOnAnEmptyBroadPhaseDoesNothing) {
    bp().update();
    EXPECT_EQ(bp().get_pair_count(), 0);
    CollisionObjectSW *found[1];
    EXPECT_EQ(bp().cull_aabb(AABB(Vector3(-1e6f, -1e6f, -1e6f), Vector3(2e6f, 2e6f, 2e6f)), found, 1), 0);
}

TEST_F(BroadPhaseBVHTest, TheMarginSettingSetsTheShrinkThresholdAndANegativeOneIsIgnored) {
    const struct {
        double setting;
        float margin;
        float shrink;
    } cases[] = {
            {-1.0, 0.1f, 0.66f},
            {0.5, 0.5f, 3.3f},
            {0.0, 0.0f, 0.0f},
    };
    for (const auto &c : cases) {
        settings->set_setting("physics/3d/vexel_physics/bvh_collision_margin", c.setting);
        BroadPhaseBVH made_now;
        EXPECT_FLOAT_EQ(made_now.get_pairing_margin(), c.margin) << c.setting;
        EXPECT_FLOAT_EQ(made_now.get_shrink_threshold(), c.shrink) << c.setting;
    }
}

TEST_F(BroadPhaseBVHTest, AWallAddedInOrderStaysShallowAndKeepsItsPairsThroughUpdates) {
    for (int y = 0; y < 100; y++) {
        for (int x = 0; x < 100; x++) {
            bp().create(objects[1], 0, AABB(Vector3(x * 2.0f, y * 2.0f, 0), Vector3(1, 1, 1)), true);
        }
    }
    // 10,000 boxes in leaves of 32 to 128: balanced, a few levels; one level per leaf otherwise.
    EXPECT_LE(bp().get_tree_height(0), 16);

    // A moving box swept along the wall's bottom row meets each box in turn; every update also
    // refits and reinserts, and the pairs stay exact.
    const BroadPhaseSW::ID mover = add(2, AABB(Vector3(-10, 0, 0), Vector3(1, 1, 1)));
    for (int x = 0; x < 100; x++) {
        bp().move(mover, AABB(Vector3(x * 2.0f + 0.25f, 0.25f, 0.25f), Vector3(0.5f, 0.5f, 0.5f)));
        bp().update();
        ASSERT_EQ(bp().get_pair_count(), 1) << x;
    }
    CollisionObjectSW *results[4];
    EXPECT_EQ(bp().cull_point(Vector3(99 * 2.0f + 0.5f, 99 * 2.0f + 0.5f, 0.5f), results, 4, nullptr), 1);
}

// With "rendering/threads/thread_safe_bvh" on, a cull from another thread made while a create is
// inside its pair callback reports the contention and waits; the callback may cull itself.
TEST_F(BroadPhaseBVHTest, ThreadSafeSettingMakesOtherThreadsWaitAndLetsCallbacksCallBackIn) {
    settings->set_setting("rendering/threads/thread_safe_bvh", true);
    make(BroadPhaseBVH::create_func);
    struct Contention {
        BroadPhaseSW *bp = nullptr;
        ReportCounter reports{ReportCounter::ALL_THREADS};
        std::thread other;
        std::atomic<bool> callback_done{false};
        std::atomic<bool> other_waited{false};
        int inner_hits = -1;
    } c;
    c.bp = made.get();
    made->set_pair_callback(
            [](CollisionObjectSW *, int, CollisionObjectSW *, int, void *, void *p_c) -> void * {
                Contention *c = static_cast<Contention *>(p_c);
                CollisionObjectSW *found[4];
                c->inner_hits = c->bp->cull_aabb(unit_box_at(0), found, 4);
                c->other = std::thread([c] {
                    CollisionObjectSW *f[4];
                    c->bp->cull_aabb(unit_box_at(0), f, 4);
                    c->other_waited = c->callback_done.load();
                });
                for (int i = 0; i < 5000 && c->reports.count() == 0; i++) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                c->callback_done = true;
                return nullptr;
            },
            &c);
    made->create(objects[1], 0, unit_box_at(0), false);
    made->create(objects[2], 0, unit_box_at(0.5f), false);
    ASSERT_TRUE(c.other.joinable());
    c.other.join();
    EXPECT_EQ(c.inner_hits, 2);
    EXPECT_TRUE(c.other_waited);
    ASSERT_EQ(c.reports.count(), 1);
    EXPECT_EQ(c.reports.last().function, "BVHLockedFunction");
    EXPECT_EQ(c.reports.last().error, "Info : multithread BVH access detected (benign)");
    EXPECT_EQ(c.reports.last().type, ERR_HANDLER_WARNING);
}

} // namespace

namespace {

class BroadPhaseOctreeTest : public BroadPhaseFixture, public testing::Test {
protected:
    BroadPhaseSW &bp() { return *made; }
    void SetUp() override { make(BroadPhaseOctree::create_func); }
};

TEST_F(BroadPhaseOctreeTest, ANewEntryIsStaticAndOutsideTheTreeUntilMoved) {
    add(1, unit_box_at(0));
    const BroadPhaseSW::ID b = bp().create(objects[2], 0, unit_box_at(0), false);
    CollisionObjectSW *found[4];
    EXPECT_TRUE(bp().is_static(b));
    EXPECT_EQ(bp().cull_point(Vector3(0.5f, 0.5f, 0.5f), found, 4), 1);
    EXPECT_EQ(log.take(), "");
    bp().set_static(b, false);
    bp().move(b, unit_box_at(0.5f));
    EXPECT_EQ(log.take(), "pair 2-1"); // reported inside the move
    EXPECT_EQ(bp().cull_point(Vector3(0.75f, 0.5f, 0.5f), found, 4), 2);
}

TEST_F(BroadPhaseOctreeTest, TurningStaticEndsItsPairsAndRemakesOnlyThoseWithDynamicEntries) {
    const BroadPhaseSW::ID a = add(1, unit_box_at(0));
    add(2, unit_box_at(0.5f));        // dynamic
    add(3, unit_box_at(-0.8f), true); // static, apart from 2
    EXPECT_EQ(log.take(), "pair 2-1, pair 3-1");
    bp().set_static(a, true);
    EXPECT_EQ(log.take(), "unpair 1-2 data 1, unpair 1-3 data 2, pair 1-2");
    EXPECT_TRUE(bp().is_static(a));
}

TEST_F(BroadPhaseOctreeTest, RemovedIdsAreNeverReusedAndTheirLookupsFail) {
    const BroadPhaseSW::ID a = add(1, unit_box_at(0));
    bp().remove(a);
    ReportCounter reports;
    EXPECT_EQ(bp().get_object(a), nullptr);
    EXPECT_TRUE(bp().is_static(a));
    EXPECT_EQ(bp().get_subindex(a), -1);
    EXPECT_EQ(reports.count(), 4); // get_object reports the lookup and its own condition
    EXPECT_EQ(reports.error(1), "Condition \"!it\" is true. Returned: nullptr");
    EXPECT_GT(add(2, unit_box_at(0)), a);
}

} // namespace
