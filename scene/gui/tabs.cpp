/*
 * Implements a horizontal bar of tabs that can be selected, closed, scrolled and dragged, within
 * one bar or between bars of the same rearrange group. Each entry holds its content together with
 * its last geometry: _refresh_tab_layout measures it, and _draw then places it with the alignment
 * and records the last tab drawn, the overflow and whether the arrows are shown. Input, hover and
 * drag hit tests read that recorded state instead of measuring again. Signal handlers may free the
 * bar, so where members are used after an emission, the instance id is looked up first.
 */
#include "scene/gui/tabs.h"

#include <cmath>

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "scene/gui/box_container.h"
#include "scene/gui/label.h"
#include "scene/gui/texture_rect.h"
#include "scene/main/viewport.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

// Sections: metrics and layout, tab list, scrolling, drawing, input, drag and drop, bindings.

Tabs::Tabs() {
    (void)connect("mouse_exited", this, "_on_mouse_exited");
}

// -- Metrics and layout ------------------------------------------------------------------------------

bool Tabs::_shows_close_button(int p_idx) const {
    // The width, the minimum height, the drawing and the click test all ask this one rule, so a
    // tab reserves room for a close button exactly when one is drawn and can be pressed.
    return tab_close_display_policy == CLOSE_BUTTON_SHOW_ALWAYS ||
           (tab_close_display_policy == CLOSE_BUTTON_SHOW_ACTIVE_ONLY && p_idx == current_tab);
}

// The x where the two arrows begin, and so the right edge for tabs. A bar 300 wide with two 16
// pixel arrows gives 268. The space is subtracted even while no arrows are shown, so tabs ending
// at 280 in that bar already count as overflowing.
int Tabs::_arrow_limit() const {
    return truncate_to<int>(get_size().width - get_icon("increment")->get_width() - get_icon("decrement")->get_width());
}

// Sums icon, text, style margins and close button. With a 16 pixel icon, a separation of 4, text
// of 40.3 (rounded up to 41), a style minimum of 10 and a 12 pixel close icon, the result is 16 +
// 4 + 41 + 10 + 12 + 4 = 87. The result depends on current_tab and the disabled flag through the
// style, so a change of either can change the width.
int Tabs::get_tab_width(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, tabs.size(), 0);
    const TabEntry &tab = tabs[p_idx];
    int width = 0;
    if (tab.icon.is_valid()) {
        width += tab.icon->get_width();
        if (!tab.title.empty()) {
            width += get_constant("hseparation");
        }
    }
    // Rounding up keeps the last glyph from being cut, since the text is later drawn with the same
    // rounded width as its limit.
    width = truncate_to<int>(width + std::ceil(get_font("font")->get_string_size(tab.translated_title).width));
    const char *style = tab.disabled ? "tab_disabled" : (p_idx == current_tab ? "tab_fg" : "tab_bg");
    width = truncate_to<int>(width + get_stylebox(style)->get_minimum_size().width);
    if (_shows_close_button(p_idx)) {
        width += get_icon("close")->get_width();
        width += get_constant("hseparation");
    }
    return width;
}

// Measures every tab and assigns left-aligned positions; the alignment is not applied here but by
// _draw. With widths 50, 60, 70 and tab_offset 1, the first pass gives x = 0, 50, 110 and the
// second changes the last two to 0 and 60.
void Tabs::_refresh_tab_layout() {
    const Ref<Font> font = get_font("font");
    int total = 0;
    for (int i = 0; i < tabs.size(); i++) {
        TabEntry &tab = tabs.write[i];
        tab.x = total;
        tab.width = get_tab_width(i);
        tab.text_width = truncate_to<int>(std::ceil(font->get_string_size(tab.translated_title).width));
        total += tab.width;
    }
    // Shown tabs are measured from the first one shown; the ones before it keep their offset from tab 0.
    total = 0;
    for (int i = tab_offset; i < tabs.size(); i++) {
        tabs.write[i].x = total;
        total += tabs[i].width;
    }
}

