// Feeds arbitrary bytes to the binary settings loader ("project.binary": "ECFG", a count, then keys and encoded values)
// on a detached settings table, then reads and prints every setting it holds. The loader must end
// every input without crashing, stalling, reading past the file or allocating on its word.
#include <cstddef>
#include <cstdint>

#include "core/config/project_settings.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    MemoryFileSystem fs;
    fs.add("/p/project.binary", Bytes(p_data, p_data + p_size));
    ProjectSettings *settings = memnew(ProjectSettings); // not the singleton: a table of its own
    (void)settings->_load_settings_binary("/p/project.binary");
    List<PropertyInfo> properties;
    settings->get_property_list(&properties);
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        (void)String(settings->get(E->get().name)); // every value kept must print
    }
    memdelete(settings);
    if (MemoryFile::live_count() != 0) {
        __builtin_trap(); // the loader left its file open
    }
    return 0;
}
