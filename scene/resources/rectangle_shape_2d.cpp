/*
 * Keeps a box's half size in step with the physics server and draws it through the visual server.
 * The constructor makes the server shape and sends the default extents; set_extents() stores the
 * new value before _update_shape() sends it, since that method reads the field.
 */
#include "scene/resources/rectangle_shape_2d.h"

#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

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

void RectangleShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
    VisualServer *vs = VisualServer::get_singleton();
    // Extents are half the size: (10, 5) gives a rectangle starting at (-10, -5) with size (20,
    // 10).
    vs->canvas_item_add_rect(p_canvas_item, Rect2(-extents, extents * 2.0), p_color);
    if (!should_draw_collision_outlines()) {
        return;
    }
    // A closed outline: the first corner again at the end.
    Vector<Vector2> outline;
    outline.push_back(-extents);
    outline.push_back(Vector2(extents.x, -extents.y));
    outline.push_back(extents);
    outline.push_back(Vector2(-extents.x, extents.y));
    outline.push_back(-extents);
    Vector<Color> colors;
    // The polyline call takes a color list as long as the point list, so p_color is repeated.
    for (int i = 0; i < outline.size(); i++) {
        colors.push_back(p_color);
    }
    vs->canvas_item_add_polyline(p_canvas_item, outline, colors, 1.0f, true);
}
