/*
 * Follows a server path on behalf of a parent node: setters store a value and forward it to the
 * server agent, while tree notifications settle the parent and the map. Queries such as
 * get_next_location run _update_navigation, which fetches a path when needed, moves
 * navigation_path_index past nearby points and emits progress signals. Each physics tick
 * separately tests the distance to the target and, with avoidance on, sends the parent's position.
 * A velocity goes out through set_velocity and comes back through _avoidance_done. Because queries
 * can emit signals, a handler may change the target in the middle of an update.
 */
#include "scene/3d/navigation_agent.h"

#include "core/config/engine.h"
#include "core/object/class_db.h"
#include "scene/3d/navigation.h"
#include "scene/resources/world.h"
#include "servers/navigation_server.h"

// The server exists whenever the engine runs; a node made without one (a tool listing class
// defaults) keeps its values and sends nothing.
static NavigationServer *server() {
    return NavigationServer::get_singleton();
}

// Worked out anew on each call from custom_map, navigation and agent_parent, so those have to be
// settled before anyone asks. Both _attach_parent and the path request in _update_navigation use
// it, which gives them the same order of preference.
RID NavigationAgent::_current_map() const {
    if (custom_map.is_valid()) {
        return custom_map;
    }
    if (navigation) {
        return navigation->get_rid();
    }
    const Ref<World> world = agent_parent ? agent_parent->get_world() : Ref<World>();
    return world.is_valid() ? world->get_navigation_map() : RID();
}

// Moves the agent to a new parent, or off every map when p_parent is null or not a Spatial. The
// callback is removed first, so an agent left without a parent no longer reports velocities.
void NavigationAgent::_attach_parent(Node *p_parent) {
    NavigationServer *ns = server();
    if (ns) {
        ns->agent_set_callback(agent, nullptr, "_avoidance_done");
    }
    agent_parent = Object::cast_to<Spatial>(p_parent);
    if (!agent_parent) {
        if (ns) {
            ns->agent_set_map(agent, RID());
        }
        return;
    }
    if (ns) {
        // agent_parent is already assigned at this point because _current_map may need its world.
        ns->agent_set_map(agent, _current_map());
    }
    // Called with the stored value to put back the callback removed at the top, if avoidance is
    // on.
    set_avoidance_enabled(avoidance_enabled);
}

// There is no early return for an unchanged value: _attach_parent relies on the callback being
// sent again. A null receiver switches the callback off.
void NavigationAgent::set_avoidance_enabled(bool p_enabled) {
    avoidance_enabled = p_enabled;
    if (server()) {
        server()->agent_set_callback(agent, avoidance_enabled ? this : nullptr, "_avoidance_done");
    }
}

void NavigationAgent::set_navigation_node(Node *p_navigation) {
    Navigation *nav = Object::cast_to<Navigation>(p_navigation);
    // Null fails here too, so this setter cannot be used to clear the node. A choice made here
    // lasts until the agent next enters the tree, when the ancestor search replaces it.
    ERR_FAIL_NULL(nav);
    if (nav == navigation) {
        return;
    }
    navigation = nav;
    if (server()) {
        server()->agent_set_map(agent, navigation->get_rid());
    }
}

Node *NavigationAgent::get_navigation() const {
    return navigation;
}

void NavigationAgent::set_navigation_layers(uint32_t p_navigation_layers) {
    // Setting the same mask again keeps the current path and its progress; a different mask makes
    // the path stale, since the layers are part of the path request.
    const bool changed = navigation_layers != p_navigation_layers;
    navigation_layers = p_navigation_layers;
    if (changed) {
        _reset_path();
    }
}

void NavigationAgent::set_navigation_map(RID p_navigation_map) {
    custom_map = p_navigation_map;
    if (server()) {
        server()->agent_set_map(agent, custom_map);
    }
    // The old path belongs to the previous map, so the next query has to ask for a new one.
    _reset_path();
}

RID NavigationAgent::get_navigation_map() const {
    return _current_map();
}

// Like the avoidance setters below, this stores the value before forwarding it, so the getter
// answers correctly even when there is no server. The value is not clamped here.
void NavigationAgent::set_radius(float p_radius) {
    radius = p_radius;
    if (server()) {
        server()->agent_set_radius(agent, radius);
    }
}

void NavigationAgent::set_ignore_y(bool p_ignore_y) {
    ignore_y = p_ignore_y;
    if (server()) {
        server()->agent_set_ignore_y(agent, ignore_y);
    }
}

