/*
 * Plays a graph of named animation states joined by one-way transitions, cross-fading from one
 * state to the next. The machine holds the graph, while the playback object holds the play state
 * and reaches the machine through a parameter, so several trees can play one graph. Calls to
 * travel() and start() leave a request that the next process() step carries out before it blends
 * the current state and looks for a follower. Transitions refer to states by name, so removing or
 * renaming a state also updates them and the start and end state. Graph changes are announced by
 * "tree_changed", and saving goes through properties whose order loading depends on.
 */
#include "scene/animation/animation_node_state_machine.h"

#include "core/object/class_db.h"

// -- AnimationNodeStateMachineTransition -------------------------------------------------------------

void AnimationNodeStateMachineTransition::set_advance_condition(const StringName &p_condition) {
    // A name with "/" or ":" is refused and the old condition stays. Otherwise "jump" becomes the
    // parameter "conditions/jump", while an empty name gives an empty parameter name, which the
    // machine and the playback read as no condition.
    const String cs = p_condition;
    ERR_FAIL_COND(cs.find("/") != -1 || cs.find(":") != -1);
    advance_condition = p_condition;
    advance_condition_name = cs.empty() ? StringName() : StringName("conditions/" + cs);
    // Also when unchanged: the owning machine rebuilds its parameter list on it.
    (void)emit_signal("advance_condition_changed");
}

void AnimationNodeStateMachineTransition::set_xfade_time(float p_xfade) {
    // Zero is allowed and means a hard cut: process() starts a cross-fade just for a time other
    // than 0.
    ERR_FAIL_COND(p_xfade < 0);
    xfade_time = p_xfade;
    emit_changed();
}

void AnimationNodeStateMachineTransition::set_disabled(bool p_disabled) {
    disabled = p_disabled;
    emit_changed();
}

// The number has two uses: _travel() multiplies the distance between two states by it, and
// process() takes the advancing transition with the smallest one.
void AnimationNodeStateMachineTransition::set_priority(int p_priority) {
    priority = p_priority;
    emit_changed();
}

void AnimationNodeStateMachineTransition::_bind_methods() {
    ClassDB::bind_method("set_switch_mode", &AnimationNodeStateMachineTransition::set_switch_mode);
    ClassDB::bind_method("get_switch_mode", &AnimationNodeStateMachineTransition::get_switch_mode);
    ClassDB::bind_method("set_auto_advance", &AnimationNodeStateMachineTransition::set_auto_advance);
    ClassDB::bind_method("has_auto_advance", &AnimationNodeStateMachineTransition::has_auto_advance);
    ClassDB::bind_method("set_advance_condition", &AnimationNodeStateMachineTransition::set_advance_condition);
    ClassDB::bind_method("get_advance_condition", &AnimationNodeStateMachineTransition::get_advance_condition);
    ClassDB::bind_method("set_xfade_time", &AnimationNodeStateMachineTransition::set_xfade_time);
    ClassDB::bind_method("get_xfade_time", &AnimationNodeStateMachineTransition::get_xfade_time);
    ClassDB::bind_method("set_disabled", &AnimationNodeStateMachineTransition::set_disabled);
    ClassDB::bind_method("is_disabled", &AnimationNodeStateMachineTransition::is_disabled);
    ClassDB::bind_method("set_priority", &AnimationNodeStateMachineTransition::set_priority);
    ClassDB::bind_method("get_priority", &AnimationNodeStateMachineTransition::get_priority);

    const StringName transition = "AnimationNodeStateMachineTransition";
    // The labels stand for 0, 1 and 2 in turn, so their order has to follow the SwitchMode values
    // bound further down.
    ClassDB::add_property(transition,
                          PropertyInfo(Variant::INT, "switch_mode", PROPERTY_HINT_ENUM, "Immediate,Sync,AtEnd"),
                          "set_switch_mode", "get_switch_mode");
    ClassDB::add_property(transition, PropertyInfo(Variant::BOOL, "auto_advance"), "set_auto_advance",
                          "has_auto_advance");
    ClassDB::add_property(transition, PropertyInfo(Variant::STRING, "advance_condition"), "set_advance_condition",
                          "get_advance_condition");
    // The range guides the editor. Code may set a fade above 240, as the setter refuses just
    // negative values.
    ClassDB::add_property(transition, PropertyInfo(Variant::REAL, "xfade_time", PROPERTY_HINT_RANGE, "0,240,0.01"),
                          "set_xfade_time", "get_xfade_time");
    // Again an editor range: set_priority() itself takes any int, negative ones included, and
    // _travel() has to cope with those.
    ClassDB::add_property(transition, PropertyInfo(Variant::INT, "priority", PROPERTY_HINT_RANGE, "0,32,1"),
                          "set_priority", "get_priority");
    ClassDB::add_property(transition, PropertyInfo(Variant::BOOL, "disabled"), "set_disabled", "is_disabled");

    ClassDB::bind_integer_constant(transition, "SwitchMode", "SWITCH_MODE_IMMEDIATE", SWITCH_MODE_IMMEDIATE);
    ClassDB::bind_integer_constant(transition, "SwitchMode", "SWITCH_MODE_SYNC", SWITCH_MODE_SYNC);
    ClassDB::bind_integer_constant(transition, "SwitchMode", "SWITCH_MODE_AT_END", SWITCH_MODE_AT_END);

    // add_transition() connects the machine to this signal by name, so the two strings must stay
    // the same.
    ClassDB::add_signal(transition, MethodInfo("advance_condition_changed"));
}

