#ifndef VEXEL_SEPARATOR_H
#define VEXEL_SEPARATOR_H

// Separators: a line across a control, the theme's "separator" style box at its natural thickness,
// centred; "separation" is the minimum thickness a layout gives them.

#include "scene/gui/control.h"

class Separator : public Control {
    VXCLASS(Separator, Control);

protected:
    enum { HORIZONTAL_LINE = 0, VERTICAL_LINE = 1 };
    int orientation = HORIZONTAL_LINE; // fixed by the subclass

    void _notification(int p_what);

public:
    Size2 get_minimum_size() const override;
};

class HSeparator : public Separator {
    VXCLASS(HSeparator, Separator);

public:
    HSeparator() { orientation = HORIZONTAL_LINE; }
};

class VSeparator : public Separator {
    VXCLASS(VSeparator, Separator);

public:
    VSeparator() { orientation = VERTICAL_LINE; }
};

#endif // VEXEL_SEPARATOR_H
