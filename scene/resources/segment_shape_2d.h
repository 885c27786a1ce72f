#ifndef VEXEL_SEGMENT_SHAPE_2D_H
#define VEXEL_SEGMENT_SHAPE_2D_H

// SegmentShape2D: the segment from a to b. The server takes both end points packed into one
// Rect2: position a, size b (not a rectangle).

#include "scene/resources/shape_2d.h"

class SegmentShape2D : public Shape2D {
    VXCLASS(SegmentShape2D, Shape2D);

    Vector2 a;
    Vector2 b = Vector2(0, 10);

    void _update_shape();

protected:
    static void _bind_methods();

public:
    void set_a(const Vector2 &p_a);
    Vector2 get_a() const { return a; }
    void set_b(const Vector2 &p_b);
    Vector2 get_b() const { return b; }

    // Closer to the segment than the tolerance.
    bool _edit_hit_test(const Vector2 &p_point, double p_tolerance) const override;
    void draw(const RID &p_canvas_item, const Color &p_color) override;
    Rect2 get_rect() const override;
    real_t get_enclosing_radius() const override { return (a + b).length(); }

    SegmentShape2D();
};

#endif // VEXEL_SEGMENT_SHAPE_2D_H
