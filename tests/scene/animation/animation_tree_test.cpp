/*
 * Steps an AnimationTree over small graphs and compares the weights, samples, property writes,
 * calls and error reports that come out with worked values. A fixture builds a holder with a
 * target, a spatial, a player and a tree; a test adds animations to the player, sets a root node
 * and calls advance() or runs frames. A step walks the graph, gathers samples with one weight per
 * track, and applies them to the targets through per-path records, which exist only once a step
 * has resolved them. Helper nodes run test lambdas or keep what they received, and probe objects
 * write to an event log shared by the whole program. The log, the static setter hook and the class
 * registrations outlive a single test, so the fixture resets the first two and guards the last.
 */
#include "scene/animation/animation_tree.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "scene/3d/skeleton.h"
#include "scene/animation/animation_blend_tree.h"
#include "scene/animation/animation_player.h"
#include "servers/audio/audio_stream.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

using Events = std::vector<std::string>;

// A scene node with a float property and a method that logs its calls ("hit:<arg>"). A test may
// hook the setter to act from inside a tree step.
class TreeAnimTarget : public Node {
    VXCLASS(TreeAnimTarget, Node);

    float value = 0;
    Vector2 offset;
    Ref<Resource> clip;

protected:
    // The tracks reach this object by property name, so each property needs its accessors bound
    // before add_property names them. "hit" is bound because method tracks call it by name.
    static void _bind_methods() {
        ClassDB::bind_method("set_value", &TreeAnimTarget::set_value);
        ClassDB::bind_method("get_value", &TreeAnimTarget::get_value);
        ClassDB::bind_method("set_offset", &TreeAnimTarget::set_offset);
        ClassDB::bind_method("get_offset", &TreeAnimTarget::get_offset);
        ClassDB::bind_method("hit", &TreeAnimTarget::hit);
        ClassDB::bind_method("set_clip", &TreeAnimTarget::set_clip);
        ClassDB::bind_method("get_clip", &TreeAnimTarget::get_clip);
        ClassDB::add_property("TreeAnimTarget", PropertyInfo(Variant::OBJECT, "clip"), "set_clip", "get_clip");
        ClassDB::add_property("TreeAnimTarget", PropertyInfo(Variant::REAL, "value"), "set_value", "get_value");
        ClassDB::add_property("TreeAnimTarget", PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
    }

public:
    // One hook serves all instances and holds lambdas that refer to a test's fixture or locals. It
    // has to be emptied when the test ends, which is why both SetUp and TearDown reset it.
    static std::function<void(TreeAnimTarget *, float)> on_set;
    std::vector<float> writes; // every value set, in order

    // The value is stored and logged before the hook runs, so a hook that clears caches, frees the
    // tree or steps it again still leaves its own write on record. Nothing of the object is
    // touched after the hook returns.
    void set_value(float p_value) {
        value = p_value;
        writes.push_back(p_value);
        if (on_set) {
            on_set(this, p_value);
        }
    }
    float get_value() const { return value; }
    void set_offset(const Vector2 &p_offset) { offset = p_offset; }
    Vector2 get_offset() const { return offset; }
    void set_clip(const Ref<Resource> &p_clip) { clip = p_clip; }
    Ref<Resource> get_clip() const { return clip; }
    void hit(const Variant &p_arg) { event_log().add("hit:" + text(String(p_arg))); }
};

std::function<void(TreeAnimTarget *, float)> TreeAnimTarget::on_set;

// A graph node whose process a test writes; it filters, and lists the children a test gives it.
class DriverNode : public AnimationNode {
    VXCLASS(DriverNode, AnimationNode);

public:
    std::function<float(DriverNode *, float, bool)> on_process;
    List<ChildNode> children;
    List<PropertyInfo> parameters;
    // Mutable because the query it counts is a const method. One rebuild of the tree's parameter
    // registry asks a node for its list once, so the count stands for the number of rebuilds.
    mutable int parameter_queries = 0;

    void get_parameter_list(List<PropertyInfo> *r_list) const override {
        parameter_queries++;
        for (const List<PropertyInfo>::Element *E = parameters.front(); E; E = E->next()) {
            r_list->push_back(E->get());
        }
    }
    void get_child_nodes(List<ChildNode> *r_children) override {
        for (List<ChildNode>::Element *E = children.front(); E; E = E->next()) {
            r_children->push_back(E->get());
        }
    }
    // Filter actions take effect only on a node that has a filter and has it enabled. Answering
    // true lets the weight tests switch filtering on and off on this one class.
    bool has_filter() const override { return true; }
    // Without a lambda the node blends nothing and returns 0, which is enough for a test that
    // merely needs the node to be listed.
    float process(float p_time, bool p_seek) override { return on_process ? on_process(this, p_time, p_seek) : 0; }
    // This only lists the child, so that the tree finds it when it walks the graph and gives it a
    // base path. Processing it is a separate matter: the lambda has to call blend_node itself,
    // with the same name.
    void add_child(const char *p_name, const Ref<AnimationNode> &p_node) {
        ChildNode child;
        child.name = p_name;
        child.node = p_node;
        children.push_back(child);
    }
};

// A leaf that keeps the weights it received on every pass and records a sample of its animation.
class RecorderNode : public AnimationNode {
    VXCLASS(RecorderNode, AnimationNode);

public:
    StringName animation;
    std::vector<std::vector<float>> received; // the weights of each pass it ran in
    std::vector<std::pair<float, bool>> calls; // time and seek of each process

    // The weights are copied out one by one because the node's own vector is overwritten the next
    // time the node is reached. In a seek the sample is taken at the given time with a delta of 0;
    // in a play it is taken at a fixed 0.5 with the step as its delta.
    float process(float p_time, bool p_seek) override {
        std::vector<float> weights;
        for (int i = 0; i < get_blends().size(); i++) {
            weights.push_back(get_blends()[i]);
        }
        received.push_back(weights);
        calls.emplace_back(p_time, p_seek);
        if (animation != StringName()) {
            blend_animation(animation, p_seek ? p_time : 0.5f, p_seek ? 0 : p_time, p_seek, 1.0f);
        }
        // An arbitrary value other than 0, so that a test can tell a child's result handed back by
        // blend_node from the 0 of a skipped child.
        return 7;
    }
};

// Two keys, at 0 and at the end, make a ramp whose value at time t is p_from + (p_to - p_from) x t
// / p_length. From 0 to 10 over one second, a clip at 0.25 gives 2.5; most expected values in the
// tree tests come from this.
Ref<Animation> value_animation(const char *p_path, float p_from, float p_to, float p_length = 1) {
    Ref<Animation> animation(memnew(Animation));
    animation->set_length(p_length);
    const int track = animation->add_track(Animation::TYPE_VALUE);
    animation->track_set_path(track, NodePath(p_path));
    animation->track_insert_key(track, 0, p_from);
    animation->track_insert_key(track, p_length, p_to);
    return animation;
}

// Root -> Holder -> {Target (TreeAnimTarget), Mover (Spatial), Player, Tree}; the player resolves its
// tracks from Holder, the tree finds the player at "../Player".
class AnimationTreeTest : public SceneTreeTest {
protected:
    Node *holder = nullptr;
    TreeAnimTarget *target = nullptr;
    Spatial *mover = nullptr;
    AnimationPlayer *player = nullptr;
    AnimationTree *anim_tree = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        // Class registrations last for the whole program while SetUp runs for every test, so they
        // are made once. The three classes are registered together, so asking for the first
        // answers for all.
        if (!ClassDB::class_exists("TreeAnimTarget")) {
            ClassDB::register_class<TreeAnimTarget>();
            ClassDB::register_class<DriverNode>();
            ClassDB::register_class<RecorderNode>();
        }
        TreeAnimTarget::on_set = nullptr;
        holder = memnew(Node);
        holder->set_name("Holder");
        root()->add_child(holder);
        target = memnew(TreeAnimTarget);
        target->set_name("Target");
        holder->add_child(target);
        mover = memnew(Spatial);
        mover->set_name("Mover");
        holder->add_child(mover);
        player = memnew(AnimationPlayer);
        player->set_name("Player");
        holder->add_child(player);
        anim_tree = memnew(AnimationTree);
        anim_tree->set_name("Tree");
        holder->add_child(anim_tree);
        // The path is relative to the tree node, so it goes up to Holder and down to Player. Tests
        // that move the tree out of Holder or set another path change what it finds.
        anim_tree->set_animation_player(NodePath("../Player"));
        // Both logs are emptied last, so whatever building the scene may have recorded does not
        // count towards a test's expectations.
        target->writes.clear();
        event_log().clear();
    }
    void TearDown() override {
        // The hook goes before the scene is torn down, so a lambda that refers to the finished
        // test's locals cannot run during the teardown.
        TreeAnimTarget::on_set = nullptr;
        SceneTreeTest::TearDown();
    }

