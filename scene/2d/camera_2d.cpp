/*
 * Computes a viewport's canvas transform from the node's position and pushes it to that viewport
 * while this camera is current. A target position (camera_pos) follows the node through drag
 * margins, offsets and limits, a smoothed position trails the target, and the view rectangle is
 * built from the latter. Updates come from transform changes when smoothing is off and from a
 * per-frame tick when it is on. Cameras of one viewport share a group named after it, through
 * which one becomes current and the others step down. Group calls may run scripts that free the
 * camera, so code that goes on after one checks its instance id first.
 */
#include "scene/2d/camera_2d.h"

#include "core/object/class_db.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/style_box.h" // the script binding of Margin

Camera2D::Camera2D() {
    // Without this the node would get no NOTIFICATION_TRANSFORM_CHANGED, which drives the view
    // when smoothing is off.
    set_notify_transform(true);
}

// The pointer alone can't tell whether the viewport still exists, so its stored id is looked up
// instead. False when no custom viewport is set.
bool Camera2D::_custom_viewport_freed() const {
    return custom_viewport && !ObjectDB::get_instance(custom_viewport_id);
}

// Distance from the view's top-left corner to the point that sits on the camera position. Callers
// pass the zoomed size for world units and the plain size for screen pixels.
Vector2 Camera2D::_screen_offset(const Size2 &p_screen_size) const {
    return anchor_mode == ANCHOR_MODE_DRAG_CENTER ? p_screen_size * 0.5 : Vector2();
}

// -- The view -------------------------------------------------------------------------------------