// -- AnimationNodeStateMachinePlayback ---------------------------------------------------------------

AnimationNodeStateMachinePlayback::AnimationNodeStateMachinePlayback() {
    // Each tree, and each duplicated scene, keeps its own play state.
    set_local_to_scene(true);
}

// Nothing moves yet; process() searches the path in its next step. There is one request slot, so a
// later travel() or start() replaces an earlier one, and both cancel a pending stop. An empty name
// counts as no request.
void AnimationNodeStateMachinePlayback::travel(const StringName &p_state) {
    requested_node = p_state;
    request_travel = true;
    stop_requested = false;
}

// Differs from travel() in the flag: process() then goes straight to the state and plays it from
// 0, without a path or a cross-fade into it.
void AnimationNodeStateMachinePlayback::start(const StringName &p_state) {
    requested_node = p_state;
    request_travel = false;
    stop_requested = false;
}

// Gives scripts a copy of the states still ahead, the next one first. The current state is not in
// it, and it is empty when no travel is under way.
PoolStringArray AnimationNodeStateMachinePlayback::_get_travel_path() const {
    PoolStringArray path;
    for (int i = 0; i < travel_path.size(); i++) {
        path.push_back(travel_path[i]);
    }
    return path;
}

void AnimationNodeStateMachinePlayback::_bind_methods() {
    ClassDB::bind_method("travel", &AnimationNodeStateMachinePlayback::travel);
    ClassDB::bind_method("start", &AnimationNodeStateMachinePlayback::start);
    ClassDB::bind_method("stop", &AnimationNodeStateMachinePlayback::stop);
    ClassDB::bind_method("is_playing", &AnimationNodeStateMachinePlayback::is_playing);
    ClassDB::bind_method("get_current_node", &AnimationNodeStateMachinePlayback::get_current_node);
    ClassDB::bind_method("get_current_play_position", &AnimationNodeStateMachinePlayback::get_current_play_position);
    ClassDB::bind_method("get_current_length", &AnimationNodeStateMachinePlayback::get_current_length);
    ClassDB::bind_method("get_travel_path", &AnimationNodeStateMachinePlayback::_get_travel_path);
}

// -- AnimationNodeStateMachinePlayback: processing ---------------------------------------------------

float AnimationNodeStateMachinePlayback::_blend_state(AnimationNodeStateMachine *p_state_machine,
                                                      const StringName &p_state, float p_time, bool p_seek,
                                                      float p_weight) {
    // Looked up at every use: a state's process may run script code that edits the machine.
    const Map<StringName, AnimationNodeStateMachine::StateEntry>::Element *E = p_state_machine->states.find(p_state);
    // A state that is gone adds nothing to the blend and counts as having no time left.
    if (!E) {
        return 0;
    }
    // process() takes the returned value as the time left in the state, so after a seek to 0 it is
    // the state's whole length.
    return p_state_machine->blend_node(p_state, E->value().node, p_time, p_seek, p_weight,
                                       AnimationNode::FILTER_IGNORE, false);
}

