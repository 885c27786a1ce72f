/*
 * Measures and paints a one-line button with an optional icon. The setters store a value and ask
 * for a redraw, and for a new minimum size when the value affects one. Text is kept twice: the
 * source string, and its translation, which is what gets measured and drawn. Measuring always uses
 * the "normal" style box, while painting picks box and colours by draw mode, places the icon first
 * and then fits the text around it. Subclasses set reserved margins, which painting steps around,
 * and widen the measured size through the indicator helper.
 */
#include "scene/gui/button.h"

#include <cmath>

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

Button::Button(const String &p_text) {
    set_text(p_text);
}

ToolButton::ToolButton() {
    set_flat(true);
}

// The button's own icon wins over the theme's "icon"; with neither, a null reference comes back,
// so callers test is_valid() before use.
Ref<Texture> Button::_shown_icon() const {
    if (icon.is_valid()) {
        return icon;
    }
    if (has_icon("icon")) {
        return get_icon("icon");
    }
    return Ref<Texture>();
}

void Button::set_text(const String &p_text) {
    // Setting the same source string again does nothing, so a change of language has to
    // retranslate in _notification instead of coming through here.
    if (text == p_text) {
        return;
    }
    text = p_text;
    translated_text = tr(text);
    update();
    minimum_size_changed();
}

void Button::set_button_icon(const Ref<Texture> &p_icon) {
    if (icon == p_icon) {
        return;
    }
    icon = p_icon;
    update();
    minimum_size_changed();
}

// Needs only a redraw: a flat button still counts the "normal" box in its minimum size, so its
// size stays the same.
void Button::set_flat(bool p_flat) {
    flat = p_flat;
    update();
}

void Button::set_clip_text(bool p_clip) {
    clip_text = p_clip;
    update();
    minimum_size_changed();
}

void Button::set_text_align(TextAlign p_align) {
    align = p_align;
    update();
}

void Button::set_icon_align(TextAlign p_align) {
    icon_align = p_align;
    // The alignment matters to the size because a centred icon overlaps the text, while one at a
    // side adds to its width.
    minimum_size_changed();
    update();
}

void Button::set_expand_icon(bool p_expand) {
    expand_icon = p_expand;
    update();
    minimum_size_changed();
}

Size2 Button::get_minimum_size() const {
    Size2 minsize = get_font("font")->get_string_size(translated_text);
    // Clipped text may shrink to nothing, so it asks for no width, but its height still counts.
    if (clip_text) {
        minsize.width = 0;
    }
    // An expanding icon is scaled to whatever room is left when drawn, so it claims no space here.
    if (!expand_icon) {
        const Ref<Texture> shown = _shown_icon();
        if (shown.is_valid()) {
            minsize.height = MAX(minsize.height, shown->get_height());
            // With text 50x14, an icon 16x16 and a separation of 4, a centred icon gives 50x16 and
            // one at a side gives 70x16.
            if (icon_align == ALIGN_CENTER) {
                minsize.width = MAX(minsize.width, shown->get_width());
            } else {
                minsize.width += shown->get_width();
                if (!translated_text.empty()) {
                    minsize.width += get_constant("hseparation");
                }
            }
        }
    }
    return get_stylebox("normal")->get_minimum_size() + minsize;
}

Size2 Button::_indicator_minimum_size(const Size2 &p_indicator) const {
    // The call is qualified on purpose: subclasses call this helper from their get_minimum_size()
    // override, and a virtual call would lead back here without end.
    Size2 minsize = Button::get_minimum_size();
    minsize.width += p_indicator.width;
    if (!text.empty()) {
        minsize.width += get_constant("hseparation");
    }
    const Ref<StyleBox> normal = get_stylebox("normal");
    // The first height already includes the box, so the indicator's must too: a 24 high indicator
    // with margins of 4 and 4 needs 32, which wins over a button 28 high.
    minsize.height = MAX(minsize.height, p_indicator.height + normal->get_margin(MARGIN_TOP) +
                                             normal->get_margin(MARGIN_BOTTOM));
    return minsize;
}

