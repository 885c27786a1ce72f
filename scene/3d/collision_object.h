#ifndef VEXEL_COLLISION_OBJECT_H
#define VEXEL_COLLISION_OBJECT_H

// CollisionObject: a Spatial that stands for exactly one object of the 3D physics server, an area
// or a body, created by the subclass and freed here. It keeps that object in step with the node:
// the global transform (unless skip_transform_updates), the space of the world the node is in,
// the collision layer and mask, ray picking, and the shapes.
//
// Shapes are grouped under shape owners (usually CollisionShape children), each with one
// transform and one disabled flag for all its shapes. The server indices of all shapes stay
// consecutive from 0: removing one renumbers those behind it, as the server does.
//
// Main thread only.

#include "core/os/input_event.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "scene/3d/spatial.h"
#include "scene/resources/shape.h"

class CollisionObject : public Spatial {
    VXCLASS(CollisionObject, Spatial);

    uint32_t collision_layer = 1;
    uint32_t collision_mask = 1;
    bool area = false;
    RID rid; // the server object, owned

    struct ShapeData {
        struct ShapeBase {
            RID debug_instance; // never made: this build shows no debug shapes
            Ref<Shape> shape;
            int index = 0; // in the server object's shape list
        };
        ObjectID owner_id = 0; // the object that made the owner; 0 for none
        Transform transform;
        Vector<ShapeBase> shapes;
        bool disabled = false;
    };

    int total_subshapes = 0;
    Map<uint32_t, ShapeData> shapes;
    bool capture_input_on_drag = false;
    bool ray_pickable = true;

    void _send_transform(const Transform &p_transform);
    void _refresh_ray_pickable();

protected:
    // Set by kinematic bodies that follow the server: moves of the node are not sent.
    bool skip_transform_updates = false;

    CollisionObject(RID p_rid, bool p_area);

    void _notification(int p_what);
    static void _bind_methods();

public:
    // Picking entries of the viewport: the script's callback, then the signal.
    virtual void _input_event(Node *p_camera, const Ref<InputEvent> &p_event, const Vector3 &p_position,
                              const Vector3 &p_normal, int p_shape);
    virtual void _mouse_enter();
    virtual void _mouse_exit();

    bool is_area() const { return area; }
    RID get_rid() const { return rid; }

    void set_collision_layer(uint32_t p_layer);
    uint32_t get_collision_layer() const { return collision_layer; }
    void set_collision_mask(uint32_t p_mask);
    uint32_t get_collision_mask() const { return collision_mask; }
    // p_bit 0 to 31; others are reported and change nothing.
    void set_collision_layer_bit(int p_bit, bool p_value);
    bool get_collision_layer_bit(int p_bit) const;
    void set_collision_mask_bit(int p_bit, bool p_value);
    bool get_collision_mask_bit(int p_bit) const;

    void set_ray_pickable(bool p_ray_pickable);
    bool is_ray_pickable() const { return ray_pickable; }
    void set_capture_input_on_drag(bool p_capture) { capture_input_on_drag = p_capture; }
    bool get_capture_input_on_drag() const { return capture_input_on_drag; }

    // Owner ids grow from the largest in use; a new owner has no shapes and sends nothing.
    uint32_t create_shape_owner(Object *p_owner);
    void remove_shape_owner(uint32_t p_owner);
    void get_shape_owners(List<uint32_t> *r_owners);
    Array _get_shape_owners();
    void shape_owner_set_transform(uint32_t p_owner, const Transform &p_transform);
    Transform shape_owner_get_transform(uint32_t p_owner) const;
    // The live object that made the owner; null once it is freed.
    Object *shape_owner_get_owner(uint32_t p_owner) const;
    void shape_owner_set_disabled(uint32_t p_owner, bool p_disabled);
    bool is_shape_owner_disabled(uint32_t p_owner) const;
    void shape_owner_add_shape(uint32_t p_owner, const Ref<Shape> &p_shape);
    int shape_owner_get_shape_count(uint32_t p_owner) const;
    Ref<Shape> shape_owner_get_shape(uint32_t p_owner, int p_shape) const;
    int shape_owner_get_shape_index(uint32_t p_owner, int p_shape) const;
    void shape_owner_remove_shape(uint32_t p_owner, int p_shape);
    void shape_owner_clear_shapes(uint32_t p_owner);
    // 0xFFFFFFFF (reported) for an index no owner holds.
    uint32_t shape_find_owner(int p_shape_index) const;
    int get_total_subshapes() const { return total_subshapes; }

    // Debug shapes are never shown in this build; kept for the callers that move them.
    void refresh_debug_shape_transforms() {}
    void _update_debug_shapes() {}
    void _shape_changed(const Ref<Shape> &) {}

    // The object a physics report names, checked against the report's RID: a collision object
    // whose own RID is another is not the one meant (ids that were cut on the way would find the
    // wrong object).
    static Object *resolve_reported(ObjectID p_id, const RID &p_rid);

    String get_configuration_warning() const override;

    ~CollisionObject() override;
};

#endif // VEXEL_COLLISION_OBJECT_H
