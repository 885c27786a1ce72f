#ifndef VEXEL_NAVIGATION_2D_SERVER_H
#define VEXEL_NAVIGATION_2D_SERVER_H

// Navigation2DServer: the 2D face of the navigation server. It forwards to the 3D server and
// re-emits its "map_changed" signal as its own.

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
    void free(RID p_rid);

    // Becomes the singleton and connects to the navigation server, which must exist (reported when
    // it does not).
    Navigation2DServer();
    ~Navigation2DServer() override;
};

#endif // VEXEL_NAVIGATION_2D_SERVER_H
