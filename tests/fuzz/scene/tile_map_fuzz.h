#ifndef VEXEL_TESTS_FUZZ_SCENE_TILE_MAP_FUZZ_H
#define VEXEL_TESTS_FUZZ_SCENE_TILE_MAP_FUZZ_H

#include "scene/2d/tile_map.h"
#include "tests/fuzz/scene/scene_tree_fuzz.h"

// Traps unless the map's stored cells, read by another map, write back to the same words.
inline void fuzz_check_stored_tile_data(TileMap *p_map) {
    const PoolVector<int> written = p_map->get("tile_data");
    TileMap *again = memnew(TileMap);
    again->set("format", 1);
    again->set("tile_data", written);
    const PoolVector<int> rewritten = again->get("tile_data");
    fuzz_trap_unless_same(written, rewritten);
    memdelete(again);
}

#endif // VEXEL_TESTS_FUZZ_SCENE_TILE_MAP_FUZZ_H
