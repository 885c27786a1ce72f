#ifndef VEXEL_CPU_PARTICLES_2D_H
#define VEXEL_CPU_PARTICLES_2D_H

// CPUParticles2D: a 2D particle system simulated on the main thread. The node keeps a pool of
// particle records (its size is the amount), advances them once per idle frame (_update_frame,
// then one or more _simulate_step) and writes each particle as one instance of a multimesh whose
// mesh is a single textured quad; the instance buffer is uploaded just before the visual server
// draws a frame, and the node's draw pass adds the multimesh to its canvas item.
//
// Sections of the source: construction and setters; simulation (driver, step, spawn, update,
// finish); drawing (instance buffer, upload, quad, notifications); conversion from Particles2D;
// bindings.
//
// Main thread only, except the instance buffer, which the upload reads under buffer_lock.

#include "core/os/mutex.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"
#include "scene/resources/texture.h"

class CPUParticles2D : public Node2D {
    VXCLASS(CPUParticles2D, Node2D);

public:
    // Fixed width: scenes and scripts store any integer here; the indexed accessors check theirs.
    enum DrawOrder : int32_t {
        DRAW_ORDER_INDEX = 0,
        DRAW_ORDER_LIFETIME,
    };
    enum Parameter : int32_t {
        PARAM_INITIAL_LINEAR_VELOCITY = 0,
        PARAM_ANGULAR_VELOCITY,
        PARAM_ORBIT_VELOCITY,
        PARAM_LINEAR_ACCEL,
        PARAM_RADIAL_ACCEL,
        PARAM_TANGENTIAL_ACCEL,
        PARAM_DAMPING,
        PARAM_ANGLE,
        PARAM_SCALE,
        PARAM_HUE_VARIATION,
        PARAM_ANIM_SPEED,
        PARAM_ANIM_OFFSET,
        PARAM_MAX
    };
    enum Flags : int32_t {
        FLAG_ALIGN_Y_TO_VELOCITY = 0,
        FLAG_ROTATE_Y, // no effect in 2D
        FLAG_DISABLE_Z, // no effect in 2D
        FLAG_MAX
    };
    enum EmissionShape : int32_t {
        EMISSION_SHAPE_POINT = 0,
        EMISSION_SHAPE_SPHERE,
        EMISSION_SHAPE_RECTANGLE,
        EMISSION_SHAPE_POINTS,
        EMISSION_SHAPE_DIRECTED_POINTS,
        EMISSION_SHAPE_MAX
    };

    // The most particles one node holds: the maximum the "amount" property offers. Each particle
    // takes a record and 13 floats of instance data, so an unchecked amount asked for more than an
    // int can count.
    static constexpr int MAX_AMOUNT = 1000000;
    // Floats of instance data per particle: a 2D transform (8), a colour (1), custom data (4).
    static constexpr int INSTANCE_FLOATS = 13;
    // The longest pre-process the "preprocess" property offers, in seconds.
    static constexpr float MAX_PRE_PROCESS_TIME = 600.0f;
    // Steps one pre-process may take: 600 s at the 1,000 steps per second the "fixed_fps"
    // property offers. A faster rate would make the step so short that subtracting it no longer
    // changes the time left, and the loop would never end.
    static constexpr int64_t MAX_PRE_PROCESS_STEPS = 600 * 1000 + 2;
    // Steps one fixed-rate frame may take: its 0.1 s at ten times the property's highest rate.
    static constexpr int64_t MAX_FRAME_STEPS = 1000;

private:
    struct Particle {
        Transform2D transform; // in the node's space with local_coords, else in canvas space
        Color color;
        float custom[4] = {0, 0, 0, 0}; // 0, age / lifetime, animation phase, 0
        float rotation = 0; // radians
        Vector2 velocity; // pixels per second
        bool active = false;
        float angle_roll = 0;
        float scale_roll = 0;
        float hue_roll = 0;
        float anim_offset_roll = 0;
        Color initial_color;
        float age = 0; // seconds
        float life_span = 0; // seconds; a particle whose life span is 0 or less is over
        Color point_color;
        uint32_t seed = 0; // drawn at spawn; every update draws its numbers from a copy
    };
    // The oldest first, so the newest are drawn on top.
    struct SortByAge {
        const Particle *particles = nullptr;
        // A NaN age (from a NaN speed scale) sorts last, so the order stays strict and weak: the
        // introsort's unguarded scans rely on it.
        bool operator()(int p_a, int p_b) const {
            const float a = particles[p_a].age;
            const float b = particles[p_b].age;
            return a > b || (b != b && a == a);
        }
    };

