/*
 * Keeps a record per viewport, addressed by RID, and draws the active ones each time
 * draw_viewports runs. Setters look the record up, then store a value for drawing to read later,
 * push it to the render target or shadow atlas, or do both. draw_viewports sorts the active list,
 * skips what need not be drawn, binds each render target and hands over to _draw_viewport, which
 * layers 3D, lights, shadows and canvases. Viewports and canvases refer to each other, so
 * attaching, removing and freeing must keep both sides in step. Drawing also changes records:
 * one-shot update and clear modes are used up there.
 */
#include "servers/visual/visual_server_viewport.h"

// Sections: records and settings; canvases of a viewport; free; drawing (draw_viewports and the
// per-viewport step with its light gathering).

#include "core/math/geometry.h"
#include "servers/arvr/arvr_interface.h"
#include "servers/arvr_server.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"

// A screen coordinate truncated to int; values out of the int range (or NaN) are clamped rather
// than converted, which would be undefined.
static int _screen_int(real_t p_value) {
    // Written as a negated comparison so that NaN, which fails every ordering test, also lands
    // here and comes out as 0. Negative infinity gives INT32_MIN.
    if (!(p_value > real_t(INT32_MIN))) {
        return p_value > 0 ? INT32_MAX : (p_value < 0 ? INT32_MIN : 0);
    }
    // In single precision INT32_MAX rounds up to 2147483648, which no longer fits an int, so
    // equality has to be caught here as well.
    if (p_value >= real_t(INT32_MAX)) {
        return INT32_MAX;
    }
    // Truncates toward zero: 12.9 becomes 12 and -3.7 becomes -3.
    return int(p_value);
}

// -- Records and settings ---------------------------------------------------------------------------

RID VisualServerViewport::viewport_create() {
    // The record starts with a render target and a shadow atlas of its own; free() releases both,
    // so neither may be shared with another viewport.
    Viewport *viewport = memnew(Viewport);
    const RID rid = viewport_owner.make(viewport);
    viewport->self = rid;
    viewport->render_target = VisualComponents::storage->render_target_create();
    viewport->shadow_atlas = VisualComponents::scene_renderer->shadow_atlas_create();
    return rid;
}

void VisualServerViewport::viewport_set_use_arvr(RID p_viewport, bool p_use_arvr) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    // An unchanged value returns early, so the render target is not resized for nothing.
    if (viewport->use_arvr == p_use_arvr) {
        return;
    }
    viewport->use_arvr = p_use_arvr;
    if (!viewport->use_arvr && viewport->size.width > 0 && viewport->size.height > 0) {
        // Back to its own size.
        VisualComponents::storage->render_target_set_size(viewport->render_target, viewport->size.width,
                                                          viewport->size.height);
    }
}

void VisualServerViewport::viewport_set_size(RID p_viewport, int p_width, int p_height) {
    // Either negative component would reach the render target: both must be at least 0.
    ERR_FAIL_COND(p_width < 0 || p_height < 0);
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    // The size is recorded even while AR/VR is on, although the render target is left alone in
    // that case.
    viewport->size = Size2i(p_width, p_height);
    if (!viewport->use_arvr) {
        // With AR/VR the interface decides the size.
        VisualComponents::storage->render_target_set_size(viewport->render_target, p_width, p_height);
    }
}

// Adds the viewport to, or takes it off, the list that draw_viewports walks. The list holds plain
// pointers, which is why free() has to take the viewport off too.
void VisualServerViewport::viewport_set_active(RID p_viewport, bool p_active) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    if (p_active) {
        // A second entry for the same viewport would have it drawn twice per pass, and a single
        // erase would then leave one behind.
        ERR_FAIL_COND_MSG(active_viewports.find(viewport) != -1,
                          "Can't make active a Viewport that is already active.");
        active_viewports.push_back(viewport);
    } else {
        active_viewports.erase(viewport);
    }
}

void VisualServerViewport::viewport_set_parent_viewport(RID p_viewport, RID p_parent_viewport) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    // Just the RID is stored, without checking that it names a viewport. ViewportSort compares it
    // with the other viewport's self to put the child first.
    viewport->parent = p_parent_viewport;
}

// Records the rectangle and screen for the blit in draw_viewports. A rectangle other than Rect2()
// also counts as visible there, so attaching is enough to get an active viewport drawn unless its
// update mode is disabled or its size is too small.
void VisualServerViewport::viewport_attach_to_screen(RID p_viewport, const Rect2 &p_rect, int p_screen) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    if (VisualComponents::rasterizer->is_low_end() && viewport->viewport_render_direct_to_screen) {
        // A direct-to-screen target is the screen rectangle itself.
        VisualComponents::storage->render_target_set_size(viewport->render_target, _screen_int(p_rect.size.x),
                                                          _screen_int(p_rect.size.y));
        VisualComponents::storage->render_target_set_position(viewport->render_target, _screen_int(p_rect.position.x),
                                                              _screen_int(p_rect.position.y));
    }
    viewport->viewport_to_screen = p_screen;
    viewport->viewport_to_screen_rect = p_rect;
}

