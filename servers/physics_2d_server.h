#ifndef VEXEL_PHYSICS_2D_SERVER_H
#define VEXEL_PHYSICS_2D_SERVER_H

// Physics2DServer: the 2D physics interface. The frame loop drives it (begin_frame_sync,
// flush_pending_queries, end_frame_sync,
// then simulate with the fixed step); scenes create spaces through it and pause it with set_active.
// Records are named by RIDs; an RID that names nothing is reported and changes nothing.
//
// Physics2DServerManager keeps the creation functions of the servers this build offers, by name;
// start-up asks it for the one "physics/2d/physics_engine" names, or for the default.
//
// One server per process, main thread only.

#include "core/object/object.h"
#include "core/string/ustring.h"
#include "core/templates/rid.h"
#include "core/templates/vector.h"
#include "servers/server_registry.h"

class Physics2DServer : public Object {
    VXCLASS(Physics2DServer, Object);

    static Physics2DServer *singleton; // the live server; null while there is none

protected:
    static void _bind_methods();

public:
    static Physics2DServer *get_singleton() { return singleton; }

    virtual RID space_create() = 0;
    virtual void space_set_active(RID p_space, bool p_active) = 0;
    virtual bool space_is_active(RID p_space) const = 0;
    virtual void free(RID p_rid) = 0;

    virtual void set_active(bool p_active) = 0;
    virtual void init() = 0;
    // p_step: seconds, time scale applied.
    virtual void step(float p_step) = 0;
    virtual void flush_queries() = 0;
    // Bracket the physics step when the server runs on its own thread; no-ops otherwise.
    virtual void sync() = 0;
    virtual void end_sync() = 0;
    virtual void finish() = 0;

    // The frame loop's names for the last two.
    void simulate(float p_step) { step(p_step); }
    void flush_pending_queries() { flush_queries(); }
    void begin_frame_sync() { sync(); }
    void end_frame_sync() { end_sync(); }

    // Becomes the singleton.
    Physics2DServer();
    ~Physics2DServer() override;
};

typedef Physics2DServer *(*CreatePhysics2DServerCallback)();

// The implementations of the server, by name, and the default one.
class Physics2DServerManager : public ServerRegistry<Physics2DServer> {
public:
    static const String setting_property_name; // "physics/2d/physics_engine"
};

#endif // VEXEL_PHYSICS_2D_SERVER_H
