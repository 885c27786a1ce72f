/*
 * Collects the statics and moving objects visible from a camera by walking from room to room
 * through portals. trace keeps the renderer, camera, near and far planes and result in members
 * that the recursion and the cull methods read, so a tracer handles one trace at a time. Each step
 * through a portal borrows a plane set from a fixed pool, fills it with the planes that still cut
 * the portal and those along its edges, and returns it afterwards. Rooms can be reached by several
 * ways, so objects are marked as they are listed.
 */
#include "servers/visual/portals/portal_tracer.h"

#include "servers/visual/portals/portal_renderer.h"

using namespace VSPortalTypes;

PortalTracer::PortalTracer() {
    for (int i = 0; i < PLANE_SET_COUNT; i++) {
        plane_sets[i].reserve(32);
        // A stack whose top is at free_count - 1: index 31 gets 31 - 31 = 0.
        free_plane_sets[i] = uint8_t(PLANE_SET_COUNT - 1 - i); // set 0 on top
    }
}

// At 0 a portal walk stays in the start room. Limits above 32 change nothing more, since each
// level below the start holds one of the 32 plane sets.
void PortalTracer::set_depth_limit(int p_limit) {
    depth_limit = CLAMP(p_limit, 0, MAX_DEPTH_LIMIT);
}

// The result settles what becomes of the plane: 0 hides the portal, 1 keeps the plane for the next
// room, 2 drops it because the portal's own edges are tighter. Distances -1, -1, 2, 2 put two of
// four points outside, which gives 1. A portal without points gives 0, so the view doesn't pass
// it.
int PortalTracer::classify_portal(const PortalEntry &p_portal, const Plane &p_plane) {
    const uint32_t n = p_portal.points.size();
    uint32_t outside = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (p_plane.distance_to(p_portal.points[i]) >= 0) {
            outside++;
        }
    }
    if (outside == n) {
        return 0;
    }
    return outside ? 1 : 2;
}

// A box is outside once it lies wholly in front of one plane: for x = 5 and a box from x = 6 to 8,
// 7 - 5 - 1 = 1 is above 0. Boxes that touch a plane are kept, as are those that only several
// planes together would exclude.
bool PortalTracer::_aabb_outside(const AABB &p_aabb, const LocalVector<Plane> &p_planes) const {
    const Vector3 half = p_aabb.size * 0.5;
    const Vector3 centre = p_aabb.position + half;
    const auto outside = [&](const Plane &p_plane) {
        const Vector3 &n = p_plane.normal;
        return n.dot(centre) - p_plane.d - (Math::abs(n.x) * half.x + Math::abs(n.y) * half.y + Math::abs(n.z) * half.z) >
               0;
    };
    for (uint32_t i = 0; i < p_planes.size(); i++) {
        if (outside(p_planes[i])) {
            return true;
        }
    }
    // Tested separately because the walk's planes hold the near plane shifted to the camera, or
    // not at all.
    return outside(near_plane);
}

void PortalTracer::trace(PortalRenderer &p_renderer, const Vector3 &p_camera, const LocalVector<Plane> &p_planes,
                         int p_start_room_id, CullResult &r_result) {
    renderer = &p_renderer;
    camera_position = p_camera;
    result = &r_result;
    r_result.clear();
    // Makes the cull_tick marks of earlier traces stale, so moving objects can be listed again.
    tick++;
    occlusion_enabled = false;
    // The walk narrows the planes from the near and far planes on: without both there is no view.
    if (p_planes.size() < 2 || p_start_room_id == -1) {
        return;
    }
    const RoomEntry *start = p_renderer._room(p_start_room_id);
    if (!start) {
        return;
    }
    near_plane = p_planes[0];
    far_plane = p_planes[1];

    if (p_renderer.cull_using_pvs && p_renderer.pvs_available) {
        // Each listed room meets the full view planes here; portals and occluders play no part.
        for (int i = 0; i < start->pvs_size; i++) {
            const uint32_t index = start->pvs_first + i;
            if (index >= p_renderer.pvs.size()) {
                break;
            }
            const RoomEntry *room = p_renderer._room(p_renderer.pvs[index]);
            if (room) {
                _cull_room_statics(*room, p_planes);
                _cull_room_moving(*room, p_planes);
            }
        }
        return;
    }

    LocalVector<Plane> planes = p_planes;
    // Moved back to the camera, or a portal 0.2 away with the near plane at 0.5 would be rejected
    // along with all that lies behind it.
    planes[0] = Plane(planes[0].normal, planes[0].normal.dot(p_camera));

    LocalVector<uint8_t> mask;
    if (p_renderer.pvs_available) {
        // One byte per room; the walk doesn't enter rooms left at 0. A null mask lifts the
        // restriction.
        mask.resize(p_renderer.get_num_rooms());
        for (uint32_t i = 0; i < mask.size(); i++) {
            mask[i] = 0;
        }
        for (int i = 0; i < start->pvs_size; i++) {
            const uint32_t index = start->pvs_first + i;
            if (index < p_renderer.pvs.size() && p_renderer.pvs[index] < mask.size()) {
                mask[p_renderer.pvs[index]] = 255;
            }
        }
    }
    _trace_recursive(mask.size() ? mask.ptr() : nullptr, 0, p_start_room_id, planes, -1);
}

