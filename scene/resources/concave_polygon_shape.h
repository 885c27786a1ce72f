#ifndef VEXEL_CONCAVE_POLYGON_SHAPE_H
#define VEXEL_CONCAVE_POLYGON_SHAPE_H

// ConcavePolygonShape: a triangle soup (three corners per triangle) for static collision. The
// triangles live only in the server shape: set_faces sends them, get_faces asks the server. A new
// shape sends nothing, so its server shape starts empty.

#include "scene/resources/shape.h"

class ConcavePolygonShape : public Shape {
    VXCLASS(ConcavePolygonShape, Shape);

protected:
    static void _bind_methods();

public:
    void set_faces(const PoolVector<Vector3> &p_faces);
    PoolVector<Vector3> get_faces() const;

    // Every distinct triangle edge once; nothing (with a report) for a list that is not in threes.
    Vector<Vector3> get_debug_mesh_lines() const override;
    real_t get_enclosing_radius() const override;

    ConcavePolygonShape();
};

#endif // VEXEL_CONCAVE_POLYGON_SHAPE_H