    void add_animation(const char *p_name, const Ref<Animation> &p_animation) {
        // A fatal assertion leaves only the function it stands in. If the player refuses the
        // animation, the test is marked as failed but runs on after this helper.
        ASSERT_EQ(player->add_animation(p_name, p_animation), OK);
    }
    Ref<AnimationNodeAnimation> clip(const char *p_animation) {
        Ref<AnimationNodeAnimation> node(memnew(AnimationNodeAnimation));
        node->set_animation(p_animation);
        return node;
    }
    // A blend tree: clip "A" -> Blend2 "mix" input "in", clip "B" -> input "blend", mix -> output.
    Ref<AnimationNodeBlendTree> blend_of(const char *p_a, const char *p_b) {
        Ref<AnimationNodeBlendTree> graph(memnew(AnimationNodeBlendTree));
        graph->add_node("A", clip(p_a));
        graph->add_node("B", clip(p_b));
        graph->add_node("mix", Ref<AnimationNode>(memnew(AnimationNodeBlend2)));
        graph->connect_node("mix", 0, "A");
        graph->connect_node("mix", 1, "B");
        graph->connect_node("output", 0, "mix");
        return graph;
    }
    // Runs the calls that were deferred to the end of the frame. Method keys and registry rebuilds
    // wait in this queue, so a test can look at the state before and after they happen.
    static void flush() { MessageQueue::get_singleton()->flush(); }
};

// -- Node base ----------------------------------------------------------------------------------------

TEST(AnimationNodeTest, InputsAreNamedAndRootNodesHaveNone) {
    Ref<AnimationNode> node(memnew(AnimationNode));
    node->add_input("a");
    node->add_input("b");
    node->add_input("c");
    {
        ReportCounter reports;
        // Input names may hold neither a dot nor a slash. Both calls are refused with the same
        // report and leave the three earlier inputs as they are, as the count of 2 after the
        // removal below shows.
        node->add_input("x.y");
        node->add_input("x/y");
        EXPECT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.last().error,
                  "Condition \"p_name.find(\".\") != -1 || p_name.find(\"/\") != -1\" is true.");
    }
    // Removing the first input moves the others down by one: "b" goes from index 1 to 0 and "c"
    // from 2 to 1. Code that keeps input indices has to follow this shift.
    node->remove_input(0);
    ASSERT_EQ(node->get_input_count(), 2);
    EXPECT_EQ(node->get_input_name(0), "b");
    EXPECT_EQ(node->get_input_name(1), "c");

    Ref<AnimationNodeAnimation> leaf(memnew(AnimationNodeAnimation));
    ReportCounter reports;
    // A clip counts as a root node, a kind that takes no inputs. The call is reported and the
    // input count stays at 0.
    leaf->add_input("in");
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"Object::cast_to<AnimationRootNode>(this) != nullptr\" is true.");
    EXPECT_EQ(leaf->get_input_count(), 0);
    // An index past the end gives an empty name and one report, which takes the count from 1 to 2.
    EXPECT_EQ(node->get_input_name(5), "");
    EXPECT_EQ(reports.count(), 2);
}

TEST(AnimationNodeTest, FiltersAreStoredSortedAndUniquely) {
    Ref<AnimationNode> node(memnew(AnimationNode));
    Array paths;
    (void)paths.push_back("b");
    (void)paths.push_back("a");
    (void)paths.push_back("b");
    // Three entries with "b" twice go in, and reading the property back gives two, "a" before "b".
    // The stored form therefore does not depend on the order in which paths were added.
    node->set("filters", paths); // through the property, as a stored scene sets it
    Variant stored;
    ASSERT_TRUE(ClassDB::get_property(node.ptr(), "filters", stored));
    const Array sorted = stored;
    ASSERT_EQ(sorted.size(), 2);
    EXPECT_EQ(String(sorted[0]), "a");
    EXPECT_EQ(String(sorted[1]), "b");

    node->set_filter_path(NodePath("zz"), false); // absent: nothing, no report
    (void)paths.push_back(3);
    // The list now ends with the number 3, which is no path. It is taken in as the empty path,
    // which is why the empty path counts as filtered afterwards.
    node->call("_set_filters", paths);
    EXPECT_TRUE(node->is_path_filtered(NodePath()));
    EXPECT_EQ(node->get_caption(), "Node");
}

TEST(AnimationNodeTest, OnlyFilteringKindsListTheirFilter) {
    // Returns the usage flags of a listed property, or -1 if the name is not listed at all. That
    // keeps "listed with no flags", which is 0, apart from "absent".
    const auto usage_of = [](const Ref<AnimationNode> &p_node, const char *p_name) {
        List<PropertyInfo> list;
        p_node->get_property_list(&list);
        for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
            if (E->get().name == p_name) {
                return (int)E->get().usage;
            }
        }
        return -1;
    };
    // The base class has no filter, so its property is still listed but with its usage cleared to
    // 0: neither stored nor shown. Blend2 has one and keeps the stored flag.
    EXPECT_EQ(usage_of(Ref<AnimationNode>(memnew(AnimationNode)), "filter_enabled"), 0);
    EXPECT_EQ(usage_of(Ref<AnimationNode>(memnew(AnimationNodeBlend2)), "filter_enabled"), PROPERTY_USAGE_NOEDITOR);
    EXPECT_EQ(usage_of(Ref<AnimationNode>(memnew(AnimationNodeBlend2)), "filters"),
              PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL);
    // The clip keeps them as declared although it has no filter.
    EXPECT_EQ(usage_of(Ref<AnimationNode>(memnew(AnimationNodeAnimation)), "filter_enabled"), PROPERTY_USAGE_NOEDITOR);
}

TEST(AnimationNodeTest, ParametersAndBlendingNeedAProcessingNode) {
    Ref<AnimationNode> node(memnew(AnimationNode));
    ReportCounter reports;
    // A node has a state only while a tree processes it. Outside a pass the four calls below each
    // give one report and a neutral result: an empty Variant from get_parameter, 0 from
    // blend_node.
    node->set_parameter("x", 1);
    EXPECT_EQ(node->get_parameter("x"), Variant());
    node->make_invalid("why");
    EXPECT_EQ(node->blend_node("c", node, 0, false, 1.0f), 0);
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.reports()[0].error, "Condition \"!state\" is true.");
    EXPECT_EQ(reports.reports()[1].error, "Condition \"!state\" is true. Returned: Variant()");
    EXPECT_EQ(reports.reports()[3].error, "Condition \"!state\" is true. Returned: 0");
}

// -- Blending -----------------------------------------------------------------------------------------

// Three value tracks (the player's one animation), a root driver that blends one recorder with the
// case's filter and blend, and the recorder's filter set to the first track's path.
class BlendWeightTest : public AnimationTreeTest {
protected:
    Ref<DriverNode> driver;
    Ref<RecorderNode> recorder;
    int index_x = -1; // track indices of the three paths
    int index_y = -1;
    int index_z = -1;

    void SetUp() override {
        AnimationTreeTest::SetUp();
        Ref<Animation> animation(memnew(Animation));
        // Three separate paths give three tracks, so a weight vector has three entries. One key
        // each is enough, since these tests look at weights and not at the values written.
        for (const char *path : {"Target:value", "Target:offset:x", "Target:offset:y"}) {
            const int track = animation->add_track(Animation::TYPE_VALUE);
            animation->track_set_path(track, NodePath(path));
            animation->track_insert_key(track, 0, 1.0f);
        }
        add_animation("three", animation);
        driver.instance();
        recorder.instance();
        driver->add_child("rec", recorder);
        anim_tree->set_tree_root(driver);
        // In manual mode frames do not step the tree, so each recorded pass comes from an
        // advance() call in the test.
        anim_tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_MANUAL);
    }
    // The track map gives each path its place in the weight vectors. It is filled when a step
    // builds the caches, so this has to run after advance(), and the places are looked up by path
    // instead of relying on their order.
    void index_tracks() {
        index_x = anim_tree->get_state().track_map[NodePath("Target:value")];
        index_y = anim_tree->get_state().track_map[NodePath("Target:offset:x")];
        index_z = anim_tree->get_state().track_map[NodePath("Target:offset:y")];
    }
    // The recorder's weights (x, y, z) after one step with the given driver call.
    std::vector<float> weights_after(std::function<float(DriverNode *, float, bool)> p_process) {
        driver->on_process = std::move(p_process);
        // Passes recorded by an earlier call are dropped, so an empty list afterwards means that
        // the recorder was not reached in this step.
        recorder->received.clear();
        anim_tree->advance(0.1f);
        index_tracks();
        if (recorder->received.empty()) {
            return {};
        }
        // The first step of a test runs two passes, a seek and then a play, and both may reach the
        // recorder. The last entry is the play's.
        const std::vector<float> &w = recorder->received.back();
        return {w[index_x], w[index_y], w[index_z]};
    }
};

