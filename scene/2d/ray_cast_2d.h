#ifndef VEXEL_RAY_CAST_2D_H
#define VEXEL_RAY_CAST_2D_H

// RayCast2D: casts one ray through its world's 2D space once per physics frame while enabled (in
// the tree's internal physics pass, before the nodes' own physics processing) and keeps the first
// hit. The ray runs from the node's global origin to cast_to in the node's local space. By default
// the ray ignores the CollisionObject2D it is a direct child of (its RID is put into the exclusion
// set on entering the tree).

#include "core/templates/set.h"
#include "scene/2d/node_2d.h"

class RayCast2D : public Node2D {
    VXCLASS(RayCast2D, Node2D);

    bool enabled = false;
    bool collided = false;
    ObjectID against = 0; // collider of the last hit; 0 after a miss
    int against_shape = 0;
    Vector2 collision_point;  // global; kept from the last hit after a miss
    Vector2 collision_normal; // likewise
    Set<RID> exclude;
    uint32_t collision_mask = 1;
    bool exclude_parent_body = true;
    Vector2 cast_to = Vector2(0, 50); // local; (0, 0) casts 0.01 along +y instead
    bool collide_with_areas = false;
    bool collide_with_bodies = true;

    // One cast; without a world or space state the previous result stays.
    void _update_raycast_state();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Switches the per-frame cast inside the tree; disabling clears only is_colliding.
    void set_enabled(bool p_enabled);
    bool is_enabled() const { return enabled; }
    void set_cast_to(const Vector2 &p_point) { cast_to = p_point; }
    Vector2 get_cast_to() const { return cast_to; }

    void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
    uint32_t get_collision_mask() const { return collision_mask; }
    void set_collision_mask_bit(int p_bit, bool p_value);
    bool get_collision_mask_bit(int p_bit) const;

    void set_exclude_parent_body(bool p_exclude);
    bool get_exclude_parent_body() const { return exclude_parent_body; }
    void set_collide_with_areas(bool p_enabled) { collide_with_areas = p_enabled; }
    bool is_collide_with_areas_enabled() const { return collide_with_areas; }
    void set_collide_with_bodies(bool p_enabled) { collide_with_bodies = p_enabled; }
    bool is_collide_with_bodies_enabled() const { return collide_with_bodies; }

    // Casts now, enabled or not.
    void force_raycast_update();

    bool is_colliding() const { return collided; }
    // Null after a miss or when the collider was freed.
    Object *get_collider() const;
    int get_collider_shape() const { return against_shape; }
    Vector2 get_collision_point() const { return collision_point; }
    Vector2 get_collision_normal() const { return collision_normal; }

    void add_exception_rid(const RID &p_rid);
    // Objects that are not CollisionObject2D are ignored silently.
    void add_exception(Object *p_object);
    void remove_exception_rid(const RID &p_rid);
    void remove_exception(Object *p_object);
    // Removes the parent body's RID too.
    void clear_exceptions();
};

#endif // VEXEL_RAY_CAST_2D_H
