/*
 * Changes to navigation maps, regions and avoidance agents are queued as closures and applied
 * together at a flush, while creation and the getters act at once under operations_mutex. The
 * functions starting with _cmd_ do the applying: they look the RID up again and give up with an
 * error if the object is gone. Once per call, process flushes the queue, then synchronises and
 * steps each active map, runs the agents' callbacks unlocked and finally reports changed maps by
 * signal. A getter called straight after a setter therefore still sees the old value until a flush
 * has run.
 */
#include "modules/navigation/vexel_navigation_server.h"

#include <cmath>

#include "core/object/class_db.h"
#include "modules/navigation/navigation_mesh_generator.h"

// Sections: the queue; maps; regions; agents; freeing; the step.

// -- The queue -----------------------------------------------------------------------------------------

void VexelNavigationServer::add_command(const Command &p_command) {
    // Needs just commands_mutex, so a setter does not wait for a step or a long query that holds
    // operations_mutex. No code here takes operations_mutex while holding commands_mutex; keep
    // that order, or two threads could block each other.
    MutexLock guard(commands_mutex);
    (void)commands.push_back(p_command);
}

// Runs the queued commands in the order they were added. The _cmd_ functions take no lock
// themselves, so process and map_force_update hold operations_mutex around this call.
void VexelNavigationServer::flush_queries() {
    // Commands queued while these run (by a report handler, say) wait for the next flush.
    Vector<Command> pending;
    {
        // The lock covers just the hand-over. A command that ends up in add_command appends to the
        // emptied queue and cannot disturb the list being walked below.
        MutexLock guard(commands_mutex);
        pending = commands;
        commands.clear();
    }
    // Order matters to callers: setting an agent's map and then freeing that map leaves the agent
    // without a map, while the reverse order makes the lookup in the second command find no map.
    for (int i = 0; i < pending.size(); i++) {
        pending[i](this);
    }
}

// The closure copies its arguments, including those passed by const reference, since it runs after
// the caller has returned. A queued Ref thus keeps its mesh alive until the command has run.
#define VEXEL_QUEUE(m_call) add_command([=](VexelNavigationServer *p_server) { p_server->m_call; })

// -- Maps ----------------------------------------------------------------------------------------------

RID VexelNavigationServer::map_create() {
    // Created at once rather than queued, so the caller gets an RID that is already valid in the
    // commands it queues next.
    MutexLock guard(operations_mutex);
    NavMap *map = memnew(NavMap);
    const RID rid = map_owner.make(map);
    // The object keeps its own RID because the server often has just the pointer and must hand out
    // an RID, as in region_get_map or in the list of changed maps.
    map->self = rid;
    return rid;
}

void VexelNavigationServer::map_set_active(RID p_map, bool p_active) {
    VEXEL_QUEUE(_cmd_map_set_active(p_map, p_active));
}

// Keeps active_maps and active_maps_update_id in step: entry i of the second is the update id last
// seen for map i of the first. Activating an active map does nothing, so a map is listed once and
// stepped once per process; deactivating an inactive one is an error.
void VexelNavigationServer::_cmd_map_set_active(RID p_map, bool p_active) {
    NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND(map == nullptr);
    const int64_t map_index = active_maps.find(map);
    if (p_active) {
        if (map_index < 0) {
            active_maps.push_back(map);
            // Starting from the current id means that just changes made after activation are
            // reported. With id 7 stored here, "map_changed" waits until the map's id differs from
            // 7.
            active_maps_update_id.push_back(map->get_map_update_id());
        }
        return;
    }
    ERR_FAIL_COND(map_index < 0);
    // Both removals must use the same index; otherwise the remaining maps would be compared with
    // each other's ids and reported wrongly.
    active_maps.remove(uint32_t(map_index));
    active_maps_update_id.remove(uint32_t(map_index));
}

bool VexelNavigationServer::map_is_active(RID p_map) const {
    MutexLock guard(operations_mutex);
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, false);
    // The list holds non-const pointers, hence the cast; find just compares addresses. A map whose
    // activation is still queued counts as inactive.
    return active_maps.find(const_cast<NavMap *>(map)) >= 0;
}

void VexelNavigationServer::map_set_up(RID p_map, const Vector3 &p_up) {
    VEXEL_QUEUE(_cmd_map_set_up(p_map, p_up));
}

