/*
 * Holds a list of item records and presents it as a vertical menu that can be measured, drawn,
 * hit-tested and driven by mouse, keys, typed search or shortcuts. current_index is the
 * highlighted row and submenu_index the row whose submenu waits for the timer, with -1 for none.
 * _gui_input turns events into a new highlight, a scroll, activate_item or _activate_submenu, and
 * the last places a submenu from the row positions that _draw stored. Measuring, drawing and
 * hit-testing each add up the rows on their own, so their height rules must agree or clicks land
 * on the wrong item. Signals may free the menu or change the list, which is why ids are looked up
 * and items copied around them.
 */
#include "scene/gui/popup_menu.h"

#include <algorithm>
#include <vector>

#include "core/config/project_settings.h"
#include "core/math/math_funcs.h"
#include "core/math/truncate.h"
#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/base_button.h"
#include "scene/main/timer.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

namespace {

// This helper and the two below count a missing theme resource as 0, so layout code can pass a
// lookup's result without testing it.
int texture_width(const Ref<Texture> &p_texture) {
    return p_texture.is_valid() ? p_texture->get_width() : 0;
}

float font_height(const Ref<Font> &p_font) {
    return p_font.is_valid() ? p_font->get_height() : 0;
}

float string_width(const Ref<Font> &p_font, const String &p_text) {
    return p_font.is_valid() ? p_font->get_string_size(p_text).width : 0;
}

// floor((a - b) / 2) in double precision: an odd difference puts the extra pixel below.
int centred(double p_space, double p_content) {
    // Floor differs from plain truncation when the content is taller than the space: (10 - 15) / 2
    // gives -3, not -2, so it still sticks out further below than above.
    return truncate_to<int>(Math::floor((p_space - p_content) / 2.0));
}

} // namespace

// -- Construction ----------------------------------------------------------------------------------

PopupMenu::PopupMenu() {
    set_focus_mode(FOCUS_ALL);
    set_as_toplevel(true);
    // The timer delays submenus opened by hovering. It is one-shot, so one start gives at most one
    // call of _submenu_timeout, which is connected by name and therefore has to stay bound in
    // _bind_methods.
    submenu_timer = memnew(Timer);
    submenu_timer->set_wait_time(0.3f);
    submenu_timer->set_one_shot(true);
    (void)submenu_timer->connect("timeout", this, "_submenu_timeout");
    add_child(submenu_timer);
}

// The shortcuts' "changed" connections go with this object; the map only drops its references.
PopupMenu::~PopupMenu() = default;

// Arms the click guard and then runs the common opening. The guard has to be set here for each
// opening because _gui_input clears it at the first release or once the pointer has moved far
// enough. The centred variants of Popup call _popup directly and do not pass through this method.
void PopupMenu::popup(const Rect2 &p_bounds) {
    grab_click_focus(); // reports outside the tree; the opening goes on
    blocked_motion = Vector2();
    click_blocked = true; // the release that ends the opening click does nothing
    _popup(p_bounds, false);
}

void PopupMenu::set_submenu_popup_delay(float p_seconds) {
    // Zero and negative delays become 0.01 seconds, so the timer is given a positive wait time.
    submenu_timer->set_wait_time(p_seconds > 0 ? p_seconds : 0.01f);
}

float PopupMenu::get_submenu_popup_delay() const {
    return submenu_timer->get_wait_time();
}

// -- Layout queries ----------------------------------------------------------------------------------

float PopupMenu::_row_height(const Item &p_item) const {
    // Height of a row without the separation: the taller of font and icon, so font 14 with icon 16
    // gives 16. _get_mouse_over relies on this matching the height _draw computes for itself.
    const bool labelled_separator = p_item.separator && !p_item.translated_text.empty();
    float h = font_height(get_font(labelled_separator ? "font_separator" : "font"));
    if (p_item.icon.is_valid()) {
        h = MAX(h, float(p_item.icon->get_height()));
    }
    return h;
}

String PopupMenu::_get_accel_text(int p_item) const {
    ERR_FAIL_INDEX_V(p_item, items.size(), String());
    const Item &item = items[p_item];
    // A shortcut takes precedence, so an accelerator set on the same item is not shown. An item
    // with neither gives an empty string.
    if (item.shortcut.is_valid()) {
        return item.shortcut->get_as_text();
    }
    if (item.accelerator) {
        return keycode_get_string(item.accelerator);
    }
    return String();
}

// Heights are summed row by row, while the width is built from columns. Widest text, icon and
// accelerator may come from different items, since _draw lines the columns up across the menu:
// texts of 80 and 60, an icon of 16 and an accelerator of 30 with hseparation 4 need 80 + (16 + 4)
// + (30 + 8) = 138 plus the panel.
Size2 PopupMenu::get_minimum_size() const {
    const int vsep = get_constant("vseparation");
    const int hsep = get_constant("hseparation");
    const Ref<StyleBox> panel = get_stylebox("panel");
    Size2 min = panel.is_valid() ? panel->get_minimum_size() : Size2();
    const Ref<Font> font = get_font("font");
    const Ref<Font> separator_font = get_font("font_separator");
    // In float: a theme's separation may be as large as an int goes.
    const float check_w =
        float(MAX(texture_width(get_icon("checked")), texture_width(get_icon("radio_checked")))) + float(hsep);
    if (items.empty()) {
        return min;
    }
    float max_w = 0;
    int icon_w = 0;
    int accel_w = 0;
    bool any_checkable = false;
    const int submenu_w = texture_width(get_icon("submenu"));
    for (int i = 0; i < items.size(); i++) {
        const Item &item = items[i];
        const bool labelled_separator = item.separator && !item.translated_text.empty();
        // The font height is cut to whole pixels, so 14.6 counts as 14 in the total.
        float h = truncate_to<int>(font_height(labelled_separator ? separator_font : font));
        if (item.icon.is_valid()) {
            h = MAX(h, float(item.icon->get_height()));
            icon_w = MAX(icon_w, item.icon->get_width() + hsep);
        }
        float w = item.h_offset;
        if (item.checkable_kind != 0) {
            any_checkable = true;
        }
        w += string_width(item.separator ? separator_font : font, item.translated_text);
        h += vsep;
        // The same test decides in _draw whether the key text is painted, so room is reserved for
        // the texts that appear. The doubled hseparation keeps them away from the labels.
        if (item.accelerator != 0 || (item.shortcut.is_valid() && item.shortcut->is_valid())) {
            accel_w = MAX(accel_w, truncate_to<int>(hsep * 2 + string_width(font, _get_accel_text(i))));
        }
        if (!item.submenu.empty()) {
            w += submenu_w;
        }
        max_w = MAX(max_w, w);
        // The height includes one vseparation per row, the first and last included, in line with
        // the bands used by _get_mouse_over.
        min.height += h;
    }
    min.width += max_w + icon_w + accel_w;
    // One checkable item is enough to reserve the mark column, and it is added once because the
    // other rows are indented by it too.
    if (any_checkable) {
        min.width += check_w;
    }
    return min;
}

// Walks down the rows until one ends below the point. With a panel offset of 4, vseparation 4 and
// rows of 16, the first row covers y from 4 up to but not including 24 and the second from 24 to
// 44. Separators and disabled items are returned like others, so callers test for them. -1 means
// the point is beside, above or below the rows.
int PopupMenu::_get_mouse_over(const Point2 &p_point) const {
    if (p_point.x < 0 || p_point.x >= get_size().width) {
        return -1;
    }
    const Ref<StyleBox> panel = get_stylebox("panel");
    float y = panel.is_valid() ? panel->get_offset().y : 0;
    if (y > p_point.y) {
        return -1;
    }
    const int vsep = get_constant("vseparation");
    for (int i = 0; i < items.size(); i++) {
        y += vsep; // the gap above a row belongs to it
        y += _row_height(items[i]);
        if (y > p_point.y) {
            return i;
        }
    }
    return -1;
}

// Makes the menu's hit area larger than its rectangle. The close areas lie over the parent menu,
// and the motion branch of _gui_input can hide this submenu only if pointer events there are
// delivered to it. The opener's rectangle counts as inside as well.
bool PopupMenu::has_point(const Point2 &p_point) const {
    if (opener_rect.has_point(p_point)) {
        return true;
    }
    for (const List<Rect2>::Element *E = close_areas.front(); E; E = E->next()) {
        if (E->get().has_point(p_point)) {
            return true;
        }
    }
    return Control::has_point(p_point);
}

