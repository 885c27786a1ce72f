/*
 * Sends a circle's radius to the 2D physics server and answers drawing, picking and bounds queries
 * from the same field. Construction and set_radius both end in _update_shape, which updates the
 * server before it emits the change signal. Picking uses the exact distance to the origin, whereas
 * drawing uses a 24-sided polygon.
 */
#include "scene/resources/circle_shape_2d.h"

#include "core/math/math_funcs.h"
#include "servers/physics_2d_server.h"

CircleShape2D::CircleShape2D() :
        Shape2D(Physics2DServer::get_singleton()->circle_shape_create()) {
    _update_shape();
}

void CircleShape2D::_update_shape() {
    Physics2DServer::get_singleton()->shape_set_data(get_rid(), radius);
    emit_changed();
}

void CircleShape2D::set_radius(real_t p_radius) {
    radius = p_radius;
    _update_shape();
}

bool CircleShape2D::_edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
    // With radius 10 and tolerance 2, a point 11.9 from the origin hits and one at 12 misses. A
    // sum of zero or less matches nothing, since a length is never negative.
    return (double)radius + p_tolerance > (double)p_point.length();
}

Rect2 CircleShape2D::get_rect() const {
    return Rect2(Vector2(-radius, -radius), Vector2(radius, radius) * 2.0);
}

void CircleShape2D::_bind_methods() {
    ClassDB::bind_method("set_radius", &CircleShape2D::set_radius);
    ClassDB::bind_method("get_radius", &CircleShape2D::get_radius);
    ClassDB::add_property("CircleShape2D",
                          PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.01,1024,0.01,or_greater"),
                          "set_radius", "get_radius");
}

void CircleShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
    // 24 points from (radius, 0) through increasing angles.
    Vector<Vector2> points;
    for (int i = 0; i < 24; i++) {
        // Steps are 15 degrees apart and end at 345, so the first point is not repeated at the
        // end.
        const double angle = i * Math_PI * 2.0 / 24.0;
        points.push_back(Vector2((real_t)Math::cos(angle), (real_t)Math::sin(angle)) * radius);
    }
    draw_filled_outline(p_canvas_item, points, p_color);
}
