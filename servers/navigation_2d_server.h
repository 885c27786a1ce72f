#ifndef VEXEL_NAVIGATION_2D_SERVER_H
#define VEXEL_NAVIGATION_2D_SERVER_H

// Navigation2DServer: the 2D face of the navigation server. It forwards to the 3D server and
// re-emits its "map_changed" signal as its own.

#include "core/math/transform_2d.h"
#include "core/object/object.h"
#include "core/templates/rid.h"

class Navigation2DServer : public Object {
    VXCLASS(Navigation2DServer, Object);

    static Navigation2DServer *singleton; // the live server; null while there is none

    void _emit_map_changed(RID p_map);

protected:
    static void _bind_methods();

public:
    static Navigation2DServer *get_singleton() { return singleton; }

    RID map_create();
    void map_set_active(RID p_map, bool p_active);
    bool map_is_active(RID p_map) const;
    void map_set_cell_size(RID p_map, float p_size);
    void map_set_cell_height(RID p_map, float p_height);
    void map_set_edge_connection_margin(RID p_map, float p_margin);

    // Regions, forwarded to the navigation server, which lays the 2D plane on its x and z axes.
    // A region has no polygon yet: the conversion of a navigation polygon to a mesh is not built.
    RID region_create();
    void region_set_map(RID p_region, RID p_map); // a null map detaches the region
    void region_set_navigation_layers(RID p_region, uint32_t p_layers);
    void region_set_transform(RID p_region, const Transform2D &p_transform);

    void free(RID p_rid);

    // Becomes the singleton and connects to the navigation server, which must exist (reported when
    // it does not).
    Navigation2DServer();
    ~Navigation2DServer() override;
};

#endif // VEXEL_NAVIGATION_2D_SERVER_H