TEST_F(BlendWeightTest, FilterActionsGiveTheirWeights) {
    // Only "Target:value" is both filtered and present among the tracks, so the first weight of
    // each triple is the filtered one and the other two are not.
    driver->set_filter_enabled(true);
    driver->set_filter_path(NodePath("Target:value"), true);
    driver->set_filter_path(NodePath("Nowhere:value"), true); // names no track: ignored
    struct Case {
        AnimationNode::FilterAction action;
        std::vector<float> weights;
        float largest;
    };
    // The driver is the root and has weight 1 on each track, and the blend is 0.25. Ignore scales
    // all three to 0.25. Pass scales the filtered track and zeroes the rest. Stop leaves the
    // filtered track at 1 and scales the rest. Blend scales the filtered track and leaves the rest
    // at 1. The third member is the largest of the three weights, for example 1 for Stop.
    const Case cases[] = {
        {AnimationNode::FILTER_IGNORE, {0.25f, 0.25f, 0.25f}, 0.25f},
        {AnimationNode::FILTER_PASS, {0.25f, 0.0f, 0.0f}, 0.25f},
        {AnimationNode::FILTER_STOP, {1.0f, 0.25f, 0.25f}, 1.0f},
        {AnimationNode::FILTER_BLEND, {0.25f, 1.0f, 1.0f}, 1.0f},
    };
    for (const Case &c : cases) {
        // Reset for each case to a value no weight can have, so that a result left over from the
        // case before cannot pass the check.
        float largest = -1;
        const std::vector<float> weights = weights_after([&](DriverNode *p_self, float p_time, bool p_seek) {
            // The inner call is used directly because it hands out the largest weight through its
            // last argument. The connection list is empty, as the child is named directly and not
            // reached through an input.
            return p_self->_blend_node("rec", Vector<StringName>(), p_self, recorder, p_time, p_seek, 0.25f, c.action,
                                       true, &largest);
        });
        EXPECT_EQ(weights, c.weights) << "action " << c.action;
        EXPECT_EQ(largest, c.largest) << "action " << c.action;
    }

    // Filtering off (or a kind that has none) ignores the action.
    driver->set_filter_enabled(false);
    // With the filter off, Pass acts like Ignore: all three tracks get the plain 0.5, although
    // "Target:value" is still in the filter list.
    EXPECT_EQ(weights_after([&](DriverNode *p_self, float p_time, bool p_seek) {
                  return p_self->blend_node("rec", recorder, p_time, p_seek, 0.5f, AnimationNode::FILTER_PASS);
              }),
              (std::vector<float>{0.5f, 0.5f, 0.5f}));
}

TEST_F(BlendWeightTest, WeightsAtTheThresholdSkipTheChildUnlessSeekingOrNotOptimizing) {
    float result = -1;
    EXPECT_TRUE(weights_after([&](DriverNode *p_self, float p_time, bool p_seek) {
                    // A seek processes the child whatever its weight, so the start seek of this
                    // first step is left out. Otherwise the recorder would have been reached and
                    // the list would not be empty.
                    if (!p_seek) {
                        result = p_self->blend_node("rec", recorder, p_time, false, 0.00001f);
                    }
                    return 0;
                }).empty());
    EXPECT_EQ(result, 0); // skipped: not processed, 0 returned
    EXPECT_EQ(weights_after([&](DriverNode *p_self, float p_time, bool p_seek) {
                  (void)p_seek;
                  // Twice the weight refused above is enough to process the child. The start seek
                  // was used up by the previous step, so this lambda runs once, as a play.
                  result = p_self->blend_node("rec", recorder, p_time, false, 0.00002f);
                  return 0;
              }),
              (std::vector<float>{0.00002f, 0.00002f, 0.00002f}));
    EXPECT_EQ(result, 7); // the child's result is handed back
    EXPECT_EQ(weights_after([&](DriverNode *p_self, float p_time, bool p_seek) {
                  (void)p_seek;
                  // The last argument turns the threshold off. The child is then processed with
                  // weights of 0, which lets a graph keep the time of a silent branch moving.
                  return p_self->blend_node("rec", recorder, p_time, false, 0, AnimationNode::FILTER_IGNORE, false);
              }),
              (std::vector<float>{0, 0, 0}));

    // An action outside 0..3 with filtering on keeps the marks and lets nothing pass.
    driver->set_filter_enabled(true);
    driver->set_filter_path(NodePath("Target:value"), true);
    EXPECT_TRUE(weights_after([&](DriverNode *p_self, float p_time, bool p_seek) {
                    if (!p_seek) {
                        (void)p_self->blend_node("rec", recorder, p_time, false, 0.5f, AnimationNode::FilterAction(9));
                    }
                    return 0;
                }).empty());
}

TEST_F(BlendWeightTest, TheFirstStepSeeksTheGraphToZeroThenPlays) {
    driver->on_process = [&](DriverNode *p_self, float p_time, bool p_seek) {
        return p_self->blend_node("rec", recorder, p_time, p_seek, 1.0f);
    };
    anim_tree->advance(0.25f);
    // The first step gives two calls, a seek to 0 and a play of the full 0.25. The second step
    // adds one play, which makes three calls in all.
    EXPECT_EQ(recorder->calls, (std::vector<std::pair<float, bool>>{{0.0f, true}, {0.25f, false}}));
    anim_tree->advance(0.25f);
    EXPECT_EQ(recorder->calls.size(), 3u);
    EXPECT_EQ(recorder->calls.back(), (std::pair<float, bool>{0.25f, false}));
}

// -- Tree node: parameters, modes ------------------------------------------------------------------------

TEST_F(AnimationTreeTest, ParametersAreTreePropertiesUnderTheNodesBasePaths) {
    Ref<AnimationNodeBlendTree> graph = blend_of("a", "b");
    bool valid = true;
    anim_tree->set("parameters/mix/blend_amount", 0.5, &valid); // no root yet: refused
    EXPECT_FALSE(valid);

    anim_tree->set_tree_root(graph);
    List<PropertyInfo> list;
    anim_tree->get_property_list(&list);
    std::vector<std::string> parameters;
    bool category = false;
    for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name == "AnimationTree" && E->get().usage == PROPERTY_USAGE_CATEGORY) {
            category = true;
        }
        if (E->get().name.begins_with("parameters/")) {
            // The list is read in order, so the flag is already set if the class's own category
            // came before the first parameter.
            EXPECT_TRUE(category); // after the class's own entries
            parameters.push_back(text(E->get().name));
        }
    }
    // Children in name order, depth first: each clip's time, the blend's amount.
    EXPECT_EQ(parameters, (std::vector<std::string>{"parameters/A/time", "parameters/B/time",
                                                    "parameters/mix/blend_amount"}));
    // The value is compared as a Variant because the parameter was never set and still has the
    // integer 0 it was declared with, not a float.
    EXPECT_EQ(anim_tree->get("parameters/mix/blend_amount"), Variant(0)); // the integer default
    anim_tree->set("parameters/mix/blend_amount", 0.75, &valid);
    EXPECT_TRUE(valid);

    // The blend has two inputs: one zero activity record each.
    const Vector<AnimationTree::Activity> activity = anim_tree->get_input_activity("parameters/mix/");
    ASSERT_EQ(activity.size(), 2);
    EXPECT_EQ(activity[0].last_pass, 0u);
    EXPECT_EQ(activity[1].activity, 0.0f);

    // Renaming a base copies the values to the new names; the old ones keep theirs.
    anim_tree->set("parameters/A/time", 0.5);
    anim_tree->rename_parameter("parameters/A/", "parameters/B/");
    EXPECT_EQ(anim_tree->get("parameters/B/time"), Variant(0.5));
    EXPECT_EQ(anim_tree->get("parameters/A/time"), Variant(0.5));
    EXPECT_EQ(anim_tree->get("parameters/mix/blend_amount"), Variant(0.75)); // survives rebuilds
}

