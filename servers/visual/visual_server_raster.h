#ifndef VEXEL_VISUAL_SERVER_RASTER_H
#define VEXEL_VISUAL_SERVER_RASTER_H

// The visual server over a rasterizer back end: keeps the canvas, viewport and scenario records,
// counts every change (has_pending_changes) and draws through the back end when asked. The back
// end comes from the rasterizer creation hook at construction and is deleted with the server.

#include "core/templates/map.h"
#include "core/templates/set.h"
#include "servers/rid_table.h"
#include "servers/visual/rasterizer.h"
#include "servers/visual_server.h"

class VisualServerRaster : public VisualServer {
    VXCLASS(VisualServerRaster, VisualServer);

public:
    struct Canvas : public RID_Data {
        RID parent; // empty when none
        float parent_scale = 1.0f;
        Color modulate = Color(1, 1, 1, 1);
        Set<RID> viewports; // the viewports it is attached to
    };
    struct CanvasEntry {
        Transform2D transform;
        int layer = 0;
        int sublayer = 0;
    };
    struct Viewport : public RID_Data {
        int width = 0;
        int height = 0;
        bool active = false;
        RID scenario;
        Map<RID, CanvasEntry> canvas_map;
    };
    struct Scenario : public RID_Data {
        int reflection_atlas_size = 0;
        int reflection_atlas_subdiv = 0;
    };

private:
    Rasterizer *rasterizer = nullptr; // owned; null when no back end could be made
    RIDTable<Canvas> canvases;
    RIDTable<Viewport> viewports;
    RIDTable<Scenario> scenarios;
    VisualServerCallbacks *callbacks = nullptr;
    uint64_t changes = 0; // calls since the last sync_frame
    bool interpolation_active = false;
    bool use_bvh = true;
    Color default_clear_color;
    int black_bars[4] = {0, 0, 0, 0}; // left, top, right, bottom

