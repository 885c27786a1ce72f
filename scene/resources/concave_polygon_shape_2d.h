#ifndef VEXEL_CONCAVE_POLYGON_SHAPE_2D_H
#define VEXEL_CONCAVE_POLYGON_SHAPE_2D_H

// ConcavePolygonShape2D: separate segments, two end points each (points 2k and 2k + 1). The server
// shape holds them; the resource keeps no copy and reads them back when asked.

#include "core/templates/pool_vector.h"
#include "scene/resources/shape_2d.h"

class ConcavePolygonShape2D : public Shape2D {
    VXCLASS(ConcavePolygonShape2D, Shape2D);

protected:
    static void _bind_methods();

public:
    void set_segments(const PoolVector<Vector2> &p_segments);
    PoolVector<Vector2> get_segments() const;

    bool _edit_hit_test(const Vector2 &p_point, double p_tolerance) const override;
    void draw(const RID &p_canvas_item, const Color &p_color) override;
    Rect2 get_rect() const override;
    real_t get_enclosing_radius() const override;

    ConcavePolygonShape2D();
};

#endif // VEXEL_CONCAVE_POLYGON_SHAPE_2D_H
