/*
 * Converts images to S3TC and RGTC blocks and back, one mipmap level at a time. Compression works
 * from an RGBA8 copy, settles which channels matter, maps them to a block format and encodes each
 * level; decompression maps the format to a squish flag and expands each level into RGBA8. Both
 * fill a separate buffer and replace the caller's image only in the final create call, so an early
 * return leaves it unchanged.
 */
#include "modules/squish/image_compress_squish.h"

#include <squish.h>

#include "modules/squish/rgtc_block_decoder.h"

namespace {

enum DetectedChannels {
    DETECTED_L,
    DETECTED_LA,
    DETECTED_R,
    DETECTED_RG,
    DETECTED_RGB,
    DETECTED_RGBA,
};

// Which channels the pixels of an 8-bit image use: grey without alpha is luminance; colour without
// alpha is red, red and green, or RGB by the channels that are ever non-zero.
DetectedChannels _detect_channels(const Ref<Image> &p_rgba8) {
    const PoolVector<uint8_t> data = p_rgba8->get_data();
    // Empty data is reported and falls back to RGBA, the choice that drops no channel.
    ERR_FAIL_COND_V(data.size() == 0, DETECTED_RGBA);
    const PoolVector<uint8_t>::Read r = data.read();
    const int64_t pixels = int64_t(p_rgba8->get_width()) * p_rgba8->get_height(); // the top level
    bool green = false, blue = false, alpha = false, colour = false;
    for (int64_t i = 0; i < pixels; i++) {
        const uint8_t *px = r.ptr() + i * 4;
        green = green || px[1] > 0;
        blue = blue || px[2] > 0;
        alpha = alpha || px[3] < 255;
        // One pixel decides: (10,10,10) keeps the image grey, (10,10,11) makes it coloured.
        colour = colour || px[0] != px[1] || px[1] != px[2];
    }
    // Tested before the channel checks, so an all-black opaque image counts as luminance and not
    // as red.
    if (!colour) {
        return alpha ? DETECTED_LA : DETECTED_L;
    }
    // Alpha outranks unused colours: a pure red image with one alpha of 254 still needs RGBA.
    if (alpha) {
        return DETECTED_RGBA;
    }
    if (!green && !blue) {
        return DETECTED_R;
    }
    // Blue without green, such as (0,0,9), also needs RGB, since the two-channel format would lose
    // it.
    return blue ? DETECTED_RGB : DETECTED_RG;
}

} // namespace

void image_compress_squish(Image *p_image, float p_lossy_quality, Image::CompressSource p_source) {
    ERR_FAIL_NULL(p_image);
    const Image::Format source_format = p_image->get_format();
    // This range test and the by_format lookup below both rely on the six 8-bit formats being
    // consecutive, in the table's order and starting at 0.
    if (source_format < Image::FORMAT_L8 || source_format > Image::FORMAT_RGBA8) {
        return; // only the 8-bit formats are compressed
    }
    // The thresholds are strict: exactly 0.85 gets the cluster fit and exactly 0.75 the quicker
    // range fit.
    int squish_comp = squish::kColourRangeFit;
    if (p_lossy_quality > 0.85f) {
        squish_comp = squish::kColourIterativeClusterFit;
    } else if (p_lossy_quality > 0.75f) {
        squish_comp = squish::kColourClusterFit;
    }

    Ref<Image> rgba = p_image->duplicate();
    rgba->convert(Image::FORMAT_RGBA8);
    DetectedChannels channels = DETECTED_RGBA;
    if (p_source == Image::COMPRESS_SOURCE_LAYERED) {
        static const DetectedChannels by_format[] = {DETECTED_L, DETECTED_LA, DETECTED_R,
                                                     DETECTED_RG, DETECTED_RGB, DETECTED_RGBA};
        // Depends on the format alone, so layers of equal format get equal block formats whatever
        // their pixels hold.
        channels = by_format[source_format];
    } else {
        channels = _detect_channels(rgba);
    }
    if (p_source == Image::COMPRESS_SOURCE_SRGB && (channels == DETECTED_R || channels == DETECTED_RG)) {
        channels = DETECTED_RGB; // sRGB data has no one- or two-channel block format
    } else if (p_source == Image::COMPRESS_SOURCE_NORMAL) {
        // Overrides the scan, so blue and alpha of a normal map are not stored.
        channels = DETECTED_RG;
    }

    Image::Format target_format = Image::FORMAT_RGBA8;
    switch (channels) {
        case DETECTED_L:
        case DETECTED_RGB:
            target_format = Image::FORMAT_DXT1;
            squish_comp |= squish::kDxt1;
            break;
        case DETECTED_LA:
        case DETECTED_RGBA:
            target_format = Image::FORMAT_DXT5;
            squish_comp |= squish::kDxt5;
            break;
        case DETECTED_R:
            target_format = Image::FORMAT_RGTC_R;
            squish_comp |= squish::kBc4;
            break;
        case DETECTED_RG:
            target_format = Image::FORMAT_RGTC_RG;
            squish_comp |= squish::kBc5;
            break;
    }

    const int width = rgba->get_width();
    const int height = rgba->get_height();
    const bool mipmaps = rgba->has_mipmaps();
    int mm_count = 0;
    // The last argument asks for the full mipmap chain with -1 and for the top level alone with 0.
    const int64_t target_size = Image::_get_dst_image_size(width, height, target_format, mm_count, mipmaps ? -1 : 0);
    // PoolVector is resized with an int, so a larger size would be cut by the cast below.
    ERR_FAIL_COND(target_size > INT32_MAX);
    PoolVector<uint8_t> data;
    ERR_FAIL_COND(data.resize(int(target_size)) != OK);
    const int shift = Image::get_format_shift(target_format);
    {
        // The inner scope ends the read and write access before data is passed to create.
        PoolVector<uint8_t>::Write wb = data.write();
        const PoolVector<uint8_t> source = rgba->get_data();
        const PoolVector<uint8_t>::Read rb = source.read();
        int64_t dst_ofs = 0;
        int w = width;
        int h = height;
        for (int i = 0; i <= (mipmaps ? mm_count : 0); i++) {
            const int src_ofs = rgba->get_mipmap_offset(i);
            squish::CompressImage(rb.ptr() + src_ofs, w, h, wb.ptr() + dst_ofs, squish_comp);
            const int64_t bw = MAX(4, (w + 3) & ~3);
            const int64_t bh = MAX(4, (h + 3) & ~3);
            // Levels occupy whole 4x4 blocks: 10x6 is padded to 12x8, and 96 pixels with a shift
            // of 1 take 48 bytes.
            dst_ofs += (bw * bh) >> shift;
            // The true size is halved, not the padded one, and stops at 1: 8x2, 4x1, 2x1, 1x1.
            w = MAX(w / 2, 1);
            h = MAX(h / 2, 1);
        }
    }
    p_image->create(width, height, mipmaps, target_format, data);
}

