/*
 * Implements a single-line text field: editing, selection, undo, clipboard, drag and drop,
 * input-method composition and drawing. Events enter through _gui_input, which hands them to the
 * mouse or key handler; these change text, caret_position and selection, and _draw later paints
 * from that state. Columns count characters, a selection covers from up to but not including to,
 * and scroll_offset is the first column drawn. text_width caches the pixel width of text, so code
 * that replaces text must also update it. Edits end in _text_changed, at once or through the
 * message queue, which emits the signal and records an undo snapshot. Signal handlers may free the
 * control, hence the is_alive checks after emitting.
 */
#include "scene/gui/line_edit.h"

#include "core/config/project_settings.h"
#include "core/math/truncate.h"

#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/object/object_liveness.h"
#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "core/string/translation.h"
#include "core/string/word_bounds.h"
#include "scene/gui/label.h"
#include "scene/gui/popup_menu.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

LineEdit::LineEdit() {
    // The undo limit is read before the first push_undo_state, which uses it to trim the history.
    // Without project settings the limit keeps the value it already had.
    if (ProjectSettings::get_singleton()) {
        undo_stack_max_size = int(GLOBAL_DEF("gui/common/text_edit_undo_stack_max_size", 1024));
    }
    // Gives the history its base entry. has_undo asks for more than one entry, so a new field has
    // nothing to undo.
    push_undo_state();
    deselect();
    set_focus_mode(FOCUS_ALL);
    set_default_cursor_shape(CURSOR_IBEAM);
    set_mouse_filter(MOUSE_FILTER_STOP);

    caret_blink = false;
    draw_caret = true;
    // The timer has to exist before cursor_set_blink_enabled below, and the two speed accessors
    // use it without a null check.
    blink_timer = memnew(Timer);
    add_child(blink_timer);
    blink_timer->set_wait_time(0.65f);
    (void)blink_timer->connect("timeout", this, "_toggle_draw_caret");
    cursor_set_blink_enabled(false);

    context_menu_enabled = true;
    // Created before set_editable, because a change of the editable state rebuilds this menu
    // through the pointer.
    menu = memnew(PopupMenu);
    add_child(menu);
    set_editable(true);
    (void)menu->connect("id_pressed", this, "menu_option");
    expand_to_text_length = false;
}

LineEdit::~LineEdit() = default;

// -- Text model -----------------------------------------------------------------------------------

int LineEdit::_advance(const Ref<Font> &p_font, char32_t p_char, char32_t p_next) const {
    // Without a font a character counts as 0 pixels wide, so callers can keep adding up advances
    // without a check of their own.
    return p_font.is_valid() ? truncate_to<int>(p_font->get_char_size(p_char, p_next).width) : 0;
}

// Adds up the characters as they are shown, so a secret text is measured by its substitute
// character. The sum is truncated after each step: three characters of 7.6 pixels give 7, 14 and
// then 21, not 22. Call it after replacing text wholesale or changing how characters are shown;
// with no font the width is 0.
void LineEdit::recompute_text_width() {
    text_width = 0;
    const Ref<Font> font = get_font("font");
    if (font.is_null()) {
        return;
    }
    for (int i = 0; i < text.length(); i++) {
        text_width = truncate_to<int>(text_width + font->get_char_size(_shown_char(i), 0).width);
    }
}

// Same stepwise truncation as recompute_text_width, but over the translated placeholder, so it has
// to run again when the translation or the font changes.
void LineEdit::recompute_placeholder_width() {
    placeholder_width = 0;
    const Ref<Font> font = get_font("font");
    if (font.is_null()) {
        return;
    }
    for (int i = 0; i < translated_placeholder.length(); i++) {
        placeholder_width = truncate_to<int>(placeholder_width + font->get_char_size(translated_placeholder[i], 0).width);
    }
}

// Appends the current text, its width, the caret and the scroll as one snapshot. undo_position is
// not moved, so a caller that edits after an undo must also drop the redo states, as _text_changed
// does. The new entry goes in before the trimming, and the limit is at least 1, so the snapshot
// just made survives.
void LineEdit::push_undo_state() {
    UndoState state;
    state.caret_position = caret_position;
    state.scroll_offset = scroll_offset;
    state.text_width = text_width;
    state.text = text;
    undo_history.push_back(state);
    // Each snapshot holds a copy of the text: keep as many as the text editor keeps, oldest going
    // first (never the one an undo shows).
    while (undo_history.size() > MAX(undo_stack_max_size, 1) && undo_history.front() != undo_position) {
        undo_history.pop_front();
    }
}

// Empties the field and starts a new history whose first entry is the content from before. A
// caller that then pushes the new content leaves two entries, so one undo brings the old text
// back. No signal is emitted here.
void LineEdit::reset_content() {
    deselect();
    undo_history.clear();
    undo_position = nullptr;
    push_undo_state(); // the content as it was before the reset
    // The fields are zeroed after the snapshot; the other way round the old content would be lost
    // to undo.
    text_width = 0;
    caret_position = 0;
    scroll_offset = 0;
    text = "";
    update();
}

// Replaces the whole content through append_at_cursor, so max_length applies and surplus text is
// reported by text_change_rejected. text_changed is not emitted. The history ends up holding the
// former content and the new one.
void LineEdit::set_text(const String &p_text) {
    const String incoming = p_text; // p_text may be our own text, which the reset empties
    reset_content();
    append_at_cursor(incoming);
    push_undo_state();
    if (expand_to_text_length) {
        minimum_size_changed();
    }
    update();
    // append_at_cursor left the caret behind the inserted text; the view goes back to the start.
    // The snapshot above was taken earlier, so it holds the caret at the end.
    caret_position = 0;
    scroll_offset = 0;
}

// Inserts at the caret and leaves the caret behind the inserted part. With a max_length of 5 and
// the text "abc", inserting "wxyz" leaves room for 2: "wx" goes in and "yz" is sent with
// text_change_rejected. A max_length of 0 means no limit. It neither emits text_changed nor
// records an undo state; callers do that.
void LineEdit::append_at_cursor(const String &p_text) {
    String inserted = p_text;
    if (max_length > 0) {
        const int available = max_length - text.length();
        if (inserted.length() > available) {
            const String rejected = available < 0 ? String() : inserted.substr(available);
            inserted = available > 0 ? inserted.substr(0, available) : String();
            // The id is taken before the signal, since a handler may free this control and reading
            // members afterwards would then touch freed memory.
            const ObjectID id = get_instance_id();
            (void)emit_signal("text_change_rejected", rejected);
            if (!is_alive(this, id)) {
                return;
            }
        }
    }
    text = text.substr(0, caret_position) + inserted + text.substr(caret_position);
    // The width comes before the caret move, and the text before both: set_cursor_position clamps
    // to the new length and may scroll.
    recompute_text_width();
    set_cursor_position(caret_position + inserted.length());
}

// Removes the character before the caret and reports the change at once through _text_changed,
// unlike delete_text, which queues it. Does nothing at column 0 or in an empty text.
void LineEdit::delete_char_at_cursor() {
    if (text.empty() || caret_position == 0) {
        return;
    }
    const Ref<Font> font = get_font("font");
    if (font.is_valid()) {
        // Subtracted while the character is still in text; after the cut the same index would name
        // its neighbour.
        text_width = truncate_to<int>(text_width - font->get_char_size(_shown_char(caret_position - 1), 0).width);
    }
    text = text.substr(0, caret_position - 1) + text.substr(caret_position);
    set_cursor_position(caret_position - 1);
    // Centred and right-aligned text also scrolls back by one column, so that the view does not
    // stay scrolled further than the shortened text needs.
    if (align == ALIGN_CENTER || align == ALIGN_RIGHT) {
        scroll_offset = CLAMP(scroll_offset - 1, 0, MAX(text.length() - 1, 0));
    }
    _text_changed();
}

// Removes the columns from p_from_column up to but not including p_to_column. Inverted or
// out-of-range columns are refused with an error and change nothing. The notice goes through the
// message queue, so several deletions before the queue runs give one text_changed.
void LineEdit::delete_text(int p_from_column, int p_to_column) {
    ERR_FAIL_COND_MSG(p_from_column < 0 || p_from_column > p_to_column || p_to_column > text.length(),
                      "Positional parameters (from: " + itos(p_from_column) + ", to: " + itos(p_to_column) +
                          ") are inverted or outside the text length (" + itos(text.length()) + ").");
    const int removed = p_to_column - p_from_column;
    if (!text.empty()) {
        const Ref<Font> font = get_font("font");
        if (font.is_valid()) {
            for (int i = p_from_column; i < p_to_column; i++) {
                // The widths of the doomed characters are taken off one by one, before the cut
                // below makes their columns invalid.
                text_width = truncate_to<int>(text_width - font->get_char_size(_shown_char(i), 0).width);
            }
        }
    } else {
        text_width = 0;
    }
    text = text.substr(0, p_from_column) + text.substr(p_to_column);
    // Keeps the caret at the same character. Deleting columns 2 to 5 moves a caret at 7 to 4,
    // while a caret at 4, inside the removed part, lands on 2.
    if (caret_position > p_to_column) {
        caret_position -= removed;
    } else if (caret_position >= p_from_column) {
        caret_position = p_from_column;
    }
    caret_position = MIN(caret_position, text.length());
    // The caret is set directly here, without _follow_caret, so the scroll has to be kept at or
    // before it by hand.
    scroll_offset = MIN(scroll_offset, caret_position);
    if (align == ALIGN_CENTER || align == ALIGN_RIGHT) {
        scroll_offset = CLAMP(scroll_offset - removed, 0, MAX(text.length() - 1, 0));
    }
    // change_pending stays set until emit_text_changed clears it, which keeps a second deletion
    // from queuing a second call.
    if (!change_pending) {
        if (is_inside_tree()) {
            (void)MessageQueue::get_singleton()->push_call(this, "_text_changed");
        }
        change_pending = true;
    }
}