void NavigationAgent::set_neighbor_dist(float p_dist) {
    neighbor_dist = p_dist;
    if (server()) {
        server()->agent_set_neighbor_dist(agent, neighbor_dist);
    }
}

void NavigationAgent::set_max_neighbors(int p_count) {
    max_neighbors = p_count;
    if (server()) {
        server()->agent_set_max_neighbors(agent, max_neighbors);
    }
}

void NavigationAgent::set_time_horizon(float p_time) {
    time_horizon = p_time;
    if (server()) {
        server()->agent_set_time_horizon(agent, time_horizon);
    }
}

void NavigationAgent::set_max_speed(float p_max_speed) {
    max_speed = p_max_speed;
    if (server()) {
        server()->agent_set_max_speed(agent, max_speed);
    }
}

void NavigationAgent::set_target_location(Vector3 p_location) {
    target_location = p_location;
    _reset_path();
}

// Gives the point to walk to now, lowered by agent_height_offset: a path point at height 1.0 with
// an offset of 0.4 is returned at height 0.6. With an empty path the parent's own position is
// returned, so a caller that moves towards the result stays where it is.
Vector3 NavigationAgent::get_next_location() {
    _update_navigation();
    if (navigation_path.size() > 0) {
        return navigation_path[navigation_path_index] - Vector3(0, agent_height_offset, 0);
    }
    ERR_FAIL_COND_V_MSG(agent_parent == nullptr, Vector3(), "The agent has no parent.");
    return agent_parent->get_global_transform().origin;
}

float NavigationAgent::distance_to_target() const {
    ERR_FAIL_COND_V_MSG(agent_parent == nullptr, 0.0, "The agent has no parent.");
    // A straight line from the parent's origin, neither following the path nor applying
    // agent_height_offset.
    return agent_parent->get_global_transform().origin.distance_to(target_location);
}

// Compares the end of the path with the wanted target: with a desired distance of 1.0, a path that
// ends 0.8 short still counts as reaching it, and one that ends 1.5 short does not.
bool NavigationAgent::is_target_reachable() {
    return target_desired_distance >= get_final_location().distance_to(target_location);
}

bool NavigationAgent::is_navigation_finished() {
    // The flag is brought up to date first, so this query may fetch a path and emit signals.
    _update_navigation();
    return navigation_finished;
}

Vector3 NavigationAgent::get_final_location() {
    _update_navigation();
    if (navigation_path.size() == 0) {
        return Vector3();
    }
    // The raw last point; unlike get_next_location, no height offset is taken off.
    return navigation_path[navigation_path.size() - 1];
}

// The wish is sent as the target velocity, and the last result of avoidance as the velocity the
// agent has now. The pending flag lets the next _avoidance_done emit its signal.
void NavigationAgent::set_velocity(Vector3 p_velocity) {
    if (server()) {
        server()->agent_set_target_velocity(agent, p_velocity);
        server()->agent_set_velocity(agent, last_safe_velocity);
    }
    velocity_pending = true;
}

void NavigationAgent::_avoidance_done(Vector3 p_new_velocity) {
    // Kept even when no request is pending, so the next set_velocity sends the newest result.
    last_safe_velocity = p_new_velocity;
    if (!velocity_pending) {
        return;
    }
    // Cleared before the signal: a handler that calls set_velocity at once sets the flag again,
    // and clearing it afterwards would lose that request.
    velocity_pending = false;
    (void)emit_signal("velocity_computed", p_new_velocity);
}

// Forgets the path and the progress made on it. navigation_path_index keeps its old value, which
// is harmless to the queries because a reload sets it to 0 before a point is read.
void NavigationAgent::_reset_path() {
    navigation_path.clear();
    target_reached = false;
    navigation_finished = false;
    // Lets a query later in the same frame run the update again: after an update in frame 120, a
    // new target puts 0 here, and the next query in frame 120 no longer matches.
    update_frame_id = 0;
}

