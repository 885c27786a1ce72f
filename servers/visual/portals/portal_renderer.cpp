/*
 * Stores rooms and the portals joining them, records which rooms an object reaches, and answers
 * culling queries from the room the camera is in. Callers hold handles of pool index plus one,
 * while rooms, portals and the bit set refer to one another by dense ids that shift when an entry
 * is destroyed, so the destroy methods for rooms and portals unload the layout first. Rooms are
 * prepared, portals given geometry and linked, and statics added after that, because placement
 * walks the portals already linked. rooms_finalize then makes the layout live and places movers
 * and roaming ghosts, and cull_instances traces through the result.
 */
#include "servers/visual/portals/portal_renderer.h"

// Sections: lookups; portals; rooms; room groups; statics and static ghosts; moving instances and
// roaming ghosts; the layout (clear, finalize, unload, settings); culling.

#include "core/config/engine.h"
#include "core/string/print_string.h"
#include "servers/visual/portals/portal_pvs_builder.h"

using namespace VSPortalTypes;

// -- Lookups ----------------------------------------------------------------------------------------

PortalRenderer::RoomEntry *PortalRenderer::_room(int p_room_id) {
    // Takes a dense room id, not a handle: room_pool_ids turns it into the pool index. Unlinked
    // portals carry -1, so a negative id is ordinary input here and gives null.
    if (p_room_id < 0 || (uint32_t)p_room_id >= room_pool_ids.size()) {
        return nullptr;
    }
    return &room_pool[room_pool_ids[p_room_id]];
}

const PortalRenderer::RoomEntry *PortalRenderer::_room(int p_room_id) const {
    return const_cast<PortalRenderer *>(this)->_room(p_room_id);
}

PortalRenderer::PortalEntry *PortalRenderer::_portal(int p_portal_id) {
    if (p_portal_id < 0 || (uint32_t)p_portal_id >= portal_pool_ids.size()) {
        return nullptr;
    }
    return &portal_pool[portal_pool_ids[p_portal_id]];
}

const PortalRenderer::PortalEntry *PortalRenderer::_portal(int p_portal_id) const {
    return const_cast<PortalRenderer *>(this)->_portal(p_portal_id);
}

const PortalRenderer::RoomEntry *PortalRenderer::get_room_by_handle(uint32_t p_handle) const {
    // Handle 0 means none and handle n is pool slot n - 1, so handle 1 is slot 0. Only the range
    // is tested, so the caller must pass a handle that has not been destroyed.
    return p_handle && p_handle <= room_pool.size() ? &room_pool[p_handle - 1] : nullptr;
}

const PortalRenderer::PortalEntry *PortalRenderer::get_portal_by_handle(uint32_t p_handle) const {
    return p_handle && p_handle <= portal_pool.size() ? &portal_pool[p_handle - 1] : nullptr;
}

const PortalRenderer::MovingEntry *PortalRenderer::get_moving(uint32_t p_handle) const {
    return p_handle && p_handle <= moving_pool.size() ? &moving_pool[p_handle - 1] : nullptr;
}

const PortalRenderer::GhostEntry *PortalRenderer::get_ghost(uint32_t p_handle) const {
    return p_handle && p_handle <= ghost_pool.size() ? &ghost_pool[p_handle - 1] : nullptr;
}

Vector<int> PortalRenderer::get_room_pvs(int p_room_id, bool p_secondary) const {
    Vector<int> rooms;
    const RoomEntry *room = _room(p_room_id);
    // An unknown room and a layout without a PVS give the same empty answer, so the caller cannot
    // tell them apart from the result alone.
    if (!room || !pvs_available) {
        return rooms;
    }
    const LocalVector<uint16_t> &list = p_secondary ? secondary_pvs : pvs;
    const int first = p_secondary ? room->secondary_pvs_first : room->pvs_first;
    const int count = p_secondary ? room->secondary_pvs_size : room->pvs_size;
    // The room owns a range in a list shared by the whole layout: a first of 10 and a count of 3
    // read entries 10, 11 and 12. Entries past the end of the list are left out.
    for (int i = 0; i < count; i++) {
        if ((uint32_t)(first + i) < list.size()) {
            rooms.push_back(list[first + i]);
        }
    }
    return rooms;
}

// -- Portals ----------------------------------------------------------------------------------------

uint32_t PortalRenderer::portal_create() {
    uint32_t pool_id = 0;
    PortalEntry *portal = portal_pool.request(pool_id);
    // The pool may hand back a used slot, so the links, plane, bounds and flag are set again.
    // Until portal_link runs, the -1 links lead nowhere.
    portal->linked_rooms[0] = -1;
    portal->linked_rooms[1] = -1;
    portal->plane = Plane();
    portal->bounds = AABB();
    portal->active = true;
    portal->portal_id = portal_pool_ids.size();
    portal_pool_ids.push_back(pool_id);
    return pool_id + 1;
}

