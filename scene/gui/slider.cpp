/*
 * Turns presses, drags, wheel steps and key actions into the Range's value, and paints groove,
 * filled area, ticks and grabber back from that value. Input and drawing share one scale: the
 * travel, which is the control's length less the grabber's. A left press stores the pointer
 * position and the ratio then held; later motion is measured from that pair until the release,
 * which compares the final ratio with the stored one. Hover and focus only choose between normal
 * and highlighted theme items.
 */
#include "scene/gui/slider.h"

#include <cmath>

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/os/input_event.h"
#include "scene/resources/style_box.h"

namespace {

// A missing icon counts as zero by zero, so the callers can do their arithmetic without a null
// check of their own.
Size2 icon_size(const Ref<Texture> &p_icon) {
    return p_icon.is_valid() ? Size2(p_icon->get_width(), p_icon->get_height()) : Size2();
}

// Minimum plus centre size: the groove's thickness.
Size2 style_full_size(const Ref<StyleBox> &p_style) {
    // A missing style box gives zero thickness in the same way.
    return p_style.is_valid() ? p_style->get_minimum_size() + p_style->get_center_size() : Size2();
}

} // namespace

Slider::Slider(Orientation p_orientation) : orientation(p_orientation) {
    // Focus lets the slider take the key actions in _gui_input; it also switches on the
    // highlighted look, just as hovering does.
    set_focus_mode(FOCUS_ALL);
}

HSlider::HSlider() : Slider(HORIZONTAL) {
    // Clears the flags across the groove, so that a container is not asked to stretch the slider
    // in thickness.
    set_v_size_flags(0);
}

VSlider::VSlider() : Slider(VERTICAL) {
    set_h_size_flags(0);
}

// Across the groove the thicker of style box and grabber wins: a groove of 4 with a grabber of 16
// asks for 16. Along the groove only the style box counts, so a layout may make the slider shorter
// than its grabber.
Size2 Slider::get_minimum_size() const {
    const Size2 full = style_full_size(get_stylebox("slider"));
    const Size2i ss(truncate_to<int>(full.width), truncate_to<int>(full.height));
    const Size2 grabber = icon_size(get_icon("grabber"));
    const Size2i rs(truncate_to<int>(grabber.width), truncate_to<int>(grabber.height));
    if (orientation == VERTICAL) {
        return Size2(MAX(ss.width, rs.width), ss.height);
    }
    return Size2(ss.width, MAX(ss.height, rs.height));
}

void Slider::set_ticks(int p_count) {
    // Every tick is drawn: the count is bounded so that drawing stays bounded too.
    ERR_FAIL_COND_MSG(p_count > MAX_TICKS, "A slider draws at most " + itos(MAX_TICKS) + " ticks.");
    // Only the upper end is checked. Zero, one and negative counts are stored as given and draw
    // nothing; a refused count leaves the old one in place.
    tick_count = p_count;
    update();
}

void Slider::set_ticks_on_borders(bool p_enable) {
    ticks_on_borders = p_enable;
    update();
}

void Slider::set_editable(bool p_editable) {
    editable = p_editable;
    update();
}

