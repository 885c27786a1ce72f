#include "modules/squish/rgtc_block_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Endpoints 255 and 0 (eight values); texel i has index i % 8. The six values between the
// endpoints, 255 * (7 - k) / 7 rounded to the nearest: 218.57, 182.14, 145.71, 109.29, 72.86, 36.43.
// Indices 0..7 in 3 bits each, lowest first: 0xFAC688, little-endian, once per row pair.
const uint8_t eight_values[8] = {255, 0, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};
const uint8_t eight_values_decoded[8] = {255, 0, 219, 182, 146, 109, 73, 36};

// Endpoints 1 and 254 (first not above second: four values between, then 0 and 255); texel i has
// index 7 - i % 8 (0x053977). Between: (4 + 254) / 5 = 51.6, (3 + 508) / 5 = 102.2, 152.8, 203.4.
const uint8_t six_values[8] = {1, 254, 0x77, 0x39, 0x05, 0x77, 0x39, 0x05};
const uint8_t six_values_decoded[8] = {255, 0, 203, 153, 102, 52, 254, 1};

TEST(RgtcBlockDecoder, ChannelBlocksOfBothKinds) {
    struct Case {
        const char *name;
        const uint8_t *block;
        const uint8_t *expected; // texels 0..7; 8..15 repeat them
    };
    const Case cases[] = {{"eight values", eight_values, eight_values_decoded},
                          {"six values, 0 and 255", six_values, six_values_decoded}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t texels[32] = {};
        rgtc_decode_channel_block(c.block, texels, 2);
        for (int i = 0; i < 16; i++) {
            EXPECT_EQ(texels[i * 2], c.expected[i % 8]) << "texel " << i;
            EXPECT_EQ(texels[i * 2 + 1], 0) << "the stride is kept";
        }
    }

    // Equal endpoints count as the six-value kind: every index below 6 is the endpoint.
    const uint8_t flat[8] = {77, 77, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};
    uint8_t texels[16];
    rgtc_decode_channel_block(flat, texels, 1);
    EXPECT_EQ(std::vector<uint8_t>(texels, texels + 8), (std::vector<uint8_t>{77, 77, 77, 77, 77, 77, 0, 255}));
}

TEST(RgtcBlockDecoder, LevelsTakeRedThenGreenAndDropTexelsOutsideTheLevel) {
    // BC5: the red block, then the green one. A 3 x 2 level of one block keeps texels 0-2 and 4-6.
    std::vector<uint8_t> block(eight_values, eight_values + 8);
    block.insert(block.end(), six_values, six_values + 8);
    std::vector<uint8_t> rgba(3 * 2 * 4, 0xEE);
    rgtc_decompress_level(block.data(), 3, 2, true, rgba.data());
    const int kept[] = {0, 1, 2, 4, 5, 6};
    for (int i = 0; i < 6; i++) {
        const int texel = kept[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(rgba[i * 4 + 0], eight_values_decoded[texel]);
        EXPECT_EQ(rgba[i * 4 + 1], six_values_decoded[texel]);
        EXPECT_EQ(rgba[i * 4 + 2], 0);
        EXPECT_EQ(rgba[i * 4 + 3], 255);
    }

    // BC4 over two blocks side by side: a 5 x 1 level takes texels 0-3 of the first, 0 of the second.
    std::vector<uint8_t> blocks(eight_values, eight_values + 8);
    blocks.insert(blocks.end(), six_values, six_values + 8);
    std::vector<uint8_t> row(5 * 4, 0xEE);
    rgtc_decompress_level(blocks.data(), 5, 1, false, row.data());
    EXPECT_EQ(row, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 0, 255, 219, 0, 0, 255, 182, 0, 0, 255, 255, 0, 0, 255}));
}

} // namespace
