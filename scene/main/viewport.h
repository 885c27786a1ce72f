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
#include "core/templates/set.h"
#include "scene/main/node.h"
#include "scene/resources/world.h"
#include "scene/resources/world_2d.h"

class CanvasLayer;

class Viewport : public Node {
    VXCLASS(Viewport, Node);

    RID viewport; // the visual server's viewport; null until that server exists
    RID current_canvas; // the canvas attached to the server viewport while inside the tree
    Viewport *parent = nullptr; // the enclosing viewport while inside the tree; null for the root
    Ref<World> world;
    Ref<World> own_world; // valid exactly while is_using_own_world
    Ref<World2D> world_2d; // never null
    Set<CanvasLayer *> canvas_layers; // holds a null entry: the viewport's own canvas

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
    int msaa = 0;
    bool use_fxaa = false;
    bool use_debanding = false;
    float sharpen_intensity = 0;
    bool hdr = true;
    bool use_32_bpc_depth = false;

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

    // The input group names, built once from the instance id.
    StringName input_group;
    StringName unhandled_input_group;
    StringName unhandled_key_input_group;

    void _vp_input(const Ref<InputEvent> &p_event);
    void _vp_unhandled_input(const Ref<InputEvent> &p_event);
    void _vp_input_text(const String &p_text);
    void _process_picking(bool p_ignore_paused);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    RID get_viewport_rid() const { return viewport; }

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
    Ref<InputEvent> make_input_local(const Ref<InputEvent> &p_event) const;
    // Queues a redraw of every CanvasItem below, nested viewports excepted.
    void update_canvas_items();

    void set_handle_input_locally(bool p_enable) { handle_input_locally = p_enable; }
    bool is_handling_input_locally() const { return handle_input_locally; }
    // Marks the current event handled: in the tree's flag unless input is handled locally.
    void set_input_as_handled();
    // Called by the tree in each physics and idle step: updates the 2D visibility index.
    void update_worlds();

    void set_as_audio_listener(bool p_enable) { audio_listener = p_enable; }
    bool is_audio_listener() const { return audio_listener; }
    void set_as_audio_listener_2d(bool p_enable) { audio_listener_2d = p_enable; }
    bool is_audio_listener_2d() const { return audio_listener_2d; }
    void set_physics_object_picking(bool p_enable) { physics_object_picking = p_enable; }
    bool get_physics_object_picking() const { return physics_object_picking; }
    void set_msaa(int p_msaa) { msaa = p_msaa; }
    int get_msaa() const { return msaa; }
    void set_use_fxaa(bool p_fxaa) { use_fxaa = p_fxaa; }
    bool get_use_fxaa() const { return use_fxaa; }
    void set_use_debanding(bool p_debanding) { use_debanding = p_debanding; }
    bool get_use_debanding() const { return use_debanding; }
    void set_sharpen_intensity(float p_intensity) { sharpen_intensity = p_intensity; }
    float get_sharpen_intensity() const { return sharpen_intensity; }
    void set_hdr(bool p_hdr) { hdr = p_hdr; }
    bool get_hdr() const { return hdr; }
    void set_use_32_bpc_depth(bool p_enable) { use_32_bpc_depth = p_enable; }
    bool get_use_32_bpc_depth() const { return use_32_bpc_depth; }

    void set_size(const Size2 &p_size);
    Size2 get_size() const { return size; }
    void set_attach_to_screen_rect(const Rect2 &p_rect) { to_screen_rect = p_rect; }
    Rect2 get_attach_to_screen_rect() const { return to_screen_rect; }
    void set_size_override(bool p_enable, const Size2 &p_size = Size2(-1, -1), const Vector2 &p_margin = Vector2());
    bool is_size_override_enabled() const { return size_override; }
    Size2 get_size_override() const { return size_override_size; }
    void set_size_override_stretch(bool p_enable);
    bool is_size_override_stretch_enabled() const { return size_override_stretch; }

    Viewport();
    ~Viewport() override;
};

#endif // VEXEL_VIEWPORT_H
