/*
 * Answers the direct state's queries that need the server or the space, falling back to an empty
 * or zero result when either is absent.
 */
#include "servers/physics_2d/body_direct_state_2d_sw.h"

#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/space_2d_sw.h"

Variant Physics2DDirectBodyStateSW::get_contact_collider_shape_metadata(int p_contact_idx) const {
    ERR_FAIL_INDEX_V(p_contact_idx, body->get_contact_count(), Variant());
    Physics2DServerSW *server = Physics2DServerSW::singletonsw;
    ERR_FAIL_NULL_V(server, Variant());
    const Body2DSW::Contact &contact = body->get_contact(p_contact_idx);
    CollisionObject2DSW *other = server->get_collision_object(contact.collider);
    // The contact holds only a RID and an index from when it was recorded; by now the collider may
    // be gone or have fewer shapes, so both are checked before the lookup.
    if (!other || contact.collider_shape < 0 || contact.collider_shape >= other->get_shape_count()) {
        return Variant();
    }
    return other->get_shape_metadata(contact.collider_shape);
}

Physics2DDirectSpaceState *Physics2DDirectBodyStateSW::get_space_state() {
    Space2DSW *space = body->get_space();
    ERR_FAIL_NULL_V(space, nullptr);
    return space->get_direct_state();
}

float Physics2DDirectBodyStateSW::get_step() const {
    Space2DSW *space = body->get_space();
    return space ? space->get_last_step() : 0;
}