// Finds what lies under the mouse and emits "tab_hover" only when the tab changes, with -1 when
// the mouse is over none. It is also called deferred after tabs are added or removed, so the bar
// may have left the tree by the time it runs.
void Tabs::_update_hover() {
    if (!is_inside_tree()) {
        return;
    }
    const Point2 point = get_local_mouse_position();
    int hovered = -1;
    bool close_hit = false;
    for (int i = tab_offset; i < tabs.size(); i++) {
        if (get_tab_rect(i).has_point(point)) {
            hovered = i;
        }
        // The close rectangles are those stored by the last draw. A disabled tab can be hovered,
        // but its close button is not picked, so releasing the mouse over it closes nothing.
        if (!tabs[i].disabled && tabs[i].close_rect.has_point(point)) {
            hovered_close = i;
            close_hit = true;
            break;
        }
    }
    if (!close_hit) {
        hovered_close = -1;
    }
    if (hovered != hovered_tab) {
        hovered_tab = hovered;
        (void)emit_signal("tab_hover", hovered_tab);
    }
}

// Resets the hover state without emitting "tab_hover", so entering the same tab again reports it
// anew.
void Tabs::_on_mouse_exited() {
    hovered_close = -1;
    hovered_tab = -1;
    highlighted_arrow = -1;
    update();
}

// The width is 0 because tabs that do not fit are scrolled, which lets a parent shrink the bar
// freely. The height is the tallest of the three styles plus the font, raised by any taller icon:
// style heights 8, 10 and 8 with a font of 14 give 24, and a 32 pixel icon makes it 32.
Size2 Tabs::get_minimum_size() const {
    const Ref<StyleBox> tab_bg = get_stylebox("tab_bg");
    float height = MAX(MAX(tab_bg->get_minimum_size().height, get_stylebox("tab_fg")->get_minimum_size().height),
                       get_stylebox("tab_disabled")->get_minimum_size().height) +
                   get_font("font")->get_height();
    for (int i = 0; i < tabs.size(); i++) {
        if (tabs[i].icon.is_valid()) {
            height = MAX(height, float(tabs[i].icon->get_height()));
        }
        if (_shows_close_button(i)) {
            height = MAX(height, get_icon("close")->get_height() + tab_bg->get_minimum_size().height);
        }
    }
    return Size2(0, height);
}

// -- Tab list ----------------------------------------------------------------------------------------

void Tabs::add_tab(const String &p_title, const Ref<Texture> &p_icon) {
    TabEntry tab;
    tab.title = p_title;
    tab.translated_title = tr(p_title);
    tab.icon = p_icon;
    (void)tabs.push_back(tab);
    _refresh_tab_layout();
    // Deferred so that the hover is worked out after the calling code has finished changing the
    // list.
    call_deferred("_update_hover");
    update();
    minimum_size_changed();
}

void Tabs::remove_tab(int p_idx) {
    ERR_FAIL_INDEX(p_idx, tabs.size());
    tabs.remove(p_idx);
    // Keeps the selection on the same tab when one before it goes: with current_tab 2, removing
    // tab 0 leaves 1. Removing the selected tab itself selects its left neighbour. No
    // "tab_changed" is emitted for either.
    if (current_tab >= p_idx) {
        current_tab--;
    }
    _refresh_tab_layout();
    call_deferred("_update_hover");
    update();
    minimum_size_changed();
    // Removing tab 0 while it is selected leaves -1, which becomes 0, the tab that moved into its
    // place. If the list is now empty, the next check turns that 0 into size - 1, so an emptied
    // bar has current_tab -1.
    if (current_tab < 0) {
        current_tab = 0;
        previous_tab = 0;
    }
    if (current_tab >= tabs.size()) {
        current_tab = tabs.size() - 1;
    }
    // Fewer tabs may leave free room on the right, so the bar scrolls back to fill it.
    _trim_offset();
}

void Tabs::move_tab(int from, int to) {
    if (from == to) {
        return;
    }
    ERR_FAIL_INDEX(from, tabs.size());
    ERR_FAIL_INDEX(to, tabs.size());
    // A copy, because the entry is gone from the list between the removal and the insertion. The
    // target index counts in the final order: moving 0 to 2 in A B C D gives B C A D. current_tab
    // keeps its number, which is why drop_data selects the moved tab itself.
    const TabEntry moved = tabs[from];
    tabs.remove(from);
    (void)tabs.insert(to, moved);
    _refresh_tab_layout();
    update();
}

