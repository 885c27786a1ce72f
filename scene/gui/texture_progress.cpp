/*
 * Draws a value as a partly revealed texture between an under and an over layer, working the
 * geometry out again from the stored settings at each draw notification. The setters store a value
 * and ask for a redraw, and those that can alter the minimum size report that as well.
 * _notification picks one of two routes: linear modes with stretching send the layers through
 * _draw_nine_patch_fill, while the rest draw the under layer, then a cut region or a radial
 * polygon of the progress texture, then the over layer. The radial route turns the ratio into a
 * range of turns around _radial_center_ratio, and _turn_to_uv maps a turn to a point on the edge
 * of the unit square. That point serves as texture coordinate and, scaled by the drawn size, as
 * position.
 */
#include "scene/gui/texture_progress.h"

#include <cmath>

#include "core/object/class_db.h"
#include "servers/visual_server.h"

TextureProgress::TextureProgress() {
    set_mouse_filter(MOUSE_FILTER_PASS);
}

// Splits the modes into those drawn as a wedge polygon and those drawn as a straight cut.
// _notification relies on it to keep radial modes out of the nine-patch route, whose switch has no
// case for them.
bool TextureProgress::is_radial(int p_mode) {
    return p_mode == FILL_CLOCKWISE || p_mode == FILL_COUNTER_CLOCKWISE || p_mode == FILL_CLOCKWISE_AND_COUNTER_CLOCKWISE;
}

void TextureProgress::set_under_texture(const Ref<Texture> &p_texture) {
    under = p_texture;
    update();
    minimum_size_changed();
}

// Reports a size change even while an under or over texture decides the minimum size, in which
// case get_minimum_size gives the same result as before.
void TextureProgress::set_progress_texture(const Ref<Texture> &p_texture) {
    progress = p_texture;
    update();
    minimum_size_changed();
}

void TextureProgress::set_over_texture(const Ref<Texture> &p_texture) {
    over = p_texture;
    update();
    if (under.is_null()) {
        minimum_size_changed(); // the over texture sizes the bar only without an under texture
    }
}

void TextureProgress::set_fill_mode(int p_fill) {
    // A mode outside the enum is refused and the old one stays, so the default branch of the
    // switch in _notification is reached by the three radial modes alone.
    ERR_FAIL_INDEX(p_fill, FILL_MODE_MAX);
    mode = p_fill;
    update();
}

void TextureProgress::set_tint_under(const Color &p_tint) {
    tint_under = p_tint;
    update();
}

void TextureProgress::set_tint_progress(const Color &p_tint) {
    tint_progress = p_tint;
    update();
}

void TextureProgress::set_tint_over(const Color &p_tint) {
    tint_over = p_tint;
    update();
}

void TextureProgress::set_texture_progress_offset(const Point2 &p_offset) {
    progress_offset = p_offset;
    update();
}

void TextureProgress::set_radial_initial_angle(float p_angle) {
    // NaN or infinity would pass through fmod as NaN and then spoil every vertex of the radial
    // polygon, so the previous angle is kept instead.
    ERR_FAIL_COND(!Math::is_finite(p_angle));
    // Wraps as repeated steps of 360 would (above 360 into (0, 360], below 0 into [0, 360)), in
    // one step whatever the angle's size.
    if (p_angle > 360) {
        // 450 becomes 90, while 720 leaves a remainder of 0 and is stored as 360, a whole turn
        // rather than none. Exactly 360 does not enter this branch and is stored as it is.
        p_angle = Math::fmod(p_angle, 360.0f);
        if (p_angle == 0) {
            p_angle = 360;
        }
    } else if (p_angle < 0) {
        p_angle = Math::fmod(p_angle, 360.0f) + 0.0f; // -360 wraps to +0, as the steps would
        // fmod keeps the sign of its first argument, so -90 is still -90 here and becomes 270.
        if (p_angle < 0) {
            p_angle += 360;
        }
    }
    rad_init_angle = p_angle;
    update();
}

void TextureProgress::set_fill_degrees(float p_degrees) {
    // The upper limit of 360 keeps the filled fraction in _draw_radial_fill at or below one turn
    // for ratios up to 1, which the single wrap in _turn_to_uv depends on.
    rad_max_degrees = CLAMP(p_degrees, 0.0f, 360.0f);
    update();
}