// Brings the path and the index up to date in three steps: decide whether the path has to be
// fetched again, fetch it, then skip the points that are already close enough.
void NavigationAgent::_update_navigation() {
    if (agent_parent == nullptr || !agent_parent->is_inside_tree()) {
        return;
    }
    const Engine *engine = Engine::get_singleton();
    const uint64_t frame = engine ? engine->get_physics_frames() : 0;
    if (frame == uint64_t(update_frame_id)) {
        return;
    }
    // Recorded before the work, so a signal handler that queries the agent during this update
    // returns early instead of starting a nested one.
    update_frame_id = uint32_t(frame);

    const Vector3 origin = agent_parent->get_global_transform().origin;
    // Path points are lowered by this before they are compared with the parent's origin, matching
    // what get_next_location hands out.
    const Vector3 lowered(0, agent_height_offset, 0);
    bool reload_path = server() && server()->agent_is_map_changed(agent);
    // A target without a path is therefore tried again in each frame that has a query, and
    // "path_changed" is emitted each time.
    if (!reload_path && navigation_path.size() == 0) {
        reload_path = true;
    }
    // The drift test needs the point before the current one as the start of the segment, so it is
    // skipped while the index is 0.
    if (!reload_path && navigation_path_index > 0) {
        const Vector3 a = navigation_path[navigation_path_index - 1] - lowered;
        const Vector3 b = navigation_path[navigation_path_index] - lowered;
        const Vector3 n = b - a;
        const float l = n.length_squared();
        Vector3 closest = a;
        // Two points that nearly coincide would mean dividing by almost zero; closest then stays
        // at a.
        if (l >= 1e-20f) {
            // d is the position along the segment, limited to its ends. From (0,0,0) to (10,0,0)
            // with the parent at (4,0,3), d is 40 / 100 = 0.4, closest is (4,0,0) and the distance
            // is 3, which already reloads at the default path_max_distance of 3.
            const float d = n.dot(origin - a) / l;
            closest = d <= 0 ? a : (d >= 1 ? b : a + n * d);
        }
        reload_path = origin.distance_to(closest) >= path_max_distance;
    }
    if (reload_path) {
        navigation_path = server()
                              ? server()->map_get_path(_current_map(), origin, target_location, true, navigation_layers)
                              : Vector<Vector3>();
        navigation_finished = false;
        navigation_path_index = 0;
        (void)emit_signal("path_changed");
    }
    // Tested after the signal, since a "path_changed" handler that sets a new target has emptied
    // the path. Once finished, the index stays on the last point until a new path is fetched.
    if (navigation_path.size() == 0 || navigation_finished) {
        return;
    }
    // Several points can be passed in one update.
    while (origin.distance_to(navigation_path[navigation_path_index] - lowered) < path_desired_distance) {
        // With a desired distance of 1 and the parent at (0,0,0), the points (0,0,0) and (0.5,0,0)
        // are both passed and the index stops at (10,0,0).
        navigation_path_index += 1;
        if (navigation_path_index == navigation_path.size()) {
            // Checked here so that "target_reached" comes before "navigation_finished" when both
            // fall in the same update.
            _check_distance_to_target();
            navigation_path_index = navigation_path.size() - 1;
            navigation_finished = true;
            (void)emit_signal("navigation_finished");
            // Leaves without reading the path again, which a handler of the signal may just have
            // cleared.
            break;
        }
    }
}

void NavigationAgent::_check_distance_to_target() {
    // Reported once per target: the flag falls in _reset_path, while a mere reload of the path
    // keeps it.
    if (target_reached) {
        return;
    }
    if (distance_to_target() < target_desired_distance) {
        target_reached = true;
        (void)emit_signal("target_reached");
    }
}

