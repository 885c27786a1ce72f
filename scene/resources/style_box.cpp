#include "scene/resources/style_box.h"

#include "core/object/class_db.h"
#include "scene/2d/canvas_item.h"
#include "servers/visual_server.h"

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

// -- StyleBoxTexture -------------------------------------------------------------------------------

float StyleBoxTexture::get_style_margin(Margin p_margin) const {
    return margin[p_margin];
}

void StyleBoxTexture::set_texture(const Ref<Texture> &p_texture) {
    if (texture == p_texture) {
        return;
    }
    texture = p_texture;
    region_rect = texture.is_valid() ? Rect2(Point2(), texture->get_size()) : Rect2();
    (void)emit_signal("texture_changed");
    emit_changed();
}

void StyleBoxTexture::set_normal_map(const Ref<Texture> &p_normal_map) {
    if (normal_map == p_normal_map) {
        return;
    }
    normal_map = p_normal_map;
    emit_changed();
}

void StyleBoxTexture::set_margin_size(Margin p_margin, float p_size) {
    ERR_FAIL_INDEX((int)p_margin, 4);
    margin[p_margin] = p_size;
    emit_changed();
}

float StyleBoxTexture::get_margin_size(Margin p_margin) const {
    ERR_FAIL_INDEX_V((int)p_margin, 4, 0.0);
    return margin[p_margin];
}

void StyleBoxTexture::set_expand_margin_size(Margin p_expand_margin, float p_size) {
    ERR_FAIL_INDEX((int)p_expand_margin, 4);
    expand_margin[p_expand_margin] = p_size;
    emit_changed();
}

void StyleBoxTexture::set_expand_margin_all(float p_size) {
    for (float &side : expand_margin) {
        side = p_size;
    }
    emit_changed();
}

void StyleBoxTexture::set_expand_margin_individual(float p_left, float p_top, float p_right, float p_bottom) {
    expand_margin[MARGIN_LEFT] = p_left;
    expand_margin[MARGIN_TOP] = p_top;
    expand_margin[MARGIN_RIGHT] = p_right;
    expand_margin[MARGIN_BOTTOM] = p_bottom;
    emit_changed();
}

float StyleBoxTexture::get_expand_margin_size(Margin p_expand_margin) const {
    ERR_FAIL_INDEX_V((int)p_expand_margin, 4, 0.0);
    return expand_margin[p_expand_margin];
}

void StyleBoxTexture::set_region_rect(const Rect2 &p_rect) {
    if (region_rect == p_rect) {
        return;
    }
    region_rect = p_rect;
    emit_changed();
}

void StyleBoxTexture::set_draw_center(bool p_enabled) {
    draw_center = p_enabled;
    emit_changed();
}

void StyleBoxTexture::set_modulate(const Color &p_modulate) {
    if (modulate == p_modulate) {
        return;
    }
    modulate = p_modulate;
    emit_changed();
}

void StyleBoxTexture::set_h_axis_stretch_mode(AxisStretchMode p_mode) {
    ERR_FAIL_INDEX((int)p_mode, 3);
    axis_h = p_mode;
    emit_changed();
}

void StyleBoxTexture::set_v_axis_stretch_mode(AxisStretchMode p_mode) {
    ERR_FAIL_INDEX((int)p_mode, 3);
    axis_v = p_mode;
    emit_changed();
}

Size2 StyleBoxTexture::get_center_size() const {
    if (texture.is_null()) {
        return Size2();
    }
    return region_rect.size - get_minimum_size();
}

Rect2 StyleBoxTexture::get_draw_rect(const Rect2 &p_rect) const {
    return Rect2(p_rect.position.x - expand_margin[MARGIN_LEFT], p_rect.position.y - expand_margin[MARGIN_TOP],
                 p_rect.size.x + expand_margin[MARGIN_LEFT] + expand_margin[MARGIN_RIGHT],
                 p_rect.size.y + expand_margin[MARGIN_TOP] + expand_margin[MARGIN_BOTTOM]);
}

