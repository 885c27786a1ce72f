#ifndef VEXEL_CAMERA_MATRIX_H
#define VEXEL_CAMERA_MATRIX_H

// CameraMatrix: the 4x4 projection matrix of cameras, OpenGL convention (eye space looks down -z,
// clip space from -w to w). matrix[c][r] is column c, row r. The default is the identity.

#include "core/math/math_funcs.h"

struct CameraMatrix {
    real_t matrix[4][4];

    void set_identity();
    void set_zero();

    // Symmetric perspective of the vertical field of view p_fovy_degrees (horizontal when
    // p_flip_fov). Left unchanged when z_far equals z_near, the aspect is 0 or the half angle's
    // sine is 0.
    void set_perspective(real_t p_fovy_degrees, real_t p_aspect, real_t p_z_near, real_t p_z_far,
                         bool p_flip_fov = false);
    // Orthographic projection of the box between the planes. No argument is tested.
    void set_orthogonal(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_znear, real_t p_zfar);
    // Orthographic projection p_size high (p_size wide when p_flip_fov), centred on the axis.
    void set_orthogonal(real_t p_size, real_t p_aspect, real_t p_znear, real_t p_zfar, bool p_flip_fov = false);

    CameraMatrix();
};

#endif // VEXEL_CAMERA_MATRIX_H
