#include "scene/animation/animation_node_state_machine.h"

#include <gtest/gtest.h>

#include "core/math/math_funcs.h"
#include "core/object/class_db.h"
#include "scene/animation/animation_blend_tree.h"
#include "tests/scene/animation/graph_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Transition = AnimationNodeStateMachineTransition;
using Events = std::vector<std::string>;

Ref<Transition> new_transition() {
    return Ref<Transition>(memnew(Transition));
}

Ref<AnimationNodeAnimation> clip(const char *p_animation) {
    Ref<AnimationNodeAnimation> node(memnew(AnimationNodeAnimation));
    node->set_animation(p_animation);
    return node;
}

// Watches "changed", "tree_changed" and "advance_condition_changed" of its sources.
struct SignalWatch {
    SignalLogger *logger = memnew(SignalLogger);
    SignalWatch() { event_log().clear(); }
    ~SignalWatch() {
        memdelete(logger);
        event_log().clear();
    }
    void watch(Object *p_source, const char *p_signal) { logger->watch(p_source, p_signal, p_signal); }
    Events take() {
        Events events = event_log().events;
        event_log().clear();
        return events;
    }
};

// -- Transition -------------------------------------------------------------------------------------

TEST(AnimationNodeStateMachineTransitionTest, SettersStoreWithoutRangeChecksAndOnlySomeNotify) {
    Ref<Transition> t = new_transition();
    SignalWatch signals;
    signals.watch(t.ptr(), "changed");

    t->set_switch_mode(Transition::SWITCH_MODE_AT_END);
    t->set_auto_advance(true);
    EXPECT_EQ(signals.take(), Events());

    t->set_xfade_time(500);
    t->set_disabled(true);
    t->set_priority(-5);
    EXPECT_EQ(signals.take(), Events({"changed", "changed", "changed"}));
    EXPECT_EQ(t->get_xfade_time(), 500.0f);
    EXPECT_TRUE(t->is_disabled());
    EXPECT_EQ(t->get_priority(), -5);
    t->set_priority(100);
    EXPECT_EQ(t->get_priority(), 100);
    EXPECT_EQ(t->get_switch_mode(), Transition::SWITCH_MODE_AT_END);
    EXPECT_TRUE(t->has_auto_advance());
    EXPECT_EQ(signals.take(), Events({"changed"}));

    ReportCounter reports;
    t->set_xfade_time(-0.01f);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_xfade < 0\" is true.");
    EXPECT_EQ(t->get_xfade_time(), 500.0f);
    EXPECT_EQ(signals.take(), Events());
    t->set_xfade_time(0);
    EXPECT_EQ(t->get_xfade_time(), 0.0f);
}

TEST(AnimationNodeStateMachineTransitionTest, AdvanceConditionNamesItsParameter) {
    Ref<Transition> t = new_transition();
    SignalWatch signals;
    signals.watch(t.ptr(), "advance_condition_changed");
    signals.watch(t.ptr(), "changed");

    t->set_advance_condition("grounded");
    EXPECT_EQ(String(t->get_advance_condition()), "grounded");
    EXPECT_EQ(String(t->get_advance_condition_name()), "conditions/grounded");
    t->set_advance_condition("grounded"); // unchanged, still announced
    EXPECT_EQ(signals.take(), Events({"advance_condition_changed", "advance_condition_changed"}));

    ReportCounter reports;
    for (const char *bad : {"a/b", "a:b"}) {
        t->set_advance_condition(bad);
        EXPECT_EQ(String(t->get_advance_condition()), "grounded") << bad;
        EXPECT_EQ(String(t->get_advance_condition_name()), "conditions/grounded") << bad;
    }
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"cs.find(\"/\") != -1 || cs.find(\":\") != -1\" is true.");
    EXPECT_EQ(signals.take(), Events());

    t->set_advance_condition("");
    EXPECT_EQ(t->get_advance_condition(), StringName());
    EXPECT_EQ(t->get_advance_condition_name(), StringName());
    EXPECT_EQ(signals.take(), Events({"advance_condition_changed"}));
}

// -- State machine: editing ---------------------------------------------------------------------------

// States a, b, c with transitions a -> b, b -> c, c -> a.
struct Triangle {
    Ref<AnimationNodeStateMachine> sm{memnew(AnimationNodeStateMachine)};
    Ref<Transition> ab = new_transition(), bc = new_transition(), ca = new_transition();
    Triangle() {
        sm->add_node("a", clip("A"), Vector2(1, 2));
        sm->add_node("b", clip("B"));
        sm->add_node("c", clip("C"));
        sm->add_transition("a", "b", ab);
        sm->add_transition("b", "c", bc);
        sm->add_transition("c", "a", ca);
    }
};

TEST(AnimationNodeStateMachineTest, AddNodeAndAddTransitionRefuseInOrder) {
    Triangle t;
    ReportCounter reports;
    const Ref<AnimationNode> first = t.sm->get_node("a");
    t.sm->add_node("a", clip("X"));
    t.sm->add_node("d", Ref<AnimationNode>());
    t.sm->add_node("d/e", clip("X"));
    t.sm->add_transition("a", "a", new_transition());
    t.sm->add_transition("x", "a", new_transition());
    t.sm->add_transition("a", "x", new_transition());
    t.sm->add_transition("b", "a", Ref<Transition>());
    t.sm->add_transition("a", "b", new_transition());
    const std::vector<std::string> expected = {
        "Condition \"states.has(p_name)\" is true.",
        "Condition \"p_node.is_null()\" is true.",
        "Condition \"String(p_name).find(\"/\") != -1\" is true.",
        "Condition \"p_from == p_to\" is true.",
        "Condition \"!states.has(p_from)\" is true.",
        "Condition \"!states.has(p_to)\" is true.",
        "Condition \"p_transition.is_null()\" is true.",
        "Condition \"transitions[i].from == p_from && transitions[i].to == p_to\" is true.",
    };
    ASSERT_EQ(reports.count(), int(expected.size()));
    for (int i = 0; i < reports.count(); i++) {
        EXPECT_EQ(reports.error(i), expected[i]) << i;
    }
    EXPECT_EQ(t.sm->get_node("a"), first);
    EXPECT_FALSE(t.sm->has_node("d"));
    EXPECT_EQ(t.sm->get_transition_count(), 3);
    EXPECT_EQ(t.sm->get_transition(0), t.ab);
    EXPECT_TRUE(t.sm->has_transition("a", "b"));
    EXPECT_FALSE(t.sm->has_transition("b", "a")); // the direction counts
    EXPECT_EQ(t.sm->get_node_position("a"), Vector2(1, 2));
}