TEST_F(AnimationTreeTest, ChangesInOneFrameRebuildTheRegistryOnce) {
    Ref<AnimationNodeBlendTree> graph(memnew(AnimationNodeBlendTree));
    Ref<DriverNode> counter(memnew(DriverNode)); // asked for its parameters once per rebuild
    graph->add_node("counter", counter);
    anim_tree->set_tree_root(graph);
    List<PropertyInfo> list;
    // Asking for the properties builds the registry at once, so the count starts at 1 and no
    // rebuild is still due when the nodes are added.
    anim_tree->get_property_list(&list);
    EXPECT_EQ(counter->parameter_queries, 1);

    // Each added node announces a change, but the changes share one deferred rebuild. The count
    // stays at 1 until the queue runs and then goes to 2, not to 4.
    graph->add_node("one", clip("a"));
    graph->add_node("two", clip("a"));
    graph->add_node("three", clip("a"));
    EXPECT_EQ(counter->parameter_queries, 1); // deferred
    flush();
    EXPECT_EQ(counter->parameter_queries, 2);
    bool valid = false;
    // The new clip's parameter is already known after the flush, so reading it does not trigger a
    // further rebuild.
    anim_tree->get("parameters/three/time", &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(counter->parameter_queries, 2);
}

TEST_F(AnimationTreeTest, ProcessModesAndManualAdvance) {
    add_animation("a", value_animation("Target:value", 0, 10));
    EXPECT_FALSE(anim_tree->is_active());
    EXPECT_EQ(anim_tree->get_process_mode(), AnimationTree::ANIMATION_PROCESS_IDLE);
    EXPECT_EQ(anim_tree->get_root_motion_transform(), Transform());
    anim_tree->set_tree_root(clip("a"));

    anim_tree->set_active(true);
    EXPECT_TRUE(anim_tree->is_processing_internal());
    // The first frame seeks the clip to 0 and then plays 0.25 of it, which on the ramp from 0 to
    // 10 gives 2.5.
    tree->idle(0.25f);
    EXPECT_FLOAT_EQ(target->get_value(), 2.5f);

    anim_tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_PHYSICS);
    EXPECT_FALSE(anim_tree->is_processing_internal());
    EXPECT_TRUE(anim_tree->is_physics_processing_internal());
    // Changing the mode while active moves the tree from one kind of processing to the other. In
    // manual mode it takes part in neither, so the idle frame and the physics frame below write
    // nothing.
    anim_tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_MANUAL);
    target->writes.clear();
    tree->idle(0.25f);
    tree->iteration(0.25f);
    EXPECT_TRUE(target->writes.empty()); // manual: nothing by itself

    anim_tree->set_active(false); // also clears the pending start seek
    anim_tree->advance(0.5f);     // works inactive too: the clip goes on from 0.25
    // 0.25 + 0.5 = 0.75, which gives 7.5. Had the start seek still been pending, the clip would
    // have begun at 0 again and given 5.
    EXPECT_FLOAT_EQ(target->get_value(), 7.5f);
}

TEST_F(AnimationTreeTest, AStepWithoutRootOrPlayerDeactivates) {
    anim_tree->set_active(true);
    {
        ReportCounter reports;
        // The frame finds no root, reports it and switches the tree off, so the message comes once
        // and not on every later frame.
        tree->idle(0.1f);
        EXPECT_EQ(reports.last().error, "AnimationTree: root AnimationNode is not set, disabling playback.");
        EXPECT_FALSE(anim_tree->is_active());
    }
    anim_tree->set_tree_root(clip("a"));
    // The path now leads to an existing node of another class. That gets a different message from
    // a path that leads nowhere, which is tried last.
    anim_tree->set_animation_player(NodePath("../Target"));
    anim_tree->set_active(true);
    ReportCounter reports;
    tree->idle(0.1f);
    EXPECT_EQ(reports.last().error, "AnimationTree: path points to a node not an AnimationPlayer, disabling playback");
    EXPECT_FALSE(anim_tree->is_active());
    anim_tree->set_animation_player(NodePath("../Nobody"));
    // The tree is inactive by now, but a manual step makes the same checks and reports the path.
    anim_tree->advance(0.1f);
    EXPECT_EQ(reports.last().error, "AnimationTree: no valid AnimationPlayer path set, disabling playback");
}

// -- Blend trees: exact weights, invalid passes --------------------------------------------------------

TEST_F(AnimationTreeTest, ABlendTreeBlendsTwoClipsByTheBlendAmount) {
    add_animation("a", value_animation("Target:value", 0, 10));
    add_animation("b", value_animation("Target:value", 100, 200));
    anim_tree->set_tree_root(blend_of("a", "b"));
    anim_tree->set("parameters/mix/blend_amount", 0.25);

    // First step: the start seek places both clips at 0 and the play samples a@0.5 and b@0.5
    // (weights 0.75 and 0.25), each once; the first contribution sets the value, the next pulls it
    // by its weight: 5 -> 5 + (150 - 5) x 0.25 = 41.25.
    anim_tree->advance(0.5f);
    EXPECT_FLOAT_EQ(target->get_value(), 41.25f);
    ASSERT_EQ(anim_tree->get_state().animation_states.size(), 2);
    // Samples are kept in the order in which the inputs are blended, so the last one belongs to
    // clip "b". Both animations use the same single path, so its weight is at index 0.
    EXPECT_EQ(anim_tree->get_state().animation_states.back()->get().track_blends[0], 0.25f);

    // Later steps: 7.5 + (175 - 7.5) x 0.25 = 49.375, the plain weighted mean.
    anim_tree->advance(0.25f);
    EXPECT_FLOAT_EQ(target->get_value(), 49.375f);
    EXPECT_EQ(anim_tree->get("parameters/A/time"), Variant(0.75f));
    const Vector<AnimationTree::Activity> activity = anim_tree->get_input_activity("parameters/mix/");
    // The activity of an input is the weight that reached it: 1 - 0.25 = 0.75 for "in" and 0.25
    // for "blend".
    EXPECT_EQ(activity[0].activity, 0.75f);
    EXPECT_EQ(activity[1].activity, 0.25f);
}

TEST_F(AnimationTreeTest, AnInvalidPassAppliesNothingAndCollectsItsReasons) {
    add_animation("a", value_animation("Target:value", 0, 10));
    Ref<AnimationNodeBlendTree> graph = blend_of("a", "missing");
    // Clip "B" names an animation that does not exist, but with its input disconnected it is not
    // reached. The reasons below therefore speak of the connection and not of the animation.
    graph->disconnect_node("mix", 1);
    anim_tree->set_tree_root(graph);
    anim_tree->set("parameters/mix/blend_amount", 0.5);
    anim_tree->set_active(true);
    anim_tree->advance(0.5f);
    EXPECT_TRUE(target->writes.empty());
    // An invalid pass is held back as a whole: clip "a" could have been sampled, yet nothing is
    // written. The reason is listed twice because the first step runs a seek and a play, and each
    // one meets the open input. The tree stays active, so connecting the input is enough to go on.
    EXPECT_FALSE(anim_tree->get_state().valid);
    EXPECT_EQ(text(anim_tree->get_state().invalid_reasons),
              "• Nothing connected to input 'blend' of node 'mix'.\n• Nothing connected to input 'blend' of node 'mix'.");
    EXPECT_TRUE(anim_tree->is_active());
    EXPECT_EQ(anim_tree->get_root_motion_transform(), Transform());
}

TEST_F(AnimationTreeTest, AClipWithoutItsAnimationInvalidatesThePass) {
    anim_tree->set_tree_root(clip("nothing"));
    anim_tree->advance(0.1f);
    // One line for the seek and one for the play, since both passes look for the animation.
    EXPECT_EQ(text(anim_tree->get_state().invalid_reasons),
              "• Animation not found: 'nothing'\n• Animation not found: 'nothing'");
}

// A node reached twice in one pass records two samples; each keeps the weights it was recorded
// with, although the node's own vector is overwritten by the second call.
TEST_F(AnimationTreeTest, SamplesKeepTheirOwnWeightsWhenANodeIsReachedTwice) {
    add_animation("a", value_animation("Target:value", 0, 10));
    Ref<DriverNode> driver(memnew(DriverNode));
    Ref<RecorderNode> shared(memnew(RecorderNode));
    shared->animation = "a";
    driver->add_child("first", shared);
    driver->add_child("second", shared);
    driver->on_process = [&](DriverNode *p_self, float p_time, bool p_seek) {
        // The seek pass leaves without blending, so the list holds just the two samples of the
        // play pass.
        if (p_seek) {
            return 0.0f;
        }
        (void)p_self->blend_node("first", shared, p_time, false, 0.25f);
        return p_self->blend_node("second", shared, p_time, false, 0.75f);
    };
    anim_tree->set_tree_root(driver);
    anim_tree->advance(0.1f);
    const List<AnimationNode::AnimationState> &samples = anim_tree->get_state().animation_states;
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(samples.front()->get().track_blends[0], 0.25f);
    EXPECT_EQ(samples.back()->get().track_blends[0], 0.75f);
}