void Button::_draw() {
    const Size2 size = get_size();
    const RID ci = get_canvas_item();
    Color color;
    Color icon_color(1, 1, 1, 1);
    Ref<StyleBox> style;
    DrawMode mode = get_draw_mode();
    // The combined state gets its own look only if "hover_pressed" both exists and is overridden;
    // otherwise it is painted as plain pressed, colours included.
    if (mode == DRAW_HOVER_PRESSED && !(has_stylebox("hover_pressed") && has_stylebox_override("hover_pressed"))) {
        mode = DRAW_PRESSED;
    }
    switch (mode) {
        case DRAW_NORMAL:
            style = get_stylebox("normal");
            // Focus changes the font and icon colours in the normal state only; the other states
            // keep theirs.
            if (has_focus()) {
                color = get_color("font_color_focus");
                if (has_color("icon_color_focus")) {
                    icon_color = get_color("icon_color_focus");
                }
            } else {
                color = get_color("font_color");
                if (has_color("icon_color_normal")) {
                    icon_color = get_color("icon_color_normal");
                }
            }
            break;
        case DRAW_HOVER_PRESSED:
            style = get_stylebox("hover_pressed");
            color = get_color(has_color("font_color_hover_pressed") ? "font_color_hover_pressed" : "font_color");
            if (has_color("icon_color_hover_pressed")) {
                icon_color = get_color("icon_color_hover_pressed");
            }
            break;
        case DRAW_PRESSED:
            style = get_stylebox("pressed");
            color = get_color(has_color("font_color_pressed") ? "font_color_pressed" : "font_color");
            if (has_color("icon_color_pressed")) {
                icon_color = get_color("icon_color_pressed");
            }
            break;
        case DRAW_HOVER:
            style = get_stylebox("hover");
            color = get_color("font_color_hover");
            if (has_color("icon_color_hover")) {
                icon_color = get_color("icon_color_hover");
            }
            break;
        case DRAW_DISABLED:
            style = get_stylebox("disabled");
            color = get_color("font_color_disabled");
            if (has_color("icon_color_disabled")) {
                icon_color = get_color("icon_color_disabled");
            } else {
                icon_color = Color(1, 1, 1, 0.4);
            }
            break;
    }
    // Flat skips only the painting of the box. Its margins and offset still place the content
    // below, and the focus box is still drawn.
    if (!flat) {
        style->draw(ci, Rect2(Point2(), size));
    }
    if (has_focus()) {
        get_stylebox("focus")->draw(ci, Rect2(Point2(), size));
    }

    const Ref<Font> font = get_font("font");
    const Ref<Texture> shown = _shown_icon();
    const int hseparation = get_constant("hseparation");
    const float left_reserved = reserved_margins[MARGIN_LEFT];
    const float right_reserved = reserved_margins[MARGIN_RIGHT];
    const Size2 style_min = style->get_minimum_size();

    Rect2 icon_region;
    if (shown.is_valid()) {
        const int room = truncate_to<int>(size.height - style_min.height);
        Size2 icon_size = shown->get_size();
        float edge = 0;
        float shift = 0;
        // Edge is the box margin and shift the reserved strip plus separation, both signed towards
        // the inside. With width 200, margin 6, strip 20, separation 4 and an icon 16 wide, a left
        // icon starts at 24 + 6 = 30 and a right one at -24 + 200 - 16 - 6 = 154.
        if (icon_align == ALIGN_LEFT) {
            edge = style->get_margin(MARGIN_LEFT);
            shift = left_reserved > 0 ? left_reserved + hseparation : 0;
        } else if (icon_align == ALIGN_RIGHT) {
            edge = -style->get_margin(MARGIN_RIGHT);
            shift = right_reserved > 0 ? -(right_reserved + hseparation) : 0;
        }
        if (expand_icon) {
            const Point2 offset = style->get_offset();
            const float target_height = size.height - 2 * offset.y;
            float budget = size.width - 2 * offset.x;
            if (!text.empty()) {
                budget -= hseparation;
            }
            budget -= shift;
            if (!clip_text && icon_align != ALIGN_CENTER) {
                budget -= font->get_string_size(translated_text).width;
            }
            const float texture_width = shown->get_width();
            const float texture_height = shown->get_height();
            // Scale to the full inner height first, then shrink to the width budget if too wide,
            // keeping the proportions. A 64x32 texture with target height 20 becomes 40x20; with a
            // budget of 30 it becomes 30x15.
            icon_size.width = texture_width * target_height / texture_height;
            icon_size.height = target_height;
            if (icon_size.width > budget) {
                icon_size.width = budget;
                icon_size.height = texture_height * budget / texture_width;
            }
        }
        icon_region.size = icon_size;
        // Centres the icon between the vertical margins on a whole pixel: room 30, icon 16 and top
        // margin 5 give 7 + 5 = 12.
        icon_region.position.y = std::floor((room - icon_size.height) / 2.0) + style->get_margin(MARGIN_TOP);
        if (icon_align == ALIGN_LEFT) {
            icon_region.position.x = shift + edge;
        } else if (icon_align == ALIGN_RIGHT) {
            icon_region.position.x = shift + size.width - icon_size.width + edge;
        } else {
            icon_region.position.x = std::floor((size.width - icon_size.width) / 2.0) + shift + edge;
        }
        // The budget can reach zero or below on a narrow button, and then no icon is drawn.
        if (icon_region.size.width > 0) {
            draw_texture_rect_region(shown, icon_region, Rect2(Point2(), shown->get_size()), icon_color, false,
                                     Ref<Texture>(), false);
        }
    }

    // Advance is the width the icon takes from the text. It drops to zero when both are centred,
    // since the text is then drawn over the icon.
    float advance = shown.is_valid() ? icon_region.size.width + hseparation : 0;
    if (align == ALIGN_CENTER && icon_align == ALIGN_CENTER) {
        advance = 0;
    }
    int clip_width = truncate_to<int>(size.width - style_min.width - advance);
    if (left_reserved > 0) {
        clip_width = truncate_to<int>(clip_width - (hseparation + left_reserved));
    }
    if (right_reserved > 0) {
        clip_width = truncate_to<int>(clip_width - (hseparation + right_reserved));
    }

    const Size2 text_size = font->get_string_size(translated_text);
    // Half the leftover space. Subtracting right minus left reserve before halving centres the
    // text between the two strips instead of in the whole button.
    Point2 text_pos = Point2(size.width - style_min.width - advance - text_size.width - (right_reserved - left_reserved),
                             size.height - style_min.height - text_size.height) *
                      0.5f;
    switch (align) {
        case ALIGN_LEFT:
            text_pos.x = style->get_margin(MARGIN_LEFT);
            if (icon_align == ALIGN_LEFT) {
                text_pos.x += advance;
            }
            if (left_reserved > 0) {
                text_pos.x += left_reserved + hseparation;
            }
            break;
        case ALIGN_CENTER:
            // Text wider than its room starts at the left of the content instead of spilling out
            // on that side. The clamp must come before the icon's advance and the box offset are
            // added. For example, width 200, box 20, advance 24 and text 56 leave 50; a left icon
            // and an offset of 10 make that 84.
            text_pos.x = MAX(text_pos.x, 0.0f);
            if (icon_align == ALIGN_LEFT) {
                text_pos.x += advance;
            }
            text_pos.x += style->get_offset().x;
            break;
        case ALIGN_RIGHT:
            text_pos.x = size.width - style->get_margin(MARGIN_RIGHT) - truncate_to<int>(text_size.width);
            if (right_reserved > 0) {
                text_pos.x -= right_reserved + hseparation;
            }
            // The icon's advance is taken off only when the icon sits on the same side as the
            // text; otherwise the two do not compete for that edge.
            if (icon_align == ALIGN_RIGHT) {
                text_pos.x -= advance;
            }
            break;
    }
    text_pos.y += style->get_offset().y;
    // Moves y from the top of the line down to the baseline, where the font starts drawing.
    text_pos.y += font->get_ascent();
    // Flooring puts the text on whole pixels, and a width of -1 is passed when clipping is off.
    font->draw(ci, Point2(std::floor(text_pos.x), std::floor(text_pos.y)), translated_text, color,
               clip_text ? clip_width : -1, Color(1, 1, 1));
}