Transform2D Camera2D::get_camera_transform() {
    // Not a plain getter: a call uses up the `first` and offset-changed flags, moves camera_pos,
    // and advances smoothing by one step. Calling it twice in a frame moves a smoothed camera
    // twice. Outside the tree or without a viewport it returns the identity and changes nothing.
    if (!get_tree()) {
        return Transform2D();
    }
    if (!viewport) {
        return Transform2D();
    }
    ERR_FAIL_COND_V(custom_viewport && !ObjectDB::get_instance(custom_viewport_id), Transform2D());

    const Size2 screen_size = viewport->get_visible_rect().size;
    const Point2 new_camera_pos = get_global_transform().get_origin();
    Point2 ret_camera_pos;

    // The first update after entering the tree jumps straight to the node. Otherwise a smoothed
    // camera would glide in from wherever it was before. Drag margins and offsets start to count
    // with the next update.
    if (first) {
        first = false;
        camera_pos = new_camera_pos;
        smoothed_camera_pos = camera_pos;
        ret_camera_pos = new_camera_pos;
    } else {
        if (anchor_mode == ANCHOR_MODE_DRAG_CENTER) {
            // In double precision from the single-precision inputs, stored as floats.
            const double half_w = double(screen_size.x) * 0.5;
            const double half_h = double(screen_size.y) * 0.5;
            // Dragging leaves the target where it is until the node pushes it. With a half width
            // of 500, zoom 1 and both margins 0.2, the target may be up to 100 from the node: a
            // target at 0 stays there while the node moves to 100, and goes to 50 when the node
            // reaches 150.
            if (h_drag_enabled && !h_offset_changed) {
                camera_pos.x = MIN(double(camera_pos.x),
                                   double(new_camera_pos.x) + half_w * zoom.x * drag_margin[MARGIN_LEFT]);
                camera_pos.x = MAX(double(camera_pos.x),
                                   double(new_camera_pos.x) - half_w * zoom.x * drag_margin[MARGIN_RIGHT]);
            } else {
                // Without dragging, or once after a new offset, the target is placed directly from
                // the node. A negative offset moves the view left, which puts the node right of
                // the middle, so the right margin applies. With a half width of 500, margin 0.2
                // and offset -1, the target is 100 left of the node.
                const double margin = h_ofs < 0 ? drag_margin[MARGIN_RIGHT] : drag_margin[MARGIN_LEFT];
                camera_pos.x = double(new_camera_pos.x) + half_w * margin * h_ofs;
                // Cleared so that dragging resumes from this position at the next update.
                h_offset_changed = false;
            }
            // Same scheme for the vertical axis, where y grows downwards and top takes the part of
            // left.
            if (v_drag_enabled && !v_offset_changed) {
                camera_pos.y = MIN(double(camera_pos.y),
                                   double(new_camera_pos.y) + half_h * zoom.y * drag_margin[MARGIN_TOP]);
                camera_pos.y = MAX(double(camera_pos.y),
                                   double(new_camera_pos.y) - half_h * zoom.y * drag_margin[MARGIN_BOTTOM]);
            } else {
                const double margin = v_ofs < 0 ? drag_margin[MARGIN_BOTTOM] : drag_margin[MARGIN_TOP];
                camera_pos.y = double(new_camera_pos.y) + half_h * margin * v_ofs;
                v_offset_changed = false;
            }
        } else if (anchor_mode == ANCHOR_MODE_FIXED_TOP_LEFT) {
            camera_pos = new_camera_pos;
        }

        // Limits the target itself, so smoothing slows down towards the limit rather than hitting
        // it. The corrected camera_pos is stored and is where the next drag starts from.
        if (limit_smoothing_enabled) {
            // Each test looks at the same, unadjusted rectangle.
            const Point2 screen_offset = _screen_offset(screen_size * zoom);
            const Rect2 screen_rect(camera_pos - screen_offset, screen_size * zoom);
            // With a left limit of 0 and a centred view 1000 wide, a target at 300 has its left
            // edge at -200 and is moved to 500.
            if (screen_rect.position.x < limit[MARGIN_LEFT]) {
                camera_pos.x -= screen_rect.position.x - limit[MARGIN_LEFT];
            }
            // When the view is wider than the limits, both horizontal corrections can apply: with
            // limits 0 and 800 and a view 1000 wide around 400, they are +100 and -100 and cancel
            // out.
            if (screen_rect.position.x + screen_rect.size.x > limit[MARGIN_RIGHT]) {
                camera_pos.x -= screen_rect.position.x + screen_rect.size.x - limit[MARGIN_RIGHT];
            }
            if (screen_rect.position.y + screen_rect.size.y > limit[MARGIN_BOTTOM]) {
                camera_pos.y -= screen_rect.position.y + screen_rect.size.y - limit[MARGIN_BOTTOM];
            }
            if (screen_rect.position.y < limit[MARGIN_TOP]) {
                camera_pos.y -= screen_rect.position.y - limit[MARGIN_TOP];
            }
        }

        // The delta has to come from the same tick that `_apply_process_mode` enabled, or the
        // speed would not match the rate of the updates.
        if (smoothing_enabled) {
            // Not clamped: a factor above 1 overshoots the target.
            const float c = smoothing * (process_mode == CAMERA2D_PROCESS_PHYSICS ? get_physics_process_delta_time()
                                                                                   : get_process_delta_time());
            // Covers a share c of the remaining distance. With speed 5 and a delta of 0.02, c is
            // 0.1: a camera 100 behind moves 10, then 9, then 8.1.
            smoothed_camera_pos = ((camera_pos - smoothed_camera_pos) * c) + smoothed_camera_pos;
        } else {
            // Kept equal to the target, so smoothing that is switched on later starts from the
            // current view.
            smoothed_camera_pos = camera_pos;
        }
        ret_camera_pos = smoothed_camera_pos;
    }

    // The view covers the screen size times zoom in world units, so a zoom of 2 shows twice as
    // much in each direction.
    Point2 screen_offset = _screen_offset(screen_size * zoom);
    const Transform2D global_transform = get_global_transform();
    // The node's rotation, read from the direction of its transformed x axis.
    const float angle = std::atan2(global_transform.elements[0].y, global_transform.elements[0].x);
    if (rotating) {
        // Turned along with the view, so the camera position stays at the same point of the
        // screen.
        screen_offset = screen_offset.rotated(angle);
    }

    Rect2 screen_rect(ret_camera_pos - screen_offset, screen_size * zoom);
    // The hard limits move just the rectangle, leaving the target and the smoothed position
    // untouched. With both settings on they are skipped: the limits act on the target above, and
    // stopping here would cut off the glide.
    if (!smoothing_enabled || !limit_smoothing_enabled) {
        // In this order: a view wider than the limits ends on the right one, taller on the top one.
        if (screen_rect.position.x < limit[MARGIN_LEFT]) {
            screen_rect.position.x = limit[MARGIN_LEFT];
        }
        if (screen_rect.position.x + screen_rect.size.x > limit[MARGIN_RIGHT]) {
            screen_rect.position.x = limit[MARGIN_RIGHT] - screen_rect.size.x;
        }
        if (screen_rect.position.y + screen_rect.size.y > limit[MARGIN_BOTTOM]) {
            screen_rect.position.y = limit[MARGIN_BOTTOM] - screen_rect.size.y;
        }
        if (screen_rect.position.y < limit[MARGIN_TOP]) {
            screen_rect.position.y = limit[MARGIN_TOP];
        }
    }
    screen_rect.position += offset; // after the limits: the offset may show space beyond them

    // The world point in the middle of the unrotated view rectangle, with limits and offset
    // included; it may differ from camera_pos.
    camera_screen_center = screen_rect.position + screen_rect.size * 0.5;

    // Built as the placement of the screen in the world and then inverted, since a canvas
    // transform goes from world to screen. With zoom 2 and the view's left edge at 100, a world x
    // of 300 ends up at screen x (300 - 100) / 2 = 100.
    Transform2D xform;
    xform.scale_basis(zoom);
    if (rotating) {
        xform.set_rotation(angle);
    }
    xform.set_origin(screen_rect.position);
    return xform.affine_inverse();
}

