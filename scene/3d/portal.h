#ifndef VEXEL_PORTAL_H
#define VEXEL_PORTAL_H

// Portal: a convex opening through which one room sees into another. The polygon lies in the
// node's local XY plane and the portal faces along its local -Z axis. It owns a server portal,
// placed in its world's scenario while in a world, and sends its world-space outline on world
// entry, on transform change and when its points change; the room conversion links it.

#include "core/templates/local_vector.h"
#include "scene/3d/spatial.h"

class MeshInstance;

class Portal : public Spatial {
    VXCLASS(Portal, Spatial);
    friend class RoomManager;

    RID portal;
    NodePath linked_room;
    bool portal_active = true;
    bool two_way = true;
    int32_t linked_room_ids[2] = {-1, -1}; // the room it stands in, the room it leads to
    bool internal = false;
    LocalVector<Vector3> pts_world;
    PoolVector<Vector2> pts_local_raw; // "points", as set
    LocalVector<Vector2> pts_local;    // the convex hull of the raw points, pulled in slightly
    Vector3 pt_center_world;
    Plane plane;
    real_t margin = 1.0;
    bool use_default_margin = true;
    bool imported = false;
    int32_t conversion_tick = -1;

    static real_t default_margin; // set by the room manager's "default_portal_margin"

    void _build_local_polygon();
    void _update_server_geometry();

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    static bool flip_imported_portals;
    static void set_default_margin(real_t p_margin) { default_margin = p_margin; }
    static real_t get_default_margin() { return default_margin; }

    RID get_rid() const { return portal; }
    void set_portal_active(bool p_active);
    bool get_portal_active() const { return portal_active; }
    void set_two_way(bool p_two_way) { two_way = p_two_way; }
    bool is_two_way() const { return two_way; }
    void set_use_default_margin(bool p_use) { use_default_margin = p_use; }
    bool get_use_default_margin() const { return use_default_margin; }
    void set_portal_margin(real_t p_margin) { margin = p_margin; }
    real_t get_portal_margin() const { return margin; }
    real_t get_active_margin() const { return use_default_margin ? default_margin : margin; }
    // Warns when the path leads to a node that is not a room, or to the portal's parent.
    void set_linked_room(const NodePath &p_room);
    NodePath get_linked_room() const { return linked_room; }
    void set_points(const PoolVector<Vector2> &p_points);
    PoolVector<Vector2> get_points() const { return pts_local_raw; }
    // An index at or past the end does nothing; the geometry is sent with the next update.
    void set_point(int p_index, const Vector2 &p_point);

    const LocalVector<Vector2> &get_local_polygon() const { return pts_local; }
    const LocalVector<Vector3> &get_world_points() const { return pts_world; }
    const Plane &get_world_plane() const { return plane; }
    Vector3 get_world_center() const { return pt_center_world; }
    int get_linked_room_id(int p_side) const { return linked_room_ids[p_side & 1]; }
    bool is_internal() const { return internal; }

    // Turns the first surface of a mesh into this portal's outline (and its transform); false
    // after an error.
    bool create_from_mesh_instance(const MeshInstance *p_mi);

    String get_configuration_warning() const override;

    Portal();
    ~Portal() override;
};

#endif // VEXEL_PORTAL_H