    bool emitting = true;
    float cycle_time = 0; // seconds into the emission cycle, in [0, lifetime]
    float idle_time = 0; // seconds spent not emitting
    float step_remainder = 0; // carried to the next frame at a fixed rate
    int cycle_count = 0; // cycles completed since the last restart
    bool redraw = false; // hooked into drawing (_set_redraw)

    RID quad_mesh; // owned
    RID instance_multimesh; // owned; its mesh is quad_mesh

    PoolVector<Particle> particles; // its size is the amount
    PoolVector<float> instance_data; // INSTANCE_FLOATS per particle
    PoolVector<int> draw_list; // particle of each slot, when draw_order is not DRAW_ORDER_INDEX

    bool one_shot = false;
    float lifetime = 1.0f; // always above 0
    float pre_process_time = 0; // 0 .. MAX_PRE_PROCESS_TIME
    float explosiveness_ratio = 0;
    float randomness_ratio = 0;
    float lifetime_randomness = 0; // 0 .. 1
    float speed_scale = 1.0f;
    bool local_coords = true;
    int fixed_fps = 0; // 0 or less: one step per frame
    bool fractional_delta = true;
    Transform2D emission_inverse; // of the global transform, for world-space particles

    DrawOrder draw_order = DRAW_ORDER_INDEX;
    Ref<Texture> texture; // "changed" observed while set
    Ref<Texture> normalmap;

    Vector2 direction = Vector2(1, 0);
    float spread = 45.0f; // half-angle in degrees
    float parameters[PARAM_MAX];
    float randomness[PARAM_MAX];
    Ref<Curve> curve_parameters[PARAM_MAX];
    Color color = Color(1, 1, 1, 1);
    Ref<Gradient> color_ramp;
    Ref<Gradient> color_initial_ramp;
    bool flags[FLAG_MAX];

    EmissionShape emission_shape = EMISSION_SHAPE_POINT;
    float emission_sphere_radius = 1.0f;
    Vector2 emission_rect_extents = Vector2(1, 1);
    PoolVector<Vector2> emission_points;
    PoolVector<Vector2> emission_normals;
    PoolVector<Color> emission_colors;
    Vector2 gravity = Vector2(0, 98);

    Mutex buffer_lock; // guards instance_data and the drawing switch

    void _update_frame();
    void _simulate_step(float p_delta);
    void _spawn(Particle &r_particle, const Transform2D &p_emission, const Transform2D &p_velocity_xform);
    void _update_living(Particle &r_particle, float p_delta, float p_life_phase, const Transform2D &p_emission);
    void _finish(Particle &r_particle, float p_life_phase, float p_delta) const;
    void _update_particle_data_buffer();
    void _write_transform(float *r_slot, const Particle &p_particle) const;
    void _rebuild_quad_mesh();
    void _set_redraw(bool p_redraw);
    float _curve_sample(Parameter p_param, float p_offset) const;

protected:
    void _notification(int p_what);
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    // Turning emission on also turns internal processing on; turning it off changes the flag only.
    void set_emitting(bool p_emitting);
    bool is_emitting() const { return emitting; }
    // 1 .. MAX_AMOUNT; makes every particle inactive, also at the same amount.
    void set_amount(int p_amount);
    int get_amount() const { return particles.size(); }
    // Above 0.
    void set_lifetime(float p_lifetime);
    float get_lifetime() const { return lifetime; }
    void set_one_shot(bool p_one_shot) { one_shot = p_one_shot; }
    bool get_one_shot() const { return one_shot; }
    // Held to 0 .. MAX_PRE_PROCESS_TIME.
    void set_pre_process_time(float p_time);
    float get_pre_process_time() const { return pre_process_time; }
    void set_explosiveness_ratio(float p_ratio) { explosiveness_ratio = p_ratio; }
    float get_explosiveness_ratio() const { return explosiveness_ratio; }
    void set_randomness_ratio(float p_ratio) { randomness_ratio = p_ratio; }
    float get_randomness_ratio() const { return randomness_ratio; }
    // Held to 0 .. 1: at 1 a particle's life may be shortened to nothing, above 1 below nothing.
    void set_lifetime_randomness(float p_random);
    float get_lifetime_randomness() const { return lifetime_randomness; }
    // Transform notifications are asked for exactly while particles live in canvas space.
    void set_use_local_coordinates(bool p_enable);
    bool get_use_local_coordinates() const { return local_coords; }
    void set_fixed_fps(int p_count) { fixed_fps = p_count; }
    int get_fixed_fps() const { return fixed_fps; }
    void set_fractional_delta(bool p_enable) { fractional_delta = p_enable; }
    bool get_fractional_delta() const { return fractional_delta; }
    void set_speed_scale(float p_scale) { speed_scale = p_scale; }
    float get_speed_scale() const { return speed_scale; }

