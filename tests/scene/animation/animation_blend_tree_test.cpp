#include "scene/animation/animation_blend_tree.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "scene/2d/node_2d.h"
#include "scene/animation/animation_player.h"
#include "tests/scene/animation/animation_tree_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

// A graph leaf that plays like a clip of `length` seconds with its own clock, and keeps the weight
// (of the one track) and the time and seek of its last process. `calls` counts the processes.
class ClipProbe : public AnimationNode {
    VXCLASS(ClipProbe, AnimationNode);

public:
    float length = 10;
    float position = 0;
    int calls = 0;
    float weight = -1;
    float time = -1;
    bool seek = false;

    float process(float p_time, bool p_seek) override {
        calls++;
        weight = get_blends().size() ? get_blends()[0] : -1;
        time = p_time;
        seek = p_seek;
        position = p_seek ? p_time : position + p_time;
        return length - position;
    }
};

// Passes its one input through at full weight and keeps what it returned; it seeks its input once
// to `seek_to` when that is not negative.
class ResultCapture : public AnimationNode {
    VXCLASS(ResultCapture, AnimationNode);

public:
    float result = -1;
    float seek_to = -1;

    ResultCapture() { add_input("in"); }
    float process(float p_time, bool p_seek) override {
        if (seek_to >= 0) {
            p_time = seek_to;
            p_seek = true;
            seek_to = -1;
        }
        result = blend_input(0, p_time, p_seek, 1.0f);
        return result;
    }
};

// A node that holds one other (as its child) and has it processed: chains of any depth.
class ChainLink : public AnimationNode {
    VXCLASS(ChainLink, AnimationNode);

public:
    Ref<AnimationNode> next;
    bool list_next = true; // listed as a child (the registry and the walks see it)
    static int deepest;
    static int depth;

    void get_child_nodes(List<ChildNode> *r_children) override {
        if (next.is_valid() && list_next) {
            ChildNode child;
            child.name = "next";
            child.node = next;
            r_children->push_back(child);
        }
    }
    float process(float p_time, bool p_seek) override {
        depth++;
        deepest = depth > deepest ? depth : deepest;
        const float r = next.is_valid() ? blend_node("next", next, p_time, p_seek, 1.0f) : 0;
        depth--;
        return r;
    }
};

int ChainLink::deepest = 0;
int ChainLink::depth = 0;

// Root -> Holder -> {Target (Node2D), Player, Tree}. The tree's root is a blend tree:
// node "n" (the node under test) -> capture "cap" -> output, and probes "p0".."p2" on n's inputs.
class BlendNodeTest : public SceneTreeTest {
protected:
    AnimationTree *anim_tree = nullptr;
    Ref<AnimationNodeBlendTree> graph;
    Ref<ResultCapture> capture;
    Ref<ClipProbe> probes[3];

    void SetUp() override {
        SceneTreeTest::SetUp();
        if (!ClassDB::class_exists("ClipProbe")) {
            ClassDB::register_class<ClipProbe>();
            ClassDB::register_class<ResultCapture>();
            ClassDB::register_class<ChainLink>();
            ClassDB::register_class<SignalLog>();
        }
        anim_tree = add_manual_animation_tree(root());
    }

    // Builds the graph around p_node, one probe per input with remaining times 10, 20, 30, and runs
    // the first step (a seek to 0 and a play) so that the measured steps are plain plays.
    void build(const Ref<AnimationNode> &p_node) {
        graph.instance();
        capture.instance();
        graph->add_node("n", p_node);
        graph->add_node("cap", capture);
        graph->connect_node("cap", 0, "n");
        graph->connect_node("output", 0, "cap");
        for (int i = 0; i < p_node->get_input_count(); i++) {
            probes[i].instance();
            probes[i]->length = 10.0f * (i + 1);
            const StringName name = String("p") + itos(i);
            graph->add_node(name, probes[i]);
            graph->connect_node("n", i, name);
        }
        anim_tree->set_tree_root(graph);
        step(0);
    }
    // One step of p_delta; probes forget their last pass first (weight -1: not processed).
    void step(float p_delta) {
        for (Ref<ClipProbe> &probe : probes) {
            if (probe.is_valid()) {
                probe->weight = -1;
                probe->time = -1;
            }
        }
        anim_tree->advance(p_delta);
    }
    void set(const char *p_parameter, const Variant &p_value) {
        bool valid = false;
        anim_tree->set(String("parameters/n/") + p_parameter, p_value, &valid);
        ASSERT_TRUE(valid) << p_parameter;
    }
    Variant get(const char *p_parameter) const { return anim_tree->get(String("parameters/n/") + p_parameter); }
    // Each probe's weight in the last step, -1 for a probe that was skipped.
    std::vector<float> weights(int p_count) const {
        std::vector<float> w;
        for (int i = 0; i < p_count; i++) {
            w.push_back(probes[i]->weight);
        }
        return w;
    }
    // The probes' clocks run from the graph's first step on: a probe processed at every step
    // reports its length minus the time played.
    float left(int p_input) const { return probes[p_input]->length - probes[p_input]->position; }

};

