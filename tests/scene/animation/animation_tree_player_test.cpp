/*
 * Builds small animation graphs on a tree player in a live scene, steps them by hand with
 * advance(), and compares what reaches the target node with values worked out from the blend
 * weights. The fixture supplies the scene and constant or linear animations, so a weight can be
 * read straight off one axis of the result. A graph has to be complete from "out" downwards before
 * a step moves anything, and the first step is a reset to time 0, so most tests call advance(0)
 * before they measure. Expected errors are caught by a ReportCounter that lives for the scope
 * under test. Code that runs in the middle of a step comes in through the static HookNode::hook or
 * through method keys in an animation.
 */
#include "scene/animation/animation_tree_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_player.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using ATP = AnimationTreePlayer;

// Goes through the Variant's own String conversion, so one helper serves vectors in failure
// messages and the whole stored "data" property in the round-trip comparison.
std::string str(const Variant &p_value) {
    return text(p_value.operator String());
}

// A node whose "hook" property runs a test's code when read: the cache rebuild reads it while it
// resolves a track path through it ("Hook:hook:x").
class HookNode : public Spatial {
    VXCLASS(HookNode, Spatial);

protected:
    bool _get(const StringName &p_name, Variant &r_ret) const {
        if (p_name != StringName("hook")) {
            return false;
        }
        if (hook) {
            // The callable is copied and the static emptied before the call. A hook that makes the
            // player read the property again then finds nothing to run, and the local copy keeps
            // the captured state alive until run() returns.
            std::function<void()> run = hook;
            hook = nullptr; // once
            run();
        }
        // The value is the same whether or not a hook ran; tests use the read for its side effect
        // alone.
        r_ret = 0.0;
        return true;
    }
    static void _bind_methods() {}

public:
    // Static, so a test can set it without holding the node. It also outlives the node and the
    // test, so a hook that captures a fixture must not be left in it.
    static std::function<void()> hook;
};

std::function<void()> HookNode::hook;

// root ─ Scene ─ Player (the tree player; its base path ".." is Scene)
//              ├ Target (a Spatial whose translation the animations drive)
//              └ Skel (a Skeleton with one bone, "bone0")
class TreePlayerTest : public SceneTreeTest {
protected:
    // Plain pointers to nodes of the tree. A test that gets one of them freed sets that pointer to
    // null, so that nothing reaches the dead node through the fixture afterwards.
    Node *scene = nullptr;
    ATP *player = nullptr;
    Spatial *target = nullptr;
    Skeleton *skeleton = nullptr;

    // The base fixture is set up first because root() is used at the end. The scene is attached
    // last, with its children and their names already in place for the relative paths the
    // animations use.
    void SetUp() override {
        SceneTreeTest::SetUp();
        scene = memnew(Node);
        scene->set_name("Scene");
        player = memnew(ATP);
        player->set_name("Player");
        scene->add_child(player);
        target = memnew(Spatial);
        target->set_name("Target");
        scene->add_child(target);
        skeleton = memnew(Skeleton);
        skeleton->set_name("Skel");
        skeleton->add_bone("bone0");
        scene->add_child(skeleton);
        root()->add_child(scene);
    }

    // "Target:translation" from p_from at 0 to p_to at 1 (continuous, linear), length 1.
    static Ref<Animation> ramp(const Vector3 &p_from, const Vector3 &p_to, bool p_loop = false) {
        // Keys at both ends of a one-second track make the value equal to the mix of p_from and
        // p_to at time t. With equal ends the track is constant, so anim_b() at weight 0.25 gives
        // y = 10 * 0.25 = 2.5 at whatever time it is sampled. Each call makes a new resource, so a
        // test may add tracks to one without touching another.
        Ref<Animation> animation;
        animation.instance();
        animation->set_length(1);
        animation->set_loop(p_loop);
        const int track = animation->add_track(Animation::TYPE_VALUE);
        animation->track_set_path(track, NodePath("Target:translation"));
        animation->track_insert_key(track, 0, p_from);
        animation->track_insert_key(track, 1, p_to);
        return animation;
    }
    // A goes (t, 0, 0) over its second; B holds (0, 10, 0); C holds (0, 0, 100).
    static Ref<Animation> anim_a() { return ramp(Vector3(), Vector3(1, 0, 0)); }
    static Ref<Animation> anim_b() { return ramp(Vector3(0, 10, 0), Vector3(0, 10, 0)); }
    static Ref<Animation> anim_c() { return ramp(Vector3(0, 0, 100), Vector3(0, 0, 100)); }

    // Leaves the node unconnected. The caller links it, since the input index decides which weight
    // it gets.
    void add_animation(const char *p_name, const Ref<Animation> &p_animation) {
        player->add_node(ATP::NODE_ANIMATION, p_name);
        player->animation_node_set_animation(p_name, p_animation);
    }
    // p_type with the animations a, b (and c) on its inputs, feeding "out".
    void build(ATP::NodeType p_type, int p_inputs) {
        // Three entries in each array, so p_inputs may be 3 at most.
        const char *names[] = {"a", "b", "c"};
        Ref<Animation> animations[] = {anim_a(), anim_b(), anim_c()};
        player->add_node(p_type, "n");
        // A transition starts with a single input. Without this, connecting the second animation
        // would be refused as out of bounds.
        if (p_type == ATP::NODE_TRANSITION) {
            player->transition_node_set_input_count("n", p_inputs);
        }
        for (int i = 0; i < p_inputs; i++) {
            add_animation(names[i], animations[i]);
            (void)player->connect_nodes(names[i], "n", i);
        }
        // The results inside the loop are ignored because the graph is still incomplete there;
        // this last link joins everything to the output and has to give OK. A failing ASSERT
        // leaves build() only, not the test that called it.
        ASSERT_EQ(player->connect_nodes("n", "out", 0), OK);
        player->advance(0); // the first step is the reset: every animation seeks to 0
    }
    // Compares approximately, because weighted sums of floats seldom land exactly on the decimal
    // values written in the tests.
    void expect_translation(const Vector3 &p_expected) {
        const Vector3 got = target->get_translation();
        EXPECT_TRUE(got.is_equal_approx(p_expected)) << str(got) << " vs " << str(p_expected);
    }
};

// -- Graph -------------------------------------------------------------------------------------------

