// Loads arbitrary bytes as a binary resource file ("RSRC" or "RSCC"), step by step, and asks the
// header queries (type, dependencies). The loader must refuse or load each input without reading
// past the file, allocating on trust, recursing without bound or crashing.
#include <cstddef>
#include <cstdint>

#include "core/io/resource_format_binary.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    MemoryFileSystem fs;
    fs.add("res://fuzz.res", Bytes(p_data, p_data + p_size));

    Ref<ResourceFormatLoaderBinary> loader;
    loader.instance();
    (void)loader->get_resource_type("res://fuzz.res");
    List<String> dependencies;
    loader->get_dependencies("res://fuzz.res", &dependencies, true);

    // Dependencies and internal references load through the loader table: nothing else exists in
    // the memory file system, so they fail (and are reported) without leaving it.
    ResourceLoader::set_abort_on_missing_resources(p_size & 1);
    Ref<ResourceInteractiveLoader> steps = loader->load_interactive("res://fuzz.res", "res://fuzz.res");
    if (steps.is_valid()) {
        for (int i = 0; i < 100000 && steps->poll() == OK; i++) {
        }
        Ref<Resource> loaded = steps->get_resource();
        (void)loaded;
    }
    return 0;
}
