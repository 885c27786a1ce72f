#ifndef VEXEL_CURVE_H
#define VEXEL_CURVE_H

// Curve: a value over the offsets 0 to 1, cubic between points whose left and right slopes are
// free or follow the straight line to the neighbour; sampled exactly or from a bake of
// bake_resolution values rebuilt lazily after every edit. Its value range is a hint only.
//
// Curve2D: a path in the plane as a chain of cubic Bezier segments through its points. Sampled by
// segment and parameter, by distance along the baked curve (points about one bake interval
// apart, rebuilt lazily after every edit) and as an adaptive polyline.
//
// One thread at a time: baking happens inside const queries and takes no lock.

#include "core/io/resource.h"
#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "core/templates/map.h"
#include "core/templates/pool_vector.h"
#include "core/templates/vector.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/type_info.h"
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

class Curve : public Resource {
    VXCLASS(Curve, Resource);

public:
    static const int MIN_X = 0;
    static const int MAX_X = 1;
    static constexpr double MIN_RANGE = 0.01; // the smallest gap the range setters keep

    // Fixed width: the stored form sets it from a file, so a bad value is caught by the check.
    enum TangentMode : int32_t {
        TANGENT_FREE = 0,
        TANGENT_LINEAR,
        TANGENT_MODE_COUNT,
    };

    struct Point {
        Vector2 position; // x: offset, kept in [0, 1] when added; y: value, not limited
        real_t left_tangent = 0;  // slope dy/dx just left of the point
        real_t right_tangent = 0; // slope dy/dx just right of the point
        TangentMode left_mode = TANGENT_FREE;
        TangentMode right_mode = TANGENT_FREE;
    };

private:
    Vector<Point> _points;        // ascending x while edited through add_point and set_point_offset
    bool _baked_dirty = false;    // _baked_values no longer match the points
    Vector<real_t> _baked_values; // bake_resolution samples; meaningful only while not dirty
    int _bake_resolution = 100;   // 1 to 1000
    float _min_value = 0;
    float _max_value = 1;
    int _range_set_flags = 0; // 1: the maximum was set once; 2: the minimum was set once

    void _invalidate_bake();
    void _update_linear_tangents(int p_index);
    int _find_point_index(real_t p_offset) const;
    real_t _evaluate_segment(real_t p_offset) const;

protected:
    static void _bind_methods();

public:
    int get_point_count() const { return _points.size(); }
    // The point's index; x is clamped to [0, 1], y kept.
    int add_point(const Vector2 &p_position, real_t p_left_tangent = 0, real_t p_right_tangent = 0,
                  TangentMode p_left_mode = TANGENT_FREE, TangentMode p_right_mode = TANGENT_FREE);
    void remove_point(int p_index);
    void clear_points();
    Vector2 get_point_position(int p_index) const;
    void set_point_value(int p_index, real_t p_value);
    // The point's new index, -1 on a bad index.
    int set_point_offset(int p_index, real_t p_offset);

    real_t interpolate(real_t p_offset) const;
    real_t interpolate_baked(real_t p_offset); // bakes first when stale

    real_t get_point_left_tangent(int p_index) const;
    real_t get_point_right_tangent(int p_index) const;
    TangentMode get_point_left_mode(int p_index) const;
    TangentMode get_point_right_mode(int p_index) const;
    void set_point_left_tangent(int p_index, real_t p_tangent);
    void set_point_right_tangent(int p_index, real_t p_tangent);
    void set_point_left_mode(int p_index, TangentMode p_mode);
    void set_point_right_mode(int p_index, TangentMode p_mode);

    float get_min_value() const { return _min_value; }
    void set_min_value(float p_min);
    float get_max_value() const { return _max_value; }
    void set_max_value(float p_max);

    void clean_dupes();
    void bake();
    bool is_bake_stale() const { return _baked_dirty; }
    int get_bake_resolution() const { return _bake_resolution; }
    void set_bake_resolution(int p_resolution);

