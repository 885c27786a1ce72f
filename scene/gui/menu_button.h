#ifndef VEXEL_MENU_BUTTON_H
#define VEXEL_MENU_BUTTON_H

// MenuButton: the element of a menu bar. A flat toggle Button that owns a PopupMenu child and
// opens it right below itself when pressed, showing pressed exactly while the menu is open. It
// takes no keyboard focus, and while visible it runs its menu's item shortcuts from unhandled
// key input. Switching the open menu to a neighbour on hover is done by the viewport; the button
// only holds the flag.

#include "scene/gui/button.h"
#include "scene/gui/popup_menu.h"

class MenuButton : public Button {
    VXCLASS(MenuButton, Button);

    PopupMenu *popup = nullptr; // child for the button's whole life, never replaced
    bool switch_on_hover = false;
    bool disable_shortcuts = false;

    // The "items" property is the menu's own, passed through.
    void _set_items(const Array &p_items);
    Array _get_items() const;

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    // Opens the menu below the button; public so that the viewport can switch menus on hover.
    void pressed() override;
    void _unhandled_key_input(Ref<InputEvent> p_event);
    PopupMenu *get_popup() const { return popup; }
    void set_switch_on_hover(bool p_enabled) { switch_on_hover = p_enabled; }
    bool is_switch_on_hover() const { return switch_on_hover; }
    void set_disable_shortcuts(bool p_disabled) { disable_shortcuts = p_disabled; }

    MenuButton();
};

#endif // VEXEL_MENU_BUTTON_H
