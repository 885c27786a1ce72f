// Arbitrary bytes as a WebP file through the WebP loader, and the same bytes behind the "WEBP" tag
// as a packed block; a decoded image is packed again, lossless, and must unpack to the same pixels
// (in the same format, where the packer keeps it).
#include <cstring>

#include "modules/webp/image_loader_webp.h"
#include "tests/fuzz/modules/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    static ImageLoaderWEBP loader;
    (void)fuzz_load_image(loader, p_data, p_size);

    PoolVector<uint8_t> block;
    if (block.resize(int(p_size + 4)) != OK) {
        return 0;
    }
    {
        PoolVector<uint8_t>::Write w = block.write();
        memcpy(w.ptr(), "WEBP", 4);
        if (p_size) {
            memcpy(w.ptr() + 4, p_data, p_size);
        }
    }
    const Ref<Image> unpacked = _webp_lossy_unpack(block);
    fuzz_check_image(unpacked);
    // The packer keeps RGB8, and RGBA8 with some alpha; opaque RGBA8 goes through RGB8.
    const bool format_kept = unpacked.is_valid() && (unpacked->get_format() == Image::FORMAT_RGB8 ||
                                                     unpacked->detect_alpha() != Image::ALPHA_NONE);
    if (format_kept && unpacked->get_width() * unpacked->get_height() <= 4096) {
        const Ref<Image> again = _webp_lossy_unpack(_webp_lossless_pack(unpacked));
        if (again.is_null() || again->get_data().size() != unpacked->get_data().size() ||
            memcmp(again->get_data().read().ptr(), unpacked->get_data().read().ptr(), unpacked->get_data().size()) != 0) {
            abort();
        }
    }
    return 0;
}
