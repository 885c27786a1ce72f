/*
 * Mirrors a radius and a height into a physics server capsule and draws its wireframe for
 * debugging. Each setter stores its value, resends both numbers through _update_shape and then
 * notifies the owners, so the server has the new data before they hear of it. The wireframe is
 * computed from the two fields on each call.
 */
#include "scene/resources/capsule_shape.h"

#include "core/math/math_funcs.h"
#include "servers/physics_server.h"

CapsuleShape::CapsuleShape() :
        Shape(PhysicsServer::get_singleton()->shape_create(PhysicsServer::SHAPE_CAPSULE)) {
    // The field defaults are already set, so the server shape starts with radius 1 and height 1;
    // unlike the setters, this notifies no owners.
    _update_shape();
}

void CapsuleShape::_update_shape() {
    Dictionary data;
    data["radius"] = radius;
    data["height"] = height;
    PhysicsServer::get_singleton()->shape_set_data(get_rid(), data);
    Shape::_update_shape();
}

void CapsuleShape::set_radius(real_t p_radius) {
    radius = p_radius;
    _update_shape();
    notify_change_to_owners();
}

void CapsuleShape::set_height(real_t p_height) {
    height = p_height;
    _update_shape();
    notify_change_to_owners();
}

Vector<Vector3> CapsuleShape::get_debug_mesh_lines() const {
    const real_t r = radius;
    const real_t h = height * 0.5f;
    Vector<Vector3> lines;
    for (int i = 0; i < 360; i++) {
        const float a = i * 0.017453292f;
        const float b = (i + 1) * 0.017453292f;
        const float s = Math::sin(a) * r;
        const float c = Math::cos(a) * r;
        const float s2 = Math::sin(b) * r;
        const float c2 = Math::cos(b) * r;
        lines.push_back(Vector3(s, c, h));
        lines.push_back(Vector3(s2, c2, h));
        lines.push_back(Vector3(s, c, -h));
        lines.push_back(Vector3(s2, c2, -h));
        // Steps 0, 90, 180 and 270 add the side lines at (0, r), (r, 0), (0, -r) and (-r, 0).
        if (i % 90 == 0) {
            lines.push_back(Vector3(s, c, h));
            lines.push_back(Vector3(s, c, -h));
        }
        // Each outline: the upper half circle about the upper cap, the lower about the lower.
        const real_t d = i <= 179 ? h : -h;
        // Sine is positive in the first half turn, so those arcs bulge up from +h, and the rest
        // bulge down from -h. Step 179 ends near z = +h and step 180 starts near -h; no segment
        // here bridges that jump, as the side lines already do.
        lines.push_back(Vector3(0, c, s + d));
        lines.push_back(Vector3(0, c2, s2 + d));
        lines.push_back(Vector3(c, 0, s + d));
        lines.push_back(Vector3(c2, 0, s2 + d));
    }
    return lines;
}

void CapsuleShape::_bind_methods() {
    ClassDB::bind_method("set_radius", &CapsuleShape::set_radius);
    ClassDB::bind_method("get_radius", &CapsuleShape::get_radius);
    ClassDB::bind_method("set_height", &CapsuleShape::set_height);
    ClassDB::bind_method("get_height", &CapsuleShape::get_height);
    const StringName capsule = "CapsuleShape";
    ClassDB::add_property(capsule,
                          PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.001,100,0.001,or_greater"),
                          "set_radius", "get_radius");
    ClassDB::add_property(capsule,
                          PropertyInfo(Variant::REAL, "height", PROPERTY_HINT_RANGE, "0.001,100,0.001,or_greater"),
                          "set_height", "get_height");
}
