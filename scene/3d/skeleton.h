#ifndef VEXEL_SKELETON_H
#define VEXEL_SKELETON_H

// Skeleton: a Spatial holding an ordered list of bones. Each bone has a name, an optional parent
// bone, a rest (relative to the parent), a pose (relative to the rest), a custom pose applied in
// front of the pose and a skeleton-space global pose override blended in after the chain. The
// skeleton computes every bone's global pose (its transform in the skeleton's space), parents
// first.
//
// The computation is deferred: every change marks the skeleton dirty and the first change after an
// update queues one NOTIFICATION_UPDATE_SKELETON on the deferred message queue, so any number of
// changes between two flushes cost one update. The update computes the global poses, moves the
// nodes bound to bones, writes the bone transforms of every registered skin to the visual server
// and emits "skeleton_updated". The two global-pose getters run a pending update at once.
//
// A bone graph loaded from a file or a script may hold a cycle: the process-order rebuild makes
// the bone that closes it a root (with an error), and every walk up the parents is bounded by the
// bone count.
//
// Physical bones (PhysicalBone nodes below the skeleton) tie themselves to bones here; the
// skeleton switches them between simulating and following the animation.
//
// Main thread only, like every node.

#include "core/templates/list.h"
#include "core/templates/local_vector.h"
#include "core/templates/set.h"
#include "core/templates/vector.h"
#include "scene/3d/spatial.h"
#include "scene/resources/skin.h"

class PhysicalBone;
class Skeleton;

// SkinReference: the handle that ties one Skin to one Skeleton while a mesh is skinned by it. Made
// only by Skeleton::register_skin; owns one visual-server skeleton, freed when the last Ref goes.
class SkinReference : public Reference {
    VXCLASS(SkinReference, Reference);
    friend class Skeleton;

    Skeleton *skeleton_node = nullptr; // not owned; cleared by the skeleton when it is freed first
    RID skeleton;                      // owned: the visual-server skeleton
    Ref<Skin> skin;
    // Kept current by the skeleton's pose update.
    uint32_t bind_count = 0;            // binds the server skeleton was last allocated for
    uint64_t skeleton_version = 0;      // 0: the binds are resolved again before use
    Vector<uint32_t> skin_bone_indices; // per bind, the bone whose pose drives it

    void _skin_changed();

protected:
    static void _bind_methods();

public:
    RID get_skeleton() const { return skeleton; }
    Ref<Skin> get_skin() const { return skin; }
    Skeleton *get_skeleton_node() const { return skeleton_node; }

    SkinReference() {}
    ~SkinReference() override;
};

class Skeleton : public Spatial {
    VXCLASS(Skeleton, Spatial);
    friend class SkinReference; // leaves skin_references when released

public:
    enum {
        NOTIFICATION_UPDATE_SKELETON = 50,
    };

private:
    struct Bone {
        String name;
        bool enabled = true; // false: the pose and the custom pose are left out
        int parent = -1;     // -1 for a root; may lie past the end until the next order rebuild
        bool disable_rest = false;
        Transform rest; // relative to the parent
        Transform pose; // relative to the rest
        Transform pose_global;             // result of the last update, skeleton space
        Transform pose_global_no_override; // the same chain without any override
        bool custom_pose_enable = false;   // custom_pose differs from the identity
        Transform custom_pose;             // applied in front of the pose
        float global_pose_override_amount = 0; // blend weight, not clamped
        bool global_pose_override_reset = false; // the amount drops to 0 after the next update
        Transform global_pose_override;          // skeleton space
        PhysicalBone *physical_bone = nullptr;        // not owned; unties itself on leaving the tree
        PhysicalBone *cache_parent_physical_bone = nullptr; // nearest one up the chain; not owned
        List<ObjectID> nodes_bound; // binding order; looked up again at every use
    };

    Vector<Bone> bones;
    LocalVector<int> process_order; // every bone once, a parent before its children
    bool process_order_dirty = true;
    bool dirty = false; // an update is requested (queued, or refused by a full queue)
    uint64_t version = 1; // raised by add_bone and clear_bones; skin references compare it
    Set<SkinReference *> skin_references; // not owned: each reference leaves the set when freed

    void _make_dirty();
    void _update_process_order();

    bool updating = false;     // the update is walking the bones (a bound node's handler may call in)
    uint64_t unbind_count = 0; // raised by every unbinding: the update's copy of a bound list is stale