// Does nothing unless this camera is current, in the tree and attached. Since it returns before
// computing anything, smoothing and pending offset flags also wait until then.
void Camera2D::_update_scroll() {
    if (!is_inside_tree() || !viewport || !current) {
        return;
    }
    ERR_FAIL_COND(custom_viewport && !ObjectDB::get_instance(custom_viewport_id));

    // Computed once and reused for the group call, because another call would advance smoothing
    // again.
    const Transform2D xform = get_camera_transform();
    viewport->set_canvas_transform(xform);
    // The camera or a listener may leave the tree or be freed from here on: ask the tree again.
    if (!is_inside_tree() || !viewport) {
        return;
    }
    const Size2 screen_size = viewport->get_visible_rect().size;
    // The group members receive the transform just set, together with the anchor point in unzoomed
    // screen pixels.
    get_tree()->call_group_flags(SceneTree::GROUP_CALL_REALTIME, group_name, "_camera_moved", xform,
                                 _screen_offset(screen_size));
}

// The id is copied while the object certainly exists. After a false result the caller must return
// without touching a member.
bool Camera2D::_scroll_and_survive() {
    const ObjectID id = get_instance_id();
    _update_scroll();
    return ObjectDB::get_instance(id) != nullptr;
}

// For setters that should refresh the view at once without adding a smoothing step: the update
// advances the smoothed position, and it is then put back. Changing a setting several times in a
// frame so doesn't speed up the camera.
void Camera2D::_update_scroll_keeping_smoothing() {
    const Point2 kept = smoothed_camera_pos;
    if (_scroll_and_survive()) {
        smoothed_camera_pos = kept;
    }
}

// -- The viewport and the current camera ----------------------------------------------------------

