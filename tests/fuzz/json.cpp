// Feeds arbitrary text to the JSON reader. What it accepts must print, and the printed text must
// read back to a value that prints the same (JSON's round trip).
#include "core/io/json.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    Variant value;
    String error;
    int line = 0;
    if (JSON::parse(fuzz_text(p_data, p_size), value, error, line) != OK) {
        return 0;
    }
    const String printed = JSON::print(value, "", true);
    Variant again;
    if (JSON::parse(printed, again, error, line) != OK) {
        // A number beyond the double range reads as infinity, which JSON cannot write back.
        if (printed.find("inf") != -1 || printed.find("nan") != -1) {
            return 0;
        }
        __builtin_trap();
    }
    if (JSON::print(again, "", true) != printed) {
        __builtin_trap(); // accepted, printed, and then refused or changed
    }
    return 0;
}