// -- Blend and add nodes ------------------------------------------------------------------------------

// Weights of each input by amount (-1: skipped at zero weight), and which input's time is reported.
TEST_F(BlendNodeTest, BlendAndAddNodesSplitTheAmountIntoInputWeights) {
    struct Case {
        const char *type;
        const char *parameter;
        float amount;
        std::vector<float> weights;
        int reported; // the input whose remaining time the node returns
    };
    const Case cases[] = {
        {"AnimationNodeAdd2", "add_amount", 0, {1, -1}, 0},
        {"AnimationNodeAdd2", "add_amount", 0.3f, {1, 0.3f}, 0},
        {"AnimationNodeAdd2", "add_amount", 2, {1, 2}, 0}, // not clamped: added twice
        {"AnimationNodeAdd3", "add_amount", 0, {-1, 1, -1}, 1},
        {"AnimationNodeAdd3", "add_amount", -0.4f, {0.4f, 1, -1}, 1},
        {"AnimationNodeAdd3", "add_amount", 0.7f, {-1, 1, 0.7f}, 1},
        {"AnimationNodeBlend2", "blend_amount", 0.5f, {0.5f, 0.5f}, 0},
        {"AnimationNodeBlend2", "blend_amount", 0.51f, {0.49f, 0.51f}, 1},
        {"AnimationNodeBlend3", "blend_amount", 0.5f, {-1, 0.5f, 0.5f}, 1},
        {"AnimationNodeBlend3", "blend_amount", -0.5f, {0.5f, 0.5f, -1}, 1},
        {"AnimationNodeBlend3", "blend_amount", 0.6f, {-1, 0.4f, 0.6f}, 2},
        {"AnimationNodeBlend3", "blend_amount", -0.6f, {0.6f, 0.4f, -1}, 0},
        {"AnimationNodeBlend3", "blend_amount", -0.25f, {0.25f, 0.75f, -1}, 1},
    };
    for (const Case &c : cases) {
        const std::string what = std::string(c.type) + " at " + std::to_string(c.amount);
        Ref<AnimationNode> node(Object::cast_to<AnimationNode>(ClassDB::instance(c.type)));
        ASSERT_TRUE(node.is_valid()) << what;
        build(node);
        set(c.parameter, c.amount);
        step(0.5f);
        expect_weights(weights(node->get_input_count()), c.weights, what);
        // Every reported input was played 0.5 s into its 10, 20 or 30.
        EXPECT_FLOAT_EQ(capture->result, 10.0f * (c.reported + 1) - 0.5f) << what;
    }
}

TEST_F(BlendNodeTest, SyncKeepsZeroWeightInputsPlaying) {
    Ref<AnimationNodeAdd3> add(memnew(AnimationNodeAdd3));
    add->set_use_sync(true);
    build(add);
    step(0.5f);
    expect_weights(weights(3), {0, 1, 0}, "Add3 in sync at 0");
    EXPECT_FLOAT_EQ(left(0), 10 - 0.5f); // the side inputs kept time with "in"
    EXPECT_FLOAT_EQ(left(2), 30 - 0.5f);

    Ref<AnimationNodeBlend3> blend(memnew(AnimationNodeBlend3));
    blend->set_use_sync(true);
    build(blend);
    set("blend_amount", 1);
    step(0.25f);
    expect_weights(weights(3), {0, 0, 1}, "Blend3 in sync at 1");
}

