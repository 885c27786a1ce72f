// Feeds arbitrary bytes to the binary Variant decoder, with and without full objects allowed. The
// decoder must refuse or accept every input without reading past it, allocating on trust or
// crashing; what it accepts must encode again (both passes agreeing on the length) into bytes that
// decode in full. The second encoding may be shorter than the first, never longer: a text that
// starts with a byte-order mark loses it on each decoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/io/marshalls.h"
#include "core/os/os.h"
#include "core/string/print_string.h"
#include "core/register_core_types.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

// Reports are expected for most inputs; printing them and the UTF-8 decoder's lines would only slow
// the runs down. The core is shut down at exit, before the statics that hold the class table go.
bool set_up() {
    // Reports go through the OS's logger, which the switch below silences; without an OS they
    // would go to standard error whatever the switch says.
    static OS *os = new OS;
    (void)os;
    register_core_types();
    atexit(unregister_core_types);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

void check_round_trip(const Variant &p_value, int p_used, size_t p_size) {
    // Only a trailing byte array's missing padding lets a value claim more than it was given.
    if (p_used < 4 || p_used % 4 != 0 || (size_t)p_used > p_size + 3) {
        __builtin_trap();
    }
    int len = 0;
    if (encode_variant(p_value, nullptr, len) != OK) {
        __builtin_trap(); // whatever decodes must encode
    }
    std::vector<uint8_t> first(len);
    int written = 0;
    if (encode_variant(p_value, first.data(), written) != OK || written != len) {
        __builtin_trap();
    }
    Variant again;
    int used = 0;
    if (decode_variant(again, first.data(), len, &used) != OK || used != len) {
        __builtin_trap();
    }
    int len_again = 0;
    if (encode_variant(again, nullptr, len_again) != OK || len_again > len) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    // A block of exactly the input's size, so that a read past it is caught.
    std::vector<uint8_t> bytes(p_data, p_data + p_size);
    const uint8_t *buffer = bytes.empty() ? nullptr : bytes.data();

    for (bool allow_objects : {false, true}) {
        Variant value;
        int used = 0;
        if (decode_variant(value, buffer, (int)p_size, &used, allow_objects) == OK) {
            check_round_trip(value, used, p_size);
            fuzz_free_plain_objects(value);
        }
    }
    return 0;
}
