/*
 * Checks a single-line text field through its calls, its key and mouse events and the signals it
 * emits. line_edit() puts a field with fixed 8-pixel cells into the tree and connects its text
 * signals to one log, which take() reads and empties, so each comparison covers only what came
 * since the previous take(). Most events go straight to _gui_input; accepted() sends them through
 * the tree instead, to learn whether the focused field consumed them. Removing text announces
 * itself through the message queue, and so does drawing, so tests call flush() before they look at
 * a deferred signal or at draw commands. The pixel positions in the tests follow from the cell
 * width and the box margins.
 */
#include "scene/gui/line_edit.h"

#include <gtest/gtest.h>

#include "core/config/project_settings.h"

#include "core/object/message_queue.h"
#include "scene/gui/popup_menu.h"
#include "core/os/keyboard.h"
#include "tests/scene/2d/sprite_test_utils.h"
#include "tests/scene/gui/cell_font.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/signal_log.h"

namespace {

using Strings = std::vector<std::string>;

// The default theme with a font of 8-pixel cells (cell_font.h: height 14, ascent 11) in place of
// the built-in one; the "normal" and "focus" boxes have margins of 5, "read_only" of 6;
// "minimum_spaces" 12.
class LineEditTest : public SpriteTreeTest {
protected:
    // Owned by the fixture: made in SetUp, freed in TearDown, and shared by all fields that
    // line_edit() makes in one test.
    SignalLog *log = nullptr;

    void SetUp() override {
        SpriteTreeTest::SetUp();
        // SetUp runs once per test, while a registered class stays known to ClassDB, so the
        // registration must be skipped when an earlier test already did it.
        if (!ClassDB::class_exists("SignalLog")) {
            ClassDB::register_class<SignalLog>();
        }
        log = memnew(SignalLog);
    }
    void TearDown() override {
        // Teardown mirrors SetUp: the log goes first, then the base fixture's tree.
        memdelete(log);
        SpriteTreeTest::TearDown();
    }

    // Returns a field that is already in the tree. The signals are connected after the text is
    // set, so nothing the initial text emits reaches the log.
    LineEdit *line_edit(const char *p_text = "") {
        LineEdit *le = memnew(LineEdit);
        le->add_font_override("font", cell_font());
        root()->add_child(le);
        le->set_text(String::utf8(p_text));
        log->listen(le, "text_changed");
        log->listen(le, "text_change_rejected");
        log->listen(le, "text_entered");
        return le;
    }
    // Copies the entries before clearing them, so a second call with no signal in between returns
    // an empty list.
    Strings take() {
        Strings out = log->entries;
        log->entries.clear();
        return out;
    }
    static void flush() { MessageQueue::get_singleton()->flush(); }

