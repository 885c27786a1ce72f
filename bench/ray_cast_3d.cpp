// 1,000 enabled RayCast nodes over a floor, updated by the tree's physics frame, beside the same
// 1,000 rays asked of the same space's direct state in a plain loop: the ratio is the node's
// bookkeeping (the tree's internal physics pass, the world and space-state look-ups, the global
// transform and the stored result) over the bare queries. The node side times one physics frame
// of the tree (tree->iteration and iteration_end, whose other steps have nothing to do here); the
// direct side uses the rays' global start and end points, computed once. Both sides hit the floor
// with every ray (checked after the loop) on the same space, timed on the same clock.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/server_scene_bench_env.h"
#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/physics_body.h"
#include "scene/3d/ray_cast.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/box_shape.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/visual/visual_server_raster.h"

namespace {

constexpr int RAYS = 1000;
constexpr float STEP = 1.0f / 60;

// Core, settings, message queue, the visual server over the dummy rasterizer, both physics
// servers, the scene classes and a started tree holding a floor (top face at y = 0, 100 wide) and
// the rays, 40 × 25 over it, 2 above, casting 5 down.
class RayFixture {
    ServerSceneBenchEnv env;

public:
    SceneTree *const tree = env.tree;
    PhysicsServerSW *const physics_server = env.physics_server;
    std::vector<RayCast *> rays;

    RayFixture() : env(true) {
        Ref<BoxShape> box;
        box.instance();
        box->set_extents(Vector3(50, 0.5f, 50));
        StaticBody *floor = memnew(StaticBody);
        CollisionShape *floor_shape = memnew(CollisionShape);
        floor_shape->set_shape(box);
        floor->add_child(floor_shape);
        floor->set_translation(Vector3(0, -0.5f, 0));
        tree->get_root()->add_child(floor);
        for (int i = 0; i < RAYS; i++) {
            RayCast *ray = memnew(RayCast);
            ray->set_translation(Vector3(float(i % 40) * 2 - 39, 2, float(i / 40) * 2 - 24));
            ray->set_cast_to(Vector3(0, -5, 0));
            ray->set_enabled(true);
            tree->get_root()->add_child(ray);
            rays.push_back(ray);
        }
        // The floor reaches the space, and every transform is known.
        for (int i = 0; i < 2; i++) {
            frame();
            physics_server->step(STEP);
        }
    }
    RayFixture(const RayFixture &) = delete;
    RayFixture &operator=(const RayFixture &) = delete;

    // The tree's physics frame: the rays cast in its internal physics pass.
    void frame() {
        tree->iteration(STEP);
        tree->iteration_end();
    }
    PhysicsDirectSpaceState *space_state() const {
        return PhysicsServer::get_singleton()->space_get_direct_state(tree->get_root()->get_world()->get_space());
    }
};

RayFixture &fixture() {
    static RayFixture instance;
    return instance;
}

void BM_RayCastNodes(benchmark::State &state) {
    RayFixture &f = fixture();
    for (auto _ : state) {
        f.frame();
    }
    for (const RayCast *ray : f.rays) {
        if (!ray->is_colliding()) {
            state.SkipWithError("a ray missed the floor");
            return;
        }
    }
    state.counters["per_ray"] =
        benchmark::Counter(RAYS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DirectRayQueries(benchmark::State &state) {
    RayFixture &f = fixture();
    std::vector<Vector3> from, to;
    for (const RayCast *ray : f.rays) {
        const Transform t = ray->get_global_transform();
        from.push_back(t.origin);
        to.push_back(t.xform(ray->get_cast_to()));
    }
    PhysicsDirectSpaceState *dss = f.space_state();
    const Set<RID> exclude;
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int i = 0; i < RAYS; i++) {
            PhysicsDirectSpaceState::RayResult result;
            hits += dss->intersect_ray(from[i], to[i], result, exclude, 1, true, false);
            benchmark::DoNotOptimize(result);
        }
    }
    if (hits != RAYS) {
        state.SkipWithError("a ray missed the floor");
        return;
    }
    state.counters["per_ray"] =
        benchmark::Counter(RAYS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_RayCastNodes)->Name("vexel/ray_cast_3d/1000_rays")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectRayQueries)->Name("std/ray_cast_3d/1000_rays")->Unit(benchmark::kMicrosecond);
