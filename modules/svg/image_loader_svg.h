#ifndef VEXEL_IMAGE_LOADER_SVG_H
#define VEXEL_IMAGE_LOADER_SVG_H

// SVG drawings into FORMAT_RGBA8 images at a scale of their own size: rendered at twice the size,
// then halved (supersampling). Transparent regions stay transparent.

#include "core/io/image_loader.h"

class ImageLoaderSVG : public ImageFormatLoader {
public:
    // p_buffer: NUL-terminated SVG text. OK; ERR_FILE_CORRUPT for a drawing without a usable size;
    // ERR_PARAMETER_RANGE_ERROR for a scale that is not a positive number or that would make the
    // doubled render larger than 16384 or smaller than 2 pixels a side. On failure the image is
    // left as it was.
    static Error _create_image(Ref<Image> p_image, const char *p_buffer, float p_scale);

    Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;
};

#endif // VEXEL_IMAGE_LOADER_SVG_H
