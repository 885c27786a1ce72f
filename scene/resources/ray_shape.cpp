/*
 * Mirrors a ray's two parameters onto a physics server shape. Each setter stores its value,
 * resends both through _update_shape, then notifies the owners; the constructor ends with the same
 * two steps, so the server receives the defaults at once. The physics server singleton must exist
 * before a RayShape is constructed.
 */
#include "scene/resources/ray_shape.h"

#include "servers/physics_server.h"

RayShape::RayShape() :
        Shape(PhysicsServer::get_singleton()->shape_create(PhysicsServer::SHAPE_RAY)) {
    _update_shape();
    notify_change_to_owners();
}

void RayShape::_update_shape() {
    Dictionary data;
    data["length"] = length;
    data["slips_on_slope"] = slips_on_slope;
    PhysicsServer::get_singleton()->shape_set_data(get_rid(), data);
    Shape::_update_shape();
}

void RayShape::set_length(real_t p_length) {
    length = p_length;
    _update_shape();
    notify_change_to_owners();
}

void RayShape::set_slips_on_slope(bool p_active) {
    slips_on_slope = p_active;
    _update_shape();
    notify_change_to_owners();
}

// Two points make one segment: a length of 5 gives (0, 0, 0) to (0, 0, 5).
Vector<Vector3> RayShape::get_debug_mesh_lines() const {
    Vector<Vector3> lines;
    lines.push_back(Vector3());
    lines.push_back(Vector3(0, 0, length));
    return lines;
}

void RayShape::_bind_methods() {
    ClassDB::bind_method("set_length", &RayShape::set_length);
    ClassDB::bind_method("get_length", &RayShape::get_length);
    ClassDB::bind_method("set_slips_on_slope", &RayShape::set_slips_on_slope);
    ClassDB::bind_method("get_slips_on_slope", &RayShape::get_slips_on_slope);
    const StringName ray = "RayShape";
    // The range is only an editor hint; set_length stores what it is given, unclamped.
    ClassDB::add_property(ray,
                          PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_RANGE, "0.001,100,0.001,or_greater"),
                          "set_length", "get_length");
    ClassDB::add_property(ray, PropertyInfo(Variant::BOOL, "slips_on_slope"), "set_slips_on_slope",
                          "get_slips_on_slope");
}
