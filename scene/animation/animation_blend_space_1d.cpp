/*
 * Blends child animation nodes by where one float, read from the tree on each pass, falls among
 * their positions. The points sit in a fixed table whose first blend_points_used slots are live;
 * the editing methods check the index first, then change the table, and emit tree_changed when a
 * node comes, goes or is replaced. Each stored node has its own tree_changed connected to this
 * space, so a child's change is passed on upward, and edits must keep connections and slots in
 * step. process turns positions into weights and runs the live points.
 */
#include "scene/animation/animation_blend_space_1d.h"

#include "core/object/class_db.h"

void AnimationNodeBlendSpace1D::get_parameter_list(List<PropertyInfo> *r_list) const {
    r_list->push_back(PropertyInfo(Variant::REAL, blend_position));
}

void AnimationNodeBlendSpace1D::_validate_property(PropertyInfo &r_property) const {
    // With 5 live points, "blend_point_5/pos" is switched off and "blend_point_4/pos" stays, as
    // slots count from 0.
    if (blend_point_table::is_unused_point_property(r_property.name, blend_points_used)) {
        r_property.usage = 0; // only the live points are listed and stored
    }
    AnimationRootNode::_validate_property(r_property);
}

// Child names are slot numbers in decimal, so "3" leads to slot 3. A number outside the live slots
// is reported by the getter and gives a null reference.
Ref<AnimationNode> AnimationNodeBlendSpace1D::get_child_by_name(const StringName &p_name) {
    return get_blend_point_node(String(p_name).to_int());
}

void AnimationNodeBlendSpace1D::add_blend_point(const Ref<AnimationRootNode> &p_node, float p_position,
                                                int p_at_index) {
    // The checks all come before the first change, so a refused point leaves the table, the count
    // and the connections as they were.
    ERR_FAIL_COND(blend_points_used >= MAX_BLEND_POINTS);
    ERR_FAIL_COND(p_node.is_null());
    ERR_FAIL_COND(p_at_index < -1 || p_at_index > blend_points_used);
    // Holding itself, the space would forward its own "tree_changed" and process itself without end.
    ERR_FAIL_COND_MSG(p_node->holds_node(this),
                      "A blend point's node may not be the blend space itself, nor hold it, nor nest deeper than " +
                          itos(MAX_GRAPH_DEPTH) + " levels.");

    // Inserting at 1 among 3 points moves slots 1 and 2 to 2 and 3; appending moves nothing. The
    // connection made next is reference counted because one node may sit in several slots, and
    // removing one of them must not silence the others.
    blend_point_table::insert(blend_points, blend_points_used, p_at_index == -1 ? blend_points_used : p_at_index, p_node, p_position);
    (void)p_node->connect("tree_changed", this, "_tree_changed", Vector<Variant>(), CONNECT_REFERENCE_COUNTED);
    (void)emit_signal("tree_changed"); // nobody listening is no failure
}

// No signal follows, since the child nodes stay the same; the next process call reads the new
// position.
void AnimationNodeBlendSpace1D::set_blend_point_position(int p_point, float p_position) {
    ERR_FAIL_INDEX(p_point, blend_points_used);
    blend_points[p_point].position = p_position;
}

float AnimationNodeBlendSpace1D::get_blend_point_position(int p_point) const {
    ERR_FAIL_INDEX_V(p_point, blend_points_used, 0);
    return blend_points[p_point].position;
}

void AnimationNodeBlendSpace1D::set_blend_point_node(int p_point, const Ref<AnimationRootNode> &p_node) {
    ERR_FAIL_INDEX(p_point, blend_points_used);
    ERR_FAIL_COND(p_node.is_null());
    ERR_FAIL_COND_MSG(p_node->holds_node(this),
                      "A blend point's node may not be the blend space itself, nor hold it, nor nest deeper than " +
                          itos(MAX_GRAPH_DEPTH) + " levels.");

    // This reference aliases the slot, so the old node must be disconnected before the assignment
    // replaces it. Passing the node already held ends with the same number of connections.
    Ref<AnimationRootNode> &node = blend_points[p_point].node;
    node->disconnect("tree_changed", this, "_tree_changed");
    node = p_node;
    (void)node->connect("tree_changed", this, "_tree_changed", Vector<Variant>(), CONNECT_REFERENCE_COUNTED);
    (void)emit_signal("tree_changed");
}

