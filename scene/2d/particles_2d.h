#ifndef VEXEL_PARTICLES_2D_H
#define VEXEL_PARTICLES_2D_H

// Particles2D: a 2D particle system simulated by the visual server. The node owns one particle
// system there for its whole life, keeps a copy of every setting and sends each change at once;
// each redraw asks the server to draw the system into the node's canvas item. The emitting state
// is the server's alone (is_emitting asks it). Internal processing runs only while a one-shot
// burst may still be emitting, to switch itself off once the server reports it over.
//
// Main thread only.

#include "scene/2d/node_2d.h"
#include "scene/resources/material.h"
#include "scene/resources/texture.h"

class Particles2D : public Node2D {
    VXCLASS(Particles2D, Node2D);

public:
    // Fixed width: a scene stores any integer here; passed to the server unchanged.
    enum DrawOrder : int32_t {
        DRAW_ORDER_INDEX = 0,
        DRAW_ORDER_LIFETIME,
    };

private:
    RID particles; // owned: created with the node, freed with it (empty with a stub storage)
    bool one_shot = false;
    int amount = 8; // at least 1
    float lifetime = 1.0f; // above 0
    float pre_process_time = 0;
    float explosiveness_ratio = 0;
    float randomness_ratio = 0;
    float speed_scale = 1.0f;
    Rect2 visibility_rect;
    bool local_coords = true;
    int fixed_fps = 0;
    bool fractional_delta = true;
    Ref<Material> process_material;
    DrawOrder draw_order = DRAW_ORDER_INDEX;
    Ref<Texture> texture;
    Ref<Texture> normal_map;

    void _send_emission_transform();

protected:
    void _notification(int p_what);
    static void _bind_methods();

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
    void set_visibility_rect(const Rect2 &p_visibility_rect);
    Rect2 get_visibility_rect() const { return visibility_rect; }
    // Transform notifications are asked for exactly while particles live in canvas space.
    void set_use_local_coordinates(bool p_enable);
    bool get_use_local_coordinates() const { return local_coords; }
    void set_fixed_fps(int p_count);
    int get_fixed_fps() const { return fixed_fps; }
    void set_fractional_delta(bool p_enable);
    bool get_fractional_delta() const { return fractional_delta; }
    // A ParticlesMaterial still at the 3D default gravity is made planar (disable-Z on, gravity
    // (0, 98, 0)) on assignment.
    void set_process_material(const Ref<Material> &p_material);
    Ref<Material> get_process_material() const { return process_material; }
    // Sent as is; a paused node sends 0 on its pause notification instead.
    void set_speed_scale(float p_scale);
    float get_speed_scale() const { return speed_scale; }
    void set_draw_order(DrawOrder p_order);
    DrawOrder get_draw_order() const { return draw_order; }
    void set_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_texture() const { return texture; }
    void set_normal_map(const Ref<Texture> &p_normal_map);
    Ref<Texture> get_normal_map() const { return normal_map; }

    Rect2 capture_rect() const;
    void restart();

    String get_configuration_warning() const override;

    RID get_particles_rid() const { return particles; }

    Particles2D();
    ~Particles2D() override;
};

VARIANT_ENUM_CAST(Particles2D::DrawOrder);

#endif // VEXEL_PARTICLES_2D_H
