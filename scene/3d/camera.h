#ifndef VEXEL_CAMERA_H
#define VEXEL_CAMERA_H

// Camera: a point of view in the 3D world. Only what the world's notifier index reads of it
// exists so far: its projection and its frustum in world space. Becoming a viewport's current
// camera (and registering with the index then) is not built yet.

#include "core/math/plane.h"
#include "scene/3d/spatial.h"

class Camera : public Spatial {
    VXCLASS(Camera, Spatial);

public:
    enum Projection {
        PROJECTION_PERSPECTIVE,
        PROJECTION_ORTHOGONAL,
        PROJECTION_FRUSTUM,
    };

private:
    Projection mode = PROJECTION_PERSPECTIVE;
    float fov = 70;     // degrees, vertical
    float size = 1;     // orthogonal height
    float z_near = 0.05f; // distances along -Z
    float z_far = 100;

public:
    void set_perspective(float p_fovy_degrees, float p_z_near, float p_z_far);
    void set_orthogonal(float p_size, float p_z_near, float p_z_far);
    Projection get_projection() const { return mode; }
    // World-space planes bounding what the camera sees; empty (reported) outside a world.
    virtual Vector<Plane> get_frustum() const;
};

#endif // VEXEL_CAMERA_H
