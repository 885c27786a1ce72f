#ifndef VEXEL_BUTTON_GROUP_H
#define VEXEL_BUTTON_GROUP_H

// ButtonGroup: the buttons that act as one set of radio buttons. The radio logic is the buttons';
// the group keeps its members, answers which one is pressed and carries the "pressed" signal that
// a member emits on it. It is local to each instanced scene, so every instance gets its own group.

#include "core/io/resource.h"
#include "core/templates/set.h"
#include "core/variant/array.h"

class ButtonGroup : public Resource {
    VXCLASS(ButtonGroup, Resource);

    // The member buttons, ordered by address: plain pointers, each button takes itself out when
    // it leaves the group or is destroyed, so none here is ever dead.
    Set<Object *> buttons;

protected:
    static void _bind_methods();

public:
    // Called by a button as it joins or leaves; adding twice keeps one entry.
    void _add_button(Object *p_button) { buttons.insert(p_button); }
    void _remove_button(Object *p_button) { buttons.erase(p_button); }

    // The first member, in set order, whose is_pressed() is true; null when none is.
    Object *get_pressed_button();
    // Every member, in set order.
    Array get_buttons();

    ButtonGroup();
};

#endif // VEXEL_BUTTON_GROUP_H
