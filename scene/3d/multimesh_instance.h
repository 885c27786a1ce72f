#ifndef VEXEL_MULTIMESH_INSTANCE_H
#define VEXEL_MULTIMESH_INSTANCE_H

// MultiMeshInstance: the 3D node that shows one MultiMesh; the multimesh's server object is the
// instance's base.

#include "scene/3d/visual_instance.h"
#include "scene/resources/multimesh.h"

class MultiMeshInstance : public GeometryInstance {
    VXCLASS(MultiMeshInstance, GeometryInstance);

    Ref<MultiMesh> multimesh;

protected:
    static void _bind_methods();

public:
    void set_multimesh(const Ref<MultiMesh> &p_multimesh);
    Ref<MultiMesh> get_multimesh() const { return multimesh; }

    // The multimesh's bounds; empty without one.
    AABB get_aabb() const override;
    // A multimesh offers no faces to bakers.
    PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;
};

#endif // VEXEL_MULTIMESH_INSTANCE_H
