#ifndef VEXEL_RECT2_H
#define VEXEL_RECT2_H

// Rect2: an axis-aligned rectangle, position (the minimum corner) and size; end = position + size.
// A point on the far edges lies outside; rectangles that only touch do not intersect.

#include "core/math/vector2.h"

struct Transform2D;

struct Rect2 {
    Point2 position;
    Size2 size;

    const Vector2 &get_position() const { return position; }
    void set_position(const Vector2 &p_pos) { position = p_pos; }
    const Vector2 &get_size() const { return size; }
    void set_size(const Vector2 &p_size) { size = p_size; }
    // position + size.
    _FORCE_INLINE_ Vector2 get_end() const { return position + size; }
    void set_end(const Vector2 &p_end) { size = p_end - position; }

    real_t get_area() const { return size.width * size.height; }
    _FORCE_INLINE_ Vector2 get_center() const { return position + (size * 0.5f); }

    // Without borders touching rectangles do not intersect; with them they do.
    _FORCE_INLINE_ bool intersects(const Rect2 &p_rect, bool p_include_borders = false) const {
        if (p_include_borders) {
            if (position.x > (p_rect.position.x + p_rect.size.width)) {
                return false;
            }
            if ((position.x + size.width) < p_rect.position.x) {
                return false;
            }
            if (position.y > (p_rect.position.y + p_rect.size.height)) {
                return false;
            }
            if ((position.y + size.height) < p_rect.position.y) {
                return false;
            }
        } else {
            if (position.x >= (p_rect.position.x + p_rect.size.width)) {
                return false;
            }
            if ((position.x + size.width) <= p_rect.position.x) {
                return false;
            }
            if (position.y >= (p_rect.position.y + p_rect.size.height)) {
                return false;
            }
            if ((position.y + size.height) <= p_rect.position.y) {
                return false;
            }
        }
        return true;
    }

    // 0 for a point inside; otherwise the smallest of the distances by which the point lies beyond
    // the sides it crosses (not the Euclidean distance).
    _FORCE_INLINE_ real_t distance_to(const Vector2 &p_point) const {
        real_t dist = 0.0;
        bool inside = true;

        if (p_point.x < position.x) {
            real_t d = position.x - p_point.x;
            dist = d;
            inside = false;
        }
        if (p_point.y < position.y) {
            real_t d = position.y - p_point.y;
            dist = inside ? d : MIN(dist, d);
            inside = false;
        }
        if (p_point.x >= (position.x + size.x)) {
            real_t d = p_point.x - (position.x + size.x);
            dist = inside ? d : MIN(dist, d);
            inside = false;
        }
        if (p_point.y >= (position.y + size.y)) {
            real_t d = p_point.y - (position.y + size.y);
            dist = inside ? d : MIN(dist, d);
            inside = false;
        }

        if (inside) {
            return 0;
        }
        return dist;
    }

    // Whether p_rect, placed by p_xform, overlaps this rectangle (separating axes, strict).
    bool intersects_transformed_rect(const Transform2D &p_xform, const Rect2 &p_rect) const;

    // Slab test of the segment against the rectangle. On a hit, r_pos (optional) receives the entry
    // point and r_normal (optional) the normal of the entry side, (0, 0) when from lies inside.
    bool intersects_segment(const Point2 &p_from, const Point2 &p_to, Point2 *r_pos = nullptr,
                            Point2 *r_normal = nullptr) const;

    // An equal rectangle is enclosed.
    inline bool encloses(const Rect2 &p_rect) const {
        return (p_rect.position.x >= position.x) && (p_rect.position.y >= position.y) &&
               ((p_rect.position.x + p_rect.size.x) <= (position.x + size.x)) &&
               ((p_rect.position.y + p_rect.size.y) <= (position.y + size.y));
    }

    _FORCE_INLINE_ bool has_no_area() const { return (size.x <= 0 || size.y <= 0); }

