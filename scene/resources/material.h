#ifndef VEXEL_MATERIAL_H
#define VEXEL_MATERIAL_H

// Material: the abstract resource of every material. It owns one visual-server material (created
// with it, freed with it) and adds a chain of further passes (never a cycle) and a draw priority
// among transparent objects (-128 to 127).
//
// ShaderMaterial: a material over a user's Shader. Each uniform is the property "shader_param/" +
// its name. The values are sent to the server material and also kept here, so a material whose
// server reports no uniforms (the headless one) still saves and loads them.
//
// SpatialMaterial: the parameter-driven 3D material. A value the generated shader reads as a
// uniform is sent at once; a value that changes the shader's code queues the material on a
// class-wide dirty list, and flush_dirty_materials (an idle callback of the scene tree) writes,
// shares and sets the shaders in bulk. Materials whose shape-deciding values are equal share one
// server shader, counted by a class-wide cache.
//
// Threads: materials live on the main thread, but shape-deciding setters may run on any thread:
// their stores and the queueing happen under the class-wide material lock, which the flush holds
// while it reads them.
//
// Contents: Material; ShaderMaterial; SpatialMaterial (state, setters, property hiding, key,
// cache and flush, shader text, ready-made materials for flat 3D drawing).

#include "core/math/plane.h"
#include "core/math/vector3.h"
#include "core/os/mutex.h"
#include "core/templates/hash_map.h"
#include "core/templates/map.h"
#include "core/templates/self_list.h"
#include "scene/resources/shader.h"
#include "scene/resources/texture.h"
#include "servers/visual_server.h"

// The server shaders of the materials that generate their code from a key: one shader per key,
// shared by every material whose current key it is and freed with the last of them. The owning
// class's material lock is held around every call.
template <class K>
class KeyedShaderCache {
    struct Entry {
        RID shader;
        uint32_t users = 0;
    };
    Map<K, Entry> entries;

    void _drop(const K &p_key) {
        if (typename Map<K, Entry>::Element *E = entries.find(p_key)) {
            E->get().users--;
            if (E->get().users == 0) {
                VisualServer::get_singleton()->free(E->get().shader);
                entries.erase(E);
            }
        }
    }

public:
    // Moves p_material from r_current to p_key; p_generate gives the code of a shader not cached yet.
    template <class F>
    void switch_to(RID p_material, K &r_current, const K &p_key, F p_generate) {
        if (p_key == r_current) {
            return;
        }
        VisualServer *vs = VisualServer::get_singleton();
        _drop(r_current);
        r_current = p_key;
        if (typename Map<K, Entry>::Element *E = entries.find(p_key)) {
            vs->material_set_shader(p_material, E->get().shader);
            E->get().users++;
            return;
        }
        Entry entry;
        entry.shader = vs->shader_create();
        entry.users = 1;
        vs->shader_set_code(entry.shader, p_generate());
        entries[p_key] = entry;
        vs->material_set_shader(p_material, entry.shader);
    }
    // Ends p_material's use of p_current (its destruction).
    void release(RID p_material, const K &p_current) {
        if (entries.has(p_current)) {
            _drop(p_current);
            VisualServer::get_singleton()->material_set_shader(p_material, RID());
        }
    }
    uint32_t users(const K &p_key) const {
        const typename Map<K, Entry>::Element *E = entries.find(p_key);
        return E ? E->get().users : 0;
    }
};

class Material : public Resource {
    VXCLASS(Material, Resource);

    RID material;              // owned
    Ref<Material> next_pass;   // drawn after this one; null: none
    int render_priority = 0;   // RENDER_PRIORITY_MIN to RENDER_PRIORITY_MAX

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    enum {
        RENDER_PRIORITY_MAX = 127,
        RENDER_PRIORITY_MIN = -128,
    };

    // Refuses a pass whose chain leads back here.
    void set_next_pass(const Ref<Material> &p_pass);
    Ref<Material> get_next_pass() const { return next_pass; }
    void set_render_priority(int p_priority);
    int get_render_priority() const { return render_priority; }

