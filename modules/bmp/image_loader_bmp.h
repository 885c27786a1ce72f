#ifndef VEXEL_IMAGE_LOADER_BMP_H
#define VEXEL_IMAGE_LOADER_BMP_H

// Uncompressed Windows bitmaps of 1, 4, 8, 24 and 32 bits per pixel into RGBA8 images without
// mipmaps. Rows are stored bottom up; 32-bit pixels are always blue, green, red, alpha (bit-field
// masks are not read). Constructing the loader installs Image's BMP buffer hook.

#include "core/io/image_loader.h"

class ImageLoaderBMP : public ImageFormatLoader {
public:
    enum : uint32_t {
        BITMAP_SIGNATURE = 0x4D42, // "BM"
        BITMAP_FILE_HEADER_SIZE = 14,
        BITMAP_INFO_HEADER_MIN_SIZE = 40,
    };

    struct bmp_header {
        struct {
            uint16_t bmp_signature = 0;
            uint32_t bmp_file_size = 0;
            uint32_t bmp_file_padding = 0;
            uint32_t bmp_file_offset = 0;
        } bmp_file_header;
        struct bmp_info_header {
            uint32_t bmp_header_size = 0;
            uint32_t bmp_width = 0;
            uint32_t bmp_height = 0;
            uint16_t bmp_planes = 0;
            uint16_t bmp_bit_count = 0;
            uint32_t bmp_compression = 0;
            uint32_t bmp_size_image = 0;
            uint32_t bmp_pixels_per_meter_x = 0;
            uint32_t bmp_pixels_per_meter_y = 0;
            uint32_t bmp_colors_used = 0;
            uint32_t bmp_important_colors = 0;
        } bmp_info_header;
    };

    // p_buffer holds the file's pixel rows (p_buffer_size bytes: file size - data offset as the
    // header says), p_color_buffer the colour table of p_color_table_size entries.
    static Error convert_to_image(Ref<Image> p_image, const uint8_t *p_buffer, uint64_t p_buffer_size,
                                  const uint8_t *p_color_buffer, uint32_t p_color_table_size,
                                  const bmp_header &p_header);

    Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;

    ImageLoaderBMP();
};

#endif // VEXEL_IMAGE_LOADER_BMP_H
