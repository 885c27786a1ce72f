#ifndef VEXEL_NAVIGATION_MESH_INSTANCE_H
#define VEXEL_NAVIGATION_MESH_INSTANCE_H

// NavigationMeshInstance: places a NavigationMesh into a navigation map as a region it owns. The
// region follows the node's global transform, costs and layers; while the node is in the tree and
// enabled it is on the map of the nearest Navigation ancestor, or on the world's map without one,
// and it leaves whichever map it joined when the node leaves the tree.
//
// bake_navigation_mesh bakes a copy of the mesh from the geometry below the node, on a thread of its
// own or on the caller's, and hands it back through a deferred call on the main thread: the copy
// replaces the node's mesh and "bake_finished" is emitted. A bake that stores no polygons (no
// mesh, no geometry, a failed build) keeps the node's mesh, reports the failure and emits nothing.
// Deleting the node waits for a running bake thread, which reads the node and the scene below it.

#include "core/os/thread.h"
#include "scene/3d/spatial.h"
#include "scene/resources/navigation_mesh.h"

class Navigation;

class NavigationMeshInstance : public Spatial {
    VXCLASS(NavigationMeshInstance, Spatial);

    bool enabled = true;
    RID region;
    Ref<NavigationMesh> navmesh;
    float enter_cost = 0.0f;
    float travel_cost = 1.0f;
    uint32_t navigation_layers = 1;
    Navigation *navigation = nullptr; // the Navigation ancestor found on entering the tree; null when none
    RID joined_map;                   // the map the region was put on; empty while it is on none
    Thread bake_thread;               // started while a threaded bake runs, joined by _bake_finished

    static void _bake_navigation_mesh(void *p_user);
    RID _map_to_join() const; // the Navigation ancestor's map, else the world's
    void _join_map(const RID &p_map);

protected:
    static void _bind_methods();
    void _notification(int p_what);

public:
    void set_enabled(bool p_enabled);
    bool is_enabled() const { return enabled; }
    void set_navigation_layers(uint32_t p_navigation_layers);
    uint32_t get_navigation_layers() const { return navigation_layers; }
    RID get_region_rid() const { return region; }
    // Costs below 0 are refused with an error.
    void set_enter_cost(float p_enter_cost);
    float get_enter_cost() const { return enter_cost; }
    void set_travel_cost(float p_travel_cost);
    float get_travel_cost() const { return travel_cost; }

    void set_navigation_mesh(const Ref<NavigationMesh> &p_navmesh);
    Ref<NavigationMesh> get_navigation_mesh() const { return navmesh; }
    void resource_changed(const Ref<Resource> &) {}

    // Refused with an error while a threaded bake has not been finished.
    void bake_navigation_mesh(bool p_on_thread = true);
    void _bake_finished(Ref<NavigationMesh> p_navmesh);

    String get_configuration_warning() const override { return String(); }

    NavigationMeshInstance();
    ~NavigationMeshInstance() override;
};

#endif // VEXEL_NAVIGATION_MESH_INSTANCE_H
