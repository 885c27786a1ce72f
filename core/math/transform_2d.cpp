#include "core/math/transform_2d.h"

void Transform2D::invert() {
    // Transpose of the basis; valid for orthonormal transforms.
    SWAP(elements[0][1], elements[1][0]);
    elements[2] = basis_xform(-elements[2]);
}

Transform2D Transform2D::inverse() const {
    Transform2D inv = *this;
    inv.invert();
    return inv;
}

void Transform2D::affine_invert() {
    const real_t det = basis_determinant();
    const real_t idet = 1.0f / det;

    SWAP(elements[0][0], elements[1][1]);
    elements[0] *= Vector2(idet, -idet);
    elements[1] *= Vector2(-idet, idet);

    elements[2] = basis_xform(-elements[2]);
}

Transform2D Transform2D::affine_inverse() const {
    Transform2D inv = *this;
    inv.affine_invert();
    return inv;
}

void Transform2D::rotate(real_t p_phi) {
    *this = Transform2D(p_phi, Vector2()) * (*this);
}

real_t Transform2D::get_rotation() const {
    return Math::atan2(elements[0].y, elements[0].x);
}

void Transform2D::set_rotation(real_t p_rot) {
    const Size2 scale = get_scale();
    const real_t cr = Math::cos(p_rot);
    const real_t sr = Math::sin(p_rot);
    elements[0][0] = cr;
    elements[0][1] = sr;
    elements[1][0] = -sr;
    elements[1][1] = cr;
    elements[0].normalize();
    elements[1].normalize();
    elements[0] *= scale.x;
    elements[1] *= scale.y;
}

Transform2D::Transform2D(real_t p_rot, const Vector2 &p_pos) {
    const real_t cr = Math::cos(p_rot);
    const real_t sr = Math::sin(p_rot);
    elements[0][0] = cr;
    elements[0][1] = sr;
    elements[1][0] = -sr;
    elements[1][1] = cr;
    elements[2] = p_pos;
}

Size2 Transform2D::get_scale() const {
    const real_t det_sign = SGN(basis_determinant());
    return Size2(elements[0].length(), det_sign * elements[1].length());
}

void Transform2D::set_rotation_and_scale(real_t p_rot, const Size2 &p_scale) {
    elements[0][0] = Math::cos(p_rot) * p_scale.x;
    elements[1][1] = Math::cos(p_rot) * p_scale.y;
    elements[1][0] = -Math::sin(p_rot) * p_scale.y;
    elements[0][1] = Math::sin(p_rot) * p_scale.x;
}

void Transform2D::scale(const Size2 &p_scale) {
    scale_basis(p_scale);
    elements[2] *= p_scale;
}

void Transform2D::scale_basis(const Size2 &p_scale) {
    elements[0][0] *= p_scale.x;
    elements[0][1] *= p_scale.y;
    elements[1][0] *= p_scale.x;
    elements[1][1] *= p_scale.y;
}

void Transform2D::translate(real_t p_tx, real_t p_ty) {
    translate(Vector2(p_tx, p_ty));
}

void Transform2D::translate(const Vector2 &p_translation) {
    elements[2] += basis_xform(p_translation);
}

real_t Transform2D::basis_determinant() const {
    return elements[0].x * elements[1].y - elements[0].y * elements[1].x;
}

void Transform2D::orthonormalize() {
    Vector2 x = elements[0];
    Vector2 y = elements[1];

    x.normalize();
    y = (y - x * (x.dot(y)));
    y.normalize();

    elements[0] = x;
    elements[1] = y;
}

Transform2D Transform2D::orthonormalized() const {
    Transform2D on = *this;
    on.orthonormalize();
    return on;
}

bool Transform2D::is_equal_approx(const Transform2D &p_transform) const {
    return elements[0].is_equal_approx(p_transform.elements[0]) &&
           elements[1].is_equal_approx(p_transform.elements[1]) && elements[2].is_equal_approx(p_transform.elements[2]);
}

bool Transform2D::operator==(const Transform2D &p_transform) const {
    for (int i = 0; i < 3; i++) {
        if (elements[i] != p_transform.elements[i]) {
            return false;
        }
    }
    return true;
}

bool Transform2D::operator!=(const Transform2D &p_transform) const {
    return !(*this == p_transform);
}

void Transform2D::operator*=(const Transform2D &p_transform) {
    elements[2] = xform(p_transform.elements[2]);

    const real_t x0 = tdotx(p_transform.elements[0]);
    const real_t x1 = tdoty(p_transform.elements[0]);
    const real_t y0 = tdotx(p_transform.elements[1]);
    const real_t y1 = tdoty(p_transform.elements[1]);

    elements[0][0] = x0;
    elements[0][1] = x1;
    elements[1][0] = y0;
    elements[1][1] = y1;
}

Transform2D Transform2D::operator*(const Transform2D &p_transform) const {
    Transform2D t = *this;
    t *= p_transform;
    return t;
}

Transform2D Transform2D::scaled(const Size2 &p_scale) const {
    Transform2D copy = *this;
    copy.scale(p_scale);
    return copy;
}

Transform2D Transform2D::basis_scaled(const Size2 &p_scale) const {
    Transform2D copy = *this;
    copy.scale_basis(p_scale);
    return copy;
}

Transform2D Transform2D::untranslated() const {
    Transform2D copy = *this;
    copy.elements[2] = Vector2();
    return copy;
}

Transform2D Transform2D::translated(const Vector2 &p_offset) const {
    Transform2D copy = *this;
    copy.translate(p_offset);
    return copy;
}

Transform2D Transform2D::rotated(real_t p_phi) const {
    Transform2D copy = *this;
    copy.rotate(p_phi);
    return copy;
}

Transform2D Transform2D::interpolate_with(const Transform2D &p_transform, real_t p_c) const {
    const Vector2 p1 = get_origin();
    const Vector2 p2 = p_transform.get_origin();

    const real_t r1 = get_rotation();
    const real_t r2 = p_transform.get_rotation();

    const Size2 s1 = get_scale();
    const Size2 s2 = p_transform.get_scale();

    // Rotations as unit vectors, blended along the shorter arc.
    const Vector2 v1(Math::cos(r1), Math::sin(r1));
    const Vector2 v2(Math::cos(r2), Math::sin(r2));

    real_t dot = v1.dot(v2);
    if (dot < -1.0f) {
        dot = -1.0f;
    }

    Vector2 v;
    if (dot > 0.9995f) {
        // Nearly the same rotation: blend linearly, acos is too imprecise here.
        v = Vector2::linear_interpolate(v1, v2, p_c).normalized();
    } else {
        const real_t angle = Math::acos(dot) * p_c;
        const Vector2 v3 = (v2 - v1 * dot).normalized();
        v = v1 * Math::cos(angle) + v3 * Math::sin(angle);
    }

    Transform2D res(Math::atan2(v.y, v.x), Vector2::linear_interpolate(p1, p2, p_c));
    // Per coordinate: the first coordinate of both axes by s.x, the second by s.y.
    res.scale_basis(Vector2::linear_interpolate(s1, s2, p_c));
    return res;
}

Transform2D::operator String() const {
    return String::num(elements[0].x) + ", " + String::num(elements[0].y) + ", " + String::num(elements[1].x) + ", " +
           String::num(elements[1].y) + ", " + String::num(elements[2].x) + ", " + String::num(elements[2].y);
}
