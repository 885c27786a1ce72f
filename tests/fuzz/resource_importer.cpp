// Reads arbitrary bytes as the ".import" record of a source asset through every query of the
// import remapping. Each must answer or refuse without crashing or reading past the record.
#include <cstddef>
#include <cstdint>

#include "core/io/resource_importer.h"
#include "core/os/os.h"
#include "core/register_core_types.h"
#include "core/string/print_string.h"
#include "tests/core/io/memory_files.h"

namespace {

OS *os = nullptr; // "path.<feature>" keys ask the OS

void tear_down() {
    delete os;
    unregister_core_types();
}

bool set_up() {
    register_core_types();
    os = new OS;
    _print_line_enabled = false;
    _print_error_enabled = false;
    atexit(tear_down);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 16)) {
        return 0;
    }
    MemoryFileSystem fs;
    fs.add("res://icon.png.import", Bytes(p_data, p_data + p_size));

    ResourceFormatImporter *importer = ResourceFormatImporter::get_singleton();
    if (!importer) {
        __builtin_trap(); // core registration makes it
    }
    (void)importer->get_internal_resource_path("res://icon.png");
    (void)importer->get_resource_type("res://icon.png");
    (void)importer->is_import_current("res://icon.png");
    (void)importer->get_import_group_path("res://icon.png");
    (void)importer->get_import_metadata("res://icon.png");
    (void)importer->get_import_rank("res://icon.png");
    Error err = OK;
    Ref<Resource> loaded = importer->load("res://icon.png", "", &err);
    (void)loaded;
    return 0;
}
