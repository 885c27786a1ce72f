#ifndef VEXEL_VIEWPORT_H
#define VEXEL_VIEWPORT_H

// Viewport: a node that owns a view of a 2D and a 3D world, with the input routing of the nodes
// below it. It owns its viewport in the visual server and, while it is inside the tree, attaches
// the canvas of its 2D world and the scenario of its 3D world to it and registers with the 2D
// world's visibility index. A viewport always has a 2D world of its own; its 3D world is its own
// copy (own_world), the one set on it, or, through find_world, the nearest enclosing viewport's.
//
// Canvas transforms: items of the world canvas are drawn with canvas_transform (the 2D camera's);
// the whole view with the final transform, stretch transform x global canvas transform, where the
// stretch transform maps the size override onto the real size.
//
// Input routing: a node below the viewport that processes input joins the group "_vp_input"
// followed by the viewport's instance id (likewise "_vp_unhandled_input",
// "_vp_unhandled_key_input"); the tree calls "_vp_input" and "_vp_unhandled_input" on every
// viewport, which hand the event to those groups, last member first, until it is handled.

#include "core/math/rect2.h"
#include "core/math/vector2.h"
#include "core/os/input_event.h"
#include "core/templates/rid.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "scene/main/node.h"
#include "scene/resources/texture.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"

class Camera;
class CanvasLayer;
class Control;
class Label;
class SceneTreeTimer;
class Listener;
class Listener2D;
class Viewport;

// ViewportTexture: a texture that shows what a viewport renders, through a proxy texture of the
// visual server pointed at the viewport's texture. Bound to its viewport either as the viewport's
// default texture or through viewport_path, resolved from its local scene. Holds the viewport by
// plain pointer: the viewport unbinds its textures when it goes.
class ViewportTexture : public Texture {
    VXCLASS(ViewportTexture, Texture);

    NodePath path;
    Viewport *vp = nullptr; // not owned; null while unbound
    uint32_t flags = 0;
    RID proxy; // owned

    friend class Viewport;

protected:
    static void _bind_methods();

public:
    void set_viewport_path_in_scene(const NodePath &p_path);
    NodePath get_viewport_path_in_scene() const { return path; }

    void setup_local_to_scene() override;
    RID get_rid() const override { return proxy; }
    int get_width() const override;
    int get_height() const override;
    Vector2 get_size() const override;
    bool has_alpha() const override { return false; }
    void set_flags(uint32_t p_flags) override;
    uint32_t get_flags() const override { return flags; }
    Ref<Image> get_data() const override;

    ViewportTexture();
    ~ViewportTexture() override;
};

