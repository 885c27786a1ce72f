// Reads arbitrary bytes back as a stored mesh surface (a format mask, counts and the vertex and index
// bytes, as an array mesh's saved resource hands them to the server), then packs what came out
// again. Whatever the format bits and counts say, the reader must stay inside the buffers it was
// given and the packer must refuse or accept the arrays without crashing.
#include <cstddef>
#include <cstdint>

#include "core/config/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

ProjectSettings *settings = nullptr;
VisualServerRaster *visual_server = nullptr;

void tear_down() {
    memdelete(visual_server);
    memdelete(settings);
}

bool set_up() {
    fuzz_set_up_core();
    settings = memnew(ProjectSettings);
    RasterizerDummy::make_current();
    visual_server = memnew(VisualServerRaster);
    atexit(tear_down); // before the core goes
    return true;
}

uint32_t read_u32(const uint8_t *p_data, size_t p_size, size_t &r_at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) {
        value |= uint32_t(r_at < p_size ? p_data[r_at++] : 0) << (8 * i);
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;

    size_t at = 0;
    const uint32_t format = read_u32(p_data, p_size, at);
    // Counts as a file may give them, sign included; kept small enough to run fast.
    const int vertex_count = int32_t(read_u32(p_data, p_size, at)) % 4096;
    const int index_count = int32_t(read_u32(p_data, p_size, at)) % 4096;
    const size_t split = at + (at < p_size ? (p_size - at) / 2 : 0);

    PoolVector<uint8_t> vertex_bytes;
    PoolVector<uint8_t> index_bytes;
    for (size_t i = at; i < p_size; i++) {
        (i < split ? vertex_bytes : index_bytes).push_back(p_data[i]);
    }

    const RID mesh = visual_server->mesh_create();
    visual_server->mesh_add_surface(mesh, format, VisualServer::PRIMITIVE_TRIANGLES, vertex_bytes, vertex_count,
                                    index_bytes, index_count, AABB());
    if (visual_server->mesh_get_surface_count(mesh) > 0) {
        const Array arrays = visual_server->mesh_surface_get_arrays(mesh, 0);
        if (arrays.size() == VisualServer::ARRAY_MAX) {
            const RID again = visual_server->mesh_create();
            visual_server->mesh_add_surface_from_arrays(again, VisualServer::PRIMITIVE_TRIANGLES, arrays, Array(),
                                                        format);
            visual_server->free(again);
        }
    }
    visual_server->free(mesh);
    return 0;
}