// Works together with viewport_attach_to_screen in either call order: whichever comes second finds
// the other's value in the record and applies the rectangle to the render target.
void VisualServerViewport::viewport_set_render_direct_to_screen(RID p_viewport, bool p_enable) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    if (p_enable == viewport->viewport_render_direct_to_screen) {
        return;
    }
    // Turning the mode off gives the target its own origin and size back, since on a low-end
    // rasterizer it may still carry the screen rectangle.
    if (!p_enable) {
        VisualComponents::storage->render_target_set_position(viewport->render_target, 0, 0);
        VisualComponents::storage->render_target_set_size(viewport->render_target, viewport->size.x, viewport->size.y);
    }
    VisualComponents::storage->render_target_set_flag(viewport->render_target, 7, p_enable);
    viewport->viewport_render_direct_to_screen = p_enable;
    // Without an attached rectangle there is nothing to apply yet; viewport_attach_to_screen does
    // it later, because the field set just above is already true by then.
    if (VisualComponents::rasterizer->is_low_end() && viewport->viewport_to_screen_rect != Rect2() && p_enable) {
        const Rect2 &rect = viewport->viewport_to_screen_rect;
        VisualComponents::storage->render_target_set_size(viewport->render_target, _screen_int(rect.size.x),
                                                          _screen_int(rect.size.y));
        VisualComponents::storage->render_target_set_position(viewport->render_target, _screen_int(rect.position.x),
                                                              _screen_int(rect.position.y));
    }
}

// Undoes viewport_attach_to_screen. The direct-to-screen setting itself stays on, so a later
// attach applies the new rectangle to the target again.
void VisualServerViewport::viewport_detach(RID p_viewport) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    if (VisualComponents::rasterizer->is_low_end() && viewport->viewport_render_direct_to_screen) {
        VisualComponents::storage->render_target_set_position(viewport->render_target, 0, 0);
        VisualComponents::storage->render_target_set_size(viewport->render_target, viewport->size.x, viewport->size.y);
    }
    // An empty rectangle makes ViewportSort treat the viewport as off-screen and stops the blit.
    // From then on its update mode alone decides whether it is drawn.
    viewport->viewport_to_screen_rect = Rect2();
    viewport->viewport_to_screen = 0;
}

// VIEWPORT_UPDATE_ONCE is a request, not a lasting state: draw_viewports turns it into
// VIEWPORT_UPDATE_DISABLED after the draw, so another single update needs another call.
void VisualServerViewport::viewport_set_update_mode(RID p_viewport, VisualServer::ViewportUpdateMode p_mode) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    viewport->update_mode = p_mode;
}

void VisualServerViewport::viewport_set_vflip(RID p_viewport, bool p_enable) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    VisualComponents::storage->render_target_set_flag(viewport->render_target, 0, p_enable);
}

// VIEWPORT_CLEAR_ONLY_NEXT_FRAME is likewise replaced by VIEWPORT_CLEAR_NEVER once _draw_viewport
// has cleared.
void VisualServerViewport::viewport_set_clear_mode(RID p_viewport, VisualServer::ViewportClearMode p_clear_mode) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    viewport->clear_mode = p_clear_mode;
}

RID VisualServerViewport::viewport_get_texture(RID p_viewport) const {
    const Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND_V(!viewport, RID());
    return VisualComponents::storage->render_target_get_texture(viewport->render_target);
}

// Generates setters that do nothing but store the value after the RID check. A setting that must
// also reach the render target or the scene renderer can't use this and needs a written-out method
// like those below.
#define VIEWPORT_FIELD_SETTER(m_name, m_type, m_field)                                                                 \
    void VisualServerViewport::m_name(RID p_viewport, m_type p_value) {                                                \
        Viewport *viewport = viewport_owner.get(p_viewport);                                                           \
        ERR_FAIL_COND(!viewport);                                                                                      \
        viewport->m_field = p_value;                                                                                   \
    }

VIEWPORT_FIELD_SETTER(viewport_set_hide_scenario, bool, hide_scenario)
VIEWPORT_FIELD_SETTER(viewport_set_hide_canvas, bool, hide_canvas)
VIEWPORT_FIELD_SETTER(viewport_set_disable_environment, bool, disable_environment)
VIEWPORT_FIELD_SETTER(viewport_set_disable_3d, bool, disable_3d)
VIEWPORT_FIELD_SETTER(viewport_attach_camera, RID, camera)
VIEWPORT_FIELD_SETTER(viewport_set_scenario, RID, scenario)
VIEWPORT_FIELD_SETTER(viewport_set_global_canvas_transform, const Transform2D &, global_transform)
VIEWPORT_FIELD_SETTER(viewport_set_debug_draw, VisualServer::ViewportDebugDraw, debug_draw)

#undef VIEWPORT_FIELD_SETTER

void VisualServerViewport::viewport_set_keep_3d_linear(RID p_viewport, bool p_keep_3d_linear) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    // Held in two places, the record and a render target flag, so both have to be changed
    // together.
    viewport->keep_3d_linear = p_keep_3d_linear;
    VisualComponents::storage->render_target_set_flag(viewport->render_target, 6, p_keep_3d_linear);
}

