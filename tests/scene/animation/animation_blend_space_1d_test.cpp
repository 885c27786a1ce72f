#include "scene/animation/animation_blend_space_1d.h"

#include <gtest/gtest.h>

#include "scene/animation/animation_blend_tree.h"
#include "tests/scene/animation/animation_tree_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

// Every point is processed (weight 0 included, so none reads -1), the bracketing pair shares the
// weight, and the result is the longest time left among all points: lengths 10, 20, ... played 0.5.
TEST_F(BlendSpaceTest, OneDimensionBlendsTheTwoBracketingPoints) {
    const struct {
        std::vector<float> positions;
        float x;
        std::vector<float> weights;
    } cases[] = {
        {{-1, 1}, 0, {0.5f, 0.5f}},
        {{-1, 1}, 0.5f, {0.25f, 0.75f}},
        {{-1, 1}, 1, {0, 1}},  // at the top point: it is the lower neighbour, nothing above
        {{-1, 1}, -1, {1, 0}}, // at the bottom point: t = 0 towards the upper one
        {{-1, 1}, -3, {1, 0}},
        {{-1, 1}, 3, {0, 1}},
        {{0, 0}, 0.2f, {1, 0}}, // one place: the lower index is the lower neighbour
        {{0, 1, 2}, 0.5f, {0.5f, 0.5f, 0}},
        {{5}, -7, {1}}, // a lone point plays at full weight wherever the parameter is
    };
    for (const auto &c : cases) {
        const std::string what = "x = " + std::to_string(c.x) + " over " + std::to_string(c.positions.size());
        make_probes(int(c.positions.size()));
        Ref<AnimationNodeBlendSpace1D> space(memnew(AnimationNodeBlendSpace1D));
        for (size_t i = 0; i < c.positions.size(); i++) {
            space->add_blend_point(probes[i], c.positions[i]);
        }
        attach(space);
        set("blend_position", c.x);
        step(0.5f);
        expect_weights(weights(), c.weights, what);
        EXPECT_FLOAT_EQ(holder->result, 10.0f * c.positions.size() - 0.5f) << what;
    }

    Ref<AnimationNodeBlendSpace1D> empty(memnew(AnimationNodeBlendSpace1D));
    probes.clear();
    attach(empty);
    step(0.5f);
    EXPECT_EQ(holder->result, 0);
    EXPECT_EQ(empty->get_parameter_default_value("blend_position"), Variant(0)); // the integer 0
}

TEST(BlendSpace1DTest, PointsMoveBetweenNamedSlots) {
    Ref<AnimationNodeBlendSpace1D> space(memnew(AnimationNodeBlendSpace1D));
    Ref<PointProbe> n[7];
    for (Ref<PointProbe> &node : n) {
        node.instance();
    }
    space->add_blend_point(n[1], 0);
    space->add_blend_point(n[2], 1);
    space->add_blend_point(n[3], 2);
    space->add_blend_point(n[4], 0.5f, 1);
    ASSERT_EQ(space->get_blend_point_count(), 4);
    const Ref<AnimationRootNode> order[] = {n[1], n[4], n[2], n[3]};
    const float positions[] = {0, 0.5f, 1, 2};
    List<AnimationNode::ChildNode> children;
    space->get_child_nodes(&children);
    ASSERT_EQ(children.size(), 4);
    int i = 0;
    for (List<AnimationNode::ChildNode>::Element *E = children.front(); E; E = E->next(), i++) {
        EXPECT_EQ(E->get().name, StringName(itos(i)));
        EXPECT_EQ(E->get().node, Ref<AnimationNode>(order[i])) << i;
        EXPECT_EQ(space->get_blend_point_position(i), positions[i]) << i;
    }
    EXPECT_EQ(space->get_child_by_name("1"), Ref<AnimationNode>(n[4]));
    EXPECT_EQ(space->get_child_by_name("3"), Ref<AnimationNode>(n[3]));

    space->add_blend_point(n[5], 0, 4); // the index of the end appends
    EXPECT_EQ(space->get_blend_point_node(4), n[5]);

    ReportCounter reports;
    space->add_blend_point(n[6], 0, 6);
    space->add_blend_point(Ref<AnimationRootNode>(), 0);
    EXPECT_EQ(space->get_child_by_name("7"), Ref<AnimationNode>());
    space->set_blend_point_position(5, 1);
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.reports()[0].error, "Condition \"p_at_index < -1 || p_at_index > blend_points_used\" is true.");
    EXPECT_EQ(reports.reports()[1].error, "Condition \"p_node.is_null()\" is true.");
    EXPECT_EQ(reports.reports()[2].error, "Index p_point = 7 is out of bounds (blend_points_used = 5).");
    EXPECT_EQ(reports.reports()[3].error, "Index p_point = 5 is out of bounds (blend_points_used = 5).");
    EXPECT_EQ(space->get_blend_point_count(), 5);

    space->remove_blend_point(0);
    EXPECT_EQ(space->get_blend_point_node(0), n[4]);
    EXPECT_EQ(space->get_blend_point_position(0), 0.5f);
    EXPECT_EQ(space->get_blend_point_node(3), n[5]);
    EXPECT_FALSE(n[1]->is_connected("tree_changed", space.ptr(), "_tree_changed"));
    EXPECT_TRUE(n[4]->is_connected("tree_changed", space.ptr(), "_tree_changed"));

    // The table holds 64 points.
    for (int k = space->get_blend_point_count(); k < AnimationNodeBlendSpace1D::MAX_BLEND_POINTS; k++) {
        space->add_blend_point(n[0], float(k));
    }
    EXPECT_EQ(reports.count(), 4);
    space->add_blend_point(n[0], 0);
    EXPECT_EQ(reports.last().error, "Condition \"blend_points_used >= MAX_BLEND_POINTS\" is true.");
    EXPECT_EQ(space->get_blend_point_count(), 64);
}