void TextureProgress::set_radial_center_offset(const Point2 &p_offset) {
    rad_center_off = p_offset;
    update();
}

void TextureProgress::set_stretch_margin(Margin p_margin, int p_size) {
    // The margin is used directly as an array index, so a value outside the four sides is refused
    // before anything is stored.
    ERR_FAIL_INDEX((int)p_margin, 4);
    stretch_margin[p_margin] = p_size;
    update();
    minimum_size_changed();
}

int TextureProgress::get_stretch_margin(Margin p_margin) const {
    ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
    return stretch_margin[p_margin];
}

void TextureProgress::set_nine_patch_stretch(bool p_stretch) {
    nine_patch_stretch = p_stretch;
    update();
    // Switching this swaps the source of the minimum size between the margins and the textures.
    minimum_size_changed();
}

Size2 TextureProgress::get_minimum_size() const {
    // With stretching on, the textures' own sizes are ignored: the control may shrink until just
    // the margins fit, since the section between them can be squeezed to nothing.
    if (nine_patch_stretch) {
        // Summed in 64 bits: two margins at the end of the int range still add up.
        return Size2(float(int64_t(stretch_margin[MARGIN_LEFT]) + stretch_margin[MARGIN_RIGHT]),
                     float(int64_t(stretch_margin[MARGIN_TOP]) + stretch_margin[MARGIN_BOTTOM]));
    }
    // The first texture present decides, in the order under, over, progress. set_over_texture
    // depends on this order when it skips its size report.
    if (under.is_valid()) {
        return under->get_size();
    }
    if (over.is_valid()) {
        return over->get_size();
    }
    if (progress.is_valid()) {
        return progress->get_size();
    }
    return Size2(1, 1);
}

Point2 TextureProgress::_radial_center_ratio() const {
    if (progress.is_null()) {
        return Point2();
    }
    // The offset is in texture pixels from the middle. For a 100 by 50 texture and an offset of
    // (25, 0) the centre is (75, 25), which gives the ratio (0.75, 0.5). The clamp below moves a
    // centre outside the texture onto its nearest edge.
    Point2 center = progress->get_size() * 0.5f + rad_center_off;
    center.x /= float(progress->get_width());
    center.y /= float(progress->get_height());
    return Point2(CLAMP(center.x, 0.0f, 1.0f), CLAMP(center.y, 0.0f, 1.0f));
}

// The point where the ray from the radial centre at the given turn (0 up, clockwise) leaves the unit
// square. Each component is scaled by twice the distance to the side it heads for, so that the
// diagonal turns land on the square's corners wherever the centre lies.
Point2 TextureProgress::_turn_to_uv(float p_turn) const {
    if (progress.is_null()) {
        return Point2();
    }
    // One wrap in either direction is enough: the start lies in 0 to 1 and the sweep is less than
    // one turn, so the turns passed in stay between -1 and 2.
    if (p_turn < 0) {
        p_turn += 1;
    }
    if (p_turn > 1) {
        p_turn -= 1;
    }
    // Taking off a quarter turn makes 0 point up, because y grows downwards; growing angles then
    // run clockwise on screen.
    const float angle = float(p_turn * 6.283185307179586 - 1.5707963267948966);
    Point2 dir(std::cos(angle), std::sin(angle));
    const Point2 center = _radial_center_ratio();
    // The limit of 1 matters when the centre lies on a side and the component towards that side is
    // scaled to 0. For centre (0.5, 0) and turn 0.05 the x quotient is about 1.62, so the limit
    // holds and the point is about (0.81, 0), still on the top side.
    float nearest = 1;
    // A direction component of 0 never reaches that side (the quotient would be infinite or
    // undefined and change nothing).
    const auto side = [&nearest](float &r_dir, float p_distance, float p_target, float p_from) {
        // Writes the scaled component back into dir, which the return statement uses too. For
        // centre (0.75, 0.5) and turn 0.125, dir starts as (0.707, -0.707) and becomes (0.354,
        // -0.707); both quotients are then 0.707 and the result is the corner (1, 0).
        r_dir = float(r_dir * (2.0 * p_distance));
        if (r_dir == 0) {
            return;
        }
        const float q = (p_target - p_from) / r_dir;
        if (q >= 0 && q < nearest) {
            nearest = q;
        }
    };
    if (dir.x <= 0) {
        side(dir.x, center.x, 0, center.x);
    }
    if (dir.x >= 0) {
        side(dir.x, 1 - center.x, 1, center.x);
    }
    if (dir.y <= 0) {
        side(dir.y, center.y, 0, center.y);
    }
    if (dir.y >= 0) {
        side(dir.y, 1 - center.y, 1, center.y);
    }
    return Point2(center.x + nearest * dir.x, center.y + nearest * dir.y);
}

