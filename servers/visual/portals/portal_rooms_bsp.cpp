/*
 * Builds a binary tree of planes over the rooms and uses it to find the room a point is in. build
 * flags the rooms that overlap one of higher priority, then keeps splitting the room list by the
 * portal plane, or failing that a plane between two rooms, that best parts whole rooms. find_room
 * tries the caller's previous room, then the rooms of the leaf that find_leaf_rooms reaches. The
 * tree stores room indices, so build must run again after the rooms change. Room planes face
 * outwards: a negative distance means inside.
 */
#include "servers/visual/portals/portal_rooms_bsp.h"

#include "core/math/geometry.h"
#include "servers/visual/portals/portal_renderer.h"

using namespace VSPortalTypes;

// -- Build ------------------------------------------------------------------------------------------

static Geometry::MeshData hull_from_planes(const LocalVector<Plane> &p_planes) {
    PoolVector<Plane> planes;
    for (uint32_t i = 0; i < p_planes.size(); i++) {
        planes.push_back(p_planes[i]);
    }
    return Geometry::convex_mesh_from_planes(planes);
}

static bool any_point_not_in_front(const LocalVector<Plane> &p_planes, const Vector<Vector3> &p_points) {
    for (uint32_t p = 0; p < p_planes.size(); p++) {
        for (int i = 0; i < p_points.size(); i++) {
            if (p_planes[p].normal.dot(p_points[i]) <= p_planes[p].d) {
                return true;
            }
        }
    }
    return false;
}

// Catches hulls that cross without either having a corner inside the other, such as two long bars
// forming a plus sign: an edge of one still passes through the other.
static bool edge_enters(const Geometry::MeshData &p_hull, const LocalVector<Plane> &p_planes) {
    for (int e = 0; e < p_hull.edges.size(); e++) {
        const Geometry::MeshData::Edge &edge = p_hull.edges[e];
        if (edge.a < 0 || edge.a >= p_hull.vertices.size() || edge.b < 0 || edge.b >= p_hull.vertices.size()) {
            continue;
        }
        if (Geometry::segment_intersects_convex(p_hull.vertices[edge.a], p_hull.vertices[edge.b], p_planes.ptr(),
                                                p_planes.size(), nullptr, nullptr)) {
            return true;
        }
    }
    return false;
}

// Strict on each axis, so rooms that merely share a wall don't overlap: spans 0..4 and 4..8 fail
// at 4 < 4.
static bool boxes_overlap_strictly(const AABB &p_a, const AABB &p_b) {
    for (int axis = 0; axis < 3; axis++) {
        if (!(p_a.position[axis] < p_b.position[axis] + p_b.size[axis] &&
              p_b.position[axis] < p_a.position[axis] + p_a.size[axis])) {
            return false;
        }
    }
    return true;
}

// Sets contains_internal_rooms, which find_room reads to decide whether being inside a room
// settles the search. The flag is only set here, not cleared, so a room flagged earlier stays
// flagged on a rebuild.
void PortalRoomsBSP::_mark_internal_rooms(PortalRenderer &p_renderer) {
    const int room_count = p_renderer.get_num_rooms();
    for (int r = 0; r < room_count; r++) {
        RoomEntry &room = *p_renderer._room(r);
        if (room.contains_internal_rooms || !room.planes.size()) {
            continue;
        }
        for (int s = 0; s < room_count && !room.contains_internal_rooms; s++) {
            const RoomEntry &other = *p_renderer._room(s);
            // Priority and boxes are compared first because both hulls below are rebuilt for each
            // pair that gets this far. Rooms of equal priority don't flag each other.
            if (s == r || other.priority <= room.priority || !other.planes.size() ||
                !boxes_overlap_strictly(room.bounds, other.bounds)) {
                continue;
            }
            const Geometry::MeshData hull_r = hull_from_planes(room.planes);
            const Geometry::MeshData hull_s = hull_from_planes(other.planes);
            if (!hull_r.vertices.size() || !hull_s.vertices.size()) {
                continue;
            }
            if (any_point_not_in_front(room.planes, hull_s.vertices) ||
                any_point_not_in_front(other.planes, hull_r.vertices) || edge_enters(hull_r, other.planes) ||
                edge_enters(hull_s, room.planes)) {
                room.contains_internal_rooms = true;
            }
        }
    }
}

