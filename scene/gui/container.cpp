/*
 * Turns many small layout requests into one deferred sort and places children by their size flags.
 * Changes of a child, of the container's size, theme or visibility, and entry into the tree lead
 * to queue_sort, which pushes a single _sort_children call to the message queue. The handlers of
 * that sort then call fit_child_in_rect. Connections made when a Control child is added are undone
 * when it is removed, so the two lists of signals must stay equal.
 */
#include "scene/gui/container.h"

#include <cmath>

#include "core/object/class_db.h"
#include "core/object/message_queue.h"

void Container::queue_sort() {
    // Requests made outside the tree are dropped without harm, because NOTIFICATION_ENTER_TREE
    // queues a fresh sort.
    if (!is_inside_tree() || sort_queued) {
        return;
    }
    (void)MessageQueue::get_singleton()->push_call(this, "_sort_children");
    sort_queued = true;
}

void Container::_sort_children() {
    if (!is_inside_tree()) {
        return;
    }
    // The id is taken before any handler runs. The flag stays set until the handlers are done, so
    // a queue_sort they cause, for instance by resizing children, is swallowed instead of queuing
    // another sort.
    const ObjectID id = get_instance_id();
    notification(NOTIFICATION_SORT_CHILDREN);
    (void)emit_signal("sort_children");
    if (ObjectDB::get_instance(id)) { // a handler may have freed this container
        sort_queued = false;
    }
}

void Container::_child_minsize_changed() {
    minimum_size_changed();
    queue_sort();
}

void Container::fit_child_in_rect(Control *p_child, const Rect2 &p_rect) {
    ERR_FAIL_COND(!p_child);
    ERR_FAIL_COND(p_child->get_parent() != this);

    const Size2 minsize = p_child->get_combined_minimum_size();
    Rect2 r = p_rect;
    // With a cell at x 10 that is 100 wide and a child at least 40 wide, SIZE_SHRINK_END puts the
    // child at 70, SIZE_SHRINK_CENTER at 40, and neither at 10. Rounding down keeps a centred
    // child on a whole offset.
    if (!(p_child->get_h_size_flags() & SIZE_FILL)) {
        r.size.x = minsize.x;
        if (p_child->get_h_size_flags() & SIZE_SHRINK_END) {
            r.position.x += p_rect.size.width - minsize.width;
        } else if (p_child->get_h_size_flags() & SIZE_SHRINK_CENTER) {
            r.position.x += std::floor((p_rect.size.x - minsize.x) * 0.5f);
        }
    }
    if (!(p_child->get_v_size_flags() & SIZE_FILL)) {
        r.size.y = minsize.y;
        if (p_child->get_v_size_flags() & SIZE_SHRINK_END) {
            r.position.y += p_rect.size.height - minsize.height;
        } else if (p_child->get_v_size_flags() & SIZE_SHRINK_CENTER) {
            r.position.y += std::floor((p_rect.size.y - minsize.y) * 0.5f);
        }
    }
    // The anchors go to the start first, keeping the margins, because set_position and set_size
    // then rewrite the margins from the anchors they find. Otherwise the child would go on
    // following the parent's size between sorts.
    for (int i = 0; i < 4; i++) {
        p_child->set_anchor(Margin(i), ANCHOR_BEGIN, true, true);
    }
    p_child->set_position(r.position);
    p_child->set_size(r.size);
    p_child->set_rotation(0);
    p_child->set_scale(Vector2(1, 1));
}

void Container::on_child_added(Node *p_child) {
    Control::on_child_added(p_child);
    Control *child = Object::cast_to<Control>(p_child);
    if (!child) {
        return;
    }
    (void)child->connect("size_flags_changed", this, "queue_sort");
    (void)child->connect("minimum_size_changed", this, "_child_minsize_changed");
    (void)child->connect("visibility_changed", this, "_child_minsize_changed");
    minimum_size_changed();
    queue_sort();
}

void Container::on_child_removed(Node *p_child) {
    Control::on_child_removed(p_child);
    Control *child = Object::cast_to<Control>(p_child);
    if (!child) {
        return;
    }
    child->disconnect("size_flags_changed", this, "queue_sort");
    child->disconnect("minimum_size_changed", this, "_child_minsize_changed");
    child->disconnect("visibility_changed", this, "_child_minsize_changed");
    minimum_size_changed();
    queue_sort();
}

void Container::on_child_moved(Node *p_child) {
    if (Object::cast_to<Control>(p_child)) {
        minimum_size_changed();
        queue_sort();
    }
}

String Container::get_configuration_warning() const {
    String warning = Control::get_configuration_warning();
    if (get_class() == "Container" && !get_script_instance()) {
        if (!warning.empty()) {
            warning += "\n\n";
        }
        warning += ""; // a plain container's notice has no text of its own
    }
    return warning;
}

void Container::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            // A flag left over from an earlier stay in the tree would make queue_sort return at
            // once.
            sort_queued = false;
            queue_sort();
            break;
        case NOTIFICATION_RESIZED:
        case NOTIFICATION_THEME_CHANGED:
            queue_sort();
            break;
        case NOTIFICATION_VISIBILITY_CHANGED:
            if (is_visible_in_tree()) {
                queue_sort();
            }
            break;
    }
}

void Container::_bind_methods() {
    ClassDB::bind_method("_sort_children", &Container::_sort_children);
    ClassDB::bind_method("_child_minsize_changed", &Container::_child_minsize_changed);
    ClassDB::bind_method("queue_sort", &Container::queue_sort);
    ClassDB::bind_method("fit_child_in_rect", &Container::fit_child_in_rect);
    const StringName container = "Container";
    ClassDB::bind_integer_constant(container, StringName(), "NOTIFICATION_SORT_CHILDREN", NOTIFICATION_SORT_CHILDREN);
    ClassDB::add_signal(container, MethodInfo("sort_children"));
}

Size2 Container::_largest_child_minimum_size() const {
    Size2 largest;
    for (int i = 0; i < get_child_count(); i++) {
        Control *c = Object::cast_to<Control>(get_child(i));
        if (!c || c->is_set_as_toplevel() || !c->is_visible()) {
            continue;
        }
        const Size2 minsize = c->get_combined_minimum_size();
        largest.width = MAX(largest.width, minsize.width);
        largest.height = MAX(largest.height, minsize.height);
    }
    return largest;
}
