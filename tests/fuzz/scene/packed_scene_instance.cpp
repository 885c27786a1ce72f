// Loads arbitrary bytes as a scene, in the text format (.tscn) or the binary one (.scn) as the
// first byte chooses, then instances every scene that loads in each edit state, adds the instance
// under a running scene tree's root and runs one frame. Whatever the file's node table, parents,
// owners, instances, properties or connections say, instancing must fail cleanly or build a tree
// that enters, runs and leaves without touching freed nodes.
#include <cstddef>
#include <cstdint>

#include "core/io/resource_format_binary.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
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
        loaded = fuzz_poll(loader->load_interactive(path, path));
    } else {
        loaded = fuzz_load_text(path);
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