// Safe to call with nothing selected: the text stays and the selection fields are merely reset.
// The deletion must come first, as deselect sets both columns to 0.
void LineEdit::delete_selection() {
    if (selection.enabled) {
        delete_text(selection.from, selection.to);
    }
    deselect();
}

// Empties the field as a user edit: unlike set_text it emits text_changed. reset_content records
// the old text and _text_changed the empty one, so undo restores what was cleared.
void LineEdit::clear() {
    const ObjectID id = get_instance_id();
    reset_content();
    _text_changed();
    if (is_alive(this, id) && has_focus()) {
        request_virtual_keyboard();
    }
}

// Deferred counterpart of calling _text_changed directly. Repeated calls before the queue runs
// collapse into one.
void LineEdit::_queue_text_changed() {
    if (change_pending) {
        return;
    }
    if (is_inside_tree()) {
        (void)MessageQueue::get_singleton()->push_call(this, "_text_changed");
    }
    change_pending = true;
}

// The common end of an edit: resize if needed, emit the signal, then take the snapshot. Since the
// snapshot follows the signal, it records the text as the handlers left it.
void LineEdit::_text_changed() {
    if (expand_to_text_length) {
        minimum_size_changed();
    }
    const ObjectID id = get_instance_id();
    emit_text_changed();
    if (!is_alive(this, id)) {
        return;
    }
    push_undo_state();
    // Example: the history is A, B, C and an undo has gone back to B. An edit to D first gives A,
    // B, C, D; the loop erases C and D, and the second push leaves A, B, D.
    if (undo_position) {
        // An edit after an undo: the states that could have been redone go, with the one just made.
        while (undo_position->next()) {
            undo_history.erase(undo_position->next());
        }
        undo_position = nullptr;
        push_undo_state();
    }
}

// Sends the signal and clears change_pending without touching the history. Undo and redo use it
// for that reason: a snapshot here would cut off the states still to be redone.
void LineEdit::emit_text_changed() {
    const ObjectID id = get_instance_id();
    (void)emit_signal("text_changed", text);
    if (is_alive(this, id)) { // a handler may have freed this control
        change_pending = false;
    }
}

// -- Undo -----------------------------------------------------------------------------------------

bool LineEdit::has_undo() const {
    // A null undo_position means that nothing has been undone since the last edit, so the newest
    // entry stands for the current text and an older one is needed to go back to.
    if (!undo_position) {
        return undo_history.size() > 1;
    }
    return undo_position != undo_history.front();
}

bool LineEdit::has_redo() const {
    // Redo needs an earlier undo: undo_position is set by undo and cleared again by the next edit
    // or reset.
    return undo_position && undo_position != undo_history.back();
}

// Puts one snapshot back on show. Text and scroll must be in place before set_cursor_position,
// which clamps the caret to the text's length and scrolls from the current offset. The signal goes
// last, so handlers see the restored state complete.
void LineEdit::_restore_state(const UndoState &p_state) {
    const UndoState state = p_state; // the history entry may go while the signal runs
    deselect();
    text = state.text;
    text_width = state.text_width;
    scroll_offset = state.scroll_offset;
    set_cursor_position(state.caret_position);
    if (expand_to_text_length) {
        minimum_size_changed();
    }
    emit_text_changed();
}

// Steps one snapshot back. The first undo after an edit starts from the newest entry, which holds
// the text as it is now, and so shows the one before it. has_undo has made sure that prev()
// exists.
void LineEdit::undo() {
    if (!has_undo()) {
        return;
    }
    if (!undo_position) {
        undo_position = undo_history.back();
    }
    undo_position = undo_position->prev();
    _restore_state(undo_position->get());
}

// has_redo guarantees that undo_position is set and is not the last entry, so next() exists.
void LineEdit::redo() {
    if (!has_redo()) {
        return;
    }
    undo_position = undo_position->next();
    _restore_state(undo_position->get());
}

// -- Selection ------------------------------------------------------------------------------------

void LineEdit::select(int p_from, int p_to) {
    // Selects the columns from p_from up to p_to. A negative or too large p_to means the end: with
    // 5 characters, select(2, 99) covers 2 to 5 and select(0, -1) the whole text. The pair 0, 0
    // clears the selection, while another empty or inverted range, such as 4 to 2, leaves the
    // present selection as it was.
    if (!selecting_enabled) {
        return;
    }
    if (p_from == 0 && p_to == 0) {
        deselect();
        return;
    }
    const int length = text.length();
    if (length == 0) {
        return;
    }
    if (p_to < 0 || p_to > length) {
        p_to = length;
    }
    p_from = CLAMP(p_from, 0, length);
    if (p_from >= p_to) {
        return;
    }
    selection.enabled = true;
    selection.dragging = false;
    selection.word_selected = false;
    selection.from = p_from;
    selection.to = p_to;
    update();
}

// Unlike select, this leaves the caret-drag and word flags as they are. The caret does not move
// either.
void LineEdit::select_all() {
    if (!selecting_enabled || text.empty()) {
        return;
    }
    selection.from = 0;
    selection.to = text.length();
    selection.enabled = true;
    update();
}

// Resets the range, the anchor and the drag flags. drag_pending and last_double_click_msec are
// left alone, since the drag-and-drop code and the triple-click test manage them separately.
void LineEdit::deselect() {
    selection.from = 0;
    selection.to = 0;
    selection.anchor = 0;
    selection.enabled = false;
    selection.dragging = false;
    selection.word_selected = false;
    update();
}

// Reports an error and returns -1 when nothing is selected, so callers should ask has_selection
// first.
int LineEdit::get_selection_from_column() const {
    ERR_FAIL_COND_V(!selection.enabled, -1);
    return selection.from;
}

int LineEdit::get_selection_to_column() const {
    ERR_FAIL_COND_V(!selection.enabled, -1);
    return selection.to;
}

// Makes the selection run between the fixed anchor and the caret, in whichever order they lie.
// With the anchor at 5, a caret at 2 selects 2 to 5; moving it back to 5 leaves an empty range,
// which switches the selection off. The anchor must have been set before the caret moved.
void LineEdit::extend_selection_to_caret() {
    if (!selecting_enabled) {
        return;
    }
    selection.from = MIN(caret_position, selection.anchor);
    selection.to = MAX(caret_position, selection.anchor);
    selection.enabled = selection.from != selection.to;
}

// -- View and pixels ------------------------------------------------------------------------------

Ref<Texture> LineEdit::_right_end_icon() const {
    // The clear button takes the place of right_icon, so the two are not shown together and one
    // icon width is enough when the usable space is worked out.
    if (_is_clear_button_shown()) {
        return get_icon("clear");
    }
    return right_icon;
}

// Clamps to the text's range, so callers may pass caret_position - 1 or + 1 without checking the
// ends. It then scrolls to show the caret and asks for a redraw; the selection is not touched.
void LineEdit::set_cursor_position(int p_position) {
    if (p_position > text.length()) {
        p_position = text.length();
    }
    if (p_position < 0) {
        p_position = 0;
    }
    caret_position = p_position;
    _follow_caret();
}

void LineEdit::_follow_caret() {
    // Outside the tree the size and theme are not relied on, so the scroll simply goes to the
    // caret. A later resize works it out properly.
    if (!is_inside_tree()) {
        scroll_offset = caret_position;
        return;
    }
    const Ref<StyleBox> style = get_stylebox("normal");
    const Ref<Font> font = get_font("font");
    if (caret_position <= scroll_offset) {
        // A caret at or before the first drawn column scrolls back to one column before it, so
        // that the character to its left can be seen: caret 4 with scroll 6 gives scroll 3.
        scroll_offset = MAX(0, caret_position - 1);
    } else {
        int usable = truncate_to<int>(get_size().width - (style.is_valid() ? style->get_minimum_size().width : 0));
        const Ref<Texture> icon = _right_end_icon();
        if (icon.is_valid()) {
            usable -= icon->get_width();
        }
        if (usable < 0) {
            return;
        }
        if (font.is_valid()) {
            const int length = text.length();
            int sum = 0;
            int candidate = scroll_offset;
            // Walks left from the caret, adding widths until they no longer fit, and keeps the
            // last column that did. With 5 characters of 10 pixels, the caret at 5 and 25 usable
            // pixels, columns 4 and 3 fit (20) and column 2 does not (30), so the scroll becomes
            // 3. The walk stops at scroll_offset, so it can move the view right but not back left.
            for (int i = caret_position; i >= scroll_offset; i--) {
                if (i < length) {
                    const char32_t next = i + 1 < length ? char32_t(_shown_char(i + 1)) : 0;
                    sum = truncate_to<int>(sum + font->get_char_size(_shown_char(i), next).width);
                }
                if (sum > usable) {
                    break;
                }
                candidate = i;
            }
            if (candidate != scroll_offset) {
                scroll_offset = MAX(candidate, 0);
            }
        }
    }
    update();
}

