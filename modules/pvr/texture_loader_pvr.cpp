/*
 * Turns legacy PVR files into textures and PVRTC blocks into RGBA8 pixels. The loader checks the
 * header against the file's length, reads the data as it stands and wraps it in an Image and then
 * an ImageTexture, without decoding PVRTC itself. Decoding goes through the hook that the loader's
 * constructor sets in Image: _pvrtc_decompress makes sure the top level holds enough blocks, then
 * decompress_pvrtc walks the pixels and blends each from a neighbourhood of four blocks. The
 * encoder shares twiddle_uv and decompress_pvrtc, so a change to either alters compression too.
 */
#include "modules/pvr/texture_loader_pvr.h"

#include <cstring>

#include "core/image.h"
#include "core/io/file_access.h"
#include "core/object/class_db.h"
#include "scene/resources/texture.h"

// -- Loader ----------------------------------------------------------------------------------------

// The loaders' reports name their empty result by this short form.
typedef Ref<Resource> RES;

namespace {

enum {
    PVR_HEADER_SIZE = 52,
    PVR_HAS_ALPHA = 0x8000,
};

// The image format of a pixel format code (the flags' low byte); false for codes not read.
bool _format_of(uint32_t p_code, bool p_alpha, Image::Format &r_format) {
    switch (p_code) {
        case 4:
        case 21:
            r_format = Image::FORMAT_RGB8;
            return true;
        case 5:
        case 18:
            r_format = Image::FORMAT_RGBA8;
            return true;
        case 12:
        case 24:
            // Only the PVRTC formats have a variant with alpha, so p_alpha matters here and for
            // the 4-bpp codes; the other cases ignore it.
            r_format = p_alpha ? Image::FORMAT_PVRTC2A : Image::FORMAT_PVRTC2;
            return true;
        case 13:
        case 25:
            r_format = p_alpha ? Image::FORMAT_PVRTC4A : Image::FORMAT_PVRTC4;
            return true;
        case 22:
            r_format = Image::FORMAT_L8;
            return true;
        case 23:
            r_format = Image::FORMAT_LA8;
            return true;
        case 32:
        case 128:
        case 129:
            r_format = Image::FORMAT_DXT1;
            return true;
        case 33:
        case 34:
        case 130:
        case 131:
            r_format = Image::FORMAT_DXT3;
            return true;
        case 35:
        case 36:
        case 132:
        case 133:
            r_format = Image::FORMAT_DXT5;
            return true;
        case 54:
            r_format = Image::FORMAT_ETC;
            return true;
        default:
            return false;
    }
}

} // namespace

