/*
 * Streams drawing calls to one server object that is created with the node and freed with it. The
 * caller opens a batch with begin, sets the attributes of a vertex before adding it, and closes
 * with end; nothing here checks that order. add_sphere feeds the same setters and add_vertex, so
 * its points also grow the node's box. clear empties the server object and lets the box and the
 * texture list start afresh.
 */
#include "scene/3d/immediate_geometry.h"

#include <cmath>

#include "core/object/class_db.h"

ImmediateGeometry::ImmediateGeometry() {
    im = VisualServer::get_singleton()->immediate_create();
    set_base(im);
}

ImmediateGeometry::~ImmediateGeometry() {
    VisualServer::get_singleton()->free(im);
}

void ImmediateGeometry::begin(Mesh::PrimitiveType p_primitive, const Ref<Texture> &p_texture) {
    // The cast keeps the number, so Mesh and VisualServer must give their primitive types equal
    // values.
    VisualServer::get_singleton()->immediate_begin(im, VisualServer::PrimitiveType(p_primitive),
                                                   p_texture.is_valid() ? p_texture->get_rid() : RID());
    // A texture passed to two begin calls is held twice; a null one adds nothing.
    if (p_texture.is_valid()) {
        cached_textures.push_back(p_texture);
    }
}

void ImmediateGeometry::set_normal(const Vector3 &p_normal) {
    VisualServer::get_singleton()->immediate_normal(im, p_normal);
}

void ImmediateGeometry::set_tangent(const Plane &p_tangent) {
    VisualServer::get_singleton()->immediate_tangent(im, p_tangent);
}

void ImmediateGeometry::set_color(const Color &p_color) {
    VisualServer::get_singleton()->immediate_color(im, p_color);
}

void ImmediateGeometry::set_uv(const Vector2 &p_uv) {
    VisualServer::get_singleton()->immediate_uv(im, p_uv);
}

void ImmediateGeometry::set_uv2(const Vector2 &p_uv2) {
    VisualServer::get_singleton()->immediate_uv2(im, p_uv2);
}

void ImmediateGeometry::add_vertex(const Vector3 &p_vertex) {
    VisualServer::get_singleton()->immediate_vertex(im, p_vertex);
    // The first vertex sets a box of zero size at its own position; expanding the old box instead
    // would keep the origin or cleared geometry inside it.
    if (empty) {
        aabb = AABB(p_vertex, Vector3());
        empty = false;
    } else {
        aabb.expand_to(p_vertex);
    }
}

void ImmediateGeometry::end() {
    VisualServer::get_singleton()->immediate_end(im);
}

void ImmediateGeometry::clear() {
    VisualServer::get_singleton()->immediate_clear(im);
    empty = true;
    cached_textures.clear();
}

PoolVector<Face3> ImmediateGeometry::get_faces(uint32_t p_usage_flags) const {
    (void)p_usage_flags;
    return PoolVector<Face3>();
}

void ImmediateGeometry::add_sphere(int p_lats, int p_lons, float p_radius, bool p_add_uv) {
    for (int i = 1; i <= p_lats; i++) {
        // Band i lies between two latitudes in the range -90 to 90 degrees: with p_lats = 2, band
        // 1 runs from -90 to 0. The sine becomes y below, so the poles lie on the Y axis. A count
        // below 1 skips the loop before the division.
        const double lat0 = Math_PI * (-0.5 + double(i - 1) / p_lats);
        const double z0 = std::sin(lat0);
        const double zr0 = std::cos(lat0);
        const double lat1 = Math_PI * (-0.5 + double(i) / p_lats);
        const double z1 = std::sin(lat1);
        const double zr1 = std::cos(lat1);
        for (int j = p_lons; j >= 1; j--) {
            const double lng0 = 2 * Math_PI * double(j - 1) / p_lons;
            const double x0 = std::cos(lng0);
            const double y0 = std::sin(lng0);
            const double lng1 = 2 * Math_PI * double(j) / p_lons;
            const double x1 = std::cos(lng1);
            const double y1 = std::sin(lng1);
            const Vector3 points[4] = { Vector3(x1 * zr0, z0, y1 * zr0), Vector3(x1 * zr1, z1, y1 * zr1),
                                        Vector3(x0 * zr1, z1, y0 * zr1), Vector3(x0 * zr0, z0, y0 * zr0) };
            // Two triangles share the diagonal 0-2. At a pole two corners meet and one triangle
            // has no area, but it is still sent.
            static const int order[6] = { 0, 1, 2, 2, 3, 0 };
            for (int k : order) {
                const Vector3 &v = points[k];
                if (p_add_uv) {
                    // The angle around Y gives u, so +Z maps to 0.5 and +X to 0.75; the height
                    // gives 0 at the bottom and 1 at the top.
                    set_uv(Vector2(std::atan2(v.x, v.z) / Math_PI * 0.5 + 0.5, v.y * 0.5 + 0.5));
                    set_tangent(Plane(Vector3(-v.z, v.y, v.x), 1));
                }
                // The points lie on the unit sphere and so serve as normals; the radius scales
                // just the position.
                set_normal(v);
                add_vertex(v * p_radius);
            }
        }
    }
}

void ImmediateGeometry::_bind_methods() {
    ClassDB::bind_method("begin", &ImmediateGeometry::begin, Variant());
    ClassDB::bind_method("set_normal", &ImmediateGeometry::set_normal);
    ClassDB::bind_method("set_tangent", &ImmediateGeometry::set_tangent);
    ClassDB::bind_method("set_color", &ImmediateGeometry::set_color);
    ClassDB::bind_method("set_uv", &ImmediateGeometry::set_uv);
    ClassDB::bind_method("set_uv2", &ImmediateGeometry::set_uv2);
    ClassDB::bind_method("add_vertex", &ImmediateGeometry::add_vertex);
    ClassDB::bind_method("add_sphere", &ImmediateGeometry::add_sphere, true);
    ClassDB::bind_method("end", &ImmediateGeometry::end);
    ClassDB::bind_method("clear", &ImmediateGeometry::clear);
}
