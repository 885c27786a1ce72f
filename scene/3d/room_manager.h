#ifndef VEXEL_ROOM_MANAGER_H
#define VEXEL_ROOM_MANAGER_H

// RoomManager: owns the rooms-and-portals setup of one world. rooms_convert turns the branch
// named by "roomlist" into server rooms, room groups and portals in one batch: it finds rooms and
// room groups by class or by the "-room" / "-roomgroup" name suffixes (replacing plain nodes),
// portals by class or by the "-portal" suffix on meshes, links each portal to the room it leads
// to (by name, by path, or the room found just in front of it), gives every room a convex bound
// from its points, a "-bound" mesh or its geometry, places the objects into rooms and finalizes
// the scenario's layout, with a PVS when asked. With the gameplay monitor on it sends the world's
// camera positions to the server every frame.
//
// Main thread only.

#include "core/templates/local_vector.h"
#include "scene/3d/room.h"
#include "scene/3d/spatial.h"

class Camera;
class GeometryInstance;
class MeshInstance;
class Portal;
class RoomGroup;
class VisualInstance;

class RoomManager : public Spatial {
    VXCLASS(RoomManager, Spatial);

public:
    enum PVSMode : int32_t {
        PVS_MODE_DISABLED,
        PVS_MODE_PARTIAL, // built for gameplay and the portal walk; not culled with
        PVS_MODE_FULL,    // culled with instead of tracing portals
    };

private:
    NodePath roomlist_path;
    NodePath preview_camera_path;
    ObjectID preview_camera_id = ObjectID(-1); // all bits set: no preview camera
    Vector<Plane> preview_camera_planes;       // the planes last sent for it; empty: none sent
    Spatial *roomlist = nullptr; // resolved by the conversion
    bool merge_meshes = false;
    bool remove_danglers = true;
    bool active = true;
    bool logging = false;
    bool debug_sprawl = false;
    PVSMode pvs_mode = PVS_MODE_PARTIAL;
    bool use_secondary_pvs = false;
    bool use_simple_pvs = false;
    bool pvs_logging = false;
    bool use_signals = true;
    bool gameplay_monitor_enabled = false;
    uint32_t conversion_tick = 0;
    LocalVector<Room *> rooms; // of the last conversion; index = room id
    real_t overlap_warning_threshold = 1.0;
    Room::SimplifyInfo room_simplify_info;
    int32_t portal_depth_limit = 16;
    real_t roaming_expansion_margin = 1.0;
    bool conversion_warning = false; // a room got no bound in this conversion

    static bool show_margins;

    template <class T> T *_resolve_path(const NodePath &p_path) const;
    void _update_portal_settings();
    // Culls the scenario from the preview camera: its place and frustum go to the server whenever
    // they change; a camera that is gone switches the override off.
    void _update_preview_camera();
    bool _in_valid_world() const;
    const Room::SimplifyInfo &_simplify_info(const Room *p_room) const;
    bool _name_ends_with(const Node *p_node, const String &p_postfix) const;
    String _find_name_before(const Node *p_node, const String &p_postfix, bool p_allow_no_postfix = false) const;
    template <class T> T *_replace_node_type(Spatial *p_node, const String &p_prefix = "G");
    // Moved nodes without an owner get p_owner (depth first), so that they are saved with the scene.
    static void _set_owner_on_unowned(Node *p_node, Node *p_owner);
    void _convert_branch(Spatial *p_node, LocalVector<Portal *> &r_portals, LocalVector<RoomGroup *> &r_roomgroups,
                         int p_roomgroup_id);
    void _collect_room_portals(Spatial *p_node, Room *p_room, LocalVector<Portal *> &r_portals);
    void _second_pass_portals(Spatial *p_roomlist, LocalVector<Portal *> &r_portals);
    void _resolve_portal_links(Portal *p_portal, Room *p_room);
    void _autolink_portals(LocalVector<Portal *> &r_portals);
    void _first_pass_room_bound(Room *p_room, LocalVector<Portal *> &r_portals);
    void _third_pass_room(Room *p_room, LocalVector<Portal *> &r_portals);
    void _autoplace_objects(Spatial *p_node);
    bool _bound_findpoints_mesh_instance(const Spatial *p_mi, Vector<Vector3> &r_points, AABB &r_aabb) const;
    bool _static_geometry_points(GeometryInstance *p_gi, Vector<Vector3> &r_points, AABB &r_box) const;
    void _bound_findpoints_geom_instance(Room *p_room, Spatial *p_node, Vector<Vector3> &r_points, bool p_add);
    void _gather_bound_points(Room *p_room, Spatial *p_node, Vector<Vector3> &r_points, bool p_add);
    bool _convert_room_hull_preliminary(Room *p_room, const Vector<Vector3> &p_points,
                                        LocalVector<Portal *> &r_portals);
    bool _append_distinct_plane(const Room::SimplifyInfo &p_info, Vector<Plane> &r_planes, const Plane &p_plane) const;
    void _build_simplified_bound(Room *p_room, Vector<Plane> &r_planes, int p_num_portal_planes);
    bool _room_contains(const Room *p_room, const Vector3 &p_point) const;
    // Static meshes of a room that may be merged, depth first (a node before its descendants).
    void _collect_mergeable_meshes(Spatial *p_node, LocalVector<MeshInstance *> &r_list);
    void _merge_room_meshes(Room *p_room);
    // Queues plain Spatials left with no live node below them, deepest first.
    void _remove_empty_spatials(Node *p_node);

protected:
    void _notification(int p_what);
    static void _bind_methods();

public:
    void rooms_convert();
    void rooms_clear();

