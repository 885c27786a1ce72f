// TextEdit's view: how lines are cut into rows and mapped to pixels, folding and line markers,
// the caret blink, the notifications and the drawing, the scroll bars and the minimap.
//
// Sections:
//   Rows          cutting lines into rows, the wrap cache, column and pixel conversions
//   Counting      rows of the text, scroll positions, the visible area
//   Scrolling     scroll values, following the caret, wheel steps, one-line scrolling
//   Pointer       text positions under a point, the word under a point, cursor shapes, drops
//   Folding       markers, hidden lines and folds
//   Caret blink
//   Scroll bars   layout and ranges of the two bars, the smooth-scroll step
//   Notifications
//   Drawing       the frame, gutters, rows of text, the caret
//   Minimap
#include "scene/gui/text_edit.h"

#include <cmath>

#include "core/math/truncate.h"
#include "core/object/message_queue.h"
#include "core/os/input.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/string/word_bounds.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/timer.h"
#include "scene/main/viewport.h"
#include "servers/visual_server.h"

// -- Rows -----------------------------------------------------------------------------------------

int TextEdit::_tab_width() const {
    // Zero stands for "no tab stops" here: _char_advance() and the row painter test the width for
    // being above zero before they take a remainder by it, so a missing font never leads to a
    // division by zero.
    if (cache.font.is_null()) {
        return 0;
    }
    // The product is truncated, not the single space: a space 4.6 pixels wide and an indent of 4
    // give 18.4, so 18, where truncating first would give 16.
    return truncate_to<int>(cache.font->get_char_size(' ').width * indent_size);
}

// The one rule for how far a character moves the pen. p_px is the pen's distance from the start of
// its row and matters only for tabs; p_next lets the font size the pair. Cutting rows, finding
// columns and drawing must agree to the pixel, so a change here has to be repeated in
// _draw_row_characters(), which works out the same advance itself.
int TextEdit::_char_advance(CharType p_char, CharType p_next, int p_px) const {
    if (cache.font.is_null()) {
        return 0;
    }
    // A tab runs to the next stop. With stops every 32 pixels and the pen at 40 it takes 32 - 8 =
    // 24; with the pen exactly on a stop it takes a full 32.
    if (p_char == '\t') {
        const int tab = _tab_width();
        // A font whose space is under a pixel wide has no tab stops: the tab takes no room.
        return tab > 0 ? tab - p_px % tab : 0;
    }
    return truncate_to<int>(cache.font->get_char_size(p_char, p_next).width);
}

// Rows after the first are drawn shifted to the line's own indentation. This gives that shift in
// pixels, and whoever places or measures such a row adds or subtracts it; the first row has none.
int TextEdit::_wrap_indent_offset(int p_line) const {
    if (cache.font.is_null()) {
        return 0;
    }
    const int offset = truncate_to<int>(get_indent_level(p_line) * cache.font->get_char_size(' ').width);
    // An indent as wide as the wrap width would leave no room for text, so such a line gets none:
    // level 40 with 8-pixel spaces is 320, which becomes 0 when rows are 300 wide.
    return offset >= wrap_width ? 0 : offset;
}

// The first column of each row the line is cut into; rows are contiguous, so row r runs from
// starts[r] to starts[r + 1] (or the line's end). Stores the row count into the wrap cache.
Vector<int> TextEdit::_wrap_row_starts(int p_line) const {
    // The list starts with column 0 whatever the line holds, so it is never empty and its size
    // less one is the number of extra rows. Callers check p_line; here it is used as it comes.
    Vector<int> starts;
    (void)starts.push_back(0);
    const String &s = text[p_line];
    const int length = s.length();
    const int indent = _wrap_indent_offset(p_line);
    int word_start = 0; // the pending word is s[word_start, i)
    int px = 0;         // width of the row so far
    int wpx = 0;        // width of the pending word
    for (int i = 0; i < length; i++) {
        const CharType c = s[i];
        const CharType n = i + 1 < length ? s[i + 1] : 0;
        // Tab stops count from the row's own start, without the continuation indent. The pixel and
        // column conversions and the drawing measure from the same origin.
        const int w = _char_advance(c, n, px + wpx);
        const int off = starts.size() > 1 ? indent : 0;
        // Example with rows of 100 and characters of 10, no indent: ten letters fill wpx to 100,
        // and the eleventh would make 110, so a row starts at column 10 with that letter as its
        // pending word. Each pass moves on by one character even if the character alone is wider
        // than the row, so the loop ends for a wrap width of zero or less too.
        if (off + wpx + w > wrap_width) {
            // The pending word and c no longer fit a row on their own: the row ends before c.
            (void)starts.push_back(i);
            word_start = i;
            px = 0;
            wpx = w;
            continue;
        }
        wpx += w;
        // A space closes the word and stays on the word's row. If it is the space that overflows,
        // word_start is already i + 1, so the next row begins after it.
        if (c == ' ') {
            word_start = i + 1;
            px += wpx;
            wpx = 0;
        }
        // With rows of 100 and characters of 10, "hello world" reaches px 60 after the space; the
        // "d" brings wpx to 50 and the sum to 110, so a row starts at column 6. Only px is
        // cleared: wpx stays, because the word is now the beginning of the new row.
        if (off + px + wpx > wrap_width) {
            // The pending word moves on to the next row.
            (void)starts.push_back(word_start);
            px = 0;
        }
    }
    // The wrap count is a cache of this cut: filling it changes nothing a caller can see.
    const_cast<LineStore &>(text).set_line_wrap_amount(p_line, starts.size() - 1);
    return starts;
}

// Rows store only their starts, so a row ends where the next one begins, and the last row ends at
// the line's length.
static int _row_end(const Vector<int> &p_starts, int p_row, int p_length) {
    return p_row + 1 < p_starts.size() ? p_starts[p_row + 1] : p_length;
}

// The rows joined together give back the line exactly, trailing spaces included. The drawing
// depends on this: it adds up row lengths to get from a column in the row to a column in the line.
Vector<String> TextEdit::get_wrap_rows_text(int p_line) const {
    ERR_FAIL_INDEX_V(p_line, text.size(), Vector<String>());
    Vector<String> rows;
    // A line that does not wrap is one row, even when it is empty, so a valid line gives at least
    // one entry.
    if (!line_wraps(p_line)) {
        (void)rows.push_back(text[p_line]);
        return rows;
    }
    const String &s = text[p_line];
    const Vector<int> starts = _wrap_row_starts(p_line);
    for (int r = 0; r < starts.size(); r++) {
        (void)rows.push_back(s.substr(starts[r], _row_end(starts, r, s.length()) - starts[r]));
    }
    return rows;
}

PoolStringArray TextEdit::get_line_wrapped_text(int p_line) const {
    PoolStringArray out;
    const Vector<String> rows = get_wrap_rows_text(p_line);
    for (int i = 0; i < rows.size(); i++) {
        (void)out.push_back(rows[i]);
    }
    return out;
}

bool TextEdit::is_line_wrapped(int p_line) const {
    return line_wraps(p_line);
}

int TextEdit::get_line_wrap_count(int p_line) const {
    return times_line_wraps(p_line);
}

// Decided from the width of the whole line, without cutting it. The other row methods ask this
// first and treat a line that does not wrap as a single row.
bool TextEdit::line_wraps(int line) const {
    ERR_FAIL_INDEX_V(line, text.size(), false);
    if (!wrap_enabled) {
        return false;
    }
    // A line exactly as wide as the wrap width still fits; one pixel more makes it wrap.
    return text.get_line_width(line) > wrap_width;
}

// Counts the rows beyond the first, so a visible line takes 1 + times_line_wraps() rows on screen.
// The callers that sum rows add that 1 themselves.
int TextEdit::times_line_wraps(int line) const {
    ERR_FAIL_INDEX_V(line, text.size(), 0);
    if (!line_wraps(line)) {
        return 0;
    }
    // -1 marks a line not counted yet. The cut below then stores the count, so the next call takes
    // it from the cache until the counts are reset.
    const int amount = text.get_line_wrap_amount(line);
    if (amount != -1) {
        return amount;
    }
    return _wrap_row_starts(line).size() - 1;
}

int TextEdit::get_line_wrap_index_at_col(int p_line, int p_column) const {
    ERR_FAIL_INDEX_V(p_line, text.size(), 0);
    if (!line_wraps(p_line)) {
        return 0;
    }
    const Vector<int> starts = _wrap_row_starts(p_line);
    const int length = text[p_line].length();
    for (int r = 0; r < starts.size(); r++) {
        // A column on a boundary belongs to the row that starts there. For rows starting at 0 and
        // 6 in a line of 11, column 5 is in row 0 and column 6 in row 1. Column 11, the end of the
        // line, lies before no row's end and falls through to the last row below.
        if (_row_end(starts, r, length) > p_column) {
            return r;
        }
    }
    return starts.size() - 1;
}

// Finds the column boundary nearest to a pixel in the row p_string[p_from, p_to). The pixel is
// measured from the row's start and the result counts from p_from. Left of the row gives 0, right
// of it the row's length.
int TextEdit::_column_at_pixel(int p_px, const String &p_string, int p_from, int p_to) const {
    int x = 0;
    int c = p_from;
    for (; c < p_to; c++) {
        const int w = _char_advance(p_string[c], c + 1 < p_to ? p_string[c + 1] : 0, x);
        // Each character is split at its middle: with a width of 10, pixel 4 is before the first
        // character and pixel 5 already after it.
        if (p_px < x + w / 2) {
            break;
        }
        x += w;
    }
    return c - p_from;
}

// The reverse of _column_at_pixel(): the summed advances of the characters before a column, from
// the start of the row. p_column counts from p_from.
int TextEdit::_pixel_at_column(int p_column, const String &p_string, int p_from, int p_to) const {
    // A column before the row counts as its start and one past it as its end, so the loop stays
    // inside [p_from, p_to).
    const int end = MIN(p_from + MAX(p_column, 0), p_to);
    int x = 0;
    for (int c = p_from; c < end; c++) {
        x += _char_advance(p_string[c], c + 1 < p_to ? p_string[c + 1] : 0, x);
    }
    return x;
}

int TextEdit::column_at_pixel(int p_px, const String &p_row) const {
    return _column_at_pixel(p_px, p_row, 0, p_row.length());
}

int TextEdit::pixel_at_column(int p_column, const String &p_row) const {
    return _pixel_at_column(p_column, p_row, 0, p_row.length());
}

// p_px is measured from the left edge of the unscrolled text, the continuation indent included.
// The result is a column of the line, not of the row.
int TextEdit::get_char_pos_for_line(int p_px, int p_line, int p_wrap_index) const {
    ERR_FAIL_INDEX_V(p_line, text.size(), 0);
    const String &s = text[p_line];
    if (!line_wraps(p_line)) {
        return _column_at_pixel(p_px, s, 0, s.length());
    }
    // A row index past the line's last row is taken as that row. The walks over rows can hand in
    // such an index when a point lies below the end of the text.
    int wrap_index = MIN(p_wrap_index, times_line_wraps(p_line));
    if (wrap_index <= 0) {
        wrap_index = 0;
    } else {
        // Continuation rows are drawn to the right by the indent, so it comes off before the row
        // is measured from its own start.
        p_px -= _wrap_indent_offset(p_line);
    }
    const Vector<int> starts = _wrap_row_starts(p_line);
    // The index was limited by the cached count; this second limit is by the rows cut just now,
    // which are the ones indexed below.
    wrap_index = MIN(wrap_index, starts.size() - 1);
    const int from = starts[wrap_index];
    return _column_at_pixel(p_px, s, from, _row_end(starts, wrap_index, s.length())) + from;
}

