#ifndef VEXEL_IMAGE_LOADER_TGA_H
#define VEXEL_IMAGE_LOADER_TGA_H

// Truevision TGA files, uncompressed or run-length encoded: colour-mapped (8-bit indices into a
// 24-bit map), greyscale (8 bits) or true-colour (24 or 32 bits), in either origin, always into an
// RGBA8 image. Constructing the loader installs Image's TGA buffer hook.

#include "core/io/image_loader.h"

class ImageLoaderTGA : public ImageFormatLoader {
public:
    enum tga_type_e : int {
        TGA_TYPE_NO_DATA = 0,
        TGA_TYPE_INDEXED = 1,
        TGA_TYPE_RGB = 2,
        TGA_TYPE_BW = 3,
        TGA_TYPE_RLE_INDEXED = 9,
        TGA_TYPE_RLE_RGB = 10,
        TGA_TYPE_RLE_BW = 11,
    };

    enum tga_origin_e : uint8_t {
        TGA_ORIGIN_LEFT = 0x00,
        TGA_ORIGIN_BOTTOM = 0x00,
        TGA_ORIGIN_RIGHT = 0x10,
        TGA_ORIGIN_TOP = 0x20,
    };

    struct tga_header_s {
        uint8_t id_length = 0;
        uint8_t color_map_type = 0;
        tga_type_e image_type = TGA_TYPE_NO_DATA;
        uint16_t first_color_entry = 0;
        uint16_t color_map_length = 0;
        uint8_t color_map_depth = 0;
        uint16_t x_origin = 0;
        uint16_t y_origin = 0;
        uint16_t image_width = 0;
        uint16_t image_height = 0;
        uint8_t pixel_depth = 0;
        uint8_t image_descriptor = 0;
    };

    // Unpacks run-length packets of p_pixel_size-byte pixels until p_output_size bytes are out.
    static Error decode_tga_rle(const uint8_t *p_compressed_buffer, size_t p_pixel_size, uint8_t *p_uncompressed_buffer,
                                size_t p_output_size, size_t p_input_size);
    // p_palette holds p_palette_size bytes (3 per entry).
    static Error convert_tga_to_image(Ref<Image> p_image, const uint8_t *p_buffer, const tga_header_s &p_header,
                                      const uint8_t *p_palette, size_t p_palette_size, bool p_is_monochrome,
                                      size_t p_input_size);

    Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;

    ImageLoaderTGA();
};

#endif // VEXEL_IMAGE_LOADER_TGA_H
