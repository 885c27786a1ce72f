#include "scene/register_scene_types.h"

#include "core/object/class_db.h"
#include "core/templates/safe_refcount.h"
#include "scene/main/canvas_layer.h"
#include "scene/main/http_request.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"
#include "scene/main/scene_string_names.h"
#include "scene/main/resource_preloader.h"
#include "scene/main/scene_tree.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"

// The serial of generated node names (scene/main/node.cpp): 0 until the scene classes exist.
extern SafeRefCount node_hrcr_count;

namespace {

// The text scene and resource format, asked before the other formats.
Ref<ResourceFormatLoaderText> resource_loader_text;
Ref<ResourceFormatSaverText> resource_saver_text;

typedef void (*RegisterFunction)();

// Creatable by name.
template <class T> void creatable() {
    ClassDB::register_class<T>();
}

// Known to the class database, never created by name.
template <class T> void virtual_class() {
    ClassDB::register_virtual_class<T>();
}

// The scene classes in their registration order. A class joins at its place in this table;
// nothing registers lazily on first use.
const RegisterFunction scene_classes[] = {
    &virtual_class<ResourceFormatLoaderText>,
    &virtual_class<ResourceInteractiveLoaderText>,
    &virtual_class<ResourceFormatSaverText>,
    &creatable<Node>,
    &virtual_class<InstancePlaceholder>,
    &creatable<Viewport>,
    &creatable<HTTPRequest>,
    &creatable<Timer>,
    &creatable<ResourcePreloader>,
    &creatable<CanvasLayer>,
    &creatable<World>,
    &creatable<World2D>,
    &creatable<PackedScene>,
    &creatable<SceneState>,
    &creatable<SceneTree>,
    &virtual_class<SceneTreeTimer>,
};

} // namespace

void register_scene_types() {
    // Before any class: their bindings and first objects use the names.
    SceneStringNames::create();
    // Generated node names may be made from now on; the first uses the serial 2.
    node_hrcr_count.init();

    resource_loader_text.instance();
    ResourceFormatLoaderText::singleton = resource_loader_text.ptr();
    ResourceLoader::add_resource_format_loader(resource_loader_text, true);
    resource_saver_text.instance();
    ResourceFormatSaverText::singleton = resource_saver_text.ptr();
    ResourceSaver::add_resource_format_saver(resource_saver_text, true);

    for (RegisterFunction registration : scene_classes) {
        registration();
    }

    // The multiplayer protocol reaches nodes through the scene layer.
    MultiplayerAPI::set_node_interface(Node::get_multiplayer_node_interface());
}

void unregister_scene_types() {
    ResourceLoader::remove_resource_format_loader(resource_loader_text);
    ResourceFormatLoaderText::singleton = nullptr;
    resource_loader_text.unref();
    ResourceSaver::remove_resource_format_saver(resource_saver_text);
    ResourceFormatSaverText::singleton = nullptr;
    resource_saver_text.unref();

    MultiplayerAPI::set_node_interface(nullptr);
    SceneStringNames::free();
}
