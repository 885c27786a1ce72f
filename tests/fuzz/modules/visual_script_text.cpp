// Loads arbitrary bytes as a text resource file with the visual-script classes registered, so that
// a file naming "VisualScript" and its node classes reaches the script's "data" reader with any
// dictionary: wrong value kinds, incomplete groups, repeated names and ids, non-node objects. The
// reader must refuse or rebuild each entry without reading past an array, leaving a node owned by
// a script it left, or crashing; a script that loads is written back to a dictionary too.
#include <cstddef>
#include <cstdint>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"
#include "core/string/print_string.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

ProjectSettings *settings = nullptr;

void tear_down() {
    unregister_visual_script_types();
    memdelete(settings);
    unregister_core_types();
}

bool set_up() {
    fuzz_os = new OS; // so that the switches below silence reports too (see fuzz_common.h)
    register_core_types();
    settings = memnew(ProjectSettings);
    register_visual_script_types();
    atexit(tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 18)) {
        return 0;
    }
    MemoryFileSystem fs;
    fs.add("res://fuzz.tres", Bytes(p_data, p_data + p_size));

    Ref<ResourceFormatLoaderText> loader;
    loader.instance();
    Ref<ResourceInteractiveLoader> steps = loader->load_interactive("res://fuzz.tres", "res://fuzz.tres");
    if (steps.is_valid()) {
        for (int i = 0; i < 100000 && steps->poll() == OK; i++) {
        }
        Ref<VisualScript> script = steps->get_resource();
        if (script.is_valid()) {
            Dictionary data = script->get("data");
            script->set("data", data);
        }
    }
    return 0;
}
