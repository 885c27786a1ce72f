// Edit sequences on a TextEdit, read from the bytes: inserts and removals at any position (also
// outside the text), typing, backspaces, indentation, whole-line and whole-text replacement,
// complex-operation brackets in any order, undo, redo, caret moves, selections, searches with
// every flag, breakpoints, and syntax-colouring rules (keywords and colour regions) from the input.
// Nothing may crash or read outside a line; the caret stays inside the text, the text keeps a
// line, and undoing everything and redoing it again gives back the newest text of the history.
#include <cstddef>
#include <cstdint>

#include "scene/gui/text_edit.h"
#include "tests/fuzz/scene/scene_fuzz.h"
#include "tests/scene/gui/text_test_font.h"

namespace {

class Reader {
    const uint8_t *data;
    size_t size;
    size_t position = 0;

public:
    Reader(const uint8_t *p_data, size_t p_size) : data(p_data), size(p_size) {}
    bool done() const { return position >= size; }
    uint8_t byte() { return position < size ? data[position++] : 0; }
    // A small signed number around the text's size, so that bad indexes come up often.
    int index(int p_around) { return int(byte() % (p_around + 3)) - 1; }
    String text(int p_max) {
        // Characters that matter to the editor: breaks, tabs, symbols of the regions, escapes.
        static const CharType alphabet[] = {'a', 'b', ' ', '\n', '\t', '"',  '#', '/', '*', '\\',
                                            '(', '.', '0', 'x',  '\r', 0xe9, 'i', 'f', '_', '1'};
        String out;
        const int length = byte() % (p_max + 1);
        for (int i = 0; i < length; i++) {
            out += alphabet[byte() % (sizeof(alphabet) / sizeof(alphabet[0]))];
        }
        return out;
    }
};

void check(bool p_condition) {
    if (!p_condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_scene();
    (void)ready;
    if (p_size > 4096) {
        return 0;
    }
    static Ref<TextTestFont> font = text_test_font();
    Reader in(p_data, p_size);
    TextEdit *te = memnew(TextEdit);
    te->add_font_override("font", font);
    te->_update_caches();
    te->set_syntax_coloring(true);

    const int rules = in.byte() % 5;
    for (int i = 0; i < rules; i++) {
        const String begin = in.text(2);
        const String end = in.text(2);
        if (in.byte() & 1) {
            te->add_keyword_color(begin + end, Color(1, 0, 0));
        } else {
            te->add_color_region(begin, end, Color(0, 1, 0), in.byte() & 1);
        }
    }

    int steps = 0;
    while (!in.done() && steps++ < 400) {
        const int lines = te->get_line_count();
        const int line = in.index(lines);
        const int column = in.index(12);
        switch (in.byte() % 20) {
        case 0:
            te->_insert_text_undoable(line, column, in.text(6));
            // The recording primitives leave the caret to their callers, which place it again.
            te->cursor_set_line(te->cursor_get_line());
            te->cursor_set_column(te->cursor_get_column());
            break;
        case 1:
            te->_remove_text_undoable(line, column, in.index(lines), in.index(12));
            te->cursor_set_line(te->cursor_get_line());
            te->cursor_set_column(te->cursor_get_column());
            break;
        case 2:
            te->undo();
            break;
        case 3:
            te->redo();
            break;
        case 4:
            te->begin_complex_operation();
            break;
        case 5:
            te->end_complex_operation();
            break;
        case 6:
            te->_push_current_op();
            break;
        case 7:
            (void)te->search(in.text(3), in.byte() % 8, line, column);
            break;
        case 8:
            te->cursor_set_line(line, in.byte() & 1, in.byte() & 1);
            te->cursor_set_column(column);
            break;
        case 9:
            te->select(line, column, in.index(lines), in.index(12));
            break;
        case 10:
            te->backspace_at_cursor();
            break;
        case 11:
            te->insert_text_at_cursor(in.text(4));
            break;
        case 12:
            te->increase_indent();
            break;
        case 13:
            te->decrease_indent();
            break;
        case 14:
            te->set_line(line, in.text(5));
            break;
        case 15:
            if (in.byte() % 4 == 0) {
                te->clear_text();
            } else {
                te->set_text(in.text(12));
            }
            break;
        case 16:
            if (line >= 0 && line < lines) {
                te->set_line_as_breakpoint(line, in.byte() & 1);
            }
            break;
        case 17:
            if (line >= 0 && line < lines) {
                (void)te->get_line_color_map(line);
                const int region = te->region_open_at_line_start(line);
                check(region >= -1 && region < te->get_color_regions().size());
                (void)te->get_line_width(line);
            }
            break;
        case 18:
            te->select_all();
            (void)te->get_selection_text();
            break;
        case 19:
            (void)te->get_word_under_cursor();
            te->deselect();
            break;
        }
        check(te->get_line_count() >= 1);
        check(te->cursor_get_line() >= 0 && te->cursor_get_line() < te->get_line_count());
        check(te->cursor_get_column() >= 0 && te->cursor_get_column() <= te->get_line(te->cursor_get_line()).length());
    }

    // Every line is coloured once more from a cold start of the region states.
    for (int i = 0; i < te->get_line_count(); i++) {
        (void)te->get_line_color_map(i);
    }

    te->end_complex_operation();
    te->_push_current_op();
    int guard = 0;
    while (te->has_redo() && guard++ < 5000) {
        te->redo(); // to the newest state first: the history replays to there
    }
    const String final_text = te->get_text();
    guard = 0;
    while (te->has_undo() && guard++ < 5000) {
        te->undo();
    }
    guard = 0;
    while (te->has_redo() && guard++ < 5000) {
        te->redo();
    }
    check(te->get_text() == final_text);

    memdelete(te);
    MessageQueue::get_singleton()->flush();
    return 0;
}
