#ifndef VEXEL_ANIMATION_BLEND_SPACE_2D_H
#define VEXEL_ANIMATION_BLEND_SPACE_2D_H

// AnimationNodeBlendSpace2D: up to 64 root nodes (its blend points) placed in a plane, blended by
// the per-tree Vector2 parameter "blend_position" in one of three modes:
//   BLEND_MODE_INTERPOLATED     the triangle holding the position blends its corners by barycentric
//                               weights; outside every triangle the nearest edge place blends the
//                               edge's two ends; all other points play at weight 0
//   BLEND_MODE_DISCRETE         only the nearest point plays; a newly nearest one starts from 0
//   BLEND_MODE_DISCRETE_CARRY   as discrete, but the newly nearest point starts where the previous
//                               one had got to
// The triangles are made by hand or, with auto_triangles on, by a Delaunay triangulation of the
// points, requested by edits and run once per flush of the deferred-call queue (or as soon as the
// triangles are needed).
//
// The point table, its checks and its signal wiring are those of the 1D space.

#include "scene/animation/animation_blend_space_1d.h"

class AnimationNodeBlendSpace2D : public AnimationRootNode {
    VXCLASS(AnimationNodeBlendSpace2D, AnimationRootNode);

public:
    // Scripts may store any int: the fixed underlying type keeps other values defined (they take
    // the discrete path without carrying).
    enum BlendMode : int {
        BLEND_MODE_INTERPOLATED = 0,
        BLEND_MODE_DISCRETE = 1,
        BLEND_MODE_DISCRETE_CARRY = 2,
    };

    static constexpr int MAX_BLEND_POINTS = blend_point_table::MAX_BLEND_POINTS;

private:
    struct BlendTriangle {
        int points[3] = {0, 0, 0}; // live point indices, ascending
    };

    BlendPoint<Vector2> blend_points[MAX_BLEND_POINTS];
    int blend_points_used = 0; // slots 0 .. blend_points_used - 1 are the live points
    Vector<BlendTriangle> triangles; // no two hold the same three indices
    // For editors only: processing reads none of these.
    Vector2 min_space = Vector2(-1, -1);
    Vector2 max_space = Vector2(1, 1);
    Vector2 snap = Vector2(0.1f, 0.1f);
    String x_label = "x";
    String y_label = "y";
    BlendMode blend_mode = BLEND_MODE_INTERPOLATED;
    bool auto_triangles = true;
    bool triangles_dirty = false; // an automatic triangulation is queued and has not run yet

    StringName blend_position = "blend_position";
    StringName closest = "closest";                 // discrete modes: the point playing, -1 before the first
    StringName length_internal = "length_internal"; // discrete modes: start position + remaining time then

    void _add_blend_point(int p_index, const Ref<AnimationRootNode> &p_node);
    void _set_triangles(const PoolVector<int> &p_triangles);
    PoolVector<int> _get_triangles() const;
    void _tree_changed();
    void _request_auto_triangulation();
    void _update_triangles();
    float _process_interpolated(const Vector2 &p_point, float p_time, bool p_seek);
    float _process_discrete(const Vector2 &p_point, float p_time, bool p_seek);

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    void get_parameter_list(List<PropertyInfo> *r_list) const override;
    Variant get_parameter_default_value(const StringName &p_parameter) const override;
    void get_child_nodes(List<ChildNode> *r_child_nodes) override {
        blend_point_table::get_child_nodes(blend_points, blend_points_used, r_child_nodes);
    }
    float process(float p_time, bool p_seek) override;
    String get_caption() const override { return "BlendSpace2D"; }
    Ref<AnimationNode> get_child_by_name(const StringName &p_name) override;

    // p_at_index -1 appends; otherwise the point goes in before the point at that index, and the
    // triangles keep their corners.
    void add_blend_point(const Ref<AnimationRootNode> &p_node, const Vector2 &p_position, int p_at_index = -1);
    void set_blend_point_position(int p_point, const Vector2 &p_position);
    Vector2 get_blend_point_position(int p_point) const;
    void set_blend_point_node(int p_point, const Ref<AnimationRootNode> &p_node);
    Ref<AnimationRootNode> get_blend_point_node(int p_point) const;
    // The triangles that used the point are dropped; nothing is retriangulated.
    void remove_blend_point(int p_point);
    int get_blend_point_count() const { return blend_points_used; }

    // Stored sorted; a triangle of the same three points is refused.
    void add_triangle(int p_x, int p_y, int p_z, int p_at_index = -1);
    // Runs a pending triangulation first; -1 on a bad index.
    int get_triangle_point(int p_triangle, int p_point);
    void remove_triangle(int p_triangle);
    // Without running a pending triangulation.
    int get_triangle_count() const { return triangles.size(); }

    // Each component stays at least 1 away from the other corner's.
    void set_min_space(const Vector2 &p_min);
    Vector2 get_min_space() const { return min_space; }
    void set_max_space(const Vector2 &p_max);
    Vector2 get_max_space() const { return max_space; }
    void set_snap(const Vector2 &p_snap) { snap = p_snap; }
    Vector2 get_snap() const { return snap; }
    void set_x_label(const String &p_label) { x_label = p_label; }
    String get_x_label() const { return x_label; }
    void set_y_label(const String &p_label) { y_label = p_label; }
    String get_y_label() const { return y_label; }

    void set_auto_triangles(bool p_enable);
    bool get_auto_triangles() const { return auto_triangles; }
    void set_blend_mode(BlendMode p_mode) { blend_mode = p_mode; }
    BlendMode get_blend_mode() const { return blend_mode; }

    AnimationNodeBlendSpace2D() { blend_point_table::name_slots(blend_points); }
};

VARIANT_ENUM_CAST(AnimationNodeBlendSpace2D::BlendMode);

#endif // VEXEL_ANIMATION_BLEND_SPACE_2D_H
