#ifndef VEXEL_CONVEX_POLYGON_SHAPE_H
#define VEXEL_CONVEX_POLYGON_SHAPE_H

// ConvexPolygonShape: a point cloud whose convex hull is the shape. The resource keeps its points
// and sends them to the server on every set; a new shape sends nothing, so its server shape holds
// no points until the first set_points.

#include "scene/resources/shape.h"

class ConvexPolygonShape : public Shape {
    VXCLASS(ConvexPolygonShape, Shape);

    PoolVector<Vector3> points;

protected:
    static void _bind_methods();

public:
    void set_points(const PoolVector<Vector3> &p_points);
    PoolVector<Vector3> get_points() const { return points; }

    void _update_shape() override;
    // The edges of the points' hull; nothing with three points or fewer, or when no hull is found.
    Vector<Vector3> get_debug_mesh_lines() const override;
    real_t get_enclosing_radius() const override;

    ConvexPolygonShape();
};

#endif // VEXEL_CONVEX_POLYGON_SHAPE_H
