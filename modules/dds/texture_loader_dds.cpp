/*
 * Turns the bytes of a DDS file into an ImageTexture. load reads the 128-byte header, _classify
 * maps its pixel format to a DDSFormat, and that value picks the row of dds_format_info that
 * drives the size arithmetic. All levels are then read in one go into a single buffer, rewritten
 * in place by _convert_pixels where the stored layout is not one the image has, and handed to an
 * Image. Each step relies on the checks before it, so the order of checking, allocating, reading
 * and converting matters.
 */
#include "modules/dds/texture_loader_dds.h"

#include <cstdio>

#include "core/io/file_access.h"
#include "core/object/class_db.h"
#include "scene/resources/texture.h"

// The loaders' reports name their empty result by this short form.
typedef Ref<Resource> RES;

namespace {

enum {
    DDS_MAGIC = 0x20534444, // "DDS "
    DDSD_PITCH = 0x00000008,
    DDSD_LINEARSIZE = 0x00080000,
    DDSD_MIPMAPCOUNT = 0x00020000,
    DDPF_FOURCC = 0x00000004,
    DDPF_ALPHAPIXELS = 0x00000001,
    DDPF_INDEXED = 0x00000020,
    DDPF_RGB = 0x00000040,
};

// The values index dds_format_info, so a new entry needs its row at the same position there.
// DDS_MAX is both the row count and the answer for an unknown layout.
enum DDSFormat {
    DDS_DXT1,
    DDS_DXT3,
    DDS_DXT5,
    DDS_ATI1,
    DDS_ATI2,
    DDS_A2XY,
    DDS_BGRA8,
    DDS_BGR8,
    DDS_RGBA8,
    DDS_RGB8,
    DDS_BGR5A1,
    DDS_BGR565,
    DDS_BGR10A2,
    DDS_LUMINANCE,
    DDS_LUMINANCE_ALPHA,
    DDS_MAX
};

struct DDSFormatInfo {
    const char *name;
    bool compressed;
    uint32_t divisor;    // block edge in pixels
    // As stored in the file, before any expansion: BGR5A1 has 2 here although its result format
    // takes 4.
    uint32_t block_size; // bytes per block, or per pixel
    Image::Format format;
};

// Rows follow the order of DDSFormat. A forgotten row still compiles: the later ones move up by
// one and the last is left zeroed.
const DDSFormatInfo dds_format_info[DDS_MAX] = {
        {"DXT1/BC1", true, 4, 8, Image::FORMAT_DXT1},
        {"DXT3/BC2", true, 4, 16, Image::FORMAT_DXT3},
        {"DXT5/BC3", true, 4, 16, Image::FORMAT_DXT5},
        {"ATI1/BC4", true, 4, 8, Image::FORMAT_RGTC_R},
        {"ATI2/3DC/BC5", true, 4, 16, Image::FORMAT_RGTC_RG},
        {"A2XY/DXN/BC5", true, 4, 16, Image::FORMAT_RGTC_RG},
        {"BGRA8", false, 1, 4, Image::FORMAT_RGBA8},
        {"BGR8", false, 1, 3, Image::FORMAT_RGB8},
        {"RGBA8", false, 1, 4, Image::FORMAT_RGBA8},
        {"RGB8", false, 1, 3, Image::FORMAT_RGB8},
        {"BGR5A1", false, 1, 2, Image::FORMAT_RGBA8},
        {"BGR565", false, 1, 2, Image::FORMAT_RGB8},
        {"BGR10A2", false, 1, 4, Image::FORMAT_RGBA8},
        {"GRAYSCALE", false, 1, 1, Image::FORMAT_L8},
        {"GRAYSCALE_ALPHA", false, 1, 2, Image::FORMAT_LA8},
};

// The first character goes into the lowest byte, as a little-endian read of the file delivers it:
// 'D', 'X', 'T', '1' gives 0x31545844. The casts to uint8_t keep a negative char from spreading
// its sign over the upper bytes.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

struct PixelFormat {
    uint32_t flags, code, bits, r, g, b, a;
};

// The first rule that matches, or DDS_MAX.
DDSFormat _classify(const PixelFormat &p) {
    const bool alpha = p.flags & DDPF_ALPHAPIXELS;
    const bool rgb = p.flags & DDPF_RGB;
    // A known code decides alone, whatever the masks hold. The mask rules further down exclude one
    // another, so their own order does not matter.
    if (p.flags & DDPF_FOURCC) {
        switch (p.code) {
            case fourcc('D', 'X', 'T', '1'):
                return DDS_DXT1;
            case fourcc('D', 'X', 'T', '3'):
                return DDS_DXT3;
            case fourcc('D', 'X', 'T', '5'):
                return DDS_DXT5;
            case fourcc('A', 'T', 'I', '1'):
                return DDS_ATI1;
            case fourcc('A', 'T', 'I', '2'):
                return DDS_ATI2;
            case fourcc('A', '2', 'X', 'Y'):
                return DDS_A2XY;
            default:
                break; // the layouts below still apply
        }
    }
    // The names list the channels from the lowest bits up: blue mask 0xff is the first byte in the
    // file, red mask 0xff0000 the third.
    if (rgb && alpha && p.bits == 32 && p.r == 0xff0000 && p.g == 0xff00 && p.b == 0xff && p.a == 0xff000000) {
        return DDS_BGRA8;
    }
    if (rgb && !alpha && p.bits == 24 && p.r == 0xff0000 && p.g == 0xff00 && p.b == 0xff) {
        return DDS_BGR8;
    }
    if (rgb && alpha && p.bits == 32 && p.r == 0xff && p.g == 0xff00 && p.b == 0xff0000 && p.a == 0xff000000) {
        return DDS_RGBA8;
    }
    if (rgb && !alpha && p.bits == 24 && p.r == 0xff && p.g == 0xff00 && p.b == 0xff0000) {
        return DDS_RGB8;
    }
    if (rgb && alpha && p.bits == 16 && p.r == 0x7c00 && p.g == 0x3e0 && p.b == 0x1f && p.a == 0x8000) {
        return DDS_BGR5A1;
    }
    if (rgb && alpha && p.bits == 32 && p.r == 0x3ff00000 && p.g == 0xffc00 && p.b == 0x3ff && p.a == 0xc0000000) {
        return DDS_BGR10A2;
    }
    if (rgb && !alpha && p.bits == 16 && p.r == 0xf800 && p.g == 0x7e0 && p.b == 0x1f) {
        return DDS_BGR565;
    }
    if (!alpha && p.bits == 8 && p.r == 0xff && p.g == 0xff && p.b == 0xff) {
        return DDS_LUMINANCE;
    }
    if (alpha && p.bits == 16 && p.r == 0xff && p.g == 0xff && p.b == 0xff && p.a == 0xff00) {
        return DDS_LUMINANCE_ALPHA;
    }
    // Palette-indexed 8-bit files (DDPF_INDEXED) have no image format to become: refused below.
    return DDS_MAX;
}

// Rewrites the pixels of every level in place into the row's result format. The 16-bit layouts
// grow, so they are expanded from the last pixel backwards over source bytes already read.
void _convert_pixels(DDSFormat p_format, uint8_t *p_data, uint64_t p_pixels) {
    // Level boundaries play no part: the levels lie back to back without row padding, so the
    // buffer is one run of pixels.
    switch (p_format) {
        case DDS_BGRA8:
            for (uint64_t i = 0; i < p_pixels; i++) {
                SWAP(p_data[i * 4], p_data[i * 4 + 2]);
            }
            break;
        case DDS_BGR8:
            for (uint64_t i = 0; i < p_pixels; i++) {
                SWAP(p_data[i * 3], p_data[i * 3 + 2]);
            }
            break;
        case DDS_BGR5A1:
            for (uint64_t i = p_pixels; i-- > 0;) {
                // Both source bytes must be read before the writes, because at i = 0 the
                // destination starts on top of them.
                const uint16_t v = uint16_t(p_data[i * 2] | p_data[i * 2 + 1] << 8);
                uint8_t *dst = p_data + i * 4;
                // Five bits move to the top of the byte and the low three stay zero, so 0x7fff
                // becomes 248, 248, 248 with alpha 0, and 0xffff the same colour with alpha 255.
                dst[0] = uint8_t(((v >> 10) & 0x1f) << 3);
                dst[1] = uint8_t(((v >> 5) & 0x1f) << 3);
                dst[2] = uint8_t((v & 0x1f) << 3);
                dst[3] = (v & 0x8000) ? 255 : 0;
            }
            break;
        case DDS_BGR565:
            for (uint64_t i = p_pixels; i-- > 0;) {
                const uint16_t v = uint16_t(p_data[i * 2] | p_data[i * 2 + 1] << 8);
                uint8_t *dst = p_data + i * 3;
                // Red already sits at the top of the high byte, so a mask is enough. Green has six
                // bits: 0xffff gives 248, 252, 248.
                dst[0] = uint8_t((v >> 8) & 0xf8);
                dst[1] = uint8_t(((v >> 5) & 0x3f) << 2);
                dst[2] = uint8_t((v & 0x1f) << 3);
            }
            break;
        case DDS_BGR10A2:
            for (uint64_t i = p_pixels; i-- > 0;) {
                uint8_t *px = p_data + i * 4;
                const uint32_t v = uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16 | uint32_t(px[3]) << 24;
                // The two alpha bits land on 0, 64, 128 or 192; the last is raised to 255 below so
                // that full alpha stays opaque.
                const uint8_t a = uint8_t((v >> 24) & 0xc0);
                // Keeps the upper eight of ten bits: red occupies bits 20 to 29, so a shift by 22
                // drops its lowest two.
                px[0] = uint8_t((v >> 22) & 0xff);
                px[1] = uint8_t((v >> 12) & 0xff);
                px[2] = uint8_t((v >> 2) & 0xff);
                px[3] = a == 0xc0 ? 255 : a;
            }
            break;
        default:
            break; // RGBA8, RGB8 and luminance are stored as the image holds them
    }
}

} // namespace

