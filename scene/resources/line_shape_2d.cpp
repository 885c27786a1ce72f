/*
 * Describes a 2D line by a normal and a distance and keeps the physics server's copy current. Both
 * setters store their value and resend the pair through _update_shape, which also signals the
 * change. Hit test, bounds and drawing rebuild the same finite picture of the line from the two
 * fields.
 */
#include "scene/resources/line_shape_2d.h"

#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

LineShape2D::LineShape2D() :
        Shape2D(Physics2DServer::get_singleton()->line_shape_create()) {
    // The field initialisers have run by now, so the server starts with normal (0, -1) and d 0.
    _update_shape();
}

void LineShape2D::_update_shape() {
    Array data;
    ERR_FAIL_COND(data.push_back(normal) != OK);
    ERR_FAIL_COND(data.push_back(d) != OK);
    Physics2DServer::get_singleton()->shape_set_data(get_rid(), data);
    emit_changed();
}

void LineShape2D::set_normal(const Vector2 &p_normal) {
    normal = p_normal;
    _update_shape();
}

void LineShape2D::set_d(real_t p_d) {
    d = p_d;
    _update_shape();
}

bool LineShape2D::_edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
    const Vector2 point = normal * d;
    // The normal turned by a quarter. With normal (0, -1) and d 10, point is (0, -10), the line
    // part runs from (100, -10) to (-100, -10) and the normal part ends at (0, -40).
    const Vector2 tangent(normal.y, -normal.x);
    const Vector2 segments[2][2] = {
            {point - tangent * 100, point + tangent * 100},
            {point, point + normal * 30},
    };
    for (const auto &segment : segments) {
        const Vector2 nearest = closest_point_on_segment(p_point, segment[0], segment[1]);
        if (p_point.distance_to(nearest) < p_tolerance) {
            return true;
        }
    }
    return false;
}

Rect2 LineShape2D::get_rect() const {
    const Vector2 point = normal * d;
    const Vector2 tangent(normal.y, -normal.x);
    Rect2 rect;
    // Starts as an empty rectangle at one end and grows over the other points. The example above
    // gives position (-100, -40) and size (200, 30).
    rect.position = point - tangent * 100;
    rect.expand_to(point + tangent * 100);
    rect.expand_to(point);
    rect.expand_to(point + normal * 30);
    return rect;
}

void LineShape2D::_bind_methods() {
    ClassDB::bind_method("set_normal", &LineShape2D::set_normal);
    ClassDB::bind_method("get_normal", &LineShape2D::get_normal);
    ClassDB::bind_method("set_d", &LineShape2D::set_d);
    ClassDB::bind_method("get_d", &LineShape2D::get_d);
    const StringName line = "LineShape2D";
    ClassDB::add_property(line, PropertyInfo(Variant::VECTOR2, "normal"), "set_normal", "get_normal");
    ClassDB::add_property(line, PropertyInfo(Variant::REAL, "d", PROPERTY_HINT_RANGE, "0.01,1024,0.01,or_greater"),
                          "set_d", "get_d");
}

void LineShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
    VisualServer *vs = VisualServer::get_singleton();
    const Vector2 point = normal * d;
    const Vector2 tangent(normal.y, -normal.x);
    // The lengths 100 and 30 must stay equal to those in _edit_hit_test and get_rect, or clicks
    // and bounds no longer fit the drawing.
    vs->canvas_item_add_line(p_canvas_item, point - tangent * 100, point + tangent * 100, p_color, 3.0f, false);
    vs->canvas_item_add_line(p_canvas_item, point, point + normal * 30, p_color, 3.0f, false);
}
