#ifndef VEXEL_AREA_SW_H
#define VEXEL_AREA_SW_H

// An area of the built-in 3D server: a region that overrides gravity and damping for the bodies
// inside it and reports bodies and other areas entering and leaving through its monitor
// callbacks. Each space has a default area holding the space-wide gravity and damping.

#include "core/string/string_name.h"
#include "core/templates/map.h"
#include "servers/physics/collision_object_sw.h"

class BodySW;

class AreaSW : public CollisionObjectSW {
    PhysicsServer::AreaSpaceOverrideMode space_override_mode = PhysicsServer::AREA_SPACE_OVERRIDE_DISABLED;
    float gravity = 9.80665f;
    Vector3 gravity_vector = Vector3(0, -1, 0);
    bool gravity_is_point = false;
    float gravity_distance_scale = 0.0f;
    float point_attenuation = 1.0f;
    float linear_damp = 0.1f;
    float angular_damp = 0.1f;
    int priority = 0;
    bool monitorable = false;

    ObjectID monitor_callback_id = 0;
    StringName monitor_callback_method;
    ObjectID area_monitor_callback_id = 0;
    StringName area_monitor_callback_method;

    SelfList<AreaSW> monitor_query_list;
    SelfList<AreaSW> moved_list;

public:
    struct BodyKey {
        RID rid;
        ObjectID instance_id = 0;
        uint32_t body_shape = 0;
        uint32_t area_shape = 0;
        bool operator<(const BodyKey &p_key) const {
            if (rid == p_key.rid) {
                if (body_shape == p_key.body_shape) {
                    return area_shape < p_key.area_shape;
                }
                return body_shape < p_key.body_shape;
            }
            return rid < p_key.rid;
        }
    };
    struct BodyState {
        int state = 0; // > 0 entered, < 0 left, 0 both within one step
        void inc() { state++; }
        void dec() { state--; }
    };

private:
    Map<BodyKey, BodyState> monitored_bodies;
    Map<BodyKey, BodyState> monitored_areas;

    void _queue_monitor_update();
    // Takes each pending entry out of p_map before its callback runs: the callback may change
    // the area, the map or free the receiver.
    static void _report(Map<BodyKey, BodyState> &p_map, ObjectID p_receiver, const StringName &p_method);

protected:
    void _shapes_changed() override;

public:
    void set_monitor_callback(ObjectID p_id, const StringName &p_method);
    bool has_monitor_callback() const { return monitor_callback_id != 0; }
    void set_area_monitor_callback(ObjectID p_id, const StringName &p_method);
    bool has_area_monitor_callback() const { return area_monitor_callback_id != 0; }

    void add_body_to_query(BodySW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
    void remove_body_from_query(BodySW *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
    void add_area_to_query(AreaSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);
    void remove_area_from_query(AreaSW *p_area, uint32_t p_area_shape, uint32_t p_self_shape);

    void set_param(PhysicsServer::AreaParameter p_param, const Variant &p_value);
    Variant get_param(PhysicsServer::AreaParameter p_param) const;

    void set_space_override_mode(PhysicsServer::AreaSpaceOverrideMode p_mode);
    PhysicsServer::AreaSpaceOverrideMode get_space_override_mode() const { return space_override_mode; }

    float get_gravity() const { return gravity; }
    Vector3 get_gravity_vector() const { return gravity_vector; }
    bool is_gravity_point() const { return gravity_is_point; }
    float get_gravity_distance_scale() const { return gravity_distance_scale; }
    float get_point_attenuation() const { return point_attenuation; }
    float get_linear_damp() const { return linear_damp; }
    float get_angular_damp() const { return angular_damp; }
    int get_priority() const { return priority; }

    void set_monitorable(bool p_monitorable);
    bool is_monitorable() const { return monitorable; }

    void set_transform(const Transform &p_transform);
    void set_space(SpaceSW *p_space) override;

    // Gravity this area applies at a world position.
    Vector3 compute_gravity(const Vector3 &p_position) const;

    void call_queries();

    AreaSW();
    ~AreaSW() override;
};

#endif // VEXEL_AREA_SW_H
