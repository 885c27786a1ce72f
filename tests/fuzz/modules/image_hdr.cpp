// Arbitrary bytes as a Radiance HDR file (the first byte chooses the linear conversion): header
// lines, resolution, flat and run-length rows from the input; no run may write past its row.
#include "modules/hdr/image_loader_hdr.h"
#include "tests/fuzz/modules/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size < 1) {
        return 0;
    }
    static ImageLoaderHDR loader;
    (void)fuzz_load_image(loader, p_data + 1, p_size - 1, (p_data[0] & 1) != 0);
    return 0;
}
