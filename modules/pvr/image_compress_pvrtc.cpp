/*
 * Compresses an image into PVRTC 4-bpp blocks, level by level, fitting them to what the module's
 * own decoder makes of them. _compress_pvrtc4 prepares a square power-of-two RGBA8 copy, swaps red
 * and blue in each level, hands it to encode_rgba_4bpp and replaces the caller's image once all
 * levels are written. The encoder has to settle the two colours of all blocks first, because the
 * decoder blends colours across neighbouring blocks; after that it can decode them and choose a
 * modulation value for each pixel.
 */
#include "modules/pvr/image_compress_pvrtc.h"

#include <cstring>
#include <vector>

#include "core/image.h"
#include "modules/pvr/texture_loader_pvr.h"

namespace pvrtc {

namespace {

struct Rgba {
    int c[4]; // red, green, blue, alpha, 0..255
};

// Scales 0..255 to p_bits bits, rounding to the nearest step: for 5 bits, 128 gives (128 * 31 +
// 127) / 255 = 16 and 255 gives 31.
int quantize(int p_value, int p_bits) {
    const int top = (1 << p_bits) - 1;
    return (p_value * top + 127) / 255;
}

// A colour as the 15 bits of colour A (p_first) or the 16 of colour B, opaque when its alpha is
// (nearly) full, translucent otherwise: the layouts the decoder unpacks.
uint32_t pack_colour(const Rgba &p_colour, bool p_first) {
    const int r = p_colour.c[0], g = p_colour.c[1], b = p_colour.c[2], a = p_colour.c[3];
    // Bit 15 marks the opaque layout, which stores no alpha and gives the colours more bits. Below
    // 0xF0 alpha takes three bits, where 239 still rounds to the top value, 7.
    if (a >= 0xF0) {
        const uint32_t bits = 0x8000 | quantize(r, 5) << 10 | quantize(g, 5) << 5;
        // Colour A has one blue bit fewer and is shifted left by one, which keeps bit 0 of the
        // colour word free for the mode.
        return p_first ? bits | quantize(b, 4) << 1 : bits | quantize(b, 5);
    }
    const uint32_t bits = quantize(a, 3) << 12 | quantize(r, 4) << 8 | quantize(g, 4) << 4;
    return p_first ? bits | quantize(b, 3) << 1 : bits | quantize(b, 4);
}

void write_word(uint8_t *p_dst, uint32_t p_word) {
    p_dst[0] = uint8_t(p_word);
    p_dst[1] = uint8_t(p_word >> 8);
    p_dst[2] = uint8_t(p_word >> 16);
    p_dst[3] = uint8_t(p_word >> 24);
}

// A value for ranking pixels, not a 0..255 brightness: the weights add up to 1250, so the largest
// result is 318750. Alpha counts too, so pixels of one colour but different alpha can still be
// split.
int luminance(const uint8_t *p_bgra) {
    return p_bgra[2] * 299 + p_bgra[1] * 587 + p_bgra[0] * 114 + p_bgra[3] * 250;
}

} // namespace

void encode_rgba_4bpp(const uint8_t *p_bgra, int p_size, uint8_t *p_dst) {
    const int blocks = MAX(2, p_size / 4);
    const size_t block_bytes = size_t(blocks) * blocks * 8;
    // Step 2 relies on these zeros: with modulation 0 everywhere its first decode shows colour A
    // alone.
    memset(p_dst, 0, block_bytes);

    // 1. End colours per block: the means of the pixels at or below, and above, the mean brightness.
    for (int by = 0; by < blocks; by++) {
        for (int bx = 0; bx < blocks; bx++) {
            int pixels[16][4];
            int count = 0;
            long total = 0;
            for (int y = by * 4; y < by * 4 + 4; y++) {
                for (int x = bx * 4; x < bx * 4 + 4; x++) {
                    // Blocks past a small bitmap repeat its edge.
                    const uint8_t *px = p_bgra + (size_t(MIN(y, p_size - 1)) * p_size + MIN(x, p_size - 1)) * 4;
                    pixels[count][0] = px[2];
                    pixels[count][1] = px[1];
                    pixels[count][2] = px[0];
                    pixels[count][3] = luminance(px);
                    total += pixels[count][3];
                    count++;
                }
            }
            // Rounding down never takes the mean below the smallest value, so the low group has at
            // least one pixel. The high group is empty when all 16 values are equal, and then
            // takes the low colour.
            const long mean = total / count;
            Rgba low = {{0, 0, 0, 0}}, high = {{0, 0, 0, 0}};
            int low_count = 0, high_count = 0;
            for (int i = 0; i < count; i++) {
                const int x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
                const int alpha = p_bgra[(size_t(MIN(y, p_size - 1)) * p_size + MIN(x, p_size - 1)) * 4 + 3];
                Rgba &side = pixels[i][3] <= mean ? low : high;
                (pixels[i][3] <= mean ? low_count : high_count)++;
                for (int k = 0; k < 3; k++) {
                    side.c[k] += pixels[i][k];
                }
                side.c[3] += alpha;
            }
            for (int k = 0; k < 4; k++) {
                low.c[k] = low_count ? low.c[k] / low_count : 0;
                high.c[k] = high_count ? high.c[k] / high_count : low.c[k];
            }
            const uint32_t colour = pack_colour(low, true) | pack_colour(high, false) << 16; // mode bit 0
            // The colour word fills the block's last four bytes; the first four are left for the
            // modulation.
            write_word(p_dst + size_t(twiddle_uv(blocks, blocks, by, bx)) * 8 + 4, colour);
        }
    }

    // 2. What the decoder makes of colour A alone (modulation 0) and of colour B alone (all 3s).
    std::vector<uint8_t> colour_a(size_t(p_size) * p_size * 4);
    std::vector<uint8_t> colour_b(colour_a.size());
    decompress_pvrtc(p_dst, false, p_size, p_size, colour_a.data());
    // Changes the modulation words only, so the second decode sees the same colours. Step 3 writes
    // the final values over these.
    for (size_t i = 0; i < block_bytes; i += 8) {
        write_word(p_dst + i, 0xFFFFFFFF);
    }
    decompress_pvrtc(p_dst, false, p_size, p_size, colour_b.data());

    // 3. Each pixel takes the blend (weights 0, 3, 5, 8 eighths) closest to it.
    static const int weights[4] = {0, 3, 5, 8};
    std::vector<uint32_t> modulation(size_t(blocks) * blocks, 0);
    for (int y = 0; y < p_size; y++) {
        for (int x = 0; x < p_size; x++) {
            const size_t at = (size_t(y) * p_size + x) * 4;
            const uint8_t *src = p_bgra + at;
            // Reordered to red, green, blue, alpha, the order in which decompress_pvrtc writes its
            // bytes.
            const int want[4] = {src[2], src[1], src[0], src[3]};
            int best = 0;
            long best_error = -1;
            for (int m = 0; m < 4; m++) {
                long error = 0;
                for (int k = 0; k < 4; k++) {
                    const int a = colour_a[at + k], b = colour_b[at + k];
                    // The decoder's own blend arithmetic, so the errors compare real results: a =
                    // 200, b = 100 and weight 3 give (1600 - 300) >> 3 = 162.
                    const int d = ((a * 8 + weights[m] * (b - a)) >> 3) - want[k];
                    error += long(d) * d;
                }
                // A negative best_error means nothing was tried yet. On a tie the lower value
                // stays, so equal colours give 0.
                if (best_error < 0 || error < best_error) {
                    best_error = error;
                    best = m;
                }
            }
            // Two bits per pixel, row by row from the low end, the order unpack_modulations reads:
            // pixel (5, 6) is column 1, row 2 of its block, a shift of 18.
            modulation[size_t(y / 4) * blocks + x / 4] |= uint32_t(best) << (2 * ((y & 3) * 4 + (x & 3)));
        }
    }
    for (int by = 0; by < blocks; by++) {
        for (int bx = 0; bx < blocks; bx++) {
            write_word(p_dst + size_t(twiddle_uv(blocks, blocks, by, bx)) * 8, modulation[size_t(by) * blocks + bx]);
        }
    }
}

} // namespace pvrtc