// The stored form: only the live points' properties are listed, each node before its position, so
// that restoring in list order rebuilds the points.
TEST(BlendSpace1DTest, StoredPropertiesListOnlyTheLivePointsAndRestoreInOrder) {
    Ref<AnimationNodeBlendSpace1D> space(memnew(AnimationNodeBlendSpace1D));
    for (int i = 0; i < 3; i++) {
        space->add_blend_point(Ref<PointProbe>(memnew(PointProbe)), float(i));
    }
    List<PropertyInfo> list;
    space->get_property_list(&list);
    std::vector<std::string> own;
    bool in_class = false;
    for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().usage & PROPERTY_USAGE_CATEGORY) {
            in_class = E->get().name == "AnimationNodeBlendSpace1D";
            continue;
        }
        if (in_class && E->get().usage != 0 && E->get().name != "script") { // Object's own, listed last
            own.push_back(text(E->get().name));
        }
    }
    EXPECT_EQ(own, (std::vector<std::string>{"blend_point_0/node", "blend_point_0/pos", "blend_point_1/node",
                                             "blend_point_1/pos", "blend_point_2/node", "blend_point_2/pos",
                                             "min_space", "max_space", "snap", "value_label"}));

    Ref<AnimationNodeBlendSpace1D> copy(memnew(AnimationNodeBlendSpace1D));
    for (const std::string &name : own) {
        copy->set(String(name.c_str()), space->get(String(name.c_str())));
    }
    ASSERT_EQ(copy->get_blend_point_count(), 3);
    EXPECT_EQ(copy->get_blend_point_position(2), 2.0f);
    EXPECT_EQ(copy->get_blend_point_node(1), space->get_blend_point_node(1));

    EXPECT_EQ(space->get_min_space(), -1.0f);
    EXPECT_EQ(space->get_max_space(), 1.0f);
    EXPECT_EQ(space->get_snap(), 0.1f);
    EXPECT_EQ(text(space->get_value_label()), "value");
    space->set_min_space(3); // not below the top: moved to 1 under it
    EXPECT_EQ(space->get_min_space(), 0.0f);
    Ref<AnimationNodeBlendSpace1D> other(memnew(AnimationNodeBlendSpace1D));
    other->set_max_space(-5);
    EXPECT_EQ(other->get_max_space(), 0.0f);
}

// A change inside a point's node reaches the space's holder once, also when two points share the
// node (one counted connection), and still after one of them is removed.
TEST(BlendSpace1DTest, ChangesInsidePointsAreForwardedOnce) {
    if (!ClassDB::class_exists("SignalLog")) {
        ClassDB::register_class<SignalLog>();
    }
    Ref<AnimationNodeBlendSpace1D> space(memnew(AnimationNodeBlendSpace1D));
    Ref<AnimationNodeBlendTree> shared(memnew(AnimationNodeBlendTree));
    space->add_blend_point(shared, 0);
    space->add_blend_point(shared, 1);
    SignalLog *log = memnew(SignalLog);
    log->listen(space.ptr(), "tree_changed");
    shared->add_node("a", Ref<AnimationNode>(memnew(AnimationNodeBlend2)));
    EXPECT_EQ(log->entries.size(), 1u);

    space->remove_blend_point(0);
    log->entries.clear();
    shared->add_node("b", Ref<AnimationNode>(memnew(AnimationNodeBlend2)));
    EXPECT_EQ(log->entries.size(), 1u);
    memdelete(log);
}

// Holding itself, the space would forward its own "tree_changed" and process itself without end.
TEST(BlendSpace1DTest, APointThatIsOrHoldsTheSpaceIsRefused) {
    Ref<AnimationNodeBlendSpace1D> space(memnew(AnimationNodeBlendSpace1D));
    Ref<AnimationNodeBlendTree> outer(memnew(AnimationNodeBlendTree));
    outer->add_node("space", space);
    Ref<PointProbe> probe(memnew(PointProbe));
    space->add_blend_point(probe, 0);

    ReportCounter reports;
    space->add_blend_point(space, 1);
    space->add_blend_point(outer, 1);
    space->set_blend_point_node(0, outer);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.last().error, "Condition \"p_node->holds_node(this)\" is true.");
    EXPECT_EQ(space->get_blend_point_count(), 1);
    EXPECT_EQ(space->get_blend_point_node(0), probe);
}

} // namespace
