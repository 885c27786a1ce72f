// Loads arbitrary bytes as a gettext catalogue (PO text, or MO when the bytes begin with its
// magic). The loader must refuse or load each input without reading past the file or crashing.
#include <cstddef>
#include <cstdint>

#include "core/io/translation_loader_po.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    MemoryFileSystem fs;
    fs.add("res://fuzz.po", Bytes(p_data, p_data + p_size));
    TranslationLoaderPO loader;
    Error err = OK;
    Ref<Resource> loaded = loader.load("res://fuzz.po", "", &err);
    if (loaded.is_valid() != (err == OK)) {
        __builtin_trap(); // OK exactly when a catalogue comes back
    }
    return 0;
}