void Tabs::set_current_tab(int p_current) {
    if (p_current == current_tab) {
        return;
    }
    ERR_FAIL_INDEX(p_current, get_tab_count());
    // Both indices and the layout are up to date before the signal goes out, so a handler sees the
    // new state. The emission stays last because a handler may free the bar. Selecting the tab
    // that is already current returns earlier and emits nothing.
    previous_tab = current_tab;
    current_tab = p_current;
    _refresh_tab_layout();
    update();
    (void)emit_signal("tab_changed", p_current);
}

void Tabs::set_tab_title(int p_tab, const String &p_title) {
    ERR_FAIL_INDEX(p_tab, tabs.size());
    // Source text and translation are stored side by side, so that a language change can translate
    // again from the original. The new width is measured by the redraw; until then get_tab_rect
    // returns the old one.
    tabs.write[p_tab].title = p_title;
    tabs.write[p_tab].translated_title = tr(p_title);
    update();
    minimum_size_changed();
}

String Tabs::get_tab_title(int p_tab) const {
    ERR_FAIL_INDEX_V(p_tab, tabs.size(), "");
    return tabs[p_tab].title;
}

void Tabs::set_tab_icon(int p_tab, const Ref<Texture> &p_icon) {
    ERR_FAIL_INDEX(p_tab, tabs.size());
    tabs.write[p_tab].icon = p_icon;
    update();
    minimum_size_changed();
}

Ref<Texture> Tabs::get_tab_icon(int p_tab) const {
    ERR_FAIL_INDEX_V(p_tab, tabs.size(), Ref<Texture>());
    return tabs[p_tab].icon;
}

void Tabs::set_tab_disabled(int p_tab, bool p_disabled) {
    ERR_FAIL_INDEX(p_tab, tabs.size());
    tabs.write[p_tab].disabled = p_disabled;
    update();
}

bool Tabs::get_tab_disabled(int p_tab) const {
    ERR_FAIL_INDEX_V(p_tab, tabs.size(), false);
    return tabs[p_tab].disabled;
}

Rect2 Tabs::get_tab_rect(int p_tab) const {
    ERR_FAIL_INDEX_V(p_tab, tabs.size(), Rect2());
    // Built from the stored position and width, so it reflects the last layout or draw and spans
    // the full height of the bar. A tab scrolled out on the left still has a rectangle, measured
    // from tab 0, and it can overlap those of the shown tabs.
    return Rect2(tabs[p_tab].x, 0, tabs[p_tab].width, get_size().height);
}

void Tabs::set_tab_align(TabAlign p_align) {
    // The value can arrive from a script as a plain integer, so it is checked against the range
    // before it is stored.
    ERR_FAIL_INDEX(p_align, ALIGN_MAX);
    tab_align = p_align;
    update();
}

void Tabs::set_tab_close_display_policy(CloseButtonDisplayPolicy p_policy) {
    ERR_FAIL_INDEX(p_policy, CLOSE_BUTTON_MAX);
    tab_close_display_policy = p_policy;
    update();
}

// -- Scrolling ---------------------------------------------------------------------------------------

// Scrolls back to the left while one more tab fits before the arrows.
void Tabs::_trim_offset() {
    if (!is_inside_tree()) {
        return;
    }
    const int limit = _arrow_limit();
    // Each round adds up the tabs from one position further left. With four tabs of 100,
    // tab_offset 2 and a limit of 350, the 300 from tab 1 fit and the offset becomes 1; the 400
    // from tab 0 do not, so it stays there. A sum equal to the limit also stops.
    while (tab_offset > 0) {
        int total = 0;
        for (int i = tab_offset - 1; i < tabs.size(); i++) {
            total += tabs[i].width;
        }
        if (total >= limit) {
            break;
        }
        tab_offset--;
        update();
    }
}

void Tabs::ensure_tab_visible(int p_idx) {
    if (!is_inside_tree() || tabs.empty()) {
        return;
    }
    ERR_FAIL_INDEX(p_idx, tabs.size());
    if (p_idx == tab_offset) {
        return;
    }
    // A tab scrolled out on the left becomes the first one shown.
    if (p_idx < tab_offset) {
        tab_offset = p_idx;
        update();
        return;
    }
    const int previous_offset = tab_offset;
    const int limit = _arrow_limit();
    // The positions of the last layout, not recomputed as the offset moves.
    for (int i = previous_offset; i <= p_idx; i++) {
        // Advances the offset once for each tab up to the wanted one whose right edge passes the
        // limit. With tabs of 100, offset 0, a limit of 268 and tab 3 wanted, the edges 300 and
        // 400 pass it, so the offset becomes 2 and tabs 2 and 3 are shown.
        if (tabs[i].x + tabs[i].width > limit) {
            tab_offset++;
        }
    }
    if (tab_offset != previous_offset) {
        update();
    }
}

