/*
 * Drives a Tween inside a scene tree one idle frame at a time and checks the values it writes, the
 * signals it emits and the records it keeps. TweenTarget offers bound properties and methods to
 * animate, TweenSignals turns the tween's signals into text, and both write to one shared event
 * log, so calls and signals can be compared in a single order. The fixture clears that log after
 * setup; a test then adds records, calls start and steps time with idle. Frame lengths such as
 * 0.25 and 0.5 are exact in binary, so elapsed time meets an end without rounding.
 */
#include "scene/animation/tween.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/object/message_queue.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Events = std::vector<std::string>;

// Uses the engine's own String conversion, so expected log text has to follow its number format:
// the float 10 is logged as "10", not "10.0".
std::string show(const Variant &p_value) {
    return text(p_value.operator String());
}

// What a tween moves and calls: a float, an int and a vector property, a setter method, a getter a
// follow or targeting record can read, and a callback that logs its arguments.
class TweenTarget : public Node {
    VXCLASS(TweenTarget, Node);

protected:
    static void _bind_methods() {
        // The tween reaches the target by name, so a setter or getter has to be bound here before
        // a record can use it.
        ClassDB::bind_method("set_value", &TweenTarget::set_value);
        ClassDB::bind_method("get_value", &TweenTarget::get_value);
        ClassDB::bind_method("set_count", &TweenTarget::set_count);
        ClassDB::bind_method("get_count", &TweenTarget::get_count);
        ClassDB::bind_method("set_offset", &TweenTarget::set_offset);
        ClassDB::bind_method("get_offset", &TweenTarget::get_offset);
        // The eight Nil defaults let a callback pass fewer arguments: a record with three fills
        // p_1 to p_3 and the rest arrive as Nil.
        ClassDB::bind_method("hit", &TweenTarget::hit, Variant(), Variant(), Variant(), Variant(), Variant(),
                             Variant(), Variant(), Variant());
        const StringName type = "TweenTarget";
        // Each property names its accessors by the strings bound above, so renaming one means
        // changing both places.
        ClassDB::add_property(type, PropertyInfo(Variant::REAL, "value"), "set_value", "get_value");
        ClassDB::add_property(type, PropertyInfo(Variant::INT, "count"), "set_count", "get_count");
        ClassDB::add_property(type, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
    }

public:
    float value = 0;
    int count = 0;
    Vector2 offset;

    void set_value(float p_value) { value = p_value; }
    float get_value() const { return value; }
    // A fraction is lost on the way into this int parameter: a tweened 2.5 is stored as 2.
    void set_count(int p_count) { count = p_count; }
    int get_count() const { return count; }
    void set_offset(const Vector2 &p_offset) { offset = p_offset; }
    Vector2 get_offset() const { return offset; }
    void hit(const Variant &p_1, const Variant &p_2, const Variant &p_3, const Variant &p_4, const Variant &p_5,
             const Variant &p_6, const Variant &p_7, const Variant &p_8) {
        std::string args;
        // Nil is written as "-" to hold its place, so the arguments 1, Nil, 3 give
        // "1,-,3,-,-,-,-,-". All eight positions are logged, which shows an argument that moved as
        // well as one that is missing.
        for (const Variant *v : {&p_1, &p_2, &p_3, &p_4, &p_5, &p_6, &p_7, &p_8}) {
            args += (args.empty() ? "" : ",") + (v->get_type() == Variant::NIL ? std::string("-") : show(*v));
        }
        event_log().add(text(String(get_name())) + ".hit(" + args + ")");
    }
};

// Logs the tween's signals with their arguments.
class TweenSignals : public Object {
    VXCLASS(TweenSignals, Object);

    // An object that is not a Node has no node name to log, so it becomes "?" and the line is
    // still written.
    static std::string who(Object *p_object) {
        Node *node = Object::cast_to<Node>(p_object);
        return node ? text(String(node->get_name())) : "?";
    }

protected:
    static void _bind_methods() {
        // watch connects the signals to these handlers by name, so the bound strings and the ones
        // in watch must agree.
        ClassDB::bind_method("started", &TweenSignals::started);
        ClassDB::bind_method("step", &TweenSignals::step);
        ClassDB::bind_method("completed", &TweenSignals::completed);
        ClassDB::bind_method("all_completed", &TweenSignals::all_completed);
    }

public:
    // Runs after logging a step, from inside the tween's walk.
    std::function<void()> on_step;

