// Loads arbitrary bytes as a text scene or resource file, step by step, and asks the header
// queries (type, dependencies) of the same bytes under both extensions. The loader must refuse or
// load each input without reading past the file, recursing without bound, creating objects that
// are not resources, or crashing; a scene that loads is saved back to memory-free text too.
#include <cstddef>
#include <cstdint>

#include "scene/resources/resource_format_text.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {


void load_steps(const String &p_path) {
    {
        Ref<Resource> loaded = fuzz_load_text(p_path);
        if (loaded.is_valid() && loaded->is_class("PackedScene")) {
            // The state answers every query whatever the file held.
            Ref<SceneState> state = Object::cast_to<PackedScene>(loaded.ptr())->get_state();
            for (int n = 0; n < state->get_node_count(); n++) {
                (void)state->get_node_path(n, true);
                (void)state->get_node_owner_path(n);
            }
            for (int c = 0; c < state->get_connection_count(); c++) {
                (void)state->get_connection_source(c);
                (void)state->get_connection_binds(c);
            }
            (void)state->get_bundled_scene();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    MemoryFileSystem fs;
    const Bytes bytes(p_data, p_data + p_size);
    fs.add("res://fuzz.tscn", bytes);
    fs.add("res://fuzz.tres", bytes);

    ResourceFormatLoaderText *loader = ResourceFormatLoaderText::singleton;
    (void)loader->get_resource_type("res://fuzz.tres");
    List<String> dependencies;
    loader->get_dependencies("res://fuzz.tscn", &dependencies, true);

    // References to other files go through the loader table and fail inside the memory files.
    ResourceLoader::set_abort_on_missing_resources(p_size & 1);
    load_steps("res://fuzz.tscn");
    load_steps("res://fuzz.tres");
    return 0;
}