    // Builds a key press, never a release. A zero p_unicode stands for a key that yields no
    // character, which is how the keypad test tells a digit from a move; p_mods is tested bit by
    // bit against the shift, control and alt masks.
    static Ref<InputEventKey> key(uint32_t p_scancode, uint32_t p_unicode = 0, uint32_t p_mods = 0) {
        Ref<InputEventKey> k;
        k.instance();
        k->set_scancode(p_scancode);
        k->set_unicode(p_unicode);
        k->set_pressed(true);
        k->set_shift(p_mods & KEY_MASK_SHIFT);
        k->set_control(p_mods & KEY_MASK_CTRL);
        k->set_alt(p_mods & KEY_MASK_ALT);
        return k;
    }
    // Sends one press per byte with the byte as both scancode and character, so p_chars must be
    // plain ASCII. It needs no focus, as it bypasses the tree.
    static void type(LineEdit *p_le, const char *p_chars) {
        for (const char *c = p_chars; *c; c++) {
            p_le->_gui_input(key(uint32_t(*c), uint32_t(*c)));
        }
    }
    // Whether the focused control accepted p_event, delivered as the viewport does.
    bool accepted(const Ref<InputEvent> &p_event) {
        // The tree delivers keys to the control that has focus, so the caller must call
        // grab_focus() first; otherwise the result says nothing about the field.
        tree->input_event(p_event);
        return tree->is_input_handled();
    }
    // Builds a press or a release at a height of 10, which lies inside the fields the tests size
    // to 24 or 26 pixels. A full click needs two events, the second with p_pressed false.
    static Ref<InputEventMouseButton> click(float p_x, bool p_pressed = true, bool p_double = false,
                                            int p_button = BUTTON_LEFT) {
        Ref<InputEventMouseButton> b;
        b.instance();
        b->set_button_index(p_button);
        b->set_pressed(p_pressed);
        b->set_doubleclick(p_double);
        b->set_position(Vector2(p_x, 10));
        return b;
    }
};

// Looks at a field before it enters the tree, apart from the minimum size, which is read once the
// field is under the root.
TEST_F(LineEditTest, ConstructionStartsOneSnapshotAndOwnsTimerAndMenu) {
    LineEdit *le = memnew(LineEdit);
    EXPECT_EQ(le->get_undo_history_size(), 1);
    EXPECT_FALSE(le->has_undo());
    EXPECT_FALSE(le->has_redo());
    EXPECT_EQ(le->get_focus_mode(), Control::FOCUS_ALL);
    EXPECT_EQ(le->get_default_cursor_shape(), Control::CURSOR_IBEAM);
    EXPECT_EQ(le->get_child_count(), 2); // the blink timer and the context menu
    EXPECT_FLOAT_EQ(le->cursor_get_blink_speed(), 0.65f);
    EXPECT_TRUE(le->is_text_field());
    root()->add_child(le);
    // The built-in font: 12 spaces of 4 and the font height, plus margins.
    EXPECT_EQ(le->get_minimum_size(), Size2(58, 24));
}

// The rejection signal carries only the part that was cut off, and cutting a text set from code
// emits no text_changed.
TEST_F(LineEditTest, LengthLimitCutsAndRejectsWithoutTextChanged) {
    LineEdit *le = line_edit();
    le->set_max_length(4);
    le->set_text("abcdef");
    EXPECT_EQ(text(le->get_text()), "abcd");
    EXPECT_EQ(take(), (Strings{"text_change_rejected(ef)"}));
    EXPECT_EQ(le->get_cursor_position(), 0);
    EXPECT_EQ(le->get_scroll_offset(), 0);

    // Zero means no limit: all six characters are accepted and no rejection is logged.
    le->set_max_length(0);
    le->set_text("abcdef");
    le->set_max_length(3); // re-sets the text: the surplus goes, the history restarts
    EXPECT_EQ(text(le->get_text()), "abc");
    EXPECT_EQ(take(), (Strings{"text_change_rejected(def)"}));
    // The two snapshots are "abcdef", from before the cut, and "abc", from after it. That is why
    // the undo below can return a text longer than the limit.
    EXPECT_EQ(le->get_undo_history_size(), 2);

    // An undo can bring back a text over the limit; nothing more can be inserted then.
    le->undo();
    EXPECT_EQ(text(le->get_text()), "abcdef");
    le->append_at_cursor("x");
    EXPECT_EQ(text(le->get_text()), "abcdef");
    // The first entry comes from the undo. The refused insertion then reports an empty string, not
    // the "x" it was given.
    EXPECT_EQ(take(), (Strings{"text_changed(abcdef)", "text_change_rejected()"}));

    ReportCounter reports;
    le->set_max_length(-1);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"p_max_length < 0\" is true.");
    EXPECT_EQ(le->get_max_length(), 3);
}

// Each undo or redo that moves to another snapshot emits text_changed once; one at either end of
// the history does nothing and stays silent.
TEST_F(LineEditTest, UndoRestoresSnapshotsAndAnEditDropsTheRedoStates) {
    LineEdit *le = line_edit("ab");
    le->set_cursor_position(2);
    type(le, "c");
    EXPECT_EQ(take(), (Strings{"text_changed(abc)"}));
    EXPECT_EQ(le->get_undo_history_size(), 3); // before set_text, after it, after typing

    le->undo();
    EXPECT_EQ(text(le->get_text()), "ab");
    // An undo brings back the caret along with the text: it stands at 2 again, where it was before
    // the "c" was typed.
    EXPECT_EQ(le->get_cursor_position(), 2);
    EXPECT_TRUE(le->has_redo());
    // The history was "", "ab", "abc" with "ab" current; typing here drops "abc" and appends
    // "abd", so the redo state is gone.
    type(le, "d");
    EXPECT_EQ(text(le->get_text()), "abd");
    EXPECT_FALSE(le->has_redo());
    le->undo();
    le->undo(); // the content before set_text
    EXPECT_EQ(text(le->get_text()), "");
    EXPECT_FALSE(le->has_undo());
    // Already at the oldest snapshot, so this changes and emits nothing. The six entries checked
    // below come from two undos after the "d", one before it, the "d" itself and two redos.
    le->undo();
    le->redo();
    le->redo();
    EXPECT_EQ(text(le->get_text()), "abd");
    EXPECT_FALSE(le->has_redo());
    EXPECT_EQ(take(), (Strings{"text_changed(ab)", "text_changed(abd)", "text_changed(ab)", "text_changed()",
                               "text_changed(ab)", "text_changed(abd)"}));

    le->clear(); // undoable, and emits even though it is a reset
    EXPECT_EQ(take(), (Strings{"text_changed()"}));
    le->undo();
    EXPECT_EQ(text(le->get_text()), "abd");
}

