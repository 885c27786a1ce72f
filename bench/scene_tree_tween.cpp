// 10,000 tweens of one float property each, bound to their own nodes, run by the scene tree for one
// second of 60 idle frames. "per_tween_step" is the cost of one tween in one frame: what a game pays
// for every property it animates this way. Making the tweens is outside the timed part.

#include <benchmark/benchmark.h>

#include <vector>

#include "scene/animation/scene_tree_tween.h"
#include "bench/common/scene_bench_env.h"

namespace {

constexpr int TWEENS = 10000;
constexpr int STEPS = 60;

// A node with one animated value.
class TweenedNode : public Node {
    VXCLASS(TweenedNode, Node);

    float value = 0.0f;

protected:
    static void _bind_methods() {
        ClassDB::bind_method("set_value", &TweenedNode::set_value);
        ClassDB::bind_method("get_value", &TweenedNode::get_value);
        ClassDB::add_property("TweenedNode", PropertyInfo(Variant::REAL, "value"), "set_value", "get_value");
    }

public:
    void set_value(float p_value) { value = p_value; }
    float get_value() const { return value; }
};

// The engine as a running project has it: core, settings, message queue, scene classes, a tree
// with TWEENS nodes.
class TweenFixture {
    SceneBenchEnv env{[] { ClassDB::register_class<TweenedNode>(); }};

public:
    SceneTree *tree = env.tree;
    std::vector<TweenedNode *> nodes;

    TweenFixture() {
        for (int i = 0; i < TWEENS; i++) {
            TweenedNode *node = memnew(TweenedNode);
            tree->get_root()->add_child(node);
            nodes.push_back(node);
        }
    }
};

void BM_TweensForOneSecond(benchmark::State &state) {
    static TweenFixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        for (TweenedNode *node : fixture.nodes) {
            node->set_value(0.0f);
            (void)node->create_tween()->tween_property(node, NodePath("value"), 1.0f, 1.0f);
        }
        state.ResumeTiming();
        for (int step = 0; step < STEPS; step++) {
            fixture.tree->idle(1.0f / STEPS);
        }
    }
    // Every tween ran its whole second: the value ends at its target.
    for (TweenedNode *node : fixture.nodes) {
        if (node->get_value() < 0.999f) {
            state.SkipWithError("a tween did not reach its target");
            return;
        }
    }
    state.counters["per_tween_step"] = benchmark::Counter(
        TWEENS * STEPS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_TweensForOneSecond)->Name("vexel/tweens_10000_x60_steps")->Unit(benchmark::kMillisecond)->Iterations(5);
