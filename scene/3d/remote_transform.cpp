/*
 * Copies one node's transform to another node that is looked up by path. force_update_cache turns
 * the path into an instance id, and _update_remote, the step that does the copying, works from
 * that id alone. Inside the tree a transform change, a new path or a changed update flag leads to
 * _update_remote, while entering the tree only resolves the path. The id has to be refreshed
 * whenever the path would lead to a different node.
 */
#include "scene/3d/remote_transform.h"

#include "core/object/class_db.h"

RemoteTransform::RemoteTransform() {
    // Asks for NOTIFICATION_TRANSFORM_CHANGED, the event on which _notification pushes; without it
    // the remote would move only when a setter runs.
    set_notify_transform(true);
}

void RemoteTransform::force_update_cache() {
    // Cleared before the lookup, so that the early return below leaves no remote instead of the
    // previous one.
    cache = 0;
    Node *node = get_node_or_null(remote_node);
    // An ancestor is refused because moving it would move this node too, change its global
    // transform and start another push. A descendant already moves along with this node.
    if (!node || node == this || node->is_a_parent_of(this) || is_a_parent_of(node)) {
        return;
    }
    cache = node->get_instance_id();
}

void RemoteTransform::_update_remote() {
    if (cache == 0) {
        return;
    }
    // force_update_cache stores the id of whatever kind of node the path names, so a target that
    // is not a Spatial is dropped here by the cast.
    Spatial *remote = Object::cast_to<Spatial>(ObjectDB::get_instance(cache));
    if (!remote || !remote->is_inside_tree()) {
        return;
    }

    const bool global = use_global_coordinates;
    const Transform own = global ? get_global_transform() : get_transform();
    // With all three parts wanted the whole transform is assigned at once, which also keeps shear
    // that separate angles and axis lengths cannot carry.
    if (update_remote_position && update_remote_rotation && update_remote_scale) {
        if (global) {
            remote->set_global_transform(own);
        } else {
            remote->set_transform(own);
        }
        return;
    }

    // Rotation and scale are written as the remote's local ones, even when taken from the global
    // transform; then the origin, in the chosen space.
    if (update_remote_rotation) {
        remote->set_rotation(own.basis.get_rotation_euler());
    }
    if (update_remote_scale) {
        remote->set_scale(own.basis.get_axis_lengths());
    }
    if (update_remote_position) {
        // Read after the rotation and scale writes above, so that the basis they produced survives
        // and only the origin is replaced.
        Transform moved = global ? remote->get_global_transform() : remote->get_transform();
        moved.origin = own.origin;
        if (global) {
            remote->set_global_transform(moved);
        } else {
            remote->set_transform(moved);
        }
    }
}

void RemoteTransform::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            force_update_cache();
            break;
        case NOTIFICATION_TRANSFORM_CHANGED:
            if (is_inside_tree() && cache != 0) {
                _update_remote();
            }
            break;
        default:
            break;
    }
}

void RemoteTransform::set_remote_node(const NodePath &p_remote_node) {
    remote_node = p_remote_node;
    // Outside the tree the path is just stored; NOTIFICATION_ENTER_TREE resolves it later.
    if (is_inside_tree()) {
        force_update_cache();
        _update_remote();
    }
}

void RemoteTransform::set_update_position(bool p_update) {
    update_remote_position = p_update;
    if (is_inside_tree()) {
        _update_remote();
    }
}

void RemoteTransform::set_update_rotation(bool p_update) {
    update_remote_rotation = p_update;
    if (is_inside_tree()) {
        _update_remote();
    }
}

void RemoteTransform::set_update_scale(bool p_update) {
    update_remote_scale = p_update;
    if (is_inside_tree()) {
        _update_remote();
    }
}

String RemoteTransform::get_configuration_warning() const {
    String warning = Spatial::get_configuration_warning();
    if (!Object::cast_to<Spatial>(get_node_or_null(remote_node)) && !warning.empty()) {
        warning += "\n\n"; // this build has no text of its own for a missing remote
    }
    return warning;
}

void RemoteTransform::_bind_methods() {
    ClassDB::bind_method("set_remote_node", &RemoteTransform::set_remote_node);
    ClassDB::bind_method("get_remote_node", &RemoteTransform::get_remote_node);
    ClassDB::bind_method("force_update_cache", &RemoteTransform::force_update_cache);
    ClassDB::bind_method("set_use_global_coordinates", &RemoteTransform::set_use_global_coordinates);
    ClassDB::bind_method("get_use_global_coordinates", &RemoteTransform::get_use_global_coordinates);
    ClassDB::bind_method("set_update_position", &RemoteTransform::set_update_position);
    ClassDB::bind_method("get_update_position", &RemoteTransform::get_update_position);
    ClassDB::bind_method("set_update_rotation", &RemoteTransform::set_update_rotation);
    ClassDB::bind_method("get_update_rotation", &RemoteTransform::get_update_rotation);
    ClassDB::bind_method("set_update_scale", &RemoteTransform::set_update_scale);
    ClassDB::bind_method("get_update_scale", &RemoteTransform::get_update_scale);

    const StringName remote_class = "RemoteTransform";
    // The property is called remote_path although its accessors say remote_node; the accessor
    // strings must match the names bound above.
    ClassDB::add_property(remote_class,
                          PropertyInfo(Variant::NODE_PATH, "remote_path", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Spatial"),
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
