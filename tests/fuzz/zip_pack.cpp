// Mounts arbitrary bytes as a ".zip" pack, then lists every directory the mount made and reads
// every entry it lists, whole and by seeks (decompressing as it goes). The archive reader must
// refuse or mount each input without reading past the file, stalling or crashing, and a mounted
// entry must give exactly its length in bytes.
#include <cstddef>
#include <cstdint>

#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/fuzz/pack_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    MemoryFileSystem fs;
    fs.add("/fuzz.zip", Bytes(p_data, p_data + p_size));
    {
        PackedData *packs = memnew(PackedData);
        packs->add_pack_source(memnew(ZipArchive)); // the registry owns and deletes it
        packs->add_pack("/fuzz.zip", true, 0);
        uint64_t budget = 4 << 20;
        walk_tree(budget, true); // a deflated entry may fail to decompress
        memdelete(packs);
    }
    if (MemoryFile::live_count() != 0) {
        __builtin_trap(); // a handle on the archive was left open
    }
    return 0;
}
