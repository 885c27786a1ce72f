#ifndef VEXEL_NAV_REGION_H
#define VEXEL_NAV_REGION_H

// A navigation mesh placed into a map with a transform, costs and a layer mask. It builds its
// world-space polygons, every corner named by its cell, when its map synchronises.

#include "core/math/transform.h"
#include "modules/navigation/nav_utils.h"
#include "scene/resources/navigation_mesh.h"

class NavMap;

class NavRegion : public NavRid {
    NavMap *map = nullptr;
    Transform transform;
    Ref<NavigationMesh> mesh;
    uint32_t navigation_layers = 1;
    float enter_cost = 0.0f;
    float travel_cost = 1.0f;
    Vector<nav::Connection> connections; // made across the edge margin by the map's last sync
    bool polygons_dirty = true;
    Vector<nav::Polygon> polygons;

    void update_polygons();

public:
    void set_map(NavMap *p_map);
    NavMap *get_map() const { return map; }
    void set_transform(const Transform &p_transform);
    const Transform &get_transform() const { return transform; }
    void set_mesh(const Ref<NavigationMesh> &p_mesh);
    void set_navigation_layers(uint32_t p_layers) { navigation_layers = p_layers; }
    uint32_t get_navigation_layers() const { return navigation_layers; }
    void set_enter_cost(float p_cost) { enter_cost = p_cost; }
    float get_enter_cost() const { return enter_cost; }
    void set_travel_cost(float p_cost) { travel_cost = p_cost; }
    float get_travel_cost() const { return travel_cost; }
    void scratch_polygons() { polygons_dirty = true; }
    // Rebuilds the polygons when something they depend on changed; true when it did.
    bool sync();
    const Vector<nav::Polygon> &get_polygons() const { return polygons; }
    Vector<nav::Connection> &get_connections() { return connections; }
    int get_connections_count() const;
    Vector3 get_connection_pathway_start(int p_connection_id) const;
    Vector3 get_connection_pathway_end(int p_connection_id) const;
};

#endif // VEXEL_NAV_REGION_H
