#ifndef VEXEL_IMAGE_H
#define VEXEL_IMAGE_H

// Image: the in-memory raster. One pooled byte array holds the top level and, when `mipmaps` is
// set, every smaller level after it down to 1x1, with no gap or header. The array is shared on copy
// (get_data, copy_from, duplicate) and copied by the first writer.
//
// Sections of image.cpp: format table and sizes; creation, copying, locking and the stored form;
// pixel codec; mipmaps and halving; conversion and colour operations; codec hooks; bindings.
//
// `lock` is write access to the pixel array, not a thread lock: pixel access reads and writes
// through it, and the operations that replace or resize the array refuse while it is held. One
// image is changed by one caller at a time.

#include "core/io/resource.h"
#include "core/math/color.h"
#include "core/math/rect2.h"
#include "core/templates/pool_vector.h"
#include "core/variant/dictionary.h"

class Image;

typedef Ref<Image> (*ImageMemLoadFunc)(const uint8_t *p_png, int p_size);
typedef Error (*SavePNGFunc)(const String &p_path, const Ref<Image> &p_img);
typedef PoolVector<uint8_t> (*SavePNGBufferFunc)(const Ref<Image> &p_img);

class Image : public Resource {
    VXCLASS(Image, Resource);

public:
    enum {
        MAX_WIDTH = 16384,
        MAX_HEIGHT = 16384,
    };

    enum Format : int32_t {
        FORMAT_L8,
        FORMAT_LA8,
        FORMAT_R8,
        FORMAT_RG8,
        FORMAT_RGB8,
        FORMAT_RGBA8,
        FORMAT_RGBA4444,
        FORMAT_RGBA5551,
        FORMAT_RF,
        FORMAT_RGF,
        FORMAT_RGBF,
        FORMAT_RGBAF,
        FORMAT_RH,
        FORMAT_RGH,
        FORMAT_RGBH,
        FORMAT_RGBAH,
        FORMAT_RGBE9995,
        FORMAT_DXT1,
        FORMAT_DXT3,
        FORMAT_DXT5,
        FORMAT_RGTC_R,
        FORMAT_RGTC_RG,
        FORMAT_BPTC_RGBA,
        FORMAT_BPTC_RGBF,
        FORMAT_BPTC_RGBFU,
        FORMAT_PVRTC2,
        FORMAT_PVRTC2A,
        FORMAT_PVRTC4,
        FORMAT_PVRTC4A,
        FORMAT_ETC,
        FORMAT_ETC2_R11,
        FORMAT_ETC2_R11S,
        FORMAT_ETC2_RG11,
        FORMAT_ETC2_RG11S,
        FORMAT_ETC2_RGB8,
        FORMAT_ETC2_RGBA8,
        FORMAT_ETC2_RGB8A1,
        FORMAT_MAX
    };

    enum Interpolation : int {
        INTERPOLATE_NEAREST,
        INTERPOLATE_BILINEAR,
        INTERPOLATE_CUBIC,
        INTERPOLATE_TRILINEAR,
        INTERPOLATE_LANCZOS,
    };

    enum AlphaMode : int {
        ALPHA_NONE,
        ALPHA_BIT,
        ALPHA_BLEND,
    };

    enum CompressMode : int {
        COMPRESS_S3TC,
        COMPRESS_PVRTC2,
        COMPRESS_PVRTC4,
        COMPRESS_ETC,
        COMPRESS_ETC2,
        COMPRESS_BPTC,
        COMPRESS_MAX,
    };

    enum CompressSource : int {
        COMPRESS_SOURCE_GENERIC,
        COMPRESS_SOURCE_SRGB,
        COMPRESS_SOURCE_NORMAL,
        COMPRESS_SOURCE_LAYERED,
        COMPRESS_SOURCE_MAX,
    };

    // Codec slots: empty at start, filled once by start-up's driver and module registration, read
    // without a lock afterwards. An empty slot is never fatal: each operation answers it its own way.
    static ImageMemLoadFunc _png_mem_loader_func;
    static ImageMemLoadFunc _jpg_mem_loader_func;
    static ImageMemLoadFunc _webp_mem_loader_func;
    static ImageMemLoadFunc _tga_mem_loader_func;
    static ImageMemLoadFunc _bmp_mem_loader_func;
    static SavePNGFunc _save_png_func;
    static SavePNGBufferFunc _save_png_buffer_func;
    static void (*_image_compress_bc_func)(Image *, float, CompressSource p_source);
    static void (*_image_compress_pvrtc2_func)(Image *);
    static void (*_image_compress_pvrtc4_func)(Image *);
    static void (*_image_compress_etc1_func)(Image *, float);
    static void (*_image_compress_etc2_func)(Image *, float, CompressSource p_source);
    static void (*_image_compress_bptc_func)(Image *, float, CompressSource p_source);
    static void (*_image_decompress_bc_func)(Image *);
    static void (*_image_decompress_pvrtc_func)(Image *);
    // The unpackers of the stored PNG and WebP encodings (texture and binary resource readers).
    static Ref<Image> (*_lossless_unpack_func)(const PoolVector<uint8_t> &p_data);
    static Ref<Image> (*_lossy_unpack_func)(const PoolVector<uint8_t> &p_data);

private:
    PoolVector<uint8_t>::Write write_lock; // holds a pointer only while locked
    Format format = FORMAT_L8;
    PoolVector<uint8_t> data; // level 0, then each mipmap level
    int width = 0;
    int height = 0;
    bool mipmaps = false; // data holds the whole chain after level 0

