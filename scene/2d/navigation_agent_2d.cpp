/*
 * Guides a parent Node2D along a server path and keeps a server agent in step for avoidance; it
 * does not move the parent itself. Tree notifications pick the parent and the map and switch on
 * the physics tick. Changing the target only drops the path; the next getter that needs one goes
 * through _update_path, which queries the server, advances the waypoint index and emits the path
 * signals. Avoidance is a separate loop: set_velocity sends a wish and _avoidance_done receives
 * the answer. Signal receivers may free the agent or change its target, so state is looked up
 * again after emitting.
 */
#include "scene/2d/navigation_agent_2d.h"

#include "core/config/engine.h"
#include "core/object/class_db.h"
#include "scene/2d/navigation_2d.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/world_2d.h"
#include "servers/navigation_2d_server.h"

namespace {

Navigation2DServer *ns2d() {
    return Navigation2DServer::get_singleton();
}

// The point of the segment a..b nearest to p.
Vector2 closest_on_segment(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b) {
    const Vector2 n = p_b - p_a;
    const real_t l = n.dot(n);
    // A segment of almost no length would make the division below blow up; its ends coincide, so
    // either one will do.
    if (l < 1e-20) {
        return p_a;
    }
    // d is how far along the segment the projection falls, as a fraction. For a segment from (0,0)
    // to (10,0) and the point (4,3), the dot product is 40, l is 100 and d is 0.4, giving (4,0).
    // At or beyond either end the result is that end.
    const real_t d = n.dot(p_point - p_a) / l;
    if (d <= 0.0) {
        return p_a;
    }
    if (d >= 1.0) {
        return p_b;
    }
    return p_a + n * d;
}

} // namespace

NavigationAgent2D::NavigationAgent2D() {
    if (!ns2d()) {
        return;
    }
    agent_rid = ns2d()->agent_create();
    // Going through the setters fills the field and the server's copy together. They pass
    // agent_rid, so the agent must exist first.
    set_neighbor_dist(500.0f);
    set_max_neighbors(10);
    set_time_horizon(20.0f);
    set_radius(10.0f);
    set_max_speed(200.0f);
}

NavigationAgent2D::~NavigationAgent2D() {
    if (ns2d() && agent_rid.is_valid()) {
        ns2d()->free(agent_rid);
    }
    agent_rid = RID();
}

void NavigationAgent2D::_notification(int p_what) {
    if (!ns2d()) {
        return; // a tool or test without servers: nothing to keep in step
    }
    switch (p_what) {
        case NOTIFICATION_POST_ENTER_TREE: {
            Navigation2D *found = nullptr;
            // Stops at the first Navigation2D upwards, so with nested ones the nearest wins, at
            // whatever depth.
            for (Node *n = get_parent(); n && !found; n = n->get_parent()) {
                found = Object::cast_to<Navigation2D>(n);
            }
            // The tree decides on entry: a different ancestor replaces the stored node, and
            // without such an ancestor a node set earlier through set_navigation_node is dropped.
            if (found && found != navigation) {
                navigation = found;
                ns2d()->agent_set_map(agent_rid, navigation->get_rid());
            } else if (!found && navigation) {
                navigation = nullptr;
                ns2d()->agent_set_map(agent_rid, RID());
            }
            // Comes after navigation is settled, because _attach_parent chooses the map through
            // _current_map, which reads it. This also lets a custom map override the one just set.
            _attach_parent(get_parent());
            set_physics_process_internal(true);
        } break;
        case NOTIFICATION_PARENTED:
            // Outside the tree nothing is attached yet; the tree entry case above takes care of
            // that.
            if (is_inside_tree() && get_parent() != agent_parent) {
                _attach_parent(get_parent());
                set_physics_process_internal(true);
            }
            break;
        case NOTIFICATION_UNPARENTED:
            _attach_parent(nullptr);
            set_physics_process_internal(false);
            break;
        case NOTIFICATION_EXIT_TREE:
            _attach_parent(nullptr);
            // _attach_parent has already taken the agent off its map; the ancestor is forgotten
            // too, so that it is not used after the agent has left it.
            if (navigation) {
                navigation = nullptr;
                ns2d()->agent_set_map(agent_rid, RID());
            }
            set_physics_process_internal(false);
            break;
        case NOTIFICATION_PAUSED:
        case NOTIFICATION_UNPAUSED:
            if (!agent_parent) {
                break;
            }
            // The parent's ability to process decides, not the notification itself. The map is
            // taken from the server and kept aside, so unpausing restores exactly what was in use.
            // An agent whose parent kept running has nothing set aside and stays as it is.
            if (!agent_parent->can_process()) {
                paused_map = ns2d()->agent_get_map(agent_rid);
                ns2d()->agent_set_map(agent_rid, RID());
            } else if (paused_map.is_valid()) {
                ns2d()->agent_set_map(agent_rid, paused_map);
                paused_map = RID();
            }
            break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
            if (!agent_parent) {
                break;
            }
            // The server needs the position for avoidance only; path queries pass the parent's
            // position themselves.
            if (avoidance_enabled) {
                ns2d()->agent_set_position(agent_rid, agent_parent->get_global_position());
            }
            (void)_check_target_reached();
            break;
        default: break;
    }
}

