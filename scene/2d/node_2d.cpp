/*
 * Keeps a 2D node's position, rotation and scale in step with its matrix and hands each change to
 * the visual server. The component setters share one order: derive the components if the matrix
 * was assigned directly, change one of them, then let _update_transform rebuild the matrix.
 * set_transform goes the other way, storing the matrix and marking the components stale. The
 * global setters convert their argument into the parent item's space and end in the local setters,
 * so no global state is stored.
 */
#include "scene/2d/node_2d.h"

#include <cmath>

#include "servers/visual_server.h"

namespace {

constexpr float DEG_TO_RAD = 0.017453292f;
constexpr float RAD_TO_DEG = 57.29578f;

// Can be null, so each caller tests it first; the node's own fields are updated either way.
VisualServer *vs() {
    return VisualServer::get_singleton();
}

// The Transform2D scale rule: the axis lengths, y negated when the basis mirrors.
Vector2 matrix_scale(const Transform2D &p_matrix) {
    // The flip is put on y whichever axis was mirrored. Scale (-1, 1) at rotation 0 has the axes
    // (-1, 0) and (0, 1): it reads back as scale (1, -1) with a rotation of pi, which composes to
    // the same matrix.
    const float sign = p_matrix.basis_determinant() < 0 ? -1.0f : 1.0f;
    return Vector2(p_matrix.elements[0].length(), sign * p_matrix.elements[1].length());
}

// The direction of the x axis alone, from -pi to pi, so shear in the y axis does not show in it.
float matrix_rotation(const Transform2D &p_matrix) {
    return std::atan2(p_matrix.elements[0].y, p_matrix.elements[0].x);
}

} // namespace

void Node2D::_refresh_transform_parts() const {
    if (!parts_stale) {
        return;
    }
    position = matrix.elements[2];
    angle = matrix_rotation(matrix);
    scale = matrix_scale(matrix);
    // Cleared nowhere else: a component setter that skipped this method would have its new value
    // overwritten from the matrix at the next read.
    parts_stale = false;
}

// A scale of 0 would leave the matrix without an inverse, which to_local and the global setters of
// child nodes need. A value nearer to 0 than the minimum becomes the positive minimum whatever its
// sign: -0.000001 turns into 0.00001.
void Node2D::_clamp_scale() {
    if (std::fabs(scale.x) < SCALE_MIN) {
        scale.x = SCALE_MIN;
    }
    if (std::fabs(scale.y) < SCALE_MIN) {
        scale.y = SCALE_MIN;
    }
}

// Composes rotation times scale, with the components already fresh. At 90 degrees and scale (2, 3)
// the x axis becomes (0, 2) and the y axis (-3, 0). The axes come out perpendicular, so shear from
// an earlier set_transform is lost here.
void Node2D::_update_transform() {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    matrix.elements[0] = Vector2(c * scale.x, s * scale.x);
    matrix.elements[1] = Vector2(-s * scale.y, c * scale.y);
    matrix.elements[2] = position;
    if (vs()) {
        vs()->canvas_item_set_transform(get_canvas_item(), matrix);
    }
    if (!is_inside_tree()) {
        return;
    }
    notify_transform_changed();
}

void Node2D::set_position(const Vector2 &p_position) {
    _refresh_transform_parts();
    position = p_position;
    _update_transform();
}

// The angle is kept as given, without wrapping: 7 radians reads back as 7 until a matrix is
// assigned, after which it is derived within -pi to pi.
void Node2D::set_rotation(float p_radians) {
    _refresh_transform_parts();
    angle = p_radians;
    _update_transform();
}

void Node2D::set_rotation_degrees(float p_degrees) {
    _refresh_transform_parts();
    angle = p_degrees * DEG_TO_RAD;
    _update_transform();
}

// The clamp has to come before the rebuild, or the matrix would be composed from the unclamped
// scale.
void Node2D::set_scale(const Vector2 &p_scale) {
    _refresh_transform_parts();
    scale = p_scale;
    _clamp_scale();
    _update_transform();
}

Vector2 Node2D::get_position() const {
    _refresh_transform_parts();
    return position;
}

float Node2D::get_rotation() const {
    _refresh_transform_parts();
    return angle;
}

float Node2D::get_rotation_degrees() const {
    _refresh_transform_parts();
    return angle * RAD_TO_DEG;
}

