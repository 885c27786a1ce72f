/*
 * Provides the script bindings, the singleton and the factory that navigation servers share, plus
 * a minimal server that can run by itself. That server stores maps in an RID table, where
 * map_create adds them, the active switch is read and written through the RID, and free removes
 * them. The frame loop drives it through process, which here only counts steps. A module registers
 * its factory first, then create calls it, and the base constructor makes the new object the
 * singleton.
 */
#include "servers/navigation_server.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"

NavigationServer *NavigationServer::singleton = nullptr;
// Null is a constant initialiser, in place before any code runs, so it cannot overwrite a factory
// registered during start-up.
NavigationServer::CreateCallback NavigationServer::create_callback = nullptr;

// Binding a virtual method's pointer still calls the override, so a derived server need not bind
// these again. region_set_navmesh is absent here, and Navigation2DServer::region_set_navpoly
// counts on that: it calls the method by name and accepts "invalid method" as the fallback's
// answer.
void NavigationServer::_bind_methods() {
    ClassDB::bind_method("get_maps", &NavigationServer::get_maps);
    ClassDB::bind_method("map_create", &NavigationServer::map_create);
    ClassDB::bind_method("map_set_active", &NavigationServer::map_set_active);
    ClassDB::bind_method("map_is_active", &NavigationServer::map_is_active);
    ClassDB::bind_method("map_set_up", &NavigationServer::map_set_up);
    ClassDB::bind_method("map_get_up", &NavigationServer::map_get_up);
    ClassDB::bind_method("map_set_cell_size", &NavigationServer::map_set_cell_size);
    ClassDB::bind_method("map_get_cell_size", &NavigationServer::map_get_cell_size);
    ClassDB::bind_method("map_set_cell_height", &NavigationServer::map_set_cell_height);
    ClassDB::bind_method("map_get_cell_height", &NavigationServer::map_get_cell_height);
    ClassDB::bind_method("map_set_edge_connection_margin", &NavigationServer::map_set_edge_connection_margin);
    ClassDB::bind_method("map_get_edge_connection_margin", &NavigationServer::map_get_edge_connection_margin);
    // The last argument is the default for p_navigation_layers and has to match the C++ default in
    // the class. The same goes for the false and Variant() defaults further down.
    ClassDB::bind_method("map_get_path", &NavigationServer::map_get_path, 1);
    ClassDB::bind_method("map_get_closest_point_to_segment", &NavigationServer::map_get_closest_point_to_segment,
                         false);
    ClassDB::bind_method("map_get_closest_point", &NavigationServer::map_get_closest_point);
    ClassDB::bind_method("map_get_closest_point_normal", &NavigationServer::map_get_closest_point_normal);
    ClassDB::bind_method("map_get_closest_point_owner", &NavigationServer::map_get_closest_point_owner);
    ClassDB::bind_method("map_get_regions", &NavigationServer::map_get_regions);
    ClassDB::bind_method("map_get_agents", &NavigationServer::map_get_agents);
    ClassDB::bind_method("map_force_update", &NavigationServer::map_force_update);
    ClassDB::bind_method("region_create", &NavigationServer::region_create);
    ClassDB::bind_method("region_set_map", &NavigationServer::region_set_map);
    ClassDB::bind_method("region_get_map", &NavigationServer::region_get_map);
    ClassDB::bind_method("region_set_transform", &NavigationServer::region_set_transform);
    ClassDB::bind_method("region_set_enter_cost", &NavigationServer::region_set_enter_cost);
    ClassDB::bind_method("region_get_enter_cost", &NavigationServer::region_get_enter_cost);
    ClassDB::bind_method("region_set_travel_cost", &NavigationServer::region_set_travel_cost);
    ClassDB::bind_method("region_get_travel_cost", &NavigationServer::region_get_travel_cost);
    ClassDB::bind_method("region_set_navigation_layers", &NavigationServer::region_set_navigation_layers);
    ClassDB::bind_method("region_get_navigation_layers", &NavigationServer::region_get_navigation_layers);
    ClassDB::bind_method("region_owns_point", &NavigationServer::region_owns_point);
    ClassDB::bind_method("region_get_connections_count", &NavigationServer::region_get_connections_count);
    ClassDB::bind_method("region_get_connection_pathway_start",
                         &NavigationServer::region_get_connection_pathway_start);
    ClassDB::bind_method("region_get_connection_pathway_end", &NavigationServer::region_get_connection_pathway_end);
    ClassDB::bind_method("agent_create", &NavigationServer::agent_create);
    ClassDB::bind_method("agent_set_map", &NavigationServer::agent_set_map);
    ClassDB::bind_method("agent_get_map", &NavigationServer::agent_get_map);
    ClassDB::bind_method("agent_set_neighbor_dist", &NavigationServer::agent_set_neighbor_dist);
    ClassDB::bind_method("agent_set_max_neighbors", &NavigationServer::agent_set_max_neighbors);
    ClassDB::bind_method("agent_set_time_horizon", &NavigationServer::agent_set_time_horizon);
    ClassDB::bind_method("agent_set_radius", &NavigationServer::agent_set_radius);
    ClassDB::bind_method("agent_set_max_speed", &NavigationServer::agent_set_max_speed);
    ClassDB::bind_method("agent_set_velocity", &NavigationServer::agent_set_velocity);
    ClassDB::bind_method("agent_set_target_velocity", &NavigationServer::agent_set_target_velocity);
    ClassDB::bind_method("agent_set_position", &NavigationServer::agent_set_position);
    ClassDB::bind_method("agent_is_map_changed", &NavigationServer::agent_is_map_changed);
    ClassDB::bind_method("agent_set_callback", &NavigationServer::agent_set_callback, Variant());
    ClassDB::bind_method("free_rid", &NavigationServer::free);
    ClassDB::bind_method("set_active", &NavigationServer::set_active);
    ClassDB::bind_method("process", &NavigationServer::process);
    // Declared on the base class so that Navigation2DServer can connect to it whichever server the
    // factory made. The methods of this class do not emit it themselves.
    ClassDB::add_signal(get_class_static(), MethodInfo("map_changed", PropertyInfo(Variant::_RID, "map")));
}