String PopupMenu::get_tooltip(const Point2 &p_pos) const {
    // The row lookup does not filter, so a disabled item still shows its tooltip.
    const int over = _get_mouse_over(p_pos);
    return over < 0 ? String() : items[over].tooltip;
}

void PopupMenu::get_translatable_strings(List<String> *p_strings) const {
    // Adds to the caller's list without clearing it; items with an empty label contribute nothing.
    for (int i = 0; i < items.size(); i++) {
        if (!items[i].translated_text.empty()) {
            p_strings->push_back(items[i].translated_text);
        }
    }
}

// -- Drawing -----------------------------------------------------------------------------------------

void PopupMenu::_draw() {
    const RID ci = get_canvas_item();
    const Size2 size = get_size();
    const Ref<StyleBox> panel = get_stylebox("panel");
    const Ref<StyleBox> hover = get_stylebox("hover");
    const Ref<StyleBox> separator = get_stylebox("separator");
    const Ref<StyleBox> separator_left = get_stylebox("labeled_separator_left");
    const Ref<StyleBox> separator_right = get_stylebox("labeled_separator_right");
    const Ref<Font> font = get_font("font");
    const Ref<Font> separator_font = get_font("font_separator");
    const Ref<Texture> check[2] = {get_icon("unchecked"), get_icon("checked")};
    const Ref<Texture> radio[2] = {get_icon("radio_unchecked"), get_icon("radio_checked")};
    const Ref<Texture> submenu = get_icon("submenu");
    const int vsep = get_constant("vseparation");
    const int hsep = get_constant("hseparation");
    const Color font_color = get_color("font_color");
    const Color font_color_disabled = get_color("font_color_disabled");
    const Color font_color_accel = get_color("font_color_accel");
    const Color font_color_hover = get_color("font_color_hover");
    const Color font_color_separator = get_color("font_color_separator");
    const Color white(1, 1, 1, 1);

    if (panel.is_valid()) {
        panel->draw(ci, Rect2(Point2(), size));
    }
    const Point2 panel_offset = panel.is_valid() ? panel->get_offset() : Point2();
    const Size2 panel_min = panel.is_valid() ? panel->get_minimum_size() : Size2();
    const float panel_right = panel.is_valid() ? panel->get_margin(MARGIN_RIGHT) : 0;

    // A first pass over the items finds the column widths, because one icon or mark indents the
    // labels of the other rows as well. With icons of 16, marks of 12 and hseparation 4, the
    // labels start 20 + 16 = 36 to the right of content_x.
    int icon_column = 0;
    bool any_checkable = false;
    for (int i = 0; i < items.size(); i++) {
        icon_column = MAX(icon_column, texture_width(items[i].icon));
        any_checkable = any_checkable || items[i].checkable_kind != 0;
    }
    if (icon_column > 0) {
        icon_column += hsep;
    }
    // Measured from the checked textures, as in get_minimum_size; the room reserved there and the
    // indent used here have to be the same.
    const int check_column = any_checkable ? MAX(texture_width(check[1]), texture_width(radio[1])) + hsep : 0;
    const int half_gap = vsep / 2;
    // Full height of a separator's style box, its centre plus its margins, cut to whole pixels. A
    // missing box gives 0.
    const auto line_height = [](const Ref<StyleBox> &p_box) {
        return p_box.is_valid() ? truncate_to<int>(p_box->get_center_size().height + p_box->get_minimum_size().height) : 0;
    };

    // row_top is the top of a row's content, half a separation below the start of its band. With
    // an offset of 4, vseparation 4 and rows of 16, the contents start at 6, 26 and 46.
    float row_top = panel_offset.y + half_gap;
    float previous_height = 0;
    for (int i = 0; i < items.size(); i++) {
        if (i > 0) {
            row_top += previous_height + vsep;
        }
        const Item &item = items[i];
        const bool labelled_separator = item.separator && !item.translated_text.empty();
        const float text_height = font_height(labelled_separator ? separator_font : font);
        const float h = item.icon.is_valid() ? MAX(float(item.icon->get_height()), text_height) : text_height;
        previous_height = h;

        // The bar starts half_gap above the content and is one vseparation taller, so neighbouring
        // bars meet without a gap and cover the same band that _get_mouse_over assigns to the row.
        if (i == current_index && hover.is_valid()) {
            hover->draw(ci, Rect2(panel_offset.x, row_top - half_gap, size.width - panel_min.width, h + vsep));
        }
        // The item's own indent moves its content but not the hover bar.
        const float content_x = panel_offset.x + item.h_offset;

        if (item.separator && !labelled_separator && separator.is_valid()) {
            const int lh = line_height(separator);
            separator->draw(ci, Rect2(content_x, row_top + centred(h, lh), size.width - panel_min.width, lh));
        } else if (labelled_separator) {
            // The label sits in the middle with a line on either side. In a menu 200 wide with
            // text 61 wide, half is 30, so the left line ends at 70 and the right one starts at
            // 130. A side with no room left gets no line.
            const float text_w = string_width(separator_font, item.translated_text);
            const int centre = truncate_to<int>(size.width * 0.5f);
            const int half = truncate_to<int>(text_w * 0.5f);
            const int left_end = centre - half;
            const int right_start = centre + half;
            if (left_end > content_x && separator_left.is_valid()) {
                const int lh = line_height(separator_left);
                separator_left->draw(ci, Rect2(content_x, row_top + centred(h, lh), MAX(0.0f, left_end - content_x), lh));
            }
            if (right_start < size.width - panel_right && separator_right.is_valid()) {
                const int lh = line_height(separator_right);
                separator_right->draw(
                        ci, Rect2(right_start, row_top + centred(h, lh), MAX(0.0f, size.width - panel_right - right_start), lh));
            }
        }

        // Marks, icons and submenu arrows of disabled items are drawn at half opacity; text uses
        // its own disabled colour instead.
        const Color icon_color(1, 1, 1, item.disabled ? 0.5f : 1.0f);
        if (item.checkable_kind == 1 || item.checkable_kind == 2) {
            // The kind chooses the texture pair, 1 for check box and 2 for radio, and the checked
            // state chooses the texture within it.
            const Ref<Texture> mark = (item.checkable_kind == 1 ? check : radio)[item.checked ? 1 : 0];
            if (mark.is_valid()) {
                mark->draw(ci, Point2(content_x, row_top + centred(h, mark->get_height())), icon_color);
            }
        }
        if (item.icon.is_valid()) {
            item.icon->draw(ci, Point2(content_x + check_column, row_top + centred(h, item.icon->get_height())),
                            icon_color);
        }
        if (!item.submenu.empty() && submenu.is_valid()) {
            // The floor comes before the halving here.
            const float y = row_top + Math::floor(h - submenu->get_height()) * 0.5f;
            // Right-aligned against the panel margin. A row 17 high with an arrow 10 high puts y
            // at 3.5 below row_top, since the half is kept.
            submenu->draw(ci, Point2(size.width - panel_right - submenu->get_width(), y), icon_color);
        }

        float baseline = row_top;
        if (labelled_separator) {
            baseline += separator_font->get_ascent();
            const float text_w = string_width(separator_font, item.translated_text);
            separator_font->draw(ci, Point2(truncate_to<int>((size.width - text_w) * 0.5f), baseline + centred(h, text_height)),
                                 item.translated_text, font_color_separator, -1, white);
        } else if (!item.separator && font.is_valid()) {
            // Text is placed by its baseline, so the ascent is added to the row top and the
            // centring shift comes on top. With a row of 24, a font of 14 and an ascent of 11, the
            // baseline lies 11 + 5 = 16 below row_top.
            baseline += font->get_ascent();
            const Color color = item.disabled ? font_color_disabled
                                              : (i == current_index ? font_color_hover : font_color);
            font->draw(ci, Point2(content_x + icon_column + check_column, baseline + centred(h, text_height)),
                       item.translated_text, color, -1, white);
        }

        if ((item.accelerator != 0 || (item.shortcut.is_valid() && item.shortcut->is_valid())) && font.is_valid()) {
            // Aligned at the right edge and drawn on the label's baseline, so both texts stand on
            // one line even when a tall icon raises the row.
            const String accel = _get_accel_text(i);
            const float x = size.width - panel_right - string_width(font, accel);
            font->draw(ci, Point2(x, baseline + centred(h, text_height)), accel,
                       i == current_index ? font_color_hover : font_color_accel, -1, white);
        }
        // Kept for _activate_submenu, which places the submenu and its close areas from it. After
        // a change to the list the values stay those of the last drawing until the menu is drawn
        // again.
        items.write[i].y_offset_cache = truncate_to<int>(row_top);
    }
}

