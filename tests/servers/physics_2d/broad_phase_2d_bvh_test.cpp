/*
 * Checks the 2D broad phase through its public calls: elements are created, moved and removed, and
 * the tests watch which pairs it reports and what its culls and segment visits find. The fixture
 * registers PairLog, whose two callbacks keep a set of live pairs and count beginnings and ends.
 * Settings are written before the broad phase is built, and tests that need others delete it and
 * build a new one. Later tests compare its pairs with a brute-force check over random moves and
 * query it from a second thread during a callback.
 */
#include "servers/physics_2d/broad_phase_2d_bvh.h"

#include <vector>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <utility>

#include "core/config/project_settings.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Records the pairs the broad phase reports, by (object, subindex) of each side.
struct PairLog {
    // Keyed by the two object pointers in the order the callback receives them. An unpair that
    // named them the other way round would leave its entry here.
    std::set<std::pair<const void *, const void *>> live;
    int made = 0;
    int ended = 0;
    static void *pair(CollisionObject2DSW *p_a, int, CollisionObject2DSW *p_b, int, void *, void *p_self) {
        PairLog *log = static_cast<PairLog *>(p_self);
        log->live.insert({p_a, p_b});
        log->made++;
        return log; // any non-null datum
    }
    static void unpair(CollisionObject2DSW *p_a, int, CollisionObject2DSW *p_b, int, void *p_data, void *p_self) {
        PairLog *log = static_cast<PairLog *>(p_self);
        // The datum returned by pair must come back at the end of that pair. Since pair returns
        // the log itself, a lost or mixed-up datum shows here.
        EXPECT_EQ(p_data, log);
        log->live.erase({p_a, p_b});
        log->ended++;
    }
};

class BroadPhase2DBVHTest : public testing::Test {
protected:
    ProjectSettings *settings = nullptr;
    BroadPhase2DBVH *bp = nullptr;
    PairLog log;
    Body2DSW a, b, c; // objects for the elements; never put in a space

    void SetUp() override {
        settings = memnew(ProjectSettings);
        // Written before the constructor below runs. With margin 0 the pair counts the tests
        // expect follow from the boxes as written.
        GLOBAL_DEF("physics/2d/bvh_collision_margin", 0.0);
        bp = memnew(BroadPhase2DBVH);
        bp->set_pair_callback(PairLog::pair, &log);
        bp->set_unpair_callback(PairLog::unpair, &log);
    }
    void TearDown() override {
        // Reverse order of SetUp. The log and the bodies are members, so they still exist if
        // deleting the broad phase calls back.
        memdelete(bp);
        memdelete(settings);
    }
};

TEST_F(BroadPhase2DBVHTest, OverlappingBoxesPairAndPartWhenMoved) {
    const BroadPhase2DSW::ID ia = bp->create(&a, 0, Rect2(0, 0, 2, 2), false);
    const BroadPhase2DSW::ID ib = bp->create(&b, 0, Rect2(1, 1, 2, 2), false);
    EXPECT_EQ(log.made, 1); // reported as the second one is made
    EXPECT_EQ(bp->get_pair_count(), 1);

    bp->move(ib, Rect2(10, 10, 2, 2));
    // Changes caused by a move are looked at after update, whereas the pair made by create was
    // expected at once.
    bp->update();
    EXPECT_EQ(log.ended, 1);
    EXPECT_TRUE(log.live.empty());

    // The box 0.5..1.5 lies inside a's 0..2, so the pair begins a second time.
    bp->move(ib, Rect2(0.5, 0.5, 1, 1));
    bp->update();
    EXPECT_EQ(log.made, 2);
    bp->remove(ia);
    // Removing an element ends its pairs without waiting for an update.
    EXPECT_EQ(log.ended, 2);
    EXPECT_EQ(bp->get_object(ib), &b);
}

TEST_F(BroadPhase2DBVHTest, StaticElementsPairOnlyWithMovingOnes) {
    bp->create(&a, 0, Rect2(0, 0, 2, 2), true);
    bp->create(&b, 0, Rect2(0, 0, 2, 2), true);
    EXPECT_EQ(log.made, 0);
    // Three equal boxes: the two static ones ignore each other, and the moving one pairs with
    // both.
    bp->create(&c, 0, Rect2(0, 0, 2, 2), false);
    EXPECT_EQ(log.made, 2);
}

