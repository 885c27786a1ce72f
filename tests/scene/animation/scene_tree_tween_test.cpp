/*
 * Drives SceneTreeTween and its tweeners with frames of chosen length and checks the values they
 * write, the signals they emit and the errors they report. Time reaches a tween through idle
 * frames, physics steps or a direct custom_step, and the tree lists the tween until a later frame
 * finds it dead or without tweeners. Most tests read the wait time of one Timer, which starts at
 * 1, so expected values follow from 1 plus a share of the change. Signals are recorded in the
 * shared event log, so their order is tested too.
 */
#include "scene/animation/scene_tree_tween.h"

#include <gtest/gtest.h>

#include "scene/main/canvas_layer.h"
#include "scene/main/timer.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Events = std::vector<std::string>;

// A tree whose tweens are stepped by idle frames of a chosen length; the tween target is a Timer
// (its wait time is a float property that stays above 0 in these tests).
class SceneTreeTweenTest : public SceneTreeTest {
protected:
    // Belongs to the tree root once SetUp has added it; the tests do not delete it.
    Timer *target = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        target = memnew(Timer);
        target->set_wait_time(1.0f);
        root()->add_child(target);
        // The log is shared between tests, so events of an earlier one would otherwise be counted
        // here.
        event_log().clear();
    }
    void idle(float p_time) { tree->idle(p_time); }
    float value() const { return target->get_wait_time(); }
    // Call this before the first step, since earlier signals are not recorded. Steps and loops are
    // logged with their index, as in "step(0)" or "loop(1)", and the end as plain "finished".
    void watch(const Ref<SceneTreeTween> &p_tween) {
        logger->watch_node(p_tween.ptr(), "step_finished", "step");
        logger->watch_node(p_tween.ptr(), "loop_finished", "loop");
        logger->watch(p_tween.ptr(), "finished", "finished");
    }
};

TEST_F(SceneTreeTweenTest, APropertyMovesLinearlyAndTheTreeDropsTheTweenAfterItEnds) {
    Ref<SceneTreeTween> tween = tree->create_tween();
    watch(tween);
    // The float is the end value, not the change: from 1 to 3 in 1 s, so 0.25 s gives 1 + 2 x 0.25
    // = 1.5.
    Ref<PropertyTweener> tweener = tween->tween_property(target, NodePath("wait_time"), 3.0f, 1.0f);
    ASSERT_TRUE(tweener.is_valid());
    logger->watch(tweener.ptr(), "finished", "tweener");
    EXPECT_EQ(tree->get_processed_tweens().size(), 1);

    idle(0.25f);
    EXPECT_FLOAT_EQ(value(), 1.5f);
    idle(0.25f);
    EXPECT_FLOAT_EQ(value(), 2.0f);
    idle(0.5f);
    EXPECT_FLOAT_EQ(value(), 3.0f);
    // The order is part of the check: the tweener ends first, then its step, then the whole tween.
    // No loop event comes with the last pass.
    EXPECT_EQ(event_log().events, (Events{ "tweener", "step(0)", "finished" }));
    EXPECT_TRUE(tween->is_valid()); // the call that ends it keeps it listed
    EXPECT_EQ(tree->get_processed_tweens().size(), 1);

    // This frame finds the tween already ended, removes it from the list and makes it invalid,
    // without writing the property again.
    idle(0.25f);
    EXPECT_FALSE(tween->is_valid());
    EXPECT_EQ(tree->get_processed_tweens().size(), 0);
    EXPECT_FLOAT_EQ(value(), 3.0f);
}

TEST_F(SceneTreeTweenTest, PhysicsTweensWaitForPhysicsSteps) {
    Ref<SceneTreeTween> tween = tree->create_tween();
    (void)tween->set_process_mode(Tween::TWEEN_PROCESS_PHYSICS);
    (void)tween->tween_property(target, NodePath("wait_time"), 2.0f, 1.0f);
    // The idle frame must not advance it; only the physics step below does, giving 1 + 1 x 0.5 =
    // 1.5.
    idle(0.5f);
    EXPECT_FLOAT_EQ(value(), 1.0f);
    tree->iteration(0.5f);
    EXPECT_FLOAT_EQ(value(), 1.5f);
}