void VexelNavigationServer::_cmd_map_set_up(RID p_map, Vector3 p_up) {
    NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND(map == nullptr);
    map->set_up(p_up);
}

Vector3 VexelNavigationServer::map_get_up(RID p_map) const {
    MutexLock guard(operations_mutex);
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, Vector3());
    return map->get_up();
}

void VexelNavigationServer::map_set_cell_size(RID p_map, float p_size) {
    VEXEL_QUEUE(_cmd_map_set_cell_size(p_map, p_size));
}

void VexelNavigationServer::_cmd_map_set_cell_size(RID p_map, float p_size) {
    NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND(map == nullptr);
    // Point keys divide positions by the cell size: a cell below the smallest one leaves no 32-bit
    // cell index even for a point one unit from the origin.
    ERR_FAIL_COND_MSG(!(p_size >= nav::MIN_CELL_SIZE) || !std::isfinite(p_size),
                      "The cell size must be a finite value of at least 2^-31.");
    map->set_cell_size(p_size);
}

float VexelNavigationServer::map_get_cell_size(RID p_map) const {
    MutexLock guard(operations_mutex);
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, 0);
    return map->get_cell_size();
}

void VexelNavigationServer::map_set_cell_height(RID p_map, float p_height) {
    VEXEL_QUEUE(_cmd_map_set_cell_height(p_map, p_height));
}

void VexelNavigationServer::_cmd_map_set_cell_height(RID p_map, float p_height) {
    NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND(map == nullptr);
    // The same test as for the cell size, with the same effect on NaN, infinity, zero and negative
    // heights.
    ERR_FAIL_COND_MSG(!(p_height >= nav::MIN_CELL_SIZE) || !std::isfinite(p_height),
                      "The cell height must be a finite value of at least 2^-31.");
    map->set_cell_height(p_height);
}

float VexelNavigationServer::map_get_cell_height(RID p_map) const {
    MutexLock guard(operations_mutex);
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, 0);
    return map->get_cell_height();
}

void VexelNavigationServer::map_set_edge_connection_margin(RID p_map, float p_margin) {
    VEXEL_QUEUE(_cmd_map_set_edge_connection_margin(p_map, p_margin));
}

void VexelNavigationServer::_cmd_map_set_edge_connection_margin(RID p_map, float p_margin) {
    NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND(map == nullptr);
    map->set_edge_connection_margin(p_margin);
}

float VexelNavigationServer::map_get_edge_connection_margin(RID p_map) const {
    MutexLock guard(operations_mutex);
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, 0);
    return map->get_edge_connection_margin();
}

Vector<Vector3> VexelNavigationServer::map_get_path(RID p_map, const Vector3 &p_origin, const Vector3 &p_destination,
                                                    bool p_optimize, uint32_t p_navigation_layers) const {
    // The lock is held for the whole search, so no flush or step can change the map halfway. A
    // long search delays process on another thread, but not the setters. An unknown map gives an
    // empty path.
    MutexLock guard(operations_mutex);
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, Vector<Vector3>());
    return map->get_path(p_origin, p_destination, p_optimize, p_navigation_layers);
}

Vector3 VexelNavigationServer::map_get_closest_point_to_segment(RID p_map, const Vector3 &p_start,
                                                                const Vector3 &p_end, bool p_use_collision) const {
    MutexLock guard(operations_mutex);
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, Vector3());
    return map->get_closest_point_to_segment(p_start, p_end, p_use_collision);
}

Vector3 VexelNavigationServer::map_get_closest_point(RID p_map, const Vector3 &p_point) const {
    MutexLock guard(operations_mutex);
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, Vector3());
    return map->get_closest_point(p_point);
}

Vector3 VexelNavigationServer::map_get_closest_point_normal(RID p_map, const Vector3 &p_point) const {
    MutexLock guard(operations_mutex);
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, Vector3());
    return map->get_closest_point_normal(p_point);
}

RID VexelNavigationServer::map_get_closest_point_owner(RID p_map, const Vector3 &p_point) const {
    MutexLock guard(operations_mutex);
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, RID());
    return map->get_closest_point_owner(p_point);
}

