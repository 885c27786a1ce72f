#include "modules/pvr/register_types.h"

#include "core/image.h"
#include "modules/pvr/image_compress_pvrtc.h"
#include "modules/pvr/texture_loader_pvr.h"

static Ref<ResourceFormatPVR> resource_loader_pvr;

void register_pvr_types() {
    // Constructing the loader installs the PVRTC decompression hook.
    resource_loader_pvr.instance();
    ResourceLoader::add_resource_format_loader(resource_loader_pvr);
    // One compressor for both hooks: a 2-bpp request gets 4-bpp data.
    Image::_image_compress_pvrtc2_func = _compress_pvrtc4;
    Image::_image_compress_pvrtc4_func = _compress_pvrtc4;
}

void unregister_pvr_types() {
    ResourceLoader::remove_resource_format_loader(resource_loader_pvr);
    resource_loader_pvr.unref();
}
