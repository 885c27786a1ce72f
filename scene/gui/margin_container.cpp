/*
 * Reserves four theme margins around the largest child minimum size, then on each sort gives the
 * children the rectangle left inside those margins.
 */
#include "scene/gui/margin_container.h"

#include "core/math/truncate.h"

Size2 MarginContainer::get_minimum_size() const {
    const int left = get_constant("margin_left");
    const int top = get_constant("margin_top");
    const int right = get_constant("margin_right");
    const int bottom = get_constant("margin_bottom");
    const Size2 largest = _largest_child_minimum_size();
    // The margins are added once, not per child, because the children share one area.
    return Size2(largest.width + float(left + right), largest.height + float(top + bottom));
}

void MarginContainer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_SORT_CHILDREN: {
            const int left = get_constant("margin_left");
            const int top = get_constant("margin_top");
            const int right = get_constant("margin_right");
            const int bottom = get_constant("margin_bottom");
            const Size2 s = get_size();
            // Fractions are dropped: a width of 100.5 with margins of 8 and 8 leaves 84.5, so
            // children get 84.
            const int w = truncate_to<int>(s.width - left - right);
            const int h = truncate_to<int>(s.height - top - bottom);
            for (int i = 0; i < get_child_count(); i++) {
                Control *c = Object::cast_to<Control>(get_child(i));
                // Children that are not Controls, and those set as top level, keep their own
                // placement.
                if (!c || c->is_set_as_toplevel()) {
                    continue; // hidden children are placed too
                }
                fit_child_in_rect(c, Rect2(left, top, w, h));
            }
        } break;
        case NOTIFICATION_THEME_CHANGED:
            minimum_size_changed(); // the margins may have changed
            break;
    }
}
