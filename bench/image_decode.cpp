// JPEG and WebP decoding of one 2048x2048 colour picture: the engine's image loaders (a file in
// memory through ImageFormatLoader::load_image, as Image.load reaches them) beside the same
// libjpeg-turbo and libwebp calls made directly (the "std" side of each printed ratio). Both sides
// decode the same bytes from memory into a fresh RGB buffer; the engine side adds only its
// bookkeeping (the file's bytes read into a pool array, the image made from the pixels).

#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "core/image.h"
#include "core/io/file_access_memory.h"
#include "core/register_core_types.h"
#include "modules/jpg/image_loader_jpegd.h"
#include "modules/webp/image_loader_webp.h"

namespace {

// At 2048 the gradients x / 8 and y / 8 run exactly from 0 to 255; a larger side would wrap them
// in their bytes.
constexpr int SIDE = 2048;

// Ties registration to object lifetime: held as a static in core(), it registers on first use and
// unregisters at program exit.
struct CoreScope {
    CoreScope() { register_core_types(); }
    ~CoreScope() { unregister_core_types(); }
};

void core() {
    static CoreScope scope;
}

// Gradients with a little noise: compresses like a picture, not like random bytes.
const std::vector<uint8_t> &source_pixels() {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> made(size_t(SIDE) * SIDE * 3);
        uint32_t seed = 7;
        for (int y = 0; y < SIDE; y++) {
            for (int x = 0; x < SIDE; x++) {
                // Unsigned arithmetic wraps modulo 2^32, and the fixed starting seed gives the
                // same picture on every run.
                seed = seed * 1664525u + 1013904223u;
                uint8_t *p = &made[(size_t(y) * SIDE + x) * 3];
                p[0] = uint8_t(x / 8);
                p[1] = uint8_t(y / 8);
                // The top three bits of the seed add 0 to 7. In the last corner (2047 + 2047) / 16
                // is 255, so adding 7 gives 262, stored as 6.
                p[2] = uint8_t((x + y) / 16 + (seed >> 29));
            }
        }
        return made;
    }();
    return pixels;
}

const std::vector<uint8_t> &source_jpeg() {
    static const std::vector<uint8_t> jpeg = [] {
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char *out = nullptr;
        unsigned long size = 0;
        // Given a null buffer and size 0, libjpeg allocates and grows the output itself. The
        // caller owns it, hence the free() below.
        jpeg_mem_dest(&info, &out, &size);
        info.image_width = SIDE;
        info.image_height = SIDE;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so that is set first; they also reset the quality
        // tables, so the quality comes after.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        for (int y = 0; y < SIDE; y++) {
            JSAMPROW row = const_cast<uint8_t *>(&source_pixels()[size_t(y) * SIDE * 3]);
            jpeg_write_scanlines(&info, &row, 1);
        }
        // Flushes the remaining data; out and size are final only after this call, so the copy
        // must follow it.
        jpeg_finish_compress(&info);
        std::vector<uint8_t> bytes(out, out + size);
        jpeg_destroy_compress(&info);
        free(out);
        return bytes;
    }();
    return jpeg;
}

const std::vector<uint8_t> &source_webp() {
    static const std::vector<uint8_t> webp = [] {
        uint8_t *out = nullptr;
        const size_t size = WebPEncodeRGB(source_pixels().data(), SIDE, SIDE, SIDE * 3, 80.0f, &out);
        std::vector<uint8_t> bytes(out, out + size);
        WebPFree(out);
        return bytes;
    }();
    return webp;
}

void set_pixels(benchmark::State &state) {
    // Items are pixels, 4,194,304 per iteration. The 64-bit cast comes first because 1000
    // iterations already exceed 32 bits.
    state.SetItemsProcessed((int64_t)state.iterations() * SIDE * SIDE);
}

template <class Loader>
void engine_decode(benchmark::State &state, const std::vector<uint8_t> &p_file) {
    core();
    Loader loader;
    for (auto _ : state) {
        FileAccessMemory file;
        (void)file.open_custom(p_file.data(), p_file.size());
        Ref<Image> image;
        image.instance();
        // The width is read only when loading returned OK, since || stops at the first true
        // operand.
        if (loader.load_image(image, &file, false, 1.0f) != OK || image->get_width() != SIDE) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(image->get_data().read().ptr());
    }
    set_pixels(state);
}

// The argument is evaluated before engine_decode starts, so encoding the source on first use stays
// outside the timed loop.
void vexel_jpeg(benchmark::State &state) {
    engine_decode<ImageLoaderJPG>(state, source_jpeg());
}
BENCHMARK(vexel_jpeg)->Name("vexel/jpeg_decode_2048_rgb")->Unit(benchmark::kMillisecond);

// base must stay the first member: libjpeg hands back a jpeg_error_mgr pointer, which error_exit
// casts to JumpErrors.
struct JumpErrors {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void std_jpeg(benchmark::State &state) {
    const std::vector<uint8_t> &jpeg = source_jpeg();
    for (auto _ : state) {
        jpeg_decompress_struct info;
        JumpErrors errors;
        info.err = jpeg_std_error(&errors.base);
        // error_exit must not return to libjpeg, and the default one ends the process. This one
        // jumps back to the setjmp below, which then yields 1.
        errors.base.error_exit = [](j_common_ptr p_info) { longjmp(reinterpret_cast<JumpErrors *>(p_info->err)->jump, 1); };
        // Allocated before setjmp and not reassigned afterwards, so the pointer is still valid
        // after a jump and is freed on leaving the loop body.
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(SIDE) * SIDE * 3]);
        if (setjmp(errors.jump)) {
            jpeg_destroy_decompress(&info);
            state.SkipWithError("decode failed");
            break;
        }
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, jpeg.data(), jpeg.size());
        jpeg_read_header(&info, TRUE);
        // Must sit between reading the header, which picks a default output space, and starting
        // decompression, which fixes the output format.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        const size_t row_bytes = size_t(info.output_width) * 3;
        while (info.output_scanline < info.output_height) {
            // jpeg_read_scanlines advances output_scanline, so each row lands after the last:
            // scanline 2 starts at byte 2 * 6144 = 12288.
            JSAMPROW row = pixels.get() + info.output_scanline * row_bytes;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.get());
    }
    set_pixels(state);
}
BENCHMARK(std_jpeg)->Name("std/jpeg_decode_2048_rgb")->Unit(benchmark::kMillisecond);

void vexel_webp(benchmark::State &state) {
    engine_decode<ImageLoaderWEBP>(state, source_webp());
}
BENCHMARK(vexel_webp)->Name("vexel/webp_decode_2048_rgb")->Unit(benchmark::kMillisecond);

void std_webp(benchmark::State &state) {
    const std::vector<uint8_t> &webp = source_webp();
    for (auto _ : state) {
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(webp.data(), webp.size(), &features) != VP8_STATUS_OK) {
            state.SkipWithError("features failed");
            break;
        }
        // Sized from the parsed header, here 2048 * 2048 * 3 = 12,582,912 bytes; the cast makes
        // the whole product size_t.
        const size_t size = size_t(features.width) * features.height * 3;
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[size]);
        // Returns null on corrupt data or when the buffer is too small for the stride and height.
        if (!WebPDecodeRGBInto(webp.data(), webp.size(), pixels.get(), size, features.width * 3)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.get());
    }
    set_pixels(state);
}
BENCHMARK(std_webp)->Name("std/webp_decode_2048_rgb")->Unit(benchmark::kMillisecond);

} // namespace