void Camera2D::_attach_to_viewport() {
    // Leaves the previous viewport's signal first, so its resizes no longer update this camera and
    // attaching again to the same one doesn't connect twice. The pointer must be null or alive
    // here; `set_custom_viewport` clears a freed one beforehand.
    if (viewport && viewport->is_connected("size_changed", this, "_update_scroll")) {
        viewport->disconnect("size_changed", this, "_update_scroll");
    }
    // A living custom viewport wins over the one the node sits in.
    if (custom_viewport && ObjectDB::get_instance(custom_viewport_id)) {
        viewport = custom_viewport;
    } else {
        viewport = get_viewport();
    }

    // The names come from the viewport's and the canvas's ids, so cameras of the same viewport
    // meet in one group. The canvas must be known by now, and the old groups must have been left,
    // because overwriting the names loses the means to leave them.
    group_name = "__cameras_" + itos(int64_t(viewport->get_viewport_rid().get_id()));
    canvas_group_name = "__cameras_c" + itos(int64_t(canvas.get_id()));
    add_to_group(group_name);
    add_to_group(canvas_group_name);
    (void)viewport->connect("size_changed", this, "_update_scroll");
}

// At most one of the two ticks runs, and neither does without smoothing, when transform changes
// are enough.
void Camera2D::_apply_process_mode() {
    if (process_mode == CAMERA2D_PROCESS_IDLE) {
        set_process_internal(smoothing_enabled);
        set_physics_process_internal(false);
    } else {
        set_process_internal(false);
        set_physics_process_internal(smoothing_enabled);
    }
}

// Runs on each camera of the group: the one passed in becomes current and the others don't. A null
// object matches none, so they all step down.
void Camera2D::_make_current(Object *p_which) {
    current = p_which == this;
}

void Camera2D::make_current() {
    // Outside the tree there is no group to tell. The flag is just remembered, the update returns
    // at once, and entering the tree calls this again.
    if (!is_inside_tree()) {
        current = true;
        _update_scroll();
        return;
    }
    // A camera's script may answer the call and free this one.
    const ObjectID id = get_instance_id();
    // This camera is in the group too, so the same call sets its own flag and clears the others.
    get_tree()->call_group_flags(SceneTree::GROUP_CALL_REALTIME, group_name, "_make_current", this);
    if (ObjectDB::get_instance(id)) {
        _update_scroll();
    }
}

void Camera2D::clear_current() {
    // In the tree this clears the flag on the viewport's whole camera group, not just on this one.
    // The canvas transform stays as it was last set.
    current = false;
    if (is_inside_tree()) {
        // A null object, not a nil value: the group call stops its arguments at the first nil.
        get_tree()->call_group_flags(SceneTree::GROUP_CALL_REALTIME, group_name, "_make_current",
                                     Variant(static_cast<Object *>(nullptr)));
    }
}

// Setter behind the "current" property. Passing false drops this camera's own flag without a group
// call, so another current camera keeps its state.
void Camera2D::_set_current(bool p_current) {
    if (p_current) {
        const ObjectID id = get_instance_id();
        make_current();
        if (!ObjectDB::get_instance(id)) {
            return;
        }
    }
    current = p_current;
    update();
}

void Camera2D::set_custom_viewport(Node *p_viewport) {
    ERR_FAIL_NULL(p_viewport);
    if (is_inside_tree()) {
        // The groups are left under the old names, before attaching computes new ones.
        remove_from_group(group_name);
        remove_from_group(canvas_group_name);
    }
    // Has to be tested before the new viewport overwrites the pointer and id it looks at.
    if (_custom_viewport_freed()) {
        viewport = nullptr; // so attaching does not touch the freed one
    }
    // A node that isn't a viewport casts to null, which returns the camera to the viewport it sits
    // in.
    custom_viewport = Object::cast_to<Viewport>(p_viewport);
    custom_viewport_id = custom_viewport ? custom_viewport->get_instance_id() : 0;
    // Outside the tree the choice is just stored and gets used on entry.
    if (is_inside_tree()) {
        _attach_to_viewport();
    }
}

Node *Camera2D::get_custom_viewport() const {
    return custom_viewport;
}

