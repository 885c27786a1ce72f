#ifndef VEXEL_NAVIGATION_SERVER_H
#define VEXEL_NAVIGATION_SERVER_H

// NavigationServer: the 3D navigation interface. The frame loop calls process once per physics
// step; scenes make maps and regions through it and pause it with set_active. It emits
// "map_changed" (map) when a map's data changes. The server is made by the factory its module
// registers (modules/navigation); this layer's own fallback keeps maps and their active switches
// and answers every region and query operation with its neutral value.

#include "core/math/transform.h"
#include "core/object/object.h"
#include "core/templates/rid.h"
#include "core/variant/array.h"
#include "servers/rid_table.h"

class NavigationMesh;
class Node;

class NavigationServer : public Object {
    VXCLASS(NavigationServer, Object);

    static NavigationServer *singleton; // the live server; null while there is none

    struct Map : public RID_Data {
        bool active = false;
    };
    RIDTable<Map> maps;

protected:
    bool active = true;           // false while the scene tree is paused: maps are not advanced
    uint64_t processed_steps = 0; // steps that advanced the maps

public:
    typedef NavigationServer *(*CreateCallback)();

private:
    static CreateCallback create_callback; // null until a module registers one

protected:
    static void _bind_methods();

public:
    static NavigationServer *get_singleton() { return singleton; }

    // Empty: the server keeps no list of its maps.
    virtual Array get_maps() const { return Array(); }
    virtual RID map_create();
    virtual void map_set_active(RID p_map, bool p_active);
    virtual bool map_is_active(RID p_map) const;
    virtual void map_set_up(RID p_map, const Vector3 &p_up) { (void)p_map, (void)p_up; }
    virtual Vector3 map_get_up(RID p_map) const { return (void)p_map, Vector3(); }
    virtual void map_set_cell_size(RID p_map, float p_size) { (void)p_map, (void)p_size; }
    virtual float map_get_cell_size(RID p_map) const { return (void)p_map, 0.0f; }
    virtual void map_set_cell_height(RID p_map, float p_height) { (void)p_map, (void)p_height; }
    virtual float map_get_cell_height(RID p_map) const { return (void)p_map, 0.0f; }
    virtual void map_set_edge_connection_margin(RID p_map, float p_margin) { (void)p_map, (void)p_margin; }
    virtual float map_get_edge_connection_margin(RID p_map) const { return (void)p_map, 0.0f; }
    virtual Vector<Vector3> map_get_path(RID p_map, const Vector3 &p_origin, const Vector3 &p_destination,
                                         bool p_optimize, uint32_t p_navigation_layers = 1) const {
        return (void)p_map, (void)p_origin, (void)p_destination, (void)p_optimize, (void)p_navigation_layers,
               Vector<Vector3>();
    }
    virtual Vector3 map_get_closest_point_to_segment(RID p_map, const Vector3 &p_start, const Vector3 &p_end,
                                                     bool p_use_collision = false) const {
        return (void)p_map, (void)p_start, (void)p_end, (void)p_use_collision, Vector3();
    }
    virtual Vector3 map_get_closest_point(RID p_map, const Vector3 &p_point) const {
        return (void)p_map, (void)p_point, Vector3();
    }
    virtual Vector3 map_get_closest_point_normal(RID p_map, const Vector3 &p_point) const {
        return (void)p_map, (void)p_point, Vector3();
    }
    virtual RID map_get_closest_point_owner(RID p_map, const Vector3 &p_point) const {
        return (void)p_map, (void)p_point, RID();
    }
    virtual Array map_get_regions(RID p_map) const { return (void)p_map, Array(); }
    virtual Array map_get_agents(RID p_map) const { return (void)p_map, Array(); }
    // Applies the queued changes and synchronises the map at once.
    virtual void map_force_update(RID p_map) { (void)p_map; }

