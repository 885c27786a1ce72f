/*
 * Provides a node that holds a curve and a follower that places itself along the curve of its
 * parent. The follower keeps a pointer to the path only while it is in the tree, and its setters
 * store their value and then recompute the placement through _place_on_curve. Distances are
 * measured along the baked curve: set_offset wraps or clamps them to its length, and the unit
 * offset is the same distance as a fraction of that length. Without a path, a curve or a length,
 * placement does nothing.
 */
#include "scene/2d/path_2d.h"

#include <cmath>

#include "core/object/class_db.h"

// -- Path2D ---------------------------------------------------------------------------------------

Path2D::Path2D() {
    // Starts with an empty curve of its own, assigned through set_curve so that its change signal
    // is connected as for any later curve.
    Ref<Curve2D> new_curve;
    new_curve.instance();
    set_curve(new_curve);
    set_self_modulate(Color(0.5, 0.6, 1.0, 0.7));
}

void Path2D::_curve_changed() {
    // The path is not drawn in this build: nothing to redraw.
}

void Path2D::set_curve(const Ref<Curve2D> &p_curve) {
    // Disconnects even when the same curve is assigned again. The connect below then restores the
    // one connection and does not add a second. Null is accepted and leaves the node without a
    // curve.
    if (curve.is_valid()) {
        curve->disconnect("changed", this, "_curve_changed");
    }
    if (curve != p_curve) {
        curve = p_curve;
    }
    if (curve.is_valid()) {
        (void)curve->connect("changed", this, "_curve_changed");
    }
    _curve_changed();
}

void Path2D::_bind_methods() {
    ClassDB::bind_method("set_curve", &Path2D::set_curve);
    ClassDB::bind_method("get_curve", &Path2D::get_curve);
    // The signal connection in set_curve refers to this method by name, so it has to be bound
    // although it is internal.
    ClassDB::bind_method("_curve_changed", &Path2D::_curve_changed);
    ClassDB::add_property("Path2D", PropertyInfo(Variant::OBJECT, "curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve2D"),
                          "set_curve", "get_curve");
}

// -- PathFollow2D ---------------------------------------------------------------------------------

void PathFollow2D::_place_on_curve() {
    if (!path) {
        return;
    }
    const Ref<Curve2D> curve = path->get_curve();
    if (curve.is_null()) {
        return;
    }
    // A curve of no length has no direction and no distance to divide by, so the node keeps the
    // position it has.
    const float length = curve->get_baked_length();
    if (length == 0) {
        return;
    }

    Vector2 position = curve->interpolate_baked(offset, cubic);
    if (rotate) {
        // The direction is taken from a second sample a little further on. On a closed curve of
        // length 100, offset 98 with lookahead 4 gives 102, which wraps to 2 and so looks across
        // the seam.
        float ahead_offset = offset + lookahead;
        if (loop && ahead_offset >= length) {
            // Only a closed curve wraps; an open one samples its end.
            const int point_count = curve->get_point_count();
            if (point_count > 0 &&
                curve->get_point_position(0) == curve->get_point_position(point_count - 1)) {
                ahead_offset = Math::fmod(ahead_offset, length);
            }
        }
        const Vector2 ahead = curve->interpolate_baked(ahead_offset, cubic);
        Vector2 direction;
        if (ahead.x == position.x && ahead.y == position.y) {
            // At the end of an open curve: look back instead.
            direction = position - curve->interpolate_baked(offset - lookahead, cubic);
        } else {
            direction = ahead - position;
        }
        direction = direction.normalized();
        set_rotation(std::atan2(direction.y, direction.x));
        // h_offset shifts along the direction of travel and v_offset across it. Heading along (0,
        // 1) with h_offset 10 and v_offset 5, the shift is (0, 10) + (-5, 0) = (-5, 10).
        position += direction * h_offset + Vector2(-direction.y, direction.x) * v_offset;
    } else {
        // Without rotation the two offsets act along the parent's x and y axes, and the node's
        // rotation is not touched.
        position += Vector2(h_offset, v_offset);
    }
    set_position(position);
}

void PathFollow2D::set_offset(float p_offset) {
    using std::isfinite;
    // Infinity and NaN are refused before the store, because they would carry through the
    // remainder into the node's position.
    ERR_FAIL_COND(!isfinite(p_offset));
    // Stored before the path check, so an offset set outside the tree is kept and used for the
    // placement on entering it.
    offset = p_offset;
    if (!path) {
        return;
    }
    const Ref<Curve2D> curve = path->get_curve();
    if (curve.is_valid()) {
        const float length = curve->get_baked_length();
        if (loop) {
            // With no length there is nothing to wrap around: the offset stays as given (the
            // remainder by 0 would be NaN).
            if (length != 0) {
                // The remainder takes the sign of the offset, so a negative one is moved up by a
                // length. For a length of 100, 250 gives 50, -30 gives -30 + 100 = 70, 200 gives
                // 100 and 0 stays 0.
                float wrapped = Math::fmod(p_offset, length);
                if ((wrapped < 0 && length > 0) || (wrapped > 0 && length < 0)) {
                    wrapped += length;
                }
                wrapped += 0; // no negative zero
                // A whole number of lengths stays at the end rather than jumping to the start.
                offset = (Math::abs(p_offset) >= 0.00001f && Math::abs(wrapped) < 0.00001f) ? length : wrapped;
            }
        } else {
            // Without looping the ends are hard stops: for a length of 100, 250 becomes 100 and
            // -30 becomes 0.
            offset = CLAMP(p_offset, 0.0f, length);
        }
    }
    _place_on_curve();
}