    // A NodePath made from a key prints with a leading colon, as in "started A :value". Callback
    // records log their method the same way, as ":hit".
    void started(Object *p_object, const NodePath &p_key) {
        event_log().add("started " + who(p_object) + " " + text(String(p_key)));
    }
    void step(Object *p_object, const NodePath &p_key, float p_elapsed, const Variant &p_value) {
        event_log().add("step " + who(p_object) + " " + text(String(p_key)) + " " + show(p_elapsed) + " " +
                        show(p_value));
        // An empty std::function throws when called, so tests without a hook need this check. The
        // step is logged first, so it stands in the log before anything the hook causes.
        if (on_step) {
            on_step();
        }
    }
    void completed(Object *p_object, const NodePath &p_key) {
        event_log().add("completed " + who(p_object) + " " + text(String(p_key)));
    }
    void all_completed() { event_log().add("all_completed"); }

    void watch(Tween *p_tween) {
        (void)p_tween->connect("tween_started", this, "started");
        (void)p_tween->connect("tween_step", this, "step");
        (void)p_tween->connect("tween_completed", this, "completed");
        (void)p_tween->connect("tween_all_completed", this, "all_completed");
    }
};

// Puts two targets and a tween under the root. The nodes belong to the tree, while signals is a
// plain Object outside it and has to be deleted by hand in TearDown.
class TweenTest : public SceneTreeTest {
protected:
    Tween *tween = nullptr;
    TweenTarget *a = nullptr;
    TweenTarget *b = nullptr;
    TweenSignals *signals = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        // SetUp runs before every test but the class registry is shared between them, so the check
        // keeps later tests from registering again. One name stands for both classes because they
        // are registered together.
        if (!ClassDB::class_exists("TweenTarget")) {
            ClassDB::register_class<TweenTarget>();
            ClassDB::register_class<TweenSignals>();
        }
        a = target("A");
        b = target("B");
        tween = memnew(Tween);
        root()->add_child(tween);
        signals = memnew(TweenSignals);
        signals->watch(tween);
        // Cleared last, so a test's expected list begins with its own first event.
        event_log().clear();
    }
    void TearDown() override {
        memdelete(signals);
        SceneTreeTest::TearDown();
    }
    // add_child hands the node to the tree, so the returned pointer is good until the test deletes
    // the node or the tree is torn down.
    TweenTarget *target(const char *p_name) {
        TweenTarget *node = memnew(TweenTarget);
        node->set_name(p_name);
        root()->add_child(node);
        return node;
    }
    // Runs one frame of p_time seconds. The tween walks its records first and the flush then runs
    // deferred calls and removals, so both are done when this returns.
    void idle(float p_time) { tree->idle(p_time); }
};

// The fourth frame reaches elapsed 1.0 exactly, which is the end but not past it, so the record is
// still running with the value 10. The fifth frame would be at 1.25 and finishes it.
TEST_F(TweenTest, APropertyEasesInWithQuadAndTheTweenClosesTheFrameAfterItsRemoval) {
    // value = 10 (t / 1)^2 at t = 0.25, 0.5, 0.75, 1; the fifth frame passes the end.
    ASSERT_TRUE(tween->interpolate_property(a, NodePath("value"), 0.0f, 10.0f, 1.0f, Tween::TRANS_QUAD, Tween::EASE_IN));
    EXPECT_FALSE(tween->is_active()); // adding does not start it
    ASSERT_TRUE(tween->start());
    EXPECT_TRUE(tween->is_active());
    for (float expected : {0.625f, 2.5f, 5.625f, 10.0f}) {
        idle(0.25f);
        EXPECT_FLOAT_EQ(a->value, expected);
    }
    idle(0.25f);
    EXPECT_FLOAT_EQ(a->value, 10.0f);
    EXPECT_EQ(tween->get_interpolations().size(), 0); // removed at the frame's flush
    // The list is empty but the tween is still active, since it closes one frame later. Code that
    // polls is_active sees this extra frame.
    EXPECT_TRUE(tween->is_active());
    idle(0.25f);
    EXPECT_FALSE(tween->is_active());
    // The fourth and fifth frames log the same step: elapsed is held at 1 instead of showing 1.25,
    // so a listener gets the final value twice before the completed signal.
    EXPECT_EQ(event_log().events, (Events{"started A :value", "step A :value 0.25 0.625", "step A :value 0.5 2.5",
                                          "step A :value 0.75 5.625", "step A :value 1 10", "step A :value 1 10",
                                          "completed A :value", "all_completed"}));
}