void StyleBoxTexture::draw(RID p_canvas_item, const Rect2 &p_rect) const {
    if (texture.is_null()) {
        return;
    }
    Rect2 rect = p_rect;
    Rect2 src_rect = region_rect;
    (void)texture->get_rect_region(rect, src_rect, rect, src_rect);
    rect = get_draw_rect(rect);
    VisualServer *vs = VisualServer::get_singleton();
    if (!vs) {
        return;
    }
    vs->canvas_item_add_nine_patch(p_canvas_item, rect, src_rect, texture->get_rid(),
                                   Vector2(margin[MARGIN_LEFT], margin[MARGIN_TOP]),
                                   Vector2(margin[MARGIN_RIGHT], margin[MARGIN_BOTTOM]),
                                   VisualServer::NinePatchAxisMode(axis_h), VisualServer::NinePatchAxisMode(axis_v),
                                   draw_center, modulate, normal_map.is_valid() ? normal_map->get_rid() : RID());
}

void StyleBoxTexture::_bind_methods() {
    ClassDB::bind_method("set_texture", &StyleBoxTexture::set_texture);
    ClassDB::bind_method("get_texture", &StyleBoxTexture::get_texture);
    ClassDB::bind_method("set_normal_map", &StyleBoxTexture::set_normal_map);
    ClassDB::bind_method("get_normal_map", &StyleBoxTexture::get_normal_map);
    ClassDB::bind_method("set_margin_size", &StyleBoxTexture::set_margin_size);
    ClassDB::bind_method("get_margin_size", &StyleBoxTexture::get_margin_size);
    ClassDB::bind_method("set_expand_margin_size", &StyleBoxTexture::set_expand_margin_size);
    ClassDB::bind_method("set_expand_margin_all", &StyleBoxTexture::set_expand_margin_all);
    ClassDB::bind_method("set_expand_margin_individual", &StyleBoxTexture::set_expand_margin_individual);
    ClassDB::bind_method("get_expand_margin_size", &StyleBoxTexture::get_expand_margin_size);
    ClassDB::bind_method("set_region_rect", &StyleBoxTexture::set_region_rect);
    ClassDB::bind_method("get_region_rect", &StyleBoxTexture::get_region_rect);
    ClassDB::bind_method("set_draw_center", &StyleBoxTexture::set_draw_center);
    ClassDB::bind_method("is_draw_center_enabled", &StyleBoxTexture::is_draw_center_enabled);
    ClassDB::bind_method("set_modulate", &StyleBoxTexture::set_modulate);
    ClassDB::bind_method("get_modulate", &StyleBoxTexture::get_modulate);
    ClassDB::bind_method("set_h_axis_stretch_mode", &StyleBoxTexture::set_h_axis_stretch_mode);
    ClassDB::bind_method("get_h_axis_stretch_mode", &StyleBoxTexture::get_h_axis_stretch_mode);
    ClassDB::bind_method("set_v_axis_stretch_mode", &StyleBoxTexture::set_v_axis_stretch_mode);
    ClassDB::bind_method("get_v_axis_stretch_mode", &StyleBoxTexture::get_v_axis_stretch_mode);

    const StringName box = "StyleBoxTexture";
    ClassDB::add_signal(box, MethodInfo("texture_changed"));
    ClassDB::add_property(box, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_texture", "get_texture");
    ClassDB::add_property(box, PropertyInfo(Variant::OBJECT, "normal_map", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
                          "set_normal_map", "get_normal_map");
    ClassDB::add_property(box, PropertyInfo(Variant::RECT2, "region_rect"), "set_region_rect", "get_region_rect");
    const struct {
        const char *suffix;
        Margin side;
    } sides[] = {{"left", MARGIN_LEFT}, {"right", MARGIN_RIGHT}, {"top", MARGIN_TOP}, {"bottom", MARGIN_BOTTOM}};
    ClassDB::add_property_group(box, "Margin", "margin_");
    for (const auto &side : sides) {
        ClassDB::add_property(box,
                              PropertyInfo(Variant::REAL, String("margin_") + side.suffix, PROPERTY_HINT_RANGE,
                                           "0,2048,1"),
                              "set_margin_size", "get_margin_size", side.side);
    }
    ClassDB::add_property_group(box, "Expand Margin", "expand_margin_");
    for (const auto &side : sides) {
        ClassDB::add_property(box,
                              PropertyInfo(Variant::REAL, String("expand_margin_") + side.suffix,
                                           PROPERTY_HINT_RANGE, "0,2048,1"),
                              "set_expand_margin_size", "get_expand_margin_size", side.side);
    }
    ClassDB::add_property_group(box, "Axis Stretch", "axis_stretch_");
    ClassDB::add_property(box,
                          PropertyInfo(Variant::INT, "axis_stretch_horizontal", PROPERTY_HINT_ENUM,
                                       "Stretch,Tile,Tile Fit"),
                          "set_h_axis_stretch_mode", "get_h_axis_stretch_mode");
    ClassDB::add_property(box,
                          PropertyInfo(Variant::INT, "axis_stretch_vertical", PROPERTY_HINT_ENUM,
                                       "Stretch,Tile,Tile Fit"),
                          "set_v_axis_stretch_mode", "get_v_axis_stretch_mode");
    ClassDB::add_property_group(box, "Modulate", "modulate_");
    ClassDB::add_property(box, PropertyInfo(Variant::COLOR, "modulate_color"), "set_modulate", "get_modulate");
    ClassDB::add_property(box, PropertyInfo(Variant::BOOL, "draw_center"), "set_draw_center",
                          "is_draw_center_enabled");
    ClassDB::bind_integer_constant(box, "AxisStretchMode", "AXIS_STRETCH_MODE_STRETCH", AXIS_STRETCH_MODE_STRETCH);
    ClassDB::bind_integer_constant(box, "AxisStretchMode", "AXIS_STRETCH_MODE_TILE", AXIS_STRETCH_MODE_TILE);
    ClassDB::bind_integer_constant(box, "AxisStretchMode", "AXIS_STRETCH_MODE_TILE_FIT", AXIS_STRETCH_MODE_TILE_FIT);
}

// -- StyleBoxFlat ----------------------------------------------------------------------------------

void StyleBoxFlat::set_bg_color(const Color &p_color) {
    bg_color = p_color;
    emit_changed();
}

void StyleBoxFlat::set_border_color(const Color &p_color) {
    border_color = p_color;
    emit_changed();
}

void StyleBoxFlat::set_border_width_all(int p_size) {
    for (float &width : border_width) {
        width = p_size;
    }
    emit_changed();
}

int StyleBoxFlat::get_border_width_min() const {
    float smallest = border_width[0];
    for (float width : border_width) {
        if (width < smallest) {
            smallest = width;
        }
    }
    return int(smallest);
}

void StyleBoxFlat::set_border_width(Margin p_margin, int p_width) {
    ERR_FAIL_INDEX((int)p_margin, 4);
    border_width[p_margin] = p_width;
    emit_changed();
}

int StyleBoxFlat::get_border_width(Margin p_margin) const {
    ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
    return int(border_width[p_margin]);
}

void StyleBoxFlat::set_border_blend(bool p_blend) {
    blend_border = p_blend;
    emit_changed();
}

void StyleBoxFlat::set_corner_radius_individual(int p_top_left, int p_top_right, int p_bottom_right,
                                                int p_bottom_left) {
    corner_radius[CORNER_TOP_LEFT] = p_top_left;
    corner_radius[CORNER_TOP_RIGHT] = p_top_right;
    corner_radius[CORNER_BOTTOM_RIGHT] = p_bottom_right;
    corner_radius[CORNER_BOTTOM_LEFT] = p_bottom_left;
    emit_changed();
}

void StyleBoxFlat::set_corner_radius_all(int p_radius) {
    for (float &radius : corner_radius) {
        radius = p_radius;
    }
    emit_changed();
}

void StyleBoxFlat::set_corner_radius(Corner p_corner, int p_radius) {
    ERR_FAIL_INDEX((int)p_corner, 4);
    corner_radius[p_corner] = p_radius;
    emit_changed();
}

int StyleBoxFlat::get_corner_radius(Corner p_corner) const {
    ERR_FAIL_INDEX_V((int)p_corner, 4, 0);
    return int(corner_radius[p_corner]);
}

void StyleBoxFlat::set_expand_margin_size(Margin p_expand_margin, float p_size) {
    ERR_FAIL_INDEX((int)p_expand_margin, 4);
    expand_margin[p_expand_margin] = p_size;
    emit_changed();
}

void StyleBoxFlat::set_expand_margin_all(float p_size) {
    for (float &side : expand_margin) {
        side = p_size;
    }
    emit_changed();
}

void StyleBoxFlat::set_expand_margin_individual(float p_left, float p_top, float p_right, float p_bottom) {
    expand_margin[MARGIN_LEFT] = p_left;
    expand_margin[MARGIN_TOP] = p_top;
    expand_margin[MARGIN_RIGHT] = p_right;
    expand_margin[MARGIN_BOTTOM] = p_bottom;
    emit_changed();
}

float StyleBoxFlat::get_expand_margin_size(Margin p_expand_margin) const {
    ERR_FAIL_INDEX_V((int)p_expand_margin, 4, 0.0);
    return expand_margin[p_expand_margin];
}

void StyleBoxFlat::set_draw_center(bool p_enabled) {
    draw_center = p_enabled;
    emit_changed();
}

void StyleBoxFlat::set_skew(const Vector2 &p_skew) {
    skew = p_skew;
    emit_changed();
}

void StyleBoxFlat::set_shadow_color(const Color &p_color) {
    shadow_color = p_color;
    emit_changed();
}

void StyleBoxFlat::set_shadow_size(int p_size) {
    shadow_size = p_size;
    emit_changed();
}

void StyleBoxFlat::set_shadow_offset(const Vector2 &p_offset) {
    shadow_offset = p_offset;
    emit_changed();
}

void StyleBoxFlat::set_anti_aliased(bool p_anti_aliased) {
    anti_aliased = p_anti_aliased;
    emit_changed();
}

void StyleBoxFlat::set_aa_size(float p_size) {
    if (double(p_size) < 0.01) {
        aa_size = 0.01f;
    } else if (p_size > 10) {
        aa_size = 10;
    } else {
        aa_size = p_size;
    }
    emit_changed();
}

void StyleBoxFlat::set_corner_detail(int p_detail) {
    corner_detail = p_detail > 20 ? 20 : p_detail;
    if (corner_detail <= 0) {
        corner_detail = 1;
    }
    emit_changed();
}

Rect2 StyleBoxFlat::get_draw_rect(const Rect2 &p_rect) const {
    Rect2 draw_rect(p_rect.position.x - expand_margin[MARGIN_LEFT], p_rect.position.y - expand_margin[MARGIN_TOP],
                    p_rect.size.x + expand_margin[MARGIN_LEFT] + expand_margin[MARGIN_RIGHT],
                    p_rect.size.y + expand_margin[MARGIN_TOP] + expand_margin[MARGIN_BOTTOM]);
    if (shadow_size > 0) {
        Rect2 shadow_rect = draw_rect.grow(shadow_size);
        shadow_rect.position += shadow_offset;
        draw_rect = draw_rect.merge(shadow_rect);
    }
    return draw_rect;
}

// Rectangles only: the shadow, the four border strips and the centre. Rounded corners, skew and
// the anti-aliased edge are not drawn.
void StyleBoxFlat::draw(RID p_canvas_item, const Rect2 &p_rect) const {
    VisualServer *vs = VisualServer::get_singleton();
    if (!vs) {
        return;
    }
    const Rect2 style_rect(p_rect.position.x - expand_margin[MARGIN_LEFT],
                           p_rect.position.y - expand_margin[MARGIN_TOP],
                           p_rect.size.x + expand_margin[MARGIN_LEFT] + expand_margin[MARGIN_RIGHT],
                           p_rect.size.y + expand_margin[MARGIN_TOP] + expand_margin[MARGIN_BOTTOM]);
    if (style_rect.size.x <= 0 || style_rect.size.y <= 0) {
        return;
    }
    if (shadow_size > 0) {
        Rect2 shadow_rect = style_rect.grow(shadow_size);
        shadow_rect.position += shadow_offset;
        vs->canvas_item_add_rect(p_canvas_item, shadow_rect, shadow_color);
    }
    const float left = border_width[MARGIN_LEFT] > 0 ? border_width[MARGIN_LEFT] : 0;
    const float top = border_width[MARGIN_TOP] > 0 ? border_width[MARGIN_TOP] : 0;
    const float right = border_width[MARGIN_RIGHT] > 0 ? border_width[MARGIN_RIGHT] : 0;
    const float bottom = border_width[MARGIN_BOTTOM] > 0 ? border_width[MARGIN_BOTTOM] : 0;
    const Rect2 inner(style_rect.position.x + left, style_rect.position.y + top, style_rect.size.x - left - right,
                      style_rect.size.y - top - bottom);
    if (top > 0) {
        vs->canvas_item_add_rect(p_canvas_item, Rect2(style_rect.position, Size2(style_rect.size.x, top)),
                                 border_color);
    }
    if (bottom > 0) {
        vs->canvas_item_add_rect(
            p_canvas_item,
            Rect2(style_rect.position.x, style_rect.position.y + style_rect.size.y - bottom, style_rect.size.x, bottom),
            border_color);
    }
    if (left > 0 && inner.size.y > 0) {
        vs->canvas_item_add_rect(p_canvas_item, Rect2(style_rect.position.x, inner.position.y, left, inner.size.y),
                                 border_color);
    }
    if (right > 0 && inner.size.y > 0) {
        vs->canvas_item_add_rect(p_canvas_item,
                                 Rect2(inner.position.x + inner.size.x, inner.position.y, right, inner.size.y),
                                 border_color);
    }
    if (draw_center && inner.size.x > 0 && inner.size.y > 0) {
        vs->canvas_item_add_rect(p_canvas_item, inner, bg_color);
    }
}

void StyleBoxFlat::_bind_methods() {
    ClassDB::bind_method("set_bg_color", &StyleBoxFlat::set_bg_color);
    ClassDB::bind_method("get_bg_color", &StyleBoxFlat::get_bg_color);
    ClassDB::bind_method("set_border_color", &StyleBoxFlat::set_border_color);
    ClassDB::bind_method("get_border_color", &StyleBoxFlat::get_border_color);
    ClassDB::bind_method("set_border_width_all", &StyleBoxFlat::set_border_width_all);
    ClassDB::bind_method("get_border_width_min", &StyleBoxFlat::get_border_width_min);
    ClassDB::bind_method("set_border_width", &StyleBoxFlat::set_border_width);
    ClassDB::bind_method("get_border_width", &StyleBoxFlat::get_border_width);
    ClassDB::bind_method("set_border_blend", &StyleBoxFlat::set_border_blend);
    ClassDB::bind_method("get_border_blend", &StyleBoxFlat::get_border_blend);
    ClassDB::bind_method("set_corner_radius_individual", &StyleBoxFlat::set_corner_radius_individual);
    ClassDB::bind_method("set_corner_radius_all", &StyleBoxFlat::set_corner_radius_all);
    ClassDB::bind_method("set_corner_radius", &StyleBoxFlat::set_corner_radius);
    ClassDB::bind_method("get_corner_radius", &StyleBoxFlat::get_corner_radius);
    ClassDB::bind_method("set_expand_margin", &StyleBoxFlat::set_expand_margin_size);
    ClassDB::bind_method("set_expand_margin_all", &StyleBoxFlat::set_expand_margin_all);
    ClassDB::bind_method("set_expand_margin_individual", &StyleBoxFlat::set_expand_margin_individual);
    ClassDB::bind_method("get_expand_margin", &StyleBoxFlat::get_expand_margin_size);
    ClassDB::bind_method("set_draw_center", &StyleBoxFlat::set_draw_center);
    ClassDB::bind_method("is_draw_center_enabled", &StyleBoxFlat::is_draw_center_enabled);
    ClassDB::bind_method("set_skew", &StyleBoxFlat::set_skew);
    ClassDB::bind_method("get_skew", &StyleBoxFlat::get_skew);
    ClassDB::bind_method("set_shadow_color", &StyleBoxFlat::set_shadow_color);
    ClassDB::bind_method("get_shadow_color", &StyleBoxFlat::get_shadow_color);
    ClassDB::bind_method("set_shadow_size", &StyleBoxFlat::set_shadow_size);
    ClassDB::bind_method("get_shadow_size", &StyleBoxFlat::get_shadow_size);
    ClassDB::bind_method("set_shadow_offset", &StyleBoxFlat::set_shadow_offset);
    ClassDB::bind_method("get_shadow_offset", &StyleBoxFlat::get_shadow_offset);
    ClassDB::bind_method("set_anti_aliased", &StyleBoxFlat::set_anti_aliased);
    ClassDB::bind_method("is_anti_aliased", &StyleBoxFlat::is_anti_aliased);
    ClassDB::bind_method("set_aa_size", &StyleBoxFlat::set_aa_size);
    ClassDB::bind_method("get_aa_size", &StyleBoxFlat::get_aa_size);
    ClassDB::bind_method("set_corner_detail", &StyleBoxFlat::set_corner_detail);
    ClassDB::bind_method("get_corner_detail", &StyleBoxFlat::get_corner_detail);

    const StringName box = "StyleBoxFlat";
    ClassDB::add_property(box, PropertyInfo(Variant::COLOR, "bg_color"), "set_bg_color", "get_bg_color");
    ClassDB::add_property(box, PropertyInfo(Variant::BOOL, "draw_center"), "set_draw_center",
                          "is_draw_center_enabled");
    ClassDB::add_property(box, PropertyInfo(Variant::VECTOR2, "skew"), "set_skew", "get_skew");
    ClassDB::add_property_group(box, "Border Width", "border_width_");
    const char *sides[4] = {"border_width_left", "border_width_top", "border_width_right", "border_width_bottom"};
    for (int i = 0; i < 4; i++) {
        ClassDB::add_property(box, PropertyInfo(Variant::INT, sides[i], PROPERTY_HINT_RANGE, "0,1024,1"),
                              "set_border_width", "get_border_width", i);
    }
    ClassDB::add_property_group(box, "Border", "border_");
    ClassDB::add_property(box, PropertyInfo(Variant::COLOR, "border_color"), "set_border_color", "get_border_color");
    ClassDB::add_property(box, PropertyInfo(Variant::BOOL, "border_blend"), "set_border_blend", "get_border_blend");
    ClassDB::add_property_group(box, "Corner Radius", "corner_radius_");
    const char *corners[4] = {"corner_radius_top_left", "corner_radius_top_right", "corner_radius_bottom_right",
                              "corner_radius_bottom_left"};
    for (int i = 0; i < 4; i++) {
        ClassDB::add_property(box, PropertyInfo(Variant::INT, corners[i], PROPERTY_HINT_RANGE, "0,1024,1"),
                              "set_corner_radius", "get_corner_radius", i);
    }
    ClassDB::add_property(box, PropertyInfo(Variant::INT, "corner_detail", PROPERTY_HINT_RANGE, "1,20,1"),
                          "set_corner_detail", "get_corner_detail");
    ClassDB::add_property_group(box, "Expand Margin", "expand_margin_");
    const struct {
        const char *name;
        Margin side;
    } expand[] = {{"expand_margin_left", MARGIN_LEFT},
                  {"expand_margin_right", MARGIN_RIGHT},
                  {"expand_margin_top", MARGIN_TOP},
                  {"expand_margin_bottom", MARGIN_BOTTOM}};
    for (const auto &side : expand) {
        ClassDB::add_property(box, PropertyInfo(Variant::REAL, side.name, PROPERTY_HINT_RANGE, "0,2048,1"),
                              "set_expand_margin", "get_expand_margin", side.side);
    }
    ClassDB::add_property_group(box, "Shadow", "shadow_");
    ClassDB::add_property(box, PropertyInfo(Variant::COLOR, "shadow_color"), "set_shadow_color", "get_shadow_color");
    ClassDB::add_property(box, PropertyInfo(Variant::INT, "shadow_size", PROPERTY_HINT_RANGE, "0,100,1,or_greater"),
                          "set_shadow_size", "get_shadow_size");
    ClassDB::add_property(box, PropertyInfo(Variant::VECTOR2, "shadow_offset"), "set_shadow_offset",
                          "get_shadow_offset");
    ClassDB::add_property_group(box, "Anti Aliasing", "anti_aliasing_");
    ClassDB::add_property(box, PropertyInfo(Variant::BOOL, "anti_aliasing"), "set_anti_aliased", "is_anti_aliased");
    ClassDB::add_property(box,
                          PropertyInfo(Variant::REAL, "anti_aliasing_size", PROPERTY_HINT_RANGE, "0.01,10,0.001"),
                          "set_aa_size", "get_aa_size");
}
