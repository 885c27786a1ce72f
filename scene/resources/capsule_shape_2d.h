#ifndef VEXEL_CAPSULE_SHAPE_2D_H
#define VEXEL_CAPSULE_SHAPE_2D_H

// CapsuleShape2D: two half circles joined along y, sent to the server as Vector2(radius, height).
// The height is the distance between the two cap centres, (0, +height/2) and (0, -height/2).

#include "scene/resources/shape_2d.h"

class CapsuleShape2D : public Shape2D {
    VXCLASS(CapsuleShape2D, Shape2D);

    real_t height = 20; // never negative: the setter stores 0 for a negative height
    real_t radius = 10; // stored and sent unchecked

    void _update_shape();

protected:
    static void _bind_methods();

public:
    void set_radius(real_t p_radius);
    real_t get_radius() const { return radius; }
    void set_height(real_t p_height);
    real_t get_height() const { return height; }

    // The outline as 26 points, from (0, radius + height/2) round through +x; rebuilt on each call.
    Vector<Vector2> _get_outline_points() const;

    // Inside the outline polygon; the tolerance is not used.
    bool _edit_hit_test(const Vector2 &p_point, double p_tolerance) const override;
    void draw(const RID &p_canvas_item, const Color &p_color) override;
    Rect2 get_rect() const override;
    real_t get_enclosing_radius() const override { return radius + height * 0.5f; }

    CapsuleShape2D();
};

#endif // VEXEL_CAPSULE_SHAPE_2D_H
