#ifndef VEXEL_NAVIGATION_POLYGON_H
#define VEXEL_NAVIGATION_POLYGON_H

// NavigationPolygon: a walkable 2D area as vertices and polygons indexing them (what a navigation
// region uses), plus the outlines a user drew, from which make_polygons_from_outlines computes
// convex polygons. get_mesh hands out the area as a 3D navigation mesh in the plane y = 0, built
// once and kept until the vertices or polygons change.
//
// NavigationPolygonInstance: the 2D node that places one such area on a 2D navigation map, the
// map of its nearest Navigation2D ancestor or else its world's.

#include "core/io/resource.h"
#include "core/os/mutex.h"
#include "core/variant/array.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/navigation_mesh.h"

class Navigation2D;

class NavigationPolygon : public Resource {
    VXCLASS(NavigationPolygon, Resource);

    // The vertex and polygon lists change only together with dropping the mesh cache, under the
    // mesh lock: a mesh built on another thread never caches lists that are being replaced.
    PoolVector<Vector2> vertices;
    Vector<Vector<int>> polygons; // indices into vertices, never checked against it
    Vector<PoolVector<Vector2>> outlines; // closed rings; used only by make_polygons_from_outlines
    Mutex mesh_lock;
    Ref<NavigationMesh> mesh_cache; // null until get_mesh; dropped by every vertex or polygon change

protected:
    static void _bind_methods();

public:
    void set_vertices(const PoolVector<Vector2> &p_vertices);
    PoolVector<Vector2> get_vertices() const;

    void add_polygon(const PoolVector<int> &p_polygon);
    int get_polygon_count() const;
    // Index error and an empty list out of range.
    PoolVector<int> get_polygon(int p_idx) const;
    void clear_polygons();

    // The same mesh object until the vertices or polygons change; a mesh handed out never changes.
    Ref<NavigationMesh> get_mesh();

    void add_outline(const PoolVector<Vector2> &p_outline);
    // p_index from 0 to the outline count; another position is refused by the list's insert.
    void add_outline_at_index(const PoolVector<Vector2> &p_outline, int p_index);
    int get_outline_count() const;
    void set_outline(int p_idx, const PoolVector<Vector2> &p_outline);
    PoolVector<Vector2> get_outline(int p_idx) const;
    void remove_outline(int p_idx);
    void clear_outlines();

    // Replaces the vertices and polygons by convex pieces of the outlines (odd crossing counts mark
    // holes) and emits "changed". On failure (reported) the old vertices and polygons stay.
    void make_polygons_from_outlines();

    void _set_polygons(const Array &p_array);
    Array _get_polygons() const;
    void _set_outlines(const Array &p_array);
    Array _get_outlines() const;
};

class NavigationPolygonInstance : public Node2D {
    VXCLASS(NavigationPolygonInstance, Node2D);

    bool enabled = true;
    RID region; // made by the constructor, freed by the destructor
    Navigation2D *navigation = nullptr; // the map node found on entering the tree; null outside it
    Ref<NavigationPolygon> navpoly;
    float enter_cost = 0.0f;
    float travel_cost = 1.0f;
    uint32_t navigation_layers = 1;

    RID _tree_map() const; // the map node's map, else the world's
    void _join_map();
    void _leave_map();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void set_enabled(bool p_enabled);
    bool is_enabled() const { return enabled; }
    void set_navigation_layers(uint32_t p_layers);
    uint32_t get_navigation_layers() const { return navigation_layers; }
    RID get_region_rid() const { return region; }
    // Negative costs are refused with a report.
    void set_enter_cost(float p_enter_cost);
    float get_enter_cost() const { return enter_cost; }
    void set_travel_cost(float p_travel_cost);
    float get_travel_cost() const { return travel_cost; }
    void set_navigation_polygon(const Ref<NavigationPolygon> &p_navpoly);
    Ref<NavigationPolygon> get_navigation_polygon() const { return navpoly; }

    void _navpoly_changed();
    void _map_changed(RID p_map);

    String get_configuration_warning() const override;

    NavigationPolygonInstance();
    ~NavigationPolygonInstance() override;
};

#endif // VEXEL_NAVIGATION_POLYGON_H