Ref<AnimationRootNode> AnimationNodeBlendSpace1D::get_blend_point_node(int p_point) const {
    ERR_FAIL_INDEX_V(p_point, blend_points_used, Ref<AnimationRootNode>());
    return blend_points[p_point].node;
}

void AnimationNodeBlendSpace1D::remove_blend_point(int p_point) {
    ERR_FAIL_INDEX(p_point, blend_points_used);
    ERR_FAIL_COND(blend_points[p_point].node.is_null());

    // Disconnect while the slot still holds the node: the removal overwrites the slot with its
    // neighbour or clears it.
    blend_points[p_point].node->disconnect("tree_changed", this, "_tree_changed");
    blend_point_table::remove(blend_points, blend_points_used, p_point);
    (void)emit_signal("tree_changed");
}

// Setter behind the numbered node properties. An index equal to the count appends a point at
// position 0, which the matching pos property can then move; a lower index replaces a node, and a
// higher one is refused by set_blend_point_node, so the slots fill without gaps.
void AnimationNodeBlendSpace1D::_add_blend_point(int p_index, const Ref<AnimationRootNode> &p_node) {
    if (p_index == blend_points_used) {
        add_blend_point(p_node, 0, -1);
        return;
    }
    set_blend_point_node(p_index, p_node);
}

void AnimationNodeBlendSpace1D::_tree_changed() {
    (void)emit_signal("tree_changed");
}

// The end being set gives way and the other stays: a min of 3 against a max of 1 becomes 0. A min
// below the max is kept however close it is, such as 0.5.
void AnimationNodeBlendSpace1D::set_min_space(float p_min) {
    min_space = p_min;
    if (min_space >= max_space) {
        min_space = max_space - 1.0f;
    }
}

// The mirror of set_min_space: a max of -2 against a min of -1 becomes 0.
void AnimationNodeBlendSpace1D::set_max_space(float p_max) {
    max_space = p_max;
    if (min_space >= max_space) {
        max_space = min_space + 1.0f;
    }
}

float AnimationNodeBlendSpace1D::process(float p_time, bool p_seek) {
    const int used = blend_points_used;
    const BlendPoint<float> *points = blend_points;
    if (used == 0) {
        return 0;
    }
    // A lone point gets full weight wherever the parameter stands.
    if (used == 1) {
        return blend_node(points[0].name, points[0].node, p_time, p_seek, 1.0f, FILTER_IGNORE, false);
    }

    const float x = get_parameter(blend_position);
    float weights[MAX_BLEND_POINTS] = {};

    // The nearest point at or below x, and the nearest above it; the earlier index wins a tie.
    int lower = -1;
    int upper = -1;
    // The points need no sorted order, as the scan looks at each one. A point exactly at x counts
    // as lower, which keeps upper strictly above x and so the divisor below greater than 0.
    for (int i = 0; i < used; i++) {
        const float p = points[i].position;
        if (x >= p) {
            if (lower == -1 || x - p < x - points[lower].position) {
                lower = i;
            }
        } else if (upper == -1 || p - x < points[upper].position - x) {
            upper = i;
        }
    }

    // With points at -1, 0 and 2 and x at 0.5, the neighbours are 0 and 2, t is 0.25 and the
    // weights are 0.75 and 0.25. Beyond either end only one neighbour exists and takes the full
    // weight, so nothing is extrapolated.
    if (lower != -1 && upper != -1) {
        const float t = (x - points[lower].position) / (points[upper].position - points[lower].position);
        weights[lower] = 1.0f - t;
        weights[upper] = t;
    } else if (lower != -1) {
        weights[lower] = 1.0f;
    } else if (upper != -1) {
        weights[upper] = 1.0f;
    }

    // Starting from 0 keeps the result from going negative.
    float longest = 0;
    for (int i = 0; i < used; i++) {
        const float rem = blend_node(points[i].name, points[i].node, p_time, p_seek, weights[i], FILTER_IGNORE, false);
        longest = MAX(longest, rem);
    }
    return longest;
}

