// Loads arbitrary bytes as a ".vxns" native script file, with the native script classes and a
// fresh native script language for every input, then asks the loaded script every query. The file
// may name any class, embed or reference any library description, or be no resource at all; the
// loader must refuse it or give a script whose queries answer, never crash. The fuzz OS opens no
// library, so a description that names a file registers an empty class table.
#include <cstddef>
#include <cstdint>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "core/string/print_string.h"
#include "modules/vxnative/nativescript/nativescript.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

ProjectSettings *settings = nullptr;

void tear_down() {
    VXNative::tear_down_registries();
    memdelete(settings);
    unregister_core_types();
}

bool set_up() {
    fuzz_os = new OS; // refuses dynamic libraries; silenced by the switches below (see fuzz_common.h)
    register_core_types();
    settings = memnew(ProjectSettings);
    ClassDB::register_class<VXNativeLibrary>();
    ClassDB::register_class<VXNative>();
    ClassDB::register_class<NativeScript>();
    VXNative::set_up_registries();
    atexit(tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

void query(const Ref<NativeScript> &p_script) {
    (void)p_script->can_instance();
    (void)p_script->get_instance_base_type();
    (void)p_script->get_base_script();
    (void)p_script->has_method("_ready");
    (void)p_script->get_method_info("_ready");
    (void)p_script->is_tool();
    List<MethodInfo> methods;
    p_script->get_script_method_list(&methods);
    p_script->get_script_signal_list(&methods);
    List<PropertyInfo> properties;
    p_script->get_script_property_list(&properties);
    (void)p_script->get_class_documentation();
    Variant::CallError err;
    const Variant made = p_script->call("new", nullptr, 0, err);
    Object *object = made;
    if (object && !Object::cast_to<Reference>(object)) {
        memdelete(object);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 18)) {
        return 0;
    }
    MemoryFileSystem fs;
    fs.add("res://fuzz.vxns", Bytes(p_data, p_data + p_size));
    NativeScriptLanguage language; // outlives every script of this input
    ResourceFormatLoaderNativeScript loader;
    Error err = OK;
    Ref<Resource> loaded = loader.load("res://fuzz.vxns", "res://fuzz.vxns", &err);
    Ref<NativeScript> script = loaded;
    if (script.is_valid()) {
        query(script);
    }
    return 0;
}