// The order of preference is the custom map, then the Navigation2D node, then the map of the
// parent's world. An empty RID means that none of them is available.
RID NavigationAgent2D::_current_map() const {
    if (custom_map.is_valid()) {
        return custom_map;
    }
    if (navigation) {
        return navigation->get_rid();
    }
    if (agent_parent) {
        const Ref<World2D> world = agent_parent->get_world_2d();
        if (world.is_valid()) {
            return world->get_navigation_map();
        }
    }
    return RID();
}

void NavigationAgent2D::_attach_parent(Node *p_parent) {
    if (!ns2d()) {
        return;
    }
    // The callback is cleared first so that no answer arrives for the former parent;
    // set_avoidance_enabled below installs it again if avoidance is on.
    ns2d()->agent_set_callback(agent_rid, nullptr, "_avoidance_done");
    // A parent that is not a Node2D casts to null and is treated like having no parent at all.
    agent_parent = Object::cast_to<Node2D>(p_parent);
    if (!agent_parent) {
        ns2d()->agent_set_map(agent_rid, RID());
        return;
    }
    ns2d()->agent_set_map(agent_rid, _current_map());
    set_avoidance_enabled(avoidance_enabled);
}

void NavigationAgent2D::set_avoidance_enabled(bool p_enabled) {
    avoidance_enabled = p_enabled;
    if (!ns2d()) {
        return;
    }
    // A null receiver is how the callback is switched off.
    ns2d()->agent_set_callback(agent_rid, avoidance_enabled ? this : nullptr, "_avoidance_done");
}

void NavigationAgent2D::set_radius(float p_radius) {
    radius = p_radius;
    if (!ns2d()) {
        return;
    }
    ns2d()->agent_set_radius(agent_rid, radius);
}

void NavigationAgent2D::set_navigation_node(Node *p_navigation) {
    Navigation2D *nav = Object::cast_to<Navigation2D>(p_navigation);
    // Null or a node of another type is reported and leaves the present node in place, so this
    // setter cannot be used to clear it.
    ERR_FAIL_NULL(nav);
    if (nav == navigation) {
        return;
    }
    navigation = nav;
    if (!ns2d()) {
        return;
    }
    ns2d()->agent_set_map(agent_rid, navigation->get_rid());
}

Node *NavigationAgent2D::get_navigation_node() const {
    return navigation;
}

void NavigationAgent2D::set_neighbor_dist(float p_distance) {
    neighbor_dist = p_distance;
    if (!ns2d()) {
        return;
    }
    ns2d()->agent_set_neighbor_dist(agent_rid, neighbor_dist);
}

void NavigationAgent2D::set_max_neighbors(int p_count) {
    max_neighbors = p_count;
    if (!ns2d()) {
        return;
    }
    ns2d()->agent_set_max_neighbors(agent_rid, max_neighbors);
}

void NavigationAgent2D::set_time_horizon(float p_time) {
    time_horizon = p_time;
    if (!ns2d()) {
        return;
    }
    ns2d()->agent_set_time_horizon(agent_rid, time_horizon);
}

void NavigationAgent2D::set_max_speed(float p_max_speed) {
    max_speed = p_max_speed;
    if (!ns2d()) {
        return;
    }
    ns2d()->agent_set_max_speed(agent_rid, max_speed);
}