void _compress_pvrtc4(Image *p_img) {
    ERR_FAIL_NULL(p_img);
    // A compressed image has no pixels to convert, and its bytes are no RGBA rows.
    ERR_FAIL_COND_MSG(p_img->empty() || p_img->is_compressed(), "Cannot compress an empty or compressed image to PVRTC.");

    // Works on a duplicate, so a failure further down leaves p_img as it was.
    Ref<Image> img = p_img->duplicate();
    bool make_mipmaps = false;
    if (!img->is_size_power_of_two() || img->get_width() != img->get_height()) {
        // Noted before the resize, so that mipmaps lost there can be generated again at the new
        // size.
        make_mipmaps = img->has_mipmaps();
        img->resize_to_po2(true);
        if (!img->is_size_power_of_two() || img->get_width() != img->get_height()) {
            ERR_FAIL_MSG("Failed to resize the image for compression.");
        }
    }
    img->convert(Image::FORMAT_RGBA8);
    if (!img->has_mipmaps() && make_mipmaps) {
        (void)img->generate_mipmaps();
    }

    // The encoder writes the same kind of blocks for both formats; the choice only records whether
    // there is alpha.
    const Image::Format target = img->detect_alpha() != Image::ALPHA_NONE ? Image::FORMAT_PVRTC4A : Image::FORMAT_PVRTC4;
    Ref<Image> new_img;
    new_img.instance();
    new_img->create(img->get_width(), img->get_height(), img->has_mipmaps(), target);
    ERR_FAIL_COND(new_img->empty());

    PoolVector<uint8_t> data = new_img->get_data();
    {
        PoolVector<uint8_t>::Write wr = data.write();
        const PoolVector<uint8_t> source = img->get_data();
        const PoolVector<uint8_t>::Read r = source.read();
        const int64_t data_size = data.size();
        std::vector<uint8_t> bitmap;
        std::vector<uint8_t> blocks;
        for (int i = 0; i <= new_img->get_mipmap_count(); i++) {
            int src_offset, src_size, w, h;
            img->get_mipmap_layout(i, src_offset, src_size, w, h);
            bitmap.assign(r.ptr() + src_offset, r.ptr() + src_offset + src_size);
            for (size_t p = 0; p + 3 < bitmap.size(); p += 4) {
                SWAP(bitmap[p], bitmap[p + 2]); // the encoder takes blue, green, red, alpha
            }
            // A level 4 pixels wide still encodes to 2 x 2 blocks, 32 bytes, so the encoder gets a
            // buffer of its own instead of writing into the image.
            const int blocks_per_side = MAX(2, w / 4);
            blocks.assign(size_t(blocks_per_side) * blocks_per_side * 8, 0);
            pvrtc::encode_rgba_4bpp(bitmap.data(), w, blocks.data());
            // The smallest levels' blocks outgrow the bytes the image keeps for them: what lies
            // past its data is left out.
            int dst_offset, dst_size, dst_w, dst_h;
            new_img->get_mipmap_layout(i, dst_offset, dst_size, dst_w, dst_h);
            // Has to precede the computation of room, where a negative difference would become a
            // huge size_t.
            if (dst_offset >= data_size) {
                continue;
            }
            const size_t room = size_t(MIN(int64_t(dst_size), data_size - dst_offset));
            memcpy(wr.ptr() + dst_offset, blocks.data(), MIN(room, blocks.size()));
        }
    }
    p_img->create(new_img->get_width(), new_img->get_height(), new_img->has_mipmaps(), new_img->get_format(), data);
}