Array VexelNavigationServer::map_get_regions(RID p_map) const {
    MutexLock guard(operations_mutex);
    Array regions_rids;
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, regions_rids);
    // The result is a list of RIDs taken under the lock, so the caller can keep it without
    // pointing into the map. A region freed later leaves an RID that the lookups here reject.
    for (uint32_t ri = 0; ri < map->get_regions().size(); ri++) {
        NavRegion *region = map->get_regions()[ri];
        (void)regions_rids.push_back(region->self);
    }
    return regions_rids;
}

Array VexelNavigationServer::map_get_agents(RID p_map) const {
    MutexLock guard(operations_mutex);
    Array agents_rids;
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, agents_rids);
    for (uint32_t i = 0; i < map->get_agents().size(); i++) {
        (void)agents_rids.push_back(map->get_agents()[i]->self);
    }
    return agents_rids;
}

uint32_t VexelNavigationServer::map_get_update_id(RID p_map) const {
    MutexLock guard(operations_mutex);
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, 0);
    return map->get_map_update_id();
}

// Brings one map up to date without waiting for process. Outside a step the flush applies commands
// for all maps, not just for this one. The map need not be active, and no signal is sent from
// here; for an active map the next process notices the new id.
void VexelNavigationServer::map_force_update(RID p_map) {
    MutexLock guard(operations_mutex);
    if (stepping) {
        // Inside the step (an agent callback or a "map_changed" handler): a queued free applied now
        // would delete the maps and regions the step is walking. The queue waits for the step's
        // end; the map is synchronised with what has been applied so far.
        flush_deferred = true;
    } else {
        flush_queries();
    }
    // Looked up after the flush, because a queued free may just have deleted this very map and a
    // pointer fetched earlier would dangle.
    NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND(map == nullptr);
    map->sync();
}

// -- Regions -------------------------------------------------------------------------------------------

RID VexelNavigationServer::region_create() {
    MutexLock guard(operations_mutex);
    NavRegion *region = memnew(NavRegion);
    const RID rid = region_owner.make(region);
    region->self = rid;
    return rid;
}

void VexelNavigationServer::region_set_map(RID p_region, RID p_map) {
    VEXEL_QUEUE(_cmd_region_set_map(p_region, p_map));
}

// The link runs both ways, so the map's list and the region's pointer are cleared together.
// Without a map this does nothing, which lets callers use it unconditionally.
void VexelNavigationServer::_detach_region(NavRegion *p_region) {
    if (p_region->get_map()) {
        p_region->get_map()->remove_region(p_region);
        p_region->set_map(nullptr);
    }
}

void VexelNavigationServer::_cmd_region_set_map(RID p_region, RID p_map) {
    NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND(region == nullptr);
    // An empty or unknown map RID gives null here and is no error: it is how a region is taken off
    // its map.
    NavMap *map = map_owner.get(p_map);
    // Also covers the case of no map before and none after. Setting the same map again must not
    // remove and re-add the region.
    if (region->get_map() == map) {
        return;
    }
    _detach_region(region);
    if (map) {
        map->add_region(region);
        region->set_map(map);
    }
}

RID VexelNavigationServer::region_get_map(RID p_region) const {
    MutexLock guard(operations_mutex);
    const NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND_V(region == nullptr, RID());
    return region->get_map() ? region->get_map()->self : RID();
}

void VexelNavigationServer::region_set_transform(RID p_region, const Transform &p_transform) {
    VEXEL_QUEUE(_cmd_region_set_transform(p_region, p_transform));
}

void VexelNavigationServer::_cmd_region_set_transform(RID p_region, Transform p_transform) {
    NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND(region == nullptr);
    region->set_transform(p_transform);
}

void VexelNavigationServer::region_set_enter_cost(RID p_region, float p_cost) {
    VEXEL_QUEUE(_cmd_region_set_enter_cost(p_region, p_cost));
}

void VexelNavigationServer::_cmd_region_set_enter_cost(RID p_region, float p_enter_cost) {
    NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND(region == nullptr);
    // A negative cost is an error and leaves the former cost in place; zero is accepted.
    ERR_FAIL_COND(p_enter_cost < 0.0);
    region->set_enter_cost(MAX(p_enter_cost, 0.0f));
}

float VexelNavigationServer::region_get_enter_cost(RID p_region) const {
    MutexLock guard(operations_mutex);
    const NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND_V(region == nullptr, 0);
    return region->get_enter_cost();
}