// Searches a path from the current state to p_travel, opening first the state with the lowest cost
// so far plus straight distance to the target. On success travel_path holds the states after the
// current one, in playing order. It returns false when there is no path, and process() then jumps.
bool AnimationNodeStateMachinePlayback::_travel(AnimationNodeStateMachine *p_state_machine,
                                                const StringName &p_travel) {
    // These two checks return before the old path is cleared, so the caller clears it itself after
    // a false.
    ERR_FAIL_COND_V(!p_state_machine->states.has(p_travel), false);
    ERR_FAIL_COND_V(!p_state_machine->states.has(current), false);

    travel_path.clear();
    // Already there: an empty path counts as success, so the state plays on without a jump or a
    // restart.
    if (current == p_travel) {
        return true;
    }

    const Map<StringName, AnimationNodeStateMachine::StateEntry> &states = p_state_machine->states;
    const Vector<AnimationNodeStateMachine::TransitionEntry> &transitions = p_state_machine->transitions;
    // Both ends of every transition are states: the machine's editing keeps it so, and nothing
    // below calls out.
    auto position_of = [&states](const StringName &p_name) { return states.find(p_name)->value().position; };
    const Vector2 current_pos = position_of(current);
    const Vector2 target_pos = position_of(p_travel);

    // cost_map keeps, for each state reached, the cost so far and the state before it. open_list
    // holds indexes into transitions; the state an entry stands for is that transition's target.
    Map<StringName, PathCost> cost_map;
    List<int> open_list;
    for (int i = 0; i < transitions.size(); i++) {
        const AnimationNodeStateMachine::TransitionEntry &t = transitions[i];
        if (t.from != current) {
            continue;
        }
        open_list.push_back(i);
        PathCost entry;
        // A state 100 units away costs 100 at priority 1, 200 at priority 2 and nothing at
        // priority 0.
        entry.cost = position_of(t.to).distance_to(current_pos) * float(t.transition->get_priority());
        entry.previous = current;
        cost_map[t.to] = entry;
        // A direct transition ends the search at once, whatever it costs, even where a detour
        // would add up to less.
        if (t.to == p_travel) {
            (void)travel_path.push_back(p_travel);
            return true;
        }
    }

    bool found = false;
    while (!found) {
        // All that can be reached from the current state has been opened without meeting the
        // target.
        if (open_list.empty()) {
            return false;
        }
        // The open entry with the smallest estimate; the earlier one on a tie. Estimates that are
        // all 1e20 or more, or not numbers, leave nothing to pick: no path.
        List<int>::Element *least = nullptr;
        float least_cost = 1e20f;
        for (List<int>::Element *E = open_list.front(); E; E = E->next()) {
            const AnimationNodeStateMachine::TransitionEntry &t = transitions[E->get()];
            // The cost is read from cost_map at each pick, so an improved cost counts at once. A
            // state at cost 50 with 30 to go (80) goes before one at cost 20 with 70 to go (90).
            const float cost = cost_map[t.to].cost + position_of(t.to).distance_to(target_pos);
            if (cost < least_cost) {
                least_cost = cost;
                least = E;
            }
        }
        if (!least) {
            return false;
        }

        // prev is the state this one was opened from; the loop below skips the way straight back
        // to it.
        const StringName prev = transitions[least->get()].from;
        const StringName at = transitions[least->get()].to;
        for (int i = 0; i < transitions.size(); i++) {
            const AnimationNodeStateMachine::TransitionEntry &t = transitions[i];
            if (t.from != at || t.to == prev) {
                continue;
            }
            // For a state reached at cost 100, a transition 40 units long with priority 2 gives 40
            // * 2 + 100 = 180.
            const float distance = position_of(t.from).distance_to(position_of(t.to)) *
                                           float(t.transition->get_priority()) +
                                   cost_map[t.from].cost;
            // A state already reached is not put on the open list again, which keeps the search
            // finite. A cheaper way just replaces its cost and the state before it.
            Map<StringName, PathCost>::Element *known = cost_map.find(t.to);
            if (known) {
                if (distance < known->value().cost) {
                    known->value().cost = distance;
                    known->value().previous = t.from;
                }
                continue;
            }
            PathCost entry;
            entry.cost = distance;
            entry.previous = t.from;
            cost_map[t.to] = entry;
            open_list.push_back(i);
            // The search stops as soon as the target is first reached, without comparing other
            // ways to it.
            if (t.to == p_travel) {
                found = true;
                break;
            }
        }
        // The list is linked, so this element stayed valid while the loop above appended to the
        // list.
        open_list.erase(least);
    }

    // Back from the target along the previous entries. A path visits each state at most once, so a
    // longer walk went round a loop (negative priorities can make one): no path then.
    StringName at = p_travel;
    while (at != current) {
        const Map<StringName, PathCost>::Element *E = cost_map.find(at);
        if (!E || travel_path.size() > states.size()) {
            travel_path.clear();
            return false;
        }
        (void)travel_path.push_back(at);
        at = E->value().previous;
    }
    // Collected backwards: from A to C by way of B the loop gathers C, B, and playback needs B, C
    // because it takes states from the front.
    travel_path.invert();
    return true;
}

