#ifndef VEXEL_AABB_H
#define VEXEL_AABB_H

// AABB: an axis-aligned box, position (the minimum corner) and size; end = position + size. Unlike
// Rect2, a point on the far faces is inside (has_point), and boxes that only touch do not intersect.

#include "core/math/plane.h"
#include "core/math/vector3.h"
#include "core/templates/vector.h"

struct AABB {
    Vector3 position;
    Vector3 size;

    real_t get_area() const; // volume
    _FORCE_INLINE_ bool has_no_area() const { return (size.x <= 0 || size.y <= 0 || size.z <= 0); }
    _FORCE_INLINE_ bool has_no_surface() const { return (size.x <= 0 && size.y <= 0 && size.z <= 0); }

    const Vector3 &get_position() const { return position; }
    void set_position(const Vector3 &p_pos) { position = p_pos; }
    const Vector3 &get_size() const { return size; }
    void set_size(const Vector3 &p_size) { size = p_size; }
    _FORCE_INLINE_ Vector3 get_end() const { return position + size; }
    _FORCE_INLINE_ Vector3 get_center() const { return position + (size * 0.5f); }

    // Exact: the six components compared in order, position first. A NaN makes a box unequal even
    // to itself; 0.0 equals -0.0.
    bool operator==(const AABB &p_rval) const;
    bool operator!=(const AABB &p_rval) const;

    bool is_equal_approx(const AABB &p_aabb) const;
    // Touching boxes do not intersect.
    _FORCE_INLINE_ bool intersects(const AABB &p_aabb) const;
    // Touching boxes do intersect.
    _FORCE_INLINE_ bool intersects_inclusive(const AABB &p_aabb) const;
    // The far faces compare strictly, so a box does not enclose an equal box.
    _FORCE_INLINE_ bool encloses(const AABB &p_aabb) const;

    // The smallest box holding both (no special case for an empty box).
    AABB merge(const AABB &p_with) const;
    void merge_with(const AABB &p_aabb);
    // The overlap; the zero box when the boxes are apart, a box of zero thickness when they touch.
    AABB intersection(const AABB &p_aabb) const;
    // Slab test over x, y, z of the segment from p_from to p_to (touching counts). On a hit r_clip
    // (optional) receives the entry point and r_normal (optional) the unit axis of the entry face,
    // pointing against the motion; both zero-normal and clip = p_from when the segment starts inside.
    bool intersects_segment(const Vector3 &p_from, const Vector3 &p_to, Vector3 *r_clip = nullptr,
                            Vector3 *r_normal = nullptr) const;
    // Whether the half-line from p_from along p_dir meets the box (touching counts). A zero
    // direction tests whether p_from lies in the box.
    bool intersects_ray(const Vector3 &p_from, const Vector3 &p_dir) const;
    // False when the box lies wholly in front of one of the (outward) planes, or when on some axis
    // every point lies beyond one side of the box.
    _FORCE_INLINE_ bool intersects_convex(const Plane *p_planes, int p_plane_count, const Vector3 *p_points,
                                          int p_point_count) const;
    // At least one corner over the plane and at least one not.
    bool intersects_plane(const Plane &p_plane) const;

    // Both faces included.
    _FORCE_INLINE_ bool has_point(const Vector3 &p_point) const;
    // Per axis the position where p_normal's component is positive, else the end: the corner
    // opposite to p_normal.
    _FORCE_INLINE_ Vector3 get_support(const Vector3 &p_normal) const;

    // Ties keep the earlier axis.
    Vector3 get_longest_axis() const;
    int get_longest_axis_index() const;
    _FORCE_INLINE_ real_t get_longest_axis_size() const;

    Vector3 get_shortest_axis() const;
    int get_shortest_axis_index() const;
    _FORCE_INLINE_ real_t get_shortest_axis_size() const;

    // Every face moved out by p_by.
    AABB grow(real_t p_by) const;
    _FORCE_INLINE_ void grow_by(real_t p_amount);

    // Corner 0 to 7: bit 2 adds size.x, bit 1 size.y, bit 0 size.z. Any other index reports and
    // gives (0, 0, 0).
    Vector3 get_endpoint(int p_point) const;

    // The smallest box holding this one and the point.
    AABB expand(const Vector3 &p_vector) const;
    _FORCE_INLINE_ void expand_to(const Vector3 &p_vector);
    // The bounding box of the points (per-axis minimum and maximum); an empty array changes nothing.
    void enclose_points(const Vector<Vector3> &p_points);

    // The same volume with a non-negative size.
    _FORCE_INLINE_ AABB abs() const {
        return AABB(Vector3(position.x + MIN(size.x, 0), position.y + MIN(size.y, 0), position.z + MIN(size.z, 0)),
                    size.abs());
    }

    // The position's text, " - ", the size's text.
    operator String() const;

    _FORCE_INLINE_ AABB() {}
    inline AABB(const Vector3 &p_pos, const Vector3 &p_size) : position(p_pos), size(p_size) {}
};

