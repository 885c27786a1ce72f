#ifndef VEXEL_RASTERIZER_H
#define VEXEL_RASTERIZER_H

// The back end under the visual server. The root (Rasterizer) hands out its three parts once
// (storage, canvas, scene) and brackets each drawn frame. The platform chooses the back end by
// setting the creation hook before the visual server is built; the visual server calls the hook
// once, owns the result and deletes it when it is destroyed.
//
// The storage keeps the resource records the visual server's resource methods forward to; the
// headless build answers them through the dummy back end (drivers/dummy).

#include "core/math/aabb.h"
#include "core/math/camera_matrix.h"
#include "core/math/color.h"
#include "core/string/string_name.h"
#include "core/string/ustring.h"
#include "core/templates/local_vector.h"
#include "core/templates/pool_vector.h"
#include "core/templates/rid.h"
#include "core/templates/vector.h"
#include "core/variant/variant.h"
#include "servers/rid_table.h"
#include "servers/visual_server.h"

class RasterizerStorage {
    static RasterizerStorage *base_singleton; // the live storage; null while there is none

public:
    // One octree cell of a lightmap capture.
    struct LightmapCaptureOctree {
        enum { CHILD_EMPTY = 0xFFFFFFFF };
        uint16_t light[6][3];
        float alpha;
        uint32_t children[8];
    };

    static RasterizerStorage *get_base_singleton() { return base_singleton; }

