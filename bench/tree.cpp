// A Tree of 5,000 and of 50,000 items, to show that no operation grows faster than the item
// count: the items per second of each case should hold from the small tree to the large one.
// Two shapes: "flat", every item a child of the root (appending walks no sibling list), and
// "groups", the root with groups of 50 leaves. Timed: building, freeing the hierarchy with
// clear, collapsing and expanding every group, selecting one cell in single mode (one walk over
// the whole tree) and selecting every row in multi mode. There is no outside peer to compare
// with, so no ratio is printed.

#include <benchmark/benchmark.h>

#include "bench/common/server_scene_bench_env.h"
#include "scene/gui/tree.h"

namespace {

ServerSceneBenchEnv &env() {
    static ServerSceneBenchEnv instance(false);
    return instance;
}

constexpr int GROUP_SIZE = 50;

// Builds p_count items under a fresh root: all under the root, or in groups of GROUP_SIZE.
void fill(Tree *p_tree, int p_count, bool p_groups) {
    TreeItem *root = p_tree->create_item();
    TreeItem *group = root;
    for (int i = 1; i < p_count; i++) {
        if (p_groups && (i - 1) % (GROUP_SIZE + 1) == 0) {
            group = p_tree->create_item(root);
            continue;
        }
        p_tree->create_item(group)->set_text(0, "item");
    }
}

// In a running scene, as a project has it.
Tree *make_tree() {
    SceneTree *scene = env().tree; // the scene classes first
    Tree *tree = memnew(Tree);
    scene->get_root()->add_child(tree);
    return tree;
}

void build(benchmark::State &state, bool p_groups) {
    Tree *tree = make_tree();
    const int count = int(state.range(0));
    for (auto _ : state) {
        fill(tree, count, p_groups);
        state.PauseTiming();
        tree->clear();
        state.ResumeTiming();
    }
    memdelete(tree);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void clear(benchmark::State &state, bool p_groups) {
    Tree *tree = make_tree();
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        fill(tree, count, p_groups);
        state.ResumeTiming();
        tree->clear();
    }
    memdelete(tree);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void collapse_all(benchmark::State &state) {
    Tree *tree = make_tree();
    const int count = int(state.range(0));
    fill(tree, count, true);
    bool collapsed = false;
    for (auto _ : state) {
        collapsed = !collapsed;
        for (TreeItem *group = tree->get_root()->get_children(); group; group = group->get_next()) {
            group->set_collapsed(collapsed);
        }
    }
    memdelete(tree);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void select_one(benchmark::State &state) {
    Tree *tree = make_tree();
    const int count = int(state.range(0));
    fill(tree, count, true);
    tree->set_select_mode(Tree::SELECT_SINGLE);
    TreeItem *first = tree->get_root()->get_children()->get_children();
    TreeItem *second = first->get_next();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        (flip ? first : second)->select(0); // a walk over the whole tree each time
    }
    memdelete(tree);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void select_all_multi(benchmark::State &state) {
    Tree *tree = make_tree();
    const int count = int(state.range(0));
    fill(tree, count, true);
    tree->set_select_mode(Tree::SELECT_MULTI);
    for (auto _ : state) {
        for (TreeItem *item = tree->get_root(); item; item = item->get_next_visible()) {
            item->select(0);
        }
        state.PauseTiming();
        for (TreeItem *item = tree->get_root(); item; item = item->get_next_visible()) {
            item->deselect(0);
        }
        state.ResumeTiming();
    }
    memdelete(tree);
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

} // namespace

BENCHMARK_CAPTURE(build, flat, false)->Name("tree/build_flat")->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(build, groups, true)->Name("tree/build_groups")->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clear, flat, false)->Name("tree/clear_flat")->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(clear, groups, true)->Name("tree/clear_groups")->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(collapse_all)->Name("tree/collapse_all")->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(select_one)->Name("tree/select_one")->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(select_all_multi)->Name("tree/select_all_multi")->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