// -- Input ---------------------------------------------------------------------------------------------

void PopupMenu::_highlight(int p_index) {
    // Used for highlights made by keys, from _navigate and the typed search. Mouse motion sets
    // current_index itself and sends no "id_focused".
    current_index = p_index;
    (void)emit_signal("id_focused", p_index); // the index, as the signal has always carried
    update();
    accept_event();
}

void PopupMenu::_navigate(int p_step) {
    const int count = items.size();
    if (count == 0) {
        return;
    }
    // From the next item in the step's direction to the end, then round from the other end.
    int start = current_index + p_step;
    // Without a highlight the index is -1, so a step down starts at 0, while a step up gives -2
    // and starts at the last item. Leaving either end wraps in the same way.
    if (start >= count || start < 0) {
        start = p_step > 0 ? 0 : count - 1;
    }
    // Looks at each item once at most. Adding count before the remainder keeps the index from
    // going negative: with 5 items, (0 - 1 + 5) % 5 = 4. If no item can be selected, the highlight
    // stays as it is and the event is not accepted.
    for (int n = 0, i = start; n < count; n++, i = (i + p_step + count) % count) {
        if (!items[i].separator && !items[i].disabled) {
            _highlight(i);
            return;
        }
    }
}

// Takes the event through the navigation actions first and then through one branch per event type.
// Activating, hiding or signalling may run script, which is why the menu's own id is taken at the
// start.
void PopupMenu::_gui_input(const Ref<InputEvent> &p_event) {
    ERR_FAIL_COND(p_event.is_null());
    const ObjectID self_id = get_instance_id();

    // The actions first; whatever matched, the event then goes on to the tests by its type.
    if (p_event->is_action("ui_down") && p_event->is_pressed()) {
        _navigate(1);
    } else if (p_event->is_action("ui_up") && p_event->is_pressed()) {
        _navigate(-1);
    } else if (p_event->is_action("ui_left") && p_event->is_pressed()) {
        // Left closes a submenu and returns to its parent. In a menu whose parent is not a
        // PopupMenu the event is left unaccepted for others to use.
        if (Object::cast_to<PopupMenu>(get_parent())) {
            accept_event();
            hide();
        }
    } else if (p_event->is_action("ui_right") && p_event->is_pressed()) {
        // A row whose submenu is already waiting for the timer is left to it.
        if (current_index >= 0 && current_index < items.size() && !items[current_index].separator &&
            !items[current_index].submenu.empty() && current_index != submenu_index) {
            accept_event();
            _activate_submenu(current_index);
        }
    } else if (p_event->is_action("ui_accept") && p_event->is_pressed()) {
        // The search can highlight a disabled item; Enter must not run it.
        if (current_index >= 0 && current_index < items.size() && !items[current_index].separator &&
            !items[current_index].disabled) {
            accept_event();
            if (!items[current_index].submenu.empty() && current_index != submenu_index) {
                _activate_submenu(current_index);
            } else {
                activate_item(current_index);
            }
        }
    }
    if (ObjectDB::get_instance(self_id) != this) {
        return; // a receiver freed the menu
    }

    const Ref<InputEventMouseButton> mb = p_event;
    if (mb.is_valid()) {
        // The menu acts when a button is released, so presses end here.
        if (mb->is_pressed()) {
            return;
        }
        const int button = mb->get_button_index();
        const float scale_y = get_global_transform().get_scale().y;
        if (button == BUTTON_WHEEL_DOWN) {
            // Scrolling moves the whole menu, so wheel down does something only while the bottom
            // edge is below the viewport, and wheel up only while the top edge is above it.
            if (get_global_position().y + get_size().height * scale_y > get_viewport_rect().size.height) {
                _scroll_menu(-mb->get_factor(), mb->get_position());
            }
            return;
        }
        if (button == BUTTON_WHEEL_UP) {
            if (get_global_position().y < 0) {
                _scroll_menu(mb->get_factor(), mb->get_position());
            }
            return;
        }
        // The left button counts in any case, another one only if it was down when the menu
        // opened. That lets a press of button 2 open the menu and its release choose an item: the
        // mask tested is 1 << 1 = 2.
        if (button != BUTTON_LEFT && !(open_button_mask & (1 << (button - 1)))) {
            return;
        }
        // The held state is read and then cleared, because it describes just the first release
        // after opening. Later releases are ordinary clicks.
        const bool was_held = opened_with_button_held;
        opened_with_button_held = false;
        open_button_mask = 0;
        const int over = _get_mouse_over(mb->get_position());
        // Ends the guard set in popup. Without it, releasing the button that opened the menu would
        // activate whichever row appeared under the pointer.
        if (click_blocked) {
            click_blocked = false;
            return;
        }
        if (over < 0) {
            // A click beside the rows closes the menu, but letting go of the opening button there
            // leaves it open for a later choice.
            if (!was_held) {
                hide();
            }
            return;
        }
        if (items[over].separator || items[over].disabled) {
            return;
        }
        // A click opens the submenu at once instead of waiting for the timer, and "id_pressed" is
        // not sent for such a row.
        if (!items[over].submenu.empty()) {
            _activate_submenu(over);
            return;
        }
        activate_item(over);
        return;
    }

    const Ref<InputEventMouseMotion> mm = p_event;
    if (mm.is_valid()) {
        if (click_blocked) {
            // The steps are added as vectors, so jitter cancels out: (3, 0) and (-2, 0) leave a
            // length of 1 and the guard stays, while (3, 0) and (2, 0) give 5 and lift it. After
            // that a press, drag and release can choose an item in one movement.
            blocked_motion += mm->get_relative();
            if (blocked_motion.length() > 4) {
                click_blocked = false;
            }
        }
        const Point2 pos = mm->get_position();
        const Size2 size = get_size();
        // Points outside the own rectangle arrive here because has_point accepts the close areas.
        // Over one of them the pointer is on another row of the parent, and this submenu closes;
        // the call is deferred so that hiding happens after the event has been handled.
        if (pos.x < 0 || pos.y < 0 || pos.x >= size.width || pos.y >= size.height) {
            for (const List<Rect2>::Element *E = close_areas.front(); E; E = E->next()) {
                if (E->get().has_point(pos)) {
                    call_deferred("hide");
                    return;
                }
            }
        }
        const int over = _get_mouse_over(pos);
        // The submenu timer keeps running, but _submenu_timeout compares its row with
        // current_index and opens nothing once the highlight is gone.
        if (over < 0 || items[over].separator || items[over].disabled) {
            current_index = -1;
            update();
            return;
        }
        // The delay starts when a new row is entered. Without the comparison each small movement
        // inside the row would restart the timer and the submenu would not open until the pointer
        // rested.
        if (!items[over].submenu.empty() && over != submenu_index) {
            submenu_index = over;
            submenu_timer->start();
        }
        if (over != current_index) {
            current_index = over;
            update();
        }
        return;
    }

    const Ref<InputEventPanGesture> pan = p_event;
    if (pan.is_valid()) {
        const float top = get_global_position().y;
        if (top + get_size().height > get_viewport_rect().size.height || top < 0) {
            // The sign is turned round so that a positive vertical pan moves the menu up, as wheel
            // down does.
            _scroll_menu(-pan->get_delta().y, pan->get_position());
        }
        return;
    }

    const Ref<InputEventKey> k = p_event;
    if (allow_search && k.is_valid() && k->get_unicode() && k->is_pressed()) {
        const uint64_t now = OS::get_singleton() ? OS::get_singleton()->get_ticks_msec() : 0;
        const int64_t max_interval = int64_t(GLOBAL_DEF("gui/timers/incremental_search_max_interval_msec", 2000));
        // After a pause longer than the interval, 2000 ms unless the project sets another, typing
        // begins a new search text instead of extending the old one.
        if (int64_t(now - last_search_ticks) > max_interval) {
            search_text = String();
        }
        last_search_ticks = now;
        const String typed = String::chr(k->get_unicode());
        if (typed != search_text) {
            search_text += typed; // the same single character again steps to the next match
        }
        // From the next item on, wrapping only when there are items before the highlight.
        int i = current_index + 1;
        // With 5 items and the highlight on 3 the order is 4, 0, 1, 2, and reaching 3 again ends
        // the search. An empty list ends it at once.
        while (true) {
            if (i >= items.size()) {
                if (current_index < 1) {
                    break;
                }
                i = 0;
            }
            if (i == current_index) {
                break;
            }
            // A result of 0 means that the label begins with the typed text; a match further
            // inside does not count. Without a match the typed text is kept and the highlight does
            // not move.
            if (items[i].text.findn(search_text) == 0) {
                _highlight(i);
                return;
            }
            i++;
        }
    }
}