TEST_F(LineEditTest, TheHistoryKeepsAsManySnapshotsAsTheTextEditor) {
    const char *setting = "gui/common/text_edit_undo_stack_max_size";
    // Remembers both whether the setting existed and its value, since a missing setting has to be
    // removed again, not written back.
    const bool had = ProjectSettings::get_singleton()->has_setting(setting);
    const Variant before = ProjectSettings::get_singleton()->get(setting);
    // Set before the field is created, so the limit holds for its whole history.
    ProjectSettings::get_singleton()->set(setting, 3);
    LineEdit *le = line_edit("");
    for (const char *c : {"a", "b", "c", "d", "e"}) {
        type(le, c);
    }
    // With five letters typed, the snapshots left are "abc", "abcd" and "abcde". Two undos from
    // the last one therefore stop at "abc".
    EXPECT_EQ(le->get_undo_history_size(), 3); // the oldest went first
    le->undo();
    le->undo();
    EXPECT_EQ(text(le->get_text()), "abc");
    EXPECT_FALSE(le->has_undo());
    // Other tests share this singleton, so the setting must be put back. Only EXPECT checks stand
    // between the change and this point: a failing ASSERT would leave the function early and keep
    // the limit at 3.
    if (had) {
        ProjectSettings::get_singleton()->set(setting, before);
    } else {
        ProjectSettings::get_singleton()->clear(setting);
    }
}

// A range is valid when 0 <= from <= to <= length; an invalid one is reported and leaves the text
// alone.
TEST_F(LineEditTest, DeleteTextChecksColumnsAndDefersOneNotice) {
    LineEdit *le = line_edit("hello");
    le->set_cursor_position(5);
    {
        ReportCounter reports;
        le->delete_text(2, 1);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"p_from_column < 0 || p_from_column > p_to_column || "
                                        "p_to_column > text.length()\" is true.");
        EXPECT_EQ(reports.last().message,
                  "Positional parameters (from: 2, to: 1) are inverted or outside the text length (5).");
        EXPECT_EQ(text(le->get_text()), "hello");
    }
    // Removes "el", columns 1 and 2, as the end column is exclusive. The caret goes from 5 to 5 -
    // 2 = 3, and three cells of 8 give the width of 24.
    le->delete_text(1, 3); // the caret after the range moves left by its length
    EXPECT_EQ(text(le->get_text()), "hlo");
    EXPECT_EQ(le->get_cursor_position(), 3);
    EXPECT_EQ(le->get_text_width(), 24);
    le->delete_text(0, 1);
    EXPECT_TRUE(take().empty()); // deferred
    // Read before the flush on purpose: the snapshot is added by the flush, so the two deletions
    // above make one undo step and one signal between them.
    const int snapshots = le->get_undo_history_size();
    flush();
    EXPECT_EQ(take(), (Strings{"text_changed(lo)"}));
    EXPECT_EQ(le->get_undo_history_size(), snapshots + 1);

    LineEdit *empty = line_edit();
    ReportCounter reports;
    // From 0 to 0 in an empty text meets every bound exactly, so it is an empty removal and not an
    // error.
    empty->delete_text(0, 0);
    EXPECT_EQ(reports.count(), 0);
}

// Both columns are brought into 0..5 first, and a range that is then empty or inverted selects
// nothing: 9..99 becomes 5..5. An end of -1 means the end of the text, so 1..-1 gives 1..5.
TEST_F(LineEditTest, SelectClampsItsColumns) {
    const struct {
        int from, to;
        bool selected;
        int expected_from, expected_to;
    } cases[] = {
        {0, 0, false, 0, 0}, {2, 2, false, 0, 0}, {-5, 99, true, 0, 5},
        {1, -1, true, 1, 5}, {4, 2, false, 0, 0}, {9, 99, false, 0, 0},
    };
    for (const auto &c : cases) {
        LineEdit *le = line_edit("hello");
        le->select(c.from, c.to);
        ASSERT_EQ(le->has_selection(), c.selected) << c.from << ".." << c.to;
        if (c.selected) {
            EXPECT_EQ(le->get_selection_from_column(), c.expected_from);
            EXPECT_EQ(le->get_selection_to_column(), c.expected_to);
        }
    }
    LineEdit *le = line_edit("hello");
    le->select_all();
    // An empty range also removes a selection that is already there, here the one from
    // select_all().
    le->select(0, 0);
    EXPECT_FALSE(le->has_selection());
    ReportCounter reports;
    // Reading a column with no selection is reported as an error and returns -1, so callers should
    // ask has_selection() first.
    EXPECT_EQ(le->get_selection_from_column(), -1);
    EXPECT_EQ(le->get_selection_to_column(), -1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().error, "Condition \"!selection.enabled\" is true. Returned: -1");
    le->set_selecting_enabled(false);
    le->select_all();
    le->select(1, 3);
    EXPECT_FALSE(le->has_selection());
}