void NavigationAgent::_notification(int p_what) {
    switch (p_what) {
    case NOTIFICATION_POST_ENTER_TREE: {
        Navigation *found = nullptr;
        // Climbs through parents of any type and stops at the nearest Navigation.
        for (Node *p = get_parent(); p; p = p->get_parent()) {
            found = Object::cast_to<Navigation>(p);
            if (found) {
                break;
            }
        }
        if (found && found != navigation) {
            navigation = found;
            if (server()) {
                server()->agent_set_map(agent, navigation->get_rid());
            }
        } else if (!found && navigation) {
            navigation = nullptr;
            if (server()) {
                server()->agent_set_map(agent, RID());
            }
        }
        // Has to follow the search, because _current_map falls back on navigation; it also puts
        // the agent on the custom map when one is set.
        _attach_parent(get_parent());
        set_physics_process_internal(true);
    } break;
    case NOTIFICATION_PARENTED: {
        // Outside the tree nothing is done, since entering it attaches the parent anyway.
        if (is_inside_tree() && get_parent() != agent_parent) {
            _attach_parent(get_parent());
            set_physics_process_internal(true);
        }
    } break;
    case NOTIFICATION_UNPARENTED: {
        _attach_parent(nullptr);
        set_physics_process_internal(false);
    } break;
    case NOTIFICATION_EXIT_TREE: {
        _attach_parent(nullptr);
        if (navigation) {
            navigation = nullptr;
            if (server()) {
                server()->agent_set_map(agent, RID());
            }
        }
        set_physics_process_internal(false);
    } break;
    case NOTIFICATION_PAUSED:
    case NOTIFICATION_UNPAUSED: {
        if (!agent_parent || !server()) {
            break;
        }
        // The parent decides, not this node: while it cannot process, the agent is taken off its
        // map and the map is remembered.
        if (!agent_parent->can_process()) {
            paused_map = server()->agent_get_map(agent);
            server()->agent_set_map(agent, RID());
        } else if (paused_map.is_valid()) {
            server()->agent_set_map(agent, paused_map);
            // Emptied after use, so another unpause does not put the agent back on an old map.
            paused_map = RID();
        }
    } break;
    case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
        if (!agent_parent) {
            break;
        }
        if (avoidance_enabled && server()) {
            server()->agent_set_position(agent, agent_parent->get_global_transform().origin);
        }
        // Runs without any path query, so "target_reached" also arrives when the game never asks
        // for the next location.
        _check_distance_to_target();
    } break;
    }
}