void Camera2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_INTERNAL_PROCESS:
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
            _update_scroll();
            break;
        case NOTIFICATION_TRANSFORM_CHANGED:
            if (!smoothing_enabled) {
                _update_scroll(); // with smoothing the per-frame processing does it
            }
            break;
        case NOTIFICATION_ENTER_TREE: {
            ERR_FAIL_COND(!is_inside_tree());
            // Fetched before attaching, which names a group after it.
            canvas = get_canvas();
            _attach_to_viewport();
            _apply_process_mode();
            if (current) {
                const ObjectID id = get_instance_id();
                make_current(); // the other cameras of the viewport lose current
                if (!ObjectDB::get_instance(id)) {
                    return;
                }
            }
            update();
            // The camera may have come back somewhere else, so the next update jumps there instead
            // of gliding.
            first = true; // after make_current: that update used the earlier positions
        } break;
        case NOTIFICATION_EXIT_TREE: {
            // A freed custom viewport must not be touched, although `viewport` still points to it.
            if (!_custom_viewport_freed() && viewport) {
                if (is_current()) {
                    // Gives the viewport back its unmoved view. The flag itself is kept, so the
                    // camera becomes current again when it re-enters the tree.
                    viewport->set_canvas_transform(Transform2D());
                }
                if (viewport->is_connected("size_changed", this, "_update_scroll")) {
                    viewport->disconnect("size_changed", this, "_update_scroll");
                }
            }
            remove_from_group(group_name);
            remove_from_group(canvas_group_name);
            // `_update_scroll` and `align` take null as not attached and do nothing.
            viewport = nullptr;
        } break;
        default:
            break;
    }
}

// -- Settings -------------------------------------------------------------------------------------

void Camera2D::set_offset(const Vector2 &p_offset) {
    // The offset is applied after smoothing, so a change shows in full at once.
    offset = p_offset;
    _update_scroll_keeping_smoothing();
}

void Camera2D::set_anchor_mode(AnchorMode p_anchor_mode) {
    anchor_mode = p_anchor_mode;
    _update_scroll();
}

void Camera2D::set_rotating(bool p_rotating) {
    rotating = p_rotating;
    _update_scroll_keeping_smoothing();
}

void Camera2D::set_process_mode(Camera2DProcessMode p_mode) {
    if (process_mode == p_mode) {
        return;
    }
    process_mode = p_mode;
    _apply_process_mode();
}

void Camera2D::set_limit(Margin p_margin, int p_limit) {
    // Limits are indexed by margin, so a value outside 0 to 3 is refused before it reaches the
    // array.
    ERR_FAIL_INDEX((int)p_margin, 4);
    limit[p_margin] = p_limit;
    _update_scroll();
}

int Camera2D::get_limit(Margin p_margin) const {
    ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
    return limit[p_margin];
}

void Camera2D::set_limit_smoothing_enabled(bool p_enabled) {
    limit_smoothing_enabled = p_enabled;
    _update_scroll();
}

void Camera2D::set_v_offset(float p_offset) {
    v_ofs = p_offset;
    // Must be set before the update, which otherwise would ignore the new offset while vertical
    // dragging is on. If the camera isn't current, the flag waits for its next real update.
    v_offset_changed = true;
    _update_scroll_keeping_smoothing();
}

void Camera2D::set_h_offset(float p_offset) {
    h_ofs = p_offset;
    // The horizontal twin: it makes the next update place the target from the offset even with
    // dragging on.
    h_offset_changed = true;
    _update_scroll_keeping_smoothing();
}

void Camera2D::set_drag_margin(Margin p_margin, float p_drag_margin) {
    ERR_FAIL_INDEX((int)p_margin, 4);
    drag_margin[p_margin] = p_drag_margin;
    // Asks for a redraw only; the new margin affects the view at the next scroll update.
    update();
}

float Camera2D::get_drag_margin(Margin p_margin) const {
    ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
    return drag_margin[p_margin];
}

void Camera2D::set_zoom(const Vector2 &p_zoom) {
    // A zero on either axis would flatten the view transform, which then has no inverse. The
    // earlier zoom stays.
    ERR_FAIL_COND_MSG(Math::is_zero_approx(p_zoom.x) || Math::is_zero_approx(p_zoom.y),
                      "Zoom level must be different from 0 (can be negative).");
    zoom = p_zoom;
    _update_scroll_keeping_smoothing();
}