TEST(AnimationNodeStateMachineTest, RemovingAStateTakesItsTransitionsAndStartAndEnd) {
    Triangle t;
    t.sm->set_start_node("b");
    t.sm->set_end_node("b");
    t.sm->remove_node("b");
    EXPECT_FALSE(t.sm->has_node("b"));
    ASSERT_EQ(t.sm->get_transition_count(), 1);
    EXPECT_EQ(String(t.sm->get_transition_from(0)), "c");
    EXPECT_EQ(String(t.sm->get_transition_to(0)), "a");
    EXPECT_EQ(t.sm->get_start_node(), "");
    EXPECT_EQ(t.sm->get_end_node(), "");

    // A node that is not a root node leaves an empty state, which cannot be removed.
    ReportCounter reports;
    t.sm->add_node("blend", Ref<AnimationNode>(memnew(AnimationNodeBlend2)));
    ASSERT_TRUE(t.sm->has_node("blend"));
    EXPECT_TRUE(t.sm->get_node("blend").is_null());
    t.sm->remove_node("blend");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"node.is_null()\" is true.");
    EXPECT_TRUE(t.sm->has_node("blend"));

    reports.clear();
    t.sm->remove_transition("a", "c"); // no such pair: silent
    EXPECT_EQ(reports.count(), 0);
    t.sm->remove_transition_by_index(1);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index p_transition = 1 is out of bounds (transitions.size() = 1).");
    t.sm->remove_transition("c", "a");
    EXPECT_EQ(t.sm->get_transition_count(), 0);
}

TEST(AnimationNodeStateMachineTest, RenameMovesTheStateEverywhere) {
    Triangle t;
    t.sm->set_start_node("a");
    t.sm->set_end_node("c");
    const Ref<AnimationNode> node = t.sm->get_node("a");
    t.sm->rename_node("a", "idle");
    EXPECT_FALSE(t.sm->has_node("a"));
    EXPECT_EQ(t.sm->get_node("idle"), node);
    EXPECT_EQ(t.sm->get_node_position("idle"), Vector2(1, 2));
    EXPECT_EQ(String(t.sm->get_node_name(node)), "idle");
    EXPECT_TRUE(t.sm->has_transition("idle", "b"));
    EXPECT_TRUE(t.sm->has_transition("c", "idle"));
    EXPECT_EQ(t.sm->get_start_node(), "idle");
    EXPECT_EQ(t.sm->get_end_node(), "c");

    // The stored format splits names at "/": such a new name is refused like in add_node.
    ReportCounter reports;
    t.sm->rename_node("b", "x/y");
    t.sm->rename_node("b", "c");
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Condition \"states.has(p_new_name)\" is true.");
    EXPECT_TRUE(t.sm->has_node("b"));
}

TEST(AnimationNodeStateMachineTest, StartAndEndMustNameAState) {
    Triangle t;
    ReportCounter reports;
    t.sm->set_start_node("a");
    t.sm->set_end_node("c");
    t.sm->set_start_node("missing");
    t.sm->set_end_node("missing");
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_node != StringName() && !states.has(p_node)\" is true.");
    EXPECT_EQ(t.sm->get_start_node(), "a");
    EXPECT_EQ(t.sm->get_end_node(), "c");
    t.sm->set_start_node(StringName());
    EXPECT_EQ(t.sm->get_start_node(), "");
    EXPECT_EQ(reports.count(), 2);
}

// A machine holding itself, directly or through another container, would process without end.
TEST(AnimationNodeStateMachineTest, AStateMayNotHoldItsOwnMachine) {
    Ref<AnimationNodeStateMachine> outer(memnew(AnimationNodeStateMachine));
    Ref<AnimationNodeStateMachine> inner(memnew(AnimationNodeStateMachine));
    Ref<AnimationNodeBlendTree> tree(memnew(AnimationNodeBlendTree));
    outer->add_node("inner", inner);
    tree->add_node("outer", outer);

    ReportCounter reports;
    outer->add_node("self", outer);
    inner->add_node("outer", outer);
    inner->add_node("tree", tree); // the blend tree holds outer, which holds inner
    inner->add_node("x", clip("X"));
    inner->replace_node("x", tree);
    EXPECT_EQ(reports.count(), 4);
    EXPECT_FALSE(outer->has_node("self"));
    EXPECT_FALSE(inner->has_node("outer"));
    EXPECT_FALSE(inner->has_node("tree"));
    EXPECT_EQ(String(inner->get_node("x")->get_class()), "AnimationNodeAnimation");

    // A shared node reached twice is no cycle.
    Ref<AnimationNodeAnimation> shared = clip("S");
    Ref<AnimationNodeStateMachine> a(memnew(AnimationNodeStateMachine));
    a->add_node("one", shared);
    a->add_node("two", shared);
    reports.clear();
    outer->add_node("a", a);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(outer->has_node("a"));
}

