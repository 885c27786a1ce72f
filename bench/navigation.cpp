// Path queries on a navigation mesh of 100x100 unit cells (one region, 10,000 square polygons),
// the engine's map query beside Detour's on the same cells (the "std" side of each printed ratio).
// Each side answers the same 10,000 queries, each once, one per iteration, and each query includes
// finding the polygons under its two ends. Two pairs:
// - corridor: the engine's search with its path through edge middles (optimize off) beside
//   Detour's findPath, which answers the corridor of polygons;
// - straightened: the engine's search straightened by its funnel, with a point at every pathway it
//   crosses, beside findPath followed by findStraightPath with every crossing (the same output).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourNode.h>

#include "core/register_core_types.h"
#include "modules/navigation/nav_map.h"
#include "modules/navigation/nav_region.h"

namespace {

constexpr int SIDE = 100;
constexpr int QUERIES = 10000;

struct Query {
    float from[3];
    float to[3];
};

const std::vector<Query> &queries() {
    static const std::vector<Query> made = [] {
        std::vector<Query> list(QUERIES);
        uint32_t seed = 5;
        const auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1 << 24) * SIDE;
        };
        for (Query &q : list) {
            q.from[0] = next(), q.from[1] = 0, q.from[2] = next();
            q.to[0] = next(), q.to[1] = 0, q.to[2] = next();
        }
        return list;
    }();
    return made;
}

int vertex_index(int p_x, int p_z) {
    return p_z * (SIDE + 1) + p_x;
}

struct EngineMap {
    NavMap map;
    NavRegion region;
    RID_Owner<NavRegion> owner;

    EngineMap() {
        register_core_types();
        Ref<NavigationMesh> mesh;
        mesh.instance();
        PoolVector<Vector3> vertices;
        for (int z = 0; z <= SIDE; z++) {
            for (int x = 0; x <= SIDE; x++) {
                vertices.push_back(Vector3(x, 0, z));
            }
        }
        mesh->set_vertices(vertices);
        for (int z = 0; z < SIDE; z++) {
            for (int x = 0; x < SIDE; x++) {
                PoolVector<int> polygon;
                polygon.push_back(vertex_index(x, z));
                polygon.push_back(vertex_index(x + 1, z));
                polygon.push_back(vertex_index(x + 1, z + 1));
                polygon.push_back(vertex_index(x, z + 1));
                mesh->add_polygon(polygon);
            }
        }
        region.self = owner.make_rid(&region);
        map.add_region(&region);
        region.set_map(&map);
        region.set_mesh(mesh);
        map.sync();
    }
};

struct DetourMap {
    dtNavMesh *mesh = nullptr;
    dtNavMeshQuery *query = nullptr;
    dtQueryFilter filter;

    DetourMap() {
        std::vector<unsigned short> verts;
        for (int z = 0; z <= SIDE; z++) {
            for (int x = 0; x <= SIDE; x++) {
                verts.push_back(x);
                verts.push_back(0);
                verts.push_back(z);
            }
        }
        const int nvp = 4;
        std::vector<unsigned short> polys;
        const auto cell = [](int p_x, int p_z) -> unsigned short {
            if (p_x < 0 || p_z < 0 || p_x >= SIDE || p_z >= SIDE) {
                return 0xffff;
            }
            return p_z * SIDE + p_x;
        };
        for (int z = 0; z < SIDE; z++) {
            for (int x = 0; x < SIDE; x++) {
                polys.push_back(vertex_index(x, z));
                polys.push_back(vertex_index(x + 1, z));
                polys.push_back(vertex_index(x + 1, z + 1));
                polys.push_back(vertex_index(x, z + 1));
                polys.push_back(cell(x, z - 1)); // edge (x, z) - (x + 1, z)
                polys.push_back(cell(x + 1, z));
                polys.push_back(cell(x, z + 1));
                polys.push_back(cell(x - 1, z));
            }
        }
        std::vector<unsigned char> areas(SIDE * SIDE, 0);
        std::vector<unsigned short> flags(SIDE * SIDE, 1);
        dtNavMeshCreateParams params = {};
        params.verts = verts.data();
        params.vertCount = int(verts.size() / 3);
        params.polys = polys.data();
        params.polyAreas = areas.data();
        params.polyFlags = flags.data();
        params.polyCount = SIDE * SIDE;
        params.nvp = nvp;
        params.walkableHeight = 2;
        params.walkableRadius = 0;
        params.walkableClimb = 1;
        params.bmin[0] = 0, params.bmin[1] = 0, params.bmin[2] = 0;
        params.bmax[0] = SIDE, params.bmax[1] = 1, params.bmax[2] = SIDE;
        params.cs = 1;
        params.ch = 1;
        params.buildBvTree = true;
        unsigned char *data = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&params, &data, &size)) {
            return;
        }
        mesh = dtAllocNavMesh();
        if (dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
            return;
        }
        query = dtAllocNavMeshQuery();
        (void)query->init(mesh, 65535);
    }
};

