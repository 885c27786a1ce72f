/*
 * Precomputes, for each room, which rooms can be seen from it through chains of portals.
 * calculate_pvs takes the rooms one at a time as source and walks outwards recursively, narrowing
 * the view with planes laid between the first portal crossed and the current one. Results go into
 * two flat lists in the renderer, where a room owns the run given by its first index and size. The
 * visited marks, the reference point and the renderer pointer are shared by the recursion, so one
 * builder can handle just one source at a time.
 */
#include "servers/visual/portals/portal_pvs_builder.h"

#include "core/os/os.h"
#include "core/string/print_string.h"
#include "servers/visual/portals/portal_renderer.h"
#include "servers/visual/portals/portal_tracer.h"

using namespace VSPortalTypes;

void PVSBuilder::_clear_visited() {
    for (uint32_t i = 0; i < visited.size(); i++) {
        visited[i] = 0;
    }
}

void PVSBuilder::log_line(int p_depth, const String &p_message) const {
    if (!log) {
        return;
    }
    String line;
    for (int i = 0; i < p_depth; i++) {
        line += "\t";
    }
    print_line(line + p_message);
}

// Appends to the end of the shared list, so the source's run stays contiguous only if its trace
// finishes before another source begins. Ids are stored in 16 bits; calculate_pvs turns down more
// than MAX_ROOMS rooms beforehand.
void PVSBuilder::_add_to_pvs(int p_source_room, int p_room) {
    renderer->pvs.push_back(uint16_t(p_room));
    renderer->_room(p_source_room)->pvs_size++;
}

// Discards the old tables first and sets pvs_available again only after the last room, so a
// refusal for too many rooms leaves the lists empty and the flag off.
bool PVSBuilder::calculate_pvs(PortalRenderer &p_renderer, int p_depth_limit, bool p_use_simple_pvs, bool p_log) {
    renderer = &p_renderer;
    depth_limit = p_depth_limit;
    log = p_log;
    const int room_count = p_renderer.get_num_rooms();
    p_renderer.pvs.reset();
    p_renderer.secondary_pvs.reset();
    p_renderer.pvs_available = false;
    if ((uint32_t)room_count > MAX_ROOMS) {
        WARN_PRINT("Too many rooms for a PVS: " + itos(room_count) + " rooms, at most " + itos(MAX_ROOMS) + ".");
        return false;
    }
    const uint64_t start = OS::get_singleton() ? OS::get_singleton()->get_ticks_msec() : 0;

    LocalVector<LocalVector<int32_t>> neighbours;
    neighbours.resize(room_count);
    for (int r = 0; r < room_count; r++) {
        const RoomEntry &room = *p_renderer._room(r);
        for (uint32_t p = 0; p < room.portals.size(); p++) {
            const PortalEntry *portal = p_renderer._portal(room.portals[p]);
            if (!portal) {
                continue;
            }
            const int other = portal->linked_rooms[0] == r ? portal->linked_rooms[1] : portal->linked_rooms[0];
            if (other >= 0 && other < room_count) {
                neighbours[r].push_back(other);
            }
        }
    }

    // Allows for eight rooms per entry, plus one entry for the remainder: 17 rooms need 17 / 8 + 1
    // = 3.
    visited.resize(room_count / 8 + 1);
    const LocalVector<Plane> no_planes;
    for (int s = 0; s < room_count; s++) {
        _clear_visited();
        RoomEntry &source = *p_renderer._room(s);
        source.pvs_first = p_renderer.pvs.size();
        source.pvs_size = 0;
        log_line(0, "pvs from room : " + itos(s));
        if (p_use_simple_pvs) {
            _trace_rooms_recursive_simple(s);
        } else {
            _trace_rooms_recursive(0, s, s, -1, false, no_planes, -1);
        }

        // The secondary set is the primary one plus its direct neighbours. The visited marks from
        // the trace are still set, which keeps duplicates out. In a chain 0-1-2-3 where room 0
        // sees 0 and 1, the result is 0, 1, 2: only room 2 is a neighbour not yet marked.
        RoomEntry &room = *p_renderer._room(s);
        room.secondary_pvs_first = p_renderer.secondary_pvs.size();
        room.secondary_pvs_size = 0;
        for (int i = 0; i < room.pvs_size; i++) {
            const int r = p_renderer.pvs[room.pvs_first + i];
            p_renderer.secondary_pvs.push_back(uint16_t(r));
            room.secondary_pvs_size++;
            for (uint32_t n = 0; n < neighbours[r].size(); n++) {
                const int q = neighbours[r][n];
                if (!_is_visited(q)) {
                    _set_visited(q);
                    p_renderer.secondary_pvs.push_back(uint16_t(q));
                    room.secondary_pvs_size++;
                }
            }
        }
        if (log) {
            String line = "\t";
            for (int i = 0; i < room.pvs_size; i++) {
                line += itos(p_renderer.pvs[room.pvs_first + i]) + ", ";
            }
            print_line(line);
            line = "\tsecondary : ";
            for (int i = 0; i < room.secondary_pvs_size; i++) {
                line += itos(p_renderer.secondary_pvs[room.secondary_pvs_first + i]) + ", ";
            }
            print_line(line);
        }
    }
    p_renderer.pvs_available = true;
    const uint64_t end = OS::get_singleton() ? OS::get_singleton()->get_ticks_msec() : 0;
    print_verbose("calculated PVS in " + itos(end - start) + " ms.");
    return true;
}

