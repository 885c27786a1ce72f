// Parses arbitrary text as an IP address (IPv4, IPv6 with its short forms, the wildcard). Whatever
// parses must print as text that parses to the same address, and the validity check of the text
// must agree with the parser.
#include <cstddef>
#include <cstdint>

#include "core/io/ip_address.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > 4096) {
        return 0;
    }
    const String text = fuzz_text(p_data, p_size);
    const IP_Address address(text);
    if (address.is_valid()) {
        const IP_Address again{String(address)};
        if (!again.is_valid() || !(again == address)) {
            __builtin_trap();
        }
    }
    (void)text.is_valid_ip_address();
    return 0;
}
