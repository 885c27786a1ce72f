#include "core/node_path.h"

#include "core/os/memory.h"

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
    data->hash_cache_valid = false;
}

NodePath::NodePath(const String &p_path) {
    if (p_path.empty()) {
        return;
    }
    const CharType *text = p_path.c_str();
    const int length = p_path.length();
    const bool absolute = text[0] == '/';

    int names_end = p_path.find(":");
    if (names_end < 0) {
        names_end = length;
    }

    Vector<StringName> subpath;
    int from = names_end + 1;
    for (int i = from; i <= length; i++) {
        if (i < length && text[i] != ':') {
            continue;
        }
        if (i == from) {
            if (i == length) {
                break; // a ":" ending the text adds nothing
            }
            ERR_FAIL_MSG("Invalid NodePath '" + p_path + "'.");
        }
        subpath.push_back(StringName(p_path.substr(from, i - from)));
        from = i + 1;
    }

    Vector<StringName> path;
    bool has_slashes = false;
    from = 0;
    for (int i = 0; i <= names_end; i++) {
        if (i < names_end && text[i] != '/') {
            continue;
        }
        if (i < names_end) {
            has_slashes = true;
        }
        if (i > from) {
            path.push_back(StringName(p_path.substr(from, i - from)));
        }
        from = i + 1;
    }

    // The bare root ("/") is a path of its own; text of only separators otherwise names nothing.
    if (path.size() == 0 && subpath.size() == 0 && !absolute) {
        return;
    }
    data = memnew(Data);
    if (!data) {
        return;
    }
    data->refcount.init();
    data->absolute = absolute;
    data->has_slashes = has_slashes;
    data->path = path;
    data->subpath = subpath;
    data->hash_cache_valid = false;
}
