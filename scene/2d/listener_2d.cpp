/*
 * Moves the viewport's 2D listener slot between nodes and offers it as a property named "current".
 * The stored flag carries the request while the node is outside the tree; inside it, the
 * viewport's pointer decides. make_current and clear_current write both, and the tree
 * notifications replay the flag on entry and save it on exit.
 */
#include "scene/2d/listener_2d.h"

#include "scene/main/viewport.h"

bool Listener2D::_set(const StringName &p_name, const Variant &p_value) {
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

bool Listener2D::_get(const StringName &p_name, Variant &r_ret) const {
    if (p_name != StringName("current")) {
        return false;
    }
    r_ret = is_current();
    return true;
}

void Listener2D::_get_property_list(List<PropertyInfo> *p_list) const {
    p_list->push_back(PropertyInfo(Variant::BOOL, "current"));
}

void Listener2D::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            (void)get_tree(); // a node sent this outside any tree reports it, as the lookup does
            if (current && is_inside_tree()) {
                make_current();
            }
            break;
        case NOTIFICATION_EXIT_TREE:
            (void)get_tree();
            if (is_inside_tree()) {
                // Remember whether this listener held the place, so the next entry takes it again.
                const bool held = is_current();
                // clear_current also resets the flag, so held is read before this call and written
                // back after it; otherwise the request would be lost on re-entry.
                clear_current();
                current = held;
            }
            break;
        default: break;
    }
}

void Listener2D::make_current() {
    // Set before the tree check, so a call made outside the tree is acted on at the next entry.
    current = true;
    if (!is_inside_tree()) {
        return;
    }
    Viewport *viewport = get_viewport();
    Listener2D *previous = viewport->get_listener_2d();
    if (previous == this) {
        return;
    }
    if (previous) {
        previous->clear_current();
    }
    viewport->set_listener_2d(this);
}

void Listener2D::clear_current() {
    current = false;
    // Without the identity test, clearing a listener that is not current would take the place from
    // another one.
    if (is_inside_tree() && get_viewport()->get_listener_2d() == this) {
        get_viewport()->set_listener_2d(nullptr);
    }
}

bool Listener2D::is_current() const {
    if (is_inside_tree()) {
        return get_viewport()->get_listener_2d() == this;
    }
    return current;
}

void Listener2D::_bind_methods() {
    ClassDB::bind_method("make_current", &Listener2D::make_current);
    ClassDB::bind_method("clear_current", &Listener2D::clear_current);
    ClassDB::bind_method("is_current", &Listener2D::is_current);
}