    virtual bool allows_next_pass() const = 0;
    virtual Shader::Mode get_shader_mode() const = 0;

    RID get_rid() const override { return material; }
    String get_base_extension() const override { return "material"; }
    static void register_custom_data_to_otdb() { ClassDB::add_resource_base_extension("material", "Material"); }

    Material();
    ~Material() override;
};

class ShaderMaterial : public Material {
    VXCLASS(ShaderMaterial, Material);

    Ref<Shader> shader;
    Map<StringName, Variant> param_values; // uniform -> last value set, for saving

    StringName _map_property(const StringName &p_name) const;

protected:
    static void _bind_methods();
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;

public:
    void set_shader(const Ref<Shader> &p_shader);
    Ref<Shader> get_shader() const { return shader; }
    // Addresses the server material directly: no prefix handling, no shader needed.
    void set_shader_param(const StringName &p_param, const Variant &p_value);
    Variant get_shader_param(const StringName &p_param) const;
    void _shader_changed() {}

    bool property_can_revert(const String &p_name);
    Variant property_get_revert(const String &p_name);

    bool allows_next_pass() const override;
    Shader::Mode get_shader_mode() const override;
};

class SpatialMaterial : public Material {
    VXCLASS(SpatialMaterial, Material);

public:
    enum TextureParam : int {
        TEXTURE_ALBEDO,
        TEXTURE_METALLIC,
        TEXTURE_ROUGHNESS,
        TEXTURE_EMISSION,
        TEXTURE_NORMAL,
        TEXTURE_RIM,
        TEXTURE_CLEARCOAT,
        TEXTURE_FLOWMAP,
        TEXTURE_AMBIENT_OCCLUSION,
        TEXTURE_DEPTH,
        TEXTURE_SUBSURFACE_SCATTERING,
        TEXTURE_TRANSMISSION,
        TEXTURE_REFRACTION,
        TEXTURE_DETAIL_MASK,
        TEXTURE_DETAIL_ALBEDO,
        TEXTURE_DETAIL_NORMAL,
        TEXTURE_MAX
    };
    enum DetailUV : int { DETAIL_UV_1, DETAIL_UV_2, DETAIL_UV_MAX };
    enum Feature : int {
        FEATURE_TRANSPARENT,
        FEATURE_EMISSION,
        FEATURE_NORMAL_MAPPING,
        FEATURE_RIM,
        FEATURE_CLEARCOAT,
        FEATURE_ANISOTROPY,
        FEATURE_AMBIENT_OCCLUSION,
        FEATURE_DEPTH_MAPPING,
        FEATURE_SUBSURACE_SCATTERING,
        FEATURE_TRANSMISSION,
        FEATURE_REFRACTION,
        FEATURE_DETAIL,
        FEATURE_MAX
    };
    enum BlendMode : int { BLEND_MODE_MIX, BLEND_MODE_ADD, BLEND_MODE_SUB, BLEND_MODE_MUL, BLEND_MODE_MAX };
    enum DepthDrawMode : int {
        DEPTH_DRAW_OPAQUE_ONLY,
        DEPTH_DRAW_ALWAYS,
        DEPTH_DRAW_DISABLED,
        DEPTH_DRAW_ALPHA_OPAQUE_PREPASS,
        DEPTH_DRAW_MAX
    };
    enum CullMode : int { CULL_BACK, CULL_FRONT, CULL_DISABLED, CULL_MAX };
    enum Flags : int {
        FLAG_UNSHADED,
        FLAG_USE_VERTEX_LIGHTING,
        FLAG_DISABLE_DEPTH_TEST,
        FLAG_ALBEDO_FROM_VERTEX_COLOR,
        FLAG_SRGB_VERTEX_COLOR,
        FLAG_USE_POINT_SIZE,
        FLAG_FIXED_SIZE,
        FLAG_BILLBOARD_KEEP_SCALE,
        FLAG_UV1_USE_TRIPLANAR,
        FLAG_UV2_USE_TRIPLANAR,
        FLAG_TRIPLANAR_USE_WORLD,
        FLAG_AO_ON_UV2,
        FLAG_EMISSION_ON_UV2,
        FLAG_USE_ALPHA_SCISSOR,
        FLAG_ALBEDO_TEXTURE_FORCE_SRGB,
        FLAG_DONT_RECEIVE_SHADOWS,
        FLAG_ENSURE_CORRECT_NORMALS,
        FLAG_DISABLE_AMBIENT_LIGHT,
        FLAG_USE_SHADOW_TO_OPACITY,
        FLAG_ALBEDO_TEXTURE_SDF,
        FLAG_MAX
    };
    enum DiffuseMode : int {
        DIFFUSE_BURLEY,
        DIFFUSE_LAMBERT,
        DIFFUSE_LAMBERT_WRAP,
        DIFFUSE_OREN_NAYAR,
        DIFFUSE_TOON,
        DIFFUSE_MAX
    };
    enum SpecularMode : int {
        SPECULAR_SCHLICK_GGX,
        SPECULAR_BLINN,
        SPECULAR_PHONG,
        SPECULAR_TOON,
        SPECULAR_DISABLED,
        SPECULAR_MAX
    };
    enum BillboardMode : int { BILLBOARD_DISABLED, BILLBOARD_ENABLED, BILLBOARD_FIXED_Y, BILLBOARD_PARTICLES, BILLBOARD_MAX };
    enum TextureChannel : int {
        TEXTURE_CHANNEL_RED,
        TEXTURE_CHANNEL_GREEN,
        TEXTURE_CHANNEL_BLUE,
        TEXTURE_CHANNEL_ALPHA,
        TEXTURE_CHANNEL_GRAYSCALE
    };
    enum EmissionOperator : int { EMISSION_OP_ADD, EMISSION_OP_MULTIPLY, EMISSION_OP_MAX };
    enum DistanceFadeMode : int {
        DISTANCE_FADE_DISABLED,
        DISTANCE_FADE_PIXEL_ALPHA,
        DISTANCE_FADE_PIXEL_DITHER,
        DISTANCE_FADE_OBJECT_DITHER,
        DISTANCE_FADE_MAX
    };
    enum AsyncMode : int { ASYNC_MODE_VISIBLE, ASYNC_MODE_HIDDEN, ASYNC_MODE_MAX };

