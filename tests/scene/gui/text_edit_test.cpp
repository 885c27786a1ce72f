/*
 * Tests the text editor control and the line store beneath it. The fixture puts an editor with a
 * fixed-width font into a scene tree, clears the history and the queued messages that setup leaves
 * behind, and then starts logging signals, so a test sees just the effects of its own calls. Tests
 * drive the control by its public calls or by the underscored primitives, then compare text,
 * caret, selection, and an undo history rendered as short strings. Rejected input is checked by
 * counting error reports. Project settings and the class registry are shared by the whole process,
 * so tests restore or guard what they touch there.
 */
#include "scene/gui/text_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/project_settings.h"
#include "core/object/message_queue.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/timer.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/scene/gui/text_test_font.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

using Strings = std::vector<std::string>;
using Op = TextEdit::TextOperation;

// The buffer from utf8() is a temporary that lives to the end of the return expression, long
// enough for std::string to copy the bytes out of it.
std::string str(const String &p_text) {
    return p_text.utf8().get_data();
}

// Lines of p_text joined by "\n" (written as a list so tests read line by line).
String lines(std::initializer_list<const char *> p_lines) {
    String out;
    // A flag is used because an empty result does not mean that no line was added: {"", "a"} must
    // give "\na", and a test on the text so far would lose that first break.
    bool first = true;
    for (const char *line : p_lines) {
        if (!first) {
            out += "\n";
        }
        out += String::utf8(line);
        first = false;
    }
    return out;
}

// The editors below use the test font (every glyph 10 wide, 12 high) and enter the tree, so the
// theme cache is filled the way a running project fills it.
class TextEditTest : public SpriteTreeTest {
protected:
    // Made anew for each test in SetUp and freed in TearDown, so entries do not carry over from
    // one test to the next.
    SignalLog *log = nullptr;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        // SetUp runs once per test but ClassDB lasts for the whole process, so the class is
        // registered just the first time.
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        log = memnew(SignalLog);
    }
    void TearDown() override {
        memdelete(log);
        SpriteTreeTest::TearDown();
    }

    // Builds the editor that most tests start from. set_text is itself an undoable step, so the
    // history is cleared after it. The flush delivers the signals queued by this setup before the
    // log begins to listen, which keeps them out of the first take().
    TextEdit *editor(const String &p_text = String()) {
        TextEdit *te = memnew(TextEdit);
        te->add_font_override("font", text_test_font());
        root()->add_child(te);
        te->set_text(p_text);
        te->clear_undo_history();
        flush();
        log->listen(te, "text_changed");
        log->listen(te, "cursor_changed");
        log->listen(te, "breakpoint_toggled");
        return te;
    }
    // Hands over the logged signals and empties the log, so that a later take() in the same test
    // shows what happened since this one.
    Strings take() {
        Strings out = log->entries;
        log->entries.clear();
        return out;
    }
    // cursor_changed and text_changed wait in the message queue, so a test must call this before
    // it can see them in the log. breakpoint_toggled is logged without it.
    static void flush() { MessageQueue::get_singleton()->flush(); }
    // Inserts one character per call, as separate key presses would, which lets the merging of
    // undo records be tested. Each byte becomes a character of its own, so p_chars has to be plain
    // ASCII.
    static void type(TextEdit *p_te, const char *p_chars) {
        for (const char *c = p_chars; *c; c++) {
            p_te->insert_text_at_cursor(String::chr(CharType(*c)));
        }
    }
    // Renders each undo record as sign, range and text, oldest first: typing "abc" at column 1
    // reads "+(0,1)-(0,4)abc". A trailing "[" marks the record that opens a group and "]" the one
    // that closes it. An edit still being merged is not in this list, so tests call
    // _push_current_op() first when they need it there.
    static Strings history(const TextEdit *p_te) {
        Strings out;
        for (const List<Op>::Element *e = p_te->get_undo_stack().front(); e; e = e->next()) {
            const Op &op = e->get();
            std::string entry = op.type == Op::TYPE_INSERT ? "+" : "-";
            entry += "(" + std::to_string(op.from_line) + "," + std::to_string(op.from_column) + ")-(" +
                     std::to_string(op.to_line) + "," + std::to_string(op.to_column) + ")" + str(op.text);
            if (op.opens_group) {
                entry += "[";
            }
            if (op.closes_group) {
                entry += "]";
            }
            out.push_back(entry);
        }
        return out;
    }
};

// -- Construction -------------------------------------------------------------------------------

TEST_F(TextEditTest, NewEditorIsEmptyEditableWithItsChildrenAndMenu) {
    // This editor is built without the fixture's helper and stays outside the tree, so the test
    // sees the constructor's own defaults and has to free it at the end.
    TextEdit *te = memnew(TextEdit);
    EXPECT_EQ(str(te->get_text()), "");
    EXPECT_EQ(te->get_line_count(), 1);
    EXPECT_EQ(te->cursor_get_line(), 0);
    EXPECT_EQ(te->cursor_get_column(), 0);
    EXPECT_FALSE(te->is_selection_active());
    EXPECT_FALSE(te->has_undo());
    EXPECT_FALSE(te->has_redo());
    EXPECT_FALSE(te->is_readonly());
    EXPECT_EQ(te->get_focus_mode(), Control::FOCUS_ALL);
    EXPECT_EQ(te->get_default_cursor_shape(), Control::CURSOR_IBEAM);
    EXPECT_FLOAT_EQ(te->cursor_get_blink_speed(), 0.65f);

    // Outside a tree the row keeps the one-pixel spacing the constructor forces.
    const Ref<Font> font = te->get_font("font");
    EXPECT_EQ(te->get_line_height(), int(font->get_height() + 1));
    EXPECT_EQ(te->get_total_gutter_width(), 1);

    // An assertion that ends the test on failure, since the children are fetched by index below.
    ASSERT_EQ(te->get_child_count(), 6);
    EXPECT_TRUE(Object::cast_to<HScrollBar>(te->get_child(0)));
    EXPECT_TRUE(Object::cast_to<VScrollBar>(te->get_child(1)));
    Timer *blink = Object::cast_to<Timer>(te->get_child(2));
    Timer *idle = Object::cast_to<Timer>(te->get_child(3));
    Timer *click = Object::cast_to<Timer>(te->get_child(4));
    // cast_to gives null when a child has another type, so this stops the test before the pointers
    // are used.
    ASSERT_TRUE(blink && idle && click);
    EXPECT_FALSE(blink->is_one_shot());
    EXPECT_TRUE(idle->is_one_shot());
    EXPECT_FLOAT_EQ(click->get_wait_time(), 0.05f);
    EXPECT_EQ(idle, te->get_idle_detect_timer());

    PopupMenu *menu = Object::cast_to<PopupMenu>(te->get_child(5));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu, te->get_menu());
    // Expected item ids from top to bottom, with -1 standing for a separator. Ids do not follow
    // the menu order: 4 comes before 3.
    const int ids[] = {0, 1, 2, -1, 4, 3, -1, 5, 6};
    ASSERT_EQ(menu->get_item_count(), 9);
    for (int i = 0; i < 9; i++) {
        if (ids[i] == -1) {
            EXPECT_TRUE(menu->is_item_separator(i)) << i;
        } else {
            EXPECT_EQ(menu->get_item_id(i), ids[i]) << i;
        }
    }
    memdelete(te);
}