// -- Time scale and seek -------------------------------------------------------------------------------

// The input's delta is scaled, a seek position is not, and the input's own time left comes back.
TEST_F(BlendNodeTest, TimeScaleScalesTheDeltaButNotSeeks) {
    build(Ref<AnimationNode>(memnew(AnimationNodeTimeScale)));
    const struct {
        float scale;
        float delta_seen;
    } cases[] = {{2, 0.5f}, {0, 0}, {-1, -0.25f}, {0.5f, 0.125f}};
    for (const auto &c : cases) {
        set("scale", c.scale);
        step(0.25f);
        EXPECT_EQ(probes[0]->time, c.delta_seen) << "scale " << c.scale;
        EXPECT_FALSE(probes[0]->seek);
        EXPECT_EQ(capture->result, left(0)) << "scale " << c.scale; // not divided by the scale
    }
    set("scale", 2);
    capture->seek_to = 0.75f;
    step(0.25f);
    EXPECT_TRUE(probes[0]->seek);
    EXPECT_EQ(probes[0]->time, 0.75f);
}

TEST_F(BlendNodeTest, TimeSeekJumpsOncePerWrite) {
    build(Ref<AnimationNode>(memnew(AnimationNodeTimeSeek)));
    // The first step: the tree's seek to 0 leaves the default 1.0 pending; its play makes the jump.
    EXPECT_EQ(probes[0]->position, 1.0f);
    EXPECT_EQ(get("seek_position"), Variant(-1.0f));
    step(0.25f);
    EXPECT_EQ(probes[0]->position, 1.25f); // plays on

    set("seek_position", 0);
    step(0.25f); // the jump takes the place of this step's delta
    EXPECT_TRUE(probes[0]->seek);
    EXPECT_EQ(probes[0]->position, 0);
    EXPECT_EQ(get("seek_position"), Variant(-1.0f));

    set("seek_position", 2.5f);
    capture->seek_to = 0.5f; // the tree seeks: the pending jump waits
    step(0.25f);
    EXPECT_EQ(probes[0]->position, 0.5f);
    EXPECT_EQ(get("seek_position"), Variant(2.5f));
    step(0.25f);
    EXPECT_EQ(probes[0]->position, 2.5f);
    EXPECT_EQ(capture->result, 10 - 2.5f);
    step(0.25f);
    EXPECT_EQ(probes[0]->position, 2.75f);
}

// -- One-shot -----------------------------------------------------------------------------------------

// "in" plays 10 s, the shot 1 s, fades of 0.25 s each; the step times are exact binary fractions.
class OneShotTest : public BlendNodeTest {
protected:
    Ref<AnimationNodeOneShot> shot;

    void build_shot() {
        shot.instance();
        shot->set_fadein_time(0.25f);
        shot->set_fadeout_time(0.25f);
        build(shot);
        probes[1]->length = 1;
    }
    float shot_weight() const { return probes[1]->weight; }
    float in_weight() const { return probes[0]->weight; }
};

