// PNG work on one 2048x2048 RGBA8 picture: the engine's decoder and encoder (drivers/png) beside
// the same libpng calls made directly (the "std" side of each printed ratio). Both sides read the
// same file from memory into a fresh pixel buffer, or write the same pixels into a fresh buffer of
// libpng's worst-case size trimmed to the result; only the engine's bookkeeping around the library
// (image creation, pool arrays) differs.

#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/image.h"
#include "core/register_core_types.h"
#include "drivers/png/png_driver_common.h"

namespace {

// One picture takes 2048 * 2048 * 4 = 16,777,216 bytes. source_image() casts that size to int,
// which holds for sides up to 23170.
constexpr int SIDE = 2048;

struct CoreScope {
    CoreScope() { register_core_types(); }
    ~CoreScope() { unregister_core_types(); }
};

// Gradients with a little noise: compresses like a picture, not like random bytes.
const std::vector<uint8_t> &source_pixels() {
    // Filled on the first call and then shared; the fixed seed gives every run the same bytes, so
    // both sides compress identical data.
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> made(size_t(SIDE) * SIDE * 4);
        uint32_t seed = 7;
        for (int y = 0; y < SIDE; y++) {
            for (int x = 0; x < SIDE; x++) {
                // Unsigned arithmetic wraps modulo 2^32 by definition. Only the top bits are used
                // below, because the low bits of such a generator repeat after short periods.
                seed = seed * 1664525u + 1013904223u;
                uint8_t *p = &made[(size_t(y) * SIDE + x) * 4];
                p[0] = uint8_t(x / 8);
                p[1] = uint8_t(y / 8);
                // The noise is the top two bits, 0 to 3: at x = 100, y = 60 the value is 160 / 16
                // = 10 plus noise, so 10 to 13. Near the far corner the sum can pass 255 and wraps
                // to a small value.
                p[2] = uint8_t((x + y) / 16 + (seed >> 30));
                // Alpha is 255 or 254, so this channel is not constant either.
                p[3] = uint8_t(255 - (seed >> 31));
            }
        }
        return made;
    }();
    return pixels;
}

Ref<Image> source_image() {
    // Must stay declared before the image: function statics are destroyed in reverse order, so the
    // image is released while the core types are still registered.
    static CoreScope core;
    static Ref<Image> image = [] {
        PoolVector<uint8_t> data;
        (void)data.resize((int)source_pixels().size());
        {
            // The inner braces end the write access before the array is handed to create().
            PoolVector<uint8_t>::Write w = data.write();
            memcpy(w.ptr(), source_pixels().data(), source_pixels().size());
        }
        Ref<Image> made;
        made.instance();
        made->create(SIDE, SIDE, false, Image::FORMAT_RGBA8, data);
        return made;
    }();
    return image;
}

const std::vector<uint8_t> &source_png() {
    // Encoded once by the engine, and both decode benchmarks read these bytes. Without them there
    // is nothing to measure, hence the abort.
    static const std::vector<uint8_t> png = [] {
        PoolVector<uint8_t> out;
        if (image_to_png(source_image(), out) != OK) {
            abort();
        }
        std::vector<uint8_t> bytes(size_t(out.size()));
        memcpy(bytes.data(), out.read().ptr(), bytes.size());
        return bytes;
    }();
    return png;
}

void set_pixels(benchmark::State &state) {
    // An item is a pixel, 4,194,304 per iteration. The cast comes first so that the whole product
    // is computed in 64 bits.
    state.SetItemsProcessed((int64_t)state.iterations() * SIDE * SIDE);
}

void vexel_decode(benchmark::State &state) {
    // Fetched before the loop so that encoding the source is not timed; the call also registers
    // the core types that the Image below needs.
    const std::vector<uint8_t> &png = source_png();
    for (auto _ : state) {
        Ref<Image> image;
        image.instance();
        if (png_to_image(png.data(), png.size(), false, image) != OK) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(image->get_data().read().ptr());
    }
    set_pixels(state);
}
BENCHMARK(vexel_decode)->Name("vexel/png_decode_2048_rgba")->Unit(benchmark::kMillisecond);

void std_decode(benchmark::State &state) {
    const std::vector<uint8_t> &png = source_png();
    for (auto _ : state) {
        png_image image;
        // libpng's simplified API expects a zeroed struct with its version set before the first
        // call.
        memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
            state.SkipWithError("begin failed");
            break;
        }
        // The format must be settled between begin and finish. Clearing these flags leaves 8-bit
        // channels in RGB order with alpha last, while the file's own colour and alpha flags stay.
        image.format &= ~(PNG_FORMAT_FLAG_LINEAR | PNG_FORMAT_FLAG_COLORMAP | PNG_FORMAT_FLAG_BGR |
                          PNG_FORMAT_FLAG_AFIRST);
        image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
        // 4 channels * 2048 = 8192. The stride counts components, which equal bytes only because
        // the linear 16-bit format was cleared above.
        const size_t stride = PNG_IMAGE_PIXEL_CHANNELS(image.format) * size_t(image.width);
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * image.height]);
        if (!png_image_finish_read(&image, nullptr, pixels.get(), int32_t(stride), nullptr)) {
            state.SkipWithError("finish failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.get());
    }
    set_pixels(state);
}
BENCHMARK(std_decode)->Name("std/png_decode_2048_rgba")->Unit(benchmark::kMillisecond);

void vexel_encode(benchmark::State &state) {
    Ref<Image> image = source_image();
    for (auto _ : state) {
        PoolVector<uint8_t> out;
        if (image_to_png(image, out) != OK) {
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(out.read().ptr());
    }
    set_pixels(state);
}
BENCHMARK(vexel_encode)->Name("vexel/png_encode_2048_rgba")->Unit(benchmark::kMillisecond);

void std_encode(benchmark::State &state) {
    const std::vector<uint8_t> &pixels = source_pixels();
    for (auto _ : state) {
        png_image image;
        memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        image.width = SIDE;
        image.height = SIDE;
        image.format = PNG_FORMAT_RGBA;
        // In: the buffer's capacity, an upper bound for any PNG of this size. Out: the number of
        // bytes written, which the realloc then trims to.
        size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
        uint8_t *out = static_cast<uint8_t *>(malloc(size));
        // The zero row stride means tightly packed rows. A failed malloc skips the write, and
        // free() accepts the null pointer.
        if (!out || !png_image_write_to_memory(&image, out, &size, 0, pixels.data(), 0, nullptr)) {
            free(out);
            state.SkipWithError("encode failed");
            break;
        }
        uint8_t *trimmed = static_cast<uint8_t *>(realloc(out, size));
        benchmark::DoNotOptimize(trimmed);
        // If realloc fails it returns null and leaves the old block allocated, so whichever
        // pointer still owns the memory is freed.
        free(trimmed ? trimmed : out);
    }
    set_pixels(state);
}
BENCHMARK(std_encode)->Name("std/png_encode_2048_rgba")->Unit(benchmark::kMillisecond);

} // namespace