    // The shape-deciding values packed into 64 bits (bit layout in material.cpp). Bit 47 alone is
    // the invalid key, which no computed key equals.
    typedef uint64_t ShaderKey;
    static constexpr ShaderKey INVALID_KEY = ShaderKey(1) << 47;

private:
    struct ShaderNames;
    static Mutex material_mutex;                        // guards the dirty list and the shader cache
    static SelfList<SpatialMaterial>::List *dirty_materials; // null before init_shaders, after finish
    static KeyedShaderCache<ShaderKey> shader_map;
    static ShaderNames *shader_names;
    static HashMap<uint64_t, Ref<SpatialMaterial>> materials_for_2d;

    SelfList<SpatialMaterial> element;
    ShaderKey current_key = INVALID_KEY;
    bool is_initialized = false;

    Color albedo;
    float specular = 0;
    float metallic = 0;
    float roughness = 0;
    Color emission;
    float emission_energy = 0;
    float normal_scale = 0;
    float rim = 0;
    float rim_tint = 0;
    float clearcoat = 0;
    float clearcoat_gloss = 0;
    float anisotropy = 0;
    float depth_scale = 0;
    float subsurface_scattering_strength = 0;
    Color transmission;
    float refraction = 0;
    float line_width = 0;
    float point_size = 0;
    float alpha_scissor_threshold = 0;
    bool grow_enabled = false;
    float ao_light_affect = 0;
    float grow = 0;
    int particles_anim_h_frames = 0;
    int particles_anim_v_frames = 0;
    bool particles_anim_loop = false;
    Vector3 uv1_scale;
    Vector3 uv1_offset;
    float uv1_triplanar_sharpness = 0;
    Vector3 uv2_scale;
    Vector3 uv2_offset;
    float uv2_triplanar_sharpness = 0;
    DetailUV detail_uv = DETAIL_UV_1;
    bool deep_parallax = false;
    int deep_parallax_min_layers = 0;
    int deep_parallax_max_layers = 0;
    bool depth_parallax_flip_tangent = false;
    bool depth_parallax_flip_binormal = false;
    bool proximity_fade_enabled = false;
    float proximity_fade_distance = 0;
    DistanceFadeMode distance_fade = DISTANCE_FADE_DISABLED;
    float distance_fade_max_distance = 0;
    float distance_fade_min_distance = 0;
    BlendMode blend_mode = BLEND_MODE_MIX;
    BlendMode detail_blend_mode = BLEND_MODE_MIX;
    DepthDrawMode depth_draw_mode = DEPTH_DRAW_OPAQUE_ONLY;
    CullMode cull_mode = CULL_BACK;
    bool flags[FLAG_MAX] = {};
    SpecularMode specular_mode = SPECULAR_SCHLICK_GGX;
    DiffuseMode diffuse_mode = DIFFUSE_BURLEY;
    BillboardMode billboard_mode = BILLBOARD_DISABLED;
    EmissionOperator emission_op = EMISSION_OP_ADD;
    TextureChannel metallic_texture_channel = TEXTURE_CHANNEL_RED;
    TextureChannel roughness_texture_channel = TEXTURE_CHANNEL_RED;
    TextureChannel ao_texture_channel = TEXTURE_CHANNEL_RED;
    TextureChannel refraction_texture_channel = TEXTURE_CHANNEL_RED;
    AsyncMode async_mode = ASYNC_MODE_VISIBLE;
    bool features[FEATURE_MAX] = {};
    Ref<Texture> textures[TEXTURE_MAX];
    bool force_vertex_shading = false; // read once from the project settings at construction