// -- Drawing -----------------------------------------------------------------------------------------

void Tabs::_draw() {
    // Measures again on every draw, which is what lets the setters for title, icon and disabled
    // state just request a redraw.
    _refresh_tab_layout();
    const RID ci = get_canvas_item();
    const Ref<StyleBox> tab_fg = get_stylebox("tab_fg");
    const Ref<StyleBox> tab_bg = get_stylebox("tab_bg");
    const Ref<StyleBox> tab_disabled = get_stylebox("tab_disabled");
    const Ref<Font> font = get_font("font");
    const Color color_fg = get_color("font_color_fg");
    const Color color_bg = get_color("font_color_bg");
    const Color color_disabled = get_color("font_color_disabled");
    const Ref<Texture> close = get_icon("close");
    const Ref<StyleBox> button = get_stylebox("button");
    const Ref<StyleBox> button_pressed = get_stylebox("button_pressed");
    const Ref<Texture> incr = get_icon("increment");
    const Ref<Texture> decr = get_icon("decrement");
    const Ref<Texture> incr_hl = get_icon("increment_highlight");
    const Ref<Texture> decr_hl = get_icon("decrement_highlight");
    const int hseparation = get_constant("hseparation");
    const Size2 size = get_size();
    const int h = truncate_to<int>(size.height);

    // The total covers all tabs, including those scrolled out, and decides where the run starts.
    // In a bar of 300, a total of 200 starts at 50 when centered and at 100 when right-aligned; a
    // total of 340 would be negative and is held at 0.
    int total = 0;
    for (int i = 0; i < tabs.size(); i++) {
        tabs.write[i].x = total;
        total += get_tab_width(i);
    }
    int x = 0;
    if (tab_align == ALIGN_CENTER) {
        x = MAX(0, truncate_to<int>((size.width - total) * 0.5f));
    } else if (tab_align == ALIGN_RIGHT) {
        x = MAX(0, truncate_to<int>(size.width - total));
    }

    const int limit = _arrow_limit();
    overflow_right = false;
    for (int i = tab_offset; i < tabs.size(); i++) {
        TabEntry &tab = tabs.write[i];
        tab.x = x;
        Ref<StyleBox> style;
        Color color;
        if (tab.disabled) {
            style = tab_disabled;
            color = color_disabled;
        } else if (i == current_tab) {
            style = tab_fg;
            color = color_fg;
        } else {
            style = tab_bg;
            color = color_bg;
        }
        // A tab is drawn whole or not at all. The first one that does not fit ends the run, and if
        // that is already the tab at tab_offset, last_drawn_tab falls below the offset and the
        // click loop visits nothing.
        if (x + tab.width > limit) {
            last_drawn_tab = i - 1;
            overflow_right = true;
            break;
        }
        last_drawn_tab = i;
        style->draw(ci, Rect2(x, 0, tab.width, h));

        x = truncate_to<int>(x + style->get_margin(MARGIN_LEFT));
        const float top = style->get_margin(MARGIN_TOP);
        const int min_height = truncate_to<int>(style->get_minimum_size().height);
        if (tab.icon.is_valid()) {
            tab.icon->draw(ci, Point2(x, truncate_to<int>(top + (h - min_height - tab.icon->get_height()) * 0.5f)), Color(1, 1, 1),
                           false, Ref<Texture>());
            if (!tab.title.empty()) {
                x += tab.icon->get_width() + hseparation;
            }
        }
        // The y passed is the text baseline: the text is centered between the style margins, then
        // the ascent is added. With h 30, margins of 5 above and below, a font height of 14 and an
        // ascent of 11, it is 5 + 3 + 11 = 19. text_width limits how far the text may run.
        font->draw(ci, Point2(x, truncate_to<int>(top + (h - min_height - font->get_height()) * 0.5f + font->get_ascent())),
                   tab.translated_title, color, tab.text_width, Color(1, 1, 1));
        x += tab.text_width;

        if (_shows_close_button(i)) {
            x += hseparation;
            const float rh = close->get_height() + button->get_minimum_size().height;
            const Rect2 rect(x, top + (h - min_height - rh) * 0.5f, close->get_width() + button->get_minimum_size().width,
                             rh);
            if (!tab.disabled && hovered_close == i) {
                (close_pressing ? button_pressed : button)->draw(ci, rect);
            }
            close->draw(ci,
                        Point2(truncate_to<int>(rect.position.x + button->get_margin(MARGIN_LEFT)),
                               truncate_to<int>(rect.position.y + button->get_margin(MARGIN_TOP))),
                        Color(1, 1, 1));
            // Advances by the icon width alone, as get_tab_width counts it, while the stored
            // rectangle also includes the button style's padding.
            x += close->get_width();
            tab.close_rect = rect;
        }
        x = truncate_to<int>(x + style->get_margin(MARGIN_RIGHT));
    }

    // Both arrows appear as soon as either direction can scroll, and the one that cannot is drawn
    // half transparent. Decrement sits at the limit with increment right after it, the same
    // positions _gui_input tests. offset_buttons_visible tells the input code whether those
    // positions are live.
    if (tab_offset > 0 || overflow_right) {
        const int vofs = truncate_to<int>((size.height - incr->get_height()) * 0.5f);
        if (tab_offset > 0) {
            draw_texture(highlighted_arrow == 0 ? decr_hl : decr, Point2(limit, vofs), Color(1, 1, 1), Ref<Texture>());
        } else {
            draw_texture(decr, Point2(limit, vofs), Color(1, 1, 1, 0.5f), Ref<Texture>());
        }
        const Point2 incr_pos(limit + decr->get_width(), vofs);
        if (overflow_right) {
            draw_texture(highlighted_arrow == 1 ? incr_hl : incr, incr_pos, Color(1, 1, 1), Ref<Texture>());
        } else {
            draw_texture(incr, incr_pos, Color(1, 1, 1, 0.5f), Ref<Texture>());
        }
        offset_buttons_visible = true;
    } else {
        offset_buttons_visible = false;
    }
}

