#ifndef VEXEL_REFLECTION_PROBE_H
#define VEXEL_REFLECTION_PROBE_H

// ReflectionProbe: a box that the visual server captures reflections from. The node owns one
// server probe (the base of its instance) and keeps a copy of every setting for its getters and
// for saving; each change is sent on. The box spans from -origin_offset to +extents per axis and
// the node's scale never applies to it.

#include "scene/3d/visual_instance.h"

class ReflectionProbe : public VisualInstance {
    VXCLASS(ReflectionProbe, VisualInstance);

public:
    enum UpdateMode : int {
        UPDATE_ONCE,
        UPDATE_ALWAYS,
    };

private:
    RID probe;
    float intensity = 1.0f;
    float max_distance = 0.0f;
    Vector3 extents = Vector3(1, 1, 1);
    Vector3 origin_offset;
    bool box_projection = false;
    bool enable_shadows = false;
    bool interior = false;
    Color interior_ambient = Color(0, 0, 0, 1);
    float interior_ambient_energy = 1.0f;
    float interior_ambient_probe_contribution = 0.0f;
    uint32_t cull_mask = (1 << 20) - 1;
    UpdateMode update_mode = UPDATE_ONCE;

    void _limit_origin_offset();
    void _send_box();

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    void set_intensity(float p_intensity);
    float get_intensity() const { return intensity; }
    void set_interior_ambient(Color p_ambient);
    Color get_interior_ambient() const { return interior_ambient; }
    void set_interior_ambient_energy(float p_energy);
    float get_interior_ambient_energy() const { return interior_ambient_energy; }
    void set_interior_ambient_probe_contribution(float p_contribution);
    float get_interior_ambient_probe_contribution() const { return interior_ambient_probe_contribution; }
    void set_max_distance(float p_distance);
    float get_max_distance() const { return max_distance; }
    void set_extents(const Vector3 &p_extents);
    Vector3 get_extents() const { return extents; }
    void set_origin_offset(const Vector3 &p_offset);
    Vector3 get_origin_offset() const { return origin_offset; }
    void set_as_interior(bool p_enable);
    bool is_set_as_interior() const { return interior; }
    void set_enable_box_projection(bool p_enable);
    bool is_box_projection_enabled() const { return box_projection; }
    void set_enable_shadows(bool p_enable);
    bool are_shadows_enabled() const { return enable_shadows; }
    void set_cull_mask(uint32_t p_layers);
    uint32_t get_cull_mask() const { return cull_mask; }
    void set_update_mode(UpdateMode p_mode);
    UpdateMode get_update_mode() const { return update_mode; }
    RID get_probe_rid() const { return probe; }

    AABB get_aabb() const override;
    PoolVector<Face3> get_faces(uint32_t p_usage_flags) const override;

    ReflectionProbe();
    ~ReflectionProbe() override;
};

VARIANT_ENUM_CAST(ReflectionProbe::UpdateMode);

#endif // VEXEL_REFLECTION_PROBE_H
