#include "servers/visual/visual_server_raster.h"

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"

// -- Resources: forwarded to the back end's storage -------------------------------------------------

RID VisualServerRaster::texture_create() {
    RasterizerStorage *storage = _storage();
    return storage ? storage->texture_create() : RID();
}

void VisualServerRaster::texture_allocate(RID p_texture, int p_width, int p_height, int p_depth, int p_format,
                                          int p_type, uint32_t p_flags) {
    RasterizerStorage *storage = _storage();
    if (storage) {
        storage->texture_allocate(p_texture, p_width, p_height, p_depth, p_format, p_type, p_flags);
    }
}

void VisualServerRaster::texture_set_flags(RID p_texture, uint32_t p_flags) {
    RasterizerStorage *storage = _storage();
    if (storage) {
        storage->texture_set_flags(p_texture, p_flags);
    }
}

uint32_t VisualServerRaster::texture_get_flags(RID p_texture) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->texture_get_flags(p_texture) : 0;
}

int VisualServerRaster::texture_get_format(RID p_texture) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->texture_get_format(p_texture) : 0;
}

int VisualServerRaster::texture_get_type(RID p_texture) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->texture_get_type(p_texture) : 0;
}

uint32_t VisualServerRaster::texture_get_width(RID p_texture) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->texture_get_width(p_texture) : 0;
}

uint32_t VisualServerRaster::texture_get_height(RID p_texture) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->texture_get_height(p_texture) : 0;
}

uint32_t VisualServerRaster::texture_get_depth(RID p_texture) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->texture_get_depth(p_texture) : 0;
}

void VisualServerRaster::texture_set_path(RID p_texture, const String &p_path) {
    RasterizerStorage *storage = _storage();
    if (storage) {
        storage->texture_set_path(p_texture, p_path);
    }
}

String VisualServerRaster::texture_get_path(RID p_texture) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->texture_get_path(p_texture) : String();
}

RID VisualServerRaster::sky_create() {
    RasterizerStorage *storage = _storage();
    return storage ? storage->sky_create() : RID();
}

RID VisualServerRaster::shader_create() {
    RasterizerStorage *storage = _storage();
    return storage ? storage->shader_create() : RID();
}

void VisualServerRaster::shader_set_code(RID p_shader, const String &p_code) {
    RasterizerStorage *storage = _storage();
    if (storage) {
        storage->shader_set_code(p_shader, p_code);
    }
}

String VisualServerRaster::shader_get_code(RID p_shader) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->shader_get_code(p_shader) : String();
}

RID VisualServerRaster::material_create() {
    RasterizerStorage *storage = _storage();
    return storage ? storage->material_create() : RID();
}

void VisualServerRaster::material_set_shader(RID p_material, RID p_shader) {
    RasterizerStorage *storage = _storage();
    if (storage) {
        storage->material_set_shader(p_material, p_shader);
    }
}

RID VisualServerRaster::material_get_shader(RID p_material) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->material_get_shader(p_material) : RID();
}

void VisualServerRaster::material_set_param(RID p_material, const StringName &p_param, const Variant &p_value) {
    RasterizerStorage *storage = _storage();
    if (storage) {
        storage->material_set_param(p_material, p_param, p_value);
    }
}

Variant VisualServerRaster::material_get_param(RID p_material, const StringName &p_param) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->material_get_param(p_material, p_param) : Variant();
}

RID VisualServerRaster::mesh_create() {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_create() : RID();
}

void VisualServerRaster::mesh_add_surface(RID p_mesh, uint32_t p_format, int p_primitive,
                                          const PoolVector<uint8_t> &p_array, int p_vertex_count,
                                          const PoolVector<uint8_t> &p_index_array, int p_index_count,
                                          const AABB &p_aabb, const Vector<PoolVector<uint8_t>> &p_blend_shapes,
                                          const Vector<AABB> &p_bone_aabbs) {
    RasterizerStorage *storage = _storage();
    if (storage) {
        storage->mesh_add_surface(p_mesh, p_format, p_primitive, p_array, p_vertex_count, p_index_array, p_index_count,
                                  p_aabb, p_blend_shapes, p_bone_aabbs);
    }
}