Vector2 Node2D::get_scale() const {
    _refresh_transform_parts();
    return scale;
}

void Node2D::rotate(float p_radians) {
    _refresh_transform_parts();
    angle += p_radians;
    _update_transform();
}

// Moves along the node's own x axis as it lies in the parent's space. With p_scaled the axis keeps
// its length, so at an x scale of 2 a delta of 10 moves the node by 20; without it the step is 10.
void Node2D::move_x(float p_delta, bool p_scaled) {
    const Transform2D t = get_transform();
    Vector2 m = t.elements[0];
    if (!p_scaled) {
        m = m.normalized();
    }
    set_position(t.elements[2] + m * p_delta);
}

void Node2D::move_y(float p_delta, bool p_scaled) {
    const Transform2D t = get_transform();
    Vector2 m = t.elements[1];
    if (!p_scaled) {
        m = m.normalized();
    }
    set_position(t.elements[2] + m * p_delta);
}

void Node2D::translate(const Vector2 &p_amount) {
    _refresh_transform_parts();
    position += p_amount;
    _update_transform();
}

// Goes through the global position, so the step follows the global axes even under a rotated or
// scaled parent, where translate would follow the parent's axes.
void Node2D::global_translate(const Vector2 &p_amount) {
    set_global_position(get_global_position() + p_amount);
}

// Multiplies axis by axis: scale (2, 3) with the amount (0.5, 2) gives (1, 6). Repeated shrinking
// stops at the minimum scale.
void Node2D::apply_scale(const Vector2 &p_amount) {
    _refresh_transform_parts();
    scale = scale * p_amount;
    _clamp_scale();
    _update_transform();
}

// Under a parent item the point is taken back through the parent's global transform: with the
// parent at (100, 0) and scale 2, the global point (120, 0) is stored as (10, 0). Without a parent
// item, global and local are the same.
void Node2D::set_global_position(const Vector2 &p_position) {
    if (CanvasItem *parent_item = get_parent_item()) {
        set_position(parent_item->get_global_transform().affine_inverse().xform(p_position));
        return;
    }
    set_position(p_position);
}

Vector2 Node2D::get_global_position() const {
    return get_global_transform().elements[2];
}

// Stores the difference of two angles: 90 degrees asked for under a parent at 30 degrees gives a
// local 60.
void Node2D::set_global_rotation(float p_radians) {
    if (CanvasItem *parent_item = get_parent_item()) {
        set_rotation(p_radians - matrix_rotation(parent_item->get_global_transform()));
        return;
    }
    set_rotation(p_radians);
}

float Node2D::get_global_rotation() const {
    return matrix_rotation(get_global_transform());
}

void Node2D::set_global_rotation_degrees(float p_degrees) {
    set_global_rotation(p_degrees * DEG_TO_RAD);
}

float Node2D::get_global_rotation_degrees() const {
    return get_global_rotation() * RAD_TO_DEG;
}

// Divides axis by axis by the parent's global scale: (4, 4) under a parent scale of (2, 4) is
// stored as (2, 1). The quotient still passes the clamp in set_scale.
void Node2D::set_global_scale(const Vector2 &p_scale) {
    if (CanvasItem *parent_item = get_parent_item()) {
        const Vector2 parent_scale = matrix_scale(parent_item->get_global_transform());
        set_scale(p_scale / parent_scale);
        return;
    }
    set_scale(p_scale);
}

Vector2 Node2D::get_global_scale() const {
    return matrix_scale(get_global_transform());
}

void Node2D::set_transform(const Transform2D &p_transform) {
    matrix = p_transform;
    // Set before the notification below, so that code reacting to it reads components derived from
    // the new matrix.
    parts_stale = true;
    if (vs()) {
        vs()->canvas_item_set_transform(get_canvas_item(), matrix);
    }
    if (!is_inside_tree()) {
        return;
    }
    notify_transform_changed();
}

// The global matrix is parent times local, so the parent's inverse goes on the left. Shear in the
// result survives, since set_transform stores it whole.
void Node2D::set_global_transform(const Transform2D &p_transform) {
    if (CanvasItem *parent_item = get_parent_item()) {
        set_transform(parent_item->get_global_transform().affine_inverse() * p_transform);
        return;
    }
    set_transform(p_transform);
}

