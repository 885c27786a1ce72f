#include "scene/resources/primitive_meshes.h"

#include "core/object/class_db.h"

PrimitiveMesh::PrimitiveMesh() {
    mesh = VisualServer::get_singleton()->mesh_create();
}

PrimitiveMesh::~PrimitiveMesh() {
    VisualServer::get_singleton()->free(mesh);
}

void PrimitiveMesh::_update() const {
    Array arr;
    ERR_FAIL_COND(arr.resize(ARRAY_MAX) != OK);
    _create_mesh_array(arr);

    PoolVector<Vector3> points = arr[ARRAY_VERTEX];
    aabb = AABB();
    const int pc = points.size();
    ERR_FAIL_COND(pc == 0);
    {
        PoolVector<Vector3>::Read r = points.read();
        for (int i = 0; i < pc; i++) {
            if (i == 0) {
                aabb.position = r[i];
            } else {
                aabb.expand_to(r[i]);
            }
        }
    }

    if (flip_faces) {
        PoolVector<Vector3> normals = arr[ARRAY_NORMAL];
        PoolVector<int> indices = arr[ARRAY_INDEX];
        if (normals.size() && indices.size()) {
            {
                PoolVector<Vector3>::Write w = normals.write();
                for (int i = 0; i < normals.size(); i++) {
                    w[i] = -w[i];
                }
            }
            {
                PoolVector<int>::Write w = indices.write();
                for (int i = 0; i + 2 < indices.size(); i += 3) {
                    SWAP(w[i], w[i + 1]);
                }
            }
            arr[ARRAY_NORMAL] = normals;
            arr[ARRAY_INDEX] = indices;
        }
    }

    VisualServer *vs = VisualServer::get_singleton();
    clear_server_mesh(mesh);
    vs->mesh_add_surface_from_arrays(mesh, VisualServer::PrimitiveType(primitive_type), arr, Array(),
                                     ARRAY_COMPRESS_DEFAULT);
    vs->mesh_surface_set_material(mesh, 0, material.is_null() ? RID() : material->get_rid());

    pending_request = false;
    clear_cache();
    const_cast<PrimitiveMesh *>(this)->emit_changed();
}

void PrimitiveMesh::_request_update() {
    if (pending_request) {
        return;
    }
    _update();
}

int PrimitiveMesh::get_surface_count() const {
    if (pending_request) {
        _update();
    }
    return 1;
}

int PrimitiveMesh::surface_get_array_len(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, 1, -1);
    if (pending_request) {
        _update();
    }
    return VisualServer::get_singleton()->mesh_surface_get_array_len(mesh, 0);
}

int PrimitiveMesh::surface_get_array_index_len(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, 1, -1);
    if (pending_request) {
        _update();
    }
    return VisualServer::get_singleton()->mesh_surface_get_array_index_len(mesh, 0);
}

Array PrimitiveMesh::surface_get_arrays(int p_surface) const {
    ERR_FAIL_INDEX_V(p_surface, 1, Array());
    if (pending_request) {
        _update();
    }
    return VisualServer::get_singleton()->mesh_surface_get_arrays(mesh, 0);
}

Array PrimitiveMesh::surface_get_blend_shape_arrays(int p_surface) const {
    ERR_FAIL_INDEX_V(p_surface, 1, Array());
    if (pending_request) {
        _update();
    }
    return Array();
}

uint32_t PrimitiveMesh::surface_get_format(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, 1, 0);
    if (pending_request) {
        _update();
    }
    return VisualServer::get_singleton()->mesh_surface_get_format(mesh, 0);
}

void PrimitiveMesh::surface_set_material(int p_idx, const Ref<Material> &p_material) {
    ERR_FAIL_INDEX(p_idx, 1);
    set_material(p_material);
}

Ref<Material> PrimitiveMesh::surface_get_material(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, 1, Ref<Material>());
    return material;
}

AABB PrimitiveMesh::get_aabb() const {
    if (pending_request) {
        _update();
    }
    return aabb;
}

RID PrimitiveMesh::get_rid() const {
    if (pending_request) {
        _update();
    }
    return mesh;
}

void PrimitiveMesh::set_material(const Ref<Material> &p_material) {
    material = p_material;
    if (pending_request) {
        return; // the first build applies it
    }
    VisualServer::get_singleton()->mesh_surface_set_material(mesh, 0,
                                                             material.is_null() ? RID() : material->get_rid());
    emit_changed();
}

void PrimitiveMesh::set_custom_aabb(const AABB &p_custom) {
    custom_aabb = p_custom;
    VisualServer::get_singleton()->mesh_set_custom_aabb(mesh, custom_aabb);
    emit_changed();
}

void PrimitiveMesh::set_flip_faces(bool p_enable) {
    flip_faces = p_enable;
    _request_update();
}

void PrimitiveMesh::_bind_methods() {
    ClassDB::bind_method("_update", &PrimitiveMesh::_update);
    ClassDB::bind_method("set_material", &PrimitiveMesh::set_material);
    ClassDB::bind_method("get_material", &PrimitiveMesh::get_material);
    ClassDB::bind_method("get_mesh_arrays", &PrimitiveMesh::get_mesh_arrays);
    ClassDB::bind_method("set_custom_aabb", &PrimitiveMesh::set_custom_aabb);
    ClassDB::bind_method("get_custom_aabb", &PrimitiveMesh::get_custom_aabb);
    ClassDB::bind_method("set_flip_faces", &PrimitiveMesh::set_flip_faces);
    ClassDB::bind_method("get_flip_faces", &PrimitiveMesh::get_flip_faces);

    const StringName primitive = "PrimitiveMesh";
    ClassDB::add_property(primitive,
                          PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE,
                                       "SpatialMaterial,ShaderMaterial"),
                          "set_material", "get_material");
    ClassDB::add_property(primitive, PropertyInfo(Variant::AABB, "custom_aabb"), "set_custom_aabb", "get_custom_aabb");
    ClassDB::add_property(primitive, PropertyInfo(Variant::BOOL, "flip_faces"), "set_flip_faces", "get_flip_faces");
}