// The text uses characters with no width in the test font, so any width measured in secret mode
// can only come from the secret character.
TEST_F(LineEditTest, SecretModeMeasuresTheSecretCharacterAndKeepsTheClipboard) {
    LineEdit *le = line_edit("\xE4\xB8\x80\xE4\xB8\x80"); // two characters the font lacks: 0 pixels
    EXPECT_EQ(le->get_text_width(), 0);
    le->set_secret(true);
    // Two characters, each measured as one 8-pixel "*".
    EXPECT_EQ(le->get_text_width(), 16);
    {
        ReportCounter reports;
        le->set_secret_character("");
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().error, "Condition \"p_string.length() != 1\" is true.");
        EXPECT_EQ(reports.last().message, "Secret character must be exactly one character long (0 characters given).");
        EXPECT_EQ(text(le->get_secret_character()), "*");
    }
    // Puts a known value on the clipboard. Afterwards it must be unchanged, and the text must
    // still have both characters: in secret mode a cut neither copies nor deletes.
    OS::get_singleton()->set_clipboard("kept");
    le->select_all();
    le->copy_selection();
    le->cut_selection();
    EXPECT_EQ(text(OS::get_singleton()->get_clipboard()), "kept");
    EXPECT_EQ(le->get_text().length(), 2);

    // Nor does it leave by a drag.
    le->set_size(Size2(200, 24));
    le->select(0, 2);
    le->_gui_input(click(4));
    EXPECT_TRUE(le->get_drag_data(Point2(4, 10)).get_type() == Variant::NIL);
}

// One field is carried through all steps, so each expected text and caret depends on the keys
// before it.
TEST_F(LineEditTest, EditingKeys) {
    LineEdit *le = line_edit();
    type(le, "foo bar");
    EXPECT_EQ(le->get_cursor_position(), 7);
    le->_gui_input(key(KEY_HOME));
    EXPECT_EQ(le->get_cursor_position(), 0);
    le->_gui_input(key(KEY_END));
    // Backspace leaves "foo ba" with the caret at 6, two moves bring it to 4, and Delete then
    // takes the "b".
    le->_gui_input(key(KEY_BACKSPACE));
    le->_gui_input(key(KEY_LEFT));
    le->_gui_input(key(KEY_LEFT));
    le->_gui_input(key(KEY_DELETE)); // the character after the caret
    EXPECT_EQ(text(le->get_text()), "foo a");
    EXPECT_EQ(le->get_cursor_position(), 4);
    take();

    // Shift extends from the column where the caret stood: two steps left from 4 select 2..4.
    le->_gui_input(key(KEY_LEFT, 0, KEY_MASK_SHIFT));
    le->_gui_input(key(KEY_LEFT, 0, KEY_MASK_SHIFT));
    EXPECT_EQ(le->get_selection_from_column(), 2);
    EXPECT_EQ(le->get_selection_to_column(), 4);
    // The selected "o " between columns 2 and 4 gives way to the "X", so "foo a" becomes "foXa".
    // The text is final at once, yet text_changed comes twice with the same content.
    type(le, "X"); // the insertion at once, the removal of the selection at the next flush
    EXPECT_EQ(text(le->get_text()), "foXa");
    EXPECT_EQ(take(), (Strings{"text_changed(foXa)"}));
    flush();
    EXPECT_EQ(take(), (Strings{"text_changed(foXa)"}));

    le->_gui_input(key(KEY_A, 0, KEY_MASK_CTRL));
    EXPECT_EQ(le->get_selection_to_column(), 4);
    le->_gui_input(key(KEY_RIGHT)); // a selection without shift: the caret goes to its end
    EXPECT_FALSE(le->has_selection());
    EXPECT_EQ(le->get_cursor_position(), 4);
    le->_gui_input(key(KEY_ENTER));
    EXPECT_EQ(take(), (Strings{"text_entered(foXa)"}));
    le->_gui_input(key(KEY_KP_4, '4')); // numeric keypad on: a digit
    le->_gui_input(key(KEY_KP_4));      // off: a move
    EXPECT_EQ(text(le->get_text()), "foXa4");
    EXPECT_EQ(le->get_cursor_position(), 4);
    // The caret stands at 4 after the keypad move, so the four characters before it go and only
    // the "4" remains.
    le->_gui_input(key(KEY_U, 0, KEY_MASK_CTRL)); // keeps the text from the caret on
    EXPECT_EQ(text(le->get_text()), "4");
    EXPECT_EQ(le->get_cursor_position(), 0);
}

