/*
 * Shows one Control child at a time as a page below a header of tabs that it draws itself. The
 * list of pages is gathered from the children anew whenever it is needed, and title, icon,
 * disabled and hidden state are metadata on the page, so they travel with it. Drawing decides
 * which tabs fit and stores first_drawn_tab, last_drawn_tab, tabs_offset and arrows_shown; clicks,
 * hovering and drops are matched against these values from the last draw. Clicks, drops and hiding
 * a tab select through set_current_tab, which shows the page before it emits the signals. Since
 * handlers may free the container, code after a signal checks the instance id first.
 */
#include "scene/gui/tab_container.h"

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "scene/gui/popup.h"
#include "scene/gui/tabs.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

// Sections: pages and metrics, selection and children, per-tab settings, drawing and resizing,
// input, drag and drop, bindings.

TabContainer::TabContainer() {
    (void)connect("mouse_exited", this, "_on_mouse_exited");
}

// -- Pages and metrics -------------------------------------------------------------------------------

Vector<Control *> TabContainer::_collect_tab_controls() const {
    // A position in this list is the tab index used throughout. It can differ from the child
    // index: with children Timer, A and B, page B is tab 1 but child 2. Invisible pages are
    // included, because _repaint hides the ones that are not current.
    Vector<Control *> controls;
    for (int i = 0; i < get_child_count(); i++) {
        Control *control = Object::cast_to<Control>(get_child(i));
        if (control && !control->is_set_as_toplevel()) {
            (void)controls.push_back(control);
        }
    }
    return controls;
}

// Nothing is cached, so the count follows the children at once, at the price of a pass over them
// per call.
int TabContainer::get_tab_count() const {
    return _collect_tab_controls().size();
}

// An index out of range gives null without an error; the per-tab setters and getters test for that
// and report it themselves.
Control *TabContainer::get_tab_control(int p_idx) const {
    const Vector<Control *> controls = _collect_tab_controls();
    if (p_idx < 0 || p_idx >= controls.size()) {
        return nullptr;
    }
    return controls[p_idx];
}

// A stored "_tab_name" wins over the node's name even when it is empty, which allows a tab with
// only an icon. Drawing and measuring both use this text, so the width fits what is shown.
String TabContainer::_get_translated_title(const Control *p_page) const {
    if (p_page->has_meta("_tab_name")) {
        return tr(String(p_page->get_meta("_tab_name")));
    }
    return tr(String(p_page->get_name()));
}

// Style height plus content height: with style minimums of 8, 10 and 8, a font of 14 and an icon
// of 24 the result is 10 + 24 = 34. It is 0 without tabs, so the callers can use it without a
// separate case.
int TabContainer::_get_header_height() const {
    if (!tabs_visible) {
        return 0;
    }
    // Taking the tallest of the three styles keeps the header from changing height when a tab is
    // selected or disabled.
    const int tab_height = truncate_to<int>(MAX(MAX(get_stylebox("tab_bg")->get_minimum_size().height,
                                       get_stylebox("tab_fg")->get_minimum_size().height),
                                   get_stylebox("tab_disabled")->get_minimum_size().height));
    int content_height = truncate_to<int>(get_font("font")->get_height());
    // Hidden pages count too: the header keeps its height when tabs are hidden or shown.
    const Vector<Control *> controls = _collect_tab_controls();
    for (int i = 0; i < controls.size(); i++) {
        if (!controls[i]->has_meta("_tab_icon")) {
            continue;
        }
        const Ref<Texture> icon(controls[i]->get_meta("_tab_icon"));
        // The entry can hold a null icon, see set_tab_icon, so its presence alone is not enough.
        if (icon.is_valid() && float(icon->get_height()) >= float(content_height)) {
            content_height = icon->get_height();
        }
    }
    return tab_height + content_height;
}

// Icon, gap, text and style padding in one sum: 16 + 4 + 40 + 20 = 80. A hidden tab measures 0, so
// loops can add it without a test.
int TabContainer::_get_tab_width(int p_index) const {
    ERR_FAIL_INDEX_V(p_index, get_tab_count(), 0);
    const Control *page = get_tab_control(p_index);
    if (!page || get_tab_hidden(p_index)) {
        return 0;
    }
    const String title = _get_translated_title(page);
    int width = truncate_to<int>(get_font("font")->get_string_size(title).width);
    const Ref<Texture> icon = page->has_meta("_tab_icon") ? Ref<Texture>(page->get_meta("_tab_icon")) : Ref<Texture>();
    if (icon.is_valid()) {
        width += icon->get_width();
        // The gap separates icon and text, so an icon-only tab does without it; _draw_tab_header
        // follows the same rule.
        if (!title.empty()) {
            width += get_constant("hseparation");
        }
    }
    // Disabled takes precedence over current, as in _draw. The width depends on the style, so a
    // selection can change the widths of two tabs.
    const char *style = get_tab_disabled(p_index) ? "tab_disabled" : (p_index == current_tab ? "tab_fg" : "tab_bg");
    return truncate_to<int>(width + get_stylebox(style)->get_minimum_size().width);
}

