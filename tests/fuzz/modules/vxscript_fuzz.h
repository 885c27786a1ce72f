#ifndef VEXEL_TESTS_FUZZ_VXSCRIPT_FUZZ_H
#define VEXEL_TESTS_FUZZ_VXSCRIPT_FUZZ_H

// Shared by the script fuzz targets that compile and run what they parse: the engine up once per
// process (core, settings, message queue, the dummy visual server, scene types, the language),
// and one input's run under a budget: a small call-depth limit, a count of instructions and a
// ceiling on the allocator's usage (the machine's fuzz-build budget), after which every script
// function ends at its next instruction. What a script leaves behind (plain objects it made and
// never freed, reference cycles it built) is the script's doing, not the engine's: the plain
// objects are freed after each input and leak detection looks away while the script runs.

#include <sanitizer/lsan_interface.h>

#include <vector>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "modules/vxscript/register_types.h"
#include "modules/vxscript/vxscript.h"
#include "modules/vxscript/vxscript_compiler.h"
#include "modules/vxscript/vxscript_parser.h"
#include "drivers/png/register_png_driver.h"
#include "scene/register_scene_types.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_common.h"

namespace vxscript_fuzz {

inline ProjectSettings *settings = nullptr;
inline MessageQueue *queue = nullptr;
inline VisualServerRaster *visual_server = nullptr;

inline void tear_down() {
    VXScriptLanguage::get_singleton()->finish();
    unregister_vxscript_types();
    unregister_scene_types();
    unregister_png_driver();
    memdelete(visual_server);
    memdelete(queue);
    memdelete(settings);
    unregister_core_types();
}

inline bool set_up() {
    fuzz_os = new OS; // so that the switches below silence reports too (see fuzz_common.h)
    register_core_types();
    settings = memnew(ProjectSettings);
    queue = memnew(MessageQueue);
    RasterizerDummy::make_current();
    visual_server = memnew(VisualServerRaster);
    register_png_driver(); // the default theme decodes PNG images
    register_scene_types();
    register_vxscript_types();
    VXScriptLanguage::get_singleton()->init();
    VXScriptFunction::set_max_call_stack(64);
    atexit(tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

// The objects made after a mark, found again by id.
struct ObjectMark {
    ObjectID first = 0;

    static std::vector<ObjectID> &found() {
        static std::vector<ObjectID> ids;
        return ids;
    }
    static ObjectID &threshold() {
        static ObjectID value = 0;
        return value;
    }
    static void collect(Object *p_object) {
        if (p_object->get_instance_id() >= threshold() && !Object::cast_to<Reference>(p_object)) {
            found().push_back(p_object->get_instance_id());
        }
    }

    ObjectMark() {
        Object *probe = memnew(Object);
        first = probe->get_instance_id() + 1;
        memdelete(probe);
    }

    // Frees the plain objects made since the mark that are still alive, children before the
    // nodes that would free them (each is looked up again: freeing one may free others).
    void free_made_since() const {
        found().clear();
        threshold() = first;
        ObjectDB::debug_objects(&ObjectMark::collect);
        const std::vector<ObjectID> ids = found();
        for (size_t i = ids.size(); i-- > 0;) {
            Object *object = ObjectDB::get_instance(ids[i]);
            if (object) {
                memdelete(object);
            }
        }
    }
};

// One input's budget, from its start to the end of the scope.
struct RunBudget {
    RunBudget() {
        VXScriptFunction::fuzz_instruction_budget = 200000;
        VXScriptFunction::fuzz_memory_budget = Memory::get_mem_usage() + (64u << 20);
        __lsan_disable();
    }
    ~RunBudget() {
        __lsan_enable();
        VXScriptFunction::fuzz_instruction_budget = -1;
        VXScriptFunction::fuzz_memory_budget = 0;
    }
};

// The script of a parse that succeeded, compiled; null when the compiler refuses it.
inline Ref<VXScript> compile_parsed(const VXScriptParser &p_parser) {
    Ref<VXScript> script;
    script.instance();
    script->set_script_path("res://fuzz.vx");
    VXScriptCompiler compiler;
    if (compiler.compile(&p_parser, script.ptr()) != OK) {
        return Ref<VXScript>();
    }
    return script;
}

// Calls every function of the script with no arguments: the static ones on the script, the
// others on an instance made by "new" (for engine classes that can be made).
inline void run_functions(const Ref<VXScript> &p_script) {
    if (p_script.is_null() || !p_script->can_instance()) {
        return;
    }
    List<MethodInfo> methods;
    p_script->get_script_method_list(&methods);
    Variant::CallError ce;
    for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
        (void)p_script->call(E->get().name, nullptr, 0, ce); // refused for the non-static ones
    }
    const Variant made = p_script->call("new", nullptr, 0, ce);
    if (made.get_type() != Variant::OBJECT) {
        return;
    }
    const ObjectID id = made.operator Object *() ? made.operator Object *()->get_instance_id() : 0;
    for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
        Object *object = ObjectDB::get_instance(id);
        if (!object) {
            break; // a function freed it
        }
        (void)object->call(E->get().name, nullptr, 0, ce);
    }
}

} // namespace vxscript_fuzz

#endif // VEXEL_TESTS_FUZZ_VXSCRIPT_FUZZ_H