void Tabs::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_RESIZED:
            // The order matters: trimming reads the widths and ensure_tab_visible reads the
            // positions that this call stores.
            _refresh_tab_layout();
            _trim_offset();
            ensure_tab_visible(current_tab);
            break;
        case NOTIFICATION_TRANSLATION_CHANGED:
            for (int i = 0; i < tabs.size(); i++) {
                // Translates from the untranslated title, since translating the previous
                // translation again would not find its entry.
                tabs.write[i].translated_title = tr(tabs[i].title);
            }
            minimum_size_changed();
            update();
            break;
        case NOTIFICATION_DRAW:
            _draw();
            break;
        default:
            break;
    }
}

// -- Input -------------------------------------------------------------------------------------------

void Tabs::_gui_input(Ref<InputEvent> p_event) {
    ERR_FAIL_COND(p_event.is_null());
    if (const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
        if (offset_buttons_visible) {
            const int limit = _arrow_limit();
            const float px = mm->get_position().x;
            int arrow = -1;
            // The right arrow is tested first because its area also satisfies the test for the
            // left one. With a limit of 268 and a 16 pixel arrow, x = 290 gives 1 and x = 275
            // gives 0. A redraw is requested only when the highlight changes.
            if (px > limit + get_icon("decrement")->get_width()) {
                arrow = 1;
            } else if (px > limit) {
                arrow = 0;
            }
            if (arrow != highlighted_arrow) {
                highlighted_arrow = arrow;
                update();
            }
        }
        _update_hover();
        return;
    }

    const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr());
    if (!mb) {
        return;
    }
    const int index = mb->get_button_index();
    if (mb->is_pressed() && !mb->get_control()) {
        if (index == BUTTON_WHEEL_UP && scrolling_enabled && offset_buttons_visible && tab_offset > 0) {
            tab_offset--;
            update();
        }
        if (index == BUTTON_WHEEL_DOWN && scrolling_enabled && offset_buttons_visible && overflow_right) {
            tab_offset++;
            // Takes the step back when the tabs from the old offset would still fit before the
            // arrows.
            _trim_offset();
            update();
        }
    }
    // A close takes a press and a release: the press only sets close_pressing, and a release away
    // from every close button cancels it. The bar emits "tab_close" and removes nothing itself,
    // leaving that to the handler.
    if (close_pressing && index == BUTTON_LEFT && !mb->is_pressed()) {
        if (hovered_close != -1) {
            const ObjectID self_id = get_instance_id();
            (void)emit_signal("tab_close", hovered_close);
            if (!ObjectDB::get_instance(self_id)) {
                return; // a handler freed the bar
            }
        }
        close_pressing = false;
        update();
    }
    if (!mb->is_pressed() || !(index == BUTTON_LEFT || (index == BUTTON_RIGHT && select_with_rmb))) {
        return;
    }
    const Point2 pos = mb->get_position();
    // The arrows are handled before the tabs, and a press on one always ends here, even when it
    // cannot scroll, so it never selects a tab.
    if (offset_buttons_visible) {
        const int limit = _arrow_limit();
        if (pos.x > limit + get_icon("decrement")->get_width()) {
            if (overflow_right) {
                tab_offset++;
                update();
            }
            return;
        }
        if (pos.x > limit) {
            if (tab_offset > 0) {
                tab_offset--;
                update();
            }
            return;
        }
    }
    // last_drawn_tab may be stale after removals: only existing tabs are visited.
    for (int i = tab_offset; i <= last_drawn_tab && i < tabs.size(); i++) {
        // Tested before the tab itself, because the button lies inside the tab's area and would
        // otherwise select it. A tab keeps its close_rect after its button stops being drawn, for
        // example once it is no longer the active one, hence the second condition.
        if (tabs[i].close_rect.has_point(pos) && _shows_close_button(i)) {
            close_pressing = true;
            update();
            return;
        }
        if (pos.x >= tabs[i].x && pos.x < tabs[i].x + tabs[i].width) {
            if (!tabs[i].disabled) {
                const ObjectID self_id = get_instance_id();
                set_current_tab(i);
                // set_current_tab may have run a handler that freed the bar. "tab_clicked" follows
                // "tab_changed" and is also sent for a click on the tab already selected, where no
                // change is reported.
                if (ObjectDB::get_instance(self_id)) {
                    (void)emit_signal("tab_clicked", i);
                }
            }
            return;
        }
    }
}