TEST_F(SceneTreeTweenTest, TimeLeftByAFinishedStepFlowsIntoTheNext) {
    Ref<SceneTreeTween> tween = tree->create_tween();
    watch(tween);
    (void)tween->tween_interval(0.3f);
    (void)tween->tween_property(target, NodePath("wait_time"), 3.0f, 1.0f);
    idle(0.5f);
    // Only the interval has ended; the property step still has 0.8 s to go.
    EXPECT_EQ(event_log().events, (Events{ "step(0)" }));
    EXPECT_NEAR(value(), 1.4f, 1e-6); // 0.2 of the second step: 1 + 2 x 0.2
}

TEST_F(SceneTreeTweenTest, AParallelStepEndsWithItsLongestTweenerAndHandsOnTheRest) {
    CanvasLayer *layer = memnew(CanvasLayer);
    root()->add_child(layer);
    Ref<SceneTreeTween> tween = tree->create_tween();
    (void)tween->tween_property(layer, NodePath("offset:x"), 10.0f, 0.2f);
    (void)tween->parallel()->tween_property(layer, NodePath("offset:y"), 10.0f, 0.4f);
    (void)tween->tween_property(target, NodePath("wait_time"), 3.0f, 2.0f); // chained: a new step

    // custom_step advances the tween without a tree frame, and returns true while it is still
    // usable. The first step lasts 0.4 s, its longer tweener, so 0.6 s is handed on; counting from
    // the shorter one would hand on 0.8 s and give 1.8.
    EXPECT_TRUE(tween->custom_step(1.0f));
    EXPECT_EQ(layer->get_offset(), Vector2(10, 10));
    EXPECT_NEAR(value(), 1.6f, 1e-6); // the third tweener got 0.6 of its 2 s: 1 + 2 x 0.3
}

TEST_F(SceneTreeTweenTest, LoopsReportEachPassAndTheLastEndsTheTween) {
    Ref<SceneTreeTween> tween = tree->create_tween();
    watch(tween);
    (void)tween->set_loops(3);
    (void)tween->tween_interval(0.5f);
    // Three passes of 0.5 s each. The step that ends the tween still returns true, and its pass
    // emits "finished" in place of "loop(3)".
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(tween->custom_step(0.5f));
    }
    EXPECT_EQ(event_log().events, (Events{ "step(0)", "loop(1)", "step(0)", "loop(2)", "step(0)", "finished" }));
    EXPECT_FALSE(tween->is_running());
    EXPECT_FALSE(tween->custom_step(0.5f)); // dead: the tree would drop it now
}

TEST_F(SceneTreeTweenTest, EndlessLoopsOfZeroTimeEndTheFrameInsteadOfSpinning) {
    Ref<SceneTreeTween> tween = tree->create_tween();
    (void)tween->set_loops(0);
    // The bound text is what the logger's on0 writes to the event log, so each "call" below stands
    // for one run of the callback.
    Array binds;
    ASSERT_EQ(binds.push_back("call"), OK);
    (void)tween->tween_callback(logger, "on0", binds);
    // Zero loops means no limit, so the tween is still alive after this frame and the step returns
    // true.
    EXPECT_TRUE(tween->custom_step(1.0f));
    // The first pass began with the frame; the second used no time, so the frame ends there.
    EXPECT_EQ(event_log().events, (Events{ "call", "call" }));
}

TEST_F(SceneTreeTweenTest, AnEmptyTweenIsReportedAndDropped) {
    Ref<SceneTreeTween> tween = tree->create_tween();
    ReportCounter reports;
    // Unlike a finished tween, an empty one is removed in the very frame that first steps it.
    idle(0.1f);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"tweeners.size() == 0\" is true. Returned: false");
    EXPECT_EQ(reports.reports()[0].message, "SceneTreeTween started, but has no Tweeners.");
    EXPECT_EQ(tree->get_processed_tweens().size(), 0);
    EXPECT_FALSE(tween->is_valid());
}