// Brings visibility and margins of all pages in line with current_tab and the theme. It emits no
// signal itself, so it can be called whenever either has changed.
void TabContainer::_repaint() {
    const Ref<StyleBox> panel = get_stylebox("panel");
    const Vector<Control *> controls = _collect_tab_controls();
    for (int i = 0; i < controls.size(); i++) {
        Control *control = controls[i];
        if (i != current_tab) {
            control->hide();
            continue;
        }
        control->show();
        // The reset must come first: the panel's margins are added to the present ones below and
        // would pile up with each call.
        control->set_anchors_preset(PRESET_WIDE, true);
        control->set_margins_preset(PRESET_WIDE, PRESET_MODE_MINSIZE, 0);
        if (tabs_visible) {
            control->set_margin(MARGIN_TOP, float(_get_header_height()));
            control->_size_changed();
        }
        // Moves the page inside the panel's border. Right and bottom are subtracted because those
        // margins count from the far edges: with a header of 34 and a border of 6, top becomes 40
        // and right and bottom shrink by 6.
        control->set_margin(MARGIN_TOP, control->get_margin(MARGIN_TOP) + panel->get_margin(MARGIN_TOP));
        control->set_margin(MARGIN_LEFT, control->get_margin(MARGIN_LEFT) + panel->get_margin(MARGIN_LEFT));
        control->set_margin(MARGIN_RIGHT, control->get_margin(MARGIN_RIGHT) - panel->get_margin(MARGIN_RIGHT));
        control->set_margin(MARGIN_BOTTOM, control->get_margin(MARGIN_BOTTOM) - panel->get_margin(MARGIN_BOTTOM));
    }
}

// The largest page in each direction, plus the header's height and the panel's border. The tabs
// add no width: when they don't fit, _draw shows arrows to scroll them.
Size2 TabContainer::get_minimum_size() const {
    Size2 ms;
    const Vector<Control *> controls = _collect_tab_controls();
    for (int i = 0; i < controls.size(); i++) {
        // _repaint hides the pages that are not current, so without the option the minimum follows
        // the selected page; with it, all pages count and the size stays steady across selections.
        if (!use_hidden_tabs_for_min_size && !controls[i]->is_visible_in_tree()) {
            continue;
        }
        const Size2 cms = controls[i]->get_combined_minimum_size();
        ms.x = MAX(ms.x, cms.x);
        ms.y = MAX(ms.y, cms.y);
    }
    if (tabs_visible) {
        ms.y += MAX(MAX(get_stylebox("tab_bg")->get_minimum_size().height,
                        get_stylebox("tab_fg")->get_minimum_size().height),
                    get_stylebox("tab_disabled")->get_minimum_size().height);
        ms.y += get_font("font")->get_height();
    }
    return ms + get_stylebox("panel")->get_minimum_size();
}

// -- Selection and children --------------------------------------------------------------------------

void TabContainer::set_current_tab(int p_current) {
    // Any index outside the pages is refused, -1 included, and then neither state nor signals
    // change. Disabled and hidden tabs are accepted here; the callers that must avoid them test
    // for it.
    ERR_FAIL_INDEX(p_current, get_tab_count());
    const int old_tab = current_tab;
    current_tab = p_current;
    // Done before the signals so that handlers find the new page already shown.
    _repaint();
    const ObjectID self_id = get_instance_id(); // handlers of the signals may free the container
    // Selecting the current tab again reports tab_selected only and leaves previous_tab as it was.
    if (old_tab == current_tab) {
        (void)emit_signal("tab_selected", current_tab);
    } else {
        previous_tab = old_tab;
        (void)emit_signal("tab_selected", current_tab);
        // The argument is read again here: if a tab_selected handler picked another tab,
        // tab_changed carries that newer index.
        if (ObjectDB::get_instance(self_id)) {
            (void)emit_signal("tab_changed", current_tab);
        }
    }
    if (ObjectDB::get_instance(self_id)) {
        update();
    }
}

// Brings current_tab back into range after the pages changed. With three pages and the last one
// current, removing one gives 2 >= 2, so tab 1 is selected.
void TabContainer::_update_current_tab() {
    const int count = get_tab_count();
    if (current_tab >= count) {
        current_tab = count - 1;
    }
    // Runs even when the index was in range, because another page may now stand at it and has to
    // be shown. The index is already stored, so set_current_tab emits tab_selected but not
    // tab_changed.
    if (current_tab >= 0) {
        set_current_tab(current_tab);
    } else {
        // Without pages count - 1 is -1; the index goes back to 0, ready for the next page, and no
        // signal is sent.
        current_tab = 0;
    }
}

void TabContainer::on_child_added(Node *p_child) {
    Container::on_child_added(p_child);
    Control *control = Object::cast_to<Control>(p_child);
    if (!control || control->is_set_as_toplevel()) {
        return;
    }
    // Deferred so that the pages are arranged after the child has been fully added, not in the
    // middle of it.
    call_deferred("_repaint");
    update();
    // The new child is already counted, so 1 means the container had no pages before. Both indices
    // then start over.
    const bool first = get_tab_count() == 1;
    if (first) {
        current_tab = 0;
        previous_tab = 0;
    }
    (void)control->connect("renamed", this, "_child_renamed_callback");
    if (first) {
        (void)emit_signal("tab_changed", current_tab);
    }
}

void TabContainer::on_child_removed(Node *p_child) {
    Container::on_child_removed(p_child);
    Control *control = Object::cast_to<Control>(p_child);
    if (!control || control->is_set_as_toplevel()) {
        return;
    }
    // Deferred so that the pages are counted and one is selected after the removal has finished.
    call_deferred("_update_current_tab");
    // A child that became a page after it was added was never connected.
    if (control->is_connected("renamed", this, "_child_renamed_callback")) {
        control->disconnect("renamed", this, "_child_renamed_callback");
    }
    update();
}

