#ifndef VEXEL_SKELETON_2D_H
#define VEXEL_SKELETON_2D_H

// Skeleton2D and Bone2D: the 2D skeletons that deform polygons. A Bone2D belongs to the nearest
// Skeleton2D above it reached through a chain of Bone2D parents. The skeleton numbers its bones in
// tree order and sends the visual server, per bone, the bone's pose relative to its rest, in the
// skeleton's space. Changes are coalesced: the first one after an update queues one deferred
// update by name, and later ones add nothing until it has run.

#include "scene/2d/node_2d.h"

class Skeleton2D;

class Bone2D : public Node2D {
    VXCLASS(Bone2D, Node2D);

    friend class Skeleton2D;

    Bone2D *bone_parent = nullptr; // the parent node when it is a Bone2D; valid inside the tree
    Skeleton2D *skeleton = nullptr; // the skeleton this bone is registered with; valid inside the tree
    Transform2D rest = Transform2D(0, 0, 0, 0, 0, 0); // all zero: never set
    float default_length = 16; // kept for scripts and tools only
    int index_in_skeleton = -1; // set by the skeleton's bone setup

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Stores the rest; a registered bone asks its skeleton for a new bone setup.
    void set_rest(const Transform2D &p_rest);
    Transform2D get_rest() const { return rest; }
    // Makes the rest the node's local transform.
    void apply_rest();
    // The rest composed down the chain of parent bones (the topmost bone's rest on the left).
    Transform2D get_skeleton_rest() const;
    // -1 with a report when the bone has no skeleton; runs a pending bone setup first.
    int get_index_in_skeleton() const;
    void set_default_length(float p_length) { default_length = p_length; }
    float get_default_length() const { return default_length; }

    Skeleton2D *get_skeleton_node() const { return skeleton; }
    Bone2D *get_bone_parent() const { return bone_parent; }

    String get_configuration_warning() const override;

    Bone2D();
};

class Skeleton2D : public Node2D {
    VXCLASS(Skeleton2D, Node2D);

    friend class Bone2D;

    struct SkeletonBone {
        Bone2D *node = nullptr; // not owned; the bone removes its record when it leaves the tree
        int parent_index = -1; // -1 when the node's parent is not a Bone2D; set by the bone setup
        Transform2D accumulated; // the bone's transform in the skeleton's space
        Transform2D inverse_rest; // the inverse of the bone's rest in the skeleton's space

        // Tree order: a record precedes another when that one's node comes later in the tree.
        bool operator<(const SkeletonBone &p_other) const { return p_other.node->is_greater_than(node); }
    };

    Vector<SkeletonBone> bones; // in tree order after each bone setup; new records at the end
    bool setup_pending = true;
    bool transform_pending = true;
    RID skeleton; // the visual server's skeleton, owned for the node's whole life

    void _request_bone_setup();
    void _request_transform_update();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Both run only when their pending flag is set; called deferred by name.
    void _update_bone_setup();
    void _update_transform();

    // 0 with a report outside the tree; runs a pending bone setup first.
    int get_bone_count();
    // The node of record p_idx (no pending setup is run); null with a report outside the tree or out
    // of range.
    Bone2D *get_bone(int p_idx);
    RID get_skeleton() const { return skeleton; }

    Skeleton2D();
    ~Skeleton2D() override;
};

#endif // VEXEL_SKELETON_2D_H
