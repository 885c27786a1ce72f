#include "scene/resources/mesh_library.h"

#include "core/object/class_db.h"
#include "scene/resources/box_shape.h"

#define ERR_NO_ITEM_MSG(m_item) ("Requested for nonexistent MeshLibrary item '" + itos(m_item) + "'.")

bool MeshLibrary::_set(const StringName &p_name, const Variant &p_value) {
    const String name = p_name;
    if (!name.begins_with("item/")) {
        return false;
    }
    const int idx = name.get_slicec('/', 1).to_int();
    const String what = name.get_slicec('/', 2);
    if (!item_map.has(idx)) {
        create_item(idx);
    }
    if (what == "name") {
        set_item_name(idx, p_value);
    } else if (what == "mesh") {
        set_item_mesh(idx, Ref<Mesh>(p_value));
    } else if (what == "mesh_transform") {
        set_item_mesh_transform(idx, p_value);
    } else if (what == "shape") {
        Vector<ShapeData> shapes;
        ShapeData sd;
        sd.shape = Ref<Shape>(p_value);
        ERR_FAIL_COND_V(shapes.push_back(sd), true);
        set_item_shapes(idx, shapes);
    } else if (what == "shapes") {
        _set_item_shapes(idx, p_value);
    } else if (what == "preview") {
        set_item_preview(idx, Ref<Texture>(p_value));
    } else if (what == "navmesh") {
        set_item_navmesh(idx, Ref<NavigationMesh>(p_value));
    } else if (what == "navmesh_transform") {
        set_item_navmesh_transform(idx, p_value);
    } else {
        return false;
    }
    return true;
}

bool MeshLibrary::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    const int idx = name.get_slicec('/', 1).to_int();
    ERR_FAIL_COND_V(!item_map.has(idx), false);
    const String what = name.get_slicec('/', 2);
    if (what == "name") {
        r_ret = get_item_name(idx);
    } else if (what == "mesh") {
        r_ret = Variant(get_item_mesh(idx).ptr());
    } else if (what == "mesh_transform") {
        r_ret = get_item_mesh_transform(idx);
    } else if (what == "shapes") {
        r_ret = _get_item_shapes(idx);
    } else if (what == "navmesh") {
        r_ret = Variant(get_item_navmesh(idx).ptr());
    } else if (what == "navmesh_transform") {
        r_ret = get_item_navmesh_transform(idx);
    } else if (what == "preview") {
        r_ret = Variant(get_item_preview(idx).ptr());
    } else {
        return false;
    }
    return true;
}

void MeshLibrary::_get_property_list(List<PropertyInfo> *p_list) const {
    for (const Map<int, Item>::Element *E = item_map.front(); E; E = E->next()) {
        const String prefix = vformat("%s/%d/", "item", E->key());
        p_list->push_back(PropertyInfo(Variant::STRING, prefix + "name"));
        p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "mesh", PROPERTY_HINT_RESOURCE_TYPE, "Mesh"));
        p_list->push_back(PropertyInfo(Variant::TRANSFORM, prefix + "mesh_transform"));
        p_list->push_back(PropertyInfo(Variant::ARRAY, prefix + "shapes"));
        p_list->push_back(
            PropertyInfo(Variant::OBJECT, prefix + "navmesh", PROPERTY_HINT_RESOURCE_TYPE, "NavigationMesh"));
        p_list->push_back(PropertyInfo(Variant::TRANSFORM, prefix + "navmesh_transform"));
        p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "preview", PROPERTY_HINT_RESOURCE_TYPE, "Texture",
                                       PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_EDITOR_HELPER));
    }
}

void MeshLibrary::create_item(int p_item) {
    ERR_FAIL_COND(p_item < 0);
    ERR_FAIL_COND(item_map.has(p_item));
    ERR_FAIL_COND(!item_map.insert(p_item, Item()));
}

void MeshLibrary::set_item_name(int p_item, const String &p_name) {
    ERR_FAIL_COND_MSG(!item_map.has(p_item), ERR_NO_ITEM_MSG(p_item));
    item_map[p_item].name = p_name;
    emit_changed();
}

void MeshLibrary::set_item_mesh(int p_item, const Ref<Mesh> &p_mesh) {
    ERR_FAIL_COND_MSG(!item_map.has(p_item), ERR_NO_ITEM_MSG(p_item));
    item_map[p_item].mesh = p_mesh;
    notify_change_to_owners();
    emit_changed();
}

