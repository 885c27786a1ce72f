#include "core/math/camera_matrix.h"

void CameraMatrix::set_identity() {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            matrix[i][j] = (i == j) ? 1 : 0;
        }
    }
}

void CameraMatrix::set_zero() {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            matrix[i][j] = 0;
        }
    }
}

void CameraMatrix::set_perspective(real_t p_fovy_degrees, real_t p_aspect, real_t p_z_near, real_t p_z_far,
                                   bool p_flip_fov) {
    if (p_flip_fov) {
        // The given angle is horizontal: turn it into the vertical one (in double precision).
        const real_t inv_aspect = 1.0f / p_aspect;
        const real_t fov_radians = p_fovy_degrees * 0.0174532924f;
        p_fovy_degrees =
            (real_t)(2.0 * ::atan((double)inv_aspect * ::tan((double)fov_radians * 0.5)) * 180.0 / Math_PI);
    }

    const real_t radians = (real_t)((double)p_fovy_degrees * 0.5 * Math_PI / 180.0);
    const real_t delta_z = p_z_far - p_z_near;
    const real_t sine = Math::sin(radians);

    if ((delta_z == 0) || (sine == 0) || (p_aspect == 0)) {
        return;
    }
    const real_t cotangent = Math::cos(radians) / sine;

    set_zero();
    matrix[0][0] = cotangent / p_aspect;
    matrix[1][1] = cotangent;
    matrix[2][2] = -(p_z_far + p_z_near) / delta_z;
    matrix[2][3] = -1;
    matrix[3][2] = (p_z_near * -2) * p_z_far / delta_z;
    matrix[3][3] = 0;
}

void CameraMatrix::set_orthogonal(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_znear,
                                  real_t p_zfar) {
    set_identity();

    matrix[0][0] = 2.0f / (p_right - p_left);
    matrix[3][0] = -((p_right + p_left) / (p_right - p_left));
    matrix[1][1] = 2.0f / (p_top - p_bottom);
    matrix[3][1] = -((p_top + p_bottom) / (p_top - p_bottom));
    matrix[2][2] = -2.0f / (p_zfar - p_znear);
    matrix[3][2] = -((p_zfar + p_znear) / (p_zfar - p_znear));
    matrix[3][3] = 1.0;
}

void CameraMatrix::set_orthogonal(real_t p_size, real_t p_aspect, real_t p_znear, real_t p_zfar, bool p_flip_fov) {
    if (!p_flip_fov) {
        p_size *= p_aspect;
    }
    set_orthogonal(-p_size / 2, +p_size / 2, -p_size / p_aspect / 2, +p_size / p_aspect / 2, p_znear, p_zfar);
}

CameraMatrix::CameraMatrix() {
    set_identity();
}