    void _send(const StringName &p_name, const Variant &p_value);
    // Queues a shader change; the caller holds material_mutex.
    void _queue_shader_change_locked();
    // Regenerates or reuses the shader; the caller holds material_mutex.
    void _update_shader();

protected:
    static void _bind_methods();
    void _validate_property(PropertyInfo &r_property) const override;

public:
    ShaderKey get_shader_key() const;
    // The shader text the current values give.
    String _generate_shader_code() const;
    // Materials whose current shader is the cached one of p_key; 0 when none is cached.
    static uint32_t _get_shader_users(ShaderKey p_key);
    ShaderKey _get_current_shader_key() const { return current_key; }
    void queue_shader_change();
    bool is_queued_for_shader_change() const;

    void set_albedo(const Color &p_albedo);
    Color get_albedo() const { return albedo; }
    void set_specular(float p_specular);
    float get_specular() const { return specular; }
    void set_metallic(float p_metallic);
    float get_metallic() const { return metallic; }
    void set_roughness(float p_roughness);
    float get_roughness() const { return roughness; }
    void set_emission(const Color &p_emission);
    Color get_emission() const { return emission; }
    void set_emission_energy(float p_emission_energy);
    float get_emission_energy() const { return emission_energy; }
    void set_normal_scale(float p_normal_scale);
    float get_normal_scale() const { return normal_scale; }
    void set_rim(float p_rim);
    float get_rim() const { return rim; }
    void set_rim_tint(float p_rim_tint);
    float get_rim_tint() const { return rim_tint; }
    void set_clearcoat(float p_clearcoat);
    float get_clearcoat() const { return clearcoat; }
    void set_clearcoat_gloss(float p_clearcoat_gloss);
    float get_clearcoat_gloss() const { return clearcoat_gloss; }
    void set_anisotropy(float p_anisotropy);
    float get_anisotropy() const { return anisotropy; }
    void set_depth_scale(float p_depth_scale);
    float get_depth_scale() const { return depth_scale; }
    void set_subsurface_scattering_strength(float p_strength);
    float get_subsurface_scattering_strength() const { return subsurface_scattering_strength; }
    void set_transmission(const Color &p_transmission);
    Color get_transmission() const { return transmission; }
    void set_refraction(float p_refraction);
    float get_refraction() const { return refraction; }
    void set_line_width(float p_line_width);
    float get_line_width() const { return line_width; }
    void set_point_size(float p_point_size);
    float get_point_size() const { return point_size; }
    void set_alpha_scissor_threshold(float p_threshold);
    float get_alpha_scissor_threshold() const { return alpha_scissor_threshold; }
    void set_grow(float p_grow);
    float get_grow() const { return grow; }
    void set_ao_light_affect(float p_ao_light_affect);
    float get_ao_light_affect() const { return ao_light_affect; }
    void set_particles_anim_h_frames(int p_frames);
    int get_particles_anim_h_frames() const { return particles_anim_h_frames; }
    void set_particles_anim_v_frames(int p_frames);
    int get_particles_anim_v_frames() const { return particles_anim_v_frames; }
    void set_particles_anim_loop(bool p_loop);
    bool get_particles_anim_loop() const { return particles_anim_loop; }
    void set_uv1_scale(const Vector3 &p_scale);
    Vector3 get_uv1_scale() const { return uv1_scale; }
    void set_uv1_offset(const Vector3 &p_offset);
    Vector3 get_uv1_offset() const { return uv1_offset; }
    void set_uv1_triplanar_blend_sharpness(float p_sharpness);
    float get_uv1_triplanar_blend_sharpness() const { return uv1_triplanar_sharpness; }
    void set_uv2_scale(const Vector3 &p_scale);
    Vector3 get_uv2_scale() const { return uv2_scale; }
    void set_uv2_offset(const Vector3 &p_offset);
    Vector3 get_uv2_offset() const { return uv2_offset; }
    void set_uv2_triplanar_blend_sharpness(float p_sharpness);
    float get_uv2_triplanar_blend_sharpness() const { return uv2_triplanar_sharpness; }
    void set_depth_deep_parallax_min_layers(int p_layers);
    int get_depth_deep_parallax_min_layers() const { return deep_parallax_min_layers; }
    void set_depth_deep_parallax_max_layers(int p_layers);
    int get_depth_deep_parallax_max_layers() const { return deep_parallax_max_layers; }
    void set_depth_deep_parallax_flip_tangent(bool p_flip);
    bool get_depth_deep_parallax_flip_tangent() const { return depth_parallax_flip_tangent; }
    void set_depth_deep_parallax_flip_binormal(bool p_flip);
    bool get_depth_deep_parallax_flip_binormal() const { return depth_parallax_flip_binormal; }
    void set_proximity_fade_distance(float p_distance);
    float get_proximity_fade_distance() const { return proximity_fade_distance; }
    void set_distance_fade_min_distance(float p_distance);
    float get_distance_fade_min_distance() const { return distance_fade_min_distance; }
    void set_distance_fade_max_distance(float p_distance);
    float get_distance_fade_max_distance() const { return distance_fade_max_distance; }
    void set_metallic_texture_channel(TextureChannel p_channel);
    TextureChannel get_metallic_texture_channel() const { return metallic_texture_channel; }
    void set_roughness_texture_channel(TextureChannel p_channel);
    TextureChannel get_roughness_texture_channel() const { return roughness_texture_channel; }
    void set_ao_texture_channel(TextureChannel p_channel);
    TextureChannel get_ao_texture_channel() const { return ao_texture_channel; }
    void set_refraction_texture_channel(TextureChannel p_channel);
    TextureChannel get_refraction_texture_channel() const { return refraction_texture_channel; }

