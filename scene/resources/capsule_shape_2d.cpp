/*
 * Describes a 2D capsule to the physics server and approximates its outline with a polygon for
 * drawing and picking. Both setters go through _update_shape, which sends the pair of sizes and
 * then emits the change signal, so listeners run after the server is up to date. Drawing and hit
 * testing share _get_outline_points and therefore agree on the shape, while get_rect works from
 * the sizes directly.
 */
#include "scene/resources/capsule_shape_2d.h"

#include "core/bind/core_bind.h"
#include "core/math/math_funcs.h"
#include "servers/physics_2d_server.h"

CapsuleShape2D::CapsuleShape2D() :
        Shape2D(Physics2DServer::get_singleton()->capsule_shape_create()) {
    _update_shape();
}

void CapsuleShape2D::_update_shape() {
    Physics2DServer::get_singleton()->shape_set_data(get_rid(), Vector2(radius, height));
    emit_changed();
}

void CapsuleShape2D::set_radius(real_t p_radius) {
    radius = p_radius;
    _update_shape();
}

void CapsuleShape2D::set_height(real_t p_height) {
    height = p_height < 0 ? 0 : p_height;
    _update_shape();
}

Vector<Vector2> CapsuleShape2D::_get_outline_points() const {
    Vector<Vector2> points;
    const int steps = 24;
    for (int i = 0; i < steps; i++) {
        const double angle = i * Math_PI * 2.0 / steps;
        const Vector2 direction((real_t)Math::sin(angle), (real_t)Math::cos(angle));
        // Steps 7 to 18 belong to the cap at -height/2, the others to the one at +height/2. With
        // radius 10 and height 20 the walk starts at (0, 20) and reaches (0, -20) at step 12.
        const Vector2 offset(0, (i > 6 && i <= 18) ? -height * 0.5f : height * 0.5f);
        points.push_back(direction * radius + offset);
        // The straight sides: the same direction seen from the other cap.
        if (i == 6 || i == 18) {
            // Step 6 points along +x and gives (10, 10) then (10, -10) at the default sizes; step
            // 18 gives (-10, -10) then (-10, 10). A height of 0 makes each pair coincide.
            points.push_back(direction * radius - offset);
        }
    }
    return points;
}

void CapsuleShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
    draw_filled_outline(p_canvas_item, _get_outline_points(), p_color);
}

bool CapsuleShape2D::_edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
    (void)p_tolerance;
    return _Geometry::get_singleton()->is_point_in_polygon(p_point, _get_outline_points());
}

Rect2 CapsuleShape2D::get_rect() const {
    // The defaults give half = (10, 20), so the rectangle starts at (-10, -20) with size (20, 40).
    const Vector2 half(radius, radius + height * 0.5f);
    return Rect2(-half, half * 2.0);
}

void CapsuleShape2D::_bind_methods() {
    ClassDB::bind_method("set_radius", &CapsuleShape2D::set_radius);
    ClassDB::bind_method("get_radius", &CapsuleShape2D::get_radius);
    ClassDB::bind_method("set_height", &CapsuleShape2D::set_height);
    ClassDB::bind_method("get_height", &CapsuleShape2D::get_height);
    const StringName capsule = "CapsuleShape2D";
    ClassDB::add_property(capsule,
                          PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.01,1024,0.01,or_greater"),
                          "set_radius", "get_radius");
    ClassDB::add_property(capsule,
                          PropertyInfo(Variant::REAL, "height", PROPERTY_HINT_RANGE, "0.01,1024,0.01,or_greater"),
                          "set_height", "get_height");
}
