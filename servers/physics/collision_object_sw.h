#ifndef VEXEL_COLLISION_OBJECT_SW_H
#define VEXEL_COLLISION_OBJECT_SW_H

// The common part of bodies and areas: an ordered list of shape entries (shape, local transform,
// disabled flag, world box, broad-phase id), the object's transform, its layer and mask, and the
// space it is in. Shape changes reach the broad phase at once.

#include "core/math/transform.h"
#include "core/templates/local_vector.h"
#include "core/templates/self_list.h"
#include "servers/physics/broad_phase_sw.h"
#include "servers/physics/shape_sw.h"

class SpaceSW;

class CollisionObjectSW : public ShapeOwnerSW {
public:
    enum Type {
        TYPE_AREA,
        TYPE_BODY,
    };

private:
    Type type;
    RID self;
    ObjectID instance_id = 0;
    uint32_t collision_layer = 1;
    uint32_t collision_mask = 1;

    struct Shape {
        Transform xform;
        Transform xform_inv;
        BroadPhaseSW::ID bpid = 0; // 0 while not in a space's broad phase
        AABB aabb_cache;           // world box
        float area_cache = 0.0f;   // |volume| of the shape, 0 when it has none that is finite
        ShapeSW *shape = nullptr;
        bool disabled = false;
        bool at_origin = true; // xform is the identity: the shape sits at the object's transform
    };
    LocalVector<Shape> shapes;
    SpaceSW *space = nullptr;
    Transform transform;
    Transform inv_transform;
    bool _static = true;
    bool ray_pickable = true;
    // Every enabled shape's broad-phase box is where _update_shapes would put it: at `transform`,
    // not widened by a motion. While true, a new shape is placed alone.
    bool shapes_in_place = false;

    void _update_shapes();
    // Places one enabled shape in the broad phase at `transform`, widened by p_motion.
    void _place_shape(uint32_t p_index, const Vector3 &p_motion);
    void _recheck_pairs();

protected:
    void _update_shapes_with_motion(const Vector3 &p_motion);
    void _unregister_shapes();
    void _set_transform(const Transform &p_transform, bool p_update_shapes = true);
    void _set_inv_transform(const Transform &p_transform) { inv_transform = p_transform; }
    void _set_static(bool p_static);

    virtual void _shapes_changed() = 0;
    void _set_space(SpaceSW *p_space);

    explicit CollisionObjectSW(Type p_type);

public:
    void set_self(const RID &p_self) { self = p_self; }
    RID get_self() const { return self; }
    void set_instance_id(ObjectID p_id) { instance_id = p_id; }
    ObjectID get_instance_id() const { return instance_id; }

    void _shape_changed() override;
    void remove_shape(ShapeSW *p_shape) override;

    Type get_type() const { return type; }
    void add_shape(ShapeSW *p_shape, const Transform &p_transform = Transform(), bool p_disabled = false);
    // Removes every entry at once: the same end as removing entry 0 until none is left, without
    // placing the remaining entries again after each removal.
    void clear_shapes();
    void set_shape(int p_index, ShapeSW *p_shape);
    void set_shape_transform(int p_index, const Transform &p_transform);
    int get_shape_count() const { return (int)shapes.size(); }
    bool is_shape_disabled(int p_index) const {
        CRASH_BAD_INDEX(p_index, (int)shapes.size());
        return shapes[p_index].disabled;
    }
    ShapeSW *get_shape(int p_index) const {
        CRASH_BAD_INDEX(p_index, (int)shapes.size());
        return shapes[p_index].shape;
    }
    const Transform &get_shape_transform(int p_index) const {
        CRASH_BAD_INDEX(p_index, (int)shapes.size());
        return shapes[p_index].xform;
    }
    // The shape's world transform: the object's, composed with the shape's own unless that is the
    // identity (most bodies hold one shape at their origin; the product is then the object's).
    Transform get_shape_world_transform(int p_index) const {
        CRASH_BAD_INDEX(p_index, (int)shapes.size());
        return shapes[p_index].at_origin ? transform : transform * shapes[p_index].xform;
    }
    const Transform &get_shape_inv_transform(int p_index) const {
        CRASH_BAD_INDEX(p_index, (int)shapes.size());
        return shapes[p_index].xform_inv;
    }
    const AABB &get_shape_aabb(int p_index) const {
        CRASH_BAD_INDEX(p_index, (int)shapes.size());
        return shapes[p_index].aabb_cache;
    }
    float get_shape_area(int p_index) const {
        CRASH_BAD_INDEX(p_index, (int)shapes.size());
        return shapes[p_index].area_cache;
    }
    void set_shape_disabled(int p_index, bool p_disabled);
    void remove_shape(int p_index);

    const Transform &get_transform() const { return transform; }
    const Transform &get_inv_transform() const { return inv_transform; }
    SpaceSW *get_space() const { return space; }

    void set_ray_pickable(bool p_enable) { ray_pickable = p_enable; }
    bool is_ray_pickable() const { return ray_pickable; }

    // The broad phase pairs by layer and mask: a change rechecks the object's entries.
    void set_collision_layer(uint32_t p_layer);
    uint32_t get_collision_layer() const { return collision_layer; }
    void set_collision_mask(uint32_t p_mask);
    uint32_t get_collision_mask() const { return collision_mask; }

    bool collides_with_layers(const CollisionObjectSW *p_other) const {
        return (collision_layer & p_other->collision_mask) || (p_other->collision_layer & collision_mask);
    }
    bool test_collision_mask(CollisionObjectSW *p_other) const { return collides_with_layers(p_other); }

    virtual void set_space(SpaceSW *p_space) = 0;
    bool is_static() const { return _static; }

    ~CollisionObjectSW() override;
};

#endif // VEXEL_COLLISION_OBJECT_SW_H
