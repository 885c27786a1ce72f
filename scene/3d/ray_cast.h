#ifndef VEXEL_RAY_CAST_H
#define VEXEL_RAY_CAST_H

// RayCast: casts one ray through its world's 3D space once per physics frame while enabled (in the
// tree's internal physics pass) and keeps the first hit. The ray runs from the node's global
// origin to cast_to taken through the node's global transform, so rotation and scale apply to it.
// By default the ray ignores the CollisionObject it is a direct child of (its RID is put into the
// exclusion set on entering the tree, and stays there after leaving).
//
// The debug drawing is a child MeshInstance made by the first _rebuild_debug_mesh while enabled: a
// line from the origin to cast_to and, for a thickness above 1, a thin square frustum along it.
// The tree never asks for collision hints in this build, so nothing here makes it by itself.

#include "core/math/color.h"
#include "core/templates/set.h"
#include "scene/3d/spatial.h"
#include "scene/resources/material.h"

class RayCast : public Spatial {
    VXCLASS(RayCast, Spatial);

    bool enabled = false;
    bool colliding = false;
    ObjectID hit_collider_id = 0; // 0 after a miss
    int hit_shape = 0;            // 0 after a miss
    Vector3 collision_point;      // global; kept from the last hit after a miss
    Vector3 collision_normal;     // likewise
    Vector3 cast_to = Vector3(0, -1, 0); // local; (0, 0, 0) casts 0.01 along +y instead
    Set<RID> excluded_rids;
    uint32_t collision_mask = 1;
    bool exclude_parent = true;

    Node *debug_node = nullptr; // owned child MeshInstance; null until the first rebuild
    Ref<Material> debug_node_material;
    Color debug_shape_custom_color = Color(0, 0, 0, 1); // black with alpha 1: no custom colour
    int debug_shape_thickness = 2;
    Vector<Vector3> debug_node_vertices;
    Vector<Vector3> debug_node_line_vertices;

    bool collide_with_areas = false;
    bool collide_with_bodies = true;

    // One cast; without a world or a space state the previous result stays.
    void _update_raycast_state();
    // Puts the parent body's RID into the exclusion set (p_exclude) or takes it out; nothing
    // when the parent is not a CollisionObject.
    void _exclude_parent_rid(bool p_exclude);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Switches the per-frame cast inside the tree; disabling clears only is_colliding.
    void set_enabled(bool p_enabled);
    bool is_enabled() const { return enabled; }
    // Rebuilds the debug mesh when it exists.
    void set_cast_to(const Vector3 &p_point);
    Vector3 get_cast_to() const { return cast_to; }

    void set_collision_mask(uint32_t p_mask) { collision_mask = p_mask; }
    uint32_t get_collision_mask() const { return collision_mask; }
    void set_collision_mask_bit(int p_bit, bool p_value);
    bool get_collision_mask_bit(int p_bit) const;

    void set_exclude_parent_body(bool p_exclude);
    bool get_exclude_parent_body() const { return exclude_parent; }
    void set_collide_with_areas(bool p_enabled) { collide_with_areas = p_enabled; }
    bool is_collide_with_areas_enabled() const { return collide_with_areas; }
    void set_collide_with_bodies(bool p_enabled) { collide_with_bodies = p_enabled; }
    bool is_collide_with_bodies_enabled() const { return collide_with_bodies; }

    // Casts now, enabled or not.
    void force_raycast_update();

    bool is_colliding() const { return colliding; }
    // Null after a miss or when the collider was freed (is_colliding stays true until the next cast).
    Object *get_collider() const;
    int get_collider_shape() const { return hit_shape; }
    Vector3 get_collision_point() const { return collision_point; }
    Vector3 get_collision_normal() const { return collision_normal; }

    void add_exception_rid(const RID &p_rid);
    // Objects that are not CollisionObject are ignored silently.
    void add_exception(Object *p_object);
    void remove_exception_rid(const RID &p_rid);
    void remove_exception(Object *p_object);
    // Keeps the parent body's RID while exclude_parent holds and the node is in the tree.
    void clear_exceptions();

    void set_debug_shape_custom_color(const Color &p_color);
    Color get_debug_shape_custom_color() const { return debug_shape_custom_color; }
    // Stored as given; the range 1..5 is an editor hint only.
    // Stored as given (the 1-5 range is an editor hint); rebuilds the debug mesh when it exists.
    void set_debug_shape_thickness(int p_thickness);
    int get_debug_shape_thickness() const { return debug_shape_thickness; }

    // Makes the debug material on first use (unshaded, transparent, both faces) and gives it the
    // custom colour, or the tree's collision shape colour when none is set. Outside the tree with
    // no custom colour the albedo is left as it was.
    void update_debug_shape_material();
    // Makes the debug shape when there is none, then fills its mesh from cast_to and the
    // thickness. Nothing while disabled.
    void _rebuild_debug_mesh();
    Node *get_debug_shape() const { return debug_node; }
    Ref<Material> get_debug_material() const { return debug_node_material; }
};

#endif // VEXEL_RAY_CAST_H
