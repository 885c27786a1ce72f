#ifndef VEXEL_RGTC_BLOCK_DECODER_H
#define VEXEL_RGTC_BLOCK_DECODER_H

// Decoding of RGTC blocks (BC4: one channel, BC5: two), done here because the library's block
// decoder reads them as colour blocks. A channel block is 8 bytes: two endpoints, then sixteen
// 3-bit indices, little-endian, texel 0 (top left, rows first) in the lowest bits. With the first
// endpoint above the second, the indices 2 to 7 name six values between them; otherwise 2 to 5
// name four between them, 6 is 0 and 7 is 255. A value between endpoints is the exact weighted mean
// rounded to the nearest integer.

#include <cstdint>

// The 16 values of one channel block, written to r_texels[0], r_texels[p_stride], ...
void rgtc_decode_channel_block(const uint8_t *p_block, uint8_t *r_texels, int p_stride);

// One level of p_width x p_height texels (each at least 1) from its blocks, rows of blocks first,
// into RGBA8: BC4 gives (red, 0, 0, 255), BC5 (red, green, 0, 255) with the red block of each pair
// first. Texels of the edge blocks that lie outside the level are dropped. p_blocks holds
// ceil(w / 4) * ceil(h / 4) blocks of 8 (BC4) or 16 (BC5) bytes; r_rgba has room for w * h texels.
void rgtc_decompress_level(const uint8_t *p_blocks, int p_width, int p_height, bool p_two_channels, uint8_t *r_rgba);

#endif // VEXEL_RGTC_BLOCK_DECODER_H