void TabContainer::on_child_moved(Node *p_child) {
    Control *control = Object::cast_to<Control>(p_child);
    if (!control) {
        return;
    }
    Container::on_child_moved(p_child);
    if (control->is_set_as_toplevel()) {
        return;
    }
    const ObjectID self_id = get_instance_id();
    // The selection stays with the position, not with the page: if another page now stands at
    // current_tab, that one is shown. drop_data selects the moved page itself afterwards.
    _update_current_tab();
    if (ObjectDB::get_instance(self_id)) {
        update();
    }
}

// Widths and titles are worked out while drawing, so a redraw is enough to pick up the new name.
void TabContainer::_child_renamed_callback() {
    update();
}

// Lists titles set through set_tab_title only; pages that show their node name are left out, and
// so are empty titles.
void TabContainer::get_translatable_strings(List<String> *p_strings) const {
    const Vector<Control *> controls = _collect_tab_controls();
    for (int i = 0; i < controls.size(); i++) {
        if (!controls[i]->has_meta("_tab_name")) {
            continue;
        }
        const String name = controls[i]->get_meta("_tab_name");
        if (!name.empty()) {
            p_strings->push_back(name);
        }
    }
}

// -- Per-tab settings --------------------------------------------------------------------------------

void TabContainer::set_tab_title(int p_tab, const String &p_title) {
    // Stored on the page rather than in the container, so the title survives reordering and a move
    // to another container.
    Control *child = get_tab_control(p_tab);
    ERR_FAIL_COND(!child);
    child->set_meta("_tab_name", p_title);
    update();
}

// Returns the text before translation; _get_translated_title gives the one that is drawn.
String TabContainer::get_tab_title(int p_tab) const {
    Control *child = get_tab_control(p_tab);
    ERR_FAIL_COND_V(!child, "");
    if (child->has_meta("_tab_name")) {
        return child->get_meta("_tab_name");
    }
    return child->get_name();
}

void TabContainer::set_tab_icon(int p_tab, const Ref<Texture> &p_icon) {
    Control *child = get_tab_control(p_tab);
    ERR_FAIL_COND(!child);
    // Stored as a null object, not removed: the page keeps an "_tab_icon" entry.
    child->set_meta("_tab_icon", Variant(p_icon.ptr()));
    update();
}

Ref<Texture> TabContainer::get_tab_icon(int p_tab) const {
    Control *child = get_tab_control(p_tab);
    ERR_FAIL_COND_V(!child, Ref<Texture>());
    if (child->has_meta("_tab_icon")) {
        return Ref<Texture>(child->get_meta("_tab_icon"));
    }
    return Ref<Texture>();
}

// Keeps a tab from being picked by a click or by set_tab_hidden. A current tab that is disabled
// stays current, and set_current_tab still accepts it.
void TabContainer::set_tab_disabled(int p_tab, bool p_disabled) {
    Control *child = get_tab_control(p_tab);
    ERR_FAIL_COND(!child);
    child->set_meta("_tab_disabled", p_disabled);
    update();
}

bool TabContainer::get_tab_disabled(int p_tab) const {
    Control *child = get_tab_control(p_tab);
    ERR_FAIL_COND_V(!child, false);
    return child->has_meta("_tab_disabled") && bool(child->get_meta("_tab_disabled"));
}

void TabContainer::set_tab_hidden(int p_tab, bool p_hidden) {
    Control *child = get_tab_control(p_tab);
    ERR_FAIL_COND(!child);
    child->set_meta("_tab_hidden", p_hidden);
    update();
    // Re-selects from the tab after p_tab, wrapping; p_tab itself is the last candidate.
    for (int i = 0; i < get_tab_count(); i++) {
        // With four tabs and p_tab 2 the order is 3, 0, 1, 2. The tab just hidden fails the test
        // when its turn comes.
        const int candidate = (p_tab + 1 + i) % get_tab_count();
        if (!get_tab_disabled(candidate) && !get_tab_hidden(candidate)) {
            set_current_tab(candidate);
            return;
        }
    }
    // Reached only when each tab is disabled or hidden: nothing can be selected, so the page is
    // taken off the screen directly.
    child->hide();
}

bool TabContainer::get_tab_hidden(int p_tab) const {
    Control *child = get_tab_control(p_tab);
    ERR_FAIL_COND_V(!child, false);
    return child->has_meta("_tab_hidden") && bool(child->get_meta("_tab_hidden"));
}

void TabContainer::set_tab_align(TabAlign p_align) {
    // The bound is the number of alignments. Alignment enters only into tabs_offset, which _draw
    // computes, so a redraw suffices.
    ERR_FAIL_INDEX(p_align, 3);
    tab_align = p_align;
    update();
}

void TabContainer::set_tabs_visible(bool p_visible) {
    if (p_visible == tabs_visible) {
        return;
    }
    tabs_visible = p_visible;
    // The flag has to be stored first, since _get_header_height returns 0 while tabs_visible is
    // false.
    const int header_height = p_visible ? _get_header_height() : 0;
    const Vector<Control *> controls = _collect_tab_controls();
    for (int i = 0; i < controls.size(); i++) {
        controls[i]->set_margin(MARGIN_TOP, float(header_height));
        controls[i]->_size_changed();
    }
    update();
    // The header's height is part of the minimum size.
    minimum_size_changed();
}