// Gives the x at which the column scroll_offset is drawn. Both caret_pixel_offset and
// set_caret_at_pixel start from it, so it has to agree with the start worked out in _draw, or
// clicks would land on the wrong character.
int LineEdit::_alignment_start() const {
    const Ref<StyleBox> style = get_stylebox("normal");
    const Point2 offset = style.is_valid() ? style->get_offset() : Point2();
    const float right_margin = style.is_valid() ? style->get_margin(MARGIN_RIGHT) : 0;
    const Ref<Texture> clear_icon = get_icon("clear");
    const int icon_width = clear_icon.is_valid() ? clear_icon->get_width() : 0;
    const bool clear_shown = _is_clear_button_shown();
    switch (align) {
        case ALIGN_CENTER: {
            // Centring applies while the view is unscrolled. At width 200 with 60 pixels of text,
            // x is 70; a 16-pixel clear icon and a right margin of 4 take off 4 + 8, giving 58.
            // Once scrolled, the text starts at the left offset.
            int x = scroll_offset != 0 ? truncate_to<int>(offset.x) : truncate_to<int>(get_size().width - text_width) / 2;
            if (clear_shown) {
                x -= truncate_to<int>(right_margin + icon_width / 2);
            }
            return x;
        }
        case ALIGN_RIGHT: {
            // With the same numbers x is 200 - 4 - 60 = 136, and 136 - 20 = 116 when the clear
            // button is shown.
            int x = truncate_to<int>(get_size().width - right_margin - text_width);
            if (clear_shown) {
                x -= truncate_to<int>(icon_width + right_margin);
            }
            return x;
        }
        default:
            return truncate_to<int>(offset.x);
    }
}

// Puts the caret before the character under p_x rather than at its nearer edge. From a start of 0
// with 10-pixel characters, pixel 25 lies in column 2, because the running sum passes 25 at 30.
// Beyond the last character the caret goes to the end of the text.
void LineEdit::set_caret_at_pixel(int p_x) {
    const Ref<Font> font = get_font("font");
    int pixel = _alignment_start();
    int column = scroll_offset;
    while (column < text.length()) {
        pixel += _advance(font, _shown_char(column));
        if (pixel > p_x) {
            break;
        }
        column++;
    }
    set_cursor_position(column);
}

// The reverse of set_caret_at_pixel: the x of the caret, summed from the first drawn column. A
// caret at or before scroll_offset gives the start itself.
int LineEdit::caret_pixel_offset() const {
    const Ref<Font> font = get_font("font");
    int pixel = _alignment_start();
    for (int column = scroll_offset; column < caret_position && font.is_valid(); column++) {
        pixel = truncate_to<int>(pixel + font->get_char_size(_shown_char(column), 0).width);
    }
    return pixel;
}

// Tests the strip at the right end taken by the icon and the right margin: with width 200, icon 16
// and margin 4 it begins just past x = 180. has_point has already limited the height. Whether the
// field is editable and has text is left to the callers.
bool LineEdit::is_over_clear_button(const Point2 &p_pos) const {
    if (!clear_button_enabled || !has_point(p_pos)) {
        return false;
    }
    const Ref<Texture> icon = get_icon("clear");
    const Ref<StyleBox> style = get_stylebox("normal");
    const float icon_width = icon.is_valid() ? icon->get_width() : 0;
    const float right_margin = style.is_valid() ? truncate_to<int>(style->get_margin(MARGIN_RIGHT)) : 0;
    return p_pos.x > get_size().width - icon_width - right_margin;
}

// Takes the largest of the text and icon needs in each direction and adds the style's margins. A
// space 4 pixels wide and a minimum_spaces of 12 give 48; with expand_to_text_length, 100 pixels
// of text raise that to 104. Text and placeholder do not otherwise affect the width.
Size2 LineEdit::get_minimum_size() const {
    const Ref<StyleBox> style = get_stylebox("normal");
    const Ref<Font> font = get_font("font");
    Size2 size;
    if (font.is_valid()) {
        const int space = truncate_to<int>(font->get_char_size(' ', 0).width);
        size.width = space * get_constant("minimum_spaces");
        if (expand_to_text_length) {
            size.width = MAX(size.width, font->get_string_size(text).width + space);
        }
        size.height = font->get_height();
    }
    if (clear_button_enabled) {
        const Ref<Texture> icon = get_icon("clear");
        if (icon.is_valid()) {
            size.width = MAX(size.width, float(icon->get_width()));
            size.height = MAX(size.height, float(icon->get_height()));
        }
    }
    if (right_icon.is_valid()) {
        size.width = MAX(size.width, float(right_icon->get_width()));
        size.height = MAX(size.height, float(right_icon->get_height()));
    }
    return (style.is_valid() ? style->get_minimum_size() : Size2()) + size;
}

// -- Settings -------------------------------------------------------------------------------------

void LineEdit::set_max_length(int p_max_length) {
    // Runs the present text through set_text so that the new limit cuts it. This also restarts the
    // undo history and puts the caret at 0, even if the text already fits. 0 lifts the limit.
    ERR_FAIL_COND(p_max_length < 0);
    max_length = p_max_length;
    set_text(text);
}

// Switching secrecy changes which characters are measured, so the cached width has to be rebuilt
// although text stays the same.
void LineEdit::set_secret(bool p_secret) {
    secret = p_secret;
    recompute_text_width();
    update();
}

// Anything but a single character is refused and the old one kept, since drawing and measuring
// replace each text character by exactly one.
void LineEdit::set_secret_character(const String &p_string) {
    ERR_FAIL_COND_MSG(p_string.length() != 1, "Secret character must be exactly one character long (" +
                                                  itos(p_string.length()) + " characters given).");
    secret_character = p_string;
    recompute_text_width();
    update();
}

// Both forms are stored: the original is what gets translated again when the language changes, and
// the translation is what is measured and drawn.
void LineEdit::set_placeholder(const String &p_text) {
    placeholder_text = p_text;
    translated_placeholder = tr(p_text);
    recompute_placeholder_width();
    update();
}

void LineEdit::set_placeholder_alpha(float p_alpha) {
    placeholder_alpha = p_alpha;
    update();
}

// Undo, Cut and the other editing entries exist in the menu just while the field is editable, so
// the menu is rebuilt with the flag. _open_context_menu relies on the two agreeing.
void LineEdit::set_editable(bool p_editable) {
    if (editable == p_editable) {
        return;
    }
    editable = p_editable;
    rebuild_context_menu();
    minimum_size_changed();
    update();
}

void LineEdit::set_align(Align p_align) {
    // Rejects values outside the four alignments, which can arrive as plain integers through the
    // bound method.
    ERR_FAIL_INDEX((int)p_align, 4);
    align = p_align;
    update();
}

// The minimum size starts or stops following the text, and the view goes back to the first column.
void LineEdit::set_expand_to_text_length(bool p_enabled) {
    expand_to_text_length = p_enabled;
    minimum_size_changed();
    scroll_offset = 0;
}

void LineEdit::set_right_icon(const Ref<Texture> &p_icon) {
    if (right_icon == p_icon) {
        return;
    }
    right_icon = p_icon;
    minimum_size_changed();
    update();
}

void LineEdit::set_clear_button_enabled(bool p_enabled) {
    if (clear_button_enabled == p_enabled) {
        return;
    }
    clear_button_enabled = p_enabled;
    minimum_size_changed();
    update();
}

void LineEdit::set_shortcut_keys_enabled(bool p_enabled) {
    shortcut_keys_enabled = p_enabled;
    rebuild_context_menu();
}

// Switching selection off also drops the current one, and the menu loses or regains its Select All
// entry.
void LineEdit::set_selecting_enabled(bool p_enabled) {
    selecting_enabled = p_enabled;
    if (!selecting_enabled) {
        deselect();
    }
    rebuild_context_menu();
}

// Takes effect at once if the field is already without focus, because no further focus loss would
// come to remove the selection.
void LineEdit::set_deselect_on_focus_loss_enabled(bool p_enabled) {
    deselect_on_focus_loss_enabled = p_enabled;
    if (p_enabled && selection.enabled && !has_focus()) {
        deselect();
    }
}

// -- Caret blinking -------------------------------------------------------------------------------

void LineEdit::cursor_set_blink_enabled(bool p_enabled) {
    // The timer runs while the field has focus; otherwise the flag is just stored and
    // NOTIFICATION_FOCUS_ENTER starts the timer later.
    caret_blink = p_enabled;
    if (has_focus()) {
        if (p_enabled) {
            blink_timer->start();
        } else {
            blink_timer->stop();
        }
    }
    // Set in both cases, so that switching blinking off during a hidden phase does not leave the
    // caret invisible.
    draw_caret = true;
}

