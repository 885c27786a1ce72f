/*
 * Holds an image as one byte array plus width, height, format and a mipmap flag, and creates,
 * converts, edits, resizes and stores it. Level 0 starts the array and the smaller levels follow;
 * format_info gives the numbers from which their sizes and offsets are worked out. Single pixels
 * are reached by calling lock, which keeps a write access open, then get_pixel or set_pixel, then
 * unlock; create, convert, resize and crop refuse while that access is open, and build their
 * result aside before taking it over. Image files and block compression are left to function
 * pointers that start null.
 */
#include "core/image.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "core/object/class_db.h"
#include "core/io/image_loader.h"

// Sections: 1. format table and sizes; 2. creation, copying, locking, stored form; 3. pixel codec;
// 4. mipmaps and halving; 5. conversion and colour operations; 6. codec hooks; 7. bindings.

ImageMemLoadFunc Image::_png_mem_loader_func = nullptr;
// The hook pointers start null, so a caller has to test one before going through it: the buffer
// loaders do this in _load_from_buffer, the others at the place of use. A null hook makes the
// operation report failure and leaves the image as it was.
ImageMemLoadFunc Image::_jpg_mem_loader_func = nullptr;
ImageMemLoadFunc Image::_webp_mem_loader_func = nullptr;
ImageMemLoadFunc Image::_tga_mem_loader_func = nullptr;
ImageMemLoadFunc Image::_bmp_mem_loader_func = nullptr;
SavePNGFunc Image::_save_png_func = nullptr;
SavePNGBufferFunc Image::_save_png_buffer_func = nullptr;
// The compressors and decompressors work on the given image in place and return nothing. compress
// therefore judges the outcome by looking at the image's format afterwards.
void (*Image::_image_compress_bc_func)(Image *, float, Image::CompressSource) = nullptr;
void (*Image::_image_compress_pvrtc2_func)(Image *) = nullptr;
void (*Image::_image_compress_pvrtc4_func)(Image *) = nullptr;
void (*Image::_image_compress_etc1_func)(Image *, float) = nullptr;
void (*Image::_image_compress_etc2_func)(Image *, float, Image::CompressSource) = nullptr;
void (*Image::_image_compress_bptc_func)(Image *, float, Image::CompressSource) = nullptr;
void (*Image::_image_decompress_bc_func)(Image *) = nullptr;
void (*Image::_image_decompress_pvrtc_func)(Image *) = nullptr;
Ref<Image> (*Image::_lossless_unpack_func)(const PoolVector<uint8_t> &) = nullptr;
Ref<Image> (*Image::_lossy_unpack_func)(const PoolVector<uint8_t> &) = nullptr;

// -- 1. Format table and sizes --------------------------------------------------------------------------

namespace {

// One row of size rules per format. A level's byte count is its rounded-up width times its
// rounded-up height times pixel_bytes, shifted right by shift; for the block formats pixel_bytes
// is 1 and the shift brings the count down to less than a byte per pixel where needed.
struct FormatInfo {
    const char *name;
    int pixel_bytes;
    int shift; // right shift of a level's byte count (sub-byte pixels)
    int block; // edge to which a level's width and height are rounded up
    int min_w; // smallest level the offset rule addresses
    int min_h;
};

// Indexed directly by the Format value, so the rows must stay in the order of the enumeration. The
// names are also part of the stored form: _get_data writes them and _set_data looks them up, so
// renaming one makes images saved under the old name unreadable.
const FormatInfo format_info[Image::FORMAT_MAX] = {
    {"Lum8", 1, 0, 1, 1, 1},
    {"LumAlpha8", 2, 0, 1, 1, 1},
    {"Red8", 1, 0, 1, 1, 1},
    {"RedGreen", 2, 0, 1, 1, 1},
    {"RGB8", 3, 0, 1, 1, 1},
    {"RGBA8", 4, 0, 1, 1, 1},
    {"RGBA4444", 2, 0, 1, 1, 1},
    {"RGBA5551", 2, 0, 1, 1, 1},
    {"RFloat", 4, 0, 1, 1, 1},
    {"RGFloat", 8, 0, 1, 1, 1},
    {"RGBFloat", 12, 0, 1, 1, 1},
    {"RGBAFloat", 16, 0, 1, 1, 1},
    {"RHalf", 2, 0, 1, 1, 1},
    {"RGHalf", 4, 0, 1, 1, 1},
    {"RGBHalf", 6, 0, 1, 1, 1},
    {"RGBAHalf", 8, 0, 1, 1, 1},
    {"RGBE9995", 4, 0, 1, 1, 1},
    {"DXT1 RGB8", 1, 1, 4, 4, 4},
    {"DXT3 RGBA8", 1, 0, 4, 4, 4},
    {"DXT5 RGBA8", 1, 0, 4, 4, 4},
    {"RGTC Red8", 1, 1, 4, 4, 4},
    {"RGTC RedGreen8", 1, 0, 4, 4, 4},
    {"BPTC_RGBA", 1, 0, 4, 4, 4},
    {"BPTC_RGBF", 1, 0, 4, 4, 4},
    {"BPTC_RGBFU", 1, 0, 4, 4, 4},
    {"PVRTC2", 1, 2, 4, 16, 8},
    {"PVRTC2A", 1, 2, 4, 16, 8},
    {"PVRTC4", 1, 1, 4, 8, 8},
    {"PVRTC4A", 1, 1, 4, 8, 8},
    {"ETC", 1, 1, 4, 4, 4},
    {"ETC2_R11", 1, 1, 4, 4, 4},
    {"ETC2_R11S", 1, 1, 4, 4, 4},
    {"ETC2_RG11", 1, 0, 4, 4, 4},
    {"ETC2_RG11S", 1, 0, 4, 4, 4},
    {"ETC2_RGB8", 1, 1, 4, 4, 4},
    {"ETC2_RGBA8", 1, 0, 4, 4, 4},
    {"ETC2_RGB8A1", 1, 1, 4, 4, 4},
};

// Formats can arrive as plain integers from scripts, so both ends of the range are tested before
// one is used as a table index.
bool _is_valid_format(int p_format) {
    return p_format >= 0 && p_format < Image::FORMAT_MAX;
}

// Bytes of one level. For DXT1 (1 byte, shift 1, block 4) a 5x3 level is rounded up to 8x4, which
// gives 32 and, after the shift, 16 bytes. The arithmetic is 64-bit so that an oversized image
// yields a large number to be refused, not a wrapped one.
int64_t _level_size(int64_t p_w, int64_t p_h, int p_bytes, int p_shift, int p_block) {
    const int64_t bw = p_w % p_block != 0 ? p_w + (p_block - p_w % p_block) : p_w;
    const int64_t bh = p_h % p_block != 0 ? p_h + (p_block - p_h % p_block) : p_h;
    return (bw * bh * p_bytes) >> p_shift;
}

// A byte count a pool array can hold.
constexpr int64_t MAX_DATA_BYTES = 0x7fffffff;

} // namespace

// Sums level sizes from the top down and reports how many levels follow level 0. p_levels of -1
// walks to 1x1, 0 sizes the base alone, and n adds exactly n levels, repeating 1x1 if the chain is
// shorter. RGBA8 at 4x2 with -1 gives 32 + 8 + 4 = 44 bytes and r_mipmaps = 2.
int64_t Image::_get_dst_image_size(int p_width, int p_height, Format p_format, int &r_mipmaps, int p_levels) {
    const int bytes = get_format_pixel_bytes(p_format);
    const int shift = get_format_shift(p_format);
    const int block = get_format_block(p_format);
    int64_t total = 0;
    int w = p_width;
    int h = p_height;
    int levels = 0;
    while (true) {
        total += _level_size(w, h, bytes, shift, block);
        // Tested after the level has been added, so p_levels = 0 still counts the base.
        if (p_levels >= 0 && levels == p_levels) {
            break;
        }
        if (p_levels == -1 && w == 1 && h == 1) {
            break;
        }
        if (p_levels < -1) {
            break; // not a level count: size level 0 alone
        }
        // Each side stops at 1 on its own, which lets a long thin image go on halving its longer
        // side: 4x1, 2x1, 1x1.
        w = MAX(w >> 1, 1);
        h = MAX(h >> 1, 1);
        levels++;
    }
    r_mipmaps = levels;
    return total;
}

String Image::get_format_name(Format p_format) {
    ERR_FAIL_INDEX_V(p_format, FORMAT_MAX, String());
    return format_info[p_format].name;
}

// Gives 0 for a value outside the enumeration, without an error. For the block formats the result
// is 1, which is a factor for the size rule and not the real size of a pixel.
int Image::get_format_pixel_bytes(Format p_format) {
    return _is_valid_format(p_format) ? format_info[p_format].pixel_bytes : 0;
}

int Image::get_format_shift(Format p_format) {
    return _is_valid_format(p_format) ? format_info[p_format].shift : 0;
}

// An unknown format gets 1 and not 0 because the size rule takes a remainder by this number.
int Image::get_format_block(Format p_format) {
    return _is_valid_format(p_format) ? format_info[p_format].block : 1;
}

// The smallest width and height that get_mipmap_layout lets a level shrink to. It is larger than
// one block for the PVRTC formats, for example 16x8 for PVRTC2.
void Image::get_format_min_size(Format p_format, int &r_w, int &r_h) {
    r_w = _is_valid_format(p_format) ? format_info[p_format].min_w : 1;
    r_h = _is_valid_format(p_format) ? format_info[p_format].min_h : 1;
}

// The number of levels after the base, derived from the size each time and not stored. A 1x1 image
// gives 0 even when its mipmap flag is set.
int Image::get_mipmap_count() const {
    if (!mipmaps) {
        return 0;
    }
    int count = 0;
    (void)_get_dst_image_size(width, height, format, count, -1);
    return count;
}

// Accepts indices from 0 up to and including the mipmap count, since level 0 is the base. A bad
// index reports and gives -1, which get_mipmap_offset_and_size tests for.
int Image::get_mipmap_offset(int p_mipmap) const {
    ERR_FAIL_INDEX_V(p_mipmap, get_mipmap_count() + 1, -1);
    int offset, size, w, h;
    get_mipmap_layout(p_mipmap, offset, size, w, h);
    return offset;
}

// Walks from the base to level p_mipmap, adding up the sizes of the levels passed on the way. The
// sides are floored at the format's minimum and not at 1, which is where this differs from
// _get_dst_image_size. The index is not checked here; that is the callers' part.
void Image::get_mipmap_layout(int p_mipmap, int &r_offset, int &r_size, int &r_width, int &r_height) const {
    int min_w, min_h;
    get_format_min_size(format, min_w, min_h);
    const int bytes = get_format_pixel_bytes(format);
    const int shift = get_format_shift(format);
    const int block = get_format_block(format);
    int64_t offset = 0;
    int w = width;
    int h = height;
    for (int i = 0; i < p_mipmap; i++) {
        if (w == MAX(w >> 1, min_w) && h == MAX(h >> 1, min_h)) {
            // At the smallest level every further one is the same: no need to walk to a large index.
            offset += int64_t(p_mipmap - i) * _level_size(w, h, bytes, shift, block);
            break;
        }
        offset += _level_size(w, h, bytes, shift, block);
        w = MAX(w >> 1, min_w);
        h = MAX(h >> 1, min_h);
    }
    // The sums run in 64 bits and are capped before narrowing, so a very large index gives the
    // highest offset and not a negative one.
    r_offset = (int)MIN(offset, MAX_DATA_BYTES);
    r_size = (int)MIN(_level_size(w, h, bytes, shift, block), MAX_DATA_BYTES);
    r_width = w;
    r_height = h;
}

// Measures a level as the distance from its own offset to the next one, or to the end of the data
// for the last level. RGBA8 at 4x2 has 44 bytes and offsets 0, 32 and 40, so level 1 has 8 bytes
// and level 2 has 4.
Error Image::get_mipmap_offset_and_size(int p_mipmap, int &r_offset, int &r_size) const {
    ERR_FAIL_INDEX_V(p_mipmap, get_mipmap_count() + 1, ERR_INVALID_PARAMETER);
    const int offset = get_mipmap_offset(p_mipmap);
    int64_t end = data.size();
    if (p_mipmap < get_mipmap_count()) {
        end = get_mipmap_offset(p_mipmap + 1);
    }
    // The offset rule raises the small PVRTC levels to the format's minimum, which can address
    // them past the chain's bytes: such a level has no data to hand out.
    ERR_FAIL_COND_V_MSG(offset < 0 || end > data.size() || end < offset, ERR_INVALID_PARAMETER,
                        vformat("Mipmap %d lies outside the image data.", p_mipmap));
    r_offset = offset;
    r_size = (int)(end - offset);
    return OK;
}

// -- 2. Creation, copying, locking and the stored form ------------------------------------------------

void Image::create(int p_width, int p_height, bool p_use_mipmaps, Format p_format) {
    ERR_FAIL_COND_MSG(p_width <= 0, "The Image width specified (" + itos(p_width) +
                                        " pixels) must be greater than 0 pixels.");
    ERR_FAIL_COND_MSG(p_height <= 0, "The Image height specified (" + itos(p_height) +
                                         " pixels) must be greater than 0 pixels.");
    ERR_FAIL_COND_MSG(p_width > MAX_WIDTH, "The Image width specified (" + itos(p_width) +
                                               " pixels) cannot be greater than " + itos(MAX_WIDTH) + "pixels.");
    ERR_FAIL_COND_MSG(p_height > MAX_HEIGHT, "The Image height specified (" + itos(p_height) +
                                                 " pixels) cannot be greater than " + itos(MAX_HEIGHT) + "pixels.");
    // An open lock points into the present array, so the array must not be exchanged underneath
    // it.
    ERR_FAIL_COND_MSG(write_lock.ptr(), "Cannot create image when it is locked.");
    ERR_FAIL_INDEX_MSG(p_format, FORMAT_MAX,
                       "The Image format specified (" + itos(p_format) + ") is out of range. See Image's Format enum.");

    int mipmap_count = 0;
    // The flag becomes a level count for the size rule: -1 for the full chain down to 1x1, 0 for
    // the base only. Partial chains are not something an image can be created with.
    const int64_t size = _get_dst_image_size(p_width, p_height, p_format, mipmap_count, p_use_mipmaps ? -1 : 0);
    ERR_FAIL_COND_MSG(size > MAX_DATA_BYTES, "The Image data of " + itos(size) + " bytes is larger than an image can hold.");

    // Built aside and swapped in: a failed allocation leaves the old image whole.
    PoolVector<uint8_t> new_data;
    ERR_FAIL_COND_MSG(new_data.resize((int)size) != OK, "Could not allocate the Image data.");
    {
        PoolVector<uint8_t>::Write w = new_data.write();
        ERR_FAIL_COND_MSG(!w.ptr() && size > 0, "Could not allocate the Image data.");
        memset(w.ptr(), 0, size);
    }
    // Reached only when every check and the allocation have passed, so the five fields change
    // together and keep describing the same array.
    data = new_data;
    mipmaps = p_use_mipmaps;
    format = p_format;
    width = p_width;
    height = p_height;
}

void Image::create(int p_width, int p_height, bool p_use_mipmaps, Format p_format,
                   const PoolVector<uint8_t> &p_data) {
    ERR_FAIL_COND_MSG(p_width <= 0, "The Image width specified (" + itos(p_width) +
                                        " pixels) must be greater than 0 pixels.");
    ERR_FAIL_COND_MSG(p_height <= 0, "The Image height specified (" + itos(p_height) +
                                         " pixels) must be greater than 0 pixels.");
    ERR_FAIL_COND_MSG(p_width > MAX_WIDTH, "The Image width specified (" + itos(p_width) +
                                               " pixels) cannot be greater than " + itos(MAX_WIDTH) + " pixels.");
    ERR_FAIL_COND_MSG(p_height > MAX_HEIGHT, "The Image height specified (" + itos(p_height) +
                                                 " pixels) cannot be greater than " + itos(MAX_HEIGHT) + " pixels.");
    ERR_FAIL_COND_MSG(write_lock.ptr(), "Cannot create image when it is locked.");
    ERR_FAIL_INDEX_MSG(p_format, FORMAT_MAX,
                       "The Image format specified (" + itos(p_format) + ") is out of range. See Image's Format enum.");

    int mipmap_count = 0;
    const int64_t size = _get_dst_image_size(p_width, p_height, p_format, mipmap_count, p_use_mipmaps ? -1 : 0);
    // The byte count must match exactly, not just be large enough. Methods that walk width x
    // height pixels or step through mipmap offsets do not compare against the array's end again,
    // so this test is what keeps them inside it.
    if (unlikely(p_data.size() != size)) {
        String mipmap_text = "without mipmaps";
        if (p_use_mipmaps) {
            // The chain length is worked out again only to word the message.
            int chain = 0;
            (void)_get_dst_image_size(p_width, p_height, p_format, chain, -1);
            mipmap_text = chain == 1 ? String("with 1 mipmap") : vformat("with %d mipmaps", chain);
        }
        const String description =
            vformat("%dx%dx%d (%s)", p_width, p_height, get_format_pixel_bytes(p_format), mipmap_text);
        ERR_FAIL_MSG(vformat("Expected Image data size of %s = %d bytes, got %d bytes instead.", description, size,
                             p_data.size()));
    }

    format = p_format;
    width = p_width;
    height = p_height;
    data = p_data;
    mipmaps = p_use_mipmaps;
}

// Takes over format, size, flag and array without checking them against each other; they come from
// an image that already holds them as a matching set. A null reference is refused before it is
// read.
void Image::copy_internals_from(const Ref<Image> &p_image) {
    ERR_FAIL_COND_MSG(p_image.is_null(), "It's not a reference to a valid Image object.");
    // The lock's write access must keep pointing into the array this image holds.
    ERR_FAIL_COND_MSG(write_lock.ptr(), "Cannot modify image when it is locked.");
    format = p_image->format;
    width = p_image->width;
    height = p_image->height;
    mipmaps = p_image->mipmaps;
    data = p_image->data;
}

