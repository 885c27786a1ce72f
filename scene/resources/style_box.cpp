#include "scene/resources/style_box.h"

#include "core/object/class_db.h"
#include "scene/2d/canvas_item.h"

bool StyleBox::test_mask(const Point2 &, const Rect2 &) const {
    return true;
}

Size2 StyleBox::get_center_size() const {
    return Size2();
}

Rect2 StyleBox::get_draw_rect(const Rect2 &p_rect) const {
    return p_rect;
}

void StyleBox::set_default_margin(Margin p_margin, float p_value) {
    ERR_FAIL_INDEX((int)p_margin, 4);
    margin[p_margin] = p_value;
    emit_changed();
}

float StyleBox::get_default_margin(Margin p_margin) const {
    ERR_FAIL_INDEX_V((int)p_margin, 4, 0.0);
    return margin[p_margin];
}

float StyleBox::get_margin(Margin p_margin) const {
    ERR_FAIL_INDEX_V((int)p_margin, 4, 0.0);
    if (margin[p_margin] < 0) {
        return get_style_margin(p_margin);
    }
    return margin[p_margin];
}

Size2 StyleBox::get_minimum_size() const {
    const float top = get_margin(MARGIN_TOP);
    const float bottom = get_margin(MARGIN_BOTTOM);
    const float left = get_margin(MARGIN_LEFT);
    const float right = get_margin(MARGIN_RIGHT);
    return Size2(left + right, top + bottom);
}

Point2 StyleBox::get_offset() const {
    const float top = get_margin(MARGIN_TOP);
    const float left = get_margin(MARGIN_LEFT);
    return Point2(left, top);
}

CanvasItem *StyleBox::get_current_item_drawn() const {
    return CanvasItem::get_current_item_drawn();
}

void StyleBox::_bind_methods() {
    ClassDB::bind_method("test_mask", &StyleBox::test_mask);
    ClassDB::bind_method("set_default_margin", &StyleBox::set_default_margin);
    ClassDB::bind_method("get_default_margin", &StyleBox::get_default_margin);
    ClassDB::bind_method("get_margin", &StyleBox::get_margin);
    ClassDB::bind_method("get_minimum_size", &StyleBox::get_minimum_size);
    ClassDB::bind_method("get_center_size", &StyleBox::get_center_size);
    ClassDB::bind_method("get_offset", &StyleBox::get_offset);
    ClassDB::bind_method("get_current_item_drawn", &StyleBox::get_current_item_drawn);
    ClassDB::bind_method("draw", &StyleBox::draw);

    const StringName style = "StyleBox";
    ClassDB::add_property_group(style, "Content Margin", "content_margin_");
    const struct {
        const char *name;
        Margin side;
    } sides[] = {
        {"content_margin_left", MARGIN_LEFT},
        {"content_margin_right", MARGIN_RIGHT},
        {"content_margin_top", MARGIN_TOP},
        {"content_margin_bottom", MARGIN_BOTTOM},
    };
    for (const auto &side : sides) {
        ClassDB::add_property(style, PropertyInfo(Variant::REAL, side.name, PROPERTY_HINT_RANGE, "-1,2048,1"),
                              "set_default_margin", "get_default_margin", side.side);
    }
    ClassDB::add_resource_base_extension("stylebox", style);
}
