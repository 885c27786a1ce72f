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

enum Corner {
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

#endif // VEXEL_STYLE_BOX_H
