/*
 * Owns one canvas on the visual server and keeps the server's picture of it in step with the node.
 * Entering the tree attaches the canvas to the custom viewport or, without one, the node's own;
 * leaving detaches it. Setters store their value first and send it only while viewport_rid is
 * valid, and _attach sends the layer and transform stored meanwhile. The transform and its offset,
 * rotation and scale are two forms of one state: set_transform marks the parts stale,
 * _update_locrotscale derives them again and _update_xform writes them back into the matrix.
 */
#include "scene/main/canvas_layer.h"

#include <cmath>

#include "core/math/math_funcs.h"
#include "core/object/message_queue.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

namespace {

// Can be null, so callers test the result before each use.
VisualServer *_vs() {
    return VisualServer::get_singleton();
}

} // namespace

// Without a visual server the canvas RID stays invalid, which the destructor tests for.
CanvasLayer::CanvasLayer() {
    if (_vs()) {
        canvas = _vs()->canvas_create();
    }
}

CanvasLayer::~CanvasLayer() {
    if (canvas.is_valid() && _vs()) {
        _vs()->free(canvas);
    }
}

// -- Layer and visibility ---------------------------------------------------------------------------

void CanvasLayer::set_layer(int p_layer) {
    layer = p_layer;
    // While detached the number is only stored; _attach sends it later.
    if (viewport_rid.is_valid()) {
        _send_stacking();
    }
}

// Layer and sibling position travel in one call, so a change of either sends both again. Needs a
// valid viewport_rid: set_layer and the move notification check it, and _attach sets it just
// before.
void CanvasLayer::_send_stacking() {
    if (_vs()) {
        _vs()->viewport_set_canvas_stacking(viewport_rid, canvas, layer, get_position_in_parent());
    }
}

// The signal goes out at once for each real change, while the items are told later. hide()
// followed by show() in one frame emits twice but queues one update, which passes true.
void CanvasLayer::set_visible(bool p_visible) {
    if (p_visible == visible) {
        return;
    }
    visible = p_visible;
    (void)emit_signal("visibility_changed"); // failed targets are reported by the emission

    // The items hear of it once, at the next flush, with the state the layer has then: two changes
    // in one frame must not leave them with the first one.
    if (is_inside_tree() && !visibility_update_pending && MessageQueue::get_singleton()) {
        // A call the full queue refused leaves the next change free to queue it again.
        visibility_update_pending = MessageQueue::get_singleton()->push_call(this, "_update_visibility_deferred") == OK;
    }
}

void CanvasLayer::_update_visibility_deferred() {
    // Cleared before the tree check: if the early return left it set, no later change could queue
    // an update again.
    visibility_update_pending = false;
    if (!is_inside_tree()) {
        return;
    }
    // The group name must match the one the top-level items join: a canvas id of 42 gives
    // "root_canvas42".
    const String group = "root_canvas" + itos(canvas.get_id());
    get_tree()->call_group_flags(SceneTree::GROUP_CALL_REALTIME, group, "_toplevel_visibility_changed", visible);
}

// -- Transform --------------------------------------------------------------------------------------

void CanvasLayer::set_transform(const Transform2D &p_xform) {
    transform = p_xform;
    // The parts are not derived here, only when one of them is next read or set, so setting a
    // transform repeatedly costs no trigonometry.
    components_dirty = true;
    if (viewport_rid.is_valid() && _vs()) {
        _vs()->viewport_set_canvas_transform(viewport_rid, canvas, transform);
    }
}

// Splits the matrix into parts. Axes (0, 2) and (-3, 0) have determinant 6 and give a rotation of
// pi/2 and scale (2, 3). A mirroring is put on y: axes (-1, 0) and (0, 1) have determinant -1 and
// read back as rotation pi with scale (1, -1), not as scale (-1, 1).
void CanvasLayer::_update_locrotscale() {
    // Parts that were set directly are kept as given, not derived again: the rotation survives a
    // scale of zero, which the matrix alone could not tell.
    if (!components_dirty) {
        return;
    }
    offset = transform.elements[2];
    rotation = std::atan2(transform.elements[0].y, transform.elements[0].x);
    const float determinant = transform.basis_determinant();
    scale = Vector2(transform.elements[0].length(), (determinant < 0 ? -1.0f : 1.0f) * transform.elements[1].length());
    components_dirty = false;
}

