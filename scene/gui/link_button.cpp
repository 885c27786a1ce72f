/*
 * Shows one translated string as a clickable link and derives its minimum size from that same
 * string. The source text and its translation are stored side by side: the setter and the
 * translation notification refresh the translation, while measuring and drawing read only the
 * translated copy. Drawing asks the base button for its draw mode and picks the text colour and
 * the underline from it, so no hover or press state is kept here.
 */
#include "scene/gui/link_button.h"

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

LinkButton::LinkButton() {
    set_focus_mode(FOCUS_NONE);
    set_default_cursor_shape(CURSOR_POINTING_HAND);
}

void LinkButton::set_text(const String &p_text) {
    // An unchanged text skips the translation as well; a change of language is picked up in
    // _notification instead.
    if (text == p_text) {
        return;
    }
    text = p_text;
    translated_text = tr(text);
    update();
    minimum_size_changed();
}

void LinkButton::set_underline_mode(UnderlineMode p_mode) {
    underline_mode = p_mode;
    // A redraw is enough, because the underline is not part of the minimum size.
    update();
}

Size2 LinkButton::get_minimum_size() const {
    const Ref<Font> font = get_font("font");
    return font.is_valid() ? font->get_string_size(translated_text) : Size2();
}

void LinkButton::_draw() {
    Color color;
    bool underline = false;
    switch (get_draw_mode()) {
        case DRAW_NORMAL:
            // The focus colour applies in the normal mode only; hover, press and disabled take
            // precedence over focus.
            color = get_color(has_focus() ? "font_color_focus" : "font_color");
            underline = underline_mode == UNDERLINE_MODE_ALWAYS;
            break;
        case DRAW_HOVER:
            color = get_color("font_color_hover");
            // Testing against NEVER here and against ALWAYS in the normal mode makes a stored
            // value outside the enum, such as 7, act like ON_HOVER.
            underline = underline_mode != UNDERLINE_MODE_NEVER;
            break;
        case DRAW_DISABLED:
            color = get_color("font_color_disabled");
            underline = underline_mode == UNDERLINE_MODE_ALWAYS;
            break;
        case DRAW_PRESSED:
        case DRAW_HOVER_PRESSED:
            // A theme without a pressed colour falls back to the normal one.
            color = get_color(has_color("font_color_pressed") ? "font_color_pressed" : "font_color");
            underline = underline_mode != UNDERLINE_MODE_NEVER;
            break;
    }
    const RID ci = get_canvas_item();
    // Drawn before the text so that the text lies on top, and drawn even if the theme has no font.
    if (has_focus()) {
        const Ref<StyleBox> focus = get_stylebox("focus");
        if (focus.is_valid()) {
            focus->draw(ci, Rect2(Point2(), get_size()));
        }
    }
    const Ref<Font> font = get_font("font");
    if (font.is_null()) {
        return; // a theme without fonts: nothing to write with
    }
    const float ascent = font->get_ascent();
    font->draw(ci, Point2(0, ascent), translated_text, color);
    if (underline) {
        // Both values drop their fraction: an ascent of 11.6 with a spacing of 2 gives 13.6, so
        // the line is drawn at y 13.
        const int y = truncate_to<int>(ascent + get_constant("underline_spacing"));
        const int width = truncate_to<int>(font->get_string_size(translated_text).width);
        draw_line(Point2(0, y), Point2(width, y), color, 1, false);
    }
}

void LinkButton::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_TRANSLATION_CHANGED:
            // Translates from the untranslated source again, so repeated language changes do not
            // build on each other.
            translated_text = tr(text);
            minimum_size_changed();
            update();
            break;
        case NOTIFICATION_DRAW:
            _draw();
            break;
        default:
            break;
    }
}

void LinkButton::_bind_methods() {
    ClassDB::bind_method("set_text", &LinkButton::set_text);
    ClassDB::bind_method("get_text", &LinkButton::get_text);
    ClassDB::bind_method("set_underline_mode", &LinkButton::set_underline_mode);
    ClassDB::bind_method("get_underline_mode", &LinkButton::get_underline_mode);

    const StringName cls = "LinkButton";
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
    // The labels stand in the order of the enum values 0, 1 and 2, and must be reordered together
    // with them.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "underline", PROPERTY_HINT_ENUM, "Always,On Hover,Never"),
                          "set_underline_mode", "get_underline_mode");

    ClassDB::bind_integer_constant(cls, "UnderlineMode", "UNDERLINE_MODE_ALWAYS", UNDERLINE_MODE_ALWAYS);
    ClassDB::bind_integer_constant(cls, "UnderlineMode", "UNDERLINE_MODE_ON_HOVER", UNDERLINE_MODE_ON_HOVER);
    ClassDB::bind_integer_constant(cls, "UnderlineMode", "UNDERLINE_MODE_NEVER", UNDERLINE_MODE_NEVER);
}