void VexelNavigationServer::region_set_travel_cost(RID p_region, float p_cost) {
    VEXEL_QUEUE(_cmd_region_set_travel_cost(p_region, p_cost));
}

void VexelNavigationServer::_cmd_region_set_travel_cost(RID p_region, float p_travel_cost) {
    NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND(region == nullptr);
    ERR_FAIL_COND(p_travel_cost < 0.0);
    region->set_travel_cost(MAX(p_travel_cost, 0.0f));
}

float VexelNavigationServer::region_get_travel_cost(RID p_region) const {
    MutexLock guard(operations_mutex);
    const NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND_V(region == nullptr, 0);
    return region->get_travel_cost();
}

void VexelNavigationServer::region_set_navigation_layers(RID p_region, uint32_t p_layers) {
    VEXEL_QUEUE(_cmd_region_set_navigation_layers(p_region, p_layers));
}

void VexelNavigationServer::_cmd_region_set_navigation_layers(RID p_region, uint32_t p_layers) {
    NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND(region == nullptr);
    region->set_navigation_layers(p_layers);
}

uint32_t VexelNavigationServer::region_get_navigation_layers(RID p_region) const {
    MutexLock guard(operations_mutex);
    const NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND_V(region == nullptr, 0);
    return region->get_navigation_layers();
}

void VexelNavigationServer::region_set_navmesh(RID p_region, const Ref<NavigationMesh> &p_mesh) {
    // The mesh is not read here. The closure shares it by reference, so edits made to it before
    // the flush are seen by the command.
    VEXEL_QUEUE(_cmd_region_set_navmesh(p_region, p_mesh));
}

// Works on the mesh resource at once, without the queue or operations_mutex, and touches no
// region. To use the result, pass the mesh to region_set_navmesh.
void VexelNavigationServer::region_bake_navmesh(const Ref<NavigationMesh> &r_mesh, Node *p_node) const {
    ERR_FAIL_COND(r_mesh.is_null());
    ERR_FAIL_COND(p_node == nullptr);
    // Checked before anything is cleared, so a missing generator leaves the old mesh contents
    // intact.
    NavigationMeshGenerator *generator = NavigationMeshGenerator::get_singleton();
    ERR_FAIL_COND(generator == nullptr);
    // Polygons are lists of vertex indices, so they go first; the other way round they would for a
    // moment refer to vertices that no longer exist.
    r_mesh->clear_polygons();
    r_mesh->set_vertices(PoolVector<Vector3>());
    generator->bake(r_mesh, p_node);
}

void VexelNavigationServer::_cmd_region_set_navmesh(RID p_region, Ref<NavigationMesh> p_mesh) {
    NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND(region == nullptr);
    region->set_mesh(p_mesh);
}

bool VexelNavigationServer::region_owns_point(RID p_region, const Vector3 &p_point) const {
    MutexLock guard(operations_mutex);
    const NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND_V(region == nullptr, false);
    if (!region->get_map()) {
        return false;
    }
    // Asks the whole map which region holds the point nearest to p_point, so a point off the mesh
    // can still be owned by this region. The nested call locks operations_mutex again on the same
    // thread, so that mutex must stay recursive.
    return map_get_closest_point_owner(region->get_map()->self, p_point) == p_region;
}

int VexelNavigationServer::region_get_connections_count(RID p_region) const {
    MutexLock guard(operations_mutex);
    const NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND_V(!region, 0);
    return region->get_connections_count();
}

Vector3 VexelNavigationServer::region_get_connection_pathway_start(RID p_region, int p_connection_id) const {
    MutexLock guard(operations_mutex);
    const NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND_V(!region, Vector3());
    return region->get_connection_pathway_start(p_connection_id);
}

Vector3 VexelNavigationServer::region_get_connection_pathway_end(RID p_region, int p_connection_id) const {
    MutexLock guard(operations_mutex);
    const NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND_V(!region, Vector3());
    return region->get_connection_pathway_end(p_connection_id);
}

// -- Agents --------------------------------------------------------------------------------------------

RID VexelNavigationServer::agent_create() {
    MutexLock guard(operations_mutex);
    RvoAgent *agent = memnew(RvoAgent);
    const RID rid = agent_owner.make(agent);
    agent->self = rid;
    return rid;
}