// One tween walks three records at the same time. At a quarter of the way the method gets 4 + 4 x
// 0.25 = 5, the offset is (8, -4) x 0.25 = (2, -1) and the count is 10 x 0.25 = 2.5 before its
// setter cuts it.
TEST_F(TweenTest, AMethodVectorAndIntegerPropertyAreSetWithEasedValues) {
    // Linear over 2 s, frames of 0.5: a quarter of the way at the first frame.
    ASSERT_TRUE(tween->interpolate_method(a, "set_value", 4, 8, 2.0f));
    ASSERT_TRUE(tween->interpolate_property(b, NodePath("offset"), Vector2(0, 0), Vector2(8, -4), 2.0f));
    ASSERT_TRUE(tween->interpolate_property(b, NodePath("count"), 0, 10, 2.0f));
    // Records stay in the order they were added, so the front one is the method call.
    const Tween::TweenInterpolation &method = tween->get_interpolations().front()->get();
    EXPECT_EQ(method.initial_val.get_type(), Variant::REAL); // integer ends are stored as floats
    // The delta is the final value minus the initial one, 8 - 4. Float ends keep the fractions
    // that fall between two integers.
    EXPECT_EQ(method.delta_val, Variant(4.0f));
    ASSERT_TRUE(tween->start());
    idle(0.5f);
    EXPECT_FLOAT_EQ(a->value, 5.0f);
    EXPECT_EQ(b->offset, Vector2(2, -1));
    EXPECT_EQ(b->count, 2); // 2.5 set on an int property
    // The records run side by side, so both times are those of one record, 0.5 s done out of 2 s,
    // and not sums over the three.
    EXPECT_FLOAT_EQ(tween->tell(), 0.5f);
    EXPECT_FLOAT_EQ(tween->get_runtime(), 2.0f);
}

TEST_F(TweenTest, CallbacksRunWhenTheirTimeEndsWithEveryArgumentUpToTheLastNonNil) {
    ASSERT_TRUE(tween->interpolate_callback(a, 0.5f, "hit", 1, Variant(), 3));
    ASSERT_TRUE(tween->interpolate_deferred_callback(b, 0.5f, "hit", Variant(), "x"));
    // The count runs to the last argument that is not Nil: 1, Nil, 3 counts three and keeps the
    // gap, while Nil, "x" counts two. A Nil passed last is therefore the same as no argument.
    EXPECT_EQ(tween->get_interpolations().front()->get().arg_count, 3);
    EXPECT_EQ(tween->get_interpolations().back()->get().arg_count, 2);
    ASSERT_TRUE(tween->start());
    idle(0.25f);
    idle(0.25f); // elapsed 0.5 is the end, not past it
    EXPECT_EQ(event_log().filtered("A.hit").size(), 0u);
    // Elapsed is now 0.75, past the 0.5 end, so both callbacks fire. Callback records log no step
    // lines, and all_completed is absent because the tween has not closed yet.
    idle(0.25f);
    // The deferred call runs at the frame's flush, after its completion signal.
    EXPECT_EQ(event_log().events,
              (Events{"started A :hit", "started B :hit", "A.hit(1,-,3,-,-,-,-,-)", "completed A :hit", "completed B :hit",
                      "B.hit(-,x,-,-,-,-,-,-)"}));
}

