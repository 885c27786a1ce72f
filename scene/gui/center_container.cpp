/*
 * Centres each child at its combined minimum size whenever the container is told to sort, and
 * reports the largest child's minimum as its own unless centring on the origin.
 */
#include "scene/gui/center_container.h"

#include <cmath>

#include "core/object/class_db.h"

Size2 CenterContainer::get_minimum_size() const {
    if (use_top_left) {
        // Children centred on the origin extend past the container's top left whatever its size,
        // so they ask for no room.
        return Size2();
    }
    return _largest_child_minimum_size();
}

void CenterContainer::set_use_top_left(bool p_enable) {
    if (use_top_left == p_enable) {
        return;
    }
    use_top_left = p_enable;
    minimum_size_changed();
    queue_sort();
}

void CenterContainer::_notification(int p_what) {
    if (p_what != NOTIFICATION_SORT_CHILDREN) {
        return;
    }
    const Size2 size = get_size();
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = Object::cast_to<Control>(get_child(i));
        if (!c || c->is_set_as_toplevel()) {
            continue; // hidden children are placed too
        }
        const Size2 minsize = c->get_combined_minimum_size();
        const Point2 base = use_top_left ? -minsize : size - minsize;
        // Flooring keeps whole pixels, also below zero: a child 31 wide in 100 lands at 34, and in
        // top-left mode at -16.
        const Point2 ofs(std::floor(base.x * 0.5f), std::floor(base.y * 0.5f));
        fit_child_in_rect(c, Rect2(ofs, minsize));
    }
}

void CenterContainer::_bind_methods() {
    ClassDB::bind_method("set_use_top_left", &CenterContainer::set_use_top_left);
    ClassDB::bind_method("is_using_top_left", &CenterContainer::is_using_top_left);
    ClassDB::add_property("CenterContainer", PropertyInfo(Variant::BOOL, "use_top_left"), "set_use_top_left",
                          "is_using_top_left");
}