TEST_F(OneShotTest, AShotFadesInPlaysAndFadesOutOverTheBaseInput) {
    build_shot();
    step(0.125f); // idle: "in" alone, the shot untouched
    EXPECT_EQ(in_weight(), 1);
    EXPECT_EQ(probes[1]->calls, 0);

    set("active", true);
    step(0.125f); // starting: the shot sought to 0 at weight 0
    EXPECT_EQ(in_weight(), 1);
    EXPECT_EQ(shot_weight(), 0);
    EXPECT_TRUE(probes[1]->seek);
    EXPECT_EQ(probes[1]->time, 0);
    EXPECT_EQ(get("prev_active"), Variant(true));
    EXPECT_EQ(get("time"), Variant(0.125f));
    EXPECT_EQ(get("remaining"), Variant(1.0f));

    step(0.125f); // T = 0.125 of a 0.25 fade-in: half each
    EXPECT_EQ(in_weight(), 0.5f);
    EXPECT_EQ(shot_weight(), 0.5f);
    EXPECT_FALSE(probes[1]->seek);
    EXPECT_EQ(get("remaining"), Variant(0.875f));

    step(0.5f); // T = 0.25: full shot; "in" at 0 is skipped
    EXPECT_EQ(in_weight(), -1);
    EXPECT_EQ(shot_weight(), 1);
    EXPECT_EQ(get("remaining"), Variant(0.375f));

    step(0.25f); // R = 0.375, not yet in the fade-out; "in" skipped, the shot's time reported
    EXPECT_EQ(shot_weight(), 1);
    EXPECT_EQ(capture->result, 0.125f);

    step(0.25f); // R = 0.125 of a 0.25 fade-out: half each; the shot ends in this call
    EXPECT_EQ(in_weight(), 0.5f);
    EXPECT_EQ(shot_weight(), 0.5f);
    EXPECT_EQ(get("active"), Variant(false));
    EXPECT_EQ(get("prev_active"), Variant(false));
    EXPECT_EQ(get("remaining"), Variant(-0.125f));
    EXPECT_EQ(get("time_to_restart"), Variant(-1)); // no autorestart: not written

    const int shot_calls = probes[1]->calls;
    step(0.125f);
    EXPECT_EQ(in_weight(), 1);
    EXPECT_EQ(probes[1]->calls, shot_calls);
}

TEST_F(OneShotTest, AddModeKeepsTheBaseAtFullWeightAndNoFadeInStartsAtOne) {
    build_shot();
    shot->set_mix_mode(AnimationNodeOneShot::MIX_MODE_ADD);
    shot->set_fadein_time(0);
    set("active", true);
    step(0.125f);
    EXPECT_EQ(in_weight(), 1);
    EXPECT_EQ(shot_weight(), 1);
    step(0.625f); // R = 1: full shot
    EXPECT_EQ(in_weight(), 1);
    EXPECT_EQ(shot_weight(), 1);
    step(0.125f); // R = 0.375
    EXPECT_EQ(shot_weight(), 1);
    step(0.125f); // R = 0.25: not below the fade-out time
    EXPECT_EQ(shot_weight(), 1);
    step(0.125f); // R = 0.125: half
    EXPECT_EQ(in_weight(), 1);
    EXPECT_EQ(shot_weight(), 0.5f);
}

TEST_F(OneShotTest, AnEndedShotRestartsAfterItsDelay) {
    build_shot();
    shot->set_autorestart(true);
    shot->set_autorestart_delay(0.25f);
    probes[1]->length = 0.125f;
    set("active", true);
    step(0.125f); // starts; R = 0.125
    EXPECT_EQ(get("active"), Variant(true));
    step(0.125f); // R = 0: ended, restart armed
    EXPECT_EQ(get("active"), Variant(false));
    EXPECT_EQ(get("time_to_restart"), Variant(0.25f));
    step(0.125f);
    EXPECT_EQ(get("time_to_restart"), Variant(0.125f));
    step(0.125f); // 0 is not yet below 0
    EXPECT_EQ(get("time_to_restart"), Variant(0.0f));
    EXPECT_EQ(get("active"), Variant(false));
    const int shot_calls = probes[1]->calls;
    step(0.125f); // -0.125: the shot starts in this call, sought to 0
    EXPECT_EQ(get("active"), Variant(true));
    EXPECT_EQ(get("time_to_restart"), Variant(-0.125f));
    EXPECT_EQ(probes[1]->calls, shot_calls + 1);
    EXPECT_TRUE(probes[1]->seek);

    // With a random part the delay falls within [delay, delay + random].
    shot->set_autorestart_random_delay(0.5f);
    step(0.125f); // ends again
    ASSERT_EQ(get("active"), Variant(false));
    const float delay = get("time_to_restart");
    EXPECT_GE(delay, 0.25f);
    EXPECT_LE(delay, 0.75f);

    // Seeking while idle passes the seek to "in" and leaves the countdown alone.
    capture->seek_to = 0.5f;
    step(0.125f);
    EXPECT_TRUE(probes[0]->seek);
    EXPECT_EQ(probes[0]->time, 0.5f);
    EXPECT_EQ(get("time_to_restart"), Variant(delay));
}

