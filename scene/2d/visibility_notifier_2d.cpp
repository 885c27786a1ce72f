#include "scene/2d/visibility_notifier_2d.h"

#include "scene/main/viewport.h"

VisibilityNotifier2D::VisibilityNotifier2D() {
    set_notify_transform(true);
}

Rect2 VisibilityNotifier2D::_get_global_rect() const {
    return get_global_transform().xform(rect);
}

void VisibilityNotifier2D::set_rect(const Rect2 &p_rect) {
    rect = p_rect;
    if (is_inside_tree() && registered_world.is_valid()) {
        registered_world->get_notifier_index()->_notifier_update(this, _get_global_rect());
    }
}

void VisibilityNotifier2D::_enter_viewport(Viewport *p_viewport) {
    ERR_FAIL_COND(viewports.has(p_viewport));
    viewports.insert(p_viewport);
    const ObjectID self_id = get_instance_id();
    if (viewports.size() == 1) {
        (void)emit_signal("screen_entered");
        if (!ObjectDB::get_instance(self_id)) {
            return;
        }
        _handle_screen_enter();
    }
    (void)emit_signal("viewport_entered", p_viewport);
}

void VisibilityNotifier2D::_exit_viewport(Viewport *p_viewport) {
    ERR_FAIL_COND(!viewports.has(p_viewport));
    viewports.erase(p_viewport);
    const ObjectID self_id = get_instance_id();
    (void)emit_signal("viewport_exited", p_viewport);
    if (!ObjectDB::get_instance(self_id)) {
        return;
    }
    if (viewports.empty()) {
        (void)emit_signal("screen_exited");
        if (!ObjectDB::get_instance(self_id)) {
            return;
        }
        _handle_screen_exit();
    }
}

void VisibilityNotifier2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            registered_world = get_world_2d();
            if (registered_world.is_valid()) {
                registered_world->get_notifier_index()->_notifier_add(this, _get_global_rect());
            }
        } break;
        case NOTIFICATION_TRANSFORM_CHANGED: {
            if (registered_world.is_valid()) {
                registered_world->get_notifier_index()->_notifier_update(this, _get_global_rect());
            }
        } break;
        case NOTIFICATION_EXIT_TREE: {
            if (registered_world.is_valid()) {
                Ref<World2D> world = registered_world;
                registered_world.unref();
                world->get_notifier_index()->_notifier_remove(this);
            }
        } break;
        default:
            break;
    }
}

void VisibilityNotifier2D::_bind_methods() {
    ClassDB::bind_method("set_rect", &VisibilityNotifier2D::set_rect);
    ClassDB::bind_method("get_rect", &VisibilityNotifier2D::get_rect);
    ClassDB::bind_method("is_on_screen", &VisibilityNotifier2D::is_on_screen);
    const StringName notifier_class = "VisibilityNotifier2D";
    ClassDB::add_property(notifier_class, PropertyInfo(Variant::RECT2, "rect"), "set_rect", "get_rect");
    ClassDB::add_signal(notifier_class, MethodInfo("viewport_entered", PropertyInfo(Variant::OBJECT, "viewport",
                                                                                    PROPERTY_HINT_RESOURCE_TYPE,
                                                                                    "Viewport")));
    ClassDB::add_signal(notifier_class, MethodInfo("viewport_exited", PropertyInfo(Variant::OBJECT, "viewport",
                                                                                   PROPERTY_HINT_RESOURCE_TYPE,
                                                                                   "Viewport")));
    ClassDB::add_signal(notifier_class, MethodInfo("screen_entered"));
    ClassDB::add_signal(notifier_class, MethodInfo("screen_exited"));
}
