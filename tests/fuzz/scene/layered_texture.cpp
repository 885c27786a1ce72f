// Loads arbitrary bytes as a ".tex3d" and a ".texarr" file. Whatever the header and the layer
// records say, a load must fail cleanly or give a texture whose size and format are ones the
// image tables know, without reading past the file or allocating on the header's word.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"
#include "core/string/print_string.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "scene/register_scene_types.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

ProjectSettings *settings = nullptr;
MessageQueue *queue = nullptr;
VisualServerRaster *visual_server = nullptr;

void tear_down() {
    unregister_scene_types();
    memdelete(visual_server);
    memdelete(queue);
    memdelete(settings);
    unregister_core_types();
}

bool set_up() {
    fuzz_os = new OS; // so that the switches below silence reports too (see fuzz_common.h)
    register_core_types();
    settings = memnew(ProjectSettings);
    queue = memnew(MessageQueue);
    RasterizerDummy::make_current();
    visual_server = memnew(VisualServerRaster);
    register_scene_types();
    Image::_lossless_unpack_func = &ImageLoaderPNG::lossless_unpack_png;
    atexit(tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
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