TEST_F(SceneTreeTweenTest, RefusedCallsChangeNothing) {
    Ref<SceneTreeTween> tween = tree->create_tween();
    (void)tween->tween_interval(1.0f);
    idle(0.1f); // started

    ReportCounter reports;
    EXPECT_TRUE(tween->tween_interval(1.0f).is_null());
    // The null target is reported instead of the started tween, so the target is checked first.
    EXPECT_TRUE(tween->tween_property(nullptr, NodePath("x"), 1, 1.0f).is_null());
    // kill reports nothing; the third report comes from play on the dead tween.
    tween->kill();
    tween->play();
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"started\" is true. Returned: nullptr");
    EXPECT_EQ(reports.reports()[0].message, "Can't append to a SceneTreeTween that has started. Use stop() first.");
    EXPECT_EQ(reports.error(1), "Parameter \"p_target\" is null.");
    EXPECT_EQ(reports.error(2), "Condition \"dead\" is true.");
    EXPECT_FALSE(tween->is_running());

    Ref<SceneTreeTween> outside;
    // The counter is still running, so this refusal is the fourth report, at index 3.
    outside.instance(); // not made by a tree
    EXPECT_TRUE(outside->tween_interval(1.0f).is_null());
    EXPECT_EQ(reports.reports()[3].message, "SceneTreeTween invalid. Either finished or created outside scene tree.");
}

TEST_F(SceneTreeTweenTest, StopThenPlayRestartsFromTheFirstStep) {
    Ref<SceneTreeTween> tween = tree->create_tween();
    (void)tween->tween_property(target, NodePath("wait_time"), 3.0f, 1.0f);
    idle(0.5f);
    EXPECT_FLOAT_EQ(value(), 2.0f);
    // stop also rewinds. Merely pausing would make the last frame complete the way to 3.0, where a
    // restart gives 2 + (3 - 2) x 0.5 = 2.5.
    tween->stop();
    idle(0.5f);
    EXPECT_FLOAT_EQ(value(), 2.0f); // stopped: the tree keeps it without stepping it
    tween->play();
    idle(0.5f);
    // Restarted: the start value is read again (2.0) and half of the way to 3 is done.
    EXPECT_FLOAT_EQ(value(), 2.5f);
}

TEST_F(SceneTreeTweenTest, ABoundTweenWaitsOutsideTheTreeAndIsDroppedWithItsNode) {
    Node *holder = memnew(Node);
    root()->add_child(holder);
    // The tween is bound to holder but moves the Timer, which stays in the tree, so only the state
    // of holder can hold it back.
    Ref<SceneTreeTween> tween = holder->create_tween();
    (void)tween->tween_property(target, NodePath("wait_time"), 3.0f, 1.0f);
    root()->remove_child(holder);
    idle(0.5f);
    EXPECT_FLOAT_EQ(value(), 1.0f);
    EXPECT_EQ(tree->get_processed_tweens().size(), 1);
    // Already out of the tree, holder has no parent to free it. The tween stays listed until the
    // next frame notices that its node is gone.
    memdelete(holder);
    idle(0.5f);
    EXPECT_EQ(tree->get_processed_tweens().size(), 0);
    EXPECT_FLOAT_EQ(value(), 1.0f);

    ReportCounter reports;
    Node *loose = memnew(Node);
    EXPECT_TRUE(loose->create_tween().is_null());
    EXPECT_EQ(reports.reports()[0].message, "Can't create SceneTreeTween when not inside scene tree.");
    memdelete(loose);
}

