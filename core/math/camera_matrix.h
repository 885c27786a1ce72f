#ifndef VEXEL_CAMERA_MATRIX_H
#define VEXEL_CAMERA_MATRIX_H

// CameraMatrix: the 4x4 projection matrix of cameras, OpenGL convention (eye space looks down -z,
// clip space from -w to w, depth -1 at the near plane and +1 at the far plane after division).
// matrix[c][r] is column c, row r; the sixteen reals are contiguous in that order, so
// &matrix[0][0] is the column-major array handed to native libraries. The default is the identity.
//
// The planes of the view volume come from the bottom row (the one producing clip w) plus or minus
// another row. Their order, wherever a list of six is returned or taken, is PLANE_NEAR to
// PLANE_BOTTOM below.

#include "core/math/math_funcs.h"
#include "core/math/plane.h"
#include "core/math/transform.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/templates/vector.h"

struct CameraMatrix {
    enum Planes { PLANE_NEAR, PLANE_FAR, PLANE_LEFT, PLANE_TOP, PLANE_RIGHT, PLANE_BOTTOM };

    real_t matrix[4][4];

    void set_identity();
    void set_zero();

    // Symmetric perspective of the vertical field of view p_fovy_degrees (horizontal when
    // p_flip_fov). Left unchanged when z_far equals z_near, the aspect is 0 or the half angle's
    // sine is 0 (a field of view of 0 or 360 degrees).
    void set_perspective(real_t p_fovy_degrees, real_t p_aspect, real_t p_z_near, real_t p_z_far,
                         bool p_flip_fov = false);
    // Orthographic projection of the box between the planes. Left unchanged when the box is flat
    // (right == left, top == bottom or far == near): that would divide by zero.
    void set_orthogonal(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_znear, real_t p_zfar);
    // Orthographic projection p_size high (p_size wide when p_flip_fov), centred on the axis. Left
    // unchanged for an aspect of 0 and for a flat box as above.
    void set_orthogonal(real_t p_size, real_t p_aspect, real_t p_znear, real_t p_zfar, bool p_flip_fov = false);
    // General (possibly off-centre) perspective frustum; p_near and p_far are positive distances
    // along -z. Reports and leaves the matrix unchanged unless right > left, top > bottom and
    // far > near.
    void set_frustum(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near, real_t p_far);

    // Distance to the far clipping plane (f for set_frustum); 0 when the far plane is degenerate.
    real_t get_far_distance() const;
    real_t get_z_far() const { return get_far_distance(); }
    // Distance to the near clipping plane (n for set_frustum); 0 when the near plane is degenerate.
    real_t get_near_distance() const;
    real_t get_z_near() const { return get_near_distance(); }
    // Half width and half height of the view rectangle at the near plane; (0, 0) when the near,
    // right and top planes do not meet in one point.
    Vector2 get_near_half_extents() const;
    Vector2 get_viewport_half_extents() const { return get_near_half_extents(); }
    // Width over height of the near rectangle; 0 when its height is 0, so that feeding it back to
    // set_perspective or set_orthogonal is refused rather than dividing by zero.
    real_t get_aspect() const;
    // Horizontal field of view in degrees: twice the right half angle for a symmetric frustum,
    // the sum of both half angles otherwise. 0 for the identity; NaN only for non-finite entries.
    real_t get_fov() const;

    // The six view-volume planes (order of Planes), normals pointing out of the volume, normalised
    // and carried into the space of p_transform.
    Vector<Plane> get_frustum_planes(const Transform &p_transform) const;
    Vector<Plane> get_projection_planes(const Transform &p_transform) const { return get_frustum_planes(p_transform); }
    // The eight corners, mapped by p_transform: the far ones first, then the near ones, each group
    // left-top, left-bottom, right-top, right-bottom. Reports and returns false when three planes
    // do not meet in one point; the corners written before that stay written, the rest untouched.
    bool get_endpoints(const Transform &p_transform, Vector3 *p_8points) const;

    // The matrix times the homogeneous vector (x, y, z, w) held in the plane's normal and d.
    Plane xform4(const Plane &p_vec4) const;

    // The matrix product: (A * B) applied to v is A applied to (B applied to v).
    CameraMatrix operator*(const CameraMatrix &p_matrix) const;

    CameraMatrix();
    // p_transform as a 4x4 affine matrix: the basis in the upper 3x3, the origin in column 3.
    explicit CameraMatrix(const Transform &p_transform);
};

#endif // VEXEL_CAMERA_MATRIX_H
