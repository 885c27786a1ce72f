#ifndef VEXEL_GRADIENT_H
#define VEXEL_GRADIENT_H

// Gradient: colours at offsets, blended between neighbouring stops (linearly, constantly or by a
// Catmull-Rom spline). The stops are kept in the order they were given and sorted by offset
// lazily, by the first reading operation after a change that may have disordered them; indices of
// get_offset, get_color, set_offset and set_color count in sorted order, those of remove_point,
// get_offsets and get_colors in storage order.
//
// One thread at a time: readers sort, so they write.

#include "core/io/resource.h"
#include "core/math/color.h"
#include "core/templates/vector.h"
#include "core/variant/type_info.h"
#include "core/variant/variant.h"

class Gradient : public Resource {
    VXCLASS(Gradient, Resource);

public:
    // Fixed width; any value is stored, those outside the list blend linearly.
    enum InterpolationMode : int32_t {
        GRADIENT_INTERPOLATE_LINEAR,
        GRADIENT_INTERPOLATE_CONSTANT,
        GRADIENT_INTERPOLATE_CUBIC,
    };

    struct Point {
        float offset = 0; // any value, not clamped
        Color color = Color(0, 0, 0, 1);
        bool operator<(const Point &p_other) const { return offset < p_other.offset; }
    };

private:
    Vector<Point> points;
    bool is_sorted = true; // a promise: true only while the storage order is ascending
    InterpolationMode interpolation_mode = GRADIENT_INTERPOLATE_LINEAR;

    void _update_sorting();

protected:
    static void _bind_methods();

public:
    void add_point(float p_offset, const Color &p_color);
    void remove_point(int p_index); // storage order; the last stop stays
    void set_offset(int pos, float p_offset);
    float get_offset(int pos);
    void set_color(int pos, const Color &p_color);
    Color get_color(int pos);

    void set_offsets(const PoolRealArray &p_offsets); // grows with opaque black stops
    PoolRealArray get_offsets() const;
    void set_colors(const PoolColorArray &p_colors);
    PoolColorArray get_colors() const;

    void set_interpolation_mode(InterpolationMode p_mode);
    InterpolationMode get_interpolation_mode() { return interpolation_mode; }

    int get_point_count() const { return points.size(); }
    bool is_points_sorted() const { return is_sorted; }
    // Opaque black without stops; the end stops' colours outside them.
    Color interpolate(float p_offset);

    Gradient();
};

VARIANT_ENUM_CAST(Gradient::InterpolationMode)

#endif // VEXEL_GRADIENT_H