void VisualServerViewport::viewport_set_transparent_background(RID p_viewport, bool p_enabled) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    // The flag informs the render target, while the field picks the clear color in _draw_viewport:
    // fully transparent black instead of clear_color. Setting one without the other would make the
    // two disagree.
    VisualComponents::storage->render_target_set_flag(viewport->render_target, 1, p_enabled);
    viewport->transparent_bg = p_enabled;
}

void VisualServerViewport::viewport_set_shadow_atlas_size(RID p_viewport, int p_size) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    viewport->shadow_atlas_size = p_size;
    // The atlas belongs to this viewport alone and is passed to the scene on each 3D draw.
    VisualComponents::scene_renderer->shadow_atlas_set_size(viewport->shadow_atlas, p_size);
}

void VisualServerViewport::viewport_set_shadow_atlas_quadrant_subdivision(RID p_viewport, int p_quadrant,
                                                                          int p_subdiv) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    VisualComponents::scene_renderer->shadow_atlas_set_quadrant_subdivision(viewport->shadow_atlas, p_quadrant,
                                                                            p_subdiv);
}

void VisualServerViewport::viewport_set_msaa(RID p_viewport, VisualServer::ViewportMSAA p_msaa) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    VisualComponents::storage->render_target_set_msaa(viewport->render_target, p_msaa);
}

void VisualServerViewport::viewport_set_use_fxaa(RID p_viewport, bool p_fxaa) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    VisualComponents::storage->render_target_set_use_fxaa(viewport->render_target, p_fxaa);
}

void VisualServerViewport::viewport_set_use_debanding(RID p_viewport, bool p_debanding) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    VisualComponents::storage->render_target_set_use_debanding(viewport->render_target, p_debanding);
}

void VisualServerViewport::viewport_set_sharpen_intensity(RID p_viewport, float p_intensity) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    VisualComponents::storage->render_target_set_sharpen_intensity(viewport->render_target, p_intensity);
}

void VisualServerViewport::viewport_set_hdr(RID p_viewport, bool p_enabled) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    VisualComponents::storage->render_target_set_flag(viewport->render_target, 5, p_enabled);
}

void VisualServerViewport::viewport_set_use_32_bpc_depth(RID p_viewport, bool p_enabled) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    VisualComponents::storage->render_target_set_flag(viewport->render_target, 8, p_enabled);
}

// Translates one usage value into three independent render target flags. For example,
// VIEWPORT_USAGE_3D_NO_EFFECTS sets flag 3 to false, flag 2 to true and flag 4 to false.
void VisualServerViewport::viewport_set_usage(RID p_viewport, VisualServer::ViewportUsage p_usage) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    // Flags 3 (no 3D), 2 (no 3D effects) and 4 (no sampling), in that order.
    bool no_3d;
    bool no_effects;
    bool no_sampling;
    switch (p_usage) {
    case VisualServer::VIEWPORT_USAGE_2D:
        no_3d = true;
        no_effects = true;
        no_sampling = false;
        break;
    case VisualServer::VIEWPORT_USAGE_2D_NO_SAMPLING:
        no_3d = true;
        no_effects = true;
        no_sampling = true;
        break;
    case VisualServer::VIEWPORT_USAGE_3D:
        no_3d = false;
        no_effects = false;
        no_sampling = false;
        break;
    case VisualServer::VIEWPORT_USAGE_3D_NO_EFFECTS:
        no_3d = false;
        no_effects = true;
        no_sampling = false;
        break;
    default:
        // An unknown usage leaves the flags and disable_3d_by_usage as they were, since nothing
        // has been written at this point.
        return;
    }
    VisualComponents::storage->render_target_set_flag(viewport->render_target, 3, no_3d);
    VisualComponents::storage->render_target_set_flag(viewport->render_target, 2, no_effects);
    VisualComponents::storage->render_target_set_flag(viewport->render_target, 4, no_sampling);
    // Kept apart from disable_3d so that changing the usage does not overwrite what the caller
    // chose there. Either one being true keeps the camera from being rendered.
    viewport->disable_3d_by_usage = no_3d;
}

// Returns the counters stored by the viewport's last ordinary draw. The AR/VR path in
// draw_viewports captures none, so it leaves the earlier values in place. An index out of range
// gives -1.
int VisualServerViewport::viewport_get_render_info(RID p_viewport, VisualServer::ViewportRenderInfo p_info) {
    ERR_FAIL_INDEX_V(p_info, VisualServer::VIEWPORT_RENDER_INFO_MAX, -1);
    const Viewport *viewport = viewport_owner.get(p_viewport);
    if (!viewport) {
        return 0; // a viewport being freed may still be asked
    }
    return viewport->render_info[p_info];
}

// -- Canvases of a viewport -------------------------------------------------------------------------

void VisualServerViewport::viewport_attach_canvas(RID p_viewport, RID p_canvas) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    // Attaching again would replace the entry with a fresh CanvasData and lose the transform and
    // layers set for it.
    ERR_FAIL_COND(viewport->canvas_map.has(p_canvas));
    VisualServerCanvas::Canvas *canvas = VisualComponents::canvas->canvas_owner.get(p_canvas);
    ERR_FAIL_COND(!canvas);
    // The link is kept on both sides: the canvas stores the viewport's RID, the viewport a pointer
    // to the canvas. The pointer is used unchecked while drawing, so a canvas has to be removed
    // from its viewports before it goes away.
    canvas->viewports.insert(p_viewport);
    Viewport::CanvasData data;
    data.canvas = canvas;
    viewport->canvas_map[p_canvas] = data;
}