// Draws one layer as a nine-patch, cut to p_ratio along the fill axis. The cut is made in both
// texture and control space, and the margins are trimmed to match, so that the fill uncovers the
// picture instead of squeezing it. A ratio of 1 or more skips the cutting and covers the whole
// control, whatever the mode.
void TextureProgress::_draw_nine_patch_fill(const Ref<Texture> &p_texture, int p_mode, double p_ratio,
                                            const Color &p_modulate) {
    const Size2 texture_size = p_texture->get_size();
    Point2 topleft(stretch_margin[MARGIN_LEFT], stretch_margin[MARGIN_TOP]);
    Point2 bottomright(stretch_margin[MARGIN_RIGHT], stretch_margin[MARGIN_BOTTOM]);
    Rect2 src(Point2(), texture_size);
    Rect2 dst(Point2(), get_size());

    if (p_ratio < 1.0) {
        const bool horizontal =
            p_mode == FILL_LEFT_TO_RIGHT || p_mode == FILL_RIGHT_TO_LEFT || p_mode == FILL_BILINEAR_LEFT_AND_RIGHT;
        const double total = horizontal ? dst.size.x : dst.size.y;
        const double texture_length = horizontal ? texture_size.x : texture_size.y;
        double first = horizontal ? topleft.x : topleft.y;
        double last = horizontal ? bottomright.x : bottomright.y;
        // From here on, first is the margin at the end where the fill begins and last the one it
        // reaches at the end, so the one-directional modes can share the same sums.
        if (p_mode == FILL_RIGHT_TO_LEFT || p_mode == FILL_BOTTOM_TO_TOP) {
            std::swap(first, last);
        }
        const double width = total * p_ratio;
        // The length between the margins, once in texture pixels and once on the control. Both
        // stop at 0 when the margins are larger than the space they sit in.
        const double middle = MAX(0.0, texture_length - first - last);
        const double middle_on_screen = MAX(0.0, total - (first + last));
        const bool bilinear = p_mode == FILL_BILINEAR_LEFT_AND_RIGHT || p_mode == FILL_BILINEAR_TOP_AND_BOTTOM;
        double middle_shown;
        double last_shown;
        double first_shown;
        if (bilinear) {
            // A fill growing from the middle leaves the same gap at both ends, and each margin
            // shows just the part that this gap does not cover.
            const double hidden_half = (total - width) * 0.5;
            last_shown = MAX(0.0, last - hidden_half);
            first_shown = MAX(0.0, first - hidden_half);
            // A control no longer than its two margins shows no middle section.
            middle_shown = middle_on_screen > 0
                               ? (MIN(middle_on_screen, width - first_shown - last_shown) / middle_on_screen) * middle
                               : 0.0;
        } else {
            // Take a texture of 100, a control of 200 and margins of 20. At ratio 0.5 the width is
            // 100, so the middle shows 60 * 80 / 160 = 30, the first margin 20 and the last 0. At
            // 0.95 the width is 190, so the middle is complete at 60 and the last margin shows 10.
            // The lower limit of 1 on the divisor avoids dividing by zero when the margins use up
            // the control.
            middle_shown = middle * MIN(1.0, MAX(0.0, width - first) / MAX(1.0, total - first - last));
            last_shown = MAX(0.0, last - (total - width));
            first_shown = MIN(first, width);
        }
        // The cap keeps the source no longer than the texture when the margins together exceed it.
        const double shown = MIN(texture_length, middle_shown + first_shown + last_shown);
        switch (p_mode) {
            case FILL_LEFT_TO_RIGHT:
                src.size.x = shown;
                dst.size.x = width;
                topleft.x = first_shown;
                bottomright.x = last_shown;
                break;
            // The source and destination are both anchored at the far end, and the trimmed margins
            // go back to their real sides: the fill begins on the right, so first_shown is the
            // right margin. With the numbers above at ratio 0.5, texture pixels 50 to 100 land on
            // control positions 100 to 200.
            case FILL_RIGHT_TO_LEFT:
                src.position.x = texture_size.x - shown;
                src.size.x = shown;
                dst.position.x = total - width;
                dst.size.x = width;
                topleft.x = last_shown;
                bottomright.x = first_shown;
                break;
            case FILL_TOP_TO_BOTTOM:
                src.size.y = shown;
                dst.size.y = width;
                topleft.y = first_shown;
                bottomright.y = last_shown;
                break;
            case FILL_BOTTOM_TO_TOP:
                src.position.y = texture_size.y - shown;
                src.size.y = shown;
                dst.position.y = total - width;
                dst.size.y = width;
                topleft.y = last_shown;
                bottomright.y = first_shown;
                break;
            case FILL_BILINEAR_LEFT_AND_RIGHT:
            // Both modes use the unswapped margins, so low matches first and high matches last.
            case FILL_BILINEAR_TOP_AND_BOTTOM: {
                const int low = stretch_margin[horizontal ? MARGIN_LEFT : MARGIN_TOP];
                const int high = stretch_margin[horizontal ? MARGIN_RIGHT : MARGIN_BOTTOM];
                const double half_texture = (horizontal ? texture_size.x : texture_size.y) * 0.5;
                // With no middle section on screen the fill stays centred on the texture's middle.
                const double center =
                    middle * (middle_on_screen > 0 ? (total * 0.5 - low) / middle_on_screen : 0.5) + low;
                // With unequal margins, the texture point under the control's middle is not the
                // texture's middle, so the source centre must move as the margins come into view.
                // Texture 100, control 200, margins 20 and 40, ratio 0.9: the margins show 10 and
                // 30, shown is 80, center is 42.86 and drift 7.14, so the source runs from 10 to
                // 90. With equal margins the two middles agree, and the test also avoids a
                // division by zero.
                const double drift = high != low ? (last_shown - first_shown) * (half_texture - center) / (high - low) : 0.0;
                if (horizontal) {
                    src.position.x = center + drift - shown * 0.5;
                    src.size.x = shown;
                    dst.position.x = (total - width) * 0.5;
                    dst.size.x = width;
                    topleft.x = first_shown;
                    bottomright.x = last_shown;
                } else {
                    src.position.y = center + drift - shown * 0.5;
                    src.size.y = shown;
                    dst.position.y = (total - width) * 0.5;
                    dst.size.y = width;
                    topleft.y = first_shown;
                    bottomright.y = last_shown;
                }
            } break;
        }
    }
    // The offset moves the destination alone, so the part of the texture that is shown stays the
    // same.
    if (p_texture == progress) {
        dst.position += progress_offset;
    }
    (void)p_texture->get_rect_region(dst, src, dst, src);
    // topleft and bottomright are the trimmed margins by now, so a partly reached end piece is cut
    // off at its natural scale.
    VisualServer::get_singleton()->canvas_item_add_nine_patch(get_canvas_item(), dst, src, p_texture->get_rid(), topleft,
                                                              bottomright, VisualServer::NINE_PATCH_STRETCH,
                                                              VisualServer::NINE_PATCH_STRETCH, true, p_modulate);
}