// Does one step in a fixed order: pending requests, rewind or restart, blending of the current
// state and the one fading out, then the choice of a next state. Returns the time left as seen by
// the parent node, and 0 when nothing plays or a request fails.
float AnimationNodeStateMachinePlayback::process(AnimationNodeStateMachine *p_state_machine, float p_time,
                                                 bool p_seek) {
    AnimationNodeStateMachine *sm = p_state_machine;

    // A stopped machine with a start state starts by itself, unless a stop is still pending.
    if (!playing && requested_node == StringName()) {
        if (stop_requested || sm->start_node == StringName()) {
            return 0;
        }
        // This just files a request, which the code below carries out in the same step.
        start(sm->start_node);
    }

    // The step that honours a stop blends nothing. The flag is cleared here so that it stops
    // playback once.
    if (playing && stop_requested) {
        stop_requested = false;
        playing = false;
        return 0;
    }

    bool restarted = false;
    if (requested_node != StringName()) {
        if (request_travel) {
            if (!playing) {
                if (stop_requested || sm->start_node == StringName()) {
                    // The request is dropped before the error returns, or each later step would
                    // report it again. The name is copied first, as the message needs it.
                    const String name = requested_node;
                    requested_node = StringName();
                    ERR_FAIL_V_MSG(0, "Can't travel to '" + name +
                                          "' if state machine is not playing. Maybe you need to enable Autoplay on "
                                          "Load for one of the nodes in your state machine or call .start() first?");
                }
                // Start first; the travel itself is searched in the next step, from where this one ends.
                travel_path.clear();
                // requested_node is kept on purpose: the next step finds the machine playing and
                // then searches the path.
                current = sm->start_node;
                playing = true;
                restarted = true;
            } else {
                // An unknown target also gives false. The jump then leaves a name that is no
                // state, and the check before blending stops playback, unless a seek to 0 has put
                // the start state in its place.
                if (!_travel(sm, requested_node)) {
                    travel_path.clear();
                    current = requested_node; // no path: jump
                }
                requested_node = StringName();
            }
        } else {
            // A refused start costs this one step, which returns 0. The current state, its travel
            // path and the playing flag stay as they were.
            if (!sm->states.has(requested_node)) {
                const String name = requested_node;
                requested_node = StringName();
                ERR_FAIL_V_MSG(0, "No such node: '" + name + "'");
            }
            travel_path.clear();
            current = requested_node;
            playing = true;
            restarted = true;
            requested_node = StringName();
        }
    }

    // A seek to 0 is a rewind of the whole machine, not just of the current state.
    const bool seeking_to_zero = p_seek && p_time == 0;
    if (seeking_to_zero || restarted || current == StringName()) {
        // The rewind goes back to the start state, and with one set it even wins over a state
        // requested in this same step.
        if (seeking_to_zero && sm->start_node != StringName()) {
            current = sm->start_node;
        }
        if (sm->states.has(current)) {
            // The seek to 0 returns the full length, which the play position is worked out from
            // below.
            current_length = _blend_state(sm, current, 0, true, 1.0f);
        }
        current_play_position = 0;
    }

    // Reached when the playing state has been removed or renamed, since the playback keeps the old
    // name, or when a jump went to an unknown name. Playback ends and the step adds nothing.
    if (!sm->states.has(current)) {
        playing = false;
        current = StringName();
        return 0;
    }

    float fade_weight = 1.0f;
    if (fade_source != StringName()) {
        // The state fading out has left the machine: the fade ends and the current state gets full
        // weight.
        if (!sm->states.has(fade_source)) {
            fade_source = StringName();
        } else {
            // On a seek p_time is a position, not time passed, so it must not move the fade on.
            if (!p_seek) {
                fade_elapsed += p_time;
            }
            // With 0.2 s of a 0.5 s fade gone, the current state gets weight 0.4 and the old one
            // 0.6. The duration is not zero here, as a fade is started just for a time other than
            // 0.
            fade_weight = fade_elapsed / fade_duration;
            if (!(fade_weight < 1.0f)) { // also ends a fade that is not a number
                fade_weight = 1.0f;
                fade_source = StringName();
            }
        }
    }

    float result = _blend_state(sm, current, p_time, p_seek, fade_weight);
    // The state fading out keeps running on the same time, and the two weights add up to 1. Its
    // time left is ignored; the current state alone sets the position.
    if (fade_source != StringName()) {
        (void)_blend_state(sm, fade_source, p_time, p_seek, 1.0f - fade_weight);
    }

    // A state may report more time left than its known length. Raising the length keeps the
    // position below from going negative.
    if (result > current_length) {
        current_length = result;
    }
    // With a length of 2 s and 0.5 s left the position is 1.5. If the next step reports 1.9 s left
    // it falls to 0.1, which is less than before, so the state has looped.
    const float position = current_length - result;
    wrapped = position < current_play_position;
    current_play_position = position;

    // The next state: along the travel path while there is one, else by the advancing transitions.
    StringName next;
    float next_xfade = 0;
    AnimationNodeStateMachineTransition::SwitchMode switch_mode =
        AnimationNodeStateMachineTransition::SWITCH_MODE_IMMEDIATE;
    // A travel under way shuts out auto advance and conditions until its path is used up.
    if (travel_path.size()) {
        // If the transition along the path no longer exists, next stays empty and the current
        // state plays on.
        for (int i = 0; i < sm->transitions.size(); i++) {
            const AnimationNodeStateMachine::TransitionEntry &t = sm->transitions[i];
            if (t.from == current && t.to == travel_path[0]) {
                next = t.to;
                next_xfade = t.transition->get_xfade_time();
                switch_mode = t.transition->get_switch_mode();
                break;
            }
        }
    } else {
        // The smallest priority wins; on equal priority the later transition.
        float priority_best = 1e20f;
        for (int i = 0; i < sm->transitions.size(); i++) {
            const AnimationNodeStateMachine::TransitionEntry &t = sm->transitions[i];
            if (t.from != current) {
                continue;
            }
            // Auto advance needs no condition, and the parameter is read just when it is off. A
            // transition with neither is used by travel alone.
            bool advance = t.transition->has_auto_advance();
            const StringName condition = t.transition->get_advance_condition_name();
            if (!advance && condition != StringName()) {
                advance = bool(sm->get_parameter(condition));
            }
            if (!advance) {
                continue;
            }
            const float priority = float(t.transition->get_priority());
            // Priorities 2, 1 and 1, in that order, pick the third transition. The starting value
            // is above any int, so the first candidate is taken.
            if (priority <= priority_best) {
                priority_best = priority;
                next = t.to;
                next_xfade = t.transition->get_xfade_time();
                switch_mode = t.transition->get_switch_mode();
            }
        }
    }

    if (next != StringName()) {
        bool switch_now;
        if (switch_mode == AnimationNodeStateMachineTransition::SWITCH_MODE_AT_END) {
            // The switch comes early enough for the fade to end with the state: at length 2 s and
            // a fade of 0.5 s it happens from position 1.5 on. The wrapped test catches a step
            // that ran past the end of a looping state.
            switch_now = next_xfade >= current_length - current_play_position || wrapped;
            // The old state has already begun again, so it is cut off instead of fading out from
            // its beginning.
            if (wrapped) {
                next_xfade = 0;
            }
        } else {
            switch_now = fade_source == StringName(); // a running cross-fade ends first
        }

        if (switch_now) {
            // The at-end mode may get here during a running fade. The present state then becomes
            // the one fading out, and the earlier source drops out at once.
            if (next_xfade != 0) {
                fade_source = current;
                fade_duration = next_xfade;
            } else {
                fade_source = StringName();
            }
            fade_elapsed = 0;
            // With a path, next was its first entry, so that entry has now been reached and the
            // following one becomes the goal.
            if (travel_path.size()) {
                travel_path.remove(0);
            }
            current = next;
            // Weight 0 keeps the new state out of this step's pose: the call rewinds it and
            // measures its length. It first shows in the next step.
            current_length = _blend_state(sm, current, 0, true, 0);
            // The position is cut to the new state's length: 3 s into the old state, a new one 2 s
            // long starts at 2.
            if (switch_mode == AnimationNodeStateMachineTransition::SWITCH_MODE_SYNC) {
                // The new state goes on at the old one's position.
                current_play_position = MIN(current_play_position, current_length);
                (void)_blend_state(sm, current, current_play_position, true, 0);
            } else {
                current_play_position = 0;
            }
            result = current_length;
        }
    }

    // With an end state, the machine has the time left until it can get there.
    if (sm->end_node != StringName() && sm->end_node != current) {
        // The value returned is the end state's full length, asked for at weight 0 so that it does
        // not show. Once the end state is current, its own time left is passed on instead.
        result = _blend_state(sm, sm->end_node, 0, true, 0);
    }
    return result;
}