Ref<Resource> Image::duplicate(bool p_subresources) const {
    (void)p_subresources;
    // The copy starts without a lock, even when this image is locked: write_lock is not among the
    // fields carried over.
    Ref<Image> copy;
    copy.instance();
    copy->format = format;
    copy->width = width;
    copy->height = height;
    copy->mipmaps = mipmaps;
    copy->data = data;
    return copy;
}

// Opens the write access that get_pixel and set_pixel go through. An image without data is
// refused, so a caller has to check that the lock was really taken, as EditLock does. Locking
// twice is harmless but does not nest: the first unlock ends it.
void Image::lock() {
    ERR_FAIL_COND(data.size() == 0);
    if (write_lock.ptr()) {
        return; // one access, one unlock
    }
    // Taken into a local first, so that a refused access leaves write_lock empty and the image
    // counts as not locked.
    PoolVector<uint8_t>::Write w = data.write();
    ERR_FAIL_COND_MSG(!w.ptr(), "Could not take write access to the Image data.");
    write_lock = w;
}

// Replaces the held access by an empty one. It may be called with no lock open, as the destructor
// does.
void Image::unlock() {
    write_lock = PoolVector<uint8_t>::Write();
}

// The stored form. The format is written by its name and not by its number, so the enumeration may
// be renumbered without breaking saved images, while the names in format_info may not change.
Dictionary Image::_get_data() const {
    Dictionary d;
    d["width"] = width;
    d["height"] = height;
    d["format"] = get_format_name(format);
    d["mipmaps"] = mipmaps;
    d["data"] = data;
    return d;
}

// The reverse of _get_data. All five keys must be present and the format name must be known; then
// create checks the size limits and that the byte count fits, so a damaged dictionary is refused
// and the image keeps its former content.
void Image::_set_data(const Dictionary &p_data) {
    ERR_FAIL_COND(!p_data.has("width"));
    ERR_FAIL_COND(!p_data.has("height"));
    ERR_FAIL_COND(!p_data.has("format"));
    ERR_FAIL_COND(!p_data.has("mipmaps"));
    ERR_FAIL_COND(!p_data.has("data"));

    const int dwidth = p_data.value_or_nil("width");
    const int dheight = p_data.value_or_nil("height");
    const String dformat = p_data.value_or_nil("format");
    const bool dmipmaps = p_data.value_or_nil("mipmaps");
    const PoolVector<uint8_t> ddata = p_data.value_or_nil("data");
    Format ddformat = FORMAT_MAX;
    for (int i = 0; i < FORMAT_MAX; i++) {
        if (dformat == format_info[i].name) {
            ddformat = Format(i);
            break;
        }
    }
    ERR_FAIL_COND(ddformat == FORMAT_MAX);
    create(dwidth, dheight, dmipmaps, ddformat, ddata);
}

// A constructor cannot return an error: when create refuses the arguments it reports and leaves
// the new image without data. Callers such as convert therefore test is_empty right after building
// one.
Image::Image(int p_width, int p_height, bool p_use_mipmaps, Format p_format) {
    mipmaps = p_use_mipmaps;
    create(p_width, p_height, p_use_mipmaps, p_format);
}

Image::Image(int p_width, int p_height, bool p_use_mipmaps, Format p_format, const PoolVector<uint8_t> &p_data) {
    mipmaps = p_use_mipmaps;
    create(p_width, p_height, p_use_mipmaps, p_format, p_data);
}

// Tries the PNG loader first and the JPG loader only if that gave nothing. When neither hook is
// set or neither can decode the bytes, the image stays without data and nothing is reported here.
Image::Image(const uint8_t *p_mem_png_jpg, int p_len) {
    Ref<Image> decoded;
    if (_png_mem_loader_func) {
        decoded = _png_mem_loader_func(p_mem_png_jpg, p_len);
    }
    if (decoded.is_null() && _jpg_mem_loader_func) {
        decoded = _jpg_mem_loader_func(p_mem_png_jpg, p_len);
    }
    if (decoded.is_valid()) {
        copy_internals_from(decoded);
    }
}

Image::~Image() {
    unlock();
}

// -- 3. Pixel codec ------------------------------------------------------------------------------------

namespace {

// Turns a colour component into a byte by cutting off the fraction, not by rounding: 0.5 gives
// 127.5 and is stored as 127. Values above 1 end at 255. The test is written as a negated
// comparison because a comparison with NaN is false, which sends NaN to 0.
inline uint8_t _byte_rule(float p_c) {
    const double v = double(p_c) * 255.0;
    if (!(v > 0.0)) {
        return 0; // negatives and NaN
    }
    return v > 255.0 ? 255 : uint8_t(v);
}

// The same rule for packed components, with p_max 15 or 31: 0.5 in a 5-bit field gives 15.5 and is
// stored as 15. The cap matters here because a larger value would spill into the neighbouring
// field when shifted.
inline uint32_t _bits_rule(float p_c, int p_max) {
    const double v = double(p_c) * p_max;
    if (!(v > 0.0)) {
        return 0;
    }
    return v > p_max ? uint32_t(p_max) : uint32_t(v);
}

// Divides in double precision and narrows once at the end, so the stored maximum gives exactly 1.
inline float _unit(uint32_t p_value, double p_max) {
    return float(p_value / p_max);
}

// Copies the bits through memcpy, since reading a float through an integer pointer is undefined in
// C++.
inline uint32_t _float_bits(float p_f) {
    uint32_t u;
    memcpy(&u, &p_f, 4);
    return u;
}

inline float _bits_float(uint32_t p_u) {
    float f;
    memcpy(&f, &p_u, 4);
    return f;
}

// Exact widening of an IEEE half.
inline float _half_to_float(uint16_t p_half) {
    // The sign moves from bit 15 to bit 31, and the mantissa grows from 10 to 23 bits by a shift
    // of 13. The exponent biases are 15 and 127, so 112 is added.
    const uint32_t sign = uint32_t(p_half >> 15) << 31;
    int32_t exponent = (p_half >> 10) & 0x1f;
    uint32_t mantissa = p_half & 0x3ff;
    if (exponent == 0) {
        if (mantissa == 0) {
            return _bits_float(sign);
        }
        // a half subnormal becomes a normal single of the same value
        exponent = 1;
        // Shifts the mantissa up until its leading bit reaches the implicit position, lowering the
        // exponent at each step. The half 0x0200 needs one shift, ends with exponent 0 and a zero
        // mantissa, and becomes 2 to the power of -15.
        while (!(mantissa & 0x400)) {
            mantissa <<= 1;
            exponent--;
        }
        mantissa &= 0x3ff;
        return _bits_float(sign | uint32_t(exponent + 112) << 23 | mantissa << 13);
    }
    // Exponent 31 marks infinity or NaN; it maps to the single's exponent 255, and the mantissa is
    // kept so that a NaN stays one.
    if (exponent == 31) {
        return _bits_float(sign | 0x7f800000 | mantissa << 13);
    }
    return _bits_float(sign | uint32_t(exponent + 112) << 23 | mantissa << 13);
}

// Narrowing by truncation: no half subnormals, 65536 and up become infinity.
inline uint16_t _float_to_half(float p_float) {
    const uint32_t u = _float_bits(p_float);
    const uint32_t sign = u >> 31;
    const uint32_t exponent = (u >> 23) & 0xff;
    const uint32_t mantissa = u & 0x7fffff;
    // A biased exponent of 143 means 2 to the power of 16, beyond the largest finite half. NaN is
    // told apart by its mantissa and keeps a non-zero one.
    if (exponent >= 143) {
        const bool nan = exponent == 255 && mantissa != 0;
        return uint16_t(sign << 15 | 0x7c00 | (nan ? 0x3ff : 0));
    }
    // Below the smallest normal half the result is plain zero, and the sign is dropped with it.
    if (exponent <= 112) {
        return 0;
    }
    // The low 13 mantissa bits are cut off, which moves the value toward zero: 65535 becomes
    // 65504, the largest finite half.
    return uint16_t(sign << 15 | (exponent - 112) << 10 | mantissa >> 13);
}

// Three 9-bit mantissas share the 5-bit exponent in the top bits. With exponent 16 the scale is 2
// to the power of 16 - 15 - 9 = -8, so a mantissa of 256 reads as 1.0. There is no implicit
// leading bit, and alpha is reported as 1.
Color _rgbe_decode(uint32_t p_word) {
    const float scale = float(std::pow(2.0, double(int(p_word >> 27) - 15 - 9)));
    return Color(float(p_word & 0x1ff) * scale, float((p_word >> 9) & 0x1ff) * scale,
                 float((p_word >> 18) & 0x1ff) * scale, 1.0f);
}

// Picks the exponent from the brightest channel and rounds all three mantissas to it, so dim
// channels next to a bright one lose precision. For 1.0 the logarithm is 0, the exponent 16 and
// the mantissa 256. Negative values and NaN become 0, and anything above 65408 is cut to it.
uint32_t _rgbe_encode(float p_r, float p_g, float p_b) {
    const float shared_max = 65408.0f; // 511/512 * 2^16
    const auto clamp = [shared_max](float c) { return c > shared_max ? shared_max : (c > 0.0f ? c : 0.0f); };
    const float r = clamp(p_r);
    const float g = clamp(p_g);
    const float b = clamp(p_b);
    const float cmax = MAX(r, MAX(g, b));
    const double p = std::floor(double(logf(cmax)) / 0.6931471805599453);
    float exponent;
    float power;
    // Too dark for a positive exponent: the smallest scale is used. Black also comes here, since
    // the logarithm of 0 is minus infinity.
    if (p < -16.0) {
        exponent = 0.0f;
        power = -24.0f;
    } else {
        exponent = float(p) + 1.0f + 15.0f;
        power = exponent - 15.0f - 9.0f;
    }
    const float s_max = std::floor(cmax / powf(2.0f, power) + 0.5f);
    // Rounding can push the largest mantissa to 512, which does not fit in 9 bits. For 0.9999 the
    // exponent is first 15 and the mantissa rounds to 512; raising the exponent to 16 doubles the
    // step and the stored mantissa becomes 256.
    if (!(s_max >= 0.0f && s_max < 512.0f)) {
        exponent += 1.0f;
    }
    const float step = powf(2.0f, exponent - 24.0f);
    const uint32_t rm = uint32_t(std::floor(r / step + 0.5f));
    const uint32_t gm = uint32_t(std::floor(g / step + 0.5f));
    const uint32_t bm = uint32_t(std::floor(b / step + 0.5f));
    return (rm & 0x1ff) | (gm & 0x1ff) << 9 | (bm & 0x1ff) << 18 | uint32_t(exponent) << 27;
}

// Multi-byte pixels are read and written through memcpy, so their address in the byte array needs
// no particular alignment.
template <class T> inline T _load(const uint8_t *p_ptr) {
    T v;
    memcpy(&v, p_ptr, sizeof(T));
    return v;
}

template <class T> inline void _store(uint8_t *p_ptr, T p_value) {
    memcpy(p_ptr, &p_value, sizeof(T));
}

} // namespace

// Decodes one pixel, counted from the start of p_data in rows of the image's own width. Channels
// the format lacks read as 0, a missing alpha as 1, and luminance fills r, g and b alike. Neither
// the index nor the access is checked: get_pixel does that, and convert stays within the pixel
// count.
Color Image::_get_pixel_at(const uint8_t *p_data, uint32_t p_pixel) const {
    const uint8_t *p = p_data + size_t(p_pixel) * get_format_pixel_bytes(format);
    switch (format) {
        case FORMAT_L8: {
            const float l = _unit(p[0], 255.0);
            return Color(l, l, l, 1);
        }
        case FORMAT_LA8: {
            const float l = _unit(p[0], 255.0);
            return Color(l, l, l, _unit(p[1], 255.0));
        }
        case FORMAT_R8:
            return Color(_unit(p[0], 255.0), 0, 0, 1);
        case FORMAT_RG8:
            return Color(_unit(p[0], 255.0), _unit(p[1], 255.0), 0, 1);
        case FORMAT_RGB8:
            return Color(_unit(p[0], 255.0), _unit(p[1], 255.0), _unit(p[2], 255.0), 1);
        case FORMAT_RGBA8:
            return Color(_unit(p[0], 255.0), _unit(p[1], 255.0), _unit(p[2], 255.0), _unit(p[3], 255.0));
        case FORMAT_RGBA4444: {
            const uint16_t u = _load<uint16_t>(p);
            return Color(_unit(u >> 12, 15.0), _unit((u >> 8) & 15, 15.0), _unit((u >> 4) & 15, 15.0),
                         _unit(u & 15, 15.0));
        }
        // Five bits each for r, g and b from the top down, and the lowest bit for alpha, which can
        // only be 0 or 1.
        case FORMAT_RGBA5551: {
            const uint16_t u = _load<uint16_t>(p);
            return Color(_unit(u >> 11, 31.0), _unit((u >> 6) & 31, 31.0), _unit((u >> 1) & 31, 31.0),
                         (u & 1) ? 1.0f : 0.0f);
        }
        case FORMAT_RF:
            return Color(_load<float>(p), 0, 0, 1);
        case FORMAT_RGF:
            return Color(_load<float>(p), _load<float>(p + 4), 0, 1);
        case FORMAT_RGBF:
            return Color(_load<float>(p), _load<float>(p + 4), _load<float>(p + 8), 1);
        case FORMAT_RGBAF:
            return Color(_load<float>(p), _load<float>(p + 4), _load<float>(p + 8), _load<float>(p + 12));
        case FORMAT_RH:
            return Color(_half_to_float(_load<uint16_t>(p)), 0, 0, 1);
        case FORMAT_RGH:
            return Color(_half_to_float(_load<uint16_t>(p)), _half_to_float(_load<uint16_t>(p + 2)), 0, 1);
        case FORMAT_RGBH:
            return Color(_half_to_float(_load<uint16_t>(p)), _half_to_float(_load<uint16_t>(p + 2)),
                         _half_to_float(_load<uint16_t>(p + 4)), 1);
        case FORMAT_RGBAH:
            return Color(_half_to_float(_load<uint16_t>(p)), _half_to_float(_load<uint16_t>(p + 2)),
                         _half_to_float(_load<uint16_t>(p + 4)), _half_to_float(_load<uint16_t>(p + 6)));
        case FORMAT_RGBE9995:
            return _rgbe_decode(_load<uint32_t>(p));
        // The compressed formats have no single-pixel layout; the callers turn them away before
        // this point.
        default:
            return Color();
    }
}

// The encoding side of _get_pixel_at, with the same layouts; a change to one must be made in the
// other. Channels the format lacks are dropped. The luminance formats store get_v() here, whereas
// convert between two 8-bit formats takes the mean of r, g and b in _convert_bytes.
void Image::_set_pixel_at(uint8_t *p_data, uint32_t p_pixel, const Color &p_color) {
    uint8_t *p = p_data + size_t(p_pixel) * get_format_pixel_bytes(format);
    switch (format) {
        case FORMAT_L8:
            p[0] = _byte_rule(p_color.get_v());
            break;
        case FORMAT_LA8:
            p[0] = _byte_rule(p_color.get_v());
            p[1] = _byte_rule(p_color.a);
            break;
        case FORMAT_R8:
            p[0] = _byte_rule(p_color.r);
            break;
        case FORMAT_RG8:
            p[0] = _byte_rule(p_color.r);
            p[1] = _byte_rule(p_color.g);
            break;
        case FORMAT_RGB8:
            p[0] = _byte_rule(p_color.r);
            p[1] = _byte_rule(p_color.g);
            p[2] = _byte_rule(p_color.b);
            break;
        case FORMAT_RGBA8:
            p[0] = _byte_rule(p_color.r);
            p[1] = _byte_rule(p_color.g);
            p[2] = _byte_rule(p_color.b);
            p[3] = _byte_rule(p_color.a);
            break;
        // Each component is limited to 15 before the shift, so the four fields cannot overlap. The
        // word is stored in the machine's own byte order and read back the same way.
        case FORMAT_RGBA4444:
            _store<uint16_t>(p, uint16_t(_bits_rule(p_color.r, 15) << 12 | _bits_rule(p_color.g, 15) << 8 |
                                         _bits_rule(p_color.b, 15) << 4 | _bits_rule(p_color.a, 15)));
            break;
        // Alpha has one bit: above 0.5 is opaque, while 0.5 itself is transparent.
        case FORMAT_RGBA5551:
            _store<uint16_t>(p, uint16_t(_bits_rule(p_color.r, 31) << 11 | _bits_rule(p_color.g, 31) << 6 |
                                         _bits_rule(p_color.b, 31) << 1 | (p_color.a > 0.5f ? 1 : 0)));
            break;
        case FORMAT_RF:
            _store<float>(p, p_color.r);
            break;
        case FORMAT_RGF:
            _store<float>(p, p_color.r);
            _store<float>(p + 4, p_color.g);
            break;
        case FORMAT_RGBF:
            _store<float>(p, p_color.r);
            _store<float>(p + 4, p_color.g);
            _store<float>(p + 8, p_color.b);
            break;
        case FORMAT_RGBAF:
            _store<float>(p, p_color.r);
            _store<float>(p + 4, p_color.g);
            _store<float>(p + 8, p_color.b);
            _store<float>(p + 12, p_color.a);
            break;
        case FORMAT_RH:
            _store<uint16_t>(p, _float_to_half(p_color.r));
            break;
        case FORMAT_RGH:
            _store<uint16_t>(p, _float_to_half(p_color.r));
            _store<uint16_t>(p + 2, _float_to_half(p_color.g));
            break;
        case FORMAT_RGBH:
            _store<uint16_t>(p, _float_to_half(p_color.r));
            _store<uint16_t>(p + 2, _float_to_half(p_color.g));
            _store<uint16_t>(p + 4, _float_to_half(p_color.b));
            break;
        case FORMAT_RGBAH:
            _store<uint16_t>(p, _float_to_half(p_color.r));
            _store<uint16_t>(p + 2, _float_to_half(p_color.g));
            _store<uint16_t>(p + 4, _float_to_half(p_color.b));
            _store<uint16_t>(p + 6, _float_to_half(p_color.a));
            break;
        case FORMAT_RGBE9995:
            _store<uint32_t>(p, _rgbe_encode(p_color.r, p_color.g, p_color.b));
            break;
        default:
            break;
    }
}