EngineMap &engine_map() {
    static EngineMap *made = new EngineMap(); // to process exit: the engine's tables outlive it
    return *made;
}

DetourMap &detour_map() {
    static DetourMap made;
    return made;
}

void vexel_path(benchmark::State &state, bool p_optimize) {
    EngineMap &e = engine_map();
    size_t i = 0;
    size_t points = 0;
    for (auto _ : state) {
        const Query &q = queries()[i++ % QUERIES];
        const Vector<Vector3> path = e.map.get_path(Vector3(q.from[0], q.from[1], q.from[2]),
                                                    Vector3(q.to[0], q.to[1], q.to[2]), p_optimize, 1);
        points += path.size();
        benchmark::DoNotOptimize(path.size());
    }
    state.counters["points_per_path"] = double(points) / double(state.iterations());
}

void detour_path(benchmark::State &state, bool p_straighten) {
    DetourMap &d = detour_map();
    if (!d.query) {
        state.SkipWithError("Detour mesh could not be built");
        return;
    }
    const float extents[3] = {1, 1, 1};
    static dtPolyRef corridor[4096];
    static float straight[3 * 4096];
    size_t i = 0;
    size_t points = 0;
    size_t reached = 0;
    for (auto _ : state) {
        const Query &q = queries()[i++ % QUERIES];
        dtPolyRef start = 0, end = 0;
        float start_point[3], end_point[3];
        (void)d.query->findNearestPoly(q.from, extents, &d.filter, &start, start_point);
        (void)d.query->findNearestPoly(q.to, extents, &d.filter, &end, end_point);
        int count = 0;
        (void)d.query->findPath(start, end, start_point, end_point, &d.filter, corridor, &count, 4096);
        reached += d.query->getNodePool()->getNodeCount();
        if (p_straighten && count > 0) {
            int straight_count = 0;
            (void)d.query->findStraightPath(start_point, end_point, corridor, count, straight, nullptr, nullptr,
                                            &straight_count, 4096, DT_STRAIGHTPATH_ALL_CROSSINGS);
            count = straight_count;
        }
        points += count;
        benchmark::DoNotOptimize(count);
    }
    state.counters["polygons_reached"] = double(reached) / double(state.iterations());
    state.counters[p_straighten ? "points_per_path" : "polygons_per_corridor"] =
        double(points) / double(state.iterations());
}

// Exactly QUERIES iterations: every query once on both sides.
BENCHMARK_CAPTURE(vexel_path, corridor, false)
    ->Name("vexel/path_query_100x100/corridor")
    ->Iterations(QUERIES)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(detour_path, corridor, false)
    ->Name("std/path_query_100x100/corridor")
    ->Iterations(QUERIES)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(vexel_path, straightened, true)
    ->Name("vexel/path_query_100x100/straightened")
    ->Iterations(QUERIES)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(detour_path, straightened, true)
    ->Name("std/path_query_100x100/straightened")
    ->Iterations(QUERIES)
    ->Unit(benchmark::kMicrosecond);

} // namespace