// Scrolls by moving the menu itself, three text rows for a factor of 1. With a font height of 14
// and vseparation 4 that is 54 pixels at scale 1; if the top is just 30 above the viewport, the
// move stops at 30 and the top lands on 0. Negative steps stop in the same way when the bottom
// edge reaches the viewport's bottom.
void PopupMenu::_scroll_menu(float p_factor, const Point2 &p_pointer) {
    const float scale_y = get_global_transform().get_scale().y;
    float dy = (font_height(get_font("font")) + get_constant("vseparation")) * 3 * p_factor * scale_y;
    const float top = get_global_position().y;
    if (dy > 0) {
        const float limit = top < 0 ? -top : 0;
        dy = MIN(dy, limit);
    } else if (dy < 0) {
        const float bottom = top + get_size().height * scale_y;
        const float viewport_height = get_viewport_rect().size.height;
        const float limit = bottom > viewport_height ? bottom - viewport_height : 0;
        dy = MAX(dy, -limit);
    }
    set_position(get_position() + Vector2(0, dy));
    // The rows moved under the pointer: the highlight follows.
    Ref<InputEventMouseMotion> moved;
    moved.instance();
    // The pointer stays put on the screen while the menu moves, so its local position changes by
    // the opposite amount: at y = 50, a move of -54 makes it 104.
    moved->set_position(p_pointer - Vector2(0, dy));
    _gui_input(moved);
}

// -- Activation and submenus -----------------------------------------------------------------------

bool PopupMenu::_hides_for(const Item &p_item) const {
    // The order decides for items with several traits: being checkable comes before having states,
    // and the general setting applies to what is left. activate_item asks this of each parent menu
    // too, with that menu's own settings.
    if (p_item.checkable_kind != 0) {
        return hide_on_checkable_item_selection;
    }
    if (p_item.state_count > 0) {
        return hide_on_state_item_selection;
    }
    return hide_on_item_selection;
}

// Runs an item: closes the parent menus that agree to hide, sends "id_pressed" and then
// "index_pressed", and hides this menu last. Whether the item is disabled is not tested here; the
// input and shortcut paths do that before calling.
void PopupMenu::activate_item(int p_item) {
    ERR_FAIL_INDEX(p_item, items.size());
    ERR_FAIL_COND(items[p_item].separator);
    const Item item = items[p_item]; // receivers may change the list
    // An item given the id -1 through set_item_id reports its index instead.
    const int id = item.id >= 0 ? item.id : p_item;
    const ObjectID self_id = get_instance_id();

    // Close the chain of parent menus that would hide for this kind of item as well.
    PopupMenu *parent = Object::cast_to<PopupMenu>(get_parent());
    // Climbs until a menu is not a PopupMenu or would stay open for this item. The next parent's
    // id is taken before hiding, as a receiver of "popup_hide" may free the parent just hidden; 0
    // stands for no further parent.
    while (parent && _hides_for(item) && parent->_hides_for(item)) {
        const ObjectID next_id = parent->get_parent() ? parent->get_parent()->get_instance_id() : ObjectID(0);
        parent->hide();
        if (ObjectDB::get_instance(self_id) != this) {
            return;
        }
        parent = Object::cast_to<PopupMenu>(ObjectDB::get_instance(next_id));
    }

    (void)emit_signal("id_pressed", id);
    // The second signal and the final hide need the menu to be alive still. Both use values taken
    // before the first signal, so they describe the chosen item even if a receiver has changed the
    // list.
    if (ObjectDB::get_instance(self_id) != this) {
        return;
    }
    (void)emit_signal("index_pressed", p_item);
    if (ObjectDB::get_instance(self_id) != this) {
        return;
    }
    if (_hides_for(item)) {
        hide();
    }
}

bool PopupMenu::activate_item_for_event(const Ref<InputEvent> &p_event, bool p_for_global_only) {
    ERR_FAIL_COND_V(p_event.is_null(), false);
    // The list lives for one search and is shared by the whole recursion, so menus reached through
    // different paths are recognised.
    std::vector<const PopupMenu *> visited;
    return _activate_item_for_event(p_event, p_for_global_only, visited);
}

// Searches this menu and its submenus depth first, in item order, and stops at the first match.
// After an activation it returns at once, because item refers into a list that a receiver may have
// changed.
bool PopupMenu::_activate_item_for_event(const Ref<InputEvent> &p_event, bool p_for_global_only,
                                         std::vector<const PopupMenu *> &r_visited) {
    // A submenu path may name this menu or one above it: each menu is searched once.
    if (std::find(r_visited.begin(), r_visited.end(), this) != r_visited.end()) {
        return false;
    }
    r_visited.push_back(this);
    uint32_t code = 0;
    const Ref<InputEventKey> k = p_event;
    // Builds the key code in the form an accelerator is stored in, with modifiers as mask bits:
    // Ctrl with S gives KEY_MASK_CTRL | KEY_S. A key without a scancode is identified by its
    // character. Other event types leave 0 and can match shortcuts but no accelerator.
    if (k.is_valid()) {
        code = k->get_scancode();
        if (code == 0) {
            code = k->get_unicode();
        }
        if (k->get_control()) {
            code |= KEY_MASK_CTRL;
        }
        if (k->get_alt()) {
            code |= KEY_MASK_ALT;
        }
        if (k->get_metakey()) {
            code |= KEY_MASK_META;
        }
        if (k->get_shift()) {
            code |= KEY_MASK_SHIFT;
        }
    }
    for (int i = 0; i < items.size(); i++) {
        const Item &item = items[i];
        // Skipping the item skips its submenu as well, so nothing below a disabled entry can be
        // triggered by key.
        if (item.disabled || item.shortcut_disabled) {
            continue;
        }
        // When the caller wants global shortcuts only, the others are passed over. The accelerator
        // test below does not depend on that flag.
        if (item.shortcut.is_valid() && item.shortcut->is_shortcut(p_event) &&
            (item.shortcut_global || !p_for_global_only)) {
            activate_item(i);
            return true;
        }
        if (code != 0 && item.accelerator == code) {
            activate_item(i);
            return true;
        }
        if (!item.submenu.empty()) {
            // A path that leads nowhere, or to something other than a PopupMenu, is ignored here,
            // whereas _activate_submenu reports a missing node.
            PopupMenu *sub = Object::cast_to<PopupMenu>(get_node_or_null(NodePath(item.submenu)));
            if (sub && sub->_activate_item_for_event(p_event, p_for_global_only, r_visited)) {
                return true;
            }
        }
    }
    return false;
}

// Opens the popup named by the row beside this menu, from a hover timeout, a click or a key. A
// popup that is already visible is left alone, so repeated calls for the same row have no effect.
void PopupMenu::_activate_submenu(int p_index) {
    ERR_FAIL_INDEX(p_index, items.size());
    const String name = items[p_index].submenu;
    Node *n = get_node_or_null(NodePath(name));
    ERR_FAIL_COND_MSG(!n, "Item subnode does not exist: " + name + ".");
    Popup *pm = Object::cast_to<Popup>(n);
    ERR_FAIL_COND_MSG(!pm, "Item subnode is not a Popup: " + name + ".");
    if (pm->is_visible_in_tree()) {
        return;
    }
    const Point2 p = get_global_position();
    const Vector2 scale = get_global_transform().get_scale();
    const Ref<StyleBox> panel = get_stylebox("panel");
    const float panel_top = panel.is_valid() ? panel->get_offset().y : 0;
    // Starts at the menu's right edge, level with the row. The panel's top offset is taken off
    // because the submenu brings a panel margin of its own. A menu at (100, 50), 120 wide, with
    // the row at 46 and an offset of 4 gives (220, 92) at scale 1.
    Point2 pos(p.x + get_size().width * scale.x, p.y + (items[p_index].y_offset_cache - panel_top) * scale.y);
    const Size2 size = pm->get_size();
    if (pos.x + size.width > get_viewport_rect().size.width) {
        pos.x = p.x - size.width; // no room on the right: open to the left
    }
    pm->set_position(pos);
    pm->set_scale(scale);

    const ObjectID self_id = get_instance_id();
    const ObjectID sub_id = pm->get_instance_id();
    pm->popup();
    // Opening sends signals, so either of the two menus may be gone by now.
    if (ObjectDB::get_instance(self_id) != this || ObjectDB::get_instance(sub_id) != pm) {
        return;
    }
    PopupMenu *sub = Object::cast_to<PopupMenu>(pm);
    // A plain Popup has no close areas. The index is tested again because a receiver may have
    // shortened the list.
    if (!sub || p_index >= items.size()) {
        return;
    }
    // If the confirming key has just opened the submenu, its first row is highlighted so that the
    // keyboard can carry on from there. A mouse opening leaves it without a highlight.
    if (!sub->items.empty() && Input::get_singleton() && Input::get_singleton()->is_action_just_pressed("ui_accept")) {
        sub->current_index = 0;
        sub->update();
    }
    // The rows of this menu other than the opening one close the submenu when hovered.
    const Point2 origin = p - sub->get_global_position();
    const int row_top = items[p_index].y_offset_cache;
    sub->close_areas.clear();
    sub->close_areas.push_back(Rect2(origin.x, origin.y, get_size().width, row_top));
    // The last row has nothing below it and needs no second area.
    if (p_index < items.size() - 1) {
        const int next_top = items[p_index + 1].y_offset_cache;
        sub->close_areas.push_back(Rect2(origin.x, origin.y + next_top, get_size().width, get_size().height - next_top));
    }
}