TEST_F(TextEditTest, InTheTreeTheRowHeightUsesTheThemeSpacing) {
    TextEdit *te = editor();
    // Test font 12 high, default theme spacing 4.
    EXPECT_EQ(te->get_line_height(), 16);
}

TEST_F(TextEditTest, ProjectSettingsGiveIdleTimeAndHistorySize) {
    // The constructor reads both settings, so each has to be in place before the editor is
    // created. They are saved first because the settings object outlives this test.
    ProjectSettings *settings = ProjectSettings::get_singleton();
    const Variant idle_before = settings->get("gui/timers/text_edit_idle_detect_sec");
    const Variant size_before = settings->get("gui/common/text_edit_undo_stack_max_size");

    settings->set("gui/timers/text_edit_idle_detect_sec", 0.5);
    settings->set("gui/common/text_edit_undo_stack_max_size", 7);
    TextEdit *te = memnew(TextEdit);
    EXPECT_FLOAT_EQ(te->get_idle_detect_timer()->get_wait_time(), 0.5f);
    EXPECT_EQ(te->get_undo_stack_max_size(), 7);
    memdelete(te);

    settings->set("gui/timers/text_edit_idle_detect_sec", 0);
    {
        // The counter lives in its own block so that it covers the construction and nothing else.
        ReportCounter reports;
        te = memnew(TextEdit);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_NE(reports.reports()[0].message.find("Time should be greater than zero."), std::string::npos);
    }
    // The timer refuses a wait time of zero and keeps its default of one second, so a bad setting
    // still leaves a working idle timer.
    EXPECT_FLOAT_EQ(te->get_idle_detect_timer()->get_wait_time(), 1.0f);
    memdelete(te);

    settings->set("gui/timers/text_edit_idle_detect_sec", idle_before);
    settings->set("gui/common/text_edit_undo_stack_max_size", size_before);
}

// -- Line storage -------------------------------------------------------------------------------

TEST_F(TextEditTest, LineWidthsTruncateEachCharacterAndStopTabsAtMultiples) {
    // Each character adds its advance cut to whole pixels, and a tab moves the running width to
    // the next multiple of the tab width, int(4 * advance). For "ab\tc" at advance 10 the width
    // goes 20, then 40 at the tab, then 50.
    struct Case {
        float advance;
        const char *line;
        int width;
    } cases[] = {
        {10, "", 0},        {10, "\t", 40},           {10, "abc\t", 40}, // 30 -> next multiple of 40
        {10, "abcd\t", 80},                                              // 40 -> 80: a tab always advances
        {10, "ab\tc", 50},  {7.9f, "aaaaaaaaaa", 70},                    // each 7.9 counts 7
        {7.9f, "\t", 31},                                                // int(4 * 7.9)
        {0.2f, "\ta\t", 0}, // tabs of width int(4 * 0.2) = 0: nothing added, no division by zero
    };
    for (const Case &c : cases) {
        Ref<TextTestFont> font = text_test_font();
        font->advance = c.advance;
        TextEdit::LineStore store;
        store.set_font(font);
        store.clear();
        store.set(0, String::utf8(c.line));
        EXPECT_EQ(store.get_line_width(0), c.width) << c.line << " @" << c.advance;
    }
}

TEST_F(TextEditTest, AZeroIndentSizeIsRefused) {
    TextEdit::LineStore store;
    store.set_font(text_test_font());
    store.clear();
    store.set(0, "\t");
    ReportCounter reports;
    // The refused value leaves the indent at its default of 4, so the tab is still 4 * 10 = 40
    // pixels wide.
    store.set_indent_size(0);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(store.get_indent_size(), 4);
    EXPECT_EQ(store.get_line_width(0), 40);
}

TEST_F(TextEditTest, LongLinesKeepTheirFullWidthAndWrapCount) {
    TextEdit::LineStore store;
    store.set_font(text_test_font());
    store.clear();
    // Ten million pixels: past what a 24-bit field holds.
    store.set(0, String("a").pad_right(1000000, "a"));
    EXPECT_EQ(store.get_line_width(0), 10000000);
    store.set_line_wrap_amount(0, 9000000);
    EXPECT_EQ(store.get_line_wrap_amount(0), 9000000);
}

TEST_F(TextEditTest, LineStoreSetKeepsMarkersAndGuardsItsIndex) {
    TextEdit::LineStore store;
    store.set_font(text_test_font());
    store.clear();
    store.insert(1, "abc");
    store.set_breakpoint(1, true);
    store.set_bookmark(1, true);
    EXPECT_EQ(store.get_line_width(1), 30);
    // Replacing a line's text must measure it again, 6 * 10 = 60, without losing the marks that
    // belong to the line.
    store.set(1, "abcdef");
    EXPECT_TRUE(store.is_breakpoint(1));
    EXPECT_TRUE(store.is_bookmark(1));
    EXPECT_EQ(store.get_line_width(1), 60);

    // Created after the valid calls, so the four reports match the four bad calls below in order:
    // index 0 is get_line_width(2) and index 2 is set(5).
    ReportCounter reports;
    EXPECT_EQ(store.get_line_width(2), -1);
    EXPECT_EQ(store.get_line_wrap_amount(-1), -1);
    store.set(5, "x");
    // A bad index gives an empty map here, where the two number getters above give -1.
    EXPECT_TRUE(store.get_color_region_info(2).empty());
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.reports()[0].function, "get_line_width");
    EXPECT_EQ(reports.error(0), "Index p_line = 2 is out of bounds (text.size() = 2).");
    EXPECT_EQ(reports.reports()[2].function, "set");
    // The failed set(5) did not grow the store to reach its index.
    EXPECT_EQ(store.size(), 2);
}

