#ifndef VEXEL_COLLISION_OBJECT_2D_SW_H
#define VEXEL_COLLISION_OBJECT_2D_SW_H

// What bodies and areas share: a list of shapes, each placed by a local transform and registered in
// the space's broad phase while enabled; a placement in the space; collision layers and masks.
// Shape changes reach the broad phase at once while the object is in a space, and when it joins
// one otherwise, so callers may attach shapes and spaces in any order.

#include "core/math/transform_2d.h"
#include "core/object/object_id.h"
#include "core/templates/self_list.h"
#include "core/templates/vector.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"

class Space2DSW;

class CollisionObject2DSW : public ShapeOwner2DSW {
public:
    enum Type {
        TYPE_AREA,
        TYPE_BODY,
    };

private:
    Type type;
    RID self;
    ObjectID instance_id = 0;
    ObjectID canvas_instance_id = 0;
    bool pickable = true;

    struct Shape {
        Transform2D xform;
        Transform2D xform_inv;
        BroadPhase2DSW::ID bpid = 0; // 0: not in the broad phase
        Rect2 aabb_cache;            // the box last given to the broad phase
        Shape2DSW *shape = nullptr;  // not owned: the shape counts its owners
        Variant metadata;
        bool disabled = false;
        bool at_origin = true; // xform is the identity: the shape sits at the object's transform
        bool one_way_collision = false;
        float one_way_collision_margin = 0;
    };

    Vector<Shape> shapes;
    Space2DSW *space = nullptr;
    Transform2D transform;
    Transform2D inv_transform;
    uint32_t collision_mask = 1;
    uint32_t collision_layer = 1;
    bool _static = true;

    void _update_shapes();

protected:
    void _update_shapes_with_motion(const Vector2 &p_motion);
    void _unregister_shapes();

    _FORCE_INLINE_ void _set_transform(const Transform2D &p_transform, bool p_update_shapes = true) {
        transform = p_transform;
        if (p_update_shapes) {
            _update_shapes();
        }
    }
    _FORCE_INLINE_ void _set_inv_transform(const Transform2D &p_transform) { inv_transform = p_transform; }
    void _set_static(bool p_static);

    virtual void _shapes_changed() = 0;
    void _set_space(Space2DSW *p_space);

    CollisionObject2DSW(Type p_type);

public:
    void set_self(const RID &p_self) { self = p_self; }
    _FORCE_INLINE_ RID get_self() const { return self; }

    void set_instance_id(ObjectID p_instance_id) { instance_id = p_instance_id; }
    _FORCE_INLINE_ ObjectID get_instance_id() const { return instance_id; }
    void set_canvas_instance_id(ObjectID p_id) { canvas_instance_id = p_id; }
    _FORCE_INLINE_ ObjectID get_canvas_instance_id() const { return canvas_instance_id; }

    void _shape_changed();
    void _shape_data_changed() override { _shape_changed(); }

    _FORCE_INLINE_ Type get_type() const { return type; }
    void add_shape(Shape2DSW *p_shape, const Transform2D &p_transform = Transform2D(), bool p_disabled = false);
    void set_shape(int p_index, Shape2DSW *p_shape);
    void set_shape_transform(int p_index, const Transform2D &p_transform);
    void set_shape_metadata(int p_index, const Variant &p_metadata);

    _FORCE_INLINE_ int get_shape_count() const { return shapes.size(); }
    _FORCE_INLINE_ Shape2DSW *get_shape(int p_index) const {
        CRASH_BAD_INDEX(p_index, shapes.size());
        return shapes[p_index].shape;
    }
    _FORCE_INLINE_ const Transform2D &get_shape_transform(int p_index) const {
        CRASH_BAD_INDEX(p_index, shapes.size());
        return shapes[p_index].xform;
    }
    // p_xform composed with the shape's own transform, skipped when that is the identity (most
    // bodies hold one shape at their origin).
    _FORCE_INLINE_ Transform2D shape_transform_after(const Transform2D &p_xform, int p_index) const {
        CRASH_BAD_INDEX(p_index, shapes.size());
        return shapes[p_index].at_origin ? p_xform : p_xform * shapes[p_index].xform;
    }
    _FORCE_INLINE_ const Transform2D &get_shape_inv_transform(int p_index) const {
        CRASH_BAD_INDEX(p_index, shapes.size());
        return shapes[p_index].xform_inv;
    }
    _FORCE_INLINE_ const Rect2 &get_shape_aabb(int p_index) const {
        CRASH_BAD_INDEX(p_index, shapes.size());
        return shapes[p_index].aabb_cache;
    }
    _FORCE_INLINE_ const Variant &get_shape_metadata(int p_index) const {
        CRASH_BAD_INDEX(p_index, shapes.size());
        return shapes[p_index].metadata;
    }

    _FORCE_INLINE_ const Transform2D &get_transform() const { return transform; }
    _FORCE_INLINE_ const Transform2D &get_inv_transform() const { return inv_transform; }
    _FORCE_INLINE_ Space2DSW *get_space() const { return space; }

    void set_shape_as_disabled(int p_idx, bool p_disabled);
    _FORCE_INLINE_ bool is_shape_set_as_disabled(int p_idx) const {
        CRASH_BAD_INDEX(p_idx, shapes.size());
        return shapes[p_idx].disabled;
    }
    _FORCE_INLINE_ void set_shape_as_one_way_collision(int p_idx, bool p_one_way, float p_margin) {
        CRASH_BAD_INDEX(p_idx, shapes.size());
        shapes.write[p_idx].one_way_collision = p_one_way;
        shapes.write[p_idx].one_way_collision_margin = p_margin;
    }
    _FORCE_INLINE_ bool is_shape_set_as_one_way_collision(int p_idx) const {
        CRASH_BAD_INDEX(p_idx, shapes.size());
        return shapes[p_idx].one_way_collision;
    }
    _FORCE_INLINE_ float get_shape_one_way_collision_margin(int p_idx) const {
        CRASH_BAD_INDEX(p_idx, shapes.size());
        return shapes[p_idx].one_way_collision_margin;
    }

    void set_collision_mask(uint32_t p_mask);
    _FORCE_INLINE_ uint32_t get_collision_mask() const { return collision_mask; }
    void set_collision_layer(uint32_t p_layer);
    _FORCE_INLINE_ uint32_t get_collision_layer() const { return collision_layer; }

    _FORCE_INLINE_ bool collides_with_layers(const CollisionObject2DSW *p_other) const {
        return (collision_layer & p_other->collision_mask) || (p_other->collision_layer & collision_mask);
    }

    void remove_shape(Shape2DSW *p_shape) override;
    void remove_shape(int p_index);

    virtual void set_space(Space2DSW *p_space) = 0;

    _FORCE_INLINE_ bool is_static() const { return _static; }

    void set_pickable(bool p_pickable) { pickable = p_pickable; }
    _FORCE_INLINE_ bool is_pickable() const { return pickable; }

    ~CollisionObject2DSW() override;
};

#endif // VEXEL_COLLISION_OBJECT_2D_SW_H