// The reverse of get_char_pos_for_line(): the distance of a column from the left edge of the text,
// in whichever row it falls. It tells nothing about which row that is;
// get_line_wrap_index_at_col() does.
int TextEdit::get_column_x_offset_for_line(int p_column, int p_line) const {
    ERR_FAIL_INDEX_V(p_line, text.size(), 0);
    const String &s = text[p_line];
    if (!line_wraps(p_line)) {
        return _pixel_at_column(p_column, s, 0, s.length());
    }
    const Vector<int> starts = _wrap_row_starts(p_line);
    int r = starts.size() - 1;
    for (int i = 0; i < starts.size(); i++) {
        // Same boundary rule as get_line_wrap_index_at_col(): a column at a cut belongs to the row
        // after it, and the end of the line keeps the last row chosen above.
        if (_row_end(starts, i, s.length()) > p_column) {
            r = i;
            break;
        }
    }
    const int x = _pixel_at_column(p_column - starts[r], s, starts[r], _row_end(starts, r, s.length()));
    return r > 0 ? x + _wrap_indent_offset(p_line) : x;
}

int TextEdit::get_line_width(int p_line, int p_wrap_index) const {
    ERR_FAIL_INDEX_V(p_line, text.size(), 0);
    // A negative row index asks for the whole line as if it were not cut, and a line that does not
    // wrap gives that width for any index.
    if (p_wrap_index < 0 || !line_wraps(p_line)) {
        return text.get_line_width(p_line);
    }
    const String &s = text[p_line];
    const Vector<int> rows = _wrap_row_starts(p_line);
    ERR_FAIL_INDEX_V(p_wrap_index, rows.size(), 0);
    const int from = rows[p_wrap_index];
    const int to = _row_end(rows, p_wrap_index, s.length());
    // The width of the row's characters alone; the indent of a continuation row is not part of it.
    return _pixel_at_column(to - from, s, from, to);
}

// -- Counting -------------------------------------------------------------------------------------

int TextEdit::get_total_visible_rows() const {
    // Without hiding and wrapping each line is exactly one row, so nothing is walked. The same
    // shortcut recurs in the methods below and holds only while no line is hidden once hiding is
    // off.
    if (!hiding_enabled && !wrap_enabled) {
        return text.size();
    }
    int rows = 0;
    for (int i = 0; i < text.size(); i++) {
        if (!text.is_hidden(i)) {
            // Hidden lines take no rows. Three lines of which one is hidden and one wraps twice
            // make 1 + 3 = 4 rows.
            rows += 1 + times_line_wraps(i);
        }
    }
    return rows;
}

double TextEdit::scroll_position_of_row(int p_line, int p_wrap_index) const {
    if (!wrap_enabled && !hiding_enabled) {
        return p_line;
    }
    // Callers work out lines by subtraction and may land before the text; the limit keeps the walk
    // within it.
    const int last = CLAMP(p_line, 0, text.size() - 1);
    double rows = 0;
    for (int i = 0; i < last; i++) {
        if (!text.is_hidden(i)) {
            rows += 1 + times_line_wraps(i);
        }
    }
    return rows + p_wrap_index;
}

// Walks p_amount rows down, or up when negative, counting the starting row as the first. Returns
// the number of lines touched, the starting one included, so callers reach the final line with
// p_line_from + lines - 1 or p_line_from - lines + 1. r_wrap_index receives the row within that
// line.
int TextEdit::num_lines_from_rows(int p_line_from, int p_wrap_index_from, int p_amount, int &r_wrap_index) const {
    r_wrap_index = 0;
    ERR_FAIL_INDEX_V(p_line_from, text.size(), ABS(p_amount));
    if (!hiding_enabled && !wrap_enabled) {
        // One row per line, so the amount is the answer. It is not limited by the ends of the
        // text; callers clamp the line they work out from it.
        return ABS(p_amount);
    }
    if (p_amount == 0) {
        return 0;
    }
    const int count = text.size();
    int lines = 0;
    int i = p_line_from;
    if (p_amount > 0) {
        int rows = -p_wrap_index_from;
        for (; i < count; i++) {
            lines++;
            if (!text.is_hidden(i)) {
                rows += 1 + times_line_wraps(i);
            }
            if (rows >= p_amount) {
                break;
            }
        }
        // Past the end of the text the wrap index runs beyond the last line's rows.
        r_wrap_index = MAX(0, times_line_wraps(MIN(i, count - 1)) - (rows - p_amount));
        return lines;
    }
    const int amount = -p_amount;
    int rows = p_wrap_index_from - times_line_wraps(p_line_from);
    for (; i >= 0; i--) {
        lines++;
        if (!text.is_hidden(i)) {
            rows += 1 + times_line_wraps(i);
        }
        if (rows >= amount) {
            break;
        }
    }
    // If the top of the text comes first, rows is still short of the amount and the result is row
    // 0 of the first line.
    r_wrap_index = MAX(0, rows - amount);
    return lines;
}

int TextEdit::text_area_height() const {
    int height = truncate_to<int>(truncate_to<int>(get_size().height) - cache.style_normal->get_minimum_size().height);
    // The horizontal bar covers text only while it shows, so showing or hiding it changes the
    // number of rows that fit.
    if (bars.h()->is_visible_in_tree()) {
        height = truncate_to<int>(height - bars.h()->get_size().height);
    }
    return height;
}

// Counts whole rows only: a height of 110 with rows of 20 gives 5. The half row left over is what
// partial_row_offset() deals with.
int TextEdit::get_visible_rows() const {
    const int row_height = get_line_height();
    return row_height > 0 ? text_area_height() / row_height : 0;
}

// The stored line is limited on reading, so a text that has become shorter still gives a line that
// exists.
int TextEdit::first_visible_line() const {
    return CLAMP(cursor.scroll_line, 0, text.size() - 1);
}

int TextEdit::_last_fully_visible_row(int &r_wrap_index) const {
    const int first = first_visible_line();
    // The walk counts the first row as one of the visible rows, hence the - 1 below. It starts at
    // scroll_wrap, because the view may begin in the middle of a wrapped line.
    const int lines = num_lines_from_rows(first, cursor.scroll_wrap, get_visible_rows(), r_wrap_index);
    return CLAMP(first + lines - 1, 0, text.size() - 1);
}

int TextEdit::last_fully_visible_line() const {
    int wrap_index = 0;
    return _last_fully_visible_row(wrap_index);
}

int TextEdit::last_fully_visible_wrap_index() const {
    int wrap_index = 0;
    _last_fully_visible_row(wrap_index);
    return wrap_index;
}

double TextEdit::partial_row_offset() const {
    const int row_height = get_line_height();
    const double rows = row_height > 0 ? double(text_area_height()) / row_height : 0;
    return 1.0 - CLAMP(rows - std::floor(rows), 0.001, 1.0);
}

// The part of the top row that has been scrolled out of view. Drawing subtracts it from each row's
// position and the pointer methods add it back, so the two must use the same value.
double TextEdit::scroll_fraction() const {
    const double v = bars.v()->get_value();
    return CLAMP(v - std::floor(v), 0.0, 1.0);
}

int TextEdit::caret_wrap_index() const {
    return get_line_wrap_index_at_col(cursor.line, cursor.column);
}

// -- Scrolling ------------------------------------------------------------------------------------

void TextEdit::set_v_scroll(double p_scroll) {
    // The id is taken before the bar is touched: once a handler has freed the editor, its members
    // can no longer be read to find that out.
    const ObjectID id = get_instance_id();
    bars.v()->set_value(p_scroll);
    if (!is_alive(this, id)) {
        return; // a "value_changed" handler freed the editor
    }
    // At the end of the range the bar's value may not change: apply the position anyway.
    if (p_scroll >= truncate_to<int>(bars.v()->get_max() - bars.v()->get_page()) - 1) {
        _scroll_moved(bars.v()->get_value());
    }
}

double TextEdit::get_v_scroll() const {
    return bars.v()->get_value();
}

void TextEdit::set_h_scroll(int p_scroll) {
    bars.h()->set_value(MAX(p_scroll, 0));
}

int TextEdit::get_h_scroll() const {
    return truncate_to<int>(bars.h()->get_value());
}

// Turns the bars' values into the line, the row and the pixel where the view starts. It reads both
// bars itself, so the argument is ignored. A bar that is not showing leaves its part of the
// position as it is.
void TextEdit::_scroll_moved(double) {
    // While _update_scrollbars() changes range, page and value one after the other, the values in
    // between do not describe a real position.
    if (updating_scroll_bars) {
        return;
    }
    if (bars.h()->is_visible_in_tree()) {
        cursor.scroll_x = truncate_to<int>(bars.h()->get_value());
    }
    if (bars.v()->is_visible_in_tree()) {
        const int v = truncate_to<int>(std::floor(bars.v()->get_value()));
        const int count = text.size();
        if (!wrap_enabled && !hiding_enabled) {
            // One row per line: the walk below would stop at line v.
            cursor.scroll_line = MIN(MAX(v, 0), count - 1);
            cursor.scroll_wrap = 0;
        } else {
            int rows = 0;
            int line = 0;
            for (; line < count; line++) {
                if (!text.is_hidden(line)) {
                    rows += 1 + times_line_wraps(line);
                }
                if (rows > v) {
                    break;
                }
            }
            // A value past the last row leaves the loop with line == count. This picks the last
            // line, and the clamp below then picks its last row.
            line = MIN(line, count - 1);
            const int wraps = times_line_wraps(line);
            cursor.scroll_line = line;
            cursor.scroll_wrap = CLAMP(wraps - (rows - v - 1), 0, wraps);
        }
    }
    update();
}

void TextEdit::_update_wrap_at() {
    // What is left for text after the style's margins, the gutters, the minimap and the right
    // margin. The strip widths are those the last draw stored in the cache.
    wrap_width = truncate_to<int>(get_size().width - cache.style_normal->get_minimum_size().width -
                                  cache.number_strip_width - cache.marker_strip_width - cache.fold_strip_width -
                                  cache.minimap_strip_width - wrap_right_margin);
    const int first = first_visible_line();
    // Still the counts of the previous width: the caches are refilled below.
    cursor.scroll_wrap = line_wraps(first) ? MIN(cursor.scroll_wrap, times_line_wraps(first)) : 0;
    scroll_line_to_top(cursor.scroll_line, cursor.scroll_wrap);
    // The stored counts belong to the old width. Refilling them here spreads no cutting over later
    // calls; lines that do not wrap are left uncounted, since times_line_wraps() answers 0 for
    // them without looking at the cache.
    text.reset_wrap_counts();
    for (int i = 0; i < text.size(); i++) {
        if (line_wraps(i)) {
            // Called for its side effect: the cut stores the row count, and the returned columns
            // are not needed.
            _wrap_row_starts(i);
        }
    }
}

void TextEdit::scroll_line_to_top(int p_line, int p_wrap_index) {
    set_v_scroll(scroll_position_of_row(p_line, p_wrap_index));
}

void TextEdit::scroll_line_to_center(int p_line, int p_wrap_index) {
    int wrap_index = 0;
    const int lines = num_lines_from_rows(p_line, p_wrap_index, -(get_visible_rows() / 2), wrap_index);
    set_v_scroll(scroll_position_of_row(p_line - lines + 1, wrap_index));
}

void TextEdit::scroll_line_to_bottom(int p_line, int p_wrap_index) {
    int wrap_index = 0;
    const int lines = num_lines_from_rows(p_line, p_wrap_index, -get_visible_rows() - 1, wrap_index);
    set_v_scroll(scroll_position_of_row(p_line - lines + 1, wrap_index) + partial_row_offset());
}

// The width the caret may move in before the view scrolls sideways. The vertical bar counts only
// while it shows, and 20 pixels are kept free, so scrolling starts before the caret reaches the
// edge.
int TextEdit::_visible_text_width() const {
    int width =
        truncate_to<int>(get_size().width - cache.style_normal->get_minimum_size().width - cache.number_strip_width -
                         cache.marker_strip_width - cache.fold_strip_width - cache.minimap_strip_width);
    if (bars.v()->is_visible_in_tree()) {
        width = truncate_to<int>(width - bars.v()->get_combined_minimum_size().width);
    }
    return width - 20;
}

