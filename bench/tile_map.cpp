// TileMap cells and quadrants. "per_cell" is the cost of one cell in one pass.
//   Fill, GetCell, WorldToMap: a 1,000 x 1,000-cell map outside the scene tree: filling every cell,
//     reading every cell back and converting the position of every cell. The figures are the cell
//     store and its quadrant bookkeeping (3,969 quadrants of 16 x 16 cells), not the drawing.
//   CellEdits256: a built 256 x 256-cell map inside a running tree; one iteration changes the tile
//     of every cell (65,536 edits, each marking its quadrant dirty): items_per_second is edits per
//     second. The one deferred rebuild the edits queue runs untimed.
//   QuadrantRebuild256/shapes:1: the same map rebuilt whole (_recreate_quadrants): 256 quadrants
//     freed and made again with their canvas items, one draw command a cell, one static body each
//     with a box shape a cell. The time is one whole rebuild. /shapes:0 is the same rebuild with
//     tiles that have no shape (canvas items and empty bodies only): the difference is the cost of
//     the 65,536 shapes on the 2D physics server.

#include <benchmark/benchmark.h>

#include "bench/common/server_scene_bench_env.h"
#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/2d/tile_map.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/texture.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"

namespace {

constexpr int SIDE = 1000;
constexpr int64_t CELLS = int64_t(SIDE) * SIDE;
constexpr int SMALL_SIDE = 256;
constexpr int64_t SMALL_CELLS = int64_t(SMALL_SIDE) * SMALL_SIDE;

// Core, the engine singleton, settings, message queue, the visual server over the dummy
// rasterizer, the 2D physics server, the scene classes and a started tree.
class TileMapFixture {
    ServerSceneBenchEnv env;

public:
    SceneTree *const tree = env.tree;
    Physics2DServerSW *const physics_server = env.physics_2d_server;
    VisualServerRaster *const visual_server = env.visual_server;

    TileMapFixture() : env(false) {}
    TileMapFixture(const TileMapFixture &) = delete;
    TileMapFixture &operator=(const TileMapFixture &) = delete;
};

TileMapFixture &fixture() {
    static TileMapFixture instance;
    return instance;
}

void fill(TileMap *p_map) {
    for (int y = 0; y < SIDE; y++) {
        for (int x = 0; x < SIDE; x++) {
            p_map->set_cell(x, y, (x + y) & 7);
        }
    }
}

void set_per_cell(benchmark::State &state) {
    state.SetItemsProcessed(state.iterations() * CELLS);
    state.counters["per_cell"] =
        benchmark::Counter(double(state.iterations() * CELLS), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TileMapFill(benchmark::State &state) {
    fixture();
    for (auto _ : state) {
        TileMap *map = memnew(TileMap);
        fill(map);
        state.PauseTiming();
        memdelete(map);
        state.ResumeTiming();
    }
    set_per_cell(state);
}

void BM_TileMapGetCell(benchmark::State &state) {
    fixture();
    TileMap *map = memnew(TileMap);
    fill(map);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int y = 0; y < SIDE; y++) {
            for (int x = 0; x < SIDE; x++) {
                sum += map->get_cell(x, y);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    set_per_cell(state);
    memdelete(map);
}

void BM_TileMapWorldToMap(benchmark::State &state) {
    fixture();
    TileMap *map = memnew(TileMap);
    map->set_mode(TileMap::MODE_ISOMETRIC); // an inverse that is not a plain division
    map->set_half_offset(TileMap::HALF_OFFSET_X);
    for (auto _ : state) {
        Vector2 sum;
        for (int y = 0; y < SIDE; y++) {
            for (int x = 0; x < SIDE; x++) {
                sum += map->world_to_map(Vector2(x * 32.5f, y * 16.25f));
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    set_per_cell(state);
    memdelete(map);
}

// Two 64 x 64 tiles, each with a box that fills its cell unless p_shapes is off.
Ref<TileSet> two_tiles(bool p_shapes = true) {
    Ref<Image> image;
    image.instance();
    image->create(64, 64, false, Image::FORMAT_RGBA8);
    Ref<ImageTexture> texture;
    texture.instance();
    texture->create_from_image(image);
    Ref<RectangleShape2D> box;
    box.instance();
    box->set_extents(Vector2(32, 32));
    Ref<TileSet> set;
    set.instance();
    for (int id = 0; id < 2; id++) {
        set->create_tile(id);
        set->tile_set_texture(id, texture);
        if (p_shapes) {
            set->tile_add_shape(id, box, Transform2D(0, Vector2(32, 32)));
        }
    }
    return set;
}

// A 256 x 256 map of tile 0 in the tree, built.
TileMap *small_map(bool p_shapes = true) {
    TileMap *map = memnew(TileMap);
    map->set_tileset(two_tiles(p_shapes));
    for (int y = 0; y < SMALL_SIDE; y++) {
        for (int x = 0; x < SMALL_SIDE; x++) {
            map->set_cell(x, y, 0);
        }
    }
    fixture().tree->get_root()->add_child(map);
    MessageQueue::get_singleton()->flush();
    return map;
}

void BM_TileMapCellEdits256(benchmark::State &state) {
    fixture();
    TileMap *map = small_map();
    int tile = 0;
    for (auto _ : state) {
        tile ^= 1; // every edit changes its cell
        for (int y = 0; y < SMALL_SIDE; y++) {
            for (int x = 0; x < SMALL_SIDE; x++) {
                map->set_cell(x, y, tile);
            }
        }
        state.PauseTiming();
        MessageQueue::get_singleton()->flush(); // the rebuild the edits queued
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SMALL_CELLS);
    memdelete(map);
}

void BM_TileMapQuadrantRebuild256(benchmark::State &state) {
    fixture();
    TileMap *map = small_map(state.range(0) != 0);
    for (auto _ : state) {
        map->_recreate_quadrants();
    }
    state.counters["quadrants"] = map->get_quadrant_count();
    state.counters["per_cell"] = benchmark::Counter(double(state.iterations() * SMALL_CELLS),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    memdelete(map);
}

BENCHMARK(BM_TileMapFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TileMapGetCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileMapWorldToMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileMapCellEdits256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileMapQuadrantRebuild256)->ArgName("shapes")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace


