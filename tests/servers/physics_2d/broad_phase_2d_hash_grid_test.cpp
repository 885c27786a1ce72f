#include "servers/physics_2d/broad_phase_2d_hash_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "core/config/project_settings.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_bvh.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/test_utils/report_counter.h"

namespace {

struct PairLog {
    std::set<std::pair<const void *, const void *>> live; // (object A, object B) as reported
    int made = 0;
    int ended = 0;
    static void *pair(CollisionObject2DSW *p_a, int, CollisionObject2DSW *p_b, int, void *p_data, void *p_self) {
        EXPECT_EQ(p_data, nullptr); // the grid never hands existing pair data
        PairLog *log = static_cast<PairLog *>(p_self);
        log->live.insert({p_a, p_b});
        log->made++;
        return log;
    }
    static void unpair(CollisionObject2DSW *p_a, int, CollisionObject2DSW *p_b, int, void *p_data, void *p_self) {
        PairLog *log = static_cast<PairLog *>(p_self);
        EXPECT_EQ(p_data, log);
        EXPECT_EQ(log->live.erase({p_a, p_b}) + log->live.erase({p_b, p_a}), 1u);
        log->ended++;
    }
};

class BroadPhase2DHashGridTest : public testing::Test {
protected:
    ProjectSettings *settings = nullptr;
    BroadPhase2DHashGrid *grid = nullptr;
    PairLog log;
    Body2DSW a, b, c, d;

    void SetUp() override { settings = memnew(ProjectSettings); }
    void TearDown() override {
        if (grid) {
            memdelete(grid);
        }
        memdelete(settings);
    }
    void make_grid() {
        grid = memnew(BroadPhase2DHashGrid);
        grid->set_pair_callback(PairLog::pair, &log);
        grid->set_unpair_callback(PairLog::unpair, &log);
    }
    // An element as the space makes one: created, given its static flag, then its rectangle.
    BroadPhase2DSW::ID add(CollisionObject2DSW *p_object, const Rect2 &p_rect, bool p_static = false) {
        const BroadPhase2DSW::ID id = grid->create(p_object, 0, Rect2(), false);
        grid->set_static(id, p_static);
        grid->move(id, p_rect);
        return id;
    }
    int segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **r_results, int p_max = 8) {
        return grid->cull_segment(p_from, p_to, r_results, p_max);
    }
};

TEST_F(BroadPhase2DHashGridTest, PairsTouchWhileRectanglesOverlapAndDieWhenTheyShareNoCell) {
    make_grid();
    const BroadPhase2DSW::ID ia = add(&a, Rect2(0, 0, 10, 10));
    const BroadPhase2DSW::ID ib = add(&b, Rect2(5, 5, 10, 10));
    EXPECT_EQ(ia, 1u);
    EXPECT_EQ(ib, 2u);
    EXPECT_EQ(log.made, 1);
    EXPECT_EQ(log.live.count({&b, &a}), 1u); // the mover is object A

    grid->move(ib, Rect2(10, 0, 10, 10)); // shares only an edge, still in the same cell
    EXPECT_EQ(log.ended, 1);
    EXPECT_EQ(grid->get_pair_record_count(), 1);
    grid->move(ib, Rect2(500, 500, 10, 10));
    EXPECT_EQ(log.ended, 1); // it no longer touched: no second call
    EXPECT_EQ(grid->get_pair_record_count(), 0);

    // Two shapes of one object and two static elements never pair; static with moving does.
    add(&a, Rect2(2, 2, 4, 4));
    const BroadPhase2DSW::ID sc = add(&c, Rect2(0, 0, 10, 10), true);
    add(&d, Rect2(1, 1, 3, 3), true);
    EXPECT_EQ(grid->get_pair_record_count(), 4); // c and d, each with both shapes of a
    EXPECT_EQ(log.made, 5);
    EXPECT_TRUE(grid->is_static(sc));

    grid->remove(ia);
    EXPECT_EQ(log.ended, 3);
    EXPECT_EQ(add(&d, Rect2(900, 900, 1, 1)), 6u); // ids are not reused
}

TEST_F(BroadPhase2DHashGridTest, RectanglesCoverTheCellsTheirBordersReach) {
    make_grid();
    struct Case {
        Rect2 rect;
        int cells;
    } cases[] = {
            {Rect2(10, 10, 20, 20), 1},
            {Rect2(0, 10, 128, 10), 2},     // ends on the border of cell 1
            {Rect2(-0.5, 10, 1, 10), 2},    // cells -1 and 0
            {Rect2(120, 120, 10, 10), 4},   // a corner of four cells
            {Rect2(0, 0, 2860, 2860), 529}, // 23 x 23: still in the grid
            {Rect2(0, 0, 2861, 2861), 0},   // large: kept out of it
    };
    for (const Case &k : cases) {
        const BroadPhase2DSW::ID id = add(&a, k.rect);
        EXPECT_EQ(grid->get_cell_count(), k.cells);
        grid->remove(id);
        EXPECT_EQ(grid->get_cell_count(), 0);
    }
}