void TextEdit::_follow_caret_horizontally() {
    // Wrapped rows are cut to the width of the view, so there is nothing to scroll to.
    if (wrap_enabled) {
        cursor.scroll_x = 0;
    } else {
        const String &line = text[cursor.line];
        const int x = _pixel_at_column(cursor.column, line, 0, line.length());
        const int visible_width = _visible_text_width();
        // Scrolls just far enough: with a visible width of 300 and the view at 0, a caret at 500
        // moves the view to 201. A caret left of the view becomes its left edge.
        if (x > cursor.scroll_x + visible_width) {
            cursor.scroll_x = x - visible_width + 1;
        }
        if (x < cursor.scroll_x) {
            cursor.scroll_x = x;
        }
    }
    // scroll_x is set before the bar, so handlers of the bar's change already find the new
    // position in the editor.
    const ObjectID id = get_instance_id();
    bars.h()->set_value(cursor.scroll_x);
    if (is_alive(this, id)) { // a "value_changed" handler may free the editor
        update();
    }
}

// Scrolls only if the caret's row is outside the fully visible rows, and then by the least amount:
// to the top when it is above, to the bottom when it is below. A running animation is dropped
// first, or its next step would pull the view away again.
void TextEdit::follow_caret() {
    scroll_animating = false;
    minimap_fast_scroll = false;
    const int caret_line = cursor.line;
    const int caret_wrap = caret_wrap_index();
    const int first = first_visible_line();
    const int first_wrap = cursor.scroll_wrap;
    int last_wrap = 0;
    const int last = _last_fully_visible_row(last_wrap);
    const ObjectID id = get_instance_id();
    // Rows are compared as pairs of line and row within the line, so a caret in the same long line
    // but in a row above the view also counts as above.
    if (caret_line < first || (caret_line == first && caret_wrap < first_wrap)) {
        scroll_line_to_top(caret_line, caret_wrap);
    } else if (caret_line > last || (caret_line == last && caret_wrap > last_wrap)) {
        scroll_line_to_bottom(caret_line, caret_wrap);
    }
    if (is_alive(this, id)) { // a "value_changed" handler may free the editor
        _follow_caret_horizontally();
    }
}

void TextEdit::center_viewport_to_cursor() {
    scroll_animating = false;
    minimap_fast_scroll = false;
    // A hidden line has no rows of its own to center on, so the fold around the caret is opened
    // first.
    if (text.is_hidden(cursor.line)) {
        unfold_line(cursor.line);
    }
    const ObjectID id = get_instance_id();
    scroll_line_to_center(cursor.line, caret_wrap_index());
    if (!is_alive(this, id)) {
        return; // a "value_changed" handler freed the editor
    }
    if (wrap_enabled) {
        const int x = get_column_x_offset_for_line(cursor.column, cursor.line);
        const int visible_width = _visible_text_width();
        if (x > cursor.scroll_x + visible_width) {
            cursor.scroll_x = x - visible_width + 1;
        }
        if (x < cursor.scroll_x) {
            cursor.scroll_x = x;
        }
    } else {
        cursor.scroll_x = 0;
    }
    bars.h()->set_value(cursor.scroll_x);
    if (is_alive(this, id)) {
        update();
    }
}

static int _sign(double p_value) {
    return p_value < 0 ? -1 : 1;
}

void TextEdit::scroll_up_by(float p_rows) {
    const double v = bars.v()->get_value();
    // Only a running animation is compared: its remaining way, target less value, has a direction,
    // and a turn against it must not be added to the old target.
    if (scroll_animating && smooth_scroll_enabled && _sign(scroll_target - v) != _sign(-p_rows)) {
        // The wheel turned the other way: start again from where the bar is.
        scroll_animating = false;
        minimap_fast_scroll = false;
    }
    // Turns add up on the target and not on the bar's current value: with the bar at 10 on its way
    // to 7, three more rows up lead to 4. Without this, quick turns would lose the way not yet
    // travelled.
    scroll_target = (scroll_animating ? scroll_target : v) - p_rows;
    if (!smooth_scroll_enabled) {
        set_v_scroll(scroll_target);
        return;
    }
    // The bar cannot go below its start. A target it never reaches would leave a gap that stays
    // open, and the animation would go on.
    if (scroll_target <= 0) {
        scroll_target = 0;
    }
    _start_smooth_scroll();
}

void TextEdit::scroll_down_by(float p_rows) {
    const double v = bars.v()->get_value();
    if (scroll_animating && smooth_scroll_enabled && _sign(scroll_target - v) != _sign(p_rows)) {
        scroll_animating = false;
        minimap_fast_scroll = false;
    }
    scroll_target = (scroll_animating ? scroll_target : v) + p_rows;
    if (!smooth_scroll_enabled) {
        set_v_scroll(scroll_target);
        return;
    }
    // The last position the bar can take. Maximum and page both contain the partial row, which
    // cancels out, so the difference is a whole number of rows apart from rounding noise.
    const double end = std::round(bars.v()->get_max() - bars.v()->get_page());
    if (scroll_target > end) {
        scroll_target = end;
    }
    _start_smooth_scroll();
}

void TextEdit::_start_smooth_scroll() {
    // Less than one row is not worth animating, so the bar jumps there at once. Otherwise the
    // physics callback is switched on, and _smooth_scroll_step() moves the bar until
    // _stop_smooth_scroll() switches the callback off.
    if (std::abs(scroll_target - bars.v()->get_value()) < 1) {
        bars.v()->set_value(scroll_target);
        return;
    }
    scroll_animating = true;
    set_physics_process_internal(true);
}

void TextEdit::_scroll_one_line_down() {
    scroll_animating = false;
    minimap_fast_scroll = false;
    const double v = bars.v()->get_value() + 1.0;
    const ObjectID id = get_instance_id();
    bars.v()->set_value(v);
    if (!is_alive(this, id)) {
        return; // a "value_changed" handler freed the editor
    }
    // As in set_v_scroll(): near the end of the range the value may stay the same and send no
    // change, so the position is applied by hand.
    if (v >= truncate_to<int>(bars.v()->get_max() - bars.v()->get_page()) - 1.0) {
        _scroll_moved(bars.v()->get_value());
        if (!is_alive(this, id)) {
            return;
        }
    }
    if (selection.active) {
        return;
    }
    // Read after the scroll, so they name the new top row. A caret left above it is moved into
    // that row; one still in view stays where it is.
    const int first = first_visible_line();
    const int first_wrap = cursor.scroll_wrap;
    const int caret_wrap = caret_wrap_index();
    if (cursor.line < first || (cursor.line == first && caret_wrap < first_wrap)) {
        cursor_set_line(first, false, false, first_wrap);
    }
}

// -- Pointer --------------------------------------------------------------------------------------

void TextEdit::point_to_line_column(const Point2i &p_point, int &r_line, int &r_column) const {
    const int row_height = get_line_height();
    // The distance from the top of the text in rows. The top row may be partly scrolled out, so
    // that fraction is added: with a top margin of 4, rows of 20 and half a row scrolled out, y =
    // 54 gives 2.5 + 0.5 = 3, the fourth row. MAX avoids a division by zero when rows have no
    // height.
    const float rows = (p_point.y - cache.style_normal->get_margin(MARGIN_TOP)) / float(MAX(row_height, 1)) +
                       float(scroll_fraction());
    const int first = first_visible_line();
    int wrap_index = 0;
    int line;
    if (wrap_enabled || hiding_enabled) {
        if (rows < 0) {
            line = first - (num_lines_from_rows(first, cursor.scroll_wrap, truncate_to<int>(rows - 1), wrap_index) - 1);
        } else {
            // The walk counts its starting row as 1, so 3 rows down is an amount of 4, and one is
            // taken off the returned lines again.
            line = first + (num_lines_from_rows(first, cursor.scroll_wrap, truncate_to<int>(rows + 1), wrap_index) - 1);
        }
    } else {
        line = first + truncate_to<int>(std::floor(rows));
    }
    line = MAX(line, 0);
    // Below the text the result is the end of the last line, whatever the horizontal position.
    if (line >= text.size()) {
        r_line = text.size() - 1;
        r_column = text[r_line].length();
        return;
    }
    // From control pixels to text pixels: the margin and the gutters come off and the part
    // scrolled out to the left is added.
    const int x =
        truncate_to<int>(p_point.x - (cache.style_normal->get_margin(MARGIN_LEFT) + get_total_gutter_width())) +
        cursor.scroll_x;
    int column = get_char_pos_for_line(x, line, wrap_index);
    if (wrap_enabled && wrap_index < times_line_wraps(line)) {
        // Past the end of a row that is not the last: that row's last character.
        const Vector<int> starts = _wrap_row_starts(line);
        // With rows starting at 0 and 6, a point far to the right of row 0 gives column 6, which
        // belongs to row 1. Stepping back to 5 keeps the caret in the row under the point.
        if (wrap_index + 1 < starts.size() && column >= starts[wrap_index + 1]) {
            column--;
        }
    }
    r_line = line;
    r_column = column;
}

Vector2 TextEdit::get_line_column_at_pos(const Vector2 &p_pos) const {
    int line = 0;
    int column = 0;
    point_to_line_column(Point2i(truncate_to<int>(p_pos.x), truncate_to<int>(p_pos.y)), line, column);
    // The column is in x and the line in y, the reverse of the order in the method's name.
    return Vector2(column, line);
}

Rect2 TextEdit::get_rect_at_line_column(int p_line, int p_column) const {
    ERR_FAIL_INDEX_V(p_line, text.size(), Rect2(-1, -1, 0, 0));
    ERR_FAIL_COND_V(p_column < 0, Rect2(-1, -1, 0, 0));
    ERR_FAIL_COND_V(p_column > text[p_line].length(), Rect2(-1, -1, 0, 0));
    // Answers come from the record of the last draw: a line that was not drawn then, like an
    // invalid position, gives the rectangle at -1, -1 without a size.
    const Map<int, DrawnLine>::Element *drawn = drawn_line_cache.find(p_line);
    if (!drawn) {
        return Rect2(-1, -1, 0, 0);
    }
    const DrawnLine &record = drawn->get();
    const int row = get_line_wrap_index_at_col(p_line, p_column);
    // Only columns that were really painted have a place. A non-empty row with nothing painted has
    // a first column greater than its last, so no column passes; an empty row has both equal to
    // its start, so that one column does.
    if (row >= record.first_visible_columns.size() || p_column < record.first_visible_columns[row] ||
        p_column > record.last_visible_columns[row]) {
        return Rect2(-1, -1, 0, 0);
    }
    const String &line = text[p_line];
    const int row_height = get_line_height();
    const int x = truncate_to<int>(get_total_gutter_width() + cache.style_normal->get_margin(MARGIN_LEFT) -
                                   truncate_to<int>(bars.h()->get_value())) +
                  get_column_x_offset_for_line(p_column, p_line);
    // top_y is the top of the line's first row, also when that row lies above the view, so further
    // rows are simply added to it.
    const int y = record.top_y + row * row_height;
    const CharType c = p_column < line.length() ? line[p_column] : 0;
    const int width = truncate_to<int>(cache.font->get_char_size(c).width);
    return Rect2(x, y, width, row_height);
}

Vector2 TextEdit::get_pos_at_line_column(int p_line, int p_column) const {
    const Rect2 rect = get_rect_at_line_column(p_line, p_column);
    return Vector2(rect.position.x, rect.position.y + get_line_height());
}

