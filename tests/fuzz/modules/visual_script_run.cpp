// Loads arbitrary bytes as a visual script, in the binary form when they start as a binary resource
// file ("RSRC", or "RSCC" compressed) and in the text form otherwise, puts it on a node in a running
// scene tree (the main loop, so that yields wait for its frames), calls each of its functions once
// and runs three frames (enter, ready, processing, resumed yields), then ends the tree. Nothing may
// crash, read freed memory (a graph may free its own node) or stall: a looping graph ends at the
// interpreter's step limit, nested calls at a small call-depth limit.
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/config/project_settings.h"
#include "core/io/resource_format_binary.h"
#include "core/object/message_queue.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "drivers/png/register_png_driver.h"
#include "scene/register_scene_types.h"
#include "scene/resources/resource_format_text.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/fuzz/modules/vxscript_fuzz.h"

namespace {

// The base OS has no main loop; the yield nodes find the tree through it.
class TreeOS : public OS {
    MainLoop *main_loop = nullptr;

public:
    void set_main_loop(MainLoop *p_main_loop) override { main_loop = p_main_loop; }
    MainLoop *get_main_loop() const override { return main_loop; }
};

ProjectSettings *settings = nullptr;
MessageQueue *queue = nullptr;
VisualServerRaster *visual_server = nullptr;

void tear_down() {
    unregister_visual_script_types();
    unregister_scene_types();
    unregister_png_driver();
    memdelete(visual_server);
    memdelete(queue);
    memdelete(settings);
    unregister_core_types();
}

bool set_up() {
    fuzz_os = new TreeOS; // so that the switches below silence reports too (see fuzz_common.h)
    register_core_types();
    settings = memnew(ProjectSettings);
    queue = memnew(MessageQueue);
    RasterizerDummy::make_current();
    visual_server = memnew(VisualServerRaster);
    register_png_driver(); // the default theme decodes PNG images
    register_scene_types();
    register_visual_script_types();
    VisualScriptLanguage::singleton->max_call_depth = 64;
    atexit(tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

Ref<VisualScript> load_script(bool p_binary, const String &p_path) {
    Ref<ResourceFormatLoader> loader;
    if (p_binary) {
        loader = Ref<ResourceFormatLoader>(memnew(ResourceFormatLoaderBinary));
    } else {
        loader = Ref<ResourceFormatLoader>(memnew(ResourceFormatLoaderText));
    }
    Ref<ResourceInteractiveLoader> steps = loader->load_interactive(p_path, p_path);
    if (steps.is_null()) {
        return Ref<VisualScript>();
    }
    for (int i = 0; i < 100000 && steps->poll() == OK; i++) {
    }
    return steps->get_resource();
}

void run_on_node(const Ref<VisualScript> &p_script) {
    SceneTree *tree = memnew(SceneTree);
    OS::get_singleton()->set_main_loop(tree);
    tree->init();
    Node *node = memnew(Node);
    const ObjectID id = node->get_instance_id();
    node->set_script(Variant(static_cast<Object *>(p_script.ptr())));
    tree->get_root()->add_child(node);

    List<MethodInfo> methods;
    p_script->get_script_method_list(&methods);
    for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
        Object *object = ObjectDB::get_instance(id);
        if (!object) {
            break; // a function freed it
        }
        Variant::CallError ce;
        (void)object->call(E->get().name, nullptr, 0, ce);
    }
    for (int frame = 0; frame < 3; frame++) {
        (void)tree->iteration(1.0f / 60);
        tree->iteration_end();
        (void)tree->idle(1.0f / 60);
        MessageQueue::get_singleton()->flush();
    }
    tree->finish();
    OS::get_singleton()->set_main_loop(nullptr);
    memdelete(tree);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 16)) {
        return 0;
    }
    const bool binary = p_size >= 4 && (memcmp(p_data, "RSRC", 4) == 0 || memcmp(p_data, "RSCC", 4) == 0);
    const char *path = binary ? "res://fuzz.vs" : "res://fuzz.tres";
    MemoryFileSystem fs;
    fs.add(path, Bytes(p_data, p_data + p_size));

    // What a graph leaves behind (plain objects it made, cycles it built) is the graph's doing: the
    // plain objects are freed after the input, and leak detection looks away while it runs.
    const vxscript_fuzz::ObjectMark mark;
    __lsan_disable();
    {
        Ref<VisualScript> script = load_script(binary, path);
        if (script.is_valid()) {
            run_on_node(script);
        }
        MessageQueue::get_singleton()->flush();
    }
    __lsan_enable();
    mark.free_made_since();
    return 0;
}
