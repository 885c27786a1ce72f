// Reads arbitrary words as a tile map's stored "tile_data" in the layout the first byte chooses
// (any "format" value, valid or not), then writes the cells back and reads them again. A malformed
// array must be refused whole; one that is read must write back to words that read to the same
// cells.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/fuzz/scene/tile_map_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size < 1 || p_size > (1 << 16)) {
        return 0;
    }
    const int format = int(int8_t(p_data[0])) % 4; // -3 .. 3: both layouts and refused ones
    PoolVector<int> words;
    const size_t count = (p_size - 1) / 4;
    if (words.resize(int(count)) != OK) {
        return 0;
    }
    {
        PoolVector<int>::Write w = words.write();
        for (size_t i = 0; i < count; i++) {
            int32_t word;
            memcpy(&word, p_data + 1 + i * 4, 4);
            w[i] = word;
        }
    }
    TileMap *map = memnew(TileMap);
    map->set_cell(0, 0, 1); // refused input must leave it
    map->set("format", format);
    map->set("tile_data", words);
    const int stride = format == 1 ? 3 : 2;
    const bool refused = format > 1 || count % stride != 0;
    if (refused && map->get_cell(0, 0) != 1) {
        __builtin_trap();
    }
    fuzz_check_stored_tile_data(map);
    memdelete(map);
    MessageQueue::get_singleton()->flush();
    return 0;
}