    // -- Textures (image formats and flags as the visual server numbers them) -----------------------
    virtual RID texture_create() = 0;
    virtual void texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, int p_format, int p_type,
                                  uint32_t p_flags) = 0;
    virtual void texture_set_flags(RID p_texture, uint32_t p_flags) = 0;
    virtual uint32_t texture_get_flags(RID p_texture) const = 0;
    virtual int texture_get_format(RID p_texture) const = 0;
    virtual int texture_get_type(RID p_texture) const = 0;
    virtual uint32_t texture_get_width(RID p_texture) const = 0;
    virtual uint32_t texture_get_height(RID p_texture) const = 0;
    virtual uint32_t texture_get_depth(RID p_texture) const = 0;
    virtual void texture_set_path(RID p_texture, const String &p_path) = 0;
    virtual String texture_get_path(RID p_texture) const = 0;

    // -- Skies, shaders, materials ------------------------------------------------------------------
    virtual RID sky_create() = 0;
    virtual RID shader_create() = 0;
    virtual void shader_set_code(RID p_shader, const String &p_code) = 0;
    virtual String shader_get_code(RID p_shader) const = 0;
    virtual RID material_create() = 0;
    virtual void material_set_shader(RID p_material, RID p_shader) = 0;
    virtual RID material_get_shader(RID p_material) const = 0;
    virtual void material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) = 0;
    virtual Variant material_get_param(RID p_material, const StringName &p_param) const = 0;

    // -- Meshes -------------------------------------------------------------------------------------
    virtual RID mesh_create() = 0;
    virtual void mesh_add_surface(RID p_mesh, uint32_t p_format, int p_primitive, const PoolVector<uint8_t> &p_array,
                                  int p_vertex_count, const PoolVector<uint8_t> &p_index_array, int p_index_count,
                                  const AABB &p_aabb, const Vector<PoolVector<uint8_t>> &p_blend_shapes,
                                  const Vector<AABB> &p_bone_aabbs) = 0;
    virtual void mesh_set_blend_shape_count(RID p_mesh, int p_amount) = 0;
    virtual int mesh_get_blend_shape_count(RID p_mesh) const = 0;
    virtual void mesh_set_blend_shape_mode(RID p_mesh, int p_mode) = 0;
    virtual int mesh_get_blend_shape_mode(RID p_mesh) const = 0;
    virtual void mesh_set_blend_shape_values(RID p_mesh, const PoolVector<float> &p_values) = 0;
    virtual PoolVector<float> mesh_get_blend_shape_values(RID p_mesh) const = 0;
    virtual int mesh_surface_get_array_len(RID p_mesh, int p_surface) const = 0;
    virtual int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const = 0;
    virtual PoolVector<uint8_t> mesh_surface_get_array(RID p_mesh, int p_surface) const = 0;
    virtual PoolVector<uint8_t> mesh_surface_get_index_array(RID p_mesh, int p_surface) const = 0;
    virtual uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) const = 0;
    virtual int mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const = 0;
    virtual AABB mesh_surface_get_aabb(RID p_mesh, int p_surface) const = 0;
    virtual Vector<PoolVector<uint8_t>> mesh_surface_get_blend_shapes(RID p_mesh, int p_surface) const = 0;
    virtual Vector<AABB> mesh_surface_get_skeleton_aabb(RID p_mesh, int p_surface) const = 0;
    virtual void mesh_remove_surface(RID p_mesh, int p_index) = 0;
    virtual int mesh_get_surface_count(RID p_mesh) const = 0;
    virtual void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) = 0;
    virtual AABB mesh_get_custom_aabb(RID p_mesh) const = 0;
    virtual void mesh_clear(RID p_mesh) = 0;

    // -- Lights -------------------------------------------------------------------------------------
    // p_type: 0 directional, 1 omni, 2 spot.
    virtual RID light_create(int p_type) = 0;
    virtual int light_get_type(RID p_light) const = 0;

    // -- Lightmap captures --------------------------------------------------------------------------
    virtual RID lightmap_capture_create() = 0;
    virtual void lightmap_capture_set_energy(RID p_capture, float p_energy) = 0;
    virtual float lightmap_capture_get_energy(RID p_capture) const = 0;
    virtual PoolVector<uint8_t> lightmap_capture_get_octree(RID p_capture) const = 0;
    virtual const PoolVector<LightmapCaptureOctree> *lightmap_capture_get_octree_ptr(RID p_capture) const = 0;

    // -- Operations the headless storage keeps no record of -----------------------------------------
    // Neutral answers: a back end that keeps these records overrides them.
    virtual void update_dirty_resources() {}
    // Read by software skinning, which then needs tangents (or correct normals) in the mesh.
    virtual bool material_uses_tangents(RID) { return false; }
    virtual bool material_uses_ensure_correct_normals(RID) { return false; }
    virtual bool is_shader_async_hidden_forbidden() { return false; }
    // A reserved texture form: nothing calls it headless.
    virtual RID texture_create_reserved(RID) { return RID(); }
    // Lights as the scene's culling reads them.
    virtual bool light_has_shadow(RID) const { return false; }
    virtual bool light_get_use_gi(RID) { return false; }
    virtual uint64_t light_get_version(RID) const { return 0; } // bumped by every change
    virtual bool light_directional_get_blend_splits(RID) const { return false; }
    virtual VisualServer::LightDirectionalShadowDepthRangeMode light_directional_get_shadow_depth_range_mode(RID) const {
        return VisualServer::LightDirectionalShadowDepthRangeMode(0);
    }
    virtual VisualServer::LightDirectionalShadowMode light_directional_get_shadow_mode(RID) {
        return VisualServer::LightDirectionalShadowMode(0);
    }
    virtual VisualServer::LightOmniShadowMode light_omni_get_shadow_mode(RID) {
        return VisualServer::LightOmniShadowMode(0);
    }
    virtual VisualServer::ReflectionProbeUpdateMode reflection_probe_get_update_mode(RID) const {
        return VisualServer::ReflectionProbeUpdateMode(0);
    }
    virtual uint32_t reflection_probe_get_cull_mask(RID) const { return 0; }
    virtual Vector3 reflection_probe_get_extents(RID) const { return Vector3(); }
    virtual Vector3 reflection_probe_get_origin_offset(RID) const { return Vector3(); }
    virtual float reflection_probe_get_origin_max_distance(RID) const { return 0.0f; }
    virtual bool reflection_probe_renders_shadows(RID) const { return false; }
    // The instances that use a skeleton or depend on a base, told when it changes.
    virtual void instance_add_skeleton(RID, void *) {}
    virtual void instance_remove_skeleton(RID, void *) {}
    virtual void instance_add_dependency(RID, void *) {}
    virtual void instance_remove_dependency(RID, void *) {}
    virtual bool material_casts_shadows(RID) { return false; }
    virtual bool material_is_animated(RID) { return false; }
    // Instances whose materials name the material, told when it changes.
    virtual void material_add_instance_owner(RID, void *) {}
    virtual void material_remove_instance_owner(RID, void *) {}
    virtual AABB immediate_get_aabb(RID) const { return AABB(); }
    virtual AABB light_get_aabb(RID) const { return AABB(); }
    virtual AABB reflection_probe_get_aabb(RID) const { return AABB(); }
    virtual int particles_get_draw_passes(RID) const { return 0; }
    virtual RID particles_get_draw_pass_mesh(RID, int) const { return RID(); }
    virtual void texture_set_data(RID, const Ref<Image> &, int) {}
    virtual void texture_set_data_partial(RID, const Ref<Image> &, int, int, int, int, int, int, int, int) {}
    virtual Ref<Image> texture_get_data(RID, int) const { return Ref<Image>(); }
    virtual uint32_t texture_get_texid(RID) const { return uint32_t(); }
    virtual void texture_set_size_override(RID, int, int, int) {}
    virtual void texture_bind(RID, uint32_t) {}
    virtual void texture_set_shrink_all_x2_on_set_data(bool) {}
    virtual void texture_set_reserved_a(RID) {}
    virtual void texture_set_reserved_b(RID) {}
    virtual void texture_set_reserved_c(RID) {}
    virtual void texture_debug_usage(List<VisualServer::TextureInfo> *) {}
    virtual void textures_keep_original(bool) {}
    virtual void texture_set_proxy(RID, RID) {}
    virtual void texture_set_animated_redraw(RID, bool) {}
    virtual void sky_set_texture(RID, RID, int) {}
    virtual void shader_get_param_list(RID, List<PropertyInfo> *) const {}
    virtual void shader_set_default_texture_param(RID, const StringName &, RID) {}
    virtual RID shader_get_default_texture_param(RID, const StringName &) const { return RID(); }
    virtual void shader_insert_custom_define(RID, const String &) {}
    virtual void shader_list_custom_defines(RID, Vector<String> *) const {}
    virtual void shader_erase_custom_define(RID, const String &) {}
    virtual void set_shader_async_hidden_forbidden(bool) {}
    virtual Variant material_get_param_default(RID, const StringName &) const { return Variant(); }
    virtual void material_set_render_priority(RID, int) {}
    virtual void material_set_line_width(RID, float) {}
    virtual void material_set_next_pass(RID, RID) {}
    virtual void mesh_surface_update_region(RID, int, int, const PoolVector<uint8_t> &) {}
    virtual void mesh_surface_set_material(RID, int, RID) {}
    virtual RID mesh_surface_get_material(RID, int) const { return RID(); }
    // -- Multimeshes --------------------------------------------------------------------------------
    // The public operations are the base's: they keep the physics-interpolation state of the
    // multimeshes the back end answers an interpolator for, and hand everything else to the
    // back end's hooks (_multimesh_*). Without an interpolator every operation goes straight to
    // its hook.
    RID multimesh_create() { return _multimesh_create(); }
    void multimesh_allocate(RID p_multimesh, int p_instances, VisualServer::MultimeshTransformFormat p_transform_format,
                            VisualServer::MultimeshColorFormat p_color_format,
                            VisualServer::MultimeshCustomDataFormat p_data_format);
    int multimesh_get_instance_count(RID p_multimesh) const { return _multimesh_get_instance_count(p_multimesh); }
    void multimesh_set_mesh(RID p_multimesh, RID p_mesh) { _multimesh_set_mesh(p_multimesh, p_mesh); }
    void multimesh_instance_set_transform(RID p_multimesh, int p_index, const Transform &p_transform);
    void multimesh_instance_set_transform_2d(RID p_multimesh, int p_index, const Transform2D &p_transform) {
        _multimesh_instance_set_transform_2d(p_multimesh, p_index, p_transform);
    }
    void multimesh_instance_set_color(RID p_multimesh, int p_index, const Color &p_color);
    void multimesh_instance_set_custom_data(RID p_multimesh, int p_index, const Color &p_color);
    RID multimesh_get_mesh(RID p_multimesh) const { return _multimesh_get_mesh(p_multimesh); }
    Transform multimesh_instance_get_transform(RID p_multimesh, int p_index) const {
        return _multimesh_instance_get_transform(p_multimesh, p_index);
    }
    Transform2D multimesh_instance_get_transform_2d(RID p_multimesh, int p_index) const {
        return _multimesh_instance_get_transform_2d(p_multimesh, p_index);
    }
    Color multimesh_instance_get_color(RID p_multimesh, int p_index) const {
        return _multimesh_instance_get_color(p_multimesh, p_index);
    }
    Color multimesh_instance_get_custom_data(RID p_multimesh, int p_index) const {
        return _multimesh_instance_get_custom_data(p_multimesh, p_index);
    }
    void multimesh_set_as_bulk_array(RID p_multimesh, const PoolVector<float> &p_array);
    // The current tick's instance data and the previous tick's, both at once. A multimesh without
    // interpolation state shows the current array.
    void multimesh_set_as_bulk_array_interpolated(RID p_multimesh, const PoolVector<float> &p_array,
                                                  const PoolVector<float> &p_array_prev);
    void multimesh_set_interpolated(RID p_multimesh, bool p_interpolated);
    // p_quality: 0 blends the raw floats, 1 slerps the rotations of 3D transforms.
    void multimesh_set_physics_interpolation_quality(RID p_multimesh, int p_quality);
    // The instance shows its current data from the next frame on, without a blend from the old.
    void multimesh_instance_reset_physics_interpolation(RID p_multimesh, int p_index);
    void multimesh_set_visible_instances(RID p_multimesh, int p_visible) {
        _multimesh_set_visible_instances(p_multimesh, p_visible);
    }
    int multimesh_get_visible_instances(RID p_multimesh) const { return _multimesh_get_visible_instances(p_multimesh); }
    AABB multimesh_get_aabb(RID p_multimesh) const { return _multimesh_get_aabb(p_multimesh); }

    // The physics-interpolation state of one multimesh, owned by the back end. Instance i holds
    // _stride floats from i * _stride: its transform (12 floats for 3D: basis row 0, origin x,
    // row 1, origin y, row 2, origin z; 8 for 2D), then its colour, then its custom data (each
    // 4 floats, or 1 float slot holding the packed RGBA8 word, or nothing).
    struct MultimeshInterpolator {
        int _transform_format = VisualServer::MULTIMESH_TRANSFORM_3D;
        int _color_format = VisualServer::MULTIMESH_COLOR_NONE;
        int _data_format = VisualServer::MULTIMESH_CUSTOM_DATA_NONE;
        int _stride = 0; // 0 until allocated: nothing is blended
        int _vf_size_xform = 12;
        int _vf_size_color = 0;
        int _vf_size_data = 0;
        int _num_instances = 0;
        int quality = 0;
        bool interpolated = false;
        bool on_interpolate_update_list = false;
        bool on_transform_update_list = false;
        PoolVector<float> _data_prev;
        PoolVector<float> _data_curr;
        PoolVector<float> _data_interpolated;
    };

    // Once per physics tick (before the scene's own tick work) and once per frame, while physics
    // interpolation is on.
    void interpolation_tick();
    void interpolation_frame(bool p_will_draw);