// A chain of machines: m[k] holds m[k - 1], m[0] a clip, so the clip lies k levels below m[k].
TEST(AnimationNodeStateMachineTest, GraphsNestedDeeperThanTheLimitAreRefused) {
    ASSERT_EQ(AnimationNode::MAX_GRAPH_DEPTH, 1024);
    Ref<AnimationNodeStateMachine> below(memnew(AnimationNodeStateMachine));
    below->add_node("leaf", clip("L"));
    ReportCounter reports;
    for (int k = 2; k <= 1024; k++) {
        Ref<AnimationNodeStateMachine> m(memnew(AnimationNodeStateMachine));
        m->add_node("s", below); // walks from below, whose clip is k - 1 levels down
        below = m;
    }
    EXPECT_EQ(reports.count(), 0);
    Ref<AnimationNodeStateMachine> top(memnew(AnimationNodeStateMachine));
    top->add_node("s", below); // the clip is 1024 levels below the node added: 1025 levels in all
    EXPECT_EQ(reports.count(), 1);
    EXPECT_FALSE(top->has_node("s"));
}

// -- State machine: graph node -----------------------------------------------------------------------

TEST(AnimationNodeStateMachineTest, ParametersAreThePlaybackAndTheConditions) {
    Triangle t;
    t.ab->set_advance_condition("b");
    t.bc->set_advance_condition("a");
    t.ca->set_advance_condition("b");
    List<PropertyInfo> params;
    t.sm->get_parameter_list(&params);
    ASSERT_EQ(params.size(), 3);
    const PropertyInfo &playback = params[0];
    EXPECT_EQ(String(playback.name), "playback");
    EXPECT_EQ(playback.type, Variant::OBJECT);
    EXPECT_EQ(playback.hint, PROPERTY_HINT_RESOURCE_TYPE);
    EXPECT_EQ(String(playback.hint_string), "AnimationNodeStateMachinePlayback");
    EXPECT_EQ(playback.usage, 0x200007u);
    EXPECT_EQ(String(params[1].name), "conditions/a");
    EXPECT_EQ(String(params[2].name), "conditions/b");
    EXPECT_EQ(params[2].type, Variant::BOOL);
    EXPECT_EQ(params[2].usage, 7u);

    const Variant p1 = t.sm->get_parameter_default_value("playback");
    const Variant p2 = t.sm->get_parameter_default_value("playback");
    ASSERT_TRUE(Object::cast_to<AnimationNodeStateMachinePlayback>(p1));
    EXPECT_NE(Object::cast_to<Object>(p1), Object::cast_to<Object>(p2)); // each tree gets its own
    EXPECT_EQ(t.sm->get_parameter_default_value("conditions/a"), Variant(false));

    EXPECT_EQ(t.sm->get_caption(), "StateMachine");
    EXPECT_FALSE(t.sm->has_filter());
}

TEST(AnimationNodeStateMachineTest, ChildrenAreAlphabeticalAndChangesReachTheOwner) {
    Ref<AnimationNodeStateMachine> sm(memnew(AnimationNodeStateMachine));
    Ref<AnimationNodeStateMachine> inner(memnew(AnimationNodeStateMachine));
    SignalWatch signals;
    signals.watch(sm.ptr(), "changed");
    signals.watch(sm.ptr(), "tree_changed");
    sm->add_node("b", clip("B"));
    sm->add_node("B", inner);
    sm->add_node("a", clip("A"));
    EXPECT_EQ(signals.take().size(), 6u);

    List<AnimationNode::ChildNode> children;
    sm->get_child_nodes(&children);
    std::vector<std::string> names;
    for (const List<AnimationNode::ChildNode>::Element *E = children.front(); E; E = E->next()) {
        names.push_back(text(E->get().name));
    }
    EXPECT_EQ(names, std::vector<std::string>({"B", "a", "b"}));
    EXPECT_EQ(children.front()->get().node, Ref<AnimationNode>(inner));

    Ref<Transition> t = new_transition();
    sm->add_transition("a", "b", t); // silent itself
    EXPECT_EQ(signals.take(), Events());
    t->set_advance_condition("go");
    inner->add_node("x", clip("X"));
    sm->set_node_position("a", Vector2(3, 4)); // silent
    EXPECT_EQ(signals.take(), Events({"tree_changed", "tree_changed"}));

    sm->remove_transition("a", "b");
    sm->remove_node("B");
    (void)signals.take();
    t->set_advance_condition("again");
    inner->add_node("y", clip("Y"));
    EXPECT_EQ(signals.take(), Events()); // both were disconnected
}

// -- State machine: stored format ----------------------------------------------------------------------

TEST(AnimationNodeStateMachineTest, StoredPropertiesListStatesFirstAndRoundTrip) {
    Ref<AnimationNodeStateMachine> sm(memnew(AnimationNodeStateMachine));
    sm->add_node("b", clip("B"), Vector2(5, 6));
    sm->add_node("B", clip("BB"));
    sm->add_node("a", clip("A"));
    Ref<Transition> t = new_transition();
    sm->add_transition("b", "a", t);
    sm->set_start_node("b");
    sm->set_graph_offset(Vector2(7, 8));

    List<PropertyInfo> props;
    sm->get_property_list(&props);
    // What the class lists itself: from its first state on.
    std::vector<std::string> own;
    for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
        const PropertyInfo &p = E->get();
        if (own.empty() && !String(p.name).begins_with("states/")) {
            continue;
        }
        if (own.size() < 10) {
            own.push_back(text(p.name));
            EXPECT_EQ(p.usage, uint32_t(PROPERTY_USAGE_NOEDITOR)) << text(p.name);
        }
    }
    EXPECT_EQ(own, std::vector<std::string>({"states/B/node", "states/B/position", "states/a/node",
                                             "states/a/position", "states/b/node", "states/b/position",
                                             "transitions", "start_node", "end_node", "graph_offset"}));

    Array trans = sm->get("transitions");
    ASSERT_EQ(trans.size(), 3);
    EXPECT_EQ(trans[0], Variant("b"));
    EXPECT_EQ(trans[1], Variant("a"));
    EXPECT_EQ(Object::cast_to<Transition>(trans[2]), t.ptr());

    // Restoring in list order rebuilds the machine.
    Ref<AnimationNodeStateMachine> copy(memnew(AnimationNodeStateMachine));
    ReportCounter reports;
    for (const std::string &name : own) {
        bool valid = false;
        copy->set(name.c_str(), sm->get(name.c_str()), &valid);
        EXPECT_TRUE(valid) << name;
    }
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(copy->get_node("b"), sm->get_node("b"));
    EXPECT_EQ(copy->get_node_position("b"), Vector2(5, 6));
    EXPECT_TRUE(copy->has_transition("b", "a"));
    EXPECT_EQ(copy->get_start_node(), "b");
    EXPECT_EQ(copy->get_graph_offset(), Vector2(7, 8));
}

