#ifndef VEXEL_INPUT_MAP_H
#define VEXEL_INPUT_MAP_H

// InputMap: the project's named input actions. An action has a deadzone and an ordered list of
// configured input events; an incoming event drives the action when one of them matches it
// (InputEvent::action_match). The table is ordered by name identity (stable within one run, not
// alphabetical), and that order is the order of get_actions and of the input singleton's walk.
//
// One map lives for the whole run, made by start-up after the project settings and filled from
// the "input/" settings. The map takes no lock: it belongs to the main thread.

#include "core/object/object.h"
#include "core/os/input_event.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/variant/array.h"

class InputMap : public Object {
    VXCLASS(InputMap, Object);

public:
    struct Action {
        float deadzone = 0.5f;
        List<Ref<InputEvent>> inputs; // in the order added; never two exact matches of each other
    };

private:
    static InputMap *singleton;

    mutable Map<StringName, Action> input_map;

    // The first stored event of p_action that matches p_event (a stored device of -1 stands for
    // any device); its action_match fills the outputs. Null when none matches.
    List<Ref<InputEvent>>::Element *_find_event(Action &p_action, const Ref<InputEvent> &p_event, bool p_exact_match,
                                                bool *p_pressed = nullptr, float *p_strength = nullptr,
                                                float *p_raw_strength = nullptr) const;

    Array _get_action_list(const StringName &p_action);
    Array _get_actions();

protected:
    static void _bind_methods();

public:
    static InputMap *get_singleton() { return singleton; }

    bool has_action(const StringName &p_action) const;
    List<StringName> get_actions() const;
    void add_action(const StringName &p_action, float p_deadzone = 0.5f);
    void erase_action(const StringName &p_action);

    float action_get_deadzone(const StringName &p_action);
    void action_set_deadzone(const StringName &p_action, float p_deadzone);
    // Appends p_event (the object itself) unless an exact match is stored already.
    void action_add_event(const StringName &p_action, const Ref<InputEvent> &p_event);
    bool action_has_event(const StringName &p_action, const Ref<InputEvent> &p_event);
    // Removes the first exact match; an action held down then is released in the input singleton,
    // so it cannot stay held by an event that no longer belongs to it.
    void action_erase_event(const StringName &p_action, const Ref<InputEvent> &p_event);
    // Empties the event list; the input singleton's state is left as it is.
    void action_erase_events(const StringName &p_action);

    // The action's events in order; null for an action the map does not hold (no report).
    const List<Ref<InputEvent>> *get_action_list(const StringName &p_action);
    bool event_is_action(const Ref<InputEvent> &p_event, const StringName &p_action, bool p_exact_match = false) const;
    // Whether p_event drives p_action; each given output receives the match's value. An action
    // event is answered by name alone (and leaves *p_raw_strength as it was).
    bool event_get_action_status(const Ref<InputEvent> &p_event, const StringName &p_action, bool p_exact_match = false,
                                 bool *p_pressed = nullptr, float *p_strength = nullptr,
                                 float *p_raw_strength = nullptr) const;

    const Map<StringName, Action> &get_action_table() const { return input_map; }
    // "The InputMap action "x" doesn't exist." with the most similar action name suggested.
    String missing_action_message(const StringName &p_action) const;

    // Discards every action and rebuilds the table from the "input/" project settings.
    void load_from_globals();
    // The thirteen keyboard actions of the GUI controls.
    void add_default_ui_actions();

    // The first map made becomes the singleton; a later one is reported and stays a plain map.
    InputMap();
    ~InputMap() override;
};

#endif // VEXEL_INPUT_MAP_H
