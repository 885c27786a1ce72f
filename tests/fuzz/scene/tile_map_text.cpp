// Loads arbitrary text through the text resource loader, as a tile set (.tres) or a scene (.tscn)
// as the first byte chooses. A tile set is painted into a tile map, one 3 x 3 block a tile; every
// tile map of a scene is taken as it loaded. Each map then runs inside a scene tree: its quadrants
// are rebuilt (deferred and at once, with y-sorting and another quadrant size), its autotile and
// atlas subtiles are chosen again, invalid tiles are erased, and its stored cells must write back
// to words that read to the same cells. Whatever the tiles' regions, subtile sizes, bitmasks,
// shapes, polygons or ids, nothing may crash, hang or read freed memory.
#include <cstddef>
#include <cstdint>

#include "scene/resources/packed_scene.h"
#include "tests/fuzz/scene/tile_map_fuzz.h"

namespace {

void exercise(SceneTree *p_tree, TileMap *p_map) {
    const ObjectID id = p_map->get_instance_id();
    p_tree->iteration(1.0f / 60);
    p_tree->iteration_end();
    p_tree->idle(1.0f / 60);
    MessageQueue::get_singleton()->flush();
    if (ObjectDB::get_instance(id) != p_map) {
        return;
    }
    p_map->update_bitmask_region();
    p_map->update_bitmask_area(Vector2(1, 1));
    MessageQueue::get_singleton()->flush();
    p_map->set_y_sort_mode(true);
    p_map->set_y_sort_mode(false);
    p_map->set_quadrant_size(3);
    p_map->set_bake_navigation(true);
    MessageQueue::get_singleton()->flush();
    if (p_map->get_tileset().is_valid()) {
        p_map->fix_invalid_tiles();
    }
    MessageQueue::get_singleton()->flush();
    fuzz_check_stored_tile_data(p_map);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size < 1 || p_size > (1 << 18)) {
        return 0;
    }
    const String path = p_data[0] & 1 ? "res://fuzz.tscn" : "res://fuzz.tres";
    const FuzzTextFile file(path, p_data + 1, p_data + p_size);
    if (file.loaded.is_null()) {
        return 0;
    }

    const FuzzSceneTree run;
    SceneTree *tree = run.tree;
    const Ref<TileSet> set = file.loaded;
    const Ref<PackedScene> scene = file.loaded;
    if (set.is_valid()) {
        TileMap *map = memnew(TileMap);
        map->set_tileset(set);
        const Array ids = set->get_tiles_ids();
        for (int i = 0; i < ids.size() && i < 16; i++) {
            for (int k = 0; k < 9; k++) {
                map->set_cell((i % 4) * 3 + k % 3 - 2, (i / 4) * 3 + k / 3 - 2, ids[i]);
            }
        }
        tree->get_root()->add_child(map);
        exercise(tree, map);
        memdelete(map);
    } else if (scene.is_valid() && scene->can_instance()) {
        Node *node = scene->instance();
        if (node) {
            fuzz_run_in_tree(tree, node, [&]() {
                fuzz_exercise_nodes<TileMap>(fuzz_find_nodes<TileMap>(node, 8),
                                             [&](TileMap *p_map) { exercise(tree, p_map); });
            });
        }
    }
    return 0;
}
