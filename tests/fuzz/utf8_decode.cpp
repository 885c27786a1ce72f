// Feeds arbitrary bytes to the UTF-8 decoder. Accepted text must encode back to the same bytes
// (overlong forms, surrogates and values above U+10FFFF are refused, so nothing else can decode).
#include <cstring>

#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    String text;
    if (text.parse_utf8((const char *)p_data, (int)p_size)) {
        return 0; // refused
    }
    const CharString back = text.utf8();
    // The decoder stops at a zero byte and drops a leading byte-order mark: compare what it kept.
    size_t skip = 0;
    if (p_size >= 3 && p_data[0] == 0xEF && p_data[1] == 0xBB && p_data[2] == 0xBF) {
        skip = 3;
    }
    const size_t read = strnlen((const char *)p_data + skip, p_size - skip);
    if ((size_t)back.length() != read || memcmp(back.get_data(), p_data + skip, read) != 0) {
        __builtin_trap();
    }
    return 0;
}
