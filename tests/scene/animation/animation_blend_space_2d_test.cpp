#include "scene/animation/animation_blend_space_2d.h"

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "scene/animation/animation_blend_tree.h"
#include "tests/scene/animation/animation_tree_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

std::vector<int> triangle_list(const Ref<AnimationNodeBlendSpace2D> &p_space) {
    const PoolVector<int> stored = p_space->get("triangles");
    std::vector<int> out;
    for (int i = 0; i < stored.size(); i++) {
        out.push_back(stored[i]);
    }
    return out;
}

void register_signal_log() {
    if (!ClassDB::class_exists("SignalLog")) {
        ClassDB::register_class<SignalLog>();
    }
}

// -- Triangles -----------------------------------------------------------------------------------------

// Any number of edits before the deferred-call queue is flushed cost one triangulation.
TEST(BlendSpace2DTest, EditsInOneFrameTriangulateOnce) {
    register_signal_log();
    Ref<AnimationNodeBlendSpace2D> space(memnew(AnimationNodeBlendSpace2D));
    SignalLog *log = memnew(SignalLog);
    log->listen(space.ptr(), "triangles_updated");
    space->add_blend_point(Ref<PointProbe>(memnew(PointProbe)), Vector2(0, 0));
    space->add_blend_point(Ref<PointProbe>(memnew(PointProbe)), Vector2(1, 0));
    space->add_blend_point(Ref<PointProbe>(memnew(PointProbe)), Vector2(0, 5));
    space->set_blend_point_position(2, Vector2(0, 1));
    EXPECT_EQ(space->get_triangle_count(), 0); // not run yet
    EXPECT_EQ(triangle_list(space), std::vector<int>{});

    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(log->entries, std::vector<std::string>{"triangles_updated()"});
    EXPECT_EQ(triangle_list(space), (std::vector<int>{0, 1, 2}));

    // A pending triangulation runs as soon as the triangles are needed; the deferred call then finds
    // nothing to do. The square (0, 0), (1, 0), (1, 1), (0, 1) gives (1, 0, 3) and (2, 1, 3).
    space->set_blend_point_position(2, Vector2(1, 1));
    space->add_blend_point(Ref<PointProbe>(memnew(PointProbe)), Vector2(0, 1));
    EXPECT_EQ(space->get_triangle_count(), 1);
    EXPECT_EQ(space->get_triangle_point(1, 2), 3);
    EXPECT_EQ(log->entries.size(), 2u);
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(log->entries.size(), 2u);
    EXPECT_EQ(triangle_list(space), (std::vector<int>{0, 1, 3, 1, 2, 3}));

    // Automatic triangles are never stored.
    List<PropertyInfo> properties;
    space->get_property_list(&properties);
    for (List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (E->get().name == "triangles") {
            EXPECT_EQ(E->get().usage, 0u);
        }
    }
    memdelete(log);
}

TEST(BlendSpace2DTest, HandMadeTrianglesAreSortedUniqueAndFollowTheirPoints) {
    Ref<AnimationNodeBlendSpace2D> space(memnew(AnimationNodeBlendSpace2D));
    space->set_auto_triangles(false);
    for (int i = 0; i < 3; i++) {
        space->add_blend_point(Ref<PointProbe>(memnew(PointProbe)), Vector2(float(i), 0));
    }
    ReportCounter reports;
    space->add_triangle(2, 0, 1);
    EXPECT_EQ(triangle_list(space), (std::vector<int>{0, 1, 2}));
    space->add_triangle(1, 2, 0);
    space->add_triangle(0, 1, 5);
    EXPECT_EQ(space->get_triangle_point(0, 3), -1);
    EXPECT_EQ(space->get_triangle_point(1, 0), -1);
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.reports()[0].error, "Condition \"all_equal\" is true.");
    EXPECT_EQ(reports.reports()[1].error, "Index p_z = 5 is out of bounds (blend_points_used = 3).");
    EXPECT_EQ(reports.reports()[2].error, "Index p_point = 3 is out of bounds (3 = 3).");
    EXPECT_EQ(reports.reports()[3].error, "Index p_triangle = 1 is out of bounds (triangles.size() = 1).");
    space->add_triangle(0, 0, 1); // repeated corners are not checked
    EXPECT_EQ(space->get_triangle_count(), 2);
    space->remove_triangle(1);

    // An inserted point moves the corners at and above it up.
    space->add_blend_point(Ref<PointProbe>(memnew(PointProbe)), Vector2(5, 5), 1);
    EXPECT_EQ(triangle_list(space), (std::vector<int>{0, 2, 3}));

    // Removing a point drops the triangles that used it and moves the higher corners down.
    space->add_triangle(0, 1, 2);
    space->remove_blend_point(1); // (0, 1, 2) goes; (0, 2, 3) becomes (0, 1, 2)
    EXPECT_EQ(triangle_list(space), (std::vector<int>{0, 1, 2}));

    reports.clear();
    PoolVector<int> four;
    for (int i = 0; i < 4; i++) {
        four.push_back(i);
    }
    space->set("triangles", four);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"p_triangles.size() % 3 != 0\" is true.");
    EXPECT_EQ(space->get_triangle_count(), 1);
}