// A follow record keeps its start and reads its end from the other object each frame; a targeting
// record keeps its end and reads its start. The value may therefore jump when the other object
// changes between frames.
TEST_F(TweenTest, FollowAndTargetingRecordsReadTheSecondObjectEveryFrame) {
    b->value = 10;
    ASSERT_TRUE(tween->follow_property(a, NodePath("value"), 0.0f, b, NodePath("value"), 1.0f));
    TweenTarget *c = target("C");
    TweenTarget *source = target("Source");
    source->value = 4;
    // The end is the int 8 while get_value returns a float, and the pair is still accepted as
    // matching.
    ASSERT_TRUE(tween->targeting_method(c, "set_value", source, "get_value", 8, 1.0f));
    ASSERT_TRUE(tween->start());
    idle(0.5f);
    EXPECT_FLOAT_EQ(a->value, 5.0f); // 0 + (10 - 0) x 0.5
    EXPECT_FLOAT_EQ(c->value, 6.0f); // 4 + (8 - 4) x 0.5
    b->value = 20;
    source->value = 0;
    idle(0.25f);
    EXPECT_FLOAT_EQ(a->value, 15.0f); // 0 + 20 x 0.75
    // The result equals the earlier one, but it still proves the new read: with the old start of 4
    // it would be 4 + 4 x 0.75 = 7.
    EXPECT_FLOAT_EQ(c->value, 6.0f);  // 0 + 8 x 0.75
}

// B's record would have run to 2 s. With its object gone it counts as finished, so the tween can
// close in the fourth frame, at 1.0 s, after A has passed its 0.5 s end at 0.75.
TEST_F(TweenTest, ARecordWhoseObjectWasFreedFinishesSoTheTweenCompletes) {
    ASSERT_TRUE(tween->interpolate_property(a, NodePath("value"), 0.0f, 1.0f, 0.5f));
    ASSERT_TRUE(tween->interpolate_property(b, NodePath("value"), 0.0f, 1.0f, 2.0f));
    ASSERT_TRUE(tween->start());
    idle(0.25f);
    // The fixture's b dangles from here on and must not be used again in this test.
    memdelete(b);
    idle(0.25f); // B's record is dropped at this frame's flush
    EXPECT_EQ(tween->get_interpolations().size(), 1);
    idle(0.25f); // A passes its end
    idle(0.25f);
    EXPECT_EQ(tween->get_interpolations().size(), 0);
    EXPECT_FALSE(tween->is_active());
    EXPECT_EQ(event_log().filtered("all_completed").size(), 1u);
}

TEST_F(TweenTest, BuildersCalledFromAHandlerWaitForTheNextFrameWithAllTheirArguments) {
    ASSERT_TRUE(tween->interpolate_property(a, NodePath("value"), 0.0f, 1.0f, 1.0f));
    TweenTarget *gone = target("Gone");
    int calls = 0;
    // The lambda refers to this test's locals, so no frame may run after the test body returns.
    // TearDown deletes signals, and the hook with it, before anything else.
    signals->on_step = [&]() {
        // A's record sends a step every frame. Without this guard the second frame would queue
        // another pair of calls and use gone after it was deleted.
        if (calls++ > 0) {
            return;
        }
        // True means the call was accepted, not that a record exists yet: during the walk it goes
        // into a queue.
        EXPECT_TRUE(tween->interpolate_callback(b, 0.0f, "hit", 1, 2, 3, 4, 5, 6, 7, 8));
        EXPECT_TRUE(tween->interpolate_property(gone, NodePath("value"), 0.0f, 1.0f, 1.0f));
    };
    ASSERT_TRUE(tween->start());
    idle(0.25f);
    // The list still holds just A's record. Keeping it unchanged during the walk means a record
    // added by a handler cannot run in the frame that added it.
    EXPECT_EQ(tween->get_interpolations().size(), 1);
    EXPECT_EQ(tween->get_queued_command_count(), 2);
    memdelete(gone); // a queued call naming it is dropped, never replayed with a stale pointer
    // Created after the deletion, so it counts what the replay reports: the call naming the freed
    // node has to be dropped silently.
    ReportCounter reports;
    idle(0.25f); // replayed first, the zero-length callback runs in this frame's walk
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(event_log().filtered("B.hit"), (Events{"B.hit(1,2,3,4,5,6,7,8)"}));
    // A's record is the one left. The callback ended and was removed at the flush, and the dropped
    // call added nothing.
    EXPECT_EQ(tween->get_interpolations().size(), 1);
}

