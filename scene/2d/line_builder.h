#ifndef VEXEL_LINE_BUILDER_H
#define VEXEL_LINE_BUILDER_H

// LineBuilder: turns a polyline and its drawing parameters into an indexed triangle list with
// optional per-vertex colours and texture coordinates, ready for one triangle-array command. A
// plain value: set the inputs, call build() once on a fresh builder, read the outputs.
//
// The line is a triangle strip along the points. Each vertex pair across it has an up side, along
// u = (f.y, -f.x) for the segment's unit direction f, and a down side along -u. All arithmetic is
// in single precision.
//
// Modes outside their lists: a joint mode other than sharp, bevel or round places the vertices as
// a bevel does but adds no joint geometry; a cap mode other than box or round acts as none; a
// texture mode other than none, tile or stretch emits texture coordinates, all with x 0.

#include "core/math/color.h"
#include "core/math/rect2.h"
#include "core/math/vector2.h"
#include "core/templates/vector.h"
#include "scene/2d/line_2d.h"

class Curve;
class Gradient;

class LineBuilder {
public:
    // Rim vertices of round joints and caps per half turn; the builder holds round_precision to
    // 1 .. this, so no stored value can make a joint allocate without bound.
    static constexpr int MAX_ROUND_PRECISION = 32;
    static int clamp_round_precision(int p_precision);

    // Inputs.
    Vector<Vector2> points;
    Line2D::LineJointMode joint_mode = Line2D::LINE_JOINT_SHARP;
    Line2D::LineCapMode begin_cap_mode = Line2D::LINE_CAP_NONE;
    Line2D::LineCapMode end_cap_mode = Line2D::LINE_CAP_NONE;
    float width = 10.0f;
    Curve *width_curve = nullptr; // not owned; null: width factor 1 everywhere
    Color default_color = Color(0.4f, 0.5f, 1.0f, 1.0f);
    Gradient *gradient = nullptr; // not owned; null: the flat default_color
    Line2D::LineTextureMode texture_mode = Line2D::LINE_TEXTURE_NONE;
    float sharp_limit = 2.0f;
    int round_precision = 8;
    float tile_aspect = 1.0f; // texture width / height; at or below 0 nothing is built

    // Outputs: whole triangles in indices; colors holds one flat entry without a gradient, else one
    // per vertex; uvs is empty in LINE_TEXTURE_NONE, else one per vertex (y 0 up, 1 down).
    Vector<Vector2> vertices;
    Vector<Color> colors;
    Vector<Vector2> uvs;
    Vector<int> indices;

    // Fills the outputs from the inputs. Expects empty outputs. Fewer than 2 points empties them;
    // a tile_aspect at or below 0 is reported and leaves them untouched.
    void build();

private:
    enum Orientation {
        UP = 0,
        DOWN = 1,
    };

    bool interpolate_color = false;
    int last_index[2] = { 0, 0 }; // vertex indices of the strip's end pair, by orientation
    float step_angle = 0; // π / round_precision, for every arc of one build

    static Orientation opposite(Orientation p_orientation) { return p_orientation == UP ? DOWN : UP; }

    // Starts a new strip at a vertex pair, without a triangle.
    void start_strip(const Vector2 &p_up, const Vector2 &p_down, const Color &p_color, float p_uvx);
    // Adds a quad (two triangles) from the strip's end pair to a new pair.
    void extend_strip(const Vector2 &p_up, const Vector2 &p_down, const Color &p_color, float p_uvx);
    // Adds one vertex on the side opposite p_orientation and one triangle around the strip's
    // p_orientation vertex, the hub of the fan.
    void add_fan_vertex(const Vector2 &p_position, Orientation p_orientation);
    // A fan on the circle around a joint, from the strip's outer vertex through p_angle.
    void add_joint_arc(const Vector2 &p_center, float p_angle, Orientation p_orientation);
    // A standalone half-disc fan for a round cap, not connected to the strip. p_texture_rect gives
    // the x range of its texture coordinates; y runs 0 .. 1.
    void add_cap_arc(const Vector2 &p_center, const Vector2 &p_start, float p_angle, const Color &p_color,
                     const Rect2 &p_texture_rect);
};

#endif // VEXEL_LINE_BUILDER_H