TEST_F(TextEditTest, LineStoreKeepsLinesAndMarksInOrderThroughScatteredEdits) {
    // Inserts and removals hopping back and forth, checked against a plain list after each step.
    TextEdit::LineStore store;
    store.set_font(text_test_font());
    store.clear();
    std::vector<std::string> expected{""};
    std::vector<bool> marked{false};
    // A fixed seed makes each run do the same steps, so a failure at some step can be repeated.
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t p_range) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so they are shifted out
        // before the remainder is taken. p_range must not be zero, which holds here because the
        // list is never emptied.
        return (seed >> 8) % p_range;
    };
    for (int step = 0; step < 600; step++) {
        // The range includes expected.size() itself, so some inserts land after the last line.
        const int at = int(next(uint32_t(expected.size()) + 1));
        // Inserts happen about two times in three, and always while fewer than three lines exist,
        // so the list grows over the run and removals have something to work on.
        if (next(3) > 0 || expected.size() < 3) {
            Vector<String> contents;
            const int count = 1 + int(next(40));
            for (int i = 0; i < count; i++) {
                const std::string line = std::to_string(step) + "." + std::to_string(i);
                (void)contents.push_back(String(line.c_str()));
                expected.insert(expected.begin() + at + i, line);
                // New lines arrive without a mark and push the marks of later lines down with
                // their text.
                marked.insert(marked.begin() + at + i, false);
            }
            store.insert_lines(at, contents);
        } else {
            // An index just past the end is valid for inserting but not for removing, so it is
            // pulled back to the last line.
            const int from = MIN(at, int(expected.size()) - 1);
            // Capped so that at least one line remains. With 10 lines and from = 0 at most 9 go;
            // with from = 9 the count is 0, which also tries a removal of nothing.
            const int count = MIN(int(next(30)), int(expected.size()) - from - 1);
            store.remove_lines(from, count);
            expected.erase(expected.begin() + from, expected.begin() + from + count);
            marked.erase(marked.begin() + from, marked.begin() + from + count);
        }
        // Flipping one random breakpoint in each step spreads marks through the store, so later
        // edits have marks to carry along or to delete.
        const int mark = int(next(uint32_t(expected.size())));
        store.set_breakpoint(mark, !marked[mark]);
        marked[mark] = !marked[mark];

        ASSERT_EQ(store.size(), int(expected.size())) << step;
        int breakpoints = 0;
        // The whole store is compared after each step, and the first difference ends the test with
        // its step and line in the message.
        for (int i = 0; i < store.size(); i++) {
            ASSERT_EQ(str(store[i]), expected[i]) << step << " line " << i;
            ASSERT_EQ(store.is_breakpoint(i), bool(marked[i])) << step << " line " << i;
            breakpoints += marked[i] ? 1 : 0;
        }
        ASSERT_EQ(store.get_breakpoint_count(), breakpoints) << step;
    }
    // The lines hold just digits and dots, so characters and bytes are equal in number and each
    // takes 10 pixels.
    EXPECT_EQ(store.get_line_width(0), 10 * int(expected[0].size()));
}

TEST_F(TextEditTest, RegionHitsRecordBeginSymbolsFirstAndSkipEscapes) {
    // Regions are referred to by their index here: "#" is 0 and the quote is 1. The store is given
    // the address of this vector, which is declared first and so outlives it.
    Vector<TextEdit::ColorRegion> regions;
    TextEdit::ColorRegion comment;
    comment.begin_symbol = "#";
    TextEdit::ColorRegion quote;
    quote.begin_symbol = "\"";
    quote.end_symbol = "\"";
    (void)regions.push_back(comment);
    (void)regions.push_back(quote);

    TextEdit::LineStore store;
    store.set_font(text_test_font());
    store.set_color_regions(&regions);
    store.clear();
    store.insert(1, "a = \"x\" # y");
    store.insert(2, "\"a\\\"b\"");

    // Writes each hit as column:region, followed by "b" for a begin symbol or "e" for an end
    // symbol, in column order.
    const auto hits = [&](int p_line) {
        std::string out;
        const Map<int, TextEdit::RegionHit> &info = store.get_color_region_info(p_line);
        for (const Map<int, TextEdit::RegionHit>::Element *e = info.front(); e; e = e->next()) {
            out += std::to_string(e->key()) + ":" + std::to_string(e->get().region) + (e->get().is_end ? "e " : "b ");
        }
        return out;
    };
    EXPECT_EQ(hits(0), "");
    // The quote at column 6 closes the string yet is recorded as a begin. Its begin and end
    // symbols are the same, and begin symbols are matched first.
    EXPECT_EQ(hits(1), "4:1b 6:1b 8:0b ");
    EXPECT_EQ(hits(2), "0:1b 5:1b "); // the escaped quote at 3 is no hit
}

TEST(TextEditHelpers, LeadingWhitespaceCountStopsAtTheFirstOtherCharacter) {
    EXPECT_EQ(leading_whitespace_count(""), 0);
    EXPECT_EQ(leading_whitespace_count(" \t x"), 3);
    // Counts characters and not indent width, so a tab counts as one.
    EXPECT_EQ(leading_whitespace_count("\t\t"), 2);
    EXPECT_EQ(leading_whitespace_count("x "), 0);
}

// -- Editing primitives -------------------------------------------------------------------------

TEST_F(TextEditTest, InsertDropsCarriageReturnsPadsAndReportsTheEnd) {
    TextEdit *te = editor("abcd");
    int end_line = -1;
    int end_column = -1;
    // "abcd" is split at column 2, giving "ab" + "x" and "y" + "cd". The reported end is the place
    // just after the inserted text, (1,1), and the dropped carriage return takes no column.
    ASSERT_TRUE(te->_base_insert_text(0, 2, "x\r\ny", end_line, end_column));
    EXPECT_EQ(str(te->get_text()), "abx\nycd");
    EXPECT_EQ(end_line, 1);
    EXPECT_EQ(end_column, 1);

    te->set_line(0, "abc");
    // Column 6 lies three past the end of "abc", so three spaces are put in first and the end
    // becomes 6 + 1 = 7.
    ASSERT_TRUE(te->_base_insert_text(0, 6, "z", end_line, end_column));
    EXPECT_EQ(str(te->get_line(0)), "abc   z");
    EXPECT_EQ(end_column, 7);

    ReportCounter reports;
    EXPECT_FALSE(te->_base_insert_text(2, 0, "q", end_line, end_column));
    EXPECT_FALSE(te->_base_insert_text(0, -1, "q", end_line, end_column));
    EXPECT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Condition \"p_char < 0\" is true. Returned: false");
    EXPECT_EQ(str(te->get_text()), "abc   z\nycd");
}

TEST_F(TextEditTest, UndoingAnInsertPastTheLineEndTakesItsPaddingToo) {
    TextEdit *te = editor("abc");
    int end_line = 0;
    int end_column = 0;
    te->_insert_text_undoable(0, 6, "z", &end_line, &end_column);
    EXPECT_EQ(str(te->get_text()), "abc   z");
    EXPECT_EQ(end_column, 7);
    te->_push_current_op();
    // The record starts at column 3, where the line really ended, and its text includes the three
    // spaces. Had it started at the requested column 6, undo would leave the spaces behind.
    EXPECT_EQ(history(te), Strings{"+(0,3)-(0,7)   z"});
    te->undo();
    EXPECT_EQ(str(te->get_text()), "abc");
    te->redo();
    EXPECT_EQ(str(te->get_text()), "abc   z");
}

