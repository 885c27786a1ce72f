/*
 * Keeps a cylinder's radius and height in step with a shape on the physics server and draws its
 * outline for debugging. Each setter stores its value, sends both dimensions through _update_shape
 * and then notifies the owners.
 */
#include "scene/resources/cylinder_shape.h"

#include "core/math/math_funcs.h"
#include "servers/physics_server.h"

CylinderShape::CylinderShape() :
        Shape(PhysicsServer::get_singleton()->shape_create(PhysicsServer::SHAPE_CYLINDER)) {
    // The new server shape has not yet received this object's dimensions, so the defaults are sent
    // at once.
    _update_shape();
}

void CylinderShape::_update_shape() {
    Dictionary data;
    data["radius"] = radius;
    data["height"] = height;
    PhysicsServer::get_singleton()->shape_set_data(get_rid(), data);
    Shape::_update_shape();
}

void CylinderShape::set_radius(real_t p_radius) {
    radius = p_radius;
    // The server gets the new data before the owners are told, so an owner that reacts finds the
    // shape already updated.
    _update_shape();
    notify_change_to_owners();
}

void CylinderShape::set_height(real_t p_height) {
    height = p_height;
    _update_shape();
    notify_change_to_owners();
}

Vector<Vector3> CylinderShape::get_debug_mesh_lines() const {
    const real_t r = radius;
    // The cylinder is centred on the origin with its axis along y, so height 2 spans -1 to 1.
    const real_t d = height * 0.5f;
    Vector<Vector3> lines;
    // One step per degree; points are consecutive pairs, each pair one line.
    for (int i = 0; i < 360; i++) {
        const float ra = i * 0.017453292f;
        const float rb = (i + 1) * 0.017453292f;
        const Vector2 a(Math::sin(ra) * r, Math::cos(ra) * r);
        const Vector2 b(Math::sin(rb) * r, Math::cos(rb) * r);
        lines.push_back(Vector3(a.x, d, a.y));
        lines.push_back(Vector3(b.x, d, b.y));
        lines.push_back(Vector3(a.x, -d, a.y));
        lines.push_back(Vector3(b.x, -d, b.y));
        // Vertical edges at 0, 90, 180 and 270 degrees join the circles, giving 360 * 4 + 4 * 2 =
        // 1448 points.
        if (i % 90 == 0) {
            lines.push_back(Vector3(a.x, d, a.y));
            lines.push_back(Vector3(a.x, -d, a.y));
        }
    }
    return lines;
}

void CylinderShape::_bind_methods() {
    ClassDB::bind_method("set_radius", &CylinderShape::set_radius);
    ClassDB::bind_method("get_radius", &CylinderShape::get_radius);
    ClassDB::bind_method("set_height", &CylinderShape::set_height);
    ClassDB::bind_method("get_height", &CylinderShape::get_height);
    const StringName cylinder = "CylinderShape";
    ClassDB::add_property(cylinder,
                          PropertyInfo(Variant::REAL, "height", PROPERTY_HINT_RANGE, "0.001,100,0.001,or_greater"),
                          "set_height", "get_height");
    ClassDB::add_property(cylinder,
                          PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.001,100,0.001,or_greater"),
                          "set_radius", "get_radius");
}
