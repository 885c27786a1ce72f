// Text layout in a running tree, 800 pixels wide.
//
// "vexel/rich_text_layout_1mb": a RichTextLabel parses 1 MB of markup with nested tags and lays
// every paragraph out (wrapping, alignment, indents, fonts), answering its content height.
// "vexel/label_layout_1mb": a Label wraps the same text without its tags (the RichTextLabel's plain
// text) and counts its lines. Both measure the same characters at the same width with the default
// font; the rich label also builds its item tree from the markup, so the ratio is what markup and
// rich layout cost above plain wrapping. Content is freed outside the timing.

#include <benchmark/benchmark.h>

#include "bench/common/server_scene_bench_env.h"
#include "scene/gui/label.h"
#include "scene/gui/rich_text_label.h"

namespace {

ServerSceneBenchEnv &env() {
    static ServerSceneBenchEnv instance(false);
    return instance;
}

const String &markup() {
    static String text;
    if (text.empty()) {
        const String block = "[b]bold [i]both[/i][/b] plain [color=red]red [u]under[/u][/color] "
                             "[center][indent]deep [code]mono[/code][/indent][/center]\n";
        while (text.length() < (1 << 20)) {
            text += block;
        }
    }
    return text;
}

const Size2 layout_size(800, 600);

void rich_text_layout(benchmark::State &state) {
    SceneTree *tree = env().tree;
    RichTextLabel *label = memnew(RichTextLabel);
    tree->get_root()->add_child(label);
    label->set_size(layout_size);
    for (auto _ : state) {
        (void)label->parse_bbcode(markup());
        benchmark::DoNotOptimize(label->get_content_height());
        state.PauseTiming();
        label->clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * markup().length() * int64_t(sizeof(char32_t)));
    memdelete(label);
}

void label_layout(benchmark::State &state) {
    SceneTree *tree = env().tree;
    String plain;
    {
        RichTextLabel *rich = memnew(RichTextLabel);
        (void)rich->parse_bbcode(markup());
        plain = rich->get_text();
        memdelete(rich);
    }
    Label *label = memnew(Label);
    tree->get_root()->add_child(label);
    label->set_autowrap(true);
    label->set_size(layout_size);
    for (auto _ : state) {
        label->set_text(plain);
        benchmark::DoNotOptimize(label->get_line_count());
        state.PauseTiming();
        label->set_text(String());
        (void)label->get_line_count();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * plain.length() * int64_t(sizeof(char32_t)));
    memdelete(label);
}

} // namespace

BENCHMARK(rich_text_layout)->Name("vexel/rich_text_layout_1mb")->Unit(benchmark::kMillisecond);
BENCHMARK(label_layout)->Name("vexel/label_layout_1mb")->Unit(benchmark::kMillisecond);