void VisualServerViewport::viewport_remove_canvas(RID p_viewport, RID p_canvas) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    VisualServerCanvas::Canvas *canvas = VisualComponents::canvas->canvas_owner.get(p_canvas);
    // Stops before the viewport's own entry is erased, so an entry for an unknown canvas stays in
    // canvas_map. That is why free() erases the key once more itself.
    ERR_FAIL_COND(!canvas);
    viewport->canvas_map.erase(p_canvas);
    canvas->viewports.erase(p_viewport);
}

void VisualServerViewport::viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Transform2D &p_offset) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    // Indexing a Map with an absent key inserts one, which here would be an entry without a valid
    // canvas for the draw loops to follow. The check prevents that, as does the one in
    // viewport_set_canvas_stacking.
    ERR_FAIL_COND(!viewport->canvas_map.has(p_canvas));
    viewport->canvas_map[p_canvas].transform = p_offset;
}

void VisualServerViewport::viewport_set_canvas_stacking(RID p_viewport, RID p_canvas, int p_layer, int p_sublayer) {
    Viewport *viewport = viewport_owner.get(p_viewport);
    ERR_FAIL_COND(!viewport);
    ERR_FAIL_COND(!viewport->canvas_map.has(p_canvas));
    // Takes effect at the next draw, where the CanvasKey order is built afresh from these two
    // values.
    viewport->canvas_map[p_canvas].layer = p_layer;
    viewport->canvas_map[p_canvas].sublayer = p_sublayer;
}

// -- Free -------------------------------------------------------------------------------------------

bool VisualServerViewport::free(RID p_rid) {
    Viewport *viewport = viewport_owner.get(p_rid);
    if (!viewport) {
        return false;
    }
    VisualComponents::storage->free(viewport->render_target);
    VisualComponents::scene_renderer->free(viewport->shadow_atlas);
    // Takes the first entry anew on each round because erasing invalidates the element just read.
    // The key is copied out first for the same reason.
    while (viewport->canvas_map.front()) {
        const RID canvas = viewport->canvas_map.front()->key();
        // The canvas side is cleared by viewport_remove_canvas; an entry whose canvas is gone
        // (which the canvas component never leaves behind) is dropped all the same.
        viewport_remove_canvas(p_rid, canvas);
        viewport->canvas_map.erase(canvas);
    }
    viewport->scenario = RID();
    // Without this draw_viewports would still reach the viewport through the active list.
    active_viewports.erase(viewport);
    // Has to come after the loop above, as viewport_remove_canvas looks the viewport up through
    // its RID.
    viewport_owner.free(p_rid);
    return true;
}

// -- Drawing ----------------------------------------------------------------------------------------

namespace {

// The drawing order of a canvas inside one viewport: by layer, then sublayer, then canvas id.
struct CanvasKey {
    // The layer sits in the upper 32 bits and the sublayer is added below it, so one integer
    // comparison orders by both.
    int64_t stacking = 0;
    RID canvas;

    bool operator<(const CanvasKey &p_key) const {
        if (stacking == p_key.stacking) {
            // The tie-break is needed for more than a stable order: a Map treats keys that compare
            // equal as one, so two canvases with the same layer and sublayer would otherwise
            // overwrite each other and one would not be drawn.
            return canvas < p_key.canvas;
        }
        return stacking < p_key.stacking;
    }
    // The shift keeps the sign. Layer 2, sublayer 3 is stored as 8589934595 and gives 2 back;
    // layer -1, sublayer 5 is stored as -4294967291 and gives -1.
    int get_layer() const { return int(stacking >> 32); }

    CanvasKey() {}
    CanvasKey(const RID &p_canvas, int p_layer, int p_sublayer) : canvas(p_canvas) {
        const int64_t sign = p_layer < 0 ? -1 : 1;
        // Shifts the magnitude and applies the sign afterwards, which avoids left-shifting a
        // negative number. The sublayer is added after the sign, so a higher sublayer sorts later
        // within negative layers too.
        stacking = sign * ((int64_t(p_layer < 0 ? -int64_t(p_layer) : p_layer)) << 32) + p_sublayer;
    }
};

// Off-screen viewports first, and a viewport before the one it feeds.
struct ViewportSort {
    bool operator()(const VisualServerViewport::Viewport *p_left, const VisualServerViewport::Viewport *p_right) const {
        // Just the size decides here, so the position of the rectangle plays no part.
        const bool left_to_screen = p_left->viewport_to_screen_rect.size != Size2();
        const bool right_to_screen = p_right->viewport_to_screen_rect.size != Size2();
        if (left_to_screen == right_to_screen) {
            return p_left->parent == p_right->self;
        }
        // Reached when exactly one of the two goes to the screen. With an off-screen left and a
        // 640x480 rectangle on the right this is true, so the off-screen one is drawn first and
        // its texture is ready for use.
        return right_to_screen;
    }
};

} // namespace

