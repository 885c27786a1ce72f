/*
 * Checks the compression wrapper across its four modes: announced buffer bounds, round trips,
 * format headers and the way each mode signals failure. Most tests make repeatable data with
 * pseudo_random, pack it with compress and unpack it with decompress, or with decompress_dynamic
 * when the output buffer has to grow. Failure is judged twice, by the return value and by what a
 * ReportCounter collected, because the modes differ in both. The level and window settings are
 * static members shared by the whole process, so the fixture puts them back after each test.
 */
#include "core/io/compression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_utils/report_counter.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A linear congruential generator modulo 2^32, so one seed gives the same bytes on every run. The
// output comes from the top eight bits because the low bits of such a generator repeat after short
// periods. p_alphabet limits the values to 0 .. p_alphabet - 1 and must not be zero: 3 gives
// highly compressible data, while the default 256 leaves almost nothing to gain.
Bytes pseudo_random(size_t p_size, uint32_t p_seed, int p_alphabet = 256) {
    Bytes out(p_size);
    uint32_t state = p_seed;
    for (size_t i = 0; i < p_size; i++) {
        state = state * 1664525u + 1013904223u;
        out[i] = (uint8_t)((state >> 24) % p_alphabet);
    }
    return out;
}

// Compresses into a buffer of exactly the announced bound, so an overrun is caught.
Bytes compress(const Bytes &p_data, Compression::Mode p_mode) {
    Bytes out(Compression::get_max_compressed_buffer_size((int)p_data.size(), p_mode));
    int n = Compression::compress(out.data(), p_data.data(), (int)p_data.size(), p_mode);
    // A negative result becomes an empty block, so callers check for emptiness before they index
    // into it.
    out.resize(n < 0 ? 0 : n);
    return out;
}

// p_capacity is both the real size of the buffer and the size passed on, so a write past the limit
// leaves the allocation. The raw result is returned for tests that expect a failure code, and
// r_out is cut to the bytes reported, which makes it empty after a failure.
int decompress(const Bytes &p_block, int p_capacity, Compression::Mode p_mode, Bytes *r_out = nullptr) {
    Bytes out(p_capacity);
    int n = Compression::decompress(out.data(), p_capacity, p_block.data(), (int)p_block.size(), p_mode);
    if (r_out) {
        out.resize(n < 0 ? 0 : n);
        *r_out = out;
    }
    return n;
}

// Restores the process-wide settings a test changes.
class CompressionTest : public testing::Test {
protected:
    // Runs even when an ASSERT ended the test early. Without it the gzip_level of -2 left behind
    // by the zlib failure test would make later gzip compression fail.
    void TearDown() override {
        Compression::zlib_level = -1;
        Compression::gzip_level = -1;
        Compression::zstd_level = 3;
        Compression::zstd_long_distance_matching = false;
        Compression::zstd_window_log_size = 27;
    }
};

// EveryModeRoundTrips loops over this list, so a mode missing here gets no round trip.
const Compression::Mode all_modes[] = {Compression::MODE_FASTLZ, Compression::MODE_DEFLATE, Compression::MODE_ZSTD,
                                       Compression::MODE_GZIP};

} // namespace

TEST_F(CompressionTest, BufferBoundsFollowEachFormat) {
    // The FastLZ rows follow size plus 6 percent rounded down, with a floor of 66: 63 + 3 is 66,
    // 64 + 3 is 67, and 4096 + 245 is 4341. The zstd rows follow size + size / 256, plus (131072 -
    // size) / 2048 while the size is below 128 KiB: 4096 + 16 + 62 is 4174, and at 131072 the last
    // term is gone, leaving 131072 + 512.
    const struct {
        Compression::Mode mode;
        int size;
        int bound;
    } cases[] = {
        {Compression::MODE_FASTLZ, 0, 66},
        {Compression::MODE_FASTLZ, 63, 66},
        {Compression::MODE_FASTLZ, 64, 67},
        {Compression::MODE_FASTLZ, 100, 106},
        {Compression::MODE_FASTLZ, 4096, 4341},
        {Compression::MODE_FASTLZ, 65536, 69468},
        {Compression::MODE_ZSTD, 0, 64},
        {Compression::MODE_ZSTD, 100, 163},
        {Compression::MODE_ZSTD, 4096, 4174},
        {Compression::MODE_ZSTD, 131072, 131584},
        {Compression::MODE_ZSTD, 1000000, 1003906},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Compression::get_max_compressed_buffer_size(c.size, c.mode), c.bound)
            << "mode " << c.mode << ", size " << c.size;
    }
    // The zlib bounds are checked only as larger than the input, so the test does not tie itself
    // to one zlib build's arithmetic.
    for (Compression::Mode mode : {Compression::MODE_DEFLATE, Compression::MODE_GZIP}) {
        EXPECT_GT(Compression::get_max_compressed_buffer_size(1000, mode), 1000);
    }
}