// Rebuilds the whole matrix from the three parts, so they must all be fresh. Rotation pi/2 with
// scale (2, 3) gives axes (0, 2) and (-3, 0). The axes come out perpendicular: skew passed to
// set_transform is not held by the parts and is lost here.
void CanvasLayer::_update_xform() {
    const float c = std::cos(rotation);
    const float s = std::sin(rotation);
    transform.elements[0] = Vector2(c * scale.x, s * scale.x);
    transform.elements[1] = Vector2(-s * scale.y, c * scale.y);
    transform.elements[2] = offset;
    if (viewport_rid.is_valid() && _vs()) {
        _vs()->viewport_set_canvas_transform(viewport_rid, canvas, transform);
    }
}

void CanvasLayer::set_offset(const Vector2 &p_offset) {
    // Must come before the assignment. After set_transform the other two parts are stale and would
    // overwrite the new matrix, and a refresh done later would overwrite the new offset. The
    // rotation and scale setters follow the same order.
    _update_locrotscale();
    offset = p_offset;
    _update_xform();
}

Vector2 CanvasLayer::get_offset() const {
    // A read may have to refresh the cached parts, so this const getter can write to members; the
    // cast allows that.
    const_cast<CanvasLayer *>(this)->_update_locrotscale();
    return offset;
}

void CanvasLayer::set_rotation(float p_radians) {
    _update_locrotscale();
    rotation = p_radians;
    _update_xform();
}

float CanvasLayer::get_rotation() const {
    const_cast<CanvasLayer *>(this)->_update_locrotscale();
    return rotation;
}

void CanvasLayer::set_rotation_degrees(float p_degrees) {
    set_rotation(Math::deg2rad(p_degrees));
}

float CanvasLayer::get_rotation_degrees() const {
    return Math::rad2deg(get_rotation());
}

void CanvasLayer::set_scale(const Vector2 &p_scale) {
    _update_locrotscale();
    // Stored as given, sign included: scale (-1, 1) reads back unchanged until set_transform makes
    // the parts stale.
    scale = p_scale;
    _update_xform();
}

Vector2 CanvasLayer::get_scale() const {
    const_cast<CanvasLayer *>(this)->_update_locrotscale();
    return scale;
}

// -- Viewports --------------------------------------------------------------------------------------

Viewport *CanvasLayer::_get_attached_viewport() const {
    // Looked up by id: a viewport freed meanwhile is never used.
    return Object::cast_to<Viewport>(ObjectDB::get_instance(attached_viewport_id));
}

Size2 CanvasLayer::get_viewport_size() const {
    // Tested first because attached_viewport_id outlives the stay in the tree and could still name
    // a viewport.
    if (!is_inside_tree()) {
        return Size2(1, 1);
    }
    const Viewport *vp = _get_attached_viewport();
    ERR_FAIL_NULL_V_MSG(vp, Size2(1, 1), "Viewport is not initialized.");
    return vp->get_visible_rect().size;
}

// Expects a non-null viewport. viewport_rid must be set before _send_stacking, which reads it, and
// the canvas is attached before its stacking and transform are sent, as both calls address this
// pair of viewport and canvas.
void CanvasLayer::_attach(Viewport *p_viewport) {
    attached_viewport_id = p_viewport->get_instance_id();
    p_viewport->add_canvas_layer(this);
    viewport_rid = p_viewport->get_viewport_rid();
    if (_vs()) {
        _vs()->viewport_attach_canvas(viewport_rid, canvas);
    }
    _send_stacking();
    if (_vs()) {
        _vs()->viewport_set_canvas_transform(viewport_rid, canvas, transform);
    }
}