// Builds the matrix from canvas to viewport coordinates: the viewport's global transform, then the
// parent canvas's transform if that parent is attached to the same viewport, then the canvas's
// own. The light, occluder and drawing passes all call it with the same size, so their results
// line up.
static Transform2D _canvas_get_transform(VisualServerViewport::Viewport *p_viewport,
                                         VisualServerCanvas::Canvas *p_canvas,
                                         const VisualServerViewport::Viewport::CanvasData &p_canvas_data,
                                         const Vector2 &p_viewport_size) {
    Transform2D xf = p_viewport->global_transform;
    float scale = 1.0f;
    if (const Map<RID, VisualServerViewport::Viewport::CanvasData>::Element *e =
            p_viewport->canvas_map.find(p_canvas->parent)) {
        xf = xf * e->get().transform;
        scale = p_canvas->parent_scale;
    }
    xf = xf * p_canvas_data.transform;
    if (scale != 1.0f && !VisualComponents::canvas->disable_scale) {
        // Scales about the viewport's center rather than its origin. At 800x600 with scale 0.5 the
        // pivot is (400, 300), so a point at (0, 0) moves to (200, 150) while the center stays
        // put.
        const Vector2 pivot = p_viewport_size * 0.5f;
        Transform2D xfpivot;
        xfpivot.set_origin(pivot);
        Transform2D xfscale;
        xfscale.scale(Vector2(scale, scale));
        // Each step multiplies from the left, so it applies after the canvas transform: move the
        // pivot to the origin, scale, move back. Swapping the steps would shift the picture.
        xf = xfpivot.affine_inverse() * xf;
        xf = xfscale * xf;
        xf = xfpivot * xf;
    }
    return xf;
}

// Renders the camera into the target that draw_viewports has bound. The eye matters just on the
// AR/VR branch; an ordinary viewport takes the plain camera call.
void VisualServerViewport::_draw_3d(Viewport *p_viewport, ARVRInterface::Eyes p_eye) {
    Ref<ARVRInterface> arvr_interface;
    if (ARVRServer *arvr = ARVRServer::get_singleton()) {
        arvr_interface = arvr->get_primary_interface();
    }
    const Size2 size(p_viewport->size.width, p_viewport->size.height);
    if (p_viewport->use_arvr && arvr_interface.is_valid()) {
        VisualComponents::scene->render_camera(arvr_interface, p_eye, p_viewport->camera, p_viewport->scenario, size,
                                               p_viewport->shadow_atlas);
        return;
    }
    VisualComponents::scene->render_camera(p_viewport->camera, p_viewport->scenario, size, p_viewport->shadow_atlas);
}

