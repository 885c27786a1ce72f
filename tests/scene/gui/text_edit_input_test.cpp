#include "scene/gui/text_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/object/message_queue.h"
#include "core/os/keyboard.h"
#include "main/input_default.h"
#include "scene/gui/popup_menu.h"
#include "scene/main/timer.h"
#include "scene/resources/style_box.h"
#include "tests/scene/gui/text_test_font.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

using Strings = std::vector<std::string>;

enum Mods : uint32_t {
    SHIFT = KEY_MASK_SHIFT,
    CTRL = KEY_MASK_CTRL,
    ALT = KEY_MASK_ALT,
    META = KEY_MASK_META,
};

Ref<InputEventKey> key(uint32_t p_scancode, uint32_t p_mods = 0, uint32_t p_unicode = 0) {
    Ref<InputEventKey> k;
    k.instance();
    k->set_scancode(p_scancode);
    k->set_unicode(p_unicode);
    k->set_pressed(true);
    k->set_shift(p_mods & KEY_MASK_SHIFT);
    k->set_control(p_mods & KEY_MASK_CTRL);
    k->set_alt(p_mods & KEY_MASK_ALT);
    k->set_metakey(p_mods & KEY_MASK_META);
    return k;
}

// A typed character: letters carry their upper-case key code, as a keyboard sends them.
Ref<InputEventKey> chr(char p_char, uint32_t p_mods = 0) {
    const uint32_t code = p_char >= 'a' && p_char <= 'z' ? uint32_t(p_char - 'a' + 'A') : uint32_t(p_char);
    return key(code, p_mods, uint32_t(p_char));
}

// The editor's state as "text|line:column" with "|from-to" when a selection is active.
std::string state(const TextEdit *p_edit) {
    std::string out = text(p_edit->get_text()) + "|" + std::to_string(p_edit->cursor_get_line()) + ":" +
                      std::to_string(p_edit->cursor_get_column());
    if (p_edit->is_selection_active()) {
        out += "|" + std::to_string(p_edit->get_selection_from_line()) + ":" +
               std::to_string(p_edit->get_selection_from_column()) + "-" +
               std::to_string(p_edit->get_selection_to_line()) + ":" +
               std::to_string(p_edit->get_selection_to_column());
    }
    return out;
}

class TextEditInputTest : public SpriteTreeTest {
protected:
    SignalLog *log = nullptr;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        log = memnew(SignalLog);
        OS::get_singleton()->set_clipboard("");
    }
    void TearDown() override {
        memdelete(log);
        SpriteTreeTest::TearDown();
    }

    // A focused editor in the tree holding p_text, with nothing to undo and the caret at (0, 0).
    TextEdit *edit(const char *p_text = "") {
        TextEdit *te = memnew(TextEdit);
        te->set_size(Size2(400, 200));
        root()->add_child(te);
        te->set_text(String::utf8(p_text));
        te->clear_undo_history();
        te->grab_focus();
        flush();
        return te;
    }
    static void flush() { MessageQueue::get_singleton()->flush(); }
    static void at(TextEdit *p_edit, int p_line, int p_column) {
        p_edit->cursor_set_line(p_line);
        p_edit->cursor_set_column(p_column);
    }
    // Delivers p_event as the viewport does to the focused control; true when it was accepted.
    bool send(const Ref<InputEvent> &p_event) {
        tree->input_event(p_event);
        return tree->is_input_handled();
    }
    void type(const char *p_chars) {
        for (const char *c = p_chars; *c; c++) {
            send(chr(*c));
        }
    }
};

// -- Typing and the undo steps keys make ------------------------------------------------------------

TEST_F(TextEditInputTest, TypedCharactersInsertAndMergeIntoOneUndoStep) {
    TextEdit *te = edit();
    log->listen(te, "text_changed");
    EXPECT_TRUE(send(chr('a')));
    type("bc");
    EXPECT_EQ(state(te), "abc|0:3");
    flush();
    EXPECT_EQ(log->entries, Strings{"text_changed()"}); // one per batch
    te->undo();
    EXPECT_EQ(state(te), "|0:0");
    EXPECT_FALSE(te->has_undo());

    // Keys that type nothing are left to the parents; alt does not stop typing.
    EXPECT_FALSE(send(key(KEY_ESCAPE)));
    EXPECT_FALSE(send(chr('q', CTRL)));
    EXPECT_TRUE(send(chr('q', ALT)));
    EXPECT_EQ(state(te), "q|0:1");
}

TEST_F(TextEditInputTest, ATypedCharacterReplacesTheSelectionAsOneStep) {
    TextEdit *te = edit("hello world");
    te->select(0, 0, 0, 5);
    EXPECT_TRUE(send(chr('x')));
    EXPECT_EQ(state(te), "x world|0:1");
    te->undo(); // the removal comes back selected, the caret at its end
    EXPECT_EQ(state(te), "hello world|0:5|0:0-0:5");
    te->redo();
    EXPECT_EQ(state(te), "x world|0:1");
}