TEST_F(AnimationTreeTest, AGraphThatContainsItselfIsRefused) {
    add_animation("a", value_animation("Target:value", 0, 10));
    Ref<DriverNode> ring(memnew(DriverNode));
    ring->add_child("self", ring);
    // The node blends itself. The inner call arrives while the node is still marked as processing
    // and is refused, which is what keeps the recursion from running on without end.
    ring->on_process = [&](DriverNode *p_self, float p_time, bool p_seek) {
        return p_self->blend_node("self", Ref<AnimationNode>(p_self), p_time, p_seek, 1.0f);
    };
    anim_tree->set_tree_root(ring);
    ReportCounter reports;
    bool valid = true;
    anim_tree->get("parameters/self/x", &valid); // the registry is built, once round
    EXPECT_FALSE(valid);
    EXPECT_EQ(reports.count(), 1);
    anim_tree->advance(0.1f); // the start seek and the play: one refusal each
    // One report came from building the registry, which meets the node again below itself. The
    // seek and the play add one each, which makes 3.
    EXPECT_EQ(reports.count(), 3);
    // The mark that detects the loop has to be taken off when the pass ends, or each later step
    // would be refused too.
    EXPECT_FALSE(ring->is_processing());
    ring->children.clear(); // break the reference cycle
}

TEST_F(AnimationTreeTest, AnInputBeyondTheConnectionListIsUnconnected) {
    Ref<AnimationNodeBlendTree> graph(memnew(AnimationNodeBlendTree));
    Ref<DriverNode> reader(memnew(DriverNode));
    reader->add_input("x");
    reader->add_input("y");
    graph->add_node("reader", reader);
    graph->connect_node("output", 0, "reader");
    // An input the blend tree has no slot for: added while the tree does not hear of it.
    reader->set_block_signals(true);
    reader->add_input("z");
    reader->set_block_signals(false);
    ASSERT_EQ(graph->get_node_connection_array("reader").size(), 2);
    reader->on_process = [&](DriverNode *p_self, float p_time, bool p_seek) {
        // Index 2 is the input "z", which the node has but the blend tree's connection list of two
        // entries does not cover. It has to be treated as an open input and not read past the end
        // of that list.
        return p_self->blend_input(2, p_time, p_seek, 1.0f);
    };
    anim_tree->set_tree_root(graph);
    anim_tree->advance(0.1f); // no tracks: only the start seek reaches the reader
    // The reason stands here once, not twice. Without tracks no weight can rise above the
    // threshold, so the play pass skips the reader, while a seek goes through regardless.
    EXPECT_EQ(text(anim_tree->get_state().invalid_reasons), "• Nothing connected to input 'z' of node 'reader'.");
}

// -- Track caches ---------------------------------------------------------------------------------------

TEST_F(AnimationTreeTest, EachTrackPathHasOneCacheOfItsLastKind) {
    add_animation("a", value_animation("Target:value", 0, 10));
    add_animation("b", value_animation("Target:value", 5, 6)); // the same path: the same record
    Ref<Animation> calls(memnew(Animation));
    const int method = calls->add_track(Animation::TYPE_METHOD);
    calls->track_set_path(method, NodePath("Target"));
    const int offset = calls->add_track(Animation::TYPE_VALUE);
    // The animation "c" makes this path a value track and "d" later makes it a method track. There
    // is one record for a path, so the later kind replaces the earlier one.
    calls->track_set_path(offset, NodePath("Target:offset"));
    add_animation("c", calls);
    Ref<Animation> later(memnew(Animation));
    const int as_method = later->add_track(Animation::TYPE_METHOD); // "d" comes after "a" and "b"
    later->track_set_path(as_method, NodePath("Target:offset"));
    add_animation("d", later);

    anim_tree->set_tree_root(clip("a"));
    // A step of length 0 is enough to resolve the tracks, and it does not move the clip.
    anim_tree->advance(0);
    EXPECT_TRUE(anim_tree->is_cache_valid());
    // Four animations hold five tracks but only three different paths: "Target:value", "Target"
    // and "Target:offset".
    EXPECT_EQ(anim_tree->get_track_cache_count(), 3);
    EXPECT_EQ(anim_tree->get_state().track_count, 3);
    const AnimationTree::TrackCache *value = anim_tree->get_track_cache(NodePath("Target:value"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, Animation::TYPE_VALUE);
    EXPECT_EQ(value->object_id, target->get_instance_id());
    EXPECT_EQ(anim_tree->get_track_cache(NodePath("Target:offset"))->type, Animation::TYPE_METHOD);
    std::set<int> indices;
    const NodePath *key = nullptr;
    // Starting from a null key, next() goes through the map's keys one after another. The indices
    // have to be 0, 1 and 2 without gaps or repeats, because they address the entries of a weight
    // vector that is track_count long.
    while ((key = anim_tree->get_state().track_map.next(key))) {
        indices.insert(anim_tree->get_state().track_map[*key]);
    }
    EXPECT_EQ(indices, (std::set<int>{0, 1, 2}));
}

TEST_F(AnimationTreeTest, TransformTracksNeedASpatialAndFindTheirBone) {
    Skeleton *skeleton = memnew(Skeleton);
    skeleton->set_name("Skel");
    // Bones are numbered in the order they are added, so "root" is 0 and "arm" is 1.
    skeleton->add_bone("root");
    skeleton->add_bone("arm");
    holder->add_child(skeleton);
    Ref<Animation> animation(memnew(Animation));
    // The four paths stand for a known bone, an unknown bone, a bone name on a spatial that is no
    // skeleton, and a node that is no spatial. The first three get a record; the last does not.
    for (const char *path : {"Skel:arm", "Skel:leg", "Mover:arm", "Target"}) {
        const int track = animation->add_track(Animation::TYPE_TRANSFORM);
        animation->track_set_path(track, NodePath(path));
    }
    add_animation("pose", animation);
    anim_tree->set_tree_root(clip("pose"));
    ReportCounter reports;
    anim_tree->advance(0);
    // The build reports the track; the play skips it with a report (the start seek's sample of the
    // same clip is not blended).
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].error,
              "AnimationTree: 'pose', transform track does not point to spatial:  'Target'");
    EXPECT_EQ(reports.reports()[0].function, "_update_caches");
    EXPECT_EQ(reports.last().error, "Condition \"!track_cache.has(path)\" is true. Continuing.");

    // The records are handed out as the base type. The cast holds because the tracks on these
    // paths are all transform tracks, and the kind of a record follows its track.
    const auto *arm = static_cast<const AnimationTree::TrackCacheTransform *>(anim_tree->get_track_cache(NodePath("Skel:arm")));
    const auto *leg = static_cast<const AnimationTree::TrackCacheTransform *>(anim_tree->get_track_cache(NodePath("Skel:leg")));
    const auto *plain = static_cast<const AnimationTree::TrackCacheTransform *>(anim_tree->get_track_cache(NodePath("Mover:arm")));
    ASSERT_TRUE(arm && leg && plain);
    EXPECT_EQ(arm->skeleton, skeleton);
    EXPECT_EQ(arm->bone_idx, 1);
    EXPECT_EQ(leg->skeleton, skeleton);
    // A bone that is not found does not void the record: the skeleton is set and the index stays
    // at -1.
    EXPECT_EQ(leg->bone_idx, -1);
    EXPECT_EQ(plain->skeleton, nullptr);
    EXPECT_EQ(anim_tree->get_track_cache(NodePath("Target")), nullptr);
}

