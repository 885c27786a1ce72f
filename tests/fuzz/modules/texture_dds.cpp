// Arbitrary bytes as a DDS file: header words, pixel layouts, sides, mipmap counts and level sizes
// from the input, bounded by the file before anything is allocated.
#include "modules/dds/texture_loader_dds.h"
#include "tests/fuzz/modules/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const std::string path = fuzz_set_up_scratch_file("dds");
    if (!fuzz_write_scratch_file(path, p_data, p_size)) {
        return 0;
    }
    Ref<ResourceFormatDDS> loader;
    loader.instance();
    Error err = OK;
    (void)loader->load(String::utf8(path.c_str()), "", &err);
    return 0;
}
