#ifndef VEXEL_VISIBILITY_NOTIFIER_H
#define VEXEL_VISIBILITY_NOTIFIER_H

// VisibilityNotifier: a box in the 3D world that learns when cameras start and stop seeing it,
// and WorldNotifierIndex, the per-world index that works that out.
//
// A notifier reports its world-space box to the index of its world when it enters the world,
// moves and leaves; current cameras register with the same index. At most once per scene-tree
// frame, and only when something changed, the index culls its octree of boxes with each camera's
// frustum (and the notifiers' maximum distances) and tells each notifier of every change: enter
// calls of a camera before its exit calls, cameras in address order.
//
// Handlers of the resulting signals may add, remove or free notifiers and cameras of the same
// world: the index walks copies and checks membership again before every call.
//
// Main thread only; the index takes no lock.

#include "core/math/aabb.h"
#include "core/math/loose_octree.h"
#include "core/templates/local_vector.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "scene/3d/cull_instance.h"

class Camera;
class WorldNotifierIndex;

class VisibilityNotifier : public CullInstance {
    VXCLASS(VisibilityNotifier, CullInstance);
    friend class WorldNotifierIndex;

    Ref<World> world; // held while registered with its index
    Set<Camera *> cameras;
    AABB aabb = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));

    // Read by the index pass.
    bool max_distance_active = false;
    float max_distance = 0;
    float max_distance_squared = 0; // 0 while inactive
    Vector3 world_aabb_center;
    uint32_t max_distance_grace_count = 1; // passes a far notifier still counts as seen
    RID ghost; // the rooms system's ghost: only while roaming and in a world
    // Inside the gameplay area, as the rooms system last said. Only while a room conversion is
    // loaded does being on screen also need it.
    bool in_gameplay = false;

    AABB _world_aabb() const;

protected:
    void _notification(int p_what);
    static void _bind_methods();
    virtual void _screen_enter() {}
    virtual void _screen_exit() {}
    // Roaming in a world: a ghost in the scenario's rooms; any other mode: none.
    void _portal_mode_changed() override;

public:
    // Called by the index.
    void _enter_camera(Camera *p_camera);
    void _exit_camera(Camera *p_camera);

    void set_aabb(const AABB &p_aabb);
    AABB get_aabb() const { return aabb; }
    // Above 1e-5 limits the distance at which perspective cameras see the notifier; any other
    // value switches the limit off and reads back as 0.
    void set_max_distance(float p_max_distance);
    float get_max_distance() const { return max_distance; }
    bool is_on_screen() const;

    RID get_ghost() const { return ghost; }

    VisibilityNotifier();
    ~VisibilityNotifier() override;
};

// VisibilityEnabler: a VisibilityNotifier that saves work while its box is off screen. On entering
// the tree it watches the rigid (or character) bodies and animation players and trees of the scene
// it belongs to (sub-scenes instanced in it are left alone), switching them off at once; every
// screen entry switches them on and every exit off again, as its two switches allow. A watched
// node that leaves the tree, and every watched node when the enabler leaves, is switched on again
// if needed and forgotten.
class VisibilityEnabler : public VisibilityNotifier {
    VXCLASS(VisibilityEnabler, VisibilityNotifier);

public:
    enum Enabler : int {
        ENABLER_PAUSE_ANIMATIONS,
        ENABLER_FREEZE_BODIES,
        ENABLER_MAX,
    };

private:
    bool screen_visible = false; // the state last applied by the screen hooks
    Map<Node *, Variant> nodes;  // the watched nodes, by address; each one's "tree_exiting" calls _node_removed
    bool enabler[ENABLER_MAX] = {true, true};

    void _find_nodes(Node *p_start);
    void _change_node_state(Node *p_node, bool p_enabled);
    void _change_all(bool p_enabled);

protected:
    void _screen_enter() override;
    void _screen_exit() override;
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Takes effect at the next screen change or watched-node change.
    void set_enabler(Enabler p_enabler, bool p_enable);
    bool is_enabler_enabled(Enabler p_enabler) const;
    void _node_removed(Node *p_node);

    bool is_watching(Node *p_node) const { return nodes.has(p_node); }
};

VARIANT_ENUM_CAST(VisibilityEnabler::Enabler)

class WorldNotifierIndex {
    struct NotifierRecord {
        AABB aabb;       // the last box given, world space
        uint32_t id = 0; // in the octree
    };
    struct CameraRecord {
        Map<VisibilityNotifier *, uint64_t> notifiers; // seen, with the pass that last found each
    };

    static constexpr int CULL_MAX = 32768;

    LooseOctree<VisibilityNotifier> octree;
    Map<VisibilityNotifier *, NotifierRecord> notifiers;
    Map<Camera *, CameraRecord> cameras;
    LocalVector<VisibilityNotifier *> cull; // CULL_MAX candidates, allocated once
    bool changed = false;
    uint64_t pass = 0;
    uint64_t last_frame = 0;

    bool _sees(Camera *p_camera, VisibilityNotifier *p_notifier) const;
    void _tell_exit(VisibilityNotifier *p_notifier, Camera *p_camera);

public:
    void _notifier_add(VisibilityNotifier *p_notifier, const AABB &p_rect);
    void _notifier_update(VisibilityNotifier *p_notifier, const AABB &p_rect);
    void _notifier_remove(VisibilityNotifier *p_notifier);
    void _add_camera(Camera *p_camera);
    void _update_camera(Camera *p_camera);
    void _remove_camera(Camera *p_camera);
    // The pass; runs at most once per frame number and only after a change.
    void _update(uint64_t p_frame);
    // The current cameras registered with the world, in the index's order.
    Vector<Camera *> get_cameras() const;

    WorldNotifierIndex();
    WorldNotifierIndex(const WorldNotifierIndex &) = delete;
    WorldNotifierIndex &operator=(const WorldNotifierIndex &) = delete;
};

#endif // VEXEL_VISIBILITY_NOTIFIER_H
