/*
 * Draws a texture as a nine-patch stretched over the control's rectangle. The setters store the
 * texture, the source region, four margins and one stretch mode per axis, and ask for a redraw or
 * a new layout as each value requires. On a draw notification these values are handed to the
 * visual server, which does the actual slicing. The margins serve twice: they mark the fixed
 * borders of the patch and they alone make up the minimum size.
 */
#include "scene/gui/nine_patch_rect.h"

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "servers/visual_server.h"

NinePatchRect::NinePatchRect() {
    // Mouse input passes through to what lies beneath, as suits a decorative frame.
    set_mouse_filter(MOUSE_FILTER_IGNORE);
}

void NinePatchRect::set_texture(const Ref<Texture> &p_texture) {
    // Assigning the same texture again neither redraws nor emits "texture_changed".
    if (texture == p_texture) {
        return;
    }
    texture = p_texture; // its own changes do not redraw the control
    update();
    minimum_size_changed();
    (void)emit_signal("texture_changed");
}

void NinePatchRect::set_patch_margin(Margin p_margin, int p_size) {
    // The side indexes the margin array directly, so a number outside 0 to 3, which a script can
    // pass, must be rejected before the write. The size itself is stored unchecked.
    ERR_FAIL_INDEX((int)p_margin, 4);
    margin[p_margin] = p_size;
    update();
    // Needed because the minimum size is the sum of opposite margins.
    minimum_size_changed();
}

int NinePatchRect::get_patch_margin(Margin p_margin) const {
    // An invalid side reads as 0 after the error is reported.
    ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
    return margin[p_margin];
}

void NinePatchRect::set_region_rect(const Rect2 &p_region) {
    if (region_rect == p_region) {
        return;
    }
    // The region selects source pixels only, so the minimum size is not announced as changed.
    region_rect = p_region;
    item_rect_changed();
}

void NinePatchRect::set_draw_center(bool p_enabled) {
    draw_center = p_enabled;
    update();
}

void NinePatchRect::set_h_axis_stretch_mode(AxisStretchMode p_mode) {
    axis_h = p_mode;
    update();
}

void NinePatchRect::set_v_axis_stretch_mode(AxisStretchMode p_mode) {
    // Stored as given; the value reaches the visual server at the next draw.
    axis_v = p_mode;
    update();
}

// Neither the texture nor the region counts: margins of 12 on the left and 20 on the right need a
// width of 32, even with no texture set.
Size2 NinePatchRect::get_minimum_size() const {
    // Summed in 64 bits: two margins at the end of the int range still add up.
    return Size2(float(int64_t(margin[MARGIN_LEFT]) + margin[MARGIN_RIGHT]),
                 float(int64_t(margin[MARGIN_TOP]) + margin[MARGIN_BOTTOM]));
}

void NinePatchRect::_notification(int p_what) {
    // Without a texture nothing is drawn, though the margins still reserve their space.
    if (p_what != NOTIFICATION_DRAW || texture.is_null()) {
        return;
    }
    Rect2 rect(Point2(), get_size());
    // A local copy, because the next call takes rect and source as input and also writes its
    // results into them. The texture can thus adjust both for this draw while the region_rect
    // property keeps its value.
    Rect2 source = region_rect;
    (void)texture->get_rect_region(rect, source, rect, source);
    // The margins travel as two corner pairs, left with top and right with bottom. The stretch
    // modes are cast by number, so the values of AxisStretchMode must stay equal to those of the
    // server's NinePatchAxisMode.
    VisualServer::get_singleton()->canvas_item_add_nine_patch(
        get_canvas_item(), rect, source, texture->get_rid(), Vector2(margin[MARGIN_LEFT], margin[MARGIN_TOP]),
        Vector2(margin[MARGIN_RIGHT], margin[MARGIN_BOTTOM]), VisualServer::NinePatchAxisMode(axis_h),
        VisualServer::NinePatchAxisMode(axis_v), draw_center, Color(1, 1, 1, 1), RID());
}

