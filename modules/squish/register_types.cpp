#include "modules/squish/register_types.h"

#include "core/image.h"
#include "modules/squish/image_compress_squish.h"

void register_squish_types() {
    Image::_image_compress_bc_func = image_compress_squish;
    Image::_image_decompress_bc_func = image_decompress_squish;
}

// The hooks stay set: images may still be decompressed while the engine shuts down.
void unregister_squish_types() {}
