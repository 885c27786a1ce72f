#ifndef VEXEL_Y_SORT_H
#define VEXEL_Y_SORT_H

// YSort: a Node2D whose children are drawn in the order of their y position. The node only sets
// the sort flag of its canvas item at the visual server, which sorts when it draws the canvas.
// A new node sorts at once.

#include "scene/2d/node_2d.h"

class YSort : public Node2D {
    VXCLASS(YSort, Node2D);

    bool sort_enabled = true;

protected:
    static void _bind_methods();

public:
    // Stores the flag and sends it to the canvas item, even when it did not change.
    void set_sort_enabled(bool p_enabled);
    bool is_sort_enabled() const { return sort_enabled; }

    YSort();
};

#endif // VEXEL_Y_SORT_H