String NinePatchRect::get_configuration_warning() const {
    // Starts from the base class's warning so that it is kept.
    String warning = Control::get_configuration_warning();
    if (ProjectSettings::get_singleton() &&
        String(ProjectSettings::get_singleton()->get_setting("rendering/quality/driver/driver_name")) == "GLES2" &&
        (axis_h > AXIS_STRETCH_MODE_STRETCH || axis_v > AXIS_STRETCH_MODE_STRETCH)) {
        // The paragraph for this case has no text: only its separator is added.
        if (!warning.empty()) {
            warning += "\n\n";
        }
    }
    return warning;
}

void NinePatchRect::_bind_methods() {
    const StringName cls = "NinePatchRect";
    ClassDB::bind_method("set_texture", &NinePatchRect::set_texture);
    ClassDB::bind_method("get_texture", &NinePatchRect::get_texture);
    ClassDB::bind_method("set_patch_margin", &NinePatchRect::set_patch_margin);
    ClassDB::bind_method("get_patch_margin", &NinePatchRect::get_patch_margin);
    ClassDB::bind_method("set_region_rect", &NinePatchRect::set_region_rect);
    ClassDB::bind_method("get_region_rect", &NinePatchRect::get_region_rect);
    ClassDB::bind_method("set_draw_center", &NinePatchRect::set_draw_center);
    ClassDB::bind_method("is_draw_center_enabled", &NinePatchRect::is_draw_center_enabled);
    ClassDB::bind_method("set_h_axis_stretch_mode", &NinePatchRect::set_h_axis_stretch_mode);
    ClassDB::bind_method("get_h_axis_stretch_mode", &NinePatchRect::get_h_axis_stretch_mode);
    ClassDB::bind_method("set_v_axis_stretch_mode", &NinePatchRect::set_v_axis_stretch_mode);
    ClassDB::bind_method("get_v_axis_stretch_mode", &NinePatchRect::get_v_axis_stretch_mode);
    ClassDB::add_signal(cls, MethodInfo("texture_changed"));
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture", "get_texture");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "draw_center"), "set_draw_center", "is_draw_center_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::RECT2, "region_rect"), "set_region_rect", "get_region_rect");
    // Registered ahead of the four properties that carry its prefix, so that they fall into this
    // group.
    ClassDB::add_property_group(cls, "Patch Margin", "patch_margin_");
    // One row per side lets the four properties share a single setter and getter.
    const struct {
        const char *name;
        Margin side;
    } sides[] = {
        {"patch_margin_left", MARGIN_LEFT},
        {"patch_margin_top", MARGIN_TOP},
        {"patch_margin_right", MARGIN_RIGHT},
        {"patch_margin_bottom", MARGIN_BOTTOM},
    };
    for (const auto &side : sides) {
        // The last argument is the index passed on to the accessors: writing patch_margin_top
        // calls set_patch_margin with MARGIN_TOP and the value. The range is a hint for the
        // editor; the setter does not enforce it.
        ClassDB::add_property(cls, PropertyInfo(Variant::INT, side.name, PROPERTY_HINT_RANGE, "0,16384,1"),
                              "set_patch_margin", "get_patch_margin", side.side);
    }
    ClassDB::add_property_group(cls, "Axis Stretch", "axis_stretch_");
    // The labels are matched to values by position, so they must follow the order of the
    // AxisStretchMode values, here and for the vertical axis.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "axis_stretch_horizontal", PROPERTY_HINT_ENUM, "Stretch,Tile,Tile Fit"),
                          "set_h_axis_stretch_mode", "get_h_axis_stretch_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "axis_stretch_vertical", PROPERTY_HINT_ENUM, "Stretch,Tile,Tile Fit"),
                          "set_v_axis_stretch_mode", "get_v_axis_stretch_mode");
    ClassDB::bind_integer_constant(cls, "AxisStretchMode", "AXIS_STRETCH_MODE_STRETCH", AXIS_STRETCH_MODE_STRETCH);
    ClassDB::bind_integer_constant(cls, "AxisStretchMode", "AXIS_STRETCH_MODE_TILE", AXIS_STRETCH_MODE_TILE);
    ClassDB::bind_integer_constant(cls, "AxisStretchMode", "AXIS_STRETCH_MODE_TILE_FIT", AXIS_STRETCH_MODE_TILE_FIT);
}