// Stores the outline and derives the plane, centre, radius and bounds from it. With fewer than
// three points, or normals that cancel out, the points and margin are still stored but the derived
// values keep what they had.
void PortalRenderer::portal_set_geometry(uint32_t p_portal, const Vector<Vector3> &p_points, real_t p_margin) {
    ERR_FAIL_COND(!p_portal);
    ERR_FAIL_UNSIGNED_INDEX(p_portal - 1, portal_pool.size());
    PortalEntry &portal = portal_pool[p_portal - 1];
    const int n = p_points.size();
    portal.points.resize(n);
    for (int i = 0; i < n; i++) {
        portal.points[i] = p_points[i];
    }
    portal.margin = p_margin;
    if (n < 3) {
        WARN_PRINT("Portal must have at least 3 vertices");
        return;
    }

    Vector3 average_normal;
    // Treats the outline as a fan of triangles around point 0 and sums their unit normals, so
    // small triangles weigh as much as large ones. The points (0,0,0), (1,0,0), (0,1,0) give
    // (0,0,-1): the normal faces a viewer who sees the points in clockwise order. A triangle
    // without area adds nothing.
    for (int k = 2; k < n; k++) {
        const Vector3 cross = (p_points[0] - p_points[k]).cross(p_points[0] - p_points[k - 1]);
        const real_t length = cross.length();
        if (length > 0) {
            average_normal += cross / length;
        }
    }
    // Dividing by the number of triangles makes the length a measure of agreement: 1 for a flat
    // outline, about 0.707 for two triangles folded at a right angle, which just passes without a
    // warning, and 0 for two that face opposite ways, which is rejected.
    average_normal /= real_t(n - 2);
    ERR_FAIL_COND_MSG(average_normal.length() < 0.1, "Nonsense portal detected, normals should be consistent");
    if (average_normal.length() < 0.7) {
        WARN_PRINT("Wonky portal detected, you may see culling errors");
    }

    Vector3 centre;
    for (int i = 0; i < n; i++) {
        centre += p_points[i];
    }
    centre /= real_t(n);
    real_t radius = 0;
    for (int i = 0; i < n; i++) {
        radius = MAX(radius, (p_points[i] - centre).length());
    }
    portal.centre = centre;
    portal.radius = radius;
    portal.plane = Plane(average_normal, average_normal.dot(centre));
    AABB bounds(p_points[0], Vector3());
    for (int i = 1; i < n; i++) {
        bounds.expand_to(p_points[i]);
    }
    portal.bounds = bounds;
}

// Slot 0 is the room the plane's normal points out of and slot 1 the room it points into; the
// sprawl and the room planes depend on this order. A one-way portal is listed only in the first
// room, so walks starting in the second never see it.
void PortalRenderer::portal_link(uint32_t p_portal, uint32_t p_room_from, uint32_t p_room_to, bool p_two_way) {
    ERR_FAIL_COND(!p_portal);
    ERR_FAIL_COND(!p_room_from);
    ERR_FAIL_COND(!p_room_to);
    ERR_FAIL_UNSIGNED_INDEX(p_portal - 1, portal_pool.size());
    ERR_FAIL_UNSIGNED_INDEX(p_room_from - 1, room_pool.size());
    ERR_FAIL_UNSIGNED_INDEX(p_room_to - 1, room_pool.size());
    PortalEntry &portal = portal_pool[p_portal - 1];
    RoomEntry &from = room_pool[p_room_from - 1];
    RoomEntry &to = room_pool[p_room_to - 1];
    portal.linked_rooms[0] = from.room_id;
    portal.linked_rooms[1] = to.room_id;
    // Priorities are read at this moment, so room_prepare must come before linking. A portal from
    // a room of priority 1 to one of priority 0 is internal: the first room lies within the
    // second, and statics in the outer room do not spread inwards through it.
    portal.internal = from.priority > to.priority;
    if (portal.internal) {
        to.contains_internal_rooms = true;
    }
    from.portals.push_back(portal.portal_id);
    if (p_two_way) {
        to.portals.push_back(portal.portal_id);
    }
}

void PortalRenderer::portal_set_active(uint32_t p_portal, bool p_active) {
    ERR_FAIL_COND(!p_portal);
    ERR_FAIL_UNSIGNED_INDEX(p_portal - 1, portal_pool.size());
    portal_pool[p_portal - 1].active = p_active;
}

void PortalRenderer::portal_destroy(uint32_t p_portal) {
    ERR_FAIL_COND(!p_portal);
    ERR_FAIL_UNSIGNED_INDEX(p_portal - 1, portal_pool.size());
    // Comes before the ids change, since the removal below can give another portal a new dense id
    // while a loaded layout still relies on the old ones.
    rooms_unload("deleting Portal");
    const uint32_t pool_id = p_portal - 1;
    PortalEntry &portal = portal_pool[pool_id];
    const int32_t id = portal.portal_id;
    if (id >= 0 && (uint32_t)id < portal_pool_ids.size() && portal_pool_ids[id] == pool_id) {
        // Removing without keeping order moves the last id into the gap, so the portal that moved
        // must learn its new place. With four portals, destroying id 1 turns id 3 into id 1;
        // destroying the last one moves nothing, which the size test catches.
        portal_pool_ids.remove_unordered(id);
        if ((uint32_t)id < portal_pool_ids.size()) {
            portal_pool[portal_pool_ids[id]].portal_id = id;
        }
    }
    portal.points.reset();
    portal.portal_id = -1;
    portal_pool.free(pool_id);
}

// -- Rooms ------------------------------------------------------------------------------------------

