#ifndef VEXEL_TESTS_FUZZ_PACK_WALK_H
#define VEXEL_TESTS_FUZZ_PACK_WALK_H

// What the pack-mounting targets check once a pack is mounted: every directory the mount made is
// listed and every file it lists is read, whole and by seeks. A listed file must give exactly its
// length in bytes, never more than asked; where its data can be damaged (compressed entries) it
// may refuse a read instead, or come short of the length its archive claims.

#include <cstdint>
#include <string>
#include <vector>

#include "core/io/file_access_pack.h"

// Reads p_path, which the tree lists, through FileAccess::open. p_budget bounds the bytes read
// over one input, so an input of many large overlapping files stays quick.
inline void read_file(const std::string &p_path, uint64_t &r_budget, bool p_may_refuse) {
    FileAccessRef f = FileAccess::open(String::utf8(p_path.c_str()), FileAccess::READ);
    if (!f) {
        return; // a listed name need not be the path it was registered under ("x/y" lists as res://x/y)
    }
    const uint64_t len = f->get_len();
    uint8_t chunk[4096];
    uint64_t total = 0;
    bool refused = false;
    while (!f->eof_reached() && r_budget > 0) {
        const uint64_t asked = sizeof(chunk) < r_budget ? sizeof(chunk) : r_budget;
        const uint64_t got = f->get_buffer(chunk, asked);
        if (got > asked) {
            // The file's refusal (a negative value: its data is damaged), as every caller of
            // get_buffer takes it. A .pck entry is stored as it is and has no such failure.
            if (!p_may_refuse) {
                __builtin_trap();
            }
            refused = true;
            break;
        }
        r_budget -= got;
        total += got;
        if (got == 0) {
            break;
        }
    }
    // A .pck entry lies wholly inside its pack; a compressed entry may decompress to less than its
    // directory claims, never to more.
    if (r_budget > 0 && !refused && (p_may_refuse ? total > len : total != len)) {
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
inline void walk_tree(uint64_t &r_budget, bool p_may_refuse = false) {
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
        (void)dir.list_dir_begin(); // a folder that cannot be listed gives no names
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
            read_file("res://" + path + n, r_budget, p_may_refuse);
            read_file(path + n, r_budget, p_may_refuse);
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

#endif // VEXEL_TESTS_FUZZ_PACK_WALK_H