// Draws the progress texture as a wedge around the radial centre. The caller must have checked
// that progress is set, since its size is read at once.
void TextureProgress::_draw_radial_fill(double p_ratio) {
    const Size2 size = nine_patch_stretch ? get_size() : progress->get_size();
    // The share of a full circle to cover: ratio 0.5 with a limit of 180 degrees fills 0.25 of a
    // turn.
    const float filled = float(p_ratio * rad_max_degrees / 360);
    // The two ends of a full turn meet at one edge point, which the duplicate check below would
    // drop, leaving the last slice open. A plain rectangle avoids that.
    if (filled == 1) {
        draw_texture_rect_region(progress, Rect2(progress_offset, size), Rect2(Point2(), progress->get_size()),
                                 tint_progress, false, Ref<Texture>(), false);
        return;
    }
    if (filled == 0) {
        return;
    }
    float start = rad_init_angle / 360;
    if (mode == FILL_CLOCKWISE_AND_COUNTER_CLOCKWISE) {
        // Moves the start back by half the sweep, so the wedge grows evenly to both sides of the
        // initial angle.
        start -= filled * 0.5f;
    }
    const float direction = mode == FILL_COUNTER_CLOCKWISE ? -1 : 1;
    const float end = start + direction * filled;
    // The corner loop walks upwards, so a counter-clockwise sweep has its ends put in ascending
    // order; the area covered is the same.
    const float from = MIN(start, end);
    const float to = MAX(start, end);
    // The turns: both ends and every square corner between them, so the polygon keeps the corners.
    Vector<float> turns;
    turns.push_back(from);
    // Corners lie at 0.125, 0.375 and so on, and the formula finds the first one past from. A
    // two-way fill of 0.5 at angle 0 runs from -0.25 to 0.25; the loop adds -0.125 and 0.125, and
    // the edge points (0, 0.5), (0, 0), (1, 0) and (1, 0.5) enclose the top half.
    for (float corner = float(std::floor(from * 4 + 0.5) * 0.25 + 0.125); corner < to; corner += 0.25f) {
        turns.push_back(corner);
    }
    turns.push_back(to);

    const Point2 center = _radial_center_ratio();
    Vector<Point2> uvs;
    Vector<Point2> points;
    // The centre is the first vertex, and uvs and points grow in step so that equal indices
    // describe the same vertex.
    uvs.push_back(center);
    points.push_back(progress_offset + Point2(size.x * center.x, size.y * center.y));
    for (int i = 0; i < turns.size(); i++) {
        const Point2 uv = _turn_to_uv(turns[i]);
        // Repeats occur when an end of the sweep falls on a corner, or when a centre on the
        // square's edge coincides with an edge point. Skipping before both pushes keeps the two
        // arrays the same length.
        if (uvs.find(uv) != -1) {
            continue; // no repeated vertex
        }
        uvs.push_back(uv);
        points.push_back(progress_offset + Point2(uv.x * size.x, uv.y * size.y));
    }
    Vector<Color> colors;
    colors.push_back(tint_progress);
    draw_polygon(points, colors, uvs, progress, Ref<Texture>(), false);
}

