#ifndef VEXEL_PORTAL_TYPES_H
#define VEXEL_PORTAL_TYPES_H

// Records of a scenario's rooms-and-portals store (PortalRenderer). Rooms and portals are
// numbered twice: by pool slot (stable, what the visual server's handle names: slot + 1) and by a
// dense id 0..count-1 that rooms, portals, the PVS and the objects use to name each other.
// -1 marks an unset id.

#include <cfloat>

#include "core/math/aabb.h"
#include "core/math/plane.h"
#include "core/object/object_id.h"
#include "core/templates/local_vector.h"

class RID_Data;

namespace VSPortalTypes {

// The handle a visual instance placed in a room carries: statics are never addressed one by one.
static constexpr uint32_t STATIC_HANDLE = 0x80000000u;

struct PortalEntry {
    LocalVector<Vector3> points; // outline in world space, in the order given
    Vector3 centre;
    real_t radius = 0;
    Plane plane; // normal: the average triangle normal, not renormalised
    AABB bounds;
    int32_t portal_id = -1;
    real_t margin = 1.0;
    int32_t linked_rooms[2] = {-1, -1}; // from, to
    bool active = true;
    bool internal = false; // the from room has the higher priority (a room inside a room)
};

struct RoomEntry {
    LocalVector<uint32_t> statics;       // indices into the renderer's statics
    LocalVector<uint32_t> static_ghosts; // indices into the renderer's static ghosts
    AABB bounds;
    int32_t room_id = -1;
    ObjectID object_id = 0;
    int32_t priority = 0;
    bool contains_internal_rooms = false;
    int32_t pvs_first = 0;
    int32_t secondary_pvs_first = 0;
    uint16_t pvs_size = 0;
    uint16_t secondary_pvs_size = 0;
    uint32_t gameplay_tick = 0;
    LocalVector<Plane> planes;    // convex bound, normals outward
    LocalVector<Vector3> points;  // kept only until the end of rooms_finalize
    LocalVector<uint32_t> portals; // portal ids
    LocalVector<uint32_t> moving;  // moving pool slots of the roaming instances in this room
    LocalVector<uint32_t> ghosts;  // ghost pool slots of the roaming ghosts in this room
    LocalVector<uint32_t> occluders;
    LocalVector<uint32_t> room_groups; // room group pool slots

    // The largest signed distance of the point to the bound's planes: below 0 is inside.
    real_t distance_outside(const Vector3 &p_point) const {
        real_t largest = -FLT_MAX;
        for (uint32_t i = 0; i < planes.size(); i++) {
            const real_t d = planes[i].distance_to(p_point);
            if (d > largest) {
                largest = d;
            }
        }
        return largest;
    }
    void clear_contents() {
        statics.reset();
        static_ghosts.reset();
        planes.reset();
        points.reset();
        portals.reset();
        moving.reset();
        ghosts.reset();
        room_groups.reset();
        contains_internal_rooms = false;
        priority = 0;
        pvs_first = secondary_pvs_first = 0;
        pvs_size = secondary_pvs_size = 0;
        gameplay_tick = 0;
    }
};

struct RoomGroupEntry {
    uint32_t gameplay_tick = 0;
    ObjectID object_id = 0;
    LocalVector<uint32_t> rooms; // room pool slots
};

struct StaticEntry {
    RID_Data *instance = nullptr; // the visual server's instance
    AABB bounds;                  // world space, grown by the instance's extra visibility margin
    int32_t source_room_id = -1;
    uint32_t dynamic = 0; // the instance's portal mode: non-zero takes its current world bounds when culled
};

struct StaticGhostEntry {
    ObjectID object_id = 0;
    uint32_t gameplay_tick = 0;
};

// Shared head of moving instances and roaming ghosts.
struct MovingBase {
    AABB expanded_bounds; // exact bounds grown by the roaming expansion margin
    AABB exact_bounds;
    int32_t room_id = -1; // the room holding the centre of the exact bounds
    uint32_t pool_id = 0;
    uint32_t cull_tick = 0;
    uint32_t gameplay_tick = 0;
    LocalVector<uint32_t> rooms; // room ids the object is listed in

    void reset_placement() {
        rooms.reset();
        room_id = -1;
        cull_tick = 0;
        gameplay_tick = 0;
    }
};

struct MovingEntry : public MovingBase {
    bool global = false;
    int32_t list_index = -1; // place in the global or roaming list
    RID_Data *instance = nullptr;
};

struct GhostEntry : public MovingBase {
    ObjectID object_id = 0;
};

// What a trace found.
struct CullResult {
    LocalVector<uint8_t> bf_visible_statics; // one bit per static
    uint32_t bf_static_count = 0;            // statics the bit field was sized for
    LocalVector<uint32_t> visible_static_ids;
    LocalVector<uint32_t> visible_moving_ids; // moving pool slots

    void resize(uint32_t p_static_count) {
        bf_static_count = p_static_count;
        bf_visible_statics.resize(p_static_count / 8 + 1);
        clear();
    }
    void clear() {
        for (uint32_t i = 0; i < bf_visible_statics.size(); i++) {
            bf_visible_statics[i] = 0;
        }
        visible_static_ids.clear();
        visible_moving_ids.clear();
    }
    // Marks the static; false when it was marked already or lies outside the field.
    bool mark_static(uint32_t p_static_id) {
        const uint32_t byte = p_static_id / 8;
        if (byte >= bf_visible_statics.size()) {
            return false;
        }
        const uint8_t bit = uint8_t(1u << (p_static_id % 8));
        if (bf_visible_statics[byte] & bit) {
            return false;
        }
        bf_visible_statics[byte] |= bit;
        return true;
    }
};

} // namespace VSPortalTypes

#endif // VEXEL_PORTAL_TYPES_H
