/*
 * Adds one PNG loader and one PNG saver to the engine's registries and takes them out again; the
 * null checks make a repeated call of either function do nothing.
 */
#include "drivers/png/register_png_driver.h"

#include "drivers/png/image_loader_png.h"
#include "drivers/png/resource_saver_png.h"

static ImageLoaderPNG *image_loader_png = nullptr;
static Ref<ResourceSaverPNG> resource_saver_png;

void register_png_driver() {
    if (!image_loader_png) {
        image_loader_png = memnew(ImageLoaderPNG);
        ImageLoader::add_image_format_loader(image_loader_png);
    }
    if (resource_saver_png.is_null()) {
        resource_saver_png.instance();
        ResourceSaver::add_resource_format_saver(resource_saver_png);
    }
}

void unregister_png_driver() {
    if (image_loader_png) {
        // Taken out of the registry before it is deleted, so the registry never holds a dangling
        // pointer.
        ImageLoader::remove_image_format_loader(image_loader_png);
        memdelete(image_loader_png);
        image_loader_png = nullptr;
    }
    if (resource_saver_png.is_valid()) {
        ResourceSaver::remove_resource_format_saver(resource_saver_png);
        resource_saver_png.unref();
    }
}
