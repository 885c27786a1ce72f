// Arbitrary bytes as a JPEG file through the JPEG loader (libjpeg-turbo underneath): headers,
// component counts, sides and scan data from the input; the loader must refuse what it cannot
// decode and never read outside the input.
#include "modules/jpg/image_loader_jpegd.h"
#include "tests/fuzz/modules/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    static ImageLoaderJPG loader;
    (void)fuzz_load_image(loader, p_data, p_size);
    return 0;
}