bool TextEdit::is_mouse_over_selection(bool p_edges) const {
    if (!selection.active) {
        return false;
    }
    const Vector2 mouse = get_local_mouse_position();
    int line = 0;
    int column = 0;
    point_to_line_column(Point2i(truncate_to<int>(mouse.x), truncate_to<int>(mouse.y)), line, column);
    // The two ends of the selection count only on request. For columns 2 to 5 of one line the
    // strict comparisons below accept 3 and 4, and p_edges adds 2 and 5.
    if (p_edges && ((line == selection.from_line && column == selection.from_column) ||
                    (line == selection.to_line && column == selection.to_column))) {
        return true;
    }
    return line >= selection.from_line && line <= selection.to_line &&
           (line > selection.from_line || column > selection.from_column) &&
           (line < selection.to_line || column < selection.to_column);
}

String TextEdit::_word_at_point(const Point2 &p_point) const {
    int line = 0;
    int column = 0;
    point_to_line_column(Point2i(truncate_to<int>(p_point.x), truncate_to<int>(p_point.y)), line, column);
    const String &s = text[line];
    if (s.empty()) {
        return String();
    }
    int begin = 0;
    int end = 0;
    // Without a word at the column the answer is empty, and the search for quotes is not reached.
    if (!word_bounds_at(s, column, begin, end)) {
        return String();
    }
    // A quoted literal under the point is one word, so a path in quotes is looked up whole.
    CharType open_quote = 0;
    int quote_start = 0;
    for (int i = 0; i < s.length(); i++) {
        const CharType c = s[i];
        // A quote behind a backslash neither opens nor closes a literal.
        if ((c != '"' && c != '\'') || (i > 0 && s[i - 1] == '\\')) {
            continue;
        }
        if (open_quote == 0) {
            open_quote = c;
            quote_start = i + 1;
        } else if (c == open_quote) {
            if (column >= quote_start && column <= i) {
                return s.substr(quote_start, i - quote_start);
            }
            open_quote = 0;
        }
    }
    return s.substr(begin, end - begin);
}

Size2 TextEdit::get_minimum_size() const {
    return cache.style_normal->get_minimum_size();
}

bool TextEdit::can_drop_data(const Point2 &p_point, const Variant &p_data) {
    // The base class decides first; only if it declines is a dropped string accepted, and then
    // only in an editable text.
    if (Control::can_drop_data(p_point, p_data)) {
        return true;
    }
    return !readonly && p_data.get_type() == Variant::STRING;
}

Control::CursorShape TextEdit::get_cursor_shape(const Point2 &p_pos) const {
    if (readonly && (!selecting_enabled || text.size() == 0)) {
        return CURSOR_ARROW;
    }
    const float margin = cache.style_normal->get_margin(MARGIN_LEFT);
    const Point2i point(truncate_to<int>(p_pos.x), truncate_to<int>(p_pos.y));
    int line = 0;
    int column = 0;
    if (p_pos.x < margin + get_total_gutter_width()) {
        point_to_line_column(point, line, column);
        if (draw_breakpoint_gutter && p_pos.x > margin - 6 && p_pos.x <= margin + cache.marker_strip_width - 3) {
            return CURSOR_POINTING_HAND;
        }
        // The strips lie from left to right as markers, line numbers and folds, so the fold strip
        // starts after the other two.
        const float fold_left = margin + cache.marker_strip_width + cache.number_strip_width;
        if (draw_fold_gutter && p_pos.x > fold_left - 6 && p_pos.x <= fold_left + cache.fold_strip_width - 3) {
            return is_folded(line) || can_fold(line) ? CURSOR_POINTING_HAND : CURSOR_ARROW;
        }
        return CURSOR_ARROW;
    }
    const float text_end = get_size().width - cache.style_normal->get_margin(MARGIN_RIGHT);
    if (minimap_draw && p_pos.x > text_end - minimap_width && p_pos.x <= text_end) {
        return CURSOR_ARROW;
    }
    point_to_line_column(point, line, column);
    // A folded line has an icon behind its text. Its place is worked out from the line's full
    // width, moved by the margin, the gutters and the horizontal scroll, with 3 pixels of
    // tolerance on either side.
    if (is_folded(line)) {
        const int end =
            text.get_line_width(line) + truncate_to<int>(margin) + get_total_gutter_width() - cursor.scroll_x;
        const int icon_width = cache.folded_eol_icon.is_valid() ? cache.folded_eol_icon->get_width() : 0;
        if (p_pos.x > end - 3 && p_pos.x <= end + icon_width + 3) {
            return CURSOR_POINTING_HAND;
        }
    }
    return get_default_cursor_shape();
}

// -- Folding --------------------------------------------------------------------------------------

void TextEdit::set_line_as_breakpoint(int p_line, bool p_breakpoint) {
    ERR_FAIL_INDEX(p_line, text.size());
    text.set_breakpoint(p_line, p_breakpoint);
    update();
}

bool TextEdit::is_line_set_as_breakpoint(int p_line) const {
    ERR_FAIL_INDEX_V(p_line, text.size(), false);
    return text.is_breakpoint(p_line);
}

Array TextEdit::get_breakpoints() const {
    Array lines;
    for (int i = 0; i < text.size(); i++) {
        if (text.is_breakpoint(i)) {
            (void)lines.push_back(i);
        }
    }
    return lines;
}

void TextEdit::remove_breakpoints() {
    for (int i = 0; i < text.size(); i++) {
        text.set_breakpoint(i, false);
    }
}

void TextEdit::set_line_as_bookmark(int p_line, bool p_bookmark) {
    ERR_FAIL_INDEX(p_line, text.size());
    text.set_bookmark(p_line, p_bookmark);
    update();
}

bool TextEdit::is_line_set_as_bookmark(int p_line) const {
    ERR_FAIL_INDEX_V(p_line, text.size(), false);
    return text.is_bookmark(p_line);
}

void TextEdit::set_line_as_safe(int p_line, bool p_safe) {
    ERR_FAIL_INDEX(p_line, text.size());
    text.set_safe(p_line, p_safe);
    update();
}

bool TextEdit::is_line_set_as_safe(int p_line) const {
    ERR_FAIL_INDEX_V(p_line, text.size(), false);
    return text.is_safe(p_line);
}

void TextEdit::set_line_as_hidden(int p_line, bool p_hidden) {
    ERR_FAIL_INDEX(p_line, text.size());
    // Lines can be hidden only while hiding is enabled, but showing a line is accepted at any
    // time.
    if (hiding_enabled || !p_hidden) {
        text.set_hidden(p_line, p_hidden);
    }
    update();
}

bool TextEdit::is_line_hidden(int p_line) const {
    ERR_FAIL_INDEX_V(p_line, text.size(), false);
    return text.is_hidden(p_line);
}

void TextEdit::unhide_all_lines() {
    for (int i = 0; i < text.size(); i++) {
        text.set_hidden(i, false);
    }
    if (_update_scrollbars()) { // false when a bar's handler freed the editor
        update();
    }
}

void TextEdit::set_hiding_enabled(bool p_enabled) {
    // All lines are shown before the flag goes off. With hiding off and no wrapping, the row
    // counts take each line as one row and no longer ask whether it is hidden, so a line left
    // hidden would put scrolling and drawing out of step.
    if (!p_enabled) {
        unhide_all_lines();
    }
    hiding_enabled = p_enabled;
    update();
}

int TextEdit::num_lines_from(int p_line_from, int p_amount) const {
    ERR_FAIL_INDEX_V(p_line_from, text.size(), ABS(p_amount));
    if (!hiding_enabled) {
        return ABS(p_amount);
    }
    const int step = p_amount > 0 ? 1 : -1;
    const int wanted = ABS(p_amount);
    int lines = 0;
    int unhidden = 0;
    for (int i = p_line_from; i >= 0 && i < text.size(); i += step) {
        lines++;
        if (!text.is_hidden(i)) {
            unhidden++;
        }
        if (unhidden >= wanted) {
            break;
        }
    }
    return lines;
}

// The indentation in columns. A tab adds a full indent_size wherever it stands: one tab and two
// spaces with a size of 4 make 6. Folding compares these levels, and wrapping turns them into
// pixels.
int TextEdit::get_indent_level(int p_line) const {
    ERR_FAIL_INDEX_V(p_line, text.size(), 0);
    const String &s = text[p_line];
    int level = 0;
    for (int i = 0; i < s.length(); i++) {
        if (s[i] == '\t') {
            level += indent_size;
        } else if (s[i] == ' ') {
            level++;
        } else {
            break;
        }
    }
    return level;
}

// A line is a comment if its first character other than blanks opens a region that begins with #
// or //. This relies on the regions found in the text, so without such a region defined no line is
// taken for a comment. A comment behind code does not count.
bool TextEdit::is_line_comment(int p_line) const {
    ERR_FAIL_INDEX_V(p_line, text.size(), false);
    const Map<int, RegionHit> &hits = text.get_color_region_info(p_line);
    const String &s = text[p_line];
    for (int i = 0; i < s.length(); i++) {
        const CharType c = s[i];
        if (is_symbol_character(c)) {
            const Map<int, RegionHit>::Element *hit = hits.find(i);
            if (hit) {
                const String &begin = region_at(hit->get().region).begin_symbol;
                return begin == "#" || begin == "//";
            }
        }
        if (c != '\t' && c != ' ') {
            return false;
        }
    }
    return false;
}

bool TextEdit::_is_line_blank(int p_line) const {
    return text[p_line].strip_edges().empty();
}

bool TextEdit::is_folded(int p_line) const {
    ERR_FAIL_INDEX_V(p_line, text.size(), false);
    // No fold is stored anywhere: a visible line followed by a hidden one is a fold. Lines hidden
    // directly with set_line_as_hidden() therefore make the line above them look folded too.
    return p_line + 1 < text.size() && !text.is_hidden(p_line) && text.is_hidden(p_line + 1);
}

bool TextEdit::can_fold(int p_line) const {
    ERR_FAIL_INDEX_V(p_line, text.size(), false);
    if (!hiding_enabled || p_line + 1 >= text.size() || _is_line_blank(p_line) || is_folded(p_line) ||
        text.is_hidden(p_line) || is_line_comment(p_line)) {
        return false;
    }
    // Blank and comment lines are looked through.
    const int level = get_indent_level(p_line);
    for (int i = p_line + 1; i < text.size(); i++) {
        if (_is_line_blank(i) || is_line_comment(i)) {
            continue;
        }
        // The first line with content decides: deeper means there is a body to fold. If only blank
        // and comment lines follow, nothing can be folded.
        return get_indent_level(i) > level;
    }
    return false;
}

void TextEdit::fold_line(int p_line) {
    ERR_FAIL_INDEX(p_line, text.size());
    if (!hiding_enabled || !can_fold(p_line)) {
        return;
    }
    // last only moves on to lines that are deeper than the fold line. Blank and comment lines
    // between them are hidden as well, but those after the body stay visible. For levels 0, 4,
    // blank, 4, blank, 0 the three lines after the first are hidden, and the second blank line
    // remains.
    const int level = get_indent_level(p_line);
    int last = p_line;
    for (int i = p_line + 1; i < text.size(); i++) {
        if (_is_line_blank(i) || is_line_comment(i)) {
            continue;
        }
        if (get_indent_level(i) <= level) {
            break;
        }
        last = i;
    }
    for (int i = p_line + 1; i <= last; i++) {
        set_line_as_hidden(i, true);
    }

    // A selection may not end in a line that no longer shows: if both ends are hidden it is
    // dropped, if one is, that end moves to the fold line.
    if (selection.active) {
        const bool first_hidden = text.is_hidden(selection.from_line);
        const bool last_hidden = text.is_hidden(selection.to_line);
        if (first_hidden && last_hidden) {
            deselect();
        } else if (first_hidden) {
            select(p_line, 9999, selection.to_line, selection.to_column);
        } else if (last_hidden) {
            select(selection.from_line, selection.from_column, p_line, 9999);
        }
    }
    // The caret may not stay in the hidden part either; it goes to the end of the fold line. The
    // line is set first, since the column refers to it.
    if (text.is_hidden(cursor.line)) {
        cursor_set_line(p_line, false, false);
        cursor_set_column(text[p_line].length(), false);
    }
    if (_update_scrollbars()) { // false when a bar's handler freed the editor
        update();
    }
}

