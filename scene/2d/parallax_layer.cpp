/*
 * Turns a background's scroll offset and zoom into a layer's position and scale, and tells the
 * visual server how far apart to repeat the layer. Entering the tree records the authored
 * transform; apply_parallax computes every placement from that record, so placements do not add
 * up. The scale and offset setters store their value and go through _reapply, which fetches the
 * background's motion and runs the same apply_parallax. Leaving the tree puts the authored
 * transform back, so that the next entry records it again and not a scrolled position.
 */
#include "scene/2d/parallax_layer.h"

#include <cmath>

#include "core/object/class_db.h"
#include "scene/2d/parallax_background.h"
#include "servers/visual_server.h"

namespace {

// Wraps p_value into (-d, 0] for d = p_mirroring * p_scale, in double precision. A spacing that
// comes out 0 or not finite (a zoom factor of 0, an overflow) leaves the value as it is: there is
// no interval to wrap into.
real_t wrap_mirrored(real_t p_value, real_t p_mirroring, real_t p_scale) {
    if (p_mirroring == 0) {
        return p_value;
    }
    const double d = real_t(p_mirroring * p_scale);
    if (d == 0 || !std::isfinite(d)) {
        return p_value;
    }
    // Rounding up picks the first multiple of d at or above the value. With d = 100, 30 becomes 30
    // - 100 = -70, 250 becomes 250 - 300 = -50, and 200 lands on 0.
    return real_t(p_value - d * std::ceil(p_value / d));
}

} // namespace

void ParallaxLayer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            rest_position = get_position();
            rest_scale = get_scale();
            _send_mirroring();
            break;
        case NOTIFICATION_EXIT_TREE:
            set_position(rest_position);
            set_scale(rest_scale);
            break;
        default:
            break;
    }
}

void ParallaxLayer::_send_mirroring() {
    if (!is_inside_tree()) {
        return;
    }
    ParallaxBackground *background = Object::cast_to<ParallaxBackground>(get_parent());
    VisualServer *vs = VisualServer::get_singleton();
    if (!background || !vs) {
        return;
    }
    // The spacing follows the node's scale as it is now, so a caller that changes the scale has to
    // do that first, as apply_parallax does.
    const Size2 scale = get_scale();
    vs->canvas_set_item_mirroring(background->get_canvas(), get_canvas_item(),
                                  Point2(motion_mirroring.x * scale.x, motion_mirroring.y * scale.y));
}

void ParallaxLayer::_reapply() {
    ParallaxBackground *background = Object::cast_to<ParallaxBackground>(get_parent());
    if (!background || !is_inside_tree()) {
        return;
    }
    // Placed as the background's next scroll would place it, so an ignored camera zoom stays
    // ignored; the screen offset is the one last handed down.
    Point2 offset;
    float scale = 1.0f;
    background->get_layer_motion(&offset, &scale);
    apply_parallax(offset, scale, camera_screen_offset);
}

void ParallaxLayer::set_motion_scale(const Point2 &p_scale) {
    motion_scale = p_scale;
    _reapply();
}

void ParallaxLayer::set_motion_offset(const Point2 &p_offset) {
    motion_offset = p_offset;
    _reapply();
}

void ParallaxLayer::set_mirroring(const Size2 &p_mirroring) {
    motion_mirroring = Size2(p_mirroring.x < 0 ? 0 : p_mirroring.x, p_mirroring.y < 0 ? 0 : p_mirroring.y);
    _send_mirroring();
}

void ParallaxLayer::apply_parallax(const Point2 &p_offset, float p_scale, const Point2 &p_screen_offset) {
    // Kept ahead of the tree check, so a layer outside the tree still holds the newest screen
    // offset for a later _reapply.
    camera_screen_offset = p_screen_offset;
    if (!is_inside_tree()) {
        return;
    }
    const Point2 &cso = camera_screen_offset;
    Point2 position;
    for (int axis = 0; axis < 2; axis++) {
        // The scroll is scaled about the screen offset, and the two authored offsets grow with the
        // zoom. With p_offset -200, screen offset 0, motion_scale 0.5, motion_offset 5, rest
        // position 10 and zoom 2 this gives -100 + 0 + 10 + 20 = -70.
        const real_t followed = (p_offset[axis] - cso[axis]) * motion_scale[axis] + cso[axis] +
                                motion_offset[axis] * p_scale + rest_position[axis] * p_scale;
        position[axis] = wrap_mirrored(followed, motion_mirroring[axis], p_scale);
    }

    // A script that hears of the move may free the layer.
    const ObjectID self_id = get_instance_id();
    set_position(position);
    if (!ObjectDB::get_instance(self_id)) {
        return;
    }
    // Multiplies the recorded scale, not the current one: two calls with zoom 2 both give twice
    // the authored scale, never four times.
    set_scale(Size2(p_scale * rest_scale.x, rest_scale.y * p_scale));
    if (!ObjectDB::get_instance(self_id)) {
        return;
    }
    _send_mirroring();
}

String ParallaxLayer::get_configuration_warning() const {
    String warning = Node2D::get_configuration_warning();
    if (!Object::cast_to<ParallaxBackground>(get_parent())) {
        if (!warning.empty()) {
            warning += "\n\n";
        }
        warning += "A ParallaxLayer moves only as a direct child of a ParallaxBackground.";
    }
    return warning;
}

void ParallaxLayer::_bind_methods() {
    ClassDB::bind_method("set_motion_scale", &ParallaxLayer::set_motion_scale);
    ClassDB::bind_method("get_motion_scale", &ParallaxLayer::get_motion_scale);
    ClassDB::bind_method("set_motion_offset", &ParallaxLayer::set_motion_offset);
    ClassDB::bind_method("get_motion_offset", &ParallaxLayer::get_motion_offset);
    ClassDB::bind_method("set_mirroring", &ParallaxLayer::set_mirroring);
    ClassDB::bind_method("get_mirroring", &ParallaxLayer::get_mirroring);

    const StringName cls = "ParallaxLayer";
    ClassDB::add_property_group(cls, "Motion", "motion_");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion_scale"), "set_motion_scale", "get_motion_scale");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion_offset"), "set_motion_offset",
                          "get_motion_offset");
    // The property carries the group's motion_ prefix while its accessors do not, so the names
    // differ here.
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion_mirroring"), "set_mirroring", "get_mirroring");
}
