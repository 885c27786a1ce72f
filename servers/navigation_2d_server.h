#ifndef VEXEL_NAVIGATION_2D_SERVER_H
#define VEXEL_NAVIGATION_2D_SERVER_H

// Navigation2DServer: the 2D face of the one navigation server. It owns nothing: every operation
// goes to the NavigationServer singleton on the same RIDs, with 2D values placed in the plane
// y = 0 (the 2D (x, y) is the 3D (x, 0, y)). It re-emits the 3D server's "map_changed" as its own.
// Agents made here ignore height in avoidance; their callbacks receive the 3D velocity, whose x and
// z carry the 2D x and y.

#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/object/object.h"
#include "core/io/resource.h"
#include "core/templates/rid.h"
#include "core/variant/array.h"

class Navigation2DServer : public Object {
    VXCLASS(Navigation2DServer, Object);

    static Navigation2DServer *singleton; // the live server; null while there is none

protected:
    static void _bind_methods();

public:
    static Navigation2DServer *get_singleton() { return singleton; }

    // The plane rule shared with the 2D nodes.
    static Vector3 vector2_to_vector3(const Vector2 &p_point) { return Vector3(p_point.x, 0, p_point.y); }
    static Vector2 vector3_to_vector2(const Vector3 &p_point) { return Vector2(p_point.x, p_point.z); }
    // Rotation and scale (along the world axes) carried over, skew dropped; the basis's middle row
    // is zero, so every placed point lies in y = 0.
    static Transform transform2d_to_transform(const Transform2D &p_transform);

    virtual Array get_maps() const;
    virtual RID map_create() const;
    virtual void map_set_active(RID p_map, bool p_active) const;
    virtual bool map_is_active(RID p_map) const;
    virtual void map_set_cell_size(RID p_map, float p_cell_size) const;
    virtual float map_get_cell_size(RID p_map) const;
    virtual void map_set_cell_height(RID p_map, float p_cell_height) const;
    virtual float map_get_cell_height(RID p_map) const;
    virtual void map_set_edge_connection_margin(RID p_map, float p_margin) const;
    virtual float map_get_edge_connection_margin(RID p_map) const;
    // Empty after the server's report when the map is unknown.
    virtual Vector<Vector2> map_get_path(RID p_map, Vector2 p_origin, Vector2 p_destination, bool p_optimize,
                                         uint32_t p_navigation_layers = 1) const;
    virtual Vector2 map_get_closest_point(RID p_map, const Vector2 &p_point) const;
    virtual RID map_get_closest_point_owner(RID p_map, const Vector2 &p_point) const;
    virtual Array map_get_regions(RID p_map) const;
    virtual Array map_get_agents(RID p_map) const;
    virtual void map_force_update(RID p_map);

    virtual RID region_create() const;
    virtual void region_set_enter_cost(RID p_region, float p_enter_cost) const;
    virtual float region_get_enter_cost(RID p_region) const;
    virtual void region_set_travel_cost(RID p_region, float p_travel_cost) const;
    virtual float region_get_travel_cost(RID p_region) const;
    virtual bool region_owns_point(RID p_region, const Vector2 &p_point) const;
    virtual void region_set_map(RID p_region, RID p_map) const; // a null map detaches the region
    virtual RID region_get_map(RID p_region) const;
    virtual void region_set_navigation_layers(RID p_region, uint32_t p_navigation_layers) const;
    virtual uint32_t region_get_navigation_layers(RID p_region) const;
    virtual void region_set_transform(RID p_region, Transform2D p_transform) const;
    // The navigation mesh of a NavigationPolygon (asked for by name, as this layer does not know the
    // resource); a null polygon leaves the region without a mesh. Another resource is reported.
    virtual void region_set_navpoly(RID p_region, Ref<Resource> p_navigation_polygon) const;
    virtual int region_get_connections_count(RID p_region) const;
    virtual Vector2 region_get_connection_pathway_start(RID p_region, int p_connection_id) const;
    virtual Vector2 region_get_connection_pathway_end(RID p_region, int p_connection_id) const;

    // A new agent, already told to ignore height.
    virtual RID agent_create() const;
    virtual void agent_set_map(RID p_agent, RID p_map) const;
    virtual RID agent_get_map(RID p_agent) const;
    virtual void agent_set_neighbor_dist(RID p_agent, float p_dist) const;
    virtual void agent_set_max_neighbors(RID p_agent, int p_count) const;
    virtual void agent_set_time_horizon(RID p_agent, float p_time) const;
    virtual void agent_set_radius(RID p_agent, float p_radius) const;
    virtual void agent_set_max_speed(RID p_agent, float p_max_speed) const;
    virtual void agent_set_velocity(RID p_agent, Vector2 p_velocity) const;
    virtual void agent_set_target_velocity(RID p_agent, Vector2 p_velocity) const;
    virtual void agent_set_position(RID p_agent, Vector2 p_position) const;
    virtual void agent_set_ignore_y(RID p_agent, bool p_ignore) const; // not bound
    virtual bool agent_is_map_changed(RID p_agent) const;
    // Handed to the 3D server unchanged: the receiver gets a Vector3 velocity.
    virtual void agent_set_callback(RID p_agent, Object *p_receiver, StringName p_method,
                                    Variant p_userdata = Variant()) const;

    virtual void free(RID p_object) const; // bound as "free_rid"

    void _emit_map_changed(RID p_map);

    // Becomes the singleton and connects to the navigation server, which must exist (reported when
    // it does not; the facade then still forwards but relays no "map_changed").
    Navigation2DServer();
    ~Navigation2DServer() override;
};

#endif // VEXEL_NAVIGATION_2D_SERVER_H