// The -1 is the default for p_at_index, so a caller by name can leave it out and append.
// _add_blend_point and _tree_changed are bound because the properties and the signal connections
// find them by name.
void AnimationNodeBlendSpace1D::_bind_methods() {
    ClassDB::bind_method("add_blend_point", &AnimationNodeBlendSpace1D::add_blend_point, -1);
    ClassDB::bind_method("set_blend_point_position", &AnimationNodeBlendSpace1D::set_blend_point_position);
    ClassDB::bind_method("get_blend_point_position", &AnimationNodeBlendSpace1D::get_blend_point_position);
    ClassDB::bind_method("set_blend_point_node", &AnimationNodeBlendSpace1D::set_blend_point_node);
    ClassDB::bind_method("get_blend_point_node", &AnimationNodeBlendSpace1D::get_blend_point_node);
    ClassDB::bind_method("remove_blend_point", &AnimationNodeBlendSpace1D::remove_blend_point);
    ClassDB::bind_method("get_blend_point_count", &AnimationNodeBlendSpace1D::get_blend_point_count);
    ClassDB::bind_method("set_min_space", &AnimationNodeBlendSpace1D::set_min_space);
    ClassDB::bind_method("get_min_space", &AnimationNodeBlendSpace1D::get_min_space);
    ClassDB::bind_method("set_max_space", &AnimationNodeBlendSpace1D::set_max_space);
    ClassDB::bind_method("get_max_space", &AnimationNodeBlendSpace1D::get_max_space);
    ClassDB::bind_method("set_snap", &AnimationNodeBlendSpace1D::set_snap);
    ClassDB::bind_method("get_snap", &AnimationNodeBlendSpace1D::get_snap);
    ClassDB::bind_method("set_value_label", &AnimationNodeBlendSpace1D::set_value_label);
    ClassDB::bind_method("get_value_label", &AnimationNodeBlendSpace1D::get_value_label);
    ClassDB::bind_method("_add_blend_point", &AnimationNodeBlendSpace1D::_add_blend_point);
    ClassDB::bind_method("_tree_changed", &AnimationNodeBlendSpace1D::_tree_changed);

    const StringName space = "AnimationNodeBlendSpace1D";
    // All 64 slots are registered once for the class, and _validate_property switches off those an
    // instance does not use. The last argument is the slot number passed to the shared setter and
    // getter. The node comes before pos because set_blend_point_position refuses a slot that is
    // not live yet.
    for (int i = 0; i < MAX_BLEND_POINTS; i++) {
        const String prefix = "blend_point_" + itos(i);
        ClassDB::add_property(space,
                              PropertyInfo(Variant::OBJECT, prefix + "/node", PROPERTY_HINT_RESOURCE_TYPE,
                                           "AnimationRootNode", PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                              "_add_blend_point", "get_blend_point_node", i);
        ClassDB::add_property(space,
                              PropertyInfo(Variant::REAL, prefix + "/pos", PROPERTY_HINT_NONE, "",
                                           PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                              "set_blend_point_position", "get_blend_point_position", i);
    }
    ClassDB::add_property(space, PropertyInfo(Variant::REAL, "min_space", PROPERTY_HINT_NONE, "",
                                              PROPERTY_USAGE_NOEDITOR),
                          "set_min_space", "get_min_space");
    ClassDB::add_property(space, PropertyInfo(Variant::REAL, "max_space", PROPERTY_HINT_NONE, "",
                                              PROPERTY_USAGE_NOEDITOR),
                          "set_max_space", "get_max_space");
    ClassDB::add_property(space, PropertyInfo(Variant::REAL, "snap", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
                          "set_snap", "get_snap");
    ClassDB::add_property(space, PropertyInfo(Variant::STRING, "value_label", PROPERTY_HINT_NONE, "",
                                              PROPERTY_USAGE_NOEDITOR),
                          "set_value_label", "get_value_label");
}
