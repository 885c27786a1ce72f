// Opens arbitrary bytes as a compressed file (what follows the magic: mode, block size, total,
// block table, blocks) and reads it whole and by seeks. The reader must refuse or open every
// input without reading past it, allocating on its word or crashing; an opened file gives at most
// its length, exactly its length unless a block turns out corrupt, which stops reading with
// ERR_FILE_CORRUPT.
#include <cstddef>
#include <cstdint>

#include "core/io/file_access_compressed.h"
#include "core/io/file_access_memory.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    FileAccessMemory *base = memnew(FileAccessMemory);
    static const uint8_t empty = 0; // a buffer for no bytes
    (void)base->open_custom(p_size ? p_data : &empty, p_size); // a memory file over given bytes opens
    FileAccessCompressed file;
    file.configure("XCMP");
    if (file.open_after_magic(base) != OK) {
        memdelete(base); // refused: still the caller's
        return 0;
    }
    const uint64_t len = file.get_len();
    uint8_t chunk[4096];
    uint64_t total = 0;
    uint64_t budget = 8 << 20; // a small file may declare a large content
    while (budget > 0 && !file.eof_reached()) {
        const uint64_t got = file.get_buffer(chunk, sizeof(chunk));
        if (got > sizeof(chunk)) {
            // A corrupt block: the file refuses the read (all bits set, as callers expect) and
            // says why.
            if (got != (uint64_t)-1 || file.get_error() != ERR_FILE_CORRUPT || !file.eof_reached()) {
                __builtin_trap();
            }
            break;
        }
        if (got == 0) {
            break;
        }
        total += got;
        budget = budget > got ? budget - got : 0;
    }
    if (total > len || (budget > 0 && total != len && file.get_error() != ERR_FILE_CORRUPT)) {
        __builtin_trap();
    }
    const uint64_t probes[] = {0, len / 2, len ? len - 1 : 0, len, len + 1, UINT64_MAX};
    for (uint64_t at : probes) {
        file.seek(at);
        file.get_8();
        file.get_buffer(chunk, 16);
    }
    file.seek_end(-1);
    file.get_8();
    file.close();
    return 0;
}
