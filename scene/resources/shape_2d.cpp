/*
 * Gives the 2D shape kinds their shared geometry, debug drawing and overlap queries on top of the
 * physics and visual servers. The four public collide calls check the other shape and then go
 * through _collide. The two yes/no calls pass no result buffer, while the two contact calls pass a
 * local one that contacts_to_array copies into a script array. The calls without motion pass a
 * zero vector for both shapes.
 */
#include "scene/resources/shape_2d.h"

#include "core/config/project_settings.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

// Room for the contact pairs of one query; the server keeps the deepest when there are more.
static const int MAX_CONTACT_PAIRS = 16;

Shape2D::Shape2D(const RID &p_rid) :
        shape(p_rid) {}

Shape2D::~Shape2D() {
    Physics2DServer::get_singleton()->free(shape);
}

// Projects the point onto the line through a and b, then clamps the fraction d to the segment.
// With a (0, 0), b (10, 0) and the point (3, 4), l2 is 100 and d is 30 / 100 = 0.3, giving (3, 0);
// the point (-2, 4) gives d = -0.2 and so a itself.
Vector2 Shape2D::closest_point_on_segment(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b) {
    const Vector2 p = p_point - p_a;
    const Vector2 n = p_b - p_a;
    const real_t l2 = n.length_squared();
    // The limit applies to the squared length; it keeps the division below from dividing by zero
    // when a and b coincide.
    if (l2 < 1e-20) {
        return p_a;
    }
    const real_t d = n.dot(p) / l2;
    if (d <= 0.0) {
        return p_a;
    }
    if (d >= 1.0) {
        return p_b;
    }
    return p_a + n * d;
}

void Shape2D::draw(const RID &p_canvas_item, const Color &p_color) {
    (void)p_canvas_item;
    (void)p_color;
}

bool Shape2D::should_draw_collision_outlines() {
    return bool(GLOBAL_DEF("debug/shapes/collision/draw_2d_outlines", true));
}

// With the outline setting on, p_outline must hold at least one point, since the closing line
// reads its last and first entries.
void Shape2D::draw_filled_outline(const RID &p_canvas_item, const Vector<Vector2> &p_outline, const Color &p_color) {
    VisualServer *vs = VisualServer::get_singleton();
    Vector<Color> colors;
    colors.push_back(p_color);
    vs->canvas_item_add_polygon(p_canvas_item, p_outline, colors);
    if (should_draw_collision_outlines()) {
        vs->canvas_item_add_polyline(p_canvas_item, p_outline, colors, 1.0f, true);
        // The polyline is open.
        vs->canvas_item_add_line(p_canvas_item, p_outline[p_outline.size() - 1], p_outline[0], p_color, 1.0f, true);
    }
}

// Asks the virtual get_rect, so a kind that overrides only that is hit anywhere in its bounding
// box, even outside its real outline.
bool Shape2D::_edit_hit_test(const Vector2 &p_point, double p_tolerance) const {
    (void)p_tolerance;
    return get_rect().has_point(p_point);
}

// The 0 to 1 range is only a hint on the property: a script's value is stored and sent on
// unclamped.
void Shape2D::set_custom_solver_bias(real_t p_bias) {
    custom_bias = p_bias;
    Physics2DServer::get_singleton()->shape_set_custom_solver_bias(shape, custom_bias);
}

// p_shape must not be null, which the callers check first. r_results needs room for two vectors
// per pair of p_result_max, and r_count comes back in pairs, not vectors.
bool Shape2D::_collide(const Transform2D &p_xform, const Vector2 &p_motion, const Ref<Shape2D> &p_shape,
                       const Transform2D &p_shape_xform, const Vector2 &p_shape_motion, Vector2 *r_results,
                       int p_result_max, int &r_count) {
    return Physics2DServer::get_singleton()->shape_collide(get_rid(), p_xform, p_motion, p_shape->get_rid(),
                                                           p_shape_xform, p_shape_motion, r_results, p_result_max,
                                                           r_count);
}

bool Shape2D::collide(const Transform2D &p_local_xform, const Ref<Shape2D> &p_shape,
                      const Transform2D &p_shape_xform) {
    ERR_FAIL_COND_V(p_shape.is_null(), false);
    int count = 0;
    // No buffer and a limit of 0 ask for the verdict alone; count is there just to fill the
    // reference parameter.
    return _collide(p_local_xform, Vector2(), p_shape, p_shape_xform, Vector2(), nullptr, 0, count);
}

bool Shape2D::collide_with_motion(const Transform2D &p_local_xform, const Vector2 &p_local_motion,
                                  const Ref<Shape2D> &p_shape, const Transform2D &p_shape_xform,
                                  const Vector2 &p_shape_motion) {
    ERR_FAIL_COND_V(p_shape.is_null(), false);
    int count = 0;
    return _collide(p_local_xform, p_local_motion, p_shape, p_shape_xform, p_shape_motion, nullptr, 0, count);
}

namespace {

// Reads two vectors per pair: a count of 3 copies p_results[0] to p_results[5] into six elements.
// A failed resize gives an empty array, the same result as no contact.
Array contacts_to_array(const Vector2 *p_results, int p_pair_count) {
    Array results;
    ERR_FAIL_COND_V(results.resize(p_pair_count * 2) != OK, Array());
    for (int i = 0; i < p_pair_count * 2; i++) {
        results[i] = p_results[i];
    }
    return results;
}

} // namespace

Array Shape2D::collide_and_get_contacts(const Transform2D &p_local_xform, const Ref<Shape2D> &p_shape,
                                        const Transform2D &p_shape_xform) {
    ERR_FAIL_COND_V(p_shape.is_null(), Array());
    Vector2 results[MAX_CONTACT_PAIRS * 2];
    int count = 0;
    if (!_collide(p_local_xform, Vector2(), p_shape, p_shape_xform, Vector2(), results, MAX_CONTACT_PAIRS, count)) {
        return Array();
    }
    return contacts_to_array(results, count);
}

Array Shape2D::collide_with_motion_and_get_contacts(const Transform2D &p_local_xform, const Vector2 &p_local_motion,
                                                    const Ref<Shape2D> &p_shape, const Transform2D &p_shape_xform,
                                                    const Vector2 &p_shape_motion) {
    ERR_FAIL_COND_V(p_shape.is_null(), Array());
    Vector2 results[MAX_CONTACT_PAIRS * 2];
    int count = 0;
    if (!_collide(p_local_xform, p_local_motion, p_shape, p_shape_xform, p_shape_motion, results, MAX_CONTACT_PAIRS,
                  count)) {
        return Array();
    }
    return contacts_to_array(results, count);
}

void Shape2D::_bind_methods() {
    ClassDB::bind_method("set_custom_solver_bias", &Shape2D::set_custom_solver_bias);
    ClassDB::bind_method("get_custom_solver_bias", &Shape2D::get_custom_solver_bias);
    ClassDB::bind_method("collide", &Shape2D::collide);
    ClassDB::bind_method("collide_with_motion", &Shape2D::collide_with_motion);
    ClassDB::bind_method("collide_and_get_contacts", &Shape2D::collide_and_get_contacts);
    ClassDB::bind_method("collide_with_motion_and_get_contacts", &Shape2D::collide_with_motion_and_get_contacts);
    ClassDB::bind_method("draw", &Shape2D::draw);

    ClassDB::add_property("Shape2D",
                          PropertyInfo(Variant::REAL, "custom_solver_bias", PROPERTY_HINT_RANGE, "0,1,0.001"),
                          "set_custom_solver_bias", "get_custom_solver_bias");
}
