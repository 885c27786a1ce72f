/*
 * Keeps nodes placed on a baked 3D curve that a parent node holds. The holder forwards the curve
 * resource's change signal to its own listeners, while the follower reaches the curve through a
 * parent pointer set on entering the tree and cleared on leaving it. The follower's setters here
 * store their value first and then lead to _update_transform, which samples the curve at the
 * stored offset and writes the node's transform once. set_offset also records the raw step it
 * made, because the turning modes use that step as their sampling distance. The unit-offset
 * accessors are a scaled view of the same offset and keep no state of their own.
 */
#include "scene/3d/path.h"

#include <cmath>

#include "core/object/class_db.h"

// -- Path -----------------------------------------------------------------------------------------

Path::Path() {
    // Going through set_curve instead of assigning the member connects the new curve's "changed"
    // signal at once. The _curve_changed call at its end emits nothing here, since a node under
    // construction is not in a tree.
    Ref<Curve3D> new_curve;
    new_curve.instance();
    set_curve(new_curve);
}

// Runs both as the target of the curve's signal and as a direct call from set_curve, so listeners
// see an edited curve and a replaced curve in the same way. A change made outside the tree is not
// kept for a later emission.
void Path::_curve_changed() {
    if (is_inside_tree()) {
        (void)emit_signal("curve_changed");
    }
}