// Affects only the order in which _draw paints the panel and the tabs; no size depends on it.
void TabContainer::set_all_tabs_in_front(bool p_front) {
    if (p_front == all_tabs_in_front) {
        return;
    }
    all_tabs_in_front = p_front;
    update();
}

void TabContainer::set_popup(Node *p_popup) {
    ERR_FAIL_NULL(p_popup);
    // The id is kept instead of a pointer, so get_popup can tell when the popup has been freed. A
    // node that is not a Popup clears the setting.
    popup_id = Object::cast_to<Popup>(p_popup) ? p_popup->get_instance_id() : 0;
    update();
}

// Null means no menu button, so the callers test the result before they use it or reserve room for
// the button.
Popup *TabContainer::get_popup() const {
    if (popup_id == 0) {
        return nullptr;
    }
    Popup *popup = Object::cast_to<Popup>(ObjectDB::get_instance(popup_id));
    if (!popup) {
        popup_id = 0; // freed: the menu button goes with it
    }
    return popup;
}

// Header height and panel border come from the theme and are built into the current page's
// margins, which therefore have to be set again.
void TabContainer::_on_theme_changed() {
    if (get_tab_count() > 0) {
        _repaint();
    }
    update();
}

void TabContainer::_on_mouse_exited() {
    // Redraws only if a highlight was really showing.
    if (menu_hovered || highlighted_arrow >= 0) {
        menu_hovered = false;
        highlighted_arrow = -1;
        update();
    }
}

// -- Drawing and resizing ----------------------------------------------------------------------------

int TabContainer::_get_header_width(bool p_arrows_shown) const {
    // Room for tabs between the side margins and the buttons. With width 400, margin 8, menu 20
    // and two arrows of 12: 400 - 16 - 20 - 24 + 8 = 348.
    const int side_margin = get_constant("side_margin");
    int header_width = truncate_to<int>(get_size().width - side_margin * 2);
    const bool has_popup = get_popup() != nullptr;
    if (has_popup) {
        header_width -= get_icon("menu")->get_width();
    }
    if (p_arrows_shown) {
        header_width -= get_icon("decrement")->get_width() + get_icon("increment")->get_width();
    }
    if (has_popup || p_arrows_shown) {
        // Buttons occupy the right end, so the margin reserved there is given back to the tabs.
        header_width += side_margin;
    }
    return header_width;
}

void TabContainer::_draw_tab_header(const Ref<StyleBox> &p_style, const Color &p_font_color, int p_index, float p_x) {
    const Control *page = get_tab_control(p_index);
    if (!page) {
        return;
    }
    const RID ci = get_canvas_item();
    const int width = _get_tab_width(p_index);
    const int header_height = _get_header_height();
    // The box spans the whole header height, so neighbouring tabs line up whatever their content.
    p_style->draw(ci, Rect2(p_x, 0, width, header_height));

    int content_x = truncate_to<int>(p_x + p_style->get_margin(MARGIN_LEFT));
    const int top = truncate_to<int>(p_style->get_margin(MARGIN_TOP));
    // The middle of the area inside the style's padding: header 34, style height 10 and top margin
    // 5 give 12 + 5 = 17. Icon and text are both centred on it.
    const int center_y = truncate_to<int>((header_height - p_style->get_minimum_size().height) * 0.5f + top);
    const String title = _get_translated_title(page);
    const Ref<Texture> icon = page->has_meta("_tab_icon") ? Ref<Texture>(page->get_meta("_tab_icon")) : Ref<Texture>();
    if (icon.is_valid()) {
        icon->draw(ci, Point2(content_x, center_y - icon->get_height() / 2), Color(1, 1, 1), false, Ref<Texture>());
        if (!title.empty()) {
            content_x += icon->get_width() + get_constant("hseparation");
        }
    }
    const Ref<Font> font = get_font("font");
    // Text is placed by its baseline, hence the ascent: centre 17, font height 14 and ascent 11
    // give 17 - 7 + 11 = 21.
    font->draw(ci, Point2(content_x, truncate_to<int>(center_y - font->get_height() * 0.5f + font->get_ascent())), title,
               p_font_color, -1, Color(1, 1, 1));
}