// Draws one viewport, or one eye of it, into the current render target. The sequence is clear, 3D
// unless it belongs between canvases, light gathering, shadow buffers, rebinding the target, then
// the canvases from the lowest key to the highest.
void VisualServerViewport::_draw_viewport(Viewport *p_viewport, ARVRInterface::Eyes p_eye) {
    VisualServerScene *scene = VisualComponents::scene;
    VisualServerCanvas *canvas_component = VisualComponents::canvas;
    RasterizerScene *scene_renderer = VisualComponents::scene_renderer;

    // An environment that shows the canvas as background puts the 3D scene between canvas layers.
    bool draw_canvas_bg = false;
    int canvas_max_layer = 0;
    // With the canvas hidden draw_canvas_bg stays false, so the 3D scene is drawn up front and the
    // early return further down does not skip it.
    if (!p_viewport->hide_canvas && !p_viewport->disable_environment) {
        const VisualServerScene::Scenario *scenario = scene->scenario_owner.get(p_viewport->scenario);
        if (scenario && scene_renderer->is_environment(scenario->environment)) {
            draw_canvas_bg =
                scene_renderer->environment_get_background(scenario->environment) == VisualServer::ENV_BG_CANVAS;
            canvas_max_layer = scene_renderer->environment_get_canvas_max_layer(scenario->environment);
        }
    }
    // An unset or freed camera fails the ownership test, so it counts the same as 3D being
    // disabled.
    const bool can_draw_3d =
        !p_viewport->disable_3d && !p_viewport->disable_3d_by_usage && scene->camera_owner.owns(p_viewport->camera);
    // Used when the 3D scene goes between canvases. Without a usable camera it still renders an
    // empty scene, so the scenario gets its pass at that point in the order.
    auto draw_3d_step = [&]() {
        if (can_draw_3d) {
            _draw_3d(p_viewport, p_eye);
        } else {
            scene->render_empty_scene(p_viewport->scenario, p_viewport->shadow_atlas);
        }
    };

    if (p_viewport->clear_mode != VisualServer::VIEWPORT_CLEAR_NEVER) {
        VisualComponents::rasterizer->clear_render_target(p_viewport->transparent_bg ? Color(0, 0, 0, 0) : clear_color);
        if (p_viewport->clear_mode == VisualServer::VIEWPORT_CLEAR_ONLY_NEXT_FRAME) {
            // The one-shot request is spent as soon as the clear has been issued, and the target
            // keeps its contents in later draws.
            p_viewport->clear_mode = VisualServer::VIEWPORT_CLEAR_NEVER;
        }
    }
    const bool drew_3d_first = can_draw_3d && !draw_canvas_bg;
    if (drew_3d_first) {
        _draw_3d(p_viewport, p_eye);
    }
    if (p_viewport->hide_canvas) {
        return;
    }

    const Rect2 clip_rect(0, 0, p_viewport->size.x, p_viewport->size.y);
    // Three linked lists threaded through the lights themselves by filter_next, shadows_next and
    // mask_next. One light can be in all three at once. The links are rewritten for each viewport,
    // so they hold just for this call.
    RasterizerCanvas::Light *lights = nullptr;
    RasterizerCanvas::Light *lights_with_shadow = nullptr;
    RasterizerCanvas::Light *lights_with_mask = nullptr;
    Rect2 shadow_rect;
    // Sorted by stacking, with pointers into the viewport's own canvas_map. That map must not gain
    // or lose entries until the drawing loop below is done.
    Map<CanvasKey, Viewport::CanvasData *> canvas_map;

    // Lights of every canvas that reach the viewport.
    for (Map<RID, Viewport::CanvasData>::Element *e = p_viewport->canvas_map.front(); e; e = e->next()) {
        VisualServerCanvas::Canvas *canvas = static_cast<VisualServerCanvas::Canvas *>(e->get().canvas);
        const Transform2D xf = _canvas_get_transform(p_viewport, canvas, e->get(), clip_rect.size);
        for (Set<RasterizerCanvas::Light *>::Element *l = canvas->lights.front(); l; l = l->next()) {
            RasterizerCanvas::Light *cl = l->get();
            if (!cl->enabled || cl->texture.is_null()) {
                continue;
            }
            Vector2 tsize = VisualComponents::storage->texture_size_with_proxy(cl->texture);
            // A texture without area would give a scale that can't be inverted for
            // light_shader_transform.
            if (tsize.x == 0 || tsize.y == 0) {
                continue;
            }
            tsize *= cl->scale;
            // Centers the light's rectangle on texture_offset. A 256x256 texture at scale 2 with
            // no offset gives a size of 512x512 starting at (-256, -256).
            cl->rect_cache = Rect2(cl->texture_offset - tsize / 2.0f, tsize);
            cl->transform_cache = xf * cl->transform;
            // Lights that miss the viewport join no list, so they light nothing and their shadows
            // cost nothing.
            if (clip_rect.intersects_transformed_rect(cl->transform_cache, cl->rect_cache)) {
                cl->filter_next = lights;
                lights = cl;
                cl->texture_cache = nullptr;
                // This matrix maps the unit square onto the light's rectangle. Its inverse,
                // combined with the light's transform, takes viewport coordinates to 0..1 across
                // the light: with the 512x512 rectangle above and an identity transform, (0, 0)
                // becomes (0.5, 0.5).
                Transform2D scale;
                scale.scale(cl->rect_cache.size);
                scale.elements[2] = cl->rect_cache.position;
                cl->light_shader_transform = (cl->transform_cache * scale).affine_inverse();
                cl->light_shader_position = cl->transform_cache.get_origin();
                if (cl->shadow_buffer.is_valid()) {
                    cl->shadows_next = lights_with_shadow;
                    const Rect2 light_rect = cl->transform_cache.xform(cl->rect_cache);
                    // The first light sets the rectangle outright, because merging with the empty
                    // initial one would stretch the area to the origin. The test relies on
                    // lights_with_shadow not yet including this light, so the list head must be
                    // updated afterwards.
                    shadow_rect = lights_with_shadow == nullptr ? light_rect : shadow_rect.merge(light_rect);
                    lights_with_shadow = cl;
                    // The rectangle's diagonal, so it is at least as long as any distance within
                    // the rectangle. For 512x512 it is about 724.
                    cl->radius_cache = cl->rect_cache.size.length();
                }
                if (cl->mode == VisualServer::CANVAS_LIGHT_MODE_MASK) {
                    cl->mask_next = lights_with_mask;
                    lights_with_mask = cl;
                }
            }
            // Runs for each enabled light with a usable texture, including those outside the
            // viewport.
            VisualComponents::canvas_renderer->light_internal_update(cl->light_internal, cl);
        }
        canvas_map[CanvasKey(e->key(), e->get().layer, e->get().sublayer)] = &e->get();
    }

    if (lights_with_shadow) {
        // Occluders that can cast into the lit area.
        RasterizerCanvas::LightOccluderInstance *occluders = nullptr;
        for (Map<RID, Viewport::CanvasData>::Element *e = p_viewport->canvas_map.front(); e; e = e->next()) {
            VisualServerCanvas::Canvas *canvas = static_cast<VisualServerCanvas::Canvas *>(e->get().canvas);
            const Transform2D xf = _canvas_get_transform(p_viewport, canvas, e->get(), clip_rect.size);
            for (Set<RasterizerCanvas::LightOccluderInstance *>::Element *o = canvas->occluders.front(); o;
                 o = o->next()) {
                RasterizerCanvas::LightOccluderInstance *occluder = o->get();
                if (!occluder->enabled) {
                    continue;
                }
                occluder->xform_cache = xf * occluder->xform;
                // Tested against the merged area of all shadow lights, which allows one occluder
                // list to serve them all. A given light may therefore receive occluders beyond its
                // own rectangle.
                if (shadow_rect.intersects_transformed_rect(occluder->xform_cache, occluder->aabb_cache)) {
                    occluder->next = occluders;
                    occluders = occluder;
                }
            }
        }
        for (RasterizerCanvas::Light *light = lights_with_shadow; light; light = light->shadows_next) {
            // The inverse transform takes viewport coordinates into the light's space, matching
            // the occluders' xform_cache. The two distances follow from the radius: for 724 they
            // are about 0.724 and 796. The resulting matrix is written into the light's
            // shadow_matrix_cache.
            VisualComponents::canvas_renderer->canvas_light_shadow_buffer_update(
                light->shadow_buffer, light->transform_cache.affine_inverse(), light->item_shadow_cull_mask,
                light->radius_cache / 1000.0f, float(double(light->radius_cache) * 1.1), occluders,
                &light->shadow_matrix_cache);
        }
    }

    // Makes the viewport's target current again after the shadow buffer work, before any canvas is
    // drawn. The argument tells whether the 3D scene is already in it.
    VisualComponents::rasterizer->restore_render_target(drew_3d_first);

    // When even the lowest canvas lies above the limit, the 3D scene goes beneath all of them.
    // Clearing the flag keeps it from being drawn a second time in or after the loop.
    if (draw_canvas_bg && canvas_map.front() && canvas_map.front()->key().get_layer() > canvas_max_layer) {
        draw_3d_step();
        draw_canvas_bg = false;
    }

    for (Map<CanvasKey, Viewport::CanvasData *>::Element *e = canvas_map.front(); e; e = e->next()) {
        VisualServerCanvas::Canvas *canvas = static_cast<VisualServerCanvas::Canvas *>(e->get()->canvas);
        const Transform2D xform = _canvas_get_transform(p_viewport, canvas, *e->get(), clip_rect.size);
        const int canvas_layer = e->get()->layer;
        RasterizerCanvas::Light *canvas_lights = nullptr;
        // Walks filter_next and builds the canvas's own list through the separate next field, so
        // the full list survives for the following canvas. Both layer bounds are inclusive: a
        // light from 0 to 2 reaches layer 2 but not 3.
        for (RasterizerCanvas::Light *ptr = lights; ptr; ptr = ptr->filter_next) {
            if (canvas_layer >= ptr->layer_min && canvas_layer <= ptr->layer_max) {
                ptr->next = canvas_lights;
                canvas_lights = ptr;
            }
        }
        // The mask lights are passed whole, without the layer test applied to canvas_lights.
        canvas_component->render_canvas(canvas, xform, canvas_lights, lights_with_mask, clip_rect, canvas_layer);
        // Places the 3D scene after the first canvas that reaches the limit. With canvases on
        // layers 0, 1 and 2 and a limit of 1, the order is 0, 1, 3D, 2.
        if (draw_canvas_bg && e->key().get_layer() >= canvas_max_layer) {
            draw_3d_step();
            draw_canvas_bg = false;
        }
    }
    // Still set if no canvas reached the limit, or if there are no canvases at all; the 3D scene
    // is then drawn last.
    if (draw_canvas_bg) {
        draw_3d_step();
    }
}

