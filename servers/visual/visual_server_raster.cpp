#include "servers/visual/visual_server_raster.h"

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"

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
