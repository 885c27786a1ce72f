/*
 * Keeps a node's wish to be the listener in step with the viewport that grants the role. Entering
 * a world registers the node and may claim the role; leaving passes it on and unregisters. Inside
 * the tree the viewport is the authority, outside it the stored flag.
 */
#include "scene/3d/listener.h"

#include "scene/main/viewport.h"

Listener::Listener() {
    set_notify_transform(true);
}

void Listener::make_current() {
    current = true;
    if (!is_inside_tree()) {
        return;
    }
    get_viewport()->set_current_listener(this);
}

void Listener::clear_current() {
    current = false;
    if (!is_inside_tree()) {
        return;
    }
    Viewport *vp = get_viewport();
    // The wish is dropped above in any case, but a role held by another listener is left alone.
    if (vp->get_listener() != this) {
        return;
    }
    vp->set_current_listener(nullptr);
    vp->make_next_listener_current(this);
}

bool Listener::is_current() const {
    if (is_inside_tree()) {
        return get_viewport()->get_listener() == this;
    }
    return current;
}

Transform Listener::get_listener_transform() const {
    return get_global_transform().orthonormalized();
}

void Listener::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_WORLD: {
            // The first listener in a viewport takes the role even without having asked for it.
            const bool first = get_viewport()->add_listener(this);
            if (current || first) {
                make_current();
            }
        } break;
        case NOTIFICATION_EXIT_WORLD: {
            // Asked before anything is cleared, while the viewport can still tell who holds the
            // role.
            if (is_current()) {
                clear_current();
                current = true; // so it takes the role again on its next world entry
            } else {
                current = false;
            }
            // Comes last, after the role has been passed on.
            get_viewport()->remove_listener(this);
        } break;
        case NOTIFICATION_TRANSFORM_CHANGED: {
            on_listener_transform_changed();
        } break;
        default:
            break;
    }
}

bool Listener::_set(const StringName &p_name, const Variant &p_value) {
    // Returning false marks the name as not handled here.
    if (p_name != StringName("current")) {
        return false;
    }
    if (p_value.is_zero()) {
        clear_current();
    } else {
        make_current();
    }
    return true;
}

bool Listener::_get(const StringName &p_name, Variant &r_ret) const {
    if (p_name != StringName("current")) {
        return false;
    }
    r_ret = is_current();
    return true;
}

void Listener::_get_property_list(List<PropertyInfo> *p_list) const {
    p_list->push_back(PropertyInfo(Variant::BOOL, "current"));
}

void Listener::_bind_methods() {
    ClassDB::bind_method("make_current", &Listener::make_current);
    ClassDB::bind_method("clear_current", &Listener::clear_current);
    ClassDB::bind_method("is_current", &Listener::is_current);
    ClassDB::bind_method("get_listener_transform", &Listener::get_listener_transform);
}
