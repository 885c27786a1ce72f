#ifndef VEXEL_COLLISION_SHAPE_2D_H
#define VEXEL_COLLISION_SHAPE_2D_H

// CollisionShape2D: gives its parent CollisionObject2D one shape. While parented to one it holds
// a shape owner there, with itself as the owner object, and keeps it in step: the Shape2D as the
// owner's only shape, its local transform, its disabled flag and one-way settings. Under any other
// parent it only stores its properties.

#include "scene/2d/node_2d.h"
#include "scene/resources/shape_2d.h"

class CollisionObject2D;

class CollisionShape2D : public Node2D {
    VXCLASS(CollisionShape2D, Node2D);

    Ref<Shape2D> shape;
    uint32_t owner_id = 0;
    CollisionObject2D *parent = nullptr; // while the parent is a collision object
    bool disabled = false;
    bool one_way_collision = false;
    float one_way_collision_margin = 1.0;

    void _shape_changed();
    void _update_in_shape_owner(bool p_xform_only = false);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_shape(const Ref<Shape2D> &p_shape);
    Ref<Shape2D> get_shape() const { return shape; }
    void set_disabled(bool p_disabled);
    bool is_disabled() const { return disabled; }
    void set_one_way_collision(bool p_enable);
    bool is_one_way_collision_enabled() const { return one_way_collision; }
    void set_one_way_collision_margin(float p_margin);
    float get_one_way_collision_margin() const { return one_way_collision_margin; }

    virtual bool _is_point_selected(const Vector2 &p_point, double p_tolerance) const;
    String get_configuration_warning() const override;

    CollisionShape2D();
};

#endif // VEXEL_COLLISION_SHAPE_2D_H