TEST_F(TreePlayerTest, ANewPlayerHoldsOnlyTheUnconnectedOutput) {
    EXPECT_EQ(player->get_node_list().size(), 1);
    EXPECT_EQ(player->get_node_list()[0], "out");
    EXPECT_EQ(player->node_get_type("out"), ATP::NODE_OUTPUT);
    EXPECT_EQ(player->node_get_input_count("out"), 1);
    EXPECT_EQ(player->node_get_position("out"), Vector2(40, 40));
    EXPECT_EQ(player->get_graph_error(), ATP::CONNECT_INCOMPLETE);
    EXPECT_TRUE(player->are_caches_dirty());
    // A marker that no animation here produces. If the incomplete graph were evaluated after all,
    // the step would overwrite it.
    target->set_translation(Vector3(7, 7, 7));
    player->advance(1);
    EXPECT_EQ(target->get_translation(), Vector3(7, 7, 7));
    EXPECT_TRUE(player->are_caches_dirty()); // nothing was evaluated

    // Failed look-ups report an error and return a fallback. The fallback for the type is
    // NODE_OUTPUT, a real type, so the returned type alone does not tell a missing node from the
    // output.
    ReportCounter reports;
    EXPECT_EQ(player->node_get_type("missing"), ATP::NODE_OUTPUT);
    EXPECT_EQ(player->node_get_input_count("missing"), -1);
    EXPECT_EQ(player->node_get_position("missing"), Vector2());
    // "out" has one input, so index 0 is its last valid one.
    EXPECT_EQ(player->node_get_input_source("out", 1), StringName());
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Condition \"!node_map.has(p_node)\" is true. Returned: NODE_OUTPUT");
    EXPECT_EQ(reports.error(2), "Condition \"!node_map.has(p_node)\" is true. Returned: Point2()");
    EXPECT_EQ(reports.error(3), "Index p_input = 1 is out of bounds (node_map[p_node]->inputs.size() = 1).");
    EXPECT_FALSE(player->node_exists("missing"));
}

TEST_F(TreePlayerTest, AddNodeRefusesTheOutputTypeTakenNamesAndBadTypes) {
    // The type is kept as an int because 10 and -1 lie outside the enumeration; the cast happens
    // at the call.
    struct Case {
        int type;
        const char *name;
        const char *error;
    } cases[] = {
            {ATP::NODE_OUTPUT, "x", "Condition \"p_type == NODE_OUTPUT\" is true."},
            {ATP::NODE_MIX, "out", "Condition \"node_map.has(p_node)\" is true."},
            {10, "x", "Index p_type = 10 is out of bounds (NODE_MAX = 10)."},
            {-1, "x", "Index p_type = -1 is out of bounds (NODE_MAX = 10)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        ReportCounter reports;
        player->add_node(ATP::NodeType(c.type), c.name);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, c.error);
        // A refused call adds nothing: the list still holds just "out".
        EXPECT_EQ(player->get_node_list().size(), 1);
    }
    // Indexed by the numeric node type. Entry 0 belongs to the output, which add_node() refuses,
    // so the loop begins at 1. Type 9 is the transition, whose single input can be increased
    // later.
    const int counts[ATP::NODE_MAX] = {1, 0, 2, 2, 2, 3, 4, 1, 1, 1};
    for (int type = 1; type < ATP::NODE_MAX; type++) {
        const StringName name = "n" + itos(type);
        player->add_node(ATP::NodeType(type), name);
        EXPECT_EQ(player->node_get_type(name), type);
        EXPECT_EQ(player->node_get_input_count(name), counts[type]);
        EXPECT_EQ(player->node_get_position(name), Vector2());
    }
    EXPECT_EQ(player->transition_node_get_input_count("n9"), 1);
    EXPECT_FALSE(player->transition_node_has_input_auto_advance("n9", 0));
}

TEST_F(TreePlayerTest, ConnectingValidatesTheGraphFromTheOutput) {
    player->add_node(ATP::NODE_BLEND2, "blend");
    player->add_node(ATP::NODE_ANIMATION, "a");
    player->add_node(ATP::NODE_ANIMATION, "b");
    // The return value describes the whole graph after the link, not whether the link was made.
    // Here "blend" is attached to the output but both of its inputs are empty, hence
    // ERR_UNCONFIGURED with the link in place.
    EXPECT_EQ(player->connect_nodes("blend", "out", 0), ERR_UNCONFIGURED);
    EXPECT_EQ(player->node_get_input_source("out", 0), "blend"); // kept
    EXPECT_EQ(player->connect_nodes("a", "blend", 0), ERR_UNCONFIGURED);
    EXPECT_EQ(player->connect_nodes("b", "blend", 1), OK);
    EXPECT_EQ(player->get_graph_error(), ATP::CONNECT_OK);
    EXPECT_TRUE(player->are_nodes_connected("b", "blend", 1));
    EXPECT_FALSE(player->are_nodes_connected("b", "blend", 7)); // outside the inputs: not connected

    // One use per source: a moves from input 0 to input 1.
    EXPECT_EQ(player->connect_nodes("a", "blend", 1), ERR_UNCONFIGURED);
    EXPECT_EQ(player->node_get_input_source("blend", 0), StringName());
    EXPECT_EQ(player->node_get_input_source("blend", 1), "a");
    // "b" lost its place when "a" took input 1, so it is free for input 0. Both inputs are filled
    // again, in swapped order, and the graph is whole.
    EXPECT_EQ(player->connect_nodes("b", "blend", 0), OK);

    // The output as a source closes a loop through itself.
    EXPECT_EQ(player->connect_nodes("out", "blend", 0), ERR_CYCLIC_LINK);
    // Like an incomplete link, a cyclic one is stored and flagged rather than undone. Replacing
    // the source, as done below, is what opens the loop again.
    EXPECT_EQ(player->get_graph_error(), ATP::CONNECT_CYCLE);
    EXPECT_EQ(player->node_get_input_source("blend", 0), "out");
    EXPECT_EQ(player->connect_nodes("b", "blend", 0), OK);

    // Unlike the links above, these calls fail on their arguments: they report, return
    // ERR_INVALID_PARAMETER and leave the graph as it was, so it is still CONNECT_OK after all
    // four.
    ReportCounter reports;
    EXPECT_EQ(player->connect_nodes("a", "a", 0), ERR_INVALID_PARAMETER);
    EXPECT_EQ(player->connect_nodes("a", "blend", 2), ERR_INVALID_PARAMETER);
    EXPECT_EQ(player->connect_nodes("zz", "blend", 0), ERR_INVALID_PARAMETER);
    EXPECT_FALSE(player->are_nodes_connected("a", "a", 0));
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Condition \"p_src_node == p_dst_node\" is true. Returned: ERR_INVALID_PARAMETER");
    EXPECT_EQ(reports.error(1), "Index p_dst_input = 2 is out of bounds (dst->inputs.size() = 2).");
    EXPECT_EQ(reports.error(2), "Condition \"!node_map.has(p_src_node)\" is true. Returned: ERR_INVALID_PARAMETER");
    EXPECT_EQ(reports.error(3), "Condition \"p_src_node == p_dst_node\" is true. Returned: false");
    EXPECT_EQ(player->get_graph_error(), ATP::CONNECT_OK);

    // Disconnecting marks the graph incomplete even where nothing was connected.
    player->add_node(ATP::NODE_MIX, "loose");
    player->disconnect_nodes("loose", 0);
    // "loose" is not reachable from the output and had no source on input 0, so the state comes
    // from the disconnect itself and not from a gap below "out".
    EXPECT_EQ(player->get_graph_error(), ATP::CONNECT_INCOMPLETE);
}