    // The back end's storage; null when no back end could be made.
    RasterizerStorage *_storage() const { return rasterizer ? rasterizer->get_storage() : nullptr; }

public:
    virtual RID texture_create() override;
    virtual void texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, int p_format, int p_type,
                                  uint32_t p_flags) override;
    virtual void texture_set_flags(RID p_texture, uint32_t p_flags) override;
    virtual uint32_t texture_get_flags(RID p_texture) const override;
    virtual int texture_get_format(RID p_texture) const override;
    virtual int texture_get_type(RID p_texture) const override;
    virtual uint32_t texture_get_width(RID p_texture) const override;
    virtual uint32_t texture_get_height(RID p_texture) const override;
    virtual uint32_t texture_get_depth(RID p_texture) const override;
    virtual void texture_set_path(RID p_texture, const String &p_path) override;
    virtual String texture_get_path(RID p_texture) const override;
    virtual RID sky_create() override;
    virtual RID shader_create() override;
    virtual void shader_set_code(RID p_shader, const String &p_code) override;
    virtual String shader_get_code(RID p_shader) const override;
    virtual RID material_create() override;
    virtual void material_set_shader(RID p_material, RID p_shader) override;
    virtual RID material_get_shader(RID p_material) const override;
    virtual void material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) override;
    virtual Variant material_get_param(RID p_material, const StringName &p_param) const override;
    virtual RID mesh_create() override;
    virtual void mesh_add_surface(RID p_mesh, uint32_t p_format, int p_primitive, const PoolVector<uint8_t> &p_array,
                                  int p_vertex_count, const PoolVector<uint8_t> &p_index_array, int p_index_count,
                                  const AABB &p_aabb, const Vector<PoolVector<uint8_t>> &p_blend_shapes,
                                  const Vector<AABB> &p_bone_aabbs) override;
    virtual void mesh_set_blend_shape_count(RID p_mesh, int p_amount) override;
    virtual int mesh_get_blend_shape_count(RID p_mesh) const override;
    virtual void mesh_set_blend_shape_mode(RID p_mesh, int p_mode) override;
    virtual int mesh_get_blend_shape_mode(RID p_mesh) const override;
    virtual void mesh_set_blend_shape_values(RID p_mesh, const PoolVector<float> &p_values) override;
    virtual PoolVector<float> mesh_get_blend_shape_values(RID p_mesh) const override;
    virtual int mesh_surface_get_array_len(RID p_mesh, int p_surface) const override;
    virtual int mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const override;
    virtual PoolVector<uint8_t> mesh_surface_get_array(RID p_mesh, int p_surface) const override;
    virtual PoolVector<uint8_t> mesh_surface_get_index_array(RID p_mesh, int p_surface) const override;
    virtual uint32_t mesh_surface_get_format(RID p_mesh, int p_surface) const override;
    virtual int mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const override;
    virtual AABB mesh_surface_get_aabb(RID p_mesh, int p_surface) const override;
    virtual Vector<PoolVector<uint8_t>> mesh_surface_get_blend_shapes(RID p_mesh, int p_surface) const override;
    virtual Vector<AABB> mesh_surface_get_skeleton_aabb(RID p_mesh, int p_surface) const override;
    virtual void mesh_remove_surface(RID p_mesh, int p_index) override;
    virtual int mesh_get_surface_count(RID p_mesh) const override;
    virtual void mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) override;
    virtual AABB mesh_get_custom_aabb(RID p_mesh) const override;
    virtual void mesh_clear(RID p_mesh) override;
    virtual int light_get_type(RID p_light) const override;
    virtual RID lightmap_capture_create() override;
    virtual void lightmap_capture_set_energy(RID p_capture, float p_energy) override;
    virtual float lightmap_capture_get_energy(RID p_capture) const override;
    virtual PoolVector<uint8_t> lightmap_capture_get_octree(RID p_capture) const override;
    virtual RID directional_light_create() override;
    virtual RID omni_light_create() override;
    virtual RID spot_light_create() override;
    virtual int get_base_type(RID p_rid) const override;

    virtual RID canvas_create() override;
    virtual void canvas_set_parent(RID p_canvas, RID p_parent, float p_scale) override;

    virtual RID viewport_create() override;
    virtual void viewport_set_size(RID p_viewport, int p_width, int p_height) override;
    virtual void viewport_set_active(RID p_viewport, bool p_active) override;
    virtual void viewport_attach_canvas(RID p_viewport, RID p_canvas) override;
    virtual void viewport_remove_canvas(RID p_viewport, RID p_canvas) override;
    virtual void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Transform2D &p_offset) override;
    virtual void viewport_set_canvas_stacking(RID p_viewport, RID p_canvas, int p_layer, int p_sublayer) override;
    virtual void viewport_set_scenario(RID p_viewport, RID p_scenario) override;

    virtual RID scenario_create() override;
    virtual void scenario_set_reflection_atlas_size(RID p_scenario, int p_size, int p_subdiv) override;

    virtual void black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) override;
    virtual void set_interpolation_active(bool p_active) override;
    virtual void interpolation_begin_tick() override {}
    virtual void interpolation_update_frame(bool p_will_draw) override { (void)p_will_draw; }
    virtual void set_default_clear_color(const Color &p_color) override;
    virtual void set_boot_image_color(const Color &p_color, bool p_scale, bool p_use_filter) override;
    virtual void callbacks_register(VisualServerCallbacks *p_callbacks) override { callbacks = p_callbacks; }
    virtual VisualServerCallbacks *get_callbacks() const override { return callbacks; }

    virtual void free(RID p_rid) override;

    virtual void init() override;
    virtual void finish() override;
    virtual void sync_frame() override { changes = 0; }
    virtual bool has_pending_changes(int p_priority = CHANGED_PRIORITY_ANY) const override;
    virtual void render_frame(bool p_swap_buffers, double p_frame_step) override;

    // Inspection for the scene layer and tests; null for an RID of another kind.
    const Canvas *get_canvas_record(RID p_canvas) const { return canvases.get(p_canvas); }
    const Viewport *get_viewport_record(RID p_viewport) const { return viewports.get(p_viewport); }
    const Scenario *get_scenario_record(RID p_scenario) const { return scenarios.get(p_scenario); }
    bool is_using_bvh() const { return use_bvh; }

    // Declares its spatial-partitioning settings and makes the back end through the hook.
    VisualServerRaster();
    ~VisualServerRaster() override;
};

#endif // VEXEL_VISUAL_SERVER_RASTER_H
