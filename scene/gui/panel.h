#ifndef VEXEL_PANEL_H
#define VEXEL_PANEL_H

// Panel: draws the theme style box "panel" over its area; a plain background for other controls.

#include "scene/gui/control.h"

class Panel : public Control {
    VXCLASS(Panel, Control);

protected:
    void _notification(int p_what);
    static void _bind_methods() {}

public:
    Panel();
};

#endif // VEXEL_PANEL_H
