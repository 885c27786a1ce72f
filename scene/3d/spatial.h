#ifndef VEXEL_SPATIAL_H
#define VEXEL_SPATIAL_H

// Spatial: the base of every node with a place in 3D space. It keeps its transform relative to
// its parent Spatial (with a decomposed rotation and scale that scripts edit apart), a lazily
// computed global transform, a visibility flag inherited down the Spatial hierarchy, and
// membership of the 3D world of its nearest Viewport.
//
// Local edits mark the subtree's global transforms stale and queue NOTIFICATION_TRANSFORM_CHANGED
// for the nodes that asked for it on the scene tree's list, which the tree flushes at fixed points
// of each frame: several edits before a flush give one notification. Top-level nodes ignore their
// parent's transform and stop the walk.
//
// Euler angles are radians in YXZ order (the basis is Ry * Rx * Rz). Main thread only.

#include "core/math/transform.h"
#include "core/templates/list.h"
#include "core/templates/self_list.h"
#include "scene/main/node.h"
#include "scene/resources/world.h"

class Viewport;

// Stands for an editor gizmo; this build has none, so it is only a name.
class SpatialGizmo : public Reference {
    VXCLASS(SpatialGizmo, Reference);
};

class Spatial : public Node {
    VXCLASS(Spatial, Node);

public:
    enum {
        NOTIFICATION_TRANSFORM_CHANGED = 2000,
        NOTIFICATION_ENTER_WORLD = 41,
        NOTIFICATION_EXIT_WORLD = 42,
        NOTIFICATION_VISIBILITY_CHANGED = 43,
        NOTIFICATION_LOCAL_TRANSFORM_CHANGED = 44, // sent at once, to the node itself; not for scripts
        NOTIFICATION_ENTER_GAMEPLAY = 45,
        NOTIFICATION_EXIT_GAMEPLAY = 46,
    };

private:
    enum DirtyBits {
        DIRTY_NONE = 0,
        DIRTY_VECTORS = 1, // rotation and scale are stale: derive them from the local basis
        DIRTY_LOCAL = 2,   // the local basis is stale: rebuild it from rotation and scale
        DIRTY_GLOBAL = 4,  // the cached global transform is stale
    };

    // The global transform at the last two physics ticks, kept on the tree side for
    // get_global_transform_interpolated while someone keeps asking for it.
    struct ClientPhysicsInterpolationData {
        Transform global_xform_curr;
        Transform global_xform_prev;
        uint64_t current_physics_tick = 0; // the physics frame of the last tick change
        uint64_t timeout_physics_tick = 0; // from this frame on the tree drops the node from its list
    };

    struct Data {
        ClientPhysicsInterpolationData *client_physics_interpolation_data = nullptr; // owned; made on demand
        Transform global_transform;
        Transform local_transform; // its origin is always current
        Vector3 rotation;
        Vector3 scale = Vector3(1, 1, 1);
        uint32_t dirty = DIRTY_NONE; // never DIRTY_VECTORS and DIRTY_LOCAL together

        Viewport *viewport = nullptr; // nearest Viewport ancestor while inside a world
        bool toplevel_active = false; // top-level in force (only inside the tree)
        bool toplevel = false;        // top-level requested
        bool inside_world = false;
        bool ignore_notification = false;
        bool notify_local_transform = false;
        bool notify_transform = false;
        bool visible = true;
        bool disable_scale = false;

        Spatial *parent = nullptr; // the parent while it is a Spatial and we are in the tree
        List<Spatial *> children;  // Spatial children in the tree, in order of entry
        List<Spatial *>::Element *parent_entry = nullptr; // our element in parent->children
    } data;

    SelfList<Node> xform_change; // on the scene tree's transform-change list while linked
    SelfList<Node> client_physics_interpolation_entry; // on the tree's client-interpolation list while linked

    // Releases the interpolation data, unlinks the entry and clears the client-side flag.
    void _disable_client_physics_interpolation();

    void _update_local_transform() const;
    void _update_rotation_and_scale() const;
    void _propagate_transform_changed(Spatial *p_origin);
    void _propagate_visibility_changed();
    void _notify_dirty();
    void _local_transform_changed(); // the tail of every local change

    Data &_mut() const { return const_cast<Data &>(data); } // caches refreshed by const reads

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Physics ticks without a request after which the tree stops keeping a node's data current.
    static constexpr uint64_t CLIENT_PHYSICS_INTERPOLATION_TIMEOUT = 256;

