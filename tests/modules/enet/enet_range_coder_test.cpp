/*
 * Checks a range coder through its create, compress, decompress and destroy calls. A fixture makes
 * one coder per test, and its two helpers wrap the raw calls so that a test passes and gets byte
 * vectors, with an empty vector standing for a returned size of zero. Within a test the same coder
 * serves several calls in a row, so the comparisons hold only if a call's output does not depend
 * on earlier ones.
 */
#include "modules/enet/enet_range_coder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// The range coder: known output, round trips over text, noise and model restarts, and the limits.

namespace {

typedef std::vector<uint8_t> Bytes;

class ENetRangeCoderTest : public ::testing::Test {
protected:
    ENetRangeCoder *coder = nullptr;
    void SetUp() override { coder = enet_range_coder_create(); }
    void TearDown() override { enet_range_coder_destroy(coder); }

    Bytes compress(const Bytes &p_input, size_t p_limit) {
        // The coder is told p_limit, while the vector holds 16 bytes more; the resize below then
        // cuts it to the size returned.
        Bytes out(p_limit + 16);
        ENetBuffer buffer;
        buffer.data = const_cast<uint8_t *>(p_input.data());
        buffer.dataLength = p_input.size();
        size_t size = enet_range_coder_compress(coder, &buffer, 1, p_input.size(), out.data(), p_limit);
        out.resize(size);
        return out;
    }
    Bytes decompress(const Bytes &p_input, size_t p_limit) {
        // No slack here: the buffer is exactly p_limit long. A returned size above the limit would
        // make the resize grow the vector, so callers can detect it by its length.
        Bytes out(p_limit);
        size_t size = enet_range_coder_decompress(coder, p_input.data(), p_input.size(), out.data(), p_limit);
        out.resize(size);
        return out;
    }
};

TEST_F(ENetRangeCoderTest, TheZeroByteHasItsKnownCode) {
    EXPECT_EQ(compress({0}, 64), (Bytes{0x00, 0xFF, 0x00, 0xFF}));
    EXPECT_EQ(decompress({0x00, 0xFF, 0x00, 0xFF}, 64), (Bytes{0}));
}

TEST_F(ENetRangeCoderTest, InputsRoundTrip) {
    std::mt19937 rng(7);
    Bytes text;
    const char *words[] = {"peer ", "packet ", "channel ", "reliable ", "window "};
    while (text.size() < 3000) {
        const char *word = words[rng() % 5];
        text.insert(text.end(), word, word + strlen(word));
    }
    Bytes noise(1500);
    for (uint8_t &byte : noise) {
        byte = uint8_t(rng());
    }
    // Long enough that the table fills and the model starts over on both sides.
    Bytes restart(20000);
    for (size_t i = 0; i < restart.size(); ++i) {
        restart[i] = uint8_t(rng() % 64);
    }
    for (const Bytes &input : {text, noise, restart, Bytes{1, 2, 3}, Bytes(1000, 0xAA)}) {
        // Noise may come out longer than it went in, so the limit leaves room: 3 bytes get 70,
        // 1500 get 3064.
        Bytes packed = compress(input, input.size() * 2 + 64);
        ASSERT_FALSE(packed.empty());
        EXPECT_EQ(decompress(packed, input.size()), input) << "size " << input.size();
    }
    EXPECT_LT(compress(text, text.size()).size(), text.size() / 2);
}

TEST_F(ENetRangeCoderTest, SeveralBuffersCompressAsOne) {
    Bytes whole = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'};
    uint8_t out[64];
    ENetBuffer buffers[2];
    // The cut falls inside the second abc, leaving abca and bcabc, so the coder's state must carry
    // over the buffer boundary to give the same bytes.
    buffers[0].data = whole.data();
    buffers[0].dataLength = 4;
    buffers[1].data = whole.data() + 4;
    buffers[1].dataLength = whole.size() - 4;
    size_t size = enet_range_coder_compress(coder, buffers, 2, whole.size(), out, sizeof(out));
    EXPECT_EQ(Bytes(out, out + size), compress(whole, 64));
}

TEST_F(ENetRangeCoderTest, LimitsAndMissingInputGiveZero) {
    uint8_t out[16];
    // Never filled in, so the three compress calls below must return before they read it.
    ENetBuffer buffer;
    EXPECT_EQ(enet_range_coder_compress(coder, &buffer, 0, 1, out, sizeof(out)), 0u);
    EXPECT_EQ(enet_range_coder_compress(coder, &buffer, 1, 0, out, sizeof(out)), 0u);
    EXPECT_EQ(enet_range_coder_compress(nullptr, &buffer, 1, 1, out, sizeof(out)), 0u);
    EXPECT_TRUE(compress({0}, 3).empty()); // one byte short of the four it needs
    EXPECT_EQ(enet_range_coder_decompress(coder, out, 0, out, sizeof(out)), 0u);
    EXPECT_TRUE(decompress({0x00, 0xFF, 0x00, 0xFF}, 0).empty());
}

TEST_F(ENetRangeCoderTest, TruncatedOrNoisyStreamsNeverOverrun) {
    Bytes input(400);
    for (size_t i = 0; i < input.size(); ++i) {
        input[i] = uint8_t(i * 7);
    }
    Bytes packed = compress(input, 2048);
    // More than 8 bytes guarantees at least the cuts at 1 and 8.
    ASSERT_GT(packed.size(), 8u);
    for (size_t cut = 1; cut < packed.size(); cut += 7) {
        Bytes truncated(packed.begin(), packed.begin() + cut);
        Bytes out = decompress(truncated, input.size());
        EXPECT_LE(out.size(), input.size());
    }
    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        Bytes noise(1 + rng() % 64);
        for (uint8_t &byte : noise) {
            byte = uint8_t(rng());
        }
        EXPECT_LE(decompress(noise, 256).size(), 256u);
    }
}

} // namespace