protected:
    virtual RID _multimesh_create() { return RID(); }
    virtual void _multimesh_allocate(RID, int, VisualServer::MultimeshTransformFormat,
                                     VisualServer::MultimeshColorFormat, VisualServer::MultimeshCustomDataFormat) {}
    virtual int _multimesh_get_instance_count(RID) const { return int(); }
    virtual void _multimesh_set_mesh(RID, RID) {}
    virtual void _multimesh_instance_set_transform(RID, int, const Transform &) {}
    virtual void _multimesh_instance_set_transform_2d(RID, int, const Transform2D &) {}
    virtual void _multimesh_instance_set_color(RID, int, const Color &) {}
    virtual void _multimesh_instance_set_custom_data(RID, int, const Color &) {}
    virtual RID _multimesh_get_mesh(RID) const { return RID(); }
    virtual Transform _multimesh_instance_get_transform(RID, int) const { return Transform(); }
    virtual Transform2D _multimesh_instance_get_transform_2d(RID, int) const { return Transform2D(); }
    virtual Color _multimesh_instance_get_color(RID, int) const { return Color(); }
    virtual Color _multimesh_instance_get_custom_data(RID, int) const { return Color(); }
    virtual void _multimesh_set_as_bulk_array(RID, const PoolVector<float> &) {}
    virtual void _multimesh_set_visible_instances(RID, int) {}
    virtual int _multimesh_get_visible_instances(RID) const { return int(); }
    virtual AABB _multimesh_get_aabb(RID) const { return AABB(); }
    // The multimesh's interpolation state, or null when the back end keeps none for it.
    virtual MultimeshInterpolator *_multimesh_get_interpolator(RID) const { return nullptr; }

private:
    void _multimesh_add_to_interpolation_lists(RID p_multimesh, MultimeshInterpolator &r_mmi);
    LocalVector<RID> multimesh_interpolate_list;
    LocalVector<RID> multimesh_transform_lists[2];
    LocalVector<RID> *multimesh_transform_list_curr = &multimesh_transform_lists[0];
    LocalVector<RID> *multimesh_transform_list_prev = &multimesh_transform_lists[1];

