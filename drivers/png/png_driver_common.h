#ifndef VEXEL_PNG_DRIVER_COMMON_H
#define VEXEL_PNG_DRIVER_COMMON_H

// The two conversions between PNG bytes and Image behind every PNG path of the engine (the file
// loader, the memory loader, the lossless packer and unpacker, the saver). libpng's simplified
// interface does the chunks, filtering, zlib, gamma and palette work. No state is shared between
// calls.

#include "core/image.h"

#include <cstddef>
#include <cstdint>

// Decodes a whole PNG file held in memory into p_image as FORMAT_L8, LA8, RGB8 or RGBA8 (8-bit
// components, palettes expanded, no mipmaps). The source is read in place. Errors:
// ERR_FILE_CORRUPT for damaged data or a size the image cannot hold, ERR_UNAVAILABLE for a layout
// outside the four, ERR_CANT_CREATE when the image refuses the pixels (a locked image), or the
// allocation's error. p_image is left as it was on every failure.
Error png_to_image(const uint8_t *p_source, size_t p_size, bool p_force_linear, Ref<Image> p_image);

// Appends p_image as a complete PNG file after the bytes already in r_buffer (which stay as they
// are). Formats outside the four are converted in a copy (to RGBA8 when the image has alpha,
// else RGB8); the caller's image is never changed, and only the top level is written. Returns
// OK, FAILED, or the resize error; after a failure r_buffer keeps its bytes in front of the
// offset and the length it had reached.
Error image_to_png(const Ref<Image> &p_image, PoolVector<uint8_t> &r_buffer);

#endif // VEXEL_PNG_DRIVER_COMMON_H
