// Path queries on a navigation mesh of 100x100 unit cells (one region, 10,000 square polygons),
// the engine's map query beside Detour's on the same cells (the "std" side of each printed ratio).
// Each side answers the same 10,000 queries, each once, one per iteration, and each query includes
// finding the polygons under its two ends. Two pairs:
// - corridor: the engine's search with its path through edge middles (optimize off) beside
//   Detour's findPath, which answers the corridor of polygons;
// - straightened: the engine's search straightened by its funnel, with a point at every pathway it
//   crosses, beside findPath followed by findStraightPath with every crossing (the same output).
//
// Then a baked mesh: a 200x200 m floor with 100 pillars of 2x2 m, 3 m high, every 20 m.
// - bake: the engine's build of that triangle list (NavigationMeshGenerator, stored into a
//   NavigationMesh) beside the same Recast calls with the same settings made directly, both ending
//   at the detail mesh; both must give the same number of triangles.
// - baked path: 2,000 queries between points clear of the pillars, the engine's map over the baked
//   triangles (straightened) beside Detour's findPath + findStraightPath over the poly mesh and
//   detail mesh of the same build (its convex polygons: a few times fewer than the triangles the
//   bake stores, the "polygons" counter of each side). Every query must end at the same place on
//   both sides, and the mean path lengths must agree within 5%.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <cstdint>
#include <vector>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/Recast.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourNode.h>

#include "core/register_core_types.h"
#include "modules/navigation/nav_map.h"
#include "modules/navigation/nav_region.h"
#include "modules/navigation/navigation_mesh_generator.h"

namespace {

// Polygon and vertex indices are stored as unsigned short on the Detour side, where 0xffff marks a
// border. At 100 the largest are polygon 9999 and vertex 10200, so a larger side has to keep both
// below 0xffff.
constexpr int SIDE = 100;
constexpr int QUERIES = 10000;

struct Query {
    float from[3];
    float to[3];
};

// Built on the first call and then shared. The seed is fixed, so both sides and every run get the
// same list in the same order.
const std::vector<Query> &queries() {
    static const std::vector<Query> made = [] {
        std::vector<Query> list(QUERIES);
        uint32_t seed = 5;
        const auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result lies
            // from 0 up to but not including 100. A shifted seed of 8388608 is half of 2^24 and
            // gives 50.
            return float(seed >> 8) / float(1 << 24) * SIDE;
        };
        for (Query &q : list) {
            // The comma operators fix the order of the draws (from x, from z, to x, to z).
            // Reordering them changes every query.
            q.from[0] = next(), q.from[1] = 0, q.from[2] = next();
            q.to[0] = next(), q.to[1] = 0, q.to[2] = next();
        }
        return list;
    }();
    return made;
}

// Numbers the grid corners row by row along z, with SIDE + 1 corners in a row: (0, 1) is 101 and
// (100, 100) is 10200. Both maps push their vertices with z in the outer loop and x in the inner
// one to match this.
int vertex_index(int p_x, int p_z) {
    return p_z * (SIDE + 1) + p_x;
}

void set_up_core() {
    // The static's initialiser runs once, so every builder can call this without registering the
    // core types twice.
    static const bool done = [] {
        register_core_types();
        return true;
    }();
    (void)done;
}

struct EngineMap {
    NavMap map;
    NavRegion region;
    RID_Owner<NavRegion> owner;

    EngineMap() {
        set_up_core();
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
                // The corners go around the cell: cell (0, 0) is 0, 1, 102, 101. DetourMap lists
                // its corners in the same order.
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
        // Synchronised once here, after the region has its map and its mesh, so that this work
        // falls in the setup and not in a timed query.
        map.sync();
    }
};

struct DetourMap {
    dtNavMesh *mesh = nullptr;
    // Stays null when any step of the build fails. The benchmarks test this pointer, not mesh, to
    // learn whether the map can be used.
    dtNavMeshQuery *query = nullptr;
    dtQueryFilter filter;