TEST_F(BroadPhase2DBVHTest, CullsListStaticElementsFirst) {
    // The moving element is made first, so finding the static one at results[0] cannot be a matter
    // of creation order.
    bp->create(&a, 3, Rect2(0, 0, 2, 2), false);
    bp->create(&b, 4, Rect2(0, 0, 2, 2), true);
    CollisionObject2DSW *results[4];
    int subindices[4];
    ASSERT_EQ(bp->cull_aabb(Rect2(1, 1, 0.1, 0.1), results, 4, subindices), 2);
    EXPECT_EQ(results[0], &b);
    EXPECT_EQ(subindices[0], 4);
    EXPECT_EQ(results[1], &a);
    // The capacity is 1 although two elements match: the return value is the number written, not
    // the number found.
    EXPECT_EQ(bp->cull_aabb(Rect2(1, 1, 0.1, 0.1), results, 1), 1); // capped
    EXPECT_EQ(bp->cull_segment(Vector2(-5, 1), Vector2(5, 1), results, 4), 2);
    EXPECT_EQ(bp->cull_segment(Vector2(-5, 5), Vector2(5, 5), results, 4), 0);
}

// A visitor that takes every element and answers a fixed fraction.
struct SegmentVisits {
    // Fraction of the segment still of interest after a visit; 1 keeps all of it.
    real_t answer = 1;
    std::vector<CollisionObject2DSW *> seen;
    static real_t visit(CollisionObject2DSW *p_object, int, void *p_self) {
        SegmentVisits *self = static_cast<SegmentVisits *>(p_self);
        self->seen.push_back(p_object);
        return self->answer;
    }
};

TEST_F(BroadPhase2DBVHTest, SegmentVisitSkipsBoxesBeyondTheAnsweredFraction) {
    // Along (0, 1) -> (10, 1): a static box at fractions 0.1-0.2, moving ones at 0.5-0.6 and 0.9-1.
    bp->create(&a, 0, Rect2(1, 0, 1, 2), true);
    bp->create(&b, 0, Rect2(5, 0, 1, 2), false);
    bp->create(&c, 0, Rect2(9, 0, 1, 2), false);

    SegmentVisits all;
    bp->visit_segment(Vector2(0, 1), Vector2(10, 1), SegmentVisits::visit, &all);
    // The order of the two moving boxes is left open; the check below covers just the static one.
    ASSERT_EQ(all.seen.size(), 3u);
    EXPECT_EQ(all.seen[0], &a); // static elements first

    SegmentVisits clipped;
    clipped.answer = 0.3; // a hit inside the first box: nothing beyond it is wanted
    bp->visit_segment(Vector2(0, 1), Vector2(10, 1), SegmentVisits::visit, &clipped);
    // The moving boxes begin at fractions 0.5 and 0.9, both beyond 0.3, so neither is offered to
    // the visitor.
    ASSERT_EQ(clipped.seen.size(), 1u);
    EXPECT_EQ(clipped.seen[0], &a);

    SegmentVisits level;
    level.answer = 0.5; // a box beginning exactly at the answer is still visited
    bp->visit_segment(Vector2(0, 1), Vector2(10, 1), SegmentVisits::visit, &level);
    // b begins at 0.5, equal to the answer, and is kept; c begins at 0.9 and is skipped.
    ASSERT_EQ(level.seen.size(), 2u);
    EXPECT_EQ(level.seen[1], &b);
}

TEST_F(BroadPhase2DBVHTest, SecondRemoveIsRefusedAndTheIdIsNotHandedOutTwice) {
    const BroadPhase2DSW::ID ia = bp->create(&a, 0, Rect2(0, 0, 2, 2), false);
    bp->remove(ia);
    {
        // Both calls use the id that was just given back, and each must make one report.
        ReportCounter reports;
        bp->remove(ia);
        bp->move(ia, Rect2());
        EXPECT_EQ(reports.count(), 2);
    }
    // Had the second remove freed the id again, these two creates could receive the same one, and
    // one element would hide the other.
    const BroadPhase2DSW::ID ib = bp->create(&b, 0, Rect2(0, 0, 2, 2), false);
    const BroadPhase2DSW::ID ic = bp->create(&c, 0, Rect2(5, 5, 2, 2), false);
    EXPECT_NE(ib, ic);
    EXPECT_EQ(bp->get_object(ib), &b);
    EXPECT_EQ(bp->get_object(ic), &c);
}