void PathFollow2D::set_h_offset(float p_h_offset) {
    h_offset = p_h_offset;
    if (path) {
        _place_on_curve();
    }
}

void PathFollow2D::set_v_offset(float p_v_offset) {
    v_offset = p_v_offset;
    if (path) {
        _place_on_curve();
    }
}

// Needs a curve with a length; otherwise the call is dropped and nothing is stored for later. On a
// length of 200, 0.25 becomes offset 50. With looping, 1 stays at the end and reads back as 1,
// while 1.25 wraps to 50 and reads back as 0.25.
void PathFollow2D::set_unit_offset(float p_unit_offset) {
    if (path && path->get_curve().is_valid() && path->get_curve()->get_baked_length() != 0) {
        set_offset(p_unit_offset * path->get_curve()->get_baked_length());
    }
}

float PathFollow2D::get_unit_offset() const {
    if (path && path->get_curve().is_valid() && path->get_curve()->get_baked_length() != 0) {
        return offset / path->get_curve()->get_baked_length();
    }
    return 0;
}

// Turning rotation off leaves the node at its last angle, since placement then no longer sets one.
void PathFollow2D::set_rotate(bool p_rotate) {
    rotate = p_rotate;
    _place_on_curve();
}

// Fits the editing range of offset to the present curve: a length of 512.5 gives a range from 0 to
// 512.5. Without a curve the bound stays at 10000, as in the registration below.
void PathFollow2D::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name != "offset") {
        return;
    }
    float max = 10000;
    if (path && path->get_curve().is_valid()) {
        max = path->get_curve()->get_baked_length();
    }
    r_property.hint_string = "0," + String::num(max) + ",0.01,or_lesser,or_greater";
}

String PathFollow2D::get_configuration_warning() const {
    // A hidden node, or one outside the tree, reports nothing, not even the base class's warning.
    if (!is_visible_in_tree() || !is_inside_tree()) {
        return String();
    }
    String warning = Node2D::get_configuration_warning();
    if (!Object::cast_to<Path2D>(get_parent()) && !warning.empty()) {
        warning += "\n\n"; // this build has no text of its own for a missing Path2D parent
    }
    return warning;
}

void PathFollow2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            // Null under any other kind of parent, which turns the placement into a no-op.
            // Clearing the pointer on exit keeps it from outliving the parent, and the next entry
            // looks the parent up afresh.
            path = Object::cast_to<Path2D>(get_parent());
            if (path) {
                _place_on_curve();
            }
            break;
        case NOTIFICATION_EXIT_TREE:
            path = nullptr;
            break;
        default:
            break;
    }
}

void PathFollow2D::_bind_methods() {
    ClassDB::bind_method("set_offset", &PathFollow2D::set_offset);
    ClassDB::bind_method("get_offset", &PathFollow2D::get_offset);
    ClassDB::bind_method("set_h_offset", &PathFollow2D::set_h_offset);
    ClassDB::bind_method("get_h_offset", &PathFollow2D::get_h_offset);
    ClassDB::bind_method("set_v_offset", &PathFollow2D::set_v_offset);
    ClassDB::bind_method("get_v_offset", &PathFollow2D::get_v_offset);
    ClassDB::bind_method("set_unit_offset", &PathFollow2D::set_unit_offset);
    ClassDB::bind_method("get_unit_offset", &PathFollow2D::get_unit_offset);
    ClassDB::bind_method("set_rotate", &PathFollow2D::set_rotate);
    ClassDB::bind_method("is_rotating", &PathFollow2D::is_rotating);
    ClassDB::bind_method("set_cubic_interpolation", &PathFollow2D::set_cubic_interpolation);
    ClassDB::bind_method("get_cubic_interpolation", &PathFollow2D::get_cubic_interpolation);
    ClassDB::bind_method("set_loop", &PathFollow2D::set_loop);
    ClassDB::bind_method("has_loop", &PathFollow2D::has_loop);
    ClassDB::bind_method("set_lookahead", &PathFollow2D::set_lookahead);
    ClassDB::bind_method("get_lookahead", &PathFollow2D::get_lookahead);

    const StringName follow_class = "PathFollow2D";
    ClassDB::add_property(follow_class,
                          PropertyInfo(Variant::REAL, "offset", PROPERTY_HINT_RANGE,
                                       "0,10000,0.01,or_lesser,or_greater"),
                          "set_offset", "get_offset");
    // Registered for the editor only: the value is derived from offset, which is the one that
    // holds the state.
    ClassDB::add_property(follow_class,
                          PropertyInfo(Variant::REAL, "unit_offset", PROPERTY_HINT_RANGE,
                                       "0,1,0.0001,or_lesser,or_greater", PROPERTY_USAGE_EDITOR),
                          "set_unit_offset", "get_unit_offset");
    ClassDB::add_property(follow_class, PropertyInfo(Variant::REAL, "h_offset"), "set_h_offset", "get_h_offset");
    ClassDB::add_property(follow_class, PropertyInfo(Variant::REAL, "v_offset"), "set_v_offset", "get_v_offset");
    ClassDB::add_property(follow_class, PropertyInfo(Variant::BOOL, "rotate"), "set_rotate", "is_rotating");
    ClassDB::add_property(follow_class, PropertyInfo(Variant::BOOL, "cubic_interp"), "set_cubic_interpolation",
                          "get_cubic_interpolation");
    ClassDB::add_property(follow_class, PropertyInfo(Variant::BOOL, "loop"), "set_loop", "has_loop");
    ClassDB::add_property(follow_class,
                          PropertyInfo(Variant::REAL, "lookahead", PROPERTY_HINT_RANGE, "0.001,1024.0,0.001"),
                          "set_lookahead", "get_lookahead");
}
