/*
 * Times single draws from a RandomNumberGenerator, with each benchmark handing its kind of draw as
 * a lambda to one shared loop.
 */
#include <benchmark/benchmark.h>

#include "core/math/random_number_generator.h"
#include "core/register_core_types.h"

namespace {

// Draws of one generator object, made once: registration and allocation stay out of the loop.
template <class Draw> void draw_loop(benchmark::State &state, Draw p_draw) {
    // The library may call a benchmark function several times to settle its iteration count, so
    // this set-up must pair with the teardown below on every call.
    register_core_types();
    {
        // The inner block drops this reference before the core types are unregistered.
        Ref<RandomNumberGenerator> rng(memnew(RandomNumberGenerator));
        // A fixed seed starts every call from the same state, which keeps runs comparable.
        rng->set_seed(12345);
        for (auto _ : state) {
            // Keeps the compiler from discarding a draw whose result is otherwise unused.
            benchmark::DoNotOptimize(p_draw(*rng.ptr()));
        }
    }
    unregister_core_types();
}

void BM_Randi(benchmark::State &state) {
    draw_loop(state, [](RandomNumberGenerator &r) { return r.randi(); });
}
void BM_Randf(benchmark::State &state) {
    draw_loop(state, [](RandomNumberGenerator &r) { return r.randf(); });
}
void BM_Randfn(benchmark::State &state) {
    draw_loop(state, [](RandomNumberGenerator &r) { return r.randfn(); });
}
void BM_RandfRange(benchmark::State &state) {
    draw_loop(state, [](RandomNumberGenerator &r) { return r.randf_range(-10.0f, 10.0f); });
}
void BM_RandiRange(benchmark::State &state) {
    draw_loop(state, [](RandomNumberGenerator &r) { return r.randi_range(-1000, 1000); });
}

} // namespace

// Order does not matter here, as no generator is shared between benchmarks.
BENCHMARK(BM_Randi);
BENCHMARK(BM_Randf);
BENCHMARK(BM_Randfn);
BENCHMARK(BM_RandfRange);
BENCHMARK(BM_RandiRange);