TEST_F(BroadPhase2DBVHTest, ManyElementsStayFindable) {
    // Enough to need more than 16-bit node ids.
    const int count = 70000;
    for (int i = 0; i < count; i++) {
        // Boxes 1 wide every 3 units never touch, and being static they do not pair either. They
        // share one object, so the subindex i tells them apart.
        bp->create(&a, i, Rect2(i * 3, 0, 1, 1), true);
    }
    CollisionObject2DSW *results[4];
    int subindices[4];
    // The last box starts at x = 209997. Single precision still has steps of 1/64 there, fine
    // enough for a query box 0.1 wide.
    ASSERT_EQ(bp->cull_aabb(Rect2(3 * 69999 + 0.5, 0.5, 0.1, 0.1), results, 4, subindices), 1);
    EXPECT_EQ(subindices[0], 69999);
    ASSERT_EQ(bp->cull_aabb(Rect2(3 * 123 + 0.5, 0.5, 0.1, 0.1), results, 4, subindices), 1);
    EXPECT_EQ(subindices[0], 123);
}

} // namespace

namespace {

// Every two elements of different objects whose boxes overlap (and are not both static) are
// paired after each update, however the elements wander, crowd and part.
TEST_F(BroadPhase2DBVHTest, OverlappingBoxesArePairedAfterEveryUpdate) {
    settings->set_setting("physics/2d/bvh_collision_margin", 1.0);
    // The fixture built its broad phase with margin 0; a new one is made under the changed
    // setting.
    memdelete(bp);
    bp = memnew(BroadPhase2DBVH);
    std::set<std::pair<int, int>> live; // by element index, lower first
    struct Log {
        std::set<std::pair<int, int>> *live;
    } ctx{&live};
    // The callbacks are passed as function pointers, so their lambdas cannot capture. What they
    // need reaches them through p_ctx or through static locals such as this one and finder.
    static std::vector<Body2DSW *> *objects_of = nullptr;
    const int count = 300;
    // Sized once and never grown: the broad phase keeps pointers to these bodies, and index_of
    // relies on their lying side by side.
    std::vector<Body2DSW> objects(count);
    std::vector<Body2DSW *> ptrs;
    for (Body2DSW &o : objects) {
        ptrs.push_back(&o);
    }
    objects_of = &ptrs;
    const auto index_of = [](CollisionObject2DSW *p_o) {
        // Pointer difference within one array, which gives the element's index.
        return (int)(static_cast<Body2DSW *>(p_o) - (*objects_of)[0]);
    };
    static decltype(index_of) *finder = nullptr;
    finder = &index_of;
    bp->set_pair_callback(
            [](CollisionObject2DSW *p_a, int, CollisionObject2DSW *p_b, int, void *, void *p_ctx) -> void * {
                const int a = (*finder)(p_a);
                const int b = (*finder)(p_b);
                // MIN and MAX make the key independent of the order of the two sides. A failed
                // insert means a pair was reported again before it had ended.
                EXPECT_TRUE(static_cast<Log *>(p_ctx)->live->insert({MIN(a, b), MAX(a, b)}).second);
                return p_ctx;
            },
            &ctx);
    bp->set_unpair_callback(
            [](CollisionObject2DSW *p_a, int, CollisionObject2DSW *p_b, int, void *, void *p_ctx) {
                const int a = (*finder)(p_a);
                const int b = (*finder)(p_b);
                // erase returns 0 for a pair that is not live, so an end without a beginning fails
                // here.
                EXPECT_EQ(static_cast<Log *>(p_ctx)->live->erase({MIN(a, b), MAX(a, b)}), 1u);
            },
            &ctx);

    uint32_t seed = 12345;
    const auto next = [&seed]() {
        // A fixed seed makes a failure repeatable, and unsigned overflow wraps by definition. The
        // low 8 bits are dropped because in this kind of generator they repeat after short cycles.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) & 0xFFFF;
    };
    std::vector<Rect2> boxes(count);
    std::vector<bool> is_static(count);
    std::vector<BroadPhase2DSW::ID> ids(count);
    for (int i = 0; i < count; i++) {
        boxes[i] = Rect2(next() % 400, next() % 400, 4 + next() % 20, 4 + next() % 20);
        is_static[i] = next() % 4 == 0;
        ids[i] = bp->create(ptrs[i], 0, boxes[i], is_static[i]);
    }
    for (int round = 0; round < 150; round++) {
        for (int i = 0; i < count; i++) {
            // Static elements stay put; of the others about one in three changes in each round.
            if (is_static[i] || next() % 3) {
                continue;
            }
            // Mostly small steps, now and then a jump or a shrink.
            const int kind = next() % 10;
            if (kind == 0) {
                boxes[i].position = Vector2(next() % 400, next() % 400);
            } else if (kind == 1) {
                boxes[i].size = Vector2(2 + next() % 30, 2 + next() % 30);
            } else {
                // Steps reach 3 * 0.7 = 2.1 on each axis, so some exceed the margin of 1 and some
                // do not. The casts to int matter: next() is unsigned, and 0 - 3 would wrap to a
                // huge number.
                boxes[i].position += Vector2((int)(next() % 7) - 3, (int)(next() % 7) - 3) * 0.7f;
            }
            bp->move(ids[i], boxes[i]);
        }
        bp->update();
        for (int a = 0; a < count; a++) {
            for (int b = a + 1; b < count; b++) {
                if (is_static[a] && is_static[b]) {
                    continue;
                }
                const Rect2 &ra = boxes[a];
                const Rect2 &rb = boxes[b];
                // The comparisons include equality, so boxes that merely touch must be paired as
                // well.
                const bool overlap = ra.position.x <= rb.position.x + rb.size.x &&
                                     rb.position.x <= ra.position.x + ra.size.x &&
                                     ra.position.y <= rb.position.y + rb.size.y &&
                                     rb.position.y <= ra.position.y + ra.size.y;
                if (overlap) {
                    // Checked in one direction: overlapping boxes must be paired, but a live pair
                    // whose boxes have parted is not counted as an error.
                    ASSERT_EQ(live.count({a, b}), 1u) << "round " << round << ": " << a << " and " << b;
                }
            }
        }
    }
    // The fixture deletes the broad phase after this function returns, when ctx, live and objects
    // are gone. With the callbacks cleared, nothing can reach them.
    bp->set_pair_callback(nullptr, nullptr);
    bp->set_unpair_callback(nullptr, nullptr);
}

} // namespace

