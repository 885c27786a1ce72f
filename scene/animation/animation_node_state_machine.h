#ifndef VEXEL_ANIMATION_NODE_STATE_MACHINE_H
#define VEXEL_ANIMATION_NODE_STATE_MACHINE_H

// The state machine of an animation graph:
//   AnimationNodeStateMachineTransition  the settings of one directed transition (shared resource)
//   AnimationNodeStateMachine            named states (root nodes) joined by transitions; a shared,
//                                        saveable resource without per-instance play state
//   AnimationNodeStateMachinePlayback    the per-tree play state, held as the tree parameter
//                                        "playback"; scripts make their requests on it
//
// Processing: the machine's process hands the step to the tree's playback, which applies the
// pending request (a travel searches a path over the states' graph positions), cross-fades from
// the state it left, follows the travel path or the advancing transitions, and returns the time
// the machine has left (until its end state, when it has one).

#include "core/templates/map.h"
#include "scene/animation/animation_tree.h"

class AnimationNodeStateMachineTransition : public Resource {
    VXCLASS(AnimationNodeStateMachineTransition, Resource);

public:
    enum SwitchMode : int32_t {
        SWITCH_MODE_IMMEDIATE = 0,
        SWITCH_MODE_SYNC = 1,
        SWITCH_MODE_AT_END = 2,
    };

private:
    SwitchMode switch_mode = SWITCH_MODE_IMMEDIATE;
    bool auto_advance = false;
    StringName advance_condition;
    StringName advance_condition_name; // "conditions/" + advance_condition; empty without one
    float xfade_time = 0; // seconds, never negative
    bool disabled = false; // stored only; processing does not read it
    int priority = 1;

protected:
    static void _bind_methods();

public:
    void set_switch_mode(SwitchMode p_mode) { switch_mode = p_mode; }
    SwitchMode get_switch_mode() const { return switch_mode; }

    void set_auto_advance(bool p_enable) { auto_advance = p_enable; }
    bool has_auto_advance() const { return auto_advance; }

    // Refuses a name holding "/" or ":" (it becomes part of a parameter path).
    void set_advance_condition(const StringName &p_condition);
    StringName get_advance_condition() const { return advance_condition; }
    // The tree parameter that stands for the condition: "conditions/<name>", or empty.
    StringName get_advance_condition_name() const { return advance_condition_name; }

    void set_xfade_time(float p_xfade);
    float get_xfade_time() const { return xfade_time; }

    void set_disabled(bool p_disabled);
    bool is_disabled() const { return disabled; }

    void set_priority(int p_priority);
    int get_priority() const { return priority; }

    AnimationNodeStateMachineTransition() {}
};

VARIANT_ENUM_CAST(AnimationNodeStateMachineTransition::SwitchMode);

class AnimationNodeStateMachine;

class AnimationNodeStateMachinePlayback : public Resource {
    VXCLASS(AnimationNodeStateMachinePlayback, Resource);
    friend class AnimationNodeStateMachine;

    // One state reached by the path search.
    struct PathCost {
        float cost = 0;       // accumulated distance, each edge weighted by its transition's priority
        StringName previous;  // the state it was reached from
    };

    // The pending request, acted on by the next processing step. A later request overwrites it.
    StringName requested_node;   // empty: none
    bool request_travel = false; // travel along a path (true) or jump straight there (false)
    bool stop_requested = false;

    bool playing = false;
    StringName current;              // the state playing now; empty before the first start
    float current_play_position = 0; // current_length minus the time the state reported left
    float current_length = 0;        // time left the state reported when entered; raised when it reports more
    bool wrapped = false;            // the last step moved the position back (the state looped)
    StringName fade_source;          // the state fading out; empty while no cross-fade runs
    float fade_duration = 0;         // seconds, never 0 while fade_source is set
    float fade_elapsed = 0;          // seconds of processed (not seeking) time since the fade began
    Vector<StringName> travel_path;  // the states still to enter, ending with the travel target

    PoolStringArray _get_travel_path() const;