TEST_F(TreePlayerTest, RenameAndRemoveKeepTheInputsInStep) {
    player->add_node(ATP::NODE_TIMESCALE, "scale");
    player->add_node(ATP::NODE_ANIMATION, "a");
    (void)player->connect_nodes("a", "scale", 0);
    ASSERT_EQ(player->connect_nodes("scale", "out", 0), OK);
    // Kept to show that a rename moves the existing record to the new name. Pointers obtained from
    // get_record() therefore survive it.
    const ATP::NodeBase *record = player->get_record("scale");

    // Equal names succeed even when no such node exists. A missing source gives
    // ERR_ALREADY_EXISTS, the same code as a taken target name, so callers can't tell these two
    // apart by the result.
    struct Case {
        const char *from, *to;
        Error result;
    } cases[] = {
            {"nothing", "nothing", OK},
            {"nothing", "x", ERR_ALREADY_EXISTS},
            {"a", "out", ERR_ALREADY_EXISTS},
            {"out", "x", ERR_INVALID_DATA},
            {"a", "", ERR_INVALID_DATA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(player->node_rename(c.from, c.to), c.result);
    }
    EXPECT_EQ(player->node_rename("scale", "speed"), OK);
    EXPECT_EQ(player->get_record("speed"), record); // the same record
    // The output's input stores its source by name, so the rename has to rewrite that entry too;
    // otherwise the graph would break at a node that no longer exists.
    EXPECT_EQ(player->node_get_input_source("out", 0), "speed");
    EXPECT_EQ(player->get_graph_error(), ATP::CONNECT_OK);

    ReportCounter reports;
    player->remove_node("out");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Node 0 (output) can't be removed.");
    // Steps once to clear the dirty flag, so that finding it set further down can be put down to
    // the removal.
    player->advance(0);
    EXPECT_FALSE(player->are_caches_dirty());
    player->remove_node("speed");
    // Removing a node also empties the inputs that named it, so no input is left pointing at a
    // missing source.
    EXPECT_EQ(player->node_get_input_source("out", 0), StringName());
    EXPECT_EQ(player->get_graph_error(), ATP::CONNECT_INCOMPLETE);
    EXPECT_TRUE(player->are_caches_dirty());
}

TEST_F(TreePlayerTest, AGraphDeeperThanTheLimitIsRefused) {
    // A chain of time-scale nodes from a file can be as deep as it likes: the check stops it.
    const int count = ATP::MAX_GRAPH_DEPTH + 10;
    add_animation("a", anim_a());
    StringName below = "a";
    // Built from the bottom up: t1033 sits on "a" and t0 ends on top. The output stays unconnected
    // meanwhile, so the depth check first meets the chain when "t0" is linked to "out".
    for (int i = count - 1; i >= 0; i--) {
        const StringName name = "t" + itos(i);
        player->add_node(ATP::NODE_TIMESCALE, name);
        (void)player->connect_nodes(below, name, 0);
        below = name;
    }
    // Created after the chain is built, so the single report counted is the one from the final
    // link.
    ReportCounter reports;
    EXPECT_EQ(player->connect_nodes("t0", "out", 0), ERR_UNCONFIGURED);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "The graph nests deeper than 1024 nodes.");
    EXPECT_EQ(player->get_graph_error(), ATP::CONNECT_INCOMPLETE);
    // The over-deep graph counts as incomplete, so the step must leave this marker alone.
    target->set_translation(Vector3(9, 9, 9));
    player->advance(0.5);
    expect_translation(Vector3(9, 9, 9));
}

// -- Node settings -----------------------------------------------------------------------------------