Color Image::get_pixel(int p_x, int p_y) const {
    // Relies on the enumeration's order: the uncompressed formats come first and RGBE9995 is the
    // last of them. A new uncompressed format placed after it would be refused here, in set_pixel
    // and in convert.
    if (unlikely(format > FORMAT_RGBE9995)) {
        ERR_FAIL_V_MSG(Color(), "Can't get_pixel() on compressed image, sorry.");
    }
    // Scripts reach this directly: an unlocked image or a point outside it reads nothing.
    ERR_FAIL_COND_V_MSG(!write_lock.ptr(), Color(), "Image must be locked with 'lock()' before using get_pixel().");
    ERR_FAIL_INDEX_V(p_x, width, Color());
    ERR_FAIL_INDEX_V(p_y, height, Color());
    // The array starts with level 0, so a row and column of the full-size image need no offset.
    // The smaller levels cannot be reached through this method.
    return _get_pixel_at(write_lock.ptr(), uint32_t(p_y) * uint32_t(width) + uint32_t(p_x));
}

// The coordinates are cut toward zero, so a point at -0.5 reads column 0 and is not refused as
// outside.
Color Image::get_pixelv(const Point2 &p_point) const {
    return get_pixel(int(p_point.x), int(p_point.y));
}

// Writes into the array through the access that lock opened, for level 0 only. Mipmap levels keep
// their former content until generate_mipmaps is run, which in turn needs the image unlocked.
void Image::set_pixel(int p_x, int p_y, const Color &p_color) {
    if (unlikely(format > FORMAT_RGBE9995)) {
        ERR_FAIL_MSG("Can't set_pixel() on compressed image, sorry.");
    }
    ERR_FAIL_COND_MSG(!write_lock.ptr(), "Image must be locked with 'lock()' before using set_pixel().");
    ERR_FAIL_INDEX(p_x, width);
    ERR_FAIL_INDEX(p_y, height);
    _set_pixel_at(write_lock.ptr(), uint32_t(p_y) * uint32_t(width) + uint32_t(p_x), p_color);
}

void Image::set_pixelv(const Point2 &p_point, const Color &p_color) {
    set_pixel(int(p_point.x), int(p_point.y), p_color);
}

// -- 4. Mipmaps and halving ------------------------------------------------------------------------------

namespace {

// The averaging rules come as small structs with one shared shape: an element type T, average for
// four samples, and renormalize for a normal's first three channels. _halve_level is compiled once
// per rule, so no choice is left inside its loops.
struct Average8 {
    typedef uint8_t T;
    static uint8_t average(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        // Adding 2 before the shift rounds to nearest, with halves going up: 0, 0, 1 and 1 give 4
        // >> 2 = 1. The sum is widened first because four bytes do not fit in one.
        return uint8_t((uint32_t(a) + b + c + d + 2) >> 2);
    }
    // Averaging normals shortens them, so the vector is unpacked to -1 .. 1, scaled to length 1
    // and packed again. (191, 127, 191) unpacks to about (0.498, -0.004, 0.498) with length 0.704
    // and is stored as (217, 126, 217). A fourth channel is not touched.
    static void renormalize(uint8_t *p_rgb) {
        float n[3];
        for (int i = 0; i < 3; i++) {
            n[i] = float(p_rgb[i] / 255.0) * 2.0f - 1.0f;
        }
        const float l2 = (n[0] * n[0] + n[1] * n[1]) + n[2] * n[2];
        if (l2 == 0.0f) {
            p_rgb[0] = p_rgb[1] = p_rgb[2] = 127;
            return;
        }
        const float len = sqrtf(l2);
        for (int i = 0; i < 3; i++) {
            const float v = (n[i] / len + 1.0f) * 0.5f * 255.0f;
            p_rgb[i] = v <= 0.0f ? 0 : (v >= 255.0f ? 255 : uint8_t(v));
        }
    }
};

struct AverageFloat {
    typedef float T;
    static float average(float a, float b, float c, float d) { return (((a + b) + c) + d) * 0.25f; }
    static void renormalize(float *p_rgb) {
        const float l2 = (p_rgb[0] * p_rgb[0] + p_rgb[1] * p_rgb[1]) + p_rgb[2] * p_rgb[2];
        // Opposite normals can cancel out completely; there is no direction left to restore, and
        // dividing by the length would give NaN.
        if (l2 == 0.0f) {
            p_rgb[0] = p_rgb[1] = p_rgb[2] = 0.0f;
            return;
        }
        const float len = sqrtf(l2);
        for (int i = 0; i < 3; i++) {
            p_rgb[i] /= len;
        }
    }
};

struct AverageHalf {
    typedef uint16_t T;
    // Halves are widened, averaged as floats and narrowed again, because adding the bit patterns
    // would mix exponents with mantissas. The narrowing cuts toward zero.
    static uint16_t average(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        return _float_to_half(
            (((_half_to_float(a) + _half_to_float(b)) + _half_to_float(c)) + _half_to_float(d)) *
            0.25f);
    }
    static void renormalize(uint16_t *p_rgb) {
        float v[3] = {_half_to_float(p_rgb[0]), _half_to_float(p_rgb[1]), _half_to_float(p_rgb[2])};
        const float l2 = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2];
        if (l2 == 0.0f) {
            p_rgb[0] = p_rgb[1] = p_rgb[2] = 0;
            return;
        }
        const float len = sqrtf(l2);
        for (int i = 0; i < 3; i++) {
            p_rgb[i] = _float_to_half(v[i] / len);
        }
    }
};

struct AverageRGBE {
    typedef uint32_t T;
    // The texels may have different shared exponents, so they are decoded, averaged per channel
    // and encoded again with a new common exponent.
    static uint32_t average(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        const Color ca = _rgbe_decode(a), cb = _rgbe_decode(b), cc = _rgbe_decode(c), cd = _rgbe_decode(d);
        return _rgbe_encode(AverageFloat::average(ca.r, cb.r, cc.r, cd.r),
                            AverageFloat::average(ca.g, cb.g, cc.g, cd.g),
                            AverageFloat::average(ca.b, cb.b, cc.b, cd.b));
    }
    // Empty, yet it has to exist: _halve_level names Ops::renormalize in an ordinary if, which is
    // compiled even when RENORMALIZE is false.
    static void renormalize(uint32_t *) {}
};

// One 2x2 box step from a level of p_width x p_height into the next; an odd last row or column is
// left out, a dimension of 1 pairs each pixel with itself.
template <class Ops, int CC, bool RENORMALIZE>
void _halve_level(const uint8_t *p_src, uint8_t *p_dst, uint32_t p_width, uint32_t p_height) {
    typedef typename Ops::T T;
    const T *src = reinterpret_cast<const T *>(p_src);
    T *dst = reinterpret_cast<T *>(p_dst);
    const uint32_t dst_w = MAX(p_width >> 1, 1u);
    const uint32_t dst_h = MAX(p_height >> 1, 1u);
    // A step of 0 makes a one-pixel side read the same sample twice. The average then stays right
    // and nothing beyond the level is read.
    const size_t right_step = p_width == 1 ? 0 : CC;
    const size_t down_step = p_height == 1 ? 0 : size_t(p_width) * CC;
    for (uint32_t y = 0; y < dst_h; y++) {
        // Each target row skips two source rows. A 5x3 level gives 2x1 pixels, taken from columns
        // 0 to 3 of rows 0 and 1; column 4 and row 2 are not read.
        const T *row = src + size_t(y) * 2 * p_width * CC;
        for (uint32_t x = 0; x < dst_w; x++) {
            const T *tl = row + size_t(x) * 2 * CC;
            for (int c = 0; c < CC; c++) {
                dst[c] = Ops::average(tl[c], tl[c + right_step], tl[c + down_step], tl[c + down_step + right_step]);
            }
            if (RENORMALIZE) {
                Ops::renormalize(dst);
            }
            dst += CC;
        }
    }
}

typedef void (*HalveFunc)(const uint8_t *, uint8_t *, uint32_t, uint32_t);

// The halving step of an uncompressed format; null for the packed 16-bit formats and the compressed.
HalveFunc _halve_func(Image::Format p_format, bool p_renormalize) {
    // Only formats with three or four channels have a renormalizing variant, since a normal needs
    // three components; for the others p_renormalize is ignored. shrink_x2 handles a null result,
    // and generate_mipmaps turns the formats without a kernel away beforehand.
    switch (p_format) {
        case Image::FORMAT_L8:
        case Image::FORMAT_R8:
            return _halve_level<Average8, 1, false>;
        case Image::FORMAT_LA8:
        case Image::FORMAT_RG8:
            return _halve_level<Average8, 2, false>;
        case Image::FORMAT_RGB8:
            return p_renormalize ? _halve_level<Average8, 3, true> : _halve_level<Average8, 3, false>;
        case Image::FORMAT_RGBA8:
            return p_renormalize ? _halve_level<Average8, 4, true> : _halve_level<Average8, 4, false>;
        case Image::FORMAT_RF:
            return _halve_level<AverageFloat, 1, false>;
        case Image::FORMAT_RGF:
            return _halve_level<AverageFloat, 2, false>;
        case Image::FORMAT_RGBF:
            return p_renormalize ? _halve_level<AverageFloat, 3, true> : _halve_level<AverageFloat, 3, false>;
        case Image::FORMAT_RGBAF:
            return p_renormalize ? _halve_level<AverageFloat, 4, true> : _halve_level<AverageFloat, 4, false>;
        case Image::FORMAT_RH:
            return _halve_level<AverageHalf, 1, false>;
        case Image::FORMAT_RGH:
            return _halve_level<AverageHalf, 2, false>;
        case Image::FORMAT_RGBH:
            return p_renormalize ? _halve_level<AverageHalf, 3, true> : _halve_level<AverageHalf, 3, false>;
        case Image::FORMAT_RGBAH:
            return p_renormalize ? _halve_level<AverageHalf, 4, true> : _halve_level<AverageHalf, 4, false>;
        case Image::FORMAT_RGBE9995:
            return _halve_level<AverageRGBE, 1, false>;
        default:
            return nullptr;
    }
}

} // namespace

// Grows the array to the full chain and fills each level from the one before it. Level 0 is left
// as it is, so a second call just rebuilds the smaller levels from the current base, which is how
// edits reach them. p_renormalize is meant for images whose colours are normals.
Error Image::generate_mipmaps(bool p_renormalize) {
    ERR_FAIL_COND_V_MSG(!_can_modify(format), ERR_UNAVAILABLE,
                        "Cannot generate mipmaps in compressed or custom image formats.");
    ERR_FAIL_COND_V_MSG(write_lock.ptr(), ERR_UNAVAILABLE, "Cannot modify image when it is locked.");
    ERR_FAIL_COND_V_MSG(format == FORMAT_RGBA4444 || format == FORMAT_RGBA5551, ERR_UNAVAILABLE,
                        "Cannot generate mipmaps in custom image formats.");
    ERR_FAIL_COND_V_MSG(width == 0 || height == 0, ERR_UNCONFIGURED,
                        "Cannot generate mipmaps with width or height equal to 0.");

    int mipmap_count = 0;
    const int64_t size = _get_dst_image_size(width, height, format, mipmap_count, -1);
    ERR_FAIL_COND_V_MSG(size > MAX_DATA_BYTES, ERR_OUT_OF_MEMORY, "The mipmap chain is larger than an image can hold.");
    // A refused resize (pool exhausted, array locked elsewhere) must not let the levels be written
    // past the array: the image is left as it was.
    const Error err = data.resize((int)size);
    ERR_FAIL_COND_V_MSG(err != OK, err, "Could not grow the Image data for its mipmaps.");

    {
        PoolVector<uint8_t>::Write w = data.write();
        ERR_FAIL_COND_V_MSG(!w.ptr(), ERR_OUT_OF_MEMORY, "Could not take write access to the Image data.");
        // Not tested for null: the compressed and packed 16-bit formats, which have no kernel,
        // were refused at the top.
        const HalveFunc halve = _halve_func(format, p_renormalize);
        const int bytes = get_format_pixel_bytes(format);
        size_t prev_offset = 0;
        uint32_t w_prev = width;
        uint32_t h_prev = height;
        for (int i = 1; i <= mipmap_count; i++) {
            // The next level begins right behind the previous one. This matches get_mipmap_layout
            // for the formats that come here, as their block and minimum sizes are 1. RGBA8 at 4x2
            // puts level 1 at byte 32 and level 2 at byte 40.
            const size_t offset = prev_offset + size_t(w_prev) * h_prev * bytes;
            halve(w.ptr() + prev_offset, w.ptr() + offset, w_prev, h_prev);
            prev_offset = offset;
            w_prev = MAX(w_prev >> 1, 1u);
            h_prev = MAX(h_prev >> 1, 1u);
        }
    }
    // Set only now: until the levels are filled, the flag would describe a chain that is not
    // there.
    mipmaps = true;
    return OK;
}

// Cuts the array back to level 0, which lies at its start and so needs no move. If the resize is
// refused, the flag stays set and still fits the longer array.
void Image::clear_mipmaps() {
    if (!mipmaps || data.size() == 0) {
        return;
    }
    int count = 0;
    const int64_t size = _get_dst_image_size(width, height, format, count, 0);
    ERR_FAIL_COND(data.resize((int)size) != OK);
    mipmaps = false;
}

// Halves the image. With mipmaps, the first smaller level becomes the base and the rest of the
// chain is kept; without them, a new base is averaged from the old one.
void Image::shrink_x2() {
    ERR_FAIL_COND(!_can_modify(format));
    ERR_FAIL_COND_MSG(write_lock.ptr(), "Cannot modify image when it is locked.");
    ERR_FAIL_COND(data.size() == 0);

    if (mipmaps) {
        // A 1x1 chain has no level after the base to become the new one.
        ERR_FAIL_COND_MSG(get_mipmap_count() == 0, "The image has no mipmap level to shrink to.");
        const int offset = get_mipmap_offset(1);
        PoolVector<uint8_t> new_img;
        // Everything after the old base is kept. RGBA8 at 4x2 has 44 bytes and level 1 at offset
        // 32, so 12 bytes remain: 2x1 and 1x1, which is a full chain for the new size.
        ERR_FAIL_COND(new_img.resize(data.size() - offset) != OK);
        ERR_FAIL_COND(new_img.size() == 0);
        {
            PoolVector<uint8_t>::Write w = new_img.write();
            PoolVector<uint8_t>::Read r = data.read();
            ERR_FAIL_COND(!w.ptr());
            memcpy(w.ptr(), r.ptr() + offset, new_img.size());
        }
        width = MAX(width / 2, 1);
        height = MAX(height / 2, 1);
        data = new_img;
        return;
    }

    PoolVector<uint8_t> new_img;
    // Here the sides are halved without a floor, so 5x3 becomes 2x1. An image with a side of 1
    // would have no pixels left, and the size test that follows refuses it before anything
    // changes.
    ERR_FAIL_COND(new_img.resize((width / 2) * (height / 2) * get_format_pixel_bytes(format)) != OK);
    ERR_FAIL_COND(new_img.size() == 0);
    {
        PoolVector<uint8_t>::Write w = new_img.write();
        PoolVector<uint8_t>::Read r = data.read();
        ERR_FAIL_COND(!w.ptr());
        const HalveFunc halve = _halve_func(format, false);
        if (halve) {
            halve(r.ptr(), w.ptr(), width, height);
        } else {
            // The packed 16-bit formats have no averaging rule: their halved image is cleared
            // rather than left holding whatever the allocation held.
            memset(w.ptr(), 0, new_img.size());
        }
    }
    width /= 2;
    height /= 2;
    data = new_img;
}

// -- 5. Conversion and colour operations -----------------------------------------------------------------