public:
    virtual RID immediate_create() { return RID(); }
    virtual void immediate_begin(RID, VisualServer::PrimitiveType, RID) {}
    virtual void immediate_vertex(RID, const Vector3 &) {}
    virtual void immediate_normal(RID, const Vector3 &) {}
    virtual void immediate_tangent(RID, const Plane &) {}
    virtual void immediate_color(RID, const Color &) {}
    virtual void immediate_uv(RID, const Vector2 &) {}
    virtual void immediate_uv2(RID, const Vector2 &) {}
    virtual void immediate_end(RID) {}
    virtual void immediate_clear(RID) {}
    virtual void immediate_set_material(RID, RID) {}
    virtual RID immediate_get_material(RID) const { return RID(); }
    virtual RID skeleton_create() { return RID(); }
    virtual void skeleton_allocate(RID, int, bool) {}
    virtual int skeleton_get_bone_count(RID) const { return int(); }
    virtual void skeleton_bone_set_transform(RID, int, const Transform &) {}
    virtual Transform skeleton_bone_get_transform(RID, int) const { return Transform(); }
    virtual void skeleton_bone_set_transform_2d(RID, int, const Transform2D &) {}
    virtual Transform2D skeleton_bone_get_transform_2d(RID, int) const { return Transform2D(); }
    virtual void skeleton_set_global_transform_2d(RID, const Transform2D &) {}
    virtual void light_set_color(RID, const Color &) {}
    virtual void light_set_param(RID, VisualServer::LightParam, float) {}
    virtual void light_set_shadow(RID, bool) {}
    virtual void light_set_shadow_color(RID, const Color &) {}
    virtual void light_set_projector(RID, RID) {}
    virtual void light_set_negative(RID, bool) {}
    virtual void light_set_cull_mask(RID, uint32_t) {}
    virtual void light_set_reverse_cull_face_mode(RID, bool) {}
    virtual void light_set_use_gi(RID, bool) {}
    virtual void light_set_bake_mode(RID, VisualServer::LightBakeMode) {}
    virtual void light_omni_set_shadow_mode(RID, VisualServer::LightOmniShadowMode) {}
    virtual void light_omni_set_shadow_detail(RID, VisualServer::LightOmniShadowDetail) {}
    virtual void light_directional_set_shadow_mode(RID, VisualServer::LightDirectionalShadowMode) {}
    virtual void light_directional_set_blend_splits(RID, bool) {}
    virtual void light_directional_set_shadow_depth_range_mode(RID,
                                                               VisualServer::LightDirectionalShadowDepthRangeMode) {}
    virtual RID reflection_probe_create() { return RID(); }
    virtual void reflection_probe_set_update_mode(RID, VisualServer::ReflectionProbeUpdateMode) {}
    virtual void reflection_probe_set_intensity(RID, float) {}
    virtual void reflection_probe_set_interior_ambient(RID, const Color &) {}
    virtual void reflection_probe_set_interior_ambient_energy(RID, float) {}
    virtual void reflection_probe_set_interior_ambient_probe_contribution(RID, float) {}
    virtual void reflection_probe_set_max_distance(RID, float) {}
    virtual void reflection_probe_set_extents(RID, const Vector3 &) {}
    virtual void reflection_probe_set_origin_offset(RID, const Vector3 &) {}
    virtual void reflection_probe_set_as_interior(RID, bool) {}
    virtual void reflection_probe_set_enable_box_projection(RID, bool) {}
    virtual void reflection_probe_set_enable_shadows(RID, bool) {}
    virtual void reflection_probe_set_cull_mask(RID, uint32_t) {}
    virtual void reflection_probe_set_reserved(RID, int) {}
    virtual RID gi_probe_create() { return RID(); }
    virtual void gi_probe_set_bounds(RID, const AABB &) {}
    virtual AABB gi_probe_get_bounds(RID) const { return AABB(); }
    virtual void gi_probe_set_cell_size(RID, float) {}
    virtual float gi_probe_get_cell_size(RID) const { return float(); }
    virtual void gi_probe_set_to_cell_xform(RID, const Transform &) {}
    virtual Transform gi_probe_get_to_cell_xform(RID) const { return Transform(); }
    virtual void gi_probe_set_dynamic_data(RID, const PoolVector<int> &) {}
    virtual PoolVector<int> gi_probe_get_dynamic_data(RID) const { return PoolVector<int>(); }
    virtual void gi_probe_set_dynamic_range(RID, int) {}
    virtual int gi_probe_get_dynamic_range(RID) const { return int(); }
    virtual void gi_probe_set_energy(RID, float) {}
    virtual float gi_probe_get_energy(RID) const { return float(); }
    virtual void gi_probe_set_bias(RID, float) {}
    virtual float gi_probe_get_bias(RID) const { return float(); }
    virtual void gi_probe_set_normal_bias(RID, float) {}
    virtual float gi_probe_get_normal_bias(RID) const { return float(); }
    virtual void gi_probe_set_propagation(RID, float) {}
    virtual float gi_probe_get_propagation(RID) const { return float(); }
    virtual void gi_probe_set_interior(RID, bool) {}
    virtual bool gi_probe_is_interior(RID) const { return bool(); }
    virtual void gi_probe_set_compress(RID, bool) {}
    virtual bool gi_probe_is_compressed(RID) const { return bool(); }
    // Bumped by a back end each time a probe's baked data changes, so its dynamic lighting is set up again.
    virtual uint32_t gi_probe_get_version(RID) const { return 0; }
    // The lit volumes of one probe (compression 0: RGBA8, 4 bytes a voxel), filled level by level.
    virtual RID gi_probe_dynamic_data_create(int, int, int, int) { return RID(); }
    virtual void gi_probe_dynamic_data_update(RID, int, int, int, const void *) {}
    virtual Color light_get_color(RID) const { return Color(); }
    virtual float light_get_param(RID, VisualServer::LightParam) const { return 0.0f; }
    virtual VisualServer::LightBakeMode light_get_bake_mode(RID) const { return VisualServer::LIGHT_BAKE_DISABLED; }
    virtual void lightmap_capture_set_bounds(RID, const AABB &) {}
    virtual AABB lightmap_capture_get_bounds(RID) const { return AABB(); }
    virtual void lightmap_capture_set_octree(RID, const PoolVector<uint8_t> &) {}
    virtual void lightmap_capture_set_octree_cell_transform(RID, const Transform &) {}
    virtual Transform lightmap_capture_get_octree_cell_transform(RID) const { return Transform(); }
    virtual void lightmap_capture_set_octree_cell_subdiv(RID, int) {}
    virtual int lightmap_capture_get_octree_cell_subdiv(RID) const { return int(); }
    virtual void lightmap_capture_set_interior(RID, bool) {}
    virtual bool lightmap_capture_is_interior(RID) const { return bool(); }
    virtual RID particles_create() { return RID(); }
    virtual void particles_set_emitting(RID, bool) {}
    virtual bool particles_get_emitting(RID) { return bool(); }
    virtual void particles_set_amount(RID, int) {}
    virtual void particles_set_lifetime(RID, float) {}
    virtual void particles_set_one_shot(RID, bool) {}
    virtual void particles_set_pre_process_time(RID, float) {}
    virtual void particles_set_explosiveness_ratio(RID, float) {}
    virtual void particles_set_randomness_ratio(RID, float) {}
    virtual void particles_set_custom_aabb(RID, const AABB &) {}
    virtual void particles_set_speed_scale(RID, float) {}
    virtual void particles_set_use_local_coordinates(RID, bool) {}
    virtual void particles_set_process_material(RID, RID) {}
    virtual void particles_set_fixed_fps(RID, int) {}
    virtual void particles_set_fractional_delta(RID, bool) {}
    virtual bool particles_is_inactive(RID) { return bool(); }
    virtual void particles_request_process(RID) {}
    virtual void particles_restart(RID) {}
    virtual void particles_set_draw_order(RID, VisualServer::ParticlesDrawOrder) {}
    virtual void particles_set_draw_passes(RID, int) {}
    virtual void particles_set_draw_pass_mesh(RID, int, RID) {}
    virtual AABB particles_get_current_aabb(RID) { return AABB(); }
    virtual void particles_set_emission_transform(RID, const Transform &) {}

    // -- Bounds the canvas asks for ------------------------------------------------------------------
    // The size a texture shows (its proxy's when it has one).
    virtual Size2 texture_size_with_proxy(RID p_texture) const {
        return Size2(texture_get_width(p_texture), texture_get_height(p_texture));
    }
    virtual AABB mesh_get_aabb(RID, RID) const { return AABB(); }
    virtual AABB particles_get_aabb(RID) const { return AABB(); }

    // -- Render targets, canvas occluders and shadow buffers ----------------------------------------
    // Kept by the storage base, so every back end has them; freed by free_base_record, which each
    // back end's free() asks after its own records.
    struct RenderTarget : public RID_Data {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        uint32_t flags = 0; // bit n: render-target flag n
        bool used = false;  // drawn into since the last render_target_clear_used
    };
    // p_flag: 0 vertical flip, 1 transparent, 2 no 3D effects, 3 no 3D, 4 no sampling, 5 HDR,
    // 6 keep 3D linear, 7 direct to screen, 8 32-bit-per-channel depth.
    enum { RENDER_TARGET_FLAG_MAX = 9 };
    virtual RID render_target_create();
    virtual void render_target_set_position(RID p_render_target, int p_x, int p_y);
    virtual void render_target_set_size(RID p_render_target, int p_width, int p_height);
    virtual RID render_target_get_texture(RID p_render_target) const;
    // The number native AR/VR code knows the target by; 0 headless.
    virtual uint32_t render_target_get_native_id(RID p_render_target) const { return (void)p_render_target, 0; }
    virtual void render_target_set_flag(RID p_render_target, int p_flag, bool p_value);
    virtual bool render_target_was_used(RID p_render_target);
    virtual void render_target_clear_used(RID p_render_target);
    virtual void render_target_set_external_texture(RID, unsigned int, unsigned int) {}
    virtual void render_target_set_msaa(RID, VisualServer::ViewportMSAA) {}
    virtual void render_target_set_use_fxaa(RID, bool) {}
    virtual void render_target_set_use_debanding(RID, bool) {}
    virtual void render_target_set_sharpen_intensity(RID, float) {}
    // The record, or null for an RID that names no live render target.
    const RenderTarget *get_render_target(RID p_render_target) const { return render_targets.get(p_render_target); }

    struct CanvasLightShadowBuffer : public RID_Data {
        int size = 0;
    };
    struct CanvasOccluder : public RID_Data {
        PoolVector<Vector2> lines; // pairs of points
    };
    virtual RID canvas_light_shadow_buffer_create(int p_width);
    virtual RID canvas_light_occluder_create();
    virtual void canvas_light_occluder_set_polylines(RID p_occluder, const PoolVector<Vector2> &p_lines);
    // The record, or null for an RID that names no live canvas occluder.
    const CanvasOccluder *get_canvas_occluder(RID p_occluder) const { return canvas_occluders.get(p_occluder); }

    virtual void render_info_begin_capture() {}
    virtual void render_info_end_capture() {}
    virtual int get_captured_render_info(VisualServer::RenderInfo) { return 0; }

    // True when p_rid named a render target, shadow buffer or canvas occluder, now freed.
    bool free_base_record(RID p_rid);

    // -- Whole storage ------------------------------------------------------------------------------
    virtual uint64_t get_render_info(VisualServer::RenderInfo) { return 0; }
    virtual String get_video_adapter_name() const { return String(); }
    virtual String get_video_adapter_vendor() const { return String(); }
    virtual bool has_os_feature(const String &) const { return false; }
    virtual void set_debug_generate_wireframes(bool) {}

    // -- Records ------------------------------------------------------------------------------------
    // The visual server's instance type of what p_rid names (0 for nothing of this storage).
    virtual int get_base_type(RID p_rid) const = 0;
    // True when the RID named a record of this storage (now freed).
    virtual bool free(RID p_rid) = 0;

    // Records itself as the process-wide storage.
    RasterizerStorage();
    virtual ~RasterizerStorage();

