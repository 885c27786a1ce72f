#include "scene/gui/owned_scroll_bars.h"

#include "core/object/message_queue.h"
#include "core/object/object_liveness.h"
#include "scene/gui/control.h"
#include "scene/gui/scroll_bar.h"

OwnedScrollBars::OwnedScrollBars(Control *p_owner, const char *p_adopt_method, const char *p_h_name,
                                 const char *p_v_name)
    : owner(p_owner), adopt_method(p_adopt_method), h_name(p_h_name ? p_h_name : ""),
      v_name(p_v_name ? p_v_name : "") {}

OwnedScrollBars::~OwnedScrollBars() {
    if (h_bar && is_alive(h_bar, h_id) && !h_bar->get_parent()) {
        memdelete(h_bar);
    }
    if (v_bar && is_alive(v_bar, v_id) && !v_bar->get_parent()) {
        memdelete(v_bar);
    }
}

void OwnedScrollBars::link(Axes p_axes, const StringName &p_signal, const StringName &p_method) {
    links.push_back({p_axes, p_signal, p_method});
}

void OwnedScrollBars::create() {
    _make(HORIZONTAL, nullptr);
    owner->add_child(h_bar);
    _make(VERTICAL, nullptr);
    owner->add_child(v_bar);
}

ScrollBar *OwnedScrollBars::_make(Axes p_axis, const ScrollBar *p_old) {
    ScrollBar *bar = nullptr;
    if (p_axis == HORIZONTAL) {
        h_bar = memnew(HScrollBar);
        h_id = h_bar->get_instance_id();
        bar = h_bar;
    } else {
        v_bar = memnew(VScrollBar);
        v_id = v_bar->get_instance_id();
        bar = v_bar;
    }
    const StringName &name = p_axis == HORIZONTAL ? h_name : v_name;
    if (name != StringName()) {
        bar->set_name(name);
    }
    // Taken over before the owner listens, so that it hears of no change: the view stays put.
    if (p_old) {
        bar->set_min(p_old->get_min());
        bar->set_max(p_old->get_max());
        bar->set_step(p_old->get_step());
        bar->set_page(p_old->get_page());
        bar->set_value(p_old->get_value());
        bar->set_custom_step(p_old->get_custom_step());
        bar->enable_smooth_scroll(p_old->is_smooth_scroll_enabled());
        bar->set_visible(p_old->is_visible());
    }
    for (const Link &link : links) {
        if (link.axes & p_axis) {
            (void)bar->connect(link.signal, owner, link.method);
        }
    }
    return bar;
}

void OwnedScrollBars::_disconnect(ScrollBar *p_bar, Axes p_axis) {
    for (const Link &link : links) {
        if ((link.axes & p_axis) && p_bar->is_connected(link.signal, owner, link.method)) {
            p_bar->disconnect(link.signal, owner, link.method);
        }
    }
}

bool OwnedScrollBars::child_removed(Node *p_child) {
    // By id as well: a waiting bar that a script freed may share its address with a newer child.
    const bool is_h = p_child && p_child == h_bar && is_alive(h_bar, h_id);
    const bool is_v = p_child && p_child == v_bar && is_alive(v_bar, v_id);
    if (!is_h && !is_v) {
        return false;
    }
    const Axes axis = is_h ? HORIZONTAL : VERTICAL;
    if (releasing) {
        if (axis == HORIZONTAL) {
            h_bar = nullptr;
        } else {
            v_bar = nullptr;
        }
        return true;
    }
    ScrollBar *old = Object::cast_to<ScrollBar>(p_child);
    (axis == HORIZONTAL ? h_index : v_index) = old->get_index();
    _disconnect(old, axis);
    _make(axis, old);
    (axis == HORIZONTAL ? h_waiting : v_waiting) = true;
    (void)MessageQueue::get_singleton()->push_call(owner, adopt_method);
    return true;
}

void OwnedScrollBars::_replace_freed() const {
    OwnedScrollBars *self = const_cast<OwnedScrollBars *>(this);
    if (h_waiting && !is_alive(h_bar, h_id)) {
        self->_make(HORIZONTAL, nullptr);
    }
    if (v_waiting && !is_alive(v_bar, v_id)) {
        self->_make(VERTICAL, nullptr);
    }
}

bool OwnedScrollBars::adopt() {
    if (releasing) {
        return false;
    }
    bool joined = false;
    for (const Axes axis : {HORIZONTAL, VERTICAL}) {
        (axis == HORIZONTAL ? h_waiting : v_waiting) = false;
        ScrollBar *bar = axis == HORIZONTAL ? static_cast<ScrollBar *>(h_bar) : v_bar;
        if (!is_alive(bar, axis == HORIZONTAL ? h_id : v_id)) {
            bar = _make(axis, nullptr); // freed while it waited
        } else if (bar->get_parent() == owner) {
            continue;
        } else if (bar->get_parent()) {
            _disconnect(bar, axis); // put elsewhere while it waited: no longer ours
            bar = _make(axis, bar);
        }
        owner->add_child(bar);
        const int index = axis == HORIZONTAL ? h_index : v_index;
        if (index >= 0 && index < owner->get_child_count()) {
            owner->move_child(bar, index);
        }
        joined = true;
    }
    return joined;
}