void PopupMenu::_submenu_timeout() {
    const int submenu_over = submenu_index; // the name the report has always used
    ERR_FAIL_COND(submenu_over == -1);
    // Cleared before the submenu is opened, so that hovering can start the timer again later. The
    // submenu opens only if the highlight is still on the row that started the delay.
    submenu_index = -1;
    if (submenu_over == current_index) {
        _activate_submenu(submenu_over);
    }
}

void PopupMenu::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            if (PopupMenu *parent = Object::cast_to<PopupMenu>(get_parent())) {
                // A submenu takes over its parent's delay whenever it enters the tree, replacing a
                // value set on it before.
                set_submenu_popup_delay(parent->get_submenu_popup_delay());
            }
            break;
        case NOTIFICATION_MOUSE_ENTER:
            // Keys should go to the menu under the pointer, which matters while a parent and its
            // submenu are both open.
            grab_focus();
            break;
        case NOTIFICATION_MOUSE_EXIT:
            // A row with a submenu keeps its highlight when no delay is pending, so it stays
            // marked while the pointer moves into the open submenu. Other rows lose theirs.
            if (current_index >= 0 && current_index < items.size() &&
                (items[current_index].submenu.empty() || submenu_index != -1)) {
                current_index = -1;
                update();
            }
            break;
        case NOTIFICATION_POST_POPUP:
            // Records the buttons that are down at the moment of opening. _gui_input uses them to
            // recognise the release that belongs to the opening press.
            open_button_mask = Input::get_singleton() ? Input::get_singleton()->get_mouse_button_mask() : 0;
            opened_with_button_held = open_button_mask != 0;
            break;
        case NOTIFICATION_POPUP_HIDE: {
            if (current_index >= 0) {
                current_index = -1;
                update();
            }
            // Open submenus close with their parent. Hiding one may run script: look names up anew.
            for (int i = 0; i < items.size(); i++) {
                if (items[i].submenu.empty()) {
                    continue;
                }
                PopupMenu *sub = Object::cast_to<PopupMenu>(get_node_or_null(NodePath(items[i].submenu)));
                if (sub && sub->is_visible()) {
                    sub->hide();
                }
            }
        } break;
        case NOTIFICATION_WM_FOCUS_OUT:
            if (hide_on_window_lose_focus) {
                hide();
            }
            break;
        case NOTIFICATION_TRANSLATION_CHANGED:
            for (int i = 0; i < items.size(); i++) {
                // Translates again from the untranslated label kept beside it. The new texts may
                // be wider or narrower, hence the minimum size change below.
                items.write[i].translated_text = tr(items[i].text);
            }
            minimum_size_changed();
            update();
            break;
        case NOTIFICATION_DRAW: _draw(); break;
        default: break;
    }
}

// -- Items -----------------------------------------------------------------------------------------------

void PopupMenu::_item_changed(bool p_size_changed) {
    // Common end of the methods that alter items: the menu is redrawn in either case, and its
    // minimum size is reported as changed when the caller asks for it.
    update();
    if (p_size_changed) {
        minimum_size_changed();
    }
}

void PopupMenu::_append(Item &p_item, int p_id, bool p_size_changed) {
    // -1 takes the index the item is about to get, so the third one receives 2. Ids are not
    // checked for duplicates: removing the first of three items and adding another gives the ids
    // 1, 2, 2, and get_item_index(2) finds the earlier one.
    p_item.id = p_id == -1 ? items.size() : p_id;
    (void)items.push_back(p_item);
    _item_changed(p_size_changed);
}

// Keeps the label twice: text as given, for later translation, and translated_text for measuring
// and drawing. The kind is 0 for a plain item, 1 for a check box and 2 for a radio button.
PopupMenu::Item PopupMenu::_labelled_item(const String &p_label, uint32_t p_accel, const Ref<Texture> &p_icon,
                                          int p_checkable_kind) const {
    Item item;
    item.text = p_label;
    item.translated_text = tr(p_label);
    item.accelerator = p_accel;
    item.icon = p_icon;
    item.checkable_kind = p_checkable_kind;
    return item;
}

void PopupMenu::add_item(const String &p_label, int p_id, uint32_t p_accel) {
    Item item = _labelled_item(p_label, p_accel, Ref<Texture>(), 0);
    _append(item, p_id);
}

void PopupMenu::add_icon_item(const Ref<Texture> &p_icon, const String &p_label, int p_id, uint32_t p_accel) {
    Item item = _labelled_item(p_label, p_accel, p_icon, 0);
    _append(item, p_id);
}

void PopupMenu::add_check_item(const String &p_label, int p_id, uint32_t p_accel) {
    Item item = _labelled_item(p_label, p_accel, Ref<Texture>(), 1);
    _append(item, p_id);
}

void PopupMenu::add_icon_check_item(const Ref<Texture> &p_icon, const String &p_label, int p_id, uint32_t p_accel) {
    Item item = _labelled_item(p_label, p_accel, p_icon, 1);
    _append(item, p_id);
}

void PopupMenu::add_radio_check_item(const String &p_label, int p_id, uint32_t p_accel) {
    Item item = _labelled_item(p_label, p_accel, Ref<Texture>(), 2);
    _append(item, p_id);
}

void PopupMenu::add_icon_radio_check_item(const Ref<Texture> &p_icon, const String &p_label, int p_id,
                                          uint32_t p_accel) {
    Item item = _labelled_item(p_label, p_accel, p_icon, 2);
    _append(item, p_id);
}

// The item cycles through states but has no mark, as its checkable kind stays 0. Closing on
// selection therefore follows the setting for state items when the count is above 0.
void PopupMenu::add_multistate_item(const String &p_label, int p_state_count, int p_default_state, int p_id,
                                    uint32_t p_accel) {
    Item item = _labelled_item(p_label, p_accel, Ref<Texture>(), 0);
    item.state_count = p_state_count;
    item.state = p_default_state; // not limited by the count
    _append(item, p_id);
}

// Registers one use of the shortcut for the item being built. The caller must append that item,
// because the use is given back when the item is removed, cleared or assigned another shortcut.
// The name is copied now, while the key text is read from the shortcut at each drawing.
void PopupMenu::_make_shortcut_item(Item &r_item, const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut,
                                    bool p_global, int p_checkable_kind) {
    _add_shortcut_use(p_shortcut);
    r_item.text = p_shortcut->get_name();
    r_item.translated_text = tr(r_item.text);
    r_item.shortcut = p_shortcut;
    r_item.shortcut_global = p_global;
    r_item.icon = p_icon;
    r_item.checkable_kind = p_checkable_kind;
}

void PopupMenu::add_shortcut(const Ref<ShortCut> &p_shortcut, int p_id, bool p_global) {
    // Tested before the item is built, because _make_shortcut_item reads the shortcut's name and
    // connects to it. The other shortcut variants do the same.
    ERR_FAIL_COND_MSG(p_shortcut.is_null(), "Cannot add item with invalid ShortCut.");
    Item item;
    _make_shortcut_item(item, Ref<Texture>(), p_shortcut, p_global, 0);
    _append(item, p_id);
}