TEST_F(BroadPhase2DHashGridTest, ALargeElementPairsWithEveryOtherObjectButTouchesOnlyWhatItOverlaps) {
    make_grid();
    add(&b, Rect2(100000, 100000, 1, 1));
    add(&c, Rect2(10, 10, 5, 5), true);
    const BroadPhase2DSW::ID large = add(&a, Rect2(0, 0, 3000, 3000));
    EXPECT_EQ(grid->get_pair_record_count(), 2);
    EXPECT_EQ(log.made, 1); // c only
    CollisionObject2DSW *results[8];
    EXPECT_EQ(grid->cull_aabb(Rect2(2000, 2000, 1, 1), results, 8), 1);
    EXPECT_EQ(results[0], &a);
    grid->move(large, Rect2(0, 0, 1, 1)); // back into the grid, in c's cell but clear of c
    EXPECT_EQ(grid->get_pair_record_count(), 1);
    EXPECT_EQ(log.ended, 1);
}

TEST_F(BroadPhase2DHashGridTest, RemovalEndsEveryPairItsElementStillHas) {
    // The large element's join counts a pair with an element that has no rectangle yet; that
    // element's own join counts it again and its leave takes back only one.
    make_grid();
    const BroadPhase2DSW::ID late = grid->create(&b, 0, Rect2(), false);
    const BroadPhase2DSW::ID large = add(&a, Rect2(0, 0, 3000, 3000));
    grid->move(late, Rect2(50, 50, 10, 10));
    EXPECT_EQ(log.made, 1);
    grid->remove(late);
    EXPECT_EQ(log.ended, 1);
    EXPECT_EQ(grid->get_pair_record_count(), 0);

    // Removed while it still has no rectangle: nothing else would take back the large one's count.
    const BroadPhase2DSW::ID bare = grid->create(&d, 0, Rect2(), false);
    grid->move(large, Rect2(0, 0, 1, 1));
    grid->move(large, Rect2(0, 0, 3000, 3000)); // joins as large again: pairs with the bare one
    EXPECT_EQ(grid->get_pair_record_count(), 1);
    grid->remove(bare);
    EXPECT_EQ(grid->get_pair_record_count(), 0);
    grid->move(large, Rect2(0, 0, 1, 1)); // walks its partners: the removed one must be gone
    EXPECT_EQ(grid->get_pair_record_count(), 0);
}

TEST_F(BroadPhase2DHashGridTest, LayerChangesTakeEffectOnRecheck) {
    make_grid();
    add(&a, Rect2(0, 0, 10, 10));
    const BroadPhase2DSW::ID ib = add(&b, Rect2(5, 5, 10, 10));
    b.set_collision_layer(2);
    b.set_collision_mask(2); // meets a's layer 1 in neither direction
    grid->recheck_pairs(ib);
    EXPECT_EQ(log.ended, 1);
    EXPECT_EQ(grid->get_pair_record_count(), 0);
    b.set_collision_mask(1);
    grid->recheck_pairs(ib);
    EXPECT_EQ(log.made, 2);
    EXPECT_EQ(grid->get_pair_record_count(), 1);
}

TEST_F(BroadPhase2DHashGridTest, AnEmptyRectangleTakesTheElementOutAndStaticWaitsForTheNextMove) {
    make_grid();
    add(&a, Rect2(0, 0, 10, 10));
    const BroadPhase2DSW::ID ib = add(&b, Rect2(5, 5, 10, 10));
    grid->move(ib, Rect2());
    EXPECT_EQ(log.ended, 1);
    EXPECT_EQ(grid->get_cell_count(), 1);
    grid->set_static(ib, true);
    EXPECT_TRUE(grid->is_static(ib));
    grid->move(ib, Rect2(5, 5, 10, 10));
    EXPECT_EQ(log.made, 2); // static with moving
    grid->set_static(ib, false);
    EXPECT_EQ(log.made, 3); // left as static, joined again as moving
    EXPECT_EQ(log.ended, 2);
}

