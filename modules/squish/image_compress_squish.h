#ifndef VEXEL_IMAGE_COMPRESS_SQUISH_H
#define VEXEL_IMAGE_COMPRESS_SQUISH_H

// S3TC/RGTC block coding over libsquish, installed as Image's BC hooks (RGTC blocks are decoded by
// rgtc_block_decoder.h). Both work in place and leave an unsuitable image as it was.

#include "core/image.h"

// L8, LA8, R8, RG8, RGB8 and RGBA8 images become DXT1 (luminance, RGB), DXT5 (with alpha),
// RGTC_R (red) or RGTC_RG (red and green, and every normal map), by the channels the pixels use
// (by the format for COMPRESS_SOURCE_LAYERED). Other formats are left alone without a report.
void image_compress_squish(Image *p_image, float p_lossy_quality, Image::CompressSource p_source);
// DXT1, DXT3, DXT5, RGTC_R and RGTC_RG images, every level, into RGBA8; any other format is
// reported and left alone.
void image_decompress_squish(Image *p_image);

#endif // VEXEL_IMAGE_COMPRESS_SQUISH_H