// Removal only drops and renumbers triangles: no triangulation is requested. Stored hand-made
// triangles come back after their points, auto_triangles being stored (and so restored) first.
TEST(BlendSpace2DTest, RemovingAPointDoesNotRetriangulateAndHandMadeTrianglesRestore) {
    register_signal_log();
    Ref<AnimationNodeBlendSpace2D> space(memnew(AnimationNodeBlendSpace2D));
    const Vector2 places[] = {Vector2(0, 0), Vector2(1, 0), Vector2(1, 1), Vector2(0, 1)};
    for (const Vector2 &place : places) {
        space->add_blend_point(Ref<PointProbe>(memnew(PointProbe)), place);
    }
    MessageQueue::get_singleton()->flush();
    while (space->get_triangle_count()) {
        space->remove_triangle(0);
    }
    space->add_triangle(0, 1, 2);
    space->add_triangle(0, 2, 3);
    SignalLog *log = memnew(SignalLog);
    log->listen(space.ptr(), "triangles_updated");
    space->remove_blend_point(1);
    MessageQueue::get_singleton()->flush();
    EXPECT_EQ(triangle_list(space), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(log->entries.empty());
    memdelete(log);

    space->set_auto_triangles(false);
    Ref<AnimationNodeBlendSpace2D> copy(memnew(AnimationNodeBlendSpace2D));
    List<PropertyInfo> properties;
    space->get_property_list(&properties);
    bool in_class = false;
    for (List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (E->get().usage & PROPERTY_USAGE_CATEGORY) {
            in_class = E->get().name == "AnimationNodeBlendSpace2D";
            continue;
        }
        if (in_class && (E->get().usage & PROPERTY_USAGE_STORAGE)) {
            copy->set(E->get().name, space->get(E->get().name));
        }
    }
    EXPECT_FALSE(copy->get_auto_triangles());
    ASSERT_EQ(copy->get_blend_point_count(), 3);
    EXPECT_EQ(copy->get_blend_point_position(2), Vector2(0, 1));
    EXPECT_EQ(triangle_list(copy), (std::vector<int>{0, 1, 2}));
}

// -- Interpolated blending -------------------------------------------------------------------------------

// Points 0 (0, 0), 1 (1, 0), 2 (0, 1): barycentric weights inside, the nearest edge place outside.
// The result is the shortest time left among the chosen triangle's corners.
TEST_F(BlendSpaceTest, InterpolatedWeightsInsideAndOutsideTheTriangle) {
    make_probes(3);
    Ref<AnimationNodeBlendSpace2D> space(memnew(AnimationNodeBlendSpace2D));
    space->add_blend_point(probes[0], Vector2(0, 0));
    space->add_blend_point(probes[1], Vector2(1, 0));
    space->add_blend_point(probes[2], Vector2(0, 1));
    attach(space);
    const struct {
        Vector2 position;
        std::vector<float> weights;
    } cases[] = {
        {Vector2(0.25f, 0.25f), {0.5f, 0.25f, 0.25f}},
        {Vector2(0, 0), {1, 0, 0}},
        {Vector2(2, 0), {0, 1, 0}},        // nearest edge place: point 1 itself
        {Vector2(0.5f, -1), {0.5f, 0.5f, 0}}, // (0.5, 0) on the edge from 0 to 1
        {Vector2(0.5f, 0), {0.5f, 0.5f, 0}},  // on an edge: outside by the test, the same weights
    };
    float played = 0;
    for (const auto &c : cases) {
        set("blend_position", c.position);
        step(0.5f);
        played += 0.5f;
        const std::string what = "at (" + std::to_string(c.position.x) + ", " + std::to_string(c.position.y) + ")";
        expect_weights(weights(), c.weights, what);
        EXPECT_FLOAT_EQ(holder->result, 10 - played) << what;
    }
    EXPECT_EQ(get("closest"), Variant(-1)); // written back unchanged
}

// Two triangles sharing an edge, the position inside the second: point 0 plays at weight 0 and its
// time does not count.
TEST_F(BlendSpaceTest, OnlyTheChosenTrianglesCornersCount) {
    make_probes(4);
    Ref<AnimationNodeBlendSpace2D> space(memnew(AnimationNodeBlendSpace2D));
    space->set_auto_triangles(false);
    const Vector2 places[] = {Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 1)};
    for (int i = 0; i < 4; i++) {
        space->add_blend_point(probes[i], places[i]);
    }
    space->add_triangle(0, 1, 2);
    space->add_triangle(1, 2, 3);
    attach(space);
    set("blend_position", Vector2(0.75f, 0.75f));
    step(0.5f);
    expect_weights(weights(), {0, 0.25f, 0.25f, 0.5f}, "inside (1, 2, 3)");
    EXPECT_FLOAT_EQ(holder->result, 20 - 0.5f);

    Ref<AnimationNodeBlendSpace2D> bare(memnew(AnimationNodeBlendSpace2D));
    probes.clear();
    attach(bare);
    step(0.5f);
    EXPECT_EQ(holder->result, 0);
}

