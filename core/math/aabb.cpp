/*
 * Does box arithmetic on a minimum corner and a size. Methods that combine boxes or points turn
 * them into minimum and maximum corners, compare axis by axis, and convert back to a size at the
 * end. The variants that return a new box run the in-place method on a copy, so a change to
 * merge_with, grow_by or expand_to reaches both. The segment and ray tests narrow a parameter
 * range one axis at a time and stop once it is empty. A negative size is not normalised here;
 * abs() does that.
 */
#include "core/math/aabb.h"

real_t AABB::get_area() const {
    return size.x * size.y * size.z;
}

bool AABB::operator==(const AABB &p_rval) const {
    return ((position == p_rval.position) && (size == p_rval.size));
}

bool AABB::operator!=(const AABB &p_rval) const {
    return ((position != p_rval.position) || (size != p_rval.size));
}

bool AABB::is_equal_approx(const AABB &p_aabb) const {
    return position.is_equal_approx(p_aabb.position) && size.is_equal_approx(p_aabb.size);
}

// Sizes cannot be compared directly, so both far corners are computed first, before position is
// overwritten; p_aabb may therefore be this very box. On one axis, 0 with size 2 and 5 with size 1
// end at 2 and 6, giving position 0 and size 6.
void AABB::merge_with(const AABB &p_aabb) {
    const Vector3 beg_1 = position;
    const Vector3 beg_2 = p_aabb.position;
    const Vector3 end_1 = size + beg_1;
    const Vector3 end_2 = p_aabb.size + beg_2;

    Vector3 min, max;
    min.x = (beg_1.x < beg_2.x) ? beg_1.x : beg_2.x;
    min.y = (beg_1.y < beg_2.y) ? beg_1.y : beg_2.y;
    min.z = (beg_1.z < beg_2.z) ? beg_1.z : beg_2.z;

    max.x = (end_1.x > end_2.x) ? end_1.x : end_2.x;
    max.y = (end_1.y > end_2.y) ? end_1.y : end_2.y;
    max.z = (end_1.z > end_2.z) ? end_1.z : end_2.z;

    position = min;
    size = max - min;
}

AABB AABB::merge(const AABB &p_with) const {
    AABB aabb = *this;
    aabb.merge_with(p_with);
    return aabb;
}

AABB AABB::intersection(const AABB &p_aabb) const {
    const Vector3 src_min = position;
    const Vector3 src_max = position + size;
    const Vector3 dst_min = p_aabb.position;
    const Vector3 dst_max = p_aabb.position + p_aabb.size;

    Vector3 min, max;
    for (int i = 0; i < 3; i++) {
        // One separated axis settles it. The comparisons are strict, so 0..2 and 2..5 carry on and
        // give min 2, max 2 and a size of 0 on that axis.
        if (src_min[i] > dst_max[i] || src_max[i] < dst_min[i]) {
            return AABB();
        }
        min[i] = MAX(src_min[i], dst_min[i]);
        max[i] = MIN(src_max[i], dst_max[i]);
    }
    return AABB(min, max - min);
}

bool AABB::intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip, Vector3 *r_normal) const {
    // min and max are fractions of the way from p_from to p_to, bounding the part inside the slabs
    // handled so far. axis and sign record which slab last raised min; if none did, sign stays 0
    // and so does the normal.
    real_t min = 0, max = 1;
    int axis = 0;
    real_t sign = 0;

    for (int i = 0; i < 3; i++) {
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
            cmin = (seg_from < box_begin) ? ((box_begin - seg_from) / length) : 0;
            cmax = (seg_to > box_end) ? ((box_end - seg_from) / length) : 1;
            csign = -1.0;
        } else {
            // seg_from == seg_to never divides: both ends then lie inside the slab.
            if (seg_to > box_end || seg_from < box_begin) {
                return false;
            }
            // length is negative or zero here. Where it divides, the numerator is not positive
            // either, so the signs cancel: from 3 to -1 through 0..2, cmin is (2 - 3) / -4 = 1/4.
            const real_t length = seg_to - seg_from;
            cmin = (seg_from > box_end) ? (box_end - seg_from) / length : 0;
            cmax = (seg_to < box_begin) ? (box_begin - seg_from) / length : 1;
            csign = 1.0;
        }

        // The box is entered when the last slab is entered, hence the largest cmin. An equal one
        // does not replace it, so a hit on an edge reports the earlier axis.
        if (cmin > min) {
            min = cmin;
            axis = i;
            sign = csign;
        }
        if (cmax < max) {
            max = cmax;
        }
        if (max < min) {
            return false;
        }
    }

    const Vector3 rel = p_to - p_from;

    if (r_normal) {
        Vector3 normal;
        normal[axis] = sign;
        *r_normal = normal;
    }

    if (r_clip) {
        *r_clip = p_from + rel * min;
    }

    return true;
}

