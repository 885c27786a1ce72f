#ifndef VEXEL_SPRING_ARM_H
#define VEXEL_SPRING_ARM_H

// SpringArm: keeps its Spatial children at the far end of an arm along its own +Z axis, pulled in
// to the first thing that blocks the arm (a camera that must not pass through walls). Every
// physics frame inside the tree it sweeps its shape (or, without one, casts a ray) from its
// origin along the arm, then moves each Spatial child to the arm's end, keeping the child's
// global basis. The arm's direction is not normalised: a scale along Z lengthens it.
//
// The arm owns no server object; the sweep asks its world's space. Its parent is not excluded on
// its own: add the parent body's RID with add_excluded_object when it shares the arm's layers.
//
// Main thread only.

#include "core/templates/set.h"
#include "scene/3d/spatial.h"
#include "scene/resources/shape.h"

class SpringArm : public Spatial {
    VXCLASS(SpringArm, Spatial);

    Ref<Shape> shape; // null: a ray is cast instead
    Set<RID> excluded_objects;
    float spring_length = 1; // full length; not clamped (a negative one points the arm backwards)
    float current_spring_length = 0; // after the last sweep; 0 until the first physics frame
    uint32_t mask = 1;
    float margin = 0.01f; // kept from the hit point in the ray mode only

    // One sweep and the child placement; nothing without a world or a space state.
    void _process_spring();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // The arm's length after the last sweep, in the arm's own units (times its Z scale in the
    // world): spring_length unobstructed; in the ray mode the hit distance minus the margin
    // (negative for a hit closer than the margin); in the shape mode spring_length times the
    // safe fraction of the sweep.
    float get_hit_length() { return current_spring_length; }
    void set_length(float p_length) { spring_length = p_length; }
    float get_length() const { return spring_length; }
    void set_shape(const Ref<Shape> &p_shape) { shape = p_shape; }
    Ref<Shape> get_shape() const { return shape; }

    void add_excluded_object(const RID &p_rid) { excluded_objects.insert(p_rid); }
    // True when the RID was in the set.
    bool remove_excluded_object(const RID &p_rid) { return excluded_objects.erase(p_rid); }
    void clear_excluded_objects() { excluded_objects.clear(); }

    void set_collision_mask(uint32_t p_mask) { mask = p_mask; }
    uint32_t get_collision_mask() { return mask; }
    void set_margin(float p_margin) { margin = p_margin; }
    float get_margin() { return margin; }

    SpringArm() {}
};

#endif // VEXEL_SPRING_ARM_H
