#ifndef VEXEL_TESTS_FUZZ_COMMON_H
#define VEXEL_TESTS_FUZZ_COMMON_H

// Set-up shared by the fuzz targets: the core once per process, torn down at exit (so records and
// bindings are released rather than reported as leaks), and the engine's reports silenced: reports
// about malformed input are expected, and printing them would only slow the runs down.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/object/reference.h"
#include "core/os/os.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/register_core_types.h"
#include "core/string/print_string.h"
#include "core/string/ustring.h"

// Reports go through the OS's logger, which the switch below silences (without an OS they go to
// standard error whatever the switch says); the OS lives for the whole run.
inline OS *fuzz_os = nullptr;

inline bool fuzz_set_up_core() {
    fuzz_os = new OS;
    register_core_types();
    atexit(unregister_core_types);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

// The input as text: UTF-8 when it is, otherwise its bytes as Latin-1, so the reader always sees it.
inline String fuzz_text(const uint8_t *p_data, size_t p_size) {
    String text;
    if (!text.parse_utf8((const char *)p_data, (int)p_size)) {
        return text;
    }
    text = String();
    for (size_t i = 0; i < p_size; i++) {
        text += (CharType)p_data[i];
    }
    return text;
}

// Plain objects decoded in full belong to the caller: frees every one the value holds.
inline void fuzz_free_plain_objects(const Variant &p_value) {
    switch (p_value.get_type()) {
    case Variant::OBJECT: {
        Object *object = p_value;
        if (object && !Object::cast_to<Reference>(object)) {
            memdelete(object);
        }
    } break;
    case Variant::ARRAY: {
        const Array array = p_value;
        for (int i = 0; i < array.size(); i++) {
            fuzz_free_plain_objects(array[i]);
        }
    } break;
    case Variant::DICTIONARY: {
        const Dictionary dictionary = p_value;
        fuzz_free_plain_objects(dictionary.keys());
        fuzz_free_plain_objects(dictionary.values());
    } break;
    default:
        break;
    }
}

#endif // VEXEL_TESTS_FUZZ_COMMON_H