    // Shape-deciding values: each refuses a value outside its enumeration with an index error.
    void set_diffuse_mode(DiffuseMode p_mode);
    DiffuseMode get_diffuse_mode() const { return diffuse_mode; }
    void set_specular_mode(SpecularMode p_mode);
    SpecularMode get_specular_mode() const { return specular_mode; }
    void set_blend_mode(BlendMode p_mode);
    BlendMode get_blend_mode() const { return blend_mode; }
    void set_cull_mode(CullMode p_mode);
    CullMode get_cull_mode() const { return cull_mode; }
    void set_depth_draw_mode(DepthDrawMode p_mode);
    DepthDrawMode get_depth_draw_mode() const { return depth_draw_mode; }
    void set_detail_uv(DetailUV p_detail_uv);
    DetailUV get_detail_uv() const { return detail_uv; }
    void set_emission_operator(EmissionOperator p_op);
    EmissionOperator get_emission_operator() const { return emission_op; }
    void set_detail_blend_mode(BlendMode p_mode);
    BlendMode get_detail_blend_mode() const { return detail_blend_mode; }
    void set_billboard_mode(BillboardMode p_mode);
    BillboardMode get_billboard_mode() const { return billboard_mode; }
    void set_grow_enabled(bool p_enable);
    bool is_grow_enabled() const { return grow_enabled; }
    void set_depth_deep_parallax(bool p_enable);
    bool is_depth_deep_parallax_enabled() const { return deep_parallax; }
    void set_proximity_fade(bool p_enable);
    bool is_proximity_fade_enabled() const { return proximity_fade_enabled; }
    void set_distance_fade(DistanceFadeMode p_mode);
    DistanceFadeMode get_distance_fade() const { return distance_fade; }
    void set_async_mode(AsyncMode p_mode);
    AsyncMode get_async_mode() const { return async_mode; }

