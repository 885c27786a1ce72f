// A 1,000 x 1,000-cell TileMap: filling every cell, reading every cell back and converting the
// position of every cell with world_to_map. "per_cell" is the cost of one cell in one pass. The map
// stays outside the scene tree, so the figures are the cell store and its quadrant bookkeeping
// (3,969 quadrants of 16 x 16 cells), not the drawing, which the tree's deferred rebuild does later.

#include <benchmark/benchmark.h>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/2d/tile_map.h"
#include "scene/register_scene_types.h"
#include "servers/visual/visual_server_raster.h"

namespace {

constexpr int SIDE = 1000;
constexpr int64_t CELLS = int64_t(SIDE) * SIDE;

// Core, settings, message queue, the visual server over the dummy rasterizer, the scene classes.
class TileMapFixture {
    ProjectSettings *settings = nullptr;
    MessageQueue *queue = nullptr;
    VisualServerRaster *visual_server = nullptr;

public:
    TileMapFixture() {
        register_core_types();
        settings = memnew(ProjectSettings);
        queue = memnew(MessageQueue);
        RasterizerDummy::make_current();
        visual_server = memnew(VisualServerRaster);
        register_scene_types();
    }
    ~TileMapFixture() {
        unregister_scene_types();
        memdelete(visual_server);
        memdelete(queue);
        memdelete(settings);
        unregister_core_types();
    }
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

BENCHMARK(BM_TileMapFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TileMapGetCell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TileMapWorldToMap)->Unit(benchmark::kMillisecond);

} // namespace


