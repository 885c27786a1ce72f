/*
 * Stores editable text as lines in a gap buffer and builds on it undoable editing, search, caret
 * and selection handling, and syntax colouring. Recorded edits go through the undoable insert and
 * remove, which call the base insert and remove; undo and redo replay operations through the same
 * base methods without recording. The base methods change the store, queue the change signal and
 * drop colour caches that the edit made stale. Line widths, region hits and colour maps are
 * computed when asked and then kept. Signal and scroll bar handlers may free the editor or edit
 * the text, so liveness and indexes are checked again after them.
 */
#include "scene/gui/text_edit.h"

// Sections: line storage, editing primitives, undo, editing operations, search, caret and
// selection, syntax colouring, settings, construction and theme cache.

#include "core/config/project_settings.h"
#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/object/object_liveness.h"
#include "core/os/input.h"
#include "core/os/input_event.h"
#include "core/os/os.h"
#include "core/string/word_bounds.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/timer.h"

// -- Line storage ---------------------------------------------------------------------------------

int leading_whitespace_count(const String &p_text) {
    // A tab and a space count as one character each, whatever their width: a tab and two spaces
    // before the first letter give 3.
    int count = 0;
    while (count < p_text.length() && (p_text[count] == '\t' || p_text[count] == ' ')) {
        count++;
    }
    return count;
}

void TextEdit::LineStore::set_indent_size(int p_size) {
    // A tab is indent_size spaces wide: 0 would make every tab width 0.
    ERR_FAIL_COND(p_size < 1);
    indent_size = p_size;
    widest_valid = false;
}

// The gap's slots hold empty entries, which own nothing: entries move over them by their bytes
// (they are relocatable), and the slots left behind get fresh empty entries.
bool TextEdit::LineStore::_move_gap(int p_at) {
    // Line i sits in slot i while i is below gap_begin, and in slot i plus the gap's length from
    // there on. Moving the gap to p_at therefore makes p_at the first line after it, which is
    // where both inserting and removing want it.
    if (p_at == gap_begin) {
        return true;
    }
    LineEntry *base = entries.ptrw();
    ERR_FAIL_COND_V(!base, false);
    const int gap = gap_end - gap_begin;
    if (p_at < gap_begin) {
        const int count = gap_begin - p_at;
        // The count lines between p_at and the gap slide up against gap_end. With the gap at slots
        // 5 to 7 and p_at 0, slots 0 to 4 go to slots 3 to 7; slots 3 and 4 then hold live lines
        // again, so just slots 0 to 2 get fresh entries.
        memmove(static_cast<void *>(base + gap_end - count), static_cast<const void *>(base + p_at),
                sizeof(LineEntry) * size_t(count));
        // Only the moved-from slots that the new gap takes need fresh entries.
        for (int i = p_at; i < p_at + MIN(count, gap); i++) {
            // Built in place, not assigned: the bytes left here still name the content that the
            // moved entry now owns, and an assignment would release it under that entry.
            new (base + i) LineEntry();
        }
    } else {
        const int count = p_at - gap_begin;
        memmove(static_cast<void *>(base + gap_begin), static_cast<const void *>(base + gap_end),
                sizeof(LineEntry) * size_t(count));
        // The mirror case. With the gap at slots 2 to 4 and p_at 7, count is 5: slots 5 to 9 go to
        // slots 2 to 6, and slots 7 to 9, the new gap, get fresh entries.
        for (int i = gap_end + count - MIN(count, gap); i < gap_end + count; i++) {
            new (base + i) LineEntry();
        }
    }
    gap_begin = p_at;
    gap_end = p_at + gap;
    return true;
}

// Makes the gap at least p_count slots long without moving its beginning, so line indexes mean the
// same before and after. On failure the gap's bounds stay as they were and callers give up before
// touching a line.
bool TextEdit::LineStore::_reserve_gap(int p_count) {
    const int gap = gap_end - gap_begin;
    if (gap >= p_count) {
        return true;
    }
    const int old_size = entries.size();
    // From an empty store one line gives 16 slots; a store of 40 slots with a gap of 2 that needs
    // 10 grows by 40, not by the 8 that are missing.
    const int grow = MAX(p_count - gap, MAX(old_size, 16)); // doubling keeps growth amortised
    ERR_FAIL_COND_V(entries.resize(old_size + grow) != OK, false);
    LineEntry *base = entries.ptrw();
    ERR_FAIL_COND_V(!base, false);
    // The lines after the gap go to the new end; the gap grows by the new slots.
    const int tail = old_size - gap_end;
    // With 20 slots, the gap at 8 and 9 and a growth of 20, the ten lines in slots 10 to 19 go to
    // 30 to 39 and the gap becomes slots 8 to 29. The slots written over are new empty entries,
    // which own nothing.
    memmove(static_cast<void *>(base + gap_end + grow), static_cast<const void *>(base + gap_end),
            sizeof(LineEntry) * size_t(tail));
    // The slots the tail came from still carry its bytes, so they are made empty before they count
    // as gap; the remaining new slots are already empty from the resize.
    for (int i = gap_end; i < gap_end + MIN(grow, tail); i++) {
        new (base + i) LineEntry();
    }
    gap_end += grow;
    return true;
}

void TextEdit::LineStore::insert(int p_at, const String &p_content) {
    Vector<String> contents;
    (void)contents.push_back(p_content);
    insert_lines(p_at, contents);
}

// Inserts p_contents from index p_first on as new lines before line p_at; p_at may equal size(),
// which appends. p_first lets a caller skip a leading piece that belongs to an existing line, as
// _base_insert_text does.
void TextEdit::LineStore::insert_lines(int p_at, const Vector<String> &p_contents, int p_first) {
    ERR_FAIL_INDEX(p_at, size() + 1);
    ERR_FAIL_INDEX(p_first, p_contents.size() + 1);
    const int count = p_contents.size() - p_first;
    if (count == 0) {
        return;
    }
    if (!_reserve_gap(count) || !_move_gap(p_at)) {
        return;
    }
    // Fetched after the reserve and the move, because growing the vector may have put its entries
    // elsewhere.
    LineEntry *base = entries.ptrw();
    for (int i = 0; i < count; i++) {
        // Setting the content is enough: a gap slot holds an empty entry, so its flags and caches
        // are already those of a new line.
        base[gap_begin + i].content = p_contents[p_first + i];
    }
    gap_begin += count;
    // Runs after gap_begin has moved on, since _note_width finds lines by index and the new ones
    // must no longer lie in the gap. Without a valid width tally nothing is measured here; the
    // next widest-line query does it.
    for (int i = 0; widest_valid && i < count; i++) {
        _note_width(p_at + i);
    }
}

void TextEdit::LineStore::remove(int p_line) {
    remove_lines(p_line, 1);
}

// Moves the gap to p_from, so that the lines to remove stand right behind it, then empties them
// and lets the gap swallow them. No later line is moved for it beyond what the gap move needs.
void TextEdit::LineStore::remove_lines(int p_from, int p_count) {
    ERR_FAIL_COND(p_count < 0);
    ERR_FAIL_COND(p_from < 0 || p_from + p_count > size());
    if (p_count == 0 || !_move_gap(p_from)) {
        return;
    }
    LineEntry *base = entries.ptrw();
    for (int i = gap_end; i < gap_end + p_count; i++) {
        if (base[i].breakpoint) {
            breakpoint_count--;
        }
        // Must come before the entry is emptied: the tally is corrected from the width and the
        // hidden flag the entry still has.
        _forget_width(base[i]);
        // Releases the content and restores the rule that gap slots are empty, which _move_gap and
        // insert_lines rely on.
        base[i] = LineEntry();
    }
    gap_end += p_count;
}

// Replaces the content and keeps the line's breakpoint and hidden flags. The old width leaves the
// tally before the caches are dropped, and the new one enters it afterwards; in another order the
// tally would lose the wrong width.
void TextEdit::LineStore::set(int p_line, const String &p_content) {
    const LineStore &text = *this; // the editor's name for the store, as reports quote it
    ERR_FAIL_INDEX(p_line, text.size());
    LineEntry &entry = _entry_w(p_line);
    _forget_width(entry);
    entry.content = p_content;
    entry.width_cache = -1;
    entry.wrap_amount_cache = -1;
    _note_width(p_line);
}

// Resets the store to one empty line, not to none: the editor indexes the last line as size() - 1
// and the caret line without checking for an empty text.
void TextEdit::LineStore::clear() {
    entries.clear();
    gap_begin = 0;
    gap_end = 0;
    breakpoint_count = 0;
    widest_valid = false;
    insert(0, String());
}

// Measures the line and finds its region symbols in one go, so a width_cache of -1 marks both
// results as stale. A missing font gives width 0, but the region symbols are still collected.
void TextEdit::LineStore::_rebuild_line_cache(int p_line) const {
    LineEntry &entry = _entry_w(p_line);
    const String &content = entry.content;
    const int length = content.length();
    const CharType *chars = content.ptr();

    int width = 0;
    if (font.is_valid()) {
        for (int i = 0; i < length; i++) {
            const CharType c = chars[i];
            if (c == '\t') {
                const int tab_width = truncate_to<int>(indent_size * font->get_char_size(' ', 0).width);
                // A space narrower than a pixel gives tabs no width rather than a modulo by zero.
                if (tab_width > 0) {
                    // A tab reaches to the next tab stop. With an indent of 4 and a space 8 pixels
                    // wide, stops are 32 pixels apart: at width 40 the tab adds 24 and ends at 64,
                    // while at width 64 it adds a full 32.
                    width += tab_width - (width % tab_width);
                }
                continue;
            }
            const CharType next = i + 1 < length ? chars[i + 1] : 0;
            // Each advance is cut to whole pixels before it is added, so two characters of 7.6
            // pixels make 14, not 15. The next character is passed too, with 0 at the line's end.
            width += truncate_to<int>(font->get_char_size(c, next).width);
        }
    }
    entry.width_cache = width;
    entry.wrap_amount_cache = -1;
    entry.region_hits.clear();

    if (!color_regions || color_regions->empty()) {
        return;
    }
    const int region_count = color_regions->size();
    // Hits are keyed by the column where the symbol begins. Matching starts just at symbol
    // characters, so a region whose symbol begins with a letter is not found.
    for (int i = 0; i < length;) {
        const CharType c = chars[i];
        if (!is_symbol_character(c)) {
            i++;
            continue;
        }
        if (c == '\\') {
            // May step past the end when the backslash is the last character; the loop condition
            // then ends the scan.
            i += 2; // an escaped character never opens or closes a region
            continue;
        }
        int matched = 0;
        // The first match wins, in the order regions were added and with the begin symbol tried
        // before the end symbol. A region whose two symbols are equal, such as a quote, is
        // therefore recorded as a begin at both ends, and the readers of the hits close it through
        // its symmetric flag.
        for (int r = 0; r < region_count && matched == 0; r++) {
            const ColorRegion &region = (*color_regions)[r];
            for (int side = 0; side < 2; side++) {
                const String &symbol = side == 0 ? region.begin_symbol : region.end_symbol;
                const int symbol_length = symbol.length();
                // An empty symbol would match everywhere, and one longer than the rest of the line
                // would make the comparison read past the buffer.
                if (symbol_length == 0 || symbol_length > length - i) {
                    continue;
                }
                if (memcmp(chars + i, symbol.ptr(), sizeof(CharType) * size_t(symbol_length)) != 0) {
                    continue;
                }
                RegionHit hit;
                hit.region = r;
                hit.is_end = side == 1;
                entry.region_hits.insert(i, hit);
                matched = symbol_length;
                break;
            }
        }
        // Steps over the whole matched symbol, so its later characters cannot start another hit:
        // after a two-character symbol at column 4 the scan goes on at 6.
        i += matched > 0 ? matched : 1;
    }
}