// -- AnimationNodeStateMachine: states ---------------------------------------------------------------

void AnimationNodeStateMachine::_store_state_node(StateEntry &r_entry, const Ref<AnimationNode> &p_node) {
    // A node of another kind leaves the entry empty and unconnected, which is why replace_node()
    // tests the old node before disconnecting it.
    AnimationRootNode *root = Object::cast_to<AnimationRootNode>(p_node.ptr());
    r_entry.node = root ? Ref<AnimationRootNode>(root) : Ref<AnimationRootNode>();
    // The connection is counted, so one node may serve two states. Each call here needs one
    // matching disconnect when the state lets go of its node.
    if (root) {
        (void)root->connect("tree_changed", this, "_tree_changed", Vector<Variant>(), CONNECT_REFERENCE_COUNTED);
    }
}

// The checks come before anything is stored or connected, so a refused call leaves the machine
// unchanged. The null check must stay ahead of holds_node(), which is called on the node.
void AnimationNodeStateMachine::add_node(const StringName &p_name, const Ref<AnimationNode> &p_node,
                                         const Vector2 &p_position) {
    ERR_FAIL_COND(states.has(p_name));
    ERR_FAIL_COND(p_node.is_null());
    // With a state named "a/b" the stored name "states/a/b/node" would be read back as state "a"
    // with a property "b".
    ERR_FAIL_COND(String(p_name).find("/") != -1);
    // Processing goes down into the states' nodes, so a machine that held itself would never come
    // back.
    ERR_FAIL_COND_MSG(p_node->holds_node(this),
                      "A state's node may not be the state machine itself, nor hold it, nor nest deeper than " +
                          itos(MAX_GRAPH_DEPTH) + " levels.");

    StateEntry entry;
    entry.position = p_position;
    _store_state_node(entry, p_node);
    states[p_name] = entry;

    emit_changed();
    (void)emit_signal("tree_changed"); // nobody listening is no failure
}

// Swaps just the node: the state's position, its transitions and its part as start or end state
// stay.
void AnimationNodeStateMachine::replace_node(const StringName &p_name, const Ref<AnimationNode> &p_node) {
    ERR_FAIL_COND(states.has(p_name) == false);
    ERR_FAIL_COND(p_node.is_null());
    ERR_FAIL_COND(String(p_name).find("/") != -1);
    ERR_FAIL_COND_MSG(p_node->holds_node(this),
                      "A state's node may not be the state machine itself, nor hold it, nor nest deeper than " +
                          itos(MAX_GRAPH_DEPTH) + " levels.");

    StateEntry &entry = states[p_name];
    // Disconnecting comes before the new node is stored, while the entry still refers to the old
    // one. It also keeps the count right when the same node is put in again.
    if (entry.node.is_valid()) {
        entry.node->disconnect("tree_changed", this, "_tree_changed");
    }
    _store_state_node(entry, p_node);

    emit_changed();
    (void)emit_signal("tree_changed");
}

Ref<AnimationNode> AnimationNodeStateMachine::get_node(const StringName &p_name) const {
    ERR_FAIL_COND_V(!states.has(p_name), Ref<AnimationNode>());
    return states[p_name].node;
}

// Compares by identity, not by content. A node shared by several states gives the first one in map
// order, and a node that is not found raises an error and gives an empty name.
StringName AnimationNodeStateMachine::get_node_name(const Ref<AnimationNode> &p_node) const {
    const AnimationRootNode *root = Object::cast_to<AnimationRootNode>(p_node.ptr());
    for (const Map<StringName, StateEntry>::Element *E = states.front(); E; E = E->next()) {
        if (E->value().node.ptr() == root) {
            return E->key();
        }
    }
    ERR_FAIL_V(StringName());
}

void AnimationNodeStateMachine::remove_node(const StringName &p_name) {
    ERR_FAIL_COND(!states.has(p_name));
    {
        // This reference keeps the node alive while it is disconnected, and the block releases it
        // before the entry is erased.
        const Ref<AnimationRootNode> node = states[p_name].node;
        ERR_FAIL_COND(node.is_null());
        node->disconnect("tree_changed", this, "_tree_changed");
    }
    states.erase(p_name);

    // Transitions touching the state must go too, because _travel() looks up both ends without a
    // check. After a removal i stays, since the next entry has moved into its place.
    for (int i = 0; i < transitions.size();) {
        if (transitions[i].from == p_name || transitions[i].to == p_name) {
            _disconnect_transition(transitions[i]);
            transitions.remove(i);
        } else {
            i++;
        }
    }
    // The start and end state are either empty or name an existing state, and process() relies on
    // that.
    if (start_node == p_name) {
        start_node = StringName();
    }
    if (end_node == p_name) {
        end_node = StringName();
    }

    emit_changed();
    (void)emit_signal("tree_changed");
}

