#include "core/math/transform.h"

void Transform::affine_invert() {
    basis.invert();
    origin = basis.xform(-origin);
}

Transform Transform::affine_inverse() const {
    Transform ret = *this;
    ret.affine_invert();
    return ret;
}

void Transform::invert() {
    basis.transpose();
    origin = basis.xform(-origin);
}

Transform Transform::inverse() const {
    // Faster than affine_inverse, valid for rigid transforms only.
    Transform ret = *this;
    ret.invert();
    return ret;
}

void Transform::rotate(const Vector3 &p_axis, real_t p_phi) {
    *this = rotated(p_axis, p_phi);
}

Transform Transform::rotated(const Vector3 &p_axis, real_t p_phi) const {
    return Transform(Basis(p_axis, p_phi), Vector3()) * (*this);
}

void Transform::rotate_basis(const Vector3 &p_axis, real_t p_phi) {
    basis.rotate(p_axis, p_phi);
}

Transform Transform::looking_at(const Vector3 &p_target, const Vector3 &p_up) const {
    Transform t = *this;
    t.set_look_at(origin, p_target, p_up);
    return t;
}

void Transform::set_look_at(const Vector3 &p_eye, const Vector3 &p_target, const Vector3 &p_up) {
    // z points from the target to the eye, so the transform's -z looks at the target.
    Vector3 v_z = p_eye - p_target;
    v_z.normalize();

    Vector3 v_x = p_up.cross(v_z);
    // y from the unnormalised x; both normalised afterwards.
    Vector3 v_y = v_z.cross(v_x);
    v_x.normalize();
    v_y.normalize();

    basis.set_axis(0, v_x);
    basis.set_axis(1, v_y);
    basis.set_axis(2, v_z);
    origin = p_eye;
}

Transform Transform::interpolate_with(const Transform &p_transform, real_t p_c) const {
    const Vector3 src_scale = basis.get_scale();
    const Quat src_rot = basis.get_rotation_quat();
    const Vector3 src_loc = origin;

    const Vector3 dst_scale = p_transform.basis.get_scale();
    const Quat dst_rot = p_transform.basis.get_rotation_quat();
    const Vector3 dst_loc = p_transform.origin;

    Transform interp;
    interp.basis.set_quat_scale(src_rot.slerp(dst_rot, p_c).normalized(), src_scale.linear_interpolate(dst_scale, p_c));
    interp.origin = src_loc.linear_interpolate(dst_loc, p_c);
    return interp;
}

void Transform::scale(const Vector3 &p_scale) {
    basis.scale(p_scale);
    origin *= p_scale;
}

Transform Transform::scaled(const Vector3 &p_scale) const {
    Transform t = *this;
    t.scale(p_scale);
    return t;
}

void Transform::scale_basis(const Vector3 &p_scale) {
    basis.scale(p_scale);
}

void Transform::translate(real_t p_tx, real_t p_ty, real_t p_tz) {
    translate(Vector3(p_tx, p_ty, p_tz));
}

void Transform::translate(const Vector3 &p_translation) {
    for (int i = 0; i < 3; i++) {
        origin[i] += basis[i].dot(p_translation);
    }
}

Transform Transform::translated(const Vector3 &p_translation) const {
    Transform t = *this;
    t.translate(p_translation);
    return t;
}

void Transform::orthonormalize() {
    basis.orthonormalize();
}

Transform Transform::orthonormalized() const {
    Transform _copy = *this;
    _copy.orthonormalize();
    return _copy;
}

bool Transform::is_equal_approx(const Transform &p_transform) const {
    return basis.is_equal_approx(p_transform.basis) && origin.is_equal_approx(p_transform.origin);
}

bool Transform::operator==(const Transform &p_transform) const {
    return (basis == p_transform.basis && origin == p_transform.origin);
}

bool Transform::operator!=(const Transform &p_transform) const {
    return (basis != p_transform.basis || origin != p_transform.origin);
}

void Transform::operator*=(const Transform &p_transform) {
    origin = xform(p_transform.origin);
    basis *= p_transform.basis;
}

Transform Transform::operator*(const Transform &p_transform) const {
    Transform t = *this;
    t *= p_transform;
    return t;
}

Transform::operator String() const {
    return (String)basis + " - " + (String)origin;
}

Transform::Transform(real_t xx, real_t xy, real_t xz, real_t yx, real_t yy, real_t yz, real_t zx, real_t zy, real_t zz,
                     real_t ox, real_t oy, real_t oz) {
    basis = Basis(xx, xy, xz, yx, yy, yz, zx, zy, zz);
    origin = Vector3(ox, oy, oz);
}

Transform::Transform(const Basis &p_basis, const Vector3 &p_origin) : basis(p_basis), origin(p_origin) {}

Transform::Transform(const Vector3 &p_x, const Vector3 &p_y, const Vector3 &p_z, const Vector3 &p_origin)
    : origin(p_origin) {
    basis.set_axis(0, p_x);
    basis.set_axis(1, p_y);
    basis.set_axis(2, p_z);
}