TEST_F(AnimationTreeTest, CachesAreRebuiltWhenThePlayerOrATargetChanges) {
    add_animation("a", value_animation("Target:value", 0, 10));
    add_animation("gone", value_animation("Mover:visible", 0, 1));
    anim_tree->set_tree_root(clip("a"));
    anim_tree->advance(0.5f);
    // The records cover the tracks of all the player's animations, not just those the graph plays,
    // so "gone" has one although no clip uses it.
    ASSERT_EQ(anim_tree->get_track_cache_count(), 2);
    EXPECT_TRUE(player->is_connected("caches_cleared", anim_tree, "_clear_caches"));

    // The player clears its caches: every record goes; the next step resolves what is left.
    player->remove_animation("gone");
    (void)player->emit_signal("caches_cleared");
    EXPECT_FALSE(anim_tree->is_cache_valid());
    EXPECT_EQ(anim_tree->get_track_cache_count(), 0);
    anim_tree->advance(0.25f);
    EXPECT_EQ(anim_tree->get_track_cache_count(), 1);
    // Clearing the caches does not touch the clip's time: it goes on from 0.5 to 0.75, which gives
    // 7.5.
    EXPECT_FLOAT_EQ(target->get_value(), 7.5f);

    // A target freed: its "tree_exited" invalidates; the next build finds no object for the old
    // id and nothing at the path.
    memdelete(target);
    EXPECT_FALSE(anim_tree->is_cache_valid());
    {
        ReportCounter reports;
        anim_tree->advance(0.1f);
        // The node lookup reports, then the build; the step skips the track without a record.
        ASSERT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.reports()[1].error, "AnimationTree: 'a', couldn't resolve track:  'Target:value'");
        EXPECT_EQ(reports.last().error, "Condition \"!track_cache.has(path)\" is true. Continuing.");
        EXPECT_EQ(anim_tree->get_track_cache_count(), 0);
    }
    target = memnew(TreeAnimTarget);
    target->set_name("Target");
    holder->add_child(target);
    // A new node with the old name does not invalidate anything by itself. The track stays without
    // a record until the player's signal below makes the tree resolve its paths again.
    anim_tree->advance(0.1f); // the caches are valid: the track has no record and is skipped
    EXPECT_EQ(anim_tree->get_track_cache_count(), 0);
    (void)player->emit_signal("caches_cleared");
    anim_tree->advance(0.1f);
    EXPECT_EQ(anim_tree->get_track_cache_count(), 1);
    // The record belongs to the new node: ids are compared, since the path is the same for the old
    // and the new one.
    EXPECT_EQ(anim_tree->get_track_cache(NodePath("Target:value"))->object_id, target->get_instance_id());

    // Leaving the scene drops the records and the connection; entering reconnects.
    holder->remove_child(anim_tree);
    EXPECT_EQ(anim_tree->get_track_cache_count(), 0);
    EXPECT_FALSE(player->is_connected("caches_cleared", anim_tree, "_clear_caches"));
    holder->add_child(anim_tree);
    EXPECT_TRUE(player->is_connected("caches_cleared", anim_tree, "_clear_caches"));
}

// -- Processing -------------------------------------------------------------------------------------------

// A root that blends two clips by fixed weights in its play passes only (its seek passes record
// nothing, so a step holds exactly the two samples).
class TwoClipTest : public AnimationTreeTest {
protected:
    Ref<DriverNode> driver;
    Ref<AnimationNodeAnimation> first;
    Ref<AnimationNodeAnimation> second;
    float weight_first = 0.3f;
    float weight_second = 0.7f;

    void use(const char *p_first, const char *p_second) {
        driver.instance();
        first = clip(p_first);
        second = clip(p_second);
        driver->add_child("first", first);
        driver->add_child("second", second);
        // The weights are read from the fixture each time the lambda runs, so a test can change
        // them between two steps without building the graph again.
        driver->on_process = [this](DriverNode *p_self, float p_time, bool p_seek) {
            if (p_seek) {
                return 0.0f;
            }
            (void)p_self->blend_node("first", first, p_time, false, weight_first);
            return p_self->blend_node("second", second, p_time, false, weight_second);
        };
        anim_tree->set_tree_root(driver);
    }
};

// A single key at 0 makes a pose that holds at any time, so the length of a step has no influence
// on the blended result.
Ref<Animation> pose_animation(const char *p_path, const Vector3 &p_loc, const Quat &p_rot, const Vector3 &p_scale) {
    Ref<Animation> animation(memnew(Animation));
    const int track = animation->add_track(Animation::TYPE_TRANSFORM);
    animation->track_set_path(track, NodePath(p_path));
    (void)animation->transform_track_insert_key(track, 0, p_loc, p_rot, p_scale);
    return animation;
}

TEST_F(TwoClipTest, TransformsBlendLocationAndScaleByWeightAndRotationByAccumulatedWeight) {
    const Vector3 l1(1, 2, 3), l2(5, -2, 7);
    const Quat r1(Vector3(0, 1, 0), 0.5f), r2(Vector3(1, 0, 0), 1.0f);
    const Vector3 s1(1, 1, 1), s2(2, 3, 4);
    add_animation("p1", pose_animation("Mover", l1, r1, s1));
    add_animation("p2", pose_animation("Mover", l2, r2, s2));
    use("p1", "p2");
    anim_tree->advance(0.1f);

    const Transform xform = mover->get_transform();
    // The first sample sets the location and the second pulls it by 0.7. For x this is 1 + (5 - 1)
    // x 0.7 = 3.8, for y 2 + (-2 - 2) x 0.7 = -0.8. The scale follows the same rule.
    const Vector3 loc = l1 + (l2 - l1) * 0.7f;
    // The rotation is turned from the new sample back towards the accumulated one by the share
    // already gathered: 0.3 / (0.3 + 0.7) = 0.3.
    const Quat rot = r2.slerp(r1, 0.3f).normalized();
    const Vector3 scale = s1 + (s2 - s1) * 0.7f;
    EXPECT_TRUE(xform.origin.is_equal_approx(loc));
    EXPECT_TRUE(xform.basis.is_equal_approx(Basis(rot, scale)));

    // One sample at weight 0.5 alone puts the node exactly at its pose: the first contribution
    // of a step restarts the accumulator.
    weight_first = 0.5f;
    weight_second = 0;
    anim_tree->advance(0.1f);
    EXPECT_TRUE(mover->get_transform().origin.is_equal_approx(l1));
    EXPECT_TRUE(mover->get_transform().basis.is_equal_approx(Basis(r1, s1)));
}

TEST_F(TwoClipTest, ValueAndBezierTracksBlendFromTheirFirstContribution) {
    Ref<Animation> one(memnew(Animation));
    const int value = one->add_track(Animation::TYPE_VALUE);
    one->track_set_path(value, NodePath("Target:value"));
    one->track_insert_key(value, 0, 10.0f);
    const int bezier = one->add_track(Animation::TYPE_BEZIER);
    one->track_set_path(bezier, NodePath("Target:offset:x"));
    (void)one->bezier_track_insert_key(bezier, 0, 2.0f);
    Ref<Animation> two(memnew(Animation));
    const int value2 = two->add_track(Animation::TYPE_VALUE);
    two->track_set_path(value2, NodePath("Target:value"));
    two->track_insert_key(value2, 0, 20.0f);
    const int bezier2 = two->add_track(Animation::TYPE_BEZIER); // no keys: 0
    two->track_set_path(bezier2, NodePath("Target:offset:x"));
    add_animation("one", one);
    add_animation("two", two);
    use("one", "two");
    // The weights add up to 0.75 and are not normalised. A weighted mean would give about 16.67
    // for the value, whereas the rule of first setting and then pulling gives 15.
    weight_first = 0.25f;
    weight_second = 0.5f;
    anim_tree->advance(0.1f);
    EXPECT_FLOAT_EQ(target->get_value(), 15.0f);         // 10 -> 10 + (20 - 10) x 0.5
    EXPECT_FLOAT_EQ(target->get_offset().x, 1.0f);       // 2 -> 2 + (0 - 2) x 0.5
    EXPECT_EQ(target->writes, (std::vector<float>{15.0f})); // written once, after blending

    // A weight under the threshold contributes nothing: the record is not touched, nothing is
    // written.
    weight_first = 0.000009f;
    weight_second = 0;
    target->writes.clear();
    anim_tree->advance(0.1f);
    EXPECT_TRUE(target->writes.empty());
}