void TextEdit::LineStore::set_font(const Ref<Font> &p_font) {
    if (font == p_font) {
        return;
    }
    font = p_font;
    widest_valid = false;
    // Widths nobody has read yet were measured with the old font only because an edit measured
    // them early: measure them again when asked, with this one. Widths already read stay.
    LineEntry *base = entries.ptrw();
    for (int i = 0; base && i < entries.size(); i++) {
        // A stamp equal to the current one means that _note_width measured the line since the last
        // widest-line query and that no getter has read it since. An older stamp counts as read,
        // so that width is kept.
        if (base[i].unread_width_stamp == width_query_stamp) {
            base[i].width_cache = -1;
        }
        base[i].unread_width_stamp = 0;
    }
}

int TextEdit::LineStore::get_line_width(int p_line) const {
    const LineStore &text = *this; // the editor's name for the store, as reports quote it
    ERR_FAIL_INDEX_V(p_line, text.size(), -1);
    // Counts as a read even when the width is already there, so a later set_font leaves this width
    // alone.
    _entry_w(p_line).unread_width_stamp = 0;
    if (_entry(p_line).width_cache == -1) {
        _rebuild_line_cache(p_line);
    }
    return _entry(p_line).width_cache;
}

// Takes one shown line out of the tally, which maps each width to the number of shown lines that
// have it. Call it while the entry still has its old width and hidden flag. Hidden lines are not
// in the tally, so they are passed over.
void TextEdit::LineStore::_forget_width(const LineEntry &p_entry) {
    if (!widest_valid || p_entry.hidden) {
        return;
    }
    Map<int, int>::Element *counted = shown_width_counts.find(p_entry.width_cache);
    if (!counted) {
        widest_valid = false; // a shown line without a counted width: start over rather than guess
        return;
    }
    // With widths 50, 80 and 80, removing one 80 leaves a count of 1 and the widest stays 80;
    // removing the other erases the key, and the widest becomes 50 without measuring any line
    // again.
    if (--counted->value() == 0) {
        shown_width_counts.erase(counted);
    }
}

// The counterpart of _forget_width: puts a line into the tally once its content and hidden flag
// are final. The tally needs a real width, so a stale line is measured here and stamped as
// measured but not yet read.
void TextEdit::LineStore::_note_width(int p_line) {
    LineEntry &entry = _entry_w(p_line);
    if (!widest_valid || entry.hidden) {
        return;
    }
    if (entry.width_cache == -1) {
        _rebuild_line_cache(p_line);
        entry.unread_width_stamp = width_query_stamp;
    }
    shown_width_counts[entry.width_cache]++;
}

// Returns the width of the widest line that is not hidden, or 0 when there is none. After a reset
// it scans the lines once; from then on the edits keep the tally current and the answer is a look
// at the largest key.
int TextEdit::LineStore::get_widest_line_width() const {
    // Widths measured ahead by the edits count as read from here on, as a scan would read them.
    width_query_stamp = width_query_stamp == UINT32_MAX ? 1 : width_query_stamp + 1;
    if (!widest_valid) {
        shown_width_counts.clear();
        for (int i = 0; i < size(); i++) {
            if (!_entry(i).hidden) {
                shown_width_counts[get_line_width(i)]++;
            }
        }
        widest_valid = true;
    }
    // The map is ordered by width, so its last key is the largest.
    const Map<int, int>::Element *widest = shown_width_counts.back();
    return widest ? MAX(widest->key(), 0) : 0;
}

// Both width helpers skip hidden entries, which fixes the order: the width is forgotten while the
// line is still shown, and noted only after it is shown again. A call that changes nothing leaves
// early, so no line is counted twice.
void TextEdit::LineStore::set_hidden(int p_line, bool p_hidden) {
    LineEntry &entry = _entry_w(p_line);
    if (entry.hidden == p_hidden) {
        return;
    }
    if (p_hidden) {
        _forget_width(entry);
        entry.hidden = true;
        return;
    }
    entry.hidden = false;
    _note_width(p_line);
}

// Returns the region symbols of a line by column, scanning the line first if its width is stale,
// as both come from the same pass. The reference points into the line's entry: use it before the
// store changes.
const Map<int, TextEdit::RegionHit> &TextEdit::LineStore::get_color_region_info(int p_line) const {
    const LineStore &text = *this; // the editor's name for the store, as reports quote it
    static const Map<int, RegionHit> empty;
    ERR_FAIL_INDEX_V(p_line, text.size(), empty);
    _entry_w(p_line).unread_width_stamp = 0;
    if (_entry(p_line).width_cache == -1) {
        _rebuild_line_cache(p_line);
    }
    return _entry(p_line).region_hits;
}

// Returns the stored amount or -1 when none is known. Nothing is computed here; the amount comes
// from set_line_wrap_amount and is dropped when the line is set or measured again.
int TextEdit::LineStore::get_line_wrap_amount(int p_line) const {
    const LineStore &text = *this; // the editor's name for the store, as reports quote it
    ERR_FAIL_INDEX_V(p_line, text.size(), -1);
    return _entry(p_line).wrap_amount_cache;
}

void TextEdit::LineStore::set_line_wrap_amount(int p_line, int p_amount) {
    const LineStore &text = *this; // the editor's name for the store, as reports quote it
    ERR_FAIL_INDEX(p_line, text.size());
    _entry_w(p_line).wrap_amount_cache = p_amount;
}

// Also the way to have region symbols searched again, since they are refreshed together with the
// width: the colour region setters call it for that reason.
void TextEdit::LineStore::reset_line_widths() {
    widest_valid = false;
    LineEntry *base = entries.ptrw();
    for (int i = 0; base && i < entries.size(); i++) {
        base[i].width_cache = -1; // the gap's empty entries too: they are stale already
    }
}

void TextEdit::LineStore::reset_wrap_counts() {
    LineEntry *base = entries.ptrw();
    for (int i = 0; base && i < entries.size(); i++) {
        base[i].wrap_amount_cache = -1;
    }
}

// The count moves just when the flag really changes, so it stays equal to the number of marked
// lines. The base insert and remove trust a count of 0 to skip their search for breakpoints that
// move.
void TextEdit::LineStore::set_breakpoint(int p_line, bool p_breakpoint) {
    LineEntry &entry = _entry_w(p_line);
    if (entry.breakpoint != p_breakpoint) {
        breakpoint_count += p_breakpoint ? 1 : -1;
    }
    entry.breakpoint = p_breakpoint;
}

// -- Editing primitives ---------------------------------------------------------------------------

bool TextEdit::_emit_breakpoints_toggled(const Vector<int> &p_lines) {
    // Returns false only when a handler freed the editor; the caller must then leave without
    // touching a member. True does not mean the text is unchanged, so callers check their lines
    // and columns again.
    if (p_lines.empty()) {
        return true;
    }
    const ObjectID id = get_instance_id();
    for (int i = 0; i < p_lines.size(); i++) {
        (void)emit_signal("breakpoint_toggled", p_lines[i]);
        if (!is_alive(this, id)) {
            return false; // a handler freed the editor
        }
    }
    return true;
}

// Gathers many edits into one signal: the first edit pushes a deferred call, and later ones return
// early until _text_changed_emit clears the flag. While set_text or the constructor fills the
// text, nothing is queued.
void TextEdit::_queue_text_changed() {
    if (text_changed_pending || text_being_set) {
        return;
    }
    if (is_inside_tree()) {
        (void)MessageQueue::get_singleton()->push_call(this, "_text_changed_emit");
    }
    text_changed_pending = true;
}

// Works as _queue_text_changed does, but is not held back by text_being_set: setting the text
// still reports the caret's move.
void TextEdit::_queue_cursor_changed() {
    if (cursor_changed_pending) {
        return;
    }
    if (is_inside_tree()) {
        (void)MessageQueue::get_singleton()->push_call(this, "_cursor_changed_emit");
    }
    cursor_changed_pending = true;
}

// The one-shot timer calls _push_current_op when it runs out, so a pause in the edits ends the
// current undo step. Each recorded edit starts the wait anew.
void TextEdit::_restart_idle_timer() {
    if (text_being_set || !idle_detect_timer || !idle_detect_timer->is_inside_tree()) {
        return;
    }
    idle_detect_timer->start();
}

bool TextEdit::_base_insert_text(int p_line, int p_char, const String &p_text, int &r_end_line, int &r_end_column) {
    ERR_FAIL_INDEX_V(p_line, text.size(), false);
    ERR_FAIL_COND_V(p_char < 0, false);

    // Pieces between line breaks, carriage returns dropped; empty pieces kept.
    Vector<String> pieces;
    {
        String piece;
        const CharType *chars = p_text.ptr();
        int piece_start = 0;
        bool has_cr = false;
        // Runs one step past the last character so that the final piece is stored too. There is
        // thus at least one piece, even for an empty text, and the number of line breaks is the
        // number of pieces less one.
        for (int i = 0; i <= p_text.length(); i++) {
            const bool end = i == p_text.length();
            if (!end && chars[i] == '\r') {
                has_cr = true;
                continue;
            }
            if (!end && chars[i] != '\n') {
                continue;
            }
            if (has_cr) {
                // Carriage returns are cut out of the pieces that have them; a text with CR LF
                // breaks gives the same pieces as one with LF alone.
                piece = p_text.substr(piece_start, i - piece_start).replace("\r", "");
                has_cr = false;
            } else {
                piece = p_text.substr(piece_start, i - piece_start);
            }
            (void)pieces.push_back(piece);
            piece_start = i + 1;
        }
    }
    const int line_breaks = pieces.size() - 1;
    // True for a single line break put in at column 0. The line then keeps its whole text and just
    // moves down, so its marks must move too; in other cases the marks stay with the upper part.
    const bool shift_first_line = p_char == 0 && line_breaks == 1 && pieces[0].empty() && pieces[1].empty();

    // Breakpoints that change lines are announced while the text is still unchanged.
    if (line_breaks > 0 && text.get_breakpoint_count() > 0) {
        Vector<int> toggled;
        for (int i = shift_first_line ? p_line : p_line + 1; i < text.size(); i++) {
            if (!text.is_breakpoint(i)) {
                continue;
            }
            // Line i keeps a mark if the line that lands on it had one. Line p_line lands
            // elsewhere only when it is shifted as a whole, hence the extra test.
            const int above = i - line_breaks;
            if (above < p_line || !text.is_breakpoint(above) || (above == p_line && !shift_first_line)) {
                (void)toggled.push_back(i);
            }
            const int below = i + line_breaks;
            if (below >= text.size() || !text.is_breakpoint(below)) {
                (void)toggled.push_back(below);
            }
        }
        if (!_emit_breakpoints_toggled(toggled)) {
            return false;
        }
        // A handler may have edited the text.
        ERR_FAIL_INDEX_V(p_line, text.size(), false);
    }

    String line = text[p_line];
    // Column 5 on a line of two characters first appends three spaces. _insert_text_undoable has
    // already made such padding part of the recorded text, so its calls arrive with a column
    // inside the line.
    if (p_char > line.length()) {
        line = line.pad_right(p_char, " ");
    }
    const String head = line.substr(0, p_char);
    const String tail = line.substr(p_char);

    if (line_breaks == 0) {
        text.set(p_line, head + pieces[0] + tail);
        r_end_line = p_line;
        r_end_column = p_char + pieces[0].length();
    } else {
        text.set(p_line, head + pieces[0]);
        // Kept apart from the stored piece because the end column is measured without the tail:
        // the caret belongs between the new text and what followed it.
        const String last = pieces[line_breaks];
        pieces.write[line_breaks] = last + tail;
        // Starts at piece 1, since piece 0 has just been joined to the head on p_line.
        text.insert_lines(p_line + 1, pieces, 1);
        if (shift_first_line) {
            // The line's text went down, and its breakpoint and fold state with it.
            text.set_breakpoint(p_line + 1, text.is_breakpoint(p_line));
            // The marks are copied down before they are cleared above, or they would be lost.
            text.set_hidden(p_line + 1, text.is_hidden(p_line));
            text.set_breakpoint(p_line, false);
            text.set_hidden(p_line, false);
        }
        r_end_line = p_line + line_breaks;
        r_end_column = last.length();
    }

    _queue_text_changed();
    // Line breaks renumber all lines below, and even an edit within one line can open or close a
    // region that runs on through them, so their cached colours cannot be kept.
    _invalidate_from_line(p_line);
    return true;
}

