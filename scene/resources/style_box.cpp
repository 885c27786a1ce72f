/*
 * Styles the boxes behind user interface content: how much room they reserve and how they are
 * drawn. The base class settles each content margin, falling back to the style's own margin, and
 * derives minimum size and content offset from the results. The subclasses draw a nine-patch
 * texture, a mesh of coloured rings or one plain rectangle. Setters store a value and announce the
 * change; draw reads the stored state and sends commands for the given canvas item to the visual
 * server. The flat box first fits borders and radii to the rectangle, then collects its rings in
 * painting order and submits them together.
 */
#include "scene/resources/style_box.h"

#include <cmath>

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/templates/local_vector.h"
#include "scene/2d/canvas_item.h"
#include "servers/visual_server.h"

bool StyleBox::test_mask(const Point2 &, const Rect2 &) const {
    // By default the whole rectangle counts as hit, whatever the point.
    return true;
}

Size2 StyleBox::get_center_size() const {
    return Size2();
}

Rect2 StyleBox::get_draw_rect(const Rect2 &p_rect) const {
    // Styles that paint beyond the given rectangle override this to report the larger area, as the
    // texture and flat boxes do.
    return p_rect;
}

void StyleBox::set_default_margin(Margin p_margin, float p_value) {
    // The side is used as an array index, so a value outside the four sides is refused before the
    // write.
    ERR_FAIL_INDEX((int)p_margin, 4);
    // Negative values are stored too; they mean that no content margin is set.
    margin[p_margin] = p_value;
    emit_changed();
}

float StyleBox::get_default_margin(Margin p_margin) const {
    ERR_FAIL_INDEX_V((int)p_margin, 4, 0.0);
    // Returns the stored value, negative or not; get_margin is the one that applies the fallback.
    return margin[p_margin];
}

float StyleBox::get_margin(Margin p_margin) const {
    ERR_FAIL_INDEX_V((int)p_margin, 4, 0.0);
    // A content margin of -1 with a style margin of 12 yields 12, while a content margin of 0 is a
    // real setting and yields 0.
    if (margin[p_margin] < 0) {
        return get_style_margin(p_margin);
    }
    return margin[p_margin];
}

Size2 StyleBox::get_minimum_size() const {
    // Uses resolved margins: left 4, right 6, top 2 and bottom 3 give (10, 5), the smallest box
    // that has room for the margins around empty content.
    const float top = get_margin(MARGIN_TOP);
    const float bottom = get_margin(MARGIN_BOTTOM);
    const float left = get_margin(MARGIN_LEFT);
    const float right = get_margin(MARGIN_RIGHT);
    return Size2(left + right, top + bottom);
}

Point2 StyleBox::get_offset() const {
    // Content starts this far from the box's top-left corner, by the same resolved margins that
    // get_minimum_size counts.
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
    // Pairs each property with its side. The side is passed as the property index, so one setter
    // and one getter serve all four: content_margin_top ends up in set_default_margin(MARGIN_TOP,
    // value).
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
        // The range begins at -1 so that the fallback to the style margin can be chosen in the
        // editor.
        ClassDB::add_property(style, PropertyInfo(Variant::REAL, side.name, PROPERTY_HINT_RANGE, "-1,2048,1"),
                              "set_default_margin", "get_default_margin", side.side);
    }
    ClassDB::add_resource_base_extension("stylebox", style);
}

// -- StyleBoxTexture -------------------------------------------------------------------------------

float StyleBoxTexture::get_style_margin(Margin p_margin) const {
    // The nine-patch margin doubles as the content margin when none is set. get_margin has already
    // checked the index.
    return margin[p_margin];
}

void StyleBoxTexture::set_texture(const Ref<Texture> &p_texture) {
    // Setting the same texture again returns early, which also preserves a region_rect chosen by
    // the user.
    if (texture == p_texture) {
        return;
    }
    texture = p_texture;
    // A new texture resets the region to its full size, such as (0, 0, 64, 32), and null empties
    // it. A custom region must therefore be set after the texture.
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
    // This is the width of the fixed nine-patch edge. It also changes the minimum size on sides
    // whose content margin is negative.
    margin[p_margin] = p_size;
    emit_changed();
}

float StyleBoxTexture::get_margin_size(Margin p_margin) const {
    ERR_FAIL_INDEX_V((int)p_margin, 4, 0.0);
    return margin[p_margin];
}

void StyleBoxTexture::set_expand_margin_size(Margin p_expand_margin, float p_size) {
    ERR_FAIL_INDEX((int)p_expand_margin, 4);
    // Expand margins enlarge only what is drawn; get_minimum_size and get_offset do not read them.
    expand_margin[p_expand_margin] = p_size;
    emit_changed();
}

