#include "servers/physics_2d/physics_2d_server_sw.h"

#include "core/error/error_macros.h"

RID Physics2DServerSW::space_create() {
    return spaces.make(memnew(Space));
}

void Physics2DServerSW::space_set_active(RID p_space, bool p_active) {
    Space *space = spaces.get(p_space);
    ERR_FAIL_COND(!space);
    space->active = p_active;
}

bool Physics2DServerSW::space_is_active(RID p_space) const {
    const Space *space = spaces.get(p_space);
    ERR_FAIL_COND_V(!space, false);
    return space->active;
}

void Physics2DServerSW::free(RID p_rid) {
    if (spaces.free(p_rid)) {
        return;
    }
    ERR_FAIL_MSG("Invalid ID.");
}

void Physics2DServerSW::step(float p_step) {
    (void)p_step;
    if (!active) {
        return;
    }
    steps++;
}

Physics2DServer *Physics2DServerSW::create_func() {
    return memnew(Physics2DServerSW);
}
