/*
 * Keeps a two-point segment in step with its physics server shape. The constructor creates that
 * shape, and both setters go through _update_shape, which sends the pair and then signals the
 * change. Hit testing, bounds and drawing work from the stored points without asking the server.
 */
#include "scene/resources/segment_shape_2d.h"

#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

SegmentShape2D::SegmentShape2D() :
        Shape2D(Physics2DServer::get_singleton()->segment_shape_create()) {
    _update_shape();
}

// Both points go out on each change, as absolute coordinates: a (2, 3) and b (5, 7) give size (5,
// 7), not the difference (3, 4).
void SegmentShape2D::_update_shape() {
    Rect2 ends;
    ends.position = a;
    ends.size = b;
    Physics2DServer::get_singleton()->shape_set_data(get_rid(), ends);
    emit_changed();
}

void SegmentShape2D::set_a(const Vector2 &p_a) {
    a = p_a;
    _update_shape();
}

void SegmentShape2D::set_b(const Vector2 &p_b) {
    b = p_b;
    _update_shape();
}

bool SegmentShape2D::_edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
    const Vector2 nearest = closest_point_on_segment(p_point, a, b);
    return p_point.distance_to(nearest) < p_tolerance;
}

// Starts as an empty rectangle at a and grows to reach b, so the ends may come in either order:
// (5, 0) and (0, 10) give position (0, 0), size (5, 10).
Rect2 SegmentShape2D::get_rect() const {
    Rect2 rect;
    rect.position = a;
    rect.expand_to(b);
    return rect;
}

void SegmentShape2D::_bind_methods() {
    ClassDB::bind_method("set_a", &SegmentShape2D::set_a);
    ClassDB::bind_method("get_a", &SegmentShape2D::get_a);
    ClassDB::bind_method("set_b", &SegmentShape2D::set_b);
    ClassDB::bind_method("get_b", &SegmentShape2D::get_b);
    const StringName segment = "SegmentShape2D";
    ClassDB::add_property(segment, PropertyInfo(Variant::VECTOR2, "a"), "set_a", "get_a");
    ClassDB::add_property(segment, PropertyInfo(Variant::VECTOR2, "b"), "set_b", "get_b");
}

void SegmentShape2D::draw(const RID &p_canvas_item, const Color &p_color) {
    VisualServer::get_singleton()->canvas_item_add_line(p_canvas_item, a, b, p_color, 3.0f, false);
}
