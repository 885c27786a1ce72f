// Loads arbitrary bytes as a ".stex" stream texture. Whatever the header's sizes, format word and
// record counts say, the reader must refuse or load without reading past the file or allocating
// more than the file could fill, and a loaded texture must answer its queries.
#include <cstddef>
#include <cstdint>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "drivers/dummy/rasterizer_dummy.h"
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
    atexit(tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 18)) {
        return 0;
    }
    MemoryFileSystem fs;
    fs.add("res://fuzz.stex", Bytes(p_data, p_data + p_size));
    Ref<StreamTexture> texture;
    texture.instance();
    if (texture->load("res://fuzz.stex") == OK) {
        (void)texture->get_size();
        (void)texture->is_pixel_opaque(1, 1);
        Ref<Image> image = texture->get_data();
        (void)image;
    }
    return 0;
}
