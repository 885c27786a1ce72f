#include <benchmark/benchmark.h>

#include "core/math/a_star.h"
#include "core/register_core_types.h"

namespace {

// A 256 x 256 grid, each point connected both ways to its right and lower neighbours, built once:
// only the route search is timed.
void BM_AStarGridIdPath(benchmark::State &state) {
    register_core_types();
    {
        const int side = 256;
        Ref<AStar> graph(memnew(AStar));
        graph->reserve_space(side * side * 2);
        for (int y = 0; y < side; y++) {
            for (int x = 0; x < side; x++) {
                graph->add_point(y * side + x, Vector3((real_t)x, (real_t)y, 0));
            }
        }
        for (int y = 0; y < side; y++) {
            for (int x = 0; x < side; x++) {
                const int id = y * side + x;
                if (x + 1 < side) {
                    graph->connect_points(id, id + 1);
                }
                if (y + 1 < side) {
                    graph->connect_points(id, id + side);
                }
            }
        }
        // A wall across most of the middle row makes the search spread instead of walking straight.
        for (int x = 0; x < side - 8; x++) {
            graph->set_point_disabled((side / 2) * side + x);
        }
        const int from = 0;
        const int to = side * side - 1;
        for (auto _ : state) {
            PoolVector<int> path = graph->get_id_path(from, to);
            benchmark::DoNotOptimize(path.size());
        }
    }
    unregister_core_types();
}

} // namespace

BENCHMARK(BM_AStarGridIdPath)->Unit(benchmark::kMillisecond);
