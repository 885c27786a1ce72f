// The visual server's culling queries over 100,000 instances of a scenario, beside the same boxes
// swept in a plain std::vector and scanned through the scenario's instance records one by one
// (what the scene did before it had an index). 1,000 box queries and 1,000 rays per iteration; each side's
// hit total is checked against the sweep's. The octree index answers the same queries as a
// further column. Then moving 10,000 instances per frame: the transforms set and the frame's
// update pass (bounds and index entries), as time per instance.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/core_bench_env.h"
#include "core/math/random_number_generator.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"

namespace {

// Builds one lazily created world and runs each benchmark against it. The same random unit boxes
// go into a plain vector and into two scenarios, one per spatial index, so index queries, record
// scans and plain sweeps should all count the same hits. The query benchmarks run every query once
// per iteration, and the total of the last pass is compared with a sweep over the vector. The move
// benchmark changes this shared world, keeping the vector and the first scenario in step.
constexpr int INSTANCES = 100000;
constexpr int QUERIES = 1000;
constexpr float WORLD = 200.0f; // instances of 1 m in a cube of this edge

struct Query {
    AABB box;
    Vector3 from;
    Vector3 dir;
};

class CullWorld {
public:
    VisualServerRaster *vs = nullptr;
    RID mesh;
    RID scenario[2]; // tree, octree
    // instances[0][i], instances[1][i] and boxes[i] describe the same box; the move benchmark
    // relies on this shared index.
    std::vector<RID> instances[2];
    std::vector<AABB> boxes; // the instances' world boxes, in the same order
    std::vector<Query> queries;