void PopupMenu::add_icon_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_id,
                                  bool p_global) {
    ERR_FAIL_COND_MSG(p_shortcut.is_null(), "Cannot add item with invalid ShortCut.");
    Item item;
    _make_shortcut_item(item, p_icon, p_shortcut, p_global, 0);
    _append(item, p_id);
}

void PopupMenu::add_check_shortcut(const Ref<ShortCut> &p_shortcut, int p_id, bool p_global) {
    ERR_FAIL_COND_MSG(p_shortcut.is_null(), "Cannot add item with invalid ShortCut.");
    Item item;
    _make_shortcut_item(item, Ref<Texture>(), p_shortcut, p_global, 1);
    _append(item, p_id);
}

void PopupMenu::add_icon_check_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_id,
                                        bool p_global) {
    ERR_FAIL_COND_MSG(p_shortcut.is_null(), "Cannot add item with invalid ShortCut.");
    Item item;
    _make_shortcut_item(item, p_icon, p_shortcut, p_global, 1);
    _append(item, p_id);
}

void PopupMenu::add_radio_check_shortcut(const Ref<ShortCut> &p_shortcut, int p_id, bool p_global) {
    ERR_FAIL_COND_MSG(p_shortcut.is_null(), "Cannot add item with invalid ShortCut.");
    Item item;
    _make_shortcut_item(item, Ref<Texture>(), p_shortcut, p_global, 2);
    _append(item, p_id);
}

void PopupMenu::add_icon_radio_check_shortcut(const Ref<Texture> &p_icon, const Ref<ShortCut> &p_shortcut, int p_id,
                                              bool p_global) {
    ERR_FAIL_COND_MSG(p_shortcut.is_null(), "Cannot add item with invalid ShortCut.");
    Item item;
    _make_shortcut_item(item, p_icon, p_shortcut, p_global, 2);
    _append(item, p_id);
}

void PopupMenu::add_submenu_item(const String &p_label, const String &p_submenu, int p_id) {
    Item item = _labelled_item(p_label, 0, Ref<Texture>(), 0);
    // Stored as a path and looked up when it is needed, so the submenu node may be added after the
    // item.
    item.submenu = p_submenu;
    _append(item, p_id);
}

// A separator with a label is measured and drawn as text in its own font with lines beside it;
// without one it is a single line. It is pushed directly because _append would replace the id -1
// with an index.
void PopupMenu::add_separator(const String &p_label, int p_id) {
    Item item;
    item.separator = true;
    if (!p_label.empty()) {
        item.text = p_label;
        item.translated_text = tr(p_label);
    }
    item.id = p_id; // kept as given: -1 by default
    (void)items.push_back(item);
    _item_changed(false);
}

void PopupMenu::set_item_text(int p_idx, const String &p_text) {
    ERR_FAIL_INDEX(p_idx, items.size());
    items.write[p_idx].text = p_text;
    // Both texts have to change together, or the menu would go on showing the old label until the
    // next translation change.
    items.write[p_idx].translated_text = tr(p_text);
    _item_changed(true);
}

void PopupMenu::set_item_icon(int p_idx, const Ref<Texture> &p_icon) {
    ERR_FAIL_INDEX(p_idx, items.size());
    items.write[p_idx].icon = p_icon;
    _item_changed(true);
}

void PopupMenu::set_item_checked(int p_idx, bool p_checked) {
    ERR_FAIL_INDEX(p_idx, items.size());
    items.write[p_idx].checked = p_checked;
    _item_changed(true);
}

void PopupMenu::set_item_id(int p_idx, int p_id) {
    ERR_FAIL_INDEX(p_idx, items.size());
    items.write[p_idx].id = p_id;
    _item_changed(true);
}

void PopupMenu::set_item_accelerator(int p_idx, uint32_t p_accel) {
    ERR_FAIL_INDEX(p_idx, items.size());
    items.write[p_idx].accelerator = p_accel;
    _item_changed(true);
}

void PopupMenu::set_item_metadata(int p_idx, const Variant &p_metadata) {
    ERR_FAIL_INDEX(p_idx, items.size());
    items.write[p_idx].metadata = p_metadata;
    _item_changed(true);
}

void PopupMenu::set_item_disabled(int p_idx, bool p_disabled) {
    ERR_FAIL_INDEX(p_idx, items.size());
    items.write[p_idx].disabled = p_disabled;
    _item_changed(true);
}

void PopupMenu::set_item_submenu(int p_idx, const String &p_submenu) {
    ERR_FAIL_INDEX(p_idx, items.size());
    items.write[p_idx].submenu = p_submenu;
    _item_changed(true);
}

void PopupMenu::set_item_as_separator(int p_idx, bool p_separator) {
    ERR_FAIL_INDEX(p_idx, items.size());
    // The label is kept: an item with text becomes a labelled separator and gets its text back
    // when the flag is taken away.
    items.write[p_idx].separator = p_separator;
    _item_changed(false);
}

void PopupMenu::set_item_as_checkable(int p_idx, bool p_checkable) {
    ERR_FAIL_INDEX(p_idx, items.size());
    // Check box and radio button share one field, so the later of the two setters wins, and
    // passing false to either makes the item plain.
    items.write[p_idx].checkable_kind = p_checkable ? 1 : 0;
    _item_changed(false);
}

void PopupMenu::set_item_as_radio_checkable(int p_idx, bool p_radio_checkable) {
    ERR_FAIL_INDEX(p_idx, items.size());
    items.write[p_idx].checkable_kind = p_radio_checkable ? 2 : 0;
    _item_changed(false);
}

void PopupMenu::set_item_tooltip(int p_idx, const String &p_tooltip) {
    ERR_FAIL_INDEX(p_idx, items.size());
    items.write[p_idx].tooltip = p_tooltip;
    _item_changed(false);
}

// Gives back the use of the old shortcut before counting the new one. A null shortcut just removes
// the old one. Assigning the same shortcut again may drop its count to 0 and disconnect it, after
// which it is connected anew.
void PopupMenu::set_item_shortcut(int p_idx, const Ref<ShortCut> &p_shortcut, bool p_global) {
    ERR_FAIL_INDEX(p_idx, items.size());
    if (items[p_idx].shortcut.is_valid()) {
        _unref_shortcut(items[p_idx].shortcut);
    }
    items.write[p_idx].shortcut = p_shortcut;
    items.write[p_idx].shortcut_global = p_global;
    if (p_shortcut.is_valid()) {
        _add_shortcut_use(p_shortcut);
    }
    _item_changed(false);
}

void PopupMenu::set_item_multistate(int p_idx, int p_state) {
    ERR_FAIL_INDEX(p_idx, items.size());
    // Stored as given, without comparing it to the state count.
    items.write[p_idx].state = p_state;
    _item_changed(false);
}

void PopupMenu::set_item_shortcut_disabled(int p_idx, bool p_disabled) {
    ERR_FAIL_INDEX(p_idx, items.size());
    // Excludes the item from the search for key events, along with its submenu. It can still be
    // chosen by mouse or through the highlight.
    items.write[p_idx].shortcut_disabled = p_disabled;
    _item_changed(false);
}

void PopupMenu::toggle_item_checked(int p_idx) {
    ERR_FAIL_INDEX(p_idx, items.size());
    items.write[p_idx].checked = !items[p_idx].checked;
    _item_changed(true);
}

void PopupMenu::toggle_item_multistate(int p_idx) {
    ERR_FAIL_INDEX(p_idx, items.size());
    // An item without states is skipped silently. With a count of 3 the states run 0, 1, 2 and
    // back to 0; a state set beyond the count also returns to 0 at the next toggle.
    if (items[p_idx].state_count <= 0) {
        return;
    }
    Item &item = items.write[p_idx];
    item.state++;
    if (item.state >= item.state_count) {
        item.state = 0;
    }
    _item_changed(false);
}

String PopupMenu::get_item_text(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), String());
    // Gives the label as it was set, not the translation on display.
    return items[p_idx].text;
}

Ref<Texture> PopupMenu::get_item_icon(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), Ref<Texture>());
    return items[p_idx].icon;
}

bool PopupMenu::is_item_checked(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), false);
    return items[p_idx].checked;
}

int PopupMenu::get_item_id(int p_idx) const {
    // An invalid index is reported and yields 0, which may also be a real item's id.
    ERR_FAIL_INDEX_V(p_idx, items.size(), 0);
    return items[p_idx].id;
}