    // The overlap, or the zero rectangle when the two do not intersect (touching included).
    inline Rect2 clip(const Rect2 &p_rect) const {
        Rect2 new_rect = p_rect;
        if (!intersects(new_rect)) {
            return Rect2();
        }
        new_rect.position.x = MAX(p_rect.position.x, position.x);
        new_rect.position.y = MAX(p_rect.position.y, position.y);

        const Point2 p_rect_end = p_rect.position + p_rect.size;
        const Point2 end = position + size;

        new_rect.size.x = MIN(p_rect_end.x, end.x) - new_rect.position.x;
        new_rect.size.y = MIN(p_rect_end.y, end.y) - new_rect.position.y;
        return new_rect;
    }

    // The smallest rectangle holding both.
    inline Rect2 merge(const Rect2 &p_rect) const {
        Rect2 new_rect;
        new_rect.position.x = MIN(p_rect.position.x, position.x);
        new_rect.position.y = MIN(p_rect.position.y, position.y);
        new_rect.size.x = MAX(p_rect.position.x + p_rect.size.x, position.x + size.x);
        new_rect.size.y = MAX(p_rect.position.y + p_rect.size.y, position.y + size.y);
        new_rect.size = new_rect.size - new_rect.position; // make relative again
        return new_rect;
    }

    // Far edges excluded.
    inline bool has_point(const Point2 &p_point) const {
        if (p_point.x < position.x) {
            return false;
        }
        if (p_point.y < position.y) {
            return false;
        }
        if (p_point.x >= (position.x + size.x)) {
            return false;
        }
        if (p_point.y >= (position.y + size.y)) {
            return false;
        }
        return true;
    }

    bool is_equal_approx(const Rect2 &p_rect) const;

    bool operator==(const Rect2 &p_rect) const { return position == p_rect.position && size == p_rect.size; }
    bool operator!=(const Rect2 &p_rect) const { return position != p_rect.position || size != p_rect.size; }

    // Every side moved out by p_by.
    inline Rect2 grow(real_t p_by) const {
        Rect2 g = *this;
        g.grow_by(p_by);
        return g;
    }
    inline void grow_by(real_t p_by) {
        position.x -= p_by;
        position.y -= p_by;
        size.width += p_by * 2;
        size.height += p_by * 2;
    }
    // One side moved out by p_amount; any other margin value leaves the rectangle unchanged.
    inline Rect2 grow_margin(Margin p_margin, real_t p_amount) const {
        Rect2 g = *this;
        g = g.grow_individual((MARGIN_LEFT == p_margin) ? p_amount : 0, (MARGIN_TOP == p_margin) ? p_amount : 0,
                              (MARGIN_RIGHT == p_margin) ? p_amount : 0, (MARGIN_BOTTOM == p_margin) ? p_amount : 0);
        return g;
    }
    inline Rect2 grow_individual(real_t p_left, real_t p_top, real_t p_right, real_t p_bottom) const {
        Rect2 g = *this;
        g.position.x -= p_left;
        g.position.y -= p_top;
        g.size.width += p_left + p_right;
        g.size.height += p_top + p_bottom;
        return g;
    }

    // The smallest rectangle holding this one and the point.
    _FORCE_INLINE_ Rect2 expand(const Vector2 &p_vector) const {
        Rect2 r = *this;
        r.expand_to(p_vector);
        return r;
    }
    inline void expand_to(const Vector2 &p_vector) {
        Vector2 begin = position;
        Vector2 end = position + size;

        if (p_vector.x < begin.x) {
            begin.x = p_vector.x;
        }
        if (p_vector.y < begin.y) {
            begin.y = p_vector.y;
        }
        if (p_vector.x > end.x) {
            end.x = p_vector.x;
        }
        if (p_vector.y > end.y) {
            end.y = p_vector.y;
        }

        position = begin;
        size = end - begin;
    }

    // The same area with a non-negative size.
    _FORCE_INLINE_ Rect2 abs() const {
        return Rect2(Point2(position.x + MIN(size.x, 0), position.y + MIN(size.y, 0)), size.abs());
    }

    // "position.x, position.y, size.x, size.y", each by String::num.
    operator String() const;

    Rect2() {}
    Rect2(real_t p_x, real_t p_y, real_t p_width, real_t p_height)
        : position(Point2(p_x, p_y)), size(Size2(p_width, p_height)) {}
    Rect2(const Point2 &p_pos, const Size2 &p_size) : position(p_pos), size(p_size) {}
};

#endif // VEXEL_RECT2_H
