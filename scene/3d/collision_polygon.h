#ifndef VEXEL_COLLISION_POLYGON_H
#define VEXEL_COLLISION_POLYGON_H

// CollisionPolygon: gives its parent CollisionObject a prism, the polygon drawn in the node's local
// XY plane extruded along local Z by depth (centred on Z = 0). The polygon is split into convex
// pieces, one ConvexPolygonShape each, all under one shape owner of the node, so they move and are
// disabled together. Every change of polygon, depth or margin rebuilds all pieces; under any other
// parent the node only stores its settings. No setter checks its value.

#include "core/math/aabb.h"
#include "scene/3d/collision_object.h"
#include "scene/3d/spatial.h"

class CollisionPolygon : public Spatial {
    VXCLASS(CollisionPolygon, Spatial);

    float margin = 0.04f;
    float depth = 1.0f;
    AABB bounds = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)); // never changed
    Vector<Vector2> polygon;
    uint32_t shape_owner = 0;                 // our owner in parent_object; meaningless without one
    CollisionObject *parent_object = nullptr; // the parent while it is a collision object
    bool disabled = false;

    // Clears the owner's shapes and adds one piece per convex part; nothing without a parent object.
    void _rebuild_shapes();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_depth(float p_depth);
    float get_depth() const { return depth; }
    void set_polygon(const Vector<Vector2> &p_polygon);
    Vector<Vector2> get_polygon() const { return polygon; }
    void set_disabled(bool p_disabled);
    bool is_disabled() const { return disabled; }
    void set_margin(float p_margin);
    float get_margin() const { return margin; }

    virtual AABB get_polygon_bounds() const { return bounds; }
    bool _is_editable_3d_polygon() const { return true; }

    String get_configuration_warning() const override;

    CollisionPolygon();
};

#endif // VEXEL_COLLISION_POLYGON_H