void NavigationAgent2D::set_navigation_layers(uint32_t p_layers) {
    const bool changed = navigation_layers != p_layers;
    navigation_layers = p_layers;
    // Assigning the same layers keeps the current path and its progress.
    if (changed) {
        _reset_path();
    }
}

void NavigationAgent2D::set_navigation_map(RID p_map) {
    // A valid map outranks the Navigation2D node and the world's map in _current_map; an invalid
    // RID sends path queries back to those.
    custom_map = p_map;
    if (!ns2d()) {
        return;
    }
    ns2d()->agent_set_map(agent_rid, custom_map);
    _reset_path();
}

RID NavigationAgent2D::get_navigation_map() const {
    return _current_map();
}

void NavigationAgent2D::set_target_location(Vector2 p_location) {
    target_location = p_location;
    // Nothing is queried here. Setting the same location again also resets, so "target_reached"
    // can be emitted once more for it.
    _reset_path();
}

Vector2 NavigationAgent2D::get_next_location() {
    _update_path();
    if (!nav_path.empty()) {
        return nav_path[nav_path_index];
    }
    ERR_FAIL_COND_V(agent_parent == nullptr, Vector2());
    // Without a path the parent's own position is returned, so a caller moving towards the result
    // stays where it is.
    return agent_parent->get_global_position();
}

float NavigationAgent2D::distance_to_target() const {
    ERR_FAIL_COND_V(agent_parent == nullptr, 0.0);
    return agent_parent->get_global_position().distance_to(target_location);
}

bool NavigationAgent2D::is_target_reachable() {
    // Compares the end of the path with the target. With a desired distance of 10, a path ending 6
    // away counts as reachable and one ending 14 away does not.
    return target_desired_distance >= get_final_location().distance_to(target_location);
}

bool NavigationAgent2D::is_navigation_finished() {
    // This query is not passive: it may fetch a new path and emit signals before the flag is read.
    _update_path();
    return navigation_finished;
}

Vector2 NavigationAgent2D::get_final_location() {
    _update_path();
    if (nav_path.empty()) {
        return Vector2();
    }
    return nav_path[nav_path.size() - 1];
}

void NavigationAgent2D::set_velocity(Vector2 p_velocity) {
    if (!ns2d()) {
        return;
    }
    ns2d()->agent_set_target_velocity(agent_rid, p_velocity);
    ns2d()->agent_set_velocity(agent_rid, last_safe_velocity);
    // Several calls before the server answers are covered by one "velocity_computed".
    velocity_pending = true;
}

void NavigationAgent2D::_avoidance_done(Vector3 p_new_velocity) {
    // The plane's second axis travels in z, so y is ignored. The value is kept even when no
    // request is pending, as set_velocity sends it as the current velocity next time.
    last_safe_velocity = Vector2(p_new_velocity.x, p_new_velocity.z);
    if (!velocity_pending) {
        return;
    }
    // Cleared before emitting, so a receiver that calls set_velocity leaves its new request
    // pending.
    velocity_pending = false;
    (void)emit_signal("velocity_computed", last_safe_velocity);
}

void NavigationAgent2D::_reset_path() {
    // An empty path is what makes _update_path ask the server again. nav_path_index is only set
    // back to 0 at that point, so it means nothing while the path is empty.
    nav_path.clear();
    target_reached = false;
    navigation_finished = false;
    // With the counter at 0, a getter called later in the same physics frame, say frame 120,
    // passes the once-per-frame check and gets a new path.
    last_update_frame = 0;
}

// Returns whether this agent still exists, not whether the target was reached. On false a
// "target_reached" receiver has freed it, and the caller must return without touching a member.
bool NavigationAgent2D::_check_target_reached() {
    if (target_reached || !agent_parent) {
        return true;
    }
    if (distance_to_target() >= target_desired_distance) {
        return true;
    }
    // Taken while the object is known to live; looking the id up after the signal reveals a
    // deletion without reading a freed object.
    const ObjectID id = get_instance_id();
    (void)emit_signal("target_reached");
    if (!ObjectDB::get_instance(id)) {
        return false;
    }
    target_reached = true;
    return true;
}

