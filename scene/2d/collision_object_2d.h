#ifndef VEXEL_COLLISION_OBJECT_2D_H
#define VEXEL_COLLISION_OBJECT_2D_H

// CollisionObject2D: the base of 2D areas and bodies. It owns one area or body of the 2D physics
// server (created by the subclass, freed here) and keeps it in step with the node: global
// transform, the 2D world's space while inside the tree, canvas layer, collision layer and mask,
// pickable flag. Its shapes come in shape owners: numbered groups of Shape2D resources with one
// transform, disabled flag and one-way settings, created by child nodes (CollisionShape2D,
// CollisionPolygon2D) or scripts. Each owned shape records its index in the server object's shape
// list; over all owners the indices are exactly 0 .. total - 1.
//
// Main thread only.

#include "core/templates/map.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/shape_2d.h"

class CollisionObject2D : public Node2D {
    VXCLASS(CollisionObject2D, Node2D);

public:
    static constexpr uint32_t NO_OWNER = 4294967295U; // shape_find_owner's answer when none holds the index

private:
    uint32_t collision_layer = 1;
    uint32_t collision_mask = 1;
    bool area = false;
    RID rid;
    bool pickable = true;

    struct ShapeData {
        ObjectID owner_id = 0; // the object that created the owner; 0 for none
        Transform2D xform;
        struct Shape {
            Ref<Shape2D> shape;
            int index = 0; // position in the server object's shape list
        };
        Vector<Shape> shapes;
        bool disabled = false;
        bool one_way_collision = false;
        float one_way_collision_margin = 0;
    };

    int total_subshapes = 0;
    Map<uint32_t, ShapeData> shapes;
    bool ignore_transform_changes = false;

    void _send_transform();
    void _update_pickable();

protected:
    CollisionObject2D(RID p_rid, bool p_area);

    void _notification(int p_what);
    static void _bind_methods();

    void set_ignore_transform_changes(bool p_ignore) { ignore_transform_changes = p_ignore; }
    bool is_ignoring_transform_changes() const { return ignore_transform_changes; }

public:
    // Picking entries of the viewport.
    void _input_event(Node *p_viewport, const Ref<InputEvent> &p_event, int p_shape);
    void _mouse_enter();
    void _mouse_exit();

    RID get_rid() const { return rid; }
    bool is_area() const { return area; }

    void set_collision_layer(uint32_t p_layer);
    uint32_t get_collision_layer() const { return collision_layer; }
    void set_collision_mask(uint32_t p_mask);
    uint32_t get_collision_mask() const { return collision_mask; }
    void set_collision_layer_bit(int p_bit, bool p_value);
    bool get_collision_layer_bit(int p_bit) const;
    void set_collision_mask_bit(int p_bit, bool p_value);
    bool get_collision_mask_bit(int p_bit) const;

    void set_pickable(bool p_enabled);
    bool is_pickable() const { return pickable; }

    uint32_t create_shape_owner(Object *p_owner);
    void remove_shape_owner(uint32_t owner);
    void get_shape_owners(List<uint32_t> *r_owners) const;
    Array _get_shape_owners() const;

    void shape_owner_set_transform(uint32_t p_owner, const Transform2D &p_transform);
    Transform2D shape_owner_get_transform(uint32_t p_owner) const;
    Object *shape_owner_get_owner(uint32_t p_owner) const;

    void shape_owner_set_disabled(uint32_t p_owner, bool p_disabled);
    bool is_shape_owner_disabled(uint32_t p_owner) const;

    void shape_owner_set_one_way_collision(uint32_t p_owner, bool p_enable);
    bool is_shape_owner_one_way_collision_enabled(uint32_t p_owner) const;
    void shape_owner_set_one_way_collision_margin(uint32_t p_owner, float p_margin);
    float get_shape_owner_one_way_collision_margin(uint32_t p_owner) const;

    void shape_owner_add_shape(uint32_t p_owner, const Ref<Shape2D> &p_shape);
    int shape_owner_get_shape_count(uint32_t p_owner) const;
    Ref<Shape2D> shape_owner_get_shape(uint32_t p_owner, int p_shape) const;
    int shape_owner_get_shape_index(uint32_t p_owner, int p_shape) const;
    void shape_owner_remove_shape(uint32_t p_owner, int p_shape);
    void shape_owner_clear_shapes(uint32_t p_owner);

    uint32_t shape_find_owner(int p_shape_index) const;
    int get_total_shape_count() const { return total_subshapes; }

    String get_configuration_warning() const override;

    ~CollisionObject2D() override;
};

#endif // VEXEL_COLLISION_OBJECT_2D_H