void LineEdit::cursor_set_blink_speed(float p_speed) {
    ERR_FAIL_COND(p_speed <= 0);
    blink_timer->set_wait_time(p_speed);
}

float LineEdit::cursor_get_blink_speed() const {
    return blink_timer->get_wait_time();
}

// Called on input. Restarting the timer shows the caret for a whole interval, so it does not
// vanish while the user types or clicks.
void LineEdit::restart_caret_blink() {
    if (!caret_blink) {
        return;
    }
    draw_caret = true;
    if (has_focus()) {
        blink_timer->stop();
        blink_timer->start();
        update();
    }
}

// Called by name from the timer. The flag flips even when the field is hidden or unfocused, but a
// redraw is requested just when the caret could be seen.
void LineEdit::_toggle_draw_caret() {
    draw_caret = !draw_caret;
    if (is_visible_in_tree() && has_focus() && window_focused) {
        update();
    }
}

// -- Input ----------------------------------------------------------------------------------------

bool LineEdit::_primary_clipboard() const {
    // Tells whether the platform has the second clipboard that is filled by selecting and pasted
    // with the middle button.
    OS *os = OS::get_singleton();
    return os && os->has_feature("primary_clipboard");
}

// Skips the symbols directly left of the column and then the word before them, returning the
// word's first column. If a comma counts as a symbol, "ab,,cd" from column 4 goes past both commas
// and then past "ab" to 0. Does not go below 0.
int LineEdit::_word_left(int p_column) const {
    int i = p_column;
    while (i > 0 && is_symbol_character(text[i - 1])) {
        i--;
    }
    while (i > 0 && !is_symbol_character(text[i - 1])) {
        i--;
    }
    return i;
}

// The mirror of _word_left: symbols first, then the word. "ab,,cd" from column 2 passes the commas
// and "cd" and returns 6, the end of the text.
int LineEdit::_word_right(int p_column) const {
    const int length = text.length();
    int i = p_column;
    while (i < length && is_symbol_character(text[i])) {
        i++;
    }
    while (i < length && !is_symbol_character(text[i])) {
        i++;
    }
    return i;
}

// Grows the selection from the caret in both directions over characters of the same kind, symbols
// or non-symbols. Characters below 33, the space among them, end the run. In "foo bar" with the
// caret at 1, start becomes 0 and end stops at 2; the increment after the loop makes the range 0
// to 3.
void LineEdit::_select_word_at_caret() {
    const int length = text.length();
    const int c = caret_position;
    const bool symbol = c < length && is_symbol_character(text[c]);
    int start = c;
    while (start > 0 && text[start - 1] >= 33 && is_symbol_character(text[start - 1]) == symbol) {
        start--;
    }
    int end = c;
    while (end + 1 < length && text[end + 1] >= 33 && is_symbol_character(text[end + 1]) == symbol) {
        end++;
    }
    if (end < length) {
        end++;
    }
    selection.enabled = true;
    selection.word_selected = true;
    selection.from = start;
    selection.to = end;
    // Remembered so that _mouse_button can recognise a third click. Both places mask the clock to
    // 32 bits, so the values compared have the same range.
    selection.last_double_click_msec = OS::get_singleton()->get_ticks_msec() & 0xFFFFFFFFu;
    // Selecting fills the primary clipboard, except for a secret text, which must not leave the
    // field.
    if (!secret && _primary_clipboard()) {
        OS::get_singleton()->set_clipboard_primary(text.substr(selection.from, selection.to - selection.from));
    }
}

// The right button opens the menu and the middle one pastes the primary clipboard. The left button
// moves the caret and then either starts a selection, extends one with shift, or holds a press
// inside the selection as a possible drag. Most of these decisions are made on press and settled
// on release.
void LineEdit::_mouse_button(const InputEventMouseButton *p_button) {
    const int button = p_button->get_button_index();
    const bool pressed = p_button->is_pressed();
    const Point2 pos = p_button->get_position();
    if (button == BUTTON_RIGHT && pressed && context_menu_enabled) {
        _open_context_menu(pos);
        accept_event();
        return;
    }
    if (button == BUTTON_MIDDLE && pressed && middle_mouse_paste_enabled) {
        if (!editable) {
            return;
        }
        // Where no primary clipboard exists the middle button falls through and is ignored by the
        // left-button test below.
        if (_primary_clipboard()) {
            const String pasted = OS::get_singleton()->get_clipboard_primary().strip_escapes();
            selection.enabled = false;
            set_caret_at_pixel(truncate_to<int>(pos.x));
            if (!pasted.empty()) {
                append_at_cursor(pasted);
                _queue_text_changed();
            }
            grab_focus();
            return;
        }
    }
    if (button != BUTTON_LEFT) {
        return;
    }
    restart_caret_blink();
    const bool shift = p_button->get_shift();
    if (pressed) {
        accept_event();
        // A press on the clear button is just noted; the text is cleared on release if the pointer
        // is still there. Returning early keeps the press from moving the caret or the selection.
        if (!text.empty() && editable && is_over_clear_button(pos)) {
            clear_button_pressed = true;
            clear_button_hovered = true;
            update();
            return;
        }
        // The anchor has to be taken before the caret moves to the click. An existing selection
        // keeps its anchor, so a shift-click moves just its other end.
        if (shift && !selection.enabled) {
            selection.anchor = caret_position;
        }
        set_caret_at_pixel(truncate_to<int>(pos.x));
        if (shift) {
            extend_selection_to_caret();
            selection.dragging = true;
        } else if (selecting_enabled) {
            const uint64_t now = OS::get_singleton()->get_ticks_msec() & 0xFFFFFFFFu;
            if (p_button->is_doubleclick()) {
                // A double click selects a word. A click less than 600 ms later selects the line:
                // after a double click at 1000, one at 1400 counts and one at 1700 does not.
                _select_word_at_caret();
            } else if (selection.last_double_click_msec != 0 && now - selection.last_double_click_msec < 600) {
                // A third click soon after a double click takes the whole line.
                selection.enabled = true;
                selection.from = 0;
                selection.to = text.length();
                selection.word_selected = true;
                // 0 means that no double click is being waited on, so a fourth click counts as an
                // ordinary one.
                selection.last_double_click_msec = 0;
                if (!secret && _primary_clipboard()) {
                    OS::get_singleton()->set_clipboard_primary(text);
                }
            }
        }
        if (!shift) {
            selection.drag_pending = false;
            // A press outside the selection drops it and begins a new one anchored at the caret. A
            // press inside keeps it and sets drag_pending, since the user may be about to drag the
            // text away. A selection just made by a double or triple click does neither.
            if (caret_position < selection.from || caret_position > selection.to || !selection.enabled) {
                deselect();
                selection.dragging = true;
                selection.anchor = caret_position;
            } else if (!selection.word_selected) {
                selection.drag_pending = true;
            }
        }
        update();
        return;
    }
    if (selection.enabled && !secret && _primary_clipboard()) {
        OS::get_singleton()->set_clipboard_primary(text.substr(selection.from, selection.to - selection.from));
    }
    // The pressed flag is cleared wherever the button is released, so dragging off the clear
    // button cancels it.
    if (!text.empty() && editable && clear_button_enabled) {
        const bool was_pressed = clear_button_pressed;
        clear_button_pressed = false;
        if (was_pressed && clear_button_hovered && is_over_clear_button(pos)) {
            clear();
            return;
        }
    }
    // A press inside the selection that never became a drag ends here as a plain click and removes
    // the selection. A word selection is kept, which is what word_selected is for.
    if (!selection.dragging && !selection.word_selected) {
        deselect();
    }
    selection.dragging = false;
    selection.word_selected = false;
    // While a drag runs, drop_data and NOTIFICATION_DRAG_END still need drag_pending to know that
    // the text came from this field.
    if (!drag_in_progress) {
        selection.drag_pending = false;
    }
    request_virtual_keyboard();
    update();
}

// Tracks the clear button's highlight, extends a selection being dragged, and shows where dragged
// data would land.
void LineEdit::_mouse_motion(const InputEventMouseMotion *p_motion) {
    const Point2 pos = p_motion->get_position();
    if (!text.empty() && editable && clear_button_enabled) {
        // Hovering counts just after a press on the button, and a redraw is requested when the
        // state changes rather than on each motion.
        const bool hovered = clear_button_pressed && is_over_clear_button(pos);
        if (hovered != clear_button_hovered) {
            clear_button_hovered = hovered;
            update();
        }
    }
    if ((p_motion->get_button_mask() & BUTTON_MASK_LEFT) && selection.dragging) {
        set_caret_at_pixel(truncate_to<int>(pos.x));
        extend_selection_to_caret();
    }
    // Another drag is passing over: the caret follows the pointer as a drop marker if the data
    // could be accepted here.
    if (drag_in_progress) {
        Viewport *viewport = get_viewport();
        if (viewport && can_drop_data(pos, viewport->gui_get_drag_data())) {
            drop_caret_visible = true;
            set_caret_at_pixel(truncate_to<int>(pos.x));
        }
    }
}

