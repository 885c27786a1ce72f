#include "scene/resources/rectangle_shape_2d.h"

#include "servers/physics_2d_server.h"

RectangleShape2D::RectangleShape2D() :
        Shape2D(Physics2DServer::get_singleton()->rectangle_shape_create()) {
    _update_shape();
}

void RectangleShape2D::_update_shape() {
    Physics2DServer::get_singleton()->shape_set_data(get_rid(), extents);
    emit_changed();
}

void RectangleShape2D::set_extents(const Vector2 &p_extents) {
    extents = p_extents;
    _update_shape();
}

void RectangleShape2D::_bind_methods() {
    ClassDB::bind_method("set_extents", &RectangleShape2D::set_extents);
    ClassDB::bind_method("get_extents", &RectangleShape2D::get_extents);
    ClassDB::add_property("RectangleShape2D", PropertyInfo(Variant::VECTOR2, "extents"), "set_extents",
                          "get_extents");
}
