#ifndef VEXEL_CPU_PARTICLES_H
#define VEXEL_CPU_PARTICLES_H

// CPUParticles: a 3D particle system simulated on the main thread and drawn as the instances of
// one multimesh (the node's instance base). The node keeps a pool of particle records (its size is
// the amount), advances them once per idle frame, or per physics tick under physics interpolation
// (_process_frame, then one or more _step_particles), and writes each particle as one 17-float
// multimesh entry. The buffer reaches the visual server from its "frame_pre_draw" signal, or at
// the end of each physics tick under interpolation.
//
// Sections of the source: construction and setters; simulation (driver, step, emission, advance,
// common update); drawing (instance buffer, hand-over, redraw, notifications); conversion from
// Particles; bindings.
//
// Main thread only, except the instance buffers, which the hand-over reads under buffer_lock.

#include "core/os/mutex.h"
#include "scene/3d/visual_instance.h"
#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"
#include "scene/resources/mesh.h"

class CPUParticles : public GeometryInstance {
    VXCLASS(CPUParticles, GeometryInstance);

public:
    // Fixed width: scenes and scripts store any integer here; the setters check theirs.
    enum DrawOrder : int32_t {
        DRAW_ORDER_INDEX = 0,
        DRAW_ORDER_LIFETIME,
        DRAW_ORDER_VIEW_DEPTH,
        DRAW_ORDER_MAX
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
        FLAG_ROTATE_Y,
        FLAG_DISABLE_Z,
        FLAG_MAX
    };
    enum EmissionShape : int32_t {
        EMISSION_SHAPE_POINT = 0,
        EMISSION_SHAPE_SPHERE,
        EMISSION_SHAPE_BOX,
        EMISSION_SHAPE_POINTS,
        EMISSION_SHAPE_DIRECTED_POINTS,
        EMISSION_SHAPE_RING,
        EMISSION_SHAPE_MAX
    };