// Pairs with _shift_after around a caret move. With shift, the start is stored before moving;
// without it, the selection goes. Shift and Right at column 3 store anchor 3, move the caret to 4,
// and _shift_after selects 3 to 4.
void LineEdit::_shift_before(bool p_shift) {
    if (p_shift && !selection.enabled) {
        selection.anchor = caret_position;
    }
    if (!p_shift) {
        deselect();
    }
}

void LineEdit::_shift_after(bool p_shift) {
    if (p_shift) {
        extend_selection_to_caret();
    }
}

// Command shortcuts come first, then editing and movement keys, and last the insertion of a
// character. Events that are not accepted stay available to other controls.
void LineEdit::_key(const InputEventKey *p_key) {
    if (!p_key->is_pressed()) {
        return;
    }
    const uint32_t code = p_key->get_scancode();
    const bool shift = p_key->get_shift();
    const bool command = p_key->get_command();
    const bool alt = p_key->get_alt();

    // A shortcut is accepted even when the field is read-only and it has no effect. With shortcuts
    // switched off, these combinations go on to the key handling below.
    if (command && shortcut_keys_enabled) {
        bool handled = true;
        switch (code) {
            case KEY_A: select(0, -1); break;
            case KEY_C: copy_selection(); break;
            case KEY_X:
                if (editable) {
                    cut_selection();
                }
                break;
            case KEY_V:
            case KEY_Y:
                if (editable) {
                    paste_clipboard();
                }
                break;
            case KEY_Z:
                if (editable) {
                    if (shift) {
                        redo();
                    } else {
                        undo();
                    }
                }
                break;
            // Deletes what lies before the caret: "hello world" with the caret at 6 becomes
            // "world" with the caret at 0. The selection goes first, as its columns would no
            // longer fit the new text.
            case KEY_U:
                if (editable) {
                    deselect();
                    text = text.substr(caret_position);
                    recompute_text_width();
                    set_cursor_position(0);
                    _text_changed();
                }
                break;
            // Deletes from the caret to the end. The caret is then at the end of the text and
            // needs no move.
            case KEY_K:
                if (editable) {
                    deselect();
                    text = text.substr(0, caret_position);
                    recompute_text_width();
                    _text_changed();
                }
                break;
            default: handled = false; break;
        }
        if (handled) {
            accept_event();
            return;
        }
    }

    restart_caret_blink();
    if (p_key->get_metakey()) {
        return;
    }

    // The keypad digits serve as both movement keys and characters. If the event carries a
    // character, the key is left unhandled below and typed instead: keypad 4 inserts "4", but
    // without a character it moves left.
    const bool no_char = p_key->get_unicode() == 0;
    bool handled = true;
    switch (code) {
        case KEY_ENTER:
        case KEY_KP_ENTER: {
            // A text_entered handler may well close the dialog this field is in, so the control is
            // checked before going on.
            const ObjectID id = get_instance_id();
            (void)emit_signal("text_entered", text);
            if (!is_alive(this, id)) {
                return;
            }
            OS *os = OS::get_singleton();
            if (os->has_virtual_keyboard() && virtual_keyboard_enabled) {
                os->hide_virtual_keyboard();
            }
        } break;
        // A selection takes precedence, then alt, which is passed on, then command, which deletes
        // back to the start of the word. On a read-only field the key is still accepted, with no
        // effect.
        case KEY_BACKSPACE:
            if (!editable) {
                break;
            }
            if (selection.enabled) {
                delete_selection();
            } else if (alt) {
                handled = false;
            } else if (command) {
                const int start = _word_left(caret_position);
                delete_text(start, caret_position);
                // delete_text has already placed the caret, but without scrolling; this call
                // brings it into view.
                set_cursor_position(start);
            } else {
                delete_char_at_cursor();
            }
            break;
        case KEY_DELETE:
            if (!editable) {
                break;
            }
            if (shift && !command && !alt) {
                cut_selection();
            } else if (selection.enabled) {
                delete_selection();
            } else if (caret_position == text.length()) {
                break;
            } else if (alt) {
                handled = false;
            } else if (command) {
                delete_text(caret_position, _word_right(caret_position));
            } else {
                // Deletes forwards by stepping over the character and deleting backwards: "abc"
                // with the caret at 1 goes to 2, loses "b" and ends with the caret at 1 again. The
                // end of the text was ruled out above.
                set_cursor_position(caret_position + 1);
                delete_char_at_cursor();
            }
            break;
        case KEY_KP_4:
        case KEY_LEFT:
            if ((code == KEY_KP_4 && !no_char) || alt) {
                handled = false;
                break;
            }
            // Without shift, an arrow key collapses the selection to its end on that side instead
            // of moving one step from the caret. The column is read before deselect sets it to 0.
            if (selection.enabled && !shift) {
                set_cursor_position(selection.from);
                deselect();
                break;
            }
            _shift_before(shift);
            set_cursor_position(command ? _word_left(caret_position) : caret_position - 1);
            _shift_after(shift);
            break;
        case KEY_KP_6:
        case KEY_RIGHT:
            if ((code == KEY_KP_6 && !no_char) || alt) {
                handled = false;
                break;
            }
            if (selection.enabled && !shift) {
                set_cursor_position(selection.to);
                deselect();
                break;
            }
            _shift_before(shift);
            set_cursor_position(command ? _word_right(caret_position) : caret_position + 1);
            _shift_after(shift);
            break;
        case KEY_UP:
        case KEY_DOWN: {
            // Passed on at the end it moves towards, so that a parent may use it.
            const int target = code == KEY_UP ? 0 : text.length();
            handled = caret_position != target;
            _shift_before(shift);
            set_cursor_position(target);
            _shift_after(shift);
        } break;
        case KEY_KP_7:
        case KEY_HOME:
        case KEY_KP_1:
        case KEY_END: {
            if ((code == KEY_KP_7 || code == KEY_KP_1) && !no_char) {
                handled = false;
                break;
            }
            const bool home = code == KEY_HOME || code == KEY_KP_7;
            _shift_before(shift);
            set_cursor_position(home ? 0 : text.length());
            _shift_after(shift);
        } break;
        case KEY_MENU:
            if (context_menu_enabled) {
                const Ref<Font> font = get_font("font");
                const float font_height = font.is_valid() ? font->get_height() : 0;
                // Opened from the keyboard, the menu is placed at the caret, about the lower edge
                // of the text line, and is given focus so that it can be used without the mouse.
                _open_context_menu(Point2(caret_pixel_offset(), (get_size().height + font_height) * 0.5f));
                menu->grab_focus();
            }
            break;
        default: handled = false; break;
    }
    if (handled) {
        accept_event();
        update();
        return;
    }

    // A command combination not recognised above must not type its letter.
    if (command) {
        update();
        return;
    }
    const uint32_t unicode = p_key->get_unicode();
    // Control characters are not inserted. KEY_DELETE is tested by its code because with alt it
    // arrives here unhandled and may carry a character of its own.
    if (unicode < 32 || code == KEY_DELETE) {
        return; // left for other controls
    }
    if (editable) {
        delete_selection();
        const int length = text.length();
        append_at_cursor(String::chr(CharType(unicode)));
        // The length after the selection is gone tells whether the character went in. If
        // max_length refused it, no change is reported for it.
        if (text.length() != length) {
            const ObjectID id = get_instance_id();
            _text_changed();
            if (!is_alive(this, id)) {
                return;
            }
        }
        // Accepted just when editable, so a read-only field leaves typed characters to other
        // controls.
        accept_event();
    }
    update();
}

// Sorts events by type; kinds other than mouse button, mouse motion and key are ignored and not
// accepted.
void LineEdit::_gui_input(Ref<InputEvent> p_event) {
    ERR_FAIL_COND(p_event.is_null());
    if (const InputEventMouseButton *button = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
        _mouse_button(button);
        return;
    }
    if (const InputEventMouseMotion *motion = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
        _mouse_motion(motion);
        return;
    }
    if (const InputEventKey *key = Object::cast_to<InputEventKey>(p_event.ptr())) {
        _key(key);
    }
}

// -- Clipboard, context-menu actions, drag and drop -----------------------------------------------

void LineEdit::copy_selection() {
    // A secret text is not copied, and the clipboard is left as it was when nothing is selected.
    if (selection.enabled && !secret) {
        OS::get_singleton()->set_clipboard(text.substr(selection.from, selection.to - selection.from));
    }
}

// For a secret text nothing is deleted either, since the deleted part could not be pasted back.
void LineEdit::cut_selection() {
    if (selection.enabled && !secret) {
        copy_selection();
        delete_selection();
    }
}

void LineEdit::paste_clipboard() {
    const String pasted = OS::get_singleton()->get_clipboard().strip_escapes();
    if (pasted.empty()) {
        return;
    }
    // Taken before the selection is removed. If there is a selection, delete_text has marked the
    // change pending by itself, so the length test below matters for a plain insertion.
    const int length = text.length();
    if (selection.enabled) {
        delete_text(selection.from, selection.to);
        deselect();
    }
    append_at_cursor(pasted);
    // Marked pending only with a call queued: a paste that changed nothing must not swallow the
    // notice of the next deletion.
    if (!change_pending && (!is_inside_tree() || text.length() != length)) {
        _queue_text_changed();
    }
}

