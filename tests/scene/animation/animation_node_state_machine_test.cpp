#include "scene/animation/animation_node_state_machine.h"

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "scene/animation/animation_blend_tree.h"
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

} // namespace