TEST_F(OneShotTest, SeekingMovesTheShotAndClearingActiveStopsItAtOnce) {
    build_shot();
    set("active", true);
    step(0.125f); // T = 0.125, R = 1
    capture->seek_to = 0.5f;
    step(0.125f);
    EXPECT_TRUE(probes[0]->seek); // at weight 0 yet processed: seeking is never skipped
    EXPECT_EQ(probes[0]->time, 0.5f);
    EXPECT_TRUE(probes[1]->seek);
    EXPECT_EQ(probes[1]->time, 0.5f);
    EXPECT_EQ(shot_weight(), 1);
    EXPECT_EQ(get("time"), Variant(0.5f));
    EXPECT_EQ(get("remaining"), Variant(1.0f)); // unchanged by a seek
    EXPECT_EQ(get("active"), Variant(true));

    set("active", false);
    const int shot_calls = probes[1]->calls;
    step(0.125f); // no fade-out: "in" alone at once
    EXPECT_EQ(in_weight(), 1);
    EXPECT_EQ(probes[1]->calls, shot_calls);
    EXPECT_EQ(get("prev_active"), Variant(false));
}

TEST_F(OneShotTest, AShotWithNothingConnectedEndsInItsFirstCall) {
    build_shot();
    graph->disconnect_node("n", 1);
    set("active", true);
    step(0.125f);
    EXPECT_EQ(get("active"), Variant(false));
    EXPECT_FALSE(anim_tree->get_state().valid);
}

// -- Transition -----------------------------------------------------------------------------------------

class TransitionTest : public BlendNodeTest {
protected:
    Ref<AnimationNodeTransition> transition;

    void build_transition(int p_inputs, float p_xfade) {
        transition.instance();
        transition->set_enabled_inputs(p_inputs);
        transition->set_cross_fade_time(p_xfade);
        build(transition);
    }
};

// A switch from 0 to 1 with a fade of 0.5 s in steps of 0.125 s: the new input starts from 0 at
// weight 0 and rises by 0.25 a step while the old one falls; the fade ends in the step that takes
// the time left below 0.
TEST_F(TransitionTest, ASwitchCrossFadesFromThePreviousInput) {
    build_transition(2, 0.5f);
    step(0.125f);
    expect_weights(weights(2), {1, -1}, "steady on input 0");

    set("current", 1);
    step(0.125f);
    expect_weights(weights(2), {1, 0}, "switching step");
    EXPECT_TRUE(probes[1]->seek);
    EXPECT_EQ(probes[1]->time, 0);
    EXPECT_FALSE(probes[0]->seek);
    EXPECT_EQ(probes[0]->time, 0.125f);
    EXPECT_EQ(get("prev"), Variant(0));
    EXPECT_EQ(get("prev_current"), Variant(1));
    EXPECT_EQ(get("prev_xfading"), Variant(0.375f));
    EXPECT_EQ(get("time"), Variant(0.125f));
    EXPECT_EQ(capture->result, 20); // input 1's time left, sought to its start

    const struct {
        std::vector<float> weights;
        float fade_left;
    } fade[] = {{{0.75f, 0.25f}, 0.25f}, {{0.5f, 0.5f}, 0.125f}, {{0.25f, 0.75f}, 0}, {{0, 1}, -0.125f}};
    for (const auto &f : fade) {
        step(0.125f);
        expect_weights(weights(2), f.weights, "fading, " + std::to_string(f.fade_left) + " left");
        EXPECT_EQ(get("prev_xfading"), Variant(f.fade_left));
    }
    EXPECT_EQ(get("prev"), Variant(-1)); // ended below 0, not at 0
    EXPECT_EQ(capture->result, 20 - 0.5f);
    step(0.125f);
    expect_weights(weights(2), {-1, 1}, "steady on input 1");
    EXPECT_EQ(get("time"), Variant(0.75f));
}

TEST_F(TransitionTest, WithoutAFadeTheNewInputPlaysAtOnce) {
    build_transition(2, 0);
    set("current", 1);
    step(0.25f);
    expect_weights(weights(2), {0, 1}, "the old input once at weight 0");
    EXPECT_TRUE(probes[1]->seek);
    EXPECT_EQ(get("prev"), Variant(-1));
    step(0.25f);
    expect_weights(weights(2), {-1, 1}, "after the switch");
}

