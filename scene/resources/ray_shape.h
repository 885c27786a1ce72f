#ifndef VEXEL_RAY_SHAPE_H
#define VEXEL_RAY_SHAPE_H

// RayShape: a ray from the origin along +z, sent to the server as {"length", "slips_on_slope"}.

#include "scene/resources/shape.h"

class RayShape : public Shape {
    VXCLASS(RayShape, Shape);

    real_t length = 1.0;
    bool slips_on_slope = false;

protected:
    static void _bind_methods();

public:
    void set_length(real_t p_length);
    real_t get_length() const { return length; }
    void set_slips_on_slope(bool p_active);
    bool get_slips_on_slope() const { return slips_on_slope; }

    void _update_shape() override;
    Vector<Vector3> get_debug_mesh_lines() const override;
    real_t get_enclosing_radius() const override { return length; }

    RayShape();
};

#endif // VEXEL_RAY_SHAPE_H