TEST_F(BroadPhase2DHashGridTest, QueriesReportEachElementOnceAndStopWhenFull) {
    make_grid();
    add(&a, Rect2(100, 100, 100, 100)); // four cells
    add(&b, Rect2(120, 120, 5, 5));
    add(&c, Rect2(300, 300, 5, 5), true);
    CollisionObject2DSW *results[8];
    EXPECT_EQ(grid->cull_aabb(Rect2(0, 0, 400, 400), results, 8), 3);
    EXPECT_EQ(grid->cull_aabb(Rect2(0, 0, 400, 400), results, 2), 2);
    EXPECT_EQ(grid->cull_aabb(Rect2(0, 0, 400, 400), results, 0), 0);
    EXPECT_EQ(grid->cull_aabb(Rect2(200, 200, 50, 50), results, 8), 0); // shares only a corner

    // Along y = 122: a and b (one cell holds both); c is off the line.
    ASSERT_EQ(segment(Vector2(0, 122), Vector2(400, 122), results), 2);
    EXPECT_EQ(std::set<CollisionObject2DSW *>(results, results + 2), (std::set<CollisionObject2DSW *>{&a, &b}));
    EXPECT_EQ(segment(Vector2(0, 122), Vector2(400, 122), results, 1), 1);
    EXPECT_EQ(segment(Vector2(50, 50), Vector2(50, 50), results), 0);
    EXPECT_EQ(segment(Vector2(302, 0), Vector2(302, 400), results), 1); // parallel to y
    EXPECT_EQ(results[0], &c);
}

TEST_F(BroadPhase2DHashGridTest, FarAwayHugeAndNonFiniteRectanglesAndSegmentsStayBounded) {
    GLOBAL_DEF("physics/2d/large_object_surface_threshold_in_cells", 2147483647);
    make_grid();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    add(&a, Rect2(0, 0, 10, 10));
    add(&b, Rect2(1e30f, -1e30f, 1e24f, 1e24f)); // beyond what 32-bit cells can name: clamped
    add(&c, Rect2(-5e8f, -5e8f, 1e9f, 1e9f));    // billions of cells under a raised threshold
    add(&d, Rect2(nan, 0, 10, 10));              // never overlaps anything
    EXPECT_EQ(log.made, 1);                      // c with a
    CollisionObject2DSW *results[8];
    EXPECT_EQ(grid->cull_aabb(Rect2(1e30f, -1e30f, 1e24f, 1e24f), results, 8), 1);
    EXPECT_EQ(results[0], &b);
    EXPECT_EQ(grid->cull_aabb(Rect2(-1e10f, -1e10f, 2e10f, 2e10f), results, 8), 2); // a and c
    EXPECT_EQ(grid->cull_aabb(Rect2(inf, 0, 1, 1), results, 8), 0);
    EXPECT_EQ(segment(Vector2(-1e30f, 5), Vector2(1e30f, 5), results), 2); // a and c
    EXPECT_EQ(segment(Vector2(0, 5), Vector2(nan, 5), results), 0);
    EXPECT_EQ(segment(Vector2(-inf, 5), Vector2(0, 5), results), 0);
    int visits = 0;
    grid->visit_segment(
            Vector2(nan, nan), Vector2(1, 1),
            [](CollisionObject2DSW *, int, void *p_count) {
                (*static_cast<int *>(p_count))++;
                return (real_t)1;
            },
            &visits);
    EXPECT_EQ(visits, 0);
}

TEST_F(BroadPhase2DHashGridTest, SettingsThatCannotDivideOrHashFallBackToTheDefaults) {
    struct Case {
        int64_t table_size;
        int64_t cell_size;
        uint32_t buckets;
        int32_t cell;
        int reports;
    } cases[] = {
            {4096, 128, 6151, 128, 0},      {0, 64, 5, 64, 0},        {5, 1, 13, 1, 0},
            {1610612741, 0, 6151, 128, 2}, // no prime above it; a cell size of 0
            {-1, -5, 6151, 128, 2},
    };
    for (const Case &k : cases) {
        settings->set_setting("physics/2d/bp_hash_table_size", k.table_size);
        settings->set_setting("physics/2d/cell_size", k.cell_size);
        ReportCounter reports;
        BroadPhase2DHashGrid *g = memnew(BroadPhase2DHashGrid);
        EXPECT_EQ(reports.count(), k.reports) << k.table_size;
        EXPECT_EQ(g->get_bucket_count(), k.buckets) << k.table_size;
        EXPECT_EQ(g->get_cell_size(), k.cell) << k.cell_size;
        // Usable as built: an element goes in and is found again.
        const BroadPhase2DSW::ID id = g->create(&a, 0, Rect2(), false);
        g->move(id, Rect2(-300, 40, 10, 10));
        CollisionObject2DSW *results[2];
        EXPECT_EQ(g->cull_aabb(Rect2(-299, 41, 1, 1), results, 2), 1);
        memdelete(g);
    }
}

TEST_F(BroadPhase2DHashGridTest, TheUseBvhSettingChoosesTheBroadPhase) {
    for (bool use_bvh : {false, true}) {
        settings->set_setting("physics/2d/use_bvh", use_bvh);
        Physics2DServerSW *server = memnew(Physics2DServerSW);
        EXPECT_EQ(BroadPhase2DSW::create_func,
                  use_bvh ? &BroadPhase2DBVH::_create : &BroadPhase2DHashGrid::create_instance);
        memdelete(server);
    }
}

} // namespace
