#ifndef VEXEL_RAY_SHAPE_2D_H
#define VEXEL_RAY_SHAPE_2D_H

// RayShape2D: a ray from the origin along +y, sent to the server as the Dictionary
// {"length", "slips_on_slope"} (in that order).

#include "scene/resources/shape_2d.h"

class RayShape2D : public Shape2D {
    VXCLASS(RayShape2D, Shape2D);

    real_t length = 20;
    bool slips_on_slope = false;

    void _update_shape();

protected:
    static void _bind_methods();

public:
    void set_length(real_t p_length);
    real_t get_length() const { return length; }
    void set_slips_on_slope(bool p_active);
    bool get_slips_on_slope() const { return slips_on_slope; }

    // The line and its arrow head (half width 2.828427).
    void draw(const RID &p_canvas_item, const Color &p_color) override;
    Rect2 get_rect() const override;
    real_t get_enclosing_radius() const override { return length; }

    RayShape2D();
};

#endif // VEXEL_RAY_SHAPE_2D_H