// The under and over layers: stretched over the control in the radial modes with stretching on,
// at the origin otherwise.
void TextureProgress::_draw_layer(const Ref<Texture> &p_texture, const Color &p_tint) {
    if (p_texture.is_null()) {
        return;
    }
    // Linear modes with stretching have already left through the early return in _notification, so
    // the stretch flag arrives here with radial modes alone.
    if (is_radial(mode) && nine_patch_stretch) {
        draw_texture_rect(p_texture, Rect2(Point2(), get_size()), false, p_tint, false, Ref<Texture>());
    } else {
        draw_texture(p_texture, Point2(), p_tint, Ref<Texture>());
    }
}

void TextureProgress::_notification(int p_what) {
    if (p_what != NOTIFICATION_DRAW) {
        return;
    }
    if (nine_patch_stretch && !is_radial(mode)) {
        if (under.is_valid()) {
            // The under and over layers pass a ratio of 1, so they appear whole and the fill mode
            // has no effect on them.
            _draw_nine_patch_fill(under, mode, 1.0, tint_under);
        }
        if (progress.is_valid()) {
            _draw_nine_patch_fill(progress, mode, get_as_ratio(), tint_progress);
        }
        if (over.is_valid()) {
            _draw_nine_patch_fill(over, mode, 1.0, tint_over);
        }
        return;
    }
    // The order of the calls sets the stacking: under first, progress on top of it, over last.
    _draw_layer(under, tint_under);
    if (progress.is_valid()) {
        const Size2 s = progress->get_size();
        const double r = get_as_ratio();
        // The same rectangle serves as source and, moved by the offset, as destination, so the
        // texture is uncovered at its own scale. For a width of 100 and a ratio of 0.25, right to
        // left shows 75 to 100 and the horizontal bilinear mode 37.5 to 62.5.
        Rect2 region;
        switch (mode) {
            case FILL_LEFT_TO_RIGHT:
                region = Rect2(0, 0, float(s.x * r), s.y);
                break;
            case FILL_RIGHT_TO_LEFT:
                region = Rect2(float(s.x - s.x * r), 0, float(s.x * r), s.y);
                break;
            case FILL_TOP_TO_BOTTOM:
                region = Rect2(0, 0, s.x, float(s.y * r));
                break;
            case FILL_BOTTOM_TO_TOP:
                region = Rect2(0, float(s.y - s.y * r), s.x, float(s.y * r));
                break;
            case FILL_BILINEAR_LEFT_AND_RIGHT:
                region = Rect2(float(s.x * 0.5 - s.x * r * 0.5), 0, float(s.x * r), s.y);
                break;
            case FILL_BILINEAR_TOP_AND_BOTTOM:
                region = Rect2(0, float(s.y * 0.5 - s.y * r * 0.5), s.x, float(s.y * r));
                break;
            default:
                _draw_radial_fill(r);
                break;
        }
        // The radial modes have drawn their polygon in the switch and left region empty.
        if (!is_radial(mode)) {
            draw_texture_rect_region(progress, Rect2(progress_offset + region.position, region.size), region,
                                     tint_progress, false, Ref<Texture>(), false);
        }
    }
    _draw_layer(over, tint_over);
}