// Starts a separate trace through each portal of the source, with that portal fixed as the first
// one. A neighbour that an earlier trace has already reached is not entered again from here.
void PVSBuilder::_trace_rooms_recursive_simple(int p_source_room_id) {
    if (_is_visited(p_source_room_id)) {
        return;
    }
    _set_visited(p_source_room_id);
    log_line(0, "trace_rooms_recursive room " + itos(p_source_room_id));
    _add_to_pvs(p_source_room_id, p_source_room_id);
    const LocalVector<Plane> no_planes;
    const RoomEntry &source = *renderer->_room(p_source_room_id);
    for (uint32_t p = 0; p < source.portals.size(); p++) {
        const int portal_id = source.portals[p];
        const PortalEntry *portal = renderer->_portal(portal_id);
        if (!portal) {
            continue;
        }
        const bool outgoing = portal->linked_rooms[0] == p_source_room_id;
        const int target = outgoing ? portal->linked_rooms[1] : portal->linked_rooms[0];
        log_line(1, "portal to room " + itos(target));
        if (target >= 0 && target < renderer->get_num_rooms() && !_is_visited(target)) {
            _trace_rooms_recursive(1, p_source_room_id, target, portal_id, outgoing, no_planes, -1);
        }
    }
}

// Visited marks only prevent double entries; they do not stop the walk, since a room entered
// through another portal may open a different view. The depth limit bounds the recursion: with a
// limit of 2, depths 0 to 2 are handled and a call at depth 3 returns without adding its room.
void PVSBuilder::_trace_rooms_recursive(int p_depth, int p_source_room_id, int p_room_id, int p_first_portal_id,
                                        bool p_first_portal_outgoing, const LocalVector<Plane> &p_clip_planes,
                                        int p_from_external_room_id) {
    if (p_depth > depth_limit) {
        WARN_PRINT_ONCE("PVS Depth Limit reached (seeing through too many portals)");
        return;
    }
    if (!_is_visited(p_room_id)) {
        _set_visited(p_room_id);
        _add_to_pvs(p_source_room_id, p_room_id);
    }
    log_line(p_depth, "trace_rooms_recursive room " + itos(p_room_id));

    const RoomEntry *room = renderer->_room(p_room_id);
    if (!room) {
        return;
    }
    LocalVector<uint32_t> partial;
    for (uint32_t p = 0; p < room->portals.size(); p++) {
        const int portal_id = room->portals[p];
        const PortalEntry *portal = renderer->_portal(portal_id);
        if (!portal) {
            continue;
        }
        const bool outgoing = portal->linked_rooms[0] == p_room_id;
        const int target = outgoing ? portal->linked_rooms[1] : portal->linked_rooms[0];
        if (target < 0 || target >= renderer->get_num_rooms()) {
            continue;
        }
        // Leaving the source room puts the reference point 0.1 behind the portal, on the source's
        // side. In other rooms a portal is followed only if that point lies behind it in the
        // direction of travel, which turns away portals leading back.
        if (p_room_id == p_source_room_id) {
            reference_point = portal->centre + portal->plane.normal * (outgoing ? -0.1 : 0.1);
        } else {
            real_t dist = portal->plane.distance_to(reference_point);
            if (!outgoing) {
                dist = -dist;
            }
            if (!(dist < 0)) {
                continue;
            }
        }
        log_line(p_depth + 1, "portal to room " + itos(target));

        partial.clear();
        bool outside = false;
        for (uint32_t i = 0; i < p_clip_planes.size(); i++) {
            const int c = PortalTracer::classify_portal(*portal, p_clip_planes[i]);
            if (c == 0) {
                log_line(p_depth + 2, "portal CLIP_OUTSIDE");
                outside = true;
                break;
            }
            // Only planes that cut the portal are carried on; those that leave it whole are
            // dropped, which keeps the list short.
            if (c == 1) {
                partial.push_back(i);
            }
        }
        if (outside) {
            continue;
        }
        int from_external = p_from_external_room_id;
        // Crossing an internal portal against its direction records the room being left; crossing
        // one along its direction back into that same room is refused, so the walk does not go in
        // and straight out again.
        if (portal->internal) {
            if (!outgoing) {
                from_external = p_room_id;
            } else if (target == p_from_external_room_id) {
                continue;
            }
        }
        LocalVector<Plane> planes;
        int first_portal = p_first_portal_id;
        bool first_outgoing = p_first_portal_outgoing;
        // The first portal crossed becomes the window for the rest of the path. It takes two
        // portals to form limiting planes, so none are added at this step.
        if (first_portal == -1) {
            first_portal = portal_id;
            first_outgoing = outgoing;
        } else {
            _add_antipenumbra_planes(first_portal, first_outgoing, portal_id, outgoing, planes);
        }
        for (uint32_t i = 0; i < partial.size(); i++) {
            planes.push_back(p_clip_planes[partial[i]]);
        }
        _trace_rooms_recursive(p_depth + 1, p_source_room_id, target, first_portal, first_outgoing, planes,
                               from_external);
        room = renderer->_room(p_room_id);
    }
}

