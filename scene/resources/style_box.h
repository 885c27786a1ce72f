#ifndef VEXEL_STYLE_BOX_H
#define VEXEL_STYLE_BOX_H

// StyleBox: how a GUI element's frame is painted into a rectangle of a canvas item, and how much
// room it takes on each side. A content margin set to a negative value means "use the style's
// own margin" for that side. StyleBoxEmpty paints nothing and has no margin of its own.

#include "core/io/resource.h"
#include "core/math/math_defs.h"
#include "core/math/rect2.h"
#include "core/variant/type_info.h"
#include "core/templates/rid.h"

class CanvasItem;

enum Corner : int {
    CORNER_TOP_LEFT,
    CORNER_TOP_RIGHT,
    CORNER_BOTTOM_RIGHT,
    CORNER_BOTTOM_LEFT,
};

VARIANT_ENUM_CAST(Margin);
VARIANT_ENUM_CAST(Corner);

class StyleBox : public Resource {
    VXCLASS(StyleBox, Resource);

    float margin[4] = {-1, -1, -1, -1}; // by Margin; negative: the style's own margin applies

protected:
    static void _bind_methods();
    virtual float get_style_margin(Margin p_margin) const = 0;

public:
    String get_base_extension() const override { return "stylebox"; }
    virtual bool test_mask(const Point2 &p_point, const Rect2 &p_rect) const;
    virtual Size2 get_center_size() const;
    // The area actually painted when drawing into p_rect.
    virtual Rect2 get_draw_rect(const Rect2 &p_rect) const;
    virtual void draw(RID p_canvas_item, const Rect2 &p_rect) const = 0;

    // Stored unclamped; emits "changed" even for the same value. A side outside 0..3 is reported.
    void set_default_margin(Margin p_margin, float p_value);
    float get_default_margin(Margin p_margin) const;
    // The stored margin when >= 0, else the style's own.
    float get_margin(Margin p_margin) const;
    Size2 get_minimum_size() const;
    Point2 get_offset() const;

    CanvasItem *get_current_item_drawn() const;
};

class StyleBoxEmpty : public StyleBox {
    VXCLASS(StyleBoxEmpty, StyleBox);

protected:
    float get_style_margin(Margin) const override { return 0; }

public:
    void draw(RID, const Rect2 &) const override {}
};


#include "core/math/color.h"
#include "scene/resources/texture.h"

// A nine-patch frame cut from a texture: the texture margins are measured inwards from the
// region's edges and are the box's own margins.
class StyleBoxTexture : public StyleBox {
    VXCLASS(StyleBoxTexture, StyleBox);

public:
    enum AxisStretchMode : int {
        AXIS_STRETCH_MODE_STRETCH,
        AXIS_STRETCH_MODE_TILE,
        AXIS_STRETCH_MODE_TILE_FIT,
    };

private:
    float expand_margin[4] = {0, 0, 0, 0};
    float margin[4] = {0, 0, 0, 0}; // texture margins, pixels
    Rect2 region_rect;              // in the texture's pixels
    Ref<Texture> texture;
    Ref<Texture> normal_map;
    bool draw_center = true;
    Color modulate = Color(1, 1, 1, 1);
    AxisStretchMode axis_h = AXIS_STRETCH_MODE_STRETCH;
    AxisStretchMode axis_v = AXIS_STRETCH_MODE_STRETCH;

protected:
    float get_style_margin(Margin p_margin) const override;
    static void _bind_methods();

public:
    // A different texture resets the region to the whole texture.
    void set_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_texture() const { return texture; }
    void set_normal_map(const Ref<Texture> &p_normal_map);
    Ref<Texture> get_normal_map() const { return normal_map; }
    void set_margin_size(Margin p_margin, float p_size);
    float get_margin_size(Margin p_margin) const;
    void set_expand_margin_size(Margin p_margin, float p_size);
    void set_expand_margin_all(float p_size);
    void set_expand_margin_individual(float p_left, float p_top, float p_right, float p_bottom);
    float get_expand_margin_size(Margin p_margin) const;
    void set_region_rect(const Rect2 &p_rect);
    Rect2 get_region_rect() const { return region_rect; }
    void set_draw_center(bool p_enabled);
    bool is_draw_center_enabled() const { return draw_center; }
    void set_modulate(const Color &p_modulate);
    Color get_modulate() const { return modulate; }
    void set_h_axis_stretch_mode(AxisStretchMode p_mode);
    AxisStretchMode get_h_axis_stretch_mode() const { return axis_h; }
    void set_v_axis_stretch_mode(AxisStretchMode p_mode);
    AxisStretchMode get_v_axis_stretch_mode() const { return axis_v; }