TEST_F(TweenTest, RemoveAndStartFromAHandlerTakeEffectAfterTheWalk) {
    ASSERT_TRUE(tween->interpolate_property(a, NodePath("value"), 0.0f, 1.0f, 1.0f));
    ASSERT_TRUE(tween->interpolate_property(b, NodePath("value"), 0.0f, 1.0f, 1.0f));
    // The hook runs for B's step as well as A's, so remove is called twice in the frame and has to
    // return true both times.
    signals->on_step = [&]() { EXPECT_TRUE(tween->remove(a, "value")); };
    ASSERT_TRUE(tween->start());
    idle(0.25f);
    EXPECT_FLOAT_EQ(b->value, 0.25f); // B was still walked in the frame A was removed from
    // By the time idle returns the removal has been carried out, so A's record is gone and B's is
    // at the front.
    ASSERT_EQ(tween->get_interpolations().size(), 1);
    EXPECT_EQ(tween->get_interpolations().front()->get().object_id, b->get_instance_id());
}

TEST_F(TweenTest, StopAllThenStartRewindsWhileResumeContinues) {
    ASSERT_TRUE(tween->interpolate_property(a, NodePath("value"), 0.0f, 4.0f, 1.0f));
    ASSERT_TRUE(tween->start());
    idle(0.5f);
    EXPECT_FLOAT_EQ(a->value, 2.0f);
    ASSERT_TRUE(tween->stop_all());
    EXPECT_FALSE(tween->is_active());
    // A stopped tween does not count this frame. If it did, resuming for 0.25 would reach elapsed
    // 1.0 and the value 4, not 0.75 and 3.
    idle(0.25f);
    EXPECT_FLOAT_EQ(a->value, 2.0f);
    ASSERT_TRUE(tween->resume_all());
    idle(0.25f);
    EXPECT_FLOAT_EQ(a->value, 3.0f);
    ASSERT_TRUE(tween->stop_all());
    ASSERT_TRUE(tween->start()); // seeks to 0 first
    // The rewind writes the initial value at once, before a frame runs, so the property drops from
    // 3 to 0 inside start.
    EXPECT_FLOAT_EQ(a->value, 0.0f);
    idle(0.25f);
    EXPECT_FLOAT_EQ(a->value, 1.0f);
}

TEST_F(TweenTest, SeekSpeedScaleAndRepeat) {
    ASSERT_TRUE(tween->interpolate_property(a, NodePath("value"), 0.0f, 4.0f, 1.0f, Tween::TRANS_LINEAR,
                                            Tween::EASE_IN_OUT, 0.5f));
    // The runtime includes the delay: 0.5 + 1.0.
    EXPECT_FLOAT_EQ(tween->get_runtime(), 1.5f);
    // Seeking applies the value immediately, even though the tween was never started. Half a
    // second of the 1.0 is delay, so the record is halfway: 4 x 0.5 = 2.
    ASSERT_TRUE(tween->seek(1.0f));
    EXPECT_FLOAT_EQ(a->value, 2.0f);
    ASSERT_TRUE(tween->seek(0.25f)); // still in its delay: nothing applied
    EXPECT_FLOAT_EQ(a->value, 2.0f);
    tween->set_speed_scale(2.0f);
    // The speed scale divides the runtime, 1.5 / 2 = 0.75. At scale 0 time does not advance, so
    // the result is infinite.
    EXPECT_FLOAT_EQ(tween->get_runtime(), 0.75f);
    tween->set_speed_scale(0.0f);
    EXPECT_TRUE(std::isinf(tween->get_runtime()));

    tween->set_speed_scale(1.0f);
    tween->set_repeat(true);
    ASSERT_TRUE(tween->seek(0.0f));
    ASSERT_TRUE(tween->start());
    // The sixth frame lands on 1.5 exactly, which is not past the end, so it takes a seventh.
    for (int i = 0; i < 7; i++) {
        idle(0.25f); // finishes at the seventh frame (elapsed 1.75 > 1.5)
    }
    idle(0.25f); // every record finished: all restart, the first frame of the delay again
    EXPECT_EQ(tween->get_interpolations().size(), 1);
    // The restart goes back to 0 and the same frame then adds its own 0.25, so no frame is lost
    // between rounds.
    EXPECT_FLOAT_EQ(tween->tell(), 0.25f);
    EXPECT_EQ(event_log().filtered("completed").size(), 1u);
    // A repeating tween restarts its records instead of removing them, so it sends completed for a
    // round but not all_completed.
    EXPECT_EQ(event_log().filtered("all_completed").size(), 0u);
}