void Camera2D::set_enable_follow_smoothing(bool p_enabled) {
    if (smoothing_enabled == p_enabled) {
        return;
    }
    smoothing_enabled = p_enabled;
    // Starts or stops the per-frame tick. The view isn't refreshed here; that is left to the next
    // tick or, with smoothing off, the next movement.
    _apply_process_mode();
}

void Camera2D::force_update_scroll() {
    _update_scroll();
}

void Camera2D::reset_smoothing() {
    // The update comes first so that the target is up to date, and then the smoothed position
    // jumps to it. The jump shows at the following update. A camera that isn't current jumps to
    // its last known target.
    if (_scroll_and_survive()) {
        smoothed_camera_pos = camera_pos;
    }
}

// Moves the target back to the node, shifted by the offsets, no matter where dragging had left it.
// With offsets of 0 it lands exactly on the node, in the middle of the drag range, and the update
// at the end then starts from there.
void Camera2D::align() {
    ERR_FAIL_COND(!is_inside_tree() || !viewport);
    ERR_FAIL_COND(custom_viewport && !ObjectDB::get_instance(custom_viewport_id));

    const Size2 screen_size = viewport->get_visible_rect().size;
    const Point2 current_camera_pos = get_global_transform().get_origin();
    if (anchor_mode == ANCHOR_MODE_DRAG_CENTER) {
        // The vertical margins swap roles compared with the per-update placement.
        const double h_margin = h_ofs < 0 ? drag_margin[MARGIN_RIGHT] : drag_margin[MARGIN_LEFT];
        camera_pos.x = double(current_camera_pos.x) + double(screen_size.x) * 0.5 * h_margin * h_ofs;
        const double v_margin = v_ofs < 0 ? drag_margin[MARGIN_TOP] : drag_margin[MARGIN_BOTTOM];
        camera_pos.y = double(current_camera_pos.y) + double(screen_size.y) * 0.5 * v_margin * v_ofs;
    } else if (anchor_mode == ANCHOR_MODE_FIXED_TOP_LEFT) {
        camera_pos = current_camera_pos;
    }
    _update_scroll();
}

// -- Script interface -----------------------------------------------------------------------------