TEST(AnimationNodeStateMachineTest, StoredPropertiesRefuseWhatDoesNotFit) {
    Triangle t;
    ReportCounter reports;
    bool valid = false;

    // Position before node: nothing to place, yet handled.
    t.sm->set("states/d/position", Vector2(1, 1), &valid);
    EXPECT_TRUE(valid);
    EXPECT_FALSE(t.sm->has_node("d"));
    // A value that is not a node: ignored, handled.
    t.sm->set("states/d/node", 5, &valid);
    EXPECT_TRUE(valid);
    EXPECT_FALSE(t.sm->has_node("d"));
    t.sm->set("states/a/other", 5, &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(reports.count(), 0);

    Array none;
    t.sm->set("transitions", none, &valid);
    EXPECT_TRUE(valid);
    Array four;
    for (const char *v : {"a", "c", "x", "y"}) {
        (void)four.push_back(v);
    }
    t.sm->set("transitions", four, &valid);
    EXPECT_FALSE(valid);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"trans.size() % 3 != 0\" is true. Returned: false");

    // Writing adds to the transitions; a pair already there is refused, the rest still added.
    Array two;
    for (const char *pair : {"a", "b", "a", "c"}) {
        (void)two.push_back(pair);
    }
    (void)two.insert(2, Variant(new_transition().ptr()));
    (void)two.push_back(Variant(new_transition().ptr()));
    reports.clear();
    t.sm->set("transitions", two, &valid);
    EXPECT_TRUE(valid);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"transitions[i].from == p_from && transitions[i].to == p_to\" is true.");
    EXPECT_EQ(t.sm->get_transition_count(), 4);
    EXPECT_EQ(t.sm->get_transition(0), t.ab);
    EXPECT_TRUE(t.sm->has_transition("a", "c"));

    (void)t.sm->get("states/missing/node", &valid);
    EXPECT_FALSE(valid);
    (void)t.sm->get("states/a/other", &valid);
    EXPECT_FALSE(valid);
    (void)t.sm->get("states/a/node", &valid);
    EXPECT_TRUE(valid);
}

// -- Playback requests -------------------------------------------------------------------------------

TEST(AnimationNodeStateMachinePlaybackTest, RequestsOverwriteEachOther) {
    Ref<AnimationNodeStateMachinePlayback> p(memnew(AnimationNodeStateMachinePlayback));
    EXPECT_TRUE(p->is_local_to_scene());
    EXPECT_FALSE(p->is_playing());
    EXPECT_EQ(Array(p->call("get_travel_path")).size(), 0);

    p->stop();
    p->travel("walk");
    EXPECT_FALSE(p->is_stop_requested());
    EXPECT_TRUE(p->is_travel_requested());
    EXPECT_EQ(String(p->get_requested_node()), "walk");

    p->stop();
    EXPECT_TRUE(p->is_stop_requested());
    EXPECT_TRUE(p->is_travel_requested());

    p->call("start", "idle");
    EXPECT_FALSE(p->is_stop_requested());
    EXPECT_FALSE(p->is_travel_requested());
    EXPECT_EQ(String(p->get_requested_node()), "idle");
    EXPECT_FALSE(p->is_playing()); // requests only record intent
}

// -- Playback processing -----------------------------------------------------------------------------

// A state that plays like a clip of `length` seconds on its own clock (wrapping when `loop`), and
// logs every process with the weight it was given (of the tree's one track).
class StateProbe : public AnimationRootNode {
    VXCLASS(StateProbe, AnimationRootNode);

public:
    struct Call {
        float time;
        bool seek;
        float weight;
        bool operator==(const Call &p_other) const {
            return time == p_other.time && seek == p_other.seek && weight == p_other.weight;
        }
    };
    float length = 10;
    bool loop = false;
    float position = 0;
    std::vector<Call> calls;

    float process(float p_time, bool p_seek) override {
        calls.push_back({p_time, p_seek, get_blends().size() ? get_blends()[0] : -1.0f});
        position = p_seek ? p_time : position + p_time;
        if (loop) {
            position = Math::fposmod(position, length);
        } else if (position > length) {
            position = length;
        }
        return length - position;
    }
};

std::ostream &operator<<(std::ostream &p_out, const StateProbe::Call &p_call) {
    return p_out << "{" << p_call.time << ", " << (p_call.seek ? "seek" : "play") << ", " << p_call.weight << "}";
}

using Calls = std::vector<StateProbe::Call>;

// The tree's root: has the machine (child "sm") processed and keeps what it returned. With
// `seek_to` not negative, its next pass seeks the machine there instead.
class MachineHolder : public AnimationRootNode {
    VXCLASS(MachineHolder, AnimationRootNode);

public:
    Ref<AnimationNode> machine;
    float result = -1;
    float seek_to = -1;

