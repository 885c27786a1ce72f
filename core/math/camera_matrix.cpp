/*
 * Builds 4x4 projection matrices and reads their geometry back out of the sixteen numbers. The
 * projection setters test their arguments before the first write, so a refused call keeps the
 * previous projection. Nothing but the matrix is stored: distances, extents, aspect and field of
 * view are recomputed from planes made of the bottom row plus or minus another row. Corners come
 * from intersecting those planes three at a time, so the plane order has to match the Planes enum.
 */
#include "core/math/camera_matrix.h"

#include "core/error/error_macros.h"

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
    // Refused before the flip below would divide by it; the matrix stays as it was.
    if (p_aspect == 0) {
        return;
    }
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

    // Both values are divisors below, so this test has to come before set_zero() for a refused
    // call to leave the matrix alone.
    if ((delta_z == 0) || (sine == 0)) {
        return;
    }
    const real_t cotangent = Math::cos(radians) / sine;

    set_zero();
    matrix[0][0] = cotangent / p_aspect;
    matrix[1][1] = cotangent;
    // With near 1 and far 3 this is -2 and matrix[3][2] is -3. A point at z = -1 gets clip z 2 - 3
    // = -1 and w 1, hence depth -1; one at z = -3 gets 6 - 3 = 3 and w 3, hence depth 1.
    matrix[2][2] = -(p_z_far + p_z_near) / delta_z;
    // Makes clip w equal to -z, the distance in front of the eye that the later division uses.
    matrix[2][3] = -1;
    matrix[3][2] = (p_z_near * -2) * p_z_far / delta_z;
    matrix[3][3] = 0;
}

void CameraMatrix::set_orthogonal(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_znear,
                                  real_t p_zfar) {
    // A flat box would put infinities (or NaN, for a box at the origin) into the matrix; callers
    // that derive the box from a degenerate view keep their previous projection instead.
    if (p_right == p_left || p_top == p_bottom || p_zfar == p_znear) {
        return;
    }
    // The identity supplies the zeros off the diagonal and the bottom row 0, 0, 0, 1, which keeps
    // w at 1 so that size does not shrink with distance.
    set_identity();

    // Scale and offset together send left to -1 and right to 1: for 0 and 4 they are 0.5 and -1,
    // so x = 4 gives 2 - 1 = 1.
    matrix[0][0] = 2.0f / (p_right - p_left);
    matrix[3][0] = -((p_right + p_left) / (p_right - p_left));
    matrix[1][1] = 2.0f / (p_top - p_bottom);
    matrix[3][1] = -((p_top + p_bottom) / (p_top - p_bottom));
    matrix[2][2] = -2.0f / (p_zfar - p_znear);
    matrix[3][2] = -((p_zfar + p_znear) / (p_zfar - p_znear));
    matrix[3][3] = 1.0;
}

void CameraMatrix::set_orthogonal(real_t p_size, real_t p_aspect, real_t p_znear, real_t p_zfar, bool p_flip_fov) {
    // The height is size / aspect: refused like set_perspective's zero aspect.
    if (p_aspect == 0) {
        return;
    }
    // From here p_size is the width. Size 10 with aspect 2 gives a box 20 by 10, or 10 by 5 when
    // flipped.
    if (!p_flip_fov) {
        p_size *= p_aspect;
    }
    set_orthogonal(-p_size / 2, +p_size / 2, -p_size / p_aspect / 2, +p_size / p_aspect / 2, p_znear, p_zfar);
}

void CameraMatrix::set_frustum(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near,
                               real_t p_far) {
    ERR_FAIL_COND(p_right <= p_left);
    ERR_FAIL_COND(p_top <= p_bottom);
    ERR_FAIL_COND(p_far <= p_near);

    // Index 4 * column + row. All sixteen entries are assigned below, so no earlier content
    // survives.
    real_t *m = &matrix[0][0];
    const real_t x = 2 * p_near / (p_right - p_left);
    const real_t y = 2 * p_near / (p_top - p_bottom);

    // a and b shift an off-centre window and are 0 for a centred one. Left -1, right 3 and near 1
    // give x = 0.5 and a = 0.5; the point x = 3, z = -1 then has clip x 1.5 - 0.5 = 1 and w 1,
    // exactly the right edge.
    const real_t a = (p_right + p_left) / (p_right - p_left);
    const real_t b = (p_top + p_bottom) / (p_top - p_bottom);
    const real_t c = -(p_far + p_near) / (p_far - p_near);
    const real_t d = -2 * p_far * p_near / (p_far - p_near);

    m[0] = x;
    m[1] = 0;
    m[2] = 0;
    m[3] = 0;
    m[4] = 0;
    m[5] = y;
    m[6] = 0;
    m[7] = 0;
    m[8] = a;
    m[9] = b;
    m[10] = c;
    m[11] = -1;
    m[12] = 0;
    m[13] = 0;
    m[14] = d;
    m[15] = 0;
}

