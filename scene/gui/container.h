#ifndef VEXEL_CONTAINER_H
#define VEXEL_CONTAINER_H

// Container: the Control that arranges its children. It decides when they must be re-arranged,
// coalesces all requests of a frame into one deferred sort, and then sends itself
// NOTIFICATION_SORT_CHILDREN and emits "sort_children"; each concrete container places its
// children in its handler, usually through fit_child_in_rect. It keeps its own minimum size
// current by listening to its Control children.

#include "scene/gui/control.h"

class Container : public Control {
    VXCLASS(Container, Control);

    bool sort_queued = false; // a deferred _sort_children is queued and has not run yet

    void _sort_children();
    void _child_minsize_changed();

protected:
    void _notification(int p_what);
    static void _bind_methods();
    // The component-wise largest combined minimum size of the Control children whose own visible
    // flag is set and that are not top level; (0, 0) without such children.
    Size2 _largest_child_minimum_size() const;

public:
    enum {
        NOTIFICATION_SORT_CHILDREN = 50,
    };

    void queue_sort();
    // Places p_child in p_rect by its size flags: without SIZE_FILL on an axis it keeps its
    // minimum length there, at the start, centre or end of the cell.
    void fit_child_in_rect(Control *p_child, const Rect2 &p_rect);

    void on_child_added(Node *p_child) override;
    void on_child_removed(Node *p_child) override;
    void on_child_moved(Node *p_child) override;
    String get_configuration_warning() const override;
};

#endif // VEXEL_CONTAINER_H