// -- Discrete blending -----------------------------------------------------------------------------------

TEST_F(BlendSpaceTest, DiscreteModePlaysTheNearestPointFromItsStart) {
    make_probes(2);
    Ref<AnimationNodeBlendSpace2D> space(memnew(AnimationNodeBlendSpace2D));
    space->set_blend_mode(AnimationNodeBlendSpace2D::BLEND_MODE_DISCRETE);
    space->add_blend_point(probes[0], Vector2(-1, 0));
    space->add_blend_point(probes[1], Vector2(1, 0));
    attach(space); // at (0, 0), equally near both: the lower index plays
    EXPECT_EQ(get("closest"), Variant(0));
    step(0.25f);
    expect_weights(weights(), {1, -1}, "point 0");

    set("blend_position", Vector2(0.9f, 0));
    step(0.25f);
    expect_weights(weights(), {-1, 1}, "switched to point 1");
    EXPECT_TRUE(probes[1]->seek);
    EXPECT_EQ(probes[1]->time, 0);
    EXPECT_EQ(get("closest"), Variant(1));
    EXPECT_EQ(get("length_internal"), Variant(20.0f));
    step(0.25f);
    EXPECT_FALSE(probes[1]->seek);
    EXPECT_EQ(holder->result, 20 - 0.25f);

    set("blend_position", Vector2(-0.9f, 0));
    step(0.25f);
    EXPECT_TRUE(probes[0]->seek); // back to point 0: from its start again
    EXPECT_EQ(probes[0]->time, 0);
}

