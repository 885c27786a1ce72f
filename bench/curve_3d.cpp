// Curve3D: baking a 1,000-point path (positions, tilts and up vectors at the default interval),
// and 100,000 distance queries on the baked path. No other implementation runs beside it, so the
// times are printed alone.

#include <benchmark/benchmark.h>

#include <random>

#include "core/register_core_types.h"
#include "scene/resources/curve.h"

namespace {

const int kPointCount = 1000;
const int kQueryCount = 100000;

// A helix-like path with points about one unit apart and bent handles, so that every segment
// curves.
Ref<Curve3D> make_path() {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    Ref<Curve3D> curve;
    curve.instance();
    for (int i = 0; i < kPointCount; i++) {
        const float a = i * 0.35f;
        const Vector3 pos(Math::cos(a) * 3.0f, i * 0.1f, Math::sin(a) * 3.0f);
        const Vector3 handle(jitter(rng), jitter(rng), jitter(rng));
        curve->add_point(pos, -handle, handle);
    }
    return curve;
}

struct CoreTypes {
    CoreTypes() { register_core_types(); }
    ~CoreTypes() { unregister_core_types(); }
};

void curve_3d_bake(benchmark::State &state) {
    CoreTypes core;
    Ref<Curve3D> curve = make_path();
    int baked = 0;
    for (auto _ : state) {
        curve->set_bake_interval(curve->get_bake_interval()); // marks the bake stale
        benchmark::DoNotOptimize(curve->get_baked_length());
    }
    baked = curve->get_baked_points().size();
    state.counters["baked_points"] = baked;
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(curve_3d_bake)->Name("curve_3d/bake_1000_points")->Unit(benchmark::kMillisecond);

void curve_3d_interpolate_baked(benchmark::State &state) {
    CoreTypes core;
    Ref<Curve3D> curve = make_path();
    const float length = curve->get_baked_length();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> offset(0, length);
    std::vector<float> offsets(kQueryCount);
    for (float &o : offsets) {
        o = offset(rng);
    }
    for (auto _ : state) {
        Vector3 sum;
        for (float o : offsets) {
            sum += curve->interpolate_baked(o, state.range(0) != 0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kQueryCount);
}
BENCHMARK(curve_3d_interpolate_baked)
    ->Name("curve_3d/interpolate_baked_100k")
    ->ArgName("cubic")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
