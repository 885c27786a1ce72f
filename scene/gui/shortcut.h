#ifndef VEXEL_SHORTCUT_H
#define VEXEL_SHORTCUT_H

// ShortCut: one input event (usually a key with modifiers) shared by buttons and menus. Replacing
// the event emits "changed", even when the same event is set again, so its users refresh.

#include "core/io/resource.h"
#include "core/os/input_event.h"

class ShortCut : public Resource {
    VXCLASS(ShortCut, Resource);

    Ref<InputEvent> shortcut; // null: the shortcut matches nothing and reads "None"

protected:
    static void _bind_methods();

public:
    void set_shortcut(const Ref<InputEvent> &p_shortcut);
    Ref<InputEvent> get_shortcut() const { return shortcut; }
    bool is_valid() const { return shortcut.is_valid(); }
    // An exact match of the held event; false while none is held.
    bool is_shortcut(const Ref<InputEvent> &p_event) const;
    String get_as_text() const;
};

#endif // VEXEL_SHORTCUT_H