TEST_F(TreePlayerTest, SettingsCheckTheNodeTypeAndStoreValuesAsGiven) {
    player->add_node(ATP::NODE_BLEND2, "blend");
    player->add_node(ATP::NODE_TIMESCALE, "scale");
    player->add_node(ATP::NODE_TRANSITION, "tr");
    {
        ReportCounter reports;
        // Setters and getters look at the type of the node first. A mismatch is reported with a
        // message of its own, and a getter returns its fallback, -1 here.
        player->mix_node_set_amount("blend", 0.5);
        EXPECT_EQ(player->transition_node_get_current("blend"), -1);
        player->oneshot_node_start("nope");
        ASSERT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.error(0), "Condition \"node_map[p_node]->type != NODE_MIX\" is true.");
        EXPECT_EQ(reports.reports()[0].message, "Invalid parameter for node type.");
        EXPECT_EQ(reports.error(1),
                  "Condition \"node_map[p_node]->type != NODE_TRANSITION\" is true. Returned: -1");
        EXPECT_EQ(reports.error(2), "Condition \"!node_map.has(p_node)\" is true.");
    }
    // Amounts are stored without clamping to 0..1, and a time scale of 0 is a legal value that
    // freezes the subtree.
    player->blend2_node_set_amount("blend", 2.5);
    EXPECT_FLOAT_EQ(player->blend2_node_get_amount("blend"), 2.5);
    player->timescale_node_set_scale("scale", 0);
    EXPECT_FLOAT_EQ(player->timescale_node_get_scale("scale"), 0);

    // Transition inputs resize and delete entry for entry with their auto-advance flags.
    {
        ReportCounter reports;
        player->transition_node_set_input_count("tr", 0);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"p_inputs < 1\" is true.");
    }
    player->transition_node_set_input_count("tr", 3);
    EXPECT_EQ(player->node_get_input_count("tr"), 3);
    // Flags have to move along with their inputs. Input 2 is flagged, deleting input 1 makes it
    // input 1, and deleting input 0 makes it input 0.
    player->transition_node_set_input_auto_advance("tr", 2, true);
    EXPECT_FALSE(player->transition_node_has_input_auto_advance("tr", 1));
    player->transition_node_delete_input("tr", 1);
    EXPECT_EQ(player->transition_node_get_input_count("tr"), 2);
    EXPECT_TRUE(player->transition_node_has_input_auto_advance("tr", 1));
    player->transition_node_delete_input("tr", 0);
    player->transition_node_delete_input("tr", 0); // the only input stays, silently
    EXPECT_EQ(player->transition_node_get_input_count("tr"), 1);

    // A switch records the old input; to the current input it does nothing.
    player->transition_node_set_input_count("tr", 3);
    player->transition_node_set_xfade_time("tr", 0.4);
    // The current input is 0 already, so no cross-fade may begin; switched stays false.
    player->transition_node_set_current("tr", 0);
    // The cast is unchecked and relies on "tr" having been added as a NODE_TRANSITION. The record
    // stays in place through the edits that follow, so the pointer can be read after each of them.
    const ATP::TransitionNode *tr = static_cast<const ATP::TransitionNode *>(player->get_record("tr"));
    EXPECT_FALSE(tr->switched);
    player->transition_node_set_current("tr", 2);
    EXPECT_EQ(tr->current, 2);
    EXPECT_EQ(tr->previous, 0);
    // The countdown is loaded from the cross-fade time at the moment of the switch, so that time
    // has to be set beforehand.
    EXPECT_FLOAT_EQ(tr->xfade_remaining, 0.4);
    EXPECT_TRUE(tr->switched);
    {
        ReportCounter reports;
        player->transition_node_set_current("tr", 3);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Index p_current = 3 is out of bounds (inputs.size() = 3).");
        // The bounds check sits in the record's own set_current(), which is why the message speaks
        // of inputs.size() without naming a node.
        EXPECT_EQ(reports.last().function, "set_current");
    }
    // Shrinking below the current input keeps it inside the list; the faded-out one is dropped.
    player->transition_node_set_input_count("tr", 1);
    // With one input left, current goes from 2 to 0. previous was 0, still a valid index, but
    // becomes -1, the value for no input fading out.
    EXPECT_EQ(tr->current, 0);
    EXPECT_EQ(tr->previous, -1);

    player->add_node(ATP::NODE_ONESHOT, "shot");
    player->oneshot_node_start("shot");
    player->oneshot_node_stop("shot");
    const ATP::OneShotNode *shot = static_cast<const ATP::OneShotNode *>(player->get_record("shot"));
    EXPECT_FALSE(shot->active);
    // Starting only files a request, which the next step picks up; stopping clears active and
    // leaves the request in place. So stopping before that step does not cancel the start.
    EXPECT_TRUE(shot->start_requested);
}

TEST_F(TreePlayerTest, ActivationSwitchesTheSelectedProcessing) {
    player->set_active(true);
    EXPECT_TRUE(player->is_processing_internal());
    EXPECT_FALSE(player->is_physics_processing_internal());
    // Changing the mode while active has to switch the old callback off as well as the new one on,
    // or the player would step twice per frame.
    player->set_animation_process_mode(ATP::ANIMATION_PROCESS_PHYSICS);
    EXPECT_FALSE(player->is_processing_internal());
    EXPECT_TRUE(player->is_physics_processing_internal());
    player->set_active(false);
    EXPECT_FALSE(player->is_physics_processing_internal());
    EXPECT_FALSE(player->is_reset_requested()); // deactivating withdraws the pending reset

    add_animation("a", anim_a());
    ASSERT_EQ(player->connect_nodes("a", "out", 0), OK);
    // Clears the dirty flag, so that the checks below show which setter raises it.
    player->advance(0);
    EXPECT_FALSE(player->are_caches_dirty());
    player->set_base_path(NodePath(".."));
    EXPECT_TRUE(player->are_caches_dirty()); // also when unchanged
    // Cleans the caches again before the second setter. set_master_player() compares with the
    // stored path first, while set_base_path() does not.
    player->advance(0);
    player->set_master_player(NodePath()); // unchanged: nothing
    EXPECT_FALSE(player->are_caches_dirty());
}

// -- Evaluation --------------------------------------------------------------------------------------

TEST_F(TreePlayerTest, BlendAndMixNodesWeighTheirInputs) {
    // For a blend2 at 0.25, a weighs 0.75 and b 0.25: x = 0.5 * 0.75 = 0.375 and y = 10 * 0.25 =
    // 2.5. A mix leaves a at full weight and adds b times the amount. A blend3 runs from input 0
    // at -1 through input 1 at 0 to input 2 at 1, so 0.5 splits evenly between b and c: (0, 5,
    // 50).
    struct Case {
        ATP::NodeType type;
        int inputs;
        float amount;
        Vector3 expected; // after 0.5 s: a at (0.5, 0, 0), b (0, 10, 0), c (0, 0, 100)
    } cases[] = {
            {ATP::NODE_BLEND2, 2, 0.25, Vector3(0.375, 2.5, 0)},
            {ATP::NODE_BLEND2, 2, 1, Vector3(0, 10, 0)},
            {ATP::NODE_MIX, 2, 1, Vector3(0.5, 10, 0)}, // added on top, not normalised
            {ATP::NODE_MIX, 2, 0.5, Vector3(0.5, 5, 0)},
            {ATP::NODE_BLEND3, 3, -1, Vector3(0.5, 0, 0)},
            {ATP::NODE_BLEND3, 3, 0, Vector3(0, 10, 0)},
            {ATP::NODE_BLEND3, 3, 1, Vector3(0, 0, 100)},
            {ATP::NODE_BLEND3, 3, 0.5, Vector3(0, 5, 50)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.amount));
        // The cases share one player, and add_node() refuses taken names, so the nodes of the
        // previous case go first. "c" exists only after a three-input case.
        for (const char *name : {"n", "a", "b", "c"}) {
            if (player->node_exists(name)) {
                player->remove_node(name);
            }
        }
        build(c.type, c.inputs);
        if (c.type == ATP::NODE_MIX) {
            player->mix_node_set_amount("n", c.amount);
        } else if (c.type == ATP::NODE_BLEND2) {
            player->blend2_node_set_amount("n", c.amount);
        } else {
            player->blend3_node_set_amount("n", c.amount);
        }
        player->advance(0.5);
        expect_translation(c.expected);
        // A blend3 at -1 or 1 gives b no weight, yet its clock has to keep pace, or it would be
        // out of step once it is faded in.
        EXPECT_FLOAT_EQ(player->animation_node_get_position("b"), 0.5); // advanced, weighted or not
    }
}

