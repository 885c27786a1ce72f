// Image work on one 2048x2048 RGBA8 picture: the engine's conversion, halving and resizing beside a
// plain loop doing the same arithmetic into a fresh buffer (the "std" side of each printed ratio). Each
// iteration starts from a copy that shares the source's pixels, as `duplicate` does, and allocates
// its result, as both sides must.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/image.h"
#include "core/register_core_types.h"

namespace {

// One RGBA8 picture takes 2048 * 2048 * 4 = 16,777,216 bytes, which still fits the int that
// PoolVector::resize is given.
constexpr int SIDE = 2048;

// Ties the core types to an object's lifetime, so that a static instance registers them before the
// first image is made and unregisters them at exit.
struct CoreScope {
    CoreScope() { register_core_types(); }
    ~CoreScope() { unregister_core_types(); }
};

// Built on the first call and then handed out by reference, so the engine's image and the plain
// loops read the same bytes and generating them costs nothing in later calls.
const std::vector<uint8_t> &source_bytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> made(size_t(SIDE) * SIDE * 4);
        uint32_t seed = 7;
        for (uint8_t &b : made) {
            // The unsigned arithmetic wraps modulo 2^32. The top byte is taken because the low
            // bits of such a generator repeat quickly: with an odd factor and an odd increment the
            // lowest bit merely alternates.
            seed = seed * 1664525u + 1013904223u;
            b = uint8_t(seed >> 24);
        }
        return made;
    }();
    return bytes;
}

Ref<Image> source_image() {
    // Must stay above the image: function statics are destroyed in reverse order of construction,
    // so the image is released while the core types are still registered.
    static CoreScope core;
    static Ref<Image> image = [] {
        PoolVector<uint8_t> data;
        (void)data.resize((int)source_bytes().size());
        {
            // The inner block ends the write access before the data is handed to create.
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

// Counts source pixels, 4,194,304 a pass, even for the halving benchmarks, whose result has only a
// quarter as many.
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
        // The vector zeroes its bytes before the loop overwrites them, and that cost is part of
        // the plain side's time.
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
            // The division is done in double and rounded to float once, so 255 gives exactly 1.0.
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
            // Output row y averages source rows 2y and 2y + 1. The side is even, so the bottom row
            // always exists.
            const uint8_t *top = &source[size_t(y) * 2 * SIDE * 4];
            const uint8_t *bottom = top + size_t(SIDE) * 4;
            uint8_t *dst = &out[size_t(y) * half * 4];
            for (int x = 0; x < half * 4; x++) {
                // x counts bytes, not pixels. For x = 5 (second pixel, second channel) c is 1 * 8
                // + 1 = 9, the same channel of source pixel 2, and c + 4 = 13 is that of pixel 3.
                const int c = (x / 4) * 8 + x % 4;
                // Adding 2 before the shift rounds to nearest: 10, 11, 11 and 11 sum to 43, and 45
                // >> 2 is 11 where 43 >> 2 would be 10.
                dst[x] = uint8_t((top[c] + top[c + 4] + bottom[c] + bottom[c + 4] + 2) >> 2);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    set_pixels(state);
}
BENCHMARK(std_halve)->Name("std/shrink_x2")->Unit(benchmark::kMillisecond);

// Resizing to 1536x1536 (a 3/4 reduction, so every filter interpolates). The plain sides run the
// same arithmetic as the filters' definitions in straightforward loops; each checks once that its
// bytes equal the engine's before it is timed, so the ratio compares equal work.
constexpr int RESIZED = 1536;

// Gives std_resize its reference bytes, outside any timed loop.
PoolVector<uint8_t> engine_resized(Image::Interpolation p_interpolation) {
    Ref<Image> image = source_image()->duplicate();
    image->resize(RESIZED, RESIZED, p_interpolation);
    return image->get_data();
}

// The sizes are compared first, so memcmp cannot read past the shorter buffer.
bool same_bytes(const PoolVector<uint8_t> &p_engine, const std::vector<uint8_t> &p_plain) {
    if (size_t(p_engine.size()) != p_plain.size()) {
        return false;
    }
    PoolVector<uint8_t>::Read r = p_engine.read();
    return memcmp(r.ptr(), p_plain.data(), p_plain.size()) == 0;
}

void vexel_resize(benchmark::State &state, Image::Interpolation p_interpolation) {
    Ref<Image> source = source_image();
    for (auto _ : state) {
        Ref<Image> image = source->duplicate();
        image->resize(RESIZED, RESIZED, p_interpolation);
        benchmark::DoNotOptimize(image->get_data().size());
    }
    // Resizes count output pixels, 2,359,296 a pass, on both sides, unlike set_pixels.
    state.SetItemsProcessed((int64_t)state.iterations() * RESIZED * RESIZED);
}
BENCHMARK_CAPTURE(vexel_resize, nearest, Image::INTERPOLATE_NEAREST)
    ->Name("vexel/resize_nearest")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vexel_resize, bilinear, Image::INTERPOLATE_BILINEAR)
    ->Name("vexel/resize_bilinear")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vexel_resize, trilinear, Image::INTERPOLATE_TRILINEAR)
    ->Name("vexel/resize_trilinear")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vexel_resize, cubic, Image::INTERPOLATE_CUBIC)->Name("vexel/resize_cubic")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vexel_resize, lanczos, Image::INTERPOLATE_LANCZOS)
    ->Name("vexel/resize_lanczos")
    ->Unit(benchmark::kMillisecond);

