/*
 * Adds the Theora resource loader and video classes to the engine, and holds a reference to the
 * loader so that the same object can be removed later.
 */
#include "modules/theora/register_types.h"

#include "core/object/class_db.h"
#include "modules/theora/video_stream_theora.h"

static Ref<ResourceFormatLoaderTheora> resource_loader_theora;

void register_theora_types() {
    // In front: an ".ogv" path is this loader's before any general one.
    resource_loader_theora.instance();
    ResourceLoader::add_resource_format_loader(resource_loader_theora, true);
    ClassDB::register_class<VideoStreamTheora>();
    ClassDB::register_virtual_class<VideoStreamPlaybackTheora>();
}

void unregister_theora_types() {
    // Does nothing if registration never ran or the loader is already released.
    if (resource_loader_theora.is_valid()) {
        ResourceLoader::remove_resource_format_loader(resource_loader_theora);
        resource_loader_theora = Ref<ResourceFormatLoaderTheora>();
    }
}
