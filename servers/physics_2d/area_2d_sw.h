/*
 * Holds the settings that bodies read from an area and the bookkeeping its pairs write to it. A
 * pair registers itself through add_constraint, then reports changes of overlap through the query
 * methods; these end up in two maps keyed by shape pair, one for bodies and one for areas. Two
 * intrusive list hooks tie the area to its space's lists of moved areas and of areas with reports
 * to deliver.
 */
#ifndef VEXEL_AREA_2D_SW_H
#define VEXEL_AREA_2D_SW_H

// An area of the 2D engine: a region that changes gravity and damping for the bodies inside it
// (by its override mode and priority) and reports the bodies and areas that enter and leave it to
// a monitor callback at the next query flush.

#include "core/string/string_name.h"
#include "core/templates/map.h"
#include "core/templates/self_list.h"
#include "core/templates/set.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class Space2DSW;
class Body2DSW;
class Constraint2DSW;

class Area2DSW : public CollisionObject2DSW {
    Physics2DServer::AreaSpaceOverrideMode space_override_mode = Physics2DServer::AREA_SPACE_OVERRIDE_DISABLED;
    real_t gravity = 9.80665;
    // With directional gravity this is multiplied by gravity. With gravity_is_point it is instead
    // a position in the area's own coordinates, which Body2DSW transforms to find the point of
    // attraction.
    Vector2 gravity_vector = Vector2(0, -1);
    bool gravity_is_point = false;
    // At 0 or below, point gravity has the same strength at any distance. Above 0 it is divided by
    // the square of (distance * scale + 1).
    real_t gravity_distance_scale = 0;
    real_t point_attenuation = 1;
    real_t linear_damp = 0.1;
    real_t angular_damp = 1;
    int priority = 0;
    // Whether other areas may report this one. Change it through set_monitorable, which keeps the
    // static flag in step.
    bool monitorable = false;

    // An id of 0 means no callback, and pairs then record nothing for it.
    ObjectID monitor_callback_id = 0;
    StringName monitor_callback_method;
    ObjectID area_monitor_callback_id = 0;
    StringName area_monitor_callback_method;

    // Hooks for the space's lists, with this area as their element. Test in_list() before adding,
    // and take them off before the area changes space.
    SelfList<Area2DSW> monitor_query_list;
    SelfList<Area2DSW> moved_list;

public:
    // Names one overlap: a shape of the other object against a shape of this area. Objects with
    // several shapes have one key per touching pair of shapes.
    struct BodyKey {
        RID rid;
        ObjectID instance_id = 0;
        uint32_t body_shape = 0;
        uint32_t area_shape = 0;

        // Orders by RID, then the other object's shape, then the area's own. For one RID, shapes
        // (0, 2) come before (1, 0). instance_id takes no part, so keys that differ only there
        // count as equal.
        _FORCE_INLINE_ bool operator<(const BodyKey &p_key) const {
            if (rid == p_key.rid) {
                if (body_shape == p_key.body_shape) {
                    return area_shape < p_key.area_shape;
                }
                return body_shape < p_key.body_shape;
            }
            return rid < p_key.rid;
        }

        BodyKey() {}
        BodyKey(CollisionObject2DSW *p_object, uint32_t p_body_shape, uint32_t p_area_shape);
    };

    // Entries minus exits since the last flush: positive is reported as added, negative as
    // removed, zero not at all.
    struct BodyState {
        int state = 0;
        _FORCE_INLINE_ void inc() { state++; }
        _FORCE_INLINE_ void dec() { state--; }
    };

private:
    // Changes since the last flush, not the list of what is inside now: call_queries empties both
    // maps once their reports are taken.
    Map<BodyKey, BodyState> monitored_bodies;
    Map<BodyKey, BodyState> monitored_areas;
    // Not owned. Pairs insert themselves when constructed and erase themselves when destroyed.
    Set<Constraint2DSW *, Constraint2DSWOrder> constraints;

    void _shapes_changed() override;
    void _queue_monitor_update();

public:
    void set_monitor_callback(ObjectID p_id, const StringName &p_method);
    _FORCE_INLINE_ bool has_monitor_callback() const { return monitor_callback_id; }
    void set_area_monitor_callback(ObjectID p_id, const StringName &p_method);
    _FORCE_INLINE_ bool has_area_monitor_callback() const { return area_monitor_callback_id; }

    void add_body_to_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
    void remove_body_from_query(Body2DSW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
    void add_area_to_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);
    void remove_area_from_query(Area2DSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);

    void set_param(Physics2DServer::AreaParameter p_param, const Variant &p_value);
    Variant get_param(Physics2DServer::AreaParameter p_param) const;

    void set_space_override_mode(Physics2DServer::AreaSpaceOverrideMode p_mode);
    Physics2DServer::AreaSpaceOverrideMode get_space_override_mode() const { return space_override_mode; }

    _FORCE_INLINE_ real_t get_gravity() const { return gravity; }
    _FORCE_INLINE_ Vector2 get_gravity_vector() const { return gravity_vector; }
    _FORCE_INLINE_ bool is_gravity_point() const { return gravity_is_point; }
    _FORCE_INLINE_ real_t get_gravity_distance_scale() const { return gravity_distance_scale; }
    _FORCE_INLINE_ real_t get_linear_damp() const { return linear_damp; }
    _FORCE_INLINE_ real_t get_angular_damp() const { return angular_damp; }
    _FORCE_INLINE_ int get_priority() const { return priority; }
    _FORCE_INLINE_ void set_priority(int p_priority) { priority = p_priority; }

    _FORCE_INLINE_ void add_constraint(Constraint2DSW *p_constraint) { constraints.insert(p_constraint); }
    _FORCE_INLINE_ void remove_constraint(Constraint2DSW *p_constraint) { constraints.erase(p_constraint); }
    _FORCE_INLINE_ const Set<Constraint2DSW *, Constraint2DSWOrder> &get_constraints() const { return constraints; }
    _FORCE_INLINE_ void clear_constraints() { constraints.clear(); }

    void set_monitorable(bool p_monitorable);
    _FORCE_INLINE_ bool is_monitorable() const { return monitorable; }

    void set_transform(const Transform2D &p_transform);

    void set_space(Space2DSW *p_space) override;

    // Delivers the reports recorded since the last flush. Called with no lock held; the receiver
    // may change or free this area, so nothing of it is read after a call that could.
    void call_queries();

    Area2DSW();
    ~Area2DSW() override;
};

#endif // VEXEL_AREA_2D_SW_H