namespace {

// With "rendering/threads/thread_safe_bvh" on, a query from another thread made while a create is
// inside its pair callback reports the contention and waits for the create to finish; the callback
// itself may query the same broad phase (the lock is recursive).
TEST_F(BroadPhase2DBVHTest, ThreadSafeSettingMakesOtherThreadsWaitAndLetsCallbacksCallBackIn) {
    settings->set_setting("rendering/threads/thread_safe_bvh", true);
    memdelete(bp);
    bp = memnew(BroadPhase2DBVH);
    // Gathers what the callback, the second thread and the test body share. It hides the fixture's
    // body c within this test.
    struct Contention {
        BroadPhase2DBVH *bp = nullptr;
        // The contention is reported on the second thread, which a counter for this thread alone
        // would not see.
        ReportCounter reports{ReportCounter::ALL_THREADS};
        std::thread other;
        std::atomic<bool> callback_done{false};
        std::atomic<bool> other_waited{false};
        // Stays -1 if the callback never runs.
        int inner_hits = -1;
    } c;
    c.bp = bp;
    bp->set_pair_callback(
            [](CollisionObject2DSW *, int, CollisionObject2DSW *, int, void *, void *p_c) -> void * {
                Contention *c = static_cast<Contention *>(p_c);
                CollisionObject2DSW *found[4];
                // Runs on the thread that is inside create, so it has to get through without
                // waiting for itself. It is expected to find both elements, the one being created
                // included.
                c->inner_hits = c->bp->cull_aabb(Rect2(0, 0, 1, 1), found, 4);
                c->other = std::thread([c] {
                    CollisionObject2DSW *f[4];
                    c->bp->cull_aabb(Rect2(0, 0, 1, 1), f, 4);
                    // Read after the cull has returned. It can be true only if the cull did not
                    // finish before the callback was nearly done.
                    c->other_waited = c->callback_done.load();
                });
                // Waits until the other thread has reported contention, which shows that it
                // reached the lock. The limit of 5000 sleeps of 1 ms, at least 5 seconds, turns a
                // missing report into a failure instead of a hang.
                for (int i = 0; i < 5000 && c->reports.count() == 0; i++) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                // Set before returning, because the other thread may go on as soon as create lets
                // go of the lock.
                c->callback_done = true;
                return nullptr;
            },
            &c);
    bp->create(&a, 0, Rect2(0, 0, 2, 2), false);
    // Overlaps the first element, so the pair callback runs inside this call.
    bp->create(&b, 0, Rect2(1, 1, 2, 2), false);
    ASSERT_TRUE(c.other.joinable());
    // The join comes before the results are read, and also before c goes out of scope: destroying
    // a std::thread that is still joinable ends the program.
    c.other.join();
    EXPECT_EQ(c.inner_hits, 2);
    EXPECT_TRUE(c.other_waited);
    // Exactly one report: the second thread's query made it, and the callback's own nested query
    // did not.
    ASSERT_EQ(c.reports.count(), 1);
    EXPECT_EQ(c.reports.last().function, "BVHLockedFunction");
    EXPECT_EQ(c.reports.last().error, "Info : multithread BVH access detected (benign)");
    EXPECT_EQ(c.reports.last().type, ERR_HANDLER_WARNING);
}

} // namespace
