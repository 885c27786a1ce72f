/*
 * Keeps a 2D ray, running from the origin along +y, in step with the physics server and draws it
 * as an arrow. The constructor and both setters go through _update_shape, which sends both
 * parameters and then signals the change. Bounds and drawing are computed from the current length
 * on each call.
 */
#include "scene/resources/ray_shape_2d.h"

#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

RayShape2D::RayShape2D() :
        Shape2D(Physics2DServer::get_singleton()->ray_shape_create()) {
    _update_shape();
}

void RayShape2D::_update_shape() {
    Dictionary data;
    data["length"] = length;
    data["slips_on_slope"] = slips_on_slope;
    Physics2DServer::get_singleton()->shape_set_data(get_rid(), data);
    // Comes after the server has the new data, so a listener reacting at once does not run ahead
    // of it. Setting an unchanged value emits too.
    emit_changed();
}

void RayShape2D::set_length(real_t p_length) {
    length = p_length;
    _update_shape();
}

void RayShape2D::set_slips_on_slope(bool p_active) {
    slips_on_slope = p_active;
    _update_shape();
}

// Stretches an empty rect from the origin to the tip, then grows it on every side: length 20 gives
// y from about -2.83 to 22.83.
Rect2 RayShape2D::get_rect() const {
    Rect2 rect;
    rect.expand_to(Vector2(0, length));
    return rect.grow(2.828427f);
}

void RayShape2D::_bind_methods() {
    ClassDB::bind_method("set_length", &RayShape2D::set_length);
    ClassDB::bind_method("get_length", &RayShape2D::get_length);
    ClassDB::bind_method("set_slips_on_slope", &RayShape2D::set_slips_on_slope);
    ClassDB::bind_method("get_slips_on_slope", &RayShape2D::get_slips_on_slope);
    const StringName ray = "RayShape2D";
    ClassDB::add_property(ray,
                          PropertyInfo(Variant::REAL, "length", PROPERTY_HINT_RANGE, "0.01,1024,0.01,or_greater"),
                          "set_length", "get_length");
    ClassDB::add_property(ray, PropertyInfo(Variant::BOOL, "slips_on_slope"), "set_slips_on_slope",
                          "get_slips_on_slope");
}

void RayShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
    VisualServer *vs = VisualServer::get_singleton();
    const Vector2 tip(0, length);
    vs->canvas_item_add_line(p_canvas_item, Vector2(), tip, p_color, 3.0f, false);
    // The arrow head, 2 sqrt(2) to each side of the tip and 4 beyond it.
    const real_t side = 2.828427f;
    // For length 20 the corners are (0, 24), (2.83, 20) and (-2.83, 20).
    Vector<Vector2> head;
    head.push_back(tip + Vector2(0, 4));
    head.push_back(tip + Vector2(side, 0));
    head.push_back(tip + Vector2(-side, 0));
    Vector<Color> colors;
    for (int i = 0; i < 3; i++) {
        colors.push_back(p_color);
    }
    vs->canvas_item_add_primitive(p_canvas_item, head, colors, Vector<Vector2>(), RID(), 1.0f);
}