void PortalTracer::_trace_recursive(const uint8_t *p_pvs_mask, int p_depth, int p_room_id,
                                    const LocalVector<Plane> &p_planes, int p_from_external_room_id) {
    const RoomEntry *room = renderer->_room(p_room_id);
    if (!room) {
        return;
    }
    // Settled before the two culls below, which read occlusion_enabled and the prepared occluders.
    occlusion_enabled = false;
    if (room->occluders.size() && renderer->resources) {
        occlusion_culler.prepare_occluders(renderer, *renderer->resources, room->occluders, camera_position,
                                           p_planes, &near_plane);
        occlusion_enabled = occlusion_culler.are_occluders_present();
    }
    _cull_room_statics(*room, p_planes);
    _cull_room_moving(*room, p_planes);

    const int room_count = renderer->get_num_rooms();
    for (uint32_t p = 0; p < room->portals.size(); p++) {
        const PortalEntry *portal = renderer->_portal(room->portals[p]);
        if (!portal || !portal->active) {
            continue;
        }
        const bool outgoing = portal->linked_rooms[0] == p_room_id;
        const int neighbour = outgoing ? portal->linked_rooms[1] : portal->linked_rooms[0];
        if (neighbour >= room_count) {
            continue; // stale after a destroy
        }
        if (p_pvs_mask && (neighbour == -1 || !p_pvs_mask[neighbour])) {
            continue;
        }
        // The portal plane faces from linked_rooms[0] to linked_rooms[1], so the view goes that
        // way only from behind the plane and the other way only from in front. At distance 0 the
        // portal is skipped in both directions.
        const real_t dist = portal->plane.distance_to(camera_position);
        if (outgoing ? !(dist < 0) : !(dist > 0)) {
            continue;
        }
        // All recursion levels share partial_planes, so it has to be copied into the set before
        // the next level overwrites it.
        partial_planes.clear();
        bool outside = false;
        for (uint32_t i = 0; i < p_planes.size(); i++) {
            const int c = classify_portal(*portal, p_planes[i]);
            if (c == 0) {
                outside = true;
                break;
            }
            if (c == 1) {
                partial_planes.push_back(i);
            }
        }
        if (outside || neighbour == -1) {
            continue;
        }
        if (occlusion_enabled && occlusion_culler.is_sphere_occluded(portal->centre, portal->radius, -1, true)) {
            continue;
        }
        int from_external = p_from_external_room_id;
        // Entering an internal room records the room around it, and leaving into that same room is
        // refused. Coming from room 5 into internal room 7, a portal from 7 back to 5 is skipped,
        // while one from 7 to 9 is followed.
        if (portal->internal) {
            if (outgoing) {
                if (neighbour == p_from_external_room_id) {
                    continue;
                }
            } else {
                from_external = p_room_id;
            }
        }
        if (!free_count) {
            WARN_PRINT_ONCE("planes pool is empty");
            continue;
        }
        const uint8_t set_id = free_plane_sets[--free_count];
        // The set stays taken until the recursion returns, because the deeper call reads it as its
        // p_planes.
        LocalVector<Plane> &set = plane_sets[set_id];
        set.clear();
        for (uint32_t i = 0; i < partial_planes.size(); i++) {
            set.push_back(p_planes[partial_planes[i]]);
        }
        _add_planes(*portal, outgoing, set);
        // Added each time, since a portal wholly inside the far plane drops it from the kept ones.
        // If it was kept, it is merely tested twice.
        set.push_back(far_plane);
        if (p_depth + 1 <= depth_limit) {
            _trace_recursive(p_pvs_mask, p_depth + 1, neighbour, set, from_external);
            room = renderer->_room(p_room_id);
        } else {
            WARN_PRINT_ONCE("Portal Depth Limit reached (seeing through too many portals)");
        }
        // Given back whether or not the depth limit stopped the step; otherwise the pool would run
        // dry.
        free_plane_sets[free_count++] = set_id;
    }
}

