#ifndef VEXEL_LINE_2D_H
#define VEXEL_LINE_2D_H

// Line2D: an open polyline of a given width drawn as one triangle array, with a choice of joints
// between segments, caps at both ends, a width profile (a Curve sampled from 0 at the first point
// to 1 at the last), colours along the line (a Gradient, or one flat colour) and a texture tiled or
// stretched along it. The node keeps only its parameters: every redraw builds the geometry anew
// (LineBuilder) and sends it to the canvas item as one command. Any change of a parameter, of the
// points or of the observed curve or gradient queues a redraw.
//
// Main thread only.

#include "core/math/color.h"
#include "core/math/vector2.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"
#include "scene/resources/texture.h"

class Line2D : public Node2D {
    VXCLASS(Line2D, Node2D);

public:
    // Fixed width: scenes and scripts store any integer here unchecked; LineBuilder says how it
    // draws values outside the lists.
    enum LineJointMode : int32_t {
        LINE_JOINT_SHARP = 0,
        LINE_JOINT_BEVEL,
        LINE_JOINT_ROUND,
    };
    enum LineCapMode : int32_t {
        LINE_CAP_NONE = 0,
        LINE_CAP_BOX,
        LINE_CAP_ROUND,
    };
    enum LineTextureMode : int32_t {
        LINE_TEXTURE_NONE = 0,
        LINE_TEXTURE_TILE,
        LINE_TEXTURE_STRETCH,
    };

private:
    PoolVector2Array _points; // local coordinates; shared copy-on-write with callers
    LineJointMode joint_mode = LINE_JOINT_SHARP;
    LineCapMode begin_cap_mode = LINE_CAP_NONE;
    LineCapMode end_cap_mode = LINE_CAP_NONE;
    float width = 10.0f; // full width in local units; never negative
    Ref<Curve> width_curve; // width factor along the line; "changed" observed while set
    Color default_color = Color(0.4f, 0.5f, 1.0f, 1.0f);
    Ref<Gradient> gradient; // "changed" observed while set
    Ref<Texture> texture;
    LineTextureMode texture_mode = LINE_TEXTURE_NONE;
    float sharp_limit = 2.0f; // miter limit in half-widths; never negative
    int round_precision = 8; // rim segments per half turn: 1 .. LineBuilder::MAX_ROUND_PRECISION
    bool antialiased = false;

    void _draw();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_points(const PoolVector2Array &p_points);
    PoolVector2Array get_points() const { return _points; }

    // An index outside 0 .. count-1 is reported and changes nothing (the getter answers (0, 0)).
    void set_point_position(int i, Vector2 p_position);
    Vector2 get_point_position(int i) const;
    int get_point_count() const { return _points.size(); }
    // A negative index, or one past the count, appends; otherwise inserts before that point.
    void add_point(Vector2 p_position, int p_index = -1);
    // A bad index is reported by the array; the redraw is queued either way.
    void remove_point(int p_index);
    // Queues a redraw only when there were points.
    void clear_points();

    void set_width(float p_width);
    float get_width() const { return width; }
    void set_curve(const Ref<Curve> &p_curve);
    Ref<Curve> get_curve() const { return width_curve; }
    void set_default_color(const Color &p_color);
    Color get_default_color() const { return default_color; }
    void set_gradient(const Ref<Gradient> &p_gradient);
    Ref<Gradient> get_gradient() const { return gradient; }
    void set_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_texture() const { return texture; }
    void set_texture_mode(LineTextureMode p_mode);
    LineTextureMode get_texture_mode() const { return texture_mode; }
    void set_joint_mode(LineJointMode p_mode);
    LineJointMode get_joint_mode() const { return joint_mode; }
    void set_begin_cap_mode(LineCapMode p_mode);
    LineCapMode get_begin_cap_mode() const { return begin_cap_mode; }
    void set_end_cap_mode(LineCapMode p_mode);
    LineCapMode get_end_cap_mode() const { return end_cap_mode; }
    void set_sharp_limit(float p_limit);
    float get_sharp_limit() const { return sharp_limit; }
    // Held to 1 .. LineBuilder::MAX_ROUND_PRECISION: each round joint and cap allocates that many
    // rim vertices per half turn, so a stored 2^31 would otherwise ask for billions.
    void set_round_precision(int p_precision);
    int get_round_precision() const { return round_precision; }
    void set_antialiased(bool p_antialiased);
    bool get_antialiased() const { return antialiased; }

    void _gradient_changed();
    void _curve_changed();

    Line2D() {}
};

VARIANT_ENUM_CAST(Line2D::LineJointMode);
VARIANT_ENUM_CAST(Line2D::LineCapMode);
VARIANT_ENUM_CAST(Line2D::LineTextureMode);

#endif // VEXEL_LINE_2D_H