    void _blit_rect(const Image &r_src, const Rect2 &p_src_rect, const Point2 &p_dest);
    void _mirror(bool p_left_right);
    static bool _can_modify(Format p_format) { return p_format <= FORMAT_RGBE9995 && p_format >= 0; }
    void _set_pixel_at(uint8_t *p_data, uint32_t p_pixel, const Color &p_color);
    Color _get_pixel_at(const uint8_t *p_data, uint32_t p_pixel) const;
    Error _load_from_buffer(const PoolVector<uint8_t> &p_array, ImageMemLoadFunc p_loader);

protected:
    static void _bind_methods();

public:
    // Byte count of levels 0 to p_levels (-1: down to 1x1); r_mipmaps gets the number of halvings.
    // Counted in 64 bits: the wide formats at the largest sizes pass 2^31 bytes, which a pool array
    // cannot hold and creation refuses.
    static int64_t _get_dst_image_size(int p_width, int p_height, Format p_format, int &r_mipmaps,
                                       int p_levels = -1);
    static String get_format_name(Format p_format);
    static int get_format_pixel_bytes(Format p_format);
    static int get_format_shift(Format p_format);
    // The same right shift under the name the block-compressor glue uses: 0, 1 or 2.
    static int get_format_size_shift(Format p_format) { return get_format_shift(p_format); }
    static int get_format_block(Format p_format);
    static void get_format_min_size(Format p_format, int &r_w, int &r_h);

    int get_width() const { return width; }
    int get_height() const { return height; }
    Vector2 get_size() const { return Vector2(width, height); }
    bool has_mipmaps() const { return mipmaps; }
    Format get_format() const { return format; }
    bool is_empty() const { return data.size() == 0; }
    bool empty() const { return data.size() == 0; }
    bool is_compressed() const { return format > FORMAT_RGBE9995; }
    bool is_locked() const { return write_lock.ptr() != nullptr; }
    int get_mipmap_count() const;
    // Byte offset of level p_mipmap; -1 after an index error.
    int get_mipmap_offset(int p_mipmap) const;
    // Offset and byte count of level p_mipmap, refused (ERR_INVALID_PARAMETER) when that range does
    // not lie inside the data: the small PVRTC levels are addressed past the chain's size.
    Error get_mipmap_offset_and_size(int p_mipmap, int &r_offset, int &r_size) const;
    // Where level p_mipmap lies by the offset rule, and its size, for any level: past the end of the
    // chain the smallest level repeats. No check against the data (a layout, not an access).
    void get_mipmap_layout(int p_mipmap, int &r_offset, int &r_size, int &r_width, int &r_height) const;

    // Creation: every check reports and leaves the image as it was.
    void create(int p_width, int p_height, bool p_use_mipmaps, Format p_format);
    // Takes p_data over (shared, not copied); it must hold exactly the size rule's byte count.
    void create(int p_width, int p_height, bool p_use_mipmaps, Format p_format, const PoolVector<uint8_t> &p_data);
    void _create_empty(int p_width, int p_height, bool p_use_mipmaps, Format p_format) {
        create(p_width, p_height, p_use_mipmaps, p_format);
    }
    void _create_from_data(int p_width, int p_height, bool p_use_mipmaps, Format p_format,
                           const PoolVector<uint8_t> &p_data) {
        create(p_width, p_height, p_use_mipmaps, p_format, p_data);
    }
    // Becomes a copy of p_image (shared data). Refused while this image is locked.
    void copy_internals_from(const Ref<Image> &p_image);
    Ref<Resource> duplicate(bool p_subresources = false) const override;

    void lock();
    void unlock();
    PoolVector<uint8_t> get_data() const { return data; }
    Dictionary _get_data() const;
    void _set_data(const Dictionary &p_data);

    // Single pixels of level 0. The image must be locked and the point inside it: otherwise the
    // call reports and reads the default colour (0, 0, 0, 1) / writes nothing.
    Color get_pixel(int p_x, int p_y) const;
    Color get_pixelv(const Point2 &p_point) const;
    void set_pixel(int p_x, int p_y, const Color &p_color);
    void set_pixelv(const Point2 &p_point, const Color &p_color);