// A seek during a fade moves the current input, holds the old one and keeps the fade time left.
TEST_F(TransitionTest, ASeekDuringAFadeHoldsTheOldInput) {
    build_transition(2, 0.5f);
    set("current", 1);
    step(0.125f);
    capture->seek_to = 0.75f;
    step(0.125f);
    EXPECT_TRUE(probes[1]->seek);
    EXPECT_EQ(probes[1]->time, 0.75f);
    EXPECT_EQ(probes[1]->weight, 0.25f);
    EXPECT_FALSE(probes[0]->seek);
    EXPECT_EQ(probes[0]->time, 0);
    EXPECT_EQ(probes[0]->weight, 0.75f);
    EXPECT_EQ(get("time"), Variant(0.75f));
    EXPECT_EQ(get("prev_xfading"), Variant(0.375f));
}

// An auto-advance input hands over once its time left is at most the fade time; the last input
// wraps to input 0, and a lone input hands over to itself (no restart, next test).
TEST_F(TransitionTest, AutoAdvanceHandsOverNearTheEnd) {
    build_transition(2, 0.25f);
    transition->set_input_as_auto_advance(1, true);
    probes[1]->length = 0.5f;
    set("current", 1);
    step(0.125f); // the switch: input 1 from 0, 0.5 left
    step(0.125f); // fading: 0.375 left
    step(0.125f); // the fade ends: 0.25 left, but no hand-over while fading
    EXPECT_EQ(get("prev"), Variant(-1));
    EXPECT_EQ(get("current"), Variant(1));
    step(0.125f); // steady: 0.125 left, at most 0.25
    EXPECT_EQ(get("current"), Variant(0));
    step(0.125f); // the hand-over is the next step's switch
    EXPECT_EQ(get("prev"), Variant(1));
    EXPECT_TRUE(probes[0]->seek);
}

TEST_F(TransitionTest, AutoAdvanceOfALoneInputKeepsItPlaying) {
    build_transition(1, 20);
    transition->set_input_as_auto_advance(0, true);
    step(0.25f); // 9.75 left, within the fade time: hands over to (0 + 1) mod 1
    EXPECT_EQ(get("current"), Variant(0));
    step(0.25f);
    EXPECT_FALSE(probes[0]->seek); // no switch happened
    EXPECT_EQ(probes[0]->position, 0.5f);
}

// Nothing plays while the current input is negative or beyond the enabled ones.
TEST_F(TransitionTest, AnInputOutsideTheEnabledOnesPlaysNothing) {
    build_transition(2, 0);
    for (int current : {-1, 2}) {
        set("current", current);
        step(0.25f);
        expect_weights(weights(2), {-1, -1}, "current " + std::to_string(current));
        EXPECT_EQ(capture->result, 0);
    }
}

