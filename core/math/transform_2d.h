#ifndef VEXEL_TRANSFORM_2D_H
#define VEXEL_TRANSFORM_2D_H

// Transform2D: three Vector2 columns, the x axis, the y axis and the origin. It maps a point p to
// x * p.x + y * p.y + origin; its basis alone maps v to x * v.x + y * v.y. A * B applies B first.
// Nothing tests for a zero determinant: inverting a singular transform gives non-finite entries.

#include "core/math/rect2.h"

struct Transform2D {
    // elements[0] is the x axis, elements[1] the y axis, elements[2] the origin. elements[i][j] is
    // component j of column i.
    Vector2 elements[3];

    _FORCE_INLINE_ real_t tdotx(const Vector2 &v) const { return elements[0][0] * v.x + elements[1][0] * v.y; }
    _FORCE_INLINE_ real_t tdoty(const Vector2 &v) const { return elements[0][1] * v.x + elements[1][1] * v.y; }

    // Columns 0 to 2; reading outside them is fatal.
    _FORCE_INLINE_ const Vector2 &operator[](int p_idx) const {
        CRASH_BAD_UNSIGNED_INDEX((unsigned int)p_idx, 3u);
        return elements[p_idx];
    }
    _FORCE_INLINE_ Vector2 &operator[](int p_idx) {
        CRASH_BAD_UNSIGNED_INDEX((unsigned int)p_idx, 3u);
        return elements[p_idx];
    }

    _FORCE_INLINE_ Vector2 get_axis(int p_axis) const { return (*this)[p_axis]; }
    _FORCE_INLINE_ void set_axis(int p_axis, const Vector2 &p_vec) { (*this)[p_axis] = p_vec; }

    // The inverse of an orthonormal transform: the basis transposed.
    void invert();
    Transform2D inverse() const;

    // The inverse of any invertible transform, through the determinant.
    void affine_invert();
    Transform2D affine_inverse() const;

    // Replaces the rotation, keeping the scale that get_scale reports.
    void set_rotation(real_t p_rot);
    // atan2 of the x axis.
    real_t get_rotation() const;
    void set_rotation_and_scale(real_t p_rot, const Size2 &p_scale);
    // Rotates the whole transform, origin included, about the coordinate origin.
    void rotate(real_t p_phi);

    // Every column multiplied component-wise: x components by p_scale.x, y components by p_scale.y.
    void scale(const Size2 &p_scale);
    // The same on the two axes only.
    void scale_basis(const Size2 &p_scale);
    // Moves the origin along the transform's own axes.
    void translate(real_t p_tx, real_t p_ty);
    void translate(const Vector2 &p_translation);

    real_t basis_determinant() const;

    // (length of the x axis, length of the y axis), the second negated when the determinant is
    // negative.
    Size2 get_scale() const;

    _FORCE_INLINE_ const Vector2 &get_origin() const { return elements[2]; }
    _FORCE_INLINE_ void set_origin(const Vector2 &p_origin) { elements[2] = p_origin; }

    Transform2D scaled(const Size2 &p_scale) const;
    Transform2D basis_scaled(const Size2 &p_scale) const;
    Transform2D translated(const Vector2 &p_offset) const;
    Transform2D rotated(real_t p_phi) const;

    Transform2D untranslated() const;

    // Gram-Schmidt on the two axes; the origin is kept.
    void orthonormalize();
    Transform2D orthonormalized() const;
    bool is_equal_approx(const Transform2D &p_transform) const;

    bool operator==(const Transform2D &p_transform) const;
    bool operator!=(const Transform2D &p_transform) const;

    // this = this * p_transform.
    void operator*=(const Transform2D &p_transform);
    Transform2D operator*(const Transform2D &p_transform) const;

    // Rotation by the shorter arc, origin and per-coordinate scale linearly.
    Transform2D interpolate_with(const Transform2D &p_transform, real_t p_c) const;

    _FORCE_INLINE_ Vector2 basis_xform(const Vector2 &p_vec) const;
    _FORCE_INLINE_ Vector2 basis_xform_inv(const Vector2 &p_vec) const;
    _FORCE_INLINE_ Vector2 xform(const Vector2 &p_vec) const;
    _FORCE_INLINE_ Vector2 xform_inv(const Vector2 &p_vec) const;
    // The smallest rectangle holding the four mapped corners.
    _FORCE_INLINE_ Rect2 xform(const Rect2 &p_rect) const;
    _FORCE_INLINE_ Rect2 xform_inv(const Rect2 &p_rect) const;

    // "x.x, x.y, y.x, y.y, origin.x, origin.y", each by String::num.
    operator String() const;

    Transform2D(real_t xx, real_t xy, real_t yx, real_t yy, real_t ox, real_t oy) {
        elements[0][0] = xx;
        elements[0][1] = xy;
        elements[1][0] = yx;
        elements[1][1] = yy;
        elements[2][0] = ox;
        elements[2][1] = oy;
    }

    Transform2D(const Vector2 &p_x, const Vector2 &p_y, const Vector2 &p_origin) {
        elements[0] = p_x;
        elements[1] = p_y;
        elements[2] = p_origin;
    }

    // x axis (cos, sin), y axis (-sin, cos).
    Transform2D(real_t p_rot, const Vector2 &p_pos);
    Transform2D() {
        elements[0][0] = 1.0;
        elements[1][1] = 1.0;
    }
};

Vector2 Transform2D::basis_xform(const Vector2 &p_vec) const {
    return Vector2(tdotx(p_vec), tdoty(p_vec));
}

Vector2 Transform2D::basis_xform_inv(const Vector2 &p_vec) const {
    return Vector2(elements[0].dot(p_vec), elements[1].dot(p_vec));
}

Vector2 Transform2D::xform(const Vector2 &p_vec) const {
    return Vector2(tdotx(p_vec), tdoty(p_vec)) + elements[2];
}

Vector2 Transform2D::xform_inv(const Vector2 &p_vec) const {
    const Vector2 v = p_vec - elements[2];
    return Vector2(elements[0].dot(v), elements[1].dot(v));
}

Rect2 Transform2D::xform(const Rect2 &p_rect) const {
    const Vector2 x = elements[0] * p_rect.size.x;
    const Vector2 y = elements[1] * p_rect.size.y;
    const Vector2 pos = xform(p_rect.position);

    Rect2 new_rect;
    new_rect.position = pos;
    new_rect.expand_to(pos + x);
    new_rect.expand_to(pos + y);
    new_rect.expand_to(pos + x + y);
    return new_rect;
}

Rect2 Transform2D::xform_inv(const Rect2 &p_rect) const {
    const Vector2 ends[4] = {
        xform_inv(p_rect.position),
        xform_inv(Vector2(p_rect.position.x, p_rect.position.y + p_rect.size.y)),
        xform_inv(Vector2(p_rect.position.x + p_rect.size.x, p_rect.position.y + p_rect.size.y)),
        xform_inv(Vector2(p_rect.position.x + p_rect.size.x, p_rect.position.y)),
    };

    Rect2 new_rect;
    new_rect.position = ends[0];
    new_rect.expand_to(ends[1]);
    new_rect.expand_to(ends[2]);
    new_rect.expand_to(ends[3]);
    return new_rect;
}

#endif // VEXEL_TRANSFORM_2D_H
