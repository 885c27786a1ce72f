#include "modules/webm/register_types.h"

#include "core/object/class_db.h"
#include "modules/webm/video_stream_webm.h"

static Ref<ResourceFormatLoaderWebm> resource_loader_webm;

void register_webm_types() {
    // In front: a ".webm" path is this loader's before any general one.
    resource_loader_webm.instance();
    ResourceLoader::add_resource_format_loader(resource_loader_webm, true);
    ClassDB::register_class<VideoStreamWebm>();
    ClassDB::register_virtual_class<VideoStreamPlaybackWebm>(); // made by streams, not by name
}

void unregister_webm_types() {
    if (resource_loader_webm.is_valid()) {
        ResourceLoader::remove_resource_format_loader(resource_loader_webm);
        resource_loader_webm = Ref<ResourceFormatLoaderWebm>();
    }
}