// Returns the first item with the id, or -1 if there is none. Separators added without an id carry
// -1, so a lookup of -1 can find one of them.
int PopupMenu::get_item_index(int p_id) const {
    for (int i = 0; i < items.size(); i++) {
        if (items[i].id == p_id) {
            return i;
        }
    }
    return -1;
}

uint32_t PopupMenu::get_item_accelerator(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), 0);
    return items[p_idx].accelerator;
}

Variant PopupMenu::get_item_metadata(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), Variant());
    return items[p_idx].metadata;
}

bool PopupMenu::is_item_disabled(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), false);
    return items[p_idx].disabled;
}

String PopupMenu::get_item_submenu(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), String());
    return items[p_idx].submenu;
}

bool PopupMenu::is_item_separator(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), false);
    return items[p_idx].separator;
}

bool PopupMenu::is_item_checkable(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), false);
    // Radio items count as checkable too; is_item_radio_checkable tells the two kinds apart.
    return items[p_idx].checkable_kind != 0;
}

bool PopupMenu::is_item_radio_checkable(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), false);
    return items[p_idx].checkable_kind == 2;
}

bool PopupMenu::is_item_shortcut_disabled(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), false);
    return items[p_idx].shortcut_disabled;
}

String PopupMenu::get_item_tooltip(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), String());
    return items[p_idx].tooltip;
}

Ref<ShortCut> PopupMenu::get_item_shortcut(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), Ref<ShortCut>());
    return items[p_idx].shortcut;
}

int PopupMenu::get_item_state(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), 0);
    return items[p_idx].state;
}

int PopupMenu::get_item_state_count(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, items.size(), 0);
    return items[p_idx].state_count;
}

// Gives direct access to a record without copying it and answers a bad index with null instead of
// an error. The pointer leads into the list, so it must not be kept across a change to the items.
const PopupMenu::Item *PopupMenu::get_item_record(int p_idx) const {
    return p_idx >= 0 && p_idx < items.size() ? &items[p_idx] : nullptr;
}

void PopupMenu::set_current_index(int p_idx) {
    // -1 is refused, so this method can move the highlight but not remove it. No "id_focused" is
    // sent.
    ERR_FAIL_INDEX(p_idx, items.size());
    current_index = p_idx;
    update();
}

void PopupMenu::remove_item(int p_idx) {
    ERR_FAIL_INDEX(p_idx, items.size());
    if (items[p_idx].shortcut.is_valid()) {
        // Given back while the item still holds the shortcut; once the item is removed there is
        // nothing left here to identify it by.
        _unref_shortcut(items[p_idx].shortcut);
    }
    items.remove(p_idx);
    _item_changed(true);
}

void PopupMenu::clear() {
    // Each use is given back separately, since two items may share a shortcut and its connection
    // ends with the last of them. The highlight is dropped because its index would point into an
    // empty list.
    for (int i = 0; i < items.size(); i++) {
        if (items[i].shortcut.is_valid()) {
            _unref_shortcut(items[i].shortcut);
        }
    }
    items.clear();
    current_index = -1;
    _item_changed(true);
}

// -- Shortcut bookkeeping: one "changed" connection per shortcut in use --------------------------------

void PopupMenu::_add_shortcut_use(const Ref<ShortCut> &p_shortcut) {
    // Two items with the same shortcut make a count of 2 but a single connection, so a change of
    // the shortcut triggers one redraw. Removing one item leaves 1 and the connection in place.
    Map<Ref<ShortCut>, int>::Element *E = shortcut_refcount.find(p_shortcut);
    if (E) {
        E->get()++;
        return;
    }
    shortcut_refcount[p_shortcut] = 1;
    (void)p_shortcut->connect("changed", this, "update");
}

void PopupMenu::_unref_shortcut(const Ref<ShortCut> &p_sc) {
    // A shortcut that was not counted is reported, and the lookup below can then rely on finding
    // an entry.
    ERR_FAIL_COND(!shortcut_refcount.has(p_sc));
    Map<Ref<ShortCut>, int>::Element *E = shortcut_refcount.find(p_sc);
    E->get()--;
    if (E->get() == 0) {
        // Disconnected when the last use ends, before the entry is erased; afterwards a change of
        // the shortcut no longer reaches this menu.
        p_sc->disconnect("changed", this, "update");
        shortcut_refcount.erase(E);
    }
}

// -- The array form ----------------------------------------------------------------------------------

void PopupMenu::_set_items(const Array &p_items) {
    // The array holds ten values per item in the order _get_items writes them. A length of 20
    // makes two items, while 25 is refused before clear() runs, so the existing items survive.
    ERR_FAIL_COND(p_items.size() % 10);
    clear();
    for (int i = 0; i < p_items.size(); i += 10) {
        const String text = p_items[i + 0];
        const Ref<Texture> icon(p_items[i + 1]);
        const Variant checkable = p_items[i + 2];
        const bool checked = p_items[i + 3].booleanize();
        const bool disabled = p_items[i + 4].booleanize();
        const int id = p_items[i + 5];
        const uint32_t accelerator = int(p_items[i + 6]);
        const Variant metadata = p_items[i + 7];
        const String submenu = p_items[i + 8];
        const bool separator = p_items[i + 9].booleanize();

        // Taken before the item is added, this is the index the setters below need.
        const int index = items.size();
        add_item(text, id);
        set_item_icon(index, icon);
        if (checkable.booleanize()) {
            // 2 means a radio button and any other true value a check box, so an array holding
            // plain booleans also works.
            if (int(checkable) == 2) {
                set_item_as_radio_checkable(index, true);
            } else {
                set_item_as_checkable(index, true);
            }
        }
        set_item_checked(index, checked);
        set_item_disabled(index, disabled);
        // Set again because add_item has replaced an id of -1 with the index; separators in
        // particular need their -1 back.
        set_item_id(index, id);
        set_item_metadata(index, metadata);
        set_item_as_separator(index, separator);
        set_item_accelerator(index, accelerator);
        set_item_submenu(index, submenu);
    }
}

Array PopupMenu::_get_items() const {
    // Writes ten values per item, to be read back by _set_items. Tooltips, shortcuts, indents and
    // states are not among them, so a menu rebuilt from the array comes without those.
    Array out;
    for (int i = 0; i < items.size(); i++) {
        const Item &item = items[i];
        (void)out.push_back(item.text);
        (void)out.push_back(Variant(item.icon.ptr()));
        (void)out.push_back(item.checkable_kind);
        (void)out.push_back(item.checked);
        (void)out.push_back(item.disabled);
        (void)out.push_back(item.id);
        (void)out.push_back(int64_t(item.accelerator));
        (void)out.push_back(item.metadata);
        (void)out.push_back(item.submenu);
        (void)out.push_back(item.separator);
    }
    return out;
}

// -- Bindings ------------------------------------------------------------------------------------------

