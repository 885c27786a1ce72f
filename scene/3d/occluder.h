#ifndef VEXEL_OCCLUDER_H
#define VEXEL_OCCLUDER_H

// Occluder: places an occluder shape in the world, so that the occlusion culler hides what lies
// behind it. The node owns one occluder instance of the visual server for its whole life and keeps
// it linked to the shape's occluder resource, in its world's scenario, active while the node is
// visible in the tree and at the node's global transform.
//
// The node is an owner of the shape it holds: the shape's change notification calls its
// "resource_changed", which has nothing to do (the shape sends its own data to the server).
//
// Main thread only.

#include "scene/3d/spatial.h"
#include "scene/resources/occluder_shape.h"

class Occluder : public Spatial {
    VXCLASS(Occluder, Spatial);

    RID occluder_instance; // owned: created with the node, freed with it
    Ref<OccluderShape> shape;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void resource_changed(Ref<Resource> p_resource);

    // Moves the node from the old shape's owners to the new one's; links the new shape's resource
    // at once while in a world, else on the next world entry. A null shape sends nothing.
    void set_shape(const Ref<OccluderShape> &p_shape);
    Ref<OccluderShape> get_shape() const { return shape; }

    RID get_occluder_instance() const { return occluder_instance; }

    String get_configuration_warning() const override;

    Occluder();
    ~Occluder() override;
};

#endif // VEXEL_OCCLUDER_H