void VexelNavigationServer::agent_set_map(RID p_agent, RID p_map) {
    VEXEL_QUEUE(_cmd_agent_set_map(p_agent, p_map));
}

// The agent's counterpart of _detach_region: the map forgets the agent before the agent forgets
// the map, because the agent's pointer is what leads to the map.
void VexelNavigationServer::_detach_agent(RvoAgent *p_agent) {
    if (p_agent->get_map()) {
        p_agent->get_map()->remove_agent(p_agent);
        p_agent->set_map(nullptr);
    }
}

void VexelNavigationServer::_cmd_agent_set_map(RID p_agent, RID p_map) {
    RvoAgent *agent = agent_owner.get(p_agent);
    ERR_FAIL_COND(agent == nullptr);
    NavMap *map = map_owner.get(p_map);
    if (agent->get_map() == map) {
        return;
    }
    _detach_agent(agent);
    // Also reached with a null map, which leaves the agent alive but in no map, so no step handles
    // it.
    agent->set_map(map);
    if (!map) {
        return;
    }
    map->add_agent(agent);
    // process collects calls from the controlled agents alone. An agent that was given its
    // callback before it joined the map has to be entered here, or its receiver would not be
    // called.
    if (agent->has_callback()) {
        map->set_agent_as_controlled(agent);
    }
}

RID VexelNavigationServer::agent_get_map(RID p_agent) const {
    MutexLock guard(operations_mutex);
    const RvoAgent *agent = agent_owner.get(p_agent);
    ERR_FAIL_COND_V(agent == nullptr, RID());
    return agent->get_map() ? agent->get_map()->self : RID();
}

void VexelNavigationServer::agent_set_neighbor_dist(RID p_agent, float p_dist) {
    VEXEL_QUEUE(_cmd_agent_set_neighbor_dist(p_agent, p_dist));
}

void VexelNavigationServer::_cmd_agent_set_neighbor_dist(RID p_agent, float p_dist) {
    RvoAgent *agent = agent_owner.get(p_agent);
    ERR_FAIL_COND(agent == nullptr);
    // Like the setters below, this writes straight into the record the solver reads and recomputes
    // nothing; the value counts from the next step that uses it.
    agent->get_agent()->neighbor_dist = p_dist;
}

void VexelNavigationServer::agent_set_max_neighbors(RID p_agent, int p_count) {
    VEXEL_QUEUE(_cmd_agent_set_max_neighbors(p_agent, p_count));
}

void VexelNavigationServer::_cmd_agent_set_max_neighbors(RID p_agent, int p_count) {
    RvoAgent *agent = agent_owner.get(p_agent);
    ERR_FAIL_COND(agent == nullptr);
    // -1 becomes 18446744073709551615, more than any number of agents, while 5 stays 5.
    agent->get_agent()->max_neighbors = uint64_t(int64_t(p_count)); // widened with its sign: -1 is no limit
}

void VexelNavigationServer::agent_set_time_horizon(RID p_agent, float p_time) {
    VEXEL_QUEUE(_cmd_agent_set_time_horizon(p_agent, p_time));
}

void VexelNavigationServer::_cmd_agent_set_time_horizon(RID p_agent, float p_time) {
    RvoAgent *agent = agent_owner.get(p_agent);
    ERR_FAIL_COND(agent == nullptr);
    agent->get_agent()->time_horizon = p_time;
}

void VexelNavigationServer::agent_set_radius(RID p_agent, float p_radius) {
    VEXEL_QUEUE(_cmd_agent_set_radius(p_agent, p_radius));
}

void VexelNavigationServer::_cmd_agent_set_radius(RID p_agent, float p_radius) {
    RvoAgent *agent = agent_owner.get(p_agent);
    ERR_FAIL_COND(agent == nullptr);
    agent->get_agent()->radius = p_radius;
}

void VexelNavigationServer::agent_set_max_speed(RID p_agent, float p_max_speed) {
    VEXEL_QUEUE(_cmd_agent_set_max_speed(p_agent, p_max_speed));
}

void VexelNavigationServer::_cmd_agent_set_max_speed(RID p_agent, float p_max_speed) {
    RvoAgent *agent = agent_owner.get(p_agent);
    ERR_FAIL_COND(agent == nullptr);
    agent->get_agent()->max_speed = p_max_speed;
}

