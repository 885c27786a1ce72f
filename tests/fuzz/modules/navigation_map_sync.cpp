// Fuzz target: navigation meshes built from arbitrary bytes (vertices of any value, NaN and
// infinities included, index lists of any length pointing anywhere, any cell size, height and
// edge margin, any region transform) on the regions of a map, then the map synchronised and
// queried (a path, closest points). Nothing may crash, hang or reach undefined behaviour; what the
// queries answer is not checked.

#include <cstring>

#include "modules/navigation/vexel_navigation_server.h"
#include "scene/resources/navigation_mesh.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

// Reads the input as a stream of bytes and floats; past its end everything reads as zero.
struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    float real() {
        float f = 0.0f;
        if (at + sizeof(float) <= size) {
            memcpy(&f, data + at, sizeof(float));
            at += sizeof(float);
        } else {
            at = size;
        }
        return f;
    }
    Vector3 vector() {
        const float x = real();
        const float y = real();
        const float z = real();
        return Vector3(x, y, z);
    }
};

bool set_up() {
    fuzz_set_up_core();
    ClassDB::register_class<NavigationMesh>();
    ClassDB::register_virtual_class<NavigationServer>();
    return true;
}

Ref<NavigationMesh> mesh_from(Reader &r) {
    Ref<NavigationMesh> mesh;
    mesh.instance();
    PoolVector<Vector3> vertices;
    const int vertex_count = r.byte() % 24;
    for (int i = 0; i < vertex_count; i++) {
        // Small grid points most of the time, so that polygons share edges; raw floats otherwise.
        const uint8_t kind = r.byte();
        if (kind & 1) {
            vertices.push_back(r.vector());
        } else {
            vertices.push_back(Vector3(float(kind >> 5), float((kind >> 3) & 3) * 0.25f, float(r.byte() % 8)));
        }
    }
    mesh->set_vertices(vertices);
    const int polygon_count = r.byte() % 12;
    for (int p = 0; p < polygon_count; p++) {
        PoolVector<int> polygon;
        const int corners = r.byte() % 7;
        for (int k = 0; k < corners; k++) {
            polygon.push_back(int(int8_t(r.byte()))); // negatives and indices past the vertices too
        }
        mesh->add_polygon(polygon);
    }
    return mesh;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    // Set up on the first input, after every static of the program exists (the tear-down at exit
    // then runs before they go).
    static const bool ready = set_up();
    (void)ready;
    Reader r{p_data, p_size};
    VexelNavigationServer *server = memnew(VexelNavigationServer);
    const RID map = server->map_create();
    const uint8_t settings = r.byte();
    if (settings & 1) {
        server->map_set_cell_size(map, r.real());
    }
    if (settings & 2) {
        server->map_set_cell_height(map, r.real());
    }
    if (settings & 4) {
        server->map_set_edge_connection_margin(map, r.real());
    }
    if (settings & 8) {
        server->map_set_up(map, r.vector());
    }
    server->map_set_active(map, true);

    RID regions[3];
    const int region_count = 1 + r.byte() % 3;
    for (int i = 0; i < region_count; i++) {
        regions[i] = server->region_create();
        const uint8_t flags = r.byte();
        if (flags & 1) {
            const Vector3 origin = r.vector();
            const Vector3 euler = r.vector();
            server->region_set_transform(regions[i], Transform(Basis(euler), origin));
        }
        server->region_set_navigation_layers(regions[i], 1u << (flags >> 5));
        server->region_set_map(regions[i], map);
        server->region_set_navmesh(regions[i], mesh_from(r));
    }
    server->process(0.016f);

    const Vector3 from = r.vector();
    const Vector3 to = r.vector();
    const uint8_t query = r.byte();
    (void)server->map_get_path(map, from, to, query & 1, 1u << (query >> 5));
    (void)server->map_get_closest_point(map, from);
    (void)server->map_get_closest_point_normal(map, to);
    (void)server->map_get_closest_point_owner(map, from);
    (void)server->map_get_closest_point_to_segment(map, from, to, query & 2);

    // A second sync after a change of cells: every region rebuilds.
    if (settings & 16) {
        server->map_set_cell_size(map, r.real());
        server->process(0.016f);
        (void)server->map_get_path(map, to, from, query & 4, 0xFFFFFFFFu);
    }

    for (int i = 0; i < region_count; i++) {
        server->free(regions[i]);
    }
    server->free(map);
    server->process(0.016f);
    memdelete(server);
    return 0;
}