// Works in a fixed order: decide on arrows, choose the run of tabs that fits, align it, paint,
// then add the buttons. The scroll and offset fields set on the way are what the input code tests
// the pointer against, so a change of tabs needs a redraw before clicks match it.
void TabContainer::_draw() {
    const RID ci = get_canvas_item();
    const Size2 size = get_size();
    const Ref<StyleBox> panel = get_stylebox("panel");
    // Without a header the panel covers the whole control, and the stored scroll values stay as
    // they were.
    if (!tabs_visible) {
        panel->draw(ci, Rect2(0, 0, size.width, size.height));
        return;
    }
    const Ref<StyleBox> tab_fg = get_stylebox("tab_fg");
    const Ref<StyleBox> tab_bg = get_stylebox("tab_bg");
    const Ref<StyleBox> tab_disabled = get_stylebox("tab_disabled");
    const Ref<Texture> incr = get_icon("increment");
    const Ref<Texture> incr_hl = get_icon("increment_highlight");
    const Ref<Texture> decr = get_icon("decrement");
    const Ref<Texture> decr_hl = get_icon("decrement_highlight");
    const Ref<Texture> menu = get_icon("menu");
    const Ref<Texture> menu_hl = get_icon("menu_highlight");
    const Color color_fg = get_color("font_color_fg");
    const Color color_bg = get_color("font_color_bg");
    const Color color_disabled = get_color("font_color_disabled");
    const int side_margin = get_constant("side_margin");
    const int header_height = _get_header_height();
    const bool has_popup = get_popup() != nullptr;
    const int count = get_tab_count();

    // Overflow: the arrows appear once the non-hidden tabs are wider than the header.
    int header_width = truncate_to<int>(size.width - side_margin * 2);
    if (has_popup) {
        header_width -= menu->get_width();
    }
    // Measured against the width without arrows, since they take room only if needed. Tabs of 100,
    // 120 and 100 in a header of 300 reach 320 at the third, so the arrows appear.
    int sum = 0;
    for (int i = 0; i < count; i++) {
        if (get_tab_hidden(i)) {
            continue;
        }
        sum += _get_tab_width(i);
        if (sum > header_width) {
            arrows_shown = true;
            break;
        }
        arrows_shown = false;
    }
    // Now that the arrows are decided, the width is taken again with their room removed.
    header_width = _get_header_width(arrows_shown);
    if (!arrows_shown) {
        // All tabs fit, so an earlier scroll position must not hide the first ones.
        first_drawn_tab = 0;
    }

    // The run drawn from first_drawn_tab; its first tab is taken even when too wide.
    Vector<int> widths;
    int total = 0;
    for (int i = first_drawn_tab; i < count; i++) {
        // A hidden tab keeps an entry of 0, so that widths[j] always belongs to tab
        // first_drawn_tab + j.
        if (get_tab_hidden(i)) {
            (void)widths.push_back(0);
            continue;
        }
        const int width = _get_tab_width(i);
        // With 276 to fill, tabs of 100, 120 and 100 give 100, then 220, and stop before 320: two
        // are drawn.
        if (total + width > header_width && !widths.empty()) {
            break;
        }
        (void)widths.push_back(width);
        total += width;
    }

    // Turns the unused room into the start of the run. With header width 300, side margin 8 and
    // tabs totalling 200, left gives 8, centre 150 + 8 - 100 = 58 and right 8 + 300 - 200 = 108.
    switch (tab_align) {
        case ALIGN_LEFT:
            tabs_offset = side_margin;
            break;
        case ALIGN_CENTER:
            tabs_offset = header_width / 2 + side_margin - total / 2;
            break;
        case ALIGN_RIGHT:
            tabs_offset = side_margin + header_width - total;
            break;
    }

    const Rect2 panel_rect(0, header_height, size.width, size.height - header_height);
    // The panel goes under all tabs here, or further down over the other tabs but under the
    // current one, which then appears joined to the page.
    if (all_tabs_in_front) {
        panel->draw(ci, panel_rect);
    }
    int tab_x = 0;
    int current_x = 0;
    for (int j = 0; j < widths.size(); j++) {
        const int index = first_drawn_tab + j;
        if (get_tab_hidden(index)) {
            continue;
        }
        if (index == current_tab) {
            // Only its place is noted, because it is painted after the others; tab_x still moves
            // on, leaving the gap for it.
            current_x = tab_x;
        } else if (get_tab_disabled(index)) {
            _draw_tab_header(tab_disabled, color_disabled, index, tabs_offset + tab_x);
        } else {
            _draw_tab_header(tab_bg, color_bg, index, tabs_offset + tab_x);
        }
        tab_x += widths[j];
        // Ends up as the last tab of the run that is not hidden. The right arrow and the hit tests
        // depend on it.
        last_drawn_tab = index;
    }
    if (!all_tabs_in_front) {
        panel->draw(ci, panel_rect);
    }
    // The current tab last, over the panel.
    if (count > 0 && current_tab >= first_drawn_tab && current_tab < first_drawn_tab + widths.size()) {
        // A disabled current tab gets the disabled box but keeps the foreground text colour. A
        // current tab scrolled out of the run is not drawn.
        _draw_tab_header(get_tab_disabled(current_tab) ? tab_disabled : tab_fg, color_fg, current_tab,
                         tabs_offset + current_x);
    }

    // Buttons are laid from the right edge inwards: menu, increment, decrement. _gui_input tests
    // the same order and widths, so both must change together.
    int x = truncate_to<int>(size.width);
    if (has_popup) {
        x -= menu->get_width();
        const Ref<Texture> icon = menu_hovered ? menu_hl : menu;
        icon->draw(ci, Point2(x, (header_height - icon->get_height()) / 2), Color(1, 1, 1));
    }
    if (arrows_shown) {
        x -= incr->get_width();
        const Point2 incr_pos(x, (header_height - incr->get_height()) / 2);
        // At the end of the list the arrow is drawn half transparent and without highlight.
        // highlighted_arrow is 1 for increment, 0 for decrement and -1 for neither.
        if (last_drawn_tab < count - 1) {
            (highlighted_arrow == 1 ? incr_hl : incr)->draw(ci, incr_pos, Color(1, 1, 1));
        } else {
            incr->draw(ci, incr_pos, Color(1, 1, 1, 0.5f));
        }
        x -= decr->get_width();
        const Point2 decr_pos(x, (header_height - decr->get_height()) / 2);
        if (first_drawn_tab > 0) {
            (highlighted_arrow == 0 ? decr_hl : decr)->draw(ci, decr_pos, Color(1, 1, 1));
        } else {
            decr->draw(ci, decr_pos, Color(1, 1, 1, 0.5f));
        }
    }
}

