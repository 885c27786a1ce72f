// Parses arbitrary text as a NodePath and asks every query of the result: names, sub-names, their
// concatenation, the property form, normalising, hashing and the text form. A path printed and
// parsed again must be the same path.
#include <cstddef>
#include <cstdint>

#include "core/string/node_path.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > 1 << 16) {
        return 0;
    }
    const NodePath path(fuzz_text(p_data, p_size));
    for (int i = 0; i < path.get_name_count(); i++) {
        (void)path.get_name(i);
    }
    for (int i = 0; i < path.get_subname_count(); i++) {
        (void)path.get_subname(i);
    }
    (void)path.get_concatenated_subnames();
    (void)path.get_as_property_path();
    (void)path.normalized();
    (void)path.cached_hash();
    const NodePath again{String(path)};
    if (!(again == path)) {
        __builtin_trap();
    }
    return 0;
}