void AnimationNodeStateMachine::rename_node(const StringName &p_name, const StringName &p_new_name) {
    ERR_FAIL_COND(!states.has(p_name));
    // This also refuses renaming a state to its own name, which the copy and erase below would
    // otherwise delete.
    ERR_FAIL_COND(states.has(p_new_name));
    // The stored format splits property names at "/".
    ERR_FAIL_COND(String(p_new_name).find("/") != -1);

    // The entry moves with its node and position. The signal connection belongs to the node, not
    // the name, so it needs no change.
    states[p_new_name] = states[p_name];
    states.erase(p_name);
    for (int i = 0; i < transitions.size(); i++) {
        // Renamed in place, so transitions keep their index and order, and order decides between
        // equal priorities.
        TransitionEntry &entry = transitions.write[i];
        if (entry.from == p_name) {
            entry.from = p_new_name;
        }
        if (entry.to == p_name) {
            entry.to = p_new_name;
        }
    }
    if (start_node == p_name) {
        start_node = p_new_name;
    }
    if (end_node == p_name) {
        end_node = p_new_name;
    }

    (void)emit_signal("tree_changed");
}

// Positions are more than editor layout: _travel() uses the distances between states as costs, so
// moving a state can change the path a travel takes.
void AnimationNodeStateMachine::set_node_position(const StringName &p_name, const Vector2 &p_position) {
    ERR_FAIL_COND(!states.has(p_name));
    states[p_name].position = p_position;
}

Vector2 AnimationNodeStateMachine::get_node_position(const StringName &p_name) const {
    ERR_FAIL_COND_V(!states.has(p_name), Vector2());
    return states[p_name].position;
}

void AnimationNodeStateMachine::set_start_node(const StringName &p_node) {
    // An empty name is allowed and means no start state. The machine then does not start by
    // itself, and travel() needs a start() first.
    ERR_FAIL_COND(p_node != StringName() && !states.has(p_node));
    start_node = p_node;
}

void AnimationNodeStateMachine::set_end_node(const StringName &p_node) {
    // An empty name means no end state; process() then returns the time left in the current state.
    ERR_FAIL_COND(p_node != StringName() && !states.has(p_node));
    end_node = p_node;
}

namespace {
// StringName's own order goes by address and can differ from run to run, so names are compared as
// text.
struct AlphabeticalName {
    bool operator()(const StringName &p_a, const StringName &p_b) const { return String(p_a) < String(p_b); }
};
} // namespace

// Gives child nodes and stored properties the same order on each run, whatever order the map has,
// so saving an unchanged machine does not shuffle its states.
Vector<StringName> AnimationNodeStateMachine::_sorted_state_names() const {
    Vector<StringName> names;
    for (const Map<StringName, StateEntry>::Element *E = states.front(); E; E = E->next()) {
        (void)names.push_back(E->key());
    }
    names.sort_custom<AlphabeticalName>();
    return names;
}

// -- AnimationNodeStateMachine: transitions ----------------------------------------------------------

bool AnimationNodeStateMachine::has_transition(const StringName &p_from, const StringName &p_to) const {
    // Direction counts: a transition from A to B does not answer for B to A.
    for (int i = 0; i < transitions.size(); i++) {
        if (transitions[i].from == p_from && transitions[i].to == p_to) {
            return true;
        }
    }
    return false;
}

void AnimationNodeStateMachine::add_transition(const StringName &p_from, const StringName &p_to,
                                               const Ref<AnimationNodeStateMachineTransition> &p_transition) {
    // A state cannot lead to itself; both ends must already exist, so states have to be added
    // before their transitions.
    ERR_FAIL_COND(p_from == p_to);
    ERR_FAIL_COND(!states.has(p_from));
    ERR_FAIL_COND(!states.has(p_to));
    ERR_FAIL_COND(p_transition.is_null());
    // One transition for each ordered pair, so from and to identify it. Lookups elsewhere can
    // therefore stop at the first match.
    for (int i = 0; i < transitions.size(); i++) {
        ERR_FAIL_COND(transitions[i].from == p_from && transitions[i].to == p_to);
    }

    TransitionEntry entry;
    entry.from = p_from;
    entry.to = p_to;
    // The signal passes a changed condition on as "tree_changed". The connection is counted, as
    // one transition object may join several pairs.
    entry.transition = p_transition;
    (void)p_transition->connect("advance_condition_changed", this, "_tree_changed", Vector<Variant>(),
                                CONNECT_REFERENCE_COUNTED);
    (void)transitions.push_back(entry);
}

// Takes back one connection made by add_transition(). It must run once for each entry that is
// dropped, before the entry leaves the list.
void AnimationNodeStateMachine::_disconnect_transition(const TransitionEntry &p_entry) {
    p_entry.transition->disconnect("advance_condition_changed", this, "_tree_changed");
}

Ref<AnimationNodeStateMachineTransition> AnimationNodeStateMachine::get_transition(int p_transition) const {
    // An index out of range gives an error and an empty reference; the two getters below give an
    // empty name in that case.
    ERR_FAIL_INDEX_V(p_transition, transitions.size(), Ref<AnimationNodeStateMachineTransition>());
    return transitions[p_transition].transition;
}

