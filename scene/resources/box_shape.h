#ifndef VEXEL_BOX_SHAPE_H
#define VEXEL_BOX_SHAPE_H

// BoxShape: a box from -extents to +extents about the origin, sent to the server as its extents.

#include "scene/resources/shape.h"

class BoxShape : public Shape {
    VXCLASS(BoxShape, Shape);

    Vector3 extents = Vector3(1, 1, 1); // half the size; stored and sent unchecked

protected:
    static void _bind_methods();

public:
    void set_extents(const Vector3 &p_extents);
    Vector3 get_extents() const { return extents; }

    void _update_shape() override;
    // The twelve edges, two points each.
    Vector<Vector3> get_debug_mesh_lines() const override;
    real_t get_enclosing_radius() const override { return extents.length(); }

    BoxShape();
};

#endif // VEXEL_BOX_SHAPE_H