void TextEdit::unfold_line(int p_line) {
    ERR_FAIL_INDEX(p_line, text.size());
    if (!is_folded(p_line) && !text.is_hidden(p_line)) {
        return;
    }
    // p_line may be the fold line itself or any line hidden below one, so the search goes upwards
    // to the nearest fold line.
    int fold_start = p_line;
    for (; fold_start > 0; fold_start--) {
        if (is_folded(fold_start)) {
            break;
        }
    }
    if (!is_folded(fold_start)) {
        fold_start = p_line;
    }
    // Opens everything up to the next visible line. Folds inside the hidden part leave no trace of
    // their own, so they are opened along with it.
    for (int i = fold_start + 1; i < text.size() && text.is_hidden(i); i++) {
        set_line_as_hidden(i, false);
    }
    if (_update_scrollbars()) { // false when a bar's handler freed the editor
        update();
    }
}

void TextEdit::toggle_fold_line(int p_line) {
    ERR_FAIL_INDEX(p_line, text.size());
    if (is_folded(p_line)) {
        unfold_line(p_line);
    } else {
        fold_line(p_line);
    }
}

void TextEdit::fold_all_lines() {
    // Goes from the top down. can_fold() refuses lines already hidden, so inside a folded block
    // nothing is folded again and only the outermost blocks close.
    for (int i = 0; i < text.size(); i++) {
        fold_line(i);
    }
    if (_update_scrollbars()) { // false when a bar's handler freed the editor
        update();
    }
}

// -- Caret blink ----------------------------------------------------------------------------------

void TextEdit::cursor_set_blink_enabled(bool p_enabled) {
    caret_blink_enabled = p_enabled;
    // The timer runs only while the editor has the focus; without it, the setting takes effect in
    // _focus_entered().
    if (has_focus() && caret_blink_timer) {
        if (p_enabled) {
            caret_blink_timer->start();
        } else {
            caret_blink_timer->stop();
        }
    }
    // Switching off in the dark half of a blink would otherwise leave the caret invisible.
    draw_caret = true;
}

void TextEdit::cursor_set_blink_speed(float p_speed) {
    ERR_FAIL_COND(p_speed <= 0);
    ERR_FAIL_NULL(caret_blink_timer);
    caret_blink_timer->set_wait_time(p_speed);
}

float TextEdit::cursor_get_blink_speed() const {
    return caret_blink_timer ? caret_blink_timer->get_wait_time() : 0.0f;
}

void TextEdit::_toggle_draw_caret() {
    draw_caret = !draw_caret;
    // The state flips in any case, but a redraw is asked for only where the blinking can be seen.
    if (is_visible_in_tree() && has_focus() && window_focused) {
        update();
    }
}

void TextEdit::restart_caret_blink() {
    if (!caret_blink_enabled) {
        return;
    }
    draw_caret = true;
    if (has_focus()) {
        if (caret_blink_timer) {
            // Stopping and starting again begins a full period, so the caret stays visible for the
            // whole wait time after this call.
            caret_blink_timer->stop();
            caret_blink_timer->start();
        }
        update();
    }
}

// -- Scroll bars ----------------------------------------------------------------------------------

void TextEdit::on_child_removed(Node *p_child) {
    Control::on_child_removed(p_child);
    (void)bars.child_removed(p_child);
}

void TextEdit::_adopt_scroll_bars() {
    if (bars.adopt() && is_inside_tree() && _update_scrollbars()) {
        _scroll_moved(0); // the view follows the value the fresh bar took over
    }
}

bool TextEdit::_update_scrollbars() {
    // Each change of a bar reaches its handlers, which may free the editor: it is looked up
    // again after each (a bar freed alone is replaced, and bars.h() and bars.v() give the new one).
    const ObjectID id = get_instance_id();
    // Compares by the saved id, because the pointer alone does not tell whether the object still
    // exists. After a false no member may be touched, which is why each step returns at once.
    const auto alive = [this, id]() { return is_alive(this, id); };
    const Size2 size = get_size();
    const Size2 hmin = bars.h()->get_combined_minimum_size();
    const Size2 vmin = bars.v()->get_combined_minimum_size();
    const Ref<StyleBox> normal = cache.style_normal; // a copy: the editor may go
    bars.v()->set_begin(Point2(size.width - vmin.width, normal->get_margin(MARGIN_TOP)));
    if (!alive()) {
        return false;
    }
    bars.v()->set_end(Point2(size.width, size.height - normal->get_margin(MARGIN_TOP) -
                                             normal->get_margin(MARGIN_BOTTOM)));
    if (!alive()) {
        return false;
    }
    bars.h()->set_begin(Point2(0, size.height - hmin.height));
    if (!alive()) {
        return false;
    }
    // The horizontal bar ends where the vertical bar's column begins, so the two do not overlap in
    // the corner.
    bars.h()->set_end(Point2(size.width - vmin.width, size.height));
    if (!alive()) {
        return false;
    }

    const int rows_visible = get_visible_rows();
    const int row_total = get_total_visible_rows();
    const int width_visible = truncate_to<int>(size.width - normal->get_minimum_size().width);
    // The visible width covers the gutters, the minimap and the vertical bar, so their widths are
    // added to the widest line before the two are compared.
    int width_total = truncate_to<int>(text.get_widest_line_width() + vmin.width);
    if (line_numbers) {
        width_total += cache.number_strip_width;
    }
    if (draw_breakpoint_gutter || draw_bookmark_gutter) {
        width_total += cache.marker_strip_width;
    }
    if (draw_fold_gutter) {
        width_total += cache.fold_strip_width;
    }
    if (minimap_draw) {
        width_total += cache.minimap_strip_width;
    }

    // From here on _scroll_moved() ignores the bars. The early returns below leave the flag set,
    // which does no harm because they happen only when the editor is gone.
    updating_scroll_bars = true;
    if (row_total > rows_visible) {
        // Added to both the range and the page, so the last position is still total less visible
        // rows. 100 rows in a view of 10.5 give a maximum of 100.5 and a page of 10.5, so the view
        // stops at row 90.
        const double partial = partial_row_offset();
        const bool smooth = smooth_scroll_enabled;
        bars.v()->show();
        if (!alive()) {
            return false;
        }
        bars.v()->set_max(row_total + partial);
        if (!alive()) {
            return false;
        }
        bars.v()->set_page(rows_visible + partial);
        if (!alive()) {
            return false;
        }
        // Smooth scrolling needs positions between rows; without it the bar moves by whole rows
        // and scroll_fraction() stays 0.
        bars.v()->set_step(smooth ? 0.25 : 1);
        if (!alive()) {
            return false;
        }
        set_v_scroll(bars.v()->get_value());
    } else {
        // All rows fit, so the view goes back to the very top and the bar is emptied before it is
        // hidden.
        cursor.scroll_line = 0;
        cursor.scroll_wrap = 0;
        bars.v()->set_value(0);
        if (!alive()) {
            return false;
        }
        bars.v()->set_max(0);
        if (!alive()) {
            return false;
        }
        bars.v()->hide();
    }
    if (!alive()) {
        return false;
    }
    if (width_total > width_visible && !wrap_enabled) {
        bars.h()->show();
        if (!alive()) {
            return false;
        }
        bars.h()->set_max(width_total);
        if (!alive()) {
            return false;
        }
        bars.h()->set_page(width_visible);
        if (!alive()) {
            return false;
        }
        // Keeps the view from running past the widest line after lines have become shorter or the
        // control wider. A bar less than a pixel away is left alone.
        cursor.scroll_x = MIN(cursor.scroll_x, width_total - width_visible);
        if (std::abs(bars.h()->get_value() - cursor.scroll_x) >= 1) {
            bars.h()->set_value(cursor.scroll_x);
        }
    } else {
        cursor.scroll_x = 0;
        bars.h()->set_value(0);
        if (!alive()) {
            return false;
        }
        bars.h()->set_max(0);
        if (!alive()) {
            return false;
        }
        bars.h()->hide();
    }
    if (!alive()) {
        return false;
    }
    updating_scroll_bars = false;
    return true;
}

// Runs once per physics frame while an animation is on and moves the bar towards scroll_target at
// a speed in rows per second. From 10 to 13 at speed 60 and a delta of 0.025, a step is 1.5: the
// bar goes to 11.5 and then lands on 13.
void TextEdit::_smooth_scroll_step(float p_delta) {
    const double value = bars.v()->get_value();
    if (!scroll_animating || scroll_target == value) {
        _stop_smooth_scroll();
        return;
    }
    const double gap = scroll_target - value;
    const double speed = minimap_fast_scroll ? 3000.0 : v_scroll_speed;
    const double step = (gap < 0 ? -1.0 : 1.0) * speed * p_delta;
    // The last step goes exactly to the target. Adding the full step would overshoot, and the next
    // frame would have to turn back.
    if (std::abs(step) >= std::abs(gap)) {
        const ObjectID id = get_instance_id();
        set_v_scroll(scroll_target);
        if (is_alive(this, id)) { // a "value_changed" handler may free the editor
            _stop_smooth_scroll();
        }
        return;
    }
    set_v_scroll(value + step);
}

void TextEdit::_stop_smooth_scroll() {
    scroll_animating = false;
    minimap_fast_scroll = false;
    set_physics_process_internal(false);
}

void TextEdit::_v_scroll_input() {
    // Taking hold of the bar ends the animation. The physics callback is still on; its next step
    // finds nothing to animate and switches it off.
    scroll_animating = false;
    minimap_fast_scroll = false;
}

// -- Notifications --------------------------------------------------------------------------------

void TextEdit::_drag_cleanup() {
    dragging_selection = false;
    minimap_dragging = false;
    minimap_drag_armed = false;
    if (click_selection_timer) {
        click_selection_timer->stop();
    }
}

void TextEdit::_drag_ended() {
    // Acts only if the drag ended in a drop that was accepted and it started from this editor's
    // selection. Any other end of a drag leaves text and selection as they are.
    if (is_inside_tree() && get_viewport()->gui_is_drag_successful() && selection.drag_attempt) {
        selection.drag_attempt = false;
        Input *input = Input::get_singleton();
        // With Control held the drag copies, and a read-only text cannot lose anything, so in both
        // cases the text stays.
        if (!readonly && !(input && input->is_key_pressed(KEY_CONTROL))) {
            // The dragged text went elsewhere: take it out here.
            const int from_line = selection.from_line;
            const int from_column = selection.from_column;
            _remove_text_undoable(from_line, from_column, selection.to_line, selection.to_column);
            cursor_set_line(from_line, false, true);
            cursor_set_column(from_column);
            selection.active = false;
            selection.mode = SELECT_NONE;
            update();
        } else if (deselect_on_focus_loss_enabled) {
            selection.active = false;
            update();
        }
    } else {
        selection.drag_attempt = false;
    }
    drag_in_progress = false;
    drop_caret_visible = false;
    _drag_cleanup();
}

void TextEdit::_focus_entered() {
    if (caret_blink_enabled && caret_blink_timer) {
        caret_blink_timer->start();
    } else {
        draw_caret = true;
    }
    OS *os = OS::get_singleton();
    const int row_height = get_line_height();
    os->set_ime_active(true);
    // A first position for the input method; each draw with focus replaces it with the place where
    // the caret was really drawn.
    os->set_ime_position(get_global_position() + Point2(cursor.column * row_height, cursor.line * row_height));
    if (os->has_virtual_keyboard() && virtual_keyboard_enabled) {
        os->show_virtual_keyboard(get_text(), true);
    }
}

