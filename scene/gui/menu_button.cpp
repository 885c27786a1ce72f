/*
 * Ties a toggle button to the popup menu it owns. A press announces itself with a signal and then
 * opens the menu, and the menu's own show and hide signals set the pressed state, so the two stay
 * in step whoever opens or closes the menu. Unhandled key input takes a second path: it goes
 * straight to the menu's items without opening the menu.
 */
#include "scene/gui/menu_button.h"

#include "core/object/class_db.h"
#include "scene/main/viewport.h"

MenuButton::MenuButton() {
    set_flat(true);
    set_toggle_mode(true);
    set_focus_mode(FOCUS_NONE); // the enabled focus mode keeps its value
    // Acts when the mouse button goes down rather than on its release.
    set_action_mode(ACTION_MODE_BUTTON_PRESS);
    set_process_unhandled_key_input(true);

    popup = memnew(PopupMenu);
    popup->hide();
    add_child(popup);
    popup->set_pass_on_modal_close_click(false);
    // The bound value becomes the argument of set_pressed: true when the menu is about to show,
    // false when it hides.
    Vector<Variant> pressed_while_open;
    pressed_while_open.push_back(true);
    (void)popup->connect("about_to_show", this, "set_pressed", pressed_while_open);
    Vector<Variant> released;
    released.push_back(false);
    (void)popup->connect("popup_hide", this, "set_pressed", released);
}

void MenuButton::_unhandled_key_input(Ref<InputEvent> p_event) {
    ERR_FAIL_COND(p_event.is_null());
    if (disable_shortcuts) {
        return;
    }
    // Releases and repeats are dropped, so holding a shortcut down runs its item once.
    if (!p_event->is_pressed() || p_event->is_echo()) {
        return;
    }
    if (!Object::cast_to<InputEventKey>(p_event.ptr()) && !Object::cast_to<InputEventJoypadButton>(p_event.ptr()) &&
        !Object::cast_to<InputEventAction>(p_event.ptr())) {
        return;
    }
    if (!get_parent() || !is_visible_in_tree() || is_disabled()) {
        return;
    }
    // Under another modal popup only the items whose shortcuts are global react.
    bool global_only = false;
    if (Viewport *viewport = get_viewport()) {
        Control *top = viewport->get_modal_stack_top();
        // The restriction is lifted when the topmost modal contains this button, as with a menu
        // bar inside an open dialog.
        global_only = top && !top->is_a_parent_of(this);
    }
    // The event is consumed only if an item took it; otherwise it stays available to others.
    if (popup->activate_item_for_event(p_event, global_only)) {
        accept_event();
    }
}

void MenuButton::pressed() {
    (void)emit_signal("about_to_show");
    popup_menu_under(popup, this, true);
}

void MenuButton::_notification(int p_what) {
    // Also covers a hidden ancestor, since visibility is tested for the whole tree; the menu must
    // not stay open without its button.
    if (p_what == NOTIFICATION_VISIBILITY_CHANGED && !is_visible_in_tree()) {
        popup->hide();
    }
}

void MenuButton::_set_items(const Array &p_items) {
    popup->set("items", p_items);
}

Array MenuButton::_get_items() const {
    return popup->get("items");
}

void MenuButton::_bind_methods() {
    ClassDB::bind_method("get_popup", &MenuButton::get_popup);
    ClassDB::bind_method("_unhandled_key_input", &MenuButton::_unhandled_key_input);
    ClassDB::bind_method("_set_items", &MenuButton::_set_items);
    ClassDB::bind_method("_get_items", &MenuButton::_get_items);
    ClassDB::bind_method("set_switch_on_hover", &MenuButton::set_switch_on_hover);
    ClassDB::bind_method("is_switch_on_hover", &MenuButton::is_switch_on_hover);
    ClassDB::bind_method("set_disable_shortcuts", &MenuButton::set_disable_shortcuts);

    const StringName cls = "MenuButton";
    // Kept out of the editor's property list by its usage flags; reading and writing go through to
    // the menu.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::ARRAY, "items", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
                          "_set_items", "_get_items");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "switch_on_hover"), "set_switch_on_hover",
                          "is_switch_on_hover");
    ClassDB::add_signal(cls, MethodInfo("about_to_show"));
}
