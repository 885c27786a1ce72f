#ifndef VEXEL_PORTAL_ROOMS_BSP_H
#define VEXEL_PORTAL_ROOMS_BSP_H

// The room lookup tree: a binary space partition over the rooms whose leaves list the few rooms a
// point may lie in. Built by rooms_finalize, without recursion (an explicit work stack).

#include "core/math/plane.h"
#include "core/templates/local_vector.h"

class PortalRenderer;

class PortalRoomsBSP {
    struct Node {
        bool leaf = false;
        int32_t first = -1;  // back child, or the leaf's start in room_ids
        int32_t second = -1; // front child, or the leaf's room count
        Plane plane;
    };

    LocalVector<Node> nodes; // node 0 is the root
    LocalVector<int32_t> room_ids;
    const real_t epsilon = 0.001;

    void _mark_internal_rooms(PortalRenderer &p_renderer);
    int _evaluate_plane(PortalRenderer &p_renderer, int p_portal_id, const Plane &p_plane,
                        const LocalVector<int32_t> &p_rooms, LocalVector<int32_t> *r_back,
                        LocalVector<int32_t> *r_front) const;
    int _find_separating_plane(PortalRenderer &p_renderer, int p_room_a, int p_room_b,
                               const LocalVector<int32_t> &p_rooms, Plane &r_plane) const;

public:
    void build(PortalRenderer &p_renderer);
    void clear() {
        nodes.reset();
        room_ids.reset();
    }
    // The leaf's rooms holding the point; r_count 0 when the tree is empty.
    const int32_t *find_leaf_rooms(const Vector3 &p_point, int &r_count) const;
    // The room containing the point, or the nearest candidate; -1 with no rooms. p_previous_room is
    // a hint (may be -1 or out of range).
    int find_room(const PortalRenderer &p_renderer, const Vector3 &p_point, int p_previous_room) const;
    int find_room_no_hint(const PortalRenderer &p_renderer, const Vector3 &p_point) const {
        return find_room(p_renderer, p_point, -1);
    }
    uint32_t node_count() const { return nodes.size(); }
};

#endif // VEXEL_PORTAL_ROOMS_BSP_H