TEST_F(TextEditInputTest, CommandShiftCDeletesTheSelectionAsAStepOfItsOwn) {
    // The deletion opens an undo group that no typed character closes: it is closed when the key
    // ends, so the next edit neither joins it nor makes a redo of it replay that edit too.
    TextEdit *te = edit("abc def");
    te->select(0, 0, 0, 3);
    EXPECT_FALSE(send(key(KEY_C, CTRL | SHIFT)));
    EXPECT_EQ(state(te), " def|0:0");
    type("x");
    te->undo();
    te->undo();
    EXPECT_EQ(state(te), "abc def|0:3|0:0-0:3");
    ReportCounter reports;
    te->redo();
    EXPECT_EQ(state(te), " def|0:3"); // the caret clamps to the shorter line
    te->redo();
    EXPECT_EQ(state(te), "x def|0:1");
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(TextEditInputTest, InsertTogglesOverwriteTypingThatAppendsAtTheLineEnd) {
    TextEdit *te = edit("abc");
    at(te, 0, 1);
    EXPECT_TRUE(send(key(KEY_INSERT)));
    type("x");
    EXPECT_EQ(state(te), "axc|0:2");
    te->cursor_set_column(3);
    type("y");
    EXPECT_EQ(state(te), "axcy|0:4");
    te->undo(); // each overwriting key press is one step
    EXPECT_EQ(state(te), "axc|0:3");
    te->undo();
    EXPECT_EQ(text(te->get_text()), "abc");
    EXPECT_TRUE(send(key(KEY_INSERT)));
    at(te, 0, 0);
    type("z");
    EXPECT_EQ(state(te), "zabc|0:1");
}

// -- Caret keys ---------------------------------------------------------------------------------------

TEST_F(TextEditInputTest, CaretKeysMoveByCharacterWordLineAndText) {
    struct Case {
        const char *text;
        int line, column;
        uint32_t key, mods;
        const char *expected; // state after the key
    };
    const Case cases[] = {
        {"foo bar", 0, 7, KEY_LEFT, CTRL, "foo bar|0:4"},
        {"foo bar", 0, 4, KEY_LEFT, CTRL, "foo bar|0:0"},   // over the space, then the word
        {"foo bar", 0, 0, KEY_RIGHT, CTRL, "foo bar|0:3"},
        {"foo bar", 0, 3, KEY_RIGHT, CTRL, "foo bar|0:7"},
        {"ab\ncd", 1, 0, KEY_LEFT, 0, "ab\ncd|0:2"},        // to the end of the line above
        {"ab\ncd", 0, 2, KEY_RIGHT, 0, "ab\ncd|1:0"},
        {"ab\ncd", 1, 2, KEY_RIGHT, 0, "ab\ncd|1:2"},       // the end of the text stays
        {"ab\ncd", 1, 0, KEY_LEFT, CTRL, "ab\ncd|0:2"},
        {"ab\ncd", 0, 2, KEY_RIGHT, CTRL, "ab\ncd|1:0"},
        {"abc\nd", 0, 2, KEY_UP, 0, "abc\nd|0:0"},          // the first line: to column 0
        {"abc\nd", 1, 1, KEY_DOWN, 0, "abc\nd|1:1"},       // the last line: to its end
        {"abc\nd", 1, 0, KEY_DOWN, 0, "abc\nd|1:1"},
        {"    x", 0, 5, KEY_HOME, 0, "    x|0:4"},         // the indentation first
        {"    x", 0, 4, KEY_HOME, 0, "    x|0:0"},         // then column 0
        {"    x", 0, 0, KEY_HOME, 0, "    x|0:4"},         // and back
        {"ab\ncd", 1, 1, KEY_HOME, CTRL, "ab\ncd|0:0"},
        {"ab\ncd", 0, 0, KEY_END, 0, "ab\ncd|0:2"},
        {"ab\ncd", 0, 0, KEY_END, CTRL, "ab\ncd|1:2"},
        {"ab\ncd", 0, 0, KEY_KP_1, 0, "ab\ncd|0:2"},        // keypad twins without number lock
        {"ab\ncd", 0, 0, KEY_DOWN, SHIFT, "ab\ncd|1:0|0:0-1:0"},
        {"ab\ncd", 1, 1, KEY_LEFT, SHIFT, "ab\ncd|1:0|1:0-1:1"},
        {"ab\ncd", 1, 1, KEY_HOME, CTRL | SHIFT, "ab\ncd|0:0|0:0-1:1"},
    };
    for (const Case &c : cases) {
        TextEdit *te = edit(c.text);
        at(te, c.line, c.column);
        EXPECT_TRUE(send(key(c.key, c.mods))) << c.text << " key " << c.key;
        EXPECT_EQ(state(te), c.expected) << c.text << " key " << c.key << " mods " << c.mods;
        memdelete(te);
    }
}

TEST_F(TextEditInputTest, ArrowsEndASelectionAtItsEnds) {
    TextEdit *te = edit("abcdef");
    te->select(0, 1, 0, 4);
    at(te, 0, 4);
    EXPECT_TRUE(send(key(KEY_LEFT)));
    EXPECT_EQ(state(te), "abcdef|0:1");
    te->select(0, 1, 0, 4);
    EXPECT_TRUE(send(key(KEY_RIGHT)));
    EXPECT_EQ(state(te), "abcdef|0:4");

    // Shift selections grow from their anchor and shrink back to nothing.
    at(te, 0, 2);
    send(key(KEY_RIGHT, SHIFT));
    send(key(KEY_RIGHT, SHIFT));
    EXPECT_EQ(state(te), "abcdef|0:4|0:2-0:4");
    send(key(KEY_LEFT, SHIFT));
    send(key(KEY_LEFT, SHIFT));
    EXPECT_EQ(state(te), "abcdef|0:2");
    send(key(KEY_LEFT, SHIFT));
    EXPECT_EQ(state(te), "abcdef|0:1|0:1-0:2");

    // A keypad key with number lock types its digit instead.
    te->deselect();
    EXPECT_TRUE(send(key(KEY_KP_4, 0, '4')));
    EXPECT_EQ(state(te), "a4bcdef|0:2");
}

TEST_F(TextEditInputTest, ShiftArrowsSelectNothingWhenSelectingIsOff) {
    // With selecting off the shift keys move the caret only: no selection is left active over a
    // range never set, which the next typed character would otherwise delete.
    TextEdit *te = edit("abcdef");
    te->select(0, 0, 0, 6);
    te->set_selecting_enabled(false);
    at(te, 0, 3);
    send(key(KEY_RIGHT, SHIFT));
    EXPECT_EQ(state(te), "abcdef|0:4");
    type("x");
    EXPECT_EQ(state(te), "abcdxef|0:5");
}

// -- Editing keys -------------------------------------------------------------------------------------

TEST_F(TextEditInputTest, WordDeletionStopsAtTheCharacterClass) {
    struct Case {
        const char *text;
        int column;
        uint32_t key;
        const char *expected;
    };
    const Case cases[] = {
        {"foo  ", 5, KEY_BACKSPACE, "foo|0:3"},    // two spaces: the run of spaces
        {"foo.", 4, KEY_BACKSPACE, "foo|0:3"},     // a symbol: the run of symbols
        {"foo ", 4, KEY_BACKSPACE, "|0:0"},        // one space goes with the word before it
        {"a+=b", 3, KEY_BACKSPACE, "ab|0:1"},
        {"a_b1 x", 4, KEY_BACKSPACE, " x|0:0"},    // the underscore and digits are word characters
        {"  foo", 0, KEY_DELETE, "foo|0:0"},
        {"foo bar", 0, KEY_DELETE, " bar|0:0"},
        {" bar x", 0, KEY_DELETE, " x|0:0"},       // one space goes with the word after it
        {"..ab", 0, KEY_DELETE, "ab|0:0"},
    };
    for (const Case &c : cases) {
        TextEdit *te = edit(c.text);
        at(te, 0, c.column);
        EXPECT_TRUE(send(key(c.key, CTRL)));
        EXPECT_EQ(state(te), c.expected) << c.text;
        memdelete(te);
    }
}

TEST_F(TextEditInputTest, BackspaceAndDeleteJoinLinesAndStopAtTheEnds) {
    TextEdit *te = edit("ab\ncd");
    at(te, 1, 0);
    EXPECT_TRUE(send(key(KEY_BACKSPACE)));
    EXPECT_EQ(state(te), "abcd|0:2");
    EXPECT_TRUE(send(key(KEY_DELETE)));
    EXPECT_EQ(state(te), "abd|0:2");
    at(te, 0, 3);
    EXPECT_TRUE(send(key(KEY_DELETE))); // the very end: accepted, nothing deleted
    EXPECT_EQ(state(te), "abd|0:3");
    at(te, 0, 0);
    EXPECT_TRUE(send(key(KEY_BACKSPACE)));
    EXPECT_EQ(state(te), "abd|0:0");
    EXPECT_FALSE(send(key(KEY_BACKSPACE, ALT)));

    te->select(0, 0, 0, 2);
    EXPECT_TRUE(send(key(KEY_DELETE)));
    EXPECT_EQ(state(te), "d|0:0");
}

TEST_F(TextEditInputTest, EnterCarriesTheIndentationInTabs) {
    TextEdit *te = edit("    if x:");
    at(te, 0, 9);
    EXPECT_TRUE(send(key(KEY_ENTER)));
    EXPECT_EQ(state(te), "    if x:\n\t|1:1");
    te->undo(); // one step
    EXPECT_EQ(text(te->get_text()), "    if x:");

    te->set_text("\t  ab");
    at(te, 0, 4); // a tab and two spaces, less than an indent: the spaces are dropped
    send(key(KEY_KP_ENTER));
    EXPECT_EQ(state(te), "\t  a\n\tb|1:1");

    te->set_text("abc\ndef");
    at(te, 0, 1);
    send(key(KEY_ENTER, CTRL)); // a new line below, wherever the caret stood
    EXPECT_EQ(state(te), "abc\n\ndef|1:0");
    at(te, 0, 2);
    send(key(KEY_ENTER, CTRL | SHIFT)); // and above
    EXPECT_EQ(state(te), "\nabc\n\ndef|0:0");
}

TEST_F(TextEditInputTest, TabAndShiftTabIndentTheCaretLineOrTheSelection) {
    TextEdit *te = edit("x");
    EXPECT_TRUE(send(key(KEY_TAB)));
    EXPECT_EQ(state(te), "\tx|0:1");
    EXPECT_TRUE(send(key(KEY_TAB, SHIFT)));
    EXPECT_EQ(state(te), "x|0:0");

    te->set_text("        x");
    at(te, 0, 8);
    send(key(KEY_TAB, SHIFT)); // eight spaces: back to the previous indent stop
    EXPECT_EQ(state(te), "    x|0:4");
    send(key(KEY_TAB, SHIFT));
    EXPECT_EQ(state(te), "x|0:0");

    te->set_text("a\nb");
    te->select(0, 0, 1, 1);
    send(key(KEY_TAB));
    EXPECT_EQ(text(te->get_text()), "\ta\n\tb");
    EXPECT_TRUE(te->is_selection_active());
    te->deselect();
    EXPECT_TRUE(send(key(KEY_TAB, CTRL))); // taken, and nothing typed
    EXPECT_EQ(text(te->get_text()), "\ta\n\tb");
}

TEST_F(TextEditInputTest, ReadOnlyAcceptsEditingKeysAndChangesNothing) {
    TextEdit *te = edit("ab\ncd");
    te->set_readonly(true);
    te->select(0, 0, 0, 2);
    for (const Ref<InputEventKey> &k : {key(KEY_ENTER), key(KEY_TAB), key(KEY_BACKSPACE), key(KEY_DELETE),
                                        key(KEY_Z, CTRL), key(KEY_X, CTRL), key(KEY_V, CTRL)}) {
        EXPECT_TRUE(send(k));
    }
    EXPECT_FALSE(send(chr('x')));
    EXPECT_EQ(state(te), "ab\ncd|0:0|0:0-0:2");
    EXPECT_TRUE(send(key(KEY_C, CTRL)));
    EXPECT_EQ(text(OS::get_singleton()->get_clipboard()), "ab");
    // Down keeps the selection in read-only mode; Right ends it.
    send(key(KEY_DOWN));
    EXPECT_EQ(state(te), "ab\ncd|1:0|0:0-0:2");
    send(key(KEY_RIGHT));
    EXPECT_EQ(state(te), "ab\ncd|0:2");
}

TEST_F(TextEditInputTest, AKeyStopsWhenABreakpointHandlerFreesTheEditor) {
    // Joining a line with a breakpoint to the line above moves the mark and announces it at once.
    const struct {
        uint32_t key, mods;
        int line, column;
    } cases[] = {{KEY_BACKSPACE, 0, 1, 0}, {KEY_DELETE, 0, 0, 2}, {KEY_X, CTRL, 1, 0}};
    for (const auto &c : cases) {
        TextEdit *te = edit("ab\ncd\nef");
        te->set_line_as_breakpoint(1, true);
        at(te, c.line, c.column);
        const ObjectID id = te->get_instance_id();
        log->listen(te, "breakpoint_toggled");
        log->on_delivery = [te]() { memdelete(te); };
        te->_gui_input(key(c.key, c.mods));
        EXPECT_EQ(ObjectDB::get_instance(id), nullptr) << c.key;
        EXPECT_EQ(log->entries.size(), 1u) << c.key;
        log->entries.clear();
        log->on_delivery = nullptr;
    }
}

// -- Clipboard ----------------------------------------------------------------------------------------

TEST_F(TextEditInputTest, CopyWithoutSelectionPastesTheLineAboveTheCaretLine) {
    TextEdit *te = edit("abc\ndef");
    at(te, 0, 1);
    EXPECT_TRUE(send(key(KEY_C, CTRL)));
    EXPECT_EQ(text(OS::get_singleton()->get_clipboard()), "abc");
    at(te, 1, 2);
    EXPECT_TRUE(send(key(KEY_V, CTRL)));
    EXPECT_EQ(state(te), "abc\nabc\ndef|2:0");
    te->undo();
    EXPECT_EQ(text(te->get_text()), "abc\ndef");

    // Once the clipboard holds something else, a paste is an ordinary one.
    OS::get_singleton()->set_clipboard("xy");
    at(te, 1, 1);
    te->paste();
    EXPECT_EQ(state(te), "abc\ndxyef|1:3");
}

TEST_F(TextEditInputTest, CutWithoutSelectionTakesTheWholeLineInOneStep) {
    struct Case {
        const char *text;
        int line;
        const char *expected;
    };
    const Case cases[] = {
        {"only", 0, ""},
        {"a\nb", 0, "b"},
        {"a\nbb\nc", 1, "a\nc"},
        {"a\nb", 1, "a"},
    };
    for (const Case &c : cases) {
        TextEdit *te = edit(c.text);
        at(te, c.line, 1);
        EXPECT_TRUE(send(key(KEY_X, CTRL)));
        EXPECT_EQ(text(te->get_text()), c.expected) << c.text;
        te->undo();
        EXPECT_EQ(text(te->get_text()), c.text);
        EXPECT_FALSE(te->has_undo()) << c.text;
        memdelete(te);
    }
}

TEST_F(TextEditInputTest, PasteOverTheSelectionIsOneStepAndShiftInsertPastes) {
    TextEdit *te = edit("hello world");
    OS::get_singleton()->set_clipboard("bye");
    te->select(0, 0, 0, 5);
    const Ref<InputEventKey> shift_insert = key(KEY_INSERT, SHIFT);
    EXPECT_TRUE(send(shift_insert));
    EXPECT_EQ(state(te), "bye world|0:3");
    EXPECT_EQ(shift_insert->get_scancode(), uint32_t(KEY_INSERT)); // the caller's event is unchanged
    EXPECT_TRUE(shift_insert->get_shift());
    te->undo();
    EXPECT_EQ(state(te), "hello world|0:5|0:0-0:5");

    te->select(0, 6, 0, 11);
    EXPECT_TRUE(send(key(KEY_INSERT, CTRL))); // copies
    EXPECT_EQ(text(OS::get_singleton()->get_clipboard()), "world");

    // An empty clipboard records no step of its own: undo then takes back the edit before it.
    te->deselect();
    at(te, 0, 11);
    type("!");
    OS::get_singleton()->set_clipboard("");
    te->paste();
    EXPECT_EQ(text(te->get_text()), "hello world!");
    te->undo();
    EXPECT_EQ(text(te->get_text()), "hello world");
}

// -- Context menu -------------------------------------------------------------------------------------

std::string menu_rows(const PopupMenu *p_menu) {
    std::string out;
    for (int i = 0; i < p_menu->get_item_count(); i++) {
        out += i ? "," : "";
        if (p_menu->is_item_separator(i)) {
            out += "-";
            continue;
        }
        out += text(p_menu->get_item_text(i)) + "=" + std::to_string(p_menu->get_item_id(i));
        if (p_menu->get_item_accelerator(i)) {
            out += "+";
        }
    }
    return out;
}

TEST_F(TextEditInputTest, TheMenuFollowsTheReadOnlySelectingAndShortcutSettings) {
    TextEdit *te = edit();
    const PopupMenu *menu = te->get_menu();
    EXPECT_EQ(menu_rows(menu), "Cut=0+,Copy=1+,Paste=2+,-,Select All=4+,Clear=3,-,Undo=5+,Redo=6+");
    EXPECT_EQ(menu->get_item_accelerator(8), uint32_t(KEY_MASK_CMD | KEY_MASK_SHIFT | KEY_Z));
    te->set_readonly(true);
    EXPECT_EQ(menu_rows(menu), "Copy=1+,-,Select All=4+");
    te->set_selecting_enabled(false);
    EXPECT_EQ(menu_rows(menu), "Copy=1+");
    te->set_readonly(false);
    te->set_selecting_enabled(true);
    te->set_shortcut_keys_enabled(false);
    EXPECT_EQ(menu_rows(menu), "Cut=0,Copy=1,Paste=2,-,Select All=4,Clear=3,-,Undo=5,Redo=6");
}

TEST_F(TextEditInputTest, MenuOptionsRunTheirCommandsUnlessReadOnly) {
    TextEdit *te = edit("abc");
    OS::get_singleton()->set_clipboard("x");
    te->set_readonly(true);
    te->select(0, 0, 0, 2);
    te->menu_option(TextEdit::MENU_PASTE);
    te->menu_option(TextEdit::MENU_CUT);
    te->menu_option(TextEdit::MENU_CLEAR);
    EXPECT_EQ(text(te->get_text()), "abc");
    te->menu_option(TextEdit::MENU_COPY);
    EXPECT_EQ(text(OS::get_singleton()->get_clipboard()), "ab");

    te->set_readonly(false);
    te->menu_option(TextEdit::MENU_CUT);
    EXPECT_EQ(state(te), "c|0:0");
    te->menu_option(TextEdit::MENU_UNDO);
    te->menu_option(TextEdit::MENU_SELECT_ALL);
    EXPECT_EQ(state(te), "abc|0:3|0:0-0:3");
    te->menu_option(TextEdit::MENU_CLEAR); // clears the history too
    EXPECT_EQ(state(te), "|0:0");
    EXPECT_FALSE(te->has_undo());
    te->menu_option(TextEdit::MENU_MAX);
    te->menu_option(-1);
    EXPECT_EQ(state(te), "|0:0");
}

// -- Pointer --------------------------------------------------------------------------------------------

// An editor measured in round numbers: the test font (10 pixels a character, rows 12 high with no
// spacing) and a frame without margins, drawn once so that the gutter widths are known.
class TextEditMouseTest : public TextEditInputTest {
protected:
    TextEdit *te = nullptr;
    InputDefault *input = nullptr; // holds the pointer position

    void SetUp() override {
        TextEditInputTest::SetUp();
        input = memnew(InputDefault);
    }
    void TearDown() override {
        memdelete(input);
        TextEditInputTest::TearDown();
    }

    TextEdit *mouse_edit(const char *p_text, bool p_breakpoint_gutter = false) {
        te = memnew(TextEdit);
        te->add_font_override("font", text_test_font());
        te->add_constant_override("line_spacing", 0);
        Ref<StyleBoxEmpty> empty;
        empty.instance();
        te->add_style_override("normal", empty);
        te->set_breakpoint_gutter_enabled(p_breakpoint_gutter);
        te->set_size(Size2(400, 120));
        root()->add_child(te);
        te->set_text(String::utf8(p_text));
        te->clear_undo_history();
        te->grab_focus();
        frame();
        flush();
        return te;
    }
    // The middle of the character at p_column of p_line.
    Point2 point(int p_line, int p_column) const {
        return Point2(te->get_total_gutter_width() + p_column * 10 + 2, p_line * 12 + 6);
    }
    static Ref<InputEventMouseButton> button(const Point2 &p_pos, int p_button = BUTTON_LEFT, bool p_pressed = true,
                                             uint32_t p_mods = 0, bool p_double = false) {
        Ref<InputEventMouseButton> b;
        b.instance();
        b->set_button_index(p_button);
        b->set_pressed(p_pressed);
        b->set_doubleclick(p_double);
        b->set_position(p_pos);
        b->set_global_position(p_pos);
        b->set_factor(1);
        b->set_shift(p_mods & KEY_MASK_SHIFT);
        b->set_control(p_mods & KEY_MASK_CTRL);
        b->set_alt(p_mods & KEY_MASK_ALT);
        return b;
    }
    void click(const Point2 &p_pos, uint32_t p_mods = 0, bool p_double = false) {
        te->_gui_input(button(p_pos, BUTTON_LEFT, true, p_mods, p_double));
        te->_gui_input(button(p_pos, BUTTON_LEFT, false, p_mods));
    }
    // Moves the viewport's pointer, which the selection tests read.
    void hover(const Point2 &p_pos) {
        Ref<InputEventMouseMotion> m;
        m.instance();
        m->set_position(p_pos);
        m->set_global_position(p_pos);
        input->parse_input_event(m);
        input->flush_buffered_events();
    }
};

TEST_F(TextEditMouseTest, ClicksPlaceTheCaretAndShiftClicksMoveTheSelectionEnds) {
    mouse_edit("hello world\nsecond line");
    click(point(0, 3));
    EXPECT_EQ(state(te), "hello world\nsecond line|0:3");
    click(point(1, 2), SHIFT);
    EXPECT_EQ(state(te), "hello world\nsecond line|1:2|0:3-1:2");
    click(point(0, 1), SHIFT); // before the anchor: the front end moves there
    EXPECT_EQ(state(te), "hello world\nsecond line|0:1|0:1-0:3");
    click(point(0, 3), SHIFT); // back onto the anchor: nothing selected
    EXPECT_EQ(state(te), "hello world\nsecond line|0:3");
    click(point(0, 3), SHIFT); // the caret did not move: a plain click
    EXPECT_EQ(state(te), "hello world\nsecond line|0:3");
    click(point(5, 0)); // below the text: the last line
    EXPECT_EQ(te->cursor_get_line(), 1);
}

TEST_F(TextEditMouseTest, DoubleClickSelectsAWordAndAQuickThirdClickNearByTheLine) {
    mouse_edit("one two\nthree");
    hover(point(0, 5));
    click(point(0, 5));
    click(point(0, 5), 0, true);
    EXPECT_EQ(text(te->get_selection_text()), "two");
    click(point(0, 5));
    EXPECT_EQ(text(te->get_selection_text()), "one two");
    EXPECT_EQ(te->get_selection_mode(), TextEdit::SELECT_LINE);
    click(point(0, 5)); // a fourth click is an ordinary one inside the selection: it deselects
    EXPECT_FALSE(te->is_selection_active());

    // The third click counts only less than five pixels from the double click.
    for (const float offset : {4.0f, 5.0f}) {
        te->deselect();
        hover(point(0, 1));
        click(point(0, 1), 0, true);
        EXPECT_EQ(text(te->get_selection_text()), "one");
        hover(point(0, 1) + Vector2(0, offset));
        click(point(0, 1) + Vector2(0, offset));
        EXPECT_EQ(te->is_selection_active(), offset < 5) << offset;
    }
}

TEST_F(TextEditMouseTest, APressInsideTheSelectionArmsADragAndAReleaseDeselects) {
    mouse_edit("abcdef");
    te->select(0, 1, 0, 5);
    hover(point(0, 3));
    te->_gui_input(button(point(0, 3)));
    EXPECT_TRUE(te->is_selection_active()); // kept: the selected text may be dragged
    EXPECT_EQ(text(te->get_drag_data(point(0, 3))), "bcde");
    te->_gui_input(button(point(0, 3), BUTTON_LEFT, false));
    EXPECT_FALSE(te->is_selection_active());
    EXPECT_EQ(te->get_drag_data(point(0, 3)).get_type(), Variant::NIL); // not armed any more
}

TEST_F(TextEditMouseTest, DroppedTextReplacesTheSelectionOrMovesTheDraggedOne) {
    mouse_edit("abc def");
    te->select(0, 4, 0, 7);
    hover(point(0, 5));
    te->drop_data(point(0, 5), 42); // not text: nothing
    EXPECT_EQ(state(te), "abc def|0:0|0:4-0:7");
    te->drop_data(point(0, 5), "xy"); // from outside, onto the selection
    EXPECT_EQ(state(te), "abc xy|0:6|0:4-0:6");
    te->undo();
    EXPECT_EQ(text(te->get_text()), "abc def");

    // Dragging "abc" to the end of the line moves it there, shown selected.
    te->select(0, 0, 0, 3);
    hover(point(0, 1));
    te->_gui_input(button(point(0, 1)));
    hover(point(0, 7));
    te->drop_data(point(0, 7), te->get_drag_data(point(0, 1)));
    EXPECT_EQ(state(te), " defabc|0:7|0:4-0:7");
    te->undo();
    EXPECT_EQ(text(te->get_text()), "abc def");
}

TEST_F(TextEditMouseTest, TheBreakpointGutterTogglesWithAFewPixelsOfSlack) {
    mouse_edit("a\nb\nc", true);
    const int width = te->get_total_gutter_width(); // the marker strip only: row height * 55 / 100
    ASSERT_EQ(width, 6);
    log->listen(te, "breakpoint_toggled");
    const struct {
        float x;
        bool toggles;
    } cases[] = {{-5, true}, {-6, false}, {3, true}, {4, false}};
    for (const auto &c : cases) {
        log->entries.clear();
        te->_gui_input(button(Point2(c.x, 12 + 6)));
        EXPECT_EQ(te->is_line_set_as_breakpoint(1), c.toggles) << c.x;
        EXPECT_EQ(log->entries, c.toggles ? Strings{"breakpoint_toggled(1)"} : Strings{}) << c.x;
        te->set_line_as_breakpoint(1, false);
    }
}

// The fold strip (rows 12 high: 6 wide, from x 0) folds a foldable row and unfolds a folded one
// with the breakpoint strip's slack; after a folded line's text, its marker unfolds it from
// 2 pixels before the line's end on. Neither press moves the caret.
TEST_F(TextEditMouseTest, TheFoldGutterAndTheFoldedLineMarkerFoldAndUnfold) {
    mouse_edit("a:\n\tb\nc");
    te->set_hiding_enabled(true);
    te->set_draw_fold_gutter(true);
    te->cursor_set_line(2);
    frame();
    flush();
    ASSERT_EQ(te->get_total_gutter_width(), 6);
    click(Point2(-6, 6)); // outside the slack: an ordinary click
    EXPECT_FALSE(te->is_folded(0));
    te->cursor_set_line(2);
    click(Point2(3, 6));
    EXPECT_TRUE(te->is_folded(0));
    EXPECT_TRUE(te->is_line_hidden(1));
    EXPECT_EQ(te->cursor_get_line(), 2);
    click(Point2(-5, 6));
    EXPECT_FALSE(te->is_folded(0));
    click(Point2(1, 24)); // "c" cannot fold: nothing at all
    EXPECT_FALSE(te->is_folded(2));
    EXPECT_EQ(te->cursor_get_line(), 2);

    // The marker's left edge: 6 of gutter and "a:" 20 wide, so 26; it takes x from 24 on.
    te->fold_line(0);
    click(Point2(23, 6));
    EXPECT_TRUE(te->is_folded(0)); // a click in the text: the caret goes to the line's end
    EXPECT_EQ(te->cursor_get_line(), 0);
    click(Point2(24, 6));
    EXPECT_FALSE(te->is_folded(0));
}

TEST_F(TextEditMouseTest, TheWheelScrollsRowsOrPixelsAndNotWithCommand) {
    std::string many;
    for (int i = 0; i < 40; i++) {
        many += "line " + std::to_string(i) + "\n";
    }
    mouse_edit(many.c_str());
    te->_gui_input(button(Point2(50, 50), BUTTON_WHEEL_DOWN, true, CTRL));
    EXPECT_DOUBLE_EQ(te->get_v_scroll(), 0);
    te->_gui_input(button(Point2(50, 50), BUTTON_WHEEL_DOWN));
    EXPECT_DOUBLE_EQ(te->get_v_scroll(), 3);
    te->_gui_input(button(Point2(50, 50), BUTTON_WHEEL_DOWN, true, ALT));
    EXPECT_DOUBLE_EQ(te->get_v_scroll(), 18);
    te->_gui_input(button(Point2(50, 50), BUTTON_WHEEL_UP));
    EXPECT_DOUBLE_EQ(te->get_v_scroll(), 15);
    EXPECT_EQ(te->cursor_get_line(), 0); // the wheel leaves the caret

    Ref<InputEventPanGesture> pan;
    pan.instance();
    pan->set_delta(Vector2(0, -2));
    te->_gui_input(pan);
    EXPECT_DOUBLE_EQ(te->get_v_scroll(), 13);
}

TEST_F(TextEditMouseTest, PageKeysMoveTheCaretByTheVisibleRows) {
    std::string many;
    for (int i = 0; i < 30; i++) {
        many += "l" + std::to_string(i) + "\n";
    }
    mouse_edit(many.c_str());
    ASSERT_EQ(te->get_visible_rows(), 10); // 120 pixels of 12-pixel rows
    EXPECT_TRUE(send(key(KEY_PAGEDOWN)));
    EXPECT_EQ(te->cursor_get_line(), 9);
    send(key(KEY_PAGEDOWN, SHIFT));
    EXPECT_EQ(te->cursor_get_line(), 18);
    EXPECT_EQ(te->get_selection_from_line(), 9);
    send(key(KEY_PAGEUP));
    EXPECT_EQ(te->cursor_get_line(), 9);
    EXPECT_FALSE(te->is_selection_active());
}

TEST_F(TextEditMouseTest, RightClickKeepsASelectionItHitsAndOpensTheMenu) {
    mouse_edit("abcdef\nghi");
    type("x");
    te->select(0, 1, 0, 4);
    at(te, 0, 4);
    hover(point(0, 2));
    te->_gui_input(button(point(0, 2), BUTTON_RIGHT));
    EXPECT_EQ(state(te), "xabcdef\nghi|0:4|0:1-0:4");
    PopupMenu *menu = te->get_menu();
    EXPECT_TRUE(menu->is_visible());
    EXPECT_FALSE(menu->is_item_disabled(menu->get_item_index(TextEdit::MENU_UNDO)));
    EXPECT_TRUE(menu->is_item_disabled(menu->get_item_index(TextEdit::MENU_REDO)));
    menu->hide();

    hover(point(1, 1));
    te->_gui_input(button(point(1, 1), BUTTON_RIGHT));
    EXPECT_EQ(state(te), "xabcdef\nghi|1:1"); // outside it: deselected, the caret follows
    menu->hide();

    te->set_right_click_moves_caret(false);
    te->_gui_input(button(point(0, 0), BUTTON_RIGHT));
    EXPECT_EQ(state(te), "xabcdef\nghi|1:1");
    menu->hide();

    // The menu key opens it too, unless the menu is switched off.
    EXPECT_TRUE(send(key(KEY_MENU)));
    EXPECT_TRUE(menu->is_visible());
    menu->hide();
    te->grab_focus();
    te->set_context_menu_enabled(false);
    EXPECT_TRUE(send(key(KEY_MENU)));
    EXPECT_FALSE(menu->is_visible());
    te->_gui_input(button(point(0, 0), BUTTON_RIGHT));
    EXPECT_FALSE(menu->is_visible());
}

// Claims the primary clipboard feature for one test.
struct PrimaryClipboard {
    PrimaryClipboard() { scene_test_os()->primary_clipboard = true; }
    ~PrimaryClipboard() { scene_test_os()->primary_clipboard = false; }
};

TEST_F(TextEditMouseTest, MiddleClickPastesThePrimaryClipboardWhereItClicks) {
    mouse_edit("abc");
    OS::get_singleton()->set_clipboard_primary("XY");
    te->_gui_input(button(point(0, 1), BUTTON_MIDDLE)); // without the feature: nothing
    EXPECT_EQ(state(te), "abc|0:0");

    PrimaryClipboard primary;
    te->_gui_input(button(point(0, 1), BUTTON_MIDDLE));
    EXPECT_EQ(state(te), "aXYbc|0:3");
    te->set_readonly(true);
    te->_gui_input(button(point(0, 0), BUTTON_MIDDLE));
    EXPECT_EQ(state(te), "aXYbc|0:3");
    te->set_readonly(false);

    // An empty primary clipboard moves the caret and records nothing: undo and redo take back and
    // bring back the paste alone, with no broken group to report.
    OS::get_singleton()->set_clipboard_primary("");
    te->_gui_input(button(point(0, 5), BUTTON_MIDDLE));
    EXPECT_EQ(state(te), "aXYbc|0:5");
    ReportCounter reports;
    te->undo();
    EXPECT_EQ(text(te->get_text()), "abc");
    te->redo();
    EXPECT_EQ(text(te->get_text()), "aXYbc");
    EXPECT_EQ(reports.count(), 0);
}

// -- Completion ---------------------------------------------------------------------------------------

TextEdit::CompletionOption option(const char *p_text, int p_kind = 0) {
    TextEdit::CompletionOption o;
    o.kind = p_kind;
    o.display = String::utf8(p_text);
    o.insert_text = o.display;
    return o;
}

Vector<TextEdit::CompletionOption> options(std::initializer_list<const char *> p_texts, int p_kind = 0) {
    Vector<TextEdit::CompletionOption> out;
    for (const char *t : p_texts) {
        out.push_back(option(t, p_kind));
    }
    return out;
}

TEST_F(TextEditInputTest, TheCompletionBoxWrapsAtItsEndsAndClosesOnKeysThatTypeNothing) {
    TextEdit *te = edit();
    te->code_complete(options({"alpha", "beta", "gamma"}), false);
    ASSERT_TRUE(te->is_completion_active());
    const auto current = [te]() { return text(te->get_completion_current().display); };
    EXPECT_EQ(current(), "alpha");
    EXPECT_TRUE(send(key(KEY_UP)));
    EXPECT_EQ(current(), "gamma");
    EXPECT_TRUE(send(key(KEY_DOWN)));
    EXPECT_EQ(current(), "alpha");
    EXPECT_TRUE(send(key(KEY_PAGEDOWN))); // seven rows a page, stopped at the last
    EXPECT_EQ(current(), "gamma");
    EXPECT_TRUE(send(key(KEY_HOME)));
    EXPECT_EQ(current(), "alpha");
    EXPECT_TRUE(send(key(KEY_SHIFT)));
    EXPECT_TRUE(te->is_completion_active());

    // Typing narrows the box; Home at the first row closes it and moves the caret.
    type("g");
    EXPECT_EQ(current(), "gamma");
    send(key(KEY_HOME));
    EXPECT_FALSE(te->is_completion_active());
    EXPECT_EQ(state(te), "g|0:0");

    te->code_complete(options({"gamma"}), false);
    EXPECT_FALSE(send(key(KEY_ESCAPE))); // closes the box, then types nothing
    EXPECT_FALSE(te->is_completion_active());
    at(te, 0, 1);
    te->code_complete(options({"delta"}), false); // nothing begins with "g"
    EXPECT_FALSE(te->is_completion_active());
}

TEST_F(TextEditInputTest, ConfirmingReplacesTheWordAndMergesBrackets) {
    struct Case {
        const char *text;
        int column;
        const char *option;
        const char *expected;
    };
    const Case cases[] = {
        {"fo", 2, "foo", "foo|0:3"},
        {"fo", 2, "foo(", "foo(|0:4"},            // no closing bracket is added
        {"fo(x)", 2, "foo(", "foo(x)|0:4"},       // a bracket already there is kept, not doubled
        {"fo(x)", 2, "foo()", "foo(x)|0:4"},      // an empty call before one: into it
        {"\"ab\"", 3, "abc\"", "\"abc\"|0:5"}, // a closing quote already there
    };
    for (const Case &c : cases) {
        TextEdit *te = edit(c.text);
        at(te, 0, c.column);
        te->code_complete(options({c.option}), false);
        ASSERT_TRUE(te->is_completion_active()) << c.text;
        EXPECT_TRUE(send(key(KEY_ENTER)));
        EXPECT_EQ(state(te), c.expected) << c.text << " + " << c.option;
        EXPECT_FALSE(te->is_completion_active());
        te->undo(); // one step
        EXPECT_EQ(text(te->get_text()), c.text);
        memdelete(te);
    }
}

TEST_F(TextEditInputTest, CommandSpaceAsksForCompletionAfterAWordOrAPrefix) {
    struct Case {
        const char *text;
        bool asked;
    };
    const Case cases[] = {
        {"ab", true},  // right after a word
        {"a.", true},  // after a prefix
        {"a. ", true}, // after a prefix and a space
        {"a ", false},
        {"a+", false},
        {"'a ", true}, // inside quotes
        {"", false},
    };
    for (const Case &c : cases) {
        TextEdit *te = edit(c.text);
        Vector<String> prefixes;
        prefixes.push_back(".");
        te->set_completion(true, prefixes);
        at(te, 0, int(strlen(c.text)));
        log->listen(te, "request_completion");
        EXPECT_TRUE(send(key(KEY_SPACE, CTRL, ' ')));
        EXPECT_EQ(log->entries.size(), c.asked ? 1u : 0u) << c.text;
        EXPECT_EQ(text(te->get_text()), c.text); // nothing typed
        log->entries.clear();
        memdelete(te);
    }

    // A box holding options of one of the kinds 2, 7 and 8 only ignores further requests.
    TextEdit *te = edit("ab");
    te->set_completion(true, Vector<String>());
    at(te, 0, 2);
    log->listen(te, "request_completion");
    te->code_complete(options({"abc", "abd"}, 8), false);
    te->_request_completion();
    EXPECT_TRUE(log->entries.empty());
    te->code_complete(options({"abc", "abd"}, 3), false);
    te->_request_completion();
    EXPECT_EQ(log->entries.size(), 1u);

    // Without completion switched on Command+Space is left to the parents.
    te->set_completion(false, Vector<String>());
    EXPECT_FALSE(send(key(KEY_SPACE, CTRL, ' ')));
}

TEST_F(TextEditInputTest, EscapeAndAClosingBracketClearTheCallHint) {
    TextEdit *te = edit();
    te->set_code_hint("f(a, b)");
    EXPECT_TRUE(send(key(KEY_ESCAPE)));
    EXPECT_EQ(text(te->get_code_hint()), "");
    EXPECT_FALSE(send(key(KEY_ESCAPE)));
    te->set_code_hint("f(a, b)");
    type("x");
    EXPECT_EQ(text(te->get_code_hint()), "f(a, b)");
    type(")");
    EXPECT_EQ(text(te->get_code_hint()), "");
    EXPECT_EQ(state(te), "x)|0:2");
}

TEST_F(TextEditInputTest, WordColumnsInALineHonourCaseAndWholeWords) {
    struct Case {
        const char *key;
        const char *line;
        uint32_t flags;
        int from, expected;
    };
    const Case cases[] = {
        {"ab", "cab ab", TextEdit::SEARCH_WHOLE_WORDS, 0, 4},
        {"ab", "cab ab", 0, 0, 1},
        {"AB", "cab ab", 0, 0, 1},
        {"AB", "cab ab", TextEdit::SEARCH_MATCH_CASE, 0, -1},
        {"ab", "cab ab", 0, 2, 4},
        {"ab", "cab ab", 0, 99, 1}, // a column outside the line starts at 0
        {"", "cab ab", 0, 0, -1},
        {"ab", "ab_", TextEdit::SEARCH_WHOLE_WORDS, 0, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TextEdit::_word_column_in_line(c.key, c.line, c.flags, c.from), c.expected)
            << c.key << " in " << c.line << " from " << c.from;
    }
}

// -- Script interface ---------------------------------------------------------------------------------

TEST_F(TextEditInputTest, ScriptsCallTheBoundMethodsWithTheirDefaults) {
    TextEdit *te = edit("abc\ndefgh\nij");
    EXPECT_EQ(int(te->call("get_line_count")), 3);
    te->call("cursor_set_line", 1);
    te->call("cursor_set_column", 4);
    EXPECT_EQ(state(te), "abc\ndefgh\nij|1:4");
    te->call("select", 0, 1, 1, 2);
    EXPECT_EQ(text(te->call("get_selection_text")), "bc\nde");
    te->call("_gui_input", Variant(static_cast<const Object *>(chr('z').ptr())));
    EXPECT_EQ(text(te->get_text()), "azfgh\nij");
    EXPECT_EQ(int(te->call("get_line_width", 0)), int(te->get_line_width(0, -1)));
    te->call("add_color_region", "#", "", Color(1, 0, 0));
    EXPECT_EQ(te->get_color_regions().size(), 1);

    const Array breakpoints = te->call("get_breakpoints");
    EXPECT_EQ(breakpoints.size(), 0);
    te->call("set_line_as_breakpoint", 1, true);
    const Array marked = te->call("get_breakpoints");
    ASSERT_EQ(marked.size(), 1);
    EXPECT_EQ(int(marked[0]), 1);
}

TEST_F(TextEditInputTest, TheClassRegistersItsMethodsConstantsPropertiesAndSignals) {
    List<MethodInfo> methods;
    ClassDB::get_method_list("TextEdit", &methods, true);
    EXPECT_EQ(methods.size(), 136); // the script interface's 135 and the callback adopting a fresh scroll bar
    const MethodBind *set_line = ClassDB::get_method("TextEdit", "cursor_set_line");
    ASSERT_NE(set_line, nullptr);
    ASSERT_EQ(set_line->get_default_argument_count(), 3);
    EXPECT_EQ(bool(set_line->get_default_argument(1)), true);
    EXPECT_EQ(bool(set_line->get_default_argument(2)), true);
    EXPECT_EQ(int(set_line->get_default_argument(3)), 0);

    bool valid = false;
    EXPECT_EQ(ClassDB::get_integer_constant("TextEdit", "SEARCH_BACKWARDS", &valid), 4);
    EXPECT_TRUE(valid);
    EXPECT_EQ(ClassDB::get_integer_constant("TextEdit", "SEARCH_RESULT_LINE"), 1);
    EXPECT_EQ(ClassDB::get_integer_constant("TextEdit", "MENU_MAX"), 7);
    EXPECT_EQ(ClassDB::get_integer_constant_enum("TextEdit", "SEARCH_BACKWARDS"), StringName());

    // The two groups hold the last six properties, in the order of registration.
    List<PropertyInfo> list;
    ClassDB::get_property_list("TextEdit", &list, true);
    Strings names;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        names.push_back(text(E->get().name));
    }
    ASSERT_EQ(names.size(), 33u);
    EXPECT_EQ(names.front(), "text");
    EXPECT_EQ(Strings(names.end() - 8, names.end()),
              (Strings{"Minimap", "minimap_draw", "minimap_width", "Caret", "caret_block_mode", "caret_blink",
                       "caret_blink_speed", "caret_moving_by_right_click"}));

    TextEdit *te = edit();
    EXPECT_FLOAT_EQ(float(te->get("caret_blink_speed")), 0.65f);
    te->set("caret_blink_speed", 20.0f); // the range is an editor hint only
    EXPECT_FLOAT_EQ(te->cursor_get_blink_speed(), 20.0f);

    List<MethodInfo> signals;
    ClassDB::get_signal_list("TextEdit", &signals, true);
    Strings signal_names;
    for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
        signal_names.push_back(text(E->get().name));
    }
    std::sort(signal_names.begin(), signal_names.end());
    EXPECT_EQ(signal_names, (Strings{"breakpoint_toggled", "cursor_changed", "info_clicked", "request_completion",
                                     "symbol_lookup", "text_changed"}));
    MethodInfo lookup;
    ASSERT_TRUE(ClassDB::get_signal("TextEdit", "symbol_lookup", &lookup));
    ASSERT_EQ(lookup.arguments.size(), 3);
    EXPECT_EQ(text(lookup.arguments[0].name), "symbol");
    EXPECT_EQ(lookup.arguments[0].type, Variant::STRING);
    EXPECT_EQ(text(lookup.arguments[2].name), "column");
}

