#ifndef VEXEL_TESTS_FUZZ_SCENE_SCENE_TREE_FUZZ_H
#define VEXEL_TESTS_FUZZ_SCENE_SCENE_TREE_FUZZ_H

// What the fuzz targets that load a scene and run its nodes in a tree share: the input as a text
// file, a tree for one input, the nodes of one class below a root, and the instance's removal.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/core/io/memory_files.h"
#include "tests/fuzz/scene/scene_fuzz.h"

// p_bytes as the file p_path of a memory file system, which lasts as long as this (so the loaded
// resource can still reach it), and what the text loader made of them: null when nothing loaded.
// Missing resources end the load.
struct FuzzTextFile {
    MemoryFileSystem files;
    Ref<Resource> loaded;

    FuzzTextFile(const String &p_path, const Bytes &p_bytes, int p_max_polls = 100000) {
        files.add(p_path.utf8().get_data(), p_bytes);
        ResourceLoader::set_abort_on_missing_resources(true);
        loaded = fuzz_load_text(p_path, p_max_polls);
    }
    FuzzTextFile(const String &p_path, const uint8_t *p_begin, const uint8_t *p_end, int p_max_polls = 100000)
        : FuzzTextFile(p_path, Bytes(p_begin, p_end), p_max_polls) {}
};

// The text p_head followed by the input: a fixed start of a scene that the input goes on with.
inline Bytes fuzz_after_head(const char *p_head, const uint8_t *p_data, size_t p_size) {
    Bytes bytes(p_head, p_head + strlen(p_head));
    bytes.insert(bytes.end(), p_data, p_data + p_size);
    return bytes;
}

// A scene tree for one input, started here; finished and freed at the end of the scope, and the
// calls its end deferred flushed.
struct FuzzSceneTree {
    SceneTree *tree = memnew(SceneTree);

    FuzzSceneTree() { tree->init(); }
    ~FuzzSceneTree() {
        tree->finish();
        memdelete(tree);
        MessageQueue::get_singleton()->flush();
    }
    FuzzSceneTree(const FuzzSceneTree &) = delete;
    FuzzSceneTree &operator=(const FuzzSceneTree &) = delete;
};

// The ids of the first p_most nodes of class T at or below p_root, depth first (last child first),
// found without recursion as deep as the file's nesting.
template <class T> std::vector<ObjectID> fuzz_find_nodes(Node *p_root, size_t p_most) {
    std::vector<ObjectID> found;
    std::vector<Node *> stack = {p_root};
    while (!stack.empty() && found.size() < p_most) {
        Node *n = stack.back();
        stack.pop_back();
        if (Object::cast_to<T>(n)) {
            found.push_back(n->get_instance_id());
        }
        for (int i = 0; i < n->get_child_count(); i++) {
            stack.push_back(n->get_child(i));
        }
    }
    return found;
}

// p_exercise(node) for each node of p_ids in turn that still exists when its turn comes: an
// exercise may free the others.
template <class T, class F> void fuzz_exercise_nodes(const std::vector<ObjectID> &p_ids, F p_exercise) {
    for (const ObjectID id : p_ids) {
        if (T *node = Object::cast_to<T>(ObjectDB::get_instance(id))) {
            p_exercise(node);
        }
    }
}

// Adds p_node under the tree's root, runs p_run (which may free it), then takes the node out and
// frees it if it still exists.
template <class F> void fuzz_run_in_tree(SceneTree *p_tree, Node *p_node, F p_run) {
    const ObjectID id = p_node->get_instance_id();
    p_tree->get_root()->add_child(p_node);
    p_run();
    if (ObjectDB::get_instance(id) == p_node) {
        p_tree->get_root()->remove_child(p_node);
        memdelete(p_node);
    }
}

// Traps unless the two arrays hold the same ints.
inline void fuzz_trap_unless_same(const PoolVector<int> &p_a, const PoolVector<int> &p_b) {
    if (p_a.size() != p_b.size()) {
        __builtin_trap();
    }
    for (int i = 0; i < p_a.size(); i++) {
        if (p_a[i] != p_b[i]) {
            __builtin_trap();
        }
    }
}

#endif // VEXEL_TESTS_FUZZ_SCENE_SCENE_TREE_FUZZ_H