StringName AnimationNodeStateMachine::get_transition_from(int p_transition) const {
    ERR_FAIL_INDEX_V(p_transition, transitions.size(), StringName());
    return transitions[p_transition].from;
}

StringName AnimationNodeStateMachine::get_transition_to(int p_transition) const {
    ERR_FAIL_INDEX_V(p_transition, transitions.size(), StringName());
    return transitions[p_transition].to;
}

// Later transitions move down by one: with 0 to 3 present, removing 1 turns 2 into 1. Indexes kept
// from before are then out of date.
void AnimationNodeStateMachine::remove_transition_by_index(int p_transition) {
    ERR_FAIL_INDEX(p_transition, transitions.size());
    _disconnect_transition(transitions[p_transition]);
    transitions.remove(p_transition);
}

// Does nothing, without an error, if there is no such transition.
void AnimationNodeStateMachine::remove_transition(const StringName &p_from, const StringName &p_to) {
    for (int i = 0; i < transitions.size(); i++) {
        if (transitions[i].from == p_from && transitions[i].to == p_to) {
            _disconnect_transition(transitions[i]);
            transitions.remove(i);
            return;
        }
    }
}

// Passes on signals from states' nodes and from transitions. If this machine is itself a state's
// node, the outer machine listens in the same way, so a change deep down travels up to the top.
void AnimationNodeStateMachine::_tree_changed() {
    (void)emit_signal("tree_changed");
}

// -- AnimationNodeStateMachine: graph node -----------------------------------------------------------

void AnimationNodeStateMachine::get_parameter_list(List<PropertyInfo> *r_list) const {
    // The flag keeps a duplicate from sharing the playback object, which would make both play in
    // step.
    r_list->push_back(PropertyInfo(Variant::OBJECT, playback_parameter, PROPERTY_HINT_RESOURCE_TYPE,
                                   "AnimationNodeStateMachinePlayback",
                                   PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_DO_NOT_SHARE_ON_DUPLICATE));
    // Several transitions may wait for the same condition, and it must be listed as one parameter.
    Vector<StringName> conditions;
    for (int i = 0; i < transitions.size(); i++) {
        const StringName condition = transitions[i].transition->get_advance_condition_name();
        if (condition != StringName() && conditions.find(condition) == -1) {
            (void)conditions.push_back(condition);
        }
    }
    // Sorted so that the parameters do not change places when transitions are added or reordered.
    conditions.sort_custom<AlphabeticalName>();
    for (int i = 0; i < conditions.size(); i++) {
        r_list->push_back(PropertyInfo(Variant::BOOL, conditions[i]));
    }
}

Variant AnimationNodeStateMachine::get_parameter_default_value(const StringName &p_parameter) const {
    if (p_parameter == playback_parameter) {
        // A new object every time: each tree plays the machine on its own.
        Ref<AnimationNodeStateMachinePlayback> p(memnew(AnimationNodeStateMachinePlayback));
        return Variant(p.ptr());
    }
    // Conditions begin as false, so no transition advances on one until it is set.
    return false;
}

float AnimationNodeStateMachine::process(float p_time, bool p_seek) {
    // The play state comes from the tree's parameter, not from this object. Without a playback
    // there the step reports an error and returns 0.
    const Ref<AnimationNodeStateMachinePlayback> playback(get_parameter(playback_parameter));
    ERR_FAIL_COND_V(playback.is_null(), 0.0);
    return playback->process(this, p_time, p_seek);
}

void AnimationNodeStateMachine::get_child_nodes(List<ChildNode> *r_child_nodes) {
    const Vector<StringName> names = _sorted_state_names();
    for (int i = 0; i < names.size(); i++) {
        ChildNode child;
        // The child's name is the state's name, the same one _blend_state() hands to blend_node().
        child.name = names[i];
        child.node = states[names[i]].node;
        r_child_nodes->push_back(child);
    }
}

// -- AnimationNodeStateMachine: stored format and bindings -------------------------------------------

bool AnimationNodeStateMachine::_set(const StringName &p_name, const Variant &p_value) {
    // Stored names are split at "/": "states/walk/position" gives "walk" as slice 1 and "position"
    // as slice 2.
    const String name = p_name;
    if (name.begins_with("states/")) {
        const String state_name = name.get_slicec('/', 1);
        const String what = name.get_slicec('/', 2);
        if (what == "node") {
            const Ref<AnimationNode> node(p_value); // empty unless the value is a node
            if (node.is_valid()) {
                // Goes through add_node(), so its checks hold for loaded data too, and a state
                // that already exists is refused rather than replaced.
                add_node(state_name, node);
            }
            return true;
        }
        if (what == "position") {
            // A position for an unknown state is dropped but still counts as handled. This is why
            // the node must be set first.
            if (states.has(state_name)) {
                states[state_name].position = p_value;
            }
            return true;
        }
        return false;
    }
    if (name == "transitions") {
        const Array trans = p_value;
        // The array is flat, with from, to and transition in turn: 6 elements make two
        // transitions. Any other length is refused as a whole.
        ERR_FAIL_COND_V(trans.size() % 3 != 0, false);
        for (int i = 0; i < trans.size(); i += 3) {
            const Ref<AnimationNodeStateMachineTransition> transition(trans[i + 2]);
            // Adds to the transitions already present. A triple that add_transition() refuses is
            // skipped with an error, and the rest still load.
            add_transition(String(trans[i]), String(trans[i + 1]), transition);
        }
        return true;
    }
    if (name == "start_node") {
        // The setter refuses a state that does not exist yet, so this property has to come after
        // the states.
        set_start_node(String(p_value));
        return true;
    }
    if (name == "end_node") {
        set_end_node(String(p_value));
        return true;
    }
    if (name == "graph_offset") {
        graph_offset = p_value;
        return true;
    }
    return false;
}

