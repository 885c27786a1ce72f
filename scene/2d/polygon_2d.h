#ifndef VEXEL_POLYGON_2D_H
#define VEXEL_POLYGON_2D_H

// Polygon2D: fills a polygon on its canvas item in one colour, per-vertex colours or a texture,
// optionally inverted (the area between the outline and a border rectangle), split into several
// polygons over one vertex list, and weighted to the bones of a 2D skeleton. Setters only ask for
// a redraw; the draw turns the state into one indexed triangle list for the visual server.

#include "core/string/node_path.h"
#include "core/variant/array.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

class Skeleton2D;

class Polygon2D : public Node2D {
    VXCLASS(Polygon2D, Node2D);

public:
    // One bone: its path from the skeleton node and one weight per drawn vertex.
    struct BoneEntry {
        NodePath path;
        Vector<real_t> weights;
    };

private:
    Vector<Vector2> polygon;
    Vector<Vector2> uv;
    Vector<Color> vertex_colors;
    Array polygons;
    int internal_vertex_count = 0;
    Vector<BoneEntry> bone_weights;
    Color color = Color(1, 1, 1, 1);
    Ref<Texture> texture;
    Vector2 tex_scale = Vector2(1, 1);
    Vector2 tex_ofs;
    float tex_rot = 0;
    bool invert = false;
    float invert_border = 100;
    bool antialiased = false;
    Vector2 offset;
    NodePath skeleton;
    ObjectID connected_skeleton_id = 0;

    void _draw();
    // Four bone slots per drawn vertex holding its largest weights, normalised to sum 1.
    void _build_skin(Skeleton2D *p_skeleton, int p_count, Vector<int> &r_bones, Vector<float> &r_weights) const;
    void _skeleton_bone_setup_changed() { update(); }

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_polygon(const Vector<Vector2> &p_polygon);
    Vector<Vector2> get_polygon() const { return polygon; }
    void set_uv(const Vector<Vector2> &p_uv);
    Vector<Vector2> get_uv() const { return uv; }
    void set_color(const Color &p_color);
    Color get_color() const { return color; }
    // Kept shared with the caller's array.
    void set_polygons(const Array &p_polygons);
    Array get_polygons() const { return polygons; }
    void set_vertex_colors(const Vector<Color> &p_colors);
    Vector<Color> get_vertex_colors() const { return vertex_colors; }
    void set_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_texture() const { return texture; }
    void set_texture_offset(const Vector2 &p_offset);
    Vector2 get_texture_offset() const { return tex_ofs; }
    void set_texture_rotation(float p_rotation);
    float get_texture_rotation() const { return tex_rot; }
    void set_texture_rotation_degrees(float p_degrees);
    float get_texture_rotation_degrees() const;
    void set_texture_scale(const Vector2 &p_scale);
    Vector2 get_texture_scale() const { return tex_scale; }
    void set_invert(bool p_invert);
    bool get_invert() const { return invert; }
    void set_antialiased(bool p_antialiased);
    bool get_antialiased() const { return antialiased; }
    void set_invert_border(float p_border);
    float get_invert_border() const { return invert_border; }
    void set_offset(const Vector2 &p_offset);
    Vector2 get_offset() const { return offset; }

    void add_bone(const NodePath &p_path, const Vector<real_t> &p_weights);
    int get_bone_count() const { return bone_weights.size(); }
    NodePath get_bone_path(int p_index) const;
    Vector<real_t> get_bone_weights(int p_index) const;
    void erase_bone(int p_idx);
    void clear_bones() { bone_weights.clear(); }
    void set_bone_path(int p_index, const NodePath &p_path);
    void set_bone_weights(int p_index, const Vector<real_t> &p_weights);

    void set_skeleton(const NodePath &p_skeleton);
    NodePath get_skeleton() const { return skeleton; }
    void set_internal_vertex_count(int p_count) { internal_vertex_count = p_count; }
    int get_internal_vertex_count() const { return internal_vertex_count; }

    // The bone list as [path text, weights, path text, weights, ...].
    void _set_bones(const Array &p_bones);
    Array _get_bones() const;

    ObjectID get_connected_skeleton_id() const { return connected_skeleton_id; }

    // The outline of an inverted polygon: seven points after the lowest one lead down a thin slit
    // to a border rectangle b away from the bounds, round it and back, so triangulating the result
    // fills the area between the polygon and the rectangle.
    static Vector<Vector2> invert_outline(const Vector<Vector2> &p_points, float p_border);
};

#endif // VEXEL_POLYGON_2D_H
