/*
 * Owns one JPEG loader, listed with ImageLoader from register to unregister.
 */
#include "modules/jpg/register_types.h"

#include "modules/jpg/image_loader_jpegd.h"

static ImageLoaderJPG *image_loader_jpg = nullptr;

void register_jpg_types() {
    // Construction alone already installs Image's JPEG buffer hook, before the loader is listed.
    image_loader_jpg = memnew(ImageLoaderJPG);
    ImageLoader::add_image_format_loader(image_loader_jpg);
}

void unregister_jpg_types() {
    ImageLoader::remove_image_format_loader(image_loader_jpg);
    // The buffer hook is a free function using no loader object, so it stays callable after this.
    memdelete(image_loader_jpg);
    image_loader_jpg = nullptr;
}