// Turns by the angle still missing, which brings the local x axis onto the point.
void Node2D::look_at(const Vector2 &p_point) {
    rotate(get_angle_to(p_point));
}

// The inverse divides out the node's own scale, which would bend the angle when the axes differ,
// so the scale is multiplied back in. For an unrotated node at the origin with scale (2, 1), the
// point (2, 2) is (1, 2) locally and (2, 2) again after scaling: 45 degrees, not 63. The scale
// field is read directly, hence the refresh first.
float Node2D::get_angle_to(const Vector2 &p_point) const {
    _refresh_transform_parts();
    const Vector2 local = get_global_transform().affine_inverse().xform(p_point);
    return std::atan2(local.y * scale.y, local.x * scale.x);
}

Vector2 Node2D::to_local(const Vector2 &p_global) const {
    return get_global_transform().affine_inverse().xform(p_global);
}

Vector2 Node2D::to_global(const Vector2 &p_local) const {
    return get_global_transform().xform(p_local);
}

// Both bounds are allowed values. A number outside them is refused before anything is stored, so
// the node and the server keep the old index.
void Node2D::set_z_index(int p_z) {
    ERR_FAIL_COND(p_z < VisualServer::CANVAS_ITEM_Z_MIN);
    ERR_FAIL_COND(p_z > VisualServer::CANVAS_ITEM_Z_MAX);
    z_index = p_z;
    if (vs()) {
        vs()->canvas_item_set_z_index(get_canvas_item(), p_z);
    }
}

void Node2D::set_z_as_relative(bool p_enabled) {
    if (z_relative == p_enabled) {
        return;
    }
    z_relative = p_enabled;
    if (vs()) {
        vs()->canvas_item_set_z_as_relative_to_parent(get_canvas_item(), p_enabled);
    }
}

// Maps this node's local space into that of p_parent, whose own transform is left out. Every node
// on the way up must be a Node2D; otherwise the call fails with the identity, which is also the
// answer for the node itself.
Transform2D Node2D::get_relative_transform_to_parent(const Node *p_parent) const {
    // A loop instead of the parent-by-parent recursion: a deep tree cannot overflow the stack.
    if (p_parent == this) {
        return Transform2D();
    }
    Transform2D result = get_transform();
    const Node2D *node = this;
    while (true) {
        const Node2D *parent_2d = Object::cast_to<Node2D>(node->get_parent());
        ERR_FAIL_COND_V(!parent_2d, Transform2D());
        if (parent_2d == p_parent) {
            return result;
        }
        // The outer transform goes on the left. For a node under B under p_parent, the result is
        // B's matrix times the node's.
        result = parent_2d->get_transform() * result;
        node = parent_2d;
    }
}

