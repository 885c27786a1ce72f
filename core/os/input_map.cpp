#include "core/os/input_map.h"

// Sections: matching; editing; the default UI actions; loading from the settings; script interface;
// life.

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/os/input.h"
#include "core/os/keyboard.h"
#include "core/variant/dictionary.h"

InputMap *InputMap::singleton = nullptr;

// -- Matching -----------------------------------------------------------------------------------------

String InputMap::missing_action_message(const StringName &p_action) const {
    String message = vformat("The InputMap action \"%s\" doesn't exist.", String(p_action));
    const String requested = p_action;
    float best_similarity = 0.0f;
    StringName best;
    for (const Map<StringName, Action>::Element *E = input_map.front(); E; E = E->next()) {
        const float similarity = String(E->key()).similarity(requested);
        if (similarity > best_similarity) {
            best_similarity = similarity;
            best = E->key();
        }
    }
    if ((double)best_similarity >= 0.4) {
        message += vformat(" Did you mean \"%s\"?", String(best));
    }
    return message;
}

List<Ref<InputEvent>>::Element *InputMap::_find_event(Action &p_action, const Ref<InputEvent> &p_event,
                                                      bool p_exact_match, bool *p_pressed, float *p_strength,
                                                      float *p_raw_strength) const {
    ERR_FAIL_COND_V(!p_event.is_valid(), nullptr);
    for (List<Ref<InputEvent>>::Element *E = p_action.inputs.front(); E; E = E->next()) {
        const int device = E->get()->get_device();
        if (device == -1 || device == p_event->get_device()) {
            if (E->get()->action_match(p_event, p_exact_match, p_pressed, p_strength, p_raw_strength,
                                       p_action.deadzone)) {
                return E;
            }
        }
    }
    return nullptr;
}

bool InputMap::event_is_action(const Ref<InputEvent> &p_event, const StringName &p_action, bool p_exact_match) const {
    return event_get_action_status(p_event, p_action, p_exact_match);
}

bool InputMap::event_get_action_status(const Ref<InputEvent> &p_event, const StringName &p_action, bool p_exact_match,
                                       bool *p_pressed, float *p_strength, float *p_raw_strength) const {
    Map<StringName, Action>::Element *E = input_map.find(p_action);
    ERR_FAIL_COND_V_MSG(!E, false, missing_action_message(p_action));

    const InputEventAction *action_event = Object::cast_to<InputEventAction>(p_event.ptr());
    if (action_event) {
        const bool pressed = action_event->is_pressed();
        if (p_pressed) {
            *p_pressed = pressed;
        }
        if (p_strength) {
            *p_strength = pressed ? action_event->get_strength() : 0.0f;
        }
        return action_event->get_action() == p_action;
    }

    bool pressed = false;
    float strength = 0.0f;
    float raw_strength = 0.0f;
    if (!_find_event(E->value(), p_event, p_exact_match, &pressed, &strength, &raw_strength)) {
        return false;
    }
    if (p_pressed) {
        *p_pressed = pressed;
    }
    if (p_strength) {
        *p_strength = strength;
    }
    if (p_raw_strength) {
        *p_raw_strength = raw_strength;
    }
    return true;
}

// -- Editing ------------------------------------------------------------------------------------------

bool InputMap::has_action(const StringName &p_action) const {
    return input_map.has(p_action);
}

List<StringName> InputMap::get_actions() const {
    List<StringName> actions;
    for (const Map<StringName, Action>::Element *E = input_map.front(); E; E = E->next()) {
        actions.push_back(E->key());
    }
    return actions;
}

void InputMap::add_action(const StringName &p_action, float p_deadzone) {
    ERR_FAIL_COND_MSG(input_map.has(p_action), "InputMap already has action \"" + String(p_action) + "\".");
    Action action;
    action.deadzone = p_deadzone;
    input_map[p_action] = action;
}

void InputMap::erase_action(const StringName &p_action) {
    ERR_FAIL_COND_MSG(!input_map.has(p_action), missing_action_message(p_action));
    input_map.erase(p_action);
}

float InputMap::action_get_deadzone(const StringName &p_action) {
    ERR_FAIL_COND_V_MSG(!input_map.has(p_action), 0.0f, missing_action_message(p_action));
    return input_map[p_action].deadzone;
}

void InputMap::action_set_deadzone(const StringName &p_action, float p_deadzone) {
    ERR_FAIL_COND_MSG(!input_map.has(p_action), missing_action_message(p_action));
    input_map[p_action].deadzone = p_deadzone;
}

void InputMap::action_add_event(const StringName &p_action, const Ref<InputEvent> &p_event) {
    ERR_FAIL_COND_MSG(p_event.is_null(), "It's not a reference to a valid InputEvent object.");
    ERR_FAIL_COND_MSG(!input_map.has(p_action), missing_action_message(p_action));
    Action &action = input_map[p_action];
    if (_find_event(action, p_event, true)) {
        return; // an exact match is there already
    }
    action.inputs.push_back(p_event);
}

bool InputMap::action_has_event(const StringName &p_action, const Ref<InputEvent> &p_event) {
    ERR_FAIL_COND_V_MSG(!input_map.has(p_action), false, missing_action_message(p_action));
    return _find_event(input_map[p_action], p_event, true) != nullptr;
}

