/*
 * Keeps a polygon's corners in the order given and hands the physics server a copy in one fixed
 * winding. Both setters end in _update_shape, which sends the copy and then signals the change.
 * Drawing, hit testing and the bounds read the stored corners, so the server's reversal never
 * shows in them.
 */
#include "scene/resources/convex_polygon_shape_2d.h"

#include "core/math/geometry.h"
#include "servers/physics_2d_server.h"

namespace {

// The shoelace sum with y pointing down: positive for a clockwise outline.
bool is_clockwise(const Vector<Vector2> &p_polygon) {
    // For (0,0), (0,1), (1,1), (1,0) the sum is 2, so _update_shape reverses that outline.
    const int c = p_polygon.size();
    if (c < 3) {
        return false;
    }
    real_t sum = 0;
    for (int i = 0; i < c; i++) {
        const Vector2 &v1 = p_polygon[i];
        const Vector2 &v2 = p_polygon[(i + 1) % c];
        sum += (v2.x - v1.x) * (v2.y + v1.y);
    }
    return sum > 0.0f;
}

bool is_point_in_polygon(const Vector2 &p_point, const Vector<Vector2> &p_polygon) {
    // Even-odd crossing count along a ray to +x.
    bool inside = false;
    const int c = p_polygon.size();
    for (int i = 0, j = c - 1; i < c; j = i++) {
        const Vector2 &a = p_polygon[i];
        const Vector2 &b = p_polygon[j];
        // The uneven comparison counts a corner at ray height for one of its edges and skips level
        // edges, so b.y - a.y is never 0 below.
        if ((a.y > p_point.y) != (b.y > p_point.y) &&
            p_point.x < (b.x - a.x) * (p_point.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

} // namespace

ConvexPolygonShape2D::ConvexPolygonShape2D() :
        Shape2D(Physics2DServer::get_singleton()->convex_polygon_shape_create()) {}

void ConvexPolygonShape2D::_update_shape() {
    // Reversing a copy leaves get_points with the caller's order.
    Vector<Vector2> final_points = points;
    if (is_clockwise(final_points)) {
        final_points.invert();
    }
    PoolVector<Vector2> data;
    for (int i = 0; i < final_points.size(); i++) {
        data.push_back(final_points[i]);
    }
    Physics2DServer::get_singleton()->shape_set_data(get_rid(), data);
    emit_changed();
}

void ConvexPolygonShape2D::set_points(const Vector<Vector2> &p_points) {
    points = p_points;
    _update_shape();
}

void ConvexPolygonShape2D::set_point_cloud(const Vector<Vector2> &p_points) {
    const Vector<Vector2> hull = Geometry::convex_hull_2d(p_points);
    // A refused hull returns before set_points, so the previous polygon stays in place.
    ERR_FAIL_COND(hull.size() < 3);
    set_points(hull);
}

bool ConvexPolygonShape2D::_edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
    (void)p_tolerance;
    return points.size() >= 3 && is_point_in_polygon(p_point, points);
}

Rect2 ConvexPolygonShape2D::get_rect() const {
    Rect2 rect;
    for (int i = 0; i < points.size(); i++) {
        if (i == 0) {
            // Starting from the first corner keeps the origin out of the box unless the polygon
            // reaches it.
            rect.position = points[i];
        } else {
            rect.expand_to(points[i]);
        }
    }
    return rect;
}

// Measured from the local origin, not the polygon's centre: corners (3,4) and (1,0) give 5.
real_t ConvexPolygonShape2D::get_enclosing_radius() const {
    real_t r = 0;
    for (int i = 0; i < points.size(); i++) {
        r = MAX(points[i].length_squared(), r);
    }
    return Math::sqrt(r);
}

void ConvexPolygonShape2D::_bind_methods() {
    ClassDB::bind_method("set_point_cloud", &ConvexPolygonShape2D::set_point_cloud);
    ClassDB::bind_method("set_points", &ConvexPolygonShape2D::set_points);
    ClassDB::bind_method("get_points", &ConvexPolygonShape2D::get_points);
    ClassDB::add_property("ConvexPolygonShape2D", PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "points"), "set_points",
                          "get_points");
}

void ConvexPolygonShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
    if (points.size() < 3) {
        return;
    }
    draw_filled_outline(p_canvas_item, points, p_color); // in the order the points were given
}
