// Loads arbitrary bytes as a ".image" file, with the PNG decoder registered: the magic, the
// length-prefixed format name and the embedded file all come from the input. The loader must
// refuse or load each input without reading past the file, and report OK exactly when an image
// comes back; a loaded image must hold the size rule's bytes for its size and format.
#include <cstddef>
#include <cstdint>

#include "core/io/image_loader.h"
#include "drivers/png/image_loader_png.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    static ImageLoaderPNG png;
    static const bool registered = (ImageLoader::add_image_format_loader(&png), true);
    (void)ready, (void)registered;
    if (p_size > (1 << 20)) {
        return 0;
    }
    MemoryFileSystem fs;
    fs.add("res://fuzz.image", Bytes(p_data, p_data + p_size));
    ResourceFormatLoaderImage loader;
    Error err = OK;
    Ref<Image> image = loader.load("res://fuzz.image", "", &err);
    if (image.is_valid() != (err == OK)) {
        __builtin_trap();
    }
    if (image.is_valid() && !image->is_empty()) {
        int levels = 0;
        const int64_t expected = Image::_get_dst_image_size(image->get_width(), image->get_height(),
                                                            image->get_format(), levels,
                                                            image->has_mipmaps() ? -1 : 0);
        if (expected != image->get_data().size()) {
            __builtin_trap();
        }
    }
    return 0;
}