TEST_F(AnimationTreeTest, DiscreteKeysAreSetAtOnceAndMethodKeysAreQueued) {
    Ref<Animation> animation(memnew(Animation));
    animation->set_length(1);
    const int value = animation->add_track(Animation::TYPE_VALUE);
    animation->track_set_path(value, NodePath("Target:value"));
    animation->value_track_set_update_mode(value, Animation::UPDATE_DISCRETE);
    animation->track_insert_key(value, 0.2f, 1.0f);
    animation->track_insert_key(value, 0.4f, 2.0f);
    const int method = animation->add_track(Animation::TYPE_METHOD);
    animation->track_set_path(method, NodePath("Target"));
    // A method key is a dictionary with the name under "method" and an array under "args". The
    // arguments are passed on when the call is made, here the single 5.
    Dictionary key;
    key["method"] = "hit";
    Array args;
    (void)args.push_back(5);
    key["args"] = args;
    animation->track_insert_key(method, 0.3f, key);
    add_animation("keys", animation);
    anim_tree->set_tree_root(clip("keys"));

    anim_tree->advance(0.5f); // the start seek calls nothing; the play passes all three keys
    // The two discrete keys at 0.2 and 0.4 lie inside the step from 0 to 0.5. Both are written, in
    // time order, instead of only the value that holds at the end.
    EXPECT_EQ(target->writes, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_TRUE(event_log().filtered("hit").empty()); // deferred
    flush();
    EXPECT_EQ(event_log().filtered("hit"), (Events{"hit:5"}));

    // Outside the scene tree method keys are not called.
    anim_tree->set("parameters/time", 0.0f);
    holder->remove_child(anim_tree);
    anim_tree->advance(0.5f);
    // Runs whatever might have been queued, so the unchanged log shows that the call was not made,
    // not merely that it was still waiting.
    flush();
    EXPECT_EQ(event_log().filtered("hit"), (Events{"hit:5"}));
    // Puts the tree back under Holder, so that it belongs to the scene again when the fixture
    // tears it down.
    holder->add_child(anim_tree);
}

TEST_F(AnimationTreeTest, RootMotionIsReportedInsteadOfApplied) {
    Ref<Animation> walk(memnew(Animation));
    walk->set_length(1);
    walk->set_loop(true);
    const int track = walk->add_track(Animation::TYPE_TRANSFORM);
    walk->track_set_path(track, NodePath("Mover"));
    (void)walk->transform_track_insert_key(track, 0, Vector3(), Quat(), Vector3(1, 1, 1));
    (void)walk->transform_track_insert_key(track, 1, Vector3(10, 0, 0), Quat(), Vector3(1, 1, 1));
    add_animation("walk", walk);
    anim_tree->set_tree_root(clip("walk"));
    anim_tree->set_root_motion_track(NodePath("Mover"));
    // Uses up the start seek. Without this step the next one would first seek to 0 and the time
    // set below would be lost.
    anim_tree->advance(0);
    anim_tree->set("parameters/time", 0.9f);
    anim_tree->advance(0.2f); // 0.9 -> 0.1, wrapped: 0.9 to 1.0, then 0.0 to 0.1
    // The track moves 10 units a second, so the two stretches give 1 + 1 = 2. The plain difference
    // of the two positions would be 1 - 9 = -8.
    EXPECT_TRUE(anim_tree->get_root_motion_transform().origin.is_equal_approx(Vector3(2, 0, 0)));
    EXPECT_EQ(mover->get_transform(), Transform());

    // A bone track's motion is converted by the bone's rest.
    Skeleton *skeleton = memnew(Skeleton);
    skeleton->set_name("Skel");
    skeleton->add_bone("hip");
    // A quarter turn about z together with an offset, so that a motion left unconverted differs
    // plainly from the expected one.
    const Transform rest(Basis(Vector3(0, 0, 1), Math_PI / 2), Vector3(0, 1, 0));
    skeleton->set_bone_rest(0, rest);
    holder->add_child(skeleton);
    walk->track_set_path(track, NodePath("Skel:hip"));
    (void)player->emit_signal("caches_cleared");
    anim_tree->set_root_motion_track(NodePath("Skel:hip"));
    anim_tree->set("parameters/time", 0.0f);
    anim_tree->advance(0.5f);
    Transform motion;
    motion.origin = Vector3(5, 0, 0);
    // Half a second moves the bone by (5, 0, 0) in its own space. The rest's quarter turn makes
    // this (0, 5, 0), and its offset cancels out between the transform and its inverse.
    EXPECT_TRUE(anim_tree->get_root_motion_transform().is_equal_approx(rest * motion * rest.affine_inverse()));
    EXPECT_EQ(skeleton->get_bone_pose(0), Transform());

    // Without the root-motion track posing the bone instead.
    anim_tree->set_root_motion_track(NodePath());
    // With no root motion track the bone is posed as usual: the clip goes from 0.5 to 0.75, where
    // the track stands at 7.5.
    anim_tree->advance(0.25f);
    EXPECT_TRUE(skeleton->get_bone_pose(0).origin.is_equal_approx(Vector3(7.5f, 0, 0)));
    EXPECT_EQ(anim_tree->get_root_motion_transform(), Transform());
}

// A test audio stream of a fixed length, and a player node that logs the calls tracks make.
class FixedStream : public AudioStream {
    VXCLASS(FixedStream, AudioStream);

public:
    // Tests change this between steps to move the end of the stream before or behind the place a
    // key starts from. No playback is created, so the length is what matters about this stream.
    float length = 0;
    Ref<AudioStreamPlayback> instance_playback() override { return Ref<AudioStreamPlayback>(); }
    String get_stream_name() const override { return "fixed"; }
    float get_length() const override { return length; }
};

// Takes the place of a real audio player. Audio tracks call these four methods by name, so binding
// them is enough, and the log shows the calls with their order and arguments.
class AudioProbe : public Node {
    VXCLASS(AudioProbe, Node);

protected:
    static void _bind_methods() {
        ClassDB::bind_method("stop", &AudioProbe::stop);
        ClassDB::bind_method("play", &AudioProbe::play);
        ClassDB::bind_method("set_stream", &AudioProbe::set_stream);
        ClassDB::bind_method("set_volume_db", &AudioProbe::set_volume_db);
    }

public:
    void stop() { event_log().add("stop"); }
    void play(float p_from) { event_log().add("play:" + text(String::num(p_from))); }
    void set_stream(const Ref<Resource> &p_stream) { event_log().add(p_stream.is_valid() ? "stream" : "no stream"); }
    void set_volume_db(float p_db) { event_log().add("db:" + text(String::num(p_db, 2))); }
};

TEST_F(AnimationTreeTest, AudioTracksStartAtTheSeekedPlaceOrStopPastTheirEnd) {
    if (!ClassDB::class_exists("AudioProbe")) {
        ClassDB::register_class<FixedStream>();
        ClassDB::register_class<AudioProbe>();
    }
    AudioProbe *speaker = memnew(AudioProbe);
    speaker->set_name("Speaker");
    holder->add_child(speaker);
    Ref<FixedStream> stream(memnew(FixedStream));
    Ref<Animation> sound(memnew(Animation));
    sound->set_length(4);
    const int track = sound->add_track(Animation::TYPE_AUDIO);
    sound->track_set_path(track, NodePath("Speaker"));
    (void)sound->audio_track_insert_key(track, 0, stream, 0.5f, 0);
    add_animation("sound", sound);
    // The graph seeks its clip to 1.5 s at the start of a run and plays nothing.
    Ref<DriverNode> driver(memnew(DriverNode));
    Ref<AnimationNodeAnimation> sound_clip = clip("sound");
    driver->add_child("clip", sound_clip);
    // The clip is asked to seek to 1.5 whatever time the tree passes, and play passes leave it
    // alone. Each run of the tree therefore handles the key at 0 once, by the seek.
    driver->on_process = [&](DriverNode *p_self, float, bool p_seek) {
        return p_seek ? p_self->blend_node("clip", sound_clip, 1.5f, true, 1.0f) : 0.0f;
    };
    anim_tree->set_tree_root(driver);
    anim_tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_MANUAL);
    anim_tree->set_active(true);

    // 1.5 s past a key with start offset 0.5: played from 2.0 on a 3 s stream, at 0 dB.
    stream->length = 3;
    anim_tree->advance(0.1f);
    EXPECT_EQ(event_log().events, (Events{"stream", "play:2", "db:0"}));
    // The pointer is used again after later steps. That holds as long as the caches are not
    // cleared, which switching the tree off and on does not do.
    const auto *cache = static_cast<const AnimationTree::TrackCacheAudio *>(anim_tree->get_track_cache(NodePath("Speaker")));
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->playing);
    EXPECT_EQ(cache->len, 0.0f);

    event_log().clear();
    anim_tree->set_active(false); // stops what the tree started
    EXPECT_EQ(event_log().events, (Events{"stop"}));

    // Past the end of a 1.8 s stream it is stopped instead, and its volume left alone.
    event_log().clear();
    // The sought place is still 1.5 + 0.5 = 2.0, which now lies behind the end at 1.8.
    stream->length = 1.8f;
    anim_tree->set_active(true); // the next step seeks again
    anim_tree->advance(0.1f);
    EXPECT_EQ(event_log().events, (Events{"stop"}));
    EXPECT_FALSE(cache->playing);

    // A key without a stream stops the player, without a report, and sets the volume.
    sound->audio_track_set_key_stream(track, 0, Ref<Resource>());
    event_log().clear();
    // The previous run left the player stopped, so switching the tree off logs nothing. The "stop"
    // expected below comes from the step itself.
    anim_tree->set_active(false);
    anim_tree->set_active(true);
    ReportCounter reports;
    anim_tree->advance(0.1f);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(event_log().events, (Events{"stop", "db:0"}));
}