void MeshLibrary::set_item_mesh_transform(int p_item, const Transform &p_transform) {
    ERR_FAIL_COND_MSG(!item_map.has(p_item), ERR_NO_ITEM_MSG(p_item));
    item_map[p_item].mesh_transform = p_transform;
    notify_change_to_owners();
    emit_changed();
}

void MeshLibrary::set_item_shapes(int p_item, const Vector<ShapeData> &p_shapes) {
    ERR_FAIL_COND_MSG(!item_map.has(p_item), ERR_NO_ITEM_MSG(p_item));
    item_map[p_item].shapes = p_shapes;
    notify_change_to_owners();
    emit_changed();
}

void MeshLibrary::set_item_navmesh(int p_item, const Ref<NavigationMesh> &p_navmesh) {
    ERR_FAIL_COND_MSG(!item_map.has(p_item), ERR_NO_ITEM_MSG(p_item));
    item_map[p_item].navmesh = p_navmesh;
    notify_change_to_owners();
    emit_changed();
}

void MeshLibrary::set_item_navmesh_transform(int p_item, const Transform &p_transform) {
    ERR_FAIL_COND_MSG(!item_map.has(p_item), ERR_NO_ITEM_MSG(p_item));
    item_map[p_item].navmesh_transform = p_transform;
    notify_change_to_owners();
    emit_changed();
}

void MeshLibrary::set_item_preview(int p_item, const Ref<Texture> &p_preview) {
    ERR_FAIL_COND_MSG(!item_map.has(p_item), ERR_NO_ITEM_MSG(p_item));
    item_map[p_item].preview = p_preview;
    emit_changed();
}

String MeshLibrary::get_item_name(int p_item) const {
    ERR_FAIL_COND_V_MSG(!item_map.has(p_item), "", ERR_NO_ITEM_MSG(p_item));
    return item_map[p_item].name;
}

Ref<Mesh> MeshLibrary::get_item_mesh(int p_item) const {
    ERR_FAIL_COND_V_MSG(!item_map.has(p_item), Ref<Mesh>(), ERR_NO_ITEM_MSG(p_item));
    return item_map[p_item].mesh;
}

Transform MeshLibrary::get_item_mesh_transform(int p_item) const {
    ERR_FAIL_COND_V_MSG(!item_map.has(p_item), Transform(), ERR_NO_ITEM_MSG(p_item));
    return item_map[p_item].mesh_transform;
}

Vector<MeshLibrary::ShapeData> MeshLibrary::get_item_shapes(int p_item) const {
    ERR_FAIL_COND_V_MSG(!item_map.has(p_item), Vector<ShapeData>(), ERR_NO_ITEM_MSG(p_item));
    return item_map[p_item].shapes;
}

Ref<NavigationMesh> MeshLibrary::get_item_navmesh(int p_item) const {
    ERR_FAIL_COND_V_MSG(!item_map.has(p_item), Ref<NavigationMesh>(), ERR_NO_ITEM_MSG(p_item));
    return item_map[p_item].navmesh;
}

Transform MeshLibrary::get_item_navmesh_transform(int p_item) const {
    ERR_FAIL_COND_V_MSG(!item_map.has(p_item), Transform(), ERR_NO_ITEM_MSG(p_item));
    return item_map[p_item].navmesh_transform;
}

Ref<Texture> MeshLibrary::get_item_preview(int p_item) const {
    ERR_FAIL_COND_V_MSG(!item_map.has(p_item), Ref<Texture>(), ERR_NO_ITEM_MSG(p_item));
    return item_map[p_item].preview;
}

void MeshLibrary::remove_item(int p_item) {
    ERR_FAIL_COND_MSG(!item_map.has(p_item), ERR_NO_ITEM_MSG(p_item));
    item_map.erase(p_item);
    notify_change_to_owners();
    emit_changed();
}

int MeshLibrary::find_item_by_name(const String &p_name) const {
    for (const Map<int, Item>::Element *E = item_map.front(); E; E = E->next()) {
        if (E->value().name == p_name) {
            return E->key();
        }
    }
    return -1;
}

void MeshLibrary::clear() {
    item_map.clear();
    notify_change_to_owners();
    emit_changed();
}

