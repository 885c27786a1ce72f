/*
 * Keeps the signature-independent state of a bind: its id, type codes and defaults, which
 * fixed-signature calls read here for each argument left out.
 */
#include "core/object/method_bind.h"

int MethodBind::last_method_id = 0;

namespace {
// What an argument without value or default reads as.
const Variant nil_argument;
} // namespace

MethodBind::MethodBind() {
    method_id = last_method_id++;
}

MethodBind::~MethodBind() {
    if (argument_types) {
        memdelete_arr(argument_types);
    }
}

void MethodBind::_generate_argument_types(int p_count) {
    set_argument_count(p_count);
    if (argument_types) {
        memdelete_arr(argument_types);
        // Cleared before the allocation, so that if it fails get_argument_type finds null and
        // answers Nil instead of reading freed memory.
        argument_types = nullptr;
    }
    Variant::Type *types = memnew_arr(Variant::Type, p_count + 1);
    if (!types) {
        return; // reported by the allocator
    }
    types[0] = _gen_argument_type(-1);
    for (int i = 0; i < p_count; i++) {
        types[i + 1] = _gen_argument_type(i);
    }
    argument_types = types;
}

const Variant &MethodBind::_get_default_argument_ref(int p_argument) const {
    // With three arguments and two defaults, argument 2 gives index 0, argument 1 gives 1, and
    // argument 0 gives 2, past the end, so Nil.
    const int idx = argument_count - p_argument - 1;
    if (idx < 0 || idx >= default_arguments.size()) {
        return nil_argument;
    }
    return default_arguments[idx];
}

PropertyInfo MethodBind::get_argument_info(int p_argument) const {
    ERR_FAIL_INDEX_V(p_argument, get_argument_count(), PropertyInfo());
    return _gen_argument_type_info(p_argument);
}

void MethodBind::set_default_arguments(const Vector<Variant> &p_defaults) {
    default_arguments = p_defaults;
    default_argument_count = default_arguments.size();
}
