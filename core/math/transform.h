#ifndef VEXEL_TRANSFORM_H
#define VEXEL_TRANSFORM_H

// Transform: a Basis then an origin; it maps p to basis * p + origin. A * B applies B first. The
// default is the identity. Nothing tests for a singular basis.

#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"

struct Transform {
    Basis basis;
    Vector3 origin;

    // The inverse of a rigid transform (orthonormal basis): the basis transposed.
    void invert();
    Transform inverse() const;

    // The inverse of any invertible transform: the basis inverted by cofactors.
    void affine_invert();
    Transform affine_inverse() const;
    void invert_affine() { affine_invert(); }

    // The rotation about the world origin applied after this transform (origin rotated too).
    Transform rotated(const Vector3 &p_axis, real_t p_phi) const;
    void rotate(const Vector3 &p_axis, real_t p_phi);
    void rotate_basis(const Vector3 &p_axis, real_t p_phi);

    // Basis columns x = up x z, y = z x x (normalised after), z = (eye - target) normalised; the
    // origin becomes eye. Zero vectors stay zero: nothing guards eye == target or a parallel up.
    void set_look_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up);
    void set_looking_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up) {
        set_look_at(p_eye, p_target, p_up);
    }
    // The same from this transform's origin, which is kept.
    Transform looking_at(const Vector3 &p_target, const Vector3 &p_up) const;

    // Basis rows and the origin multiplied component-wise by p_scale.
    void scale(const Vector3 &p_scale);
    Transform scaled(const Vector3 &p_scale) const;
    void scale_basis(const Vector3 &p_scale);
    // Moves the origin along the transform's own axes: origin += basis * offset.
    void translate(real_t p_tx, real_t p_ty, real_t p_tz);
    void translate(const Vector3 &p_translation);
    Transform translated(const Vector3 &p_translation) const;

    const Basis &get_basis() const { return basis; }
    void set_basis(const Basis &p_basis) { basis = p_basis; }
    const Vector3 &get_origin() const { return origin; }
    void set_origin(const Vector3 &p_origin) { origin = p_origin; }

    void orthonormalize();
    Transform orthonormalized() const;
    bool is_equal_approx(const Transform &p_transform) const;

    // Exact: all twelve reals (a NaN is never equal).
    bool operator==(const Transform &p_transform) const;
    bool operator!=(const Transform &p_transform) const;

    _FORCE_INLINE_ Vector3 xform(const Vector3 &p_vector) const;
    // The transposed basis times (p_vector - origin): the inverse for rigid transforms.
    _FORCE_INLINE_ Vector3 xform_inv(const Vector3 &p_vector) const;

    // The point normal * d mapped as a point, the normal by the inverse transpose of the basis,
    // renormalised (zero stays zero), and d recomputed.
    _FORCE_INLINE_ Plane xform(const Plane &p_plane) const;
    _FORCE_INLINE_ Plane xform_inv(const Plane &p_plane) const;

    // The smallest box holding the mapped box.
    _FORCE_INLINE_ AABB xform(const AABB &p_aabb) const;
    // The box holding the eight corners mapped by xform_inv.
    _FORCE_INLINE_ AABB xform_inv(const AABB &p_aabb) const;

    // this = this * p_transform.
    void operator*=(const Transform &p_transform);
    Transform operator*(const Transform &p_transform) const;

    // Scale and origin linearly, rotation spherically (renormalised); the weight is not clamped.
    Transform interpolate_with(const Transform &p_transform, real_t p_c) const;

    void set(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy, real_t zz,
             real_t tx, real_t ty, real_t tz) {
        basis.set(xx, xy, xz, yx, yy, yz, zx, zy, zz);
        origin.x = tx;
        origin.y = ty;
        origin.z = tz;
    }

    // The basis text (nine entries row by row), " - ", the origin's text.
    operator String() const;

    Transform(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy, real_t zz,
              real_t ox, real_t oy, real_t oz);
    Transform(const Basis &p_basis, const Vector3 &p_origin = Vector3());
    // Three basis columns and the origin.
    Transform(const Vector3 &p_x, const Vector3 &p_y, const Vector3 &p_z, const Vector3 &p_origin);
    Transform() {}
};

