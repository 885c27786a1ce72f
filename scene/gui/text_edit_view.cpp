#include "scene/gui/text_edit.h"

// TextEdit view: wrapping and geometry, folding and line markers, caret blink, notifications and
// drawing, scroll bars, minimap. The bodies below are the unwrapped, unscrolled minimum the model
// needs; the full view replaces them.

#include "scene/gui/scroll_bar.h"
#include "scene/main/timer.h"

// -- Wrapping and geometry ------------------------------------------------------------------------

bool TextEdit::is_line_wrapped(int p_line) const {
    (void)p_line;
    return false;
}

int TextEdit::get_line_wrap_count(int p_line) const {
    (void)p_line;
    return 0;
}

PoolStringArray TextEdit::get_line_wrapped_text(int p_line) const {
    PoolStringArray rows;
    (void)rows.push_back(get_line(p_line));
    return rows;
}

int TextEdit::get_line_width(int p_line, int p_wrap_index) const {
    (void)p_wrap_index;
    return text.get_line_width(p_line);
}

int TextEdit::get_visible_rows() const {
    return 0;
}
int TextEdit::get_total_visible_rows() const {
    return text.size();
}
Vector2 TextEdit::get_line_column_at_pos(const Vector2 &p_pos) const {
    (void)p_pos;
    return Vector2();
}
Rect2 TextEdit::get_rect_at_line_column(int p_line, int p_column) const {
    (void)p_line;
    (void)p_column;
    return Rect2(-1, -1, 0, 0);
}
Vector2 TextEdit::get_pos_at_line_column(int p_line, int p_column) const {
    (void)p_line;
    (void)p_column;
    return Vector2(-1, -1);
}
bool TextEdit::is_mouse_over_selection(bool p_edges) const {
    (void)p_edges;
    return false;
}
void TextEdit::center_viewport_to_cursor() {}
void TextEdit::set_v_scroll(double p_scroll) {
    (void)p_scroll;
}
double TextEdit::get_v_scroll() const {
    return 0;
}
void TextEdit::set_h_scroll(int p_scroll) {
    (void)p_scroll;
}
int TextEdit::get_h_scroll() const {
    return 0;
}
void TextEdit::_scroll_moved(double p_value) {
    (void)p_value;
}
void TextEdit::_update_wrap_at() {}
void TextEdit::_v_scroll_input() {
    scroll_animating = false;
    minimap_fast_scroll = false;
}

Vector<String> TextEdit::get_wrap_rows_text(int p_line) const {
    Vector<String> rows;
    (void)rows.push_back(get_line(p_line));
    return rows;
}

int TextEdit::times_line_wraps(int p_line) const {
    (void)p_line;
    return 0;
}

bool TextEdit::line_wraps(int p_line) const {
    (void)p_line;
    return false;
}

int TextEdit::get_line_wrap_index_at_col(int p_line, int p_column) const {
    (void)p_line;
    (void)p_column;
    return 0;
}

int TextEdit::get_char_pos_for_line(int p_px, int p_line, int p_wrap_index) const {
    (void)p_wrap_index;
    if (p_line < 0 || p_line >= text.size()) {
        return 0;
    }
    return column_at_pixel(p_px, text[p_line]);
}

int TextEdit::get_column_x_offset_for_line(int p_column, int p_line) const {
    if (p_line < 0 || p_line >= text.size()) {
        return 0;
    }
    return pixel_at_column(p_column, text[p_line]);
}

namespace {

// Advance of p_char at pixel p_px of its row: a tab runs to the next multiple of the tab width.
int char_advance(const Ref<Font> &p_font, int p_indent_size, CharType p_char, CharType p_next, int p_px) {
    if (p_font.is_null()) {
        return 0;
    }
    if (p_char == '\t') {
        const int tab_width = int(p_font->get_char_size(' ', 0).width * p_indent_size);
        return tab_width > 0 ? tab_width - (p_px % tab_width) : 0;
    }
    return int(p_font->get_char_size(p_char, p_next).width);
}

} // namespace

int TextEdit::column_at_pixel(int p_px, const String &p_row) const {
    int px = 0;
    for (int i = 0; i < p_row.length(); i++) {
        const int advance =
            char_advance(cache.font, indent_size, p_row[i], i + 1 < p_row.length() ? p_row[i + 1] : 0, px);
        if (px + advance / 2 > p_px) {
            return i;
        }
        px += advance;
    }
    return p_row.length();
}

int TextEdit::pixel_at_column(int p_column, const String &p_row) const {
    int px = 0;
    const int end = MIN(p_column, p_row.length());
    for (int i = 0; i < end; i++) {
        px += char_advance(cache.font, indent_size, p_row[i], i + 1 < p_row.length() ? p_row[i + 1] : 0, px);
    }
    return px;
}

int TextEdit::num_lines_from_rows(int p_line_from, int p_wrap_index_from, int p_visible_amount,
                                  int &r_wrap_index) const {
    (void)p_line_from;
    (void)p_wrap_index_from;
    r_wrap_index = 0;
    return ABS(p_visible_amount);
}

