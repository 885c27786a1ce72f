#include "scene/3d/camera.h"

#include "core/math/camera_matrix.h"
#include "scene/main/viewport.h"

void Camera::set_perspective(float p_fovy_degrees, float p_z_near, float p_z_far) {
    fov = p_fovy_degrees;
    z_near = p_z_near;
    z_far = p_z_far;
    mode = PROJECTION_PERSPECTIVE;
}

void Camera::set_orthogonal(float p_size, float p_z_near, float p_z_far) {
    size = p_size;
    z_near = p_z_near;
    z_far = p_z_far;
    mode = PROJECTION_ORTHOGONAL;
}

Vector<Plane> Camera::get_frustum() const {
    ERR_FAIL_COND_V(!is_inside_world(), Vector<Plane>());
    const Size2 viewport_size = get_viewport()->get_size();
    // A viewport without a size yet shows a square.
    const float aspect = (viewport_size.x > 0 && viewport_size.y > 0) ? viewport_size.x / viewport_size.y : 1.0f;
    CameraMatrix cm;
    if (mode == PROJECTION_ORTHOGONAL) {
        cm.set_orthogonal(size, aspect, z_near, z_far);
    } else {
        cm.set_perspective(fov, aspect, z_near, z_far);
    }
    return cm.get_projection_planes(get_global_transform());
}
