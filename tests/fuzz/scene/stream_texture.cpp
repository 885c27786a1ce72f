// Loads arbitrary bytes as a ".stex" stream texture. Whatever the header's sizes, format word and
// record counts say, the reader must refuse or load without reading past the file or allocating
// more than the file could fill, and a loaded texture must answer its queries.
#include <cstddef>
#include <cstdint>

#include "scene/resources/texture.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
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
