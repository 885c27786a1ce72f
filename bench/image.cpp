// Image work on one 2048x2048 RGBA8 picture: the engine's conversion and halving beside a plain loop
// doing the same arithmetic into a fresh buffer (the "std" side of each printed ratio). Each
// iteration starts from a copy that shares the source's pixels, as `duplicate` does, and allocates
// its result, as both sides must.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/image.h"
#include "core/register_core_types.h"

namespace {

constexpr int SIDE = 2048;

struct CoreScope {
    CoreScope() { register_core_types(); }
    ~CoreScope() { unregister_core_types(); }
};

const std::vector<uint8_t> &source_bytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> made(size_t(SIDE) * SIDE * 4);
        uint32_t seed = 7;
        for (uint8_t &b : made) {
            seed = seed * 1664525u + 1013904223u;
            b = uint8_t(seed >> 24);
        }
        return made;
    }();
    return bytes;
}

Ref<Image> source_image() {
    static CoreScope core;
    static Ref<Image> image = [] {
        PoolVector<uint8_t> data;
        (void)data.resize((int)source_bytes().size());
        {
            PoolVector<uint8_t>::Write w = data.write();
            memcpy(w.ptr(), source_bytes().data(), source_bytes().size());
        }
        Ref<Image> made;
        made.instance();
        made->create(SIDE, SIDE, false, Image::FORMAT_RGBA8, data);
        return made;
    }();
    return image;
}

void set_pixels(benchmark::State &state) {
    state.SetItemsProcessed((int64_t)state.iterations() * SIDE * SIDE);
}

void vexel_convert_bytes(benchmark::State &state) {
    Ref<Image> source = source_image();
    for (auto _ : state) {
        Ref<Image> image = source->duplicate();
        image->convert(Image::FORMAT_RGB8);
        benchmark::DoNotOptimize(image->get_data().size());
    }
    set_pixels(state);
}
BENCHMARK(vexel_convert_bytes)->Name("vexel/convert_rgba8_to_rgb8")->Unit(benchmark::kMillisecond);

void std_convert_bytes(benchmark::State &state) {
    const std::vector<uint8_t> &source = source_bytes();
    for (auto _ : state) {
        std::vector<uint8_t> out(size_t(SIDE) * SIDE * 3);
        for (size_t i = 0, n = size_t(SIDE) * SIDE; i < n; i++) {
            out[i * 3] = source[i * 4];
            out[i * 3 + 1] = source[i * 4 + 1];
            out[i * 3 + 2] = source[i * 4 + 2];
        }
        benchmark::DoNotOptimize(out.data());
    }
    set_pixels(state);
}
BENCHMARK(std_convert_bytes)->Name("std/convert_rgba8_to_rgb8")->Unit(benchmark::kMillisecond);

void vexel_convert_float(benchmark::State &state) {
    Ref<Image> source = source_image();
    for (auto _ : state) {
        Ref<Image> image = source->duplicate();
        image->convert(Image::FORMAT_RGBAF);
        benchmark::DoNotOptimize(image->get_data().size());
    }
    set_pixels(state);
}
BENCHMARK(vexel_convert_float)->Name("vexel/convert_rgba8_to_rgbaf")->Unit(benchmark::kMillisecond);

void std_convert_float(benchmark::State &state) {
    const std::vector<uint8_t> &source = source_bytes();
    for (auto _ : state) {
        std::vector<float> out(size_t(SIDE) * SIDE * 4);
        for (size_t i = 0, n = out.size(); i < n; i++) {
            out[i] = float(source[i] / 255.0);
        }
        benchmark::DoNotOptimize(out.data());
    }
    set_pixels(state);
}
BENCHMARK(std_convert_float)->Name("std/convert_rgba8_to_rgbaf")->Unit(benchmark::kMillisecond);

void vexel_halve(benchmark::State &state) {
    Ref<Image> source = source_image();
    for (auto _ : state) {
        Ref<Image> image = source->duplicate();
        image->shrink_x2();
        benchmark::DoNotOptimize(image->get_data().size());
    }
    set_pixels(state);
}
BENCHMARK(vexel_halve)->Name("vexel/shrink_x2")->Unit(benchmark::kMillisecond);

void std_halve(benchmark::State &state) {
    const std::vector<uint8_t> &source = source_bytes();
    constexpr int half = SIDE / 2;
    for (auto _ : state) {
        std::vector<uint8_t> out(size_t(half) * half * 4);
        for (int y = 0; y < half; y++) {
            const uint8_t *top = &source[size_t(y) * 2 * SIDE * 4];
            const uint8_t *bottom = top + size_t(SIDE) * 4;
            uint8_t *dst = &out[size_t(y) * half * 4];
            for (int x = 0; x < half * 4; x++) {
                const int c = (x / 4) * 8 + x % 4;
                dst[x] = uint8_t((top[c] + top[c + 4] + bottom[c] + bottom[c + 4] + 2) >> 2);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    set_pixels(state);
}
BENCHMARK(std_halve)->Name("std/shrink_x2")->Unit(benchmark::kMillisecond);

} // namespace