namespace {

// One pixel loop per pair of the six 8-bit formats: a source expands to (r, g, b, a), a luminance
// target takes the truncated mean of r, g, b.
template <int SRC_CH, bool SRC_GRAY, bool SRC_ALPHA, int DST_CH, bool DST_GRAY, bool DST_ALPHA>
void _convert_bytes(int p_pixels, const uint8_t *p_src, uint8_t *p_dst) {
    // Alpha, where a format has it, is one extra byte right behind the colour channels. LA8 is
    // described as one channel plus alpha, which gives a stride of 2.
    constexpr int src_stride = SRC_CH + (SRC_ALPHA ? 1 : 0);
    constexpr int dst_stride = DST_CH + (DST_ALPHA ? 1 : 0);
    for (int i = 0; i < p_pixels; i++) {
        const uint8_t *s = p_src + size_t(i) * src_stride;
        uint8_t *d = p_dst + size_t(i) * dst_stride;
        uint32_t rgba[4];
        if (SRC_GRAY) {
            rgba[0] = rgba[1] = rgba[2] = s[0];
        } else {
            rgba[0] = s[0];
            // Missing channels read as 0. The inner choice of index looks redundant but keeps the
            // subscript within the pixel in the instances that have fewer channels, where this
            // expression is compiled as well.
            rgba[1] = SRC_CH > 1 ? s[SRC_CH > 1 ? 1 : 0] : 0;
            rgba[2] = SRC_CH > 2 ? s[SRC_CH > 2 ? 2 : 0] : 0;
        }
        rgba[3] = SRC_ALPHA ? s[SRC_CH] : 255;
        if (DST_GRAY) {
            // The mean is cut, not rounded: 10, 20 and 31 add up to 61 and give 20. A grey source
            // passes through unchanged, since three equal values average to themselves.
            d[0] = uint8_t((rgba[0] + rgba[1] + rgba[2]) / 3);
        } else {
            for (int c = 0; c < DST_CH; c++) {
                d[c] = uint8_t(rgba[c]);
            }
        }
        if (DST_ALPHA) {
            d[DST_CH] = uint8_t(rgba[3]);
        }
    }
}

typedef void (*ConvertBytesFunc)(int, const uint8_t *, uint8_t *);

// L8, LA8, R8, RG8, RGB8, RGBA8 as (channels, luminance, alpha)
#define VEXEL_BYTE_FORMAT_L8 1, true, false
#define VEXEL_BYTE_FORMAT_LA8 1, true, true
#define VEXEL_BYTE_FORMAT_R8 1, false, false
#define VEXEL_BYTE_FORMAT_RG8 2, false, false
#define VEXEL_BYTE_FORMAT_RGB8 3, false, false
#define VEXEL_BYTE_FORMAT_RGBA8 3, false, true
// Each format name stands for three template arguments. They are expanded inside the angle
// brackets, which is why one macro argument can carry all three.
#define VEXEL_BYTE_ROW(m_src)                                                                                          \
    {_convert_bytes<m_src, VEXEL_BYTE_FORMAT_L8>, _convert_bytes<m_src, VEXEL_BYTE_FORMAT_LA8>,                        \
     _convert_bytes<m_src, VEXEL_BYTE_FORMAT_R8>, _convert_bytes<m_src, VEXEL_BYTE_FORMAT_RG8>,                        \
     _convert_bytes<m_src, VEXEL_BYTE_FORMAT_RGB8>, _convert_bytes<m_src, VEXEL_BYTE_FORMAT_RGBA8>}

// Rows are the source format and columns the target, both in the order L8, LA8, R8, RG8, RGB8,
// RGBA8. convert indexes it with the raw Format values, so these six must stay the first ones of
// the enumeration, in this order.
const ConvertBytesFunc convert_bytes_table[6][6] = {
    VEXEL_BYTE_ROW(VEXEL_BYTE_FORMAT_L8),  VEXEL_BYTE_ROW(VEXEL_BYTE_FORMAT_LA8),
    VEXEL_BYTE_ROW(VEXEL_BYTE_FORMAT_R8),  VEXEL_BYTE_ROW(VEXEL_BYTE_FORMAT_RG8),
    VEXEL_BYTE_ROW(VEXEL_BYTE_FORMAT_RGB8), VEXEL_BYTE_ROW(VEXEL_BYTE_FORMAT_RGBA8),
};

#undef VEXEL_BYTE_ROW
#undef VEXEL_BYTE_FORMAT_L8
#undef VEXEL_BYTE_FORMAT_LA8
#undef VEXEL_BYTE_FORMAT_R8
#undef VEXEL_BYTE_FORMAT_RG8
#undef VEXEL_BYTE_FORMAT_RGB8
#undef VEXEL_BYTE_FORMAT_RGBA8

// Built on the first call and kept for the life of the process; C++ makes the initialization of a
// static local run only once, even with several threads. One entry per byte value replaces a power
// function per channel.
const uint8_t *_srgb_to_linear_table() {
    static const struct Table {
        uint8_t entries[256];
        Table() {
            for (int c = 0; c < 256; c++) {
                const double x = c / 255.0;
                // The standard sRGB curve, with its straight part near black. Byte 128 is about
                // 0.502, which gives 0.2159 and, cut down, 55.
                const double l = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
                entries[c] = uint8_t(std::floor(255.0 * l));
            }
        }
    } table;
    return table.entries;
}

} // namespace

// Changes the pixel format by filling a new image and taking over its fields. Nothing happens when
// there is no data or the format is already right. A refusal is only reported, so a caller that
// depends on the new layout has to look at the format afterwards, as normalmap_to_xy does.
void Image::convert(Format p_new_format) {
    if (data.size() == 0) {
        return;
    }
    if (p_new_format == format) {
        return;
    }
    ERR_FAIL_COND_MSG(write_lock.ptr(), "Cannot convert image when it is locked.");
    // A target outside the enumeration would make the new image's creation refuse after the
    // conversion had started: refused before anything changes.
    ERR_FAIL_INDEX_MSG(p_new_format, FORMAT_MAX, "Cannot convert to a format outside the Format enum.");
    if (format > FORMAT_RGBE9995 || p_new_format > FORMAT_RGBE9995) {
        ERR_FAIL_MSG("Cannot convert to <-> from compressed formats. Use compress() and decompress() instead.");
    }

    // Made without mipmaps, so only level 0 is converted. If its creation was refused it has no
    // data, and this image is still untouched.
    Ref<Image> new_img(memnew(Image(width, height, false, p_new_format)));
    ERR_FAIL_COND(new_img->is_empty());
    {
        PoolVector<uint8_t>::Read r = data.read();
        PoolVector<uint8_t>::Write w = new_img->data.write();
        ERR_FAIL_COND(!w.ptr());
        const int pixels = width * height;
        // Two 8-bit formats go through a ready-made byte loop. Any other pair is decoded to a
        // Color and encoded again pixel by pixel, under the rules of _get_pixel_at and
        // _set_pixel_at.
        if (format <= FORMAT_RGBA8 && p_new_format <= FORMAT_RGBA8) {
            convert_bytes_table[format][p_new_format](pixels, r.ptr(), w.ptr());
        } else {
            for (int i = 0; i < pixels; i++) {
                new_img->_set_pixel_at(w.ptr(), i, _get_pixel_at(r.ptr(), i));
            }
        }
    }

    // Remembered before the flag is overwritten. The array accesses of the block above have ended
    // by now, so replacing data does not pull it away from under them.
    const bool had_mipmaps = mipmaps;
    format = new_img->format;
    width = new_img->width;
    height = new_img->height;
    mipmaps = false;
    data = new_img->data;
    if (had_mipmaps) {
        // The old levels are never converted: rebuilt from the new top level, or dropped where the
        // new format has no halving (its refusal is reported).
        (void)generate_mipmaps();
    }
}

// Scales r, g and b by alpha / 256, using a shift in place of a division. With alpha 128 a channel
// of 200 becomes 100; with alpha 255 a channel of 255 becomes 254. Formats other than RGBA8 are
// left alone without a report, and calling it twice scales twice.
void Image::premultiply_alpha() {
    if (data.size() == 0 || format != FORMAT_RGBA8) {
        return;
    }
    PoolVector<uint8_t>::Write w = data.write();
    ERR_FAIL_COND(!w.ptr());
    uint8_t *p = w.ptr();
    const int pixels = width * height;
    for (int i = 0; i < pixels; i++, p += 4) {
        const uint32_t a = p[3];
        p[0] = uint8_t((p[0] * a) >> 8);
        p[1] = uint8_t((p[1] * a) >> 8);
        p[2] = uint8_t((p[2] * a) >> 8);
    }
}

// Replaces each colour byte through the table and leaves alpha alone. The pixel count comes from
// the array's size, not from width x height, so the mipmap levels are converted along with the
// base.
void Image::srgb_to_linear() {
    if (data.size() == 0) {
        return;
    }
    ERR_FAIL_COND(format != FORMAT_RGB8 && format != FORMAT_RGBA8);
    const uint8_t *table = _srgb_to_linear_table();
    const int stride = format == FORMAT_RGBA8 ? 4 : 3;
    const int pixels = data.size() / stride;
    PoolVector<uint8_t>::Write w = data.write();
    ERR_FAIL_COND(!w.ptr());
    uint8_t *p = w.ptr();
    for (int i = 0; i < pixels; i++, p += stride) {
        p[0] = table[p[0]];
        p[1] = table[p[1]];
        p[2] = table[p[2]];
    }
}

// Gives a new RGB8 image and leaves the pixels of this one as they are. No data gives a null
// reference without a report, a wrong format gives one with a report.
Ref<Image> Image::rgbe_to_srgb() {
    if (data.size() == 0) {
        return Ref<Image>();
    }
    ERR_FAIL_COND_V(format != FORMAT_RGBE9995, Ref<Image>());

    Ref<Image> new_image;
    new_image.instance();
    new_image->create(width, height, false, FORMAT_RGB8);
    lock();
    new_image->lock();
    // The inverse sRGB curve: linear below 0.0031308, a power of 1/2.4 above. Bright values come
    // out above 1 and are cut to 255 when the pixel is stored.
    const auto to_srgb = [](float p_v) {
        return p_v < 0.0031308 ? float(p_v * 12.92) : float(1.055 * powf(p_v, 0.41666666f) - 0.055);
    };
    for (int row = 0; row < height; row++) {
        for (int col = 0; col < width; col++) {
            const Color c = get_pixel(col, row);
            new_image->set_pixel(col, row, Color(to_srgb(c.r), to_srgb(c.g), to_srgb(c.b), c.a));
        }
    }
    unlock();
    new_image->unlock();
    if (mipmaps) {
        (void)new_image->generate_mipmaps();
    }
    return new_image;
}

// Keeps just the x and y of a normal map: y ends up as luminance and x as alpha of an LA8 image.
// The z component is dropped.
void Image::normalmap_to_xy() {
    convert(FORMAT_RGBA8);
    // A refused conversion (locked, compressed) leaves bytes of another layout: stop here.
    ERR_FAIL_COND(format != FORMAT_RGBA8 || data.size() == 0);
    {
        PoolVector<uint8_t>::Write w = data.write();
        ERR_FAIL_COND(!w.ptr());
        uint8_t *p = w.ptr();
        const int pixels = data.size() / 4;
        // The order matters: x is saved into alpha before r is overwritten. With g in all three
        // colour channels, the mean taken by the conversion to LA8 is g itself: (200, 90, 240)
        // becomes (90, 90, 90, 200) and then luminance 90, alpha 200.
        for (int i = 0; i < pixels; i++, p += 4) {
            p[3] = p[0];
            p[0] = p[1];
            p[2] = p[1];
        }
    }
    convert(FORMAT_LA8);
}

// Sorts an image by how its alpha is used in level 0. Values 0 and 1 count as transparent and 254
// and 255 as opaque; the first value between them settles it as ALPHA_BLEND. If there is no such
// value, one transparent pixel is enough for ALPHA_BIT.
Image::AlphaMode Image::detect_alpha() const {
    if (data.size() == 0) {
        return ALPHA_NONE;
    }
    if (format == FORMAT_LA8 || format == FORMAT_RGBA8) {
        const int stride = format == FORMAT_RGBA8 ? 4 : 2;
        PoolVector<uint8_t>::Read r = data.read();
        // Points at the alpha byte of the first pixel, which is the last byte of a pixel in both
        // formats, and then moves on pixel by pixel.
        const uint8_t *p = r.ptr() + stride - 1;
        const int pixels = width * height;
        bool bit = false;
        for (int i = 0; i < pixels; i++, p += stride) {
            const uint8_t a = *p;
            if (a >= 2 && a <= 253) {
                return ALPHA_BLEND;
            }
            if (a <= 1) {
                bit = true;
            }
        }
        return bit ? ALPHA_BIT : ALPHA_NONE;
    }
    // Compressed data is not decoded: these formats are taken as blended because of their kind
    // alone.
    if (format == FORMAT_DXT3 || format == FORMAT_DXT5 || format == FORMAT_PVRTC2A || format == FORMAT_PVRTC4A) {
        return ALPHA_BLEND;
    }
    return ALPHA_NONE;
}

bool Image::is_invisible() const {
    if (format == FORMAT_L8 || format == FORMAT_RG8 || format == FORMAT_RGB8) {
        return false;
    }
    if (data.size() == 0) {
        return true;
    }
    // With readable alpha bytes the image is invisible only if each one in level 0 is exactly 0;
    // the first other value ends the search. This is stricter than detect_alpha, where 1 also
    // counts as transparent.
    if (format == FORMAT_LA8 || format == FORMAT_RGBA8) {
        const int stride = format == FORMAT_RGBA8 ? 4 : 2;
        PoolVector<uint8_t>::Read r = data.read();
        const uint8_t *p = r.ptr() + stride - 1;
        const int pixels = width * height;
        for (int i = 0; i < pixels; i++, p += stride) {
            if (*p != 0) {
                return false;
            }
        }
        return true;
    }
    if (format == FORMAT_DXT3 || format == FORMAT_DXT5 || format == FORMAT_PVRTC2A || format == FORMAT_PVRTC4A) {
        return false;
    }
    return true;
}

// The smallest rectangle around the pixels whose alpha is above 0. A format not in this list gives
// the whole image, without looking at the pixels.
Rect2 Image::get_used_rect() {
    if (format != FORMAT_LA8 && format != FORMAT_RGBA8 && format != FORMAT_RGBA4444 && format != FORMAT_RGBA5551 &&
        format != FORMAT_RGBAF && format != FORMAT_RGBAH) {
        return Rect2(0, 0, width, height);
    }
    if (data.size() == 0) {
        return Rect2();
    }
    lock();
    // Start values that any pixel found will replace: the minimum lies far to the right and below,
    // the maximum at -1.
    int minx = 0xffffff, miny = 0xffffff;
    int maxx = -1, maxy = -1;
    for (int j = 0; j < height; j++) {
        for (int i = 0; i < width; i++) {
            if (!(get_pixel(i, j).a > 0)) {
                continue;
            }
            minx = MIN(minx, i);
            maxx = MAX(maxx, i);
            miny = MIN(miny, j);
            maxy = MAX(maxy, j);
        }
    }
    unlock();
    // No pixel was visible, so the result is an empty rectangle.
    if (maxx == -1) {
        return Rect2();
    }
    // The ends are inclusive, hence the + 1. Visible pixels at (2, 1) and (4, 3) give position (2,
    // 1) and size 3x3.
    return Rect2(minx, miny, maxx - minx + 1, maxy - miny + 1);
}

// -- 6. Codec hooks --------------------------------------------------------------------------------------

Error Image::compress(CompressMode p_mode, CompressSource p_source, float p_lossy_quality) {
    // Both values can come from a script as plain numbers, so they are checked before the switch
    // and before the source is passed on.
    ERR_FAIL_INDEX_V_MSG(p_mode, COMPRESS_MAX, ERR_INVALID_PARAMETER, "Invalid compress mode.");
    ERR_FAIL_INDEX_V_MSG(p_source, COMPRESS_SOURCE_MAX, ERR_INVALID_PARAMETER, "Invalid compress source.");
    // Each mode needs its own hook and reports ERR_UNAVAILABLE without it. The quality and the
    // source are passed only to the hooks that take them.
    switch (p_mode) {
        case COMPRESS_S3TC: {
            ERR_FAIL_COND_V(!_image_compress_bc_func, ERR_UNAVAILABLE);
            _image_compress_bc_func(this, p_lossy_quality, p_source);
        } break;
        case COMPRESS_PVRTC2: {
            ERR_FAIL_COND_V(!_image_compress_pvrtc2_func, ERR_UNAVAILABLE);
            _image_compress_pvrtc2_func(this);
        } break;
        case COMPRESS_PVRTC4: {
            ERR_FAIL_COND_V(!_image_compress_pvrtc4_func, ERR_UNAVAILABLE);
            _image_compress_pvrtc4_func(this);
        } break;
        case COMPRESS_ETC: {
            ERR_FAIL_COND_V(!_image_compress_etc1_func, ERR_UNAVAILABLE);
            _image_compress_etc1_func(this, p_lossy_quality);
        } break;
        case COMPRESS_ETC2: {
            ERR_FAIL_COND_V(!_image_compress_etc2_func, ERR_UNAVAILABLE);
            _image_compress_etc2_func(this, p_lossy_quality, p_source);
        } break;
        case COMPRESS_BPTC: {
            ERR_FAIL_COND_V(!_image_compress_bptc_func, ERR_UNAVAILABLE);
            _image_compress_bptc_func(this, p_lossy_quality, p_source);
        } break;
        default:
            return ERR_INVALID_PARAMETER;
    }
    // The hooks report nothing back: a compressor that declined the image (a format it does not
    // take, a locked image) left it uncompressed, which is not a success.
    ERR_FAIL_COND_V_MSG(!is_compressed(), ERR_UNAVAILABLE, "The compressor left the image uncompressed.");
    return OK;
}

// Chooses the hook by the range a format lies in, so DXT1 .. RGTC_RG and PVRTC2 .. PVRTC4A must
// stay contiguous in the enumeration. Other formats, uncompressed ones included, give
// ERR_UNAVAILABLE. OK means that the hook was run; unlike compress, the format is not looked at
// afterwards.
Error Image::decompress() {
    if (format >= FORMAT_DXT1 && format <= FORMAT_RGTC_RG) {
        if (!_image_decompress_bc_func) {
            return ERR_UNAVAILABLE;
        }
        _image_decompress_bc_func(this);
        return OK;
    }
    if (format >= FORMAT_PVRTC2 && format <= FORMAT_PVRTC4A) {
        if (!_image_decompress_pvrtc_func) {
            return ERR_UNAVAILABLE;
        }
        _image_decompress_pvrtc_func(this);
        return OK;
    }
    return ERR_UNAVAILABLE;
}

Error Image::load(const String &p_path) {
    return ImageLoader::load_image(p_path, Ref<Image>(this));
}

Error Image::save_png(const String &p_path) const {
    if (!_save_png_func) {
        return ERR_UNAVAILABLE;
    }
    // The hook takes a reference to a non-const image, which is why the const has to be cast away.
    // This method keeps its promise only as long as the hook leaves the image unchanged.
    return _save_png_func(p_path, Ref<Image>(const_cast<Image *>(this)));
}

PoolVector<uint8_t> Image::save_png_to_buffer() const {
    // There is no error code to return, so an empty array is the sign that no encoder is set.
    if (!_save_png_buffer_func) {
        return PoolVector<uint8_t>();
    }
    return _save_png_buffer_func(Ref<Image>(const_cast<Image *>(this)));
}

Error Image::save_exr(const String &p_path, bool p_grayscale) const {
    (void)p_path, (void)p_grayscale;
    return ERR_UNAVAILABLE;
}