double TextEdit::scroll_position_of_row(int p_line, int p_wrap_index) const {
    (void)p_wrap_index;
    return p_line;
}

int TextEdit::first_visible_line() const {
    return CLAMP(cursor.scroll_line, 0, text.size() - 1);
}
int TextEdit::last_fully_visible_line() const {
    return text.size() - 1;
}
int TextEdit::last_fully_visible_wrap_index() const {
    return 0;
}
double TextEdit::partial_row_offset() const {
    return 0;
}
double TextEdit::scroll_fraction() const {
    return 0;
}
void TextEdit::scroll_line_to_top(int p_line, int p_wrap_index) {
    (void)p_line;
    (void)p_wrap_index;
}
void TextEdit::scroll_line_to_center(int p_line, int p_wrap_index) {
    (void)p_line;
    (void)p_wrap_index;
}
void TextEdit::scroll_line_to_bottom(int p_line, int p_wrap_index) {
    (void)p_line;
    (void)p_wrap_index;
}
void TextEdit::follow_caret() {}
void TextEdit::scroll_up_by(float p_rows) {
    (void)p_rows;
}
void TextEdit::scroll_down_by(float p_rows) {
    (void)p_rows;
}
void TextEdit::point_to_line_column(const Point2i &p_point, int &r_line, int &r_column) const {
    (void)p_point;
    r_line = 0;
    r_column = 0;
}
int TextEdit::caret_wrap_index() const {
    return get_line_wrap_index_at_col(cursor.line, cursor.column);
}
int TextEdit::text_area_height() const {
    return int(get_size().height);
}

Size2 TextEdit::get_minimum_size() const {
    return Size2();
}

Control::CursorShape TextEdit::get_cursor_shape(const Point2 &p_pos) const {
    return Control::get_cursor_shape(p_pos);
}

bool TextEdit::can_drop_data(const Point2 &p_point, const Variant &p_data) {
    if (Control::can_drop_data(p_point, p_data)) {
        return true;
    }
    return !readonly && p_data.get_type() == Variant::STRING;
}

// -- Folding and line markers ---------------------------------------------------------------------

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
    return Array();
}
void TextEdit::remove_breakpoints() {}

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
    update();
}

void TextEdit::set_hiding_enabled(bool p_enabled) {
    if (!p_enabled) {
        unhide_all_lines();
    }
    hiding_enabled = p_enabled;
    update();
}

void TextEdit::fold_line(int p_line) {
    (void)p_line;
}
void TextEdit::unfold_line(int p_line) {
    (void)p_line;
}
void TextEdit::toggle_fold_line(int p_line) {
    (void)p_line;
}
void TextEdit::fold_all_lines() {}
bool TextEdit::can_fold(int p_line) const {
    (void)p_line;
    return false;
}
bool TextEdit::is_folded(int p_line) const {
    (void)p_line;
    return false;
}
int TextEdit::get_indent_level(int p_line) const {
    (void)p_line;
    return 0;
}
bool TextEdit::is_line_comment(int p_line) const {
    (void)p_line;
    return false;
}

int TextEdit::num_lines_from(int p_line_from, int p_amount) const {
    ERR_FAIL_INDEX_V(p_line_from, text.size(), ABS(p_amount));
    if (!hiding_enabled) {
        return ABS(p_amount);
    }
    // Lines from p_line_from to the nearest unhidden line in the direction of p_amount, both ends counted.
    const int step = p_amount < 0 ? -1 : 1;
    int count = 0;
    int line = p_line_from;
    while (line >= 0 && line < text.size()) {
        count++;
        if (!text.is_hidden(line) && count > 1) {
            break;
        }
        line += step;
    }
    return count;
}

// -- Caret blink ----------------------------------------------------------------------------------

void TextEdit::cursor_set_blink_enabled(bool p_enabled) {
    caret_blink_enabled = p_enabled;
    draw_caret = true;
}

void TextEdit::cursor_set_blink_speed(float p_speed) {
    ERR_FAIL_COND(p_speed <= 0);
    caret_blink_timer->set_wait_time(p_speed);
}

float TextEdit::cursor_get_blink_speed() const {
    return caret_blink_timer->get_wait_time();
}
void TextEdit::_toggle_draw_caret() {
    draw_caret = !draw_caret;
}
void TextEdit::restart_caret_blink() {}

// -- Notifications and drawing --------------------------------------------------------------------

void TextEdit::_notification(int p_what) {
    if (p_what == NOTIFICATION_ENTER_TREE || p_what == NOTIFICATION_THEME_CHANGED) {
        _update_caches();
    }
}

void TextEdit::_draw() {}
void TextEdit::_draw_minimap(int p_text_right, int p_rows_to_draw, int p_first_line) {
    (void)p_text_right;
    (void)p_rows_to_draw;
    (void)p_first_line;
}
void TextEdit::_update_scrollbars() {}
void TextEdit::_smooth_scroll_step(float p_delta) {
    (void)p_delta;
}
void TextEdit::_drag_cleanup() {}
