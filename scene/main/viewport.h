#ifndef VEXEL_VIEWPORT_H
#define VEXEL_VIEWPORT_H

// Viewport: a node that owns a view of a 2D and a 3D world, with the input routing of the nodes
// below it. Only what the scene tree needs of it exists so far: its viewport in the visual server
// (with the 2D world's canvas attached while it is in the tree), its worlds, the sizes and
// rendering switches the tree sets on its root (kept as values: nothing is drawn in this build),
// its input groups and its answers to the tree's "_viewports" group calls.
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
    Ref<World> world;
    Ref<World2D> world_2d;
    Set<CanvasLayer *> canvas_layers;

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
    Size2 size_override_size;
    Size2 size_override_margin;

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

    void set_world(const Ref<World> &p_world) { world = p_world; }
    Ref<World> get_world() const { return world; }
    void set_world_2d(const Ref<World2D> &p_world_2d);
    Ref<World2D> get_world_2d() const { return world_2d; }
    Ref<World2D> find_world_2d() const { return world_2d; }

    void add_canvas_layer(CanvasLayer *p_layer) { canvas_layers.insert(p_layer); }
    void remove_canvas_layer(CanvasLayer *p_layer) { canvas_layers.erase(p_layer); }

    void set_handle_input_locally(bool p_enable) { handle_input_locally = p_enable; }
    bool is_handling_input_locally() const { return handle_input_locally; }
    // Marks the current event handled: in the tree's flag unless input is handled locally.
    void set_input_as_handled();
    void update_worlds() {}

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

    void set_size(const Size2 &p_size) { size = p_size; }
    Size2 get_size() const { return size; }
    void set_attach_to_screen_rect(const Rect2 &p_rect) { to_screen_rect = p_rect; }
    Rect2 get_attach_to_screen_rect() const { return to_screen_rect; }
    void set_size_override(bool p_enable, const Size2 &p_size = Size2(-1, -1), const Vector2 &p_margin = Vector2());
    bool is_size_override_enabled() const { return size_override; }
    Size2 get_size_override() const { return size_override_size; }
    void set_size_override_stretch(bool p_enable) { size_override_stretch = p_enable; }
    bool is_size_override_stretch_enabled() const { return size_override_stretch; }

    Viewport();
    ~Viewport() override;
};

#endif // VEXEL_VIEWPORT_H
