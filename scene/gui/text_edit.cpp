#include "scene/gui/text_edit.h"

// Sections: line storage, editing primitives, undo, editing operations, search, caret and
// selection, syntax colouring, settings, construction and theme cache.

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/string/word_bounds.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/scroll_bar.h"
#include "scene/main/timer.h"

// -- Line storage ---------------------------------------------------------------------------------

int leading_whitespace_count(const String &p_text) {
    int count = 0;
    while (count < p_text.length() && (p_text[count] == '\t' || p_text[count] == ' ')) {
        count++;
    }
    return count;
}

void TextEdit::LineStore::insert(int p_at, const String &p_content) {
    LineEntry entry;
    entry.content = p_content;
    (void)lines.insert(p_at, entry);
}

void TextEdit::LineStore::remove(int p_line) {
    if (lines[p_line].breakpoint) {
        breakpoint_count--;
    }
    lines.remove(p_line);
}

void TextEdit::LineStore::set(int p_line, const String &p_content) {
    ERR_FAIL_INDEX(p_line, lines.size());
    LineEntry &entry = lines.ptrw()[p_line];
    entry.content = p_content;
    entry.width_cache = -1;
    entry.wrap_amount_cache = -1;
}

void TextEdit::LineStore::clear() {
    lines.clear();
    breakpoint_count = 0;
    insert(0, String());
}

void TextEdit::LineStore::_rebuild_line_cache(int p_line) const {
    LineEntry &entry = lines.ptrw()[p_line];
    entry.width_cache = 0;
    entry.wrap_amount_cache = -1;
    entry.region_hits.clear();
}

int TextEdit::LineStore::get_line_width(int p_line) const {
    ERR_FAIL_INDEX_V(p_line, lines.size(), -1);
    if (lines[p_line].width_cache == -1) {
        _rebuild_line_cache(p_line);
    }
    return lines[p_line].width_cache;
}

const Map<int, TextEdit::RegionHit> &TextEdit::LineStore::get_color_region_info(int p_line) const {
    static const Map<int, RegionHit> empty;
    ERR_FAIL_INDEX_V(p_line, lines.size(), empty);
    if (lines[p_line].width_cache == -1) {
        _rebuild_line_cache(p_line);
    }
    return lines[p_line].region_hits;
}

int TextEdit::LineStore::get_line_wrap_amount(int p_line) const {
    ERR_FAIL_INDEX_V(p_line, lines.size(), -1);
    return lines[p_line].wrap_amount_cache;
}

void TextEdit::LineStore::set_line_wrap_amount(int p_line, int p_amount) {
    ERR_FAIL_INDEX(p_line, lines.size());
    lines.ptrw()[p_line].wrap_amount_cache = p_amount;
}

void TextEdit::LineStore::reset_line_widths() {
    LineEntry *entries = lines.ptrw();
    for (int i = 0; i < lines.size(); i++) {
        entries[i].width_cache = -1;
    }
}

void TextEdit::LineStore::reset_wrap_counts() {
    LineEntry *entries = lines.ptrw();
    for (int i = 0; i < lines.size(); i++) {
        entries[i].wrap_amount_cache = -1;
    }
}

void TextEdit::LineStore::set_breakpoint(int p_line, bool p_breakpoint) {
    LineEntry &entry = lines.ptrw()[p_line];
    if (entry.breakpoint != p_breakpoint) {
        breakpoint_count += p_breakpoint ? 1 : -1;
    }
    entry.breakpoint = p_breakpoint;
}

// -- Editing primitives ---------------------------------------------------------------------------

void TextEdit::_queue_text_changed() {}
void TextEdit::_queue_cursor_changed() {}
void TextEdit::_restart_idle_timer() {}
void TextEdit::_clear_redo_tail() {}
void TextEdit::_trim_undo_stack() {}
bool TextEdit::_is_in_tree_for_timer(const Timer *p_timer) const {
    return p_timer && p_timer->is_inside_tree();
}

void TextEdit::_base_insert_text(int p_line, int p_char, const String &p_text, int &r_end_line, int &r_end_column) {
    (void)p_line;
    (void)p_char;
    (void)p_text;
    r_end_line = 0;
    r_end_column = 0;
}

void TextEdit::_base_remove_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
    (void)p_from_line;
    (void)p_from_column;
    (void)p_to_line;
    (void)p_to_column;
}

