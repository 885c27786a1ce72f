/*
 * Keeps a physics server sphere in step with a single radius and builds its debug wireframe; a new
 * radius goes to the server first and then to the shape's owners.
 */
#include "scene/resources/sphere_shape.h"

#include "core/math/math_funcs.h"
#include "servers/physics_server.h"

SphereShape::SphereShape() :
        Shape(PhysicsServer::get_singleton()->shape_create(PhysicsServer::SHAPE_SPHERE)) {
    // Sends the default radius at once, so the server shape has data from the start.
    _update_shape();
    notify_change_to_owners();
}

void SphereShape::_update_shape() {
    PhysicsServer::get_singleton()->shape_set_data(get_rid(), radius);
    Shape::_update_shape();
}

void SphereShape::set_radius(real_t p_radius) {
    radius = p_radius;
    _update_shape();
    notify_change_to_owners();
}

Vector<Vector3> SphereShape::get_debug_mesh_lines() const {
    const real_t r = radius;
    Vector<Vector3> lines;
    for (int i = 0; i <= 360; i++) {
        // Degrees to radians. Each step joins angle i to i + 1; at i = 90 the first point is (r,
        // 0).
        const float ra = i * 0.017453292f;
        const float rb = (i + 1) * 0.017453292f;
        const Vector2 a(Math::sin(ra) * r, Math::cos(ra) * r);
        const Vector2 b(Math::sin(rb) * r, Math::cos(rb) * r);
        // Points go in pairs, one segment each for the XZ, YZ and XY circles.
        lines.push_back(Vector3(a.x, 0, a.y));
        lines.push_back(Vector3(b.x, 0, b.y));
        lines.push_back(Vector3(0, a.x, a.y));
        lines.push_back(Vector3(0, b.x, b.y));
        lines.push_back(Vector3(a.x, a.y, 0));
        lines.push_back(Vector3(b.x, b.y, 0));
    }
    return lines;
}

void SphereShape::_bind_methods() {
    ClassDB::bind_method("set_radius", &SphereShape::set_radius);
    ClassDB::bind_method("get_radius", &SphereShape::get_radius);
    ClassDB::add_property("SphereShape",
                          PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.001,100,0.001,or_greater"),
                          "set_radius", "get_radius");
}