void VisualServerRaster::mesh_set_blend_shape_count(RID p_mesh, int p_amount) {
    RasterizerStorage *storage = _storage();
    if (storage) {
        storage->mesh_set_blend_shape_count(p_mesh, p_amount);
    }
}

int VisualServerRaster::mesh_get_blend_shape_count(RID p_mesh) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_get_blend_shape_count(p_mesh) : 0;
}

void VisualServerRaster::mesh_set_blend_shape_mode(RID p_mesh, int p_mode) {
    RasterizerStorage *storage = _storage();
    if (storage) {
        storage->mesh_set_blend_shape_mode(p_mesh, p_mode);
    }
}

int VisualServerRaster::mesh_get_blend_shape_mode(RID p_mesh) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_get_blend_shape_mode(p_mesh) : 0;
}

void VisualServerRaster::mesh_set_blend_shape_values(RID p_mesh, const PoolVector<float> &p_values) {
    RasterizerStorage *storage = _storage();
    if (storage) {
        storage->mesh_set_blend_shape_values(p_mesh, p_values);
    }
}

PoolVector<float> VisualServerRaster::mesh_get_blend_shape_values(RID p_mesh) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_get_blend_shape_values(p_mesh) : PoolVector<float>();
}

int VisualServerRaster::mesh_surface_get_array_len(RID p_mesh, int p_surface) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_surface_get_array_len(p_mesh, p_surface) : 0;
}

int VisualServerRaster::mesh_surface_get_array_index_len(RID p_mesh, int p_surface) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_surface_get_array_index_len(p_mesh, p_surface) : 0;
}

PoolVector<uint8_t> VisualServerRaster::mesh_surface_get_array(RID p_mesh, int p_surface) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_surface_get_array(p_mesh, p_surface) : PoolVector<uint8_t>();
}

PoolVector<uint8_t> VisualServerRaster::mesh_surface_get_index_array(RID p_mesh, int p_surface) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_surface_get_index_array(p_mesh, p_surface) : PoolVector<uint8_t>();
}

uint32_t VisualServerRaster::mesh_surface_get_format(RID p_mesh, int p_surface) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_surface_get_format(p_mesh, p_surface) : 0;
}

int VisualServerRaster::mesh_surface_get_primitive_type(RID p_mesh, int p_surface) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_surface_get_primitive_type(p_mesh, p_surface) : 0;
}

AABB VisualServerRaster::mesh_surface_get_aabb(RID p_mesh, int p_surface) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_surface_get_aabb(p_mesh, p_surface) : AABB();
}

Vector<PoolVector<uint8_t>> VisualServerRaster::mesh_surface_get_blend_shapes(RID p_mesh, int p_surface) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_surface_get_blend_shapes(p_mesh, p_surface) : Vector<PoolVector<uint8_t>>();
}

Vector<AABB> VisualServerRaster::mesh_surface_get_skeleton_aabb(RID p_mesh, int p_surface) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_surface_get_skeleton_aabb(p_mesh, p_surface) : Vector<AABB>();
}

void VisualServerRaster::mesh_remove_surface(RID p_mesh, int p_index) {
    RasterizerStorage *storage = _storage();
    if (storage) {
        storage->mesh_remove_surface(p_mesh, p_index);
    }
}

int VisualServerRaster::mesh_get_surface_count(RID p_mesh) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_get_surface_count(p_mesh) : 0;
}

void VisualServerRaster::mesh_set_custom_aabb(RID p_mesh, const AABB &p_aabb) {
    RasterizerStorage *storage = _storage();
    if (storage) {
        storage->mesh_set_custom_aabb(p_mesh, p_aabb);
    }
}

AABB VisualServerRaster::mesh_get_custom_aabb(RID p_mesh) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->mesh_get_custom_aabb(p_mesh) : AABB();
}

void VisualServerRaster::mesh_clear(RID p_mesh) {
    RasterizerStorage *storage = _storage();
    if (storage) {
        storage->mesh_clear(p_mesh);
    }
}

int VisualServerRaster::light_get_type(RID p_light) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->light_get_type(p_light) : 0;
}