String TextEdit::_base_get_text(int p_from_line, int p_from_column, int p_to_line, int p_to_column) const {
    (void)p_from_line;
    (void)p_from_column;
    (void)p_to_line;
    (void)p_to_column;
    return String();
}

void TextEdit::_insert_text_undoable(int p_line, int p_column, const String &p_text, int *r_end_line,
                                     int *r_end_column) {
    (void)p_line;
    (void)p_column;
    (void)p_text;
    (void)r_end_line;
    (void)r_end_column;
}

void TextEdit::_remove_text_undoable(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
    (void)p_from_line;
    (void)p_from_column;
    (void)p_to_line;
    (void)p_to_column;
}

void TextEdit::_invalidate_from_line(int p_line) {
    (void)p_line;
}
void TextEdit::_do_text_op(const TextOperation &p_op, bool p_reverse) {
    (void)p_op;
    (void)p_reverse;
}

// -- Undo -----------------------------------------------------------------------------------------

void TextEdit::_push_current_op() {}
void TextEdit::begin_complex_operation() {}
void TextEdit::end_complex_operation() {}
void TextEdit::undo() {}
void TextEdit::redo() {}
bool TextEdit::has_undo() const {
    return false;
}
bool TextEdit::has_redo() const {
    return false;
}

void TextEdit::clear_undo_history() {
    current_op = TextOperation();
    undo_stack_pos = nullptr;
    undo_stack.clear();
}

void TextEdit::set_undo_stack_max_size(int p_size) {
    undo_stack_max_size = p_size;
}

// -- Editing operations ---------------------------------------------------------------------------

void TextEdit::set_text(const String &p_text) {
    (void)p_text;
}

String TextEdit::get_text() const {
    return String();
}

String TextEdit::get_line(int p_line) const {
    if (p_line < 0 || p_line >= text.size()) {
        return String();
    }
    return text[p_line];
}

int TextEdit::get_line_count() const {
    return text.size();
}
void TextEdit::set_line(int p_line, const String &p_text) {
    (void)p_line;
    (void)p_text;
}
void TextEdit::insert_text_at_cursor(const String &p_text) {
    (void)p_text;
}
void TextEdit::_insert_at_cursor(const String &p_text) {
    (void)p_text;
}

void TextEdit::clear_text() {
    clear_undo_history();
    text.clear();
    selection.active = false;
    cursor.preferred_x = 0;
    cursor.line = 0;
    cursor.column = 0;
    cursor.scroll_x = 0;
    cursor.scroll_line = 0;
    cursor.scroll_wrap = 0;
}

void TextEdit::increase_indent() {}
void TextEdit::decrease_indent() {}
void TextEdit::backspace_at_cursor() {}

void TextEdit::_text_changed_emit() {
    (void)emit_signal("text_changed");
    text_changed_pending = false;
}

void TextEdit::_cursor_changed_emit() {
    (void)emit_signal("cursor_changed");
    cursor_changed_pending = false;
}

// -- Search ---------------------------------------------------------------------------------------

PoolIntArray TextEdit::search(const String &p_key, uint32_t p_search_flags, int p_from_line, int p_from_column) const {
    (void)p_key;
    (void)p_search_flags;
    (void)p_from_line;
    (void)p_from_column;
    return PoolIntArray();
}

// -- Caret and selection --------------------------------------------------------------------------

void TextEdit::cursor_set_line(int p_line, bool p_follow, bool p_allow_hidden, int p_wrap_index) {
    (void)p_line;
    (void)p_follow;
    (void)p_allow_hidden;
    (void)p_wrap_index;
}

void TextEdit::cursor_set_column(int p_column, bool p_follow) {
    (void)p_column;
    (void)p_follow;
}

void TextEdit::select(int p_from_line, int p_from_column, int p_to_line, int p_to_column) {
    (void)p_from_line;
    (void)p_from_column;
    (void)p_to_line;
    (void)p_to_column;
}

void TextEdit::select_all() {}

void TextEdit::deselect() {
    selection.active = false;
    update();
}

int TextEdit::get_selection_from_line() const {
    return -1;
}
int TextEdit::get_selection_from_column() const {
    return -1;
}
int TextEdit::get_selection_to_line() const {
    return -1;
}
int TextEdit::get_selection_to_column() const {
    return -1;
}
String TextEdit::get_selection_text() const {
    return String();
}
String TextEdit::get_word_under_cursor() const {
    return String();
}
void TextEdit::start_drag_selection() {}
void TextEdit::extend_selection_by_word() {}
void TextEdit::extend_selection_by_line() {}
void TextEdit::_click_selection_held() {}
void TextEdit::scroll_up_one_line() {}
void TextEdit::finish_shift_selection() {}

