#ifndef VEXEL_COLLISION_POLYGON_2D_H
#define VEXEL_COLLISION_POLYGON_2D_H

// CollisionPolygon2D: gives its parent CollisionObject2D the shapes of a polygon, held in one shape
// owner there: in solids mode one ConvexPolygonShape2D per convex part, in segments mode one
// ConcavePolygonShape2D with the closed outline. The shapes are rebuilt on every change of the
// polygon or the mode; only the owner holds them. Under any other parent it only stores.

#include "scene/2d/node_2d.h"

class CollisionObject2D;

class CollisionPolygon2D : public Node2D {
    VXCLASS(CollisionPolygon2D, Node2D);

public:
    enum BuildMode : int {
        BUILD_SOLIDS,
        BUILD_SEGMENTS,
    };

private:
    Vector<Vector2> polygon;
    BuildMode build_mode = BUILD_SOLIDS;
    uint32_t owner_id = 0;
    CollisionObject2D *parent = nullptr; // while the parent is a collision object
    bool disabled = false;
    bool one_way_collision = false;
    float one_way_collision_margin = 1.0;

    void _build_polygon();
    void _update_in_shape_owner(bool p_xform_only = false);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_polygon(const Vector<Vector2> &p_polygon);
    Vector<Vector2> get_polygon() const { return polygon; }
    void set_build_mode(BuildMode p_mode);
    BuildMode get_build_mode() const { return build_mode; }
    void set_disabled(bool p_disabled);
    bool is_disabled() const { return disabled; }
    void set_one_way_collision(bool p_enable);
    bool is_one_way_collision_enabled() const { return one_way_collision; }
    void set_one_way_collision_margin(float p_margin);
    float get_one_way_collision_margin() const { return one_way_collision_margin; }

    String get_configuration_warning() const override;

    CollisionPolygon2D();
};

VARIANT_ENUM_CAST(CollisionPolygon2D::BuildMode)

#endif // VEXEL_COLLISION_POLYGON_2D_H
