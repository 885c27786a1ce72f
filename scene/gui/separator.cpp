/*
 * Draws a style box centred across the control and stretched along its line, with sizes cut to
 * whole pixels first.
 */
#include "scene/gui/separator.h"

#include "core/math/truncate.h"
#include "scene/resources/style_box.h"

Size2 Separator::get_minimum_size() const {
    const int separation = get_constant("separation");
    // The 3 along the line is fixed; only the thickness comes from the theme.
    return orientation == VERTICAL_LINE ? Size2(separation, 3) : Size2(3, separation);
}

void Separator::_notification(int p_what) {
    if (p_what != NOTIFICATION_DRAW) {
        return;
    }
    const int width = truncate_to<int>(get_size().width);
    const int height = truncate_to<int>(get_size().height);
    const Ref<StyleBox> style = get_stylebox("separator");
    if (style.is_null()) {
        return;
    }
    // The thickness comes from the style box itself, not from "separation", so the constant
    // changes the spacing and never the line.
    const Size2 natural = style->get_minimum_size() + style->get_center_size();
    const int thickness_x = truncate_to<int>(natural.x);
    const int thickness_y = truncate_to<int>(natural.y);
    // A style 4 thick in a control 11 wide starts at (11 - 4) / 2 = 3.
    const Rect2 rect = orientation == VERTICAL_LINE ? Rect2((width - thickness_x) / 2, 0, thickness_x, height)
                                               : Rect2(0, (height - thickness_y) / 2, width, thickness_y);
    style->draw(get_canvas_item(), rect);
}
