/*
 * Draws a check or radio mark in a strip at the left of a toggle button, using one size for all
 * marks in the minimum size, the reserved margin and the vertical placement, so these three agree.
 */
#include "scene/gui/check_box.h"

#include "core/math/truncate.h"
#include "scene/resources/style_box.h"

namespace {

const char *const check_icons[] = {"checked", "unchecked", "radio_checked", "radio_unchecked",
                                   "checked_disabled", "unchecked_disabled", "radio_checked_disabled",
                                   "radio_unchecked_disabled"};

} // namespace

CheckBox::CheckBox() {
    set_toggle_mode(true);
    set_text_align(ALIGN_LEFT);
    _set_reserved_margin(MARGIN_LEFT, _get_check_icon_size().width);
}

Size2 CheckBox::_get_check_icon_size() const {
    Size2 size;
    // Icons that are not valid are passed over; if none is valid the size stays zero and the
    // button reserves no strip.
    for (const char *name : check_icons) {
        const Ref<Texture> icon = get_icon(name);
        if (icon.is_valid()) {
            size.width = MAX(size.width, icon->get_width());
            size.height = MAX(size.height, icon->get_height());
        }
    }
    return size;
}

Size2 CheckBox::get_minimum_size() const {
    return _indicator_minimum_size(_get_check_icon_size());
}

void CheckBox::_notification(int p_what) {
    if (p_what == NOTIFICATION_THEME_CHANGED) {
        // A new theme may bring marks of another size, so the strip is measured again.
        _set_reserved_margin(MARGIN_LEFT, _get_check_icon_size().width);
    } else if (p_what == NOTIFICATION_DRAW) {
        const String suffix = is_disabled() ? "_disabled" : "";
        const String base = _is_radio_style() ? "radio_" : "";
        const Ref<Texture> on = get_icon(base + "checked" + suffix);
        const Ref<Texture> off = get_icon(base + "unchecked" + suffix);
        // Centred by the largest mark's height, not the drawn one's: height 30 and mark 16 give 7,
        // plus the theme's adjustment.
        const Point2 pos(get_stylebox("normal")->get_margin(MARGIN_LEFT),
                         // In float: the theme's adjustment may be as large as an int goes.
                         float(truncate_to<int>((get_size().height - _get_check_icon_size().height) * 0.5f)) +
                                 float(get_constant("check_vadjust")));
        const Ref<Texture> &shown = is_pressed() ? on : off;
        if (shown.is_valid()) {
            draw_texture(shown, pos, Color(1, 1, 1), Ref<Texture>());
        }
    }
}