// Removes the text from the first position up to, but not including, the second, without recording
// it. The positions must be in order; equal ones remove nothing. Returns false when the removal is
// refused or a breakpoint handler freed the editor.
bool TextEdit::_base_remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
    ERR_FAIL_INDEX_V(p_from_line, text.size(), false);
    ERR_FAIL_INDEX_V(p_from_column, text[p_from_line].length() + 1, false);
    ERR_FAIL_INDEX_V(p_to_line, text.size(), false);
    ERR_FAIL_INDEX_V(p_to_column, text[p_to_line].length() + 1, false);
    ERR_FAIL_COND_V(p_to_line < p_from_line, false);
    ERR_FAIL_COND_V(p_to_line == p_from_line && p_to_column < p_from_column, false);

    const int line_breaks = p_to_line - p_from_line;
    if (line_breaks > 0 && text.get_breakpoint_count() > 0) {
        Vector<int> toggled;
        for (int i = p_from_line + 1; i < text.size(); i++) {
            if (!text.is_breakpoint(i)) {
                continue;
            }
            if (i + line_breaks >= text.size() || !text.is_breakpoint(i + line_breaks)) {
                (void)toggled.push_back(i);
            }
            if (i > p_to_line && !text.is_breakpoint(i - line_breaks)) {
                (void)toggled.push_back(i - line_breaks);
            }
        }
        if (!_emit_breakpoints_toggled(toggled)) {
            return false;
        }
        // A handler may have edited the text.
        ERR_FAIL_INDEX_V(p_to_line, text.size(), false);
        ERR_FAIL_INDEX_V(p_from_column, text[p_from_line].length() + 1, false);
        ERR_FAIL_INDEX_V(p_to_column, text[p_to_line].length() + 1, false);
    }

    // Put together before any line goes, because p_to_line no longer names the same line
    // afterwards.
    const String joined = text[p_from_line].substr(0, p_from_column) + text[p_to_line].substr(p_to_column);
    // Within a single line the count is 0 and this call does nothing.
    text.remove_lines(p_from_line + 1, line_breaks);
    text.set(p_from_line, joined);

    _queue_text_changed();
    _invalidate_from_line(p_from_line);
    return true;
}

// Returns the text between two ordered positions with one line feed between lines. Bad positions
// are reported and give an empty string.
String TextEdit::_base_get_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) const {
    ERR_FAIL_INDEX_V(p_from_line, text.size(), String());
    ERR_FAIL_INDEX_V(p_from_column, text[p_from_line].length() + 1, String());
    ERR_FAIL_INDEX_V(p_to_line, text.size(), String());
    ERR_FAIL_INDEX_V(p_to_column, text[p_to_line].length() + 1, String());
    ERR_FAIL_COND_V(p_to_line < p_from_line, String());
    ERR_FAIL_COND_V(p_to_line == p_from_line && p_to_column < p_from_column, String());

    // Sized once: joining many lines one by one would copy the growing result each time.
    int total = 0;
    // From column 2 of a five-character line to column 3 of the next one this adds 3, 1 for the
    // break and 3: a total of 7. The resize below adds one more for the terminating zero.
    for (int i = p_from_line; i <= p_to_line; i++) {
        const int begin = i == p_from_line ? p_from_column : 0;
        const int end = i == p_to_line ? p_to_column : text[i].length();
        total += end - begin + (i > p_from_line ? 1 : 0);
    }
    String result;
    if (total == 0) {
        return result;
    }
    ERR_FAIL_COND_V(result.resize(total + 1) != OK, String());
    CharType *out = result.ptrw();
    for (int i = p_from_line; i <= p_to_line; i++) {
        if (i > p_from_line) {
            *out++ = '\n';
        }
        const int begin = i == p_from_line ? p_from_column : 0;
        const int end = i == p_to_line ? p_to_column : text[i].length();
        // Lengths are taken exactly as in the counting loop above; if the two ever differed, the
        // copy would run past the buffer or leave characters unset.
        if (end > begin) { // an empty line may have no buffer at all
            memcpy(out, text[i].ptr() + begin, sizeof(CharType) * size_t(end - begin));
            out += end - begin;
        }
    }
    *out = 0;
    return result;
}

void TextEdit::_invalidate_from_line(int p_line) {
    // An entry here tells which region is open at the start of its line, so entries above the
    // edited line still hold. The next element is fetched first because erasing destroys the
    // current one.
    for (Map<int, int>::Element *e = region_state_cache.lower_bound(p_line); e;) {
        Map<int, int>::Element *next = e->next();
        region_state_cache.erase(e);
        e = next;
    }
    // Colour maps are dropped from one line above the edit on, a line earlier than the region
    // states.
    for (Map<int, ColorMap>::Element *e = line_color_cache.lower_bound(p_line - 1); e;) {
        Map<int, ColorMap>::Element *next = e->next();
        line_color_cache.erase(e);
        e = next;
    }
}

// -- Undo -----------------------------------------------------------------------------------------

void TextEdit::_clear_redo_tail() {
    // undo_stack_pos is null while nothing is undone; otherwise it points to the operation undone
    // last, the first one to redo. A new edit makes that operation and those after it meaningless,
    // since their positions fit a text that will not come back.
    if (!undo_stack_pos) {
        return;
    }
    if (current_op.type != TextOperation::TYPE_NONE) {
        _push_current_op();
    }
    while (undo_stack_pos) {
        List<TextOperation>::Element *next = undo_stack_pos->next();
        undo_stack.erase(undo_stack_pos);
        undo_stack_pos = next;
    }
    // Tells an undo or redo that is still running, with a breakpoint handler having made this
    // edit, that its place in the list may be gone.
    undo_history_serial++;
}

// Inserts text and records it, joining it to the open operation when it continues right where that
// one ended. Call this, not the base insert, for edits the user can take back. The end position is
// written only on success, so callers preset it.
void TextEdit::_insert_text_undoable(int p_line, int p_column, const String &p_text, int *r_end_line,
                                     int *r_end_column) {
    // Checked before anything is recorded: a refused insert must leave the history as it was.
    ERR_FAIL_INDEX(p_line, text.size());
    ERR_FAIL_COND(p_column < 0);

    _restart_idle_timer();
    _clear_redo_tail();

    // An insert past the line's end pads the line with spaces: recorded as part of the insert, so
    // that undoing it gives back the line as it was.
    String inserted = p_text;
    // For column 5 on a line of two characters, three spaces and the text are recorded as inserted
    // at column 2; undoing removes all of it together.
    const int line_length = text[p_line].length();
    if (p_column > line_length) {
        inserted = String().pad_right(p_column - line_length, " ") + p_text;
        p_column = line_length;
    }

    int end_line = p_line;
    int end_column = p_column;
    const ObjectID id = get_instance_id();
    const bool applied = _base_insert_text(p_line, p_column, inserted, end_line, end_column);
    if (!applied || !is_alive(this, id)) {
        return; // refused, or a breakpoint handler freed the editor: nothing to record
    }
    if (r_end_line) {
        *r_end_line = end_line;
    }
    if (r_end_column) {
        *r_end_column = end_column;
    }

    // Typing one letter at column 3 and another at column 4 makes one operation from 3 to 5. An
    // insert elsewhere, or after a removal, starts a new one.
    if (current_op.type == TextOperation::TYPE_INSERT && current_op.to_line == p_line &&
        current_op.to_column == p_column) {
        current_op.text += inserted;
        current_op.to_line = end_line;
        current_op.to_column = end_column;
        return;
    }
    if (current_op.type != TextOperation::TYPE_NONE) {
        _push_current_op();
    }
    TextOperation op;
    op.type = TextOperation::TYPE_INSERT;
    op.from_line = p_line;
    op.from_column = p_column;
    op.to_line = end_line;
    op.to_column = end_column;
    op.text = inserted;
    current_op = op;
}

// Removes a range and records it with the text it held. Like the insert, it joins the open
// operation where the two touch, and records nothing when the base removal reports failure.
void TextEdit::_remove_text_undoable(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
    // Checked before anything is recorded: a refused removal must leave the history as it was.
    ERR_FAIL_INDEX(p_from_line, text.size());
    ERR_FAIL_INDEX(p_from_column, text[p_from_line].length() + 1);
    ERR_FAIL_INDEX(p_to_line, text.size());
    ERR_FAIL_INDEX(p_to_column, text[p_to_line].length() + 1);
    ERR_FAIL_COND(p_to_line < p_from_line);
    ERR_FAIL_COND(p_to_line == p_from_line && p_to_column < p_from_column);

    _restart_idle_timer();
    _clear_redo_tail();

    // Read before the removal: undo needs this text to put it back.
    const String removed_text = _base_get_text(p_from_line, p_from_column, p_to_line, p_to_column);
    const ObjectID id = get_instance_id();
    const bool applied = _base_remove_text(p_from_line, p_from_column, p_to_line, p_to_column);
    if (!applied || !is_alive(this, id)) {
        return; // refused, or a breakpoint handler freed the editor: nothing to record
    }

    // Joins removals that run backwards: removing column 4 to 5 and then 3 to 4 becomes one
    // operation from 3 to 5, with the newer text in front. Repeated removals forward from the same
    // spot do not meet this test and stay separate.
    if (current_op.type == TextOperation::TYPE_REMOVE && current_op.from_line == p_to_line &&
        current_op.from_column == p_to_column) {
        current_op.text = removed_text + current_op.text;
        current_op.from_line = p_from_line;
        current_op.from_column = p_from_column;
        return;
    }
    if (current_op.type != TextOperation::TYPE_NONE) {
        _push_current_op();
    }
    TextOperation op;
    op.type = TextOperation::TYPE_REMOVE;
    op.from_line = p_from_line;
    op.from_column = p_from_column;
    op.to_line = p_to_line;
    op.to_column = p_to_column;
    op.text = removed_text;
    current_op = op;
}

