// Arbitrary bytes as SVG text at a scale the first byte picks (1/16 to 2): the reader and the
// rasteriser take any markup, path data, numbers and nesting; sizes past the image limit are
// refused before anything is allocated.
#include <vector>

#include "modules/svg/image_loader_svg.h"
#include "tests/fuzz/modules/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size < 1 || p_size > 65536) {
        return 0;
    }
    const float scale = float(1 + p_data[0] % 32) / 16.0f;
    std::vector<char> text(p_data + 1, p_data + p_size);
    text.push_back('\0');
    Ref<Image> image;
    image.instance();
    const Error err = ImageLoaderSVG::_create_image(image, text.data(), scale);
    if (err == OK) {
        fuzz_check_image(image);
    }
    return 0;
}
