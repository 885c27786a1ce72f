#ifndef VEXEL_IMAGE_LOADER_JPEGD_H
#define VEXEL_IMAGE_LOADER_JPEGD_H

// Baseline and progressive JPEG files into FORMAT_L8 (one component) or FORMAT_RGB8 (three)
// images without mipmaps, decoded by libjpeg-turbo. Constructing the loader installs Image's JPEG
// buffer hook.

#include "core/io/image_loader.h"

// Decodes a whole JPEG file in memory into p_image. ERR_CANT_OPEN: the headers are unusable;
// ERR_FILE_CORRUPT: a component count other than 1 or 3, sides outside 1..16384, or damaged or
// missing scan data. On failure the image is left as it was.
Error jpeg_load_image_from_buffer(Image *p_image, const uint8_t *p_buffer, int p_buffer_len);

class ImageLoaderJPG : public ImageFormatLoader {
public:
    Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;

    ImageLoaderJPG();
};

#endif // VEXEL_IMAGE_LOADER_JPEGD_H