TEST_F(SceneTreeTweenTest, InterpolateValueByType) {
    Ref<SceneTreeTween> tween = tree->create_tween();
    const Tween::TransitionType linear = Tween::TRANS_LINEAR;
    const Tween::EaseType in = Tween::EASE_IN;
    // The arguments are start value, change, elapsed time and duration. Text cannot be blended, so
    // the start value comes back.
    EXPECT_EQ(tween->interpolate_variant(String("a"), String("b"), 0.5f, 1.0f, linear, in), Variant(String("a")));
    // A bool is blended as a number with an int change and turns true from one half on: 0.4 gives
    // false, 0.5 gives true.
    EXPECT_EQ(tween->interpolate_variant(false, 1, 0.4f, 1.0f, linear, in), Variant(false));
    EXPECT_EQ(tween->interpolate_variant(false, 1, 0.5f, 1.0f, linear, in), Variant(true));
    EXPECT_EQ(tween->interpolate_variant(0, -1, 0.7f, 1.0f, linear, in), Variant(0)); // -0.7 truncated
    // The second vector is the change, not the end: (1, 2) + (2, 4) x 0.5 = (2, 4).
    EXPECT_EQ(tween->interpolate_variant(Vector2(1, 2), Vector2(2, 4), 0.5f, 1.0f, linear, in),
              Variant(Vector2(2, 4)));
    EXPECT_EQ(tween->interpolate_variant(Color(0, 0, 0, 1), Color(1, 0.5, 0, 0), 0.5f, 1.0f, linear, in),
              Variant(Color(0.5, 0.25, 0, 1)));

    ReportCounter reports;
    // 11 equals TRANS_COUNT, the first index past the table, and -1 below lies before it. Each is
    // reported and yields a null Variant.
    EXPECT_EQ(tween->interpolate_variant(1.0f, 1.0f, 0.5f, 1.0f, Tween::TransitionType(11), in), Variant());
    EXPECT_EQ(tween->interpolate_variant(1.0f, 1.0f, 0.5f, 1.0f, linear, Tween::EaseType(-1)), Variant());
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_trans = 11 is out of bounds (Tween::TRANS_COUNT = 11).");
    EXPECT_EQ(reports.error(1), "Index p_ease = -1 is out of bounds (Tween::EASE_COUNT = 4).");
}

TEST_F(SceneTreeTweenTest, DeltaValuesOfMismatchedTypesAreReported) {
    ReportCounter reports;
    // An int start and a float end are not converted to each other: the call reports the mismatch
    // and returns the start value.
    EXPECT_EQ(SceneTreeTween::calculate_delta_value(1, 2.5f), Variant(1));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].message, "Type mismatch between initial and final value: int and float");
    // The change between bools is an int, 0 - 1 = -1, which is the form interpolate_variant takes
    // for a bool.
    EXPECT_EQ(SceneTreeTween::calculate_delta_value(true, false), Variant(-1));
    EXPECT_EQ(SceneTreeTween::calculate_delta_value(Vector2(1, 1), Vector2(4, 3)), Variant(Vector2(3, 2)));
}

TEST_F(SceneTreeTweenTest, ACurveOutOfRangeLeavesThePropertyAlone) {
    Ref<SceneTreeTween> tween = tree->create_tween();
    Ref<PropertyTweener> tweener = tween->tween_property(target, NodePath("wait_time"), 3.0f, 1.0f);
    (void)tweener->set_trans(Tween::TransitionType(11));
    ReportCounter reports;
    // Half way the value needs the curve, so the bad index is reported once and the property is
    // not written.
    idle(0.5f);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_FLOAT_EQ(value(), 1.0f);
    idle(0.5f);
    EXPECT_FLOAT_EQ(value(), 3.0f); // the end value needs no curve
}

TEST_F(SceneTreeTweenTest, TweenersMadeByNameAreReported) {
    ReportCounter reports;
    // Creation by class name still returns an object, but reports that it was not made through a
    // tween.
    Object *made = ClassDB::instance("PropertyTweener");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(reports.reports()[0].message,
              "Can't create empty PropertyTweener. Use get_tree().tween_property() or tween_property() instead.");
    // Takes over the reference-counted object, so it is released when the test ends.
    Ref<Reference> hold(Object::cast_to<Reference>(made));
}

} // namespace
