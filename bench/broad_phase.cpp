// The BVH broad phases on boxes that arrive in order: a row of 10,000 tiles (2D) and a wall of
// 100 x 100 boxes (3D), each filled once in sorted order and once in a shuffled order of the same
// boxes, then asked the same 10,000 box queries. A tree that does not rebalance as sorted boxes
// arrive grows one level per leaf and its queries turn linear: "vexel/<case>" (sorted) over
// "shuffled/<case>" then reads far above 1. The printed ratio is sorted over shuffled for the same
// boxes and queries, timed with the same clock.
//
// The 3D update path: a crowd of 4,000 touching boxes, each moved a little every step (one in
// sixteen a whole box width) and the broad phase updated, as a space does. "vexel/<case>" is the
// tree kind, "octree/<case>" the octree kind, given the same calls; the time is per step.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/config/project_settings.h"
#include "core/register_core_types.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/broad_phase_bvh.h"
#include "servers/physics/broad_phase_octree.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/broad_phase_2d_bvh.h"

namespace {

const int TILES = 10000;
const int WALL_SIDE = 100;
const int QUERIES = 10000;

struct Core {
    Core() {
        register_core_types();
        memnew(ProjectSettings);
        GLOBAL_DEF("physics/2d/bvh_collision_margin", 1.0);
    }
};
void ensure_core() {
    static Core core;
    (void)core;
}

std::vector<int> order(int p_count, bool p_shuffled) {
    std::vector<int> o(p_count);
    for (int i = 0; i < p_count; i++) {
        o[i] = i;
    }
    if (p_shuffled) {
        std::mt19937 rng(7);
        std::shuffle(o.begin(), o.end(), rng);
    }
    return o;
}

void row_of_tiles(benchmark::State &p_state, bool p_shuffled) {
    ensure_core();
    Body2DSW owner;
    BroadPhase2DSW *bp = BroadPhase2DBVH::_create();
    for (int i : order(TILES, p_shuffled)) {
        bp->create(&owner, i, Rect2(i * 16.0f, 0, 16, 16), true);
    }
    CollisionObject2DSW *results[8];
    int found = 0;
    for (auto _ : p_state) {
        for (int q = 0; q < QUERIES; q++) {
            const int at = (q * 7919) % TILES;
            found += bp->cull_aabb(Rect2(at * 16.0f + 4, 4, 8, 8), results, 8);
        }
    }
    memdelete(bp);
    if (found != QUERIES * (int)p_state.iterations()) {
        p_state.SkipWithError("a query missed its tile");
    }
}

void wall_of_boxes(benchmark::State &p_state, bool p_shuffled) {
    ensure_core();
    BodySW owner;
    BroadPhaseSW *bp = BroadPhaseBVH::create_func();
    for (int i : order(WALL_SIDE * WALL_SIDE, p_shuffled)) {
        const float x = (float)(i % WALL_SIDE);
        const float y = (float)(i / WALL_SIDE);
        bp->create(&owner, i, AABB(Vector3(x, y, 0), Vector3(1, 1, 1)), true);
    }
    CollisionObjectSW *results[8];
    int found = 0;
    for (auto _ : p_state) {
        for (int q = 0; q < QUERIES; q++) {
            const int at = (q * 7919) % (WALL_SIDE * WALL_SIDE);
            const Vector3 corner((float)(at % WALL_SIDE) + 0.25f, (float)(at / WALL_SIDE) + 0.25f, 0.25f);
            found += bp->cull_aabb(AABB(corner, Vector3(0.5f, 0.5f, 0.5f)), results, 8, nullptr);
        }
    }
    memdelete(bp);
    if (found != QUERIES * (int)p_state.iterations()) {
        p_state.SkipWithError("a query missed its box");
    }
}

void *count_pair(CollisionObjectSW *, int, CollisionObjectSW *, int, void *, void *p_count) {
    ++*static_cast<int64_t *>(p_count);
    return p_count;
}
void count_unpair(CollisionObjectSW *, int, CollisionObjectSW *, int, void *p_data, void *) {
    --*static_cast<int64_t *>(p_data);
}

void moving_crowd(benchmark::State &p_state, BroadPhaseSW::CreateFunction p_create) {
    ensure_core();
    const int side = 20; // 20 x 20 x 10 boxes
    const int count = side * side * 10;
    std::vector<BodySW> owners(count);
    BroadPhaseSW *bp = p_create();
    int64_t pairs = 0;
    bp->set_pair_callback(count_pair, &pairs);
    bp->set_unpair_callback(count_unpair, nullptr);
    std::vector<BroadPhaseSW::ID> ids(count);
    std::vector<Vector3> at(count);
    for (int i = 0; i < count; i++) {
        at[i] = Vector3((float)(i % side), (float)(i / (side * side)), (float)((i / side) % side));
        const AABB box(at[i], Vector3(1, 1, 1));
        ids[i] = bp->create(&owners[i], 0, box, false);
        bp->set_static(ids[i], false);
        bp->move(ids[i], box);
    }
    bp->update();
    uint32_t step = 0;
    for (auto _ : p_state) {
        step++;
        for (int i = 0; i < count; i++) {
            // A small sway about the box's place, and now and then a step of a whole width.
            const uint32_t h = (uint32_t)i * 2654435761u + step * 40503u;
            const float sway = ((float)(h % 101) - 50.0f) * 0.001f;
            const float leap = (h >> 8) % 16 == 0 ? 1.0f : 0.0f;
            bp->move(ids[i], AABB(at[i] + Vector3(sway + leap, sway, -sway), Vector3(1, 1, 1)));
        }
        bp->update();
    }
    memdelete(bp);
    if (pairs <= 0) {
        p_state.SkipWithError("the crowd made no pairs");
    }
}

void tree_crowd(benchmark::State &p_state) {
    moving_crowd(p_state, BroadPhaseBVH::create_func);
}
void octree_crowd(benchmark::State &p_state) {
    moving_crowd(p_state, BroadPhaseOctree::create_func);
}

void sorted_row(benchmark::State &p_state) {
    row_of_tiles(p_state, false);
}
void shuffled_row(benchmark::State &p_state) {
    row_of_tiles(p_state, true);
}
void sorted_wall(benchmark::State &p_state) {
    wall_of_boxes(p_state, false);
}
void shuffled_wall(benchmark::State &p_state) {
    wall_of_boxes(p_state, true);
}

} // namespace

BENCHMARK(sorted_row)->Name("vexel/row_of_10000_tiles_2d")->Unit(benchmark::kMillisecond);
BENCHMARK(shuffled_row)->Name("shuffled/row_of_10000_tiles_2d")->Unit(benchmark::kMillisecond);
BENCHMARK(sorted_wall)->Name("vexel/wall_of_100x100_boxes_3d")->Unit(benchmark::kMillisecond);
BENCHMARK(shuffled_wall)->Name("shuffled/wall_of_100x100_boxes_3d")->Unit(benchmark::kMillisecond);
BENCHMARK(tree_crowd)->Name("vexel/crowd_of_4000_moving_boxes_3d")->Unit(benchmark::kMillisecond);
BENCHMARK(octree_crowd)->Name("octree/crowd_of_4000_moving_boxes_3d")->Unit(benchmark::kMillisecond);
