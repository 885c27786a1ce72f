#ifndef VEXEL_LINE_SHAPE_2D_H
#define VEXEL_LINE_SHAPE_2D_H

// LineShape2D: the infinite line p . normal = d (for a unit normal), sent to the server as the
// Array [normal, d]. The normal is used as stored, not normalised.

#include "scene/resources/shape_2d.h"

class LineShape2D : public Shape2D {
    VXCLASS(LineShape2D, Shape2D);

    Vector2 normal = Vector2(0, -1);
    real_t d = 0;

    void _update_shape();

protected:
    static void _bind_methods();

public:
    void set_normal(const Vector2 &p_normal);
    Vector2 get_normal() const { return normal; }
    void set_d(real_t p_d);
    real_t get_d() const { return d; }

    // Closer than the tolerance to the drawn picture: the tangent segment p -/+ 100 t through
    // p = normal * d, then the normal segment from p to p + 30 normal.
    bool _edit_hit_test(const Vector2 &p_point, double p_tolerance) const override;
    void draw(const RID &p_canvas_item, const Color &p_color) override;
    Rect2 get_rect() const override;
    real_t get_enclosing_radius() const override { return d; }

    LineShape2D();
};

#endif // VEXEL_LINE_SHAPE_2D_H