// The shared path of the load_*_from_buffer methods. The loader decodes into an image of its own,
// and this one takes over its fields only when that worked; bytes that cannot be decoded give
// ERR_PARSE_ERROR and leave the old content in place. An empty buffer or a null loader gives
// ERR_INVALID_PARAMETER.
Error Image::_load_from_buffer(const PoolVector<uint8_t> &p_array, ImageMemLoadFunc p_loader) {
    const int buffer_size = p_array.size();
    ERR_FAIL_COND_V(buffer_size == 0, ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V(!p_loader, ERR_INVALID_PARAMETER);
    // The lock's write access points into the array that the loaded one would replace.
    ERR_FAIL_COND_V_MSG(write_lock.ptr(), ERR_UNAVAILABLE, "Cannot load into an image while it is locked.");

    // Has to stay open for the whole call of the loader, which reads through the raw pointer.
    PoolVector<uint8_t>::Read r = p_array.read();
    Ref<Image> image = p_loader(r.ptr(), buffer_size);
    ERR_FAIL_COND_V(!image.is_valid(), ERR_PARSE_ERROR);
    format = image->format;
    width = image->width;
    height = image->height;
    mipmaps = image->mipmaps;
    data = image->data;
    return OK;
}

Error Image::load_png_from_buffer(const PoolVector<uint8_t> &p_array) {
    return _load_from_buffer(p_array, _png_mem_loader_func);
}

Error Image::load_jpg_from_buffer(const PoolVector<uint8_t> &p_array) {
    return _load_from_buffer(p_array, _jpg_mem_loader_func);
}

Error Image::load_webp_from_buffer(const PoolVector<uint8_t> &p_array) {
    return _load_from_buffer(p_array, _webp_mem_loader_func);
}

Error Image::load_tga_from_buffer(const PoolVector<uint8_t> &p_array) {
    // Tested here as well, so that a missing loader gives ERR_UNAVAILABLE with a readable message
    // instead of the ERR_INVALID_PARAMETER of the shared path.
    ERR_FAIL_NULL_V_MSG(_tga_mem_loader_func, ERR_UNAVAILABLE, "TGA module was not installed.");
    return _load_from_buffer(p_array, _tga_mem_loader_func);
}

Error Image::load_bmp_from_buffer(const PoolVector<uint8_t> &p_array) {
    ERR_FAIL_NULL_V_MSG(_bmp_mem_loader_func, ERR_UNAVAILABLE,
                        "The BMP module isn't enabled. Recompile the Vexel editor or export template binary with "
                        "the `module_bmp_enabled=yes` SCons option.");
    return _load_from_buffer(p_array, _bmp_mem_loader_func);
}

// -- 7. Bindings -------------------------------------------------------------------------------------------

void Image::_bind_methods() {
    // Script registration order.
    ClassDB::bind_method("get_width", &Image::get_width);
    ClassDB::bind_method("get_height", &Image::get_height);
    ClassDB::bind_method("get_size", &Image::get_size);
    ClassDB::bind_method("has_mipmaps", &Image::has_mipmaps);
    ClassDB::bind_method("get_format", &Image::get_format);
    ClassDB::bind_method("get_data", &Image::get_data);
    ClassDB::bind_method("convert", &Image::convert);
    ClassDB::bind_method("get_mipmap_offset", &Image::get_mipmap_offset);
    // The trailing arguments are the defaults a script gets when it leaves parameters out. The 1
    // is INTERPOLATE_BILINEAR in the constants registered further down.
    ClassDB::bind_method("resize_to_po2", &Image::resize_to_po2, false, 1);
    ClassDB::bind_method("resize", &Image::resize, 1);
    ClassDB::bind_method("shrink_x2", &Image::shrink_x2);
    ClassDB::bind_method("expand_x2_hq2x", &Image::expand_x2_hq2x);
    ClassDB::bind_method("crop", &Image::crop);
    ClassDB::bind_method("flip_x", &Image::flip_x);
    ClassDB::bind_method("flip_y", &Image::flip_y);
    ClassDB::bind_method("generate_mipmaps", &Image::generate_mipmaps, false);
    ClassDB::bind_method("clear_mipmaps", &Image::clear_mipmaps);
    // create is overloaded in C++, so its two forms are bound through separate methods and under
    // separate script names.
    ClassDB::bind_method("create", &Image::_create_empty);
    ClassDB::bind_method("create_from_data", &Image::_create_from_data);
    ClassDB::bind_method("is_empty", &Image::is_empty);
    ClassDB::bind_method("load", &Image::load);
    ClassDB::bind_method("save_png", &Image::save_png);
    ClassDB::bind_method("save_png_to_buffer", &Image::save_png_to_buffer);
    ClassDB::bind_method("save_exr", &Image::save_exr, false);
    ClassDB::bind_method("detect_alpha", &Image::detect_alpha);
    ClassDB::bind_method("is_invisible", &Image::is_invisible);
    ClassDB::bind_method("compress", &Image::_compress_bind);
    ClassDB::bind_method("decompress", &Image::decompress);
    ClassDB::bind_method("is_compressed", &Image::is_compressed);
    ClassDB::bind_method("fix_alpha_edges", &Image::fix_alpha_edges);
    ClassDB::bind_method("premultiply_alpha", &Image::premultiply_alpha);
    ClassDB::bind_method("srgb_to_linear", &Image::srgb_to_linear);
    ClassDB::bind_method("normalmap_to_xy", &Image::normalmap_to_xy);
    ClassDB::bind_method("rgbe_to_srgb", &Image::rgbe_to_srgb);
    ClassDB::bind_method("bumpmap_to_normalmap", &Image::bumpmap_to_normalmap, 1.0f);
    ClassDB::bind_method("blit_rect", &Image::blit_rect);
    ClassDB::bind_method("blit_rect_mask", &Image::blit_rect_mask);
    ClassDB::bind_method("blend_rect", &Image::blend_rect);
    ClassDB::bind_method("blend_rect_mask", &Image::blend_rect_mask);
    ClassDB::bind_method("fill", &Image::fill);
    ClassDB::bind_method("fill_rect", &Image::fill_rect);
    ClassDB::bind_method("get_used_rect", &Image::get_used_rect);
    ClassDB::bind_method("get_rect", &Image::get_rect);
    // The script name differs from the method's name here; scripts depend on the bound string, so
    // it must stay even if the method is renamed.
    ClassDB::bind_method("copy_from", &Image::copy_internals_from);
    ClassDB::bind_method("_set_data", &Image::_set_data);
    ClassDB::bind_method("_get_data", &Image::_get_data);
    ClassDB::bind_method("lock", &Image::lock);
    ClassDB::bind_method("unlock", &Image::unlock);
    ClassDB::bind_method("get_pixelv", &Image::get_pixelv);
    ClassDB::bind_method("get_pixel", &Image::get_pixel);
    ClassDB::bind_method("set_pixelv", &Image::set_pixelv);
    ClassDB::bind_method("set_pixel", &Image::set_pixel);
    ClassDB::bind_method("load_png_from_buffer", &Image::load_png_from_buffer);
    ClassDB::bind_method("load_jpg_from_buffer", &Image::load_jpg_from_buffer);
    ClassDB::bind_method("load_webp_from_buffer", &Image::load_webp_from_buffer);
    ClassDB::bind_method("load_tga_from_buffer", &Image::load_tga_from_buffer);
    ClassDB::bind_method("load_bmp_from_buffer", &Image::load_bmp_from_buffer);

    // The image is saved and loaded through this single property. The accessors are given by name
    // and have to be bound, as is done above.
    ClassDB::add_property("Image", PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "",
                                                PROPERTY_USAGE_STORAGE),
                          "_set_data", "_get_data");

    // Each name's position is the value it is bound to, so the list must follow the Format
    // enumeration exactly. The loop below runs up to and including FORMAT_MAX, whose name is
    // therefore the last entry.
    static const char *const constant_names[] = {
        "FORMAT_L8",        "FORMAT_LA8",         "FORMAT_R8",         "FORMAT_RG8",         "FORMAT_RGB8",
        "FORMAT_RGBA8",     "FORMAT_RGBA4444",    "FORMAT_RGBA5551",   "FORMAT_RF",          "FORMAT_RGF",
        "FORMAT_RGBF",      "FORMAT_RGBAF",       "FORMAT_RH",         "FORMAT_RGH",         "FORMAT_RGBH",
        "FORMAT_RGBAH",     "FORMAT_RGBE9995",    "FORMAT_DXT1",       "FORMAT_DXT3",        "FORMAT_DXT5",
        "FORMAT_RGTC_R",    "FORMAT_RGTC_RG",     "FORMAT_BPTC_RGBA",  "FORMAT_BPTC_RGBF",   "FORMAT_BPTC_RGBFU",
        "FORMAT_PVRTC2",    "FORMAT_PVRTC2A",     "FORMAT_PVRTC4",     "FORMAT_PVRTC4A",     "FORMAT_ETC",
        "FORMAT_ETC2_R11",  "FORMAT_ETC2_R11S",   "FORMAT_ETC2_RG11",  "FORMAT_ETC2_RG11S",  "FORMAT_ETC2_RGB8",
        "FORMAT_ETC2_RGBA8", "FORMAT_ETC2_RGB8A1", "FORMAT_MAX",
    };
    const StringName cls = get_class_static();
    ClassDB::bind_integer_constant(cls, StringName(), "MAX_WIDTH", MAX_WIDTH);
    ClassDB::bind_integer_constant(cls, StringName(), "MAX_HEIGHT", MAX_HEIGHT);
    for (int i = 0; i <= FORMAT_MAX; i++) {
        ClassDB::bind_integer_constant(cls, StringName(), constant_names[i], i);
    }
    // Paired by position with other_values, which also sets the length of the loop: a new constant
    // has to be added at the same place in both arrays. The values start again at 0 for each
    // group, since several enumerations share the list.
    static const char *const other_names[] = {
        "INTERPOLATE_NEAREST", "INTERPOLATE_BILINEAR", "INTERPOLATE_CUBIC", "INTERPOLATE_TRILINEAR",
        "INTERPOLATE_LANCZOS", "ALPHA_NONE",           "ALPHA_BIT",         "ALPHA_BLEND",
        "COMPRESS_S3TC",       "COMPRESS_PVRTC2",      "COMPRESS_PVRTC4",   "COMPRESS_ETC",
        "COMPRESS_ETC2",       "COMPRESS_SOURCE_GENERIC", "COMPRESS_SOURCE_SRGB", "COMPRESS_SOURCE_NORMAL",
        "COMPRESS_SOURCE_LAYERED",
    };
    static const int other_values[] = {0, 1, 2, 3, 4, 0, 1, 2, 0, 1, 2, 3, 4, 0, 1, 2, 3};
    for (size_t i = 0; i < sizeof(other_values) / sizeof(other_values[0]); i++) {
        ClassDB::bind_integer_constant(cls, StringName(), other_names[i], other_values[i]);
    }
}

// -- Rectangles -------------------------------------------------------------------------------------

namespace {

// Coordinates of outside rectangles as the blit clips them: truncated toward zero, kept defined
// for any float.
int rect_int(real_t p_value) {
    // Only NaN differs from itself. It becomes 0 here because a clamp built on comparisons would
    // let it through, and converting it to int is undefined.
    if (!(p_value == p_value)) {
        return 0;
    }
    // Infinities and huge values end at the bounds, which lie well outside any image and so still
    // count as outside. Fractions are cut, so -0.5 gives 0.
    return int(CLAMP(p_value, real_t(-Image::MAX_WIDTH * 4), real_t(Image::MAX_WIDTH * 4)));
}

} // namespace

namespace {

// The part of a blit that lies inside both images, after the clip's four shifts.
struct BlitArea {
    // The corner (sx, sy) lies in the source, and in the mask where there is one; (dx, dy) is the
    // matching corner in the destination. Both areas have the same width w and height h.
    int sx = 0, sy = 0, dx = 0, dy = 0, w = 0, h = 0;
};

// False when nothing is left to copy.
bool clip_blit(const Rect2 &p_src_rect, const Point2 &p_dest, int p_src_w, int p_src_h, int p_dst_w, int p_dst_h,
               BlitArea &r_area) {
    // All six numbers go through rect_int, so the sums below work on bounded integers whatever
    // rectangle the caller gave.
    int sx = rect_int(p_src_rect.position.x);
    int sy = rect_int(p_src_rect.position.y);
    int sw = rect_int(p_src_rect.size.x);
    int sh = rect_int(p_src_rect.size.y);
    int dx = rect_int(p_dest.x);
    int dy = rect_int(p_dest.y);
    // A source corner left of the image is moved to 0, and the destination moves by the same
    // amount so that pixels keep their partners. A source x of -2 with width 5 and destination x 1
    // becomes source 0, width 3, destination 3.
    if (sx < 0) {
        dx -= sx;
        sw += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        sh += sy;
        sy = 0;
    }
    // This must come after the source shifts, which can still raise dx. Here sx only grows, so
    // neither corner becomes negative again. Going on with destination -1, source 0 and width 3,
    // the result is source 1, width 2, destination 0.
    if (dx < 0) {
        sx -= dx;
        sw += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        sh += dy;
        dy = 0;
    }
    r_area.sx = sx;
    r_area.sy = sy;
    r_area.dx = dx;
    r_area.dy = dy;
    // The right and lower ends are cut by whichever image ends first. A corner beyond its image or
    // a negative size gives a width or height of 0 or less, which the return value turns into
    // nothing to copy.
    r_area.w = MIN(MIN(p_src_w - sx, p_dst_w - dx), sw);
    r_area.h = MIN(MIN(p_src_h - sy, p_dst_h - dy), sh);
    return r_area.w > 0 && r_area.h > 0;
}

// Whether source and destination rectangles share a pixel; rectangles that only touch along an
// edge do not. This means something only when both lie in the same image.
bool areas_overlap(const BlitArea &p_a) {
    return p_a.sx < p_a.dx + p_a.w && p_a.dx < p_a.sx + p_a.w && p_a.sy < p_a.dy + p_a.h && p_a.dy < p_a.sy + p_a.h;
}

// A private copy of the top level: the source of an edit whose source and destination areas
// overlap in one image, so every pixel is read as it was before the call.
Ref<Image> level0_snapshot(const Image &p_image) {
    // The size rule's top level: a compressed image (which the blends accept) holds fewer bytes
    // than width x height x pixel size.
    int levels = 0;
    // Level count 0 leaves the mipmaps out, so the copy fits an image created without them and the
    // size test in create passes.
    const int64_t bytes =
        Image::_get_dst_image_size(p_image.get_width(), p_image.get_height(), p_image.get_format(), levels, 0);
    ERR_FAIL_COND_V(bytes > p_image.get_data().size(), Ref<Image>());
    PoolVector<uint8_t> copy;
    ERR_FAIL_COND_V_MSG(copy.resize((int)bytes) != OK, Ref<Image>(), "Could not copy the Image data.");
    {
        const PoolVector<uint8_t> data = p_image.get_data();
        PoolVector<uint8_t>::Read r = data.read();
        PoolVector<uint8_t>::Write w = copy.write();
        ERR_FAIL_COND_V_MSG(!w.ptr() || !r.ptr(), Ref<Image>(), "Could not copy the Image data.");
        memcpy(w.ptr(), r.ptr(), size_t(bytes));
    }
    Ref<Image> snapshot;
    snapshot.instance();
    snapshot->create(p_image.get_width(), p_image.get_height(), false, p_image.get_format(), copy);
    ERR_FAIL_COND_V(snapshot->is_empty(), Ref<Image>());
    return snapshot;
}

// Fills p_count pixels of p_pixel bytes from the first one, which is already set, by doubling
// block copies that never overlap.
void replicate_first_pixel(uint8_t *p_start, int p_pixel, int64_t p_count) {
    // k is the number of pixels already filled. For 7 pixels it goes 1, 2, 4, and the last copy
    // adds the remaining 3. A count of 1 copies nothing, and large areas need only a few big
    // copies.
    int64_t k = 1;
    while (2 * k <= p_count) {
        memcpy(p_start + k * p_pixel, p_start, size_t(k * p_pixel));
        k *= 2;
    }
    if (k < p_count) {
        memcpy(p_start + k * p_pixel, p_start, size_t((p_count - k) * p_pixel));
    }
}

// The non-premultiplied composite of p_over laid on p_base, in single precision.
Color blend_over(const Color &p_base, const Color &p_over) {
    // q is the part of the base that shows through. Colours are weighted by their alphas and
    // divided by the resulting alpha again, because the pixels are stored unmultiplied.
    // Half-opaque over half-opaque gives an alpha of 0.5 x 0.5 + 0.5 = 0.75.
    const float q = 1.0f - p_over.a;
    const float ra = q * p_base.a + p_over.a;
    // Both pixels are fully transparent: there is no colour to recover, and the division below
    // would be by zero.
    if (ra == 0.0f) {
        return Color(0, 0, 0, 0);
    }
    return Color((p_over.r * p_over.a + (p_base.r * p_base.a) * q) / ra,
                 (p_over.g * p_over.a + (p_base.g * p_base.a) * q) / ra,
                 (p_over.b * p_over.a + (p_base.b * p_base.a) * q) / ra, ra);
}

// Locks an image for the length of one edit and, at the end, unlocks it only when this edit
// took the lock: a caller's own lock outlives the call.
class EditLock {
    // A plain pointer: the image has to outlive this object, which exists only for the length of
    // one function.
    Image *image;
    bool taken = false;

public:
    explicit EditLock(Image *p_image) : image(p_image) {
        // lock can refuse, for instance for an image without data. Recording the real state
        // afterwards keeps the destructor from ending a lock that was not taken here; users ask
        // held() before they touch pixels.
        if (!image->is_locked()) {
            image->lock();
            taken = image->is_locked();
        }
    }
    bool held() const { return image->is_locked(); }
    ~EditLock() {
        if (taken) {
            image->unlock();
        }
    }
    // A copy would carry the same taken flag, and the image would be unlocked while the other
    // object still relied on it.
    EditLock(const EditLock &) = delete;
    EditLock &operator=(const EditLock &) = delete;
};

// Points the source and mask that are p_image itself at a snapshot of it when the areas overlap,
// so the edit reads every pixel as it was. False when the snapshot could not be made (reported).
bool read_as_before(const Image *p_image, const BlitArea &p_area, Ref<Image> &r_src, Ref<Image> &r_mask) {
    // The mask is read at the source's coordinates, so one overlap test covers both. Without a
    // shared image or a common pixel the edit can read the live data, and the cost of a copy is
    // saved.
    if ((r_src.ptr() != p_image && r_mask.ptr() != p_image) || !areas_overlap(p_area)) {
        return true;
    }
    Ref<Image> snapshot = level0_snapshot(*p_image);
    ERR_FAIL_COND_V(snapshot.is_null(), false);
    // Source and mask may both be this image; they then share the one snapshot.
    if (r_src.ptr() == p_image) {
        r_src = snapshot;
    }
    if (r_mask.ptr() == p_image) {
        r_mask = snapshot;
    }
    return true;
}

// The composite of the clipped area (the mask, when given, only selects pixels). Locks p_dst, the
// source and the mask in that order, and releases what it locked in the reverse order.
void blend_area(Image *p_dst, const Ref<Image> &p_src, const Ref<Image> &p_mask, const BlitArea &p_area) {
    Ref<Image> src = p_src;
    Ref<Image> mask = p_mask;
    if (!read_as_before(p_dst, p_area, src, mask)) {
        return;
    }
    // Taken after the snapshot was made, so the snapshot copies the array before the first pixel
    // is changed.
    EditLock own_lock(p_dst);
    if (!own_lock.held()) {
        return;
    }
    // The source may be the destination itself when the areas do not overlap. The image is locked
    // by then, so this object takes nothing and the one unlock is left to own_lock.
    EditLock src_lock(src.ptr());
    if (!src_lock.held()) {
        return;
    }
    // The lock is needed only with a mask, and EditLock can be neither copied nor assigned, so it
    // is created on demand behind a pointer. Declared last, it is released first.
    std::unique_ptr<EditLock> mask_lock;
    if (mask.is_valid()) {
        mask_lock.reset(new EditLock(mask.ptr()));
        if (!mask_lock->held()) {
            return;
        }
    }
    const BlitArea &a = p_area;
    for (int i = 0; i < a.h; i++) {
        for (int j = 0; j < a.w; j++) {
            // A mask pixel counts as set for any alpha other than 0; a half-transparent mask does
            // not weaken the source.
            if (mask.is_valid() && mask->get_pixel(a.sx + j, a.sy + i).a == 0.0f) {
                continue;
            }
            const Color s = src->get_pixel(a.sx + j, a.sy + i);
            // A fully transparent source pixel changes nothing. Skipping it also spares the
            // destination a decode and encode, which can alter stored values through rounding.
            if (s.a == 0.0f) {
                continue;
            }
            const Color d = p_dst->get_pixel(a.dx + j, a.dy + i);
            p_dst->set_pixel(a.dx + j, a.dy + i, blend_over(d, s));
        }
    }
}

} // namespace

