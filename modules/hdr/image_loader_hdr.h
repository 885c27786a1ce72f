#ifndef VEXEL_IMAGE_LOADER_HDR_H
#define VEXEL_IMAGE_LOADER_HDR_H

// Radiance RGBE files ("#?RADIANCE" or "#?RGBE", FORMAT=32-bit_rle_rgbe, -Y h +X w) into
// FORMAT_RGBE9995 images without mipmaps, flat or run-length rows. With p_force_linear the sRGB
// values are made linear before packing. Wrong header or format: ERR_FILE_UNRECOGNIZED (the next
// loader may try); bad resolution, sides outside 1..16384, damaged or missing rows:
// ERR_FILE_CORRUPT. The image is only replaced after the whole file converted.

#include "core/io/image_loader.h"

class ImageLoaderHDR : public ImageFormatLoader {
public:
    // One RGBE pixel as the shared-exponent word (exposed for the packing rules' tests).
    static uint32_t rgbe_to_rgbe9995(const uint8_t *p_rgbe, bool p_force_linear);

    Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
};

#endif // VEXEL_IMAGE_LOADER_HDR_H