class Viewport : public Node {
    VXCLASS(Viewport, Node);

public:
    enum UpdateMode : int {
        UPDATE_DISABLED,
        UPDATE_ONCE,
        UPDATE_WHEN_VISIBLE,
        UPDATE_ALWAYS,
    };
    enum ClearMode : int {
        CLEAR_MODE_ALWAYS,
        CLEAR_MODE_NEVER,
        CLEAR_MODE_ONLY_NEXT_FRAME,
    };
    enum MSAA : int {
        MSAA_DISABLED,
        MSAA_2X,
        MSAA_4X,
        MSAA_8X,
        MSAA_16X,
        // 5 and 6: the server's two extension modes, accepted without constants of their own.
    };
    enum Usage : int {
        USAGE_2D,
        USAGE_2D_NO_SAMPLING,
        USAGE_3D,
        USAGE_3D_NO_EFFECTS,
    };
    enum DebugDraw : int {
        DEBUG_DRAW_DISABLED,
        DEBUG_DRAW_UNSHADED,
        DEBUG_DRAW_OVERDRAW,
        DEBUG_DRAW_WIREFRAME,
    };
    enum ShadowAtlasQuadrantSubdiv : int {
        SHADOW_ATLAS_QUADRANT_SUBDIV_DISABLED,
        SHADOW_ATLAS_QUADRANT_SUBDIV_1,
        SHADOW_ATLAS_QUADRANT_SUBDIV_4,
        SHADOW_ATLAS_QUADRANT_SUBDIV_16,
        SHADOW_ATLAS_QUADRANT_SUBDIV_64,
        SHADOW_ATLAS_QUADRANT_SUBDIV_256,
        SHADOW_ATLAS_QUADRANT_SUBDIV_1024,
        SHADOW_ATLAS_QUADRANT_SUBDIV_MAX,
    };
    enum RenderInfo : int {
        RENDER_INFO_OBJECTS_IN_FRAME,
        RENDER_INFO_VERTICES_IN_FRAME,
        RENDER_INFO_MATERIAL_CHANGES_IN_FRAME,
        RENDER_INFO_SHADER_CHANGES_IN_FRAME,
        RENDER_INFO_SURFACE_CHANGES_IN_FRAME,
        RENDER_INFO_DRAW_CALLS_IN_FRAME,
        RENDER_INFO_2D_ITEMS_IN_FRAME,
        RENDER_INFO_2D_DRAW_CALLS_IN_FRAME,
        RENDER_INFO_MAX,
    };

private:
    RID viewport; // the visual server's viewport; null until that server exists
    RID texture_rid; // the server viewport's render texture
    uint32_t texture_flags = 0; // the flags last pushed to that texture
    Ref<ViewportTexture> default_texture;
    Set<ViewportTexture *> bound_textures; // not owned; every texture whose vp is this viewport
    friend class ViewportTexture;
    RID current_canvas; // the canvas attached to the server viewport while inside the tree
    Viewport *parent = nullptr; // the enclosing viewport while inside the tree; null for the root
    Ref<World> world;
    Ref<World> own_world; // valid exactly while is_using_own_world
    Ref<World2D> world_2d; // never null
    Set<CanvasLayer *> canvas_layers; // holds a null entry: the viewport's own canvas

    // Cameras and listeners below this viewport, by address; none owned. A registered node
    // removes itself when it leaves the world, so no pointer here outlives its node.
    Camera *camera = nullptr; // the current 3D camera, or null
    Set<Camera *> cameras;
    Listener *listener = nullptr; // the current 3D listener, or null
    Set<Listener *> listeners;
    Listener2D *listener_2d = nullptr; // the current 2D listener; its node sets and clears it
    // The debugger's replacement for the current camera: on exactly while `rid` is not null.
    struct CameraOverride {
        enum Projection {
            PROJECTION_PERSPECTIVE,
            PROJECTION_ORTHOGONAL,
        };
        Transform transform;
        Projection projection = PROJECTION_PERSPECTIVE;
        // The server camera's own defaults, so a first call with them changes nothing there.
        float fov = 70;
        float size = 1;
        float z_near = 0.05f;
        float z_far = 100;
        RID rid; // owned
    } camera_override;
    void _attach_current_camera(); // unless the override is on

    bool override_canvas_transform = false;
    Transform2D canvas_transform_override;
    Transform2D canvas_transform;
    Transform2D global_canvas_transform;
    Transform2D stretch_transform;
    int canvas_sort_index = 0; // draw-order counter of the world canvas's top-level items

    bool handle_input_locally = true;
    bool audio_listener = false;
    bool audio_listener_2d = false;
    bool physics_object_picking = false;
    MSAA msaa = MSAA_DISABLED;
    bool use_fxaa = false;
    bool use_debanding = false;
    float sharpen_intensity = 0;
    bool hdr = true;
    bool use_32_bpc_depth = false;
    bool arvr = false;
    bool transparent_bg = false;
    bool disable_3d = false;
    bool keep_3d_linear = false;
    Usage usage = USAGE_3D;
    bool render_direct_to_screen = false;
    DebugDraw debug_draw = DEBUG_DRAW_DISABLED;
    bool vflip = false;
    ClearMode clear_mode = CLEAR_MODE_ALWAYS;
    UpdateMode update_mode = UPDATE_WHEN_VISIBLE;
    int shadow_atlas_size = 0;
    ShadowAtlasQuadrantSubdiv shadow_atlas_quadrant_subdiv[4] = {
        SHADOW_ATLAS_QUADRANT_SUBDIV_MAX, SHADOW_ATLAS_QUADRANT_SUBDIV_MAX, SHADOW_ATLAS_QUADRANT_SUBDIV_MAX,
        SHADOW_ATLAS_QUADRANT_SUBDIV_MAX}; // set through the setter at construction