void PopupMenu::_bind_methods() {
    // Values after the method pointer are defaults for the last parameters, so -1 and 0 stand for
    // the id and the accelerator. They have to agree with what the methods expect for an omitted
    // argument.
    ClassDB::bind_method("_gui_input", &PopupMenu::_gui_input);
    ClassDB::bind_method("add_item", &PopupMenu::add_item, -1, 0);
    ClassDB::bind_method("add_icon_item", &PopupMenu::add_icon_item, -1, 0);
    ClassDB::bind_method("add_check_item", &PopupMenu::add_check_item, -1, 0);
    ClassDB::bind_method("add_icon_check_item", &PopupMenu::add_icon_check_item, -1, 0);
    ClassDB::bind_method("add_radio_check_item", &PopupMenu::add_radio_check_item, -1, 0);
    ClassDB::bind_method("add_icon_radio_check_item", &PopupMenu::add_icon_radio_check_item, -1, 0);
    ClassDB::bind_method("add_multistate_item", &PopupMenu::add_multistate_item, 0, -1, 0);
    ClassDB::bind_method("add_shortcut", &PopupMenu::add_shortcut, -1, false);
    ClassDB::bind_method("add_icon_shortcut", &PopupMenu::add_icon_shortcut, -1, false);
    ClassDB::bind_method("add_check_shortcut", &PopupMenu::add_check_shortcut, -1, false);
    ClassDB::bind_method("add_icon_check_shortcut", &PopupMenu::add_icon_check_shortcut, -1, false);
    ClassDB::bind_method("add_radio_check_shortcut", &PopupMenu::add_radio_check_shortcut, -1, false);
    ClassDB::bind_method("add_icon_radio_check_shortcut", &PopupMenu::add_icon_radio_check_shortcut, -1, false);
    ClassDB::bind_method("add_submenu_item", &PopupMenu::add_submenu_item, -1);
    ClassDB::bind_method("set_item_text", &PopupMenu::set_item_text);
    ClassDB::bind_method("set_item_icon", &PopupMenu::set_item_icon);
    ClassDB::bind_method("set_item_checked", &PopupMenu::set_item_checked);
    ClassDB::bind_method("set_item_id", &PopupMenu::set_item_id);
    ClassDB::bind_method("set_item_accelerator", &PopupMenu::set_item_accelerator);
    ClassDB::bind_method("set_item_metadata", &PopupMenu::set_item_metadata);
    ClassDB::bind_method("set_item_disabled", &PopupMenu::set_item_disabled);
    ClassDB::bind_method("set_item_submenu", &PopupMenu::set_item_submenu);
    ClassDB::bind_method("set_item_as_separator", &PopupMenu::set_item_as_separator);
    ClassDB::bind_method("set_item_as_checkable", &PopupMenu::set_item_as_checkable);
    ClassDB::bind_method("set_item_as_radio_checkable", &PopupMenu::set_item_as_radio_checkable);
    ClassDB::bind_method("set_item_tooltip", &PopupMenu::set_item_tooltip);
    ClassDB::bind_method("set_item_shortcut", &PopupMenu::set_item_shortcut, false);
    ClassDB::bind_method("set_item_multistate", &PopupMenu::set_item_multistate);
    ClassDB::bind_method("set_item_shortcut_disabled", &PopupMenu::set_item_shortcut_disabled);
    ClassDB::bind_method("toggle_item_checked", &PopupMenu::toggle_item_checked);
    ClassDB::bind_method("toggle_item_multistate", &PopupMenu::toggle_item_multistate);
    ClassDB::bind_method("get_item_text", &PopupMenu::get_item_text);
    ClassDB::bind_method("get_item_icon", &PopupMenu::get_item_icon);
    ClassDB::bind_method("is_item_checked", &PopupMenu::is_item_checked);
    ClassDB::bind_method("get_item_id", &PopupMenu::get_item_id);
    ClassDB::bind_method("get_item_index", &PopupMenu::get_item_index);
    ClassDB::bind_method("get_item_accelerator", &PopupMenu::get_item_accelerator);
    ClassDB::bind_method("get_item_metadata", &PopupMenu::get_item_metadata);
    ClassDB::bind_method("is_item_disabled", &PopupMenu::is_item_disabled);
    ClassDB::bind_method("get_item_submenu", &PopupMenu::get_item_submenu);
    ClassDB::bind_method("is_item_separator", &PopupMenu::is_item_separator);
    ClassDB::bind_method("is_item_checkable", &PopupMenu::is_item_checkable);
    ClassDB::bind_method("is_item_radio_checkable", &PopupMenu::is_item_radio_checkable);
    ClassDB::bind_method("is_item_shortcut_disabled", &PopupMenu::is_item_shortcut_disabled);
    ClassDB::bind_method("get_item_tooltip", &PopupMenu::get_item_tooltip);
    ClassDB::bind_method("get_item_shortcut", &PopupMenu::get_item_shortcut);
    ClassDB::bind_method("set_current_index", &PopupMenu::set_current_index);
    ClassDB::bind_method("get_current_index", &PopupMenu::get_current_index);
    ClassDB::bind_method("get_item_count", &PopupMenu::get_item_count);
    ClassDB::bind_method("remove_item", &PopupMenu::remove_item);
    ClassDB::bind_method("add_separator", &PopupMenu::add_separator, String(), -1);
    ClassDB::bind_method("clear", &PopupMenu::clear);
    ClassDB::bind_method("_set_items", &PopupMenu::_set_items);
    ClassDB::bind_method("_get_items", &PopupMenu::_get_items);
    ClassDB::bind_method("set_hide_on_item_selection", &PopupMenu::set_hide_on_item_selection);
    ClassDB::bind_method("is_hide_on_item_selection", &PopupMenu::is_hide_on_item_selection);
    ClassDB::bind_method("set_hide_on_checkable_item_selection", &PopupMenu::set_hide_on_checkable_item_selection);
    ClassDB::bind_method("is_hide_on_checkable_item_selection", &PopupMenu::is_hide_on_checkable_item_selection);
    ClassDB::bind_method("set_hide_on_state_item_selection", &PopupMenu::set_hide_on_state_item_selection);
    ClassDB::bind_method("is_hide_on_state_item_selection", &PopupMenu::is_hide_on_state_item_selection);
    ClassDB::bind_method("set_submenu_popup_delay", &PopupMenu::set_submenu_popup_delay);
    ClassDB::bind_method("get_submenu_popup_delay", &PopupMenu::get_submenu_popup_delay);
    ClassDB::bind_method("set_hide_on_window_lose_focus", &PopupMenu::set_hide_on_window_lose_focus);
    ClassDB::bind_method("is_hide_on_window_lose_focus", &PopupMenu::is_hide_on_window_lose_focus);
    ClassDB::bind_method("set_allow_search", &PopupMenu::set_allow_search);
    ClassDB::bind_method("get_allow_search", &PopupMenu::get_allow_search);
    // Bound because the constructor connects the timer to it by this name.
    ClassDB::bind_method("_submenu_timeout", &PopupMenu::_submenu_timeout);

    const StringName cls = "PopupMenu";
    // The item list is a property that the editor does not show; its accessors are the array
    // methods above.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_items", "_get_items");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "hide_on_item_selection"), "set_hide_on_item_selection",
                          "is_hide_on_item_selection");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "hide_on_checkable_item_selection"),
                          "set_hide_on_checkable_item_selection", "is_hide_on_checkable_item_selection");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "hide_on_state_item_selection"),
                          "set_hide_on_state_item_selection", "is_hide_on_state_item_selection");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "submenu_popup_delay"), "set_submenu_popup_delay",
                          "get_submenu_popup_delay");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "allow_search"), "set_allow_search", "get_allow_search");

    ClassDB::add_signal(cls, MethodInfo("id_pressed", PropertyInfo(Variant::INT, "id")));
    ClassDB::add_signal(cls, MethodInfo("id_focused", PropertyInfo(Variant::INT, "id")));
    ClassDB::add_signal(cls, MethodInfo("index_pressed", PropertyInfo(Variant::INT, "index")));
}

// Opens a menu directly below a button and as wide as it. Position, size and scale are set first,
// because popup() without bounds keeps them. For a button at y = 20, 30 high and at scale 2, the
// menu starts at 20 + 60 = 80.
void popup_menu_under(PopupMenu *p_menu, BaseButton *p_opener, bool p_set_parent_rect) {
    const Size2 size = p_opener->get_size();
    const Point2 position = p_opener->get_global_position();
    const Size2 scale = p_opener->get_global_transform().get_scale();
    p_menu->set_global_position(position + Vector2(0, size.height * scale.y));
    // A height of 0 asks for the smallest height, leaving it to the items to decide.
    p_menu->set_size(Size2(size.width, 0));
    p_menu->set_scale(scale);
    if (p_set_parent_rect) {
        // Expressed relative to the menu, so at scale 1 a button 30 high lies at (0, -30).
        p_menu->set_parent_rect(Rect2(position - p_menu->get_global_position(), size));
    }
    const Input *input = Input::get_singleton();
    const BaseButton::ActionMode mode = p_opener->get_action_mode();
    // Tells whether the confirming key has just triggered the button, by press or by release
    // according to its action mode. If so the first item is highlighted for keyboard use; an empty
    // menu is left out because index 0 would be refused.
    if (input && p_menu->get_item_count() > 0 &&
        ((mode == BaseButton::ACTION_MODE_BUTTON_PRESS && input->is_action_just_pressed("ui_accept")) ||
         (mode == BaseButton::ACTION_MODE_BUTTON_RELEASE && input->is_action_just_released("ui_accept")))) {
        p_menu->set_current_index(0);
    }
    p_menu->popup();
}

// Opens a menu at a point given in the owner's coordinates, such as a click position, which the
// owner's transform turns into global ones. The size of 1 x 1 is a request for the smallest size,
// and popup() without bounds keeps what is set here.
void popup_menu_at(PopupMenu *p_menu, const Control *p_owner, const Point2 &p_position) {
    const Transform2D xform = p_owner->get_global_transform();
    p_menu->set_position(xform.xform(p_position));
    p_menu->set_size(Vector2(1, 1));
    p_menu->set_scale(xform.get_scale());
    p_menu->popup();
}