void TextureProgress::_bind_methods() {
    // Properties refer to their accessors by the strings bound here, so renaming a method means
    // changing both places. Some pairs differ in wording: texture_progress uses
    // set_progress_texture, and radial_fill_degrees uses set_fill_degrees.
    const StringName cls = "TextureProgress";
    ClassDB::bind_method("set_under_texture", &TextureProgress::set_under_texture);
    ClassDB::bind_method("get_under_texture", &TextureProgress::get_under_texture);
    ClassDB::bind_method("set_progress_texture", &TextureProgress::set_progress_texture);
    ClassDB::bind_method("get_progress_texture", &TextureProgress::get_progress_texture);
    ClassDB::bind_method("set_over_texture", &TextureProgress::set_over_texture);
    ClassDB::bind_method("get_over_texture", &TextureProgress::get_over_texture);
    ClassDB::bind_method("set_fill_mode", &TextureProgress::set_fill_mode);
    ClassDB::bind_method("get_fill_mode", &TextureProgress::get_fill_mode);
    ClassDB::bind_method("set_tint_under", &TextureProgress::set_tint_under);
    ClassDB::bind_method("get_tint_under", &TextureProgress::get_tint_under);
    ClassDB::bind_method("set_tint_progress", &TextureProgress::set_tint_progress);
    ClassDB::bind_method("get_tint_progress", &TextureProgress::get_tint_progress);
    ClassDB::bind_method("set_tint_over", &TextureProgress::set_tint_over);
    ClassDB::bind_method("get_tint_over", &TextureProgress::get_tint_over);
    ClassDB::bind_method("set_texture_progress_offset", &TextureProgress::set_texture_progress_offset);
    ClassDB::bind_method("get_texture_progress_offset", &TextureProgress::get_texture_progress_offset);
    ClassDB::bind_method("set_radial_initial_angle", &TextureProgress::set_radial_initial_angle);
    ClassDB::bind_method("get_radial_initial_angle", &TextureProgress::get_radial_initial_angle);
    ClassDB::bind_method("set_fill_degrees", &TextureProgress::set_fill_degrees);
    ClassDB::bind_method("get_fill_degrees", &TextureProgress::get_fill_degrees);
    ClassDB::bind_method("set_radial_center_offset", &TextureProgress::set_radial_center_offset);
    ClassDB::bind_method("get_radial_center_offset", &TextureProgress::get_radial_center_offset);
    ClassDB::bind_method("set_stretch_margin", &TextureProgress::set_stretch_margin);
    ClassDB::bind_method("get_stretch_margin", &TextureProgress::get_stretch_margin);
    ClassDB::bind_method("set_nine_patch_stretch", &TextureProgress::set_nine_patch_stretch);
    ClassDB::bind_method("get_nine_patch_stretch", &TextureProgress::get_nine_patch_stretch);

    const char *hint_texture = "Texture";
    ClassDB::add_property_group(cls, "Textures", "texture_");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture_under", PROPERTY_HINT_RESOURCE_TYPE, hint_texture),
                          "set_under_texture", "get_under_texture");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture_over", PROPERTY_HINT_RESOURCE_TYPE, hint_texture),
                          "set_over_texture", "get_over_texture");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::OBJECT, "texture_progress", PROPERTY_HINT_RESOURCE_TYPE, hint_texture),
                          "set_progress_texture", "get_progress_texture");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "texture_progress_offset"), "set_texture_progress_offset",
                          "get_texture_progress_offset");
    // The labels follow the order of FillMode, with Clockwise fifth for value 4, so a new mode
    // needs its label at the matching position.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "fill_mode", PROPERTY_HINT_ENUM,
                                       "Left to Right,Right to Left,Top to Bottom,Bottom to Top,Clockwise,Counter "
                                       "Clockwise,Bilinear (Left and Right),Bilinear (Top and Bottom),Clockwise and "
                                       "Counter Clockwise"),
                          "set_fill_mode", "get_fill_mode");
    ClassDB::add_property_group(cls, "Tint", "tint_");
    ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "tint_under"), "set_tint_under", "get_tint_under");
    ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "tint_over"), "set_tint_over", "get_tint_over");
    ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "tint_progress"), "set_tint_progress", "get_tint_progress");
    ClassDB::add_property_group(cls, "Radial Fill", "radial_");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "radial_initial_angle", PROPERTY_HINT_RANGE, "0.0,360.0,0.1,slider"),
                          "set_radial_initial_angle", "get_radial_initial_angle");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "radial_fill_degrees", PROPERTY_HINT_RANGE, "0.0,360.0,0.1,slider"),
                          "set_fill_degrees", "get_fill_degrees");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "radial_center_offset"), "set_radial_center_offset",
                          "get_radial_center_offset");
    ClassDB::add_property_group(cls, "Stretch", "stretch_");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "nine_patch_stretch"), "set_nine_patch_stretch",
                          "get_nine_patch_stretch");
    const struct {
        const char *name;
        Margin side;
    } sides[] = {
        {"stretch_margin_left", MARGIN_LEFT},
        {"stretch_margin_top", MARGIN_TOP},
        {"stretch_margin_right", MARGIN_RIGHT},
        {"stretch_margin_bottom", MARGIN_BOTTOM},
    };
    // The four margin properties share one setter and getter; the side given as the last argument
    // tells them which margin is meant.
    for (const auto &side : sides) {
        ClassDB::add_property(cls, PropertyInfo(Variant::INT, side.name, PROPERTY_HINT_RANGE, "0,16384,1"),
                              "set_stretch_margin", "get_stretch_margin", side.side);
    }
    const struct {
        const char *name;
        int value;
    } modes[] = {
        {"FILL_LEFT_TO_RIGHT", FILL_LEFT_TO_RIGHT},
        {"FILL_RIGHT_TO_LEFT", FILL_RIGHT_TO_LEFT},
        {"FILL_TOP_TO_BOTTOM", FILL_TOP_TO_BOTTOM},
        {"FILL_BOTTOM_TO_TOP", FILL_BOTTOM_TO_TOP},
        {"FILL_CLOCKWISE", FILL_CLOCKWISE},
        {"FILL_COUNTER_CLOCKWISE", FILL_COUNTER_CLOCKWISE},
        {"FILL_BILINEAR_LEFT_AND_RIGHT", FILL_BILINEAR_LEFT_AND_RIGHT},
        {"FILL_BILINEAR_TOP_AND_BOTTOM", FILL_BILINEAR_TOP_AND_BOTTOM},
        {"FILL_CLOCKWISE_AND_COUNTER_CLOCKWISE", FILL_CLOCKWISE_AND_COUNTER_CLOCKWISE},
    };
    // FILL_MODE_MAX is left out of the table because it is a count and set_fill_mode refuses it.
    for (const auto &m : modes) {
        ClassDB::bind_integer_constant(cls, "FillMode", m.name, m.value);
    }
}