TEST_F(TextEditTest, RemoveAndGetTextCheckTheRange) {
    TextEdit *te = editor(lines({"hello", "big", "world"}));
    EXPECT_EQ(str(te->_base_get_text(0, 3, 2, 2)), "lo\nbig\nwo");
    ASSERT_TRUE(te->_base_remove_text(0, 3, 2, 2));
    EXPECT_EQ(str(te->get_text()), "helrld");

    ReportCounter reports;
    // The text is now 6 characters long, so columns 0 to 6 are valid. Column 7 is refused even
    // though the range is empty.
    EXPECT_FALSE(te->_base_remove_text(0, 7, 0, 7));
    EXPECT_EQ(str(te->_base_get_text(0, 4, 0, 2)), "");
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_from_column = 7 is out of bounds (text[p_from_line].length() + 1 = 7).");
    EXPECT_EQ(reports.error(1),
              "Condition \"p_to_line == p_from_line && p_to_column < p_from_column\" is true. Returned: String()");
    EXPECT_EQ(str(te->get_text()), "helrld");
}

TEST_F(TextEditTest, ALineBreakAtColumnZeroTakesTheBreakpointDown) {
    TextEdit *te = editor(lines({"a", "b"}));
    te->set_line_as_breakpoint(0, true);
    te->set_line_as_bookmark(0, true);
    int end_line = 0;
    int end_column = 0;
    ASSERT_TRUE(te->_base_insert_text(0, 0, "\n", end_line, end_column));
    // The new empty line takes index 0 and the old text moves to 1. The breakpoint follows the
    // text, while the bookmark stays with the line number.
    EXPECT_EQ(str(te->get_text()), "\na\nb");
    EXPECT_FALSE(te->is_line_set_as_breakpoint(0));
    EXPECT_TRUE(te->is_line_set_as_breakpoint(1));
    EXPECT_TRUE(te->is_line_set_as_bookmark(0));
    EXPECT_FALSE(te->is_line_set_as_bookmark(1));
    // No flush is needed for these. Both entries come from the line break, the old line first and
    // then the new one.
    EXPECT_EQ(take(), (Strings{"breakpoint_toggled(0)", "breakpoint_toggled(1)"}));
}

TEST_F(TextEditTest, RemovingLinesAboveABreakpointAnnouncesItsMove) {
    TextEdit *te = editor(lines({"a", "b", "c", "d"}));
    te->set_line_as_breakpoint(3, true);
    ASSERT_TRUE(te->_base_remove_text(0, 1, 2, 0)); // joins a and c: d moves from 3 to 1
    EXPECT_EQ(str(te->get_text()), "ac\nd");
    EXPECT_TRUE(te->is_line_set_as_breakpoint(1));
    EXPECT_EQ(take(), (Strings{"breakpoint_toggled(3)", "breakpoint_toggled(1)"}));
}

TEST_F(TextEditTest, ChangesAreAnnouncedOncePerBatch) {
    TextEdit *te = editor("abc");
    te->cursor_set_column(3);
    type(te, "de");
    te->cursor_set_column(0);
    // Nothing has arrived yet although the caret has moved and the text has changed, because both
    // signals wait in the queue.
    EXPECT_EQ(take(), Strings{});
    flush();
    // Several caret moves and two inserts shrink to one signal of each kind. The caret's comes
    // first because it was queued first, by cursor_set_column(3).
    EXPECT_EQ(take(), (Strings{"cursor_changed()", "text_changed()"}));

    te->set_text("replaced"); // set_text announces no text change
    flush();
    EXPECT_EQ(take(), Strings{"cursor_changed()"});
}

// -- Undo -----------------------------------------------------------------------------------------

TEST_F(TextEditTest, TypingMergesIntoOneStepAndBackspacesReadInOrder) {
    TextEdit *te = editor("x");
    te->cursor_set_column(1);
    type(te, "abc");
    EXPECT_TRUE(te->has_undo()); // pending, before the idle timer closes it
    EXPECT_EQ(te->get_current_op().type, Op::TYPE_INSERT);
    EXPECT_EQ(str(te->get_current_op().text), "abc");
    te->undo();
    EXPECT_EQ(str(te->get_text()), "x");
    EXPECT_TRUE(te->has_redo());
    te->redo();
    EXPECT_EQ(str(te->get_text()), "xabc");

    te->backspace_at_cursor();
    te->backspace_at_cursor();
    te->backspace_at_cursor();
    te->_push_current_op();
    // Each backspace ends where the record so far begins: 3-4, then 2-3, then 1-2. Its character
    // goes in front of the stored text, so the merged record reads "abc" and not "cba".
    EXPECT_EQ(history(te), (Strings{"+(0,1)-(0,4)abc", "-(0,1)-(0,4)abc"}));
    EXPECT_FALSE(te->has_redo()); // the new edit dropped the redo tail

    // Removing forward from one place gives a record per removal.
    te->set_text("abcd");
    te->clear_undo_history();
    for (int i = 0; i < 3; i++) {
        // Each removal covers columns 0 to 1, so its end does not meet the start of the record
        // before it, at column 0, and the records stay apart.
        te->_remove_text_undoable(0, 0, 0, 1);
    }
    te->_push_current_op();
    EXPECT_EQ(history(te), (Strings{"-(0,0)-(0,1)a", "-(0,0)-(0,1)b", "-(0,0)-(0,1)c"}));
}

TEST_F(TextEditTest, BackspaceJoinsLinesAndCarriesMarkers) {
    TextEdit *te = editor(lines({"ab", "cd"}));
    te->set_line_as_breakpoint(1, true);
    te->cursor_set_line(1);
    te->cursor_set_column(0);
    te->backspace_at_cursor();
    EXPECT_EQ(str(te->get_text()), "abcd");
    EXPECT_EQ(te->cursor_get_line(), 0);
    // The caret lands at the seam, column 2, which is the length of "ab" before the join.
    EXPECT_EQ(te->cursor_get_column(), 2);
    EXPECT_TRUE(te->is_line_set_as_breakpoint(0));
    // The target line gets the mark; the joined line's own mark goes with it.
    EXPECT_EQ(take(), (Strings{"breakpoint_toggled(0)", "breakpoint_toggled(1)"}));

    te->cursor_set_column(0);
    te->backspace_at_cursor(); // at (0, 0): nothing
    te->set_readonly(true);
    te->cursor_set_column(4);
    te->backspace_at_cursor(); // read-only: nothing
    EXPECT_EQ(str(te->get_text()), "abcd");
}

TEST_F(TextEditTest, SetTextIsOneStepAndUndoSelectsTheRestoredText) {
    TextEdit *te = editor(lines({"hello", "world"}));
    te->set_text("x");
    EXPECT_EQ(str(te->get_text()), "x");
    // set_text removes the old text and inserts the new one, and a single undo has to reverse
    // both. Putting removed text back also selects it and leaves the caret at its end.
    te->undo();
    EXPECT_EQ(str(te->get_text()), "hello\nworld");
    ASSERT_TRUE(te->is_selection_active());
    EXPECT_EQ(te->get_selection_from_line(), 0);
    EXPECT_EQ(te->get_selection_from_column(), 0);
    EXPECT_EQ(te->get_selection_to_line(), 1);
    EXPECT_EQ(te->get_selection_to_column(), 5);
    EXPECT_EQ(te->cursor_get_line(), 1);
    EXPECT_EQ(te->cursor_get_column(), 5);
    te->redo();
    EXPECT_EQ(str(te->get_text()), "x");
    // One redo was enough to get "x" back, so the removal and the insert form a single step in
    // this direction too.
    EXPECT_FALSE(te->has_redo());
}

