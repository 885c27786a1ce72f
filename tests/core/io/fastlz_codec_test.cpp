#include "core/io/fastlz_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes bytes(const std::string &p_text) {
    return Bytes(p_text.begin(), p_text.end());
}

// Decodes into a buffer of exactly p_capacity bytes, so any write past it is caught.
Bytes decode(const Bytes &p_block, int p_capacity, int *r_result = nullptr) {
    Bytes out(p_capacity);
    int n = fastlz_decompress(p_block.data(), (int)p_block.size(), out.data(), p_capacity);
    if (r_result) {
        *r_result = n;
    }
    out.resize(n);
    return out;
}

// Deterministic filler: incompressible (random) or, with p_alphabet small, text-like.
Bytes pseudo_random(size_t p_size, uint32_t p_seed, int p_alphabet = 256) {
    Bytes out(p_size);
    uint32_t state = p_seed;
    for (size_t i = 0; i < p_size; i++) {
        state = state * 1664525u + 1013904223u;
        out[i] = (uint8_t)((state >> 24) % p_alphabet);
    }
    return out;
}

} // namespace

// Blocks written out by hand from the published block format, as another encoder would emit them.
TEST(FastLZ, DecodesLevel1BlocksOfTheStandardFormat) {
    const Bytes block = {
        0x02, 'a',  'b',  'c', // literal run of 3
        0x80, 0x02,            // match: length 4 + 2 = 6, distance 2 + 1 = 3
        0xE0, 0x0B, 0x00,      // long match: length 9 + 11 = 20, distance 1 (a run of the last byte)
        0x01, 'X',  'Y',       // literal run of 2
    };
    EXPECT_EQ(decode(block, 64), bytes("abcabcabc" + std::string(20, 'c') + "XY"));

    // Level 1's farthest reach: 8,192 bytes back, encoded as high bits 31 and low byte 255.
    Bytes far;
    Bytes expected;
    for (int run = 0; run < 256; run++) {
        far.push_back(31);
        for (int i = 0; i < 32; i++) {
            const uint8_t value = (uint8_t)(run * 7 + i);
            far.push_back(value);
            expected.push_back(value);
        }
    }
    far.insert(far.end(), {0x3F, 0xFF});
    expected.insert(expected.end(), {expected[0], expected[1], expected[2]});
    EXPECT_EQ(decode(far, 9000), expected);
}

TEST(FastLZ, DecodesLevel2BlocksOfTheStandardFormat) {
    Bytes block = {0x22, 'a', 'b', 'c'};                 // level 2 marker in the top bits of a literal run of 3
    block.insert(block.end(), {0xE0, 0xFF, 0x0A, 0x02}); // length 9 + 255 + 10 = 274, distance 3
    block.push_back(0xE0);                               // length 9 + 31 * 255 + 200 = 8,114, distance 3
    block.insert(block.end(), 31, 0xFF);
    block.insert(block.end(), {0xC8, 0x02});
    block.insert(block.end(), {0x3F, 0xFF, 0x00, 0x05}); // far escape: length 3, distance 8,192 + 5

    std::string expected;
    for (int i = 0; i < 3 + 274 + 8114; i++) {
        expected += "abc"[i % 3];
    }
    const size_t from = expected.size() - 8197;
    expected += expected.substr(from, 3);
    EXPECT_EQ(decode(block, 9000), bytes(expected));
}

TEST(FastLZ, RejectsCorruptBlocksWithoutReadingOrWritingOutside) {
    struct Case {
        const char *what;
        Bytes block;
        int capacity;
    };
    const Case cases[] = {
        {"empty input", {}, 16},
        {"level 3 in the first byte", {0x40, 'a'}, 16},
        {"literal run past the input", {0x05, 'a', 'b'}, 16},
        {"literal run past the capacity", {0x03, 'a', 'b', 'c', 'd'}, 3},
        {"match before the output start", {0x00, 'a', 0x20, 0x05}, 16},
        {"match past the capacity", {0x00, 'a', 0x80, 0x00}, 4},
        {"match without its distance byte", {0x00, 'a', 0x20}, 16},
        {"long match without its length byte", {0x00, 'a', 0xE0}, 64},
        {"level 2 length run without its end", {0x20, 'a', 0xE0, 0xFF, 0xFF}, 1024},
        {"level 2 far escape cut short", {0x20, 'a', 0x3F, 0xFF, 0x00}, 1024},
    };
    for (const Case &c : cases) {
        int result = -1;
        decode(c.block, c.capacity, &result);
        EXPECT_EQ(result, 0) << c.what;
    }

    // Every cut of a valid block decodes to a prefix of the data or fails; random bytes never
    // overrun (the buffers are exact, so the sanitizers see any stray access).
    const Bytes data = pseudo_random(3000, 7, 4);
    Bytes block(data.size() + data.size() / 32 + 1);
    block.resize(fastlz_compress_level(1, data.data(), (int)data.size(), block.data()));
    for (size_t cut = 0; cut < block.size(); cut++) {
        const Bytes partial = decode(Bytes(block.begin(), block.begin() + cut), (int)data.size());
        ASSERT_LE(partial.size(), data.size());
        EXPECT_TRUE(std::equal(partial.begin(), partial.end(), data.begin())) << cut;
    }
    for (uint32_t seed = 0; seed < 500; seed++) {
        const Bytes noise = pseudo_random(1 + seed % 97, seed);
        int result = -1;
        decode(noise, (int)(seed % 300), &result);
        EXPECT_GE(result, 0);
        EXPECT_LE(result, (int)(seed % 300));
    }
}

TEST(FastLZ, RoundTripsAtBothLevelsWithinTheWorstCaseSize) {
    const Bytes random = pseudo_random(30000, 1);
    Bytes repeated = random; // long-range repeats: far matches at level 2
    repeated.insert(repeated.end(), random.begin(), random.end());
    repeated.insert(repeated.end(), random.begin(), random.end());

    const struct {
        const char *what;
        Bytes data;
    } inputs[] = {
        {"one byte", {42}},
        {"three bytes", bytes("abc")},
        {"zeros", Bytes(100000, 0)},
        {"text-like", pseudo_random(70000, 3, 5)},
        {"incompressible", pseudo_random(5000, 9)},
        {"repeated random", repeated},
    };
    for (int level = 1; level <= 2; level++) {
        for (const auto &input : inputs) {
            const int size = (int)input.data.size();
            Bytes block(size + size / 32 + 1);
            const int length = fastlz_compress_level(level, input.data.data(), size, block.data());
            ASSERT_GT(length, 0) << input.what;
            EXPECT_EQ(block[0] >> 5, level - 1) << input.what;
            block.resize(length);
            EXPECT_EQ(decode(block, size), input.data) << input.what << " at level " << level;
        }
    }

    Bytes block(200000);
    EXPECT_LT(fastlz_compress_level(1, Bytes(100000, 0).data(), 100000, block.data()), 1500);
    EXPECT_LT(fastlz_compress_level(2, repeated.data(), (int)repeated.size(), block.data()), 31500);
    EXPECT_EQ(fastlz_compress_level(3, repeated.data(), 10, block.data()), 0);
}