TEST_F(TreePlayerTest, Blend4CrossFadesTwoPairsAndFiltersKeepTheirPaths) {
    player->add_node(ATP::NODE_BLEND4, "n");
    add_animation("a", anim_a());
    add_animation("b", anim_b());
    add_animation("c", anim_c());
    add_animation("d", ramp(Vector3(2, 2, 2), Vector3(2, 2, 2)));
    const char *names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; i++) {
        (void)player->connect_nodes(names[i], "n", i);
    }
    ASSERT_EQ(player->connect_nodes("n", "out", 0), OK);
    player->advance(0);
    // x blends a with b and y blends c with d. a gives 0.5 * 0.5 = 0.25, b gives 10 * 0.5 = 5, c
    // gives 100 * 0.75 = 75, and d adds 2 * 0.25 = 0.5 on each axis.
    player->blend4_node_set_amount("n", Vector2(0.5, 0.25));
    player->advance(0.5);
    // a, b cross-faded by 0.5; c, d by 0.25; the pairs added.
    expect_translation(Vector3(0.25 + 0.5, 5 + 0.5, 75 + 0.5));

    // A filtered path keeps full weight on input 0 of a blend2 and none from input 1.
    player->remove_node("n");
    player->remove_node("c");
    player->remove_node("d");
    player->add_node(ATP::NODE_BLEND2, "n");
    (void)player->connect_nodes("a", "n", 0);
    (void)player->connect_nodes("b", "n", 1);
    ASSERT_EQ(player->connect_nodes("n", "out", 0), OK);
    player->blend2_node_set_amount("n", 1);
    player->blend2_node_set_filter_path("n", NodePath("Target:translation"), true);
    // "a" was not removed and still stands at 0.5, so this step takes it to 0.75. Without the
    // filter an amount of 1 would give it no weight at all.
    player->advance(0.25);
    expect_translation(Vector3(0.75, 0, 0));
    player->blend2_node_set_filter_path("n", NodePath("Target:translation"), false);
    // A step of 0 moves no clock but weighs and writes everything again, so only the filter change
    // shows.
    player->advance(0);
    expect_translation(Vector3(0, 10, 0));
}

TEST_F(TreePlayerTest, TimeScaleAndTimeSeekMoveTheirSubtree) {
    player->add_node(ATP::NODE_TIMESCALE, "scale");
    player->add_node(ATP::NODE_TIMESEEK, "seek");
    add_animation("a", anim_a());
    (void)player->connect_nodes("a", "seek", 0);
    (void)player->connect_nodes("seek", "scale", 0);
    ASSERT_EQ(player->connect_nodes("scale", "out", 0), OK);
    player->advance(0.3); // the reset step: time 0, whatever the delta
    expect_translation(Vector3());

    player->timescale_node_set_scale("scale", 2);
    // The scale multiplies the step on its way down: 0.125 * 2 = 0.25.
    player->advance(0.125);
    expect_translation(Vector3(0.25, 0, 0));

    player->timeseek_node_seek("seek", 0.8);
    player->advance(0.1); // the seek replaces this step's time
    // The seek position is absolute. The scale of 2 above it does not turn 0.8 into 1.6.
    expect_translation(Vector3(0.8, 0, 0));
    player->advance(0.05); // and applies once
    // Normal stepping resumes from the seek position: 0.8 + 0.05 * 2 = 0.9.
    expect_translation(Vector3(0.9, 0, 0));

    player->timescale_node_set_scale("scale", 0); // frozen
    player->advance(0.5);
    expect_translation(Vector3(0.9, 0, 0));
    // Past the end a non-looping animation stops at its length.
    player->timescale_node_set_scale("scale", 1);
    player->advance(5);
    expect_translation(Vector3(1, 0, 0));
}

// Main input a (x = t), one-shot input b ((0, 10, 0), one second), fade-in 0.5, no fade-out.
TEST_F(TreePlayerTest, OneShotFadesInPlaysOnceAndEnds) {
    player->add_node(ATP::NODE_ONESHOT, "shot");
    add_animation("a", anim_a());
    add_animation("b", anim_b());
    (void)player->connect_nodes("a", "shot", 0);
    (void)player->connect_nodes("b", "shot", 1);
    ASSERT_EQ(player->connect_nodes("shot", "out", 0), OK);
    player->oneshot_node_set_fadein_time("shot", 0.5);
    player->advance(0);
    // Takes effect in the next step, which spends itself on seeking b to 0. That is why the fade
    // still has weight 0 after the first 0.25 s.
    player->oneshot_node_start("shot");

    // a keeps running under the one-shot. In the second step it is at 0.5 with half weight, so x =
    // 0.25, and b gives y = 10 * 0.5 = 5. b then moves through 0.5 to 1.0 while a passes its own
    // end, so a comes back at x = 1.
    struct Step {
        float delta;
        Vector3 expected;
        bool active_after;
    } steps[] = {
            {0.25, Vector3(0.25, 0, 0), true},  // start: b seeks to 0 at weight 0
            {0.25, Vector3(0.25, 5, 0), true},  // one-shot time 0.25 of 0.5: half each
            {0.25, Vector3(0, 10, 0), true},    // faded in: a gets nothing
            {0.5, Vector3(0, 10, 0), false},    // b reaches its end (remaining 0): over
            {0.1, Vector3(1, 0, 0), false},     // a alone again, stopped at its length
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::to_string(s.delta));
        player->advance(s.delta);
        expect_translation(s.expected);
        // The step in which b ends still shows b at full weight; active is cleared in that step
        // and a takes over in the next one.
        EXPECT_EQ(player->oneshot_node_is_active("shot"), s.active_after);
    }
}