// Sorts rooms to the sides of a plane and returns whole rooms behind times whole rooms in front. A
// room cut by the plane joins both lists but counts for neither factor: 3 behind, 2 in front and 1
// cut score 6 and give lists of 4 and 3. A score above 0 means both lists are shorter than
// p_rooms, which is what makes build end. Pass null lists to get the score alone.
int PortalRoomsBSP::_evaluate_plane(PortalRenderer &p_renderer, int p_portal_id, const Plane &p_plane,
                                    const LocalVector<int32_t> &p_rooms, LocalVector<int32_t> *r_back,
                                    LocalVector<int32_t> *r_front) const {
    const PortalEntry *portal = p_portal_id >= 0 ? p_renderer._portal(p_portal_id) : nullptr;
    int back = 0, front = 0;
    for (uint32_t i = 0; i < p_rooms.size(); i++) {
        const int room_id = p_rooms[i];
        const RoomEntry &room = *p_renderer._room(room_id);
        const Vector3 half = room.bounds.size * 0.5;
        const Vector3 centre = room.bounds.position + half;
        const Vector3 &n = p_plane.normal;
        const real_t dist = n.dot(centre) - p_plane.d;
        // Half the box's extent along the normal. For the plane x = 5 and a box from x = 0 to 4,
        // dist is 2 - 5 = -3 and reach is 2, so the box ends 1 behind the plane. A box that just
        // touches the plane still counts as wholly on its side.
        const real_t reach = Math::abs(n.x) * half.x + Math::abs(n.y) * half.y + Math::abs(n.z) * half.z;
        int side = 0; // -1 back, 1 front, 2 split
        if (dist - reach <= 0 && dist + reach <= 0) {
            side = -1;
        } else if (dist - reach >= 0 && dist + reach >= 0) {
            side = 1;
        } else if (portal && !portal->internal && portal->linked_rooms[0] == room_id) {
            // The box straddles the plane, but this is one of the portal's own rooms, so the link
            // decides: linked_rooms[0] goes behind and linked_rooms[1] in front. Internal portals
            // don't get this and fall through to the point test.
            side = -1;
        } else if (portal && !portal->internal && portal->linked_rooms[1] == room_id) {
            side = 1;
        } else if (!room.points.size()) {
            side = 1;
        } else {
            bool has_back = false, has_front = false;
            for (uint32_t p = 0; p < room.points.size(); p++) {
                const real_t d = p_plane.distance_to(room.points[p]);
                // Points within epsilon of the plane vote for neither side, so a wall lying on the
                // plane doesn't make its room a cut one. A room with no votes at all goes in
                // front.
                if (d > epsilon) {
                    has_front = true;
                } else if (d < -epsilon) {
                    has_back = true;
                }
            }
            side = has_back && has_front ? 2 : (has_back ? -1 : 1);
        }
        if (side == -1 || side == 2) {
            if (side == -1) {
                back++;
            }
            if (r_back) {
                r_back->push_back(room_id);
            }
        }
        if (side == 1 || side == 2) {
            if (side == 1) {
                front++;
            }
            if (r_front) {
                r_front->push_back(room_id);
            }
        }
    }
    return back * front;
}

