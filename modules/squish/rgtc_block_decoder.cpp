/*
 * Unpacks each 8-byte channel block through an eight-entry value table into a 4 x 4 RGBA scratch
 * block, then copies the texels inside the level to the output, so edge blocks need no special
 * path.
 */
#include "modules/squish/rgtc_block_decoder.h"

void rgtc_decode_channel_block(const uint8_t *p_block, uint8_t *r_texels, int p_stride) {
    const int first = p_block[0];
    const int second = p_block[1];
    // Entries 6 and 7 hold 0 and 255 for the second mode; the first mode overwrites them.
    int values[8] = {first, second, 0, 0, 0, 0, 0, 255};
    if (first > second) {
        for (int i = 1; i < 7; i++) {
            values[i + 1] = ((7 - i) * first + i * second + 3) / 7; // + 3: to the nearest (7 is odd, no ties)
        }
    } else {
        // For 0 and 10 this gives 2, 4, 6 and 8; adding 2 rounds to the nearest, as fifths cannot
        // tie.
        for (int i = 1; i < 5; i++) {
            values[i + 1] = ((5 - i) * first + i * second + 2) / 5;
        }
    }
    uint64_t indices = 0;
    for (int i = 0; i < 6; i++) {
        indices |= uint64_t(p_block[2 + i]) << (8 * i);
    }
    for (int texel = 0; texel < 16; texel++) {
        r_texels[texel * p_stride] = uint8_t(values[(indices >> (3 * texel)) & 7]);
    }
}

void rgtc_decompress_level(const uint8_t *p_blocks, int p_width, int p_height, bool p_two_channels, uint8_t *r_rgba) {
    const int block_size = p_two_channels ? 16 : 8;
    const int blocks_x = (p_width + 3) / 4;
    const int blocks_y = (p_height + 3) / 4;
    for (int by = 0; by < blocks_y; by++) {
        for (int bx = 0; bx < blocks_x; bx++) {
            const uint8_t *block = p_blocks + (int64_t(by) * blocks_x + bx) * block_size;
            uint8_t texels[16 * 4];
            // Green, blue and alpha get their defaults first, because the channel decoder writes
            // one byte in four.
            for (int i = 0; i < 16; i++) {
                texels[i * 4 + 1] = 0;
                texels[i * 4 + 2] = 0;
                texels[i * 4 + 3] = 255;
            }
            rgtc_decode_channel_block(block, texels, 4);
            if (p_two_channels) {
                rgtc_decode_channel_block(block + 8, texels + 1, 4);
            }
            for (int y = 0; y < 4 && by * 4 + y < p_height; y++) {
                for (int x = 0; x < 4 && bx * 4 + x < p_width; x++) {
                    const int64_t to = (int64_t(by * 4 + y) * p_width + bx * 4 + x) * 4;
                    for (int c = 0; c < 4; c++) {
                        r_rgba[to + c] = texels[(y * 4 + x) * 4 + c];
                    }
                }
            }
        }
    }
}
