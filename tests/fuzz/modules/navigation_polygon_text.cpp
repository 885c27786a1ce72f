// Fuzz target: navigation polygons from text resources (vertices of any value, polygons naming any
// index, negative ones and ones far past the vertices included, outlines of any length, holes that
// cannot be bridged), turned into convex polygons from their outlines, handed as meshes to a
// region of a 2D map through the 2D navigation server and queried there, also as the polygon of a
// NavigationPolygonInstance in a tree. Nothing may crash, hang or read outside an array; what the
// queries answer is not checked.

#include <cstddef>
#include <cstdint>

#include "core/object/message_queue.h"
#include "modules/navigation/vexel_navigation_server.h"
#include "scene/2d/navigation_2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "servers/navigation_2d_server.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {

VexelNavigationServer *server = nullptr;
Navigation2DServer *server_2d = nullptr;

void tear_down() {
    memdelete(server_2d);
    memdelete(server);
}

bool set_up() {
    fuzz_set_up_scene();
    ClassDB::register_virtual_class<NavigationServer>();
    ClassDB::register_virtual_class<Navigation2DServer>();
    server = memnew(VexelNavigationServer);
    server_2d = memnew(Navigation2DServer);
    atexit(tear_down); // before the scene's tear-down, which was registered first
    return true;
}

void query(RID p_map, const Ref<NavigationPolygon> &p_polygon) {
    const PoolVector<Vector2> vertices = p_polygon->get_vertices();
    Vector2 from(-3, -3), to(40, 40);
    if (vertices.size() > 1) {
        from = vertices[0];
        to = vertices[vertices.size() - 1];
    }
    (void)server_2d->map_get_path(p_map, from, to, true);
    (void)server_2d->map_get_path(p_map, from, to, false);
    (void)server_2d->map_get_closest_point(p_map, (from + to) / 2);
    (void)server_2d->map_get_closest_point_owner(p_map, to);
}

void exercise(const Ref<NavigationPolygon> &p_polygon) {
    // As stored: the mesh copies bad indices as they are; the map must cope with them.
    const RID map = server_2d->map_create();
    server_2d->map_set_active(map, true);
    const RID region = server_2d->region_create();
    server_2d->region_set_map(region, map);
    server_2d->region_set_transform(region, Transform2D(0.5f, Vector2(3, -2)));
    server_2d->region_set_navpoly(region, p_polygon);
    server->process(0.016f);
    query(map, p_polygon);

    // Computed from the outlines (or refused), then the same through a node in a tree.
    p_polygon->make_polygons_from_outlines();
    (void)p_polygon->get_mesh();
    for (int i = -1; i <= p_polygon->get_polygon_count(); i++) {
        (void)p_polygon->get_polygon(i);
    }
    server_2d->region_set_navpoly(region, p_polygon);
    server->process(0.016f);
    query(map, p_polygon);
    server_2d->free(region);
    server_2d->free(map);

    SceneTree *tree = memnew(SceneTree);
    tree->init();
    Navigation2D *nav = memnew(Navigation2D);
    tree->get_root()->add_child(nav);
    NavigationPolygonInstance *instance = memnew(NavigationPolygonInstance);
    instance->set_navigation_polygon(p_polygon);
    nav->add_child(instance);
    tree->iteration(0.016f);
    server->process(0.016f);
    (void)nav->get_simple_path(Vector2(0, 0), Vector2(10, 10));
    tree->finish();
    memdelete(tree);
    server->process(0.016f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    // A few hundred outline points: ear clipping is quadratic in a polygon's points.
    if (p_size > 4096) {
        return 0;
    }
    MemoryFileSystem fs;
    const Bytes bytes(p_data, p_data + p_size);
    fs.add("res://fuzz.tres", bytes);
    ResourceLoader::set_abort_on_missing_resources(true);
    {
        const Ref<Resource> loaded = fuzz_load_text("res://fuzz.tres", 10000);
        const Ref<NavigationPolygon> polygon = loaded;
        if (polygon.is_valid()) {
            exercise(polygon);
        }
    }
    MessageQueue::get_singleton()->flush();
    return 0;
}