private:
    RIDTable<RenderTarget> render_targets;
    RIDTable<CanvasLightShadowBuffer> shadow_buffers;
    RIDTable<CanvasOccluder> canvas_occluders;

public:
    RasterizerStorage(const RasterizerStorage &) = delete;
    RasterizerStorage &operator=(const RasterizerStorage &) = delete;
};

// The canvas renderer: receives the items, commands and lights of the canvas component when a
// viewport is drawn. The records below are the parts of them that a renderer reads.
class RasterizerCanvas {
public:
    struct Light : public RID_Data {
        bool enabled = true;
        Color color = Color(1, 1, 1, 1);
        Transform2D transform; // in canvas space
        float height = 0.0f;
        float energy = 1.0f;
        float scale = 1.0f; // texture scale
        int z_min = -1024;
        int z_max = 1024;
        int layer_min = 0;
        int layer_max = 0;
        int item_cull_mask = 1;
        int item_shadow_cull_mask = 1;
        VisualServer::CanvasLightMode mode = VisualServer::CANVAS_LIGHT_MODE_ADD;
        RID texture; // a light without a texture is never gathered
        Vector2 texture_offset;
        RID canvas;                    // the canvas it is attached to; empty when none
        RID shadow_buffer;             // present exactly while shadows are enabled
        int shadow_buffer_size = 2048; // a power of two in [32, 16384]
        float shadow_gradient_length = 0.0f;
        VisualServer::CanvasLightShadowFilter shadow_filter = VisualServer::CANVAS_LIGHT_FILTER_NONE;
        Color shadow_color = Color(0, 0, 0, 0);
        float shadow_smooth = 0.0f;
        CameraMatrix shadow_matrix_cache; // written by the renderer's shadow update

