// Mounts arbitrary bytes as a ".pck" pack, then lists every directory the mount made and reads
// every file it lists, whole and by seeks. The reader must refuse or mount each input without
// reading past the file, allocating on trust, stalling or crashing, and a mounted file must give
// exactly its length in bytes.
#include <cstddef>
#include <cstdint>

#include "core/io/file_access_pack.h"
#include "core/os/os.h"
#include "core/string/print_string.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/pack_walk.h"

namespace {

// The embedded-section search is part of the reader, so the input can ask for a section.
class FuzzOS : public OS {
public:
    uint64_t section = 0;
    uint64_t get_embedded_pack_offset() const override { return section; }
};

FuzzOS *os = nullptr;

// Damaged packs are reported: the reports go to the error handlers only, not to the terminal.
bool set_up() {
    os = new FuzzOS;
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

const char *PACK_PATH = "/fuzz.pck";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }

    MemoryFileSystem fs;
    fs.add(PACK_PATH, Bytes(p_data, p_data + p_size));

    // Three mounts of the same bytes: from the start (with the search for an attached pack), in
    // an executable section, and at a mount offset. The last two are taken from the first bytes.
    const uint64_t section = p_size >= 2 ? (p_data[0] | p_data[1] << 8) % p_size : 0;
    const uint64_t offset = p_size >= 3 ? p_data[2] % p_size : 0;
    for (int mount = 0; mount < 3; mount++) {
        PackedData *packs = memnew(PackedData);
        packs->add_pack_source(memnew(PackedSourcePCK));
        os->section = mount == 1 ? section : 0;
        packs->add_pack(PACK_PATH, true, mount == 2 ? offset : 0);

        uint64_t budget = 4 << 20;
        walk_tree(budget);
        memdelete(packs);
    }
    os->section = 0;
    if (MemoryFile::live_count() != 0) {
        __builtin_trap(); // a handle on the pack was left open
    }
    return 0;
}