bool AnimationNodeStateMachine::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (name.begins_with("states/")) {
        const StringName state_name = name.get_slicec('/', 1);
        const String what = name.get_slicec('/', 2);
        // An unknown state is reported as not found, not as an empty value.
        if (!states.has(state_name)) {
            return false;
        }
        if (what == "node") {
            r_ret = Variant(states[state_name].node.ptr());
            return true;
        }
        if (what == "position") {
            r_ret = states[state_name].position;
            return true;
        }
        return false;
    }
    if (name == "transitions") {
        Array trans;
        // Written in list order, since among equal priorities the later transition wins and a
        // reload must keep that.
        for (int i = 0; i < transitions.size(); i++) {
            (void)trans.push_back(String(transitions[i].from));
            (void)trans.push_back(String(transitions[i].to));
            (void)trans.push_back(Variant(transitions[i].transition.ptr()));
        }
        r_ret = trans;
        return true;
    }
    if (name == "start_node") {
        r_ret = String(start_node);
        return true;
    }
    if (name == "end_node") {
        r_ret = String(end_node);
        return true;
    }
    if (name == "graph_offset") {
        r_ret = graph_offset;
        return true;
    }
    return false;
}

void AnimationNodeStateMachine::_get_property_list(List<PropertyInfo> *p_list) const {
    // A loader sets properties in this order: every state exists, node before position, before the
    // transitions and the start and end state are checked against the states.
    const Vector<StringName> names = _sorted_state_names();
    for (int i = 0; i < names.size(); i++) {
        const String prefix = "states/" + String(names[i]);
        // This usage stores the property without showing it in the inspector.
        p_list->push_back(PropertyInfo(Variant::OBJECT, prefix + "/node", PROPERTY_HINT_RESOURCE_TYPE,
                                       "AnimationNode", PROPERTY_USAGE_NOEDITOR));
        p_list->push_back(PropertyInfo(Variant::VECTOR2, prefix + "/position", PROPERTY_HINT_NONE, "",
                                       PROPERTY_USAGE_NOEDITOR));
    }
    p_list->push_back(PropertyInfo(Variant::ARRAY, "transitions", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
    p_list->push_back(PropertyInfo(Variant::STRING, "start_node", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
    p_list->push_back(PropertyInfo(Variant::STRING, "end_node", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
    p_list->push_back(PropertyInfo(Variant::VECTOR2, "graph_offset", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
}

void AnimationNodeStateMachine::_bind_methods() {
    // The extra argument is the default position, so scripts may leave it out.
    ClassDB::bind_method("add_node", &AnimationNodeStateMachine::add_node, Vector2());
    ClassDB::bind_method("replace_node", &AnimationNodeStateMachine::replace_node);
    ClassDB::bind_method("get_node", &AnimationNodeStateMachine::get_node);
    ClassDB::bind_method("remove_node", &AnimationNodeStateMachine::remove_node);
    ClassDB::bind_method("rename_node", &AnimationNodeStateMachine::rename_node);
    ClassDB::bind_method("has_node", &AnimationNodeStateMachine::has_node);
    ClassDB::bind_method("get_node_name", &AnimationNodeStateMachine::get_node_name);
    ClassDB::bind_method("set_node_position", &AnimationNodeStateMachine::set_node_position);
    ClassDB::bind_method("get_node_position", &AnimationNodeStateMachine::get_node_position);
    ClassDB::bind_method("has_transition", &AnimationNodeStateMachine::has_transition);
    ClassDB::bind_method("add_transition", &AnimationNodeStateMachine::add_transition);
    ClassDB::bind_method("get_transition", &AnimationNodeStateMachine::get_transition);
    ClassDB::bind_method("get_transition_from", &AnimationNodeStateMachine::get_transition_from);
    ClassDB::bind_method("get_transition_to", &AnimationNodeStateMachine::get_transition_to);
    ClassDB::bind_method("get_transition_count", &AnimationNodeStateMachine::get_transition_count);
    ClassDB::bind_method("remove_transition_by_index", &AnimationNodeStateMachine::remove_transition_by_index);
    ClassDB::bind_method("remove_transition", &AnimationNodeStateMachine::remove_transition);
    ClassDB::bind_method("set_start_node", &AnimationNodeStateMachine::set_start_node);
    ClassDB::bind_method("get_start_node", &AnimationNodeStateMachine::get_start_node);
    ClassDB::bind_method("set_end_node", &AnimationNodeStateMachine::set_end_node);
    ClassDB::bind_method("get_end_node", &AnimationNodeStateMachine::get_end_node);
    ClassDB::bind_method("set_graph_offset", &AnimationNodeStateMachine::set_graph_offset);
    ClassDB::bind_method("get_graph_offset", &AnimationNodeStateMachine::get_graph_offset);
    // Bound because connect() finds its target method by this name; without it the signals of
    // nodes and transitions would not arrive.
    ClassDB::bind_method("_tree_changed", &AnimationNodeStateMachine::_tree_changed);
}
