#ifndef VEXEL_COLLISION_SHAPE_H
#define VEXEL_COLLISION_SHAPE_H

// CollisionShape: puts one shape resource into its parent collision object, under a shape owner
// of its own that it creates when parented and removes when unparented. Its local transform
// and disabled flag become the owner's.

#include "scene/3d/collision_object.h"
#include "scene/3d/spatial.h"
#include "scene/resources/shape.h"

class CollisionShape : public Spatial {
    VXCLASS(CollisionShape, Spatial);

    Ref<Shape> shape;
    uint32_t owner_id = 0;                       // our owner in parent_object; meaningless without one
    CollisionObject *parent_object = nullptr;   // the parent while it is a collision object
    bool disabled = false;

    void _push_to_owner();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void resource_changed(const Ref<Resource> &) {}
    void set_shape(const Ref<Shape> &p_shape);
    Ref<Shape> get_shape() const { return shape; }
    void set_disabled(bool p_disabled);
    bool is_disabled() const { return disabled; }
    // Needs mesh instances, which this build does not have yet: leaves the shape alone.
    void make_convex_from_brothers() {}

    String get_configuration_warning() const override;

    CollisionShape();
    ~CollisionShape() override;
};

#endif // VEXEL_COLLISION_SHAPE_H
