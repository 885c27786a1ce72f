/*
 * Keeps a node's resources in one map from name to reference and converts that map to and from the
 * two-element Array stored with the scene. Scripts go through the add, rename, remove and get
 * methods, where a name clash is settled by numbering the newcomer. The scene goes through the
 * "resources" property instead, whose setter rebuilds the map directly, so a repeated name there
 * overwrites. Misuse, such as a null resource or an unknown name, is reported and leaves the map
 * as it was.
 */
#include "scene/main/resource_preloader.h"

#include "core/templates/set.h"

namespace {

// The null resource of the failure reports.
typedef Ref<Resource> RES;

} // namespace

void ResourcePreloader::_set_resources(const Array &p_data) {
    // Checked before the old set is dropped: a malformed form must not lose what was there.
    ERR_FAIL_COND(p_data.size() != 2);
    const PoolStringArray names = p_data[0];
    const Array resdata = p_data[1];
    ERR_FAIL_COND(names.size() != resdata.size());

    resources.clear();
    PoolStringArray::Read r = names.read();
    for (int i = 0; i < resdata.size(); i++) {
        const Ref<Resource> resource(resdata[i]);
        ERR_CONTINUE(!resource.is_valid());
        resources[r[i]] = resource; // a repeated name keeps its last resource
    }
}

Array ResourcePreloader::_get_resources() const {
    // By text, so that the stored form does not depend on the identity order of the names.
    Set<String> sorted_names;
    for (const Map<StringName, Ref<Resource>>::Element *E = resources.front(); E; E = E->next()) {
        sorted_names.insert(E->key());
    }

    PoolStringArray names;
    Array arr;
    // Both arrays get their full size first, because the loop below writes by index.
    ERR_FAIL_COND_V(names.resize(sorted_names.size()) != OK, Array());
    ERR_FAIL_COND_V(arr.resize(sorted_names.size()) != OK, Array());
    int i = 0;
    for (const Set<String>::Element *E = sorted_names.front(); E; E = E->next()) {
        names.set(i, E->get());
        // The lookup cannot miss: each text in the set was taken from a key of this same map.
        arr[i] = Variant(resources.find(E->get())->get().ptr());
        i++;
    }

    Array res;
    ERR_FAIL_COND_V(res.push_back(names) != OK, Array());
    ERR_FAIL_COND_V(res.push_back(arr) != OK, Array());
    return res;
}

void ResourcePreloader::add_resource(const StringName &p_name, const Ref<Resource> &p_resource) {
    ERR_FAIL_COND(p_resource.is_null());
    if (!resources.has(p_name)) {
        resources[p_name] = p_resource;
        return;
    }
    int idx = 2;
    StringName name;
    // With "icon" and "icon 2" taken, adding "icon" tries "icon 2", then settles on "icon 3".
    do {
        name = String(p_name) + " " + itos(idx);
        idx++;
    } while (resources.has(name));
    // The loop has just found this name free, so the nested call stores at once and goes no
    // deeper.
    add_resource(name, p_resource);
}

void ResourcePreloader::remove_resource(const StringName &p_name) {
    ERR_FAIL_COND(!resources.has(p_name));
    resources.erase(p_name);
}

void ResourcePreloader::rename_resource(const StringName &p_from_name, const StringName &p_to_name) {
    ERR_FAIL_COND(!resources.has(p_from_name));
    // This reference keeps the resource alive while the map has no entry for it. As the old entry
    // goes first, renaming to the same name gives that name back, not a numbered one; renaming
    // onto another taken "b" gives "b 2".
    const Ref<Resource> res = resources[p_from_name];
    resources.erase(p_from_name);
    add_resource(p_to_name, res);
}

Ref<Resource> ResourcePreloader::get_resource(const StringName &p_name) const {
    ERR_FAIL_COND_V(!resources.has(p_name), RES());
    return resources.find(p_name)->get();
}

PoolStringArray ResourcePreloader::_get_resource_list() const {
    PoolStringArray res;
    ERR_FAIL_COND_V(res.resize(resources.size()) != OK, PoolStringArray());
    int i = 0;
    for (const Map<StringName, Ref<Resource>>::Element *E = resources.front(); E; E = E->next()) {
        res.set(i++, E->key());
    }
    return res;
}

// Appends to the caller's list without clearing it, in the map's own order rather than by text.
void ResourcePreloader::get_resource_list(List<StringName> *p_list) const {
    for (const Map<StringName, Ref<Resource>>::Element *E = resources.front(); E; E = E->next()) {
        p_list->push_back(E->key());
    }
}

void ResourcePreloader::_bind_methods() {
    ClassDB::bind_method("_set_resources", &ResourcePreloader::_set_resources);
    ClassDB::bind_method("_get_resources", &ResourcePreloader::_get_resources);
    ClassDB::bind_method("add_resource", &ResourcePreloader::add_resource);
    ClassDB::bind_method("remove_resource", &ResourcePreloader::remove_resource);
    ClassDB::bind_method("rename_resource", &ResourcePreloader::rename_resource);
    ClassDB::bind_method("has_resource", &ResourcePreloader::has_resource);
    ClassDB::bind_method("get_resource", &ResourcePreloader::get_resource);
    // Scripts get the array form, since the public method fills a C++ list through a pointer.
    ClassDB::bind_method("get_resource_list", &ResourcePreloader::_get_resource_list);

    ClassDB::add_property("ResourcePreloader",
                          PropertyInfo(Variant::ARRAY, "resources", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_resources", "_get_resources");
}
