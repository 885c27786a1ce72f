#ifndef VEXEL_CONVEX_POLYGON_SHAPE_2D_H
#define VEXEL_CONVEX_POLYGON_SHAPE_2D_H

// ConvexPolygonShape2D: a convex polygon given by its corners. The points keep the order they were
// given in; the server receives them counter-clockwise (reversed when the given order is clockwise).

#include "scene/resources/shape_2d.h"

class ConvexPolygonShape2D : public Shape2D {
    VXCLASS(ConvexPolygonShape2D, Shape2D);

    Vector<Vector2> points;

    void _update_shape();

protected:
    static void _bind_methods();

public:
    void set_points(const Vector<Vector2> &p_points);
    Vector<Vector2> get_points() const { return points; }
    // The convex hull of the cloud becomes the polygon; a hull of fewer than 3 points is refused.
    void set_point_cloud(const Vector<Vector2> &p_points);

    bool _edit_hit_test(const Vector2 &p_point, double p_tolerance) const override;
    void draw(const RID &p_canvas_item, const Color &p_color) override;
    Rect2 get_rect() const override;
    real_t get_enclosing_radius() const override;

    ConvexPolygonShape2D();
};

#endif // VEXEL_CONVEX_POLYGON_SHAPE_2D_H