// -- Minimap and completion box clicks -----------------------------------------------------------------

// 100 lines in rows 12 high: the 120 pixels show rows 0 to 9 (the last fully shown line is 9), the
// vertical range is 100.999 with a page of 10.999. The minimap covers x 320 to 400 in rows 3 pixels
// apart; at the top of the text minimap row r is line r.
class TextEditMinimapTest : public TextEditMouseTest {
protected:
    void minimap_edit() {
        String lines;
        for (int i = 0; i < 100; i++) {
            lines += String(i ? "\n" : "") + "line" + itos(i);
        }
        mouse_edit("");
        te->set_text(lines);
        te->draw_minimap(true);
        frame();
        flush();
    }
    void press(const Point2 &p_pos) {
        hover(p_pos);
        te->_gui_input(button(p_pos));
    }
    void drag_to(const Point2 &p_pos) {
        hover(p_pos);
        Ref<InputEventMouseMotion> m;
        m.instance();
        m->set_position(p_pos);
        m->set_global_position(p_pos);
        m->set_button_mask(BUTTON_MASK_LEFT);
        te->_gui_input(m);
    }
};

TEST_F(TextEditMinimapTest, APressOffTheViewBandCentresTheViewOnTheRowItHits) {
    const struct {
        float x, y;
        double scroll; // vertical value after the press
        const char *caret;
    } cases[] = {
        {350, 90, 26, "0:0"}, // row 30: the view starts half a page (5 rows) above, at line 26
        {350, 27, 5, "0:0"},  // row 9, the last fully shown line, is not part of the band
        {320, 90, 26, "0:0"}, // the strip's left edge belongs to it
        {319, 90, 0, "7:5"},  // left of it: an ordinary click on line 7, past its end
    };
    for (const auto &c : cases) {
        minimap_edit();
        press(Point2(c.x, c.y));
        EXPECT_EQ(te->get_v_scroll(), c.scroll) << c.x << "," << c.y;
        EXPECT_EQ(te->first_visible_line(), int(c.scroll)) << c.x << "," << c.y;
        EXPECT_EQ(std::to_string(te->cursor_get_line()) + ":" + std::to_string(te->cursor_get_column()), c.caret)
            << c.x << "," << c.y;
        te->_gui_input(button(Point2(c.x, c.y), BUTTON_LEFT, false));
        memdelete(te);
    }
}