void CanvasLayer::_detach() {
    Viewport *vp = _get_attached_viewport();
    // A viewport freed in the meantime has nothing left to be removed from, so only the RID is
    // dropped.
    if (vp) {
        vp->remove_canvas_layer(this);
        if (_vs()) {
            _vs()->viewport_remove_canvas(viewport_rid, canvas);
        }
    }
    // From here on set_layer and the transform setters only store their values.
    viewport_rid = RID();
}

void CanvasLayer::set_follow_viewport(bool p_enable) {
    if (follow_viewport == p_enable) {
        return;
    }
    follow_viewport = p_enable;
    _update_follow_viewport();
}

void CanvasLayer::set_follow_viewport_scale(float p_ratio) {
    follow_viewport_scale = p_ratio;
    _update_follow_viewport();
}

// Gives the canvas the attached viewport's world canvas as parent, with the follow scale, or
// clears the parent when following is off. Outside the tree it does nothing; the enter
// notification calls it again.
void CanvasLayer::_update_follow_viewport() {
    if (!is_inside_tree() || !_vs()) {
        return;
    }
    Viewport *vp = _get_attached_viewport();
    if (follow_viewport && vp) {
        _vs()->canvas_set_parent(canvas, vp->get_world_2d()->get_canvas(), follow_viewport_scale);
    } else {
        _vs()->canvas_set_parent(canvas, RID(), 1.0);
    }
}

void CanvasLayer::set_custom_viewport(Node *p_viewport) {
    ERR_FAIL_NULL_MSG(p_viewport, "Cannot set viewport to nullptr.");

    if (is_inside_tree()) {
        // Has to run before _attach replaces attached_viewport_id, which _detach uses to find the
        // viewport to leave.
        _detach();
    }

    custom_viewport = Object::cast_to<Viewport>(p_viewport);
    custom_viewport_id = custom_viewport ? custom_viewport->get_instance_id() : 0;

    if (is_inside_tree()) {
        // With the custom viewport cleared, the layer falls back to the viewport it sits in.
        Viewport *vp = custom_viewport ? custom_viewport : get_viewport();
        if (vp) {
            _attach(vp);
        }
    }
}

// Goes by id rather than by the stored pointer, so a custom viewport that has been freed reads as
// null.
Node *CanvasLayer::get_custom_viewport() const {
    return custom_viewport_id ? Object::cast_to<Viewport>(ObjectDB::get_instance(custom_viewport_id)) : nullptr;
}

void CanvasLayer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            Viewport *vp = Object::cast_to<Viewport>(get_custom_viewport());
            if (!vp) {
                vp = get_viewport();
            }
            // Written before the null check so that a failed entry does not leave the id of the
            // viewport from an earlier stay.
            attached_viewport_id = vp ? vp->get_instance_id() : 0;
            ERR_FAIL_NULL_MSG(vp, "Viewport is not initialized.");
            _attach(vp);
            // Follows _attach because the parent canvas is taken from the attached viewport.
            _update_follow_viewport();
        } break;
        case NOTIFICATION_EXIT_TREE: {
            Viewport *vp = _get_attached_viewport();
            ERR_FAIL_NULL_MSG(vp, "Viewport is not initialized.");
            _detach();
            _update_follow_viewport();
        } break;
        // Reordering siblings changes the position that is part of the stacking, though the layer
        // number stays the same.
        case NOTIFICATION_MOVED_IN_PARENT: {
            if (is_inside_tree() && viewport_rid.is_valid()) {
                _send_stacking();
            }
        } break;
        default:
            break;
    }
}