TEST_F(CompressionTest, EveryModeRoundTrips) {
    // The sizes sit on both sides of FastLZ's limits: 15 and 16 around the padding of short input,
    // 65535 and 65536 around the change of level. The last input uses all 256 byte values and
    // hardly compresses, which pushes the output towards the announced bound.
    const Bytes inputs[] = {
        {7},
        pseudo_random(15, 1),
        pseudo_random(16, 2),
        pseudo_random(4000, 3, 6),
        pseudo_random(65535, 4, 3),
        pseudo_random(65536, 5, 3),
        pseudo_random(200000, 6),
    };
    for (Compression::Mode mode : all_modes) {
        for (const Bytes &input : inputs) {
            const Bytes block = compress(input, mode);
            // Fatal, because decompressing an empty block would only repeat the same failure in a
            // less clear form.
            ASSERT_FALSE(block.empty()) << "mode " << mode << ", size " << input.size();
            Bytes out;
            EXPECT_EQ(decompress(block, (int)input.size(), mode, &out), (int)input.size());
            EXPECT_EQ(out, input) << "mode " << mode << ", size " << input.size();
        }
    }
}

TEST_F(CompressionTest, OutputsCarryTheirFormatsMarks) {
    const Bytes data = pseudo_random(100000, 8, 4);
    const Bytes zlib = compress(data, Compression::MODE_DEFLATE);
    EXPECT_EQ(zlib[0], 0x78); // deflate, 32 KiB window
    // The zlib header's second byte is chosen so that the pair, read as a big-endian number,
    // divides by 31. For example 0x78 0x9C is 30876, or 31 * 996.
    EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0);
    const Bytes gzip = compress(data, Compression::MODE_GZIP);
    // The two gzip magic bytes, then method 8, which is deflate.
    EXPECT_EQ(Bytes(gzip.begin(), gzip.begin() + 3), (Bytes{0x1F, 0x8B, 0x08}));
    const Bytes zstd = compress(data, Compression::MODE_ZSTD);
    // The zstd magic number 0xFD2FB528 in little-endian order.
    EXPECT_EQ(Bytes(zstd.begin(), zstd.begin() + 4), (Bytes{0x28, 0xB5, 0x2F, 0xFD}));
    // FastLZ: the level in the top bits of the first byte, chosen by size.
    EXPECT_EQ(compress(pseudo_random(65535, 1), Compression::MODE_FASTLZ)[0] >> 5, 0);
    // One byte more than the line above moves the input to level 2, which is stored as 1 in the
    // top three bits.
    EXPECT_EQ(compress(pseudo_random(65536, 1), Compression::MODE_FASTLZ)[0] >> 5, 1);
}

TEST_F(CompressionTest, ShortFastLZBlocksEncodeSixteenPaddedBytes) {
    // The block does not record that its input was shorter than 16 bytes. The caller has to keep
    // the real length and pass it as the capacity, otherwise the zero padding comes back as data.
    const Bytes empty_block = compress(Bytes(), Compression::MODE_FASTLZ);
    ASSERT_FALSE(empty_block.empty());
    Bytes out;
    EXPECT_EQ(decompress(empty_block, 16, Compression::MODE_FASTLZ, &out), 16);
    EXPECT_EQ(out, Bytes(16, 0));
    // A capacity below 16 yields just the front of the padded bytes, and zero is a valid request
    // whose result looks the same as a failure.
    EXPECT_EQ(decompress(empty_block, 0, Compression::MODE_FASTLZ), 0);
    EXPECT_EQ(decompress(empty_block, 5, Compression::MODE_FASTLZ, &out), 5);
    EXPECT_EQ(out, Bytes(5, 0));

    const Bytes hello = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(decompress(compress(hello, Compression::MODE_FASTLZ), 5, Compression::MODE_FASTLZ, &out), 5);
    EXPECT_EQ(out, hello);
}