TEST_F(TextEditTest, ComplexOperationsUndoAsOneStep) {
    TextEdit *te = editor("abc");
    te->begin_complex_operation();
    te->_insert_text_undoable(0, 0, "1");
    // The text goes "abc", "1abc", "1ac", "1ac2". This call takes the "b", which the first insert
    // moved from column 1 to column 2.
    te->_remove_text_undoable(0, 2, 0, 3); // not adjacent to the insert: a second record
    te->_insert_text_undoable(0, 3, "2");
    te->end_complex_operation();
    EXPECT_EQ(str(te->get_text()), "1ac2");
    // end_complex_operation moves the pending record into the history by itself, so no
    // _push_current_op() is needed first. Just the first and last records carry a group flag.
    EXPECT_EQ(history(te), (Strings{"+(0,0)-(0,1)1[", "-(0,2)-(0,3)b", "+(0,3)-(0,4)2]"}));
    te->undo();
    EXPECT_EQ(str(te->get_text()), "abc");
    te->redo();
    EXPECT_EQ(str(te->get_text()), "1ac2");

    // A group of one record carries no group flag.
    te->clear_undo_history();
    te->begin_complex_operation();
    te->_insert_text_undoable(0, 4, "3");
    te->end_complex_operation();
    EXPECT_EQ(history(te), (Strings{"+(0,4)-(0,5)3"}));
}

TEST_F(TextEditTest, AnEmptyComplexOperationLeavesEarlierStepsApart) {
    TextEdit *te = editor("abc");
    te->_insert_text_undoable(0, 0, "A");
    te->_push_current_op();
    te->_insert_text_undoable(0, 4, "B");
    // "B" is still pending at this point. It must be closed as a step of its own, without a group
    // flag, before the bracket starts.
    te->begin_complex_operation();
    te->end_complex_operation(); // nothing recorded in between
    te->_insert_text_undoable(0, 2, "C");
    te->_push_current_op();
    EXPECT_EQ(history(te), (Strings{"+(0,0)-(0,1)A", "+(0,4)-(0,5)B", "+(0,2)-(0,3)C"}));

    ReportCounter reports;
    // The steps built "Aabc", "AabcB" and "AaCbcB". Each undo goes back by exactly one of them,
    // which would fail if the empty bracket had left a flag on a record.
    te->undo();
    EXPECT_EQ(str(te->get_text()), "AabcB");
    te->undo();
    EXPECT_EQ(str(te->get_text()), "Aabc");
    te->redo();
    te->redo();
    EXPECT_EQ(str(te->get_text()), "AaCbcB");
    EXPECT_EQ(reports.count(), 0);

    te->clear_undo_history();
    // With no record to close, the call reports an error and leaves the history alone.
    te->end_complex_operation(); // outside any bracket, on an empty history
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"undo_stack.size() == 0\" is true.");
}

TEST_F(TextEditTest, TheHistoryDropsItsOldestRecordsAndKeepsGroupsWhole) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    const Variant before = settings->get("gui/common/text_edit_undo_stack_max_size");
    settings->set("gui/common/text_edit_undo_stack_max_size", 2);
    TextEdit *te = editor("abc");
    // The editor took its limit when it was constructed, so the setting can be put back at once
    // and this editor still keeps 2 records.
    settings->set("gui/common/text_edit_undo_stack_max_size", before);

    te->_insert_text_undoable(0, 0, "1");
    te->_push_current_op();
    te->_insert_text_undoable(0, 2, "2");
    te->_push_current_op();
    te->_insert_text_undoable(0, 4, "3");
    te->_push_current_op();
    // The third record pushes out the first, so "1" stays in the text and can no longer be undone.
    EXPECT_EQ(history(te), (Strings{"+(0,2)-(0,3)2", "+(0,4)-(0,5)3"}));
    EXPECT_TRUE(te->has_undo());

    // A group that loses its first record still undoes as one step, without complaint.
    te->clear_undo_history();
    te->set_text("abc");
    te->clear_undo_history();
    te->begin_complex_operation();
    te->_insert_text_undoable(0, 0, "x");
    te->_insert_text_undoable(0, 2, "y");
    te->_insert_text_undoable(0, 4, "z");
    te->end_complex_operation();
    // The record for "x" was dropped as the oldest, and its opening flag passed to "y". Without
    // that the group would have an end but no start.
    EXPECT_EQ(history(te), (Strings{"+(0,2)-(0,3)y[", "+(0,4)-(0,5)z]"}));
    ReportCounter reports;
    te->undo();
    // Undo takes back "z" and "y" together. "x" stays, since its record is gone.
    EXPECT_EQ(str(te->get_text()), "xabc");
    EXPECT_FALSE(te->has_undo());
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(TextEditTest, TheIdleTimerClosesTheTypingStep) {
    TextEdit *te = editor();
    type(te, "ab");
    EXPECT_FALSE(te->get_idle_detect_timer()->is_stopped());
    // The two characters are held in the pending record, which enters the stack when the timer
    // fires. The signal is sent by hand below so that the test need not wait.
    EXPECT_EQ(te->get_undo_stack().size(), 0);
    (void)te->get_idle_detect_timer()->emit_signal("timeout");
    EXPECT_EQ(history(te), Strings{"+(0,0)-(0,2)ab"});
    type(te, "c");
    // "c" was typed after the step had been closed, so it starts a record of its own and undo
    // leaves "ab".
    te->undo();
    EXPECT_EQ(str(te->get_text()), "ab");
}

// -- Editing operations ---------------------------------------------------------------------------

