#ifndef VEXEL_PLANE_SHAPE_H
#define VEXEL_PLANE_SHAPE_H

// PlaneShape: the plane p . normal = d, sent to the server as a Plane; the normal is used as
// stored, not normalised.

#include "core/math/plane.h"
#include "scene/resources/shape.h"

class PlaneShape : public Shape {
    VXCLASS(PlaneShape, Shape);

    Plane plane = Plane(0, 1, 0, 0);

protected:
    static void _bind_methods();

public:
    void set_plane(const Plane &p_plane);
    Plane get_plane() const { return plane; }

    void _update_shape() override;
    // A 20 x 20 square in the plane about its point nearest the origin, and the normal from there
    // (length 3 |normal|): 10 points.
    Vector<Vector3> get_debug_mesh_lines() const override;
    real_t get_enclosing_radius() const override { return 0; }

    PlaneShape();
};

#endif // VEXEL_PLANE_SHAPE_H
