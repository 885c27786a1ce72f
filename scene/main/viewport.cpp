#include "scene/main/viewport.h"

#include "core/config/project_settings.h"
#include "core/os/input.h"
#include "core/os/os.h"
#include "scene/2d/canvas_item.h"
#include "scene/main/scene_tree.h"
#include "servers/visual_server.h"

Viewport::Viewport() {
    world_2d.instance();
    if (VisualServer::get_singleton()) {
        viewport = VisualServer::get_singleton()->viewport_create();
    }
    canvas_layers.insert(nullptr); // the viewport's own canvas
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

// -- Worlds -----------------------------------------------------------------------------------------

Ref<World2D> Viewport::find_world_2d() const {
    if (world_2d.is_valid()) {
        return world_2d;
    }
    if (parent) {
        return parent->find_world_2d();
    }
    return Ref<World2D>();
}

Ref<World> Viewport::find_world() const {
    if (own_world.is_valid()) {
        return own_world;
    }
    if (world.is_valid()) {
        return world;
    }
    if (parent) {
        return parent->find_world();
    }
    return Ref<World>();
}

void Viewport::set_world_2d(const Ref<World2D> &p_world_2d) {
    if (world_2d == p_world_2d) {
        return;
    }
    if (parent && parent->find_world_2d() == p_world_2d) {
        WARN_PRINT("Unable to use parent world as world_2d");
        return;
    }
    VisualServer *vs = VisualServer::get_singleton();
    if (is_inside_tree()) {
        find_world_2d()->get_notifier_index()->_remove_viewport(this);
        if (vs && viewport.is_valid()) {
            vs->viewport_remove_canvas(viewport, current_canvas);
        }
    }
    if (p_world_2d.is_valid()) {
        world_2d = p_world_2d;
    } else {
        WARN_PRINT("Invalid world");
        world_2d.instance();
    }
    if (is_inside_tree()) {
        current_canvas = find_world_2d()->get_canvas();
        if (vs && viewport.is_valid()) {
            vs->viewport_attach_canvas(viewport, current_canvas);
        }
        find_world_2d()->get_notifier_index()->_add_viewport(this, Rect2());
    }
}

void Viewport::_send_scenario() {
    VisualServer *vs = VisualServer::get_singleton();
    if (!vs || !viewport.is_valid()) {
        return;
    }
    const Ref<World> w = find_world();
    vs->viewport_set_scenario(viewport, w.is_valid() ? w->get_scenario() : RID());
}

Ref<World> Viewport::_duplicate_world() const {
    Ref<World> copy = world->duplicate();
    return copy;
}

void Viewport::set_world(const Ref<World> &p_world) {
    if (world == p_world) {
        return;
    }
    if (is_inside_tree()) {
        propagate_exit_world(this);
    }
    if (own_world.is_valid() && world.is_valid()) {
        world->disconnect("changed", this, "_own_world_changed");
    }
    world = p_world;
    if (own_world.is_valid()) {
        if (world.is_valid()) {
            own_world = _duplicate_world();
            (void)world->connect("changed", this, "_own_world_changed");
        } else {
            own_world.instance();
        }
    }
    if (is_inside_tree()) {
        propagate_enter_world(this);
        _send_scenario();
    }
}

void Viewport::set_use_own_world(bool p_use) {
    if (p_use == own_world.is_valid()) {
        return;
    }
    if (is_inside_tree()) {
        propagate_exit_world(this);
    }
    if (!p_use) {
        own_world.unref();
        if (world.is_valid()) {
            world->disconnect("changed", this, "_own_world_changed");
        }
    } else if (world.is_valid()) {
        own_world = _duplicate_world();
        (void)world->connect("changed", this, "_own_world_changed");
    } else {
        own_world.instance();
    }
    if (is_inside_tree()) {
        propagate_enter_world(this);
        _send_scenario();
    }
}

void Viewport::_own_world_changed() {
    ERR_FAIL_COND(world.is_null());
    ERR_FAIL_COND(own_world.is_null());
    if (is_inside_tree()) {
        propagate_exit_world(this);
    }
    own_world = _duplicate_world();
    if (is_inside_tree()) {
        propagate_enter_world(this);
    }
    if (is_inside_tree()) {
        _send_scenario();
    }
}

namespace {

// 3D nodes are told by name: this layer does not include their classes.
bool takes_world_notifications(const Node *p_node) {
    return p_node->is_class("Spatial") || p_node->is_class("WorldEnvironment");
}

void propagate_world(Node *p_start, Node *p_node, int p_notification) {
    if (p_node != p_start) {
        if (!p_node->is_inside_tree()) {
            return;
        }
        if (takes_world_notifications(p_node)) {
            p_node->notification(p_notification);
        } else if (Viewport *vp = Object::cast_to<Viewport>(p_node)) {
            if (vp->get_world().is_valid() || vp->is_using_own_world()) {
                return; // it has a 3D world of its own
            }
        }
    }
    for (int i = 0; i < p_node->get_child_count(); i++) {
        propagate_world(p_start, p_node->get_child(i), p_notification);
    }
}

constexpr int NOTIFICATION_ENTER_WORLD = 41;
constexpr int NOTIFICATION_EXIT_WORLD = 42;

} // namespace

void Viewport::propagate_enter_world(Node *p_start) {
    propagate_world(p_start, p_start, NOTIFICATION_ENTER_WORLD);
}

void Viewport::propagate_exit_world(Node *p_start) {
    propagate_world(p_start, p_start, NOTIFICATION_EXIT_WORLD);
}

void Viewport::update_worlds() {
    if (!is_inside_tree()) {
        return;
    }
    const Rect2 abstracted_rect = Rect2(Vector2(), get_visible_rect().size);
    const Rect2 xformed_rect = (global_canvas_transform * canvas_transform).affine_inverse().xform(abstracted_rect);
    World2DNotifierIndex *index = find_world_2d()->get_notifier_index();
    index->_update_viewport(this, xformed_rect);
    index->_update_visibility();
}

// -- Canvas transforms and size ---------------------------------------------------------------------

void Viewport::set_canvas_transform(const Transform2D &p_transform) {
    canvas_transform = p_transform;
    if (!override_canvas_transform) {
        _send_canvas_transform();
    }
}

void Viewport::_send_canvas_transform() {
    VisualServer *vs = VisualServer::get_singleton();
    if (!vs || !viewport.is_valid()) {
        return;
    }
    vs->viewport_set_canvas_transform(viewport, find_world_2d()->get_canvas(),
                                      override_canvas_transform ? canvas_transform_override : canvas_transform);
}

void Viewport::set_canvas_transform_override_enabled(bool p_enable) {
    if (override_canvas_transform == p_enable) {
        return;
    }
    override_canvas_transform = p_enable;
    _send_canvas_transform();
}

void Viewport::set_canvas_transform_override(const Transform2D &p_transform) {
    if (canvas_transform_override == p_transform) {
        return;
    }
    canvas_transform_override = p_transform;
    if (override_canvas_transform) {
        _send_canvas_transform();
    }
}

void Viewport::set_global_canvas_transform(const Transform2D &p_transform) {
    global_canvas_transform = p_transform;
    _update_global_canvas_transform();
}

void Viewport::_update_global_canvas_transform() {
    VisualServer *vs = VisualServer::get_singleton();
    if (vs && viewport.is_valid()) {
        vs->viewport_set_global_canvas_transform(viewport, get_final_transform());
    }
}

namespace {

// A zero denominator scales that axis by 1 instead of making an infinite or undefined transform.
float safe_ratio(float p_numerator, float p_denominator) {
    return p_denominator == 0 ? 1.0f : p_numerator / p_denominator;
}

} // namespace

void Viewport::update_stretch_transform() {
    if (size_override_stretch && size_override) {
        const Vector2 scale(safe_ratio(size.x, size_override_size.x + size_override_margin.x * 2),
                            safe_ratio(size.y, size_override_size.y + size_override_margin.y * 2));
        stretch_transform = Transform2D();
        stretch_transform.elements[0] = Vector2(scale.x, 0);
        stretch_transform.elements[1] = Vector2(0, scale.y);
        stretch_transform.elements[2] = size_override_margin * scale;
    } else {
        stretch_transform = Transform2D();
    }
    _update_global_canvas_transform();
}

void Viewport::set_size(const Size2 &p_size) {
    const Size2 floored = p_size.floor();
    if (size == floored) {
        return;
    }
    // A negative size would reach the render target: refused whole, the old size kept.
    ERR_FAIL_COND(floored.x < 0 || floored.y < 0);
    size = floored;
    VisualServer *vs = VisualServer::get_singleton();
    if (vs && viewport.is_valid()) {
        vs->viewport_set_size(viewport, (int)size.x, (int)size.y);
    }
    if (get_parent() && get_parent()->has_method("minimum_size_changed")) {
        get_parent()->call("minimum_size_changed");
    }
    update_stretch_transform();
    (void)emit_signal("size_changed");
}

void Viewport::set_size_override(bool p_enable, const Size2 &p_size, const Vector2 &p_margin) {
    if (size_override == p_enable && p_size == size_override_size) {
        return;
    }
    size_override = p_enable;
    if (p_size.x >= 0 || p_size.y >= 0) {
        size_override_size = p_size;
    }
    size_override_margin = p_margin;
    update_stretch_transform();
    (void)emit_signal("size_changed");
}

void Viewport::set_size_override_stretch(bool p_enable) {
    if (size_override_stretch == p_enable) {
        return;
    }
    size_override_stretch = p_enable;
    update_stretch_transform();
}

Rect2 Viewport::get_visible_rect() const {
    if (size_override) {
        return Rect2(Point2(), size_override_size);
    }
    if (size == Size2()) {
        return Rect2(Point2(), OS::get_singleton() ? OS::get_singleton()->get_window_size() : Size2());
    }
    return Rect2(Point2(), size);
}

Transform2D Viewport::_get_input_pre_xform() const {
    Transform2D pre;
    if (to_screen_rect == Rect2()) {
        return pre;
    }
    const Vector2 scale(safe_ratio(size.x, to_screen_rect.size.x), safe_ratio(size.y, to_screen_rect.size.y));
    pre.elements[0] = Vector2(scale.x, 0);
    pre.elements[1] = Vector2(0, scale.y);
    pre.elements[2] = -to_screen_rect.position * scale;
    return pre;
}

Vector2 Viewport::_get_window_offset() const {
    if (get_parent() && get_parent()->has_method("get_global_position")) {
        return get_parent()->call("get_global_position");
    }
    return Vector2();
}

Vector2 Viewport::get_mouse_position() const {
    const Transform2D xform = get_final_transform().affine_inverse() * _get_input_pre_xform();
    const Vector2 mouse = Input::get_singleton() ? Input::get_singleton()->get_mouse_position() : Vector2();
    return xform.xform(mouse - _get_window_offset());
}

Ref<InputEvent> Viewport::make_input_local(const Ref<InputEvent> &p_event) const {
    if (p_event.is_null()) {
        return p_event;
    }
    const Transform2D xform = get_final_transform().affine_inverse() * _get_input_pre_xform();
    return p_event->xformed_by(xform, -_get_window_offset());
}

void Viewport::update_canvas_items() {
    // An explicit stack: deep trees cannot overflow it.
    Vector<Node *> stack;
    for (int i = get_child_count() - 1; i >= 0; i--) {
        stack.push_back(get_child(i));
    }
    while (!stack.empty()) {
        Node *n = stack[stack.size() - 1];
        stack.remove(stack.size() - 1);
        if (Object::cast_to<Viewport>(n)) {
            continue;
        }
        if (CanvasItem *item = Object::cast_to<CanvasItem>(n)) {
            item->update();
        }
        for (int i = n->get_child_count() - 1; i >= 0; i--) {
            stack.push_back(n->get_child(i));
        }
    }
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
            VisualServer *vs = VisualServer::get_singleton();
            parent = get_parent() ? get_parent()->get_viewport() : nullptr;
            if (parent && vs && viewport.is_valid()) {
                vs->viewport_set_parent_viewport(viewport, parent->get_viewport_rid());
            }
            current_canvas = find_world_2d()->get_canvas();
            _send_scenario();
            if (vs && viewport.is_valid()) {
                vs->viewport_attach_canvas(viewport, current_canvas);
            }
            find_world_2d()->get_notifier_index()->_add_viewport(this, Rect2());
            add_to_group("_viewports");
            if (vs && viewport.is_valid()) {
                vs->viewport_set_active(viewport, true);
            }
        } break;
        case NOTIFICATION_READY: {
            set_physics_process_internal(true);
        } break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
            ProjectSettings *settings = ProjectSettings::get_singleton();
            const char *pause_aware = "physics/common/enable_pause_aware_picking";
            if (!settings || !settings->has_setting(pause_aware) || !settings->get_setting(pause_aware).operator bool()) {
                _process_picking(false);
            }
        } break;
        case NOTIFICATION_EXIT_TREE: {
            VisualServer *vs = VisualServer::get_singleton();
            World2DNotifierIndex *index = world_2d->get_notifier_index();
            if (index->has_viewport(this)) {
                index->_remove_viewport(this);
            }
            if (vs && viewport.is_valid()) {
                vs->viewport_set_scenario(viewport, RID());
                vs->viewport_remove_canvas(viewport, current_canvas);
            }
            remove_from_group("_viewports");
            if (vs && viewport.is_valid()) {
                vs->viewport_set_active(viewport, false);
            }
            parent = nullptr;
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
    ClassDB::bind_method("find_world", &Viewport::find_world);
    ClassDB::bind_method("set_use_own_world", &Viewport::set_use_own_world);
    ClassDB::bind_method("is_using_own_world", &Viewport::is_using_own_world);
    ClassDB::bind_method("_own_world_changed", &Viewport::_own_world_changed);
    ClassDB::bind_method("set_canvas_transform", &Viewport::set_canvas_transform);
    ClassDB::bind_method("get_canvas_transform", &Viewport::get_canvas_transform);
    ClassDB::bind_method("set_global_canvas_transform", &Viewport::set_global_canvas_transform);
    ClassDB::bind_method("get_global_canvas_transform", &Viewport::get_global_canvas_transform);
    ClassDB::bind_method("get_final_transform", &Viewport::get_final_transform);
    ClassDB::bind_method("get_visible_rect", &Viewport::get_visible_rect);
    ClassDB::bind_method("get_mouse_position", &Viewport::get_mouse_position);
    ClassDB::add_signal("Viewport", MethodInfo("size_changed"));

    // Reached by the tree's "_viewports" group calls.
    ClassDB::bind_method("_vp_input", &Viewport::_vp_input);
    ClassDB::bind_method("_vp_unhandled_input", &Viewport::_vp_unhandled_input);
    ClassDB::bind_method("_vp_input_text", &Viewport::_vp_input_text);
    ClassDB::bind_method("_process_picking", &Viewport::_process_picking);
}