uint32_t PortalRenderer::room_create() {
    uint32_t pool_id = 0;
    RoomEntry *room = room_pool.request(pool_id);
    room->bounds = AABB();
    room->room_id = room_pool_ids.size();
    room_pool_ids.push_back(pool_id);
    return pool_id + 1;
}

void PortalRenderer::room_prepare(uint32_t p_room, int32_t p_priority) {
    ERR_FAIL_COND(!p_room);
    ERR_FAIL_UNSIGNED_INDEX(p_room - 1, room_pool.size());
    room_pool[p_room - 1].priority = p_priority;
}

void PortalRenderer::room_set_bound(uint32_t p_room, ObjectID p_room_object_id, const Vector<Plane> &p_convex,
                                    const AABB &p_aabb, const Vector<Vector3> &p_verts) {
    ERR_FAIL_COND(!p_room);
    ERR_FAIL_UNSIGNED_INDEX(p_room - 1, room_pool.size());
    RoomEntry &room = room_pool[p_room - 1];
    room.planes.resize(p_convex.size());
    for (int i = 0; i < p_convex.size(); i++) {
        room.planes[i] = p_convex[i];
    }
    room.points.resize(p_verts.size());
    for (int i = 0; i < p_verts.size(); i++) {
        room.points[i] = p_verts[i];
    }
    room.bounds = p_aabb;
    room.object_id = p_room_object_id;
}

void PortalRenderer::room_destroy(uint32_t p_room) {
    ERR_FAIL_COND(!p_room);
    ERR_FAIL_UNSIGNED_INDEX(p_room - 1, room_pool.size());
    rooms_unload("deleting Room");
    const uint32_t pool_id = p_room - 1;
    RoomEntry &room = room_pool[pool_id];
    const int32_t id = room.room_id;
    // The entry is removed only if the table really maps its id back to this slot. As with
    // portals, the room that fills the gap takes over the freed id.
    if (id >= 0 && (uint32_t)id < room_pool_ids.size() && room_pool_ids[id] == pool_id) {
        room_pool_ids.remove_unordered(id);
        if ((uint32_t)id < room_pool_ids.size()) {
            room_pool[room_pool_ids[id]].room_id = id;
        }
    }
    room.clear_contents();
    room.room_id = -1;
    room_pool.free(pool_id);
}

// -- Room groups ------------------------------------------------------------------------------------

uint32_t PortalRenderer::roomgroup_create() {
    uint32_t pool_id = 0;
    roomgroup_pool.request(pool_id);
    return pool_id + 1;
}

void PortalRenderer::roomgroup_prepare(uint32_t p_roomgroup, ObjectID p_roomgroup_object_id) {
    ERR_FAIL_COND(!p_roomgroup);
    ERR_FAIL_UNSIGNED_INDEX(p_roomgroup - 1, roomgroup_pool.size());
    roomgroup_pool[p_roomgroup - 1].object_id = p_roomgroup_object_id;
}

void PortalRenderer::roomgroup_add_room(uint32_t p_roomgroup, uint32_t p_room) {
    ERR_FAIL_COND(!p_roomgroup);
    ERR_FAIL_COND(!p_room);
    ERR_FAIL_UNSIGNED_INDEX(p_roomgroup - 1, roomgroup_pool.size());
    ERR_FAIL_UNSIGNED_INDEX(p_room - 1, room_pool.size());
    // Groups and rooms refer to each other by pool index rather than by dense id, so these
    // references do not shift when another room is destroyed and the dense ids are repacked.
    roomgroup_pool[p_roomgroup - 1].rooms.push_back(p_room - 1);
    room_pool[p_room - 1].room_groups.push_back(p_roomgroup - 1);
}

void PortalRenderer::roomgroup_destroy(uint32_t p_roomgroup) {
    ERR_FAIL_COND(!p_roomgroup);
    ERR_FAIL_UNSIGNED_INDEX(p_roomgroup - 1, roomgroup_pool.size());
    rooms_unload("deleting RoomGroup");
    RoomGroupEntry &group = roomgroup_pool[p_roomgroup - 1];
    group.rooms.reset();
    group.gameplay_tick = 0;
    group.object_id = 0;
    roomgroup_pool.free(p_roomgroup - 1);
}

// -- Statics and static ghosts ----------------------------------------------------------------------

void PortalRenderer::_prepare_room_bitfield() {
    const uint32_t room_count = room_pool_ids.size();
    if (room_bitfield_room_count != room_count || room_bitfield.size() != room_count / 8 + 1) {
        room_bitfield.resize(room_count / 8 + 1);
        room_bitfield_room_count = room_count;
    }
    for (uint32_t i = 0; i < room_bitfield.size(); i++) {
        room_bitfield[i] = 0;
    }
}

// True only on the first visit to a room since the bits were cleared, which is what ends the
// sprawl when portals form a loop. Room 13 is bit 5 of byte 1. An id out of range answers false,
// just like a visited room, so callers stop there too.
bool PortalRenderer::_room_bit_test_and_set(int p_room_id) {
    const uint32_t byte = uint32_t(p_room_id) / 8;
    if (p_room_id < 0 || byte >= room_bitfield.size()) {
        return false;
    }
    const uint8_t bit = uint8_t(1u << (p_room_id % 8));
    if (room_bitfield[byte] & bit) {
        return false;
    }
    room_bitfield[byte] |= bit;
    return true;
}

