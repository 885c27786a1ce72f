/*
 * Draws an on or off switch at the right edge of a toggle button, with one measuring helper
 * feeding the minimum size, the reserved right margin and the drawing position.
 */
#include "scene/gui/check_button.h"

#include "scene/resources/style_box.h"

CheckButton::CheckButton() {
    set_toggle_mode(true);
    set_text_align(ALIGN_LEFT);
    _set_reserved_margin(MARGIN_RIGHT, _get_check_icon_size().width);
}

Size2 CheckButton::_get_check_icon_size() const {
    const bool disabled = is_disabled();
    const Ref<Texture> on = get_icon(disabled ? "on_disabled" : "on");
    const Ref<Texture> off = get_icon(disabled ? "off_disabled" : "off");
    Size2 size;
    // Taking the larger of both switches keeps the position steady when toggled. If neither is
    // valid the size is zero, which Button's layout treats as no reserved strip.
    for (const Ref<Texture> &icon : {on, off}) {
        if (icon.is_valid()) {
            size.width = MAX(size.width, icon->get_width());
            size.height = MAX(size.height, icon->get_height());
        }
    }
    return size;
}

Size2 CheckButton::get_minimum_size() const {
    return _indicator_minimum_size(_get_check_icon_size());
}

void CheckButton::_notification(int p_what) {
    if (p_what == NOTIFICATION_THEME_CHANGED) {
        _set_reserved_margin(MARGIN_RIGHT, _get_check_icon_size().width);
    } else if (p_what == NOTIFICATION_DRAW) {
        const bool disabled = is_disabled();
        const Ref<Texture> on = get_icon(disabled ? "on_disabled" : "on");
        const Ref<Texture> off = get_icon(disabled ? "off_disabled" : "off");
        const Size2 check = _get_check_icon_size();
        const Size2 size = get_size();
        // The switch ends at the box's right margin: width 200, switch 40 and margin 6 put it at
        // 154, just inside the strip that Button keeps free.
        const Point2 pos(size.width - (check.width + get_stylebox("normal")->get_margin(MARGIN_RIGHT)),
                         (size.height - check.height) * 0.5f + get_constant("check_vadjust"));
        const Ref<Texture> &shown = is_pressed() ? on : off;
        if (shown.is_valid()) {
            draw_texture(shown, pos, Color(1, 1, 1), Ref<Texture>());
        }
    }
}