Vector<int> MeshLibrary::get_item_list() const {
    Vector<int> ids;
    ERR_FAIL_COND_V(ids.resize(item_map.size()) != OK, Vector<int>());
    int at = 0;
    for (const Map<int, Item>::Element *E = item_map.front(); E; E = E->next()) {
        ids.write[at++] = E->key();
    }
    return ids;
}

int MeshLibrary::get_last_unused_item_id() const {
    if (!item_map.size()) {
        return 0;
    }
    return item_map.back()->key() + 1;
}

void MeshLibrary::_set_item_shapes(int p_item, const Array &p_shapes) {
    Array arr_shapes = p_shapes; // shared: the caller sees the completion or the cut
    int size = arr_shapes.size();
    if (size & 1) {
        ERR_FAIL_COND_MSG(!item_map.has(p_item), ERR_NO_ITEM_MSG(p_item));
        const int prev_size = item_map[p_item].shapes.size() * 2;
        if (prev_size < size) {
            // The editor appended a shape: give it a box when it is not one, and a placement.
            Ref<Shape> last(arr_shapes[size - 1]);
            if (last.is_null()) {
                Ref<BoxShape> box;
                box.instance();
                arr_shapes[size - 1] = Variant(box.ptr());
            }
            ERR_FAIL_COND(arr_shapes.push_back(Transform()) != OK);
            size++;
        } else {
            ERR_FAIL_COND(arr_shapes.resize(size - 1) != OK);
            size--;
        }
    }

    Vector<ShapeData> shapes;
    for (int i = 0; i + 1 < size; i += 2) {
        ShapeData sd;
        sd.shape = Ref<Shape>(arr_shapes[i]);
        sd.local_transform = arr_shapes[i + 1];
        if (sd.shape.is_valid()) {
            ERR_FAIL_COND(shapes.push_back(sd));
        }
    }
    set_item_shapes(p_item, shapes);
}

Array MeshLibrary::_get_item_shapes(int p_item) const {
    const Vector<ShapeData> shapes = get_item_shapes(p_item);
    Array ret;
    for (int i = 0; i < shapes.size(); i++) {
        ERR_FAIL_COND_V(ret.push_back(Variant(shapes[i].shape.ptr())) != OK, Array());
        ERR_FAIL_COND_V(ret.push_back(shapes[i].local_transform) != OK, Array());
    }
    return ret;
}

void MeshLibrary::_bind_methods() {
    ClassDB::bind_method("create_item", &MeshLibrary::create_item);
    ClassDB::bind_method("set_item_name", &MeshLibrary::set_item_name);
    ClassDB::bind_method("set_item_mesh", &MeshLibrary::set_item_mesh);
    ClassDB::bind_method("set_item_mesh_transform", &MeshLibrary::set_item_mesh_transform);
    ClassDB::bind_method("set_item_navmesh", &MeshLibrary::set_item_navmesh);
    ClassDB::bind_method("set_item_navmesh_transform", &MeshLibrary::set_item_navmesh_transform);
    ClassDB::bind_method("set_item_shapes", &MeshLibrary::_set_item_shapes);
    ClassDB::bind_method("set_item_preview", &MeshLibrary::set_item_preview);
    ClassDB::bind_method("get_item_name", &MeshLibrary::get_item_name);
    ClassDB::bind_method("get_item_mesh", &MeshLibrary::get_item_mesh);
    ClassDB::bind_method("get_item_mesh_transform", &MeshLibrary::get_item_mesh_transform);
    ClassDB::bind_method("get_item_navmesh", &MeshLibrary::get_item_navmesh);
    ClassDB::bind_method("get_item_navmesh_transform", &MeshLibrary::get_item_navmesh_transform);
    ClassDB::bind_method("get_item_shapes", &MeshLibrary::_get_item_shapes);
    ClassDB::bind_method("get_item_preview", &MeshLibrary::get_item_preview);
    ClassDB::bind_method("remove_item", &MeshLibrary::remove_item);
    ClassDB::bind_method("find_item_by_name", &MeshLibrary::find_item_by_name);
    ClassDB::bind_method("clear", &MeshLibrary::clear);
    ClassDB::bind_method("get_item_list", &MeshLibrary::get_item_list);
    ClassDB::bind_method("get_last_unused_item_id", &MeshLibrary::get_last_unused_item_id);
}