    // The nearest physical bone up the parent chain of p_bone, at most one step per bone.
    PhysicalBone *_find_parent_physical_bone(int p_bone) const;
    void _rebuild_physical_bones_cache();
    bool _is_bone_or_descendant(int p_ancestor, int p_bone) const;
    template <class F> void _visit_subtree(Node *p_node, const F &p_visit);

protected:
    void _notification(int p_what);
    bool _set(const StringName &p_path, const Variant &p_value);
    bool _get(const StringName &p_path, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;
    static void _bind_methods();

public:
    // Rejects an empty name, one holding ":" or "/", and one that a bone already has.
    void add_bone(const String &p_name);
    // The first bone of that name, -1 when there is none.
    int find_bone(const String &p_name) const;
    String get_bone_name(int p_bone) const;
    // Does not mark dirty: skins resolved by name keep their indices until the next resolution.
    void set_bone_name(int p_bone, const String &p_name);
    int get_bone_count() const { return bones.size(); }

    // Bone indices are checked against the bone count everywhere: a bad one is reported and
    // nothing changes (getters return -1, false, identity or an empty Array).
    int get_bone_parent(int p_bone) const;
    // A parent at or past the bone count is accepted here and made -1 by the next update.
    void set_bone_parent(int p_bone, int p_parent);
    // Makes the bone a root, its rest composed with every ancestor's rest (skeleton space).
    void unparent_bone_and_rest(int p_bone);

    Transform get_bone_rest(int p_bone) const;
    void set_bone_rest(int p_bone, const Transform &p_rest);
    bool is_bone_rest_disabled(int p_bone) const;
    // Does not mark dirty: the change shows at the next update something else triggers.
    void set_bone_disable_rest(int p_bone, bool p_disable);
    bool is_bone_enabled(int p_bone) const;
    void set_bone_enabled(int p_bone, bool p_enabled);

    Transform get_bone_pose(int p_bone) const;
    // Marks dirty only inside the tree; outside it only stores the pose.
    void set_bone_pose(int p_bone, const Transform &p_pose);
    Transform get_bone_custom_pose(int p_bone) const;
    void set_bone_custom_pose(int p_bone, const Transform &p_pose);

    // p_amount is stored as given (no clamp); without p_persistent it acts on one update only.
    void set_bone_global_pose_override(int p_bone, const Transform &p_pose, float p_amount,
                                       bool p_persistent = false);
    void clear_bones_global_pose_override();
    // Run a pending update first, then answer from it.
    Transform get_bone_global_pose(int p_bone) const;
    Transform get_bone_global_pose_no_override(int p_bone) const;

    // Makes every rest relative to its parent's rest again (the inverse of unparenting them all).
    void localize_rests();
    void clear_bones();

    // Nodes whose local transform the update sets to the bone's global pose. Not owned.
    void bind_child_node_to_bone(int p_bone, Node *p_node);
    void unbind_child_node_from_bone(int p_bone, Node *p_node);
    Array get_bound_child_nodes_to_bone(int p_bone) const;

    // The reference already registered for p_skin, or a new one. An empty p_skin makes a new
    // skin that binds every bone by index to the inverse of its skeleton-space rest.
    Ref<SkinReference> register_skin(const Ref<Skin> &p_skin);
    int get_skin_reference_count() const { return skin_references.size(); }

    // -- Physical bones (not for scripts) --
    // Refused, with a report, for a bad index or a bone that already has a physical bone.
    void bind_physical_bone_to_bone(int p_bone, PhysicalBone *p_physical_bone);
    void unbind_physical_bone_from_bone(int p_bone);
    PhysicalBone *get_physical_bone(int p_bone) const; // null for a bad index, without a report
    PhysicalBone *get_physical_bone_parent(int p_bone) const;
    PhysicalBone *_get_physical_bone_parent(int p_bone) const;

    void physical_bones_stop_simulation();
    // Bone names: their physical bones and those of their descendants simulate, the others follow
    // the animation as static bodies. Empty: bone 0 and its descendants.
    void physical_bones_start_simulation(const Array &p_bones = Array());
    void physical_bones_add_collision_exception(RID p_exception);
    void physical_bones_remove_collision_exception(RID p_exception);

    Skeleton() {}
    ~Skeleton() override;
};

// Whether skinned meshes deform on the CPU. Worked out once per process from the project
// settings "rendering/quality/skinning/force_software_skinning" and
// "rendering/quality/skinning/software_skinning_fallback" and the renderer's "skinning_fallback"
// feature; later changes of the settings have no effect.
bool _is_software_skinning_enabled();
// The decision itself, for the three inputs.
bool software_skinning_decision(bool p_force, bool p_fallback_allowed, bool p_renderer_needs_fallback);

#endif // VEXEL_SKELETON_H