TEST_F(TweenTest, LeavingTheTreeStopsTheTweenAndStartNeedsATree) {
    ASSERT_TRUE(tween->interpolate_property(a, NodePath("value"), 0.0f, 1.0f, 1.0f));
    ASSERT_TRUE(tween->start());
    root()->remove_child(tween);
    EXPECT_FALSE(tween->is_active());
    ReportCounter reports;
    // Outside a tree start refuses with a single report and returns false.
    EXPECT_FALSE(tween->start());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!is_inside_tree()\" is true. Returned: false");
    EXPECT_EQ(reports.last().message, "Tween was not added to the SceneTree!");
    // remove_child took the tween out of the tree, so the test owns it and has to delete it.
    memdelete(tween);
}

TEST_F(TweenTest, BadBuilderCallsReportOnceAndAddNothing) {
    // The calls are stored as functions so that each can run under its own ReportCounter. An empty
    // message means the report carries just its error text.
    struct Case {
        std::function<bool()> call;
        const char *error;
        const char *message;
    };
    const std::vector<Case> cases = {
            {[&] { return tween->interpolate_property(a, NodePath("offset"), Vector2(), Vector3(), 1.0f); },
             "Condition \"p_initial_val.get_type() != p_final_val.get_type()\" is true. Returned: false",
             "Initial value type 'Vector2' does not match final value type 'Vector3'."},
            {[&] { return tween->interpolate_property(a, NodePath("value"), 0.0f, 1.0f, -1.0f); },
             "Condition \"p_duration < 0\" is true. Returned: false",
             "Only non-negative duration values allowed in Tweens."},
            {[&] {
                 // This is past the upper limit of the range check; the ease type in the next case
                 // is below the lower one, so both halves of the condition are covered.
                 return tween->interpolate_property(a, NodePath("value"), 0.0f, 1.0f, 1.0f, Tween::TransitionType(11));
             },
             "Condition \"p_trans_type < 0 || p_trans_type >= TRANS_COUNT\" is true. Returned: false",
             "Invalid transition type provided to Tween."},
            {[&] {
                 return tween->interpolate_method(a, "set_value", 0.0f, 1.0f, 1.0f, Tween::TRANS_LINEAR,
                                                  Tween::EaseType(-1));
             },
             "Condition \"p_ease_type < 0 || p_ease_type >= EASE_COUNT\" is true. Returned: false",
             "Invalid easing type provided to Tween."},
            {[&] { return tween->interpolate_property(a, NodePath("nope"), 0.0f, 1.0f, 1.0f); },
             "Condition \"!prop_valid\" is true. Returned: false", "Tween target object has no property named: nope."},
            {[&] { return tween->interpolate_method(a, "nope", 0.0f, 1.0f, 1.0f); },
             "Condition \"!p_object->has_method(*p_method)\" is true. Returned: false",
             "Tween target object has no method named: nope."},
            {[&] { return tween->interpolate_method(a, "set_value", String("a"), String("b"), 1.0f); },
             "Invalid parameter type. Supported types are: bool, int, float, Vector2, Rect2, Vector3, Transform2D, "
             "Quat, AABB, Basis, Transform, Color.",
             ""},
            {[&] { return tween->interpolate_property(nullptr, NodePath("value"), 0.0f, 1.0f, 1.0f); },
             "Condition \"p_object == nullptr\" is true. Returned: false",
             "The Tween \"Tween\"'s target node is `null`. Is the node reference correct?"},
            {[&] { return tween->interpolate_callback(a, 1.0f, "nope"); },
             "Condition \"!p_object->has_method(p_callback)\" is true. Returned: false",
             "Object has no callback named: nope."},
            {[&] { return tween->follow_property(a, NodePath("value"), 0.0f, nullptr, NodePath("value"), 1.0f); },
             "Parameter \"p_target\" is null.", ""},
            {[&] { return tween->follow_property(a, NodePath("value"), 0.0f, b, NodePath("offset"), 1.0f); },
             "Condition \"target_val.get_type() != p_initial_val.get_type()\" is true. Returned: false", ""},
            {[&] { return tween->targeting_method(a, "set_value", b, "nope", 1.0f, 1.0f); },
             "Condition \"!p_initial->has_method(p_initial_method)\" is true. Returned: false",
             "Initial Object has no method named: nope."},
    };
    // One expected message quotes the tween's name, so it has to be set before the loop.
    tween->set_name("Tween");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        ReportCounter reports;
        EXPECT_FALSE(c.call());
        // Exactly one report shows that a bad call stops at its first failed check. ASSERT is
        // needed because last() is read next.
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, c.error);
        EXPECT_EQ(reports.last().message, c.message);
    }
    EXPECT_EQ(tween->get_interpolations().size(), 0);
}

