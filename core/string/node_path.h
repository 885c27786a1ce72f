#ifndef VEXEL_NODE_PATH_H
#define VEXEL_NODE_PATH_H

// NodePath: the name of a node relative to another one ("Sprite/Child") or from the scene root
// ("/root/Main"), optionally followed by property sub-names (":position:x"). A value with shared,
// reference-counted data like String: copies share the data, the empty path has none. The count is
// atomic, so copies may live on different threads; one NodePath object is not locked.

#include <atomic>

#include "core/templates/safe_refcount.h"
#include "core/string/string_name.h"
#include "core/string/ustring.h"
#include "core/templates/vector.h"

class NodePath {
    // Exists only while at least one of path and subpath is non-empty, or the path is the bare root.
    struct Data {
        SafeRefCount refcount;
        Vector<StringName> path;         // node names, in order
        Vector<StringName> subpath;      // property sub-names, in order
        StringName concatenated_subpath; // empty until the sub-names are first joined
        bool absolute = false;           // starts at the scene root
        bool has_slashes = false;        // the names' text held a "/"; always set when built from names
        // The hash is filled in place by the first caller that needs it, possibly on several threads
        // at once: atomics, so the racing writers store the same value without a data race.
        std::atomic<bool> hash_cache_valid{false}; // hash_cache holds the path's hash
        std::atomic<uint32_t> hash_cache{0};
    };

    Data *data = nullptr;

    // Takes a reference on the other path's data unless it is being released.
    void _share(Data *p_data);

public:
    // Drops the reference (freeing the data at the last one); the path becomes empty.
    void unref();

    bool is_absolute() const { return data && data->absolute; }
    bool is_empty() const { return !data; }

    int get_name_count() const { return data ? data->path.size() : 0; }
    // The name at p_idx; the empty path or an index outside the names reports and gives the empty
    // name.
    StringName get_name(int p_idx) const;
    int get_subname_count() const { return data ? data->subpath.size() : 0; }
    StringName get_subname(int p_idx) const; // as get_name, on the sub-names
    // The sub-names, sharing the path's storage (no names are copied); empty for the empty path.
    Vector<StringName> subname_vector() const;

    // The sub-names joined by ":" ("position:x"), interned once and kept on the shared data. The
    // empty path reports and gives the empty name.
    StringName get_concatenated_subnames() const;

    // The same place as a property path of the node this path starts from: no node names, the names
    // joined by "/" as the first sub-name (without the leading "/"), then the own sub-names; never
    // absolute. "a/b:c" gives ":a/b:c". A path without node names is returned as it is.
    NodePath get_as_property_path() const;

    // Removes "." names and folds each name followed by ".." ("a/b/../c" becomes "a/c"); a path that
    // folds away entirely becomes ".". A single name is kept as it is; sub-names and the absolute
    // flag are untouched. Shared data is copied first, so other paths keep their names.
    void normalize();
    NodePath normalized() const;

    // XOR of the absolute flag (1) and the hashes of every name and sub-name, so it ignores the
    // order of the names and a name present twice cancels out. Computed once per shared data;
    // 0 for the empty path.
    uint32_t cached_hash() const;
    // Fills the hash cache of the shared data; nothing for the empty path.
    void compute_hash_cache() const;

    // "/" when absolute, the names joined by "/", then ":" and each sub-name. Empty for the empty
    // path.
    operator String() const;

    // Same absolute flag and pairwise identical names and sub-names; the caches are not compared.
    bool operator==(const NodePath &p_path) const;
    bool operator!=(const NodePath &p_path) const { return !(*this == p_path); }
    void operator=(const NodePath &p_path);

    NodePath() {}
    NodePath(const NodePath &p_path);
    NodePath(NodePath &&p_path) noexcept : data(p_path.data) { p_path.data = nullptr; }
    void operator=(NodePath &&p_path) noexcept {
        if (this != &p_path) {
            Data *taken = p_path.data;
            p_path.data = nullptr;
            unref();
            data = taken;
        }
    }
    // Both lists empty give the empty path.
    NodePath(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute);
    // Node names only. No names give the empty path even when p_absolute is set (the root is "/").
    NodePath(const Vector<StringName> &p_path, bool p_absolute);
    // The text form: names separated by "/" (runs of "/" count as one), a leading "/" for an
    // absolute path, sub-names each after the first ":" ("/" is part of a sub-name there); a ":"
    // ending the text adds nothing. The empty String, and relative text without names or sub-names
    // (":"), give the empty path; "/" is the root. An empty sub-name before the end ("a::b") is
    // reported and gives the empty path.
    NodePath(const String &p_path);
    ~NodePath() { unref(); }
};

#endif // VEXEL_NODE_PATH_H