TEST_F(TextEditMinimapTest, DraggingTheViewBandScrollsByTheRatioOfTheTravel) {
    minimap_edit();
    press(Point2(350, 10)); // row 3, inside the band of lines 0 to 8: nothing moves yet
    EXPECT_EQ(te->get_v_scroll(), 0);
    // The travel over the minimap's height (the text area's 120 pixels, smaller than 3 x 100.999)
    // is the ratio added: 30 / 120 of the range is 25.25 rows, on whole rows 25.
    drag_to(Point2(350, 40));
    EXPECT_EQ(te->get_v_scroll(), 25);
    EXPECT_EQ(te->first_visible_line(), 25);
    drag_to(Point2(350, 130)); // the whole range: held at the last page
    EXPECT_EQ(te->get_v_scroll(), 90);
    drag_to(Point2(350, 0)); // above the press: back to the top
    EXPECT_EQ(te->get_v_scroll(), 0);
    EXPECT_EQ(te->cursor_get_line(), 0); // neither the caret nor a selection moved
    EXPECT_EQ(te->cursor_get_column(), 0);
    EXPECT_FALSE(te->is_selection_active());

    // After the release the same motion scrolls nothing.
    te->_gui_input(button(Point2(350, 0), BUTTON_LEFT, false));
    drag_to(Point2(350, 40));
    EXPECT_EQ(te->get_v_scroll(), 0);
}

