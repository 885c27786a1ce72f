// The multi-line editor's model on texts of 10,000 and 100,000 lines of about 40 characters, one
// operation per iteration, all in the middle of the text (the line count must not show in any of
// them: a run on the long text takes as long per operation as on the short one):
//
// "vexel/text_edit_type/<lines>": one typed character, merged into the open undo step; every 64
// characters the step is closed (as the idle timer would) and typing goes on a line further down.
// "vexel/text_edit_line_break/<lines>": a line break typed and taken back with a backspace, each a
// recorded step: a line inserted and one removed.
// "vexel/text_edit_search/<lines>": the next occurrence of a word that stands on every 50th line,
// from the caret, which then moves past it.
// "vexel/text_edit_undo_redo/<lines>": a typed word undone and redone.
//
// Nothing else does the same work, so no case has a pair; the 10k and 100k rows are the comparison.

#include <benchmark/benchmark.h>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"
#include "scene/gui/text_edit.h"
#include "scene/register_scene_types.h"

namespace {

class TextEditBenchEnv {
public:
    TextEditBenchEnv() {
        register_core_types();
        memnew(ProjectSettings);
        memnew(MessageQueue);
        register_scene_types();
    }
};

void env() {
    static TextEditBenchEnv instance;
}

String make_text(int p_lines) {
    String text;
    for (int i = 0; i < p_lines; i++) {
        if (i > 0) {
            text += "\n";
        }
        text += i % 50 == 0 ? "\tneedle = value_of(other, 12345) # mark" : "\tsome_name = value_of(other, 12345) # x";
    }
    return text;
}

TextEdit *make_editor(int p_lines) {
    env();
    TextEdit *te = memnew(TextEdit);
    te->set_text(make_text(p_lines));
    te->clear_undo_history();
    te->cursor_set_line(p_lines / 2);
    te->cursor_set_column(10);
    return te;
}

void text_edit_type(benchmark::State &state) {
    TextEdit *te = make_editor(int(state.range(0)) + 4000); // lines to type on below the middle
    int typed = 0;
    for (auto _ : state) {
        te->insert_text_at_cursor("a");
        if (++typed % 64 == 0) {
            te->_push_current_op();
            te->cursor_set_line(te->cursor_get_line() + 1);
        }
    }
    state.SetItemsProcessed(state.iterations());
    memdelete(te);
    MessageQueue::get_singleton()->flush();
}

void text_edit_line_break(benchmark::State &state) {
    TextEdit *te = make_editor(int(state.range(0)));
    for (auto _ : state) {
        te->insert_text_at_cursor("\n");
        te->backspace_at_cursor();
        te->_push_current_op();
    }
    if (te->get_line_count() != state.range(0)) {
        state.SkipWithError("the line count changed");
    }
    state.SetItemsProcessed(state.iterations());
    memdelete(te);
    MessageQueue::get_singleton()->flush();
}

void text_edit_search(benchmark::State &state) {
    TextEdit *te = make_editor(int(state.range(0)));
    int line = te->cursor_get_line();
    int column = 0;
    for (auto _ : state) {
        const PoolIntArray found = te->search("needle", TextEdit::SEARCH_MATCH_CASE, line, column);
        if (found.size() != 2) {
            state.SkipWithError("not found");
            break;
        }
        line = found[TextEdit::SEARCH_RESULT_LINE];
        column = found[TextEdit::SEARCH_RESULT_COLUMN] + 1;
    }
    state.SetItemsProcessed(state.iterations());
    memdelete(te);
    MessageQueue::get_singleton()->flush();
}

void text_edit_undo_redo(benchmark::State &state) {
    TextEdit *te = make_editor(int(state.range(0)));
    te->insert_text_at_cursor("word");
    te->_push_current_op();
    for (auto _ : state) {
        te->undo();
        te->redo();
    }
    if (te->get_line(te->cursor_get_line()).find("word") < 0) {
        state.SkipWithError("the word is gone");
    }
    state.SetItemsProcessed(state.iterations());
    memdelete(te);
    MessageQueue::get_singleton()->flush();
}

} // namespace

BENCHMARK(text_edit_type)->Name("vexel/text_edit_type")->Arg(10000)->Arg(100000);
BENCHMARK(text_edit_line_break)->Name("vexel/text_edit_line_break")->Arg(10000)->Arg(100000);
BENCHMARK(text_edit_search)->Name("vexel/text_edit_search")->Arg(10000)->Arg(100000);
BENCHMARK(text_edit_undo_redo)->Name("vexel/text_edit_undo_redo")->Arg(10000)->Arg(100000);
