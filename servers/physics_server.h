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

class PhysicsServerManager {
    struct ClassInfo {
        String name;
        CreatePhysicsServerCallback create_callback = nullptr;
    };

    static Vector<ClassInfo> physics_servers; // in registration order
    static int default_server_id;             // -1 until a default is set
    static int default_server_priority;

public:
    static const String setting_property_name; // "physics/3d/physics_engine"

    // A second server of the same name is refused with a report.
    static void register_server(const String &p_name, CreatePhysicsServerCallback p_create_callback);
    // The default is the registered server of the highest priority set so far.
    static void set_default_server(const String &p_name, int p_priority = 0);
    static int find_server_id(const String &p_name); // -1 when none has that name
    static int get_servers_count();
    static String get_server_name(int p_id);
    // A new server, or null (reported for an unknown id or a missing default).
    static PhysicsServer *new_default_server();
    static PhysicsServer *new_server(const String &p_name); // null, silently, for an unknown name
    // Start-up and shut-down of the registry.
    static void clear();
};

#endif // VEXEL_PHYSICS_SERVER_H
