// Grid-map cells as scenes store them. The first byte chooses the form: odd, the rest is a text
// scene (.tscn) whose grid maps are taken as they loaded; even, the rest is the "cells" array
// itself (little-endian ints, three a cell) set as "data" on a grid map with a small library. Each
// map then runs in a scene tree: its octants update deferred, are rebuilt with another octant
// size, baked and unbaked, and edited; its stored cells must read back to the same ints and name
// only cells it can hold. Whatever the keys, items and orientations, nothing may crash, hang or
// read freed memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modules/gridmap/grid_map.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/primitive_meshes.h"
#include "tests/fuzz/scene/scene_tree_fuzz.h"

namespace {

bool set_up() {
    fuzz_set_up_scene();
    ClassDB::register_class<GridMap>();
    return true;
}

PoolVector<int> stored_cells(const GridMap *p_map) {
    const Dictionary data = p_map->get("data");
    return data.get("cells", Variant());
}

void check_stored_cells(GridMap *p_map) {
    const PoolVector<int> written = stored_cells(p_map);
    if (written.size() % 3 != 0 || written.size() / 3 != p_map->get_used_cells().size()) {
        __builtin_trap();
    }
    for (int i = 0; i < written.size(); i += 3) {
        // Only 48 key bits, 16 item bits and 5 orientation bits are ever kept.
        if ((uint32_t(written[i + 1]) >> 16) != 0 || (uint32_t(written[i + 2]) >> 21) != 0) {
            __builtin_trap();
        }
    }
    GridMap *again = memnew(GridMap);
    Dictionary data;
    data["cells"] = written;
    again->set("data", data);
    fuzz_trap_unless_same(written, stored_cells(again));
    memdelete(again);
    int in_octants = 0;
    const Vector<GridMap::OctantInfo> octants = p_map->get_octants();
    for (int i = 0; i < octants.size(); i++) {
        in_octants += octants[i].cell_count;
    }
    if (in_octants != p_map->get_used_cells().size()) {
        __builtin_trap();
    }
}

void exercise(SceneTree *p_tree, GridMap *p_map) {
    p_tree->iteration(1.0f / 60);
    p_tree->iteration_end();
    p_tree->idle(1.0f / 60);
    MessageQueue::get_singleton()->flush();
    check_stored_cells(p_map);
    p_map->set_octant_size(3);
    p_map->set_bake_navigation(true);
    MessageQueue::get_singleton()->flush();
    p_map->make_baked_meshes();
    p_map->set_cell_item(0, 0, 0, 1, 5);
    p_map->set_cell_item(-1, -1, -1, -1);
    MessageQueue::get_singleton()->flush();
    check_stored_cells(p_map);
    (void)p_map->get_meshes();
    p_map->clear();
    MessageQueue::get_singleton()->flush();
}

Ref<MeshLibrary> small_library() {
    Ref<MeshLibrary> library;
    library.instance();
    Ref<CubeMesh> cube;
    cube.instance();
    Ref<BoxShape> box;
    box.instance();
    Vector<MeshLibrary::ShapeData> shapes;
    MeshLibrary::ShapeData shape;
    shape.shape = box;
    (void)shapes.push_back(shape);
    for (int id = 0; id < 3; id++) {
        library->create_item(id);
        library->set_item_mesh(id, cube);
        library->set_item_shapes(id, shapes);
    }
    return library;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size < 1 || p_size > (1 << 16)) {
        return 0;
    }
    const FuzzSceneTree run;
    SceneTree *tree = run.tree;
    if (!(p_data[0] & 1)) {
        PoolVector<int> cells;
        // At most 4,096 cells: enough for many octants, few enough to keep runs short.
        const size_t count = std::min<size_t>((p_size - 1) / 4, 3 * 4096);
        for (size_t i = 0; i < count; i++) {
            int32_t v;
            memcpy(&v, p_data + 1 + i * 4, 4);
            cells.push_back(v);
        }
        GridMap *map = memnew(GridMap);
        map->set_mesh_library(small_library());
        Dictionary data;
        data["cells"] = cells;
        map->set("data", data);
        tree->get_root()->add_child(map);
        exercise(tree, map);
        memdelete(map);
    } else {
        const FuzzTextFile file("res://fuzz.tscn", p_data + 1, p_data + p_size);
        const Ref<PackedScene> scene = file.loaded;
        Node *node = scene.is_valid() && scene->can_instance() ? scene->instance() : nullptr;
        if (node) {
            fuzz_run_in_tree(tree, node, [&]() {
                fuzz_exercise_nodes<GridMap>(fuzz_find_nodes<GridMap>(node, 8),
                                             [&](GridMap *p_map) { exercise(tree, p_map); });
            });
        }
    }
    return 0;
}