std::vector<uint8_t> plain_nearest(const std::vector<uint8_t> &p_src) {
    std::vector<uint8_t> out(size_t(RESIZED) * RESIZED * 4);
    for (uint32_t y = 0; y < uint32_t(RESIZED); y++) {
        // Multiplying before dividing keeps the ratio, since SIDE / RESIZED alone is 1 in
        // integers. Rows 0, 1, 2, 3 read source rows 0, 1, 2, 4, so every fourth source row is
        // skipped. The largest product, 1535 * 2048, fits easily in 32 bits.
        const uint32_t sy = y * SIDE / RESIZED;
        for (uint32_t x = 0; x < uint32_t(RESIZED); x++) {
            const uint32_t sx = x * SIDE / RESIZED;
            memcpy(&out[(size_t(y) * RESIZED + x) * 4], &p_src[(size_t(sy) * SIDE + sx) * 4], 4);
        }
    }
    return out;
}

std::vector<uint8_t> plain_bilinear(const std::vector<uint8_t> &p_src) {
    std::vector<uint8_t> out(size_t(RESIZED) * RESIZED * 4);
    for (int y = 0; y < RESIZED; y++) {
        // The centre of the output row in source pixels, times 256. For y = 0 it is 170, which
        // gives y0 = 0, y1 = 298 >> 8 = 1 and fy = 298 & 255 = 42, so the lower row weighs 42/256.
        const uint32_t py = uint32_t(((y + 0.5) * SIDE * 256.0) / RESIZED);
        // The test keeps the unsigned subtraction from wrapping. At this size the smallest value
        // is 170, so it would matter only when enlarging, as would the limit on y1.
        const int y0 = py >= 128 ? int((py - 128) >> 8) : 0;
        const int y1 = std::min(int((py + 128) >> 8), SIDE - 1);
        // Adding or subtracting 128 leaves the same low eight bits, as the two differ by 256, so
        // this is also the fraction past y0.
        const int fy = int((py + 128) & 255);
        for (int x = 0; x < RESIZED; x++) {
            const uint32_t px = uint32_t(((x + 0.5) * SIDE * 256.0) / RESIZED);
            const int x0 = px >= 128 ? int((px - 128) >> 8) : 0;
            const int x1 = std::min(int((px + 128) >> 8), SIDE - 1);
            const int fx = int((px + 128) & 255);
            for (int c = 0; c < 4; c++) {
                const int a = p_src[(size_t(y0) * SIDE + x0) * 4 + c];
                const int b = p_src[(size_t(y0) * SIDE + x1) * 4 + c];
                const int d0 = p_src[(size_t(y1) * SIDE + x0) * 4 + c];
                const int d1 = p_src[(size_t(y1) * SIDE + x1) * 4 + c];
                // Rows are blended at 256 times their value and scaled back only at the end. With
                // a = 10, b = 20 and fx = 42, top is 2980, and if bottom equals it the byte is
                // 2980 >> 8 = 11. Both shifts drop the fraction, and rounding instead would break
                // the match with the engine's bytes.
                const int top = 256 * a + (b - a) * fx;
                const int bottom = 256 * d0 + (d1 - d0) * fx;
                out[(size_t(y) * RESIZED + x) * 4 + c] = uint8_t((top + ((bottom - top) * fy >> 8)) >> 8);
            }
        }
    }
    return out;
}

