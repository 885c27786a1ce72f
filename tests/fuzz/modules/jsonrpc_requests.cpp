// Feeds arbitrary bytes to a JSON-RPC processor as one request text: malformed JSON, wrong member
// kinds, batches (nested too), notifications and method names aimed at the processor's own
// reflective methods or at a scope. Every request must end in a reply or nothing, with the
// processor and its scope target alive and no report of a freed object.
#include <cstddef>
#include <cstdint>

#include "modules/jsonrpc/jsonrpc.h"
#include "modules/jsonrpc/register_types.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

void tear_down() {
    unregister_jsonrpc_types();
    unregister_core_types();
}

bool set_up() {
    fuzz_os = new OS; // so that the switches below silence reports too (see fuzz_common.h)
    register_core_types();
    register_jsonrpc_types();
    atexit(tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 16)) {
        return 0;
    }
    const String text = fuzz_text(p_data, p_size);

    // The target is a counted object the fuzz input can reach as "target/<method>"; the processor
    // lives on the stack of this run like a server's member would.
    Ref<Reference> target;
    target.instance();
    JSONRPC *rpc = memnew(JSONRPC);
    rpc->set_scope("target", target.ptr());
    const ObjectID rpc_id = rpc->get_instance_id();
    (void)rpc->process_string(text);
    // A request must never free the processor: deleting it here would then crash.
    if (ObjectDB::get_instance(rpc_id) == rpc) {
        memdelete(rpc);
    } else {
        __builtin_trap();
    }
    return 0;
}
