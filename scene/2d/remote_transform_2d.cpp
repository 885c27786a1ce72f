/*
 * Copies this node's transform onto another Node2D whenever this one moves. force_update_cache
 * resolves the path to an instance ID, and _update_remote looks that ID up again for each push, so
 * a freed target is skipped. Entering the tree resolves the path without pushing; transform
 * notifications and setters called inside the tree push. The ID is not refreshed when another node
 * later takes over the path, so force_update_cache has to be called then.
 */
#include "scene/2d/remote_transform_2d.h"

#include "core/object/class_db.h"

RemoteTransform2D::RemoteTransform2D() {
    // Asks for NOTIFICATION_TRANSFORM_CHANGED; without it the remote would follow only when a
    // setter is called.
    set_notify_transform(true);
}

void RemoteTransform2D::force_update_cache() {
    // Cleared first, so each refusal below leaves 0, which the other methods read as having no
    // target.
    cache = 0;
    Node *node = get_node_or_null(remote_node);
    // A node cannot drive itself or a relative above or below it. Moving an ancestor would move
    // this node too, which would announce a change and push again.
    if (!node || node == this || node->is_a_parent_of(this) || is_a_parent_of(node)) {
        return;
    }
    cache = node->get_instance_id();
}

void RemoteTransform2D::_update_remote() {
    if (cache == 0) {
        return;
    }
    Node2D *remote = Object::cast_to<Node2D>(ObjectDB::get_instance(cache));
    // The cache accepts a node of any class, so the type is checked here: a target that is not a
    // Node2D fails the cast and is skipped like a freed one.
    if (!remote || !remote->is_inside_tree()) {
        return;
    }

    // Global or local transforms, through the remote's own setters (which tell the server).
    const bool global = use_global_coordinates;
    // Both helpers use the same flag, so a transform is written in the space it was read in.
    auto transform_of = [global](const Node2D *p_node) {
        return global ? p_node->get_global_transform() : p_node->get_transform();
    };
    auto place = [global](Node2D *p_node, const Transform2D &p_transform) {
        if (global) {
            p_node->set_global_transform(p_transform);
        } else {
            p_node->set_transform(p_transform);
        }
    };

    // With all three parts wanted the matrix is copied whole, without being taken apart and
    // rebuilt.
    if (update_remote_position && update_remote_rotation && update_remote_scale) {
        place(remote, transform_of(this));
        return;
    }
    const Transform2D remote_transform = transform_of(remote);
    Transform2D our_transform = transform_of(this);
    const Vector2 remote_scale = remote->get_scale(); // before anything changes
    // Starts from this node's transform and puts back the remote's part for each flag that is off.
    // With only position on, this node at (30, 40) turned by 90 degrees, and a remote at (5, 5)
    // unturned with scale 2, the result has origin (30, 40) and rotation 0.
    if (!update_remote_position) {
        our_transform.set_origin(remote_transform.get_origin());
    }
    if (!update_remote_rotation) {
        our_transform.set_rotation(remote_transform.get_rotation());
    }
    place(remote, our_transform);
    // The matrix just placed carries this node's scale, so the remote's saved one has to be
    // restored after the placement, not before. In the example above it goes back to 2.
    if (!update_remote_scale) {
        remote->set_scale(remote_scale);
    } else {
        remote->set_scale(global ? get_global_transform().get_scale() : get_scale());
    }
}

void RemoteTransform2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            force_update_cache();
            break;
        case NOTIFICATION_TRANSFORM_CHANGED:
            if (!is_inside_tree()) {
                break;
            }
            if (cache != 0) {
                _update_remote();
            } else {
                // A change is only announced while the global transform is known: read it, so a
                // remote found later by force_update_cache hears the next move.
                (void)get_global_transform();
            }
            break;
        default:
            break;
    }
}

void RemoteTransform2D::set_remote_node(const NodePath &p_remote_node) {
    remote_node = p_remote_node;
    // Outside the tree the path is only stored; tree entry resolves it.
    if (is_inside_tree()) {
        force_update_cache();
        _update_remote();
    }
}

void RemoteTransform2D::set_use_global_coordinates(bool p_enable) {
    use_global_coordinates = p_enable;
    if (is_inside_tree()) {
        // The path has not changed, so the cached ID still holds and only a push is needed.
        _update_remote();
    }
}

void RemoteTransform2D::set_update_position(bool p_update) {
    update_remote_position = p_update;
    // Switching the flag off pushes as well, but then the remote's own origin is written back to
    // it, so it stays where it is.
    if (is_inside_tree()) {
        _update_remote();
    }
}

void RemoteTransform2D::set_update_rotation(bool p_update) {
    update_remote_rotation = p_update;
    if (is_inside_tree()) {
        _update_remote();
    }
}

void RemoteTransform2D::set_update_scale(bool p_update) {
    update_remote_scale = p_update;
    if (is_inside_tree()) {
        _update_remote();
    }
}

String RemoteTransform2D::get_configuration_warning() const {
    String warning = Node2D::get_configuration_warning();
    // A path that leads nowhere and a target of another class both fail this cast.
    if (!Object::cast_to<Node2D>(get_node_or_null(remote_node)) && !warning.empty()) {
        warning += "\n\n"; // this build has no text of its own for a missing target
    }
    return warning;
}

void RemoteTransform2D::_bind_methods() {
    ClassDB::bind_method("set_remote_node", &RemoteTransform2D::set_remote_node);
    ClassDB::bind_method("get_remote_node", &RemoteTransform2D::get_remote_node);
    ClassDB::bind_method("force_update_cache", &RemoteTransform2D::force_update_cache);
    ClassDB::bind_method("set_use_global_coordinates", &RemoteTransform2D::set_use_global_coordinates);
    ClassDB::bind_method("get_use_global_coordinates", &RemoteTransform2D::get_use_global_coordinates);
    ClassDB::bind_method("set_update_position", &RemoteTransform2D::set_update_position);
    ClassDB::bind_method("get_update_position", &RemoteTransform2D::get_update_position);
    ClassDB::bind_method("set_update_rotation", &RemoteTransform2D::set_update_rotation);
    ClassDB::bind_method("get_update_rotation", &RemoteTransform2D::get_update_rotation);
    ClassDB::bind_method("set_update_scale", &RemoteTransform2D::set_update_scale);
    ClassDB::bind_method("get_update_scale", &RemoteTransform2D::get_update_scale);

    const StringName remote_class = "RemoteTransform2D";
    // The property is named remote_path while its accessors speak of remote_node.
    ClassDB::add_property(remote_class,
                          PropertyInfo(Variant::NODE_PATH, "remote_path", PropertyHint(37) /* node path of a class */, "Node2D"),
                          "set_remote_node", "get_remote_node");
    ClassDB::add_property(remote_class, PropertyInfo(Variant::BOOL, "use_global_coordinates"),
                          "set_use_global_coordinates", "get_use_global_coordinates");
    ClassDB::add_property_group(remote_class, "Update", "update_");
    ClassDB::add_property(remote_class, PropertyInfo(Variant::BOOL, "update_position"), "set_update_position",
                          "get_update_position");
    ClassDB::add_property(remote_class, PropertyInfo(Variant::BOOL, "update_rotation"), "set_update_rotation",
                          "get_update_rotation");
    ClassDB::add_property(remote_class, PropertyInfo(Variant::BOOL, "update_scale"), "set_update_scale",
                          "get_update_scale");
}
