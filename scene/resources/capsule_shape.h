#ifndef VEXEL_CAPSULE_SHAPE_H
#define VEXEL_CAPSULE_SHAPE_H

// CapsuleShape: a cylinder along z capped by two half spheres whose centres lie at z = +height/2
// and -height/2, sent to the server as {"radius", "height"}.

#include "scene/resources/shape.h"

class CapsuleShape : public Shape {
    VXCLASS(CapsuleShape, Shape);

    real_t radius = 1.0; // stored and sent unchecked, as is the height
    real_t height = 1.0;

protected:
    static void _bind_methods();

public:
    void set_radius(real_t p_radius);
    real_t get_radius() const { return radius; }
    void set_height(real_t p_height);
    real_t get_height() const { return height; }

    void _update_shape() override;
    // A ring about each cap centre, the outlines in the YZ and XZ planes and four side lines, in
    // 1-degree steps: 2888 points.
    Vector<Vector3> get_debug_mesh_lines() const override;
    real_t get_enclosing_radius() const override { return radius + height * 0.5f; }

    CapsuleShape();
};

#endif // VEXEL_CAPSULE_SHAPE_H
