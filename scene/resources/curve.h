#ifndef VEXEL_CURVE_H
#define VEXEL_CURVE_H

// Curve2D: a path in the plane as a chain of cubic Bezier segments through its points. Sampled by
// segment and parameter, by distance along the baked curve (points about one bake interval
// apart, rebuilt lazily after every edit) and as an adaptive polyline.
//
// One thread at a time: baking happens inside const queries and takes no lock.

#include "core/io/resource.h"
#include "core/math/vector2.h"
#include "core/templates/map.h"
#include "core/templates/pool_vector.h"
#include "core/templates/vector.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"

class Curve2D : public Resource {
    VXCLASS(Curve2D, Resource);

    struct Point {
        Vector2 in;  // offset from pos to the control point before it
        Vector2 out; // offset from pos to the control point after it
        Vector2 pos;
    };

    Vector<Point> points;
    mutable bool baked_cache_dirty = false; // the baked data must be rebuilt before use
    mutable PoolVector2Array baked_point_cache;
    mutable float baked_max_ofs = 0; // the baked length
    float bake_interval = 5;         // stored as given; baking and sampling use at least 0.01

    void _bake() const;
    float _interval() const;
    void _bake_segment2d(Map<float, Vector2> &r_bake, float p_begin, float p_end, const Vector2 &p_a,
                         const Vector2 &p_out, const Vector2 &p_b, const Vector2 &p_in, int p_depth, int p_max_depth,
                         float p_tol) const;
    void _mark_dirty();
    Dictionary _get_data() const;
    void _set_data(const Dictionary &p_data);

protected:
    static void _bind_methods();

public:
    int get_point_count() const { return points.size(); }
    // Before p_atpos when 0 <= p_atpos < count, else at the end.
    void add_point(const Vector2 &p_pos, const Vector2 &p_in = Vector2(), const Vector2 &p_out = Vector2(),
                   int p_atpos = -1);
    void set_point_position(int p_index, const Vector2 &p_pos);
    Vector2 get_point_position(int p_index) const;
    void set_point_in(int p_index, const Vector2 &p_in);
    Vector2 get_point_in(int p_index) const;
    void set_point_out(int p_index, const Vector2 &p_out);
    Vector2 get_point_out(int p_index) const;
    void remove_point(int p_index);
    void clear_points();

    // Segment p_index at parameter p_offset, clamped to the end points outside the segments.
    Vector2 interpolate(int p_index, float p_offset) const;
    Vector2 interpolatef(real_t p_findex) const;

    void set_bake_interval(float p_tolerance);
    float get_bake_interval() const { return bake_interval; }

    float get_baked_length() const;
    Vector2 interpolate_baked(float p_offset, bool p_cubic = false) const;
    PoolVector2Array get_baked_points() const; // shared, copy-on-write
    Vector2 get_closest_point(const Vector2 &p_to_point) const;
    float get_closest_offset(const Vector2 &p_to_point) const;

    PoolVector2Array tessellate(int p_max_stages = 5, float p_tolerance = 4) const;
};

#endif // VEXEL_CURVE_H