TEST(TransitionNodeTest, InputsComeAndGoAtTheEndUnderTheirStoredCaptions) {
    Ref<AnimationNodeTransition> node(memnew(AnimationNodeTransition));
    EXPECT_EQ(node->get_input_count(), 0);
    node->set_enabled_inputs(4);
    node->set_input_caption(1, "walk");
    node->set_enabled_inputs(2);
    ASSERT_EQ(node->get_input_count(), 2);
    EXPECT_TRUE(node->get_input_name(1) == "walk");

    ReportCounter reports;
    node->set_input_caption(3, "run"); // stored; the disabled input itself cannot be renamed
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Index p_input = 3 is out of bounds (inputs.size() = 2).");
    node->set_enabled_inputs(4);
    ASSERT_EQ(node->get_input_count(), 4);
    EXPECT_TRUE(node->get_input_name(2) == "state 2");
    EXPECT_TRUE(node->get_input_name(3) == "run");

    node->set_enabled_inputs(31);
    EXPECT_EQ(node->get_enabled_inputs(), 31);
    node->set_enabled_inputs(32);
    node->set_input_as_auto_advance(32, true);
    EXPECT_FALSE(node->is_input_set_as_auto_advance(-1));
    EXPECT_TRUE(node->get_input_caption(32).empty());
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.reports()[1].error, "Index p_inputs = 32 is out of bounds (MAX_INPUTS = 32).");
    EXPECT_EQ(reports.reports()[2].error, "Index p_input = 32 is out of bounds (MAX_INPUTS = 32).");
    EXPECT_EQ(node->get_enabled_inputs(), 31);

    // A caption the input list refuses stops the inputs before it instead of retrying forever.
    node->set_enabled_inputs(3);
    node->set_input_caption(3, "a/b");
    node->set_enabled_inputs(5);
    EXPECT_EQ(node->get_input_count(), 3);

    node->set_enabled_inputs(3);
    List<PropertyInfo> parameters;
    node->get_parameter_list(&parameters);
    ASSERT_EQ(parameters.size(), 5);
    EXPECT_TRUE(parameters.front()->get().name == "current");
    EXPECT_TRUE(parameters.front()->get().hint_string == "state 0,walk,state 2")
        << parameters.front()->get().hint_string.utf8().get_data();

    // Disabled inputs' captions and flags are neither shown nor stored.
    List<PropertyInfo> properties;
    node->get_property_list(&properties);
    int listed_inputs = 0;
    for (List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        if (E->get().name.begins_with("input_") && E->get().name != "input_count" && E->get().usage != 0) {
            listed_inputs++;
        }
    }
    EXPECT_EQ(listed_inputs, 6);
}

// -- Graph edits ----------------------------------------------------------------------------------------

TEST(BlendTreeGraphTest, RemovingAndRenamingKeepConnectionsConsistent) {
    if (!ClassDB::class_exists("SignalLog")) {
        ClassDB::register_class<SignalLog>();
    }
    Ref<AnimationNodeBlendTree> graph(memnew(AnimationNodeBlendTree));
    Ref<AnimationNode> a(memnew(AnimationNodeBlend2));
    Ref<AnimationNode> b(memnew(AnimationNodeBlend2));
    graph->add_node("A", a);
    graph->add_node("B", b);
    graph->connect_node("A", 0, "B");
    graph->connect_node("output", 0, "A");

    SignalLog *log = memnew(SignalLog);
    log->listen(graph.ptr(), "changed");
    log->listen(graph.ptr(), "tree_changed");

    graph->rename_node("B", "E");
    EXPECT_EQ(log->entries, (std::vector<std::string>{"tree_changed()"}));
    EXPECT_FALSE(graph->has_node("B"));
    ASSERT_TRUE(graph->has_node("E"));
    EXPECT_EQ(graph->get_node_connection_array("A")[0], StringName("E"));
    // The node's "changed" now carries the new name: its slot list follows its inputs.
    b->add_input("extra");
    EXPECT_EQ(graph->get_node_connection_array("E").size(), 3);

    log->entries.clear();
    graph->remove_node("E");
    EXPECT_EQ(log->entries, (std::vector<std::string>{"changed()", "tree_changed()"}));
    EXPECT_EQ(graph->get_node_connection_array("A")[0], StringName());
    EXPECT_EQ(graph->get_node_connection_array("output")[0], StringName("A"));
    EXPECT_FALSE(b->is_connected("changed", graph.ptr(), "_node_changed"));
    EXPECT_FALSE(b->is_connected("tree_changed", graph.ptr(), "_tree_changed"));

    log->entries.clear();
    ReportCounter reports;
    graph->remove_node("output");
    graph->remove_node("missing");
    graph->rename_node("missing", "Z");
    graph->rename_node("A", "output");
    graph->rename_node("output", "Z");
    graph->rename_node("A", "a/b");
    graph->add_node("C", b);
    graph->rename_node("A", "C");
    ASSERT_EQ(reports.count(), 7);
    EXPECT_EQ(reports.reports()[0].error, "Condition \"p_name == SceneStringNames::get_singleton()->output\" is true.");
    EXPECT_EQ(reports.reports()[1].error, "Condition \"!nodes.has(p_name)\" is true.");
    EXPECT_EQ(reports.reports()[2].error, "Condition \"!nodes.has(p_name)\" is true.");
    EXPECT_EQ(reports.reports()[3].error, "Condition \"nodes.has(p_new_name)\" is true."); // "output" is taken
    EXPECT_EQ(reports.reports()[4].error, "Condition \"p_name == SceneStringNames::get_singleton()->output\" is true.");
    EXPECT_EQ(reports.reports()[5].error, "Condition \"String(p_new_name).find(\"/\") != -1\" is true.");
    EXPECT_EQ(reports.reports()[6].error, "Condition \"nodes.has(p_new_name)\" is true.");
    EXPECT_TRUE(graph->has_node("A"));
    EXPECT_TRUE(graph->has_node("C"));
    memdelete(log);
}