// Returns the plane's score over all of p_rooms, not just the pair. The first plane accepted ends
// the search, whatever it scores; if there is none, the result is 0 and r_plane is left alone.
int PortalRoomsBSP::_find_separating_plane(PortalRenderer &p_renderer, int p_room_a, int p_room_b,
                                           const LocalVector<int32_t> &p_rooms, Plane &r_plane) const {
    const RoomEntry &a = *p_renderer._room(p_room_a);
    const RoomEntry &b = *p_renderer._room(p_room_b);
    const Vector3 a_min = a.bounds.position, a_max = a.bounds.position + a.bounds.size;
    const Vector3 b_min = b.bounds.position, b_max = b.bounds.position + b.bounds.size;
    bool found = false;
    for (int axis = 0; axis < 3 && !found; axis++) {
        Vector3 normal;
        normal[axis] = 1;
        // A gap between the boxes is the cheapest answer: a_max = 4 and b_min = 6 put the plane at
        // 5. The normal points up the axis in both cases, so either room may be the one behind;
        // the score doesn't depend on which.
        if (b_min[axis] >= a_max[axis]) {
            r_plane = Plane(normal, (b_min[axis] + a_max[axis]) * 0.5);
            found = true;
        } else if (a_min[axis] >= b_max[axis]) {
            r_plane = Plane(normal, (a_min[axis] + b_max[axis]) * 0.5);
            found = true;
        }
    }
    // A point of one room and two of the other.
    for (int pass = 0; pass < 2 && !found; pass++) {
        const RoomEntry &one = pass == 0 ? a : b;
        const RoomEntry &two = pass == 0 ? b : a;
        for (uint32_t i = 0; i < one.points.size() && !found; i++) {
            const Vector3 &pa = one.points[i];
            for (uint32_t l = 0; l < two.points.size() && !found; l++) {
                for (uint32_t m = l + 1; m < two.points.size() && !found; m++) {
                    Vector3 normal = (pa - two.points[m]).cross(pa - two.points[l]);
                    const real_t length = normal.length();
                    normal = length > 0 ? normal / length : Vector3();
                    const Plane plane(normal, normal.dot(pa));
                    bool ok = true;
                    for (uint32_t k = 0; k < one.points.size() && ok; k++) {
                        ok = plane.distance_to(one.points[k]) <= epsilon;
                    }
                    for (uint32_t k = 0; k < two.points.size() && ok; k++) {
                        ok = plane.distance_to(two.points[k]) >= -epsilon;
                    }
                    if (ok) {
                        r_plane = plane;
                        found = true;
                    }
                }
            }
        }
    }
    if (!found) {
        return 0;
    }
    return _evaluate_plane(p_renderer, -1, r_plane, p_rooms, nullptr, nullptr);
}

// Replaces the tree. Each stack item pairs a node already in nodes with the rooms it has to share
// out; handling it makes the node a leaf or gives it two children, which are pushed in turn. With
// no rooms the tree stays empty.
void PortalRoomsBSP::build(PortalRenderer &p_renderer) {
    _mark_internal_rooms(p_renderer);
    nodes.reset();
    room_ids.reset();
    const int room_count = p_renderer.get_num_rooms();
    if (!room_count) {
        return;
    }

    struct Item {
        int32_t node = 0;
        LocalVector<int32_t> rooms;
    };
    LocalVector<Item> stack;
    stack.reserve(1024);
    nodes.push_back(Node());
    stack.resize(1);
    stack[0].node = 0;
    for (int i = 0; i < room_count; i++) {
        stack[0].rooms.push_back(i);
    }

    while (stack.size()) {
        // Moved out before the resize below drops the last element.
        Item item = std::move(stack[stack.size() - 1]);
        stack.resize(stack.size() - 1);

        int best_score = 0;
        int best_portal = -1;
        Plane best_plane;
        for (uint32_t i = 0; i < item.rooms.size(); i++) {
            const int room_id = item.rooms[i];
            const RoomEntry &room = *p_renderer._room(room_id);
            for (uint32_t p = 0; p < room.portals.size(); p++) {
                const PortalEntry *portal = p_renderer._portal(room.portals[p]);
                // Taken from the linked_rooms[0] side only, so a portal listed by both its rooms
                // is scored once.
                if (!portal || portal->linked_rooms[1] == room_id) {
                    continue;
                }
                const int score = _evaluate_plane(p_renderer, room.portals[p], portal->plane, item.rooms, nullptr, nullptr);
                // The product favours even splits: 3 and 3 rooms score 9, 1 and 5 score 5. Ties
                // keep the earlier portal.
                if (score > best_score) {
                    best_score = score;
                    best_portal = room.portals[p];
                    best_plane = portal->plane;
                }
            }
        }
        bool have_plane = best_score > 0;
        if (!have_plane) {
            // Pairs are tried only when no portal parts whole rooms, since each pair may test many
            // planes made from the rooms' points.
            for (uint32_t i = 0; i < item.rooms.size(); i++) {
                for (uint32_t k = i + 1; k < item.rooms.size(); k++) {
                    Plane plane;
                    const int score = _find_separating_plane(p_renderer, item.rooms[i], item.rooms[k], item.rooms, plane);
                    if (score > best_score) {
                        best_score = score;
                        best_plane = plane;
                    }
                }
            }
            have_plane = best_score > 0;
            // The split must use the portal id the plane was scored with, and
            // _find_separating_plane scores with -1. Another id could sort straddling rooms
            // differently.
            best_portal = -1;
        }

        if (!have_plane) {
            // Reached for each single room, as 1 * 0 is 0, and for rooms no plane could part.
            // Rooms cut by planes higher up sit in several leaves, so room_ids can grow longer
            // than the room count.
            Node &leaf = nodes[item.node];
            leaf.leaf = true;
            leaf.first = room_ids.size();
            leaf.second = item.rooms.size();
            for (uint32_t i = 0; i < item.rooms.size(); i++) {
                room_ids.push_back(item.rooms[i]);
            }
            continue;
        }

        Item back, front;
        _evaluate_plane(p_renderer, best_portal, best_plane, item.rooms, &back.rooms, &front.rooms);
        back.node = nodes.size();
        front.node = back.node + 1;
        nodes.resize(nodes.size() + 2);
        // Fetched only after the resize, which may move the nodes and leave an earlier reference
        // dangling.
        Node &node = nodes[item.node];
        node.plane = best_plane;
        node.first = back.node;
        node.second = front.node;
        stack.push_back(std::move(back));
        stack.push_back(std::move(front));
    }
}