RID VisualServerRaster::lightmap_capture_create() {
    RasterizerStorage *storage = _storage();
    return storage ? storage->lightmap_capture_create() : RID();
}

void VisualServerRaster::lightmap_capture_set_energy(RID p_capture, float p_energy) {
    RasterizerStorage *storage = _storage();
    if (storage) {
        storage->lightmap_capture_set_energy(p_capture, p_energy);
    }
}

float VisualServerRaster::lightmap_capture_get_energy(RID p_capture) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->lightmap_capture_get_energy(p_capture) : 0.0f;
}

PoolVector<uint8_t> VisualServerRaster::lightmap_capture_get_octree(RID p_capture) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->lightmap_capture_get_octree(p_capture) : PoolVector<uint8_t>();
}

RID VisualServerRaster::directional_light_create() {
    RasterizerStorage *storage = _storage();
    return storage ? storage->light_create(0) : RID();
}

RID VisualServerRaster::omni_light_create() {
    RasterizerStorage *storage = _storage();
    return storage ? storage->light_create(1) : RID();
}

RID VisualServerRaster::spot_light_create() {
    RasterizerStorage *storage = _storage();
    return storage ? storage->light_create(2) : RID();
}

int VisualServerRaster::get_base_type(RID p_rid) const {
    RasterizerStorage *storage = _storage();
    return storage ? storage->get_base_type(p_rid) : (int)INSTANCE_NONE;
}

// -- Canvases ---------------------------------------------------------------------------------------

RID VisualServerRaster::canvas_create() {
    changes++;
    return canvases.make(memnew(Canvas));
}

void VisualServerRaster::canvas_set_parent(RID p_canvas, RID p_parent, float p_scale) {
    changes++;
    Canvas *canvas = canvases.get(p_canvas);
    ERR_FAIL_COND(!canvas);
    canvas->parent = p_parent;
    canvas->parent_scale = p_scale;
}

// -- Viewports --------------------------------------------------------------------------------------

RID VisualServerRaster::viewport_create() {
    changes++;
    return viewports.make(memnew(Viewport));
}

void VisualServerRaster::viewport_set_size(RID p_viewport, int p_width, int p_height) {
    changes++;
    Viewport *viewport = viewports.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    ERR_FAIL_COND(p_width < 0 || p_height < 0);
    viewport->width = p_width;
    viewport->height = p_height;
}

void VisualServerRaster::viewport_set_active(RID p_viewport, bool p_active) {
    changes++;
    Viewport *viewport = viewports.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    viewport->active = p_active;
}

void VisualServerRaster::viewport_attach_canvas(RID p_viewport, RID p_canvas) {
    changes++;
    Viewport *viewport = viewports.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    ERR_FAIL_COND(viewport->canvas_map.has(p_canvas));
    Canvas *canvas = canvases.get(p_canvas);
    ERR_FAIL_COND(!canvas);
    canvas->viewports.insert(p_viewport);
    viewport->canvas_map[p_canvas] = CanvasEntry();
}

void VisualServerRaster::viewport_remove_canvas(RID p_viewport, RID p_canvas) {
    changes++;
    Viewport *viewport = viewports.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    Canvas *canvas = canvases.get(p_canvas);
    ERR_FAIL_COND(!canvas);
    viewport->canvas_map.erase(p_canvas);
    canvas->viewports.erase(p_viewport);
}

void VisualServerRaster::viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Transform2D &p_offset) {
    changes++;
    Viewport *viewport = viewports.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    ERR_FAIL_COND(!viewport->canvas_map.has(p_canvas));
    viewport->canvas_map[p_canvas].transform = p_offset;
}

void VisualServerRaster::viewport_set_canvas_stacking(RID p_viewport, RID p_canvas, int p_layer, int p_sublayer) {
    changes++;
    Viewport *viewport = viewports.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    ERR_FAIL_COND(!viewport->canvas_map.has(p_canvas));
    CanvasEntry &entry = viewport->canvas_map[p_canvas];
    entry.layer = p_layer;
    entry.sublayer = p_sublayer;
}

void VisualServerRaster::viewport_set_scenario(RID p_viewport, RID p_scenario) {
    changes++;
    Viewport *viewport = viewports.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    ERR_FAIL_COND(p_scenario.is_valid() && !scenarios.owns(p_scenario));
    viewport->scenario = p_scenario;
}

