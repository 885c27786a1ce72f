#ifndef VEXEL_MULTIMESH_INSTANCE_H
#define VEXEL_MULTIMESH_INSTANCE_H

// MultiMeshInstance: the 3D node that shows one MultiMesh; the multimesh's server object is the
// instance's base. Inside the tree the multimesh's physics interpolation follows the node's.

#include "scene/3d/visual_instance.h"
#include "scene/resources/multimesh.h"

class MultiMeshInstance : public GeometryInstance {
    VXCLASS(MultiMeshInstance, GeometryInstance);

    Ref<MultiMesh> multimesh;

    // Sends the multimesh's interpolation switch: on while this node is interpolated in a tree
    // that interpolates.
    void _refresh_multimesh_interpolation();

protected:
    static void _bind_methods();
    void _notification(int p_what);
    void on_physics_interpolated_changed() override;

public:
    void set_multimesh(const Ref<MultiMesh> &p_multimesh);
    Ref<MultiMesh> get_multimesh() const { return multimesh; }

    // The multimesh's bounds; empty without one.
    AABB get_aabb() const override;
    // A multimesh offers no faces to bakers.
    PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;
};

#endif // VEXEL_MULTIMESH_INSTANCE_H
