// Loads arbitrary bytes as a visual script, from a text resource and from a binary one, with every
// visual-script node class registered, then instances the script on an object and calls every
// function, and asks every node of every function its ports and texts. The loaders and the nodes'
// setters must refuse what does not fit (types outside the Variant types, port counts past the
// value ports, unknown modes and tables indexes); instancing and running must end, with reports
// at most, never read past a frame or crash.
#include <cstddef>
#include <cstdint>

#include "core/io/resource_format_binary.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {

bool set_up() {
    fuzz_set_up_scene();
    register_visual_script_types();
    atexit(unregister_visual_script_types);
    return true;
}

void ask_nodes(const Ref<VisualScript> &p_script) {
    List<StringName> functions;
    p_script->get_function_list(&functions);
    for (const List<StringName>::Element *F = functions.front(); F; F = F->next()) {
        List<int> nodes;
        p_script->get_node_list(F->get(), &nodes);
        for (const List<int>::Element *N = nodes.front(); N; N = N->next()) {
            Ref<VisualScriptNode> node = p_script->get_node(F->get(), N->get());
            if (node.is_null()) {
                continue;
            }
            (void)node->get_caption();
            (void)node->get_text();
            (void)node->get_category();
            const int sequence_outputs = node->get_output_sequence_port_count();
            for (int i = 0; i < sequence_outputs && i < 16; i++) {
                (void)node->get_output_sequence_port_text(i);
            }
            const int inputs = node->get_input_value_port_count();
            for (int i = 0; i < inputs; i++) {
                (void)node->get_input_value_port_info(i);
            }
            const int outputs = node->get_output_value_port_count();
            for (int i = 0; i < outputs; i++) {
                (void)node->get_output_value_port_info(i);
            }
            List<PropertyInfo> properties;
            node->get_property_list(&properties);
        }
    }
}

void run(const Ref<Resource> &p_loaded) {
    Ref<VisualScript> script = p_loaded;
    if (script.is_null()) {
        return;
    }
    ask_nodes(script);
    List<StringName> functions;
    script->get_function_list(&functions);
    Object *owner = memnew(Object);
    owner->set_script(Variant(script.ptr()));
    if (owner->get_script_instance()) {
        const Variant args[2] = {int64_t(3), "text"};
        const Variant *argp[2] = {&args[0], &args[1]};
        for (const List<StringName>::Element *F = functions.front(); F; F = F->next()) {
            for (int count = 0; count <= 2; count++) {
                Variant::CallError ce;
                const Variant result = owner->call(F->get(), argp, count, ce);
                (void)result;
            }
        }
    }
    owner->set_script(Variant());
    memdelete(owner);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 18)) {
        return 0;
    }
    MemoryFileSystem fs;
    const Bytes bytes(p_data, p_data + p_size);
    fs.add("res://fuzz.tres", bytes);
    fs.add("res://fuzz.res", bytes);
    ResourceLoader::set_abort_on_missing_resources(p_size & 1);
    run(fuzz_load_text("res://fuzz.tres"));
    Ref<ResourceFormatLoaderBinary> binary;
    binary.instance();
    run(fuzz_poll(binary->load_interactive("res://fuzz.res", "res://fuzz.res")));
    MessageQueue::get_singleton()->flush();
    return 0;
}