// -- Syntax colouring -----------------------------------------------------------------------------

void TextEdit::add_keyword_color(const String &p_keyword, const Color &p_color) {
    keyword_colors[p_keyword] = p_color;
    line_color_cache.clear();
    update();
}

bool TextEdit::has_keyword_color(const String &p_keyword) const {
    return keyword_colors.has(p_keyword);
}

Color TextEdit::get_keyword_color(const String &p_keyword) const {
    ERR_FAIL_COND_V(!keyword_colors.has(p_keyword), Color());
    return keyword_colors[p_keyword];
}

void TextEdit::add_color_region(const String &p_begin_key, const String &p_end_key, const Color &p_color,
                                bool p_line_only) {
    (void)p_begin_key;
    (void)p_end_key;
    (void)p_color;
    (void)p_line_only;
}

void TextEdit::clear_colors() {}

void TextEdit::set_syntax_coloring(bool p_enabled) {
    syntax_coloring = p_enabled;
    update();
}

const TextEdit::ColorMap &TextEdit::get_line_color_map(int p_line) const {
    return line_color_cache[p_line];
}

int TextEdit::region_open_at_line_start(int p_line) const {
    (void)p_line;
    return -1;
}

TextEdit::ColorRegion TextEdit::region_at(int p_index) const {
    if (p_index < 0 || p_index >= color_regions.size()) {
        return ColorRegion();
    }
    return color_regions[p_index];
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
    v_scroll->enable_smooth_scroll(p_enabled);
}

void TextEdit::set_deselect_on_focus_loss_enabled(bool p_enabled) {
    deselect_on_focus_loss_enabled = p_enabled;
    if (p_enabled && selection.active && !has_focus()) {
        selection.active = false;
        update();
    }
}

int TextEdit::get_line_height() const {
    const float font_height = cache.font.is_valid() ? cache.font->get_height() : 0.0f;
    return int(cache.line_spacing + font_height);
}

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
    cache.row_height = int(font_height + float(cache.line_spacing));
    take(cache.tab_icon, get_icon("tab"));
    take(cache.space_icon, get_icon("space"));
    take(cache.folded_icon, get_icon("folded"));
    take(cache.can_fold_icon, get_icon("fold"));
    take(cache.folded_eol_icon, get_icon("GuiEllipsis", "EditorIcons"));
    if (text.get_font() != cache.font) {
        text.set_font(cache.font);
    }
}

TextEdit::TextEdit() {
    text.set_indent_size(4);
    text.set_color_regions(&color_regions);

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

    h_scroll = memnew(HScrollBar);
    v_scroll = memnew(VScrollBar);
    add_child(h_scroll);
    add_child(v_scroll);
    (void)h_scroll->connect("value_changed", this, "_scroll_moved");
    (void)v_scroll->connect("value_changed", this, "_scroll_moved");
    (void)v_scroll->connect("scrolling", this, "_v_scroll_input");

    caret_blink_timer = memnew(Timer);
    add_child(caret_blink_timer);
    caret_blink_timer->set_wait_time(0.65f);
    (void)caret_blink_timer->connect("timeout", this, "_toggle_draw_caret");
    caret_blink_enabled = false;
    draw_caret = true;

    idle_detect_timer = memnew(Timer);
    add_child(idle_detect_timer);
    idle_detect_timer->set_one_shot(true);
    // A setting of 0 or less is refused by the timer, which keeps its own default.
    idle_detect_timer->set_wait_time(float(read_setting("gui/timers/text_edit_idle_detect_sec", 3)));
    (void)idle_detect_timer->connect("timeout", this, "_push_current_op");

    click_selection_timer = memnew(Timer);
    add_child(click_selection_timer);
    click_selection_timer->set_wait_time(0.05f);
    (void)click_selection_timer->connect("timeout", this, "_click_selection_held");

    current_op.type = TextOperation::TYPE_NONE;
    undo_stack_max_size = int(read_setting("gui/common/text_edit_undo_stack_max_size", 1024));

    menu = memnew(PopupMenu);
    add_child(menu);
    readonly = true;
    set_readonly(false);
    (void)menu->connect("id_pressed", this, "menu_option");

    first_draw_pending = true;
}

TextEdit::~TextEdit() = default;