// -- Lookups ----------------------------------------------------------------------------------------

const int32_t *PortalRoomsBSP::find_leaf_rooms(const Vector3 &p_point, int &r_count) const {
    // The pointer returned leads into room_ids, so it lasts only until the next build or clear.
    r_count = 0;
    if (!nodes.size()) {
        return nullptr;
    }
    uint32_t index = 0;
    // Each step goes to a child appended after its parent, so the walk ends.
    for (uint32_t steps = 0; steps <= nodes.size(); steps++) {
        const Node &node = nodes[index];
        if (node.leaf) {
            if (node.first < 0 || node.second < 0 || uint32_t(node.first + node.second) > room_ids.size()) {
                return nullptr;
            }
            r_count = node.second;
            return room_ids.ptr() + node.first;
        }
        // A point exactly on the plane goes to the back child.
        const int32_t next = node.plane.normal.dot(p_point) > node.plane.d ? node.second : node.first;
        if (next < 0 || (uint32_t)next >= nodes.size()) {
            return nullptr;
        }
        index = next;
    }
    return nullptr;
}

int PortalRoomsBSP::find_room(const PortalRenderer &p_renderer, const Vector3 &p_point, int p_previous_room) const {
    real_t closest = FLT_MAX;
    int best = -1;
    const int room_count = p_renderer.get_num_rooms();
    if (p_previous_room >= room_count) {
        p_previous_room = -1;
    }
    if (p_previous_room >= 0) {
        const RoomEntry &room = *p_renderer._room(p_previous_room);
        if (!room.contains_internal_rooms) {
            if (!room.planes.size()) {
                return p_previous_room;
            }
            const real_t dist = room.distance_outside(p_point);
            if (dist < 0) {
                return p_previous_room;
            }
            // The hint stays in the running with its distance: a candidate must be strictly
            // nearer, or contain the point, to replace it. The loop skips it as already measured.
            best = p_previous_room;
            closest = dist;
        } else {
            // The point may have entered an inner room, so being inside the hint settles nothing.
            // Dropping it lets the loop weigh it like the other candidates.
            p_previous_room = -1;
        }
    }

    int count = 0;
    const int32_t *candidates = find_leaf_rooms(p_point, count);
    if (!count) {
        return -1;
    }
    if (count == 1) {
        // A lone candidate is returned untested, even if the point lies outside it.
        return candidates[0];
    }
    int best_priority = -10000;
    for (int i = 0; i < count; i++) {
        const int room_id = candidates[i];
        if (room_id == p_previous_room) {
            continue;
        }
        const RoomEntry *room = p_renderer._room(room_id);
        if (!room) {
            continue;
        }
        // A room without planes has no limits and counts as holding any point.
        const real_t dist = room->planes.size() ? room->distance_outside(p_point) : -FLT_MAX;
        if (!room->planes.size() || dist < 0) {
            if (!room->contains_internal_rooms) {
                return room_id;
            }
            if (room->priority > best_priority) {
                // Among containing rooms that have internal rooms, the highest priority wins and
                // equal ones compare depth. From here on closest is negative, so a room the point
                // is outside of can't win below.
                best = room_id;
                best_priority = room->priority;
                closest = dist;
                continue;
            }
            if (room->priority < best_priority) {
                continue;
            }
        }
        if (closest > dist) {
            best = room_id;
            closest = dist;
        }
    }
    return best;
}