void Image::blit_rect(const Ref<Image> &p_src, const Rect2 &p_src_rect, const Point2 &p_dest) {
    ERR_FAIL_COND_MSG(p_src.is_null(), "It's not a reference to a valid Image object.");
    _blit_rect(*p_src, p_src_rect, p_dest);
}

// Copies raw rows of level 0, which is why both formats must be the same. It takes a plain
// reference and not a Ref, so get_rect can pass a const image. The mipmap levels of the
// destination are not updated.
void Image::_blit_rect(const Image &r_src, const Rect2 &p_src_rect, const Point2 &p_dest) {
    const Image *p_src = &r_src;
    const int dsize = data.size();
    const int srcdsize = p_src->data.size();
    ERR_FAIL_COND(dsize == 0);
    ERR_FAIL_COND(srcdsize == 0);
    ERR_FAIL_COND(format != p_src->format);
    ERR_FAIL_COND_MSG(!_can_modify(format), "Cannot blit_rect in compressed or custom image formats.");

    BlitArea a;
    if (!clip_blit(p_src_rect, p_dest, p_src->width, p_src->height, width, height, a)) {
        return;
    }
    // Declared outside the block because p_src becomes a bare pointer into it; the copy has to
    // live until the last row is done.
    Ref<Image> snapshot;
    if (p_src == this && areas_overlap(a)) {
        snapshot = level0_snapshot(*this);
        ERR_FAIL_COND(snapshot.is_null());
        p_src = snapshot.ptr();
    }
    const int pixel = get_format_pixel_bytes(format);
    PoolVector<uint8_t>::Write wr = data.write();
    if (!wr.ptr()) {
        return; // the copy-on-write failed and reported
    }
    PoolVector<uint8_t>::Read rd = p_src->data.read();
    const uint8_t *src = rd.ptr();
    uint8_t *dst = wr.ptr();
    for (int i = 0; i < a.h; i++) {
        // Computed in 64 bits and from each image's own width, since the two images may have rows
        // of different length.
        const int64_t from = (int64_t(a.sy + i) * p_src->width + a.sx) * pixel;
        const int64_t to = (int64_t(a.dy + i) * width + a.dx) * pixel;
        memcpy(dst + to, src + from, size_t(a.w) * size_t(pixel));
    }
}

// Like blit_rect, but pixel by pixel, and only where the mask's alpha is not 0. The selected
// pixels are copied as bytes, without blending, so the source's own alpha is carried over too.
void Image::blit_rect_mask(const Ref<Image> &p_src, const Ref<Image> &p_mask, const Rect2 &p_src_rect,
                           const Point2 &p_dest) {
    ERR_FAIL_COND_MSG(p_src.is_null(), "It's not a reference to a valid Image object.");
    ERR_FAIL_COND_MSG(p_mask.is_null(), "It's not a reference to a valid Image object.");
    const int dsize = data.size();
    const int srcdsize = p_src->data.size();
    const int maskdsize = p_mask->data.size();
    ERR_FAIL_COND(dsize == 0);
    ERR_FAIL_COND(srcdsize == 0);
    ERR_FAIL_COND(maskdsize == 0);
    // The mask is read at source coordinates after the clip was made against the source alone.
    // Equal sizes are what keep those reads inside the mask.
    ERR_FAIL_COND_MSG(p_src->width != p_mask->width, "Source image width is different from mask width.");
    ERR_FAIL_COND_MSG(p_src->height != p_mask->height, "Source image height is different from mask height.");
    ERR_FAIL_COND(format != p_src->format);
    ERR_FAIL_COND(!_can_modify(format));

    BlitArea a;
    if (!clip_blit(p_src_rect, p_dest, p_src->width, p_src->height, width, height, a)) {
        return;
    }
    Ref<Image> src = p_src;
    Ref<Image> mask = p_mask;
    if (!read_as_before(this, a, src, mask)) {
        return;
    }
    EditLock mask_lock(mask.ptr());
    if (!mask_lock.held()) {
        return; // lock reported
    }
    const int pixel = get_format_pixel_bytes(format);
    // A mask that is this image reads through its lock's access, which is this same array.
    uint8_t *dst = mask.ptr() == this ? write_lock.ptr() : nullptr;
    PoolVector<uint8_t>::Write wr;
    // The usual case: the destination is not the mask, so it has no access open from the mask's
    // lock and takes one of its own.
    if (!dst) {
        wr = data.write();
        dst = wr.ptr();
        if (!dst) {
            return; // the copy-on-write failed and reported
        }
    }
    PoolVector<uint8_t>::Read rd = src->data.read();
    const uint8_t *from = rd.ptr();
    for (int i = 0; i < a.h; i++) {
        for (int j = 0; j < a.w; j++) {
            if (mask->get_pixel(a.sx + j, a.sy + i).a == 0.0f) {
                continue;
            }
            const int64_t s = (int64_t(a.sy + i) * src->width + (a.sx + j)) * pixel;
            const int64_t d = (int64_t(a.dy + i) * width + (a.dx + j)) * pixel;
            memcpy(dst + d, from + s, size_t(pixel));
        }
    }
}

// Composites the source over this image with a null mask, so each pixel of the clipped area takes
// part. Unlike the blits it works on decoded colours through get_pixel and set_pixel, and so
// follows the rounding of the format.
void Image::blend_rect(const Ref<Image> &p_src, const Rect2 &p_src_rect, const Point2 &p_dest) {
    ERR_FAIL_COND_MSG(p_src.is_null(), "It's not a reference to a valid Image object.");
    const int dsize = data.size();
    const int srcdsize = p_src->data.size();
    ERR_FAIL_COND(dsize == 0);
    ERR_FAIL_COND(srcdsize == 0);
    ERR_FAIL_COND(format != p_src->format);

    BlitArea a;
    if (!clip_blit(p_src_rect, p_dest, p_src->width, p_src->height, width, height, a)) {
        return;
    }
    blend_area(this, p_src, Ref<Image>(), a);
}

// The checks are those of blit_rect_mask: a mask of the source's size and one format for both
// images. The mask only selects pixels; how strongly one is blended is decided by the source's
// alpha.
void Image::blend_rect_mask(const Ref<Image> &p_src, const Ref<Image> &p_mask, const Rect2 &p_src_rect,
                            const Point2 &p_dest) {
    ERR_FAIL_COND_MSG(p_src.is_null(), "It's not a reference to a valid Image object.");
    ERR_FAIL_COND_MSG(p_mask.is_null(), "It's not a reference to a valid Image object.");
    const int dsize = data.size();
    const int srcdsize = p_src->data.size();
    const int maskdsize = p_mask->data.size();
    ERR_FAIL_COND(dsize == 0);
    ERR_FAIL_COND(srcdsize == 0);
    ERR_FAIL_COND(maskdsize == 0);
    ERR_FAIL_COND_MSG(p_src->width != p_mask->width, "Source image width is different from mask width.");
    ERR_FAIL_COND_MSG(p_src->height != p_mask->height, "Source image height is different from mask height.");
    ERR_FAIL_COND(format != p_src->format);

    BlitArea a;
    if (!clip_blit(p_src_rect, p_dest, p_src->width, p_src->height, width, height, a)) {
        return;
    }
    blend_area(this, p_src, p_mask, a);
}

// Sets level 0 to one colour; the mipmap levels are not rewritten. An image without data is turned
// away by the lock. A lock the caller already holds is used and stays open.
void Image::fill(const Color &p_color) {
    ERR_FAIL_COND_MSG(!_can_modify(format), "Cannot fill in compressed or custom image formats.");
    EditLock own_lock(this);
    if (!own_lock.held()) {
        return; // lock reported
    }
    uint8_t *dst = write_lock.ptr();
    // The colour is encoded once, for the first pixel, and its bytes are then repeated, so the
    // format is looked at only one time for the whole image.
    _set_pixel_at(dst, 0, p_color);
    replicate_first_pixel(dst, get_format_pixel_bytes(format), int64_t(width) * height);
}

void Image::fill_rect(const Rect2 &p_rect, const Color &p_color) {
    ERR_FAIL_COND_MSG(!_can_modify(format), "Cannot fill rect in compressed or custom image formats.");
    // A negative size stretches the rectangle to the left or upward from its position: position 10
    // with size -4 covers 6 up to 10. Taking the smaller corner first and the absolute size after
    // it handles both signs alike.
    const int x0 = rect_int(p_rect.position.x + MIN(p_rect.size.x, real_t(0)));
    const int x1 = x0 + rect_int(Math::abs(p_rect.size.x));
    const int y0 = rect_int(p_rect.position.y + MIN(p_rect.size.y, real_t(0)));
    const int y1 = y0 + rect_int(Math::abs(p_rect.size.y));
    if (x1 < 0 || x0 > width || y1 < 0 || y0 > height) {
        return;
    }
    // Cut to the image. The far edges are exclusive, so the width is simply the difference, and a
    // rectangle that only touches the border leaves nothing to fill.
    const int cx = MAX(x0, 0);
    const int cy = MAX(y0, 0);
    const int cw = MIN(x1, width) - cx;
    const int ch = MIN(y1, height) - cy;
    if (cw <= 0 || ch <= 0) {
        return;
    }
    EditLock own_lock(this);
    if (!own_lock.held()) {
        return;
    }
    const int pixel = get_format_pixel_bytes(format);
    uint8_t *dst = write_lock.ptr();
    const uint32_t first = uint32_t(cy) * uint32_t(width) + uint32_t(cx);
    _set_pixel_at(dst, first, p_color);
    uint8_t *start = dst + int64_t(first) * pixel;
    // Full rows lie next to each other in memory, so the whole area can be filled as a single run.
    if (cw == width) {
        replicate_first_pixel(start, pixel, int64_t(cw) * ch);
        return;
    }
    // A narrower area gets its first row filled, and that row is then copied to the rows below;
    // these copies do not overlap, because they lie one image width apart.
    replicate_first_pixel(start, pixel, cw);
    const size_t row_bytes = size_t(width) * pixel;
    for (int y = 1; y < ch; y++) {
        memcpy(start + y * row_bytes, start, size_t(cw) * pixel);
    }
}

void Image::flip_x() {
    ERR_FAIL_COND_MSG(!_can_modify(format), "Cannot flip_x in compressed or custom image formats.");
    _mirror(true);
}

void Image::flip_y() {
    ERR_FAIL_COND_MSG(!_can_modify(format), "Cannot flip_y in compressed or custom image formats.");
    _mirror(false);
}

// Mirrors level 0 by swapping pairs of pixels in place. The mipmaps are dropped first and built
// again from the mirrored base, so that no level keeps the old direction.
void Image::_mirror(bool p_left_right) {
    const bool had_mipmaps = mipmaps;
    if (had_mipmaps) {
        clear_mipmaps();
    }
    {
        PoolVector<uint8_t>::Write w = data.write();
        uint8_t *p = w.ptr();
        if (p) {
            const int pixel = get_format_pixel_bytes(format);
            const size_t row_bytes = size_t(width) * pixel;
            // Large enough for the widest pixel in format_info, the 16 bytes of RGBAFloat. A wider
            // format would need a bigger buffer.
            uint8_t tmp[16];
            // Left to right swaps within each row; top to bottom swaps whole rows, pixel by pixel.
            const int rows = p_left_right ? height : height / 2;
            // Only half of one axis is walked, because each step moves two pixels and walking it
            // fully would swap them back. With an odd size the middle column or row is its own
            // mirror image and stays where it is.
            const int columns = p_left_right ? width / 2 : width;
            for (int y = 0; y < rows; y++) {
                for (int x = 0; x < columns; x++) {
                    uint8_t *a = p + y * row_bytes + size_t(x) * pixel;
                    uint8_t *b = p_left_right ? p + y * row_bytes + size_t(width - 1 - x) * pixel
                                              : p + (height - 1 - y) * row_bytes + size_t(x) * pixel;
                    memcpy(tmp, a, pixel);
                    memcpy(a, b, pixel);
                    memcpy(b, tmp, pixel);
                }
            }
        }
    }
    if (had_mipmaps) {
        (void)generate_mipmaps(); // a refusal reports and leaves no mipmaps
    }
}

void Image::crop(int p_width, int p_height) {
    crop_from_point(0, 0, p_width, p_height);
}

// Cuts out a rectangle, which may also reach beyond the right and lower border: the image then
// grows and the new area is zero. Cropping 8x8 at (6, 0) to 4x8 copies two columns and leaves the
// other two at zero.
void Image::crop_from_point(int p_x, int p_y, int p_width, int p_height) {
    ERR_FAIL_COND_MSG(!_can_modify(format), "Cannot crop in compressed or custom image formats.");
    ERR_FAIL_COND_MSG(write_lock.ptr(), "Cannot modify image when it is locked.");
    ERR_FAIL_COND_MSG(p_width <= 0, "Width of image must be greater than 0.");
    ERR_FAIL_COND_MSG(p_height <= 0, "Height of image must be greater than 0.");
    // Summed in 64 bits: an origin near the integer limit must not wrap past the test.
    if (unlikely(int64_t(p_x) + p_width > MAX_WIDTH)) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_x + p_width > MAX_WIDTH\" is true.",
                         "End x position cannot be greater than " + itos(MAX_WIDTH) + ".");
        return;
    }
    if (unlikely(int64_t(p_y) + p_height > MAX_HEIGHT)) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"p_y + p_height > MAX_HEIGHT\" is true.",
                         "End y position cannot be greater than " + itos(MAX_HEIGHT) + ".");
        return;
    }
    ERR_FAIL_COND_MSG(p_x < 0 || p_y < 0, "Crop origin cannot be negative.");
    // The whole image was asked for, so the data and its mipmaps stay as they are.
    if (p_x == 0 && p_y == 0 && p_width == width && p_height == height) {
        return;
    }
    const bool had_mipmaps = mipmaps;
    Ref<Image> dst;
    dst.instance();
    dst->create(p_width, p_height, false, format);
    ERR_FAIL_COND(dst->is_empty()); // create reported
    {
        const int pixel = get_format_pixel_bytes(format);
        PoolVector<uint8_t>::Read r = data.read();
        PoolVector<uint8_t>::Write w = dst->data.write();
        ERR_FAIL_COND(!w.ptr());
        const uint8_t *src = r.ptr();
        uint8_t *out = w.ptr();
        // New pixels are zero from create; the rows that overlap this image are copied.
        const int copy_w = MAX(0, MIN(p_width, width - p_x));
        const int copy_h = MAX(0, MIN(p_height, height - p_y));
        // The source row is found with the old width and the target row with the new one. Only
        // level 0 is copied; the mipmaps are built again below when the image had them.
        for (int y = 0; y < copy_h; y++) {
            memcpy(out + int64_t(y) * p_width * pixel, src + (int64_t(p_y + y) * width + p_x) * pixel,
                   size_t(copy_w) * pixel);
        }
    }
    if (had_mipmaps) {
        (void)dst->generate_mipmaps(); // a refusal reports and leaves no mipmaps
    }
    // This image changes only here, after the new one is complete, so each refusal above leaves it
    // as it was.
    format = dst->format;
    width = dst->width;
    height = dst->height;
    mipmaps = dst->mipmaps;
    data = dst->data;
}

// Returns a new image of the rectangle's size in the same format and leaves this one unchanged. A
// size below 1 is refused and reported by create, which gives back an image without data. Parts of
// the rectangle outside this image stay zero.
Ref<Image> Image::get_rect(const Rect2 &p_area) const {
    Ref<Image> img(memnew(Image(rect_int(p_area.size.x), rect_int(p_area.size.y), mipmaps, format)));
    img->_blit_rect(*this, p_area, Point2(0, 0));
    return img;
}
// -- Resizing ----------------------------------------------------------------------------------------

