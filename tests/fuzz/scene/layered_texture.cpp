// Loads arbitrary bytes as a ".tex3d" and a ".texarr" file. Whatever the header and the layer
// records say, a load must fail cleanly or give a texture whose size and format are ones the
// image tables know, without reading past the file or allocating on the header's word.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "drivers/png/image_loader_png.h"
#include "scene/resources/texture.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {

bool set_up() {
    (void)fuzz_set_up_scene();
    Image::_lossless_unpack_func = &ImageLoaderPNG::lossless_unpack_png;
    return true;
}

void check(const Ref<Resource> &p_loaded) {
    Ref<TextureLayered> tex = p_loaded;
    if (tex.is_null()) {
        return;
    }
    if (tex->get_format() >= Image::FORMAT_MAX || tex->get_width() < 1 || tex->get_width() > 16384 ||
        tex->get_height() < 1 || tex->get_height() > 16384) {
        abort();
    }
    for (uint32_t i = 0; i < tex->get_depth() && i < 4; i++) {
        (void)tex->get_layer_data(int(i));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    MemoryFileSystem fs;
    const Bytes bytes(p_data, p_data + p_size);
    fs.add("res://fuzz.tex3d", bytes);
    fs.add("res://fuzz.texarr", bytes);
    ResourceFormatLoaderTextureLayered loader;
    Error err = OK;
    check(loader.load("res://fuzz.tex3d", "", &err));
    check(loader.load("res://fuzz.texarr", "", &err));
    return 0;
}
