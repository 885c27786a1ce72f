/*
 * Implements NodePath as a counted handle on a Data block that its copies share. The text
 * constructor cuts its input into node names and sub-names, and the String operator joins them
 * back. Copying and assigning go through _share and unref, so the last holder frees the block.
 * After construction the names change in normalize alone, which first gives the path its own block
 * if others hold it; the joined sub-names and the hash are filled in on the shared block when
 * first asked for.
 */
#include "core/string/node_path.h"

#include "core/os/memory.h"
#include "core/os/mutex.h"

namespace {
// Guards the fill of the joined sub-names, a StringName that cannot be written atomically. Taken
// only until a path's join is known, so it is held briefly and rarely.
Mutex concatenated_subpath_mutex;
} // namespace

// The old pointer is overwritten without a release, so data must be null on entry, as it is in the
// copy constructor and after unref in the assignment. A refused reference leaves the path empty.
void NodePath::_share(Data *p_data) {
    if (p_data && p_data->refcount.ref()) {
        data = p_data;
    }
}

void NodePath::unref() {
    if (data && data->refcount.unref()) {
        memdelete(data);
    }
    data = nullptr;
}

void NodePath::normalize() {
    if (!data) {
        return;
    }
    // A sole holder edits in place; otherwise the block is copied. The new block starts with
    // hash_cache_valid false, so the cached hash is left out of the copy.
    if (data->refcount.get() > 1) {
        Data *own = memnew(Data);
        if (!own) {
            return; // out of memory, reported by the allocator: the shared names stay as they are
        }
        own->refcount.init();
        own->path = data->path;
        own->subpath = data->subpath;
        own->concatenated_subpath = data->concatenated_subpath;
        own->absolute = data->absolute;
        own->has_slashes = data->has_slashes;
        unref();
        data = own;
    }
    // Made per call: a name kept in a static would outlive the name table at shutdown.
    const StringName dot(".");
    const StringName dot_dot("..");
    Vector<StringName> &names = data->path;
    int i = 0;
    // Stopping at one name keeps a lone "." or ".." as it is, and "./." ends as ".".
    while (i < names.size() && names.size() > 1) {
        if (names[i] == dot) {
            names.remove(i);
            continue;
        }
        // In "a/b/../c" this matches at i = 2: index 1 is removed twice, because ".." slides into
        // the place of "b", and "a" and "c" remain. A leading ".." has no name before it to fold,
        // so "../../a" stays whole.
        if (i > 0 && names[i] == dot_dot && names[i - 1] != dot && names[i - 1] != dot_dot) {
            names.remove(i - 1);
            names.remove(i - 1);
            if (names.empty()) {
                names.push_back(dot);
                break;
            }
            // Steps back to the entry that moved up, so that "a/b/../.." next meets ".." at i = 1
            // and folds it with "a".
            i--;
            continue;
        }
        i++;
    }
    data->hash_cache_valid.store(false);
}

NodePath NodePath::normalized() const {
    NodePath copy(*this);
    copy.normalize();
    return copy;
}

StringName NodePath::get_name(int p_idx) const {
    ERR_FAIL_COND_V(!data, StringName());
    ERR_FAIL_INDEX_V(p_idx, data->path.size(), StringName());
    return data->path[p_idx];
}

StringName NodePath::get_subname(int p_idx) const {
    ERR_FAIL_COND_V(!data, StringName());
    ERR_FAIL_INDEX_V(p_idx, data->subpath.size(), StringName());
    return data->subpath[p_idx];
}

Vector<StringName> NodePath::subname_vector() const {
    return data ? data->subpath : Vector<StringName>();
}

StringName NodePath::get_concatenated_subnames() const {
    ERR_FAIL_COND_V(!data, StringName());

    // Held through the return, since copying the name out must not overlap another caller's fill
    // here.
    MutexLock lock(concatenated_subpath_mutex);
    // Empty means not yet joined; a path without sub-names joins to the empty name every time.
    if (data->concatenated_subpath == StringName()) {
        String joined;
        for (int i = 0; i < data->subpath.size(); i++) {
            if (i > 0) {
                joined += ":";
            }
            joined += String(data->subpath[i]);
        }
        data->concatenated_subpath = StringName(joined);
    }
    return data->concatenated_subpath;
}

NodePath NodePath::get_as_property_path() const {
    if (!data || data->path.size() == 0) {
        return *this;
    }

    String joined;
    for (int i = 0; i < data->path.size(); i++) {
        if (i > 0) {
            joined += "/";
        }
        joined += String(data->path[i]);
    }
    Vector<StringName> subpath = data->subpath;
    if (subpath.insert(0, StringName(joined)) != OK) {
        return NodePath(); // reported by the storage
    }
    return NodePath(Vector<StringName>(), subpath, false);
}

uint32_t NodePath::cached_hash() const {
    if (!data) {
        return 0;
    }
    // Acquire pairs with the release store in compute_hash_cache: a caller that sees the flag set
    // also sees the hash, so the relaxed load below is enough.
    if (!data->hash_cache_valid.load(std::memory_order_acquire)) {
        compute_hash_cache();
    }
    return data->hash_cache.load(std::memory_order_relaxed);
}