// Pulls earlier tabs back into view while they fit.
void TabContainer::_on_resized() {
    // Uses arrows_shown from the last draw; the next one decides it afresh.
    const int header_width = _get_header_width(arrows_shown);
    const int count = get_tab_count();
    int total = 0;
    // Tabs to the right must all fit before an earlier one is brought back. With 300 to fill, four
    // tabs of 100 and first_drawn_tab 2, the sum is 200; tab 1 makes it 300 and fits, tab 0 would
    // make 400 and stops the loop.
    for (int i = first_drawn_tab; i < count; i++) {
        total += _get_tab_width(i);
    }
    for (int i = first_drawn_tab - 1; i >= 0; i--) {
        total += _get_tab_width(i);
        if (total > header_width) {
            break;
        }
        first_drawn_tab--;
    }
}

// Gives -1 off the tabs, which get_drag_data takes as no drag and drop_data as the last position.
int TabContainer::get_tab_idx_at_point(const Point2 &p_point) const {
    const int count = get_tab_count();
    if (count == 0 || p_point.x < tabs_offset || p_point.y > _get_header_height()) {
        return -1;
    }
    int right = get_popup() ? get_icon("menu")->get_width() : 0;
    if (arrows_shown) {
        right += get_icon("increment")->get_width() + get_icon("decrement")->get_width();
    }
    // The menu and arrows lie at the right end, so a point there belongs to no tab.
    if (p_point.x > get_size().width - right) {
        return -1;
    }
    int px = truncate_to<int>(p_point.x) - tabs_offset;
    // last_drawn_tab is from the last draw: pages removed since then are not visited.
    for (int i = first_drawn_tab; i <= last_drawn_tab && i < count; i++) {
        const int width = _get_tab_width(i);
        // The remainder is compared tab by tab. With offset 8 and widths 100, 0 for a hidden tab
        // and 120, x = 150 leaves 142, then 42, and gives tab 2; a width of 0 can never match.
        if (px < width) {
            return i;
        }
        px -= width;
    }
    return -1;
}

void TabContainer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_DRAW:
            _draw();
            break;
        case NOTIFICATION_RESIZED:
            _on_resized();
            break;
        case NOTIFICATION_THEME_CHANGED:
            minimum_size_changed();
            call_deferred("_on_theme_changed"); // after the whole theme change has arrived
            break;
        case NOTIFICATION_TRANSLATION_CHANGED:
            // Translated titles change the text and width of the tabs.
            minimum_size_changed();
            update();
            break;
        default:
            break;
    }
}

// -- Input -------------------------------------------------------------------------------------------

void TabContainer::_gui_input(Ref<InputEvent> p_event) {
    ERR_FAIL_COND(p_event.is_null());
    Popup *popup = get_popup();
    const float width = get_size().width;
    const int menu_width = get_icon("menu")->get_width();
    const int incr_width = get_icon("increment")->get_width();
    const int decr_width = get_icon("decrement")->get_width();

    if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
        // Acts on the press of the left button; releases and other buttons are ignored.
        if (!mb->is_pressed() || mb->get_button_index() != BUTTON_LEFT) {
            return;
        }
        const Point2 pos = mb->get_position();
        if (pos.x < tabs_offset || pos.y > _get_header_height()) {
            return;
        }
        if (popup && pos.x > width - menu_width) {
            const ObjectID self_id = get_instance_id();
            (void)emit_signal("pre_popup_pressed");
            // A handler may have freed the popup or this container.
            if (!ObjectDB::get_instance(self_id)) {
                return;
            }
            // Fetched anew because the handler may have freed the popup or set another one, so the
            // earlier pointer must not be used.
            popup = get_popup();
            if (!popup) {
                return;
            }
            const Vector2 scale = get_global_transform().get_scale();
            const Vector2 popup_scale = popup->get_global_transform().get_scale();
            // Lines up the popup's right edge with the container's and puts it below the menu
            // icon, in global scale. At scale 1, width 400 and a popup of 150 give x = 250.
            const Point2 offset(width * scale.x - popup->get_size().width * popup_scale.x,
                                get_icon("menu")->get_height() * scale.y);
            popup->set_global_position(get_global_position() + offset);
            popup->popup();
            return;
        }
        const int count = get_tab_count();
        if (count == 0) {
            return;
        }
        if (arrows_shown) {
            // The increment area starts left of the menu button. With width 400, menu 20 and
            // arrows of 12, increment lies beyond 368 and decrement beyond 356.
            const int menu_room = popup ? menu_width : 0;
            if (pos.x > width - incr_width - menu_room) {
                if (last_drawn_tab < count - 1) {
                    first_drawn_tab++;
                    update();
                }
                // The click is used up even when there is nothing to scroll to, so it can't select
                // a tab lying under the arrow.
                return;
            }
            if (pos.x > width - incr_width - decr_width - menu_room) {
                if (first_drawn_tab > 0) {
                    first_drawn_tab--;
                    update();
                }
                return;
            }
        }
        // Walks the tabs as they were last drawn, subtracting each width, as get_tab_idx_at_point
        // does.
        float x = pos.x - tabs_offset;
        for (int i = first_drawn_tab; i <= last_drawn_tab && i < count; i++) {
            if (get_tab_hidden(i)) {
                continue;
            }
            const int tab_width = _get_tab_width(i);
            if (x < tab_width) {
                // A disabled tab swallows the click instead of passing it on to the next tab.
                if (!get_tab_disabled(i)) {
                    set_current_tab(i);
                }
                return;
            }
            x -= tab_width;
        }
        return;
    }

    const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
    if (!mm) {
        return;
    }
    const Point2 pos = mm->get_position();
    // Away from the header no button can be highlighted, so any highlight left over is cleared,
    // with a redraw only if there was one.
    if (pos.x < tabs_offset || pos.y > _get_header_height()) {
        if (menu_hovered || highlighted_arrow >= 0) {
            menu_hovered = false;
            highlighted_arrow = -1;
            update();
        }
        return;
    }
    if (popup) {
        if (pos.x >= width - menu_width) {
            if (!menu_hovered) {
                menu_hovered = true;
                // Menu and arrows are never highlighted together.
                highlighted_arrow = -1;
                update();
            }
            return;
        }
        if (menu_hovered) {
            menu_hovered = false;
            update();
        }
    }
    if ((get_tab_count() == 0 || !arrows_shown) && menu_hovered) {
        highlighted_arrow = -1;
        update();
        return;
    }
    const int menu_room = popup ? menu_width : 0;
    int arrow = -1;
    // Increment is tested first because the decrement condition also holds over the increment
    // arrow.
    if (pos.x >= width - incr_width - menu_room) {
        arrow = 1;
    } else if (pos.x >= width - incr_width - decr_width - menu_room) {
        arrow = 0;
    }
    // Moving within one arrow changes nothing, so a redraw happens only when the pointer crosses
    // into or out of one.
    if (arrow != highlighted_arrow) {
        highlighted_arrow = arrow;
        update();
    }
}