real_t CameraMatrix::get_far_distance() const {
    const real_t *m = &matrix[0][0];
    Plane far_plane = Plane(m[3] - m[2], m[7] - m[6], m[11] - m[10], m[15] - m[14]);
    // Only the direction changes: normalize() divides d by the same length either way. Near 1 and
    // far 3 give a normal z of 1 and d = 3, hence 3.
    far_plane.normal = -far_plane.normal;
    far_plane.normalize();
    return far_plane.d;
}

real_t CameraMatrix::get_near_distance() const {
    const real_t *m = &matrix[0][0];
    // The constant term is negated because a plane here is the set of points with normal . p = d.
    // Near 1 and far 3 give normal z -3 and d 3, which normalise to a distance of 1.
    Plane near_plane = Plane(m[3] + m[2], m[7] + m[6], m[11] + m[10], -m[15] - m[14]);
    near_plane.normalize();
    return near_plane.d;
}

Vector2 CameraMatrix::get_near_half_extents() const {
    const real_t *m = &matrix[0][0];
    const Plane near_plane = Plane(m[3] + m[2], m[7] + m[6], m[11] + m[10], -m[15] - m[14]).normalized();
    const Plane right_plane = Plane(m[3] - m[0], m[7] - m[4], m[11] - m[8], -m[15] + m[12]).normalized();
    const Plane top_plane = Plane(m[3] - m[1], m[7] - m[5], m[11] - m[9], -m[15] + m[13]).normalized();

    Vector3 res;
    // The common point is the top right corner of the near rectangle; its x and y are the half
    // sizes when the frustum is centred on the axis.
    if (!near_plane.intersect_3(right_plane, top_plane, &res)) {
        return Vector2();
    }
    return Vector2(res.x, res.y);
}

real_t CameraMatrix::get_aspect() const {
    const Vector2 vp_he = get_near_half_extents();
    if (vp_he.y == 0) {
        return 0;
    }
    return vp_he.x / vp_he.y;
}

real_t CameraMatrix::get_fov() const {
    const real_t *m = &matrix[0][0];
    const Plane right_plane = Plane(m[3] - m[0], m[7] - m[4], m[11] - m[8], -m[15] + m[12]).normalized();

    // The side plane's normal x is the cosine of the half angle: with matrix[0][0] = 1 the normal
    // is (-1, 0, -1) before normalising, so acos(0.7071) = 45 degrees, doubled to 90. A purely
    // vertical offset takes the longer path below and finds two equal halves.
    if ((matrix[2][0] == 0) && (matrix[2][1] == 0)) {
        return Math::acos(Math::abs(right_plane.normal.x)) * 2 * 57.29578f;
    }
    // An off-centre frustum: its two half angles differ.
    const Plane left_plane = Plane(m[3] + m[0], m[7] + m[4], m[11] + m[8], m[15] + m[12]).normalized();
    return Math::acos(Math::abs(right_plane.normal.x)) * 57.29578f +
           57.29578f * Math::acos(Math::abs(left_plane.normal.x));
}

Vector<Plane> CameraMatrix::get_frustum_planes(const Transform &p_transform) const {
    const real_t *m = &matrix[0][0];
    // Bottom row plus or minus another row, in the order of Planes; d as the table of rows gives it.
    const Plane rows[6] = {
        Plane(m[3] + m[2], m[7] + m[6], m[11] + m[10], m[15] + m[14]), // near
        Plane(m[3] - m[2], m[7] - m[6], m[11] - m[10], m[15] - m[14]), // far
        Plane(m[3] + m[0], m[7] + m[4], m[11] + m[8], m[15] + m[12]),  // left
        Plane(m[3] - m[1], m[7] - m[5], m[11] - m[9], m[15] - m[13]),  // top
        Plane(m[3] - m[0], m[7] - m[4], m[11] - m[8], m[15] - m[12]),  // right
        Plane(m[3] + m[1], m[7] + m[5], m[11] + m[9], m[15] + m[13]),  // bottom
    };

    Vector<Plane> planes;
    ERR_FAIL_COND_V(planes.resize(6) != OK, Vector<Plane>());
    Plane *w = planes.ptrw();
    for (int i = 0; i < 6; i++) {
        Plane new_plane = rows[i];
        // Normals point out of the view volume.
        new_plane.normal = -new_plane.normal;
        new_plane.normalize();
        w[i] = p_transform.xform(new_plane);
    }
    return planes;
}