    void get_child_nodes(List<ChildNode> *r_children) override {
        ChildNode child;
        child.name = "sm";
        child.node = machine;
        r_children->push_back(child);
    }
    float process(float p_time, bool p_seek) override {
        if (seek_to >= 0) {
            p_time = seek_to;
            p_seek = true;
            seek_to = -1;
        }
        result = blend_node("sm", machine, p_time, p_seek, 1.0f);
        return result;
    }
};

// A state that has its `inner` node processed without listing it as a child, so that neither
// add_node nor the tree's registry sees what it holds.
class HiddenHolder : public AnimationRootNode {
    VXCLASS(HiddenHolder, AnimationRootNode);

public:
    Ref<AnimationNode> inner;
    float process(float p_time, bool p_seek) override {
        return blend_node("inner", inner, p_time, p_seek, 1.0f);
    }
};

// Has its `next` node processed once per tree step, however often it is processed itself: a
// chain of machines through relays costs one process per level, so it can reach the depth bound.
class Relay : public AnimationRootNode {
    VXCLASS(Relay, AnimationRootNode);

public:
    Ref<AnimationNode> next;
    int calls = 0;
    int forwarded = 0;
    uint64_t last_pass = 0;
    float result = 0;

    void get_child_nodes(List<ChildNode> *r_children) override {
        ChildNode child;
        child.name = "next";
        child.node = next;
        r_children->push_back(child);
    }
    float process(float p_time, bool p_seek) override {
        calls++;
        if (last_pass != state->last_pass) {
            last_pass = state->last_pass;
            forwarded++;
            result = blend_node("next", next, p_time, p_seek, 1.0f);
        }
        return result;
    }
};

// Holder -> {Target (Node2D), Player (one animation, so one track weight), Tree (manual)}; the
// tree's root holds the machine under test, whose parameters are "parameters/sm/...".
class PlaybackTest : public SceneTreeTest {
protected:
    AnimationTree *anim_tree = nullptr;
    Ref<MachineHolder> holder;
    Ref<AnimationNodeStateMachine> sm;
    std::map<std::string, Ref<StateProbe>> probes;

    void SetUp() override {
        SceneTreeTest::SetUp();
        anim_tree = nullptr;
        if (!ClassDB::class_exists("StateProbe")) {
            ClassDB::register_class<StateProbe>();
            ClassDB::register_class<MachineHolder>();
            ClassDB::register_class<HiddenHolder>();
            ClassDB::register_class<Relay>();
        }
        add_graph_test_holder(root());
        fresh();
    }

    // A new machine in a new tree (the tree keeps parameter values across roots): for each case of
    // a table.
    virtual void fresh() {
        Node *parent = root()->get_node(NodePath("Holder"));
        if (anim_tree) {
            memdelete(anim_tree);
        }
        probes.clear();
        anim_tree = memnew(AnimationTree);
        anim_tree->set_name("Tree");
        parent->add_child(anim_tree);
        anim_tree->set_animation_player(NodePath("../Player"));
        anim_tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_MANUAL);

        sm.instance();
        holder.instance();
        holder->machine = sm;
        anim_tree->set_tree_root(holder);
    }

    Ref<StateProbe> state(const char *p_name, float p_length, const Vector2 &p_position = Vector2(),
                          bool p_loop = false) {
        Ref<StateProbe> probe(memnew(StateProbe));
        probe->length = p_length;
        probe->loop = p_loop;
        sm->add_node(p_name, probe, p_position);
        probes[p_name] = probe;
        return probe;
    }
    Ref<Transition> link(const char *p_from, const char *p_to, bool p_auto = false, float p_xfade = 0,
                         Transition::SwitchMode p_mode = Transition::SWITCH_MODE_IMMEDIATE) {
        Ref<Transition> t = new_transition();
        t->set_auto_advance(p_auto);
        t->set_xfade_time(p_xfade);
        t->set_switch_mode(p_mode);
        sm->add_transition(p_from, p_to, t);
        return t;
    }
    // One tree step (the first one also seeks the graph to 0 first); probes forget earlier calls.
    void step(float p_delta) {
        for (auto &entry : probes) {
            entry.second->calls.clear();
        }
        anim_tree->advance(p_delta);
    }
    Ref<AnimationNodeStateMachinePlayback> playback() const {
        return Ref<AnimationNodeStateMachinePlayback>(anim_tree->get("parameters/sm/playback"));
    }
    std::string current() const { return text(playback()->get_current_node()); }
    std::vector<std::string> path() const {
        std::vector<std::string> names;
        const Vector<StringName> travel = playback()->get_travel_path();
        for (int i = 0; i < travel.size(); i++) {
            names.push_back(text(travel[i]));
        }
        return names;
    }
    void set_condition(const char *p_condition, bool p_value) {
        bool valid = false;
        anim_tree->set(String("parameters/sm/conditions/") + p_condition, p_value, &valid);
        ASSERT_TRUE(valid) << p_condition;
    }
    const Calls &calls(const char *p_state) { return probes[p_state]->calls; }
};

using Names = std::vector<std::string>;

// S(0,0) -> A(1,0) -> B(2,0) -> T(3,0), and S -> C(0,5) -> T; D(9,9) has no way in.
class TravelTest : public PlaybackTest {
protected:
    Ref<Transition> s_a, a_b, b_t, s_c, c_t;
    void fresh() override {
        PlaybackTest::fresh();
        state("S", 10, Vector2(0, 0));
        state("A", 10, Vector2(1, 0));
        state("B", 10, Vector2(2, 0));
        state("T", 10, Vector2(3, 0));
        state("C", 10, Vector2(0, 5));
        state("D", 10, Vector2(9, 9));
        s_a = link("S", "A");
        a_b = link("A", "B");
        b_t = link("B", "T");
        s_c = link("S", "C");
        c_t = link("C", "T");
        sm->set_start_node("S");
    }
};