TEST_F(CompressionTest, FastLZFailuresAreZeroAtEveryCapacity) {
    ReportCounter reports;
    // The top three bits of 0x02 are clear, so this is level 1, and the low five bits hold the
    // literal count minus one: 2 means three bytes follow.
    const Bytes three = {0x02, 'a', 'b', 'c'}; // a standard block of three bytes only
    // 0x40 >> 5 is 2, one above the value that stands for level 2.
    const Bytes corrupt = {0x40, 'a', 'b'};    // level 3
    const struct {
        const Bytes *block;
        int capacity;
        int result;
    } cases[] = {
        {&three, 3, 3},    // exactly what it holds
        {&three, 2, 2},    // the front of it
        {&three, 10, 0},   // shorter than asked for: not ten bytes of data
        {&three, 16, 3},   // the direct path reports what it decoded
        {&corrupt, 8, 0},  // a failed decode is a failure through the scratch path too
        {&corrupt, 16, 0}, // and through the direct one, never -1
    };
    for (const auto &c : cases) {
        EXPECT_EQ(decompress(*c.block, c.capacity, Compression::MODE_FASTLZ), c.result) << c.capacity;
    }
    Bytes out;
    decompress(three, 2, Compression::MODE_FASTLZ, &out);
    EXPECT_EQ(out, (Bytes{'a', 'b'}));
    // These failures are silent, so the return value is the only sign a caller gets.
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(CompressionTest, ZlibFailuresAreMinusOneWithAReport) {
    ReportCounter reports;
    const Bytes data = pseudo_random(5000, 11, 8);
    const Bytes zlib = compress(data, Compression::MODE_DEFLATE);
    const Bytes gzip = compress(data, Compression::MODE_GZIP);

    EXPECT_EQ(decompress(zlib, 5000, Compression::MODE_GZIP), -1);                                   // wrong wrapper
    EXPECT_EQ(decompress(gzip, 5000, Compression::MODE_DEFLATE), -1);                                // wrong wrapper
    // The output fills up one byte before the stream can finish, and a partial result counts as a
    // failure.
    EXPECT_EQ(decompress(zlib, 4999, Compression::MODE_DEFLATE), -1);                                // does not fit
    // Five bytes take away the four-byte Adler-32 trailer and the last byte of the deflate data.
    EXPECT_EQ(decompress(Bytes(zlib.begin(), zlib.end() - 5), 5000, Compression::MODE_DEFLATE), -1); // truncated
    ASSERT_EQ(reports.count(), 4);
    for (const Report &report : reports.reports()) {
        // 1 is zlib's Z_STREAM_END, so any outcome other than a completely finished stream ends
        // here.
        EXPECT_EQ(report.error, "Condition \"err != 1\" is true. Returned: -1");
        EXPECT_EQ(report.function, "decompress");
    }

    // zlib refuses a level outside -1 .. 9; the bound does not depend on it.
    reports.clear();
    Compression::zlib_level = 10;
    Compression::gzip_level = -2;
    Bytes out(Compression::get_max_compressed_buffer_size(5000, Compression::MODE_DEFLATE));
    EXPECT_GT((int)out.size(), 5000);
    EXPECT_EQ(Compression::compress(out.data(), data.data(), 5000, Compression::MODE_DEFLATE), -1);
    EXPECT_EQ(Compression::compress(out.data(), data.data(), 5000, Compression::MODE_GZIP), -1);
    Compression::zlib_level = 9;
    EXPECT_EQ(decompress(compress(data, Compression::MODE_DEFLATE), 5000, Compression::MODE_DEFLATE), 5000);
}

TEST_F(CompressionTest, ZstdFailuresAreItsOwnNegativeCodesWithoutAReport) {
    ReportCounter reports;
    const Bytes data = pseudo_random(5000, 12, 8);
    const Bytes frame = compress(data, Compression::MODE_ZSTD);
    // The exact codes belong to zstd, so the test relies on the sign alone.
    EXPECT_LT(decompress(frame, 4999, Compression::MODE_ZSTD), 0);
    EXPECT_LT(decompress(Bytes(frame.begin(), frame.end() - 3), 5000, Compression::MODE_ZSTD), 0);
    // The first byte from seed 1 is 0x3C, which begins neither a zstd frame nor a skippable one.
    EXPECT_LT(decompress(pseudo_random(100, 1), 5000, Compression::MODE_ZSTD), 0);
    EXPECT_EQ(reports.count(), 0);

    // Several frames and a skippable frame in one source all decode.
    Bytes two = frame;
    // The skippable frame is its magic number 0x184D2A50, a little-endian length of 3 and three
    // bytes of content. It adds nothing to the output, so the total is 5000 + 0 + 5000.
    two.insert(two.end(), {0x50, 0x2A, 0x4D, 0x18, 0x03, 0x00, 0x00, 0x00, 1, 2, 3});
    two.insert(two.end(), frame.begin(), frame.end());
    Bytes out;
    EXPECT_EQ(decompress(two, 10000, Compression::MODE_ZSTD, &out), 10000);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin() + 5000));
}

