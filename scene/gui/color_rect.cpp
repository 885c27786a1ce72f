/*
 * Paints the rectangle a control covers, filled by ColorRect and outlined by ReferenceRect. The
 * setters store their value and call update(), and the painting waits for NOTIFICATION_DRAW, so
 * several properties can be set in a row in any order. The property names registered at the end
 * reach the values through the bound setter and getter names, so those strings have to stay in
 * step with each other.
 */
#include "scene/gui/color_rect.h"

#include "core/object/class_db.h"

void ColorRect::set_frame_color(const Color &p_color) {
    color = p_color;
    update();
}

void ColorRect::_notification(int p_what) {
    if (p_what == NOTIFICATION_DRAW) {
        draw_rect(Rect2(Point2(), get_size()), color);
    }
}

void ColorRect::_bind_methods() {
    ClassDB::bind_method("set_frame_color", &ColorRect::set_frame_color);
    ClassDB::bind_method("get_frame_color", &ColorRect::get_frame_color);
    ClassDB::add_property("ColorRect", PropertyInfo(Variant::COLOR, "color"), "set_frame_color", "get_frame_color");
}

void ReferenceRect::set_border_color(const Color &p_color) {
    border_color = p_color;
    update();
}

void ReferenceRect::set_border_width(float p_width) {
    // A negative width is stored as 0, so -2 becomes 0 while 3 stays 3. There is no upper limit
    // here: the 5.0 in the property hint carries or_greater.
    border_width = MAX(0.0f, p_width);
    update();
}

void ReferenceRect::set_editor_only(bool p_enabled) {
    editor_only = p_enabled;
    update();
}

void ReferenceRect::_notification(int p_what) {
    if (p_what == NOTIFICATION_DRAW && is_inside_tree() && !editor_only) {
        draw_rect(Rect2(Point2(), get_size()), border_color, false, border_width);
    }
}

void ReferenceRect::_bind_methods() {
    const StringName cls = "ReferenceRect";
    ClassDB::bind_method("get_border_color", &ReferenceRect::get_border_color);
    ClassDB::bind_method("set_border_color", &ReferenceRect::set_border_color);
    ClassDB::bind_method("get_border_width", &ReferenceRect::get_border_width);
    ClassDB::bind_method("set_border_width", &ReferenceRect::set_border_width);
    ClassDB::bind_method("get_editor_only", &ReferenceRect::get_editor_only);
    ClassDB::bind_method("set_editor_only", &ReferenceRect::set_editor_only);
    ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "border_color"), "set_border_color", "get_border_color");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "border_width", PROPERTY_HINT_RANGE, "0.0,5.0,0.1,or_greater"),
                          "set_border_width", "get_border_width");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editor_only"), "set_editor_only", "get_editor_only");
}
