// TextEdit: what the user does to the editor and what scripts can call.
//
//   1. Clipboard and drop        cut, copy, paste, drop_data
//   2. Context menu              the menu's rows, menu_option, opening it
//   3. Completion and selection  asking for and confirming completion, select, breakpoints
//   4. Pointer input             _gui_input's event order, buttons, wheel, pan, motion, drag data
//   5. Keyboard input            the completion box, selection pre-handling, the key dispatch
//   6. Script interface          _bind_methods
#include "scene/gui/text_edit.h"

#include "core/math/truncate.h"
#include "core/object/object_liveness.h"
#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "core/string/translation.h"
#include "core/string/word_bounds.h"
#include "scene/gui/label.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

namespace {

// The null check lets this be asked with no OS singleton in place, and the answer is then false.
// Releasing the left button uses it to publish the selection, and a middle click uses it to decide
// whether there is anything to paste.
bool has_primary_clipboard() {
    OS *os = OS::get_singleton();
    return os && os->has_feature("primary_clipboard");
}

// Tab and space are tested apart from other symbols so that the word helpers below can stop at
// blanks and the word deletions can treat a run of blanks as a unit of its own.
bool is_whitespace(CharType p_char) {
    return p_char == '\t' || p_char == ' ';
}

// The run of one character class that ends at (backwards) or starts at (forwards) p_from:
// symbols other than whitespace, or word characters.
int word_run_start(const String &p_line, int p_from, bool p_symbol) {
    // The result is the inclusive start of the run. When the character before p_from is already of
    // the other class, or p_from is 0, nothing is walked and p_from comes back unchanged, which
    // callers see as an empty run.
    int start = p_from;
    while (start > 0) {
        const CharType c = p_line[start - 1];
        // This is the stop test, so it is true for characters outside the wanted class. Taking '.'
        // as a symbol, "foo.bar" with p_from 7 and p_symbol false walks over "bar", stops at the
        // dot and gives 4.
        if (p_symbol ? (!is_symbol_character(c) || is_whitespace(c)) : is_symbol_character(c)) {
            break;
        }
        start--;
    }
    return start;
}

// The forward twin of word_run_start(). The result is exclusive, one past the last character of
// the run, so it can serve directly as the end column of a removal. A p_from at the line's length
// returns that length.
int word_run_end(const String &p_line, int p_from, bool p_symbol) {
    const int length = p_line.length();
    int end = p_from;
    while (end < length) {
        const CharType c = p_line[end];
        if (p_symbol ? (!is_symbol_character(c) || is_whitespace(c)) : is_symbol_character(c)) {
            break;
        }
        end++;
    }
    return end;
}

// Whether p_x hits a gutter strip that starts at p_left and is p_width wide: a few pixels of slack
// on the left, a few pixels short on the right.
bool gutter_hit(float p_x, int p_left, int p_width) {
    // With p_left 10 and p_width 20 the strip takes x above 4 and up to 27. Neighbouring strips
    // are laid side by side, so the slack on the left covers the pixels the strip before it gives
    // up on its right, plus a few more.
    return p_x > p_left - 6 && p_x <= p_left + p_width - 3;
}

} // namespace

// -- 1. Clipboard and drop ------------------------------------------------------------------------

void TextEdit::copy() {
    // The range is copied exactly as selected, from its start to its end, and the caret's own
    // position does not matter here.
    if (selection.active) {
        OS::get_singleton()->set_clipboard(
            _base_get_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column));
        // Forgetting the remembered line makes the next paste() insert this text at the caret,
        // even if it happens to equal a line that was copied whole before.
        cut_copy_line = "";
        return;
    }
    // Without a selection the caret line is copied whole, so that paste can put it back as a line.
    const String line = text[cursor.line];
    // On an empty line both the clipboard and cut_copy_line keep what they had, so copying there
    // by accident does not lose earlier text.
    if (line.length() == 0) {
        return;
    }
    OS::get_singleton()->set_clipboard(line);
    // paste() compares this with the clipboard. While the two are equal the text goes back as a
    // whole line; once the clipboard holds something else it is pasted as ordinary text.
    cut_copy_line = line;
}

void TextEdit::cut() {
    // The id is taken while the editor surely exists. Removing text can run a script handler that
    // frees the editor, and is_alive() with this id tells whether members may still be touched.
    // Each early return after such a check must leave without reading or writing a member.
    const ObjectID id = get_instance_id();
    if (selection.active) {
        // The start is copied to locals because the caret has to be put there after the removal,
        // when the selection's own fields no longer describe existing text.
        const int from_line = selection.from_line;
        const int from_column = selection.from_column;
        OS::get_singleton()->set_clipboard(
            _base_get_text(from_line, from_column, selection.to_line, selection.to_column));
        _remove_text_undoable(from_line, from_column, selection.to_line, selection.to_column);
        if (!is_alive(this, id)) {
            return;
        }
        cursor_set_line(from_line, false);
        cursor_set_column(from_column);
        // The range fields keep their old values; it is the active flag and the mode that say
        // whether they count.
        selection.active = false;
        selection.mode = SELECT_NONE;
        update();
        cut_copy_line = "";
        return;
    }
    // The caret line goes whole, its line break with it; the two removals merge into one record.
    const int line = cursor.line;
    // Taken as a copy before the line is emptied, since it is needed again at the end for
    // cut_copy_line.
    const String clip = text[line];
    OS::get_singleton()->set_clipboard(clip);
    cursor_set_line(line);
    // Column 0 is needed for the second branch below: there the backspace has to take the line
    // break in front of the line, not a character in it.
    cursor_set_column(0);
    if (line == 0 && get_line_count() > 1) {
        _remove_text_undoable(0, 0, 1, 0);
    } else {
        _remove_text_undoable(line, 0, line, text[line].length());
        backspace_at_cursor();
        if (!is_alive(this, id)) {
            return;
        }
        // After the join the caret is on the line above, so one further down is the line that
        // followed the cut one. Cutting again therefore carries on downwards through the text.
        cursor_set_line(cursor.line + 1);
    }
    if (!is_alive(this, id)) {
        return;
    }
    update();
    // Set last, once the removal is known to have left the editor alive. From here paste() will
    // put the text back as a line for as long as the clipboard still matches.
    cut_copy_line = clip;
}