void InputMap::action_erase_event(const StringName &p_action, const Ref<InputEvent> &p_event) {
    ERR_FAIL_COND_MSG(!input_map.has(p_action), missing_action_message(p_action));
    Action &action = input_map[p_action];
    List<Ref<InputEvent>>::Element *E = _find_event(action, p_event, true);
    if (!E) {
        return;
    }
    action.inputs.erase(E);
    Input *input = Input::get_singleton();
    if (input && input->is_action_pressed(p_action)) {
        input->action_release(p_action);
    }
}

void InputMap::action_erase_events(const StringName &p_action) {
    ERR_FAIL_COND_MSG(!input_map.has(p_action), missing_action_message(p_action));
    input_map[p_action].inputs.clear();
}

const List<Ref<InputEvent>> *InputMap::get_action_list(const StringName &p_action) {
    const Map<StringName, Action>::Element *E = input_map.find(p_action);
    return E ? &E->value().inputs : nullptr;
}

// -- The default UI actions ---------------------------------------------------------------------------

void InputMap::add_default_ui_actions() {
    struct DefaultKey {
        const char *action;
        uint32_t scancode;
        bool shift;
    };
    static const DefaultKey DEFAULT_KEYS[] = {
        {"ui_accept", KEY_ENTER, false},
        {"ui_accept", KEY_KP_ENTER, false},
        {"ui_accept", KEY_SPACE, false},
        {"ui_select", KEY_SPACE, false},
        {"ui_cancel", KEY_ESCAPE, false},
        {"ui_focus_next", KEY_TAB, false},
        {"ui_focus_prev", KEY_TAB, true},
        {"ui_left", KEY_LEFT, false},
        {"ui_right", KEY_RIGHT, false},
        {"ui_up", KEY_UP, false},
        {"ui_down", KEY_DOWN, false},
        {"ui_page_up", KEY_PAGEUP, false},
        {"ui_page_down", KEY_PAGEDOWN, false},
        {"ui_home", KEY_HOME, false},
        {"ui_end", KEY_END, false},
    };
    const char *previous = nullptr;
    for (const DefaultKey &entry : DEFAULT_KEYS) {
        if (entry.action != previous) {
            add_action(entry.action);
            previous = entry.action;
        }
        Ref<InputEventKey> key;
        key.instance();
        key->set_scancode(entry.scancode);
        key->set_shift(entry.shift);
        action_add_event(entry.action, key);
    }
}

// -- Loading from the settings ------------------------------------------------------------------------

void InputMap::load_from_globals() {
    input_map.clear();
    ProjectSettings *settings = ProjectSettings::get_singleton();
    ERR_FAIL_NULL_MSG(settings, "The project settings must exist before the input map loads its actions.");

    List<PropertyInfo> properties;
    settings->get_property_list(&properties);
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        const String name = E->get().name;
        if (!name.begins_with("input/")) {
            continue;
        }
        const String action = name.substr(name.find("/") + 1, name.length());
        const Variant value = settings->get(name);
        Dictionary entry = value.get_type() == Variant::DICTIONARY ? Dictionary(value) : Dictionary();
        const float deadzone = entry.has("deadzone") ? (float)entry["deadzone"] : 0.5f;
        const Array events = entry.has("events") ? Array(entry["events"]) : Array();

        add_action(action, deadzone);
        for (int i = 0; i < events.size(); i++) {
            Ref<InputEvent> event(events[i]);
            if (event.is_null()) {
                continue; // not an input event: skipped without a message
            }
            action_add_event(action, event);
        }
    }
}

// -- Script interface ---------------------------------------------------------------------------------

Array InputMap::_get_actions() {
    Array actions;
    for (const Map<StringName, Action>::Element *E = input_map.front(); E; E = E->next()) {
        ERR_FAIL_COND_V(actions.push_back(String(E->key())) != OK, Array());
    }
    return actions;
}

Array InputMap::_get_action_list(const StringName &p_action) {
    Array events;
    const List<Ref<InputEvent>> *list = get_action_list(p_action);
    if (list) {
        for (const List<Ref<InputEvent>>::Element *E = list->front(); E; E = E->next()) {
            ERR_FAIL_COND_V(events.push_back(Variant(E->get().ptr())) != OK, Array());
        }
    }
    return events;
}

void InputMap::_bind_methods() {
    ClassDB::bind_method("has_action", &InputMap::has_action);
    ClassDB::bind_method("get_actions", &InputMap::_get_actions);
    ClassDB::bind_method("add_action", &InputMap::add_action, 0.5f);
    ClassDB::bind_method("erase_action", &InputMap::erase_action);
    ClassDB::bind_method("action_set_deadzone", &InputMap::action_set_deadzone);
    ClassDB::bind_method("action_get_deadzone", &InputMap::action_get_deadzone);
    ClassDB::bind_method("action_add_event", &InputMap::action_add_event);
    ClassDB::bind_method("action_has_event", &InputMap::action_has_event);
    ClassDB::bind_method("action_erase_event", &InputMap::action_erase_event);
    ClassDB::bind_method("action_erase_events", &InputMap::action_erase_events);
    ClassDB::bind_method("get_action_list", &InputMap::_get_action_list);
    ClassDB::bind_method("event_is_action", &InputMap::event_is_action, false);
    ClassDB::bind_method("load_from_globals", &InputMap::load_from_globals);
}

// -- Life ---------------------------------------------------------------------------------------------

InputMap::InputMap() {
    ERR_FAIL_COND_MSG(singleton, "Singleton in InputMap already exist.");
    singleton = this;
}

InputMap::~InputMap() {
    if (singleton == this) {
        singleton = nullptr;
    }
}