// -- Drag and drop -----------------------------------------------------------------------------------

void hand_over_tab_drag_preview(Control *p_source, const Ref<Texture> &p_icon, const String &p_title) {
    // Builds an icon and label row that follows the mouse. It belongs to this function until
    // set_drag_preview receives it. Only the Control is needed from the source, so the helper does
    // not depend on Tabs.
    HBoxContainer *preview = memnew(HBoxContainer);
    if (p_icon.is_valid()) {
        TextureRect *icon = memnew(TextureRect);
        icon->set_texture(p_icon);
        preview->add_child(icon);
    }
    Label *label = memnew(Label);
    label->set_text(p_title);
    preview->add_child(label);
    if (p_source->is_inside_tree() && p_source->get_viewport()->gui_is_dragging()) {
        p_source->set_drag_preview(preview);
    } else {
        memdelete(preview); // asked outside a drag: nobody would free it
    }
}

Dictionary make_tab_drag_data(const Control *p_source, const char *p_type, int p_tab) {
    Dictionary data;
    // The type name serves both as the value of "type" and as the key of the index: tab 2 of a bar
    // gives type = "tab_element", tab_element = 2 and from_path. The source is named by its path,
    // so the receiver has to look it up and cope with not finding it.
    data["type"] = p_type;
    data[p_type] = p_tab;
    data["from_path"] = p_source->get_path();
    return data;
}

int Tabs::_tab_at_drag_point(const Point2 &p_point) const {
    // Stays -1 when the point is on no drawn tab; get_drag_data then starts no drag, and drop_data
    // takes it as the end of the list.
    int found = -1;
    for (int i = tab_offset; i <= last_drawn_tab; i++) {
        if (get_tab_rect(i).has_point(p_point)) {
            found = i;
        }
    }
    return found;
}

Variant Tabs::get_drag_data(const Point2 &p_point) {
    if (!drag_to_rearrange_enabled) {
        return Variant();
    }
    const int tab = _tab_at_drag_point(p_point);
    if (tab < 0) {
        return Variant();
    }
    hand_over_tab_drag_preview(this, tabs[tab].icon, tabs[tab].translated_title);
    return make_tab_drag_data(this, "tab_element", tab);
}

