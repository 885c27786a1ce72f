#ifndef VEXEL_VEXEL_NAVIGATION_SERVER_H
#define VEXEL_VEXEL_NAVIGATION_SERVER_H

// The navigation server: owns the maps, regions and agents. Creation acts at once; setters and
// free_rid only queue a command, applied in order at the start of the next process() (or by
// map_force_update); getters read what the last application left. Getters and queries take the
// operations lock, so a script thread never reads an owner, a map or a region while the step or a
// forced update changes it.

#include <functional>

#include "core/os/mutex.h"
#include "modules/navigation/nav_map.h"
#include "modules/navigation/nav_region.h"
#include "modules/navigation/rvo_agent.h"
#include "servers/navigation_server.h"

// No class identity of its own: scripts know the server as "NavigationServer", the name of its
// singleton, and get_class answers that.
class VexelNavigationServer : public NavigationServer {
    typedef std::function<void(VexelNavigationServer *)> Command;

    Mutex commands_mutex;   // guards `commands`; taken after operations_mutex when both are held
    Mutex operations_mutex; // creation, the queue's application, the step, forced updates, queries
    Vector<Command> commands;
    RIDTable<NavMap> map_owner;
    RIDTable<NavRegion> region_owner;
    RIDTable<RvoAgent> agent_owner;
    LocalVector<NavMap *> active_maps;
    LocalVector<uint32_t> active_maps_update_id;
    bool stepping = false;       // inside process(): frees wait for the end of the step
    bool flush_deferred = false; // a forced update asked for the queue during the step

    void add_command(const Command &p_command);
    void flush_queries();

    void _cmd_map_set_active(RID p_map, bool p_active);
    void _cmd_map_set_up(RID p_map, Vector3 p_up);
    void _cmd_map_set_cell_size(RID p_map, float p_size);
    void _cmd_map_set_cell_height(RID p_map, float p_height);
    void _cmd_map_set_edge_connection_margin(RID p_map, float p_margin);
    void _cmd_region_set_map(RID p_region, RID p_map);
    void _cmd_region_set_transform(RID p_region, Transform p_transform);
    void _cmd_region_set_enter_cost(RID p_region, float p_cost);
    void _cmd_region_set_travel_cost(RID p_region, float p_cost);
    void _cmd_region_set_navigation_layers(RID p_region, uint32_t p_layers);
    void _cmd_region_set_navmesh(RID p_region, Ref<NavigationMesh> p_mesh);
    void _cmd_agent_set_map(RID p_agent, RID p_map);
    void _cmd_agent_set_neighbor_dist(RID p_agent, float p_dist);
    void _cmd_agent_set_max_neighbors(RID p_agent, int p_count);
    void _cmd_agent_set_time_horizon(RID p_agent, float p_time);
    void _cmd_agent_set_radius(RID p_agent, float p_radius);
    void _cmd_agent_set_max_speed(RID p_agent, float p_max_speed);
    void _cmd_agent_set_velocity(RID p_agent, Vector3 p_velocity);
    void _cmd_agent_set_target_velocity(RID p_agent, Vector3 p_velocity);
    void _cmd_agent_set_position(RID p_agent, Vector3 p_position);
    void _cmd_agent_set_ignore_y(RID p_agent, bool p_ignore);
    void _cmd_agent_set_callback(RID p_agent, ObjectID p_receiver_id, StringName p_method, Variant p_userdata);
    void _cmd_free(RID p_rid);
    void _detach_region(NavRegion *p_region);
    void _detach_agent(RvoAgent *p_agent);

public:
    static NavigationServer *create_func() { return memnew(VexelNavigationServer); }