// Cubic convolution weight for a distance t, which must not be negative; plain_cubic passes
// absolute values. At t = 0.5 it is 0.5625 and at 1.5 it is -0.0625, so four samples around a
// midpoint sum to 2 * 0.5625 - 2 * 0.0625 = 1.
double plain_cubic_weight(double t) {
    if (t <= 1.0) {
        return ((1.5 * t - 2.5) * t) * t + 1.0;
    }
    if (t < 2.0) {
        return ((-0.5 * t + 2.5) * t - 4.0) * t + 2.0;
    }
    return 0.0;
}

std::vector<uint8_t> plain_cubic(const std::vector<uint8_t> &p_src) {
    std::vector<uint8_t> out(size_t(RESIZED) * RESIZED * 4);
    const double scale = double(SIDE) / double(RESIZED);
    for (int y = 0; y < RESIZED; y++) {
        const double sy = y * scale - 0.5;
        // floor, not a bare cast, because the first position is negative: y = 0 gives sy = -0.5,
        // by = -1 and dy = 0.5, where truncation would give row 0 and a negative dy.
        const int by = int(std::floor(sy));
        const double dy = sy - by;
        for (int x = 0; x < RESIZED; x++) {
            const double sx = x * scale - 0.5;
            const int bx = int(std::floor(sx));
            const double dx = sx - bx;
            double sum[4] = {0, 0, 0, 0};
            for (int n = -1; n <= 2; n++) {
                const double ky = plain_cubic_weight(std::fabs(dy - n));
                // Taps outside the picture repeat the edge row, so the weights still sum to one.
                // For y = 0 the four rows -2, -1, 0 and 1 become 0, 0, 0 and 1.
                const int r = std::min(std::max(by + n, 0), SIDE - 1);
                for (int m = -1; m <= 2; m++) {
                    const double w = plain_cubic_weight(std::fabs(m - dx)) * ky;
                    const int q = std::min(std::max(bx + m, 0), SIDE - 1);
                    for (int c = 0; c < 4; c++) {
                        sum[c] += p_src[(size_t(r) * SIDE + q) * 4 + c] * w;
                    }
                }
            }
            for (int c = 0; c < 4; c++) {
                // The negative outer weights can push a sum out of range, hence the clamp before
                // the cast: samples 0, 255, 255, 0 at a midpoint give 286.875, which rounds to 287
                // and is stored as 255. Without the clamp the cast would wrap it to 31.
                const long v = lrintf(float(sum[c]));
                out[(size_t(y) * RESIZED + x) * 4 + c] = uint8_t(std::min(std::max(v, 0L), 255L));
            }
        }
    }
    return out;
}

// Times one plain filter. p_interpolation serves only the comparison with the engine, so it must
// name the same filter as p_plain; a mismatch reports an error instead of a time. Trilinear and
// Lanczos have no plain loop here, so only their engine side is timed.
void std_resize(benchmark::State &state, std::vector<uint8_t> (*p_plain)(const std::vector<uint8_t> &),
                Image::Interpolation p_interpolation) {
    const std::vector<uint8_t> &source = source_bytes();
    if (!same_bytes(engine_resized(p_interpolation), p_plain(source))) {
        state.SkipWithError("the plain loop's bytes differ from the engine's");
        return;
    }
    for (auto _ : state) {
        // The filter allocates its result and the vector frees it at the end of each pass, so both
        // are timed.
        std::vector<uint8_t> out = p_plain(source);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * RESIZED * RESIZED);
}
BENCHMARK_CAPTURE(std_resize, nearest, &plain_nearest, Image::INTERPOLATE_NEAREST)
    ->Name("std/resize_nearest")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(std_resize, bilinear, &plain_bilinear, Image::INTERPOLATE_BILINEAR)
    ->Name("std/resize_bilinear")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(std_resize, cubic, &plain_cubic, Image::INTERPOLATE_CUBIC)
    ->Name("std/resize_cubic")
    ->Unit(benchmark::kMillisecond);

} // namespace
