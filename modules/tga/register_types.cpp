/*
 * Creates the one TGA loader, whose constructor also sets Image's buffer hook, and owns it until
 * unregistration.
 */
#include "modules/tga/register_types.h"

#include "modules/tga/image_loader_tga.h"

static ImageLoaderTGA *image_loader_tga = nullptr;

void register_tga_types() {
    image_loader_tga = memnew(ImageLoaderTGA);
    ImageLoader::add_image_format_loader(image_loader_tga);
}

void unregister_tga_types() {
    // Removed before it is deleted, so ImageLoader is not left with a dangling pointer.
    ImageLoader::remove_image_format_loader(image_loader_tga);
    memdelete(image_loader_tga);
    image_loader_tga = nullptr;
}