    RID map_create() override;
    void map_set_active(RID p_map, bool p_active) override;
    bool map_is_active(RID p_map) const override;
    void map_set_up(RID p_map, const Vector3 &p_up) override;
    Vector3 map_get_up(RID p_map) const override;
    // Cell sizes must be finite and above 0: point keys divide by them.
    void map_set_cell_size(RID p_map, float p_size) override;
    float map_get_cell_size(RID p_map) const override;
    void map_set_cell_height(RID p_map, float p_height) override;
    float map_get_cell_height(RID p_map) const override;
    void map_set_edge_connection_margin(RID p_map, float p_margin) override;
    float map_get_edge_connection_margin(RID p_map) const override;
    Vector<Vector3> map_get_path(RID p_map, const Vector3 &p_origin, const Vector3 &p_destination, bool p_optimize,
                                 uint32_t p_navigation_layers = 1) const override;
    Vector3 map_get_closest_point_to_segment(RID p_map, const Vector3 &p_start, const Vector3 &p_end,
                                             bool p_use_collision = false) const override;
    Vector3 map_get_closest_point(RID p_map, const Vector3 &p_point) const override;
    Vector3 map_get_closest_point_normal(RID p_map, const Vector3 &p_point) const override;
    RID map_get_closest_point_owner(RID p_map, const Vector3 &p_point) const override;
    Array map_get_regions(RID p_map) const override;
    Array map_get_agents(RID p_map) const override;
    void map_force_update(RID p_map) override;
    uint32_t map_get_update_id(RID p_map) const;

    RID region_create() override;
    void region_set_map(RID p_region, RID p_map) override;
    RID region_get_map(RID p_region) const override;
    void region_set_transform(RID p_region, const Transform &p_transform) override;
    void region_set_enter_cost(RID p_region, float p_cost) override;
    float region_get_enter_cost(RID p_region) const override;
    void region_set_travel_cost(RID p_region, float p_cost) override;
    float region_get_travel_cost(RID p_region) const override;
    void region_set_navigation_layers(RID p_region, uint32_t p_layers) override;
    uint32_t region_get_navigation_layers(RID p_region) const override;
    void region_set_navmesh(RID p_region, const Ref<NavigationMesh> &p_mesh) override;
    void region_bake_navmesh(const Ref<NavigationMesh> &r_mesh, Node *p_node) const override;
    bool region_owns_point(RID p_region, const Vector3 &p_point) const override;
    int region_get_connections_count(RID p_region) const override;
    Vector3 region_get_connection_pathway_start(RID p_region, int p_connection_id) const override;
    Vector3 region_get_connection_pathway_end(RID p_region, int p_connection_id) const override;

    RID agent_create() override;
    void agent_set_map(RID p_agent, RID p_map) override;
    RID agent_get_map(RID p_agent) const override;
    void agent_set_neighbor_dist(RID p_agent, float p_dist) override;
    void agent_set_max_neighbors(RID p_agent, int p_count) override;
    void agent_set_time_horizon(RID p_agent, float p_time) override;
    void agent_set_radius(RID p_agent, float p_radius) override;
    void agent_set_max_speed(RID p_agent, float p_max_speed) override;
    void agent_set_velocity(RID p_agent, const Vector3 &p_velocity) override;
    void agent_set_target_velocity(RID p_agent, const Vector3 &p_velocity) override;
    void agent_set_position(RID p_agent, const Vector3 &p_position) override;
    void agent_set_ignore_y(RID p_agent, bool p_ignore) override;
    bool agent_is_map_changed(RID p_agent) const override;
    void agent_set_callback(RID p_agent, Object *p_receiver, const StringName &p_method,
                            const Variant &p_userdata = Variant()) override;

    void free(RID p_rid) override;
    void set_active(bool p_active) override;
    // Applies the queue; then, map by map in activation order: synchronises it, computes its
    // agents' velocities and calls their receivers; then reports the changed maps by
    // "map_changed". Receivers and handlers are called without the server's lock; commands that a
    // receiver forces through map_force_update wait for the end of the step.
    void process(float p_delta_time) override;

    VexelNavigationServer() {}
    ~VexelNavigationServer() override;
};

#endif // VEXEL_VEXEL_NAVIGATION_SERVER_H