    Size2 get_center_size() const override;
    Rect2 get_draw_rect(const Rect2 &p_rect) const override;
    void draw(RID p_canvas_item, const Rect2 &p_rect) const override;
};

// A frame drawn from geometry: background, per-side borders, corners, shadow, skew. Border
// widths and corner radii are set and read as integers, and kept as integers: any int set reads
// back unchanged (a float would round 2147483647 up to a value no int holds).
class StyleBoxFlat : public StyleBox {
    VXCLASS(StyleBoxFlat, StyleBox);

    Color bg_color = Color(0.6f, 0.6f, 0.6f, 1);
    Color shadow_color = Color(0, 0, 0, 0.6f);
    Color border_color = Color(0.8f, 0.8f, 0.8f, 1);
    int border_width[4] = {0, 0, 0, 0}; // by Margin
    float expand_margin[4] = {0, 0, 0, 0};
    int corner_radius[4] = {0, 0, 0, 0}; // by Corner
    bool draw_center = true;
    bool blend_border = false;
    Vector2 skew;
    bool anti_aliased = true;
    int corner_detail = 8;  // 1..20
    int shadow_size = 0;    // 0 or less: no shadow
    Vector2 shadow_offset;
    float aa_size = 0.625f; // 0.01..10

protected:
    float get_style_margin(Margin p_margin) const override { return float(border_width[p_margin]); }
    static void _bind_methods();

public:
    void set_bg_color(const Color &p_color);
    Color get_bg_color() const { return bg_color; }
    void set_border_color(const Color &p_color);
    Color get_border_color() const { return border_color; }
    void set_border_width_all(int p_size);
    int get_border_width_min() const;
    void set_border_width(Margin p_margin, int p_width);
    int get_border_width(Margin p_margin) const;
    void set_border_blend(bool p_blend);
    bool get_border_blend() const { return blend_border; }
    void set_corner_radius_individual(int p_top_left, int p_top_right, int p_bottom_right, int p_bottom_left);
    void set_corner_radius_all(int p_radius);
    void set_corner_radius(Corner p_corner, int p_radius);
    int get_corner_radius(Corner p_corner) const;
    void set_expand_margin_size(Margin p_expand_margin, float p_size);
    void set_expand_margin_all(float p_size);
    void set_expand_margin_individual(float p_left, float p_top, float p_right, float p_bottom);
    float get_expand_margin_size(Margin p_expand_margin) const;
    void set_draw_center(bool p_enabled);
    bool is_draw_center_enabled() const { return draw_center; }
    void set_skew(const Vector2 &p_skew);
    Vector2 get_skew() const { return skew; }
    void set_shadow_color(const Color &p_color);
    Color get_shadow_color() const { return shadow_color; }
    void set_shadow_size(int p_size);
    int get_shadow_size() const { return shadow_size; }
    void set_shadow_offset(const Vector2 &p_offset);
    Vector2 get_shadow_offset() const { return shadow_offset; }
    void set_anti_aliased(bool p_anti_aliased);
    bool is_anti_aliased() const { return anti_aliased; }
    void set_aa_size(float p_size);
    float get_aa_size() const { return aa_size; }
    void set_corner_detail(int p_detail);
    int get_corner_detail() const { return corner_detail; }

    Rect2 get_draw_rect(const Rect2 &p_rect) const override;
    void draw(RID p_canvas_item, const Rect2 &p_rect) const override;
};

VARIANT_ENUM_CAST(StyleBoxTexture::AxisStretchMode);

// One straight line along the top edge (or, vertical, the left edge) of the rect, thickness units
// thick towards the inside and lengthened by the grow amounts at either end; whole-unit
// coordinates. Setters store unclamped values and always emit "changed".
class StyleBoxLine : public StyleBox {
    VXCLASS(StyleBoxLine, StyleBox);

    Color color = Color(0, 0, 0, 1);
    int thickness = 1;
    bool vertical = false;
    float grow_begin = 1.0f;
    float grow_end = 1.0f;

protected:
    static void _bind_methods();
    // Half the thickness on the two sides across the line, none along it.
    float get_style_margin(Margin p_margin) const override;

public:
    void set_color(const Color &p_color);
    Color get_color() const { return color; }
    void set_thickness(int p_thickness);
    int get_thickness() const { return thickness; }
    void set_vertical(bool p_vertical);
    bool is_vertical() const { return vertical; }
    void set_grow_begin(float p_grow);
    float get_grow_begin() const { return grow_begin; }
    void set_grow_end(float p_grow);
    float get_grow_end() const { return grow_end; }

    void draw(RID p_canvas_item, const Rect2 &p_rect) const override;
};

#endif // VEXEL_STYLE_BOX_H