// A tree holding itself, directly or through a nested tree, would forward "tree_changed" in a
// circle without end.
TEST(BlendTreeGraphTest, ANodeThatIsOrHoldsTheTreeIsRefused) {
    Ref<AnimationNodeBlendTree> outer(memnew(AnimationNodeBlendTree));
    Ref<AnimationNodeBlendTree> inner(memnew(AnimationNodeBlendTree));
    outer->add_node("inner", inner);
    ReportCounter reports;
    outer->add_node("self", outer);
    inner->add_node("outer", outer);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().error, "Condition \"p_node->holds_node(this)\" is true.");
    EXPECT_EQ(reports.last().message, "A blend tree cannot hold a node that is or contains the tree.");
    EXPECT_FALSE(outer->has_node("self"));
    EXPECT_FALSE(inner->has_node("outer"));

    // One node in two nested trees is no containment.
    Ref<AnimationNode> shared(memnew(AnimationNodeBlend2));
    inner->add_node("s", shared);
    outer->add_node("s", shared);
    EXPECT_EQ(reports.count(), 2);
    EXPECT_TRUE(outer->holds_node(shared.ptr()));
    EXPECT_FALSE(inner->holds_node(outer.ptr()));
}

// Walks and processing stop at a nesting depth of 1024.
TEST(BlendTreeGraphTest, DeepChainsAreBounded) {
    if (!ClassDB::class_exists("ChainLink")) {
        ClassDB::register_class<ChainLink>();
    }
    const auto chain = [](int p_links, bool p_listed) {
        Ref<ChainLink> top(memnew(ChainLink));
        Ref<ChainLink> link = top;
        for (int i = 1; i < p_links; i++) {
            Ref<ChainLink> next(memnew(ChainLink));
            link->next = next;
            link->list_next = p_listed;
            link = next;
        }
        return top;
    };
    Ref<AnimationNode> stranger(memnew(AnimationNode));
    EXPECT_FALSE(chain(1024, true)->holds_node(stranger.ptr())); // 1023 levels below the top
    EXPECT_TRUE(chain(1025, true)->holds_node(stranger.ptr()));  // too deep to tell: held

    Ref<AnimationNodeBlendTree> graph(memnew(AnimationNodeBlendTree));
    ReportCounter reports;
    graph->add_node("deep", chain(1025, true));
    EXPECT_EQ(reports.count(), 1);
    EXPECT_FALSE(graph->has_node("deep"));
}

TEST_F(BlendNodeTest, ProcessingStopsAtTheNestingBound) {
    // Unlisted links: the registry and add_node see one node; processing goes down the whole chain.
    Ref<AnimationNode> top;
    {
        Ref<ChainLink> first(memnew(ChainLink));
        Ref<ChainLink> link = first;
        for (int i = 1; i < 5000; i++) {
            Ref<ChainLink> next(memnew(ChainLink));
            link->next = next;
            link->list_next = false;
            link = next;
        }
        top = first;
    }
    anim_tree->set_tree_root(top);
    ChainLink::deepest = 0;
    ReportCounter reports;
    anim_tree->advance(0.1f); // a seek pass and a play pass: one refusal each
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(ChainLink::deepest, AnimationNode::MAX_GRAPH_DEPTH);
    anim_tree->set_tree_root(Ref<AnimationNode>());
    // Letting go of 5000 links one inside the other: release them front to back.
    Ref<ChainLink> link = top;
    top = Ref<AnimationNode>();
    while (link.is_valid()) {
        Ref<ChainLink> next = link->next;
        link->next = Ref<AnimationNode>();
        link = next;
    }
}

} // namespace
