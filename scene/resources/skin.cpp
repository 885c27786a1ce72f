/*
 * Keeps an ordered list of binds and exposes it twice: through bound methods for scripts, and
 * through property names built from each bind's index for storage and the editor. _set and _get
 * parse such a name and hand over to the same setters and getters that scripts use, so both routes
 * share the index and count checks. A change that succeeds emits "changed"; a refused one leaves
 * the list as it was and emits nothing.
 */
#include "scene/resources/skin.h"

#include "core/object/class_db.h"

// Binds added by growing start with bone -1, no name and a default pose; shrinking drops binds
// from the end. A count of 65536 is still accepted, 65537 is refused. Setting the current count
// again emits "changed" as well.
void Skin::set_bind_count(int p_size) {
    ERR_FAIL_COND(p_size < 0);
    // The count comes from stored files and scripts: bounded, reported in the same form as a negative one.
    ERR_FAIL_COND(p_size > MAX_BINDS);
    if (binds.resize(p_size) != OK) {
        return;
    }
    emit_changed();
}

void Skin::add_bind(int p_bone, const Transform &p_pose) {
    // Three steps, each emitting "changed": listeners see the bind appear, then its bone, then its pose.
    const int index = binds.size();
    set_bind_count(index + 1);
    // set_bind_count returns nothing, so the size is the only sign of a refusal. Without this
    // check both setters below would be called with an index that does not exist.
    if (binds.size() != index + 1) {
        return; // refused, and reported, by set_bind_count
    }
    set_bind_bone(index, p_bone);
    set_bind_pose(index, p_pose);
}

void Skin::add_named_bind(const String &p_name, const Transform &p_pose) {
    // One bind is about to be added, so a list that already holds the maximum is refused.
    ERR_FAIL_COND(binds.size() >= MAX_BINDS);
    // The bind is filled in before it joins the list, so listeners get one signal and see it
    // complete. Its bone stays at -1.
    Bind bind;
    bind.name = p_name;
    bind.pose = p_pose;
    binds.push_back(bind);
    emit_changed();
}

// The bone number itself is not checked, and the bind's name and pose stay as they are.
void Skin::set_bind_bone(int p_index, int p_bone) {
    const int bind_count = binds.size();
    ERR_FAIL_INDEX(p_index, bind_count);
    binds.write[p_index].bone = p_bone;
    emit_changed();
}

int Skin::get_bind_bone(int p_index) const {
    const int bind_count = binds.size();
    // A bad index gives -1, the same value as a bind whose bone was never set, so the result alone
    // does not tell them apart.
    ERR_FAIL_INDEX_V(p_index, bind_count, -1);
    return binds[p_index].bone;
}

void Skin::set_bind_name(int p_index, const StringName &p_name) {
    const int bind_count = binds.size();
    ERR_FAIL_INDEX(p_index, bind_count);
    binds.write[p_index].name = p_name;
    emit_changed();
}

StringName Skin::get_bind_name(int p_index) const {
    const int bind_count = binds.size();
    ERR_FAIL_INDEX_V(p_index, bind_count, StringName());
    return binds[p_index].name;
}

void Skin::set_bind_pose(int p_index, const Transform &p_pose) {
    const int bind_count = binds.size();
    ERR_FAIL_INDEX(p_index, bind_count);
    binds.write[p_index].pose = p_pose;
    emit_changed();
}

Transform Skin::get_bind_pose(int p_index) const {
    const int bind_count = binds.size();
    ERR_FAIL_INDEX_V(p_index, bind_count, Transform());
    return binds[p_index].pose;
}

void Skin::clear_binds() {
    binds.clear();
    emit_changed();
}

// The count has to be set before the bind entries, because the setters refuse an index beyond the
// current size; _get_property_list puts "bind_count" first to match.
bool Skin::_set(const StringName &p_name, const Variant &p_value) {
    const String name = p_name;
    if (name == "bind_count") {
        set_bind_count(p_value);
        return true;
    }
    if (!name.begins_with("bind/")) {
        return false;
    }
    // For "bind/3/pose" slice 1 is "3" and slice 2 is "pose", so bind 3 gets the value.
    const int index = name.get_slicec('/', 1).to_int();
    const String what = name.get_slicec('/', 2);
    if (what == "bone") {
        set_bind_bone(index, p_value);
    } else if (what == "name") {
        set_bind_name(index, p_value);
    } else if (what == "pose") {
        set_bind_pose(index, p_value);
    } else {
        return false;
    }
    return true;
}

bool Skin::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (name == "bind_count") {
        r_ret = get_bind_count();
        return true;
    }
    if (!name.begins_with("bind/")) {
        return false;
    }
    const int index = name.get_slicec('/', 1).to_int();
    const String what = name.get_slicec('/', 2);
    if (what == "bone") {
        r_ret = get_bind_bone(index);
    } else if (what == "name") {
        r_ret = get_bind_name(index);
    } else if (what == "pose") {
        r_ret = get_bind_pose(index);
    } else {
        return false;
    }
    // True says that the name was recognised; for an index out of range r_ret holds the getter's
    // fallback.
    return true;
}

void Skin::_get_property_list(List<PropertyInfo> *p_list) const {
    // The hint's 16384 is no limit, as "or_greater" lets larger values through; the bound that
    // holds is MAX_BINDS in set_bind_count.
    p_list->push_back(PropertyInfo(Variant::INT, "bind_count", PROPERTY_HINT_RANGE, "0,16384,1,or_greater"));
    for (int i = 0; i < binds.size(); i++) {
        const String prefix = "bind/" + itos(i) + "/";
        p_list->push_back(PropertyInfo(Variant::STRING, prefix + "name"));
        // A bind with a name keeps its bone entry in the list, but the entry is flagged to stay
        // out of the editor.
        p_list->push_back(PropertyInfo(Variant::INT, prefix + "bone", PROPERTY_HINT_RANGE, "0,16384,1,or_greater",
                                       binds[i].name != StringName() ? PROPERTY_USAGE_NOEDITOR
                                                                     : PROPERTY_USAGE_DEFAULT));
        p_list->push_back(PropertyInfo(Variant::TRANSFORM, prefix + "pose"));
    }
}

// Only methods are registered here: the bind properties vary with each skin's count, so they come
// from _get_property_list instead.
void Skin::_bind_methods() {
    ClassDB::bind_method("set_bind_count", &Skin::set_bind_count);
    ClassDB::bind_method("get_bind_count", &Skin::get_bind_count);
    ClassDB::bind_method("add_bind", &Skin::add_bind);
    ClassDB::bind_method("add_named_bind", &Skin::add_named_bind);
    ClassDB::bind_method("set_bind_pose", &Skin::set_bind_pose);
    ClassDB::bind_method("get_bind_pose", &Skin::get_bind_pose);
    ClassDB::bind_method("set_bind_name", &Skin::set_bind_name);
    ClassDB::bind_method("get_bind_name", &Skin::get_bind_name);
    ClassDB::bind_method("set_bind_bone", &Skin::set_bind_bone);
    ClassDB::bind_method("get_bind_bone", &Skin::get_bind_bone);
    ClassDB::bind_method("clear_binds", &Skin::clear_binds);
}