Vector3 Transform::xform(const Vector3 &p_vector) const {
    return Vector3(basis[0].dot(p_vector) + origin.x, basis[1].dot(p_vector) + origin.y,
                   basis[2].dot(p_vector) + origin.z);
}

Vector3 Transform::xform_inv(const Vector3 &p_vector) const {
    const Vector3 v = p_vector - origin;
    return Vector3((basis.elements[0][0] * v.x) + (basis.elements[1][0] * v.y) + (basis.elements[2][0] * v.z),
                   (basis.elements[0][1] * v.x) + (basis.elements[1][1] * v.y) + (basis.elements[2][1] * v.z),
                   (basis.elements[0][2] * v.x) + (basis.elements[1][2] * v.y) + (basis.elements[2][2] * v.z));
}

Plane Transform::xform(const Plane &p_plane) const {
    const Basis b = basis.inverse().transposed();

    // The point on the plane nearest the origin, mapped as a point.
    const Vector3 point = xform(p_plane.normal * p_plane.d);

    const Vector3 normal = b.xform(p_plane.normal).normalized();
    const real_t d = normal.dot(point);
    return Plane(normal, d);
}

Plane Transform::xform_inv(const Plane &p_plane) const {
    const Transform inv = affine_inverse();
    const Basis b = basis.transposed();

    const Vector3 point = inv.xform(p_plane.normal * p_plane.d);

    const Vector3 normal = b.xform(p_plane.normal).normalized();
    const real_t d = normal.dot(point);
    return Plane(normal, d);
}

AABB Transform::xform(const AABB &p_aabb) const {
    // Per output axis: the origin plus, for each input axis, the smaller and the larger of the
    // basis entry times the box's minimum and maximum.
    const Vector3 min = p_aabb.position;
    const Vector3 max = p_aabb.position + p_aabb.size;
    Vector3 tmin, tmax;
    for (int i = 0; i < 3; i++) {
        tmin[i] = tmax[i] = origin[i];
        for (int j = 0; j < 3; j++) {
            const real_t e = basis[i][j] * min[j];
            const real_t f = basis[i][j] * max[j];
            if (e < f) {
                tmin[i] += e;
                tmax[i] += f;
            } else {
                tmin[i] += f;
                tmax[i] += e;
            }
        }
    }
    AABB r_aabb;
    r_aabb.position = tmin;
    r_aabb.size = tmax - tmin;
    return r_aabb;
}

AABB Transform::xform_inv(const AABB &p_aabb) const {
    const Vector3 vertices[8] = {
        Vector3(p_aabb.position.x + p_aabb.size.x, p_aabb.position.y + p_aabb.size.y,
                p_aabb.position.z + p_aabb.size.z),
        Vector3(p_aabb.position.x + p_aabb.size.x, p_aabb.position.y + p_aabb.size.y, p_aabb.position.z),
        Vector3(p_aabb.position.x + p_aabb.size.x, p_aabb.position.y, p_aabb.position.z + p_aabb.size.z),
        Vector3(p_aabb.position.x + p_aabb.size.x, p_aabb.position.y, p_aabb.position.z),
        Vector3(p_aabb.position.x, p_aabb.position.y + p_aabb.size.y, p_aabb.position.z + p_aabb.size.z),
        Vector3(p_aabb.position.x, p_aabb.position.y + p_aabb.size.y, p_aabb.position.z),
        Vector3(p_aabb.position.x, p_aabb.position.y, p_aabb.position.z + p_aabb.size.z),
        Vector3(p_aabb.position.x, p_aabb.position.y, p_aabb.position.z),
    };

    AABB ret;
    ret.position = xform_inv(vertices[0]);
    for (int i = 1; i < 8; i++) {
        ret.expand_to(xform_inv(vertices[i]));
    }
    return ret;
}

#endif // VEXEL_TRANSFORM_H