    // The global transform blended between the last two physics ticks by the engine's
    // interpolation fraction, when the tree interpolates physics and this node is interpolated and
    // the call is not made during a physics step; otherwise the plain global transform. The first
    // request starts keeping the node's last two tick transforms.
    Transform get_global_transform_interpolated();
    // As above with a fraction of the caller's choosing, whatever the switches. Outside the tree:
    // reported, the identity.
    Transform _get_global_transform_interpolated(real_t p_interpolation_fraction);
    // Called by the tree once per physics tick (and by the request): keeps the last two tick
    // transforms; false once the node has not been asked for CLIENT_PHYSICS_INTERPOLATION_TIMEOUT
    // ticks, and, reported, without data.
    bool update_client_physics_interpolation_data();

    void set_transform(const Transform &p_transform);
    Transform get_transform() const;
    // Outside the tree: reported, the identity.
    void set_global_transform(const Transform &p_transform);
    Transform get_global_transform() const;

    void set_translation(const Vector3 &p_translation);
    Vector3 get_translation() const { return data.local_transform.origin; }
    void set_rotation(const Vector3 &p_euler_rad);
    Vector3 get_rotation() const;
    void set_rotation_degrees(const Vector3 &p_euler_deg);
    Vector3 get_rotation_degrees() const;
    void set_scale(const Vector3 &p_scale);
    Vector3 get_scale() const;

    void set_global_translation(const Vector3 &p_translation);
    Vector3 get_global_translation() const { return get_global_transform().origin; }
    void set_global_rotation(const Vector3 &p_euler_rad);
    Vector3 get_global_rotation() const { return get_global_transform().basis.get_euler(); }

    void set_as_toplevel(bool p_enabled);
    bool is_set_as_toplevel() const { return data.toplevel; }
    Spatial *get_parent_spatial() const { return data.parent; }
    bool is_inside_world() const { return data.inside_world; }
    // The world of the viewport this node is in; null (reported) outside a world.
    Ref<World> get_world() const;
    void force_update_transform();

    void set_notify_transform(bool p_enable) { data.notify_transform = p_enable; }
    bool is_transform_notification_enabled() const { return data.notify_transform; }
    void set_notify_local_transform(bool p_enable) { data.notify_local_transform = p_enable; }
    bool is_local_transform_notification_enabled() const { return data.notify_local_transform; }
    void set_ignore_transform_notification(bool p_ignore) { data.ignore_notification = p_ignore; }
    void set_disable_scale(bool p_enabled) { data.disable_scale = p_enabled; }
    bool is_scale_disabled() const { return data.disable_scale; }

    void set_visible(bool p_visible);
    bool is_visible() const { return data.visible; }
    bool is_visible_in_tree() const;
    void show() { set_visible(true); }
    void hide() { set_visible(false); }

    void rotate(const Vector3 &p_axis, float p_angle);
    void rotate_x(float p_angle) { rotate(Vector3(1, 0, 0), p_angle); }
    void rotate_y(float p_angle) { rotate(Vector3(0, 1, 0), p_angle); }
    void rotate_z(float p_angle) { rotate(Vector3(0, 0, 1), p_angle); }
    void rotate_object_local(const Vector3 &p_axis, float p_angle);
    void scale_object_local(const Vector3 &p_scale);
    void translate(const Vector3 &p_offset);
    void translate_object_local(const Vector3 &p_offset) { translate(p_offset); }
    void global_rotate(const Vector3 &p_axis, float p_angle);
    void global_scale(const Vector3 &p_scale);
    void global_translate(const Vector3 &p_offset);
    void orthonormalize();
    void set_identity() { set_transform(Transform()); }
    void look_at(const Vector3 &p_target, const Vector3 &p_up);
    void look_at_from_position(const Vector3 &p_position, const Vector3 &p_target, const Vector3 &p_up);
    Vector3 to_local(Vector3 p_global) const { return get_global_transform().affine_inverse().xform(p_global); }
    Vector3 to_global(Vector3 p_local) const { return get_global_transform().xform(p_local); }

    void set_gizmo(const Ref<SpatialGizmo> &) {}
    Ref<SpatialGizmo> get_gizmo() const { return Ref<SpatialGizmo>(); }
    void update_gizmo() {}

    Spatial();
    ~Spatial() override;
};

#endif // VEXEL_SPATIAL_H