TEST_F(TextEditMouseTest, ClicksInTheCompletionBoxPickScrollAndConfirmOptions) {
    mouse_edit("a");
    te->cursor_set_column(1);
    te->code_complete(options({"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}), false);
    ASSERT_TRUE(te->is_completion_active());
    // Seven rows of 12 pixels from (100, 50), the first showing option 4.
    te->set_completion_box(TextEdit::IntRect{100, 50, 120, 84}, 4);
    te->set_code_hint("f(x)");
    const auto current = [this]() { return text(te->get_completion_current().display); };

    te->_gui_input(button(Point2(150, 50 + 2 * 12 + 5))); // the third row
    EXPECT_EQ(current(), "a6");
    te->_gui_input(button(Point2(150, 50 + 2 * 12 + 5), BUTTON_LEFT, false)); // a release does nothing
    EXPECT_TRUE(te->is_completion_active());
    te->_gui_input(button(Point2(219, 133))); // the last pixel: row 6 is past the options
    EXPECT_EQ(current(), "a9");
    EXPECT_EQ(text(te->get_code_hint()), "f(x)"); // clicks in the box leave the hint

    // The wheel steps by one option and stops at either end.
    te->_gui_input(button(Point2(150, 60), BUTTON_WHEEL_DOWN));
    EXPECT_EQ(current(), "a9");
    te->_gui_input(button(Point2(150, 60), BUTTON_WHEEL_UP));
    EXPECT_EQ(current(), "a8");
    te->_gui_input(button(Point2(150, 60), BUTTON_RIGHT)); // other buttons do nothing
    EXPECT_EQ(current(), "a8");
    EXPECT_EQ(state(te), "a|0:1");

    // A double click confirms the option under it.
    te->_gui_input(button(Point2(150, 55), BUTTON_LEFT, true, 0, true));
    EXPECT_FALSE(te->is_completion_active());
    EXPECT_EQ(state(te), "a4|0:2");

    // A press outside the box closes it and is then an ordinary click, which clears the hint.
    te->code_complete(options({"a40", "a41"}), false);
    te->set_completion_box(TextEdit::IntRect{100, 50, 120, 84}, 0);
    te->_gui_input(button(Point2(99, 55)));
    EXPECT_FALSE(te->is_completion_active());
    EXPECT_EQ(state(te), "a4|0:2"); // x 99 is past the end of the line
    EXPECT_EQ(text(te->get_code_hint()), "");
    te->code_complete(options({"a40", "a41"}), false);
    te->_gui_input(button(point(0, 1)));
    EXPECT_FALSE(te->is_completion_active());
    EXPECT_EQ(state(te), "a4|0:1");
}

// The timers and the menu are children a script can reach (get_menu hands the menu out) and free.
// Each one freed counts as absent: the editor goes on without what it served.
TEST_F(TextEditMouseTest, TimersAndTheMenuFreedByAScriptAreDropped) {
    for (int child = 2; child < 6; child++) { // after the two bars: blink, idle, click timers, menu
        mouse_edit("abc def\nghi");
        te->cursor_set_blink_enabled(true);
        Node *freed = te->get_child(child);
        ASSERT_TRUE(child < 5 ? Object::cast_to<Timer>(freed) != nullptr
                              : Object::cast_to<PopupMenu>(freed) != nullptr)
            << child;
        const bool menu_freed = freed == te->get_menu();
        const bool idle_freed = freed == te->get_idle_detect_timer();
        memdelete(freed); // as a script's free() does

        ReportCounter reports;
        type("x");           // restarts the idle timer and the blink
        hover(point(1, 2));
        te->_gui_input(button(point(1, 2))); // a drag step starts the click timer
        hover(point(0, 5));
        Ref<InputEventMouseMotion> drag;
        drag.instance();
        drag->set_position(point(0, 5));
        drag->set_button_mask(BUTTON_MASK_LEFT);
        te->_gui_input(drag);
        te->_gui_input(button(point(0, 5), BUTTON_LEFT, false));
        const auto close_menu = [this]() {
            if (PopupMenu *menu = te->get_menu()) {
                menu->hide();
            }
        };
        te->_gui_input(button(point(0, 1), BUTTON_RIGHT)); // the context menu
        close_menu();
        send(key(KEY_MENU));
        close_menu();
        te->set_readonly(true); // rebuilds the menu's rows
        te->set_readonly(false);
        te->cursor_set_blink_speed(0.5f);
        frame();
        flush();
        EXPECT_EQ(reports.count(), child == 2 ? 1 : 0) << child; // the blink speed needs its timer
        EXPECT_EQ(te->get_menu() == nullptr, menu_freed) << child;
        EXPECT_EQ(te->get_idle_detect_timer() == nullptr, idle_freed) << child;
        EXPECT_EQ(te->cursor_get_blink_speed(), child == 2 ? 0.0f : 0.5f) << child;
        EXPECT_EQ(text(te->get_text()), "xabc def\nghi") << child;
        memdelete(te);
    }
}

// While text is dragged over the editor, the caret follows the pointer, and the pointer on the
// first or on the last fully shown row scrolls the view by one line for each motion. 30 lines,
// 10 rows shown.
TEST_F(TextEditMouseTest, DraggedTextOverTheEdgeRowsScrollsALineAtATime) {
    String lines;
    for (int i = 0; i < 30; i++) {
        lines += String(i ? "\n" : "") + "line" + itos(i);
    }
    mouse_edit("");
    te->set_text(lines);
    frame();
    te->set_v_scroll(10);
    ASSERT_EQ(te->first_visible_line(), 10);
    te->force_drag("xy", nullptr);
    const float x = point(0, 2).x;
    const struct {
        float y;
        int first_line; // after the motion
        int caret_line;
    } steps[] = {
        {6, 9, 10},   // the top row shows line 10: the caret goes there, the view up by one
        {7, 8, 9},    // still the top row, now line 9: up by one again
        {114, 9, 17}, // the last row shows line 17, the last fully shown one: down by one
        {66, 9, 14},  // a middle row: the caret alone
    };
    const auto over = [this](const Point2 &p_pos) {
        hover(p_pos);
        Ref<InputEventMouseMotion> m;
        m.instance();
        m->set_position(p_pos);
        m->set_global_position(p_pos);
        te->_gui_input(m);
    };
    for (const auto &step : steps) {
        over(Point2(x, step.y));
        EXPECT_EQ(te->first_visible_line(), step.first_line) << step.y;
        EXPECT_EQ(te->cursor_get_line(), step.caret_line) << step.y;
        EXPECT_EQ(te->cursor_get_column(), 2) << step.y;
    }
    // A read-only editor takes no dropped text: the pointer moves neither caret nor view.
    te->set_readonly(true);
    over(Point2(x, 6));
    EXPECT_EQ(te->first_visible_line(), 9);
    EXPECT_EQ(te->cursor_get_line(), 14);
}

} // namespace