    Size2 size;
    Rect2 to_screen_rect;
    bool size_override = false;
    bool size_override_stretch = false;
    Size2 size_override_size = Size2(1, 1);
    Size2 size_override_margin;

    void _update_global_canvas_transform();
    void _send_canvas_transform();
    void _own_world_changed();
    void _send_scenario();
    Ref<World> _duplicate_world() const;
    // The input pre-transform and final inverse: screen coordinates to viewport coordinates.
    Transform2D _get_input_pre_xform() const;
    Vector2 _get_window_offset() const;
    static void _bind_render_settings();

    // The input group names, built once from the instance id.
    StringName input_group;
    StringName gui_input_group;
    StringName unhandled_input_group;
    StringName unhandled_key_input_group;

    void _vp_input(const Ref<InputEvent> &p_event);
    void _vp_unhandled_input(const Ref<InputEvent> &p_event);
    void _vp_input_text(const String &p_text);
    void _process_picking(bool p_ignore_paused);

protected:
    void _notification(int p_what);
    static void _bind_methods();
    // Hides the settings the rasterizer cannot honour from editing; they stay stored.
    void _validate_property(PropertyInfo &r_property) const override;

public:
    RID get_viewport_rid() const { return viewport; }
    Ref<ViewportTexture> get_texture() const { return default_texture; }

    void set_world(const Ref<World> &p_world);
    Ref<World> get_world() const { return world; }
    Ref<World> find_world() const;
    void set_use_own_world(bool p_use);
    bool is_using_own_world() const { return own_world.is_valid(); }
    void set_world_2d(const Ref<World2D> &p_world_2d);
    Ref<World2D> get_world_2d() const { return world_2d; }
    Ref<World2D> find_world_2d() const;
    // Sends NOTIFICATION_ENTER_WORLD / NOTIFICATION_EXIT_WORLD to the 3D nodes below p_start that
    // share its 3D world (nested viewports with a world of their own are skipped).
    void propagate_enter_world(Node *p_start);
    void propagate_exit_world(Node *p_start);

    // The current camera: the one the server viewport shows unless the debugger overrides it.
    // Setting it tells the old one NOTIFICATION_LOST_CURRENT, then the new one BECAME_CURRENT.
    Camera *get_camera() const { return camera; }
    void set_current_camera(Camera *p_camera);
    // True when the set then holds exactly this camera.
    bool add_camera(Camera *p_camera);
    void remove_camera(Camera *p_camera);
    // Makes the first registered camera inside the tree, other than p_exclude, current.
    void make_next_camera_current(Camera *p_exclude);
    Listener *get_listener() const { return listener; }
    void set_current_listener(Listener *p_listener);
    bool add_listener(Listener *p_listener);
    void remove_listener(Listener *p_listener);
    void make_next_listener_current(Listener *p_exclude);
    Listener2D *get_listener_2d() const { return listener_2d; }
    void set_listener_2d(Listener2D *p_listener) { listener_2d = p_listener; }

    // The debugger's camera overrides. The 3D one shows a camera of its own in place of the
    // current camera; its setters do nothing while it is off.
    void set_camera_override_enabled(bool p_enable);
    bool is_camera_override_enabled() const { return camera_override.rid.is_valid(); }
    void set_camera_override_transform(const Transform &p_transform);
    Transform get_camera_override_transform() const { return camera_override.transform; }
    void set_camera_override_perspective(float p_fovy_degrees, float p_z_near, float p_z_far);
    void set_camera_override_orthogonal(float p_size, float p_z_near, float p_z_far);
    bool is_canvas_transform_override_enabled() const { return override_canvas_transform; }
    Transform2D get_canvas_transform_override() const { return canvas_transform_override; }