TEST_F(TextEditTest, SetLineAndInsertOverASelection) {
    TextEdit *te = editor(lines({"first", "second"}));
    te->cursor_set_line(1);
    te->cursor_set_column(6);
    te->set_line(1, "2nd");
    EXPECT_EQ(str(te->get_text()), "first\n2nd");
    // The caret was at column 6, and the new line has 3 characters, so it is pulled back to the
    // end.
    EXPECT_EQ(te->cursor_get_column(), 3);
    te->_push_current_op();
    EXPECT_EQ(history(te), (Strings{"-(1,0)-(1,6)second", "+(1,0)-(1,3)2nd"}));
    // A line index past the end is ignored and adds no lines.
    te->set_line(5, "ignored");
    EXPECT_EQ(te->get_line_count(), 2);

    // A new text with a line break leaves a shorter line under the caret.
    te->cursor_set_column(3);
    te->set_line(1, "a\r\nbcdef");
    EXPECT_EQ(str(te->get_text()), "first\na\nbcdef");
    EXPECT_EQ(te->cursor_get_line(), 1);
    EXPECT_EQ(te->cursor_get_column(), 1);
    te->set_line(2, "2nd");

    // A line break put into a line above the caret moves the caret's line down under it.
    te->set_line(0, "fir");
    te->cursor_set_line(1);
    te->cursor_set_column(1);
    te->set_line(0, "one\n");
    EXPECT_EQ(str(te->get_text()), "one\n\na\n2nd");
    // The caret's line is now the empty one made by the break, so its column falls from 1 to 0.
    EXPECT_EQ(te->cursor_get_column(), 0);
    te->set_text(lines({"first", "a", "2nd"}));

    te->select(0, 1, 2, 1);
    // The selection from (0,1) to (2,1) is removed first, joining "f" and "nd". "X" then goes in
    // at column 1, which puts the caret at column 2.
    te->insert_text_at_cursor("X");
    EXPECT_EQ(str(te->get_text()), "fXnd");
    EXPECT_FALSE(te->is_selection_active());
    EXPECT_EQ(te->cursor_get_column(), 2);
}

TEST_F(TextEditTest, IndentingMovesTheSelectionWithItsLines) {
    TextEdit *te = editor(lines({"ab", "", "cd", "ef"}));
    te->select(0, 1, 3, 0); // ends at the start of line 3: that line stays
    te->increase_indent();
    // The empty line gets no tab, so indenting a block does not leave whitespace on blank lines.
    EXPECT_EQ(str(te->get_text()), "\tab\n\n\tcd\nef");
    EXPECT_EQ(te->get_selection_from_column(), 1); // shift 0 for a selection ending at column 0

    te->deselect();
    te->cursor_set_line(3);
    te->cursor_set_column(1);
    // With no selection, the caret's own line is indented and the caret moves along by the one
    // tab.
    te->increase_indent();
    EXPECT_EQ(str(te->get_line(3)), "\tef");
    EXPECT_EQ(te->cursor_get_column(), 2);
    te->undo();
    EXPECT_EQ(str(te->get_line(3)), "ef");
}

TEST_F(TextEditTest, DecreaseIndentRemovesToThePreviousStop) {
    // Six spaces fall back to the stop at 4 and four fall back to 0. In "  \tx" the two spaces and
    // the tab together reach a single stop, so all three go. Spaces after the text are not
    // indentation and stay.
    struct Case {
        const char *before;
        const char *after;
    } cases[] = {
        {"      x", "    x"}, {"    x", "x"}, {"\t\tx", "\tx"}, {"  \tx", "x"}, {"x  ", "x  "},
    };
    for (const Case &c : cases) {
        TextEdit *te = editor(String::utf8(c.before));
        te->decrease_indent();
        EXPECT_EQ(str(te->get_text()), c.after) << c.before;
        memdelete(te);
    }
}

TEST_F(TextEditTest, DecreaseIndentMovesEachSelectionEndByItsOwnLinesCount) {
    TextEdit *te = editor(lines({"\tabc", "      cdef"}));
    te->select(0, 2, 1, 8);
    te->cursor_set_line(1);
    te->cursor_set_column(8);
    te->decrease_indent();
    EXPECT_EQ(str(te->get_text()), "abc\n    cdef");
    EXPECT_EQ(te->get_selection_from_column(), 1); // line 0 lost one tab
    EXPECT_EQ(te->get_selection_to_column(), 6);   // line 1 lost two spaces
    EXPECT_EQ(te->cursor_get_column(), 6);
    // Both lines were changed, yet one undo restores them, so the whole block counts as a single
    // step.
    te->undo();
    EXPECT_EQ(str(te->get_text()), "\tabc\n      cdef");
}

TEST_F(TextEditTest, ClearTextEmptiesTextHistoryAndCaret) {
    TextEdit *te = editor(lines({"ab", "cd"}));
    te->cursor_set_line(1);
    te->select(0, 0, 1, 1);
    // Typing over the selection leaves "zd" and an edit that can be undone, so clear_text has a
    // pending record to discard as well as text.
    type(te, "z");
    te->clear_text();
    EXPECT_EQ(str(te->get_text()), "");
    EXPECT_FALSE(te->has_undo());
    EXPECT_FALSE(te->is_selection_active());
    EXPECT_EQ(te->cursor_get_line(), 0);
    EXPECT_EQ(te->cursor_get_column(), 0);
}

// -- Search -------------------------------------------------------------------------------------

TEST_F(TextEditTest, SearchFindsWithEachFlagAndWrapsAround) {
    // A forward search takes a match at or after the start column and then goes on to later lines;
    // a backward one accepts a match at the start column itself. Whole-word matching counts "_" as
    // part of a word, so "foo" is not found in "foo_x". In "aaaa" the matches of "aa" are at 0 and
    // 2, so a search from column 1 gives 2.
    struct Case {
        const char *text;
        const char *key;
        uint32_t flags;
        int line;
        int column;
        int found_column; // -1: nothing
        // The expected place is given column first and then line, the other way round from the
        // start position above.
        int found_line;
    } cases[] = {
        {"foo bar\nbar foo", "bar", 0, 0, 0, 4, 0},
        {"foo bar\nbar foo", "bar", 0, 0, 5, 0, 1},
        {"foo bar\nbar foo", "foo", TextEdit::SEARCH_BACKWARDS, 1, 0, 0, 0},
        {"foo bar\nbar foo", "foo", TextEdit::SEARCH_BACKWARDS, 1, 4, 4, 1},
        {"foobar foo", "foo", TextEdit::SEARCH_WHOLE_WORDS, 0, 0, 7, 0},
        {"foo_x", "foo", TextEdit::SEARCH_WHOLE_WORDS, 0, 0, -1, -1},
        {"a FOO", "foo", 0, 0, 0, 2, 0},
        {"a FOO", "foo", TextEdit::SEARCH_MATCH_CASE, 0, 0, -1, -1},
        {"x abc y", "abc", 0, 0, 3, 2, 0}, // wraps round to the start line
        {"aaaa", "aa", 0, 0, 1, 2, 0},     // occurrences do not overlap
        {"foox", "foo", TextEdit::SEARCH_WHOLE_WORDS | TextEdit::SEARCH_BACKWARDS, 0, 4, -1, -1},
        {"ab.ab", "ab", TextEdit::SEARCH_WHOLE_WORDS | TextEdit::SEARCH_BACKWARDS, 0, 5, 3, 0},
        {"abc", "", 0, 0, 0, -1, -1},
    };
    for (const Case &c : cases) {
        TextEdit *te = editor(String::utf8(c.text));
        const PoolIntArray found = te->search(String::utf8(c.key), c.flags, c.line, c.column);
        if (c.found_column < 0) {
            EXPECT_EQ(found.size(), 0) << c.text << " / " << c.key;
        } else {
            // A failed search returns an empty array, so the size is checked before the two
            // results are read by index.
            ASSERT_EQ(found.size(), 2) << c.text << " / " << c.key;
            EXPECT_EQ(found[TextEdit::SEARCH_RESULT_COLUMN], c.found_column) << c.text << " / " << c.key;
            EXPECT_EQ(found[TextEdit::SEARCH_RESULT_LINE], c.found_line) << c.text << " / " << c.key;
        }
        memdelete(te);
    }
}