static bool aabbs_overlap(const AABB &p_a, const AABB &p_b) {
    for (int axis = 0; axis < 3; axis++) {
        // The comparisons are strict, so boxes that merely share a face do not overlap. A box with
        // no thickness, such as that of a portal lying square to an axis, still overlaps when it
        // lies strictly inside the other box. The negated form also turns NaN into no overlap.
        if (!(p_a.position[axis] < p_b.position[axis] + p_b.size[axis]) ||
            !(p_b.position[axis] < p_a.position[axis] + p_a.size[axis])) {
            return false;
        }
    }
    return true;
}

// Signed distance of the box's centre and its reach towards the plane's normal.
static void box_distance(const AABB &p_box, const Plane &p_plane, real_t &r_dist, real_t &r_reach) {
    const Vector3 half = p_box.size * 0.5;
    const Vector3 centre = p_box.position + half;
    const Vector3 &n = p_plane.normal;
    r_dist = n.dot(centre) - p_plane.d;
    // The distances of the box's corners run from r_dist - r_reach to r_dist + r_reach. For a box
    // from (0,0,0) to (2,2,2) and the plane x = 3 the centre is at -2 with a reach of 1, so the
    // range is -3 to -1 and the whole box is behind the plane.
    r_reach = Math::abs(n.x) * half.x + Math::abs(n.y) * half.y + Math::abs(n.z) * half.z;
}

// Adds the object to this room and then, depth first, to neighbours it pokes into. The room bits
// must be cleared before the outermost call and left alone during the recursion. False means that
// nothing was added here, because the room was already reached or does not exist.
bool PortalRenderer::_sprawl_static(int p_static_id, const AABB &p_bounds, const Vector<Vector3> &p_points,
                                    int p_room_id, bool p_ghost) {
    if (!_room_bit_test_and_set(p_room_id)) {
        return false;
    }
    RoomEntry *room = _room(p_room_id);
    if (!room) {
        return false;
    }
    if (p_ghost) {
        room->static_ghosts.push_back(p_static_id);
    } else {
        room->statics.push_back(p_static_id);
    }
    // Copied: the walk below grows other rooms' lists, never this one's portals.
    for (uint32_t p = 0; p < room->portals.size(); p++) {
        const PortalEntry *portal = _portal(room->portals[p]);
        // A cheap rejection that is also needed for correctness: the portal's plane has no edges,
        // so without this test an object could cross it far away from the opening.
        if (!portal || !aabbs_overlap(portal->bounds, p_bounds)) {
            continue;
        }
        const bool is_from = portal->linked_rooms[0] == p_room_id;
        int target = -1;
        // Real points give a tighter answer than the box, whose corners may cross a portal that
        // the shape itself does not. One point past the margin is enough: with a margin of 1, a
        // point 1.5 in front of the plane spreads the object and one at 0.5 does not.
        if (p_points.size()) {
            if (is_from) {
                for (int i = 0; i < p_points.size(); i++) {
                    if (portal->plane.distance_to(p_points[i]) > portal->margin) {
                        target = portal->linked_rooms[1];
                        break;
                    }
                }
            } else if (!portal->internal) {
                // Seen from the second room the far side is behind the plane, so the sign of the
                // test is reversed. Internal portals are passed over in this direction, so an
                // object of the outer room is not listed in the inner one through them.
                for (int i = 0; i < p_points.size(); i++) {
                    if (portal->plane.distance_to(p_points[i]) < -portal->margin) {
                        target = portal->linked_rooms[0];
                        break;
                    }
                }
            }
        } else {
            if (portal->internal && !is_from) {
                continue;
            }
            real_t dist, reach;
            box_distance(p_bounds, portal->plane, dist, reach);
            // The same margin test using the box's extreme corners: the foremost one when leaving
            // along the normal, the rearmost one when leaving against it.
            if (is_from && portal->margin < dist + reach) {
                target = portal->linked_rooms[1];
            } else if (!is_from && dist - reach < -portal->margin) {
                target = portal->linked_rooms[0];
            }
        }
        if (target != -1) {
            _sprawl_static(p_static_id, p_bounds, p_points, target, p_ghost);
            room = _room(p_room_id); // lists may have grown; the entry itself does not move
        }
    }
    return true;
}

// The static's id is its index in statics, and the rooms' lists store that id. Each static gets
// the same STATIC_HANDLE, so the return value tells success from failure, which is 0, but does not
// identify the instance; statics leave together in rooms_and_portals_clear.
uint32_t PortalRenderer::room_add_instance(uint32_t p_room, RID_Data *p_instance, const AABB &p_aabb, bool p_dynamic,
                                           const Vector<Vector3> &p_object_pts) {
    ERR_FAIL_COND_V(!p_room, 0);
    ERR_FAIL_UNSIGNED_INDEX_V(p_room - 1, room_pool.size(), 0);
    const RoomEntry &room = room_pool[p_room - 1];
    StaticEntry entry;
    entry.instance = p_instance;
    entry.bounds = p_aabb;
    entry.source_room_id = room.room_id;
    entry.dynamic = p_dynamic ? 1 : 0;
    const uint32_t static_id = statics.size();
    statics.push_back(entry);
    _prepare_room_bitfield();
    _sprawl_static(static_id, p_aabb, p_object_pts, room.room_id, false);
    return STATIC_HANDLE;
}

