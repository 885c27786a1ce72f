#ifndef VEXEL_PARTICLES_MATERIAL_H
#define VEXEL_PARTICLES_MATERIAL_H

// ParticlesMaterial: the process material of GPU particles. It writes its own particles shader
// from its settings. Numbers reach that shader as uniforms, sent to the server material at once;
// only what decides which code paths exist (the textures that are set, the three flags and the
// emission shape) changes the text. Those are packed into a 32-bit key: a change of one of them
// queues the material on a class-wide dirty list, and flush_dirty_materials (an idle callback of
// the scene tree) brings the queued materials up to date in one pass. Materials with equal keys
// share one server shader through a class-wide cache with user counts.
//
// Threads: setters may run on any thread. The dirty list, the cache and the key-deciding stores
// are guarded by the class-wide material lock, which the flush holds while it reads them.

#include "core/os/mutex.h"
#include "core/templates/map.h"
#include "core/templates/self_list.h"
#include "scene/resources/curve_texture.h"
#include "scene/resources/material.h"

class ParticlesMaterial : public Material {
    VXCLASS(ParticlesMaterial, Material);

public:
    enum Parameter : int {
        PARAM_INITIAL_LINEAR_VELOCITY,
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
    enum Flags : int { FLAG_ALIGN_Y_TO_VELOCITY, FLAG_ROTATE_Y, FLAG_DISABLE_Z, FLAG_MAX };
    enum EmissionShape : int {
        EMISSION_SHAPE_POINT,
        EMISSION_SHAPE_SPHERE,
        EMISSION_SHAPE_BOX,
        EMISSION_SHAPE_POINTS,
        EMISSION_SHAPE_DIRECTED_POINTS,
        EMISSION_SHAPE_RING,
        EMISSION_SHAPE_MAX
    };

    // Bits: 0-11 parameter textures; 16 colour ramp; 17 initial colour ramp; 18-20 flags;
    // 22-24 emission shape; 25 trail size; 26 trail colour; 27 invalid marker (never computed);
    // 28 emission colour texture with a points or ring shape.
    typedef uint32_t ShaderKey;
    static constexpr ShaderKey INVALID_KEY = ShaderKey(1) << 27;

private:
    struct ShaderNames;
    static Mutex material_mutex;                              // guards the dirty list and the cache
    static SelfList<ParticlesMaterial>::List *dirty_materials; // null before init_shaders, after finish
    static KeyedShaderCache<ShaderKey> shader_map;
    static ShaderNames *shader_names;

    ShaderKey current_key = INVALID_KEY;
    SelfList<ParticlesMaterial> element;
    bool is_initialized = false;

    Vector3 direction;
    float spread = 0;
    float flatness = 0;
    float params[PARAM_MAX] = {};
    float param_randomness[PARAM_MAX] = {};
    Ref<Texture> param_textures[PARAM_MAX];
    Color color;
    Ref<Texture> color_ramp;
    Ref<Texture> color_initial_ramp;
    bool flags[FLAG_MAX] = {};
    EmissionShape emission_shape = EMISSION_SHAPE_POINT;
    float emission_sphere_radius = 0;
    Vector3 emission_box_extents;
    Ref<Texture> emission_point_texture;
    Ref<Texture> emission_normal_texture;
    Ref<Texture> emission_color_texture;
    int emission_point_count = 1;
    float emission_ring_height = 0;
    float emission_ring_radius = 0;
    float emission_ring_inner_radius = 0;
    Vector3 emission_ring_axis;
    int trail_divisor = 1;
    Ref<CurveTexture> trail_size_modifier;
    Ref<GradientTexture> trail_color_modifier;
    Vector3 gravity;
    float lifetime_randomness = 0;

    void _send(const StringName &p_name, const Variant &p_value);
    // Stores a key-deciding texture under the lock, replacing it only when it differs.
    void _store_texture(Ref<Texture> &r_field, const Ref<Texture> &p_texture);
    // Queues a shader change; the caller holds material_mutex.
    void _queue_shader_change_locked();
    // Regenerates or reuses the shader; the caller holds material_mutex.
    void _update_shader();

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    ShaderKey get_shader_key() const;
    // The shader text the current settings give.
    String _generate_shader_code() const;
    // Materials whose current shader is the cached one of p_key; 0 when none is cached.
    static int32_t _get_shader_users(ShaderKey p_key);
    ShaderKey _get_current_shader_key() const;
    void queue_shader_change();
    bool is_queued_for_shader_change() const;

