// Feeds arbitrary bytes to the native library description loader as a ".vxnlib" file, then reads
// every dynamic property back and saves the description again. The loader must give a library for
// every file it read whole, nothing with an error for the rest, and never crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/object/class_db.h"
#include "modules/vxnative/vxnative.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

std::string fuzz_dir;

void remove_fuzz_dir() {
    unlink((fuzz_dir + "/in.vxnlib").c_str());
    unlink((fuzz_dir + "/out.vxnlib").c_str());
    unlink((fuzz_dir + "/out.vxnlib.tmp").c_str());
    rmdir(fuzz_dir.c_str());
}

bool set_up() {
    fuzz_set_up_core();
    ClassDB::register_class<VXNativeLibrary>();
    char pattern[] = "/tmp/vxnative_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) {
        abort();
    }
    fuzz_dir = pattern;
    atexit(remove_fuzz_dir);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    const std::string in_path = fuzz_dir + "/in.vxnlib";
    FILE *f = fopen(in_path.c_str(), "wb");
    if (!f) {
        abort();
    }
    if (p_size && fwrite(p_data, 1, p_size, f) != p_size) {
        abort();
    }
    fclose(f);

    VXNativeLibraryResourceLoader loader;
    Error err = OK;
    Ref<VXNativeLibrary> library = loader.load(String::utf8(in_path.c_str()), String(), &err);
    if (library.is_null() != (err != OK)) {
        abort(); // a library exactly when the whole file was read
    }
    if (library.is_null()) {
        return 0;
    }
    List<PropertyInfo> properties;
    library->get_property_list(&properties);
    for (const List<PropertyInfo>::Element *e = properties.front(); e; e = e->next()) {
        library->get(e->get().name);
    }
    (void)library->get_current_library_path();
    (void)library->get_current_dependencies();
    VXNativeLibraryResourceSaver saver;
    (void)saver.save(String::utf8((fuzz_dir + "/out.vxnlib").c_str()), library); // may refuse odd names
    return 0;
}