void Path::set_curve(const Ref<Curve3D> &p_curve) {
    // The old curve has to be disconnected before the member is overwritten: afterwards its
    // reference is gone from here and it would go on calling this node. When the same curve is
    // passed again, disconnecting and connecting leaves a single connection.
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

void Path::_bind_methods() {
    ClassDB::bind_method("set_curve", &Path::set_curve);
    ClassDB::bind_method("get_curve", &Path::get_curve);
    // The signal connection names its target by string, so this private method has to be
    // registered to be reachable.
    ClassDB::bind_method("_curve_changed", &Path::_curve_changed);
    ClassDB::add_property("Path", PropertyInfo(Variant::OBJECT, "curve", PROPERTY_HINT_RESOURCE_TYPE, "Curve3D"),
                          "set_curve", "get_curve");
    ClassDB::add_signal("Path", MethodInfo("curve_changed"));
}

// -- PathFollow -----------------------------------------------------------------------------------

namespace {

// Squared lengths below this (0.00001 squared) count as no direction.
constexpr double DIRECTION_EPSILON_SQUARED = 1.0000000000000002e-10;
// Angles, tilts and axis lengths below this count as none.
constexpr float TURN_EPSILON = 0.00001f;

// The turning axis of the Y and XY modes keeps only the components they turn about.
Vector3 restrict_axis(Vector3 p_axis, PathFollow::RotationMode p_mode) {
    // For Y, an axis of (0.6, 0.8, 0) becomes (0, 0.8, 0), which the caller normalises to (0, 1,
    // 0). The turning angle is not reduced to match the dropped part.
    if (p_mode == PathFollow::ROTATION_Y) {
        return Vector3(0, p_axis.y, 0);
    }
    // XYZ passes through unchanged. The result can be a zero vector, as for (0, 0, 1) in both
    // restricted modes, so callers test its length before normalising.
    if (p_mode == PathFollow::ROTATION_XY) {
        p_axis.z = 0;
    }
    return p_axis;
}

} // namespace

// Builds the new transform in a local copy and writes it in one call at the end, so the early
// returns leave the node exactly where it was. It reads the stored members, which means that
// callers must store their new values before calling.
void PathFollow::_update_transform(bool p_update_rotation) {
    if (!path) {
        return;
    }
    const Ref<Curve3D> curve = path->get_curve(); // held for the duration: a signal may drop it
    if (curve.is_null()) {
        return;
    }
    // Besides giving no direction, a length of 0 would be the divisor of the wrapping below.
    const float length = curve->get_baked_length();
    if (length == 0) {
        return;
    }

    // The neighbours one bake interval away supply the direction in oriented mode. With length 10,
    // interval 0.2 and offset 9.9, next is 10.1: a looping curve wraps it to 0.1, an open one
    // holds it at 10.
    const float interval = curve->get_bake_interval();
    float next = offset + interval;
    float prev = offset - interval;
    if (loop) {
        next = Math::fposmod(next, length);
        prev = Math::fposmod(prev, length);
    } else if (rotation_mode == ROTATION_ORIENTED) {
        // Both tests are written as negations so that a NaN, for which every comparison is false,
        // is replaced by the bound too.
        if (!(next < length)) {
            next = length;
        }
        if (!(prev > 0)) {
            prev = 0;
        }
    }

    const Vector3 pos = curve->interpolate_baked(offset, cubic);
    // Starting from the current transform matters: the turning modes rotate its basis further, and
    // the mode without rotation leaves that basis as it is.
    Transform t = get_transform();

    if (rotation_mode == ROTATION_ORIENTED) {
        Vector3 forward = curve->interpolate_baked(next, cubic) - pos;
        if (double(forward.length_squared()) < DIRECTION_EPSILON_SQUARED) {
            // At the end of an open curve: look back instead.
            forward = pos - curve->interpolate_baked(prev, cubic);
        }
        // Neither neighbour is distinguishable from pos, so there is no tangent. The Z axis stands
        // in, which still gives the basis below a unit vector to work with.
        if (double(forward.length_squared()) < DIRECTION_EPSILON_SQUARED) {
            forward = Vector3(0, 0, 1);
        } else {
            forward.normalize();
        }

        Vector3 up = curve->interpolate_baked_up_vector(offset, true);
        if (next < offset) {
            // The look-ahead wrapped past the end of a looping curve: meet the up vector there
            // halfway, so the turn across the seam does not jump.
            const Vector3 up1 = curve->interpolate_baked_up_vector(next, true);
            const Vector3 cross = up.cross(up1);
            // Parallel or opposite up vectors have a cross product close to zero, which gives no
            // axis. The forward direction then takes its place, so up still turns within the plane
            // across the curve.
            const Vector3 axis = double(cross.length_squared()) < DIRECTION_EPSILON_SQUARED ? forward
                                                                                           : cross.normalized();
            // Sine part and cosine part together give an angle from 0 to pi without clamping and
            // without needing unit vectors. Up vectors 40 degrees apart turn up by 20 degrees.
            const real_t angle = std::atan2(cross.length(), up.dot(up1));
            up = up.rotated(axis, angle * 0.5f);
        }

        // The basis is rebuilt from unit vectors, so the node's scale is read from the axis
        // lengths first and multiplied back later. Lengths cannot show mirroring, but a negative
        // determinant does, and negating three factors keeps the determinant negative.
        Vector3 scale(t.basis.get_axis(0).length(), t.basis.get_axis(1).length(), t.basis.get_axis(2).length());
        if (t.basis.determinant() < 0) {
            scale = -scale;
        }

        // The curve's up vector need not be at right angles to the direction, so up is computed
        // again from the other two. With up (0, 1, 0) and forward (0, 0, 1), sideways is (1, 0, 0)
        // and up comes out unchanged.
        const Vector3 sideways = up.cross(forward).normalized();
        up = forward.cross(sideways).normalized();

        t.basis.set_axis(0, sideways * scale.x);
        t.basis.set_axis(1, up * scale.y);
        t.basis.set_axis(2, forward * scale.z);
        // The shifts use the unscaled unit vectors: an h_offset of 2 moves the node by 2 units
        // whatever its scale.
        t.origin = pos + sideways * h_offset + up * v_offset;
    } else if (rotation_mode == ROTATION_NONE) {
        // The node does not turn in this mode, so the shifts run along the fixed X and Y axes of
        // the curve's space.
        t.origin = pos + Vector3(h_offset, v_offset, 0);
    } else {
        // Parallel transport: turn the current basis by the change of the tangent around the offset.
        t.origin = pos;
        // Entering the tree passes false, so the basis the node came with is kept. Without a step
        // the two sample points below would coincide with pos and give no tangents.
        if (p_update_rotation && delta_offset != 0) {
            // The last step is the sampling distance: at offset 5 with a step of 0.5, the
            // direction from 4.5 to 5 is compared with that from 5 to 5.5. A negative step swaps
            // the sides, so both directions follow the travel.
            const Vector3 t_prev = (pos - curve->interpolate_baked(offset - delta_offset, cubic)).normalized();
            const Vector3 t_cur = (curve->interpolate_baked(offset + delta_offset, cubic) - pos).normalized();

            const Vector3 axis = t_prev.cross(t_cur);
            const real_t dot = t_prev.dot(t_cur);
            // Rounding can put the dot of two unit vectors slightly outside -1 to 1, where acos
            // gives NaN, hence the two explicit ends.
            const real_t angle = dot < -1 ? real_t(Math_PI) : (dot > 1 ? real_t(0) : real_t(std::acos(dot)));
            if (!(Math::abs(angle) < TURN_EPSILON)) {
                const Vector3 turn_axis = restrict_axis(axis, rotation_mode);
                // Exactly opposite tangents have a zero cross product, and a restricted mode may
                // have emptied the axis. In both cases the basis is left as it is.
                if (!(turn_axis.length() < TURN_EPSILON)) {
                    t.basis = t.basis.rotated(turn_axis.normalized(), angle);
                }
            }

            const real_t tilt = curve->interpolate_baked_tilt(offset);
            if (!(Math::abs(tilt) < TURN_EPSILON)) {
                const Vector3 tilt_axis = restrict_axis(t_cur, rotation_mode);
                if (!(tilt_axis.length() < TURN_EPSILON)) {
                    t.basis = t.basis.rotated(tilt_axis.normalized(), tilt);
                }
            }
        }
        // Here the shifts go through the node's own basis, so they turn with it and are also
        // scaled by it, unlike in oriented mode.
        t.origin += t.basis.xform(Vector3(h_offset, v_offset, 0));
    }

    set_transform(t);
}

void PathFollow::set_offset(float p_offset) {
    using std::isfinite;
    ERR_FAIL_COND(!isfinite(p_offset));
    // Must be computed before offset is overwritten, and from the raw argument. On a loop of
    // length 10 at offset 9.5, a call with 10.5 records a step of 1 although the stored offset
    // becomes 0.5.
    delta_offset = p_offset - offset;
    offset = p_offset;
    // Without a path there is no length to wrap or clamp to, so the raw value is kept as given.
    if (!path) {
        return;
    }
    const Ref<Curve3D> curve = path->get_curve();
    if (curve.is_valid()) {
        const float length = curve->get_baked_length();
        if (length == 0) {
            // Nothing to wrap around or clamp into (the remainder by 0 would be NaN).
            offset = 0;
        } else if (loop) {
            // With length 10, 12 becomes 2 and -1 becomes 9. 20 leaves a remainder of 0 and is
            // moved to 10 below, while a plain 0 stays 0.
            offset = Math::fposmod(p_offset, length);
            // A move onto a whole number of lengths stays at the end rather than jumping to 0.
            if (!(Math::abs(p_offset) < TURN_EPSILON) && Math::abs(offset) < TURN_EPSILON) {
                offset = length;
            }
        } else {
            offset = offset < 0 ? 0 : MIN(length, offset);
        }
    }
    _update_transform(true);
}

void PathFollow::set_h_offset(float p_h_offset) {
    h_offset = p_h_offset;
    if (path) {
        _update_transform(true);
    }
}

void PathFollow::set_v_offset(float p_v_offset) {
    v_offset = p_v_offset;
    if (path) {
        _update_transform(true);
    }
}

void PathFollow::set_unit_offset(float p_unit_offset) {
    // With length 8, a fraction of 0.25 asks for offset 2. The product then gets the wrapping of
    // set_offset, so on a loop 1.25 asks for 10 and also ends at 2.
    if (path && path->get_curve().is_valid() && path->get_curve()->get_baked_length() != 0) {
        set_offset(p_unit_offset * path->get_curve()->get_baked_length());
    }
}

float PathFollow::get_unit_offset() const {
    if (path && path->get_curve().is_valid() && path->get_curve()->get_baked_length() != 0) {
        // At the end of a loop set_offset stores the length itself, so this gives 1 there and not
        // 0.
        return offset / path->get_curve()->get_baked_length();
    }
    return 0;
}

void PathFollow::set_rotation_mode(RotationMode p_rotation_mode) {
    ERR_FAIL_INDEX(int(p_rotation_mode), int(ROTATION_MODE_MAX));
    rotation_mode = p_rotation_mode;
    _update_transform(true);
}

String PathFollow::get_configuration_warning() const {
    if (!is_visible_in_tree() || !is_inside_tree()) {
        return String();
    }
    String warning = Spatial::get_configuration_warning();
    const Path *parent = Object::cast_to<Path>(get_parent());
    const bool cannot_follow = !parent || (parent->get_curve().is_valid() &&
                                           !parent->get_curve()->is_up_vector_enabled() &&
                                           rotation_mode == ROTATION_ORIENTED);
    if (cannot_follow && !warning.empty()) {
        warning += "\n\n";
    }
    return warning;
}

void PathFollow::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name != "offset") {
        return;
    }
    float max = 10000;
    // The slider's upper end follows the real curve: a length of 12.5 gives the range 0 to 12.5.
    // The fixed maximum remains for a node without a curve to measure.
    if (path && path->get_curve().is_valid()) {
        max = path->get_curve()->get_baked_length();
    }
    r_property.hint_string = "0," + String::num(max) + ",0.01,or_lesser,or_greater";
}

