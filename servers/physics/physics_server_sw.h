#ifndef VEXEL_PHYSICS_SERVER_SW_H
#define VEXEL_PHYSICS_SERVER_SW_H

// The built-in 3D physics server. So far it keeps spaces and the active switches; bodies, shapes
// and the simulation join it as the physics subsystem is built.

#include "servers/physics_server.h"
#include "servers/rid_table.h"

class PhysicsServerSW : public PhysicsServer {
    VXCLASS(PhysicsServerSW, PhysicsServer);

    struct Space : public RID_Data {
        bool active = false;
    };

    RIDTable<Space> spaces;
    bool active = true;
    bool initialized = false;
    uint64_t steps = 0; // simulate calls while active

public:
    virtual RID space_create() override;
    virtual void space_set_active(RID p_space, bool p_active) override;
    virtual bool space_is_active(RID p_space) const override;
    virtual void free(RID p_rid) override;

    virtual void set_active(bool p_active) override { active = p_active; }
    bool is_active() const { return active; }
    virtual void init() override { initialized = true; }
    virtual void step(float p_step) override;
    virtual void flush_queries() override {}
    virtual void finish() override { initialized = false; }
    uint64_t get_step_count() const { return steps; }

    // The registry's creation function.
    static PhysicsServer *create_func();
};

#endif // VEXEL_PHYSICS_SERVER_SW_H