void TextEdit::paste() {
    String clipboard = OS::get_singleton()->get_clipboard();
    const ObjectID id = get_instance_id();
    // The removal of the selection and the insertion are grouped, so that one undo brings back the
    // replaced text and takes out the pasted text together.
    begin_complex_operation();
    if (selection.active) {
        // The flag is dropped before the text goes, so that code run by the removal sees no live
        // selection over text that is disappearing. The range fields are still read afterwards to
        // place the caret.
        selection.active = false;
        selection.mode = SELECT_NONE;
        _remove_text_undoable(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
        if (!is_alive(this, id)) {
            return;
        }
        cursor_set_line(selection.from_line);
        cursor_set_column(selection.from_column);
    } else if (!cut_copy_line.empty() && cut_copy_line == clipboard) {
        // A line cut or copied whole goes back as a line above the caret line.
        cursor_set_column(0);
        clipboard += "\n";
    }
    // An empty clipboard records nothing, so that undo does not spend a step on it.
    if (!clipboard.empty()) {
        _insert_at_cursor(clipboard);
        if (!is_alive(this, id)) {
            return;
        }
    }
    end_complex_operation();
    update();
}

void TextEdit::drop_data(const Point2 &p_point, const Variant &p_data) {
    Control::drop_data(p_point, p_data);
    // Anything but a string is ignored after the base class has had its turn, and a read-only
    // editor takes no drop at all.
    if (p_data.get_type() != Variant::STRING || readonly) {
        return;
    }
    const String dropped = p_data;
    const ObjectID id = get_instance_id();
    // From here on drop_line and drop_column mean the place where the text is inserted. Each
    // branch below corrects them when it removes text first, because the final select() uses them
    // as the start of the dropped text.
    int drop_line = 0;
    int drop_column = 0;
    point_to_line_column(Point2i(truncate_to<int>(p_point.x), truncate_to<int>(p_point.y)), drop_line, drop_column);

    // drag_attempt is set when a press lands on this editor's own selection, so when it is clear
    // the text came from elsewhere and there is no source range here to remove.
    if (!selection.drag_attempt) {
        if (!selection.active || !is_mouse_over_selection(true)) {
            deselect();
            cursor_set_line(drop_line, true, false);
            cursor_set_column(drop_column);
            insert_text_at_cursor(dropped);
            if (!is_alive(this, id)) {
                return;
            }
        } else {
            // Dropped onto the selection: it replaces the selection, as one undo step.
            begin_complex_operation();
            // The mouse position lies inside text that is about to go, so the insertion point
            // becomes the start of the selection, which the removal does not shift.
            drop_line = selection.from_line;
            drop_column = selection.from_column;
            _remove_text_undoable(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
            if (!is_alive(this, id)) {
                return;
            }
            deselect();
            cursor_set_line(drop_line, true, false);
            cursor_set_column(drop_column);
            insert_text_at_cursor(dropped);
            if (!is_alive(this, id)) {
                return;
            }
            end_complex_operation();
        }
        // A drag from elsewhere leaves the focus where it began; taking it here lets the user type
        // on at once after the drop.
        grab_focus();
    } else {
        // The attempt is used up here, so the next drop is judged afresh even if no mouse release
        // reaches the editor in between.
        selection.drag_attempt = false;
        Input *input = Input::get_singleton();
        // The key is read at the moment of the drop, so Control may be pressed or let go while
        // dragging: held means copy, otherwise the text is moved.
        const bool copying = input && input->is_key_pressed(KEY_CONTROL);
        // Text dropped back onto the selection it came from is left as it is, with no removal, no
        // insertion and no undo step.
        if (!(selection.active && is_mouse_over_selection(!copying))) {
            begin_complex_operation();
            // Only a live selection is moved: a drag whose selection went meanwhile drops a copy.
            if (!copying && selection.active) {
                const int from_line = selection.from_line;
                const int from_column = selection.from_column;
                const int to_line = selection.to_line;
                const int to_column = selection.to_column;
                // Where the drop position's text will be once the selection has gone.
                if (drop_line > to_line) {
                    drop_line -= to_line - from_line;
                } else if (drop_line == to_line && drop_column >= to_column) {
                    drop_line = from_line;
                    drop_column -= to_column - from_column;
                }
                _remove_text_undoable(from_line, from_column, to_line, to_column);
                if (!is_alive(this, id)) {
                    return;
                }
                cursor_set_line(from_line, false);
                cursor_set_column(from_column);
            }
            deselect();
            cursor_set_line(drop_line, true, false);
            cursor_set_column(drop_column);
            insert_text_at_cursor(dropped);
            if (!is_alive(this, id)) {
                return;
            }
            end_complex_operation();
        }
    }
    // Dropped text is shown selected.
    if ((cursor.line != drop_line || cursor.column != drop_column) && selecting_enabled) {
        // After an insertion the caret stands at the end of the new text, so the range from the
        // drop position to the caret covers just what was dropped.
        select(drop_line, drop_column, cursor.line, cursor.column);
    }
}

// -- 2. Context menu ------------------------------------------------------------------------------

void TextEdit::set_readonly(bool p_readonly) {
    // Setting the same value again returns early and spares rebuilding the menu and redrawing.
    if (readonly == p_readonly) {
        return;
    }
    readonly = p_readonly;
    rebuild_context_menu();
    update();
}

void TextEdit::set_shortcut_keys_enabled(bool p_enabled) {
    shortcut_keys_enabled = p_enabled;
    // Accelerators are fixed when the rows are added, so a changed setting shows in the menu only
    // after a rebuild.
    rebuild_context_menu();
}

void TextEdit::set_selecting_enabled(bool p_enabled) {
    selecting_enabled = p_enabled;
    if (!selecting_enabled) {
        // A selection made before the switch must not stay alive: deletion and typing act on any
        // active selection, whether or not selecting is allowed now.
        selection.active = false;
        update();
    }
    rebuild_context_menu();
}

// The rows present under the current settings; shortcuts are shown only while the keys work.
void TextEdit::rebuild_context_menu() {
    PopupMenu *const menu = this->menu.get(); // building the rows runs no script
    if (!menu) {
        return;
    }
    // The rows are made anew on each call instead of being patched, so the settings can change in
    // any order and the menu still agrees with them.
    menu->clear();
    // An accelerator of 0 stands for no shortcut on the row. The setting is read when a row is
    // added, so it applies to all rows of one rebuild alike.
    const auto accel = [this](uint32_t p_keys) { return shortcut_keys_enabled ? p_keys : 0; };
    if (!readonly) {
        menu->add_item(RTR("Cut"), MENU_CUT, accel(KEY_MASK_CMD | KEY_X));
    }
    menu->add_item(RTR("Copy"), MENU_COPY, accel(KEY_MASK_CMD | KEY_C));
    if (!readonly) {
        menu->add_item(RTR("Paste"), MENU_PASTE, accel(KEY_MASK_CMD | KEY_V));
    }
    // The separator is added only if a row will follow it. A read-only editor without selecting
    // has just Copy, and a line under that would divide nothing.
    if (selecting_enabled || !readonly) {
        menu->add_separator();
    }
    if (selecting_enabled) {
        menu->add_item(RTR("Select All"), MENU_SELECT_ALL, accel(KEY_MASK_CMD | KEY_A));
    }
    if (!readonly) {
        menu->add_item(RTR("Clear"), MENU_CLEAR);
        menu->add_separator();
        menu->add_item(RTR("Undo"), MENU_UNDO, accel(KEY_MASK_CMD | KEY_Z));
        menu->add_item(RTR("Redo"), MENU_REDO, accel(KEY_MASK_CMD | KEY_MASK_SHIFT | KEY_Z));
    }
}

// Scripts can call this with any option, so the settings are tested here again and not left to the
// rows being absent. Copy has no test because it changes nothing, and an unknown option does
// nothing.
void TextEdit::menu_option(int p_option) {
    switch (p_option) {
        case MENU_CUT:
            if (!readonly) {
                cut();
            }
            break;
        case MENU_COPY: copy(); break;
        case MENU_PASTE:
            if (!readonly) {
                paste();
            }
            break;
        case MENU_CLEAR:
            if (!readonly) {
                text_being_set = true;
                clear_text();
                text_being_set = false;
            }
            break;
        case MENU_SELECT_ALL:
            if (selecting_enabled) {
                select_all();
            }
            break;
        case MENU_UNDO: undo(); break;
        case MENU_REDO: redo(); break;
        default: break;
    }
}

// Opens the menu at p_position (control pixels), with undo and redo greyed out when they would do
// nothing.
void TextEdit::_popup_context_menu(const Point2 &p_position) {
    PopupMenu *const menu = this->menu.get();
    if (!menu) {
        return;
    }
    context_menu_shown = true;
    // Undo and redo rows are added only when the editor is writable, so looking up their index is
    // limited to that case. The state is refreshed at each opening since edits do not rebuild the
    // menu.
    if (!readonly) {
        menu->set_item_disabled(menu->get_item_index(MENU_UNDO), !has_undo());
        menu->set_item_disabled(menu->get_item_index(MENU_REDO), !has_redo());
    }
    popup_menu_at(menu, this, p_position);
}

// -- 3. Completion and selection ------------------------------------------------------------------

void TextEdit::_cancel_completion() {
    // The lists and the index are left alone; completion_active is what makes keys and clicks go
    // to the box. code_complete() replaces the sources and resets the index before the box is used
    // again.
    completion_active = false;
    completion_forced = false;
    update();
}

void TextEdit::_request_completion() {
    const String line = text[cursor.line];
    // Clamped so that the look-back below stays inside the line even if the caret's column is past
    // its end.
    const int ofs = CLAMP(cursor.column, 0, line.length());
    bool in_quotes = false;
    // Each quote character before the caret flips the state, so an odd number means the caret is
    // inside a string. In foo("ba one quote gives true, and in foo("ba") two give false again.
    for (int i = ofs - 1; i >= 0; i--) {
        if (line[i] == '"' || line[i] == '\'') {
            in_quotes = !in_quotes;
        }
    }
    // A box of options of one of these kinds ignores further requests.
    if (completion_active && completion_options.size() > 0) {
        // The loop checks that all options share the first one's kind. A mixed list never
        // suppresses a request, whatever kinds are in it.
        const int kind = completion_options[0].kind;
        bool same = true;
        for (int i = 1; i < completion_options.size(); i++) {
            if (completion_options[i].kind != kind) {
                same = false;
                break;
            }
        }
        if (same && (kind == 2 || kind == 7 || kind == 8)) {
            return;
        }
    }
    // At the start of the line there is no character to judge by, and the reads of ofs - 1 below
    // need at least one.
    if (ofs == 0) {
        return;
    }
    const CharType c = line[ofs - 1];
    // A request is made inside a string, after a word character, after a quote, after a registered
    // prefix, or after a prefix followed by one space. With "," registered, both "a," and "a, "
    // ask, while "a,  " with two spaces does not.
    const bool ask = in_quotes || !is_symbol_character(c) || c == '"' || c == '\'' ||
                     completion_prefixes.has(String::chr(c)) ||
                     (ofs > 1 && c == ' ' && completion_prefixes.has(String::chr(line[ofs - 2])));
    if (ask) {
        (void)emit_signal("request_completion");
    }
}

void TextEdit::_confirm_completion() {
    // Both strings are copied out before anything is edited, because the edits and the signals
    // they cause may replace completion_current.
    const String insert = completion_current.insert_text;
    const String display = completion_current.display;
    // Both texts' last characters decide what happens around the caret.
    ERR_FAIL_COND(insert.empty() || display.empty());

    const ObjectID id = get_instance_id();
    begin_complex_operation();
    // The option replaces the typed word and does not just extend it. With the caret at column 7
    // and the base "pri", columns 4 to 7 go and the whole insert text takes their place.
    const int base_start = cursor.column - completion_base.length();
    _remove_text_undoable(cursor.line, base_start, cursor.line, cursor.column);
    cursor_set_column(base_start, false);
    insert_text_at_cursor(insert);
    if (!is_alive(this, id)) {
        return;
    }

    // Read after the insertion and kept as a copy, so the tests below see the line as it was just
    // after inserting, even once characters have been removed from the editor's text.
    const String line = text[cursor.line];
    const int column = cursor.column;
    // 0 stands for the end of the line. None of the characters compared with it below can be 0 at
    // the same time, so at the line's end no clean-up takes place.
    const CharType next = column < line.length() ? line[column] : 0;
    const CharType last = insert[insert.length() - 1];
    const CharType last_display = display[display.length() - 1];
    if ((last == '"' || last == '\'') && (next == last || next == last_display)) {
        // An option that ends in its own closing quote, put in front of a quote that was already
        // there, would leave two; the older one after the caret is removed.
        _remove_text_undoable(cursor.line, column, cursor.line, column + 1);
    }
    if (last == '(' && next == '(') {
        // Inserting "print(" in front of an existing "(" gives "print(("; the bracket that was
        // just inserted goes and the user's own stays.
        _remove_text_undoable(cursor.line, column - 1, cursor.line, column);
    }
    if (last == ')' && next == '(') {
        // Inserting "foo()" in front of an existing "(" gives "foo()("; the inserted pair is taken
        // out so that the brackets already in the text serve the call.
        _remove_text_undoable(cursor.line, column - 2, cursor.line, column);
        // line and column still describe the text before the removal, so column + 1 is the
        // character right after the existing bracket. If that bracket is not closed at once,
        // arguments follow it and the caret goes one column back.
        if (column + 1 >= line.length() || line[column + 1] != ')') {
            cursor_set_column(cursor.column - 1);
        }
    }
    end_complex_operation();
    if (completion_active) {
        // Closing the box comes before the new request below: an open box whose options are all of
        // certain kinds would make _request_completion() return without asking.
        _cancel_completion();
    }
    // An inserted opening bracket begins an argument list, so options for the first argument are
    // asked for straight away.
    if (last == '(') {
        _request_completion();
    }
}

void TextEdit::code_complete(const Vector<CompletionOption> &p_options, bool p_forced) {
    // The full list is kept in completion_sources, and completion_options holds the part that
    // matches. Typing or deleting in the box can then narrow or widen the choice without asking
    // for a new list.
    completion_sources = p_options;
    completion_forced = p_forced;
    // Set before the refresh on purpose: when no option fits the word at the caret,
    // _refresh_completion() closes the box again, and a later assignment would reopen it empty.
    completion_active = true;
    completion_index = 0;
    _refresh_completion();
}

void TextEdit::set_code_hint(const String &p_hint) {
    // The hint stays until something clears it: a mouse button outside the completion box, Escape,
    // a typed ")", or the vertical, Home, End and page keys.
    completion_hint = p_hint;
    update();
}

void TextEdit::set_completion(bool p_enabled, const Vector<String> &p_prefixes) {
    completion_enabled = p_enabled;
    // Emptied first, so each call replaces the earlier prefixes instead of adding to them.
    completion_prefixes.clear();
    for (int i = 0; i < p_prefixes.size(); i++) {
        completion_prefixes.insert(p_prefixes[i]);
    }
}

// Keeps the options that begin with the word before the caret.
void TextEdit::_refresh_completion() {
    const String line = text[cursor.line];
    const int column = CLAMP(cursor.column, 0, line.length());
    // The walk back ends at the first symbol or at the line's start. In "var pos" with the caret
    // at column 7 it stops at 4 and the base is "pos". Directly after a symbol the base is empty
    // and every option matches.
    int start = column;
    while (start > 0 && !is_symbol_character(line[start - 1])) {
        start--;
    }
    completion_base = line.substr(start, column - start);
    completion_options.clear();
    for (int i = 0; i < completion_sources.size(); i++) {
        // The match is on the shown text, not on the text to be inserted, and is made with
        // begins_with(), so the options keep the order of the sources.
        if (completion_sources[i].display.begins_with(completion_base)) {
            completion_options.push_back(completion_sources[i]);
        }
    }
    // With no option left there is nothing to make current, so the box closes here. The code below
    // relies on at least one entry.
    if (completion_options.empty()) {
        _cancel_completion();
        return;
    }
    // The index may come from a longer list. If row 5 was chosen and 3 options remain, it becomes
    // 2. completion_current is set again with it, since the same index can now mean another
    // option.
    completion_index = CLAMP(completion_index, 0, completion_options.size() - 1);
    completion_current = completion_options[completion_index];
    update();
}

int TextEdit::_last_unhidden_line() const {
    for (int i = text.size() - 1; i > 0; i--) {
        if (!text.is_hidden(i)) {
            return i;
        }
    }
    return text.size() > 0 ? 0 : -1;
}

int TextEdit::_word_column_in_line(const String &p_key, const String &p_line, uint32_t p_flags, int p_from_column) {
    if (p_key.empty()) {
        return -1;
    }
    // A start outside the line is taken as the beginning and is not an error, so a caller may pass
    // -1 to search from the start.
    int from = p_from_column < 0 || p_from_column > p_line.length() ? 0 : p_from_column;
    while (from <= p_line.length()) {
        const int found = (p_flags & SEARCH_MATCH_CASE) ? p_line.find(p_key, from) : p_line.findn(p_key, from);
        if (found < 0) {
            return -1;
        }
        if (!(p_flags & SEARCH_WHOLE_WORDS)) {
            return found;
        }
        // A whole word needs a symbol or the edge of the line on both sides. In "print in" the key
        // "in" is found at 2, but the "r" before it rules that out; the next match at 6 has a
        // space before it and the line's end after it.
        const int after = found + p_key.length();
        const bool before_ok = found == 0 || is_symbol_character(p_line[found - 1]);
        const bool after_ok = after >= p_line.length() || is_symbol_character(p_line[after]);
        if (before_ok && after_ok) {
            return found;
        }
        // The search moves on by one character and not by the key's length, so that a match
        // overlapping the rejected one is still tried.
        from = found + 1;
    }
    return -1;
}

// -- 4. Pointer input -----------------------------------------------------------------------------

void TextEdit::_gui_input(Ref<InputEvent> p_gui_input) {
    ERR_FAIL_COND(p_gui_input.is_null());
    // The bars' values before the event are kept so that, after all handlers, a change shows that
    // this event scrolled the view and must be accepted.
    const double v_before = bars.v()->get_value();
    const double h_before = bars.h()->get_value();
    const ObjectID id = get_instance_id();

    Ref<InputEventMouseButton> mb = p_gui_input;
    // False means that the event is finished with: a gutter, the minimap or the completion box
    // took it, or the editor has been freed. No member may be read after it, so even the check of
    // the bars is skipped.
    if (mb.is_valid() && !_mouse_button_input(mb.ptr())) {
        return;
    }
    if (ObjectDB::get_instance(id) != this) {
        return; // a signal handler freed the editor
    }

    Ref<InputEventPanGesture> pan = p_gui_input;
    if (pan.is_valid()) {
        const Vector2 delta = pan->get_delta();
        // Both scroll functions take a positive distance, so the sign of the delta picks the
        // function and is then dropped.
        if (delta.y < 0) {
            scroll_up_by(-delta.y);
        } else {
            scroll_down_by(delta.y);
        }
        if (!is_alive(this, id)) {
            return; // a "value_changed" handler freed the editor
        }
        bars.h()->set_value(bars.h()->get_value() + 100 * delta.x);
        if (!is_alive(this, id)) {
            return;
        }
        // A pan that moved neither bar, for instance at the end of the text, is not accepted,
        // which leaves it for a parent to scroll with.
        if (bars.v()->get_value() != v_before || bars.h()->get_value() != h_before) {
            accept_event();
        }
        return;
    }

    Ref<InputEventMouseMotion> mm = p_gui_input;
    if (mm.is_valid()) {
        _mouse_motion_input(mm.ptr());
    }

    if (bars.v()->get_value() != v_before || bars.h()->get_value() != h_before) {
        // Wheel steps and drags in the minimap come through here. Accepting them keeps a parent
        // from reacting to the same event.
        accept_event();
    }

    Ref<InputEventKey> k = p_gui_input;
    if (k.is_valid()) {
        _key_input(k);
    }
}

// All paths return false, so that a button event over the box ends here and does not also move the
// caret in the text beneath. Releases are swallowed in the same way.
bool TextEdit::_completion_box_mouse_input(const InputEventMouseButton *p_mb) {
    if (!p_mb->is_pressed()) {
        return false;
    }
    const int count = completion_options.size();
    switch (p_mb->get_button_index()) {
        case BUTTON_WHEEL_UP:
            if (completion_index > 0) {
                completion_index--;
                completion_current = completion_options[completion_index];
                update();
            }
            break;
        case BUTTON_WHEEL_DOWN:
            // The wheel moves the choice itself by one row and stops at both ends, unlike the Up
            // and Down keys, which wrap around.
            if (completion_index < count - 1) {
                completion_index++;
                completion_current = completion_options[completion_index];
                update();
            }
            break;
        case BUTTON_LEFT: {
            if (count == 0) {
                break;
            }
            // At least 1, since the click's height is divided by it and the font height with the
            // line spacing could truncate to 0.
            const int row_height = MAX(1, truncate_to<int>(cache.font->get_height() + cache.line_spacing));
            // completion_line_ofs is the list index of the top row shown. With offset 3, rows 20
            // high, the box at y 100 and a click at y 150, the index is 3 + 2.5 = 5.5, which is
            // cut to row 5.
            double index = completion_line_ofs + (p_mb->get_position().y - completion_rect.y) / row_height;
            // Clamped before it becomes an int, so a click below the last option picks that
            // option.
            index = CLAMP(index, 0.0, double(count - 1));
            completion_index = truncate_to<int>(index);
            completion_current = completion_options[completion_index];
            update();
            // The row under the pointer has been made current just above, so the double click
            // confirms what was clicked and not what was chosen before.
            if (p_mb->is_doubleclick()) {
                _confirm_completion();
            }
        } break;
        default: break;
    }
    return false;
}

// The result tells _gui_input() whether to go on: true lets it accept any scrolling this caused,
// false makes it return at once.
bool TextEdit::_mouse_button_input(const InputEventMouseButton *p_mb) {
    const Point2 pos = p_mb->get_position();
    const int button = p_mb->get_button_index();
    if (completion_active) {
        // The right and bottom edges count as outside, so the test covers exactly width by height
        // pixels. An event outside closes the box and then acts on the text as usual.
        const IntRect &box = completion_rect;
        if (pos.x < box.x || pos.y < box.y || pos.x >= box.x + box.width ||
            pos.y >= box.y + box.height) {
            _cancel_completion();
        } else {
            return _completion_box_mouse_input(p_mb);
        }
    }

    completion_hint = "";
    update();

    if (!p_mb->is_pressed()) {
        if (button == BUTTON_LEFT) {
            // A click inside the selection that did not become a drag deselects.
            if (selection.drag_attempt && selection.mode == SELECT_NONE && selection.active &&
                is_mouse_over_selection(true)) {
                // The press had to leave the selection alone because a drag might follow. Only the
                // release shows that none did, so the deselecting happens here.
                selection.active = false;
            }
            dragging_selection = false;
            minimap_dragging = false;
            minimap_drag_armed = false;
            if (click_selection_timer) {
                click_selection_timer->stop();
            }
            // While a drag is under way the flag has to survive the release, because drop_data()
            // reads it to know that the text came from this editor's own selection.
            if (!drag_in_progress) {
                selection.drag_attempt = false;
            }
            if (has_primary_clipboard()) {
                OS::get_singleton()->set_clipboard_primary(get_selection_text());
            }
        }
        notification(NOTIFICATION_FOCUS_ENTER);
        return true;
    }

    // With the command key held the vertical wheel does nothing here, so the bars stay unchanged
    // and the event is not accepted on that account.
    const bool command = p_mb->get_command();
    const float factor = p_mb->get_factor();
    if (button == BUTTON_WHEEL_UP && !command) {
        if (p_mb->get_shift()) {
            bars.h()->set_value(bars.h()->get_value() - 100 * factor);
        } else if (p_mb->get_alt()) {
            // Alt scrolls five times as far as the plain wheel: 15 against 3 for each unit of the
            // factor. This also works while the vertical bar is hidden, which the plain wheel does
            // not.
            scroll_up_by(15 * factor);
        } else if (bars.v()->is_visible()) {
            scroll_up_by(3 * factor);
        } else {
            return true;
        }
    }
    if (button == BUTTON_WHEEL_DOWN && !command) {
        if (p_mb->get_shift()) {
            bars.h()->set_value(bars.h()->get_value() + 100 * factor);
        } else if (p_mb->get_alt()) {
            scroll_down_by(15 * factor);
        } else if (bars.v()->is_visible()) {
            scroll_down_by(3 * factor);
        } else {
            return true;
        }
    }
    if (button == BUTTON_WHEEL_LEFT) {
        bars.h()->set_value(bars.h()->get_value() - 100 * factor);
    }
    if (button == BUTTON_WHEEL_RIGHT) {
        bars.h()->set_value(bars.h()->get_value() + 100 * factor);
    }
    if (button == BUTTON_LEFT) {
        return _left_press(p_mb);
    }
    if (button == BUTTON_MIDDLE && middle_mouse_paste_enabled) {
        if (readonly) {
            return true;
        }
        // Without a primary clipboard a middle click changes nothing, not even the caret.
        if (has_primary_clipboard()) {
            const String paste_buffer = OS::get_singleton()->get_clipboard_primary();
            int row = 0;
            int column = 0;
            point_to_line_column(Point2i(truncate_to<int>(pos.x), truncate_to<int>(pos.y)), row, column);
            // Opened before the caret is moved and closed after the insertion, so the paste is a
            // single undo step.
            begin_complex_operation();
            deselect();
            cursor_set_line(row, true, false);
            cursor_set_column(column, true);
            // An empty buffer still moves the caret to the click and takes the focus; it is only
            // the insertion that is skipped.
            if (!paste_buffer.empty()) {
                const ObjectID id = get_instance_id();
                _insert_at_cursor(paste_buffer);
                if (!is_alive(this, id)) {
                    return false;
                }
            }
            end_complex_operation();
            grab_focus();
            update();
        }
    }
    if (button == BUTTON_RIGHT && context_menu_enabled) {
        _right_press(p_mb);
    }
    return true;
}

// The press is offered in turn to the breakpoint strip, the fold strip, the marker of a folded
// line and the minimap. Whichever takes it returns false, and only a press none of them wanted
// places the caret and starts a selection.
bool TextEdit::_left_press(const InputEventMouseButton *p_mb) {
    restart_caret_blink();
    const Point2 pos = p_mb->get_position();
    int row = 0;
    int column = 0;
    point_to_line_column(Point2i(truncate_to<int>(pos.x), truncate_to<int>(pos.y)), row, column);
    const float x = pos.x;
    const int left = truncate_to<int>(cache.style_normal->get_margin(MARGIN_LEFT));

    if (draw_breakpoint_gutter && gutter_hit(x, left, cache.marker_strip_width)) {
        // The state is changed first and the signal comes last, so a handler sees the new value.
        // Nothing is touched after the signal, since a handler may have freed the editor.
        set_line_as_breakpoint(row, !is_line_set_as_breakpoint(row));
        (void)emit_signal("breakpoint_toggled", row);
        return false;
    }
    if (draw_fold_gutter &&
        gutter_hit(x, left + cache.marker_strip_width + cache.number_strip_width, cache.fold_strip_width)) {
        // A line that can be neither folded nor unfolded still uses up the click, so that pressing
        // in the strip does not move the caret.
        if (is_folded(row)) {
            unfold_line(row);
        } else if (can_fold(row)) {
            fold_line(row);
        }
        return false;
    }
    if (is_folded(row)) {
        // The x of the marker behind a folded line's text: the left margin, the three strips and
        // the width of the text, moved left by the horizontal scroll. Three pixels of slack on
        // each side make the icon easier to hit.
        const int marker = int(left + cache.number_strip_width + cache.marker_strip_width + cache.fold_strip_width +
                               get_line_width(row) - cursor.scroll_x);
        const int icon_width = cache.folded_eol_icon.is_valid() ? cache.folded_eol_icon->get_width() : 0;
        if (x > marker - 3 && x <= marker + icon_width + 3) {
            unfold_line(row);
            return false;
        }
    }
    if (minimap_draw) {
        const Point2 m = get_local_mouse_position();
        const int xmargin_end = truncate_to<int>(get_size().width - cache.style_normal->get_margin(MARGIN_RIGHT));
        // The minimap is a band of minimap_width pixels that ends at the right margin. While it is
        // being dragged, a press outside the band still belongs to it.
        if (minimap_dragging || (m.x >= xmargin_end - minimap_width && m.x <= xmargin_end)) {
            _minimap_press(m);
            return false;
        }
        minimap_fast_scroll = false;
    }

    // The caret's old place is kept because a shift click selects from there to the new one, and
    // the caret is moved before that is worked out.
    const int prev_line = cursor.line;
    const int prev_column = cursor.column;
    cursor_set_line(row, false, false);
    cursor_set_column(column);
    selection.drag_attempt = false;

    // A shift click on the caret's own position spans nothing, so it is handled like a plain click
    // by the branches below.
    if (p_mb->get_shift() && (cursor.line != prev_line || cursor.column != prev_column)) {
        _shift_click(prev_line, prev_column);
    } else if (drag_and_drop_selection_enabled && selection.active && is_mouse_over_selection(true)) {
        // The selected text itself may be dragged next.
        selection.mode = SELECT_NONE;
        // get_drag_data() gives out the text only with this flag set. Mode SELECT_NONE keeps
        // motion from extending the selection meanwhile, and a release without a drag then
        // deselects.
        selection.drag_attempt = true;
    } else {
        selection.active = false;
        selection.mode = SELECT_POINTER;
        // The anchor is the fixed end of the selection to come. The selection itself stays
        // inactive, and with SELECT_POINTER set it is left to the motion handler to begin one.
        selection.anchor_line = row;
        selection.anchor_column = column;
    }

    const uint64_t now = uint64_t(uint32_t(OS::get_singleton()->get_ticks_msec()));
    if (p_mb->is_doubleclick()) {
        // An empty line has no word to select, so a double click there keeps pointer mode and does
        // not arm the triple click.
        if (text[cursor.line].length() > 0) {
            selection.mode = SELECT_WORD;
            extend_selection_by_word();
            // Time and place are kept to recognise a third click. After a double click at 1000 ms,
            // a press at 1400 ms within 5 pixels selects the line, while one at 1700 ms is an
            // ordinary click.
            last_dblclk = now;
            last_dblclk_pos = pos;
        }
    } else if (last_dblclk != 0 && now - last_dblclk < 600 && pos.distance_to(last_dblclk_pos) < 5.0f) {
        // 0 means no double click to follow, so a first click soon after start-up is not a third one.
        selection.mode = SELECT_LINE;
        extend_selection_by_line();
        // Cleared so that a fourth quick click starts over and does not count as another third
        // one.
        last_dblclk = 0;
    }
    update();
    return true;
}

void TextEdit::_shift_click(int p_prev_line, int p_prev_column) {
    // Positions are ordered by line and then by column, so (2, 9) is before (3, 0). Equal
    // positions are not before one another, which leaves them to the last branch below.
    const auto before = [](int p_line_a, int p_column_a, int p_line_b, int p_column_b) {
        return p_line_a < p_line_b || (p_line_a == p_line_b && p_column_a < p_column_b);
    };
    // With no selection yet, the caret's previous position becomes the anchor. The two ends are
    // stored in text order, and shift_anchor_left records whether the anchor is the start of the
    // range.
    if (!selection.active) {
        selection.active = true;
        selection.mode = SELECT_POINTER;
        selection.anchor_line = p_prev_line;
        selection.anchor_column = p_prev_column;
        if (before(cursor.line, cursor.column, p_prev_line, p_prev_column)) {
            selection.from_line = cursor.line;
            selection.from_column = cursor.column;
            selection.to_line = p_prev_line;
            selection.to_column = p_prev_column;
            selection.shift_anchor_left = false;
        } else {
            selection.from_line = p_prev_line;
            selection.from_column = p_prev_column;
            selection.to_line = cursor.line;
            selection.to_column = cursor.column;
            selection.shift_anchor_left = true;
        }
    } else if (before(cursor.line, cursor.column, selection.anchor_line, selection.anchor_column)) {
        // The caret crossed to the other side of its anchor, so the old start becomes the end.
        // With (5, 3) to (5, 10) anchored at column 3, a shift click at column 1 gives (5, 1) to
        // (5, 3).
        if (selection.shift_anchor_left) {
            selection.to_line = selection.from_line;
            selection.to_column = selection.from_column;
            selection.shift_anchor_left = false;
        }
        selection.from_line = cursor.line;
        selection.from_column = cursor.column;
    } else if (before(selection.anchor_line, selection.anchor_column, cursor.line, cursor.column)) {
        // The mirror case: the anchor was the end of the range, and it has to become the start
        // before the caret's position is stored as the new end.
        if (!selection.shift_anchor_left) {
            selection.from_line = selection.to_line;
            selection.from_column = selection.to_column;
            selection.shift_anchor_left = true;
        }
        selection.to_line = cursor.line;
        selection.to_column = cursor.column;
    } else {
        // The click landed on the anchor itself, which leaves an empty range, so the selection is
        // ended.
        selection.active = false;
    }
    update();
}

void TextEdit::_minimap_press(const Point2 &p_mouse) {
    minimap_fast_scroll = true;
    minimap_dragging = true;
    int row = 0;
    _minimap_row_at_y(truncate_to<int>(p_mouse.y), row);
    const int first = CLAMP(cursor.scroll_line, 0, text.size() - 1);
    // The second part of the test lets the last line count as part of the band even when it is not
    // above the last fully visible line.
    if (row >= first && (row < last_fully_visible_line() || row >= text.size() - 1)) {
        // The visible band was grabbed: motion drags it.
        minimap_scroll_ratio = bars.v()->get_as_ratio();
        minimap_drag_armed = true;
        minimap_scroll_click_pos = p_mouse.y;
        return;
    }
    // Elsewhere the view centres on the row.
    const int half = get_visible_rows() / 2;
    int wrap_index = 0;
    // Counts back from the clicked row by half a view, and fills wrap_index with the row inside
    // the line where that ends. That place is what goes to the top of the view, so the clicked row
    // comes to the middle.
    const int lines = num_lines_from_rows(row, 0, -half, wrap_index);
    const double delta = scroll_position_of_row(row - lines + 1, wrap_index) - bars.v()->get_value();
    // The sign of the distance picks the direction, since each function expects a positive amount.
    if (delta < 0) {
        scroll_up_by(-delta);
    } else {
        scroll_down_by(delta);
    }
}

void TextEdit::_right_press(const InputEventMouseButton *p_mb) {
    restart_caret_blink();
    const Point2 pos = p_mb->get_position();
    int row = 0;
    int column = 0;
    point_to_line_column(Point2i(truncate_to<int>(pos.x), truncate_to<int>(pos.y)), row, column);
    if (right_click_moves_caret) {
        // A click inside the selection keeps it, so that Cut and Copy from the menu act on it.
        // Both ends count as inside: with a selection ending at column 10, a click at 10 keeps it
        // and one at 11 on the same line does not.
        if (selection.active) {
            const bool outside = row < selection.from_line || row > selection.to_line ||
                                 (row == selection.from_line && column < selection.from_column) ||
                                 (row == selection.to_line && column > selection.to_column);
            if (outside) {
                deselect();
            }
        }
        // Asked again because the deselect() above may just have cleared it. While a selection
        // remains, the caret stays with it.
        if (!selection.active) {
            cursor_set_line(row, true, false);
            cursor_set_column(column);
        }
    }
    _popup_context_menu(get_local_mouse_position());
}

void TextEdit::_mouse_motion_input(const InputEventMouseMotion *p_mm) {
    // While text is being dragged the minimap is left out, so that passing over it neither
    // highlights nor scrolls it.
    if (minimap_draw && !dragging_selection) {
        const Point2 m = get_local_mouse_position();
        const int xmargin_end = truncate_to<int>(get_size().width - cache.style_normal->get_margin(MARGIN_RIGHT));
        if (m.x > xmargin_end - minimap_width && m.x < xmargin_end) {
            int row = 0;
            _minimap_row_at_y(truncate_to<int>(m.y), row);
            const bool hovering = row >= CLAMP(cursor.scroll_line, 0, text.size() - 1) && row <= last_fully_visible_line();
            // Motion events come in quickly, so a redraw is asked for only when the pointer enters
            // or leaves the visible band.
            if (hovering != minimap_hovered) {
                minimap_hovered = hovering;
                update();
            }
        }
    }

    Viewport *viewport = get_viewport();
    // Empty drag data means the button is held without a drag and drop going on. During a drag the
    // motion must not extend the selection that is being dragged.
    if ((p_mm->get_button_mask() & BUTTON_MASK_LEFT) && viewport && viewport->gui_get_drag_data().get_type() == Variant::NIL) {
        restart_caret_blink();
        if (minimap_draw && !dragging_selection && minimap_drag_armed) {
            // A short text does not fill the minimap, so its height is the smaller of the text
            // area and the lines' total height. Dividing by it makes the band follow the pointer
            // in both cases.
            const int minimap_height = MIN(
                text_area_height(), truncate_to<int>((minimap_line_gap + minimap_cell_size.y) * bars.v()->get_max()));
            const float mouse_y = get_local_mouse_position().y;
            // With a press at y 100 and a ratio of 0.2, a height of 500 and the mouse now at 150,
            // the new ratio is 50 / 500 + 0.2 = 0.3. The MAX avoids a division by zero.
            bars.v()->set_as_ratio((mouse_y - minimap_scroll_click_pos) / MAX(1, minimap_height) + minimap_scroll_ratio);
        }
        if (!minimap_dragging) {
            // The mode set by the press decides the unit by which motion extends the selection.
            // SELECT_NONE, set when a selection may be dragged, falls to the default and changes
            // nothing.
            switch (selection.mode) {
                case SELECT_WORD: extend_selection_by_word(); break;
                case SELECT_LINE: extend_selection_by_line(); break;
                case SELECT_POINTER: start_drag_selection(); break;
                default: break;
            }
        }
    }

    if (drag_in_progress && viewport && can_drop_data(p_mm->get_position(), viewport->gui_get_drag_data())) {
        // During a drag over the editor the caret follows the pointer to show where the text would
        // go. This is asked through can_drop_data(), so data the editor would refuse moves
        // nothing.
        drop_caret_visible = true;
        const Point2 m = get_local_mouse_position();
        int row = 0;
        int column = 0;
        point_to_line_column(Point2i(truncate_to<int>(m.x), truncate_to<int>(m.y)), row, column);
        cursor_set_line(row, true, true);
        cursor_set_column(column, true);
        // Hovering the edges scrolls a line at a time.
        if (row <= CLAMP(cursor.scroll_line, 0, text.size() - 1)) {
            scroll_up_one_line();
        } else if (row >= last_fully_visible_line()) {
            _scroll_one_line_down();
        }
        dragging_selection = true;
        update();
    }
}

Variant TextEdit::get_drag_data(const Point2 &p_point) {
    (void)p_point;
    // The press must have landed on the selection, which is when drag_attempt is set. An empty
    // Variant in all other cases means that there is nothing to drag.
    if (!selection.active || !selection.drag_attempt) {
        return Variant();
    }
    const String selected =
        _base_get_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
    // Only a drag the viewport is starting takes a preview; any other caller would leak it.
    Viewport *viewport = get_viewport();
    if (viewport && viewport->gui_is_dragging()) {
        Label *preview = memnew(Label);
        preview->set_text(selected);
        set_drag_preview(preview);
    }
    // Handed out as a string, which is the one type drop_data() accepts.
    return selected;
}

String TextEdit::get_tooltip(const Point2 &p_pos) const {
    return Control::get_tooltip(p_pos);
}

// -- 5. Keyboard input ----------------------------------------------------------------------------

// The keys of an open completion box. True when the key was taken; false when the box closed and
// the key goes on to the editor.
bool TextEdit::_completion_box_key_input(const InputEventKey *p_key) {
    if (p_key->get_metakey()) {
        _cancel_completion();
        return false;
    }
    const int count = completion_options.size();
    const int last = count - 1;
    // -1 means that the key does not move the choice. Keys that do move it set a valid index, and
    // the change is then made in one place below.
    int index = -1;
    if (!p_key->get_alt() && count > 0) {
        switch (p_key->get_scancode()) {
            // Up on the first row goes to the last, and Down on the last row goes to the first.
            // The page keys stop at the ends instead.
            case KEY_UP: index = completion_index > 0 ? completion_index - 1 : last; break;
            case KEY_DOWN: index = completion_index < last ? completion_index + 1 : 0; break;
            case KEY_PAGEUP: index = MAX(0, completion_index - get_constant("completion_lines")); break;
            case KEY_PAGEDOWN: index = MIN(last, completion_index + get_constant("completion_lines")); break;
            // Home on the first row, and End on the last, leave the index at -1. Such a key types
            // nothing, so it closes the box below and acts on the text instead.
            case KEY_HOME: index = completion_index > 0 ? 0 : -1; break;
            case KEY_END: index = completion_index < last ? last : -1; break;
            case KEY_ENTER:
            case KEY_KP_ENTER:
            case KEY_TAB:
                _confirm_completion();
                accept_event();
                return true;
            // The shorter word may match options that were filtered out before, so the list is
            // built again from the sources and the box stays open.
            case KEY_BACKSPACE: {
                restart_caret_blink();
                accept_event();
                const ObjectID id = get_instance_id();
                backspace_at_cursor();
                if (!!is_alive(this, id)) {
                    _refresh_completion();
                }
                return true;
            }
            // Shift alone types nothing and would close the box below. Taking it here lets the
            // user type a capital letter or a shifted symbol into the box.
            case KEY_SHIFT: accept_event(); return true;
            default: break;
        }
    }
    if (index >= 0) {
        completion_index = index;
        completion_current = completion_options[completion_index];
        update();
        accept_event();
        return true;
    }
    // Typing into the box narrows it; a key that types nothing closes it.
    const uint32_t unicode = p_key->get_unicode();
    // Space and the control codes are included, so a space closes the box and is then typed by the
    // normal key handling, since false is returned.
    if (unicode <= 32) {
        _cancel_completion();
        return false;
    }
    restart_caret_blink();
    if (overtype_mode) {
        begin_complex_operation();
        // At the end of the line there is nothing to overwrite and the character is just added.
        // The removal and the insertion form one undo step.
        if (cursor.column < text[cursor.line].length()) {
            _remove_text_undoable(cursor.line, cursor.column, cursor.line, cursor.column + 1);
        }
    }
    _insert_at_cursor(String::chr(CharType(unicode)));
    if (overtype_mode) {
        end_complex_operation();
    }
    // The character is in the text by now, so the base word read from the line includes it and the
    // list narrows accordingly.
    _refresh_completion();
    accept_event();
    return true;
}

void TextEdit::_delete_selection() {
    // Only the flag is cleared; the range is still read below for the removal and for placing the
    // caret. The selection is already off when the removal runs other code.
    selection.active = false;
    update();
    const ObjectID id = get_instance_id();
    _remove_text_undoable(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
    if (!is_alive(this, id)) {
        return;
    }
    cursor_set_line(selection.from_line, false, false);
    cursor_set_column(selection.from_column, true);
    update();
}

void TextEdit::_begin_shift_selection() {
    // A selection that is already being extended keeps its anchor, so repeated shifted moves grow
    // or shrink the same range. Otherwise the anchor is the caret's place, which is why this has
    // to run before the caret moves.
    if (!selection.active || selection.mode == SELECT_NONE) {
        selection.anchor_line = cursor.line;
        selection.anchor_column = cursor.column;
        selection.active = true;
    }
    selection.mode = SELECT_SHIFT;
}

void TextEdit::_end_shift_selection() {
    if (selection.active && selection.mode == SELECT_SHIFT) {
        if (selecting_enabled) {
            // The counterpart of _begin_shift_selection(), to be called after the caret has moved:
            // the range is set from the anchor to wherever the caret is now.
            select(selection.anchor_line, selection.anchor_column, cursor.line, cursor.column);
        } else {
            // The range was never set: a selection left active here would delete stale text.
            selection.active = false;
        }
        update();
    }
    selection.selecting_text = true;
}

void TextEdit::_key_input(const Ref<InputEventKey> &p_key) {
    // Remappings work on a copy, so the caller's event keeps its keys.
    Ref<InputEventKey> k = p_key->duplicate();
    // Releases end here. What follows is for presses, and the duplicate could be null.
    if (k.is_null() || !k->is_pressed()) {
        return;
    }
    if (completion_active) {
        if (readonly) {
            return;
        }
        // A shortcut closes the box and then acts on the text, whereas other keys are offered to
        // the box first.
        if (k->get_command()) {
            _cancel_completion();
        } else if (_completion_box_key_input(k.ptr())) {
            return;
        }
    }

    if (!k->get_command()) {
        if (k->get_shift() && !k->get_alt() && !k->get_metakey() && k->get_scancode() == KEY_INSERT) {
            // Shift+Insert is turned into the paste shortcut. Shift has to be cleared as well,
            // because _command_letter() passes over V when it is held.
            k->set_command(true);
            k->set_shift(false);
            k->set_scancode(KEY_V);
        }
    } else if (!k->get_shift() && !k->get_alt() && !k->get_metakey() && k->get_scancode() == KEY_INSERT) {
        // Command+Insert becomes the copy shortcut; the command flag is already set on the event,
        // so only the key changes.
        k->set_scancode(KEY_C);
    }

    restart_caret_blink();
    KeyState state;
    // Recorded before the pre-handling can clear the selection. Left and Right need it to collapse
    // to an end of the old range, and overtype needs it to know that typing has already replaced
    // something.
    state.had_selection = selection.active;
    const ObjectID id = get_instance_id();
    if (!readonly && selection.active && _selection_key_input(k.ptr(), state)) {
        return;
    }
    // The pre-handling may return false after deleting the selection, and a handler run by that
    // deletion may have freed the editor. The state is a local of this method, so it stays valid
    // in either case.
    if (!is_alive(this, id)) {
        return;
    }
    // Cleared for each key and set again by _end_shift_selection(), so afterwards it tells whether
    // this key was one that extends a selection.
    selection.selecting_text = false;
    _key_dispatch(k.ptr(), state);
    if (!is_alive(this, id)) {
        return;
    }
    // A group the selection pre-handling opened is closed whatever the key did, so that no
    // later edit joins it.
    if (state.complex_open) {
        end_complex_operation();
    }
}

// What a key does to an active selection before it acts. True when that was all.
bool TextEdit::_selection_key_input(const InputEventKey *p_key, KeyState &r_state) {
    const uint32_t code = p_key->get_scancode();
    const bool command = p_key->get_command();
    const bool shift = p_key->get_shift();
    const bool alt = p_key->get_alt();
    switch (code) {
        case KEY_C:
        case KEY_X:
            if (command && !shift && !alt) {
                return false; // the copy and cut shortcuts act on it
            }
            // A typed C or X replaces the selection like any other letter. The group opened here
            // stays open so that the typed letter joins the deletion in one undo step.
            begin_complex_operation();
            r_state.complex_open = true;
            _delete_selection();
            return false;
        case KEY_TAB:
            // With a selection, Tab shifts the selected lines and does not replace them with a tab
            // character, so it is finished here.
            if (shift) {
                decrease_indent();
            } else {
                increase_indent();
            }
            accept_event();
            return true;
        case KEY_BACKSPACE:
            accept_event();
            _delete_selection();
            return true;
        case KEY_DELETE:
            if (!shift) {
                accept_event();
                _delete_selection();
                return true;
            }
            // Plain Shift+Delete returns false, so the selection is still there when _delete_key()
            // calls cut().
            return command || alt; // Shift+Delete cuts
        case KEY_HOME:
        case KEY_END:
        case KEY_LEFT:
        case KEY_UP:
        case KEY_RIGHT:
        case KEY_DOWN:
        case KEY_PAGEUP:
        case KEY_PAGEDOWN:
            // A plain caret key ends the selection, but its range fields stay as they were.
            // _horizontal_key_begin() uses them with had_selection to put the caret at one end.
            if (!command && !shift && !alt) {
                selection.active = false;
                selection.mode = SELECT_NONE;
                update();
            }
            return false;
        default:
            // A key that types a character first removes the selection; the others leave it alone.
            // 31 is the last of the control codes, so a space counts as typing.
            if (p_key->get_unicode() > 31 && !command && !alt && !p_key->get_metakey()) {
                begin_complex_operation();
                r_state.complex_open = true;
                _delete_selection();
            }
            return false;
    }
}

void TextEdit::_type_key(const InputEventKey *p_key, KeyState &r_state) {
    const uint32_t unicode = p_key->get_unicode();
    // A key that types nothing is not accepted here, so it stays available to the parents. The
    // dispatch relies on this when it hands over keys it has no use for.
    if (p_key->get_command() || unicode <= 31 || readonly) {
        return;
    }
    // When a selection was there it has just been replaced by this key, so overwriting one more
    // character after it would take text the user did not select.
    const bool overwrite = overtype_mode && !r_state.had_selection;
    if (overwrite) {
        begin_complex_operation();
        if (cursor.column < text[cursor.line].length()) {
            _remove_text_undoable(cursor.line, cursor.column, cursor.line, cursor.column + 1);
        }
    }
    const CharType chr = CharType(unicode);
    // The typed bracket ends the call the hint was shown for.
    if (!completion_hint.empty() && chr == ')') {
        completion_hint = "";
    }
    _insert_at_cursor(String::chr(chr));
    if (overwrite) {
        end_complex_operation();
    }
    // The group opened for the deleted selection ends with the character. Clearing the flag keeps
    // _key_input() from closing it a second time.
    if (r_state.complex_open) {
        end_complex_operation();
        r_state.complex_open = false;
    }
    accept_event();
}

void TextEdit::_key_dispatch(const InputEventKey *p_key, KeyState &r_state) {
    const uint32_t code = p_key->get_scancode();
    const bool command = p_key->get_command();
    const bool shift = p_key->get_shift();
    const bool alt = p_key->get_alt();

    // Letters are split off first: without command they are typed, with it they are shortcuts, so
    // the switch below deals with the other keys.
    if (code >= KEY_A && code <= KEY_Z) {
        if (!command) {
            _type_key(p_key, r_state);
            return;
        }
        _command_letter(p_key);
        return;
    }

    switch (code) {
        case KEY_SPACE:
            // Command+Space asks for completion if that is enabled; in all other cases the key
            // goes through _type_key() like a character.
            if (completion_enabled && command) {
                const ObjectID id = get_instance_id();
                _request_completion();
                if (ObjectDB::get_instance(id) == this) { // a "request_completion" handler may free the editor
                    accept_event();
                }
                return;
            }
            _type_key(p_key, r_state);
            return;
        case KEY_ESCAPE:
            // Escape is used up only while a hint is showing. With no hint it is left unaccepted,
            // so a parent such as a dialog can still close on it.
            if (!completion_hint.empty()) {
                completion_hint = "";
                update();
                accept_event();
                return;
            }
            _type_key(p_key, r_state);
            return;
        case KEY_INSERT:
            overtype_mode = !overtype_mode;
            update();
            accept_event();
            return;
        case KEY_MENU: _menu_key(); return;
        case KEY_ENTER:
        case KEY_KP_ENTER:
            // Accepted in a read-only editor too, and before the edit, because the edit may free
            // the editor.
            accept_event();
            if (!readonly) {
                _enter_key(command, shift);
            }
            return;
        case KEY_TAB:
            if (!command && !readonly) {
                if (selection.active) {
                    if (shift) {
                        decrease_indent();
                    } else {
                        increase_indent();
                    }
                } else if (shift) {
                    // Without a selection Shift+Tab takes one step of indentation from the caret's
                    // line, wherever in the line the caret is.
                    _unindent_caret_line();
                } else {
                    _insert_at_cursor("\t");
                }
            }
            accept_event();
            return;
        case KEY_BACKSPACE:
            if (readonly) {
                accept_event();
                return;
            }
            if (alt) {
                _type_key(p_key, r_state);
                return;
            }
            accept_event();
            // The word deletion reads the two characters before the caret, so it needs a column of
            // at least 2. At column 0 or 1 an ordinary backspace does the work.
            if (command && cursor.column > 1) {
                _delete_word_backwards();
            } else {
                // If the line above is hidden in a fold it is shown first, because a backspace at
                // the line's start would otherwise join this line into text the user cannot see.
                if (cursor.line > 0 && is_line_hidden(cursor.line - 1)) {
                    unfold_line(cursor.line - 1);
                }
                backspace_at_cursor();
            }
            return;
        case KEY_DELETE: _delete_key(p_key, r_state); return;
        default: break;
    }

    // The caret keys and their keypad twins; with number lock the keypad types digits.
    uint32_t caret_key = code;
    // The keypad keys are mapped to their twins, so that the switch below and the handlers know
    // one code for each movement.
    switch (code) {
        case KEY_KP_7: caret_key = KEY_HOME; break;
        case KEY_KP_1: caret_key = KEY_END; break;
        case KEY_KP_4: caret_key = KEY_LEFT; break;
        case KEY_KP_6: caret_key = KEY_RIGHT; break;
        case KEY_KP_8: caret_key = KEY_UP; break;
        case KEY_KP_2: caret_key = KEY_DOWN; break;
        case KEY_KP_9: caret_key = KEY_PAGEUP; break;
        case KEY_KP_3: caret_key = KEY_PAGEDOWN; break;
        default: break;
    }
    // The key code is the same with number lock on or off; what differs is the character. Keypad 7
    // with a character types "7", and without one it acts as Home.
    if (caret_key != code && p_key->get_unicode() != 0) {
        _type_key(p_key, r_state);
        return;
    }
    switch (caret_key) {
        case KEY_LEFT: _left_key(p_key, r_state); return;
        case KEY_RIGHT: _right_key(p_key, r_state); return;
        case KEY_UP:
        case KEY_DOWN: _vertical_key(p_key, r_state, caret_key == KEY_UP); return;
        case KEY_HOME:
        case KEY_END: _home_end_key(p_key, caret_key == KEY_HOME); return;
        case KEY_PAGEUP:
        case KEY_PAGEDOWN: _page_key(p_key, caret_key == KEY_PAGEUP); return;
        default: _type_key(p_key, r_state); return;
    }
}

void TextEdit::_command_letter(const InputEventKey *p_key) {
    const uint32_t code = p_key->get_scancode();
    // Shift and alt pass the clipboard and select-all shortcuts on, editable or not.
    const bool passed_on = p_key->get_shift() || p_key->get_alt();
    const bool editing = code == KEY_Z || code == KEY_Y || code == KEY_X || code == KEY_V;
    if (!editing && code != KEY_C && code != KEY_A) {
        // Returning without accepting lets a menu or a parent use letters such as Command+S for
        // its own shortcuts.
        return; // other letters with command are left to the parents
    }
    // A read-only editor accepts the editing shortcuts without acting, so that they do not trigger
    // something in a parent either.
    if (editing && readonly) {
        accept_event();
        return;
    }
    // Z and Y are exempt: Shift with Z means redo, so Shift must not send those two on.
    if (passed_on && code != KEY_Z && code != KEY_Y) {
        return;
    }
    // Accepted first: an edit's "breakpoint_toggled" handler may free the editor.
    accept_event();
    // Tested after accepting, so with shortcuts turned off the keys do nothing here and are still
    // not passed to a parent.
    if (!shortcut_keys_enabled) {
        return;
    }
    switch (code) {
        case KEY_Z:
            if (p_key->get_shift()) {
                redo();
            } else {
                undo();
            }
            break;
        case KEY_Y: redo(); break;
        case KEY_X: cut(); break;
        case KEY_V: paste(); break;
        case KEY_C: copy(); break;
        case KEY_A:
            if (selecting_enabled) {
                select_all();
            }
            break;
        default: break;
    }
}

void TextEdit::_delete_key(const InputEventKey *p_key, KeyState &r_state) {
    if (readonly) {
        accept_event();
        return;
    }
    const bool command = p_key->get_command();
    // Shift+Delete is the older cut shortcut and, like the letter shortcuts, obeys
    // shortcut_keys_enabled. With the setting off it goes on and deletes as plain Delete does.
    if (p_key->get_shift() && !command && !p_key->get_alt() && shortcut_keys_enabled) {
        accept_event();
        cut();
        return;
    }
    const int line = cursor.line;
    const int column = cursor.column;
    const int length = text[line].length();
    // At the very end of the text there is no character and no line break left to delete.
    if (line == text.size() - 1 && column == length) {
        accept_event();
        return;
    }
    if (p_key->get_alt()) {
        _type_key(p_key, r_state);
        return;
    }
    accept_event();
    // The word deletion reads the character at the caret and the next one, so at least two must be
    // left in the line. With one left, the single removal below does the same.
    if (command && column < length - 1) {
        _delete_word_forwards();
    } else if (column < length) {
        _remove_text_undoable(line, column, line, column + 1);
    } else {
        const ObjectID id = get_instance_id();
        // From the line's end to column 0 of the next line is just the line break, so this joins
        // the two lines.
        _remove_text_undoable(line, column, line + 1, 0);
        if (!is_alive(this, id)) {
            return;
        }
    }
    update();
}

void TextEdit::_delete_word_backwards() {
    const int line = cursor.line;
    const int column = cursor.column;
    const String &content = text[line];
    const CharType c1 = content[column - 1];
    const CharType c2 = content[column - 2];
    int start = 0;
    // Two or more blanks before the caret are removed as a run of their own, and the word in front
    // of them stays.
    if (is_whitespace(c1) && is_whitespace(c2)) {
        start = column;
        while (start > 0 && is_whitespace(content[start - 1])) {
            start--;
        }
    } else {
        // A single space before the caret goes with the run in front of it.
        const int scan = is_whitespace(c1) ? column - 1 : column;
        const CharType kind = is_whitespace(c1) ? c2 : c1;
        start = word_run_start(content, scan, is_symbol_character(kind));
    }
    // The start is fully worked out before this call, because content refers to the line that is
    // being changed.
    _remove_text_undoable(line, start, line, column);
    cursor_set_line(line, true, true);
    cursor_set_column(start, true);
}

void TextEdit::_delete_word_forwards() {
    const int line = cursor.line;
    const int column = cursor.column;
    const String &content = text[line];
    const CharType c0 = content[column];
    const CharType c1 = content[column + 1];
    int end = column;
    // As when deleting backwards, several blanks form a run of their own, and it ends where the
    // next word or symbol begins.
    if (is_whitespace(c0) && is_whitespace(c1)) {
        while (end < content.length() && is_whitespace(content[end])) {
            end++;
        }
    } else {
        // A single blank goes with the run after it. In "foo bar" with the caret at 3, the scan
        // starts at 4 and ends at 7, which leaves "foo". The caret needs no move, since the text
        // after it is what goes.
        const int scan = is_whitespace(c0) ? column + 1 : column;
        const CharType kind = is_whitespace(c0) ? c1 : c0;
        end = word_run_end(content, scan, is_symbol_character(kind));
    }
    _remove_text_undoable(line, column, line, end);
}

void TextEdit::_enter_key(bool p_command, bool p_shift) {
    const int line = cursor.line;
    const int column = cursor.column;
    const String &content = text[line];
    // The new line keeps the indentation before the caret, in tabs; a partial run of spaces goes.
    String insertion = "\n";
    int spaces = 0;
    // Looking no further than the caret keeps a break made inside the indentation from adding more
    // than stood before it. With indent_size 4, a tab and four spaces give two tabs, while six
    // spaces give one tab and the last two are dropped.
    for (int i = 0; i < column; i++) {
        const CharType c = content[i];
        if (c == '\t') {
            insertion += "\t";
            // A tab ends a partial run of spaces, so spaces on either side of it are not added up
            // to a full step.
            spaces = 0;
        } else if (c == ' ') {
            spaces++;
            if (spaces == indent_size) {
                insertion += "\t";
                spaces = 0;
            }
        } else {
            break;
        }
    }
    // Unfolded before the break goes in, so that the new line does not land behind a line whose
    // block is hidden.
    if (is_folded(line)) {
        unfold_line(line);
    }
    bool first_line = false;
    begin_complex_operation();
    // With command the caret's line is not split: the break goes in at its end, or with shift at
    // the end of the line above, so that the new line appears over the caret's.
    if (p_command) {
        if (p_shift) {
            if (line > 0) {
                cursor_set_line(line - 1, true, true);
                cursor_set_column(text[line - 1].length());
            } else {
                cursor_set_column(0);
                first_line = true;
            }
        } else {
            cursor_set_column(text[line].length());
        }
    }
    const ObjectID id = get_instance_id();
    insert_text_at_cursor(insertion);
    if (!is_alive(this, id)) {
        return;
    }
    if (first_line) {
        cursor_set_line(0, true, true);
    }
    end_complex_operation();
}

void TextEdit::_unindent_caret_line() {
    const int line = cursor.line;
    const int column = cursor.column;
    // A copy, because the caret corrections that follow the removals must be based on the line as
    // it was.
    const String content = text[line];
    const int whitespace = leading_whitespace_count(content);
    const int limit = MIN(whitespace, indent_size);
    // end marks the end of the indentation step to remove. It begins at the caret or at the end of
    // the leading blanks, whichever comes first, and the loop moves it over spaces up to one
    // step's width.
    int end = MIN(column, whitespace);
    while (end < limit && content[end] == ' ') {
        end++;
    }
    if (end == 0) {
        if (content.length() > 0 && content[0] == '\t') {
            _remove_text_undoable(line, 0, line, 1);
        }
    } else if (content.length() > 0 && end < content.length()) {
        // A tab counts as one whole step, so one character goes. The caret moves back only if it
        // stood at or behind the end of the indentation; further left it keeps its column.
        if (content[end - 1] == '\t') {
            _remove_text_undoable(line, end - 1, line, end);
            if (column >= whitespace) {
                cursor_set_column(MAX(0, column - 1));
            }
        } else if (indent_size > 0) {
            // Removes back to the previous indentation stop and not a fixed number. With
            // indent_size 4, an end of 6 takes 2 spaces and an end of 8 takes 4.
            const int n = end % indent_size == 0 ? indent_size : end % indent_size;
            _remove_text_undoable(line, end - n, line, end);
            if (column > whitespace - n) {
                cursor_set_column(MAX(0, column - n));
            }
        }
    }
    update();
}

// The start Left and Right share. True when that was all: a selection active when the key came
// collapses to its start or end, and alt leaves the key to the parents.
bool TextEdit::_horizontal_key_begin(const InputEventKey *p_key, KeyState &r_state, bool p_left) {
    // Shift sets the anchor here, before the caller moves the caret, and the caller has to finish
    // with _end_shift_selection() once it has moved.
    if (p_key->get_shift()) {
        _begin_shift_selection();
    } else if (r_state.had_selection && !p_key->get_command()) {
        // The pre-handling may already have cleared the active flag, but the range fields still
        // hold both ends. Left goes to the start and Right to the end, without the usual step of
        // one character.
        cursor_set_line(p_left ? selection.from_line : selection.to_line, true, true);
        cursor_set_column(p_left ? selection.from_column : selection.to_column, true);
        deselect();
        accept_event();
        return true;
    } else {
        deselect();
    }
    if (p_key->get_alt()) {
        _type_key(p_key, r_state);
        return true;
    }
    return false;
}

void TextEdit::_left_key(const InputEventKey *p_key, KeyState &r_state) {
    if (_horizontal_key_begin(p_key, r_state, true)) {
        return;
    }
    const bool shift = p_key->get_shift();
    const bool command = p_key->get_command();
    const int line = cursor.line;
    const int column = cursor.column;
    if (command) {
        if (column > 0) {
            const String &content = text[line];
            int i = column;
            // Symbols and blanks are skipped first and then the word before them, so the caret
            // stops at the start of a word. In "foo, bar", column 8 goes to 5, and 5 goes to 0.
            while (i > 0 && is_symbol_character(content[i - 1])) {
                i--;
            }
            while (i > 0 && !is_symbol_character(content[i - 1])) {
                i--;
            }
            cursor_set_column(i);
        } else if (line > 0) {
            // At the line's start the word movement goes to the end of the line above, and does
            // not pass over a word there in the same stroke.
            cursor_set_line(line - 1, true, true);
            cursor_set_column(text[line - 1].length());
        }
    } else if (column > 0) {
        cursor_set_column(column - 1);
    } else if (line > 0) {
        // The step is what num_lines_from() returns and not a fixed 1, so the column is taken from
        // the line the caret has reached, cursor.line, and not from line - 1.
        cursor_set_line(line - num_lines_from(line - 1, -1), true, true);
        cursor_set_column(text[cursor.line].length());
    }
    if (shift) {
        _end_shift_selection();
    }
    accept_event();
}

void TextEdit::_right_key(const InputEventKey *p_key, KeyState &r_state) {
    if (_horizontal_key_begin(p_key, r_state, false)) {
        return;
    }
    const bool shift = p_key->get_shift();
    const bool command = p_key->get_command();
    const int line = cursor.line;
    const int column = cursor.column;
    const String &content = text[line];
    const int length = content.length();
    const bool last_line = line == text.size() - 1;
    if (command) {
        // At the end of the last line neither branch has anywhere to go: the loops do not run and
        // the caret stays.
        if (column == length && !last_line) {
            cursor_set_line(line + 1, true, true);
            cursor_set_column(0);
        } else {
            int i = column;
            // The mirror of the movement to the left: symbols first and then the word, which stops
            // at the end of a word. In "foo, bar" column 3 goes to 8.
            while (i < length && is_symbol_character(content[i])) {
                i++;
            }
            while (i < length && !is_symbol_character(content[i])) {
                i++;
            }
            cursor_set_column(i);
        }
    } else if (column < length) {
        cursor_set_column(column + 1);
    } else if (!last_line) {
        cursor_set_line(line + num_lines_from(line + 1, 1), true, false);
        cursor_set_column(0);
    }
    if (shift) {
        _end_shift_selection();
    }
    accept_event();
}

void TextEdit::_vertical_key(const InputEventKey *p_key, KeyState &r_state, bool p_up) {
    if (p_key->get_alt()) {
        _type_key(p_key, r_state);
        return;
    }
    // Command with Up or Down scrolls the view by a line and leaves the caret and the selection
    // alone, so it is handled before a shift selection could begin.
    if (p_key->get_command()) {
        if (p_up) {
            scroll_up_one_line();
        } else {
            _scroll_one_line_down();
        }
        accept_event();
        return;
    }
    const bool shift = p_key->get_shift();
    if (shift) {
        _begin_shift_selection();
    }
    const int line = cursor.line;
    // The keys move by rows as shown on screen, so in a wrapped line the caret first passes
    // through that line's own rows.
    const int wrap_index = get_line_wrap_index_at_col(line, cursor.column);
    if (p_up) {
        if (wrap_index > 0) {
            cursor_set_line(line, true, false, wrap_index - 1);
        } else if (line == 0) {
            // On the top row of the text there is no row above, so Up goes to the start of the
            // line.
            cursor_set_column(0);
        } else {
            const int previous = line - num_lines_from(line - 1, -1);
            if (is_line_wrapped(previous)) {
                // get_line_wrap_count() counts the breaks, so it is also the index of the last
                // row. Coming from below, the caret enters a wrapped line at that row and not at
                // its first.
                cursor_set_line(previous, true, false, get_line_wrap_count(previous));
            } else {
                cursor_set_line(previous, true, false);
            }
        }
    } else {
        // While lines can be hidden, the end of the text for the caret is the last line that
        // shows. Treating it as the last one keeps Down from entering a fold at the end.
        const int last = hiding_enabled ? _last_unhidden_line() : text.size() - 1;
        if (wrap_index < get_line_wrap_count(line)) {
            cursor_set_line(line, true, false, wrap_index + 1);
        } else if (line == last) {
            // On the last row Down goes to the end of the line, the counterpart of Up going to
            // column 0 on the first.
            cursor_set_column(text[line].length());
        } else {
            cursor_set_line(line + num_lines_from(line + 1, 1), true, false);
        }
    }
    if (shift) {
        _end_shift_selection();
    }
    completion_hint = "";
    update();
    accept_event();
}

// The start column of each row of p_line and the row that holds p_column.
int TextEdit::_row_start_column(int p_line, int p_row) const {
    const PoolStringArray rows = get_line_wrapped_text(p_line);
    int start = 0;
    // Adds up the lengths of the rows before p_row. With rows of 4 and 3 characters, row 1 starts
    // at 4. A p_row past the last gives the whole length, 7, and does not read outside the array.
    for (int i = 0; i < p_row && i < rows.size(); i++) {
        start += rows[i].length();
    }
    return start;
}

void TextEdit::_home_end_key(const InputEventKey *p_key, bool p_home) {
    const bool shift = p_key->get_shift();
    const bool command = p_key->get_command();
    if (shift) {
        _begin_shift_selection();
    }
    if (p_home) {
        if (command) {
            cursor_set_line(0, true, true);
            cursor_set_column(0, true);
        } else {
            const int line = cursor.line;
            const int column = cursor.column;
            const int row = get_line_wrap_index_at_col(line, column);
            const int row_start = _row_start_column(line, row);
            // In a wrapped line's later rows the first Home goes to the start of the row. From
            // there, or in the first row, it goes on to the indentation.
            if (row > 0 && column != row_start) {
                cursor_set_column(row_start);
            } else {
                // The first press goes to the indentation, the next to column 0 and back.
                const int indentation = leading_whitespace_count(text[line]);
                // With an indentation of 2, presses from column 7 go to 2, then 0, then 2 again.
                cursor_set_column(column == indentation ? 0 : indentation);
            }
        }
    } else {
        if (command) {
            // As with Down, the end of the text is the last line that is not hidden. The caret's
            // line is read again below, so the rest works on the line reached here.
            cursor_set_line(hiding_enabled ? _last_unhidden_line() : text.size() - 1, true, false, 9999);
        }
        const int line = cursor.line;
        const int column = cursor.column;
        const int row = get_line_wrap_index_at_col(line, column);
        // The last column that still belongs to this row. With a first row of 4 characters it is
        // 3, because column 4 is already the start of the next row.
        const int row_end = _row_start_column(line, row + 1) - 1;
        // On the last row, or with the caret already at the end of its row, End goes to the end of
        // the whole line. Two presses therefore get there from any row.
        if (row < get_line_wrap_count(line) && column != row_end) {
            cursor_set_column(row_end);
        } else {
            cursor_set_column(text[line].length());
        }
    }
    if (shift) {
        _end_shift_selection();
    } else if (command) {
        // Jumping to the start or end of the text without shift ends a selection. With shift, the
        // call above has just set one that must stay.
        deselect();
    }
    _cancel_completion();
    completion_hint = "";
    accept_event();
}

void TextEdit::_page_key(const InputEventKey *p_key, bool p_up) {
    const bool shift = p_key->get_shift();
    if (shift) {
        _begin_shift_selection();
    }
    const int line = cursor.line;
    const int wrap_index = get_line_wrap_index_at_col(line, cursor.column);
    int new_wrap_index = 0;
    const int rows = get_visible_rows();
    // Counts how many lines one view of rows covers from the caret's row, with a negative number
    // meaning upwards. new_wrap_index receives the row inside the target line, so wrapped text
    // moves by rows on screen.
    const int lines = num_lines_from_rows(line, wrap_index, p_up ? -rows : rows, new_wrap_index);
    cursor_set_line(p_up ? line - lines + 1 : line + lines - 1, true, false, new_wrap_index);
    if (shift) {
        _end_shift_selection();
    }
    _cancel_completion();
    completion_hint = "";
    accept_event();
}

// The context-menu key opens the menu under the caret.
void TextEdit::_menu_key() {
    if (!context_menu_enabled) {
        accept_event();
        return;
    }
    const ObjectID id = get_instance_id();
    // Everything below is computed from the scroll position, so the view has to be brought to the
    // caret first.
    follow_caret();
    if (!is_alive(this, id)) {
        return; // a bar's handler freed the editor
    }
    const int line = cursor.line;
    // Rows from the first visible one down to the caret's.
    int row = -cursor.scroll_wrap;
    for (int i = CLAMP(cursor.scroll_line, 0, text.size() - 1); i < line; i++) {
        if (!is_line_hidden(i)) {
            row += 1 + get_line_wrap_count(i);
        }
    }
    const PoolStringArray rows = get_line_wrapped_text(line);
    int in_row_column = cursor.column;
    int row_index = 0;
    // Walks through the rows of the caret's line until the rest of the column fits in one. The
    // last row is never passed, so a caret at the very end of the line stays in it.
    while (row_index < rows.size() - 1 && in_row_column >= rows[row_index].length()) {
        in_row_column -= rows[row_index].length();
        row_index++;
        row++;
    }
    // Between two lines the bar's value has a fraction, and the text is shifted up by that part of
    // a row; the menu has to follow it.
    const double scroll_fraction = CLAMP(bars.v()->get_value() - Math::floor(bars.v()->get_value()), 0.0, 1.0);
    const int row_height = truncate_to<int>(cache.font->get_height() + cache.line_spacing);
    // The 1 added puts the menu below the caret's row and not over it. Row 2 with a fraction of
    // 0.5 and rows 20 high gives (2 - 0.5 + 1) * 20 = 50.
    const int y = truncate_to<int>((row - scroll_fraction + 1) * row_height);
    float x = truncate_to<int>(cache.style_normal->get_margin(MARGIN_LEFT) + cache.number_strip_width +
                               cache.marker_strip_width + cache.fold_strip_width - cursor.scroll_x);
    const String &row_text = rows.size() > 0 ? rows[row_index] : String();
    // Adds up the width of each character in front of the caret in its own row, since the font
    // need not have characters of equal width.
    for (int i = 0; i < in_row_column && i < row_text.length(); i++) {
        x = truncate_to<int>(x + cache.font->get_char_size(row_text[i], 0).width);
    }
    x = truncate_to<int>(x + get_indent_level(line) * cache.font->get_char_size(' ', 0).width);
    _popup_context_menu(Point2(x, y));
    if (menu) { // the popup's signals may have reached a script that freed it
        menu->grab_focus();
    }
    accept_event();
}

// -- 6. Script interface -------------------------------------------------------------------------

void TextEdit::_bind_methods() {
    // The names in quotes are what scripts and calls by name use, so changing one breaks callers
    // even if the C++ method keeps its name.
    ClassDB::bind_method("_gui_input", &TextEdit::_gui_input);
    ClassDB::bind_method("_scroll_moved", &TextEdit::_scroll_moved);
    ClassDB::bind_method("_cursor_changed_emit", &TextEdit::_cursor_changed_emit);
    ClassDB::bind_method("_text_changed_emit", &TextEdit::_text_changed_emit);
    ClassDB::bind_method("_push_current_op", &TextEdit::_push_current_op);
    ClassDB::bind_method("_click_selection_held", &TextEdit::_click_selection_held);
    ClassDB::bind_method("_toggle_draw_caret", &TextEdit::_toggle_draw_caret);
    ClassDB::bind_method("_v_scroll_input", &TextEdit::_v_scroll_input);
    ClassDB::bind_method("_adopt_scroll_bars", &TextEdit::_adopt_scroll_bars);
    ClassDB::bind_method("_update_wrap_at", &TextEdit::_update_wrap_at);

    const StringName cls = "TextEdit";
    ClassDB::bind_integer_constant(cls, StringName(), "SEARCH_MATCH_CASE", SEARCH_MATCH_CASE);
    ClassDB::bind_integer_constant(cls, StringName(), "SEARCH_WHOLE_WORDS", SEARCH_WHOLE_WORDS);
    ClassDB::bind_integer_constant(cls, StringName(), "SEARCH_BACKWARDS", SEARCH_BACKWARDS);
    ClassDB::bind_integer_constant(cls, StringName(), "SEARCH_RESULT_COLUMN", SEARCH_RESULT_COLUMN);
    ClassDB::bind_integer_constant(cls, StringName(), "SEARCH_RESULT_LINE", SEARCH_RESULT_LINE);

    ClassDB::bind_method("set_text", &TextEdit::set_text);
    ClassDB::bind_method("insert_text_at_cursor", &TextEdit::insert_text_at_cursor);
    ClassDB::bind_method("get_line_count", &TextEdit::get_line_count);
    ClassDB::bind_method("get_text", &TextEdit::get_text);
    ClassDB::bind_method("get_line", &TextEdit::get_line);
    ClassDB::bind_method("set_line", &TextEdit::set_line);
    ClassDB::bind_method("get_line_wrapped_text", &TextEdit::get_line_wrapped_text);
    // Values after the method pointer are defaults for the last parameters, so a script may leave
    // the final argument out.
    ClassDB::bind_method("get_line_width", &TextEdit::get_line_width, -1);
    ClassDB::bind_method("get_line_height", &TextEdit::get_line_height);
    ClassDB::bind_method("is_line_wrapped", &TextEdit::is_line_wrapped);
    ClassDB::bind_method("get_line_wrap_count", &TextEdit::get_line_wrap_count);
    ClassDB::bind_method("center_viewport_to_cursor", &TextEdit::center_viewport_to_cursor);
    ClassDB::bind_method("cursor_set_column", &TextEdit::cursor_set_column, true);
    // Three defaults for the last three parameters: a script can give the line alone.
    ClassDB::bind_method("cursor_set_line", &TextEdit::cursor_set_line, true, true, 0);
    ClassDB::bind_method("cursor_get_column", &TextEdit::cursor_get_column);
    ClassDB::bind_method("cursor_get_line", &TextEdit::cursor_get_line);
    ClassDB::bind_method("cursor_set_blink_enabled", &TextEdit::cursor_set_blink_enabled);
    ClassDB::bind_method("cursor_get_blink_enabled", &TextEdit::cursor_get_blink_enabled);
    ClassDB::bind_method("cursor_set_blink_speed", &TextEdit::cursor_set_blink_speed);
    ClassDB::bind_method("cursor_get_blink_speed", &TextEdit::cursor_get_blink_speed);
    ClassDB::bind_method("cursor_set_block_mode", &TextEdit::cursor_set_block_mode);
    ClassDB::bind_method("cursor_is_block_mode", &TextEdit::cursor_is_block_mode);
    ClassDB::bind_method("set_right_click_moves_caret", &TextEdit::set_right_click_moves_caret);
    ClassDB::bind_method("is_right_click_moving_caret", &TextEdit::is_right_click_moving_caret);
    ClassDB::bind_method("get_pos_at_line_column", &TextEdit::get_pos_at_line_column);
    ClassDB::bind_method("get_rect_at_line_column", &TextEdit::get_rect_at_line_column);
    ClassDB::bind_method("get_line_column_at_pos", &TextEdit::get_line_column_at_pos);
    ClassDB::bind_method("set_readonly", &TextEdit::set_readonly);
    ClassDB::bind_method("is_readonly", &TextEdit::is_readonly);
    ClassDB::bind_method("set_wrap_enabled", &TextEdit::set_wrap_enabled);
    ClassDB::bind_method("is_wrap_enabled", &TextEdit::is_wrap_enabled);
    ClassDB::bind_method("set_context_menu_enabled", &TextEdit::set_context_menu_enabled);
    ClassDB::bind_method("is_context_menu_enabled", &TextEdit::is_context_menu_enabled);
    ClassDB::bind_method("set_shortcut_keys_enabled", &TextEdit::set_shortcut_keys_enabled);
    ClassDB::bind_method("is_shortcut_keys_enabled", &TextEdit::is_shortcut_keys_enabled);
    ClassDB::bind_method("set_virtual_keyboard_enabled", &TextEdit::set_virtual_keyboard_enabled);
    ClassDB::bind_method("is_virtual_keyboard_enabled", &TextEdit::is_virtual_keyboard_enabled);
    ClassDB::bind_method("set_middle_mouse_paste_enabled", &TextEdit::set_middle_mouse_paste_enabled);
    ClassDB::bind_method("is_middle_mouse_paste_enabled", &TextEdit::is_middle_mouse_paste_enabled);
    ClassDB::bind_method("set_selecting_enabled", &TextEdit::set_selecting_enabled);
    ClassDB::bind_method("is_selecting_enabled", &TextEdit::is_selecting_enabled);
    ClassDB::bind_method("set_deselect_on_focus_loss_enabled", &TextEdit::set_deselect_on_focus_loss_enabled);
    ClassDB::bind_method("is_deselect_on_focus_loss_enabled", &TextEdit::is_deselect_on_focus_loss_enabled);
    ClassDB::bind_method("set_drag_and_drop_selection_enabled", &TextEdit::set_drag_and_drop_selection_enabled);
    ClassDB::bind_method("is_drag_and_drop_selection_enabled", &TextEdit::is_drag_and_drop_selection_enabled);
    ClassDB::bind_method("is_line_set_as_safe", &TextEdit::is_line_set_as_safe);
    ClassDB::bind_method("set_line_as_safe", &TextEdit::set_line_as_safe);
    ClassDB::bind_method("is_line_set_as_bookmark", &TextEdit::is_line_set_as_bookmark);
    ClassDB::bind_method("set_line_as_bookmark", &TextEdit::set_line_as_bookmark);
    ClassDB::bind_method("set_line_as_breakpoint", &TextEdit::set_line_as_breakpoint);
    ClassDB::bind_method("is_line_set_as_breakpoint", &TextEdit::is_line_set_as_breakpoint);
    ClassDB::bind_method("cut", &TextEdit::cut);
    ClassDB::bind_method("copy", &TextEdit::copy);
    ClassDB::bind_method("paste", &TextEdit::paste);
    ClassDB::bind_method("select", &TextEdit::select);
    ClassDB::bind_method("select_all", &TextEdit::select_all);
    ClassDB::bind_method("deselect", &TextEdit::deselect);
    ClassDB::bind_method("is_selection_active", &TextEdit::is_selection_active);
    ClassDB::bind_method("get_selection_from_line", &TextEdit::get_selection_from_line);
    ClassDB::bind_method("get_selection_from_column", &TextEdit::get_selection_from_column);
    ClassDB::bind_method("get_selection_to_line", &TextEdit::get_selection_to_line);
    ClassDB::bind_method("get_selection_to_column", &TextEdit::get_selection_to_column);
    ClassDB::bind_method("get_selection_text", &TextEdit::get_selection_text);
    ClassDB::bind_method("is_mouse_over_selection", &TextEdit::is_mouse_over_selection);
    ClassDB::bind_method("get_word_under_cursor", &TextEdit::get_word_under_cursor);
    ClassDB::bind_method("search", &TextEdit::search);
    ClassDB::bind_method("has_undo", &TextEdit::has_undo);
    ClassDB::bind_method("has_redo", &TextEdit::has_redo);
    ClassDB::bind_method("undo", &TextEdit::undo);
    ClassDB::bind_method("redo", &TextEdit::redo);
    ClassDB::bind_method("clear_undo_history", &TextEdit::clear_undo_history);
    ClassDB::bind_method("set_show_line_numbers", &TextEdit::set_show_line_numbers);
    ClassDB::bind_method("is_show_line_numbers_enabled", &TextEdit::is_show_line_numbers_enabled);
    ClassDB::bind_method("set_draw_tabs", &TextEdit::set_draw_tabs);
    ClassDB::bind_method("is_drawing_tabs", &TextEdit::is_drawing_tabs);
    ClassDB::bind_method("set_draw_spaces", &TextEdit::set_draw_spaces);
    ClassDB::bind_method("is_drawing_spaces", &TextEdit::is_drawing_spaces);
    ClassDB::bind_method("set_bookmark_gutter_enabled", &TextEdit::set_bookmark_gutter_enabled);
    ClassDB::bind_method("is_bookmark_gutter_enabled", &TextEdit::is_bookmark_gutter_enabled);
    ClassDB::bind_method("set_breakpoint_gutter_enabled", &TextEdit::set_breakpoint_gutter_enabled);
    ClassDB::bind_method("is_breakpoint_gutter_enabled", &TextEdit::is_breakpoint_gutter_enabled);
    ClassDB::bind_method("set_draw_fold_gutter", &TextEdit::set_draw_fold_gutter);
    ClassDB::bind_method("is_drawing_fold_gutter", &TextEdit::is_drawing_fold_gutter);
    ClassDB::bind_method("get_total_gutter_width", &TextEdit::get_total_gutter_width);
    ClassDB::bind_method("get_visible_rows", &TextEdit::get_visible_rows);
    ClassDB::bind_method("get_total_visible_rows", &TextEdit::get_total_visible_rows);
    ClassDB::bind_method("set_hiding_enabled", &TextEdit::set_hiding_enabled);
    ClassDB::bind_method("is_hiding_enabled", &TextEdit::is_hiding_enabled);
    ClassDB::bind_method("set_line_as_hidden", &TextEdit::set_line_as_hidden);
    ClassDB::bind_method("is_line_hidden", &TextEdit::is_line_hidden);
    ClassDB::bind_method("fold_all_lines", &TextEdit::fold_all_lines);
    ClassDB::bind_method("unhide_all_lines", &TextEdit::unhide_all_lines);
    ClassDB::bind_method("fold_line", &TextEdit::fold_line);
    ClassDB::bind_method("unfold_line", &TextEdit::unfold_line);
    ClassDB::bind_method("toggle_fold_line", &TextEdit::toggle_fold_line);
    ClassDB::bind_method("can_fold", &TextEdit::can_fold);
    ClassDB::bind_method("is_folded", &TextEdit::is_folded);
    ClassDB::bind_method("set_highlight_all_occurrences", &TextEdit::set_highlight_all_occurrences);
    ClassDB::bind_method("is_highlight_all_occurrences_enabled", &TextEdit::is_highlight_all_occurrences_enabled);
    ClassDB::bind_method("set_override_selected_font_color", &TextEdit::set_override_selected_font_color);
    ClassDB::bind_method("is_overriding_selected_font_color", &TextEdit::is_overriding_selected_font_color);
    ClassDB::bind_method("set_syntax_coloring", &TextEdit::set_syntax_coloring);
    ClassDB::bind_method("is_syntax_coloring_enabled", &TextEdit::is_syntax_coloring_enabled);
    ClassDB::bind_method("set_highlight_current_line", &TextEdit::set_highlight_current_line);
    ClassDB::bind_method("is_highlight_current_line_enabled", &TextEdit::is_highlight_current_line_enabled);
    ClassDB::bind_method("set_smooth_scroll_enable", &TextEdit::set_smooth_scroll_enable);
    ClassDB::bind_method("is_smooth_scroll_enabled", &TextEdit::is_smooth_scroll_enabled);
    ClassDB::bind_method("set_v_scroll_speed", &TextEdit::set_v_scroll_speed);
    ClassDB::bind_method("get_v_scroll_speed", &TextEdit::get_v_scroll_speed);
    ClassDB::bind_method("set_v_scroll", &TextEdit::set_v_scroll);
    ClassDB::bind_method("get_v_scroll", &TextEdit::get_v_scroll);
    ClassDB::bind_method("set_h_scroll", &TextEdit::set_h_scroll);
    ClassDB::bind_method("get_h_scroll", &TextEdit::get_h_scroll);
    ClassDB::bind_method("add_keyword_color", &TextEdit::add_keyword_color);
    ClassDB::bind_method("has_keyword_color", &TextEdit::has_keyword_color);
    ClassDB::bind_method("get_keyword_color", &TextEdit::get_keyword_color);
    ClassDB::bind_method("add_color_region", &TextEdit::add_color_region, false);
    ClassDB::bind_method("clear_colors", &TextEdit::clear_colors);
    ClassDB::bind_method("menu_option", &TextEdit::menu_option);
    ClassDB::bind_method("get_menu", &TextEdit::get_menu);
    ClassDB::bind_method("get_breakpoints", &TextEdit::get_breakpoints);
    ClassDB::bind_method("remove_breakpoints", &TextEdit::remove_breakpoints);
    ClassDB::bind_method("draw_minimap", &TextEdit::draw_minimap);
    ClassDB::bind_method("is_drawing_minimap", &TextEdit::is_drawing_minimap);
    ClassDB::bind_method("set_minimap_width", &TextEdit::set_minimap_width);
    ClassDB::bind_method("get_minimap_width", &TextEdit::get_minimap_width);

    // Getter and setter are given by the names bound above, not by pointer. A binding that is
    // renamed has to be renamed here too, which the compiler will not notice.
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_MULTILINE_TEXT, ""),
                          "set_text", "get_text");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "readonly"), "set_readonly", "is_readonly");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "highlight_current_line"),
                          "set_highlight_current_line", "is_highlight_current_line_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "syntax_highlighting"),
                          "set_syntax_coloring", "is_syntax_coloring_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "show_line_numbers"),
                          "set_show_line_numbers", "is_show_line_numbers_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "draw_tabs"), "set_draw_tabs", "is_drawing_tabs");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "draw_spaces"), "set_draw_spaces", "is_drawing_spaces");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "bookmark_gutter"),
                          "set_bookmark_gutter_enabled", "is_bookmark_gutter_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "breakpoint_gutter"),
                          "set_breakpoint_gutter_enabled", "is_breakpoint_gutter_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "fold_gutter"),
                          "set_draw_fold_gutter", "is_drawing_fold_gutter");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "highlight_all_occurrences"),
                          "set_highlight_all_occurrences", "is_highlight_all_occurrences_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "override_selected_font_color"),
                          "set_override_selected_font_color", "is_overriding_selected_font_color");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "context_menu_enabled"),
                          "set_context_menu_enabled", "is_context_menu_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shortcut_keys_enabled"),
                          "set_shortcut_keys_enabled", "is_shortcut_keys_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "virtual_keyboard_enabled"),
                          "set_virtual_keyboard_enabled", "is_virtual_keyboard_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "middle_mouse_paste_enabled"),
                          "set_middle_mouse_paste_enabled", "is_middle_mouse_paste_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "selecting_enabled"),
                          "set_selecting_enabled", "is_selecting_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "deselect_on_focus_loss_enabled"),
                          "set_deselect_on_focus_loss_enabled", "is_deselect_on_focus_loss_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "drag_and_drop_selection_enabled"),
                          "set_drag_and_drop_selection_enabled", "is_drag_and_drop_selection_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "smooth_scrolling"),
                          "set_smooth_scroll_enable", "is_smooth_scroll_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "v_scroll_speed"),
                          "set_v_scroll_speed", "get_v_scroll_speed");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "hiding_enabled"),
                          "set_hiding_enabled", "is_hiding_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "wrap_enabled"), "set_wrap_enabled", "is_wrap_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "scroll_vertical"), "set_v_scroll", "get_v_scroll");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "scroll_horizontal"), "set_h_scroll", "get_h_scroll");
    // Groups the properties after it whose names begin with "minimap_" under one heading; the next
    // group below ends it.
    ClassDB::add_property_group(cls, "Minimap", "minimap_");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "minimap_draw"), "draw_minimap", "is_drawing_minimap");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "minimap_width"), "set_minimap_width", "get_minimap_width");
    ClassDB::add_property_group(cls, "Caret", "caret_");
    // These properties carry the prefix "caret_" that the group needs, while the methods behind
    // them keep their "cursor_" names.
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "caret_block_mode"),
                          "cursor_set_block_mode", "cursor_is_block_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "caret_blink"),
                          "cursor_set_blink_enabled", "cursor_get_blink_enabled");
    // The hint gives the least value, the greatest and the step for the editing field. It guides
    // that field, so a script calling the setter is not held to it by this line.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "caret_blink_speed", PROPERTY_HINT_RANGE, "0.1,10,0.01"),
                          "cursor_set_blink_speed", "cursor_get_blink_speed");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "caret_moving_by_right_click"),
                          "set_right_click_moves_caret", "is_right_click_moving_caret");

    ClassDB::add_signal(cls, MethodInfo("cursor_changed"));
    ClassDB::add_signal(cls, MethodInfo("text_changed"));
    // Emitted by _request_completion(). A listener is expected to answer by calling
    // code_complete() with its options, which opens the box.
    ClassDB::add_signal(cls, MethodInfo("request_completion"));
    // Emitted by a click in the breakpoint strip, after the line's state has changed, so a handler
    // that asks for the state gets the new one.
    ClassDB::add_signal(cls, MethodInfo("breakpoint_toggled", PropertyInfo(Variant::INT, "row")));
    ClassDB::add_signal(cls, MethodInfo("symbol_lookup", PropertyInfo(Variant::STRING, "symbol"),
                                        PropertyInfo(Variant::INT, "row"), PropertyInfo(Variant::INT, "column")));
    ClassDB::add_signal(cls, MethodInfo("info_clicked", PropertyInfo(Variant::INT, "row"),
                                        PropertyInfo(Variant::STRING, "info")));

    // The same values identify the menu's rows and are what menu_option() takes, so a script can
    // trigger a row's action or find the row by its id.
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_CUT", MENU_CUT);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_COPY", MENU_COPY);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_PASTE", MENU_PASTE);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_CLEAR", MENU_CLEAR);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_SELECT_ALL", MENU_SELECT_ALL);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_UNDO", MENU_UNDO);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_REDO", MENU_REDO);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_MAX", MENU_MAX);

    _define_project_settings();
}