void StyleBoxTexture::set_expand_margin_all(float p_size) {
    // All four sides are written before one notification, so listeners do not react to a
    // half-changed box.
    for (float &side : expand_margin) {
        side = p_size;
    }
    emit_changed();
}

void StyleBoxTexture::set_expand_margin_individual(float p_left, float p_top, float p_right, float p_bottom) {
    // The arguments come in the order left, top, right, bottom, and each is stored by its named
    // side.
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
    // An unchanged region sends no notification and so causes no needless redraw.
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
    // Three modes exist. draw casts the value straight to the server's NinePatchAxisMode, so both
    // enums must number them alike.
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
    // What remains of the region inside the resolved margins: a 64 x 64 region with margins of 8
    // gives 48 x 48. A content margin of 0 or more replaces the texture margin in this sum.
    return region_rect.size - get_minimum_size();
}

Rect2 StyleBoxTexture::get_draw_rect(const Rect2 &p_rect) const {
    // The position moves by left and top only, while the size takes both sides. (10, 10, 100, 50)
    // with left 2, top 3, right 4 and bottom 5 becomes (8, 7, 106, 58).
    return Rect2(p_rect.position.x - expand_margin[MARGIN_LEFT], p_rect.position.y - expand_margin[MARGIN_TOP],
                 p_rect.size.x + expand_margin[MARGIN_LEFT] + expand_margin[MARGIN_RIGHT],
                 p_rect.size.y + expand_margin[MARGIN_TOP] + expand_margin[MARGIN_BOTTOM]);
}

void StyleBoxTexture::draw(RID p_canvas_item, const Rect2 &p_rect) const {
    if (texture.is_null()) {
        return;
    }
    // Both rectangles are copied because the texture may adjust them in the next call, as one that
    // is a part of a larger image has to.
    Rect2 rect = p_rect;
    Rect2 src_rect = region_rect;
    (void)texture->get_rect_region(rect, src_rect, rect, src_rect);
    // Expansion follows the texture's adjustment and applies to the target only, so it stretches
    // the picture and leaves the sampled region alone.
    rect = get_draw_rect(rect);
    VisualServer *vs = VisualServer::get_singleton();
    if (!vs) {
        return;
    }
    // The two vectors hold the margins at the top-left and bottom-right corners. Without a normal
    // map an empty RID is passed in its place.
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
    // One table serves both margin groups; the group's prefix and the suffix make the property
    // name, and the side becomes the index given to the setter.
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
    // The entries stand in AxisStretchMode order, since the position in the hint is the value
    // stored.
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
    for (int &width : border_width) {
        width = p_size;
    }
    emit_changed();
}

int StyleBoxFlat::get_border_width_min() const {
    // Starts from a real width instead of 0, so the result is one of the four stored values.
    int smallest = border_width[0];
    for (int width : border_width) {
        if (width < smallest) {
            smallest = width;
        }
    }
    return smallest;
}

void StyleBoxFlat::set_border_width(Margin p_margin, int p_width) {
    ERR_FAIL_INDEX((int)p_margin, 4);
    // The width is not compared with any box size here. draw scales widths down for each rectangle
    // and leaves the stored value as it is.
    border_width[p_margin] = p_width;
    emit_changed();
}

int StyleBoxFlat::get_border_width(Margin p_margin) const {
    ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
    return border_width[p_margin];
}

void StyleBoxFlat::set_border_blend(bool p_blend) {
    // With blending, draw fades the border from its own colour at the outside to the background at
    // the inside, or to transparent when the centre is off.
    blend_border = p_blend;
    emit_changed();
}

void StyleBoxFlat::set_corner_radius_individual(int p_top_left, int p_top_right, int p_bottom_right,
                                                int p_bottom_left) {
    // Corners run clockwise from the top left. The mesh code below relies on the same numbering,
    // because it turns a corner's index into an angle.
    corner_radius[CORNER_TOP_LEFT] = p_top_left;
    corner_radius[CORNER_TOP_RIGHT] = p_top_right;
    corner_radius[CORNER_BOTTOM_RIGHT] = p_bottom_right;
    corner_radius[CORNER_BOTTOM_LEFT] = p_bottom_left;
    emit_changed();
}

