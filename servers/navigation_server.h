#ifndef VEXEL_NAVIGATION_SERVER_H
#define VEXEL_NAVIGATION_SERVER_H

// NavigationServer: the 3D navigation interface. The frame loop calls process once per physics
// step; scenes make maps through it and pause it with set_active. It emits "map_changed" (map) when
// a map's data changes. The server is made by the factory its module registers; this build's own
// server keeps maps and their active switches.
//
// One server per process, main thread only.

#include "core/object/object.h"
#include "core/templates/rid.h"
#include "servers/rid_table.h"

class NavigationServer : public Object {
    VXCLASS(NavigationServer, Object);

    static NavigationServer *singleton; // the live server; null while there is none

    struct Map : public RID_Data {
        bool active = false;
    };
    RIDTable<Map> maps;
    bool active = true;
    uint64_t processed_steps = 0;

public:
    typedef NavigationServer *(*CreateCallback)();

private:
    static CreateCallback create_callback; // null until a module registers one

protected:
    static void _bind_methods();

public:
    static NavigationServer *get_singleton() { return singleton; }

    virtual RID map_create();
    virtual void map_set_active(RID p_map, bool p_active);
    virtual bool map_is_active(RID p_map) const;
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
