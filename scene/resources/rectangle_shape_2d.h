#ifndef VEXEL_RECTANGLE_SHAPE_2D_H
#define VEXEL_RECTANGLE_SHAPE_2D_H

// RectangleShape2D: an axis-aligned box about the origin, sent to the server as its extents.

#include "scene/resources/shape_2d.h"

class RectangleShape2D : public Shape2D {
    VXCLASS(RectangleShape2D, Shape2D);

    Vector2 extents = Vector2(10, 10); // half the size; negative values are sent as they are

    void _update_shape();

protected:
    static void _bind_methods();

public:
    void set_extents(const Vector2 &p_extents);
    Vector2 get_extents() const { return extents; }

    void draw(const RID &p_canvas_item, const Color &p_color) override;
    Rect2 get_rect() const override { return Rect2(-extents, extents * 2.0); }
    real_t get_enclosing_radius() const override { return extents.length(); }

    RectangleShape2D();
};

#endif // VEXEL_RECTANGLE_SHAPE_2D_H