void PortalRenderer::room_add_ghost(uint32_t p_room, ObjectID p_object_id, const AABB &p_aabb) {
    ERR_FAIL_COND(!p_room);
    ERR_FAIL_UNSIGNED_INDEX(p_room - 1, room_pool.size());
    StaticGhostEntry ghost;
    ghost.object_id = p_object_id;
    const uint32_t ghost_id = static_ghosts.size();
    static_ghosts.push_back(ghost);
    _prepare_room_bitfield();
    // Passing no points selects the box test in the sprawl, since a ghost has only its bounds to
    // go by.
    _sprawl_static(ghost_id, p_aabb, Vector<Vector3>(), room_pool[p_room - 1].room_id, true);
}

// -- Moving instances and roaming ghosts ------------------------------------------------------------

void PortalRenderer::_moving_remove_from_rooms(MovingBase &p_entry, uint32_t p_pool_id, bool p_ghost) {
    // The stored room ids can be trusted to name the same rooms only while the layout is loaded,
    // because destroying a room renumbers others. The entry's own list is emptied in either case,
    // so the next sprawl starts from nothing.
    if (loaded) {
        for (uint32_t i = 0; i < p_entry.rooms.size(); i++) {
            RoomEntry *room = _room(p_entry.rooms[i]);
            if (!room) {
                continue;
            }
            LocalVector<uint32_t> &list = p_ghost ? room->ghosts : room->moving;
            const int64_t found = list.find(p_pool_id);
            if (found >= 0) {
                list.remove_unordered(found);
            }
        }
    }
    p_entry.rooms.clear();
}

// Records the placement on both sides: the room lists the mover, and the mover lists the room so
// that _moving_remove_from_rooms can find it again. expanded_bounds must be set before the call,
// because the portal tests use it and not the exact box.
void PortalRenderer::_sprawl_moving(MovingBase &p_entry, uint32_t p_pool_id, bool p_ghost, int p_room_id) {
    if (!_room_bit_test_and_set(p_room_id)) {
        return;
    }
    RoomEntry *room = _room(p_room_id);
    if (!room) {
        return;
    }
    (p_ghost ? room->ghosts : room->moving).push_back(p_pool_id);
    p_entry.rooms.push_back(p_room_id);
    for (uint32_t p = 0; p < room->portals.size(); p++) {
        const PortalEntry *portal = _portal(room->portals[p]);
        if (!portal || !aabbs_overlap(portal->bounds, p_entry.expanded_bounds)) {
            continue;
        }
        const bool is_from = portal->linked_rooms[0] == p_room_id;
        real_t dist, reach;
        box_distance(p_entry.expanded_bounds, portal->plane, dist, reach);
        int target = -1;
        if (is_from && portal->margin < dist + reach) {
            target = portal->linked_rooms[1];
        } else if (!is_from && dist - reach < -portal->margin) {
            target = portal->linked_rooms[0];
        }
        if (target != -1) {
            _sprawl_moving(p_entry, p_pool_id, p_ghost, target);
            room = _room(p_room_id);
        }
    }
}

void PortalRenderer::_update_mover(MovingBase &p_entry, uint32_t p_pool_id, bool p_ghost, const AABB &p_bounds,
                                   bool p_force) {
    // While the new box stays within the enlarged one from the last placement, the room lists
    // still cover it and the walk is saved. With a margin of 1 a box from 0 to 2 is stored as -1
    // to 3: moving to 0.5 to 2.5 costs nothing, moving to 1 to 3 places it again because the upper
    // test is strict. With a margin of 0 each update places it anew.
    if (!p_force) {
        const Vector3 new_min = p_bounds.position, new_max = p_bounds.position + p_bounds.size;
        const Vector3 exp_min = p_entry.expanded_bounds.position;
        const Vector3 exp_max = exp_min + p_entry.expanded_bounds.size;
        bool inside = true;
        for (int axis = 0; axis < 3; axis++) {
            if (!(new_min[axis] >= exp_min[axis] && exp_max[axis] > new_max[axis])) {
                inside = false;
            }
        }
        if (inside) {
            return;
        }
    }
    const real_t m = roaming_expansion_margin;
    // The corner moves back by m, so the size must grow by twice m to extend the far side by m as
    // well.
    p_entry.expanded_bounds = AABB(p_bounds.position - Vector3(m, m, m), p_bounds.size + Vector3(m, m, m) * 2);
    // Old entries go before new ones are added; otherwise rooms reached both times would list the
    // mover twice and rooms it left would keep it.
    _moving_remove_from_rooms(p_entry, p_pool_id, p_ghost);
    const Vector3 centre = p_bounds.position + p_bounds.size * 0.5;
    p_entry.room_id = rooms_bsp.find_room(*this, centre, p_entry.room_id);
    // Outside the known rooms the mover is in no room's list, so the trace cannot reach it until a
    // later update places it. The enlarged box is already stored, so an unforced update within it
    // does not search again.
    if (p_entry.room_id == -1) {
        return;
    }
    _prepare_room_bitfield();
    _sprawl_moving(p_entry, p_pool_id, p_ghost, p_entry.room_id);
}

