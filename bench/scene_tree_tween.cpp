// 10,000 tweens of one float property each, run by the scene tree for one second of 60 idle frames,
// in the two forms a game can use: a Tween node beside each animated node (the engine row) and a
// scene-tree tween bound to each node. "per_tween_step" is the cost of one tween in one frame: what
// a game pays for every property it animates this way. Making the tweens is outside the timed part.

#include <benchmark/benchmark.h>

#include <vector>

#include "scene/animation/scene_tree_tween.h"
#include "scene/animation/tween.h"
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
// with TWEENS nodes, each with a Tween node of its own.
class TweenFixture {
    SceneBenchEnv env{[] { ClassDB::register_class<TweenedNode>(); }};

public:
    SceneTree *tree = env.tree;
    std::vector<TweenedNode *> nodes;
    std::vector<Tween *> tween_nodes;

    TweenFixture() {
        for (int i = 0; i < TWEENS; i++) {
            TweenedNode *node = memnew(TweenedNode);
            tree->get_root()->add_child(node);
            nodes.push_back(node);
            Tween *tween = memnew(Tween);
            node->add_child(tween);
            tween_nodes.push_back(tween);
        }
    }
};

TweenFixture &fixture() {
    static TweenFixture fixture;
    return fixture;
}

// Every tween ran its whole second: the value ends at its target.
bool all_reached(const TweenFixture &p_fixture) {
    for (const TweenedNode *node : p_fixture.nodes) {
        if (node->get_value() < 0.999f) {
            return false;
        }
    }
    return true;
}

// The timed part, the same for both forms: one second of idle frames.
void run_one_second(TweenFixture &p_fixture) {
    for (int step = 0; step < STEPS; step++) {
        p_fixture.tree->idle(1.0f / STEPS);
    }
}

void report(benchmark::State &state, const TweenFixture &p_fixture) {
    if (!all_reached(p_fixture)) {
        state.SkipWithError("a tween did not reach its target");
        return;
    }
    state.counters["per_tween_step"] = benchmark::Counter(
        TWEENS * STEPS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TweenNodesForOneSecond(benchmark::State &state) {
    TweenFixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < TWEENS; i++) {
            f.nodes[i]->set_value(0.0f);
            (void)f.tween_nodes[i]->remove_all();
            (void)f.tween_nodes[i]->interpolate_property(f.nodes[i], NodePath("value"), 0.0f, 1.0f, 1.0f);
            (void)f.tween_nodes[i]->start();
        }
        state.ResumeTiming();
        run_one_second(f);
    }
    report(state, f);
}

void BM_TweensForOneSecond(benchmark::State &state) {
    TweenFixture &f = fixture();
    for (Tween *tween : f.tween_nodes) {
        (void)tween->remove_all(); // the other form's records stop with it
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (TweenedNode *node : f.nodes) {
            node->set_value(0.0f);
            (void)node->create_tween()->tween_property(node, NodePath("value"), 1.0f, 1.0f);
        }
        state.ResumeTiming();
        run_one_second(f);
    }
    report(state, f);
}

} // namespace

BENCHMARK(BM_TweenNodesForOneSecond)->Name("vexel/tweens_10000_x60_steps")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TweensForOneSecond)
        ->Name("scene_tree_tween/tweens_10000_x60_steps")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