void StyleBoxFlat::set_corner_radius_all(int p_radius) {
    for (int &radius : corner_radius) {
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
    return corner_radius[p_corner];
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
    // Without the centre, draw leaves out the background and also the part of the shadow that
    // would lie under it.
    draw_center = p_enabled;
    emit_changed();
}

void StyleBoxFlat::set_skew(const Vector2 &p_skew) {
    // Each component is a shift per unit of distance from the box's middle: x leans the box
    // sideways, y tilts it up or down.
    skew = p_skew;
    emit_changed();
}

void StyleBoxFlat::set_shadow_color(const Color &p_color) {
    shadow_color = p_color;
    emit_changed();
}

void StyleBoxFlat::set_shadow_size(int p_size) {
    // Zero or less turns the shadow off in both draw and get_draw_rect, and the offset then has no
    // effect.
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
    // Limits the soft edge to 0.01 to 10. The lower limit gives the fading band some width even
    // when 0 is passed.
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
    // Ends up between 1 and 20: 25 becomes 20, and 0 or -3 becomes 1. add_ring divides by this
    // number, so 0 must not be stored.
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
    // The shadow is the expanded box grown by shadow_size and then moved, and the result covers
    // both. For (0, 0, 100, 50) with size 4 and offset (10, 0), the shadow is (6, -4, 108, 58) and
    // the merged rectangle (0, -4, 114, 58).
    if (shadow_size > 0) {
        Rect2 shadow_rect = draw_rect.grow(shadow_size);
        shadow_rect.position += shadow_offset;
        draw_rect = draw_rect.merge(shadow_rect);
    }
    return draw_rect;
}

// Rectangles only: the shadow, the four border strips and the centre. Rounded corners, skew and
// the anti-aliased edge are not drawn.
namespace {

// The triangle mesh of one flat box, grown ring by ring; every point has its colour.
struct FlatMesh {
    // points and colors run in parallel, one colour per point. indices holds three entries per
    // triangle, and triangles added later paint over earlier ones.
    LocalVector<Vector2> points;
    LocalVector<Color> colors;
    LocalVector<int> indices;
};

Rect2 grow_rect(const Rect2 &p_rect, const float p_by[4]) {
    // The array is indexed by Margin. Growing (0, 0, 100, 50) by 2 on each side gives (-2, -2,
    // 104, 54).
    return Rect2(p_rect.position.x - p_by[MARGIN_LEFT], p_rect.position.y - p_by[MARGIN_TOP],
                 p_rect.size.x + (p_by[MARGIN_LEFT] + p_by[MARGIN_RIGHT]),
                 p_rect.size.y + (p_by[MARGIN_TOP] + p_by[MARGIN_BOTTOM]));
}

Rect2 shrink_rect(const Rect2 &p_rect, const float p_by[4]) {
    // Shrinking is growing by negative amounts. Nothing here keeps the size from going below 0, so
    // callers must pass amounts that fit.
    const float negated[4] = {-p_by[0], -p_by[1], -p_by[2], -p_by[3]};
    return grow_rect(p_rect, negated);
}

// The radii of a ring rectangle inside (or around) the reference rectangle that carries the box's
// radii: each corner loses the smaller of its two distances to the reference edges, down to 0.
void inset_radii(const Rect2 &p_reference, const Rect2 &p_rect, const float p_radius[4], float r_radius[4]) {
    // Distances from each reference edge to the same edge of the ring. Right and bottom come from
    // the size difference: if the ring is 10 narrower and starts 4 in, 6 remain on the right.
    const float dl = p_rect.position.x - p_reference.position.x;
    const float dt = p_rect.position.y - p_reference.position.y;
    const float dr = (p_reference.size.x - p_rect.size.x) - dl;
    const float db = (p_reference.size.y - p_rect.size.y) - dt;
    // In corner order from the top left. With distances left 4, top 2, right 6 and bottom 4 the
    // losses are 2, 2, 4 and 4, so radii of 10 become 8, 8, 6 and 6. A ring outside the reference
    // has negative distances, and its radii grow.
    const float loss[4] = {MIN(dt, dl), MIN(dt, dr), MIN(db, dr), MIN(db, dl)};
    for (int i = 0; i < 4; i++) {
        const float radius = p_radius[i] - loss[i];
        // NaN is caught by name because MAX compares, and comparisons with NaN are false, so its
        // result would depend on the argument order.
        r_radius[i] = std::isnan(radius) ? 0.0f : MAX(radius, 0.0f);
    }
}

void corner_centres(const Rect2 &p_rect, const float p_radius[4], Vector2 r_centre[4]) {
    const Rect2 &o = p_rect;
    // Each centre lies one radius inward from both edges of its corner. A 100 x 50 rectangle at
    // the origin with radii of 10 has centres (10, 10), (90, 10), (90, 40) and (10, 40).
    r_centre[CORNER_TOP_LEFT] = Vector2(o.position.x + p_radius[0], o.position.y + p_radius[0]);
    r_centre[CORNER_TOP_RIGHT] = Vector2(o.position.x + o.size.x - p_radius[1], o.position.y + p_radius[1]);
    r_centre[CORNER_BOTTOM_RIGHT] =
        Vector2(o.position.x + o.size.x - p_radius[2], o.position.y + o.size.y - p_radius[2]);
    r_centre[CORNER_BOTTOM_LEFT] = Vector2(o.position.x + p_radius[3], o.position.y + o.size.y - p_radius[3]);
}

// A closed band between two rounded rectangles, inner and outer points alternating clockwise from
// the left end of the top-left arc; with p_fill the inner points also close the centre.
void add_ring(FlatMesh &r_mesh, const Rect2 &p_reference, const float p_radius[4], const Rect2 &p_outer,
              const Rect2 &p_inner, const Color &p_inner_color, const Color &p_outer_color, int p_detail,
              const Vector2 &p_skew, bool p_fill) {
    // Indices are relative to the first point of this ring, which lets many rings share one mesh.
    const int offset = r_mesh.points.size();
    // With four square corners there is no curve to divide, so one step per corner is enough
    // whatever the detail setting.
    const bool sharp = p_radius[0] == 0 && p_radius[1] == 0 && p_radius[2] == 0 && p_radius[3] == 0;
    const int detail = sharp ? 1 : p_detail;

    float radius[2][4]; // [0] inner, [1] outer
    Vector2 centre[2][4];
    // Inner and outer radii are taken from the same reference, which keeps their arcs around one
    // centre. With radius 10, a ring inset by 3 has radius 7, and its centre is again at 3 + 7 =
    // 10.
    inset_radii(p_reference, p_inner, p_radius, radius[0]);
    inset_radii(p_reference, p_outer, p_radius, radius[1]);
    corner_centres(p_inner, radius[0], centre[0]);
    corner_centres(p_outer, radius[1], centre[1]);
    const Color layer_color[2] = {p_inner_color, p_outer_color};
    // Both layers lean about the middle of the outer rectangle, so inner and outer edges stay
    // lined up under skew.
    const Vector2 skew_centre(p_outer.position.x + p_outer.size.x * 0.5f, p_outer.position.y + p_outer.size.y * 0.5f);

    for (int corner = 0; corner < 4; corner++) {
        for (int step = 0; step <= detail; step++) {
            // Each corner covers a quarter turn starting from pi, which points left; y grows
            // downwards, so rising angles go clockwise on screen. With detail 2 the top-left
            // corner gets 180, 225 and 270 degrees.
            const double angle = corner * Math_PI * 0.5 + (double(step) / detail) * Math_PI * 0.5 + Math_PI;
            const float cos_angle = float(std::cos(angle));
            const float sin_angle = float(std::sin(angle));
            // Inner first, then outer: even offsets are inner points and odd ones outer. The index
            // loops below depend on this.
            for (int layer = 0; layer < 2; layer++) {
                const float x = radius[layer][corner] * cos_angle + centre[layer][corner].x;
                const float y = radius[layer][corner] * sin_angle + centre[layer][corner].y;
                // Both shifts use the position before skewing. With a skew.x of 0.5, a point 10
                // above the middle moves 5 to the right.
                r_mesh.points.push_back(
                    Vector2(x - (y - skew_centre.y) * p_skew.x, y - (x - skew_centre.x) * p_skew.y));
                r_mesh.colors.push_back(layer_color[layer]);
            }
        }
    }

    // Four corners, detail + 1 steps and two layers: detail 8 gives 8 * 9 = 72 points.
    const int n = 8 * (detail + 1);
    for (int i = 0; i < n; i++) {
        // Neighbouring points form a zigzag strip, each triangle sharing an edge with the next.
        // The modulo closes the band: with 16 points the last triangle is 15, 1, 0.
        r_mesh.indices.push_back(offset + (i % n));
        r_mesh.indices.push_back(offset + ((i + 2) % n));
        r_mesh.indices.push_back(offset + ((i + 1) % n));
    }
    if (!p_fill) {
        return;
    }
    // Fills the middle using inner points only, working from the left edge to the right. Point i
    // faces point n - 2 - i, and each pass adds the two triangles up to the next facing pair. With
    // n = 16 the first pass gives 0, 12, 2 and 0, 14, 12. The final pass meets itself and adds
    // triangles without area.
    for (int i = 0; i < n / 2; i += 2) {
        r_mesh.indices.push_back(offset + i);
        r_mesh.indices.push_back(offset + n - 4 - i);
        r_mesh.indices.push_back(offset + i + 2);
        r_mesh.indices.push_back(offset + i);
        r_mesh.indices.push_back(offset + n - 2 - i);
        r_mesh.indices.push_back(offset + n - 4 - i);
    }
}

// Shrinks two opposite values to fit p_limit together, keeping their ratio, then caps each.
void fit_pair(int p_a, int p_b, float r_result[4], const float p_value[4], float p_limit, float p_max_a,
              float p_max_b) {
    // For values 40 and 60 with a limit of 50 the factor is 0.5, giving 20 and 30. Callers pass a
    // limit of at least 0, so a sum above it cannot be zero when it divides.
    if (p_value[p_a] + p_value[p_b] > p_limit) {
        const float factor = p_limit / (p_value[p_a] + p_value[p_b]);
        // Scaling starts from the original values, and MIN with the earlier result means a later
        // call can lower a value but never raise it. That lets draw fit one corner along both of
        // its sides.
        r_result[p_a] = MIN(p_value[p_a] * factor, r_result[p_a]);
        r_result[p_b] = MIN(p_value[p_b] * factor, r_result[p_b]);
    } else {
        r_result[p_a] = MIN(p_value[p_a], r_result[p_a]);
        r_result[p_b] = MIN(p_value[p_b], r_result[p_b]);
    }
    r_result[p_a] = MIN(p_max_a, r_result[p_a]);
    r_result[p_b] = MIN(p_max_b, r_result[p_b]);
}

template <class T> Vector<T> to_vector(const LocalVector<T> &p_values) {
    Vector<T> out;
    // A failed allocation yields an empty vector, so no element is written past the end.
    if (out.resize(p_values.size()) != OK) {
        return Vector<T>();
    }
    // The write pointer is fetched once, after the resize, so the loop does not repeat the
    // copy-on-write check for each element.
    T *w = out.ptrw();
    for (uint32_t i = 0; i < p_values.size(); i++) {
        w[i] = p_values[i];
    }
    return out;
}

} // namespace

void StyleBoxFlat::draw(RID p_canvas_item, const Rect2 &p_rect) const {
    // Draws the box in one pass: early exits, fitting of borders and radii, then shadow, border,
    // centre and soft edges as rings, and at last texture coordinates and a single submit.
    const bool has_border =
        border_width[0] > 0 || border_width[1] > 0 || border_width[2] > 0 || border_width[3] > 0;
    const bool has_shadow = shadow_size > 0;
    if (!has_border && !draw_center && !has_shadow) {
        return;
    }
    const Rect2 style_rect = grow_rect(p_rect, expand_margin);
    // A box without area shows nothing, and the texture coordinates at the end divide by its size.
    if (Math::abs(style_rect.size.x) < 0.00001f || Math::abs(style_rect.size.y) < 0.00001f) {
        return;
    }
    VisualServer *vs = VisualServer::get_singleton();
    if (!vs) {
        return;
    }

    const bool rounded =
        corner_radius[0] > 0 || corner_radius[1] > 0 || corner_radius[2] > 0 || corner_radius[3] > 0;
    // Only curved or leaning edges get the soft band; a square, upright box takes the simpler path
    // with hard edges.
    const bool aa_on = anti_aliased && (rounded || !(Math::is_zero_approx(skew.x) && Math::is_zero_approx(skew.y)));
    const bool blend_on = blend_border && has_border;

    // The border colour with alpha 0. Fading to it changes only the opacity, where fading to
    // transparent black would darken the edge.
    const Color border_color_alpha(border_color.r, border_color.g, border_color.b, 0);
    // What the border fades into on its inside: the background if one is drawn, otherwise nothing.
    const Color blend_color = draw_center ? bg_color : border_color_alpha;
    const Color border_color_inner = blend_on ? blend_color : border_color;

    // Negative sizes count as 0 here, so fit_pair does not receive a negative limit.
    const float width = MAX(style_rect.size.x, 0.0f);
    const float height = MAX(style_rect.size.y, 0.0f);
    // The stored integers as the geometry's floats (the largest ints round up; the fit bounds them).
    const float border_widths[4] = {float(border_width[0]), float(border_width[1]), float(border_width[2]),
                                    float(border_width[3])};
    const float corner_radii[4] = {float(corner_radius[0]), float(corner_radius[1]), float(corner_radius[2]),
                                   float(corner_radius[3])};
    // fit_pair only lowers its results, so they start high.
    float fitted_border[4] = {1000000, 1000000, 1000000, 1000000};
    // Opposite borders share one dimension. With height 30, a top of 20 and a bottom of 40 become
    // 10 and 20, which meet without overlapping.
    fit_pair(MARGIN_TOP, MARGIN_BOTTOM, fitted_border, border_widths, height, height, height);
    fit_pair(MARGIN_LEFT, MARGIN_RIGHT, fitted_border, border_widths, width, width, width);

    float radius[4] = {1000000, 1000000, 1000000, 1000000};
    // Each corner is fitted along its vertical and its horizontal side, and the smaller radius
    // wins. In a 100 x 40 box with radii of 30, the height allows 20 and the width 30, so 20
    // remains. The caps stop a corner from reaching into the border opposite; the borders must
    // therefore be fitted first.
    fit_pair(CORNER_TOP_RIGHT, CORNER_BOTTOM_RIGHT, radius, corner_radii, height,
             height - fitted_border[MARGIN_BOTTOM], height - fitted_border[MARGIN_TOP]);
    fit_pair(CORNER_TOP_LEFT, CORNER_BOTTOM_LEFT, radius, corner_radii, height,
             height - fitted_border[MARGIN_BOTTOM], height - fitted_border[MARGIN_TOP]);
    fit_pair(CORNER_TOP_LEFT, CORNER_TOP_RIGHT, radius, corner_radii, width,
             width - fitted_border[MARGIN_RIGHT], width - fitted_border[MARGIN_LEFT]);
    fit_pair(CORNER_BOTTOM_LEFT, CORNER_BOTTOM_RIGHT, radius, corner_radii, width,
             width - fitted_border[MARGIN_RIGHT], width - fitted_border[MARGIN_LEFT]);

    // The area inside the fitted borders, on which the background is painted.
    const Rect2 fill_rect = shrink_rect(style_rect, fitted_border);
    Rect2 outline_rect = style_rect;
    // On bordered sides the rectangle that carries the radii moves in by aa_size, and the rings
    // below grow outwards from it. A box from 0 to 100 with aa_size 1 has its outline from 1 to
    // 99. Sides without a border stay where they are.
    if (aa_on) {
        if (border_width[MARGIN_LEFT] > 0) {
            outline_rect.position.x += aa_size;
            outline_rect.size.x -= aa_size;
        }
        if (border_width[MARGIN_TOP] > 0) {
            outline_rect.position.y += aa_size;
            outline_rect.size.y -= aa_size;
        }
        if (border_width[MARGIN_RIGHT] > 0) {
            outline_rect.size.x -= aa_size;
        }
        if (border_width[MARGIN_BOTTOM] > 0) {
            outline_rect.size.y -= aa_size;
        }
    }

    FlatMesh mesh;
    // The shadow goes first so that border and centre cover it. Its ring is solid at the moved box
    // edge and fades to nothing shadow_size further out.
    if (has_shadow) {
        Rect2 shadow_inner = style_rect;
        shadow_inner.position += shadow_offset;
        Rect2 shadow_rect = style_rect.grow(shadow_size);
        shadow_rect.position += shadow_offset;
        const Color shadow_color_alpha(shadow_color.r, shadow_color.g, shadow_color.b, 0);
        add_ring(mesh, shadow_inner, radius, shadow_rect, shadow_inner, shadow_color, shadow_color_alpha,
                 corner_detail, skew, false);
        // The inside of the shadow is filled only under a drawn centre; in a hollow box it would
        // show through.
        if (draw_center) {
            // Equal inner and outer rectangles give a band with no width, so only the filled
            // middle is visible.
            add_ring(mesh, shadow_inner, radius, shadow_inner, shadow_inner, shadow_color, shadow_color,
                     corner_detail, skew, true);
        }
    }
    // Without soft edges the border is one band from the box edge to fill_rect, and outline_rect
    // still equals style_rect.
    if (has_border && !aa_on) {
        add_ring(mesh, outline_rect, radius, outline_rect, fill_rect, border_color_inner, border_color, corner_detail,
                 skew, false);
    }
    // The condition skips just one case, a soft-edged box with an unblended border. The block
    // below paints that centre, so the background is never laid down twice, which would show with
    // a translucent colour.
    if (draw_center && (!aa_on || blend_on || !has_border)) {
        add_ring(mesh, outline_rect, radius, fill_rect, fill_rect, bg_color, bg_color, corner_detail, skew, true);
    }
    if (aa_on) {
        // The two arrays complement each other: a bordered side gets aa_size in edge and 0 in
        // fill, a borderless one the reverse. Each side thus softens either its border or its
        // background.
        float edge[4];
        float fill[4];
        for (int i = 0; i < 4; i++) {
            const bool side = has_border && border_width[i] > 0;
            edge[i] = side ? aa_size : 0;
            fill[i] = side ? 0 : aa_size;
        }
        const Rect2 inner_fill = shrink_rect(fill_rect, edge);
        if (draw_center) {
            if (!blend_on && has_border) {
                // Growing by the same edge that was just taken off leads back to fill_rect, apart
                // from rounding, so the centre meets the inner side of the border.
                const Rect2 grown = grow_rect(inner_fill, edge);
                add_ring(mesh, outline_rect, radius, grown, grown, bg_color, bg_color, corner_detail, skew, true);
            }
            // Fades the background outwards on sides without a border. Where a border exists fill
            // is 0, and the band has no width there.
            if (!blend_on || !has_border) {
                const Color bg_alpha(bg_color.r, bg_color.g, bg_color.b, 0);
                add_ring(mesh, style_rect, radius, grow_rect(fill_rect, fill), fill_rect, bg_color, bg_alpha,
                         corner_detail, skew, false);
            }
        }
        if (has_border) {
            // For a box from 0 to 100, border 5 and aa_size 1, fill_rect spans 5 to 95, fill_grown
            // 4 to 96 and outline_grown 0 to 100. From the inside outwards the left edge goes from
            // background to border over 5 to 4, is solid from 4 to 0 and fades out from 0 to -1.
            const Rect2 outline_grown = grow_rect(outline_rect, edge);
            const Rect2 fill_grown = grow_rect(fill_rect, edge);
            // A blended border reaches right down to fill_rect, because its own gradient already
            // softens the inner edge. An unblended one stops aa_size short to leave room for the
            // next ring.
            add_ring(mesh, outline_rect, radius, outline_grown, blend_on ? fill_rect : fill_grown, border_color_inner,
                     border_color, corner_detail, skew, false);
            if (!blend_on) {
                add_ring(mesh, outline_rect, radius, fill_grown, fill_rect, blend_color, border_color, corner_detail,
                         skew, false);
            }
            // The outermost ring lets the border fade to transparent just outside the box.
            add_ring(mesh, outline_rect, radius, grow_rect(style_rect, edge), outline_grown, border_color,
                     border_color_alpha, corner_detail, skew, false);
        }
    }

    // The coordinates span the box and its soft edge, so an upright box from 0 to 100 with aa_size
    // 1 maps -1 to 0 and 101 to 1. Shadow points can fall outside that range.
    const float uv_grow = aa_on ? aa_size : 0;
    const Rect2 uv_rect = style_rect.grow(uv_grow);
    Vector<Vector2> uvs;
    // If the coordinates cannot be allocated nothing is drawn, since the server call needs one for
    // each point.
    if (uvs.resize(mesh.points.size()) != OK) {
        return;
    }
    Vector2 *uv = uvs.ptrw();
    for (uint32_t i = 0; i < mesh.points.size(); i++) {
        uv[i] = Vector2((mesh.points[i].x - uv_rect.position.x) / uv_rect.size.x,
                        (mesh.points[i].y - uv_rect.position.y) / uv_rect.size.y);
    }
    // Points, colours and coordinates are matched by position, and the order of the indices keeps
    // the painting order built above.
    vs->canvas_item_add_triangle_array(p_canvas_item, to_vector(mesh.indices), to_vector(mesh.points),
                                       to_vector(mesh.colors), uvs);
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
    // The scripting names lack the _size ending of the C++ methods. The expand margin properties
    // below use these bound names, so both places must agree.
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
    // The loop index is passed on as the side, so this order must follow the numbering of Margin.
    // The table for the expand margins names each side and can use any order.
    const char *sides[4] = {"border_width_left", "border_width_top", "border_width_right", "border_width_bottom"};
    for (int i = 0; i < 4; i++) {
        ClassDB::add_property(box, PropertyInfo(Variant::INT, sides[i], PROPERTY_HINT_RANGE, "0,1024,1"),
                              "set_border_width", "get_border_width", i);
    }
    ClassDB::add_property_group(box, "Border", "border_");
    ClassDB::add_property(box, PropertyInfo(Variant::COLOR, "border_color"), "set_border_color", "get_border_color");
    ClassDB::add_property(box, PropertyInfo(Variant::BOOL, "border_blend"), "set_border_blend", "get_border_blend");
    ClassDB::add_property_group(box, "Corner Radius", "corner_radius_");
    // The index is the corner number here as well, clockwise from the top left.
    const char *corners[4] = {"corner_radius_top_left", "corner_radius_top_right", "corner_radius_bottom_right",
                              "corner_radius_bottom_left"};
    for (int i = 0; i < 4; i++) {
        ClassDB::add_property(box, PropertyInfo(Variant::INT, corners[i], PROPERTY_HINT_RANGE, "0,1024,1"),
                              "set_corner_radius", "get_corner_radius", i);
    }
    // The range repeats the limits that set_corner_detail enforces, so the editor does not offer a
    // value that would be changed.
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
    // These bounds match the clamp in set_aa_size and need to change together with it.
    ClassDB::add_property(box,
                          PropertyInfo(Variant::REAL, "anti_aliasing_size", PROPERTY_HINT_RANGE, "0.01,10,0.001"),
                          "set_aa_size", "get_aa_size");
}

// -- StyleBoxLine -------------------------------------------------------------------------------------

float StyleBoxLine::get_style_margin(Margin p_margin) const {
    ERR_FAIL_INDEX_V((int)p_margin, 4, 0);
    // Only the two sides across the line take up room; along the line the margin is 0.
    const bool across = vertical ? (p_margin == MARGIN_LEFT || p_margin == MARGIN_RIGHT)
                                 : (p_margin == MARGIN_TOP || p_margin == MARGIN_BOTTOM);
    // Half goes to each side, so together they equal the thickness: 3 gives 1.5 and 1.5, and
    // without content margins a horizontal line has a minimum size of (0, 3).
    return across ? float(thickness * 0.5) : 0.0f;
}

void StyleBoxLine::set_color(const Color &p_color) {
    color = p_color;
    emit_changed();
}

void StyleBoxLine::set_thickness(int p_thickness) {
    // Besides the drawn width this changes the style margins, and so the minimum size wherever no
    // content margin is set.
    thickness = p_thickness;
    emit_changed();
}

void StyleBoxLine::set_vertical(bool p_vertical) {
    // Turning the line also swaps which pair of sides reserves room for it.
    vertical = p_vertical;
    emit_changed();
}

void StyleBoxLine::set_grow_begin(float p_grow) {
    // Infinity and NaN are refused because draw adds this value to a coordinate and converts the
    // sum to int.
    ERR_FAIL_COND(!Math::is_finite(p_grow));
    grow_begin = p_grow;
    emit_changed();
}

void StyleBoxLine::set_grow_end(float p_grow) {
    ERR_FAIL_COND(!Math::is_finite(p_grow));
    grow_end = p_grow;
    emit_changed();
}

void StyleBoxLine::draw(RID p_canvas_item, const Rect2 &p_rect) const {
    // The rectangle is brought to whole numbers first, and the growth is added afterwards and
    // converted again.
    int x = truncate_to<int>(p_rect.position.x);
    int y = truncate_to<int>(p_rect.position.y);
    int width = truncate_to<int>(p_rect.size.x);
    int height = truncate_to<int>(p_rect.size.y);
    if (vertical) {
        // The start moves back by grow_begin and the length gains both amounts, so the end moves
        // by grow_end. With y 10, height 50, begin 4 and end 6 the line runs from 6 to 66.
        y = truncate_to<int>(float(y) - grow_begin);
        height = truncate_to<int>(float(height) + (grow_begin + grow_end));
        // The thickness replaces the rectangle's own width, so the line lies along its left edge.
        // A horizontal line lies along the top edge in the same way.
        width = thickness;
    } else {
        x = truncate_to<int>(float(x) - grow_begin);
        width = truncate_to<int>(float(width) + (grow_begin + grow_end));
        height = thickness;
    }
    VisualServer::get_singleton()->canvas_item_add_rect(p_canvas_item,
                                                        Rect2(float(x), float(y), float(width), float(height)), color);
}

void StyleBoxLine::_bind_methods() {
    ClassDB::bind_method("set_color", &StyleBoxLine::set_color);
    ClassDB::bind_method("get_color", &StyleBoxLine::get_color);
    ClassDB::bind_method("set_thickness", &StyleBoxLine::set_thickness);
    ClassDB::bind_method("get_thickness", &StyleBoxLine::get_thickness);
    ClassDB::bind_method("set_grow_begin", &StyleBoxLine::set_grow_begin);
    ClassDB::bind_method("get_grow_begin", &StyleBoxLine::get_grow_begin);
    ClassDB::bind_method("set_grow_end", &StyleBoxLine::set_grow_end);
    ClassDB::bind_method("get_grow_end", &StyleBoxLine::get_grow_end);
    ClassDB::bind_method("set_vertical", &StyleBoxLine::set_vertical);
    ClassDB::bind_method("is_vertical", &StyleBoxLine::is_vertical);

    const StringName line = "StyleBoxLine";
    ClassDB::add_property(line, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
    // Negative growth is allowed and shortens the line at that end.
    ClassDB::add_property(line, PropertyInfo(Variant::REAL, "grow_begin", PROPERTY_HINT_RANGE, "-300,300,1"),
                          "set_grow_begin", "get_grow_begin");
    ClassDB::add_property(line, PropertyInfo(Variant::REAL, "grow_end", PROPERTY_HINT_RANGE, "-300,300,1"),
                          "set_grow_end", "get_grow_end");
    ClassDB::add_property(line, PropertyInfo(Variant::INT, "thickness", PROPERTY_HINT_RANGE, "0,10"),
                          "set_thickness", "get_thickness");
    ClassDB::add_property(line, PropertyInfo(Variant::BOOL, "vertical"), "set_vertical", "is_vertical");
}