TEST_F(TweenTest, StoredPlaybackPropertiesAndBindings) {
    bool valid = false;
    tween->set("playback/speed", 2.5f, &valid);
    EXPECT_TRUE(valid);
    EXPECT_FLOAT_EQ(tween->get_speed_scale(), 2.5f);
    // The bare name reaches the same setting as the playback/ path.
    tween->set("speed", 3.0f);
    EXPECT_FLOAT_EQ(tween->get_speed_scale(), 3.0f);
    // The int 1 is accepted for the boolean setting.
    tween->set("playback/repeat", 1);
    EXPECT_TRUE(tween->is_repeat());
    tween->set("playback/active", true);
    // Setting the active property also switches on internal processing, which is what gives the
    // tween its frames.
    EXPECT_TRUE(tween->is_processing_internal());
    EXPECT_EQ(tween->get("playback/active"), Variant(true));

    // Scripts call the builders by name with the bound defaults.
    Variant::CallError error;
    // args holds pointers to these Variants, so they must be named locals that live until the call
    // returns.
    const Variant object = a, property = NodePath("value"), from = 0.0f, to = 1.0f, duration = 1.0f;
    const Variant *args[] = {&object, &property, &from, &to, &duration};
    // Only five arguments are passed; the transition, ease and delay checked below come from the
    // bound defaults.
    EXPECT_EQ(tween->call("interpolate_property", args, 5, error), Variant(true));
    ASSERT_EQ(error.error, Variant::CallError::CALL_OK);
    // This is a reference into the tween's list, so it has to be read before remove_all destroys
    // the record.
    const Tween::TweenInterpolation &record = tween->get_interpolations().front()->get();
    EXPECT_EQ(record.trans_type, Tween::TRANS_LINEAR);
    EXPECT_EQ(record.ease_type, Tween::EASE_IN_OUT);
    EXPECT_EQ(record.delay, 0.0f);
    EXPECT_EQ(String(record.key_name), "value");
    // Ids start at 1 for a tween's first record.
    EXPECT_EQ(record.uid, 1);
    EXPECT_TRUE(tween->remove_all());
    EXPECT_EQ(tween->get_interpolations().size(), 0);
    // remove_all also deactivates the tween, which had been switched on through playback/active.
    EXPECT_FALSE(tween->is_active());
}

} // namespace
