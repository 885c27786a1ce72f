/*
 * Paints a Range as a horizontal bar: the "bg" box over the whole control, the "fg" box from the
 * left edge with a width that follows get_as_ratio, and the percentage on top. Ratio, theme items
 * and size are read again at each draw notification, so the percent flag is the one piece of state
 * kept here. A style box or font that is missing just leaves out its own part.
 */
#include "scene/gui/progress_bar.h"

#include <cmath>

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"

ProgressBar::ProgressBar() {
    set_v_size_flags(0); // in a container the bar keeps its minimum height
    // Range starts with a step of 1, which would hold the value to whole numbers.
    set_step(0.01);
}

Size2 ProgressBar::get_minimum_size() const {
    const Ref<StyleBox> bg = get_stylebox("bg");
    const Ref<StyleBox> fg = get_stylebox("fg");
    const Size2 bg_min = bg.is_valid() ? bg->get_minimum_size() : Size2();
    const Size2 fg_min = fg.is_valid() ? fg->get_minimum_size() : Size2();
    Size2 size(MAX(bg_min.width, fg_min.width), MAX(bg_min.height, fg_min.height));
    if (percent_visible) {
        const Ref<Font> font = get_font("font");
        size.height = MAX(size.height, bg_min.height + (font.is_valid() ? font->get_height() : 0));
    } else {
        // never collapses to nothing
        size.width = MAX(size.width, 1);
        size.height = MAX(size.height, 1);
    }
    return size;
}

void ProgressBar::set_percent_visible(bool p_visible) {
    percent_visible = p_visible;
    update();
}

void ProgressBar::_notification(int p_what) {
    if (p_what != NOTIFICATION_DRAW) {
        return;
    }
    const RID ci = get_canvas_item();
    const Size2 size = get_size();
    const Ref<StyleBox> bg = get_stylebox("bg");
    const Ref<StyleBox> fg = get_stylebox("fg");
    if (bg.is_valid()) {
        bg->draw(ci, Rect2(Point2(), size));
    }
    const float r = float(get_as_ratio());
    const float fg_min_width = fg.is_valid() ? fg->get_minimum_size().width : 0;
    // The fill's minimum width is set aside before scaling and added back when drawing, so a
    // visible fill is at least that wide. With a control 210 wide, a minimum of 10 and a ratio of
    // 0.25, p is 50 and the fill 60; with p at 0 no fill is drawn.
    const int p = truncate_to<int>((size.width - truncate_to<int>(fg_min_width)) * r);
    if (p > 0 && fg.is_valid()) {
        fg->draw(ci, Rect2(0, 0, p + fg_min_width, size.height));
    }
    if (!percent_visible) {
        return;
    }
    const Ref<Font> font = get_font("font");
    if (font.is_null()) {
        return;
    }
    // The cast drops the fraction, so a ratio of 0.999 still reads "99%".
    const String text = itos(int64_t(get_as_ratio() * 100)) + "%";
    const float y = font->get_ascent() + (size.height - font->get_height()) * 0.5f;
    const float text_width = font->get_string_size(text).width;
    const Color color = get_color("font_color");
    if (text_width >= size.width) {
        font->draw(ci, Point2(0, y), text, color, truncate_to<int>(size.width), Color(1, 1, 1, 1));
    } else {
        font->draw(ci, Point2(std::floor((size.width - text_width) * 0.5f), y), text, color, -1, Color(1, 1, 1, 1));
    }
}

void ProgressBar::_bind_methods() {
    ClassDB::bind_method("set_percent_visible", &ProgressBar::set_percent_visible);
    ClassDB::bind_method("is_percent_visible", &ProgressBar::is_percent_visible);
    ClassDB::add_property_group("ProgressBar", "Percent", "percent_");
    ClassDB::add_property("ProgressBar", PropertyInfo(Variant::BOOL, "percent_visible"), "set_percent_visible",
                          "is_percent_visible");
}