void VexelNavigationServer::agent_set_velocity(RID p_agent, const Vector3 &p_velocity) {
    VEXEL_QUEUE(_cmd_agent_set_velocity(p_agent, p_velocity));
}

void VexelNavigationServer::_cmd_agent_set_velocity(RID p_agent, Vector3 p_velocity) {
    RvoAgent *agent = agent_owner.get(p_agent);
    ERR_FAIL_COND(agent == nullptr);
    agent->get_agent()->velocity = p_velocity;
}

void VexelNavigationServer::agent_set_target_velocity(RID p_agent, const Vector3 &p_velocity) {
    VEXEL_QUEUE(_cmd_agent_set_target_velocity(p_agent, p_velocity));
}

void VexelNavigationServer::_cmd_agent_set_target_velocity(RID p_agent, Vector3 p_velocity) {
    RvoAgent *agent = agent_owner.get(p_agent);
    ERR_FAIL_COND(agent == nullptr);
    agent->get_agent()->target_velocity = p_velocity;
}

void VexelNavigationServer::agent_set_position(RID p_agent, const Vector3 &p_position) {
    // Since process flushes ahead of the first map step, positions and velocities queued before it
    // are all in place when the agents are compared with one another.
    VEXEL_QUEUE(_cmd_agent_set_position(p_agent, p_position));
}

void VexelNavigationServer::_cmd_agent_set_position(RID p_agent, Vector3 p_position) {
    RvoAgent *agent = agent_owner.get(p_agent);
    ERR_FAIL_COND(agent == nullptr);
    agent->get_agent()->position = p_position;
}

void VexelNavigationServer::agent_set_ignore_y(RID p_agent, bool p_ignore) {
    VEXEL_QUEUE(_cmd_agent_set_ignore_y(p_agent, p_ignore));
}

void VexelNavigationServer::_cmd_agent_set_ignore_y(RID p_agent, bool p_ignore) {
    RvoAgent *agent = agent_owner.get(p_agent);
    ERR_FAIL_COND(agent == nullptr);
    agent->get_agent()->ignore_y = p_ignore;
}

bool VexelNavigationServer::agent_is_map_changed(RID p_agent) const {
    MutexLock guard(operations_mutex);
    RvoAgent *agent = agent_owner.get(p_agent);
    ERR_FAIL_COND_V(agent == nullptr, false);
    return agent->is_map_changed();
}

void VexelNavigationServer::agent_set_callback(RID p_agent, Object *p_receiver, const StringName &p_method,
                                               const Variant &p_userdata) {
    // The receiver is held by its id from here on: it may be gone when the command applies.
    const ObjectID receiver_id = p_receiver ? p_receiver->get_instance_id() : 0;
    VEXEL_QUEUE(_cmd_agent_set_callback(p_agent, receiver_id, p_method, p_userdata));
}

void VexelNavigationServer::_cmd_agent_set_callback(RID p_agent, ObjectID p_receiver_id, StringName p_method,
                                                    Variant p_userdata) {
    RvoAgent *agent = agent_owner.get(p_agent);
    ERR_FAIL_COND(agent == nullptr);
    agent->set_callback(p_receiver_id, p_method, p_userdata);
}

// -- Freeing -------------------------------------------------------------------------------------------

void VexelNavigationServer::free(RID p_rid) {
    VEXEL_QUEUE(_cmd_free(p_rid));
}

// Tries the RID as a map, then a region, then an agent, and reports an error if none matches. Must
// not run during a step, which holds bare pointers to maps.
void VexelNavigationServer::_cmd_free(RID p_rid) {
    if (NavMap *map = map_owner.get(p_rid)) {
        // A copy, because _detach_region shrinks the map's own list. Walking that list with two
        // regions, the first removal would leave one entry, and the loop would stop at index 1
        // with the second region still pointing at a map about to be freed.
        const LocalVector<NavRegion *> regions = map->get_regions();
        for (uint32_t ri = 0; ri < regions.size(); ri++) {
            NavRegion *region = regions[ri];
            _detach_region(region);
        }
        // Copied for the same reason. Regions and agents outlive the map: they lose their link to
        // it and can be put on another one.
        const LocalVector<RvoAgent *> agents = map->get_agents();
        for (uint32_t i = 0; i < agents.size(); i++) {
            _detach_agent(agents[i]);
        }
        // An active map must leave both lists before it is freed, or the next process would step a
        // dangling pointer.
        const int64_t map_index = active_maps.find(map);
        if (map_index >= 0) {
            active_maps.remove(uint32_t(map_index));
            active_maps_update_id.remove(uint32_t(map_index));
        }
        (void)map_owner.free(p_rid);
        return;
    }
    if (NavRegion *region = region_owner.get(p_rid)) {
        _detach_region(region);
        (void)region_owner.free(p_rid);
        return;
    }
    if (RvoAgent *agent = agent_owner.get(p_rid)) {
        _detach_agent(agent);
        (void)agent_owner.free(p_rid);
        return;
    }
    ERR_FAIL_MSG("Invalid ID.");
}