bool Tabs::can_drop_data(const Point2 &p_point, const Variant &p_data) {
    (void)p_point;
    // The point does not matter, since a drop beside the tabs is accepted too and puts the tab
    // last.
    return drag_to_rearrange_enabled && accepts_tab_drop(this, p_data, "tab_element");
}

void Tabs::drop_data(const Point2 &p_point, const Variant &p_data) {
    if (!drag_to_rearrange_enabled) {
        return;
    }
    int target = _tab_at_drag_point(p_point);
    const Dictionary data = p_data;
    if (!data.has("type")) {
        return;
    }
    const ObjectID self_id = get_instance_id(); // signal handlers below may free the bar
    if (String(data.get("type", Variant())) == "tab_element") {
        const int source = data.get("tab_element", Variant());
        const NodePath from_path = data.get("from_path", Variant());
        if (from_path == get_path()) {
            // In its own bar the last valid index is count - 1, as the move does not lengthen the
            // list; a tab coming from another bar is appended at count instead.
            if (target < 0) {
                target = get_tab_count() - 1;
            }
            move_tab(source, target);
            (void)emit_signal("reposition_active_tab_request", target);
            if (ObjectDB::get_instance(self_id)) {
                set_current_tab(target);
            }
        } else if (tabs_rearrange_group != -1) {
            // The path may lead to nothing or to another kind of node, which the cast turns into
            // null. The group is compared on the actual source bar, not taken from the drag data.
            Tabs *from_tabs = Object::cast_to<Tabs>(get_node(from_path));
            if (from_tabs && from_tabs->tabs_rearrange_group == tabs_rearrange_group) {
                // Checked before either list is touched, because the index comes from the drag
                // data and the source bar may have changed since the drag began.
                if (source < 0 || source >= from_tabs->get_tab_count()) {
                    return; // the source bar has no such tab: nothing changes
                }
                // Copied out first, as remove_tab destroys the source's entry. Icon, titles and
                // disabled flag travel with the copy.
                const TabEntry moved = from_tabs->tabs[source];
                if (target < 0) {
                    target = get_tab_count();
                }
                (void)tabs.insert(target, moved);
                from_tabs->remove_tab(source);
                set_current_tab(target);
                // set_current_tab does nothing when the target equals current_tab, although a
                // different tab now stands there; this emission and the layout refresh below cover
                // that case.
                if (ObjectDB::get_instance(self_id)) {
                    (void)emit_signal("tab_changed", target);
                }
                if (ObjectDB::get_instance(self_id)) {
                    _refresh_tab_layout();
                }
            }
        }
    }
    if (ObjectDB::get_instance(self_id)) {
        update();
    }
}

// -- Bindings ----------------------------------------------------------------------------------------

