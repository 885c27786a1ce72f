/*
 * Keeps a plane on the physics server in step with the stored one and draws it as debug lines.
 * Both the constructor and set_plane go through _update_shape and notify the owners last, when the
 * server already has the new plane.
 */
#include "scene/resources/plane_shape.h"

#include "core/math/math_funcs.h"
#include "servers/physics_server.h"

PlaneShape::PlaneShape() :
        Shape(PhysicsServer::get_singleton()->shape_create(PhysicsServer::SHAPE_PLANE)) {
    _update_shape();
    notify_change_to_owners();
}

void PlaneShape::_update_shape() {
    PhysicsServer::get_singleton()->shape_set_data(get_rid(), plane);
    Shape::_update_shape();
}

void PlaneShape::set_plane(const Plane &p_plane) {
    plane = p_plane;
    _update_shape();
    notify_change_to_owners();
}

namespace {

// Zero stays zero rather than turning into NaN.
Vector3 normalized_or_zero(const Vector3 &p_vector) {
    const real_t length = p_vector.length();
    if (length == 0) {
        return Vector3();
    }
    return p_vector / length;
}

} // namespace

Vector<Vector3> PlaneShape::get_debug_mesh_lines() const {
    const Vector3 n = plane.normal;
    // X is the helper axis unless the normal is almost parallel to it. For a normal of (1, 0, 0)
    // the projection below would leave nothing of X, so Y is taken and u becomes (0, 1, 0).
    const Vector3 axis = Math::abs(n.dot(Vector3(1, 0, 0))) > 0.99f ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
    const Vector3 u = normalized_or_zero(axis - n * n.dot(axis));
    const Vector3 v = normalized_or_zero(n.cross(u));
    const Vector3 centre = n * plane.d;
    const Vector3 p0 = centre + u * 10 + v * 10;
    const Vector3 p1 = centre + u * 10 - v * 10;
    const Vector3 p2 = centre - u * 10 - v * 10;
    const Vector3 p3 = centre - u * 10 + v * 10;
    Vector<Vector3> lines;
    // The points are read in pairs, one line each: four sides, then the normal.
    for (const Vector3 &p : {p0, p1, p1, p2, p2, p3, p3, p0, centre, centre + n * 3}) {
        lines.push_back(p);
    }
    return lines;
}

void PlaneShape::_bind_methods() {
    ClassDB::bind_method("set_plane", &PlaneShape::set_plane);
    ClassDB::bind_method("get_plane", &PlaneShape::get_plane);
    ClassDB::add_property("PlaneShape", PropertyInfo(Variant::PLANE, "plane"), "set_plane", "get_plane");
}