// -- The step ------------------------------------------------------------------------------------------

void VexelNavigationServer::set_active(bool p_active) {
    MutexLock guard(operations_mutex);
    // Takes effect directly, not through the queue. process reads it once at its start, so
    // switching off during a step lets that step finish.
    active = p_active;
}

void VexelNavigationServer::process(float p_delta_time) {
    {
        MutexLock guard(operations_mutex);
        // Comes before the test of active, so commands are still applied while the server is
        // switched off and the queue does not grow without end.
        flush_queries();
        if (!active) {
            return;
        }
        // Until the step ends nothing is freed and no map stops being active: commands wait in the
        // queue, so the maps and agents below stay valid while receivers run unlocked.
        stepping = true;
    }
    LocalVector<RvoAgent::PendingCall> calls;
    // RIDs rather than pointers, because a handler of an earlier signal may free a map that comes
    // later in this list.
    Vector<RID> changed;
    // Each map takes the lock twice, once to step and once to compare ids, and releases it in
    // between. Other threads can get their queries in there, and a map_force_update from one of
    // them defers its flush just like one from a callback.
    for (uint32_t i = 0;; i++) {
        NavMap *map = nullptr;
        {
            MutexLock guard(operations_mutex);
            if (i >= active_maps.size()) {
                break;
            }
            map = active_maps[i];
            map->sync();
            map->step(p_delta_time);
            // One buffer serves all maps, so the calls of the previous map have to go first or
            // they would be made again.
            calls.clear();
            const LocalVector<RvoAgent *> &controlled = map->get_controlled_agents();
            for (uint32_t k = 0; k < controlled.size(); k++) {
                RvoAgent::PendingCall call;
                // Calls are prepared while the lock protects the agents and made after it is
                // released; an agent with nothing to deliver returns false and is skipped.
                if (controlled[k]->prepare_callback(call)) {
                    calls.push_back(call);
                }
            }
        }
        // Called without the lock: receivers may wait on threads that use the server.
        for (uint32_t k = 0; k < calls.size(); k++) {
            calls[k].invoke();
        }
        MutexLock guard(operations_mutex);
        // Compared after the callbacks, so an update forced by a receiver counts as well as the
        // sync above. If the stored id is 4 and both raise it to 6, the map is noted once and 6 is
        // stored; the next step stays silent unless the id moves again.
        if (i < active_maps.size() && active_maps_update_id[i] != map->get_map_update_id()) {
            active_maps_update_id[i] = map->get_map_update_id();
            (void)changed.push_back(map->self);
        }
    }
    {
        MutexLock guard(operations_mutex);
        // Cleared before the deferred flush, as commands may free maps again from here on. That
        // flush happens just when map_force_update asked for one; otherwise commands queued during
        // the step wait for the next process or forced update.
        stepping = false;
        if (flush_deferred) {
            flush_deferred = false;
            flush_queries();
        }
        processed_steps++;
    }
    // Reported after the step: handlers may free maps at once through map_force_update.
    for (int i = 0; i < changed.size(); i++) {
        (void)emit_signal("map_changed", changed[i]);
    }
}

VexelNavigationServer::~VexelNavigationServer() {
    // Queued commands run while the maps, regions and agents they name still exist.
    flush_queries();
    while (NavMap *map = map_owner.any()) {
        // Calls _cmd_free directly: free would just queue the command, and any would return the
        // same map for ever. Each pass takes one map out of map_owner, and the loop ends when any
        // returns null.
        _cmd_free(map->self);
    }
}