void PortalTracer::_add_planes(const PortalEntry &p_portal, bool p_outgoing, LocalVector<Plane> &r_planes) const {
    const uint32_t n = p_portal.points.size();
    ERR_FAIL_COND(n < 3);
    for (uint32_t k = 0; k < n; k++) {
        const Vector3 &a = p_portal.points[k];
        const Vector3 &b = p_portal.points[(k + 1) % n];
        // One plane through the camera and each edge, so 4 points give 4 planes, the last from
        // points 3 and 0. The operands swap with the direction to keep the normals pointing out of
        // the view.
        Vector3 normal = p_outgoing ? (camera_position - a).cross(camera_position - b)
                                    : (camera_position - b).cross(camera_position - a);
        const real_t length = normal.length();
        normal = length > 0 ? normal / length : Vector3();
        r_planes.push_back(Plane(normal, normal.dot(camera_position)));
    }
}

void PortalTracer::_cull_room_statics(const RoomEntry &p_room, const LocalVector<Plane> &p_planes) {
    PortalRenderer::InstanceView view;
    for (uint32_t i = 0; i < p_room.statics.size(); i++) {
        const uint32_t static_id = p_room.statics[i];
        if (static_id >= renderer->statics.size()) {
            continue;
        }
        StaticEntry &entry = renderer->statics[static_id];
        if (entry.dynamic) {
            // A dynamic entry gets fresh bounds at each cull. If they can't be read, the last
            // known ones are used.
            if (entry.instance && renderer->instance_reader && renderer->instance_reader(entry.instance, view)) {
                entry.bounds = view.world_bounds;
            } else {
                ERR_PRINT("Parameter \"instance\" is null.");
            }
        }
        if (_aabb_outside(entry.bounds, p_planes)) {
            continue;
        }
        // Either test can hide the object. The sphere encloses the box: size (2, 2, 1) has length
        // 3, so the radius is 1.5.
        if (occlusion_enabled && (occlusion_culler.is_aabb_occluded(entry.bounds) ||
                                  occlusion_culler.is_sphere_occluded(entry.bounds.position + entry.bounds.size * 0.5,
                                                                      entry.bounds.size.length() * 0.5))) {
            continue;
        }
        if (result->mark_static(static_id)) {
            result->visible_static_ids.push_back(static_id);
        }
    }
}

void PortalTracer::_cull_room_moving(const RoomEntry &p_room, const LocalVector<Plane> &p_planes) {
    for (uint32_t i = 0; i < p_room.moving.size(); i++) {
        const uint32_t slot = p_room.moving[i];
        if (slot >= renderer->moving_pool.size()) {
            continue;
        }
        MovingEntry &moving = renderer->moving_pool[slot];
        if (moving.cull_tick == tick || _aabb_outside(moving.exact_bounds, p_planes)) {
            continue;
        }
        if (occlusion_enabled && occlusion_culler.is_aabb_occluded(moving.exact_bounds)) {
            continue;
        }
        // Marked only once visible, so an object rejected through one portal can still be found
        // through another in the same trace.
        moving.cull_tick = tick;
        result->visible_moving_ids.push_back(slot);
    }
}

void PortalTracer::trace_sprawl_view(PortalRenderer &p_renderer, const Vector3 &p_camera, int p_start_room_id,
                                     CullResult &r_result) {
    renderer = &p_renderer;
    camera_position = p_camera;
    result = &r_result;
    r_result.clear();
    tick++;
    _sprawl_recursive(0, p_start_room_id);
}

void PortalTracer::_sprawl_recursive(int p_depth, int p_room_id) {
    const RoomEntry *room = renderer->_room(p_room_id);
    if (!room) {
        return;
    }
    for (uint32_t p = 0; p < room->portals.size(); p++) {
        const PortalEntry *portal = renderer->_portal(room->portals[p]);
        if (!portal || !portal->active) {
            continue;
        }
        // Runs once per active portal, so statics are marked again for each one, and a room
        // without an active portal adds none.
        for (uint32_t i = 0; i < room->statics.size(); i++) {
            const uint32_t static_id = room->statics[i];
            if (result->mark_static(static_id)) {
                result->visible_static_ids.push_back(static_id);
            }
        }
        const int neighbour = portal->linked_rooms[0] == p_room_id ? portal->linked_rooms[1] : portal->linked_rooms[0];
        // Depth 0 is the start room and 1 its neighbours, where the walk ends.
        if (neighbour != -1 && p_depth + 1 <= 1) {
            _sprawl_recursive(p_depth + 1, neighbour);
            room = renderer->_room(p_room_id);
        }
    }
}