void LineEdit::request_virtual_keyboard() {
    OS *os = OS::get_singleton();
    if (os && os->has_virtual_keyboard() && virtual_keyboard_enabled) {
        os->show_virtual_keyboard(text, false);
    }
}

// Builds the menu from editable, selecting_enabled and shortcut_keys_enabled, so a setter that
// changes one of them has to call this. Entries that cannot apply are left out rather than
// disabled.
void LineEdit::rebuild_context_menu() {
    menu->clear();
    // A key value of 0 adds the entry without a shortcut, which keeps the menu in line with what
    // _key accepts.
    const auto accelerator = [this](uint32_t p_keys) { return shortcut_keys_enabled ? p_keys : 0u; };
    if (editable) {
        menu->add_item(RTR("Cut"), MENU_CUT, accelerator(KEY_MASK_CMD | KEY_X));
    }
    menu->add_item(RTR("Copy"), MENU_COPY, accelerator(KEY_MASK_CMD | KEY_C));
    if (editable) {
        menu->add_item(RTR("Paste"), MENU_PASTE, accelerator(KEY_MASK_CMD | KEY_V));
    }
    menu->add_separator();
    if (selecting_enabled) {
        menu->add_item(RTR("Select All"), MENU_SELECT_ALL, accelerator(KEY_MASK_CMD | KEY_A));
    }
    if (editable) {
        menu->add_item(RTR("Clear"), MENU_CLEAR);
        menu->add_separator();
        menu->add_item(RTR("Undo"), MENU_UNDO, accelerator(KEY_MASK_CMD | KEY_Z));
        menu->add_item(RTR("Redo"), MENU_REDO, accelerator(KEY_MASK_CMD | KEY_MASK_SHIFT | KEY_Z));
    }
}

void LineEdit::_open_context_menu(const Point2 &p_position) {
    // Set before the popup takes the focus, so that the focus loss it causes does not remove the
    // selection the menu is to act on. NOTIFICATION_FOCUS_EXIT clears it again.
    menu_shown = true;
    // The Undo and Redo entries exist just in an editable field's menu; looking them up otherwise
    // would not find them.
    if (editable) {
        menu->set_item_disabled(menu->get_item_index(MENU_UNDO), !has_undo());
        menu->set_item_disabled(menu->get_item_index(MENU_REDO), !has_redo());
    }
    popup_menu_at(menu, this, p_position);
}

// Receives the chosen id from the menu, and may also be called by name with any number. It
// therefore tests editable itself, and unknown ids do nothing.
void LineEdit::menu_option(int p_option) {
    switch (p_option) {
        case MENU_CUT:
            if (editable) {
                cut_selection();
            }
            break;
        case MENU_COPY: copy_selection(); break;
        case MENU_PASTE:
            if (editable) {
                paste_clipboard();
            }
            break;
        case MENU_CLEAR:
            if (editable) {
                clear();
            }
            break;
        case MENU_SELECT_ALL: select_all(); break;
        case MENU_UNDO:
            if (editable) {
                undo();
            }
            break;
        case MENU_REDO:
            if (editable) {
                redo();
            }
            break;
        default: break;
    }
}

Control::CursorShape LineEdit::get_cursor_shape(const Point2 &p_pos) const {
    // Shows an arrow where a click would not edit or select: over a usable clear button, or on a
    // read-only field with nothing to select.
    if ((!text.empty() && editable && is_over_clear_button(p_pos)) ||
        (!editable && (!selecting_enabled || text.empty()))) {
        return CURSOR_ARROW;
    }
    return get_default_cursor_shape();
}

// Offers the selected text when the press began inside the selection, which _mouse_button notes in
// drag_pending. An empty Variant means that there is nothing to drag.
Variant LineEdit::get_drag_data(const Point2 &p_pos) {
    (void)p_pos;
    // A secret text is never copied out, by drag no more than by the clipboard.
    if (!selection.drag_pending || !selection.enabled || secret) {
        return Variant();
    }
    const String selected = text.substr(selection.from, selection.to - selection.from);
    // Only a drag the viewport is starting takes a preview; any other caller would leak it.
    Viewport *viewport = get_viewport();
    if (viewport && viewport->gui_is_dragging()) {
        Label *preview = memnew(Label);
        preview->set_text(selected);
        set_drag_preview(preview);
    }
    return selected;
}

// The base class may accept the data first, even for a read-only field; failing that, an editable
// field takes strings.
bool LineEdit::can_drop_data(const Point2 &p_pos, const Variant &p_data) {
    if (Control::can_drop_data(p_pos, p_data)) {
        return true;
    }
    return editable && p_data.get_type() == Variant::STRING;
}

// Inserts a dropped string and selects it. Text from this same field is moved, or copied while
// Control is held; text from elsewhere replaces the selection it falls on.
void LineEdit::drop_data(const Point2 &p_pos, const Variant &p_data) {
    const ObjectID id = get_instance_id();
    Control::drop_data(p_pos, p_data);
    if (!is_alive(this, id) || p_data.get_type() != Variant::STRING || !editable) {
        return;
    }
    const String dropped = p_data;
    set_caret_at_pixel(truncate_to<int>(p_pos.x));
    int column = caret_position;
    Input *input = Input::get_singleton();
    const bool copy = input && input->is_key_pressed(KEY_CONTROL);
    // Tells whether the text falls back onto itself. When moving, the two edges count as inside,
    // since nothing would change there; when copying, a drop at an edge is a real insertion.
    const bool inside = selection.enabled && (copy ? selection.from < column && column < selection.to
                                                   : selection.from <= column && column <= selection.to);
    // Clearing the flag in this branch also stops NOTIFICATION_DRAG_END from deleting the
    // selection, which by then is the text just dropped.
    if (selection.drag_pending) {
        // The text was dragged out of this control.
        selection.drag_pending = false;
        if (!inside) {
            if (!copy) {
                // Removing the text first shifts what follows it. In "hello world" with 0 to 5
                // selected, a drop at 8 becomes column 3 of " world" and gives " wohellorld".
                if (column > selection.to) {
                    column -= selection.to - selection.from;
                }
                delete_selection();
            }
            set_cursor_position(column);
            append_at_cursor(dropped);
        }
    } else if (selection.enabled && selection.from <= caret_position && caret_position <= selection.to) {
        // from is saved first because delete_selection resets it to 0.
        column = selection.from;
        delete_selection();
        set_cursor_position(column);
        append_at_cursor(dropped);
        grab_focus();
    } else {
        append_at_cursor(dropped);
        grab_focus();
    }
    if (!is_alive(this, id)) {
        return;
    }
    // append_at_cursor left the caret behind the new text, so column to caret_position is exactly
    // what was dropped.
    select(column, caret_position);
    _queue_text_changed();
    update();
}

// -- Drawing and notifications --------------------------------------------------------------------

