#ifndef VEXEL_SPHERE_SHAPE_H
#define VEXEL_SPHERE_SHAPE_H

// SphereShape: a sphere about the origin, sent to the server as its radius (a real).

#include "scene/resources/shape.h"

class SphereShape : public Shape {
    VXCLASS(SphereShape, Shape);

    real_t radius = 1.0; // stored and sent unchecked

protected:
    static void _bind_methods();

public:
    void set_radius(real_t p_radius);
    real_t get_radius() const { return radius; }

    void _update_shape() override;
    // The three great circles through the axes, in 361 one-degree steps (the last repeats the
    // first): 2166 points.
    Vector<Vector3> get_debug_mesh_lines() const override;
    real_t get_enclosing_radius() const override { return radius; }

    SphereShape();
};

#endif // VEXEL_SPHERE_SHAPE_H
