#ifndef VEXEL_FLOW_CONTAINER_H
#define VEXEL_FLOW_CONTAINER_H

// Flow containers: children one after another along the main axis, a new line whenever the next
// would run past the container's length, like words in a paragraph. Expanding children share their
// line's free length by stretch ratio; lines are fixed by minimum sizes alone.

#include "scene/gui/container.h"

class FlowContainer : public Container {
    VXCLASS(FlowContainer, Container);

    int cached_size = 0;       // extent of all lines across the main axis after the last sort
    int sorted_line_count = 0; // lines recorded by the last sort

    void _resort();

protected:
    bool vertical = false; // fixed by the subclass

    void _notification(int p_what);
    static void _bind_methods();

public:
    int get_line_count() const { return sorted_line_count; }
    Size2 get_minimum_size() const override;
};

class HFlowContainer : public FlowContainer {
    VXCLASS(HFlowContainer, FlowContainer);

public:
    HFlowContainer() { vertical = false; }
};

class VFlowContainer : public FlowContainer {
    VXCLASS(VFlowContainer, FlowContainer);

public:
    VFlowContainer() { vertical = true; }
};

#endif // VEXEL_FLOW_CONTAINER_H