Ref<Resource> ResourceFormatPVR::load(const String &p_path, const String &p_original_path, Error *r_error) {
    (void)p_original_path;
    if (r_error) {
        *r_error = ERR_CANT_OPEN;
    }
    Error err = OK;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    if (!f) {
        return Ref<Resource>();
    }
    ERR_FAIL_COND_V(err, RES());
    if (r_error) {
        *r_error = ERR_FILE_CORRUPT;
    }

    const uint32_t hsize = f->get_32();
    // The header is thirteen 32-bit fields, read strictly in order, with height ahead of width.
    ERR_FAIL_COND_V(hsize != 52, RES());
    const uint32_t height = f->get_32();
    const uint32_t width = f->get_32();
    const uint32_t mipmaps = f->get_32();
    const uint32_t flags = f->get_32();
    const uint32_t surfsize = f->get_32();
    // Six fields, 24 bytes, have been read; skipping 20 more lands on the tag at byte 44.
    f->seek(f->get_position() + 20); // bit count and the four channel masks
    // The fifth byte stays zero and ends the string for the comparison below.
    uint8_t pvrid[5] = {0, 0, 0, 0, 0};
    (void)f->get_buffer(pvrid, 4);
    ERR_FAIL_COND_V(String((char *)pvrid) != "PVR!", RES());
    (void)f->get_32(); // surface count

    // The data size is bounded by what the file holds before anything is allocated for it.
    const uint64_t remaining = f->get_len() > f->get_position() ? f->get_len() - f->get_position() : 0;
    ERR_FAIL_COND_V_MSG(surfsize > remaining, RES(),
                        vformat("PVR texture '%s' holds %d bytes of data; its header announces %d.", p_path,
                                int64_t(remaining), int64_t(surfsize)));
    // resize takes an int, and a larger size would not survive the cast.
    ERR_FAIL_COND_V_MSG(surfsize > uint32_t(INT32_MAX), RES(),
                        "PVR texture '" + p_path + "' is larger than an image can hold.");
    PoolVector<uint8_t> data;
    ERR_FAIL_COND_V(data.resize(int(surfsize)) != OK, RES());
    // A header announcing zero bytes passes the size checks above and is refused here.
    ERR_FAIL_COND_V(data.size() == 0, RES());
    {
        PoolVector<uint8_t>::Write w = data.write();
        (void)f->get_buffer(w.ptr(), surfsize);
    }
    err = f->get_error();
    ERR_FAIL_COND_V(err != OK, RES());

    Image::Format format = Image::FORMAT_MAX;
    if (!_format_of(flags & 0xFF, (flags & PVR_HAS_ALPHA) != 0, format)) {
        ERR_FAIL_V_MSG(RES(), "Unsupported format in PVR texture: " + itos(flags & 0xFF) + ".");
    }

    // Sides beyond INT32_MAX are capped, since a bare cast to int could turn them negative. Any
    // nonzero mipmap count just means that the data has mipmaps.
    Ref<Image> image(memnew(Image(int(MIN(width, uint32_t(INT32_MAX))), int(MIN(height, uint32_t(INT32_MAX))),
                                    mipmaps != 0, format, data)));
    ERR_FAIL_COND_V(image->empty(), RES());

    Ref<ImageTexture> texture;
    texture.instance();
    uint32_t tex_flags = Texture::FLAG_FILTER | Texture::FLAG_REPEAT;
    // Mipmap sampling is asked for only when the header announces further levels.
    if (mipmaps) {
        tex_flags |= Texture::FLAG_MIPMAPS;
    }
    texture->create_from_image(image, tex_flags);
    if (r_error) {
        *r_error = OK;
    }
    return texture;
}

void ResourceFormatPVR::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("pvr");
}

bool ResourceFormatPVR::handles_type(const String &p_type) const {
    return ClassDB::is_parent_class(p_type, "Texture");
}

String ResourceFormatPVR::get_resource_type(const String &p_path) const {
    // The extension alone decides, in any letter case, so "a.PVR" counts too; the file is not
    // opened.
    if (p_path.get_extension().to_lower() == "pvr") {
        return "Texture";
    }
    return "";
}

ResourceFormatPVR::ResourceFormatPVR() {
    // The hook is a free function and holds no reference to this loader.
    Image::_image_decompress_pvrtc_func = _pvrtc_decompress;
}

// -- PVRTC decompressor ----------------------------------------------------------------------------