uint32_t PortalRenderer::moving_create(RID_Data *p_instance, bool p_global, const AABB &p_aabb) {
    uint32_t pool_id = 0;
    MovingEntry *moving = moving_pool.request(pool_id);
    moving->reset_placement();
    moving->expanded_bounds = AABB();
    moving->global = p_global;
    moving->pool_id = pool_id;
    moving->instance = p_instance;
    LocalVector<uint32_t> &list = p_global ? moving_list_global : moving_list_roaming;
    // The mover remembers its position in the list so that moving_destroy can take it out without
    // a search.
    moving->list_index = list.size();
    list.push_back(pool_id);
    // Forced, because the enlarged box has just been reset and says nothing about where the
    // instance is.
    moving_update(pool_id + 1, p_aabb, true);
    return pool_id + 1;
}

void PortalRenderer::moving_update(uint32_t p_handle, const AABB &p_aabb, bool p_force) {
    ERR_FAIL_COND(!p_handle);
    ERR_FAIL_UNSIGNED_INDEX(p_handle - 1, moving_pool.size());
    MovingEntry &moving = moving_pool[p_handle - 1];
    // Stored before the early return because it is needed in both cases: rooms_finalize places
    // roaming movers from this box, and cull_instances tests global movers against the camera
    // planes with it. Global movers are never put into rooms.
    moving.exact_bounds = p_aabb;
    if (!loaded || moving.global) {
        return;
    }
    _update_mover(moving, p_handle - 1, false, p_aabb, p_force);
}

void PortalRenderer::moving_destroy(uint32_t p_handle) {
    ERR_FAIL_COND(!p_handle);
    ERR_FAIL_UNSIGNED_INDEX(p_handle - 1, moving_pool.size());
    const uint32_t pool_id = p_handle - 1;
    MovingEntry &moving = moving_pool[pool_id];
    if (!moving.global) {
        // Has to happen while the entry still names its rooms and before the slot is freed; an id
        // left in a room would later refer to whichever mover reuses the slot.
        _moving_remove_from_rooms(moving, pool_id, false);
    }
    LocalVector<uint32_t> &list = moving.global ? moving_list_global : moving_list_roaming;
    const int32_t index = moving.list_index;
    if (index >= 0 && (uint32_t)index < list.size() && list[index] == pool_id) {
        // The last mover in the list drops into the gap and its list_index must follow, or its own
        // removal would later fail the check above.
        list.remove_unordered(index);
        if ((uint32_t)index < list.size()) {
            moving_pool[list[index]].list_index = index;
        }
    }
    moving.reset_placement();
    moving.list_index = -1;
    moving.instance = nullptr;
    moving_pool.free(pool_id);
}

uint32_t PortalRenderer::roaming_ghost_create(ObjectID p_id, const AABB &p_aabb) {
    uint32_t pool_id = 0;
    GhostEntry *ghost = ghost_pool.request(pool_id);
    // A reused slot still holds its last owner's boxes: start from nothing, so that the new ghost
    // is placed from its own box.
    ghost->reset_placement();
    ghost->expanded_bounds = AABB();
    ghost->exact_bounds = AABB();
    ghost->pool_id = pool_id;
    ghost->object_id = p_id;
    roaming_ghost_update(pool_id + 1, p_aabb, true);
    return pool_id + 1;
}

void PortalRenderer::roaming_ghost_update(uint32_t p_handle, const AABB &p_aabb, bool p_force) {
    ERR_FAIL_COND(!p_handle);
    ERR_FAIL_UNSIGNED_INDEX(p_handle - 1, ghost_pool.size());
    GhostEntry &ghost = ghost_pool[p_handle - 1];
    // Kept while unloaded too: rooms_finalize places the ghost from its last box.
    ghost.exact_bounds = p_aabb;
    if (!loaded) {
        return;
    }
    _update_mover(ghost, p_handle - 1, true, p_aabb, p_force);
}

void PortalRenderer::roaming_ghost_destroy(uint32_t p_handle) {
    ERR_FAIL_COND(!p_handle);
    ERR_FAIL_UNSIGNED_INDEX(p_handle - 1, ghost_pool.size());
    const uint32_t pool_id = p_handle - 1;
    GhostEntry &ghost = ghost_pool[pool_id];
    _moving_remove_from_rooms(ghost, pool_id, true);
    ghost.reset_placement();
    ghost_pool.free(pool_id);
}

// -- The layout -------------------------------------------------------------------------------------

static void set_portals_active(bool p_active) {
    // The engine object may not exist, for example during shutdown, and then there is no flag to
    // change.
    if (Engine *engine = Engine::get_singleton()) {
        engine->set_portals_active(p_active);
    }
}

PortalRenderer::~PortalRenderer() {
    // The flag belongs to the engine and outlives this object, so a renderer that is still loaded
    // takes it back.
    if (loaded) {
        set_portals_active(false);
    }
}