void NavigationAgent2D::_update_path() {
    if (!agent_parent || !agent_parent->is_inside_tree() || !ns2d()) {
        return;
    }
    const uint64_t frame = Engine::get_singleton()->get_physics_frames();
    if (frame == uint64_t(last_update_frame)) {
        return;
    }
    // Marked before any signal goes out, so a receiver that calls a getter in this frame returns
    // above instead of starting a nested update, unless it resets the path first.
    last_update_frame = uint32_t(frame);

    const Vector2 origin = agent_parent->get_global_position();
    bool reload_path = ns2d()->agent_is_map_changed(agent_rid) || nav_path.empty();
    // Index 0 has no previous waypoint and so no segment to stray from. With a limit of 50 and a
    // segment from (0,0) to (100,0), an agent at (40,60) is 60 from its nearest point (40,0), and
    // the path is fetched again.
    if (!reload_path && nav_path_index > 0) {
        const Vector2 segment_point =
            closest_on_segment(origin, nav_path[nav_path_index - 1], nav_path[nav_path_index]);
        reload_path = origin.distance_to(segment_point) >= path_max_distance;
    }
    const ObjectID id = get_instance_id();
    if (reload_path) {
        nav_path = ns2d()->map_get_path(_current_map(), origin, target_location, true, navigation_layers);
        navigation_finished = false;
        nav_path_index = 0;
        // A receiver may free this agent or give it a new target: look again before going on.
        (void)emit_signal("path_changed");
        if (!ObjectDB::get_instance(id) || !agent_parent) {
            return;
        }
    }
    // The server may have found no path, or a "path_changed" receiver may have reset it; the loop
    // below needs at least one waypoint.
    if (nav_path.empty() || navigation_finished) {
        return;
    }
    // Skips each waypoint that is already close enough, possibly several in one update. With a
    // desired distance of 5, an agent at (0,0) and waypoints (0,0), (3,0) and (20,0), the index
    // goes from 0 to 2 and stops there.
    while (origin.distance_to(nav_path[nav_path_index]) < path_desired_distance) {
        nav_path_index++;
        if (nav_path_index < nav_path.size()) {
            continue;
        }
        // Held on the last waypoint, so the index stays valid and get_next_location keeps
        // returning the end of the path.
        nav_path_index = nav_path.size() - 1;
        if (!_check_target_reached()) {
            return;
        }
        if (nav_path.empty()) {
            nav_path_index = 0; // a "target_reached" receiver reset the path
            return;
        }
        nav_path_index = nav_path.size() - 1;
        // Set before emitting, so a receiver asking is_navigation_finished gets true. No member is
        // touched after the signal, so no lookup is needed here.
        navigation_finished = true;
        (void)emit_signal("navigation_finished");
        return;
    }
}