TEST_F(CompressionTest, ZstdFramesDoNotDependOnLongDistanceSettings) {
    const Bytes data = pseudo_random(300000, 13, 16);
    // Compressed under the default settings first, as the reference for the second run. Equal
    // bytes show that the two long-distance settings have no influence on compression.
    const Bytes plain = compress(data, Compression::MODE_ZSTD);
    Compression::zstd_long_distance_matching = true;
    Compression::zstd_window_log_size = 30;
    EXPECT_EQ(compress(data, Compression::MODE_ZSTD), plain);
}

TEST_F(CompressionTest, ZstdWindowLimitFollowsTheLongDistanceSettings) {
    // One frame by hand: no content size, not single-segment, a window descriptor, then one raw
    // last block of five bytes. The descriptor's exponent gives the window log (10 + exponent).
    auto frame_with_window_log = [](int p_window_log) {
        // The exponent fills the top five bits of the descriptor: a window log of 27 gives 17 <<
        // 3, or 0x88. The block header 0x29 is binary 101 00 1, read from the right as last block,
        // raw type, size 5.
        return Bytes{0x28, 0xB5, 0x2F, 0xFD, 0x00, (uint8_t)((p_window_log - 10) << 3), 0x29, 0x00, 0x00,
                     'h',  'e',  'l',  'l',  'o'};
    };
    EXPECT_EQ(decompress(frame_with_window_log(27), 5, Compression::MODE_ZSTD), 5);
    // The frame holds five bytes, yet it is refused: the limit applies to the window it declares,
    // not to the data inside.
    EXPECT_LT(decompress(frame_with_window_log(28), 5, Compression::MODE_ZSTD), 0);

    Compression::zstd_long_distance_matching = true;
    Compression::zstd_window_log_size = 30;
    Bytes out;
    EXPECT_EQ(decompress(frame_with_window_log(30), 5, Compression::MODE_ZSTD, &out), 5);
    EXPECT_EQ(out, (Bytes{'h', 'e', 'l', 'l', 'o'}));
    // 30 is accepted and 31 is not, so the configured log is itself still allowed.
    EXPECT_LT(decompress(frame_with_window_log(31), 5, Compression::MODE_ZSTD), 0);

    Compression::zstd_window_log_size = 0; // zstd's default limit
    EXPECT_LT(decompress(frame_with_window_log(28), 5, Compression::MODE_ZSTD), 0);
}

TEST_F(CompressionTest, InvalidModesFailEverywhere) {
    const Bytes data = pseudo_random(100, 14);
    Bytes out(1000);
    for (int mode : {4, -1}) {
        // Created inside the loop, so each mode starts from zero and indices 0 to 2 match the
        // order of the three calls.
        ReportCounter reports;
        const Compression::Mode m = (Compression::Mode)mode;
        EXPECT_EQ(Compression::compress(out.data(), data.data(), 100, m), -1);
        EXPECT_EQ(Compression::decompress(out.data(), 1000, data.data(), 100, m), -1);
        EXPECT_EQ(Compression::get_max_compressed_buffer_size(100, m), -1);
        ASSERT_EQ(reports.count(), 3);
        const char *functions[] = {"compress", "decompress", "get_max_compressed_buffer_size"};
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(reports.error(i), "Method failed. Returning: -1");
            EXPECT_EQ(reports.reports()[i].function, functions[i]);
            EXPECT_EQ(reports.reports()[i].file, "core/io/compression.cpp");
        }
    }
}

// -- Growing decompression ------------------------------------------------------------------------

namespace {

// A p_max of -1 means no limit on the output. The result is a status, with 0 for success, and the
// number of bytes is read from the destination's size.
int decompress_dynamic(PoolVector<uint8_t> *r_dst, int p_max, const Bytes &p_src, Compression::Mode p_mode) {
    return Compression::decompress_dynamic(r_dst, p_max, p_src.data(), (int)p_src.size(), p_mode);
}

Bytes to_bytes(const PoolVector<uint8_t> &p_vector) {
    PoolVector<uint8_t>::Read r = p_vector.read();
    return Bytes(r.ptr(), r.ptr() + p_vector.size());
}

} // namespace

