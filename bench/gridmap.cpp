// GridMap cells and octants: a 64 x 64 x 8 map (32,768 cells, 64 octants of 8 x 8 x 8 cells, one
// cube mesh and one box shape an item, two items in a checker pattern) inside a running tree with
// the built-in 3D physics server. "per_cell" is the cost of one cell in one pass.
//   FillAndBuild: a new map filled cell by cell, then the one deferred update that builds every
//     octant: its static body with a shape a cell, one multimesh an item with a transform a cell.
//   Rebuild: the filled map rebuilt whole by a layout setter (cell_scale): every octant freed and
//     made again, then updated.
//   EditOneCell: one cell changed and the deferred update run: only its octant is rebuilt.
// /shapes:0 runs the same with items that have no shape (multimeshes and empty bodies only): the
// difference is the built-in physics server's bodies with a shape a cell (512 a body here), which
// it places one by one as they are added and clears at once.

#include <benchmark/benchmark.h>

#include "bench/common/server_scene_bench_env.h"
#include "modules/gridmap/grid_map.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/primitive_meshes.h"

namespace {

constexpr int SIDE = 64;
constexpr int LAYERS = 8;
constexpr int64_t CELLS = int64_t(SIDE) * SIDE * LAYERS;

class GridMapFixture {
    ServerSceneBenchEnv env;

public:
    SceneTree *const tree = env.tree;
    Ref<MeshLibrary> library;        // cube meshes with a box shape each
    Ref<MeshLibrary> library_meshes; // the same cubes without shapes

    GridMapFixture() : env(true) {
        ClassDB::register_class<GridMap>();
        Ref<CubeMesh> cube;
        cube.instance();
        Ref<BoxShape> box;
        box.instance();
        Vector<MeshLibrary::ShapeData> shapes;
        MeshLibrary::ShapeData shape;
        shape.shape = box;
        (void)shapes.push_back(shape);
        library.instance();
        library_meshes.instance();
        for (int id = 0; id < 2; id++) {
            library->create_item(id);
            library->set_item_mesh(id, cube);
            library->set_item_shapes(id, shapes);
            library_meshes->create_item(id);
            library_meshes->set_item_mesh(id, cube);
        }
    }
    ~GridMapFixture() {
        library.unref();
        library_meshes.unref();
    }
    GridMapFixture(const GridMapFixture &) = delete;
    GridMapFixture &operator=(const GridMapFixture &) = delete;
};

GridMapFixture &fixture() {
    static GridMapFixture instance;
    return instance;
}

GridMap *new_map(const benchmark::State &p_state) {
    GridMap *map = memnew(GridMap);
    map->set_mesh_library(p_state.range(0) ? fixture().library : fixture().library_meshes);
    fixture().tree->get_root()->add_child(map);
    return map;
}

void fill(GridMap *p_map) {
    for (int z = 0; z < SIDE; z++) {
        for (int y = 0; y < LAYERS; y++) {
            for (int x = 0; x < SIDE; x++) {
                p_map->set_cell_item(x, y, z, (x + y + z) & 1);
            }
        }
    }
}

void set_per_cell(benchmark::State &state) {
    state.SetItemsProcessed(state.iterations() * CELLS);
    state.counters["per_cell"] = benchmark::Counter(double(state.iterations() * CELLS),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GridMapFillAndBuild(benchmark::State &state) {
    fixture();
    for (auto _ : state) {
        GridMap *map = new_map(state);
        fill(map);
        MessageQueue::get_singleton()->flush();
        state.PauseTiming();
        memdelete(map);
        MessageQueue::get_singleton()->flush();
        state.ResumeTiming();
    }
    set_per_cell(state);
}

void BM_GridMapRebuild(benchmark::State &state) {
    fixture();
    GridMap *map = new_map(state);
    fill(map);
    MessageQueue::get_singleton()->flush();
    for (auto _ : state) {
        map->set_cell_scale(1.0f);
        MessageQueue::get_singleton()->flush();
    }
    state.counters["octants"] = map->get_octants().size();
    set_per_cell(state);
    memdelete(map);
}

void BM_GridMapEditOneCell(benchmark::State &state) {
    fixture();
    GridMap *map = new_map(state);
    fill(map);
    MessageQueue::get_singleton()->flush();
    int item = 0;
    for (auto _ : state) {
        item ^= 1;
        map->set_cell_item(20, 3, 20, item);
        MessageQueue::get_singleton()->flush();
    }
    memdelete(map);
}

BENCHMARK(BM_GridMapFillAndBuild)->ArgName("shapes")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridMapRebuild)->ArgName("shapes")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridMapEditOneCell)->ArgName("shapes")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