    void add_canvas_layer(CanvasLayer *p_layer) { canvas_layers.insert(p_layer); }
    void remove_canvas_layer(CanvasLayer *p_layer) { canvas_layers.erase(p_layer); }
    int take_canvas_sort_index() { return canvas_sort_index++; }
    void clear_canvas_sort_index() { canvas_sort_index = 0; }

    void set_canvas_transform(const Transform2D &p_transform);
    Transform2D get_canvas_transform() const { return canvas_transform; }
    void set_global_canvas_transform(const Transform2D &p_transform);
    Transform2D get_global_canvas_transform() const { return global_canvas_transform; }
    Transform2D get_final_transform() const { return stretch_transform * global_canvas_transform; }
    void set_canvas_transform_override_enabled(bool p_enable);
    void set_canvas_transform_override(const Transform2D &p_transform);
    void update_stretch_transform();
    Rect2 get_visible_rect() const;
    Vector2 get_mouse_position() const;
    // Moves the pointer to p_position in viewport coordinates, through the input singleton.
    void warp_mouse(const Vector2 &p_position);
    Ref<InputEvent> make_input_local(const Ref<InputEvent> &p_event) const;
    // Queues a redraw of every CanvasItem below, nested viewports excepted.
    void update_canvas_items();

    void set_handle_input_locally(bool p_enable) { handle_input_locally = p_enable; }
    bool is_handling_input_locally() const { return handle_input_locally; }
    // Marks the current event handled: in the tree's flag unless input is handled locally.
    void set_input_as_handled();
    bool is_input_handled() const;
    // The _input stage, then the GUI stage unless a node handled the event. Called directly by
    // containers showing this viewport; the tree goes through _vp_input, which gates it.
    void input(const Ref<InputEvent> &p_event);
    // The _unhandled_input and (keys) _unhandled_key_input stages, then the picking queue.
    void unhandled_input(const Ref<InputEvent> &p_event);
    void set_disable_input(bool p_disable);
    bool is_input_disabled() const { return input_disabled; }
    // Called by the tree in each physics and idle step: updates the 2D visibility index.
    void update_worlds();

    void set_snap_controls_to_pixels(bool p_enable) { snap_controls_to_pixels = p_enable; }
    bool is_snap_controls_to_pixels_enabled() const { return snap_controls_to_pixels; }
    void set_as_audio_listener(bool p_enable) { audio_listener = p_enable; }
    bool is_audio_listener() const { return audio_listener; }
    void set_as_audio_listener_2d(bool p_enable) { audio_listener_2d = p_enable; }
    bool is_audio_listener_2d() const { return audio_listener_2d; }
    void set_physics_object_picking(bool p_enable);
    int get_picking_queue_size() const { return picking_queue.size(); }
    bool get_physics_object_picking() const { return physics_object_picking; }
    // Render settings: stored, and forwarded to the server viewport.
    void set_msaa(MSAA p_msaa);
    MSAA get_msaa() const { return msaa; }
    void set_use_fxaa(bool p_fxaa);
    bool get_use_fxaa() const { return use_fxaa; }
    void set_use_debanding(bool p_debanding);
    bool get_use_debanding() const { return use_debanding; }
    void set_sharpen_intensity(float p_intensity);
    float get_sharpen_intensity() const { return sharpen_intensity; }
    void set_hdr(bool p_hdr);
    bool get_hdr() const { return hdr; }
    void set_use_32_bpc_depth(bool p_enable);
    bool get_use_32_bpc_depth() const { return use_32_bpc_depth; }
    void set_use_arvr(bool p_use_arvr);
    bool use_arvr() { return arvr; }
    void set_transparent_background(bool p_enable);
    bool has_transparent_background() const { return transparent_bg; }
    void set_disable_3d(bool p_disable);
    bool is_3d_disabled() const { return disable_3d; }
    void set_keep_3d_linear(bool p_keep);
    bool get_keep_3d_linear() const { return keep_3d_linear; }
    void set_usage(Usage p_usage);
    Usage get_usage() const { return usage; }
    void set_use_render_direct_to_screen(bool p_enable);
    bool is_using_render_direct_to_screen() const { return render_direct_to_screen; }
    void set_debug_draw(DebugDraw p_debug_draw);
    DebugDraw get_debug_draw() const { return debug_draw; }
    void set_vflip(bool p_enable);
    bool get_vflip() const { return vflip; }
    void set_clear_mode(ClearMode p_mode);
    ClearMode get_clear_mode() const { return clear_mode; }
    void set_update_mode(UpdateMode p_mode);
    UpdateMode get_update_mode() const { return update_mode; }
    void set_shadow_atlas_size(int p_size);
    int get_shadow_atlas_size() const { return shadow_atlas_size; }
    void set_shadow_atlas_quadrant_subdiv(int p_quadrant, ShadowAtlasQuadrantSubdiv p_subdiv);
    ShadowAtlasQuadrantSubdiv get_shadow_atlas_quadrant_subdiv(int p_quadrant) const;
    int get_render_info(RenderInfo p_info);
    String get_configuration_warning() const override;