Ref<Resource> ResourceFormatDDS::load(const String &p_path, const String &p_original_path, Error *r_error) {
    (void)p_original_path;
    if (r_error) {
        *r_error = ERR_CANT_OPEN;
    }
    Error err = OK;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    if (!f) {
        return Ref<Resource>();
    }
    ERR_FAIL_COND_V_MSG(err != OK, RES(), "Unable to open DDS texture file '" + p_path + "'.");
    if (r_error) {
        *r_error = ERR_FILE_CORRUPT;
    }

    // The words are taken strictly in file order, height before width. Each read moves the
    // position, so unwanted fields have to be read too.
    const uint32_t magic = f->get_32();
    const uint32_t hsize = f->get_32();
    const uint32_t flags = f->get_32();
    const uint32_t height = f->get_32();
    const uint32_t width = f->get_32();
    const uint32_t pitch = f->get_32();
    (void)f->get_32(); // depth
    const uint32_t mipmaps = f->get_32();
    for (int i = 0; i < 11; i++) {
        (void)f->get_32(); // reserved
    }
    ERR_FAIL_COND_V_MSG(magic != DDS_MAGIC || hsize != 124, RES(),
                        "Invalid or unsupported DDS texture file '" + p_path + "'.");

    (void)f->get_32(); // pixel format size
    PixelFormat pf;
    pf.flags = f->get_32();
    pf.code = f->get_32();
    pf.bits = f->get_32();
    pf.r = f->get_32();
    pf.g = f->get_32();
    pf.b = f->get_32();
    pf.a = f->get_32();
    for (int i = 0; i < 5; i++) {
        (void)f->get_32(); // capabilities and the last reserved word
    }
    // The 32 words read above already make 128 bytes, so this loop has work only if the position
    // fell short, and the end of the file stops it.
    while (f->get_position() < 128 && !f->eof_reached()) {
        (void)f->get_8();
    }

    const DDSFormat dds_format = _classify(pf);
    if (dds_format == DDS_MAX) {
        printf("unrecognized fourcc %x format_flags: %x - rgbbits %i - red_mask %x green mask %x blue mask %x alpha mask %x\n",
               pf.code, pf.flags, int(pf.bits), pf.r, pf.g, pf.b, pf.a);
        ERR_FAIL_V_MSG(RES(), "Unrecognized or unsupported color layout in DDS '" + p_path + "'.");
    }

    // Sides and the level count bound every size below, before anything is read or allocated.
    ERR_FAIL_COND_V_MSG(width == 0 || height == 0 || width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT,
                        RES(),
                        vformat("DDS texture '%s' of %dx%d pixels is outside 1..%d pixels a side.", p_path,
                                int64_t(width), int64_t(height), int(Image::MAX_WIDTH)));
    const uint32_t mipmap_count = (flags & DDSD_MIPMAPCOUNT) ? mipmaps : 1;
    uint32_t full_chain = 1;
    // For 256x64 the side runs through 256, 128 and so on down to 2, which is eight halvings and
    // so 9 levels.
    for (uint32_t side = MAX(width, height); side > 1; side >>= 1) {
        full_chain++; // floor(log2(max side)) + 1 levels
    }
    ERR_FAIL_COND_V_MSG(mipmap_count > full_chain, RES(),
                        vformat("DDS texture '%s' announces %d mipmap levels; %dx%d pixels have at most %d.", p_path,
                                int64_t(mipmap_count), int64_t(width), int64_t(height), int64_t(full_chain)));

    const DDSFormatInfo &info = dds_format_info[dds_format];
    uint64_t w = width;
    uint64_t h = height;
    uint64_t size = 0;
    uint64_t pixels = 0;
    if (info.compressed) {
        const uint64_t d = info.divisor;
        // Blocks across times blocks down times bytes per block, where a side shorter than a block
        // counts as a whole one. DXT1 at 8x8: 8 / 4 = 2, 2 * 8 / 4 = 4 blocks, 32 bytes.
        size = ((MAX(d, w) / d) * MAX(d, h)) / d * info.block_size;
        // The pitch field has to carry the byte size of the top level alone, so this comparison
        // must come before the smaller levels are added.
        ERR_FAIL_COND_V(size != pitch, RES());
        ERR_FAIL_COND_V(!(flags & DDSD_LINEARSIZE), RES());
        // Four levels of 8x8 DXT1 add 8 bytes each for 4x4, 2x2 and 1x1 to the 32, giving 56.
        for (uint32_t i = 1; i < mipmap_count; i++) {
            w = MAX(uint64_t(1), w / 2);
            h = MAX(uint64_t(1), h / 2);
            size += ((MAX(d, w) / d) * MAX(d, h)) / d * info.block_size;
        }
    } else {
        // Pixels are counted first because both the stored and the expanded size derive from them.
        // 4x4 with three levels is 16 + 4 + 1 = 21 pixels, or 84 bytes as BGRA8.
        pixels = w * h;
        for (uint32_t i = 1; i < mipmap_count; i++) {
            w = (w + 1) / 2;
            h = (h + 1) / 2;
            pixels += w * h;
        }
        size = pixels * info.block_size;
    }
    // The levels must lie in the file: nothing is allocated for data that is not there.
    const uint64_t remaining = f->get_len() > f->get_position() ? f->get_len() - f->get_position() : 0;
    ERR_FAIL_COND_V_MSG(size > remaining, RES(),
                        vformat("DDS texture '%s' holds %d bytes of pixel data; its levels need %d.", p_path,
                                int64_t(remaining), int64_t(size)));
    // What the expanded layouts grow to.
    uint64_t buffer_size = size;
    // A single 4x4 level of BGR565 takes 32 bytes in the file and 48 in the buffer.
    if (dds_format == DDS_BGR565) {
        buffer_size = pixels * 3;
    } else if (dds_format == DDS_BGR5A1) {
        buffer_size = pixels * 4;
    }
    ERR_FAIL_COND_V_MSG(buffer_size > uint64_t(INT32_MAX), RES(),
                        "DDS texture '" + p_path + "' is larger than an image can hold.");

    PoolVector<uint8_t> src_data;
    ERR_FAIL_COND_V(src_data.resize(int(buffer_size)) != OK, RES());
    {
        // The enclosing block ends this write access before src_data goes to the image. The file's
        // bytes fill the front of the buffer; for an expanded layout the conversion fills the
        // rest.
        PoolVector<uint8_t>::Write wb = src_data.write();
        (void)f->get_buffer(wb.ptr(), size);
        _convert_pixels(dds_format, wb.ptr(), pixels);
    }

    Ref<Image> img(memnew(Image(int(width), int(height), mipmap_count != 1, info.format, src_data)));
    // A partial or oddly rounded mipmap chain does not fit the image's size rule: the image has
    // reported it and stayed empty, and an empty texture is no success.
    ERR_FAIL_COND_V_MSG(img->empty(), RES(),
                        "DDS texture '" + p_path + "' has a mipmap chain the image cannot hold.");

    Ref<ImageTexture> texture;
    texture.instance();
    texture->create_from_image(img, Texture::FLAGS_DEFAULT);
    // Success is reported only here, so every earlier return leaves an error code behind.
    if (r_error) {
        *r_error = OK;
    }
    return texture;
}

void ResourceFormatDDS::get_recognized_extensions(List<String> *p_extensions) const {
    p_extensions->push_back("dds");
}

bool ResourceFormatDDS::handles_type(const String &p_type) const {
    return ClassDB::is_parent_class(p_type, "Texture");
}

String ResourceFormatDDS::get_resource_type(const String &p_path) const {
    // Judged by the extension alone, without opening the file and whatever its case: "wall.DDS"
    // gives "ImageTexture", other extensions an empty string.
    if (p_path.get_extension().to_lower() == "dds") {
        return "ImageTexture";
    }
    return "";
}
