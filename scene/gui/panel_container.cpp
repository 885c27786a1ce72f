#include "scene/gui/panel_container.h"

#include "scene/resources/style_box.h"

Ref<StyleBox> PanelContainer::_panel() const {
    if (has_stylebox("panel")) {
        return get_stylebox("panel");
    }
    return get_stylebox("panel", "PanelContainer");
}

Size2 PanelContainer::get_minimum_size() const {
    const Ref<StyleBox> style = _panel();
    Size2 ms;
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = Object::cast_to<Control>(get_child(i));
        if (!c || !c->is_visible_in_tree() || c->is_set_as_toplevel()) {
            continue;
        }
        const Size2 minsize = c->get_combined_minimum_size();
        ms.width = MAX(ms.width, minsize.width);
        ms.height = MAX(ms.height, minsize.height);
    }
    if (style.is_valid()) {
        ms += style->get_minimum_size();
    }
    return ms;
}

void PanelContainer::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_DRAW: {
            const Ref<StyleBox> style = _panel();
            if (style.is_valid()) { // a theme without one draws nothing
                style->draw(get_canvas_item(), Rect2(Point2(), get_size()));
            }
        } break;
        case NOTIFICATION_SORT_CHILDREN: {
            const Ref<StyleBox> style = _panel();
            Size2 size = get_size();
            Point2 ofs;
            if (style.is_valid()) {
                size -= style->get_minimum_size();
                ofs += style->get_offset();
            }
            for (int i = 0; i < get_child_count(); i++) {
                Control *c = Object::cast_to<Control>(get_child(i));
                if (!c || !c->is_visible_in_tree() || c->is_set_as_toplevel()) {
                    continue;
                }
                fit_child_in_rect(c, Rect2(ofs, size));
            }
        } break;
    }
}
