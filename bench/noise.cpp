// OpenSimplexNoise.get_noise_2d over a million points (three octaves, the default), beside the
// same octave sum written out over the noise core directly: the ratio is the resource's own cost
// per query. Also one 512² image, the size a NoiseTexture makes by default.

#include <benchmark/benchmark.h>

#include "core/register_core_types.h"
#include "modules/opensimplex/noise_core.h"
#include "modules/opensimplex/open_simplex_noise.h"

namespace {

struct Setup {
    Setup() {
        register_core_types();
        ClassDB::register_class<OpenSimplexNoise>();
    }
    ~Setup() { unregister_core_types(); }
};

void setup() {
    // The first call registers, later calls do nothing, and the types are taken down at exit.
    // std_noise_2d skips it, since it makes no engine object.
    static Setup once;
}

constexpr int SAMPLES = 1000000;

void vexel_noise_2d(benchmark::State &p_state) {
    setup();
    Ref<OpenSimplexNoise> noise;
    noise.instance();
    for (auto _ : p_state) {
        float sum = 0.0f;
        for (int i = 0; i < SAMPLES; i++) {
            // Walks a 1000 × 1000 grid row by row: sample 2345 is the point (345, 2), the integer
            // division giving the row.
            sum += noise->get_noise_2d(float(i % 1000), float(i / 1000));
        }
        benchmark::DoNotOptimize(sum);
    }
    p_state.SetItemsProcessed(p_state.iterations() * SAMPLES);
}

void std_noise_2d(benchmark::State &p_state) {
    NoiseCore::Context contexts[3];
    for (int i = 0; i < 3; i++) {
        // Seeds 0, 2 and 4 give each octave its own context, so the octaves are not one pattern
        // repeated at other scales.
        NoiseCore::seed(contexts[i], 2 * i);
    }
    for (auto _ : p_state) {
        float sum = 0.0f;
        for (int i = 0; i < SAMPLES; i++) {
            float x = float(i % 1000) / 64.0f;
            float y = float(i / 1000) / 64.0f;
            float value = (float)NoiseCore::noise_2d(contexts[0], x, y);
            float amplitude = 1.0f;
            float total = 1.0f;
            for (int o = 1; o < 3; o++) {
                // Each octave doubles the coordinates and halves the weight: the weights are 1,
                // 0.5 and 0.25, so total ends at 1.75 and dividing by it brings three octaves of
                // value 1 back to 1.
                x *= 2.0f;
                y *= 2.0f;
                amplitude *= 0.5f;
                total += amplitude;
                value += (float)NoiseCore::noise_2d(contexts[o], x, y) * amplitude;
            }
            sum += value / total;
        }
        benchmark::DoNotOptimize(sum);
    }
    p_state.SetItemsProcessed(p_state.iterations() * SAMPLES);
}

void vexel_image_512(benchmark::State &p_state) {
    setup();
    Ref<OpenSimplexNoise> noise;
    noise.instance();
    for (auto _ : p_state) {
        // The Ref goes out of scope at the end of each pass, so releasing the image is timed along
        // with making it.
        Ref<Image> image = noise->get_image(512, 512);
        benchmark::DoNotOptimize(image.ptr());
    }
    p_state.SetItemsProcessed(p_state.iterations() * 512 * 512);
}

} // namespace

BENCHMARK(vexel_noise_2d)->Name("vexel/noise_2d_1M")->Unit(benchmark::kMillisecond);
BENCHMARK(std_noise_2d)->Name("std/noise_2d_1M")->Unit(benchmark::kMillisecond);
BENCHMARK(vexel_image_512)->Name("vexel/image_512")->Unit(benchmark::kMillisecond);