TEST_F(CompressionTest, DynamicDecompressionGrowsToTheWholeStream) {
    const Bytes payload = pseudo_random(100000, 15, 10);
    for (Compression::Mode mode : {Compression::MODE_GZIP, Compression::MODE_DEFLATE}) {
        PoolVector<uint8_t> dst;
        // Starts with a size of its own, to show that old contents are replaced and not kept in
        // front of the output.
        ASSERT_EQ(dst.resize(1024), OK);
        EXPECT_EQ(decompress_dynamic(&dst, -1, compress(payload, mode), mode), 0);
        EXPECT_EQ(to_bytes(dst), payload);
    }

    // Output of an exact multiple of the growth step, into storage another array shares.
    const Bytes exact = pseudo_random(32768, 16, 3);
    PoolVector<uint8_t> other;
    other.push_back(1);
    PoolVector<uint8_t> dst = other;
    // The limit equals the output size exactly and still succeeds, so it is inclusive.
    EXPECT_EQ(decompress_dynamic(&dst, 32768, compress(exact, Compression::MODE_GZIP), Compression::MODE_GZIP), 0);
    EXPECT_EQ(to_bytes(dst), exact);
    // Writing to dst must detach it from the storage it shares with other, which keeps its single
    // byte.
    EXPECT_EQ(to_bytes(other), Bytes{1});
}

TEST_F(CompressionTest, DynamicDecompressionEndsAtTheEndOfTheStream) {
    const Bytes payload = pseudo_random(40000, 17, 10);
    Bytes stream = compress(payload, Compression::MODE_GZIP);
    // These four bytes do not begin another gzip member. Decoding has to stop at the end marker
    // instead of reporting them as bad data.
    stream.insert(stream.end(), {0xDE, 0xAD, 0xBE, 0xEF}); // bytes after the end

    PoolVector<uint8_t> dst;
    EXPECT_EQ(decompress_dynamic(&dst, -1, stream, Compression::MODE_GZIP), 0);
    EXPECT_EQ(to_bytes(dst), payload);
}

TEST_F(CompressionTest, DynamicDecompressionFailuresEmptyTheDestination) {
    const Bytes payload = pseudo_random(100000, 18, 10);
    const Bytes stream = compress(payload, Compression::MODE_GZIP);

    {
        ReportCounter reports;
        PoolVector<uint8_t> dst;
        // The limit rejects the data, it never cuts it.
        EXPECT_LT(decompress_dynamic(&dst, 1000, stream, Compression::MODE_GZIP), 0);
        EXPECT_EQ(dst.size(), 0);
        // A truncated stream fails rather than waiting for input that never comes.
        EXPECT_LT(decompress_dynamic(&dst, -1, Bytes(stream.begin(), stream.end() - 100), Compression::MODE_GZIP), 0);
        EXPECT_EQ(dst.size(), 0);
        EXPECT_EQ(reports.count(), 0);
    }
    {
        ReportCounter reports;
        PoolVector<uint8_t> dst;
        EXPECT_LT(decompress_dynamic(&dst, -1, stream, Compression::MODE_DEFLATE), 0); // wrong wrapper
        EXPECT_EQ(dst.size(), 0);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
        EXPECT_EQ(reports.last().error, "incorrect header check"); // zlib's own message
    }
    {
        ReportCounter reports;
        PoolVector<uint8_t> dst;
        EXPECT_EQ(decompress_dynamic(&dst, -1, stream, Compression::MODE_FASTLZ), -1);
        EXPECT_EQ(decompress_dynamic(&dst, -1, stream, Compression::MODE_ZSTD), -1);
        // The mode is valid here, so the call gets as far as the check on the source size, which
        // has its own code of -3.
        EXPECT_EQ(decompress_dynamic(&dst, -1, Bytes(), Compression::MODE_GZIP), -3);
        ASSERT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.error(0),
                  "Condition \"p_mode != MODE_DEFLATE && p_mode != MODE_GZIP\" is true. Returned: (-1)");
        EXPECT_EQ(reports.error(2), "Condition \"p_src_size <= 0\" is true. Returned: (-3)");
        EXPECT_EQ(reports.last().function, "decompress_dynamic");
    }
}