inline bool AABB::intersects(const AABB &p_aabb) const {
    if (position.x >= (p_aabb.position.x + p_aabb.size.x)) {
        return false;
    }
    if ((position.x + size.x) <= p_aabb.position.x) {
        return false;
    }
    if (position.y >= (p_aabb.position.y + p_aabb.size.y)) {
        return false;
    }
    if ((position.y + size.y) <= p_aabb.position.y) {
        return false;
    }
    if (position.z >= (p_aabb.position.z + p_aabb.size.z)) {
        return false;
    }
    if ((position.z + size.z) <= p_aabb.position.z) {
        return false;
    }
    return true;
}

inline bool AABB::intersects_inclusive(const AABB &p_aabb) const {
    if (position.x > (p_aabb.position.x + p_aabb.size.x)) {
        return false;
    }
    if ((position.x + size.x) < p_aabb.position.x) {
        return false;
    }
    if (position.y > (p_aabb.position.y + p_aabb.size.y)) {
        return false;
    }
    if ((position.y + size.y) < p_aabb.position.y) {
        return false;
    }
    if (position.z > (p_aabb.position.z + p_aabb.size.z)) {
        return false;
    }
    if ((position.z + size.z) < p_aabb.position.z) {
        return false;
    }
    return true;
}

inline bool AABB::encloses(const AABB &p_aabb) const {
    const Vector3 src_min = position;
    const Vector3 src_max = position + size;
    const Vector3 dst_min = p_aabb.position;
    const Vector3 dst_max = p_aabb.position + p_aabb.size;

    return ((src_min.x <= dst_min.x) && (src_max.x > dst_max.x) && (src_min.y <= dst_min.y) &&
            (src_max.y > dst_max.y) && (src_min.z <= dst_min.z) && (src_max.z > dst_max.z));
}

Vector3 AABB::get_support(const Vector3 &p_normal) const {
    const Vector3 end = position + size;
    return Vector3((p_normal.x > 0) ? position.x : end.x, (p_normal.y > 0) ? position.y : end.y,
                   (p_normal.z > 0) ? position.z : end.z);
}

bool AABB::intersects_convex(const Plane *p_planes, int p_plane_count, const Vector3 *p_points,
                             int p_point_count) const {
    const Vector3 half_extents = size * 0.5f;
    const Vector3 ofs = position + half_extents;

    for (int i = 0; i < p_plane_count; i++) {
        const Plane &p = p_planes[i];
        // The corner farthest behind the plane.
        const Vector3 point((p.normal.x > 0) ? -half_extents.x : half_extents.x,
                            (p.normal.y > 0) ? -half_extents.y : half_extents.y,
                            (p.normal.z > 0) ? -half_extents.z : half_extents.z);
        if (p.distance_to(point + ofs) > 0) {
            return false;
        }
    }

    // The shape's points may all lie beyond one side of the box on some axis.
    const Vector3 bmin = ofs - half_extents;
    const Vector3 bmax = ofs + half_extents;
    for (int axis = 0; axis < 3; axis++) {
        int bad_point_count_positive = 0;
        int bad_point_count_negative = 0;
        for (int i = 0; i < p_point_count; i++) {
            if (p_points[i].coord[axis] > bmax.coord[axis]) {
                bad_point_count_positive++;
            }
            if (p_points[i].coord[axis] < bmin.coord[axis]) {
                bad_point_count_negative++;
            }
        }
        if (p_point_count > 0 && bad_point_count_negative == p_point_count) {
            return false;
        }
        if (p_point_count > 0 && bad_point_count_positive == p_point_count) {
            return false;
        }
    }

    return true;
}

bool AABB::has_point(const Vector3 &p_point) const {
    if (p_point.x < position.x) {
        return false;
    }
    if (p_point.y < position.y) {
        return false;
    }
    if (p_point.z < position.z) {
        return false;
    }
    if (p_point.x > position.x + size.x) {
        return false;
    }
    if (p_point.y > position.y + size.y) {
        return false;
    }
    if (p_point.z > position.z + size.z) {
        return false;
    }
    return true;
}

inline void AABB::expand_to(const Vector3 &p_vector) {
    Vector3 begin = position;
    Vector3 end = position + size;

    if (p_vector.x < begin.x) {
        begin.x = p_vector.x;
    }
    if (p_vector.y < begin.y) {
        begin.y = p_vector.y;
    }
    if (p_vector.z < begin.z) {
        begin.z = p_vector.z;
    }

    if (p_vector.x > end.x) {
        end.x = p_vector.x;
    }
    if (p_vector.y > end.y) {
        end.y = p_vector.y;
    }
    if (p_vector.z > end.z) {
        end.z = p_vector.z;
    }

    position = begin;
    size = end - begin;
}

real_t AABB::get_longest_axis_size() const {
    real_t max_size = size.x;
    if (size.y > max_size) {
        max_size = size.y;
    }
    if (size.z > max_size) {
        max_size = size.z;
    }
    return max_size;
}

real_t AABB::get_shortest_axis_size() const {
    real_t max_size = size.x;
    if (size.y < max_size) {
        max_size = size.y;
    }
    if (size.z < max_size) {
        max_size = size.z;
    }
    return max_size;
}

void AABB::grow_by(real_t p_amount) {
    position.x -= p_amount;
    position.y -= p_amount;
    position.z -= p_amount;
    size.x += 2.0f * p_amount;
    size.y += 2.0f * p_amount;
    size.z += 2.0f * p_amount;
}

#endif // VEXEL_AABB_H
