#ifndef VEXEL_REMOTE_TRANSFORM_H
#define VEXEL_REMOTE_TRANSFORM_H

// RemoteTransform: pushes its own transform onto another Spatial (the remote) named by a path, so
// the remote follows it without being its child. The copy is global or local and may leave out the
// position, the rotation or the scale. The node reacts to its own transform changes (the tree's
// transform flush); the update-flag setters and set_remote_node apply at once. Nothing is pushed
// back: changes made to the remote directly hold until the next push.
//
// The remote is resolved into an instance id on entering the tree, by set_remote_node and by
// force_update_cache only, and looked up again on every use: a freed remote is skipped silently.

#include "scene/3d/spatial.h"

class RemoteTransform : public Spatial {
    VXCLASS(RemoteTransform, Spatial);

    NodePath remote_node;
    ObjectID cache = 0; // 0: no remote (unresolved path, this node, an ancestor or a descendant)

    bool use_global_coordinates = true;
    bool update_remote_position = true;
    bool update_remote_rotation = true;
    bool update_remote_scale = true;

    void _update_remote();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_remote_node(const NodePath &p_remote_node);
    NodePath get_remote_node() const { return remote_node; }

    // Stores only: the remote moves at the next transform change or flag setter.
    void set_use_global_coordinates(bool p_enable) { use_global_coordinates = p_enable; }
    bool get_use_global_coordinates() const { return use_global_coordinates; }
    void set_update_position(bool p_update);
    bool get_update_position() const { return update_remote_position; }
    void set_update_rotation(bool p_update);
    bool get_update_rotation() const { return update_remote_rotation; }
    void set_update_scale(bool p_update);
    bool get_update_scale() const { return update_remote_scale; }

    // Resolves the remote path again; does not push.
    void force_update_cache();

    String get_configuration_warning() const override;

    RemoteTransform();
};

#endif // VEXEL_REMOTE_TRANSFORM_H