void TextEdit::_focus_exited() {
    if (caret_blink_enabled && caret_blink_timer) {
        caret_blink_timer->stop();
    }
    OS *os = OS::get_singleton();
    os->set_ime_position(Point2());
    os->set_ime_active(false);
    // Uncommitted text is dropped, or the caret drawing would go on showing it in a field that no
    // longer receives input.
    ime_pending_text = String();
    ime_pending_selection = Vector2();
    if (os->has_virtual_keyboard() && virtual_keyboard_enabled) {
        os->hide_virtual_keyboard();
    }
    // Opening the context menu takes the focus too, and the selection must survive that for the
    // menu to act on it. The flag covers one loss of focus and is cleared below.
    if (deselect_on_focus_loss_enabled && !context_menu_shown) {
        selection.active = false;
        update();
    }
    context_menu_shown = false;
}

void TextEdit::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_PREDELETE: bars.release(); break; // the bars go with the editor
        case NOTIFICATION_ENTER_TREE:
            // The caches come first: _update_wrap_at() takes the margins from the cached style.
            // The same order holds when the theme changes.
            _update_caches();
            // Changes made outside the tree were only noted. Their signals are queued now, so they
            // go out after the node has entered.
            if (cursor_changed_pending) {
                (void)MessageQueue::get_singleton()->push_call(this, "_cursor_changed_emit");
            }
            if (text_changed_pending) {
                (void)MessageQueue::get_singleton()->push_call(this, "_text_changed_emit");
            }
            _update_wrap_at();
            break;
        case NOTIFICATION_DRAG_BEGIN:
            selection.mode = SELECT_NONE;
            drag_in_progress = true;
            _drag_cleanup();
            break;
        case NOTIFICATION_DRAG_END: _drag_ended(); break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: _smooth_scroll_step(get_physics_process_delta_time()); break;
        case NOTIFICATION_DRAW: _draw(); break;
        case NOTIFICATION_VISIBILITY_CHANGED:
            if (is_visible()) {
                // Sizes were not kept while hidden: the wrap width at the end of the frame, the
                // scroll bars with the draw that follows.
                call_deferred("_update_wrap_at");
                update();
            }
            break;
        case NOTIFICATION_RESIZED:
            // The bars are set up first, since the wrapping that follows scrolls through them; it
            // is skipped if one of their handlers freed the editor.
            if (_update_scrollbars()) {
                _update_wrap_at();
            }
            break;
        case NOTIFICATION_FOCUS_ENTER: _focus_entered(); break;
        case NOTIFICATION_FOCUS_EXIT: _focus_exited(); break;
        case NOTIFICATION_THEME_CHANGED:
            _update_caches();
            _update_wrap_at();
            // The stored line colors were made with the old theme's colors.
            line_color_cache.clear();
            break;
        case MainLoop::NOTIFICATION_WM_FOCUS_IN:
            draw_caret = true;
            window_focused = true;
            update();
            break;
        case MainLoop::NOTIFICATION_WM_FOCUS_OUT:
            draw_caret = false;
            window_focused = false;
            update();
            break;
        case MainLoop::NOTIFICATION_OS_IME_UPDATE:
            if (has_focus()) {
                ime_pending_text = OS::get_singleton()->get_ime_text();
                ime_pending_selection = OS::get_singleton()->get_ime_selection();
                update();
            }
            break;
        default: break;
    }
}

// -- Drawing --------------------------------------------------------------------------------------

// What one draw of the rows shares: measured once, read by every row.
struct TextEdit::RowPainter {
    TextEdit &edit;
    RID canvas_item;
    DeferredGlyphDrawer drawer;
    int row_height = 0;
    int font_height = 0;
    int ascent = 0;
    int space_width = 0;
    // May be 0, when the font has no usable space width; tabs then take no room.
    int tab_stop = 0;
    // Characters are painted only between text_left and text_right. A character that starts before
    // the left bound is merely measured, and one that would reach the right bound ends its row.
    int text_left = 0;
    int text_right = 0;
    int text_top = 0;
    // Moves the text when the read-only style has another offset than the normal one; 0 in an
    // editable text.
    int shift_x = 0;
    // The row of the caret within its line. Together with the line it singles out the one row that
    // gets the caret and the highlight.
    int caret_wrap = 0;
    Color base_color;
    String selected_text;
    bool highlight_occurrences = false;

    RowPainter(TextEdit &p_edit, const Ref<Font> &p_font) : edit(p_edit), drawer(p_font, Color(1, 1, 1)) {}

    void fill(float p_x, float p_y, float p_width, float p_height, const Color &p_color) {
        edit.draw_rect(Rect2(p_x, p_y, p_width, p_height), p_color);
    }
};

void TextEdit::_draw() {
    // Only the first draw brings the caret into view by itself; after that, scrolling is left to
    // the methods above.
    if (first_draw_pending) {
        const ObjectID id = get_instance_id();
        follow_caret();
        if (!is_alive(this, id)) {
            return; // a bar's handler freed the editor
        }
        first_draw_pending = false;
    }
    const Size2 size = get_size();
    // The context menu belongs to the editor, so the caret stays while the menu has the focus.
    // Without window focus it is hidden in any case.
    if ((!has_focus() && !(menu && menu->has_focus())) || !window_focused) {
        draw_caret = false;
    }
    const Ref<Font> &font = cache.font;
    if (font.is_null() || cache.style_normal.is_null()) {
        return; // nothing to measure with
    }
    const int row_height = get_line_height();

    // The strip widths are settled before anything else, because the scroll bars, the wrap width
    // and the pointer methods all read them from the cache. Rows of 20 pixels give strips of 20 *
    // 55 / 100 = 11.
    cache.marker_strip_width = draw_breakpoint_gutter || draw_bookmark_gutter ? row_height * 55 / 100 : 0;
    cache.fold_strip_width = draw_fold_gutter ? row_height * 55 / 100 : 0;
    cache.minimap_strip_width = minimap_draw ? minimap_width : 0;
    breakpoint_gutter_width = cache.marker_strip_width;
    fold_gutter_width = cache.fold_strip_width;
    int line_number_digits = 0;
    // Counts the decimal digits of the number of lines: 1200 lines need 4. The strip is one digit
    // wider than that, so with digits of 8 pixels it takes 40.
    for (int count = text.size(); count > 0; count /= 10) {
        line_number_digits++;
    }
    cache.number_strip_width = 0;
    if (line_numbers) {
        cache.number_strip_width = truncate_to<int>((line_number_digits + 1) * font->get_char_size('0').width);
    } else {
        line_number_digits = 0;
    }

    if (!_update_scrollbars()) {
        return; // a bar's handler freed the editor
    }
    const RID ci = get_canvas_item();
    // The first and last rows are often only partly in view; clipping keeps them from painting
    // outside the control.
    VisualServer::get_singleton()->canvas_item_set_clip(ci, true);

    const Ref<StyleBox> &normal = cache.style_normal;
    const Ref<StyleBox> &read_only = cache.style_readonly;
    const float normal_left = normal->get_margin(MARGIN_LEFT);
    RowPainter p(*this, font);
    p.canvas_item = ci;
    p.row_height = row_height;
    p.font_height = truncate_to<int>(font->get_height());
    p.text_left = truncate_to<int>(normal_left + cache.number_strip_width + float(cache.marker_strip_width) +
                                   float(cache.fold_strip_width));
    p.text_right = truncate_to<int>(size.width - normal->get_margin(MARGIN_RIGHT) - cache.minimap_strip_width);

    draw_style_box(normal, Rect2(Point2(), size));
    if (readonly) {
        draw_style_box(read_only, Rect2(Point2(), size));
        draw_caret = false;
    }
    if (has_focus()) {
        draw_style_box(cache.style_focus, Rect2(Point2(), size));
    }

    p.ascent = truncate_to<int>(font->get_ascent());
    const int rows_visible = get_visible_rows();
    p.base_color = readonly ? cache.font_color_readonly : cache.font_color;
    if (syntax_coloring && cache.background_color.a > 0.01f) {
        draw_rect(Rect2(Point2(), size), cache.background_color);
    }
    p.selected_text = get_selection_text();
    // A selection of nothing but blanks would mark half the text, so it is not searched for.
    p.highlight_occurrences = highlight_all_occurrences && !p.selected_text.strip_edges().empty();
    p.caret_wrap = caret_wrap_index();
    p.space_width = truncate_to<int>(font->get_char_size(' ').width);
    p.tab_stop = _tab_width();

    const int first_line = first_visible_line();
    // One row more for the one cut off at the bottom and one for a top row partly scrolled out.
    // The first line's extra rows are added because _draw_rows() counts from that line's first
    // row, even when the view starts further down in it.
    const int rows_to_draw = rows_visible + 1 + (smooth_scroll_enabled ? 1 : 0) + get_line_wrap_count(first_line);
    if (minimap_draw) {
        _draw_minimap(p.text_right, rows_to_draw, first_line);
    }
    _draw_rows(p, first_line, rows_to_draw, line_number_digits);
    p.drawer.finish();

    if (has_focus()) {
        OS::get_singleton()->set_ime_active(true);
        OS::get_singleton()->set_ime_position(get_global_position() + caret_draw_pos + Point2(0, row_height));
    }
}

void TextEdit::_draw_rows(RowPainter &p, int p_first_line, int p_rows_to_draw, int p_line_number_digits) {
    const Size2 size = get_size();
    const Ref<StyleBox> &normal = cache.style_normal;
    const Ref<StyleBox> &read_only = cache.style_readonly;
    const int row_height = p.row_height;
    int text_bottom;
    if (readonly) {
        p.text_top = truncate_to<int>(read_only->get_margin(MARGIN_BOTTOM));
        text_bottom = truncate_to<int>(size.height - read_only->get_margin(MARGIN_BOTTOM));
    } else {
        p.text_top = truncate_to<int>(normal->get_margin(MARGIN_TOP));
        text_bottom = truncate_to<int>(size.height - normal->get_margin(MARGIN_TOP));
    }
    p.shift_x =
        readonly ? truncate_to<int>(truncate_to<int>(read_only->get_offset().x * 0.5f) - normal->get_offset().x * 0.5f)
                 : 0;
    const int shift_y = truncate_to<int>((readonly ? read_only : normal)->get_margin(MARGIN_TOP) * 0.5f);
    // The record describes this draw only: get_rect_at_line_column() must not find lines that have
    // since left the view.
    drawn_line_cache.clear();
    caret_draw_pos = Point2();
    const float fraction = float(scroll_fraction());

    // i counts screen rows from the first row of the first line, including those scrolled out
    // above the view, which are stepped through without being painted.
    int i = 0;
    int line = p_first_line - 1;
    while (i < p_rows_to_draw) {
        line++;
        while (line < text.size() && text.is_hidden(line)) {
            line++;
        }
        if (line >= text.size()) {
            return;
        }
        ColorMap color_map; // a copy: colouring later lines may touch the cache
        if (syntax_coloring) {
            color_map = get_line_color_map(line);
        }
        const Vector<String> rows = get_wrap_rows_text(line);
        const int wraps = get_line_wrap_count(line);
        const bool folded = is_folded(line);
        // Lives across the rows of the line and is passed on by reference, because the color map
        // has entries only where the color changes. A color that starts in one row has to carry on
        // into the next.
        Color color = p.base_color;
        DrawnLine drawn;
        int row_start = 0;
        for (int r = 0; r <= wraps && r < rows.size() && i < p_rows_to_draw; r++, i++) {
            const String &row = rows[r];
            const int wrap_indent = r == 0 ? 0 : _wrap_indent_offset(line);
            const int text_x = p.text_left - cursor.scroll_x + wrap_indent;
            // Rows are placed from the top of the first line, then moved up by the rows and the
            // fraction scrolled out. Rows of 20 with scroll_wrap 1 and a fraction of 0.5 put i = 3
            // at 60 - 20 - 10 = 30, before spacing and margin.
            const int row_top = truncate_to<int>(cache.line_spacing / 2 + i * row_height + shift_y -
                                                 cursor.scroll_wrap * row_height - row_height * fraction);
            if (row_top > text_bottom) {
                return;
            }
            if (r == 0) {
                drawn.top_y = row_top;
            }
            const bool shows = row_top + row_height >= p.text_top;
            const bool caret_row = line == cursor.line && r == p.caret_wrap;
            const bool band = caret_row && highlight_current_line;
            if (shows && band) {
                // An empty row has no characters that would paint the band piece by piece, so it
                // is filled in one go. Otherwise only the gutter part is painted here, and
                // _draw_row_characters() does the rest.
                if (row.empty()) {
                    p.fill(p.shift_x, row_top, p.text_right, row_height, cache.current_line_color);
                } else {
                    p.fill(0, row_top, p.text_left + p.shift_x, row_height, cache.current_line_color);
                }
            }
            // A selected empty row would show nothing, so it gets a mark one space wide, unless
            // that place is scrolled out to the left.
            if (shows && row.empty() && selection.active && line >= selection.from_line && line <= selection.to_line &&
                text_x >= p.text_left) {
                p.fill(p.text_left + p.shift_x, row_top, p.space_width, row_height, cache.selection_color);
            }
            if (r == 0) {
                _draw_gutters(p, line, row_top, p_line_number_digits);
            }
            // Start values for a search of minimum and maximum. If nothing is painted they stay
            // crossed, which get_rect_at_line_column() reads as "no visible column".
            int first_drawn = row.length();
            int last_drawn = 0;
            if (shows) {
                _draw_row_characters(p, line, r, row, row_start, text_x, wrap_indent, row_top, r == wraps && folded,
                                     color, color_map, first_drawn, last_drawn);
            }
            (void)drawn.first_visible_columns.push_back(row_start + first_drawn);
            (void)drawn.last_visible_columns.push_back(row_start + last_drawn);
            // From here on the first column of the next row, since the rows follow each other
            // without a gap.
            row_start += row.length();
        }
        drawn_line_cache[line] = drawn;
    }
}