        void *texture_cache = nullptr; // the renderer's own
        // Per frame (filled while the viewports are drawn).
        Rect2 rect_cache;
        Transform2D transform_cache;
        float radius_cache = 0.0f;
        Transform2D light_shader_transform;
        Vector2 light_shader_position;
        Light *shadows_next = nullptr;
        Light *filter_next = nullptr;
        Light *next = nullptr;
        Light *mask_next = nullptr;

        RID light_internal; // the renderer's record of this light
    };

    struct Item : public RID_Data {
        struct Command {
            enum Type {
                TYPE_LINE,
                TYPE_POLYLINE,
                TYPE_RECT,
                TYPE_NINEPATCH,
                TYPE_PRIMITIVE,
                TYPE_POLYGON,
                TYPE_MESH,
                TYPE_MULTIMESH,
                TYPE_PARTICLES,
                TYPE_CIRCLE,
                TYPE_TRANSFORM,
                TYPE_CLIP_IGNORE,
            };
            Type type;
            explicit Command(Type p_type) : type(p_type) {}
            virtual ~Command() {}
        };
        struct CommandLine : public Command {
            Point2 from;
            Point2 to;
            Color color;
            float width = 1.0f;
            bool antialiased = false;
            CommandLine() : Command(TYPE_LINE) {}
        };
        struct CommandPolyLine : public Command {
            bool antialiased = false;
            bool multiline = false;
            Vector<Point2> triangles; // a triangle strip
            Vector<Color> triangle_colors;
            Vector<Point2> lines;
            Vector<Color> line_colors;
            CommandPolyLine() : Command(TYPE_POLYLINE) {}
        };
        enum RectFlags {
            RECT_FLAG_REGION = 1, // source is used
            RECT_FLAG_TILE = 2,
            RECT_FLAG_FLIP_H = 4,
            RECT_FLAG_FLIP_V = 8,
            RECT_FLAG_TRANSPOSE = 16,
            RECT_FLAG_CLIP_UV = 32,
        };
        struct CommandRect : public Command {
            Rect2 rect;
            RID texture;
            RID normal_map;
            Color modulate;
            Rect2 source;
            uint8_t flags = 0; // RectFlags
            CommandRect() : Command(TYPE_RECT) {}
        };
        struct CommandNinePatch : public Command {
            Rect2 rect;
            Rect2 source;
            RID texture;
            RID normal_map;
            float margin[4] = {0, 0, 0, 0}; // left, top, right, bottom
            bool draw_center = true;
            Color color;
            VisualServer::NinePatchAxisMode axis_x = VisualServer::NINE_PATCH_STRETCH;
            VisualServer::NinePatchAxisMode axis_y = VisualServer::NINE_PATCH_STRETCH;
            CommandNinePatch() : Command(TYPE_NINEPATCH) {}
        };
        struct CommandPrimitive : public Command {
            Vector<Point2> points;
            Vector<Point2> uvs;
            Vector<Color> colors;
            RID texture;
            RID normal_map;
            float width = 1.0f;
            CommandPrimitive() : Command(TYPE_PRIMITIVE) {}
        };
        struct CommandPolygon : public Command {
            Vector<int> indices;
            Vector<Point2> points;
            Vector<Point2> uvs;
            Vector<Color> colors;
            Vector<int> bones;
            Vector<float> weights;
            RID texture;
            RID normal_map;
            int count = 0; // indices to draw
            bool antialiased = false;
            bool antialiasing_use_indices = false;
            CommandPolygon() : Command(TYPE_POLYGON) {}
        };
        struct CommandMesh : public Command {
            RID mesh;
            RID texture;
            RID normal_map;
            Transform2D transform;
            Color modulate;
            CommandMesh() : Command(TYPE_MESH) {}
        };
        struct CommandMultiMesh : public Command {
            RID multimesh;
            RID texture;
            RID normal_map;
            CommandMultiMesh() : Command(TYPE_MULTIMESH) {}
        };
        struct CommandParticles : public Command {
            RID particles;
            RID texture;
            RID normal_map;
            CommandParticles() : Command(TYPE_PARTICLES) {}
        };
        struct CommandCircle : public Command {
            Point2 pos;
            float radius = 0.0f;
            Color color;
            CommandCircle() : Command(TYPE_CIRCLE) {}
        };
        // Replaces the item's transform for the commands that follow.
        struct CommandTransform : public Command {
            Transform2D xform;
            CommandTransform() : Command(TYPE_TRANSFORM) {}
        };
        // The commands that follow ignore (or again obey) the item's clip.
        struct CommandClipIgnore : public Command {
            bool ignore = false;
            CommandClipIgnore() : Command(TYPE_CLIP_IGNORE) {}
        };