void PathFollow::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            // The cast gives null under another kind of parent, and the methods above then treat
            // the node as unattached.
            path = Object::cast_to<Path>(get_parent());
            if (path) {
                _update_transform(false);
            }
            break;
        case NOTIFICATION_EXIT_TREE:
            path = nullptr;
            break;
        default:
            break;
    }
}

void PathFollow::_bind_methods() {
    ClassDB::bind_method("set_offset", &PathFollow::set_offset);
    ClassDB::bind_method("get_offset", &PathFollow::get_offset);
    ClassDB::bind_method("set_h_offset", &PathFollow::set_h_offset);
    ClassDB::bind_method("get_h_offset", &PathFollow::get_h_offset);
    ClassDB::bind_method("set_v_offset", &PathFollow::set_v_offset);
    ClassDB::bind_method("get_v_offset", &PathFollow::get_v_offset);
    ClassDB::bind_method("set_unit_offset", &PathFollow::set_unit_offset);
    ClassDB::bind_method("get_unit_offset", &PathFollow::get_unit_offset);
    ClassDB::bind_method("set_rotation_mode", &PathFollow::set_rotation_mode);
    ClassDB::bind_method("get_rotation_mode", &PathFollow::get_rotation_mode);
    ClassDB::bind_method("set_cubic_interpolation", &PathFollow::set_cubic_interpolation);
    ClassDB::bind_method("get_cubic_interpolation", &PathFollow::get_cubic_interpolation);
    ClassDB::bind_method("set_loop", &PathFollow::set_loop);
    ClassDB::bind_method("has_loop", &PathFollow::has_loop);

    const StringName follow_class = "PathFollow";
    ClassDB::add_property(follow_class,
                          PropertyInfo(Variant::REAL, "offset", PROPERTY_HINT_RANGE,
                                       "0,10000,0.01,or_lesser,or_greater"),
                          "set_offset", "get_offset");
    // Listed for the editor without being stored: the value is derived from offset, and saving
    // both would let them disagree on loading.
    ClassDB::add_property(follow_class,
                          PropertyInfo(Variant::REAL, "unit_offset", PROPERTY_HINT_RANGE,
                                       "0,1,0.0001,or_lesser,or_greater", PROPERTY_USAGE_EDITOR),
                          "set_unit_offset", "get_unit_offset");
    ClassDB::add_property(follow_class, PropertyInfo(Variant::REAL, "h_offset"), "set_h_offset", "get_h_offset");
    ClassDB::add_property(follow_class, PropertyInfo(Variant::REAL, "v_offset"), "set_v_offset", "get_v_offset");
    // The names in the hint are matched to values by position, so their order has to follow
    // RotationMode.
    ClassDB::add_property(follow_class,
                          PropertyInfo(Variant::INT, "rotation_mode", PROPERTY_HINT_ENUM, "None,Y,XY,XYZ,Oriented"),
                          "set_rotation_mode", "get_rotation_mode");
    ClassDB::add_property(follow_class, PropertyInfo(Variant::BOOL, "cubic_interp"), "set_cubic_interpolation",
                          "get_cubic_interpolation");
    ClassDB::add_property(follow_class, PropertyInfo(Variant::BOOL, "loop"), "set_loop", "has_loop");

    const struct {
        const char *name;
        int value;
    } constants[] = {
        {"ROTATION_NONE", ROTATION_NONE},   {"ROTATION_Y", ROTATION_Y},
        {"ROTATION_XY", ROTATION_XY},       {"ROTATION_XYZ", ROTATION_XYZ},
        {"ROTATION_ORIENTED", ROTATION_ORIENTED},
    };
    for (const auto &c : constants) {
        ClassDB::bind_integer_constant(follow_class, "RotationMode", c.name, c.value);
    }
}