// -- Scenarios --------------------------------------------------------------------------------------

RID VisualServerRaster::scenario_create() {
    changes++;
    return scenarios.make(memnew(Scenario));
}

void VisualServerRaster::scenario_set_reflection_atlas_size(RID p_scenario, int p_size, int p_subdiv) {
    changes++;
    Scenario *scenario = scenarios.get(p_scenario);
    ERR_FAIL_COND(!scenario);
    scenario->reflection_atlas_size = p_size;
    scenario->reflection_atlas_subdiv = p_subdiv;
}

// -- Whole server -----------------------------------------------------------------------------------

void VisualServerRaster::black_bars_set_margins(int p_left, int p_top, int p_right, int p_bottom) {
    changes++;
    black_bars[0] = p_left;
    black_bars[1] = p_top;
    black_bars[2] = p_right;
    black_bars[3] = p_bottom;
}

void VisualServerRaster::set_interpolation_active(bool p_active) {
    changes++;
    interpolation_active = p_active;
}

void VisualServerRaster::set_default_clear_color(const Color &p_color) {
    changes++;
    default_clear_color = p_color;
}

void VisualServerRaster::set_boot_image_color(const Color &p_color, bool p_scale, bool p_use_filter) {
    changes++;
    if (rasterizer) {
        rasterizer->set_boot_image(p_color, p_scale, p_use_filter);
    }
}

void VisualServerRaster::free(RID p_rid) {
    changes++;
    if (rasterizer && rasterizer->get_storage() && rasterizer->get_storage()->free(p_rid)) {
        return;
    }
    if (Canvas *canvas = canvases.get(p_rid)) {
        // A freed canvas leaves every viewport it was attached to.
        for (Set<RID>::Element *e = canvas->viewports.front(); e; e = e->next()) {
            Viewport *viewport = viewports.get(e->get());
            if (viewport) {
                viewport->canvas_map.erase(p_rid);
            }
        }
        canvases.free(p_rid);
        return;
    }
    if (Viewport *viewport = viewports.get(p_rid)) {
        for (Map<RID, CanvasEntry>::Element *e = viewport->canvas_map.front(); e; e = e->next()) {
            Canvas *canvas = canvases.get(e->key());
            if (canvas) {
                canvas->viewports.erase(p_rid);
            }
        }
        viewports.free(p_rid);
        return;
    }
    if (scenarios.free(p_rid)) {
        return;
    }
    if (rasterizer && rasterizer->get_scene() && rasterizer->get_scene()->free(p_rid)) {
        return;
    }
    ERR_FAIL_MSG("Invalid ID.");
}

void VisualServerRaster::init() {
    if (rasterizer) {
        rasterizer->initialize();
    }
}

void VisualServerRaster::finish() {
    if (rasterizer) {
        rasterizer->finalize();
    }
}

bool VisualServerRaster::has_pending_changes(int p_priority) const {
    // Every recorded change counts as high priority: the headless back end keeps no lower kind.
    (void)p_priority;
    return changes > 0;
}

void VisualServerRaster::render_frame(bool p_swap_buffers, double p_frame_step) {
    if (!rasterizer) {
        return;
    }
    rasterizer->begin_frame(p_frame_step);
    rasterizer->end_frame(p_swap_buffers);
}

VisualServerRaster::VisualServerRaster() {
    use_bvh = GLOBAL_DEF("rendering/quality/spatial_partitioning/use_bvh", true);
    GLOBAL_DEF("rendering/quality/spatial_partitioning/bvh_collision_margin", 0.1);
    ProjectSettings::get_singleton()->set_custom_property_info(
        "rendering/quality/spatial_partitioning/bvh_collision_margin",
        PropertyInfo(Variant::REAL, "rendering/quality/spatial_partitioning/bvh_collision_margin", PROPERTY_HINT_RANGE,
                     "0.0,2.0,0.01"));
    rasterizer = Rasterizer::create();
}

VisualServerRaster::~VisualServerRaster() {
    if (rasterizer) {
        memdelete(rasterizer);
    }
}