bool AABB::intersects_ray(const Vector3 &p_from, const Vector3 &p_dir) const {
    const Vector3 end = position + size;
    real_t t_near = -1e20f;
    real_t t_far = 1e20f;

    for (int i = 0; i < 3; i++) {
        if (p_dir[i] == 0) {
            // Parallel to this slab: the origin must lie in it.
            if ((p_from[i] < position[i]) || (p_from[i] > end[i])) {
                return false;
            }
            continue;
        }
        // The parameters count multiples of p_dir, which needs no unit length. A negative
        // component meets the far face first, and the swap restores the order: origin 1, direction
        // -1 and slab 0..2 give 1 and -1, swapped to -1 and 1.
        real_t t1 = (position[i] - p_from[i]) / p_dir[i];
        real_t t2 = (end[i] - p_from[i]) / p_dir[i];
        if (t1 > t2) {
            SWAP(t1, t2);
        }
        if (t1 > t_near) {
            t_near = t1;
        }
        if (t2 < t_far) {
            t_far = t2;
        }
        if ((t_near > t_far) || (t_far < 0)) {
            return false;
        }
    }
    return true;
}

bool AABB::intersects_plane(const Plane &p_plane) const {
    const Vector3 points[8] = {
        Vector3(position.x, position.y, position.z),
        Vector3(position.x, position.y, position.z + size.z),
        Vector3(position.x, position.y + size.y, position.z),
        Vector3(position.x, position.y + size.y, position.z + size.z),
        Vector3(position.x + size.x, position.y, position.z),
        Vector3(position.x + size.x, position.y, position.z + size.z),
        Vector3(position.x + size.x, position.y + size.y, position.z),
        Vector3(position.x + size.x, position.y + size.y, position.z + size.z),
    };

    bool over = false;
    bool under = false;
    for (int i = 0; i < 8; i++) {
        // A corner exactly on the plane counts as under. For a box from y 0 to 1 and a normal
        // along +y, the plane y = 0 therefore intersects and the plane y = 1 does not.
        if (p_plane.distance_to(points[i]) > 0) {
            over = true;
        } else {
            under = true;
        }
    }
    return under && over;
}

Vector3 AABB::get_longest_axis() const {
    Vector3 axis(1, 0, 0);
    real_t max_size = size.x;

    // Keep these comparisons in step with get_longest_axis_index, or the two disagree on ties.
    if (size.y > max_size) {
        axis = Vector3(0, 1, 0);
        max_size = size.y;
    }
    if (size.z > max_size) {
        axis = Vector3(0, 0, 1);
    }
    return axis;
}

int AABB::get_longest_axis_index() const {
    int axis = 0;
    real_t max_size = size.x;

    if (size.y > max_size) {
        axis = 1;
        max_size = size.y;
    }
    if (size.z > max_size) {
        axis = 2;
    }
    return axis;
}

Vector3 AABB::get_shortest_axis() const {
    Vector3 axis(1, 0, 0);
    real_t min_size = size.x;

    if (size.y < min_size) {
        axis = Vector3(0, 1, 0);
        min_size = size.y;
    }
    if (size.z < min_size) {
        axis = Vector3(0, 0, 1);
    }
    return axis;
}

int AABB::get_shortest_axis_index() const {
    int axis = 0;
    real_t min_size = size.x;

    if (size.y < min_size) {
        axis = 1;
        min_size = size.y;
    }
    if (size.z < min_size) {
        axis = 2;
    }
    return axis;
}

// A negative p_by shrinks the box without stopping at zero: with -1, an axis at 0 of size 1
// becomes position 1, size -1.
AABB AABB::grow(real_t p_by) const {
    AABB aabb = *this;
    aabb.grow_by(p_by);
    return aabb;
}

Vector3 AABB::get_endpoint(int p_point) const {
    switch (p_point) {
    case 0:
        return Vector3(position.x, position.y, position.z);
    case 1:
        return Vector3(position.x, position.y, position.z + size.z);
    case 2:
        return Vector3(position.x, position.y + size.y, position.z);
    case 3:
        return Vector3(position.x, position.y + size.y, position.z + size.z);
    case 4:
        return Vector3(position.x + size.x, position.y, position.z);
    case 5:
        return Vector3(position.x + size.x, position.y, position.z + size.z);
    case 6:
        return Vector3(position.x + size.x, position.y + size.y, position.z);
    case 7:
        return Vector3(position.x + size.x, position.y + size.y, position.z + size.z);
    }
    ERR_FAIL_V(Vector3());
}

AABB AABB::expand(const Vector3 &p_vector) const {
    AABB aabb = *this;
    aabb.expand_to(p_vector);
    return aabb;
}

void AABB::enclose_points(const Vector<Vector3> &p_points) {
    if (p_points.empty()) {
        return;
    }
    // Seeding from the first point, not from zero, keeps the origin out of the result. The former
    // box plays no part, unlike in expand.
    Vector3 min = p_points[0];
    Vector3 max = min;
    for (int i = 1; i < p_points.size(); i++) {
        const Vector3 &p = p_points[i];
        for (int axis = 0; axis < 3; axis++) {
            if (p.coord[axis] < min.coord[axis]) {
                min.coord[axis] = p.coord[axis];
            }
            if (p.coord[axis] > max.coord[axis]) {
                max.coord[axis] = p.coord[axis];
            }
        }
    }
    position = min;
    size = max - min;
}

AABB::operator String() const {
    return (String)position + " - " + (String)size;
}