    void set_size(const Size2 &p_size);
    Size2 get_size() const { return size; }
    void set_attach_to_screen_rect(const Rect2 &p_rect);
    Rect2 get_attach_to_screen_rect() const { return to_screen_rect; }
    void set_size_override(bool p_enable, const Size2 &p_size = Size2(-1, -1), const Vector2 &p_margin = Vector2());
    bool is_size_override_enabled() const { return size_override; }
    Size2 get_size_override() const { return size_override_size; }
    void set_size_override_stretch(bool p_enable);
    bool is_size_override_stretch_enabled() const { return size_override_stretch; }


    // -- GUI: the controls below this viewport. Controls register and unregister themselves as
    // they enter and leave the canvas; every pointer here is a plain back reference that a
    // control clears on its way out, so none outlives its control.
private:
    struct GuiState {
        bool key_accepted = false; // a control accepted the event being routed (accept_event)
        Control *mouse_owner = nullptr; // gets every button event while owner_buttons is not 0
        Control *last_mouse_owner = nullptr; // found by the press that began the last sequence
        Control *grab_click_target = nullptr; // asked to take the held buttons over; deferred
        uint32_t owner_buttons = 0; // bit (button_index - 1) per held button routed to mouse_owner
        Control *focus_owner = nullptr; // the keyboard focus
        Control *hover_control = nullptr; // under the mouse: the last one sent MOUSE_ENTER
        Control *tooltip_source = nullptr; // the control whose tooltip is pending or shown
        Control *tooltip_node = nullptr; // the shown tooltip itself; null while none is shown
        Label *tooltip_text_node = nullptr; // the label of a default tooltip, else null
        Vector2 tooltip_anchor; // the mouse position when the countdown started
        Ref<SceneTreeTimer> tooltip_countdown; // the pending (or last expired) countdown
        float tooltip_delay_sec = 0.5;
        ObjectID preview_id = 0; // the drag preview, looked up at every use; 0 for none
        Vector2 last_pointer_pos; // of the last mouse button or motion event, viewport coordinates
        Vector2 drag_travel; // relative motion summed since the left button went down
        bool drag_resolved = false; // drag detection already ran for this left press
        // Inverse global-with-canvas transform of the control the last successful lookup found.
        Transform2D owner_inverse_xform;
        List<Control *> root_controls; // controls with no parent control, in canvas order once sorted
        bool roots_unsorted = false;
        List<Control *> subwindow_controls; // every top-level control known to the viewport
        List<Control *> visible_subwindows; // those of them visible at the last rebuild
        bool subwindows_unsorted = false; // visible_subwindows and modal_stack need sorting
        List<Control *> modal_stack; // the top one last
        Variant drag_data; // Nil while no drag runs
        bool dragging = false;
        bool drag_successful = false; // the last drag ended in an accepted drop
    } gui;

