#ifndef VEXEL_TOOLTIP_H
#define VEXEL_TOOLTIP_H

// The default tooltip the viewport builds when the control under the mouse supplies no tooltip
// control of its own: a panel styled by the theme type "TooltipPanel" holding a label styled by
// "TooltipLabel". Neither can be created by name; each registers on its first instance.

#include "scene/gui/label.h"

class TooltipPanel : public Control {
    VXCLASS(TooltipPanel, Control);

public:
    // The panel style's minimum size around the largest child minimum, as a panel container.
    Size2 get_minimum_size() const override;
};

class TooltipLabel : public Label {
    VXCLASS(TooltipLabel, Label);
};

#endif // VEXEL_TOOLTIP_H
