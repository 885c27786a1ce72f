/*
 * Connects one shared shape resource with the parent collision object. Parenting creates an owner
 * and puts the current shape under it; set_shape later swaps the shape within that same owner, and
 * unparenting removes it. Apart from that, the node registers itself with the shape resource for
 * as long as it holds it, whether or not it has a parent.
 */
#include "scene/3d/collision_shape.h"

CollisionShape::CollisionShape() {
    // Asks for the local transform notification, which the handler below needs to move the owner
    // along with the node.
    set_notify_local_transform(true);
}

CollisionShape::~CollisionShape() {
    // Ends the registration made in set_shape, so the resource, which may outlive this node, keeps
    // no pointer to it.
    if (shape.is_valid()) {
        shape->unregister_owner(this);
    }
}

// Callers must have checked parent_object, which is used here without a test.
void CollisionShape::_push_to_owner() {
    parent_object->shape_owner_set_transform(owner_id, get_transform());
    parent_object->shape_owner_set_disabled(owner_id, disabled);
}

void CollisionShape::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_PARENTED: {
            parent_object = Object::cast_to<CollisionObject>(get_parent());
            if (parent_object) {
                owner_id = parent_object->create_shape_owner(this);
                // A shape assigned before parenting is added now; without one the owner starts
                // empty and set_shape fills it later.
                if (shape.is_valid()) {
                    parent_object->shape_owner_add_shape(owner_id, shape);
                }
                _push_to_owner();
            }
        } break;
        case NOTIFICATION_ENTER_TREE: {
            if (parent_object) {
                _push_to_owner();
            }
        } break;
        case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
            if (parent_object) {
                parent_object->shape_owner_set_transform(owner_id, get_transform());
            }
        } break;
        case NOTIFICATION_UNPARENTED: {
            if (parent_object) {
                // The id is valid only with this parent, so the owner is removed before both
                // fields are reset.
                parent_object->remove_shape_owner(owner_id);
            }
            owner_id = 0;
            parent_object = nullptr;
        } break;
        default:
            break;
    }
}

void CollisionShape::set_shape(const Ref<Shape> &p_shape) {
    // Assigning the same shape again changes neither the registration nor the owner.
    if (p_shape == shape) {
        return;
    }
    // The old shape is unregistered while the reference to it is still held; after the assignment
    // it could no longer be reached.
    if (shape.is_valid()) {
        shape->unregister_owner(this);
    }
    shape = p_shape;
    if (shape.is_valid()) {
        shape->register_owner(this);
    }
    if (parent_object) {
        // Clearing comes first, so the owner holds at most one shape. A null shape leaves it
        // empty.
        parent_object->shape_owner_clear_shapes(owner_id);
        if (shape.is_valid()) {
            parent_object->shape_owner_add_shape(owner_id, shape);
        }
        if (is_inside_tree()) {
            parent_object->shape_owner_set_transform(owner_id, get_transform());
        }
    }
}

void CollisionShape::set_disabled(bool p_disabled) {
    disabled = p_disabled;
    if (parent_object) {
        parent_object->shape_owner_set_disabled(owner_id, p_disabled);
    }
}

String CollisionShape::get_configuration_warning() const {
    // Every warning text of its own is empty in this build: only the separators remain.
    String warning = Spatial::get_configuration_warning();
    auto add = [&warning]() {
        if (warning != String()) {
            warning += "\n\n";
        }
    };
    if (!Object::cast_to<CollisionObject>(get_parent())) {
        add();
    }
    if (shape.is_null()) {
        // The class is asked only after the null test, since a null reference has no object to
        // ask.
        add();
    } else if (shape->is_class("PlaneShape")) {
        add();
    }
    return warning;
}

void CollisionShape::_bind_methods() {
    ClassDB::bind_method("resource_changed", &CollisionShape::resource_changed);
    ClassDB::bind_method("set_shape", &CollisionShape::set_shape);
    ClassDB::bind_method("get_shape", &CollisionShape::get_shape);
    ClassDB::bind_method("set_disabled", &CollisionShape::set_disabled);
    ClassDB::bind_method("is_disabled", &CollisionShape::is_disabled);
    ClassDB::bind_method("make_convex_from_brothers", &CollisionShape::make_convex_from_brothers);

    const StringName collision_shape = "CollisionShape";
    ClassDB::add_property(collision_shape, PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape"),
                          "set_shape", "get_shape");
    ClassDB::add_property(collision_shape, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");
}