    bool local_handled = false; // the handled flag while handle_input_locally is on
    bool input_disabled = false; // gui_disable_input: the tree's deliveries are ignored
    bool snap_controls_to_pixels = true;

    // -- Physics picking: unhandled pointer events, queued, go to the collision objects under the
    // pointer once per physics step. Objects are held by id: a callback may free any of them.
    List<Ref<InputEvent>> picking_queue; // pointer and key events waiting for the picking pass
    ObjectID pick_capture_id = 0; // the 3D object that takes every event during a left drag
    ObjectID pick_hover_id = 0; // the 3D object under the mouse
    Transform pick_last_object_xform; // of the 3D object last sent an event, and of the camera then
    Transform pick_last_camera_xform;
    ObjectID pick_last_object_id = 0;
    bool pick_pos_known = false; // a mouse position is known: still mice get synthetic motions
    Vector2 pick_last_pos = Vector2(Math_INF, Math_INF);
    struct PickModifiers {
        bool alt = false;
        bool control = false;
        bool shift = false;
        bool meta = false;
        uint32_t button_mask = 0;
    } pick_last_mods;
    Map<ObjectID, int64_t> pick_hover_2d; // 2D objects under the mouse, each with the frame it was last hit
    void _clear_physics_hover(bool p_paused_only);
    void _send_3d_pick_event(Object *p_object, const Ref<InputEvent> &p_event, const Vector3 &p_position,
                             const Vector3 &p_normal, int p_shape);
    // One event of the pass against the 2D space; false when the viewport went away meanwhile.
    bool _pick_2d(const Ref<InputEvent> &p_event, const Vector2 &p_pos, bool p_is_mouse, bool p_ignore_paused);

    // The GUI stage of input(): pointer events to the control under the pointer, keys to the focus.
    void _gui_input_event(Ref<InputEvent> p_event);
    // Offers a pointer event to p_control and up its parents until one stops or accepts it.
    void _gui_deliver_input(Control *p_control, const Ref<InputEvent> &p_event);
    // Delivers to p_over when it can process, then marks the event handled; false when the
    // viewport went away meanwhile.
    bool _gui_deliver_handled(Control *p_over, const Ref<InputEvent> &p_event);
    // Viewport to p_over's coordinates: the last lookup's transform when p_over owns the mouse.
    Transform2D _gui_localizer(const Control *p_over) const;
    // A consumed event still ends the GUI's record of a released button.
    void _gui_cleanup_internal_state(const Ref<InputEvent> &p_event);
    void _gui_release_mouse_owner();
    void _gui_hover_changed(Control *p_over);
    void _gui_route_focus_keys(const Ref<InputEvent> &p_event);
    void _post_gui_grab_click_focus();
    // Relinks the elements: controls keep pointers to their own entries.
    static void _sort_in_canvas_order(List<Control *> &r_list);
    // The modal click rule: true when the press must go no further.
    bool _gui_modal_click_consumes(const Vector2 &p_pos, int p_button);
    bool _gui_is_outside_modal(const Control *p_control) const;
    // Hovering another menu button while a menu button's menu is open moves the open menu there
    // when both buttons switch on hover. The control to treat as hovered: p_over after a switch,
    // else null.
    Control *_gui_switch_menu(Control *p_over);
    // Offers the drag data to p_control and up its parents; true when one takes (or would take) it.
    bool _gui_try_drop(Control *p_control, const Point2 &p_pos, bool p_check_only);
    void _gui_end_drag(Control *p_target, const Point2 &p_pos);
    void _gui_free_drag_preview();
    // Restarts the tooltip countdown on a buttonless motion over p_over, unless the tooltip shown
    // already says what is there.
    void _gui_tooltip_check(Control *p_over, const Vector2 &p_mpos);
    void _gui_stop_tooltip_countdown();
    void _gui_show_tooltip();
    Control *_gui_control_at_point(const Vector2 &p_point);

