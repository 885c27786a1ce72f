#ifndef VEXEL_CYLINDER_SHAPE_H
#define VEXEL_CYLINDER_SHAPE_H

// CylinderShape: a cylinder along y from -height/2 to +height/2, sent to the server as
// {"radius", "height"}.

#include "scene/resources/shape.h"

class CylinderShape : public Shape {
    VXCLASS(CylinderShape, Shape);

    real_t radius = 1.0; // stored and sent unchecked, as is the height
    real_t height = 2.0;

protected:
    static void _bind_methods();

public:
    void set_radius(real_t p_radius);
    real_t get_radius() const { return radius; }
    void set_height(real_t p_height);
    real_t get_height() const { return height; }

    void _update_shape() override;
    // Both rims in one-degree segments and an upright every 90 degrees: 1448 points.
    Vector<Vector3> get_debug_mesh_lines() const override;
    real_t get_enclosing_radius() const override { return Vector2(radius, height * 0.5f).length(); }

    CylinderShape();
};

#endif // VEXEL_CYLINDER_SHAPE_H
