#ifndef VEXEL_BONE_ATTACHMENT_H
#define VEXEL_BONE_ATTACHMENT_H

// BoneAttachment: placed as a direct child of a Skeleton, it follows one bone, named by
// bone_name. It binds itself to the bone on entering the tree (taking the bone's global pose as
// its transform at once) and unbinds on leaving; the skeleton's update then keeps its transform
// equal to the bone's global pose, in the skeleton's space. It does no per-frame work of its own.

#include "scene/3d/spatial.h"

class BoneAttachment : public Spatial {
    VXCLASS(BoneAttachment, Spatial);

    bool bound = false; // registered with a bone of the parent skeleton
    String bone_name;

    void _check_bind();
    // Looks the bone up again by the current name: a renamed or removed bone is left alone.
    void _check_unbind();

protected:
    void _validate_property(PropertyInfo &r_property) const override;
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Inside the tree the registration moves to the bone of the new name (if there is one).
    void set_bone_name(const String &p_name);
    String get_bone_name() const { return bone_name; }

    BoneAttachment() {}
};

#endif // VEXEL_BONE_ATTACHMENT_H