void LineEdit::_draw() {
    // Paints from the back to the front: box, focus frame, icon, then the characters from
    // scroll_offset on with their selection background, the composition and the caret. It works
    // with the cached widths and leaves text and scroll untouched, but it does switch draw_caret
    // off when the field cannot show a caret.
    const RID ci = get_canvas_item();
    // Focus in the field's own menu counts too, so the caret stays while the menu is open.
    if ((!has_focus() && !menu->has_focus()) || !window_focused) {
        draw_caret = false;
    }
    const int width = truncate_to<int>(get_size().width);
    const int height = truncate_to<int>(get_size().height);

    Ref<StyleBox> style = get_stylebox("normal");
    if (!editable) {
        style = get_stylebox("read_only");
        draw_caret = false;
    }
    const Ref<Font> font = get_font("font");
    if (style.is_valid()) {
        style->draw(ci, Rect2(Point2(), get_size()));
    }
    if (has_focus()) {
        const Ref<StyleBox> focus = get_stylebox("focus");
        if (focus.is_valid()) {
            focus->draw(ci, Rect2(Point2(), get_size()));
        }
    }
    if (font.is_null()) {
        return;
    }
    const float left_margin = style.is_valid() ? style->get_margin(MARGIN_LEFT) : 0;
    const float right_margin = style.is_valid() ? style->get_margin(MARGIN_RIGHT) : 0;
    const Point2 offset = style.is_valid() ? style->get_offset() : Point2();
    const Size2 style_minimum = style.is_valid() ? style->get_minimum_size() : Size2();

    // The placeholder gives way as soon as there is text or an unfinished composition. The text
    // and the width chosen below must belong together.
    const bool placeholder = text.empty() && ime_text.empty();
    const String &shown = placeholder ? translated_placeholder : text;
    const int cached_width = placeholder ? placeholder_width : text_width;

    int x;
    // The same placement as _alignment_start, here with the left margin as the lower bound, so
    // long text starts inside the box. Change the two together, or clicks no longer match the
    // drawing.
    switch (align) {
        case ALIGN_CENTER:
            x = scroll_offset != 0 ? truncate_to<int>(offset.x) : truncate_to<int>(MAX(left_margin, float(int(width - cached_width) / 2)));
            break;
        case ALIGN_RIGHT: x = truncate_to<int>(MAX(left_margin, float(truncate_to<int>(width - right_margin - cached_width)))); break;
        default: x = truncate_to<int>(offset.x); break;
    }

    // A character that would cross this x is not drawn and ends the line. At width 200 and margin
    // 4 it is 196, and 180 once a 16-pixel icon is taken off below.
    int right_limit = truncate_to<int>(width - right_margin);
    const int vertical_area = truncate_to<int>(height - style_minimum.height);
    // Centres the line in the space inside the margins: with height 30, style height 8, offset 4
    // and font height 14, it is 4 + (22 - 14) / 2 = 8.
    const int text_top = truncate_to<int>(offset.y + (vertical_area - font->get_height()) * 0.5f);
    const int ascent = truncate_to<int>(font->get_ascent());

    const Color selection_color = get_color("selection_color");
    Color font_color = editable ? get_color("font_color") : get_color("font_color_uneditable");
    const Color selected_color = get_color("font_color_selected");
    const Color cursor_color = get_color("cursor_color");
    if (placeholder) {
        font_color.a *= placeholder_alpha;
    }

    Ref<Texture> icon;
    const bool clear_shown = !placeholder && editable && clear_button_enabled;
    if (clear_shown) {
        icon = get_icon("clear");
    } else {
        icon = right_icon;
    }
    if (icon.is_valid()) {
        Color modulate = editable ? Color(1, 1, 1, 0.9f) : Color(1, 1, 1, 0.45f);
        if (clear_shown) {
            modulate = clear_button_pressed && clear_button_hovered ? get_color("clear_button_color_pressed")
                                                                    : get_color("clear_button_color");
        }
        const int icon_width = icon->get_width();
        icon->draw(ci, Point2(width - icon_width - right_margin, height / 2 - icon->get_height() / 2), modulate);
        if (align == ALIGN_CENTER) {
            if (scroll_offset == 0) {
                // Centres in what the icon leaves free: (200 - 60 - 16 - 8) / 2 = 58, the value
                // _alignment_start gives for the clear button.
                x = truncate_to<int>(MAX(left_margin, float(truncate_to<int>(width - cached_width - icon_width - 2 * right_margin) / 2)));
            }
        } else {
            // For left alignment the subtraction falls below the margin and the bound brings it
            // back; in effect just right-aligned text moves aside.
            x = truncate_to<int>(MAX(left_margin, float(x - icon_width - right_margin)));
        }
        right_limit -= icon_width;
    }

    const int caret_height = font->get_height() > vertical_area ? vertical_area : truncate_to<int>(font->get_height());
    const int glyph_y = truncate_to<int>(text_top + (caret_height - font->get_height()) * 0.5f) + ascent;
    const bool draw_secret = secret && !text.empty();
    const CharType secret_char = _secret_char();

    DeferredGlyphDrawer drawer(font, Color(1, 1, 1));
    // Draws the input method's unfinished text at the caret. It advances the caller's x, so the
    // characters after the caret are pushed to the right. The underline is 3 pixels thick for the
    // part being converted and 1 elsewhere: a selection of x = 2 and y = 3 covers characters 2 to
    // 4.
    auto draw_composition = [&](int &r_x) {
        for (int k = 0; k < ime_text.length(); k++) {
            const CharType c = draw_secret ? secret_char : ime_text[k];
            const CharType n = draw_secret ? secret_char : (k + 1 < ime_text.length() ? ime_text[k + 1] : 0);
            const int w = truncate_to<int>(font->get_char_size(c, n).width);
            if (r_x + w > right_limit) {
                break;
            }
            const bool chosen = ime_selection.x <= k && k < ime_selection.x + ime_selection.y;
            draw_rect(Rect2(r_x, text_top + caret_height, w, chosen ? 3 : 1), font_color);
            drawer.draw_char(ci, Point2(r_x, text_top + ascent), c, n, font_color);
            r_x += w;
        }
    };

    // Declared outside the loop because its final value is needed below: it is either the length
    // of the shown text or the first column that did not fit.
    int column = scroll_offset;
    for (; column < shown.length(); column++) {
        if (column == caret_position && !ime_text.empty()) {
            draw_composition(x);
        }
        const CharType c = draw_secret ? secret_char : shown[column];
        const CharType n = draw_secret ? secret_char : (column + 1 < shown.length() ? shown[column + 1] : 0);
        const int w = truncate_to<int>(font->get_char_size(c, n).width);
        if (x + w > right_limit) {
            break;
        }
        const bool selected = selection.enabled && selection.from <= column && column < selection.to;
        if (selected) {
            draw_rect(Rect2(x, text_top, w, caret_height), selection_color);
        }
        drawer.draw_char(ci, Point2(x, glyph_y), c, n, selected ? selected_color : font_color);
        // The caret is drawn at the left edge of the character it stands before. A caret at the
        // end has no such character and is handled after the loop.
        if (column == caret_position && draw_caret && !placeholder && ime_text.empty()) {
            draw_rect(Rect2(x, text_top, 1, caret_height), cursor_color);
        }
        x += w;
    }
    // With the caret at the end of the text, or the text empty, the loop did not reach the caret's
    // column and the composition is drawn here.
    if (column == caret_position && !ime_text.empty()) {
        draw_composition(x);
    }
    if ((column == caret_position || placeholder || drop_caret_visible) && draw_caret && ime_text.empty()) {
        int caret_x = x;
        // Over a placeholder the caret stands where typed text would begin for the alignment, not
        // behind the placeholder's last character.
        if (placeholder) {
            switch (align) {
                case ALIGN_CENTER: caret_x = right_limit / 2; break;
                case ALIGN_RIGHT: caret_x = right_limit; break;
                default: caret_x = truncate_to<int>(offset.x); break;
            }
        }
        draw_rect(Rect2(caret_x, text_top, 1, caret_height), cursor_color);
    }
    if (has_focus()) {
        OS::get_singleton()->set_ime_active(true);
        // Tells the input method where to open its window: just below the line, at the x reached
        // by the drawing.
        OS::get_singleton()->set_ime_position(get_global_position() +
                                              Point2(placeholder ? 0 : x, text_top + caret_height));
    }
}

void LineEdit::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            // The theme that applies can differ once the field is in the tree, so widths measured
            // earlier are not kept.
            recompute_text_width();
            recompute_placeholder_width();
            break;
        case NOTIFICATION_THEME_CHANGED:
            recompute_text_width();
            recompute_placeholder_width();
            update();
            break;
        case NOTIFICATION_TRANSLATION_CHANGED:
            translated_placeholder = tr(placeholder_text);
            recompute_placeholder_width();
            update();
            break;
        case NOTIFICATION_RESIZED:
            // Starting again from 0 lets _follow_caret find the smallest scroll that shows the
            // caret. From the old offset it could not move the view back left after the field
            // grew.
            scroll_offset = 0;
            set_cursor_position(caret_position);
            break;
        case NOTIFICATION_DRAW: _draw(); break;
        case NOTIFICATION_FOCUS_ENTER: {
            if (caret_blink) {
                blink_timer->start();
            } else {
                draw_caret = true;
            }
            OS *os = OS::get_singleton();
            os->set_ime_active(true);
            const float h = get_minimum_size().height;
            // A rough position, assuming characters as wide as the field is high: caret 3 and
            // height 24 give x 72. The next _draw replaces it with the real one.
            os->set_ime_position(get_global_position() + Point2(caret_position * h, h));
            request_virtual_keyboard();
        } break;
        case NOTIFICATION_FOCUS_EXIT: {
            if (caret_blink) {
                blink_timer->stop();
            }
            OS *os = OS::get_singleton();
            os->set_ime_position(Point2());
            os->set_ime_active(false);
            // An unfinished composition is dropped with the focus; it was never part of text.
            ime_text = "";
            ime_selection = Vector2();
            if (os->has_virtual_keyboard() && virtual_keyboard_enabled) {
                os->hide_virtual_keyboard();
            }
            // menu_shown spares the selection for one focus loss, the one caused by opening the
            // menu, and is then reset.
            if (deselect_on_focus_loss_enabled && !menu_shown) {
                deselect();
            } else {
                menu_shown = false;
            }
        } break;
        case NOTIFICATION_WM_FOCUS_IN:
            draw_caret = true;
            window_focused = true;
            update();
            break;
        case NOTIFICATION_WM_FOCUS_OUT:
            draw_caret = false;
            // While this is false, blink ticks request no redraw and _draw keeps the caret hidden.
            window_focused = false;
            update();
            break;
        case NOTIFICATION_OS_IME_UPDATE:
            // The composition is held apart from text, so it affects neither undo nor max_length;
            // _draw merges the two for display.
            if (has_focus()) {
                ime_text = OS::get_singleton()->get_ime_text();
                ime_selection = OS::get_singleton()->get_ime_selection();
                update();
            }
            break;
        case NOTIFICATION_DRAG_BEGIN: drag_in_progress = true; break;
        case NOTIFICATION_DRAG_END: {
            if (is_inside_tree() && is_drag_successful()) {
                // The selected text was accepted somewhere else, since drop_data clears this flag
                // for a drop on the field itself. It is deleted to complete the move, unless
                // Control makes it a copy or the field is read-only.
                if (selection.drag_pending && !secret) {
                    selection.drag_pending = false;
                    Input *input = Input::get_singleton();
                    if (editable && !(input && input->is_key_pressed(KEY_CONTROL))) {
                        delete_selection(); // the dragged text moved away
                    }
                }
            } else {
                selection.drag_pending = false;
            }
            drag_in_progress = false;
            drop_caret_visible = false;
        } break;
        default: break;
    }
}