void Tabs::_bind_methods() {
    // The underscored methods are bound because they are reached by name: _update_hover through
    // call_deferred and _on_mouse_exited through the connection made in the constructor. Renaming
    // one means changing its string in both places.
    ClassDB::bind_method("_gui_input", &Tabs::_gui_input);
    ClassDB::bind_method("_update_hover", &Tabs::_update_hover);
    ClassDB::bind_method("_on_mouse_exited", &Tabs::_on_mouse_exited);
    ClassDB::bind_method("get_tab_count", &Tabs::get_tab_count);
    ClassDB::bind_method("set_current_tab", &Tabs::set_current_tab);
    ClassDB::bind_method("get_current_tab", &Tabs::get_current_tab);
    ClassDB::bind_method("get_previous_tab", &Tabs::get_previous_tab);
    ClassDB::bind_method("set_tab_title", &Tabs::set_tab_title);
    ClassDB::bind_method("get_tab_title", &Tabs::get_tab_title);
    ClassDB::bind_method("set_tab_icon", &Tabs::set_tab_icon);
    ClassDB::bind_method("get_tab_icon", &Tabs::get_tab_icon);
    ClassDB::bind_method("set_tab_disabled", &Tabs::set_tab_disabled);
    ClassDB::bind_method("get_tab_disabled", &Tabs::get_tab_disabled);
    ClassDB::bind_method("remove_tab", &Tabs::remove_tab);
    ClassDB::bind_method("add_tab", &Tabs::add_tab, String(""), Variant());
    ClassDB::bind_method("set_tab_align", &Tabs::set_tab_align);
    ClassDB::bind_method("get_tab_align", &Tabs::get_tab_align);
    ClassDB::bind_method("get_tab_offset", &Tabs::get_tab_offset);
    ClassDB::bind_method("get_offset_buttons_visible", &Tabs::get_offset_buttons_visible);
    ClassDB::bind_method("ensure_tab_visible", &Tabs::ensure_tab_visible);
    ClassDB::bind_method("get_tab_rect", &Tabs::get_tab_rect);
    ClassDB::bind_method("move_tab", &Tabs::move_tab);
    ClassDB::bind_method("set_tab_close_display_policy", &Tabs::set_tab_close_display_policy);
    ClassDB::bind_method("get_tab_close_display_policy", &Tabs::get_tab_close_display_policy);
    ClassDB::bind_method("set_scrolling_enabled", &Tabs::set_scrolling_enabled);
    ClassDB::bind_method("get_scrolling_enabled", &Tabs::get_scrolling_enabled);
    ClassDB::bind_method("set_drag_to_rearrange_enabled", &Tabs::set_drag_to_rearrange_enabled);
    ClassDB::bind_method("get_drag_to_rearrange_enabled", &Tabs::get_drag_to_rearrange_enabled);
    ClassDB::bind_method("set_tabs_rearrange_group", &Tabs::set_tabs_rearrange_group);
    ClassDB::bind_method("get_tabs_rearrange_group", &Tabs::get_tabs_rearrange_group);
    ClassDB::bind_method("set_select_with_rmb", &Tabs::set_select_with_rmb);
    ClassDB::bind_method("get_select_with_rmb", &Tabs::get_select_with_rmb);

    const StringName cls = "Tabs";
    // These signals share one signature, a single tab index; "tab_hover" also uses -1 for no tab.
    for (const char *signal : {"tab_changed", "right_button_pressed", "tab_close", "tab_hover", "tab_clicked"}) {
        ClassDB::add_signal(cls, MethodInfo(signal, PropertyInfo(Variant::INT, "tab")));
    }
    ClassDB::add_signal(cls, MethodInfo("reposition_active_tab_request", PropertyInfo(Variant::INT, "idx_to")));

    // The range starts at -1 because that is the value of an emptied bar. Setting -1 while a tab
    // is selected is refused by the index check in set_current_tab.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "current_tab", PROPERTY_HINT_RANGE, "-1,4096,1",
                                            PROPERTY_USAGE_EDITOR),
                          "set_current_tab", "get_current_tab");
    // The labels are matched to the enum values by position, so their order must follow the enum;
    // the same holds for the close button policy below.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "tab_align", PROPERTY_HINT_ENUM, "Left,Center,Right"),
                          "set_tab_align", "get_tab_align");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "tab_close_display_policy", PROPERTY_HINT_ENUM,
                                       "Show Never,Show Active Only,Show Always"),
                          "set_tab_close_display_policy", "get_tab_close_display_policy");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "scrolling_enabled"), "set_scrolling_enabled",
                          "get_scrolling_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "drag_to_rearrange_enabled"),
                          "set_drag_to_rearrange_enabled", "get_drag_to_rearrange_enabled");

    ClassDB::bind_integer_constant(cls, "TabAlign", "ALIGN_LEFT", ALIGN_LEFT);
    ClassDB::bind_integer_constant(cls, "TabAlign", "ALIGN_CENTER", ALIGN_CENTER);
    ClassDB::bind_integer_constant(cls, "TabAlign", "ALIGN_RIGHT", ALIGN_RIGHT);
    ClassDB::bind_integer_constant(cls, "TabAlign", "ALIGN_MAX", ALIGN_MAX);
    ClassDB::bind_integer_constant(cls, "CloseButtonDisplayPolicy", "CLOSE_BUTTON_SHOW_NEVER",
                                   CLOSE_BUTTON_SHOW_NEVER);
    ClassDB::bind_integer_constant(cls, "CloseButtonDisplayPolicy", "CLOSE_BUTTON_SHOW_ACTIVE_ONLY",
                                   CLOSE_BUTTON_SHOW_ACTIVE_ONLY);
    ClassDB::bind_integer_constant(cls, "CloseButtonDisplayPolicy", "CLOSE_BUTTON_SHOW_ALWAYS",
                                   CLOSE_BUTTON_SHOW_ALWAYS);
    ClassDB::bind_integer_constant(cls, "CloseButtonDisplayPolicy", "CLOSE_BUTTON_MAX", CLOSE_BUTTON_MAX);
}
