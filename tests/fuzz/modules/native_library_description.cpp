// Loads arbitrary bytes as a ".vxnlib" native library description through its resource loader,
// then reads everything the description selected and saves it back. The loader must refuse the
// file or give a description whose values answer, never crash; the entry and dependencies it picks
// for the running platform are only read, never opened (the fuzz OS opens no library).
#include <cstddef>
#include <cstdint>

#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "core/string/print_string.h"
#include "modules/vxnative/vxnative.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

bool set_up() {
    fuzz_set_up_core();
    ClassDB::register_class<VXNativeLibrary>();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 18)) {
        return 0;
    }
    MemoryFileSystem fs;
    fs.add("res://fuzz.vxnlib", Bytes(p_data, p_data + p_size));
    VXNativeLibraryResourceLoader loader;
    Error err = OK;
    Ref<VXNativeLibrary> library = loader.load("res://fuzz.vxnlib", "res://fuzz.vxnlib", &err);
    if (library.is_null()) {
        return 0;
    }
    (void)library->get_current_library_path();
    const PoolStringArray dependencies = library->get_current_dependencies();
    for (int i = 0; i < dependencies.size(); i++) {
        (void)dependencies[i].length();
    }
    (void)library->should_load_once();
    (void)library->is_singleton();
    (void)library->get_symbol_prefix().length();
    (void)library->is_reloadable();
    // What was read saves again, and the saved text loads again.
    VXNativeLibraryResourceSaver saver;
    if (saver.save("res://saved.vxnlib", library, 0) == OK) {
        Ref<VXNativeLibrary> again = loader.load("res://saved.vxnlib", "res://saved.vxnlib", &err);
        (void)again;
    }
    return 0;
}
