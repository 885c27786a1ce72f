/*
 * Lets scripts ask a set of buttons which one is pressed, by walking the members on each call
 * instead of storing an answer that could go stale.
 */
#include "scene/gui/button_group.h"

#include "core/object/class_db.h"

ButtonGroup::ButtonGroup() {
    set_local_to_scene(true);
}

Object *ButtonGroup::get_pressed_button() {
    for (Set<Object *>::Element *E = buttons.front(); E; E = E->next()) {
        // Members are held as plain Objects, so the state is asked for by method name.
        if (bool(E->get()->call("is_pressed"))) {
            return E->get();
        }
    }
    return nullptr;
}

Array ButtonGroup::get_buttons() {
    Array members;
    for (Set<Object *>::Element *E = buttons.front(); E; E = E->next()) {
        (void)members.push_back(E->get());
    }
    return members;
}

void ButtonGroup::_bind_methods() {
    ClassDB::bind_method("get_pressed_button", &ButtonGroup::get_pressed_button);
    ClassDB::bind_method("get_buttons", &ButtonGroup::get_buttons);
    ClassDB::add_signal("ButtonGroup", MethodInfo("pressed", PropertyInfo(Variant::OBJECT, "button")));
}
