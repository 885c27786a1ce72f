#ifndef VEXEL_PARTICLES_H
#define VEXEL_PARTICLES_H

// Particles: a 3D particle system simulated and drawn by the visual server. The node owns one
// particle system there for its whole life (the base of its visual instance), keeps a copy of
// every setting and sends each change at once. The emitting state is the server's alone
// (is_emitting asks it). Internal processing runs only while a one-shot burst may still be
// emitting, to switch itself off once the server reports it over.
//
// Main thread only.

#include "scene/3d/visual_instance.h"
#include "scene/resources/mesh.h"

class Particles : public GeometryInstance {
    VXCLASS(Particles, GeometryInstance);

public:
    // Fixed width: a scene stores any integer here; passed to the server unchanged.
    enum DrawOrder : int32_t {
        DRAW_ORDER_INDEX = 0,
        DRAW_ORDER_LIFETIME,
        DRAW_ORDER_VIEW_DEPTH,
    };
    // The most draw passes the "draw_passes" property offers; the setter takes more.
    static constexpr int MAX_DRAW_PASSES = 4;

private:
    RID particles; // owned: created with the node, freed with it
    bool one_shot = false;
    int amount = 8; // at least 1
    float lifetime = 1.0f; // above 0
    float pre_process_time = 0;
    float explosiveness_ratio = 0;
    float randomness_ratio = 0;
    float speed_scale = 1.0f;
    AABB visibility_aabb;
    bool local_coords = true;
    int fixed_fps = 0;
    bool fractional_delta = true;
    Ref<Material> process_material;
    DrawOrder draw_order = DRAW_ORDER_INDEX;
    Vector<Ref<Mesh>> draw_passes; // at least one entry; entries may be null

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    void set_emitting(bool p_emitting);
    bool is_emitting() const;
    // At least 1.
    void set_amount(int p_amount);
    int get_amount() const { return amount; }
    // Above 0.
    void set_lifetime(float p_lifetime);
    float get_lifetime() const { return lifetime; }
    void set_one_shot(bool p_enable);
    bool get_one_shot() const { return one_shot; }
    void set_pre_process_time(float p_time);
    float get_pre_process_time() const { return pre_process_time; }
    void set_explosiveness_ratio(float p_ratio);
    float get_explosiveness_ratio() const { return explosiveness_ratio; }
    void set_randomness_ratio(float p_ratio);
    float get_randomness_ratio() const { return randomness_ratio; }
    // Reaches the server as the system's custom box; get_aabb stays empty.
    void set_visibility_aabb(const AABB &p_aabb);
    AABB get_visibility_aabb() const { return visibility_aabb; }
    void set_use_local_coordinates(bool p_enable);
    bool get_use_local_coordinates() const { return local_coords; }
    void set_fixed_fps(int p_count);
    int get_fixed_fps() const { return fixed_fps; }
    void set_fractional_delta(bool p_enable);
    bool get_fractional_delta() const { return fractional_delta; }
    void set_process_material(const Ref<Material> &p_material);
    Ref<Material> get_process_material() const { return process_material; }
    // Sent as is; a node that cannot process sends 0 on its pause notification instead.
    void set_speed_scale(float p_scale);
    float get_speed_scale() const { return speed_scale; }
    void set_draw_order(DrawOrder p_order);
    DrawOrder get_draw_order() const { return draw_order; }

    // At least 1; new passes are empty.
    void set_draw_passes(int p_count);
    int get_draw_passes() const { return draw_passes.size(); }
    void set_draw_pass_mesh(int p_pass, const Ref<Mesh> &p_mesh);
    Ref<Mesh> get_draw_pass_mesh(int p_pass) const;

    void restart();
    AABB capture_aabb() const;

    String get_configuration_warning() const override;
    AABB get_aabb() const override { return AABB(); }
    PoolVector<Face3> get_faces(uint32_t) const override { return PoolVector<Face3>(); }

    RID get_particles_rid() const { return particles; }
    // A material fit for particle animation: a shader, or a spatial material billboarded as
    // particles.
    static bool is_animation_material(const Ref<Material> &p_material);

    Particles();
    ~Particles() override;
};

VARIANT_ENUM_CAST(Particles::DrawOrder);

#endif // VEXEL_PARTICLES_H