// The start seek and the play of a first step sample the same clip: its keys at 0 act once.
TEST_F(AnimationTreeTest, TheFirstStepRunsKeysAtZeroOnce) {
    // Registered here as well, because a test may run alone or in another order and cannot rely on
    // the audio test before it.
    if (!ClassDB::class_exists("AudioProbe")) {
        ClassDB::register_class<FixedStream>();
        ClassDB::register_class<AudioProbe>();
    }
    AudioProbe *speaker = memnew(AudioProbe);
    speaker->set_name("Speaker");
    holder->add_child(speaker);
    Ref<FixedStream> stream(memnew(FixedStream));
    stream->length = 3;
    Ref<Animation> animation(memnew(Animation));
    animation->set_length(1);
    const int value = animation->add_track(Animation::TYPE_VALUE);
    animation->track_set_path(value, NodePath("Target:value"));
    animation->value_track_set_update_mode(value, Animation::UPDATE_DISCRETE);
    animation->track_insert_key(value, 0, 4.0f);
    const int sound = animation->add_track(Animation::TYPE_AUDIO);
    animation->track_set_path(sound, NodePath("Speaker"));
    (void)animation->audio_track_insert_key(sound, 0, stream, 0.5f, 0);
    add_animation("keys", animation);
    anim_tree->set_tree_root(clip("keys"));

    anim_tree->advance(0.1f);
    EXPECT_EQ(target->writes, (std::vector<float>{4.0f}));
    // The key is passed by the play and not sought, so the sound starts at the key's own offset of
    // 0.5, without the 0.1 of the step added.
    EXPECT_EQ(event_log().events, (Events{"stream", "play:0.5", "db:0"}));
    // The seek and the play both sample this clip, but only one sample is left after the step.
    // With two, the discrete value would be written twice and the sound started twice.
    EXPECT_EQ(anim_tree->get_state().animation_states.size(), 1);
}

TEST_F(AnimationTreeTest, AnimationTracksPlayANestedPlayerAndStopOnlyWhatTheyStarted) {
    AnimationPlayer *sub = memnew(AnimationPlayer);
    sub->set_name("Sub");
    holder->add_child(sub);
    // Five seconds long, so the nested animation cannot reach its end during the test and a
    // stopped player must have been stopped by the track.
    ASSERT_EQ(sub->add_animation("x", value_animation("Mover:visible", 1, 1, 5)), OK);
    Ref<Animation> driving(memnew(Animation));
    driving->set_length(1);
    const int track = driving->add_track(Animation::TYPE_ANIMATION);
    driving->track_set_path(track, NodePath("Sub"));
    (void)driving->animation_track_insert_key(track, 0.1f, "x");
    (void)driving->animation_track_insert_key(track, 0.3f, "[stop]");
    add_animation("driving", driving);
    anim_tree->set_tree_root(clip("driving"));

    anim_tree->advance(0.2f); // passes the key at 0.1
    EXPECT_TRUE(sub->is_playing());
    EXPECT_EQ(sub->get_assigned_animation(), "x");
    const auto *cache = static_cast<const AnimationTree::TrackCacheAnimation *>(anim_tree->get_track_cache(NodePath("Sub")));
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->playing);
    // The clip goes from 0.2 to 0.4 and so passes the key at 0.3.
    anim_tree->advance(0.2f); // passes "[stop]": the tree started it, so it stops it
    EXPECT_FALSE(sub->is_playing());
    EXPECT_FALSE(cache->playing);

    // A "[stop]" key for a player the tree did not start leaves it playing.
    sub->play("x");
    // Starting from 0.2, the step passes the "[stop]" key at 0.3 but not the start key at 0.1. The
    // nested player is running because the test started it, and the tree's record does not count
    // it as playing.
    anim_tree->set("parameters/time", 0.2f);
    anim_tree->advance(0.2f);
    EXPECT_TRUE(sub->is_playing());
}

// -- Stale targets and calls out --------------------------------------------------------------------------

TEST_F(AnimationTreeTest, AFreedResourceTargetIsSkipped) {
    Ref<Animation> held(memnew(Animation));
    target->set_clip(held);
    // The path goes through the node's "clip" property to the resource it holds, so the record is
    // bound to the resource and "length" is set on it. At 0.5 this gives 2 + (4 - 2) x 0.5 = 3.
    add_animation("len", value_animation("Target:clip:length", 2, 4));
    anim_tree->set_tree_root(clip("len"));
    anim_tree->advance(0.5f);
    const AnimationTree::TrackCache *cache = anim_tree->get_track_cache(NodePath("Target:clip:length"));
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->object_id, held->get_instance_id());
    EXPECT_FLOAT_EQ(held->get_length(), 3.0f);
    // Both references have to go, the target's and the test's own, before the resource is freed.
    target->set_clip(Ref<Resource>());
    held.unref(); // freed: the tree hears nothing of it
    // There is nothing left to compare: the record still holds the id of an object that is gone,
    // and the step has to notice this and return without writing.
    anim_tree->advance(0.25f);
}

TEST_F(AnimationTreeTest, ASetterThatClearsTheCachesEndsTheStep) {
    Ref<Animation> animation(memnew(Animation));
    const int value = animation->add_track(Animation::TYPE_VALUE);
    animation->track_set_path(value, NodePath("Target:value"));
    animation->value_track_set_update_mode(value, Animation::UPDATE_DISCRETE);
    animation->track_insert_key(value, 0.1f, 1.0f);
    animation->track_insert_key(value, 0.2f, 2.0f);
    add_animation("keys", animation);
    anim_tree->set_tree_root(clip("keys"));
    // The signal arrives in the middle of applying the keys and drops the records, including the
    // one being written. The step must not go on with it, so the key at 0.2 is left out.
    TreeAnimTarget::on_set = [this](TreeAnimTarget *, float) { (void)player->emit_signal("caches_cleared"); };
    anim_tree->advance(0.5f);
    EXPECT_EQ(target->writes, (std::vector<float>{1.0f})); // the records went with the first key
    // Still 0 after the step: the records are not built again until the next one, which then
    // passes both keys.
    EXPECT_EQ(anim_tree->get_track_cache_count(), 0);
    TreeAnimTarget::on_set = nullptr;
    anim_tree->set("parameters/time", 0.0f);
    anim_tree->advance(0.5f);
    EXPECT_EQ(target->writes, (std::vector<float>{1.0f, 1.0f, 2.0f}));
}

TEST_F(AnimationTreeTest, ASetterThatFreesTheTreeEndsTheStep) {
    add_animation("a", value_animation("Target:value", 0, 10));
    // A second animation on another path leaves the step with more to apply after the write that
    // frees the tree.
    add_animation("b", value_animation("Mover:visible", 1, 1));
    anim_tree->set_tree_root(blend_of("a", "b"));
    anim_tree->set("parameters/mix/blend_amount", 0.5);
    TreeAnimTarget::on_set = [this](TreeAnimTarget *, float) {
        memdelete(anim_tree);
        anim_tree = nullptr;
    };
    // The hook sets the fixture's pointer to null while the step runs, so the call is made through
    // a copy.
    AnimationTree *stepped = anim_tree;
    stepped->advance(0.5f); // the first write frees it; nothing of it is touched afterwards
    EXPECT_EQ(anim_tree, nullptr);
    EXPECT_EQ(target->writes.size(), 1u);
}

TEST_F(AnimationTreeTest, AStepInsideAStepIsRefused) {
    add_animation("a", value_animation("Target:value", 0, 10));
    anim_tree->set_tree_root(clip("a"));
    int refused = 0;
    TreeAnimTarget::on_set = [&](TreeAnimTarget *, float) {
        ReportCounter reports;
        // The tree is already inside a step, so this call gives one report and changes nothing.
        // The counter lives only for this call and counts no reports from the outer step.
        anim_tree->advance(0.1f);
        refused += reports.count();
    };
    anim_tree->advance(0.5f);
    EXPECT_EQ(refused, 1);
    // The clip moved by the outer 0.5 alone. The total of 1 above also shows that the setter ran
    // once, as a second write would have added another refusal.
    EXPECT_FLOAT_EQ(target->get_value(), 5.0f);
}

} // namespace