void NodePath::compute_hash_cache() const {
    if (!data) {
        return;
    }
    // Names and sub-names are mixed in alike, so "a/b" and "a:b" get the same hash; telling them
    // apart is left to operator==.
    uint32_t h = data->absolute ? 1 : 0;
    for (int i = 0; i < data->path.size(); i++) {
        h ^= data->path[i].hash();
    }
    for (int i = 0; i < data->subpath.size(); i++) {
        h ^= data->subpath[i].hash();
    }
    data->hash_cache.store(h, std::memory_order_relaxed);
    data->hash_cache_valid.store(true, std::memory_order_release);
}

NodePath::operator String() const {
    if (!data) {
        return String();
    }

    String ret;
    if (data->absolute) {
        ret = "/";
    }
    for (int i = 0; i < data->path.size(); i++) {
        if (i > 0) {
            ret += "/";
        }
        ret += String(data->path[i]);
    }
    for (int i = 0; i < data->subpath.size(); i++) {
        ret += ":";
        ret += String(data->subpath[i]);
    }
    return ret;
}

bool NodePath::operator==(const NodePath &p_path) const {
    if (data == p_path.data) {
        return true;
    }
    if (!data || !p_path.data) {
        return false;
    }
    if (data->absolute != p_path.data->absolute) {
        return false;
    }
    const int path_size = data->path.size();
    if (path_size != p_path.data->path.size()) {
        return false;
    }
    const int subpath_size = data->subpath.size();
    if (subpath_size != p_path.data->subpath.size()) {
        return false;
    }
    for (int i = 0; i < path_size; i++) {
        if (data->path[i] != p_path.data->path[i]) {
            return false;
        }
    }
    for (int i = 0; i < subpath_size; i++) {
        if (data->subpath[i] != p_path.data->subpath[i]) {
            return false;
        }
    }
    return true;
}

void NodePath::operator=(const NodePath &p_path) {
    if (this == &p_path) {
        return;
    }
    // The source holds its own count, so when both paths share a block this release cannot free it
    // before _share counts it again.
    unref();
    _share(p_path.data);
}

NodePath::NodePath(const NodePath &p_path) {
    _share(p_path.data);
}

NodePath::NodePath(const Vector<StringName> &p_path, const Vector<StringName> &p_subpath, bool p_absolute) {
    if (p_path.size() == 0 && p_subpath.size() == 0) {
        return;
    }
    data = memnew(Data);
    if (!data) {
        return; // out of memory, reported by the allocator: the path stays empty
    }
    data->refcount.init();
    data->absolute = p_absolute;
    data->path = p_path;
    data->subpath = p_subpath;
    data->has_slashes = true;
}

NodePath::NodePath(const Vector<StringName> &p_path, bool p_absolute) {
    if (p_path.size() == 0) {
        return;
    }
    data = memnew(Data);
    if (!data) {
        return;
    }
    data->refcount.init();
    data->absolute = p_absolute;
    data->path = p_path;
    data->has_slashes = true;
}

NodePath::NodePath(const String &p_path) {
    if (p_path.empty()) {
        return;
    }
    const CharType *text = p_path.c_str();
    const bool absolute = text[0] == '/';

    // Sub-names: everything after the first ":", split at every further ":".
    int names_end = p_path.length();
    Vector<StringName> subpath;
    const int first_colon = p_path.find(":");
    if (first_colon >= 0) {
        const int length = p_path.length();
        int from = first_colon + 1;
        // Runs one step past the text to close the last piece too: "a:b:c" gives "b" at i = 3 and
        // "c" at i = 5. In "a:" the piece at the end is empty and is skipped.
        for (int i = from; i <= length; i++) {
            if (i < length && text[i] != ':') {
                continue;
            }
            if (i > from) {
                subpath.push_back(StringName(p_path.substr(from, i - from)));
            } else if (i < length) {
                ERR_FAIL_MSG("Invalid NodePath '" + p_path + "'.");
            }
            from = i + 1;
        }
        names_end = first_colon;
    }

    // Node names: the text between "/" separators; runs of "/" and a trailing one add no name.
    const int names_start = absolute ? 1 : 0;
    int name_count = 0;
    bool has_slashes = false;
    // Counts names by their first characters, so the list is sized once before it is filled. A
    // leading "/" lies outside the range: has_slashes stays false for "/root" but is set for "a/".
    for (int i = names_start; i < names_end; i++) {
        if (text[i] == '/') {
            has_slashes = true;
        } else if (i == names_start || text[i - 1] == '/') {
            name_count++;
        }
    }

    if (name_count == 0 && !absolute && subpath.size() == 0) {
        return;
    }
    data = memnew(Data);
    if (!data) {
        return; // out of memory, reported by the allocator: the path stays empty
    }
    data->refcount.init();
    data->absolute = absolute;
    data->has_slashes = has_slashes;
    data->subpath = subpath;
    if (name_count == 0) {
        return;
    }

    if (data->path.resize(name_count) != OK) {
        unref(); // reported by the storage: an empty path rather than a partial one
        return;
    }
    int filled = 0;
    int from = names_start;
    // Cuts by the same rule as the count, so filled ends at name_count. For "//a//b" the scan
    // starts at 1, stores "a" at i = 3 and "b" at i = 6, and passes over the empty pieces at 1 and
    // 4.
    for (int i = names_start; i <= names_end; i++) {
        if (i < names_end && text[i] != '/') {
            continue;
        }
        if (i > from) {
            data->path.write[filled++] = StringName(p_path.substr(from, i - from));
        }
        from = i + 1;
    }
}
