/*
 * Holds one input event and answers whether another event matches it, with a null event as the
 * unset state that every query here checks for first.
 */
#include "scene/gui/shortcut.h"

#include "core/object/class_db.h"

void ShortCut::set_shortcut(const Ref<InputEvent> &p_shortcut) {
    if (shortcut != p_shortcut) {
        shortcut = p_shortcut;
    }
    // Outside the comparison on purpose: listeners are told on each call, whether or not the
    // reference changed.
    emit_changed();
}

bool ShortCut::is_shortcut(const Ref<InputEvent> &p_event) const {
    // The held event does the comparing, so its own class decides what counts as a match.
    return shortcut.is_valid() && shortcut->shortcut_match(p_event, true);
}

String ShortCut::get_as_text() const {
    return shortcut.is_valid() ? shortcut->as_text() : String("None");
}

void ShortCut::_bind_methods() {
    ClassDB::bind_method("set_shortcut", &ShortCut::set_shortcut);
    ClassDB::bind_method("get_shortcut", &ShortCut::get_shortcut);
    ClassDB::bind_method("is_valid", &ShortCut::is_valid);
    ClassDB::bind_method("is_shortcut", &ShortCut::is_shortcut);
    ClassDB::bind_method("get_as_text", &ShortCut::get_as_text);
    ClassDB::add_property("ShortCut", PropertyInfo(Variant::OBJECT, "shortcut", PROPERTY_HINT_RESOURCE_TYPE, "InputEvent"),
                          "set_shortcut", "get_shortcut");
}
