#include "modules/navigation/vexel_navigation_server.h"

#include <cmath>

#include "core/object/class_db.h"

// Sections: the queue; maps; regions; freeing; the step.

// -- The queue -----------------------------------------------------------------------------------------

void VexelNavigationServer::add_command(const Command &p_command) {
    MutexLock guard(commands_mutex);
    (void)commands.push_back(p_command);
}

void VexelNavigationServer::flush_queries() {
    // Commands queued while these run (by a report handler, say) wait for the next flush.
    Vector<Command> pending;
    {
        MutexLock guard(commands_mutex);
        pending = commands;
        commands.clear();
    }
    for (int i = 0; i < pending.size(); i++) {
        pending[i](this);
    }
}

#define VEXEL_QUEUE(m_call) add_command([=](VexelNavigationServer *p_server) { p_server->m_call; })

// -- Maps ----------------------------------------------------------------------------------------------

RID VexelNavigationServer::map_create() {
    MutexLock guard(operations_mutex);
    NavMap *map = memnew(NavMap);
    const RID rid = map_owner.make(map);
    map->self = rid;
    return rid;
}

void VexelNavigationServer::map_set_active(RID p_map, bool p_active) {
    VEXEL_QUEUE(_cmd_map_set_active(p_map, p_active));
}

void VexelNavigationServer::_cmd_map_set_active(RID p_map, bool p_active) {
    NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND(map == nullptr);
    const int64_t map_index = active_maps.find(map);
    if (p_active) {
        if (map_index < 0) {
            active_maps.push_back(map);
            active_maps_update_id.push_back(map->get_map_update_id());
        }
        return;
    }
    ERR_FAIL_COND(map_index < 0);
    active_maps.remove(uint32_t(map_index));
    active_maps_update_id.remove(uint32_t(map_index));
}

bool VexelNavigationServer::map_is_active(RID p_map) const {
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, false);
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
    // Point keys divide positions by the cell size.
    ERR_FAIL_COND_MSG(!(p_size > 0.0f) || !std::isfinite(p_size), "The cell size must be a finite value above 0.");
    map->set_cell_size(p_size);
}

float VexelNavigationServer::map_get_cell_size(RID p_map) const {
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
    ERR_FAIL_COND_MSG(!(p_height > 0.0f) || !std::isfinite(p_height),
                      "The cell height must be a finite value above 0.");
    map->set_cell_height(p_height);
}

float VexelNavigationServer::map_get_cell_height(RID p_map) const {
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
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, 0);
    return map->get_edge_connection_margin();
}

Vector<Vector3> VexelNavigationServer::map_get_path(RID p_map, const Vector3 &p_origin, const Vector3 &p_destination,
                                                    bool p_optimize, uint32_t p_navigation_layers) const {
    MutexLock guard(operations_mutex);
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, Vector<Vector3>());
    return map->get_path(p_origin, p_destination, p_optimize, p_navigation_layers);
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
    Array regions_rids;
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, regions_rids);
    for (uint32_t ri = 0; ri < map->get_regions().size(); ri++) {
        NavRegion *region = map->get_regions()[ri];
        (void)regions_rids.push_back(region->self);
    }
    return regions_rids;
}

uint32_t VexelNavigationServer::map_get_update_id(RID p_map) const {
    const NavMap *map = map_owner.get(p_map);
    ERR_FAIL_COND_V(map == nullptr, 0);
    return map->get_map_update_id();
}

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

void VexelNavigationServer::_detach_region(NavRegion *p_region) {
    if (p_region->get_map()) {
        p_region->get_map()->remove_region(p_region);
        p_region->set_map(nullptr);
    }
}

void VexelNavigationServer::_cmd_region_set_map(RID p_region, RID p_map) {
    NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND(region == nullptr);
    NavMap *map = map_owner.get(p_map);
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
    ERR_FAIL_COND(p_enter_cost < 0.0);
    region->set_enter_cost(MAX(p_enter_cost, 0.0f));
}

float VexelNavigationServer::region_get_enter_cost(RID p_region) const {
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
    const NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND_V(region == nullptr, 0);
    return region->get_navigation_layers();
}

void VexelNavigationServer::region_set_navmesh(RID p_region, const Ref<NavigationMesh> &p_mesh) {
    VEXEL_QUEUE(_cmd_region_set_navmesh(p_region, p_mesh));
}

void VexelNavigationServer::_cmd_region_set_navmesh(RID p_region, Ref<NavigationMesh> p_mesh) {
    NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND(region == nullptr);
    region->set_mesh(p_mesh);
}

bool VexelNavigationServer::region_owns_point(RID p_region, const Vector3 &p_point) const {
    const NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND_V(region == nullptr, false);
    if (!region->get_map()) {
        return false;
    }
    return map_get_closest_point_owner(region->get_map()->self, p_point) == p_region;
}

int VexelNavigationServer::region_get_connections_count(RID p_region) const {
    const NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND_V(!region, 0);
    return region->get_connections_count();
}

Vector3 VexelNavigationServer::region_get_connection_pathway_start(RID p_region, int p_connection_id) const {
    const NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND_V(!region, Vector3());
    return region->get_connection_pathway_start(p_connection_id);
}

Vector3 VexelNavigationServer::region_get_connection_pathway_end(RID p_region, int p_connection_id) const {
    const NavRegion *region = region_owner.get(p_region);
    ERR_FAIL_COND_V(!region, Vector3());
    return region->get_connection_pathway_end(p_connection_id);
}

// -- Freeing -------------------------------------------------------------------------------------------

void VexelNavigationServer::free(RID p_rid) {
    VEXEL_QUEUE(_cmd_free(p_rid));
}

void VexelNavigationServer::_cmd_free(RID p_rid) {
    if (NavMap *map = map_owner.get(p_rid)) {
        const LocalVector<NavRegion *> regions = map->get_regions();
        for (uint32_t ri = 0; ri < regions.size(); ri++) {
            NavRegion *region = regions[ri];
            _detach_region(region);
        }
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
    ERR_FAIL_MSG("Invalid ID.");
}

// -- The step ------------------------------------------------------------------------------------------

void VexelNavigationServer::set_active(bool p_active) {
    MutexLock guard(operations_mutex);
    active = p_active;
}

void VexelNavigationServer::process(float p_delta_time) {
    (void)p_delta_time;
    Vector<RID> changed;
    {
        MutexLock guard(operations_mutex);
        flush_queries();
        if (!active) {
            return;
        }
        stepping = true;
        for (uint32_t i = 0; i < active_maps.size(); i++) {
            NavMap *map = active_maps[i];
            map->sync();
            if (active_maps_update_id[i] != map->get_map_update_id()) {
                active_maps_update_id[i] = map->get_map_update_id();
                (void)changed.push_back(map->self);
            }
        }
        stepping = false;
        if (flush_deferred) {
            flush_deferred = false;
            flush_queries();
        }
        processed_steps++;
    }
    // Reported without the lock: handlers may call back into the server from anywhere.
    for (int i = 0; i < changed.size(); i++) {
        (void)emit_signal("map_changed", changed[i]);
    }
}

VexelNavigationServer::~VexelNavigationServer() {
    flush_queries();
    while (NavMap *map = map_owner.any()) {
        _cmd_free(map->self);
    }
}

void VexelNavigationServer::_bind_methods() {
    ClassDB::bind_method("region_set_navmesh", &VexelNavigationServer::region_set_navmesh);
    ClassDB::bind_method("map_get_update_id", &VexelNavigationServer::map_get_update_id);
}
