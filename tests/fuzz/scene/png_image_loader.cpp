// Feeds arbitrary bytes to the PNG image loader as the content of a `.png` file, and to the
// lossless unpacker as a stored block. Whatever the chunks, sizes or compressed data say, a load
// must fail cleanly or give an image whose data is exactly what its size and format call for, and
// such an image must encode and decode back to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/io/file_access_memory.h"
#include "drivers/png/image_loader_png.h"
#include "drivers/png/png_driver_common.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

void check_image(const Ref<Image> &p_image) {
    int mipmaps = 0;
    const int64_t expected =
        Image::_get_dst_image_size(p_image->get_width(), p_image->get_height(), p_image->get_format(), mipmaps, 0);
    if (p_image->has_mipmaps() || p_image->get_data().size() != expected) {
        abort();
    }
    PoolVector<uint8_t> png;
    Ref<Image> back;
    back.instance();
    const PoolVector<uint8_t> data = p_image->get_data();
    if (image_to_png(p_image, png) != OK ||
        png_to_image(png.read().ptr(), size_t(png.size()), false, back) != OK ||
        back->get_format() != p_image->get_format() || back->get_data().size() != data.size() ||
        memcmp(back->get_data().read().ptr(), data.read().ptr(), size_t(data.size())) != 0) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    // Set up on the first input, after every static of the engine exists, so that the clean-up at
    // exit runs before those statics go.
    static const bool core_ready = fuzz_set_up_core();
    (void)core_ready;
    std::vector<uint8_t> bytes(p_data, p_data + p_size);
    ImageLoaderPNG loader;

    {
        FileAccessMemory file;
        if (file.open_custom(bytes.empty() ? nullptr : bytes.data(), bytes.size()) == OK) {
            Ref<Image> image;
            image.instance();
            if (loader.load_image(image, &file, false, 1.0f) == OK) {
                check_image(image);
            }
        }
    }

    PoolVector<uint8_t> block;
    if (p_size < size_t(INT32_MAX - 4) && block.resize(int(p_size + 4)) == OK) {
        PoolVector<uint8_t>::Write w = block.write();
        memcpy(w.ptr(), "PNG ", 4);
        if (p_size) {
            memcpy(w.ptr() + 4, p_data, p_size);
        }
    }
    Ref<Image> unpacked = ImageLoaderPNG::lossless_unpack_png(block);
    if (unpacked.is_valid()) {
        check_image(unpacked);
    }
    return 0;
}