// The properties refer to their accessors by the names bound here, so a renamed method needs both
// strings changed.
void Node2D::_bind_methods() {
    ClassDB::bind_method("set_position", &Node2D::set_position);
    ClassDB::bind_method("set_rotation", &Node2D::set_rotation);
    ClassDB::bind_method("set_rotation_degrees", &Node2D::set_rotation_degrees);
    ClassDB::bind_method("set_scale", &Node2D::set_scale);
    ClassDB::bind_method("get_position", &Node2D::get_position);
    ClassDB::bind_method("get_rotation", &Node2D::get_rotation);
    ClassDB::bind_method("get_rotation_degrees", &Node2D::get_rotation_degrees);
    ClassDB::bind_method("get_scale", &Node2D::get_scale);
    ClassDB::bind_method("rotate", &Node2D::rotate);
    ClassDB::bind_method("move_local_x", &Node2D::move_x, false);
    ClassDB::bind_method("move_local_y", &Node2D::move_y, false);
    ClassDB::bind_method("translate", &Node2D::translate);
    ClassDB::bind_method("global_translate", &Node2D::global_translate);
    ClassDB::bind_method("apply_scale", &Node2D::apply_scale);
    ClassDB::bind_method("set_global_position", &Node2D::set_global_position);
    ClassDB::bind_method("get_global_position", &Node2D::get_global_position);
    ClassDB::bind_method("set_global_rotation", &Node2D::set_global_rotation);
    ClassDB::bind_method("get_global_rotation", &Node2D::get_global_rotation);
    ClassDB::bind_method("set_global_rotation_degrees", &Node2D::set_global_rotation_degrees);
    ClassDB::bind_method("get_global_rotation_degrees", &Node2D::get_global_rotation_degrees);
    ClassDB::bind_method("set_global_scale", &Node2D::set_global_scale);
    ClassDB::bind_method("get_global_scale", &Node2D::get_global_scale);
    ClassDB::bind_method("set_transform", &Node2D::set_transform);
    ClassDB::bind_method("set_global_transform", &Node2D::set_global_transform);
    ClassDB::bind_method("look_at", &Node2D::look_at);
    ClassDB::bind_method("get_angle_to", &Node2D::get_angle_to);
    ClassDB::bind_method("to_local", &Node2D::to_local);
    ClassDB::bind_method("to_global", &Node2D::to_global);
    ClassDB::bind_method("set_z_index", &Node2D::set_z_index);
    ClassDB::bind_method("get_z_index", &Node2D::get_z_index);
    ClassDB::bind_method("set_z_as_relative", &Node2D::set_z_as_relative);
    ClassDB::bind_method("is_z_relative", &Node2D::is_z_relative);
    ClassDB::bind_method("get_relative_transform_to_parent", &Node2D::get_relative_transform_to_parent);

    const StringName node_class = "Node2D";
    ClassDB::add_property_group(node_class, "Transform", "");
    ClassDB::add_property(node_class, PropertyInfo(Variant::VECTOR2, "position"), "set_position", "get_position");
    // Radians and degrees are two views of the same angle, with separate usage flags: this one is
    // kept out of the editor, and the degrees below are for the editor.
    ClassDB::add_property(node_class, PropertyInfo(Variant::REAL, "rotation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
                          "set_rotation", "get_rotation");
    ClassDB::add_property(node_class,
                          PropertyInfo(Variant::REAL, "rotation_degrees", PROPERTY_HINT_RANGE,
                                       "-360,360,0.1,or_lesser,or_greater", PROPERTY_USAGE_EDITOR),
                          "set_rotation_degrees", "get_rotation_degrees");
    ClassDB::add_property(node_class, PropertyInfo(Variant::VECTOR2, "scale"), "set_scale", "get_scale");
    ClassDB::add_property(node_class, PropertyInfo(Variant::TRANSFORM2D, "transform", PROPERTY_HINT_NONE, "", 0),
                          "set_transform", "get_transform");
    // The global properties have usage 0: their values follow from the local transform and the
    // parent's.
    ClassDB::add_property(node_class, PropertyInfo(Variant::VECTOR2, "global_position", PROPERTY_HINT_NONE, "", 0),
                          "set_global_position", "get_global_position");
    ClassDB::add_property(node_class, PropertyInfo(Variant::REAL, "global_rotation", PROPERTY_HINT_NONE, "", 0),
                          "set_global_rotation", "get_global_rotation");
    ClassDB::add_property(node_class,
                          PropertyInfo(Variant::REAL, "global_rotation_degrees", PROPERTY_HINT_NONE, "", 0),
                          "set_global_rotation_degrees", "get_global_rotation_degrees");
    ClassDB::add_property(node_class, PropertyInfo(Variant::VECTOR2, "global_scale", PROPERTY_HINT_NONE, "", 0),
                          "set_global_scale", "get_global_scale");
    ClassDB::add_property(node_class,
                          PropertyInfo(Variant::TRANSFORM2D, "global_transform", PROPERTY_HINT_NONE, "", 0),
                          "set_global_transform", "get_global_transform");
    ClassDB::add_property_group(node_class, "Z Index", "");
    // The range hint is built from the same two constants that set_z_index checks, so the two
    // cannot drift apart.
    ClassDB::add_property(node_class,
                          PropertyInfo(Variant::INT, "z_index", PROPERTY_HINT_RANGE,
                                       itos(VisualServer::CANVAS_ITEM_Z_MIN) + "," +
                                           itos(VisualServer::CANVAS_ITEM_Z_MAX) + ",1"),
                          "set_z_index", "get_z_index");
    ClassDB::add_property(node_class, PropertyInfo(Variant::BOOL, "z_as_relative"), "set_z_as_relative",
                          "is_z_relative");
}