// Empties the layout but keeps the pools: rooms, portals, movers and ghosts stay allocated and
// their handles remain valid. Room contents, portal links and geometry have to be supplied again
// before the next rooms_finalize, while movers keep their exact boxes and are placed from those.
void PortalRenderer::rooms_and_portals_clear() {
    if (loaded) {
        set_portals_active(false);
    }
    loaded = false;
    gameplay_monitor.unload(*this, callbacks);
    statics.reset();
    static_ghosts.reset();
    rooms_bsp.clear();
    for (uint32_t i = 0; i < room_pool_ids.size(); i++) {
        RoomEntry &room = room_pool[room_pool_ids[i]];
        room.clear_contents();
        room.bounds = AABB();
    }
    for (uint32_t i = 0; i < portal_pool_ids.size(); i++) {
        PortalEntry &portal = portal_pool[portal_pool_ids[i]];
        portal.linked_rooms[0] = -1;
        portal.linked_rooms[1] = -1;
        portal.active = true;
        portal.plane = Plane();
        portal.bounds = AABB();
        portal.points.reset();
    }
    for (const LocalVector<uint32_t> *list : {&moving_list_global, &moving_list_roaming}) {
        for (uint32_t i = 0; i < list->size(); i++) {
            moving_pool[(*list)[i]].reset_placement();
        }
    }
    for (uint32_t i = 0; i < ghost_pool.active_size(); i++) {
        ghost_pool[ghost_pool.get_active_id(i)].reset_placement();
    }
    pvs.reset();
    secondary_pvs.reset();
    pvs_available = false;
}

