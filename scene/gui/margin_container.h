#ifndef VEXEL_MARGIN_CONTAINER_H
#define VEXEL_MARGIN_CONTAINER_H

// MarginContainer: insets its rectangle by the theme constants "margin_left", "margin_top",
// "margin_right" and "margin_bottom" and fits every Control child into what is left.

#include "scene/gui/container.h"

class MarginContainer : public Container {
    VXCLASS(MarginContainer, Container);

protected:
    void _notification(int p_what);
    static void _bind_methods() {}

public:
    Size2 get_minimum_size() const override;
};

#endif // VEXEL_MARGIN_CONTAINER_H