bool CameraMatrix::get_endpoints(const Transform &p_transform, Vector3 *p_8points) const {
    // The identity transform keeps the planes in camera space; p_transform is applied once, to the
    // finished corners.
    const Vector<Plane> planes = get_frustum_planes(Transform());

    // The index encodes the corner: adding 4 selects near, 2 right and 1 bottom, so corner 6 is
    // near, right, top.
    const Planes intersections[8][3] = {
        {PLANE_FAR, PLANE_LEFT, PLANE_TOP},   {PLANE_FAR, PLANE_LEFT, PLANE_BOTTOM},
        {PLANE_FAR, PLANE_RIGHT, PLANE_TOP},  {PLANE_FAR, PLANE_RIGHT, PLANE_BOTTOM},
        {PLANE_NEAR, PLANE_LEFT, PLANE_TOP},  {PLANE_NEAR, PLANE_LEFT, PLANE_BOTTOM},
        {PLANE_NEAR, PLANE_RIGHT, PLANE_TOP}, {PLANE_NEAR, PLANE_RIGHT, PLANE_BOTTOM},
    };

    for (int i = 0; i < 8; i++) {
        Vector3 point;
        const bool res =
            planes[intersections[i][0]].intersect_3(planes[intersections[i][1]], planes[intersections[i][2]], &point);
        ERR_FAIL_COND_V(!res, false);
        p_8points[i] = p_transform.xform(point);
    }
    return true;
}

// No division by w takes place: ret.d holds the resulting w, and dividing by it is left to the
// caller.
Plane CameraMatrix::xform4(const Plane &p_vec4) const {
    Plane ret;
    ret.normal.x = matrix[0][0] * p_vec4.normal.x + matrix[1][0] * p_vec4.normal.y + matrix[2][0] * p_vec4.normal.z +
                   matrix[3][0] * p_vec4.d;
    ret.normal.y = matrix[0][1] * p_vec4.normal.x + matrix[1][1] * p_vec4.normal.y + matrix[2][1] * p_vec4.normal.z +
                   matrix[3][1] * p_vec4.d;
    ret.normal.z = matrix[0][2] * p_vec4.normal.x + matrix[1][2] * p_vec4.normal.y + matrix[2][2] * p_vec4.normal.z +
                   matrix[3][2] * p_vec4.d;
    ret.d = matrix[0][3] * p_vec4.normal.x + matrix[1][3] * p_vec4.normal.y + matrix[2][3] * p_vec4.normal.z +
            matrix[3][3] * p_vec4.d;
    return ret;
}

CameraMatrix CameraMatrix::operator*(const CameraMatrix &p_matrix) const {
    // The sums go into a separate matrix, so both operands stay intact while they are still being
    // read.
    CameraMatrix new_matrix;
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 4; i++) {
            real_t ab = 0;
            for (int k = 0; k < 4; k++) {
                ab += matrix[k][i] * p_matrix.matrix[j][k];
            }
            new_matrix.matrix[j][i] = ab;
        }
    }
    return new_matrix;
}

CameraMatrix::CameraMatrix() {
    set_identity();
}

// The basis is indexed row first and the matrix column first, so the indices swap. The bottom row
// 0, 0, 0, 1 leaves w unchanged.
CameraMatrix::CameraMatrix(const Transform &p_transform) {
    const Transform &tr = p_transform;
    real_t *m = &matrix[0][0];

    m[0] = tr.basis.elements[0][0];
    m[1] = tr.basis.elements[1][0];
    m[2] = tr.basis.elements[2][0];
    m[3] = 0.0;
    m[4] = tr.basis.elements[0][1];
    m[5] = tr.basis.elements[1][1];
    m[6] = tr.basis.elements[2][1];
    m[7] = 0.0;
    m[8] = tr.basis.elements[0][2];
    m[9] = tr.basis.elements[1][2];
    m[10] = tr.basis.elements[2][2];
    m[11] = 0.0;
    m[12] = tr.origin.x;
    m[13] = tr.origin.y;
    m[14] = tr.origin.z;
    m[15] = 1.0;
}
