// Loads arbitrary bytes as a scene, in the text format (.tscn) or the binary one (.scn) as the
// first byte chooses, then instances every scene that loads in each edit state, adds the instance
// under a running scene tree's root and runs one frame. Whatever the file's node table, parents,
// owners, instances, properties or connections say, instancing must fail cleanly or build a tree
// that enters, runs and leaves without touching freed nodes.
#include <cstddef>
#include <cstdint>

#include "core/config/project_settings.h"
#include "core/io/resource_format_binary.h"
#include "core/object/message_queue.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

ProjectSettings *settings = nullptr;
MessageQueue *queue = nullptr;
VisualServerRaster *visual_server = nullptr;

void tear_down() {
    unregister_scene_types();
    memdelete(visual_server);
    memdelete(queue);
    memdelete(settings);
    unregister_core_types();
}

bool set_up() {
    fuzz_os = new OS; // so that the switches below silence reports too (see fuzz_common.h)
    register_core_types();
    settings = memnew(ProjectSettings);
    queue = memnew(MessageQueue);
    RasterizerDummy::make_current();
    visual_server = memnew(VisualServerRaster);
    register_scene_types();
    atexit(tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

Ref<Resource> load_steps(Ref<ResourceInteractiveLoader> p_steps) {
    if (p_steps.is_null()) {
        return Ref<Resource>();
    }
    for (int i = 0; i < 100000 && p_steps->poll() == OK; i++) {
    }
    return p_steps->get_resource();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size < 1 || p_size > (1 << 18)) {
        return 0;
    }
    MemoryFileSystem fs;
    const bool binary = p_data[0] & 1;
    const String path = binary ? "res://fuzz.scn" : "res://fuzz.tscn";
    fs.add(path.utf8().get_data(), Bytes(p_data + 1, p_data + p_size));
    ResourceLoader::set_abort_on_missing_resources(p_data[0] & 2);

    Ref<Resource> loaded;
    if (binary) {
        Ref<ResourceFormatLoaderBinary> loader;
        loader.instance();
        loaded = load_steps(loader->load_interactive(path, path));
    } else {
        loaded = load_steps(ResourceFormatLoaderText::singleton->load_interactive(path, path));
    }
    Ref<PackedScene> scene = loaded;
    if (scene.is_null() || !scene->can_instance()) {
        return 0;
    }

    SceneTree *tree = memnew(SceneTree);
    tree->init();
    for (int state = PackedScene::GEN_EDIT_STATE_DISABLED; state <= PackedScene::GEN_EDIT_STATE_MAIN_INHERITED;
         state++) {
        Node *node = scene->instance((PackedScene::GenEditState)state);
        if (!node) {
            continue;
        }
        const ObjectID id = node->get_instance_id();
        tree->get_root()->add_child(node);
        tree->iteration(1.0f / 60);
        tree->iteration_end();
        tree->idle(1.0f / 60);
        // The frame may have freed it (a queued deletion, a script-less signal): look it up again.
        if (ObjectDB::get_instance(id) == node) {
            tree->get_root()->remove_child(node);
            memdelete(node);
        }
    }
    tree->finish();
    memdelete(tree);
    MessageQueue::get_singleton()->flush();
    return 0;
}