// Gives rooms the planes of their own portals, so that a room ends at its openings. The loop index
// r is the dense room id, which is why it can be compared with linked_rooms.
void PortalRenderer::_add_portal_planes_to_rooms() {
    for (uint32_t r = 0; r < room_pool_ids.size(); r++) {
        RoomEntry &room = room_pool[room_pool_ids[r]];
        for (uint32_t p = 0; p < room.portals.size(); p++) {
            const PortalEntry *portal = _portal(room.portals[p]);
            if (!portal) {
                continue;
            }
            Plane plane;
            if (portal->linked_rooms[0] == (int32_t)r) {
                plane = portal->plane;
            } else {
                // The outer room encloses the inner one, so cutting it at an internal portal would
                // remove space that belongs to it.
                if (portal->internal) {
                    continue;
                }
                // Room planes point outwards, and the portal's normal points into its second room,
                // so it is flipped for that room.
                plane = -portal->plane;
            }
            bool replaced = false;
            for (uint32_t i = 0; i < room.planes.size(); i++) {
                const Plane &existing = room.planes[i];
                // A wall plane that nearly matches gives way to the portal's plane instead of
                // standing beside it. For unit normals 0.99 allows about 8 degrees: a wall with d
                // = 2.00 is replaced by a portal with d = 2.02, while one with d = 2.05 stays and
                // the portal's plane is added.
                if (Math::abs(plane.d - existing.d) <= 0.03 && plane.normal.dot(existing.normal) >= 0.99) {
                    room.planes[i] = plane;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) {
                room.planes.push_back(plane);
            }
        }
    }
}

void PortalRenderer::rooms_finalize(bool p_generate_pvs, bool p_cull_using_pvs, bool p_use_secondary_pvs,
                                    bool p_use_signals, String p_pvs_filename, bool p_use_simple_pvs,
                                    bool p_log_pvs_generation) {
    (void)p_pvs_filename; // no PVS file format: the sets are always computed
    use_secondary_pvs = p_use_secondary_pvs;
    use_signals = p_use_signals;
    gameplay_monitor.set_use_signals(p_use_signals);

    _add_portal_planes_to_rooms();
    cull_result.resize(statics.size());
    _prepare_room_bitfield();
    rooms_bsp.build(*this);

    pvs.reset();
    secondary_pvs.reset();
    pvs_available = false;
    cull_using_pvs = false;
    if (p_generate_pvs) {
        PVSBuilder builder;
        if (builder.calculate_pvs(*this, tracer.get_depth_limit(), p_use_simple_pvs, p_log_pvs_generation)) {
            // The request to cull with the PVS is honoured only when one was built; otherwise the
            // flag keeps the false set above.
            cull_using_pvs = p_cull_using_pvs;
        }
    }

    // Must precede the loops below, since moving_update and roaming_ghost_update only store the
    // box while this is false.
    loaded = true;

    for (uint32_t i = 0; i < moving_list_roaming.size(); i++) {
        MovingEntry &moving = moving_pool[moving_list_roaming[i]];
        // Forced, because an unchanged box would still fit the enlarged one from an earlier layout
        // and the mover would then be missing from the new rooms.
        moving_update(moving.pool_id + 1, moving.exact_bounds, true);
    }
    for (uint32_t i = 0; i < ghost_pool.active_size(); i++) {
        const uint32_t id = ghost_pool.get_active_id(i);
        roaming_ghost_update(id + 1, ghost_pool[id].exact_bounds, true);
    }

    _occluders_place_in_rooms();

    // The outline points are released once the layout is built. A later rooms_finalize finds none
    // until room_set_bound supplies them again.
    for (uint32_t i = 0; i < room_pool_ids.size(); i++) {
        room_pool[room_pool_ids[i]].points.reset();
    }

    set_portals_active(true);
    if (logging) {
        print_line("Room conversion complete. " + itos(room_pool_ids.size()) + " rooms, " +
                   itos(portal_pool_ids.size()) + " portals.");
    }
}

void PortalRenderer::rooms_unload(String p_reason) {
    // The destroy methods call this each time, so repeated calls must be harmless: after the
    // first, the monitor and the engine flag are left alone. Room contents stay in place; only
    // rooms_and_portals_clear empties them.
    if (!loaded) {
        return;
    }
    loaded = false;
    gameplay_monitor.unload(*this, callbacks);
    set_portals_active(false);
    const String text =
        p_reason.empty() ? String("Portal system unloaded.") : "Portal system unloaded ( " + p_reason + " ).";
    if (logging) {
        print_line(text);
    }
}

void PortalRenderer::rooms_set_params(int p_portal_depth_limit, real_t p_roaming_expansion_margin) {
    tracer.set_depth_limit(p_portal_depth_limit);
    // Movers already placed keep their old enlarged box; the new margin applies when they are next
    // placed.
    roaming_expansion_margin = p_roaming_expansion_margin;
}

void PortalRenderer::rooms_set_debug_feature(int p_feature, bool p_active) {
    if (p_feature == 0) {
        debug_sprawl = p_active;
    }
}

void PortalRenderer::rooms_override_camera(bool p_override, const Vector3 &p_point, const Vector<Plane> *p_convex) {
    override_camera = p_override;
    override_camera_pos = p_point;
    // A null pointer leaves the planes of the previous override in force; an empty vector clears
    // them.
    if (p_convex) {
        override_camera_planes.resize(p_convex->size());
        for (int i = 0; i < p_convex->size(); i++) {
            override_camera_planes[i] = (*p_convex)[i];
        }
    }
}

void PortalRenderer::rooms_update_gameplay_monitor(const Vector<Vector3> &p_camera_positions) {
    gameplay_monitor.update(*this, p_camera_positions.ptr(), p_camera_positions.size(), callbacks);
}

// -- Culling ----------------------------------------------------------------------------------------

int PortalRenderer::cull_instances(const Vector3 &p_point, const Vector<Plane> &p_convex, RID_Data **r_result,
                                   int p_result_max, uint32_t p_mask, int32_t &r_previous_room_id) {
    const int start_room = rooms_bsp.find_room(*this, p_point, r_previous_room_id);
    // Written back even when it is -1, so that the caller's next query starts from the latest
    // answer.
    r_previous_room_id = start_room;
    if (start_room == -1) {
        // Distinct from 0: -1 says the camera is in no room and nothing was culled, while 0 says a
        // room was found but no instance passed.
        return -1;
    }
    LocalVector<Plane> planes;
    planes.resize(p_convex.size());
    for (int i = 0; i < p_convex.size(); i++) {
        planes[i] = p_convex[i];
    }
    // Statics can be added after rooms_finalize has sized the result, so the size is checked again
    // before tracing.
    if (cull_result.bf_static_count != statics.size()) {
        cull_result.resize(statics.size());
    }
    if (debug_sprawl) {
        tracer.trace_sprawl_view(*this, p_point, start_room, cull_result);
    } else {
        tracer.trace(*this, p_point, planes, start_room, cull_result);
    }

    const int max_out = MIN(p_result_max, MAX_CULL_RESULTS);
    int count = 0;
    InstanceView view;
    const auto add = [&](RID_Data *p_instance) {
        // When the output is full, further instances are dropped without notice. Statics are
        // offered first, then roaming movers, then global ones, so the global ones are the first
        // to lose out.
        if (count >= max_out || !p_instance) {
            return;
        }
        // The mask applies only if a reader is set and can describe the instance; otherwise the
        // instance is kept. A base type of 3 tests bit value 8, so a mask of 4 rejects it.
        if (instance_reader && instance_reader(p_instance, view) && !(p_mask & (1u << (view.base_type % 32)))) {
            return;
        }
        r_result[count++] = p_instance;
    };
    for (uint32_t i = 0; i < cull_result.visible_static_ids.size(); i++) {
        const uint32_t id = cull_result.visible_static_ids[i];
        if (id < statics.size()) {
            add(statics[id].instance);
        }
    }
    for (uint32_t i = 0; i < cull_result.visible_moving_ids.size(); i++) {
        add(moving_pool[cull_result.visible_moving_ids[i]].instance);
    }
    for (uint32_t i = 0; i < moving_list_global.size(); i++) {
        const MovingEntry &moving = moving_pool[moving_list_global[i]];
        bool outside = false;
        // Global movers are in no room, so the trace cannot find them and they are tested here
        // against the caller's planes. With the camera overridden those planes do not describe the
        // view in use, and the movers are offered untested.
        if (!override_camera) {
            for (uint32_t p = 0; p < planes.size(); p++) {
                real_t dist, reach;
                box_distance(moving.exact_bounds, planes[p], dist, reach);
                // The camera planes face outwards, so a box is outside once its nearest corner is
                // in front of one of them. A distance of 1.5 with a reach of 1 leaves 0.5 and is
                // dropped; a distance of 0.5 leaves -0.5 and is kept, as is a box that only
                // touches the plane.
                if (dist - reach > 0) {
                    outside = true;
                    break;
                }
            }
        }
        if (!outside) {
            add(moving.instance);
        }
    }
    return count;
}
