// Feeds arbitrary text to the base64 decoders of Marshalls: to raw bytes, to UTF-8 text and to a
// Variant (with and without full objects). Each must refuse or decode without reading past the
// text; raw bytes that decode must encode back to text that decodes to the same bytes.
#include <cstddef>
#include <cstdint>

#include "core/bind/core_bind.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > (1 << 18)) {
        return 0;
    }
    static _Marshalls *marshalls = _Marshalls::get_singleton() ? _Marshalls::get_singleton() : memnew(_Marshalls);
    const String text = fuzz_text(p_data, p_size);

    const PoolVector<uint8_t> raw = marshalls->base64_to_raw(text);
    if (raw.size() > 0) {
        const PoolVector<uint8_t> again = marshalls->base64_to_raw(marshalls->raw_to_base64(raw));
        if (again.size() != raw.size()) {
            __builtin_trap();
        }
        PoolVector<uint8_t>::Read a = raw.read();
        PoolVector<uint8_t>::Read b = again.read();
        for (int i = 0; i < raw.size(); i++) {
            if (a[i] != b[i]) {
                __builtin_trap();
            }
        }
    }
    (void)marshalls->base64_to_utf8(text);
    (void)marshalls->base64_to_variant(text, false);
    fuzz_free_plain_objects(marshalls->base64_to_variant(text, true));
    return 0;
}
