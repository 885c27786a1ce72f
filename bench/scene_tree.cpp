// The scene tree's per-frame work on 10,000 nodes beside the same work on a plain std::vector of
// objects with virtual calls. "per_node" is the cost of one node in one pass (the frame cost per
// node for the frame cases): what a game server pays for every node it keeps.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/scene_bench_env.h"

namespace {

constexpr int NODES = 10000;
constexpr int PATH_DEPTH = 64;

// A node with an empty bound method for the group call.
class BenchNode : public Node {
    VXCLASS(BenchNode, Node);

protected:
    static void _bind_methods() { ClassDB::bind_method("tick", &BenchNode::tick); }

public:
    void tick() {}
};

// The engine as a running project has it: core, settings, message queue, scene classes, a tree.
class SceneFixture {
    SceneBenchEnv env{[] { ClassDB::register_class<BenchNode>(); }};

public:
    SceneTree *tree = env.tree;

    // NODES children of one node in the tree, each processing and in group "g".
    Node *build_flat(bool p_process) {
        Node *top = memnew(Node);
        tree->get_root()->add_child(top);
        for (int i = 0; i < NODES; i++) {
            BenchNode *n = memnew(BenchNode);
            top->add_child(n);
            if (p_process) {
                n->set_process(true);
                n->set_physics_process(true);
                n->add_to_group("g");
            }
        }
        return top;
    }
};

void per_node(benchmark::State &state) {
    state.counters["per_node"] =
        benchmark::Counter(NODES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The plain counterpart: objects with a virtual per-frame call, owned by a vector.
struct PlainObject {
    std::string name;
    std::vector<std::unique_ptr<PlainObject>> children;
    virtual ~PlainObject() {}
    virtual void process(float p_delta) { benchmark::DoNotOptimize(p_delta); }
    virtual void tick() { benchmark::DoNotOptimize(this); }
};

// The twins call through member pointers read from volatiles: a real indirect call per object,
// which the compiler can neither devirtualise speculatively nor fold away. Checked in the
// disassembly (objdump -d -C on vexel_bench_scene_tree, GCC 12 -O2): the loops of BM_StdFrame and
// BM_StdGroupCall hold one `call *%reg` per object.
void (PlainObject::*volatile process_method)(float) = &PlainObject::process;
void (PlainObject::*volatile tick_method)() = &PlainObject::tick;

std::vector<std::unique_ptr<PlainObject>> build_plain() {
    std::vector<std::unique_ptr<PlainObject>> objects;
    for (int i = 0; i < NODES; i++) {
        objects.push_back(std::make_unique<PlainObject>());
        objects.back()->name = "Node" + std::to_string(i);
    }
    return objects;
}

// -- Building (add_child) ---------------------------------------------------------------------------

void BM_SceneBuild(benchmark::State &state) {
    SceneFixture fixture;
    for (auto _ : state) {
        Node *top = fixture.build_flat(false);
        state.PauseTiming();
        memdelete(top);
        state.ResumeTiming();
    }
    per_node(state);
}

void BM_StdBuild(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<std::unique_ptr<PlainObject>> objects = build_plain();
        state.PauseTiming();
        objects.clear();
        state.ResumeTiming();
    }
    per_node(state);
}

// -- One idle and one physics frame, every node processing -----------------------------------------

void BM_SceneIdleFrame(benchmark::State &state) {
    SceneFixture fixture;
    fixture.build_flat(true);
    for (auto _ : state) {
        fixture.tree->idle(1.0f / 60);
    }
    per_node(state);
}

void BM_ScenePhysicsFrame(benchmark::State &state) {
    SceneFixture fixture;
    fixture.build_flat(true);
    for (auto _ : state) {
        fixture.tree->iteration(1.0f / 60);
    }
    per_node(state);
}

void BM_StdFrame(benchmark::State &state) {
    std::vector<std::unique_ptr<PlainObject>> objects = build_plain();
    const auto process = process_method;
    for (auto _ : state) {
        for (std::unique_ptr<PlainObject> &object : objects) {
            (object.get()->*process)(1.0f / 60);
        }
    }
    per_node(state);
}

// -- A group call over every node ------------------------------------------------------------------

void BM_SceneGroupCall(benchmark::State &state) {
    SceneFixture fixture;
    fixture.build_flat(true);
    const StringName group = "g";
    const StringName method = "tick";
    for (auto _ : state) {
        fixture.tree->call_group_flags(SceneTree::GROUP_CALL_REALTIME, group, method);
    }
    per_node(state);
}

void BM_StdGroupCall(benchmark::State &state) {
    std::vector<std::unique_ptr<PlainObject>> objects = build_plain();
    const auto tick = tick_method;
    for (auto _ : state) {
        for (std::unique_ptr<PlainObject> &object : objects) {
            (object.get()->*tick)();
        }
    }
    per_node(state);
}

// -- get_node by a deep path -----------------------------------------------------------------------

void BM_SceneGetNodeDeep(benchmark::State &state) {
    SceneFixture fixture;
    Node *top = memnew(Node);
    top->set_name("Top");
    fixture.tree->get_root()->add_child(top);
    Node *current = top;
    String path;
    for (int i = 0; i < PATH_DEPTH; i++) {
        // Siblings beside each step, so that the lookup compares names.
        for (int j = 0; j < 4; j++) {
            Node *sibling = memnew(Node);
            sibling->set_name("Sibling" + itos(j));
            current->add_child(sibling);
        }
        Node *next = memnew(Node);
        next->set_name("Level" + itos(i));
        current->add_child(next);
        path += (i ? "/" : "") + String("Level") + itos(i);
        current = next;
    }
    const NodePath node_path = path;
    for (auto _ : state) {
        benchmark::DoNotOptimize(top->get_node(node_path));
    }
}

void BM_StdGetNodeDeep(benchmark::State &state) {
    PlainObject top;
    PlainObject *current = &top;
    std::vector<std::string> path;
    for (int i = 0; i < PATH_DEPTH; i++) {
        for (int j = 0; j < 4; j++) {
            current->children.push_back(std::make_unique<PlainObject>());
            current->children.back()->name = "Sibling" + std::to_string(j);
        }
        current->children.push_back(std::make_unique<PlainObject>());
        current->children.back()->name = "Level" + std::to_string(i);
        path.push_back(current->children.back()->name);
        current = current->children.back().get();
    }
    for (auto _ : state) {
        PlainObject *at = &top;
        for (const std::string &name : path) {
            PlainObject *found = nullptr;
            for (std::unique_ptr<PlainObject> &child : at->children) {
                if (child->name == name) {
                    found = child.get();
                    break;
                }
            }
            at = found;
        }
        benchmark::DoNotOptimize(at);
    }
}

// -- Freeing the tree ------------------------------------------------------------------------------

void BM_SceneFree(benchmark::State &state) {
    SceneFixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        Node *top = fixture.build_flat(true);
        state.ResumeTiming();
        memdelete(top);
    }
    per_node(state);
}

void BM_StdFree(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<PlainObject>> objects = build_plain();
        state.ResumeTiming();
        objects.clear();
    }
    per_node(state);
}

} // namespace

BENCHMARK(BM_SceneBuild)->Name("vexel/build_10k_nodes")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdBuild)->Name("std/build_10k_nodes")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneIdleFrame)->Name("vexel/idle_frame_10k_nodes")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdFrame)->Name("std/idle_frame_10k_nodes")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScenePhysicsFrame)->Name("vexel/physics_frame_10k_nodes")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdFrame)->Name("std/physics_frame_10k_nodes")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneGroupCall)->Name("vexel/group_call_10k_nodes")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdGroupCall)->Name("std/group_call_10k_nodes")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneGetNodeDeep)->Name("vexel/get_node_depth_64")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_StdGetNodeDeep)->Name("std/get_node_depth_64")->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SceneFree)->Name("vexel/free_10k_nodes")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdFree)->Name("std/free_10k_nodes")->Unit(benchmark::kMillisecond);