// Applies an operation forward for redo or in reverse for undo, through the base methods, so the
// history itself does not grow.
void TextEdit::_do_text_op(const TextOperation &p_op, bool p_reverse) {
    ERR_FAIL_COND(p_op.type == TextOperation::TYPE_NONE);
    // Redoing an insert and undoing a removal both insert; the other two cases both remove.
    const bool insert = (p_op.type == TextOperation::TYPE_INSERT) != p_reverse;
    if (insert) {
        int check_line = -1;
        int check_column = -1;
        if (!_base_insert_text(p_op.from_line, p_op.from_column, p_op.text, check_line, check_column)) {
            return;
        }
        // The inserted text must end where the recorded operation ended, otherwise the positions
        // of other operations no longer fit. A mismatch is reported after the text has changed; it
        // is not rolled back.
        ERR_FAIL_COND(check_line != p_op.to_line);
        ERR_FAIL_COND(check_column != p_op.to_column);
        return;
    }
    (void)_base_remove_text(p_op.from_line, p_op.from_column, p_op.to_line, p_op.to_column);
}

// Drops the oldest operations until the stack is within its limit; a negative limit counts as 0.
// If the redo position stood on a dropped operation, it moves on to the next.
void TextEdit::_trim_undo_stack() {
    while (undo_stack.size() > MAX(undo_stack_max_size, 0)) {
        List<TextOperation>::Element *oldest = undo_stack.front();
        List<TextOperation>::Element *next = oldest->next();
        if (oldest == undo_stack_pos) {
            undo_stack_pos = next;
        }
        // A group that loses its first operation keeps its remaining ones together.
        if (next && oldest->get().opens_group && !oldest->get().closes_group) {
            // When the first of three grouped operations goes, the second takes over as the
            // group's opener. When the first of two goes, the one left over was the closer; it
            // loses that mark and stands alone, or undo would run back past it in search of an
            // opener.
            if (next->get().closes_group) {
                next->get().closes_group = false;
            } else {
                next->get().opens_group = true;
            }
        }
        undo_stack.erase(oldest);
        undo_history_serial++;
    }
}

// Ends the current operation and puts it on the stack, so the next edit starts a new step. The
// idle timer calls it as well as the code here, and with nothing open it does nothing.
void TextEdit::_push_current_op() {
    if (current_op.type == TextOperation::TYPE_NONE) {
        return;
    }
    // The flag waits for the first operation really pushed after begin_complex_operation, as it is
    // not known earlier whether there will be one.
    if (next_op_opens_group) {
        current_op.opens_group = true;
        next_op_opens_group = false;
    }
    undo_stack.push_back(current_op);
    // Counts pushes, not stored operations. Once the stack is at its limit, a push and the trim
    // leave its size unchanged, so the size could not tell end_complex_operation whether something
    // was recorded.
    undo_push_count++;
    current_op = TextOperation();
    _trim_undo_stack();
}

// Edits up to end_complex_operation are undone and redone as one step. The open operation is
// pushed first, so that earlier typing does not slip into the group. There is one flag and one
// mark, so the brackets do not nest.
void TextEdit::begin_complex_operation() {
    _push_current_op();
    next_op_opens_group = true;
    complex_operation_open = true;
    complex_operation_mark = undo_push_count;
}

void TextEdit::end_complex_operation() {
    _push_current_op();
    // No push since the mark means no group: closing one now would put the mark on an older,
    // unrelated step, and the waiting flag would open a group at the next edit.
    if (complex_operation_open && undo_push_count == complex_operation_mark) {
        // Nothing was recorded inside the brackets: the last operation belongs to an earlier step.
        complex_operation_open = false;
        next_op_opens_group = false;
        return;
    }
    complex_operation_open = false;
    // With an undo limit of 0 the trim has already dropped what was pushed, and there is nothing
    // to close.
    ERR_FAIL_COND(undo_stack.size() == 0);
    TextOperation &last = undo_stack.back()->get();
    if (last.opens_group) {
        last.opens_group = false; // a group of one
        return;
    }
    // The first operation of the group carries opens_group and the last carries closes_group; undo
    // walks from the closer back to the opener, redo the other way.
    last.closes_group = true;
}

// Takes back one step: a single operation or a whole group. Afterwards undo_stack_pos rests on the
// earliest operation undone, ready for redo.
void TextEdit::undo() {
    if (current_op.type != TextOperation::TYPE_NONE) {
        _push_current_op();
    }
    // Without a position the newest operation is next. With one, the operation before it is next,
    // and at the front of the list all has been undone.
    if (!undo_stack_pos) {
        if (undo_stack.empty()) {
            return;
        }
        undo_stack_pos = undo_stack.back();
    } else {
        if (undo_stack_pos == undo_stack.front()) {
            return;
        }
        undo_stack_pos = undo_stack_pos->prev();
    }
    deselect();

    const ObjectID id = get_instance_id();
    const uint64_t serial = undo_history_serial;
    // Breakpoint handlers run while the text changes: stop when they free the editor or the history.
    const auto intact = [&]() { return is_alive(this, id) && undo_history_serial == serial; };

    // A copy, since a handler called during the change may edit the text and so erase this element
    // from the list.
    TextOperation op = undo_stack_pos->get();
    _do_text_op(op, true);
    if (!intact()) {
        return;
    }
    // For a group of three the last is undone first, then the second, then the first, whose
    // opens_group ends the loop. The order matters: each operation's positions are right only once
    // the later ones are undone.
    if (op.closes_group) {
        while (true) {
            if (!undo_stack_pos->prev()) {
                ERR_PRINT("Condition \"!undo_stack_pos->prev()\" is true. Breaking.");
                break;
            }
            undo_stack_pos = undo_stack_pos->prev();
            op = undo_stack_pos->get();
            _do_text_op(op, true);
            if (!intact()) {
                return;
            }
            if (op.opens_group) {
                break;
            }
        }
    }

    // Text that comes back is selected again, except for a single character, so undoing one
    // backspace does not leave a one-letter selection.
    if (op.type == TextOperation::TYPE_REMOVE && selecting_enabled) {
        const bool single_character = op.from_line == op.to_line && op.to_column - op.from_column == 1;
        if (!single_character) {
            select(op.from_line, op.from_column, op.to_line, op.to_column);
        }
    }
    // The bars' handlers, reached from here on, may free the editor.
    if (!_update_scrollbars()) {
        return;
    }
    // After a removal is undone the caret stands behind the restored text; after an insert is
    // undone it stands where the insert began. For a group this follows the earliest operation.
    // The line is set without scrolling, as setting the column scrolls once for both.
    if (op.type == TextOperation::TYPE_REMOVE) {
        cursor_set_line(op.to_line, false);
        cursor_set_column(op.to_column);
    } else {
        cursor_set_line(op.from_line, false);
        cursor_set_column(op.from_column);
    }
    if (is_alive(this, id)) {
        update();
    }
}

// Applies again the step that undo took back last, walking groups forward from opener to closer.
// Without an undone step it does nothing to the text.
void TextEdit::redo() {
    if (current_op.type != TextOperation::TYPE_NONE) {
        _push_current_op();
    }
    if (!undo_stack_pos) {
        return;
    }
    deselect();

    const ObjectID id = get_instance_id();
    const uint64_t serial = undo_history_serial;
    const auto intact = [&]() { return is_alive(this, id) && undo_history_serial == serial; };

    TextOperation op = undo_stack_pos->get();
    _do_text_op(op, false);
    if (!intact()) {
        return;
    }
    if (op.opens_group) {
        while (true) {
            if (!undo_stack_pos->next()) {
                ERR_PRINT("Condition \"!undo_stack_pos->next()\" is true. Breaking.");
                break;
            }
            undo_stack_pos = undo_stack_pos->next();
            op = undo_stack_pos->get();
            _do_text_op(op, false);
            if (!intact()) {
                return;
            }
            if (op.closes_group) {
                break;
            }
        }
    }
    // The bars' handlers, reached from here on, may free the editor.
    if (!_update_scrollbars()) {
        return;
    }
    cursor_set_line(op.to_line, false);
    cursor_set_column(op.to_column);
    if (!is_alive(this, id)) {
        return;
    }
    // Moves past the last operation applied. It becomes null at the end of the list, which again
    // means that nothing is left to redo.
    undo_stack_pos = undo_stack_pos->next();
    update();
}

// The operation still being typed counts too, as undo pushes it before it starts. With a position
// on the front element no older operation is left.
bool TextEdit::has_undo() const {
    if (!undo_stack_pos) {
        return undo_stack.size() + (current_op.type != TextOperation::TYPE_NONE ? 1 : 0) > 0;
    }
    return undo_stack_pos != undo_stack.front();
}

bool TextEdit::has_redo() const {
    return undo_stack_pos != nullptr;
}

// Forgets the history and leaves the text alone. The serial changes so that an undo or redo in
// progress, whose handler called this, stops before it uses its erased element.
void TextEdit::clear_undo_history() {
    current_op = TextOperation();
    undo_stack_pos = nullptr;
    undo_stack.clear();
    undo_history_serial++;
}

// -- Editing operations ---------------------------------------------------------------------------

void TextEdit::set_text(const String &p_text) {
    // While this is set, no text_changed signal is queued and the idle timer is not restarted, so
    // replacing the whole text by code does not look like typing.
    text_being_set = true;
    cursor_set_line(0);
    cursor_set_column(0);

    // Removing the old text and inserting the new one form a group, so one undo brings the old
    // text back. The caret was put at the start beforehand because _insert_at_cursor inserts
    // there, and the removal leaves one empty line.
    begin_complex_operation();
    const int last = text.size() - 1;
    _remove_text_undoable(0, 0, last, text[last].length());
    _insert_at_cursor(p_text);
    end_complex_operation();

    deselect();
    cursor_set_line(0);
    cursor_set_column(0);
    update();
    text_being_set = false;
}

String TextEdit::get_text() const {
    // At least one line exists, so last is never negative: the store is cleared to one empty line,
    // and _base_remove_text keeps the first line of its range.
    const int last = text.size() - 1;
    return _base_get_text(0, 0, last, text[last].length());
}

// A line out of range gives an empty string without an error report; set_line ignores one just as
// quietly.
String TextEdit::get_line(int p_line) const {
    if (p_line < 0 || p_line >= text.size()) {
        return String();
    }
    return text[p_line];
}

int TextEdit::get_line_count() const {
    return text.size();
}

// Records a removal and an insertion, two separate operations. Callers that want them undone
// together put begin_complex_operation and end_complex_operation around the call, as the indent
// methods do.
void TextEdit::set_line(int p_line, const String &p_text) {
    if (p_line < 0 || p_line >= text.size()) {
        return;
    }
    _remove_text_undoable(p_line, 0, p_line, text[p_line].length());
    _insert_text_undoable(p_line, 0, p_text);
    if (p_line >= text.size()) {
        return; // a breakpoint handler shortened the text
    }
    // Limited by the lines as they now are: a text with line breaks is not one line of its own
    // length, and it moves the lines below, the caret's among them.
    if (cursor.line >= p_line && cursor.line < text.size()) {
        // With the caret at column 9 and a new line of four characters, the caret goes to column
        // 4.
        cursor.column = MIN(cursor.column, text[cursor.line].length());
    }
    if (selection.active && p_line == selection.to_line && selection.to_column > text[p_line].length()) {
        selection.to_column = text[p_line].length();
    }
}

