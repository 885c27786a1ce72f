#ifndef VEXEL_SKELETON_H
#define VEXEL_SKELETON_H

// Skeleton: a Spatial holding named bones, each with a pose (a Transform) that animations set.
// This build keeps only what players and trees need: adding bones, finding them by name, their
// rests and setting poses, and the skin references handed out by register_skin. Bones have no
// parents yet and there is no pose update, so nothing writes the references' bone transforms.
//
// Main thread only, like every node.

#include "core/templates/set.h"
#include "core/templates/vector.h"
#include "scene/3d/spatial.h"
#include "scene/resources/skin.h"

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
    uint32_t bind_count = 0;          // binds the server skeleton was last allocated for
    uint64_t skeleton_version = 0;    // 0: the binds are resolved again before use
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

    struct Bone {
        String name;
        Transform rest;
        Transform pose;
    };

    Vector<Bone> bones;
    Set<SkinReference *> skin_references; // not owned: each reference leaves the set when freed

protected:
    static void _bind_methods();

public:
    void add_bone(const String &p_name);
    // -1 when there is no bone of that name (an empty name gives -1).
    int find_bone(const String &p_name) const;
    int get_bone_count() const { return bones.size(); }
    String get_bone_name(int p_bone) const;
    // Indices are checked against the bone count (reported, nothing changes).
    void set_bone_rest(int p_bone, const Transform &p_rest);
    Transform get_bone_rest(int p_bone) const;
    void set_bone_pose(int p_bone, const Transform &p_pose);
    Transform get_bone_pose(int p_bone) const;

    // The reference already registered for p_skin, or a new one. An empty p_skin makes a new
    // skin that binds every bone by index to the inverse of its rest.
    Ref<SkinReference> register_skin(const Ref<Skin> &p_skin);
    int get_skin_reference_count() const { return skin_references.size(); }

    Skeleton() {}
    ~Skeleton() override;
};

#endif // VEXEL_SKELETON_H