// -- Drag and drop -----------------------------------------------------------------------------------

Variant TabContainer::get_drag_data(const Point2 &p_point) {
    // An empty Variant tells the caller that no drag starts here.
    if (!drag_to_rearrange_enabled) {
        return Variant();
    }
    const int tab = get_tab_idx_at_point(p_point);
    if (tab < 0) {
        return Variant();
    }
    hand_over_tab_drag_preview(this, get_tab_icon(tab), get_tab_title(tab));
    // "tabc_element" is both the type that drop_data compares and the key under which it looks up
    // the tab index, so the strings must stay equal.
    return make_tab_drag_data(this, "tabc_element", tab);
}

bool TabContainer::can_drop_data(const Point2 &p_point, const Variant &p_data) {
    (void)p_point;
    // The point plays no part: a drop beside the tabs is accepted too and goes to the last
    // position.
    return drag_to_rearrange_enabled && accepts_tab_drop(this, p_data, "tabc_element");
}

void TabContainer::drop_data(const Point2 &p_point, const Variant &p_data) {
    if (!drag_to_rearrange_enabled) {
        return;
    }
    // Looked up before any page moves, since the stored layout describes the tabs as the user sees
    // them now.
    int hover = get_tab_idx_at_point(p_point);
    const Dictionary data = p_data;
    if (!data.has("type")) {
        return;
    }
    const ObjectID self_id = get_instance_id(); // the selection signals may free the container
    if (String(data.get("type", Variant())) == "tabc_element") {
        const int from = data.get("tabc_element", Variant());
        const NodePath from_path = data.get("from_path", Variant());
        // The same path means reordering within this container; otherwise the page comes from
        // another one.
        if (from_path == get_path()) {
            ERR_FAIL_INDEX(from, get_tab_count());
            if (hover < 0) {
                hover = get_tab_count() - 1;
            }
            // move_child takes a child index, so the target page's own index is used. With
            // children Timer, A, B and C, dropping A on C moves it to child 3, giving Timer, B, C,
            // A, and A is tab 2 as intended.
            move_child(get_tab_control(from), get_tab_control(hover)->get_index());
            set_current_tab(hover);
        } else if (tabs_rearrange_group != -1) {
            TabContainer *from_tabc = Object::cast_to<TabContainer>(get_node(from_path));
            // Pages move between containers only when both are in the same group; a group of -1
            // takes none from outside.
            if (from_tabc && from_tabc->tabs_rearrange_group == tabs_rearrange_group) {
                ERR_FAIL_INDEX(from, from_tabc->get_tab_count());
                Control *moved = from_tabc->get_tab_control(from);
                // Moving a page that holds this container into it would make the tree a cycle.
                ERR_FAIL_COND_MSG(moved == this || moved->is_a_parent_of(this),
                                  "Can't drop a tab whose page holds this tab container.");
                // A node has one parent at a time, so the page leaves its old container before it
                // is added here.
                from_tabc->remove_child(moved);
                add_child(moved);
                // Adding the first page to an empty container emits tab_changed, whose handler may
                // have freed this one.
                if (ObjectDB::get_instance(self_id)) {
                    if (hover < 0) {
                        hover = get_tab_count() - 1;
                    }
                    // The page was appended at the end and now takes the place of the one under
                    // the pointer: A, B, C with X dropped on B becomes A, X, B, C.
                    move_child(moved, get_tab_control(hover)->get_index());
                    set_current_tab(hover);
                }
                // set_current_tab reports tab_changed only for a new index. This one covers a drop
                // on the current index, where the page differs but the number doesn't.
                if (ObjectDB::get_instance(self_id)) {
                    (void)emit_signal("tab_changed", hover);
                }
            }
        }
    }
    if (ObjectDB::get_instance(self_id)) {
        update();
    }
}

