/*
 * Turns the segment list that a shape kind supplies into a line mesh, which is built on the first
 * request and handed out again until _update_shape drops it. The server shape arrives through the
 * constructor, takes margin changes directly and is freed with the resource.
 */
#include "scene/resources/shape.h"

#include "scene/resources/mesh.h"
#include "servers/physics_server.h"

Shape::Shape(const RID &p_rid) :
        shape(p_rid) {}

Shape::~Shape() {
    PhysicsServer::get_singleton()->free(shape);
}

void Shape::_update_shape() {
    emit_changed();
    debug_mesh_cache.unref();
}

Ref<ArrayMesh> Shape::get_debug_mesh() {
    if (debug_mesh_cache.is_valid()) {
        return debug_mesh_cache;
    }
    const Vector<Vector3> lines = get_debug_mesh_lines();
    debug_mesh_cache.instance();
    // The empty mesh is already cached here, so a shape without lines is not asked for them again
    // before its next change.
    if (lines.empty()) {
        return debug_mesh_cache;
    }
    PoolVector<Vector3> points;
    ERR_FAIL_COND_V(points.resize(lines.size()) != OK, debug_mesh_cache);
    {
        PoolVector<Vector3>::Write w = points.write();
        for (int i = 0; i < lines.size(); i++) {
            w[i] = lines[i];
        }
    }
    Array arrays;
    ERR_FAIL_COND_V(arrays.resize(Mesh::ARRAY_MAX) != OK, debug_mesh_cache);
    arrays[Mesh::ARRAY_VERTEX] = points;
    // Line primitives take the points in pairs: 24 end points make 12 segments.
    debug_mesh_cache->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, arrays, Array(), Mesh::ARRAY_COMPRESS_DEFAULT);
    return debug_mesh_cache;
}

void Shape::set_margin(real_t p_margin) {
    margin = p_margin;
    PhysicsServer::get_singleton()->shape_set_margin(shape, margin);
}

void Shape::_bind_methods() {
    ClassDB::bind_method("set_margin", &Shape::set_margin);
    ClassDB::bind_method("get_margin", &Shape::get_margin);
    ClassDB::bind_method("get_debug_mesh", &Shape::get_debug_mesh);
    ClassDB::add_property("Shape", PropertyInfo(Variant::REAL, "margin", PROPERTY_HINT_RANGE, "0.001,10,0.001"),
                          "set_margin", "get_margin");
}
