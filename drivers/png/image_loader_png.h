#ifndef VEXEL_IMAGE_LOADER_PNG_H
#define VEXEL_IMAGE_LOADER_PNG_H

// The PNG image loader: reads `.png` files, and backs Image's PNG memory loader and the
// unpacking of "lossless" blocks ("PNG " followed by a PNG file) that stream textures and binary
// resources store. Constructing it installs those two Image hooks, which nothing clears.

#include "core/io/image_loader.h"

class ImageLoaderPNG : public ImageFormatLoader {
public:
    // Decodes PNG bytes; null (after reports) on any failure, never a partly filled image.
    static Ref<Image> load_mem_png(const uint8_t *p_png, int p_size);
    // p_data: the tag "PNG " then a PNG file. Null on a short block, a wrong tag or bad PNG bytes.
    static Ref<Image> lossless_unpack_png(const PoolVector<uint8_t> &p_data);
    // The tag "PNG " and the image as PNG; empty on failure.
    static PoolVector<uint8_t> lossless_pack_png(const Ref<Image> &p_image);

    // Reads the whole file from p_file and decodes it; p_scale means nothing for PNG.
    Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;

    ImageLoaderPNG();
};

#endif // VEXEL_IMAGE_LOADER_PNG_H