// -- Bindings -------------------------------------------------------------------------------------

void LineEdit::_bind_methods() {
    // Methods reached by name have to be bound: _text_changed is called through the message queue,
    // and _toggle_draw_caret and menu_option are connected to signals in the constructor.
    ClassDB::bind_method("_text_changed", &LineEdit::_text_changed);
    ClassDB::bind_method("_toggle_draw_caret", &LineEdit::_toggle_draw_caret);
    ClassDB::bind_method("_editor_settings_changed", &LineEdit::_editor_settings_changed);
    ClassDB::bind_method("set_align", &LineEdit::set_align);
    ClassDB::bind_method("get_align", &LineEdit::get_align);
    ClassDB::bind_method("_gui_input", &LineEdit::_gui_input);
    ClassDB::bind_method("clear", &LineEdit::clear);
    // The defaults make a call without arguments select the whole text, as -1 stands for its end.
    ClassDB::bind_method("select", &LineEdit::select, 0, -1);
    ClassDB::bind_method("select_all", &LineEdit::select_all);
    ClassDB::bind_method("deselect", &LineEdit::deselect);
    ClassDB::bind_method("has_selection", &LineEdit::has_selection);
    ClassDB::bind_method("get_selection_from_column", &LineEdit::get_selection_from_column);
    ClassDB::bind_method("get_selection_to_column", &LineEdit::get_selection_to_column);
    ClassDB::bind_method("set_text", &LineEdit::set_text);
    ClassDB::bind_method("get_text", &LineEdit::get_text);
    ClassDB::bind_method("set_placeholder", &LineEdit::set_placeholder);
    ClassDB::bind_method("get_placeholder", &LineEdit::get_placeholder);
    ClassDB::bind_method("set_placeholder_alpha", &LineEdit::set_placeholder_alpha);
    ClassDB::bind_method("get_placeholder_alpha", &LineEdit::get_placeholder_alpha);
    ClassDB::bind_method("set_cursor_position", &LineEdit::set_cursor_position);
    ClassDB::bind_method("get_cursor_position", &LineEdit::get_cursor_position);
    ClassDB::bind_method("get_scroll_offset", &LineEdit::get_scroll_offset);
    ClassDB::bind_method("set_expand_to_text_length", &LineEdit::set_expand_to_text_length);
    ClassDB::bind_method("get_expand_to_text_length", &LineEdit::get_expand_to_text_length);
    ClassDB::bind_method("cursor_set_blink_enabled", &LineEdit::cursor_set_blink_enabled);
    ClassDB::bind_method("cursor_get_blink_enabled", &LineEdit::cursor_get_blink_enabled);
    ClassDB::bind_method("cursor_set_blink_speed", &LineEdit::cursor_set_blink_speed);
    ClassDB::bind_method("cursor_get_blink_speed", &LineEdit::cursor_get_blink_speed);
    ClassDB::bind_method("set_max_length", &LineEdit::set_max_length);
    ClassDB::bind_method("get_max_length", &LineEdit::get_max_length);
    ClassDB::bind_method("append_at_cursor", &LineEdit::append_at_cursor);
    ClassDB::bind_method("delete_char_at_cursor", &LineEdit::delete_char_at_cursor);
    ClassDB::bind_method("delete_text", &LineEdit::delete_text);
    ClassDB::bind_method("set_editable", &LineEdit::set_editable);
    ClassDB::bind_method("is_editable", &LineEdit::is_editable);
    ClassDB::bind_method("set_secret", &LineEdit::set_secret);
    ClassDB::bind_method("is_secret", &LineEdit::is_secret);
    ClassDB::bind_method("set_secret_character", &LineEdit::set_secret_character);
    ClassDB::bind_method("get_secret_character", &LineEdit::get_secret_character);
    ClassDB::bind_method("menu_option", &LineEdit::menu_option);
    ClassDB::bind_method("get_menu", &LineEdit::get_menu);
    ClassDB::bind_method("set_context_menu_enabled", &LineEdit::set_context_menu_enabled);
    ClassDB::bind_method("is_context_menu_enabled", &LineEdit::is_context_menu_enabled);
    ClassDB::bind_method("set_virtual_keyboard_enabled", &LineEdit::set_virtual_keyboard_enabled);
    ClassDB::bind_method("is_virtual_keyboard_enabled", &LineEdit::is_virtual_keyboard_enabled);
    ClassDB::bind_method("set_clear_button_enabled", &LineEdit::set_clear_button_enabled);
    ClassDB::bind_method("is_clear_button_enabled", &LineEdit::is_clear_button_enabled);
    ClassDB::bind_method("set_shortcut_keys_enabled", &LineEdit::set_shortcut_keys_enabled);
    ClassDB::bind_method("is_shortcut_keys_enabled", &LineEdit::is_shortcut_keys_enabled);
    ClassDB::bind_method("set_middle_mouse_paste_enabled", &LineEdit::set_middle_mouse_paste_enabled);
    ClassDB::bind_method("is_middle_mouse_paste_enabled", &LineEdit::is_middle_mouse_paste_enabled);
    ClassDB::bind_method("set_selecting_enabled", &LineEdit::set_selecting_enabled);
    ClassDB::bind_method("is_selecting_enabled", &LineEdit::is_selecting_enabled);
    ClassDB::bind_method("set_deselect_on_focus_loss_enabled", &LineEdit::set_deselect_on_focus_loss_enabled);
    ClassDB::bind_method("is_deselect_on_focus_loss_enabled", &LineEdit::is_deselect_on_focus_loss_enabled);
    ClassDB::bind_method("set_right_icon", &LineEdit::set_right_icon);
    ClassDB::bind_method("get_right_icon", &LineEdit::get_right_icon);

    const StringName cls = "LineEdit";
    // The argument lists have to match what emit_signal passes: one string in each of the three
    // signals.
    ClassDB::add_signal(cls, MethodInfo("text_changed", PropertyInfo(Variant::STRING, "new_text")));
    ClassDB::add_signal(cls, MethodInfo("text_change_rejected", PropertyInfo(Variant::STRING, "rejected_substring")));
    ClassDB::add_signal(cls, MethodInfo("text_entered", PropertyInfo(Variant::STRING, "new_text")));

    ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_LEFT", ALIGN_LEFT);
    ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_CENTER", ALIGN_CENTER);
    ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_RIGHT", ALIGN_RIGHT);
    ClassDB::bind_integer_constant(cls, StringName(), "ALIGN_FILL", ALIGN_FILL);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_CUT", MENU_CUT);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_COPY", MENU_COPY);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_PASTE", MENU_PASTE);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_CLEAR", MENU_CLEAR);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_SELECT_ALL", MENU_SELECT_ALL);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_UNDO", MENU_UNDO);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_REDO", MENU_REDO);
    ClassDB::bind_integer_constant(cls, StringName(), "MENU_MAX", MENU_MAX);

    // Setter and getter are given by name and must be spelled as bound above.
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right,Fill"),
                          "set_align", "get_align");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "max_length", PROPERTY_HINT_RANGE, "0,1000,1,or_greater"),
                          "set_max_length", "get_max_length");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editable"), "set_editable", "is_editable");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "secret"), "set_secret", "is_secret");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "secret_character"), "set_secret_character",
                          "get_secret_character");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "expand_to_text_length"), "set_expand_to_text_length",
                          "get_expand_to_text_length");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "context_menu_enabled"), "set_context_menu_enabled",
                          "is_context_menu_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "virtual_keyboard_enabled"),
                          "set_virtual_keyboard_enabled", "is_virtual_keyboard_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "clear_button_enabled"), "set_clear_button_enabled",
                          "is_clear_button_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "shortcut_keys_enabled"), "set_shortcut_keys_enabled",
                          "is_shortcut_keys_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "middle_mouse_paste_enabled"),
                          "set_middle_mouse_paste_enabled", "is_middle_mouse_paste_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "selecting_enabled"), "set_selecting_enabled",
                          "is_selecting_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "deselect_on_focus_loss_enabled"),
                          "set_deselect_on_focus_loss_enabled", "is_deselect_on_focus_loss_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "right_icon", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_right_icon", "get_right_icon");
    ClassDB::add_property_group(cls, "Placeholder", "placeholder_");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "placeholder_text"), "set_placeholder",
                          "get_placeholder");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "placeholder_alpha", PROPERTY_HINT_RANGE, "0,1,0.001"),
                          "set_placeholder_alpha", "get_placeholder_alpha");
    ClassDB::add_property_group(cls, "Caret", "caret_");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "caret_blink"), "cursor_set_blink_enabled",
                          "cursor_get_blink_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "caret_blink_speed", PROPERTY_HINT_RANGE, "0.1,10,0.01"),
                          "cursor_set_blink_speed", "cursor_get_blink_speed");
    // Setting text or max_length puts the caret back at 0, so a stored caret position has to be
    // applied after them.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "caret_position", PROPERTY_HINT_RANGE, "0,1000,1,or_greater"),
                          "set_cursor_position", "get_cursor_position");
}