void TextEdit::_draw_gutters(RowPainter &p, int p_line, int p_row_top, int p_line_number_digits) {
    const int row_height = p.row_height;
    const float normal_left = cache.style_normal->get_margin(MARGIN_LEFT);
    // Without a gutter for the marker, the breakpoint tints the whole row instead.
    if (text.is_breakpoint(p_line) && !draw_breakpoint_gutter) {
        p.fill(p.text_left + p.shift_x, p_row_top, p.text_right - p.text_left, row_height, cache.breakpoint_color);
    }
    const int vgap = row_height * 40 / 100;
    const int hgap = cache.marker_strip_width * 30 / 100;
    if (text.is_bookmark(p_line) && draw_bookmark_gutter) {
        const int diameter = row_height - 2 * vgap;
        Color color = cache.bookmark_color;
        // The theme color may be translucent for other uses; markers are drawn opaque.
        color.a = 1;
        draw_circle(Point2(normal_left + hgap - 2 + diameter / 2, p_row_top + vgap + diameter / 2), diameter, color);
    }
    if (text.is_breakpoint(p_line) && draw_breakpoint_gutter) {
        Color color = cache.breakpoint_color;
        color.a = 1;
        p.fill(normal_left + hgap - 2, p_row_top + vgap, cache.marker_strip_width - 2 * hgap, row_height - 2 * vgap, color);
    }
    if (draw_fold_gutter) {
        const int fgap = cache.fold_strip_width * 30 / 100;
        const int fold_left = truncate_to<int>(cache.marker_strip_width + normal_left + cache.number_strip_width);
        const int fold_icon_width = cache.can_fold_icon->get_width();
        // A folded line gets the folded icon, one with a body the icon for folding. can_fold() may
        // look through many lines, so it is asked only if the line is not folded.
        if (is_folded(p_line)) {
            const Ref<Texture> &icon = cache.folded_icon;
            icon->draw(p.canvas_item,
                       Point2(fold_left + fgap - fold_icon_width / 2 + p.shift_x,
                              p_row_top + (row_height - icon->get_height()) / 2),
                       cache.code_folding_color);
        } else if (can_fold(p_line)) {
            const Ref<Texture> &icon = cache.can_fold_icon;
            icon->draw(p.canvas_item,
                       Point2(fold_left - fgap - fold_icon_width / 2 + 3 + p.shift_x,
                              p_row_top + (row_height - icon->get_height()) / 2),
                       cache.code_folding_color);
        }
    }
    if (cache.number_strip_width != 0) {
        String number = itos(p_line + 1);
        while (number.length() < p_line_number_digits) {
            number = " " + number;
        }
        const int y = p.ascent + truncate_to<int>((row_height - p.font_height) * 0.5f + p_row_top);
        cache.font->draw(p.canvas_item, Point2(cache.marker_strip_width + normal_left + p.shift_x, y), number,
                         text.is_safe(p_line) ? cache.safe_line_number_color : cache.line_number_color);
    }
}

// Draws the caret, or the input method's uncommitted text in its place, at the pen; the pen moves
// past the uncommitted text.
void TextEdit::_draw_caret_at(RowPainter &p, int p_text_x, int &r_pen_x, int p_row_top, int p_caret_width,
                              const Color &p_color) {
    const int row_height = p.row_height;
    float caret_top = (row_height - p.font_height) * 0.5f + p_row_top;
    if (overtype_mode) {
        // In overtype mode the caret is a bar under the character, starting 3 pixels above the
        // bottom of the text.
        caret_top += p.font_height - 3;
    }
    // Noted even if the caret is not painted now, since _draw() places the input method's window
    // by it during the dark half of a blink too.
    caret_draw_pos = Point2(p_text_x + r_pen_x + p.shift_x, caret_top);
    if (!ime_pending_text.empty()) {
        const Ref<Font> &font = cache.font;
        for (int k = 0; k < ime_pending_text.length(); k++) {
            const CharType c = ime_pending_text[k];
            const CharType n = k + 1 < ime_pending_text.length() ? ime_pending_text[k + 1] : 0;
            const int advance = truncate_to<int>(font->get_char_size(c, n).width);
            if (p_text_x + r_pen_x + advance >= p.text_right) {
                break;
            }
            const bool chosen = k >= ime_pending_selection.x && k < ime_pending_selection.x + ime_pending_selection.y;
            p.fill(p_text_x + r_pen_x, p_row_top + row_height, advance, chosen ? 3 : 1, p_color);
            p.drawer.draw_char(p.canvas_item, Point2(p_text_x + r_pen_x + p.shift_x, p.ascent + p_row_top), c, n,
                               p_color);
            r_pen_x += advance;
        }
        return;
    }
    // While something is dragged over the text, the caret shows the drop position even if the
    // blink has it switched off.
    if (!draw_caret && !drop_caret_visible) {
        return;
    }
    Size2 caret_size;
    if (overtype_mode) {
        caret_size = Size2(p_caret_width, block_caret ? 4 : 2);
    } else {
        caret_size = Size2(block_caret ? p_caret_width : 2, p.font_height);
    }
    draw_rect(Rect2(caret_draw_pos, caret_size), cache.caret_color);
}

// Paints one row from left to right: background, selection, occurrences, caret, then the glyph, so
// later parts lie on top. The color and the first and last painted columns go back to _draw_rows()
// through the references.
void TextEdit::_draw_row_characters(RowPainter &p, int p_line, int p_row, const String &p_row_text, int p_row_start,
                                    int p_text_x, int p_wrap_indent, int p_row_top, bool p_folded_end,
                                    Color &r_color, const ColorMap &p_color_map, int &r_first_drawn,
                                    int &r_last_drawn) {
    const Ref<Font> &font = cache.font;
    const int row_height = p.row_height;
    const int length = p_row_text.length();
    const bool caret_row = p_line == cursor.line && p_row == p.caret_wrap;
    const bool band = caret_row && highlight_current_line;
    const int glyph_y_offset = truncate_to<int>((row_height - p.font_height) * 0.5f + p_row_top);
    const int selected_length = p.selected_text.length();
    int match_col = p.highlight_occurrences ? _word_column_in_line(p.selected_text, p_row_text, 3, 0) : -1;
    int pen_x = 0;
    int j = 0;
    for (; j < length; j++) {
        // j counts within the row, column within the line. Colors, selection and caret are given
        // in columns of the line, while the occurrences are searched for in the row's text.
        const int column = p_row_start + j;
        if (syntax_coloring) {
            // The map holds an entry only where the color changes, so without one the last color
            // stays.
            const ColorMap::Element *entry = p_color_map.find(column);
            if (entry) {
                r_color = entry->get().color;
                if (readonly && r_color.a > cache.font_color_readonly.a) {
                    r_color.a = cache.font_color_readonly.a;
                }
            }
        }
        const CharType c = p_row_text[j];
        const CharType next = j + 1 < length ? p_row_text[j + 1] : 0;
        int advance;
        if (c == '\t') {
            // The same rule as in _char_advance(), with the pen measured from the row's start. If
            // the two differ, the caret and the mouse miss the painted characters behind a tab.
            advance = p.tab_stop > 0 ? p.tab_stop - pen_x % p.tab_stop : 0;
        } else {
            advance = truncate_to<int>(font->get_char_size(c, next).width);
        }

        if (p_text_x + pen_x < p.text_left) {
            // Scrolled out to the left: only measured.
            pen_x += advance;
            // The skipped characters leave the band open at the left. If the whole row is scrolled
            // out, the band is filled across; if the last skipped character reaches into view,
            // only its visible rest is. With text_left at 50, a character from 45 to 55 leaves 50
            // to 55 to fill.
            if (band) {
                if (j == length - 1) {
                    p.fill(p.text_left + p.shift_x, p_row_top, p.text_right - p.text_left, row_height,
                           cache.current_line_color);
                } else if (p_text_x + pen_x > p.text_left) {
                    p.fill(p.text_left + p.shift_x, p_row_top, p_text_x + pen_x - (p.text_left + p.shift_x),
                           row_height, cache.current_line_color);
                }
            }
            continue;
        }
        // The character that would reach the right edge ends the row. j stays on it, which the
        // check for the caret after the loop makes use of.
        if (p_text_x + pen_x + advance >= p.text_right) {
            break;
        }

        int x = p_text_x + pen_x + p.shift_x;
        // The start of the selection is inside and its end outside: columns 2 to 5 mark the
        // characters 2, 3 and 4.
        const bool selected = selection.active && p_line >= selection.from_line && p_line <= selection.to_line &&
                              !(p_line == selection.from_line && column < selection.from_column) &&
                              !(p_line == selection.to_line && column >= selection.to_column);
        if (band) {
            // The first character of a continuation row also paints the indent in front of it, and
            // the last character of any row the rest up to the right edge, so the band has no
            // gaps.
            if (p_row > 0 && j == 0) {
                p.fill(x - p_wrap_indent, p_row_top, p_wrap_indent, row_height, cache.current_line_color);
            }
            if (j == length - 1) {
                p.fill(x + advance, p_row_top, p.text_right - (p_text_x + pen_x + advance), row_height,
                       cache.current_line_color);
            }
            p.fill(x, p_row_top, advance, row_height, selected ? cache.selection_color : cache.current_line_color);
        } else if (selected) {
            p.fill(x, p_row_top, advance, row_height, cache.selection_color);
        }

        // Moves on to the next occurrence once this one is passed. With a length of 3 found at 4,
        // columns 4 to 6 are marked and the search goes on from 7.
        if (match_col != -1 && j >= match_col + selected_length) {
            match_col = _word_column_in_line(p.selected_text, p_row_text, 3, j);
        }
        if (match_col != -1 && j >= match_col && j < match_col + selected_length) {
            // The occurrence holding the caret stays unmarked.
            const int match_start = p_row_start + match_col;
            const bool holds_caret =
                    caret_row && cursor.column >= match_start && cursor.column <= match_start + selected_length;
            if (!holds_caret) {
                p.fill(x, p_row_top, advance, row_height, cache.word_highlighted_color);
            }
        }

        const bool caret_here = caret_row && cursor.column == column;
        if (caret_here) {
            // A tab can be very wide, so a block caret on it is only as wide as a space.
            _draw_caret_at(p, p_text_x, pen_x, p_row_top, c == '\t' ? p.space_width : advance, r_color);
            x = p_text_x + pen_x + p.shift_x; // after any uncommitted text
        }

        // The glyph under a block caret is drawn in the caret's background color so it stays
        // readable. That color would carry on along the row; without syntax coloring no map entry
        // replaces it, so the base color is put back at the next character.
        if (caret_here && block_caret && draw_caret && !overtype_mode) {
            r_color = cache.caret_background_color;
        } else if (!syntax_coloring && block_caret) {
            r_color = p.base_color;
        }
        const Color glyph_color = selected && override_selected_font_color ? cache.font_color_selected : r_color;
        // Control characters take up their width but have no glyph of their own.
        if (c > 31) {
            p.drawer.draw_char(p.canvas_item, Point2(x, p.ascent + glyph_y_offset), c, next, glyph_color);
        }
        if (c == '\t' && draw_tabs) {
            const Ref<Texture> &icon = cache.tab_icon;
            icon->draw(p.canvas_item, Point2(x, (row_height - icon->get_height()) / 2 + p_row_top), glyph_color);
        } else if (c == ' ' && draw_spaces) {
            const Ref<Texture> &icon = cache.space_icon;
            icon->draw(p.canvas_item, Point2(x, (row_height - icon->get_height()) / 2 + p_row_top), glyph_color);
        }
        r_first_drawn = MIN(r_first_drawn, j);
        r_last_drawn = MAX(r_last_drawn, j);
        pen_x += advance;

        if (p_folded_end && j == length - 1) {
            const Ref<Texture> &icon = cache.folded_eol_icon;
            if (icon.is_valid()) {
                Color fold_color = cache.code_folding_color;
                fold_color.a = 1;
                icon->draw(p.canvas_item,
                           Point2(p_text_x + pen_x + p.shift_x + icon->get_width() / 2,
                                  (row_height - icon->get_height()) / 2 + p_row_top),
                           fold_color);
            }
        }
    }
    // Draws the caret behind the last painted character: at the end of the line, or at the
    // character where the right edge ended the row. At a cut between rows it does not appear
    // twice, because p.caret_wrap then names the following row.
    if (caret_row && cursor.column == p_row_start + j && p_text_x + pen_x >= p.text_left) {
        _draw_caret_at(p, p_text_x, pen_x, p_row_top, p.space_width, r_color);
    }
}