    // Fills travel_path from current to p_travel; false when there is no path (or either end is
    // no state, reported).
    bool _travel(AnimationNodeStateMachine *p_state_machine, const StringName &p_travel);
    // Has state p_state processed by the machine, unoptimised and unfiltered; 0 for a missing state.
    float _blend_state(AnimationNodeStateMachine *p_state_machine, const StringName &p_state, float p_time,
                       bool p_seek, float p_weight);
    // One processing step of p_state_machine, which is processing now.
    float process(AnimationNodeStateMachine *p_state_machine, float p_time, bool p_seek);

protected:
    static void _bind_methods();

public:
    void travel(const StringName &p_state);
    void start(const StringName &p_state);
    void stop() { stop_requested = true; }

    bool is_playing() const { return playing; }
    StringName get_current_node() const { return current; }
    float get_current_play_position() const { return current_play_position; }
    float get_current_length() const { return current_length; }
    Vector<StringName> get_travel_path() const { return travel_path; }

    // The pending request, for the processing step (and tests).
    StringName get_requested_node() const { return requested_node; }
    bool is_travel_requested() const { return request_travel; }
    bool is_stop_requested() const { return stop_requested; }

    AnimationNodeStateMachinePlayback();
};

class AnimationNodeStateMachine : public AnimationRootNode {
    VXCLASS(AnimationNodeStateMachine, AnimationRootNode);
    friend class AnimationNodeStateMachinePlayback;

    struct StateEntry {
        Ref<AnimationRootNode> node; // empty when the node given was not a root node
        Vector2 position;            // place on the editing graph
    };

    struct TransitionEntry {
        StringName from;
        StringName to;
        Ref<AnimationNodeStateMachineTransition> transition; // never null
    };

    Map<StringName, StateEntry> states;
    Vector<TransitionEntry> transitions; // in the order added; the index is their identity
    StringName playback_parameter = "playback"; // the tree parameter holding this tree's playback
    StringName start_node;
    StringName end_node;
    Vector2 graph_offset;

    // The state names in ascending order of their text.
    Vector<StringName> _sorted_state_names() const;
    void _store_state_node(StateEntry &r_entry, const Ref<AnimationNode> &p_node);
    void _disconnect_transition(const TransitionEntry &p_entry);

protected:
    static void _bind_methods();
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;

public:
    // A node that is this machine or holds it anywhere below is refused: processing would never end.
    void add_node(const StringName &p_name, const Ref<AnimationNode> &p_node, const Vector2 &p_position = Vector2());
    void replace_node(const StringName &p_name, const Ref<AnimationNode> &p_node);
    Ref<AnimationNode> get_node(const StringName &p_name) const;
    void remove_node(const StringName &p_name);
    void rename_node(const StringName &p_name, const StringName &p_new_name);
    bool has_node(const StringName &p_name) const { return states.has(p_name); }
    StringName get_node_name(const Ref<AnimationNode> &p_node) const;
    void set_node_position(const StringName &p_name, const Vector2 &p_position);
    Vector2 get_node_position(const StringName &p_name) const;

    bool has_transition(const StringName &p_from, const StringName &p_to) const;
    void add_transition(const StringName &p_from, const StringName &p_to,
                        const Ref<AnimationNodeStateMachineTransition> &p_transition);
    Ref<AnimationNodeStateMachineTransition> get_transition(int p_transition) const;
    StringName get_transition_from(int p_transition) const;
    StringName get_transition_to(int p_transition) const;
    int get_transition_count() const { return transitions.size(); }
    void remove_transition_by_index(int p_transition);
    void remove_transition(const StringName &p_from, const StringName &p_to);

    void set_start_node(const StringName &p_node);
    String get_start_node() const { return start_node; }
    void set_end_node(const StringName &p_node);
    String get_end_node() const { return end_node; }

    void set_graph_offset(const Vector2 &p_offset) { graph_offset = p_offset; }
    Vector2 get_graph_offset() const { return graph_offset; }

    void _tree_changed();

    void get_parameter_list(List<PropertyInfo> *r_list) const override;
    Variant get_parameter_default_value(const StringName &p_parameter) const override;
    void get_child_nodes(List<ChildNode> *r_child_nodes) override;
    // Runs one step of the tree's playback; the result is the time left (see the playback).
    float process(float p_time, bool p_seek) override;
    String get_caption() const override { return "StateMachine"; }
    Ref<AnimationNode> get_child_by_name(const StringName &p_name) override { return get_node(p_name); }

    AnimationNodeStateMachine() {}
};

#endif // VEXEL_ANIMATION_NODE_STATE_MACHINE_H
