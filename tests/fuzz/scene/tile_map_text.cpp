// Loads arbitrary text through the text resource loader, as a tile set (.tres) or a scene (.tscn)
// as the first byte chooses. A tile set is painted into a tile map, one 3 x 3 block a tile; every
// tile map of a scene is taken as it loaded. Each map then runs inside a scene tree: its quadrants
// are rebuilt (deferred and at once, with y-sorting and another quadrant size), its autotile and
// atlas subtiles are chosen again, invalid tiles are erased, and its stored cells must write back
// to words that read to the same cells. Whatever the tiles' regions, subtile sizes, bitmasks,
// shapes, polygons or ids, nothing may crash, hang or read freed memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/2d/tile_map.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

namespace {

void check_stored_cells(TileMap *p_map) {
    const PoolVector<int> written = p_map->get("tile_data");
    TileMap *again = memnew(TileMap);
    again->set("format", 1);
    again->set("tile_data", written);
    const PoolVector<int> rewritten = again->get("tile_data");
    if (rewritten.size() != written.size()) {
        __builtin_trap();
    }
    for (int i = 0; i < written.size(); i++) {
        if (rewritten[i] != written[i]) {
            __builtin_trap();
        }
    }
    memdelete(again);
}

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
    check_stored_cells(p_map);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size < 1 || p_size > (1 << 18)) {
        return 0;
    }
    MemoryFileSystem fs;
    const bool scene_text = p_data[0] & 1;
    const String path = scene_text ? "res://fuzz.tscn" : "res://fuzz.tres";
    fs.add(path.utf8().get_data(), Bytes(p_data + 1, p_data + p_size));
    ResourceLoader::set_abort_on_missing_resources(true);
    const Ref<Resource> loaded = fuzz_load_text(path);
    if (loaded.is_null()) {
        return 0;
    }

    SceneTree *tree = memnew(SceneTree);
    tree->init();
    Ref<TileSet> set = loaded;
    Ref<PackedScene> scene = loaded;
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
            const ObjectID id = node->get_instance_id();
            tree->get_root()->add_child(node);
            // The scene's tile maps, found without recursion as deep as the file's nesting.
            std::vector<ObjectID> maps;
            std::vector<Node *> stack = {node};
            while (!stack.empty() && maps.size() < 8) {
                Node *n = stack.back();
                stack.pop_back();
                if (Object::cast_to<TileMap>(n)) {
                    maps.push_back(n->get_instance_id());
                }
                for (int i = 0; i < n->get_child_count(); i++) {
                    stack.push_back(n->get_child(i));
                }
            }
            for (const ObjectID map_id : maps) {
                TileMap *map = Object::cast_to<TileMap>(ObjectDB::get_instance(map_id));
                if (map) {
                    exercise(tree, map);
                }
            }
            if (ObjectDB::get_instance(id) == node) {
                tree->get_root()->remove_child(node);
                memdelete(node);
            }
        }
    }
    tree->finish();
    memdelete(tree);
    MessageQueue::get_singleton()->flush();
    return 0;
}