// With control held, a key acts up to the edge of a word. Spaces next to the caret are passed
// first: Backspace at 8 in "foo bar " removes "bar " in one step, and Right from 3 in "foo  bar"
// crosses both spaces and the word to 8. Punctuation ends a word, so "a.b,c" loses only its "c".
TEST_F(LineEditTest, WordDeletionAndMoves) {
    const struct {
        const char *text;
        int caret;
        uint32_t scancode;
        const char *expected;
        int expected_caret;
    } cases[] = {
        {"foo bar", 7, KEY_BACKSPACE, "foo ", 4},
        {"foo bar ", 8, KEY_BACKSPACE, "foo ", 4},
        {"foo bar", 0, KEY_DELETE, " bar", 0},
        {"a.b,c", 5, KEY_BACKSPACE, "a.b,", 4},
        {"foo bar", 5, KEY_LEFT, "foo bar", 4},
        {"foo bar", 1, KEY_RIGHT, "foo bar", 3},
        {"foo  bar", 3, KEY_RIGHT, "foo  bar", 8},
    };
    for (const auto &c : cases) {
        LineEdit *le = line_edit(c.text);
        le->set_cursor_position(c.caret);
        le->_gui_input(key(c.scancode, 0, KEY_MASK_CTRL));
        EXPECT_EQ(text(le->get_text()), c.expected) << c.text << " @" << c.caret;
        EXPECT_EQ(le->get_cursor_position(), c.expected_caret) << c.text << " @" << c.caret;
    }
}

// A key that is accepted stops at the field, while one that is not stays available to others. Up
// and Down count as used only when they move the caret.
TEST_F(LineEditTest, KeysPassedOnOrAcceptedWithoutEffect) {
    LineEdit *le = line_edit("ab");
    le->grab_focus();
    EXPECT_FALSE(accepted(key(KEY_UP))); // already at column 0: a parent may use it
    // Moves the caret from column 0 to the end, so it is used; the second press finds it there
    // already and is passed on.
    EXPECT_TRUE(accepted(key(KEY_DOWN)));
    EXPECT_FALSE(accepted(key(KEY_DOWN)));
    EXPECT_FALSE(accepted(key(KEY_F1)));

    // Editing shortcuts and Backspace are still consumed by a read-only field, although they
    // change nothing.
    le->set_editable(false);
    EXPECT_TRUE(accepted(key(KEY_Z, 0, KEY_MASK_CTRL)));
    EXPECT_TRUE(accepted(key(KEY_BACKSPACE)));
    EXPECT_FALSE(accepted(key('q', 'q'))); // read-only: a character is not taken
    EXPECT_EQ(text(le->get_text()), "ab");
    le->set_editable(true);
    le->set_selecting_enabled(false);
    EXPECT_TRUE(accepted(key(KEY_A, 0, KEY_MASK_CTRL)));
    EXPECT_FALSE(le->has_selection());
}

TEST_F(LineEditTest, PointerPlacesTheCaretAndSelectsWords) {
    LineEdit *le = line_edit("foo bar");
    le->set_size(Size2(200, 24));
    // Column k spans x = 5 + 8k to 5 + 8k + 8; a press lands after every character ending at or before it.
    le->_gui_input(click(6)); // a drag from column 0
    Ref<InputEventMouseMotion> motion;
    motion.instance();
    motion->set_button_mask(BUTTON_MASK_LEFT);
    // Cells end at 13 and 21, both before 22, so the drag reaches column 2.
    motion->set_position(Vector2(22, 10));
    le->_gui_input(motion);
    le->_gui_input(click(22, false));
    EXPECT_EQ(le->get_selection_from_column(), 0);
    EXPECT_EQ(le->get_selection_to_column(), 2);
    // Five cells end by 46, the last at 45, so the click gives column 5. With shift the selection
    // is extended to it, and its start stays at 0.
    Ref<InputEventMouseButton> shift_click = click(46);
    shift_click->set_shift(true);
    le->_gui_input(shift_click);
    le->_gui_input(click(46, false));
    EXPECT_EQ(le->get_selection_from_column(), 0);
    EXPECT_EQ(le->get_selection_to_column(), 5);

    // Cells end at 13, 21 and 29, so x = 30 is column 3, inside the selection 0..5. Keeping the
    // selection on the press is what allows a drag of the selected text to start.
    le->_gui_input(click(30)); // inside the selection: kept until the release, which clears it
    EXPECT_EQ(le->get_cursor_position(), 3);
    EXPECT_TRUE(le->has_selection());
    le->_gui_input(click(30, false));
    EXPECT_FALSE(le->has_selection());
    le->_gui_input(click(30, true, true)); // before the space: the space alone
    EXPECT_EQ(le->get_selection_from_column(), 3);
    EXPECT_EQ(le->get_selection_to_column(), 4);
    le->_gui_input(click(30, false));
    // This press carries no double-click flag; it counts as a third click because it follows the
    // double click directly. A slow step between the two would change the result.
    le->_gui_input(click(30)); // a third click at once: the whole line
    EXPECT_EQ(le->get_selection_from_column(), 0);
    EXPECT_EQ(le->get_selection_to_column(), 7);
    le->_gui_input(click(30, false));
    le->_gui_input(click(190, true, true)); // past the end: the last word
    EXPECT_EQ(le->get_selection_from_column(), 4);
    EXPECT_EQ(le->get_selection_to_column(), 7);
}