// -- Bindings ----------------------------------------------------------------------------------------

void TabContainer::_bind_methods() {
    ClassDB::bind_method("_gui_input", &TabContainer::_gui_input);
    ClassDB::bind_method("get_tab_count", &TabContainer::get_tab_count);
    ClassDB::bind_method("set_current_tab", &TabContainer::set_current_tab);
    ClassDB::bind_method("get_current_tab", &TabContainer::get_current_tab);
    ClassDB::bind_method("get_previous_tab", &TabContainer::get_previous_tab);
    ClassDB::bind_method("get_current_tab_control", &TabContainer::get_current_tab_control);
    ClassDB::bind_method("get_tab_control", &TabContainer::get_tab_control);
    ClassDB::bind_method("set_tab_align", &TabContainer::set_tab_align);
    ClassDB::bind_method("get_tab_align", &TabContainer::get_tab_align);
    ClassDB::bind_method("set_tabs_visible", &TabContainer::set_tabs_visible);
    ClassDB::bind_method("are_tabs_visible", &TabContainer::are_tabs_visible);
    ClassDB::bind_method("set_all_tabs_in_front", &TabContainer::set_all_tabs_in_front);
    ClassDB::bind_method("is_all_tabs_in_front", &TabContainer::is_all_tabs_in_front);
    ClassDB::bind_method("set_tab_title", &TabContainer::set_tab_title);
    ClassDB::bind_method("get_tab_title", &TabContainer::get_tab_title);
    ClassDB::bind_method("set_tab_icon", &TabContainer::set_tab_icon);
    ClassDB::bind_method("get_tab_icon", &TabContainer::get_tab_icon);
    ClassDB::bind_method("set_tab_disabled", &TabContainer::set_tab_disabled);
    ClassDB::bind_method("get_tab_disabled", &TabContainer::get_tab_disabled);
    ClassDB::bind_method("set_tab_hidden", &TabContainer::set_tab_hidden);
    ClassDB::bind_method("get_tab_hidden", &TabContainer::get_tab_hidden);
    ClassDB::bind_method("get_tab_idx_at_point", &TabContainer::get_tab_idx_at_point);
    ClassDB::bind_method("set_popup", &TabContainer::set_popup);
    ClassDB::bind_method("get_popup", &TabContainer::get_popup);
    ClassDB::bind_method("set_drag_to_rearrange_enabled", &TabContainer::set_drag_to_rearrange_enabled);
    ClassDB::bind_method("get_drag_to_rearrange_enabled", &TabContainer::get_drag_to_rearrange_enabled);
    ClassDB::bind_method("set_tabs_rearrange_group", &TabContainer::set_tabs_rearrange_group);
    ClassDB::bind_method("get_tabs_rearrange_group", &TabContainer::get_tabs_rearrange_group);
    ClassDB::bind_method("set_use_hidden_tabs_for_min_size", &TabContainer::set_use_hidden_tabs_for_min_size);
    ClassDB::bind_method("get_use_hidden_tabs_for_min_size", &TabContainer::get_use_hidden_tabs_for_min_size);
    // These are reached by name through connect and call_deferred, so the strings must match those
    // used there.
    ClassDB::bind_method("_child_renamed_callback", &TabContainer::_child_renamed_callback);
    ClassDB::bind_method("_repaint", &TabContainer::_repaint);
    ClassDB::bind_method("_on_theme_changed", &TabContainer::_on_theme_changed);
    ClassDB::bind_method("_on_mouse_exited", &TabContainer::_on_mouse_exited);
    ClassDB::bind_method("_update_current_tab", &TabContainer::_update_current_tab);

    const StringName cls = "TabContainer";
    // tab_selected is sent for each selection, repeated ones too; tab_changed for a new index, for
    // the first page of an empty container and for a page dropped in from another.
    ClassDB::add_signal(cls, MethodInfo("tab_changed", PropertyInfo(Variant::INT, "tab")));
    ClassDB::add_signal(cls, MethodInfo("tab_selected", PropertyInfo(Variant::INT, "tab")));
    // Sent before the popup is opened, so a handler can still fill it or replace it.
    ClassDB::add_signal(cls, MethodInfo("pre_popup_pressed"));

    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "tab_align", PROPERTY_HINT_ENUM, "Left,Center,Right"),
                          "set_tab_align", "get_tab_align");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "current_tab", PROPERTY_HINT_RANGE, "-1,4096,1",
                                            PROPERTY_USAGE_EDITOR),
                          "set_current_tab", "get_current_tab");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "tabs_visible"), "set_tabs_visible", "are_tabs_visible");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "all_tabs_in_front"), "set_all_tabs_in_front",
                          "is_all_tabs_in_front");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "drag_to_rearrange_enabled"),
                          "set_drag_to_rearrange_enabled", "get_drag_to_rearrange_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "use_hidden_tabs_for_min_size"),
                          "set_use_hidden_tabs_for_min_size", "get_use_hidden_tabs_for_min_size");

    ClassDB::bind_integer_constant(cls, "TabAlign", "ALIGN_LEFT", ALIGN_LEFT);
    ClassDB::bind_integer_constant(cls, "TabAlign", "ALIGN_CENTER", ALIGN_CENTER);
    ClassDB::bind_integer_constant(cls, "TabAlign", "ALIGN_RIGHT", ALIGN_RIGHT);
}
