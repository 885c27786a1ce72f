// Fuzz target: PluginScript resources of the test language "Tally" (tests/native/pluginscript_language.c,
// compiled into this target and registered through the function table as a library would) from
// arbitrary bytes. The input is two source texts: the first is loaded through the language's
// loader, the second replaces it and the script reloads; an instance made from each is driven by
// every name the tables list: property writes and reads, calls with no, one or two arguments,
// notifications and reference count changes. Nothing may crash or read outside its memory; what the scripts answer is not checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdlib.h>
#include <string.h>

#include "core/object/class_db.h"
#include "modules/vxnative/include/vexel_pluginscript_api.h"
#include "modules/vxnative/pluginscript/pluginscript_language.h"
#include "modules/vxnative/pluginscript/pluginscript_loader.h"
#include "modules/vxnative/pluginscript/pluginscript_script.h"
#include "modules/vxnative/pluginscript/register_types.h"
#include "modules/vxnative/vexel_api.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/fuzz_common.h"

// The language library itself, as C.
extern "C" {
#include "tests/native/pluginscript_language.c"
}

namespace {

PluginScriptLanguage *tally = nullptr;

void tear_down() {
    tally->finish();
    unregister_pluginscript_types();
    unregister_core_types();
}

bool set_up() {
    fuzz_os = new OS;
    register_core_types();
    if (register_pluginscript_types() != OK) {
        abort();
    }
    vexel_vxnative_init_options options;
    memset(&options, 0, sizeof(options));
    options.api_struct = VexelApi::get_core_api();
    vexel_vxnative_init(&options);
    for (int i = ScriptRegistry::get_language_count() - 1; i >= 0 && !tally; i--) {
        tally = dynamic_cast<PluginScriptLanguage *>(ScriptRegistry::get_language(i));
    }
    if (!tally || tally->get_name() != "Tally") {
        abort();
    }
    tally->init();
    atexit(tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

// Drives an instance through every name the script lists, with p_arg as every argument.
void drive(const Variant &p_made, const Ref<PluginScript> &p_script, const Variant &p_arg) {
    Object *owner = p_made;
    if (!owner) {
        return;
    }
    List<PropertyInfo> properties;
    p_script->get_script_property_list(&properties);
    for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
        owner->set(e->get().name, p_arg);
        (void)owner->get(e->get().name);
    }
    List<MethodInfo> methods;
    p_script->get_script_method_list(&methods);
    p_script->get_script_signal_list(&methods);
    const Variant *one[] = {&p_arg};
    const Variant *two[] = {&p_arg, &p_arg};
    for (const List<MethodInfo>::Element *e = methods.front(); e; e = e->next()) {
        Variant::CallError error;
        (void)owner->call(e->get().name, nullptr, 0, error);
        (void)owner->call(e->get().name, one, 1, error);
        (void)owner->call(e->get().name, two, 2, error);
    }
    owner->notification(9999); // no engine notification: only the script hears it
    if (Reference *reference = Object::cast_to<Reference>(owner)) {
        Ref<Reference> second(reference); // the instance hears the count change
    }
}

Variant make(const Ref<PluginScript> &p_script) {
    Variant::CallError error;
    return p_script->call("new", nullptr, 0, error);
}

// Frees what "new" made unless a reference holds it.
void release(Variant &r_made) {
    Object *object = r_made;
    if (object && !Object::cast_to<Reference>(object)) {
        memdelete(object);
    }
    r_made = Variant();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size < 1 || p_size > (1 << 16)) {
        return 0;
    }
    // The first byte splits the rest into the two texts.
    const size_t first_size = p_size > 1 ? (size_t(p_data[0]) * (p_size - 1)) / 255 : 0;
    const uint8_t *first = p_data + 1;
    const uint8_t *second = first + first_size;
    const size_t second_size = p_size - 1 - first_size;

    MemoryFileSystem files;
    files.add("res://fuzz.tally", Bytes(first, first + first_size));
    Error err = OK;
    Ref<PluginScript> script = tally->get_resource_loader()->load("res://fuzz.tally", "", &err);
    if (script.is_null()) {
        return 0; // not UTF-8
    }
    Variant made = make(script);
    drive(made, script, Variant(int64_t(first_size) - int64_t(second_size)));
    release(made);

    // Reloads are refused while objects run the script: the first one is gone now.
    script->set_source_code(fuzz_text(second, second_size));
    (void)script->reload(false);
    made = make(script);
    drive(made, script, Variant(String("text")));
    drive(made, script, Variant(int64_t(second_size)));
    release(made);
    return 0;
}
