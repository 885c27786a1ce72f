/*
 * Hands a list of 2D segments to the physics server and fetches it back for every query, so the
 * server's copy is the one source for drawing, picking and bounds. Drawing and picking walk the
 * list in pairs and give up on an odd length. The rectangle and the radius treat it as loose
 * points and accept any length.
 */
#include "scene/resources/concave_polygon_shape_2d.h"

#include "core/math/math_funcs.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

ConcavePolygonShape2D::ConcavePolygonShape2D() :
        Shape2D(Physics2DServer::get_singleton()->concave_polygon_shape_create()) {
    // Sends an empty list at once, through the same path as later changes, change signal included.
    set_segments(PoolVector<Vector2>());
}

void ConcavePolygonShape2D::set_segments(const PoolVector<Vector2> &p_segments) {
    Physics2DServer::get_singleton()->shape_set_data(get_rid(), p_segments);
    emit_changed();
}

PoolVector<Vector2> ConcavePolygonShape2D::get_segments() const {
    return Physics2DServer::get_singleton()->shape_get_data(get_rid());
}

bool ConcavePolygonShape2D::_edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
    const PoolVector<Vector2> s = get_segments();
    const int len = s.size();
    // The loop reads r[i + 1], which would pass the end of an odd list.
    if (len == 0 || (len % 2) == 1) {
        return false;
    }
    PoolVector<Vector2>::Read r = s.read();
    for (int i = 0; i < len; i += 2) {
        const Vector2 closest = closest_point_on_segment(p_point, r[i], r[i + 1]);
        // The comparison is strict: for the segment (0, 0) to (10, 0) and the point (5, 3), a
        // tolerance of 4 hits and 3 misses. With a tolerance of 0 even a point on the segment
        // misses.
        if (p_tolerance > (double)p_point.distance_to(closest)) {
            return true;
        }
    }
    return false;
}

Rect2 ConcavePolygonShape2D::get_rect() const {
    const PoolVector<Vector2> s = get_segments();
    Rect2 rect;
    PoolVector<Vector2>::Read r = s.read();
    for (int i = 0; i < s.size(); i++) {
        if (i == 0) {
            // Starts the box at the first point; growing it from the default rectangle would pull
            // the origin in.
            rect.position = r[i];
        } else {
            rect.expand_to(r[i]);
        }
    }
    return rect;
}

real_t ConcavePolygonShape2D::get_enclosing_radius() const {
    const PoolVector<Vector2> s = get_segments();
    PoolVector<Vector2>::Read r = s.read();
    real_t d = 0;
    for (int i = 0; i < s.size(); i++) {
        // Compares squared lengths so that one root at the end is enough: (3, 4) and (0, 2) give
        // 25 and 4, hence a radius of 5.
        d = MAX(r[i].length_squared(), d);
    }
    return Math::sqrt(d);
}

void ConcavePolygonShape2D::_bind_methods() {
    ClassDB::bind_method("set_segments", &ConcavePolygonShape2D::set_segments);
    ClassDB::bind_method("get_segments", &ConcavePolygonShape2D::get_segments);
    ClassDB::add_property("ConcavePolygonShape2D", PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "segments"),
                          "set_segments", "get_segments");
}

void ConcavePolygonShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
    const PoolVector<Vector2> segments = get_segments();
    const int count = segments.size();
    if (count == 0 || count % 2 != 0) {
        return;
    }
    PoolVector<Vector2>::Read r = segments.read();
    for (int i = 0; i < count; i += 2) {
        VisualServer::get_singleton()->canvas_item_add_line(p_canvas_item, r[i], r[i + 1], p_color, 2.0f, false);
    }
}
