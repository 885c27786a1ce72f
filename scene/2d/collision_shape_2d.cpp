/*
 * Lends one shape resource to the parent collision object through a shape owner created on attach
 * and removed on detach. The shape goes into the owner first, then the transform, disabled flag
 * and one-way settings follow; later setters forward single changes. Without a collision object as
 * parent the pointer stays null and the values wait in the fields until the next attach. A signal
 * connection to the resource keeps the node's drawing up to date, whether or not there is a
 * parent.
 */
#include "scene/2d/collision_shape_2d.h"

#include "scene/2d/area_2d.h"
#include "scene/2d/collision_object_2d.h"

CollisionShape2D::CollisionShape2D() {
    // Without this request a move of the node would not reach the local transform case of
    // _notification, and the owner would keep its old transform.
    set_notify_local_transform(true);
}

// Runs on the resource's "changed" signal and only asks for a redraw. The owner was given this
// same resource, so it is not added again.
void CollisionShape2D::_shape_changed() {
    update();
}

// Callers check parent first, since it is used here without a test. With p_xform_only the flags
// are skipped, which is enough for a plain move.
void CollisionShape2D::_update_in_shape_owner(bool p_xform_only) {
    parent->shape_owner_set_transform(owner_id, get_transform());
    if (p_xform_only) {
        return;
    }
    parent->shape_owner_set_disabled(owner_id, disabled);
    parent->shape_owner_set_one_way_collision(owner_id, one_way_collision);
    parent->shape_owner_set_one_way_collision_margin(owner_id, one_way_collision_margin);
}

void CollisionShape2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_PARENTED: {
            parent = Object::cast_to<CollisionObject2D>(get_parent());
            if (parent) {
                owner_id = parent->create_shape_owner(this);
                // A node without a shape still keeps its owner, just empty; set_shape can fill it
                // later under the same owner_id.
                if (shape.is_valid()) {
                    parent->shape_owner_add_shape(owner_id, shape);
                }
                _update_in_shape_owner();
            }
        } break;
        case NOTIFICATION_ENTER_TREE: {
            if (parent) {
                _update_in_shape_owner();
            }
        } break;
        case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
            if (parent) {
                _update_in_shape_owner(true);
            }
        } break;
        case NOTIFICATION_UNPARENTED: {
            if (parent) {
                // Must come before the two resets below, which drop the only id and pointer that
                // reach the owner.
                parent->remove_shape_owner(owner_id);
            }
            owner_id = 0;
            parent = nullptr;
        } break;
        case NOTIFICATION_DRAW: {
            ERR_FAIL_COND(!is_inside_tree());
        } break;
        default:
            break;
    }
}

void CollisionShape2D::set_shape(const Ref<Shape2D> &p_shape) {
    // Setting the same resource again stops here, so its signal is not connected twice and the
    // owner is not rebuilt.
    if (p_shape == shape) {
        return;
    }
    if (shape.is_valid()) {
        // The old resource is released from the signal before the field is overwritten; afterwards
        // this node would have no reference left to disconnect it with, and changes to it would
        // still trigger redraws here.
        shape->disconnect("changed", this, "_shape_changed");
    }
    shape = p_shape;
    update();
    if (parent) {
        // Clearing first keeps the owner at one shape at most. A null shape therefore leaves it
        // empty.
        parent->shape_owner_clear_shapes(owner_id);
        if (shape.is_valid()) {
            parent->shape_owner_add_shape(owner_id, shape);
        }
        _update_in_shape_owner();
    }
    if (shape.is_valid()) {
        (void)shape->connect("changed", this, "_shape_changed");
    }
}

void CollisionShape2D::set_disabled(bool p_disabled) {
    disabled = p_disabled;
    update();
    if (parent) {
        parent->shape_owner_set_disabled(owner_id, p_disabled);
    }
}

void CollisionShape2D::set_one_way_collision(bool p_enable) {
    one_way_collision = p_enable;
    update();
    if (parent) {
        parent->shape_owner_set_one_way_collision(owner_id, p_enable);
    }
}

void CollisionShape2D::set_one_way_collision_margin(float p_margin) {
    one_way_collision_margin = p_margin;
    if (parent) {
        parent->shape_owner_set_one_way_collision_margin(owner_id, one_way_collision_margin);
    }
}

bool CollisionShape2D::_is_point_selected(const Vector2 &p_point, double p_tolerance) const {
    // No shape means nothing to hit; the test also guards the call through the reference below.
    if (shape.is_null()) {
        return false;
    }
    return shape->_edit_hit_test(p_point, p_tolerance);
}

String CollisionShape2D::get_configuration_warning() const {
    String warning = Node2D::get_configuration_warning();
    auto separate = [&warning]() {
        if (!warning.empty()) {
            warning += "\n\n";
        }
    };
    if (!Object::cast_to<CollisionObject2D>(get_parent())) {
        separate();
    }
    if (shape.is_null()) {
        separate();
    } else if (shape->is_class("ConvexPolygonShape2D") || shape->is_class("ConcavePolygonShape2D")) {
        separate();
    }
    return warning;
}

void CollisionShape2D::_bind_methods() {
    ClassDB::bind_method("set_shape", &CollisionShape2D::set_shape);
    ClassDB::bind_method("get_shape", &CollisionShape2D::get_shape);
    ClassDB::bind_method("set_disabled", &CollisionShape2D::set_disabled);
    ClassDB::bind_method("is_disabled", &CollisionShape2D::is_disabled);
    ClassDB::bind_method("set_one_way_collision", &CollisionShape2D::set_one_way_collision);
    ClassDB::bind_method("is_one_way_collision_enabled", &CollisionShape2D::is_one_way_collision_enabled);
    ClassDB::bind_method("set_one_way_collision_margin", &CollisionShape2D::set_one_way_collision_margin);
    ClassDB::bind_method("get_one_way_collision_margin", &CollisionShape2D::get_one_way_collision_margin);
    // Bound because set_shape connects the signal to this method by its name.
    ClassDB::bind_method("_shape_changed", &CollisionShape2D::_shape_changed);

    const StringName shape_class = "CollisionShape2D";
    ClassDB::add_property(shape_class, PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D"),
                          "set_shape", "get_shape");
    ClassDB::add_property(shape_class, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
    ClassDB::add_property(shape_class, PropertyInfo(Variant::BOOL, "one_way_collision"), "set_one_way_collision",
                          "is_one_way_collision_enabled");
    // The range is a hint for the editor; the setter stores any value it is given.
    ClassDB::add_property(shape_class,
                          PropertyInfo(Variant::REAL, "one_way_collision_margin", PROPERTY_HINT_RANGE, "0,128,0.1"),
                          "set_one_way_collision_margin", "get_one_way_collision_margin");
}
