#ifndef VEXEL_SKELETON_H
#define VEXEL_SKELETON_H

// Skeleton: a Spatial holding named bones, each with a pose (a Transform) that animations set.
// This build keeps only what players and trees need: adding bones, finding them by name, their
// rests and setting poses.
//
// Main thread only, like every node.

#include "core/templates/vector.h"
#include "scene/3d/spatial.h"

class Skeleton : public Spatial {
    VXCLASS(Skeleton, Spatial);

    struct Bone {
        String name;
        Transform rest;
        Transform pose;
    };

    Vector<Bone> bones;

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

    Skeleton() {}
};

#endif // VEXEL_SKELETON_H
