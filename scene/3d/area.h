#ifndef VEXEL_AREA_H
#define VEXEL_AREA_H

// Area: a region of the 3D physics world that reports the bodies and areas overlapping it, shape
// pair by shape pair. The physics server calls _body_inout and _area_inout during its query
// flush; the node keeps one entry per overlapping object (keyed by instance id, walked in
// ascending id order) and turns the reports into signals: an object signal when its first pair
// comes or its last goes, a shape signal for every pair. Objects outside the scene tree are
// tracked without signals until they enter it.
//
// While signals are emitted the area is locked: switching monitoring off from a handler is
// refused (use set_deferred). Main thread only.

#include "scene/3d/collision_object.h"

class Area : public CollisionObject {
    VXCLASS(Area, CollisionObject);

public:
    // The physics server's modes, same numbers.
    enum SpaceOverride : int {
        SPACE_OVERRIDE_DISABLED,
        SPACE_OVERRIDE_COMBINE,
        SPACE_OVERRIDE_COMBINE_REPLACE,
        SPACE_OVERRIDE_REPLACE,
        SPACE_OVERRIDE_REPLACE_COMBINE,
    };

private:
    // The overrides live here and on the server area; each setter stores and sends, unchecked.
    SpaceOverride space_override = SPACE_OVERRIDE_DISABLED;
    Vector3 gravity_vec = Vector3(0, -1, 0);
    float gravity = 9.8f;
    bool gravity_point = false;
    float gravity_distance_scale = 0;
    float angular_damp = 0.1f;
    float linear_damp = 0.1f;
    int priority = 0; // the setter's float truncated toward zero; the server keeps the float

    bool monitoring = false;
    bool monitorable = false;
    // Counts the emissions under way (reports and tree handlers nest): bookkeeping must not be
    // torn down while above 0.
    int locked = 0;

    struct ShapePair {
        int body_shape = 0; // shape index in the other object
        int area_shape = 0; // shape index in this area
        bool operator<(const ShapePair &p_other) const {
            return body_shape == p_other.body_shape ? area_shape < p_other.area_shape
                                                    : body_shape < p_other.body_shape;
        }
        bool operator==(const ShapePair &p_other) const {
            return body_shape == p_other.body_shape && area_shape == p_other.area_shape;
        }
    };
    struct OverlapEntry {
        RID rid; // from the report that made the entry
        int ref_count = 0;
        bool in_tree = false;
        Vector<ShapePair> shapes; // sorted, each pair once
    };
    Map<ObjectID, OverlapEntry> body_map;
    Map<ObjectID, OverlapEntry> area_map;

    // Audio overrides: only stored, for the 3D audio players to read.
    bool audio_bus_override = false;
    StringName audio_bus = "Master";
    bool use_reverb_bus = false;
    StringName reverb_bus = "Master";
    float reverb_amount = 0;
    float reverb_uniformity = 0;

    void _inout(bool p_area, int p_status, const RID &p_rid, ObjectID p_instance, int p_other_shape,
                int p_own_shape);
    void _tree_handler(bool p_area, bool p_entered, ObjectID p_id);
    void _clear_monitoring();

protected:
    void _notification(int p_what);
    static void _bind_methods();
    // The two bus-name properties list the audio server's buses.
    void _validate_property(PropertyInfo &r_property) const override;

public:
    // The physics server's monitor callbacks: status 0 added, 1 removed.
    void _body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape, int p_area_shape);
    void _area_inout(int p_status, const RID &p_area, ObjectID p_instance, int p_area_shape, int p_self_shape);
    void _body_enter_tree(ObjectID p_id) { _tree_handler(false, true, p_id); }
    void _body_exit_tree(ObjectID p_id) { _tree_handler(false, false, p_id); }
    void _area_enter_tree(ObjectID p_id) { _tree_handler(true, true, p_id); }
    void _area_exit_tree(ObjectID p_id) { _tree_handler(true, false, p_id); }

    void set_monitoring(bool p_enable);
    bool is_monitoring() const { return monitoring; }
    void set_monitorable(bool p_enable);
    bool is_monitorable() const { return monitorable; }

    // The overlapping objects that still exist, in ascending id; empty (reported) while not
    // monitoring.
    Array get_overlapping_bodies() const;
    Array get_overlapping_areas() const;
    bool overlaps_body(Node *p_body) const;
    bool overlaps_area(Node *p_area) const;

    void set_gravity(float p_gravity);
    float get_gravity() const { return gravity; }
    void set_gravity_vector(const Vector3 &p_vec);
    Vector3 get_gravity_vector() const { return gravity_vec; }
    void set_space_override_mode(SpaceOverride p_mode);
    SpaceOverride get_space_override_mode() const { return space_override; }
    void set_gravity_is_point(bool p_enabled);
    bool is_gravity_a_point() const { return gravity_point; }
    void set_gravity_distance_scale(float p_scale);
    float get_gravity_distance_scale() const { return gravity_distance_scale; }
    void set_linear_damp(float p_linear_damp);
    float get_linear_damp() const { return linear_damp; }
    void set_angular_damp(float p_angular_damp);
    float get_angular_damp() const { return angular_damp; }
    void set_priority(float p_priority);
    float get_priority() const { return priority; }

    void set_audio_bus_override(bool p_override) { audio_bus_override = p_override; }
    bool is_overriding_audio_bus() const { return audio_bus_override; }
    void set_audio_bus(const StringName &p_audio_bus) { audio_bus = p_audio_bus; }
    // The stored name while the audio server has a bus of that name, "Master" otherwise.
    StringName get_audio_bus() const;
    void set_use_reverb_bus(bool p_enable) { use_reverb_bus = p_enable; }
    bool is_using_reverb_bus() const { return use_reverb_bus; }
    void set_reverb_bus(const StringName &p_audio_bus) { reverb_bus = p_audio_bus; }
    StringName get_reverb_bus() const;
    void set_reverb_amount(float p_amount) { reverb_amount = p_amount; }
    float get_reverb_amount() const { return reverb_amount; }
    void set_reverb_uniformity(float p_uniformity) { reverb_uniformity = p_uniformity; }
    float get_reverb_uniformity() const { return reverb_uniformity; }

    Area();
    ~Area() override;
};

VARIANT_ENUM_CAST(Area::SpaceOverride)

#endif // VEXEL_AREA_H