// Bounds what can be seen through both portals. Each point of the first is joined with each edge
// of the second, and a plane is kept if it separates the two: first portal on the positive side,
// second on the negative, within 0.1. What is visible beyond the second portal then lies on the
// negative side.
void PVSBuilder::_add_antipenumbra_planes(int p_first_portal_id, bool p_first_outgoing, int p_portal_id,
                                          bool p_outgoing, LocalVector<Plane> &r_planes) const {
    const PortalEntry *first = renderer->_portal(p_first_portal_id);
    const PortalEntry *second = renderer->_portal(p_portal_id);
    if (!first || !second) {
        return;
    }
    LocalVector<Vector3> pts_a, pts_b;
    const uint32_t na = first->points.size(), nb = second->points.size();
    for (uint32_t i = 0; i < na; i++) {
        pts_a.push_back(first->points[p_first_outgoing ? i : na - 1 - i]);
    }
    // The order of these points sets the sign of the normals. Without the reversal for a portal
    // crossed backwards, the separating planes would face the wrong way and fail the side tests
    // below.
    for (uint32_t i = 0; i < nb; i++) {
        pts_b.push_back(second->points[p_outgoing ? i : nb - 1 - i]);
    }
    if (!nb) {
        return;
    }
    for (uint32_t i = 0; i < na; i++) {
        const Vector3 &a = pts_a[i];
        for (uint32_t k = 0; k < nb; k++) {
            const Vector3 &q0 = pts_b[k];
            const Vector3 &q1 = pts_b[(k + 1) % nb];
            Vector3 normal = (a - q0).cross(a - q1);
            const real_t length = normal.length();
            normal = length > 0 ? normal / length : Vector3();
            const Plane plane(normal, normal.dot(a));
            bool skip = false;
            for (uint32_t c = 0; c < r_planes.size() && !skip; c++) {
                // Treats planes as equal if their normals are within about 11 degrees and their d
                // values within 0.001, so near copies are not passed down the recursion.
                skip = Math::abs(plane.d - r_planes[c].d) <= 0.001 && plane.normal.dot(r_planes[c].normal) >= 0.98;
            }
            for (uint32_t c = 0; c < na && !skip; c++) {
                skip = plane.distance_to(pts_a[c]) < -0.1;
            }
            for (uint32_t c = 0; c < nb && !skip; c++) {
                skip = plane.distance_to(pts_b[c]) > 0.1;
            }
            if (!skip) {
                r_planes.push_back(plane);
            }
        }
    }
}
