#ifndef VEXEL_PANEL_CONTAINER_H
#define VEXEL_PANEL_CONTAINER_H

// PanelContainer: draws the theme style box "panel" over its area and fits every visible Control
// child into the style box's content area.

#include "scene/gui/container.h"

class StyleBox;

class PanelContainer : public Container {
    VXCLASS(PanelContainer, Container);

    // The own theme types' "panel", else the item of the type PanelContainer (for subclasses).
    Ref<StyleBox> _panel() const;

protected:
    void _notification(int p_what);
    static void _bind_methods() {}

public:
    Size2 get_minimum_size() const override;
};

#endif // VEXEL_PANEL_CONTAINER_H
