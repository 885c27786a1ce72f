#ifndef VEXEL_AREA_2D_H
#define VEXEL_AREA_2D_H

// Area2D: a 2D collision object that detects other bodies and areas instead of colliding with
// them, and may override gravity and damping inside it. The server reports every shape pair whose
// overlap began or ended to _body_inout / _area_inout at its query flush; the area keeps one entry
// per detected object (its RID, a pair count, whether its node is inside the tree, the shape
// pairs), follows the detected nodes in and out of the tree through their tree signals, and emits
// body_entered / body_shape_entered (and the exits, and the area twins). While it emits, `locked`
// refuses switching monitoring, which would erase the records being walked.
//
// Main thread only.

#include "core/templates/set.h"
#include "scene/2d/collision_object_2d.h"

class Area2D : public CollisionObject2D {
    VXCLASS(Area2D, CollisionObject2D);

public:
    enum SpaceOverride : int {
        SPACE_OVERRIDE_DISABLED,
        SPACE_OVERRIDE_COMBINE,
        SPACE_OVERRIDE_COMBINE_REPLACE,
        SPACE_OVERRIDE_REPLACE,
        SPACE_OVERRIDE_REPLACE_COMBINE,
    };

private:
    SpaceOverride space_override = SPACE_OVERRIDE_DISABLED;
    Vector2 gravity_vec = Vector2(0, 1);
    float gravity = 98.0;
    bool gravity_is_point = false;
    float gravity_distance_scale = 0;
    float linear_damp = 0.1;
    float angular_damp = 1.0;
    int priority = 0;
    bool monitoring = false;
    bool monitorable = false;
    int locked = 0; // above 0 while overlap signals are emitted

    struct ShapePair {
        int body_shape = 0;
        int area_shape = 0;
        bool operator<(const ShapePair &p_other) const {
            if (body_shape == p_other.body_shape) {
                return area_shape < p_other.area_shape;
            }
            return body_shape < p_other.body_shape;
        }
    };
    struct OverlapState {
        RID rid;
        int rc = 0; // additions minus removals; the entry lives while above 0
        bool in_tree = false;
        Set<ShapePair> shapes;
    };
    Map<ObjectID, OverlapState> body_map;
    Map<ObjectID, OverlapState> area_map;

    bool audio_bus_override = false;
    StringName audio_bus;

    void _inout(bool p_areas, int p_status, const RID &p_rid, ObjectID p_instance, int p_other_shape,
                int p_local_shape);
    void _enter_tree(bool p_areas, ObjectID p_id);
    void _exit_tree(bool p_areas, ObjectID p_id);
    void _emit_tree_change(bool p_areas, Node *p_node, const OverlapState &p_state, bool p_entered);
    void _clear_monitoring();

protected:
    void _notification(int p_what);
    static void _bind_methods();
    // Lists the audio server's buses as the choices of "audio_bus_name".
    void _validate_property(PropertyInfo &r_property) const override;

public:
    // Server callbacks: status 0 added, anything else removed.
    void _body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape, int p_area_shape);
    void _area_inout(int p_status, const RID &p_area, ObjectID p_instance, int p_area_shape, int p_self_shape);
    // Tree-signal targets, with the detected object's instance id bound.
    void _body_enter_tree(ObjectID p_id) { _enter_tree(false, p_id); }
    void _body_exit_tree(ObjectID p_id) { _exit_tree(false, p_id); }
    void _area_enter_tree(ObjectID p_id) { _enter_tree(true, p_id); }
    void _area_exit_tree(ObjectID p_id) { _exit_tree(true, p_id); }

    void set_space_override_mode(SpaceOverride p_mode);
    SpaceOverride get_space_override_mode() const { return space_override; }
    void set_gravity_is_point(bool p_enabled);
    bool is_gravity_a_point() const { return gravity_is_point; }
    void set_gravity_distance_scale(float p_scale);
    float get_gravity_distance_scale() const { return gravity_distance_scale; }
    void set_gravity_vector(const Vector2 &p_vec);
    Vector2 get_gravity_vector() const { return gravity_vec; }
    void set_gravity(float p_gravity);
    float get_gravity() const { return gravity; }
    void set_linear_damp(float p_linear_damp);
    float get_linear_damp() const { return linear_damp; }
    void set_angular_damp(float p_angular_damp);
    float get_angular_damp() const { return angular_damp; }
    void set_priority(float p_priority);
    float get_priority() const { return priority; }

    void set_monitoring(bool p_enable);
    bool is_monitoring() const { return monitoring; }
    void set_monitorable(bool p_enable);
    bool is_monitorable() const { return monitorable; }

    Array get_overlapping_bodies() const;
    Array get_overlapping_areas() const;
    bool overlaps_area(Node *p_area) const;
    bool overlaps_body(Node *p_body) const;

    void set_audio_bus_override(bool p_override) { audio_bus_override = p_override; }
    bool is_overriding_audio_bus() const { return audio_bus_override; }
    void set_audio_bus_name(const StringName &p_audio_bus) { audio_bus = p_audio_bus; }
    StringName get_audio_bus_name() const;

    Area2D();
    ~Area2D() override;
};

VARIANT_ENUM_CAST(Area2D::SpaceOverride)

#endif // VEXEL_AREA_2D_H