TEST_F(TextEditTest, SearchFromOutsideTheTextReports) {
    TextEdit *te = editor("abc");
    ReportCounter reports;
    // Starting right after the last character, column 3, is valid; column 4 is the first one
    // refused.
    EXPECT_EQ(te->search("a", 0, 0, 4).size(), 0);
    EXPECT_EQ(te->search("a", 0, 1, 0).size(), 0);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_from_column = 4 is out of bounds (text[p_from_line].length() + 1 = 4).");
    EXPECT_EQ(reports.error(1), "Index p_from_line = 1 is out of bounds (text.size() = 1).");
}

// -- Caret and selection --------------------------------------------------------------------------

TEST_F(TextEditTest, SelectOrdersAndClampsItsRange) {
    TextEdit *te = editor(lines({"0123456789", "0123456789", "0123456789", "0123456789"}));
    // A range whose ends are equal selects nothing, so it does not count as an active selection.
    te->select(2, 5, 2, 5);
    EXPECT_FALSE(te->is_selection_active());

    // The ends are swapped as whole positions, line and column together, when they come in reverse
    // order.
    te->select(3, 4, 1, 0);
    ASSERT_TRUE(te->is_selection_active());
    EXPECT_EQ(te->get_selection_from_line(), 1);
    EXPECT_EQ(te->get_selection_from_column(), 0);
    EXPECT_EQ(te->get_selection_to_line(), 3);
    EXPECT_EQ(te->get_selection_to_column(), 4);
    EXPECT_EQ(str(te->get_selection_text()), "0123456789\n0123456789\n0123");

    te->select(-2, -1, 9, 99);
    EXPECT_EQ(te->get_selection_from_line(), 0);
    EXPECT_EQ(te->get_selection_from_column(), 0);
    EXPECT_EQ(te->get_selection_to_line(), 3);
    EXPECT_EQ(te->get_selection_to_column(), 10);

    // Switching selecting off drops the current selection as well as refusing new ones.
    te->set_selecting_enabled(false);
    EXPECT_FALSE(te->is_selection_active());
    te->select(0, 0, 0, 3);
    EXPECT_FALSE(te->is_selection_active());

    ReportCounter reports;
    // Without a selection the getters report an error and return -1, so callers should check
    // is_selection_active() first.
    EXPECT_EQ(te->get_selection_from_line(), -1);
    EXPECT_EQ(te->get_selection_to_column(), -1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!selection.active\" is true. Returned: -1");
}

TEST_F(TextEditTest, SelectAllTakesTheWholeTextAndMovesTheCaret) {
    TextEdit *te = editor();
    // An empty text has nothing to cover, so no selection starts.
    te->select_all();
    EXPECT_FALSE(te->is_selection_active());
    te->set_text(lines({"abc", "de"}));
    te->select_all();
    ASSERT_TRUE(te->is_selection_active());
    EXPECT_EQ(te->get_selection_to_line(), 1);
    EXPECT_EQ(te->get_selection_to_column(), 2);
    // The mode matters as well as the range: finish_shift_selection later extends the selection
    // from the anchor set here.
    EXPECT_EQ(te->get_selection_mode(), TextEdit::SELECT_SHIFT);
    EXPECT_EQ(te->cursor_get_line(), 1);
    EXPECT_EQ(te->cursor_get_column(), 2);
}

TEST_F(TextEditTest, CaretClampsAndKeepsItsPixelColumnAcrossLines) {
    TextEdit *te = editor(lines({"abcdef", "ab", "abc"}));
    te->cursor_set_column(-3);
    EXPECT_EQ(te->cursor_get_column(), 0);
    te->cursor_set_line(2);
    te->cursor_set_column(99);
    EXPECT_EQ(te->cursor_get_column(), 3);
    te->cursor_set_line(0);
    te->cursor_set_column(5);
    te->cursor_set_line(1);
    EXPECT_EQ(te->cursor_get_column(), 2);
    te->cursor_set_line(0);
    EXPECT_EQ(te->cursor_get_column(), 5);
    te->cursor_set_line(-4);
    EXPECT_EQ(te->cursor_get_line(), 0);
    te->cursor_set_line(40);
    EXPECT_EQ(te->cursor_get_line(), 2);
}

TEST_F(TextEditTest, ACaretOnAHiddenLineMovesToAVisibleOne) {
    TextEdit *te = editor(lines({"0", "1", "2", "3", "4", "5"}));
    te->set_hiding_enabled(true);
    for (int i = 1; i <= 5; i++) {
        te->set_line_as_hidden(i, true);
    }
    te->cursor_set_line(3, true, false);
    EXPECT_EQ(te->cursor_get_line(), 0);
    te->cursor_set_line(3, true, true);
    EXPECT_EQ(te->cursor_get_line(), 3);
}

TEST_F(TextEditTest, WordUnderTheCaretNeedsTheCaretInsideTheWord) {
    TextEdit *te = editor("a hello b");
    te->cursor_set_column(4);
    EXPECT_EQ(str(te->get_word_under_cursor()), "hello");
    // "hello" covers columns 2 to 6. Column 7, just after it, and column 2, just before its first
    // letter, both count as outside the word.
    te->cursor_set_column(7);
    EXPECT_EQ(str(te->get_word_under_cursor()), "");
    te->cursor_set_column(2);
    EXPECT_EQ(str(te->get_word_under_cursor()), "");
}

// -- Syntax colouring -----------------------------------------------------------------------------

class TextEditColorTest : public TextEditTest {
protected:
    // The colours all differ from each other, since map() below finds a colour's name by comparing
    // values.
    const Color plain = Color(0.1f, 0.1f, 0.1f);
    const Color symbol = Color(0.2f, 0.2f, 0.2f);
    const Color number = Color(0.3f, 0.3f, 0.3f);
    const Color function = Color(0.4f, 0.4f, 0.4f);
    const Color member = Color(0.5f, 0.5f, 0.5f);
    const Color keyword = Color(0.6f, 0.6f, 0.6f);
    const Color comment = Color(0.7f, 0.7f, 0.7f);
    const Color quote = Color(0.8f, 0.8f, 0.8f);
    const Color block = Color(0.9f, 0.9f, 0.9f);

