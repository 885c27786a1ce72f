/*
 * Hands an agent's computed velocity to its registered receiver in two stages: prepare_callback
 * copies all the call needs out of the agent, and invoke works from that copy alone.
 */
#include "modules/navigation/rvo_agent.h"

#include "core/object/object.h"
#include "modules/navigation/nav_map.h"

void RvoAgent::set_callback(ObjectID p_receiver_id, const StringName &p_method, const Variant &p_user_data) {
    callback.receiver_id = p_receiver_id;
    callback.method = p_method;
    callback.user_data = p_user_data;
    // Without a map the callback is only stored; set_map does not register the agent as controlled
    // either.
    if (!map) {
        return;
    }
    if (p_receiver_id != 0) {
        map->set_agent_as_controlled(this);
    } else {
        map->remove_agent_as_controlled(this);
    }
}

bool RvoAgent::is_map_changed() {
    if (!map) {
        return false;
    }
    const bool changed = seen_update_id != map->get_map_update_id();
    // Asking consumes the change: if the map's id goes from 4 to 5, the first call returns true
    // and the next false.
    seen_update_id = map->get_map_update_id();
    return changed;
}

bool RvoAgent::prepare_callback(PendingCall &r_call) {
    if (callback.receiver_id == 0) {
        return false;
    }
    if (!ObjectDB::get_instance(callback.receiver_id)) {
        callback.receiver_id = 0; // stays controlled; solved, but nobody is told
        return false;
    }
    callback.new_velocity = agent.computed_velocity;
    r_call.receiver_id = callback.receiver_id;
    r_call.method = callback.method;
    r_call.velocity = callback.new_velocity;
    r_call.user_data = callback.user_data;
    return true;
}

void RvoAgent::PendingCall::invoke() const {
    Object *receiver = ObjectDB::get_instance(receiver_id);
    if (!receiver) {
        return; // freed by an earlier call of the same step
    }
    // These point into this PendingCall, so it must outlive the call; a nil user_data stays in the
    // array but is not counted.
    const Variant *args[2] = {&velocity, &user_data};
    Variant::CallError error;
    (void)receiver->call(method, args, user_data.get_type() == Variant::NIL ? 1 : 2, error);
}

void RvoAgent::dispatch_callback() {
    PendingCall call;
    if (prepare_callback(call)) {
        call.invoke();
    }
}