// Runs one drawing pass over the active viewports. Those drawn earlier supply textures to later
// ones, so the sort has to come before the loop.
void VisualServerViewport::draw_viewports() {
    // The AR/VR devices update before any viewport is drawn, whether or not one uses them.
    Ref<ARVRInterface> arvr_interface;
    ARVRServer *arvr_server = ARVRServer::get_singleton();
    if (arvr_server) {
        arvr_interface = arvr_server->get_primary_interface();
        arvr_server->process_interfaces();
    }
    if (active_viewports.empty()) {
        return;
    }
    // Sorted on each call because parents and screen rectangles may have changed since the last
    // one.
    active_viewports.sort_custom<ViewportSort>();

    for (int i = 0; i < active_viewports.size(); i++) {
        Viewport *vp = active_viewports[i];
        if (vp->update_mode == VisualServer::VIEWPORT_UPDATE_DISABLED) {
            continue;
        }
        ERR_CONTINUE(!vp->render_target.is_valid());
        if (vp->use_arvr) {
            // The primary interface decides the size; without one there is nothing to draw.
            const Size2 target = arvr_interface.is_valid() ? arvr_interface->get_render_targetsize() : Size2();
            // Replaces the recorded size, so the size test, the clip rectangle and the camera all
            // work with the interface's dimensions. Without an interface it becomes 0x0 and the
            // test below skips the viewport.
            vp->size = Size2i(int(target.width), int(target.height));
        }
        const bool visible = vp->viewport_to_screen_rect != Rect2() ||
                             vp->update_mode == VisualServer::VIEWPORT_UPDATE_ONCE ||
                             vp->update_mode == VisualServer::VIEWPORT_UPDATE_ALWAYS ||
                             (vp->update_mode == VisualServer::VIEWPORT_UPDATE_WHEN_VISIBLE &&
                              VisualComponents::storage->render_target_was_used(vp->render_target));
        // A viewport skipped here keeps its VIEWPORT_UPDATE_ONCE request, since that is cleared
        // just after a draw; it is served once the size is large enough.
        if (!visible || vp->size.width <= 1 || vp->size.height <= 1) {
            continue;
        }
        // Resets the mark that VIEWPORT_UPDATE_WHEN_VISIBLE tests, so the texture has to be used
        // again before such a viewport, if not attached to a screen, is drawn another time.
        VisualComponents::storage->render_target_clear_used(vp->render_target);

        RasterizerStorage *storage = VisualComponents::storage;
        if (vp->use_arvr && arvr_interface.is_valid()) {
            storage->render_target_set_size(vp->render_target, vp->size.width, vp->size.height);
            const ARVRInterface::Eyes first_eye =
                arvr_interface->is_stereo() ? ARVRInterface::EYE_LEFT : ARVRInterface::EYE_MONO;
            // In stereo this runs from EYE_LEFT through 2, two passes; in mono it starts and ends
            // at 0, a single pass.
            for (int eye = first_eye; eye <= (first_eye == ARVRInterface::EYE_LEFT ? 2 : 0); eye++) {
                const ARVRInterface::Eyes current = ARVRInterface::Eyes(eye);
                const unsigned int depth = arvr_interface->get_external_depth_for_eye(current);
                const unsigned int texture = arvr_interface->get_external_texture_for_eye(current);
                // Each eye may have its own texture, so it is set on the target before the target
                // is made current and drawn into.
                storage->render_target_set_external_texture(vp->render_target, texture, depth);
                VisualComponents::rasterizer->set_current_render_target(vp->render_target);
                _draw_viewport(vp, current);
                arvr_interface->commit_for_eye(current, vp->render_target, vp->viewport_to_screen_rect);
            }
            // The server pointer needs no check here: a valid interface can only have come from
            // it.
            arvr_server->mark_commit_time();
            if (vp->update_mode == VisualServer::VIEWPORT_UPDATE_ONCE) {
                vp->update_mode = VisualServer::VIEWPORT_UPDATE_DISABLED;
            }
            // Skips the capture, the debug mode and the blit below; commit_for_eye has already
            // been given the screen rectangle.
            continue;
        }
        // Clears any external texture the target may still hold from an earlier AR/VR draw.
        storage->render_target_set_external_texture(vp->render_target, 0, 0);
        VisualComponents::rasterizer->set_current_render_target(vp->render_target);
        VisualComponents::scene_renderer->set_debug_draw_mode(vp->debug_draw);
        // Begin and end enclose this one viewport, so the counters read below cover its draw and
        // not the whole frame.
        storage->render_info_begin_capture();
        _draw_viewport(vp);
        storage->render_info_end_capture();
        // Position in this table is the index that viewport_get_render_info uses, so the order has
        // to follow ViewportRenderInfo. If that enum grew, entries missing here would be
        // zero-filled without an error.
        static const VisualServer::RenderInfo kept_infos[VisualServer::VIEWPORT_RENDER_INFO_MAX] = {
            VisualServer::INFO_OBJECTS_IN_FRAME,          VisualServer::INFO_VERTICES_IN_FRAME,
            VisualServer::INFO_MATERIAL_CHANGES_IN_FRAME, VisualServer::INFO_SHADER_CHANGES_IN_FRAME,
            VisualServer::INFO_SURFACE_CHANGES_IN_FRAME,  VisualServer::INFO_DRAW_CALLS_IN_FRAME,
            VisualServer::INFO_2D_ITEMS_IN_FRAME,         VisualServer::INFO_2D_DRAW_CALLS_IN_FRAME,
        };
        for (int k = 0; k < VisualServer::VIEWPORT_RENDER_INFO_MAX; k++) {
            vp->render_info[k] = VisualComponents::storage->get_captured_render_info(kept_infos[k]);
        }

        // With direct rendering on a low-end rasterizer the target already is the screen
        // rectangle, so there is nothing to copy.
        if (vp->viewport_to_screen_rect != Rect2() &&
            (!vp->viewport_render_direct_to_screen || !VisualComponents::rasterizer->is_low_end())) {
            // An empty RID deselects the viewport's target, so the blit goes to the screen and not
            // into the texture it reads from.
            VisualComponents::rasterizer->set_current_render_target(RID());
            VisualComponents::rasterizer->blit_render_target_to_screen(vp->render_target, vp->viewport_to_screen_rect,
                                                                       vp->viewport_to_screen);
        }

        if (vp->update_mode == VisualServer::VIEWPORT_UPDATE_ONCE) {
            vp->update_mode = VisualServer::VIEWPORT_UPDATE_DISABLED;
        }
        // The mode is state of the shared scene renderer; left on, it would carry over into an
        // AR/VR viewport drawn next, whose path does not set it.
        VisualComponents::scene_renderer->set_debug_draw_mode(VisualServer::VIEWPORT_DEBUG_DRAW_DISABLED);
    }
}