void NavigationAgent2D::_bind_methods() {
    ClassDB::bind_method("get_rid", &NavigationAgent2D::get_rid);
    ClassDB::bind_method("set_avoidance_enabled", &NavigationAgent2D::set_avoidance_enabled);
    ClassDB::bind_method("get_avoidance_enabled", &NavigationAgent2D::get_avoidance_enabled);
    ClassDB::bind_method("set_path_desired_distance", &NavigationAgent2D::set_path_desired_distance);
    ClassDB::bind_method("get_path_desired_distance", &NavigationAgent2D::get_path_desired_distance);
    ClassDB::bind_method("set_target_desired_distance", &NavigationAgent2D::set_target_desired_distance);
    ClassDB::bind_method("get_target_desired_distance", &NavigationAgent2D::get_target_desired_distance);
    ClassDB::bind_method("set_radius", &NavigationAgent2D::set_radius);
    ClassDB::bind_method("get_radius", &NavigationAgent2D::get_radius);
    // Bound under shorter names than the C++ methods have.
    ClassDB::bind_method("set_navigation", &NavigationAgent2D::set_navigation_node);
    ClassDB::bind_method("get_navigation", &NavigationAgent2D::get_navigation_node);
    ClassDB::bind_method("set_neighbor_dist", &NavigationAgent2D::set_neighbor_dist);
    ClassDB::bind_method("get_neighbor_dist", &NavigationAgent2D::get_neighbor_dist);
    ClassDB::bind_method("set_max_neighbors", &NavigationAgent2D::set_max_neighbors);
    ClassDB::bind_method("get_max_neighbors", &NavigationAgent2D::get_max_neighbors);
    ClassDB::bind_method("set_time_horizon", &NavigationAgent2D::set_time_horizon);
    ClassDB::bind_method("get_time_horizon", &NavigationAgent2D::get_time_horizon);
    ClassDB::bind_method("set_max_speed", &NavigationAgent2D::set_max_speed);
    ClassDB::bind_method("get_max_speed", &NavigationAgent2D::get_max_speed);
    ClassDB::bind_method("set_path_max_distance", &NavigationAgent2D::set_path_max_distance);
    ClassDB::bind_method("get_path_max_distance", &NavigationAgent2D::get_path_max_distance);
    ClassDB::bind_method("set_navigation_layers", &NavigationAgent2D::set_navigation_layers);
    ClassDB::bind_method("get_navigation_layers", &NavigationAgent2D::get_navigation_layers);
    ClassDB::bind_method("set_navigation_map", &NavigationAgent2D::set_navigation_map);
    ClassDB::bind_method("get_navigation_map", &NavigationAgent2D::get_navigation_map);
    ClassDB::bind_method("set_target_location", &NavigationAgent2D::set_target_location);
    ClassDB::bind_method("get_target_location", &NavigationAgent2D::get_target_location);
    ClassDB::bind_method("get_next_location", &NavigationAgent2D::get_next_location);
    ClassDB::bind_method("distance_to_target", &NavigationAgent2D::distance_to_target);
    ClassDB::bind_method("set_velocity", &NavigationAgent2D::set_velocity);
    ClassDB::bind_method("get_nav_path", &NavigationAgent2D::get_nav_path);
    ClassDB::bind_method("get_nav_path_index", &NavigationAgent2D::get_nav_path_index);
    ClassDB::bind_method("is_target_reached", &NavigationAgent2D::is_target_reached);
    ClassDB::bind_method("is_target_reachable", &NavigationAgent2D::is_target_reachable);
    ClassDB::bind_method("is_navigation_finished", &NavigationAgent2D::is_navigation_finished);
    ClassDB::bind_method("get_final_location", &NavigationAgent2D::get_final_location);
    // The server is given this callback by name, so the binding must match the string passed to
    // agent_set_callback.
    ClassDB::bind_method("_avoidance_done", &NavigationAgent2D::_avoidance_done);

    const StringName cls = get_class_static();
    ClassDB::add_property_group(cls, "Pathfinding", "");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "path_desired_distance", PROPERTY_HINT_RANGE, "0.1,100,0.01"),
                          "set_path_desired_distance", "get_path_desired_distance");
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::REAL, "target_desired_distance", PROPERTY_HINT_RANGE, "0.1,100,0.01"),
                          "set_target_desired_distance", "get_target_desired_distance");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "path_max_distance", PROPERTY_HINT_RANGE, "10,100,1"),
                          "set_path_max_distance", "get_path_max_distance");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "navigation_layers", PROPERTY_HINT_LAYERS_2D_NAVIGATION),
                          "set_navigation_layers", "get_navigation_layers");
    ClassDB::add_property_group(cls, "Avoidance", "");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "avoidance_enabled"), "set_avoidance_enabled",
                          "get_avoidance_enabled");
    // The range is a hint for the editor; set_radius itself stores whatever value it is given.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.1,500,0.01"),
                          "set_radius", "get_radius");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "neighbor_dist", PROPERTY_HINT_RANGE, "0.1,100000,0.01"),
                          "set_neighbor_dist", "get_neighbor_dist");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "max_neighbors", PROPERTY_HINT_RANGE, "1,10000,1"),
                          "set_max_neighbors", "get_max_neighbors");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "time_horizon", PROPERTY_HINT_RANGE, "0.1,10000,0.01"),
                          "set_time_horizon", "get_time_horizon");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "max_speed", PROPERTY_HINT_RANGE, "0.1,100000,0.01"),
                          "set_max_speed", "get_max_speed");

    // These names must match the strings emitted above.
    ClassDB::add_signal(cls, MethodInfo("path_changed"));
    ClassDB::add_signal(cls, MethodInfo("target_reached"));
    ClassDB::add_signal(cls, MethodInfo("navigation_finished"));
    ClassDB::add_signal(cls, MethodInfo("velocity_computed", PropertyInfo(Variant::VECTOR2, "safe_velocity")));
}
