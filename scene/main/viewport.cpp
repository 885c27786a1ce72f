#include "scene/main/viewport.h"

#include "scene/main/scene_tree.h"
#include "servers/visual_server.h"

Viewport::Viewport() {
    if (VisualServer::get_singleton()) {
        viewport = VisualServer::get_singleton()->viewport_create();
    }
    world_2d.instance();
    const String id = itos((int64_t)get_instance_id());
    input_group = "_vp_input" + id;
    unhandled_input_group = "_vp_unhandled_input" + id;
    unhandled_key_input_group = "_vp_unhandled_key_input" + id;
}

Viewport::~Viewport() {
    if (viewport.is_valid() && VisualServer::get_singleton()) {
        VisualServer::get_singleton()->free(viewport);
    }
}

void Viewport::set_world_2d(const Ref<World2D> &p_world_2d) {
    // Every viewport draws into some 2D world: canvas layers below it rely on one.
    ERR_FAIL_COND(p_world_2d.is_null());
    if (world_2d == p_world_2d) {
        return;
    }
    VisualServer *vs = VisualServer::get_singleton();
    const bool attached = is_inside_tree() && vs && viewport.is_valid();
    if (attached) {
        vs->viewport_remove_canvas(viewport, world_2d->get_canvas());
    }
    world_2d = p_world_2d;
    if (attached) {
        vs->viewport_attach_canvas(viewport, world_2d->get_canvas());
    }
}

void Viewport::set_size_override(bool p_enable, const Size2 &p_size, const Vector2 &p_margin) {
    size_override = p_enable;
    if (p_size.x >= 0 || p_size.y >= 0) {
        size_override_size = p_size;
    }
    size_override_margin = p_margin;
}

void Viewport::set_input_as_handled() {
    if (handle_input_locally || !is_inside_tree()) {
        return;
    }
    get_tree()->set_input_as_handled();
}

void Viewport::_vp_input(const Ref<InputEvent> &p_event) {
    if (!is_inside_tree() || p_event.is_null()) {
        return;
    }
    get_tree()->call_group_input(input_group, "_input", p_event);
}

void Viewport::_vp_unhandled_input(const Ref<InputEvent> &p_event) {
    if (!is_inside_tree() || p_event.is_null()) {
        return;
    }
    SceneTree *tree = get_tree();
    tree->call_group_input(unhandled_input_group, "_unhandled_input", p_event);
    // Key events nobody handled go on to the unhandled-key receivers.
    if (!tree->is_input_handled() && Object::cast_to<InputEventKey>(p_event.ptr())) {
        tree->call_group_input(unhandled_key_input_group, "_unhandled_key_input", p_event);
    }
}

void Viewport::_vp_input_text(const String &p_text) {
    (void)p_text; // no text-input controls in this build
}

void Viewport::_process_picking(bool p_ignore_paused) {
    (void)p_ignore_paused; // no physics picking until the physics servers exist
}

void Viewport::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            add_to_group("_viewports");
            VisualServer *vs = VisualServer::get_singleton();
            if (vs && viewport.is_valid()) {
                vs->viewport_attach_canvas(viewport, find_world_2d()->get_canvas());
            }
        } break;
        case NOTIFICATION_EXIT_TREE: {
            remove_from_group("_viewports");
            VisualServer *vs = VisualServer::get_singleton();
            if (vs && viewport.is_valid()) {
                vs->viewport_remove_canvas(viewport, find_world_2d()->get_canvas());
            }
        } break;
        default:
            break;
    }
}

void Viewport::_bind_methods() {
    ClassDB::bind_method("get_viewport_rid", &Viewport::get_viewport_rid);
    ClassDB::bind_method("set_world", &Viewport::set_world);
    ClassDB::bind_method("get_world", &Viewport::get_world);
    ClassDB::bind_method("set_world_2d", &Viewport::set_world_2d);
    ClassDB::bind_method("get_world_2d", &Viewport::get_world_2d);
    ClassDB::bind_method("find_world_2d", &Viewport::find_world_2d);
    ClassDB::bind_method("set_handle_input_locally", &Viewport::set_handle_input_locally);
    ClassDB::bind_method("is_handling_input_locally", &Viewport::is_handling_input_locally);
    ClassDB::bind_method("set_input_as_handled", &Viewport::set_input_as_handled);
    ClassDB::bind_method("set_size", &Viewport::set_size);
    ClassDB::bind_method("get_size", &Viewport::get_size);
    ClassDB::bind_method("set_size_override", &Viewport::set_size_override, Size2(-1, -1), Vector2());
    ClassDB::bind_method("get_size_override", &Viewport::get_size_override);
    ClassDB::bind_method("is_size_override_enabled", &Viewport::is_size_override_enabled);
    ClassDB::bind_method("set_size_override_stretch", &Viewport::set_size_override_stretch);
    ClassDB::bind_method("is_size_override_stretch_enabled", &Viewport::is_size_override_stretch_enabled);
    ClassDB::bind_method("set_attach_to_screen_rect", &Viewport::set_attach_to_screen_rect);
    ClassDB::bind_method("set_physics_object_picking", &Viewport::set_physics_object_picking);
    ClassDB::bind_method("get_physics_object_picking", &Viewport::get_physics_object_picking);
    ClassDB::bind_method("set_as_audio_listener", &Viewport::set_as_audio_listener);
    ClassDB::bind_method("is_audio_listener", &Viewport::is_audio_listener);
    ClassDB::bind_method("set_as_audio_listener_2d", &Viewport::set_as_audio_listener_2d);
    ClassDB::bind_method("is_audio_listener_2d", &Viewport::is_audio_listener_2d);
    ClassDB::bind_method("set_msaa", &Viewport::set_msaa);
    ClassDB::bind_method("get_msaa", &Viewport::get_msaa);
    ClassDB::bind_method("set_use_fxaa", &Viewport::set_use_fxaa);
    ClassDB::bind_method("get_use_fxaa", &Viewport::get_use_fxaa);
    ClassDB::bind_method("set_use_debanding", &Viewport::set_use_debanding);
    ClassDB::bind_method("get_use_debanding", &Viewport::get_use_debanding);
    ClassDB::bind_method("set_sharpen_intensity", &Viewport::set_sharpen_intensity);
    ClassDB::bind_method("get_sharpen_intensity", &Viewport::get_sharpen_intensity);
    ClassDB::bind_method("set_hdr", &Viewport::set_hdr);
    ClassDB::bind_method("get_hdr", &Viewport::get_hdr);
    ClassDB::bind_method("set_use_32_bpc_depth", &Viewport::set_use_32_bpc_depth);
    ClassDB::bind_method("get_use_32_bpc_depth", &Viewport::get_use_32_bpc_depth);
    ClassDB::bind_method("update_worlds", &Viewport::update_worlds);

    // Reached by the tree's "_viewports" group calls.
    ClassDB::bind_method("_vp_input", &Viewport::_vp_input);
    ClassDB::bind_method("_vp_unhandled_input", &Viewport::_vp_unhandled_input);
    ClassDB::bind_method("_vp_input_text", &Viewport::_vp_input_text);
    ClassDB::bind_method("_process_picking", &Viewport::_process_picking);
}
