// Fuzz target: navigation meshes and scenes from arbitrary text through the text resource loader
// (.tres or .tscn as the first byte chooses). A loaded NavigationMesh goes on a region of a map
// that is synchronised and queried (polygons may name any index, counts may be huge), and its own
// vertices and polygons, fanned into triangles, are baked with its own settings. Every
// NavigationMeshInstance of a loaded scene bakes the scene below it and hands the result back
// through the message queue. Nothing may crash, hang or read outside its memory; what the bakes
// build is not checked. Settings that would ask for more than a few million voxels within what a
// bake accepts are skipped: they are slow, not wrong.
#include <cmath>

#include "modules/navigation/navigation_mesh_generator.h"
#include "modules/navigation/vexel_navigation_server.h"
#include "scene/3d/navigation_mesh_instance.h"
#include "scene/resources/mesh.h"
#include "scene/resources/packed_scene.h"
#include "tests/fuzz/scene/scene_tree_fuzz.h"

namespace {

constexpr double MAX_FUZZ_CELLS = 1e6;
constexpr int MAX_SOURCE_TRIANGLES = 20000;

VexelNavigationServer *server = nullptr;
NavigationMeshGenerator *generator = nullptr;

void tear_down_navigation() {
    memdelete(generator);
    memdelete(server);
}

bool set_up() {
    fuzz_set_up_scene();
    ClassDB::register_virtual_class<NavigationServer>();
    ClassDB::register_class<NavigationMeshGenerator>();
    server = memnew(VexelNavigationServer);
    generator = memnew(NavigationMeshGenerator);
    atexit(tear_down_navigation); // runs before the scene's tear-down, registered earlier
    return true;
}

// Whether a bake of p_mesh over a box of p_extent stays small enough to run quickly; a grid beyond
// what a bake accepts is left to the bake, which refuses it before allocating.
bool small_enough(const Ref<NavigationMesh> &p_mesh, const Vector3 &p_extent) {
    const double cs = p_mesh->get_cell_size();
    const double cells = (double(p_extent.x) / cs + 1) * (double(p_extent.z) / cs + 1);
    return !(cells > MAX_FUZZ_CELLS && cells < 2.2e9) && p_mesh->get_verts_per_poly() < 1e6f;
}

// The extent a bake of p_mesh would voxelise: its fixed box when that has volume, otherwise the
// bounds of p_geometry.
Vector3 bake_extent(const Ref<NavigationMesh> &p_mesh, const NavigationMeshGenerator::SourceGeometry &p_geometry) {
    const AABB box = p_mesh->get_filter_baking_aabb();
    if (box.size.x > 0 && box.size.y > 0 && box.size.z > 0) {
        return box.size;
    }
    Vector3 low(INFINITY, INFINITY, INFINITY), high(-INFINITY, -INFINITY, -INFINITY);
    for (int i = 0; i < p_geometry.vertex_count(); i++) {
        for (int a = 0; a < 3; a++) {
            low[a] = MIN(low[a], p_geometry.vertices[i * 3 + a]);
            high[a] = MAX(high[a], p_geometry.vertices[i * 3 + a]);
        }
    }
    return p_geometry.vertex_count() > 0 ? high - low : Vector3();
}

void exercise_mesh(const Ref<NavigationMesh> &p_mesh) {
    const RID map = server->map_create();
    const RID region = server->region_create();
    server->region_set_map(region, map);
    server->region_set_navmesh(region, p_mesh);
    server->map_set_active(map, true);
    server->process(1.0f / 60);
    (void)server->map_get_path(map, Vector3(0, 0, 0), Vector3(3, 0, 3), true);
    (void)server->map_get_closest_point(map, Vector3(1, 1, 1));
    server->free(region);
    server->free(map);
    server->process(1.0f / 60);

    // The mesh's polygons as one triangle surface, indices as they stand.
    Array arrays;
    (void)arrays.resize(Mesh::ARRAY_MAX);
    arrays[Mesh::ARRAY_VERTEX] = p_mesh->get_vertices();
    PoolVector<int> indices;
    for (int p = 0; p < p_mesh->get_polygon_count() && indices.size() < MAX_SOURCE_TRIANGLES * 3; p++) {
        const PoolVector<int> polygon = p_mesh->get_polygon(p);
        for (int k = 2; k < polygon.size(); k++) {
            (void)indices.push_back(polygon[0]);
            (void)indices.push_back(polygon[k - 1]);
            (void)indices.push_back(polygon[k]);
        }
    }
    arrays[Mesh::ARRAY_INDEX] = indices;
    NavigationMeshGenerator::SourceGeometry geometry;
    NavigationMeshGenerator::_add_primitive_surface(arrays, Transform(), geometry);
    if (geometry.indices.size() == 0) {
        return;
    }
    if (!small_enough(p_mesh, bake_extent(p_mesh, geometry))) {
        return;
    }
    Ref<NavigationMesh> target = p_mesh->duplicate();
    NavigationMeshGenerator::_build_recast_navigation_mesh(target, geometry);
}

void exercise_scene(SceneTree *p_tree, Node *p_node) {
    fuzz_exercise_nodes<NavigationMeshInstance>(
        fuzz_find_nodes<NavigationMeshInstance>(p_node, 4), [&](NavigationMeshInstance *instance) {
            const Ref<NavigationMesh> mesh = instance->get_navigation_mesh();
            if (mesh.is_valid() && instance->is_inside_tree()) {
                // Everything the scene holds, in the instance's frame: more than any bake of it reads.
                NavigationMeshGenerator::SourceGeometry all;
                NavigationMeshGenerator::_parse_geometry(instance->get_global_transform().affine_inverse(), p_node, all,
                                                         NavigationMesh::PARSED_GEOMETRY_BOTH, 0xFFFFFFFF, true);
                if (all.indices.size() > MAX_SOURCE_TRIANGLES * 3 || !small_enough(mesh, bake_extent(mesh, all))) {
                    return;
                }
            }
            instance->bake_navigation_mesh(false);
        });
    MessageQueue::get_singleton()->flush();
    p_tree->iteration(1.0f / 60);
    server->process(1.0f / 60);
    p_tree->iteration_end();
    p_tree->idle(1.0f / 60);
    MessageQueue::get_singleton()->flush();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size < 1 || p_size > (1 << 16)) {
        return 0;
    }
    const String path = p_data[0] & 1 ? "res://fuzz.tscn" : "res://fuzz.tres";
    const FuzzTextFile file(path, p_data + 1, p_data + p_size);
    if (file.loaded.is_null()) {
        return 0;
    }
    const Ref<NavigationMesh> mesh = file.loaded;
    const Ref<PackedScene> scene = file.loaded;
    if (mesh.is_valid()) {
        exercise_mesh(mesh);
        return 0;
    }
    if (scene.is_null() || !scene->can_instance()) {
        return 0;
    }
    {
        const FuzzSceneTree run;
        Node *node = scene->instance();
        if (node) {
            fuzz_run_in_tree(run.tree, node, [&]() { exercise_scene(run.tree, node); });
        }
    }
    server->process(1.0f / 60);
    return 0;
}