        struct BackbufferCopy {
            Rect2 rect; // the zero rectangle: the whole screen
            Rect2 screen_rect;
            bool full = false;
        };

        Transform2D xform;
        bool clip = false;
        bool visible = true;
        bool behind = false;
        bool update_when_visible = false;
        int light_mask = 1;
        Vector<Command *> commands; // owned, in submission order
        bool custom_rect = false;
        mutable bool rect_dirty = true;
        mutable Rect2 rect; // local bounds of the commands (or the custom rectangle)
        RID material;
        RID skeleton;
        Item *next = nullptr;                       // the next item of the same z level during a traversal
        BackbufferCopy *copy_back_buffer = nullptr; // owned; present while a copy is asked for

        // Traversal output.
        Color final_modulate = Color(1, 1, 1, 1);
        Transform2D final_transform;
        Rect2 final_clip_rect;
        Item *final_clip_owner = nullptr;
        Item *material_owner = nullptr;
        bool distance_field = false;
        bool light_masked = false;
        Rect2 global_rect_cache;

        // The local bounds of the commands, recomputed when they changed (or on every call while
        // update_when_visible is set); the custom rectangle when there is one.
        const Rect2 &get_rect() const;
        // Deletes every command; the bounds become dirty.
        void clear();

        Item() {}
        ~Item() override;
    };

    struct LightOccluderInstance : public RID_Data {
        bool enabled = true;
        RID canvas;
        RID polygon;        // the occluder polygon in use; empty when none
        RID polygon_buffer; // that polygon's storage occluder
        Rect2 aabb_cache;
        Transform2D xform;
        Transform2D xform_cache; // per frame, in viewport space
        int light_mask = 1;
        VisualServer::CanvasOccluderPolygonCullMode cull_cache = VisualServer::CANVAS_OCCLUDER_POLYGON_CULL_DISABLED;
        LightOccluderInstance *next = nullptr; // per-frame list
    };

    // Shadow buffer, light transform inverse, item shadow cull mask, near, far, occluders, and the
    // light's shadow matrix to fill.
    virtual void canvas_light_shadow_buffer_update(RID, const Transform2D &, int, float, float, LightOccluderInstance *,
                                                   CameraMatrix *) {}

    virtual RID light_internal_create() { return RID(); }
    virtual void light_internal_update(RID, Light *) {}
    virtual void light_internal_free(RID) {}
    // For one canvas of a drawn viewport: canvas_begin, canvas_render_items_begin, then
    // canvas_render_items once per non-empty z level in ascending z (the level's first item, linked
    // through next), canvas_render_items_end, canvas_end. Modulate, lights, canvas transform.
    virtual void canvas_begin() {}
    virtual void canvas_render_items_begin(const Color &, Light *, const Transform2D &) {}
    virtual void canvas_render_items(Item *, int, const Color &, Light *, const Transform2D &) {}
    virtual void canvas_render_items_end() {}
    virtual void canvas_end() {}
    // Margins left, top, right, bottom and the four images.
    virtual void draw_black_bars(const int *, const RID *) {}
    // Reserved: nothing calls them headless.
    virtual void canvas_reserved_a() {}
    virtual void canvas_reserved_b() {}

    virtual ~RasterizerCanvas() {}
};

class RasterizerScene {
public:
    // The base of the scene's instance records, as the renderer receives them. The storage tells
    // the instances that depend on a resource (instance_add_dependency, instance_add_skeleton)
    // when it goes or changes: a removed base or skeleton is let go of at once, a changed base
    // queues the instance's bounds and materials for the next update.
    struct InstanceBase : public RID_Data {
        virtual void notify_base_removed() {}
        virtual void notify_base_changed(bool p_aabb, bool p_materials) { (void)p_aabb, (void)p_materials; }
        virtual void notify_skeleton_removed() {}
    };

    // -- Environments -------------------------------------------------------------------------------
    virtual RID environment_create() { return RID(); }
    virtual void environment_set_background(RID, VisualServer::EnvironmentBG) {}
    virtual void environment_set_sky(RID, RID) {}
    virtual void environment_set_sky_custom_fov(RID, float) {}
    virtual void environment_set_sky_orientation(RID, const Basis &) {}
    virtual void environment_set_bg_color(RID, const Color &) {}
    virtual void environment_set_bg_energy(RID, float) {}
    virtual void environment_set_canvas_max_layer(RID, int) {}
    virtual void environment_set_ambient_light(RID, const Color &, float, float) {}
    virtual void environment_set_camera_feed_id(RID, int) {}
    virtual void environment_set_dof_blur_near(RID, bool, float, float, float,
                                               VisualServer::EnvironmentDOFBlurQuality) {}
    virtual void environment_set_dof_blur_far(RID, bool, float, float, float, VisualServer::EnvironmentDOFBlurQuality) {
    }
    virtual void environment_set_glow(RID, bool, int, float, float, float, VisualServer::EnvironmentGlowBlendMode,
                                      float, float, float, bool, bool) {}
    virtual void environment_set_tonemap(RID, VisualServer::EnvironmentToneMapper, float, float, bool, float, float,
                                         float, float) {}
    virtual void environment_set_adjustment(RID, bool, float, float, float, RID) {}
    virtual void environment_set_ssr(RID, bool, int, float, float, float, bool) {}
    virtual void environment_set_ssao(RID, bool, float, float, float, float, float, float, float, const Color &,
                                      VisualServer::EnvironmentSSAOQuality, VisualServer::EnvironmentSSAOBlur, float) {}
    virtual void environment_set_fog(RID, bool, const Color &, const Color &, float) {}
    virtual void environment_set_fog_depth(RID, bool, float, float, float, bool, float) {}
    virtual void environment_set_fog_height(RID, bool, float, float, float) {}

    // -- GI probe instances -------------------------------------------------------------------------
    virtual RID gi_probe_instance_create() { return RID(); }
    virtual void gi_probe_instance_set_light_data(RID, RID, RID) {}
    virtual void gi_probe_instance_set_transform_to_data(RID, const Transform &) {}
    virtual void gi_probe_instance_set_bounds(RID, const Vector3 &) {}

