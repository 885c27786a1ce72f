#include "modules/vxnative/register_types.h"

#include "core/object/class_db.h"
#include "modules/vxnative/vxnative.h"

static Ref<VXNativeLibraryResourceLoader> resource_loader_vxnlib;
static Ref<VXNativeLibraryResourceSaver> resource_saver_vxnlib;

void register_vxnative_types() {
    ClassDB::register_class<VXNativeLibrary>();
    ClassDB::register_class<VXNative>();
    VXNative::set_up_registries();

    // Appended, not put in front: a ".vxnlib" file is nobody else's.
    resource_loader_vxnlib = Ref<VXNativeLibraryResourceLoader>(memnew(VXNativeLibraryResourceLoader));
    ResourceLoader::add_resource_format_loader(resource_loader_vxnlib);
    resource_saver_vxnlib = Ref<VXNativeLibraryResourceSaver>(memnew(VXNativeLibraryResourceSaver));
    ResourceSaver::add_resource_format_saver(resource_saver_vxnlib);
}

void unregister_vxnative_types() {
    VXNative::tear_down_registries();
    if (resource_saver_vxnlib.is_valid()) {
        ResourceSaver::remove_resource_format_saver(resource_saver_vxnlib);
        resource_saver_vxnlib = Ref<VXNativeLibraryResourceSaver>();
    }
    if (resource_loader_vxnlib.is_valid()) {
        ResourceLoader::remove_resource_format_loader(resource_loader_vxnlib);
        resource_loader_vxnlib = Ref<VXNativeLibraryResourceLoader>();
    }
}