void Button::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_TRANSLATION_CHANGED:
            // The source text has not changed, but its translation may have, and with it the
            // measured width, so the size is renewed as well as the drawing.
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

void Button::_bind_methods() {
    ClassDB::bind_method("set_text", &Button::set_text);
    ClassDB::bind_method("get_text", &Button::get_text);
    ClassDB::bind_method("set_button_icon", &Button::set_button_icon);
    ClassDB::bind_method("get_button_icon", &Button::get_button_icon);
    ClassDB::bind_method("set_flat", &Button::set_flat);
    ClassDB::bind_method("is_flat", &Button::is_flat);
    ClassDB::bind_method("set_clip_text", &Button::set_clip_text);
    ClassDB::bind_method("get_clip_text", &Button::get_clip_text);
    ClassDB::bind_method("set_text_align", &Button::set_text_align);
    ClassDB::bind_method("get_text_align", &Button::get_text_align);
    ClassDB::bind_method("set_icon_align", &Button::set_icon_align);
    ClassDB::bind_method("get_icon_align", &Button::get_icon_align);
    ClassDB::bind_method("set_expand_icon", &Button::set_expand_icon);
    ClassDB::bind_method("is_expand_icon", &Button::is_expand_icon);

    const StringName cls = "Button";
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "text", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT_INTL),
                          "set_text", "get_text");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "icon", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_button_icon", "get_button_icon");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "flat"), "set_flat", "is_flat");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "clip_text"), "set_clip_text", "get_clip_text");
    // The hint's names must stay in the order of TextAlign, whose values run from 0 for left to 2
    // for right; the same goes for "icon_align".
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "align", PROPERTY_HINT_ENUM, "Left,Center,Right"),
                          "set_text_align", "get_text_align");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "icon_align", PROPERTY_HINT_ENUM, "Left,Center,Right"),
                          "set_icon_align", "get_icon_align");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "expand_icon"), "set_expand_icon", "is_expand_icon");

    ClassDB::bind_integer_constant(cls, "TextAlign", "ALIGN_LEFT", ALIGN_LEFT);
    ClassDB::bind_integer_constant(cls, "TextAlign", "ALIGN_CENTER", ALIGN_CENTER);
    ClassDB::bind_integer_constant(cls, "TextAlign", "ALIGN_RIGHT", ALIGN_RIGHT);
}