    void set_pvs_mode(PVSMode p_mode) { pvs_mode = p_mode; }
    PVSMode get_pvs_mode() const { return pvs_mode; }
    void set_roomlist_path(const NodePath &p_path) { roomlist_path = p_path; }
    NodePath get_roomlist_path() const { return roomlist_path; }
    // Outside a world nothing is stored or sent.
    void rooms_set_active(bool p_active);
    bool rooms_get_active() const { return active; }
    void set_gameplay_monitor_enabled(bool p_enable) { gameplay_monitor_enabled = p_enable; }
    bool get_gameplay_monitor_enabled() const { return gameplay_monitor_enabled; }
    void set_use_secondary_pvs(bool p_enable) { use_secondary_pvs = p_enable; }
    bool get_use_secondary_pvs() const { return use_secondary_pvs; }
    void set_merge_meshes(bool p_enable) { merge_meshes = p_enable; }
    bool get_merge_meshes() const { return merge_meshes; }
    void set_show_margins(bool p_show);
    bool get_show_margins() const { return show_margins; }
    // Outside a world nothing is stored or sent.
    void set_debug_sprawl(bool p_enable);
    bool get_debug_sprawl() const { return debug_sprawl; }
    void set_overlap_warning_threshold(int p_value) { overlap_warning_threshold = real_t(p_value); }
    int get_overlap_warning_threshold() const { return int(overlap_warning_threshold); }
    // A path to a Camera makes it the view the scenario's rooms are culled from, every frame while
    // the game runs; any other path is not kept and switches the override off.
    void set_preview_camera_path(const NodePath &p_path);
    NodePath get_preview_camera_path() const { return preview_camera_path; }
    // Clamped to 0..255 (the server's range); sent with the margin while in a world.
    void set_portal_depth_limit(int p_limit);
    int get_portal_depth_limit() const { return portal_depth_limit; }
    void set_room_simplify(real_t p_value) { room_simplify_info.set_simplify(p_value); }
    real_t get_room_simplify() const { return room_simplify_info.plane_simplify; }
    void set_default_portal_margin(real_t p_margin);
    real_t get_default_portal_margin() const;
    void set_roaming_expansion_margin(real_t p_margin);
    real_t get_roaming_expansion_margin() const { return roaming_expansion_margin; }

    int get_room_count() const { return rooms.size(); }
    Room *get_room(int p_id) const { return p_id >= 0 && (uint32_t)p_id < rooms.size() ? rooms[p_id] : nullptr; }

    String get_configuration_warning() const override;

    // The CSG module's reader, set while the module is registered (the scene layer cannot see
    // its classes). For a CSG shape it runs the shape's pending rebuild, stores the shape's
    // get_meshes() in r_meshes and returns true; for any other node it returns false.
    typedef bool (*CSGMeshesFunc)(GeometryInstance *p_node, Array &r_meshes);
    static CSGMeshesFunc csg_meshes_function;

    RoomManager();
};

VARIANT_ENUM_CAST(RoomManager::PVSMode);

#endif // VEXEL_ROOM_MANAGER_H
