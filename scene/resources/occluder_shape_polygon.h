#ifndef VEXEL_OCCLUDER_SHAPE_POLYGON_H
#define VEXEL_OCCLUDER_SHAPE_POLYGON_H

// One flat convex polygon in the local x-y plane with at most one convex hole. The points are kept
// as set; what reaches the server is their cleaned form: the convex hull in one fixed winding. A
// polygon that cleans to fewer than 3 points is not sent, and the server keeps what it had.

#include "scene/resources/occluder_shape.h"

class OccluderShapePolygon : public OccluderShape {
    VXCLASS(OccluderShapePolygon, OccluderShape);

    PoolVector<Vector2> polygon_points;
    PoolVector<Vector2> hole_points;
    Vector<Vector2> clean_polygon_points;
    Vector<Vector2> clean_hole_points;
    bool two_way = true;

    static Vector<Vector2> _sanitize_points(const PoolVector<Vector2> &p_points);
    void _sanitize_and_update();
    void _update_to_visual_server();

protected:
    static void _bind_methods();

public:
    void set_two_way(bool p_two_way);
    bool is_two_way() const { return two_way; }
    void set_polygon_points(const PoolVector<Vector2> &p_points);
    PoolVector<Vector2> get_polygon_points() const { return polygon_points; }
    // An index at or past the end is ignored without a report.
    void set_polygon_point(int p_idx, const Vector2 &p_point);
    void set_hole_points(const PoolVector<Vector2> &p_points);
    PoolVector<Vector2> get_hole_points() const { return hole_points; }
    void set_hole_point(int p_idx, const Vector2 &p_point);

    // The cleaned lists as last sent (or held back when too short).
    const Vector<Vector2> &get_clean_polygon_points() const { return clean_polygon_points; }
    const Vector<Vector2> &get_clean_hole_points() const { return clean_hole_points; }

    // A flat polygon has nothing to recentre: the identity, and the points stay.
    Transform recenter_shape(const Transform &p_global, const Transform &p_parent, float p_snap) override;
    String get_save_class() const override { return "OccluderShapePolygon"; }

    OccluderShapePolygon();
};

#endif // VEXEL_OCCLUDER_SHAPE_POLYGON_H