TEST_F(LineEditTest, ClipboardAndThePasteThatChangesNothing) {
    LineEdit *le = line_edit("foo bar");
    le->set_cursor_position(7);
    le->select(4, 7);
    le->_gui_input(key(KEY_C, 0, KEY_MASK_CTRL));
    EXPECT_EQ(text(OS::get_singleton()->get_clipboard()), "bar");
    le->_gui_input(key(KEY_X, 0, KEY_MASK_CTRL));
    EXPECT_EQ(text(le->get_text()), "foo ");
    OS::get_singleton()->set_clipboard("a\tb\nc"); // control characters are dropped
    le->_gui_input(key(KEY_V, 0, KEY_MASK_CTRL));
    EXPECT_EQ(text(le->get_text()), "foo abc");
    flush();
    // The cut and the paste before one flush share a single notice, which shows the final text.
    EXPECT_EQ(take(), (Strings{"text_changed(foo abc)"}));

    // A paste the limit refuses changes nothing; the deletion after it is still announced.
    le->set_max_length(7);
    le->set_cursor_position(7);
    le->paste_clipboard();
    take();
    // The log was emptied but the queue not flushed, so a notice state left over from the refused
    // paste would show here as a missing signal or an extra one.
    le->delete_text(0, 4);
    flush();
    EXPECT_EQ(take(), (Strings{"text_changed(abc)"}));
}

TEST_F(LineEditTest, MinimumSize) {
    LineEdit *le = line_edit("abcdefghijklmn");
    // The width is 12 spaces of 8 plus margins of 5 on both sides, 96 + 10 = 106. The 14
    // characters need 112 pixels but do not count until expansion is switched on.
    EXPECT_EQ(le->get_minimum_size(), Size2(106, 24));
    le->set_expand_to_text_length(true); // 14 characters and a space
    // 14 characters and one space make 15 cells: 15 * 8 + 10 = 130.
    EXPECT_EQ(le->get_minimum_size(), Size2(130, 24));
    le->set_expand_to_text_length(false);
    le->set_text("");
    le->set_clear_button_enabled(true); // reserved even with no text: the 16 x 16 icon
    // The icon is taller than the font, so the height is 16 + 10 = 26. The width stays at 106.
    EXPECT_EQ(le->get_minimum_size(), Size2(106, 26));
    // The "read_only" box with its margins of 6 would give 108 x 28, so an unchanged size shows
    // that toggling the flag does not resize the layout around the field.
    le->set_editable(false); // still measured with the "normal" box
    EXPECT_EQ(le->get_minimum_size(), Size2(106, 26));
}

TEST_F(LineEditTest, ViewFollowsTheCaretToThePixel) {
    LineEdit *le = line_edit("abcdefghij");
    // With the theme's 12 spaces the minimum width would be 106, and the field could not be set to
    // 60.
    le->add_constant_override("minimum_spaces", 0);
    le->set_size(Size2(60, 24)); // 50 usable pixels: six characters
    le->set_cursor_position(10);
    // Six cells fit, so the view starts at 10 - 6 = 4 to show the caret at the end.
    EXPECT_EQ(le->get_scroll_offset(), 4);
    le->set_cursor_position(5);
    // Column 5 is already in view, so the view does not move; it scrolls only when it has to.
    EXPECT_EQ(le->get_scroll_offset(), 4);
    le->set_cursor_position(4); // one character of context left of the caret
    EXPECT_EQ(le->get_scroll_offset(), 3);
    le->set_cursor_position(0);
    EXPECT_EQ(le->get_scroll_offset(), 0);
    le->set_cursor_position(10);
    // Six cells lie between the view start and the caret: 5 + 6 * 8 = 53.
    EXPECT_EQ(le->caret_pixel_offset(), 53);
    le->set_caret_at_pixel(20); // column 4 spans 5..13, column 5 13..21
    EXPECT_EQ(le->get_cursor_position(), 5);

    le->set_text("abc");
    le->set_size(Size2(100, 24));
    le->set_cursor_position(3);
    le->set_align(LineEdit::ALIGN_RIGHT); // starts at 100 - 5 - 24
    // The text starts at 71 and is 24 wide, so the caret after it is at 95.
    EXPECT_EQ(le->caret_pixel_offset(), 95);
    le->set_align(LineEdit::ALIGN_CENTER); // (100 - 24) / 2
    // Starts at 38, and 38 + 24 = 62.
    EXPECT_EQ(le->caret_pixel_offset(), 62);
    ReportCounter reports;
    le->set_align(LineEdit::Align(4));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Index (int)p_align = 4 is out of bounds (4 = 4).");
    EXPECT_EQ(le->get_align(), LineEdit::ALIGN_CENTER);
}

