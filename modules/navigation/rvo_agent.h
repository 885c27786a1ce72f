#ifndef VEXEL_RVO_AGENT_H
#define VEXEL_RVO_AGENT_H

// An agent of a navigation map: a sphere that asks for a velocity and gets, once per step, the
// nearest velocity that avoids its neighbours, handed to the object that registered for it.

#include "core/object/object_id.h"
#include "core/string/string_name.h"
#include "core/variant/variant.h"
#include "modules/navigation/nav_utils.h"
#include "modules/navigation/rvo_avoidance.h"

class NavMap;

class RvoAgent : public NavRid {
public:
    struct AvoidanceCallback {
        ObjectID receiver_id = 0; // 0: no callback
        StringName method;
        Variant user_data;    // nil: the method gets the velocity alone
        Variant new_velocity; // the argument slot that carries the result to the call
    };

private:
    NavMap *map = nullptr;
    rvo::AgentState agent;
    AvoidanceCallback callback;
    uint32_t seen_update_id = 0; // the map's update id when this agent last asked

public:
    void set_map(NavMap *p_map) { map = p_map; }
    NavMap *get_map() const { return map; }
    rvo::AgentState *get_agent() { return &agent; }
    const rvo::AgentState &get_state() const { return agent; }

    // Sets the receiver (0 for none), then makes the map solve this agent or not accordingly.
    void set_callback(ObjectID p_receiver_id, const StringName &p_method, const Variant &p_user_data);
    const AvoidanceCallback &get_callback() const { return callback; }
    bool has_callback() const { return callback.receiver_id != 0; }

    // Whether the map changed since the last call; false without a map.
    bool is_map_changed();

    // A call of the receiver with the velocity, made apart from the agent so that the server can
    // make it without its lock.
    struct PendingCall {
        ObjectID receiver_id = 0;
        StringName method;
        Variant velocity;
        Variant user_data;
        // Calls the receiver when it still exists; the outcome is not looked at.
        void invoke() const;
    };
    // Fills r_call with the last computed velocity; false when there is nobody to call. A receiver
    // that no longer exists is forgotten without a report.
    bool prepare_callback(PendingCall &r_call);
    void dispatch_callback();
};

#endif // VEXEL_RVO_AGENT_H
