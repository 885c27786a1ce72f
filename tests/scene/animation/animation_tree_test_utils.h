#ifndef VEXEL_TESTS_ANIMATION_TREE_TEST_UTILS_H
#define VEXEL_TESTS_ANIMATION_TREE_TEST_UTILS_H

// A scene with a manually processed AnimationTree, for tests of animation-tree nodes; for the blend
// spaces, a tree root that holds the space under test as its child "space", and blend points that
// record how they were processed.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/object/class_db.h"
#include "scene/2d/node_2d.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_tree.h"
#include "tests/scene/animation/graph_test_utils.h"
#include "tests/scene/scene_test_utils.h"

// The graph test holder scene under p_parent with a manually processed AnimationTree "Tree" on its
// player, which it returns.
inline AnimationTree *add_manual_animation_tree(Node *p_parent) {
    Node *holder = add_graph_test_holder(p_parent);
    AnimationTree *tree = memnew(AnimationTree);
    tree->set_name("Tree");
    holder->add_child(tree);
    tree->set_animation_player(NodePath("../Player"));
    tree->set_process_mode(AnimationTree::ANIMATION_PROCESS_MANUAL);
    return tree;
}

// A blend point that plays like a clip of `length` seconds with its own clock, and keeps the weight
// (of the one track), time and seek of its last process (weight -1: not processed since reset()).
class PointProbe : public AnimationRootNode {
    VXCLASS(PointProbe, AnimationRootNode);

public:
    float length = 10;
    float position = 0;
    int calls = 0;
    float weight = -1;
    float time = -1;
    bool seek = false;

    void reset() {
        weight = -1;
        time = -1;
        seek = false;
    }
    float process(float p_time, bool p_seek) override {
        calls++;
        weight = get_blends().size() ? get_blends()[0] : -1;
        time = p_time;
        seek = p_seek;
        position = p_seek ? p_time : position + p_time;
        return length - position;
    }
};

// The tree's root: has its one child "space" processed at full weight and keeps the result.
class SpaceHolder : public AnimationRootNode {
    VXCLASS(SpaceHolder, AnimationRootNode);

public:
    Ref<AnimationNode> space;
    float result = -1;

    void get_child_nodes(List<ChildNode> *r_children) override {
        ChildNode child;
        child.name = "space";
        child.node = space;
        r_children->push_back(child);
    }
    float process(float p_time, bool p_seek) override {
        result = blend_node("space", space, p_time, p_seek, 1.0f, FILTER_IGNORE, false);
        return result;
    }
};

class BlendSpaceTest : public SceneTreeTest {
protected:
    AnimationTree *anim_tree = nullptr;
    Ref<SpaceHolder> holder;
    std::vector<Ref<PointProbe>> probes;

    void SetUp() override {
        SceneTreeTest::SetUp();
        if (!ClassDB::class_exists("PointProbe")) {
            ClassDB::register_class<PointProbe>();
            ClassDB::register_class<SpaceHolder>();
        }
        anim_tree = add_manual_animation_tree(root());
    }

    // p_count probes of lengths 10, 20, 30, ... (not yet added to any space).
    void make_probes(int p_count) {
        probes.clear();
        for (int i = 0; i < p_count; i++) {
            Ref<PointProbe> probe(memnew(PointProbe));
            probe->length = 10.0f * (i + 1);
            probes.push_back(probe);
        }
    }
    // Puts p_space under the tree and runs the first step (a seek to 0, then a play of 0).
    void attach(const Ref<AnimationNode> &p_space) {
        holder.instance();
        holder->space = p_space;
        anim_tree->set_tree_root(holder);
        step(0);
    }
    void step(float p_delta) {
        for (Ref<PointProbe> &probe : probes) {
            probe->reset();
        }
        anim_tree->advance(p_delta);
    }
    void set(const char *p_parameter, const Variant &p_value) {
        bool valid = false;
        anim_tree->set(String("parameters/space/") + p_parameter, p_value, &valid);
        ASSERT_TRUE(valid) << p_parameter;
    }
    Variant get(const char *p_parameter) const { return anim_tree->get(String("parameters/space/") + p_parameter); }
    std::vector<float> weights() const {
        std::vector<float> w;
        for (const Ref<PointProbe> &probe : probes) {
            w.push_back(probe->weight);
        }
        return w;
    }
};

inline void expect_weights(const std::vector<float> &p_got, const std::vector<float> &p_want,
                           const std::string &p_what) {
    ASSERT_EQ(p_got.size(), p_want.size()) << p_what;
    for (size_t i = 0; i < p_got.size(); i++) {
        EXPECT_FLOAT_EQ(p_got[i], p_want[i]) << p_what << " at " << i;
    }
}

#endif // VEXEL_TESTS_ANIMATION_TREE_TEST_UTILS_H