namespace {

// Element access of the three kernel families: bytes, floats, halves (widened to floats).
struct ElemU8 {
    // An empty tag that names a kernel family; its storage type is T, and the conversions are in
    // the matching Elem specialization.
    typedef uint8_t T;
};
struct ElemF32 {
    typedef float T;
};
struct ElemF16 {
    typedef uint16_t T;
};

inline float widen(uint8_t p_v) {
    return float(p_v);
}
inline float widen(float p_v) {
    return p_v;
}
inline float widen_half(uint16_t p_v) {
    return _half_to_float(p_v);
}

template <class E>
struct Elem;
template <>
struct Elem<ElemU8> {
    // sample feeds the cubic kernel, which sums in double precision; fsample feeds the bilinear
    // and Lanczos kernels, which work in floats.
    static double sample(const uint8_t &p_v) { return double(p_v); }
    static float fsample(const uint8_t &p_v) { return float(p_v); }
    // Rounds to the nearest whole number and then limits it to a byte. The limit is needed because
    // cubic and Lanczos weights can be negative and overshoot at sharp edges: a sum of 260.3 is
    // stored as 255.
    static uint8_t store_rounded(float p_v) {
        const long v = lrintf(p_v);
        return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
};
template <>
struct Elem<ElemF32> {
    static double sample(const float &p_v) { return double(p_v); }
    static float fsample(const float &p_v) { return p_v; }
    // Floats are kept as computed, so overshoot below 0 or above 1 stays in the result.
    static float store_rounded(float p_v) { return p_v; }
};
template <>
struct Elem<ElemF16> {
    static double sample(const uint16_t &p_v) { return double(_half_to_float(p_v)); }
    static float fsample(const uint16_t &p_v) { return _half_to_float(p_v); }
    static uint16_t store_rounded(float p_v) { return _float_to_half(p_v); }
};

// The common shape of the kernels, so resize can pick one once and call it through a pointer.
// Sizes are in pixels; the element type and the channel count are fixed by the instance.
typedef void (*ResampleFunc)(const uint8_t *p_src, uint32_t p_src_w, uint32_t p_src_h, uint8_t *p_dst,
                             uint32_t p_dst_w, uint32_t p_dst_h);

template <class E, int CC>
void _resample_nearest(const uint8_t *p_src, uint32_t p_src_w, uint32_t p_src_h, uint8_t *p_dst, uint32_t p_dst_w,
                       uint32_t p_dst_h) {
    typedef typename E::T T;
    const T *src = reinterpret_cast<const T *>(p_src);
    T *dst = reinterpret_cast<T *>(p_dst);
    const size_t dst_row = size_t(p_dst_w) * CC;
    // The source index (i x source) / destination, stepped: the quotient and the remainder of the
    // ratio are added per index, so no division runs inside the loops.
    const uint32_t step_y = p_src_h / p_dst_h;
    const uint32_t rest_y = p_src_h % p_dst_h;
    const uint32_t step_x = p_src_w / p_dst_w;
    const uint32_t rest_x = p_src_w % p_dst_w;
    // Going from 5 to 3 rows gives a step of 1 and a rest of 2. The source rows are then 0, 1 and
    // 3, the same as 0 x 5 / 3, 1 x 5 / 3 and 2 x 5 / 3 cut down.
    uint32_t sy = 0;
    uint32_t carry_y = 0;
    // A value that no source row has, so the first row is always sampled and the copy of a
    // previous row cannot reach in front of the buffer.
    uint32_t previous_sy = UINT32_MAX;
    for (uint32_t y = 0; y < p_dst_h; y++) {
        T *out = dst + size_t(y) * dst_row;
        if (sy == previous_sy) {
            memcpy(out, out - dst_row, dst_row * sizeof(T)); // an enlarged row repeats the last one
        } else {
            const T *row = src + size_t(sy) * p_src_w * CC;
            uint32_t sx = 0;
            uint32_t carry_x = 0;
            for (uint32_t x = 0; x < p_dst_w; x++) {
                memcpy(out + size_t(x) * CC, row + size_t(sx) * CC, CC * sizeof(T));
                sx += step_x;
                carry_x += rest_x;
                // The collected remainders have reached a whole source pixel. One correction per
                // step is enough, since the rest is smaller than the destination size.
                if (carry_x >= p_dst_w) {
                    carry_x -= p_dst_w;
                    sx++;
                }
            }
        }
        previous_sy = sy;
        sy += step_y;
        carry_y += rest_y;
        if (carry_y >= p_dst_h) {
            carry_y -= p_dst_h;
            sy++;
        }
    }
}

// Source coordinate of a destination pixel centre in 256ths: the two taps and the weight of the
// second.
struct BilinearTap {
    // lo and hi are source indices, and f is the weight of hi in 256ths; lo gets the remaining 256
    // - f.
    uint32_t lo, hi, f;
};

// Enlarging 2 to 4, destination 1 has its centre at 1.5 x 2 x 256 / 4 = 192. Half a pixel, 128, is
// taken off to get from centres to indices, which gives lo 0, hi 1 and f 64: three quarters of
// pixel 0 and one quarter of pixel 1.
inline BilinearTap bilinear_tap(uint32_t p_i, uint32_t p_src, uint32_t p_dst) {
    const uint32_t p = uint32_t(((double(p_i) + 0.5) * double(p_src) * 256.0) / double(p_dst));
    BilinearTap t;
    // Left of the first centre the subtraction would wrap around in unsigned arithmetic. There lo
    // and hi are both 0, so the weight has no effect.
    t.lo = p >= 128 ? (p - 128) >> 8 : 0;
    t.hi = (p + 128) >> 8;
    // The same at the far border: hi falls back to the last pixel, which lo has already reached,
    // so the edge is repeated.
    if (t.hi >= p_src) {
        t.hi = p_src - 1;
    }
    t.f = (p + 128) & 255;
    return t;
}

template <class E, int CC>
void _resample_bilinear(const uint8_t *p_src, uint32_t p_src_w, uint32_t p_src_h, uint8_t *p_dst, uint32_t p_dst_w,
                        uint32_t p_dst_h);

template <int CC>
void bilinear_u8(const uint8_t *p_src, uint32_t p_src_w, uint32_t p_src_h, uint8_t *p_dst, uint32_t p_dst_w,
                 uint32_t p_dst_h) {
    // The column taps serve every row.
    BilinearTap stack_taps[256];
    // Up to 256 columns fit on the stack; wider targets take memory from the allocator, and only
    // that memory is given back at the end. If none is available the target keeps its former
    // content, the zeros that resize created it with.
    BilinearTap *taps = p_dst_w <= 256 ? stack_taps : memnew_arr(BilinearTap, p_dst_w);
    if (!taps) {
        return; // the allocator reported
    }
    for (uint32_t x = 0; x < p_dst_w; x++) {
        taps[x] = bilinear_tap(x, p_src_w, p_dst_w);
    }
    for (uint32_t y = 0; y < p_dst_h; y++) {
        const BilinearTap ty = bilinear_tap(y, p_src_h, p_dst_h);
        const uint8_t *r0 = p_src + size_t(ty.lo) * p_src_w * CC;
        const uint8_t *r1 = p_src + size_t(ty.hi) * p_src_w * CC;
        const int32_t fy = int32_t(ty.f);
        uint8_t *out = p_dst + size_t(y) * p_dst_w * CC;
        for (uint32_t x = 0; x < p_dst_w; x++) {
            const BilinearTap &tx = taps[x];
            const int32_t fx = int32_t(tx.f);
            const uint8_t *a = r0 + tx.lo * CC;
            const uint8_t *b = r0 + tx.hi * CC;
            const uint8_t *c = r1 + tx.lo * CC;
            const uint8_t *d = r1 + tx.hi * CC;
            for (int k = 0; k < CC; k++) {
                // Fixed-point arithmetic with 8 fraction bits: top and bottom are pixel values
                // times 256, mixed along x. With 100 and 200 and a weight of 64, top is 25600 +
                // 6400 = 32000, which is 125 after the last shift. The products stay far below the
                // limit of 32 bits.
                const int32_t top = 256 * a[k] + (int32_t(b[k]) - a[k]) * fx;
                const int32_t bottom = 256 * c[k] + (int32_t(d[k]) - c[k]) * fx;
                // The vertical mix is shifted back by 8 at once, so the sum keeps the scale of 256
                // and the final shift cuts off the fraction.
                const int32_t v = top + ((bottom - top) * fy >> 8);
                out[x * CC + k] = uint8_t(v >> 8);
            }
        }
    }
    if (taps != stack_taps) {
        memdelete_arr(taps);
    }
}

// The same taps and weights as the byte version, with the mixing done in floats. Halves are
// widened on reading and narrowed on storing.
template <class E, int CC>
void bilinear_float(const uint8_t *p_src, uint32_t p_src_w, uint32_t p_src_h, uint8_t *p_dst, uint32_t p_dst_w,
                    uint32_t p_dst_h) {
    typedef typename E::T T;
    const T *src = reinterpret_cast<const T *>(p_src);
    T *dst = reinterpret_cast<T *>(p_dst);
    for (uint32_t y = 0; y < p_dst_h; y++) {
        const BilinearTap ty = bilinear_tap(y, p_src_h, p_dst_h);
        // The factor is 1/256, which turns the weight into a fraction below 1.
        const float fy = float(ty.f) * 0.00390625f;
        const T *r0 = src + size_t(ty.lo) * p_src_w * CC;
        const T *r1 = src + size_t(ty.hi) * p_src_w * CC;
        T *out = dst + size_t(y) * p_dst_w * CC;
        for (uint32_t x = 0; x < p_dst_w; x++) {
            const BilinearTap tx = bilinear_tap(x, p_src_w, p_dst_w);
            const float fx = float(tx.f) * 0.00390625f;
            for (int k = 0; k < CC; k++) {
                const float a = Elem<E>::fsample(r0[tx.lo * CC + k]);
                const float b = Elem<E>::fsample(r0[tx.hi * CC + k]);
                const float c = Elem<E>::fsample(r1[tx.lo * CC + k]);
                const float d = Elem<E>::fsample(r1[tx.hi * CC + k]);
                const float top = a + (b - a) * fx;
                const float bottom = c + (d - c) * fx;
                out[x * CC + k] = Elem<E>::store_rounded(top + (bottom - top) * fy);
            }
        }
    }
}

template <class E, int CC>
void _resample_bilinear(const uint8_t *p_src, uint32_t p_src_w, uint32_t p_src_h, uint8_t *p_dst, uint32_t p_dst_w,
                        uint32_t p_dst_h) {
    // An ordinary if, so both branches are compiled for every element type. bilinear_float
    // therefore has to compile for bytes too, although bytes take the integer version when it
    // runs.
    if (std::is_same<E, ElemU8>::value) {
        bilinear_u8<CC>(p_src, p_src_w, p_src_h, p_dst, p_dst_w, p_dst_h);
    } else {
        bilinear_float<E, CC>(p_src, p_src_w, p_src_h, p_dst, p_dst_w, p_dst_h);
    }
}

// The Catmull-Rom curve for a distance p_t that is not negative: 1 at 0, 0 at 1 and from 2 on, and
// slightly negative in between. Halfway between two pixels the four weights are -0.0625, 0.5625,
// 0.5625 and -0.0625, which add up to 1.
double _cubic_weight(double p_t) {
    if (p_t <= 1.0) {
        return ((1.5 * p_t - 2.5) * p_t) * p_t + 1.0;
    }
    if (p_t < 2.0) {
        return ((-0.5 * p_t + 2.5) * p_t - 4.0) * p_t + 2.0;
    }
    return 0.0;
}

// Narrows the double sum to the element type. Bytes are rounded and limited because the negative
// weights can carry a sum outside 0 .. 255; floats and halves are not limited to a colour range.
template <class E>
inline typename E::T cubic_store(double p_sum);
template <>
inline uint8_t cubic_store<ElemU8>(double p_sum) {
    return Elem<ElemU8>::store_rounded(float(p_sum));
}
template <>
inline float cubic_store<ElemF32>(double p_sum) {
    return float(p_sum);
}
template <>
inline uint16_t cubic_store<ElemF16>(double p_sum) {
    return _float_to_half(float(p_sum));
}

template <class E, int CC>
void _resample_cubic(const uint8_t *p_src, uint32_t p_src_w, uint32_t p_src_h, uint8_t *p_dst, uint32_t p_dst_w,
                     uint32_t p_dst_h) {
    typedef typename E::T T;
    const T *src = reinterpret_cast<const T *>(p_src);
    T *dst = reinterpret_cast<T *>(p_dst);
    const double xs = double(p_src_w) / double(p_dst_w);
    const double ys = double(p_src_h) / double(p_dst_h);
    const int64_t max_x = int64_t(p_src_w) - 1;
    const int64_t max_y = int64_t(p_src_h) - 1;
    for (uint32_t y = 0; y < p_dst_h; y++) {
        // The base is the floor of the coordinate, so the four weights always sum to 1 (also on
        // the first row and column, where the coordinate lies between -1 and 0).
        const double sy = double(y) * ys - 0.5;
        const int64_t by = int64_t(std::floor(sy));
        const double dy = sy - double(by);
        double ky[4];
        const T *rows[4];
        // The four rows around the coordinate, from one above the base to two below. Indices
        // outside the image are held at the border, which repeats the edge pixels and keeps the
        // number of weights at four.
        for (int n = -1; n <= 2; n++) {
            ky[n + 1] = _cubic_weight(std::fabs(dy - n));
            rows[n + 1] = src + size_t(CLAMP(by + n, int64_t(0), max_y)) * p_src_w * CC;
        }
        T *out = dst + size_t(y) * p_dst_w * CC;
        for (uint32_t x = 0; x < p_dst_w; x++) {
            const double sx = double(x) * xs - 0.5;
            const int64_t bx = int64_t(std::floor(sx));
            const double dx = sx - double(bx);
            double kx[4];
            size_t cols[4];
            for (int m = -1; m <= 2; m++) {
                kx[m + 1] = _cubic_weight(std::fabs(m - dx));
                cols[m + 1] = size_t(CLAMP(bx + m, int64_t(0), max_x)) * CC;
            }
            // One sum per channel over the 4x4 neighbourhood; each sample is weighted by the
            // product of its column weight and its row weight.
            double sum[CC] = {};
            for (int n = 0; n < 4; n++) {
                for (int m = 0; m < 4; m++) {
                    const double w = kx[m] * ky[n];
                    const T *s = rows[n] + cols[m];
                    for (int k = 0; k < CC; k++) {
                        sum[k] += Elem<E>::sample(s[k]) * w;
                    }
                }
            }
            for (int k = 0; k < CC; k++) {
                out[x * CC + k] = cubic_store<E>(sum[k]);
            }
        }
    }
}

// The sinc function times a wider sinc that fades it out at a distance of 3. Both factors have the
// form sin(x) / x, whose value at 0 is 1; that case is handled apart so that 0 is not divided by
// 0.
float _lanczos_weight(float p_x) {
    if (Math::abs(p_x) >= 3.0f) {
        return 0.0f;
    }
    const float pi = 3.1415927f;
    const float s1 = pi * p_x;
    float w = s1 == 0.0f ? 1.0f : sinf(s1) / s1;
    const float s2 = (p_x / 3.0f) * pi;
    if (s2 != 0.0f) {
        w = w * (sinf(s2) / s2);
    }
    return w;
}

// One axis of a Lanczos pass: the window of every destination index, computed once.
struct LanczosAxis {
    int half_width = 3;
    float scale = 1.0f;
    float spread = 1.0f;

