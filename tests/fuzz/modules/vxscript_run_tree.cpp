// Compiles arbitrary text as a script, puts it on a node of its engine class in a running scene
// tree and runs three frames (enter, ready, processing, notifications, whatever the script starts),
// then ends the tree. The run budget of tests/fuzz/modules/vxscript_fuzz.h bounds each input;
// nothing may crash, read freed memory (a script may free its own node or others) or stall.
#include <cstddef>
#include <cstdint>

#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/fuzz/modules/vxscript_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = vxscript_fuzz::set_up();
    (void)ready;
    if (p_size > (1 << 14)) {
        return 0;
    }
    const vxscript_fuzz::ObjectMark mark;
    {
        const vxscript_fuzz::RunBudget budget;
        Ref<VXScript> script;
        script.instance();
        script->set_source_code(fuzz_text(p_data, p_size));
        script->set_script_path("res://fuzz.vx");
        if (script->reload() == OK && script->can_instance()) {
            Object *made = ClassDB::instance(script->get_instance_base_type());
            Node *node = Object::cast_to<Node>(made);
            if (!node) {
                if (made && !Object::cast_to<Reference>(made)) {
                    memdelete(made);
                } else if (made) {
                    Ref<Reference> drop(Object::cast_to<Reference>(made));
                }
                vxscript_fuzz::run_functions(script);
            } else {
                SceneTree *tree = memnew(SceneTree);
                tree->init();
                node->set_script(Variant(static_cast<Object *>(script.ptr())));
                tree->get_root()->add_child(node);
                for (int frame = 0; frame < 3; frame++) {
                    (void)tree->iteration(1.0f / 60);
                    tree->iteration_end();
                    (void)tree->idle(1.0f / 60);
                    MessageQueue::get_singleton()->flush();
                }
                tree->finish();
                memdelete(tree);
            }
        }
        MessageQueue::get_singleton()->flush();
    }
    mark.free_made_since();
    return 0;
}