    // The most particles one node holds: the maximum the "amount" property offers. Each particle
    // takes a record, a snapshot and two 17-float entries, so an unchecked amount asks for more
    // than an int can count.
    static constexpr int MAX_AMOUNT = 1000000;
    // Floats of one multimesh entry: a 3x4 transform (12), a colour (1), custom data (4).
    static constexpr int INSTANCE_FLOATS = 17;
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
        Transform transform; // in the node's space with local_coords, else in world space
        Color color;
        float custom[4] = {0, 0, 0, 0}; // angle, age / node lifetime, animation frame, 0
        Vector3 velocity; // units per second
        bool active = false;
        float angle_rand = 0;
        float scale_rand = 0;
        float hue_rot_rand = 0;
        float anim_offset_rand = 0;
        Color initial_color;
        float time = 0; // seconds since emission
        float lifetime = 0; // seconds; 0 or less is over
        Color emission_color;
        uint32_t seed = 0; // drawn at emission; every advance draws from a copy
    };
    // The state before the latest step, for physics interpolation.
    struct Snapshot {
        Transform transform;
        Color color;
        float custom[4] = {0, 0, 0, 0};
    };
    // The oldest first.
    struct SortByAge {
        const Particle *particles = nullptr;
        // A NaN age (from a NaN speed scale) sorts last, so the order stays strict and weak: the
        // introsort's unguarded scans rely on it.
        bool operator()(int p_a, int p_b) const {
            const float a = particles[p_a].time;
            const float b = particles[p_b].time;
            return a > b || (b != b && a == a);
        }
    };
    // Nearest the camera's back first; NaN depths last, as above.
    struct SortByDepth {
        const Particle *particles = nullptr;
        Vector3 axis;
        bool operator()(int p_a, int p_b) const {
            const float a = axis.dot(particles[p_a].transform.origin);
            const float b = axis.dot(particles[p_b].transform.origin);
            return a < b || (b != b && a == a);
        }
    };

    bool emitting = false; // switched on through set_emitting at construction
    bool interpolated = false; // physics interpolation in force
    float system_time = 0; // seconds into the emission cycle, in [0, lifetime]
    float idle_time = 0; // seconds spent not emitting
    float step_remainder = 0; // carried to the next frame at a fixed rate
    int32_t cycle_count = 0; // cycles completed since the last restart
    bool redraw = false; // hooked into drawing (_set_redraw)
    bool buffer_ready = false; // refilled and not yet handed over

    RID multimesh; // owned; the instance base

    PoolVector<Particle> particles; // its size is the amount
    PoolVector<Snapshot> prev_states; // as many as particles
    PoolVector<float> instance_buffer; // INSTANCE_FLOATS per particle
    PoolVector<float> instance_buffer_prev; // the same for the previous physics tick
    PoolVector<int> draw_indices; // slot of each entry, for the sorted orders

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

    DrawOrder draw_order = DRAW_ORDER_INDEX;
    Ref<Mesh> mesh;

    Vector3 direction = Vector3(1, 0, 0);
    float spread = 45.0f; // degrees
    float flatness = 0;
    float parameters[PARAM_MAX];
    float randomness[PARAM_MAX];
    Ref<Curve> curve_parameters[PARAM_MAX];
    Color color = Color(1, 1, 1, 1);
    Ref<Gradient> color_ramp;
    Ref<Gradient> color_initial_ramp;
    bool flags[FLAG_MAX];

    EmissionShape emission_shape = EMISSION_SHAPE_POINT;
    float emission_sphere_radius = 1.0f;
    Vector3 emission_box_extents = Vector3(1, 1, 1);
    PoolVector<Vector3> emission_points;
    PoolVector<Vector3> emission_normals;
    PoolVector<Color> emission_colors;
    float emission_ring_height = 1.0f;
    float emission_ring_inner_radius = 0;
    float emission_ring_radius = 1.0f;
    Vector3 emission_ring_axis = Vector3(0, 0, 1);
    Vector3 gravity = Vector3(0, -9.8f, 0);

    Mutex buffer_lock; // guards the instance buffers, buffer_ready and the redraw wiring

    void _process_frame(bool p_on_physics_tick);
    void _step_particles(float p_delta);
    void _emit(Particle &r_p, Snapshot *r_prev, const Transform &p_emission, float p_local_delta, float p_frac,
               float &r_tv);
    void _advance_particle(Particle &r_p, const Transform &p_emission, float &r_tv, float p_local_delta);
    void _common_update(Particle &r_p, float p_tv, float p_local_delta) const;
    void _update_particle_data_buffer(bool p_on_physics_tick);
    void _set_redraw(bool p_redraw);
    void _set_processing(bool p_enable);
    float _curve_sample(Parameter p_param, float p_offset) const;
    static float _physics_tick(); // seconds of one physics tick, 0 without an engine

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
    // World-space particles keep the server instance at the identity transform.
    void set_use_local_coordinates(bool p_enable);
    bool get_use_local_coordinates() const { return local_coords; }
    void set_fixed_fps(int p_count) { fixed_fps = p_count; }
    int get_fixed_fps() const { return fixed_fps; }
    void set_fractional_delta(bool p_enable) { fractional_delta = p_enable; }
    bool get_fractional_delta() const { return fractional_delta; }
    void set_speed_scale(float p_scale) { speed_scale = p_scale; }
    float get_speed_scale() const { return speed_scale; }

    void set_draw_order(DrawOrder p_order);
    DrawOrder get_draw_order() const { return draw_order; }
    void set_mesh(const Ref<Mesh> &p_mesh);
    Ref<Mesh> get_mesh() const { return mesh; }

    // Starts a fresh cycle (with pre-processing) and makes every particle inactive.
    void restart();

    void set_direction(Vector3 p_direction) { direction = p_direction; }
    Vector3 get_direction() const { return direction; }
    void set_spread(float p_spread) { spread = p_spread; }
    float get_spread() const { return spread; }
    void set_flatness(float p_flatness) { flatness = p_flatness; }
    float get_flatness() const { return flatness; }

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
    void set_color_ramp(const Ref<Gradient> &p_ramp) { color_ramp = p_ramp; }
    Ref<Gradient> get_color_ramp() const { return color_ramp; }
    void set_color_initial_ramp(const Ref<Gradient> &p_ramp) { color_initial_ramp = p_ramp; }
    Ref<Gradient> get_color_initial_ramp() const { return color_initial_ramp; }

    void set_emission_shape(EmissionShape p_shape);
    EmissionShape get_emission_shape() const { return emission_shape; }
    void set_emission_sphere_radius(float p_radius) { emission_sphere_radius = p_radius; }
    float get_emission_sphere_radius() const { return emission_sphere_radius; }
    void set_emission_box_extents(Vector3 p_extents) { emission_box_extents = p_extents; }
    Vector3 get_emission_box_extents() const { return emission_box_extents; }
    void set_emission_points(const PoolVector<Vector3> &p_points) { emission_points = p_points; }
    PoolVector<Vector3> get_emission_points() const { return emission_points; }
    void set_emission_normals(const PoolVector<Vector3> &p_normals) { emission_normals = p_normals; }
    PoolVector<Vector3> get_emission_normals() const { return emission_normals; }
    void set_emission_colors(const PoolVector<Color> &p_colors) { emission_colors = p_colors; }
    PoolVector<Color> get_emission_colors() const { return emission_colors; }
    void set_emission_ring_radius(float p_radius) { emission_ring_radius = p_radius; }
    float get_emission_ring_radius() const { return emission_ring_radius; }
    void set_emission_ring_inner_radius(float p_radius) { emission_ring_inner_radius = p_radius; }
    float get_emission_ring_inner_radius() const { return emission_ring_inner_radius; }
    void set_emission_ring_height(float p_height) { emission_ring_height = p_height; }
    float get_emission_ring_height() const { return emission_ring_height; }
    void set_emission_ring_axis(Vector3 p_axis) { emission_ring_axis = p_axis; }
    Vector3 get_emission_ring_axis() const { return emission_ring_axis; }
    void set_gravity(const Vector3 &p_gravity) { gravity = p_gravity; }
    Vector3 get_gravity() const { return gravity; }

    // Copies the settings of a Particles node and of its ParticlesMaterial; any other node is
    // refused.
    void convert_from_particles(Node *p_particles);

    void _update_render_thread();

    String get_configuration_warning() const override;
    AABB get_aabb() const override { return AABB(); }
    PoolVector<Face3> get_faces(uint32_t) const override { return PoolVector<Face3>(); }

    // For inspection: the multimesh the particles are drawn as.
    RID get_multimesh() const { return multimesh; }

    CPUParticles();
    ~CPUParticles() override;
};

VARIANT_ENUM_CAST(CPUParticles::DrawOrder);
VARIANT_ENUM_CAST(CPUParticles::Parameter);
VARIANT_ENUM_CAST(CPUParticles::Flags);
VARIANT_ENUM_CAST(CPUParticles::EmissionShape);

#endif // VEXEL_CPU_PARTICLES_H