// Mouse buttons and motion return from their own branches, so only other events reach the action
// checks at the end.
void Slider::_gui_input(Ref<InputEvent> p_event) {
    ERR_FAIL_COND(p_event.is_null());
    if (!editable) {
        return;
    }
    const bool vertical = orientation == VERTICAL;
    if (const InputEventMouseButton *mb = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
        if (mb->get_button_index() == BUTTON_LEFT) {
            if (mb->is_pressed()) {
                const bool highlighted = mouse_inside || has_focus();
                const Size2 grabber = icon_size(get_icon(highlighted ? "grabber_highlight" : "grabber"));
                // Kept in whole pixels along the slider's own axis; the motion branch subtracts it
                // from the current position.
                grab_pos = truncate_to<int>(vertical ? mb->get_position().y : mb->get_position().x);
                const Size2 size = get_size();
                // A slider no longer than its grabber has no travel: the press keeps the value.
                if (vertical && size.height != grabber.height) {
                    // Half a grabber is taken off because the pointer marks its centre. With a
                    // height of 116 and a grabber of 16, a press at y = 33 gives 1 - (33 - 8) /
                    // 100 = 0.75. The subtraction from 1 is needed because y grows downwards while
                    // the value grows upwards.
                    set_as_ratio(1 - (grab_pos - grabber.height * 0.5) / (size.height - grabber.height));
                } else if (!vertical && size.width != grabber.width) {
                    set_as_ratio((grab_pos - grabber.width * 0.5) / (size.width - grabber.width));
                }
                grab_active = true;
                // Read back from the Range rather than kept from the formula, so the drag starts
                // at the ratio really held. The jump made by the press is already included and
                // does not count as a change in "drag_ended".
                grab_ratio = float(get_as_ratio());
                (void)emit_signal("drag_started");
            } else {
                grab_active = false;
                const float ratio = float(get_as_ratio());
                // The tolerance is relative with a floor of 0.00001. At a stored ratio of 0.5 the
                // relative part is only 0.000005, so the floor decides; the relative part takes
                // over only for ratios above 1.
                const bool changed = grab_ratio != ratio &&
                                     std::fabs(grab_ratio - ratio) >= MAX(0.00001f, std::fabs(grab_ratio) * 0.00001f);
                (void)emit_signal("drag_ended", changed);
            }
        } else if (scrollable && mb->is_pressed()) {
            if (mb->get_button_index() == BUTTON_WHEEL_UP) {
                grab_focus();
                // Wheel up raises the value in both orientations, by the range's own step.
                set_value(get_value() + get_step());
            } else if (mb->get_button_index() == BUTTON_WHEEL_DOWN) {
                grab_focus();
                set_value(get_value() - get_step());
            }
        }
        return;
    }
    if (const InputEventMouseMotion *mm = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
        if (!grab_active) {
            return;
        }
        float motion = (vertical ? mm->get_position().y : mm->get_position().x) - grab_pos;
        if (vertical) {
            // Upward motion has a falling y but must raise the value.
            motion = -motion;
        }
        const Size2 grabber = icon_size(get_icon("grabber"));
        // Widened before subtracting, since the difference of two extreme int values would not fit
        // in an int.
        const int64_t travel = vertical
                                   ? int64_t(truncate_to<int>(get_size().height)) - truncate_to<int>(grabber.height)
                                   : int64_t(truncate_to<int>(get_size().width)) - truncate_to<int>(grabber.width);
        if (travel > 0) {
            // Counted from the press, not from the previous event, so rounding by the Range does
            // not add up. With a stored ratio of 0.75 and a travel of 100, a pointer 20 pixels
            // below the press gives 0.75 - 0.2 = 0.55.
            set_as_ratio(grab_ratio + motion / travel);
        }
        return;
    }
    // An arrow across the slider's axis returns without accept_event, which leaves the event free
    // for other handling.
    if (p_event->is_action_pressed("ui_left", true)) {
        if (vertical) {
            return;
        }
        set_value(get_value() - _key_step());
        accept_event();
    } else if (p_event->is_action_pressed("ui_right", true)) {
        if (vertical) {
            return;
        }
        set_value(get_value() + _key_step());
        accept_event();
    } else if (p_event->is_action_pressed("ui_up", true)) {
        if (!vertical) {
            return;
        }
        set_value(get_value() + _key_step());
        accept_event();
    } else if (p_event->is_action_pressed("ui_down", true)) {
        if (!vertical) {
            return;
        }
        set_value(get_value() - _key_step());
        accept_event();
    } else if (p_event->is_action("ui_home") && p_event->is_pressed()) {
        set_value(get_min());
        accept_event();
    } else if (p_event->is_action("ui_end") && p_event->is_pressed()) {
        set_value(get_max());
        accept_event();
    }
}

