#ifndef VEXEL_IMAGE_COMPRESS_PVRTC_H
#define VEXEL_IMAGE_COMPRESS_PVRTC_H

// PVRTC 4-bpp compression, installed for both of Image's PVRTC hooks (2-bpp requests get 4-bpp
// data). The image is made square and power-of-two first; the result is FORMAT_PVRTC4A when the
// image has any alpha, otherwise FORMAT_PVRTC4. A compressed or empty image is refused
// (reported) and left unchanged.

#include <cstdint>

class Image;

void _compress_pvrtc4(Image *p_img);

namespace pvrtc {

// The block encoder: a p_size x p_size bitmap (p_size a power of two) of B, G, R, A bytes into
// max(2, p_size / 4)^2 twiddled 4-bpp blocks at p_dst. Colours A and B of a block are the means
// of its darker and brighter pixels; each pixel's modulation is the closest of the four blends the
// decoder makes at that pixel.
void encode_rgba_4bpp(const uint8_t *p_bgra, int p_size, uint8_t *p_dst);

} // namespace pvrtc

#endif // VEXEL_IMAGE_COMPRESS_PVRTC_H
