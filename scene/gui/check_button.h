#ifndef VEXEL_CHECK_BUTTON_H
#define VEXEL_CHECK_BUTTON_H

// CheckButton: a toggle Button with an on/off switch at the right, kept free through the right
// reserved margin.

#include "scene/gui/button.h"

class CheckButton : public Button {
    VXCLASS(CheckButton, Button);

    // The larger of the on and off switches of the current (enabled or disabled) state.
    Size2 _get_check_icon_size() const;

protected:
    void _notification(int p_what);

public:
    Size2 get_minimum_size() const override;

    CheckButton();
};

#endif // VEXEL_CHECK_BUTTON_H