namespace pvrtc {

namespace {

const int PT_INDEX = 2; // the modulation value that is punch-through in 4-bpp mode 1
const int BLK_Y_SIZE = 4;
const int BLK_X_MAX = 8;
const int BLK_X_2BPP = 8;
const int BLK_X_4BPP = 4;

// Eighths of colour B in the blend, indexed by modulation value: weight 0 is pure A and 8 is pure
// B.
const int mod_weights_standard[4] = {0, 3, 5, 8};
// Values 1 and 2 both blend evenly; they differ in that 2 also makes the pixel transparent.
const int mod_weights_punch_through[4] = {0, 4, 4, 8};

// The two little-endian words of an 8-byte block: the per-pixel values, then both end colours with
// their layout flags and the mode bit.
struct Block {
    uint32_t modulation;
    uint32_t colour;
};

// Clearing the lowest set bit leaves nothing of a power of two: 8 & 7 is 0, 6 & 5 is 4. Zero
// passes as well, but twiddle_uv has refused an empty grid before asking, since no coordinate lies
// below 0.
bool is_po2(uint32_t p_value) {
    return (p_value & (p_value - 1)) == 0;
}

Block read_block(const uint8_t *p_blocks, uint32_t p_index) {
    const uint8_t *b = p_blocks + size_t(p_index) * 8;
    Block block;
    // Built from single bytes, so neither the host's byte order nor the alignment of p_blocks
    // matters.
    block.modulation = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    block.colour = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    return block;
}

// Four bits to five by repeating the top bit, which keeps both ends of the range: 0 gives 0, 8
// gives 17, 15 gives 31.
int widen4(int p_c) {
    return (p_c << 1) | (p_c >> 3);
}

// Colours A and B of a block as red, green, blue (5 bits) and alpha (4 bits).
void unpack_5554(const Block &p_block, int r_colours[2][4]) {
    // Bit 0 is the mode bit and no part of colour A, so it is masked off.
    const uint32_t a = p_block.colour & 0xFFFE;
    const uint32_t b = p_block.colour >> 16;
    if (a & 0x8000) {
        r_colours[0][0] = (a >> 10) & 0x1F;
        r_colours[0][1] = (a >> 5) & 0x1F;
        const int blue = (a >> 1) & 0xF;
        r_colours[0][2] = (blue << 1) | (blue >> 3);
        r_colours[0][3] = 0xF;
    } else {
        // Three alpha bits get a zero appended, so the most is 14; full alpha, 15, comes only from
        // the opaque layout.
        r_colours[0][3] = ((a >> 12) & 0x7) << 1;
        r_colours[0][0] = widen4((a >> 8) & 0xF);
        r_colours[0][1] = widen4((a >> 4) & 0xF);
        const int blue = (a >> 1) & 0x7;
        // Three bits to five by repeating the top two: 4 gives 18, 7 gives 31.
        r_colours[0][2] = (blue << 2) | (blue >> 1);
    }
    if (b & 0x8000) {
        r_colours[1][0] = (b >> 10) & 0x1F;
        r_colours[1][1] = (b >> 5) & 0x1F;
        r_colours[1][2] = b & 0x1F;
        r_colours[1][3] = 0xF;
    } else {
        r_colours[1][3] = ((b >> 12) & 0x7) << 1;
        r_colours[1][0] = widen4((b >> 8) & 0xF);
        r_colours[1][1] = widen4((b >> 4) & 0xF);
        r_colours[1][2] = widen4(b & 0xF);
    }
}

// One block's modulation values and mode bits into the 8 x 16 neighbourhood at (p_ofs_x, p_ofs_y).
void unpack_modulations(const Block &p_block, bool p_2bit, int r_values[8][16], int r_modes[8][16], int p_ofs_x,
                        int p_ofs_y) {
    uint32_t bits = p_block.modulation;
    const int mode = p_block.colour & 1;
    if (p_2bit) {
        for (int y = 0; y < BLK_Y_SIZE; y++) {
            for (int x = 0; x < BLK_X_2BPP; x++) {
                r_modes[y + p_ofs_y][x + p_ofs_x] = mode;
                if (mode) {
                    // Only the pixels of one checkerboard colour are stored; the others interpolate.
                    if (((x ^ y) & 1) == 0) {
                        // Half of the 32 pixels at two bits each use up the whole word.
                        r_values[y + p_ofs_y][x + p_ofs_x] = bits & 3;
                        bits >>= 2;
                    }
                } else {
                    // One bit per pixel, widened to 3 or 0 so that the standard weight table gives
                    // pure B or pure A.
                    r_values[y + p_ofs_y][x + p_ofs_x] = (bits & 1) ? 3 : 0;
                    bits >>= 1;
                }
            }
        }
        return;
    }
    for (int y = 0; y < BLK_Y_SIZE; y++) {
        for (int x = 0; x < BLK_X_4BPP; x++) {
            r_modes[y + p_ofs_y][x + p_ofs_x] = mode;
            r_values[y + p_ofs_y][x + p_ofs_x] = bits & 3;
            bits >>= 2;
        }
    }
}

// Blends one end colour of four blocks, P and Q above R and S, at image pixel (p_x, p_y), and
// widens the result to 8 bits. The caller runs it once for colour A and once for colour B.
void interpolate_colors(const int p_p[4], const int p_q[4], const int p_r[4], const int p_s[4], bool p_2bit, int p_x,
                        int p_y, int r_result[4]) {
    int u, uscale;
    if (p_2bit) {
        u = (p_x + 4) & 7; // the low 3 bits read as signed, plus 4
        uscale = 8;
    } else {
        // Distance from the centre of P, which is column 2 of a 4-pixel block: x = 5 gives 3,
        // three quarters of the way to Q.
        u = (p_x + 2) & 3;
        uscale = 4;
    }
    const int v = (p_y + 2) & 3;
    for (int k = 0; k < 4; k++) {
        const int t1 = p_p[k] * uscale + u * (p_q[k] - p_p[k]);
        const int t2 = p_r[k] * uscale + u * (p_s[k] - p_r[k]);
        // Nothing is divided yet, so the result is the input scaled by uscale * 4: 16 times at 4
        // bpp, 32 times at 2 bpp.
        r_result[k] = t1 * 4 + v * (t2 - t1);
    }
    if (p_2bit) {
        // Brings the 32-fold values to the range of the 4-bpp branch: a colour of 31 is 992 and
        // becomes 248, an alpha of 15 is 480 and becomes 240.
        r_result[0] >>= 2;
        r_result[1] >>= 2;
        r_result[2] >>= 2;
        r_result[3] >>= 1;
    } else {
        // A colour of 31 is 496 here and halves to 248; alpha needs no shift, as 15 * 16 is
        // already 240.
        r_result[0] >>= 1;
        r_result[1] >>= 1;
        r_result[2] >>= 1;
    }
    for (int k = 0; k < 4; k++) {
        ERR_FAIL_COND(r_result[k] >= 256);
    }
    // Repeats the top bits in the low ones so that full scale reaches 255: 248 + (248 >> 5) = 255,
    // and for alpha 240 + (240 >> 4) = 255.
    for (int k = 0; k < 3; k++) {
        r_result[k] += r_result[k] >> 5;
    }
    r_result[3] += r_result[3] >> 4;
    for (int k = 0; k < 4; k++) {
        ERR_FAIL_COND(r_result[k] >= 256);
    }
}

// Finds the weight of colour B at one cell. p_x and p_y are positions in the unpacked 8 x 16
// neighbourhood, not image pixels, and the cell's own mode picks the rule, as the four blocks may
// differ in mode.
void get_mod_bits(int p_x, int p_y, bool p_2bit, const int p_values[8][16], const int p_modes[8][16], int &r_weight,
                  bool &r_punch_through) {
    const int value = p_values[p_y][p_x];
    r_punch_through = false;
    if (!p_modes[p_y][p_x]) {
        r_weight = mod_weights_standard[value];
        return;
    }
    if (!p_2bit) {
        r_weight = mod_weights_punch_through[value];
        r_punch_through = value == PT_INDEX;
        return;
    }
    if (((p_x ^ p_y) & 1) == 0) {
        r_weight = mod_weights_standard[value];
        return;
    }
    // Cells without a stored value take the rounded mean of their four neighbours: weights 0, 3, 5
    // and 8 give (16 + 2) / 4 = 4. The caller passes columns 4 to 11 and rows 2 to 5, so the
    // neighbours stay inside the arrays. Blocks start at even offsets, so the checkerboard runs on
    // across their seams and each neighbour has a stored value.
    r_weight = (mod_weights_standard[p_values[p_y - 1][p_x]] + mod_weights_standard[p_values[p_y + 1][p_x]] +
                mod_weights_standard[p_values[p_y][p_x - 1]] + mod_weights_standard[p_values[p_y][p_x + 1]] + 2) /
               4;
}

} // namespace

uint32_t twiddle_uv(uint32_t p_height, uint32_t p_width, uint32_t p_y, uint32_t p_x) {
    ERR_FAIL_COND_V(p_y >= p_height, 0);
    ERR_FAIL_COND_V(p_x >= p_width, 0);
    ERR_FAIL_COND_V(!is_po2(p_height), 0);
    ERR_FAIL_COND_V(!is_po2(p_width), 0);
    const uint32_t min_dimension = MIN(p_width, p_height);
    uint32_t twiddled = 0;
    uint32_t shift = 0;
    // Interleaves the low bits, y in the even places and x in the odd ones: in a 4 x 4 grid, y = 1
    // and x = 2 give 1 + 8 = 9.
    for (uint32_t bit = 1; bit < min_dimension; bit <<= 1, shift++) {
        if (p_y & bit) {
            twiddled |= 1u << (2 * shift);
        }
        if (p_x & bit) {
            twiddled |= 1u << (2 * shift + 1);
        }
    }
    // The longer side's remaining high bits go on top: 8 wide by 2 high, x = 5 and y = 1 give 3 +
    // (2 << 2) = 11. In a square grid none remain.
    const uint32_t longer = p_width > p_height ? p_x : p_y;
    twiddled |= (longer >> shift) << (2 * shift);
    return twiddled;
}

void decompress_pvrtc(const uint8_t *p_blocks, bool p_2bit, int p_width, int p_height, uint8_t *p_dst) {
    if (p_width < 1 || p_height < 1) {
        return;
    }
    const int xbs = p_2bit ? BLK_X_2BPP : BLK_X_4BPP;
    const int blk_x = MAX(2, p_width / xbs);
    const int blk_y = MAX(2, p_height / BLK_Y_SIZE);

    // Room for two by two blocks at the wider 2-bpp size, 8 rows of 16; at 4 bpp only the first 8
    // columns are filled.
    int mod_values[8][16] = {};
    int mod_modes[8][16] = {};
    int colours[4][2][4] = {}; // P, Q, R, S; A, B; channels
    // No block has this index, so the first pixel always unpacks its blocks.
    uint32_t previous[4] = {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};

    for (int y = 0; y < p_height; y++) {
        for (int x = 0; x < p_width; x++) {
            // Colours are blended between block centres, so the upper left block is found half a
            // block back: at 4 bpp, x = 5 gives block 0 and x = 6 gives block 1.
            const int bx = CLAMP(x - xbs / 2, 0, p_width - 1) / xbs;
            const int by = CLAMP(y - BLK_Y_SIZE / 2, 0, p_height - 1) / BLK_Y_SIZE;
            // Beyond the last block that block is used twice, which leaves the colour constant
            // across the edge.
            const int bx1 = MIN(bx + 1, blk_x - 1);
            const int by1 = MIN(by + 1, blk_y - 1);
            const uint32_t addresses[4] = {
                    twiddle_uv(blk_y, blk_x, by, bx),
                    twiddle_uv(blk_y, blk_x, by, bx1),
                    twiddle_uv(blk_y, blk_x, by1, bx),
                    twiddle_uv(blk_y, blk_x, by1, bx1),
            };
            // Pixels between the same four centres reuse what is already unpacked. colours,
            // mod_values and mod_modes belong to the addresses in previous, so they must be
            // updated together.
            if (memcmp(addresses, previous, sizeof(addresses)) != 0) {
                const int offsets[4][2] = {{0, 0}, {xbs, 0}, {0, BLK_Y_SIZE}, {xbs, BLK_Y_SIZE}};
                for (int i = 0; i < 4; i++) {
                    const Block block = read_block(p_blocks, addresses[i]);
                    unpack_5554(block, colours[i]);
                    unpack_modulations(block, p_2bit, mod_values, mod_modes, offsets[i][0], offsets[i][1]);
                }
                memcpy(previous, addresses, sizeof(addresses));
            }

            int u, v;
            if (p_2bit) {
                // Columns 4 to 7 stay in the left block of the neighbourhood; columns 0 to 3
                // become 8 to 11, in the right block.
                u = (x & 7) | ((~x & 4) << 1);
            } else {
                // Likewise for 4-pixel blocks: columns 2 and 3 stay, 0 and 1 become 4 and 5. For x
                // = 5 the left block is 0 and u is 5, which is column 1 of block 1.
                u = (x & 3) | ((~x & 2) << 1);
            }
            v = (y & 3) | ((~y & 2) << 1);

            int colour_a[4], colour_b[4];
            interpolate_colors(colours[0][0], colours[1][0], colours[2][0], colours[3][0], p_2bit, x, y, colour_a);
            interpolate_colors(colours[0][1], colours[1][1], colours[2][1], colours[3][1], p_2bit, x, y, colour_b);

            int weight;
            bool punch_through;
            get_mod_bits(u, v, p_2bit, mod_values, mod_modes, weight, punch_through);

            uint8_t *out = p_dst + (size_t(y) * p_width + x) * 4;
            for (int k = 0; k < 3; k++) {
                // The sum lies between 8 times one colour and 8 times the other, so it is never
                // negative and the shifted result fits a byte.
                out[k] = uint8_t((colour_a[k] * 8 + weight * (colour_b[k] - colour_a[k])) >> 3);
            }
            // Punch-through clears alpha only; the colour keeps its even blend.
            out[3] = punch_through ? 0 : uint8_t((colour_a[3] * 8 + weight * (colour_b[3] - colour_a[3])) >> 3);
        }
    }
}

} // namespace pvrtc