// Inputs a (x = t) and b ((0, 10, 0)), cross-fade 0.5 s.
TEST_F(TreePlayerTest, TransitionCrossFadesToTheNewInput) {
    build(ATP::NODE_TRANSITION, 2);
    player->transition_node_set_xfade_time("n", 0.5);
    player->advance(0.2);
    expect_translation(Vector3(0.2, 0, 0));
    // Records the switch; the fade itself starts with the next step.
    player->transition_node_set_current("n", 1);

    // The old input weighs remaining / 0.5, taken before the step's delta is subtracted. Remaining
    // is 0.5, 0.4 and 0.2 in the first three steps, which gives weights 1, 0.8 and 0.4. In the
    // third, a at 0.8 gives x = 0.8 * 0.4 = 0.32 and b gives y = 10 * 0.6 = 6. Subtracting 0.3
    // then uses up the fade.
    struct Step {
        float delta;
        Vector3 expected;
    } steps[] = {
            {0.1, Vector3(0.3, 0, 0)},   // b seeks to 0 at weight 0; a at 0.3, full weight
            {0.2, Vector3(0.4, 2, 0)},   // 0.4 of 0.5 left: a (0.5) at 0.8, b at 0.2
            {0.3, Vector3(0.32, 6, 0)},  // 0.2 left: a (0.8) at 0.4, b at 0.6; the fade ends
            {0.1, Vector3(0, 10, 0)},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::to_string(s.delta));
        player->advance(s.delta);
        expect_translation(s.expected);
    }
    // -1 marks the fade as over; from here on the current input has the full weight.
    EXPECT_EQ(static_cast<const ATP::TransitionNode *>(player->get_record("n"))->previous, -1);

    // Auto-advance on the last input wraps to input 0 once the rest fits in the cross-fade.
    player->transition_node_set_input_auto_advance("n", 1, true);
    // b was sought to 0 by the first fading step and has advanced by 0.2, 0.3 and 0.1 since, so it
    // stands at 0.6 here. The 0.35 left after this step is within the 0.5 s cross-fade, which
    // triggers the switch.
    player->advance(0.05); // b at 0.65: 0.35 left
    EXPECT_EQ(player->transition_node_get_current("n"), 0);
}

TEST_F(TreePlayerTest, TransformTracksWriteNodesAndBones) {
    Ref<Animation> animation;
    animation.instance();
    const int node_track = animation->add_track(Animation::TYPE_TRANSFORM);
    animation->track_set_path(node_track, NodePath("Target"));
    animation->transform_track_insert_key(node_track, 0, Vector3(2, 4, 6), Quat(), Vector3(3, 3, 3));
    const int bone_track = animation->add_track(Animation::TYPE_TRANSFORM);
    animation->track_set_path(bone_track, NodePath("Skel:bone0"));
    animation->transform_track_insert_key(bone_track, 0, Vector3(1, 0, 0), Quat(), Vector3(1, 1, 1));
    add_animation("a", animation);
    // A null animation still fills the input, so the graph is complete. It feeds no tracks, so its
    // half of the weight goes to nothing and the other half blends against the rest state.
    add_animation("empty", Ref<Animation>());
    player->add_node(ATP::NODE_BLEND2, "n");
    (void)player->connect_nodes("a", "n", 0);
    (void)player->connect_nodes("empty", "n", 1);
    ASSERT_EQ(player->connect_nodes("n", "out", 0), OK);
    player->blend2_node_set_amount("n", 0.5);
    player->advance(0);
    // Half the key: location halved, scale 1 + (3 - 1) * 0.5.
    const Transform xform = target->get_transform();
    EXPECT_TRUE(xform.origin.is_equal_approx(Vector3(1, 2, 3)));
    EXPECT_TRUE(xform.basis.get_scale().is_equal_approx(Vector3(2, 2, 2)));
    EXPECT_TRUE(skeleton->get_bone_pose(0).origin.is_equal_approx(Vector3(0.5, 0, 0)));
    // One cache per target: the node and the bone are separate entries even though one animation
    // drives both.
    EXPECT_EQ(player->get_cached_track_count(), 2);

    // A cached target that nothing feeds is still written: the identity.
    player->blend2_node_set_amount("n", 1);
    // Now the whole weight is on the empty input. Each step blends from the identity afresh, so
    // the half pose written before does not linger.
    player->advance(0);
    EXPECT_EQ(target->get_transform(), Transform());
    EXPECT_EQ(skeleton->get_bone_pose(0), Transform());
}

