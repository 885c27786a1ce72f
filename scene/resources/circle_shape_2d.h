#ifndef VEXEL_CIRCLE_SHAPE_2D_H
#define VEXEL_CIRCLE_SHAPE_2D_H

// CircleShape2D: a circle about the origin, sent to the server as its radius (a real).

#include "scene/resources/shape_2d.h"

class CircleShape2D : public Shape2D {
    VXCLASS(CircleShape2D, Shape2D);

    real_t radius = 10; // stored and sent unchecked, zero and negative included

    void _update_shape();

protected:
    static void _bind_methods();

public:
    void set_radius(real_t p_radius);
    real_t get_radius() const { return radius; }

    // A hit closer to the origin than radius + tolerance; a point exactly there misses.
    bool _edit_hit_test(const Vector2 &p_point, double p_tolerance) const override;
    void draw(const RID &p_canvas_item, const Color &p_color) override;
    Rect2 get_rect() const override;
    real_t get_enclosing_radius() const override { return radius; }

    CircleShape2D();
};

#endif // VEXEL_CIRCLE_SHAPE_2D_H