    void set_flag(Flags p_flag, bool p_enabled);
    bool get_flag(Flags p_flag) const;
    void set_feature(Feature p_feature, bool p_enabled);
    bool get_feature(Feature p_feature) const;
    void set_texture(TextureParam p_param, const Ref<Texture> &p_texture);
    Ref<Texture> get_texture(TextureParam p_param) const;

    bool allows_next_pass() const override { return true; }
    Shader::Mode get_shader_mode() const override { return Shader::MODE_SPATIAL; }

    static void init_shaders();
    static void finish_shaders();
    static void flush_dirty_materials();
    // A ready-made material for flat textured quads in 3D, one per combination.
    static RID get_2d_material_rid(bool p_shaded, bool p_transparent, bool p_double_sided, bool p_cut_alpha,
                                   bool p_opaque_prepass, bool p_billboard = false, bool p_billboard_y = false,
                                   bool p_no_depth_test = false, bool p_fixed_size = false, bool p_albedo_sdf = false);

    SpatialMaterial();
    ~SpatialMaterial() override;
};

VARIANT_ENUM_CAST(SpatialMaterial::TextureParam);
VARIANT_ENUM_CAST(SpatialMaterial::DetailUV);
VARIANT_ENUM_CAST(SpatialMaterial::Feature);
VARIANT_ENUM_CAST(SpatialMaterial::BlendMode);
VARIANT_ENUM_CAST(SpatialMaterial::DepthDrawMode);
VARIANT_ENUM_CAST(SpatialMaterial::CullMode);
VARIANT_ENUM_CAST(SpatialMaterial::Flags);
VARIANT_ENUM_CAST(SpatialMaterial::DiffuseMode);
VARIANT_ENUM_CAST(SpatialMaterial::SpecularMode);
VARIANT_ENUM_CAST(SpatialMaterial::BillboardMode);
VARIANT_ENUM_CAST(SpatialMaterial::TextureChannel);
VARIANT_ENUM_CAST(SpatialMaterial::EmissionOperator);
VARIANT_ENUM_CAST(SpatialMaterial::DistanceFadeMode);
VARIANT_ENUM_CAST(SpatialMaterial::AsyncMode);

#endif // VEXEL_MATERIAL_H
