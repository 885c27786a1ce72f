// Mounts arbitrary bytes as a ".pck" pack, then lists every directory the mount made and reads
// every file it lists, whole and by seeks. The reader must refuse or mount each input without
// reading past the file, allocating on trust, stalling or crashing, and a mounted file must give
// exactly its length in bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/io/file_access_pack.h"
#include "core/os/os.h"
#include "core/string/print_string.h"
#include "tests/core/io/memory_files.h"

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

// Reads p_path, which the tree lists, through FileAccess::open. p_budget bounds the bytes read
// over one input, so an input of many large overlapping files stays quick.
void read_file(const std::string &p_path, uint64_t &r_budget) {
    FileAccessRef f = FileAccess::open(String::utf8(p_path.c_str()), FileAccess::READ);
    if (!f) {
        return; // a listed name need not be the path it was registered under ("x/y" lists as res://x/y)
    }
    const uint64_t len = f->get_len();
    uint8_t chunk[4096];
    uint64_t total = 0;
    while (!f->eof_reached() && r_budget > 0) {
        const uint64_t asked = sizeof(chunk) < r_budget ? sizeof(chunk) : r_budget;
        const uint64_t got = f->get_buffer(chunk, asked);
        if (got > asked) {
            __builtin_trap(); // more than asked, or an error on a file that opened
        }
        r_budget -= got;
        total += got;
        if (got == 0) {
            break;
        }
    }
    if (r_budget > 0 && total != len) {
        __builtin_trap(); // a mounted file lies wholly inside the pack
    }
    // Around the end and past it.
    const uint64_t probes[] = {0, len / 2, len ? len - 1 : 0, len, len + 1, UINT64_MAX};
    for (uint64_t at : probes) {
        f->seek(at);
        f->get_8();
        f->get_buffer(chunk, 16);
    }
    f->seek_end(-1);
    f->get_8();
    f->seek_end(INT64_MIN);
    f->get_buffer(chunk, 16);
}

// Walks the tree from the root by relative steps (a path rebuilt from the root at every level
// would cost the square of the depth).
void walk_tree(uint64_t &r_budget) {
    DirAccessPack dir;
    struct Level {
        std::vector<std::string> subdirs;
        size_t next = 0;
        size_t path_length = 0; // of path, before this level's name was added
    };
    std::string path; // of the current directory from the root, each name followed by "/"
    std::vector<Level> stack;
    size_t visited = 0;

    auto enter = [&](size_t p_path_length) {
        Level level;
        level.path_length = p_path_length;
        dir.list_dir_begin();
        for (String name = dir.get_next(); !name.empty(); name = dir.get_next()) {
            const std::string n = name.utf8().get_data();
            if (dir.current_is_dir()) {
                level.subdirs.push_back(n);
                continue;
            }
            // Listed, so it exists (names that the lookup reads as paths aside).
            if (n.find_first_of(":\\") == std::string::npos && !dir.file_exists(name)) {
                __builtin_trap();
            }
            // Registered as "res://" + the listed path, or as the path alone when the pack's
            // entry did not begin with "res://".
            read_file("res://" + path + n, r_budget);
            read_file(path + n, r_budget);
        }
        dir.list_dir_end();
        stack.push_back(level);
    };

    enter(path.size());
    while (!stack.empty() && visited < 100000) {
        Level &top = stack.back();
        if (top.next == top.subdirs.size()) {
            path.resize(top.path_length);
            stack.pop_back();
            if (!stack.empty() && dir.change_dir("..") != OK) {
                __builtin_trap(); // every directory but the root has a parent
            }
            continue;
        }
        const std::string name = top.subdirs[top.next++];
        visited++;
        // Names that change_dir reads as paths ("..", "a/b" cannot occur, "." and "" can) are
        // not entered: the walk would not move down.
        if (name == "." || name == ".." || name.empty() || name.find('\\') != std::string::npos) {
            continue;
        }
        if (dir.change_dir(String::utf8(name.c_str())) != OK) {
            continue;
        }
        const size_t before = path.size();
        path += name + "/";
        if (stack.size() < 16) {
            dir.get_current_dir(); // rebuilds the path from the root: only near it
        }
        enter(before);
    }
}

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