// A new map starts inactive and stays so until map_set_active. The table is private, so a derived
// server that makes its own maps must also override map_set_active, map_is_active and free, which
// look only in this table.
RID NavigationServer::map_create() {
    return maps.make(memnew(Map));
}

void NavigationServer::map_set_active(RID p_map, bool p_active) {
    Map *map = maps.get(p_map);
    ERR_FAIL_COND(!map);
    // This is the map's own switch. It is separate from the server's active member, which pauses
    // process for the whole server.
    map->active = p_active;
}

// An unknown RID is reported and answered with false, the same value as for an inactive map.
bool NavigationServer::map_is_active(RID p_map) const {
    const Map *map = maps.get(p_map);
    ERR_FAIL_COND_V(!map, false);
    return map->active;
}

// Maps are the one kind of object stored here, since the fallback's region_create and agent_create
// return null RIDs. An RID that the table does not hold is reported and changes nothing.
void NavigationServer::free(RID p_rid) {
    if (maps.free(p_rid)) {
        return;
    }
    ERR_FAIL_MSG("Invalid ID.");
}

void NavigationServer::process(float p_delta_time) {
    (void)p_delta_time;
    // A paused step is dropped, not saved up: three calls, then set_active(false) and two more
    // calls, leave processed_steps at 3.
    if (!active) {
        return;
    }
    processed_steps++;
}

// Needs set_create_callback to have been called before. It does not look for a living server, so
// calling it again builds another object while get_singleton keeps returning the first.
NavigationServer *NavigationServer::create() {
    ERR_FAIL_COND_V(create_callback == nullptr, nullptr);
    return create_callback();
}

// Ignores the registered factory and makes this class itself. Its signature fits CreateCallback,
// so it can be registered as the factory too.
NavigationServer *NavigationServer::create_default() {
    return memnew(NavigationServer);
}

NavigationServer::NavigationServer() {
    // One server per process: a second one (a script or a test creating it) is built but does not
    // take over the singleton that the nodes and the main loop use.
    ERR_FAIL_COND(singleton != nullptr);
    // For a derived server this runs before the derived constructor's body, so get_singleton can
    // already return an object that is not fully built.
    singleton = this;
}

// A surplus instance leaves the pointer alone when it goes. Once the real singleton is destroyed
// the pointer is null, Navigation2DServer reports and returns neutral values, and the next server
// constructed can take the place.
NavigationServer::~NavigationServer() {
    if (singleton == this) {
        singleton = nullptr;
    }
}