void NavigationAgent::_bind_methods() {
    ClassDB::bind_method("get_rid", &NavigationAgent::get_rid);
    ClassDB::bind_method("set_avoidance_enabled", &NavigationAgent::set_avoidance_enabled);
    ClassDB::bind_method("get_avoidance_enabled", &NavigationAgent::get_avoidance_enabled);
    ClassDB::bind_method("set_path_desired_distance", &NavigationAgent::set_path_desired_distance);
    ClassDB::bind_method("get_path_desired_distance", &NavigationAgent::get_path_desired_distance);
    ClassDB::bind_method("set_target_desired_distance", &NavigationAgent::set_target_desired_distance);
    ClassDB::bind_method("get_target_desired_distance", &NavigationAgent::get_target_desired_distance);
    ClassDB::bind_method("set_radius", &NavigationAgent::set_radius);
    ClassDB::bind_method("get_radius", &NavigationAgent::get_radius);
    ClassDB::bind_method("set_agent_height_offset", &NavigationAgent::set_agent_height_offset);
    ClassDB::bind_method("get_agent_height_offset", &NavigationAgent::get_agent_height_offset);
    ClassDB::bind_method("set_ignore_y", &NavigationAgent::set_ignore_y);
    ClassDB::bind_method("get_ignore_y", &NavigationAgent::get_ignore_y);
    ClassDB::bind_method("set_navigation", &NavigationAgent::set_navigation_node);
    ClassDB::bind_method("get_navigation", &NavigationAgent::get_navigation);
    ClassDB::bind_method("set_neighbor_dist", &NavigationAgent::set_neighbor_dist);
    ClassDB::bind_method("get_neighbor_dist", &NavigationAgent::get_neighbor_dist);
    ClassDB::bind_method("set_max_neighbors", &NavigationAgent::set_max_neighbors);
    ClassDB::bind_method("get_max_neighbors", &NavigationAgent::get_max_neighbors);
    ClassDB::bind_method("set_time_horizon", &NavigationAgent::set_time_horizon);
    ClassDB::bind_method("get_time_horizon", &NavigationAgent::get_time_horizon);
    ClassDB::bind_method("set_max_speed", &NavigationAgent::set_max_speed);
    ClassDB::bind_method("get_max_speed", &NavigationAgent::get_max_speed);
    ClassDB::bind_method("set_path_max_distance", &NavigationAgent::set_path_max_distance);
    ClassDB::bind_method("get_path_max_distance", &NavigationAgent::get_path_max_distance);
    ClassDB::bind_method("set_navigation_layers", &NavigationAgent::set_navigation_layers);
    ClassDB::bind_method("get_navigation_layers", &NavigationAgent::get_navigation_layers);
    ClassDB::bind_method("set_navigation_map", &NavigationAgent::set_navigation_map);
    ClassDB::bind_method("get_navigation_map", &NavigationAgent::get_navigation_map);
    ClassDB::bind_method("set_target_location", &NavigationAgent::set_target_location);
    ClassDB::bind_method("get_target_location", &NavigationAgent::get_target_location);
    ClassDB::bind_method("get_next_location", &NavigationAgent::get_next_location);
    ClassDB::bind_method("distance_to_target", &NavigationAgent::distance_to_target);
    ClassDB::bind_method("set_velocity", &NavigationAgent::set_velocity);
    ClassDB::bind_method("get_nav_path", &NavigationAgent::get_nav_path);
    ClassDB::bind_method("get_nav_path_index", &NavigationAgent::get_nav_path_index);
    ClassDB::bind_method("is_target_reached", &NavigationAgent::is_target_reached);
    ClassDB::bind_method("is_target_reachable", &NavigationAgent::is_target_reachable);
    ClassDB::bind_method("is_navigation_finished", &NavigationAgent::is_navigation_finished);
    ClassDB::bind_method("get_final_location", &NavigationAgent::get_final_location);
    // Bound because the server is given this method by name; the string has to match the one
    // passed to agent_set_callback.
    ClassDB::bind_method("_avoidance_done", &NavigationAgent::_avoidance_done);

    const StringName agent_class = "NavigationAgent";
    // Shortens the float properties. The hint holds minimum, maximum and step for the editor; the
    // setters themselves accept values outside it.
    const auto range = [&](const char *p_name, const char *p_hint, const char *p_setter, const char *p_getter) {
        ClassDB::add_property(agent_class, PropertyInfo(Variant::REAL, p_name, PROPERTY_HINT_RANGE, p_hint), p_setter,
                              p_getter);
    };
    ClassDB::add_property_group(agent_class, "Pathfinding", "");
    range("path_desired_distance", "0.1,100,0.01", "set_path_desired_distance", "get_path_desired_distance");
    range("target_desired_distance", "0.1,100,0.01", "set_target_desired_distance", "get_target_desired_distance");
    range("agent_height_offset", "-100.0,100,0.01", "set_agent_height_offset", "get_agent_height_offset");
    range("path_max_distance", "0.01,100,0.1", "set_path_max_distance", "get_path_max_distance");
    ClassDB::add_property(agent_class,
                          PropertyInfo(Variant::INT, "navigation_layers", PROPERTY_HINT_LAYERS_3D_NAVIGATION),
                          "set_navigation_layers", "get_navigation_layers");
    ClassDB::add_property_group(agent_class, "Avoidance", "");
    ClassDB::add_property(agent_class, PropertyInfo(Variant::BOOL, "avoidance_enabled"), "set_avoidance_enabled",
                          "get_avoidance_enabled");
    range("radius", "0.1,100,0.01", "set_radius", "get_radius");
    range("neighbor_dist", "0.1,10000,0.01", "set_neighbor_dist", "get_neighbor_dist");
    ClassDB::add_property(agent_class, PropertyInfo(Variant::INT, "max_neighbors", PROPERTY_HINT_RANGE, "1,10000,1"),
                          "set_max_neighbors", "get_max_neighbors");
    range("time_horizon", "0.01,100,0.01", "set_time_horizon", "get_time_horizon");
    range("max_speed", "0.1,10000,0.01", "set_max_speed", "get_max_speed");
    ClassDB::add_property(agent_class, PropertyInfo(Variant::BOOL, "ignore_y"), "set_ignore_y", "get_ignore_y");

    // These names have to match the strings given to emit_signal above.
    ClassDB::add_signal(agent_class, MethodInfo("path_changed"));
    ClassDB::add_signal(agent_class, MethodInfo("target_reached"));
    ClassDB::add_signal(agent_class, MethodInfo("navigation_finished"));
    ClassDB::add_signal(agent_class, MethodInfo("velocity_computed", PropertyInfo(Variant::VECTOR3, "safe_velocity")));
}

NavigationAgent::NavigationAgent() {
    if (server()) {
        agent = server()->agent_create();
    }
    // Setters are used rather than the field defaults alone, so that the new server agent receives
    // the same values; it has to be created before them.
    set_neighbor_dist(50.0f);
    set_max_neighbors(10);
    set_time_horizon(5.0f);
    set_radius(1.0f);
    set_max_speed(10.0f);
    set_ignore_y(true);
}

NavigationAgent::~NavigationAgent() {
    if (server() && agent.is_valid()) {
        server()->free(agent);
    }
    agent = RID();
}