// The states entered one step after another, from S towards T, and what is left of the path
// after the first step. Estimates: via A 1 + 2 = 3 against via C 5 + sqrt(34) = 10.83; with
// A -> B at priority 10 the way on from A costs 11 + 1 = 12, so C is taken.
TEST_F(TravelTest, TravelFollowsTheSearchedPathOneStatePerStep) {
    struct Case {
        const char *what;
        int ab_priority;
        bool direct; // S -> T at priority 5: found at once, however costly
        const char *target;
        Names entered;
        Names left_after_first;
    };
    const Case cases[] = {
        {"by distance", 1, false, "T", {"A", "B", "T"}, {"B", "T"}},
        {"priority weighs the edge", 10, false, "T", {"C", "T"}, {"T"}},
        {"a direct transition wins", 1, true, "T", {"T"}, {}},
        {"no way in: a jump", 1, false, "D", {"D"}, {}},
        {"to the current state", 1, false, "S", {"S"}, {}},
    };
    for (const Case &c : cases) {
        fresh();
        a_b->set_priority(c.ab_priority);
        if (c.direct) {
            link("S", "T")->set_priority(5);
        }
        step(0); // starts at S
        ASSERT_EQ(current(), "S") << c.what;
        ReportCounter reports;
        playback()->travel(c.target);
        Names entered;
        step(0.1f);
        entered.push_back(current());
        EXPECT_EQ(path(), c.left_after_first) << c.what;
        while (!path().empty() && entered.size() < 10) {
            step(0.1f);
            entered.push_back(current());
        }
        EXPECT_EQ(entered, c.entered) << c.what;
        EXPECT_EQ(reports.count(), 0) << c.what;
        EXPECT_TRUE(playback()->is_playing()) << c.what;
    }
}

TEST_F(TravelTest, StopEndsTheNextStepAndTravelWhileStoppedStartsFirst) {
    step(0);
    playback()->stop();
    step(0.1f);
    EXPECT_FALSE(playback()->is_playing());
    EXPECT_EQ(holder->result, 0.0f);
    EXPECT_TRUE(calls("S").empty());

    // With a start state the machine starts again by itself.
    step(0.1f);
    EXPECT_TRUE(playback()->is_playing());
    EXPECT_EQ(current(), "S");

    playback()->stop();
    step(0.1f);
    playback()->travel("T");
    step(0.1f); // starts at S; the travel stays pending
    EXPECT_TRUE(playback()->is_playing());
    EXPECT_EQ(current(), "S");
    EXPECT_EQ(text(playback()->get_requested_node()), "T");
    EXPECT_EQ(calls("S"), Calls({{0, true, 1}, {0.1f, false, 1}}));
    step(0.1f); // searches from S and takes the first transition of the path
    EXPECT_EQ(current(), "A");
    EXPECT_EQ(path(), Names({"B", "T"}));
    EXPECT_EQ(text(playback()->get_requested_node()), "");
}

TEST_F(TravelTest, RequestsThatCannotBeMet) {
    step(0);
    {
        ReportCounter reports;
        playback()->start("nope");
        step(0.1f);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Method failed. Returning: 0");
        EXPECT_EQ(reports.last().message, "No such node: 'nope'");
        EXPECT_EQ(reports.last().function, "process");
        EXPECT_EQ(holder->result, 0.0f);
        EXPECT_TRUE(calls("S").empty()); // nothing blended in that step
        EXPECT_TRUE(playback()->is_playing());
        EXPECT_EQ(current(), "S");
    }
    {
        // A travel to a missing state jumps there, which ends playback.
        ReportCounter reports;
        playback()->travel("nope");
        step(0.1f);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"!p_state_machine->states.has(p_travel)\" is true. Returned: false");
        EXPECT_EQ(reports.last().function, "_travel");
        EXPECT_FALSE(playback()->is_playing());
        EXPECT_EQ(current(), "");
        EXPECT_FALSE(sm->has_node("nope"));
    }
    {
        // Stopped, without a start state, a travel cannot begin.
        sm->set_start_node(StringName());
        ReportCounter reports;
        playback()->travel("T");
        step(0.1f);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message,
                  "Can't travel to 'T' if state machine is not playing. Maybe you need to enable Autoplay on Load "
                  "for one of the nodes in your state machine or call .start() first?");
        EXPECT_EQ(text(playback()->get_requested_node()), "");
        EXPECT_FALSE(playback()->is_playing());
    }
    {
        // The playback parameter holds something else.
        ReportCounter reports;
        anim_tree->set("parameters/sm/playback", 5);
        step(0.1f);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"playback.is_null()\" is true. Returned: 0.0");
        EXPECT_EQ(holder->result, 0.0f);
    }
}

TEST_F(TravelTest, SeekingToZeroReturnsToTheStartState) {
    step(0);
    playback()->start("B");
    holder->seek_to = 0;
    step(0.1f);
    EXPECT_EQ(current(), "S");
    EXPECT_TRUE(calls("B").empty());
    EXPECT_EQ(calls("S"), Calls({{0, true, 1}, {0, true, 1}}));
    EXPECT_EQ(playback()->get_current_length(), 10.0f);
    EXPECT_EQ(playback()->get_current_play_position(), 0.0f);
}