    // When shrinking, the window is widened by the same ratio so that each source pixel has a say,
    // which avoids aliasing. Going from 8 to 4 gives scale 2, half_width 6 and spread 2. When
    // enlarging, three pixels to each side are enough.
    LanczosAxis(uint32_t p_src, uint32_t p_dst) {
        scale = float(p_src) / float(p_dst);
        if (scale > 1.0f) {
            half_width = int(3.0f * scale);
            spread = scale;
        }
    }
    // Fills r_weights and returns the first tap; r_count gets the tap count.
    int window(uint32_t p_i, uint32_t p_src, float *r_weights, int &r_count) const {
        // The centre of the destination pixel in source coordinates. From 8 to 4, index 1 has its
        // centre at 3, so the window would run from -2 to 9 and is cut to 0 .. 7, with a count of
        // 8.
        const float centre = (float(p_i) + 0.5f) * scale;
        const int ic = int(centre);
        const int first = MAX(0, ic - half_width + 1);
        const int last = MIN(int(p_src) - 1, ic + half_width);
        r_count = MAX(0, last - first + 1);
        for (int t = first; t <= last; t++) {
            // Distances are measured between pixel centres and divided by spread, which fits the
            // stretched window back onto the curve's range of 3.
            r_weights[t - first] = _lanczos_weight((float(t) + 0.5f - centre) / spread);
        }
        return first;
    }
};

template <class E, int CC>
void _resample_lanczos(const uint8_t *p_src, uint32_t p_src_w, uint32_t p_src_h, uint8_t *p_dst, uint32_t p_dst_w,
                       uint32_t p_dst_h) {
    typedef typename E::T T;
    const T *src = reinterpret_cast<const T *>(p_src);
    T *dst = reinterpret_cast<T *>(p_dst);
    const LanczosAxis ax(p_src_w, p_dst_w);
    const LanczosAxis ay(p_src_h, p_dst_h);
    // Holds the image between the passes: already at the target width, still at the source height.
    // Filtering the axes one after the other needs far fewer samples per pixel than a full
    // two-dimensional window.
    float *buffer = memnew_arr(float, size_t(p_src_h) * p_dst_w * CC);
    // A window has at most 2 x half_width taps, so this leaves room for one more.
    float *wx = memnew_arr(float, size_t(2 * ax.half_width + 1));
    float *wy = memnew_arr(float, size_t(2 * ay.half_width + 1));
    // All three are needed. If one is missing no pass is run, the destination keeps its content,
    // and whatever was allocated is still released below.
    if (buffer && wx && wy) {
        // Pass 1: every source row, horizontally, into the buffer.
        for (uint32_t x = 0; x < p_dst_w; x++) {
            int count = 0;
            const int first = ax.window(x, p_src_w, wx, count);
            for (uint32_t y = 0; y < p_src_h; y++) {
                const T *row = src + size_t(y) * p_src_w * CC;
                float *out = buffer + (size_t(y) * p_dst_w + x) * CC;
                for (int k = 0; k < CC; k++) {
                    float sum = 0.0f;
                    float wsum = 0.0f;
                    for (int t = 0; t < count; t++) {
                        sum += Elem<E>::fsample(row[size_t(first + t) * CC + k]) * wx[t];
                        wsum += wx[t];
                    }
                    // Divided by the sum of the weights actually used, since a window cut at the
                    // border has lost some of them and even a full one does not add up to exactly
                    // 1. Without this, flat areas would change in brightness.
                    out[k] = sum / wsum;
                }
            }
        }
        // Pass 2: every buffer column, vertically, into the destination.
        for (uint32_t y = 0; y < p_dst_h; y++) {
            int count = 0;
            const int first = ay.window(y, p_src_h, wy, count);
            T *out = dst + size_t(y) * p_dst_w * CC;
            for (uint32_t x = 0; x < p_dst_w; x++) {
                for (int k = 0; k < CC; k++) {
                    float sum = 0.0f;
                    float wsum = 0.0f;
                    for (int t = 0; t < count; t++) {
                        sum += buffer[(size_t(first + t) * p_dst_w + x) * CC + k] * wy[t];
                        wsum += wy[t];
                    }
                    // Only now is the value narrowed to the element type. The buffer keeps
                    // overshoot and fractions from the first pass, so rounding happens once.
                    out[x * CC + k] = Elem<E>::store_rounded(sum / wsum);
                }
            }
        }
    }
    if (buffer) {
        memdelete_arr(buffer);
    }
    if (wx) {
        memdelete_arr(wx);
    }
    if (wy) {
        memdelete_arr(wy);
    }
}

// The kernels that exist. Trilinear is missing because resize builds it from one or two bilinear
// runs.
enum ResampleFilter {
    FILTER_NEAREST,
    FILTER_BILINEAR,
    FILTER_CUBIC,
    FILTER_LANCZOS,
};

// The templates need a channel count known at compile time, so the three functions from here on
// translate filter, channel count and format into one of the ready-made instances.
template <class E, int CC>
ResampleFunc resample_instance(ResampleFilter p_filter) {
    switch (p_filter) {
        case FILTER_NEAREST:
            return &_resample_nearest<E, CC>;
        case FILTER_BILINEAR:
            return &_resample_bilinear<E, CC>;
        case FILTER_CUBIC:
            return &_resample_cubic<E, CC>;
        case FILTER_LANCZOS:
            return &_resample_lanczos<E, CC>;
    }
    return nullptr;
}

template <class E>
ResampleFunc resample_by_channels(ResampleFilter p_filter, int p_channels) {
    switch (p_channels) {
        case 1:
            return resample_instance<E, 1>(p_filter);
        case 2:
            return resample_instance<E, 2>(p_filter);
        case 3:
            return resample_instance<E, 3>(p_filter);
        case 4:
            return resample_instance<E, 4>(p_filter);
    }
    return nullptr;
}

// The kernel instance of a format: null for the packed formats, which are not resampled.
ResampleFunc resample_func(ResampleFilter p_filter, Image::Format p_format) {
    // For bytes the pixel size is the channel count; for floats and halves it is divided by the
    // size of one channel. RGBHalf has 6 bytes and so 3 channels. The ranges rely on each family
    // being contiguous in the enumeration.
    const int pixel = Image::get_format_pixel_bytes(p_format);
    if (p_format >= Image::FORMAT_L8 && p_format <= Image::FORMAT_RGBA8) {
        return resample_by_channels<ElemU8>(p_filter, pixel);
    }
    if (p_format >= Image::FORMAT_RF && p_format <= Image::FORMAT_RGBAF) {
        return resample_by_channels<ElemF32>(p_filter, pixel / 4);
    }
    if (p_format >= Image::FORMAT_RH && p_format <= Image::FORMAT_RGBAH) {
        return resample_by_channels<ElemF16>(p_filter, pixel / 2);
    }
    return nullptr;
}

// second = second × (1 − a) + first × a with a = p_alpha / 256. Bytes in integers; the float and
// half formats blend their values (a blend of their bytes would mix exponent and mantissa bits).
void blend_levels(const uint8_t *p_first, uint8_t *p_second, int64_t p_bytes, uint32_t p_alpha,
                  Image::Format p_format) {
    if (p_format >= Image::FORMAT_RF && p_format <= Image::FORMAT_RGBAF) {
        // The weight is scaled so that an alpha of 256 gives exactly the first image and 0 exactly
        // the second. The byte loop below follows the same scale.
        const float a = float(p_alpha) / 256.0f;
        for (int64_t i = 0; i + 4 <= p_bytes; i += 4) {
            float f, s;
            memcpy(&f, p_first + i, 4);
            memcpy(&s, p_second + i, 4);
            s = s * (1.0f - a) + f * a;
            memcpy(p_second + i, &s, 4);
        }
        return;
    }
    if (p_format >= Image::FORMAT_RH && p_format <= Image::FORMAT_RGBAH) {
        const float a = float(p_alpha) / 256.0f;
        for (int64_t i = 0; i + 2 <= p_bytes; i += 2) {
            uint16_t f, s;
            memcpy(&f, p_first + i, 2);
            memcpy(&s, p_second + i, 2);
            // The mix is done on widened values and narrowed once, under the truncating rule of
            // _float_to_half.
            s = _float_to_half(_half_to_float(s) * (1.0f - a) + _half_to_float(f) * a);
            memcpy(p_second + i, &s, 2);
        }
        return;
    }
    for (int64_t i = 0; i < p_bytes; i++) {
        // With alpha 64, a first value of 100 and a second of 200, the sum is 200 x 192 + 100 x 64
        // = 44800, which is 175 after the shift. The two weights add up to 256, so the result
        // cannot exceed a byte.
        p_second[i] = uint8_t((uint32_t(p_second[i]) * (256 - p_alpha) + uint32_t(p_first[i]) * p_alpha) >> 8);
    }
}

} // namespace

// Resamples level 0, or for trilinear the nearest mipmap levels, into a new image and then takes
// over its fields. Mipmaps are not resized but built again from the result. The call has no effect
// when the size is already right.
void Image::resize(int p_width, int p_height, Interpolation p_interpolation) {
    ERR_FAIL_COND_MSG(data.size() == 0,
                      "Cannot resize image before creating it, use create() or create_from_data() first.");
    ERR_FAIL_COND_MSG(!_can_modify(format), "Cannot resize in compressed or custom image formats.");
    ERR_FAIL_COND_MSG(write_lock.ptr(), "Cannot resize image when it is locked.");
    ERR_FAIL_COND_MSG(p_width <= 0, "Image width must be greater than 0.");
    ERR_FAIL_COND_MSG(p_height <= 0, "Image height must be greater than 0.");
    ERR_FAIL_COND_MSG(p_width > MAX_WIDTH, "Image width cannot be greater than " + itos(MAX_WIDTH) + ".");
    ERR_FAIL_COND_MSG(p_height > MAX_HEIGHT, "Image height cannot be greater than " + itos(MAX_HEIGHT) + ".");

    if (p_width == width && p_height == height) {
        return;
    }
    Ref<Image> dst;
    dst.instance();
    dst->create(p_width, p_height, false, format);
    ERR_FAIL_COND_MSG(dst->is_empty(), "Could not allocate the resized Image.");

    // Trilinear: bilinear from the level (or the two levels) whose size is nearest the result.
    bool blend = false;
    int level_a = 0;
    int level_b = 0;
    uint32_t blend_alpha = 256;
    // The interpolation can be any number given by a script, so it is compared and switched on as
    // a plain integer; an unknown value ends in the default case.
    if (uint32_t(p_interpolation) == INTERPOLATE_TRILINEAR) {
        const float avg = ((float)p_width / (float)width + (float)p_height / (float)height) * 0.5f;
        if (avg < 1.0f) {
            // How many halvings lie between the image and the result, from the mean of both
            // ratios. Shrinking 256x256 to 100x100 gives about 1.36, so levels 1 and 2 are mixed,
            // with a weight of 164 of 256 for level 1.
            const float level = logf(1.0f / avg) / 0.6931472f;
            const int count = get_mipmap_count();
            // An image without mipmaps has a count of 0, so both levels become 0 and trilinear
            // turns into a plain bilinear resize. The same limit applies when the result is
            // smaller than the last level.
            level_a = CLAMP((int)std::floor(level), 0, count);
            level_b = CLAMP((int)std::ceil(level), 0, count);
            const float weight_a = 1.0f - (level - float(level_a));
            blend_alpha = uint32_t(uint16_t(int(weight_a * 256.0f)));
            if (blend_alpha > 256) {
                blend_alpha = 256;
            }
            blend = level_a != level_b;
        }
    }
    Ref<Image> second;
    if (blend) {
        second.instance();
        second->create(p_width, p_height, false, format);
        ERR_FAIL_COND_MSG(second->is_empty(), "Could not allocate the resized Image.");
    }

    ResampleFunc kernel = nullptr;
    switch (uint32_t(p_interpolation)) {
        case INTERPOLATE_NEAREST:
            kernel = resample_func(FILTER_NEAREST, format);
            break;
        case INTERPOLATE_BILINEAR:
        case INTERPOLATE_TRILINEAR:
            kernel = resample_func(FILTER_BILINEAR, format);
            break;
        case INTERPOLATE_CUBIC:
            kernel = resample_func(FILTER_CUBIC, format);
            break;
        case INTERPOLATE_LANCZOS:
            kernel = resample_func(FILTER_LANCZOS, format);
            break;
        default:
            break;
    }
    // Read before the fields are replaced, since the new image is created without mipmaps.
    const bool had_mipmaps = mipmaps;
    if (kernel) {
        PoolVector<uint8_t>::Read r = data.read();
        PoolVector<uint8_t>::Write w = dst->data.write();
        ERR_FAIL_COND(!r.ptr() || !w.ptr());
        // A level measures the offset rule's size: each halving floored at 1.
        const int wa = MAX(width >> level_a, 1);
        const int ha = MAX(height >> level_a, 1);
        // The kernel sees the chosen level as an image of its own: its bytes start at the offset
        // and its size is the halved one.
        kernel(r.ptr() + get_mipmap_offset(level_a), wa, ha, w.ptr(), p_width, p_height);
        if (blend) {
            PoolVector<uint8_t>::Write w2 = second->data.write();
            ERR_FAIL_COND(!w2.ptr());
            const int wb = MAX(width >> level_b, 1);
            const int hb = MAX(height >> level_b, 1);
            // Both levels are brought to the final size first, so they can then be mixed value by
            // value without further coordinates.
            kernel(r.ptr() + get_mipmap_offset(level_b), wb, hb, w2.ptr(), p_width, p_height);
            blend_levels(w.ptr(), w2.ptr(), dst->data.size(), blend_alpha, format);
        }
    }
    // blend_levels writes its result into the second image, so that is the one to keep.
    if (blend) {
        dst = second;
    }
    if (had_mipmaps) {
        (void)dst->generate_mipmaps(); // a refusal reports and leaves no mipmaps
    }
    // The accesses to the old array ended with the block above, so it can be replaced now.
    format = dst->format;
    width = dst->width;
    height = dst->height;
    mipmaps = dst->mipmaps;
    data = dst->data;
}

// Rounds both sides up to a power of two: 100x60 becomes 128x64, or 128x128 when p_square is set,
// where the larger side decides. An image that already fits returns without a resize, so its
// pixels are not resampled.
void Image::resize_to_po2(bool p_square, Interpolation p_interpolation) {
    ERR_FAIL_COND_MSG(!_can_modify(format), "Cannot resize in compressed or custom image formats.");
    int w = int(next_power_of_2(uint32_t(width)));
    int h = int(next_power_of_2(uint32_t(height)));
    if (p_square) {
        w = h = MAX(w, h);
    }
    if (w == width && h == height) {
        return;
    }
    resize(w, h, p_interpolation);
}

bool Image::is_size_power_of_two() const {
    // Works because a power of two is its own next power of two, while any other positive size is
    // raised to a larger one.
    return uint32_t(width) == next_power_of_2(uint32_t(width)) && uint32_t(height) == next_power_of_2(uint32_t(height));
}

// -- Alpha edges and normal maps ---------------------------------------------------------------------

void Image::fix_alpha_edges() {
    ERR_FAIL_COND(!_can_modify(format));
    ERR_FAIL_COND_MSG(write_lock.ptr(), "Cannot modify image when it is locked.");
    if (data.size() == 0 || format != FORMAT_RGBA8) {
        return;
    }
    // Alpha below the threshold counts as transparent. The radius is the reach of the search in
    // pixels, so up to 9x9 neighbours are looked at for each transparent pixel, and the cost grows
    // with the square of it.
    constexpr int alpha_threshold = 20;
    constexpr int radius = 4;
    // The source is the array as it was: a second reference, read while the write access makes
    // this image's copy private.
    const PoolVector<uint8_t> before = data;
    PoolVector<uint8_t>::Read r = before.read();
    PoolVector<uint8_t>::Write w = data.write();
    ERR_FAIL_COND(!r.ptr() || !w.ptr());
    const uint8_t *src = r.ptr();
    uint8_t *dst = w.ptr();
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const size_t at = (size_t(y) * width + x) * 4;
            if (src[at + 3] >= alpha_threshold) {
                continue;
            }
            // The largest int stands for nothing found yet; any real distance is smaller.
            int best = INT32_MAX;
            size_t best_at = 0;
            for (int ky = MAX(y - radius, 0); ky <= MIN(y + radius, height - 1); ky++) {
                for (int kx = MAX(x - radius, 0); kx <= MIN(x + radius, width - 1); kx++) {
                    // The squared distance is enough for comparing and needs no root. Because the
                    // test is strictly smaller, the first of several equally near pixels wins,
                    // counted row by row from the top left.
                    const int d = (x - kx) * (x - kx) + (y - ky) * (y - ky);
                    const size_t k = (size_t(ky) * width + kx) * 4;
                    if (d < best && src[k + 3] >= alpha_threshold) {
                        best = d;
                        best_at = k;
                    }
                }
            }
            // Only the colour is replaced; alpha stays, so the pixel is as transparent as before.
            // What changes is the colour that texture filtering mixes in at the edge. With no
            // opaque pixel in reach the old colour is left.
            if (best != INT32_MAX) {
                dst[at] = src[best_at];
                dst[at + 1] = src[best_at + 1];
                dst[at + 2] = src[best_at + 2];
            }
        }
    }
}

namespace {

// One component of a unit normal as a byte. A NaN (from a height that is not finite) encodes as
// the flat middle value.
uint8_t normal_byte(float p_value) {
    // Only NaN differs from itself; converting it to an integer would be undefined.
    if (p_value != p_value) {
        return 127;
    }
    // Maps -1 .. 1 onto 0 .. 255 and cuts off the fraction: 0 gives 127, 1 gives 255, and 0.7071
    // gives 217.
    const double v = double(p_value) * 127.5 + 127.5;
    return uint8_t(CLAMP(int(v), 0, 255));
}

} // namespace

// Reads the image as heights and stores the slope at each pixel as a normal in RGBA8. The result
// has no mipmaps, even if the image had some. A larger p_bump_scale makes the slopes steeper.
void Image::bumpmap_to_normalmap(float p_bump_scale) {
    ERR_FAIL_COND(!_can_modify(format));
    ERR_FAIL_COND_MSG(write_lock.ptr(), "Cannot modify image when it is locked.");
    // After this, each pixel is a single float; for a colour image that is its red channel. Only
    // level 0 is read below.
    convert(FORMAT_RF);

    PoolVector<uint8_t> result;
    PoolVector<uint8_t>::Read rp = data.read();
    ERR_FAIL_COND(!rp.ptr());
    ERR_FAIL_COND_MSG(result.resize((int)(int64_t(width) * height * 4)) != OK, "Could not allocate the normal map.");
    {
        PoolVector<uint8_t>::Write w = result.write();
        ERR_FAIL_COND(!w.ptr());
        const float *heights = reinterpret_cast<const float *>(rp.ptr());
        uint8_t *out = w.ptr();
        for (int y = 0; y < height; y++) {
            // The neighbours wrap around at the right and lower border, so a height map that tiles
            // gives a normal map that tiles as well. In a one-pixel row or column the neighbour is
            // the pixel itself and the slope is 0.
            const int below = (y + 1) % height;
            for (int x = 0; x < width; x++) {
                const int right = (x + 1) % width;
                float h, hr, hb;
                memcpy(&h, heights + size_t(y) * width + x, 4);
                memcpy(&hr, heights + size_t(y) * width + right, 4);
                memcpy(&hb, heights + size_t(below) * width + x, 4);
                // The differences to the right and lower neighbour are the slopes; z is 1 before
                // the vector is scaled to length 1. A height of 1 beside 0 on the right and 1
                // below gives (1, 0, 1) and is stored as (217, 127, 217).
                const float nx = (h - hr) * p_bump_scale;
                const float ny = (hb - h) * p_bump_scale;
                const float l = sqrtf((nx * nx + ny * ny) + 1.0f);
                uint8_t *p = out + (size_t(y) * width + x) * 4;
                p[0] = normal_byte(nx / l);
                p[1] = normal_byte(ny / l);
                p[2] = normal_byte(1.0f / l);
                p[3] = 255;
            }
        }
    }
    // Ends the read access to the old array before data is replaced. Format, data and flag then
    // change together, so they keep describing the same bytes; width and height stay the same.
    rp = PoolVector<uint8_t>::Read();
    format = FORMAT_RGBA8;
    data = result;
    mipmaps = false;
}