    Error generate_mipmaps(bool p_renormalize = false);
    void clear_mipmaps();
    void shrink_x2();
    // Doubles an uncompressed image with the hq2x pixel-art magnifier (through RGBA8, back to its
    // own format; mipmaps rebuilt). Refused when the result would pass MAX_WIDTH or MAX_HEIGHT.
    void expand_x2_hq2x();

    void convert(Format p_new_format);
    void premultiply_alpha();
    void srgb_to_linear();
    void normalmap_to_xy();
    Ref<Image> rgbe_to_srgb();
    AlphaMode detect_alpha() const;
    bool is_invisible() const;
    Rect2 get_used_rect();
    // Copies the source's pixels of p_src_rect (truncated, clipped to both images) to p_dest; both
    // images have one modifiable format. Level 0 only.
    void blit_rect(const Ref<Image> &p_src, const Rect2 &p_src_rect, const Point2 &p_dest);
    // A new image of this format holding the area's pixels (empty after an error).
    Ref<Image> get_rect(const Rect2 &p_area) const;
    // As blit_rect, only where the mask (same size as the source, any format) has a non-zero alpha.
    void blit_rect_mask(const Ref<Image> &p_src, const Ref<Image> &p_mask, const Rect2 &p_src_rect,
                        const Point2 &p_dest);
    // Composites the source rectangle over this image by its alpha (slow path, through Color).
    void blend_rect(const Ref<Image> &p_src, const Rect2 &p_src_rect, const Point2 &p_dest);
    void blend_rect_mask(const Ref<Image> &p_src, const Ref<Image> &p_mask, const Rect2 &p_src_rect,
                         const Point2 &p_dest);
    // Top level only. These four lock the images they need and unlock only what they locked.
    void fill(const Color &p_color);
    void fill_rect(const Rect2 &p_rect, const Color &p_color);
    // Mirror the top level; mipmaps are rebuilt from it.
    void flip_x();
    void flip_y();
    // New size keeping the top-left corner; new pixels are zero. Refused while locked.
    void crop(int p_width, int p_height);
    void crop_from_point(int p_x, int p_y, int p_width, int p_height);

    // Resampled in place; mipmaps are rebuilt when the image had them.
    void resize(int p_width, int p_height, Interpolation p_interpolation = INTERPOLATE_BILINEAR);
    void resize_to_po2(bool p_square = false, Interpolation p_interpolation = INTERPOLATE_BILINEAR);
    // A zero side counts as a power of two.
    bool is_size_power_of_two() const;
    // RGBA8 only: pixels with alpha below 20 take the colour of the nearest visible pixel within
    // 4 pixels (their alpha kept).
    void fix_alpha_edges();
    // A height map (red, as RF) to an RGBA8 normal map without mipmaps; neighbours wrap around.
    void bumpmap_to_normalmap(float p_bump_scale = 1.0f);

    // OK only when the hook produced a compressed image.
    Error compress(CompressMode p_mode, CompressSource p_source, float p_lossy_quality);
    Error _compress_bind(CompressMode p_mode, CompressSource p_source, float p_lossy_quality) {
        return compress(p_mode, p_source, p_lossy_quality);
    }
    Error decompress();
    // Fills the image from an image file through the registered format loaders (ImageLoader).
    Error load(const String &p_path);
    Error save_png(const String &p_path) const;
    PoolVector<uint8_t> save_png_to_buffer() const;
    Error save_exr(const String &p_path, bool p_grayscale = false) const;
    Error load_png_from_buffer(const PoolVector<uint8_t> &p_array);
    Error load_jpg_from_buffer(const PoolVector<uint8_t> &p_array);
    Error load_webp_from_buffer(const PoolVector<uint8_t> &p_array);
    Error load_tga_from_buffer(const PoolVector<uint8_t> &p_array);
    Error load_bmp_from_buffer(const PoolVector<uint8_t> &p_array);

    Image() {}
    Image(int p_width, int p_height, bool p_use_mipmaps, Format p_format);
    Image(int p_width, int p_height, bool p_use_mipmaps, Format p_format, const PoolVector<uint8_t> &p_data);
    // From PNG or JPEG bytes in memory, through the decoder slots; empty when none decodes them.
    Image(const uint8_t *p_mem_png_jpg, int p_len);
    ~Image() override;
};

VARIANT_ENUM_CAST(Image::Format)
VARIANT_ENUM_CAST(Image::Interpolation)
VARIANT_ENUM_CAST(Image::AlphaMode)
VARIANT_ENUM_CAST(Image::CompressMode)
VARIANT_ENUM_CAST(Image::CompressSource)

#endif // VEXEL_IMAGE_H