    Array _get_data() const;
    // Refused data leaves the points, the bake and the signals as they were.
    void _set_data(const Array &p_input);
};

VARIANT_ENUM_CAST(Curve::TangentMode)

// Curve3D: a path in space as Bezier segments with a tilt per point; sampled by segment, by
// distance along a bake of points one bake interval apart (with tilts and rotation-minimising up
// vectors), and as an adaptive polyline.
//
// One thread at a time: baking happens inside const queries and takes no lock.
class Curve3D : public Resource {
    VXCLASS(Curve3D, Resource);

    struct Point {
        Vector3 in;  // offset from position to the control point before it
        Vector3 out; // offset from position to the control point after it
        Vector3 position;
        real_t tilt = 0; // radians about the path's direction
    };

    Vector<Point> points;
    mutable bool baked_cache_dirty = false;
    mutable PoolVector3Array baked_point_cache;
    mutable PoolRealArray baked_tilt_cache;
    mutable PoolVector3Array baked_up_vector_cache; // empty while up vectors are disabled
    mutable float baked_max_ofs = 0;                // the baked length
    float bake_interval = 0.2f;                     // at least MIN_BAKE_INTERVAL: the setter refuses less
    bool up_vector_enabled = true;

    void _bake() const;
    void _mark_dirty();
    void _bake_segment3d(Map<float, Vector3> &r_bake, float p_begin, float p_end, const Vector3 &p_a,
                         const Vector3 &p_out, const Vector3 &p_b, const Vector3 &p_in, int p_depth, int p_max_depth,
                         float p_tol) const;

protected:
    static void _bind_methods();

public:
    // The property offers 0.01 and up; baking advances one interval a sample and the queries
    // divide by it.
    static constexpr float MIN_BAKE_INTERVAL = 0.01f;

    int get_point_count() const { return points.size(); }
    // Before p_atpos when 0 <= p_atpos < count, else at the end; tilt 0.
    void add_point(const Vector3 &p_position, const Vector3 &p_in = Vector3(), const Vector3 &p_out = Vector3(),
                   int p_atpos = -1);
    void set_point_position(int p_index, const Vector3 &p_position);
    Vector3 get_point_position(int p_index) const;
    void set_point_tilt(int p_index, real_t p_tilt);
    real_t get_point_tilt(int p_index) const;
    void set_point_in(int p_index, const Vector3 &p_in);
    Vector3 get_point_in(int p_index) const;
    void set_point_out(int p_index, const Vector3 &p_out);
    Vector3 get_point_out(int p_index) const;
    void remove_point(int p_index);
    void clear_points();

    Vector3 interpolate(int p_index, real_t p_offset) const;
    Vector3 interpolatef(real_t p_findex) const;

    // Below MIN_BAKE_INTERVAL (or not a number) is refused with a report; the old one stays.
    void set_bake_interval(float p_interval);
    float get_bake_interval() const { return bake_interval; }
    void set_up_vector_enabled(bool p_enable);
    bool is_up_vector_enabled() const { return up_vector_enabled; }

    float get_baked_length() const;
    Vector3 interpolate_baked(float p_offset, bool p_cubic = false) const;
    float interpolate_baked_tilt(float p_offset) const;
    Vector3 interpolate_baked_up_vector(float p_offset, bool p_apply_tilt = false) const;
    PoolVector3Array get_baked_points() const; // shared, copy-on-write
    PoolRealArray get_baked_tilts() const;
    PoolVector3Array get_baked_up_vectors() const;
    Vector3 get_closest_point(const Vector3 &p_to_point) const;
    float get_closest_offset(const Vector3 &p_to_point) const;

    PoolVector3Array tessellate(int p_max_stages = 5, float p_tolerance = 4) const;

    Dictionary _get_data() const;
    void _set_data(const Dictionary &p_data);
};

#endif // VEXEL_CURVE_H
