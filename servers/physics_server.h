#ifndef VEXEL_PHYSICS_SERVER_H
#define VEXEL_PHYSICS_SERVER_H

// PhysicsServer: the 3D physics interface. The frame loop drives it (flush_pending_queries, then
// simulate with the fixed step); scenes create spaces through it and pause it with set_active.
// Records are named by RIDs; an RID that names nothing is reported and changes nothing.
//
// PhysicsServerManager keeps the creation functions of the servers this build offers, by name;
// start-up asks it for the one "physics/3d/physics_engine" names, or for the default.
//
// One server per process, main thread only.

#include "core/object/object.h"
#include "core/string/ustring.h"
#include "core/templates/rid.h"
#include "core/templates/vector.h"
#include "servers/server_registry.h"

class PhysicsServer : public Object {
    VXCLASS(PhysicsServer, Object);

    static PhysicsServer *singleton; // the live server; null while there is none

protected:
    static void _bind_methods();

public:
    static PhysicsServer *get_singleton() { return singleton; }

    virtual RID space_create() = 0;
    virtual void space_set_active(RID p_space, bool p_active) = 0;
    virtual bool space_is_active(RID p_space) const = 0;
    virtual void free(RID p_rid) = 0;

    virtual void set_active(bool p_active) = 0;
    virtual void init() = 0;
    // p_step: seconds, time scale applied.
    virtual void step(float p_step) = 0;
    virtual void flush_queries() = 0;
    virtual void finish() = 0;

    // The frame loop's names for the last two.
    void simulate(float p_step) { step(p_step); }
    void flush_pending_queries() { flush_queries(); }

    // Becomes the singleton.
    PhysicsServer();
    ~PhysicsServer() override;
};

typedef PhysicsServer *(*CreatePhysicsServerCallback)();

// The implementations of the server, by name, and the default one.
class PhysicsServerManager : public ServerRegistry<PhysicsServer> {
public:
    static const String setting_property_name; // "physics/3d/physics_engine"
};

#endif // VEXEL_PHYSICS_SERVER_H