// -- Minimap --------------------------------------------------------------------------------------

int TextEdit::_minimap_first_line(int p_first_line, int p_rows_to_draw, int &r_view_box_y) const {
    const int minimap_row_height = truncate_to<int>(minimap_line_gap + minimap_cell_size.y);
    const int area_height = text_area_height();
    const int rows_fit = truncate_to<int>(area_height / (minimap_line_gap + minimap_cell_size.y));
    const int view_box_height = (p_rows_to_draw - 1) * minimap_row_height;
    // The box moves over the height it leaves free, in proportion to the scroll position. With 300
    // pixels free, the view at row 50 and a divisor of 150, it lies at 300 * 50 / 150 = 100.
    const double free_scroll =
            std::round(double(area_height - view_box_height) * scroll_position_of_row(p_first_line, 0));
    const double max = bars.v()->get_max();
    r_view_box_y = 0;
    if (rows_fit < max) {
        // With an empty divisor the box stays at the top.
        const double divisor = max - p_rows_to_draw;
        r_view_box_y = divisor != 0 ? truncate_to<int>(free_scroll / divisor) : 0;
        if (p_first_line < 1) {
            return 0;
        }
        int wrap_index = 0;
        int first = (p_first_line - 1) -
                    num_lines_from_rows(p_first_line - 1, 0, -(r_view_box_y / minimap_row_height), wrap_index);
        if (first > 0 && smooth_scroll_enabled) {
            first--;
        }
        // Without wrapping or hiding the count runs past line 0 unchecked.
        return MAX(first + 1, 0);
    }
    const int divisor = rows_fit - p_rows_to_draw;
    r_view_box_y = divisor != 0 ? truncate_to<int>(free_scroll / divisor) : 0;
    return 0;
}

void TextEdit::_draw_minimap(int p_text_right, int p_rows_to_draw, int p_first_line) {
    const RID ci = get_canvas_item();
    VisualServer *vs = VisualServer::get_singleton();
    const int minimap_row_height = truncate_to<int>(minimap_line_gap + minimap_cell_size.y);
    const int rows_fit = truncate_to<int>(text_area_height() / (minimap_line_gap + minimap_cell_size.y));
    const int view_box_height = (p_rows_to_draw - 1) * minimap_row_height;
    int view_box_y = 0;
    int line = _minimap_first_line(p_first_line, p_rows_to_draw, view_box_y);
    // A wrapped first line is drawn from its first row, so its extra rows are granted on top.
    const int rows_to_draw = rows_fit + (line < text.size() ? get_line_wrap_count(line) : 0);

    const Color &background = cache.background_color;
    // The box contrasts with the background: white when even the strongest channel is below half,
    // black otherwise. It is most solid while dragged and faintest at rest.
    Color view_color = MAX(background.r, MAX(background.g, background.b)) < 0.5f ? Color(1, 1, 1) : Color(0, 0, 0);
    view_color.a = minimap_dragging ? 0.25f : (minimap_hovered ? 0.175f : 0.1f);
    vs->canvas_item_add_rect(ci, Rect2(p_text_right + 2, view_box_y, cache.minimap_strip_width, view_box_height),
                             view_color);

    const float cell_width = minimap_cell_size.x;
    const float cell_height = minimap_cell_size.y;
    const int tab_advance = truncate_to<int>(indent_size * cell_width);
    const int right_bound = p_text_right + cache.minimap_strip_width;
    const int caret_wrap = caret_wrap_index();
    const float height = get_size().height;
    int k = 0;
    // Rows below the control cannot show: a long wrapped line would otherwise paint them all.
    for (; line < text.size() && k < rows_to_draw && k * minimap_row_height < height; line++) {
        if (text.is_hidden(line)) {
            continue;
        }
        ColorMap color_map; // a copy: colouring later lines may touch the cache
        if (syntax_coloring) {
            color_map = get_line_color_map(line);
        }
        Color color = readonly ? cache.font_color_readonly : cache.font_color;
        const Vector<String> rows = get_wrap_rows_text(line);
        const int wraps = get_line_wrap_count(line);
        if (wraps < 0) {
            k++;
            continue;
        }
        const int level = get_indent_level(line);
        int row_start = 0;
        for (int w = 0; w <= wraps && w < rows.size() && k < rows_to_draw && k * minimap_row_height < height;
             w++, k++) {
            const String &row = rows[w];
            const int y = k * minimap_row_height;
            const int wrap_indent = w > 0 && level < wrap_width ? truncate_to<int>(cell_width * level) : 0;
            if (highlight_current_line && line == cursor.line && w == caret_wrap) {
                vs->canvas_item_add_rect(ci, Rect2(p_text_right + 2, k * 3, cache.minimap_strip_width, 2),
                                         cache.current_line_color);
            }
            // Neighboring characters of one color are gathered into a run and painted as a single
            // rectangle, since one per character would mean far more draw calls. "ab cd" in one
            // color makes two runs: two cells from column 0 and two from column 3.
            int run_start = 0;
            int run_length = 0;
            int tab_offset = 0;
            Color run_color = color;
            if (row.length() > 0) {
                const ColorMap::Element *entry = color_map.find(row_start);
                if (entry) {
                    run_color = entry->get().color;
                }
            }
            // Captures by reference, so a run is placed with the tab_offset of the moment it is
            // painted. That is why the loop paints the pending run before a tab adds to the
            // offset.
            auto paint = [&](int p_start, int p_count, const Color &p_color) {
                Color fill = p_color;
                fill.a *= 0.6f;
                const int x =
                    truncate_to<int>((p_start + 1) * cell_width + p_text_right + cell_width + wrap_indent + tab_offset);
                vs->canvas_item_add_rect(ci, Rect2(x, y, p_count * cell_width, cell_height), fill);
            };
            for (int j = 0; j < row.length(); j++) {
                const ColorMap::Element *entry = color_map.find(row_start + j);
                if (entry) {
                    color = entry->get().color;
                    if (readonly) {
                        color.a = cache.font_color_readonly.a;
                    }
                }
                const int x_j = truncate_to<int>(j * cell_width + p_text_right + cell_width + wrap_indent + tab_offset);
                const bool in_bounds = x_j < right_bound;
                const CharType c = row[j];
                if (c == '\t' || c == ' ') {
                    if (run_length > 0) {
                        paint(run_start, run_length, run_color);
                        run_length = 0;
                        if (!in_bounds) {
                            break;
                        }
                    } else if (!in_bounds) {
                        break;
                    }
                    if (c == '\t') {
                        tab_offset += tab_advance;
                    }
                    // Blanks are left unpainted; the next run can begin behind them at the
                    // earliest.
                    run_start = j + 1;
                    run_color = color;
                    continue;
                }
                if (color == run_color) {
                    if (run_length == 0) {
                        run_start = j;
                    }
                    run_length++;
                    // Goes on gathering until the row ends or the right bound is passed. At the
                    // last character the run is painted here, since nothing after the loop would
                    // do it.
                    if (in_bounds && j != row.length() - 1) {
                        continue;
                    }
                    paint(run_start, run_length, run_color);
                    run_length = 0;
                    if (!in_bounds) {
                        break;
                    }
                    continue;
                }
                // A change of color ends the run so far, and this character starts the next one
                // with a length of 1. If it is also the last of the row, it is painted just below.
                if (run_length > 0) {
                    paint(run_start, run_length, run_color);
                }
                run_start = j;
                run_length = 1;
                run_color = color;
                if (!in_bounds) {
                    break;
                }
                if (j == row.length() - 1) {
                    paint(run_start, run_length, run_color);
                }
            }
            row_start += row.length();
        }
    }
}

void TextEdit::_minimap_row_at_y(int p_y, int &r_line) const {
    const float row_height = minimap_line_gap + minimap_cell_size.y;
    float rows = (p_y - cache.style_normal->get_margin(MARGIN_TOP)) / row_height;
    rows += float(scroll_fraction());
    const int first = first_visible_line();
    // The same sum _draw() uses for its rows. With another amount the box and the minimap's top
    // line would come out differently from what is on screen.
    const int draw_amount = get_visible_rows() + 1 + (smooth_scroll_enabled ? 1 : 0) + get_line_wrap_count(first);
    // Rows count from the line the minimap draws at its top, so a click picks the line drawn under
    // it (a top line worked out from the line above the view would pick the line above).
    int view_box_y = 0;
    const int top = _minimap_first_line(first, draw_amount, view_box_y);
    int row;
    if (!wrap_enabled && !hiding_enabled) {
        row = truncate_to<int>(std::floor(rows) + top);
    } else {
        int wrap_index = 0;
        if (rows < 0) {
            row = top - (num_lines_from_rows(top, cursor.scroll_wrap, truncate_to<int>(rows - 1), wrap_index) - 1);
        } else {
            row = top + num_lines_from_rows(top, cursor.scroll_wrap, truncate_to<int>(rows + 1), wrap_index) - 1;
        }
    }
    // A point above or below the painted lines picks the first or the last line of the text.
    r_line = CLAMP(row, 0, text.size() - 1);
}
