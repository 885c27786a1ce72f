#ifndef VEXEL_ANIMATION_BLEND_SPACE_1D_H
#define VEXEL_ANIMATION_BLEND_SPACE_1D_H

// AnimationNodeBlendSpace1D: up to 64 root nodes (its blend points) placed on one axis, blended by
// the per-tree parameter "blend_position". Each pass the two points that bracket the position share
// the weight by linear interpolation; every other point is processed at weight 0, so all keep time,
// and the longest remaining time among them is the result.
//
// The fixed point table and its operations are shared with the 2D space (blend_point_table).
//
// A blend space never holds itself: a point whose node is, or contains, the space (or nests deeper
// than AnimationNode::MAX_GRAPH_DEPTH) is refused.

#include "scene/animation/animation_tree.h"

// One slot of a blend space's point table. Slot i is named by the decimal text of i (its sub-path
// and child name) for good; the node and position move between slots.
template <class T>
struct BlendPoint {
    StringName name;
    Ref<AnimationRootNode> node; // never null in a live slot
    T position = T();
};

// The point-table operations the 1D and 2D spaces share. p_points holds MAX_BLEND_POINTS slots, of
// which the first r_used are live; callers check indexes and room first.
namespace blend_point_table {
constexpr int MAX_BLEND_POINTS = 64;

template <class T>
void name_slots(BlendPoint<T> *p_points) {
    for (int i = 0; i < MAX_BLEND_POINTS; i++) {
        p_points[i].name = itos(i);
    }
}

// Puts a point into slot p_index (0 .. r_used), moving the later points up.
template <class T>
void insert(BlendPoint<T> *p_points, int &r_used, int p_index, const Ref<AnimationRootNode> &p_node,
            const T &p_position) {
    for (int i = r_used; i > p_index; i--) {
        p_points[i].node = p_points[i - 1].node;
        p_points[i].position = p_points[i - 1].position;
    }
    p_points[p_index].node = p_node;
    p_points[p_index].position = p_position;
    r_used++;
}

// Drops the live point in slot p_index, moving the later points down.
template <class T>
void remove(BlendPoint<T> *p_points, int &r_used, int p_index) {
    for (int i = p_index; i < r_used - 1; i++) {
        p_points[i].node = p_points[i + 1].node;
        p_points[i].position = p_points[i + 1].position;
    }
    r_used--;
    p_points[r_used].node = Ref<AnimationRootNode>();
    p_points[r_used].position = T();
}

template <class T>
void get_child_nodes(const BlendPoint<T> *p_points, int p_used, List<AnimationNode::ChildNode> *r_child_nodes) {
    for (int i = 0; i < p_used; i++) {
        AnimationNode::ChildNode child;
        child.name = p_points[i].name;
        child.node = p_points[i].node;
        r_child_nodes->push_back(child);
    }
}

// Whether a "blend_point_<i>/..." property names a slot at or beyond the live points.
inline bool is_unused_point_property(const String &p_name, int p_used) {
    if (!p_name.begins_with("blend_point_")) {
        return false;
    }
    return p_name.get_slicec('/', 0).get_slicec('_', 2).to_int() >= p_used;
}
} // namespace blend_point_table

class AnimationNodeBlendSpace1D : public AnimationRootNode {
    VXCLASS(AnimationNodeBlendSpace1D, AnimationRootNode);

public:
    static constexpr int MAX_BLEND_POINTS = blend_point_table::MAX_BLEND_POINTS;

private:
    BlendPoint<float> blend_points[MAX_BLEND_POINTS];
    int blend_points_used = 0; // slots 0 .. blend_points_used - 1 are the live points
    // For editors only: processing reads none of these, and positions are not limited to the axis.
    float min_space = -1.0f;
    float max_space = 1.0f;
    float snap = 0.1f;
    String value_label = "value";

    StringName blend_position = "blend_position";

    void _add_blend_point(int p_index, const Ref<AnimationRootNode> &p_node);
    void _tree_changed();

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    void get_parameter_list(List<PropertyInfo> *r_list) const override;
    Variant get_parameter_default_value(const StringName &p_parameter) const override {
        (void)p_parameter;
        return 0;
    }
    void get_child_nodes(List<ChildNode> *r_child_nodes) override {
        blend_point_table::get_child_nodes(blend_points, blend_points_used, r_child_nodes);
    }
    float process(float p_time, bool p_seek) override;
    String get_caption() const override { return "BlendSpace1D"; }
    Ref<AnimationNode> get_child_by_name(const StringName &p_name) override;

    // p_at_index -1 appends; otherwise the point goes in before the point at that index.
    void add_blend_point(const Ref<AnimationRootNode> &p_node, float p_position, int p_at_index = -1);
    void set_blend_point_position(int p_point, float p_position);
    float get_blend_point_position(int p_point) const;
    void set_blend_point_node(int p_point, const Ref<AnimationRootNode> &p_node);
    Ref<AnimationRootNode> get_blend_point_node(int p_point) const;
    void remove_blend_point(int p_point);
    int get_blend_point_count() const { return blend_points_used; }

    // Each end stays at least 1 away from the other: a collapsed or inverted axis is moved apart.
    void set_min_space(float p_min);
    float get_min_space() const { return min_space; }
    void set_max_space(float p_max);
    float get_max_space() const { return max_space; }
    void set_snap(float p_snap) { snap = p_snap; }
    float get_snap() const { return snap; }
    void set_value_label(const String &p_label) { value_label = p_label; }
    String get_value_label() const { return value_label; }

    AnimationNodeBlendSpace1D() { blend_point_table::name_slots(blend_points); }
};

#endif // VEXEL_ANIMATION_BLEND_SPACE_1D_H