TEST_F(TreePlayerTest, DiscreteValuesReplaceAndAFreedTargetIsSkipped) {
    Ref<Animation> animation;
    animation.instance();
    const int track = animation->add_track(Animation::TYPE_VALUE);
    animation->track_set_path(track, NodePath("Target:visible"));
    // In discrete mode the key's value is assigned as it is instead of being summed by weight.
    animation->value_track_set_update_mode(track, Animation::UPDATE_DISCRETE);
    animation->track_insert_key(track, 0, false);
    add_animation("a", animation);
    ASSERT_EQ(player->connect_nodes("a", "out", 0), OK);
    player->advance(0);
    EXPECT_FALSE(target->is_visible());

    // Done behind the player's back: nothing tells it to rebuild its caches, so the next step has
    // to notice by itself that the target is gone.
    scene->remove_child(target);
    memdelete(target);
    target = nullptr;
    ReportCounter reports;
    player->advance(0.1); // the cache still names the freed node
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(TreePlayerTest, WeightsAtTheThresholdAndIntegerSumsRound) {
    // Ints are summed as value + key * weight + 0.5, cut towards zero, in the order walked.
    auto holding = [](int p_value) {
        Ref<Animation> animation;
        animation.instance();
        const int track = animation->add_track(Animation::TYPE_VALUE);
        animation->track_set_path(track, NodePath("Target:process_priority"));
        animation->track_insert_key(track, 0, p_value);
        return animation;
    };
    Ref<Animation> three = holding(3);
    Ref<Animation> four = holding(4);
    add_animation("a", three);
    add_animation("b", four);
    player->add_node(ATP::NODE_BLEND2, "n");
    (void)player->connect_nodes("a", "n", 0);
    (void)player->connect_nodes("b", "n", 1);
    ASSERT_EQ(player->connect_nodes("n", "out", 0), OK);
    player->blend2_node_set_amount("n", 0.5);
    player->advance(0);
    // 0 + 3 * 0.5 + 0.5 = 2, then 2 + 4 * 0.5 + 0.5 = 4.5 -> 4.
    EXPECT_EQ(target->get_process_priority(), 4);

    // A weight must reach 0.00001: the single-precision value nearest to it lies just below.
    player->animation_node_set_animation("a", anim_a()); // (0, 0, 0) at time 0
    player->animation_node_set_animation("b", anim_b()); // (0, 10, 0)
    player->blend2_node_set_amount("n", 0.00001f);
    player->advance(0);
    // Compared exactly: if b counted, y would be about 10 * 0.00001 = 0.0001, and the point is
    // that it adds nothing at all.
    EXPECT_EQ(target->get_translation(), Vector3());
    // Just above the threshold b counts in full proportion: 10 * 0.0000101 = 0.000101.
    player->blend2_node_set_amount("n", 0.0000101f);
    player->advance(0);
    EXPECT_NEAR(target->get_translation().y, 0.000101, 1e-9);
}

TEST_F(TreePlayerTest, EditsAndFreesDuringACacheRebuildAreSafe) {
    // Class registration lasts for the process, so a repeated run of this test must not register
    // the class again.
    if (!ClassDB::class_exists("HookNode")) {
        ClassDB::register_class<HookNode>();
    }
    HookNode *hook_node = memnew(HookNode);
    hook_node->set_name("Hook");
    scene->add_child(hook_node);
    Ref<Animation> hooked = anim_a();
    const int track = hooked->add_track(Animation::TYPE_VALUE);
    // To reach "x" the resolver has to read the "hook" property first, and that read lets the test
    // run code in the middle of the cache rebuild.
    hooked->track_set_path(track, NodePath("Hook:hook:x"));
    hooked->track_insert_key(track, 0, 1.0);
    add_animation("a", hooked);
    add_animation("b", anim_b());
    add_animation("late", anim_c());
    player->add_node(ATP::NODE_BLEND2, "n");
    (void)player->connect_nodes("a", "n", 0);
    (void)player->connect_nodes("late", "n", 1);
    ASSERT_EQ(player->connect_nodes("n", "out", 0), OK);
    player->blend2_node_set_amount("n", 0.5);
    // No hook is set yet, so this is a plain step. It is needed to give "late" links into caches
    // that the next rebuild throws away.
    player->advance(0); // "late" now links into the caches
    ASSERT_EQ(player->connect_nodes("b", "n", 1), OK); // "late" leaves the graph

    // The rebuild connects "late" again: its old links went with the old caches, so the step
    // writes nothing and the caches are rebuilt on the next one.
    HookNode::hook = [this]() { (void)player->connect_nodes("late", "n", 1); };
    target->set_translation(Vector3(9, 9, 9));
    player->advance(0);
    // The connection made by the hook marks the caches dirty again while they are being built, so
    // finishing this step would mean using links from the discarded set.
    EXPECT_TRUE(player->are_caches_dirty());
    expect_translation(Vector3(9, 9, 9));
    player->advance(0);
    // The hook has already emptied itself, so this rebuild completes. "late" gives z = 100 * 0.5 =
    // 50 and a is at its zero start.
    expect_translation(Vector3(0, 0, 50));

    // The rebuild frees the player: the step ends there.
    const ObjectID id = player->get_instance_id();
    HookNode::hook = [this]() {
        memdelete(player);
        player = nullptr;
    };
    // The hook sets player to null while advance() is still running, so the calls go through a
    // separate pointer.
    ATP *doomed = player;
    // Forces another rebuild. With valid caches the step would not resolve the paths, and the hook
    // would never run.
    doomed->recompute_caches();
    doomed->advance(0);
    EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
    // Shows that the hook ran to its last line, so the free came from there.
    EXPECT_EQ(player, nullptr);
    // Makes sure that no callable capturing this fixture stays behind in the static, even if the
    // hook was never read.
    HookNode::hook = nullptr;
}

// -- Method keys -------------------------------------------------------------------------------------

// Method keys on the player itself ("Player"), at 0.1 s, inside animation a; b on the second input.
class TreePlayerMethodTest : public TreePlayerTest {
protected:
    void build_with_call(const char *p_method, const Array &p_args) {
        // A fresh resource, so the added method track does not reach other animations.
        Ref<Animation> animation = anim_a();
        const int track = animation->add_track(Animation::TYPE_METHOD);
        animation->track_set_path(track, NodePath("Player"));
        Dictionary key;
        key["method"] = p_method;
        key["args"] = p_args;
        animation->track_insert_key(track, 0.1, key);
        add_animation("a", animation);
        add_animation("b", anim_b());
        player->add_node(ATP::NODE_BLEND2, "n");
        (void)player->connect_nodes("a", "n", 0);
        (void)player->connect_nodes("b", "n", 1);
        ASSERT_EQ(player->connect_nodes("n", "out", 0), OK);
        player->blend2_node_set_amount("n", 0.5);
        // Leaves a at 0, before the key at 0.1. The first step of 0.2 in the tests then crosses
        // the key exactly once.
        player->advance(0);
    }
};

TEST_F(TreePlayerMethodTest, AKeyThatRemovesANodeRunsAfterTheWalk) {
    Array args;
    (void)args.push_back("b");
    build_with_call("remove_node", args);
    player->advance(0.2);
    // The key names the node that is on the other input of the same blend. Were it run at once,
    // the walk would still have that node ahead of it; the call is therefore held back until the
    // walk is done.
    EXPECT_FALSE(player->node_exists("b"));
    EXPECT_EQ(player->get_graph_error(), ATP::CONNECT_INCOMPLETE);
    // b was walked and written before it went.
    expect_translation(Vector3(0.1, 5, 0));
    // If b's removal had not broken the graph, a would have moved on to 0.4 here.
    player->advance(0.2); // the graph is no longer whole: nothing moves
    expect_translation(Vector3(0.1, 5, 0));
}

TEST_F(TreePlayerMethodTest, AKeyThatFreesThePlayerEndsTheStep) {
    build_with_call("free", Array());
    // As the player is freed inside advance(), its id is the one thing that can still be asked
    // about afterwards.
    const ObjectID id = player->get_instance_id();
    target->set_translation(Vector3(9, 9, 9));
    player->advance(0.2);
    EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
    // The object is gone by now, so the fixture must not keep the stale pointer.
    player = nullptr;
    // The step ended with the call: nothing was written after it.
    expect_translation(Vector3(9, 9, 9));
}

TEST_F(TreePlayerMethodTest, AKeyThatAdvancesThePlayerIsRefused) {
    Array args;
    (void)args.push_back(0.5);
    build_with_call("advance", args);
    ReportCounter reports;
    player->advance(0.2);
    // The nested call is refused with one report, and the outer step still finishes its writes: x
    // = 0.2 * 0.5 = 0.1 and y = 10 * 0.5 = 5.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"frame_running\" is true.");
    expect_translation(Vector3(0.1, 5, 0));
    player->advance(0.1); // and the player goes on normally afterwards
    // a goes from 0.2 to 0.3, so x = 0.3 * 0.5 = 0.15. This would not move if the running flag
    // stayed set after the refused call, and a nested step of 0.5 would have shown up here too.
    expect_translation(Vector3(0.15, 5, 0));
}

// -- Master player and notifications ---------------------------------------------------------------

TEST_F(TreePlayerTest, AnimationsComeFromTheMasterPlayerByName) {
    AnimationPlayer *master = memnew(AnimationPlayer);
    master->set_name("Master");
    ASSERT_EQ(master->add_animation("walk", anim_b()), OK);
    scene->add_child(master);
    player->add_node(ATP::NODE_ANIMATION, "a");
    // The name is stored even though it can't be resolved yet; setting the master player later
    // looks the stored names up.
    player->animation_node_set_master_animation("a", "walk"); // no master yet: nothing resolved
    EXPECT_TRUE(player->animation_node_get_animation("a").is_null());
    player->set_master_player(NodePath("../Master"));
    // The node refers to the master's own resource, not to a copy.
    EXPECT_TRUE(player->animation_node_get_animation("a") == master->get_animation("walk"));
    ASSERT_EQ(player->connect_nodes("a", "out", 0), OK);
    player->advance(0);
    expect_translation(Vector3(0, 10, 0));

    ReportCounter reports;
    player->set_master_player(NodePath("../Target")); // not an AnimationPlayer
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"!ap\" is true.");
    // A path to the wrong kind of node clears the stored path instead of keeping the old one,
    // while the animations already resolved stay usable.
    EXPECT_EQ(player->get_master_player(), NodePath());
    EXPECT_FALSE(player->animation_node_get_animation("a").is_null()); // kept
}

