// The markup parser on 1 MB of text with nested tags ("vexel/bbcode_1mb"), beside a plain scan of
// the same characters that only counts the brackets ("std/bbcode_1mb"): the floor any parser of
// this text stands on. The two do different work (the parser builds the item tree), so the ratio
// says how far above a bare read of the bytes parsing costs. The tree is freed outside the timing.

#include <benchmark/benchmark.h>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"
#include "scene/gui/rich_text_label.h"
#include "scene/register_scene_types.h"

namespace {

class MarkupFixture {
public:
    String markup;

    MarkupFixture() {
        register_core_types();
        memnew(ProjectSettings);
        memnew(MessageQueue);
        register_scene_types();
        const String block = "[b]bold [i]both[/i][/b] plain [color=red]red [u]under[/u][/color] "
                             "[center][indent]deep [code]mono[/code][/indent][/center]\n";
        while (markup.length() < (1 << 20)) {
            markup += block;
        }
    }
};

MarkupFixture &fixture() {
    static MarkupFixture instance;
    return instance;
}

void parse_markup(benchmark::State &state) {
    const String &markup = fixture().markup;
    for (auto _ : state) {
        RichTextLabel *label = memnew(RichTextLabel);
        (void)label->append_bbcode(markup);
        benchmark::DoNotOptimize(label->get_line_count());
        state.PauseTiming();
        memdelete(label);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * markup.length() * int64_t(sizeof(char32_t)));
    state.SetLabel("different work: builds the item tree");
}

void scan_markup(benchmark::State &state) {
    const String &markup = fixture().markup;
    for (auto _ : state) {
        int brackets = 0;
        const CharType *text = markup.ptr();
        for (int i = 0; i < markup.length(); i++) {
            brackets += text[i] == '[' || text[i] == ']';
        }
        benchmark::DoNotOptimize(brackets);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * markup.length() * int64_t(sizeof(char32_t)));
}

} // namespace

BENCHMARK(parse_markup)->Name("vexel/bbcode_1mb")->Unit(benchmark::kMillisecond);
BENCHMARK(scan_markup)->Name("std/bbcode_1mb")->Unit(benchmark::kMillisecond);