// Reads the rectangles the field drew. The selection is drawn as one rectangle per selected
// visible character, and the caret comes last.
TEST_F(LineEditTest, DrawsSelectionAndCaretInsideTheRightLimit) {
    LineEdit *le = line_edit("abcdefghij");
    le->add_constant_override("minimum_spaces", 0);
    le->set_size(Size2(60, 24));
    le->grab_focus();
    le->set_cursor_position(10); // view from column 4; the text top is 5, the caret 14 high
    le->select(5, 7);
    // The redraw waits in the message queue, so the commands are current only after a flush. They
    // are fetched again after each one and no pointer from an earlier draw is kept.
    flush();
    std::vector<const RasterizerCanvas::Item::CommandRect *> rects = rect_commands(le);
    ASSERT_EQ(rects.size(), 3u);
    // With the view starting at column 4, selected columns 5 and 6 are the second and third cells:
    // 5 + 8 = 13 and 5 + 16 = 21.
    EXPECT_EQ(rects[0]->rect, Rect2(13, 5, 8, 14));
    EXPECT_EQ(rects[1]->rect, Rect2(21, 5, 8, 14));
    EXPECT_EQ(rects[2]->rect, Rect2(53, 5, 1, 14)); // the end caret

    le->deselect();
    le->set_cursor_position(0); // columns 0..5 fit before x = 55
    flush();
    rects = rect_commands(le);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0]->rect, Rect2(5, 5, 1, 14));

    // Placeholder mode: the caret at the alignment's end of the limit.
    le->set_text("");
    le->set_placeholder("hint");
    const struct {
        LineEdit::Align align;
        float x;
    } placeholders[] = {{LineEdit::ALIGN_LEFT, 5}, {LineEdit::ALIGN_CENTER, 27}, {LineEdit::ALIGN_RIGHT, 55}};
    for (const auto &c : placeholders) {
        le->set_align(c.align);
        flush();
        rects = rect_commands(le);
        ASSERT_EQ(rects.size(), 1u) << c.align;
        EXPECT_EQ(rects[0]->rect, Rect2(c.x, 5, 1, 14)) << c.align;
    }

    le->set_text("abc");
    le->set_editable(false); // never a caret
    flush();
    EXPECT_TRUE(rect_commands(le).empty());
}

// Selects and presses first, because a drag starts from a press inside the selection: x = 14 is
// column 1, within 0..5.
TEST_F(LineEditTest, DragAndDropMovesOrInsertsTheText) {
    LineEdit *le = line_edit("hello world");
    le->set_size(Size2(200, 24));
    le->select(0, 5);
    le->_gui_input(click(14)); // inside the selection: its text may be dragged
    {
        ReportCounter reports; // asked outside a viewport drag: no preview is made for nobody
        EXPECT_EQ(text(le->get_drag_data(Point2(14, 10))), "hello");
        EXPECT_EQ(reports.count(), 0);
    }
    take();
    // The drop column is 11, the end of the text. Removing the dragged "hello" shifts it to 11 - 5
    // = 6, where the text is inserted again and stays selected as 6..11.
    le->drop_data(Point2(190, 10), String("hello")); // past the end: moved there
    EXPECT_EQ(text(le->get_text()), " worldhello");
    EXPECT_EQ(le->get_selection_from_column(), 6);
    EXPECT_EQ(le->get_selection_to_column(), 11);
    flush();
    EXPECT_EQ(take(), (Strings{"text_changed( worldhello)"}));

    // A text from elsewhere goes in at the drop point, replacing a selection around it.
    le->drop_data(Point2(70, 10), String("<>")); // column 8 lies inside 6..11
    EXPECT_EQ(text(le->get_text()), " world<>");
    EXPECT_EQ(le->get_selection_from_column(), 6);
    EXPECT_EQ(le->get_selection_to_column(), 8);
    // Only a string can be dropped, and only while the field is editable.
    EXPECT_FALSE(le->can_drop_data(Point2(), 3));
    le->set_editable(false);
    EXPECT_FALSE(le->can_drop_data(Point2(), String("x")));
}

// The button covers x from 179 on, so 190 is over it and 170 is still text.
TEST_F(LineEditTest, ClearButtonClearsOnAReleaseOverIt) {
    LineEdit *le = line_edit("abc");
    le->set_clear_button_enabled(true);
    le->set_size(Size2(200, 26));
    // Over the button right of 200 - 16 - 5.
    EXPECT_EQ(le->get_cursor_shape(Point2(190, 10)), Control::CURSOR_ARROW);
    EXPECT_EQ(le->get_cursor_shape(Point2(170, 10)), Control::CURSOR_IBEAM);
    le->_gui_input(click(190));
    EXPECT_EQ(le->get_cursor_position(), 0); // the press does not move the caret
    // The clearing happens on this release, not on the press, and its signal comes without a
    // flush.
    le->_gui_input(click(190, false));
    EXPECT_EQ(text(le->get_text()), "");
    EXPECT_EQ(take(), (Strings{"text_changed()"}));
}