    void set_draw_order(DrawOrder p_order) { draw_order = p_order; }
    DrawOrder get_draw_order() const { return draw_order; }
    void set_texture(const Ref<Texture> &p_texture);
    Ref<Texture> get_texture() const { return texture; }
    void set_normalmap(const Ref<Texture> &p_normalmap);
    Ref<Texture> get_normalmap() const { return normalmap; }

    // Starts a fresh cycle (with pre-processing) and makes every particle inactive.
    void restart();

    void set_direction(Vector2 p_direction) { direction = p_direction; }
    Vector2 get_direction() const { return direction; }
    void set_spread(float p_spread) { spread = p_spread; }
    float get_spread() const { return spread; }

    // Indexed accessors: an index outside the enumeration is reported; getters answer 0, false or
    // none.
    void set_param(Parameter p_param, float p_value);
    float get_param(Parameter p_param) const;
    void set_param_randomness(Parameter p_param, float p_value);
    float get_param_randomness(Parameter p_param) const;
    // Gives a fresh curve (no points, range 0 .. 1) the value range of its parameter.
    void set_param_curve(Parameter p_param, const Ref<Curve> &p_curve);
    Ref<Curve> get_param_curve(Parameter p_param) const;
    void set_particle_flag(Flags p_flag, bool p_enable);
    bool get_particle_flag(Flags p_flag) const;

    void set_color(const Color &p_color) { color = p_color; }
    Color get_color() const { return color; }
    void set_color_ramp(const Ref<Gradient> &p_ramp);
    Ref<Gradient> get_color_ramp() const { return color_ramp; }
    void set_color_initial_ramp(const Ref<Gradient> &p_ramp);
    Ref<Gradient> get_color_initial_ramp() const { return color_initial_ramp; }

    void set_emission_shape(EmissionShape p_shape);
    EmissionShape get_emission_shape() const { return emission_shape; }
    void set_emission_sphere_radius(float p_radius) { emission_sphere_radius = p_radius; }
    float get_emission_sphere_radius() const { return emission_sphere_radius; }
    void set_emission_rect_extents(Vector2 p_extents) { emission_rect_extents = p_extents; }
    Vector2 get_emission_rect_extents() const { return emission_rect_extents; }
    void set_emission_points(const PoolVector<Vector2> &p_points) { emission_points = p_points; }
    PoolVector<Vector2> get_emission_points() const { return emission_points; }
    void set_emission_normals(const PoolVector<Vector2> &p_normals) { emission_normals = p_normals; }
    PoolVector<Vector2> get_emission_normals() const { return emission_normals; }
    void set_emission_colors(const PoolVector<Color> &p_colors) { emission_colors = p_colors; }
    PoolVector<Color> get_emission_colors() const { return emission_colors; }
    void set_gravity(const Vector2 &p_gravity) { gravity = p_gravity; }
    Vector2 get_gravity() const { return gravity; }

    // Copies the settings of a Particles2D and of its ParticlesMaterial; any other node is refused.
    void convert_from_particles(Node *p_particles);

    void _update_render_thread();
    void _texture_changed();

    String get_configuration_warning() const override;

    // For inspection: the multimesh the particles are drawn as and its quad.
    RID get_multimesh() const { return instance_multimesh; }
    RID get_quad_mesh() const { return quad_mesh; }

    CPUParticles2D();
    ~CPUParticles2D() override;
};

VARIANT_ENUM_CAST(CPUParticles2D::DrawOrder);
VARIANT_ENUM_CAST(CPUParticles2D::Parameter);
VARIANT_ENUM_CAST(CPUParticles2D::Flags);
VARIANT_ENUM_CAST(CPUParticles2D::EmissionShape);

#endif // VEXEL_CPU_PARTICLES_2D_H