TEST_F(TreePlayerTest, ActivePlayersStepInTheirFramesAndWarnOncePerProcess) {
    add_animation("a", anim_a());
    ASSERT_EQ(player->connect_nodes("a", "out", 0), OK);
    player->set_active(true);
    // The second argument is the idle delta and the first the physics delta. This frame is used up
    // by the reset, so the two frames together move a by 0.25 and not 0.5.
    frame(1.0f / 60, 0.25f); // the reset step
    frame(1.0f / 60, 0.25f);
    expect_translation(Vector3(0.25, 0, 0));
    player->set_animation_process_mode(ATP::ANIMATION_PROCESS_PHYSICS);
    frame(0.5f, 0.25f);
    // 0.25 + 0.5: the physics delta counts now and the idle one is ignored. Changing the mode does
    // not restart playback.
    expect_translation(Vector3(0.75, 0, 0));

    // This player has entered a tree already: no further player warns again.
    ReportCounter reports;
    // The warning is held back for the whole process, and the fixture's player entered the tree in
    // SetUp(), whichever test runs first. So the counter must stay at zero here.
    ATP *second = memnew(ATP);
    scene->add_child(second);
    EXPECT_EQ(reports.count(), 0);
}

// -- Stored form -------------------------------------------------------------------------------------

TEST_F(TreePlayerTest, TheDataPropertyRebuildsTheGraph) {
    build(ATP::NODE_TRANSITION, 2);
    player->node_set_position("n", Vector2(3, 4));
    player->transition_node_set_xfade_time("n", 0.3);
    player->transition_node_set_input_auto_advance("n", 1, true);
    player->animation_node_set_filter_path("a", NodePath("Target:visible"), true);
    // "shot" and "four" are left unconnected on purpose: stored data has to cover nodes that the
    // output can't reach.
    player->add_node(ATP::NODE_ONESHOT, "shot");
    player->oneshot_node_set_fadein_time("shot", 0.2);
    player->oneshot_node_set_mix_mode("shot", true);
    player->oneshot_node_set_autorestart_delay("shot", 2);
    player->add_node(ATP::NODE_BLEND4, "four");
    player->blend4_node_set_amount("four", Vector2(0.1, 0.9));
    player->set_active(true);
    const Variant data = player->get("data");

    // Never added to the tree, so no parent frees it; the test deletes it itself.
    ATP *copy = memnew(ATP);
    bool valid = false;
    copy->set("data", data, &valid);
    ASSERT_TRUE(valid);
    // Comparing the text of the whole property covers settings that the single checks below do not
    // name.
    EXPECT_EQ(str(copy->get("data")), str(data));
    // "out", "n", "a", "b", "shot" and "four".
    EXPECT_EQ(copy->get_node_list().size(), 6);
    EXPECT_EQ(copy->node_get_position("n"), Vector2(3, 4));
    EXPECT_FLOAT_EQ(copy->transition_node_get_xfade_time("n"), 0.3);
    EXPECT_TRUE(copy->transition_node_has_input_auto_advance("n", 1));
    EXPECT_TRUE(copy->are_nodes_connected("b", "n", 1));
    EXPECT_EQ(copy->get_graph_error(), ATP::CONNECT_OK);
    EXPECT_TRUE(copy->animation_node_get_animation("a") == player->animation_node_get_animation("a"));
    EXPECT_FLOAT_EQ(copy->oneshot_node_get_autorestart_delay("shot"), 2);
    EXPECT_EQ(copy->blend4_node_get_amount("four"), Vector2(0.1, 0.9));
    EXPECT_TRUE(copy->is_active());
    // Loading an active player goes with a pending reset, so its first step seeks to 0 like that
    // of a newly activated one.
    EXPECT_TRUE(copy->is_reset_requested());
    memdelete(copy);

    struct Case {
        const char *what;
        const char *error;
    } cases[] = {
            {"bad type", "Condition \"nt == NODE_MAX\" is true. Returned: false"},
            {"4 connections", "Condition \"connections.size() % 3\" is true. Returned: false"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Dictionary bad;
        Array nodes;
        Dictionary node;
        node["id"] = "m";
        // "mix" is a valid type, so in the second case the nodes load and the failure has to come
        // from the connections.
        node["type"] = std::string(c.what) == "bad type" ? "blender" : "mix";
        (void)nodes.push_back(node);
        bad["nodes"] = nodes;
        Array connections;
        // Connections are stored as flat triples. Four entries leave 4 % 3 = 1 over. The list is
        // malformed in both cases, but with the bad type loading stops at the nodes, so one error
        // is reported.
        for (int i = 0; i < 4; i++) {
            (void)connections.push_back(i == 3 ? Variant(0) : Variant("m"));
        }
        bad["connections"] = connections;
        // Present so that the check further down means something: a loader that carried on after
        // the error would switch the player on.
        bad["active"] = true;
        ATP *loaded = memnew(ATP);
        ReportCounter reports;
        // Starts as true, so that a false afterwards must have been written by set().
        bool loaded_valid = true;
        loaded->set("data", bad, &loaded_valid);
        EXPECT_FALSE(loaded_valid);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, c.error);
        EXPECT_FALSE(loaded->is_active()); // nothing after the failure applied
        memdelete(loaded);
    }
}

} // namespace