void _pvrtc_decompress(Image *p_img) {
    ERR_FAIL_NULL(p_img);
    ERR_FAIL_COND(p_img->get_format() != Image::FORMAT_PVRTC2 && p_img->get_format() != Image::FORMAT_PVRTC2A &&
                  p_img->get_format() != Image::FORMAT_PVRTC4 && p_img->get_format() != Image::FORMAT_PVRTC4A);
    const bool is_2bit = p_img->get_format() == Image::FORMAT_PVRTC2 || p_img->get_format() == Image::FORMAT_PVRTC2A;
    const int width = p_img->get_width();
    const int height = p_img->get_height();

    // The decoder reads whole blocks, at least 2 x 2 of them: a small image's top level can hold
    // fewer bytes than that (a 4x4 PVRTC4 level is 8 bytes, its blocks 32).
    const int64_t block_width = MAX(2, width / (is_2bit ? 8 : 4));
    const int64_t block_height = MAX(2, height / 4);
    const int64_t needed = 8 * block_width * block_height;
    int level_offset = 0;
    int level_size = 0;
    ERR_FAIL_COND(p_img->get_mipmap_offset_and_size(0, level_offset, level_size) != OK);
    // decompress_pvrtc is not told how many bytes it may read, so a short level has to be stopped
    // before the call.
    ERR_FAIL_COND_MSG(level_size < needed, vformat("PVRTC image of %dx%d pixels holds %d bytes; its blocks need %d.",
                                                   width, height, level_size, needed));

    PoolVector<uint8_t> new_data;
    ERR_FAIL_COND(new_data.resize(width * height * 4) != OK);
    {
        const PoolVector<uint8_t> source = p_img->get_data();
        const PoolVector<uint8_t>::Read r = source.read();
        PoolVector<uint8_t>::Write w = new_data.write();
        pvrtc::decompress_pvrtc(r.ptr(), is_2bit, width, height, w.ptr());
    }
    // Read before create, which replaces the image with one that has no mipmaps.
    const bool make_mipmaps = p_img->has_mipmaps();
    p_img->create(width, height, false, Image::FORMAT_RGBA8, new_data);
    if (make_mipmaps) {
        (void)p_img->generate_mipmaps();
    }
}
