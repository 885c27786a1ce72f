#ifndef VEXEL_IMAGE_LOADER_WEBP_H
#define VEXEL_IMAGE_LOADER_WEBP_H

// WebP files (lossy or lossless, one frame) into FORMAT_RGB8 images, or FORMAT_RGBA8 when the
// stream carries alpha, without mipmaps, decoded by libwebp. Also the "lossy" packed block of
// stream textures and binary resources: the four bytes "WEBP" followed by a whole WebP file.
// Constructing the loader installs Image's WebP buffer hook and its lossy unpacker.

#include "core/io/image_loader.h"

// Decodes a whole WebP file in memory into p_image: OK, ERR_INVALID_PARAMETER (no image) or
// ERR_FILE_CORRUPT (reported). On failure the image is left as it was.
Error webp_load_image_from_buffer(Image *p_image, const uint8_t *p_buffer, int p_buffer_len);

// Packers of the block. Both refuse (reported, empty result) a null, empty or block-compressed
// image; pixels go through an RGB8 copy, or RGBA8 when the image has any alpha. p_quality is 0..1
// (clamped). The lossless packer keeps colours under transparent pixels and takes its effort from
// "rendering/misc/lossless_compression/webp_compression_level" (clamped to 0..9).
PoolVector<uint8_t> _webp_lossy_pack(const Ref<Image> &p_image, float p_quality);
PoolVector<uint8_t> _webp_lossless_pack(const Ref<Image> &p_image);
// A new image from a block, or null (reported) for a short block, a wrong tag or bad data.
Ref<Image> _webp_lossy_unpack(const PoolVector<uint8_t> &p_buffer);

class ImageLoaderWEBP : public ImageFormatLoader {
public:
    Error load_image(Ref<Image> p_image, FileAccess *p_file, bool p_force_linear, float p_scale) override;
    void get_recognized_extensions(List<String> *p_extensions) const override;

    ImageLoaderWEBP();
};

#endif // VEXEL_IMAGE_LOADER_WEBP_H