void image_decompress_squish(Image *p_image) {
    ERR_FAIL_NULL(p_image);
    const int width = p_image->get_width();
    const int height = p_image->get_height();
    const bool mipmaps = p_image->has_mipmaps();
    int squish_flags = 0;
    switch (p_image->get_format()) {
        case Image::FORMAT_DXT1:
            squish_flags = squish::kDxt1;
            break;
        case Image::FORMAT_DXT3:
            squish_flags = squish::kDxt3;
            break;
        case Image::FORMAT_DXT5:
            squish_flags = squish::kDxt5;
            break;
        case Image::FORMAT_RGTC_R:
            squish_flags = squish::kBc4;
            break;
        case Image::FORMAT_RGTC_RG:
            squish_flags = squish::kBc5;
            break;
        default:
            // Returns from the function, so squish_flags is set whenever the code below runs.
            ERR_FAIL_MSG("Squish: Can't decompress unknown format: " + itos(p_image->get_format()) + ".");
    }

    int mm_count = 0;
    const int64_t target_size = Image::_get_dst_image_size(width, height, Image::FORMAT_RGBA8, mm_count, mipmaps ? -1 : 0);
    ERR_FAIL_COND(target_size > INT32_MAX);
    // Counted for the compressed format, because each pass of the loop reads one source level.
    int source_levels = 0;
    (void)Image::_get_dst_image_size(width, height, p_image->get_format(), source_levels, mipmaps ? -1 : 0);
    PoolVector<uint8_t> data;
    ERR_FAIL_COND(data.resize(int(target_size)) != OK);
    {
        PoolVector<uint8_t>::Write wb = data.write();
        const PoolVector<uint8_t> source = p_image->get_data();
        const PoolVector<uint8_t>::Read rb = source.read();
        int w = width;
        int h = height;
        for (int i = 0; i <= source_levels; i++) {
            int unused = 0;
            // The size of levels 0 to i - 1 is where level i starts: for an 8x8 DXT1 image, level
            // 1 lies at byte 32 here and at byte 256 in the RGBA8 output.
            const int64_t src_ofs = i == 0 ? 0 : Image::_get_dst_image_size(width, height, p_image->get_format(), unused, i - 1);
            const int64_t dst_ofs = i == 0 ? 0 : Image::_get_dst_image_size(width, height, Image::FORMAT_RGBA8, unused, i - 1);
            if (squish_flags == squish::kBc4 || squish_flags == squish::kBc5) {
                // The library decodes these as colour blocks.
                rgtc_decompress_level(rb.ptr() + src_ofs, w, h, squish_flags == squish::kBc5, wb.ptr() + dst_ofs);
            } else {
                squish::DecompressImage(wb.ptr() + dst_ofs, w, h, rb.ptr() + src_ofs, squish_flags);
            }
            w = MAX(w / 2, 1);
            h = MAX(h / 2, 1);
        }
    }
    p_image->create(width, height, mipmaps, Image::FORMAT_RGBA8, data);
}