void Camera2D::_bind_methods() {
    ClassDB::bind_method("set_offset", &Camera2D::set_offset);
    ClassDB::bind_method("get_offset", &Camera2D::get_offset);
    ClassDB::bind_method("set_anchor_mode", &Camera2D::set_anchor_mode);
    ClassDB::bind_method("get_anchor_mode", &Camera2D::get_anchor_mode);
    ClassDB::bind_method("set_rotating", &Camera2D::set_rotating);
    ClassDB::bind_method("is_rotating", &Camera2D::is_rotating);
    ClassDB::bind_method("make_current", &Camera2D::make_current);
    ClassDB::bind_method("clear_current", &Camera2D::clear_current);
    // This and `_update_scroll` are bound because the group call and the size_changed signal reach
    // them by name.
    ClassDB::bind_method("_make_current", &Camera2D::_make_current);
    ClassDB::bind_method("_update_scroll", &Camera2D::_update_scroll);
    ClassDB::bind_method("set_process_mode", &Camera2D::set_process_mode);
    ClassDB::bind_method("get_process_mode", &Camera2D::get_process_mode);
    ClassDB::bind_method("_set_current", &Camera2D::_set_current);
    ClassDB::bind_method("is_current", &Camera2D::is_current);
    ClassDB::bind_method("set_limit", &Camera2D::set_limit);
    ClassDB::bind_method("get_limit", &Camera2D::get_limit);
    ClassDB::bind_method("set_limit_smoothing_enabled", &Camera2D::set_limit_smoothing_enabled);
    ClassDB::bind_method("is_limit_smoothing_enabled", &Camera2D::is_limit_smoothing_enabled);
    ClassDB::bind_method("set_v_drag_enabled", &Camera2D::set_v_drag_enabled);
    ClassDB::bind_method("is_v_drag_enabled", &Camera2D::is_v_drag_enabled);
    ClassDB::bind_method("set_h_drag_enabled", &Camera2D::set_h_drag_enabled);
    ClassDB::bind_method("is_h_drag_enabled", &Camera2D::is_h_drag_enabled);
    ClassDB::bind_method("set_v_offset", &Camera2D::set_v_offset);
    ClassDB::bind_method("get_v_offset", &Camera2D::get_v_offset);
    ClassDB::bind_method("set_h_offset", &Camera2D::set_h_offset);
    ClassDB::bind_method("get_h_offset", &Camera2D::get_h_offset);
    ClassDB::bind_method("set_drag_margin", &Camera2D::set_drag_margin);
    ClassDB::bind_method("get_drag_margin", &Camera2D::get_drag_margin);
    ClassDB::bind_method("get_camera_position", &Camera2D::get_camera_position);
    ClassDB::bind_method("get_camera_screen_center", &Camera2D::get_camera_screen_center);
    ClassDB::bind_method("set_zoom", &Camera2D::set_zoom);
    ClassDB::bind_method("get_zoom", &Camera2D::get_zoom);
    ClassDB::bind_method("set_custom_viewport", &Camera2D::set_custom_viewport);
    ClassDB::bind_method("get_custom_viewport", &Camera2D::get_custom_viewport);
    ClassDB::bind_method("set_follow_smoothing", &Camera2D::set_follow_smoothing);
    ClassDB::bind_method("get_follow_smoothing", &Camera2D::get_follow_smoothing);
    ClassDB::bind_method("set_enable_follow_smoothing", &Camera2D::set_enable_follow_smoothing);
    ClassDB::bind_method("is_follow_smoothing_enabled", &Camera2D::is_follow_smoothing_enabled);
    ClassDB::bind_method("force_update_scroll", &Camera2D::force_update_scroll);
    ClassDB::bind_method("reset_smoothing", &Camera2D::reset_smoothing);
    ClassDB::bind_method("align", &Camera2D::align);
    ClassDB::bind_method("set_screen_drawing_enabled", &Camera2D::set_screen_drawing_enabled);
    ClassDB::bind_method("is_screen_drawing_enabled", &Camera2D::is_screen_drawing_enabled);
    ClassDB::bind_method("set_limit_drawing_enabled", &Camera2D::set_limit_drawing_enabled);
    ClassDB::bind_method("is_limit_drawing_enabled", &Camera2D::is_limit_drawing_enabled);
    ClassDB::bind_method("set_margin_drawing_enabled", &Camera2D::set_margin_drawing_enabled);
    ClassDB::bind_method("is_margin_drawing_enabled", &Camera2D::is_margin_drawing_enabled);

    const StringName camera_class = "Camera2D";
    ClassDB::add_property(camera_class, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
    ClassDB::add_property(camera_class,
                          PropertyInfo(Variant::INT, "anchor_mode", PROPERTY_HINT_ENUM, "Fixed TopLeft,Drag Center"),
                          "set_anchor_mode", "get_anchor_mode");
    ClassDB::add_property(camera_class, PropertyInfo(Variant::BOOL, "rotating"), "set_rotating", "is_rotating");
    // Uses `_set_current` and not `make_current`, because a property setter has to take false as
    // well.
    ClassDB::add_property(camera_class, PropertyInfo(Variant::BOOL, "current"), "_set_current", "is_current");
    ClassDB::add_property(camera_class, PropertyInfo(Variant::VECTOR2, "zoom"), "set_zoom", "get_zoom");
    ClassDB::add_property(camera_class,
                          PropertyInfo(Variant::OBJECT, "custom_viewport", PROPERTY_HINT_RESOURCE_TYPE, "Viewport", 0),
                          "set_custom_viewport", "get_custom_viewport");
    ClassDB::add_property(camera_class, PropertyInfo(Variant::INT, "process_mode", PROPERTY_HINT_ENUM, "Physics,Idle"),
                          "set_process_mode", "get_process_mode");

    ClassDB::add_property_group(camera_class, "Limit", "limit_");
    // The position in this list is passed to `set_limit` as the margin, so the order must match
    // the Margin values. The drag margin names further down work the same way.
    const char *const limit_names[4] = {"limit_left", "limit_top", "limit_right", "limit_bottom"};
    for (int i = 0; i < 4; i++) {
        ClassDB::add_property(camera_class, PropertyInfo(Variant::INT, limit_names[i]), "set_limit", "get_limit", i);
    }
    ClassDB::add_property(camera_class, PropertyInfo(Variant::BOOL, "limit_smoothed"), "set_limit_smoothing_enabled",
                          "is_limit_smoothing_enabled");

    // The prefix matches neither property after it; kept as the stored class data has it.
    ClassDB::add_property_group(camera_class, "Draw Margin", "draw_margin_");
    ClassDB::add_property(camera_class, PropertyInfo(Variant::BOOL, "drag_margin_h_enabled"), "set_h_drag_enabled",
                          "is_h_drag_enabled");
    ClassDB::add_property(camera_class, PropertyInfo(Variant::BOOL, "drag_margin_v_enabled"), "set_v_drag_enabled",
                          "is_v_drag_enabled");

    ClassDB::add_property_group(camera_class, "Smoothing", "smoothing_");
    ClassDB::add_property(camera_class, PropertyInfo(Variant::BOOL, "smoothing_enabled"),
                          "set_enable_follow_smoothing", "is_follow_smoothing_enabled");
    ClassDB::add_property(camera_class, PropertyInfo(Variant::REAL, "smoothing_speed"), "set_follow_smoothing",
                          "get_follow_smoothing");

    ClassDB::add_property_group(camera_class, "Offset", "offset_");
    // The range guides the editor; `set_h_offset` stores values beyond it unchanged.
    ClassDB::add_property(camera_class, PropertyInfo(Variant::REAL, "offset_h", PROPERTY_HINT_RANGE, "-1,1,0.01"),
                          "set_h_offset", "get_h_offset");
    ClassDB::add_property(camera_class, PropertyInfo(Variant::REAL, "offset_v", PROPERTY_HINT_RANGE, "-1,1,0.01"),
                          "set_v_offset", "get_v_offset");

    ClassDB::add_property_group(camera_class, "Drag Margin", "drag_margin_");
    const char *const drag_margin_names[4] = {"drag_margin_left", "drag_margin_top", "drag_margin_right",
                                              "drag_margin_bottom"};
    for (int i = 0; i < 4; i++) {
        ClassDB::add_property(camera_class, PropertyInfo(Variant::REAL, drag_margin_names[i], PROPERTY_HINT_RANGE,
                                                         "0,1,0.01"),
                              "set_drag_margin", "get_drag_margin", i);
    }

    ClassDB::add_property_group(camera_class, "Editor", "editor_");
    ClassDB::add_property(camera_class, PropertyInfo(Variant::BOOL, "editor_draw_screen"),
                          "set_screen_drawing_enabled", "is_screen_drawing_enabled");
    ClassDB::add_property(camera_class, PropertyInfo(Variant::BOOL, "editor_draw_limits"), "set_limit_drawing_enabled",
                          "is_limit_drawing_enabled");
    ClassDB::add_property(camera_class, PropertyInfo(Variant::BOOL, "editor_draw_drag_margin"),
                          "set_margin_drawing_enabled", "is_margin_drawing_enabled");

    ClassDB::bind_integer_constant(camera_class, "AnchorMode", "ANCHOR_MODE_FIXED_TOP_LEFT", ANCHOR_MODE_FIXED_TOP_LEFT);
    ClassDB::bind_integer_constant(camera_class, "AnchorMode", "ANCHOR_MODE_DRAG_CENTER", ANCHOR_MODE_DRAG_CENTER);
    ClassDB::bind_integer_constant(camera_class, "Camera2DProcessMode", "CAMERA2D_PROCESS_PHYSICS",
                                   CAMERA2D_PROCESS_PHYSICS);
    ClassDB::bind_integer_constant(camera_class, "Camera2DProcessMode", "CAMERA2D_PROCESS_IDLE", CAMERA2D_PROCESS_IDLE);
}