    // -- Shadow atlases -----------------------------------------------------------------------------
    virtual RID shadow_atlas_create() { return RID(); }
    virtual void shadow_atlas_set_size(RID, int) {}
    virtual void shadow_atlas_set_quadrant_subdivision(RID, int, int) {}
    // Atlas, light instance, screen coverage, light version: whether the light's shadow must be
    // drawn again.
    virtual bool shadow_atlas_update_light(RID, RID, float, uint64_t) { return false; }
    virtual int get_directional_light_shadow_size(RID) { return 0; }
    virtual void set_directional_shadow_count(int) {}

    // -- Renderer records of instances -----------------------------------------------------------
    virtual RID light_instance_create(RID) { return RID(); }
    virtual void light_instance_set_transform(RID, const Transform &) {}
    // Light instance, projection, transform, far, split distance, pass, bias scale.
    virtual void light_instance_set_shadow_transform(RID, const CameraMatrix &, const Transform &, float, float, int,
                                                     float) {}
    virtual void light_instance_mark_visible(RID) {}
    virtual bool light_instances_can_render_shadow_cube() const { return true; }
    virtual RID reflection_atlas_create() { return RID(); }
    virtual void reflection_atlas_set_size(RID, int) {}
    virtual void reflection_atlas_set_subdivision(RID, int) {}
    virtual RID reflection_probe_instance_create(RID) { return RID(); }
    virtual void reflection_probe_instance_set_transform(RID, const Transform &) {}
    virtual void reflection_probe_release_atlas_index(RID) {}
    virtual bool reflection_probe_instance_needs_redraw(RID) { return false; }
    virtual bool reflection_probe_instance_has_reflection(RID) { return false; }
    // Probe instance, reflection atlas.
    virtual bool reflection_probe_instance_begin_render(RID, RID) { return false; }
    virtual bool reflection_probe_instance_postprocess_step(RID) { return true; }

    // -- Scene drawing ------------------------------------------------------------------------------
    virtual void set_debug_draw_mode(VisualServer::ViewportDebugDraw) {}
    // The scene's preparation count, told before each preparation's lists are built.
    virtual void set_scene_pass(uint64_t) {}
    // One camera's prepared lists: camera transform, projection, eye, orthogonal; the kept
    // instances; the light instances (positional, then directional); the reflection probe
    // instances; environment, shadow atlas, reflection atlas, the probe being drawn and its pass.
    virtual void render_scene(const Transform &, const CameraMatrix &, int, bool, InstanceBase **, int, RID *, int,
                              RID *, int, RID, RID, RID, RID, int) {}
    // Light instance, shadow atlas, pass, the casters and their count.
    virtual void render_shadow(RID, RID, int, InstanceBase **, int) {}
    virtual void environment_set_reserved(RID, bool) {}
    virtual bool is_environment(RID) const { return false; }
    virtual VisualServer::EnvironmentBG environment_get_background(RID) const {
        return VisualServer::ENV_BG_CLEAR_COLOR;
    }
    virtual int environment_get_canvas_max_layer(RID) const { return 0; }
    // The environment-only pass: camera transform, projection, orthogonal, environment, shadow atlas
    // and reflection atlas; no instance, light or probe.
    virtual void render_empty_scene(const Transform &, const CameraMatrix &, bool, RID, RID, RID) {}

    // True when the RID named a record of the scene renderer (now freed).
    virtual bool free(RID p_rid) = 0;
    virtual ~RasterizerScene() {}
};

class Rasterizer {
public:
    typedef Rasterizer *(*CreateFunc)();

private:
    static CreateFunc _create_func; // set by the platform before the visual server exists

public:
    // A new back end from the hook; null (reported) when no platform set one.
    static Rasterizer *create();
    static void set_create_func(CreateFunc p_func) { _create_func = p_func; }

    virtual RasterizerStorage *get_storage() = 0;
    virtual RasterizerCanvas *get_canvas() = 0;
    virtual RasterizerScene *get_scene() = 0;

    virtual void start_up() = 0;
    // p_frame_step: seconds since the previous drawn frame, time scale applied.
    virtual void frame_begin(double p_frame_step) = 0;
    virtual void frame_end(bool p_swap_buffers) = 0;
    virtual void shut_down() = 0;
    virtual void set_boot_image(const Color &p_color, bool p_scale, bool p_use_filter) = 0;
    virtual void set_shader_time_scale(float p_scale) { (void)p_scale; }
    // A reduced back end: the headless one is.
    virtual bool is_low_end() const { return true; }
    // Drawing into render targets; the headless back end draws nothing.
    virtual void set_current_render_target(RID p_render_target) { (void)p_render_target; }
    // p_3d_was_drawn: the 3D scene was drawn before any canvas.
    virtual void restore_render_target(bool p_3d_was_drawn) { (void)p_3d_was_drawn; }
    virtual void clear_render_target(const Color &p_color) { (void)p_color; }
    virtual void blit_render_target_to_screen(RID p_render_target, const Rect2 &p_screen_rect, int p_screen) {
        (void)p_render_target, (void)p_screen_rect, (void)p_screen;
    }
    // Lens-distorted output of a stereo interface: the screen becomes the current target, then one
    // eye's render target is drawn into p_screen_rect with the distortion coefficients, the lens
    // centre (offset from the middle of the half-screen, in half-screen widths) and the oversampling.
    virtual void make_screen_current() {}
    virtual void output_lens_distorted(RID p_render_target, const Rect2 &p_screen_rect, float p_k1, float p_k2,
                                       const Vector2 &p_eye_center, float p_oversample) {
        (void)p_render_target, (void)p_screen_rect, (void)p_k1, (void)p_k2, (void)p_eye_center, (void)p_oversample;
    }

    Rasterizer() {}
    virtual ~Rasterizer() {}
    Rasterizer(const Rasterizer &) = delete;
    Rasterizer &operator=(const Rasterizer &) = delete;
};

#endif // VEXEL_RASTERIZER_H
