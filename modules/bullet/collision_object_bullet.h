#ifndef VEXEL_COLLISION_OBJECT_BULLET_H
#define VEXEL_COLLISION_OBJECT_BULLET_H

// What bodies and areas share: layers, masks, exceptions, the instance they report, their place
// in the world and their shape list, which becomes one Bullet compound shape.

#include "core/templates/set.h"
#include "modules/bullet/rid_bullet.h"
#include "modules/bullet/shape_bullet.h"

class AreaBullet;
class SpaceBullet;

class CollisionObjectBullet : public RIDBullet {
public:
    // Also the Bullet object's user index, by which the dispatcher knows areas.
    enum Type { TYPE_AREA, TYPE_RIGID_BODY, TYPE_SOFT_BODY };

    struct ShapeEntry {
        ShapeBullet *shape = nullptr;
        Transform transform; // as given, scale included
        bool disabled = false;
    };

protected:
    Type type;
    uint32_t collision_layer = 1;
    uint32_t collision_mask = 1;
    Set<RID> exceptions;
    ObjectID instance_id = 0;
    bool ray_pickable = true;
    SpaceBullet *space = nullptr;
    Transform transform; // as given, scale included
    Vector<ShapeEntry> shapes;

    btCollisionObject *bt_object = nullptr; // null for areas until they simulate
    // What Bullet collides: the compound of the children (owned), an empty shape (owned) when
    // there is none, or the only child itself when its entry is the only one, at the origin.
    btCollisionShape *main_shape = nullptr;
    Vector<btCollisionShape *> child_shapes; // owned
    Vector<int> child_shape_index;           // the shape entry of each compound child
    Vector<btTransform> child_transforms;    // each compound child's place in the object
    Vector<AreaBullet *> overlapped_areas;   // the areas holding records of this object

    void release_bt_shapes();
    // Makes p_object this object's Bullet object: Bullet's user pointer and index name this object
    // and its type, and the contact-added callback hears its contacts (edge smoothing).
    void attach_bt_object(btCollisionObject *p_object);
    // Called after the Bullet shapes were replaced, e.g. to recompute the inertia.
    virtual void on_shapes_rebuilt() {}

public:
    explicit CollisionObjectBullet(Type p_type) :
            type(p_type) {}
    ~CollisionObjectBullet() override;

    Type get_type() const { return type; }
    btCollisionObject *get_bt_object() const { return bt_object; }

    void set_collision_layer(uint32_t p_layer);
    uint32_t get_collision_layer() const { return collision_layer; }
    void set_collision_mask(uint32_t p_mask);
    uint32_t get_collision_mask() const { return collision_mask; }
    void add_collision_exception(const RID &p_rid) { exceptions.insert(p_rid); }
    void remove_collision_exception(const RID &p_rid) { exceptions.erase(p_rid); }
    bool has_collision_exception(const RID &p_rid) const { return exceptions.has(p_rid); }
    const Set<RID> &get_collision_exceptions() const { return exceptions; }
    // Whether the filters of both let the pair collide.
    bool test_collision_mask(const CollisionObjectBullet *p_other) const {
        return (collision_layer & p_other->collision_mask) || (p_other->collision_layer & collision_mask);
    }

    void set_instance_id(ObjectID p_id) { instance_id = p_id; }
    ObjectID get_instance_id() const { return instance_id; }
    void set_ray_pickable(bool p_enable) { ray_pickable = p_enable; }
    bool is_ray_pickable() const { return ray_pickable; }

    virtual void set_space(SpaceBullet *p_space) = 0;

    void add_overlapped_area(AreaBullet *p_area) {
        if (overlapped_areas.find(p_area) < 0) {
            overlapped_areas.push_back(p_area);
        }
    }
    const Vector<AreaBullet *> &get_overlapped_areas() const { return overlapped_areas; }
    // The first pair of this object with the area started, or the last one ended.
    virtual void on_enter_area(AreaBullet *) {}
    virtual void on_exit_area(AreaBullet *p_area) { overlapped_areas.erase(p_area); }
    SpaceBullet *get_space() const { return space; }

    virtual void set_transform(const Transform &p_transform);
    Transform get_transform() const;

    // -- Shapes ---------------------------------------------------------------------------------------
    void add_shape(ShapeBullet *p_shape, const Transform &p_transform, bool p_disabled);
    void set_shape(int p_index, ShapeBullet *p_shape);
    void set_shape_transform(int p_index, const Transform &p_transform);
    void set_shape_disabled(int p_index, bool p_disabled);
    int get_shape_count() const { return shapes.size(); }
    ShapeBullet *get_shape(int p_index) const;
    Transform get_shape_transform(int p_index) const;
    void remove_shape(int p_index);
    // p_permanently: the object is going away, so nothing is rebuilt.
    void remove_all_shapes(bool p_permanently = false);
    // Drops every use of the shape (it is being freed).
    void remove_shape_full(ShapeBullet *p_shape);
    // The shape's data changed: rebuild what Bullet holds of it.
    void shape_changed(ShapeBullet *p_shape);
    void rebuild_shapes();
    // The shape entry a Bullet compound child index comes from; 0 when out of range.
    int get_child_count() const { return child_shapes.size(); }
    btCollisionShape *get_child_shape(int p_child) const { return child_shapes[p_child]; }
    const btTransform &get_child_transform(int p_child) const { return child_transforms[p_child]; }
    int get_shape_index_of_child(int p_child) const {
        return p_child >= 0 && p_child < child_shape_index.size() ? child_shape_index[p_child] : 0;
    }
};

#endif // VEXEL_COLLISION_OBJECT_BULLET_H