void CanvasLayer::_bind_methods() {
    ClassDB::bind_method("set_layer", &CanvasLayer::set_layer);
    ClassDB::bind_method("get_layer", &CanvasLayer::get_layer);
    ClassDB::bind_method("set_visible", &CanvasLayer::set_visible);
    ClassDB::bind_method("is_visible", &CanvasLayer::is_visible);
    ClassDB::bind_method("show", &CanvasLayer::show);
    ClassDB::bind_method("hide", &CanvasLayer::hide);
    ClassDB::bind_method("set_transform", &CanvasLayer::set_transform);
    ClassDB::bind_method("get_transform", &CanvasLayer::get_transform);
    ClassDB::bind_method("set_offset", &CanvasLayer::set_offset);
    ClassDB::bind_method("get_offset", &CanvasLayer::get_offset);
    ClassDB::bind_method("set_rotation", &CanvasLayer::set_rotation);
    ClassDB::bind_method("get_rotation", &CanvasLayer::get_rotation);
    ClassDB::bind_method("set_rotation_degrees", &CanvasLayer::set_rotation_degrees);
    ClassDB::bind_method("get_rotation_degrees", &CanvasLayer::get_rotation_degrees);
    ClassDB::bind_method("set_scale", &CanvasLayer::set_scale);
    ClassDB::bind_method("get_scale", &CanvasLayer::get_scale);
    ClassDB::bind_method("set_follow_viewport", &CanvasLayer::set_follow_viewport);
    ClassDB::bind_method("is_following_viewport", &CanvasLayer::is_following_viewport);
    ClassDB::bind_method("set_follow_viewport_scale", &CanvasLayer::set_follow_viewport_scale);
    ClassDB::bind_method("get_follow_viewport_scale", &CanvasLayer::get_follow_viewport_scale);
    ClassDB::bind_method("set_custom_viewport", &CanvasLayer::set_custom_viewport);
    ClassDB::bind_method("get_custom_viewport", &CanvasLayer::get_custom_viewport);
    ClassDB::bind_method("get_canvas", &CanvasLayer::get_canvas);
    // Reached by the deferred visibility update.
    ClassDB::bind_method("_update_visibility_deferred", &CanvasLayer::_update_visibility_deferred);

    const StringName layer_class = "CanvasLayer";
    ClassDB::add_signal(layer_class, MethodInfo("visibility_changed"));

    ClassDB::add_property_group(layer_class, "Layer", "");
    // The range guides the editor only; set_layer stores any int.
    ClassDB::add_property(layer_class, PropertyInfo(Variant::INT, "layer", PROPERTY_HINT_RANGE, "-128,128,1"),
                          "set_layer", "get_layer");
    ClassDB::add_property(layer_class, PropertyInfo(Variant::BOOL, "visible"), "set_visible", "is_visible");
    ClassDB::add_property_group(layer_class, "Transform", "");
    ClassDB::add_property(layer_class, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
    // Rotation is exposed twice: in degrees for the editor alone, and in radians, hidden from the
    // editor, for storage. Saving both would store the same value twice.
    ClassDB::add_property(layer_class,
                          PropertyInfo(Variant::REAL, "rotation_degrees", PROPERTY_HINT_RANGE,
                                       "-1080,1080,0.1,or_lesser,or_greater", PROPERTY_USAGE_EDITOR),
                          "set_rotation_degrees", "get_rotation_degrees");
    ClassDB::add_property(layer_class, PropertyInfo(Variant::REAL, "rotation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
                          "set_rotation", "get_rotation");
    ClassDB::add_property(layer_class, PropertyInfo(Variant::VECTOR2, "scale"), "set_scale", "get_scale");
    ClassDB::add_property(layer_class, PropertyInfo(Variant::TRANSFORM2D, "transform"), "set_transform",
                          "get_transform");
    ClassDB::add_property_group(layer_class, "", "");
    // Usage 0 keeps the property out of both the editor and saved scenes, while scripts can still
    // reach it by name.
    ClassDB::add_property(layer_class,
                          PropertyInfo(Variant::OBJECT, "custom_viewport", PROPERTY_HINT_RESOURCE_TYPE, "Viewport", 0),
                          "set_custom_viewport", "get_custom_viewport");
    // The prefix is cut from the names the editor shows within the group.
    ClassDB::add_property_group(layer_class, "Follow Viewport", "follow_viewport");
    ClassDB::add_property(layer_class, PropertyInfo(Variant::BOOL, "follow_viewport_enable"), "set_follow_viewport",
                          "is_following_viewport");
    ClassDB::add_property(layer_class,
                          PropertyInfo(Variant::REAL, "follow_viewport_scale", PROPERTY_HINT_RANGE,
                                       "0.001,1000,0.001,or_greater,or_lesser"),
                          "set_follow_viewport_scale", "get_follow_viewport_scale");
}