// A -> B fades over 0.5 s, B -> C at once; both when "go" is set. Steps of 0.25 s.
TEST_F(PlaybackTest, CrossFadesWeighTheStatesAndHoldBackTheNextSwitch) {
    state("A", 10);
    state("B", 10);
    state("C", 10);
    link("A", "B", false, 0.5f)->set_advance_condition("go");
    link("B", "C")->set_advance_condition("go");
    sm->set_start_node("A");
    step(0);
    ASSERT_EQ(current(), "A");

    set_condition("go", true);
    step(0.25f); // A plays on, then the switch: B is sought to 0 at weight 0
    EXPECT_EQ(current(), "B");
    EXPECT_EQ(calls("A"), Calls({{0.25f, false, 1}}));
    EXPECT_EQ(calls("B"), Calls({{0, true, 0}}));

    step(0.25f); // half-way; B -> C waits for the fade
    EXPECT_EQ(current(), "B");
    EXPECT_EQ(calls("B"), Calls({{0.25f, false, 0.5f}}));
    EXPECT_EQ(calls("A"), Calls({{0.25f, false, 0.5f}}));
    EXPECT_TRUE(calls("C").empty());

    step(0.25f); // the fade ends, and so B -> C goes ahead
    EXPECT_EQ(current(), "C");
    EXPECT_EQ(calls("B"), Calls({{0.25f, false, 1}}));
    EXPECT_TRUE(calls("A").empty());
    EXPECT_EQ(calls("C"), Calls({{0, true, 0}}));

    step(0.25f);
    EXPECT_EQ(calls("C"), Calls({{0.25f, false, 1}}));
    EXPECT_TRUE(calls("B").empty());
}

TEST_F(PlaybackTest, AStartDuringACrossFadeKeepsTheFadeRunning) {
    state("A", 10);
    state("B", 10);
    state("C", 10);
    link("A", "B", false, 0.5f)->set_advance_condition("go");
    sm->set_start_node("A");
    step(0);
    set_condition("go", true);
    step(0.25f); // fading from A to B
    playback()->start("C");
    step(0.25f);
    EXPECT_EQ(current(), "C");
    EXPECT_EQ(calls("C"), Calls({{0, true, 1}, {0.25f, false, 0.5f}}));
    EXPECT_EQ(calls("A"), Calls({{0.25f, false, 0.5f}}));
    EXPECT_TRUE(calls("B").empty());
}

// idle (1 s) -> walk at its end, in steps of 0.3 s: positions 0.3, 0.6, 0.9, then 1.2, which a
// looping idle wraps to 0.2 and a one-shot idle holds at 1.0.
TEST_F(PlaybackTest, AtEndSwitchesWhenTheFadeCoversWhatIsLeftOrTheStateWraps) {
    struct Case {
        bool loop;
        float xfade;
        int switch_step; // the step after which walk is current
        bool fading;     // whether idle is still blended in the step after the switch
    };
    const Case cases[] = {
        {true, 0, 4, false},     // wraps
        {true, 0.05f, 4, false}, // 0.05 never covers the 0.1 left: wraps, and a wrap switches at once
        {false, 0.2f, 3, true},  // 0.2 covers the 0.1 left after 0.9
        {false, 0, 4, false},    // nothing left at 1.0
    };
    for (const Case &c : cases) {
        fresh();
        state("idle", 1, Vector2(), c.loop);
        state("walk", 2);
        link("idle", "walk", true, c.xfade, Transition::SWITCH_MODE_AT_END);
        sm->set_start_node("idle");
        step(0);
        int switched = 0;
        for (int i = 1; i <= 5 && !switched; i++) {
            step(0.3f);
            EXPECT_EQ(calls("idle").size(), 1u) << c.loop << " " << c.xfade << " step " << i;
            if (current() == "walk") {
                switched = i;
                EXPECT_EQ(calls("walk"), Calls({{0, true, 0}}));
                EXPECT_EQ(playback()->get_current_length(), 2.0f);
                EXPECT_EQ(playback()->get_current_play_position(), 0.0f);
            }
        }
        EXPECT_EQ(switched, c.switch_step) << c.loop << " " << c.xfade;
        step(0.05f);
        EXPECT_EQ(!calls("idle").empty(), c.fading) << c.loop << " " << c.xfade;
    }
}

// A (2 s) at 1.25 s switches in sync mode: the new state goes on at 1.25, or at its end when shorter.
TEST_F(PlaybackTest, SyncStartsTheNewStateAtTheOldPosition) {
    struct Case {
        const char *target;
        float length;
        float position;
    };
    const Case cases[] = {{"long", 3, 1.25f}, {"short", 1, 1}};
    for (const Case &c : cases) {
        fresh();
        state("A", 2);
        state(c.target, c.length);
        link("A", c.target, false, 0, Transition::SWITCH_MODE_SYNC)->set_advance_condition("go");
        sm->set_start_node("A");
        step(0);
        step(0.75f);
        set_condition("go", true);
        step(0.5f);
        EXPECT_EQ(current(), c.target);
        EXPECT_EQ(calls(c.target), Calls({{0, true, 0}, {c.position, true, 0}})) << c.target;
        EXPECT_EQ(playback()->get_current_play_position(), c.position) << c.target;
        EXPECT_EQ(playback()->get_current_length(), c.length) << c.target;
        EXPECT_EQ(holder->result, c.length) << c.target;
        step(0.25f);
        EXPECT_EQ(playback()->get_current_play_position(), MIN(c.position + 0.25f, c.length)) << c.target;
    }
}

// A negative priority can point the search's way back into a loop (A's cost improved through C,
// which was reached from A): T <- C <- B <- A <- C ... never returns to S. The search gives up
// and the travel jumps, instead of walking the loop for ever.
TEST_F(PlaybackTest, ATravelWhoseWayBackLoopsJumps) {
    state("S", 10, Vector2(0, 0));
    state("A", 10, Vector2(1, 0));
    state("B", 10, Vector2(2, 0));
    state("C", 10, Vector2(2, 1));
    state("T", 10, Vector2(3, 1));
    link("S", "A");
    link("A", "B");
    link("B", "C");
    link("C", "A")->set_priority(-10);
    link("C", "T");
    sm->set_start_node("S");
    step(0);
    ReportCounter reports;
    playback()->travel("T");
    step(0.1f);
    EXPECT_EQ(current(), "T");
    EXPECT_TRUE(path().empty());
    EXPECT_EQ(reports.count(), 0);
}

