#ifndef VEXEL_VISUAL_SERVER_VIEWPORT_H
#define VEXEL_VISUAL_SERVER_VIEWPORT_H

// VisualServerViewport: owns the viewports of the raster visual server. A viewport is a render
// target plus what is drawn into it: an optional scenario seen through a camera and any number of
// canvases stacked in layers. Viewports are created inactive; draw_viewports draws the active ones
// once per frame. The render target and shadow atlas live in the rasterizer; this component keeps
// the record and the viewport-canvas bookkeeping, which it keeps in step with the canvas component.
// Main thread only.

#include "servers/arvr/arvr_interface.h"
#include "core/templates/map.h"
#include "servers/rid_table.h"
#include "servers/visual/rasterizer.h"

class VisualServerViewport {
public:
    // The type under which viewports hold canvases (VisualServerCanvas::Canvas derives from it).
    struct CanvasBase : public RID_Data {};

    struct Viewport : public RID_Data {
        struct CanvasData {
            CanvasBase *canvas = nullptr; // not owned
            Transform2D transform;        // the canvas's transform in this viewport
            int layer = 0;
            int sublayer = 0;
        };

        RID self;
        RID parent; // the viewport whose render target this one feeds; orders drawing only
        bool use_arvr = false;
        Size2i size;
        RID camera;
        RID scenario;
        VisualServer::ViewportUpdateMode update_mode = VisualServer::VIEWPORT_UPDATE_WHEN_VISIBLE;
        RID render_target;
        int viewport_to_screen = 0;
        Rect2 viewport_to_screen_rect; // the zero rectangle: not attached to the screen
        bool viewport_render_direct_to_screen = false;
        bool hide_scenario = false; // stored; nothing reads it
        bool hide_canvas = false;
        bool disable_environment = false;
        bool disable_3d = false;
        bool disable_3d_by_usage = false;
        bool keep_3d_linear = false;
        RID shadow_atlas;
        int shadow_atlas_size = 0;
        int render_info[VisualServer::VIEWPORT_RENDER_INFO_MAX] = {};
        VisualServer::ViewportDebugDraw debug_draw = VisualServer::VIEWPORT_DEBUG_DRAW_DISABLED;
        VisualServer::ViewportClearMode clear_mode = VisualServer::VIEWPORT_CLEAR_ALWAYS;
        bool transparent_bg = false;
        Transform2D global_transform;
        Map<RID, CanvasData> canvas_map; // attached canvases, by canvas RID
    };

    RIDTable<Viewport> viewport_owner;
    Vector<Viewport *> active_viewports; // drawn each frame; reordered by draw_viewports
    Color clear_color = Color(0, 0, 0, 1);

private:
    // The viewport's 3D scene for one eye: through the primary AR/VR interface when the viewport
    // uses it and one exists, else through its camera.
    void _draw_3d(Viewport *p_viewport, ARVRInterface::Eyes p_eye);
    void _draw_viewport(Viewport *p_viewport, ARVRInterface::Eyes p_eye = ARVRInterface::EYE_MONO);

public:
    RID viewport_create();
    void viewport_set_use_arvr(RID p_viewport, bool p_use_arvr);
    void viewport_set_size(RID p_viewport, int p_width, int p_height);
    void viewport_set_active(RID p_viewport, bool p_active);
    void viewport_set_parent_viewport(RID p_viewport, RID p_parent_viewport);
    void viewport_attach_to_screen(RID p_viewport, const Rect2 &p_rect, int p_screen);
    void viewport_set_render_direct_to_screen(RID p_viewport, bool p_enable);
    void viewport_detach(RID p_viewport);
    void viewport_set_update_mode(RID p_viewport, VisualServer::ViewportUpdateMode p_mode);
    void viewport_set_vflip(RID p_viewport, bool p_enable);
    void viewport_set_clear_mode(RID p_viewport, VisualServer::ViewportClearMode p_clear_mode);
    RID viewport_get_texture(RID p_viewport) const;
    void viewport_set_hide_scenario(RID p_viewport, bool p_hide);
    void viewport_set_hide_canvas(RID p_viewport, bool p_hide);
    void viewport_set_disable_environment(RID p_viewport, bool p_disable);
    void viewport_set_disable_3d(RID p_viewport, bool p_disable);
    void viewport_set_keep_3d_linear(RID p_viewport, bool p_keep_3d_linear);
    void viewport_attach_camera(RID p_viewport, RID p_camera);
    void viewport_set_scenario(RID p_viewport, RID p_scenario);
    void viewport_attach_canvas(RID p_viewport, RID p_canvas);
    void viewport_remove_canvas(RID p_viewport, RID p_canvas);
    void viewport_set_canvas_transform(RID p_viewport, RID p_canvas, const Transform2D &p_offset);
    void viewport_set_transparent_background(RID p_viewport, bool p_enabled);
    void viewport_set_global_canvas_transform(RID p_viewport, const Transform2D &p_transform);
    void viewport_set_canvas_stacking(RID p_viewport, RID p_canvas, int p_layer, int p_sublayer);
    void viewport_set_shadow_atlas_size(RID p_viewport, int p_size);
    void viewport_set_shadow_atlas_quadrant_subdivision(RID p_viewport, int p_quadrant, int p_subdiv);
    void viewport_set_msaa(RID p_viewport, VisualServer::ViewportMSAA p_msaa);
    void viewport_set_use_fxaa(RID p_viewport, bool p_fxaa);
    void viewport_set_use_debanding(RID p_viewport, bool p_debanding);
    void viewport_set_sharpen_intensity(RID p_viewport, float p_intensity);
    void viewport_set_hdr(RID p_viewport, bool p_enabled);
    void viewport_set_use_32_bpc_depth(RID p_viewport, bool p_enabled);
    void viewport_set_usage(RID p_viewport, VisualServer::ViewportUsage p_usage);
    int viewport_get_render_info(RID p_viewport, VisualServer::ViewportRenderInfo p_info);
    void viewport_set_debug_draw(RID p_viewport, VisualServer::ViewportDebugDraw p_draw);
    void set_default_clear_color(const Color &p_color) { clear_color = p_color; }
    // Draws every active viewport, parents before the viewports that feed them.
    void draw_viewports();
    // True when p_rid named a viewport, now freed.
    bool free(RID p_rid);

    VisualServerViewport() {}
    virtual ~VisualServerViewport() {}
    VisualServerViewport(const VisualServerViewport &) = delete;
    VisualServerViewport &operator=(const VisualServerViewport &) = delete;
};

#endif // VEXEL_VISUAL_SERVER_VIEWPORT_H
