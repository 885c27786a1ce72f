#include "servers/physics/physics_server_sw.h"

#include "core/error/error_macros.h"

RID PhysicsServerSW::space_create() {
    return spaces.make(memnew(Space));
}

void PhysicsServerSW::space_set_active(RID p_space, bool p_active) {
    Space *space = spaces.get(p_space);
    ERR_FAIL_COND(!space);
    space->active = p_active;
}

bool PhysicsServerSW::space_is_active(RID p_space) const {
    const Space *space = spaces.get(p_space);
    ERR_FAIL_COND_V(!space, false);
    return space->active;
}

void PhysicsServerSW::free(RID p_rid) {
    if (spaces.free(p_rid)) {
        return;
    }
    ERR_FAIL_MSG("Invalid ID.");
}

void PhysicsServerSW::step(float p_step) {
    (void)p_step;
    if (!active) {
        return;
    }
    steps++;
}

PhysicsServer *PhysicsServerSW::create_func() {
    return memnew(PhysicsServerSW);
}