// Replaces the selection, if there is one, and otherwise inserts at the caret.
void TextEdit::insert_text_at_cursor(const String &p_text) {
    // Moving the caret and the insertion may scroll, and a bar's handler may free the editor.
    const ObjectID id = get_instance_id();
    if (selection.active) {
        // The caret goes to the selection's start before the text is removed; it could otherwise
        // be left on a line or column that is gone, and the insertion below reads its position.
        cursor_set_line(selection.from_line);
        if (!is_alive(this, id)) {
            return;
        }
        cursor_set_column(selection.from_column);
        if (!is_alive(this, id)) {
            return;
        }
        _remove_text_undoable(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
        selection.active = false;
        selection.mode = SELECT_NONE;
    }
    _insert_at_cursor(p_text);
    if (is_alive(this, id)) {
        update();
    }
}

// Inserts at the caret and moves it behind the new text. The end position starts as the caret's
// own, so a refused insertion leaves the caret where it was.
void TextEdit::_insert_at_cursor(const String &p_text) {
    int end_line = cursor.line;
    int end_column = cursor.column;
    _insert_text_undoable(cursor.line, cursor.column, p_text, &end_line, &end_column);
    // The bars' handlers, reached from here on, may free the editor.
    const ObjectID id = get_instance_id();
    if (!_update_scrollbars()) {
        return;
    }
    // The line must be set first, because the column is limited by the length of the caret's line;
    // scrolling waits for the column, so the view follows once.
    cursor_set_line(end_line, false);
    cursor_set_column(end_column);
    if (is_alive(this, id)) {
        update();
    }
}

// Empties the editor without a way back: the recorded operations hold positions in the old text,
// so the history goes first. Caret and scroll fields are set directly, which moves no scroll bar
// and queues no caret signal.
void TextEdit::clear_text() {
    clear_undo_history();
    text.clear();
    // The colouring caches described the old lines.
    _invalidate_from_line(0);
    selection.active = false;
    selection.mode = SELECT_NONE;
    cursor.preferred_x = 0;
    cursor.line = 0;
    cursor.column = 0;
    cursor.scroll_x = 0;
    cursor.scroll_line = 0;
    cursor.scroll_wrap = 0;
}

// Gives the lines to indent and the number of columns by which an added tab moves the caret and
// the selection's ends. Without a selection this is the caret's line and 1.
void TextEdit::_indent_line_range(int &r_first, int &r_last, int &r_shift) const {
    if (!selection.active) {
        r_first = cursor.line;
        r_last = cursor.line;
        r_shift = 1;
        return;
    }
    r_first = selection.from_line;
    r_last = selection.to_line;
    r_shift = 1;
    if (selection.to_column == 0) {
        // A selection that ends at a line's start leaves that line alone.
        r_last = selection.to_line - 1;
        r_shift = 0;
    }
}

// Puts one tab before each line of the range as a single undo step, and moves the selection and
// caret by the shift so that they stay on the same text.
void TextEdit::increase_indent() {
    begin_complex_operation();
    int first = 0;
    int last = 0;
    int shift = 0;
    _indent_line_range(first, last, shift);
    for (int i = first; i <= last && i < text.size(); i++) {
        // Blank lines inside a selection get no trailing tab; without a selection the caret's
        // empty line does get one.
        if (selection.active && text[i].empty()) {
            continue;
        }
        set_line(i, "\t" + text[i]);
    }
    if (selection.active && selecting_enabled) {
        select(selection.from_line, selection.from_column + shift, selection.to_line, selection.to_column + shift);
    }
    cursor_set_column(cursor.column + shift, false);
    end_complex_operation();
    update();
}

// Takes one level of indentation from each line of the range as a single undo step. Lines that
// begin with neither a tab nor a space are left alone.
void TextEdit::decrease_indent() {
    begin_complex_operation();
    int first = 0;
    int last = 0;
    int shift = 0;
    _indent_line_range(first, last, shift);
    // Saved before the loop, because set_line pulls the caret and the selection's end back as the
    // lines get shorter; working from those shortened columns would subtract the removed
    // characters twice.
    const int caret_line = cursor.line;
    const int caret_column = cursor.column;
    const bool had_selection = selection.active;
    const int from_line = selection.from_line;
    const int from_column = selection.from_column;
    const int to_line = selection.to_line;
    const int to_column = selection.to_column;

    // Each line loses its own count: one tab, or the spaces up to the previous indent stop.
    int removed_first = 0;
    int removed_last = 0;
    int removed_caret_line = 0;
    for (int i = first; i <= last && i < text.size(); i++) {
        const String &line = text[i];
        int removed = 0;
        if (line.begins_with("\t")) {
            removed = 1;
        } else if (line.begins_with(" ")) {
            // With an indent of 4, six leading spaces lose 2 and keep 4. Eight give a remainder of
            // 0, so a full 4 are taken.
            removed = leading_whitespace_count(line) % indent_size;
            if (removed == 0) {
                removed = indent_size;
            }
        }
        if (removed == 0) {
            continue;
        }
        set_line(i, line.substr(removed));
        if (i == first) {
            removed_first = removed;
        }
        if (i == last) {
            removed_last = removed;
        }
        if (i == caret_line) {
            removed_caret_line = removed;
        }
    }

    if (had_selection && selecting_enabled) {
        const int new_from_column = MAX(0, from_column - removed_first);
        // When the selection ends at column 0 of the line below the range, that line was not
        // changed and its end column must not move.
        const int new_to_column = to_line <= last ? MAX(0, to_column - removed_last) : to_column;
        select(from_line, new_from_column, to_line, new_to_column);
    }
    // MAX keeps a caret that stood inside the removed indentation at column 0: from column 1 with
    // 4 removed it goes to 0, not to -3.
    cursor_set_column(MAX(0, caret_column - removed_caret_line), false);
    end_complex_operation();
    update();
}

// Removes the character before the caret, or at column 0 joins the line to the one above. At the
// very start of the text and in a read-only editor it does nothing.
void TextEdit::backspace_at_cursor() {
    if (readonly) {
        return;
    }
    if (cursor.line == 0 && cursor.column == 0) {
        return;
    }
    const int line = cursor.line;
    const int column = cursor.column;
    int target_line = line;
    int target_column = column - 1;
    if (column == 0) {
        target_line = line - 1;
        target_column = text[target_line].length();
    }
    // The joined text ends up in the upper line, so the hidden state and breakpoint of the lower
    // line are handed to it first; the removal alone would drop them with the lower line.
    if (is_line_hidden(line)) {
        set_line_as_hidden(target_line, true);
    }
    if (is_line_set_as_breakpoint(line)) {
        // The signal is sent only if the upper line gains a mark, and before that mark is set, as
        // in the base methods. For a removal within one line both are the same line and no signal
        // is sent.
        if (!is_line_set_as_breakpoint(target_line)) {
            const ObjectID id = get_instance_id();
            (void)emit_signal("breakpoint_toggled", target_line);
            if (!is_alive(this, id)) {
                return;
            }
            // A handler may have edited the text.
            ERR_FAIL_INDEX(line, text.size());
            ERR_FAIL_INDEX(column, text[line].length() + 1);
        }
        set_line_as_breakpoint(target_line, true);
    }
    _remove_text_undoable(target_line, target_column, line, column);
    cursor_set_line(target_line, false);
    cursor_set_column(target_column);
}

void TextEdit::_text_changed_emit() {
    (void)emit_signal("text_changed");
    // Cleared after the handlers have run, so an edit made by a handler queues no further signal.
    text_changed_pending = false;
}

void TextEdit::_cursor_changed_emit() {
    (void)emit_signal("cursor_changed");
    cursor_changed_pending = false;
}

// -- Search ---------------------------------------------------------------------------------------

namespace {

// No word character right before or right after [p_pos, p_pos + p_length).
bool is_whole_word_at(const String &p_line, int p_pos, int p_length) {
    // For a match of three letters at column 3 of a six-letter word, the letter before it refuses
    // the match. The line's start and end count as word boundaries.
    if (p_pos > 0 && !is_symbol_character(p_line[p_pos - 1])) {
        return false;
    }
    const int after = p_pos + p_length;
    return after >= p_line.length() || is_symbol_character(p_line[after]);
}

} // namespace

// Looks for p_key from the given position and wraps around the text once. The result holds the
// column and the line at their two result indexes, and is empty when nothing matches or the key is
// empty.
PoolIntArray TextEdit::search(const String &p_key, uint32_t p_search_flags, int p_from_line, int p_from_column) const {
    if (p_key.empty()) {
        return PoolIntArray();
    }
    ERR_FAIL_INDEX_V(p_from_line, text.size(), PoolIntArray());
    ERR_FAIL_INDEX_V(p_from_column, text[p_from_line].length() + 1, PoolIntArray());

    const bool match_case = p_search_flags & SEARCH_MATCH_CASE;
    const bool whole_words = p_search_flags & SEARCH_WHOLE_WORDS;
    const bool backwards = p_search_flags & SEARCH_BACKWARDS;
    const int key_length = p_key.length();

    int line = p_from_line;
    for (int pass = 0; pass < text.size() + 1; pass++) {
        if (line < 0) {
            line = text.size() - 1;
        }
        if (line == text.size()) {
            line = 0;
        }
        const String &content = text[line];
        const int length = content.length();
        int limit = 0;
        int from = 0;
        if (line == p_from_line && pass == 0) {
            // limit is the column a match may not lie before, or after when searching backwards;
            // from is where the string search starts. The line is searched from its edge and
            // matches on the wrong side of limit are passed over.
            limit = p_from_column;
            from = backwards ? length : 0;
        } else if (line == p_from_line && pass == text.size()) {
            limit = backwards ? length : 0;
            from = backwards ? length : 0;
        } else {
            limit = backwards ? length - 1 : 0;
            from = backwards ? length : 0;
        }

        int found = -1;
        while (true) {
            if (!backwards) {
                found = match_case ? content.find(p_key, from) : content.findn(p_key, from);
                if (found == -1) {
                    break;
                }
                if (found < limit) {
                    // Occurrences are counted from the line's start. Looking for two equal letters
                    // in a run of four from column 1 skips the match at 0 and goes on at 2, so the
                    // one at column 1 is not returned.
                    from = found + key_length; // occurrences do not overlap
                    continue;
                }
            } else {
                found = match_case ? content.rfind(p_key, from) : content.rfindn(p_key, from);
                if (found == -1) {
                    break;
                }
                if (found > limit) {
                    from = found - key_length;
                    // The next start would lie before the line, so this line has no further match
                    // on the way back.
                    if (from < 0) {
                        found = -1;
                        break;
                    }
                    continue;
                }
            }
            if (whole_words && !is_whole_word_at(content, found, key_length)) {
                if (!backwards) {
                    // A rejected match moves the search by a single character, not by the key's
                    // length, since a whole word could begin inside the rejected one.
                    from = found + 1;
                    continue;
                }
                if (found == 0) {
                    found = -1;
                    break;
                }
                from = found - 1;
                continue;
            }
            break;
        }
        if (found != -1) {
            PoolIntArray result;
            (void)result.resize(2);
            result.set(SEARCH_RESULT_COLUMN, found);
            result.set(SEARCH_RESULT_LINE, line);
            return result;
        }
        line += backwards ? -1 : 1;
    }
    return PoolIntArray();
}

// -- Caret and selection --------------------------------------------------------------------------

void TextEdit::cursor_set_line(int p_line, bool p_follow, bool p_allow_hidden, int p_wrap_index) {
    // Following the caret moves the scroll bars, whose handlers may ask for another line; such a
    // call is ignored until this one is done.
    if (setting_cursor_line) {
        return;
    }
    setting_cursor_line = true;

    int line = CLAMP(p_line, 0, text.size() - 1);
    if (!p_allow_hidden && is_line_hidden(line)) {
        const int below = line + num_lines_from(line, 1) - 1;
        const int above = line - (num_lines_from(line, -1) - 1);
        // A shown line below is preferred to one above. If neither exists the caret stays on the
        // hidden line and a warning is printed.
        if (below < text.size() && !is_line_hidden(below)) {
            line = below;
        } else if (above >= 0 && !is_line_hidden(above)) {
            line = above;
        } else {
            WARN_PRINT("Cursor set to hidden line " + itos(line) + " and there are no nonhidden lines.");
        }
    }
    cursor.line = line;

    int column = get_char_pos_for_line(cursor.preferred_x, line, p_wrap_index);
    if (column != 0 && wrap_enabled && p_wrap_index < times_line_wraps(line)) {
        // Stay at the end of the asked row rather than at the start of the next one.
        const Vector<String> rows = get_wrap_rows_text(line);
        int row_end = 0;
        for (int i = 0; i <= p_wrap_index && i < rows.size(); i++) {
            row_end += rows[i].length();
        }
        // With rows of 10 and 8 characters and row 0 asked for, column 10 is already the first of
        // row 1, so the caret is put at column 9.
        if (column >= row_end) {
            column--;
        }
    }
    cursor.column = CLAMP(column, 0, text[line].length());
    if (p_follow) {
        const ObjectID id = get_instance_id();
        follow_caret();
        if (!is_alive(this, id)) {
            return; // a bar's handler freed the editor
        }
    }
    setting_cursor_line = false;
    _queue_cursor_changed();
}

// Limits the column to the caret's present line, so set the line first. It also renews
// preferred_x, the horizontal position that later line changes aim for.
void TextEdit::cursor_set_column(int p_column, bool p_follow) {
    cursor.column = CLAMP(p_column, 0, text[cursor.line].length());
    cursor.preferred_x = get_column_x_offset_for_line(cursor.column, cursor.line);
    if (p_follow) {
        const ObjectID id = get_instance_id();
        follow_caret();
        if (!is_alive(this, id)) {
            return; // a bar's handler freed the editor
        }
    }
    _queue_cursor_changed();
}

// Selects between two positions given in either order; positions outside the text are pulled
// inside. Anchor and mode are left as they are, and the caret does not move.
void TextEdit::select(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
    if (!selecting_enabled) {
        return;
    }
    const int last_line = text.size() - 1;
    p_from_line = CLAMP(p_from_line, 0, last_line);
    p_from_column = CLAMP(p_from_column, 0, text[p_from_line].length());
    p_to_line = CLAMP(p_to_line, 0, last_line);
    p_to_column = CLAMP(p_to_column, 0, text[p_to_line].length());

    selection.from_line = p_from_line;
    selection.from_column = p_from_column;
    selection.to_line = p_to_line;
    selection.to_column = p_to_column;
    selection.active = true;
    if (p_from_line == p_to_line) {
        if (p_from_column == p_to_column) {
            // The stored positions stay but count for nothing: readers look at active first.
            selection.active = false; // an empty selection is no selection
        } else if (p_to_column < p_from_column) {
            SWAP(selection.from_column, selection.to_column);
            selection.shift_anchor_left = false;
        } else {
            selection.shift_anchor_left = true;
        }
    } else if (p_to_line < p_from_line) {
        SWAP(selection.from_line, selection.to_line);
        SWAP(selection.from_column, selection.to_column);
        selection.shift_anchor_left = false;
    } else {
        selection.shift_anchor_left = true;
    }
    update();
}

void TextEdit::select_all() {
    if (!selecting_enabled) {
        return;
    }
    if (text.size() == 1 && text[0].empty()) {
        return;
    }
    const int last_line = text.size() - 1;
    const int last_column = text[last_line].length();
    // The anchor goes to the text's start and the mode to shift selection, so
    // finish_shift_selection can later extend or shrink the selection from there.
    selection.anchor_line = 0;
    selection.anchor_column = 0;
    selection.from_line = 0;
    selection.from_column = 0;
    selection.to_line = last_line;
    selection.to_column = last_column;
    selection.active = true;
    selection.mode = SELECT_SHIFT;
    selection.shift_anchor_left = true;
    // The caret goes to the end without scrolling, so the visible part of the text stays in place.
    cursor_set_line(last_line, false);
    cursor_set_column(last_column, false);
    update();
}

void TextEdit::deselect() {
    // Just the active flag is cleared; positions, anchor and mode keep their values.
    selection.active = false;
    update();
}

int TextEdit::get_selection_from_line() const {
    // Asking without a selection is reported as an error and gives -1, here and in the three
    // getters below; callers check for a selection first.
    ERR_FAIL_COND_V(!selection.active, -1);
    return selection.from_line;
}

int TextEdit::get_selection_from_column() const {
    ERR_FAIL_COND_V(!selection.active, -1);
    return selection.from_column;
}

int TextEdit::get_selection_to_line() const {
    ERR_FAIL_COND_V(!selection.active, -1);
    return selection.to_line;
}

int TextEdit::get_selection_to_column() const {
    ERR_FAIL_COND_V(!selection.active, -1);
    return selection.to_column;
}

String TextEdit::get_selection_text() const {
    if (!selection.active) {
        return String();
    }
    return _base_get_text(selection.from_line, selection.from_column, selection.to_line, selection.to_column);
}

// Widens from the caret in both directions up to the nearest symbol characters.
String TextEdit::get_word_under_cursor() const {
    const String &line = text[CLAMP(cursor.line, 0, text.size() - 1)];
    const int column = CLAMP(cursor.column, 0, line.length());
    int begin = column;
    while (begin > 0 && !is_symbol_character(line[begin - 1])) {
        begin--;
    }
    int end = column;
    while (end < line.length() && !is_symbol_character(line[end])) {
        end++;
    }
    // The caret must be inside the word, not at its edge: in a three-letter word columns 1 and 2
    // give the word, columns 0 and 3 an empty string.
    if (begin == column || end == column) {
        return String();
    }
    return line.substr(begin, end - begin);
}

void TextEdit::_pointer_line_column(int &r_line, int &r_column) const {
    const Vector2 mouse = get_local_mouse_position();
    point_to_line_column(Point2i(truncate_to<int>(mouse.x), truncate_to<int>(mouse.y)), r_line, r_column);
}

void TextEdit::_restart_click_selection_timer() {
    if (click_selection_timer && click_selection_timer->is_inside_tree()) {
        click_selection_timer->start();
    }
}

// Selects from the anchor to the pointer, so the anchor must be set beforehand. The timer repeats
// the call while the button is held, which lets the selection follow as the view scrolls under a
// still pointer.
void TextEdit::start_drag_selection() {
    selection.drag_attempt = false;
    dragging_selection = true;
    int line = 0;
    int column = 0;
    _pointer_line_column(line, column);
    if (selecting_enabled) {
        select(selection.anchor_line, selection.anchor_column, line, column);
    }
    cursor_set_line(line, false);
    cursor_set_column(column);
    update();
    _restart_click_selection_timer();
}

// The first call, with no selection active, takes the word under the pointer and remembers its
// ends. Later calls widen the selection by whole words and keep that first word inside it.
void TextEdit::extend_selection_by_word() {
    selection.drag_attempt = false;
    dragging_selection = true;
    int line = 0;
    int column = 0;
    _pointer_line_column(line, column);
    const String &content = text[line];
    const int length = content.length();

    int position = CLAMP(column, 0, length);
    if (!selection.active) {
        // A pointer past the line's end or on a blank steps back to the nearest character, so that
        // the first call selects the word before it.
        while (position > 0 && (position == length || content[position] <= 32)) {
            position--;
        }
    }
    // The run consists of characters of one kind, letters or symbols, and blanks end it. In a line
    // of three letters, a space and two operator signs, pointing at either sign selects columns 4
    // to 6.
    const bool symbol = position < length && is_symbol_character(content[position]);
    const auto same_class = [&](int p_index) {
        return content[p_index] > 32 && is_symbol_character(content[p_index]) == symbol;
    };
    int begin = position;
    while (begin > 0 && same_class(begin - 1)) {
        begin--;
    }
    int end = position;
    while (end + 1 < length && same_class(end + 1)) {
        end++;
    }
    // end was the last character of the run; from here on it is the column after it, as select
    // expects.
    if (end < length) {
        end++;
    }

    if (!selection.active) {
        if (selecting_enabled) {
            select(line, begin, line, end);
        }
        selection.anchor_column = begin;
        selection.word_begin = begin;
        selection.word_origin = begin;
        selection.word_end = end;
        cursor_set_line(selection.to_line, false);
        cursor_set_column(selection.to_column);
    } else if ((line == selection.anchor_line && column <= selection.word_origin) || line < selection.anchor_line) {
        // The pointer is before the first word, so the selection hangs on that word's end: with
        // the first word at 4 to 7 and the pointer on a word at 0 to 3, it becomes 0 to 7.
        selection.anchor_column = selection.word_end;
        if (selecting_enabled) {
            select(line, begin, selection.anchor_line, selection.word_end);
        }
        cursor_set_line(selection.from_line, false);
        cursor_set_column(selection.from_column);
    } else {
        // The pointer is on or behind the first word, so the anchor returns to its beginning: with
        // a word at 8 to 11 under the pointer, the selection becomes 4 to 11.
        selection.anchor_column = selection.word_begin;
        if (selecting_enabled) {
            select(selection.anchor_line, selection.word_begin, line, end);
        }
        cursor_set_line(selection.to_line, false);
        cursor_set_column(selection.to_column);
    }

    if (OS::get_singleton()->has_feature("primary_clipboard")) {
        OS::get_singleton()->set_clipboard_primary(get_selection_text());
    }
    update();
    _restart_click_selection_timer();
}

// Selects whole lines between the anchor line and the pointer's line, in either direction.
void TextEdit::extend_selection_by_line() {
    selection.drag_attempt = false;
    dragging_selection = true;
    int line = 0;
    int column = 0;
    _pointer_line_column(line, column);

    int end_column = 0;
    if (line < selection.anchor_line) {
        cursor_set_line(line - 1, false);
        selection.anchor_column = text[selection.anchor_line].length();
        end_column = 0;
    } else {
        cursor_set_line(line + 1, false);
        selection.anchor_column = 0;
        end_column = text[line].length();
    }
    cursor_set_column(0);
    if (selecting_enabled) {
        select(selection.anchor_line, selection.anchor_column, line, end_column);
    }
    if (OS::get_singleton()->has_feature("primary_clipboard")) {
        OS::get_singleton()->set_clipboard_primary(get_selection_text());
    }
    update();
    _restart_click_selection_timer();
}

// Called by the timer while a mouse selection goes on. It repeats the step that fits the mode, and
// stops the timer once the left button is up or the mode is gone. Shift selection does not follow
// the pointer, so it falls to the default.
void TextEdit::_click_selection_held() {
    const bool left_held =
        Input::get_singleton() && (Input::get_singleton()->get_mouse_button_mask() & BUTTON_MASK_LEFT);
    if (!left_held || selection.mode == SELECT_NONE) {
        if (click_selection_timer) {
            click_selection_timer->stop();
        }
        return;
    }
    switch (selection.mode) {
    case SELECT_POINTER:
        start_drag_selection();
        break;
    case SELECT_WORD:
        extend_selection_by_word();
        break;
    case SELECT_LINE:
        extend_selection_by_line();
        break;
    default:
        break;
    }
}

void TextEdit::scroll_up_one_line() {
    scroll_animating = false;
    minimap_fast_scroll = false;
    // Kept as asked for, because the bar may limit it; the test below works with this value.
    const double value = bars.v()->get_value() - 1;
    const ObjectID id = get_instance_id();
    bars.v()->set_value(value);
    if (!is_alive(this, id)) {
        return; // a "value_changed" handler freed the editor
    }
    // Close to the end of the range the scroll handler is also called directly: with a maximum of
    // 100 and a page of 20 this applies from 79 on.
    if (value >= truncate_to<int>(bars.v()->get_max() - bars.v()->get_page()) - 1) {
        _scroll_moved(value);
        if (!is_alive(this, id)) {
            return;
        }
    }
    if (selection.active) {
        return;
    }
    const int last_line = last_fully_visible_line();
    const int last_wrap = last_fully_visible_wrap_index();
    // A caret left below the view is pulled up to the last fully visible row. With a selection the
    // caret stays, as the early return above ensures.
    if (cursor.line > last_line || (cursor.line == last_line && caret_wrap_index() > last_wrap)) {
        cursor_set_line(last_line, false, false, last_wrap);
    }
}

// Fits the selection to the caret's new place after a move with shift held; the anchor is the
// fixed end. Selections of another mode are left alone.
void TextEdit::finish_shift_selection() {
    if (!selection.active || selection.mode != SELECT_SHIFT) {
        return;
    }
    if (selecting_enabled) {
        select(selection.anchor_line, selection.anchor_column, cursor.line, cursor.column);
    }
    update();
}

// -- Syntax colouring -----------------------------------------------------------------------------

void TextEdit::add_keyword_color(const String &p_keyword, const Color &p_color) {
    keyword_colors[p_keyword] = p_color;
    // The longest keyword bounds the lookup in get_line_color_map: longer words are not looked up
    // at all.
    keyword_max_length = MAX(keyword_max_length, p_keyword.length());
    // Keywords do not influence which region is open, so region_state_cache can stay.
    line_color_cache.clear();
    update();
}

bool TextEdit::has_keyword_color(const String &p_keyword) const {
    return keyword_colors.has(p_keyword);
}

Color TextEdit::get_keyword_color(const String &p_keyword) const {
    const HashMap<String, Color> &keywords = keyword_colors;
    ERR_FAIL_COND_V(!keywords.has(p_keyword), Color());
    return keyword_colors[p_keyword];
}

void TextEdit::add_color_region(const String &p_begin_key, const String &p_end_key, const Color &p_color,
                                bool p_line_only) {
    ColorRegion region;
    region.color = p_color;
    region.begin_symbol = p_begin_key;
    region.end_symbol = p_end_key;
    // A region without an end symbol could not be closed, so it ends with its line, as a line
    // comment does.
    region.line_only = p_line_only || p_end_key.empty();
    region.symmetric = p_begin_key == p_end_key;
    (void)color_regions.push_back(region);
    // The open region of each line depends on the list as much as the colour maps do.
    line_color_cache.clear();
    region_state_cache.clear();
    // The region symbols are stored with the widths, so the widths have to go for the lines to be
    // scanned with the new list. Hits hold indexes into color_regions, so the list is appended to
    // or cleared as a whole.
    text.reset_line_widths();
    update();
}

void TextEdit::clear_colors() {
    keyword_colors.clear();
    keyword_max_length = 0;
    color_regions.clear();
    region_state_cache.clear();
    line_color_cache.clear();
    text.reset_line_widths();
    update();
}

void TextEdit::set_syntax_coloring(bool p_enabled) {
    syntax_coloring = p_enabled;
    update();
}

TextEdit::ColorRegion TextEdit::region_at(int p_index) const {
    // A default region stands in for an index out of range, such as -1 for no open region.
    if (p_index < 0 || p_index >= color_regions.size()) {
        return ColorRegion();
    }
    return color_regions[p_index];
}

// Returns the index of the region that an earlier line left open at the start of p_line, or -1.
int TextEdit::region_open_at_line_start(int p_line) const {
    if (p_line <= 0) {
        return -1;
    }
    ERR_FAIL_INDEX_V(p_line, text.size(), -1);
    const Map<int, int>::Element *cached = region_state_cache.find_closest(p_line);
    if (cached && cached->key() == p_line) {
        return cached->get();
    }
    int line = 0;
    int state = -1;
    if (cached) {
        line = cached->key();
        state = cached->get();
    }
    for (; line < p_line; line++) {
        const Map<int, RegionHit> &hits = text.get_color_region_info(line);
        for (const Map<int, RegionHit>::Element *e = hits.front(); e; e = e->next()) {
            const RegionHit &hit = e->get();
            // With no region open just a begin symbol counts. With one open, symbols of other
            // regions are ignored, so a quote inside a block comment opens nothing.
            if (state == -1) {
                if (!hit.is_end) {
                    state = hit.region;
                }
                continue;
            }
            if (state != hit.region) {
                continue;
            }
            const ColorRegion region = region_at(state);
            // A symmetric region is closed by a begin hit, since both of its ends are recorded as
            // begins. A region limited to its line is not closed by a symbol but by the line's end
            // below.
            if (!region.line_only && (hit.is_end || region.symmetric)) {
                state = -1;
            }
        }
        if (state >= 0 && region_at(state).line_only) {
            state = -1;
        }
        region_state_cache[line + 1] = state;
    }
    return state;
}

namespace {

bool is_digit_character(CharType p_char) {
    return p_char >= '0' && p_char <= '9';
}

bool is_hex_letter(CharType p_char) {
    return (p_char >= 'a' && p_char <= 'f') || (p_char >= 'A' && p_char <= 'F');
}

bool is_word_letter(CharType p_char) {
    return (p_char >= 'a' && p_char <= 'z') || (p_char >= 'A' && p_char <= 'Z') || p_char == '_';
}

} // namespace

// Returns the colours of a line as a map that has an entry only where the colour changes, so a
// reader carries the last one forward. One pass over the characters carries flags for region,
// keyword, word and number. The cached map is returned by reference and goes away with the next
// invalidation.
const TextEdit::ColorMap &TextEdit::get_line_color_map(int p_line) const {
    static const ColorMap empty;
    ERR_FAIL_INDEX_V(p_line, text.size(), empty);
    Map<int, ColorMap>::Element *cached = line_color_cache.find(p_line);
    if (cached) {
        return cached->get();
    }

    ColorMap colors;
    const String &content = text[p_line];
    const CharType *chars = content.ptr();
    const int length = content.length();
    const Map<int, RegionHit> &hits = text.get_color_region_info(p_line);

    int region = region_open_at_line_start(p_line);
    int closing = 0; // characters of a closing symbol still to colour as the region
    bool in_keyword = false;
    bool in_word = false;
    bool in_function_name = false;
    bool in_member_variable = false;
    bool hex = false;
    bool prev_is_text = false;
    bool prev_is_number = false;
    Color keyword_color = Color(0, 0, 0, 1);
    Color color = Color(0, 0, 0, 1);
    Color last_color = Color(0, 0, 0, 1);

    // Per run of non-symbol characters: where it ends, and whether a "(" follows it. A run of n
    // characters is probed once, not once per character.
    int run_end = -1;
    bool run_followed_by_paren = false;
    int back_position = 0; // where the member test's backward step stops for this column

    for (int j = 0; j < length; j++) {
        const CharType c = chars[j];
        const bool raw_symbol = is_symbol_character(c);
        // For a symbol this is its own column; for a word it is the column just before the word,
        // and it stays there for the whole word. The member test looks for a dot at this place.
        if (raw_symbol) {
            back_position = j;
        } else if (j == 0) {
            back_position = 0;
        } else if (is_symbol_character(chars[j - 1])) {
            back_position = j - 1;
        }

        if (closing > 0) {
            // The closing symbol still belongs to the region. For a two-character symbol at column
            // 8 the counter is 2: column 9 brings it to 1 and keeps the region colour, column 10
            // brings it to 0 and is coloured afresh.
            closing--;
            if (closing == 0) {
                region = -1;
            } else {
                if (color != last_color) {
                    colors[j].color = color;
                    last_color = color;
                }
                continue;
            }
        }

        color = cache.font_color;
        bool is_text = !raw_symbol;
        bool is_symbol = raw_symbol;
        bool is_number = is_digit_character(c);

        // After a 0x prefix the letters a to f go on counting as digits, until the first other
        // character ends it.
        if (hex && (is_hex_letter(c) || is_digit_character(c))) {
            is_number = true;
        } else {
            hex = false;
        }

        // These characters continue a number when they follow one outside a word, so 1.5e3 and
        // 0xFF are coloured as a whole. An x makes the number hexadecimal only right after a 0.
        if ((c == '.' || c == 'x' || c == '_' || c == 'f' || c == 'e') && !in_word && prev_is_number && !is_number) {
            is_number = true;
            is_symbol = false;
            is_text = false;
            if (c == 'x' && j > 0 && chars[j - 1] == '0') {
                hex = true;
            }
        }

        if (!in_word && is_word_letter(c) && !is_number) {
            in_word = true;
        }
        // Digits inside a word belong to it: in x1 the 1 gets the word's colour, not the number
        // colour.
        if ((in_keyword || in_word) && !hex) {
            is_number = false;
        }
        // A dot does not end the word state; other symbols do.
        if (is_symbol && c != '.' && in_word) {
            in_word = false;
        }

        if (is_symbol) {
            // Follows the same rules as region_open_at_line_start, which must agree with it for
            // the next line to start in the right state. Closing is put off through the counter
            // above, so that the closing symbol keeps the region's colour.
            const Map<int, RegionHit>::Element *hit_element = hits.find(j);
            if (hit_element) {
                const RegionHit &hit = hit_element->get();
                if (region == -1) {
                    if (!hit.is_end) {
                        region = hit.region;
                    }
                } else if (region == hit.region) {
                    const ColorRegion open_region = region_at(region);
                    if (!open_region.line_only && (hit.is_end || open_region.symmetric)) {
                        closing =
                            open_region.symmetric ? open_region.begin_symbol.length() : open_region.end_symbol.length();
                    }
                }
            }
        }

        if (!is_text) {
            in_keyword = false;
        }

        if (!raw_symbol && j >= run_end) {
            run_end = j;
            while (run_end < length && !is_symbol_character(chars[run_end])) {
                run_end++;
            }
            int k = run_end;
            while (k < length && (chars[k] == '\t' || chars[k] == ' ')) {
                k++;
            }
            run_followed_by_paren = k < length && chars[k] == '(';
        }

        // Tested only at the first character of a run and for the whole run, so a keyword does not
        // match the beginning of a longer word. Inside a region keywords are not looked for.
        if (region == -1 && !in_keyword && is_text && !prev_is_text && !keyword_colors.empty()) {
            const int word_length = run_end - j;
            if (word_length <= keyword_max_length) {
                const Color *found = keyword_colors.getptr(content.substr(j, word_length));
                if (found) {
                    in_keyword = true;
                    keyword_color = *found;
                }
            }
        }

        if (!in_function_name && in_word && !in_keyword) {
            bool paren = false;
            if (raw_symbol) {
                int k = j;
                while (k < length && (chars[k] == '\t' || chars[k] == ' ')) {
                    k++;
                }
                paren = k < length && chars[k] == '(';
            } else {
                // A word counts as a function name when an opening parenthesis follows it, with or
                // without blanks between.
                paren = run_followed_by_paren;
            }
            if (paren) {
                in_function_name = true;
            }
        }

        // Tested after the function name, so a called member gets the function colour and a plain
        // one the member colour.
        if (!in_function_name && !in_member_variable && !in_keyword && !is_number && in_word) {
            if (chars[back_position] == '.') {
                in_member_variable = true;
            }
        }

        if (is_symbol) {
            in_function_name = false;
            in_member_variable = false;
        }

        // The order is the precedence: an open region covers everything, then come keyword,
        // member, function, symbol and number. What is left keeps the font colour set above.
        if (region >= 0) {
            color = region_at(region).color;
        } else if (in_keyword) {
            color = keyword_color;
        } else if (in_member_variable) {
            color = cache.member_variable_color;
        } else if (in_function_name) {
            color = cache.function_color;
        } else if (is_symbol) {
            color = cache.symbol_color;
        } else if (is_number) {
            color = cache.number_color;
        }

        prev_is_text = is_text;
        prev_is_number = is_number;

        if (color != last_color) {
            colors[j].color = color;
            last_color = color;
        }
    }

    // Stored by line number, which is why edits that move lines must call _invalidate_from_line.
    return line_color_cache.insert(p_line, colors)->get();
}

// -- Settings -------------------------------------------------------------------------------------

void TextEdit::set_highlight_current_line(bool p_enabled) {
    highlight_current_line = p_enabled;
    update();
}

void TextEdit::set_show_line_numbers(bool p_enabled) {
    line_numbers = p_enabled;
    update();
}

void TextEdit::set_draw_tabs(bool p_enabled) {
    draw_tabs = p_enabled;
    update();
}

void TextEdit::set_bookmark_gutter_enabled(bool p_enabled) {
    draw_bookmark_gutter = p_enabled;
    update();
}

void TextEdit::set_breakpoint_gutter_enabled(bool p_enabled) {
    draw_breakpoint_gutter = p_enabled;
    update();
}

void TextEdit::set_draw_fold_gutter(bool p_enabled) {
    draw_fold_gutter = p_enabled;
    update();
}

void TextEdit::set_highlight_all_occurrences(bool p_enabled) {
    highlight_all_occurrences = p_enabled;
    update();
}

void TextEdit::draw_minimap(bool p_enabled) {
    minimap_draw = p_enabled;
    update();
}

void TextEdit::set_minimap_width(int p_width) {
    minimap_width = p_width;
    update();
}

void TextEdit::cursor_set_block_mode(bool p_enabled) {
    block_caret = p_enabled;
    update();
}

void TextEdit::set_smooth_scroll_enable(bool p_enabled) {
    smooth_scroll_enabled = p_enabled;
    // The horizontal bar is not affected; only vertical scrolling is smoothed.
    bars.v()->enable_smooth_scroll(p_enabled);
}

void TextEdit::set_deselect_on_focus_loss_enabled(bool p_enabled) {
    deselect_on_focus_loss_enabled = p_enabled;
    // Takes effect at once: an editor without focus would otherwise keep its selection until it
    // gained and lost the focus again.
    if (p_enabled && selection.active && !has_focus()) {
        selection.active = false;
        update();
    }
}

int TextEdit::get_line_height() const {
    const float font_height = cache.font.is_valid() ? cache.font->get_height() : 0.0f;
    // Spacing and font height are added before the cut to whole pixels: a height of 15.5 and a
    // spacing of 4 give 19.
    return truncate_to<int>(cache.line_spacing + font_height);
}

// The sum of the three strip widths as last cached: line numbers, markers and folds.
int TextEdit::get_total_gutter_width() const {
    return cache.number_strip_width + cache.marker_strip_width + cache.fold_strip_width;
}

// -- Construction and theme cache -----------------------------------------------------------------

namespace {

// A project setting as the constructor reads it; an editor made without project settings takes the
// default.
Variant read_setting(const char *p_name, const Variant &p_default) {
    if (!ProjectSettings::get_singleton()) {
        return p_default;
    }
    return GLOBAL_DEF(p_name, p_default);
}

} // namespace

void TextEdit::_define_project_settings() {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (!settings) {
        return; // registered before any project: the constructor defines them at first use
    }
    (void)GLOBAL_DEF("gui/timers/text_edit_idle_detect_sec", 3);
    settings->set_custom_property_info("gui/timers/text_edit_idle_detect_sec",
                                       PropertyInfo(Variant::REAL, "gui/timers/text_edit_idle_detect_sec",
                                                    PROPERTY_HINT_RANGE, "0,10,0.01,or_greater"));
    (void)GLOBAL_DEF("gui/common/text_edit_undo_stack_max_size", 1024);
    settings->set_custom_property_info("gui/common/text_edit_undo_stack_max_size",
                                       PropertyInfo(Variant::INT, "gui/common/text_edit_undo_stack_max_size",
                                                    PROPERTY_HINT_RANGE, "0,10000,1,or_greater"));
}

// Copies the theme's items into the cache, which the colouring and line height methods read
// without further lookups.
void TextEdit::_update_caches() {
    // Shared references are replaced only when the looked-up one differs.
    auto take = [](auto &r_field, const auto &p_value) {
        if (r_field != p_value) {
            r_field = p_value;
        }
    };
    take(cache.style_normal, get_stylebox("normal"));
    take(cache.style_focus, get_stylebox("focus"));
    take(cache.style_readonly, get_stylebox("read_only"));
    cache.completion_selected_color = get_color("completion_selected_color");
    cache.completion_existing_color = get_color("completion_existing_color");
    cache.completion_font_color = get_color("completion_font_color");
    take(cache.font, get_font("font"));
    cache.caret_color = get_color("caret_color");
    cache.caret_background_color = get_color("caret_background_color");
    cache.line_number_color = get_color("line_number_color");
    cache.safe_line_number_color = get_color("safe_line_number_color");
    cache.font_color = get_color("font_color");
    cache.font_color_selected = get_color("font_color_selected");
    cache.font_color_readonly = get_color("font_color_readonly");
    cache.function_color = get_color("function_color");
    cache.member_variable_color = get_color("member_variable_color");
    cache.number_color = get_color("number_color");
    cache.selection_color = get_color("selection_color");
    cache.mark_color = get_color("mark_color");
    cache.current_line_color = get_color("current_line_color");
    cache.bookmark_color = get_color("bookmark_color");
    cache.breakpoint_color = get_color("breakpoint_color");
    cache.code_folding_color = get_color("code_folding_color");
    cache.brace_mismatch_color = get_color("brace_mismatch_color");
    cache.word_highlighted_color = get_color("word_highlighted_color");
    cache.search_result_color = get_color("search_result_color");
    cache.search_result_border_color = get_color("search_result_border_color");
    cache.symbol_color = get_color("symbol_color");
    cache.background_color = get_color("background_color");
    cache.line_spacing = get_constant("line_spacing");
    const float font_height = cache.font.is_valid() ? cache.font->get_height() : 0.0f;
    // Uses the spacing read just above, so it has to come after both the font and the spacing.
    cache.row_height = truncate_to<int>(font_height + float(cache.line_spacing));
    take(cache.tab_icon, get_icon("tab"));
    take(cache.space_icon, get_icon("space"));
    take(cache.folded_icon, get_icon("folded"));
    take(cache.can_fold_icon, get_icon("fold"));
    take(cache.folded_eol_icon, get_icon("GuiEllipsis", "EditorIcons"));
    // The store measures lines with its own font reference, so it must be handed the theme's font
    // for widths to fit what the cache describes.
    if (text.get_font() != cache.font) {
        text.set_font(cache.font);
    }
}

TextEdit::TextEdit() {
    text.set_indent_size(4);
    // The store keeps a pointer to the editor's list and not a copy, so additions are visible to
    // it at once; it only has to be told to scan its lines again.
    text.set_color_regions(&color_regions);

    // clear_text gives the store its first empty line, which the methods here count on. The flag
    // holds back the change signal while it runs.
    text_being_set = true;
    clear_text();
    text_being_set = false;

    set_focus_mode(FOCUS_ALL);
    _update_caches();
    // Until the editor enters a tree the row height and spacing stay at one pixel.
    cache.row_height = 1;
    cache.line_spacing = 1;
    cache.number_strip_width = 1;
    cache.marker_strip_width = 0;
    cache.fold_strip_width = 0;
    breakpoint_gutter_width = 0;
    fold_gutter_width = 0;
    set_default_cursor_shape(CURSOR_IBEAM);

    // Both bars report to one handler for value changes, and the links are set up before the bars
    // are created.
    bars.link(OwnedScrollBars::BOTH, "value_changed", "_scroll_moved");
    bars.link(OwnedScrollBars::VERTICAL, "scrolling", "_v_scroll_input");
    bars.create();

    caret_blink_timer = memnew(Timer);
    add_child(caret_blink_timer.get());
    caret_blink_timer->set_wait_time(0.65f);
    (void)caret_blink_timer->connect("timeout", this, "_toggle_draw_caret");
    caret_blink_enabled = false;
    draw_caret = true;

    // Runs once per start. With the default setting an undo step is closed three seconds after the
    // last edit.
    idle_detect_timer = memnew(Timer);
    add_child(idle_detect_timer.get());
    idle_detect_timer->set_one_shot(true);
    // A setting of 0 or less is refused by the timer, which keeps its own default.
    idle_detect_timer->set_wait_time(float(read_setting("gui/timers/text_edit_idle_detect_sec", 3)));
    (void)idle_detect_timer->connect("timeout", this, "_push_current_op");

    // Ticks every 0.05 seconds while a mouse selection is under way, until _click_selection_held
    // stops it.
    click_selection_timer = memnew(Timer);
    add_child(click_selection_timer.get());
    click_selection_timer->set_wait_time(0.05f);
    (void)click_selection_timer->connect("timeout", this, "_click_selection_held");

    current_op.type = TextOperation::TYPE_NONE;
    undo_stack_max_size = int(read_setting("gui/common/text_edit_undo_stack_max_size", 1024));

    menu = memnew(PopupMenu);
    add_child(menu.get());
    readonly = true;
    set_readonly(false);
    (void)menu->connect("id_pressed", this, "menu_option");

    first_draw_pending = true;
}

TextEdit::~TextEdit() = default;