    void _subwindow_visibility_changed();

public:
    List<Control *>::Element *_gui_add_root_control(Control *p_control);
    void _gui_remove_root_control(List<Control *>::Element *p_element);
    List<Control *>::Element *_gui_add_subwindow_control(Control *p_control);
    // Forgets the subwindow: its visibility connection, its visible entry and its known entry.
    void _gui_remove_subwindow_control(List<Control *>::Element *p_element);
    void _gui_remove_from_modal_stack(List<Control *>::Element *p_element);
    // A control leaves the tree: every reference to it is dropped.
    void _gui_remove_control(Control *p_control);
    // A control was hidden: the focus it held is dropped, the key focus with a focus-exit.
    void _gui_hide_control(Control *p_control);
    void _gui_set_root_order_dirty() { gui.roots_unsorted = true; }
    void _gui_set_subwindow_order_dirty() { gui.subwindows_unsorted = true; }
    void _gui_clear_tooltip();
    void _gui_remove_focus();
    // Gives p_control the keyboard focus, taking it from every viewport of the tree first.
    void _gui_focus_control(Control *p_control);
    // accept_event: ends the routing of the current event at the accepting control.
    void _gui_accept_event();
    void _gui_grab_click_focus(Control *p_control);
    bool gui_has_modal_stack() const { return !gui.modal_stack.empty(); }
    Variant gui_get_drag_data() const { return gui.drag_data; }
    bool gui_is_dragging() const { return gui.dragging; }
    bool gui_is_drag_successful() const { return gui.drag_successful; }
    // Control::force_drag: a drag starts at once, without a mouse owner.
    void _gui_force_drag(Control *p_base, const Variant &p_data, Control *p_preview);
    // Installs p_control as the drag preview, a top-level last child of p_base's GUI root.
    void _gui_set_drag_preview(Control *p_base, Control *p_control);
    // The drag preview, or null; a preview freed by a script is reported and forgotten.
    Control *_gui_get_drag_preview();
    // Whether p_control is the drag preview or inside it: the pointer never finds those.
    bool _gui_is_in_drag_preview(const Control *p_control);
    Control *_gui_get_tooltip_popup() const { return gui.tooltip_node; }
    // The tooltip text at p_pos (p_control's coordinates): asked of p_control, then of its parent
    // controls until one has a text, stops the mouse or is top level. r_owner, when given, gets
    // the control asked last.
    static String find_tooltip(Control *p_control, const Vector2 &p_pos, Control **r_owner = nullptr);
    // show_modal: puts p_control on top of the stack and returns its entry.
    List<Control *>::Element *_gui_show_modal(Control *p_control);
    Control *get_modal_stack_top() const;
    Control *_gui_get_mouse_owner() const { return gui.mouse_owner; }
    Control *_gui_get_hover_control() const { return gui.hover_control; }
    Control *_gui_get_focus_owner() const { return gui.focus_owner; }
    void _gui_set_focus_owner(Control *p_control) { gui.focus_owner = p_control; }
    const List<Control *> &_gui_get_root_controls() const { return gui.root_controls; }
    const List<Control *> &_gui_get_subwindows() const { return gui.subwindow_controls; }
    const List<Control *> &_gui_get_visible_subwindows() const { return gui.visible_subwindows; }
    bool _gui_is_root_order_dirty() const { return gui.roots_unsorted; }
    bool _gui_is_subwindow_order_dirty() const { return gui.subwindows_unsorted; }

    Viewport();
    ~Viewport() override;
};

VARIANT_ENUM_CAST(Viewport::UpdateMode)
VARIANT_ENUM_CAST(Viewport::ClearMode)
VARIANT_ENUM_CAST(Viewport::MSAA)
VARIANT_ENUM_CAST(Viewport::Usage)
VARIANT_ENUM_CAST(Viewport::DebugDraw)
VARIANT_ENUM_CAST(Viewport::ShadowAtlasQuadrantSubdiv)
VARIANT_ENUM_CAST(Viewport::RenderInfo)

#endif // VEXEL_VIEWPORT_H
