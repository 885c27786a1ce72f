/*
 * Holds the longer Rect2 tests, both of which look for a reason to reject and report a hit when
 * none is found. The segment test narrows one range of segment fractions axis by axis, starting
 * from 0 to 1, and fails once that range is empty. The rectangle test compares corner coordinates
 * with this rectangle's sides, then projects both sets of corners on the transform's two axes.
 * Neither changes the rectangle.
 */
#include "core/math/rect2.h"

#include "core/math/transform_2d.h"

bool Rect2::is_equal_approx(const Rect2 &p_rect) const {
    return position.is_equal_approx(p_rect.position) && size.is_equal_approx(p_rect.size);
}

// The outputs are written only after both axes pass, so a miss leaves r_pos and r_normal
// untouched.
bool Rect2::intersects_segment(const Point2 &p_from, const Point2 &p_to, Point2 *r_pos, Point2 *r_normal) const {
    real_t min = 0, max = 1;
    int axis = 0;
    real_t sign = 0;

    for (int i = 0; i < 2; i++) {
        const real_t seg_from = p_from[i];
        const real_t seg_to = p_to[i];
        const real_t box_begin = position[i];
        const real_t box_end = box_begin + size[i];
        real_t cmin, cmax;
        real_t csign;

        if (seg_from < seg_to) {
            if (seg_from > box_end || seg_to < box_begin) {
                return false;
            }
            const real_t length = seg_to - seg_from;
            // Fractions of the segment where it enters and leaves this slab. With a box from 0 to
            // 10 and a segment from -5 to 15, length is 20, cmin 0.25 and cmax 0.75.
            cmin = (seg_from < box_begin) ? ((box_begin - seg_from) / length) : 0;
            cmax = (seg_to > box_end) ? ((box_end - seg_from) / length) : 1;
            // Moving towards larger values enters through the begin side, whose outward normal is
            // negative.
            csign = -1.0;
        } else {
            if (seg_to > box_end || seg_from < box_begin) {
                return false;
            }
            // Negative or zero here. When it is zero, the check above has already placed the
            // coordinate within the slab, so neither division runs.
            const real_t length = seg_to - seg_from;
            cmin = (seg_from > box_end) ? (box_end - seg_from) / length : 0;
            cmax = (seg_to < box_begin) ? (box_begin - seg_from) / length : 1;
            csign = 1.0;
        }

        // The latest entry decides the side hit. Being strict, it keeps x on a tie, and leaves
        // sign at 0 when the start is inside or on an edge.
        if (cmin > min) {
            min = cmin;
            axis = i;
            sign = csign;
        }
        if (cmax < max) {
            max = cmax;
        }
        // One axis is left before the other is entered, for example max 0.25 against min 0.5.
        if (max < min) {
            return false;
        }
    }

    const Vector2 rel = p_to - p_from;

    if (r_normal) {
        Vector2 normal;
        normal[axis] = sign;
        *r_normal = normal;
    }

    if (r_pos) {
        *r_pos = p_from + rel * min;
    }

    return true;
}

bool Rect2::intersects_transformed_rect(const Transform2D &p_xform, const Rect2 &p_rect) const {
    // Corners of p_rect, placed by p_xform.
    const Vector2 xf_points[4] = {
        p_xform.xform(p_rect.position),
        p_xform.xform(Vector2(p_rect.position.x + p_rect.size.x, p_rect.position.y)),
        p_xform.xform(Vector2(p_rect.position.x, p_rect.position.y + p_rect.size.y)),
        p_xform.xform(Vector2(p_rect.position.x + p_rect.size.x, p_rect.position.y + p_rect.size.y)),
    };

    // This rectangle's own edges first.
    real_t low_limit;

    low_limit = position.y;
    // One corner beyond the side is enough to go on; a corner exactly on it does not count.
    if (!(xf_points[0].y > low_limit || xf_points[1].y > low_limit || xf_points[2].y > low_limit ||
          xf_points[3].y > low_limit)) {
        return false;
    }

    // From here the variable holds the upper side, so the comparisons turn round.
    low_limit = position.y + size.y;
    if (!(xf_points[0].y < low_limit || xf_points[1].y < low_limit || xf_points[2].y < low_limit ||
          xf_points[3].y < low_limit)) {
        return false;
    }

    low_limit = position.x;
    if (!(xf_points[0].x > low_limit || xf_points[1].x > low_limit || xf_points[2].x > low_limit ||
          xf_points[3].x > low_limit)) {
        return false;
    }

    low_limit = position.x + size.x;
    if (!(xf_points[0].x < low_limit || xf_points[1].x < low_limit || xf_points[2].x < low_limit ||
          xf_points[3].x < low_limit)) {
        return false;
    }

    // Then the placed rectangle's axes, as stored (not normalised).
    const Vector2 own_points[4] = {
        position,
        Vector2(position.x + size.x, position.y),
        Vector2(position.x, position.y + size.y),
        Vector2(position.x + size.x, position.y + size.y),
    };

    for (int axis_index = 0; axis_index < 2; axis_index++) {
        // The axis length scales both projections alike, so their order holds without normalising.
        const Vector2 axis = p_xform.elements[axis_index];

        // Seeded from a real corner, since a start of 0 would stretch an interval lying wholly on
        // one side of it.
        real_t mina = axis.dot(own_points[0]);
        real_t maxa = mina;
        for (int i = 1; i < 4; i++) {
            const real_t dp = axis.dot(own_points[i]);
            maxa = MAX(dp, maxa);
            mina = MIN(dp, mina);
        }

        real_t minb = axis.dot(xf_points[0]);
        real_t maxb = minb;
        for (int i = 1; i < 4; i++) {
            const real_t dp = axis.dot(xf_points[i]);
            maxb = MAX(dp, maxb);
            minb = MIN(dp, minb);
        }

        if (mina > maxb) {
            return false;
        }
        if (minb > maxa) {
            return false;
        }
    }

    return true;
}

Rect2::operator String() const {
    return String::num(position.x) + ", " + String::num(position.y) + ", " + String::num(size.x) + ", " +
           String::num(size.y);
}