    DetourMap() {
        // Detour takes vertices as whole cell counts from bmin. With cs and ch at 1 and bmin at
        // zero, these numbers are also the world positions that the queries use.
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
        // Gives the index of a neighbouring polygon, or 0xffff where the grid ends. The parameters
        // are signed so that x - 1 and z - 1 can arrive as -1: cell(3, 2) is 203 and cell(-1, 0)
        // is 0xffff.
        const auto cell = [](int p_x, int p_z) -> unsigned short {
            if (p_x < 0 || p_z < 0 || p_x >= SIDE || p_z >= SIDE) {
                return 0xffff;
            }
            return p_z * SIDE + p_x;
        };
        for (int z = 0; z < SIDE; z++) {
            for (int x = 0; x < SIDE; x++) {
                // Each polygon takes 2 * nvp entries: its four corners, then the neighbour across
                // each edge, edge k running from corner k to the next. Cell (5, 3) is polygon 305
                // and its neighbours are 205, 306, 405 and 304. The two halves must keep the same
                // order, or the search would step through the wrong edge.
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
        // A default dtQueryFilter passes only polygons with at least one flag bit set, so flags of
        // 0 would hide the whole mesh from the queries.
        std::vector<unsigned short> flags(SIDE * SIDE, 1);
        // Zeroed so that the fields not set below count as absent. No detail mesh is given here,
        // and Detour then triangulates the flat polygons itself.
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
        // The bounding volume tree lets findNearestPoly look up polygons near a point without
        // testing all 10,000.
        params.buildBvTree = true;
        unsigned char *data = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&params, &data, &size)) {
            return;
        }
        mesh = dtAllocNavMesh();
        // DT_TILE_FREE_DATA hands the data block to the mesh, which frees it with the tile, so it
        // must not be freed here after a successful init.
        if (dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
            return;
        }
        // The query gets 65535 search nodes, the most its 16-bit node indices allow. That is well
        // above the 10,000 polygons, so a search does not stop early for want of nodes.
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
    // Fetched before the loop so that building the map on first use is not timed.
    EngineMap &e = engine_map();
    size_t i = 0;
    size_t points = 0;
    for (auto _ : state) {
        const Query &q = queries()[i++ % QUERIES];
        const Vector<Vector3> path =
            e.map.get_path(Vector3(q.from[0], q.from[1], q.from[2]), Vector3(q.to[0], q.to[1], q.to[2]), p_optimize, 1);
        points += path.size();
        // Keeps the compiler from discarding the result as unused.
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
    // Half sizes of the box searched around each end, so the box is 2 units wide on each axis. The
    // queries lie on the mesh at height 0, well within it.
    const float extents[3] = {1, 1, 1};
    // Scratch shared by all iterations, static to keep it off the stack. Opposite corner cells are
    // joined by a corridor of 199 polygons at the shortest (99 steps each way and the first cell),
    // far below the 4096 limit.
    static dtPolyRef corridor[4096];
    static float straight[3 * 4096];
    size_t i = 0;
    size_t points = 0;
    size_t reached = 0;
    for (auto _ : state) {
        const Query &q = queries()[i++ % QUERIES];
        // Zero is Detour's null reference. If no polygon is found under an end, findPath refuses
        // the reference, count stays 0 and the straightening below is skipped.
        dtPolyRef start = 0, end = 0;
        float start_point[3], end_point[3];
        (void)d.query->findNearestPoly(q.from, extents, &d.filter, &start, start_point);
        (void)d.query->findNearestPoly(q.to, extents, &d.filter, &end, end_point);
        int count = 0;
        (void)d.query->findPath(start, end, start_point, end_point, &d.filter, corridor, &count, 4096);
        // The node pool is reused from search to search, so its count has to be read here, before
        // the next query.
        reached += d.query->getNodePool()->getNodeCount();
        // The corridor is the input to the straightening. Afterwards count holds points instead of
        // polygons, which is why the counter at the end changes its name with p_straighten.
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

// -- The baked 200x200 m mesh ------------------------------------------------------------------------

constexpr float FLOOR_SIDE = 200;
// Ten pillars at a spacing of 20 span exactly the 200 of FLOOR_SIDE. These constants have to
// change together.
constexpr int PILLARS_PER_SIDE = 10;
constexpr float PILLAR_SPACING = 20;
constexpr float PILLAR_HALF = 1;
constexpr float PILLAR_HEIGHT = 3;
constexpr int BAKED_QUERIES = 2000;
constexpr float BAKE_CELL_SIZE = 0.3f;

typedef NavigationMeshGenerator::SourceGeometry SourceGeometry;

// Half a spacing in from the floor's edge: index 0 is at 10 and index 9 at 190. The clear test in
// baked_queries relies on this same offset.
float pillar_centre(int p_index) {
    return PILLAR_SPACING * 0.5f + PILLAR_SPACING * p_index;
}

void add_quad(SourceGeometry &r_geometry, const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c,
              const Vector3 &p_d) {
    // Read before the vertices are added, so that the indices below point at this quad's own four
    // corners. Quads share no vertices.
    const int base = r_geometry.vertex_count();
    for (const Vector3 &v : {p_a, p_b, p_c, p_d}) {
        (void)r_geometry.vertices.push_back(v.x);
        (void)r_geometry.vertices.push_back(v.y);
        (void)r_geometry.vertices.push_back(v.z);
    }
    // Wound as the parse leaves its triangles: the order Recast reads as facing up.
    for (int k : {0, 2, 1, 0, 3, 2}) {
        (void)r_geometry.indices.push_back(base + k);
    }
}

// The floor and the pillars' tops and sides as the parse would hand them to the build.
const SourceGeometry &baked_source() {
    static const SourceGeometry made = [] {
        // The bakes may be the first benchmarks to run when a filter is given, so the core types
        // are registered here too. If a map has already done it, this does nothing.
        set_up_core();
        SourceGeometry g;
        // With the winding used by add_quad, the first triangle is (0, 0, 0), (200, 0, 200), (200,
        // 0, 0), whose normal points up along y. Listing the corners the other way round would
        // turn the floor over and leave it unwalkable.
        add_quad(g, Vector3(0, 0, 0), Vector3(FLOOR_SIDE, 0, 0), Vector3(FLOOR_SIDE, 0, FLOOR_SIDE),
                 Vector3(0, 0, FLOOR_SIDE));
        for (int i = 0; i < PILLARS_PER_SIDE; i++) {
            for (int j = 0; j < PILLARS_PER_SIDE; j++) {
                // Pillar 0 spans 9 to 11. Each pillar adds a top and four sides but no underside,
                // so the whole source is 1 + 100 * 5 = 501 quads, or 1,002 triangles over 2,004
                // vertices.
                const float x0 = pillar_centre(i) - PILLAR_HALF, x1 = pillar_centre(i) + PILLAR_HALF;
                const float z0 = pillar_centre(j) - PILLAR_HALF, z1 = pillar_centre(j) + PILLAR_HALF;
                const float h = PILLAR_HEIGHT;
                add_quad(g, Vector3(x0, h, z0), Vector3(x1, h, z0), Vector3(x1, h, z1), Vector3(x0, h, z1));
                add_quad(g, Vector3(x0, 0, z0), Vector3(x0, h, z0), Vector3(x1, h, z0), Vector3(x1, 0, z0));
                add_quad(g, Vector3(x1, 0, z0), Vector3(x1, h, z0), Vector3(x1, h, z1), Vector3(x1, 0, z1));
                add_quad(g, Vector3(x1, 0, z1), Vector3(x1, h, z1), Vector3(x0, h, z1), Vector3(x0, 0, z1));
                add_quad(g, Vector3(x0, 0, z1), Vector3(x0, h, z1), Vector3(x0, h, z0), Vector3(x0, 0, z0));
            }
        }
        return g;
    }();
    return made;
}

// The one place both bakes take their settings from; whatever is not set here keeps
// NavigationMesh's defaults. The cell height 0.2 is written again in BakedEngineMap and must be
// changed there as well.
Ref<NavigationMesh> bake_settings() {
    Ref<NavigationMesh> mesh;
    mesh.instance();
    mesh->set_cell_size(BAKE_CELL_SIZE);
    mesh->set_cell_height(0.2f);
    return mesh;
}

// Recast's own build: the calls the engine makes, with the settings it derives, to the detail mesh.
struct RecastBuild {
    // Both meshes belong to this object and are freed by its destructor, so anything that reads
    // them must be done before the object goes out of scope. They stay null if the heightfield
    // cannot be created, and the Recast free calls accept that.
    rcPolyMesh *poly = nullptr;
    rcPolyMeshDetail *detail = nullptr;
    rcConfig cfg{};
    bool ok = false;

    explicit RecastBuild(const SourceGeometry &p_geometry) {
        NavigationMeshGenerator::BuildSettings s;
        // The engine derives the settings, including the lengths that Recast wants in cells, so
        // the two builds cannot drift apart through a second copy of that arithmetic.
        NavigationMeshGenerator::_compute_settings(bake_settings(), p_geometry, s);
        cfg.cs = s.cs;
        cfg.ch = s.ch;
        cfg.walkableSlopeAngle = s.walkable_slope_angle;
        cfg.walkableHeight = s.walkable_height;
        cfg.walkableClimb = s.walkable_climb;
        cfg.walkableRadius = s.walkable_radius;
        cfg.maxEdgeLen = s.max_edge_len;
        cfg.maxSimplificationError = s.max_simplification_error;
        cfg.minRegionArea = s.min_region_area;
        cfg.mergeRegionArea = s.merge_region_area;
        cfg.maxVertsPerPoly = s.max_verts_per_poly;
        cfg.detailSampleDist = s.detail_sample_dist;
        cfg.detailSampleMaxError = s.detail_sample_max_error;
        for (int a = 0; a < 3; a++) {
            cfg.bmin[a] = s.bmin[a];
            cfg.bmax[a] = s.bmax[a];
        }
        // Needs the bounds and cs set above. The size is rounded to whole cells: a span of 200 at
        // 0.3 is 666.7, so 667 cells.
        rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
        rcContext ctx;
        const float *verts = p_geometry.vertices.ptr();
        const int nverts = p_geometry.vertex_count();
        const int *tris = p_geometry.indices.ptr();
        const int ntris = p_geometry.indices.size() / 3;
        rcHeightfield *hf = rcAllocHeightfield();
        if (!rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
            rcFreeHeightField(hf);
            return;
        }
        // Zero is Recast's unwalkable area. The marking call only raises triangles that are flat
        // enough, so the vertical pillar sides stay 0 and enter the heightfield as obstacles.
        std::vector<unsigned char> areas(ntris, 0);
        rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, tris, ntris, areas.data());
        rcRasterizeTriangles(&ctx, verts, nverts, tris, areas.data(), ntris, *hf, cfg.walkableClimb);
        rcCompactHeightfield *chf = rcAllocCompactHeightfield();
        rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf);
        // The compact heightfield holds its own copy of the open spans, so the solid one can go at
        // this point.
        rcFreeHeightField(hf);
        // Erosion comes before the distance field and the regions so that both are computed on the
        // area an agent's centre can reach. Eroding later would leave regions running up to the
        // pillars.
        rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
        // rcBuildRegions grows its regions from this distance field, so the two calls cannot be
        // swapped.
        rcBuildDistanceField(&ctx, *chf);
        rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
        rcContourSet *cset = rcAllocContourSet();
        rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
        poly = rcAllocPolyMesh();
        rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *poly);
        detail = rcAllocPolyMeshDetail();
        // The detail mesh samples its heights from the compact heightfield, which is why that is
        // freed only after this call.
        ok = rcBuildPolyMeshDetail(&ctx, *poly, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
    }
    ~RecastBuild() {
        rcFreePolyMesh(poly);
        rcFreePolyMeshDetail(detail);
    }
};

void vexel_bake(benchmark::State &state) {
    const SourceGeometry &source = baked_source();
    int triangles = 0;
    for (auto _ : state) {
        // A new mesh for each iteration, since the build stores its result in the one it is given.
        Ref<NavigationMesh> mesh = bake_settings();
        NavigationMeshGenerator::_build_recast_navigation_mesh(mesh, source);
        triangles = mesh->get_polygon_count();
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = triangles;
    // Built after the loop, so the comparison costs no measured time. The engine stores each
    // detail triangle as one polygon, which makes its polygon count comparable with ntris.
    RecastBuild reference(source);
    if (!reference.ok || reference.detail->ntris != triangles) {
        state.SkipWithError("the two bakes built different meshes");
    }
}

void std_bake(benchmark::State &state) {
    const SourceGeometry &source = baked_source();
    int triangles = 0;
    for (auto _ : state) {
        // The object dies at the end of the iteration, so freeing the two meshes is timed along
        // with the build, as the release of the engine's mesh is in vexel_bake.
        RecastBuild build(source);
        triangles = build.ok ? build.detail->ntris : -1;
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = triangles;
}

const std::vector<Query> &baked_queries() {
    static const std::vector<Query> made = [] {
        std::vector<Query> list;
        uint32_t seed = 11;
        const auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            // Maps the draw to the range from 2 to 198, at least 2 m inside the floor's edges: a
            // draw of one half gives 100.
            return 2.0f + float(seed >> 8) / float(1 << 24) * (FLOOR_SIDE - 4.0f);
        };
        // Clear of the pillars by more than the eroded margin, so both sides start on the floor.
        const auto clear = [](float p_x, float p_z) {
            // The remainder puts every pillar's centre at 10. For x = 33 it is 13, a distance of
            // 3, over the 2.5 required, so the point is clear whatever its z. For x = 51 it is 11,
            // a distance of 1, and z has to decide. Together this keeps points out of a 5 x 5 m
            // square around each pillar.
            const float dx = std::fabs(std::fmod(p_x, PILLAR_SPACING) - PILLAR_SPACING * 0.5f);
            const float dz = std::fabs(std::fmod(p_z, PILLAR_SPACING) - PILLAR_SPACING * 0.5f);
            return dx > PILLAR_HALF + 1.5f || dz > PILLAR_HALF + 1.5f;
        };
        // Draws until enough queries pass. A rejected query still uses up four draws, so changing
        // the pillar constants or the margin changes the queries that follow.
        while (int(list.size()) < BAKED_QUERIES) {
            Query q;
            q.from[0] = next(), q.from[1] = 0, q.from[2] = next();
            q.to[0] = next(), q.to[1] = 0, q.to[2] = next();
            if (clear(q.from[0], q.from[2]) && clear(q.to[0], q.to[2])) {
                list.push_back(q);
            }
        }
        return list;
    }();
    return made;
}

struct BakedEngineMap {
    NavMap map;
    NavRegion region;
    RID_Owner<NavRegion> owner;
    // Counts the stored detail triangles. The field of the same name in BakedDetourMap counts
    // convex polygons.
    int polygons = 0;

    BakedEngineMap() {
        Ref<NavigationMesh> mesh = bake_settings();
        NavigationMeshGenerator::_build_recast_navigation_mesh(mesh, baked_source());
        polygons = mesh->get_polygon_count();
        region.self = owner.make_rid(&region);
        // The same cell size and height as the bake, set before the region brings in its mesh and
        // before sync works on it.
        map.set_cell_size(BAKE_CELL_SIZE);
        map.set_cell_height(0.2f);
        map.add_region(&region);
        region.set_map(&map);
        region.set_mesh(mesh);
        map.sync();
    }
};

struct BakedDetourMap {
    dtNavMesh *mesh = nullptr;
    dtNavMeshQuery *query = nullptr;
    dtQueryFilter filter;
    int polygons = 0;

    BakedDetourMap() {
        // Local to the constructor: dtCreateNavMeshData copies what it needs into its own block,
        // so the Recast meshes can be freed when this returns.
        RecastBuild build(baked_source());
        if (!build.ok) {
            return;
        }
        polygons = build.poly->npolys;
        // rcBuildPolyMesh leaves the polygon flags at 0 for the caller to fill, and the default
        // filter would reject those, so every polygon gets a 1 from this list instead.
        std::vector<unsigned short> flags(build.poly->npolys, 1);
        dtNavMeshCreateParams params = {};
        params.verts = build.poly->verts;
        params.vertCount = build.poly->nverts;
        params.polys = build.poly->polys;
        params.polyAreas = build.poly->areas;
        params.polyFlags = flags.data();
        params.polyCount = build.poly->npolys;
        params.nvp = build.poly->nvp;
        params.detailMeshes = build.detail->meshes;
        params.detailVerts = build.detail->verts;
        params.detailVertsCount = build.detail->nverts;
        params.detailTris = build.detail->tris;
        params.detailTriCount = build.detail->ntris;
        // Recast's configuration counts these in cells while Detour wants world units: heights are
        // multiplied by ch, the radius by cs.
        params.walkableHeight = build.cfg.walkableHeight * build.cfg.ch;
        params.walkableRadius = build.cfg.walkableRadius * build.cfg.cs;
        params.walkableClimb = build.cfg.walkableClimb * build.cfg.ch;
        for (int a = 0; a < 3; a++) {
            // The vertices are cell offsets from the poly mesh's own bmin, so the bounds must come
            // from there for the positions to line up with the queries.
            params.bmin[a] = build.poly->bmin[a];
            params.bmax[a] = build.poly->bmax[a];
        }
        params.cs = build.cfg.cs;
        params.ch = build.cfg.ch;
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

BakedEngineMap &baked_engine_map() {
    static BakedEngineMap *made = new BakedEngineMap(); // to process exit, as engine_map
    return *made;
}

BakedDetourMap &baked_detour_map() {
    static BakedDetourMap made;
    return made;
}

// What each side answered, query by query, so that the check can compare them once both have run:
// the same queries must give paths on both sides that end at the same place, and the mean lengths
// must agree within 5% (the engine searches the detail triangles, Detour the convex polygons, so
// the corridors and with them the lengths can differ a little).
struct BakedAnswers {
    std::vector<float> length;
    std::vector<Vector3> end;
};
// Index 0 holds the engine's answers and index 1 Detour's; record and check_answers depend on
// this.
BakedAnswers baked_answers[2];

void record(int p_side, int p_query, float p_length, const Vector3 &p_end) {
    BakedAnswers &a = baked_answers[p_side];
    // The first call fills every slot with -1, which no real length can be, so a query that is
    // never recorded shows up as unanswered in the check.
    if (a.length.empty()) {
        a.length.assign(BAKED_QUERIES, -1.0f);
        a.end.assign(BAKED_QUERIES, Vector3());
    }
    a.length[p_query] = p_length;
    a.end[p_query] = p_end;
}

// Both baked path benchmarks call this when they finish. The first finds the other side empty and
// returns; the second does the comparison, and its line carries the mean lengths or the error.
void check_answers(benchmark::State &state) {
    if (baked_answers[0].length.empty() || baked_answers[1].length.empty()) {
        return; // the other side has not run (a filter chose one side only)
    }
    double sums[2] = {0, 0};
    for (int q = 0; q < BAKED_QUERIES; q++) {
        const float a = baked_answers[0].length[q], b = baked_answers[1].length[q];
        const Vector3 ea = baked_answers[0].end[q], eb = baked_answers[1].end[q];
        // Ends are compared on the ground plane only, leaving height out. The tolerance is two
        // cells of 0.3: ends 0.5 apart in x and 0.4 in z are 0.64 apart and fail.
        if (a < 0 || b < 0 || Vector2(ea.x - eb.x, ea.z - eb.z).length() > 0.6f) {
            state.SkipWithError(("query " + std::to_string(q) + " was not answered alike").c_str());
            return;
        }
        sums[0] += a;
        sums[1] += b;
    }
    state.counters["mean_length_vexel"] = sums[0] / BAKED_QUERIES;
    state.counters["mean_length_std"] = sums[1] / BAKED_QUERIES;
    // Both sums cover the same number of queries, so comparing them is the same as comparing the
    // means. With a Detour mean of 100, an engine mean from 95 to 105 passes.
    if (std::fabs(sums[0] - sums[1]) > 0.05 * sums[1]) {
        const std::string message =
            "the two sides found paths of different mean lengths: " + std::to_string(sums[0] / BAKED_QUERIES) +
            " and " + std::to_string(sums[1] / BAKED_QUERIES);
        state.SkipWithError(message.c_str());
    }
}

void vexel_baked_path(benchmark::State &state) {
    BakedEngineMap &e = baked_engine_map();
    std::vector<Vector<Vector3>> paths(BAKED_QUERIES); // kept (shared, not copied) to be checked after
    size_t i = 0;
    for (auto _ : state) {
        const int index = int(i++ % BAKED_QUERIES);
        const Query &q = baked_queries()[index];
        paths[index] =
            e.map.get_path(Vector3(q.from[0], q.from[1], q.from[2]), Vector3(q.to[0], q.to[1], q.to[2]), true, 1);
    }
    for (int index = 0; index < BAKED_QUERIES; index++) {
        const Vector<Vector3> &path = paths[index];
        // An empty path is recorded as -1, unanswered. A path of a single point is a valid answer
        // of length 0.
        float length = path.size() > 0 ? 0.0f : -1.0f;
        for (int k = 1; k < path.size(); k++) {
            length += path[k].distance_to(path[k - 1]);
        }
        record(0, index, length, path.size() > 0 ? path[path.size() - 1] : Vector3());
    }
    state.counters["polygons"] = e.polygons;
    check_answers(state);
}

void std_baked_path(benchmark::State &state) {
    BakedDetourMap &d = baked_detour_map();
    if (!d.query) {
        state.SkipWithError("Detour mesh could not be built");
        return;
    }
    // Half sizes again: 2 m to each side and 4 m up and down, which leaves room for the baked
    // surface lying slightly off height 0.
    const float extents[3] = {2, 4, 2};
    static dtPolyRef corridor[4096];
    static float straight[3 * 4096];
    std::vector<std::vector<float>> paths(BAKED_QUERIES); // copied out of the scratch to be checked after
    size_t i = 0;
    for (auto _ : state) {
        const int index = int(i++ % BAKED_QUERIES);
        const Query &q = baked_queries()[index];
        dtPolyRef start = 0, end = 0;
        float start_point[3], end_point[3];
        (void)d.query->findNearestPoly(q.from, extents, &d.filter, &start, start_point);
        (void)d.query->findNearestPoly(q.to, extents, &d.filter, &end, end_point);
        int count = 0;
        (void)d.query->findPath(start, end, start_point, end_point, &d.filter, corridor, &count, 4096);
        // Stays 0 when there is no corridor, so the stored path is empty and is later recorded as
        // unanswered.
        int straight_count = 0;
        if (count > 0) {
            (void)d.query->findStraightPath(start_point, end_point, corridor, count, straight, nullptr, nullptr,
                                            &straight_count, 4096, 0);
        }
        paths[index].assign(straight, straight + 3 * straight_count); // the engine's side returns its copy too
    }
    for (int index = 0; index < BAKED_QUERIES; index++) {
        const std::vector<float> &p = paths[index];
        const int count = int(p.size() / 3);
        float length = count > 0 ? 0.0f : -1.0f;
        for (int k = 1; k < count; k++) {
            // Point k starts at 3 * k, so the offsets -3, -2 and -1 are the x, y and z of the
            // point before it. For k = 1 these are entries 0, 1 and 2.
            const float dx = p[3 * k] - p[3 * k - 3];
            const float dy = p[3 * k + 1] - p[3 * k - 2];
            const float dz = p[3 * k + 2] - p[3 * k - 1];
            length += std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        record(1, index, length, count > 0 ? Vector3(p[3 * count - 3], p[3 * count - 2], p[3 * count - 1]) : Vector3());
    }
    state.counters["polygons"] = d.polygons;
    check_answers(state);
}

BENCHMARK(vexel_bake)->Name("vexel/bake_200x200_pillars")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(std_bake)->Name("std/bake_200x200_pillars")->Iterations(5)->Unit(benchmark::kMillisecond);
// The iteration count has to reach BAKED_QUERIES on both sides. With fewer, the remaining paths
// would stay empty, be recorded as -1 and fail the check.
BENCHMARK(std_baked_path)
    ->Name("std/path_query_baked_200x200/straightened")
    ->Iterations(BAKED_QUERIES)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(vexel_baked_path)
    ->Name("vexel/path_query_baked_200x200/straightened")
    ->Iterations(BAKED_QUERIES)
    ->Unit(benchmark::kMicrosecond);

} // namespace
