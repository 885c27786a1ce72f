#include "scene/resources/navigation_mesh.h"

#include "core/object/class_db.h"

void NavigationMesh::add_polygon(const PoolVector<int> &p_polygon) {
    Vector<int> indices;
    ERR_FAIL_COND(indices.resize(p_polygon.size()) != OK);
    PoolVector<int>::Read r = p_polygon.read();
    for (int i = 0; i < p_polygon.size(); i++) {
        indices.write[i] = r[i];
    }
    ERR_FAIL_COND(polygons.push_back(indices) != OK);
}

PoolVector<int> NavigationMesh::get_polygon(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, polygons.size(), PoolVector<int>());
    PoolVector<int> out;
    ERR_FAIL_COND_V(out.resize(polygons[p_idx].size()) != OK, PoolVector<int>());
    PoolVector<int>::Write w = out.write();
    for (int i = 0; i < polygons[p_idx].size(); i++) {
        w[i] = polygons[p_idx][i];
    }
    return out;
}

const Vector<int> &NavigationMesh::get_polygon_indices(int p_idx) const {
    static const Vector<int> none;
    ERR_FAIL_INDEX_V(p_idx, polygons.size(), none);
    return polygons[p_idx];
}

void NavigationMesh::_set_polygons(const Array &p_array) {
    polygons.clear();
    for (int i = 0; i < p_array.size(); i++) {
        add_polygon(p_array[i]);
    }
}

Array NavigationMesh::_get_polygons() const {
    Array out;
    for (int i = 0; i < polygons.size(); i++) {
        (void)out.push_back(get_polygon(i));
    }
    return out;
}

void NavigationMesh::_bind_methods() {
    ClassDB::bind_method("set_vertices", &NavigationMesh::set_vertices);
    ClassDB::bind_method("get_vertices", &NavigationMesh::get_vertices);
    ClassDB::bind_method("add_polygon", &NavigationMesh::add_polygon);
    ClassDB::bind_method("get_polygon_count", &NavigationMesh::get_polygon_count);
    ClassDB::bind_method("get_polygon", &NavigationMesh::get_polygon);
    ClassDB::bind_method("clear_polygons", &NavigationMesh::clear_polygons);
    ClassDB::bind_method("_set_polygons", &NavigationMesh::_set_polygons);
    ClassDB::bind_method("_get_polygons", &NavigationMesh::_get_polygons);
    ClassDB::add_property(get_class_static(), PropertyInfo(Variant::POOL_VECTOR3_ARRAY, "vertices"), "set_vertices",
                          "get_vertices");
    ClassDB::add_property(get_class_static(),
                          PropertyInfo(Variant::ARRAY, "polygons", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
                          "_set_polygons", "_get_polygons");
}