    CullWorld() {
        ensure_core();
        RasterizerDummy::make_current();
        vs = memnew(VisualServerRaster);
        vs->init();
        mesh = vs->mesh_create();
        RandomNumberGenerator rng;
        // A fixed seed gives the same boxes and queries on every run, so hit totals can be
        // compared between runs.
        rng.set_seed(7);
        const AABB unit(Vector3(), Vector3(1, 1, 1));
        for (int i = 0; i < INSTANCES; i++) {
            const Vector3 at(rng.randf_range(0, WORLD), rng.randf_range(0, WORLD), rng.randf_range(0, WORLD));
            boxes.push_back(AABB(at, Vector3(1, 1, 1)));
        }
        for (int k = 0; k < 2; k++) {
            // Set before each scenario_create, so that k == 0 gives the tree and k == 1 the
            // octree. The setting stays false after the loop.
            ProjectSettings::get_singleton()->set_setting("rendering/quality/spatial_partitioning/use_bvh", k == 0);
            scenario[k] = vs->scenario_create();
            for (int i = 0; i < INSTANCES; i++) {
                const RID instance = vs->instance_create2(mesh, scenario[k]);
                // The mesh is given no surfaces, so the bounds come from this unit box. Moved to
                // boxes[i].position without rotation or scale, it equals boxes[i].
                vs->instance_set_custom_aabb(instance, unit);
                vs->instance_set_transform(instance, Transform(Basis(), boxes[i].position));
                // Ids run from 1 to 100,000, so no instance carries the id 0.
                vs->instance_attach_object_instance_id(instance, i + 1);
                instances[k].push_back(instance);
            }
            // Applies the queued transforms and bounds now, so that the first timed query doesn't
            // pay for building the index.
            VisualComponents::scene->flush_instance_updates();
        }
        for (int q = 0; q < QUERIES; q++) {
            Query query;
            // The corner stops 10 m short of the edge, which keeps the 10 m query box inside the
            // cube. A box is hit when its corner lies in an 11 m range on each axis: 11^3 / 200^3
            // * 100,000 is about 17 hits per query.
            const Vector3 at(rng.randf_range(0, WORLD - 10), rng.randf_range(0, WORLD - 10),
                             rng.randf_range(0, WORLD - 10));
            query.box = AABB(at, Vector3(10, 10, 10));
            // Rays start 1 m below the cube and run almost along +z, drifting about 2 m sideways
            // at most on each axis while they cross it. Each passes the full depth and meets about
            // 100,000 / 200^2 = 2.5 boxes.
            query.from = Vector3(rng.randf_range(0, WORLD), rng.randf_range(0, WORLD), -1);
            query.dir = Vector3(rng.randf_range(-0.01f, 0.01f), rng.randf_range(-0.01f, 0.01f), 1).normalized();
            queries.push_back(query);
        }
    }
};

CullWorld &world() {
    // Built on the first call and never freed, so set-up is paid once and changes made by one
    // benchmark are seen by those that run after it.
    static CullWorld *w = memnew(CullWorld);
    return *w;
}

// The reference totals, from the sweep.
int64_t sweep_boxes(const CullWorld &p_w) {
    int64_t hits = 0;
    for (const Query &q : p_w.queries) {
        for (const AABB &b : p_w.boxes) {
            // The bool adds 0 or 1. The inclusive test also counts boxes that only touch.
            hits += b.intersects_inclusive(q.box);
        }
    }
    return hits;
}

int64_t sweep_rays(const CullWorld &p_w) {
    int64_t hits = 0;
    for (const Query &q : p_w.queries) {
        // dir has unit length, so the segment is 10,000 m long and ends far beyond the 200 m cube.
        const Vector3 to = q.from + q.dir * 10000.0f;
        for (const AABB &b : p_w.boxes) {
            hits += b.intersects_segment(q.from, to);
        }
    }
    return hits;
}

void check(benchmark::State &p_state, int64_t p_hits, int64_t p_expected) {
    p_state.counters["hits_per_query"] = double(p_hits) / QUERIES;
    if (p_hits != p_expected) {
        p_state.SkipWithError("hit totals differ from the sweep");
    }
}

void cull_boxes(benchmark::State &p_state, int p_index) {
    CullWorld &w = world();
    // Computed outside the timed loop, and afresh on each call because the boxes may have moved
    // since the last one.
    const int64_t expected = sweep_boxes(w);
    int64_t hits = 0;
    for (auto _ : p_state) {
        // Reset per iteration, so the total covers one pass of the queries however many iterations
        // run.
        hits = 0;
        for (const Query &q : w.queries) {
            hits += w.vs->instances_cull_aabb(q.box, w.scenario[p_index]).size();
        }
        benchmark::DoNotOptimize(hits);
    }
    check(p_state, hits, expected);
}

void cull_rays(benchmark::State &p_state, int p_index) {
    CullWorld &w = world();
    const int64_t expected = sweep_rays(w);
    int64_t hits = 0;
    for (auto _ : p_state) {
        hits = 0;
        for (const Query &q : w.queries) {
            hits += w.vs->instances_cull_ray(q.from, q.dir, w.scenario[p_index]).size();
        }
        benchmark::DoNotOptimize(hits);
    }
    check(p_state, hits, expected);
}

void BM_vexel_boxes(benchmark::State &p_state) {
    cull_boxes(p_state, 0);
}
void BM_octree_boxes(benchmark::State &p_state) {
    cull_boxes(p_state, 1);
}
void BM_vexel_rays(benchmark::State &p_state) {
    cull_rays(p_state, 0);
}
void BM_octree_rays(benchmark::State &p_state) {
    cull_rays(p_state, 1);
}

void BM_std_boxes(benchmark::State &p_state) {
    CullWorld &w = world();
    int64_t hits = 0;
    for (auto _ : p_state) {
        hits = sweep_boxes(w);
        benchmark::DoNotOptimize(hits);
    }
    // Here the sweep is its own reference; the call mainly fills in the hits_per_query counter.
    check(p_state, hits, sweep_boxes(w));
}

void BM_std_rays(benchmark::State &p_state) {
    CullWorld &w = world();
    int64_t hits = 0;
    for (auto _ : p_state) {
        hits = sweep_rays(w);
        benchmark::DoNotOptimize(hits);
    }
    check(p_state, hits, sweep_rays(w));
}

// The scenario's instance list walked record by record, each box read from its record.
void BM_scan_boxes(benchmark::State &p_state) {
    CullWorld &w = world();
    const VisualServerScene::Scenario *scenario = w.vs->get_scenario_record(w.scenario[0]);
    int64_t hits = 0;
    for (auto _ : p_state) {
        hits = 0;
        for (const Query &q : w.queries) {
            for (const SelfList<VisualServerScene::Instance> *e = scenario->instances.first(); e; e = e->next()) {
                // Reads the stored world box, which is current only after flush_instance_updates
                // has run.
                hits += e->self()->transformed_aabb.intersects_inclusive(q.box);
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    check(p_state, hits, sweep_boxes(w));
}

void BM_scan_rays(benchmark::State &p_state) {
    CullWorld &w = world();
    const VisualServerScene::Scenario *scenario = w.vs->get_scenario_record(w.scenario[0]);
    int64_t hits = 0;
    for (auto _ : p_state) {
        hits = 0;
        for (const Query &q : w.queries) {
            const Vector3 to = q.from + q.dir * 10000.0f;
            for (const SelfList<VisualServerScene::Instance> *e = scenario->instances.first(); e; e = e->next()) {
                hits += e->self()->transformed_aabb.intersects_segment(q.from, to);
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    check(p_state, hits, sweep_rays(w));
}

// 10,000 of the tree scenario's instances moved by a small step each frame, and the update pass.
void BM_move_10k(benchmark::State &p_state) {
    CullWorld &w = world();
    constexpr int MOVED = 10000;
    int frame = 0;
    for (auto _ : p_state) {
        // Frame 0 moves by -0.05, frame 1 by +0.05, and so on, so the instances swing between two
        // places and don't drift away.
        const float shift = (frame++ & 1) ? 0.05f : -0.05f;
        for (int i = 0; i < MOVED; i++) {
            // The vector moves along with the tree scenario, so that later sweeps still match it.
            // The octree scenario is not moved.
            w.boxes[i].position.x += shift;
            w.vs->instance_set_transform(w.instances[0][i], Transform(Basis(), w.boxes[i].position));
        }
        // Inside the timed loop, so each frame pays for its own index update and no work piles up
        // for the next.
        VisualComponents::scene->flush_instance_updates();
    }
    p_state.SetItemsProcessed(int64_t(p_state.iterations()) * MOVED);
    p_state.SetLabel("time per frame of 10,000 moves; items/s counts instances");
}

} // namespace

BENCHMARK(BM_vexel_boxes)->Name("vexel/cull_aabb_100k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_std_boxes)->Name("std/cull_aabb_100k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scan_boxes)->Name("scan/cull_aabb_100k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_octree_boxes)->Name("octree/cull_aabb_100k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vexel_rays)->Name("vexel/cull_ray_100k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_std_rays)->Name("std/cull_ray_100k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scan_rays)->Name("scan/cull_ray_100k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_octree_rays)->Name("octree/cull_ray_100k")->Unit(benchmark::kMillisecond);
// Registered last because it shifts the boxes but not the octree's instances; by default
// benchmarks run in registration order, so the octree's checks are done by then.
BENCHMARK(BM_move_10k)->Name("instances/move_10k")->Unit(benchmark::kMillisecond);