// Both points last 2 s. Point 0 has played 0.5 s; moving to point 1 advances point 0 by the step's
// 0.25 s at weight 0 (1.25 left), then starts point 1 at 2 - 1.25 = 0.75.
TEST_F(BlendSpaceTest, CarryModeStartsTheNewPointWhereTheOldOneWas) {
    make_probes(2);
    probes[0]->length = 2;
    probes[1]->length = 2;
    Ref<AnimationNodeBlendSpace2D> space(memnew(AnimationNodeBlendSpace2D));
    space->set_blend_mode(AnimationNodeBlendSpace2D::BLEND_MODE_DISCRETE_CARRY);
    space->add_blend_point(probes[0], Vector2(0, 0));
    space->add_blend_point(probes[1], Vector2(1, 0));
    attach(space);
    EXPECT_EQ(get("length_internal"), Variant(2.0f));
    step(0.5f);

    set("blend_position", Vector2(1, 0));
    step(0.25f);
    EXPECT_EQ(probes[0]->weight, 0);
    EXPECT_EQ(probes[0]->time, 0.25f);
    EXPECT_FALSE(probes[0]->seek);
    EXPECT_TRUE(probes[1]->seek);
    EXPECT_EQ(probes[1]->time, 0.75f);
    EXPECT_EQ(probes[1]->weight, 1);
    EXPECT_EQ(get("length_internal"), Variant(2.0f)); // 0.75 + the 1.25 left
    EXPECT_EQ(get("closest"), Variant(1));
    EXPECT_EQ(holder->result, 1.25f);
}

// "closest" may name no live point (its point was removed, or a script wrote it): the carry then
// starts the new point from 0 instead of reading a slot that holds no point.
TEST_F(BlendSpaceTest, CarryModeIgnoresAClosestThatNamesNoPoint) {
    make_probes(3);
    Ref<AnimationNodeBlendSpace2D> space(memnew(AnimationNodeBlendSpace2D));
    space->set_blend_mode(AnimationNodeBlendSpace2D::BLEND_MODE_DISCRETE_CARRY);
    for (int i = 0; i < 3; i++) {
        space->add_blend_point(probes[i], Vector2(float(i), 0));
    }
    attach(space);
    set("blend_position", Vector2(2, 0));
    step(0.5f);
    step(0.5f);
    ASSERT_EQ(get("closest"), Variant(2));

    space->remove_blend_point(2);
    probes.pop_back();
    ReportCounter reports;
    step(0.25f); // point 1 is now the nearest
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(probes[1]->seek);
    EXPECT_EQ(probes[1]->time, 0);
    EXPECT_EQ(get("closest"), Variant(1));

    set("closest", 70);
    step(0.25f);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(probes[1]->seek);
    EXPECT_EQ(probes[1]->time, 0);
    EXPECT_EQ(get("closest"), Variant(1));
}

// -- Settings and containment ----------------------------------------------------------------------------

TEST(BlendSpace2DTest, DefaultsAxisLimitsAndContainment) {
    Ref<AnimationNodeBlendSpace2D> space(memnew(AnimationNodeBlendSpace2D));
    EXPECT_EQ(space->get_min_space(), Vector2(-1, -1));
    EXPECT_EQ(space->get_max_space(), Vector2(1, 1));
    EXPECT_EQ(space->get_snap(), Vector2(0.1f, 0.1f));
    EXPECT_TRUE(space->get_x_label() == "x");
    EXPECT_TRUE(space->get_y_label() == "y");
    EXPECT_TRUE(space->get_auto_triangles());
    EXPECT_EQ(space->get_blend_mode(), AnimationNodeBlendSpace2D::BLEND_MODE_INTERPOLATED);
    EXPECT_EQ(space->get_parameter_default_value("blend_position"), Variant(Vector2()));
    EXPECT_EQ(space->get_parameter_default_value("closest"), Variant(-1));
    const Variant length = space->get_parameter_default_value("length_internal");
    EXPECT_EQ(length.get_type(), Variant::INT);
    space->set_min_space(Vector2(2, -3)); // x meets max_space.x: moved to 1 under it
    EXPECT_EQ(space->get_min_space(), Vector2(0, -3));

    Ref<AnimationNodeBlendTree> outer(memnew(AnimationNodeBlendTree));
    outer->add_node("space", space);
    Ref<PointProbe> probe(memnew(PointProbe));
    space->add_blend_point(probe, Vector2());
    ReportCounter reports;
    space->add_blend_point(space, Vector2(1, 1));
    space->add_blend_point(outer, Vector2(1, 1));
    space->set_blend_point_node(0, outer);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.last().error, "Condition \"p_node->holds_node(this)\" is true.");
    EXPECT_EQ(space->get_blend_point_count(), 1);
    EXPECT_EQ(space->get_blend_point_node(0), probe);
}

} // namespace