// Transitions A -> B (first) and A -> C (second); which one the first step takes from A.
TEST_F(PlaybackTest, AdvancingTakesTheSmallestPriorityAndOnATieTheLaterTransition) {
    struct Side {
        bool auto_advance;
        bool condition; // has condition "go" (set true) / "stop" (left false)
        bool condition_value;
        int priority;
        bool disabled;
    };
    struct Case {
        const char *what;
        Side to_b, to_c;
        const char *taken;
    };
    const Case cases[] = {
        {"equal priority: the later", {true, false, false, 1, false}, {true, false, false, 1, false}, "C"},
        {"smaller priority", {true, false, false, 0, false}, {true, false, false, 1, false}, "B"},
        {"a true condition advances", {false, true, true, 1, false}, {false, false, false, 1, false}, "B"},
        {"a false condition does not", {false, true, false, 1, false}, {false, false, false, 1, false}, "A"},
        {"auto advance ignores the condition", {true, true, false, 2, false}, {false, true, false, 1, false}, "B"},
        {"disabled transitions advance", {false, false, false, 1, false}, {true, false, false, 1, true}, "C"},
    };
    for (const Case &c : cases) {
        fresh();
        state("A", 10);
        state("B", 10);
        state("C", 10);
        const Side sides[2] = {c.to_b, c.to_c};
        const char *targets[2] = {"B", "C"};
        for (int i = 0; i < 2; i++) {
            Ref<Transition> t = link("A", targets[i], sides[i].auto_advance);
            t->set_priority(sides[i].priority);
            t->set_disabled(sides[i].disabled);
            if (sides[i].condition) {
                t->set_advance_condition(sides[i].condition_value ? "go" : "stop");
            }
        }
        sm->set_start_node("A");
        if (c.to_b.condition_value || c.to_c.condition_value) {
            set_condition("go", true);
        }
        step(0);
        EXPECT_EQ(current(), c.taken) << c.what;
    }
}

// A (3 s) plays 1 s; E (5 s) is the end state.
TEST_F(PlaybackTest, WithAnEndStateTheMachineReportsTheEndStatesLength) {
    struct Case {
        const char *end;
        const char *start;
        float result;
    };
    const Case cases[] = {
        {"", "A", 2},  // A's time left
        {"E", "A", 5}, // E's whole length
        {"E", "E", 4}, // at the end state: its time left
    };
    for (const Case &c : cases) {
        fresh();
        state("A", 3);
        state("E", 5);
        sm->set_end_node(c.end);
        sm->set_start_node(c.start);
        step(0);
        step(1);
        EXPECT_EQ(holder->result, c.result) << c.end << " " << c.start;
    }
}

// A state that holds its machine where add_node cannot see it is refused when processed.
TEST_F(PlaybackTest, AMachineReachedAgainInsideItselfIsRefused) {
    Ref<HiddenHolder> hider(memnew(HiddenHolder));
    hider->inner = sm;
    sm->add_node("h", hider);
    sm->set_start_node("h");
    ReportCounter reports;
    step(0); // the seek pass blends h twice (restart and play), the play pass once
    EXPECT_EQ(reports.count(), 3);
    EXPECT_NE(reports.last().message.find("contains a cycle"), std::string::npos);
    EXPECT_EQ(current(), "h");
    hider->inner = Ref<AnimationNode>(); // let go of the loop of references
}

// Machine m[k] starts at its one state, relay r[k], which holds m[k + 1]: the holder at depth 0,
// m[k] at 2k + 1 and r[k] at 2k + 2 (k from 0). r[511] lies at depth 1024: neither registered
// nor processed, each with one report, and the machines above it play.
TEST_F(PlaybackTest, ProcessingStopsAtTheNestingBound) {
    ASSERT_EQ(AnimationNode::MAX_GRAPH_DEPTH, 1024);
    std::vector<Ref<Relay>> relays;
    Ref<AnimationNodeStateMachine> machine = sm;
    for (int k = 0; k < 520; k++) {
        Ref<Relay> relay(memnew(Relay));
        machine->add_node("r", relay);
        machine->set_start_node("r");
        relays.push_back(relay);
        machine.instance();
        relay->next = machine;
    }
    ReportCounter reports;
    step(0);
    // The registry refuses r[511]; m[511] blends it twice (restart and play) in the seek pass.
    ASSERT_EQ(reports.count(), 3);
    for (const Report &report : reports.reports()) {
        EXPECT_NE(report.message.find("nests too deep"), std::string::npos) << report.message;
    }
    EXPECT_EQ(relays[510]->forwarded, 1);
    EXPECT_EQ(relays[511]->calls, 0);
    EXPECT_EQ(current(), "r");
    EXPECT_TRUE(playback()->is_playing());
    // Let go of the chain from the top down, one level at a time.
    holder->machine = Ref<AnimationNode>();
    sm = Ref<AnimationNodeStateMachine>();
    anim_tree->set_tree_root(Ref<AnimationNode>());
    for (Ref<Relay> &relay : relays) {
        relay->next = Ref<AnimationNode>();
    }
}

// Each machine restarts its state twice in the first step (restart and play), so 40 nested
// machines would ask for 2^40 processes: the step stops at its budget, once reported. Once every
// machine plays, a step costs one process per level.
TEST_F(PlaybackTest, AStepStopsAtItsProcessBudget) {
    Ref<AnimationNodeStateMachine> machine = sm;
    for (int k = 0; k < 40; k++) {
        Ref<AnimationNodeStateMachine> inner(memnew(AnimationNodeStateMachine));
        machine->add_node("s", inner);
        machine->set_start_node("s");
        machine = inner;
    }
    Ref<StateProbe> probe(memnew(StateProbe));
    machine->add_node("s", probe);
    machine->set_start_node("s");
    ReportCounter reports;
    step(0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_NE(reports.last().message.find("node processes in one step"), std::string::npos);
    probe->calls.clear();
    step(0.1f);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(probe->calls, Calls({{0.1f, false, 1}}));
}

} // namespace