    // Like editor(), but the colours are set before the node enters the tree, where the theme
    // values are read. Regions and keywords are in place before the text is.
    TextEdit *colored(const String &p_text) {
        TextEdit *te = memnew(TextEdit);
        te->add_font_override("font", text_test_font());
        te->add_color_override("font_color", plain);
        te->add_color_override("symbol_color", symbol);
        te->add_color_override("number_color", number);
        te->add_color_override("function_color", function);
        te->add_color_override("member_variable_color", member);
        root()->add_child(te);
        te->add_keyword_color("if", keyword);
        te->add_color_region("#", "", comment);
        te->add_color_region("\"", "\"", quote);
        te->add_color_region("/*", "*/", block);
        te->set_syntax_coloring(true);
        te->set_text(p_text);
        return te;
    }
    // "column:name" for each entry of the line's colour map.
    std::string map(const TextEdit *p_te, int p_line) const {
        const std::pair<Color, const char *> names[] = {
            {plain, "plain"},     {symbol, "symbol"},   {number, "number"}, {function, "function"}, {member, "member"},
            {keyword, "keyword"}, {comment, "comment"}, {quote, "quote"},   {block, "block"}};
        std::string out;
        const TextEdit::ColorMap &colors = p_te->get_line_color_map(p_line);
        for (const TextEdit::ColorMap::Element *e = colors.front(); e; e = e->next()) {
            // Stays "?" for a colour outside the table, so an unexpected colour shows up in the
            // failure message.
            std::string name = "?";
            for (const auto &n : names) {
                if (n.first == e->get().color) {
                    name = n.second;
                }
            }
            out += (out.empty() ? "" : " ") + std::to_string(e->key()) + ":" + name;
        }
        return out;
    }
};

TEST_F(TextEditColorTest, ColourMapsPerLine) {
    // An entry holds from its column until the next one, so unchanged runs add none. Spaces take
    // the symbol colour: in "foo (x)" the entry at 3 covers both the space and the bracket.
    // Keywords must be whole words, so "ifx" and "if1" stay plain, and digits inside a word are
    // not numbers. Columns count characters and not bytes, so in "é if" the keyword starts at 2.
    struct Case {
        const char *line;
        const char *colors;
    } cases[] = {
        {"a # b", "0:plain 1:symbol 2:comment"},
        {"\"a\" b \"c\"", "0:quote 3:symbol 4:plain 5:symbol 6:quote"},
        {"\"a\\\"b\" c", "0:quote 6:symbol 7:plain"}, // the escaped quote stays inside
        {"0x1F", "0:number"},
        {"1.5e3 1_000 2f", "0:number 5:symbol 6:number 11:symbol 12:number"},
        {"a1", "0:plain"},
        {"foo (x)", "0:function 3:symbol 5:plain 6:symbol"},
        {"foo\t(x)", "0:function 3:symbol 5:plain 6:symbol"},
        {"a.b", "0:plain 1:symbol 2:member"},
        {"if x", "0:keyword 2:symbol 3:plain"},
        {"ifx if1", "0:plain 3:symbol 4:plain"},
        {"\"if\"", "0:quote"},
        {"é if", "0:plain 1:symbol 2:keyword"},
        {"éif", "0:plain"},
    };
    for (const Case &c : cases) {
        TextEdit *te = colored(String::utf8(c.line));
        EXPECT_EQ(map(te, 0), c.colors) << c.line;
        memdelete(te);
    }
}

TEST_F(TextEditColorTest, RegionsCarryOverLinesUntilClosed) {
    TextEdit *te = colored(lines({"a /* b", "c", "d */ e", "f # g", "h"}));
    EXPECT_EQ(map(te, 0), "0:plain 1:symbol 2:block");
    EXPECT_EQ(map(te, 1), "0:block");
    // The block covers its end symbol, columns 2 and 3, so other colours begin at column 4.
    EXPECT_EQ(map(te, 2), "0:block 4:symbol 5:plain");
    EXPECT_EQ(map(te, 3), "0:plain 1:symbol 2:comment");
    EXPECT_EQ(map(te, 4), "0:plain"); // a line-only region ends with its line

    // Editing the opening line recolours the lines below it.
    te->set_line(0, "a b");
    EXPECT_EQ(map(te, 1), "0:plain");
    EXPECT_EQ(map(te, 2), "0:plain 1:symbol 5:plain"); // a lone end symbol closes nothing
}

TEST_F(TextEditColorTest, KeywordLookupsAndClearing) {
    TextEdit *te = colored("if x");
    EXPECT_TRUE(te->has_keyword_color("if"));
    EXPECT_FALSE(te->has_keyword_color("else"));
    {
        ReportCounter reports;
        // An unknown keyword gives the default colour, opaque black, together with a report. Ask
        // has_keyword_color first to tell it from a keyword that really is black.
        EXPECT_EQ(te->get_keyword_color("else"), Color(0, 0, 0, 1));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"!keywords.has(p_keyword)\" is true. Returned: Color()");
        EXPECT_EQ(reports.reports()[0].function, "get_keyword_color");
    }
    EXPECT_EQ(map(te, 0), "0:keyword 2:symbol 3:plain");
    te->clear_colors();
    // "if" falls back to plain text while the space keeps its symbol colour, which comes from the
    // theme and is not cleared.
    EXPECT_EQ(map(te, 0), "0:plain 2:symbol 3:plain");

    // With black plain text, plain text needs no entry at all.
    te->add_color_override("font_color", Color(0, 0, 0, 1));
    te->set_text("abc");
    EXPECT_EQ(map(te, 0), "");
}

// -- Settings -----------------------------------------------------------------------------------

TEST_F(TextEditTest, DeselectOnFocusLossDropsASelectionWhenUnfocused) {
    TextEdit *te = editor("abc");
    // Switched off first, so that the selection made next can stand without focus and it is the
    // switching on that drops it.
    te->set_deselect_on_focus_loss_enabled(false);
    te->select(0, 0, 0, 2);
    te->set_deselect_on_focus_loss_enabled(true); // the editor has no focus
    EXPECT_FALSE(te->is_selection_active());

    // The same steps with focus held: switching the option on now leaves the selection alone.
    te->grab_focus();
    te->select(0, 0, 0, 2);
    te->set_deselect_on_focus_loss_enabled(false);
    te->set_deselect_on_focus_loss_enabled(true);
    EXPECT_TRUE(te->is_selection_active());
}

TEST_F(TextEditTest, FinishShiftSelectionExtendsFromTheAnchor) {
    TextEdit *te = editor(lines({"abc", "def"}));
    te->select_all(); // anchor (0, 0), shift mode
    te->cursor_set_line(1);
    te->cursor_set_column(1);
    // Moving the caret by itself leaves the old selection in place. This call rebuilds it from the
    // anchor (0,0) to the caret (1,1), which shortens it from the whole text to "abc\nd".
    te->finish_shift_selection();
    EXPECT_EQ(te->get_selection_to_line(), 1);
    EXPECT_EQ(te->get_selection_to_column(), 1);
    EXPECT_EQ(str(te->get_selection_text()), "abc\nd");
}

} // namespace
