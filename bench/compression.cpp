// One-shot compression through Compression beside the same zlib and Zstandard calls made
// directly, with the same window bits and levels, on the same data. The engine adds only its
// checks and its allocator, so the ratios should sit near 1.0. Pairs are named "vexel/<case>" and
// "std/<case>"; the ratios print at the end of the run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>
#include <zstd.h>

#include "core/io/compression.h"

namespace {

// 4,194,304 bytes, small enough for the int sizes Compression takes and for zlib's 32-bit
// counters, so one call can handle the whole input.
constexpr int kDataSize = 4 * 1024 * 1024;

// Word-like text with a sprinkling of random bytes: compresses to roughly a third, so both the
// match finder and the literal coder get real work.
const std::vector<uint8_t> &sample_data() {
    // Built on the first call and kept for the rest of the run, so the cases work on identical
    // bytes. The drivers call this ahead of their timed loops, which keeps the generation out of
    // the results.
    static const std::vector<uint8_t> data = [] {
        static const char *const words[] = {"entity",  "transform", "position", "velocity", "mesh",
                                            "texture", "shader",    "signal",   "node",     "scene",
                                            "physics", "collision", "resource", "import",   "script"};
        // The fixed seed gives the same data on each run, since the standard defines the exact
        // output of mt19937.
        std::mt19937 rng(1234);
        std::vector<uint8_t> out;
        out.reserve(kDataSize);
        while ((int)out.size() < kDataSize) {
            const uint32_t r = rng();
            // About one draw in five adds six raw bytes, which hold little for a match finder to
            // reuse.
            if (r % 5 == 0) {
                for (int i = 0; i < 6; i++) {
                    out.push_back((uint8_t)rng());
                }
            } else {
                // One draw supplies three parts: its remainder picks the word, its top byte the
                // separator (a space or one of the two characters after it) and the bits from 8 up
                // a number below 1000. For example, r = 2561 gives word 11, separator 0 and number
                // 10, so "collision 10" is appended.
                const std::string w = words[r % (sizeof(words) / sizeof(words[0]))];
                out.insert(out.end(), w.begin(), w.end());
                out.push_back((uint8_t)(' ' + (r >> 24) % 3));
                const std::string n = std::to_string((r >> 8) % 1000);
                out.insert(out.end(), n.begin(), n.end());
            }
        }
        // The last piece can run past the target, so the excess is cut to make the size exact.
        out.resize(kDataSize);
        return out;
    }();
    return data;
}

// -- zlib, called the way Compression calls it ---------------------------------------------------

int std_deflate(uint8_t *p_dst, uLong p_capacity, const uint8_t *p_src, int p_size, int p_level, int p_window_bits) {
    // Zeroed allocator fields make zlib use its own default allocator.
    z_stream strm = {};
    if (deflateInit2(&strm, p_level, Z_DEFLATED, p_window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return -1;
    }
    strm.avail_in = (uInt)p_size;
    strm.next_in = (Bytef *)p_src;
    strm.avail_out = (uInt)p_capacity;
    strm.next_out = p_dst;
    // With the whole input present and Z_FINISH set, one call must reach Z_STREAM_END. Any other
    // code, such as Z_OK when the output space runs out, means the stream is incomplete and
    // becomes -1 below.
    const int err = deflate(&strm, Z_FINISH);
    const int written = (int)(p_capacity - strm.avail_out);
    deflateEnd(&strm);
    return err == Z_STREAM_END ? written : -1;
}

// The counterpart of std_deflate, which needs the same window bits, since they also select the
// wrapper that is expected around the data.
int std_inflate(uint8_t *p_dst, int p_dst_size, const uint8_t *p_src, int p_size, int p_window_bits) {
    z_stream strm = {};
    if (inflateInit2(&strm, p_window_bits) != Z_OK) {
        return -1;
    }
    strm.avail_in = (uInt)p_size;
    strm.next_in = (Bytef *)p_src;
    strm.avail_out = (uInt)p_dst_size;
    strm.next_out = p_dst;
    const int err = inflate(&strm, Z_FINISH);
    // Read before inflateEnd, while the stream state is still valid.
    const int total = (int)strm.total_out;
    inflateEnd(&strm);
    return err == Z_STREAM_END ? total : -1;
}

// Whatever is not MODE_DEFLATE counts as gzip here, so this and window_bits_of are meant for those
// two modes only.
int zlib_level_of(Compression::Mode p_mode) {
    return p_mode == Compression::MODE_DEFLATE ? Compression::zlib_level : Compression::gzip_level;
}

int window_bits_of(Compression::Mode p_mode) {
    // 15 selects a 32 KB window with the zlib wrapper; adding 16 keeps that window but asks for
    // the gzip header and trailer, giving 31.
    return p_mode == Compression::MODE_DEFLATE ? 15 : 15 + 16;
}

// -- Shared drivers -------------------------------------------------------------------------------

void vexel_compress(benchmark::State &state, Compression::Mode p_mode) {
    const std::vector<uint8_t> &src = sample_data();
    // Compression::compress is given no capacity, so the buffer has to be sized for the worst case
    // of the mode. It is allocated once, outside the timed loop.
    std::vector<uint8_t> dst(Compression::get_max_compressed_buffer_size(kDataSize, p_mode));
    int size = 0;
    for (auto _ : state) {
        size = Compression::compress(dst.data(), src.data(), kDataSize, p_mode);
        benchmark::DoNotOptimize(size);
    }
    // Checked once after the loop, so that the test adds nothing to the timing; it sees the size
    // from the last iteration.
    if (size <= 0) {
        state.SkipWithError("compress failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kDataSize);
    // Packed size as a percentage of the source, so lower is better: 1,048,576 bytes out of
    // 4,194,304 would show as 25.
    state.counters["ratio_pct"] = 100.0 * size / kDataSize;
}

void vexel_decompress(benchmark::State &state, Compression::Mode p_mode) {
    const std::vector<uint8_t> &src = sample_data();
    std::vector<uint8_t> packed(Compression::get_max_compressed_buffer_size(kDataSize, p_mode));
    // Packed once before the loop, so only decompression is timed.
    const int packed_size = Compression::compress(packed.data(), src.data(), kDataSize, p_mode);
    std::vector<uint8_t> out(kDataSize);
    int size = 0;
    for (auto _ : state) {
        size = Compression::decompress(out.data(), kDataSize, packed.data(), packed_size, p_mode);
        benchmark::DoNotOptimize(size);
    }
    // Compares the full output with the source, not just its length, so a fast but wrong result is
    // reported as an error.
    if (packed_size <= 0 || size != kDataSize || out != src) {
        state.SkipWithError("round trip failed");
    }
    // Counts unpacked bytes, as the compress cases do, so that both directions give rates on the
    // same scale.
    state.SetBytesProcessed((int64_t)state.iterations() * kDataSize);
}

void std_zlib_compress(benchmark::State &state, Compression::Mode p_mode) {
    const std::vector<uint8_t> &src = sample_data();
    // compressBound allows for the zlib wrapper of 6 bytes, while a plain gzip wrapper takes 18;
    // the extra 32 covers the difference.
    const uLong capacity = compressBound(kDataSize) + 32; // room for the gzip header
    std::vector<uint8_t> dst(capacity);
    int size = 0;
    for (auto _ : state) {
        size = std_deflate(dst.data(), capacity, src.data(), kDataSize, zlib_level_of(p_mode), window_bits_of(p_mode));
        benchmark::DoNotOptimize(size);
    }
    if (size <= 0) {
        state.SkipWithError("deflate failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kDataSize);
    state.counters["ratio_pct"] = 100.0 * size / kDataSize;
}

void std_zlib_decompress(benchmark::State &state, Compression::Mode p_mode) {
    const std::vector<uint8_t> &src = sample_data();
    const uLong capacity = compressBound(kDataSize) + 32;
    std::vector<uint8_t> packed(capacity);
    // Packed by zlib itself, so this case does not depend on Compression for its input.
    const int packed_size =
        std_deflate(packed.data(), capacity, src.data(), kDataSize, zlib_level_of(p_mode), window_bits_of(p_mode));
    std::vector<uint8_t> out(kDataSize);
    int size = 0;
    for (auto _ : state) {
        size = std_inflate(out.data(), kDataSize, packed.data(), packed_size, window_bits_of(p_mode));
        benchmark::DoNotOptimize(size);
    }
    if (packed_size <= 0 || size != kDataSize || out != src) {
        state.SkipWithError("round trip failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kDataSize);
}

// -- Cases ----------------------------------------------------------------------------------------

void vexel_deflate_compress(benchmark::State &state) {
    // BENCHMARK registers a function that takes only the state, so each case is a thin wrapper
    // that fixes the mode.
    vexel_compress(state, Compression::MODE_DEFLATE);
}
BENCHMARK(vexel_deflate_compress)->Name("vexel/deflate_compress")->Unit(benchmark::kMillisecond);

void std_deflate_compress(benchmark::State &state) {
    std_zlib_compress(state, Compression::MODE_DEFLATE);
}
BENCHMARK(std_deflate_compress)->Name("std/deflate_compress")->Unit(benchmark::kMillisecond);

void vexel_deflate_decompress(benchmark::State &state) {
    vexel_decompress(state, Compression::MODE_DEFLATE);
}
BENCHMARK(vexel_deflate_decompress)->Name("vexel/deflate_decompress")->Unit(benchmark::kMillisecond);

void std_deflate_decompress(benchmark::State &state) {
    std_zlib_decompress(state, Compression::MODE_DEFLATE);
}
BENCHMARK(std_deflate_decompress)->Name("std/deflate_decompress")->Unit(benchmark::kMillisecond);

void vexel_gzip_compress(benchmark::State &state) {
    vexel_compress(state, Compression::MODE_GZIP);
}
BENCHMARK(vexel_gzip_compress)->Name("vexel/gzip_compress")->Unit(benchmark::kMillisecond);

void std_gzip_compress(benchmark::State &state) {
    std_zlib_compress(state, Compression::MODE_GZIP);
}
BENCHMARK(std_gzip_compress)->Name("std/gzip_compress")->Unit(benchmark::kMillisecond);

void vexel_gzip_decompress(benchmark::State &state) {
    vexel_decompress(state, Compression::MODE_GZIP);
}
BENCHMARK(vexel_gzip_decompress)->Name("vexel/gzip_decompress")->Unit(benchmark::kMillisecond);

void std_gzip_decompress(benchmark::State &state) {
    std_zlib_decompress(state, Compression::MODE_GZIP);
}
BENCHMARK(std_gzip_decompress)->Name("std/gzip_decompress")->Unit(benchmark::kMillisecond);

void vexel_zstd_compress(benchmark::State &state) {
    vexel_compress(state, Compression::MODE_ZSTD);
}
BENCHMARK(vexel_zstd_compress)->Name("vexel/zstd_compress")->Unit(benchmark::kMillisecond);

void std_zstd_compress(benchmark::State &state) {
    const std::vector<uint8_t> &src = sample_data();
    std::vector<uint8_t> dst(ZSTD_compressBound(kDataSize));
    size_t size = 0;
    for (auto _ : state) {
        // A context per call, as a one-shot caller without state would do.
        ZSTD_CCtx *cctx = ZSTD_createCCtx();
        // Creating and freeing the context falls inside the timed loop, so its cost is part of the
        // result.
        size = ZSTD_compressCCtx(cctx, dst.data(), dst.size(), src.data(), kDataSize, Compression::zstd_level);
        ZSTD_freeCCtx(cctx);
        benchmark::DoNotOptimize(size);
    }
    // Zstandard returns errors as very large size_t values, so a test for zero or less, as in the
    // zlib cases, would miss them.
    if (ZSTD_isError(size)) {
        state.SkipWithError("ZSTD_compressCCtx failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kDataSize);
    state.counters["ratio_pct"] = 100.0 * (double)size / kDataSize;
}
BENCHMARK(std_zstd_compress)->Name("std/zstd_compress")->Unit(benchmark::kMillisecond);

void vexel_zstd_decompress(benchmark::State &state) {
    vexel_decompress(state, Compression::MODE_ZSTD);
}
BENCHMARK(vexel_zstd_decompress)->Name("vexel/zstd_decompress")->Unit(benchmark::kMillisecond);

void std_zstd_decompress(benchmark::State &state) {
    const std::vector<uint8_t> &src = sample_data();
    std::vector<uint8_t> packed(ZSTD_compressBound(kDataSize));
    const size_t packed_size =
        ZSTD_compress(packed.data(), packed.size(), src.data(), kDataSize, Compression::zstd_level);
    std::vector<uint8_t> out(kDataSize);
    size_t size = 0;
    for (auto _ : state) {
        size = ZSTD_decompress(out.data(), kDataSize, packed.data(), packed_size);
        benchmark::DoNotOptimize(size);
    }
    // The size comparison also catches a failed decompress, because an error code never equals
    // kDataSize.
    if (ZSTD_isError(packed_size) || size != (size_t)kDataSize || out != src) {
        state.SkipWithError("round trip failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kDataSize);
}
BENCHMARK(std_zstd_decompress)->Name("std/zstd_decompress")->Unit(benchmark::kMillisecond);

} // namespace
