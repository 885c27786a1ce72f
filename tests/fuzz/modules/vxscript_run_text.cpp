// Compiles arbitrary text as a script and runs it: every function once with no arguments, static
// ones on the script and the others on an instance. A script that loops, recurses or grows for ever
// ends at its budget (tests/fuzz/modules/vxscript_fuzz.h); nothing may crash, read freed memory or
// stall.
#include <cstddef>
#include <cstdint>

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
        if (script->reload() == OK) {
            vxscript_fuzz::run_functions(script);
        }
        MessageQueue::get_singleton()->flush(); // deferred calls run under the budget too
    }
    mark.free_made_since();
    return 0;
}