TEST_F(LineEditTest, CaretBlinking) {
    LineEdit *le = line_edit("abc");
    ReportCounter reports;
    le->cursor_set_blink_speed(0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Condition \"p_speed <= 0\" is true.");
    EXPECT_FLOAT_EQ(le->cursor_get_blink_speed(), 0.65f);
    le->cursor_set_blink_enabled(true);
    le->grab_focus();
    EXPECT_TRUE(le->is_caret_drawn());
    // Called by hand so that the test does not have to wait for the blink timer.
    le->_toggle_draw_caret();
    EXPECT_FALSE(le->is_caret_drawn());
    // The caret is already at column 0, so this key moves nothing; the key press alone makes the
    // caret visible.
    le->_gui_input(key(KEY_LEFT)); // any key shows the caret again
    EXPECT_TRUE(le->is_caret_drawn());
}

// The set of items depends on the editable and selecting flags, so positions shift. Items are
// therefore looked up by id, and the menu object itself stays the same throughout.
TEST_F(LineEditTest, ContextMenuFollowsTheFlags) {
    LineEdit *le = line_edit("abc");
    PopupMenu *menu = le->get_menu();
    ASSERT_NE(menu, nullptr);
    // Lists the current items in order, with "-" for a separator, and reads the menu afresh on
    // each call.
    const auto items = [menu]() {
        Strings out;
        for (int i = 0; i < menu->get_item_count(); i++) {
            out.push_back(menu->is_item_separator(i) ? "-" : text(menu->get_item_text(i)));
        }
        return out;
    };
    EXPECT_EQ(items(), (Strings{"Cut", "Copy", "Paste", "-", "Select All", "Clear", "-", "Undo", "Redo"}));
    EXPECT_EQ(menu->get_item_accelerator(menu->get_item_index(LineEdit::MENU_REDO)),
              uint32_t(KEY_MASK_CMD | KEY_MASK_SHIFT | KEY_Z));
    EXPECT_EQ(menu->get_item_accelerator(menu->get_item_index(LineEdit::MENU_CLEAR)), 0u);
    le->set_shortcut_keys_enabled(false);
    EXPECT_EQ(menu->get_item_accelerator(menu->get_item_index(LineEdit::MENU_COPY)), 0u);
    le->set_editable(false);
    // A read-only field keeps only the items that do not change the text.
    EXPECT_EQ(items(), (Strings{"Copy", "-", "Select All"}));
    le->set_selecting_enabled(false);
    EXPECT_EQ(items(), (Strings{"Copy", "-"}));
    EXPECT_EQ(le->get_menu(), menu);
}

TEST_F(LineEditTest, ContextMenuOpensWithTheHistoryAndRunsItsItems) {
    // Built without line_edit(), because its set_text call works on the undo history, and this
    // test needs the single snapshot of a new field to see Undo disabled.
    LineEdit *le = memnew(LineEdit);
    root()->add_child(le);
    le->set_size(Size2(200, 24));
    le->grab_focus();
    PopupMenu *menu = le->get_menu();
    le->_gui_input(click(20, true, false, BUTTON_RIGHT));
    EXPECT_TRUE(menu->is_visible());
    EXPECT_TRUE(menu->is_item_disabled(menu->get_item_index(LineEdit::MENU_UNDO))); // one snapshot only
    EXPECT_TRUE(menu->is_item_disabled(menu->get_item_index(LineEdit::MENU_REDO)));
    menu->hide();

    type(le, "abc");
    le->select(0, 2);
    le->set_context_menu_enabled(false);
    le->_gui_input(click(20, true, false, BUTTON_RIGHT));
    EXPECT_FALSE(menu->is_visible());
    le->set_context_menu_enabled(true);
    le->_gui_input(click(20, true, false, BUTTON_RIGHT));
    // Undo is now available after the typing, which shows that the item states are brought up to
    // date when the menu opens.
    EXPECT_FALSE(menu->is_item_disabled(menu->get_item_index(LineEdit::MENU_UNDO)));
    le->release_focus(); // just after opening the menu: the selection stays
    EXPECT_TRUE(le->has_selection());
    menu->hide();

    (void)menu->emit_signal("id_pressed", LineEdit::MENU_CLEAR);
    // A choice reaches the field through the menu's id_pressed signal, so emitting it runs the
    // item without any pointer input. The Undo below restores the text this one cleared.
    EXPECT_EQ(text(le->get_text()), "");
    (void)menu->emit_signal("id_pressed", LineEdit::MENU_UNDO);
    EXPECT_EQ(text(le->get_text()), "abc");
}

} // namespace
