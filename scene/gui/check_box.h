#ifndef VEXEL_CHECK_BOX_H
#define VEXEL_CHECK_BOX_H

// CheckBox: a toggle Button with a check mark at the left, or a radio mark while it belongs to a
// ButtonGroup. The left reserved margin keeps the mark's room free of icon and text.

#include "scene/gui/button.h"

class CheckBox : public Button {
    VXCLASS(CheckBox, Button);

    // The largest of all eight marks, so the layout never shifts between looks or states.
    Size2 _get_check_icon_size() const;
    bool _is_radio_style() const { return get_button_group().is_valid(); }

protected:
    void _notification(int p_what);

public:
    Size2 get_minimum_size() const override;

    CheckBox();
};

#endif // VEXEL_CHECK_BOX_H
