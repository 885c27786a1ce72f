// GUI layout and theme lookups.
//
// "vexel/lobby_layout": a lobby screen of about 500 controls in nested containers (a VBox of 10
// rows, each an HBox of 4 VBox columns of 12 controls, the columns and half the controls
// expanding) laid out again after the window changes between 1024 × 600 and 1280 × 720: the
// resize, the queued sorts of every container and the children's minimum sizes. Reported per
// control; nothing else in the engine does the same work, so it has no pair.
//
// "vexel/theme_lookup" beside "std/theme_lookup": 10,000 theme constant and colour lookups on a
// control three levels deep, its items found at three levels (its own overrides, a theme on its
// grandparent, the default theme for the rest), beside the same names looked up in one flat hash
// map of name to value: the floor of any lookup of an item by name.

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "bench/common/server_scene_bench_env.h"
#include "scene/gui/box_container.h"
#include "scene/resources/theme.h"

namespace {

struct NameHash {
    size_t operator()(const StringName &p_name) const { return p_name.hash(); }
};

ServerSceneBenchEnv &env() {
    static ServerSceneBenchEnv instance(false);
    return instance;
}

struct Lobby {
    VBoxContainer *root = nullptr;
    int controls = 0;

    Lobby() {
        SceneTree *tree = env().tree; // the scene classes first
        root = memnew(VBoxContainer);
        controls = 1;
        for (int row = 0; row < 10; row++) {
            HBoxContainer *line = memnew(HBoxContainer);
            line->set_v_size_flags(Control::SIZE_EXPAND_FILL);
            root->add_child(line);
            controls++;
            for (int column = 0; column < 4; column++) {
                VBoxContainer *cell = memnew(VBoxContainer);
                cell->set_h_size_flags(Control::SIZE_EXPAND_FILL);
                line->add_child(cell);
                controls++;
                for (int item = 0; item < 12; item++) {
                    Control *leaf = memnew(Control);
                    leaf->set_custom_minimum_size(Size2(20 + item, 4 + item % 3));
                    if (item % 2) {
                        leaf->set_h_size_flags(Control::SIZE_EXPAND_FILL);
                    }
                    cell->add_child(leaf);
                    controls++;
                }
            }
        }
        tree->get_root()->add_child(root);
        MessageQueue::get_singleton()->flush();
    }
    ~Lobby() { memdelete(root); }
};

void lobby_layout(benchmark::State &state) {
    Lobby lobby;
    const Size2 sizes[2] = {Size2(1024, 600), Size2(1280, 720)};
    int which = 0;
    for (auto _ : state) {
        lobby.root->set_size(sizes[which]);
        which ^= 1;
        MessageQueue::get_singleton()->flush();
        benchmark::DoNotOptimize(lobby.root->get_child(9));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * lobby.controls);
    state.SetLabel("per control, no pair");
}

// The looked-up names: a third in the control's own overrides, a third in the grandparent's
// theme, a third only in the default theme (the box containers' items).
struct Lookups {
    Control *top = nullptr;
    Control *leaf = nullptr;
    std::vector<StringName> constants;
    std::vector<StringName> colors;
    std::unordered_map<StringName, int, NameHash> flat_constants;
    std::unordered_map<StringName, Color, NameHash> flat_colors;

    Lookups() {
        SceneTree *tree = env().tree; // the scene classes first
        top = memnew(Control);
        Control *middle = memnew(Control);
        leaf = memnew(Control);
        top->add_child(middle);
        middle->add_child(leaf);
        tree->get_root()->add_child(top);
        Ref<Theme> theme;
        theme.instance();
        for (int i = 0; i < 8; i++) {
            const StringName own = String("own_") + itos(i);
            const StringName themed = String("themed_") + itos(i);
            leaf->add_constant_override(own, i);
            leaf->add_color_override(own, Color(i, 0, 0));
            theme->set_constant(themed, "Control", 100 + i);
            theme->set_color(themed, "Control", Color(0, i, 0));
            constants.push_back(own);
            constants.push_back(themed);
            colors.push_back(own);
            colors.push_back(themed);
        }
        top->set_theme(theme);
        // Items of the default theme, asked for under their own types as their containers do.
        constants.push_back("separation");
        colors.push_back("font_color");
        for (const StringName &name : constants) {
            flat_constants[name] = leaf->get_constant(name, name == StringName("separation") ? "BoxContainer" : "");
        }
        for (const StringName &name : colors) {
            flat_colors[name] = leaf->get_color(name, name == StringName("font_color") ? "Label" : "");
        }
    }
    ~Lookups() { memdelete(top); }
};

constexpr int LOOKUPS = 10000;

void theme_lookup(benchmark::State &state) {
    Lookups lookups;
    const StringName box = "BoxContainer";
    const StringName label = "Label";
    const StringName separation = "separation";
    const StringName font_color = "font_color";
    for (auto _ : state) {
        int sum = 0;
        float red = 0;
        for (int i = 0; i < LOOKUPS / 2; i++) {
            const StringName &constant = lookups.constants[i % lookups.constants.size()];
            const StringName &color = lookups.colors[i % lookups.colors.size()];
            sum += lookups.leaf->get_constant(constant, constant == separation ? box : StringName());
            red += lookups.leaf->get_color(color, color == font_color ? label : StringName()).r;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(red);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * LOOKUPS);
}

void flat_lookup(benchmark::State &state) {
    Lookups lookups;
    const StringName box = "BoxContainer";
    const StringName label = "Label";
    const StringName separation = "separation";
    const StringName font_color = "font_color";
    for (auto _ : state) {
        int sum = 0;
        float red = 0;
        for (int i = 0; i < LOOKUPS / 2; i++) {
            const StringName &constant = lookups.constants[i % lookups.constants.size()];
            const StringName &color = lookups.colors[i % lookups.colors.size()];
            // The same choice of type as the engine side, so both loops do the same bookkeeping.
            benchmark::DoNotOptimize(constant == separation ? box : StringName());
            benchmark::DoNotOptimize(color == font_color ? label : StringName());
            sum += lookups.flat_constants.find(constant)->second;
            red += lookups.flat_colors.find(color)->second.r;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(red);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * LOOKUPS);
}

} // namespace

BENCHMARK(lobby_layout)->Name("vexel/lobby_layout")->Unit(benchmark::kMicrosecond);
BENCHMARK(theme_lookup)->Name("vexel/theme_lookup")->Unit(benchmark::kMicrosecond);
BENCHMARK(flat_lookup)->Name("std/theme_lookup")->Unit(benchmark::kMicrosecond);