    virtual RID region_create() { return RID(); }
    virtual void region_set_map(RID p_region, RID p_map) { (void)p_region, (void)p_map; }
    virtual RID region_get_map(RID p_region) const { return (void)p_region, RID(); }
    virtual void region_set_transform(RID p_region, const Transform &p_transform) { (void)p_region, (void)p_transform; }
    // Navigation meshes are scene resources, which this layer does not know: the module that serves
    // them implements these two and binds them for scripts (bind_navigation_mesh_methods).
    virtual void region_set_navmesh(RID p_region, const Ref<NavigationMesh> &p_mesh) { (void)p_region, (void)p_mesh; }
    // Acts at once, on the caller's thread: clears r_mesh, then bakes it from the geometry below
    // p_node. Touches no region.
    virtual void region_bake_navmesh(const Ref<NavigationMesh> &r_mesh, Node *p_node) const {
        (void)r_mesh, (void)p_node;
    }
    virtual void region_set_enter_cost(RID p_region, float p_cost) { (void)p_region, (void)p_cost; }
    virtual float region_get_enter_cost(RID p_region) const { return (void)p_region, 0.0f; }
    virtual void region_set_travel_cost(RID p_region, float p_cost) { (void)p_region, (void)p_cost; }
    virtual float region_get_travel_cost(RID p_region) const { return (void)p_region, 0.0f; }
    virtual void region_set_navigation_layers(RID p_region, uint32_t p_layers) { (void)p_region, (void)p_layers; }
    virtual uint32_t region_get_navigation_layers(RID p_region) const { return (void)p_region, 0; }
    virtual bool region_owns_point(RID p_region, const Vector3 &p_point) const {
        return (void)p_region, (void)p_point, false;
    }
    virtual int region_get_connections_count(RID p_region) const { return (void)p_region, 0; }
    virtual Vector3 region_get_connection_pathway_start(RID p_region, int p_connection_id) const {
        return (void)p_region, (void)p_connection_id, Vector3();
    }
    virtual Vector3 region_get_connection_pathway_end(RID p_region, int p_connection_id) const {
        return (void)p_region, (void)p_connection_id, Vector3();
    }

    // Agents: spheres on a map that get, once per step, a velocity avoiding their neighbours,
    // handed to the callback's receiver (held by instance id). Setters are queued like the others.
    virtual RID agent_create() { return RID(); }
    virtual void agent_set_map(RID p_agent, RID p_map) { (void)p_agent, (void)p_map; }
    virtual RID agent_get_map(RID p_agent) const { return (void)p_agent, RID(); }
    virtual void agent_set_neighbor_dist(RID p_agent, float p_dist) { (void)p_agent, (void)p_dist; }
    // A negative count means no limit.
    virtual void agent_set_max_neighbors(RID p_agent, int p_count) { (void)p_agent, (void)p_count; }
    // Seconds ahead; 0 or less avoids only agents that already overlap.
    virtual void agent_set_time_horizon(RID p_agent, float p_time) { (void)p_agent, (void)p_time; }
    virtual void agent_set_radius(RID p_agent, float p_radius) { (void)p_agent, (void)p_radius; }
    virtual void agent_set_max_speed(RID p_agent, float p_max_speed) { (void)p_agent, (void)p_max_speed; }
    virtual void agent_set_velocity(RID p_agent, const Vector3 &p_velocity) { (void)p_agent, (void)p_velocity; }
    virtual void agent_set_target_velocity(RID p_agent, const Vector3 &p_velocity) {
        (void)p_agent, (void)p_velocity;
    }
    virtual void agent_set_position(RID p_agent, const Vector3 &p_position) { (void)p_agent, (void)p_position; }
    // Not bound: for the 2D server and the nodes.
    virtual void agent_set_ignore_y(RID p_agent, bool p_ignore) { (void)p_agent, (void)p_ignore; }
    // Whether the agent's map changed since the last call for this agent.
    virtual bool agent_is_map_changed(RID p_agent) const { return (void)p_agent, false; }
    // Each step the receiver's p_method gets the new velocity, then p_userdata unless it is nil.
    // A null receiver takes the agent out of avoidance (it is still avoided by the others).
    virtual void agent_set_callback(RID p_agent, Object *p_receiver, const StringName &p_method,
                                    const Variant &p_userdata = Variant()) {
        (void)p_agent, (void)p_receiver, (void)p_method, (void)p_userdata;
    }

    virtual void free(RID p_rid);

    virtual void set_active(bool p_active) { active = p_active; }
    bool is_active() const { return active; }
    // p_delta_time: the physics step in seconds.
    virtual void process(float p_delta_time);
    uint64_t get_processed_steps() const { return processed_steps; }

    static void set_create_callback(CreateCallback p_callback) { create_callback = p_callback; }
    // A new server from the factory; null (reported) without one.
    static NavigationServer *create();
    // The factory of this build's own server.
    static NavigationServer *create_default();

    // Becomes the singleton.
    NavigationServer();
    ~NavigationServer() override;
};

#endif // VEXEL_NAVIGATION_SERVER_H