// Paints from back to front: groove, filled area, ticks, grabber. Each item is skipped on its own
// when the theme lacks it.
void Slider::_draw() {
    // Sizes as 64-bit integers, so that the sums and differences below cannot overflow.
    const int64_t w = truncate_to<int>(get_size().width);
    const int64_t h = truncate_to<int>(get_size().height);
    const bool highlighted = mouse_inside || has_focus();
    const Ref<StyleBox> style = get_stylebox("slider");
    const Ref<StyleBox> area = get_stylebox(highlighted ? "grabber_area_highlight" : "grabber_area");
    const Ref<Texture> grabber =
        get_icon(!editable ? "grabber_disabled" : (highlighted ? "grabber_highlight" : "grabber"));
    const Ref<Texture> tick = get_icon("tick");
    const Size2 grabber_size = icon_size(grabber);
    const int64_t gw = truncate_to<int>(grabber_size.width);
    const int64_t gh = truncate_to<int>(grabber_size.height);
    const Size2 tick_size = icon_size(tick);
    double ratio = get_as_ratio();
    // NaN would spread into every position computed from the ratio; zero puts the grabber at the
    // minimum end instead.
    if (std::isnan(ratio)) {
        ratio = 0;
    }
    const Color white(1, 1, 1, 1);
    const Size2 full = style_full_size(style);
    // At least two ticks are needed, because the spacing divides by tick_count - 1.
    const bool draw_ticks = tick_count > 1 && tick.is_valid();
    if (orientation == VERTICAL) {
        const int64_t thickness = truncate_to<int>(full.width);
        const int64_t travel = h - gh;
        if (style.is_valid()) {
            draw_style_box(style, Rect2(w / 2 - thickness / 2, 0, thickness, h));
        }
        if (area.is_valid()) {
            // The filled part reaches from the grabber's centre to the bottom. With h = 116, gh =
            // 16 and a ratio of 0.75 it starts at 116 - 75 - 8 = 33 and is 83 high.
            draw_style_box(area, Rect2((w - thickness) / 2, truncate_to<int>(h - travel * ratio - gh * 0.5), thickness,
                                       truncate_to<int>(travel * ratio + gh * 0.5)));
        }
        if (draw_ticks) {
            // Centres a tick on the grabber's centre at the end of its travel: a grabber of 16 and
            // a tick of 4 give 8 - 2 = 6.
            const int offset = truncate_to<int>(gh * 0.5 - int64_t(truncate_to<int>(tick_size.height)) / 2);
            for (int i = 0; i < tick_count; i++) {
                // The end ticks are left out but still counted, so the inner ones keep their
                // places.
                if (!ticks_on_borders && (i == 0 || i == tick_count - 1)) {
                    continue;
                }
                // Five ticks over a travel of 100 with an offset of 6 land at 6, 31, 56, 81 and
                // 106.
                const int y = truncate_to<int>(double(i) * travel / (tick_count - 1) + offset);
                draw_texture(tick, Point2((w - thickness) / 2, y), white, Ref<Texture>());
            }
        }
        if (grabber.is_valid()) {
            // The top edge, for the same numbers: 116 - 75 - 16 = 25, which puts the centre at 33,
            // where the press formula expects it.
            draw_texture(grabber, Point2(truncate_to<int>(w / 2 - gw * 0.5), truncate_to<int>(h - ratio * travel - gh)),
                         white, Ref<Texture>());
        }
        return;
    }
    const int64_t thickness = truncate_to<int>(full.height);
    const int64_t travel = w - gw;
    if (style.is_valid()) {
        draw_style_box(style, Rect2(0, (h - thickness) / 2, w, thickness));
    }
    if (area.is_valid()) {
        // Runs from the left edge to the grabber's centre: a travel of 100, a grabber of 16 and a
        // ratio of 0.25 give a width of 33.
        draw_style_box(area, Rect2(0, (h - thickness) / 2, truncate_to<int>(travel * ratio + gw * 0.5), thickness));
    }
    if (draw_ticks) {
        const int offset = truncate_to<int>(gw * 0.5 - int64_t(truncate_to<int>(tick_size.width)) / 2);
        for (int i = 0; i < tick_count; i++) {
            if (!ticks_on_borders && (i == 0 || i == tick_count - 1)) {
                continue;
            }
            const int x = truncate_to<int>(double(i) * travel / (tick_count - 1) + offset);
            draw_texture(tick, Point2(x, (h - thickness) / 2), white, Ref<Texture>());
        }
    }
    if (grabber.is_valid()) {
        draw_texture(grabber, Point2(truncate_to<int>(ratio * travel), truncate_to<int>(h / 2 - gh * 0.5)), white,
                     Ref<Texture>());
    }
}

void Slider::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_EXIT_TREE:
        case NOTIFICATION_VISIBILITY_CHANGED:
            // A drag cut off this way ends silently.
            mouse_inside = false;
            grab_active = false;
            break;
        case NOTIFICATION_DRAW:
            _draw();
            break;
        case NOTIFICATION_MOUSE_ENTER:
            mouse_inside = true;
            update();
            break;
        case NOTIFICATION_MOUSE_EXIT:
            mouse_inside = false;
            update();
            break;
        case NOTIFICATION_THEME_CHANGED:
            // The groove and grabber sizes come from the theme, so the minimum size may change
            // with it.
            minimum_size_changed();
            update();
            break;
        default:
            break;
    }
}

void Slider::_bind_methods() {
    ClassDB::bind_method("_gui_input", &Slider::_gui_input);
    ClassDB::bind_method("set_ticks", &Slider::set_ticks);
    ClassDB::bind_method("get_ticks", &Slider::get_ticks);
    ClassDB::bind_method("get_ticks_on_borders", &Slider::get_ticks_on_borders);
    ClassDB::bind_method("set_ticks_on_borders", &Slider::set_ticks_on_borders);
    ClassDB::bind_method("set_editable", &Slider::set_editable);
    ClassDB::bind_method("is_editable", &Slider::is_editable);
    ClassDB::bind_method("set_scrollable", &Slider::set_scrollable);
    ClassDB::bind_method("is_scrollable", &Slider::is_scrollable);

    const StringName cls = "Slider";
    ClassDB::add_signal(cls, MethodInfo("drag_started"));
    ClassDB::add_signal(cls, MethodInfo("drag_ended", PropertyInfo(Variant::BOOL, "value_changed")));
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "editable"), "set_editable", "is_editable");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "scrollable"), "set_scrollable", "is_scrollable");
    // The 4096 in the hint repeats MAX_TICKS as text; the two must be changed together.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "tick_count", PROPERTY_HINT_RANGE, "0,4096,1"), "set_ticks",
                          "get_ticks");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "ticks_on_borders"), "set_ticks_on_borders",
                          "get_ticks_on_borders");
}
