#ifndef VEXEL_CENTER_CONTAINER_H
#define VEXEL_CENTER_CONTAINER_H

// CenterContainer: keeps every Control child at its minimum size, centred in the container or,
// in top-left mode, centred on the container's origin. Children overlap.

#include "scene/gui/container.h"

class CenterContainer : public Container {
    VXCLASS(CenterContainer, Container);

    bool use_top_left = false;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_use_top_left(bool p_enable);
    bool is_using_top_left() const { return use_top_left; }
    Size2 get_minimum_size() const override;
};

#endif // VEXEL_CENTER_CONTAINER_H