    // Gives a CurveTexture that has no curve yet a flat one over the range; anything else is left.
    static void fit_curve_range(const Ref<Texture> &p_texture, float p_min, float p_max);

    void set_direction(const Vector3 &p_direction);
    Vector3 get_direction() const { return direction; }
    void set_spread(float p_spread);
    float get_spread() const { return spread; }
    void set_flatness(float p_flatness);
    float get_flatness() const { return flatness; }
    void set_param(Parameter p_param, float p_value);
    float get_param(Parameter p_param) const;
    void set_param_randomness(Parameter p_param, float p_value);
    float get_param_randomness(Parameter p_param) const;
    void set_param_texture(Parameter p_param, const Ref<Texture> &p_texture);
    Ref<Texture> get_param_texture(Parameter p_param) const;
    void set_color(const Color &p_color);
    Color get_color() const { return color; }
    void set_color_ramp(const Ref<Texture> &p_texture);
    Ref<Texture> get_color_ramp() const { return color_ramp; }
    void set_color_initial_ramp(const Ref<Texture> &p_texture);
    Ref<Texture> get_color_initial_ramp() const { return color_initial_ramp; }
    void set_flag(Flags p_flag, bool p_enable);
    bool get_flag(Flags p_flag) const;
    void set_emission_shape(EmissionShape p_shape);
    EmissionShape get_emission_shape() const { return emission_shape; }
    void set_emission_sphere_radius(float p_radius);
    float get_emission_sphere_radius() const { return emission_sphere_radius; }
    void set_emission_box_extents(const Vector3 &p_extents);
    Vector3 get_emission_box_extents() const { return emission_box_extents; }
    void set_emission_point_texture(const Ref<Texture> &p_points);
    Ref<Texture> get_emission_point_texture() const { return emission_point_texture; }
    void set_emission_normal_texture(const Ref<Texture> &p_normals);
    Ref<Texture> get_emission_normal_texture() const { return emission_normal_texture; }
    void set_emission_color_texture(const Ref<Texture> &p_colors);
    Ref<Texture> get_emission_color_texture() const { return emission_color_texture; }
    void set_emission_point_count(int p_count);
    int get_emission_point_count() const { return emission_point_count; }
    void set_emission_ring_radius(float p_radius);
    float get_emission_ring_radius() const { return emission_ring_radius; }
    void set_emission_ring_inner_radius(float p_radius);
    float get_emission_ring_inner_radius() const { return emission_ring_inner_radius; }
    void set_emission_ring_height(float p_height);
    float get_emission_ring_height() const { return emission_ring_height; }
    void set_emission_ring_axis(const Vector3 &p_axis);
    Vector3 get_emission_ring_axis() const { return emission_ring_axis; }
    void set_trail_divisor(int p_divisor);
    int get_trail_divisor() const { return trail_divisor; }
    void set_trail_size_modifier(const Ref<CurveTexture> &p_trail_size_modifier);
    Ref<CurveTexture> get_trail_size_modifier() const { return trail_size_modifier; }
    void set_trail_color_modifier(const Ref<GradientTexture> &p_trail_color_modifier);
    Ref<GradientTexture> get_trail_color_modifier() const { return trail_color_modifier; }
    void set_gravity(const Vector3 &p_gravity);
    Vector3 get_gravity() const { return gravity; }
    void set_lifetime_randomness(float p_lifetime);
    float get_lifetime_randomness() const { return lifetime_randomness; }

    bool allows_next_pass() const override { return false; }
    Shader::Mode get_shader_mode() const override { return Shader::MODE_PARTICLES; }

    static void init_shaders();
    static void finish_shaders();
    static void flush_dirty_materials();

    ParticlesMaterial();
    ~ParticlesMaterial() override;
};

VARIANT_ENUM_CAST(ParticlesMaterial::Parameter);
VARIANT_ENUM_CAST(ParticlesMaterial::Flags);
VARIANT_ENUM_CAST(ParticlesMaterial::EmissionShape);

#endif // VEXEL_PARTICLES_MATERIAL_H
